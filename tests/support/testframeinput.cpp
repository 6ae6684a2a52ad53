/*
 * Runs small text scripts against the input side of the frame system and returns what the frames
 * heard. Run cuts a script at semicolons, and Command carries out each piece, either by calling
 * the frame system or by building an event that Deliver hands to its input handler. Frames made by
 * a script use InputProc, which writes lines into the shared Harness, and Run takes them out as
 * its result. The Harness also holds the sets that decide how a frame answers drags, close queries
 * and hit tests. Button state lasts from one Run to the next, until Reset.
 */
#include "tests/support/testframeinput.h"

#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"

namespace inputtest {

// Shared by the fixture and InputProc, a plain function that has no access to the fixture.
Harness& GetHarness() {
    static Harness harness;
    return harness;
}

std::string Name(FrameId id) {
    const auto found = GetHarness().names.find(id);
    return found != GetHarness().names.end() ? found->second : std::to_string(id);
}

// Splits the inside of a window into sizing edges 4 units wide, a title strip and the client area,
// with y growing upward. In a 200 x 100 window, (2, 97) is the top left corner, (190, 80) the
// close button, (100, 80) the title and (100, 50) the client area.
uint32_t WindowElement(float x, float y, float width, float height) {
    const bool left = x < 4;
    const bool right = x >= width - 4;
    const bool bottom = y < 4;
    const bool top = y >= height - 4;
    // Corners come before sides, because a point in a corner also satisfies both side tests.
    if (top && left)
        return FRAME_NC_SIZE_TOPLEFT;
    if (top && right)
        return FRAME_NC_SIZE_TOPRIGHT;
    if (bottom && right)
        return FRAME_NC_SIZE_BOTTOMRIGHT;
    if (bottom && left)
        return FRAME_NC_SIZE_BOTTOMLEFT;
    if (top)
        return FRAME_NC_SIZE_TOP;
    if (right)
        return FRAME_NC_SIZE_RIGHT;
    if (bottom)
        return FRAME_NC_SIZE_BOTTOM;
    if (left)
        return FRAME_NC_SIZE_LEFT;
    // The strip starts 24 units below the top, but the upper 4 were already taken by the sizing
    // edge, which leaves 20 for the title and the close button.
    if (y >= height - 24)
        return x >= width - 20 ? FRAME_NC_CLOSE : FRAME_NC_TITLE;
    return FRAME_NC_CLIENT;
}

// The counterpart of WindowElement for a sizing band outside the rectangle. For a 100 x 50 frame,
// (-3, 52) is the top left corner and (103, 20) the right side, while (50, 20) lies inside and
// gives none.
uint32_t BorderElement(float x, float y, float width, float height) {
    constexpr float BAND = 6;
    // The band includes its low end and excludes its high end: at width 100, x = -6 still counts
    // and x = 106 does not.
    if (x < -BAND || y < -BAND || x >= width + BAND || y >= height + BAND)
        return FRAME_NC_NONE;
    const bool left = x < 0;
    const bool right = x >= width;
    const bool bottom = y < 0;
    const bool top = y >= height;
    if (top)
        return left ? FRAME_NC_SIZE_TOPLEFT : right ? FRAME_NC_SIZE_TOPRIGHT : FRAME_NC_SIZE_TOP;
    if (bottom)
        return left ? FRAME_NC_SIZE_BOTTOMLEFT : right ? FRAME_NC_SIZE_BOTTOMRIGHT : FRAME_NC_SIZE_BOTTOM;
    return left ? FRAME_NC_SIZE_LEFT : right ? FRAME_NC_SIZE_RIGHT : FRAME_NC_NONE;
}

namespace {

// The order is fixed whatever the event, so alt with shift reads " +A+S". The leading space is
// there only when a modifier is set, so callers can append the result as it is.
std::string Mods(uint32_t modifiers) {
    std::string text;
    if (modifiers & EVENT_MODIFIER_ALT)
        text += "+A";
    if (modifiers & EVENT_MODIFIER_CONTROL)
        text += "+C";
    if (modifiers & EVENT_MODIFIER_SHIFT)
        text += "+S";
    return text.empty() ? text : " " + text;
}

// A press of button 0 that reaches a frame not under the mouse reads "press 0 away". Coordinates
// are left out; InputProc keeps them in lastMouse.
std::string MouseLine(const char* what, const FrameMsgMouse& block, bool withButton) {
    std::string line = what;
    if (withButton)
        line += " " + std::to_string(block.button);
    if (!block.underMouse)
        line += " away";
    return line;
}

} // namespace

// Writes "name:event" for the messages listed and lets the frame system go on as usual: no case
// returns early, so every message ends in FrameDefProc. Messages without a case leave no line but
// still reach the observer.
int InputProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    Harness& h = GetHarness();
    const FrameId id = hdr.frameId;
    const std::string name = Name(id);
    auto record = [&](const std::string& line) { h.trace.push_back(name + ":" + line); };
    // Used by the focus, mouse over and drag over cases, whose message is a plain value and not a
    // block.
    const uintptr_t value = FrameMsgGetValue(msg);
    switch (hdr.msgId) {
    case FRAME_MSG_CHAR: {
        const FrameMsgChar& c = *static_cast<const FrameMsgChar*>(msg);
        record(std::string("char ") + (char)c.ch + (c.repeat ? " rep" : ""));
        break;
    }
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_KEY_UP: {
        const FrameMsgKey& k = *static_cast<const FrameMsgKey*>(msg);
        record(std::string(hdr.msgId == FRAME_MSG_KEY_DOWN ? "down " : "up ") + std::to_string(k.key) +
               Mods(k.modifiers) + (k.repeat ? " rep" : ""));
        break;
    }
    case FRAME_MSG_FOCUS:
        record("focus " + std::to_string(value));
        break;
    case FRAME_MSG_IME_STATE: {
        const FrameMsgImeState& s = *static_cast<const FrameMsgImeState*>(msg);
        record("ime state " + std::to_string(s.conversion) + " " + std::to_string(s.language));
        break;
    }
    case FRAME_MSG_IME_CANDIDATE_CLOSE:
    case FRAME_MSG_IME_READING_CLOSE:
        record("ime " + std::to_string(hdr.msgId));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        // Copied, because a test looks at the position after the message has been handled.
        h.lastMouse[id] = *static_cast<const FrameMsgMouse*>(msg);
        record(MouseLine("press", h.lastMouse[id], true));
        break;
    case FRAME_MSG_MOUSE_UP:
        h.lastMouse[id] = *static_cast<const FrameMsgMouse*>(msg);
        record(MouseLine("release", h.lastMouse[id], true));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        h.lastMouse[id] = *static_cast<const FrameMsgMouse*>(msg);
        record(MouseLine("move", h.lastMouse[id], false));
        break;
    case FRAME_MSG_MOUSE_MOVE_RELATIVE: {
        const FrameMsgMouse& m = *static_cast<const FrameMsgMouse*>(msg);
        // A stream writes 1.5 as "1.5", where std::to_string would write "1.500000".
        std::ostringstream line;
        line << "rel " << m.x << "," << m.y;
        record(line.str());
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        const FrameMsgMouse& m = *static_cast<const FrameMsgMouse*>(msg);
        // The wheel delta travels in the button field as unsigned. A delta of -120 arrives as
        // 4294967176, and the cast turns it back into -120.
        record("wheel " + std::to_string((int32_t)m.button));
        break;
    }
    case FRAME_MSG_MOUSE_OVER:
        record("over " + std::to_string(value));
        break;
    case FRAME_MSG_DRAG_OVER:
        record("dragover " + std::to_string(value));
        break;
    case FRAME_MSG_DRAG_QUERY: {
        record("query");
        // The query is recorded either way; only frames named by the accept command agree to the
        // drop.
        if (h.accepting.count(id))
            *static_cast<const FrameMsgDragTarget*>(msg)->accept = 1;
        break;
    }
    case FRAME_MSG_DROP:
        record("drop");
        break;
    case FRAME_MSG_DRAG_MOVE:
        record("dragmove");
        break;
    case FRAME_MSG_DRAG_END:
        record("dragend " + std::to_string(static_cast<const FrameMsgDragSource*>(msg)->accept));
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
        // Other notifications leave no line; a test follows them with WatchNotices.
        if (n.notifyId == FRAME_NOTIFY_CLICK)
            record("click " + Name(n.childId));
        break;
    }
    case FRAME_MSG_DESTROY:
        record("gone");
        break;
    case FRAME_MSG_CLOSE_QUERY:
        // A veto leaves no line in the trace; it shows only in the frame staying open.
        if (h.vetoing.count(id))
            *static_cast<uint32_t*>(reply) = 1;
        break;
    case FRAME_MSG_HITTEST_NONCLIENT: {
        const FrameMsgHitTest& t = *static_cast<const FrameMsgHitTest*>(msg);
        // A window refines a hit that was already found, so points outside it stay missed. A
        // border does the reverse and claims only points not yet hit, since its band lies outside
        // the rectangle.
        if (h.windows.count(id) && *t.result)
            *t.result = WindowElement(t.x, t.y, t.width, t.height);
        else if (h.borders.count(id) && !*t.result)
            *t.result = BorderElement(t.x, t.y, t.width, t.height);
        break;
    }
    case FRAME_MSG_NONCLIENT_STATE: {
        const FrameMsgNonClientState& s = *static_cast<const FrameMsgNonClientState*>(msg);
        record("nc " + std::to_string(s.clickElement) + "," + std::to_string(s.trackElement));
        break;
    }
    case FRAME_MSG_MOVE_BEGIN:
        record("movebegin");
        break;
    case FRAME_MSG_MOVE_END:
        record("moveend");
        break;
    case FRAME_MSG_SIZE_BEGIN:
        record("sizebegin");
        break;
    case FRAME_MSG_SIZE_END:
        record("sizeend");
        break;
    default:
        break;
    }
    // Called after the line is written and before the default handling, so an observer that reads
    // the trace finds this message in it.
    if (h.onMessage)
        h.onMessage(id, hdr.msgId, msg);
    return FrameDefProc(hdr, msg, reply);
}

