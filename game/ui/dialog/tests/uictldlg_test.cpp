// The game's dialog look: margins and window parts by the dialog flags, the
// tint, Escape under the flags and the preference, and the player moving,
// sizing and closing dialogs with the mouse.
#include "game/ui/dialog/uictldlg.h"
#include "game/ui/dialog/uictldlgint.h"

#include "game/pref/pref.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"

#include "base/rtl/core/handle.h"

#include "tests/support/grtestdriver.h"
#include "tests/support/testarchive.h"
#include "tests/support/testframeinput.h"
#include "tests/support/testworldview.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// The dialog of the tests: outer rectangle 100, 100 to 400, 300.
constexpr FramePoint DIALOG_POS = {100, 100};
// HitTest hands this size to the dialog as its outer size, while the mouse scripts use screen
// points. Screen point 390, 110 is therefore local point 290, 10 for as long as the dialog stands
// at 100, 100.
constexpr FrameSize DIALOG_SIZE = {300, 200};

// Each test gets its own archive, device and world view. Dialogs are made through Dialog, which
// always places them at the same rectangle, so the tables can hold fixed coordinates.
class UiCtlDlgTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The close button's images come from the program's art.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "dialog");
        // A failure here leaves SetUp before the device is created, but TearDown still runs. That
        // is why TearDown tests both handles for null.
        ASSERT_TRUE(m_archive);
        m_device = grtest::CreateDevice();
        // Content is built at drawn steps, which draw the world first.
        CreateWorldView();
        ClientSize(1024, 1024);
        // The Escape table below ends with this preference at 1, so it is put back to 0 before
        // each test.
        PrefSetFlag(UI_CTL_DLG_PREF_NO_ESCAPE, 0);
    }
    void TearDown() override {
        InputTest::TearDown();
        FrameFlushArtCache();
        if (m_device)
            HandleClose((HHandle)m_device);
        // The archive is closed last: the art cache is flushed and the device closed before the
        // source of the images goes.
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // A traced frame of the kit dressed as a dialog, with a relay on top.
    FrameId Dialog(uint32_t flags, const std::string& name = "d") {
        // The input procedure is the base, the dialog look is a class over it and the relay comes
        // last, so that HitTest can send a message to the dialog through Relay. A second dialog in
        // the same test needs a name of its own, or it replaces the first one's entry in m_ids.
        const FrameId id = FrameCreate(m_root, 0, 0, inputtest::InputProc, 0, nullptr);
        FrameAddClass(id, UiCtlDlgProc, flags);
        FrameAddClass(id, RelayProc, 0);
        FrameSetRect(id, DIALOG_POS, DIALOG_SIZE);
        m_ids[name] = id;
        inputtest::GetHarness().names[id] = name;
        Run("step");
        return id;
    }

    // The point is relative to the dialog's lower left corner, with y growing upwards. The result
    // starts as the client area, so a message that nobody answers also reads as client. The size
    // is the constant one, so this holds only for a dialog that has not been resized.
    static uint32_t HitTest(FrameId dialog, float x, float y) {
        uint32_t result = FRAME_NC_CLIENT;
        const FrameMsgHitTest test = {x, y, DIALOG_SIZE.width, DIALOG_SIZE.height, &result};
        Relay(dialog, FRAME_MSG_HITTEST_NONCLIENT, &test, nullptr);
        return result;
    }

    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
};

