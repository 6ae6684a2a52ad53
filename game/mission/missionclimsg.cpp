// The mission client's side of the game channel: its descriptors and its one
// table of 15 requests and 68 server messages, the handlers of the messages
// whose state the mission client keeps itself or only passes on, and the
// packers of its requests. The handlers that move the player between maps
// and servers are in missionclimsgmap.cpp.
#include "game/mission/missioncliclockint.h"
#include "game/mission/missionclifeatint.h"
#include "game/mission/missionclimanifestint.h"
#include "game/mission/missionclimsg.h"
#include "game/mission/missionclimsgint.h"
#include "game/mission/missioncliseam.h"
#include "game/mission/missionteam.h"

#include "game/agentview/agentview.h"
#include "game/party/tournament.h"

#include "engine/agent/agent.h"
#include "engine/frame/frtree.h"
#include "engine/map/map.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"

namespace {

// Null until MissionCliRegisterTrackItemFiles sets it, so IOnGameValue tests it before the call.
// Nothing here sets it back to null.
MissionCliHookFn s_trackItemFiles;

// Bits of message 365's flags and the player flags they land in.
struct PlayerFlagBit {
    // The bit as the server sends it in message 365. It is a separate numbering from playerFlag,
    // so the two columns may change independently.
    uint32_t messageBit;
    uint32_t playerFlag;
};
// IOnPlayerFlags walks these rows and both sets and clears, so a row added here puts that player
// flag under the server's control. A message value of 0x5 sets PLAYER_FLAG_SERVER0 and
// PLAYER_FLAG_GAME_MASTER and clears PLAYER_FLAG_CINEMATIC.
constexpr PlayerFlagBit s_playerFlagBits[] = {
    {0x1, PLAYER_FLAG_SERVER0},
    {0x2, PLAYER_FLAG_CINEMATIC},
    {0x4, PLAYER_FLAG_GAME_MASTER},
};

// The show's rockets, smoke, sparks and flashes, in the order the
// environment takes them.
constexpr FileId s_fireworkFiles[MAP_FIREWORK_FILES] = {158346, 277110, 33265, 277110, 277110, 158358};
// Modes 0 and 1 both start a show and reach MapStartFireworks unchanged. Mode 2 stops it, and
// IOnFireworks takes higher values without doing anything.
enum : uint32_t {
    FIREWORKS_MODE_LAST_START = 1,
    FIREWORKS_MODE_STOP = 2,
};

// The mission state's value that means a running mission.
constexpr uint32_t MISSION_STATE_RUNNING = 2;

// The message carries the full state of the three table flags, not a change to them: a bit that is
// absent clears its flag. Flags outside the table, such as those set by IMissionCliSetConnected
// and IMissionCliSetObserver, keep their values.
bool IOnPlayerFlags(const void* message, void*) {
    const uint32_t flags = MsgRecord<MissionMsgValue>(message, MISSION_MSG_PLAYER_FLAGS).value;
    MissionCliContext* const context = IMissionCliGetContext();
    for (const PlayerFlagBit& bit : s_playerFlagBits) {
        if (flags & bit.messageBit)
            context->playerFlags |= bit.playerFlag;
        else
            context->playerFlags &= ~bit.playerFlag;
    }
    // The pathing check runs on each arrival of this message, whatever the flags say. A mismatch
    // is logged and passed to the agent code, and the handler still goes on to the broadcast.
    if (!MapIsPathDataInSync()) {
        LogPrint(2, u"Client pathing data out of sync with server.  You may observe your character "
                    u"'warping' during movement.");
        AgentSetPathMismatch();
    }
    // Sent after the record is updated, so a listener that reads playerFlags sees the new state.
    // It goes out even when no flag changed.
    FrameBroadcast(UI_MSG_PLAYER_FLAGS_CHANGED, nullptr, nullptr);
    return true;
}

bool IOnChapterMasks(const void* message, void*) {
    const MissionMsgChapterMasks& record =
        MsgRecord<MissionMsgChapterMasks>(message, MISSION_MSG_CHAPTER_MASKS);
    MissionCliContext* const context = IMissionCliGetContext();
    // The message's array counts from 0 and the record's fields from 1, so masks[0] lands in
    // chapterMask1. All four are stored before the broadcast, which carries no payload: listeners
    // have to read the record.
    context->chapterMask1 = record.masks[0];
    context->chapterMask2 = record.masks[1];
    context->chapterMask3 = record.masks[2];
    context->chapterMask4 = record.masks[3];
    FrameBroadcast(UI_MSG_ACCOUNT_ACCESS_CHANGED, nullptr, nullptr);
    return true;
}

bool IOnCharacterName(const void* message, void*) {
    const MissionMsgName& record = MsgRecord<MissionMsgName>(message, MISSION_MSG_CHARACTER_NAME);
    // The decoder leaves the name terminated inside its characters.
    MissionCliSetCharacterName(record.name);
    return true;
}

// Stored without a broadcast, so whoever needs missionValue has to read it from the record.
bool IOnValue(const void* message, void*) {
    IMissionCliGetContext()->missionValue = MsgRecord<MissionMsgValue>(message, MISSION_MSG_VALUE).value;
    return true;
}

bool IOnCharCreated(const void* message, void*) {
    const MissionMsgCharCreated& record = MsgRecord<MissionMsgCharCreated>(message, MISSION_MSG_CHAR_CREATED);
    ASSERT(record.summaryBytes <= MISSION_SUMMARY_BYTES_MAX); // the decoder holds the count to its maximum
    // The payload is a local, and its name and summary refer to the decoded message instead of
    // holding their own text and bytes. A listener that needs them after the broadcast must copy
    // them; only the guid is copied here.
    MissionUiCharCreated created = {};
    MemCopy(created.guid, record.characterGuid, sizeof(created.guid));
    created.name = record.name;
    created.value = record.value;
    created.summaryBytes = record.summaryBytes;
    created.summary = record.summary;
    FrameBroadcast(UI_MSG_CHAR_CREATED, &created, nullptr);
    return true;
}

bool IOnCharCreate(const void* message, void*) {
    // The record holds nothing but its id, so the result is dropped.
    MsgRecord<MissionMsgEmpty>(message, MISSION_MSG_CHAR_CREATE);
    // The server waits for our answer before it takes the new character.
    IMissionCliSendEmpty(MISSION_MSG_CHAR_CREATE_READY);
    FrameBroadcast(UI_MSG_CHAR_CREATE_READY, nullptr, nullptr);
    return true;
}

bool IOnCharCreateFailed(const void* message, void*) {
    const uint32_t code = MsgRecord<MissionMsgValue>(message, MISSION_MSG_CHAR_CREATE_FAILED).value;
    // The interface messages with plain numbers take an array of 32-bit words. Listeners find the
    // values by position, so the order of the words is part of the message's contract; here word 0
    // is the failure code.
    const uint32_t payload[] = {code};
    FrameBroadcast(UI_MSG_CHAR_CREATE_FAILED, payload, nullptr);
    return true;
}

bool IOnGameViewValue(const void* message, void*) {
    const uint32_t value = MsgRecord<MissionMsgValue>(message, MISSION_MSG_GAME_VIEW_VALUE).value;
    const uint32_t payload[] = {value};
    FrameBroadcast(UI_MSG_GAME_VIEW_VALUE, payload, nullptr);
    return true;
}

// Messages the client takes and has no use for.
bool IOnIgnored(const void*, void*) {
    return true;
}

bool IOnEnvFade(const void* message, void*) {
    const MissionMsgEnvFade& record = MsgRecord<MissionMsgEnvFade>(message, MISSION_MSG_ENV_FADE);
    // Dividing by 1000.0 keeps the fraction: 1500 milliseconds become 1.5 seconds, where an
    // integer division would give 1.
    MapEnvFade(record.tag, record.mode, (float)(record.milliseconds / 1000.0));
    return true;
}

bool IOnMissionState(const void* message, void*) {
    const uint32_t value = MsgRecord<MissionMsgValue>(message, MISSION_MSG_MISSION_STATE).value;
    // Word 0 is a constant 0 and word 1 tells whether the mission runs. The value 2 gives {0, 1};
    // 0, 1 or 3 gives {0, 0}. Listeners cannot tell the other states apart.
    const uint32_t payload[] = {0, value == MISSION_STATE_RUNNING ? 1u : 0u};
    FrameBroadcast(UI_MSG_MISSION_STATE, payload, nullptr);
    return true;
}

bool IOnServerStats(const void* message, void*) {
    const MissionMsgServerStats& record = MsgRecord<MissionMsgServerStats>(message, MISSION_MSG_SERVER_STATS);
    // The values are kept by the game connection library, not in the mission record.
    // IMissionCliGetStateDigest therefore reads them back with GcGetServerStats.
    GcSetServerStats(record.value1, record.value2);
    return true;
}

bool IOnMusic(const void* message, void*) {
    AvSetMusic(MsgRecord<MissionMsgValue>(message, MISSION_MSG_MUSIC).value);
    return true;
}

bool IOnDialog(const void* message, void*) {
    const MissionMsgText& record = MsgRecord<MissionMsgText>(message, MISSION_MSG_DIALOG);
    // The dialog refers to the text inside the decoded message, so a listener that keeps the text
    // must copy it.
    const MissionUiDialog dialog = {record.text};
    FrameBroadcast(UI_MSG_MISSION_DIALOG, &dialog, nullptr);
    return true;
}

bool IOnFireworks(const void* message, void*) {
    const uint32_t mode = MsgRecord<MissionMsgValue>(message, MISSION_MSG_FIREWORKS).value;
    if (mode <= FIREWORKS_MODE_LAST_START) {
        // names holds pointers into paths, and both arrays end with this block. The strings are
        // there for MapStartFireworks during the call and not after it.
        char16_t paths[MAP_FIREWORK_FILES][FILE_ID_PATH_CHARS];
        const char16_t* names[MAP_FIREWORK_FILES];
        for (uint32_t i = 0; i < MAP_FIREWORK_FILES; ++i) {
            // The slot number i is kept from the file table to names, because the map code tells
            // the files' roles by position. One id may fill several slots, as 277110 does in slots
            // 1, 3 and 4, and each slot still gets its own path string.
            FileMakeIdPath(paths[i], FILE_ID_PATH_CHARS, s_fireworkFiles[i]);
            names[i] = paths[i];
        }
        MapStartFireworks(names, mode);
    } else if (mode == FIREWORKS_MODE_STOP) {
        MapStopFireworks();
    }
    return true;
}

bool IOnGameValue(const void* message, void*) {
    const uint32_t value = MsgRecord<MissionMsgValue>(message, MISSION_MSG_GAME_VALUE).value;
    // The hook runs before the new value is stored, so a hook that reads gameValue from the record
    // sees the previous one. Swapping the two steps would change that.
    if (s_trackItemFiles)
        s_trackItemFiles();
    IMissionCliGetContext()->gameValue = value;
    return true;
}

bool IOnDistrict(const void* message, void*) {
    const uint32_t district = MsgRecord<MissionMsgValue>(message, MISSION_MSG_DISTRICT).value;
    // The record keeps the district signed while the broadcast passes the word as received.
    // 0xFFFFFFFF is stored as -1, and listeners get 0xFFFFFFFF.
    IMissionCliGetContext()->district = (int32_t)district;
    const uint32_t payload[] = {district};
    FrameBroadcast(UI_MSG_DISTRICT_CHANGED, payload, nullptr);
    return true;
}

bool IOnSummaryRequest(const void* message, void*) {
    const MissionMsgSummaryRequest& record =
        MsgRecord<MissionMsgSummaryRequest>(message, MISSION_MSG_SUMMARY_REQUEST);
    // Nothing is stored: the three words, in the order mapId, value, value2, exist for listeners
    // of this broadcast alone.
    const uint32_t payload[] = {record.mapId, record.value, record.value2};
    FrameBroadcast(UI_MSG_SUMMARY_REQUEST, payload, nullptr);
    return true;
}

// Requests ----------------------------------------------------------------------

constexpr MsgField U8 = MSG_FIELD_INT8;
// The width belongs to the descriptor, not to the record. MissionMsgValue is read for one-field
// messages described as U8 (player flags), U16 (music) and U32 (district) alike.
constexpr MsgField U16 = MSG_FIELD_INT16;
constexpr MsgField U32 = MSG_FIELD_INT32;
constexpr MsgField PLAIN32 = MSG_FIELD_U32; // a plain 32-bit word
// The limit matches the one MissionCliSendNamedRequest hands to StrCopy, so the copied name and
// its descriptor share one bound.
constexpr MsgField NAME = MsgFieldWstr(MISSION_NAME_CHARS);
constexpr MsgField TEXT = MsgFieldWstr(MISSION_TEXT_CHARS);

// A descriptor starts with the message id and then lists the fields in the order of the record's
// members. One that holds just the id, as here, describes a message without fields, sent through
// IMissionCliSendEmpty.
const MsgField kManifestDone[] = {MISSION_MSG_MANIFEST_DONE};
const MsgField kContextReady[] = {MISSION_MSG_CONTEXT_READY};
const MsgField kCharCreateReady[] = {MISSION_MSG_CHAR_CREATE_READY};
// The name and the 8 raw bytes follow the order of characterName and value in the record that
// MissionCliSendNamedRequest fills.
const MsgField kNamedRequest[] = {MISSION_MSG_NAMED_REQUEST, NAME, MsgFieldBlock(8)};
const MsgField kMapMissing[] = {MISSION_MSG_MAP_MISSING};
const MsgField kRequestFeats[] = {MISSION_MSG_REQUEST_FEATS, U16, U8};
const MsgField kObserveGame[] = {MISSION_MSG_OBSERVE_GAME, U32};
const MsgField kRequestObserveList[] = {MISSION_MSG_REQUEST_OBSERVE_LIST};
// The 16 bytes are the machine id that IMissionCliSendMapLoaded puts in the record. That function
// also checks the array's size against GC_GUID_BYTES at compile time.
const MsgField kMapLoaded[] = {MISSION_MSG_MAP_LOADED, MsgFieldBlock(16)};
const MsgField kReady[] = {MISSION_MSG_READY, U8, U8};
// The count comes before the array it measures, as in the record, where bytes stands before mask.
// The same pair describes the manifest data and the character summary below.
const MsgField kManifestMask[] = {MISSION_MSG_MANIFEST_MASK, MsgFieldCount16(MISSION_MANIFEST_MASK_BYTES),
                                  MsgFieldArray(0, MISSION_MANIFEST_MASK_BYTES)};
// The map id is 16 bits here, although IMissionCliSendRequestManifest takes it as a 32-bit
// parameter.
const MsgField kRequestManifest[] = {MISSION_MSG_REQUEST_MANIFEST, U16};
const MsgField kTextLanguage[] = {MISSION_MSG_TEXT_LANGUAGE, U8};
const MsgField kAudioLanguage[] = {MISSION_MSG_AUDIO_LANGUAGE, U8};
const MsgField kRequestTournamentGroup[] = {MISSION_MSG_REQUEST_TOURNAMENT_GROUP, U32, U16, U8};

// Server messages, by id ----------------------------------------------------------

const MsgField kPlayerFlags[] = {MISSION_MSG_PLAYER_FLAGS, U8};
// The bare numbers from here on are message ids, used in the same first position as the named
// constants. Each has to agree with its row in the receive table.
const MsgField kTournamentBegin[] = {366};
const MsgField kTournamentEnd[] = {367};
const MsgField kTournamentAdd[] = {368, U32, U8,  U32, U32, U32, U32, U32, U32, U8, U8,  U8,
                                   U8,  U8,  U16, U16, U16, U16, U16, U32, U8,  U8, U32, U8};
const MsgField kTournamentRemove[] = {369, U32};
const MsgField kTournamentClear[] = {370, U32};
// Field for field the same list as kTournamentAdd. Just the id and the handler differ.
const MsgField kTournamentReplace[] = {371, U32, U8,  U32, U32, U32, U32, U32, U32, U8, U8,  U8,
                                       U8,  U8,  U16, U16, U16, U16, U16, U32, U8,  U8, U32, U8};
const MsgField kTournamentPartyAdd[] = {372, U32, U16, U8, MsgFieldWstr(64)};
const MsgField kTournamentPartyRemove[] = {373, U32, U16};
// The same fields as kTournamentPartyAdd, while the removal in between needs no more than the
// first two of them.
const MsgField kTournamentPartyUpdate[] = {374, U32, U16, U8, MsgFieldWstr(64)};
const MsgField kTournamentGroupEntry[] = {375,
                                          U16,
                                          MsgFieldWstr(64),
                                          MsgFieldWstr(6),
                                          U16,
                                          U8,
                                          U8,
                                          U8,
                                          U8,
                                          U16,
                                          U16,
                                          U8,
                                          U8,
                                          U8,
                                          U8,
                                          U16,
                                          U16,
                                          U32,
                                          U32,
                                          U32,
                                          U8};
const MsgField kTournamentGroup[] = {376, U32, U16, U8};
const MsgField kTextShow[] = {377, U8};
const MsgField kTextView[] = {378};
const MsgField kChapterMasks[] = {MISSION_MSG_CHAPTER_MASKS, U8, U8, U8, U8};
const MsgField kCharacterName[] = {MISSION_MSG_CHARACTER_NAME, NAME};
const MsgField kClockRemove[] = {381};
const MsgField kClockSet[] = {382, U32};
const MsgField kClockCreate[] = {383, TEXT, U8, U32, U32};
const MsgField kClockStop[] = {384, U32};
const MsgField kClockText[] = {385, TEXT, U8};
const MsgField kNamedInt[] = {386, MsgFieldWstr(128), U32};
const MsgField kNamedText[] = {387, MsgFieldWstr(128), MsgFieldWstr(256)};
// The layout equals kNamedInt, and both ids go to IMissionCliOnNamedValue. A change to one of the
// two descriptors must therefore still suit the handler they share.
const MsgField kConfigValue[] = {388, MsgFieldWstr(128), U32};
const MsgField kIgnored[] = {MISSION_MSG_IGNORED};
const MsgField kValue[] = {MISSION_MSG_VALUE, U32};
const MsgField kCharCreated[] = {MISSION_MSG_CHAR_CREATED,
                                 MsgFieldBlock(16),
                                 NAME,
                                 U16,
                                 MsgFieldCount16(MISSION_SUMMARY_BYTES_MAX),
                                 MsgFieldArray(0, MISSION_SUMMARY_BYTES_MAX)};
const MsgField kContext[] = {MISSION_MSG_CONTEXT};
const MsgField kCharCreate[] = {MISSION_MSG_CHAR_CREATE};
const MsgField kCharCreateFailed[] = {MISSION_MSG_CHAR_CREATE_FAILED, U32};
const MsgField kGameViewValue[] = {MISSION_MSG_GAME_VIEW_VALUE, U8};
// The handler drops the value, but the field is listed all the same, as the descriptor is what
// gives the decoder the message's layout.
const MsgField kIgnoredValue[] = {MISSION_MSG_IGNORED_VALUE, U16};
const MsgField kReconnectPoint[] = {MISSION_MSG_RECONNECT_POINT};
const MsgField kEnvFade[] = {MISSION_MSG_ENV_FADE, U16, U16, U32};
const MsgField kTeamNotice[] = {399, U8, U32};
const MsgField kErrorRedirect[] = {MISSION_MSG_ERROR_REDIRECT, U16};
// The entry after MsgFieldRepeat is the group that repeats: up to eight names at the end of one
// line's message.
const MsgField kFeatLine[] = {401, U16, U8, U8, U8, U32, MsgFieldWstr(64), MsgFieldRepeat(8), NAME};
const MsgField kFeatsDone[] = {402, U16, U8};
const MsgField kMissionState[] = {MISSION_MSG_MISSION_STATE, U8};
const MsgField kMapReload[] = {
    MISSION_MSG_MAP_RELOAD, U32, MSG_FIELD_POINT, U16, U8, U8, MsgFieldBlock(MISSION_SERVER_TIME_BYTES)};
const MsgField kManifestData[] = {MISSION_MSG_MANIFEST_DATA, MsgFieldCount16(MISSION_MANIFEST_DATA_BYTES),
                                  MsgFieldArray(0, MISSION_MANIFEST_DATA_BYTES)};
const MsgField kManifestComplete[] = {MISSION_MSG_MANIFEST_COMPLETE, U8, U16, U32};
const MsgField kManifestPhase[] = {MISSION_MSG_MANIFEST_PHASE, U8};
const MsgField kMapDescription[] = {MISSION_MSG_MAP_DESCRIPTION, PLAIN32, U16, U8, U32, U8, U8};
const MsgField kServerStats[] = {MISSION_MSG_SERVER_STATS, U32, U32};
const MsgField kMusic[] = {MISSION_MSG_MUSIC, U16};
const MsgField kDialog[] = {MISSION_MSG_DIALOG, TEXT};
// The first six fields belong to the game as a whole. Those after MsgFieldRepeat(2), seven U8, a
// U16, a U8 and a string, form one group that may come twice.
const MsgField kObserveGameAdd[] = {MISSION_MSG_OBSERVE_GAME_ADD,
                                    U32,
                                    U16,
                                    U16,
                                    U8,
                                    U8,
                                    U8,
                                    MsgFieldRepeat(2),
                                    U8,
                                    U8,
                                    U8,
                                    U8,
                                    U8,
                                    U8,
                                    U8,
                                    U16,
                                    U8,
                                    MsgFieldWstr(48)};
const MsgField kObserveListDone[] = {MISSION_MSG_OBSERVE_LIST_DONE};
// What repeats is the pair of a U16 and a U32, not each field by itself, up to
// MISSION_MANIFEST_VERSIONS_MAX pairs in one message.
const MsgField kManifestVersions[] = {MISSION_MSG_MANIFEST_VERSIONS,
                                      MsgFieldRepeat(MISSION_MANIFEST_VERSIONS_MAX), U16, U32};
const MsgField kBarCreate[] = {415, U8, TEXT, TEXT, U8, U32, U32, U32, U32};
const MsgField kBarRemove[] = {416, U8};
const MsgField kBarUpdate[] = {417, U8, U8, U32, U32, U32, U32};
const MsgField kBarText[] = {418, U8, TEXT, TEXT};
// The list opens with the six fields of kMapDescription and goes on with the first five of
// kMapReload. Then come a name and the same closing server time block. Keep the shared runs in
// step when one of the three layouts changes.
const MsgField kMapEnter[] = {MISSION_MSG_MAP_ENTER,
                              PLAIN32,
                              U16,
                              U8,
                              U32,
                              U8,
                              U8,
                              U32,
                              MSG_FIELD_POINT,
                              U16,
                              U8,
                              U8,
                              NAME,
                              MsgFieldBlock(MISSION_SERVER_TIME_BYTES)};
// The address travels as the raw bytes of NetAddr, so a change to that struct's size or layout
// changes this message too.
const MsgField kMove[] = {MISSION_MSG_MOVE, MsgFieldBlock(sizeof(NetAddr)), U32, U8, U16, U8, U32};
const MsgField kScoreSet[] = {421, U8, U8, U32, TEXT, U32, TEXT, U32, U8, U8};
const MsgField kScoreRemove[] = {422, U8};
const MsgField kScoreTimerStart[] = {423, U8, U32};
const MsgField kScoreTimerStop[] = {424, U8, U32};
const MsgField kFireworks[] = {MISSION_MSG_FIREWORKS, U8};
const MsgField kGameValue[] = {MISSION_MSG_GAME_VALUE, U32};
const MsgField kTeamAccount[] = {427, U16, U32, U32, NAME};
const MsgField kTeamAdd[] = {428, U16, U32, U8, U8, U8, NAME};
const MsgField kTeamGuild[] = {
    429, U16, U8, U8, U8, U8, U8, U16, U8, U32, U32, MsgFieldWstr(32), MsgFieldWstr(6)};
const MsgField kTextAppend[] = {430, TEXT};
const MsgField kDistrict[] = {MISSION_MSG_DISTRICT, U32};
const MsgField kSummaryRequest[] = {MISSION_MSG_SUMMARY_REQUEST, U16, U8, U32};

const MsgSendEntry kSend[] = {
    MsgSend(kManifestDone), MsgSend(kContextReady),       MsgSend(kCharCreateReady),
    MsgSend(kNamedRequest), MsgSend(kMapMissing),         MsgSend(kRequestFeats),
    MsgSend(kObserveGame),  MsgSend(kRequestObserveList), MsgSend(kMapLoaded),
    MsgSend(kReady),        MsgSend(kManifestMask),       MsgSend(kRequestManifest),
    MsgSend(kTextLanguage), MsgSend(kAudioLanguage),      MsgSend(kRequestTournamentGroup),
};
// This compares counts and nothing else. It stops the build when a request lacks a row or has one
// too many, but a row listed twice in place of another would pass.
static_assert(arrsize(kSend) == MISSION_SEND_LAST - MISSION_SEND_FIRST + 1, "one entry per request");

// In id order, one row per id: the test of the table walks every id.
const MsgRecvEntry kRecv[] = {
    MsgRecv(kPlayerFlags, IOnPlayerFlags),                            // 365
    MsgRecv(kTournamentBegin, MissionCliOnTournamentBatchBegin),      // 366
    MsgRecv(kTournamentEnd, MissionCliOnTournamentBatchEnd),          // 367
    MsgRecv(kTournamentAdd, MissionCliOnTournamentAdd),               // 368
    MsgRecv(kTournamentRemove, MissionCliOnTournamentRemove),         // 369
    MsgRecv(kTournamentClear, MissionCliOnTournamentClearGroups),     // 370
    MsgRecv(kTournamentReplace, MissionCliOnTournamentReplace),       // 371
    MsgRecv(kTournamentPartyAdd, MissionCliOnTournamentRowAdd),       // 372
    MsgRecv(kTournamentPartyRemove, MissionCliOnTournamentRowRemove), // 373
    MsgRecv(kTournamentPartyUpdate, MissionCliOnTournamentRowUpdate), // 374
    MsgRecv(kTournamentGroupEntry, MissionCliOnTournamentGroupEntry), // 375
    MsgRecv(kTournamentGroup, MissionCliOnTournamentGroup),           // 376
    MsgRecv(kTextShow, IMissionCliOnTextShow),                        // 377
    MsgRecv(kTextView, IMissionCliOnTextView),                        // 378
    MsgRecv(kChapterMasks, IOnChapterMasks),                          // 379
    MsgRecv(kCharacterName, IOnCharacterName),                        // 380
    MsgRecv(kClockRemove, IMissionCliOnClockRemove),                  // 381
    MsgRecv(kClockSet, IMissionCliOnClockSet),                        // 382
    MsgRecv(kClockCreate, IMissionCliOnClockCreate),                  // 383
    MsgRecv(kClockStop, IMissionCliOnClockStop),                      // 384
    MsgRecv(kClockText, IMissionCliOnClockText),                      // 385
    MsgRecv(kNamedInt, IMissionCliOnNamedValue),                      // 386
    MsgRecv(kNamedText, IMissionCliOnNamedText),                      // 387
    MsgRecv(kConfigValue, IMissionCliOnNamedValue),                   // 388
    MsgRecv(kIgnored, IOnIgnored),                                    // 389
    MsgRecv(kValue, IOnValue),                                        // 390
    MsgRecv(kCharCreated, IOnCharCreated),                            // 391
    MsgRecv(kContext, IMissionCliOnContext),                          // 392
    MsgRecv(kCharCreate, IOnCharCreate),                              // 393
    MsgRecv(kCharCreateFailed, IOnCharCreateFailed),                  // 394
    MsgRecv(kGameViewValue, IOnGameViewValue),                        // 395
    MsgRecv(kIgnoredValue, IOnIgnored),                               // 396
    MsgRecv(kReconnectPoint, IMissionCliOnReconnectPoint),            // 397
    MsgRecv(kEnvFade, IOnEnvFade),                                    // 398
    MsgRecv(kTeamNotice, IMissionCliOnTeamNotice),                    // 399
    MsgRecv(kErrorRedirect, IMissionCliOnErrorRedirect),              // 400
    MsgRecv(kFeatLine, IMissionCliOnFeatLine),                        // 401
    MsgRecv(kFeatsDone, IMissionCliOnFeatsDone),                      // 402
    MsgRecv(kMissionState, IOnMissionState),                          // 403
    MsgRecv(kMapReload, IMissionCliOnMapReload),                      // 404
    MsgRecv(kManifestData, IMissionCliOnManifestData),                // 405
    MsgRecv(kManifestComplete, IMissionCliOnManifestComplete),        // 406
    MsgRecv(kManifestPhase, IMissionCliOnManifestPhase),              // 407
    MsgRecv(kMapDescription, IMissionCliOnMapDescription),            // 408
    MsgRecv(kServerStats, IOnServerStats),                            // 409
    MsgRecv(kMusic, IOnMusic),                                        // 410
    MsgRecv(kDialog, IOnDialog),                                      // 411
    MsgRecv(kObserveGameAdd, IMissionCliOnObserveGameAdd),            // 412
    MsgRecv(kObserveListDone, IMissionCliOnObserveListDone),          // 413
    MsgRecv(kManifestVersions, IMissionCliOnManifestVersions),        // 414
    MsgRecv(kBarCreate, IMissionCliOnBarCreate),                      // 415
    MsgRecv(kBarRemove, IMissionCliOnBarRemove),                      // 416
    MsgRecv(kBarUpdate, IMissionCliOnBarUpdate),                      // 417
    MsgRecv(kBarText, IMissionCliOnBarText),                          // 418
    MsgRecv(kMapEnter, IMissionCliOnMapEnter),                        // 419
    MsgRecv(kMove, IMissionCliOnMove),                                // 420
    MsgRecv(kScoreSet, IMissionCliOnScoreSet),                        // 421
    MsgRecv(kScoreRemove, IMissionCliOnScoreRemove),                  // 422
    MsgRecv(kScoreTimerStart, IMissionCliOnScoreStart),               // 423
    MsgRecv(kScoreTimerStop, IMissionCliOnScoreStop),                 // 424
    MsgRecv(kFireworks, IOnFireworks),                                // 425
    MsgRecv(kGameValue, IOnGameValue),                                // 426
    MsgRecv(kTeamAccount, MissionCliOnTeamAccount),                   // 427
    MsgRecv(kTeamAdd, MissionCliOnTeamAdd),                           // 428
    MsgRecv(kTeamGuild, MissionCliOnTeamGuild),                       // 429
    MsgRecv(kTextAppend, IMissionCliOnTextAppend),                    // 430
    MsgRecv(kDistrict, IOnDistrict),                                  // 431
    MsgRecv(kSummaryRequest, IOnSummaryRequest),                      // 432
};
// Ids 365 to 432 make 432 - 365 + 1 = 68 rows. The check does not see the ids or their order, so
// two swapped rows still compile; the numbers beside the rows help to keep them in place.
static_assert(arrsize(kRecv) == MISSION_RECV_LAST - MISSION_RECV_FIRST + 1, "one entry per server message");

// The variable exists for its initializer, which registers the tables during the program's static
// initialization, with no call from elsewhere. It has to stay below kSend and kRecv, since the
// objects of one source file are initialized in the order of their definition.
[[maybe_unused]] const bool s_tablesRegistered = [] {
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, arrsize(kSend), kRecv, arrsize(kRecv));
    return true;
}();

