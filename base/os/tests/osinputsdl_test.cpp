// The input records with a real SDL event queue under the dummy video driver.

#include <gtest/gtest.h>

#include "base/os/osinput.h"
#include "base/os/osinputint.h"
#include "base/os/osinputsdl.h"
#include "base/rtl/core/log.h"
#include "tests/support/testosinput.h"

#include <string>

#include <cstdlib>
#include <vector>

using namespace osinputtest;

namespace {

// Events take two steps here: Push places them in SDL's own queue, Pump turns that queue into
// input records, and ReadAll takes the records out for comparison. A test that skips Pump sees no
// records.
class OsInputSdl : public testing::Test {
protected:
    void SetUp() override {
        // SDL_Init chooses the video driver, so the variable has to be set before it. The dummy
        // driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS)) << SDL_GetError();
        m_window = SDL_CreateWindow("input", 0, 0, 800, 600, 0);
        ASSERT_NE(nullptr, m_window) << SDL_GetError();
        m_windowId = SDL_GetWindowID(m_window);
        // Whatever SDL reported about the new window.
        Pump();
        // Creating the window may itself leave records. They are dropped here because the tests
        // compare the whole result of ReadAll with an exact list.
        ReadAll();
    }
    void TearDown() override {
        IOsInputReset();
        // The close tests have already destroyed the window, and m_window then dangles. Looking
        // the window up by its id avoids destroying it twice.
        if (SDL_GetWindowFromID(m_windowId))
            SDL_DestroyWindow(m_window);
        SDL_Quit();
    }

    // Pumps until the queue is empty; true when the quit request came.
    static bool Pump() {
        bool sawQuit = false;
        bool quit = false;
        // Each call writes quit anew, so an event that follows the quit request sets it back to
        // false. The request is therefore gathered in sawQuit.
        while (OsInputPumpMessages(&quit))
            sawQuit = sawQuit || quit;
        return sawQuit;
    }

    // Taken by value so that the window id can be filled in. SDL keeps windowID at the same offset
    // in its window, key, text, mouse and user events, so one write through the window member
    // serves them all.
    void Push(SDL_Event event) {
        // Every event this test pushes names the window the same way.
        event.window.windowID = m_windowId;
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on an error.
        ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
    }

    SDL_Window* m_window = nullptr;
    uint32_t m_windowId = 0;
};

TEST_F(OsInputSdl, PushedEventsArePumpedQueuedAndTranslated) {
    Push(KeyDown(SDL_SCANCODE_RALT, KMOD_RALT));
    Push(KeyDown(SDL_SCANCODE_KP_7));
    Push(Text("\xC3\xA9\xF0\x9F\x98\x80"));
    Push(KeyUp(SDL_SCANCODE_PRINTSCREEN));
    Push(Press(SDL_BUTTON_X2, 3, 4, 2));
    Push(Wheel(0, -1, 5, 6));
    Push(Motion(7, 8, 1, 1));
    Push(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768));
    Push(User(OS_MSG_DEVICE_RESET_REQUEST));
    EXPECT_FALSE(Pump());
    // Nine events make eleven records, because the text yields three: U+00E9 fits one UTF-16 unit,
    // while U+1F600 becomes the pair 0xD83D, 0xDE00. One wheel step of -1 is reported as -120,
    // stored unsigned.
    EXPECT_EQ((std::vector<OsInputMsg>{
                  Msg(OS_INPUT_KEY_DOWN, OS_KEY_RIGHT_ALT, 0), Msg(OS_INPUT_KEY_DOWN, 102, 0),
                  Msg(OS_INPUT_CHAR, 0xE9, 0), Msg(OS_INPUT_CHAR, 0xD83D, 0), Msg(OS_INPUT_CHAR, 0xDE00, 0),
                  Msg(OS_INPUT_KEY_UP, OS_KEY_PRINT_SCREEN, 0x4000), MsgAt(OS_INPUT_BUTTON_DOWN, 3, 4, 4, 1),
                  MsgAt(OS_INPUT_WHEEL, 5, 6, (uint32_t)-120), MsgAt(OS_INPUT_MOUSE_MOVE, 7, 8),
                  MsgAt(OS_INPUT_CLIENT_SIZE, 1024, 768), Msg(OS_INPUT_DEVICE_RESET_REQUEST)}),
              ReadAll());
}

// The event loop runs before any window exists: the pump finds nothing and
// leaves nothing behind.
TEST(OsInputSdlOff, NothingToPumpBeforeTheWindowSystemStarts) {
    bool quit = false;
    for (int step = 0; step < 3; ++step)
        EXPECT_FALSE(OsInputPumpMessages(&quit));
    EXPECT_FALSE(quit);
    // The pump must not start SDL's event subsystem by itself.
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_EVENTS));
}

TEST_F(OsInputSdl, QuitIsReportedAndMakesNoRecord) {
    Push(Plain(SDL_QUIT));
    Push(KeyDown(SDL_SCANCODE_A));
    bool quit = false;
    EXPECT_TRUE(OsInputPumpMessages(&quit));
    EXPECT_TRUE(quit);
    // The second call takes the key event: it returns true because something was pumped, yet
    // clears quit.
    EXPECT_TRUE(OsInputPumpMessages(&quit));
    EXPECT_FALSE(quit);
    EXPECT_FALSE(OsInputPumpMessages(&quit));
    EXPECT_EQ(std::vector<OsInputMsg>{Msg(OS_INPUT_KEY_DOWN, OS_KEY_A, 0)}, ReadAll());
}

