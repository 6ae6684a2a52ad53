// The message connection: messages enciphered over a byte stream.
//
// A connection joins a key agreement, one RC4 stream per direction, the
// field codec (msgcodec.h) and its send buffer over a transport that only
// writes and reads bytes. The socket layer supplies the transport; tests
// supply one in memory.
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
// (RC4's first bytes are biased). Private values, the shared value and key
// material are wiped as soon as the streams are keyed and never logged.
//
// Wire (every number little-endian):
//   client -> server, in the clear, once:
//     u16 MSG_KEY_RECORD_VERSION, u16 MSG_KEY_BYTES, then X in MSG_KEY_BYTES bytes
//   then each direction, enciphered in its own stream:
//     u32 MSG_KEY_CONFIRM_CLIENT (client) or MSG_KEY_CONFIRM_SERVER (server),
//     then messages as msg.h gives them, back to back.
// The client sends its confirmation and may send messages at once; the
// server sends its confirmation when it has agreed. Each side reads the
// peer's confirmation before any message: a mismatch means the two sides
// hold different keys (a damaged key record, a wrong server record) and
// closes the connection. The stream has no other framing and no integrity
// check; a damaged byte that the decoder cannot tell from a good one reaches
// the handler.
//
// Failures close the connection with a log line: a server record or peer
// value out of range, no random bytes, a bad key record or confirmation,
// anything the decoder refuses, a failed write, the peer closing. A closed
// connection reads and sends nothing more; its owner destroys it.
#pragma once

#include "net/msg/msg.h"

#include <cstdint>

constexpr uint32_t MSG_KEY_BYTES = 64;
constexpr uint32_t MSG_KEY_RECORD_VERSION = 1;
constexpr uint32_t MSG_KEY_RECORD_BYTES = 4 + MSG_KEY_BYTES;
constexpr uint32_t MSG_KEY_CONFIRM_CLIENT = 0x4B43434B; // "KCCK"
constexpr uint32_t MSG_KEY_CONFIRM_SERVER = 0x4B43534B; // "KSCK"
constexpr uint32_t MSG_CIPHER_DISCARD = 1024;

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
// The setting: the record connections opened from now on use; null brings
// back the default. Set before connections open, from one thread.
void MsgSetServerRecord(const MsgServerRecord* record);
const MsgServerRecord* MsgGetServerRecord();

// The byte stream under a connection. Calls come from the connection's
// owner, one at a time.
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

enum MsgConnState : uint32_t {
    MSG_CONN_STATE_KEY_WAIT, // server: waits for the client's key record
    MSG_CONN_STATE_CONFIRM,  // enciphered; waits for the peer's confirmation
    MSG_CONN_STATE_OPEN,     // messages both ways
    MSG_CONN_STATE_CLOSED,
};

struct MsgConn;

// Opens the client side over transport with the current server record: the
// key record and the confirmation go out at once. Received messages are
// decoded by the channel's receive entries and handed to their handlers
// with param. A connection that failed to agree comes back closed.
MsgConn* MsgConnCreate(const MsgChannel* channel, IMsgTransport* transport, void* param);
// The server side, for the test servers: record and the private value
// behind its public one (MSG_KEY_BYTES little-endian bytes).
MsgConn* MsgConnCreateServer(const MsgChannel* channel, IMsgTransport* transport, void* param,
                             const MsgServerRecord& record, const uint8_t privateValue[MSG_KEY_BYTES]);
void MsgConnDestroy(MsgConn* mc);

// A fixed-size record, enciphered, between the peer's confirmation and its
// first message (a connection's opening request and the answer to it). The
// side that expects one hands the next bytes deciphered bytes after the
// confirmation to proc, once, before any message; false from proc closes the
// connection. Call it right after creating the connection. The peer sends its
// record with MsgConnSendRaw. At most MSG_PREAMBLE_MAX bytes.
constexpr uint32_t MSG_PREAMBLE_MAX = 256;
using MsgPreambleProc = bool (*)(const uint8_t data[], uint32_t bytes, void* param);
void MsgConnExpectPreamble(MsgConn* mc, uint32_t bytes, MsgPreambleProc proc, void* param);

// Reads and handles whatever the transport holds; false once closed.
bool MsgConnUpdate(MsgConn* mc);
MsgConnState MsgConnGetState(const MsgConn* mc);

// Encodes the record {u32 message id, fields} by the channel's send entry
// and queues it, enciphered as the send buffer fills or flushes. Sends
// nothing while the connection is not enciphered. The client's ids carry
// MSG_ID_FLAG_CLIENT unless flags ask for the plain id (msgcodec.h); the
// server's are plain, and the server reads the client's either way.
void MsgConnSend(MsgConn* mc, uint32_t bytes, const void* record);
void MsgConnSendEx(MsgConn* mc, uint32_t bytes, const void* record, uint32_t flags);
// Writes out what the send buffer holds.
void MsgConnFlush(MsgConn* mc);
// Flushes, then enciphers and writes bytes as they stand: for test servers
// that speak malformed messages.
void MsgConnSendRaw(MsgConn* mc, const void* data, uint32_t bytes);
