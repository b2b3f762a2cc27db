/*
 * Gives tests temporary folders, a redirected program home, lookups of the corpus and of tools,
 * child processes with captured output, and small file helpers. ScopedProgramHome rests on a
 * TempDir and on the process-wide environment, which RunCommandWithEnvironment copies for each
 * child, so programs started while such an object lives see the temporary home. RunCommand is the
 * same path with nothing added. The text and copy helpers go through the byte ones, which use
 * binary mode and leave line ends untouched.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

extern char **environ;

namespace vistarel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    // create_directory returns false when the folder already exists, so a name already taken leads
    // to another draw and the object never adopts, nor later deletes, a folder it did not make.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("vistarel-test-" + std::to_string(rd()) +
                                                          "-" + std::to_string(::getpid()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

ScopedProgramHome::ScopedProgramHome() {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An
    // unset variable leaves previous_ empty, which differs from a variable set to an empty string.
    if (const char *old = std::getenv("VISTAREL_HOME"))
        previous_ = old;
    ::setenv("VISTAREL_HOME", dir_.path().c_str(), 1);
}

ScopedProgramHome::~ScopedProgramHome() {
    // Objects that overlap must die in reverse order of creation, since each one restores what it
    // found.
    if (previous_)
        ::setenv("VISTAREL_HOME", previous_->c_str(), 1);
    else
        ::unsetenv("VISTAREL_HOME");
}

std::optional<fs::path> CorpusDir() {
    fs::path dir;
    // An empty VISTAREL_CORPUS counts as unset and falls back to the folder beside the project.
    if (const char *env = std::getenv("VISTAREL_CORPUS"); env && *env)
        dir = env;
    else
        dir = fs::path(VISTAREL_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return std::nullopt;
    return fs::weakly_canonical(dir, ec);
}

bool ToolAvailable(const std::string &program) {
    const char *path = std::getenv("PATH");
    if (!path)
        return false;
    std::string all = path;
    size_t start = 0;
    // With "/usr/bin:/bin", start goes 0, 9, then 14, past the size of 13, which ends the loop.
    // The <= lets an empty last entry be tried too: it gives a relative path, hence the current
    // folder.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        fs::path candidate = fs::path(all.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool RunningInCI() {
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

CommandResult RunCommand(const std::vector<std::string> &argv, const std::string &input) {
    return RunCommandWithEnvironment(argv, {}, input);
}

CommandResult RunCommandWithEnvironment(const std::vector<std::string> &argv,
                                        const std::vector<std::string> &environment,
                                        const std::string &input) {
    // The process's own environment, each entry given here added or put in place of the
    // entry of its name.
    std::vector<std::string> entries;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        // The name keeps its '=', so an entry given for "PATH=" does not also replace "PATHEXT=".
        const auto name = entry.substr(0, entry.find('=') + 1);
        const bool replaced =
            std::any_of(environment.begin(), environment.end(),
                        [&](const std::string &n) { return n.rfind(name, 0) == 0; });
        if (!replaced)
            entries.push_back(entry);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    // These pointers lead into the strings of entries, which must not grow or change until the
    // spawn is done.
    std::vector<char *> env;
    for (auto &e : entries)
        env.push_back(e.data());
    env.push_back(nullptr);
    CommandResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec leaves the child only the three descriptors duplicated below. If it inherited
    // the write end of its own input, it would never see the end of that input.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
        ::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks the program up on PATH and returns the error number itself. The parent
    // then closes the child's ends: while it held a write end, its reads would never reach the
    // end.
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // exitCode is still -1 here, with both outputs empty.
        return result;
    }
    // Feed and drain together so that a chatty program never blocks on a full pipe.
    size_t written = 0;
    int inFd = inPipe[1];
    // With nothing to feed, closing at once gives the child an immediate end of input instead of a
    // wait.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    char buffer[65536];
    // The loop ends once both outputs have reached their end and the input is closed; the exit
    // status is collected only afterwards.
    while (outOpen || errOpen || inFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (outOpen)
            fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen)
            fds[n++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0)
            fds[n++] = {inFd, POLLOUT, 0};
        if (::poll(fds, n, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            // Any event counts, not just POLLIN: a closed pipe with no data left may report only
            // POLLHUP, and the read that returns 0 is what marks it closed.
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inFd) {
                ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += size_t(w);
                // EAGAIN means the pipe is full: written stays put and the rest waits for the next
                // round.
                if (w < 0 && errno != EAGAIN)
                    written = input.size();
                if (written >= input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            std::string &target = fds[i].fd == outPipe[0] ? result.out : result.err;
            if (r > 0)
                target.append(buffer, size_t(r));
            else if (r == 0 || errno != EINTR) {
                (fds[i].fd == outPipe[0] ? outOpen : errOpen) = false;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // WEXITSTATUS means something only after a normal exit; death by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<unsigned char> ReadFileBytes(const fs::path &path) {
    // A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path &path, const std::vector<unsigned char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteFileText(const fs::path &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void CopyFileBytes(const fs::path &from, const fs::path &to) {
    WriteFileBytes(to, ReadFileBytes(from));
}

std::string ReadFileText(const fs::path &path) {
    const auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The span borrows the text's memory: the string must outlive it and stay unchanged meanwhile.
std::span<const std::uint8_t> BytesOf(const std::string &text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

size_t EntryCount(const fs::path &folder) {
    // The iterator skips "." and "..", and throws when the folder cannot be opened.
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::vector<fs::path> FilesWithExtensions(const fs::path &folder,
                                          const std::vector<std::string> &extensions) {
    std::vector<fs::path> found;
    std::error_code ec;
    // An error ends the walk and leaves what was found so far; a missing folder gives an empty
    // list.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string ext = it->path().extension().string();
        // Only the file's extension is lowered, so the wanted ones must be in lower case with
        // their dot: "A.JPG" matches ".jpg" but not ".JPG" or "jpg".
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        for (const auto &wanted : extensions)
            if (ext == wanted)
                found.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the same list on each run over the same files.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace vistarel::test
