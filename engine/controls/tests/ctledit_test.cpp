// The edit field under scripted keys, characters, mouse and input-method
// blocks: its text, caret and selection, the clipboard, its limits, what it
// tells its parent and in which order, and what it draws.

#include <gtest/gtest.h>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctldlg.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctleditint.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testframeinput.h"
#include "tests/support/testsupport.h"

#include "engine/controls/ctlbtn.h"
#include "engine/gr/grddi.h"

#include "base/os/osclipboard.h"
#include "base/rtl/core/handle.h"
#include "base/os/osinput.h"
#include "base/rtl/core/array.h"

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Text of the clipboard that the tests put in place of the system's. The field reaches it through
// ClipGet and ClipSet, while tests set and compare it directly; SetUp empties it before each test.
std::u16string s_clipboard;

// Copies as much as fits and terminates it: "hello" into 4 places gives "hel". dstChars must be at
// least 1, because one place is kept for the terminator. An empty clipboard still answers true,
// with an empty text.
bool ClipGet(char16_t dst[], unsigned dstChars) {
    const size_t n = std::min<size_t>(s_clipboard.size(), dstChars - 1);
    std::copy(s_clipboard.begin(), s_clipboard.begin() + (ptrdiff_t)n, dst);
    dst[n] = 0;
    return true;
}

// Replaces the whole clipboard with the text up to its terminator.
void ClipSet(const char16_t text[]) {
    s_clipboard = text;
}

// Static, because its address is handed over in SetUp and used until TearDown puts the system's
// back end in its place.
const OsClipboardBackEnd s_fakeClipboard = {ClipGet, ClipSet};

FrameRect OuterRect(FrameId id) {
    return IFrameGetOuterRect(id);
}

// Fixture around one edit field, m_edit, in the dialog m_dlg. Tests feed it events through Press,
// Type, Keys and ClickAt, then compare its text, its selection and the notification ids the dialog
// received, kept in m_notes in order of arrival. What the field draws is checked through the plan
// from ICtlEditGetPlan, without drawing it.
class CtlEditTest : public inputtest::InputTest {
public:
    // The fake clipboard goes in before a field exists, and the hook is set last, when m_dlg is
    // known, so nothing sent during creation is recorded.
    void SetUp() override {
        InputTest::SetUp();
        s_clipboard.clear();
        OsClipboardSetBackEnd(&s_fakeClipboard);
        Run("new dlg at 100 100 600 300");
        m_dlg = Id("dlg");
        m_edit = MakeEdit(CtlEditProc, 0);
        // Records just what reaches the dialog as a notification; messages to other frames, and
        // other messages to the dialog, pass by. The id is kept but not the sender, so a test with
        // two fields can't tell them apart here.
        inputtest::GetHarness().onMessage = [this](FrameId frame, uint32_t msgId, const void* msg) {
            if (frame != m_dlg || msgId != FRAME_MSG_NOTIFY)
                return;
            const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
            m_notes.push_back(n.notifyId);
        };
    }

    // The system's clipboard comes back before the frames are torn down, so the fake one doesn't
    // outlast the test.
    void TearDown() override {
        OsClipboardSetBackEnd(OsClipboardSystemBackEnd());
        InputTest::TearDown();
    }

