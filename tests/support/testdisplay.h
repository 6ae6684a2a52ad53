// A display of its own for the program-level tests that need a window
// system: a virtual X server (Xvfb) started for the test and stopped with
// it, and what a user does to a window there.
#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct _XDisplay;

class CTestDisplay {
public:
    CTestDisplay() = default;
    ~CTestDisplay();
    CTestDisplay(const CTestDisplay&) = delete;
    CTestDisplay& operator=(const CTestDisplay&) = delete;

    // Starts the server on a free display number; false when there is no
    // server program or it did not start within the limit.
    bool Start();
    // Starts the server behind a gate that drops the first client to
    // connect, as an X server drops the clients that connect while it
    // resets (which it does each time its last client leaves); the clients
    // after it reach the server. False as Start.
    bool StartDroppingFirstClient();
    // The DISPLAY value of the server (":N"); empty before Start.
    const std::string& Name() const { return m_name; }

    // Whether a top-level window of that title exists.
    bool HasWindow(const char title[]) const;
    // Asks the window of that title to close as its close box does (the
    // window manager's WM_DELETE_WINDOW message); false when there is no
    // such window.
    bool CloseWindow(const char title[]) const;
    // Presses and releases the key that types keyName (an X key symbol name:
    // "d", "F10", "Escape") in the window of that title, as the keyboard's
    // events reach it when it has the focus; the window need not be shown.
    // False when there is no such window or no key types that symbol.
    bool PressKey(const char title[], const char keyName[]) const;

    // The process id of the client the gate dropped; 0 while none was.
    pid_t DroppedClient() const { return m_dropped; }

private:
    bool Spawn(const std::vector<const char*>& args, int displayFd);
    bool WaitReady();
    void Gate();

    pid_t m_pid = -1;
    std::string m_name;
    // The test's own client, connected while the server runs (Xlib's Display).
    struct _XDisplay* m_keeper = nullptr;
    // The gate: its socket holds the server's abstract name.
    int m_gateSocket = -1;
    std::thread m_gate;
    std::atomic<bool> m_stopGate{false};
    std::atomic<pid_t> m_dropped{0};
};
