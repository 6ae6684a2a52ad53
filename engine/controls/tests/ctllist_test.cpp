// Lists: the control messages and their replies, sorting, the rows asked of
// the classes above, and choosing by mouse, keys and wheel.

#include <gtest/gtest.h>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/tests/ctlscrolltest.h"
#include "engine/controls/tests/ctltestlog.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "tests/support/testframeinput.h"

#include "base/os/osinput.h"

#include <string>
#include <vector>

namespace {

using ctltest::Coded;
using ctltest::Log;
using ctltest::Narrow;
using ctltest::TakeLog;
using inputtest::GetHarness;
using Lines = std::vector<std::string>;

// A class over the list as the game's look makes one: rows 20 high, and a
// record of the row parts and texts asked of it.
int LookProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    // The base procedure goes back through a pointer inside the message, not through reply. The
    // break then lets FrameDefProc see the message too, as it does for anything this class does
    // not answer.
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlListProc;
        break;
    case CTL_LIST_MSG_GET_ITEM_LOOK: {
        CtlListItemLook& look = *static_cast<CtlListItemLook*>(reply);
        // Logged before rowHeight is overwritten, so the line shows the values the list filled in
        // beforehand: "look 4 3" means an indent of 4 and three rows to a wheel notch.
        Log().push_back("look " + std::to_string((int)look.indentLeft) + " " +
                        std::to_string(look.wheelRows));
        look.rowHeight = 20;
        return 1;
    }
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& part = *static_cast<const FrameMsgContent*>(msg);
        // A handled part returns 1. The value logged for the box tells whether the list has the
        // focus: "box 0" without it, "box 1" with it.
        if (part.kind == CTL_LIST_PART_BOX) {
            Log().push_back("box " + std::to_string(part.value));
            return 1;
        }
        // Part kinds other than the box and the rows leave the switch and go on to FrameDefProc.
        if (part.kind != CTL_LIST_PART_ROW)
            break;
        Log().push_back("row " + std::to_string((int)part.rect.y0) + "-" + std::to_string((int)part.rect.y1) +
                        " state " + std::to_string(part.value) + " layer " + std::to_string(part.layer));
        return 1;
    }
    // The three messages share one record, so the logged number is what tells them apart: 89 for
    // an ordinary row, 90 for a disabled one and 91 for the selected one. text.data carries the
    // row index.
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
        const FrameMsgText& text = *static_cast<const FrameMsgText*>(msg);
        Log().push_back("text " + std::to_string(hdr.msgId) + " " + Narrow(text.text) + " row " +
                        std::to_string(text.data) + " x " + std::to_string((int)text.rect.x0));
        return 1;
    }
    // Inject wraps a message in this one, so that it enters the chain at this class rather than at
    // the list beneath it.
    case ctltest::CTL_TEST_MSG_INJECT:
        return ctltest::PassInjected(hdr, msg, reply);
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Holds one list of LookProc's class inside a parent frame. Tests drive it by CtlList calls or by
// input, then compare the lines that LookProc and the notice watcher pushed into the shared log.
class ListTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        Log().clear();
        Run("new dlg at 0 0 1024 1024");
        // The list's notices reach its parent, so they are watched there. A line holds the notice
        // number and then the row: "notify 6 1" is a selection moved to row 1, "notify 7 1" a
        // double click on it.
        WatchNotices("dlg", [](const FrameMsgNotify& n) {
            Log().push_back("notify " + std::to_string(n.notifyId) + " " + std::to_string((intptr_t)n.param));
        });
        // Five rows of 20 inside the 2-unit inset, bottom-left at (100, 100).
        m_list = FrameCreate(Id("dlg"), 0, 3, LookProc, 0, nullptr);
        // The height is 5 * 20 + 2 * 2 = 104, so the rows run from y 202 at the top down to 102.
        FrameSetRect(m_list, {100, 100}, {200, 104});
        m_ids["list"] = m_list;
        GetHarness().names[m_list] = "list";
        Run("step");
        // Drops whatever creation and the first step logged, so that a test's first TakeLog
        // returns its own lines alone.
        TakeLog();
    }

    // The screen height of a row's middle while the list shows from top.
    static float RowY(int row, int top = 0) { return 192.0f - 20.0f * (float)(row - top); }

    void Click(int row, bool doubleClick = false, int top = 0) {
        // The top row's middle is 204 - 2 - 10 = 192. Row 4 with row 2 at the top lies at 192 - 40
        // = 152. A wrong top would make the click land on another row.
        const float y = RowY(row, top);
        Run("mouse 150 " + std::to_string((int)y));
        // The second field marks the double click. Event positions are fractions of the screen,
        // while the script line above takes screen units, hence the divisions.
        const EventMouseData down = {
            OS_BUTTON_LEFT, doubleClick ? 1u : 0u, 150 / inputtest::SCREEN_W, y / inputtest::SCREEN_H, 1, 0};
        const EventMouseData up = {OS_BUTTON_LEFT,          0, 150 / inputtest::SCREEN_W,
                                   y / inputtest::SCREEN_H, 0, 0};
        Deliver(EVENT_BUTTON_DOWN, sizeof(down), &down);
        Deliver(EVENT_BUTTON_UP, sizeof(up), &up);
    }

    void Press(uint32_t key) {
        Key(EVENT_KEY_DOWN, key, 0, 0);
        Key(EVENT_KEY_UP, key, 0, 0);
    }

    // Row i gets the letter 'a' + i as its text and 100 + i as its data, so both show which item
    // sits in a row after a change.
    void AddNumbers(int count) {
        for (int i = 0; i < count; ++i)
            CtlListAddText(m_list, std::u16string(1, (char16_t)(u'a' + i)).c_str(), (uintptr_t)(100 + i));
    }

    // The buffer's size counts the terminator, so texts of up to 31 characters come back whole.
    std::string Text(uint32_t row) const {
        char16_t out[32];
        CtlListGetItemText(m_list, row, 32, out);
        return Narrow(out);
    }

    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (uint32_t row = 0; row < CtlListGetCount(m_list); ++row)
            texts.push_back(Text(row));
        return texts;
    }

    // A build of every layer, sent down the chain from the look class.
    void Build() {
        FrameMsgBuildContent build = {};
        // Sets the ten low layer bits. The client rectangle below starts at (0, 0), so the logged
        // row positions are relative to the list and not to the screen.
        build.invalidLayers = 0x3FF;
        build.clientWidth = 200;
        build.clientHeight = 104;
        build.client = {0, 0, 200, 104};
        build.outer = build.client;
        ctltest::Inject(m_list, FRAME_MSG_BUILD_CONTENT, &build);
    }

    FrameId m_list = 0;
};

