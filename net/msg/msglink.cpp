// The enciphered link: key agreement on opening, then every byte through the
// RC4 stream of its direction. What stays secret, and why it is safe:
// - private values and the shared value live only inside the opening call
//   (the server's private value until the client's key record came) and
//   are wiped there; the derived keys live only inside the RC4 key objects,
//   which wipe their state when closed;
// - plain text passes through the link's work buffers, which are wiped when
//   the link is released;
// - nothing secret is written to the log;
// - every byte from the peer is bounded before use: the key record by its
//   fixed size and version, the peer's value by its range, the confirmation
//   by its fixed size; what follows is the owner's to bound.
#include "net/msg/msglink.h"

#include "net/msg/msgint.h"

#include "base/os/err.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/memprim.h"
#include "base/services/bignum.h"

#include <algorithm>
#include <cstring>

namespace {

void IWrite(MsgLink* link, const uint8_t data[], uint32_t bytes) {
    if (link->m_state == MSG_LINK_STATE_CLOSED || !bytes)
        return;
    if (!link->m_transport->Write(data, bytes)) {
        LogPrintA(2, "%s: the %s cannot write; closing", link->m_name, MsgLinkGetRoleName(link));
        MsgLinkClose(link);
    }
}

void IWriteEnciphered(MsgLink* link, const uint8_t data[], uint32_t bytes) {
    if (!MsgLinkCanWrite(link) || !bytes)
        return;
    ASSERT(link->m_sendKey);
    CryptKeyProcess(link->m_sendKey, &link->m_sendWork, bytes, data);
    IWrite(link, link->m_sendWork.Data(), bytes);
}

HCryptKey ICreateKey(const uint8_t secret[], uint8_t direction) {
    uint8_t key[I_MSG_DERIVED_KEY_BYTES];
    IMsgKeyDerive(secret, direction, key);
    const HCryptKey handle = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(key), key);
    MemWipe(key, sizeof(key));
    // Both sides drop the same keystream bytes, enciphering zeros nobody sends.
    static const uint8_t s_zeros[MSG_CIPHER_DISCARD] = {};
    TArray<uint8_t> discard;
    CryptKeyProcess(handle, &discard, MSG_CIPHER_DISCARD, s_zeros);
    MemWipe(discard.Data(), discard.Count());
    return handle;
}

// Keys both streams from the shared value, wipes it and sends the confirmation.
void IStartCipher(MsgLink* link, uint8_t secret[]) {
    const uint8_t sendDirection = link->m_server ? MSG_DIRECTION_TO_CLIENT : MSG_DIRECTION_TO_SERVER;
    const uint8_t recvDirection = link->m_server ? MSG_DIRECTION_TO_SERVER : MSG_DIRECTION_TO_CLIENT;
    link->m_sendKey = ICreateKey(secret, sendDirection);
    link->m_recvKey = ICreateKey(secret, recvDirection);
    MemWipe(secret, MSG_KEY_BYTES);
    link->m_state = MSG_LINK_STATE_CONFIRM;
    uint8_t confirm[MSG_KEY_CONFIRM_BYTES];
    ByteStoreLe32(confirm, link->m_server ? MSG_KEY_CONFIRM_SERVER : MSG_KEY_CONFIRM_CLIENT);
    IWriteEnciphered(link, confirm, sizeof(confirm));
}

void IInit(MsgLink* link, IMsgTransport* transport, const char* name, bool server) {
    ASSERT(link);
    ASSERT(transport);
    ASSERT(name);
    link->m_transport = transport;
    link->m_name = name;
    link->m_server = server;
    link->m_state = MSG_LINK_STATE_KEY_WAIT;
    link->m_sendKey = nullptr;
    link->m_recvKey = nullptr;
    memset(&link->m_record, 0, sizeof(link->m_record));
    memset(link->m_serverPrivate, 0, sizeof(link->m_serverPrivate));
    link->m_keyRecordBytes = 0;
    link->m_confirmBytes = 0;
}

bool ICheckRecord(MsgLink* link, const MsgServerRecord& record) {
    const char* const why = IMsgKeyCheckRecord(record);
    if (!why)
        return true;
    LogPrintA(2, "%s: the server record is not usable: %s", link->m_name, why);
    MsgLinkClose(link);
    return false;
}