TEST_F(OsInputSdl, CloseRequestDestroysTheWindow) {
    Push(Window(SDL_WINDOWEVENT_CLOSE));
    Pump();
    ASSERT_NE(nullptr, SDL_GetWindowFromID(m_windowId));
    // Pumping alone leaves the window standing. Reading the queue carries out the close, and the
    // reader gets no record of it.
    EXPECT_TRUE(ReadAll().empty());
    EXPECT_EQ(nullptr, SDL_GetWindowFromID(m_windowId));
}

TEST_F(OsInputSdl, UnreadCloseRequestDestroysTheWindowAtTheSecondFlip) {
    Push(Window(SDL_WINDOWEVENT_CLOSE));
    Pump();
    // The first flip must leave the window alive, since the request could still be read. The
    // second gives up on a reader and destroys it.
    OsInputFlipQueue(m_windowId);
    ASSERT_NE(nullptr, SDL_GetWindowFromID(m_windowId));
    OsInputFlipQueue(m_windowId);
    EXPECT_EQ(nullptr, SDL_GetWindowFromID(m_windowId));
}

TEST_F(OsInputSdl, TheWatchdogsChordFollowsThePumpedKeys) {
    for (const SDL_Scancode scancode :
         {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LALT, SDL_SCANCODE_D, SDL_SCANCODE_L})
        Push(KeyDown(scancode));
    Pump();
    // The chord is known from pumping alone, with no ReadAll before it. Releasing one of its five
    // keys ends it.
    EXPECT_TRUE(OsInputIsKeyChordHeld());
    Push(KeyUp(SDL_SCANCODE_LALT));
    Pump();
    EXPECT_FALSE(OsInputIsKeyChordHeld());
}

TEST_F(OsInputSdl, KeysToCharactersOfTheLayout) {
    struct Case {
        uint32_t key;
        uint32_t unit;
    };
    // The dummy driver keeps SDL's US layout.
    const Case kCases[] = {
        {OS_KEY_A, u'A'},
        {OS_KEY_Z, u'Z'},
        {OS_KEY_0, u'0'},
        {OS_KEY_0 + 7, u'7'},
        {OS_KEY_SPACE, u' '},
        {OS_KEY_RETURN, u'\r'},
        {OS_KEY_APOSTROPHE, u'\''},
        {OS_KEY_SLASH, u'/'},
        {OS_KEY_BACKSLASH, u'\\'},
        {OS_KEY_ESCAPE, 0x1B},
        {OS_KEY_DELETE, 0},
        {OS_KEY_F1, 0},
        {OS_KEY_PAD_0, 0},
        {OS_KEY_SHIFT, 0},
        {OS_KEY_OTHER, 0},
        {44, 0},
        {110, 0},
        {KEYS, 0},
        {0xFFFFFFFF, 0},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.unit, OsInputKeyToChar(test.key)) << test.key;
}

TEST_F(OsInputSdl, ShiftAndCapsLockFollowTheModifierState) {
    // SDL_SetModState changes SDL's modifier flags without making a key event, which tells the
    // calls that read those flags from the one that follows pressed keys.
    SDL_SetModState(KMOD_NONE);
    EXPECT_FALSE(OsInputIsShiftDown(OS_KEY_SHIFT));
    EXPECT_FALSE(OsInputIsCapsLockOn(OS_KEY_CAPS_LOCK));
    SDL_SetModState((SDL_Keymod)(KMOD_LSHIFT | KMOD_CAPS));
    EXPECT_TRUE(OsInputIsShiftDown(OS_KEY_SHIFT));
    EXPECT_TRUE(OsInputIsCapsLockOn(OS_KEY_CAPS_LOCK));
    // Nothing was pressed on the keyboard itself.
    EXPECT_FALSE(OsInputIsModifierDown(OS_KEY_SHIFT));
    SDL_SetModState(KMOD_NONE);
}

TEST_F(OsInputSdl, MouseLockWithoutTheMouseOverAWindowFailsAndIsLogged) {
    LogQueueReader* const reader = LogQueueOpen(0);
    EXPECT_FALSE(OsInputLockMouse());
    int severity = LOG_SEVERITY_NONE;
    const char16_t* text = LogQueueRead(reader, &severity);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::u16string(u"OsInputLockMouse: the mouse is over no window"), text);
    LogQueueClose(reader);
    // Not locked: moves keep reporting positions.
    OsInputPostEvent(Motion(5, 6, 1, 1));
    EXPECT_EQ(std::vector<OsInputMsg>{MsgAt(OS_INPUT_MOUSE_MOVE, 5, 6)}, ReadAll());
}

// A plain TEST, so no fixture starts SDL. The queries must then answer false or 0.
TEST(OsInputNoSdl, NothingToPumpBeforeTheWindowSystemStarts) {
    bool quit = true;
    EXPECT_FALSE(OsInputPumpMessages(&quit));
    EXPECT_FALSE(OsInputIsModifierDown(OS_KEY_ALT));
    EXPECT_EQ(0u, OsInputKeyToChar(OS_KEY_A));
    OsInputMsg msg{};
    EXPECT_FALSE(OsInputGetMessage(&msg));
}

} // namespace
