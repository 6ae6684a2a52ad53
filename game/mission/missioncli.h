// The mission client: where the player is. It knows whether the client is
// on no map, an outpost or a game map, which map, region and district, the
// local player's id and flags in the current game, the account's chapter
// masks and the character that travels, and it keeps the reconnect record
// that lets a client that lost its connection return to the same game.
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_MISSION, made and freed with the context; every function
// fetches it afresh from the current context.
//
// When a game-server connection ends the modules above reset in a fixed
// order. They register their reset steps here, each at its place, so that
// the mission client runs them without calling upwards.
#pragma once

#include "base/os/exe/exeaddr.h"

#include <cstdint>

using PlayerId = uint32_t;

struct MissionCliContext;

// The kind of the current map.
enum : uint32_t {
    MISSION_MAP_OUTPOST = 0,
    MISSION_MAP_GAME = 1,
    MISSION_MAPS = 2, // no map
};

// Game types run 0 to 16; GAME_TYPES is none.
constexpr uint32_t GAME_TYPES = 17;
constexpr uint32_t MISSION_REGION_NONE = 18;

// The registered create and destroy functions of the slot; destroy takes null.
MissionCliContext* MissionCliCreateContext();
void MissionCliDestroyContext(MissionCliContext* context);
// Clears the per-map state of the given record; what belongs to the account
// or the travelling character, and the records of the games, are kept.
void MissionCliContextReset(MissionCliContext* context);

// The steps of the map-change reset, in the order they run. A module
// registers its step at start-up; a place without one is skipped.
enum : uint32_t {
    MISSION_RESET_MANIFEST = 0, // stops a download, saves and clears the cache
    MISSION_RESET_MISSION,      // the mission client's own record
    MISSION_RESET_ACCOUNT,
    MISSION_RESET_CINEMATIC,
    MISSION_RESET_COMM,
    MISSION_RESET_PARTY,
    MISSION_RESET_CHAR,
    MISSION_RESET_ITEM,
    MISSION_RESET_GUILD,
    MISSION_RESET_TRADE,
    MISSION_RESET_STEPS,
};
using MissionCliResetFn = void (*)();
void MissionCliRegisterResetStep(uint32_t step, MissionCliResetFn fn);
// Leaving the game servers (a logout, the character screens): the mission
// client stops following the game client's notices, runs the map-change
// reset when connected and deletes the reconnect record.
void MissionCliResetConnection();

// The party's mode changed: the tournaments, their groups and the party rows
// are forgotten until the server tells them again; the screens hear of what
// went. A batch under way goes on into an empty set. Any shown notice stays,
// as it does when the set empties otherwise.
void MissionCliClearTournamentData();

// Queries of the current context's record.
uint32_t MissionCliGetMap();
uint32_t MissionCliGetMapId();
uint32_t MissionCliGetLastPlayedMapId();
int32_t MissionCliGetDistrict();
int32_t MissionCliGetRegion();
// The local player's id in the current game (the index of its player
// record in the character client).
PlayerId MissionCliGetPlayerId();
bool MissionCliIsGameMaster();
bool MissionCliIsObserver();
bool MissionCliIsConnected();
bool MissionCliGetPlayerFlagCinematic();
bool MissionCliGetContextFlag();
bool MissionCliIsTransferPending();
uint32_t MissionCliGetGameValue();
void MissionCliGetServerAddress(NetAddr* address);

// The travelling character and the account, set by the pre-game screens.
constexpr uint32_t MISSION_GUID_BYTES = 16;
constexpr uint32_t MISSION_CHARACTER_NAME_CHARS = 20;
constexpr uint32_t MISSION_ACCOUNT_NAME_CHARS = 64;
const uint8_t* MissionCliGetCharacterGuid();
const char16_t* MissionCliGetCharacterName();
const char16_t* MissionCliGetAccountName();
void MissionCliSetCharacterGuid(const uint8_t guid[MISSION_GUID_BYTES]);
void MissionCliSetCharacterName(const char16_t name[]); // cut to 19 characters
void MissionCliSetAccountName(const char16_t name[]);   // cut to 63 characters

