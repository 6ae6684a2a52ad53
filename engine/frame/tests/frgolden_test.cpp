// The frame system drawn by the real driver on the headless GL binding and
// held to reference images: a tree of framed windows with an art border and
// titles, text in two styles, an image list, a window fading at half
// opacity, a tool tip shown beside the frame under the mouse and the cursor
// drawn at the pointer; the same scene at two UI scales.
#include "engine/frame/tests/frtestutil.h"

#include "engine/frame/frfontint.h"
#include "engine/frame/frmodelint.h"
#include "engine/frame/frsysint.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testworldview.h"
#include "tests/support/testsupport.h"

#include "base/rtl/core/handle.h"

#include <string>
#include <vector>

using namespace frametest;

namespace {

// Half the screen's 792 x 594 frame units: text images, drawn from glyph
// cells of a unit a texel without mip levels, are sampled two texels to a
// pixel, and bilinear filtering reads every texel. A third of the size
// skipped whole texel columns, and with them the thin stem of an "i".
constexpr uint32_t WIDTH = 396;
constexpr uint32_t HEIGHT = 297;
constexpr uint32_t IMAGE_EDGE = 16;

// A 16 x 16 border art: a light frame two pixels wide around a clear
// inside, with a marked corner so that a mirrored or rotated slice would
// show.
std::vector<uint32_t> BorderArt() {
    std::vector<uint32_t> pixels(IMAGE_EDGE * IMAGE_EDGE, 0);
    for (uint32_t y = 0; y < IMAGE_EDGE; ++y) {
        for (uint32_t x = 0; x < IMAGE_EDGE; ++x) {
            if (x < 2 || y < 2 || x >= IMAGE_EDGE - 2 || y >= IMAGE_EDGE - 2)
                pixels[y * IMAGE_EDGE + x] = 0xFFC8D0E0u;
            if (x < 4 && y < 4)
                pixels[y * IMAGE_EDGE + x] = 0xFFE04030u;
        }
    }
    return pixels;
}

// Image n of the list: a disc of colour n on a transparent square.
std::vector<uint32_t> ListImage(uint32_t n) {
    const uint32_t colors[] = {0xFFE0C040u, 0xFF40C0E0u, 0xFF80E060u};
    std::vector<uint32_t> pixels(IMAGE_EDGE * IMAGE_EDGE, 0);
    for (uint32_t y = 0; y < IMAGE_EDGE; ++y) {
        for (uint32_t x = 0; x < IMAGE_EDGE; ++x) {
            const int dx = 2 * (int)x - 15;
            const int dy = 2 * (int)y - 15;
            if (dx * dx + dy * dy <= 14 * 14)
                pixels[y * IMAGE_EDGE + x] = colors[n % 3];
        }
    }
    return pixels;
}

std::u16string s_artPath;
HFrameImageList s_images;

struct Look {
    uint32_t background;
    bool border;
    uint32_t images; // how many list images the frame shows in a row
    const char16_t* text = nullptr;
    uint32_t style = 0;
    bool titled = false; // a title bar along the top shows the frame's title
};

constexpr uint32_t CAPS_HARDWARE_CURSOR = 0x40;
constexpr float TITLE_BAR = 46;

// The headless binding offers a hardware cursor, which no read-back frame
// shows: while the scene draws, its device answers that it has none, and the
// frame system draws the cursor itself over everything else.
bool s_hideHardwareCursor;

uint32_t SceneDdiExecute(uint32_t deviceId, uint32_t bytes, const void* records) {
    const uint32_t result = DxDdiExecute(deviceId, bytes, records);
    if (!s_hideHardwareCursor || bytes < DdiRecordBytes<DdiCmdQueryCaps>())
        return result;
    if (DdiReadHead(records).type == DDI_CMD_QUERY_CAPS) {
        const DdiCmdQueryCaps query = DdiReadPayload<DdiCmdQueryCaps>(records);
        if (query.caps)
            *query.caps &= ~CAPS_HARDWARE_CURSOR;
    }
    return result;
}

void AddText(FrameId frame, const char16_t text[], const FrameRect& rect, uint32_t style) {
    FrameTextArgs args = {};
    args.text = text;
    args.maxChars = 0xFFFFFFFF;
    args.rect = rect;
    args.flags = FRAME_TEXT_VCENTER;
    args.style = style;
    FrameContentAddTextParams(frame, args);
}

// Style 0 the body text (font 0, white), style 1 the headings (font 1,
// larger, gold): the built-in font at two line heights, and at UI scale
// step 3 a third larger, which makes the frame units larger by as much.
void RegisterFonts() {
    IFrameFontReset();
    FrameFontRegister(0, 0, 0, 0, {12, 16}, 0, nullptr, nullptr);
    FrameFontRegister(0, 0, 1, 0, {16, 24}, 0, nullptr, nullptr);
    FrameFontRegister(0, 3, 0, 0, {16, 21}, 0, nullptr, nullptr);
    FrameFontRegister(0, 3, 1, 0, {21, 32}, 0, nullptr, nullptr);
    FrameTextStyleDefine(0, 0, 0, 0xFFFFFFFFu, u"body");
    FrameTextStyleDefine(1, 1, 0, 0xFFFFD060u, u"head");
}

// Each frame of the scene draws what its look says: a background, the art
// border as a nine-slice over it, and images of the list.
int SceneProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameSetUserData(hdr.frameId, static_cast<const FrameMsgCreate*>(msg)->data);
        FrameSetDefaultSize(hdr.frameId, 60, 24); // a tip's size
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        const Look* const look = reinterpret_cast<const Look*>(FrameGetUserData(hdr.frameId));
        FrameContentAddRect(hdr.frameId, build.client, look->background, 0, 0, nullptr);
        if (look->border)
            FrameContentAddArtBorder(hdr.frameId, build.client, (const char16_t*)s_artPath.c_str(),
                                     Coord2u{IMAGE_EDGE, IMAGE_EDGE}, 7, 0, 1, nullptr);
        if (look->titled) {
            const float top = build.clientHeight - 12;
            FrameContentAddRect(hdr.frameId, {12, top - TITLE_BAR, build.clientWidth - 12, top}, 0xFF5878A0u,
                                0, 0, nullptr);
            const char16_t* const title = FrameGetTitleText(hdr.frameId);
            if (title && *title)
                AddText(hdr.frameId, title, {20, top - TITLE_BAR, build.clientWidth - 20, top}, 1);
        }
        if (look->text)
            AddText(hdr.frameId, look->text, {8, 4, build.clientWidth - 8, build.clientHeight - 4},
                    look->style);
        for (uint32_t i = 0; i < look->images; ++i) {
            const float x = 8 + (float)i * 40;
            FrameContentAddImage(hdr.frameId, {x, 8, x + 32, 40}, s_images, i, 2, nullptr);
        }
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

const Look WINDOW = {0xFF304860u, true, 0, nullptr, 0, true};
const Look NOTE = {0xFF304860u, false, 0, u"Two styles of text: this is the body.", 0};
const Look STRIP = {0xFF182430u, false, 3};
const Look BUTTON = {0xFF70A050u, true, 0};
const Look FADING = {0xFFB06030u, true, 0, nullptr, 0, true};
const Look INSIDE = {0xFFE8E8E8u, false, 0};
const Look TIP = {0xFF404040u, true, 0, u"Tip", 0};

class FrameGoldenTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_device = TestGlDeviceOpen(WIDTH, HEIGHT, SceneDdiExecute);
        ASSERT_TRUE(m_device);
        s_hideHardwareCursor = true;
        IFrameSystemSetHooks(nullptr);
        // The frames are drawn over the world, which the game clears and
        // draws at every drawn step.
        CreateWorldView();
        RegisterFonts();

