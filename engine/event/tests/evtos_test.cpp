// Input events: scripts of input records, stepped through the interactive
// context, against the exact events its handlers see.

#include "engine/event/tests/evttest.h"
#include "engine/frame/frapi.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include <cstring>
#include <limits>

namespace {

// Positions are compared as raw float bits, so an expected value must be rounded exactly like the
// delivered one. F(0.5f) is 0x3F000000, while 0.0f and -0.0f would count as different. The memcpy
// reads the bits without breaking the aliasing rules.
uint32_t F(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// y of client row `row` in a 600-pixel-high client area.
uint32_t Y600(int row) {
    // The y axis points up and the division uses row + 1, so the last row, 599, gives exactly 0
    // and row 0 gives 1 - 1/600. Row 300 gives 1 - 301/600, about 0.498 and not 0.5.
    return F(1.0f - (float)(row + 1) / 600.0f);
}

// The closing nullptr is the record's block pointer. InputMethodBlocks sets it afterwards for the
// records that carry one.
OsInputMsg Msg(uint32_t kind, int32_t x = 0, int32_t y = 0, uint32_t value = 0, uint32_t flag = 0) {
    return OsInputMsg{kind, x, y, value, flag, nullptr};
}

// The scripts that expect mouse positions begin with this record, because pixels are delivered as
// fractions of the client size: x 10 arrives as 10/800.
const OsInputMsg SIZE_800x600 = Msg(OS_INPUT_CLIENT_SIZE, 800, 600);

// The double-click mark travels in the flag and comes out as the event's second word. Pressing a
// button that is already held gives no event: "double press" sends three presses and one release,
// and its handlers see two presses and one release.
OsInputMsg Down(uint32_t button, int32_t x, int32_t y, uint32_t doubleClick = 0) {
    return Msg(OS_INPUT_BUTTON_DOWN, x, y, button, doubleClick);
}
// A release whose press was not seen gives no event, so "release without press" shows nothing for
// button 2 and nothing for the second release of button 1.
OsInputMsg Up(uint32_t button, int32_t x, int32_t y) {
    return Msg(OS_INPUT_BUTTON_UP, x, y, button);
}
// A move to the pixel of the move before it gives no event. Under a mouse lock the pair is a
// distance instead: Move(8, -6) is expected as 8/800 and +6/600, the sign turned because y points
// up.
OsInputMsg Move(int32_t x, int32_t y) {
    return Msg(OS_INPUT_MOUSE_MOVE, x, y);
}
// Key events are expected as key, flag and modifier mask, with the key itself already counted in
// the mask: KeyDown(1) gives 2, KeyDown(0) after it gives 3, and KeyUp(1) then leaves 1.
OsInputMsg KeyDown(uint32_t key, uint32_t flag = 0) {
    return Msg(OS_INPUT_KEY_DOWN, 0, 0, key, flag);
}
// The default flag shows where a release came from: one made from a record keeps
// EVENT_FLAG_REPEAT, while those that deactivating the window makes for held keys carry 0.
// KeyUp(16) without a press is expected as a press and then a release.
OsInputMsg KeyUp(uint32_t key, uint32_t flag = EVENT_FLAG_REPEAT) {
    return Msg(OS_INPUT_KEY_UP, 0, 0, key, flag);
}

// One delivered event, its payload cut into 32-bit words. Equality covers the number of words too,
// but not the source or stream flags, which Ev does not hold.
struct Ev {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const Ev& other) const { return id == other.id && words == other.words; }
};

// The test framework finds this by argument lookup and prints events with it when a comparison
// fails. Going back to std::dec after each word keeps the next event's id decimal.
std::ostream& operator<<(std::ostream& out, const Ev& ev) {
    out << "{" << ev.id << ":";
    for (uint32_t word : ev.words)
        out << " " << std::hex << word << std::dec;
    return out << "}";
}

const Ev SIZE_EVENT = {EVENT_CLIENT_SIZE, {800, 600}};

struct Script {
    const char* name;
    std::vector<std::vector<OsInputMsg>> steps; // the records each step finds
    // One flat list for all steps, so a script fixes the order of its events but not the step in
    // which each one arrives.
    std::vector<Ev> events;                     // what the handlers see, in order
    int32_t lockButton = -1;                    // locked by its button-down handler
};

// The x expected for a press made under the lock after a relative move; its y is still that of the
// press that took the lock.
const uint32_t INF = F(std::numeric_limits<float>::infinity());

// Mouse events are expected as button, double-click mark, x, y, mask of held buttons and a closing
// 0; the wheel puts its distance in place of the button. The mask has bit n for button n, so
// button 2 alone is 4, and 5 once button 0 joins it.
const Script s_scripts[] = {
    {"double press",
     {{SIZE_800x600, Down(0, 400, 300), Down(0, 400, 300), Up(0, 400, 300), Down(0, 400, 300, 1)}},
     {SIZE_EVENT,
      {EVENT_BUTTON_DOWN, {0, 0, F(0.5f), Y600(300), 1, 0}},
      {EVENT_BUTTON_UP, {0, 0, F(0.5f), Y600(300), 0, 0}},
      {EVENT_BUTTON_DOWN, {0, 1, F(0.5f), Y600(300), 1, 0}}}},
    {"release without press",
     {{SIZE_800x600, Up(2, 10, 10), KeyUp(65), Down(1, 10, 10), Up(1, 10, 10), Up(1, 10, 10)}},
     {SIZE_EVENT,
      {EVENT_BUTTON_DOWN, {1, 0, F(10.0f / 800.0f), Y600(10), 2, 0}},
      {EVENT_BUTTON_UP, {1, 0, F(10.0f / 800.0f), Y600(10), 0, 0}}}},
    {"two moves to the same pixel",
     {{SIZE_800x600, Move(10, 20), Move(10, 20), Move(11, 20)}},
     {SIZE_EVENT,
      {EVENT_MOUSE_MOVE, {EVENT_BUTTON_NONE, 0, F(10.0f / 800.0f), Y600(20), 0, 0}},
      {EVENT_MOUSE_MOVE, {EVENT_BUTTON_NONE, 0, F(11.0f / 800.0f), Y600(20), 0, 0}}}},
    {"click at pixel (0, 0) of 800 x 600",
     {{SIZE_800x600, Down(0, 0, 0), Up(0, 0, 0)}},
     {SIZE_EVENT,
      {EVENT_BUTTON_DOWN, {0, 0, F(0.0f), F(1.0f - 1.0f / 600.0f), 1, 0}},
      {EVENT_BUTTON_UP, {0, 0, F(0.0f), F(1.0f - 1.0f / 600.0f), 0, 0}}}},
    {"lock",
     {{SIZE_800x600, Down(2, 400, 300)},
      {Move(8, -6), Down(0, 100, 100), Msg(OS_INPUT_WHEEL, 5, 5, 120), Up(0, 200, 200), Up(2, 0, 0),
       Move(300, 300)}},
     {SIZE_EVENT,
      {EVENT_BUTTON_DOWN, {2, 0, F(0.5f), Y600(300), 4, 0}},
      {EVENT_SHOW_CURSOR, {0}},
      {EVENT_MOUSE_RELATIVE, {EVENT_BUTTON_NONE, 0, F(8.0f / 800.0f), F(6.0f / 600.0f), 4, 0}},
      {EVENT_BUTTON_DOWN, {0, 0, INF, Y600(300), 5, 0}},
      {EVENT_BUTTON_UP, {0, 0, F(0.25f), Y600(200), 4, 0}},
      {EVENT_SHOW_CURSOR, {1}},
      {EVENT_BUTTON_UP, {2, 0, F(0.25f), Y600(200), 0, 0}},
      {EVENT_MOUSE_MOVE, {EVENT_BUTTON_NONE, 0, F(300.0f / 800.0f), Y600(300), 0, 0}}},
     2},
    {"capture lost while locked",
     {{SIZE_800x600, Down(2, 400, 300), Down(0, 400, 300)}, {Msg(OS_INPUT_CAPTURE_LOST), Up(2, 1, 1)}},
     {SIZE_EVENT,
      {EVENT_BUTTON_DOWN, {2, 0, F(0.5f), Y600(300), 4, 0}},
      {EVENT_BUTTON_DOWN, {0, 0, F(0.5f), Y600(300), 5, 0}},
      {EVENT_SHOW_CURSOR, {0}},
      {EVENT_SHOW_CURSOR, {1}},
      {EVENT_BUTTON_UP, {0, 0, F(0.5f), Y600(300), 0, 0}},
      {EVENT_BUTTON_UP, {2, 0, F(0.5f), Y600(300), 0, 0}}},
     2},
    {"deactivate with a key held",
     {{KeyDown(2), KeyDown(65), KeyDown(65, EVENT_FLAG_REPEAT), Msg(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 0),
       KeyUp(2), Msg(OS_INPUT_WINDOW_ACTIVATE, 0, 0, 1)}},
     {{EVENT_KEY_DOWN, {2, 0, 4}},
      {EVENT_KEY_DOWN, {65, 0, 4}},
      {EVENT_KEY_DOWN, {65, EVENT_FLAG_REPEAT, 4}},
      {EVENT_KEY_UP, {2, 0, 0}},
      {EVENT_KEY_UP, {65, 0, 0}}}},
    {"print screen and modifiers",
     {{KeyUp(16), KeyDown(1), KeyDown(0), Msg(OS_INPUT_CHAR, 0, 0, 'a', EVENT_FLAG_REPEAT), KeyUp(1),
       Msg(OS_INPUT_IME_CHAR, 0, 0, 0x4E2D, 0), KeyDown(114)}},
     {{EVENT_KEY_DOWN, {16, 0, 0}},
      {EVENT_KEY_UP, {16, EVENT_FLAG_REPEAT, 0}},
      {EVENT_KEY_DOWN, {1, 0, 2}},
      {EVENT_KEY_DOWN, {0, 0, 3}},
      {EVENT_CHAR, {'a', EVENT_FLAG_REPEAT, 3}},
      {EVENT_KEY_UP, {1, EVENT_FLAG_REPEAT, 1}},
      {EVENT_IME_CHAR, {0x4E2D, 0, 1}},
      {EVENT_KEY_DOWN, {114, 0, 1}}}},
    {"window and device notices",
     {{Msg(OS_INPUT_WINDOW_MOVE, -5, 7), Msg(OS_INPUT_APP_ACTIVATE, 0, 0, 3), Msg(OS_INPUT_APP_ACTIVATE),
       Msg(OS_INPUT_FOCUS_LOST), Msg(OS_INPUT_FOCUS_GAINED), Msg(OS_INPUT_MOUSE_LEAVE),
       Msg(OS_INPUT_DEVICE_CHANGE, 0, 0, 1), Msg(OS_INPUT_TIMER), Msg(OS_INPUT_DEVICE_RESET_REQUEST),
       Msg(OS_INPUT_DEVICE_RESET_DONE), Msg(OS_INPUT_IME_STATE, 1, 0, 0x30001, 0x411),
       Msg(OS_INPUT_IME_SELECTION, 2, 0, 3, 4), Msg(OS_INPUT_IME_CANDIDATE_CLOSE),
       Msg(OS_INPUT_IME_READING_CLOSE)}},
     {{EVENT_WINDOW_MOVE, {(uint32_t)-5, 7}},
      {EVENT_APP_ACTIVATE, {1}},
      {EVENT_APP_ACTIVATE, {0}},
      {EVENT_FOCUS_LOST, {}},
      {EVENT_FOCUS_GAINED, {}},
      {EVENT_MOUSE_LEAVE, {}},
      {EVENT_DEVICE_RESET_REQUEST, {}},
      {EVENT_DEVICE_RESET_DONE, {}},
      {EVENT_IME_STATE, {1, 0x30001, 0x411}},
      {EVENT_IME_SELECTION, {2, 3, 4}},
      {EVENT_IME_CANDIDATE_CLOSE, {}},
      {EVENT_IME_READING_CLOSE, {}}}},
    {"wheel and keys beyond the ranges",
     {{SIZE_800x600, Msg(OS_INPUT_WHEEL, 400, 0, (uint32_t)-240), KeyDown(KEYS), KeyUp(KEYS + 3),
       Down(BUTTONS, 1, 1), Up(31, 1, 1)}},
     {SIZE_EVENT, {EVENT_WHEEL, {(uint32_t)-240, 0, F(0.5f), Y600(0), 0, 0}}}},
};

// Only these ids are traced, so an event of another id would pass a script unnoticed. An id that a
// new script expects has to be added here.
const uint32_t s_inputIds[] = {
    EVENT_APP_ACTIVATE,
    EVENT_CHAR,
    EVENT_SHOW_CURSOR,
    EVENT_DEVICE_RESET_REQUEST,
    EVENT_DEVICE_RESET_DONE,
    EVENT_IME_CANDIDATE_UPDATE,
    EVENT_IME_CANDIDATE_CLOSE,
    EVENT_IME_CANDIDATE_OPEN,
    EVENT_IME_CHAR,
    EVENT_IME_STATE,
    EVENT_IME_READING,
    EVENT_IME_READING_CLOSE,
    EVENT_IME_SELECTION,
    EVENT_IME_COMPOSITION,
    EVENT_KEY_DOWN,
    EVENT_KEY_UP,
    EVENT_FOCUS_LOST,
    EVENT_MOUSE_RELATIVE,
    EVENT_BUTTON_DOWN,
    EVENT_MOUSE_LEAVE,
    EVENT_MOUSE_MOVE,
    EVENT_BUTTON_UP,
    EVENT_WHEEL,
    EVENT_WINDOW_MOVE,
    EVENT_FOCUS_GAINED,
    EVENT_CLIENT_SIZE,
};

// A file-level variable because ILockOnPress is a plain function and cannot capture the running
// script.
int32_t s_lockButton;

// Takes the lock while the press is being delivered, when the button already counts as held.
// EventMouseLock asserts when no button does, as LockNeedsADeliveredButton shows.
void ILockOnPress(const EventHdr&, const void* data) {
    const EventMouseData* const mouse = static_cast<const EventMouseData*>(data);
    if ((int32_t)mouse->button == s_lockButton)
        EventMouseLock(mouse->button);
}

std::vector<Ev> ITracedEvents() {
    std::vector<Ev> events;
    for (const TracedEvent& traced : EventTest::Traced()) {
        Ev ev = {traced.id, {}};
        // The division drops an incomplete last word: a payload of 10 bytes gives 2 words.
        for (size_t i = 0; i < traced.data.size() / 4; ++i)
            ev.words.push_back(TracedWord(traced, i));
        events.push_back(ev);
    }
    return events;
}

class EventInputTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_lockButton = -1;
        // The context is created once per test, so the scripts of ScriptsGiveExactEvents all run
        // through the same context and the same handlers.
        Create([] {
            for (uint32_t id : s_inputIds)
                Trace(id);
            EventRegister(EVENT_BUTTON_DOWN, ILockOnPress, 0);
        });
        Schedule();
        // Whatever the context's first step traced is dropped, so that a test begins with an empty
        // trace.
        Traced().clear();
    }

    // Each step finds its records; one more step delivers what the last
    // one's handlers queued.
    std::vector<Ev> Run(const std::vector<std::vector<OsInputMsg>>& steps) {
        for (const std::vector<OsInputMsg>& records : steps) {
            // The records are copied because the step consumes them, while the scripts are
            // constant.
            Input().records.assign(records.begin(), records.end());
            Schedule();
            EXPECT_TRUE(Input().records.empty());
        }
        // The lock shows why this is needed: in "capture lost while locked" the first press takes
        // it, yet the cursor event comes after the second press, which was queued before it.
        Schedule();
        return ITracedEvents();
    }
};

} // namespace

