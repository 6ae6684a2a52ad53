// Event recording and playback.
//
// The context clock advances only through delivered events, so a run is
// reproduced by delivering its events again in order, step by step. A
// recording context appends every event it delivers to a chain of chunks,
// written to the record file when the context ends. A playback context gets
// the records into its stream queue and replays one recorded step per step.
// Asynchronous results are not in the record: it notes only when the live
// context learned of them (EVENT_SIGNAL), and the replay waits there until
// the same work has completed again.
//
// Records come from files: every length field is checked against the bytes
// that hold it before anything uses it, and a record that is cut short or
// contradicts itself ends the replay after the complete records before it.

#include "engine/event/evtint.h"

#include "base/os/core/err.h"
#include "base/os/ime/osimeblock.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

#include <cstddef>
#include <new>

namespace {

constexpr uint32_t VAR = (unsigned)-1;

// The payload size of every recorded id.
const uint32_t s_sizeof[EVENT_RECORD_IDS] = {
    4, 4,  4,   12, VAR, 4,  0, 16, 0,  0, 4,  4,  28, 8, 8,   VAR, 0, VAR, 12, 12, VAR,
    0, 12, VAR, 4,  12,  12, 0, 24, 24, 0, 24, 24, 24, 8, VAR, 0,   8, 0,   8,  4,  8,
};

static_assert(EVENT_RECORD_IDS <= HDR_ID_FLAG_SOURCE, "record ids leave bit 7 to the source");

// A playback context is created on the first thread, which has no property
// context of its own.
bool PropIsDefault() {
    return PropContextGet() == nullptr;
}

// ---------------------------------------------------------------------------
// Recorder

EventRecordChunk* IChunkCreate(uint32_t needed) {
    const uint32_t capacity =
        needed <= EVENT_RECORD_CHUNK_BYTES
            ? EVENT_RECORD_CHUNK_BYTES
            : (needed + EVENT_RECORD_CHUNK_ROUND - 1) / EVENT_RECORD_CHUNK_ROUND * EVENT_RECORD_CHUNK_ROUND;
    EventRecordChunk* const chunk = new (MEM_ALLOC(sizeof(EventRecordChunk) + capacity)) EventRecordChunk();
    chunk->used = 0;
    chunk->capacity = capacity;
    chunk->data = reinterpret_cast<uint8_t*>(chunk + 1);
    return chunk;
}

// ---------------------------------------------------------------------------
// Reading records

// The word at a 32-bit index of a payload's fixed words; 0 past them.
uint32_t IWordAt(CByteReader fixed, uint32_t index) {
    fixed.Seek((uint64_t)index * 4);
    return fixed.ReadLe32();
}

// Whether the sizes a variable payload states about itself agree with its
// size: handlers use them to find the data behind the fixed words.
bool IPayloadConsistent(uint32_t id, CByteReader payload) {
    // The fixed words, and the one of them that states the bytes behind them.
    uint32_t words = 0;
    uint32_t sizeIndex = 0;
    switch (id) {
    case EVENT_START:
        words = sizeof(EventStartData) / 4;
        sizeIndex = offsetof(EventStartData, createBytes) / 4;
        break;
    case EVENT_POSTED:
        words = sizeof(EventPostedData) / 4;
        sizeIndex = offsetof(EventPostedData, bytes) / 4;
        break;
    case EVENT_IME_CANDIDATE_UPDATE:
    case EVENT_IME_CANDIDATE_OPEN:
        words = 8;
        sizeIndex = 7;
        break;
    case EVENT_IME_READING:
        words = 4;
        sizeIndex = 3;
        break;
    case EVENT_IME_COMPOSITION:
        words = 9;
        sizeIndex = 8;
        break;
    default:
        return true;
    }
    const CByteReader fixed = payload.ReadSub((uint64_t)words * 4);
    const uint64_t trailing = payload.Remaining();
    if (payload.Failed() || IWordAt(fixed, sizeIndex) != trailing)
        return false;
    if (id != EVENT_IME_COMPOSITION)
        return true;
    // The trailing data are the text and the clauses, one behind the other.
    const uint64_t parts =
        (uint64_t)IWordAt(fixed, OSIME_COMP_TEXT_BYTES / 4) + IWordAt(fixed, OSIME_COMP_CLAUSE_BYTES / 4);
    return parts == trailing;
}

EventRecordReadResult IInvalid() {
    LogPrintA(2, "Event log file invalid");
    return EVENT_RECORD_READ_INVALID;
}

// ---------------------------------------------------------------------------
// Signals

// True when no signal is awaited or the awaited one has come.
bool ISignalTest(CEventContext* context) {
    CCritSectLock lock(context->m_signalLock);
    return !context->m_awaitedSignal || context->m_signals.BitTest(context->m_awaitedSignal);
}

// ---------------------------------------------------------------------------
// Replay

void IReplayDeliver(CEventContext* context, const EventRecord& record) {
    IEventDeliver(context, record.id, record.bytes, record.data, true, record.source);
}

// Whether a record may come next in the context's run: the run begins with
// its start, which sets the context clock once from a real time.
bool IReplayFits(const CEventContext* context, const EventRecord& record) {
    const bool started = (context->m_flags & EVENT_CONTEXT_STARTED) != 0;
    if (record.id != EVENT_START)
        return started;
    if (started)
        return false;
    static_assert(offsetof(EventStartData, fileTimeLow) == 0 && offsetof(EventStartData, fileTimeHigh) == 4);
    CByteReader start(record.data, record.bytes);
    const uint32_t fileTimeLow = start.ReadLe32();
    const uint32_t fileTimeHigh = start.ReadLe32();
    return fileTimeLow || fileTimeHigh;
}

enum ReplayNext {
    REPLAY_NEXT_RECORD,
    REPLAY_STEP_ENDS,
    REPLAY_CORRUPT,
};

// One record of a replay step.
ReplayNext IReplayRecord(CEventContext* context, EventQueueReader* reader, const EventRecord& record) {
    switch (record.id) {
    case EVENT_QUIT:
    case EVENT_CREATE_PARAM:
    case EVENT_PLAYBACK_END:
        return REPLAY_NEXT_RECORD;
    default:
        break;
    }
    if (!IReplayFits(context, record))
        return REPLAY_CORRUPT;
    switch (record.id) {
    case EVENT_STEP_END:
        // What the playback context itself received: its window's input
        // and quit, and posts that carry a source.
        IEventQueueDispatch(context);
        if (context->m_flags & EVENT_CONTEXT_QUITTING) {
            context->m_stream.PutBack(reader, record);
            return REPLAY_STEP_ENDS;
        }
        IReplayDeliver(context, record);
        return REPLAY_STEP_ENDS;
    case EVENT_SIGNAL: {
        const uint32_t bit = CByteReader(record.data, record.bytes).ReadLe32();
        {
            CCritSectLock lock(context->m_signalLock);
            context->m_awaitedSignal = bit;
        }
        if (!ISignalTest(context)) {
            // The work the live run waited for has not completed yet.
            context->m_stream.PutBack(reader, record);
            return REPLAY_STEP_ENDS;
        }
        {
            CCritSectLock lock(context->m_signalLock);
            context->m_awaitedSignal = 0;
        }
        IReplayDeliver(context, record);
        return REPLAY_NEXT_RECORD;
    }
    default:
        IReplayDeliver(context, record);
        return REPLAY_NEXT_RECORD;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Internal interface

uint32_t IEventRecordSize(uint32_t id) {
    ASSERT(id < arrsize(s_sizeof));
    return s_sizeof[id];
}

CEventRecorder* IEventRecorderCreate(uint32_t limitBytes) {
    CEventRecorder* const recorder = new CEventRecorder();
    recorder->bytes = 0;
    recorder->limit = limitBytes;
    return recorder;
}

void IEventRecorderDestroy(CEventRecorder* recorder) {
    if (!recorder)
        return;
    while (EventRecordChunk* const chunk = recorder->chunks.Head()) {
        recorder->chunks.Unlink(chunk);
        chunk->~EventRecordChunk();
        MemFree(chunk);
    }
    delete recorder;
}

bool IEventRecorderAppend(CEventRecorder* recorder, uint32_t id, uint32_t bytes, const void* data,
                          bool source) {
    ASSERT(id < arrsize(s_sizeof));
    ASSERT(id < HDR_ID_FLAG_SOURCE);
    ASSERT(s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes);
    ASSERT(!bytes || data);
    const bool variable = s_sizeof[id] == VAR;
    // The size of a variable payload travels in 16 bits.
    if (variable && bytes > 0xFFFF)
        return false;
    const uint32_t needed = 1 + bytes + (variable ? 2 : 0);
    if (recorder->bytes + needed > recorder->limit)
        return false;

    EventRecordChunk* chunk = recorder->chunks.Tail();
    if (!chunk || chunk->capacity - chunk->used < needed) {
        chunk = IChunkCreate(needed);
        recorder->chunks.Link(chunk);
    }
    CByteWriter out(chunk->data + chunk->used, needed);
    out.WriteU8((uint8_t)(id | (source ? HDR_ID_FLAG_SOURCE : 0)));
    if (variable)
        out.WriteLe16((uint16_t)bytes);
    out.WriteBytes(data, bytes);
    ASSERT(!out.Failed() && !out.Remaining());
    chunk->used += needed;
    recorder->bytes += needed;
    return true;
}

void IEventRecorderGetBytes(const CEventRecorder* recorder, TArray<uint8_t>* bytes) {
    bytes->Clear();
    for (const EventRecordChunk* chunk = recorder->chunks.Head(); chunk; chunk = recorder->chunks.Next(chunk))
        bytes->AddRange(chunk->data, chunk->used);
}

EventRecordReadResult IEventRecordRead(CByteReader* reader, EventRecord* record) {
    if (reader->AtEnd())
        return EVENT_RECORD_READ_END;
    // Read on a copy: the caller's cursor moves only past a whole record.
    CByteReader in = *reader;
    const uint8_t idByte = in.ReadU8();
    const uint32_t id = idByte & ~HDR_ID_FLAG_SOURCE;
    if (id >= arrsize(s_sizeof))
        return IInvalid();
    uint32_t bytes = s_sizeof[id];
    if (bytes == VAR)
        bytes = in.ReadLe16();
    const CByteReader payload = in.ReadSub(bytes);
    if (in.Failed())
        return EVENT_RECORD_READ_END;
    if (!IPayloadConsistent(id, payload))
        return IInvalid();
    record->id = id;
    record->source = (idByte & HDR_ID_FLAG_SOURCE) != 0;
    record->bytes = bytes;
    record->data = payload.Data();
    *reader = in;
    return EVENT_RECORD_READ_OK;
}

void IEventReplayStep(CEventContext* context) {
    CEventQueue& stream = context->m_stream;
    EventQueueReader reader;
    stream.BeginRead(&reader);
    EventRecord record;
    ReplayNext next = REPLAY_NEXT_RECORD;
    while (next == REPLAY_NEXT_RECORD && stream.Read(&reader, &record))
        next = IReplayRecord(context, &reader, record);
    if (next == REPLAY_CORRUPT) {
        // A record out of place: the run cannot go on from here. The rest
        // is dropped, and the context ends as when its records run out.
        LogPrintA(2, "Event log file invalid");
        while (stream.Read(&reader, &record)) {
        }
    }
    stream.EndRead(&reader);

    if (next == REPLAY_CORRUPT || (context->m_player && !context->m_player->Pump(stream.GetWaitingBytes()))) {
        delete context->m_player;
        context->m_player = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Public interface

void EventContextCreatePlayback(EventHandler createHandler, const char16_t recordFilename[]) {
    ASSERT(PropIsDefault());
    ASSERT(createHandler);
    ASSERT(recordFilename);
    IEventContextCreate(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_QUIT_AT_END,
                        createHandler, 0, nullptr, IEventFilePlayerCreate(recordFilename), nullptr);
}

bool EventContextStreamData(CEventContext* context, const void* streamData, uint32_t* streamBytes) {
    ASSERT(context);
    ASSERT(streamData);
    ASSERT(streamBytes);
    CByteReader reader(streamData, *streamBytes);
    bool taken = true;
    EventRecord record;
    for (;;) {
        CByteReader next = reader;
        if (IEventRecordRead(&next, &record) != EVENT_RECORD_READ_OK)
            break;
        // A quit closes the stream: nothing behind it is replayed.
        if (!context->m_stream.AppendSource(record.id, record.source, record.bytes, record.data)) {
            taken = false;
            break;
        }
        reader = next;
    }
    *streamBytes = (uint32_t)reader.Offset();
    if (!taken)
        return false;
    IEventContextWake(context);
    return true;
}

void EventContextSignal(CEventContext* context, uint32_t bit) {
    ASSERT(context);
    if (!(context->m_flags & EVENT_CONTEXT_PLAYBACK)) {
        // The live run records when the context learned of the completion.
        context->m_queue.Append(EVENT_SIGNAL, sizeof(bit), &bit);
        return;
    }
    bool awaited;
    {
        CCritSectLock lock(context->m_signalLock);
        context->m_signals.SetBit(bit);
        awaited = bit == context->m_awaitedSignal;
    }
    if (awaited)
        IEventContextWake(context);
}
