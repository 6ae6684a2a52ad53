// Scripted input for the tests of frames and of the controls, dialogs and
// screens built on them: scripts of frame changes and input events, run
// against frames whose procedure writes the input messages it gets into a
// trace. The events reach the frame system through its input handlers, as
// the event system delivers them. A script is a list of commands separated
// by ';':
//
//   new NAME [in PARENT] [at X Y W H] [modal] [popup] [ephemeral] [overlay]
//            [hidden] [window] [border] [layer N] [mouse +L+M+R+D+H+W+B-L...]
//   destroy|disable|enable|hide|show|close NAME; focus NAME|none; layer NAME N
//   move NAME X Y W H (placed at the next step); screen W H (the window resized)
//   reg NAME KEY [PACRSM]; unreg NAME KEY [flags]; anyreg NAME [R]; unany NAME
//   remap FROM TO; down KEY [+A+C+S] [rep]; up KEY [+A+C+S]; char C [rep]
//   mouse X Y; press B X Y; release B X Y; wheel D X Y; rel DX DY; leave
//   drag NAME BUTTON [onpress]; cancel; accept NAME; veto NAME; step
//   interface show|hide; keep NAME (shown with a hidden interface); activate NAME
//
// Keys are numbers or names (Alt, Ctrl, Shift, Esc, F1..F12, A..Z);
// positions are frame units on a 1024 x 1024 screen, where the mouse's
// normalised positions are exact. "window" frames answer
// the non-client hit test: 4-unit edges and corners, a 20-unit title below
// the top edge with a 16-unit close button at its right end. "border" frames
// claim a 6-unit band around their rectangle as edges and corners: points
// they are asked about only with FRAME_MOUSE_BEYOND_RECT (mouse +B).
#pragma once

#include "tests/support/testframe.h"

#include "engine/event/evtapi.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"

#include "base/os/osinput.h"

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace inputtest {

struct Harness {
    std::vector<std::string> trace;
    std::map<FrameId, std::string> names;
    std::set<FrameId> accepting; // accept drags
    std::set<FrameId> vetoing;   // refuse to close
    std::set<FrameId> windows;
    std::set<FrameId> borders;
    std::map<FrameId, FrameMsgMouse> lastMouse;
    // Called at the end of every message a frame gets (msg and value as sent).
    std::function<void(FrameId frame, uint32_t msgId, const void* msg)> onMessage;
};

Harness& GetHarness();

std::string Name(FrameId id);

// The non-client element of a "window" frame at a point of its outer
// rectangle, and the resize element of a "border" frame at a point outside
// its rectangle, as their procedure answers the hit test.
uint32_t WindowElement(float x, float y, float width, float height);
uint32_t BorderElement(float x, float y, float width, float height);

// The procedure of the frames a script makes: it traces their input
// messages as "name:what" lines.
int InputProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The parts of text between separators, trimmed; empty parts are dropped.
std::vector<std::string> Split(const std::string& text, char separator);

uint32_t KeyCode(const std::string& name);

constexpr float SCREEN_W = 1024;
constexpr float SCREEN_H = 1024;

// Runs scripts on a fresh frame system (the fixture's root) and keeps the
// held buttons and the modifiers between commands.
class InputTest : public frametest::FrameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    FrameId Id(const std::string& name);

    // Runs the commands; returns the trace they made.
    std::vector<std::string> Run(const std::string& script);

    // Hands onNotice the notifications from FRAME_NOTIFY_EX on that the
    // frame of the name gets, as the harness's observer.
    void WatchNotices(const std::string& name, std::function<void(const FrameMsgNotify& notify)> onNotice);

    // A fresh tree, nothing held and the interface shown, for the next
    // scenario of a table.
    void Reset();

    static EventHdr Hdr(uint32_t id, uint32_t bytes) { return EventHdr{0, id, bytes, nullptr, nullptr}; }
    // Hands an event to the frame system's input handler of its id.
    static void Deliver(uint32_t eventId, uint32_t bytes, const void* data);
    void Key(uint32_t eventId, uint32_t key, uint32_t repeat, uint32_t modifiers);
    void Mouse(uint32_t eventId, uint32_t button, float x, float y);

    std::map<std::string, FrameId> m_ids;
    int m_interfaceCount = 0;
    uint32_t m_buttons = 0;
    uint32_t m_modifiers = 0;
    // Keys pressed and not released: the frame system holds them past the
    // test, where the next press of one would be taken for a repeat.
    std::set<uint32_t> m_keysDown;

private:
    void Command(const std::string& verb, std::istringstream& in);
    void NewFrame(std::istringstream& in);
};

// One scripted case of a table.
struct Scenario {
    const char* title;
    const char* script;
    std::vector<std::string> trace;
};

} // namespace inputtest
