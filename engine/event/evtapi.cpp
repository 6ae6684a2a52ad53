// Event contexts and the scheduler.
//
// The scheduler is one idle procedure of the executive. Each call steps at
// most the one context at the top of its queue (ordered by wake time, then
// by sequence number). An interactive context's worker does not go back to
// the executive's wait, which counts in milliseconds: while its frame is not
// due it sleeps in naps of at most a millisecond, the last one ending when the
// frame is due, so that a capped frame starts on time without spinning the
// processor, which the renderer's own threads need. The event lock guards the queue, the count of contexts,
// the quit-all flag and every context's place in the queue; it is released
// while a step runs, so handlers may quit, post and create timers.

#include "engine/event/evtint.h"

#include "engine/event/evtgr.h"

#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeapi.h"
#include "base/os/core/mem.h"
#include "base/os/ostime.h"
#include "base/os/path.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// ---------------------------------------------------------------------------
// Scheduler state

CCritSect s_eventLock;
uint32_t s_contextCount;
PRIQUE_DECLARE(EventSchedNode, prio) s_contextQueue;
std::atomic<uint32_t> s_sequence{0};
// Set by EventQuit or by the end of an interactive context; never cleared.
std::atomic<uint32_t> s_quitAll{0};
// Set when a record file asked for was not written; read after the run.
std::atomic<uint32_t> s_recordLost{0};
// Written by the interactive context's handlers, read by the scheduler.
std::atomic<uint32_t> s_frameLimit{0};
std::atomic<uint64_t> s_framePeriodUs{0};
void (*s_shutdownHook)();
HGrDevice s_grDevice;

const IEventPlatformCalls s_systemPlatform = {
    TimeGetSystemMs, ExeTimeGetFileTime, OsTimeQueryCounter, OsTimeCounterToUs,     OsTimeSleepUs,
    ExeIdleProcAdd,  ExeIdleProcRemove,  ExeSignalShutdown,  ExeStopRequestsEnable, ExeStopRequestTake,
};
std::atomic<const IEventPlatformCalls*> s_platform{&s_systemPlatform};

const IEventPlatformCalls& IPlatform() {
    return *s_platform.load(std::memory_order_acquire);
}

uint32_t INextSequence() {
    return s_sequence.fetch_add(1) + 1;
}

// Called under the event lock: moves the context's node to a new wake time,
// and to a new sequence number when one is given.
void IReposition(EventSchedNode* node, uint32_t wakeMs, const uint32_t* sequence) {
    const bool linked = node->prio.IsLinked();
    if (linked)
        s_contextQueue.Remove(node);
    node->prio.SetPriority(wakeMs);
    if (sequence)
        node->prio.SetSequence(*sequence);
    if (linked)
        s_contextQueue.Insert(node);
}

// Called under the event lock: every queued context wakes at wakeMs, keeping
// its sequence number.
void IWakeAll(uint32_t wakeMs) {
    TArray<EventSchedNode*> nodes;
    for (uint32_t index = 0; index < s_contextQueue.Count(); ++index)
        nodes.Add(s_contextQueue.At(index));
    for (EventSchedNode* const node : nodes)
        IReposition(node, wakeMs, nullptr);
}

// ---------------------------------------------------------------------------
// Recording hooks

bool IIsRecording(const CEventContext* context) {
    return context->m_recorder != nullptr;
}

void IRecordStop(CEventContext* context) {
    if (!context->m_recorder)
        return;
    IEventRecorderDestroy(context->m_recorder);
    context->m_recorder = nullptr;
    context->m_recordFile[0] = 0;
}

// A recording over its limit stops: nothing is written at the end.
void IRecord(CEventContext* context, uint32_t id, uint32_t bytes, const void* data, bool source) {
    if (!IIsRecording(context))
        return;
    if (!IEventRecorderAppend(context->m_recorder, id, bytes, data, source)) {
        LogPrint(1, u"Event record '%s' exceeds its limit: it is not written", context->m_recordFile);
        s_recordLost.store(1);
        IRecordStop(context);
    }
}

