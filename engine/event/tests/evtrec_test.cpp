// Recording and playback: the bytes of records, reading them back from
// damaged files, and a scripted run recorded and replayed step for step.

#include "engine/event/tests/evttest.h"

#include "base/os/exe/exeapi.h"
#include "base/os/osinput.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/product.h"

#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "tools/evtrec/evtrecwrite.h"

#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Takes ints so that values such as 0x99 need no cast. Zero bytes are kept, since the string
// carries its own length.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values)
        bytes.push_back((char)value);
    return bytes;
}

// Writes the words in little-endian order whatever the host's order is: Words({7}) is the bytes 7,
// 0, 0, 0.
std::string Words(std::initializer_list<uint32_t> values) {
    std::string bytes(values.size() * 4, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(bytes.data());
    for (uint32_t value : values) {
        ByteStoreLe32(out, value);
        out += 4;
    }
    return bytes;
}

// The 8 bytes in front of the records: the tag and the build id. That is why the tests below cut
// files at 8.
std::string FileHeader(uint32_t build = ProductGetBuild()) {
    return "rtve" + Words({build});
}

// Every record of a body, as the reader finds them, and how it stopped.
struct ReadAll {
    std::vector<std::pair<uint32_t, std::string>> records; // id with bit 7 the source, payload
    EventRecordReadResult last;
    // Where the reader stopped. At an invalid record this is the record's own start, not a place
    // inside it.
    size_t used;
};

ReadAll Read(const std::string& body) {
    ReadAll result;
    CByteReader reader(body.data(), body.size());
    EventRecord record;
    // The payload is copied into a string, so the result does not depend on the body that was
    // read.
    while ((result.last = IEventRecordRead(&reader, &record)) == EVENT_RECORD_READ_OK)
        result.records.emplace_back(record.id | (record.source ? 0x80 : 0),
                                    std::string(static_cast<const char*>(record.data), record.bytes));
    result.used = reader.Offset();
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Record bytes

TEST(EventRecord, RecordsAreEncodedAndReadBack) {
    // Each case gives a record's bytes written out by hand. The first byte is the id, with 0x80
    // added for a source: 0x19 becomes 0x99. Records of fixed size go on with the payload, while
    // posts and starts first state its length in two bytes, so 20 bytes of data behind the 12-byte
    // post header give 32, 0.
    struct Case {
        const char* name;
        uint32_t id;
        bool source;
        std::string payload;
        std::string bytes;
    };
    const std::string posted = Words({7, 0, 20}) + std::string(20, 'p');
    const Case cases[] = {
        {"key down with the source bit", EVENT_KEY_DOWN, true, Words({5, 0, 4}),
         Bytes({0x99}) + Words({5, 0, 4})},
        {"a post of 20 bytes", EVENT_POSTED, false, posted, Bytes({0x23, 32, 0}) + posted},
        {"the same with the source bit", EVENT_POSTED, true, posted, Bytes({0xA3, 32, 0}) + posted},
        {"quit, no payload", EVENT_QUIT, true, "", Bytes({0x86})},
        {"a signal, recorded only", EVENT_SIGNAL, false, Words({9}), Bytes({0x28}) + Words({9})},
        {"the frame check pair", EVENT_FRAME_CHECK, true, Words({1, 2}), Bytes({0xA9}) + Words({1, 2})},
        {"a start without create record", EVENT_START, true, Words({1, 2, 3, 0}),
         Bytes({0x84, 16, 0}) + Words({1, 2, 3, 0})},
    };
    CEventRecorder* const recorder = IEventRecorderCreate(EVENT_RECORD_LIMIT_BYTES);
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            IEventRecorderAppend(recorder, c.id, (uint32_t)c.payload.size(), c.payload.data(), c.source));
        expected += c.bytes;
    }
    TArray<uint8_t> bytes;
    // The bytes are copied out before the recorder is destroyed.
    IEventRecorderGetBytes(recorder, &bytes);
    EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Count()));
    IEventRecorderDestroy(recorder);

    // Reads the handwritten bytes, so writer and reader are each held against the same literal,
    // and an error they shared would show.
    const ReadAll read = Read(expected);
    EXPECT_EQ(EVENT_RECORD_READ_END, read.last);
    ASSERT_EQ(std::size(cases), read.records.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].id | (cases[i].source ? 0x80u : 0u), read.records[i].first) << cases[i].name;
        EXPECT_EQ(cases[i].payload, read.records[i].second) << cases[i].name;
    }
}