    // Places a field of the given class and width in the dialog and runs a layout pass, so that
    // points can be mapped into it at once. It doesn't touch m_edit: a test that wants the helpers
    // to act on the new field assigns it there.
    FrameId MakeEdit(FrameProc proc, uint32_t styles, float width = 200) {
        const FrameId id = FrameCreate(m_dlg, styles, 1, proc, 0, nullptr);
        FrameSetRectAnchored(id, {20, 20}, {width, 24}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
        FrameLayoutPass();
        return id;
    }

    void Press(uint32_t key, uint32_t modifiers = 0) {
        Key(EVENT_KEY_DOWN, key, 0, modifiers);
        Key(EVENT_KEY_UP, key, 0, modifiers);
    }

    // Characters typed as a keyboard types them: each while its key is down.
    void Type(const std::u16string& text) {
        for (const char16_t ch : text) {
            // The key is A whatever the character is; the text comes from the character event
            // alone.
            Key(EVENT_KEY_DOWN, OS_KEY_A, 0, 0);
            const EventCharData data = {ch, 0, 0};
            Deliver(EVENT_CHAR, sizeof(data), &data);
            Key(EVENT_KEY_UP, OS_KEY_A, 0, 0);
        }
    }

    // A script of keys: words separated by blanks, "C+" and "S+" for Ctrl
    // and Shift, '...' typed text.
    void Keys(const std::string& script) {
        std::istringstream in(script);
        std::string word;
        while (in >> word) {
            if (word.front() == '\'') {
                // The first and last characters are the quotes and are dropped. Each char is
                // widened as it is, so this suits ASCII, and a blank can't be typed this way
                // because words end at blanks; such a text goes through Type.
                Type(std::u16string(word.begin() + 1, word.end() - 1));
                continue;
            }
            uint32_t mods = 0;
            // Prefixes are taken off one at a time: "C+S+R" gives Ctrl, then Shift, and leaves
            // "R". A letter other than C before the plus counts as Shift.
            while (word.size() > 2 && word[1] == '+') {
                mods |= word[0] == 'C' ? EVENT_MODIFIER_CONTROL : EVENT_MODIFIER_SHIFT;
                word = word.substr(2);
            }
            Press(KeyOf(word), mods);
        }
    }

    // Looks the name up in the table first. What is left must be one capital letter, turned into a
    // key by its distance from 'A': "C" is OS_KEY_A + 2. A longer unknown name is reported as a
    // failure of the test.
    static uint32_t KeyOf(const std::string& name) {
        static const std::pair<const char*, uint32_t> NAMES[] = {
            {"L", OS_KEY_LEFT},     {"R", OS_KEY_RIGHT},      {"Home", OS_KEY_HOME},
            {"End", OS_KEY_END},    {"BS", OS_KEY_BACKSPACE}, {"Del", OS_KEY_DELETE},
            {"Ins", OS_KEY_INSERT}, {"Enter", OS_KEY_RETURN}, {"PadEnter", OS_KEY_PAD_ENTER},
            {"Esc", OS_KEY_ESCAPE}, {"Tab", OS_KEY_TAB},      {"Up", OS_KEY_UP},
            {"Down", OS_KEY_DOWN},
        };
        for (const auto& [text, key] : NAMES) {
            if (name == text)
                return key;
        }
        EXPECT_EQ(1u, name.size()) << name;
        return OS_KEY_A + (uint32_t)(name[0] - 'A');
    }

    // An edit of 0 stands for m_edit. A text of 256 characters or more would come back cut to 255.
    std::u16string Text(FrameId edit = 0) {
        edit = edit ? edit : m_edit;
        char16_t buffer[256];
        CtlEditGetText(edit, 256, buffer);
        return buffer;
    }

    // The pair is the caret, then the other end of the selection. (4, 0) means selected forward
    // from 0 to 4, (0, 10) backward from 10 to 0, and equal numbers mean nothing is selected.
    std::pair<uint32_t, uint32_t> Selection() {
        const CtlEditMsgSelection sel = CtlEditGetSelection(m_edit);
        return {sel.caret, sel.selectionEnd};
    }

    // Swapping empties m_notes, so the next check covers just what came after this call. Tests
    // also call it to drop the notes of their own preparation.
    std::vector<uint32_t> TakeNotes() {
        std::vector<uint32_t> notes;
        notes.swap(m_notes);
        return notes;
    }

    // A press of the left button at x units into the field's client area.
    void ClickAt(float x, bool shift = false, bool dbl = false) {
        FramePoint onRoot = {0, 0};
        // Mapping to frame 0 gives root coordinates; mouse events carry them as fractions of the
        // screen, hence the divisions below.
        FrameMapPoint(&onRoot, m_edit, {x, 10}, 0);
        const EventMouseData down = {OS_BUTTON_LEFT,
                                     dbl ? 1u : 0u,
                                     onRoot.x / inputtest::SCREEN_W,
                                     onRoot.y / inputtest::SCREEN_H,
                                     1,
                                     shift ? EVENT_MODIFIER_SHIFT : 0u};
        Deliver(EVENT_BUTTON_DOWN, sizeof(down), &down);
        EventMouseData up = down;
        // On release no button is held any more, though the event still names the left button as
        // the one that changed.
        up.buttons = 0;
        Deliver(EVENT_BUTTON_UP, sizeof(up), &up);
    }

    FrameId m_dlg = 0;
    // The field the helpers act on; tests with a field of their own point it there.
    FrameId m_edit = 0;
    std::vector<uint32_t> m_notes;
};

// ---------------------------------------------------------------------------
// Typing, caret and selection.

struct KeyCase {
    // One row of the key test: a text and caret to start from, the keys as Keys reads them, and
    // the text, caret and selection end expected after them.
    const char* title;
    const char16_t* start;
    uint32_t caret; // before the keys; the selection collapsed there
    const char* keys;
    const char16_t* text;
    uint32_t endCaret;
    uint32_t endAnchor;
};

TEST_F(CtlEditTest, KeysMoveTheCaretSelectAndEdit) {
    // Two rows traced. "hello world" from 0: R R puts the caret at 2, S+End selects 2 to 11, and X
    // replaces that, giving "heX" with the caret at 3. The pair takes two UTF-16 units, so from 1
    // a single R goes to 3, the first backspace removes both units, and the second removes the
    // "a". In "one two  three" the words start at 0, 4 and 9, which is where Ctrl with an arrow
    // stops.
    const KeyCase cases[] = {
        {"typing inserts at the caret", u"held", 2, "'xy'", u"hexyld", 4, 4},
        {"left and right step one character", u"abc", 1, "R R R L", u"abc", 2, 2},
        {"home and end", u"abc", 1, "End", u"abc", 3, 3},
        {"shift extends, typing replaces the selection", u"hello world", 0, "R R S+End 'X'", u"heX", 3, 3},
        {"left collapses a selection to its start", u"hello", 4, "S+L S+L L", u"hello", 2, 2},
        {"right collapses a selection to its end", u"hello", 4, "S+Home R", u"hello", 4, 4},
        {"ctrl+left stops at word starts", u"one two  three", 14, "C+L", u"one two  three", 9, 9},
        {"ctrl+left twice", u"one two  three", 14, "C+L C+L", u"one two  three", 4, 4},
        {"ctrl+right skips a word and its blanks", u"one two  three", 0, "C+R C+R", u"one two  three", 9, 9},
        {"ctrl+shift+right selects words", u"one two", 0, "C+S+R", u"one two", 4, 0},
        {"backspace and delete", u"abcd", 2, "BS Del", u"ad", 1, 1},
        {"backspace at the start does nothing", u"ab", 0, "BS", u"ab", 0, 0},
        {"delete at the end does nothing", u"ab", 2, "Del", u"ab", 2, 2},
        {"backspace removes a selection", u"abcd", 1, "S+R S+R BS", u"ad", 1, 1},
        {"ctrl+backspace removes the word before", u"one two", 7, "C+BS", u"one ", 4, 4},
        {"ctrl+delete removes the word after", u"one two", 0, "C+Del", u"two", 0, 0},
        {"ctrl+a selects all", u"abc", 1, "C+A", u"abc", 3, 0},
        {"a surrogate pair moves and goes whole", u"a\U0001F600b", 1, "R BS BS", u"b", 0, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.title);
        CtlEditSetText(m_edit, c.start);
        // The caret is set after the text, since it is a position in the new text, and both ends
        // are set so that no selection is left from the row before.
        CtlEditSetSelection(m_edit, c.caret, c.caret);
        FrameSetFocus(m_edit);
        Keys(c.keys);
        EXPECT_EQ(std::u16string(c.text), Text());
        EXPECT_EQ(std::make_pair(c.endCaret, c.endAnchor), Selection());
    }
}

TEST_F(CtlEditTest, TheParentHearsFocusChangesEnterEscapeAndTabInOrder) {
    FrameSetFocus(m_edit);
    Type(u"ab");
    Keys("L BS Enter PadEnter Esc Tab");
    // A held Enter acts once.
    Key(EVENT_KEY_DOWN, OS_KEY_RETURN, 0, 0);
    Key(EVENT_KEY_DOWN, OS_KEY_RETURN, EVENT_FLAG_REPEAT, 0);
    Key(EVENT_KEY_UP, OS_KEY_RETURN, 0, 0);
    FrameSetFocus(0);
    // Typing "ab" and the backspace make the three changes; L moves the caret without a note.
    // Enter and the keypad's Enter report alike, and the held Enter adds one more ENTER although
    // it came down twice.
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_FOCUS_GAINED, CTL_EDIT_NOTIFY_CHANGED,
                                     CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_ENTER,
                                     CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_ESCAPE, CTL_EDIT_NOTIFY_TAB,
                                     CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_FOCUS_LOST}),
              TakeNotes());
    EXPECT_EQ(u"b", Text());

    // Setting the text notifies only when it differs.
    CtlEditSetText(m_edit, u"b");
    CtlEditSetText(m_edit, u"c");
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED}), TakeNotes());
}

TEST_F(CtlEditTest, ControlCharactersAndCtrlLettersAreNotText) {
    FrameSetFocus(m_edit);
    // A key is held down while the characters arrive, as in Type, so what is refused is refused
    // for the character itself.
    Key(EVENT_KEY_DOWN, OS_KEY_A, 0, 0);
    for (const uint32_t ch : {0x08u, 0x0Du, 0x09u, 0x1Bu, 0x7Fu}) {
        const EventCharData data = {ch, 0, 0};
        Deliver(EVENT_CHAR, sizeof(data), &data);
    }
    const EventCharData ctrlA = {'a', 0, EVENT_MODIFIER_CONTROL};
    Deliver(EVENT_CHAR, sizeof(ctrlA), &ctrlA);
    Key(EVENT_KEY_UP, OS_KEY_A, 0, 0);
    EXPECT_EQ(u"", Text());
    // No ENTER, ESCAPE or TAB either: those notes come from the keys, not from the characters of
    // the same meaning.
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_FOCUS_GAINED}), TakeNotes());
}

