// A test seam loaded with LD_PRELOAD: one folder of an ordinary disk answers as a drive that a
// photographer plugs in, mounted through its user-space driver, so that the real programs run
// unchanged against it. Set VISTAREL_DRIVE_SEAM=KIND:FOLDER, KIND being
//   exfat  no rename flags (EINVAL), no hard or symbolic links (EPERM), no unnamed temporary
//          files, names compared without case, " * : < > ? \ | and control characters refused
//          (ENOENT, as exfat-fuse answers), no owner (chown to another EPERM), modes ignored,
//          no extended attributes (EOPNOTSUPP);
//   fat32  the same, but refused names answer EPERM, and so do non-ASCII names, a truncate
//          to the file's size or beyond and posix_fallocate; chown and chmod answer ENOSYS
//          (all as fusefat does), a file whose rename to a refused name fails is lost (as
//          with fusefat), and it tells no size (statvfs: 0 blocks, 0 free); times are
//          kept to 2 s, a renamed file takes the time of the rename, and no file reaches
//          4 GiB (EFBIG; VISTAREL_DRIVE_SEAM_MAX_FILE sets a smaller limit for tests);
//   ntfs   no rename flags (EINVAL), but hard links, case and every character kept.
// VISTAREL_DRIVE_SEAM_OWNER=UID makes the files of the folder show that owner, as a drive
// mounted for another user does. Outside the folder everything is the system's own.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// The dynamic linker can only put these functions in front of libc's if they are in the library's
// dynamic symbol table, so each replacement keeps default visibility even in a build that hides
// symbols.
#define EXPORT __attribute__((visibility("default")))

// NONE is the state without a usable VISTAREL_DRIVE_SEAM: paths and descriptors then go to libc as
// they came. The tag shares its name with the function Kind(), which C allows, as tags have a name
// space of their own.
enum Kind { NONE, EXFAT, FAT32, NTFS };

// Filled once by Configure and only read afterwards, so the wrappers use it from several threads
// without a lock.
static struct {
    enum Kind kind;
    char folder[PATH_MAX];
    // Length of `folder` once its trailing slashes are gone: the prefix that Under compares and
    // the place where Resolve starts.
    size_t length;
    // Largest size in bytes that a file may have. 0 means no limit, as for exfat and ntfs.
    unsigned long long maxFile;
    int owner; // -1: the files' own
} seam = {NONE, "", 0, 0, -1};

// The first wrapped call may come from any thread, and from several at once; the others wait here
// until the settings are complete.
static pthread_once_t once = PTHREAD_ONCE_INIT;

// Reads the settings from the environment. A missing variable, no colon, a folder that is not
// absolute or an unknown kind returns early with the kind still NONE. It must not call a function
// wrapped here that asks for Kind(): that would enter pthread_once again while it is running.
static void Configure(void) {
    const char *value = getenv("VISTAREL_DRIVE_SEAM");
    if (!value)
        return;
    const char *colon = strchr(value, ':');
    if (!colon || colon[1] != '/')
        return;
    // The length is compared as well as the letters, so that only the whole word counts:
    // "exfat:/tmp/usb" gives 5 and matches, "exfat2:/tmp/usb" gives 6 and leaves the seam off.
    const size_t kindLength = (size_t)(colon - value);
    if (kindLength == 5 && strncmp(value, "exfat", 5) == 0)
        seam.kind = EXFAT;
    else if (kindLength == 5 && strncmp(value, "fat32", 5) == 0)
        seam.kind = FAT32;
    else if (kindLength == 4 && strncmp(value, "ntfs", 4) == 0)
        seam.kind = NTFS;
    else
        return;
    // The folder is compared as text, also with the targets of /proc/self/fd, in which the kernel
    // has resolved links. It has to be given in that form, without symbolic links, for paths and
    // descriptors to agree.
    snprintf(seam.folder, sizeof seam.folder, "%s", colon + 1);
    seam.length = strlen(seam.folder);
    // Under expects a slash or the end right after the prefix. If "/tmp/usb/" kept its slash, the
    // character after the prefix in "/tmp/usb/a" would be "a", and the file would count as
    // outside.
    while (seam.length > 1 && seam.folder[seam.length - 1] == '/')
        seam.folder[--seam.length] = '\0';
    // 4 GiB less one byte, 4294967295, is the largest size allowed, since a file may reach maxFile
    // but not pass it.
    seam.maxFile = seam.kind == FAT32 ? 0xFFFFFFFFull : 0;
    const char *limit = getenv("VISTAREL_DRIVE_SEAM_MAX_FILE");
    // Read for fat32 alone. A value that does not start with a number gives 0, which turns the
    // limit off.
    if (limit && seam.kind == FAT32)
        seam.maxFile = strtoull(limit, NULL, 10);
    const char *owner = getenv("VISTAREL_DRIVE_SEAM_OWNER");
    seam.owner = owner ? atoi(owner) : -1;
}

// Reading the kind through this function rather than from `seam` is what guarantees that Configure
// has run.
static enum Kind Kind(void) {
    pthread_once(&once, Configure);
    return seam.kind;
}

// Lets a test tell that the seam is loaded.
EXPORT int vistarel_drive_seam_loaded(void) {
    // Also 0 when the library is loaded but its variable is missing or malformed, so finding the
    // symbol is not enough: the value has to be checked.
    return Kind() != NONE;
}

// The mode an open() call passes after its flags, when they create a file.
#define MODE_ARGUMENT(flags, mode)                                                                 \
    mode_t mode = 0;                                                                               \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                       \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        mode = va_arg(arguments, mode_t);                                                          \
        va_end(arguments);                                                                         \
    }

