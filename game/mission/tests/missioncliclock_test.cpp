// The mission clock, the progress bars, the score entries and the server's
// time over the real game connection to the fake game server: what each
// message does to them, what the interface reads and hears, the refusals,
// and the map-change reset. The context's clock moves only as the tests
// move it.
#include <gtest/gtest.h>

#include "game/mission/missioncli.h"
#include "game/mission/missioncliclock.h"
#include "game/mission/missioncliint.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missioncliseam.h"

#include "net/gamelib/gcgame.h"
#include "net/msg/msg.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/str.h"
#include "tests/support/testarchive.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testlog.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies a record's raw bytes, so that messages of different types can stand in one table and be
// sent by size and address.
template <class T>
std::vector<uint8_t> Bytes(const T& record) {
    const uint8_t* const first = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(first, first + sizeof(record));
}

// The messages carry a float as the 32-bit word of its representation, not as a converted number:
// 0.5 travels as 0x3F000000. The memcpy keeps the bits as they are, which also lets infinities and
// values that are no number through.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::u16string Text(const char16_t* text) {
    return text ? text : u"(null)";
}

MissionMsgClockCreate ClockCreate(const char16_t caption[], uint32_t flags, uint32_t elapsedMs,
                                  uint32_t durationMs) {
    // The caption starts out all zero and is copied in afterwards, bounded by the size of the
    // record's array. The other builders treat their texts alike.
    MissionMsgClockCreate record = {MISSION_MSG_CLOCK_CREATE, {}, flags, elapsedMs, durationMs};
    StrCopy(record.caption, caption, MISSION_TEXT_CHARS);
    return record;
}

MissionMsgClockText ClockText(const char16_t caption[], uint32_t flag) {
    MissionMsgClockText record = {MISSION_MSG_CLOCK_TEXT, {}, flag};
    StrCopy(record.caption, caption, MISSION_TEXT_CHARS);
    return record;
}

MissionMsgBarCreate BarCreate(uint32_t barId, const char16_t text[], const char16_t text2[], uint32_t style,
                              float rate, float fill, uint32_t value1 = 0, uint32_t value2 = 0) {
    // Braces fill the fields by position, so their order here must follow the record's. Rate and
    // fill go in as bit patterns, since a plain conversion would turn 0.5 into 0.
    MissionMsgBarCreate record = {
        MISSION_MSG_BAR_CREATE, barId, {}, {}, style, Bits(rate), Bits(fill), value1, value2};
    StrCopy(record.text, text, MISSION_TEXT_CHARS);
    StrCopy(record.text2, text2, MISSION_TEXT_CHARS);
    return record;
}

MissionMsgBarText BarText(uint32_t barId, const char16_t text[], const char16_t text2[]) {
    MissionMsgBarText record = {MISSION_MSG_BAR_TEXT, barId, {}, {}};
    StrCopy(record.text, text, MISSION_TEXT_CHARS);
    StrCopy(record.text2, text2, MISSION_TEXT_CHARS);
    return record;
}

MissionMsgScoreSet ScoreSet(uint32_t index, uint32_t flags, uint32_t value, const char16_t text[],
                            const char16_t text2[]) {
    // The fixed 20, 30, 40 and 50 become value2 to value5. They differ from one another so that a
    // mix-up on the way to the interface shows in ScoreHeard.
    MissionMsgScoreSet record = {MISSION_MSG_SCORE_SET, index, flags, value, {}, 20, {}, 30, 40, 50};
    StrCopy(record.text, text, MISSION_TEXT_CHARS);
    StrCopy(record.text2, text2, MISSION_TEXT_CHARS);
    return record;
}

// The clock as the interface heard it, the caption copied while it lived.
struct ClockHeard {
    // Two flags of the creation message, heard separately: 0x2 arrives as 0 and 1, 0x1 as 1 and 0.
    // The second one marks a clock that counts down; the caption message changes the first.
    uint32_t flag0;
    uint32_t flag1;
    std::u16string caption;
    bool operator==(const ClockHeard& other) const = default;
};
// Lets gtest print a clock when a comparison fails. Each character is narrowed to one byte, which
// is enough for the plain ASCII captions used here.
std::ostream& operator<<(std::ostream& out, const ClockHeard& clock) {
    return out << clock.flag0 << " " << clock.flag1 << " "
               << std::string(clock.caption.begin(), clock.caption.end());
}