TEST_F(ListTest, TheWrapperMakesAListWithTheEnginesLook) {
    const FrameId list = CtlListCreate(Id("dlg"), 0, 9);
    ASSERT_NE(0u, list);
    FrameSetRect(list, {400, 100}, {200, 104});
    CtlListAddText(list, u"one", 1);
    CtlListAddText(list, u"two", 2);
    // Rows of the font's height and 4: the second row under a click there.
    FrameSize size = {};
    // Two rows and the 2-unit inset above and below make up the height, so a row is (height - 4) /
    // 2.
    FrameMeasure(&size, list, {200, 0});
    const float row = (size.height - 4) / 2;
    EXPECT_EQ(row, FrameGetFontHeight(list) + 4);
    Run("step");
    // From the list's top edge at 204, past the inset and one and a half rows, to the middle of
    // the second row.
    const std::string y = std::to_string((int)(204 - 2 - row * 1.5f));
    Run("mouse 450 " + y + "; press 0 450 " + y + "; release 0 450 " + y);
    EXPECT_EQ(1, CtlListGetSelection(list));
    EXPECT_TRUE(CtlIsFocusable(list));
}

TEST_F(ListTest, AnEmptyListAnswersNothingAndTakesKeysAndWheelQuietly) {
    EXPECT_EQ(0u, CtlListGetCount(m_list));
    EXPECT_EQ(-1, CtlListGetSelection(m_list));
    EXPECT_EQ("", Text(0));
    // Filled with sevens so that a failed CtlListGetItem can be seen to leave the caller's struct
    // untouched.
    CtlListItemInfo info = {7, 7, 7};
    EXPECT_FALSE(CtlListGetItem(m_list, 0, &info));
    EXPECT_EQ(7u, info.data);
    EXPECT_EQ(-1, CtlListFindData(m_list, 0));
    // Selecting a row that does not exist is ignored, unlike removing one, which asserts.
    CtlListSelect(m_list, 0);
    EXPECT_EQ(-1, CtlListGetSelection(m_list));
    FrameSetFocus(m_list);
    for (const uint32_t key : {OS_KEY_DOWN, OS_KEY_UP, OS_KEY_HOME, OS_KEY_END, OS_KEY_PAGE_DOWN})
        Press(key);
    Run("mouse 150 150; wheel -120 150 150; wheel 120 150 150");
    Click(0);
    EXPECT_EQ(0, CtlListGetTop(m_list));
    EXPECT_EQ(-1, CtlListGetSelection(m_list));
    CtlListClear(m_list);
    EXPECT_EQ(Lines{}, TakeLog());
    // Starts at 1 by 1 so that the height checked below must have been written by the call.
    FrameSize size = {1, 1};
    FrameMeasure(&size, m_list, {200, 0});
    EXPECT_EQ(4, size.height); // the box's inset alone
}

