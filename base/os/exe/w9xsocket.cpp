// The socket thread: TCP client sockets served by one thread with poll.
//
// Other threads reach the socket thread through its command list and an
// eventfd that wakes its poll. The thread acts on a socket outside the global
// lock; a socket that leaves the registry is freed only by the thread itself
// (or by SocketClose while no thread runs), so nothing it holds goes away
// under it, and its file descriptor is never closed while the thread may
// still poll or read it.
//
// A disconnect asked for while bytes are still queued sends them first: the
// socket drains, refusing new sends and dropping what arrives, and shuts down
// once the queue is empty, or once the peer has taken nothing for
// SOCKET_DRAIN_IDLE_MS. Any other end (an error, a procedure's false, the
// peer's close) is at once; a failed send first hands on what the peer had
// sent. After this side's shut-down no data event follows.
//
// Shutting down ends this side's stream only (the peer reads up to its end).
// Once its owner closed it, the socket is not closed at once either: closing
// with bytes of the peer unread makes the system reset the connection, and a
// reset throws away what it still had to send. The thread keeps reading and
// dropping until the peer ends its stream too, or SOCKET_LINGER_MS passed, and
// only then closes the system socket.
//
// Locks: the global socket lock (registry, command list, thread start) is
// taken before a socket's own lock (flags, commands, send queue) where both
// are held; neither is held while a notify procedure runs.

#include "base/os/exe/exenetint.h"
#include "base/os/exe/exesocket.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/exe/exeint.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum : uint32_t {
    SOCKET_FLAG_CONNECTED = 1,
    SOCKET_FLAG_DISCONNECTED = 2,
    // Shut down by this side (SocketDisconnect, a procedure's false, a failed
    // send): sends are refused and data events end from then on.
    SOCKET_FLAG_SHUT_DOWN = 4,
    // Shut down by SocketDisconnect with bytes queued: the system socket stays
    // open for them until the queue is empty.
    SOCKET_FLAG_DRAINING = 8,
    // A reported disconnect waiting for the drain to end.
    SOCKET_FLAG_CLOSE_PENDING = 16,
    // A send failed: sends are refused; the socket thread hands on what the
    // peer sent before the failure, then ends the connection.
    SOCKET_FLAG_SEND_FAILED = 32,
};

// How long a draining socket waits for the peer to take more of its queue,
// and how often the socket thread looks while one drains.
constexpr uint32_t SOCKET_DRAIN_IDLE_MS = 10000;
constexpr int SOCKET_DRAIN_POLL_MS = 100;
// How long a closed socket waits for the peer to end its stream before it is
// closed anyway (a peer that keeps sending then gets its reset), and the
// polls the thread gives those still waiting when it stops.
constexpr uint32_t SOCKET_LINGER_MS = 10000;
constexpr unsigned SOCKET_LINGER_STOP_POLLS = 10;
// The reads of dropped bytes a socket gets in one pass of the thread.
constexpr unsigned SOCKET_DISCARD_READS = 64;

enum : uint32_t {
    SOCKET_COMMAND_CONNECT = 0,     // the pending connect
    SOCKET_COMMAND_SEND_NOTIFY = 1, // a send awaiting its completion notice
};

struct SocketCommand {
    uint32_t code;
    void* param;
    const void* data;
    uint32_t bytes;
    uint32_t firstByte; // SOCKET_COMMAND_CONNECT
};

} // namespace

class CExeSocket {
public:
    // Under m_lock.
    uint32_t Queued() const { return m_sendQueue.Count() - m_sendHead; }
    const uint8_t* QueueFront() const { return m_sendQueue.Data() + m_sendHead; }
    void Dequeue(uint32_t bytes) {
        m_sendHead += bytes;
        if (m_sendHead == m_sendQueue.Count()) {
            m_sendQueue.Clear();
            m_sendHead = 0;
        } else if (m_sendHead >= SEND_COMPACT_BYTES && m_sendHead * 2 >= m_sendQueue.Count()) {
            // Moving the rest down only now and then keeps a long queue from
            // being copied at every partial send.
            m_sendQueue.Move(0, m_sendHead, m_sendQueue.Count() - m_sendHead);
            m_sendQueue.Shrink(m_sendQueue.Count() - m_sendHead);
            m_sendHead = 0;
        }
    }
    bool IsConnected() const { return m_flags & SOCKET_FLAG_CONNECTED; }
    bool IsDisconnected() const { return m_flags & SOCKET_FLAG_DISCONNECTED; }
    // Under m_lock.
    void CheckClosable() const { ASSERT(IsDisconnected() || !IsConnected()); }

