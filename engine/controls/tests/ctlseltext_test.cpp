// Selectable texts: the messages and their replies, the click and double
// click notified to the parent, the drawing asked of the classes above, and
// the selection a selecting frame list gives its selectable-text items.

#include <gtest/gtest.h>

#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/tests/ctlscrolltest.h"
#include "engine/controls/tests/ctltestlog.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "tests/support/testframeinput.h"

#include "base/os/osinput.h"

#include <string>
#include <vector>

namespace {

using ctltest::Log;
using ctltest::Narrow;
using ctltest::TakeLog;
using inputtest::GetHarness;
using Lines = std::vector<std::string>;

// A look over the selectable text that records what it is asked to draw.
int LookProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // The two kinds of drawing end here with reply 1, so the class below draws nothing itself and
    // the test sees just what it asked for. The base class query breaks out and still goes down
    // through FrameDefProc, as the other messages do.
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlSelectableTextProc;
        break;
    case CTL_SELTEXT_MSG_DRAW_HIGHLIGHT: {
        const CtlSelTextHighlight& h = *static_cast<const CtlSelTextHighlight*>(msg);
        Log().push_back("highlight " + std::to_string(h.selected) + " " + std::to_string(h.highlighted));
        return 1;
    }
    case CTL_SELTEXT_MSG_DRAW_LABEL:
    case CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED: {
        const FrameMsgText& text = *static_cast<const FrameMsgText*>(msg);
        // The message id is logged because it tells the two labels apart: 80 for an unselected
        // text, 81 for a selected one. The third word carries the state: 0 normal, 1 disabled, 2
        // under the mouse.
        Log().push_back("label " + std::to_string(hdr.msgId) + " " + Narrow(text.text) + " state " +
                        std::to_string(text.words[2]));
        return 1;
    }
    // Build depends on this case: a class that does not unpack the injected message would never
    // pass the content message down to its base.
    case ctltest::CTL_TEST_MSG_INJECT:
        return ctltest::PassInjected(hdr, msg, reply);
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

class SelTextTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The log is one static list shared by the tests in the program, so lines left by an
        // earlier one would turn up in the first TakeLog.
        Log().clear();
        Run("new dlg at 0 0 1024 1024");
        WatchNotices("dlg", [](const FrameMsgNotify& n) {
            // Notifications go into the same list as the drawing calls, so a single expectation
            // covers both kinds and their order.
            Log().push_back("notify " + GetHarness().names[n.childId] + " " + std::to_string(n.notifyId));
        });
    }

    // A selectable text of 200 x 20, bottom-left at (100, y).
    FrameId Make(const std::string& name, float y, FrameProc proc = LookProc) {
        // The child code follows the number of names known so far, so controls made under
        // different names get different codes.
        const FrameId id = FrameCreate(Id("dlg"), 0, (uint32_t)m_ids.size() + 1, proc, 0, nullptr);
        FrameSetRect(id, {100, y}, {200, 20});
        m_ids[name] = id;
        GetHarness().names[id] = name;
        // The step lays out the new frame, so that later mouse input finds it in its place.
        Run("step");
        return id;
    }

    // Clicks at x 150, which lies inside the controls and the list, as they span 100 to 300; only
    // y is chosen. The mouse is moved there first, and the events carry the same point as a
    // fraction of the screen. The double click flag goes with the press alone.
    void Click(float y, bool doubleClick = false) {
        Run("mouse 150 " + std::to_string((int)y));
        const EventMouseData down = {
            OS_BUTTON_LEFT, doubleClick ? 1u : 0u, 150 / inputtest::SCREEN_W, y / inputtest::SCREEN_H, 1, 0};
        const EventMouseData up = {OS_BUTTON_LEFT,          0, 150 / inputtest::SCREEN_W,
                                   y / inputtest::SCREEN_H, 0, 0};
        Deliver(EVENT_BUTTON_DOWN, sizeof(down), &down);
        Deliver(EVENT_BUTTON_UP, sizeof(up), &up);
    }

    static std::string Text(FrameId id) {
        // Room for 31 characters and the terminator that Narrow stops at; a longer label would
        // come back cut.
        char16_t out[32];
        CtlSelTextGetText(id, 32, out);
        return Narrow(out);
    }

    static void Build(FrameId id) {
        FrameMsgBuildContent build = {};
        // The low ten bits, so layers 0 to 9 are marked as needing content. The client size
        // matches the 200 x 20 that Make gives.
        build.invalidLayers = 0x3FF;
        build.clientWidth = 200;
        build.clientHeight = 20;
        build.client = {0, 0, 200, 20};
        build.outer = build.client;
        ctltest::Inject(id, FRAME_MSG_BUILD_CONTENT, &build);
    }
};