// The program-level tests' record writer makes what this reader reads: the
// header, then each record with its payload, step by step.
TEST(EventRecord, TheTestsRecordWriterIsReadAsWritten) {
    CEvtRecWriter writer(ProductGetBuild());
    writer.Start(0x0102030405060708ull, 77);
    writer.ClientSize(1024, 768);
    writer.DeviceResetDone();
    // Step encloses the events written since the step before: the size and the reset come out
    // between this step's begin and end.
    writer.Step(0);
    writer.KeyDown(EVTREC_KEY_CONTROL, EVTREC_MODIFIER_CONTROL);
    // One press becomes a key down and a key up with the same modifiers.
    writer.KeyPress(EVTREC_KEY_TAB, EVTREC_MODIFIER_CONTROL);
    writer.KeyUp(EVTREC_KEY_CONTROL, 0);
    writer.MouseMove(0.25f, 0.75f, 0);
    writer.ButtonDown(1, 0.5f, 0.5f);
    writer.ButtonUp(1, 0.5f, 0.5f);
    writer.Step(16);
    // Two steps of 20 with nothing between begin and end.
    writer.Steps(2, 20);
    const std::vector<uint8_t>& bytes = writer.Bytes();
    const std::string file(bytes.begin(), bytes.end());
    ASSERT_EQ(FileHeader(), file.substr(0, 8));
    const ReadAll all = Read(file.substr(8));
    EXPECT_EQ(EVENT_RECORD_READ_END, all.last);
    EXPECT_EQ(file.size() - 8, all.used);
    auto floatWord = [](float value) {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        return bits;
    };
    // The 64-bit time is stored low word first, then 77 and the size 0 of the create record.
    // Positions are float bits, and the mask is 2 while button 1 is held and 0 at its release.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0x80 | EVENT_START, Words({0x05060708, 0x01020304, 77, 0})},
        {0x80 | EVENT_STEP_BEGIN, Words({0})},
        {0x80 | EVENT_CLIENT_SIZE, Words({1024, 768})},
        {0x80 | EVENT_DEVICE_RESET_DONE, ""},
        {0x80 | EVENT_STEP_END, Words({0})},
        {0x80 | EVENT_STEP_BEGIN, Words({16})},
        {0x80 | EVENT_KEY_DOWN, Words({OS_KEY_CONTROL, 0, EVENT_MODIFIER_CONTROL})},
        {0x80 | EVENT_KEY_DOWN, Words({OS_KEY_TAB, 0, EVENT_MODIFIER_CONTROL})},
        {0x80 | EVENT_KEY_UP, Words({OS_KEY_TAB, 0, EVENT_MODIFIER_CONTROL})},
        {0x80 | EVENT_KEY_UP, Words({OS_KEY_CONTROL, 0, 0})},
        {0x80 | EVENT_MOUSE_MOVE, Words({EVENT_BUTTON_NONE, 0, floatWord(0.25f), floatWord(0.75f), 0, 0})},
        {0x80 | EVENT_BUTTON_DOWN, Words({1, 0, floatWord(0.5f), floatWord(0.5f), 2, 0})},
        {0x80 | EVENT_BUTTON_UP, Words({1, 0, floatWord(0.5f), floatWord(0.5f), 0, 0})},
        {0x80 | EVENT_STEP_END, Words({16})},
        {0x80 | EVENT_STEP_BEGIN, Words({20})},
        {0x80 | EVENT_STEP_END, Words({20})},
        {0x80 | EVENT_STEP_BEGIN, Words({20})},
        {0x80 | EVENT_STEP_END, Words({20})},
    };
    EXPECT_EQ(expected, all.records);
}

TEST(EventRecord, RecorderRefusesWhatWouldPassItsLimit) {
    // Exactly two key records of 1 + 12 bytes, so the limit itself may be reached but not passed.
    CEventRecorder* const recorder = IEventRecorderCreate(26);
    const std::string key = Words({1, 0, 0});
    EXPECT_TRUE(IEventRecorderAppend(recorder, EVENT_KEY_DOWN, 12, key.data(), false));
    EXPECT_TRUE(IEventRecorderAppend(recorder, EVENT_KEY_UP, 12, key.data(), false));
    EXPECT_FALSE(IEventRecorderAppend(recorder, EVENT_QUIT, 0, nullptr, false)); // 26 + 1
    IEventRecorderDestroy(recorder);

    // A chunk larger than the usual 8,192 bytes for a large record.
    CEventRecorder* const big = IEventRecorderCreate(EVENT_RECORD_LIMIT_BYTES);
    const std::string data = Words({1, 0, 9000}) + std::string(9000, 'x');
    EXPECT_TRUE(IEventRecorderAppend(big, EVENT_QUIT, 0, nullptr, false));
    EXPECT_TRUE(IEventRecorderAppend(big, EVENT_POSTED, (uint32_t)data.size(), data.data(), false));
    // The post takes 1 + 2 + 12 + 9,000 = 9,015 bytes, rounded up to the next multiple of 1,024.
    // It does not fit behind the quit in the first chunk, which keeps its usual size.
    EXPECT_EQ(9216u, big->chunks.Tail()->capacity);
    EXPECT_EQ(8192u, big->chunks.Head()->capacity);
    IEventRecorderDestroy(big);
}

TEST(EventRecord, DamagedBodiesGiveTheirCompleteRecordsOnly) {
    const std::string key = Bytes({0x19}) + Words({3, 0, 0});
    const std::string post = Bytes({0x23, 14, 0}) + Words({1, 0, 2}) + "ab";
    const std::string start = Bytes({0x04, 19, 0}) + Words({0, 0, 0, 3}) + "xyz";
    // The records have 13, 17 and 22 bytes, so the whole ones end at 13, 30 and 52.
    const std::string body = key + post + start;

    // Cut anywhere: exactly the records that are whole before the cut.
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        const ReadAll read = Read(body.substr(0, cut));
        const size_t complete = cut < key.size()                 ? 0
                                : cut < key.size() + post.size() ? 1
                                : cut < body.size()              ? 2
                                                                 : 3;
        // A record that breaks off counts as the end of the body and not as invalid, so a
        // recording cut short still gives what it holds.
        EXPECT_EQ(EVENT_RECORD_READ_END, read.last) << cut;
        EXPECT_EQ(complete, read.records.size()) << cut;
    }

    // Records that contradict themselves stop the reading at themselves.
    struct Case {
        const char* name;
        std::string record;
    };
    // Most cases state a size that does not match the record, such as 14 bytes with 12 of header
    // and a data size of 3 or 1. In the last one 0xFFFFFFFF + 5 wraps to the stated total of 4 in
    // 32 bits, so a plain 32-bit sum would let it pass.
    const Case cases[] = {
        {"an id beyond the table", Bytes({42}) + Words({0})},
        {"an id beyond the table, source bit set", Bytes({0xFF})},
        {"a post whose data size is larger than its record", Bytes({0x23, 14, 0}) + Words({1, 0, 3}) + "ab"},
        {"a post whose data size is smaller", Bytes({0x23, 14, 0}) + Words({1, 0, 1}) + "ab"},
        {"a post too short for its own header", Bytes({0x23, 8, 0}) + Words({1, 0})},
        {"a start whose create record size is wrong",
         Bytes({0x04, 19, 0}) + Words({0, 0, 0, 0xFFFFFFFF}) + "xyz"},
        {"a candidate list stating more strings than it holds",
         Bytes({15, 36, 0}) + Words({0, 0, 0, 0, 0, 0, 0, 8}) + "abcd"},
        {"a reading stating fewer cells", Bytes({20, 20, 0}) + Words({0, 0, 0, 0}) + "abcd"},
        {"a composition whose text and clauses exceed its data",
         Bytes({23, 40, 0}) + Words({0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 5, 4}) + "abcd"},
    };
    for (const Case& c : cases) {
        // A good record stands on both sides: the first must still be delivered, the second must
        // not be reached.
        const ReadAll read = Read(key + c.record + key);
        EXPECT_EQ(EVENT_RECORD_READ_INVALID, read.last) << c.name;
        EXPECT_EQ(1u, read.records.size()) << c.name;
        EXPECT_EQ(key.size(), read.used) << c.name;
    }
    // Consistent input-method records pass.
    const std::string composition = Bytes({23, 40, 0}) + Words({0, 0, 0, 0, 0, 0, 3, 1, 4}) + "abcd";
    const std::string candidates = Bytes({17, 36, 0}) + Words({0, 0, 0, 0, 0, 0, 0, 4}) + "abcd";
    EXPECT_EQ(2u, Read(composition + candidates).records.size());
}

