// Drop lists: the control messages and their replies, the order of the open
// list, opening at the screen's edges, and choosing by mouse and keys.

#include <gtest/gtest.h>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/tests/ctltestlog.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "tests/support/testframeinput.h"
#include "tests/support/testlog.h"

#include "base/os/osinput.h"
#include "base/rtl/core/str.h"

#include <string>
#include <vector>

namespace {

using ctltest::Coded;
using ctltest::Log;
using ctltest::Narrow;
using ctltest::TakeLog;
using inputtest::GetHarness;
using Lines = std::vector<std::string>;

// A class over the drop list as a screen makes one: its own list look
// and a record of the text drawing asked of it.
constexpr float LOOK_OFFSETS[4] = {4, -4, 5, -5};

// Stands in for a screen's own list class. It names CtlDropListPopupProc as its base and handles
// nothing itself, so a list made with it shows both procedures in its class chain, which the look
// test checks with FrameHasClass.
int TestPopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDropListPopupProc;
    return FrameDefProc(hdr, msg, reply);
}

// A drop list class with its own list look. It fills the whole CtlDropListLook the base hands
// over, then still passes the message down like the others, so the answer has to survive the
// base's handling. The offsets are copied one by one because arrays can't be assigned.
int SkinnedDropListProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDropListProc;
        break;
    case CTL_DROPLIST_MSG_GET_LIST_LOOK: {
        CtlDropListLook& look = *static_cast<CtlDropListLook*>(reply);
        look.listProc = TestPopupProc;
        for (int i = 0; i < 4; ++i)
            look.offsets[i] = LOOK_OFFSETS[i];
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Fixture around one drop list, m_drop, inside the dialog "dlg". A test calls Make, drives the
// list by messages, keys or a mouse script, and compares the shared log with the notices it
// expects. TakeLog hands over the lines gathered so far, so a later check sees just what came
// after. "notify 6 1 open 0" reads: notification 6, parameter 1 (the item's index), and the list
// already closed when the parent heard it.
class DropListTest : public inputtest::InputTest {
protected:
    // The dialog must exist before WatchNotices names it, and the log is cleared first so that
    // lines left by an earlier test don't reach this one's checks.
    void SetUp() override {
        InputTest::SetUp();
        Log().clear();
        Run("new dlg at 0 0 1024 1024");
        WatchNotices("dlg", [this](const FrameMsgNotify& n) {
            Log().push_back(
                "notify " + std::to_string(n.notifyId) + " " + std::to_string((intptr_t)n.param) +
                (n.notifyId == CTL_DROPLIST_NOTIFY_OPENING ? "" : " open " + std::to_string(IsOpen())));
        });
    }

    // A drop list of 200 x 24 with its bottom-left corner at (x, y).
    FrameId Make(float x, float y, FrameProc proc = CtlDropListProc) {
        // The parent is looked up by name, so "dlg" has to exist before Make is called.
        m_drop = FrameCreate(Id("dlg"), 0, 3, proc, 0, nullptr);
        FrameSetRect(m_drop, {x, y}, {200, 24});
        // Registering the name lets scripts such as "disable drop" find the frame.
        m_ids["drop"] = m_drop;
        GetHarness().names[m_drop] = "drop";
        Run("step");
        return m_drop;
    }

    // The notice watcher calls this from inside notifications, so a zero id and a frame that is
    // already gone are ruled out before the drop list is sent a message.
    bool IsOpen() const { return m_drop && FrameExists(m_drop) && CtlDropListIsOpen(m_drop); }

    // The open list is child 0 of the drop list; tests ask for it after opening.
    FrameId ListFrame() const { return FrameGetChild(m_drop, 0); }

    std::string Text(uint32_t index) const {
        char16_t out[32];
        CtlDropListGetItem(m_drop, index, 32, out);
        return Narrow(out);
    }

    // The texts of the items, chosen one by one with Down from the first row.
    std::vector<std::string> RowsByKeys() {
        std::vector<std::string> rows;
        // With no selection, the first Down lands on the first row. Without this, a second call in
        // the same test would start from the last row reached by the first call.
        CtlDropListSelect(m_drop, -1);
        FrameSetFocus(m_drop);
        for (uint32_t i = 0; i < CtlDropListGetCount(m_drop); ++i) {
            Key(EVENT_KEY_DOWN, OS_KEY_DOWN, 0, 0);
            Key(EVENT_KEY_UP, OS_KEY_DOWN, 0, 0);
            // The selection is an index in the order of adding, so the text read through it tells
            // which item stands in the row just reached.
            rows.push_back(Text((uint32_t)CtlDropListGetSelection(m_drop)));
        }
        // The steps above notify the parent of their choices; those lines are dropped so that the
        // caller's log holds just its own.
        TakeLog();
        return rows;
    }

    void Press(uint32_t key, uint32_t modifiers = 0) {
        Key(EVENT_KEY_DOWN, key, 0, modifiers);
        Key(EVENT_KEY_UP, key, 0, modifiers);
    }

    FrameId m_drop = 0;
};

TEST_F(DropListTest, AnEmptyListCountsNothingSelectsNothingAndOpensEmpty) {
    Make(100, 600);
    EXPECT_EQ(0u, CtlDropListGetCount(m_drop));
    EXPECT_EQ(-1, CtlDropListGetSelection(m_drop));
    EXPECT_EQ("", Text(0));
    // Index 0 is already past the end of an empty list, so the selection stays at -1, and Down
    // below has no row to step to either.
    CtlDropListSelect(m_drop, 0);
    EXPECT_EQ(-1, CtlDropListGetSelection(m_drop));
    FrameSetFocus(m_drop);
    Press(OS_KEY_DOWN);
    EXPECT_EQ(-1, CtlDropListGetSelection(m_drop));
    CtlDropListOpen(m_drop);
    Run("step");
    EXPECT_TRUE(IsOpen());
    Press(OS_KEY_RETURN);
    EXPECT_FALSE(IsOpen());
    // Enter in an open list without rows closes it, and the one notice is that of the opening.
    EXPECT_EQ((Lines{"notify 8 0"}), TakeLog());
}

// The base's messages reach the base's own record: the drop list's is left
// as it was, so its items still decode into the right frame.
TEST_F(DropListTest, TheBasesMessagesLeaveTheDropListsRecordAlone) {
    Make(100, 600);
    CtlSetFocusable(m_drop, false);
    EXPECT_FALSE(CtlIsFocusable(m_drop));
    CtlSetFocusable(m_drop, true);
    EXPECT_TRUE(CtlIsFocusable(m_drop));
    CtlSetFocusable(m_drop, false);
    EXPECT_EQ(0u, CtlDropListAddItem(m_drop, Coded(u"Pear"), 30));
    Run("step");
    EXPECT_EQ("Pear", Text(0));
    EXPECT_EQ(30u, CtlDropListGetItemData(m_drop, 0));
}

TEST_F(DropListTest, ItemsKeepTheIndicesOfAddingAndAnswerTheirTextAndData) {
    Make(100, 600);
    EXPECT_EQ(0u, CtlDropListAddItem(m_drop, Coded(u"Pear"), 30));
    EXPECT_EQ(1u, CtlDropListAppendItem(m_drop, Coded(u"Apple"), 10));
    EXPECT_EQ(2u, CtlDropListAddItem(m_drop, Coded(u"Fig"), 20));
    // A null text is accepted: the item still takes index 3 and keeps its data, 40.
    EXPECT_EQ(3u, CtlDropListAddItem(m_drop, nullptr, 40));
    EXPECT_EQ(4u, CtlDropListGetCount(m_drop));
    EXPECT_EQ("Pear", Text(0));
    EXPECT_EQ("Apple", Text(1));
    EXPECT_EQ("", Text(3));
    // Index 4 equals the count. Asking for its text gives an empty string, while asking for its
    // data is fatal, as the death test at the end shows.
    EXPECT_EQ("", Text(4));
    EXPECT_EQ(20u, CtlDropListGetItemData(m_drop, 2));
    // The argument is an index here: 1 names "Apple", whose data is 10.
    EXPECT_EQ(10u, CtlDropListFindData(m_drop, 1));

    // A text longer than the buffer is cut and terminated.
    char16_t small[3] = {'x', 'x', 'x'};
    // The room of 3 includes the terminator, so two characters of "Pear" fit, and the count
    // returned leaves the terminator out.
    EXPECT_EQ(2u, CtlDropListGetItem(m_drop, 0, 3, small));
    EXPECT_EQ(0, StrCmp(u"Pe", small));

    // Selecting by message notifies nothing; -1 clears; an index past the items is ignored.
    CtlDropListSelect(m_drop, 2);
    EXPECT_EQ(2, CtlDropListGetSelection(m_drop));
    CtlDropListSelect(m_drop, 9);
    EXPECT_EQ(2, CtlDropListGetSelection(m_drop));
    CtlDropListSelect(m_drop, -1);
    EXPECT_EQ(-1, CtlDropListGetSelection(m_drop));
    EXPECT_EQ((Lines{}), TakeLog());

    // A selection is made first so that the clearing has one to reset to -1; the next item added
    // then starts again at index 0.
    CtlDropListSelect(m_drop, 1);
    CtlDropListClear(m_drop);
    EXPECT_EQ(0u, CtlDropListGetCount(m_drop));
    EXPECT_EQ(-1, CtlDropListGetSelection(m_drop));
    EXPECT_EQ(0u, CtlDropListAddItem(m_drop, Coded(u"Again"), 5));
    EXPECT_EQ("Again", Text(0));

    // A damaged coded text (as a peer may send) is logged and shows empty.
    CTestLogCapture log;
    const char16_t damaged[] = {0x0005, 0};
    EXPECT_EQ(1u, CtlDropListAddItem(m_drop, damaged, 6));
    EXPECT_EQ(1u, log.CountLines("damaged coded string"));
    EXPECT_EQ("", Text(1));
    // The item keeps its index and data even though its text can't be shown.
    EXPECT_EQ(6u, CtlDropListGetItemData(m_drop, 1));
}

// A true result places the first item after the second. With pear 2, Apple 3 and fig 5, a < b is
// true for pear against Apple, so Apple goes before pear, and the rows run fig, Apple, pear: 5, 3,
// 2.
bool ByDataDescending(const char16_t[], uintptr_t a, const char16_t[], uintptr_t b) {
    return a < b;
}

TEST_F(DropListTest, TheOpenListShowsSortedItemsThenAppendedOnes) {
    Make(100, 600);
    CtlDropListAppendItem(m_drop, Coded(u"zeta"), 1);
    CtlDropListAddItem(m_drop, Coded(u"pear"), 2);
    CtlDropListAddItem(m_drop, Coded(u"Apple"), 3);
    CtlDropListAppendItem(m_drop, Coded(u"alpha"), 4);
    CtlDropListAddItem(m_drop, Coded(u"fig"), 5);
    EXPECT_EQ((Lines{"Apple", "fig", "pear", "zeta", "alpha"}), RowsByKeys());
    // The sort procedure rules the added items alone: the appended "zeta" (1) and "alpha" (4) stay
    // last, in the order of adding, under either sort. A null procedure brings back the order by
    // text.
    CtlDropListSetSortProc(m_drop, ByDataDescending);
    EXPECT_EQ((Lines{"fig", "Apple", "pear", "zeta", "alpha"}), RowsByKeys());
    CtlDropListSetSortProc(m_drop, nullptr);
    EXPECT_EQ((Lines{"Apple", "fig", "pear", "zeta", "alpha"}), RowsByKeys());
    // Indices still follow the order of adding.
    EXPECT_EQ("zeta", Text(0));
}

TEST_F(DropListTest, OpeningNotifiesFirstAndClosingWithoutAChoiceNotifiesNothing) {
    Make(100, 600);
    CtlDropListAddItem(m_drop, Coded(u"one"), 1);
    CtlDropListAddItem(m_drop, Coded(u"two"), 2);
    CtlDropListOpen(m_drop);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ((Lines{"notify 8 0"}), TakeLog());
    // Opening a list that is already open does nothing, so the parent hears no second notice.
    CtlDropListOpen(m_drop);
    EXPECT_EQ((Lines{}), TakeLog());
    CtlDropListClose(m_drop);
    EXPECT_FALSE(IsOpen());

    // Escape closes the open list without a choice.
    FrameSetFocus(m_drop);
    // On a focused, closed list Enter opens it; Down then moves just the highlight, so after
    // Escape the selection is still -1.
    Press(OS_KEY_RETURN);
    EXPECT_TRUE(IsOpen());
    Press(OS_KEY_DOWN);
    Press(OS_KEY_ESCAPE);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(-1, CtlDropListGetSelection(m_drop));
    EXPECT_EQ((Lines{"notify 8 0"}), TakeLog());

    // A disabled drop list does not open; disabling closes an open one.
    Run("disable drop");
    CtlDropListOpen(m_drop);
    EXPECT_FALSE(IsOpen());
    Run("enable drop");
    CtlDropListOpen(m_drop);
    Run("disable drop");
    EXPECT_FALSE(IsOpen());
    // Two openings were asked for, but the one on the disabled list is refused before the parent
    // is told, so a single notice is left.
    EXPECT_EQ((Lines{"notify 8 0"}), TakeLog());
}

TEST_F(DropListTest, KeysChooseFromTheOpenListAndStepThroughAClosedOne) {
    Make(100, 600);
    CtlDropListAddItem(m_drop, Coded(u"c"), 1);
    CtlDropListAddItem(m_drop, Coded(u"a"), 2);
    CtlDropListAddItem(m_drop, Coded(u"b"), 3);
    FrameSetFocus(m_drop);
    // Closed: Down takes the first row at once, then the next.
    Press(OS_KEY_DOWN);
    Press(OS_KEY_DOWN);
    Press(OS_KEY_UP);
    Press(OS_KEY_UP);
    // The rows run a (index 1), b (2), c (0). Down, Down, Up choose 1, 2, 1; the last Up finds no
    // row above the first and notifies nothing.
    EXPECT_EQ((Lines{"notify 6 1 open 0", "notify 6 2 open 0", "notify 6 1 open 0"}), TakeLog());

    // Open (Alt+Down): the highlight starts at the selection; Enter chooses.
    Press(OS_KEY_DOWN, EVENT_MODIFIER_ALT);
    EXPECT_TRUE(IsOpen());
    Press(OS_KEY_END);
    Press(OS_KEY_RETURN);
    EXPECT_FALSE(IsOpen());
    // End goes to the last row, "c", which was added first and so is reported as index 0.
    EXPECT_EQ((Lines{"notify 8 0", "notify 6 0 open 0"}), TakeLog());
    // Choosing the selected item again only closes the list.
    Press(OS_KEY_F4);
    Run("step");
    Press(OS_KEY_HOME);
    // Page Down from the first of three rows reaches the last, "c", which is the item already
    // selected, so Space closes the list without a notice.
    Press(OS_KEY_PAGE_DOWN);
    Press(OS_KEY_SPACE);
    EXPECT_EQ((Lines{"notify 8 0"}), TakeLog());
    EXPECT_EQ(0, CtlDropListGetSelection(m_drop));
}

TEST_F(DropListTest, APressOnTheBoxTogglesTheListAndAPressOnARowChoosesIt) {
    Make(100, 600);
    for (const char16_t* text : {u"a", u"b", u"c"})
        CtlDropListAddItem(m_drop, Coded(text), 0);
    // The box spans 100 to 300 across and 600 to 624 up, so (150, 612) is inside it.
    Run("press 0 150 612; release 0 150 612; step");
    ASSERT_TRUE(IsOpen());
    EXPECT_TRUE(FrameHasFocus(m_drop));
    // Below the box, as wide as it.
    const FrameRect list = frametest::OuterOf(ListFrame());
    EXPECT_EQ(100, list.x0);
    EXPECT_EQ(300, list.x1);
    EXPECT_EQ(600, list.y1);
    const float row = (list.y1 - list.y0) / 3;
    Run("press 0 150 612; release 0 150 612");
    EXPECT_FALSE(IsOpen());

    Run("press 0 150 612; release 0 150 612; step");
    // The y axis points up and the list hangs from y 600, so one and a half rows below that is the
    // middle of the second row, "b", index 1.
    const std::string y = std::to_string((int)(600 - row * 1.5f));
    Run("mouse 150 " + y + "; press 0 150 " + y + "; release 0 150 " + y);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(1, CtlDropListGetSelection(m_drop));
    // The list was opened twice and closed once by the box, which adds no line; the choice is
    // reported after the list has closed.
    EXPECT_EQ((Lines{"notify 8 0", "notify 8 0", "notify 6 1 open 0"}), TakeLog());

    // A press elsewhere closes the list without a choice.
    Run("press 0 150 612; release 0 150 612; step; press 0 900 100; release 0 900 100");
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ((Lines{"notify 8 0"}), TakeLog());
}

TEST_F(DropListTest, AtTheScreensBottomEdgeTheListOpensUpwardAndStaysOnTheScreen) {
    // y is the bottom of the box, which is 24 high, and a listHeight of 0 sets no height of the
    // test's own.
    const struct {
        const char* title;
        float y;
        uint32_t items;
        uint32_t listHeight;
        bool above;
    } cases[] = {
        {"room below", 600, 5, 0, false},
        {"at the bottom edge", 0, 5, 0, true},
        {"near the bottom, more rows than fit below", 30, 20, 0, true},
        {"at the top edge, more rows than the screen holds", 1000, 200, 0, false},
        {"at the bottom edge, more rows than the screen holds", 0, 200, 0, true},
        {"a list height that fits below", 200, 50, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The cases share one test body, so after the Reset the dialog is made anew before Make
        // looks it up.
        Reset();
        Run("new dlg at 0 0 1024 1024");
        Make(100, c.y);
        for (uint32_t i = 0; i < c.items; ++i)
            CtlDropListAppendItem(m_drop, Coded(u"row"), i);
        CtlDropListSetListHeight(m_drop, c.listHeight);
        CtlDropListOpen(m_drop);
        Run("step");
        ASSERT_TRUE(IsOpen());
        const FrameRect list = frametest::OuterOf(ListFrame());
        EXPECT_GE(list.y0, 0);
        EXPECT_LE(list.y1, inputtest::SCREEN_H);
        EXPECT_GT(list.y1 - list.y0, 0);
        // A list above stands on the box's top, one below hangs from the box's bottom. For a box
        // at y 0 the list starts at 24; for one at 1000 it ends at 1000.
        EXPECT_EQ(c.above ? c.y + 24 : c.y, c.above ? list.y0 : list.y1);
        if (c.listHeight) {
            EXPECT_LE(list.y1 - list.y0, c.listHeight);
        }
        Log().clear();
    }
}

TEST_F(DropListTest, TheClassAboveNamesTheListsProcedureAndOffsets) {
    // At y 0 there is no room under the box, which forces the list to open upward.
    Make(100, 0, SkinnedDropListProc);
    CtlDropListAddItem(m_drop, Coded(u"a"), 0);
    CtlDropListOpen(m_drop);
    Run("step");
    const FrameId list = ListFrame();
    ASSERT_NE(0u, list);
    EXPECT_TRUE(FrameHasClass(list, TestPopupProc));
    EXPECT_TRUE(FrameHasClass(list, CtlDropListPopupProc));
    // Opened upward: its bottom 5 below the box's top, 4 in from each side.
    const FrameRect rect = frametest::OuterOf(list);
    EXPECT_EQ(104, rect.x0);
    EXPECT_EQ(296, rect.x1);
    // The box's top is 24, and the look's offset of -5 puts the list's bottom at 19.
    EXPECT_EQ(19, rect.y0);
}

TEST_F(DropListTest, TheWheelScrollsAListLongerThanItsHeight) {
    Make(100, 600);
    for (uint32_t i = 0; i < 40; ++i)
        CtlDropListAppendItem(m_drop, Coded(i < 10 ? u"first" : u"later"), i);
    CtlDropListSetListHeight(m_drop, 100);
    CtlDropListOpen(m_drop);
    Run("step");
    const FrameRect list = frametest::OuterOf(ListFrame());
    const std::string top = std::to_string((int)list.y1 - 2);
    // Three rows a notch: after three notches the top row is item 9.
    Run("wheel -120 150 580; wheel -120 150 580; wheel -120 150 580; wheel 120 150 580; wheel -120 150 580");
    // The notches add up to three down (three down, one up, one down), that is nine rows. The
    // press falls 2 units under the list's top edge, in the first row shown, and appended items
    // have rows equal to their indices.
    Run("mouse 150 " + top + "; press 0 150 " + top + "; release 0 150 " + top);
    EXPECT_EQ(9, CtlDropListGetSelection(m_drop));
}

TEST_F(DropListTest, AParentThatDestroysTheDropListWhenNotifiedEndsEveryPathSafely) {
    // Opening (8), a key choice while closed, a row pressed, Enter in the open list.
    const struct {
        const char* title;
        uint32_t notify;
        bool open;
        const char* script;
    } cases[] = {
        {"opening", CTL_DROPLIST_NOTIFY_OPENING, false, "press 0 150 612; release 0 150 612"},
        {"key while closed", CTL_DROPLIST_NOTIFY_SELECTED, false, "down 28; up 28"},
        {"row pressed", CTL_DROPLIST_NOTIFY_SELECTED, true, "press 0 150 590; release 0 150 590"},
        {"enter", CTL_DROPLIST_NOTIFY_SELECTED, true, "down 28; up 28; down 20; up 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The pass before destroyed its drop list, so a new one is made each time.
        const FrameId drop = Make(100, 600);
        CtlDropListAddItem(drop, Coded(u"a"), 0);
        CtlDropListAddItem(drop, Coded(u"b"), 0);
        FrameSetFocus(drop);
        // The list is opened before the hook below is set; otherwise the opening notice would
        // already destroy the frame and the step meant would not be reached.
        if (c.open) {
            CtlDropListOpen(drop);
            Run("step");
        }
        const uint32_t notify = c.notify;
        GetHarness().onMessage = [drop, notify](FrameId, uint32_t msgId, const void* msg) {
            const FrameMsgNotify* const n = static_cast<const FrameMsgNotify*>(msg);
            // The pointer is read once msgId is known to be a notification, since other messages
            // carry other structures.
            if (msgId == FRAME_MSG_NOTIFY && n->childId == drop) {
                // A notification of any number destroys the drop list, but the ones under
                // FRAME_NOTIFY_EX are not compared with the expected id.
                if (n->notifyId >= FRAME_NOTIFY_EX) {
                    EXPECT_EQ(notify, n->notifyId);
                }
                FrameDestroy(drop);
            }
        };
        Run(c.script);
        EXPECT_FALSE(FrameExists(drop));
        // The hook holds this pass's frame id, so it is taken off before the next pass sets up its
        // own.
        GetHarness().onMessage = nullptr;
        m_drop = 0;
    }
}

using DropListDeathTest = DropListTest;

TEST_F(DropListDeathTest, TheDataOfAnIndexPastTheItemsIsFatal) {
    Make(100, 600);
    CtlDropListAddItem(m_drop, Coded(u"a"), 1);
    // With one item, index 1 is the first that is out of range. The second argument is a regular
    // expression, hence the escaped parentheses.
    EXPECT_DEATH(CtlDropListGetItemData(m_drop, 1), "msg->index < prop->items.Count\\(\\)");
}

} // namespace