// Declares real_NAME inside the calling function and finds, on first use, the next definition
// after this library, normally libc's. Calling NAME plainly would come back to the wrapper. The
// store goes through a void ** because ISO C has no conversion from an object pointer to a
// function pointer. Two threads arriving together store the same address.
#define REAL(name, ret, ...)                                                                       \
    static ret (*real_##name)(__VA_ARGS__);                                                        \
    if (!real_##name)                                                                              \
        *(void **)(&real_##name) = dlsym(RTLD_NEXT, #name);

// ---- paths --------------------------------------------------------------------------------

static int CaseInsensitive(void) {
    return Kind() == EXFAT || Kind() == FAT32;
}

static int RefusesCharacters(void) {
    return Kind() == EXFAT || Kind() == FAT32;
}

// The code for creating a refused name. Lookup asks for it only after RefusesCharacters, so EPERM
// here stands for fat32 alone.
static int NameRefusalCode(void) {
    return Kind() == EXFAT ? ENOENT : EPERM;
}

// Resolve needs the disk's own answer. Through the wrapped lstat it would reach Lookup, then
// Resolve, then itself again without end.
static int RealLstat(const char *path, struct stat *st) {
    REAL(fstatat, int, int, const char *, struct stat *, int);
    return real_fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}

// Absolute and FdUnder read /proc links with this, since the wrapped readlinkat calls Lookup,
// which may call Absolute again. As with readlink, no terminator is written: callers leave room
// for one byte and add it.
static ssize_t RealReadlink(const char *path, char *buffer, size_t size) {
    REAL(readlinkat, ssize_t, int, const char *, char *, size_t);
    return real_readlinkat(AT_FDCWD, path, buffer, size);
}

// Lets Resolve list a folder without going back through Lookup.
static DIR *RealOpendir(const char *path) {
    REAL(opendir, DIR *, const char *);
    return real_opendir(path);
}

// An absolute form of `path` (relative to `dirfd`), without resolving links.
static int Absolute(int dirfd, const char *path, char *out) {
    // An absolute path ignores dirfd, as the *at calls do. It is copied as written: dots and
    // doubled slashes stay.
    if (path[0] == '/') {
        snprintf(out, PATH_MAX, "%s", path);
        return 1;
    }
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base))
            return 0;
    } else {
        char link[64];
        // The kernel shows the path of an open folder as the target of this link, so a name
        // relative to a descriptor can be judged like any other.
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = RealReadlink(link, base, sizeof base - 1);
        if (n <= 0)
            return 0;
        base[n] = '\0';
    }
    const size_t a = strlen(base), b = strlen(path);
    // Room is needed for the slash and the terminator too. A path that does not fit returns 0,
    // which Lookup takes as not under the folder.
    if (a + 1 + b >= PATH_MAX)
        return 0;
    memcpy(out, base, a);
    out[a] = '/';
    memcpy(out + a + 1, path, b + 1);
    // An empty path stands for the base itself, so the slash just added is taken off: "/tmp/usb"
    // and "" give "/tmp/usb", not "/tmp/usb/".
    if (b == 0)
        out[a] = '\0';
    return 1;
}

// The character after the prefix keeps neighbours out: with the folder "/tmp/usb", length 8,
// "/tmp/usb2/x" has "2" at index 8 and is outside, while "/tmp/usb/x" and "/tmp/usb" itself are
// inside. strncmp comes first, so that index is known to lie within the string.
static int Under(const char *absolute) {
    return Kind() != NONE && strncmp(absolute, seam.folder, seam.length) == 0 &&
           (absolute[seam.length] == '/' || absolute[seam.length] == '\0');
}

static int IsRefused(const char *name) {
    // Bytes are read as unsigned so that those of UTF-8 compare as 0x80 or more: "é" is C3 A9,
    // refused by fat32 and kept by exfat. The loop ends before the terminator, which strchr would
    // otherwise find in its list.
    for (const unsigned char *c = (const unsigned char *)name; *c; ++c)
        if (*c < 0x20 || *c == 0x7F || strchr("\"*:<>?\\|", *c) || (*c >= 0x80 && Kind() == FAT32))
            return 1;
    return 0;
}