// An entry as it was at the moment of the broadcast. The message merely points to the client's
// entry, which a later message may replace, so numbers and texts are copied.
struct ScoreHeard {
    uint32_t index;
    uint32_t scoreFlags;
    uint32_t value;
    std::u16string text;
    uint32_t value2;
    std::u16string text2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    bool operator==(const ScoreHeard& other) const = default;
};

// The number beside a broadcast is how many bytes of its payload the spy keeps: the 4 of a bar or
// entry id, or none. Payloads that hold pointers are listed with 0 and are copied by OnBroadcast
// instead.
const std::map<uint32_t, uint32_t> kBroadcasts = {
    {UI_MSG_CLOCK_REMOVED, 0},    {UI_MSG_CLOCK_CHANGED, 0},    {UI_MSG_PROGRESS_ADDED, 4},
    {UI_MSG_PROGRESS_REMOVED, 4}, {UI_MSG_PROGRESS_CHANGED, 4}, {UI_MSG_SCORE_CHANGED, 0},
    {UI_MSG_SCORE_REMOVED, 4},
};

// Runs the client against the fake server: Push sends a record through the session, the client's
// handler changes its state, and what it broadcasts reaches both the spy's list and OnBroadcast.
// The tests then compare the queries, the broadcasts and the state digest.
class MissionCliClockTest : public CTestGameFixture {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("missionclock");
        ASSERT_NE(nullptr, m_archive);
        OpenGame(kBroadcasts, TestGameClock::CONTEXT);
        // Set before the connection is made, so that no broadcast can pass before the hook is in
        // place.
        m_spy->onBroadcast = [this](uint32_t msgId, const void* msg) { OnBroadcast(msgId, msg); };
        ConnectGame();
    }
    void TearDown() override {
        CloseGame();
        if (m_archive)
            FileCloseArchive(m_archive);
        ExeTeardown();
    }

    // Runs while the client is still inside its broadcast, the one time at which the pointers in
    // the payload are known to be good. The message id alone tells which type the payload has.
    void OnBroadcast(uint32_t msgId, const void* msg) {
        if (msgId == UI_MSG_CLOCK_CHANGED) {
            const MissionUiClockChanged& clock = *static_cast<const MissionUiClockChanged*>(msg);
            m_clocks.push_back({clock.flag0, clock.flag1, clock.caption});
        } else if (msgId == UI_MSG_SCORE_CHANGED) {
            const MissionUiScoreChanged& changed = *static_cast<const MissionUiScoreChanged*>(msg);
            const MissionCliScoreEntry& e = *changed.entry;
            m_scores.push_back({changed.index, e.scoreFlags, e.value, Text(e.text), e.value2, Text(e.text2),
                                e.value3, e.value4, e.value5});
        } else if (msgId == UI_MSG_PROGRESS_REMOVED) {
            // Asks for the bar from within its removal, to find out whether the interface can
            // still read it then.
            MissionCliProgress progress;
            m_removedBarReadable = MissionCliGetProgress(*static_cast<const uint32_t*>(msg), &progress);
        }
    }

    template <class T>
    void Push(const T& record) {
        m_session->Push(record);
        ASSERT_FALSE(m_session->IsClosed());
    }
    // Moves the local millisecond count to ms, forwards across the wrap if
    // need be.
    static void AdvanceTo(uint32_t ms) { TimeAdvance(ms - TimeGetMs()); }
    static uint32_t Clock() {
        // A value no test expects, so a query that reports success without writing the time is
        // noticed.
        uint32_t ms = 0xDEAD;
        EXPECT_TRUE(MissionCliGetClock(&ms));
        return ms;
    }
    static MissionCliProgress Progress(uint32_t barId) {
        MissionCliProgress progress;
        EXPECT_TRUE(MissionCliGetProgress(barId, &progress)) << barId;
        return progress;
    }
    // Hands over what was heard since the last call and leaves the list empty, so each check
    // covers its own step alone.
    std::vector<ClockHeard> TakeClocks() {
        std::vector<ClockHeard> clocks;
        clocks.swap(m_clocks);
        return clocks;
    }

    HArchive m_archive = nullptr;
    std::vector<ClockHeard> m_clocks;
    // Not emptied within a test: a check has to list the entries heard since the test began.
    std::vector<ScoreHeard> m_scores;
    // Starts false, so it turns true only if the bar could be read during the broadcast.
    bool m_removedBarReadable = false;
};

