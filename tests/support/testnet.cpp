#include "tests/support/testnet.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int IRemainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? (int)left.count() : 0;
}

// Waits for events on fd or for the stop pipe; false on time-out or stop.
bool IWaitFor(int fd, short events, int stopFd, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        pollfd polls[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        const int ready = poll(polls, stopFd >= 0 ? 2 : 1, IRemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (stopFd >= 0 && polls[1].revents))
            return false;
        return true;
    }
}

sockaddr_in ILoopback(uint16_t port) {
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

} // namespace

// ---------------------------------------------------------------------------
// Gate

void CTestNetGate::Open() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
    }
    m_opened.notify_all();
}

bool CTestNetGate::Wait(int seconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_opened.wait_for(guard, std::chrono::seconds(seconds), [this] { return m_open; });
}

bool CTestNetGate::IsOpen() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_open;
}

// ---------------------------------------------------------------------------
// Peer

CTestNetPeer::CTestNetPeer(int fd, int stopFd) : m_fd(fd), m_stopFd(stopFd) {}

CTestNetPeer::~CTestNetPeer() {
    Close();
}

bool CTestNetPeer::WaitFor(short events, int seconds) {
    return m_fd >= 0 && IWaitFor(m_fd, events, m_stopFd, seconds);
}

bool CTestNetPeer::Send(const std::string& bytes, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(POLLOUT, (IRemainingMs(deadline) + 999) / 1000))
            return false;
        const ssize_t done =
            send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (done < 0)
            return false;
        sent += (size_t)done;
    }
    return true;
}

std::string CTestNetPeer::Read(size_t bytes, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string text;
    char buffer[65536];
    while (text.size() < bytes) {
        if (!WaitFor(POLLIN, (IRemainingMs(deadline) + 999) / 1000))
            break;
        const size_t want = std::min(sizeof(buffer), bytes - text.size());
        const ssize_t got = recv(m_fd, buffer, want, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (got <= 0) {
            m_reset = got < 0 && errno == ECONNRESET;
            break;
        }
        text.append(buffer, (size_t)got);
    }
    return text;
}

std::string CTestNetPeer::ReadAvailable() {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = m_fd >= 0 ? recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT) : -1;
        if (got <= 0)
            return text;
        text.append(buffer, (size_t)got);
    }
}

bool CTestNetPeer::WaitForEnd(std::string* rest, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[65536];
    for (;;) {
        if (!WaitFor(POLLIN, (IRemainingMs(deadline) + 999) / 1000))
            return false;
        const ssize_t got = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (got <= 0) {
            m_reset = got < 0 && errno == ECONNRESET;
            return got == 0 || m_reset;
        }
        if (rest)
            rest->append(buffer, (size_t)got);
    }
}

void CTestNetPeer::ShutdownSend() {
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_WR);
}

void CTestNetPeer::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void CTestNetPeer::Reset() {
    if (m_fd < 0)
        return;
    // A zero linger time makes the close abortive: the other side sees a
    // reset, not the end of the stream.
    const linger abortive = {1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    Close();
}

void CTestNetPeer::SetReceiveBuffer(int bytes) {
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
}

// ---------------------------------------------------------------------------
// Listener

CTestNetListener::CTestNetListener(Mode mode) {
    if (pipe2(m_stopFds, O_CLOEXEC))
        m_stopFds[0] = m_stopFds[1] = -1;
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = ILoopback(0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)))
        return;
    socklen_t length = sizeof(addr);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    if (mode != TEST_NET_REFUSE)
        listen(m_fd, mode == TEST_NET_STALL ? 0 : 16);
}

CTestNetListener::~CTestNetListener() {
    for (int fd : {m_fd, m_fillerFd, m_stopFds[0], m_stopFds[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

NetAddr CTestNetListener::Addr() const {
    NetAddr addr = {};
    addr.family = NET_FAMILY_INET;
    addr.address = htonl(INADDR_LOOPBACK);
    AddrSetPort(m_port, &addr);
    return addr;
}

void CTestNetListener::SetReceiveBuffer(int bytes) {
    if (bytes)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
}

std::unique_ptr<CTestNetPeer> CTestNetListener::Accept(int seconds) {
    if (!IWaitFor(m_fd, POLLIN, m_stopFds[0], seconds))
        return nullptr;
    const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<CTestNetPeer>(fd, m_stopFds[0]);
}

bool CTestNetListener::FillQueue() {
    // A backlog of 0 still takes one connection that nobody accepts; the
    // system drops the handshakes of the ones after it.
    m_fillerFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = ILoopback(m_port);
    return m_fillerFd >= 0 && !connect(m_fillerFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
}

void CTestNetListener::Stop() {
    const char byte = 0;
    // One byte stays readable: every wait from now on ends at once.
    const ssize_t written = m_stopFds[1] >= 0 ? write(m_stopFds[1], &byte, 1) : 0;
    (void)written;
}

// ---------------------------------------------------------------------------
// Server

CTestNetServer::CTestNetServer(ServeProc serve, unsigned connections) : m_serve(std::move(serve)) {
    m_thread = std::thread([this, connections] {
        for (unsigned index = 0; index < connections; ++index) {
            std::unique_ptr<CTestNetPeer> peer = m_listener.Accept(30);
            if (!peer)
                return;
            m_serve(*peer, index);
            ++m_served;
        }
    });
}

CTestNetServer::~CTestNetServer() {
    m_listener.Stop();
    m_thread.join();
}
