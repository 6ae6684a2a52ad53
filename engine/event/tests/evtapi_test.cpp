// Contexts and the scheduler, stepped by hand with the fake clocks.

#include "engine/event/tests/evttest.h"

#include "engine/event/evtgr.h"
#include "tests/support/grtestdriver.h"

#include "base/rtl/core/clock.h"
#include "base/rtl/core/handle.h"

#include <algorithm>
#include <cstring>

using testing::ExitedWithCode;

namespace {

std::vector<uint64_t> s_stepStarts;
std::vector<uint32_t> s_clockAtStep;

void IRecordStepStart(const EventHdr&, const void*) {
    s_stepStarts.push_back(TestClock().Counter());
    // Each step does some work before the next may begin.
    TestClock().Advance(3000000 + (s_stepStarts.size() % 4) * 1500000);
}

void IRecordClock(const EventHdr& hdr, const void* data) {
    EventTest::TraceHandler(hdr, data);
    s_clockAtStep.push_back(TimeGetMs());
}

} // namespace

TEST_F(EventTest, FirstStepDeliversStartOnlyThenStepsInOrder) {
    static const uint32_t s_createRecord[2] = {0x11, 0x22};
    const uint32_t createdAt = TestClock().Ms();
    Create(
        [] {
            for (uint32_t id : {EVENT_STEP_BEGIN, EVENT_STEP_END, EVENT_POSTED})
                Trace(id);
            EventTimerCreate(0.0f, TraceHandler, 7);
        },
        sizeof(s_createRecord), s_createRecord);
    ASSERT_EQ(1u, Fake().idleProcs.size());
    EXPECT_EQ(&IEventScheduler, Fake().idleProcs[0]);

    EXPECT_EQ(0u, Schedule());
    ASSERT_EQ(std::vector<uint32_t>{EVENT_START}, TracedIds());
    const TracedEvent& start = Traced()[0];
    EXPECT_EQ(EVENT_HDR_FLAG_SOURCE, start.flags);
    ASSERT_EQ(sizeof(EventStartData) + sizeof(s_createRecord), start.data.size());
    EXPECT_EQ((uint32_t)TestClock().FileTime(), TracedWord(start, 0));
    EXPECT_EQ((uint32_t)(TestClock().FileTime() >> 32), TracedWord(start, 1));
    EXPECT_EQ(createdAt, TracedWord(start, 2));
    EXPECT_EQ(sizeof(s_createRecord), TracedWord(start, 3));
    EXPECT_EQ(0x11u, TracedWord(start, 4));
    EXPECT_EQ(0x22u, TracedWord(start, 5));

    Traced().clear();
    EXPECT_TRUE(EventPost(m_context, 0, 42, "abc", 3));
    EXPECT_TRUE(EventPost(m_context, 9, 43, nullptr, 0));
    EXPECT_EQ(0u, StepAfter(16));
    const std::vector<uint32_t> order = {EVENT_STEP_BEGIN, EVENT_POSTED, EVENT_POSTED, EVENT_TIMER,
                                         EVENT_STEP_END};
    ASSERT_EQ(order, TracedIds());
    EXPECT_EQ(16u, TracedWord(Traced()[0], 0));
    EXPECT_EQ(16u, TracedWord(Traced()[4], 0));
    const std::vector<uint8_t> first = {42, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(first, Traced()[1].data);
    const std::vector<uint8_t> second = {43, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(second, Traced()[2].data);
    EXPECT_EQ(7u, TracedWord(Traced()[3], 0));
    EXPECT_TRUE(Fake().sleepsUs.empty());
}

// The step's elapsed time is the signed difference to the last step, held
// to 0..600,000, and the context clock advances by exactly that.
TEST_F(EventTest, ElapsedTimeIsClamped) {
    Create([] { EventRegister(EVENT_STEP_BEGIN, IRecordClock, 0); });
    Schedule();
    Schedule();
    ASSERT_EQ(1u, s_clockAtStep.size());
    uint32_t lastClock = s_clockAtStep.back();
    struct Case {
        int64_t jumpMs;
        uint32_t elapsed;
    } const cases[] = {{700000, 600000}, {600000, 600000}, {599999, 599999}, {1, 1}, {0, 0}, {-5, 0}};
    for (const Case& test : cases) {
        Traced().clear();
        TestClock().JumpMs(test.jumpMs);
        // A worker clock a little behind the system clock wakes the context
        // before its last step's time.
        IEventContextWake(m_context);
        Schedule();
        ASSERT_EQ(1u, Traced().size()) << test.jumpMs;
        EXPECT_EQ(test.elapsed, TracedWord(Traced()[0], 0)) << test.jumpMs;
        EXPECT_EQ(test.elapsed, s_clockAtStep.back() - lastClock) << test.jumpMs;
        lastClock = s_clockAtStep.back();
    }
}

// The interactive worker waits for a capped frame asleep, in naps of at
// most a millisecond that end when the frame is due: no call spins or gives
// up only its time slice, and the few calls a frame takes keep the cap tight.
TEST_F(EventTest, CappedStepsStartAPeriodApartAndTheWorkerNapsWithoutSpinning) {
    s_stepStarts.clear();
    Create([] {
        EventSetFrameRateLimit(60);
        EventRegister(EVENT_STEP_BEGIN, IRecordStepStart, 0);
    });
    int calls = 0;
    for (; calls < 100000 && s_stepStarts.size() < 40; ++calls)
        ASSERT_EQ(0u, Schedule());
    ASSERT_EQ(40u, s_stepStarts.size());
    for (size_t i = 1; i < s_stepStarts.size(); ++i) {
        const uint64_t interval = s_stepStarts[i] - s_stepStarts[i - 1];
        EXPECT_GE(interval, 16666000u) << i;
        // At most one nap's lateness and a few clock reads past the period.
        EXPECT_LT(interval, 16666000u + Fake().lateNs + 40000u) << i;
    }
    EXPECT_LT(calls, 40 * 20) << "a frame of naps takes some seventeen calls";
    for (const uint32_t us : Fake().sleepsUs) {
        EXPECT_GT(us, 0u);
        EXPECT_LE(us, EVENT_NAP_US);
    }
}

TEST_F(EventTest, UncappedStepsRunBackToBack) {
    Create([] { Trace(EVENT_STEP_BEGIN); });
    Schedule();
    Traced().clear();
    for (int call = 0; call < 10; ++call)
        EXPECT_EQ(0u, Schedule());
    EXPECT_EQ(10u, Traced().size());
    EXPECT_TRUE(Fake().sleepsUs.empty());
}

// A wake time just past a wrap of the millisecond clock still lies ahead:
// the worker naps a millisecond instead of polling without a pause.
TEST_F(EventTest, WaitAcrossTheClockWrapNaps) {
    TestClock().SetMs(0xFFFFFFF0);
    Create([] { EventSetFrameRateLimit(60); });
    Schedule();
    Fake().sleepsUs.clear();
    EXPECT_EQ(0u, Schedule());
    ASSERT_EQ(1u, Fake().sleepsUs.size());
    EXPECT_EQ(EVENT_NAP_US, Fake().sleepsUs[0]);
}

TEST_F(EventTest, TheOtherWorkerSleepsAMillisecond) {
    Create([] { Trace(EVENT_STEP_BEGIN); });
    Schedule(1);
    Traced().clear();
    EXPECT_EQ(1u, Schedule(2));
    EXPECT_TRUE(Traced().empty());
    EXPECT_TRUE(Fake().sleepsUs.empty());
    EXPECT_EQ(0u, Schedule(1));
    EXPECT_EQ(1u, Traced().size());
}

TEST_F(EventTest, PostQuitDeliversWhatWasQueuedFirst) {
    static CEventContext* s_context;
    Create([] {
        s_context = EventContextGetActive();
        for (uint32_t id : {EVENT_STEP_BEGIN, EVENT_STEP_END, EVENT_POSTED, EVENT_QUIT})
            Trace(id);
        EventRegister(
            EVENT_STEP_END,
            [](const EventHdr&, const void*) {
                for (uint32_t id = 1; id <= 3; ++id)
                    EXPECT_TRUE(EventPost(s_context, 0, id, nullptr, 0));
                EventPostQuit();
                EXPECT_FALSE(EventPost(s_context, 0, 4, nullptr, 0));
            },
            0);
    });
    Schedule();
    Schedule();
    Traced().clear();
    EXPECT_EQ(0, Fake().shutdowns);

    EXPECT_EQ(0u, Schedule());
    const std::vector<uint32_t> order = {EVENT_STEP_BEGIN, EVENT_POSTED, EVENT_POSTED, EVENT_POSTED,
                                         EVENT_QUIT};
    ASSERT_EQ(order, TracedIds());
    for (uint32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(i, TracedWord(Traced()[i], 0));
    // The last context is gone: the scheduler is removed and the executive
    // told to shut down.
    EXPECT_EQ(1, Fake().shutdowns);
    EXPECT_TRUE(Fake().idleProcs.empty());
    EXPECT_EQ(EXE_IDLE_NO_LIMIT, Schedule());
}

TEST_F(EventTest, QuitEndsTheContextAfterOneMoreStep) {
    Create([] {
        Trace(EVENT_QUIT);
        Trace(EVENT_STEP_BEGIN);
        EventRegister(
            EVENT_STEP_END, [](const EventHdr&, const void*) { EventQuit(); }, 0);
    });
    Schedule();
    Traced().clear();
    Schedule();
    EXPECT_EQ(std::vector<uint32_t>{EVENT_STEP_BEGIN}, TracedIds());
    EXPECT_EQ(0, Fake().shutdowns);
    Schedule();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_STEP_BEGIN, EVENT_QUIT}), TracedIds());
    EXPECT_EQ(1, Fake().shutdowns);
    EXPECT_TRUE(Fake().idleProcs.empty());
}

