/*
 * Provides the far end of loopback TCP connections, with waits that end on readiness, a deadline
 * or a stop. A listener owns a stop pipe whose read end it lends to the peers it accepts; Stop
 * writes one byte that is not read back, so later waits on the pipe fail as well. A peer appends
 * what it receives to one transcript and hands it out through a moving position. The server runs a
 * script for each connection in turn on its own thread and publishes the transcript under a lock
 * when the script returns.
 */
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
    // The cast rounds down, so under a millisecond left becomes 0. A passed deadline must also
    // give 0, because poll takes a negative time-out as no limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? (int)left.count() : 0;
}

// Waits for events on fd or for the stop pipe; false on time-out or stop.
bool IWaitFor(int fd, short events, int stopFd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd polls[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
        // The remaining time is worked out anew on each pass, so signals that interrupt poll do
        // not extend the deadline.
        const int ready = poll(polls, stopFd >= 0 ? 2 : 1, IRemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // A stop wins even when fd is ready too. An error or hang-up on fd counts as ready, which
        // leaves the following send or recv to report it.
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
        // Setting the flag under the lock keeps a waiter from testing it, missing the notification
        // and then going to sleep.
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
    }
    m_opened.notify_all();
}

bool CTestNetGate::Wait(int seconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    // The gate never closes again, so a wait that starts after Open returns at once.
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

bool CTestNetPeer::WaitFor(short events, Deadline deadline) {
    return m_fd >= 0 && IWaitFor(m_fd, events, m_stopFd, deadline);
}

bool CTestNetPeer::Send(const std::string& bytes, int seconds) {
    // One deadline covers the whole string, however many partial sends it takes.
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that could end
        // the process. MSG_DONTWAIT keeps a large send from blocking past the deadline.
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

bool CTestNetPeer::Fill(Deadline deadline) {
    char buffer[65536];
    for (;;) {
        // Once either flag is set no further recv happens, so the recorded outcome stays as it
        // was.
        if (m_ended || m_reset || !WaitFor(POLLIN, deadline))
            return false;
        const ssize_t got = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        // Zero bytes mean an orderly end; an error other than the retried ones counts as a reset.
        m_ended = got == 0;
        m_reset = got < 0;
        if (got <= 0)
            return false;
        m_received.append(buffer, (size_t)got);
        return true;
    }
}

std::string CTestNetPeer::Take(size_t bytes) {
    const std::string text = m_received.substr(m_taken, bytes);
    // Moves by what was really taken, so the position never passes the end of the transcript, even
    // for npos.
    m_taken += text.size();
    return text;
}

std::string CTestNetPeer::Read(size_t bytes, int seconds) {
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Fill may bring more than was asked for; the surplus stays for the next read.
    while (m_received.size() - m_taken < bytes && Fill(deadline)) {
    }
    return Take(bytes);
}

bool CTestNetPeer::ReadUntil(const std::string& end, std::string* text, int seconds) {
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The search resumes near the end of what was already searched: with a 4-byte end and 10 bytes
    // received, the next one starts at 7.
    size_t from = m_taken;
    for (;;) {
        const size_t found = m_received.find(end, from);
        if (found != std::string::npos) {
            // With 5 bytes taken and a 2-byte end found at 12, this takes 12 + 2 - 5 = 9 bytes.
            const std::string taken = Take(found + end.size() - m_taken);
            if (text)
                *text = taken;
            return true;
        }
        // The end may straddle what has come and what comes next.
        from = std::max(m_taken, m_received.size() - std::min(m_received.size(), end.size() - 1));
        // On failure nothing is taken, so the partial text is still there for another read.
        if (!Fill(deadline))
            return false;
    }
}

std::string CTestNetPeer::ReadAvailable() {
    // A deadline of now makes each poll return at once; the loop ends when nothing more is
    // waiting.
    while (Fill(std::chrono::steady_clock::now())) {
    }
    return Take(std::string::npos);
}

bool CTestNetPeer::WaitForEnd(std::string* rest, int seconds) {
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Fill(deadline)) {
    }
    const std::string text = Take(std::string::npos);
    if (rest)
        rest->append(text);
    return m_ended || m_reset;
}

void CTestNetPeer::ShutdownSend() {
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_WR);
}

void CTestNetPeer::Close() {
    if (m_fd >= 0)
        close(m_fd);
    // Makes a second Close, such as the destructor's, do nothing, where closing the old number
    // could hit a descriptor opened since.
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
    // Without the pipe, waits watch only their own socket and end by readiness or deadline.
    if (pipe2(m_stopFds, O_CLOEXEC))
        m_stopFds[0] = m_stopFds[1] = -1;
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = ILoopback(0);
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)))
        return;
    socklen_t length = sizeof(addr);
    // Binding to port 0 let the system choose, so the real port has to be read back.
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    // In refuse mode the socket stays bound without listening, which keeps the port taken while
    // connects fail.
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
    // The listening socket is blocking, so waiting first is what gives accept4 a time limit. With
    // 0 seconds this is a single check.
    if (!IWaitFor(m_fd, POLLIN, m_stopFds[0],
                  std::chrono::steady_clock::now() + std::chrono::seconds(seconds)))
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
            // Runs without the lock, so Served and Received stay usable while a script is busy.
            m_serve(*peer, index);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Connections are served one at a time, so a transcript's place in the vector
                // equals its connection index.
                m_transcripts.push_back(peer->Transcript());
            }
            m_servedChanged.notify_all();
        }
    });
}

unsigned CTestNetServer::Served() {
    std::lock_guard<std::mutex> guard(m_lock);
    return (unsigned)m_transcripts.size();
}

std::string CTestNetServer::Received(unsigned index, int seconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    const bool served = m_servedChanged.wait_for(guard, std::chrono::seconds(seconds),
                                                 [this, index] { return m_transcripts.size() > index; });
    // The copy is made while the lock is held, since the thread may still add transcripts.
    return served ? m_transcripts[index] : std::string();
}

CTestNetServer::~CTestNetServer() {
    // Stop must precede the join, or the thread could sit in a wait until its deadline. A script
    // waiting at a gate does not see the stop and holds up the join until the gate opens or its
    // limit passes.
    m_listener.Stop();
    m_thread.join();
}
