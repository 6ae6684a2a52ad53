// Travel: the map-server requests, the connection to the game server they
// name, the game client's notices about that connection, the ready message
// and the reconnect record's timer.
//
// A travel request sets REQUESTING; its answer (net event 29) starts a
// connection attempt (CONNECTING); the attempt's end (net event 30) sets
// ATTEMPT_ENDED unless a move that came meanwhile is connected to first; the
// map description (message 408) sets MAP_DESCRIBED; with both the ready
// message goes out. The connection's end (net event 31) resets every
// game-state module in order.
#include "game/mission/missioncliint.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missionclimsgint.h"

#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/lang/lang.h"
#include "game/net/cli/netcli.h"
#include "game/pref/pref.h"

#include "engine/event/evtapi.h"
#include "engine/frame/frtree.h"
#include "engine/map/map.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

#include <cstring>

namespace {

constexpr float RECONNECT_TIMER_SECONDS = 60.0f;
// The language numbers the ready message may carry; a value above them is
// not one the server knows.
constexpr uint32_t LANGUAGE_LIMIT = 10;
// Text language 7 has no text tables on the server's side.
constexpr uint32_t TEXT_LANGUAGE_NONE = 7;
// The map-server answer that says the asked-for map has no room.
constexpr uint32_t MAP_SERVER_RESULT_FULL = 20;

// The result becomes the game's reconnectable mark in IOnMapServer, and MissionCliConnectStep
// treats the player as staying on the same map only when that mark is 1.
bool IsOutpostRegionType(uint32_t regionType) {
    return regionType == 2 || regionType == 14 || regionType == 18;
}

// Copies sizeof(msg.address) bytes, so the source must hold at least that many. An ended attempt
// passes its own detail bytes here, which is why IOnGameConnect asserts that the sizes match.
void IBroadcastConnectResult(uint32_t result, const void* address, uint32_t detail) {
    MissionCliConnectResultMsg msg;
    msg.result = result;
    memcpy(msg.address, address, sizeof(msg.address));
    msg.detail = detail;
    FrameBroadcast(UI_MSG_GAME_CONNECT_RESULT, &msg, nullptr);
}

// Writes 16 bytes, low byte first on any machine: word 1 = 0x01020304 lands in bytes 4 to 7 as 04
// 03 02 01. The language does not enforce the array bound, so the caller must supply the full
// buffer.
void IPackTravelData(const uint32_t words[4], uint8_t bytes[GC_TRAVEL_DATA_BYTES]) {
    for (uint32_t i = 0; i < 4; ++i)
        ByteStoreLe32(bytes + 4 * i, words[i]);
}

void IStartRequest(MissionCliContext* context) {
    context->transferFlags |= MISSION_TRANSFER_REQUESTING;
}

// Cancels at most once per attempt: the CANCELLED bit stops a second call. CONNECTING stays set,
// because the attempt is over only when net event 30 arrives and IOnGameConnect clears both bits.
void ICancelConnect(MissionCliContext* context) {
    if (!(context->transferFlags & MISSION_TRANSFER_CONNECTING) ||
        (context->transferFlags & MISSION_TRANSFER_CONNECT_CANCELLED))
        return;
    context->transferFlags |= MISSION_TRANSFER_CONNECT_CANCELLED;
    GcCancelTransactions(GC_KIND_GAME_CONNECT);
}

void IStopReconnectTimer(MissionCliContext* context) {
    context->transferFlags &= ~MISSION_TRANSFER_RECONNECT_TIMER;
    EventTimerDelete(IMissionCliOnReconnectTimer, 0);
}

// Net event 29: the answer to a map-server request.
void IOnMapServer(const NetCliNotice& notice) {
    MissionCliContext* const context = IMissionCliGetContext();
    // Cleared before the record is read, so that even an answer of the wrong size ends the
    // request.
    context->transferFlags &= ~(MISSION_TRANSFER_REQUESTING | MISSION_TRANSFER_REQUEST_CANCELLED);
    GcMapServerResult answer;
    if (!NetCliGetRecord(notice, &answer, sizeof(answer))) {
        LogPrintA(2, "MissionCli: a map-server answer of %u bytes", notice.bytes);
        return;
    }
    if (answer.result == GC_RESULT_OK) {
        // The map's record decides whether the game may be returned to: a
        // map the client does not know cannot be travelled to.
        if (answer.mapId >= MISSIONS) {
            LogPrintA(2, "MissionCli: the map server names map %u", answer.mapId);
            IBroadcastConnectResult(GC_RESULT_PROTOCOL, answer.serverAddr, answer.detail);
            return;
        }
        MissionCliGame game = {};
        game.gameId = answer.gameId;
        game.mapId = answer.mapId;
        game.reconnectable = IsOutpostRegionType(ConstMissionGetClientData(answer.mapId)->regionType) ? 1 : 0;
        memcpy(&game.serverAddress, answer.serverAddr, sizeof(game.serverAddress));
        game.gameToken = answer.gameToken;
        MissionCliConnectStep(game, context->lastRequest.defaultFlag, 1);
        return;
    }
    // Falls back only once. An explicit request leaves lastRequest.mapId at 0, hence the test of
    // its kind. The redirect below replaces lastRequest with kind REDIRECT and map 0, so if that
    // is answered with 20 too, both tests fail and the result is broadcast instead of asking
    // again. A default-map request also has map 0 and is reported at once.
    if (answer.result == MAP_SERVER_RESULT_FULL &&
        (context->lastRequest.kind == MISSION_REQUEST_EXPLICIT || context->lastRequest.mapId != 0)) {
        // The server picks a game of the first kind instead.
        MissionCliRedirect(1, 0, GC_REGION_CURRENT, 0, -1);
        return;
    }
    if (answer.result == GC_RESULT_CANCELLED)
        return;
    IBroadcastConnectResult(answer.result, answer.serverAddr, answer.detail);
}

// Net event 30: a connection attempt ended.
void IOnGameConnect(const NetCliNotice& notice) {
    MissionCliContext* const context = IMissionCliGetContext();
    context->transferFlags &= ~(MISSION_TRANSFER_CONNECTING | MISSION_TRANSFER_CONNECT_CANCELLED);
    GcGameConnectResult result;
    if (!NetCliGetRecord(notice, &result, sizeof(result))) {
        LogPrintA(2, "MissionCli: a connect result of %u bytes", notice.bytes);
        return;
    }
    if (result.result == GC_RESULT_OK) {
        ASSERT(!(context->playerFlags & PLAYER_FLAG_CONNECTED));
        context->playerFlags |= PLAYER_FLAG_CONNECTED;
        GuildCliClearGuild();
    }
    static_assert(sizeof(result.detail) == sizeof(MissionCliConnectResultMsg::address));
    IBroadcastConnectResult(result.result, result.detail, 0);
    if (context->transferFlags & MISSION_TRANSFER_PENDING_GAME) {
        context->transferFlags &= ~MISSION_TRANSFER_PENDING_GAME;
        // Copied because MissionCliConnectStep takes a reference and broadcasts before it stores
        // the game; a listener calling MissionCliSetPendingGame meanwhile would otherwise change
        // the game being connected to. The pending bit is cleared beforehand, so a move set during
        // that broadcast stays queued for the next attempt's end.
        const MissionCliGame pending = context->pending;
        MissionCliConnectStep(pending, pending.requestFlag, 1);
        return;
    }
    // Set for a failed attempt as well as a successful one; the check sends nothing until the map
    // description has come too.
    context->transferFlags |= MISSION_TRANSFER_ATTEMPT_ENDED;
    MissionCliReadyCheck();
}

// Net event 31: the game connection closed.
void IOnGameClosed(const NetCliNotice& notice) {
    MissionCliContext* const context = IMissionCliGetContext();
    GcGameClosed closed;
    if (!NetCliGetRecord(notice, &closed, sizeof(closed))) {
        LogPrintA(2, "MissionCli: a closed notice of %u bytes", notice.bytes);
        return;
    }
    context->transferFlags |= MISSION_TRANSFER_ATTEMPT_ENDED;
    // Only a lost connection is worth returning to; the server's own close,
    // a logout or a newer connection leave nothing to return to.
    if (closed.reason == GC_GAME_CLOSED_LOST && (context->transferFlags & MISSION_TRANSFER_RECONNECT_TIMER))
        IMissionCliWriteReconnectRecord();
    else
        MissionCliClearReconnectRecord();
    // Stopped only after the choice above, which reads the timer flag; stopping first would clear
    // it, and a lost connection would then drop its record.
    IStopReconnectTimer(context);
    const MissionCliDisconnectedMsg msg = {closed.reason};
    FrameBroadcast(UI_MSG_GAME_DISCONNECTED, &msg, nullptr);
    // The reset comes after the broadcast, so listeners hear of the end before the game-state
    // modules are reset. Without the connected bit there is no reset.
    if (context->playerFlags & PLAYER_FLAG_CONNECTED)
        IMissionCliRunMapChangeReset();
}

} // namespace

