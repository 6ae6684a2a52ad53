// The message connection: key agreement on opening, then every byte through
// the RC4 stream of its direction. What stays secret, and why it is safe:
// - private values and the shared value live only inside the opening call
//   (the server's private value until the client's key record came) and
//   are wiped there; the derived keys live only inside the RC4 key objects,
//   which wipe their state when closed;
// - nothing secret is written to the log;
// - every byte from the peer is bounded before use: the key record by its
//   fixed size and version, the peer's value by its range, messages by the
//   decoder.
#include "net/msg/msgconn.h"

#include "net/msg/msgcodec.h"
#include "net/msg/msgint.h"

#include "base/crypt/cptapi.h"
#include "base/os/err.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/services/bignum.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t CONFIRM_BYTES = 4;
constexpr uint32_t READ_BYTES = 4096;

} // namespace

struct MsgConn {
    const MsgChannel* m_channel;
    IMsgTransport* m_transport;
    bool m_server;
    MsgConnState m_state;
    HCryptKey m_sendKey;
    HCryptKey m_recvKey;
    // The server's half until the client's key record has come.
    MsgServerRecord m_record;
    uint8_t m_serverPrivate[MSG_KEY_BYTES];
    uint32_t m_keyRecordBytes;
    uint8_t m_keyRecord[MSG_KEY_RECORD_BYTES];
    uint32_t m_confirmBytes;
    uint8_t m_confirm[CONFIRM_BYTES];
    uint32_t m_preambleBytes; // expected; 0 for none
    uint32_t m_preambleHave;
    MsgPreambleProc m_preambleProc;
    void* m_preambleParam;
    uint8_t m_preamble[MSG_PREAMBLE_MAX];
    TArray<uint8_t> m_sendWork; // enciphered bytes on their way out
    TArray<uint8_t> m_recvWork; // deciphered bytes on their way in
    MsgSendBuffer m_send;
    MsgDecoder m_decoder;
    uint8_t m_read[READ_BYTES];
};

namespace {

const char* IRoleName(const MsgConn* mc) {
    return mc->m_server ? "server" : "client";
}

void IClose(MsgConn* mc) {
    mc->m_state = MSG_CONN_STATE_CLOSED;
    CryptWipe(mc->m_serverPrivate, sizeof(mc->m_serverPrivate));
}

void IWrite(MsgConn* mc, const uint8_t data[], uint32_t bytes) {
    if (mc->m_state == MSG_CONN_STATE_CLOSED || !bytes)
        return;
    if (!mc->m_transport->Write(data, bytes)) {
        LogPrintA(2, "MsgConn: the %s cannot write; closing", IRoleName(mc));
        IClose(mc);
    }
}

void IWriteEnciphered(MsgConn* mc, const uint8_t data[], uint32_t bytes) {
    if (mc->m_state == MSG_CONN_STATE_CLOSED || !bytes)
        return;
    ASSERT(mc->m_sendKey);
    CryptKeyProcess(mc->m_sendKey, &mc->m_sendWork, bytes, data);
    IWrite(mc, mc->m_sendWork.Data(), bytes);
}

void IFlushProc(void* param, const uint8_t data[], uint32_t bytes) {
    IWriteEnciphered(static_cast<MsgConn*>(param), data, bytes);
}

HCryptKey ICreateKey(const uint8_t secret[], uint8_t direction) {
    uint8_t key[I_MSG_DERIVED_KEY_BYTES];
    IMsgKeyDerive(secret, direction, key);
    const HCryptKey handle = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(key), key);
    CryptWipe(key, sizeof(key));
    // Both sides drop the same keystream bytes, enciphering zeros nobody sends.
    static const uint8_t s_zeros[MSG_CIPHER_DISCARD] = {};
    TArray<uint8_t> discard;
    CryptKeyProcess(handle, &discard, MSG_CIPHER_DISCARD, s_zeros);
    CryptWipe(discard.Data(), discard.Count());
    return handle;
}