TEST_F(ListTest, ItemsKeepTheirTextDataAndParameterInTheOrderOfAddingAndInserting) {
    EXPECT_EQ(0u, CtlListAddItem(m_list, {nullptr, u"plain", 11, 21, 0}));
    EXPECT_EQ(1u, CtlListAddItem(m_list, {Coded(u"coded"), nullptr, 12, 22, CTL_LIST_ITEM_DISABLED}));
    CtlListInsertItem(m_list, 0, {nullptr, u"first", 10, 20, 0});
    CtlListInsertItem(m_list, 99, {nullptr, nullptr, 13, 23, 0}); // past the rows: at the end, empty
    EXPECT_EQ((Lines{"first", "plain", "coded", ""}), Texts());
    CtlListItemInfo info = {};
    ASSERT_TRUE(CtlListGetItem(m_list, 2, &info));
    EXPECT_EQ(12u, info.data);
    EXPECT_EQ(22u, info.param);
    EXPECT_EQ((uint32_t)CTL_LIST_ITEM_DISABLED, info.flags);
    EXPECT_EQ(2, CtlListFindData(m_list, 12));
    // A row past the end answers 0, the same as an item whose data is 0. The result of
    // CtlListGetItem tells the two apart.
    EXPECT_EQ(0u, CtlListGetItemData(m_list, 9));

    // The selection follows its item and goes with it.
    CtlListSelect(m_list, 1);
    CtlListInsertItem(m_list, 0, {nullptr, u"zero", 9, 0, 0});
    EXPECT_EQ(2, CtlListGetSelection(m_list));
    CtlListRemoveItem(m_list, 0);
    EXPECT_EQ(1, CtlListGetSelection(m_list));
    // Row 1 is the selected item itself, so the selection becomes -1 and does not pass to a
    // neighbour.
    CtlListRemoveItem(m_list, 1);
    EXPECT_EQ(-1, CtlListGetSelection(m_list));
    EXPECT_EQ((Lines{"first", "coded", ""}), Texts());
    // A short buffer gets a cut text with its terminator.
    char16_t out[3];
    // The returned length leaves out the terminator: 2 characters in a buffer of 3.
    EXPECT_EQ(2u, CtlListGetItemText(m_list, 0, 3, out));
    EXPECT_EQ("fi", Narrow(out));
    CtlListClear(m_list);
    EXPECT_EQ(0u, CtlListGetCount(m_list));
    // No notification came from the messages.
    EXPECT_EQ(Lines{}, TakeLog());

    // The list was just cleared, so even index 0 is out of range.
    EXPECT_DEATH(CtlListRemoveItem(m_list, 0), "index < list->items.Count\\(\\)");
}

