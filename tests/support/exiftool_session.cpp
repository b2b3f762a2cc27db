/*
 * Keeps one exiftool process running behind a mutex and talks to it through a socket and two
 * pipes. Exiftool() checks that every argument survives the argument-file format, then hands the
 * command to the shared Session. Run starts the process if there is none, Exchange sends the
 * command and reads both outputs up to an end mark, and Stop closes and reaps the process after a
 * failure. A command the session cannot carry, or that fails there twice, goes to RunCommand as a
 * separate process.
 */
#include "tests/support/exiftool_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>

extern char **environ;

namespace vistarel::test {

namespace {

namespace fs = std::filesystem;

// Whether exiftool's argument file hands this argument over as it stands: a line is one
// argument once its leading blanks, its line break and the blanks around a tag's "=" are
// trimmed, and "#" starts a comment. Standard input and the argument file itself are the
// session's, so a command that names them runs alone.
bool PassesThroughArgfile(const std::string &arg) {
    if (arg.empty() || arg[0] == '#' || std::isspace(static_cast<unsigned char>(arg[0])))
        return false;
    if (arg.find_first_of("\r\n") != std::string::npos)
        return false;
    if (arg == "-" || arg == "-@" || arg == "-stay_open" || arg == "-common_args" ||
        arg.starts_with("-execute"))
        return false;
    // Looks only at blanks next to the "=" that follows a tag name: "-Artist= Bob" and "-Artist
    // =Bob" match and are refused, while "-Artist=Bob Lee" passes because its blank lies inside
    // the value.
    static const std::regex trimmed(R"(^-[-:\w]+#?(\s+[-+<]?=|[-+<]?= ))");
    return !std::regex_search(arg, trimmed);
}

// Resolves the program before the fork, since the child calls execve, which does not search PATH.
std::optional<std::string> ProgramPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    const std::string all = path;
    size_t start = 0;
    // "<=" lets a trailing empty entry be tried: for "a:" the second pass starts at 2, the
    // string's size, and yields an empty folder, so the candidate is relative to the working
    // folder.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos)
            end = all.size();
        const fs::path candidate = fs::path(all.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// Copies the strings, so a later setenv cannot alter the record that Run compares with.
std::vector<std::string> Environment() {
    std::vector<std::string> entries;
    for (char **e = environ; *e; ++e)
        entries.emplace_back(*e);
    return entries;
}

bool EndsWith(const std::string &text, const std::string &end) {
    // The size is tested first because the subtraction would wrap round on a shorter text.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One exiftool reading commands from a socket, started again when the test has changed its
// environment or its working folder (a separate run would see them) or when it died.
class Session {
public:
    ~Session() { Stop(); }

    std::optional<CommandResult> Run(const std::vector<std::string> &args) {
        std::error_code ec;
        const fs::path folder = fs::current_path(ec);
        if (pid_ > 0 && (Environment() != environment_ || folder != folder_))
            Stop();
        // The process may have died since the last command, so a failed exchange gets one more try
        // on a fresh one. Stop sets pid_ to -1, which is what makes the next pass call Start.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (pid_ <= 0 && !Start())
                return std::nullopt;
            if (auto result = Exchange(args))
                return result;
            Stop();
        }
        return std::nullopt;
    }

private:
    bool Start() {
        const auto program = ProgramPath("exiftool");
        if (!program)
            return false;
        int in[2], out[2], err[2];
        // Standard input is a socket because send accepts MSG_NOSIGNAL: writing to a dead exiftool
        // then returns an error instead of raising SIGPIPE in the test.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        if (::pipe2(err, O_CLOEXEC) != 0) {
            for (int fd : {in[0], in[1], out[0], out[1]})
                ::close(fd);
            return false;
        }
        std::vector<std::string> argv = {*program, "-stay_open", "True", "-@", "-"};
        // These point into argv's strings, which must stay unchanged until execve. They are built
        // before the fork because the child must not allocate.
        std::vector<char *> pointers;
        for (auto &a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls here. The session dies with the test, whatever ends
            // it: exiftool would otherwise wait for more commands for ever.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, the death signal would never come, so
            // the child leaves by itself.
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(in[1], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(pointers[0], pointers.data(), environ);
            ::_exit(127);
        }
        ::close(in[1]);
        ::close(out[1]);
        ::close(err[1]);
        // The child's ends are already closed here: a copy kept open would hide the end of file
        // when exiftool dies.
        if (pid < 0) {
            for (int fd : {in[0], out[0], err[0]})
                ::close(fd);
            return false;
        }
        pid_ = pid;
        owner_ = parent;
        in_ = in[0];
        out_ = out[0];
        err_ = err[0];
        environment_ = Environment();
        std::error_code ec;
        folder_ = fs::current_path(ec);
        return true;
    }

    void Stop() {
        if (pid_ <= 0)
            return;
        // A forked test child leaves its parent's exiftool alone.
        if (::getpid() == owner_) {
            const std::string bye = "-stay_open\nFalse\n";
            ::send(in_, bye.data(), bye.size(), MSG_NOSIGNAL);
        }
        for (int fd : {in_, out_, err_})
            ::close(fd);
        // Only the process that forked exiftool can reap it; a wait cut short by a signal is taken
        // up again.
        if (::getpid() == owner_)
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        pid_ = -1;
        in_ = out_ = err_ = -1;
    }

    // One command and its answer; nothing when the session died on the way.
    std::optional<CommandResult> Exchange(const std::vector<std::string> &args) {
        // A new number for each command keeps the marks of one answer from ending the read of
        // another.
        const std::string id = std::to_string(++serial_);
        const std::string done = "{vistarel-exiftool-done-" + id + "}";
        const std::string ready = "{ready" + id + "}\n";
        std::string command;
        for (const auto &a : args)
            command += a + '\n';
        // For the first command standard output ends with "{vistarel-exiftool-done-1} 0" and
        // "{ready1}" on two lines, and standard error with the mark alone.
        command += "-echo3\n" + done + " ${status}\n-echo4\n" + done + "\n-execute" + id + "\n";
        for (size_t sent = 0; sent < command.size();) {
            const ssize_t n =
                ::send(in_, command.data() + sent, command.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            sent += size_t(n);
        }
        CommandResult result;
        std::string out, err;
        char buffer[65536];
        // Both streams are read as they fill: waiting on one alone could leave exiftool blocked on
        // the other's full pipe.
        while (!EndsWith(out, ready) || !EndsWith(err, done + "\n")) {
            pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return std::nullopt;
            }
            for (int i = 0; i < 2; ++i) {
                // A hang-up also sets revents; the read then returns 0 and the exchange fails.
                if (!fds[i].revents)
                    continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return std::nullopt;
                (i == 0 ? out : err).append(buffer, size_t(n));
            }
        }
        out.resize(out.size() - ready.size());
        // The last mark counts, in case the command's own output holds the same text. With "abc\n"
        // before the mark, at is 4 and result.out is "abc\n".
        const size_t at = out.rfind(done + " ");
        if (at == std::string::npos)
            return std::nullopt;
        result.exitCode = std::atoi(out.c_str() + at + done.size() + 1);
        result.out = out.substr(0, at);
        result.err = err.substr(0, err.size() - done.size() - 1);
        return result;
    }

    pid_t pid_ = -1;
    pid_t owner_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    unsigned serial_ = 0;
    std::vector<std::string> environment_;
    fs::path folder_;
};

} // namespace

CommandResult Exiftool(const std::vector<std::string> &args) {
    bool together = true;
    for (const auto &a : args)
        together = together && PassesThroughArgfile(a);
    if (together) {
        static std::mutex mutex;
        static Session session;
        // Answers share the same pipes, so one exchange must finish before another begins.
        std::lock_guard lock(mutex);
        if (auto result = session.Run(args))
            return *result;
    }
    std::vector<std::string> argv = {"exiftool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv);
}

} // namespace vistarel::test