TEST_F(UiCtlDlgTest, MarginsFollowTheFlags) {
    struct Case {
        uint32_t flags;
        FrameMargins margins;
    };
    // Margins are left, bottom, right, top. A title adds 20 to the top (10 to 30, or 3 to 23
    // without inner spacing). Without a title, a close button makes the top 16 with either
    // spacing; with one it adds nothing, as 0x59 shows.
    const Case kCases[] = {
        {0x00, {14, 16, 14, 10}},                           // bare border
        {0x40, {14, 16, 14, 30}},                           // titled: 20 more above
        {0x01, {14, 16, 14, 16}},                           // untitled and closable
        {0x20, {9, 10, 9, 3}},                              // no inner spacing
        {0x21, {9, 10, 9, 16}},   {0x08, {14, 16, 14, 30}}, // a grip brings a title
        {0x59, {14, 16, 14, 30}}, {0x63, {9, 10, 9, 23}},   {0x81, {14, 16, 14, 16}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flags);
        Reset();
        const FrameId dialog = Dialog(c.flags);
        const FrameRect outer = OuterOf(dialog);
        const FrameRect client = ClientOf(dialog);
        // With y growing upwards, y0 is the bottom edge. For flags 0x40 the outer top is 300 and
        // the client top 270, which gives the margin of 30.
        EXPECT_EQ(c.margins.left, client.x0 - outer.x0);
        EXPECT_EQ(c.margins.bottom, client.y0 - outer.y0);
        EXPECT_EQ(c.margins.right, outer.x1 - client.x1);
        EXPECT_EQ(c.margins.top, outer.y1 - client.y1);
    }
}

TEST_F(UiCtlDlgTest, WindowPartsFollowTheFlags) {
    // Points of the 300 x 200 outer rectangle, from its lower left corner.
    struct Case {
        uint32_t flags;
        float x;
        float y;
        uint32_t element;
    };
    // Right and top edges are exclusive: the titled close button ends at 300 - 8 = 292, so 291
    // hits and 292 does not. The caption starts at 200 - 20 = 180, and 179 is client. Where the
    // button lies over the caption the button wins, and the untitled button still answers at y
    // 201, outside the rectangle.
    const Case kCases[] = {
        {0x18, 290, 10, FRAME_NC_SIZE_BOTTOMRIGHT}, // the grip, both ways
        {0x08, 290, 10, FRAME_NC_SIZE_RIGHT},       // width only
        {0x10, 290, 10, FRAME_NC_SIZE_BOTTOM},      // height only
        {0x18, 272, 0, FRAME_NC_SIZE_BOTTOMRIGHT},  // the grip's lower left corner
        {0x18, 271, 0, FRAME_NC_CLIENT},
        {0x18, 290, 24, FRAME_NC_CLIENT}, // above the grip
        {0x00, 290, 10, FRAME_NC_CLIENT}, // no grip
        {0x41, 280, 190, FRAME_NC_CLOSE}, // titled: 8 from the right, 2 below the top
        {0x41, 291, 197, FRAME_NC_CLOSE},
        {0x41, 292, 190, FRAME_NC_TITLE}, // right of it: the caption
        {0x41, 280, 198, FRAME_NC_TITLE},
        {0x01, 280, 190, FRAME_NC_CLOSE}, // untitled: 10 from the right, 2 above the top
        {0x01, 289, 201, FRAME_NC_CLOSE},
        {0x01, 290, 190, FRAME_NC_CLIENT},
        {0x01, 280, 185, FRAME_NC_CLIENT},
        {0x40, 280, 190, FRAME_NC_TITLE}, // not closable: no button
        {0x40, 0, 180, FRAME_NC_TITLE},   // the caption's 20 units
        {0x40, 10, 179, FRAME_NC_CLIENT},
        {0x00, 10, 190, FRAME_NC_CLIENT}, // untitled: no caption
        {0x59, 290, 10, FRAME_NC_SIZE_BOTTOMRIGHT},
        {0x59, 285, 190, FRAME_NC_CLOSE},
        {0x59, 100, 190, FRAME_NC_TITLE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " at " << c.x << ", " << c.y);
        Reset();
        EXPECT_EQ(c.element, HitTest(Dialog(c.flags), c.x, c.y));
    }
}

