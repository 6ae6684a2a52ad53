// The event system's internals, shared by its own files, the recording and
// playback module and the tests.
#pragma once

#include "engine/event/evtapi.h"

#include "base/os/core/critsect.h"
#include "base/os/exe/exeapi.h"
#include "base/os/osinput.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/prique.h"
#include "base/rtl/core/prop.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Event queue (evtqueue.cpp)
//
// A chain of byte buffers holding records {u16 id (bit 15 the source bit),
// u16 bytes, payload}, each padded to 4 bytes. Any thread appends under the
// queue's lock; only the context's worker reads, taking the whole chain in
// one splice and giving used buffers back for reuse.

constexpr uint32_t EVENT_QUEUE_SOURCE_FLAG = 0x8000;
constexpr uint32_t EVENT_QUEUE_NODE_BYTES = 8192;
constexpr uint32_t EVENT_QUEUE_NODE_ROUND = 1024;
constexpr uint32_t EVENT_RECORD_MAX_BYTES = 0xFFFF;

struct EventQueueHdr {
    uint16_t id;
    uint16_t bytes;
};

struct EventQueueNode {
    TLink link;
    uint8_t* curr; // the next byte to read
    uint8_t* term; // the end of the written records
    uint8_t* data; // right behind the node, 8-byte aligned
    uint32_t dataSize;
    uint32_t reserved;
};

// One record as read.
struct EventRecord {
    uint32_t id;
    bool source;
    uint32_t bytes;
    const void* data;
};

class CEventQueue;

// A read of a queue, on the reading worker's stack.
struct EventQueueReader {
    TLink link;
    CEventQueue* queue;
    LIST_DECLARE(EventQueueNode, link) nodes;
};

class CEventQueue {
public:
    CEventQueue();
    ~CEventQueue();
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    // Records appended without an explicit source get the mark as source.
    void SetMark(bool mark);
    bool IsClosed();

    // Appends {id, bytes + bytes2} with data and then data2 right behind it.
    // False on a closed queue; EVENT_QUIT closes the queue (and is appended).
    bool Append(uint32_t id, uint32_t bytes, const void* data, uint32_t bytes2 = 0,
                const void* data2 = nullptr);
    bool AppendSource(uint32_t id, bool source, uint32_t bytes, const void* data, uint32_t bytes2 = 0,
                      const void* data2 = nullptr);

    // Bytes of records waiting to be read (padding included), readers aside.
    uint32_t GetWaitingBytes();

    // Readers are not nested. Records appended after BeginRead are read by
    // the next reader; EndRead puts unread records back behind them.
    void BeginRead(EventQueueReader* reader);
    bool Read(EventQueueReader* reader, EventRecord* record);
    // Puts back the record just read.
    void PutBack(EventQueueReader* reader, const EventRecord& record);
    void EndRead(EventQueueReader* reader);

    // Nodes on the free list and the data size of the last active node, for
    // the tests of the buffer sizes.
    uint32_t IGetFreeNodeCount();
    uint32_t IGetLastNodeSize();

private:
    EventQueueNode* TakeNode(uint32_t totalBytes);
    void ReleaseNode(EventQueueNode* node);
    static void FreeNodes(TList<EventQueueNode>* list);

    uint32_t m_flags = 0;
    LIST_DECLARE(EventQueueReader, link) m_readers;
    LIST_DECLARE(EventQueueNode, link) m_active;
    LIST_DECLARE(EventQueueNode, link) m_free;
    CCritSect m_lock;
};

// ---------------------------------------------------------------------------
// Handler table (evtdispatch.cpp)

struct EventHandlerNode {
    TLink link;
    uint32_t mark; // 0 a handler, non-zero a dispatch cursor
    int32_t priority;
    EventHandler handler;
};

using EventHandlerList = LIST_DECLARE(EventHandlerNode, link);

// Dispatches one event to the handlers of its id (below EVENTS).
void IEventDispatch(CEventContext* context, uint32_t flags, uint32_t id, uint32_t bytes, const void* data,
                    void* param);
void IEventHandlersFree(CEventContext* context);

// ---------------------------------------------------------------------------
// Timers (evttimer.cpp)

struct CEventTimer {
    CPriority due;
    EventHandler handler;
    uintptr_t param;
    uint32_t start;
};

using EventTimerQueue = PRIQUE_DECLARE(CEventTimer, due);
constexpr uint32_t EVENT_TIMER_QUEUE_CHUNK = 64;

// Fires every timer due at now, the context time, in due order.
void IEventTimersRun(CEventContext* context, uint32_t now);
void IEventTimersFree(CEventContext* context);

