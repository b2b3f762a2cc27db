#include "metadata/save_to_graphic.h"

#include "metadata/exceptions.h"
#include "platform/base/atomic_file.h"
#include "platform/base/edit_lock.h"
#include "platform/base/file_identity.h"

#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace orvex {

namespace {

constexpr int64_t kMemoryOutputLimit = 0xFFFFFF;

// An unnamed temporary file in the system's temporary folder, gone when closed.
std::unique_ptr<TFileStream> CreateTemporaryStream() {
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::string pattern = (folder / "tmpXXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw EStreamError("Impossible de créer un fichier temporaire");
    ::unlink(name.data());
    return std::make_unique<TFileStream>(fd);
}

TMetadataWriter ChooseWriter(Stream &stream, const TMetadataWriterChooser &chooser) {
    stream.SetPosition(0);
    TMetadataWriter writer = chooser(stream);
    if (!writer)
        throw EUnsupportedGraphicFormat();
    stream.SetPosition(0);
    return writer;
}

// Where a writer puts the new content: memory, or a temporary file for a large input. The
// writers read back what they wrote before it replaces the old content.
std::unique_ptr<Stream> NewOutput(Stream &input) {
    if (input.Size() < kMemoryOutputLimit)
        return std::make_unique<TMemoryStream>();
    return CreateTemporaryStream();
}

} // namespace

void DoSaveToGraphic(Stream &stream, const TMetadataWriterChooser &chooser) {
    TMetadataWriter writer = ChooseWriter(stream, chooser);
    std::unique_ptr<Stream> output = NewOutput(stream);
    writer(stream, *output);
    stream.SetPosition(0);
    output->SetPosition(0);
    stream.CopyRest(*output);
    stream.SetSize(output->Size());
}

void DoSaveToGraphic(const std::filesystem::path &fileName, const TMetadataWriterChooser &chooser) {
    // An edit in place: a photo the user made read-only, or one whose owner or other names the
    // new version would not keep, is refused before anything is written.
    vistarel::files::CheckEditable(fileName);
    // The read and the rename of one save are one edit (a caller that read the metadata before
    // holds the lock already, from its own read).
    const vistarel::files::EditLock lock(fileName);
    TFileStream input(fileName, TFileStream::Mode::Read);
    TMetadataWriter writer = ChooseWriter(input, chooser);
    // The new content goes straight into the work file beside the photo (which the writers can
    // read back), and takes the photo's name once it is complete and on the disk.
    vistarel::files::AtomicFileWriter file(fileName);
    {
        TFileStream output(::dup(file.fd()));
        writer(input, output);
        output.SetSize(output.Position());
    }
    file.commit();
}

void DoSaveToGraphic(IStreamPersistEx &graphic, const TMetadataWriterChooser &chooser) {
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    DoSaveToGraphic(stream, chooser);
    stream.SetPosition(0);
    graphic.LoadFromStream(stream);
}

} // namespace orvex
