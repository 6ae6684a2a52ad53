// The socket layer's internals, shared by its two halves (the host lookup in
// exeaddr.cpp, the sockets in w9xsocket.cpp) and their tests.
#pragma once

#include "base/os/exe/exeaddr.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// ---------------------------------------------------------------------------
// Host lookup

// Looks up the IPv4 addresses of host (never empty: the lookup serves the
// empty name itself): at most maxAddresses, in network byte order. Answers
// their count, 0 when the host is unknown or the look-up failed.
using AddrResolveProc = unsigned (*)(const char host[], uint32_t addresses[], unsigned maxAddresses);

// Replaces the resolver (null: the system's getaddrinfo). Tests use it to
// hold a lookup in flight.
void IAddrSetResolver(AddrResolveProc resolve);

// The addresses of this computer's interfaces, loopback excepted, in network
// byte order; 127.0.0.1 when it has none. Answers their count.
unsigned IAddrLocalAddresses(uint32_t addresses[], unsigned maxAddresses);

// Ends the lookup thread: every lookup not yet reported reports count 0 (one
// in the resolver's hands once it returns). Waits up to waitMs for the thread.
void IAddrLookupStop(uint32_t waitMs);

// The lookups not yet reported.
unsigned IAddrLookupPendingCount();

// ---------------------------------------------------------------------------
// Sockets

// Replaces the system's send (null restores it). Tests use it to make sends
// fail or stall.
using SocketSendSysProc = ssize_t (*)(int fd, const void* data, size_t bytes, int flags);
void IExeSocketSetSendProc(SocketSendSysProc send);

// Ends the socket thread and waits for it; the registered sockets stay as
// they are, for a later start. Not on the socket thread.
void IExeSocketStop();

// Sockets in the registry (not yet disconnected, failed or closed).
unsigned IExeSocketRegisteredCount();

// ---------------------------------------------------------------------------
// Both

// Hands the executive's teardown the socket layer's stops, once.
void IExeNetRegisterStops();