    CCritSect m_lock;
    TArray<SocketCommand> m_commands;
    static constexpr uint32_t SEND_COMPACT_BYTES = 65536;
    TArray<uint8_t> m_sendQueue{256};
    uint32_t m_sendHead = 0; // bytes at the queue's front already sent
    uint32_t m_flags = 0;

    uint32_t m_drainProgressMs = 0; // when the draining queue last shrank

    // Written before the socket is registered, then constant.
    SocketNotifyProc m_notifyProc = nullptr;
    uint32_t m_socketId = 0;
    int m_fd = -1;
    int m_connectError = 0; // known before the connect completes

    // The socket thread's own.
    int m_endError = 0; // the system error that ended the connection
    uint32_t m_received = 0;
    uint8_t m_receiveBuffer[SOCKET_RECEIVE_BUFFER_BYTES];
    uintptr_t m_userData = 0;
};

namespace {

enum ThreadCommandKind : uint32_t {
    THREAD_COMMAND_COMPLETE_CONNECT, // complete the pending connect now
    THREAD_COMMAND_REPORT_SENT,      // report the queued send notices
    THREAD_COMMAND_CLOSE,            // run the close handling
    THREAD_COMMAND_SEND_FAILED,      // end the connection after a failed send
    THREAD_COMMAND_FREE,             // release a closed socket
    THREAD_COMMAND_QUIT,             // end the thread of that generation
};

struct ThreadCommand {
    ThreadCommandKind kind;
    uint32_t value;     // the socket id, or the generation of QUIT
    CExeSocket* socket; // THREAD_COMMAND_FREE
};

struct SocketEntry {
    uint32_t socketId;
    int fd;
    CExeSocket* socket;
    SocketNotifyProc notifyProc;
};

// A closed socket whose system socket waits for the peer's end.
struct LingeringSocket {
    int fd;
    uint32_t sinceMs;
};

struct SocketState {
    CCritSect lock;
    TArray<SocketEntry> registry;
    TArray<ThreadCommand> commands;
    HThread thread;      // null once a stop has begun
    bool threadAlive;    // from the start until the thread's last look at the state
    uint32_t generation; // of the running thread
    int wakeFd = -1;
    uint32_t nextSocketId = 1;
};

// Never destroyed: the socket thread of a process that skipped the teardown
// may still use it while the process exits.
SocketState& IState() {
    alignas(SocketState) static unsigned char storage[sizeof(SocketState)];
    static SocketState* const state = new (storage) SocketState;
    return *state;
}

std::atomic<SocketSendSysProc> s_send{::send};
thread_local bool t_onSocketThread;
// The socket thread's own.
TArray<LingeringSocket> s_lingering;

// ---------------------------------------------------------------------------
// Registry and commands

void IWake() {
    const uint64_t one = 1;
    // A full counter already wakes the thread.
    const ssize_t written = write(IState().wakeFd, &one, sizeof(one));
    (void)written;
}

// Under the global lock.
void IPost(ThreadCommandKind kind, uint32_t value, CExeSocket* socket = nullptr) {
    IState().commands.Add({kind, value, socket});
    IWake();
}

// Under the global lock.
CExeSocket* IFind(uint32_t socketId) {
    for (const SocketEntry& entry : IState().registry) {
        if (entry.socketId == socketId)
            return entry.socket;
    }
    return nullptr;
}

CExeSocket* IFindLocked(uint32_t socketId) {
    CCritSectLock lock(IState().lock);
    return IFind(socketId);
}

void IUnregister(CExeSocket* socket) {
    SocketState& state = IState();
    CCritSectLock lock(state.lock);
    for (uint32_t index = 0; index < state.registry.Count(); ++index) {
        if (state.registry[index].socket == socket) {
            state.registry.RemoveAt(index);
            return;
        }
    }
}

uint32_t IFlags(CExeSocket* socket) {
    CCritSectLock lock(socket->m_lock);
    return socket->m_flags;
}

void ISetFlags(CExeSocket* socket, uint32_t flags) {
    CCritSectLock lock(socket->m_lock);
    socket->m_flags |= flags;
}

// Under the socket's lock.
void IShutDownLocked(CExeSocket* socket) {
    socket->m_flags |= SOCKET_FLAG_SHUT_DOWN;
    socket->m_flags &= ~(SOCKET_FLAG_DRAINING | SOCKET_FLAG_CLOSE_PENDING);
    socket->m_sendQueue.Clear();
    socket->m_sendHead = 0;
    // The write side only: reading on lets the socket see the peer's end.
    if (socket->m_fd >= 0)
        shutdown(socket->m_fd, SHUT_WR);
}

// Ends both directions at once; what is queued is dropped.
void IShutDown(CExeSocket* socket) {
    CCritSectLock lock(socket->m_lock);
    IShutDownLocked(socket);
}

// Reads and drops what has arrived. True at the peer's end of the stream or
// a failure: nothing more can come.
bool IDropArrived(int fd) {
    uint8_t scrap[4096];
    for (unsigned reads = 0; reads < SOCKET_DISCARD_READS; ++reads) {
        const ssize_t got = recv(fd, scrap, sizeof(scrap), MSG_DONTWAIT);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        return !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
    return false;
}

// Without the socket thread: what has arrived is dropped (bounded: a peer
// that keeps sending gets its reset), then the system socket closes.
void ICloseNow(int fd) {
    IDropArrived(fd);
    close(fd);
}

// linger: on the socket thread, a connected socket's system socket waits for
// the peer's end before it closes.
void IFree(CExeSocket* socket, bool linger) {
    if (socket->m_fd >= 0) {
        if (linger && socket->IsConnected()) {
            shutdown(socket->m_fd, SHUT_WR);
            s_lingering.Add({socket->m_fd, ExeTimeGetMs()});
        } else {
            ICloseNow(socket->m_fd);
        }
    }
    delete socket;
}

// The socket leaves the registry and is freed: a connection that never came
// about, which no caller holds.
void IDestroy(CExeSocket* socket) {
    IUnregister(socket);
    IFree(socket, false);
}

// Closes the lingering sockets whose peer ended (those polls at first; the
// entries line up with s_lingering), and those that waited long enough.
void IServeLingering(const pollfd polls[]) {
    const uint32_t now = ExeTimeGetMs();
    for (uint32_t index = 0, slot = 0; index < s_lingering.Count(); ++slot) {
        const LingeringSocket lingering = s_lingering[index];
        bool ended = polls[slot].revents && IDropArrived(lingering.fd);
        if (!ended && now - lingering.sinceMs >= SOCKET_LINGER_MS) {
            LogPrintA(1, "Socket: the peer did not end its stream within %u ms of the close",
                      SOCKET_LINGER_MS);
            ended = true;
        }
        if (!ended) {
            ++index;
            continue;
        }
        close(lingering.fd);
        s_lingering.RemoveAt(index);
    }
}

// The thread's end: the lingering sockets get a few more polls, then close.
void ICloseLingering() {
    TArray<pollfd> polls;
    for (unsigned round = 0; round < SOCKET_LINGER_STOP_POLLS && s_lingering.Count(); ++round) {
        polls.Clear();
        for (const LingeringSocket& lingering : s_lingering)
            polls.Add({lingering.fd, POLLIN, 0});
        if (poll(polls.Data(), polls.Count(), SOCKET_DRAIN_POLL_MS) < 0 && errno != EINTR)
            break;
        for (uint32_t index = 0, slot = 0; index < s_lingering.Count(); ++slot) {
            if (polls[slot].revents && IDropArrived(s_lingering[index].fd)) {
                close(s_lingering[index].fd);
                s_lingering.RemoveAt(index);
            } else {
                ++index;
            }
        }
    }
    for (const LingeringSocket& lingering : s_lingering)
        close(lingering.fd);
    s_lingering.Clear();
}

bool INotify(CExeSocket* socket, CExeSocket* argument, unsigned event, void* record) {
    return socket->m_notifyProc(argument, event, record, &socket->m_userData);
}

// ---------------------------------------------------------------------------
// Events

void ICloseHandling(CExeSocket* socket);

// Takes the pending connect and reports its outcome; nothing when the socket
// has connected already or its connect was taken.
void IConnectComplete(CExeSocket* socket) {
    SocketCommand command;
    {
        CCritSectLock lock(socket->m_lock);
        if (socket->IsConnected() || !socket->m_commands.Count() ||
            socket->m_commands[0].code != SOCKET_COMMAND_CONNECT)
            return;
        command = socket->m_commands[0];
        socket->m_commands.RemoveAt(0);
    }

    int error = socket->m_connectError;
    if (!error) {
        socklen_t length = sizeof(error);
        if (getsockopt(socket->m_fd, SOL_SOCKET, SO_ERROR, &error, &length))
            error = errno;
    }
    SocketConnectRecord record = {};
    record.param = command.param;
    record.firstByte = command.firstByte;
    if (!error) {
        sockaddr_in peer = {};
        socklen_t length = sizeof(peer);
        // A connect still under way (a cancelled one) has no peer yet.
        if (getpeername(socket->m_fd, reinterpret_cast<sockaddr*>(&peer), &length)) {
            error = ENOTCONN;
        } else {
            record.peer.family = NET_FAMILY_INET;
            record.peer.port = peer.sin_port;
            record.peer.address = peer.sin_addr.s_addr;
        }
    }

    if (error) {
        LogPrintA(2, "Socket %u: connect failed (%d)", socket->m_socketId, error);
        INotify(socket, nullptr, SOCKET_EVENT_FAILED, &record);
        IDestroy(socket);
        return;
    }
    ISetFlags(socket, SOCKET_FLAG_CONNECTED);
    if (!INotify(socket, socket, SOCKET_EVENT_CONNECTED, &record)) {
        IShutDown(socket);
        ICloseHandling(socket);
    }
}

// Reports the queued send notices in order; connected sockets only.
void IReportSent(CExeSocket* socket) {
    for (;;) {
        SocketCommand sent;
        {
            CCritSectLock lock(socket->m_lock);
            if (!socket->m_commands.Count())
                return;
            const SocketCommand* const command = &socket->m_commands[0];
            switch (command->code) {
            case SOCKET_COMMAND_SEND_NOTIFY:
                break;
            default:
                ASSERT_SWITCH_DEFAULT(command->code);
            }
            sent = *command;
            socket->m_commands.RemoveAt(0);
        }
        SocketDataRecord record = {sent.param, 0, static_cast<const uint8_t*>(sent.data), sent.bytes, 0};
        if (!INotify(socket, socket, SOCKET_EVENT_SENT, &record))
            IShutDown(socket);
    }
}

void ICloseHandling(CExeSocket* socket) {
    const uint32_t flags = IFlags(socket);
    if (!(flags & SOCKET_FLAG_CONNECTED)) {
        IConnectComplete(socket);
        return;
    }
    if (flags & SOCKET_FLAG_DISCONNECTED)
        return;
    IReportSent(socket);
    IUnregister(socket);
    ISetFlags(socket, SOCKET_FLAG_DISCONNECTED);
    INotify(socket, socket, SOCKET_EVENT_DISCONNECTED, nullptr);
}

// Reads until the network would block. False when the connection ended.
bool IReceive(CExeSocket* socket) {
    for (;;) {
        // A disconnect from another thread ends the data events here.
        if (IFlags(socket) & SOCKET_FLAG_SHUT_DOWN)
            return true;
        const uint32_t room = SOCKET_RECEIVE_BUFFER_BYTES - socket->m_received;
        if (!room) {
            // The procedure cannot go on without more than the buffer holds:
            // the connection can only end, and says why rather than passing a
            // zero-byte read off as the peer's close.
            LogPrintA(2,
                      "Socket %u: the receive buffer is full and its procedure took nothing; the connection "
                      "ends",
                      socket->m_socketId);
            IShutDown(socket);
            ICloseHandling(socket);
            return false;
        }
        const ssize_t got =
            recv(socket->m_fd, socket->m_receiveBuffer + socket->m_received, room, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got <= 0) {
            if (got < 0) {
                socket->m_endError = errno;
                LogPrintA(2, "Socket %u: receive failed (%d)", socket->m_socketId, errno);
            }
            IShutDown(socket);
            ICloseHandling(socket);
            return false;
        }
        socket->m_received += (uint32_t)got;
        SocketDataRecord record = {nullptr, 0, socket->m_receiveBuffer, socket->m_received, 0};
        const bool goOn = INotify(socket, socket, SOCKET_EVENT_DATA, &record);
        const uint32_t consumed = record.consumed < socket->m_received ? record.consumed : socket->m_received;
        socket->m_received -= consumed;
        memmove(socket->m_receiveBuffer, socket->m_receiveBuffer + consumed, socket->m_received);
        if (!goOn) {
            // The thread's next pass runs the close; until then what arrives
            // is dropped.
            IShutDown(socket);
            return true;
        }
    }
}

// After this side's shut-down: what still arrives is read and dropped; the
// end of the stream runs the close handling. False then. Bounded per pass: a
// peer that talks faster than it is read must not keep the thread from the
// other sockets, nor from sending this one's queue.
bool IDiscard(CExeSocket* socket) {
    socket->m_received = 0;
    for (unsigned reads = 0;; ++reads) {
        if (reads == SOCKET_DISCARD_READS)
            return true;
        const ssize_t got =
            recv(socket->m_fd, socket->m_receiveBuffer, sizeof(socket->m_receiveBuffer), MSG_DONTWAIT);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got < 0)
            socket->m_endError = errno;
        IShutDown(socket);
        ICloseHandling(socket);
        return false;
    }
}

// Under the socket's lock.
void ISendFailedLocked(CExeSocket* socket) {
    socket->m_flags |= SOCKET_FLAG_SEND_FAILED;
    socket->m_sendQueue.Clear();
    socket->m_sendHead = 0;
}

// What the peer sent before a send failed still reaches the procedure (a
// server's last words before it hung up); then the connection ends.
void IEndAfterSendFailure(CExeSocket* socket) {
    const uint32_t flags = IFlags(socket);
    if (flags & SOCKET_FLAG_DISCONNECTED)
        return;
    if (!(flags & SOCKET_FLAG_SHUT_DOWN) && !IReceive(socket))
        return;
    IShutDown(socket);
    ICloseHandling(socket);
}

// Sends the queued bytes the network takes; a drain that empties the queue
// shuts the socket down. False when the connection ended.
bool IWrite(CExeSocket* socket) {
    int error = 0;
    bool closeNow = false;
    {
        CCritSectLock lock(socket->m_lock);
        const uint32_t queued = socket->Queued();
        const bool draining = socket->m_flags & SOCKET_FLAG_DRAINING;
        if (!queued || (socket->m_flags & SOCKET_FLAG_SEND_FAILED) ||
            ((socket->m_flags & SOCKET_FLAG_SHUT_DOWN) && !draining))
            return true;
        const ssize_t sent =
            s_send.load()(socket->m_fd, socket->QueueFront(), queued, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            socket->Dequeue((uint32_t)sent);
            socket->m_drainProgressMs = ExeTimeGetMs();
        } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = errno;
            ISendFailedLocked(socket);
        }
        if (!error && draining && !socket->Queued()) {
            closeNow = socket->m_flags & SOCKET_FLAG_CLOSE_PENDING;
            IShutDownLocked(socket);
        }
    }
    if (error) {
        socket->m_endError = error;
        LogPrintA(2, "Socket %u: send failed (%d)", socket->m_socketId, error);
        IEndAfterSendFailure(socket);
        return false;
    }
    if (closeNow) {
        ICloseHandling(socket);
        return false;
    }
    return true;
}

