// A display of its own for the program-level tests that need a window
// system: a virtual X server (Xvfb) started for the test and stopped with
// it, and what a user does to a window there.
//
// The server takes its clients on its socket file only. Its other local
// address, the abstract socket that clients try first, stays free for the
// gate that plays a server in the middle of a reset: it drops the first
// client that connects, as an X server drops those that connect while it
// resets (which it does each time its last client leaves).
#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <thread>

class CTestDisplay {
public:
    CTestDisplay() = default;
    ~CTestDisplay();
    CTestDisplay(const CTestDisplay&) = delete;
    CTestDisplay& operator=(const CTestDisplay&) = delete;

    // Starts the server on a free display number; false when there is no
    // server program or it did not start within the limit.
    bool Start();
    // The DISPLAY value of the server (":N"); empty before Start.
    const std::string& Name() const { return m_name; }

    // Whether a top-level window of that title exists.
    bool HasWindow(const char title[]) const;
    // Asks the window of that title to close as its close box does (the
    // window manager's WM_DELETE_WINDOW message); false when there is no
    // such window.
    bool CloseWindow(const char title[]) const;

    // Sets the gate: the next client to connect is dropped before the
    // server sees it; the ones after it reach the server. False when the
    // gate could not be set.
    bool DropNextClient();
    // The process id of the client the gate dropped; 0 while none was.
    pid_t DroppedClient() const { return m_dropped; }

private:
    void Gate(int listener);

    pid_t m_pid = -1;
    std::string m_name;
    std::thread m_gate;
    std::atomic<bool> m_stopGate{false};
    std::atomic<pid_t> m_dropped{0};
};
