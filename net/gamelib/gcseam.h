// The server clients' seams: what the fake servers of the tests replace (the
// byte stream to the server, the time limits, the machine id's file) and the
// delivery of queued notices at a test's end. The program never calls them.
#pragma once

#include "net/gamelib/gcapi.h"

#include <cstdint>

class IMsgTransport;

// The byte stream to the server. A link connects in the background; the
// client creates its message connection once the link is open.
enum GcLinkState : uint32_t {
    GC_LINK_CONNECTING,
    GC_LINK_OPEN,
    GC_LINK_CLOSED, // failed to connect, or ended
};

class CGcLink {
public:
    virtual ~CGcLink() = default;
    // On the owner's thread, each update.
    virtual GcLinkState Update() = 0;
    // The stream while open.
    virtual IMsgTransport* Transport() = 0;
};

// Seam: how a link is made. By default a TCP socket; tests give a pipe. The
// link is the client's to delete; null when none can be made.
using GcAuthLinkProc = CGcLink* (*)(const NetAddr& addr, void* param);
void IGcAuthSetLinkProc(GcAuthLinkProc proc, void* param);
// Time limits in ms: for the connection to be greeted, for a reply.
void IGcAuthSetTimeouts(uint32_t connectMs, uint32_t replyMs);
// The file that keeps the machine id (null: the one in the user folder).
void IGcAuthSetMachineGuidPath(const char16_t path[]);

// The account's home territory, as a login reply sets it.
void IGcAuthSetHomeRegion(int32_t territory);

// Hands the queued notices to the notice procedure now.
void IGcDeliverNotices();