// Gives up a drain the peer has not helped along for SOCKET_DRAIN_IDLE_MS.
void ICheckDrain(CExeSocket* socket) {
    uint32_t dropped;
    bool closeNow;
    {
        CCritSectLock lock(socket->m_lock);
        if (!(socket->m_flags & SOCKET_FLAG_DRAINING) ||
            ExeTimeGetMs() - socket->m_drainProgressMs < SOCKET_DRAIN_IDLE_MS)
            return;
        dropped = socket->Queued();
        closeNow = socket->m_flags & SOCKET_FLAG_CLOSE_PENDING;
        IShutDownLocked(socket);
    }
    LogPrintA(2, "Socket %u: the peer took nothing for %u ms; %u queued bytes are dropped",
              socket->m_socketId, SOCKET_DRAIN_IDLE_MS, dropped);
    // Without a reported disconnect, the thread's next pass runs the close.
    if (closeNow)
        ICloseHandling(socket);
}

void IHandleEvents(CExeSocket* socket, short events) {
    const uint32_t flags = IFlags(socket);
    if (!(flags & SOCKET_FLAG_CONNECTED)) {
        IConnectComplete(socket);
        return;
    }
    // Reading first hands the procedure what the peer sent before a failure
    // that the send would meet.
    if (events & (POLLIN | POLLHUP | POLLERR)) {
        const bool goOn = (flags & SOCKET_FLAG_SHUT_DOWN) ? IDiscard(socket) : IReceive(socket);
        if (!goOn)
            return;
    }
    if (events & POLLOUT)
        IWrite(socket);
}

