// Frame lists: the control messages and their replies, placement, sorting,
// the items' notifications passed on, and the selecting list under scripted
// mouse and keys.

#include <gtest/gtest.h>

#include "engine/controls/ctlflist.h"
#include "engine/controls/tests/ctltestlog.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"
#include "tests/support/testframeinput.h"

#include "base/os/osinput.h"

#include <string>
#include <vector>

namespace {

using ctltest::Log;
using ctltest::TakeLog;
using inputtest::GetHarness;

// An item as high as its create parameter says (default 20), that logs the
// selection messages it gets.
int ItemProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // A message without a frame id has no child code or user data to read, so it goes to the
    // default before either is asked for.
    if (!hdr.frameId)
        return FrameDefProc(hdr, msg, reply);
    const std::string name = "item" + std::to_string(FrameGetChildCode(hdr.frameId));
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The create parameter becomes the user data, which serves as the height when measuring
        // and as the key when sorting. The sort test changes it later with FrameSetUserData.
        FrameSetUserData(hdr.frameId, static_cast<const FrameMsgCreate*>(msg)->data);
        break;
    case FRAME_MSG_MEASURE: {
        // Zero stands for no height given: Add(list, 1) measures 20 high, Add(list, 1, 10)
        // measures 10. The width of 50 comes back in the measure of the whole list.
        const uintptr_t height = FrameGetUserData(hdr.frameId);
        *static_cast<const FrameMsgMeasure*>(msg)->result = {50, height ? (float)height : 20.0f};
        return 1;
    }
    case CTL_FLIST_ITEM_MSG_DESELECTED:
        Log().push_back(name + " deselected");
        return 1;
    case CTL_FLIST_ITEM_MSG_SELECTED:
        Log().push_back(name + " selected");
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// The sort key of an item: its user data (its height).
bool ByHeightDescending(FrameId a, FrameId b) {
    // True puts a after b, so a smaller height sorts later: heights 10, 30, 20 for items 1, 2, 3
    // give the order 2, 3, 1. Equal heights give false both ways round, so neither item claims to
    // go after the other.
    return FrameGetUserData(a) < FrameGetUserData(b);
}

// Gives each test a dialog whose notifications are written to the same log as the items' selection
// messages. One log for both lets a test check the order between what an item is told and what the
// parent is told.
class FrameListTest : public inputtest::InputTest {
protected:
    // The dialog must exist before WatchNotices can name it, and the log is emptied first so that
    // a test starts with no lines of another.
    void SetUp() override {
        InputTest::SetUp();
        Log().clear();
        Run("new dlg at 0 0 1024 1024 mouse +W");
        WatchNotices("dlg", LogNotify);
    }

    static void LogNotify(const FrameMsgNotify& n) {
        std::string line = "notify " + std::to_string(n.notifyId) + " ";
        if (n.notifyId == CTL_FLIST_NOTIFY_ITEM) {
            // For this notification the parameter is the address of the item's own notification,
            // not a number. Item 4 notifying 9 with 17 and 23 through the list gives "notify 6
            // item4 9 17 23". The suffix "wrong frame" appears when the frame id and the child
            // code disagree, so expected lines without it check that too.
            const FrameMsgNotify& item = *reinterpret_cast<const FrameMsgNotify*>(n.param);
            line += "item" + std::to_string(item.childCode) + " " + std::to_string(item.notifyId) + " " +
                    std::to_string(item.param) + " " + std::to_string(item.data) +
                    (FrameGetChildCode(item.childId) == item.childCode ? "" : " wrong frame");
        } else {
            // Here the parameter is a plain number; for the selection notifications it is the
            // item's code, as in "notify 8 1".
            line += std::to_string(n.param);
        }
        Log().push_back(line);
    }

    // A list in the dialog at (100, 100), 200 x 400.
    FrameId MakeList(FrameProc proc, uint32_t styles = 0) {
        const FrameId list = FrameCreate(Id("dlg"), styles, 5, proc, 0, nullptr);
        // Position, then size, with y growing upwards: the list covers x 100 to 300 and y 100 to
        // 500 of the dialog, so its first item hangs from 500. The mouse scripts count on these
        // numbers.
        FrameSetRect(list, {100, 100}, {200, 400});
        m_ids["list"] = list;
        GetHarness().names[list] = "list";
        return list;
    }