TEST(MissionCliClockTable, EachRecordIsItsDescriptorsSize) {
    // The handlers read a message through these structs, so a struct of another size than its
    // descriptor's record would make them read the wrong fields. Messages with a single number
    // share MissionMsgValue.
    const TestRecordSize kSizes[] = {
        {MISSION_MSG_CLOCK_REMOVE, sizeof(MissionMsgEmpty)},
        {MISSION_MSG_CLOCK_SET, sizeof(MissionMsgValue)},
        {MISSION_MSG_CLOCK_CREATE, sizeof(MissionMsgClockCreate)},
        {MISSION_MSG_CLOCK_STOP, sizeof(MissionMsgValue)},
        {MISSION_MSG_CLOCK_TEXT, sizeof(MissionMsgClockText)},
        {MISSION_MSG_BAR_CREATE, sizeof(MissionMsgBarCreate)},
        {MISSION_MSG_BAR_REMOVE, sizeof(MissionMsgValue)},
        {MISSION_MSG_BAR_UPDATE, sizeof(MissionMsgBarUpdate)},
        {MISSION_MSG_BAR_TEXT, sizeof(MissionMsgBarText)},
        {MISSION_MSG_SCORE_SET, sizeof(MissionMsgScoreSet)},
        {MISSION_MSG_SCORE_REMOVE, sizeof(MissionMsgValue)},
        {MISSION_MSG_SCORE_START, sizeof(MissionMsgScoreTimer)},
        {MISSION_MSG_SCORE_STOP, sizeof(MissionMsgScoreTimer)},
    };
    TestExpectRecvSizes(kSizes);
}

TEST_F(MissionCliClockTest, TheServersTimeIsTheLocalTimeMovedByTheOffset) {
    const uint64_t now = TimeGetFileTime();
    // Without word from the server the offset is 0. Exact comparisons work here because the clock
    // stands still between calls to TimeAdvance.
    EXPECT_EQ(now, MissionCliGetTime());
    const auto reload = [](uint64_t serverTime) {
        MissionMsgMapReload record = {MISSION_MSG_MAP_RELOAD, {0x7A0101, 0, 0, 0, 0, 0}, {}};
        // The time goes out low byte first: byte 0 holds bits 0 to 7, byte 1 bits 8 to 15, and so
        // on.
        for (uint32_t i = 0; i < MISSION_SERVER_TIME_BYTES; ++i)
            record.serverTime[i] = (uint8_t)(serverTime >> (8 * i));
        return record;
    };
    Push(reload(now + 36000000000ull));
    EXPECT_EQ(now + 36000000000ull, MissionCliGetTime());
    TimeAdvance(1500);
    EXPECT_EQ(TimeGetFileTime() + 36000000000ull, MissionCliGetTime()) << "it runs with the local clock";
    // The new offset takes the place of the old one and is not added to it, and it may be
    // negative: here it is -5.
    Push(reload(TimeGetFileTime() - 5));
    EXPECT_EQ(TimeGetFileTime() - 5, MissionCliGetTime()) << "a server behind the client";
}

TEST_F(MissionCliClockTest, WithoutAClockOnlyItsCreationDoesAnything) {
    uint32_t ms = 0xDEAD;
    EXPECT_FALSE(MissionCliGetClock(&ms));
    // A failed query still writes 0 over the value set above, so a caller that ignores the result
    // shows no leftover time.
    EXPECT_EQ(0u, ms);
    const uint64_t before = IMissionCliGetStateDigest();
    // Messages for a clock that does not exist are let pass without a change, a broadcast or a
    // closed connection. Bars are stricter: there the same situation ends the session.
    Push(MissionMsgEmpty{MISSION_MSG_CLOCK_REMOVE});
    Push(MissionMsgValue{MISSION_MSG_CLOCK_SET, 10});
    Push(MissionMsgValue{MISSION_MSG_CLOCK_STOP, 10});
    Push(ClockText(u"Nobody", 1));
    EXPECT_EQ(before, IMissionCliGetStateDigest());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
}