        // The art file, made by the image writer, in the test's folder.
        const std::string path = TestTempPath(TestUniqueName("border", ".tga"));
        s_artPath = TestWidePath(path);
        std::vector<uint32_t> art = BorderArt();
        void* bits[2] = {art.data(), nullptr};
        TArray<uint8_t> file;
        ASSERT_TRUE(GrImageEncode(&file, s_artPath.c_str(), bits, nullptr, GR_FORMAT_ARGB8888,
                                  Coord2u{IMAGE_EDGE, IMAGE_EDGE}, 1));
        ASSERT_TRUE(TestWriteFile(path, std::string((const char*)file.Data(), file.Count())));

        s_images = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, Coord2u{IMAGE_EDGE, IMAGE_EDGE});
        for (uint32_t n = 0; n < 3; ++n) {
            std::vector<uint32_t> pixels = ListImage(n);
            void* imageBits = pixels.data();
            const HGrTexture source =
                GrTextureCreate(&imageBits, GR_FORMAT_ARGB8888, Coord2u{IMAGE_EDGE, IMAGE_EDGE}, 1, 48);
            const uint32_t index = FrameImageListAllocImage(s_images);
            FrameImageListBlitImage(s_images, index, source, Coord2u{0, 0}, 0, 0);
            HandleClose((HHandle)source);
        }
    }
    void TearDown() override {
        FrameTest::TearDown();
        s_hideHardwareCursor = false;
        IFrameFontReset();
        HandleCloseSafe((HHandle)s_images);
        s_images = nullptr;
        IFrameModelFlushArtCache();
        HandleCloseSafe((HHandle)m_device);
    }

    FrameId Make(FrameId parent, const Look& look, FramePoint pos, FrameSize size) {
        const FrameId id = FrameCreate(parent, 0, 0, SceneProc, (uintptr_t)&look, nullptr);
        FrameSetRect(id, pos, size);
        return id;
    }

    // The scene in frame units: the screen spans 792 x 594 of them at this
    // window size and UI scale 0.
    void BuildScene() {
        const FrameId window = Make(0, WINDOW, {40, 60}, {420, 470});
        // Titles are coded strings, decoded by the text system.
        FrameSetTitle(window, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Inventory", 0));
        Make(window, STRIP, {12, 300}, {160, 48});
        Make(window, NOTE, {12, 220}, {396, 60});
        m_button = Make(window, BUTTON, {40, 120}, {140, 60});
        FrameSetTip(m_button, 0, SceneProc, &TIP, 0);
        m_fading = Make(0, FADING, {480, 100}, {280, 300});
        Make(m_fading, INSIDE, {60, 60}, {200, 120});
        FrameSetTitle(m_fading, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Fading", 0));
        FrameSetOpacityFade(m_fading, 1, 0, 2, 0);
        ASSERT_TRUE(TestWaitUntil([this, window] {
            TextUpdate(16);
            const char16_t* const first = FrameGetTitleText(window);
            const char16_t* const second = FrameGetTitleText(m_fading);
            return first && *first && second && *second;
        }));
    }

    TestGoldenImage Draw() {
        ClientSize(WIDTH, HEIGHT);
        Step(500); // lays out and builds; the fade is a quarter through
        Step(500); // about half through
        // How far each step moves the fade depends on the step timing's
        // history in the process: the picture holds it at exactly half.
        FrameSetOpacityFade(m_fading, 0.5f, 0.5f, 0, FRAME_FADE_FROM_SOURCE);
        FrameSize screen;
        FrameGetScreenSize(&screen);
        // The mouse over the middle of the button: its tip shows beside it.
        MoveMouse((40 + 40 + 70) / screen.width, (60 + 120 + 30) / screen.height);
        Step(16);
        return TestGlDeviceCapture(m_device, WIDTH, HEIGHT);
    }

    void MoveMouse(float x, float y) {
        const EventMouseData data = {EVENT_BUTTON_NONE, 0, x, y, 0, 0};
        FrameOnEventMouseMove({0, EVENT_MOUSE_MOVE, sizeof(data), nullptr, nullptr}, &data);
    }

    HGrDevice m_device = nullptr;
    FrameId m_button = 0;
    FrameId m_fading = 0;
};

TEST_F(FrameGoldenTest, WindowsImagesAFadeAndATip) {
    BuildScene();
    const TestGoldenImage frame = Draw();
    EXPECT_TRUE(FrameHasTip(m_button));
    // Held half through its fade: the window and its inside show at half
    // strength.
    EXPECT_FLOAT_EQ(0.5f, FrameGetOpacity(m_fading));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "frame_scene", frame, {40, 8}));
}