// The whole record is handed over by size, so T must be the complete message struct, id first,
// with members that match its descriptor. With no connection the request is dropped, not queued,
// and the caller is not told. The callers pass temporaries and locals, which do not outlive the
// call.
template <class T>
void ISendRecord(const T& record) {
    // Without a game connection there is nobody to tell.
    if (MsgConn* const conn = GcGetGameConn())
        MsgConnSend(conn, sizeof(record), &record);
}

} // namespace

void IMissionCliSendEmpty(uint32_t id) {
    // These five are the requests whose descriptors hold an id alone. Any other id would go out as
    // a record too short for its descriptor, so a new request without fields has to be added here
    // as well.
    ASSERT(id == MISSION_MSG_MANIFEST_DONE || id == MISSION_MSG_CONTEXT_READY ||
           id == MISSION_MSG_CHAR_CREATE_READY || id == MISSION_MSG_MAP_MISSING ||
           id == MISSION_MSG_REQUEST_OBSERVE_LIST);
    ISendRecord(MissionMsgEmpty{id});
}

// Both languages go out as U8, text before audio. The two parameters have the same type, so the
// compiler does not notice swapped arguments.
void IMissionCliSendReady(uint32_t textLanguage, uint32_t audioLanguage) {
    ISendRecord(MissionMsgReady{MISSION_MSG_READY, textLanguage, audioLanguage});
}