TEST_F(EventInputTest, ScriptsGiveExactEvents) {
    for (const Script& script : s_scripts) {
        SCOPED_TRACE(script.name);
        // Without this, held buttons would leak into the next script: "double press" ends with
        // button 0 down, and the next script's press of button 1 would then give mask 3 instead of
        // 2.
        IEventInputReset();
        Traced().clear();
        // Also sets the lock and unlock counters back, so the counts below belong to this script
        // alone.
        Input() = FakeInput();
        s_lockButton = script.lockButton;
        EXPECT_EQ(script.events, Run(script.steps));
        // Every lock is given back, be it through the release of its button or through the loss of
        // the capture.
        EXPECT_EQ(Input().locks, Input().unlocks);
        EXPECT_EQ(script.lockButton >= 0 ? 1 : 0, Input().locks);
    }
}

// What a handler asks matches the events delivered so far, not the records
// that arrived.
TEST_F(EventInputTest, QueriesFollowDeliveredEvents) {
    static bool s_checked;
    // The flag is static so that handlers without captures can set it, and it therefore keeps its
    // value if the test is repeated in one process.
    s_checked = false;
    Enter();
    EventRegister(
        EVENT_KEY_DOWN,
        [](const EventHdr&, const void*) {
            // The release and the press of the button have arrived
            // already, but are not delivered yet.
            EXPECT_TRUE(EventIsKeyDown(65));
            EXPECT_FALSE(EventIsButtonDown(2));
            // The frame system answers from the same state.
            EXPECT_TRUE(FrameIsKeyDown(65));
            EXPECT_FALSE(FrameIsButtonDown(2));
            s_checked = true;
        },
        0);
    // By now the press of button 2, queued between the two key records, has been delivered, so
    // both answers are the reverse of those at the key press.
    EventRegister(
        EVENT_KEY_UP,
        [](const EventHdr&, const void*) {
            EXPECT_FALSE(EventIsKeyDown(65));
            EXPECT_TRUE(EventIsButtonDown(2));
            EXPECT_FALSE(FrameIsKeyDown(65));
            EXPECT_TRUE(FrameIsButtonDown(2));
            EventClientSize size;
            EventGetClientSize(&size);
            EXPECT_EQ(800u, size.width);
            EXPECT_EQ(600u, size.height);
        },
        0);
    Leave();
    // All four records go into one step on purpose: the later ones must already be waiting when
    // the key-down handler asks.
    Run({{SIZE_800x600, KeyDown(65), Down(2, 1, 1), KeyUp(65)}});
    // Without this, a handler that did not run would let its expectations pass unseen.
    EXPECT_TRUE(s_checked);
    EXPECT_TRUE(EventIsButtonDown(2));
    EXPECT_TRUE(EventIsKeyToggled(5));
    EXPECT_FALSE(EventIsKeyToggled(6));
    EXPECT_TRUE(FrameIsKeyToggled(5));
    EXPECT_FALSE(FrameIsKeyToggled(6));

    EventImeState state = {0, 0x20001, 0x412};
    EventSetImeState(&state);
    EXPECT_EQ(0x20001u, EventGetImeMode());
    EXPECT_EQ(0x412u, EventGetImeLanguage());
    // The record's value becomes the mode and its flag the language, replacing what
    // EventSetImeState stored.
    Run({{Msg(OS_INPUT_IME_STATE, 1, 0, 7, 0x804)}});
    EXPECT_EQ(7u, EventGetImeMode());
    EXPECT_EQ(0x804u, EventGetImeLanguage());

    // KEYS and BUTTONS are the first values out of range. Each death test runs in a child process
    // and leaves this one's state alone.
    EXPECT_DEATH(EventIsKeyDown(KEYS), "Assertion: key < KEYS");
    EXPECT_DEATH(EventIsKeyToggled(KEYS), "Assertion: key < KEYS");
    EXPECT_DEATH(EventIsButtonDown(BUTTONS), "Assertion: button < BUTTONS");
}