// Registered for posted events in general, so whatever NetCliReadNotice does not accept is passed
// over, as are net events other than the three handled here.
void IMissionCliOnNetNotice(const EventHdr& hdr, const void* payload) {
    NetCliNotice notice;
    if (!NetCliReadNotice(hdr, payload, &notice))
        return;
    switch (notice.netEvent) {
    case GC_NET_EVENT_MAP_SERVER:
        IOnMapServer(notice);
        return;
    case GC_NET_EVENT_GAME_CONNECT:
        IOnGameConnect(notice);
        return;
    case GC_NET_EVENT_GAME_CLOSED:
        IOnGameClosed(notice);
        return;
    default:
        return;
    }
}

// Renews itself: each run writes the record and creates the next timer, so the record is refreshed
// about every 60 seconds while the flag is set. A run that comes after the flag has gone neither
// writes nor renews.
void IMissionCliOnReconnectTimer(const EventHdr&, const void*) {
    MissionCliContext* const context = IMissionCliGetContext();
    if (!(context->transferFlags & MISSION_TRANSFER_RECONNECT_TIMER))
        return;
    IMissionCliWriteReconnectRecord();
    EventTimerCreate(RECONNECT_TIMER_SECONDS, IMissionCliOnReconnectTimer, 0);
}

// The flag is reduced to 0 or 1 and kept in lastRequest until the answer comes, when IOnMapServer
// hands it to the connection as its requestFlag.
void MissionCliRequestDefaultMap(uint32_t flag) {
    MissionCliContext* const context = IMissionCliGetContext();
    MemZero(&context->lastRequest, sizeof(context->lastRequest));
    context->lastRequest.kind = MISSION_REQUEST_DEFAULT;
    context->lastRequest.defaultFlag = flag != 0;
    IStartRequest(context);
    GcRequestDefaultMapServer();
}

