// The mission client's messages on the game channel: ids and records as the
// packers build them and the handlers receive them, and the broadcasts the
// handlers send. A record is laid out as msg.h describes: the 32-bit id,
// then the fields in descriptor order.
//
// The server's ids 365-432 all belong to the mission client, the client's
// 134-148 as well. The records of the messages whose state lives in the
// clock, bar, score, feat, tournament and team records are declared with
// those records; until then the client accepts them.
#pragma once

#include "base/os/exe/exeaddr.h"

#include <cstdint>

// Client -> server.
enum : uint32_t {
    MISSION_MSG_MANIFEST_DONE = 134,
    MISSION_MSG_CONTEXT_READY = 135,
    MISSION_MSG_CHAR_CREATE_READY = 136,
    MISSION_MSG_NAMED_REQUEST = 137,
    MISSION_MSG_MAP_MISSING = 138,
    MISSION_MSG_REQUEST_FEATS = 139,
    MISSION_MSG_OBSERVE_GAME = 140,
    MISSION_MSG_REQUEST_OBSERVE_LIST = 141,
    MISSION_MSG_MAP_LOADED = 142,
    MISSION_MSG_READY = 143,
    MISSION_MSG_MANIFEST_MASK = 144,
    MISSION_MSG_REQUEST_MANIFEST = 145,
    MISSION_MSG_TEXT_LANGUAGE = 146,
    MISSION_MSG_AUDIO_LANGUAGE = 147,
    MISSION_MSG_REQUEST_TOURNAMENT_GROUP = 148,
};
constexpr uint32_t MISSION_SEND_FIRST = 134;
constexpr uint32_t MISSION_SEND_LAST = 148;

// Server -> client: those whose state the mission client itself keeps.
enum : uint32_t {
    MISSION_MSG_PLAYER_FLAGS = 365,
    MISSION_MSG_CHAPTER_MASKS = 379,
    MISSION_MSG_CHARACTER_NAME = 380,
    MISSION_MSG_VALUE = 390,
    MISSION_MSG_CHAR_CREATED = 391,
    MISSION_MSG_CONTEXT = 392,
    MISSION_MSG_CHAR_CREATE = 393,
    MISSION_MSG_CHAR_CREATE_FAILED = 394,
    MISSION_MSG_GAME_VIEW_VALUE = 395,
    MISSION_MSG_IGNORED_VALUE = 396,
    MISSION_MSG_RECONNECT_POINT = 397,
    MISSION_MSG_ENV_FADE = 398,
    MISSION_MSG_IGNORED = 389,
    MISSION_MSG_ERROR_REDIRECT = 400,
    MISSION_MSG_MISSION_STATE = 403,
    MISSION_MSG_MAP_RELOAD = 404,
    MISSION_MSG_MANIFEST_DATA = 405,
    MISSION_MSG_MANIFEST_COMPLETE = 406,
    MISSION_MSG_MANIFEST_PHASE = 407,
    MISSION_MSG_MAP_DESCRIPTION = 408,
    MISSION_MSG_SERVER_STATS = 409,
    MISSION_MSG_MUSIC = 410,
    MISSION_MSG_DIALOG = 411,
    MISSION_MSG_OBSERVE_GAME_ADD = 412,
    MISSION_MSG_OBSERVE_LIST_DONE = 413,
    MISSION_MSG_MANIFEST_VERSIONS = 414,
    MISSION_MSG_MAP_ENTER = 419,
    MISSION_MSG_MOVE = 420,
    MISSION_MSG_FIREWORKS = 425,
    MISSION_MSG_GAME_VALUE = 426,
    MISSION_MSG_DISTRICT = 431,
    MISSION_MSG_SUMMARY_REQUEST = 432,
};
constexpr uint32_t MISSION_RECV_FIRST = 365;
constexpr uint32_t MISSION_RECV_LAST = 432;

constexpr uint32_t MISSION_NAME_CHARS = 20;  // str[20]: a character's name
constexpr uint32_t MISSION_TEXT_CHARS = 122; // str[122]: a line of mission text
constexpr uint32_t MISSION_SUMMARY_BYTES_MAX = 1024;
constexpr uint32_t MISSION_MANIFEST_MASK_BYTES = 112;
constexpr uint32_t MISSION_SERVER_TIME_BYTES = 8;
constexpr uint32_t MISSION_MANIFEST_DATA_BYTES = 1024; // one piece of a manifest's phase
constexpr uint32_t MISSION_MANIFEST_VERSIONS_MAX = 16;
constexpr uint32_t MISSION_OBSERVE_SIDES = 2;
constexpr uint32_t MISSION_OBSERVE_NAME_CHARS = 48; // str[48]: a side's name
constexpr uint32_t MISSION_OBSERVE_SIDE_VALUES = 5;