TEST_F(ListTest, ASortedListPlacesItemsByTextAndTheSelectionFollows) {
    CtlListAddText(m_list, u"pear", 1);
    CtlListAddText(m_list, u"Apple", 2);
    CtlListSelect(m_list, 0); // pear
    // Setting the procedure sorts the rows already present at once, which moves the selected pear
    // from row 0 to row 1.
    CtlListSetSortProc(m_list, CtlListCompareText);
    EXPECT_EQ((Lines{"Apple", "pear"}), Texts());
    EXPECT_EQ(1, CtlListGetSelection(m_list));
    EXPECT_EQ(1u, CtlListAddText(m_list, u"fig", 3));
    EXPECT_EQ(1u, CtlListAddCodedText(m_list, Coded(u"apricot"), 4)); // decoded inside the call
    // With a sort procedure set, the requested index 0 is overruled and the item lands last, at
    // row 4.
    CtlListInsertItem(m_list, 0, {nullptr, u"zucchini", 5, 0, 0});
    EXPECT_EQ((Lines{"Apple", "apricot", "fig", "pear", "zucchini"}), Texts());
    // Pear was at row 1; fig and apricot went in before it and zucchini after it, which gives 3.
    EXPECT_EQ(3, CtlListGetSelection(m_list));
    // Equal texts keep their order of arrival.
    EXPECT_EQ(3u, CtlListAddText(m_list, u"FIG", 7));
    // The comparison ignores case, so "FIG" equals "fig" and is placed after it. The data values 3
    // and 7 show which is which.
    EXPECT_EQ(2, CtlListFindData(m_list, 3));
    EXPECT_EQ(3, CtlListFindData(m_list, 7));
    CtlListRemoveItem(m_list, 3);
    // Without the procedure the order stays as it is.
    CtlListSetSortProc(m_list, nullptr);
    CtlListAddText(m_list, u"banana", 6);
    // Five rows remained after the removal, so the new one is appended at index 5. Sorting would
    // have put it at 2.
    EXPECT_EQ("banana", Text(5));
}

TEST_F(ListTest, AClickSelectsAnEnabledRowAndADoubleClickNotifiesAfterIt) {
    AddNumbers(4);
    CtlListEnableItem(m_list, 2, false);
    Click(1);
    EXPECT_TRUE(FrameHasFocus(m_list));
    Click(1);       // the same row: no change
    Click(2);       // disabled
    Click(1, true); // double click on the selection
    Click(3, true); // a new row, then the double click
    Click(0, false, 0);
    // Four rows end at y 122, so 105 hits the empty fifth place: no notice, and row 0 stays
    // selected.
    Run("press 0 150 105; release 0 150 105"); // below the rows
    EXPECT_EQ((Lines{"notify 6 1", "notify 7 1", "notify 6 3", "notify 7 3", "notify 6 0"}), TakeLog());
    EXPECT_EQ(0, CtlListGetSelection(m_list));
    // A disabled list takes no clicks.
    Run("disable list");
    Click(3);
    EXPECT_EQ(0, CtlListGetSelection(m_list));
    EXPECT_EQ(Lines{}, TakeLog());
}

TEST_F(ListTest, KeysMoveTheSelectionOverEnabledRowsAndKeepItInView) {
    AddNumbers(12);
    CtlListEnableItem(m_list, 1, false);
    CtlListEnableItem(m_list, 11, false);
    FrameSetFocus(m_list);
    // Five rows show, and rows 1 and 11 are disabled. Down from 0 skips to 2, and End stops at 10.
    // A page moves four rows, one fewer than are shown: 0 to 4, then 4 to 8, where the top becomes
    // 4 so that row 8 is the last in view.
    const struct {
        uint32_t key;
        int selection, top;
    } steps[] = {
        {OS_KEY_DOWN, 0, 0},      {OS_KEY_DOWN, 2, 0},      {OS_KEY_UP, 0, 0},   {OS_KEY_UP, 0, 0},
        {OS_KEY_PAGE_DOWN, 4, 0}, {OS_KEY_PAGE_DOWN, 8, 4}, {OS_KEY_END, 10, 6}, {OS_KEY_DOWN, 10, 6},
        {OS_KEY_PAGE_UP, 6, 6},   {OS_KEY_HOME, 0, 0},
    };
    for (const auto& step : steps) {
        Press(step.key);
        EXPECT_EQ(step.selection, CtlListGetSelection(m_list)) << step.key;
        EXPECT_EQ(step.top, CtlListGetTop(m_list)) << step.key;
    }
    // Ten key presses give eight notices, because Up at row 0 and Down at row 10 leave the
    // selection where it was.
    EXPECT_EQ((Lines{"notify 6 0", "notify 6 2", "notify 6 0", "notify 6 4", "notify 6 8", "notify 6 10",
                     "notify 6 6", "notify 6 0"}),
              TakeLog());
}

