// The game's side of the server connections: it runs them every step of the
// interactive context and hands their notices to the frames.
//
// Each notice of the connections becomes an EVENT_POSTED event of the
// interactive context (id = the net event, source = the transaction kind,
// data = {u32 net event, u32 kind, u32 value} and the payload record), which
// the frame system broadcasts as FRAME_MSG_ASYNC_RESULT to every subscriber.
#pragma once

#include <cstdint>

struct CEventContext;
struct EventHdr;

// What the start record says about the servers; every field may be null.
struct NetCliStart {
    // The authentication server: a dotted address or a host name, with an
    // optional ":port".
    const char16_t* authServer;
    // Both given: the program logs in at once. The password is wiped here
    // once it has been handed on (the caller's buffer must be writable).
    const char16_t* accountName;
    char16_t* password;
};

// On the interactive context's init: notices go to that context, and the
// connections run at the start of each of its steps.
void NetCliInitialize(const NetCliStart& start);
// At quit: logs out (which ends the game connection too) and stops posting.
void NetCliShutdown();

// The notice procedure, for the tests: posts the notice to the context.
void NetCliPostNotice(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data, uint32_t bytes,
                      void* context);

// A notice as a handler of EVENT_POSTED reads it: its header words and the
// payload record (null when it has none).
struct NetCliNotice {
    uint32_t netEvent;
    uint32_t kind;
    uint32_t value;
    const void* data;
    uint32_t bytes;
};
// Reads a posted event as a notice of the connections: false for an event
// that another poster made or whose sizes do not add up.
bool NetCliReadNotice(const EventHdr& hdr, const void* payload, NetCliNotice* notice);
// The notice's payload copied into the record of its net event: false, and
// the record zero, when the payload is not exactly that record's size.
bool NetCliGetRecord(const NetCliNotice& notice, void* record, uint32_t recordBytes);
