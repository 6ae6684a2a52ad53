// The message box: the buttons each style shows, what a press tells the
// parent and whether the box goes, Enter and Escape, and the procedures and
// texts the classes above it give.

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldlg.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "tests/support/testframeinput.h"

#include <string>
#include <vector>

using namespace inputtest;

namespace {

std::vector<std::string>& Trace() {
    return GetHarness().trace;
}

int HostProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
        if (n.notifyId >= FRAME_NOTIFY_EX)
            Trace().push_back("host:notify " + std::to_string(n.childCode) + " " +
                              std::to_string(n.notifyId));
    }
    return FrameDefProc(hdr, msg, reply);
}

std::string Text(const void* msg) {
    const char16_t* const text = static_cast<const char16_t*>(msg);
    std::string out;
    for (const char16_t* at = text; at && *at; ++at)
        out += (char)*at;
    return text ? out : "(null)";
}

// Parts a class above gives the box: they write the texts they are given.
int PartButtonProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlBtnProc;
        return 0;
    }
    if (hdr.msgId == CTL_BTN_MSG_SET_CODED_TEXT) {
        Trace().push_back("button " + std::to_string(FrameGetChildCode(hdr.frameId)) + ": " + Text(msg));
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

int PartTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == CTL_TEXT_MSG_SET_CODED_TEXT) {
        Trace().push_back("body: " + Text(msg));
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

// A class over the message box, as a screen's own box would be: it answers
// the parts question and sets a label and the body from its create message,
// before the box has made its children.
int SkinnedProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = DlgMsgProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameSendMessage(hdr.frameId, DLG_MSG_MSG_SET_LABEL_6, u"yes", nullptr);
        FrameSendMessage(hdr.frameId, DLG_MSG_MSG_SET_BODY, u"sure?", nullptr);
        return 0;
    case DLG_MSG_MSG_GET_PART_PROCS: {
        DlgMsgPartProcs* const procs = static_cast<DlgMsgPartProcs*>(reply);
        EXPECT_EQ(CtlBtnProc, procs->buttonProc); // the engine's, filled in before asking
        procs->buttonProc = PartButtonProc;
        procs->textProc = PartTextProc;
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

class DlgMsgTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        m_host = FrameCreate(0, 0, 0, HostProc, 0, nullptr);
        FrameSetRect(m_host, {0, 0}, {1024, 1024});
    }

    FrameId Box(uint32_t styles) {
        const FrameId box = DlgMsgCreate(m_host, styles, 5, nullptr);
        FrameSetRect(box, {200, 200}, {400, 200});
        FrameLayoutPass();
        return box;
    }

    // The codes of the box's buttons, "2 3 4 5 6" or fewer.
    static std::string Buttons(FrameId box) {
        std::string codes;
        for (const uint32_t code : {2u, 3u, 4u, 5u, 6u}) {
            const FrameId child = FrameGetChild(box, code);
            if (child && FrameHasClass(child, CtlBtnProc))
                codes += (codes.empty() ? "" : " ") + std::to_string(code);
        }
        return codes;
    }

    FrameId m_host = 0;
};

