// The mission clock, the progress bars and the score entries, and the
// server's time.
//
// Millisecond counts wrap after 49 days: every comparison of two of them is
// by the sign of their difference, and an elapsed time is the unsigned
// difference of the local count and a start.
//
// A bar message that names a bar id past the table, a bar that already
// exists (415) or one that does not (416-418) contradicts the server's own
// bookkeeping and is refused before anything changes or is announced. The
// clock and the score entries tolerate missing targets.
#include "game/mission/missioncliclock.h"
#include "game/mission/missioncliclockint.h"
#include "game/mission/missioncliint.h"

#include "engine/frame/frtree.h"
#include "net/msg/msg.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <bit>

namespace {

// Holds the mission's clock, progress bars and score entries as heap records owned by one
// MissionCliClocks, which the queries and message handlers reach through the mission context.
// Handlers write the records and may broadcast a UI message; queries read them on demand and turn
// a stored start into elapsed or remaining time. A timer word changes meaning with its running
// flag, so the two have to change together. Bars are held twice, in a table by id and in a list in
// creation order, and both must agree. Bars move only when the frame update advances them, while
// timer readings are worked out at each query.
struct Clock {
    uint32_t durationMs; // 0: counts up
    uint32_t start;      // a local ms count while running, else the frozen elapsed ms
    // MISSION_CLOCK_RUNNING decides which of its two meanings start has. Creation sets it even
    // when the server's flags lack it, and only the stop message clears it.
    uint32_t clockFlags;
    char16_t caption[MISSION_TEXT_CHARS];
};

// A bar stays at one address from creation to removal, because updates and new texts are written
// in place. The text pointers that MissionCliGetProgress gives out rely on that.
struct Bar {
    int32_t style;
    uint32_t value1;
    uint32_t value2;
    char16_t text[MISSION_TEXT_CHARS]; // empty: none
    char16_t text2[MISSION_TEXT_CHARS];
    uint32_t barId;
    // A negative rate drains the bar until the clamp holds it at 0.
    float rate;
    float fill;
};

// Unlike a bar, an entry is replaced by a new record at each set message, so no pointer into it
// may be kept past that.
struct Score {
    uint32_t scoreFlags;
    uint32_t value;
    char16_t text[MISSION_TEXT_CHARS]; // empty: none
    uint32_t value2;
    char16_t text2[MISSION_TEXT_CHARS];
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    uint32_t timer; // a local ms count while running, else the frozen elapsed ms
};

} // namespace

// Owns every record it points to, and a null pointer means there is none. Each id with a bar
// stands exactly once among the first barCount entries of barOrder, and the entries from barCount
// on are 0.
struct MissionCliClocks {
    Clock* clock;
    Bar* bars[MISSION_PROGRESS_BARS];
    // The bars' ids in creation order: the order in which they fill.
    uint32_t barOrder[MISSION_PROGRESS_BARS];
    uint32_t barCount;
    Score* scores[MISSION_SCORE_ENTRIES];
};