// A path that ends in a slash gives an empty name, which IsRefused lets through.
static const char *LastName(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The path as a drive that ignores case finds it: each part that does not exist as written
// takes the spelling of the entry of its folder that differs only by case.
static void Resolve(char *path) {
    // Works in place, which is possible because a replacement has the same length as the name it
    // replaces. If the folder holds "DCIM", "/tmp/usb/dcim/New.jpg" becomes
    // "/tmp/usb/DCIM/New.jpg": the first part takes the stored spelling, the last is not found and
    // stays as written, ready to be created.
    if (!CaseInsensitive() || !Under(path))
        return;
    // Starts after the seam's folder, whose own spelling belongs to the real disk and is not
    // touched.
    char *part = path + seam.length;
    while (*part == '/') {
        char *name = part + 1;
        char *end = strchr(name, '/');
        const char saved = end ? *end : '\0';
        // Cuts the path after the current part, so that `path` names just this entry for lstat;
        // the slash is put back below, before the next part.
        if (end)
            *end = '\0';
        struct stat st;
        // The exact spelling is tried first and wins over an entry that differs by case.
        int found = RealLstat(path, &st) == 0;
        if (!found && *name) {
            // Cuts before the name for a moment, so that `path` is the parent folder to list.
            name[-1] = '\0';
            DIR *dir = RealOpendir(path[0] ? path : "/");
            name[-1] = '/';
            if (dir) {
                struct dirent *entry;
                while ((entry = readdir(dir)))
                    if (strlen(entry->d_name) == strlen(name) &&
                        strcasecmp(entry->d_name, name) == 0) {
                        memcpy(name, entry->d_name, strlen(name));
                        found = 1;
                        break;
                    }
                closedir(dir);
            }
        }
        if (end)
            *end = saved;
        // Once a part is missing, nothing below it can exist, so the rest keeps the caller's
        // spelling. An empty part, from a trailing or doubled slash, stops the walk in the same
        // way.
        if (!found || !end)
            return;
        part = end;
    }
}

// What a path under the seam's folder stands for: 0 (not under it), 1 (under it, `out` the
// path as the drive finds it), or -1 with errno set (a name the drive refuses).
static int Lookup(int dirfd, const char *path, char *out, int creating) {
    // Callers must give `out` PATH_MAX bytes and use it as a resolved path only when the result is
    // 1. A null path is left for the real function to judge.
    if (Kind() == NONE || !path)
        return 0;
    if (!Absolute(dirfd, path, out) || !Under(out))
        return 0;
    // Just the last name is checked. The length test exempts the seam's folder itself, whose name
    // is on the real disk and may hold characters the drive would refuse.
    if (RefusesCharacters() && IsRefused(LastName(out)) && strlen(out) > seam.length) {
        // Looking for a refused name finds nothing, whatever the drive; creating it gives the
        // drive's own code. For "a:b.jpg" on fat32, stat answers ENOENT and mkdir EPERM.
        errno = creating ? NameRefusalCode() : ENOENT;
        return -1;
    }
    Resolve(out);
    return 1;
}

// Judges an open descriptor by the path the kernel keeps for it. Pipes and sockets have targets
// such as "pipe:[123]" and fall outside; a deleted file keeps its path with a suffix and still
// counts. AT_FDCWD is negative and gives 0.
static int FdUnder(int fd) {
    if (Kind() == NONE || fd < 0)
        return 0;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = RealReadlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = '\0';
    return Under(target);
}

// A file that would reach the drive's size limit.
static int TooBig(int fd, off_t end) {
    // `end` is the offset just after the last byte: with a limit of 100, an end of 100 passes and
    // 101 does not. The descriptor's path is read last, so that ordinary writes do not pay for a
    // readlink.
    return seam.maxFile && (unsigned long long)end > seam.maxFile && FdUnder(fd);
}

// One number serves as both user and group: 1001 shows 1001:1001. With -1 the real owner stays.
static void ShowOwner(struct stat *st) {
    if (seam.owner >= 0) {
        st->st_uid = (uid_t)seam.owner;
        st->st_gid = (gid_t)seam.owner;
    }
}

// ---- opening and creating -----------------------------------------------------------------

static int OpenChecked(int dirfd, const char *path, int flags, mode_t mode, int *handled,
                       char *resolved) {
    *handled = 0;
    // __O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; a plain test would
    // take the opening of a folder for an unnamed file.
    const int creating = (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE;
    // The result follows Lookup's: 0 leaves the call to the caller with its own arguments, -1 has
    // errno set, 1 means that `resolved` is to be opened.
    const int r = Lookup(dirfd, path, resolved, creating);
    if (r == 0)
        return 0;
    *handled = 1;
    if (r < 0)
        return -1;
    if ((flags & __O_TMPFILE) == __O_TMPFILE) {
        // Applies to all three kinds, ntfs included. This is the code open() documents for a file
        // system without O_TMPFILE, on which programs turn to a named temporary file.
        errno = EOPNOTSUPP;
        return -1;
    }
    (void)mode;
    return 1;
}

// The resolved path is absolute, so the caller's dirfd no longer matters.
static int DoOpen(const char *path, int flags, mode_t mode) {
    REAL(openat, int, int, const char *, int, ...);
    return real_openat(AT_FDCWD, path, flags, mode);
}

// The other open and creat wrappers end here, so the rules for names and temporary files are
// applied in one place.
EXPORT int openat(int dirfd, const char *path, int flags, ...) {
    MODE_ARGUMENT(flags, mode);
    int handled;
    char resolved[PATH_MAX];
    const int r = OpenChecked(dirfd, path, flags, mode, &handled, resolved);
    // When refused, errno is already set by OpenChecked, and nothing may run in between that could
    // change it.
    if (handled)
        return r < 0 ? -1 : DoOpen(resolved, flags, mode);
    REAL(openat, int, int, const char *, int, ...);
    return real_openat(dirfd, path, flags, mode);
}

EXPORT int openat64(int dirfd, const char *path, int flags, ...) {
    // Variable arguments cannot be handed on as they are: the mode is taken out here and passed as
    // an ordinary argument.
    MODE_ARGUMENT(flags, mode);
    return openat(dirfd, path, flags, mode);
}

EXPORT int open(const char *path, int flags, ...) {
    MODE_ARGUMENT(flags, mode);
    return openat(AT_FDCWD, path, flags, mode);
}

EXPORT int open64(const char *path, int flags, ...) {
    MODE_ARGUMENT(flags, mode);
    return openat(AT_FDCWD, path, flags, mode);
}

// Programs built with _FORTIFY_SOURCE call these four entry points for an open without a mode
// whose flags are not known at compile time. Without them such opens would go round the seam. They
// carry no mode, hence the 0.
EXPORT int __open_2(const char *path, int flags) {
    return openat(AT_FDCWD, path, flags, 0);
}
EXPORT int __open64_2(const char *path, int flags) {
    return openat(AT_FDCWD, path, flags, 0);
}
EXPORT int __openat_2(int dirfd, const char *path, int flags) {
    return openat(dirfd, path, flags, 0);
}
EXPORT int __openat64_2(int dirfd, const char *path, int flags) {
    return openat(dirfd, path, flags, 0);
}

EXPORT int creat(const char *path, mode_t mode) {
    return openat(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}
EXPORT int creat64(const char *path, mode_t mode) {
    return creat(path, mode);
}

// libc's fopen opens the file internally, without calling the exported openat, so streams need a
// lookup of their own.
static FILE *OpenStream(const char *path, const char *how, int large) {
    char resolved[PATH_MAX];
    // "r" and "r+" need an existing file; "w" and "a" may create one. A refused name on fat32
    // therefore answers ENOENT to the first two and EPERM to the others.
    const int creating = how[0] == 'w' || how[0] == 'a';
    const int r = Lookup(AT_FDCWD, path, resolved, creating);
    if (r < 0)
        return NULL;
    REAL(fopen, FILE *, const char *, const char *);
    REAL(fopen64, FILE *, const char *, const char *);
    const char *p = r ? resolved : path;
    return large ? real_fopen64(p, how) : real_fopen(p, how);
}

EXPORT FILE *fopen(const char *path, const char *how) {
    return OpenStream(path, how, 0);
}
EXPORT FILE *fopen64(const char *path, const char *how) {
    return OpenStream(path, how, 1);
}

EXPORT int mkdirat(int dirfd, const char *path, mode_t mode) {
    char resolved[PATH_MAX];
    // Because the name is resolved first, creating "dcim" beside an existing "DCIM" reaches the
    // real call as "DCIM" and fails with EEXIST, as on a drive that ignores case.
    const int r = Lookup(dirfd, path, resolved, 1);
    if (r < 0)
        return -1;
    REAL(mkdirat, int, int, const char *, mode_t);
    return r ? real_mkdirat(AT_FDCWD, resolved, mode) : real_mkdirat(dirfd, path, mode);
}
EXPORT int mkdir(const char *path, mode_t mode) {
    return mkdirat(AT_FDCWD, path, mode);
}

// ---- looking up -----------------------------------------------------------------------------

EXPORT int fstatat(int dirfd, const char *path, struct stat *st, int flags) {
    char resolved[PATH_MAX];
    REAL(fstatat, int, int, const char *, struct stat *, int);
    const char *name = path; // may be empty, never null here
    // An empty path with this flag asks about the open file itself. No name is looked up, so a
    // file deleted since it was opened still answers, and the descriptor decides whether the owner
    // is replaced.
    if ((flags & AT_EMPTY_PATH) && name[0] == '\0') {
        const int r = real_fstatat(dirfd, path, st, flags);
        if (r == 0 && FdUnder(dirfd))
            ShowOwner(st);
        return r;
    }
    const int r = Lookup(dirfd, path, resolved, 0);
    if (r < 0)
        return -1;
    if (r == 0)
        return real_fstatat(dirfd, path, st, flags);
    // The resolved path is absolute, so AT_FDCWD is just a filler; the caller's flags still decide
    // whether a final link is followed.
    const int done = real_fstatat(AT_FDCWD, resolved, st, flags);
    if (done == 0)
        ShowOwner(st);
    return done;
}
// On this machine struct stat64 is struct stat.
EXPORT int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags) {
    return fstatat(dirfd, path, (struct stat *)st, flags);
}
EXPORT int stat(const char *path, struct stat *st) {
    return fstatat(AT_FDCWD, path, st, 0);
}
EXPORT int stat64(const char *path, struct stat64 *st) {
    return fstatat(AT_FDCWD, path, (struct stat *)st, 0);
}
EXPORT int lstat(const char *path, struct stat *st) {
    return fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}
EXPORT int lstat64(const char *path, struct stat64 *st) {
    return fstatat(AT_FDCWD, path, (struct stat *)st, AT_SYMLINK_NOFOLLOW);
}
EXPORT int fstat(int fd, struct stat *st) {
    REAL(fstat, int, int, struct stat *);
    const int r = real_fstat(fd, st);
    // The owner is tested before the descriptor, which spares a readlink for each fstat when no
    // owner is set.
    if (r == 0 && seam.owner >= 0 && FdUnder(fd))
        ShowOwner(st);
    return r;
}
EXPORT int fstat64(int fd, struct stat64 *st) {
    return fstat(fd, (struct stat *)st);
}
// Programs linked with an older glibc reach stat, lstat and fstat through these entry points. `v`
// names the layout of the structure and is ignored; the calls join the ordinary wrappers.
EXPORT int __xstat(int v, const char *path, struct stat *st) {
    (void)v;
    return stat(path, st);
}
EXPORT int __xstat64(int v, const char *path, struct stat *st) {
    (void)v;
    return stat(path, st);
}
EXPORT int __lxstat(int v, const char *path, struct stat *st) {
    (void)v;
    return lstat(path, st);
}
EXPORT int __lxstat64(int v, const char *path, struct stat *st) {
    (void)v;
    return lstat(path, st);
}
EXPORT int __fxstat(int v, int fd, struct stat *st) {
    (void)v;
    return fstat(fd, st);
}
EXPORT int __fxstat64(int v, int fd, struct stat *st) {
    (void)v;
    return fstat(fd, st);
}
EXPORT int __fxstatat(int v, int dirfd, const char *path, struct stat *st, int flags) {
    (void)v;
    return fstatat(dirfd, path, st, flags);
}
EXPORT int __fxstatat64(int v, int dirfd, const char *path, struct stat *st, int flags) {
    (void)v;
    return fstatat(dirfd, path, st, flags);
}

EXPORT int statx(int dirfd, const char *path, int flags, unsigned int mask, struct statx *st) {
    char resolved[PATH_MAX];
    REAL(statx, int, int, const char *, int, unsigned int, struct statx *);
    int r = 0;
    const char *name = path;
    // With AT_EMPTY_PATH and an empty path, r stays 0: the call passes unchanged, and the
    // descriptor then tells whether the owner is to be replaced.
    if (!((flags & AT_EMPTY_PATH) && name[0] == '\0'))
        r = Lookup(dirfd, path, resolved, 0);
    if (r < 0)
        return -1;
    const int done = r ? real_statx(AT_FDCWD, resolved, flags, mask, st)
                       : real_statx(dirfd, path, flags, mask, st);
    // statx fills a structure of its own, which ShowOwner cannot take, so the same replacement of
    // user and group is made here.
    if (done == 0 && seam.owner >= 0 && (r || FdUnder(dirfd))) {
        st->stx_uid = (uint32_t)seam.owner;
        st->stx_gid = (uint32_t)seam.owner;
    }
    return done;
}

EXPORT int faccessat(int dirfd, const char *path, int how, int flags) {
    char resolved[PATH_MAX];
    // The answer comes from the real file: an owner set for the seam changes what stat shows, not
    // what access allows.
    const int r = Lookup(dirfd, path, resolved, 0);
    if (r < 0)
        return -1;
    REAL(faccessat, int, int, const char *, int, int);
    return r ? real_faccessat(AT_FDCWD, resolved, how, flags)
             : real_faccessat(dirfd, path, how, flags);
}
EXPORT int access(const char *path, int how) {
    return faccessat(AT_FDCWD, path, how, 0);
}
// Tests with the effective user, where access() uses the real one; eaccess is another name for the
// same call.
EXPORT int euidaccess(const char *path, int how) {
    return faccessat(AT_FDCWD, path, how, AT_EACCESS);
}
EXPORT int eaccess(const char *path, int how) {
    return faccessat(AT_FDCWD, path, how, AT_EACCESS);
}

EXPORT DIR *opendir(const char *path) {
    char resolved[PATH_MAX];
    // Just the folder's path is translated. The entries read afterwards are those of the disk,
    // with their stored spelling.
    const int r = Lookup(AT_FDCWD, path, resolved, 0);
    if (r < 0)
        return NULL;
    REAL(opendir, DIR *, const char *);
    return real_opendir(r ? resolved : path);
}

EXPORT ssize_t readlinkat(int dirfd, const char *path, char *buffer, size_t size) {
    char resolved[PATH_MAX];
    const int r = Lookup(dirfd, path, resolved, 0);
    if (r < 0)
        return -1;
    REAL(readlinkat, ssize_t, int, const char *, char *, size_t);
    return r ? real_readlinkat(AT_FDCWD, resolved, buffer, size)
             : real_readlinkat(dirfd, path, buffer, size);
}
EXPORT ssize_t readlink(const char *path, char *buffer, size_t size) {
    return readlinkat(AT_FDCWD, path, buffer, size);
}

EXPORT char *realpath(const char *path, char *out) {
    char resolved[PATH_MAX];
    // libc's realpath looks up each part by itself and knows nothing of ignored case, so it is
    // given the stored spelling, which then also appears in the result.
    const int r = Lookup(AT_FDCWD, path, resolved, 0);
    if (r < 0)
        return NULL;
    REAL(realpath, char *, const char *, char *);
    return real_realpath(r ? resolved : path, out);
}

// ---- naming -------------------------------------------------------------------------------

EXPORT int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags) {
    char a[PATH_MAX], b[PATH_MAX];
    // The source has to exist while the target may be new, hence the two values of `creating`: a
    // refused source answers ENOENT, a refused target the drive's own code.
    const int ra = Lookup(fromfd, from, a, 0);
    const int rb = Lookup(tofd, to, b, 1);
    REAL(renameat2, int, int, const char *, int, const char *, unsigned int);
    // With both ends outside, the call passes as it came, flags included. One end under the folder
    // is enough for the drive's rules to apply.
    if (ra == 0 && rb == 0)
        return real_renameat2(fromfd, from, tofd, to, flags);
    // The user-space drivers have no rename flags.
    if (flags) {
        // This comes before the refusals of names, so a rename with flags towards a refused name
        // on fat32 answers EINVAL and its source is kept.
        errno = EINVAL;
        return -1;
    }
    if (ra < 0)
        return -1;
    if (rb < 0) {
        // fusefat loses the file whose rename to a name it refuses it refuses.
        if (Kind() == FAT32 && ra) {
            // unlink may change errno, and the caller must see the refusal of the name, so the
            // code is kept across it. Only a source under the folder is lost; one outside stays.
            // The real unlink removes no folder.
            const int code = errno;
            REAL(unlink, int, const char *);
            real_unlink(a);
            errno = code;
        }
        return -1;
    }
    const char *source = ra ? a : from;
    // The real rename below takes AT_FDCWD for both ends, so an end outside the folder, which
    // Lookup left alone, is made absolute too.
    if (!ra)
        Absolute(fromfd, from, a), source = a;
    if (!rb)
        Absolute(tofd, to, b);
    // The name written replaces the one of another case it reaches.
    if (CaseInsensitive() && strcmp(LastName(b), LastName(to)) != 0) {
        // If "IMG.JPG" exists and "new.jpg" is renamed to "img.jpg", Resolve has turned the target
        // into "IMG.JPG". That other file is removed, or the real disk would keep both spellings.
        // The same inode means a mere change of case, and the file must stay. Both lstat calls
        // have to succeed, so a missing source does not cost the target.
        struct stat x, y;
        if (RealLstat(source, &x) == 0 && RealLstat(b, &y) == 0 &&
            (x.st_dev != y.st_dev || x.st_ino != y.st_ino)) {
            REAL(unlink, int, const char *);
            real_unlink(b);
        }
        // Puts the caller's spelling back as the last part of the resolved path, so the file ends
        // up as "img.jpg". The size given is what remains of `b` after its last slash.
        snprintf(strrchr(b, '/') + 1, PATH_MAX - (size_t)(strrchr(b, '/') + 1 - b), "%s",
                 LastName(to));
    }
    const int renamed = real_renameat2(AT_FDCWD, source, AT_FDCWD, b, 0);
    // fusefat gives a renamed file the time of the rename.
    if (renamed == 0 && Kind() == FAT32) {
        REAL(utimensat, int, int, const char *, const struct timespec *, int);
        // Null times mean now for both access and modification. The real function is called on the
        // path already resolved, and a link is stamped itself rather than its target.
        real_utimensat(AT_FDCWD, b, NULL, AT_SYMLINK_NOFOLLOW);
    }
    return renamed;
}
EXPORT int renameat(int fromfd, const char *from, int tofd, const char *to) {
    return renameat2(fromfd, from, tofd, to, 0);
}
EXPORT int rename(const char *from, const char *to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

EXPORT int linkat(int fromfd, const char *from, int tofd, const char *to, int flags) {
    char a[PATH_MAX], b[PATH_MAX];
    const int ra = Lookup(fromfd, from, a, 0);
    const int rb = Lookup(tofd, to, b, 1);
    REAL(linkat, int, int, const char *, int, const char *, int);
    if (ra == 0 && rb == 0)
        return real_linkat(fromfd, from, tofd, to, flags);
    // Tested before the results of the lookups: on exfat and fat32 a hard link with either end
    // under the folder answers EPERM, even when a name would be refused too.
    if (Kind() != NTFS) {
        errno = EPERM;
        return -1;
    }
    if (ra < 0 || rb < 0)
        return -1;
    // Each end chooses between its resolved path and the caller's own pair of descriptor and path,
    // since one of them may lie outside the folder.
    return real_linkat(ra ? AT_FDCWD : fromfd, ra ? a : from, rb ? AT_FDCWD : tofd, rb ? b : to,
                       flags);
}
EXPORT int link(const char *from, const char *to) {
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

EXPORT int symlinkat(const char *target, int dirfd, const char *path) {
    char resolved[PATH_MAX];
    // Only the link's own path is looked up. `target` is text to store and need not name anything
    // that exists.
    const int r = Lookup(dirfd, path, resolved, 1);
    REAL(symlinkat, int, const char *, int, const char *);
    if (r == 0)
        return real_symlinkat(target, dirfd, path);
    // Here the refusal of the name comes first: on exfat a refused name answers ENOENT, an
    // acceptable one EPERM.
    if (r < 0)
        return -1;
    if (Kind() != NTFS) {
        errno = EPERM;
        return -1;
    }
    return real_symlinkat(target, AT_FDCWD, resolved);
}
EXPORT int symlink(const char *target, const char *path) {
    return symlinkat(target, AT_FDCWD, path);
}

EXPORT int unlinkat(int dirfd, const char *path, int flags) {
    char resolved[PATH_MAX];
    const int r = Lookup(dirfd, path, resolved, 0);
    if (r < 0)
        return -1;
    REAL(unlinkat, int, int, const char *, int);
    return r ? real_unlinkat(AT_FDCWD, resolved, flags) : real_unlinkat(dirfd, path, flags);
}
EXPORT int unlink(const char *path) {
    return unlinkat(AT_FDCWD, path, 0);
}
EXPORT int rmdir(const char *path) {
    return unlinkat(AT_FDCWD, path, AT_REMOVEDIR);
}
EXPORT int remove(const char *path) {
    struct stat st;
    // lstat does not follow links, so a link to a folder is unlinked as a file. If lstat fails,
    // unlink reports the error. Going through the wrappers gives both cases the drive's lookup.
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return rmdir(path);
    return unlink(path);
}

// ---- what the drive cannot hold ------------------------------------------------------------

static int OwnerRefused(int changes) {
    // fat32 answers ENOSYS even when nothing would change; exfat accepts a chown to the owner
    // already shown and refuses any other. A 0 from here is reported as success without touching
    // the real file.
    if (Kind() == FAT32) {
        errno = ENOSYS;
        return -1;
    }
    if (Kind() == EXFAT && changes) {
        errno = EPERM;
        return -1;
    }
    return 0;
}

EXPORT int fchown(int fd, uid_t uid, gid_t gid) {
    REAL(fchown, int, int, uid_t, gid_t);
    if (!FdUnder(fd) || Kind() == NTFS)
        return real_fchown(fd, uid, gid);
    struct stat st;
    // The wrapped fstat is meant: the request is compared with the owner the seam shows. With an
    // owner of 1001, a change to 1001 succeeds on exfat and one to 1000 answers EPERM.
    fstat(fd, &st);
    // An id of -1 asks to leave that one as it is, so it never counts as a change.
    const int changes =
        (uid != (uid_t)-1 && uid != st.st_uid) || (gid != (gid_t)-1 && gid != st.st_gid);
    return OwnerRefused(changes);
}

EXPORT int fchownat(int dirfd, const char *path, uid_t uid, gid_t gid, int flags) {
    char resolved[PATH_MAX];
    const int r = Lookup(dirfd, path, resolved, 0);
    REAL(fchownat, int, int, const char *, uid_t, gid_t, int);
    // For ntfs the caller's arguments serve as they are, since Lookup neither respells nor refuses
    // names for that kind.
    if (r == 0 || Kind() == NTFS)
        return real_fchownat(dirfd, path, uid, gid, flags);
    if (r < 0)
        return -1;
    struct stat st;
    // Gives a missing file its ENOENT before the rules on owners. The path is absolute by now, so
    // only the flag about following links still matters.
    if (fstatat(AT_FDCWD, resolved, &st, flags & AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    const int changes =
        (uid != (uid_t)-1 && uid != st.st_uid) || (gid != (gid_t)-1 && gid != st.st_gid);
    return OwnerRefused(changes);
}
EXPORT int chown(const char *path, uid_t uid, gid_t gid) {
    return fchownat(AT_FDCWD, path, uid, gid, 0);
}
EXPORT int lchown(const char *path, uid_t uid, gid_t gid) {
    return fchownat(AT_FDCWD, path, uid, gid, AT_SYMLINK_NOFOLLOW);
}

static int ModeRefused(void) {
    if (Kind() == FAT32) {
        errno = ENOSYS;
        return -1;
    }
    return 0; // exFAT through its driver takes a mode and forgets it
}

EXPORT int fchmod(int fd, mode_t mode) {
    REAL(fchmod, int, int, mode_t);
    if (Kind() == NTFS || !FdUnder(fd))
        return real_fchmod(fd, mode);
    // The real file keeps its mode: on exfat the call reports success, and a later stat shows the
    // old mode.
    return ModeRefused();
}
EXPORT int fchmodat(int dirfd, const char *path, mode_t mode, int flags) {
    char resolved[PATH_MAX];
    const int r = Lookup(dirfd, path, resolved, 0);
    REAL(fchmodat, int, int, const char *, mode_t, int);
    if (r == 0 || Kind() == NTFS)
        return real_fchmodat(dirfd, path, mode, flags);
    if (r < 0)
        return -1;
    return ModeRefused();
}
EXPORT int chmod(const char *path, mode_t mode) {
    return fchmodat(AT_FDCWD, path, mode, 0);
}

static int NoAttributes(void) {
    errno = EOPNOTSUPP;
    return -1;
}

// Writes the head of an exported function whose first parameter is called `path`, the name
// XATTR_BODY relies on.
#define PATH_XATTR(name, ret, ...) EXPORT ret name(const char *path, __VA_ARGS__)

// The body shared by the path forms. It declares `resolved` and `r`, which the expression given as
// `call` uses, and it ends with the return, so nothing may follow it in the function.
#define XATTR_BODY(name, call)                                                                     \
    char resolved[PATH_MAX];                                                                       \
    const int r = Lookup(AT_FDCWD, path, resolved, 0);                                             \
    if (r < 0)                                                                                     \
        return -1;                                                                                 \
    if (r && Kind() != NTFS)                                                                       \
        return NoAttributes();                                                                     \
    return call;

typedef ssize_t (*GetX)(const char *, const char *, void *, size_t);
typedef int (*SetX)(const char *, const char *, const void *, size_t, int);
typedef ssize_t (*ListX)(const char *, char *, size_t);

PATH_XATTR(getxattr, ssize_t, const char *name, void *value, size_t size) {
    REAL(getxattr, ssize_t, const char *, const char *, void *, size_t);
    XATTR_BODY(getxattr, real_getxattr(r ? resolved : path, name, value, size))
}
// The l forms differ from the others only in the real function called: the lookup does not resolve
// links, so whether a final one is followed is left to that function.
PATH_XATTR(lgetxattr, ssize_t, const char *name, void *value, size_t size) {
    REAL(lgetxattr, ssize_t, const char *, const char *, void *, size_t);
    XATTR_BODY(lgetxattr, real_lgetxattr(r ? resolved : path, name, value, size))
}
PATH_XATTR(setxattr, int, const char *name, const void *value, size_t size, int flags) {
    REAL(setxattr, int, const char *, const char *, const void *, size_t, int);
    XATTR_BODY(setxattr, real_setxattr(r ? resolved : path, name, value, size, flags))
}
PATH_XATTR(lsetxattr, int, const char *name, const void *value, size_t size, int flags) {
    REAL(lsetxattr, int, const char *, const char *, const void *, size_t, int);
    XATTR_BODY(lsetxattr, real_lsetxattr(r ? resolved : path, name, value, size, flags))
}
PATH_XATTR(listxattr, ssize_t, char *list, size_t size) {
    REAL(listxattr, ssize_t, const char *, char *, size_t);
    XATTR_BODY(listxattr, real_listxattr(r ? resolved : path, list, size))
}
PATH_XATTR(llistxattr, ssize_t, char *list, size_t size) {
    REAL(llistxattr, ssize_t, const char *, char *, size_t);
    XATTR_BODY(llistxattr, real_llistxattr(r ? resolved : path, list, size))
}
EXPORT int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags) {
    REAL(fsetxattr, int, int, const char *, const void *, size_t, int);
    // There is no path to look up for an open file, so the descriptor decides, with the same
    // answer as the path forms.
    if (Kind() != NTFS && FdUnder(fd))
        return NoAttributes();
    return real_fsetxattr(fd, name, value, size, flags);
}
EXPORT ssize_t fgetxattr(int fd, const char *name, void *value, size_t size) {
    REAL(fgetxattr, ssize_t, int, const char *, void *, size_t);
    if (Kind() != NTFS && FdUnder(fd))
        return NoAttributes();
    return real_fgetxattr(fd, name, value, size);
}
EXPORT ssize_t flistxattr(int fd, char *list, size_t size) {
    REAL(flistxattr, ssize_t, int, char *, size_t);
    if (Kind() != NTFS && FdUnder(fd))
        return NoAttributes();
    return real_flistxattr(fd, list, size);
}

// FAT keeps modification times to 2 s.
static void RoundTimes(struct timespec *times) {
    // Rounds access and modification times down: 1001.7 s becomes 1000 s. UTIME_NOW and UTIME_OMIT
    // are marks held in tv_nsec, and clearing that field would turn them into real times, so
    // entries that carry them are left alone.
    for (int i = 0; i < 2; ++i)
        if (times[i].tv_nsec != UTIME_NOW && times[i].tv_nsec != UTIME_OMIT) {
            times[i].tv_sec -= times[i].tv_sec % 2;
            times[i].tv_nsec = 0;
        }
}

EXPORT int futimens(int fd, const struct timespec times[2]) {
    REAL(futimens, int, int, const struct timespec *);
    // Null times mean now and go through as they are. Others are copied first, as the caller's
    // array is const.
    if (Kind() == FAT32 && times && FdUnder(fd)) {
        struct timespec rounded[2] = {times[0], times[1]};
        RoundTimes(rounded);
        return real_futimens(fd, rounded);
    }
    return real_futimens(fd, times);
}
EXPORT int utimensat(int dirfd, const char *path, const struct timespec times[2], int flags) {
    char resolved[PATH_MAX];
    const char *name = path; // null: the file open as dirfd
    const int r = name ? Lookup(dirfd, name, resolved, 0) : 0;
    REAL(utimensat, int, int, const char *, const struct timespec *, int);
    if (r < 0)
        return -1;
    if (r == 0)
        return real_utimensat(dirfd, path, times, flags);
    // Declared outside the block because `times` points to it until the real call below.
    struct timespec rounded[2];
    if (times && Kind() == FAT32) {
        rounded[0] = times[0];
        rounded[1] = times[1];
        RoundTimes(rounded);
        times = rounded;
    }
    return real_utimensat(AT_FDCWD, resolved, times, flags);
}

// ---- size ---------------------------------------------------------------------------------

static int Refuse(int code) {
    // Sets errno and gives the -1 that callers return directly; it widens to ssize_t where needed.
    errno = code;
    return -1;
}

EXPORT ssize_t write(int fd, const void *data, size_t size) {
    REAL(write, ssize_t, int, const void *, size_t);
    if (seam.maxFile && Kind() == FAT32 && size > 0) {
        // A pipe or a socket has no position and gives -1, which leaves the write alone.
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && TooBig(fd, at + (off_t)size)) {
            if ((unsigned long long)at >= seam.maxFile)
                return Refuse(EFBIG);
            // Writes what still fits, as write() does at a size limit. With a limit of 100, 20
            // bytes at 90 become 10, and the next write, at 100, answers EFBIG.
            size = (size_t)(seam.maxFile - (unsigned long long)at);
        }
    }
    return real_write(fd, data, size);
}
EXPORT ssize_t pwrite(int fd, const void *data, size_t size, off_t at) {
    REAL(pwrite, ssize_t, int, const void *, size_t, off_t);
    // The same cut as in write, but from the offset given, since pwrite does not use the file's
    // position.
    if (Kind() == FAT32 && TooBig(fd, at + (off_t)size)) {
        if ((unsigned long long)at >= seam.maxFile)
            return Refuse(EFBIG);
        size = (size_t)(seam.maxFile - (unsigned long long)at);
    }
    return real_pwrite(fd, data, size, at);
}
EXPORT ssize_t pwrite64(int fd, const void *data, size_t size, off_t at) {
    return pwrite(fd, data, size, at);
}
EXPORT ssize_t writev(int fd, const struct iovec *parts, int count) {
    REAL(writev, ssize_t, int, const struct iovec *, int);
    if (Kind() == FAT32 && seam.maxFile) {
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += parts[i].iov_len;
        const off_t at = lseek(fd, 0, SEEK_CUR);
        // Unlike write, refuses the whole call with nothing written, even when a part would fit:
        // with a limit of 100, parts of 6 and 8 bytes at 90 would end at 104 and answer EFBIG.
        if (at >= 0 && TooBig(fd, at + (off_t)total))
            return Refuse(EFBIG);
    }
    return real_writev(fd, parts, count);
}
EXPORT int ftruncate(int fd, off_t length) {
    REAL(ftruncate, int, int, off_t);
    if (Kind() == FAT32 && FdUnder(fd)) {
        // The size limit is tested first, so a length beyond it answers EFBIG rather than the
        // EPERM of any other growth.
        if (TooBig(fd, length))
            return Refuse(EFBIG);
        // fusefat only shrinks a file, or empties it: to its own size or beyond, EPERM.
        struct stat st;
        // For a file of 50 bytes, 30 passes, and 50 or 80 answers EPERM. A length of 0 passes even
        // if the file is already empty.
        if (length > 0 && fstat(fd, &st) == 0 && length >= st.st_size)
            return Refuse(EPERM);
    }
    return real_ftruncate(fd, length);
}
EXPORT int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}
EXPORT int fallocate(int fd, int mode, off_t at, off_t length) {
    REAL(fallocate, int, int, int, off_t, off_t);
    // Refused for all three kinds, whatever the mode asked for, so punching holes is refused as
    // well as reserving space.
    if (Kind() != NONE && FdUnder(fd))
        return Refuse(EOPNOTSUPP);
    return real_fallocate(fd, mode, at, length);
}
EXPORT int fallocate64(int fd, int mode, off_t at, off_t length) {
    return fallocate(fd, mode, at, length);
}
EXPORT int posix_fallocate(int fd, off_t at, off_t length) {
    REAL(posix_fallocate, int, int, off_t, off_t);
    // posix_fallocate returns its error number and leaves errno alone, so Refuse, with its -1,
    // would be wrong here.
    if (Kind() == FAT32 && FdUnder(fd))
        return TooBig(fd, at + length) ? EFBIG : EPERM;
    return real_posix_fallocate(fd, at, length);
}
// A user-space driver is another file system than the disk the data comes from: the kernel
// copies nothing between them.
EXPORT ssize_t copy_file_range(int in, loff_t *inAt, int out, loff_t *outAt, size_t size,
                               unsigned int flags) {
    REAL(copy_file_range, ssize_t, int, loff_t *, int, loff_t *, size_t, unsigned int);
    // One end under the folder is enough, and so are both. EXDEV sends programs back to reading
    // and writing, where the size limit of write applies.
    if (Kind() != NONE && (FdUnder(in) || FdUnder(out)))
        return Refuse(EXDEV);
    return real_copy_file_range(in, inAt, out, outAt, size, flags);
}
EXPORT ssize_t sendfile(int out, int in, off_t *at, size_t size) {
    REAL(sendfile, ssize_t, int, int, off_t *, size_t);
    if (Kind() == FAT32 && seam.maxFile) {
        // The limit concerns the file written to, so position and folder are judged on `out`, the
        // first argument. The size is cut as in write.
        const off_t where = lseek(out, 0, SEEK_CUR);
        if (where >= 0 && TooBig(out, where + (off_t)size)) {
            if ((unsigned long long)where >= seam.maxFile)
                return Refuse(EFBIG);
            size = (size_t)(seam.maxFile - (unsigned long long)where);
        }
    }
    return real_sendfile(out, in, at, size);
}
EXPORT ssize_t sendfile64(int out, int in, off_t *at, size_t size) {
    return sendfile(out, in, at, size);
}

// fusefat tells no size: 0 blocks, 0 free.
static void NoSize(struct statvfs *st) {
    // The total is 0 as well as the free space, which lets a caller tell an unknown size from a
    // full drive. The other fields, such as the block size, stay those of the disk.
    st->f_blocks = st->f_bfree = st->f_bavail = 0;
}

EXPORT int statvfs(const char *path, struct statvfs *st) {
    char resolved[PATH_MAX];
    const int r = Lookup(AT_FDCWD, path, resolved, 0);
    if (r < 0)
        return -1;
    REAL(statvfs, int, const char *, struct statvfs *);
    const int done = real_statvfs(r ? resolved : path, st);
    // Replaced only after the real call has succeeded and filled the structure; exfat and ntfs
    // show the disk's own figures.
    if (done == 0 && r && Kind() == FAT32)
        NoSize(st);
    return done;
}
EXPORT int statvfs64(const char *path, struct statvfs64 *st) {
    // The cast holds because both structures have the same layout on a 64-bit system.
    return statvfs(path, (struct statvfs *)st);
}
EXPORT int fstatvfs(int fd, struct statvfs *st) {
    REAL(fstatvfs, int, int, struct statvfs *);
    const int done = real_fstatvfs(fd, st);
    if (done == 0 && Kind() == FAT32 && FdUnder(fd))
        NoSize(st);
    return done;
}
EXPORT int fstatvfs64(int fd, struct statvfs64 *st) {
    return fstatvfs(fd, (struct statvfs *)st);
}
