#include "base/os/namedlock.h"
#include "base/os/namedlockint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned LOCK_PATH_BYTES = 1024;
constexpr char LOCK_FOLDER_NAME[] = "kestrune";
constexpr mode_t LOCK_FOLDER_MODE = 0700;

// The user whose folders and files the locks may use; a test stands in for
// another user by naming one.
std::atomic<long> s_user{-1};

uid_t IUser() {
    const long user = s_user.load();
    return user < 0 ? geteuid() : (uid_t)user;
}

const char* IErrnoText(int error) {
    const char* const name = strerrorname_np(error);
    return name ? name : "?";
}

bool IsAbsolute(const char path[]) {
    return path && path[0] == '/';
}

// Whether path is a real folder of the user in which nobody else can make,
// rename or remove anything; the reason it is not is logged.
bool IsUsersFolder(const char path[]) {
    struct stat info;
    if (lstat(path, &info)) {
        const int error = errno;
        LogPrintA(2, "Named lock: the folder %s cannot be used [%s]", path, IErrnoText(error));
        errno = error;
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != IUser() || (info.st_mode & (S_IWGRP | S_IWOTH))) {
        LogPrintA(2, "Named lock: the folder %s is not this user's own (owner %u, mode %03o)", path,
                  (unsigned)info.st_uid, (unsigned)(info.st_mode & 07777));
        errno = EPERM;
        return false;
    }
    return true;
}

// Makes the folder when it is missing; its parents must exist.
void IMakeFolder(const char path[]) {
    if (mkdir(path, LOCK_FOLDER_MODE) && errno != EEXIST)
        LogPrintA(2, "Named lock: cannot make the folder %s [%s]", path, IErrnoText(errno));
}

// The folder of the lock files, checked; false (logged, errno set) when there
// is none that only this user can change.
bool IGetLockFolder(char folder[], unsigned bytes) {
    const char* const runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0]) {
        if (!IsAbsolute(runtime) || StrLenA(runtime) >= bytes) {
            LogPrintA(2, "Named lock: the runtime folder '%s' cannot be used", runtime);
            errno = ENOENT;
            return false;
        }
        StrCopyA(folder, runtime, bytes);
        return IsUsersFolder(folder);
    }
    // No runtime folder: the user's cache folder, which only this user can
    // make anything in.
    char cache[LOCK_PATH_BYTES];
    const char* const cacheHome = getenv("XDG_CACHE_HOME");
    const char* const home = getenv("HOME");
    int length;
    if (IsAbsolute(cacheHome))
        length = StrPrintfA(cache, sizeof(cache), "%s", cacheHome);
    else if (IsAbsolute(home))
        length = StrPrintfA(cache, sizeof(cache), "%s/.cache", home);
    else {
        LogPrintA(2, "Named lock: no folder for locks: neither XDG_RUNTIME_DIR nor HOME is set");
        errno = ENOENT;
        return false;
    }
    if (length < 0 || (unsigned)length + sizeof(LOCK_FOLDER_NAME) + 1 >= bytes) {
        LogPrintA(2, "Named lock: the cache folder's path is too long");
        errno = ENAMETOOLONG;
        return false;
    }
    IMakeFolder(cache);
    StrPrintfA(folder, bytes, "%s/%s", cache, LOCK_FOLDER_NAME);
    IMakeFolder(folder);
    return IsUsersFolder(folder);
}

} // namespace

int OsNamedLockOpen(const char name[]) {
    ASSERT(name);
    char leaf[256];
    if (StrLenA(name) >= sizeof(leaf)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    StrCopyA(leaf, name, sizeof(leaf));
    for (char* p = leaf; *p; ++p) {
        if (*p == '/')
            *p = '_';
    }
    char folder[LOCK_PATH_BYTES];
    if (!IGetLockFolder(folder, sizeof(folder)))
        return -1;
    char path[LOCK_PATH_BYTES + sizeof(leaf) + 1];
    StrPrintfA(path, sizeof(path), "%s/%s", folder, leaf);
    // The folder is the user's own: a link or a file of another user in it
    // is a fault, refused all the same.
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int error = errno;
        LogPrintA(2, "Named lock: cannot open %s [%s]", path, IErrnoText(error));
        errno = error;
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) || !S_ISREG(info.st_mode) || info.st_uid != IUser()) {
        LogPrintA(2, "Named lock: %s is not a lock file of this user", path);
        close(fd);
        errno = EPERM;
        return -1;
    }
    // Nobody else may open it: an open descriptor is all flock needs.
    if ((info.st_mode & 077) && fchmod(fd, 0600)) {
        LogPrintA(2, "Named lock: %s cannot be closed to other users [%s]", path, IErrnoText(errno));
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

int OsNamedLockTryAcquire(int lock) {
    ASSERT(lock >= 0);
    if (!flock(lock, LOCK_EX | LOCK_NB))
        return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

void OsNamedLockClose(int lock) {
    if (lock >= 0)
        close(lock);
}

void IOsNamedLockSetUser(long user) {
    s_user.store(user);
}