// ---------------------------------------------------------------------------
// A scripted run, recorded and replayed

namespace {

// Far above the 7 bits that an id has in a record, so it cannot be mistaken for a recorded event.
constexpr uint32_t KEY_QUERY = 1000; // a traced answer of EventIsKeyDown
constexpr uint32_t SIGNAL_BIT = 9;
constexpr uint32_t POSTED_STEP = 2;
constexpr uint32_t SIGNAL_STEP = 4;
constexpr uint32_t STEP_MS = 17;

OsInputMsg Msg(uint32_t kind, int32_t x = 0, int32_t y = 0, uint32_t value = 0, uint32_t flag = 0) {
    return OsInputMsg{kind, x, y, value, flag, nullptr};
}

// Added to the first check word. Set during a replay alone, it makes every pair differ from the
// recorded one.
uint32_t s_checkSalt;
// Goes into the check words, so it has to be 0 again before each run and each replay, or the pairs
// would differ for no other reason.
uint32_t s_stepEnds;

// Puts the answer into the trace as an event of its own, so comparing traces also compares what
// handlers learn by asking. The key asked for is the first word of the key event.
void IKeyQuery(const EventHdr& hdr, const void* data) {
    const uint32_t key = ByteLoadLe32(static_cast<const uint8_t*>(data));
    (void)hdr;
    const uint32_t answer = EventIsKeyDown(key) ? 1 : 0;
    EventTest::Traced().push_back({KEY_QUERY, 0, std::vector<uint8_t>{(uint8_t)answer}});
}

// The frame check pair: what the step saw, and the clock.
void IFrameCheck(const EventHdr& hdr, const void*) {
    // The step end hands its handlers a record to fill in through param. The pair put there is
    // what a recording keeps and a replay compares.
    EventStepEndRecord* const record = static_cast<EventStepEndRecord*>(hdr.param);
    record->check[0] = ++s_stepEnds + s_checkSalt;
    record->check[1] = EventIsKeyDown(5) ? 1 : 0;
}

// Live run and replay both register through this function, because their traces can match only if
// the same handlers run in the same order.
void IRegisterHandlers() {
    for (uint32_t id : {EVENT_STEP_BEGIN, EVENT_STEP_END, EVENT_POSTED, EVENT_KEY_DOWN, EVENT_KEY_UP,
                        EVENT_MOUSE_MOVE, EVENT_CLIENT_SIZE, EVENT_QUIT, EVENT_FRAME_CHECK_MISMATCH})
        EventTest::Trace(id);
    EventRegister(EVENT_KEY_DOWN, IKeyQuery, -1);
    EventRegister(EVENT_KEY_UP, IKeyQuery, -1);
    EventRegister(EVENT_STEP_END, IFrameCheck, -1);
    // The timer is created in the replay too: its events come from the replay's own timer and not
    // from the record, as the flag comparison in ScriptedRunReplaysStepForStep reflects.
    EventTimerCreate(0.05f, EventTest::TraceHandler, 42);
}

// What the handlers saw in each call of the scheduler.
using Steps = std::vector<std::vector<TracedEvent>>;

class EventRecordTest : public EventTest {
public:
    void TearDown() override {
        EventTest::TearDown();
        // Record files are read and written through the executive's files.
        ExeTeardown();
    }

    // One scheduler call after STEP_MS; the events it delivered.
    std::vector<TracedEvent> Step() {
        // Remembers where the trace stood, so the trace keeps growing while the caller gets a copy
        // of the new part.
        const size_t before = Traced().size();
        StepAfter(STEP_MS);
        return std::vector<TracedEvent>(Traced().begin() + (std::ptrdiff_t)before, Traced().end());
    }

    // A running context keeps an idle procedure with the platform, so an empty list means that it
    // has ended.
    bool Alive() const { return !Fake().idleProcs.empty(); }

