// Buttons and the default dialog under scripted input: the notifications a
// press sends, in order; checks and radio groups; the keys a focused button
// takes and those it leaves to its dialog (Enter, Escape, Tab).

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldlg.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "tests/support/testframeinput.h"

#include <string>
#include <vector>

using namespace inputtest;

namespace {

// Writes what a frame hears that a test looks for: the notifications of its
// children and the keys they pass up.
void Trace(const FrameMsgHdr& hdr, const void* msg) {
    Harness& h = GetHarness();
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
        if (n.notifyId >= FRAME_NOTIFY_EX)
            h.trace.push_back(Name(hdr.frameId) + ":notify " + Name(n.childId) + " " +
                              std::to_string(n.notifyId));
    } else if (hdr.msgId == CTL_DEF_MSG_KEY_DOWN) {
        const FrameMsgKey& k = *static_cast<const FrameMsgKey*>(msg);
        h.trace.push_back(Name(hdr.frameId) + ":key " + std::to_string(k.key));
    }
}

// A dialog whose top class traces; the base does the work.
int TracedDlgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    }
    Trace(hdr, msg);
    return FrameDefProc(hdr, msg, reply);
}

int HostProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    Trace(hdr, msg);
    return FrameDefProc(hdr, msg, reply);
}

constexpr uint32_t RADIO = CTL_BTN_STYLE_RADIO;
constexpr uint32_t FIRST = CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP_FIRST;

// Keys by number: Enter 20, Space 21, Tab 22, the arrows 28 (down) to 31 (up).
class CtlBtnTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Build();
    }

    FrameId Add(const std::string& name, FrameId parent, uint32_t styles, float x, float y) {
        const FrameId id = CtlBtnCreate(parent, styles, (uint32_t)m_ids.size(), nullptr);
        CtlBtnSetText(id, std::u16string(name.begin(), name.end()).c_str());
        Name(id, name);
        FrameSetRect(id, {x, y}, {100, 30});
        return id;
    }

    void Name(FrameId id, const std::string& name) {
        GetHarness().names[id] = name;
        m_ids[name] = id;
    }

    // The dialog at (100, 100): buttons along its bottom row, a check box
    // and two radio groups above them, a disabled button last.
    void Build() {
        const FrameId host = FrameCreate(0, 0, 0, HostProc, 0, nullptr);
        Name(host, "host");
        FrameSetRect(host, {0, 0}, {1024, 1024});
        const FrameId dlg = FrameCreate(host, 0, 0, TracedDlgProc, 0, nullptr);
        Name(dlg, "dlg");
        FrameSetRect(dlg, {100, 100}, {600, 400});
        Add("ok", dlg, CTL_DLG_STYLE_DEFAULT_BUTTON, 20, 20);
        Add("cancel", dlg, CTL_DLG_STYLE_CANCEL_BUTTON, 140, 20);
        Add("chk", dlg, CTL_BTN_STYLE_CHECK, 20, 100);
        Add("r1", dlg, FIRST, 20, 200);
        Add("r2", dlg, RADIO, 140, 200);
        Add("r3", dlg, RADIO, 260, 200);
        Add("r4", dlg, FIRST, 20, 300);
        Add("r5", dlg, RADIO, 140, 300);
        const FrameId off = Add("off", dlg, 0, 400, 20);
        FrameEnable(off, false);
        FrameLayoutPass();
        Run("");
    }

    // The checked buttons, by name, in child order.
    std::string Checked() {
        std::string names;
        for (const char* name : {"chk", "r1", "r2", "r3", "r4", "r5"}) {
            if (CtlBtnIsChecked(Id(name)))
                names += names.empty() ? name : std::string(" ") + name;
        }
        return names;
    }

    std::string Focus() {
        const FrameId focus = FrameGetFocus();
        return focus ? inputtest::Name(focus) : "none";
    }
};

struct ButtonScenario {
    const char* title;
    const char* script;
    std::vector<std::string> trace;
    const char* checked;
    const char* focus;
};