TEST_F(EventInputTest, LockNeedsADeliveredButton) {
    Enter();
    EXPECT_DEATH(EventMouseLock(0), "Assertion: s_asyncState.buttonState");
    Leave();
    // A lock the platform refuses changes nothing.
    s_lockButton = 0;
    Input().lockResult = false;
    // With the lock refused, no cursor event appears and the move stays an absolute
    // EVENT_MOUSE_MOVE, with button 0 still in its mask.
    const std::vector<Ev> events = Run({{SIZE_800x600, Down(0, 0, 599), Move(1, 1)}});
    const std::vector<Ev> expected = {
        SIZE_EVENT,
        {EVENT_BUTTON_DOWN, {0, 0, F(0.0f), F(0.0f), 1, 0}},
        {EVENT_MOUSE_MOVE, {EVENT_BUTTON_NONE, 0, F(1.0f / 800.0f), Y600(1), 1, 0}}};
    EXPECT_EQ(expected, events);
}

// A quit request of the window system closes the queue behind this step's
// input.
TEST_F(EventInputTest, WindowQuitEndsTheContext) {
    Enter();
    // The fixture does not trace EVENT_QUIT.
    Trace(EVENT_QUIT);
    Leave();
    Input().quit = true;
    Input().records.push_back(KeyDown(9));
    Schedule();
    EXPECT_EQ((std::vector<uint32_t>{EVENT_KEY_DOWN, EVENT_QUIT}), TracedIds());
    EXPECT_EQ(1, Fake().shutdowns);
}

