// The enciphered link: a key agreement and one RC4 stream per direction over
// a transport that only writes and reads bytes. The message connection
// (msgconn.h) and the file connection speak their own framing over it.
//
// Key agreement. The server's half is fixed: a server record names a 512-bit
// safe prime p, a generator g and the server's public value Y = g^s mod p
// (s stays on the server). The record is a setting with a built-in default.
// On opening, the client draws a 512-bit private value x from the system's
// random source, sends X = g^x mod p and computes the shared value
// Y^x mod p; the server computes X^s mod p, the same number. Each side
// refuses a peer value outside 2 .. p - 2 and a shared value outside it.
//
// Keys. The shared value's 64 little-endian bytes followed by one direction
// byte (1 towards the server, 2 towards the client) go through the RC4 key
// fold (CryptKeyFold); each 20-byte result keys the RC4 stream of its
// direction, whose first MSG_CIPHER_DISCARD keystream bytes are dropped
// (RC4's first bytes are biased). Each direction has a MAC key of its own,
// made apart from the cipher keys so that neither tells anything of the
// other: HMAC-SHA-256 keyed by the shared value's 64 bytes over the text
// "Kestrune link MAC" and the direction byte. Private values, the shared
// value and key material are wiped as soon as the keys are made and never
// logged.
//
// Wire (every number little-endian):
//   client -> server, in the clear, once:
//     u16 MSG_KEY_RECORD_VERSION, u16 MSG_KEY_BYTES, then X in MSG_KEY_BYTES bytes
//   then each direction, records back to back:
//     u16 n                 1 .. MSG_LINK_RECORD_MAX, in the clear
//     n bytes               enciphered by the direction's RC4 stream
//     MSG_LINK_MAC_BYTES    HMAC-SHA-256 under the direction's MAC key over
//                           u64 sequence number, u16 n and the n enciphered
//                           bytes, its first MSG_LINK_MAC_BYTES bytes
//   The sequence number counts the direction's records from 0. Record 0 is
//   the confirmation: u32 MSG_KEY_CONFIRM_CLIENT (client) or
//   MSG_KEY_CONFIRM_SERVER (server); the owner's bytes follow in records of
//   their own, split wherever the writer chose.
// RC4 alone lets anyone on the path flip chosen plain bits without the key;
// the MAC is why a damaged, dropped, replayed or reordered record is caught.
// A record reaches its owner only once its MAC is checked (it is deciphered
// in place in the same pass; one that fails closes the link). The client sends its confirmation and may send
// at once; the server sends its confirmation when it has agreed. Each side checks the peer's confirmation
// before any byte reaches its owner: a record 0 that fails means the two sides hold different keys (a damaged
// key record, a wrong server record) and closes the link; any later record that fails closes it too, with its
// own line.
//
// Failures close the link with a log line "<name>: ..." (the owner names the
// link: "MsgConn" for message connections): a server record or peer value
// out of range, no random bytes, a bad key record or confirmation, a failed
// write, the peer closing. A closed link reads and writes nothing more.
//
// The server record as a file (MSG_SERVER_RECORD_FILE_BYTES bytes, for the
// setting given on the command line): the 64 prime bytes, u32 generator and
// the 64 public value bytes, little-endian, nothing else. It is public data.
#pragma once

#include "base/crypt/cptapi.h"
#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t MSG_KEY_BYTES = 64;
constexpr uint32_t MSG_KEY_RECORD_VERSION = 1;
constexpr uint32_t MSG_KEY_RECORD_BYTES = 4 + MSG_KEY_BYTES;
constexpr uint32_t MSG_KEY_CONFIRM_CLIENT = 0x4B43434B; // "KCCK"
constexpr uint32_t MSG_KEY_CONFIRM_SERVER = 0x4B43534B; // "KSCK"
constexpr uint32_t MSG_KEY_CONFIRM_BYTES = 4;
constexpr uint32_t MSG_CIPHER_DISCARD = 1024;
// The longest record and the bytes each record adds around its contents.
constexpr uint32_t MSG_LINK_RECORD_MAX = 16384;
constexpr uint32_t MSG_LINK_MAC_BYTES = 16;
constexpr uint32_t MSG_LINK_RECORD_OVERHEAD = 2 + MSG_LINK_MAC_BYTES;

// Directions, as the key derivation's direction byte.
enum : uint8_t {
    MSG_DIRECTION_TO_SERVER = 1,
    MSG_DIRECTION_TO_CLIENT = 2,
};

// The server's half of the key agreement; every value little-endian.
struct MsgServerRecord {
    uint8_t prime[MSG_KEY_BYTES];
    uint32_t generator;
    uint8_t publicValue[MSG_KEY_BYTES];
};

// The record built into the program.
const MsgServerRecord* MsgGetDefaultServerRecord();
// The setting: the record links opened from now on use; null brings back
// the default. Set before links open, from one thread.
void MsgSetServerRecord(const MsgServerRecord* record);
const MsgServerRecord* MsgGetServerRecord();