// Mouse positions: ok (150, 135), cancel (270, 135), chk (150, 215), r1
// (150, 315), r2 (270, 315), r3 (390, 315), r4 (150, 415), off (550, 135).
const ButtonScenario s_scenarios[] = {
    {"a click notifies 6", "press 0 150 135; release 0 150 135", {"dlg:notify ok 6"}, "", "none"},
    {"a press released away is no click",
     "press 0 150 135; mouse 600 600; release 0 600 600",
     {},
     "",
     "none"},
    {"a press that leaves and comes back clicks",
     "press 0 150 135; mouse 600 600; mouse 160 130; release 0 160 130",
     {"dlg:notify ok 6"},
     "",
     "none"},
    {"a check box toggles: 7 then 6, 8 then 6",
     "press 0 150 215; release 0 150 215; press 0 150 215; release 0 150 215; press 0 150 215; release 0 150 "
     "215",
     {"dlg:notify chk 7", "dlg:notify chk 6", "dlg:notify chk 8", "dlg:notify chk 6", "dlg:notify chk 7",
      "dlg:notify chk 6"},
     "chk",
     "none"},
    {"a radio button checks itself and unchecks its group silently",
     "press 0 150 315; release 0 150 315; press 0 270 315; release 0 270 315; press 0 270 315; release 0 270 "
     "315",
     {"dlg:notify r1 7", "dlg:notify r1 6", "dlg:notify r2 7", "dlg:notify r2 6", "dlg:notify r2 6"},
     "r2",
     "none"},
    {"radio groups are separate",
     "press 0 150 315; release 0 150 315; press 0 150 415; release 0 150 415",
     {"dlg:notify r1 7", "dlg:notify r1 6", "dlg:notify r4 7", "dlg:notify r4 6"},
     "r1 r4",
     "none"},
    {"a disabled button takes no press", "press 0 550 135; release 0 550 135", {}, "", "none"},
    {"Space clicks on its release, once however long it is held",
     "focus ok; down 21; down 21 rep; up 21",
     {"dlg:notify ok 6"},
     "",
     "ok"},
    {"Space held while the focus leaves clicks nothing",
     "focus ok; down 21; focus cancel; up 21",
     {},
     "",
     "cancel"},
    {"Enter presses the focused button",
     "focus cancel; down 20; up 20",
     {"dlg:notify cancel 6"},
     "",
     "cancel"},
    {"Enter presses the focused check box",
     "focus chk; down 20; up 20",
     {"dlg:notify chk 7", "dlg:notify chk 6"},
     "chk",
     "chk"},
    {"Enter without a focus presses the default button", "down 20; up 20", {"dlg:notify ok 6"}, "", "none"},
    {"Escape from a button goes up to the dialog, which presses cancel",
     "focus chk; down Esc; up Esc",
     {"dlg:key 9", "dlg:notify cancel 6"},
     "",
     "chk"},
    {"Escape without a focus presses cancel", "down Esc; up Esc", {"dlg:notify cancel 6"}, "", "none"},
    {"a key no one takes climbs to the dialog's parent",
     "focus r2; down 65; up 65",
     {"dlg:key 65", "host:key 65"},
     "",
     "r2"},
    {"Tab moves over the focusable buttons in child order",
     "focus ok; down 22; up 22; down 22; up 22",
     {"dlg:key 22", "dlg:key 22"},
     "",
     "chk"},
    {"Tab passes the disabled button and wraps", "focus r5; down 22; up 22", {"dlg:key 22"}, "", "ok"},
    {"Shift+Tab goes back and wraps", "focus ok; down 22 +S; up 22 +S", {"dlg:key 22"}, "", "r5"},
    {"Tab without a focus starts at the first", "down 22; up 22", {}, "", "ok"},
    {"the arrows walk a radio group, checking, and wrap",
     "focus r1; down 31; up 31",
     {"dlg:notify r3 7", "dlg:notify r3 6"},
     "r3",
     "r3"},
    {"the arrows stay in their group",
     "focus r5; down 28; up 28",
     {"dlg:notify r4 7", "dlg:notify r4 6"},
     "r4",
     "r4"},
    {"the arrows do nothing on a push button",
     "focus ok; down 28; up 28",
     {"dlg:key 28", "host:key 28"},
     "",
     "ok"},
    {"a focused button that is disabled loses the focus",
     "focus cancel; disable cancel; down 20; up 20",
     {"dlg:notify ok 6"},
     "",
     "none"},
};

TEST_F(CtlBtnTest, Scenarios) {
    for (const ButtonScenario& scenario : s_scenarios) {
        SCOPED_TRACE(scenario.title);
        FrameDestroyChildren(m_root);
        m_ids.clear();
        Reset();
        Build();
        EXPECT_EQ(scenario.trace, Run(scenario.script));
        EXPECT_EQ(scenario.checked, Checked());
        EXPECT_EQ(scenario.focus, Focus());
    }
}

