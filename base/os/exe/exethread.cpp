// Threads: ThreadCreate and its registry, the deadlock watchdog and the check
// for threads still running at exit.

#include "base/os/exe/exeint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/osinput.h"
#include "base/os/osutfint.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(THREAD_NAME_CHARS == ERR_THREAD_NAME_CHARS, "the deadlock report takes the registry's names");

// Shared by the thread and its owner; the last of the two frees it.
struct ThreadHandle {
    std::atomic<int32_t> refs{2};
    pthread_t thread;
    CExeEvent ended{EXE_EVENT_MANUAL};
};

enum : uint32_t {
    THREAD_CREATED, // the thread has not reported its id yet
    THREAD_STARTED, // its id is known; it waits to be registered
    THREAD_RESUMED, // registered: it runs its procedure
};

struct ThreadRecord {
    TLink link;
    ThreadProc proc;
    HThread handle;
    void* param;
    ErrThreadInfo info; // the kernel thread id and the name, for the deadlock report
    std::atomic<uint32_t> state{THREAD_CREATED};
};

namespace {

constexpr uint32_t WATCHDOG_PERIOD_MS = 5000;
constexpr uint32_t SHUTDOWN_POLL_MS = 10;

CCritSect s_threadLock;

// The registry outlives main: a thread may still end while the process exits.
TList<ThreadRecord>& IRegistry() {
    alignas(TList<ThreadRecord>) static unsigned char storage[sizeof(TList<ThreadRecord>)];
    static TList<ThreadRecord>* const registry =
        new (storage) TList<ThreadRecord>(offsetof(ThreadRecord, link));
    return *registry;
}

std::atomic<uint32_t> s_shutdownLimitMs{10000};

// ---------------------------------------------------------------------------
// Thread start and end

void IReleaseHandle(HThread handle) {
    if (handle->refs.fetch_sub(1) == 1)
        delete handle;
}

void ISetSystemName(const char16_t name[]) {
    // The system keeps 15 bytes and the terminator.
    char narrow[16];
    IOsUtf16ToUtf8(narrow, sizeof(narrow), name);
    pthread_setname_np(pthread_self(), narrow);
}

void* IThreadStart(void* param) {
    ThreadRecord* const record = static_cast<ThreadRecord*>(param);
    ErrThreadInit();
    ISetSystemName(record->info.name);
    record->info.tid = (int32_t)syscall(SYS_gettid);
    IExePerfCounterAdd(EXE_PERF_THREADS_STARTED, 1);
    IExePerfCounterAdd(EXE_PERF_THREADS_RUNNING, 1);

    // The creator registers the record before the procedure runs, as a
    // thread created suspended would be.
    record->state.store(THREAD_STARTED);
    record->state.notify_all();
    record->state.wait(THREAD_STARTED);

    const uint32_t result = record->proc(record);

    const HThread handle = record->handle;
    {
        CCritSectLock lock(s_threadLock);
        IRegistry().Unlink(record);
    }
    delete record;
    IExePerfCounterAdd(EXE_PERF_THREADS_RUNNING, -1);
    ErrThreadShutdown();
    handle->ended.Set();
    IReleaseHandle(handle);
    return (void*)(uintptr_t)result;
}

// ---------------------------------------------------------------------------
// Deadlock reports

// Under s_threadLock, so that no record is freed meanwhile.
void IReportRegistered() {
    TArray<const ErrThreadInfo*> threads;
    for (ThreadRecord* record = IRegistry().Head(); record; record = IRegistry().Next(record))
        threads.Add(&record->info);
    ErrReportDeadlock(threads.Data(), threads.Count());
}

// ---------------------------------------------------------------------------
// Watchdog

std::atomic<uint32_t> s_watchFlags{0};
std::atomic<uint32_t> s_watchdogStarted{0};
std::atomic<uint32_t> s_watchdogStop{0};
pthread_t s_watchdogThread;
std::atomic<ThreadKeyChordProc> s_keyChordProc{OsInputIsKeyChordHeld};

// Set by SIGUSR2 as well: async-signal-safe.
CExeSignalEvent& IWatchdogEvent() {
    alignas(CExeSignalEvent) static unsigned char storage[sizeof(CExeSignalEvent)];
    static CExeSignalEvent* const event = new (storage) CExeSignalEvent(EXE_EVENT_AUTO);
    return *event;
}

void IOnWatchdogSignal(int) {
    IWatchdogEvent().Set();
}

void* IWatchdogProc(void*) {
    ErrThreadInit();
    ISetSystemName(u"ExeWatchdog");
    for (;;) {
        const bool forced = IWatchdogEvent().Wait(WATCHDOG_PERIOD_MS);
        if (s_watchdogStop.load())
            break;
        IExeWatchdogCheck(forced);
    }
    ErrThreadShutdown();
    return nullptr;
}

void IWatchdogStart() {
    IWatchdogEvent().Reset();
    // Once the watchdog runs, the signal must find its handler.
    struct sigaction action = {};
    action.sa_handler = IOnWatchdogSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR2, &action, nullptr);

