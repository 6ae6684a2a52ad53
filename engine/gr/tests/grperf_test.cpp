// Performance counters and graphs.

#include <gtest/gtest.h>

#include "engine/gr/grint.h"
#include "engine/gr/grperf.h"
#include "tests/support/grtestdriver.h"

namespace {

using grtest::GetDriver;

// Drives the performance counters with a hand-moved millisecond clock and checks graphs through
// the driver's own queries and recorded commands. Each test starts from SetUp, which installs this
// clock and then resets the counters. Frame adds draws, moves the clock and closes the frame. The
// value carries over from test to test, so expectations rest on the time between frames, not on
// absolute times.
uint32_t s_ms = 10000;

class GrPerfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock goes in before the reset, so any time the reset reads already comes from s_ms.
        IGrSetClocks(nullptr, [] { return s_ms; });
        IGrPerfReset();
    }
    void TearDown() override { IGrSetClocks(nullptr, nullptr); }
    // One frame of ms milliseconds that drew draws calls.
    static void Frame(uint32_t ms, uint32_t draws) {
        // Draws are added before the step, so they count towards the frame that the step closes.
        GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, draws);
        s_ms += ms;
        IGrPerfFrameStep();
    }
};

TEST_F(GrPerfTest, PeriodsOfACounter) {
    // With no frame closed yet, an average would have nothing to divide by.
    EXPECT_DEATH(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE), "Assertion: frames");
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, 5);
    EXPECT_EQ(5u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT));
    // The total runs only up to the last frame step, so the 5 pending draws are not in it yet.
    EXPECT_EQ(0u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL));
    // Adds no draws itself; it closes the frame that holds the 5 from above.
    Frame(100, 0);
    // One frame since start-up: no previous snapshot for the last frame
    // beyond the start-up one, the second spans everything.
    EXPECT_EQ(5u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME));
    EXPECT_EQ(5u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SECOND));
    Frame(100, 10);
    Frame(100, 20);
    EXPECT_EQ(20u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME));
    EXPECT_EQ(35u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL));
    EXPECT_EQ(12u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE)); // 35 / 3 rounded
    EXPECT_EQ(3u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND));
    // A frame longer than a second leaves it and the one before in the window.
    Frame(1500, 7);
    // The snapshot before this frame is 1500 ms old, past the 1000 ms needed to head the window,
    // so one frame remains.
    EXPECT_EQ(1u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND));
    EXPECT_EQ(7u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SECOND));
    // The average covers the window, 7 / 1, not the whole run, where 42 draws over 4 frames would
    // give more than 10.
    EXPECT_EQ(7u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE));

    EXPECT_DEATH(GrPerfAddCounter(GR_COUNTER_FRAMES, 1),
                 "Assertion: \\(counter == GR_COUNTER_DRAW_CALLS\\) \\|\\|");
    EXPECT_DEATH(GrPerfGetCounter(GR_COUNTERS, 0), "Assertion: counter < GR_COUNTERS");
}

TEST_F(GrPerfTest, TheWindowSpansJustOverASecondAtASteadyRate) {
    // 500 frames of 10 ms make 5000 ms, so the window has long left the start-up snapshot behind.
    for (int i = 0; i < 500; ++i)
        Frame(10, 1);
    // The head is the newest snapshot at least 1000 ms old: 100 frames back.
    EXPECT_EQ(100u, GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_SECOND));
    EXPECT_EQ(100u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_SECOND));
    EXPECT_EQ(1u, GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_AVERAGE));
}

