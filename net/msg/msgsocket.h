// A message connection's byte stream over a TCP socket (exesocket.h).
//
// MsgSocketConnect starts the connect and returns at once; the owner's thread
// then watches the state with MsgSocketUpdate (which also ends a connect that
// did not complete within its time) and hands the transport to MsgConnCreate
// once connected. The socket thread only appends what arrives to a buffer
// under the socket's lock; Read drains it on the owner's thread. Writes go to
// the socket layer, which queues what the network does not take at once.
//
// The end of a connection, as the owner sees it: the state becomes
// MSG_SOCKET_STATE_CLOSED with a reason (MsgSocketGetError). A failed or
// timed-out connect is closed at once; a connection that the peer ended (in
// order or by a reset) or that failed a write is closed once every byte that
// arrived before the end has been read, so that IsClosed never hides a last
// message. Bytes still buffered when the owner destroys the socket are lost.
//
// Safety: at most MSG_SOCKET_BUFFER_LIMIT bytes wait for the owner; a peer
// that sends more while the owner does not read ends the connection (logged)
// rather than growing the buffer without bound.
#pragma once

#include "base/os/exe/exeaddr.h"
#include "net/msg/msgconn.h"

#include <cstdint>

// How long a connect may take unless the caller says otherwise.
constexpr uint32_t MSG_SOCKET_CONNECT_TIMEOUT_MS = 20000;
// The most received bytes that wait for the owner to read them.
constexpr uint32_t MSG_SOCKET_BUFFER_LIMIT = 8u << 20;

enum MsgSocketState : uint32_t {
    MSG_SOCKET_STATE_CONNECTING,
    MSG_SOCKET_STATE_CONNECTED,
    MSG_SOCKET_STATE_CLOSED,
};

// Why a socket closed; MSG_SOCKET_ERROR_NONE while it has not.
enum MsgSocketError : uint32_t {
    MSG_SOCKET_ERROR_NONE,
    MSG_SOCKET_ERROR_CONNECT_FAILED,  // refused, unreachable, no system socket
    MSG_SOCKET_ERROR_CONNECT_TIMEOUT, // no answer within the connect time
    MSG_SOCKET_ERROR_PEER_CLOSED,     // the peer ended the stream in order
    MSG_SOCKET_ERROR_WRITE_FAILED,    // the socket refused bytes to send
    MSG_SOCKET_ERROR_OVERRUN,         // more than MSG_SOCKET_BUFFER_LIMIT unread
    MSG_SOCKET_ERROR_CLOSED_HERE,     // MsgSocketClose
    MSG_SOCKET_ERROR_RESET,           // the connection was reset or failed without an orderly end
    MSG_SOCKET_ERRORS,
};

struct MsgSocket;

// Starts a connect to addr that must complete within timeoutMs (the clock of
// base/rtl/core/clock.h, read by MsgSocketUpdate). Never null: a connect that
// cannot even start arrives closed at the first update.
MsgSocket* MsgSocketConnect(const NetAddr& addr, uint32_t timeoutMs = MSG_SOCKET_CONNECT_TIMEOUT_MS);
// Releases the owner's hold; the socket layer's events that are still on
// their way end harmlessly. Null is allowed.
void MsgSocketDestroy(MsgSocket* ms);

// On the owner's thread: ends a connect whose time is up, then the state.
MsgSocketState MsgSocketUpdate(MsgSocket* ms);
MsgSocketState MsgSocketGetState(MsgSocket* ms);
MsgSocketError MsgSocketGetError(MsgSocket* ms);
// Bytes received and not yet read.
uint32_t MsgSocketGetBuffered(MsgSocket* ms);

// Ends the connection from this side: bytes written so far still go out
// first, later writes fail and nothing more is read. The state becomes
// closed at once. (A peer that sends while they still go out can make the
// system reset the connection once the socket layer closes it, and lose
// their tail: a peer that must get everything reads before it answers.)
void MsgSocketClose(MsgSocket* ms);

// The byte stream for MsgConnCreate; it lives as long as the socket.
IMsgTransport* MsgSocketGetTransport(MsgSocket* ms);