    // The scripted live run, recorded into path.
    Steps RecordRun(const std::string& path) {
        const std::u16string wide = TestWiden(path);
        const char hello[] = "hello";
        m_context = nullptr;
        // The trace and the step count begin anew, so one test can record and replay in turn.
        s_stepEnds = 0;
        Traced().clear();
        // sizeof counts the closing zero, so 6 bytes travel with the start.
        EventContextCreateInteractive(IStart, sizeof(hello), hello, wide.c_str());
        Steps steps;
        Schedule();
        steps.push_back(Traced());
        // Counts from 2 because the Schedule above was the first call; the step constants
        // therefore number scheduler calls. The quit posted at 8 ends the loop.
        for (uint32_t step = 2; Alive(); ++step) {
            switch (step) {
            case POSTED_STEP:
                Input().records = {Msg(OS_INPUT_CLIENT_SIZE, 800, 600), Msg(OS_INPUT_KEY_DOWN, 0, 0, 5),
                                   Msg(OS_INPUT_MOUSE_MOVE, 10, 20)};
                EXPECT_TRUE(EventPost(s_context, 0, 77, "abc", 3));
                break;
            case SIGNAL_STEP:
                // A file request completes on another thread.
                std::thread([] { EventContextSignal(s_context, SIGNAL_BIT); }).join();
                EXPECT_TRUE(EventPost(s_context, 0, 78, "after", 5));
                break;
            case 6:
                Input().records = {Msg(OS_INPUT_KEY_UP, 0, 0, 5, EVENT_FLAG_REPEAT)};
                break;
            case 8:
                // EventPostQuit works on the current context, which is not set outside a handler,
                // so it is set for this call and cleared again.
                PropContextSet(s_context->m_propContext);
                EventPostQuit();
                PropContextSet(nullptr);
                break;
            default:
                break;
            }
            steps.push_back(Step());
            EXPECT_LT(step, 20u);
        }
        // Clears the scheduler and input state the run left behind, so that a replay in the same
        // process does not inherit it.
        IEventSchedulerReset();
        IEventInputReset();
        return steps;
    }

    // Replays path until the playback context ends; signalled tells whether
    // the recorded signal's work has completed again before the replay.
    Steps Replay(const std::string& path, bool signalled) { return Replay(TestWiden(path), signalled); }

    Steps Replay(const std::u16string& wide, bool signalled) {
        Traced().clear();
        m_context = nullptr;
        s_stepEnds = 0;
        CreatePlayback(
            [signalled] {
                IRegisterHandlers();
                // The work behind the recorded signal completes early.
                if (signalled)
                    EventContextSignal(EventContextGetActive(), SIGNAL_BIT);
            },
            wide.c_str());
        Steps steps;
        // The bound keeps a replay that does not end from hanging the test; the expectation below
        // then reports it.
        for (int call = 0; Alive() && call < 40; ++call)
            steps.push_back(Step());
        EXPECT_FALSE(Alive());
        return steps;
    }

    // Keeps the context for the script, which posts and signals from outside any handler, and
    // traces the start, which is delivered to this handler.
    static void IStart(const EventHdr& hdr, const void* data) {
        TraceHandler(hdr, data);
        s_context = EventContextGetActive();
        IRegisterHandlers();
    }

    // Static because IStart is. It is of use only while the context of the latest live run exists.
    static inline CEventContext* s_context = nullptr;
};

// Every event in order, steps joined.
std::vector<TracedEvent> Flat(const Steps& steps) {
    std::vector<TracedEvent> flat;
    for (const std::vector<TracedEvent>& step : steps)
        flat.insert(flat.end(), step.begin(), step.end());
    return flat;
}

// The events cut after every EVENT_STEP_END: the recorded steps.
Steps ByStepEnd(const std::vector<TracedEvent>& events) {
    // Starts with one open group and opens another after each step end, so the quit lands in a
    // group of its own. The ids 4 1 2 1 2 become {4 1 2}, {1 2} and an empty group.
    Steps steps(1);
    for (const TracedEvent& event : events) {
        steps.back().push_back(event);
        if (event.id == EVENT_STEP_END)
            steps.emplace_back();
    }
    return steps;
}

// Text instead of a struct comparison, so that a failure shows id, flags and bytes in readable
// form.
std::string Describe(const TracedEvent& event) {
    std::string text = std::to_string(event.id) + "/" + std::to_string(event.flags) + ":";
    for (uint8_t byte : event.data)
        text += " " + std::to_string(byte);
    return text;
}

std::vector<std::string> Describe(const std::vector<TracedEvent>& events, bool withFlags) {
    std::vector<std::string> texts;
    // Each event is a copy, so clearing its flags leaves the caller's trace as it was. Flags are
    // left out where live and replayed events meet, since the replayed ones carry the stream flag
    // in addition.
    for (TracedEvent event : events) {
        if (!withFlags)
            event.flags = 0;
        texts.push_back(Describe(event));
    }
    return texts;
}

} // namespace

