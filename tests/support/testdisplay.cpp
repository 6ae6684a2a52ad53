#include "tests/support/testdisplay.h"

#include "tests/support/testsupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
#include <vector>

namespace {

constexpr int START_LIMIT_MS = 20000;
// How often the gate looks whether the test ended before any client came.
constexpr int GATE_POLL_MS = 50;
// The gated servers' numbers, above those that servers choose for
// themselves.
constexpr int GATE_FIRST_DISPLAY = 100;
constexpr int GATE_LAST_DISPLAY = 999;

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

// The abstract name of a server's local socket: a zero byte, then its
// socket file's path without a terminator. Clients try it first.
socklen_t AbstractAddress(int number, sockaddr_un* address) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    address->sun_family = AF_UNIX;
    memcpy(address->sun_path + 1, path.data(), path.size());
    return (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + path.size());
}

} // namespace

CTestDisplay::~CTestDisplay() {
    m_stopGate = true;
    if (m_gate.joinable())
        m_gate.join();
    if (m_keeper)
        XCloseDisplay(m_keeper);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    // The gate's name is kept until the server is gone: no other server
    // takes the number meanwhile.
    if (m_gateSocket >= 0)
        close(m_gateSocket);
}

bool CTestDisplay::Spawn(const std::vector<const char*>& args, int displayFd) {
    if (access("/usr/bin/Xvfb", X_OK))
        return false;
    std::vector<const char*> argv = {"Xvfb"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"-nolisten", "tcp", "-screen", "0", "1280x1024x24", nullptr});
    m_pid = fork();
    if (m_pid < 0)
        return false;
    if (!m_pid) {
        // The server ends with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (displayFd >= 0)
            dup2(displayFd, 3);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execv("/usr/bin/Xvfb", const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    return true;
}

bool CTestDisplay::WaitReady() {
    // The server names its number before it takes clients: a program started
    // at once would find no server and draw off screen. The first client to
    // get through stays, as a user's session keeps its own: a server resets
    // each time its last client leaves, and dropping the clients that come
    // meanwhile is the gate's part, not every look at the display's.
    return TestWaitUntil([&] {
        m_keeper = Open(m_name);
        return m_keeper != nullptr;
    });
}

bool CTestDisplay::Start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC))
        return false;
    // The server takes the first number whose sockets it can make, and
    // writes it into the pipe.
    const bool spawned = Spawn({"-displayfd", "3"}, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd reader = {fds[0], POLLIN, 0};
    char ch = 0;
    while (spawned && poll(&reader, 1, START_LIMIT_MS) == 1 && read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(fds[0]);
    if (number.empty())
        return false;
    m_name = ":" + number;
    return WaitReady();
}

bool CTestDisplay::StartDroppingFirstClient() {
    // The gate holds the abstract name of a free number, which keeps every
    // other server off it; until it listens, clients find it refusing and
    // take the server's socket file, which is how the test's own wait for
    // the server gets through.
    for (int number = GATE_FIRST_DISPLAY; number <= GATE_LAST_DISPLAY && m_gateSocket < 0; ++number) {
        // A server that listens on its file alone holds its number by its lock.
        if (!access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK))
            continue;
        const int gate = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (gate < 0)
            return false;
        sockaddr_un address = {};
        const socklen_t length = AbstractAddress(number, &address);
        if (bind(gate, (const sockaddr*)&address, length)) {
            close(gate);
            continue;
        }
        m_gateSocket = gate;
        m_name = ":" + std::to_string(number);
    }
    if (m_gateSocket < 0 || !Spawn({m_name.c_str(), "-nolisten", "local"}, -1) || !WaitReady())
        return false;
    if (listen(m_gateSocket, 4))
        return false;
    m_gate = std::thread(&CTestDisplay::Gate, this);
    return true;
}

// Drops the first client, then refuses the rest while it keeps its name:
// they take the server's socket file, as they reach a server again after
// its reset.
void CTestDisplay::Gate() {
    pollfd waiting = {m_gateSocket, POLLIN, 0};
    while (!m_stopGate) {
        if (poll(&waiting, 1, GATE_POLL_MS) != 1)
            continue;
        const int client = accept4(m_gateSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ucred peer = {};
        socklen_t size = sizeof(peer);
        if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size))
            peer.pid = -1;
        // Refused first: a client that tries again at once must not meet
        // the gate a second time.
        shutdown(m_gateSocket, SHUT_RDWR);
        close(client);
        m_dropped = peer.pid;
        return;
    }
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

bool CTestDisplay::PressKey(const char title[], const char keyName[]) const {
    Display* const display = Open(m_name);
    if (!display)
        return false;
    const Window window = FindWindow(display, DefaultRootWindow(display), title);
    const KeySym symbol = XStringToKeysym(keyName);
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (window && code) {
        // Sent to the window itself: a hidden window (the capture mode's)
        // cannot take the input focus, and its client reads the keyboard's
        // events all the same.
        XEvent event = {};
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.time = CurrentTime;
        event.xkey.same_screen = True;
        event.xkey.keycode = code;
        event.type = KeyPress;
        XSendEvent(display, window, False, KeyPressMask, &event);
        event.type = KeyRelease;
        XSendEvent(display, window, False, KeyReleaseMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return window && code;
}
