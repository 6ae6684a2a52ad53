// The party search: the parties that advertise themselves for others to
// join, the player's own advertisement, and the join requests between the
// own entry and the others. It lives in the party client's record, is
// emptied with its parties when the game connection changes, and keeps the
// own id and the request sets until the server names the own entry again.
//
// Requests whose conditions do not hold send nothing and say nothing: only
// the party's leader advertises or stops, requests name present entries, and
// the type changes only while the player has an entry.
#pragma once

#include <cstdint>

// Buffers, terminator included.
constexpr uint32_t PARTY_SEARCH_DESCRIPTION_CHARS = 32;
constexpr uint32_t PARTY_SEARCH_NAME_CHARS = 20;
// The search table holds ids below this; the server's beyond it are refused.
constexpr uint32_t PARTY_SEARCH_IDS_MAX = 4096;

struct PartyCliSearchEntry {
    uint32_t searchId;
    uint32_t type;
    uint32_t flags; // bit 0 is shown beside the player's party option
    uint32_t district;
    uint32_t region; // a language region
    uint32_t memberCount;
    uint32_t count2;
    char16_t description[PARTY_SEARCH_DESCRIPTION_CHARS];
    char16_t name[PARTY_SEARCH_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t sortKey; // larger first
};

// What changed of an entry.
enum : uint32_t {
    PARTY_SEARCH_CHANGED_ALL = 0,
    PARTY_SEARCH_CHANGED_COUNTS = 1,
    PARTY_SEARCH_CHANGED_FLAGS = 2,
    PARTY_SEARCH_CHANGED_TYPE = 4,
};

// The broadcasts; the entry pointers live only during the broadcast.
enum : uint32_t {
    UI_MSG_PARTY_SEARCH_ADDED = 0x10000131,         // PartyCliSearchAddedMsg
    UI_MSG_PARTY_SEARCH_OWN_ID = 0x10000132,        // {searchId}
    UI_MSG_PARTY_SEARCH_REMOVED = 0x10000133,       // {searchId}
    UI_MSG_PARTY_SEARCH_CHANGED = 0x10000134,       // PartyCliSearchChangedMsg
    UI_MSG_PARTY_SEARCH_REQUEST_IN = 0x10000135,    // {id of the entry asking the own entry}
    UI_MSG_PARTY_SEARCH_REQUEST_ENDED = 0x10000136, // {id of the other entry}
    UI_MSG_PARTY_SEARCH_REQUEST_OUT = 0x10000137,   // {id of the entry the own entry asks}
};

struct PartyCliSearchAddedMsg {
    const PartyCliSearchEntry* entry;
};
struct PartyCliSearchChangedMsg {
    const PartyCliSearchEntry* entry;
    uint32_t mask; // PARTY_SEARCH_CHANGED_*
};

// Queries.
uint32_t PartyCliSearchGetOwnId();
// Null also for an id outside the table.
const PartyCliSearchEntry* PartyCliSearchGetEntry(uint32_t searchId);
// The first present entry at or after the cursor, which moves past it; null
// at the end.
const PartyCliSearchEntry* PartyCliSearchFind(uint32_t* cursor);
bool PartyCliSearchHasRequestFrom(uint32_t searchId);
bool PartyCliSearchHasRequestTo(uint32_t searchId);

// Requests.
void PartyCliSearchAdvertise(uint32_t type, const char16_t description[], uint32_t searchId);
void PartyCliSearchStop();
void PartyCliSearchSendRequest(uint32_t searchId);
void PartyCliSearchCancelRequest(uint32_t searchId);
void PartyCliSearchSetType(uint32_t type);

// Game messages, client -> server.
enum : uint32_t {
    PARTY_MSG_SEARCH_ADVERTISE = 168,      // PartyMsgSearchAdvertise
    PARTY_MSG_SEARCH_STOP = 169,           // PartyMsgEmpty
    PARTY_MSG_SEARCH_REQUEST = 170,        // PartyMsgValue {searchId}
    PARTY_MSG_SEARCH_REQUEST_CANCEL = 171, // PartyMsgValue {searchId}
    PARTY_MSG_SEARCH_TYPE = 172,           // PartyMsgValue {type}
};

// Game messages, server -> client.
enum : uint32_t {
    PARTY_MSG_SEARCH_REQUEST_ADD = 474,    // PartyMsgPair {fromId, toId}
    PARTY_MSG_SEARCH_REQUEST_REMOVE = 475, // PartyMsgPair {fromId, toId}
    PARTY_MSG_SEARCH_ENTRY = 476,          // PartyMsgSearchEntry
    PARTY_MSG_SEARCH_OWN_ID = 477,         // PartyMsgValue {searchId}
    PARTY_MSG_SEARCH_ENTRY_REMOVE = 478,   // PartyMsgValue {searchId}
    PARTY_MSG_SEARCH_COUNTS = 479,         // PartyMsgTriple {searchId, memberCount, count2}
    PARTY_MSG_SEARCH_TYPE_FLAGS = 480,     // PartyMsgTriple {searchId, type, flags}
};

struct PartyMsgSearchAdvertise {
    uint32_t id;
    uint32_t type;
    char16_t description[PARTY_SEARCH_DESCRIPTION_CHARS];
    uint32_t searchId;
};
struct PartyMsgSearchEntry {
    uint32_t id;
    uint32_t searchId;
    uint32_t district;
    uint32_t region;
    uint32_t memberCount;
    uint32_t count2;
    uint32_t type;
    uint32_t flags;
    char16_t description[PARTY_SEARCH_DESCRIPTION_CHARS];
    char16_t name[PARTY_SEARCH_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t sortKey;
};