// Under the socket's lock: shut down by this side with nothing left to send,
// so that only the close handling is still to run.
bool IIsEndingLocked(const CExeSocket* socket) {
    return (socket->m_flags & (SOCKET_FLAG_CONNECTED | SOCKET_FLAG_SHUT_DOWN | SOCKET_FLAG_DRAINING |
                               SOCKET_FLAG_DISCONNECTED)) == (SOCKET_FLAG_CONNECTED | SOCKET_FLAG_SHUT_DOWN);
}

// The shut-down sockets' close handling, which the end of this side's stream
// no longer brings by itself.
void IEndShutDown(CExeSocket* socket) {
    {
        CCritSectLock lock(socket->m_lock);
        if (!IIsEndingLocked(socket))
            return;
    }
    ICloseHandling(socket);
}

// What the thread polls a socket for; 0 for none. Under the global lock.
short IPollEvents(CExeSocket* socket, bool* draining, bool* ending) {
    CCritSectLock lock(socket->m_lock);
    if (socket->m_fd < 0 || socket->m_connectError)
        return 0;
    if (!socket->IsConnected())
        return POLLOUT;
    if (socket->IsDisconnected())
        return 0;
    *draining = *draining || (socket->m_flags & SOCKET_FLAG_DRAINING);
    *ending = *ending || IIsEndingLocked(socket);
    const bool sending = !(socket->m_flags & (SOCKET_FLAG_SHUT_DOWN | SOCKET_FLAG_SEND_FAILED)) ||
                         (socket->m_flags & SOCKET_FLAG_DRAINING);
    return socket->Queued() && sending ? POLLIN | POLLOUT : POLLIN;
}

