#include "metadata/exceptions.h"

#include <fmt/format.h>

namespace orvex {

EListError::EListError(long long index)
    : EMetadataError(fmt::format("Index de liste hors limites ({})", index)) {}

ETagAlreadyExists::ETagAlreadyExists(unsigned id)
    : EInvalidTiffData(fmt::format("Tag with ID of \"{}\" already exists in section", id)) {}

} // namespace orvex
