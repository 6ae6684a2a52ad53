// The interface's fonts and text styles as the program registers them from
// the constant tables: the frame system finds the named styles and their
// fonts, and one line in each of the fifteen styles, drawn by the real
// driver on the headless binding with the body font of the data archive,
// is held to a reference image.

#include <gtest/gtest.h>

#include "game/const/constfont.h"
#include "game/ui/uifonts.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grdevice.h"

#include "tests/support/testarchive.h"
#include "tests/support/testframe.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testsupport.h"
#include "tests/support/testworldview.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"

#include <string>
#include <vector>

using namespace frametest;

namespace {

// The window is the frame system's least screen, so that a frame unit stays
// near a pixel; the image is its top left, where the lines are.
constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;
constexpr uint32_t CROP_WIDTH = 420;
constexpr uint32_t CROP_HEIGHT = 520;
constexpr float LINE_HEIGHT = 38;

const char16_t* const s_lines[CONST_TEXT_STYLES] = {
    u"0 Body: the quick brown fox",
    u"1 Emphasis: jumps over",
    u"2 Deemphasis: the lazy dog",
    u"3 Glow with _mnemonic",
    u"4 Grey glow",
    u"5 Pale glow",
    u"6 Small glow",
    u"7 Header1",
    u"8 Header2",
    u"9 BannerSub: a shadowed banner",
    u"10 Large shadow",
    u"11 Smallest glow",
    u"12 Dark body",
    u"13 Navy header",
    u"14 Blue header",
};

// One frame over the screen: a light panel behind the dark styles, and the
// lines from the top, one style each. The background has no red, so the
// reference's first row holds zero bytes: the tree's text checks read it as
// the binary file it is.
int LinesProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId != FRAME_MSG_BUILD_CONTENT)
        return FrameDefProc(hdr, msg, reply);
    const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
    FrameContentAddRect(hdr.frameId, build.client, 0xFF00304Cu, 0, 0, nullptr);
    const float panelTop = build.clientHeight - 12 * LINE_HEIGHT;
    FrameContentAddRect(hdr.frameId, {0, 0, build.clientWidth, panelTop}, 0xFFD8D0C0u, 0, 0, nullptr);
    for (uint32_t style = 0; style < CONST_TEXT_STYLES; ++style) {
        const float top = build.clientHeight - 8 - (float)style * LINE_HEIGHT;
        FrameTextArgs args = {};
        args.text = s_lines[style];
        args.maxChars = 0xFFFFFFFF;
        args.rect = {16, top - LINE_HEIGHT, build.clientWidth - 16, top};
        args.flags = FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;
        args.style = style;
        FrameContentAddTextParams(hdr.frameId, args);
    }
    return 0;
}

class UiFontsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        IFrameFontReset();
        // The body font's glyph files are in the data archive.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "fonts");
        ASSERT_TRUE(m_archive);
        UiRegisterFonts();
    }
    void TearDown() override {
        FrameTest::TearDown();
        IFrameFontReset();
        HandleCloseSafe((HHandle)m_device);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
};

TEST_F(UiFontsTest, TheNamedStylesAndTheirFontsAreRegistered) {
    struct Named {
        const char16_t* name;
        int style;
    };
    const Named named[] = {{u"Body", 0},    {u"emphasis", 1}, {u"DEEMPHASIS", 2},
                           {u"Header1", 7}, {u"Header2", 8},  {u"BannerSub", 9}};
    for (const Named& n : named)
        EXPECT_EQ(n.style, FrameTextStyleFind(n.name)) << std::string(n.name, n.name + 4);
    EXPECT_EQ(-1, FrameTextStyleFind(u"Header3"));
    // At the first set and step a font index has the height of its record:
    // the headers' fonts are taller than the body's.
    const float body = FrameGetTextStyleHeight(0);
    EXPECT_GT(body, 0.0f);
    EXPECT_GT(FrameGetTextStyleHeight(7), body);
    EXPECT_LT(FrameGetTextStyleHeight(11), body);
    EXPECT_EQ(body, FrameGetTextStyleHeight(2));
}

TEST_F(UiFontsTest, OneLineInEachStyle) {
    m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
    ASSERT_TRUE(m_device);
    CreateWorldView();
    ClientSize(WIDTH, HEIGHT);
    FrameCreate(0, FRAME_STYLE_FILL_PARENT, 0, LinesProc, 0, nullptr);
    Step(16);
    Step(16);
    const TestGoldenImage image =
        TestGoldenCrop(TestGlDeviceCapture(m_device, WIDTH, HEIGHT), 0, 0, CROP_WIDTH, CROP_HEIGHT);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "text_styles", image, {40, 8}));
}

} // namespace