// ---------------------------------------------------------------------------
// Contexts and the scheduler (evtapi.cpp)

constexpr uint32_t EVENT_CONTEXT_INTERACTIVE = 0x1;
constexpr uint32_t EVENT_CONTEXT_PLAYBACK = 0x4;
constexpr uint32_t EVENT_CONTEXT_QUIT_AT_END = 0x10;
constexpr uint32_t EVENT_CONTEXT_STARTED = 0x40;
constexpr uint32_t EVENT_CONTEXT_QUITTING = 0x80;
constexpr uint32_t EVENT_CONTEXT_FROM_STREAM = 0x100;
constexpr uint32_t EVENT_CONTEXT_FROM_SOURCE = 0x200;

constexpr uint32_t EVENT_SLEEP_LIMIT_MS = 600000;
constexpr uint32_t EVENT_ELAPSED_MAX_MS = 600000;
constexpr uint32_t EVENT_RECORD_LIMIT_BYTES = 0x500000;
constexpr unsigned EVENT_RECORD_FILE_CHARS = 260;
// The longest an interactive worker sleeps in one scheduler call while its
// frame is not due: the other idle procedures run at least this often.
constexpr uint32_t EVENT_NAP_US = 1000;

// The place of a context in the scheduler's queue: its wake time, then its
// sequence number.
struct EventSchedNode {
    CPrioritySeq prio;
    CEventContext* context;
};

struct CEventRecorder;

// A source of replayed records (the file player): it feeds the stream queue.
class IEventPlayer {
public:
    virtual ~IEventPlayer() = default;
    virtual void Attach(CEventContext* context) = 0;
    // Gives the context more records; false when it had none left.
    virtual bool Pump(uint32_t queuedBytes) = 0;
};

struct CEventContext {
    // Posters on other threads read the playback flag while steps change
    // the others.
    std::atomic<uint32_t> m_flags;
    PropContext* m_propContext;
    EventHandlerList m_handler[EVENTS];
    CEventQueue m_queue;
    CEventQueue m_stream; // replayed records
    EventTimerQueue m_timers{EVENT_TIMER_QUEUE_CHUNK};
    EventSchedNode m_node; // under the event lock
    EventStepEndRecord m_stepEnd;
    uint32_t m_now; // the time given to the last step
    uint32_t m_createTime;
    uint32_t m_contextTime; // the context clock after the last step event
    uint64_t m_frameStart;  // counter value when the last capped frame began
    uint32_t m_mapId;
    IEventPlayer* m_player;
    CEventRecorder* m_recorder; // while recording
    char16_t m_recordFile[EVENT_RECORD_FILE_CHARS];
    CCritSect m_signalLock;
    CBitArray m_signals;
    uint32_t m_awaitedSignal;
    uint32_t m_pinnedSlot; // the worker that runs an interactive context
};

// The calling thread's context (fatal "context" without one).
CEventContext* IEventGetContext();

// Creates a context (the common path of both kinds); returns it queued, or
// null when EventQuit had already ended everything and the context was
// destroyed at once.
CEventContext* IEventContextCreate(uint32_t flags, EventHandler createHandler, uint32_t createBytes,
                                   const void* createParam, IEventPlayer* player,
                                   const char16_t recordFilename[]);

// Delivers one event: the input state, the context's own handling, the
// record, then the handlers.
void IEventDeliver(CEventContext* context, uint32_t id, uint32_t bytes, const void* data, bool fromStream,
                   bool source);
// Delivers every record of the context's event queue in order.
void IEventQueueDispatch(CEventContext* context);
// Brings the context's wake time forward to now (a signal or new records).
void IEventContextWake(CEventContext* context);

// The scheduler, the executive's idle procedure.
uint32_t IEventScheduler(uint32_t nowMs, unsigned workerSlot);

// Once every context has ended: forgets that they were quit, so that a new
// run can begin in the same process (tests record a run and replay it).
void IEventSchedulerReset();

// What the scheduler reads time from and hands its waits to. Tests replace
// it so that nothing waits for time to pass.
struct IEventPlatformCalls {
    uint32_t (*getSystemMs)();
    uint64_t (*getFileTime)();
    uint64_t (*queryCounter)();
    uint64_t (*counterToUs)(uint64_t ticks);
    void (*sleepUs)(uint32_t us);
    void (*idleProcAdd)(ExeIdleProc proc);
    void (*idleProcRemove)(ExeIdleProc proc);
    void (*signalShutdown)();
    void (*stopRequestsEnable)(bool enable);
    bool (*stopRequestTake)();
};
// Null restores the executive's and the system's own.
void IEventSetPlatformCalls(const IEventPlatformCalls* calls);

