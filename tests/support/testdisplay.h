// A display of its own for the program-level tests that need a window
// system: a virtual X server (Xvfb) started for the test and stopped with
// it, and what a user does to a window there.
#pragma once

#include <string>
#include <sys/types.h>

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

private:
    pid_t m_pid = -1;
    std::string m_name;
};
