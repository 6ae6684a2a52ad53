// The key-binding page: keys captured in its field as the player presses
// them, bound to the chosen command and taken from the one they had,
// removed, the defaults and the table of the page's opening restored, each
// change stored and in the frame system's keys at once.
#include "game/ui/dialog/tests/uidlgopttest.h"

#include "game/const/constkey.h"
#include "game/pref/pref.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace uitest;

namespace {

constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t KEY_BACKSPACE = 18;

class DlgKeyTest : public UiOptionsTest {
protected:
    void Open() {
        Enter(UI_STATE_GAME);
        DlgOptionsSetLastPage(DLG_OPTIONS_PAGE_KEYS);
        ASSERT_TRUE(UiToggleOptions(DLG_OPTIONS_KEY_CMD));
        ASSERT_NE(0u, Page(DLG_OPTIONS_PAGE_KEYS));
        Run("step");
    }
    static FrameId Child(uint32_t code) { return PageChild(DLG_OPTIONS_PAGE_KEYS, code); }
    static void SelectCommand(uint32_t command) {
        CtlFrameListSelect(CtlViewGetPage(Child(DLG_KEY_CHILD_ACTIONS)), command);
    }
    // The keys list 5 shows for the chosen command.
    static std::vector<uint32_t> ListedKeys() {
        const FrameId keys = Child(DLG_KEY_CHILD_KEYS);
        std::vector<uint32_t> listed;
        for (uint32_t row = 0; row < CtlListGetCount(keys); ++row)
            listed.push_back((uint32_t)CtlListGetItemData(keys, row));
        return listed;
    }
    void Press(uint32_t key) {
        FrameSetFocus(Child(DLG_KEY_CHILD_CAPTURE));
        Run("down " + std::to_string(key) + "; up " + std::to_string(key));
    }
    static std::u16string UseText() {
        char16_t coded[128] = {};
        CtlTextGetCodedText(Child(DLG_KEY_CHILD_CAPTURED_USE), coded, 128);
        return coded;
    }
    static std::u16string Does(const char16_t* what) {
        return TextEncodeParams(164, TEXT_PARAM_CODED1, what, 0);
    }
    static void Click(uint32_t button) { CtlBtnClick(Child(button)); }
    static void SelectKey(uint32_t key) {
        const FrameId keys = Child(DLG_KEY_CHILD_KEYS);
        const int row = CtlListFindData(keys, key);
        ASSERT_GE(row, 0);
        CtlListSelect(keys, row);
        FrameNotifyParent(keys, CTL_LIST_NOTIFY_SELECTED, (uintptr_t)row, 0);
    }
    // The action list's commands, top to bottom.
    static std::vector<uint32_t> Commands(FrameId actions) {
        std::vector<uint32_t> order;
        uint32_t code = 0;
        bool more = CtlFrameListGetRelatedItem({actions, CTL_FLIST_RELATION_FIRST, 0, &code});
        while (more) {
            order.push_back(code);
            more = CtlFrameListGetRelatedItem({actions, CTL_FLIST_RELATION_AFTER, code, &code});
        }
        return order;
    }
    static std::string Label(FrameId actions, uint32_t command) {
        char16_t label[64] = {};
        CtlSelTextGetText(CtlFrameListGetItemFrameId(actions, command), 64, label);
        return Narrow(label);
    }
    static bool StoredIs(const uint32_t* table) {
        return memcmp(PrefGetKeys(), table, PREF_KEYS * sizeof(uint32_t)) == 0;
    }
    static const uint32_t* Defaults() { return ConstKeyGetDefaultMap(); }
    // A key the default table binds to a command, and another command.
    static uint32_t BoundKey() {
        for (uint32_t key = 0; key < PREF_KEYS; ++key) {
            if (Defaults()[key] >= CONST_KEY_FIRST)
                return key;
        }
        return 0;
    }
};

// Key A triggers command Y; bound to X it is listed under X and no longer
// under Y, and the stored table says so.
TEST_F(DlgKeyTest, AKeyIsTakenFromItsCommand) {
    Open();
    const uint32_t key = BoundKey();
    const uint32_t y = Defaults()[key];
    ASSERT_GE(y, CONST_KEY_FIRST);
    const uint32_t x = y == CONST_KEY_FIRST ? CONST_KEY_FIRST + 1 : CONST_KEY_FIRST;
    SelectCommand(x);
    EXPECT_FALSE(Enabled(Child(DLG_KEY_CHILD_ASSIGN)));
    Press(key);
    EXPECT_EQ((int32_t)key, DlgKeyGetCurrentKey());
    EXPECT_EQ(Does(ConstKeyGetName(y)), UseText());
    EXPECT_TRUE(Enabled(Child(DLG_KEY_CHILD_ASSIGN)));
    Click(DLG_KEY_CHILD_ASSIGN);
    EXPECT_EQ(x, PrefGetKeys()[key]);
    EXPECT_EQ(-1, DlgKeyGetCurrentKey());
    EXPECT_EQ(0u, CtlEditGetTextLength(Child(DLG_KEY_CHILD_CAPTURE)));
    const std::vector<uint32_t> underX = ListedKeys();
    EXPECT_NE(underX.end(), std::find(underX.begin(), underX.end(), key));
    EXPECT_TRUE(Enabled(Child(DLG_KEY_CHILD_DEFAULTS)));
    EXPECT_TRUE(Enabled(Child(DLG_KEY_CHILD_REVERT)));
    SelectCommand(y);
    const std::vector<uint32_t> underY = ListedKeys();
    EXPECT_EQ(underY.end(), std::find(underY.begin(), underY.end(), key));

    // Captured again, it now does X, to which it cannot be bound twice.
    SelectCommand(x);
    Press(key);
    EXPECT_EQ(Does(ConstKeyGetName(x)), UseText());
    EXPECT_FALSE(Enabled(Child(DLG_KEY_CHILD_ASSIGN)));
}

// A removed key gets its own code, which differs from the defaults.
TEST_F(DlgKeyTest, ARemovedKeyTriggersNothing) {
    Open();
    const uint32_t key = BoundKey();
    SelectCommand(Defaults()[key]);
    EXPECT_FALSE(Enabled(Child(DLG_KEY_CHILD_DEFAULTS)));
    EXPECT_FALSE(Enabled(Child(DLG_KEY_CHILD_REMOVE)));
    SelectKey(key);
    EXPECT_TRUE(Enabled(Child(DLG_KEY_CHILD_REMOVE)));
    Click(DLG_KEY_CHILD_REMOVE);
    EXPECT_EQ(key, PrefGetKeys()[key]);
    const std::vector<uint32_t> listed = ListedKeys();
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), key));
    EXPECT_TRUE(Enabled(Child(DLG_KEY_CHILD_DEFAULTS)));
    EXPECT_FALSE(Enabled(Child(DLG_KEY_CHILD_REMOVE)));
    Press(key);
    EXPECT_EQ(Does(TextEncode(165)), UseText());
}

