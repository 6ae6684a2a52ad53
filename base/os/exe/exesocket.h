// TCP client sockets whose events arrive at a notify procedure.
//
// One socket thread ("W9xSock") serves every socket: it completes connects,
// receives into each socket's fixed buffer, sends what the network did not
// take at once, and calls the notify procedures, never with a lock held.
// Callers send from any thread.
//
// The life of a connection, as its notify procedure sees it: exactly one of
// SOCKET_EVENT_FAILED (the socket is gone after the call) or
// SOCKET_EVENT_CONNECTED; after a connect, SOCKET_EVENT_DATA and
// SOCKET_EVENT_SENT in any number, then exactly one SOCKET_EVENT_DISCONNECTED,
// after which the owner calls SocketClose.
#pragma once

#include "base/os/exe/exeaddr.h"

#include <cstdint>

class CExeSocket;

enum : unsigned {
    SOCKET_EVENT_FAILED = 0,       // socket null, record SocketConnectRecord
    SOCKET_EVENT_CONNECTED = 1,    // record SocketConnectRecord; false shuts the socket down
    SOCKET_EVENT_DISCONNECTED = 2, // record null; always the last event
    SOCKET_EVENT_DATA = 4,         // record SocketDataRecord; false shuts the socket down
    SOCKET_EVENT_SENT = 5,         // record SocketDataRecord; false shuts the socket down
};

struct SocketConnectRecord {
    void* param;        // as given to SocketConnect
    uint32_t reserved;  // 0
    NetAddr local;      // left zero
    NetAddr peer;       // zero when it could not be read (always so on failure)
    uint32_t firstByte; // the first byte of SocketConnect's first data, 0 when none
};

struct SocketDataRecord {
    void* param;       // SocketSendNotify's param (SOCKET_EVENT_SENT), null (SOCKET_EVENT_DATA)
    uint32_t reserved; // 0
    const uint8_t* data;
    uint32_t bytes;
    // SOCKET_EVENT_DATA: the procedure sets the bytes it used from the front;
    // the rest is presented again, followed by new bytes, at the next event.
    uint32_t consumed;
};

// Called on the socket thread; socket is null for SOCKET_EVENT_FAILED.
// userData is one word of the connection's own, 0 at first. The answer says
// whether the connection goes on.
using SocketNotifyProc = bool (*)(CExeSocket* socket, unsigned event, void* record, uintptr_t* userData);

// Bytes of a socket's receive buffer: at most this much is presented at once.
constexpr unsigned SOCKET_RECEIVE_BUFFER_BYTES = 2920;

// Starts a connect to addr and returns at once; socketId receives the new
// connection's id (ids count up from 1, skipping 0). Non-zero buffer sizes set
// the system's send and receive buffers. firstData (may be null) is sent first
// once connected. The outcome always arrives as SOCKET_EVENT_CONNECTED or
// SOCKET_EVENT_FAILED, failures to create the system's socket included; the
// answer is the system error that is already known (for the caller's log), 0
// while the connect is under way.
int SocketConnect(uint32_t* socketId, const NetAddr* addr, SocketNotifyProc notifyProc, void* param,
                  const void* firstData, unsigned firstBytes, unsigned sendBufferBytes,
                  unsigned receiveBufferBytes);

// Completes the pending connect of that socket (socketId non-zero) or of every
// socket of notifyProc (socketId 0) now: one that has not connected yet fails.
// Connected sockets are not affected.
void SocketConnectCancel(SocketNotifyProc notifyProc, uint32_t socketId);

// Sends at once what the network takes and queues the rest. False when the
// socket is disconnected or shut down, or when the send failed: a failed send
// (here or later, from the queue) ends the connection, and after the data
// events for what the peer had sent, SOCKET_EVENT_DISCONNECTED follows.
bool SocketSend(CExeSocket* socket, const void* data, unsigned bytes);

// SocketSend, then SOCKET_EVENT_SENT with param, data and bytes once the data
// has been accepted (sent or queued). False, and no event, when SocketSend
// failed. The record's data is the caller's pointer, which the socket layer no
// longer reads.
bool SocketSendNotify(CExeSocket* socket, const void* data, unsigned bytes, void* param);

// Ends the connection from this side: sends are refused and data events end
// at once. Bytes still queued go out first (the peer must take some every 10
// seconds, or the rest is dropped), then both directions shut down.
// SOCKET_EVENT_DISCONNECTED follows: with report, once the queue is out;
// without, at the socket thread's next look at the socket.
void SocketDisconnect(CExeSocket* socket, bool report);

// The system error that ended the connection (a reset, a failed receive or
// send); 0 when the peer ended its stream in order or this side shut the
// connection down. Read from SOCKET_EVENT_DISCONNECTED on, before SocketClose.
int SocketGetEndError(CExeSocket* socket);

// nagle false switches the coalescing of small sends off (TCP_NODELAY).
void SocketSetNoDelay(CExeSocket* socket, bool nagle);

// Releases the connection: no event follows. Only after
// SOCKET_EVENT_DISCONNECTED (or on a socket that never connected). The
// system's socket of a connection closes once the peer has ended its stream
// too (what it sends meanwhile is dropped), or after 10 seconds: closing it
// with the peer's bytes unread would reset the connection and lose what this
// side's system still had to send.
void SocketClose(CExeSocket* socket);