void IMissionCliSendMapLoaded() {
    // The record starts with a zeroed id array, and GcGetMachineGuid must fill it before the send
    // below.
    MissionMsgMapLoaded record = {MISSION_MSG_MAP_LOADED, {}};
    static_assert(sizeof(record.machineGuid) == GC_GUID_BYTES, "the machine id");
    GcGetMachineGuid(record.machineGuid);
    ISendRecord(record);
}

void IMissionCliSendManifestMask(uint32_t bytes, const uint8_t mask[]) {
    ASSERTMSG(bytes <= MISSION_MANIFEST_MASK_BYTES, "missionMaskBytes <= MISSION_MASK_BYTES");
    // A null mask is accepted for a length of 0, which sends an empty mask.
    ASSERT(mask || !bytes);
    // The array has its full size and starts zeroed, while bytes says how much of it counts. With
    // bytes at 3, mask[0] to mask[2] are copied and the rest stays 0.
    MissionMsgManifestMask record = {MISSION_MSG_MANIFEST_MASK, bytes, {}};
    MemCopy(record.mask, mask, bytes);
    ISendRecord(record);
}

void IMissionCliSendRequestManifest(uint32_t mapId) {
    // A request with a single number needs no struct of its own: MissionMsgValue serves here and
    // for the observe and language requests, and the id tells them apart.
    ISendRecord(MissionMsgValue{MISSION_MSG_REQUEST_MANIFEST, mapId});
}

