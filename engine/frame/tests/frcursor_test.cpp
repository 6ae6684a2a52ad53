// The cursor part: the counted show and hide, the cursor of the frame under
// the mouse, the hardware cursor sent through the device or a software
// model drawn last, and the drag frame following the mouse.
#include "engine/frame/frcursorint.h"
#include "engine/frame/tests/frtestutil.h"

#include "engine/gr/grdevice.h"

using namespace frametest;

namespace {

constexpr uint32_t CAPS_HARDWARE_CURSOR = 0x40;

// Scripted input over a device that can (or cannot) show a hardware cursor.
class CursorTest : public CursorInputTest {
protected:
    void StartWith(uint32_t caps) {
        m_device = CreateTestDevice();
        grtest::GetDriver().caps = caps;
        CursorInputTest::SetUp();
        m_started = true;
    }
    void SetUp() override {}
    void TearDown() override {
        if (m_started)
            CursorInputTest::TearDown();
        HandleCloseSafe((HHandle)m_device);
    }

    static IFrameCursorState State() {
        IFrameCursorState state = {};
        IFrameCursorGetState(&state);
        return state;
    }
    // The hardware cursor records the device handed to the driver since the
    // last call: the texture id of each (DDI_INVALID_ID: removed).
    static std::vector<uint32_t> TakeSetCursor() {
        GrDeviceFlush(nullptr);
        std::vector<uint32_t> ids;
        for (const grtest::Record& record : grtest::GetDriver().OfType(DDI_CMD_SET_CURSOR))
            ids.push_back(record.Payload<DdiCmdSetCursor>().textureId);
        grtest::GetDriver().Clear();
        return ids;
    }
    static size_t TakeDraws() {
        GrDeviceFlush(nullptr);
        const size_t draws = grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH).size();
        grtest::GetDriver().Clear();
        return draws;
    }

    HGrDevice m_device = nullptr;
    bool m_started = false;
};

TEST_F(CursorTest, HidingTwiceNeedsTwoShowsAndTheHardwareCursorFollows) {
    StartWith(CAPS_HARDWARE_CURSOR);
    EXPECT_FALSE(State().software);
    TakeSetCursor();
    IFrameCursorUpdate();
    ASSERT_EQ(1u, TakeSetCursor().size()); // the arrow, once
    IFrameCursorUpdate();
    EXPECT_TRUE(TakeSetCursor().empty());

    FrameShowSysCursor(false);
    FrameShowSysCursor(false);
    EXPECT_EQ(std::vector<uint32_t>{DDI_INVALID_ID}, TakeSetCursor());
    FrameShowSysCursor(true);
    IFrameCursorUpdate();
    EXPECT_FALSE(State().visible);
    EXPECT_TRUE(TakeSetCursor().empty());

    FrameShowSysCursor(true);
    EXPECT_TRUE(State().visible);
    IFrameCursorUpdate();
    const std::vector<uint32_t> sent = TakeSetCursor();
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(DDI_INVALID_ID, sent[0]);
    // A software cursor is never drawn over a hardware one.
    IFrameCursorDraw(0);
    EXPECT_EQ(0u, TakeDraws());
}

TEST_F(CursorTest, TheFrameUnderTheMouseShowsItsOwnCursorUntilItGoes) {
    StartWith(CAPS_HARDWARE_CURSOR);
    Run("new a at 100 100 200 200; new w at 500 500 200 200 window; step");
    const HGrTexture arrow = State().activeTexture;
    const int32_t hotSpot[2] = {3, 5};
    FrameSetCursorArt(Id("a"), u"cursors\\hand.tga", hotSpot);

    Run("mouse 150 150");
    EXPECT_EQ(Id("a"), State().activeFrame);
    EXPECT_NE(arrow, State().activeTexture);
    EXPECT_EQ(3, State().hotSpot[0]);
    EXPECT_EQ(5, State().hotSpot[1]);

    // A resize corner of a window asks for a system cursor, shown while no
    // frame's own cursor is.
    EXPECT_EQ((std::vector<std::string>{"a:over 0", "cursor 2", "w:nc 0,11"}), Run("mouse 501 600"));
    EXPECT_EQ(0u, State().activeFrame);
    EXPECT_EQ(2u, State().sysCursor);
    EXPECT_EQ(0, State().hotSpot[0]);
    Run("mouse 150 150");
    EXPECT_EQ(Id("a"), State().activeFrame);

    Run("destroy a");
    EXPECT_EQ(0u, State().activeFrame);
    EXPECT_EQ(0, State().hotSpot[0]);
    EXPECT_EQ(1u, State().artCacheCount);
}

TEST_F(CursorTest, ACopiedSystemCursorIsShownAgainWhileActive) {
    StartWith(CAPS_HARDWARE_CURSOR);
    const int32_t hotSpot[2] = {16, 16};
    FrameSetSysCursorArt(2, u"cursors\\size.tga", hotSpot);
    FrameSetSysCursorArt(3, u"CURSORS\\SIZE.TGA", hotSpot);
    EXPECT_EQ(1u, State().artCacheCount);
    Run("new a at 100 100 200 200; step; mouse 150 150");
    EXPECT_EQ(Id("a"), State().activeFrame);
    TakeSetCursor();

    FrameSetSysCursor(Id("a"), 2);
    EXPECT_EQ(16, State().hotSpot[0]);
    IFrameCursorUpdate();
    EXPECT_EQ(1u, TakeSetCursor().size());

    FrameClearCursor(Id("a"));
    EXPECT_EQ(0, State().hotSpot[0]); // system cursor 0 for a frame without its own
}