// A frame's opacity reaches the pixels of every model it draws: a plain
// rectangle at half opacity lets half of what lies under it through, and a
// colour of its own alpha is faded further.
TEST_F(FrameGoldenTest, AFrameAtHalfOpacityDrawsItsRectanglesHalfThrough) {
    static const Look WHITE = {0xFFFFFFFFu, false, 0};
    static const Look HALF_WHITE = {0x80FFFFFFu, false, 0};
    const FrameId opaque = Make(0, WHITE, {0, 0}, {396, 594});
    const FrameId translucent = Make(0, HALF_WHITE, {396, 0}, {396, 594});
    FrameSetOpacity(opaque, 0.5f);
    FrameSetOpacity(translucent, 0.5f);
    ClientSize(WIDTH, HEIGHT);
    Step(16);
    std::vector<uint32_t> frame((size_t)WIDTH * HEIGHT);
    const Coord2u dims = {WIDTH, HEIGHT};
    ASSERT_TRUE(GrDeviceCaptureImage(m_device, GR_FORMAT_ARGB8888, &dims, frame.data()));
    // White at half over the cleared black, and at a quarter.
    const uint32_t left = frame[(HEIGHT / 2) * WIDTH + WIDTH / 4];
    const uint32_t right = frame[(HEIGHT / 2) * WIDTH + 3 * WIDTH / 4];
    EXPECT_NEAR(0x80, (int)(left & 0xFF), 2) << std::hex << left;
    EXPECT_NEAR(0x40, (int)(right & 0xFF), 2) << std::hex << right;
}

// A larger UI scale makes every frame unit more pixels: the same scene,
// larger, with less of it on the screen.
TEST_F(FrameGoldenTest, TheSameSceneAtALargerUiScale) {
    FrameSetUiScale(3);
    BuildScene();
    const TestGoldenImage frame = Draw();
    FrameSetUiScale(0);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "frame_scene_scale_3", frame, {40, 8}));
}

} // namespace
