// A dialog holding one of each control, placed by a layout builder, drawn
// by the real driver on the headless binding and held to reference images:
// check box, radio buttons, text, text button, mark-up text, edit field,
// drop list, selecting frame list, scroll bar, slider, progress bar, pages
// with tabs, image, image-list image, scrolling view, model view and push
// buttons (one disabled); once with no focus and once with the keyboard
// focus (and the caret) in the auto-completing edit field, its suggestions
// open. The message box has an image of its own.

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldlg.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/text/text.h"

#include "tests/support/testframe.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testsupport.h"
#include "tests/support/testworldview.h"

#include "base/os/osinput.h"
#include "base/rtl/core/handle.h"

#include <deque>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// The window is as large as the frame system's least screen, so that a
// frame unit stays near a pixel and one-pixel lines keep their pixel; the
// images are the part of it that the dialog covers, at the bottom left.
constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 600;
constexpr uint32_t CROP_WIDTH = 520;
constexpr uint32_t CROP_HEIGHT = 450;

// The stop flag of the input events the test delivers.
uint32_t s_stop;

// The controls' children of the dialog, by child code.
enum : uint32_t {
    CODE_OK = 1,
    CODE_CANCEL,
    CODE_CHECK,
    CODE_RADIO_A,
    CODE_RADIO_B,
    CODE_OFF,
    CODE_TEXT,
    CODE_TEXT_BUTTON,
    CODE_MARKUP,
    CODE_EDIT,
    CODE_DROP,
    CODE_LIST,
    CODE_SCROLL,
    CODE_SLIDER,
    CODE_PROGRESS,
    CODE_PAGES,
    CODE_IMAGE,
    CODE_IMAGE_LIST,
    CODE_VIEW,
    CODE_MODEL,
};

Ui::CLayout s_layout;

// A texture of two colours in squares of four texels: its layout shows
// which way up and how large an image is drawn.
HGrTexture MakeCheckerTexture(uint32_t side, uint32_t colorA, uint32_t colorB) {
    std::vector<uint32_t> pixels((size_t)side * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            pixels[(size_t)y * side + x] = ((x / 4 + y / 4) & 1) ? colorB : colorA;
    // A dark first row marks the image's top.
    for (uint32_t x = 0; x < side; ++x)
        pixels[x] = 0xFF202020u;
    void* bits = pixels.data();
    return GrTextureCreate(&bits, GR_FORMAT_ARGB8888, Coord2u{side, side}, 1, 0);
}

HGrMaterial MakeMaterial(HGrTexture texture, uint32_t texFlags) {
    const uint32_t op = GR_TEXOP_LOAD;
    return GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, 0);
}

// A cylinder of a plain texture lit by the model view's light.
HGrModel MakeCylinder() {
    const uint32_t color = 0xFFC0C8D8u;
    const HGrTexture texture = GrBuildColorTexture(&color);
    const HGrMaterial material =
        MakeMaterial(texture, GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR);
    HandleClose((HHandle)texture);
    const float heights[2] = {-0.8f, 0.8f};
    const HGrModel model = GrBuildCylinderModel({0, 0}, 0.8f, heights, 16, material);
    HandleClose((HHandle)material);
    return model;
}

// The rows of the scrolling view's page.
constexpr uint32_t VIEW_ROWS = 8;

// A view that wants a fixed size, as a screen gives its views, rather than
// its whole page: the rest of the page scrolls.
int FixedViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlViewProc;
        return 0;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(msg)->result = {160, 90};
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

