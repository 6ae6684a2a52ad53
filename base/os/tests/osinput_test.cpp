/*
 * Feeds made-up SDL events and raw records into the input queue and compares the messages read
 * back, while recorders stand in for the mouse calls and the window destruction. The fixture
 * installs the recorders before a test and resets the input state after it, because the queue, the
 * held buttons and the mouse lock outlive a single call. A table covers the translation of events;
 * the tests after it cover capture, mouse lock, the way records age out of the queue from flip to
 * flip, and the ownership of a record's block. The keyboard queries at the end work on states
 * passed in or tracked by hand and use no fixture.
 */
#include <gtest/gtest.h>

#include "base/os/core/mem.h"
#include "base/os/osinput.h"
#include "base/os/osinputint.h"
#include "base/os/osinputsdl.h"
#include "tests/support/testosinput.h"

#include <string>
#include <vector>

using namespace osinputtest;

namespace {

// ---------------------------------------------------------------------------
// The window system's side, recorded

std::vector<std::string> s_calls;
// What the fake calls answer. SetUp does not restore these two, so a test that clears one has to
// set it again before it ends, or the next lock fails for no visible reason.
bool s_relativeWorks = true;
bool s_mouseInWindow = true;

void FakeCapture(bool on) {
    s_calls.push_back(on ? "capture" : "release");
}

bool FakeSetRelative(bool on) {
    s_calls.push_back(on ? "relative on" : "relative off");
    return s_relativeWorks;
}

// Fills in the position even when it reports the mouse as outside the window. Window 3 at 140, 90
// is the place to which a later unlock must warp the cursor.
bool FakeGetPosition(uint32_t* window, int32_t* x, int32_t* y) {
    s_calls.push_back("position");
    *window = 3;
    *x = 140;
    *y = 90;
    return s_mouseInWindow;
}

void FakeWarp(uint32_t window, int32_t x, int32_t y) {
    s_calls.push_back("warp " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y));
}

constexpr IOsInputMouseCalls s_fakeMouse = {FakeCapture, FakeSetRelative, FakeGetPosition, FakeWarp};

// Windows in the order of their destruction; one destroyed twice shows up as an extra entry.
std::vector<uint32_t> s_destroyed;

void RecordDestroy(uint32_t window) {
    s_destroyed.push_back(window);
}

class OsInput : public testing::Test {
protected:
    void SetUp() override {
        // Both logs start empty, so a call list compared in a test holds that test's own calls
        // alone.
        s_calls.clear();
        s_destroyed.clear();
        IOsInputSetMouseCalls(&s_fakeMouse);
        OsInputSetDestroyWindowProc(RecordDestroy);
    }
    void TearDown() override {
        // The reset comes before the recorders are taken out, so whatever it may ask of the mouse
        // or the windows still ends in the logs and not at the real window system.
        IOsInputReset();
        IOsInputSetMouseCalls(nullptr);
        OsInputSetDestroyWindowProc(nullptr);
    }
};

void PostAll(const std::vector<SDL_Event>& events) {
    // Nothing is read between the posts, so the events of one call are queued together and their
    // order is tested along with their translation.
    for (const SDL_Event& event : events)
        OsInputPostEvent(event);
}

// A state record of the input-method layer: source 0 (x), conversion,
// language.
OsInputMsg ImeState(uint32_t conversion, uint32_t language) {
    // Msg is not enough for this kind: the state record also sets x, which holds the source.
    OsInputMsg msg = Msg(OS_INPUT_IME_STATE, conversion, language);
    msg.x = 0;
    return msg;
}

uint32_t Unsigned(int32_t value) {
    // The wheel's signed amount travels in an unsigned field: -240 becomes 0xFFFFFF10, its 32-bit
    // two's complement.
    return (uint32_t)value;
}

// ---------------------------------------------------------------------------
// From SDL events to input records

struct TranslationCase {
    // Shown in the trace when the row fails, so it states the rule that the row checks.
    const char* name;
    std::vector<SDL_Event> events;
    // Must match in number and order. An event that makes no record is simply absent here, as with
    // the press of button 6.
    std::vector<OsInputMsg> records;
};