TEST_F(CtlEditTest, TheMouseSetsTheCaretExtendsWithShiftAndDoubleClickSelectsAWord) {
    CtlEditSetText(m_edit, u"alpha beta");
    ClickAt(0);
    EXPECT_TRUE(FrameHasFocus(m_edit));
    EXPECT_EQ(std::make_pair(0u, 0u), Selection());
    // At 190 the click is beyond the end of the short text, so the caret goes to the end, 10;
    // Shift keeps the other end at 0.
    ClickAt(190, true);
    EXPECT_EQ(std::make_pair(10u, 0u), Selection());
    // Past the text's end: the word before the end.
    ClickAt(190, false, true);
    // "beta" runs from 6 to 10, with the caret at the word's end.
    EXPECT_EQ(std::make_pair(10u, 6u), Selection());

    // A drag with the button held selects from the press to the pointer.
    auto at = [this](float x, uint32_t buttons) {
        FramePoint onRoot = {0, 0};
        FrameMapPoint(&onRoot, m_edit, {x, 10}, 0);
        return EventMouseData{
            OS_BUTTON_LEFT, 0, onRoot.x / inputtest::SCREEN_W, onRoot.y / inputtest::SCREEN_H, buttons, 0};
    };
    EventMouseData down = at(190, 1);
    Deliver(EVENT_BUTTON_DOWN, sizeof(down), &down);
    EventMouseData move = at(0, 1);
    // A move is caused by no button, but the left one stays set in the buttons held, which is what
    // makes it a drag.
    move.button = EVENT_BUTTON_NONE;
    Deliver(EVENT_MOUSE_MOVE, sizeof(move), &move);
    EventMouseData up = at(0, 0);
    Deliver(EVENT_BUTTON_UP, sizeof(up), &up);
    // The press set the fixed end at 10 and the pointer took the caret to 0.
    EXPECT_EQ(std::make_pair(0u, 10u), Selection());
}

// ---------------------------------------------------------------------------
// The clipboard.

TEST_F(CtlEditTest, CutCopyAndPasteGoThroughTheClipboard) {
    CtlEditSetText(m_edit, u"one two");
    FrameSetFocus(m_edit);
    TakeNotes();
    Keys("C+A C+C");
    EXPECT_EQ(u"one two", s_clipboard);
    // From 0, Ctrl+Shift+Right takes the word and the blank after it, so "one " is cut and "two"
    // stays.
    Keys("Home C+S+R C+X");
    EXPECT_EQ(u"one ", s_clipboard);
    EXPECT_EQ(u"two", Text());
    Keys("End C+V");
    EXPECT_EQ(u"twoone ", Text());
    // The other bindings: Ctrl+Insert copies, Shift+Delete cuts, Shift+Insert pastes.
    Keys("S+Home C+Ins");
    EXPECT_EQ(u"twoone ", s_clipboard);
    Keys("S+Del");
    EXPECT_EQ(u"", Text());
    Keys("S+Ins");
    EXPECT_EQ(u"twoone ", Text());
    // Two cuts and two pastes make four changes; the copies notify nothing.
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_CHANGED,
                                     CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_CHANGED}),
              TakeNotes());

    // Line breaks become blanks and other controls go; an empty paste changes nothing.
    CtlEditSetText(m_edit, u"");
    // The carriage return and line feed together become one blank, the lone line feed another, and
    // the control character at the end is dropped.
    s_clipboard = u"a\r\nb\nc\x01";
    Keys("C+V");
    EXPECT_EQ(u"a b c", Text());
    s_clipboard.clear();
    TakeNotes();
    Keys("C+V");
    EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(CtlEditTest, APasswordIsNeverCopiedOut) {
    const FrameId secret = MakeEdit(CtlEditProc, CTL_EDIT_STYLE_PASSWORD);
    m_edit = secret;
    CtlEditSetText(secret, u"hunter2");
    FrameSetFocus(secret);
    // A known text is put on the clipboard first, so a copy or cut that went through would be seen
    // as a change to it. The cut must leave the password in the field as well.
    s_clipboard = u"kept";
    Keys("C+A C+C C+X");
    EXPECT_EQ(u"kept", s_clipboard);
    EXPECT_EQ(u"hunter2", Text(secret));
    ICtlEditPlan plan;
    ICtlEditGetPlan(secret, 192, 20, &plan);
    // The plan holds one asterisk for each of the seven characters, so the drawing code isn't
    // given the password itself.
    EXPECT_EQ(u"*******", std::u16string(plan.shown.Data(), plan.shown.Count()));
}

// What a password field lets go of (the text as it grows, an old text
// replaced, the text at the end) is wiped: no copy of a typed password stays
// in freed memory. The characters go in one at a time, so that the test
// itself holds no copy but the one it searches for.
TEST_F(CtlEditTest, APasswordLeavesNoCopyInMemory) {
    const std::u16string typed = u"Zq7#Lw2%Vx9!Kp4&";
    // Counted before the field exists as well, so that a copy found at the end must come from what
    // runs in between.
    ASSERT_EQ(0, TestCountInOwnMemory(typed.data(), typed.size() * sizeof(char16_t)));
    const FrameId secret = MakeEdit(CtlEditProc, CTL_EDIT_STYLE_PASSWORD);
    FrameSetFocus(secret);
    for (const char16_t ch : typed)
        Type(std::u16string(1, ch));
    // Shows that the characters did arrive; without it, the count of 0 at the end would also pass
    // for a field that took nothing.
    EXPECT_EQ(typed.size(), CtlEditGetTextLength(secret));
    CtlEditSetText(secret, u"");
    for (const char16_t ch : typed)
        Type(std::u16string(1, ch));
    // The field is destroyed with the password still in it, which covers the last of the three
    // ways a text is let go.
    FrameDestroy(secret);
    EXPECT_EQ(0, TestCountInOwnMemory(typed.data(), typed.size() * sizeof(char16_t)));
}

// ---------------------------------------------------------------------------
// Limits and read-only.