// Trims spaces from each part and drops blank ones, so "a; ; b;" gives "a" and "b" and a script
// may end with a separator.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        const size_t first = part.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        parts.push_back(part.substr(first, part.find_last_not_of(' ') - first + 1));
    }
    return parts;
}

// Turns a key name of a script into a key code. A capital letter is its character code, so A is
// 65; F1 is 32 and F12 is 43; anything else must be a decimal number, and std::stoul throws if it
// is not.
uint32_t KeyCode(const std::string& name) {
    if (name == "Alt")
        return 0;
    if (name == "Ctrl")
        return 1;
    if (name == "Shift")
        return 2;
    if (name == "Esc")
        return 9;
    // The length test keeps the letter F apart from the function keys.
    if (name.size() > 1 && name[0] == 'F')
        return 31 + (uint32_t)std::stoul(name.substr(1));
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
        return (uint32_t)name[0];
    return (uint32_t)std::stoul(name);
}

namespace {

// "+A+C+S" or nothing.
uint32_t ModifierBits(const std::string& text) {
    uint32_t bits = 0;
    // Reads a sign and a letter at a time: "+A+S" sets alt at 0 and shift at 2. The bound makes
    // sure that a letter follows the sign.
    for (size_t at = 0; at + 1 < text.size(); at += 2) {
        if (text[at] != '+')
            break;
        bits |= text[at + 1] == 'A'   ? EVENT_MODIFIER_ALT
                : text[at + 1] == 'C' ? EVENT_MODIFIER_CONTROL
                                      : EVENT_MODIFIER_SHIFT;
    }
    return bits;
}

// An empty string means no flags. An unknown letter fails the test, but the remaining letters are
// still read.
uint32_t KeyFlags(const std::string& letters) {
    uint32_t flags = 0;
    for (const char letter : letters) {
        switch (letter) {
        case 'P':
            flags |= FRAME_KEY_PRIORITY;
            break;
        case 'A':
            flags |= FRAME_KEY_ALT;
            break;
        case 'M':
            flags |= FRAME_KEY_ANY_MODIFIERS;
            break;
        case 'C':
            flags |= FRAME_KEY_CTRL;
            break;
        case 'R':
            flags |= FRAME_KEY_REPEAT;
            break;
        case 'S':
            flags |= FRAME_KEY_SHIFT;
            break;
        default:
            ADD_FAILURE() << "key flag " << letter;
        }
    }
    return flags;
}

uint32_t MouseFlagBit(char letter) {
    switch (letter) {
    case 'L':
        return FRAME_MOUSE_LEFT;
    case 'M':
        return FRAME_MOUSE_MIDDLE;
    case 'R':
        return FRAME_MOUSE_RIGHT;
    case 'D':
        return FRAME_MOUSE_DROP;
    case 'H':
        return FRAME_MOUSE_HOVER;
    case 'W':
        return FRAME_MOUSE_WHEEL;
    case 'B':
        return FRAME_MOUSE_BEYOND_RECT;
    default:
        ADD_FAILURE() << "mouse flag " << letter;
        return 0;
    }
}

} // namespace