TEST_F(CursorTest, WithoutAHardwareCursorASoftwareModelIsDrawnLast) {
    StartWith(0);
    EXPECT_TRUE(State().software);
    TakeDraws();
    IFrameCursorDraw(0);
    EXPECT_EQ(1u, TakeDraws());
    FrameShowSysCursor(false);
    IFrameCursorDraw(0);
    EXPECT_EQ(0u, TakeDraws());
    FrameShowSysCursor(true);
    // The device is never asked for a hardware cursor.
    IFrameCursorUpdate();
    EXPECT_TRUE(TakeSetCursor().empty());

    // A new pixel size rebuilds the model; a frame's own art shows on it.
    Run("screen 800 600; new a at 10 10 100 100; step; mouse 20 20");
    IFrameCursorClientSize();
    const int32_t hotSpot[2] = {1, 1};
    FrameSetCursorArt(Id("a"), u"hand.tga", hotSpot);
    IFrameCursorDraw(0);
    EXPECT_EQ(1u, TakeDraws());
}

// A frame system started before its device has no device to ask: the first
// step that finds one makes the choice, and a device without a hardware
// cursor gets the software one.
TEST_F(CursorTest, ADeviceMadeAfterTheStartGetsTheSoftwareCursor) {
    CursorInputTest::SetUp();
    m_started = true;
    EXPECT_FALSE(State().software);
    m_device = CreateTestDevice();
    grtest::GetDriver().caps = 0;
    IFrameCursorUpdate();
    EXPECT_TRUE(State().software);
    TakeDraws();
    IFrameCursorDraw(0);
    EXPECT_EQ(1u, TakeDraws());
    EXPECT_TRUE(TakeSetCursor().empty());
}

TEST_F(CursorTest, TheDragFrameFollowsTheMouse) {
    StartWith(CAPS_HARDWARE_CURSOR);
    Run("mouse 300 400");
    const FrameId drag =
        FrameCreateDragFrame(0, inputtest::InputProc, 0, FrameSize{40, 30}, FramePoint{10, 5});
    EXPECT_TRUE(FrameIsDragFrame(drag));
    EXPECT_FALSE(FrameIsDragFrame(m_root));
    FrameLayoutPass();
    EXPECT_EQ((FrameRect{290, 395, 330, 425}), OuterOf(drag));

    Run("mouse 600 100; step");
    EXPECT_EQ((FrameRect{590, 95, 630, 125}), OuterOf(drag));
    // It takes no mouse input: the hover stays with what lies under it.
    EXPECT_EQ(m_root, FrameGetMouseFrame());

    EXPECT_DEATH(FrameCreateDragFrame(0, inputtest::InputProc, 0, FrameSize{1, 1}, FramePoint{0, 0}),
                 "frameProc && !s_dragFrame");
    FrameDestroyDragFrame();
    EXPECT_FALSE(FrameExists(drag));
    EXPECT_FALSE(FrameIsDragFrame(drag));
    const FrameId again = FrameCreateDragFrame(0, inputtest::InputProc, 0, FrameSize{1, 1}, FramePoint{0, 0});
    EXPECT_TRUE(FrameIsDragFrame(again));
    FrameDestroy(again);
    EXPECT_FALSE(FrameIsDragFrame(again));
}

// Index of pixel (x, y) of the DXT1 arrow: 0 black, 1 white, 3 transparent.
uint32_t ArrowIndex(const uint8_t image[], uint32_t x, uint32_t y) {
    const uint8_t* const block = image + 8 * ((y / 4) * 8 + x / 4);
    const uint32_t bits = block[4] | block[5] << 8 | block[6] << 16 | (uint32_t)block[7] << 24;
    return (bits >> (2 * ((y % 4) * 4 + x % 4))) & 3;
}

TEST(FrameCursorImage, TheDefaultArrowIsBlackAndWhiteOnTransparency) {
    uint8_t image[IFRAME_CURSOR_IMAGE_BYTES];
    IFrameCursorDefaultImage(image);
    struct Pixel {
        uint32_t x, y, index;
    };
    const Pixel pixels[] = {
        {0, 0, 0},   {1, 0, 3},   {1, 1, 0},   {1, 2, 1},  {2, 2, 0},   {9, 10, 1}, {10, 10, 0},
        {11, 11, 0}, {12, 11, 3}, {4, 12, 0},  {3, 14, 3}, {6, 16, 0},  {0, 17, 3}, {8, 18, 1},
        {8, 20, 0},  {9, 20, 0},  {10, 20, 3}, {0, 21, 3}, {31, 31, 3},
    };
    for (const Pixel& pixel : pixels)
        EXPECT_EQ(pixel.index, ArrowIndex(image, pixel.x, pixel.y)) << pixel.x << ", " << pixel.y;
    for (uint32_t block = 0; block < 64; ++block) {
        EXPECT_EQ(0, image[8 * block] | image[8 * block + 1]);
        EXPECT_EQ(0xFF, image[8 * block + 2] & image[8 * block + 3]);
    }
}

} // namespace