    // Returns the new item's frame id; the height travels as the create parameter that ItemProc
    // stores.
    static FrameId Add(FrameId list, uint32_t code, uintptr_t height = 0) {
        return CtlFrameListAddItem({list, 0, code, ItemProc, height});
    }

    // The codes from first to last by the related-item messages.
    static std::vector<uint32_t> OrderOf(FrameId list, bool shownOnly = false) {
        std::vector<uint32_t> codes;
        uint32_t code = 0;
        auto next = [&](uint32_t relation) {
            // The current code goes in by value as the sibling to start from and by address as the
            // place for the answer, so a found item is the start of the next question. The walk
            // ends when nothing follows.
            const CtlFrameListRelatedParams ask = {list, relation, code, &code};
            return shownOnly ? CtlFrameListGetRelatedItemEx(ask) : CtlFrameListGetRelatedItem(ask);
        };
        for (bool more = next(CTL_FLIST_RELATION_FIRST); more; more = next(CTL_FLIST_RELATION_AFTER))
            codes.push_back(code);
        return codes;
    }

    static FrameRect RectOf(FrameId list, uint32_t code) {
        // Starts as a rectangle no test expects, so a failed lookup cannot pass for a placed item;
        // the failure prints the code.
        FrameRect rect = {-1, -1, -1, -1};
        EXPECT_TRUE(CtlFrameListGetItemRect(list, code, &rect)) << code;
        return rect;
    }
};

using Codes = std::vector<uint32_t>;
using Lines = std::vector<std::string>;

TEST_F(FrameListTest, AnEmptyListAnswersEveryQueryWithNothing) {
    const FrameId list = MakeList(CtlFrameListProc);
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
    // A value no item has: it must still be there after the failed queries, which shows that they
    // leave the result alone.
    uint32_t code = 77;
    for (const uint32_t relation : {CTL_FLIST_RELATION_FIRST, CTL_FLIST_RELATION_LAST,
                                    CTL_FLIST_RELATION_AFTER, CTL_FLIST_RELATION_BEFORE}) {
        EXPECT_FALSE(CtlFrameListGetRelatedItem({list, relation, 1, &code})) << relation;
        EXPECT_FALSE(CtlFrameListGetRelatedItemEx({list, relation, 1, &code})) << relation;
    }
    EXPECT_EQ(77u, code);
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(list, 1));
    FrameRect rect = {};
    EXPECT_FALSE(CtlFrameListGetItemRect(list, 1, &rect));
    EXPECT_FALSE(CtlFrameListIsItemShown(list, 1));
    // Clearing, sorting and moving nothing change nothing.
    CtlFrameListClear(list);
    CtlFrameListResort(list);
    CtlFrameListMoveItem(list, 1, CTL_FLIST_RELATION_FIRST, 0);
    // Starts non-zero so that the 0 checked below must have been written by the measure.
    FrameSize size = {1, 1};
    FrameMeasure(&size, list, {200, 0});
    EXPECT_EQ(0, size.height);
    Run("step");
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
}

