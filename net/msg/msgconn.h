// The message connection: messages enciphered over a byte stream.
//
// A connection joins a key agreement, one RC4 stream per direction, the
// field codec (msgcodec.h) and its send buffer over a transport that only
// writes and reads bytes. The socket layer supplies the transport; tests
// supply one in memory.
//
// The key agreement, the keys and the opening of the stream are the link's
// (msglink.h, whose log lines here start "MsgConn:"). After the peer's
// confirmation each direction carries messages as msg.h gives them, back to
// back, in the link's records: a message may span records, and nothing of a
// record reaches the decoder before the record's MAC checks, so a damaged,
// dropped or replayed byte closes the connection instead of reaching a
// handler.
//
// Failures close the connection with a log line: the link's, and anything
// the decoder refuses. A closed connection reads and sends nothing more; its
// owner destroys it.
#pragma once

#include "net/msg/msg.h"
#include "net/msg/msglink.h"

#include <cstdint>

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