// Server: gathers the client's key record; returns the bytes it took.
uint32_t IReadKeyRecord(MsgLink* link, const uint8_t data[], uint32_t bytes) {
    const uint32_t take = std::min(bytes, MSG_KEY_RECORD_BYTES - link->m_keyRecordBytes);
    memcpy(link->m_keyRecord + link->m_keyRecordBytes, data, take);
    link->m_keyRecordBytes += take;
    if (link->m_keyRecordBytes < MSG_KEY_RECORD_BYTES)
        return take;

    CByteReader reader(link->m_keyRecord, sizeof(link->m_keyRecord));
    const uint32_t version = reader.ReadLe16();
    const uint32_t valueBytes = reader.ReadLe16();
    if (version != MSG_KEY_RECORD_VERSION || valueBytes != MSG_KEY_BYTES) {
        LogPrintA(2, "%s: key record of version %u with %u value bytes refused; closing", link->m_name,
                  version, valueBytes);
        MsgLinkClose(link);
        return take;
    }
    uint8_t secret[MSG_KEY_BYTES];
    CBigNum privateValue(MSG_KEY_BYTES, link->m_serverPrivate);
    MemWipe(link->m_serverPrivate, sizeof(link->m_serverPrivate));
    const bool agreed =
        IMsgKeyAgree(link->m_record, privateValue, link->m_keyRecord + 4, secret, link->m_name);
    privateValue.Wipe();
    if (!agreed) {
        MsgLinkClose(link);
        return take;
    }
    IStartCipher(link, secret);
    return take;
}

// Gathers the peer's confirmation from deciphered bytes; returns the bytes it took.
uint32_t IReadConfirm(MsgLink* link, const uint8_t data[], uint32_t bytes) {
    const uint32_t take = std::min(bytes, MSG_KEY_CONFIRM_BYTES - link->m_confirmBytes);
    memcpy(link->m_confirm + link->m_confirmBytes, data, take);
    link->m_confirmBytes += take;
    if (link->m_confirmBytes < MSG_KEY_CONFIRM_BYTES)
        return take;
    const uint32_t expected = link->m_server ? MSG_KEY_CONFIRM_CLIENT : MSG_KEY_CONFIRM_SERVER;
    if (ByteLoadLe32(link->m_confirm) != expected) {
        LogPrintA(2, "%s: the %s's keys do not match its peer's; closing", link->m_name,
                  MsgLinkGetRoleName(link));
        MsgLinkClose(link);
        return take;
    }
    link->m_state = MSG_LINK_STATE_OPEN;
    return take;
}

// False when proc stopped the read.
bool IReceiveEnciphered(MsgLink* link, const uint8_t data[], uint32_t bytes, MsgLinkRecvProc proc,
                        void* param) {
    CryptKeyProcess(link->m_recvKey, &link->m_recvWork, bytes, data);
    const uint8_t* plain = link->m_recvWork.Data();
    if (link->m_state == MSG_LINK_STATE_CONFIRM) {
        const uint32_t taken = IReadConfirm(link, plain, bytes);
        plain += taken;
        bytes -= taken;
    }
    if (link->m_state != MSG_LINK_STATE_OPEN || !bytes)
        return true;
    return proc(param, plain, bytes);
}

bool IReceive(MsgLink* link, const uint8_t data[], uint32_t bytes, MsgLinkRecvProc proc, void* param) {
    if (link->m_state == MSG_LINK_STATE_KEY_WAIT) {
        const uint32_t taken = IReadKeyRecord(link, data, bytes);
        data += taken;
        bytes -= taken;
    }
    if (!bytes || !MsgLinkCanWrite(link))
        return true;
    return IReceiveEnciphered(link, data, bytes, proc, param);
}

void ICloseKey(HCryptKey key) {
    if (key)
        HandleClose((HHandle)key);
}

} // namespace