TEST_F(FrameListTest, ItemsAreFramesKeyedByCodeInTheOrderOfAdding) {
    const FrameId list = MakeList(CtlFrameListProc);
    // Code 3 is added first so that the order of adding differs from the order of the codes.
    const FrameId item3 = CtlFrameListAddItem({list, FRAME_STYLE_DISABLED, 3, ItemProc, 0});
    ASSERT_NE(0u, item3);
    Add(list, 1);
    Add(list, 2);
    EXPECT_FALSE(CtlFrameListIsEmpty(list));
    // Created with the styles asked for, plus the two that re-place the list.
    EXPECT_EQ(FRAME_STYLE_DISABLED | FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE,
              FrameTestStyles(item3, 0xFFFF));
    EXPECT_EQ(list, FrameGetParent(item3));
    EXPECT_EQ(item3, CtlFrameListGetItemFrameId(list, 3));
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(list, 4));
    EXPECT_EQ((Codes{3, 1, 2}), OrderOf(list));

    uint32_t code = 0;
    EXPECT_TRUE(CtlFrameListGetRelatedItem({list, CTL_FLIST_RELATION_LAST, 0, &code}));
    EXPECT_EQ(2u, code);
    EXPECT_TRUE(CtlFrameListGetRelatedItem({list, CTL_FLIST_RELATION_BEFORE, 1, &code}));
    EXPECT_EQ(3u, code);
    // Three ways to find nothing: before the first item, after the last, and beside a code that
    // has no item.
    EXPECT_FALSE(CtlFrameListGetRelatedItem({list, CTL_FLIST_RELATION_BEFORE, 3, &code}));
    EXPECT_FALSE(CtlFrameListGetRelatedItem({list, CTL_FLIST_RELATION_AFTER, 2, &code}));
    EXPECT_FALSE(CtlFrameListGetRelatedItem({list, CTL_FLIST_RELATION_AFTER, 9, &code}));

    // Moves by relation to a sibling or to an end.
    const struct {
        // The rows build on one another, the first starting from 3, 1, 2. The last three must
        // change nothing: an unknown sibling, an unknown item, and an item moved relative to
        // itself.
        uint32_t code, relation, sibling;
        Codes order;
    } moves[] = {
        {3, CTL_FLIST_RELATION_LAST, 0, {1, 2, 3}},  {3, CTL_FLIST_RELATION_FIRST, 0, {3, 1, 2}},
        {3, CTL_FLIST_RELATION_AFTER, 1, {1, 3, 2}}, {2, CTL_FLIST_RELATION_BEFORE, 1, {2, 1, 3}},
        {2, CTL_FLIST_RELATION_AFTER, 9, {2, 1, 3}}, {9, CTL_FLIST_RELATION_FIRST, 0, {2, 1, 3}},
        {1, CTL_FLIST_RELATION_AFTER, 1, {2, 1, 3}},
    };
    for (const auto& move : moves) {
        CtlFrameListMoveItem(list, move.code, move.relation, move.sibling);
        EXPECT_EQ(move.order, OrderOf(list)) << move.code << " " << move.relation << " " << move.sibling;
    }

    CtlFrameListRemoveItem(list, 1);
    EXPECT_FALSE(FrameExists(CtlFrameListGetItemFrameId(list, 1)));
    EXPECT_EQ((Codes{2, 3}), OrderOf(list));
    CtlFrameListClear(list);
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
    EXPECT_FALSE(FrameExists(item3));
    // No child frame is left either: clearing destroys the items' frames and does not just unlist
    // them.
    EXPECT_EQ(0u, FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0));
}

TEST_F(FrameListTest, HiddenItemsTakeNoRoomAndOnlyShownOnesCountForTheExQuery) {
    const FrameId list = MakeList(CtlFrameListProc);
    for (uint32_t code = 1; code <= 4; ++code)
        Add(list, code, 10 * code);
    CtlFrameListSetSpacing(list, 5);
    CtlFrameListShowItem(list, 2, false);
    EXPECT_FALSE(CtlFrameListIsItemShown(list, 2));
    EXPECT_TRUE(CtlFrameListIsItemShown(list, 3));
    EXPECT_EQ((Codes{1, 3, 4}), OrderOf(list, true));
    EXPECT_EQ((Codes{1, 2, 3, 4}), OrderOf(list));
    uint32_t code = 0;
    // Item 2 is hidden, so the shown item before 3 is 1.
    EXPECT_TRUE(CtlFrameListGetRelatedItemEx({list, CTL_FLIST_RELATION_BEFORE, 3, &code}));
    EXPECT_EQ(1u, code);

    // Stacked from the top of the 200 x 400 client area, full width.
    Run("step");
    // Rectangles are left, bottom, right, top in the list's client area. Item 1, 10 high, takes
    // 400 down to 390; after the gap of 5 item 3 takes 385 to 355, and after another gap item 4
    // takes 350 to 310.
    EXPECT_EQ((FrameRect{0, 390, 200, 400}), RectOf(list, 1));
    EXPECT_EQ((FrameRect{0, 355, 200, 385}), RectOf(list, 3));
    EXPECT_EQ((FrameRect{0, 310, 200, 350}), RectOf(list, 4));
    // The same rectangle seen from the dialog, moved by the list's position of (100, 100).
    EXPECT_EQ((FrameRect{100, 490, 300, 500}), frametest::OuterOf(CtlFrameListGetItemFrameId(list, 1)));
    FrameSize size = {};
    FrameMeasure(&size, list, {200, 0});
    // Three shown items have two gaps between them; the hidden one adds neither its height nor a
    // gap.
    EXPECT_EQ(10 + 5 + 30 + 5 + 40, size.height);
    // The items' own width, not the 200 offered.
    EXPECT_EQ(50, size.width);

    CtlFrameListShowItem(list, 2, true);
    Run("step");
    // Shown again, item 2 returns to its place in the order, 385 down to 365, and pushes item 3
    // down to start at 360.
    EXPECT_EQ((FrameRect{0, 365, 200, 385}), RectOf(list, 2));
    EXPECT_EQ((FrameRect{0, 330, 200, 360}), RectOf(list, 3));
}