bool IRecordSave(CEventContext* context) {
    if (!IIsRecording(context) || !context->m_recordFile[0])
        return false;
    return IEventRecorderSave(context->m_recorder, context->m_recordFile);
}

// ---------------------------------------------------------------------------
// Delivery

void IContextStart(CEventContext* context, uint32_t bytes, const void* data) {
    const EventStartData start = IEventPayload<EventStartData>(bytes, data);
    TimeSetContextClock(start.fileTimeLow, start.fileTimeHigh, start.ms);
    context->m_flags |= EVENT_CONTEXT_STARTED;
    context->m_contextTime = start.ms;
}

// A replayed frame check against the pair this step's handlers stored.
void IFrameCheck(CEventContext* context, uint32_t flags, uint32_t bytes, const void* data) {
    struct Pair {
        uint32_t value[2];
    };
    const Pair recorded = IEventPayload<Pair>(bytes, data);
    const uint32_t* const current = context->m_stepEnd.check;
    if (recorded.value[0] == current[0] && recorded.value[1] == current[1])
        return;
    const EventFrameCheckMismatchData mismatch = {{recorded.value[0], recorded.value[1]},
                                                  {current[0], current[1]}};
    IEventDispatch(context, flags, EVENT_FRAME_CHECK_MISMATCH, sizeof(mismatch), &mismatch, nullptr);
}

// ---------------------------------------------------------------------------
// Steps

void ILiveStep(CEventContext* context, uint32_t elapsed, bool source) {
    if (context->m_flags & EVENT_CONTEXT_PLAYBACK) {
        // Its player and its replayed records have run out.
        IEventDeliver(context, EVENT_QUIT, 0, nullptr, false, false);
        return;
    }
    if (!(context->m_flags & EVENT_CONTEXT_STARTED)) {
        // The first event of the queue is EVENT_START.
        IEventQueueDispatch(context);
        return;
    }
    const EventStepData step = {elapsed};
    IEventDeliver(context, EVENT_STEP_BEGIN, sizeof(step), &step, false, source);
    IEventQueueDispatch(context);
    if (context->m_flags & EVENT_CONTEXT_QUITTING)
        return;
    IEventDeliver(context, EVENT_STEP_END, sizeof(step), &step, false, source);
    IRecord(context, EVENT_FRAME_CHECK, sizeof(context->m_stepEnd.check), context->m_stepEnd.check, source);
}

// One step of a context; false when it ended (and is gone).
bool IStep(CEventContext* context, uint32_t now) {
    const int32_t diff = (int32_t)(now - context->m_now);
    const uint32_t elapsed = diff < 1                                ? 0
                             : diff >= (int32_t)EVENT_ELAPSED_MAX_MS ? EVENT_ELAPSED_MAX_MS
                                                                     : diff;
    context->m_now = now;

    PropContextSet(context->m_propContext);
    if (context->m_flags & EVENT_CONTEXT_INTERACTIVE)
        IEventInputPump(&context->m_queue);

    const bool source = !(context->m_flags & EVENT_CONTEXT_PLAYBACK);
    if (s_quitAll.load())
        IEventDeliver(context, EVENT_QUIT, 0, nullptr, false, source);
    else if (context->m_player || context->m_stream.GetWaitingBytes())
        IEventReplayStep(context);
    else
        ILiveStep(context, elapsed, source);

    if (!(context->m_flags & EVENT_CONTEXT_QUITTING))
        return true;
    if ((context->m_flags & EVENT_CONTEXT_INTERACTIVE) && IIsRecording(context) && !IRecordSave(context)) {
        LogPrint(2, u"Event record '%s' could not be written", context->m_recordFile);
        s_recordLost.store(1);
    }
    PropContextDestroy(context->m_propContext);
    return false;
}

// ---------------------------------------------------------------------------
// The exception guard of a step

struct StepCall {
    CEventContext* context;
    uint32_t now;
    bool alive;
};

void IStepCall(void* param) {
    StepCall* const call = static_cast<StepCall*>(param);
    call->alive = IStep(call->context, call->now);
}

