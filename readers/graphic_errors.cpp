/*
 * Throws EInvalidGraphic, either with the caller's own text or with the truncation text.
 */
#include "readers/graphic_errors.h"

namespace vistarel::readers {

void RaiseGraphicError(const std::string &message) {
    throw EInvalidGraphic(message);
}

void RaiseTruncated() {
    throw EInvalidGraphic(std::string(GraphicString(kTruncatedDataEntry)));
}

} // namespace vistarel::readers
