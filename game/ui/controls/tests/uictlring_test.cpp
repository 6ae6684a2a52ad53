// The animated selection highlight: its band follows the frame's size, its
// offset runs on and stays a fraction, and its timer ends with its frame.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlring.h"
#include "game/ui/controls/uictlringint.h"

#include "engine/gr/grmath.h"

using namespace uictltest;

namespace {

class UiCtlRingTest : public UiCtlSkinTest {
protected:
    static IUiCtlRing Inspect(FrameId id) {
        IUiCtlRing ring = {};
        EXPECT_EQ(FrameSendMessage(id, IUI_CTL_RING_MSG_INSPECT, nullptr, &ring), 1);
        return ring;
    }
    static GrMatrix World(FrameId id) {
        GrMatrix world = {};
        GrMatrix local = {};
        GrModelGetSubmodelTransform(Inspect(id).model, 0, &world, &local);
        return world;
    }
};

TEST_F(UiCtlRingTest, TheBandIsScaledByTheFrameAtEveryBuild) {
    const FrameId ring = Make(UiCtlAnimSelectionProc, 0, {100, 100}, {64, 32});
    frametest::Step(16);
    frametest::Step(16);
    EXPECT_FLOAT_EQ(World(ring).m[0][0], 64);
    EXPECT_FLOAT_EQ(World(ring).m[1][1], 32);
    FrameSetRect(ring, {100, 100}, {200, 50});
    frametest::Step(16);
    frametest::Step(16);
    EXPECT_FLOAT_EQ(World(ring).m[0][0], 200);
    EXPECT_FLOAT_EQ(World(ring).m[1][1], 50);
}

TEST_F(UiCtlRingTest, TheOffsetRunsAtTheLooksSpeedAndStaysAFraction) {
    const FrameId normal = Make(UiCtlAnimSelectionProc, 0, {100, 100}, {64, 32}, 1);
    const FrameId fine =
        Make(UiCtlAnimSelectionProc, UI_CTL_ANIM_SELECTION_STYLE_FINE, {200, 100}, {64, 32}, 2);
    EXPECT_EQ(Inspect(normal).speed, UI_CTL_ANIM_SELECTION_SPEED);
    EXPECT_EQ(Inspect(fine).speed, UI_CTL_ANIM_SELECTION_FINE_SPEED);
    EXPECT_EQ(Inspect(normal).offset, 0);
    float last = 0;
    bool wrapped = false;
    for (int i = 0; i < 200; ++i) {
        frametest::Step(16);
        const float offset = Inspect(normal).offset;
        ASSERT_GE(offset, 0);
        ASSERT_LT(offset, 1);
        wrapped |= offset < last;
        last = offset;
    }
    // 3.2 s at half a length a second: the offset came round once.
    EXPECT_TRUE(wrapped);
    EXPECT_GT(Inspect(fine).offset, 0);
    // Timer messages with any elapsed time keep it a fraction.
    FrameAddClass(normal, frametest::RelayProc, 0);
    for (const float seconds : {1e9f, 3.99999f, 0.0f}) {
        const FrameMsgTimer timer = {0, seconds};
        frametest::Relay(normal, FRAME_MSG_TIMER, &timer, nullptr);
        EXPECT_GE(Inspect(normal).offset, 0);
        EXPECT_LT(Inspect(normal).offset, 1);
    }
}

TEST_F(UiCtlRingTest, ItsTimerEndsWithItsFrame) {
    const FrameId ring = Make(UiCtlAnimSelectionProc, 0, {100, 100}, {64, 32});
    frametest::Step(16);
    FrameDestroy(ring);
    // The steps after run no timer of the frame that went.
    for (int i = 0; i < 10; ++i)
        frametest::Step(16);
    EXPECT_FALSE(FrameExists(ring));
}

TEST_F(UiCtlRingTest, RingsAtTwoOffsets) {
    PixelScreen();
    const FrameId first = Make(UiCtlAnimSelectionProc, 0, {20, 20}, {80, 80}, 1);
    const FrameId second =
        Make(UiCtlAnimSelectionProc, UI_CTL_ANIM_SELECTION_STYLE_FINE, {120, 20}, {120, 60}, 2);
    // The test steps are 16 ms each, so the offsets at the capture follow
    // from these.
    for (const FrameId id : {first, second}) {
        FrameAddClass(id, frametest::RelayProc, 0);
        const FrameMsgTimer timer = {0, id == first ? 0.5f : 1.25f};
        frametest::Relay(id, FRAME_MSG_TIMER, &timer, nullptr);
    }
    const TestGoldenImage shot = Capture(260, 120);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "selection_rings", shot, {40, 8}));
}

} // namespace
