// The mark-up text control drawn by the real driver on the headless
// binding: its runs reach the screen in their colours, the hovered link in
// the hover colour, and an image of its image list takes its place.

#include <gtest/gtest.h>

#include "engine/controls/ctltextml.h"
#include "engine/controls/ctltextmlseam.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"

#include "tests/support/testframeinput.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testworldview.h"

#include "base/rtl/core/handle.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;

constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t GREEN = 0xFF00FF00;
constexpr uint32_t BLUE = 0xFF0000FF;
constexpr uint32_t HOVER = 0xFFFF00FF;
constexpr uint32_t IMAGE = 0xFFFFFF00;

class CtlTextMlDrawTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        // The text is drawn over the world, which the game clears and draws
        // at every drawn step.
        frametest::CreateWorldView();
        frametest::ClientSize(WIDTH, HEIGHT);
    }
    void TearDown() override {
        InputTest::TearDown();
        IFrameFontCacheEmpty();
        HandleCloseSafe((HHandle)m_images);
        HandleCloseSafe((HHandle)m_device);
        TextReleaseTempBuffers();
    }

    std::vector<uint32_t> Draw() {
        frametest::Step(16);
        frametest::Step(16);
        return TestGlDeviceCapture(m_device, WIDTH, HEIGHT).pixels;
    }

    // Pixels of one colour (the alpha left out).
    static size_t Count(const std::vector<uint32_t>& pixels, uint32_t color) {
        size_t count = 0;
        for (const uint32_t pixel : pixels)
            count += (pixel & 0xFFFFFF) == (color & 0xFFFFFF) ? 1 : 0;
        return count;
    }

    // The scripts' point of a piece's middle: the scripts place the mouse
    // on a 1024 x 1024 screen, whatever the frame space is.
    std::string At(FrameId id, uint32_t piece) {
        CtlTextMlSeamLayout layout;
        ICtlTextMlGetLayout(id, &layout);
        const FrameRect r = layout.pieces[piece].rect;
        FramePoint screen = {};
        FrameMapPoint(&screen, id, {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, 0);
        FrameSize size = {};
        FrameGetScreenSize(&size);
        return std::to_string(screen.x / size.width * inputtest::SCREEN_W) + " " +
               std::to_string(screen.y / size.height * inputtest::SCREEN_H);
    }

    HGrDevice m_device = nullptr;
    HFrameImageList m_images = nullptr;
};

TEST_F(CtlTextMlDrawTest, RunsAreDrawnInTheirColoursAndTheHoveredLinkInTheHoverColour) {
    const std::u16string markup = u"plain <c=#FF0000>RED RED</c> <a=1 color=#00FF00>LINK</a> <img=0>";
    const FrameId id =
        CtlTextMlCreate(0, 0, 1, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, markup.c_str(), 0));
    FrameSetRect(id, {20, 20}, {400, 100});
    CtlTextMlSetColorSlot(id, BLUE);
    CtlTextMlSetHoverColor(id, HOVER);
    // One image: a yellow square.
    m_images = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {16, 16});
    const uint32_t image = FrameImageListAllocImage(m_images);
    std::vector<uint32_t> yellow(16 * 16, IMAGE);
    void* bits = yellow.data();
    const HGrTexture source = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1, 48);
    ASSERT_TRUE(source);
    FrameImageListBlitImage(m_images, image, source, {0, 0}, 0, 0);
    HandleClose((HHandle)source);
    CtlTextMlSetImageList(id, m_images, 1);

    const std::vector<uint32_t> before = Draw();
    EXPECT_GT(Count(before, BLUE), 10u);
    EXPECT_GT(Count(before, RED), 10u);
    EXPECT_GT(Count(before, GREEN), 10u);
    EXPECT_EQ(0u, Count(before, HOVER));
    EXPECT_GT(Count(before, IMAGE), 40u);

    Run("mouse " + At(id, 3));
    const std::vector<uint32_t> hovered = Draw();
    EXPECT_EQ(0u, Count(hovered, GREEN));
    EXPECT_GT(Count(hovered, HOVER), Count(before, GREEN) / 2);
    EXPECT_EQ(Count(before, RED), Count(hovered, RED));

    // Cleared: nothing of the text is left on the screen.
    CtlTextMlClear(id);
    const std::vector<uint32_t> cleared = Draw();
    EXPECT_EQ(0u, Count(cleared, BLUE) + Count(cleared, RED) + Count(cleared, HOVER) + Count(cleared, IMAGE));
}

} // namespace