TEST_F(GrPerfTest, GraphsCopyTheirDescriptionAndOutliveNoDriverQuery) {
    const char16_t* names[] = {u"a", u"b"};
    const uint32_t colors[] = {1, 2};
    const float range[2] = {0, 10};
    // One more than the limit, so the same array serves the refused 33 and the accepted 32.
    std::vector<const char16_t*> toggles(33, u"t");
    EXPECT_DEATH(GrPerfGraphCreate(u"g", 2, names, colors, range, 33, toggles.data()),
                 "Assertion: toggleCount <= 32");
    EXPECT_DEATH(GrPerfGraphCreate(u"g", 0, names, colors, range, 0, nullptr), "Assertion: seriesCount");
    const HGrPerfGraph graph =
        GrPerfGraphCreate(u"Copied graph", 2, names, colors, range, 32, toggles.data());
    ASSERT_TRUE(graph);

    // Ids are reused once freed, so the graph's id is found by its title.
    const char16_t* title = nullptr;
    uint32_t seriesCount = 0, toggleCount = 0, toggleState = 0;
    const char16_t* const* seriesNames = nullptr;
    const char16_t* const* toggleNames = nullptr;
    const uint32_t* seriesColors = nullptr;
    const float* outRange = nullptr;
    TIdManager<CIGrIdObject>& table = IGrIdGetTable(DDI_ID_PERF_GRAPH);
    uint32_t graphId = DDI_INVALID_ID;
    for (uint32_t id = 1; id < table.m_refArray.Count() && graphId == DDI_INVALID_ID; ++id) {
        if (!IdMgrIsValid(table, id))
            continue;
        DdiPerfGraphGet(id, &title, &seriesCount, &seriesNames, &seriesColors, &outRange, &toggleCount,
                        &toggleNames, &toggleState);
        if (title && std::u16string(u"Copied graph") == title)
            graphId = id;
    }
    ASSERT_NE(DDI_INVALID_ID, graphId);
    // Equal text at a different address shows that the name was copied.
    EXPECT_NE((const void*)names[1], (const void*)seriesNames[1]);
    EXPECT_EQ(std::u16string(u"b"), seriesNames[1]);
    EXPECT_EQ(2u, seriesColors[1]);
    EXPECT_EQ(10.0f, outRange[1]);
    EXPECT_EQ(32u, toggleCount);
    EXPECT_EQ(0xFFFFFFFFu, toggleState);
    // The value replaces the whole mask: flipping only bit 5 would have left 0xFFFFFFDF.
    DdiPerfGraphSetToggle(graphId, 5);
    DdiPerfGraphGet(graphId, &title, &seriesCount, &seriesNames, &seriesColors, &outRange, &toggleCount,
                    &toggleNames, &toggleState);
    EXPECT_EQ(5u, toggleState);

    HandleClose((HHandle)graph);
    // Nonzero values show that the query on the closed graph's id really writes zeros.
    seriesCount = toggleCount = 9;
    DdiPerfGraphGet(graphId, &title, &seriesCount, &seriesNames, &seriesColors, &outRange, &toggleCount,
                    &toggleNames, &toggleState);
    EXPECT_EQ(0u, seriesCount);
    EXPECT_EQ(0u, toggleCount);
}

TEST_F(GrPerfTest, SamplesBeforeASubmissionAllShowTheLatestValues) {
    const HGrDevice device = grtest::CreateDevice();
    ASSERT_TRUE(GrDeviceValidate(device));
    const char16_t* names[] = {u"x"};
    const uint32_t colors[] = {0};
    const HGrPerfGraph graph = GrPerfGraphCreate(u"g", 1, names, colors, nullptr, 0, nullptr);
    const float first = 1, second = 2;
    GrPerfGraphAddSample(graph, &first);
    GrPerfGraphAddSample(graph, &second);
    // Drops what was recorded so far, so the samples found below come from this flush.
    GetDriver().Clear();
    EXPECT_TRUE(GrDeviceFlush(device));
    const std::vector<grtest::Record> samples = GetDriver().OfType(DDI_CMD_PERF_GRAPH_SAMPLE);
    ASSERT_EQ(2u, samples.size());
    EXPECT_EQ(std::vector<float>{2}, samples[0].samples);
    EXPECT_EQ(std::vector<float>{2}, samples[1].samples);

    // The driver built the graph: its end reaches the driver as a release.
    const uint32_t graphId = samples[0].Payload<DdiCmdPerfGraphSample>().graphId;
    // Reports, as the driver would, a reference to the graph's id before the handle closes.
    GetDriver().callbacks.idReference(IGrDeviceGetDefaultId(), DDI_ID_PERF_GRAPH, graphId);
    HandleClose((HHandle)graph);
    GetDriver().Clear();
    EXPECT_TRUE(GrDeviceFlush(device));
    ASSERT_EQ(1u, GetDriver().OfType(DDI_CMD_RELEASE).size());
    EXPECT_EQ(graphId, GetDriver().OfType(DDI_CMD_RELEASE)[0].Payload<DdiCmdRelease>().id);
    // The device closes last because both flushes need it.
    HandleClose((HHandle)device);
}

} // namespace