// A reported disconnect; a draining socket reports once its queue is sent.
void ICloseRequested(CExeSocket* socket) {
    {
        CCritSectLock lock(socket->m_lock);
        if (socket->m_flags & SOCKET_FLAG_DRAINING) {
            socket->m_flags |= SOCKET_FLAG_CLOSE_PENDING;
            return;
        }
    }
    ICloseHandling(socket);
}

// Runs the posted commands; false when the thread must end.
bool IRunCommands(uint32_t generation) {
    SocketState& state = IState();
    TArray<ThreadCommand> commands;
    {
        CCritSectLock lock(state.lock);
        commands = std::move(state.commands);
        state.commands = TArray<ThreadCommand>();
    }
    bool quit = false;
    for (const ThreadCommand& command : commands) {
        if (command.kind == THREAD_COMMAND_QUIT) {
            quit = quit || command.value == generation;
            continue;
        }
        if (command.kind == THREAD_COMMAND_FREE) {
            IFree(command.socket, true);
            continue;
        }
        CExeSocket* const socket = IFindLocked(command.value);
        if (!socket)
            continue;
        switch (command.kind) {
        case THREAD_COMMAND_COMPLETE_CONNECT:
            IConnectComplete(socket);
            break;
        case THREAD_COMMAND_REPORT_SENT:
            if ((IFlags(socket) & (SOCKET_FLAG_CONNECTED | SOCKET_FLAG_DISCONNECTED)) ==
                SOCKET_FLAG_CONNECTED)
                IReportSent(socket);
            break;
        case THREAD_COMMAND_CLOSE:
            ICloseRequested(socket);
            break;
        case THREAD_COMMAND_SEND_FAILED:
            IEndAfterSendFailure(socket);
            break;
        default:
            ASSERT_SWITCH_DEFAULT(command.kind);
        }
    }
    return !quit;
}