TEST_F(CtlEditTest, TheMaximumCutsALongerTextAndStopsTypingAndPasting) {
    CtlEditSetText(m_edit, u"abcdefgh");
    TakeNotes();
    // The maximum counts the terminator: 5 leaves room for four characters, so "abcdefgh" becomes
    // "abcd". The cut is a change like another and is notified once.
    CtlEditSetMaxChars(m_edit, 5);
    EXPECT_EQ(u"abcd", Text());
    EXPECT_EQ(4u, CtlEditGetTextLength(m_edit));
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED}), TakeNotes());

    FrameSetFocus(m_edit);
    TakeNotes();
    Type(u"xy");
    s_clipboard = u"zz";
    Keys("C+V");
    EXPECT_EQ(u"abcd", Text());
    EXPECT_TRUE(TakeNotes().empty());
    // A paste replacing a selection fits what the selection frees.
    Keys("S+L S+L C+V");
    // Two characters selected, two pasted: the text stays at its limit of four.
    EXPECT_EQ(u"abzz", Text());

    // A pair that does not fit whole is left out whole.
    CtlEditSetMaxChars(m_edit, 3);
    CtlEditSetText(m_edit, u"a\U0001F600");
    // A maximum of 3 leaves two units. The "a" takes one, and the pair needs two more, so just the
    // "a" is kept. A maximum of 1, next, has room for nothing but the terminator.
    EXPECT_EQ(u"a", Text());
    CtlEditSetMaxChars(m_edit, 1);
    EXPECT_EQ(u"", Text());

    // The copy out is cut to the caller's room, terminated.
    CtlEditSetMaxChars(m_edit, 64);
    CtlEditSetText(m_edit, u"abcdef");
    char16_t small[4] = {u'?', u'?', u'?', u'?'};
    // The count returned leaves out the terminator: room for 4 gives "abc" and 3.
    EXPECT_EQ(3u, CtlEditGetText(m_edit, 4, small));
    EXPECT_EQ(u"abc", std::u16string(small));
}

TEST_F(CtlEditTest, TheTrailingBlankStyleCountsOneTrailingBlankLess) {
    const FrameId trimmed = MakeEdit(CtlEditProc, CTL_EDIT_STYLE_TRIM_TRAILING);
    CtlEditSetText(trimmed, u"name  ");
    // The text has two trailing blanks and six characters; the style takes off one, not both. The
    // plain field counts all six.
    EXPECT_EQ(5u, CtlEditGetTextLength(trimmed));
    CtlEditSetText(m_edit, u"name  ");
    EXPECT_EQ(6u, CtlEditGetTextLength(m_edit));
}

TEST_F(CtlEditTest, AReadOnlyFieldMovesAndCopiesButNeverChanges) {
    CtlEditSetText(m_edit, u"fixed");
    EXPECT_FALSE(CtlEditIsReadOnly(m_edit));
    CtlEditSetReadOnly(m_edit, true);
    EXPECT_TRUE(CtlEditIsReadOnly(m_edit));
    FrameSetFocus(m_edit);
    TakeNotes();
    s_clipboard = u"paste";
    Type(u"x");
    // Covers typing, both deletions, cutting, both paste bindings and deleting a word; the text
    // and the notes stay as they were.
    Keys("BS Del C+X C+V S+Ins C+BS");
    EXPECT_EQ(u"fixed", Text());
    Keys("Home S+R S+R C+C");
    EXPECT_EQ(u"fi", s_clipboard);
    EXPECT_TRUE(TakeNotes().empty());
    // No caret is drawn in a read-only field.
    ICtlEditPlan plan;
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    // The field has the focus here, so the missing caret is due to its being read-only.
    for (const ICtlEditDraw& item : plan.items)
        EXPECT_NE(CTL_EDIT_PART_CARET, item.part);
}

using CtlEditDeathTest = CtlEditTest;

TEST_F(CtlEditDeathTest, AZeroMaximumAndAReadOnlyQueryWithoutAReplyAreFatal) {
    // Even an empty text needs its terminator, so 1 is the smallest maximum accepted.
    EXPECT_DEATH(CtlEditSetMaxChars(m_edit, 0), "charCount >= 1");
    EXPECT_DEATH(FrameSendMessage(m_edit, CTL_EDIT_MSG_IS_READ_ONLY, nullptr, nullptr), "readOnly");
}

// ---------------------------------------------------------------------------
// Drawing: marks, hint, scrolling, composition.

std::vector<std::pair<std::u16string, uint32_t>> Runs(const ICtlEditPlan& plan) {
    // The text pieces of a plan with their colors, in drawing order. The strings are copies, built
    // from each piece's own count, so they stay good when the same plan is filled again.
    std::vector<std::pair<std::u16string, uint32_t>> runs;
    for (const ICtlEditDraw& item : plan.items) {
        if (item.part == ICTL_EDIT_DRAW_TEXT)
            runs.emplace_back(std::u16string(item.text, item.count), item.color);
    }
    return runs;
}

// The first drawing item of the given part, or null if the plan has none. It points into the
// plan's own items, so it has to be looked up again after the plan is filled anew.
const ICtlEditDraw* Find(const ICtlEditPlan& plan, uint32_t part) {
    for (const ICtlEditDraw& item : plan.items) {
        if (item.part == part)
            return &item;
    }
    return nullptr;
}

TEST_F(CtlEditTest, MarkedCharactersDrawAsInvalidAndStayWithTheirCharacters) {
    CtlEditSetText(m_edit, u"abcd");
    // One flag for each character from the start: "b" and "c" are marked. "d" lies past the three
    // flags and counts as unmarked, so the text splits into "a", "bc" and "d".
    const uint8_t flags[] = {0, 1, 1};
    CtlEditSetMarks(m_edit, 3, flags);
    ICtlEditPlan plan;
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    const auto runs = Runs(plan);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(u"a", runs[0].first);
    EXPECT_EQ(u"bc", runs[1].first);
    EXPECT_EQ(u"d", runs[2].first);
    EXPECT_NE(runs[0].second, runs[1].second);
    EXPECT_EQ(runs[0].second, runs[2].second);
    ASSERT_NE(nullptr, Find(plan, CTL_EDIT_PART_MARK));

    // A character typed before the marks moves them along.
    CtlEditSetSelection(m_edit, 0, 0);
    FrameSetFocus(m_edit);
    Type(u"x");
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    // The text is now "xabcd" and still falls into three pieces, the new character joining the
    // unmarked "a" before the marks.
    ASSERT_EQ(3u, Runs(plan).size());
    EXPECT_EQ(u"bc", Runs(plan)[1].first);

    CtlEditClearMarks(m_edit);
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    EXPECT_EQ(1u, Runs(plan).size());
    EXPECT_EQ(nullptr, Find(plan, CTL_EDIT_PART_MARK));
}

