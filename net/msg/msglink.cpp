// The enciphered link: key agreement on opening, then records, each
// enciphered by the RC4 stream of its direction and checked by the MAC of
// its direction. What stays secret, and why it is safe:
// - private values and the shared value live only inside the opening call
//   (the server's private value until the client's key record came) and
//   are wiped there; the derived keys live only inside the RC4 key objects,
//   which wipe their state when closed, and the link's MAC keys, wiped when
//   the link is released;
// - plain text passes through the link's input buffer, whose room is made
//   once and wiped when the link is released;
// - nothing secret is written to the log;
// - every byte from the peer is bounded before use: the key record by its
//   fixed size and version, the peer's value by its range, a record by its
//   length limit, and nothing a record carries is used before its MAC
//   checks (it is deciphered in place in the same pass, and a record that
//   fails closes the link); what follows is the owner's to bound.
#include "net/msg/msglink.h"

#include "net/msg/msgint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/services/bignum.h"

#include <algorithm>
#include <cstring>

namespace {

// The most the input ever holds: a record short of its last byte, then one read.
constexpr uint32_t I_LINK_IN_BYTES = MSG_LINK_RECORD_OVERHEAD + MSG_LINK_RECORD_MAX - 1 + MSG_LINK_READ_BYTES;

void IWrite(MsgLink* link, const uint8_t data[], uint32_t bytes) {
    if (link->m_state == MSG_LINK_STATE_CLOSED || !bytes)
        return;
    if (!link->m_transport->Write(data, bytes)) {
        LogPrintA(2, "%s: the %s cannot write; closing", link->m_name, MsgLinkGetRoleName(link));
        MsgLinkClose(link);
    }
}

// What the MAC covers before a record's enciphered bytes: the sequence
// number and the record's length word.
constexpr size_t I_MAC_PREFIX_BYTES = 8 + 2;
void IMacPrefix(uint64_t sequence, uint32_t n, uint8_t prefix[I_MAC_PREFIX_BYTES]) {
    ByteStoreLe64(prefix, sequence);
    ByteStoreLe16(prefix + 8, (uint16_t)n);
}

// Appends the records of bytes to the send work, then writes them all at once.
void IWriteRecords(MsgLink* link, const uint8_t data[], uint32_t bytes) {
    if (!MsgLinkCanWrite(link) || !bytes)
        return;
    ASSERT(link->m_sendKey);
    const uint64_t records = (bytes + (uint64_t)MSG_LINK_RECORD_MAX - 1) / MSG_LINK_RECORD_MAX;
    const uint64_t total = bytes + records * MSG_LINK_RECORD_OVERHEAD;
    ASSERT(total <= UINT32_MAX);
    link->m_sendWork.SetCount((uint32_t)total);
    uint8_t* out = link->m_sendWork.Data();
    while (bytes) {
        const uint32_t n = std::min(bytes, MSG_LINK_RECORD_MAX);
        ByteStoreLe16(out, (uint16_t)n);
        uint8_t prefix[I_MAC_PREFIX_BYTES];
        IMacPrefix(link->m_sendSequence++, n, prefix);
        uint8_t mac[CRYPT_HMAC_BYTES];
        CryptKeyEncipherMac(link->m_sendKey, link->m_sendMac, sizeof(prefix), prefix, out + 2, data, n, mac);
        memcpy(out + 2 + n, mac, MSG_LINK_MAC_BYTES);
        out += MSG_LINK_RECORD_OVERHEAD + n;
        data += n;
        bytes -= n;
    }
    ASSERT(out == link->m_sendWork.Data() + total);
    IWrite(link, link->m_sendWork.Data(), (uint32_t)total);
}

HCryptKey ICreateKey(const uint8_t secret[], uint8_t direction) {
    uint8_t key[I_MSG_DERIVED_KEY_BYTES];
    IMsgKeyDerive(secret, direction, key);
    const HCryptKey handle = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(key), key);
    MemWipe(key, sizeof(key));
    // Both sides drop the same keystream bytes, enciphering zeros nobody sends.
    static const uint8_t s_zeros[MSG_CIPHER_DISCARD] = {};
    uint8_t discard[MSG_CIPHER_DISCARD];
    CryptKeyProcessBytes(handle, discard, s_zeros, MSG_CIPHER_DISCARD);
    MemWipe(discard, sizeof(discard));
    return handle;
}