// A placement of one row, left to right, and a measure that says so.
void PlaceInARow(FrameId listId, const FrameMsgLayout& layout, float spacing) {
    float x = 0;
    // Stops at the first code without an item, so it needs codes that run from 1 without a gap.
    for (uint32_t code = 1; FrameId item = CtlFrameListGetItemFrameId(listId, code); ++code) {
        FrameSetRect(item, {x, 0}, {40, layout.clientHeight});
        x += 40 + spacing;
    }
}

// Ignores the items and the spacing, so its numbers can only come from this procedure having been
// asked.
void MeasureARow(FrameId, const FrameMsgMeasure& measure, float) {
    *measure.result = {123, 45};
}

TEST_F(FrameListTest, APlacementAndAMeasureProcedureReplaceTheDefaults) {
    const FrameId list = MakeList(CtlFrameListProc);
    Add(list, 1);
    Add(list, 2);
    CtlFrameListSetSpacing(list, 2);
    CtlFrameListSetPlaceProc(list, PlaceInARow);
    CtlFrameListSetMeasureProc(list, MeasureARow);
    Run("step");
    // One item of 40 and a gap of 2 put the second at x 42 to 82, over the full client height.
    EXPECT_EQ((FrameRect{42, 0, 82, 400}), RectOf(list, 2));
    FrameSize size = {};
    FrameMeasure(&size, list, {200, 0});
    EXPECT_EQ(123, size.width);
    EXPECT_EQ(45, size.height);

    CtlFrameListSetPlaceProc(list, nullptr);
    CtlFrameListSetMeasureProc(list, nullptr);
    Run("step");
    // Null brings the default stacking back: item 1 takes 400 to 380, then the gap of 2, then item
    // 2 takes 378 to 358.
    EXPECT_EQ((FrameRect{0, 358, 200, 378}), RectOf(list, 2));
}

TEST_F(FrameListTest, ACompareProcedureSortsAtOnceAndPlacesNewAndChangedItems) {
    const FrameId list = MakeList(CtlFrameListProc);
    Add(list, 1, 10);
    Add(list, 2, 30);
    Add(list, 3, 20);
    CtlFrameListSetSortProc(list, ByHeightDescending);
    EXPECT_EQ((Codes{2, 3, 1}), OrderOf(list));
    // Equal keys keep the order of adding.
    Add(list, 4, 20);
    Add(list, 5, 40);
    Add(list, 6, 5);
    // By height: 40, 30, 20, 20, 10, 5. Item 4 ties with item 3 and stands after it because it
    // came later.
    EXPECT_EQ((Codes{5, 2, 3, 4, 1, 6}), OrderOf(list));

    // The key is changed first, then the one item placed anew: 25 falls between item 2 at 30 and
    // item 3 at 20.
    FrameSetUserData(CtlFrameListGetItemFrameId(list, 6), 25);
    CtlFrameListResortItem(list, 6);
    EXPECT_EQ((Codes{5, 2, 6, 3, 4, 1}), OrderOf(list));
    FrameSetUserData(CtlFrameListGetItemFrameId(list, 5), 1);
    FrameSetUserData(CtlFrameListGetItemFrameId(list, 1), 50);
    // Two keys have changed, so the whole list is sorted: 50, 30, 25, 20, 20, 1, with the tied
    // items 3 and 4 still in their order.
    CtlFrameListResort(list);
    EXPECT_EQ((Codes{1, 2, 6, 3, 4, 5}), OrderOf(list));

    // Without a compare procedure the order stays and new items go last.
    CtlFrameListSetSortProc(list, nullptr);
    // A height of 99 would come first under the compare procedure, so ending last shows that it is
    // no longer used.
    Add(list, 7, 99);
    EXPECT_EQ((Codes{1, 2, 6, 3, 4, 5, 7}), OrderOf(list));
}

