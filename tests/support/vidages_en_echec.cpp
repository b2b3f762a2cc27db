// Loaded into a program under test before the C library (LD_PRELOAD): the calls of syncfs whose
// numbers, counted over the whole process, are listed in VISTAREL_SYNCFS_EIO ("2" or "2,4")
// fail with EIO, as a disk whose writeback failed once answers; the others reach the system.
// strace cannot say this: it counts the calls of each thread, and a copy job flushes each batch
// from a thread of its own. Each call's number and answer (0 or the error number) are appended
// to the file VISTAREL_SYNCFS_LOG when it is set.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Listed(int number) {
    const char *list = std::getenv("VISTAREL_SYNCFS_EIO");
    while (list && *list) {
        char *end = nullptr;
        if (std::strtol(list, &end, 10) == number)
            return true;
        list = *end == ',' ? end + 1 : nullptr;
    }
    return false;
}

void Log(int number, int answer) {
    const char *path = std::getenv("VISTAREL_SYNCFS_LOG");
    if (!path)
        return;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%d %d\n", number, answer);
    if (::write(fd, line, size_t(length)) < 0) {
        // Nothing to tell: the test finds the line missing.
    }
    ::close(fd);
}

} // namespace

extern "C" int syncfs(int fd) {
    static std::atomic<int> calls{0};
    const int number = ++calls;
    int answer = 0;
    if (Listed(number)) {
        answer = EIO;
    } else {
        using Real = int (*)(int);
        static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "syncfs"));
        answer = !real ? ENOSYS : real(fd) != 0 ? errno : 0;
    }
    Log(number, answer);
    if (answer == 0)
        return 0;
    errno = answer;
    return -1;
}