// A fault inside a step: the record of the run is saved (its last events
// lead to the fault), the crash report carries the context, and the process
// ends. A breakpoint is stepped over.
int IStepFilter(const ErrExceptionPointers* pointers, void*) {
    if (ErrBreakpointFilter(pointers) < 0)
        return -1;
    // The thread's context: none when the fault came after the context ended.
    CEventContext* const context = static_cast<CEventContext*>(PropGet(PROP_SLOT_EVENT));
    if (context && (context->m_flags & EVENT_CONTEXT_INTERACTIVE)) {
        const uint32_t seconds = (context->m_now - context->m_createTime) / 1000;
        char text[64];
        StrPrintfA(text, sizeof(text), "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n",
                   context->m_mapId, context->m_flags.load(), seconds / 3600, seconds / 60 % 60,
                   seconds % 60);
        ErrReportSection("Game Context", text);
    }
    // Saved before the report, whose Error Logs then say so.
    if (context && IRecordSave(context))
        LogPrint(1, u"Saved game record '%s'", context->m_recordFile);
    return ErrTopLevelFilter(pointers);
}

bool IStepGuarded(CEventContext* context, uint32_t now) {
    StepCall call = {context, now, false};
    ErrExceptionGuard(IStepCall, &call, IStepFilter, nullptr);
    return call.alive;
}

// ---------------------------------------------------------------------------
// Frame pacing

int64_t IMicrosecondsSince(uint64_t counter) {
    const IEventPlatformCalls& platform = IPlatform();
    return (int64_t)platform.counterToUs(platform.queryCounter() - counter);
}

// ---------------------------------------------------------------------------
// Property-context slot

void IGrShutdown() {
    CCritSectLock lock(s_eventLock);
    ASSERT(s_grDevice);
    HandleClose((HHandle)s_grDevice);
    s_grDevice = nullptr;
}

void* IEventSlotCreate() {
    {
        CCritSectLock lock(s_eventLock);
        if (s_contextCount++ == 0) {
            TimeUseContextClock();
            // An interrupt now quits the contexts rather than cutting the
            // run short under them.
            IPlatform().stopRequestsEnable(true);
            IPlatform().idleProcAdd(IEventScheduler);
        }
    }
    CEventContext* const context = new (MEM_ALLOC_ZERO(sizeof(CEventContext))) CEventContext();
    context->m_node.context = context;
    return context;
}

void IEventSlotDestroy(void* value) {
    CEventContext* const context = static_cast<CEventContext*>(value);
    if (context->m_flags & EVENT_CONTEXT_INTERACTIVE) {
        void (*hook)() = nullptr;
        {
            CCritSectLock lock(s_eventLock);
            hook = s_shutdownHook;
            s_shutdownHook = nullptr;
        }
        if (hook)
            hook();
        // The interactive context takes every other context with it.
        CCritSectLock lock(s_eventLock);
        if (!s_quitAll.exchange(1))
            IWakeAll(context->m_now);
    }

    delete context->m_player;
    context->m_player = nullptr;
    IRecordStop(context);
    context->m_signals.Clear();
    {
        CCritSectLock lock(s_eventLock);
        if (context->m_node.prio.IsLinked())
            s_contextQueue.Remove(&context->m_node);
    }
    IEventTimersFree(context);
    IEventHandlersFree(context);
    context->~CEventContext();
    MemFree(context);

    CCritSectLock lock(s_eventLock);
    ASSERT(s_contextCount);
    if (--s_contextCount)
        return;
    const IEventPlatformCalls& platform = IPlatform();
    platform.idleProcRemove(IEventScheduler);
    platform.stopRequestsEnable(false);
    TimeUseSystemClock();
    // The last context is gone: the first thread leaves ExeRun.
    platform.signalShutdown();
}

[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_EVENT, IEventSlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_EVENT, IEventSlotDestroy);
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------
// Internal interface

void IEventSetPlatformCalls(const IEventPlatformCalls* calls) {
    s_platform.store(calls ? calls : &s_systemPlatform, std::memory_order_release);
}