// The thread's end: frees the sockets whose close was posted. Under the
// global lock.
void IFreeClosedLocked(SocketState& state, bool linger) {
    for (uint32_t index = 0; index < state.commands.Count();) {
        if (state.commands[index].kind != THREAD_COMMAND_FREE) {
            ++index;
            continue;
        }
        IFree(state.commands[index].socket, linger);
        state.commands.RemoveAt(index);
    }
}

uint32_t ISocketThreadProc(ThreadRecord* thread) {
    const uint32_t generation = (uint32_t)(uintptr_t)ThreadGetParam(thread);
    t_onSocketThread = true;
    SocketState& state = IState();
    TArray<pollfd> polls;
    TArray<uint32_t> ids;
    for (;;) {
        polls.Clear();
        ids.Clear();
        polls.Add({state.wakeFd, POLLIN, 0});
        ids.Add(0);
        bool draining = false;
        bool ending = false;
        {
            CCritSectLock lock(state.lock);
            for (const SocketEntry& entry : state.registry) {
                const short events = IPollEvents(entry.socket, &draining, &ending);
                if (!events)
                    continue;
                polls.Add({entry.fd, events, 0});
                ids.Add(entry.socketId);
            }
        }
        const uint32_t socketPolls = polls.Count();
        for (const LingeringSocket& lingering : s_lingering)
            polls.Add({lingering.fd, POLLIN, 0});
        const int timeoutMs = ending ? 0 : draining || s_lingering.Count() ? SOCKET_DRAIN_POLL_MS : -1;
        if (poll(polls.Data(), polls.Count(), timeoutMs) < 0) {
            ASSERT(errno == EINTR);
            continue;
        }
        // Before the commands, which may add to the list.
        if (s_lingering.Count())
            IServeLingering(polls.Data() + socketPolls);
        if (polls[0].revents) {
            uint64_t count;
            const ssize_t got = read(state.wakeFd, &count, sizeof(count));
            (void)got;
            if (!IRunCommands(generation))
                break;
        }
        for (uint32_t index = 1; index < socketPolls; ++index) {
            if (!polls[index].revents)
                continue;
            // Closed or ended since the poll began: not ours to touch.
            CExeSocket* const socket = IFindLocked(ids[index]);
            if (socket)
                IHandleEvents(socket, polls[index].revents);
        }
        for (uint32_t index = 1; draining && index < socketPolls; ++index) {
            CExeSocket* const socket = IFindLocked(ids[index]);
            if (socket)
                ICheckDrain(socket);
        }
        for (uint32_t index = 1; ending && index < socketPolls; ++index) {
            CExeSocket* const socket = IFindLocked(ids[index]);
            if (socket)
                IEndShutDown(socket);
        }
    }

    // Sockets closed since the last commands ran are this thread's to free;
    // the lingering ones get their last polls outside the lock.
    {
        CCritSectLock lock(state.lock);
        IFreeClosedLocked(state, true);
    }
    ICloseLingering();
    CCritSectLock lock(state.lock);
    IFreeClosedLocked(state, false);
    state.threadAlive = false;
    return 0;
}