// The base must run first, since it creates the root. The harness is then replaced as a whole, so
// nothing of an earlier test remains, and the screen size the base chose gives way to the one
// Mouse scales by.
void InputTest::SetUp() {
    frametest::FrameTest::SetUp();
    GetHarness() = Harness();
    GetHarness().names[m_root] = "root";
    m_ids["root"] = m_root;
    FrameComputeScreenSize((uint32_t)SCREEN_W, (uint32_t)SCREEN_H);
    FrameLayoutPass();
}

void InputTest::TearDown() {
    // The test's own observer may refer to its locals, which are gone.
    GetHarness().onMessage = nullptr;
    frametest::FrameTest::TearDown();
    // Released once the frames are gone, so that no frame of the test hears it.
    const std::set<uint32_t> held = m_keysDown;
    for (const uint32_t key : held)
        Key(EVENT_KEY_UP, key, 0, 0);
}

// Takes the single observer slot, so it replaces any observer set before. The frame is looked up
// once, here, and must already exist. Only notifications from FRAME_NOTIFY_EX upward are passed
// on.
void InputTest::WatchNotices(const std::string& name,
                             std::function<void(const FrameMsgNotify& notify)> onNotice) {
    GetHarness().onMessage = [frame = Id(name), onNotice = std::move(onNotice)](FrameId id, uint32_t msgId,
                                                                                const void* msg) {
        if (msgId != FRAME_MSG_NOTIFY || id != frame)
            return;
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        if (notify.notifyId >= FRAME_NOTIFY_EX)
            onNotice(notify);
    };
}