void MsgLinkOpenClient(MsgLink* link, IMsgTransport* transport, const char* name) {
    IInit(link, transport, name, false);
    const MsgServerRecord& record = *MsgGetServerRecord();
    if (!ICheckRecord(link, record))
        return;
    CBigNum privateValue;
    if (!IMsgKeyCreatePrivate(&privateValue, link->m_name)) {
        MsgLinkClose(link);
        return;
    }
    uint8_t keyRecord[MSG_KEY_RECORD_BYTES];
    CByteWriter writer(keyRecord, sizeof(keyRecord));
    writer.WriteLe16(MSG_KEY_RECORD_VERSION);
    writer.WriteLe16(MSG_KEY_BYTES);
    IMsgKeyGetPublic(record, privateValue, keyRecord + 4);
    uint8_t secret[MSG_KEY_BYTES];
    const bool agreed = IMsgKeyAgree(record, privateValue, record.publicValue, secret, link->m_name);
    privateValue.Wipe();
    if (!agreed) {
        MsgLinkClose(link);
        return;
    }
    IWrite(link, keyRecord, sizeof(keyRecord));
    if (link->m_state == MSG_LINK_STATE_CLOSED) {
        MemWipe(secret, sizeof(secret));
        return;
    }
    IStartCipher(link, secret);
}

void MsgLinkOpenServer(MsgLink* link, IMsgTransport* transport, const char* name,
                       const MsgServerRecord& record, const uint8_t privateValue[MSG_KEY_BYTES]) {
    ASSERT(privateValue);
    IInit(link, transport, name, true);
    if (!ICheckRecord(link, record))
        return;
    link->m_record = record;
    memcpy(link->m_serverPrivate, privateValue, MSG_KEY_BYTES);
}

void MsgLinkRelease(MsgLink* link) {
    ASSERT(link);
    ICloseKey(link->m_sendKey);
    ICloseKey(link->m_recvKey);
    link->m_sendKey = nullptr;
    link->m_recvKey = nullptr;
    link->m_state = MSG_LINK_STATE_CLOSED;
    MemWipe(link->m_serverPrivate, sizeof(link->m_serverPrivate));
    // Plain text of both directions passed through these.
    MemWipe(link->m_sendWork.Data(), link->m_sendWork.AllocCount());
    MemWipe(link->m_recvWork.Data(), link->m_recvWork.AllocCount());
    MemWipe(link->m_confirm, sizeof(link->m_confirm));
}

bool MsgLinkUpdate(MsgLink* link, MsgLinkRecvProc proc, void* param, uint32_t maxBytes) {
    ASSERT(link);
    ASSERT(proc);
    uint64_t total = 0;
    bool drained = false;
    while (link->m_state != MSG_LINK_STATE_CLOSED) {
        if (maxBytes && total >= maxBytes)
            break;
        const uint32_t bytes = link->m_transport->Read(link->m_read, MSG_LINK_READ_BYTES);
        ASSERT(bytes <= MSG_LINK_READ_BYTES);
        if (!bytes) {
            drained = true;
            break;
        }
        total += bytes;
        if (!IReceive(link, link->m_read, bytes, proc, param))
            return link->m_state != MSG_LINK_STATE_CLOSED;
    }
    if (drained && link->m_state != MSG_LINK_STATE_CLOSED && link->m_transport->IsClosed()) {
        LogPrintA(1, "%s: the %s's peer closed the connection", link->m_name, MsgLinkGetRoleName(link));
        MsgLinkClose(link);
    }
    return link->m_state != MSG_LINK_STATE_CLOSED;
}

void MsgLinkWrite(MsgLink* link, const void* data, uint32_t bytes) {
    ASSERT(link);
    ASSERT(data || !bytes);
    IWriteEnciphered(link, static_cast<const uint8_t*>(data), bytes);
}

void MsgLinkClose(MsgLink* link) {
    ASSERT(link);
    link->m_state = MSG_LINK_STATE_CLOSED;
    MemWipe(link->m_serverPrivate, sizeof(link->m_serverPrivate));
}

MsgLinkState MsgLinkGetState(const MsgLink* link) {
    ASSERT(link);
    return link->m_state;
}

bool MsgLinkCanWrite(const MsgLink* link) {
    ASSERT(link);
    return link->m_state == MSG_LINK_STATE_CONFIRM || link->m_state == MSG_LINK_STATE_OPEN;
}

const char* MsgLinkGetRoleName(const MsgLink* link) {
    ASSERT(link);
    return link->m_server ? "server" : "client";
}