// Under the global lock.
void IStartThread() {
    SocketState& state = IState();
    // A thread still ending from a stop serves nothing more: a socket made
    // meanwhile waits for the next start.
    if (state.thread || state.threadAlive)
        return;
    if (state.wakeFd < 0) {
        state.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (state.wakeFd < 0)
            ExeFatal("CreateEvent %#x", (unsigned)errno);
    }
    ++state.generation;
    state.threadAlive = true;
    state.thread = ThreadCreate(ISocketThreadProc, (void*)(uintptr_t)state.generation, u"W9xSock");
}

void ISocketStopTeardown() {
    IExeSocketStop();
}

} // namespace

// ---------------------------------------------------------------------------
// Sockets

int SocketConnect(uint32_t* socketId, const NetAddr* addr, SocketNotifyProc notifyProc, void* param,
                  const void* firstData, unsigned firstBytes, unsigned sendBufferBytes,
                  unsigned receiveBufferBytes) {
    ASSERT(socketId);
    ASSERT(addr);
    ASSERT(notifyProc);
    ASSERT(firstData || !firstBytes);
    ExeInitialize();
    IExeNetRegisterStops();

    CExeSocket* const socket = new CExeSocket;
    socket->m_notifyProc = notifyProc;
    const uint8_t* const first = static_cast<const uint8_t*>(firstData);
    socket->m_commands.Add({SOCKET_COMMAND_CONNECT, param, nullptr, 0, firstBytes ? first[0] : 0u});
    if (firstBytes)
        socket->m_sendQueue.AddRange(first, firstBytes);

    // The connect starts before the socket thread can see the socket: polled
    // before it, the socket would look like a failed connect.
    int error = 0;
    socket->m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket->m_fd < 0) {
        error = errno;
    } else {
        if (sendBufferBytes)
            setsockopt(socket->m_fd, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof(sendBufferBytes));
        if (receiveBufferBytes)
            setsockopt(socket->m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof(receiveBufferBytes));
        sockaddr_in target = {};
        target.sin_family = AF_INET;
        target.sin_port = addr->port;
        target.sin_addr.s_addr = addr->address;
        if (connect(socket->m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) &&
            errno != EINPROGRESS)
            error = errno;
    }
    socket->m_connectError = error;

    SocketState& state = IState();
    CCritSectLock lock(state.lock);
    IStartThread();
    socket->m_socketId = state.nextSocketId++;
    if (!socket->m_socketId) // 0 is skipped on wrap-around
        socket->m_socketId = state.nextSocketId++;
    *socketId = socket->m_socketId;
    state.registry.Add({socket->m_socketId, socket->m_fd, socket, notifyProc});
    if (error)
        IPost(THREAD_COMMAND_COMPLETE_CONNECT, socket->m_socketId);
    else
        IWake();
    return error;
}

void SocketConnectCancel(SocketNotifyProc notifyProc, uint32_t socketId) {
    SocketState& state = IState();
    CCritSectLock lock(state.lock);
    for (const SocketEntry& entry : state.registry) {
        if (entry.notifyProc == notifyProc && (!socketId || entry.socketId == socketId))
            IPost(THREAD_COMMAND_COMPLETE_CONNECT, entry.socketId);
    }
}