// An unknown name fails the test without stopping it, and the command goes on with frame 0.
FrameId InputTest::Id(const std::string& name) {
    const auto found = m_ids.find(name);
    EXPECT_TRUE(found != m_ids.end()) << name;
    return found != m_ids.end() ? found->second : 0;
}

void InputTest::Deliver(uint32_t eventId, uint32_t bytes, const void* data) {
    const EventHandler handler = IFrameInputHandler(eventId);
    // Leaves only this function; the command that called it and the rest of the script still run.
    ASSERT_TRUE(handler) << "no input handler of event " << eventId;
    handler(Hdr(eventId, bytes), data);
}

void InputTest::Key(uint32_t eventId, uint32_t key, uint32_t repeat, uint32_t modifiers) {
    const EventKeyData data = {key, repeat, modifiers};
    // Remembers which keys are down so that TearDown can release them; a repeated press adds
    // nothing to the set.
    if (eventId == EVENT_KEY_DOWN)
        m_keysDown.insert(key);
    else if (eventId == EVENT_KEY_UP)
        m_keysDown.erase(key);
    Deliver(eventId, sizeof(data), &data);
}

void InputTest::Mouse(uint32_t eventId, uint32_t button, float x, float y) {
    // Events carry positions as fractions of the screen, so the middle of the screen goes out as
    // 0.5, 0.5. The divisors are the fixed SCREEN_W and SCREEN_H, whatever size the screen command
    // has set.
    const EventMouseData data = {button, 0, x / SCREEN_W, y / SCREEN_H, m_buttons, m_modifiers};
    Deliver(eventId, sizeof(data), &data);
}

