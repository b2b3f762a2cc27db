#include "platform/base/drive_names.h"

#include "platform/base/work_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <unordered_map>

namespace vistarel::files {

namespace {

bool Refused(unsigned char c) {
    return c < 0x20 || c == 0x7F || std::strchr("\"*:<>?\\|", c) != nullptr;
}

enum class Answer { Takes, Refuses };

// What each folder's drive answered, for this thread: a job's names are chosen on its own
// thread, and a forgotten answer is only asked again.
std::unordered_map<std::string, Answer> &Answers() {
    thread_local std::unordered_map<std::string, Answer> answers;
    if (answers.size() > 256)
        answers.clear();
    return answers;
}

bool IsFolder(const std::filesystem::path &folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

std::string WithRefusedCharactersReplaced(std::string_view name) {
    std::string replaced(name);
    for (char &c : replaced)
        if (Refused(static_cast<unsigned char>(c)))
            c = '_';
    return replaced;
}

bool IsNameRefusal(int code, const std::filesystem::path &to) {
    return (code == ENOENT || code == EINVAL || code == EPERM || code == EILSEQ) &&
           IsFolder(FolderOf(to));
}

std::filesystem::path NameTheDriveTakes(const std::filesystem::path &wanted) {
    if (!HasCharactersDrivesRefuse(wanted.filename().string()))
        return wanted;
    const std::string folder = FolderOf(wanted).string();
    auto &answers = Answers();
    auto known = answers.find(folder);
    if (known == answers.end()) {
        const auto made = [](const WorkFile &probe) {
            ::unlink(probe.path.c_str());
            ::close(probe.fd);
        };
        try {
            made(CreateWorkFileKeepingName(wanted));
            known = answers.emplace(folder, Answer::Takes).first;
        } catch (const std::system_error &) {
            // Refused with the characters (ENOENT, EINVAL, EPERM: each driver its own word)
            // and taken without them: the drive refuses the characters. A folder that takes
            // neither is not the name's doing.
            try {
                made(CreateWorkFile(wanted));
            } catch (const std::system_error &) {
                return wanted;
            }
            known = answers.emplace(folder, Answer::Refuses).first;
        }
    }
    return known->second == Answer::Takes ? wanted : Replaced(wanted);
}

std::optional<std::filesystem::path> NameAfterRefusal(const std::filesystem::path &refused) {
    if (!HasCharactersDrivesRefuse(refused.filename().string()))
        return std::nullopt;
    Answers()[FolderOf(refused).string()] = Answer::Refuses;
    return Replaced(refused);
}

} // namespace vistarel::files