// Requests of the screens; each is dropped while there is no game connection.
// The character selection screen names the character to play (cut to 19
// characters) with eight bytes of its own.
void MissionCliSendNamedRequest(const char16_t name[], const uint8_t value[8]);
// The user's languages (0-10; others are ignored), told to the game server
// while connected. Either change empties the mask of maps whose manifest is
// complete here: the files of the new language may be missing.
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);
void MissionCliRequestTournamentGroup(uint32_t tournamentIndex, uint32_t groupIndex, uint32_t value);

// Observable games: the running games the player may watch, as the server
// last listed them. A request within 15 seconds of the last one sends
// nothing and announces the current list again (UI_MSG_OBSERVE_LIST_CHANGED).
struct MissionCliObserveSide {
    uint32_t sideValue;
    uint32_t sideFlag0;
    uint32_t sideFlag1;
    uint32_t values[MISSION_OBSERVE_SIDE_VALUES];
    uint32_t value16;
    uint32_t value8;
    const char16_t* sideName; // at most 47 characters
};
struct MissionCliObservableGame {
    uint32_t gameKey; // what MissionCliObserveGame takes
    uint32_t value1;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    uint32_t sideCount;                                 // 0-2
    MissionCliObserveSide sides[MISSION_OBSERVE_SIDES]; // a side past sideCount is all zero
};
void MissionCliRequestObserveList();
uint32_t MissionCliGetObserveGameCount();
// Null past the end of the list.
const MissionCliObservableGame* MissionCliGetObserveGame(uint32_t index);
const MissionCliObservableGame* MissionCliFindObserveGame(uint32_t gameKey);
// Asks to watch a game of the current list.
void MissionCliObserveGame(uint32_t gameKey);

// The item client starts tracking its items' files when the server sends the
// game's value (message 426). It registers the switch at start-up, so that
// the mission client need not call upwards; none is called while none is set.
using MissionCliHookFn = void (*)();
void MissionCliRegisterTrackItemFiles(MissionCliHookFn fn);

// Records ---------------------------------------------------------------------

// Messages without fields: the id alone.
struct MissionMsgEmpty {
    uint32_t id;
};
// One number, whatever its width on the wire.
struct MissionMsgValue {
    uint32_t id;
    uint32_t value;
};

struct MissionMsgChapterMasks {
    uint32_t id;
    uint32_t masks[4]; // chapter masks 1 to 4
};

struct MissionMsgName {
    uint32_t id;
    char16_t name[MISSION_NAME_CHARS];
};

struct MissionMsgCharCreated {
    uint32_t id;
    uint8_t characterGuid[16];
    char16_t name[MISSION_NAME_CHARS];
    uint32_t value;
    uint32_t summaryBytes;
    uint8_t summary[MISSION_SUMMARY_BYTES_MAX];
};

struct MissionMsgEnvFade {
    uint32_t id;
    uint32_t tag;
    uint32_t mode;
    uint32_t milliseconds;
};

struct MissionMsgText {
    uint32_t id;
    char16_t text[MISSION_TEXT_CHARS];
};

// Where the player stands after a map load: message 404, and the tail of 419.
struct MissionMsgMapPlace {
    uint32_t mapFileId;
    float x;
    float y;
    uint32_t plane;
    uint32_t facing; // 0-255 for a full turn
    uint32_t value;
};

struct MissionMsgMapReload {
    uint32_t id;
    MissionMsgMapPlace place;
    uint8_t serverTime[MISSION_SERVER_TIME_BYTES]; // a FILETIME, little-endian
};

struct MissionMsgMapDescription {
    uint32_t id;
    uint32_t playerId;
    uint32_t mapId;
    uint32_t map;
    uint32_t district;
    uint32_t region;
    uint32_t observer;
};

struct MissionMsgMapEnter {
    uint32_t id;
    uint32_t playerId;
    uint32_t mapId;
    uint32_t map;
    uint32_t district;
    uint32_t region;
    uint32_t observer;
    MissionMsgMapPlace place;
    char16_t characterName[MISSION_NAME_CHARS];
    uint8_t serverTime[MISSION_SERVER_TIME_BYTES];
};

struct MissionMsgMove {
    uint32_t id;
    NetAddr serverAddress;
    uint32_t gameId;
    uint32_t region; // a signed byte on the wire
    uint32_t mapId;
    uint32_t reconnectable;
    uint32_t gameToken;
};

struct MissionMsgManifestData {
    uint32_t id;
    uint32_t bytes;
    uint8_t data[MISSION_MANIFEST_DATA_BYTES];
};

struct MissionMsgManifestComplete {
    uint32_t id;
    uint32_t type;
    uint32_t mapId;
    uint32_t version;
};