// Input-method blocks: the header words, then the trailing data the block
// states; a block whose stated sizes do not fit is dropped. Every block is
// freed.
TEST_F(EventInputTest, InputMethodBlocks) {
    // The trailing length is passed separately because the data contains zero bytes, at which a
    // string length would stop. The block goes to the input code with its record, so it serves for
    // one run only.
    auto block = [](std::vector<uint32_t> words, const char* trailing, size_t trailingBytes) {
        uint8_t* const data = static_cast<uint8_t*>(MEM_ALLOC(words.size() * 4 + trailingBytes));
        for (size_t i = 0; i < words.size(); ++i)
            ByteStoreLe32(data + 4 * i, words[i]);
        memcpy(data + words.size() * 4, trailing, trailingBytes);
        return data;
    };
    OsInputMsg candidates = Msg(OS_INPUT_IME_CANDIDATE_UPDATE);
    // The last header word states the 8 bytes that follow, two characters of 4 bytes each.
    candidates.block = block({0, 2, 0, 1, 0, 9, 2, 8}, "a\0\0\0b\0\0\0", 8);
    OsInputMsg opened = Msg(OS_INPUT_IME_CANDIDATE_OPEN);
    opened.block = block({0, 0, 0, 0, 0, 0, 0, 0}, "", 0);
    OsInputMsg reading = Msg(OS_INPUT_IME_READING);
    reading.block = block({1, 1, 0, 4}, "x\0\0\0", 4);
    OsInputMsg composing = Msg(OS_INPUT_IME_COMPOSITION);
    // The last two header words state 4 bytes of text and 4 of clauses. The delivered event gains
    // a ninth word, their sum 8, that is not in the block.
    composing.block = block({0, 1, 1, 1, 0, 1, 4, 4}, "k\0\0\0\1\0\0\0", 8);
    OsInputMsg oversized = Msg(OS_INPUT_IME_READING);
    // States 400 bytes where 4 follow.
    oversized.block = block({1, 1, 0, 400}, "x\0\0\0", 4);
    OsInputMsg truncated = Msg(OS_INPUT_IME_CANDIDATE_UPDATE);
    // Holds two of the eight header words.
    truncated.block = block({0, 2}, "", 0);
    OsInputMsg none = Msg(OS_INPUT_IME_COMPOSITION);

    const std::vector<Ev> events =
        Run({{candidates, opened, reading, composing, oversized, truncated, none}});
    const std::vector<Ev> expected = {
        {EVENT_IME_CANDIDATE_UPDATE, {0, 2, 0, 1, 0, 9, 2, 8, 'a', 'b'}},
        {EVENT_IME_CANDIDATE_OPEN, {0, 0, 0, 0, 0, 0, 0, 0}},
        {EVENT_IME_READING, {1, 1, 0, 4, 'x'}},
        {EVENT_IME_COMPOSITION, {0, 1, 1, 1, 0, 1, 4, 4, 8, 'k', 1}},
    };
    EXPECT_EQ(expected, events);
}