TEST_F(EventRecordTest, ScriptedRunReplaysStepForStep) {
    const std::string path = TestTempPath("run.rec");
    const Steps live = RecordRun(path);
    ASSERT_TRUE(TestFileExists(path));
    const std::string file = TestReadFile(path);
    EXPECT_EQ(FileHeader(), file.substr(0, 8));

    // The live run: the start alone, then whole steps; the timer, the posts
    // and the input arrive where the script put them, and the key is down
    // while its handlers run.
    ASSERT_EQ(1u, live[0].size());
    EXPECT_EQ(EVENT_START, live[0][0].id);
    // The start's own 16 bytes come before the create data, and the last byte is the closing zero
    // of "hello".
    EXPECT_EQ(std::string("hello"), std::string(live[0][0].data.begin() + 16, live[0][0].data.end() - 1));
    const std::vector<TracedEvent> liveEvents = Flat(live);
    const std::vector<std::string> liveTexts = Describe(liveEvents, false);
    size_t timers = 0, posts = 0, keyQueries = 0;
    for (const TracedEvent& event : liveEvents) {
        // The comparison adds 1 for a match and 0 otherwise.
        timers += event.id == EVENT_TIMER;
        posts += event.id == EVENT_POSTED;
        keyQueries += event.id == KEY_QUERY;
    }
    EXPECT_EQ(1u, timers);
    EXPECT_EQ(2u, posts);
    // One for the press of key 5 and one for its release.
    ASSERT_EQ(2u, keyQueries);
    EXPECT_EQ(EVENT_QUIT, liveEvents.back().id);

    const Steps replay = Replay(path, true);
    // The first replay step loads the records; each later one delivers the
    // records up to and including one recorded step end.
    EXPECT_TRUE(replay[0].empty());
    const std::vector<TracedEvent> replayEvents = Flat(replay);
    ASSERT_FALSE(replayEvents.empty());
    // The replay ends with its own quit: no source, not from the record.
    EXPECT_EQ(EVENT_QUIT, replayEvents.back().id);
    EXPECT_EQ(0u, replayEvents.back().flags);
    // (The last two: the recorded quit's step, then the replay's own quit.)
    for (size_t i = 1; i + 2 < replay.size(); ++i) {
        ASSERT_FALSE(replay[i].empty()) << i;
        EXPECT_EQ(EVENT_STEP_END, replay[i].back().id) << i;
    }
    // Event for event, and step for step; replayed events carry the stream
    // flag and their recorded source.
    EXPECT_EQ(liveTexts, Describe(replayEvents, false));
    // Grouped by step end and not by scheduler call, because the replay spends its first call on
    // loading and its calls are shifted against the live ones.
    const Steps liveSteps = ByStepEnd(liveEvents);
    const Steps replaySteps = ByStepEnd(replayEvents);
    ASSERT_EQ(liveSteps.size(), replaySteps.size());
    for (size_t i = 0; i < liveSteps.size(); ++i)
        EXPECT_EQ(Describe(liveSteps[i], false), Describe(replaySteps[i], false)) << i;
    // Leaves out the last event, the replay's own quit, whose flags were compared above.
    for (size_t i = 0; i + 1 < replayEvents.size(); ++i) {
        // Neither is read from the record: the timer fires in the replay itself and the query is
        // added by the test's handler. So they carry no stream flag.
        if (replayEvents[i].id == EVENT_TIMER || replayEvents[i].id == KEY_QUERY)
            continue;
        EXPECT_EQ(liveEvents[i].flags | EVENT_HDR_FLAG_STREAM, replayEvents[i].flags)
            << Describe(replayEvents[i]);
    }
}

// The player reads through the file layer: a record kept in the archive
// replays from its file-id path as it does from its own file.
TEST_F(EventRecordTest, RecordInTheArchiveReplaysFromItsFileIdPath) {
    const std::string path = TestTempPath("kept.rec");
    const Steps live = RecordRun(path);
    const std::string file = TestReadFile(path);
    ASSERT_FALSE(file.empty());

    uint32_t error = FILE_SUCCESS;
    const HArchive archive = FileOpenArchive(TestWiden(TestTempPath("records.dat")).c_str(),
                                             FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive) << error;
    // The id path names no archive, so the player finds the record through the default one.
    FileSetDefaultArchive(archive);
    constexpr FileId RECORD_ID = 70000;
    const HFile stored = FileOpenId(RECORD_ID, FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, stored);
    FileWrite(stored, file.data(), (uint32_t)file.size());
    // Closed before the replay opens the same id for reading.
    FileClose(stored);

    char16_t idPath[FILE_ID_PATH_CHARS];
    FileMakeIdPath(idPath, FILE_ID_PATH_CHARS, RECORD_ID);
    const Steps replay = Replay(std::u16string(idPath), true);
    // Closed only now, because the replay reads from it.
    FileCloseArchive(archive);
    std::vector<TracedEvent> events = Flat(replay);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EVENT_QUIT, events.back().id);
    EXPECT_EQ(Describe(Flat(live), false), Describe(events, false));
}

// A record path whose full path does not fit is refused: no recording, said
// in the log and by EventRecordLost, and the file its cut prefix names is
// left alone.
TEST_F(EventRecordTest, RecordPathThatDoesNotFitIsRefusedNotCut) {
    // Folders of 100 characters, so that the first OS_MAX_PATH - 1
    // characters name a file that can exist.
    std::string folder = TestTempPath("");
    // Each round adds 101 characters and stops while at least 20 remain for the file name.
    while (folder.size() + 101 < OS_MAX_PATH - 20)
        folder += std::string(100, 'f') + "/";
    const std::string prefix = folder + std::string(OS_MAX_PATH - 1 - folder.size(), 'p');
    // One character less than OS_MAX_PATH, which leaves room for the closing zero: the longest
    // path that is accepted.
    ASSERT_EQ(OS_MAX_PATH - 1, prefix.size());
    ASSERT_TRUE(TestWriteFile(prefix, "keep"));
    struct Case {
        std::string path;
        bool records;
    };
    // The order matters: the first two cases expect "keep" still in the file, and the third, whose
    // path just fits, replaces it with a recording.
    const Case kCases[] = {
        {prefix + "x.rec", false},
        {prefix + std::string(300, 'x'), false},
        {prefix, true},
    };
    for (const Case& c : kCases) {
        CTestLogCapture log;
        const std::u16string wide = TestWiden(c.path);
        EventContextCreateInteractive(IStart, 0, nullptr, wide.c_str());
        // Known as soon as the context is created. The run itself goes on without a recording and
        // ends normally.
        EXPECT_EQ(!c.records, EventRecordLost()) << c.path.size();
        Schedule();
        PropContextSet(s_context->m_propContext);
        EventPostQuit();
        PropContextSet(nullptr);
        for (int call = 0; Alive() && call < 10; ++call)
            StepAfter(STEP_MS);
        EXPECT_FALSE(Alive());
        EXPECT_EQ(!c.records, EventRecordLost()) << c.path.size();
        const std::string logged = log.Text();
        EXPECT_EQ(c.records, logged.find("its path does not fit") == std::string::npos) << logged;
        EXPECT_EQ(c.records ? FileHeader() : "keep", TestReadFile(prefix).substr(0, c.records ? 8 : 4))
            << c.path.size();
        // Also takes back the lost mark, which the next case expects to start unset.
        IEventSchedulerReset();
        IEventInputReset();
    }
}