struct MissionMsgManifestVersions {
    uint32_t id;
    uint32_t count;
    struct {
        uint32_t mapId;
        uint32_t version;
    } maps[MISSION_MANIFEST_VERSIONS_MAX];
};

struct MissionMsgObserveSide {
    uint32_t sideValue;
    uint32_t sideFlags; // bits 0 and 1
    uint32_t values[MISSION_OBSERVE_SIDE_VALUES];
    uint32_t value16;
    uint32_t value8;
    char16_t name[MISSION_OBSERVE_NAME_CHARS];
};
struct MissionMsgObserveGameAdd {
    uint32_t id;
    uint32_t gameKey;
    uint32_t value1; // 16 bits on the wire
    uint32_t value2; // 16 bits on the wire
    uint32_t value3; // the next three are bytes
    uint32_t value4;
    uint32_t value5;
    uint32_t sideCount;
    MissionMsgObserveSide sides[MISSION_OBSERVE_SIDES];
};

struct MissionMsgServerStats {
    uint32_t id;
    uint32_t value1;
    uint32_t value2;
};

struct MissionMsgSummaryRequest {
    uint32_t id;
    uint32_t mapId;
    uint32_t value;
    uint32_t value2;
};

// Requests.
struct MissionMsgNamedRequest {
    uint32_t id;
    char16_t characterName[MISSION_NAME_CHARS];
    uint8_t value[8];
};
struct MissionMsgRequestFeats {
    uint32_t id;
    uint32_t group;
    uint32_t item;
};
struct MissionMsgMapLoaded {
    uint32_t id;
    uint8_t machineGuid[16];
};
struct MissionMsgReady {
    uint32_t id;
    uint32_t textLanguage;
    uint32_t audioLanguage;
};
struct MissionMsgManifestMask {
    uint32_t id;
    uint32_t bytes;
    uint8_t mask[MISSION_MANIFEST_MASK_BYTES];
};
struct MissionMsgTournamentGroup {
    uint32_t id;
    uint32_t tournamentIndex;
    uint32_t groupIndex;
    uint32_t value;
};

// Broadcasts ------------------------------------------------------------------

constexpr uint32_t UI_MSG_ACCOUNT_ACCESS_CHANGED = 0x10000006; // no data
constexpr uint32_t UI_MSG_PLAYER_FLAGS_CHANGED = 0x1000008a;   // no data
constexpr uint32_t UI_MSG_CHAR_CREATE_READY = 0x10000093;      // no data: open character creation
constexpr uint32_t UI_MSG_CHAR_CREATED = 0x10000094;           // MissionUiCharCreated
constexpr uint32_t UI_MSG_CHAR_CREATE_FAILED = 0x10000095;     // {u32 code}
constexpr uint32_t UI_MSG_MAP_LOAD = 0x10000096;               // MissionUiMapLoad
constexpr uint32_t UI_MSG_GAME_VIEW_VALUE = 0x10000097;        // {u32 value}
constexpr uint32_t UI_MSG_MISSION_STATE = 0x10000098;          // {u32 0, u32 running}
constexpr uint32_t UI_MSG_SUMMARY_REQUEST = 0x10000099;        // {u32 mapId, u32 value, u32 value2}
constexpr uint32_t UI_MSG_MISSION_DIALOG = 0x100000a8;         // {const char16_t* text}
constexpr uint32_t UI_MSG_DISTRICT_CHANGED = 0x100000c3;       // {i32 district}
constexpr uint32_t UI_MSG_OBSERVE_LIST_CHANGED = 0x1000010d;   // no data: read the observable games again
constexpr uint32_t UI_MSG_MANIFEST_SKILL_FILES = 0x10000111;   // MissionUiSkillFiles

// The summary of message 432 names the current map with this id.
constexpr uint32_t MISSION_SUMMARY_CURRENT_MAP = 877;

struct MissionUiCharCreated {
    uint32_t guid[4];
    const char16_t* name;
    uint32_t value; // 16 bits on the wire
    uint32_t summaryBytes;
    const uint8_t* summary; // a character summary record
};

// The game frame loads the map of path and answers through the two slots.
// Both stay as they are when nobody loads maps: no map, and a file not
// known to be damaged, which is never deleted.
struct MissionUiMapLoad {
    const char16_t* path;
    uint32_t mapId;
    uint32_t map;
    float x;
    float y;
    float facing; // radians
    uint32_t value;
    void** mapSlot;    // the loaded map's handle, or left null
    uint32_t* damaged; // set to 1 when the file itself is bad (not merely absent)
};

// The skill files (icons) that a finished game-map download brought.
struct MissionUiSkillFiles {
    uint32_t count;
    const uint32_t* fileIds;
};

struct MissionUiDialog {
    const char16_t* text;
};