// The dialog of the scene: a default dialog whose children the scene's
// layout builder places.
int GoldenDlgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_LAYOUT:
        s_layout.Apply(*static_cast<const FrameMsgLayout*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

class CtlGoldenTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_device = TestGlDeviceOpen(WIDTH, HEIGHT);
        ASSERT_TRUE(m_device);
        IFrameFontReset();
        // The controls are drawn over the world, which the game clears and
        // draws at every drawn step.
        frametest::CreateWorldView();
        frametest::ClientSize(WIDTH, HEIGHT);
    }
    void TearDown() override {
        FrameTest::TearDown();
        s_layout.Clear();
        IFrameFontReset();
        FrameFlushArtCache();
        HandleCloseSafe((HHandle)m_device);
    }

    // The dialog at the screen's bottom left, 560 x 480 frame units (504 x
    // 432 pixels), its controls placed by a layout builder in rows from the
    // top and the buttons along the bottom.
    void BuildScene() {
        m_dialog = FrameCreate(0, 0, 0, GoldenDlgProc, 0, nullptr);
        FrameSetRect(m_dialog, {10, 10}, {560, 480});
        const FrameId d = m_dialog;
        Ui::CLayout& layout = s_layout;
        layout.Clear();
        layout.SetFrame(d);
        layout.BeginColumn(10, 12);

        layout.BeginRow(12, 0, 0, Ui::CLAYOUT_FILL);
        CtlBtnSetChecked(CtlBtnCreate(d, CTL_BTN_STYLE_CHECK, CODE_CHECK, u"Check"), true);
        CtlBtnCreate(d, CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP_FIRST, CODE_RADIO_A, u"One");
        CtlBtnSetChecked(CtlBtnCreate(d, CTL_BTN_STYLE_RADIO, CODE_RADIO_B, u"Two"), true);
        layout.AddChild(CODE_CHECK);
        layout.AddChild(CODE_RADIO_A);
        layout.AddChild(CODE_RADIO_B);
        layout.End();

        // Texts: plain, a text button and mark-up with a colour, bold and a link.
        layout.BeginRow(16, 0, 0, Ui::CLAYOUT_FILL);
        CtlTextCreate(d, CODE_TEXT, 0, Coded(u"Plain text"));
        CtlTextBtnCreate(d, CODE_TEXT_BUTTON, 0, Coded(u"Text button"));
        CtlTextMlCreate(d, 0, CODE_MARKUP, Coded(u"<c=#FF8040>Mark-up</c> <b>bold</b> <a=1>link</a>"));
        layout.AddChild(CODE_TEXT, Ui::CLAYOUT_CENTER, 0, 90, 20);
        layout.AddChild(CODE_TEXT_BUTTON, Ui::CLAYOUT_CENTER, 0, 100, 20);
        layout.AddChild(CODE_MARKUP, Ui::CLAYOUT_CENTER, 1, 200, 20);
        layout.End();

        // An edit field with text and a drop list with a choice made.
        layout.BeginRow(16, 0, 0, Ui::CLAYOUT_FILL);
        const FrameId edit = CtlEditAutocompleteCreate(d, 0, CODE_EDIT);
        const char16_t* const words[] = {u"Edit field", u"Editor", u"Edge", u"Other"};
        CtlEditAutocompleteSetWords(edit, 4, words);
        CtlEditSetText(edit, u"Edit field");
        const FrameId drop = FrameCreate(d, 0, CODE_DROP, CtlDropListProc, 0, nullptr);
        CtlDropListAppendItem(drop, Coded(u"First"), 1);
        CtlDropListAppendItem(drop, Coded(u"Second"), 2);
        CtlDropListSelect(drop, 1);
        layout.AddChild(CODE_EDIT, Ui::CLAYOUT_FILL, 1, 200, 26);
        layout.AddChild(CODE_DROP, Ui::CLAYOUT_FILL, 1, 200, 26);
        layout.End();

        // A list of three texts with a scroll bar beside it; a slider and a
        // progress bar.
        layout.BeginRow(16, 0, 0, Ui::CLAYOUT_FILL);
        const FrameId list = FrameCreate(d, 0, CODE_LIST, CtlFrameListSelectProc, 0, nullptr);
        const char16_t* const fruits[] = {u"Apples", u"Pears", u"Plums"};
        for (uint32_t n = 0; n < 3; ++n)
            CtlFrameListAddItem({list, 0, n + 1, CtlTextProc, (uintptr_t)Coded(fruits[n])});
        CtlFrameListSelect(list, 2);
        const FrameId scroll = CtlScrollCreate(d, 0, CODE_SCROLL, 0, 100);
        CtlScrollSetPos(scroll, 30);
        layout.AddChild(CODE_LIST, Ui::CLAYOUT_FILL, 0, 160, 80);
        layout.AddChild(CODE_SCROLL, Ui::CLAYOUT_FILL, 0, 16, 80);
        layout.BeginColumn(12, 0, 0, Ui::CLAYOUT_FILL, 1);
        const FrameId slider = CtlSliderCreate(d, 0, CODE_SLIDER, 0, 10);
        CtlSliderSetValue(slider, 7);
        const FrameId progress = CtlProgressCreate(d, CODE_PROGRESS, 0, 100);
        CtlProgressSetValue(progress, 40);
        layout.AddChild(CODE_SLIDER, Ui::CLAYOUT_FILL, 0, 200, 24);
        layout.AddChild(CODE_PROGRESS, Ui::CLAYOUT_FILL, 0, 200, 20);
        layout.End();
        layout.End();

        // Pages with tabs, the first shown.
        const FrameId pages = CtlPageCreate(d, 0, CODE_PAGES);
        CtlTextCreate(CtlPageAddPage(pages, Coded(u"General"), 0, 1, CtlDefProc, 0), 0,
                      FRAME_STYLE_FILL_PARENT, Coded(u"First page"));
        CtlPageAddPage(pages, Coded(u"Sound"), 0, 2, CtlDefProc, 0);
        layout.AddChild(CODE_PAGES, Ui::CLAYOUT_FILL, 1, 0, 80);

        BuildPictures(d, layout);

        layout.BeginRow(8, 0, 0, Ui::CLAYOUT_FILL);
        FrameEnable(CtlBtnCreate(d, 0, CODE_OFF, u"Off"), false);
        CtlBtnCreate(d, CTL_DLG_STYLE_DEFAULT_BUTTON, CODE_OK, u"OK");
        CtlBtnCreate(d, CTL_DLG_STYLE_CANCEL_BUTTON, CODE_CANCEL, u"Cancel");
        layout.AddChild(CODE_OFF, 0, 0, 90);
        layout.AddSpace(0, 1);
        layout.AddChild(CODE_OK, 0, 0, 90);
        layout.AddChild(CODE_CANCEL, 0, 0, 90);
        layout.End();

        layout.End();
        FrameInvalidateLayout(d);
    }

    // An image of a material, an image of an image list, a scrolling view
    // of rows scrolled a little (its scroll bar shown) and a model view of
    // a cylinder.
    void BuildPictures(FrameId d, Ui::CLayout& layout) {
        layout.BeginRow(16, 0, 0, Ui::CLAYOUT_FILL);
        const HGrTexture checker = MakeCheckerTexture(16, 0xFF3080E0u, 0xFFF0F0F0u);
        // Clamped, as an interface image is: its edges do not wrap round.
        const HGrMaterial material = MakeMaterial(checker, GR_TEXFLAG_CLAMP_U | GR_TEXFLAG_CLAMP_V);
        HandleClose((HHandle)checker);
        const CtlImgImage image = {material, {0, 0, 1, 1}, 64, 64, {0, 0}};
        CtlImgCreate(d, CODE_IMAGE, 0, &image);
        HandleClose((HHandle)material);

        const HFrameImageList list =
            FrameImageListCreate(GR_FORMAT_ARGB8888, GR_TEXOP_LOAD, 0, Coord2u{32, 32});
        FrameImageListAllocImage(list);
        const uint32_t second = FrameImageListAllocImage(list);
        const HGrTexture source = MakeCheckerTexture(32, 0xFFE06020u, 0xFF40A040u);
        FrameImageListBlitImage(list, second, source, Coord2u{0, 0}, 0, 0);
        HandleClose((HHandle)source);
        CtlImageListCreate(d, CODE_IMAGE_LIST, 0, list, second);
        HandleClose((HHandle)list);

        const FrameId view = FrameCreate(d, 0, CODE_VIEW, FixedViewProc, 0, nullptr);
        const FrameId page = CtlViewSetScrollParams(view, 0, CtlFrameListProc, 0);
        for (uint32_t n = 0; n < VIEW_ROWS; ++n) {
            const std::u16string row = u"View row " + std::u16string(1, (char16_t)(u'1' + n));
            CtlFrameListAddItem({page, 0, n + 1, CtlTextProc, (uintptr_t)Coded(row.c_str())});
        }

        const HGrModel cylinder = MakeCylinder();
        const FrameId model = Ctl3dModelCreate(d, CODE_MODEL, 0, cylinder);
        HandleClose((HHandle)cylinder);
        const float camera[3] = {2.5f, -3.0f, 2.0f};
        const float target[3] = {0, 0, 0};
        const float light[3] = {-1, 1, -1};
        Ctl3dModelSetCameraPos(model, camera);
        Ctl3dModelSetTarget(model, target);
        Ctl3dModelSetLight(model, light, 0xFFFFFF, 1.0f, 0x404040, 0.5f);

        layout.AddChild(CODE_IMAGE, Ui::CLAYOUT_CENTER, 0, 64, 64);
        layout.AddChild(CODE_IMAGE_LIST, Ui::CLAYOUT_CENTER, 0, 48, 48);
        layout.AddChild(CODE_VIEW, Ui::CLAYOUT_FILL, 0, 160, 90);
        layout.AddChild(CODE_MODEL, Ui::CLAYOUT_FILL, 1, 110, 90);
        layout.End();
    }

    // Types text into the focused control as a keyboard does: each
    // character while its key is down.
    static void Type(const std::u16string& text) {
        for (const char16_t ch : text) {
            const EventKeyData down = {OS_KEY_A, 0, 0};
            IFrameInputHandler(EVENT_KEY_DOWN)({0, EVENT_KEY_DOWN, sizeof(down), &s_stop, nullptr}, &down);
            const EventCharData data = {ch, 0, 0};
            IFrameInputHandler(EVENT_CHAR)({0, EVENT_CHAR, sizeof(data), &s_stop, nullptr}, &data);
            IFrameInputHandler(EVENT_KEY_UP)({0, EVENT_KEY_UP, sizeof(down), &s_stop, nullptr}, &down);
        }
    }

    // A coded string of a literal: the text system decodes it at once.
    static const char16_t* Coded(const char16_t text[]) {
        s_coded.emplace_back(TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0));
        return s_coded.back().c_str();
    }

    static inline std::deque<std::u16string> s_coded;

    TestGoldenImage Draw() {
        frametest::Step(16);
        frametest::Step(16);
        return TestGoldenCrop(TestGlDeviceCapture(m_device, WIDTH, HEIGHT), 0, HEIGHT - CROP_HEIGHT,
                              CROP_WIDTH, CROP_HEIGHT);
    }

    HGrDevice m_device = nullptr;
    FrameId m_dialog = 0;
};

