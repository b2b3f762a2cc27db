/*
 * Finds a name the destination drive accepts, swapping the characters some drives refuse for "_".
 * NameTheDriveTakes() asks beforehand by creating and removing a probe file, while
 * GiveNameTheDriveTakes() tries the real name and falls back after EILSEQ. Both record what they
 * learn in the folder's DriveAnswers, so a refusal met by the second spares the first its probe.
 */
#include "platform/base/drive_names.h"

#include "platform/base/drive_answers.h"
#include "platform/base/work_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace vistarel::files {

namespace {

// Taking the byte as unsigned keeps UTF-8 bytes, 0x80 and up, from looking like negative control
// characters.
bool Refused(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("\"*:<>?\\|", c) != nullptr;
}

bool IsFolder(const std::filesystem::path &folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Changes the last component alone: "/mnt/a:b/c?d" becomes "/mnt/a:b/c_d".
std::filesystem::path Replaced(const std::filesystem::path &path) {
    return path.parent_path() / WithRefusedCharactersReplaced(path.filename().string());
}

} // namespace

bool HasCharactersDrivesRefuse(std::string_view name) {
    for (const char c : name)
        if (Refused(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// Different names can end up the same: "a?b" and "a*b" both give "a_b".
std::string WithRefusedCharactersReplaced(std::string_view name) {
    std::string replaced(name);
    for (char &c : replaced)
        if (Refused(static_cast<unsigned char>(c)))
            c = '_';
    return replaced;
}

// ENOENT can also mean that the folder is missing, hence the check that it exists.
bool IsNameRefusal(int code, const std::filesystem::path &to) {
    return (code == ENOENT || code == EINVAL || code == EPERM || code == EILSEQ) &&
           IsFolder(FolderOf(to));
}

std::filesystem::path NameTheDriveTakes(const std::filesystem::path &wanted) {
    if (!HasCharactersDrivesRefuse(wanted.filename().string()))
        return wanted;
    DriveAnswers &drive = AnswersOf(FolderOf(wanted));
    using Characters = DriveAnswers::Characters;
    if (drive.characters == Characters::Unknown) {
        const auto made = [](const WorkFile &probe) {
            ::unlink(probe.path.c_str());
            ::close(probe.fd);
        };
        try {
            made(CreateWorkFileKeepingName(wanted));
            drive.characters = Characters::Taken;
        } catch (const std::system_error &) {
            // Refused with the characters (ENOENT, EINVAL, EPERM: each driver its own word)
            // and taken without them: the drive refuses the characters. A folder that takes
            // neither is not the name's doing.
            try {
                made(CreateWorkFile(wanted));
            } catch (const std::system_error &) {
                // The answer stays Unknown here, so the next call probes again.
                return wanted;
            }
            drive.characters = Characters::Refused;
        }
    }
    return drive.characters == Characters::Taken ? wanted : Replaced(wanted);
}

// Calls `give` at most twice. `to` changes only if the second try succeeds; otherwise the caller
// keeps the wanted name and gets the second try's error.
int GiveNameTheDriveTakes(std::filesystem::path &to,
                          const std::function<int(const std::filesystem::path &)> &give) {
    const int code = give(to);
    if (code != EILSEQ || !HasCharactersDrivesRefuse(to.filename().string()))
        return code;
    AnswersOf(FolderOf(to)).characters = DriveAnswers::Characters::Refused;
    const std::filesystem::path other = Replaced(to);
    const int again = give(other);
    if (again == 0)
        to = other;
    return again;
}

} // namespace vistarel::files
