// The one exception family of the image readers, the colour manager and the decoders.
//
// Everything a load can throw derives from EGraphicError, so a caller that loads an
// untrusted file catches that one class (plus std::bad_alloc, which the readers avoid by
// checking every allocation against the pixel budget first). Damaged or truncated data and
// data of another format are EInvalidGraphic; an empty file is an EInvalidGraphic too, not
// an operating-system error. No Qt here.
#pragma once

#include "readers/graphic_strings.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vistarel::readers {

// Root of everything the readers raise.
class EGraphicError : public std::runtime_error {
public:
    explicit EGraphicError(const std::string &message) : std::runtime_error(message) {}
};

// The data is not of the reader's format, is damaged, truncated, or holds values out of range.
class EInvalidGraphic : public EGraphicError {
public:
    using EGraphicError::EGraphicError;
};

// The picture would need more memory than the pixel budget or its own data allows.
class EImageTooLarge : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// The colour manager cannot convert between the described layouts.
class EColorConversionError : public EGraphicError {
public:
    using EGraphicError::EGraphicError;
};

// A decompression library failed to start or end.
class EGraphicCompression : public EGraphicError {
public:
    using EGraphicError::EGraphicError;
};

// The file could not be opened, sized or read; `Code` is the errno value.
class EOSError : public EGraphicError {
public:
    EOSError(const std::string &message, int code) : EGraphicError(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

// A caller broke a precondition of the library (a programming error, never the file's).
class EGraphicAssertionFailed : public EGraphicError {
public:
    using EGraphicError::EGraphicError;
};

[[noreturn]] void RaiseGraphicError(const std::string &message);

// EInvalidGraphic with a message table entry filled with the arguments.
template <typename... Args> [[noreturn]] void RaiseGraphicErrorFmt(int entry, Args &&...args) {
    throw EInvalidGraphic(FormatGraphicString(entry, std::forward<Args>(args)...));
}

// EInvalidGraphic saying the data ends early or is damaged (a bound check failed).
[[noreturn]] void RaiseTruncated();

} // namespace vistarel::readers