void IMissionCliSendObserveGame(uint32_t gameKey) {
    ISendRecord(MissionMsgValue{MISSION_MSG_OBSERVE_GAME, gameKey});
}

void IMissionCliSendLanguage(uint32_t id, uint32_t language) {
    // The two language messages have the same layout, so the id alone decides which language is
    // changed. The check keeps other one-value requests from going out through here.
    ASSERT(id == MISSION_MSG_TEXT_LANGUAGE || id == MISSION_MSG_AUDIO_LANGUAGE);
    ISendRecord(MissionMsgValue{id, language});
}

void IMissionCliSendRequestFeats(uint32_t group, uint32_t item) {
    ISendRecord(MissionMsgRequestFeats{MISSION_MSG_REQUEST_FEATS, group, item});
}

uint64_t IMissionCliGetStateDigest() {
    // The record is plain data, zeroed when made: its bytes are its state.
    uint64_t digest = 0xCBF29CE484222325ull;
    // Each byte is xored in before the multiplication, so the result depends on the order of the
    // bytes as well as on their values. The same blocks added in another sequence give another
    // digest.
    const auto add = [&digest](const void* data, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            digest = (digest ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
    };
    add(IMissionCliGetContext(), sizeof(MissionCliContext));
    // The manifest and observe records hang off the record by pointers.
    IMissionCliDigestManifest(
        IMissionCliGetContext(),
        [](void* param, const void* data, size_t bytes) {
            // The callback is a plain function pointer, to which a lambda with captures cannot
            // convert. The running digest therefore comes in through param, and the step of add is
            // written out again; the two copies have to stay alike for the blocks to be mixed in
            // the same way.
            uint64_t& sum = *static_cast<uint64_t*>(param);
            for (size_t i = 0; i < bytes; ++i)
                sum = (sum ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
        },
        &digest);
    // From here each part takes the digest so far and returns it extended. Dropping an assignment
    // would lose that part, and moving a line would change the result for unchanged state.
    digest = MissionCliTournamentsDigest(IMissionCliGetContext()->tournaments, digest);
    digest = MissionCliTeamsDigest(IMissionCliGetContext()->teams, digest);
    digest = IMissionCliClocksDigest(IMissionCliGetContext()->clocks, digest);
    digest = IMissionCliFeatsDigest(IMissionCliGetContext()->feats, digest);
    // These three words live in the game connection library, outside the mission record, so they
    // are gathered here to be covered: the two server statistics first, then the region.
    uint32_t stats[3] = {};
    GcGetServerStats(&stats[0], &stats[1]);
    stats[2] = (uint32_t)GcGetRegion();
    add(stats, sizeof(stats));
    return digest;
}

// This flag follows the caller and not message 365, whose handler leaves it alone. Nothing is
// broadcast here, unlike in IOnPlayerFlags.
void IMissionCliSetConnected(bool connected) {
    MissionCliContext* const context = IMissionCliGetContext();
    if (connected)
        context->playerFlags |= PLAYER_FLAG_CONNECTED;
    else
        context->playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

// Works on its own bit in the same way as IMissionCliSetConnected: the other flags keep their
// values, and the interface gets no message about the change.
void IMissionCliSetObserver(bool observer) {
    MissionCliContext* const context = IMissionCliGetContext();
    if (observer)
        context->playerFlags |= PLAYER_FLAG_OBSERVER;
    else
        context->playerFlags &= ~PLAYER_FLAG_OBSERVER;
}

// Returns a pointer into the live record, not a copy. A caller that needs the request as it is now
// has to copy it before the record changes.
const MissionCliMapRequest* IMissionCliGetLastRequest() {
    return &IMissionCliGetContext()->lastRequest;
}

void MissionCliRegisterTrackItemFiles(MissionCliHookFn fn) {
    // There is one hook, and a later registration replaces the earlier one. Null is refused, so
    // this function cannot be used to take the hook away.
    ASSERT(fn);
    s_trackItemFiles = fn;
}

void MissionCliSendNamedRequest(const char16_t name[], const uint8_t value[8]) {
    ASSERT(name && value);
    MissionMsgNamedRequest record = {MISSION_MSG_NAMED_REQUEST, {}, {}};
    StrCopy(record.characterName, name, MISSION_NAME_CHARS);
    // The size is taken from the record's array on purpose: value is a pointer inside this
    // function in spite of its [8], so sizeof(value) would give the size of a pointer.
    MemCopy(record.value, value, sizeof(record.value));
    ISendRecord(record);
}

// All three parameters are 32 bits wide, but the descriptor sends them as U32, U16 and U8, in this
// order. The group index is thus limited to 65535 and value to 255.
void MissionCliRequestTournamentGroup(uint32_t tournamentIndex, uint32_t groupIndex, uint32_t value) {
    ISendRecord(
        MissionMsgTournamentGroup{MISSION_MSG_REQUEST_TOURNAMENT_GROUP, tournamentIndex, groupIndex, value});
}