// One clock through its life: counting down, pulled back, captioned,
// frozen, set while frozen, replaced by one counting up, removed.
TEST_F(MissionCliClockTest, TheClockCountsDownToZeroAndNeverBelow) {
    // Gives the local count a known value above the elapsed 1000 ms, so the start it implies,
    // 49000, lies on this side of the wrap.
    AdvanceTo(50000);
    Push(ClockCreate(u"Hold the gate", 0x2, 1000, 5000));
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CLOCK_CHANGED, {}}}), m_spy->Take());
    EXPECT_EQ((std::vector<ClockHeard>{{0, 1, u"Hold the gate"}}), TakeClocks());
    // Counting down, the clock reads duration less elapsed: 5000 - 1000 = 4000. After 3999 ms it
    // reads 1, after one more 0.
    EXPECT_EQ(4000u, Clock());
    TimeAdvance(3999);
    EXPECT_EQ(1u, Clock());
    TimeAdvance(1);
    EXPECT_EQ(0u, Clock());
    // The elapsed time is now 7500 of 5000. An unsigned subtraction would give a huge number here,
    // so the reading has to stop at 0.
    TimeAdvance(2500);
    EXPECT_EQ(0u, Clock()) << "past its duration";

    // Taken because 2000 is less than the 7500 that have run, which leaves 5000 - 2000 = 3000.
    Push(MissionMsgValue{MISSION_MSG_CLOCK_SET, 2000});
    EXPECT_EQ(3000u, Clock()) << "pulled back";
    EXPECT_EQ((std::vector<ClockHeard>{{0, 1, u"Hold the gate"}}), TakeClocks());
    m_spy->Take();

    // The 7 is heard as 1, and the flag for counting down stays as the creation set it. The next
    // message repeats the caption and changes the flag alone, which is announced too.
    Push(ClockText(u"Hold the inner gate", 7));
    EXPECT_EQ((std::vector<ClockHeard>{{1, 1, u"Hold the inner gate"}}), TakeClocks());
    Push(ClockText(u"Hold the inner gate", 0));
    EXPECT_EQ((std::vector<ClockHeard>{{0, 1, u"Hold the inner gate"}}), TakeClocks());
    m_spy->Take();

    // Frozen, it reads the same however time goes, and nobody is told.
    Push(MissionMsgValue{MISSION_MSG_CLOCK_STOP, 1500});
    TimeAdvance(10000);
    EXPECT_EQ(3500u, Clock());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    // Set while frozen: taken either way, announced when it changed.
    const uint64_t frozen = IMissionCliGetStateDigest();
    // The same time as the frozen one, so neither the state nor the interface hears of it.
    Push(MissionMsgValue{MISSION_MSG_CLOCK_SET, 1500});
    EXPECT_EQ(frozen, IMissionCliGetStateDigest());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    // Forwards from 1500 to 4800, which a running clock would ignore. The reading becomes 5000 -
    // 4800 = 200.
    Push(MissionMsgValue{MISSION_MSG_CLOCK_SET, 4800});
    EXPECT_EQ(200u, Clock());
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CLOCK_CHANGED, {}}}), m_spy->Take());
    TakeClocks();

    // A new clock replaces the old one, which the interface lets go first.
    Push(ClockCreate(u"Survive", 0x1, 250, 0));
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CLOCK_REMOVED, {}}, {UI_MSG_CLOCK_CHANGED, {}}}),
              m_spy->Take());
    EXPECT_EQ((std::vector<ClockHeard>{{1, 0, u"Survive"}}), TakeClocks());
    TimeAdvance(100000);
    EXPECT_EQ(100250u, Clock()) << "counting up";

    Push(MissionMsgEmpty{MISSION_MSG_CLOCK_REMOVE});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_CLOCK_REMOVED, {}}}), m_spy->Take());
    uint32_t ms = 0xDEAD;
    EXPECT_FALSE(MissionCliGetClock(&ms));
    EXPECT_EQ(0u, ms);
}