// The styles the screens use, and the others: 6 with 0x10000, 4 with
// 0x4000, 2 with 0x8000 or 0x1000, and 2 alone without any.
TEST_F(DlgMsgTest, TheButtonsOfEachStyle) {
    struct Case {
        uint32_t styles;
        const char* buttons;
    };
    const Case cases[] = {
        {0, "2"},
        {0x14000, "4 6"},
        {0x254000, "4 6"},
        {0x94000, "4 6"},
        {0x294030, "4 6"},
        {0x101001, "2"},
        {0x88020, "2"},
        {0x1C000, "2 4 6"},
        {0x15000, "2 4 6"},
        {0x10000, "6"},
        {0x4000, "4"},
        {0x100000, "2"},
        // Buttons 3 and 5, for the further choices of some screens.
        {0x400000, "3"},
        {0x800000, "5"},
        {0xC1C000, "2 3 4 5 6"},
        {0x814000, "4 5 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        const FrameId box = Box(c.styles);
        EXPECT_EQ(c.buttons, Buttons(box));
        EXPECT_NE(0u, FrameGetChild(box, DLG_MSG_CHILD_TEXT));
        uint32_t mask = 0;
        for (const uint32_t code : {2u, 3u, 4u, 5u, 6u})
            mask |= FrameGetChild(box, code) ? 1u << code : 0;
        EXPECT_EQ(mask, DlgMsgGetButtons(c.styles));
        FrameDestroy(box);
    }
}

// A press tells the parent 7, 8, 9, 10 or 11 and the box goes, unless it is kept.
TEST_F(DlgMsgTest, APressNotifiesAndCloses) {
    struct Case {
        uint32_t styles;
        uint32_t button;
        const char* notify;
        bool stays;
    };
    const Case cases[] = {
        {0, 2, "host:notify 5 7", false},         {0x14000, 4, "host:notify 5 9", false},
        {0x14000, 6, "host:notify 5 11", false},  {0x114000, 6, "host:notify 5 11", true},
        {0x101001, 2, "host:notify 5 7", true},   {0xC14000, 3, "host:notify 5 8", false},
        {0xC14000, 5, "host:notify 5 10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        const FrameId box = Box(c.styles);
        Run("");
        CtlBtnClick(FrameGetChild(box, c.button));
        EXPECT_EQ(std::vector<std::string>{c.notify}, Run(""));
        EXPECT_EQ(c.stays, FrameExists(box));
        if (FrameExists(box))
            FrameDestroy(box);
    }
}

// Enter presses 6 (2 without it), Escape 4 (2 without it, or with 0x1000),
// whether or not a button has the focus.
TEST_F(DlgMsgTest, EnterAndEscape) {
    struct Case {
        uint32_t styles;
        const char* script;
        const char* notify;
    };
    const Case cases[] = {
        {0x14000, "down 20; up 20", "host:notify 5 11"},
        {0x14000, "down Esc; up Esc", "host:notify 5 9"},
        {0, "down 20; up 20", "host:notify 5 7"},
        {0, "down Esc; up Esc", "host:notify 5 7"},
        {0x15000, "down Esc; up Esc", "host:notify 5 7"},
        {0x14000, "focus none; down Esc; up Esc", "host:notify 5 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const FrameId box = Box(c.styles);
        m_ids["box"] = box;
        Run("");
        EXPECT_EQ(std::vector<std::string>{c.notify}, Run(c.script));
        EXPECT_FALSE(FrameExists(box));
    }
}

// The default button has the focus when the box appears.
TEST_F(DlgMsgTest, TheDefaultButtonTakesTheFocus) {
    const FrameId box = Box(0x14000);
    EXPECT_EQ(FrameGetChild(box, DLG_MSG_CHILD_BUTTON_6), FrameGetFocus());
    EXPECT_EQ(FrameGetChild(box, DLG_MSG_CHILD_BUTTON_6), CtlDlgGetDefaultButton(box));
    EXPECT_EQ(FrameGetChild(box, DLG_MSG_CHILD_BUTTON_4), CtlDlgGetCancelButton(box));
}

// A class above gives the parts; texts set before the children exist reach
// them when they are made, later ones at once.
TEST_F(DlgMsgTest, PartsAndTextsFromAClassAbove) {
    const FrameId box = FrameCreate(m_host, 0x14000, 5, SkinnedProc, 0, nullptr);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, DLG_MSG_CHILD_BUTTON_6), PartButtonProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, DLG_MSG_CHILD_TEXT), PartTextProc));
    EXPECT_EQ((std::vector<std::string>{"body: sure?", "button 6: yes"}), Run(""));
    DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_4, u"no");
    FrameSendMessage(box, DLG_MSG_MSG_SET_LABEL_2, u"unseen", nullptr); // no button 2: kept only
    DlgMsgSetBody(box, u"really?");
    EXPECT_EQ((std::vector<std::string>{"button 4: no", "body: really?"}), Run(""));
}

// Buttons 3 and 5 take their labels by messages 75 and 77.
TEST_F(DlgMsgTest, TheFurtherButtonsTakeTheirLabels) {
    const FrameId box = FrameCreate(m_host, 0xC00000, 5, SkinnedProc, 0, nullptr);
    Run("");
    DlgMsgSetLabel(box, DLG_MSG_CHILD_BUTTON_3, u"maybe");
    FrameSendMessage(box, DLG_MSG_MSG_SET_LABEL_5, u"later", nullptr);
    EXPECT_EQ((std::vector<std::string>{"button 3: maybe", "button 5: later"}), Run(""));
}

} // namespace