// An interrupt arrives as a stop request while contexts exist, and the
// scheduler turns it into the quit of every context.
TEST_F(EventTest, StopRequestQuitsTheContexts) {
    Create([] {
        Trace(EVENT_QUIT);
        Trace(EVENT_STEP_BEGIN);
    });
    EXPECT_TRUE(Fake().stopRequestsOn);
    Schedule();
    Traced().clear();
    Fake().stopRequest = true;
    Schedule();
    EXPECT_EQ(std::vector<uint32_t>{EVENT_QUIT}, TracedIds());
    EXPECT_FALSE(Fake().stopRequestsOn);
    EXPECT_EQ(1, Fake().shutdowns);
}

// A quit before any context exists shuts down at once; a context created
// afterwards never runs and is gone at once, so the shutdown is signalled
// again (the executive's start had cleared it).
TEST_F(EventTest, QuitBeforeAnyContext) {
    EventQuit();
    EXPECT_EQ(1, Fake().shutdowns);
    Create([] { ADD_FAILURE() << "the create handler ran"; });
    EXPECT_EQ(2, Fake().shutdowns);
    EXPECT_TRUE(Fake().idleProcs.empty());
    EXPECT_EQ(EXE_IDLE_NO_LIMIT, Schedule());
}

TEST_F(EventTest, ContextCallsCheckTheirThread) {
    EXPECT_DEATH(EventContextGetActive(), "Assertion: PropContextGet\\(\\)");
    EXPECT_DEATH(EventPostQuit(), "Assertion: context\r?\n");
    EXPECT_DEATH(EventContextSetMapId(1), "Assertion: context\r?\n");
    EXPECT_DEATH(EventContextCreateInteractive(nullptr, 0, nullptr, nullptr), "Assertion: createHandler");
    EXPECT_DEATH(IEventScheduler(0, 0), "Assertion: threadId");
    EXPECT_DEATH(EventPost(nullptr, 0, 1, nullptr, 0), "Assertion: context\r?\n");
    // A thread without a property context runs no interactive context.
    EXPECT_FALSE(EventContextIsInteractive());
    Create(nullptr);
    Schedule();
    Enter();
    EXPECT_EQ(m_context, EventContextGetActive());
    EXPECT_FALSE(EventContextIsPlayback());
    EXPECT_TRUE(EventContextIsInteractive());
    EXPECT_DEATH(EventContextCreateInteractive(TraceHandler, 0, nullptr, nullptr),
                 "Assertion: !PropContextGet\\(\\)");
    Leave();
}

