// Executive timers: procedures called at due times on one timer thread.

#include "base/os/exe/exeint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/prique.h"
#include "base/rtl/core/prop.h"

#include <cstddef>
#include <new>

struct CExeTimer {
    CPriority node; // the due time in ExeTimeGetMs milliseconds, while queued
    ExeTimerProc proc;
    void* param;
    PropContext* propContext;
    TLink deleteLink;
    bool negativeSleepReported;
};

namespace {

// A negative delay other than -1 is a caller's mistake; the timer comes back
// after two minutes rather than at once or never.
constexpr int32_t NEGATIVE_SLEEP_MS = 120000;

class CExeTimerQueue : public PRIQUE_DECLARE(CExeTimer, node) {
public:
    CExeTimer* Root() const { return Top(); }
};

CCritSect s_timerLock;
CExeTimerQueue s_timerProcs;
LIST_DECLARE(CExeTimer, deleteLink) s_deleteList;
HThread s_timerThread;
std::atomic<bool> s_timerRunning{false};
// The timer whose procedure is running, for the deleter that waits for it.
std::atomic<const CExeTimer*> s_runningTimer{nullptr};
thread_local bool t_onTimerThread;
std::atomic<uint32_t> s_deleteWaitPolls{0};

// Built on first use and never destroyed: the timer thread may still wait on
// it while a process that skipped the teardown exits.
CExeEvent& ITimerEvent() {
    alignas(CExeEvent) static unsigned char storage[sizeof(CExeEvent)];
    static CExeEvent* const event = new (storage) CExeEvent(EXE_EVENT_AUTO);
    return *event;
}

// Under s_timerLock.
void IFreeDeleted() {
    while (CExeTimer* const timer = s_deleteList.Head()) {
        s_deleteList.Unlink(timer);
        if (timer->node.IsLinked())
            s_timerProcs.Remove(timer);
        delete timer;
    }
}

// Under s_timerLock.
int32_t ICheckDelay(CExeTimer* timer, int32_t delayMs) {
    if (delayMs >= 0)
        return delayMs;
    if (!timer->negativeSleepReported) {
        timer->negativeSleepReported = true;
        LogPrintA(2, "ExeTimer: negative sleep from %p", (void*)timer->proc);
    }
    return NEGATIVE_SLEEP_MS;
}

// Under s_timerLock. Queues the timer due at dueMs, moving it when queued.
void ISetDue(CExeTimer* timer, uint32_t dueMs) {
    if (timer->node.IsLinked())
        s_timerProcs.Remove(timer);
    timer->node.SetPriority(dueMs);
    s_timerProcs.Insert(timer);
}

// Under s_timerLock, which it releases while the procedure runs.
void IRunTimer(CExeTimer* timer) {
    s_timerProcs.Remove(timer);
    s_runningTimer.store(timer);
    s_timerLock.Leave();
    PropContextSet(timer->propContext);
    const int32_t result = timer->proc(timer->param);
    PropContextSet(nullptr);
    s_timerLock.Enter();
    s_runningTimer.store(nullptr);
    if (result == -1)
        return;
    // The next call counts from the end of this one.
    const uint32_t dueMs = ExeTimeGetMs() + (uint32_t)ICheckDelay(timer, result);
    // The procedure may have re-armed its own timer for an earlier time.
    if (timer->node.IsLinked() && (int32_t)(timer->node.Priority() - dueMs) <= 0)
        return;
    ISetDue(timer, dueMs);
}

uint32_t ITimerThreadProc(ThreadRecord*) {
    t_onTimerThread = true;
    s_timerLock.Enter();
    for (;;) {
        IFreeDeleted();
        uint32_t wait = EXE_WAIT_FOREVER;
        if (CExeTimer* const top = s_timerProcs.Root()) {
            const int32_t untilDue = (int32_t)(top->node.Priority() - ExeTimeGetMs());
            if (untilDue <= 0) {
                IRunTimer(top);
                continue;
            }
            wait = (uint32_t)untilDue;
        }
        s_timerLock.Leave();
        ITimerEvent().Wait(wait);
        if (!s_timerRunning.load())
            return 0;
        s_timerLock.Enter();
    }
}

} // namespace

// ---------------------------------------------------------------------------

void ExeTimerCreate(CExeTimer** timer, ExeTimerProc proc, int32_t delayMs, void* param,
                    PropContext* propContext) {
    CExeTimer* const created = new CExeTimer{};
    created->proc = proc;
    created->param = param;
    created->propContext = propContext;
    created->node.SetPriority(ExeTimeGetMs() + (uint32_t)delayMs);
    *timer = created;

    bool isTop = false;
    {
        CCritSectLock lock(s_timerLock);
        if (!s_timerRunning.load()) {
            s_timerRunning.store(true);
            s_timerThread = ThreadCreate(ITimerThreadProc, nullptr, u"ExeTimer");
        }
        if (delayMs != -1) {
            s_timerProcs.Insert(created);
            isTop = s_timerProcs.Root() == created;
        }
    }
    if (isTop)
        ITimerEvent().Set();
}

void ExeTimerSet(CExeTimer* timer, int32_t delayMs, uint32_t flags) {
    bool isTop = false;
    {
        CCritSectLock lock(s_timerLock);
        if (delayMs == -1) {
            if (!(flags & EXE_TIMER_SET_EARLIER) && timer->node.IsLinked())
                s_timerProcs.Remove(timer);
            return;
        }
        const uint32_t dueMs = ExeTimeGetMs() + (uint32_t)ICheckDelay(timer, delayMs);
        const bool keep = timer->node.IsLinked() && (flags & EXE_TIMER_SET_EARLIER) &&
                          (int32_t)(timer->node.Priority() - dueMs) <= 0;
        if (!keep)
            ISetDue(timer, dueMs);
        isTop = s_timerProcs.Root() == timer;
    }
    if (isTop)
        ITimerEvent().Set();
}

void ExeTimerDelete(CExeTimer* timer, uint32_t flags) {
    ASSERT(!timer->deleteLink.IsLinked());
    {
        CCritSectLock lock(s_timerLock);
        s_deleteList.Link(timer);
    }
    if (!(flags & EXE_TIMER_DELETE_WAIT))
        return;
    AssertCanWait();
    // On the timer thread the running call is the caller itself: it would
    // wait for its own return.
    ASSERT(!t_onTimerThread || s_runningTimer.load() != timer);
    // Compared by the timer, not by its procedure: two timers may share one.
    while (s_runningTimer.load() == timer) {
        s_deleteWaitPolls.fetch_add(1);
        ExeYield(1);
    }
}

bool IExeTimerGetDue(const CExeTimer* timer, uint32_t* dueMs) {
    CCritSectLock lock(s_timerLock);
    if (!timer->node.IsLinked())
        return false;
    *dueMs = timer->node.Priority();
    return true;
}

uint32_t IExeTimerDeleteWaitPolls() {
    return s_deleteWaitPolls.load();
}

void IExeTimerWake() {
    ITimerEvent().Set();
}

void IExeTimersStop(uint32_t waitMs) {
    s_timerRunning.store(false);
    HThread thread;
    {
        CCritSectLock lock(s_timerLock);
        thread = s_timerThread;
        s_timerThread = nullptr;
    }
    if (thread) {
        ITimerEvent().Set();
        IExeThreadWait(thread, waitMs);
        IExeThreadClose(thread);
    }
    ITimerEvent().Reset();
    CCritSectLock lock(s_timerLock);
    IFreeDeleted();
    ASSERT(!s_timerProcs.Root());
}