// A running clock takes a new elapsed time only when it is smaller than its
// own: a later start. The local count may wrap between the two starts.
TEST_F(MissionCliClockTest, TheServerMayPullARunningClockBackButNeverPushItForward) {
    struct Case {
        const char* title;
        uint32_t createdAt; // the local ms count at 383, elapsed 0
        uint32_t later;     // ms until 382
        uint32_t ms;        // 382's elapsed time
        uint32_t reading;   // the clock after it
        bool taken;
    };
    // In the first row the start moves from 10000 to 15000 - 2000 = 13000. Across the wrap the
    // count is 0x100 and the new start 0x9C, which is later than 0xFFFFFF00 though the smaller
    // number. In the last row the start would be 0xFFFFFEA0, earlier than 0x80 though the larger
    // number. Comparing the starts as plain numbers would get both wrong.
    const Case kCases[] = {
        {"a smaller elapsed time pulls it back", 10000, 5000, 2000, 2000, true},
        {"a larger one is ignored", 10000, 5000, 8000, 5000, false},
        {"the same one changes nothing", 10000, 5000, 5000, 5000, false},
        {"pulled back across the wrap", 0xFFFFFF00, 0x200, 100, 100, true},
        {"not pushed forward across the wrap", 0x80, 0x20, 0x200, 0x20, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // The clock of the test only runs forwards, so a row with a smaller count than the one
        // before is reached by going round through the wrap.
        AdvanceTo(c.createdAt);
        Push(ClockCreate(u"Race", 0, 0, 0));
        TimeAdvance(c.later);
        // Drops what the creation announced, which from the second row on includes the removal of
        // the previous row's clock.
        m_spy->Take();
        const uint64_t before = IMissionCliGetStateDigest();
        Push(MissionMsgValue{MISSION_MSG_CLOCK_SET, c.ms});
        EXPECT_EQ(c.reading, Clock());
        const std::vector<TestBroadcast> announced = {{UI_MSG_CLOCK_CHANGED, {}}};
        EXPECT_EQ(c.taken ? announced : std::vector<TestBroadcast>{}, m_spy->Take());
        // The digest must change exactly when the message was taken; time passing by itself is not
        // at issue, since none passes between the two readings.
        EXPECT_EQ(!c.taken, before == IMissionCliGetStateDigest());
    }
}

// Each row: a bar made with a rate and a fill, then frames of the given
// seconds: its fill after them.
TEST_F(MissionCliClockTest, ABarsFillStaysWithinZeroAndOne) {
    // A comparison with a value that is no number is false either way, so a plain clamp to 0 and 1
    // could let it through. The rows pin down that it ends as 0.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* title;
        float rate;
        float fill;
        std::vector<float> frames;
        float after;
    };
    // A frame adds rate times seconds and then limits the sum: 0.5 + 0.25 = 0.75, and three such
    // frames would give 1.25, which is held at 1. The finite fills are sums of powers of two, so
    // they can be compared exactly.
    const Case kCases[] = {
        {"fills at its rate", 0.25f, 0.5f, {1.0f}, 0.75f},
        {"stops full", 0.25f, 0.5f, {1.0f, 1.0f, 1.0f}, 1.0f},
        {"a negative rate empties it to 0 and it stays there", -0.5f, 0.25f, {1.0f, 1.0f}, 0.0f},
        {"a frame of no time changes nothing", 3.0f, 0.5f, {0.0f}, 0.5f},
        {"a fill past 1 arrives as 1", 0.0f, 5.0f, {}, 1.0f},
        {"a negative fill arrives as 0", 0.0f, -5.0f, {}, 0.0f},
        {"a fill that is no number arrives as 0", 0.0f, kNaN, {}, 0.0f},
        {"a rate that is no number empties it", kNaN, 0.5f, {0.5f}, 0.0f},
        {"an endless rate fills it at once", kInf, 0.0f, {0.001f}, 1.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        Push(BarCreate(7, u"Ore", u"", 0, c.rate, c.fill));
        for (const float seconds : c.frames)
            MissionCliAdvanceProgressBars(seconds);
        EXPECT_EQ(c.after, Progress(7).fill);
        // The rows share id 7, and creating a bar whose id is taken is refused, so each row has to
        // free it.
        Push(MissionMsgValue{MISSION_MSG_BAR_REMOVE, 7});
    }
}

TEST_F(MissionCliClockTest, BarsAreMadeChangedReadAndRemoved) {
    // Style 0xFE is read as a signed byte, -2. Bar 31 below has the highest id allowed.
    Push(BarCreate(3, u"Ore", u"", 0xFE, 0.25f, 0.5f, 7, 8));
    Push(BarCreate(31, u"", u"Wood", 5, -0.125f, 1.0f, 9, 10));
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_PROGRESS_ADDED, TestBroadcastWords({3})},
                                          {UI_MSG_PROGRESS_ADDED, TestBroadcastWords({31})}}),
              m_spy->Take());
    MissionCliProgress bar = Progress(3);
    EXPECT_EQ(3u, bar.barId);
    EXPECT_EQ(u"Ore", Text(bar.text));
    EXPECT_EQ(nullptr, bar.text2) << "an empty text is none";
    EXPECT_EQ(-2, bar.style) << "a signed byte";
    EXPECT_EQ(0.25f, bar.rate);
    EXPECT_EQ(0.5f, bar.fill);
    EXPECT_EQ(7u, bar.value1);
    EXPECT_EQ(8u, bar.value2);
    bar = Progress(31);
    EXPECT_EQ(nullptr, bar.text);
    EXPECT_EQ(u"Wood", Text(bar.text2));
    EXPECT_EQ(5, bar.style);

    // Two seconds for both bars: 0.5 + 2 * 0.25 = 1 and 1 - 2 * 0.125 = 0.75. Frames are not
    // broadcast, as the list taken further down shows, so the interface has to read the fill
    // itself.
    MissionCliAdvanceProgressBars(2.0f);
    EXPECT_EQ(1.0f, Progress(3).fill);
    EXPECT_EQ(0.75f, Progress(31).fill);

    // An update replaces style, rate, fill and the two values and leaves the texts; the text
    // message after it does the opposite. Each is announced as one change.
    Push(MissionMsgBarUpdate{MISSION_MSG_BAR_UPDATE, 3, 0x7F, Bits(-1.0f), Bits(0.5f), 11, 12});
    bar = Progress(3);
    EXPECT_EQ(127, bar.style);
    EXPECT_EQ(-1.0f, bar.rate);
    EXPECT_EQ(0.5f, bar.fill);
    EXPECT_EQ(11u, bar.value1);
    EXPECT_EQ(12u, bar.value2);
    EXPECT_EQ(u"Ore", Text(bar.text)) << "the texts stay";
    Push(BarText(3, u"", u"Iron"));
    bar = Progress(3);
    EXPECT_EQ(nullptr, bar.text);
    EXPECT_EQ(u"Iron", Text(bar.text2));
    EXPECT_EQ(127, bar.style) << "the numbers stay";
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_PROGRESS_CHANGED, TestBroadcastWords({3})},
                                          {UI_MSG_PROGRESS_CHANGED, TestBroadcastWords({3})}}),
              m_spy->Take());

    Push(MissionMsgValue{MISSION_MSG_BAR_REMOVE, 3});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_PROGRESS_REMOVED, TestBroadcastWords({3})}}),
              m_spy->Take());
    EXPECT_TRUE(m_removedBarReadable) << "the interface reads the bar while it lets it go";
    MissionCliProgress gone;
    // Filled with junk first, so that the comparison proves the failed query cleared the whole
    // struct and did not just leave it alone.
    memset(&gone, 0xAB, sizeof(gone));
    EXPECT_FALSE(MissionCliGetProgress(3, &gone));
    const MissionCliProgress zero = {};
    EXPECT_EQ(0, memcmp(&zero, &gone, sizeof(gone)));
    // The first id past the table is answered like an absent bar.
    EXPECT_FALSE(MissionCliGetProgress(MISSION_PROGRESS_BARS, &gone));

    // Its id is free again; the other bar still fills.
    Push(BarCreate(3, u"Gold", u"", 0, 0.0f, 0.0f));
    // Bar 31 goes from 0.75 to 0.5 in two seconds, while the new bar 3 has a rate of 0 and took
    // nothing over from the old one.
    MissionCliAdvanceProgressBars(2.0f);
    EXPECT_EQ(0.5f, Progress(31).fill);
    EXPECT_EQ(0.0f, Progress(3).fill);
}