// Keys both streams from the shared value, wipes it and sends the confirmation.
void IStartCipher(MsgConn* mc, uint8_t secret[]) {
    const uint8_t sendDirection = mc->m_server ? MSG_DIRECTION_TO_CLIENT : MSG_DIRECTION_TO_SERVER;
    const uint8_t recvDirection = mc->m_server ? MSG_DIRECTION_TO_SERVER : MSG_DIRECTION_TO_CLIENT;
    mc->m_sendKey = ICreateKey(secret, sendDirection);
    mc->m_recvKey = ICreateKey(secret, recvDirection);
    CryptWipe(secret, MSG_KEY_BYTES);
    mc->m_state = MSG_CONN_STATE_CONFIRM;
    uint8_t confirm[CONFIRM_BYTES];
    ByteStoreLe32(confirm, mc->m_server ? MSG_KEY_CONFIRM_SERVER : MSG_KEY_CONFIRM_CLIENT);
    IWriteEnciphered(mc, confirm, sizeof(confirm));
}

void IOpenClient(MsgConn* mc) {
    const MsgServerRecord& record = *MsgGetServerRecord();
    if (const char* const why = IMsgKeyCheckRecord(record)) {
        LogPrintA(2, "MsgConn: the server record is not usable: %s", why);
        IClose(mc);
        return;
    }
    CBigNum privateValue;
    if (!IMsgKeyCreatePrivate(&privateValue)) {
        IClose(mc);
        return;
    }
    uint8_t keyRecord[MSG_KEY_RECORD_BYTES];
    CByteWriter writer(keyRecord, sizeof(keyRecord));
    writer.WriteLe16(MSG_KEY_RECORD_VERSION);
    writer.WriteLe16(MSG_KEY_BYTES);
    IMsgKeyGetPublic(record, privateValue, keyRecord + 4);
    uint8_t secret[MSG_KEY_BYTES];
    const bool agreed = IMsgKeyAgree(record, privateValue, record.publicValue, secret);
    privateValue.Wipe();
    if (!agreed) {
        IClose(mc);
        return;
    }
    IWrite(mc, keyRecord, sizeof(keyRecord));
    if (mc->m_state == MSG_CONN_STATE_CLOSED) {
        CryptWipe(secret, sizeof(secret));
        return;
    }
    IStartCipher(mc, secret);
}

// Server: gathers the client's key record; returns the bytes it took.
uint32_t IReadKeyRecord(MsgConn* mc, const uint8_t data[], uint32_t bytes) {
    const uint32_t take = std::min(bytes, MSG_KEY_RECORD_BYTES - mc->m_keyRecordBytes);
    memcpy(mc->m_keyRecord + mc->m_keyRecordBytes, data, take);
    mc->m_keyRecordBytes += take;
    if (mc->m_keyRecordBytes < MSG_KEY_RECORD_BYTES)
        return take;

    CByteReader reader(mc->m_keyRecord, sizeof(mc->m_keyRecord));
    const uint32_t version = reader.ReadLe16();
    const uint32_t valueBytes = reader.ReadLe16();
    if (version != MSG_KEY_RECORD_VERSION || valueBytes != MSG_KEY_BYTES) {
        LogPrintA(2, "MsgConn: key record of version %u with %u value bytes refused; closing", version,
                  valueBytes);
        IClose(mc);
        return take;
    }
    uint8_t secret[MSG_KEY_BYTES];
    CBigNum privateValue(MSG_KEY_BYTES, mc->m_serverPrivate);
    CryptWipe(mc->m_serverPrivate, sizeof(mc->m_serverPrivate));
    const bool agreed = IMsgKeyAgree(mc->m_record, privateValue, mc->m_keyRecord + 4, secret);
    privateValue.Wipe();
    if (!agreed) {
        IClose(mc);
        return take;
    }
    IStartCipher(mc, secret);
    return take;
}

