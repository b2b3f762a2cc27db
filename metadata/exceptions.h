// The exception family of the metadata library, with its English messages, and the few
// general errors (stream, range, list index, conversion) that the library raises where a
// plain read, write or conversion fails. No Qt here.
//
// Every damaged file ends in one of these (or in a documented partial result): callers that
// load untrusted files catch EMetadataError, the root of everything below.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace orvex {

// Root of every exception the metadata library raises.
class EMetadataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// General failures of streams and conversions (their texts are the French ones users saw).
// A failure of the system carries its error number (0 otherwise).
class EStreamError : public EMetadataError {
public:
    using EMetadataError::EMetadataError;
    EStreamError(const std::string &message, int code) : EMetadataError(message), FCode(code) {}
    int Code() const { return FCode; }

private:
    int FCode = 0;
};
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Erreur de lecture du flux") {}
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Erreur d'écriture du flux") {}
    // The system refused the write: its French reason follows.
    explicit EWriteError(int code);
    using EStreamError::EStreamError;
};
class ERangeError : public EMetadataError {
public:
    ERangeError() : EMetadataError("Erreur de vérification d'étendue") {}
    using EMetadataError::EMetadataError;
};
class EListError : public EMetadataError {
public:
    explicit EListError(long long index);
};
class EConvertError : public EMetadataError {
public:
    using EMetadataError::EMetadataError;
};
class EInvalidOperation : public EMetadataError {
public:
    using EMetadataError::EMetadataError;
};
// A caller broke a precondition (the library's assertion failures).
class EAssertionFailed : public EMetadataError {
public:
    EAssertionFailed() : EMetadataError("Echec de l'assertion") {}
};

// The library's own family.
class EOrvexExifException : public EMetadataError {
public:
    using EMetadataError::EMetadataError;
};
class EUnsupportedGraphicFormat : public EOrvexExifException {
public:
    EUnsupportedGraphicFormat() : EOrvexExifException("Unsupported graphic format") {}
};
class EInvalidJPEGHeader : public EOrvexExifException {
public:
    EInvalidJPEGHeader() : EOrvexExifException("JPEG header is not valid") {}
    using EOrvexExifException::EOrvexExifException;
};
class EInvalidPSDHeader : public EOrvexExifException {
public:
    EInvalidPSDHeader() : EOrvexExifException("Photoshop (PSD) file header is not valid") {}
};
class EInvalidTiffData : public EOrvexExifException {
public:
    EInvalidTiffData() : EOrvexExifException("Invalid TIFF data") {}
    using EOrvexExifException::EOrvexExifException;
};
class ETagAlreadyExists : public EInvalidTiffData {
public:
    explicit ETagAlreadyExists(unsigned id);
};
class ENotOnlyASCIIError : public EInvalidTiffData {
public:
    ENotOnlyASCIIError() : EInvalidTiffData("Tag may contain only ASCII string data") {}
};
class EExifDataPatcherError : public EOrvexExifException {
public:
    using EOrvexExifException::EOrvexExifException;
};
class EIllegalEditOfExifData : public EExifDataPatcherError {
public:
    EIllegalEditOfExifData()
        : EExifDataPatcherError("Illegal attempt to edit the Exif data in such a way that it "
                                "would change the file structure") {}
};
// A segment or block too large for its container's length field.
class EMetadataTooLarge : public EOrvexExifException {
public:
    using EOrvexExifException::EOrvexExifException;
};
// A save that would lose or damage metadata the file holds (a block that did not load whole
// and was edited, a structure the writer cannot carry over, a tag or an image the written file
// would no longer hold as it was). The file is left as it was. what() is the library's English
// text; FrenchMessage() the one to show the user.
class EExifSaveRefused : public EOrvexExifException {
public:
    EExifSaveRefused(const std::string &english, std::string french)
        : EOrvexExifException(english), FFrench(std::move(french)) {}
    const std::string &FrenchMessage() const { return FFrench; }

private:
    std::string FFrench;
};
// The text to show the user for a failure of the library: the French one where it has one.
inline std::string UserMessage(const std::exception &error) {
    if (const auto *refused = dynamic_cast<const EExifSaveRefused *>(&error))
        return refused->FrenchMessage();
    return error.what();
}

// Writing back a resource block that did not load cleanly would lose the resources after it.
class EDamagedAdobeBlock : public EExifSaveRefused {
public:
    EDamagedAdobeBlock()
        : EExifSaveRefused("Photoshop resource block is damaged; saving would lose data",
                           "Une ressource Photoshop de ce fichier est abîmée : enregistrer "
                           "perdrait des données") {}
};

} // namespace orvex
