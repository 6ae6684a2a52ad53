// The message socket. Two parties hold it: the owner (until MsgSocketDestroy)
// and the socket layer (from SocketConnect until its last event, FAILED or
// DISCONNECTED); whoever lets go last frees it. Everything both touch sits
// under m_lock. The socket layer's CExeSocket is used only under that lock:
// its DISCONNECTED event clears m_socket there before releasing it, so an
// owner's write never reaches a released socket. Neither side waits for the
// other with the lock held: the socket layer calls the notify procedure
// without its own locks, and the owner's calls into it never wait for the
// socket thread.
#include "net/msg/msgsocket.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/exe/exesocket.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// The buffer's read bytes are moved out only when they are this many and
// the larger half, so a steady stream is not copied at every read.
constexpr uint32_t COMPACT_BYTES = 65536;

class CMsgSocketTransport : public IMsgTransport {
public:
    explicit CMsgSocketTransport(MsgSocket* ms) : m_ms(ms) {}
    bool Write(const uint8_t data[], uint32_t bytes) override;
    uint32_t Read(uint8_t data[], uint32_t bytes) override;
    bool IsClosed() override;

private:
    MsgSocket* m_ms;
};

} // namespace

struct MsgSocket {
    explicit MsgSocket(const NetAddr& address) : transport(this), addr(address) {}

    CMsgSocketTransport transport;
    const NetAddr addr;
    std::atomic<int> holders{2};
    uint32_t socketId = 0;
    uint32_t startMs = 0;
    uint32_t timeoutMs = 0;

    CCritSect lock;
    // Under lock.
    CExeSocket* socket = nullptr; // between CONNECTED and DISCONNECTED
    bool connected = false;       // CONNECTED came
    bool ended = false;           // the socket layer's last event came
    bool givenUp = false;         // the owner wants no more of the link
    MsgSocketError error = MSG_SOCKET_ERROR_NONE;
    TArray<uint8_t> buffer{4096};
    uint32_t head = 0; // bytes of buffer already read
};