// Bar messages that contradict the bars the client holds close the
// connection with one line, before anything changes or is announced.
TEST_F(MissionCliClockTest, BarContradictionsAreRefused) {
    // Each row closes its connection, so the fixture's own session makes way for one session per
    // row.
    m_session.reset();
    struct Case {
        const char* line;
        std::vector<uint8_t> record;
    };
    // Ids 32 and 255 lie past the table, 4 is already taken by the bar made below, and 5 is not in
    // use. A removal of 200, which is past the table, is refused in the same words as one of an
    // unused id.
    const Case kCases[] = {
        {"Msg: message 415 refused: id < 32; reading stops", Bytes(BarCreate(32, u"", u"", 0, 0, 0))},
        {"Msg: message 415 refused: id < 32; reading stops", Bytes(BarCreate(255, u"", u"", 0, 0, 0))},
        {"Msg: message 415 refused: id >= m_array.Count() || !m_array[id]; reading stops",
         Bytes(BarCreate(4, u"Again", u"", 0, 0, 0))},
        {"Msg: message 416 refused: bar; reading stops", Bytes(MissionMsgValue{MISSION_MSG_BAR_REMOVE, 5})},
        {"Msg: message 417 refused: bar; reading stops",
         Bytes(MissionMsgBarUpdate{MISSION_MSG_BAR_UPDATE, 5, 0, 0, 0, 0, 0})},
        {"Msg: message 418 refused: bar; reading stops", Bytes(BarText(5, u"a", u"b"))},
        {"Msg: message 416 refused: bar; reading stops", Bytes(MissionMsgValue{MISSION_MSG_BAR_REMOVE, 200})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        // Clears the bar of the row before; otherwise making bar 4 again would itself be refused
        // and close the session too early.
        IMissionCliResetForTest();
        CTestGameSession session;
        ASSERT_TRUE(session.IsConnected());
        session.Push(BarCreate(4, u"Ore", u"", 0, 0.5f, 0.5f));
        ASSERT_FALSE(session.IsClosed());
        m_spy->Take();
        // Read after the legal bar is in place, so the comparison shows that the refused message
        // changed nothing at all.
        const uint64_t before = IMissionCliGetStateDigest();
        CTestLogCapture log;
        // Sent as raw bytes and without the fixture's Push, which would take the closing for a
        // failure.
        session.Push((uint32_t)c.record.size(), c.record.data());
        ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
        EXPECT_EQ(GC_GAME_CLOSED_DAMAGED, session.ClosedReason());
        EXPECT_EQ(before, IMissionCliGetStateDigest());
        // The first count rules out a second refusal of any kind, the next one checks that the
        // single line is the one expected.
        EXPECT_EQ(1u, log.CountLines("refused")) << log.Text();
        EXPECT_EQ(1u, log.CountLines(c.line)) << log.Text();
        EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    }
}

// A timed entry through its life: running from its setting, stopped,
// stopped again, resumed, resumed again, run out.
TEST_F(MissionCliClockTest, AScoreEntrysTimerRunsStopsAndResumes) {
    AdvanceTo(1000);
    // The 0x2 in the flags makes the entry timed, and a value above 0 is counted down from. The
    // client adds MISSION_SCORE_RUNNING itself, so the interface hears more flags than were sent.
    Push(ScoreSet(5, 0x3, 10000, u"Flags", u""));
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_SCORE_CHANGED, {}}}), m_spy->Take());
    EXPECT_EQ((std::vector<ScoreHeard>{
                  {5, 0x3 | MISSION_SCORE_RUNNING, 10000, u"Flags", 20, u"(null)", 30, 40, 50}}),
              m_scores);
    EXPECT_EQ(10000u, MissionCliGetScore(5));
    TimeAdvance(4000);
    EXPECT_EQ(6000u, MissionCliGetScore(5));

    // The server's 3000 ms count, not the 4000 that ran here: the entry goes from 6000 back up to
    // 10000 - 3000 = 7000.
    Push(MissionMsgScoreTimer{MISSION_MSG_SCORE_STOP, 5, 3000});
    TimeAdvance(5000);
    EXPECT_EQ(7000u, MissionCliGetScore(5)) << "frozen at 3000 ms";
    const uint64_t stopped = IMissionCliGetStateDigest();
    Push(MissionMsgScoreTimer{MISSION_MSG_SCORE_STOP, 5, 100});
    EXPECT_EQ(stopped, IMissionCliGetStateDigest()) << "a stopped timer is not stopped again";

    // The time in the message is ignored on a resume. The timer goes on from the 3000 it was
    // stopped at, so a second later it reads 10000 - 4000 = 6000.
    Push(MissionMsgScoreTimer{MISSION_MSG_SCORE_START, 5, 0xFFFF});
    TimeAdvance(1000);
    EXPECT_EQ(6000u, MissionCliGetScore(5)) << "resumed from 3000 ms";
    const uint64_t running = IMissionCliGetStateDigest();
    // Taking this 0 would start the countdown over at 10000; the digest shows that it is not
    // taken.
    Push(MissionMsgScoreTimer{MISSION_MSG_SCORE_START, 5, 0});
    EXPECT_EQ(running, IMissionCliGetStateDigest()) << "a running timer keeps its start";
    TimeAdvance(500);
    EXPECT_EQ(5500u, MissionCliGetScore(5));
    TimeAdvance(5500);
    EXPECT_EQ(0u, MissionCliGetScore(5));
    // The elapsed time is now above 0x80000000, which read as a signed number is negative. The
    // score must still be 0.
    TimeAdvance(0x7FFFFFFF);
    EXPECT_EQ(0u, MissionCliGetScore(5)) << "run out, never wrapped";
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take()) << "the timers are not announced";
}

