/*
 * Builds the messages that need formatting or the system's error text, keeping those dependencies
 * out of the header; a failed write also stores its code for Code().
 */
#include "metadata/exceptions.h"

#include "platform/base/system_error_text.h"

#include <fmt/format.h>

namespace orvex {

EWriteError::EWriteError(int code)
    : EStreamError("Erreur d'écriture du flux : " + vistarel::files::SystemErrorText(code), code) {}

EListError::EListError(long long index)
    : EMetadataError(fmt::format("Index de liste hors limites ({})", index)) {}

ETagAlreadyExists::ETagAlreadyExists(unsigned id)
    : EInvalidTiffData(fmt::format("Tag with ID of \"{}\" already exists in section", id)) {}

} // namespace orvex