// Backspace clears a captured key, then is captured itself; Escape in an
// empty field is captured, and with a key shown keeps its dialog meaning.
TEST_F(DlgKeyTest, BackspaceAndEscapeInTheField) {
    Open();
    Press(BoundKey());
    Press(KEY_BACKSPACE);
    EXPECT_EQ(-1, DlgKeyGetCurrentKey());
    EXPECT_EQ(TextEncode(1), UseText());
    Press(KEY_BACKSPACE);
    EXPECT_EQ((int32_t)KEY_BACKSPACE, DlgKeyGetCurrentKey());

    Press(KEY_BACKSPACE);
    EXPECT_EQ(-1, DlgKeyGetCurrentKey());
    Press(KEY_ESCAPE);
    EXPECT_EQ((int32_t)KEY_ESCAPE, DlgKeyGetCurrentKey());
    ASSERT_NE(0u, Options());
    Press(KEY_ESCAPE);
    EXPECT_EQ(0u, Options()) << "the second Escape closes the dialog";
}

// The defaults, then the table as the page found it.
TEST_F(DlgKeyTest, DefaultsThenRevert) {
    uint32_t changed[PREF_KEYS];
    memcpy(changed, Defaults(), sizeof(changed));
    const uint32_t key = BoundKey();
    changed[key] = key;
    PrefSetKeys(changed, PREF_KEYS);
    Open();
    EXPECT_TRUE(Enabled(Child(DLG_KEY_CHILD_DEFAULTS)));
    EXPECT_FALSE(Enabled(Child(DLG_KEY_CHILD_REVERT)));
    Click(DLG_KEY_CHILD_DEFAULTS);
    EXPECT_TRUE(StoredIs(Defaults()));
    EXPECT_FALSE(Enabled(Child(DLG_KEY_CHILD_DEFAULTS)));
    EXPECT_TRUE(Enabled(Child(DLG_KEY_CHILD_REVERT)));
    Click(DLG_KEY_CHILD_REVERT);
    EXPECT_TRUE(StoredIs(changed));
    EXPECT_TRUE(Enabled(Child(DLG_KEY_CHILD_DEFAULTS)));
    EXPECT_FALSE(Enabled(Child(DLG_KEY_CHILD_REVERT)));
}