// Reads the name first and then options in any order, as in "new a in root at 10 10 100 50 window
// mouse +L-H". An unknown word fails the test, but the frame is still created.
void InputTest::NewFrame(std::istringstream& in) {
    std::string name;
    in >> name;
    FrameId parent = 0;
    uint32_t styles = 0;
    bool placed = false;
    bool window = false;
    bool border = false;
    FrameRect at = {};
    int layer = 0;
    std::string mouse;
    std::string word;
    while (in >> word) {
        if (word == "in") {
            in >> word;
            parent = Id(word);
        } else if (word == "at") {
            in >> at.x0 >> at.y0 >> at.x1 >> at.y1;
            placed = true;
        } else if (word == "modal") {
            styles |= FRAME_STYLE_MODAL;
        } else if (word == "popup") {
            styles |= FRAME_STYLE_POPUP;
        } else if (word == "ephemeral") {
            styles |= FRAME_STYLE_EPHEMERAL;
        } else if (word == "overlay") {
            styles |= FRAME_STYLE_OVERLAY;
        } else if (word == "hidden") {
            styles |= FRAME_STYLE_HIDDEN;
        } else if (word == "window") {
            window = true;
        } else if (word == "border") {
            border = true;
        } else if (word == "layer") {
            in >> layer;
        } else if (word == "mouse") {
            in >> mouse;
        } else {
            ADD_FAILURE() << "new: " << word;
        }
    }
    // Named before its creation messages: a modal frame takes the focus
    // away while it is created.
    const FrameId id = FrameCreate(parent, styles, 0, InputProc, 0, nullptr);
    GetHarness().names[id] = name;
    m_ids[name] = id;
    if (window)
        GetHarness().windows.insert(id);
    if (border)
        GetHarness().borders.insert(id);
    if (layer)
        FrameSetLayer(id, layer);
    // Takes a sign and a letter at a time: "+L-H" first sets the left button flag, then clears the
    // hover flag.
    for (size_t at = 0; at + 1 < mouse.size(); at += 2) {
        const uint32_t bit = MouseFlagBit(mouse[at + 1]);
        FrameSetMouseFlags(id, mouse[at] == '+' ? bit : 0, mouse[at] == '-' ? bit : 0);
    }
    if (placed) {
        // The last two numbers after "at" are a size, not a corner: "at 10 10 100 50" puts a frame
        // 100 wide and 50 high at (10, 10).
        FrameSetRect(id, {at.x0, at.y0}, {at.x1, at.y1});
        // Laid out at once, so that mouse commands that follow find the frame in its place.
        FrameLayoutPass();
    }
}

std::vector<std::string> InputTest::Run(const std::string& script) {
    for (const std::string& command : Split(script, ';')) {
        // Adds the command to the message of any check that fails while it runs.
        SCOPED_TRACE(command);
        std::istringstream in(command);
        std::string verb;
        in >> verb;
        Command(verb, in);
    }
    std::vector<std::string> trace;
    // Empties the shared trace, so each Run returns only what came after the previous one.
    trace.swap(GetHarness().trace);
    return trace;
}