TEST_F(CtlEditTest, TheHintShowsWhileTheFieldIsEmpty) {
    // The hint is a coded text, so a literal is wrapped by TextEncodeParams first.
    CtlEditSetHint(m_edit, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Name", 0));
    ICtlEditPlan plan;
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    ASSERT_EQ(1u, Runs(plan).size());
    EXPECT_EQ(u"Name", Runs(plan)[0].first);

    CtlEditSetText(m_edit, u"x");
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    ASSERT_EQ(1u, Runs(plan).size());
    EXPECT_EQ(u"x", Runs(plan)[0].first);

    CtlEditSetText(m_edit, u"");
    // A null hint removes it, and the empty field then draws no text at all.
    CtlEditSetHint(m_edit, nullptr);
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    EXPECT_TRUE(Runs(plan).empty());
}

TEST_F(CtlEditTest, ATextLongerThanTheFieldScrollsToKeepTheCaretInside) {
    const float width = 60;
    // The field is made 8 wider than the width the plan is asked for, the same difference as
    // between 200 and 192 in the other tests.
    const FrameId narrow = MakeEdit(CtlEditProc, 0, width + 8);
    m_edit = narrow;
    FrameSetFocus(narrow);
    Type(u"the quick brown fox jumps");
    ICtlEditPlan plan;
    ICtlEditGetPlan(narrow, width, 20, &plan);
    const ICtlEditDraw* caret = Find(plan, CTL_EDIT_PART_CARET);
    ASSERT_NE(nullptr, caret);
    EXPECT_GT(plan.scroll, 0);
    // The caret must lie fully inside the 60 units shown, and the first piece must begin left of
    // 0, which shows that the text moved and not just the caret.
    EXPECT_GE(caret->rect.x0, 0);
    EXPECT_LE(caret->rect.x1, width);
    EXPECT_LT(Runs(plan).size() ? plan.items[0].rect.x0 : 0, 0) << "the text's start is scrolled out";

    // Home brings the start back; a click at the left edge then lands at 0.
    Keys("Home");
    ICtlEditGetPlan(narrow, width, 20, &plan);
    EXPECT_EQ(0, plan.scroll);
    caret = Find(plan, CTL_EDIT_PART_CARET);
    ASSERT_NE(nullptr, caret);
    EXPECT_EQ(0, caret->rect.x0);

    // At the end again, a click at the field's left edge picks the first
    // character shown, not the text's first.
    Keys("End");
    ClickAt(0);
    // While scrolled, the left edge shows a later character, so the click has to take the scroll
    // into account; without that it would give 0.
    EXPECT_GT(CtlEditGetSelection(narrow).caret, 0u);
}

TEST_F(CtlEditTest, ACompositionShowsAtTheCaretAndACommitInsertsIt) {
    CtlEditSetText(m_edit, u"ab");
    CtlEditSetSelection(m_edit, 1, 1);
    FrameSetFocus(m_edit);
    TakeNotes();

    // The input method's block, as the event system delivers it.
    auto compose = [](const std::u16string& text, uint32_t composing, uint32_t caret) {
        // Nine 32-bit words, then the text with its terminator. Two characters make 36 + 6 = 42
        // bytes.
        std::vector<uint8_t> block(9 * 4 + (text.size() + 1) * 2);
        // Filled in from the arguments are the length in characters, the caret, whether the input
        // method is still composing, and the text's size in bytes.
        const uint32_t words[9] = {0, (uint32_t)text.size(),           caret, composing, 0,
                                   0, (uint32_t)(text.size() + 1) * 2, 0,     0};
        memcpy(block.data(), words, sizeof(words));
        memcpy(block.data() + sizeof(words), text.c_str(), (text.size() + 1) * 2);
        Deliver(EVENT_IME_COMPOSITION, (uint32_t)block.size(), block.data());
    };
    compose(u"\u306B\u307B", 1, 2);
    ICtlEditPlan plan;
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    // The composition is shown between "a" and "b", where the caret is, while the field's own text
    // is still "ab" and the parent hears nothing.
    EXPECT_EQ(u"a\u306B\u307Bb", std::u16string(plan.shown.Data(), plan.shown.Count()));
    EXPECT_NE(nullptr, Find(plan, CTL_EDIT_PART_COMPOSITION));
    EXPECT_EQ(u"ab", Text());
    // Keys belong to the input method while it composes.
    Keys("BS");
    EXPECT_EQ(u"ab", Text());
    EXPECT_TRUE(TakeNotes().empty());

    // Composing 0 makes this a commit: the two characters go in at 1, which takes the caret to 3,
    // with a single change notified.
    compose(u"\u65E5\u672C", 0, 0);
    EXPECT_EQ(u"a\u65E5\u672Cb", Text());
    EXPECT_EQ(std::make_pair(3u, 3u), Selection());
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED}), TakeNotes());
    ICtlEditGetPlan(m_edit, 192, 20, &plan);
    EXPECT_EQ(nullptr, Find(plan, CTL_EDIT_PART_COMPOSITION));
}

TEST_F(CtlEditTest, TheInputMethodWindowsOpenUpdateAndCloseAsItSays) {
    FrameSetFocus(m_edit);
    auto candidates = [](uint32_t eventId, const std::vector<std::u16string>& strings, uint32_t stated) {
        std::vector<uint8_t> bytes;
        for (const std::u16string& s : strings) {
            const size_t at = bytes.size();
            bytes.resize(at + (s.size() + 1) * 2);
            memcpy(bytes.data() + at, s.c_str(), (s.size() + 1) * 2);
        }
        // The seventh word is the number of strings stated and the last the bytes that really
        // follow. A test can therefore state a number that the bytes don't bear out.
        const uint32_t words[8] = {1, 20, 0, 1, 0, 9, stated, (uint32_t)bytes.size()};
        std::vector<uint8_t> block(sizeof(words));
        memcpy(block.data(), words, sizeof(words));
        block.insert(block.end(), bytes.begin(), bytes.end());
        Deliver(eventId, (uint32_t)block.size(), block.data());
    };
    candidates(EVENT_IME_CANDIDATE_OPEN, {u"\u65E5", u"\u65E5\u672C"}, 2);
    const FrameId list = FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(0u, list);
    FrameSize one = {0, 0};
    FrameMeasureUnbounded(&one, list);
    // More strings than the block holds: only those in its bytes are read.
    candidates(EVENT_IME_CANDIDATE_UPDATE, {u"\u65E5", u"\u65E5\u672C", u"x"}, 50);
    // An update fills the window that is already open, so its id stays the same.
    EXPECT_EQ(list, FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES));
    FrameSize three = {0, 0};
    FrameMeasureUnbounded(&three, list);
    // Three entries make a taller list than the two of the first block; the 50 stated must not be
    // believed.
    EXPECT_GT(three.height, one.height);
    Deliver(EVENT_IME_CANDIDATE_CLOSE, 0, nullptr);
    EXPECT_EQ(0u, FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES));

    // Four header words, then the cells. The second word is the number of cells and the fourth
    // their bytes: two cells of 4 bytes, 8 in all.
    const uint32_t reading[4 + 2] = {1, 2, 0xFFFFFFFF, 8, 0x3042, 0x3044};
    Deliver(EVENT_IME_READING, sizeof(reading), reading);
    EXPECT_NE(0u, FrameGetChild(m_edit, CTL_EDIT_CHILD_READING));
    // The windows go with the focus.
    candidates(EVENT_IME_CANDIDATE_OPEN, {u"a"}, 1);
    FrameSetFocus(0);
    EXPECT_EQ(0u, FrameGetChild(m_edit, CTL_EDIT_CHILD_READING));
    EXPECT_EQ(0u, FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES));
}