    // Not in the registry: it reports the registered threads. It runs at
    // normal priority: raising it needs privileges that the game does not
    // have, and its work is rare and short.
    const int error = pthread_create(&s_watchdogThread, nullptr, IWatchdogProc, nullptr);
    if (error)
        ExeFatal("_beginthreadex %#x", (unsigned)error);
}

void IWatchdogStop(uint32_t waitMs) {
    if (!s_watchdogStarted.load())
        return;
    s_watchdogStop.store(1);
    IWatchdogEvent().Set();
    bool ended = true;
    if (waitMs == EXE_WAIT_FOREVER) {
        pthread_join(s_watchdogThread, nullptr);
    } else {
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += waitMs / 1000;
        deadline.tv_nsec += (long)(waitMs % 1000) * 1000000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000;
        }
        ended = pthread_timedjoin_np(s_watchdogThread, nullptr, &deadline) == 0;
    }
    if (!ended)
        pthread_detach(s_watchdogThread);
    s_watchdogStop.store(0);
    s_watchdogStarted.store(0);
    IWatchdogEvent().Reset();
}

} // namespace

// ---------------------------------------------------------------------------
// Threads

HThread ThreadCreate(ThreadProc proc, void* param, const char16_t name[]) {
    ThreadRecord* const record = new ThreadRecord;
    record->proc = proc;
    record->param = param;
    record->info.tid = 0;
    StrCopy(record->info.name, name, THREAD_NAME_CHARS);
    const HThread handle = new ThreadHandle;
    record->handle = handle;

    const int error = pthread_create(&handle->thread, nullptr, IThreadStart, record);
    if (error) {
        LogPrintA(2, "%s (%u)", __FILE__, (unsigned)error);
        ASSERTMSG(!error, "_beginthreadex");
    }

    record->state.wait(THREAD_CREATED);
    {
        CCritSectLock lock(s_threadLock);
        IRegistry().Link(record);
    }
    record->state.store(THREAD_RESUMED);
    record->state.notify_all();
    return handle;
}

void* ThreadGetParam(const ThreadRecord* thread) {
    return thread->param;
}

void ThreadWaitAndClose(HThread thread) {
    IExeThreadWait(thread, EXE_WAIT_FOREVER);
    IExeThreadClose(thread);
}

bool IExeThreadWait(HThread thread, uint32_t ms) {
    return thread->ended.Wait(ms);
}

void IExeThreadClose(HThread thread) {
    // An ended thread is joined (it is at its very end); one still running
    // goes on detached and frees its resources itself.
    if (thread->ended.Wait(0))
        pthread_join(thread->thread, nullptr);
    else
        pthread_detach(thread->thread);
    IReleaseHandle(thread);
}

void IExeThreadSetShutdownLimit(uint32_t ms) {
    s_shutdownLimitMs.store(ms);
}

void IExeThreadShutdown(uint32_t waitMs) {
    IWatchdogStop(waitMs);

    const uint32_t polls = s_shutdownLimitMs.load() / SHUTDOWN_POLL_MS;
    for (uint32_t poll = 0; poll < polls && ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING); ++poll)
        ExeYield(SHUTDOWN_POLL_MS);

    CCritSectLock lock(s_threadLock);
    if (!IRegistry().Head())
        return;
    LogPrintA(2, "Deadlock on shutdown");
    IReportRegistered();
}

// ---------------------------------------------------------------------------
// Watchdog

void ThreadWatchdogEnable(uint32_t set, uint32_t clear) {
    uint32_t flags = s_watchFlags.load();
    while (!s_watchFlags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
    }
    if (set && !s_watchdogStarted.exchange(1))
        IWatchdogStart();
}

void IThreadWatchdogSetKeyChordProc(ThreadKeyChordProc proc) {
    s_keyChordProc.store(proc ? proc : OsInputIsKeyChordHeld);
}

bool IExeWatchdogCheck(bool forced) {
    CCritSectLock lock(s_threadLock);
    if (!forced) {
        if (!(s_watchFlags.load() & THREAD_WATCH_KEY_CHORD) || !s_keyChordProc.load()())
            return false;
    }
    IReportRegistered();
    return true;
}