// The pushed bit follows the mouse while the press is held, and the key
// while it is down.
TEST_F(CtlBtnTest, ThePushedState) {
    const FrameId ok = Id("ok");
    EXPECT_FALSE(CtlBtnGetState(ok));
    Run("press 0 150 135");
    EXPECT_TRUE(CtlBtnGetState(ok));
    Run("mouse 600 600");
    EXPECT_FALSE(CtlBtnGetState(ok));
    Run("mouse 150 135");
    EXPECT_TRUE(CtlBtnGetState(ok));
    Run("release 0 150 135; focus ok; down 21");
    EXPECT_TRUE(CtlBtnGetState(ok));
    Run("up 21");
    EXPECT_FALSE(CtlBtnGetState(ok));
}

// Message 70 presses as a click would; 71 sets the check without a word to
// the parent.
TEST_F(CtlBtnTest, MessagesClickAndSetTheCheck) {
    CtlBtnClick(Id("chk"));
    CtlBtnClick(Id("off"));
    EXPECT_EQ((std::vector<std::string>{"dlg:notify chk 7", "dlg:notify chk 6"}), Run(""));
    CtlBtnSetChecked(Id("chk"), false);
    CtlBtnSetChecked(Id("r2"), true);
    CtlBtnSetChecked(Id("r3"), true);
    CtlBtnSetChecked(Id("r5"), true);
    EXPECT_TRUE(Run("").empty());
    EXPECT_EQ("r3 r5", Checked());
    // A push button keeps a check it is given, and a click does not change it.
    CtlBtnSetChecked(Id("ok"), true);
    CtlBtnClick(Id("ok"));
    EXPECT_TRUE(CtlBtnIsChecked(Id("ok")));
}

// A handler that destroys the button on its first notification hears no
// second one.
TEST_F(CtlBtnTest, AButtonDestroyedByItsParentStopsNotifying) {
    const FrameId chk = Id("chk");
    FrameSetFocus(chk);
    // Destroy on the "checked" notification, through a class over the dialog.
    static FrameId s_victim;
    s_victim = chk;
    const auto destroyer = [](const FrameMsgHdr& hdr, const void* msg, void* reply) -> int {
        if (hdr.msgId == FRAME_MSG_NOTIFY &&
            static_cast<const FrameMsgNotify*>(msg)->notifyId == CTL_BTN_NOTIFY_CHECKED)
            FrameDestroy(s_victim);
        return FrameDefProc(hdr, msg, reply);
    };
    FrameAddClass(Id("dlg"), destroyer, 0);
    EXPECT_EQ((std::vector<std::string>{"dlg:notify chk 7"}), Run("down 21; up 21"));
    EXPECT_FALSE(FrameExists(chk));
    EXPECT_EQ("none", Focus());
}

// A parent that hands the keys it is passed back down to a child, as a view
// hands control messages to its page, does not send a key round for ever.
TEST_F(CtlBtnTest, AKeyThatComesRoundAgainStops) {
    static FrameId s_child;
    const auto handsDown = [](const FrameMsgHdr& hdr, const void* msg, void* reply) -> int {
        if (hdr.msgId == CTL_DEF_MSG_KEY_DOWN) {
            GetHarness().trace.push_back("view:key");
            return FrameSendMessage(s_child, CTL_DEF_MSG_KEY_DOWN, msg, reply);
        }
        return FrameDefProc(hdr, msg, reply);
    };
    const FrameId view = FrameCreate(Id("dlg"), 0, 0, CtlDefProc, 0, nullptr);
    FrameAddClass(view, handsDown, 0);
    s_child = CtlBtnCreate(view, 0, 0, u"inner");
    FrameSetFocus(s_child);
    EXPECT_EQ((std::vector<std::string>{"view:key"}), Run("down 65; up 65"));
}

// A coded label is decoded and measured like a plain one; a class above that
// answers the check-box metrics widens the check box by its box and gap.
TEST_F(CtlBtnTest, LabelsAndTheCheckBoxMetrics) {
    const FrameId plain = CtlBtnCreate(Id("dlg"), CTL_BTN_STYLE_CHECK, 0, u"Remember me");
    const FrameId coded = CtlBtnCreate(Id("dlg"), CTL_BTN_STYLE_CHECK, 0, nullptr);
    CtlBtnSetCodedText(coded, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Remember me", 0));
    FrameSize a;
    FrameSize b;
    FrameMeasureUnbounded(&a, plain);
    FrameMeasureUnbounded(&b, coded);
    EXPECT_GT(a.width, 40);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);

    const auto metrics = [](const FrameMsgHdr& hdr, const void* msg, void* reply) -> int {
        if (hdr.msgId != CTL_BTN_MSG_CHECK_METRICS)
            return FrameDefProc(hdr, msg, reply);
        CtlBtnCheckMetrics* const m = static_cast<CtlBtnCheckMetrics*>(reply);
        m->boxSize += 16;
        m->gap += 4;
        return 1;
    };
    FrameAddClass(coded, metrics, 0);
    FrameMeasureUnbounded(&b, coded);
    EXPECT_EQ(a.width + 20, b.width);
    // An empty coded label measures as no label at all.
    CtlBtnSetCodedText(plain, nullptr);
    FrameMeasureUnbounded(&a, plain);
    EXPECT_LT(a.width, 40);
}

