// The client's parts meet here: the notice queue and the services that
// GcUpdate drives.
//
// Notices are queued and delivered at the end of GcUpdate, never from inside
// a connection's reading: the notice procedure may call back into this layer
// (log out, cancel, connect) and must not find a connection half-way through
// a read.
//
// A service (the authentication client, the game connection) registers from
// a static initialiser; GcUpdate runs every service's update in registration
// order, GcCancelTransactions hands the kind to each, and GcLogout (the
// user's logout, and the program's quit) runs every service's logout, in the
// reverse order of registration.
#pragma once

#include "net/gamelib/gcseam.h"

#include <cstdint>

struct GcService {
    void (*update)();
    void (*cancel)(uint32_t kind);
    // Ends what the service has under way (each pending transaction with its
    // notice, code 1), closes its connection and forgets the login's data;
    // null for a service that keeps nothing of a login.
    void (*logout)();
};

// From static initialisers only.
void IGcRegisterService(const GcService& service);

// Queues a notice: {net event, kind, value} and a copy of the payload.
void IGcPostNotice(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data, uint32_t bytes);
// Hands the queued notices to the notice procedure, in order (those posted
// meanwhile included); declared with the seams.