// Makes both directions' keys from the shared value, wipes it and sends the
// confirmation.
void IStartCipher(MsgLink* link, uint8_t secret[]) {
    const uint8_t sendDirection = link->m_server ? MSG_DIRECTION_TO_CLIENT : MSG_DIRECTION_TO_SERVER;
    const uint8_t recvDirection = link->m_server ? MSG_DIRECTION_TO_SERVER : MSG_DIRECTION_TO_CLIENT;
    link->m_sendKey = ICreateKey(secret, sendDirection);
    link->m_recvKey = ICreateKey(secret, recvDirection);
    IMsgKeyDeriveMac(secret, sendDirection, &link->m_sendMac);
    IMsgKeyDeriveMac(secret, recvDirection, &link->m_recvMac);
    MemWipe(secret, MSG_KEY_BYTES);
    link->m_state = MSG_LINK_STATE_CONFIRM;
    uint8_t confirm[MSG_KEY_CONFIRM_BYTES];
    ByteStoreLe32(confirm, link->m_server ? MSG_KEY_CONFIRM_SERVER : MSG_KEY_CONFIRM_CLIENT);
    IWriteRecords(link, confirm, sizeof(confirm));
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
    memset(&link->m_sendMac, 0, sizeof(link->m_sendMac));
    memset(&link->m_recvMac, 0, sizeof(link->m_recvMac));
    link->m_sendSequence = 0;
    link->m_recvSequence = 0;
    memset(&link->m_record, 0, sizeof(link->m_record));
    memset(link->m_serverPrivate, 0, sizeof(link->m_serverPrivate));
    link->m_in.Resize(I_LINK_IN_BYTES, 0);
    link->m_inHead = 0;
}

bool ICheckRecord(MsgLink* link, const MsgServerRecord& record) {
    const char* const why = IMsgKeyCheckRecord(record);
    if (!why)
        return true;
    LogPrintA(2, "%s: the server record is not usable: %s", link->m_name, why);
    MsgLinkClose(link);
    return false;
}

// Server: agrees on the client's key record (MSG_KEY_RECORD_BYTES at data).
void IAcceptKeyRecord(MsgLink* link, const uint8_t data[]) {
    CByteReader reader(data, MSG_KEY_RECORD_BYTES);
    const uint32_t version = reader.ReadLe16();
    const uint32_t valueBytes = reader.ReadLe16();
    if (version != MSG_KEY_RECORD_VERSION || valueBytes != MSG_KEY_BYTES) {
        LogPrintA(2, "%s: key record of version %u with %u value bytes refused; closing", link->m_name,
                  version, valueBytes);
        MsgLinkClose(link);
        return;
    }
    uint8_t secret[MSG_KEY_BYTES];
    CBigNum privateValue(MSG_KEY_BYTES, link->m_serverPrivate);
    MemWipe(link->m_serverPrivate, sizeof(link->m_serverPrivate));
    const bool agreed = IMsgKeyAgree(link->m_record, privateValue, data + 4, secret, link->m_name);
    privateValue.Wipe();
    if (!agreed) {
        MsgLinkClose(link);
        return;
    }
    IStartCipher(link, secret);
}

// A record that cannot be used closes the link. Before the confirmation any
// failure means the keys differ (or the confirmation was damaged, which
// cannot be told apart).
void IRefuseRecord(MsgLink* link, const char* why) {
    if (link->m_state == MSG_LINK_STATE_CONFIRM)
        LogPrintA(2, "%s: the %s's keys do not match its peer's; closing", link->m_name,
                  MsgLinkGetRoleName(link));
    else
        LogPrintA(2, "%s: the %s got a record that %s; closing", link->m_name, MsgLinkGetRoleName(link), why);
    MsgLinkClose(link);
}