// A run ended (an interrupt during the start) before its context could run
// writes no record: that is said, not left unnoticed.
TEST_F(EventRecordTest, RunEndedBeforeItBeganSaysItsRecordIsLost) {
    const std::string path = TestTempPath("never.rec");
    const std::u16string wide = TestWiden(path);
    // The quit comes before the context exists, so the creation below leaves nothing to schedule
    // and the start handler does not run.
    EventQuit();
    EventContextCreateInteractive(IStart, 0, nullptr, wide.c_str());
    EXPECT_FALSE(Alive());
    EXPECT_TRUE(EventRecordLost());
    EXPECT_FALSE(TestFileExists(path));
    IEventSchedulerReset();
    // The lost mark is part of the scheduler's state and goes with its reset.
    EXPECT_FALSE(EventRecordLost());
}

TEST_F(EventRecordTest, ReplayWaitsForASignalNotYetSet) {
    const std::string path = TestTempPath("signal.rec");
    const Steps live = RecordRun(path);
    const auto liveEvents = Flat(live);

    const std::u16string wide = TestWiden(path);
    Traced().clear();
    s_stepEnds = 0;
    // Registers the same handlers as Replay but sets no signal, which is what makes this replay
    // wait.
    CreatePlayback(IRegisterHandlers, wide.c_str());
    // Load, then the recorded steps before the one that learned of the
    // completion, then that step's begin.
    for (uint32_t call = 0; call <= SIGNAL_STEP; ++call)
        Step();
    ASSERT_TRUE(m_context);
    const size_t waitingAt = Traced().size();
    ASSERT_GT(waitingAt, 0u);
    // The waiting step is already open: its begin is delivered, and the rest of it is held back
    // until the signal.
    EXPECT_EQ(EVENT_STEP_BEGIN, Traced().back().id);
    // A post of source 0 is the record's business: dropped. Nothing moves
    // while the work has not completed.
    EXPECT_TRUE(EventPost(m_context, 0, 99, "x", 1));
    for (int call = 0; call < 5; ++call)
        EXPECT_TRUE(Step().empty());
    EXPECT_TRUE(Alive());

    std::thread([this] { EventContextSignal(m_context, SIGNAL_BIT); }).join();
    std::vector<TracedEvent> resumed = Step();
    ASSERT_FALSE(resumed.empty());
    // This is the post "after", recorded behind the signal. The waiting step now runs through to
    // its end within one call.
    EXPECT_EQ(EVENT_POSTED, resumed[0].id);
    EXPECT_EQ(EVENT_STEP_END, resumed.back().id);
    for (int call = 0; Alive() && call < 40; ++call)
        Step();
    EXPECT_FALSE(Alive());
    // Post 99 is in the replay's trace if it was not dropped, so this comparison covers that too.
    EXPECT_EQ(Describe(liveEvents, false), Describe(Traced(), false));
}

TEST_F(EventRecordTest, FrameCheckMismatchReportsBothPairs) {
    const std::string path = TestTempPath("check.rec");
    const Steps live = RecordRun(path);
    size_t stepEnds = 0;
    for (const TracedEvent& event : Flat(live))
        stepEnds += event.id == EVENT_STEP_END;
    // Recorded without the salt and replayed with it, so the first recorded step end compares 1
    // with 1001.
    s_checkSalt = 1000;
    const Steps replay = Replay(path, true);
    // Cleared at once, since the variable outlives this test.
    s_checkSalt = 0;
    size_t reports = 0;
    for (const TracedEvent& event : Flat(replay)) {
        if (event.id != EVENT_FRAME_CHECK_MISMATCH)
            continue;
        ++reports;
        // The event holds the recorded pair in words 0 and 1 and the replay's pair in words 2 and
        // 3. The salt shifts just the first word; the key state must agree.
        EXPECT_EQ(TracedWord(event, 0) + 1000, TracedWord(event, 2));
        EXPECT_EQ(TracedWord(event, 1), TracedWord(event, 3));
    }
    // Every recorded step end is checked.
    EXPECT_EQ(stepEnds, reports);
    // Guards against a run without step ends, for which the comparison above would hold as 0 and
    // 0.
    EXPECT_GT(reports, 4u);
}