namespace {

void IRelease(MsgSocket* ms) {
    if (ms->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete ms;
}

uint32_t IBufferedLocked(const MsgSocket* ms) {
    return ms->buffer.Count() - ms->head;
}

// The first reason wins: a later event does not rename an end.
void ISetErrorLocked(MsgSocket* ms, MsgSocketError error) {
    if (ms->error == MSG_SOCKET_ERROR_NONE)
        ms->error = error;
}

MsgSocketState IStateLocked(const MsgSocket* ms) {
    if (ms->givenUp)
        return MSG_SOCKET_STATE_CLOSED;
    if (!ms->connected)
        return ms->ended ? MSG_SOCKET_STATE_CLOSED : MSG_SOCKET_STATE_CONNECTING;
    // An end is seen only after the bytes that came before it.
    if (ms->error != MSG_SOCKET_ERROR_NONE && !IBufferedLocked(ms))
        return MSG_SOCKET_STATE_CLOSED;
    return MSG_SOCKET_STATE_CONNECTED;
}

// Ends the link from this side, under lock: a connected socket drains what
// was written and then reports its end; a pending connect fails at once.
void IGiveUpLocked(MsgSocket* ms, MsgSocketError error);

bool IOnConnected(CExeSocket* socket, MsgSocket* ms) {
    CCritSectLock guard(ms->lock);
    ms->connected = true;
    if (ms->givenUp)
        return false; // the owner gave up meanwhile: DISCONNECTED follows
    ms->socket = socket;
    return true;
}

bool IOnData(MsgSocket* ms, SocketDataRecord* record) {
    CCritSectLock guard(ms->lock);
    record->consumed = record->bytes;
    // Refusing would end the connection at once and lose what this side
    // still drains towards the peer.
    if (ms->givenUp)
        return true;
    if ((uint64_t)IBufferedLocked(ms) + record->bytes > MSG_SOCKET_BUFFER_LIMIT) {
        LogPrintA(2, "MsgSocket: more than %u bytes unread; closing", MSG_SOCKET_BUFFER_LIMIT);
        ISetErrorLocked(ms, MSG_SOCKET_ERROR_OVERRUN);
        ms->socket = nullptr; // no more writes; the socket stays until DISCONNECTED
        return false;
    }
    if (ms->head && ms->head >= COMPACT_BYTES && ms->head * 2 >= ms->buffer.Count()) {
        ms->buffer.Move(0, ms->head, ms->buffer.Count() - ms->head);
        ms->buffer.Shrink(ms->buffer.Count() - ms->head);
        ms->head = 0;
    }
    ms->buffer.AddRange(record->data, record->bytes);
    return true;
}

void IOnDisconnected(CExeSocket* socket, MsgSocket* ms) {
    {
        CCritSectLock guard(ms->lock);
        ms->socket = nullptr;
        ms->ended = true;
        ISetErrorLocked(ms,
                        SocketGetEndError(socket) ? MSG_SOCKET_ERROR_RESET : MSG_SOCKET_ERROR_PEER_CLOSED);
    }
    SocketClose(socket);
    IRelease(ms);
}

void IOnFailed(MsgSocket* ms) {
    {
        CCritSectLock guard(ms->lock);
        ms->ended = true;
        ISetErrorLocked(ms, MSG_SOCKET_ERROR_CONNECT_FAILED);
    }
    IRelease(ms);
}

bool INotify(CExeSocket* socket, unsigned event, void* record, uintptr_t* userData) {
    switch (event) {
    case SOCKET_EVENT_FAILED:
        IOnFailed(static_cast<MsgSocket*>(static_cast<SocketConnectRecord*>(record)->param));
        return false;
    case SOCKET_EVENT_CONNECTED: {
        MsgSocket* const ms = static_cast<MsgSocket*>(static_cast<SocketConnectRecord*>(record)->param);
        *userData = (uintptr_t)ms;
        return IOnConnected(socket, ms);
    }
    case SOCKET_EVENT_DATA:
        return IOnData((MsgSocket*)*userData, static_cast<SocketDataRecord*>(record));
    case SOCKET_EVENT_SENT:
        return true;
    case SOCKET_EVENT_DISCONNECTED:
        IOnDisconnected(socket, (MsgSocket*)*userData);
        return true;
    default:
        FATAL("No valid case for switch variable 'event'");
    }
}

void IGiveUpLocked(MsgSocket* ms, MsgSocketError error) {
    if (ms->givenUp)
        return;
    ms->givenUp = true;
    ISetErrorLocked(ms, error);
    ms->buffer.Clear();
    ms->head = 0;
    if (ms->socket) {
        SocketDisconnect(ms->socket, true);
        ms->socket = nullptr;
    } else if (!ms->connected && !ms->ended) {
        SocketConnectCancel(INotify, ms->socketId);
    }
}

bool CMsgSocketTransport::Write(const uint8_t data[], uint32_t bytes) {
    CCritSectLock guard(m_ms->lock);
    if (!m_ms->socket || m_ms->givenUp)
        return false;
    if (SocketSend(m_ms->socket, data, bytes))
        return true;
    // The socket layer ends the connection; DISCONNECTED follows.
    ISetErrorLocked(m_ms, MSG_SOCKET_ERROR_WRITE_FAILED);
    m_ms->socket = nullptr;
    return false;
}

uint32_t CMsgSocketTransport::Read(uint8_t data[], uint32_t bytes) {
    CCritSectLock guard(m_ms->lock);
    const uint32_t take = std::min(bytes, IBufferedLocked(m_ms));
    if (!take)
        return 0;
    memcpy(data, m_ms->buffer.Data() + m_ms->head, take);
    m_ms->head += take;
    if (m_ms->head == m_ms->buffer.Count()) {
        m_ms->buffer.Shrink(0);
        m_ms->head = 0;
    }
    return take;
}

bool CMsgSocketTransport::IsClosed() {
    CCritSectLock guard(m_ms->lock);
    return IStateLocked(m_ms) == MSG_SOCKET_STATE_CLOSED;
}

} // namespace

MsgSocket* MsgSocketConnect(const NetAddr& addr, uint32_t timeoutMs) {
    MsgSocket* const ms = new MsgSocket(addr);
    ms->startMs = TimeGetMs();
    ms->timeoutMs = timeoutMs;
    // The socket layer's hold starts here: its one FAILED or CONNECTED event
    // always comes, even when the connect cannot start.
    const int error = SocketConnect(&ms->socketId, &ms->addr, INotify, ms, nullptr, 0, 0, 0);
    if (error)
        LogPrintA(1, "MsgSocket: connect failed at once (system error %d)", error);
    return ms;
}

void MsgSocketDestroy(MsgSocket* ms) {
    if (!ms)
        return;
    {
        CCritSectLock guard(ms->lock);
        IGiveUpLocked(ms, MSG_SOCKET_ERROR_CLOSED_HERE);
    }
    IRelease(ms);
}

MsgSocketState MsgSocketUpdate(MsgSocket* ms) {
    ASSERT(ms);
    CCritSectLock guard(ms->lock);
    const MsgSocketState state = IStateLocked(ms);
    if (state != MSG_SOCKET_STATE_CONNECTING || (int32_t)(TimeGetMs() - ms->startMs) < (int32_t)ms->timeoutMs)
        return state;
    LogPrintA(1, "MsgSocket: no connection within %u ms; giving up", ms->timeoutMs);
    IGiveUpLocked(ms, MSG_SOCKET_ERROR_CONNECT_TIMEOUT);
    return IStateLocked(ms);
}

MsgSocketState MsgSocketGetState(MsgSocket* ms) {
    ASSERT(ms);
    CCritSectLock guard(ms->lock);
    return IStateLocked(ms);
}

MsgSocketError MsgSocketGetError(MsgSocket* ms) {
    ASSERT(ms);
    CCritSectLock guard(ms->lock);
    return IStateLocked(ms) == MSG_SOCKET_STATE_CLOSED ? ms->error : MSG_SOCKET_ERROR_NONE;
}

uint32_t MsgSocketGetBuffered(MsgSocket* ms) {
    ASSERT(ms);
    CCritSectLock guard(ms->lock);
    return IBufferedLocked(ms);
}

void MsgSocketClose(MsgSocket* ms) {
    ASSERT(ms);
    CCritSectLock guard(ms->lock);
    IGiveUpLocked(ms, MSG_SOCKET_ERROR_CLOSED_HERE);
}

IMsgTransport* MsgSocketGetTransport(MsgSocket* ms) {
    ASSERT(ms);
    return &ms->transport;
}