// Some rows worked out: the wheel gives steps times 120 held to the signed 16-bit range, so 1000
// steps, 120000, become 32767 and -1000 become -32768; a flipped wheel changes the sign, and
// sideways steps make nothing. Click counts 2 and 4 are double clicks, 1 and 3 are not. U+1F600
// arrives as 0xD83D and then 0xDE00. The input method's 0x40004E2D splits into the unit 0x4E2D and
// the flag 0x4000. F1 to F12 run from 32 to 43.
const TranslationCase kTranslations[] = {
    {"right Alt is a key of its own, not the Alt modifier",
     {KeyDown(SDL_SCANCODE_RALT, KMOD_RALT), KeyUp(SDL_SCANCODE_RALT), KeyDown(SDL_SCANCODE_LALT, KMOD_LALT)},
     {Msg(OS_INPUT_KEY_DOWN, OS_KEY_RIGHT_ALT, 0), Msg(OS_INPUT_KEY_UP, OS_KEY_RIGHT_ALT, 0x4000),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_ALT, 0)}},
    {"Control sides differ, Shift sides do not",
     {KeyDown(SDL_SCANCODE_LCTRL), KeyDown(SDL_SCANCODE_RCTRL), KeyDown(SDL_SCANCODE_LSHIFT),
      KeyDown(SDL_SCANCODE_RSHIFT)},
     {Msg(OS_INPUT_KEY_DOWN, OS_KEY_CONTROL, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_RIGHT_CONTROL, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_SHIFT, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_SHIFT, 0)}},
    {"the numeric pad keeps its codes apart from the navigation block",
     {KeyDown(SDL_SCANCODE_KP_7), KeyDown(SDL_SCANCODE_HOME), KeyDown(SDL_SCANCODE_KP_ENTER),
      KeyDown(SDL_SCANCODE_RETURN), KeyDown(SDL_SCANCODE_KP_PERIOD), KeyDown(SDL_SCANCODE_DELETE),
      KeyDown(SDL_SCANCODE_KP_DIVIDE), KeyDown(SDL_SCANCODE_SLASH), KeyDown(SDL_SCANCODE_KP_5),
      KeyDown(SDL_SCANCODE_KP_0), KeyDown(SDL_SCANCODE_KP_9), KeyDown(SDL_SCANCODE_KP_PLUS),
      KeyDown(SDL_SCANCODE_KP_MINUS), KeyDown(SDL_SCANCODE_KP_MULTIPLY), KeyDown(SDL_SCANCODE_NUMLOCKCLEAR)},
     {Msg(OS_INPUT_KEY_DOWN, 102, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_HOME, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_PAD_ENTER, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_RETURN, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_PAD_DECIMAL, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_DELETE, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_PAD_DIVIDE, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_SLASH, 0),
      Msg(OS_INPUT_KEY_DOWN, 100, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_PAD_0, 0), Msg(OS_INPUT_KEY_DOWN, 104, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_PAD_ADD, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_PAD_SUBTRACT, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_PAD_MULTIPLY, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_NUM_LOCK, 0)}},
    {"letters, digits, function keys and the rest of the table",
     {KeyDown(SDL_SCANCODE_A), KeyDown(SDL_SCANCODE_Z), KeyDown(SDL_SCANCODE_0), KeyDown(SDL_SCANCODE_1),
      KeyDown(SDL_SCANCODE_9), KeyDown(SDL_SCANCODE_F1), KeyDown(SDL_SCANCODE_F12),
      KeyDown(SDL_SCANCODE_APOSTROPHE), KeyDown(SDL_SCANCODE_GRAVE), KeyDown(SDL_SCANCODE_NONUSHASH),
      KeyDown(SDL_SCANCODE_UP), KeyDown(SDL_SCANCODE_LANG1), KeyDown(SDL_SCANCODE_LANG2)},
     {Msg(OS_INPUT_KEY_DOWN, 65, 0), Msg(OS_INPUT_KEY_DOWN, 90, 0), Msg(OS_INPUT_KEY_DOWN, 48, 0),
      Msg(OS_INPUT_KEY_DOWN, 49, 0), Msg(OS_INPUT_KEY_DOWN, 57, 0), Msg(OS_INPUT_KEY_DOWN, 32, 0),
      Msg(OS_INPUT_KEY_DOWN, 43, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_APOSTROPHE, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_GRAVE, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_BACKSLASH, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_UP, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_HANGUL, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_HANJA, 0)}},
    {"keys outside the table share one code",
     {KeyDown(SDL_SCANCODE_F13), KeyDown(SDL_SCANCODE_LGUI), KeyDown(SDL_SCANCODE_NONUSBACKSLASH),
      KeyDown(SDL_SCANCODE_PAUSE), KeyDown((SDL_Scancode)600)},
     {Msg(OS_INPUT_KEY_DOWN, OS_KEY_OTHER, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_OTHER, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_OTHER, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_OTHER, 0),
      Msg(OS_INPUT_KEY_DOWN, OS_KEY_OTHER, 0)}},
    {"Print Screen, pressed or released alone",
     {KeyDown(SDL_SCANCODE_PRINTSCREEN), KeyUp(SDL_SCANCODE_PRINTSCREEN), KeyUp(SDL_SCANCODE_PRINTSCREEN)},
     {Msg(OS_INPUT_KEY_DOWN, OS_KEY_PRINT_SCREEN, 0), Msg(OS_INPUT_KEY_UP, OS_KEY_PRINT_SCREEN, 0x4000),
      Msg(OS_INPUT_KEY_UP, OS_KEY_PRINT_SCREEN, 0x4000)}},
    {"auto-repeat flags the key and its character; a release is always flagged",
     {KeyDown(SDL_SCANCODE_A), Text("a"), KeyDown(SDL_SCANCODE_A, KMOD_NONE, 1), Text("a"),
      KeyUp(SDL_SCANCODE_A), Text("b")},
     {Msg(OS_INPUT_KEY_DOWN, 65, 0), Msg(OS_INPUT_CHAR, u'a', 0), Msg(OS_INPUT_KEY_DOWN, 65, 0x4000),
      Msg(OS_INPUT_CHAR, u'a', 0x4000), Msg(OS_INPUT_KEY_UP, 65, 0x4000), Msg(OS_INPUT_CHAR, u'b', 0)}},
    {"characters as UTF-16 units, two for one beyond the BMP",
     {Text("a\xC3\xA9\xE2\x82\xAC"), Text("\xF0\x9F\x98\x80")},
     {Msg(OS_INPUT_CHAR, u'a', 0), Msg(OS_INPUT_CHAR, 0xE9, 0), Msg(OS_INPUT_CHAR, 0x20AC, 0),
      Msg(OS_INPUT_CHAR, 0xD83D, 0), Msg(OS_INPUT_CHAR, 0xDE00, 0)}},
    {"control characters and DEL make no record",
     {Text("\t\x7F\r "), Text("\x1F")},
     {Msg(OS_INPUT_CHAR, u' ', 0)}},
    {"Alt+F4 and Alt+Return reach the system; with Control they are keys",
     {KeyDown(SDL_SCANCODE_F4, KMOD_LALT), KeyDown(SDL_SCANCODE_RETURN, KMOD_RALT),
      KeyDown(SDL_SCANCODE_F4, KMOD_LALT | KMOD_LCTRL), KeyDown(SDL_SCANCODE_KP_ENTER, KMOD_LALT),
      KeyUp(SDL_SCANCODE_F4, KMOD_LALT), KeyDown(SDL_SCANCODE_F4)},
     {Msg(OS_INPUT_KEY_DOWN, OS_KEY_F4, 0), Msg(OS_INPUT_KEY_DOWN, OS_KEY_PAD_ENTER, 0),
      Msg(OS_INPUT_KEY_UP, OS_KEY_F4, 0x4000), Msg(OS_INPUT_KEY_DOWN, OS_KEY_F4, 0)}},
    {"mouse buttons 0 to 4; no others",
     {Press(SDL_BUTTON_LEFT, 10, 20), Press(SDL_BUTTON_MIDDLE, 11, 21), Press(SDL_BUTTON_RIGHT, 12, 22),
      Press(SDL_BUTTON_X1, 13, 23), Press(SDL_BUTTON_X2, 14, 24), Press(6, 15, 25),
      Release(SDL_BUTTON_X2, 16, 26), Release(SDL_BUTTON_LEFT, -3, -4), Release(7, 1, 1)},
     {MsgAt(OS_INPUT_BUTTON_DOWN, 10, 20, 0, 0), MsgAt(OS_INPUT_BUTTON_DOWN, 11, 21, 1, 0),
      MsgAt(OS_INPUT_BUTTON_DOWN, 12, 22, 2, 0), MsgAt(OS_INPUT_BUTTON_DOWN, 13, 23, 3, 0),
      MsgAt(OS_INPUT_BUTTON_DOWN, 14, 24, 4, 0), MsgAt(OS_INPUT_BUTTON_UP, 16, 26, 4, 0),
      MsgAt(OS_INPUT_BUTTON_UP, -3, -4, 0, 0)}},
    {"every second press of a click series is a double click",
     {Press(SDL_BUTTON_LEFT, 5, 6, 1), Release(SDL_BUTTON_LEFT, 5, 6), Press(SDL_BUTTON_LEFT, 5, 6, 2),
      Release(SDL_BUTTON_LEFT, 5, 6), Press(SDL_BUTTON_RIGHT, 5, 6, 3), Press(SDL_BUTTON_MIDDLE, 5, 6, 4)},
     {MsgAt(OS_INPUT_BUTTON_DOWN, 5, 6, 0, 0), MsgAt(OS_INPUT_BUTTON_UP, 5, 6, 0, 0),
      MsgAt(OS_INPUT_BUTTON_DOWN, 5, 6, 0, 1), MsgAt(OS_INPUT_BUTTON_UP, 5, 6, 0, 0),
      MsgAt(OS_INPUT_BUTTON_DOWN, 5, 6, 2, 0), MsgAt(OS_INPUT_BUTTON_DOWN, 5, 6, 1, 1)}},
    {"the wheel reports 120 a step at the mouse",
     {Wheel(0, 1, 30, 40), Wheel(0, -2, 31, 41), Wheel(0, 1, 32, 42, SDL_MOUSEWHEEL_FLIPPED),
      Wheel(3, 0, 1, 1), Wheel(0, 1000, 0, 0), Wheel(0, -1000, 0, 0)},
     {MsgAt(OS_INPUT_WHEEL, 30, 40, 120), MsgAt(OS_INPUT_WHEEL, 31, 41, Unsigned(-240)),
      MsgAt(OS_INPUT_WHEEL, 32, 42, Unsigned(-120)), MsgAt(OS_INPUT_WHEEL, 0, 0, 32767),
      MsgAt(OS_INPUT_WHEEL, 0, 0, Unsigned(-32768))}},
    {"motion reports the client position",
     {Motion(300, -2, 5, 6), Motion(0, 0, -300, 2)},
     {MsgAt(OS_INPUT_MOUSE_MOVE, 300, -2), MsgAt(OS_INPUT_MOUSE_MOVE, 0, 0)}},
    {"window position and client size",
     {Window(SDL_WINDOWEVENT_MOVED, -5, 30), Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600),
      Window(SDL_WINDOWEVENT_RESIZED, 800, 600), Window(SDL_WINDOWEVENT_SHOWN)},
     {MsgAt(OS_INPUT_WINDOW_MOVE, -5, 30), MsgAt(OS_INPUT_CLIENT_SIZE, 800, 600)}},
    {"gaining and losing the focus activate and deactivate the program and the window",
     {Window(SDL_WINDOWEVENT_FOCUS_GAINED), Window(SDL_WINDOWEVENT_FOCUS_LOST)},
     {Msg(OS_INPUT_APP_ACTIVATE, 1), Msg(OS_INPUT_WINDOW_ACTIVATE, 1), Msg(OS_INPUT_FOCUS_GAINED),
      Msg(OS_INPUT_WINDOW_ACTIVATE, 0), Msg(OS_INPUT_APP_ACTIVATE, 0), Msg(OS_INPUT_FOCUS_LOST)}},
    {"a focus lost with a button held loses the capture once",
     {Press(SDL_BUTTON_RIGHT, 1, 2), Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_FOCUS_LOST)},
     {MsgAt(OS_INPUT_BUTTON_DOWN, 1, 2, 2, 0), Msg(OS_INPUT_CAPTURE_LOST), Msg(OS_INPUT_WINDOW_ACTIVATE, 0),
      Msg(OS_INPUT_APP_ACTIVATE, 0), Msg(OS_INPUT_FOCUS_LOST), Msg(OS_INPUT_WINDOW_ACTIVATE, 0),
      Msg(OS_INPUT_APP_ACTIVATE, 0), Msg(OS_INPUT_FOCUS_LOST)}},
    {"leaving the window clears every field",
     {Motion(9, 9, 1, 1), Window(SDL_WINDOWEVENT_LEAVE)},
     {MsgAt(OS_INPUT_MOUSE_MOVE, 9, 9), OsInputMsg{OS_INPUT_MOUSE_LEAVE, 0, 0, 0, 0, nullptr}}},
    {"devices arriving and leaving",
     {Plain(SDL_AUDIODEVICEADDED), Plain(SDL_JOYDEVICEREMOVED), Plain(SDL_JOYDEVICEADDED),
      Plain(SDL_AUDIODEVICEREMOVED), Plain(SDL_CONTROLLERDEVICEADDED)},
     {Msg(OS_INPUT_DEVICE_CHANGE, 1), Msg(OS_INPUT_DEVICE_CHANGE, 0), Msg(OS_INPUT_DEVICE_CHANGE, 1),
      Msg(OS_INPUT_DEVICE_CHANGE, 0)}},
    {"the driver's and the input method's own messages",
     {User(OS_MSG_DEVICE_RESET_REQUEST), User(OS_MSG_DEVICE_RESET_DONE),
      User(OS_MSG_IME_CHAR, (int32_t)(0x4000'0000 | 0x4E2D)), User(OS_MSG_IME_CHAR, 0x263A),
      User(OS_MSG_IME_CHAR, 13), User(OS_MSG_IME_CHAR, 127), User(0x8010)},
     {Msg(OS_INPUT_DEVICE_RESET_REQUEST), Msg(OS_INPUT_DEVICE_RESET_DONE),
      Msg(OS_INPUT_IME_CHAR, 0x4E2D, 0x4000), Msg(OS_INPUT_IME_CHAR, 0x263A, 0)}},
    {"the layout change reports the input method's state, the reading's close is a record of its own; an "
     "empty composition with none shown, a record without its block and quit (the pump's) make none",
     {Plain(SDL_KEYMAPCHANGED), Plain(SDL_TEXTEDITING), User(OS_MSG_IME_RECORD), User(OS_MSG_IME_LAST),
      Plain(SDL_QUIT), Plain(SDL_CLIPBOARDUPDATE)},
     {ImeState(0, 0), Msg(OS_INPUT_IME_READING_CLOSE)}},
};

TEST_F(OsInput, SdlEventsBecomeRecords) {
    for (const TranslationCase& test : kTranslations) {
        SCOPED_TRACE(test.name);
        PostAll(test.events);
        EXPECT_EQ(test.records, ReadAll());
        // Rows may end with buttons held: the one for mouse buttons leaves middle, right and X1
        // down. Without the reset, the next focus loss would bring a capture-lost record that its
        // row does not expect.
        IOsInputReset();
    }
}

TEST_F(OsInput, FieldsAKindDoesNotSetKeepTheirValues) {
    PostAll({Motion(50, 60, 1, 1), KeyDown(SDL_SCANCODE_B), Window(SDL_WINDOWEVENT_FOCUS_GAINED)});
    // One message serves for all three reads on purpose. The key record writes its kind and values
    // but no position, so the 50, 60 of the motion still stands after the key and after the
    // activation; a fresh message for each read would hide this.
    OsInputMsg msg{};
    ASSERT_TRUE(OsInputGetMessage(&msg));
    ASSERT_TRUE(OsInputGetMessage(&msg));
    EXPECT_EQ((OsInputMsg{OS_INPUT_KEY_DOWN, 50, 60, 66, 0, nullptr}), msg);
    ASSERT_TRUE(OsInputGetMessage(&msg));
    EXPECT_EQ((OsInputMsg{OS_INPUT_APP_ACTIVATE, 50, 60, 1, 0, nullptr}), msg);
}

TEST_F(OsInput, PlainWindowsTranslateAtOnceAndShareTheHeldButtons) {
    // This path goes round the queue: the event is split into records in the caller's array, and
    // the caller translates them one by one. The array needs room for the largest split, and the
    // focus loss below already takes four.
    OsInputRecord records[OS_INPUT_EVENT_RECORDS];
    const unsigned count = OsInputEventToRecords(Press(SDL_BUTTON_LEFT, 7, 8), records);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(OS_MSG_BUTTON_DOWN, records[0].message);
    OsInputMsg msg = Untouched();
    EXPECT_TRUE(OsInputTranslateMessage(records[0], &msg));
    EXPECT_EQ(MsgAt(OS_INPUT_BUTTON_DOWN, 7, 8, 0, 0), msg);

    // The game window's lost capture sees the plain window's press.
    OsInputPostEvent(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    // The press was never posted to the queue, yet the focus loss that was posted reports a lost
    // capture first. The held buttons are therefore one state for both paths.
    EXPECT_EQ(Msg(OS_INPUT_CAPTURE_LOST), ReadAll().at(0));
    EXPECT_EQ(0u, OsInputEventToRecords(Plain(SDL_QUIT), records));
    // Four raw records, one more than the three messages that the table expects from a focus loss
    // with no button held.
    EXPECT_EQ(4u, OsInputEventToRecords(Window(SDL_WINDOWEVENT_FOCUS_LOST), records));
}

TEST_F(OsInput, CaptureIsHeldWhileAnyButtonIs) {
    // The left press captures. The right press adds no call, and the left release gives nothing
    // back because the right button is still down.
    PostAll({Press(SDL_BUTTON_LEFT), Press(SDL_BUTTON_RIGHT), Release(SDL_BUTTON_LEFT)});
    ReadAll();
    EXPECT_EQ(std::vector<std::string>{"capture"}, s_calls);
    // The right release is the last one and releases the capture, and the middle press takes it
    // again. The focus loss then forgets the middle button without a release call, so the left
    // press counts as a first press and captures once more.
    PostAll({Release(SDL_BUTTON_RIGHT), Press(SDL_BUTTON_MIDDLE), Window(SDL_WINDOWEVENT_FOCUS_LOST),
             Press(SDL_BUTTON_LEFT)});
    ReadAll();
    EXPECT_EQ((std::vector<std::string>{"capture", "release", "capture", "capture"}), s_calls);
}

// ---------------------------------------------------------------------------
// Mouse lock

TEST_F(OsInput, LockedMouseReportsMovementInRelativeMode) {
    // The position is asked for before relative mode goes on, since it is the place to which the
    // unlock puts the cursor back.
    ASSERT_TRUE(OsInputLockMouse());
    EXPECT_EQ((std::vector<std::string>{"position", "relative on"}), s_calls);
    // Locking a locked mouse succeeds but makes no further call. A second position query here
    // could overwrite the place to return to.
    EXPECT_TRUE(OsInputLockMouse());
    EXPECT_EQ(2u, s_calls.size());

    // The movement, wherever the held cursor is; nothing warps the cursor meanwhile.
    PostAll({Motion(400, 300, -12, 7), Motion(400, 300, 0, 0), Press(SDL_BUTTON_LEFT, 400, 300)});
    // Under the lock a move carries the relative part, -12 and 7, and not the position 400, 300. A
    // movement of zero still makes a record, and a button keeps reporting the position.
    EXPECT_EQ((std::vector<OsInputMsg>{MsgAt(OS_INPUT_MOUSE_MOVE, -12, 7), MsgAt(OS_INPUT_MOUSE_MOVE, 0, 0),
                                       MsgAt(OS_INPUT_BUTTON_DOWN, 400, 300, 0, 0)}),
              ReadAll());
    EXPECT_EQ((std::vector<std::string>{"position", "relative on", "capture"}), s_calls);

    s_calls.clear();
    OsInputUnlockMouse();
    // Relative mode must be off before the cursor is warped, and the warp uses the window and
    // position saved at the lock.
    EXPECT_EQ((std::vector<std::string>{"relative off", "warp 3 140 90"}), s_calls);
    // With no lock to end, the unlock makes no call. Another warp would pull the cursor away from
    // wherever the user has moved it since.
    OsInputUnlockMouse();
    EXPECT_EQ(2u, s_calls.size());
    // Moves are positions again: 401, 299 is expected and not the relative 1, -1.
    OsInputPostEvent(Motion(401, 299, 1, -1));
    EXPECT_EQ(std::vector<OsInputMsg>{MsgAt(OS_INPUT_MOUSE_MOVE, 401, 299)}, ReadAll());
}

TEST_F(OsInput, MouseLockFailsWithoutRelativeModeOrWindow) {
    // The position query still succeeds here, so this failed lock logs two calls, the query and
    // the attempt at relative mode.
    s_relativeWorks = false;
    EXPECT_FALSE(OsInputLockMouse());
    s_relativeWorks = true;
    // With the mouse outside the window the lock gives up after the query and does not touch
    // relative mode, which adds just one call to the list.
    s_mouseInWindow = false;
    EXPECT_FALSE(OsInputLockMouse());
    s_mouseInWindow = true;
    EXPECT_EQ((std::vector<std::string>{"position", "relative on", "position"}), s_calls);

    // A failed lock leaves nothing to undo. The unlock makes no call, so the count stays at three,
    // and motion is still reported as a position.
    OsInputUnlockMouse();
    OsInputPostEvent(Motion(10, 20, 3, 4));
    EXPECT_EQ(std::vector<OsInputMsg>{MsgAt(OS_INPUT_MOUSE_MOVE, 10, 20)}, ReadAll());
    EXPECT_EQ(3u, s_calls.size());
}

// ---------------------------------------------------------------------------
// The queue

OsInputRecord Record(uint32_t message, uint32_t value = 0, void* block = nullptr) {
    // Zeroed first, so fields that the helper does not set are the same in each record.
    OsInputRecord record{};
    record.window = WINDOW;
    record.message = message;
    record.value = value;
    // Posting hands the block over with the record, so a test passes a fresh allocation and does
    // not free it itself unless it gets the block back from a read.
    record.block = block;
    return record;
}

// Device notices are the easiest records to tell apart: value 1 or 0.
void PostDevice(uint32_t value) {
    // Checks the result too, so a refused record fails here and not as a puzzling gap in a later
    // read.
    EXPECT_TRUE(OsInputPostRecord(Record(OS_MSG_DEVICE_CHANGE, value)));
}

TEST_F(OsInput, RecordsComeBackInOrder) {
    // Records made from events and records posted directly go through the same queue, so the
    // device notice comes out between the key release and the new size.
    PostAll({KeyDown(SDL_SCANCODE_Q), Text("q"), KeyUp(SDL_SCANCODE_Q)});
    PostDevice(1);
    OsInputPostEvent(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
    EXPECT_EQ((std::vector<OsInputMsg>{Msg(OS_INPUT_KEY_DOWN, 81, 0), Msg(OS_INPUT_CHAR, u'q', 0),
                                       Msg(OS_INPUT_KEY_UP, 81, 0x4000), Msg(OS_INPUT_DEVICE_CHANGE, 1),
                                       MsgAt(OS_INPUT_CLIENT_SIZE, 640, 480)}),
              ReadAll());
    // Reading an empty queue returns false and leaves the message as it was. A caller has to go by
    // the result, for the fields may still hold an older record.
    OsInputMsg msg = Untouched();
    EXPECT_FALSE(OsInputGetMessage(&msg));
    EXPECT_EQ(Untouched(), msg);
}

TEST_F(OsInput, UnreadRecordsLeaveAtTheSecondFlip) {
    // A flip removes what was already waiting at the flip before it. The notice 1 has waited
    // through the first flip and goes at the second; 0 arrived between the two and has seen only
    // one.
    PostDevice(1);
    OsInputFlipQueue(WINDOW);
    PostDevice(0);
    OsInputFlipQueue(WINDOW); // the first record leaves, the second stays one flip more
    EXPECT_EQ(std::vector<OsInputMsg>{Msg(OS_INPUT_DEVICE_CHANGE, 0)}, ReadAll());

    // The read above emptied the queue, so the counting begins anew, and two flips with nothing
    // posted between them remove both notices.
    PostDevice(1);
    PostDevice(0);
    OsInputFlipQueue(WINDOW);
    OsInputFlipQueue(WINDOW);
    EXPECT_TRUE(ReadAll().empty());
}

TEST_F(OsInput, ReadRecordsLeaveAtTheNextFlip) {
    // Of three records one is read. The first flip takes that one out and counts two left over,
    // the new 0 queues behind them, and the second flip removes exactly those two.
    PostDevice(1);
    PostDevice(0);
    PostDevice(1);
    OsInputMsg msg{};
    ASSERT_TRUE(OsInputGetMessage(&msg));
    OsInputFlipQueue(WINDOW); // removes the one read
    PostDevice(0);
    OsInputFlipQueue(WINDOW); // removes the two unread from before the first flip
    EXPECT_EQ(std::vector<OsInputMsg>{Msg(OS_INPUT_DEVICE_CHANGE, 0)}, ReadAll());
}

TEST_F(OsInput, AQueueReadToTheEndStartsAfresh) {
    // The first flip counts one record left over, and the read then takes it. Were that count
    // still one at the second flip, the flip would throw out the new notice after a single flip
    // and the last read would find nothing.
    PostDevice(1);
    OsInputFlipQueue(WINDOW);
    ReadAll();
    PostDevice(0);
    OsInputFlipQueue(WINDOW); // the earlier flip's count was dropped with the empty queue
    EXPECT_EQ(std::vector<OsInputMsg>{Msg(OS_INPUT_DEVICE_CHANGE, 0)}, ReadAll());
}

// A close request that nobody reads still takes effect: its window is destroyed when the record is
// dropped at the second flip. The two flips after that find no record and must not destroy window
// 9 again.
TEST_F(OsInput, AnUnreadCloseDestroysTheWindowWhenItLeaves) {
    OsInputPostEvent(Window(SDL_WINDOWEVENT_CLOSE, 0, 0, 9));
    OsInputFlipQueue(9);
    EXPECT_TRUE(s_destroyed.empty());
    OsInputFlipQueue(9);
    EXPECT_EQ(std::vector<uint32_t>{9}, s_destroyed);
    OsInputFlipQueue(9);
    OsInputFlipQueue(9);
    EXPECT_EQ(1u, s_destroyed.size());
}

TEST_F(OsInput, ACloseQueuedBehindOlderRecordsWaitsForItsOwnSecondFlip) {
    // The notice has one flip behind it when the close is queued, so the next flip drops it alone.
    // Being first in the queue does not make the close due; it goes one flip later, together with
    // the 0 posted behind it.
    PostDevice(1);
    OsInputFlipQueue(9);
    OsInputPostEvent(Window(SDL_WINDOWEVENT_CLOSE, 0, 0, 9));
    PostDevice(0);
    OsInputFlipQueue(9); // the device notice leaves; the close request stays first in the queue
    EXPECT_TRUE(s_destroyed.empty());
    OsInputFlipQueue(9);
    EXPECT_EQ(std::vector<uint32_t>{9}, s_destroyed);
    EXPECT_TRUE(ReadAll().empty());
}

TEST_F(OsInput, ACloseThatIsReadDestroysTheWindowOnce) {
    OsInputPostEvent(Window(SDL_WINDOWEVENT_CLOSE, 0, 0, 4));
    PostDevice(1);
    PostDevice(0);
    OsInputMsg msg = Untouched();
    // One read may use up more than one queued record: it carries out the close by destroying
    // window 4, then goes on to the notice behind it and returns that.
    ASSERT_TRUE(OsInputGetMessage(&msg)); // the close request makes no record
    EXPECT_EQ(Msg(OS_INPUT_DEVICE_CHANGE, 1), msg);
    EXPECT_EQ(std::vector<uint32_t>{4}, s_destroyed);
    // The first flip clears away the records already read, the close among them, and must not
    // destroy window 4 a second time. The unread 0 goes at the second flip, and the third finds an
    // empty queue.
    OsInputFlipQueue(4);
    OsInputFlipQueue(4);
    OsInputFlipQueue(4);
    EXPECT_EQ(1u, s_destroyed.size());
    EXPECT_TRUE(ReadAll().empty());
}

// A block can end in three ways, each tried here: its record is read but yields no message, the
// message passes it to the reader, or the record is dropped unread.
TEST_F(OsInput, BlocksOfRecordsNobodyTakesAreFreed) {
    // Under the leak checker a block left behind fails the test.
    OsInputPostRecord(Record(OS_MSG_IME_RECORD, 0, MEM_ALLOC_ZERO(64)));
    ReadAll(); // a record of no input-method kind: the input method takes none
    OsInputPostRecord(Record(OS_MSG_IME_READING, 0, MEM_ALLOC(64)));
    OsInputPostRecord(Record(OS_MSG_IME_CHAR, 'x'));
    OsInputPostRecord(Record(OS_MSG_IME_RECORD, 0, MEM_ALLOC(24)));
    OsInputMsg msg{};
    ASSERT_TRUE(OsInputGetMessage(&msg));
    EXPECT_EQ(OS_INPUT_IME_READING, msg.kind);
    MemFree(msg.block); // a taken block is the reader's
    ASSERT_TRUE(OsInputGetMessage(&msg));
    EXPECT_EQ(OS_INPUT_IME_CHAR, msg.kind);
    OsInputFlipQueue(WINDOW);
    OsInputFlipQueue(WINDOW); // the unread record leaves with its block
    EXPECT_TRUE(ReadAll().empty());
}

// ---------------------------------------------------------------------------
// Keyboard state

TEST(OsInputKeys, LiveModifiersFollowTheKeyboardState) {
    // One byte for each scancode, nonzero while the key is down, the same form in which SDL gives
    // the keyboard state.
    uint8_t keys[SDL_NUM_SCANCODES] = {};
    for (uint32_t key : {OS_KEY_ALT, OS_KEY_CONTROL, OS_KEY_SHIFT, OS_KEY_SPACE, OS_KEY_RIGHT})
        EXPECT_FALSE(IOsInputIsModifierDownIn(keys, SDL_NUM_SCANCODES, key)) << key;

    struct Case {
        SDL_Scancode scancode;
        uint32_t key;
    };
    // Either side answers for Alt, Control and Shift. The records differ in this, for there right
    // Alt and right Control have codes of their own.
    const Case kCases[] = {
        {SDL_SCANCODE_LALT, OS_KEY_ALT},      {SDL_SCANCODE_RALT, OS_KEY_ALT},
        {SDL_SCANCODE_LCTRL, OS_KEY_CONTROL}, {SDL_SCANCODE_RCTRL, OS_KEY_CONTROL},
        {SDL_SCANCODE_LSHIFT, OS_KEY_SHIFT},  {SDL_SCANCODE_RSHIFT, OS_KEY_SHIFT},
        {SDL_SCANCODE_SPACE, OS_KEY_SPACE},   {SDL_SCANCODE_RIGHT, OS_KEY_RIGHT},
    };
    for (const Case& test : kCases) {
        keys[test.scancode] = 1;
        EXPECT_TRUE(IOsInputIsModifierDownIn(keys, SDL_NUM_SCANCODES, test.key)) << test.scancode;
        // A held key must not make another look held: the question about Space is answered yes
        // only in the row that presses Space.
        EXPECT_EQ(test.key == OS_KEY_SPACE, IOsInputIsModifierDownIn(keys, SDL_NUM_SCANCODES, OS_KEY_SPACE))
            << test.scancode;
        // A state shorter than the scancode does not hold it.
        EXPECT_FALSE(IOsInputIsModifierDownIn(keys, test.scancode, test.key)) << test.scancode;
        // Let go again, so the next row starts with no key down.
        keys[test.scancode] = 0;
    }
    // Keys other than these are not asked about.
    keys[SDL_SCANCODE_LEFT] = 1;
    // The right arrow has to be told from its neighbour: with just the left one down it reads as
    // up.
    EXPECT_FALSE(IOsInputIsModifierDownIn(keys, SDL_NUM_SCANCODES, OS_KEY_RIGHT));

    // These two go by the modifier mask and not by the key array. The right Shift alone is enough,
    // and neither Control nor Caps Lock passes for Shift.
    EXPECT_TRUE(IOsInputIsShiftDownIn(KMOD_RSHIFT, OS_KEY_SHIFT));
    EXPECT_FALSE(IOsInputIsShiftDownIn((SDL_Keymod)(KMOD_CTRL | KMOD_CAPS), OS_KEY_SHIFT));
    EXPECT_TRUE(IOsInputIsCapsLockOnIn(KMOD_CAPS, OS_KEY_CAPS_LOCK));
    EXPECT_FALSE(IOsInputIsCapsLockOnIn(KMOD_SHIFT, OS_KEY_CAPS_LOCK));
}

TEST(OsInputKeysDeathTest, OnlyTheirOwnKeysMayBeAsked) {
    EXPECT_DEATH(OsInputIsModifierDown(OS_KEY_A), "Assertion: No valid case for switch variable 'key'");
    // Right Alt may be held to answer a question about Alt, but it may not itself be asked about.
    EXPECT_DEATH(OsInputIsModifierDown(OS_KEY_RIGHT_ALT), "No valid case for switch variable 'key'");
    EXPECT_DEATH(OsInputIsShiftDown(OS_KEY_CAPS_LOCK), "No valid case for switch variable 'key'");
    EXPECT_DEATH(OsInputIsCapsLockOn(OS_KEY_SHIFT), "No valid case for switch variable 'key'");
}

TEST(OsInputDeathTest, ReadingNeedsARecord) {
    // The pattern ties the abort to the check in osinput.cpp. It leaves the line number open, so
    // edits there do not break the test, and accepts either kind of line ending.
    EXPECT_DEATH(OsInputGetMessage(nullptr), "Assertion: osMsg\r?\nbase/os/osinput\\.cpp\\([0-9]+\\)");
}

TEST(OsInputKeys, CharactersOfTheLayoutsKeys) {
    struct Case {
        SDL_Keycode keycode;
        uint32_t unit;
    };
    // A letter gives its capital, so SDLK_a, 97, becomes 65. Codes beyond ASCII pass unchanged
    // while they fit one UTF-16 unit, as 0xE9 and 0x4E2D do; 0x1F600 would need two units and
    // 0xD800 is half a pair, so both give 0. Keys without a character, such as F1, give 0 as well,
    // and so does Delete although its keycode is 127.
    const Case kCases[] = {
        {SDLK_a, u'A'},      {SDLK_z, u'Z'},      {SDLK_0, u'0'}, {SDLK_SPACE, u' '},  {SDLK_RETURN, u'\r'},
        {SDLK_ESCAPE, 0x1B}, {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},  {SDLK_QUOTE, u'\''}, {0xE9, 0xE9},
        {0x4E2D, 0x4E2D},    {SDLK_DELETE, 0},    {SDLK_F1, 0},   {SDLK_KP_0, 0},      {SDLK_UNKNOWN, 0},
        {0x1F600, 0},        {0xD800, 0},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.unit, IOsInputCharFromKeycode(test.keycode)) << test.keycode;
}

TEST(OsInputKeys, TheChordNeedsAllFiveKeys) {
    const SDL_Scancode chord[] = {SDL_SCANCODE_D, SDL_SCANCODE_L, SDL_SCANCODE_RALT, SDL_SCANCODE_LSHIFT,
                                  SDL_SCANCODE_RCTRL};
    for (const SDL_Scancode scancode : chord) {
        // Asked before each press, so the chord must read as not held with none, one, two, three
        // and four of its keys down.
        EXPECT_FALSE(OsInputIsKeyChordHeld());
        IOsInputChordTrack(KeyDown(scancode));
    }
    EXPECT_TRUE(OsInputIsKeyChordHeld());
    // The other Shift held and released leaves the chord alone.
    IOsInputChordTrack(KeyDown(SDL_SCANCODE_RSHIFT));
    // The two Shifts have to be tracked apart. With one flag for both, this release would end the
    // chord while the left Shift is still down.
    IOsInputChordTrack(KeyUp(SDL_SCANCODE_RSHIFT));
    EXPECT_TRUE(OsInputIsKeyChordHeld());
    // Letting go of one key ends the chord, and pressing it again is enough to bring it back,
    // since the other four still count as held.
    IOsInputChordTrack(KeyUp(SDL_SCANCODE_L));
    EXPECT_FALSE(OsInputIsKeyChordHeld());
    IOsInputChordTrack(KeyDown(SDL_SCANCODE_L));
    EXPECT_TRUE(OsInputIsKeyChordHeld());
    // Once the focus is gone, the releases may go to another window and not be seen here. Keys
    // still marked as held would then keep the chord alive with nobody pressing it.
    IOsInputChordTrack(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(OsInputIsKeyChordHeld());
}

} // namespace