TEST_F(UiCtlDlgTest, TheSameTintRebuildsNothing) {
    const FrameId dialog = Dialog(0x41);
    // The first build happens before the counter is installed, so only builds caused by the tint
    // are counted.
    Step(16);
    int builds = 0;
    inputtest::GetHarness().onMessage = [&](FrameId frame, uint32_t msgId, const void*) {
        builds += frame == dialog && msgId == FRAME_MSG_BUILD_CONTENT;
    };
    const uint32_t tint = 0x80203040;
    FrameSendMessage(dialog, UI_CTL_DLG_MSG_SET_TINT, &tint, nullptr);
    Step(16);
    EXPECT_EQ(1, builds);
    FrameSendMessage(dialog, UI_CTL_DLG_MSG_SET_TINT, &tint, nullptr);
    Step(16);
    EXPECT_EQ(1, builds);
    // A tint of zero differs from the one in place, so it has to rebuild once more. The test
    // checks for a change of value, not for a tint being present.
    const uint32_t none = 0;
    FrameSendMessage(dialog, UI_CTL_DLG_MSG_SET_TINT, &none, nullptr);
    Step(16);
    EXPECT_EQ(2, builds);
}

TEST_F(UiCtlDlgTest, EscapeFollowsTheFlagsAndThePreference) {
    struct Case {
        uint32_t flags;
        uint32_t pref;
        bool closes;
    };
    // Escape closes only when 0x01 is set, 0x02 is clear and the preference is 0. Flags 0x03 keep
    // the dialog open although it is closable, and 0x41 stops closing once the preference is 1.
    const Case kCases[] = {
        {0x01, 0, true},  {0x41, 0, true},  {0x59, 0, true},  {0x03, 0, false}, {0x63, 0, false},
        {0x00, 0, false}, {0x40, 0, false}, {0x01, 1, false}, {0x41, 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.flags << " pref " << c.pref);
        Reset();
        PrefSetFlag(UI_CTL_DLG_PREF_NO_ESCAPE, c.pref);
        const FrameId dialog = Dialog(c.flags);
        Run("down Esc; up Esc; step");
        EXPECT_EQ(!c.closes, FrameExists(dialog));
    }
}

// One dialog lives through both settings, so a preference read only when the dialog is created
// would fail here. The table above cannot show this, as it sets the preference first.
TEST_F(UiCtlDlgTest, ThePreferenceChangesEscapeAtOnce) {
    const FrameId dialog = Dialog(0x41);
    PrefSetFlag(UI_CTL_DLG_PREF_NO_ESCAPE, 1);
    Run("down Esc; up Esc; step");
    EXPECT_TRUE(FrameExists(dialog));
    PrefSetFlag(UI_CTL_DLG_PREF_NO_ESCAPE, 0);
    Run("down Esc; up Esc; step");
    EXPECT_FALSE(FrameExists(dialog));
}