// Chapter masks: bit n for chapter n (1-5), bit 0 with any of them. They are
// computed from the account's access and features on first use.
uint32_t MissionCliGetChapterAccess();
uint32_t MissionCliGetChapterStorage();
uint32_t MissionCliGetChapterPlayable();
// The account's access may have changed: compute the masks again when next asked.
void MissionCliResetChapterMasks();

// The game type of a map; outpost is set for the region types 2, 14 and 18.
// GAME_TYPES when no row matches.
uint32_t MissionCliGetGameType(uint32_t mapId, bool outpost);

// Views of the current map's constant record.
bool MissionCliIsMapType5();
uint32_t MissionCliGetMapWorld();
uint32_t MissionCliGetMapRegionType();
uint32_t MissionCliGetMapFlagBits();
bool MissionCliIsChatRestricted();
bool MissionCliIsHomeTerritory();

// The reconnect record: archive file 11, written while the player stands in
// a game that may be returned to, valid for ten minutes.
constexpr uint32_t MISSION_RECONNECT_FILE_ID = 11;
constexpr uint32_t MISSION_RECONNECT_RECORD_BYTES = 73;
constexpr uint32_t MISSION_RECONNECT_MINUTES = 10;
// Whether a valid record exists for this character.
bool MissionCliIsReconnectTarget(const uint8_t guid[MISSION_GUID_BYTES]);
// The stored server address, or zeros without a valid record.
void MissionCliGetReconnectAddress(NetAddr* address);
bool MissionCliClearReconnectRecord();

// UI broadcasts of the connection to the game server.
enum : uint32_t {
    UI_MSG_GAME_DISCONNECTED = 0x1000010e, // MissionCliDisconnectedMsg: the connection closed
    UI_MSG_GAME_CONNECTING = 0x1000010f,   // MissionCliConnectingMsg: a connection starts
    UI_MSG_GAME_CONNECT_RESULT =
        0x10000110, // MissionCliConnectResultMsg: a request or attempt failed or ended
};
struct MissionCliDisconnectedMsg {
    uint32_t reason; // GC_GAME_CLOSED_*
};
struct MissionCliConnectingMsg {
    uint32_t mapId;
    uint32_t sameMap; // 1: the loaded outpost stays (a return to the same map)
    uint32_t notify;  // 1 a move, 0 a return after a lost connection
};
struct MissionCliConnectResultMsg {
    uint32_t result;
    uint8_t address[24]; // the server's NetAddr as the notice gave it
    uint32_t detail;
};

// A game connected to or being connected to.
struct MissionCliGame {
    uint32_t gameId;
    uint32_t mapId;
    uint32_t reconnectable;
    NetAddr serverAddress;
    uint32_t gameToken;
    uint32_t guildInviteId; // the guild client's value, taken at the connect
    uint32_t requestFlag;
};

// Travel. Each request asks the authentication server for a map server; its
// answer (net event 29) starts the connection to the game server it names.
// gameType below GAME_TYPES; region GC_REGION_CURRENT is the account's own.
void MissionCliRequestDefaultMap(uint32_t flag);
void MissionCliRequestMap(uint32_t gameType, const uint32_t travelData[4]);
void MissionCliRedirect(uint32_t gameType, uint32_t mapId, int32_t region, int32_t district,
                        int32_t language);
// Asks again as the last request asked; nothing before the first.
void MissionCliRetryTransfer();
// Cancels the running map-server request and connection attempt, each once.
void MissionCliCancelTransfer();
// Cancels the connection attempt, then sends what the game connection queued
// (or connects again to the last game server after a drop).
void MissionCliFlush();
// Connects to the game of a valid reconnect record; false without one.
bool MissionCliReconnect();
// The mission client follows the game client's notices from here on.
void MissionCliRegisterEvents();

// The steps the mission messages take.
// Connects to a game server: the current game becomes this one, with the
// request flag given and the guild client's connect value. notify is 1 for a
// move, 0 for a return after a lost connection.
void MissionCliConnectStep(const MissionCliGame& game, uint32_t requestFlag, uint32_t notify);
// A move that came while an attempt runs: connected to when it ends.
void MissionCliSetPendingGame(const MissionCliGame& game);
// Sends the ready message once the attempt has ended and the map is described.
void MissionCliReadyCheck();
// Writes the reconnect record now and every minute until the connection ends.
void MissionCliStartReconnectTimer();