// travelData must not point into lastRequest: that record is zeroed before the words are copied,
// so zeros would be sent instead.
void MissionCliRequestMap(uint32_t gameType, const uint32_t travelData[4]) {
    ASSERT(travelData);
    MissionCliContext* const context = IMissionCliGetContext();
    MissionCliMapRequest& request = context->lastRequest;
    MemZero(&request, sizeof(request));
    request.kind = MISSION_REQUEST_EXPLICIT;
    request.gameType = gameType;
    MemCopy(request.travelData, travelData, sizeof(request.travelData));
    uint8_t travel[GC_TRAVEL_DATA_BYTES];
    IPackTravelData(request.travelData, travel);
    IStartRequest(context);
    GcRequestMapServer(gameType, 0, 0, GC_REGION_CURRENT, context->characterName, context->characterGuid,
                       travel, (uint32_t)-1);
}

void MissionCliRedirect(uint32_t gameType, uint32_t mapId, int32_t region, int32_t district,
                        int32_t language) {
    if ((gameType & 31) > 16) {
        LogPrintA(2, "RedirectMission: %d %08x", mapId, gameType);
        ASSERT(gameType < GAME_TYPES);
    }
    MissionCliContext* const context = IMissionCliGetContext();
    MissionCliMapRequest& request = context->lastRequest;
    MemZero(&request, sizeof(request));
    request.kind = MISSION_REQUEST_REDIRECT;
    request.gameType = gameType;
    request.mapId = mapId;
    request.region = region;
    request.district = district;
    request.language = language;
    const uint8_t noTravel[GC_TRAVEL_DATA_BYTES] = {};
    IStartRequest(context);
    GcRequestMapServer(gameType, mapId, (uint32_t)district, region, context->characterName,
                       context->characterGuid, noTravel, (uint32_t)language);
}

void MissionCliRetryTransfer() {
    // A copy, not a reference, because the functions called below zero lastRequest first. With a
    // reference, MissionCliRequestMap would clear the very travel words it was passed.
    const MissionCliMapRequest request = IMissionCliGetContext()->lastRequest;
    switch (request.kind) {
    case MISSION_REQUEST_NONE:
        return;
    case MISSION_REQUEST_DEFAULT:
        MissionCliRequestDefaultMap(request.defaultFlag);
        return;
    case MISSION_REQUEST_EXPLICIT:
        MissionCliRequestMap(request.gameType, request.travelData);
        return;
    case MISSION_REQUEST_REDIRECT:
        MissionCliRedirect(request.gameType, request.mapId, request.region, request.district,
                           request.language);
        return;
    default:
        FATAL("No valid case for switch variable 'kind'");
    }
}

// Cancels the map-server request and the connection attempt alike. REQUESTING stays set until net
// event 29 arrives, and the extra bit keeps repeated calls from cancelling twice.
void MissionCliCancelTransfer() {
    MissionCliContext* const context = IMissionCliGetContext();
    if ((context->transferFlags & MISSION_TRANSFER_REQUESTING) &&
        !(context->transferFlags & MISSION_TRANSFER_REQUEST_CANCELLED)) {
        context->transferFlags |= MISSION_TRANSFER_REQUEST_CANCELLED;
        GcCancelTransactions(GC_KIND_MAP_SERVER);
    }
    ICancelConnect(context);
}