// Gathers the peer's confirmation from deciphered bytes; returns the bytes it took.
uint32_t IReadConfirm(MsgConn* mc, const uint8_t data[], uint32_t bytes) {
    const uint32_t take = std::min(bytes, CONFIRM_BYTES - mc->m_confirmBytes);
    memcpy(mc->m_confirm + mc->m_confirmBytes, data, take);
    mc->m_confirmBytes += take;
    if (mc->m_confirmBytes < CONFIRM_BYTES)
        return take;
    const uint32_t expected = mc->m_server ? MSG_KEY_CONFIRM_CLIENT : MSG_KEY_CONFIRM_SERVER;
    if (ByteLoadLe32(mc->m_confirm) != expected) {
        LogPrintA(2, "MsgConn: the %s's keys do not match its peer's; closing", IRoleName(mc));
        IClose(mc);
        return take;
    }
    mc->m_state = MSG_CONN_STATE_OPEN;
    return take;
}

// Gathers the peer's opening record; returns the bytes it took.
uint32_t IReadPreamble(MsgConn* mc, const uint8_t data[], uint32_t bytes) {
    const uint32_t take = std::min(bytes, mc->m_preambleBytes - mc->m_preambleHave);
    memcpy(mc->m_preamble + mc->m_preambleHave, data, take);
    mc->m_preambleHave += take;
    if (mc->m_preambleHave < mc->m_preambleBytes)
        return take;
    const uint32_t got = mc->m_preambleBytes;
    mc->m_preambleBytes = 0;
    if (!mc->m_preambleProc(mc->m_preamble, got, mc->m_preambleParam)) {
        LogPrintA(2, "MsgConn: the %s refused its peer's opening record; closing", IRoleName(mc));
        IClose(mc);
    }
    CryptWipe(mc->m_preamble, sizeof(mc->m_preamble));
    return take;
}

void IReceiveEnciphered(MsgConn* mc, const uint8_t data[], uint32_t bytes) {
    CryptKeyProcess(mc->m_recvKey, &mc->m_recvWork, bytes, data);
    const uint8_t* plain = mc->m_recvWork.Data();
    if (mc->m_state == MSG_CONN_STATE_CONFIRM) {
        const uint32_t taken = IReadConfirm(mc, plain, bytes);
        plain += taken;
        bytes -= taken;
    }
    if (mc->m_state == MSG_CONN_STATE_OPEN && mc->m_preambleBytes && bytes) {
        const uint32_t taken = IReadPreamble(mc, plain, bytes);
        plain += taken;
        bytes -= taken;
    }
    if (mc->m_state != MSG_CONN_STATE_OPEN || mc->m_preambleBytes || !bytes)
        return;
    // The decoder logs why it stops.
    if (MsgDecoderFeed(&mc->m_decoder, plain, bytes) != MSG_DECODE_OK)
        IClose(mc);
}

void IReceive(MsgConn* mc, const uint8_t data[], uint32_t bytes) {
    if (mc->m_state == MSG_CONN_STATE_KEY_WAIT) {
        const uint32_t taken = IReadKeyRecord(mc, data, bytes);
        data += taken;
        bytes -= taken;
    }
    if (bytes && (mc->m_state == MSG_CONN_STATE_CONFIRM || mc->m_state == MSG_CONN_STATE_OPEN))
        IReceiveEnciphered(mc, data, bytes);
}

MsgConn* ICreate(const MsgChannel* channel, IMsgTransport* transport, void* param, bool server) {
    ASSERT(channel);
    ASSERT(transport);
    MsgConn* const mc = new MsgConn;
    mc->m_channel = channel;
    mc->m_transport = transport;
    mc->m_server = server;
    mc->m_state = MSG_CONN_STATE_KEY_WAIT;
    mc->m_sendKey = nullptr;
    mc->m_recvKey = nullptr;
    memset(&mc->m_record, 0, sizeof(mc->m_record));
    memset(mc->m_serverPrivate, 0, sizeof(mc->m_serverPrivate));
    mc->m_keyRecordBytes = 0;
    mc->m_confirmBytes = 0;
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

void ICloseKey(HCryptKey key) {
    if (key)
        HandleClose((HHandle)key);
}

} // namespace