void IEventSchedulerReset() {
    CCritSectLock lock(s_eventLock);
    ASSERT(!s_contextCount);
    s_quitAll.store(0);
    s_recordLost.store(0);
}

CEventContext* IEventGetContext() {
    CEventContext* const context = static_cast<CEventContext*>(PropGet(PROP_SLOT_EVENT));
    ASSERT(context);
    return context;
}

CEventContext* IEventContextCreate(uint32_t flags, EventHandler createHandler, uint32_t createBytes,
                                   const void* createParam, IEventPlayer* player,
                                   const char16_t recordFilename[]) {
    PropContext* const previous = PropContextGet();
    PropContext* const property =
        PropContextCreate((flags & EVENT_CONTEXT_INTERACTIVE) ? (uint32_t)PROP_CONTEXT_INTERACTIVE : 0u);
    ASSERTMSG(property, "property");
    PropContextSet(property);
    CEventContext* const context = static_cast<CEventContext*>(PropGet(PROP_SLOT_EVENT));
    ASSERT(context);

    const IEventPlatformCalls& platform = IPlatform();
    context->m_flags = flags;
    context->m_propContext = property;
    context->m_now = context->m_createTime = platform.getSystemMs();
    context->m_queue.SetMark(!(flags & EVENT_CONTEXT_PLAYBACK));
    {
        CCritSectLock lock(s_eventLock);
        const uint32_t sequence = INextSequence();
        IReposition(&context->m_node, context->m_now, &sequence);
    }

    if (recordFilename && recordFilename[0]) {
        // A name or full path that does not fit is refused: a cut one would
        // name, and overwrite, another file.
        char16_t fullPath[OS_MAX_PATH];
        if (StrLen(recordFilename) < EVENT_RECORD_FILE_CHARS &&
            PathFromString(fullPath, recordFilename, OS_MAX_PATH)) {
            StrCopy(context->m_recordFile, recordFilename, EVENT_RECORD_FILE_CHARS);
            context->m_recorder = IEventRecorderCreate(EVENT_RECORD_LIMIT_BYTES);
        } else {
            LogPrint(2, u"Event record '%s' is not made: its path does not fit %u characters", recordFilename,
                     EVENT_RECORD_FILE_CHARS - 1);
            s_recordLost.store(1);
        }
    }
    if (player) {
        context->m_player = player;
        player->Attach(context);
    }

    EventRegister(EVENT_START, createHandler, 0);
    if (!(flags & EVENT_CONTEXT_PLAYBACK)) {
        const uint64_t fileTime = platform.getFileTime();
        const EventStartData start = {(uint32_t)fileTime, (uint32_t)(fileTime >> 32), context->m_now,
                                      createBytes};
        context->m_queue.Append(EVENT_START, sizeof(start), &start, createBytes, createParam);
    }
    PropContextSet(previous);

    {
        CCritSectLock lock(s_eventLock);
        if (!s_quitAll.load()) {
            s_contextQueue.Insert(&context->m_node);
            return context;
        }
    }
    // Everything was ended before this context could run. Destroying it keeps
    // the count right, so the last context still signals the shutdown. A
    // record asked for is not written: that is said, not left unnoticed.
    if (IIsRecording(context)) {
        LogPrint(2, u"Event record '%s' is not written: the run ended before it began",
                 context->m_recordFile);
        s_recordLost.store(1);
    }
    PropContextDestroy(property);
    return nullptr;
}