// A list of more than one page has its page buttons, the one toward a page
// that is not there disabled; a press asks the input method for the page's
// first candidate, and the list turns when the input method says so.
TEST_F(CtlEditTest, ThePageButtonsAskTheInputMethodForTheNextPage) {
    // The page buttons speak to the input method through commands to the graphics driver, so a
    // device is needed for the test driver to record them.
    const HGrDevice device = grtest::CreateDevice();
    ASSERT_TRUE(device);
    FrameSetFocus(m_edit);
    auto page = [](uint32_t eventId, uint32_t total, uint32_t pageStart, uint32_t count) {
        std::vector<uint8_t> block(8 * 4);
        // Each entry is one letter and a terminator, 4 bytes, hence count * 4 at the end. The
        // total may be larger than the count, and that is what makes pages.
        const uint32_t words[8] = {0, total, 0, pageStart, pageStart, 9, count, count * 4};
        memcpy(block.data(), words, sizeof(words));
        for (uint32_t i = 0; i < count; ++i) {
            const char16_t entry[2] = {(char16_t)(u'a' + i), 0};
            block.insert(block.end(), (const uint8_t*)entry, (const uint8_t*)entry + sizeof(entry));
        }
        Deliver(eventId, (uint32_t)block.size(), block.data());
    };
    struct Case {
        uint32_t total;
        uint32_t pageStart;
        uint32_t count;
        const char* buttons; // "" none, else the enabled ones
        uint32_t asked[2];   // the first candidate asked by < and by >; ~0: nothing
    };
    constexpr uint32_t NONE = ~0u;
    // Going back subtracts the page size, 9, and stops at 0: from 4 it asks for 0. Going on adds
    // the number shown: 9 + 9 = 18. With 18 + 2 = 20 nothing is left, so > is disabled. The last
    // two rows sit at the top of the 32-bit range: 0xFFFFFFFE + 2 would wrap to 0, and must not be
    // taken for a further page.
    const Case kCases[] = {
        {3, 0, 3, "", {NONE, NONE}},
        {20, 0, 9, ">", {NONE, 9}},
        {20, 9, 9, "<>", {0, 18}},
        {20, 18, 2, "<", {9, NONE}},
        {20, 4, 9, "<>", {0, 13}},
        {0xFFFFFFFF, 0xFFFFFFF0, 9, "<>", {0xFFFFFFE7, 0xFFFFFFF9}},
        {0xFFFFFFFF, 0xFFFFFFFE, 2, "<", {0xFFFFFFF5, NONE}},
    };
    // Opened with a single page; the rows then update this same window, so buttons have to come
    // and go in a list that stays.
    page(EVENT_IME_CANDIDATE_OPEN, 3, 0, 3);
    const FrameId list = FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(0u, list);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pageStart << " of " << c.total);
        page(EVENT_IME_CANDIDATE_UPDATE, c.total, c.pageStart, c.count);
        ASSERT_EQ(list, FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES));
        const FrameId prev = FrameGetChild(list, CTL_IME_CHILD_PREV_PAGE);
        const FrameId next = FrameGetChild(list, CTL_IME_CHILD_NEXT_PAGE);
        // With one page the buttons don't exist at all, so there is nothing to press in this row.
        if (!*c.buttons) {
            EXPECT_EQ(0u, prev);
            EXPECT_EQ(0u, next);
            continue;
        }
        ASSERT_NE(0u, prev);
        ASSERT_NE(0u, next);
        char16_t label[4] = {};
        CtlBtnGetText(prev, label, 4);
        EXPECT_EQ(u"<", std::u16string(label));
        CtlBtnGetText(next, label, 4);
        EXPECT_EQ(u">", std::u16string(label));
        EXPECT_EQ(c.buttons,
                  std::string(FrameIsEnabled(prev) ? "<" : "") + (FrameIsEnabled(next) ? ">" : ""));
        for (int side = 0; side < 2; ++side) {
            // The records of the press before are dropped, so that what is found below comes from
            // this one.
            grtest::GetDriver().Clear();
            // Pressed as the message presses it: a disabled button ignores it.
            CtlBtnClick(side ? next : prev);
            // The flush comes before the records are read, so that a command still waiting in the
            // device has reached the driver.
            ASSERT_TRUE(GrDeviceFlush(device));
            const std::vector<grtest::Record> asked = grtest::GetDriver().OfType(DDI_CMD_IME_COMMAND);
            if (c.asked[side] == NONE) {
                EXPECT_TRUE(asked.empty());
                continue;
            }
            ASSERT_EQ(1u, asked.size());
            const DdiCmdImeCommand command = asked[0].Payload<DdiCmdImeCommand>();
            EXPECT_EQ((uint32_t)DDI_IME_SELECT_PAGE, command.op);
            EXPECT_EQ(0u, command.a);
            EXPECT_EQ(c.asked[side], command.b);
        }
    }
    // The list of pages is wider than the same candidates on one page.
    page(EVENT_IME_CANDIDATE_UPDATE, 2, 0, 2);
    FrameSize one = {0, 0};
    FrameMeasureUnbounded(&one, list);
    page(EVENT_IME_CANDIDATE_UPDATE, 20, 0, 2);
    FrameSize paged = {0, 0};
    FrameMeasureUnbounded(&paged, list);
    // Both blocks hold the same two candidates and differ in the total alone, 2 against 20, so the
    // extra width comes from the paging.
    EXPECT_GT(paged.width, one.width);
    Deliver(EVENT_IME_CANDIDATE_CLOSE, 0, nullptr);
    HandleClose((HHandle)device);
}

// ---------------------------------------------------------------------------
// Auto-completion.