namespace {

// Sends or queues the bytes; with notify, queues the send notice under the
// same lock, so that a close handled meanwhile reports it.
bool ISend(CExeSocket* socket, const void* data, unsigned bytes, bool notify, void* param) {
    ASSERT(socket);
    ASSERT(data || !bytes);
    const uint8_t* const first = static_cast<const uint8_t*>(data);
    bool wake = false;
    int error = 0;
    {
        CCritSectLock lock(socket->m_lock);
        if (socket->m_flags & (SOCKET_FLAG_DISCONNECTED | SOCKET_FLAG_SHUT_DOWN | SOCKET_FLAG_SEND_FAILED))
            return false;
        uint32_t sent = 0;
        if (socket->IsConnected() && !socket->Queued() && bytes) {
            const ssize_t result = s_send.load()(socket->m_fd, data, bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (result >= 0)
                sent = (uint32_t)result;
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                error = errno;
        }
        if (error)
            ISendFailedLocked(socket);
        if (!error && sent < bytes) {
            wake = !socket->Queued();
            socket->m_sendQueue.AddRange(first + sent, bytes - sent);
        }
        if (!error && notify)
            socket->m_commands.Add({SOCKET_COMMAND_SEND_NOTIFY, param, data, bytes, 0});
    }
    if (error) {
        // The bytes cannot go: the connection ends and its owner hears of it.
        LogPrintA(2, "Socket %u: send failed (%d)", socket->m_socketId, error);
        CCritSectLock lock(IState().lock);
        IPost(THREAD_COMMAND_SEND_FAILED, socket->m_socketId);
        return false;
    }
    CCritSectLock lock(IState().lock);
    if (notify)
        IPost(THREAD_COMMAND_REPORT_SENT, socket->m_socketId);
    else if (wake)
        IWake(); // the thread polls for room only while something is queued
    return true;
}

} // namespace

bool SocketSend(CExeSocket* socket, const void* data, unsigned bytes) {
    return ISend(socket, data, bytes, false, nullptr);
}

bool SocketSendNotify(CExeSocket* socket, const void* data, unsigned bytes, void* param) {
    return ISend(socket, data, bytes, true, param);
}

int SocketGetEndError(CExeSocket* socket) {
    ASSERT(socket);
    return socket->m_endError;
}

void SocketDisconnect(CExeSocket* socket, bool report) {
    ASSERT(socket);
    {
        CCritSectLock lock(socket->m_lock);
        if (!(socket->m_flags & SOCKET_FLAG_SHUT_DOWN)) {
            if (socket->IsConnected() && socket->Queued()) {
                // The queued bytes go first; the socket thread shuts down after them.
                socket->m_flags |= SOCKET_FLAG_SHUT_DOWN | SOCKET_FLAG_DRAINING;
                socket->m_drainProgressMs = ExeTimeGetMs();
            } else {
                IShutDownLocked(socket);
            }
        }
    }
    CCritSectLock lock(IState().lock);
    if (report)
        IPost(THREAD_COMMAND_CLOSE, socket->m_socketId);
    else
        IWake();
}

void SocketSetNoDelay(CExeSocket* socket, bool nagle) {
    ASSERT(socket);
    const int noDelay = nagle ? 0 : 1;
    setsockopt(socket->m_fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
}

void SocketClose(CExeSocket* socket) {
    ASSERT(socket);
    SocketState& state = IState();
    CCritSectLock lock(state.lock);
    {
        CCritSectLock socketLock(socket->m_lock);
        socket->CheckClosable();
    }
    IUnregister(socket);
    // The thread may be acting on the socket right now: it frees it itself.
    if (state.threadAlive)
        IPost(THREAD_COMMAND_FREE, 0, socket);
    else
        IFree(socket, false);
}

// ---------------------------------------------------------------------------
// Internals

void IExeSocketSetSendProc(SocketSendSysProc send) {
    s_send.store(send ? send : ::send);
}

void IExeSocketStop() {
    ASSERT(!t_onSocketThread);
    SocketState& state = IState();
    HThread thread;
    {
        CCritSectLock lock(state.lock);
        thread = state.thread;
        if (!thread)
            return;
        state.thread = nullptr;
        IPost(THREAD_COMMAND_QUIT, state.generation);
    }
    ThreadWaitAndClose(thread);
}

unsigned IExeSocketRegisteredCount() {
    CCritSectLock lock(IState().lock);
    return IState().registry.Count();
}

void IExeNetRegisterStops() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        static const ExeSocketStops stops = {ISocketStopTeardown, IAddrLookupStop, nullptr};
        IExeSetSocketStops(&stops);
    });
}