void IEventDeliver(CEventContext* context, uint32_t id, uint32_t bytes, const void* data, bool fromStream,
                   bool source) {
    IEventInputDelivered(id, bytes, data);

    const uint32_t flags = (fromStream ? EVENT_HDR_FLAG_STREAM : 0) | (source ? EVENT_HDR_FLAG_SOURCE : 0);
    void* param = nullptr;
    switch (id) {
    case EVENT_STEP_BEGIN:
        context->m_contextTime = TimeAdvance(IEventPayload<EventStepData>(bytes, data).elapsedMs);
        break;
    case EVENT_STEP_END:
        IEventTimersRun(context, context->m_contextTime);
        context->m_stepEnd = {{0, 0}, EVENT_SLEEP_LIMIT_MS};
        param = &context->m_stepEnd;
        break;
    case EVENT_START:
        IContextStart(context, bytes, data);
        break;
    case EVENT_QUIT:
        context->m_flags |= EVENT_CONTEXT_QUITTING;
        break;
    case EVENT_FRAME_CHECK:
        IFrameCheck(context, flags, bytes, data);
        break;
    default:
        break;
    }

    IRecord(context, id, bytes, data, source);
    if (id >= EVENTS)
        return;
    context->m_flags &= ~(EVENT_CONTEXT_FROM_STREAM | EVENT_CONTEXT_FROM_SOURCE);
    context->m_flags |=
        (fromStream ? EVENT_CONTEXT_FROM_STREAM : 0) | (source ? EVENT_CONTEXT_FROM_SOURCE : 0);
    IEventDispatch(context, flags, id, bytes, data, param);
}

void IEventQueueDispatch(CEventContext* context) {
    EventQueueReader reader;
    context->m_queue.BeginRead(&reader);
    EventRecord record;
    while (context->m_queue.Read(&reader, &record))
        IEventDeliver(context, record.id, record.bytes, record.data, false, record.source);
    context->m_queue.EndRead(&reader);
}

void IEventContextWake(CEventContext* context) {
    const uint32_t now = IPlatform().getSystemMs();
    CCritSectLock lock(s_eventLock);
    EventSchedNode* const node = &context->m_node;
    if ((int32_t)(now - node->prio.Priority()) > 0)
        return;
    const uint32_t sequence = INextSequence();
    IReposition(node, now, &sequence);
}

uint32_t IEventScheduler(uint32_t nowMs, unsigned workerSlot) {
    const unsigned threadId = workerSlot;
    ASSERT(threadId);
    const uint32_t entry = INextSequence();
    // A stop signal (an interrupt, a terminate request) quits every context.
    if (IPlatform().stopRequestTake())
        EventQuit();

    uint32_t sleep = EXE_IDLE_NO_LIMIT;
    bool isInteractive = false;
    // How long the interactive context's frame is still ahead.
    int64_t aheadUs = 0;
    {
        CCritSectLock lock(s_eventLock);
        while (EventSchedNode* const node = s_contextQueue.Top()) {
            CEventContext* const context = node->context;
            if (context->m_flags & EVENT_CONTEXT_INTERACTIVE) {
                // The context pumps the window of the worker that first ran it.
                if (context->m_pinnedSlot && context->m_pinnedSlot != workerSlot) {
                    sleep = 1;
                    break;
                }
                context->m_pinnedSlot = workerSlot;
                isInteractive = true;
                sleep = 0;
            }

            const uint32_t periodUs = (uint32_t)s_framePeriodUs.load();
            const uint32_t wakeMs = node->prio.Priority();
            // Re-queued after this call began, or not yet due.
            if ((int32_t)(entry - node->prio.Sequence()) <= 0 || (int32_t)(nowMs - wakeMs) < 0) {
                // Signed: a wake time just past a wrap of the clock is still
                // ahead of now.
                const int32_t ahead = (int32_t)(wakeMs - nowMs);
                sleep = s_frameLimit.load() && ahead > 0 ? (uint32_t)ahead : 0;
                aheadUs = (int64_t)sleep * 1000;
                break;
            }

            if (s_frameLimit.load()) {
                const int64_t remaining = (int64_t)periodUs - IMicrosecondsSince(context->m_frameStart);
                if (remaining > 0) {
                    sleep = 1;
                    aheadUs = remaining;
                    break;
                }
                context->m_frameStart = IPlatform().queryCounter();
            }

            s_contextQueue.Remove(node);
            s_eventLock.Leave();
            const bool alive = IStepGuarded(context, nowMs);
            s_eventLock.Enter();
            if (!alive)
                continue;

            uint32_t wake = context->m_now;
            if (s_frameLimit.load()) {
                const int64_t remaining = (int64_t)periodUs - IMicrosecondsSince(context->m_frameStart);
                if (remaining > 0)
                    wake += (uint32_t)(remaining / 1000);
            }
            const uint32_t sequence = INextSequence();
            node->prio.SetPriority(wake);
            node->prio.SetSequence(sequence);
            s_contextQueue.Insert(node);
        }
    }
    PropContextSet(nullptr);

    // The interactive context's worker keeps the executive's gate: it naps
    // here and asks for the next call at once.
    if (isInteractive && sleep) {
        IPlatform().sleepUs(aheadUs > 0 && aheadUs < EVENT_NAP_US ? (uint32_t)aheadUs : EVENT_NAP_US);
        sleep = 0;
    }
    ASSERT(!isInteractive || !sleep);
    return sleep;
}