TEST_F(EventRecordTest, DamagedFileReplaysItsCompleteRecordsAndEnds) {
    const std::string path = TestTempPath("good.rec");
    const Steps live = RecordRun(path);
    const std::string file = TestReadFile(path);
    // The first post of the run: {id with the source bit, size, EventPostedData {77, 0, 3}, "abc"}.
    const std::string postHead = Bytes({0xA3, 15, 0}) + Words({77, 0, 3});
    const size_t at = file.find(postHead);
    ASSERT_NE(std::string::npos, at);

    // The events the live run delivered before that post.
    std::vector<std::string> before;
    for (const TracedEvent& event : Flat(live)) {
        if (event.id == EVENT_POSTED)
            break;
        // Described with its flags, so the replay must bring back the recorded source as well.
        before.push_back(Describe(event));
    }

    struct Case {
        const char* name;
        std::string file;
    };
    // Each case damages the post itself: cut 6 bytes into its payload, cut after one of its two
    // size bytes, given a data size larger than the record, or given an id beyond the table. What
    // comes before it stays whole and must replay.
    const Case cases[] = {
        {"cut inside the post", file.substr(0, at + 9)},
        {"the post's size field cut", file.substr(0, at + 2)},
        {"a data size beyond the record", file.substr(0, at) + Bytes({0xA3, 15, 0}) + Words({77, 0, 0xFFFF}) +
                                              file.substr(at + postHead.size())},
        {"an unknown id", file.substr(0, at) + Bytes({0x7F}) + file.substr(at + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = TestTempPath("damaged.rec");
        TestWriteFile(damaged, c.file);
        const Steps replay = Replay(damaged, true);
        std::vector<TracedEvent> events = Flat(replay);
        ASSERT_FALSE(events.empty());
        // Then the replay's own quit.
        EXPECT_EQ(EVENT_QUIT, events.back().id);
        EXPECT_EQ(0u, events.back().flags);
        events.pop_back();
        std::vector<std::string> texts;
        for (TracedEvent event : events) {
            // Takes off just the stream flag, which live events lack, and keeps the source flag
            // for the comparison.
            event.flags &= ~EVENT_HDR_FLAG_STREAM;
            texts.push_back(Describe(event));
        }
        EXPECT_EQ(before, texts);
        IEventSchedulerReset();
        IEventInputReset();
    }
}

TEST_F(EventRecordTest, RecordingBeyondTheLimitLeavesNoFile) {
    const std::string path = TestTempPath("big.rec");
    const std::u16string wide = TestWiden(path);
    EventContextCreateInteractive(IStart, 0, nullptr, wide.c_str());
    Schedule();
    // The test goes on using this context after the posts, so it keeps its own pointer to it.
    CEventContext* const context = s_context;
    ASSERT_TRUE(context->m_recorder);
    // 90 posts of 60,000 bytes pass the 5 MiB of a record.
    const std::string big(60000, 'b');
    for (uint32_t post = 0; post < 90; ++post) {
        // A post is accepted whether or not it can still be recorded; the limit concerns the
        // recorder alone.
        EXPECT_TRUE(EventPost(context, 1, post, big.data(), (uint32_t)big.size()));
        if (post % 10 == 9)
            StepAfter(STEP_MS);
        // With 81 posts, about 4.86 million bytes, the run is still below the 5,242,880 of the
        // limit. At 60,015 bytes per record the 88th post passes it.
        if (post == 80) {
            EXPECT_TRUE(context->m_recorder);
        }
    }
    StepAfter(STEP_MS);
    // The recorder is given up as a whole. A file that stopped partway would look like a complete
    // but shorter run.
    EXPECT_FALSE(context->m_recorder);
    PropContextSet(context->m_propContext);
    EventPostQuit();
    PropContextSet(nullptr);
    for (int call = 0; Alive() && call < 10; ++call)
        StepAfter(STEP_MS);
    EXPECT_FALSE(Alive());
    EXPECT_FALSE(TestFileExists(path));
    EXPECT_TRUE(EventRecordLost());
}

TEST_F(EventRecordTest, RecordsOutOfPlaceEndTheReplay) {
    // The first two words are the real time, low word first, so noTime differs from this start
    // only in a time of 0.
    const std::string start = Bytes({0x84, 16, 0}) + Words({1, 0, 1000, 0});
    const std::string noTime = Bytes({0x84, 16, 0}) + Words({0, 0, 1000, 0});
    const std::string step = Bytes({0x81}) + Words({17}) + Bytes({0x82}) + Words({17});
    struct Case {
        const char* name;
        std::string body;
        // Ids 4, 1 and 2 are the start, a step's begin and its end. The replay's closing quit is
        // not traced and so does not appear.
        const char* events; // traced ids
    };
    // A record out of place ends the replay there, and nothing after it counts: in the second case
    // the good start and step that follow are not delivered either.
    const Case cases[] = {
        {"a start without a real time", noTime + step, ""},
        {"a step before the start", step + start + step, ""},
        {"a second start", start + step + start + step, "4 1 2"},
        {"in order", start + step + step, "4 1 2 1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TestTempPath("order.rec");
        TestWriteFile(path, FileHeader() + c.body);
        const std::u16string wide = TestWiden(path);
        Traced().clear();
        CreatePlayback(
            [] {
                Trace(EVENT_STEP_BEGIN);
                Trace(EVENT_STEP_END);
            },
            wide.c_str());
        for (int call = 0; Alive() && call < 10; ++call)
            Step();
        EXPECT_FALSE(Alive());
        std::string ids;
        for (uint32_t id : TracedIds())
            ids += (ids.empty() ? "" : " ") + std::to_string(id);
        EXPECT_EQ(c.events, ids);
        IEventSchedulerReset();
        IEventInputReset();
    }
}

TEST_F(EventRecordTest, QuitFromAReplayDoesNothingAndAfterAQuitNoReplayStarts) {
    const std::string path = TestTempPath("short.rec");
    std::string body = Bytes({0x84, 16, 0}) + Words({1, 0, 1000, 0});
    // Each step is a begin, an end and the check pair recorded for that end.
    for (int step = 0; step < 3; ++step)
        body += Bytes({0x81}) + Words({17}) + Bytes({0x82}) + Words({17}) + Bytes({0xA9}) + Words({0, 0});
    TestWriteFile(path, FileHeader() + body);
    const std::u16string wide = TestWiden(path);

    CreatePlayback(
        [] {
            EXPECT_TRUE(EventContextIsPlayback());
            EXPECT_FALSE(EventContextIsInteractive());
            Trace(EVENT_STEP_END);
            // Called in every replayed step, so a quit that took effect would leave fewer than
            // three step ends below.
            EventRegister(
                EVENT_STEP_BEGIN, [](const EventHdr&, const void*) { EventQuit(); }, 0);
        },
        wide.c_str());
    for (int call = 0; Alive() && call < 10; ++call)
        Step();
    EXPECT_FALSE(Alive());
    // The start and every recorded step: the replay ended when its records did.
    EXPECT_EQ((std::vector<uint32_t>{EVENT_START, EVENT_STEP_END, EVENT_STEP_END, EVENT_STEP_END}),
              TracedIds());
    // One shutdown, from the end of the replay; the three EventQuit calls added none.
    EXPECT_EQ(1, Fake().shutdowns);

    IEventSchedulerReset();
    Traced().clear();
    EventQuit();
    EXPECT_EQ(2, Fake().shutdowns);
    // The quit stands although no context was running, so this playback is not started and asks
    // for another shutdown instead. The null handler is not called.
    CreatePlayback(nullptr, wide.c_str());
    EXPECT_FALSE(Alive());
    EXPECT_EQ(3, Fake().shutdowns);
    Schedule();
    EXPECT_TRUE(Traced().empty());
}

TEST_F(EventRecordTest, FaultInAStepSavesTheRecordFirst) {
    TestPrepareCrashChild();
    const std::string path = TestTempPath("fault.rec");
    const std::u16string wide = TestWiden(path);
    // Static because the start handler has no captures.
    static CEventContext* s_faulting;
    EventContextCreateInteractive(
        [](const EventHdr&, const void*) {
            s_faulting = EventContextGetActive();
            EventRegister(
                EVENT_POSTED, [](const EventHdr&, const void*) { __builtin_trap(); }, 0);
        },
        0, nullptr, wide.c_str());
    Schedule();
    // Completes one step before the fault, so the record holds a start and a whole step.
    StepAfter(STEP_MS);
    // The log keeps its lines, for the report, once it has a reader.
    LogQueueReader* const log = LogQueueOpen(0);
    // The fault happens in the child process. The record and the log it writes are files, so this
    // process can read them afterwards.
    EXPECT_EXIT(
        {
            EventPost(s_faulting, 0, 5, "boom", 4);
            StepAfter(STEP_MS);
        },
        testing::ExitedWithCode(1), "Exception: c000001d SIGILL");
    // The run up to the fault: the start, a whole step, then the step that
    // faulted as far as it came.
    const std::string file = TestReadFile(path);
    EXPECT_EQ(FileHeader(), file.substr(0, 8));
    const std::string post = Bytes({0xA3, 16, 0}) + Words({5, 0, 4}) + "boom";
    // The file ends with the post whose handler faulted, so an event is recorded before its
    // handlers run.
    EXPECT_EQ(post, file.substr(file.size() - post.size()));
    EXPECT_NE(std::string::npos, TestReadLog().find("Saved game record '" + path + "'")) << TestReadLog();
    LogQueueClose(log);
}

TEST_F(EventRecordTest, StreamDataTakesCompleteRecordsUpToAQuit) {
    Create([] { Trace(EVENT_KEY_DOWN); });
    Schedule();
    Traced().clear();
    const std::string key = Bytes({0x19}) + Words({3, 0, 0});
    // The records have 13, 13, 1 and 13 bytes.
    const std::string body = key + key + Bytes({0x86}) + key;

    // The size goes in as the bytes offered and comes back as the bytes taken: 17 are offered, 13
    // taken. The piece has to be offered again together with its rest.
    uint32_t bytes = (uint32_t)(key.size() + 4); // a record and a piece
    EXPECT_TRUE(EventContextStreamData(m_context, body.data(), &bytes));
    EXPECT_EQ(key.size(), bytes);
    bytes = (uint32_t)(body.size() - key.size());
    // The second key and the quit are taken; the quit refuses the rest.
    EXPECT_FALSE(EventContextStreamData(m_context, body.data() + key.size(), &bytes));
    EXPECT_EQ(key.size() + 1, bytes);

    // The interactive context replays what it was given, then goes on live.
    StepAfter(STEP_MS);
    ASSERT_EQ(2u, Traced().size());
    // 0x19 lacks the source bit, so the stream flag stands alone.
    EXPECT_EQ(EVENT_HDR_FLAG_STREAM, Traced()[0].flags);
    EXPECT_EQ(3u, TracedWord(Traced()[1], 0));
}

// ---------------------------------------------------------------------------
// Files that cannot be replayed

TEST(EventRecordDeathTest, UnplayableFilesAreFatal) {
    const std::string missing = TestTempPath("missing.rec");
    const std::string foreign = TestTempPath("foreign.rec");
    const std::string short_ = TestTempPath("short.rec");
    const std::string other = TestTempPath("other.rec");
    // The build id is right here, so only the tag can be the reason for the refusal.
    TestWriteFile(foreign, "RIFF" + Words({ProductGetBuild()}));
    // Shorter than the 8-byte header.
    TestWriteFile(short_, "rtv");
    // The tag is right and the build is not: 0x1234 is the 4660 of the expected message.
    TestWriteFile(other, FileHeader(0x1234) + Bytes({0x86}));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {missing, "Failed to open playback file '.*missing.rec'"},
        {foreign, "Invalid playback file '.*foreign.rec'"},
        {short_, "Invalid playback file '.*short.rec'"},
        {other, "Incorrect build id for playback file '.*other.rec': found 4660, expected 37348"},
    };
    for (const Case& c : cases) {
        const std::u16string wide = TestWiden(c.path);
        EXPECT_DEATH(EventContextCreatePlayback(EventTest::TraceHandler, wide.c_str()), c.message);
    }
    EXPECT_DEATH(EventContextCreatePlayback(nullptr, u"x"), "Assertion: createHandler");
    EXPECT_DEATH(EventContextCreatePlayback(EventTest::TraceHandler, nullptr), "Assertion: recordFilename");
    // Playback has to be created from the default property context. Setting another one happens in
    // the child process, so it does not reach later tests.
    EXPECT_DEATH(
        {
            PropContextSet(PropContextCreate(0));
            EventContextCreatePlayback(EventTest::TraceHandler, u"x");
        },
        "Assertion: PropIsDefault\\(\\)");
}
