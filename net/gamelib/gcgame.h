// The game-server connection: its wire and what it keeps when it drops.
//
// GcGameConnect (gcapi.h) connects to the game server named by the map-server
// answer. Opening, in order, over the message connection (msgconn.h) of the
// game channel (protocol 0, key null):
//   1. the key agreement of every message connection;
//   2. client -> server, enciphered, right after the client's confirmation:
//      the connect record, GC_GAME_CONNECT_BYTES bytes, little-endian:
//        offset  width  field
//         0       4     GC_GAME_CONNECT_VERSION (0xc0500)
//         4       4     the program's build (ProductGetBuild)
//         8       4     1
//        12       4     game id
//        16       4     map id
//        20       4     game token
//        24      16     login ids (from the login reply)
//        40      16     character id (from the last map-server request)
//        56       4     guild invitation id
//        60       4     request flag
//   3. server -> client, enciphered, right after the server's confirmation:
//      the answer, GC_GAME_ANSWER_BYTES bytes: u32 GC_GAME_CONNECT_VERSION,
//      u32 result (0 accepted, any other value refuses the connect and is
//      passed on as net event 30's result);
//   4. messages both ways.
// The attempt ends with net event 30 {result, game id, map id, the server's
// 24-byte address}: 0 connected, 1 cancelled (GcCancelTransactions with
// GC_KIND_GAME_CONNECT, or a newer GcGameConnect), GC_RESULT_NO_SERVER when
// the server could not be reached or did not answer within the connect time,
// GC_RESULT_DISCONNECTED when it closed before answering, GC_RESULT_PROTOCOL
// for an answer of another version, or the server's own refusal code.
//
// Rates: every byte the connection writes to or reads from its socket counts
// into the byte rates of the performance display (msgperf.h, MsgPerfGetRate).
//
// Ping: every GC_GAME_PING_INTERVAL_MS, and once on opening, the client sends
// GC_GAME_MSG_PING {u32 id, u32 the client's ms clock}; the server echoes the
// clock in GC_GAME_MSG_PONG {u32 id, u32 clock}. GcGetPingStats reports the
// latest round trip and the average of the last GC_GAME_PING_HISTORY
// non-zero ones of the current connection.
//
// District counts: the client asks how many players each district language
// of a map and territory holds with GC_GAME_MSG_DISTRICT_COUNTS_QUERY {u32
// mission, i32 territory}; the server answers GC_GAME_MSG_DISTRICT_COUNTS
// {u32 mission, i32 territory, u32 count per district language 0 ..
// GC_GAME_DISTRICT_LANGUAGES - 1}. The interface keeps the answers
// (DistrictCountsGet, game/ui/uidistrict.h).
//
// Drops. When an open connection ends, net event 31 {reason} follows
// (GC_GAME_CLOSED_*: only GC_GAME_CLOSED_LOST is a loss worth returning to) and GcGetGameConn answers null.
// What is kept: the connect record, so that GcGameConnFlush connects again to the same server (net event 30
// again). What is not: messages queued on the dropped connection and not yet written out are discarded with
// it, and nothing is ever sent again on a newer connection, so no message reaches the server twice. Messages
// that were written out before the drop may or may not have reached the server; a message sent on the new
// connection once it is open arrives exactly once, in order. GcLogout ends all of it, the connect record
// included: no reconnect follows until the next GcGameConnect. The send queue goes out at every GcUpdate, or
// at the interval set by GcSetQueueFlushInterval, and at GcGameConnFlush.
#pragma once

#include "base/os/exe/exeaddr.h"

#include <cstdint>

constexpr uint32_t GC_GAME_CONNECT_VERSION = 0xc0500;
constexpr uint32_t GC_GAME_CONNECT_BYTES = 64;
constexpr uint32_t GC_GAME_ANSWER_BYTES = 8;
constexpr uint32_t GC_GAME_LOGIN_IDS_BYTES = 16;
constexpr uint32_t GC_GAME_CHARACTER_ID_BYTES = 16;

// The connect record's fields, as offsets into its bytes.
enum : uint32_t {
    GC_GAME_CONNECT_OFFSET_VERSION = 0,
    GC_GAME_CONNECT_OFFSET_BUILD = 4,
    GC_GAME_CONNECT_OFFSET_ONE = 8,
    GC_GAME_CONNECT_OFFSET_GAME_ID = 12,
    GC_GAME_CONNECT_OFFSET_MAP_ID = 16,
    GC_GAME_CONNECT_OFFSET_GAME_TOKEN = 20,
    GC_GAME_CONNECT_OFFSET_LOGIN_IDS = 24,
    GC_GAME_CONNECT_OFFSET_CHARACTER_ID = 40,
    GC_GAME_CONNECT_OFFSET_GUILD_INVITATION = 56,
    GC_GAME_CONNECT_OFFSET_REQUEST_FLAG = 60,
};

// The connection's own messages; module messages use lower ids.
constexpr uint32_t GC_GAME_MSG_PING = 0x7FF0; // client -> server
constexpr uint32_t GC_GAME_MSG_PONG = 0x7FF0; // server -> client
struct GcGamePing {
    uint32_t id;
    uint32_t clockMs;
};

constexpr uint32_t GC_GAME_MSG_DISTRICT_COUNTS_QUERY = 0x7FF1; // client -> server
constexpr uint32_t GC_GAME_MSG_DISTRICT_COUNTS = 0x7FF1;       // server -> client
constexpr uint32_t GC_GAME_DISTRICT_LANGUAGES = 11;
struct GcGameDistrictCountsQuery {
    uint32_t id;
    uint32_t mission;
    int32_t territory;
};
struct GcGameDistrictCounts {
    uint32_t id;
    uint32_t mission;
    int32_t territory;
    uint32_t counts[GC_GAME_DISTRICT_LANGUAGES];
};

constexpr uint32_t GC_GAME_PING_INTERVAL_MS = 5000;
constexpr uint32_t GC_GAME_PING_HISTORY = 10;
// How long an attempt may take from the connect to the server's answer.
constexpr uint32_t GC_GAME_CONNECT_TIMEOUT_MS = 20000;

// Net event 31's reasons.
enum : uint32_t {
    GC_GAME_CLOSED_PEER = 1,     // the server ended or reset the connection
    GC_GAME_CLOSED_DAMAGED = 2,  // the stream could not be read (keys, decoding, a handler)
    GC_GAME_CLOSED_REPLACED = 3, // a newer GcGameConnect
    GC_GAME_CLOSED_LOGOUT = 4,   // GcLogout
    GC_GAME_CLOSED_LOST = 7,     // reset or failed without the server's orderly close
};