TEST_F(ListTest, TheWheelScrollsRowsThatOverflowAndClicksFollowTheScroll) {
    AddNumbers(10);
    Run("mouse 150 150; wheel -120 150 150");
    // A notch scrolls by the look's three rows. The top cannot pass 10 - 5 = 5, so the second
    // notch moves two rows, and one notch back gives 2.
    EXPECT_EQ(3, CtlListGetTop(m_list));
    Run("mouse 150 150; wheel -120 150 150");
    EXPECT_EQ(5, CtlListGetTop(m_list)); // the last five rows
    Run("wheel 120 150 150");
    EXPECT_EQ(2, CtlListGetTop(m_list));
    Click(4, false, 2);
    EXPECT_EQ(4, CtlListGetSelection(m_list));
    CtlListSetTop(m_list, 99);
    EXPECT_EQ(5, CtlListGetTop(m_list));
    // A selection made by message comes into view.
    CtlListSelect(m_list, 0);
    EXPECT_EQ(0, CtlListGetTop(m_list));
    // Fewer rows than the box holds do not scroll.
    CtlListClear(m_list);
    AddNumbers(3);
    Run("mouse 150 150; wheel -120 150 150");
    EXPECT_EQ(0, CtlListGetTop(m_list));
    // The click on row 4 notified; the selection made by CtlListSelect did not.
    EXPECT_EQ((Lines{"notify 6 4"}), TakeLog());
}

TEST_F(ListTest, RowsAreAskedOfTheClassesAboveWithTheirStates) {
    AddNumbers(7);
    CtlListEnableItem(m_list, 1, false);
    CtlListSelect(m_list, 2);
    Log().clear();
    Build();
    // The shown rows only, from the top; state 1 selected, 4 disabled; texts
    // at the look's inset (2 + 4).
    EXPECT_EQ((Lines{"box 0", "row 82-102 state 0 layer 1", "text 89 a row 0 x 6",
                     "row 62-82 state 4 layer 1", "text 90 b row 1 x 6", "row 42-62 state 1 layer 1",
                     "text 91 c row 2 x 6", "row 22-42 state 0 layer 1", "text 89 d row 3 x 6",
                     "row 2-22 state 0 layer 1", "text 89 e row 4 x 6"}),
              TakeLog());
    FrameSetFocus(m_list);
    // 172 is the middle of row 1, which spans 62 to 82 within the list.
    Run("mouse 150 172");
    Build();
    const Lines focused = TakeLog();
    // One line for the box, and a row line and a text line for the five rows shown: 1 + 5 * 2.
    ASSERT_EQ(11u, focused.size());
    EXPECT_EQ("box 1", focused[0]);
    // State bits add up: 4 for disabled and 2 for the row under the mouse make 6.
    EXPECT_EQ("row 62-82 state 6 layer 1", focused[3]); // disabled, under the mouse
    // The look was asked once, with the defaults filled in.
    const FrameId plain = FrameCreate(Id("dlg"), 0, 4, LookProc, 0, nullptr);
    FrameSize size = {};
    FrameMeasure(&size, plain, {200, 0});
    EXPECT_EQ((Lines{"look 4 3"}), TakeLog());
    CtlListAddText(plain, u"x", 0);
    FrameMeasure(&size, plain, {200, 0});
    // One row of 20 and the inset of 4. The empty log after it shows that the look is kept from
    // the first query.
    EXPECT_EQ(24, size.height);
    EXPECT_EQ(Lines{}, TakeLog());
}

} // namespace
