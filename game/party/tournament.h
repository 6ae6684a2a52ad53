// Tournaments: the set the server announces, the player's party rows in
// them, the groups of each tournament with their competing parties, and the
// next-match notice computed from them. The mission client keeps the block
// with its record and hands its messages 366-376 to the handlers below.
//
// The server replaces the whole set in batches (366 ... 367): messages
// change the target set while the readers keep seeing the current one, so
// the interface never sees a half-built set.
//
// Ids, group indexes and the pending entries are held to the limits below;
// a server past them, or one naming a tournament the target set does not
// hold, is refused.
#pragma once

#include <cstdint>

constexpr uint32_t TOURNAMENT_IDS_MAX = 4096;
constexpr uint32_t TOURNAMENT_GROUPS_MAX = 1024;
constexpr uint32_t TOURNAMENT_PENDING_ENTRIES_MAX = 1024;
constexpr uint32_t TOURNAMENT_PARTY_ROWS_MAX = 1024;
constexpr uint32_t TOURNAMENT_PARTY_NAME_CHARS = 32;
constexpr uint32_t TOURNAMENT_ENTRY_NAME_CHARS = 32;
constexpr uint32_t TOURNAMENT_ENTRY_TAG_CHARS = 6;
constexpr uint32_t TOURNAMENT_MSG_NAME_CHARS = 64;
constexpr uint32_t TOURNAMENT_MSG_TAG_CHARS = 6;

// Client -> server: one group of a tournament (MISSION_MSG_REQUEST_TOURNAMENT_GROUP).
// Server -> client.
enum : uint32_t {
    TOURNAMENT_MSG_BATCH_BEGIN = 366,
    TOURNAMENT_MSG_BATCH_END = 367,
    TOURNAMENT_MSG_ADD = 368,
    TOURNAMENT_MSG_REMOVE = 369,
    TOURNAMENT_MSG_CLEAR_GROUPS = 370,
    TOURNAMENT_MSG_REPLACE = 371,
    TOURNAMENT_MSG_ROW_ADD = 372,
    TOURNAMENT_MSG_ROW_REMOVE = 373,
    TOURNAMENT_MSG_ROW_UPDATE = 374,
    TOURNAMENT_MSG_GROUP_ENTRY = 375,
    TOURNAMENT_MSG_GROUP = 376,
};

// Broadcasts.
constexpr uint32_t UI_MSG_TOURNAMENTS_CHANGED = 0x1000015b;      // no data
constexpr uint32_t UI_MSG_TOURNAMENT_ROWS_CHANGED = 0x10000114;  // no data
constexpr uint32_t UI_MSG_TOURNAMENT_GROUP_CHANGED = 0x1000015c; // TournamentUiGroup
constexpr uint32_t UI_MSG_TOURNAMENT_NOTICE = 0x1000013b;        // TournamentUiNotice

struct TournamentUiGroup {
    uint32_t tournamentId;
    uint32_t groupIndex;
};
// All zero removes the notice.
struct TournamentUiNotice {
    const char16_t* text;
    uint32_t kind;
    uint32_t tournamentId;
    uint32_t seconds;
};

// Records of the messages (msg.h's record form).
struct TournamentMsgEmpty {
    uint32_t id;
};
struct TournamentMsgId {
    uint32_t id;
    uint32_t tournamentId;
};
// 368 and 371: the fields in wire order.
struct TournamentMsgRecord {
    uint32_t id;
    uint32_t tournamentId; // [1]
    uint32_t kind;         // [2]
    uint32_t nameId;       // [3]
    uint32_t value4;       // [4]
    uint32_t secondsSince; // [5]
    uint32_t value6;       // [6]
    uint32_t value7;       // [7]
    uint32_t eventOffset;  // [8]
    uint32_t value9;       // [9]
    uint32_t value10;      // [10]
    uint32_t number1;      // [11]
    uint32_t value12;      // [12]
    uint32_t number2;      // [13]
    uint32_t shorts[5];    // [14]-[18]
    uint32_t value19;      // [19]
    uint32_t value20;      // [20]
    uint32_t value21;      // [21]
    uint32_t value22;      // [22]
    uint32_t state;        // [23]
};
struct TournamentMsgRow {
    uint32_t id;
    uint32_t tournamentId;
    uint32_t type;
    uint32_t state;
    char16_t partyName[TOURNAMENT_MSG_NAME_CHARS];
};
struct TournamentMsgRowRemove {
    uint32_t id;
    uint32_t tournamentId;
    uint32_t type;
};
struct TournamentMsgGroupEntry {
    uint32_t id;
    uint32_t number;
    char16_t name[TOURNAMENT_MSG_NAME_CHARS];
    char16_t tag[TOURNAMENT_MSG_TAG_CHARS];
    uint32_t value;
    uint32_t b[4];
    uint32_t h1;
    uint32_t h2;
    uint32_t c[4];
    uint32_t h3;
    uint32_t h4;
    uint32_t w[3];
    uint32_t b5;
};
struct TournamentMsgGroup {
    uint32_t id;
    uint32_t tournamentId;
    uint32_t groupIndex;
    uint32_t value;
};

