#include "base/os/namedlock.h"

#include "base/os/err.h"
#include "base/rtl/str.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int OsNamedLockOpen (const char name[]) {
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
    char path[1024];
    const char* folder = getenv("XDG_RUNTIME_DIR");
    const int length = (folder && folder[0] == '/')
                           ? StrPrintfA(path, sizeof(path), "%s/%s", folder, leaf)
                           // The shared temporary folder: the user id keeps users apart.
                           : StrPrintfA(path, sizeof(path), "/tmp/%s.%u", leaf, (unsigned)getuid());
    if (length < 0 || (unsigned)length >= sizeof(path) - 1) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // No link is followed: in a shared folder another user could point one
    // at a file of ours.
    return open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

int OsNamedLockTryAcquire (int lock) {
    ASSERT(lock >= 0);
    if (!flock(lock, LOCK_EX | LOCK_NB))
        return 1;
    return errno == EWOULDBLOCK ? 0 : -1;
}

void OsNamedLockClose (int lock) {
    if (lock >= 0)
        close(lock);
}