TEST_F(UiCtlDlgTest, ThePlayerMovesSizesAndClosesDialogs) {
    struct Case {
        const char* title;
        uint32_t flags;
        const char* script;
        bool exists;
        FrameRect outer;
    };
    // Screen points. The caption drag goes from 150, 290 to 250, 190, which is +100, -100, so 100,
    // 100, 400, 300 becomes 200, 0, 500, 200. The grip moves by +50, -50 and changes only x1 to
    // 450 and y0 to 50; the upper left corner stays. Point 382, 301 is one unit above the untitled
    // dialog and still closes it.
    const Case kCases[] = {
        {"the caption drags the dialog",
         0x41,
         "press 0 150 290; mouse 250 190; release 0 250 190; step",
         true,
         {200, 0, 500, 200}},
        {"an untitled dialog has no caption",
         0x01,
         "press 0 150 290; mouse 250 190; release 0 250 190; step",
         true,
         {100, 100, 400, 300}},
        {"the grip sizes both ways",
         0x59,
         "press 0 390 110; mouse 440 60; release 0 440 60; step",
         true,
         {100, 50, 450, 300}},
        {"the grip sizes the width",
         0x48,
         "press 0 390 110; mouse 440 60; release 0 440 60; step",
         true,
         {100, 100, 450, 300}},
        {"the grip sizes the height",
         0x50,
         "press 0 390 110; mouse 440 60; release 0 440 60; step",
         true,
         {100, 50, 400, 300}},
        {"the close button closes on release", 0x41, "press 0 384 290; release 0 384 290; step", false, {}},
        {"released away it does not",
         0x41,
         "press 0 384 290; mouse 200 200; release 0 200 200; step",
         true,
         {100, 100, 400, 300}},
        {"the untitled close button", 0x01, "press 0 382 298; release 0 382 298; step", false, {}},
        {"above the untitled dialog's top", 0x01, "press 0 382 301; release 0 382 301; step", false, {}},
        {"a titled dialog claims nothing above",
         0x41,
         "press 0 384 301; release 0 384 301; step",
         true,
         {100, 100, 400, 300}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        Reset();
        const FrameId dialog = Dialog(c.flags);
        Run(c.script);
        // A wrong result ends the whole test here, because the rectangle of a frame that is gone
        // cannot be compared. Cases that close the dialog leave their rectangle empty, and it is
        // not read.
        ASSERT_EQ(c.exists, FrameExists(dialog));
        if (c.exists) {
            EXPECT_EQ(c.outer, OuterOf(dialog));
        }
    }
}

TEST_F(UiCtlDlgTest, MovesAndResizesAreBroadcastUnlessTheFlagSaysNo) {
    // The spy is a lambda without captures, as a plain frame procedure must be, so the list has to
    // be static. It is cleared because a static outlives one run of the test.
    static std::vector<FrameId> s_moved;
    s_moved.clear();
    const FrameId spy = FrameCreate(
        m_root, 0, 0,
        [](const FrameMsgHdr& hdr, const void* msg, void* reply) {
            if (hdr.msgId == UI_MSG_DIALOG_RECT_CHANGED)
                s_moved.push_back(*static_cast<const FrameId*>(msg));
            return FrameDefProc(hdr, msg, reply);
        },
        0, nullptr);
    FrameSubscribe(spy, UI_MSG_DIALOG_RECT_CHANGED);
    // Flag 0x04 is what silences this dialog; 0x59 below does not have it. The drag is the same
    // for both.
    const FrameId quiet = Dialog(0x45, "quiet");
    Run("press 0 150 290; mouse 250 190; release 0 250 190; step");
    EXPECT_TRUE(s_moved.empty());
    // Both dialogs are created at the same rectangle, so the quiet one goes before the loud one is
    // dragged.
    FrameDestroy(quiet);

    const FrameId loud = Dialog(0x59, "loud");
    Run("press 0 150 290; mouse 250 190; release 0 250 190; step");
    // The first drag left the dialog at 200, 0 to 500, 200, so its grip is now under 490, 10. Each
    // gesture must be reported exactly once, which gives two entries.
    Run("press 0 490 10; mouse 520 0; release 0 520 0; step");
    EXPECT_EQ((std::vector<FrameId>{loud, loud}), s_moved);
}

TEST_F(UiCtlDlgTest, TheCloseButtonLightsAndPresses) {
    // Only the close button's layer is rebuilt as the mouse comes and presses.
    const FrameId dialog = Dialog(0x41);
    Step(16);
    std::vector<uint32_t> rebuilt;
    inputtest::GetHarness().onMessage = [&](FrameId frame, uint32_t msgId, const void* msg) {
        if (frame == dialog && msgId == FRAME_MSG_BUILD_CONTENT)
            rebuilt.push_back(static_cast<const FrameMsgBuildContent*>(msg)->invalidLayers);
    };
    Run("mouse 384 290");
    Step(16);
    // The button is pressed and not released, since a release over it would close the dialog.
    // Point 384, 290 is local 284, 190, inside the titled close button.
    Run("press 0 384 290");
    Step(16);
    // One build for the mouse arriving and one for the press, both with 4 alone. A further invalid
    // layer would change the value, and a further build would lengthen the list.
    EXPECT_EQ((std::vector<uint32_t>{4, 4}), rebuilt);
}

TEST_F(UiCtlDlgTest, AGameMessageBoxTellsItsParentWhichButton) {
    const FrameId parent = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 0, inputtest::InputProc, 0, nullptr);
    m_ids["p"] = parent;
    inputtest::GetHarness().names[parent] = "p";
    std::vector<uint32_t> notices;
    WatchNotices("p", [&](const FrameMsgNotify& notify) { notices.push_back(notify.notifyId); });
    struct Case {
        uint32_t button; // pressed with the mouse; 0: Escape
        uint32_t notice;
    };
    // Escape gives the same notice as button 4, so the parent cannot tell the two apart.
    const Case kCases[] = {{DLG_MSG_CHILD_BUTTON_6, 11}, {DLG_MSG_CHILD_BUTTON_4, 9}, {0, 9}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.button);
        notices.clear();
        const FrameId box =
            UiCtlDlgMsgCreate(parent, DLG_MSG_STYLE_BUTTON_4 | DLG_MSG_STYLE_BUTTON_6, 1, nullptr);
        FrameSetRect(box, {100, 100}, {360, 170});
        Run("step");
        if (c.button) {
            // The press goes to the middle of the button as laid out, so the test does not depend
            // on where the box puts its buttons. The step above has to come first for the
            // rectangle to be valid.
            const FrameRect at = OuterOf(FrameGetChild(box, c.button));
            const std::string x = std::to_string((int)((at.x0 + at.x1) / 2));
            const std::string y = std::to_string((int)((at.y0 + at.y1) / 2));
            Run("press 0 " + x + " " + y + "; release 0 " + x + " " + y + "; step");
        } else {
            Run("down Esc; up Esc; step");
        }
        // Comparing the whole list also catches a second notice. The box closes with its answer,
        // so each case creates a new one under the same parent.
        EXPECT_EQ((std::vector<uint32_t>{c.notice}), notices);
        EXPECT_FALSE(FrameExists(box));
    }
}

