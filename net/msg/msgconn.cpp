// The message connection: the link (msglink.h) carries the bytes; here the
// opening record and the messages are framed over it. The link wipes what it
// held of secrets and plain text; the send buffer, the decoder and the
// opening record hold plain text too and are wiped with the connection.
#include "net/msg/msgconn.h"

#include "net/msg/msgcodec.h"
#include "net/msg/msgint.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

#include <algorithm>
#include <cstring>

namespace {

// The link's log lines start with this.
const char LOG_NAME[] = "MsgConn";

} // namespace

// Lives on the heap at a fixed address: the send buffer's flush parameter, set in ICreate, points
// back at this object, so it must not be copied or moved.
struct MsgConn {
    const MsgChannel* m_channel;
    MsgLink m_link;
    // Doubles as the "still waiting" flag: IReadPreamble zeroes it once the record is whole, while
    // m_preambleHave keeps its count.
    uint32_t m_preambleBytes; // expected; 0 for none
    uint32_t m_preambleHave;
    MsgPreambleProc m_preambleProc;
    void* m_preambleParam;
    uint8_t m_preamble[MSG_PREAMBLE_MAX];
    MsgSendBuffer m_send;
    MsgDecoder m_decoder;
};

namespace {

bool IIsServer(const MsgConn* mc) {
    return mc->m_link.m_server;
}

void IFlushProc(void* param, const uint8_t data[], uint32_t bytes) {
    // Runs inside MsgSendBufferAppend whenever the buffer fills, so a send can write part of a
    // message: with 1400 bytes held, a 100-byte message sends its first 60 here and leaves 40
    // queued.
    MsgLinkWrite(&static_cast<MsgConn*>(param)->m_link, data, bytes);
}

// Gathers the peer's opening record; returns the bytes it took.
uint32_t IReadPreamble(MsgConn* mc, const uint8_t data[], uint32_t bytes) {
    // Stops at the record's end, since later bytes belong to messages: with 16 expected and 10
    // held, a read of 20 gives 6 here and leaves 14 for the decoder.
    const uint32_t take = std::min(bytes, mc->m_preambleBytes - mc->m_preambleHave);
    memcpy(mc->m_preamble + mc->m_preambleHave, data, take);
    mc->m_preambleHave += take;
    if (mc->m_preambleHave < mc->m_preambleBytes)
        return take;
    const uint32_t got = mc->m_preambleBytes;
    mc->m_preambleBytes = 0;
    // The procedure sees the connection's own buffer, wiped below, so it must copy what it wants
    // to keep. It must not destroy the connection, which is still used after it returns.
    if (!mc->m_preambleProc(mc->m_preamble, got, mc->m_preambleParam)) {
        LogPrintA(2, "MsgConn: the %s refused its peer's opening record; closing",
                  MsgLinkGetRoleName(&mc->m_link));
        MsgLinkClose(&mc->m_link);
    }
    MemWipe(mc->m_preamble, sizeof(mc->m_preamble));
    return take;
}

// The deciphered bytes after the peer's confirmation.
bool IReceiveProc(void* param, const uint8_t data[], uint32_t bytes) {
    MsgConn* const mc = static_cast<MsgConn*>(param);
    if (mc->m_preambleBytes) {
        const uint32_t taken = IReadPreamble(mc, data, bytes);
        data += taken;
        bytes -= taken;
    }
    // Checked again because a refused opening record closes the link just above; the bytes behind
    // it must then not reach a handler. An unfinished record, or one that ended exactly with this
    // read, just waits for more.
    if (MsgLinkGetState(&mc->m_link) != MSG_LINK_STATE_OPEN || mc->m_preambleBytes || !bytes)
        return MsgLinkGetState(&mc->m_link) != MSG_LINK_STATE_CLOSED;
    // The decoder logs why it stops.
    if (MsgDecoderFeed(&mc->m_decoder, data, bytes) == MSG_DECODE_OK)
        return true;
    MsgLinkClose(&mc->m_link);
    return false;
}

// Sets up everything but the link, which the caller must open before handing the connection out.
MsgConn* ICreate(const MsgChannel* channel, void* param, bool server) {
    ASSERT(channel);
    MsgConn* const mc = new MsgConn;
    mc->m_channel = channel;
    mc->m_preambleBytes = 0;
    mc->m_preambleHave = 0;
    mc->m_preambleProc = nullptr;
    mc->m_preambleParam = nullptr;
    MsgSendBufferInit(&mc->m_send, IFlushProc, mc);
    MsgDecoderInit(&mc->m_decoder, channel, param);
    if (server)
        MsgDecoderAcceptClientIds(&mc->m_decoder);
    return mc;
}

} // namespace

