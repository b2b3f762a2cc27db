// The base of every format reader: a picture class of the picture loader that fills its own
// Bitmap from the bytes of an image file.
//
// Every loading path ends in DoLoadFromSource: readers that go through their data once decode
// a file through a small buffer (see byte_source.h), the others get the whole file in memory
// (see file_bytes.h); streams are read into memory first, memory is used in place and never
// written. Whatever fails during a load, the caller receives an exception of the readers'
// family (EGraphicError): allocation failures and stray standard exceptions are translated at
// the boundary of each public loading path. No Qt here.
#pragma once

#include "readers/bitmap.h"
#include "readers/byte_source.h"
#include "readers/color_manager.h"
#include "readers/decoders/decoder.h"
#include "readers/image_properties.h"
#include "readers/registry/graphic_class.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vistarel::readers {

enum class TProgressStage : uint8_t { psStarting, psRunning, psEnding };

struct TProgressRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TProgressEvent {
    TProgressStage Stage;
    int Percent;
    bool RedrawNow;
    TProgressRect Rect;
    std::string Message;
};

class TImageReaderGraphic : public TGraphic {
public:
    // The abstract base: no instance, and its content test answers false.
    static const GraphicClass Class;

    TImageReaderGraphic();
    ~TImageReaderGraphic() override;

    // Content tests of a reader class (its `canLoad`) on a file or a whole stream; the
    // stream's position is set back afterwards. A file that cannot be read raises EOSError.
    static bool CanLoad(const GraphicClass &readerClass, const std::string &fileName);
    static bool CanLoad(const GraphicClass &readerClass, std::istream &stream);

    void LoadFromFile(const std::string &fileName) override;
    void LoadFromFileByIndex(const std::string &fileName, uint32_t imageIndex);
    // The whole stream from its start; the position is left at its end.
    void LoadFromStream(std::istream &stream);
    void LoadFromStreamByIndex(std::istream &stream, uint32_t imageIndex);
    // Decodes image `imageIndex` of the data into the bitmap.
    void LoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex);
    // The same from a source read from its start.
    void LoadFromSource(ByteSource &source, uint32_t imageIndex);

    // The header facts without decoding; false for data of another format. The stream form
    // sets the position back.
    bool ReadImageProperties(const std::string &fileName, uint32_t imageIndex);
    bool ReadImageProperties(std::istream &stream, uint32_t imageIndex);
    bool ReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex);

    // Copies the other reader's properties and picture.
    void Assign(const TImageReaderGraphic &source);
    // Takes a plain picture; the properties stay as they are.
    void Assign(Bitmap picture) { FBitmap = std::move(picture); }

    const TImageProperties &ImageProperties() const { return FImageProperties; }
    // What the last load read other than the file says, in French (a short last fax line
    // completed in white...); empty for a file read as it is.
    const std::vector<std::string> &Warnings() const { return FWarnings; }
    const Bitmap &Picture() const { return FBitmap; }
    // Moves the decoded picture out, leaving the reader empty.
    Bitmap TakePicture();
    TColorManager &ColorManager() { return *FColorManager; }

    // Receives the progress events of the loads; none by default.
    std::function<void(const TProgressEvent &)> OnProgress;

    void InitProgress(int32_t width, int32_t height);
    // `size` in percent of the enclosing section; 0 means all that it has left.
    void StartProgressSection(float size, const std::string &message);
    void StepProgress(float step, int32_t offsetX, int32_t offsetY, bool redrawNow);
    void EndProgressSection(bool redrawNow);
    void DropProgressStack();
    float PercentDone() const { return FPercentDone; }

protected:
    // The format's decoding. Overrides call the base step first, then read the properties
    // (raising the not-this-format error when they answer false), then decode.
    virtual void DoLoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex);
    // Every load but a reader's own file path comes here: by default the whole data is decoded
    // from memory; readers that decode in one pass override it and read the source in order.
    virtual void DoLoadFromSource(ByteSource &source, uint32_t imageIndex);
    // Loading from a file: by default through a file source; readers of large formats may
    // read only the parts they need.
    virtual void DoLoadFromFile(const std::string &fileName, uint32_t imageIndex);
    // The format's header reading; overrides call the base step (which resets the record)
    // first.
    virtual bool DoReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex);

    // Row progress of the readers that decode row by row: starts over (0, 0, width, 1), one
    // event per row with the rectangle moving down, and an end.
    void StartRowProgress(int32_t width, const std::string &message);
    void RowProgress(int64_t row, int64_t height);
    void EndRowProgress(const std::string &message = {});

    Bitmap FBitmap;
    TImageProperties FImageProperties;
    std::unique_ptr<TDecoder> Decoder;
    // Cleared at the start of every load.
    std::vector<std::string> FWarnings;

private:
    template <typename F> void Load(F &&load);

    struct TProgressSection {
        float Position = 0, ParentSize = 0, TransformFactor = 0;
        std::string Message;
    };
    void FireProgress(TProgressStage stage, bool redraw, const std::string &message);

    std::unique_ptr<TColorManager> FColorManager;
    std::unique_ptr<std::vector<TProgressSection>> FProgressStack;
    TProgressRect FProgressRect;
    float FPercentDone = 0;
};

// Signature helpers of the readers. Both compare up to `count` characters and stop early at a
// zero character in either; 0 means equal. Only the bytes present are read.
int CompareSignature(std::span<const uint8_t> memory, std::string_view text, size_t count);
int CompareSignatureIgnoreCase(std::span<const uint8_t> memory, std::string_view text,
                               size_t count);

} // namespace vistarel::readers