// The record's file form.
constexpr uint32_t MSG_SERVER_RECORD_FILE_BYTES = 2 * MSG_KEY_BYTES + 4;
// False (logged) unless bytes is exactly MSG_SERVER_RECORD_FILE_BYTES and
// the record is usable (an odd 512-bit prime, generator and public value in
// 2 .. p - 2); *record is then left as it was.
bool MsgServerRecordDecode(const uint8_t data[], uint32_t bytes, MsgServerRecord* record);
void MsgServerRecordEncode(const MsgServerRecord& record, uint8_t out[MSG_SERVER_RECORD_FILE_BYTES]);

// The byte stream under a link. Calls come from the link's owner, one at a
// time.
class IMsgTransport {
public:
    virtual ~IMsgTransport() = default;
    // Queues all bytes for the peer; false when the stream cannot take them.
    virtual bool Write(const uint8_t data[], uint32_t bytes) = 0;
    // Moves up to bytes waiting bytes into data; 0 when none are waiting.
    virtual uint32_t Read(uint8_t data[], uint32_t bytes) = 0;
    // True once the peer closed and every byte it sent has been read.
    virtual bool IsClosed() = 0;
};

enum MsgLinkState : uint32_t {
    MSG_LINK_STATE_KEY_WAIT, // server: waits for the client's key record
    MSG_LINK_STATE_CONFIRM,  // enciphered; waits for the peer's confirmation
    MSG_LINK_STATE_OPEN,     // the owner's bytes both ways
    MSG_LINK_STATE_CLOSED,
};

// The most raw bytes one transport read takes.
constexpr uint32_t MSG_LINK_READ_BYTES = 4096;

// A link is a plain structure that its owner embeds (or allocates) and hands
// to these calls; its fields belong to msglink.cpp.
struct MsgLink {
    IMsgTransport* m_transport;
    const char* m_name;
    bool m_server;
    MsgLinkState m_state;
    HCryptKey m_sendKey;
    HCryptKey m_recvKey;
    CryptHmacKey m_sendMac;
    CryptHmacKey m_recvMac;
    uint64_t m_sendSequence;
    uint64_t m_recvSequence;
    // The server's half until the client's key record has come.
    MsgServerRecord m_record;
    uint8_t m_serverPrivate[MSG_KEY_BYTES];
    TArray<uint8_t> m_sendWork; // records on their way out
    // Bytes read and not yet used from m_inHead on; a record is deciphered in
    // place once its MAC is checked. Its room is made once, so plain text is
    // never left behind in a block the heap takes back.
    TArray<uint8_t> m_in;
    uint32_t m_inHead;
};

// Opens the client side over transport with the current server record: the
// key record and the confirmation go out at once. name starts the link's log
// lines and must outlive it. A link that failed to agree comes back closed.
void MsgLinkOpenClient(MsgLink* link, IMsgTransport* transport, const char* name);
// The server side, for test servers: the record and the private value behind
// its public one (MSG_KEY_BYTES little-endian bytes, copied and wiped once
// used). It waits for the client's key record.
void MsgLinkOpenServer(MsgLink* link, IMsgTransport* transport, const char* name,
                       const MsgServerRecord& record, const uint8_t privateValue[MSG_KEY_BYTES]);
// Releases the keys of an opened link and wipes everything secret or plain
// it held; the structure may then be freed or opened again. The transport
// is the owner's.
void MsgLinkRelease(MsgLink* link);

// Handed the deciphered bytes that follow the peer's confirmation, in order,
// one checked record at a time; false stops the read at once (the owner
// closes the link or reads on later: records already read wait in the link).
using MsgLinkRecvProc = bool (*)(void* param, const uint8_t data[], uint32_t bytes);

// Hands the owner's bytes of every whole record the link holds to proc,
// reading what the transport holds (with maxBytes not 0, no further read once
// maxBytes raw bytes were read; one read takes at most MSG_LINK_READ_BYTES). Once everything was
// read and the peer has closed, the link closes (logged). False once closed.
bool MsgLinkUpdate(MsgLink* link, MsgLinkRecvProc proc, void* param, uint32_t maxBytes = 0);

// Enciphers bytes into records of at most MSG_LINK_RECORD_MAX bytes and
// writes them; nothing while the link is not enciphered (key wait, closed). A failed write closes the link
// (logged).
void MsgLinkWrite(MsgLink* link, const void* data, uint32_t bytes);

// Closes the link without a log line: the owner logs why.
void MsgLinkClose(MsgLink* link);

MsgLinkState MsgLinkGetState(const MsgLink* link);
// Enciphered (the confirmation may still be on its way): writes go out.
bool MsgLinkCanWrite(const MsgLink* link);
// "client" or "server", for log lines.
const char* MsgLinkGetRoleName(const MsgLink* link);