// Key 44 stands for key 116 by default: listed under no command, shown as
// key 116's; bound and removed, it becomes its own.
TEST_F(DlgKeyTest, AKeyThatStandsForAnother) {
    constexpr uint32_t KEY = 44;
    ASSERT_EQ(DLG_KEY_NONE, Defaults()[KEY]);
    Open();
    for (uint32_t command = CONST_KEY_FIRST; command < CONST_KEY_TERM; ++command) {
        SelectCommand(command);
        const std::vector<uint32_t> listed = ListedKeys();
        ASSERT_EQ(listed.end(), std::find(listed.begin(), listed.end(), KEY)) << command;
    }
    SelectCommand(CONST_KEY_FIRST);
    Press(KEY);
    EXPECT_EQ(Does(ConstKeyGetName(DLG_KEY_NONE)), UseText());
    Click(DLG_KEY_CHILD_ASSIGN);
    EXPECT_EQ(CONST_KEY_FIRST, PrefGetKeys()[KEY]);
    SelectKey(KEY);
    Click(DLG_KEY_CHILD_REMOVE);
    EXPECT_EQ(KEY, PrefGetKeys()[KEY]);
    // Key 116 itself is never captured.
    Press(DLG_KEY_NONE);
    EXPECT_EQ(-1, DlgKeyGetCurrentKey());
}

// F9 bound to the options command opens and closes the dialog at once.
TEST_F(DlgKeyTest, ABoundKeyWorksAtOnce) {
    constexpr uint32_t F9 = 40;
    Open();
    SelectCommand(DLG_OPTIONS_KEY_CMD);
    Press(F9);
    EXPECT_EQ((int32_t)F9, DlgKeyGetCurrentKey());
    Click(DLG_KEY_CHILD_ASSIGN);
    EXPECT_EQ(DLG_OPTIONS_KEY_CMD, PrefGetKeys()[F9]);
    UiToggleOptions(DLG_OPTIONS_KEY_CMD);
    ASSERT_EQ(0u, Options());
    Run("down F9; up F9");
    EXPECT_NE(0u, Options());
    Run("down F9; up F9");
    EXPECT_EQ(0u, Options());
}

// The command list in name order once the names have arrived; an item
// whose name arrives later moves to its place and keeps its selection.
TEST_F(DlgKeyTest, TheCommandsStandInNameOrder) {
    Open();
    Settle();
    const FrameId actions = CtlViewGetPage(Child(DLG_KEY_CHILD_ACTIONS));
    const std::vector<uint32_t> order = Commands(actions);
    ASSERT_EQ(CONST_KEY_TERM - CONST_KEY_FIRST, order.size());
    EXPECT_FALSE(std::is_sorted(order.begin(), order.end())); // the names order the commands otherwise
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_FALSE(CtlSelTextSortProc(CtlFrameListGetItemFrameId(actions, order[i - 1]),
                                        CtlFrameListGetItemFrameId(actions, order[i])))
            << Label(actions, order[i - 1]) << " before " << Label(actions, order[i]);
    }

    const uint32_t command = order.back();
    SelectCommand(command);
    const FrameId item = CtlFrameListGetItemFrameId(actions, command);
    // A plain label is not told: the item stays where it is.
    CtlSelTextSetText(item, u"!");
    EXPECT_EQ(command, Commands(actions).back());
    CtlSelTextSetCodedText(item, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"!", 0));
    Settle();
    EXPECT_EQ(command, Commands(actions).front());
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(actions, &selected));
    EXPECT_EQ(command, selected);
}

TEST_F(DlgKeyTest, OnePageAtATime) {
    Open();
    EXPECT_DEATH(FrameCreate(m_root, 0, 77, DlgKeyProc, 0, nullptr), "!s_instance\\+\\+");
}

} // namespace