TEST_F(CtlEditTest, SuggestionsFollowTypingAndTheKeyboardChoosesOne) {
    const FrameId field = MakeEdit(CtlEditAutocompleteProc, 0);
    m_edit = field;
    const char16_t* const words[] = {u"Aldric", u"Alba", u"Bryn", u"alder", u"Al"};
    CtlEditAutocompleteSetWords(field, 5, words);
    FrameSetFocus(field);
    TakeNotes();

    Type(u"al");
    const FrameId popup = CtlEditAutocompleteGetPopup(field);
    ASSERT_NE(0u, popup);
    // The exact word is no suggestion.
    EXPECT_NE(0u, FrameGetChild(popup, 2));
    // "al" matches "Aldric", "Alba" and "alder" whatever the case of the letters, giving entries 0
    // to 2. "Al" is left out as already typed, and "Bryn" doesn't match.
    EXPECT_EQ(0u, FrameGetChild(popup, 3));
    Type(u"d");
    EXPECT_NE(0u, FrameGetChild(CtlEditAutocompleteGetPopup(field), 1));

    // Down twice, Up once: the first of "Aldric", "alder"; Enter takes it.
    Keys("Down Down Up Enter");
    EXPECT_EQ(u"Aldric", Text());
    EXPECT_EQ(0u, CtlEditAutocompleteGetPopup(field));
    EXPECT_EQ(std::make_pair(6u, 6u), Selection());
    // Three changes from typing and one from taking the word. Enter was used up by the choice, so
    // no ENTER follows.
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_CHANGED,
                                     CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_CHANGED}),
              TakeNotes());

    // Enter with nothing chosen is the field's; Escape closes the popup only.
    CtlEditSetText(field, u"");
    EXPECT_EQ(0u, CtlEditAutocompleteGetPopup(field));
    TakeNotes();
    Type(u"b");
    EXPECT_NE(0u, CtlEditAutocompleteGetPopup(field));
    Keys("Esc");
    EXPECT_EQ(0u, CtlEditAutocompleteGetPopup(field));
    Keys("Enter");
    // Escape, too, was used up by closing the popup, as there is no ESCAPE here; with the popup
    // gone, Enter reaches the parent again.
    EXPECT_EQ((std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED, CTL_EDIT_NOTIFY_ENTER}), TakeNotes());

    // Tab takes a chosen suggestion too; text set by the program offers none.
    Keys("BS 'b' Down Tab");
    EXPECT_EQ(u"Bryn", Text());
    CtlEditSetText(field, u"Al");
    EXPECT_EQ(0u, CtlEditAutocompleteGetPopup(field));
}