// Checks and deciphers the record at the input's head; its contents come back
// in *plain and *bytes. False when it is not all there yet or was refused
// (the link is then closed).
bool ITakeRecord(MsgLink* link, uint8_t** plain, uint32_t* bytes) {
    uint8_t* const record = link->m_in.Data() + link->m_inHead;
    const uint32_t have = link->m_in.Count() - link->m_inHead;
    if (have < 2)
        return false;
    const uint32_t n = ByteLoadLe16(record);
    if (!n || n > MSG_LINK_RECORD_MAX ||
        (link->m_state == MSG_LINK_STATE_CONFIRM && n != MSG_KEY_CONFIRM_BYTES)) {
        IRefuseRecord(link, "has a length out of range");
        return false;
    }
    if (have < MSG_LINK_RECORD_OVERHEAD + n)
        return false;
    uint8_t prefix[I_MAC_PREFIX_BYTES];
    IMacPrefix(link->m_recvSequence, n, prefix);
    uint8_t mac[CRYPT_HMAC_BYTES];
    // Deciphered in place in the same pass as the MAC is made; what it
    // carries goes nowhere unless the MAC checks, and a failure closes the
    // link, whose input is wiped when it is released.
    CryptKeyMacDecipher(link->m_recvKey, link->m_recvMac, sizeof(prefix), prefix, record + 2, n, mac);
    if (!CryptIsEqual(mac, record + 2 + n, MSG_LINK_MAC_BYTES)) {
        IRefuseRecord(link, "fails its check");
        return false;
    }
    ++link->m_recvSequence;
    link->m_inHead += MSG_LINK_RECORD_OVERHEAD + n;
    *plain = record + 2;
    *bytes = n;
    return true;
}

// Uses the whole records and key record the input holds; false when proc
// stopped the read.
bool IUseInput(MsgLink* link, MsgLinkRecvProc proc, void* param) {
    if (link->m_state == MSG_LINK_STATE_KEY_WAIT) {
        if (link->m_in.Count() - link->m_inHead < MSG_KEY_RECORD_BYTES)
            return true;
        IAcceptKeyRecord(link, link->m_in.Data() + link->m_inHead);
        link->m_inHead += MSG_KEY_RECORD_BYTES;
    }
    uint8_t* plain = nullptr;
    uint32_t bytes = 0;
    while (MsgLinkCanWrite(link) && ITakeRecord(link, &plain, &bytes)) {
        if (link->m_state == MSG_LINK_STATE_CONFIRM) {
            const uint32_t expected = link->m_server ? MSG_KEY_CONFIRM_CLIENT : MSG_KEY_CONFIRM_SERVER;
            if (ByteLoadLe32(plain) != expected) {
                IRefuseRecord(link, "confirms other keys");
                return true;
            }
            link->m_state = MSG_LINK_STATE_OPEN;
            continue;
        }
        if (!proc(param, plain, bytes))
            return false;
    }
    return true;
}

// Moves what is left of the input to its start and reads after it; the bytes read.
uint32_t IRead(MsgLink* link) {
    TArray<uint8_t>& in = link->m_in;
    const uint32_t left = in.Count() - link->m_inHead;
    if (link->m_inHead) {
        memmove(in.Data(), in.Data() + link->m_inHead, left);
        link->m_inHead = 0;
    }
    ASSERT(left + MSG_LINK_READ_BYTES <= in.AllocCount());
    in.SetCount(left + MSG_LINK_READ_BYTES);
    const uint32_t bytes = link->m_transport->Read(in.Data() + left, MSG_LINK_READ_BYTES);
    ASSERT(bytes <= MSG_LINK_READ_BYTES);
    in.SetCount(left + bytes);
    return bytes;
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
    MemWipe(&link->m_sendMac, sizeof(link->m_sendMac));
    MemWipe(&link->m_recvMac, sizeof(link->m_recvMac));
    // Plain text of the received records was deciphered in place.
    MemWipe(link->m_in.Data(), link->m_in.AllocCount());
    link->m_in.Clear();
    link->m_inHead = 0;
}

bool MsgLinkUpdate(MsgLink* link, MsgLinkRecvProc proc, void* param, uint32_t maxBytes) {
    ASSERT(link);
    ASSERT(proc);
    uint64_t total = 0;
    bool drained = false;
    while (link->m_state != MSG_LINK_STATE_CLOSED) {
        if (!IUseInput(link, proc, param))
            return link->m_state != MSG_LINK_STATE_CLOSED;
        if (link->m_state == MSG_LINK_STATE_CLOSED || (maxBytes && total >= maxBytes))
            break;
        const uint32_t bytes = IRead(link);
        if (!bytes) {
            drained = true;
            break;
        }
        total += bytes;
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
    IWriteRecords(link, static_cast<const uint8_t*>(data), bytes);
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