MsgConn* MsgConnCreate(const MsgChannel* channel, IMsgTransport* transport, void* param) {
    MsgConn* const mc = ICreate(channel, transport, param, false);
    IOpenClient(mc);
    return mc;
}

MsgConn* MsgConnCreateServer(const MsgChannel* channel, IMsgTransport* transport, void* param,
                             const MsgServerRecord& record, const uint8_t privateValue[MSG_KEY_BYTES]) {
    ASSERT(privateValue);
    MsgConn* const mc = ICreate(channel, transport, param, true);
    if (const char* const why = IMsgKeyCheckRecord(record)) {
        LogPrintA(2, "MsgConn: the server record is not usable: %s", why);
        IClose(mc);
        return mc;
    }
    mc->m_record = record;
    memcpy(mc->m_serverPrivate, privateValue, MSG_KEY_BYTES);
    return mc;
}

void MsgConnDestroy(MsgConn* mc) {
    if (!mc)
        return;
    ICloseKey(mc->m_sendKey);
    ICloseKey(mc->m_recvKey);
    CryptWipe(mc->m_serverPrivate, sizeof(mc->m_serverPrivate));
    // Plain text of both directions passed through these.
    CryptWipe(mc->m_sendWork.Data(), mc->m_sendWork.AllocCount());
    CryptWipe(mc->m_recvWork.Data(), mc->m_recvWork.AllocCount());
    CryptWipe(&mc->m_send, sizeof(mc->m_send));
    CryptWipe(&mc->m_decoder, sizeof(mc->m_decoder));
    CryptWipe(mc->m_preamble, sizeof(mc->m_preamble));
    delete mc;
}

bool MsgConnUpdate(MsgConn* mc) {
    ASSERT(mc);
    while (mc->m_state != MSG_CONN_STATE_CLOSED) {
        const uint32_t bytes = mc->m_transport->Read(mc->m_read, READ_BYTES);
        ASSERT(bytes <= READ_BYTES);
        if (!bytes)
            break;
        IReceive(mc, mc->m_read, bytes);
    }
    if (mc->m_state != MSG_CONN_STATE_CLOSED && mc->m_transport->IsClosed()) {
        LogPrintA(1, "MsgConn: the %s's peer closed the connection", IRoleName(mc));
        IClose(mc);
    }
    return mc->m_state != MSG_CONN_STATE_CLOSED;
}

void MsgConnExpectPreamble(MsgConn* mc, uint32_t bytes, MsgPreambleProc proc, void* param) {
    ASSERT(mc);
    ASSERT(proc);
    ASSERT(bytes && bytes <= MSG_PREAMBLE_MAX);
    ASSERT(!mc->m_preambleHave);
    mc->m_preambleBytes = bytes;
    mc->m_preambleProc = proc;
    mc->m_preambleParam = param;
}

MsgConnState MsgConnGetState(const MsgConn* mc) {
    ASSERT(mc);
    return mc->m_state;
}

void MsgConnSendEx(MsgConn* mc, uint32_t bytes, const void* record, uint32_t flags) {
    ASSERT(mc);
    if (mc->m_state != MSG_CONN_STATE_CONFIRM && mc->m_state != MSG_CONN_STATE_OPEN)
        return;
    // A server's ids are plain.
    MsgSendBufferAddMessage(&mc->m_send, mc->m_channel, bytes, record,
                            mc->m_server ? flags | MSG_SEND_FLAG_PLAIN_ID : flags);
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
    MsgConnFlush(mc);
    if (mc->m_state != MSG_CONN_STATE_CONFIRM && mc->m_state != MSG_CONN_STATE_OPEN)
        return;
    IWriteEnciphered(mc, static_cast<const uint8_t*>(data), bytes);
}

size_t IMsgConnGetBytes() {
    return sizeof(MsgConn);
}