TEST_F(SelTextTest, TheMessagesKeepTheLabelTheSelectionAndTheStateWord) {
    const FrameId sel = Make("sel", 100);
    EXPECT_EQ("", Text(sel));
    EXPECT_FALSE(CtlSelTextIsSelected(sel));
    EXPECT_EQ(0u, CtlSelTextGetState(sel));
    CtlSelTextSetText(sel, u"plain");
    EXPECT_EQ("plain", Text(sel));
    CtlSelTextSetCodedText(sel, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Borin", 0));
    EXPECT_EQ("Borin", Text(sel));
    // Its arrival is told once, so that a sorted list can place the item again.
    EXPECT_EQ((Lines{"notify sel 9"}), TakeLog());
    char16_t small[3];
    // A buffer of 3 takes two characters and the terminator. The reply is the count copied, 2, not
    // the full length of 5; the text control's getters reply with the full length instead.
    EXPECT_EQ(2u, CtlSelTextGetText(sel, 3, small));
    EXPECT_EQ("Bo", Narrow(small));
    CtlSelTextSetCodedText(sel, nullptr);
    EXPECT_EQ("", Text(sel));

    CtlSelTextSetSelected(sel, true);
    EXPECT_TRUE(CtlSelTextIsSelected(sel));
    // The frame list's item messages are the same messages.
    FrameSendMessage(sel, CTL_FLIST_ITEM_MSG_DESELECTED, nullptr, nullptr);
    EXPECT_FALSE(CtlSelTextIsSelected(sel));
    FrameSendMessage(sel, CTL_FLIST_ITEM_MSG_SELECTED, nullptr, nullptr);
    EXPECT_TRUE(CtlSelTextIsSelected(sel));
    CtlSelTextSetState(sel, CTL_SELTEXT_STATE_HOVER);
    EXPECT_EQ((uint32_t)CTL_SELTEXT_STATE_HOVER, CtlSelTextGetState(sel));
    EXPECT_EQ(Lines{}, TakeLog()); // no other notification from the messages

    // Both queries need somewhere to put their reply. The death checks run in a child process, so
    // this control and its log are left as they were.
    EXPECT_DEATH(FrameSendMessage(sel, CTL_SELTEXT_MSG_GET_STATE, nullptr, nullptr), "Assertion: state");
    EXPECT_DEATH(FrameSendMessage(sel, CTL_SELTEXT_MSG_IS_SELECTED, nullptr, nullptr), "Assertion: selected");
}

TEST_F(SelTextTest, AClickNotifiesTheParentAndADoubleClickNotifiesAfterIt) {
    const FrameId sel = Make("sel", 100);
    Click(110);
    Click(110, true);
    // The first 7 is the plain click. The second click gives another 7 and then 8, so a parent
    // acting on 8 has already handled a click.
    EXPECT_EQ((Lines{"notify sel 7", "notify sel 7", "notify sel 8"}), TakeLog());
    // It does not select itself.
    EXPECT_FALSE(CtlSelTextIsSelected(sel));
    Run("disable sel");
    Click(110);
    Run("press 2 150 110; release 2 150 110");
    EXPECT_EQ(Lines{}, TakeLog());
}

TEST_F(SelTextTest, TheHighlightAndTheLabelAreAskedWithTheirStates) {
    const FrameId sel = Make("sel", 100);
    CtlSelTextSetText(sel, u"Sword");
    Build(sel);
    // With neither selection nor hover, no highlight is asked for at all, rather than one with two
    // zeros.
    EXPECT_EQ((Lines{"label 80 Sword state 0"}), TakeLog());
    // The hover highlight needs the state word and the mouse.
    Run("mouse 150 110");
    Build(sel);
    EXPECT_EQ((Lines{"label 80 Sword state 0"}), TakeLog());
    CtlSelTextSetState(sel, CTL_SELTEXT_STATE_HOVER);
    Build(sel);
    EXPECT_EQ((Lines{"highlight 0 1", "label 80 Sword state 2"}), TakeLog());
    CtlSelTextSetSelected(sel, true);
    Run("mouse 500 500");
    Build(sel);
    // Selection alone is enough for the highlight, and the label switches to message 81. The hover
    // state word is still set, but with the mouse away the label's state falls back to 0.
    EXPECT_EQ((Lines{"highlight 1 0", "label 81 Sword state 0"}), TakeLog());
    Run("disable sel");
    Build(sel);
    // Disabling changes only the label's state; the selection and its highlight stay.
    EXPECT_EQ((Lines{"highlight 1 0", "label 81 Sword state 1"}), TakeLog());

    // It measures as its label on one line.
    FrameSize empty = {};
    FrameSize size = {};
    // Created without a text, this one gives the measure of an empty label: no width, but the full
    // height of a line.
    const FrameId other = CtlSelTextCreate(Id("dlg"), 0, 40, nullptr);
    FrameMeasure(&empty, other, {1000, 0});
    FrameMeasure(&size, sel, {1000, 0});
    EXPECT_EQ(0, empty.width);
    EXPECT_GT(size.width, 0);
    EXPECT_EQ(empty.height, size.height);
    EXPECT_GT(size.height, 0);
}

TEST_F(SelTextTest, ASelectingFrameListSelectsTheItemClickedAndSortsByLabel) {
    const FrameId list = FrameCreate(Id("dlg"), 0, 50, CtlFrameListSelectProc, 0, nullptr);
    FrameSetRect(list, {100, 100}, {200, 400});
    const char16_t* const labels[] = {u"Item 10", u"Item 2", u"item 1"};
    FrameId items[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        // Codes are index + 1, so the item with code 3 is items[2]; the selection checks below
        // rely on this.
        items[i] = CtlFrameListAddItem({list, 0, i + 1, CtlSelectableTextProc, 0});
        CtlSelTextSetText(items[i], labels[i]);
    }
    CtlFrameListSetSortProc(list, CtlSelTextSortProc);
    std::vector<uint32_t> order;
    uint32_t code = 0;
    // Walks the list in its sorted order. Each call takes the current code by value and then
    // overwrites it with the next one, until no item follows.
    for (bool more = CtlFrameListGetRelatedItem({list, CTL_FLIST_RELATION_FIRST, 0, &code}); more;
         more = CtlFrameListGetRelatedItem({list, CTL_FLIST_RELATION_AFTER, code, &code}))
        order.push_back(code);
    // Runs of digits as numbers; capitals first.
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 3}), order);
    // The rectangles read below need the items laid out in the sorted order first.
    Run("step");

    // Item 1 is picked again at the end to show that the selection can return to an item that lost
    // it.
    for (const uint32_t pick : {1u, 3u, 1u}) {
        FrameRect rect = {};
        ASSERT_TRUE(CtlFrameListGetItemRect(list, pick, &rect));
        FramePoint at = {0, 0};
        // The item's rectangle is in the list's coordinates while Click wants the screen's, so its
        // centre is mapped out of the list first.
        FrameMapPoint(&at, list, {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2}, 0);
        Click(at.y);
        uint32_t selected = 0;
        EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
        EXPECT_EQ(pick, selected);
        // Checks all three items, so that a pick must also deselect the one before: after 3,
        // items[0] has to be clear again.
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(i + 1 == pick, CtlSelTextIsSelected(items[i])) << pick << " " << i;
    }
}

} // namespace
