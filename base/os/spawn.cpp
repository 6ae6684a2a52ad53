/*
 * Starts programs with posix_spawnp, passes http and https addresses to xdg-open and collects
 * ended children. A child whose caller takes no pid goes into a table guarded by s_childLock,
 * which OsSpawn and OsSpawnReapChildren sweep; the others are left to OsSpawnWait. Refused and
 * failed starts set errno.
 */
#include "base/os/spawn.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr unsigned OS_SPAWN_MAX_CHILDREN = 32;
constexpr unsigned OS_URL_MAX_BYTES = 2048;

// Children started without a waiter, reaped by later calls.
CCritSect s_childLock;
int s_children[OS_SPAWN_MAX_CHILDREN];
unsigned s_childCount;

// Needs s_childLock held. The last entry fills the slot of a child that is gone, so i stays put to
// look at the one moved in.
void IOsReapLocked(bool wait) {
    for (unsigned i = 0; i < s_childCount;) {
        int status;
        pid_t result;
        do
            result = waitpid(s_children[i], &status, wait ? 0 : WNOHANG);
        while (result < 0 && errno == EINTR);
        if (result == 0) {
            ++i;
            continue;
        }
        // Ended, or no longer ours to wait for.
        s_children[i] = s_children[--s_childCount];
    }
}

bool IOsUrlAllowed(const char url[]) {
    if (StrCmpIA(url, "http://", 7) && StrCmpIA(url, "https://", 8))
        return false;
    unsigned length = 0;
    // Read as unsigned, so bytes from 0x80 up do not compare below the blank. 2048 bytes pass, the
    // 2049th is refused.
    for (const unsigned char* p = (const unsigned char*)url; *p; ++p) {
        if (*p <= ' ' || *p == 0x7F || ++length > OS_URL_MAX_BYTES)
            return false;
    }
    return true;
}

} // namespace

bool OsSpawn(const char* const argv[], int* pid) {
    ASSERT(argv);
    ASSERT(argv[0]);
    CCritSectLock lock(s_childLock);
    IOsReapLocked(false);
    // Checked before the start, so a started child always finds a free slot.
    if (!pid && s_childCount == OS_SPAWN_MAX_CHILDREN) {
        errno = EAGAIN;
        return false;
    }
    pid_t child;
    const int error =
        posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    // posix_spawnp returns its error code instead of setting errno.
    if (error) {
        errno = error;
        return false;
    }
    if (pid)
        *pid = child;
    else
        s_children[s_childCount++] = child;
    return true;
}

int OsSpawnWait(int pid) {
    int status;
    pid_t result;
    do
        result = waitpid(pid, &status, 0);
    while (result < 0 && errno == EINTR);
    // A child ended by a signal has no exit code and gives -1.
    if (result != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void OsSpawnReapChildren(bool wait) {
    CCritSectLock lock(s_childLock);
    IOsReapLocked(wait);
}

bool OsShellOpenUrl(const char url[]) {
    ASSERT(url);
    if (!IOsUrlAllowed(url)) {
        errno = EINVAL;
        return false;
    }
    const char* const argv[] = {"xdg-open", url, nullptr};
    return OsSpawn(argv, nullptr);
}