void MissionCliFlush() {
    ICancelConnect(IMissionCliGetContext());
    GcGameConnFlush();
}

// Goes straight to the recorded game without asking the map server, so lastRequest is left as it
// was. The connecting message carries notify 0 here, but 1 for connections made on an answer.
bool MissionCliReconnect() {
    MissionCliGame game;
    uint8_t guid[MISSION_GUID_BYTES];
    if (!IMissionCliReadReconnectRecord(&game, guid))
        return false;
    GuildCliRefresh();
    MissionCliConnectStep(game, game.requestFlag, 0);
    return true;
}

void MissionCliRegisterEvents() {
    MissionCliContext* const context = IMissionCliGetContext();
    if (context->eventsRegistered)
        return;
    // Before the frames hear of the notice: what they ask the mission
    // client then is already up to date.
    EventRegister(EVENT_POSTED, IMissionCliOnNetNotice, 1);
    context->eventsRegistered = true;
}

void IMissionCliUnregisterEvents() {
    MissionCliContext* const context = IMissionCliGetContext();
    if (!context->eventsRegistered)
        return;
    EventUnregister(EVENT_POSTED, IMissionCliOnNetNotice);
    context->eventsRegistered = false;
}

// Announces first and changes state after: during the broadcast, context->current still holds the
// previous game. The game's own guildInviteId and requestFlag do not count; they are replaced by
// the guild client's value and the parameter.
void MissionCliConnectStep(const MissionCliGame& game, uint32_t requestFlag, uint32_t notify) {
    MissionCliContext* const context = IMissionCliGetContext();
    // Whether the player stays where the map already is: asked before the
    // current game changes.
    const bool sameMap = MapIsCreated() && game.mapId == context->mapId &&
                         context->map == MISSION_MAP_OUTPOST && game.reconnectable == 1;
    const MissionCliConnectingMsg msg = {game.mapId, sameMap ? 1u : 0u, notify};
    FrameBroadcast(UI_MSG_GAME_CONNECTING, &msg, nullptr);

    context->transferFlags |= MISSION_TRANSFER_CONNECTING;
    MissionCliGame& current = context->current;
    current = game;
    current.guildInviteId = GuildCliGetConnectValue();
    current.requestFlag = requestFlag;
    EventContextSetMapId(current.mapId);
    GcGameConnect(current.gameId, current.mapId, &current.serverAddress, current.gameToken,
                  current.guildInviteId, current.requestFlag);
}

// Holds a single move, so a later call replaces an earlier one still waiting for net event 30. The
// guild value is zeroed because MissionCliConnectStep asks the guild client for it when the move
// is made.
void MissionCliSetPendingGame(const MissionCliGame& game) {
    MissionCliContext* const context = IMissionCliGetContext();
    context->pending = game;
    context->pending.guildInviteId = 0;
    context->transferFlags |= MISSION_TRANSFER_PENDING_GAME;
}

// Tests the two bits together, so they may be set in either order. Neither is cleared here:
// another call with both still set sends again.
void MissionCliReadyCheck() {
    const MissionCliContext* const context = IMissionCliGetContext();
    const uint32_t both = MISSION_TRANSFER_ATTEMPT_ENDED | MISSION_TRANSFER_MAP_DESCRIBED;
    if ((context->transferFlags & both) != both)
        return;
    if (context->transferFlags & MISSION_TRANSFER_CONTEXT) {
        IMissionCliSendEmpty(MISSION_MSG_CONTEXT_READY);
        return;
    }
    // The casts turn a negative setting into a very large number, so the one upper limit catches
    // it too. Text 10 is kept, while 7 and 11 become 0; audio has no exception for 7 and is left
    // to LangIsValid.
    uint32_t text = (uint32_t)PrefGetValue(PREF_VALUE_LANGUAGE);
    uint32_t audio = (uint32_t)PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    if (text > LANGUAGE_LIMIT || text == TEXT_LANGUAGE_NONE)
        text = 0;
    if (audio > LANGUAGE_LIMIT || !LangIsValid(audio))
        audio = 0;
    IMissionCliSendReady(text, audio);
}

void MissionCliStartReconnectTimer() {
    MissionCliContext* const context = IMissionCliGetContext();
    // One timer at a time: a second message 397 starts the minute again.
    EventTimerDelete(IMissionCliOnReconnectTimer, 0);
    // Needed for every later write, since IMissionCliOnReconnectTimer does nothing without it. The
    // first record is written at once, not after the first minute, so an early loss already has
    // one.
    context->transferFlags |= MISSION_TRANSFER_RECONNECT_TIMER;
    IMissionCliWriteReconnectRecord();
    EventTimerCreate(RECONNECT_TIMER_SECONDS, IMissionCliOnReconnectTimer, 0);
}