TEST_F(FrameListTest, ItemNotificationsReachTheParentAsTheListsNotificationSix) {
    const FrameId list = MakeList(CtlFrameListProc);
    const FrameId item = Add(list, 4);
    FrameNotifyParent(item, 9, 17, 23);
    // The plain list passes on even the request to be selected; the selecting list acts on it
    // instead.
    FrameNotifyParent(item, CTL_FLIST_ITEM_NOTIFY_SELECT, 1, 2);
    EXPECT_EQ((Lines{"notify 6 item4 9 17 23", "notify 6 item4 7 1 2"}), TakeLog());
}

TEST_F(FrameListTest, AnItemDestroyedByOthersLeavesTheList) {
    const FrameId list = MakeList(CtlFrameListSelectProc);
    const FrameId item = Add(list, 1);
    Add(list, 2);
    CtlFrameListSelect(list, 1);
    TakeLog();
    // Destroys the frame directly, without asking the list to remove it.
    FrameDestroy(item);
    EXPECT_EQ((Codes{2}), OrderOf(list));
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(list, 1));
    EXPECT_FALSE(CtlFrameListGetSelection(list, nullptr));
    // The parent hears that the selection is gone, but no "item1 deselected" is logged.
    EXPECT_EQ((Lines{"notify 7 1"}), TakeLog());
    // Its code may be used again.
    EXPECT_NE(0u, Add(list, 1));
    Run("step");
}

TEST_F(FrameListTest, SelectionMessagesNotifyInOrderAndSelectingTheSelectedItemDoesNothing) {
    const FrameId list = MakeList(CtlFrameListSelectProc);
    Add(list, 1);
    Add(list, 2);
    uint32_t code = 99;
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(99u, code);

    CtlFrameListSelect(list, 1);
    EXPECT_EQ((Lines{"item1 selected", "notify 8 1"}), TakeLog());
    CtlFrameListSelect(list, 1);
    // Selecting a code without an item is quietly ignored, whereas removing one is fatal.
    CtlFrameListSelect(list, 42);
    EXPECT_EQ((Lines{}), TakeLog());
    // An item asks to be selected with its notification 7, which is not passed on.
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 2), CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
    // The old selection is wound up, item first and parent second, before the new item is told.
    EXPECT_EQ((Lines{"item1 deselected", "notify 7 1", "item2 selected", "notify 8 2"}), TakeLog());
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(2u, code);
    // A double press (8, 9) and other notifications reach the parent as 6.
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 1), 8, 0, 0);
    EXPECT_EQ((Lines{"notify 6 item1 8 0 0"}), TakeLog());

    CtlFrameListClearSelection(list);
    EXPECT_EQ((Lines{"item2 deselected", "notify 7 2"}), TakeLog());
    CtlFrameListClearSelection(list);
    EXPECT_EQ((Lines{}), TakeLog());

    CtlFrameListSelect(list, 2);
    TakeLog();
    CtlFrameListRemoveItem(list, 2);
    // Removing the selected item notifies the parent without a deselected message to the item;
    // clearing the list, below, sends both.
    EXPECT_EQ((Lines{"notify 7 2"}), TakeLog());
    CtlFrameListSelect(list, 1);
    TakeLog();
    CtlFrameListClear(list);
    EXPECT_EQ((Lines{"item1 deselected", "notify 7 1"}), TakeLog());
    EXPECT_FALSE(CtlFrameListGetSelection(list, nullptr));
}

TEST_F(FrameListTest, WithStyleSelectFirstTheFirstItemAddedIsSelected) {
    const FrameId list = MakeList(CtlFrameListSelectProc, CTL_FLIST_STYLE_SELECT_FIRST);
    Add(list, 7);
    Add(list, 8);
    // The second item added does not take the selection over.
    EXPECT_EQ((Lines{"item7 selected", "notify 8 7"}), TakeLog());
    uint32_t code = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(7u, code);
}