TEST_F(CtlEditTest, ThePopupGoesAboveTheFieldAtTheScreensBottomAndAClickTakesAnEntry) {
    // The dialog goes to the bottom of the screen and the field sits 2 above that, which leaves no
    // room for a popup below.
    Run("move dlg 100 0 600 300");
    FrameLayoutPass();
    const FrameId field = FrameCreate(m_dlg, 0, 2, CtlEditAutocompleteProc, 0, nullptr);
    FrameSetRectAnchored(field, {20, 2}, {200, 24}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    FrameLayoutPass();
    m_edit = field;
    const char16_t* const words[] = {u"north", u"northeast"};
    CtlEditAutocompleteSetWords(field, 2, words);
    FrameSetFocus(field);
    Type(u"n");
    const FrameId popup = CtlEditAutocompleteGetPopup(field);
    ASSERT_NE(0u, popup);
    FrameLayoutPass();
    FramePoint fieldOnRoot = {0, 0};
    FrameMapPoint(&fieldOnRoot, field, {0, 0}, 0);
    FramePoint popupOnRoot = {0, 0};
    FrameMapPoint(&popupOnRoot, popup, {0, 0}, 0);
    // The y axis points up, so a larger y means the popup lies above the field.
    EXPECT_GT(popupOnRoot.y, fieldOnRoot.y);

    // A press on the second entry takes it.
    const FrameId second = FrameGetChild(popup, 1);
    ASSERT_NE(0u, second);
    FramePoint at = {0, 0};
    FrameMapPoint(&at, second, {10, 5}, 0);
    const EventMouseData down = {
        OS_BUTTON_LEFT, 0, at.x / inputtest::SCREEN_W, at.y / inputtest::SCREEN_H, 1, 0};
    // The same data serves for the move and the press. The entry is taken on the press; no release
    // is sent before the text is checked.
    Deliver(EVENT_MOUSE_MOVE, sizeof(down), &down);
    Deliver(EVENT_BUTTON_DOWN, sizeof(down), &down);
    EXPECT_EQ(u"northeast", Text());
    EXPECT_EQ(0u, CtlEditAutocompleteGetPopup(field));
}

TEST_F(CtlEditTest, AParentMayEndTheFieldFromAnyNotification) {
    // Each case ends the field when the parent hears the notification named.
    struct Case {
        uint32_t notifyId;
        // What makes the field send the notification; the fixture is passed in because the cases
        // don't capture it.
        std::function<void(CtlEditTest*, FrameId)> act;
    };
    const Case cases[] = {
        {CTL_EDIT_NOTIFY_FOCUS_GAINED, [](CtlEditTest* t, FrameId) { t->ClickAt(5); }},
        {CTL_EDIT_NOTIFY_FOCUS_LOST, [](CtlEditTest*, FrameId) { FrameSetFocus(0); }},
        {CTL_EDIT_NOTIFY_CHANGED, [](CtlEditTest* t, FrameId) { t->Type(u"x"); }},
        {CTL_EDIT_NOTIFY_ENTER, [](CtlEditTest* t, FrameId) { t->Keys("Enter"); }},
        {CTL_EDIT_NOTIFY_CHANGED, [](CtlEditTest* t, FrameId) { t->Keys("Down Enter"); }},
    };
    for (const Case& c : cases) {
        const FrameId field = MakeEdit(CtlEditAutocompleteProc, 0);
        m_edit = field;
        const char16_t* const words[] = {u"ab"};
        CtlEditAutocompleteSetWords(field, 1, words);
        // Focus is given before the hook is set, so that gaining it can't end the field too early.
        // The first case leaves it out, since there the click has to bring the focus.
        if (c.notifyId != CTL_EDIT_NOTIFY_FOCUS_GAINED)
            FrameSetFocus(field);
        // Typing "a" opens the popup with "ab" in advance. One case then goes on typing, and the
        // other takes the suggestion with Down and Enter.
        if (c.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Type(u"a");
        // Takes the place of the fixture's hook, so m_notes gets nothing here. The frame id is
        // captured by value, and the field is destroyed while it is still sending, so its code
        // must not touch the frame after the call returns.
        inputtest::GetHarness().onMessage = [field, id = c.notifyId](FrameId, uint32_t msgId,
                                                                     const void* msg) {
            if (msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(msg)->childId == field &&
                static_cast<const FrameMsgNotify*>(msg)->notifyId == id)
                FrameDestroy(field);
        };
        c.act(this, field);
        EXPECT_FALSE(FrameExists(field)) << c.notifyId;
        inputtest::GetHarness().onMessage = nullptr;
    }
}

// A dialog over CtlDefDlgProc. Under this parent, Tab moves the focus to the next control, where
// the fixture's dialog just hears a TAB notification.
int DialogProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefDlgProc;
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(CtlEditTest, InADialogTabAndShiftTabMoveTheFocusBetweenFields) {
    const FrameId dialog = FrameCreate(0, 0, 0, DialogProc, 0, nullptr);
    FrameSetRectAnchored(dialog, {100, 500}, {400, 200}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    const FrameId first = FrameCreate(dialog, 0, 1, CtlEditProc, 0, nullptr);
    const FrameId second = FrameCreate(dialog, 0, 2, CtlEditProc, 0, nullptr);
    FrameSetRectAnchored(first, {10, 100}, {200, 24}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    FrameSetRectAnchored(second, {10, 50}, {200, 24}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    FrameLayoutPass();
    EXPECT_TRUE(CtlIsFocusable(first));
    FrameSetFocus(first);
    Keys("Tab");
    EXPECT_TRUE(FrameHasFocus(second));
    Keys("S+Tab");
    EXPECT_TRUE(FrameHasFocus(first));
}

// A part with no behavior of its own; it serves to show that a procedure named in the look is
// used.
int EntryPartProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

// A candidate list whose look gives entry and number label procedures.
int PartsCandProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlImeCandProc;
    if (hdr.msgId == CTL_IME_MSG_GET_PART_PROCS) {
        CtlImePartProcs& parts = *static_cast<CtlImePartProcs*>(reply);
        parts.entry = EntryPartProc;
        parts.numberLabel = EntryPartProc;
        // Returning here ends the message, so the base list doesn't get to write over the two
        // procedures.
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(CtlEditTest, TheInputMethodWindowsReadOnlyWhatTheirBlocksHoldAndUseTheLooksParts) {
    const FrameId list = FrameCreate(m_dlg, FRAME_STYLE_POPUP, 9, PartsCandProc, 0, nullptr);
    // The literal holds "ab", "c" and "d", each with a terminator: 7 units, 14 bytes. The block
    // states 12 bytes, so the last terminator lies outside what may be read.
    const char16_t strings[] = u"ab\0c\0d";
    // Four strings stated, three in the bytes, the last cut short without its terminator.
    const FrameMsgImeCandidates block = {1, 4, 0, 1, 0, 9, 4, sizeof(strings) - sizeof(char16_t), strings};
    FrameSendMessage(list, CTL_IME_MSG_SET_CANDIDATES, &block, nullptr);
    EXPECT_NE(0u, FrameGetChild(list, 0));
    EXPECT_NE(0u, FrameGetChild(list, 2));
    // Entries 0 to 2 exist, "d" included, and there is no fourth in spite of the four stated.
    EXPECT_EQ(0u, FrameGetChild(list, 3));
    EXPECT_NE(0u, FrameGetChild(list, 0x102));

    // A reading window shows the cells its bytes hold, whatever the count says.
    const char16_t twoCells[] = {u'x', 0, u'y', 0};
    const FrameMsgImeReading stated = {1, 5, 0xFFFFFFFF, sizeof(twoCells), twoCells};
    const FrameMsgImeReading exact = {1, 2, 0xFFFFFFFF, sizeof(twoCells), twoCells};
    // The first block is passed as the creation parameter, the second by message; the two differ
    // in the stated count alone, 2 against 5.
    const FrameId reading = FrameCreate(m_dlg, FRAME_STYLE_POPUP, 10, CtlImeReadingProc,
                                        reinterpret_cast<uintptr_t>(&exact), nullptr);
    FrameSize exactSize = {0, 0};
    FrameMeasureUnbounded(&exactSize, reading);
    FrameSendMessage(reading, CTL_IME_MSG_SET_READING, &stated, nullptr);
    FrameSize statedSize = {0, 0};
    FrameMeasureUnbounded(&statedSize, reading);
    EXPECT_EQ(exactSize.width, statedSize.width);
    // Rules out that the widths were equal because both were 0.
    EXPECT_GT(exactSize.width, 0);
}

// A game's look over the auto-completing edit: it answers what the field asks.
int CustomPartProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlImeCandProc;
    return FrameDefProc(hdr, msg, reply);
}

int CustomPopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

constexpr uint32_t CUSTOM_TEXT_COLOR = 0xFF102030u;

// The look messages are answered in two ways. Text look and popup look return 1 at once, so the
// base doesn't see them, while the tip and the input method procedures are filled in and the
// message still goes down to the base.
int LookProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlEditAutocompleteProc;
        break;
    case CTL_EDIT_MSG_GET_TEXT_LOOK:
        static_cast<CtlEditTextLook*>(reply)->color = CUSTOM_TEXT_COLOR;
        return 1;
    case CTL_EDIT_MSG_GET_TOOLTIP:
        *static_cast<CtlEditTooltip*>(reply) = {u"tip", CustomPopupProc};
        break;
    case CTL_EDIT_MSG_GET_IME_PROCS:
        // Just the list's procedure is set; the other members keep what the asker put there.
        static_cast<CtlEditImeProcs*>(reply)->candidateList = CustomPartProc;
        break;
    case CTL_EDIT_MSG_GET_POPUP_LOOK:
        *static_cast<CtlEditPopupLook*>(reply) = {nullptr, CustomPopupProc, 7, 10, 0, 3, 0};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

TEST_F(CtlEditTest, TheClassesAboveGiveTheTextLookTheTipTheInputMethodWindowsAndThePopupLook) {
    const FrameId field = MakeEdit(LookProc, 0);
    m_edit = field;
    EXPECT_TRUE(FrameHasTip(field));
    CtlEditSetText(field, u"x");
    ICtlEditPlan plan;
    ICtlEditGetPlan(field, 192, 20, &plan);
    ASSERT_EQ(1u, Runs(plan).size());
    EXPECT_EQ(CUSTOM_TEXT_COLOR, Runs(plan)[0].second);

    FrameSetFocus(field);
    const uint32_t words[8] = {1, 1, 0, 0, 0, 9, 1, 4};
    uint8_t block[sizeof(words) + 4] = {};
    memcpy(block, words, sizeof(words));
    // The rest of the block is zero, so on a little-endian machine this one byte gives the
    // character and its terminator in the 4 bytes stated.
    block[sizeof(words)] = 'a';
    Deliver(EVENT_IME_CANDIDATE_OPEN, sizeof(block), block);
    const FrameId list = FrameGetChild(field, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(0u, list);
    EXPECT_TRUE(FrameHasClass(list, CustomPartProc));
    Deliver(EVENT_IME_CANDIDATE_CLOSE, 0, nullptr);

    const char16_t* const names[] = {u"xavier"};
    CtlEditAutocompleteSetWords(field, 1, names);
    // The field still holds "x". It is emptied so that the typed "x" is the whole text and matches
    // "xavier".
    CtlEditSetText(field, u"");
    Type(u"x");
    const FrameId popup = CtlEditAutocompleteGetPopup(field);
    ASSERT_NE(0u, popup);
    EXPECT_TRUE(FrameHasClass(popup, CustomPopupProc));
    FrameLayoutPass();
    // Against the field's outer rectangle: 7 right of its left edge, its
    // right edge 3 beyond the field's (10 wider less the inset), 3 below it.
    const FrameRect fieldRect = OuterRect(field);
    const FrameRect popupRect = OuterRect(popup);
    EXPECT_EQ(fieldRect.x0 + 7, popupRect.x0);
    // With the field 200 wide, the popup is 200 - 7 + 10 = 203 wide.
    EXPECT_EQ(fieldRect.x1 - fieldRect.x0 - 7 + 10, popupRect.x1 - popupRect.x0);
    EXPECT_EQ(fieldRect.y0 - 3, popupRect.y1);
}

} // namespace
