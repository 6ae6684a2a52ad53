// The cinematic client's record, its lifecycle, the camera the game view
// takes from it and the bodies of the server's messages.
//
// A cinematic begins with its script's start and ends in one place,
// IEndCinematic, whichever way it goes: the camera after the last command,
// a new script or an empty start while one is loaded, and the map change
// (without the broadcast). Ending undoes every step of the start, so the
// sound volumes, the map's and the views' modes and the downloads never stay
// as the cinematic left them.
#include "game/cinematic/cinecli.h"
#include "game/cinematic/cinecliint.h"
#include "game/cinematic/cinecliseam.h"
#include "game/cinematic/cinescript.h"

#include "game/agentview/agentview.h"
#include "game/download/download.h"
#include "game/mission/missioncli.h"

#include "engine/frame/frtree.h"
#include "engine/map/map.h"
#include "net/gamelib/gcapi.h"
#include "net/msg/msgconn.h"

#include "base/os/core/err.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/prop.h"

#include <cstring>

namespace {

void* ISlotCreate() {
    return CineCliContextCreate();
}

void ISlotDestroy(void* value) {
    CineCliContextDestroy(static_cast<CineCliContext*>(value));
}

[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_CINEMATIC, ISlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_CINEMATIC, ISlotDestroy);
    MissionCliRegisterResetStep(MISSION_RESET_CINEMATIC, CineCliContextReset);
    return true;
}();

// The map's id for the log; the server may start a cinematic before any map
// is loaded.
int IMapIdForLog() {
    return MapIsCreated() ? MapGetId() : 0;
}

void IEndCinematic(CineCliContext* context, bool announce) {
    CCineScript* const script = context->script;
    ASSERT(script);
    CineScriptRestoreVolumes(script);
    MapEndCinematic();
    AvCineEnd();
    context->script = nullptr;
    CineScriptDestroy(script);
    if (announce)
        FrameBroadcast(UI_MSG_CINE_ENDED, nullptr, nullptr);
    DownloadSetPaused(false);
}

// A script that arrives while another is loaded replaces it: the old one is
// cut short and ended with its broadcast first.
void IReplaceLoaded(CineCliContext* context) {
    if (!context->script)
        return;
    LogPrintA(0, "Cinematic already running (map #%d)", IMapIdForLog());
    CineScriptFinish(context->script);
    IEndCinematic(context, true);
}

void IStartCinematic(CineCliContext* context, uint32_t withData) {
    CineScriptStart(context->script);
    // The map's cinematic mode needs a map; a cinematic before the first
    // map still runs its camera and commands.
    if (MapIsCreated())
        MapBeginCinematic();
    AvCineBegin();
    FrameBroadcast(UI_MSG_CINE_STARTED, &withData, nullptr);
    DownloadSetPaused(true);
}

// The script the message needs, or null (logged) when none is loaded.
CCineScript* ILoadedScript(uint32_t msgId) {
    CCineScript* const script = ICineCliGetContext()->script;
    if (!script)
        LogPrintA(2, "CineCli: message %u without a loaded script; ignored", msgId);
    return script;
}

void INotifyNothing(const AgentNotify&) {}

} // namespace

CineCliContext* CineCliContextCreate() {
    // The agent context of the same property context exists already: its
    // slot is made first.
    AgentRegisterDef(KS_AGENTDEF_CINEMATIC, CineCliAgentDefCallback);
    return new CineCliContext();
}

void CineCliContextDestroy(CineCliContext* context) {
    if (!context)
        return;
    if (context->script)
        CineScriptDestroy(context->script);
    delete context;
}

CineCliContext* ICineCliGetContext() {
    CineCliContext* const context = static_cast<CineCliContext*>(PropGet(PROP_SLOT_CINEMATIC));
    ASSERT(context);
    return context;
}

void CineCliContextReset() {
    CineCliContext* const context = ICineCliGetContext();
    if (context->script)
        IEndCinematic(context, false);
    context->buffer.SetCountExact(0);
    context->agent = 0;
}

bool CineCliIsRunning() {
    return ICineCliGetContext()->script != nullptr;
}

AgentId CineCliGetAgent() {
    return ICineCliGetContext()->agent;
}

void CineCliGetCamera(float elapsedSeconds, Coord3f* position, Coord3f* lookAt, float* fov, uint32_t* flags) {
    ASSERT(position && lookAt && fov && flags);
    CineCliContext* const context = ICineCliGetContext();
    CCineScript* const script = context->script;
    ASSERT(script);
    *flags = 0;
    CineScriptAdvance(script, elapsedSeconds);
    uint32_t cameraFlags = 0;
    CineScriptGetCamera(script, position, lookAt, fov, &cameraFlags);
    if (cameraFlags & CINE_CAMERA_FLAG_LOOKAT_MOVING)
        *flags |= CINE_CLI_CAMERA_LOOKAT_MOVING;
    if ((CineScriptGetFlags(script) & CINE_SCRIPT_FLAG_END_REQUESTED) && !CineScriptHasCommands(script)) {
        *flags |= CINE_CLI_CAMERA_ENDED;
        IEndCinematic(context, true);
    }
}

