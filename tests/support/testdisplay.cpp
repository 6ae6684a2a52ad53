#include "tests/support/testdisplay.h"

#include "tests/support/testsupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int START_LIMIT_MS = 20000;
// How often the gate looks whether the test ended before any client came.
constexpr int GATE_POLL_MS = 50;

// A window may go between finding it and asking for its name: the error
// that answers is expected, and Xlib's own handler would end the test.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

Display* Open(const std::string& name) {
    XSetErrorHandler(IgnoreError);
    return XOpenDisplay(name.c_str());
}

// The first window below root (depth first) whose name is the title.
Window FindWindow(Display* display, Window root, const char title[]) {
    char* name = nullptr;
    if (XFetchName(display, root, &name) && name) {
        const bool match = !strcmp(name, title);
        XFree(name);
        if (match)
            return root;
    }
    Window parent = 0;
    Window rootReturn = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = FindWindow(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

CTestDisplay::~CTestDisplay() {
    m_stopGate = true;
    if (m_gate.joinable())
        m_gate.join();
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

bool CTestDisplay::Start() {
    if (access("/usr/bin/Xvfb", X_OK))
        return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC))
        return false;
    m_pid = fork();
    if (m_pid < 0)
        return false;
    if (!m_pid) {
        // The server ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The server writes the display number it chose into the pipe.
        dup2(fds[1], 3);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 1);
        dup2(devNull, 2);
        // The abstract socket is left to the gate.
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-nolisten", "local", "-screen",
              "0", "1280x1024x24", (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd reader = {fds[0], POLLIN, 0};
    char ch = 0;
    while (poll(&reader, 1, START_LIMIT_MS) == 1 && read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(fds[0]);
    if (number.empty())
        return false;
    m_name = ":" + number;
    // The number comes before the server takes clients: a program started
    // at once would find no server and draw off screen.
    return TestWaitUntil([&] {
        Display* const display = Open(m_name);
        if (display)
            XCloseDisplay(display);
        return display != nullptr;
    });
}

bool CTestDisplay::HasWindow(const char title[]) const {
    Display* const display = Open(m_name);
    if (!display)
        return false;
    const bool found = FindWindow(display, DefaultRootWindow(display), title) != 0;
    XCloseDisplay(display);
    return found;
}

bool CTestDisplay::CloseWindow(const char title[]) const {
    Display* const display = Open(m_name);
    if (!display)
        return false;
    const Window window = FindWindow(display, DefaultRootWindow(display), title);
    if (window) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window != 0;
}

bool CTestDisplay::DropNextClient() {
    if (m_name.empty() || m_gate.joinable())
        return false;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    // The server's abstract name: a zero byte, then its socket file's path
    // without a terminator.
    const std::string path = "/tmp/.X11-unix/X" + m_name.substr(1);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 > sizeof(address.sun_path)) {
        close(listener);
        return false;
    }
    memcpy(address.sun_path + 1, path.data(), path.size());
    const socklen_t length = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (bind(listener, (const sockaddr*)&address, length) || listen(listener, 4)) {
        close(listener);
        return false;
    }
    m_gate = std::thread(&CTestDisplay::Gate, this, listener);
    return true;
}

// Drops the first client and goes: the clients after it find no abstract
// socket and take the server's file, as they do after a server's reset.
void CTestDisplay::Gate(int listener) {
    pollfd waiting = {listener, POLLIN, 0};
    while (!m_stopGate) {
        if (poll(&waiting, 1, GATE_POLL_MS) != 1)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ucred peer = {};
        socklen_t size = sizeof(peer);
        if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size))
            peer.pid = -1;
        // The gate goes first: a client that tries again at once must not
        // meet it a second time.
        close(listener);
        close(client);
        m_dropped = peer.pid;
        return;
    }
    close(listener);
}
