/*
 * Runs loads and property reads for the concrete readers, and reports their progress. File,
 * stream, memory and source loads all meet in Load, which calls DoLoadFromSource; by default that
 * hands the whole data to DoLoadFromMemory, so a reader overrides whichever of the two suits it.
 * Errors pass through WithinFamily on the way out. Progress comes either as rows or as nested
 * sections opened after InitProgress, and both ways share FPercentDone and FProgressRect, so they
 * cannot be mixed.
 */
#include "readers/image_reader_graphic.h"

#include "readers/file_bytes.h"
#include "readers/graphic_errors.h"

#include <cmath>
#include <new>
#include <utility>

namespace vistarel::readers {

// The root has no parent, factory or signature test; CanLoad answers false for a class without a
// test.
const GraphicClass TImageReaderGraphic::Class{"TImageReaderGraphic", nullptr, nullptr, nullptr};

namespace {

constexpr const char *kNoStack = "Start progress display first using InitProgress.";
constexpr const char *kNoSection =
    "Initialize a progress section first using StartProgressSection.";

// Everything a load can throw leaves as one family: the readers' own errors pass, an
// allocation failure is a picture too large, any other standard error a damaged picture.
template <typename F> auto WithinFamily(F &&f) -> decltype(f()) {
    try {
        return f();
    } catch (const EGraphicError &) {
        // This handler must stay first: EGraphicError is itself a std::exception, and the last
        // handler would turn an EOSError into an EInvalidGraphic and lose its code. Rethrowing
        // keeps the type, so nested calls do no harm.
        throw;
    } catch (const std::bad_alloc &) {
        throw EImageTooLarge(std::string(GraphicString(kImageTooLargeEntry)));
    } catch (const std::exception &e) {
        throw EInvalidGraphic(std::string(GraphicString(kTruncatedDataEntry)) + " (" + e.what() +
                              ")");
    }
}

// The end of `memory` counts as -1 and the end of `text` as 0, so data that is too short never
// matches. "GI" against "GIF" with count 3 compares -1 with "F" and gives -1; "GIF" with count 4
// asks for a zero byte after the letters.
int Compare(std::span<const uint8_t> memory, std::string_view text, size_t count, bool fold) {
    // Folds ASCII letters only, whatever the locale.
    auto lower = [&](int c) { return fold && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (size_t i = 0; i < count; ++i) {
        const int a = i < memory.size() ? lower(memory[i]) : -1;
        const int b = i < text.size() ? lower(static_cast<unsigned char>(text[i])) : 0;
        if (a != b)
            return a < b ? -1 : 1;
        // Both sides hold a zero byte here, which ends the comparison before `count` as in
        // strncmp.
        if (a == 0)
            return 0;
    }
    return 0;
}

} // namespace

int CompareSignature(std::span<const uint8_t> memory, std::string_view text, size_t count) {
    return Compare(memory, text, count, false);
}

int CompareSignatureIgnoreCase(std::span<const uint8_t> memory, std::string_view text,
                               size_t count) {
    return Compare(memory, text, count, true);
}

TImageReaderGraphic::TImageReaderGraphic() : FColorManager(std::make_unique<TColorManager>()) {}

TImageReaderGraphic::~TImageReaderGraphic() = default;

bool TImageReaderGraphic::CanLoad(const GraphicClass &readerClass, const std::string &fileName) {
    return WithinFamily([&] {
        const std::vector<uint8_t> bytes = ReadFileBytes(fileName);
        return readerClass.canLoad && readerClass.canLoad(bytes);
    });
}

bool TImageReaderGraphic::CanLoad(const GraphicClass &readerClass, std::istream &stream) {
    return WithinFamily([&] {
        const std::vector<uint8_t> bytes = ReadStreamBytes(stream, true);
        return readerClass.canLoad && readerClass.canLoad(bytes);
    });
}

void TImageReaderGraphic::LoadFromFile(const std::string &fileName) {
    LoadFromFileByIndex(fileName, 0);
}

void TImageReaderGraphic::LoadFromFileByIndex(const std::string &fileName, uint32_t imageIndex) {
    Load([&] { DoLoadFromFile(fileName, imageIndex); });
}

void TImageReaderGraphic::DoLoadFromFile(const std::string &fileName, uint32_t imageIndex) {
    ByteSource source(fileName);
    DoLoadFromSource(source, imageIndex);
}

// A reader that overrides this one must empty the old picture itself, as TGIFGraphic does by
// calling the base DoLoadFromMemory with no data.
void TImageReaderGraphic::DoLoadFromSource(ByteSource &source, uint32_t imageIndex) {
    DoLoadFromMemory(source.WholeData(), imageIndex);
}

void TImageReaderGraphic::LoadFromStream(std::istream &stream) {
    LoadFromStreamByIndex(stream, 0);
}

void TImageReaderGraphic::LoadFromStreamByIndex(std::istream &stream, uint32_t imageIndex) {
    // Covers the reading of the stream, which happens before Load takes over; if that fails, the
    // warnings of the previous load are still there.
    WithinFamily([&] {
        const std::vector<uint8_t> bytes = ReadStreamBytes(stream, false);
        LoadFromMemory(bytes, imageIndex);
    });
}

// Every load: errors of one family, and the load's decoder and progress released after it.
template <typename F> void TImageReaderGraphic::Load(F &&load) {
    FWarnings.clear();
    WithinFamily([&] {
        try {
            load();
        } catch (...) {
            // Released before the error is translated. The picture is not touched here: a reader
            // that fails halfway clears its own.
            Decoder.reset();
            DropProgressStack();
            throw;
        }
        Decoder.reset();
    });
}

void TImageReaderGraphic::LoadFromMemory(std::span<const uint8_t> data, uint32_t imageIndex) {
    Load([&] {
        ByteSource source(data);
        DoLoadFromSource(source, imageIndex);
    });
}

void TImageReaderGraphic::LoadFromSource(ByteSource &source, uint32_t imageIndex) {
    Load([&] {
        // The source may have been read before, and a reader such as TGIFGraphic takes its header
        // from the current position.
        source.Seek(0);
        DoLoadFromSource(source, imageIndex);
    });
}

void TImageReaderGraphic::DoLoadFromMemory(std::span<const uint8_t>, uint32_t) {
    Decoder.reset();
    FBitmap.Clear();
}

bool TImageReaderGraphic::ReadImageProperties(const std::string &fileName, uint32_t imageIndex) {
    return WithinFamily([&] {
        const std::vector<uint8_t> bytes = ReadFileBytes(fileName);
        return DoReadImageProperties(bytes, imageIndex);
    });
}

bool TImageReaderGraphic::ReadImageProperties(std::istream &stream, uint32_t imageIndex) {
    return WithinFamily([&] {
        const std::vector<uint8_t> bytes = ReadStreamBytes(stream, true);
        return DoReadImageProperties(bytes, imageIndex);
    });
}

// Property reads do not go through Load, so they leave the warnings of the last load in place.
bool TImageReaderGraphic::ReadImageProperties(std::span<const uint8_t> data, uint32_t imageIndex) {
    return WithinFamily([&] { return DoReadImageProperties(data, imageIndex); });
}

bool TImageReaderGraphic::DoReadImageProperties(std::span<const uint8_t>, uint32_t) {
    // Overrides call this first, so that no fact of an earlier file survives in a field their
    // format does not fill.
    FImageProperties = TImageProperties();
    return true;
}

// Copies the facts and the picture only; this reader keeps its own warnings, colour manager and
// progress state.
void TImageReaderGraphic::Assign(const TImageReaderGraphic &source) {
    if (&source == this)
        return;
    FImageProperties = source.FImageProperties;
    FBitmap = source.FBitmap;
}

Bitmap TImageReaderGraphic::TakePicture() {
    Bitmap picture = std::move(FBitmap);
    // A moved-from object has no promised content, so it is emptied explicitly. The image
    // properties stay.
    FBitmap.Clear();
    return picture;
}

void TImageReaderGraphic::FireProgress(TProgressStage stage, bool redraw,
                                       const std::string &message) {
    if (OnProgress)
        OnProgress({stage, int(std::lround(FPercentDone * 100)), redraw, FProgressRect, message});
}

void TImageReaderGraphic::StartRowProgress(int32_t width, const std::string &message) {
    FProgressRect = {0, 0, width, 1};
    FPercentDone = 0;
    FireProgress(TProgressStage::psStarting, false, message);
}

void TImageReaderGraphic::RowProgress(int64_t row, int64_t height) {
    if (!OnProgress)
        return;
    // Row 50 of 200 gives 0.25, which FireProgress reports as 25.
    FPercentDone = height > 0 ? float(row) / float(height) : 1.0f;
    FireProgress(TProgressStage::psRunning, true, {});
    // Moved after the event, so the first call reports the line from 0 to 1.
    ++FProgressRect.Top;
    ++FProgressRect.Bottom;
}

void TImageReaderGraphic::EndRowProgress(const std::string &message) {
    FireProgress(TProgressStage::psEnding, false, message);
}

void TImageReaderGraphic::InitProgress(int32_t width, int32_t height) {
    DropProgressStack();
    // An existing but empty stack means ready; a null one makes the section methods throw.
    FProgressStack = std::make_unique<std::vector<TProgressSection>>();
    FProgressRect = {0, 0, width, height};
    FPercentDone = 0;
}

void TImageReaderGraphic::StartProgressSection(float size, const std::string &message) {
    if (!FProgressStack)
        throw EGraphicAssertionFailed(kNoStack);
    TProgressSection section;
    section.Message = message;
    if (FProgressStack->empty()) {
        section.ParentSize = 1;
        section.TransformFactor = 1;
    } else {
        const TProgressSection &parent = FProgressStack->back();
        // `size` is a percentage of the parent, and 0 takes what the parent has left. A section of
        // 40 in the outermost one gets factor 0.4, and one of 50 inside that gets 0.2 of the
        // total. The outermost section ignores `size`.
        section.ParentSize = size != 0 ? size / 100 : 1 - parent.Position;
        section.TransformFactor = parent.TransformFactor * section.ParentSize;
    }
    FProgressStack->push_back(section);
    FireProgress(FProgressStack->size() == 1 ? TProgressStage::psStarting
                                             : TProgressStage::psRunning,
                 false, message);
}

void TImageReaderGraphic::StepProgress(float step, int32_t offsetX, int32_t offsetY,
                                       bool redrawNow) {
    if (!FProgressStack)
        throw EGraphicAssertionFailed(kNoStack);
    if (FProgressStack->empty())
        throw EGraphicAssertionFailed(kNoSection);
    TProgressSection &s = FProgressStack->back();
    float delta = step / 100;
    // A step past the end is cut to what is left: at position 0.9 a step of 20 counts as 0.1,
    // which with factor 0.4 adds 0.04 to the total.
    if (s.Position + delta > 1) {
        delta = 1 - s.Position;
        s.Position = 1;
    } else {
        s.Position += delta;
    }
    FPercentDone += s.TransformFactor * delta;
    FProgressRect.Left += offsetX;
    FProgressRect.Right += offsetX;
    FProgressRect.Top += offsetY;
    FProgressRect.Bottom += offsetY;
    FireProgress(TProgressStage::psRunning, redrawNow, s.Message);
}

void TImageReaderGraphic::EndProgressSection(bool redrawNow) {
    if (!FProgressStack)
        throw EGraphicAssertionFailed(kNoStack);
    if (FProgressStack->empty())
        throw EGraphicAssertionFailed(kNoSection);
    const TProgressSection s = FProgressStack->back();
    FProgressStack->pop_back();
    const bool last = FProgressStack->empty();
    if (!last) {
        TProgressSection &top = FProgressStack->back();
        // The parent advances by the whole share of the closed section; otherwise closing the
        // parent would count that share again.
        top.Position = std::min(1.0f, top.Position + s.ParentSize);
    } else {
        FProgressStack.reset();
    }
    // Credits the part never stepped through: closing at 0.75 with factor 0.4 adds 0.1.
    if (1 - s.Position > 0)
        FPercentDone += (1 - s.Position) * s.TransformFactor;
    FireProgress(last ? TProgressStage::psEnding : TProgressStage::psRunning, redrawNow, {});
}

void TImageReaderGraphic::DropProgressStack() {
    FProgressStack.reset();
}

} // namespace vistarel::readers