TEST_F(FrameListTest, APressOnAnItemSelectsItAndTheArrowKeysWalkTheShownItems) {
    const FrameId list = MakeList(CtlFrameListSelectProc);
    for (uint32_t code = 1; code <= 4; ++code)
        Add(list, code);
    // With item 3 hidden, Down from item 2 must land on item 4.
    CtlFrameListShowItem(list, 3, false);
    Run("step");
    // Item 2 lies 20 to 40 units below the list's top at 500.
    Run("press 0 150 470; release 0 150 470");
    EXPECT_EQ((Lines{"item2 selected", "notify 8 2"}), TakeLog());
    EXPECT_TRUE(FrameHasFocus(list));

    const std::string down = std::to_string(OS_KEY_DOWN);
    const std::string up = std::to_string(OS_KEY_UP);
    Run("down " + down + "; up " + down);
    EXPECT_EQ((Lines{"item2 deselected", "notify 7 2", "item4 selected", "notify 8 4"}), TakeLog());
    // Item 4 is the last, so Down stays there and logs nothing; the walk does not wrap round.
    Run("down " + down + "; up " + down);
    EXPECT_EQ((Lines{}), TakeLog());
    Run("down " + std::to_string(OS_KEY_HOME) + "; up " + std::to_string(OS_KEY_HOME));
    EXPECT_EQ((Lines{"item4 deselected", "notify 7 4", "item1 selected", "notify 8 1"}), TakeLog());
    Run("down " + up + "; up " + up);
    EXPECT_EQ((Lines{}), TakeLog());
    Run("down " + std::to_string(OS_KEY_END) + "; up " + std::to_string(OS_KEY_END));
    EXPECT_EQ((Lines{"item1 deselected", "notify 7 1", "item4 selected", "notify 8 4"}), TakeLog());

    // From no selection Down takes the first item and Up the last.
    CtlFrameListClearSelection(list);
    TakeLog();
    Run("down " + up + "; up " + up);
    EXPECT_EQ((Lines{"item4 selected", "notify 8 4"}), TakeLog());
}

TEST_F(FrameListTest, TheWheelOverAListReachesTheViewAboveIt) {
    const FrameId list = MakeList(CtlFrameListSelectProc);
    Add(list, 1);
    Run("step");
    EXPECT_EQ((Lines{"dlg:wheel -120"}), Run("wheel -120 150 490"));
    (void)list;
}

TEST_F(FrameListTest, ArrowKeysOnAnEmptySelectingListDoNothing) {
    const FrameId list = MakeList(CtlFrameListSelectProc);
    // There is no item to press, so the focus is set directly for the keys to reach the list.
    FrameSetFocus(list);
    Run("down " + std::to_string(OS_KEY_DOWN) + "; up " + std::to_string(OS_KEY_DOWN));
    EXPECT_EQ((Lines{}), TakeLog());
}

TEST_F(FrameListTest, AParentThatDestroysTheListWhenNotifiedEndsEveryPathSafely) {
    // A press selects (8), a key selects (7 then 8), an item asks (7 then 8).
    const char* const scripts[] = {"press 0 150 490; release 0 150 490", "down 28; up 28", ""};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const FrameId list = MakeList(CtlFrameListSelectProc);
        Add(list, 1);
        Add(list, 2);
        Run("step");
        FrameSetFocus(list);
        // The empty script stands for the item's own request. Item 2 is selected beforehand so
        // that the request of item 1 also has a selection to end.
        if (!*script)
            CtlFrameListSelect(list, 2);
        // Installed after the list is filled and any first selection made, so that the destruction
        // happens inside the path under test and not while preparing it.
        GetHarness().onMessage = [list](FrameId, uint32_t msgId, const void* msg) {
            // Any notification: also the size change (4) that removing an item sends.
            if (msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(msg)->childId == list)
                FrameDestroy(list);
        };
        if (*script)
            Run(script);
        else
            FrameNotifyParent(CtlFrameListGetItemFrameId(list, 1), CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
        EXPECT_FALSE(FrameExists(list));
        // Taken off before the next pass, as the handler holds the id of this pass's list.
        GetHarness().onMessage = nullptr;
    }
}

using FrameListDeathTest = FrameListTest;

TEST_F(FrameListDeathTest, RemovingACodeOfNoItemIsFatal) {
    const FrameId list = MakeList(CtlFrameListProc);
    Add(list, 1);
    // The text is a pattern looked for in the dying process's output. The death happens in a child
    // process, so the test itself goes on.
    EXPECT_DEATH(CtlFrameListRemoveItem(list, 2), "itemFrameId");
}

TEST_F(FrameListDeathTest, AddingASecondItemWithACodeInUseIsFatal) {
    const FrameId list = MakeList(CtlFrameListProc);
    Add(list, 1);
    // The leading "!" tells this check from the one for removing, whose shorter pattern would
    // match both.
    EXPECT_DEATH(Add(list, 1), "!itemFrameId");
}

} // namespace