uint32_t CineCliSendRequest() {
    if (!ICineCliGetContext()->script)
        return 0;
    const CineMsgEmpty record = {CINE_MSG_SKIP};
    MsgConnSend(GcGetGameConn(), sizeof(record), &record);
    return 0;
}

void CineCliAgentDefCallback(AgentId agent, uint32_t, uint32_t serverData, AgentNotifyProc* notify,
                             void** object) {
    ASSERT(notify);
    ASSERT(object);
    *object = nullptr;
    // The server sends no data for the cinematic agent; an agent that comes
    // with some is not the one the client knows how to follow.
    if (serverData) {
        LogPrintA(2, "Cinematic agent %u: !serverData fails (data %u)", agent, serverData);
        *notify = INotifyNothing;
        return;
    }
    ICineCliGetContext()->agent = agent;
    *notify = CineCliAgentEvent;
}

void CineCliAgentEvent(const AgentNotify& notify) {
    switch (notify.code) {
    case AgentNotify::NOTIFY_CREATE:
        ICineCliGetContext()->agent = notify.targetAgent;
        break;
    case AgentNotify::NOTIFY_REMOVE:
        ICineCliGetContext()->agent = 0;
        break;
    default:
        break;
    }
}

void CineCliFinish() {
    CCineScript* const script = ICineCliGetContext()->script;
    if (script)
        CineScriptFinish(script);
}

void CineCliOnNotice(uint32_t a, uint32_t b) {
    CCineScript* const script = ICineCliGetContext()->script;
    if (!script || !(CineScriptGetFlags(script) & CINE_SCRIPT_FLAG_RUNNING))
        return;
    const CineCliNoticeMsg payload = {a, b};
    FrameBroadcast(UI_MSG_CINE_NOTICE, &payload, nullptr);
}

void CineCliPlayTrack(uint32_t track) {
    if (CCineScript* const script = ILoadedScript(CINE_MSG_PLAY_TRACK))
        CineScriptPlayTrack(script, track);
}

void CineCliBeginEmpty(uint32_t notify) {
    CineCliContext* const context = ICineCliGetContext();
    IReplaceLoaded(context);
    context->script = CineScriptCreate(0, nullptr);
    context->buffer.SetCount(0);
    IStartCinematic(context, 0);
    if (notify)
        FrameBroadcast(UI_MSG_CINE_STARTED_EMPTY, nullptr, nullptr);
}

void CineCliAddCharacter(uint32_t token, AgentId agent, const char16_t name[]) {
    ASSERT(name);
    if (CCineScript* const script = ILoadedScript(CINE_MSG_ADD_CHARACTER))
        CineScriptAddCharacter(script, token, agent, name);
}

void CineCliBegin() {
    CineCliContext* const context = ICineCliGetContext();
    CCineScript* const script = ILoadedScript(CINE_MSG_BEGIN);
    if (!script)
        return;
    // A second start would save the volumes the script has changed as the
    // ones to restore, and pause the downloads twice for one resume.
    if (CineScriptGetFlags(script) & CINE_SCRIPT_FLAG_RUNNING) {
        LogPrintA(2, "CineCli: the cinematic runs already; start ignored");
        return;
    }
    IStartCinematic(context, 1);
}

bool CineCliReceiveScript(uint32_t count, const uint8_t bytes[]) {
    ASSERT(!count || bytes);
    CineCliContext* const context = ICineCliGetContext();
    if ((uint64_t)context->buffer.Count() + count > CINE_SCRIPT_BYTES_MAX)
        return false;
    IReplaceLoaded(context);
    if (count) {
        context->buffer.AddRange(bytes, count);
        return true;
    }
    context->script = CineScriptCreate(context->buffer.Count(), context->buffer.Data());
    context->buffer.SetCount(0);
    return true;
}

void CineCliRequestEnd() {
    if (CCineScript* const script = ILoadedScript(CINE_MSG_REQUEST_END))
        CineScriptRequestEnd(script);
}

uint64_t ICineCliGetStateDigest() {
    const CineCliContext* const context = ICineCliGetContext();
    uint64_t digest = HASH_DIGEST_START;
    HashDigestWord(&digest, context->agent);
    HashDigestWord(&digest, context->script ? 1 : 0);
    HashDigestWord(&digest, context->script ? CineScriptGetFlags(context->script) : 0);
    HashDigestWord(&digest, context->buffer.Count());
    HashDigest(&digest, context->buffer.Data(), context->buffer.Bytes());
    return digest;
}