struct MissionCliTournamentEntry {
    uint32_t number;
    char16_t entryName[TOURNAMENT_ENTRY_NAME_CHARS];
    char16_t entryTag[TOURNAMENT_ENTRY_TAG_CHARS];
    uint32_t entryValue; // 0xFFFFFFFF: none
    uint8_t b[4];
    uint16_t h2;
    uint16_t h1;
    uint8_t c[4];
    uint16_t h4;
    uint16_t h3;
    uint32_t w[3];
    uint32_t position; // 1-based place in its group
    uint8_t b5;
};

struct MissionCliTournament {
    uint32_t tournamentId;
    uint32_t kind;
    uint32_t nameId;
    uint32_t value4;
    uint32_t value6;
    uint32_t value7;
    uint32_t eventOffset; // seconds from the start to the next event
    uint8_t value9;
    uint8_t value10;
    uint32_t number1;
    uint8_t value12;
    uint32_t number2;
    uint16_t shorts[5];
    uint32_t value19;
    uint8_t value21;
    uint8_t value20;
    uint32_t value22;
    uint32_t tournamentState;
    uint32_t startedAt; // TimeGetSeconds of the start
};

struct MissionCliTournamentRow {
    uint32_t tournamentId;
    uint32_t rowType;
    uint32_t rowState;
    char16_t partyName[TOURNAMENT_PARTY_NAME_CHARS];
};

// The block of the mission client's record.
struct MissionCliTournaments;
MissionCliTournaments* MissionCliTournamentsCreate();
void MissionCliTournamentsDestroy(MissionCliTournaments* block);
// The map change forgets both sets, the rows and the pending entries.
void MissionCliTournamentsReset(MissionCliTournaments* block);
// Folds the block's state into an FNV-1a digest.
uint64_t MissionCliTournamentsDigest(const MissionCliTournaments* block, uint64_t digest);
// The block the handlers and queries use: the current mission record's.
MissionCliTournaments* MissionCliGetTournaments();

// Queries of the current set.
const MissionCliTournament* MissionCliGetTournament(uint32_t tournamentId);
// The next tournament at or after *index; *index moves past it.
const MissionCliTournament* MissionCliNextTournament(uint32_t* index);
uint32_t MissionCliGetTournamentCount();
// The type of the first party row of the tournament, 0 when none.
uint32_t MissionCliGetPartyTournamentType(uint32_t tournamentId);
uint32_t MissionCliGetPartyRowCount();
const MissionCliTournamentRow* MissionCliGetPartyRow(uint32_t index);
const MissionCliTournamentEntry* MissionCliGetTournamentParty(uint32_t tournamentId, uint32_t groupIndex,
                                                              uint32_t entryIndex);
uint32_t MissionCliGetTournamentPartyCount(uint32_t tournamentId, uint32_t groupIndex);
// Asks for a group, at most once in two seconds; a group older than a
// minute is asked for as new.
void MissionCliRequestTournamentGroup(uint32_t tournamentId, uint32_t groupIndex);
// Recomputes the next-match notice.
void MissionCliUpdateTournamentNotice();

// The handlers of messages 366-376.
bool MissionCliOnTournamentBatchBegin(const void* message, void* param);
bool MissionCliOnTournamentBatchEnd(const void* message, void* param);
bool MissionCliOnTournamentAdd(const void* message, void* param);
bool MissionCliOnTournamentRemove(const void* message, void* param);
bool MissionCliOnTournamentClearGroups(const void* message, void* param);
bool MissionCliOnTournamentReplace(const void* message, void* param);
bool MissionCliOnTournamentRowAdd(const void* message, void* param);
bool MissionCliOnTournamentRowRemove(const void* message, void* param);
bool MissionCliOnTournamentRowUpdate(const void* message, void* param);
bool MissionCliOnTournamentGroupEntry(const void* message, void* param);
bool MissionCliOnTournamentGroup(const void* message, void* param);