// Carries out one command. Operands are read from the stream in order, and one that is missing
// keeps its initial value, which is what makes trailing words such as flags and "rep" optional.
void InputTest::Command(const std::string& verb, std::istringstream& in) {
    std::string a;
    std::string b;
    if (verb == "new") {
        NewFrame(in);
    } else if (verb == "destroy" || verb == "disable" || verb == "enable" || verb == "hide" ||
               verb == "show" || verb == "close") {
        in >> a;
        const FrameId id = Id(a);
        if (verb == "destroy")
            FrameDestroy(id);
        else if (verb == "disable" || verb == "enable")
            FrameEnable(id, verb == "enable");
        else if (verb == "hide" || verb == "show")
            FrameShow(id, verb == "show");
        else
            FrameClose(id);
    } else if (verb == "move") {
        FrameRect at = {};
        in >> a >> at.x0 >> at.y0 >> at.x1 >> at.y1;
        // Position and size, as in NewFrame, but no layout pass follows; the step command runs
        // one.
        FrameSetRect(Id(a), {at.x0, at.y0}, {at.x1, at.y1});
    } else if (verb == "screen") {
        uint32_t width = 0;
        uint32_t height = 0;
        in >> width >> height;
        FrameComputeScreenSize(width, height);
        IFrameRectResetAll();
    } else if (verb == "focus") {
        in >> a;
        FrameSetFocus(a == "none" ? 0 : Id(a));
    } else if (verb == "layer") {
        int layer = 0;
        in >> a >> layer;
        FrameSetLayer(Id(a), layer);
    } else if (verb == "reg" || verb == "unreg") {
        in >> a >> b;
        std::string flags;
        in >> flags;
        if (verb == "reg")
            FrameRegisterKey(Id(a), KeyCode(b), KeyFlags(flags));
        else
            FrameUnregisterKey(Id(a), KeyCode(b), KeyFlags(flags));
    } else if (verb == "anyreg") {
        in >> a >> b;
        FrameRegisterAnyKey(Id(a), KeyFlags(b));
    } else if (verb == "unany") {
        in >> a;
        FrameUnregisterAnyKey(Id(a));
    } else if (verb == "remap") {
        in >> a >> b;
        uint32_t table[KEYS];
        // The whole table is read, changed in one entry and written back, so earlier remaps stay
        // in force.
        FrameGetKeyRemapTable(KEYS, table);
        table[KeyCode(a)] = KeyCode(b);
        FrameSetKeyRemapTable(KEYS, table);
    } else if (verb == "down" || verb == "up") {
        in >> a;
        uint32_t modifiers = 0;
        uint32_t repeat = 0;
        // "+C" and "rep" may come in either order; with several modifier words the last one
        // counts, so combinations are written as one word, "+C+S".
        while (in >> b) {
            if (b == "rep")
                repeat = EVENT_FLAG_REPEAT;
            else
                modifiers = ModifierBits(b);
        }
        Key(verb == "down" ? EVENT_KEY_DOWN : EVENT_KEY_UP, KeyCode(a), repeat, modifiers);
    } else if (verb == "char") {
        in >> a >> b;
        // Only the first character of the word is sent.
        const EventCharData data = {(uint32_t)a[0], b == "rep" ? EVENT_FLAG_REPEAT : 0, 0};
        Deliver(EVENT_CHAR, sizeof(data), &data);
    } else if (verb == "mouse" || verb == "rel") {
        float x = 0;
        float y = 0;
        in >> x >> y;
        Mouse(verb == "mouse" ? EVENT_MOUSE_MOVE : EVENT_MOUSE_RELATIVE, EVENT_BUTTON_NONE, x, y);
    } else if (verb == "press" || verb == "release") {
        uint32_t button = 0;
        float x = 0;
        float y = 0;
        in >> button >> x >> y;
        // The mask changes before the event is sent, so a press already reports its own button as
        // held and a release no longer does. Button 1 is bit value 2.
        if (verb == "press")
            m_buttons |= 1u << button;
        else
            m_buttons &= ~(1u << button);
        Mouse(verb == "press" ? EVENT_BUTTON_DOWN : EVENT_BUTTON_UP, button, x, y);
    } else if (verb == "wheel") {
        int32_t delta = 0;
        float x = 0;
        float y = 0;
        in >> delta >> x >> y;
        Mouse(EVENT_WHEEL, (uint32_t)delta, x, y);
    } else if (verb == "leave") {
        Deliver(EVENT_MOUSE_LEAVE, 0, nullptr);
    } else if (verb == "drag") {
        uint32_t button = 0;
        in >> a >> button >> b;
        FrameBeginDrag(Id(a), button, b == "onpress" ? 1 : 0, 7, nullptr, 0);
    } else if (verb == "cancel") {
        FrameCancelDrag();
    } else if (verb == "accept" || verb == "veto") {
        in >> a;
        (verb == "accept" ? GetHarness().accepting : GetHarness().vetoing).insert(Id(a));
    } else if (verb == "interface") {
        in >> a;
        FrameShowInterface(a == "show");
        // Keeps the balance of shows and hides, which Reset needs to undo them.
        m_interfaceCount += a == "show" ? 1 : -1;
    } else if (verb == "keep") {
        in >> a;
        FrameSetHideWithInterface(Id(a), false);
    } else if (verb == "activate") {
        in >> a;
        FrameActivatePopup(Id(a));
    } else if (verb == "step") {
        // Layout comes first, so that the mouse is checked against the new rectangles.
        FrameLayoutPass();
        FrameMouseUpdateIfDirty();
    } else {
        ADD_FAILURE() << "unknown command " << verb;
    }
}

// Lets one test run several scripts from the same start: the root stays, while its children, the
// screen size, the interface balance and the answers set by commands are put back.
void InputTest::Reset() {
    FrameDestroyChildren(m_root);
    FrameComputeScreenSize((uint32_t)SCREEN_W, (uint32_t)SCREEN_H);
    IFrameRectResetAll();
    FrameLayoutPass();
    // At most one of the two loops runs. After two hides the count is -2, and two shows bring it
    // back to 0.
    for (; m_interfaceCount < 0; ++m_interfaceCount)
        FrameShowInterface(true);
    for (; m_interfaceCount > 0; --m_interfaceCount)
        FrameShowInterface(false);
    m_buttons = 0;
    Harness& h = GetHarness();
    h.accepting.clear();
    h.vetoing.clear();
    h.windows.clear();
    h.borders.clear();
    h.onMessage = nullptr;
    // Comes after the frames are destroyed, so their "gone" lines do not turn up in the next Run.
    h.trace.clear();
}

} // namespace inputtest