TEST_F(CtlGoldenTest, ADialogOfEveryControlUnfocused) {
    BuildScene();
    FrameSetFocus(0);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "controls_unfocused", Draw(), {40, 8}));
}

TEST_F(CtlGoldenTest, ADialogOfEveryControlFocused) {
    BuildScene();
    const FrameId edit = FrameGetChild(m_dialog, CODE_EDIT);
    FrameSetFocus(edit);
    CtlEditSetText(edit, u"");
    // Typed once the dialog is laid out, as a player types: the popup takes
    // the field's width.
    frametest::Step(16);
    Type(u"Ed");
    ASSERT_NE(0u, CtlEditAutocompleteGetPopup(edit));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "controls_focused", Draw(), {40, 8}));
}

// A message box of three buttons over the screen's bottom left, its own image.
TEST_F(CtlGoldenTest, AMessageBox) {
    const FrameId box =
        DlgMsgCreate(0, DLG_MSG_STYLE_BUTTON_2 | DLG_MSG_STYLE_BUTTON_4 | DLG_MSG_STYLE_BUTTON_6, 1,
                     Coded(u"Leave the game? Unsaved settings are lost."));
    DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_6, Coded(u"Leave"));
    DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_4, Coded(u"Stay"));
    DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_2, Coded(u"Help"));
    FrameSetRect(box, {10, 10}, {400, 160});
    TestGoldenImage image = Draw();
    // The box's part of the screen's bottom left.
    TestGoldenImage crop = {400, 170, {}};
    for (uint32_t y = image.height - crop.height; y < image.height; ++y)
        crop.pixels.insert(crop.pixels.end(), image.pixels.begin() + (size_t)y * image.width,
                           image.pixels.begin() + (size_t)y * image.width + crop.width);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "message_box", crop, {40, 8}));
}

} // namespace