TEST_F(MissionCliClockTest, ScoreEntriesAreSetReplacedAndRemoved) {
    // Counting up, untimed and absent entries.
    Push(ScoreSet(0, 0x2, 0, u"", u"Time"));
    // Not timed, so its value of 9000 goes to the interface but not into MissionCliGetScore. Entry
    // 0 is timed with a value of 0 and therefore counts up.
    Push(ScoreSet(255, 0x1, 9000, u"Kills", u"Deaths"));
    TimeAdvance(1234);
    EXPECT_EQ(1234u, MissionCliGetScore(0));
    EXPECT_EQ(0u, MissionCliGetScore(255)) << "not timed";
    EXPECT_EQ(0u, MissionCliGetScore(7)) << "absent";
    EXPECT_EQ(0u, MissionCliGetScore(MISSION_SCORE_ENTRIES));
    const uint64_t before = IMissionCliGetStateDigest();
    // Entry 255 has no timer and entry 7 does not exist. Both messages are let pass for either
    // one, without a change and without closing the connection.
    Push(MissionMsgScoreTimer{MISSION_MSG_SCORE_START, 255, 0});
    Push(MissionMsgScoreTimer{MISSION_MSG_SCORE_STOP, 255, 0});
    Push(MissionMsgScoreTimer{MISSION_MSG_SCORE_START, 7, 0});
    Push(MissionMsgScoreTimer{MISSION_MSG_SCORE_STOP, 7, 0});
    EXPECT_EQ(before, IMissionCliGetStateDigest()) << "only timed entries have timers";

    // A set entry replaces the old one whole, its timer too.
    Push(ScoreSet(0, 0x1, 77, u"Gold", u""));
    // The new entry is not timed, so the 1234 ms of the old one are gone and its 77 is not a timer
    // reading.
    EXPECT_EQ(0u, MissionCliGetScore(0));
    EXPECT_EQ((std::vector<ScoreHeard>{
                  {0, 0x2 | MISSION_SCORE_RUNNING, 0, u"(null)", 20, u"Time", 30, 40, 50},
                  {255, 0x1, 9000, u"Kills", 20, u"Deaths", 30, 40, 50},
                  {0, 0x1, 77, u"Gold", 20, u"(null)", 30, 40, 50},
              }),
              m_scores);
    m_spy->Take();

    Push(MissionMsgValue{MISSION_MSG_SCORE_REMOVE, 255});
    // Entry 9 was never set, and its removal is announced all the same. Removing a bar that does
    // not exist is refused instead.
    Push(MissionMsgValue{MISSION_MSG_SCORE_REMOVE, 9});
    EXPECT_EQ((std::vector<TestBroadcast>{{UI_MSG_SCORE_REMOVED, TestBroadcastWords({255})},
                                          {UI_MSG_SCORE_REMOVED, TestBroadcastWords({9})}}),
              m_spy->Take());
    Push(ScoreSet(255, 0x2, 100, u"", u""));
    // No time has passed since the entry was set, so the countdown still stands at its full 100.
    EXPECT_EQ(100u, MissionCliGetScore(255)) << "set anew after its removal";
}

