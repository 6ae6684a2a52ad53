#include "base/os/instanceint.h"

#include "base/os/core/err.h"
#include "base/os/namedlock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

void IOsInstanceSleep(unsigned ms) {
    timespec delay = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    while (nanosleep(&delay, &delay) && errno == EINTR) {
    }
}

std::atomic<OsPrevInstanceWaitProc> s_waitProc{IOsInstanceSleep};

// The name of the lock this instance took last; the descriptors of the
// locks it holds stay open for its whole life.
char s_heldName[256];

} // namespace

OsPrevInstanceWaitProc IOsSetPrevInstanceWaitProc(OsPrevInstanceWaitProc proc) {
    return s_waitProc.exchange(proc ? proc : IOsInstanceSleep);
}

bool OsFindWindowOfPrevInstance(const char title[], bool* timedOut) {
    ASSERT(title);
    ASSERT(timedOut);
    *timedOut = false;
    char name[256];
    StrPrintfA(name, sizeof(name), "QB-Mutex-Window-%s", title);
    // Asked again: this process is the instance that holds the lock.
    if (!StrCmpA(name, s_heldName))
        return false;

    const int lock = OsNamedLockOpen(name);
    if (lock < 0) {
        LogPrintA(2, "OsNamedLockOpen(%s) failed with errno %x", name, (unsigned)errno);
        *timedOut = true;
        return true;
    }
    for (unsigned waited = 0;; waited += OS_PREV_INSTANCE_STEP_MS) {
        const int taken = OsNamedLockTryAcquire(lock);
        if (taken > 0) {
            StrCopyA(s_heldName, name, sizeof(s_heldName));
            return false;
        }
        if (taken < 0) {
            LogPrintA(2, "OsNamedLockTryAcquire(%s) failed with errno %x", name, (unsigned)errno);
            break;
        }
        if (waited >= OS_PREV_INSTANCE_WAIT_MS)
            break;
        s_waitProc.load()(OS_PREV_INSTANCE_STEP_MS);
    }
    OsNamedLockClose(lock);
    *timedOut = true;
    return true;
}
