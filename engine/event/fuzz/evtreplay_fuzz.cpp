// A playback context replaying any bytes as the records of a file, stepped
// by the scheduler on a clock of its own: whatever the records say, the
// replay delivers payloads whose sizes agree with what they state, keeps the
// context clock and the input state sound, and ends.

#include "engine/event/evtint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// A platform whose time moves only with the scheduler's calls

uint32_t s_ms = 0xFFFF0000; // a wrap ahead
uint64_t s_counter = 1;
int s_idleProcs;

uint32_t IMs() {
    return s_ms;
}
uint64_t IFileTime() {
    return 0x01D9000000000000ull;
}
uint64_t ICounter() {
    return s_counter += 1000;
}
uint64_t IToUs(uint64_t ticks) {
    return ticks / 1000;
}
void ISleepUs(uint32_t us) {
    s_counter += (uint64_t)us * 1000;
}
void IIdleAdd(ExeIdleProc) {
    ++s_idleProcs;
}
void IIdleRemove(ExeIdleProc) {
    --s_idleProcs;
}
void INothing() {}
void IStopEnable(bool) {}
bool INoStop() {
    return false;
}

const IEventPlatformCalls s_platform = {IMs,      IFileTime,   ICounter, IToUs,       ISleepUs,
                                        IIdleAdd, IIdleRemove, INothing, IStopEnable, INoStop};

bool INoPump(bool*) {
    return false;
}
bool INoMessage(OsInputMsg*) {
    return false;
}
bool INoLock() {
    return false;
}
void INoUnlock() {}
bool INoCaps(uint32_t) {
    return false;
}

const IEventInputCalls s_input = {INoPump, INoMessage, INoLock, INoUnlock, INoCaps};

// ---------------------------------------------------------------------------
// The records, handed over in pieces of any size

class CFuzzPlayer final : public IEventPlayer {
public:
    CFuzzPlayer(const uint8_t* data, size_t size) : m_records(data, size) {}
    void Attach(CEventContext* context) override { m_context = context; }
    bool Pump(uint32_t) override {
        if (m_records.AtEnd())
            return false;
        uint32_t bytes = (uint32_t)m_records.Remaining();
        EventContextStreamData(m_context, m_records.Data() + m_records.Offset(), &bytes);
        const bool taken = m_records.Skip(bytes);
        ASSERT(taken);
        return bytes != 0;
    }

private:
    CEventContext* m_context = nullptr;
    CByteReader m_records;
};

// ---------------------------------------------------------------------------
// Handlers that take payloads at their word

uint32_t IWord(const void* data, uint32_t index) {
    return ByteLoadLe32(static_cast<const uint8_t*>(data) + index * 4);
}

// Reads every byte a payload's own size words promise.
void ITouch(const void* data, uint32_t offset, uint32_t bytes) {
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        sum = sum + static_cast<const uint8_t*>(data)[offset + i];
}

void IAnyEvent(const EventHdr& hdr, const void* data) {
    switch (hdr.id) {
    case EVENT_POSTED:
        ASSERT(hdr.bytes == sizeof(EventPostedData) + IWord(data, 2));
        ITouch(data, sizeof(EventPostedData), IWord(data, 2));
        break;
    case EVENT_IME_CANDIDATE_UPDATE:
    case EVENT_IME_CANDIDATE_OPEN:
        ASSERT(hdr.bytes == 32 + IWord(data, 7));
        ITouch(data, 32, IWord(data, 7));
        break;
    case EVENT_IME_READING:
        ASSERT(hdr.bytes == 16 + IWord(data, 3));
        ITouch(data, 16, IWord(data, 3));
        break;
    case EVENT_IME_COMPOSITION:
        ASSERT(hdr.bytes == 36 + IWord(data, 8));
        ASSERT((uint64_t)IWord(data, 6) + IWord(data, 7) == IWord(data, 8));
        ITouch(data, 36, IWord(data, 8));
        break;
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP:
        if (IWord(data, 0) < KEYS)
            (void)EventIsKeyDown(IWord(data, 0));
        break;
    case EVENT_STEP_BEGIN:
        // Timers against the replayed clock.
        EventTimerCreate((float)(IWord(data, 0) % 100) / 1000.0f, IAnyEvent, 0);
        break;
    case EVENT_STEP_END: {
        EventStepEndRecord* const record = static_cast<EventStepEndRecord*>(hdr.param);
        ASSERT(record);
        record->check[0] = IWord(data, 0);
        break;
    }
    case EVENT_TIMER:
        ASSERT(hdr.bytes == sizeof(EventTimerData));
        break;
    default:
        ITouch(data, 0, hdr.bytes);
        break;
    }
}

void ICreate(const EventHdr& hdr, const void* data) {
    ASSERT(hdr.bytes == sizeof(EventStartData) + IWord(data, 3));
    ITouch(data, sizeof(EventStartData), IWord(data, 3));
    for (uint32_t id = 0; id < EVENTS; ++id) {
        if (id != EVENT_TIMER)
            EventRegister(id, IAnyEvent, (int32_t)id % 3);
    }
}

constexpr int STEPS = 400;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    IEventSetPlatformCalls(&s_platform);
    IEventSetInputCalls(&s_input);
    // A whole file, or the records alone.
    if (size >= EVENT_RECORD_HEADER_BYTES && !memcmp(input, "rtve", 4)) {
        input += EVENT_RECORD_HEADER_BYTES;
        size -= EVENT_RECORD_HEADER_BYTES;
    }
    CEventContext* const context =
        IEventContextCreate(EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_QUIT_AT_END,
                            ICreate, 0, nullptr, new CFuzzPlayer(input, size), nullptr);
    ASSERT(context);
    for (int call = 0; s_idleProcs && call < STEPS; ++call) {
        // Work of the run completes again part way through.
        if (call == STEPS / 2)
            for (uint32_t bit = 0; bit < 64; ++bit)
                EventContextSignal(context, bit);
        s_ms += 17;
        IEventScheduler(s_ms, 1);
    }
    // A replay still waiting for a signal that never comes ends with all.
    if (s_idleProcs) {
        EventQuit();
        IEventScheduler(s_ms, 1);
    }
    ASSERT(!s_idleProcs);
    IEventSchedulerReset();
    IEventInputReset();
    return 0;
}