// ---------------------------------------------------------------------------
// Public interface

void EventContextCreateInteractive(EventHandler createHandler, uint32_t createBytes, const void* createParam,
                                   const char16_t recordFilename[]) {
    ASSERT(!PropContextGet());
    ASSERT(createHandler);
    IEventContextCreate(EVENT_CONTEXT_INTERACTIVE, createHandler, createBytes, createParam, nullptr,
                        recordFilename);
}

bool EventRecordLost() {
    return s_recordLost.load() != 0;
}

CEventContext* EventContextGetActive() {
    ASSERT(PropContextGet());
    return IEventGetContext();
}

bool EventContextIsPlayback() {
    return (IEventGetContext()->m_flags & EVENT_CONTEXT_PLAYBACK) != 0;
}

bool EventContextIsInteractive() {
    if (!PropContextGet() || !PropIsInteractive())
        return false;
    const CEventContext* const context = static_cast<const CEventContext*>(PropGet(PROP_SLOT_EVENT));
    return context && !(context->m_flags & EVENT_CONTEXT_PLAYBACK);
}

void EventContextSetMapId(uint32_t mapId) {
    IEventGetContext()->m_mapId = mapId;
}

void EventQuit() {
    const CEventContext* const context = static_cast<const CEventContext*>(PropGet(PROP_SLOT_EVENT));
    if (context && (context->m_flags & EVENT_CONTEXT_PLAYBACK))
        return;
    const IEventPlatformCalls& platform = IPlatform();
    CCritSectLock lock(s_eventLock);
    s_quitAll.store(1);
    if (s_contextCount)
        IWakeAll(platform.getSystemMs());
    else
        platform.signalShutdown();
}

void EventPostQuit() {
    CEventContext* const context = IEventGetContext();
    context->m_queue.Append(EVENT_QUIT, 0, nullptr);
    CCritSectLock lock(s_eventLock);
    IReposition(&context->m_node, context->m_now, nullptr);
}

void EventSetFrameRateLimit(uint32_t framesPerSecond) {
    s_framePeriodUs.store(framesPerSecond ? 1000000ull / framesPerSecond : 0);
    s_frameLimit.store(framesPerSecond);
}

bool EventPost(CEventContext* context, uint32_t source, uint32_t id, const void* data, uint32_t bytes) {
    ASSERT(context);
    if ((context->m_flags & EVENT_CONTEXT_PLAYBACK) && !source)
        return true;
    // The record's size travels in 16 bits: a larger post is refused whole
    // rather than written with a cut size.
    if (bytes > EVENT_POST_MAX_BYTES) {
        LogPrintA(2, "EventPost: %u bytes for id %u exceed the limit of %u", bytes, id, EVENT_POST_MAX_BYTES);
        return false;
    }
    const EventPostedData posted = {id, source, bytes};
    return context->m_queue.Append(EVENT_POSTED, sizeof(posted), &posted, bytes, data);
}

void EventSetGrDevice(HGrDevice device) {
    ASSERT(device);
    HGrDevice kept;
    {
        CCritSectLock lock(s_eventLock);
        ASSERT(!s_grDevice);
        s_grDevice = (HGrDevice)HandleDuplicate((HHandle)device);
        s_shutdownHook = IGrShutdown;
        kept = s_grDevice;
    }
    if (!GrDeviceValidate(kept))
        FATAL("Failed to validate Gr device");
}