TEST_F(EventTest, PostsBeyondTheRecordSizeAreRefused) {
    Create([] { Trace(EVENT_POSTED); });
    Schedule();
    Traced().clear();
    std::vector<uint8_t> data(EVENT_POST_MAX_BYTES + 1, 0x5A);
    EXPECT_FALSE(EventPost(m_context, 0, 1, data.data(), EVENT_POST_MAX_BYTES + 1));
    EXPECT_FALSE(EventPost(m_context, 0, 2, data.data(), 0xFFFFFFFF));
    EXPECT_TRUE(EventPost(m_context, 0, 3, data.data(), EVENT_POST_MAX_BYTES));
    Schedule();
    ASSERT_EQ(1u, Traced().size());
    EXPECT_EQ(3u, TracedWord(Traced()[0], 0));
    EXPECT_EQ(EVENT_POST_MAX_BYTES, TracedWord(Traced()[0], 2));
    ASSERT_EQ(0xFFFFu, Traced()[0].data.size());
    EXPECT_EQ(0x5A, Traced()[0].data.back());
}

// A replayed frame check that differs from the pair this step's handlers
// stored reaches the mismatch handlers at once.
TEST_F(EventTest, FrameCheckMismatchIsDispatchedAtOnce) {
    static CEventContext* s_context;
    Create([] {
        s_context = EventContextGetActive();
        Trace(EVENT_FRAME_CHECK_MISMATCH);
        EventRegister(
            EVENT_STEP_END,
            [](const EventHdr& hdr, const void*) {
                EventStepEndRecord* const record = static_cast<EventStepEndRecord*>(hdr.param);
                EXPECT_EQ(0u, record->check[0]);
                EXPECT_EQ(EVENT_SLEEP_LIMIT_MS, record->sleepLimitMs);
                record->check[0] = 5;
                record->check[1] = 6;
            },
            1);
        EventRegister(
            EVENT_STEP_END,
            [](const EventHdr&, const void*) {
                const uint32_t same[2] = {5, 6};
                const uint32_t other[2] = {5, 7};
                IEventDeliver(s_context, EVENT_FRAME_CHECK, sizeof(same), same, true, false);
                EXPECT_TRUE(EventTest::Traced().empty());
                IEventDeliver(s_context, EVENT_FRAME_CHECK, sizeof(other), other, true, false);
            },
            0);
    });
    Schedule();
    Traced().clear();
    Schedule();
    ASSERT_EQ(1u, Traced().size());
    const std::vector<uint32_t> words = {TracedWord(Traced()[0], 0), TracedWord(Traced()[0], 1),
                                         TracedWord(Traced()[0], 2), TracedWord(Traced()[0], 3)};
    EXPECT_EQ((std::vector<uint32_t>{5, 7, 5, 6}), words);
}