TEST_F(MissionCliClockTest, TheMapChangeClearsEverything) {
    Push(ClockCreate(u"Clock", 0, 0, 0));
    Push(BarCreate(0, u"Bar", u"", 0, 1.0f, 0.0f));
    Push(ScoreSet(1, 0x2, 0, u"", u""));
    // Set by hand in place of a server message, so that the check on MissionCliGetTime has an
    // offset to lose.
    IMissionCliGetContext()->serverTimeOffset = 99;
    m_spy->Take();

    // Called directly, while the session is still up. The interface is not told about the clock,
    // bar and score that vanish, as the empty list below shows.
    MissionCliContextReset(IMissionCliGetContext());
    uint32_t ms = 0;
    EXPECT_FALSE(MissionCliGetClock(&ms));
    MissionCliProgress progress;
    EXPECT_FALSE(MissionCliGetProgress(0, &progress));
    EXPECT_EQ(0u, MissionCliGetScore(1));
    EXPECT_EQ(TimeGetFileTime(), MissionCliGetTime());
    EXPECT_EQ(std::vector<TestBroadcast>{}, m_spy->Take());
    // Nothing is left behind to fill or to refuse a new bar.
    MissionCliAdvanceProgressBars(1.0f);
    // Id 0 must be free again, or this message would close the connection. The frame ran before
    // the bar was made, so its fill is still 0 despite the rate of 1.
    Push(BarCreate(0, u"Bar", u"", 0, 1.0f, 0.0f));
    EXPECT_EQ(0.0f, Progress(0).fill);
}

} // namespace