TEST(UiCtlDlgTitle, TheHotKeyFollowsTheTitleAndTheTextIsCutAt63) {
    const std::u16string long40(40, u'a');
    const std::u16string long70(70, u'b');
    struct Case {
        const char16_t* title;
        const char16_t* hotkey;
        std::u16string shown;
    };
    // The hot key is added as two spaces and brackets. In the long case 40 + 3 + 20 characters
    // fill all 63 places, so the closing bracket is lost. A null title gives an empty text.
    const Case kCases[] = {
        {u"Inventory", u"I", u"Inventory  [I]"},
        {u"Inventory", u"", u"Inventory"}, // an empty hot key shows the title alone
        {u"Inventory", nullptr, u"Inventory"},
        {nullptr, nullptr, u""},
        {long40.c_str(), u"Ctrl+Shift+Alt+F12+X", long40 + u"  [Ctrl+Shift+Alt+F12+X"},
        {long70.c_str(), nullptr, long70.substr(0, 63)},
    };
    for (const Case& c : kCases) {
        // 64 places hold 63 characters and the terminator, which the string built from the buffer
        // relies on.
        char16_t text[64];
        IUiCtlDlgFormatTitle(c.title, c.hotkey, text, 64);
        EXPECT_EQ(c.shown, std::u16string(text));
        EXPECT_LE(std::u16string(text).size(), 63u);
    }
}

using UiCtlDlgDeathTest = UiCtlDlgTest;

// The first dialog has the class initialized, so s_imgList is already set when the message is sent
// by hand. The second initialization must stop at the assertion; it runs in the death test's child
// process and leaves this one untouched.
TEST_F(UiCtlDlgDeathTest, TheCloseButtonImagesAreMadeOnce) {
    Dialog(0x41);
    const FrameMsgHdr init = {0, FRAME_MSG_CLASS_INIT, 0, 0, 0, 0};
    EXPECT_DEATH(UiCtlDlgProc(init, nullptr, nullptr), "Assertion: !s_imgList");
}

} // namespace