// ---------------------------------------------------------------------------
// The graphics device

TEST_F(EventTest, GrDeviceIsValidatedAndReleasedWithTheContext) {
    static HGrDevice s_device;
    s_device = grtest::CreateDevice();
    Create([] {
        EventSetGrDevice(s_device);
        EventRegister(
            EVENT_STEP_END, [](const EventHdr&, const void*) { EventPostQuit(); }, 0);
    });
    Schedule();
    // Validation sent the new device's settings to the driver.
    EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_APPLY_SETTINGS).size());
    HandleClose((HHandle)s_device);
    // The event system's duplicate keeps the device alive until the
    // interactive context ends.
    EXPECT_TRUE(GrDeviceExists());
    EXPECT_TRUE(grtest::GetDriver().OfType(DDI_CMD_DESTROY_DEVICE).empty());
    Schedule();
    Schedule();
    EXPECT_FALSE(GrDeviceExists());
    EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_DESTROY_DEVICE).size());
    EXPECT_EQ(1, Fake().shutdowns);
}

TEST_F(EventTest, GrDeviceMisuseIsFatal) {
    Create(nullptr);
    Schedule();
    Enter();
    EXPECT_DEATH(EventSetGrDevice(nullptr), "Assertion: device");
    EXPECT_DEATH(
        {
            const HGrDevice device = grtest::CreateDevice();
            grtest::GetDriver().answers[DDI_CMD_APPLY_SETTINGS] = DDI_RESULT_FAILED;
            EventSetGrDevice(device);
        },
        "Assertion: Failed to validate Gr device");
    EXPECT_DEATH(
        {
            EventSetGrDevice(grtest::CreateDevice());
            EventSetGrDevice(grtest::CreateDevice());
        },
        "Assertion: !s_grDevice");
    Leave();
}

// ---------------------------------------------------------------------------
// A fault inside a step

TEST_F(EventTest, FaultInAStepReportsTheContextAndEnds) {
    TestPrepareCrashChild();
    Create([] {
        EventContextSetMapId(7);
        EventRegister(
            EVENT_STEP_BEGIN, [](const EventHdr&, const void*) { __builtin_trap(); }, 0);
    });
    Schedule();
    // An hour, two minutes and five seconds after the context was created.
    TestClock().JumpMs(3725000);
    EXPECT_EXIT(Schedule(), ExitedWithCode(1), "Exception: c000001d SIGILL");
    const std::string log = TestReadLog();
    EXPECT_NE(std::string::npos,
              log.find("*--> Game Context <--*\r\nMapId: 7\r\nFlags: 0x241\r\nElapsedTime: 01:02:05\r\n"))
        << log;
}

TEST_F(EventTest, BreakpointInAStepIsSteppedOver) {
    Create([] {
        Trace(EVENT_STEP_BEGIN);
        EventRegister(
            EVENT_STEP_BEGIN, [](const EventHdr&, const void*) { __asm__ volatile("int3\n\tnop"); }, 0);
        Trace(EVENT_STEP_END);
    });
    Schedule();
    Traced().clear();
    Schedule();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_STEP_BEGIN, EVENT_STEP_END}), TracedIds());
    EXPECT_TRUE(TestReadLog().empty());
}