TEST_F(CtlBtnTest, RepliesWithoutACellAreFatal) {
    EXPECT_DEATH(FrameSendMessage(Id("chk"), CTL_BTN_MSG_IS_CHECKED, nullptr, nullptr), "Assertion: checked");
    EXPECT_DEATH(FrameSendMessage(Id("ok"), CTL_BTN_MSG_GET_STATE, nullptr, nullptr), "Assertion: pushed");
}

// The dialog's default and cancel buttons: set ones win over the styles,
// and a button that goes is no longer one.
TEST_F(CtlBtnTest, DefaultAndCancelButtons) {
    const FrameId dlg = Id("dlg");
    EXPECT_EQ(Id("ok"), CtlDlgGetDefaultButton(dlg));
    EXPECT_EQ(Id("cancel"), CtlDlgGetCancelButton(dlg));
    CtlDlgSetDefaultButton(dlg, Id("r2"));
    CtlDlgSetCancelButton(dlg, Id("chk"));
    EXPECT_EQ((std::vector<std::string>{"dlg:notify r2 7", "dlg:notify r2 6", "dlg:notify chk 7",
                                        "dlg:notify chk 6"}),
              Run("down 20; up 20; down Esc; up Esc"));
    FrameDestroy(Id("r2"));
    EXPECT_EQ(Id("ok"), CtlDlgGetDefaultButton(dlg));
    // Without a cancel button to press, Escape takes the focus away.
    EXPECT_EQ((std::vector<std::string>{"dlg:key 9"}), Run("focus ok; hide chk; down Esc; up Esc"));
    EXPECT_EQ(0u, FrameGetFocus());
    // A disabled default button is not pressed, and Enter goes on up.
    FrameEnable(Id("ok"), false);
    EXPECT_EQ((std::vector<std::string>{"host:key 20"}), Run("focus cancel; hide cancel; down 20; up 20"));
}

// An edit field whose parent leaves its Enter, Escape and Tab unanswered
// hands the keys on: the dialog presses its buttons and moves the focus.
TEST_F(CtlBtnTest, KeysFromAnEditField) {
    const FrameId edit = CtlEditCreate(Id("dlg"), 0, 50);
    GetHarness().names[edit] = "edit";
    m_ids["edit"] = edit;
    FrameSetRect(edit, {20, 360}, {200, 24});
    FrameLayoutPass();
    EXPECT_EQ(
        (std::vector<std::string>{"dlg:notify edit 7", "dlg:notify edit 9", "dlg:key 20", "dlg:notify ok 6",
                                  "dlg:notify edit 10", "dlg:key 9", "dlg:notify cancel 6"}),
        Run("focus edit; down 20; up 20; down Esc; up Esc"));
    EXPECT_EQ((std::vector<std::string>{"dlg:notify edit 11", "dlg:key 22", "dlg:notify edit 8"}),
              Run("down 22; up 22"));
    EXPECT_EQ("ok", Focus()); // the edit field is the last in the order: Tab wraps
}

// The focus order helpers that the other controls use.
TEST_F(CtlBtnTest, FocusOrder) {
    const FrameId dlg = Id("dlg");
    EXPECT_EQ(Id("ok"), CtlFindNextFocus(dlg, 0, false));
    EXPECT_EQ(Id("r5"), CtlFindNextFocus(dlg, 0, true));
    EXPECT_EQ(Id("chk"), CtlFindNextFocus(dlg, Id("cancel"), false));
    FrameShow(Id("chk"), false);
    EXPECT_EQ(Id("r1"), CtlFindNextFocus(dlg, Id("cancel"), false));
    EXPECT_FALSE(CtlIsFocusable(Id("off")));
    EXPECT_FALSE(CtlIsFocusable(dlg)); // the dialog itself takes no focus
    EXPECT_EQ(0u, CtlFindNextFocus(Id("ok"), 0, false));
    // A hidden group hides its buttons from the order.
    FrameEnable(dlg, false);
    EXPECT_EQ(0u, CtlMoveFocus(dlg, false));
}

} // namespace