// ---------------------------------------------------------------------------
// Input events (evtos.cpp)

// The platform's input calls; tests replace them.
struct IEventInputCalls {
    bool (*pumpMessages)(bool* quit);
    bool (*getMessage)(OsInputMsg* msg);
    bool (*lockMouse)();
    void (*unlockMouse)();
    bool (*isCapsLockOn)(uint32_t key);
};
// Null restores the platform's own.
void IEventSetInputCalls(const IEventInputCalls* calls);

// Pumps the window's messages and turns the input records into events.
void IEventInputPump(CEventQueue* queue);
// Turns one input record into events on the queue.
void IEventInputConvert(CEventQueue* queue, const OsInputMsg& msg);
// Keeps the delivered input state; called before every delivery.
void IEventInputDelivered(uint32_t id, uint32_t bytes, const void* data);
// Forgets both input states (tests).
void IEventInputReset();

// ---------------------------------------------------------------------------
// Recording and playback (evtrec.cpp, evtfile.cpp)
//
// A record file: the magic "rtve" and the build id (u32 each), then records
// up to the end of the file, each {u8 id (bit 7 the source bit), u16 size
// only for ids of variable size, the payload}, little-endian, unpadded.

constexpr uint32_t EVENT_RECORD_MAGIC = 0x65767472; // "rtve"
constexpr uint32_t EVENT_RECORD_HEADER_BYTES = 8;
constexpr uint32_t HDR_ID_FLAG_SOURCE = 0x80;
constexpr uint32_t EVENT_RECORD_VARIABLE = 0xFFFFFFFF;
constexpr uint32_t EVENT_RECORD_CHUNK_BYTES = 8192;
constexpr uint32_t EVENT_RECORD_CHUNK_ROUND = 1024;
// A playback file is held whole in memory; beyond this it is no record.
constexpr uint64_t EVENT_PLAYBACK_MAX_BYTES = 0x10000000;

// The payload size of a recorded id (below EVENT_RECORD_IDS), or
// EVENT_RECORD_VARIABLE.
uint32_t IEventRecordSize(uint32_t id);

// A chain of chunks holding the encoded records of a run.
struct EventRecordChunk {
    TLink link;
    uint32_t used;
    uint32_t capacity;
    uint8_t* data; // right behind the chunk
};

struct CEventRecorder {
    LIST_DECLARE(EventRecordChunk, link) chunks;
    uint64_t bytes; // buffered in total
    uint32_t limit;
};

CEventRecorder* IEventRecorderCreate(uint32_t limitBytes);
void IEventRecorderDestroy(CEventRecorder* recorder);
// Appends a delivered event; false when the limit would be exceeded (or a
// variable payload outgrows its 16-bit size).
bool IEventRecorderAppend(CEventRecorder* recorder, uint32_t id, uint32_t bytes, const void* data,
                          bool source);
// Writes the record file (replacing one that exists): the header, then the
// records. True when the file was created and every write succeeded.
bool IEventRecorderSave(const CEventRecorder* recorder, const char16_t filename[]);
// The encoded records, header excluded, in one buffer (tests).
void IEventRecorderGetBytes(const CEventRecorder* recorder, TArray<uint8_t>* bytes);

// Reading one record of a record file at the reader's position; the reader
// moves only past a whole, consistent record.
enum EventRecordReadResult {
    EVENT_RECORD_READ_OK,      // *record filled, the reader moved past it
    EVENT_RECORD_READ_END,     // no complete record left: the end, or a record cut short
    EVENT_RECORD_READ_INVALID, // an unknown id, or sizes inside the payload that disagree with it
};
EventRecordReadResult IEventRecordRead(CByteReader* reader, EventRecord* record);

// The file player of a playback context: loads and checks the record file
// when it is attached (fatal when the file cannot be replayed) and hands its
// records to the stream queue.
IEventPlayer* IEventFilePlayerCreate(const char16_t path[]);

// One replay step: the records of the stream queue up to and including one
// EVENT_STEP_END, stopping early at a signal not yet set; then the player is
// pumped, and destroyed once it has nothing left.
void IEventReplayStep(CEventContext* context);

// A payload copied into a zeroed record of the expected size: replayed
// payloads come from a file and may be short.
template <class T>
T IEventPayload(uint32_t bytes, const void* data) {
    T value;
    memset(&value, 0, sizeof(value));
    if (data)
        memcpy(&value, data, bytes < sizeof(value) ? bytes : sizeof(value));
    return value;
}