MsgConn* MsgConnCreate(const MsgChannel* channel, IMsgTransport* transport, void* param) {
    MsgConn* const mc = ICreate(channel, param, false);
    MsgLinkOpenClient(&mc->m_link, transport, LOG_NAME);
    return mc;
}

MsgConn* MsgConnCreateServer(const MsgChannel* channel, IMsgTransport* transport, void* param,
                             const MsgServerRecord& record, const uint8_t privateValue[MSG_KEY_BYTES]) {
    MsgConn* const mc = ICreate(channel, param, true);
    MsgLinkOpenServer(&mc->m_link, transport, LOG_NAME, record, privateValue);
    return mc;
}

void MsgConnDestroy(MsgConn* mc) {
    if (!mc)
        return;
    // Messages still queued are dropped, not flushed; an owner that wants them sent calls
    // MsgConnFlush first.
    MsgLinkRelease(&mc->m_link);
    MemWipe(&mc->m_send, sizeof(mc->m_send));
    MemWipe(&mc->m_decoder, sizeof(mc->m_decoder));
    MemWipe(mc->m_preamble, sizeof(mc->m_preamble));
    delete mc;
}

bool MsgConnUpdate(MsgConn* mc) {
    ASSERT(mc);
    return MsgLinkUpdate(&mc->m_link, IReceiveProc, mc);
}

void MsgConnExpectPreamble(MsgConn* mc, uint32_t bytes, MsgPreambleProc proc, void* param) {
    ASSERT(mc);
    ASSERT(proc);
    // Zero would read as "none expected", and the upper bound is the size of m_preamble.
    ASSERT(bytes && bytes <= MSG_PREAMBLE_MAX);
    // The count is not reset after the record completes, so a connection takes at most one; until
    // its first byte arrives, another call replaces the expectation.
    ASSERT(!mc->m_preambleHave);
    mc->m_preambleBytes = bytes;
    mc->m_preambleProc = proc;
    mc->m_preambleParam = param;
}

MsgConnState MsgConnGetState(const MsgConn* mc) {
    ASSERT(mc);
    const MsgLinkState state = MsgLinkGetState(&mc->m_link);
    switch (state) {
    case MSG_LINK_STATE_KEY_WAIT:
        return MSG_CONN_STATE_KEY_WAIT;
    case MSG_LINK_STATE_CONFIRM:
        return MSG_CONN_STATE_CONFIRM;
    case MSG_LINK_STATE_OPEN:
        return MSG_CONN_STATE_OPEN;
    case MSG_LINK_STATE_CLOSED:
        return MSG_CONN_STATE_CLOSED;
    default:
        ASSERT_SWITCH_DEFAULT(state);
    }
}

void MsgConnSendEx(MsgConn* mc, uint32_t bytes, const void* record, uint32_t flags) {
    ASSERT(mc);
    // Tested before encoding, so a record dropped here is not checked against its descriptor
    // either.
    if (!MsgLinkCanWrite(&mc->m_link))
        return;
    // A server's ids are plain.
    MsgSendBufferAddMessage(&mc->m_send, mc->m_channel, bytes, record,
                            IIsServer(mc) ? flags | MSG_SEND_FLAG_PLAIN_ID : flags);
}

void MsgConnSend(MsgConn* mc, uint32_t bytes, const void* record) {
    MsgConnSendEx(mc, bytes, record, 0);
}

void MsgConnFlush(MsgConn* mc) {
    ASSERT(mc);
    MsgSendBufferFlush(&mc->m_send);
}

void MsgConnSendRaw(MsgConn* mc, const void* data, uint32_t bytes) {
    ASSERT(mc);
    ASSERT(data || !bytes);
    // Queued messages go first, so the raw bytes, which bypass the send buffer, keep their place
    // in the stream.
    MsgConnFlush(mc);
    MsgLinkWrite(&mc->m_link, data, bytes);
}

// The header only declares MsgConn, so its size can be taken only where the struct is defined.
size_t IMsgConnGetBytes() {
    return sizeof(MsgConn);
}