namespace {

MissionCliClocks* IClocks() {
    MissionCliClocks* const clocks = IMissionCliGetContext()->clocks;
    ASSERT(clocks);
    return clocks;
}

// A timer's elapsed ms and what a reader sees of it: the elapsed time
// counting up, the time left counting down, never less than 0.
uint32_t IElapsed(uint32_t word, bool running) {
    // The unsigned subtraction stays right across the wrap: a start of 4294967000 and a local
    // count of 204 give 500.
    return running ? TimeGetMs() - word : word;
}
// With a duration of 60000, an elapsed 45000 reads as 15000 and an elapsed 70000 as 0. Comparing
// before subtracting keeps an overrun from wrapping to a huge number.
uint32_t IReading(uint32_t elapsed, uint32_t durationMs) {
    if (!durationMs)
        return elapsed;
    return elapsed < durationMs ? durationMs - elapsed : 0;
}

// A bar's fill stays within 0..1; what is not a number empties it.
float IClampFill(float fill) {
    // The negated test also catches a NaN, for which every comparison is false. Positive infinity
    // passes it and becomes 1 below.
    if (!(fill > 0.0f))
        return 0.0f;
    return fill < 1.0f ? fill : 1.0f;
}

// Turns an empty stored text into the null that readers take for no text. Otherwise the result
// points into the record and lives no longer than it does.
const char16_t* ITextOrNull(const char16_t text[]) {
    return text[0] ? text : nullptr;
}

// The pointer is cleared because a null clock is how the queries and handlers know that there is
// none. Calling it without a clock does nothing.
void IFreeClock(MissionCliClocks* clocks) {
    delete clocks->clock;
    clocks->clock = nullptr;
}

// Flags of 0x5 are sent as flag0 1 and flag1 0; the running bit is not passed on. The caption
// points into the clock's own record, so the clock must outlive the broadcast.
void IBroadcastClock(const Clock& clock) {
    const MissionUiClockChanged changed = {clock.clockFlags & MISSION_CLOCK_FLAG0 ? 1u : 0u,
                                           clock.clockFlags & MISSION_CLOCK_FLAG1 ? 1u : 0u, clock.caption};
    FrameBroadcast(UI_MSG_CLOCK_CHANGED, &changed, nullptr);
}

// Only the id is sent, so a receiver has to query the bar for its state. That makes the moment
// matter: after the change for an added or changed bar, before the free for a removed one.
void IBroadcastBar(uint32_t msgId, uint32_t barId) {
    const uint32_t payload[] = {barId};
    FrameBroadcast(msgId, payload, nullptr);
}

// Takes any id: one past the table gives null just as an empty slot does, so callers need a single
// test.
Bar* IFindBar(const MissionCliClocks& clocks, uint32_t barId) {
    return barId < MISSION_PROGRESS_BARS ? clocks.bars[barId] : nullptr;
}

// The caller must have checked the id, since it indexes the table here unguarded. Removing 7 from
// the order 4, 7, 2 moves one entry down and leaves 4, 2 with a count of 2, so the remaining bars
// keep their order.
void IRemoveBar(MissionCliClocks* clocks, uint32_t barId) {
    for (uint32_t i = 0; i < clocks->barCount; ++i) {
        if (clocks->barOrder[i] != barId)
            continue;
        MemMove(&clocks->barOrder[i], &clocks->barOrder[i + 1],
                (clocks->barCount - i - 1) * sizeof(clocks->barOrder[0]));
        // The vacated last entry is zeroed because the digest reads the whole array, not just the
        // part in use.
        clocks->barOrder[--clocks->barCount] = 0;
        break;
    }
    delete clocks->bars[barId];
    clocks->bars[barId] = nullptr;
}

void ISetBarNumbers(Bar* bar, uint32_t style, uint32_t rate, uint32_t fill, uint32_t value1,
                    uint32_t value2) {
    // The wire's signed byte arrives in an unsigned word. Narrowing it restores the sign: 0xFF
    // becomes -1 and 0x7F stays 127.
    bar->style = (int8_t)style;
    // The word holds the float's bits and is reinterpreted, not converted: 0x3F000000 becomes 0.5.
    // The rate is taken as it comes; only the fill is clamped.
    bar->rate = std::bit_cast<float>(rate);
    bar->fill = IClampFill(std::bit_cast<float>(fill));
    bar->value1 = value1;
    bar->value2 = value2;
}

// Both texts are replaced together, so a message with an empty text removes the one that was
// there.
void ISetBarTexts(Bar* bar, const char16_t text[], const char16_t text2[]) {
    // The decoder leaves each text terminated inside its characters.
    StrCopy(bar->text, text, MISSION_TEXT_CHARS);
    StrCopy(bar->text2, text2, MISSION_TEXT_CHARS);
}

// The byte step of 64-bit FNV-1a, carried on from the caller's digest. The order of the calls
// counts as much as the data.
uint64_t IAdd(uint64_t digest, const void* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        digest = (digest ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
    return digest;
}

} // namespace

MissionCliClocks* IMissionCliClocksCreate() {
    MissionCliClocks* const clocks = new MissionCliClocks();
    MemZero(clocks, sizeof(*clocks));
    return clocks;
}

void IMissionCliClocksDestroy(MissionCliClocks* clocks) {
    if (!clocks)
        return;
    IMissionCliClocksReset(clocks);
    delete clocks;
}

// The block itself stays allocated, so the context's pointer to it remains valid after a map
// change. Nothing is broadcast from here.
void IMissionCliClocksReset(MissionCliClocks* clocks) {
    ASSERT(clocks);
    IFreeClock(clocks);
    // The loop variable is a reference to the slot, so that the null is written into the table and
    // not into a copy.
    for (Bar*& bar : clocks->bars) {
        delete bar;
        bar = nullptr;
    }
    MemZero(clocks->barOrder, sizeof(clocks->barOrder));
    clocks->barCount = 0;
    for (Score*& score : clocks->scores) {
        delete score;
        score = nullptr;
    }
}

uint64_t IMissionCliClocksDigest(const MissionCliClocks* clocks, uint64_t digest) {
    ASSERT(clocks);
    // Every record is zeroed whole when made: its bytes are its state.
    const uint32_t present = clocks->clock != nullptr;
    digest = IAdd(digest, &present, sizeof(present));
    if (clocks->clock)
        digest = IAdd(digest, clocks->clock, sizeof(Clock));
    digest = IAdd(digest, clocks->barOrder, sizeof(clocks->barOrder));
    digest = IAdd(digest, &clocks->barCount, sizeof(clocks->barCount));
    for (const Bar* const bar : clocks->bars) {
        // A bar needs no index in the digest because its record holds its own id.
        if (bar)
            digest = IAdd(digest, bar, sizeof(*bar));
    }
    for (uint32_t index = 0; index < MISSION_SCORE_ENTRIES; ++index) {
        if (const Score* const score = clocks->scores[index]) {
            // A score record does not know its place, so the index is mixed in. Without it the
            // same entry in slot 3 or slot 4 would give the same digest.
            digest = IAdd(digest, &index, sizeof(index));
            digest = IAdd(digest, score, sizeof(*score));
        }
    }
    return digest;
}

// Queries ------------------------------------------------------------------------

uint64_t MissionCliGetTime() {
    // The sum is taken modulo 2^64, so a negative offset moves the time back. After a reset the
    // offset is 0 and this is the local time.
    return TimeGetFileTime() + (uint64_t)IMissionCliGetContext()->serverTimeOffset;
}

bool MissionCliGetClock(uint32_t* ms) {
    ASSERT(ms);
    const Clock* const clock = IClocks()->clock;
    if (!clock) {
        *ms = 0;
        return false;
    }
    const uint32_t elapsed = IElapsed(clock->start, (clock->clockFlags & MISSION_CLOCK_RUNNING) != 0);
    *ms = IReading(elapsed, clock->durationMs);
    return true;
}

void MissionCliAdvanceProgressBars(float seconds) {
    MissionCliClocks* const clocks = IClocks();
    for (uint32_t i = 0; i < clocks->barCount; ++i) {
        Bar* const bar = clocks->bars[clocks->barOrder[i]];
        ASSERT(bar);
        // Clamping at every step keeps a full bar from storing up excess: a fill of 0.5 at rate
        // 0.25 over 3 seconds comes to 1.25 and is kept as 1.
        bar->fill = IClampFill(bar->fill + seconds * bar->rate);
    }
}

bool MissionCliGetProgress(uint32_t barId, MissionCliProgress* progress) {
    ASSERT(progress);
    MemZero(progress, sizeof(*progress));
    const Bar* const bar = IFindBar(*IClocks(), barId);
    if (!bar)
        return false;
    progress->barId = bar->barId;
    // Whether this is null is settled at the time of the query. A later text message changes the
    // characters behind the pointer, so a reader should query again on UI_MSG_PROGRESS_CHANGED.
    progress->text = ITextOrNull(bar->text);
    progress->text2 = ITextOrNull(bar->text2);
    progress->style = bar->style;
    progress->rate = bar->rate;
    progress->fill = bar->fill;
    progress->value1 = bar->value1;
    progress->value2 = bar->value2;
    return true;
}

// An index past the table counts as an absent entry. For a timed entry, value is the duration; a
// result of 0 may also mean that a countdown has run out.
uint32_t MissionCliGetScore(uint32_t index) {
    const Score* const score = index < MISSION_SCORE_ENTRIES ? IClocks()->scores[index] : nullptr;
    if (!score || !(score->scoreFlags & MISSION_SCORE_TIMED))
        return 0;
    const uint32_t elapsed = IElapsed(score->timer, (score->scoreFlags & MISSION_SCORE_RUNNING) != 0);
    return IReading(elapsed, score->value);
}

// The clock ----------------------------------------------------------------------

bool IMissionCliOnClockRemove(const void* message, void*) {
    MsgRecord<MissionMsgEmpty>(message, MISSION_MSG_CLOCK_REMOVE);
    MissionCliClocks* const clocks = IClocks();
    if (!clocks->clock)
        return true;
    IFreeClock(clocks);
    FrameBroadcast(UI_MSG_CLOCK_REMOVED, nullptr, nullptr);
    return true;
}

bool IMissionCliOnClockSet(const void* message, void*) {
    const uint32_t ms = MsgRecord<MissionMsgValue>(message, MISSION_MSG_CLOCK_SET).value;
    Clock* const clock = IClocks()->clock;
    if (!clock)
        return true;
    if (clock->clockFlags & MISSION_CLOCK_RUNNING) {
        // The server may pull a running clock back, never push it forward:
        // only a later start is taken.
        const uint32_t start = TimeGetMs() - ms;
        // With a local count of 100000 and a start of 90000, a reported 8000 gives start 92000 and
        // is taken, while 12000 gives 88000 and is dropped. The signed difference keeps this right
        // when the count wraps between the two.
        if ((int32_t)(start - clock->start) <= 0)
            return true;
        clock->start = start;
    } else {
        // A stopped clock takes any elapsed time, earlier or later, and only an unchanged one is
        // passed over without a broadcast.
        if (clock->start == ms)
            return true;
        clock->start = ms;
    }
    IBroadcastClock(*clock);
    return true;
}

bool IMissionCliOnClockCreate(const void* message, void*) {
    const MissionMsgClockCreate& msg = MsgRecord<MissionMsgClockCreate>(message, MISSION_MSG_CLOCK_CREATE);
    MissionCliClocks* const clocks = IClocks();
    if (clocks->clock) {
        // The interface lets go of the old caption before it is freed.
        FrameBroadcast(UI_MSG_CLOCK_REMOVED, nullptr, nullptr);
        IFreeClock(clocks);
    }
    Clock* const clock = new Clock();
    MemZero(clock, sizeof(*clock));
    clock->durationMs = msg.durationMs;
    clock->clockFlags = msg.flags | MISSION_CLOCK_RUNNING;
    // At a local count of 100000 and a reported 4000 ms the start is 96000. If the local count is
    // smaller than the elapsed time the start wraps below zero, and IElapsed undoes that with the
    // same arithmetic.
    clock->start = TimeGetMs() - msg.elapsedMs;
    StrCopy(clock->caption, msg.caption, MISSION_TEXT_CHARS);
    clocks->clock = clock;
    IBroadcastClock(*clock);
    return true;
}

bool IMissionCliOnClockStop(const void* message, void*) {
    const uint32_t ms = MsgRecord<MissionMsgValue>(message, MISSION_MSG_CLOCK_STOP).value;
    Clock* const clock = IClocks()->clock;
    if (!clock)
        return true;
    // Clearing the flag and storing the server's figure belong together: with only one done, a
    // reading would take a start for an elapsed time or the reverse. Nothing is broadcast; the
    // next query shows the frozen value.
    clock->clockFlags &= ~MISSION_CLOCK_RUNNING;
    clock->start = ms;
    return true;
}

bool IMissionCliOnClockText(const void* message, void*) {
    const MissionMsgClockText& msg = MsgRecord<MissionMsgClockText>(message, MISSION_MSG_CLOCK_TEXT);
    Clock* const clock = IClocks()->clock;
    if (!clock)
        return true;
    if (msg.flag)
        clock->clockFlags |= MISSION_CLOCK_FLAG0;
    else
        clock->clockFlags &= ~MISSION_CLOCK_FLAG0;
    StrCopy(clock->caption, msg.caption, MISSION_TEXT_CHARS);
    IBroadcastClock(*clock);
    return true;
}

// Progress bars ------------------------------------------------------------------

bool IMissionCliOnBarCreate(const void* message, void*) {
    const MissionMsgBarCreate& msg = MsgRecord<MissionMsgBarCreate>(message, MISSION_MSG_BAR_CREATE);
    MissionCliClocks* const clocks = IClocks();
    if (msg.barId >= MISSION_PROGRESS_BARS)
        MSG_HANDLER_REFUSE(message, "id < 32");
    if (clocks->bars[msg.barId])
        MSG_HANDLER_REFUSE(message, "id >= m_array.Count() || !m_array[id]");
    Bar* const bar = new Bar();
    MemZero(bar, sizeof(*bar));
    bar->barId = msg.barId;
    ISetBarNumbers(bar, msg.style, msg.rate, msg.fill, msg.value1, msg.value2);
    ISetBarTexts(bar, msg.text, msg.text2);
    clocks->bars[msg.barId] = bar;
    // The append stays inside the array: the slot was free, so fewer than 32 bars exist and
    // barCount is at most 31.
    clocks->barOrder[clocks->barCount++] = msg.barId;
    IBroadcastBar(UI_MSG_PROGRESS_ADDED, msg.barId);
    return true;
}

bool IMissionCliOnBarRemove(const void* message, void*) {
    const uint32_t barId = MsgRecord<MissionMsgValue>(message, MISSION_MSG_BAR_REMOVE).value;
    MissionCliClocks* const clocks = IClocks();
    // This check also guards IRemoveBar, which does not test the id itself.
    if (!IFindBar(*clocks, barId))
        MSG_HANDLER_REFUSE(message, "bar");
    // The interface may read the bar once more while it lets it go.
    IBroadcastBar(UI_MSG_PROGRESS_REMOVED, barId);
    IRemoveBar(clocks, barId);
    return true;
}

bool IMissionCliOnBarUpdate(const void* message, void*) {
    const MissionMsgBarUpdate& msg = MsgRecord<MissionMsgBarUpdate>(message, MISSION_MSG_BAR_UPDATE);
    Bar* const bar = IFindBar(*IClocks(), msg.barId);
    if (!bar)
        MSG_HANDLER_REFUSE(message, "bar");
    // The bar's texts and its place in the filling order are left alone.
    ISetBarNumbers(bar, msg.style, msg.rate, msg.fill, msg.value1, msg.value2);
    IBroadcastBar(UI_MSG_PROGRESS_CHANGED, msg.barId);
    return true;
}

bool IMissionCliOnBarText(const void* message, void*) {
    const MissionMsgBarText& msg = MsgRecord<MissionMsgBarText>(message, MISSION_MSG_BAR_TEXT);
    Bar* const bar = IFindBar(*IClocks(), msg.barId);
    if (!bar)
        MSG_HANDLER_REFUSE(message, "bar");
    ISetBarTexts(bar, msg.text, msg.text2);
    IBroadcastBar(UI_MSG_PROGRESS_CHANGED, msg.barId);
    return true;
}

// Score entries ------------------------------------------------------------------

namespace {

// The decoder holds an index to its byte on the wire.
Score*& IScoreSlot(uint32_t index) {
    // Returns the slot itself by reference, so that callers can put in or clear the record; it
    // holds null for an entry not set.
    ASSERT(index < MISSION_SCORE_ENTRIES);
    return IClocks()->scores[index];
}

} // namespace

bool IMissionCliOnScoreSet(const void* message, void*) {
    const MissionMsgScoreSet& msg = MsgRecord<MissionMsgScoreSet>(message, MISSION_MSG_SCORE_SET);
    Score*& slot = IScoreSlot(msg.index);
    delete slot;
    Score* const score = new Score();
    MemZero(score, sizeof(*score));
    score->scoreFlags = msg.flags;
    score->value = msg.value;
    StrCopy(score->text, msg.text, MISSION_TEXT_CHARS);
    score->value2 = msg.value2;
    StrCopy(score->text2, msg.text2, MISSION_TEXT_CHARS);
    score->value3 = msg.value3;
    score->value4 = msg.value4;
    score->value5 = msg.value5;
    if (score->scoreFlags & MISSION_SCORE_TIMED) {
        // The server's flags decide whether an entry is timed, and a timed one starts running at
        // once from zero elapsed. Others keep a timer of 0 that MissionCliGetScore never reads.
        score->scoreFlags |= MISSION_SCORE_RUNNING;
        score->timer = TimeGetMs();
    }
    slot = score;
    // Built on the stack with pointers into the new record, so a receiver must copy what it wants
    // to keep.
    const MissionCliScoreEntry entry = {score->scoreFlags,
                                        score->value,
                                        ITextOrNull(score->text),
                                        score->value2,
                                        ITextOrNull(score->text2),
                                        score->value3,
                                        score->value4,
                                        score->value5};
    const MissionUiScoreChanged changed = {msg.index, &entry};
    FrameBroadcast(UI_MSG_SCORE_CHANGED, &changed, nullptr);
    return true;
}

bool IMissionCliOnScoreRemove(const void* message, void*) {
    const uint32_t index = MsgRecord<MissionMsgValue>(message, MISSION_MSG_SCORE_REMOVE).value;
    Score*& slot = IScoreSlot(index);
    // Deleting null is harmless, so an entry that was never set is accepted too, and the removal
    // is still broadcast.
    delete slot;
    slot = nullptr;
    const uint32_t payload[] = {index};
    FrameBroadcast(UI_MSG_SCORE_REMOVED, payload, nullptr);
    return true;
}

bool IMissionCliOnScoreStart(const void* message, void*) {
    const MissionMsgScoreTimer& msg = MsgRecord<MissionMsgScoreTimer>(message, MISSION_MSG_SCORE_START);
    Score* const score = IScoreSlot(msg.index);
    // Goes on only for a timed entry that is stopped. Converting a running one again would turn
    // its start back into an elapsed time. A frozen 5000 at a local count of 60000 becomes the
    // start 55000, from which IElapsed reads 5000 again.
    if (!score || (score->scoreFlags & (MISSION_SCORE_TIMED | MISSION_SCORE_RUNNING)) != MISSION_SCORE_TIMED)
        return true;
    // The timer resumes from its frozen elapsed time.
    score->timer = TimeGetMs() - score->timer;
    score->scoreFlags |= MISSION_SCORE_RUNNING;
    return true;
}

bool IMissionCliOnScoreStop(const void* message, void*) {
    const MissionMsgScoreTimer& msg = MsgRecord<MissionMsgScoreTimer>(message, MISSION_MSG_SCORE_STOP);
    Score* const score = IScoreSlot(msg.index);
    constexpr uint32_t RUNNING = MISSION_SCORE_TIMED | MISSION_SCORE_RUNNING;
    if (!score || (score->scoreFlags & RUNNING) != RUNNING)
        return true;
    // The server's figure replaces whatever the local count had reached, so any drift between the
    // two ends here.
    score->timer = msg.ms;
    score->scoreFlags &= ~MISSION_SCORE_RUNNING;
    return true;
}
