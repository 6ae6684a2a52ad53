// A cinematic script's life: made from the server's bytes, started from the
// game camera, its tracks played on the script clock, finished, destroyed.
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinescriptint.h"

#include "game/agentview/agentviewcine.h"

#include "engine/services/postproc.h"
#include "engine/sound/snd.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cmath>

namespace {

// The sound layer's callback that says the pending speech line, and the key
// that tells the sound scripts a cinematic plays.
constexpr uint32_t SND_KEY_CINE_CALLBACK = 0x9F04894D;
constexpr uint32_t SND_KEY_CINE_PLAYING = 0x302FD00D;

constexpr uint32_t DESTROY_SOUND_FADE_MS = 500;
constexpr uint32_t DESTROY_TYPE_FADE_MS = 250;
// Playing this track restarts the script clock; the other tracks are laid onto the clock as it
// stands.
constexpr uint32_t CAMERA_TRACK = 1;

// Sorts a track's events for CineScriptPlayTrack: keys go to the camera's queues, the rest to the
// timed commands. The ranges have a gap, so 26 and 29 are keys while 27 and 28 are commands.
bool IIsKey(uint32_t statement) {
    return (statement >= 23 && statement <= 26) || (statement >= 29 && statement <= 33);
}

// The game camera becomes the start camera and the current one.
void ICaptureStartCamera(CCineScript* script) {
    CineCameraFromGameView(&script->m_startAngle, &script->m_startLookAt);
    // The game view gives only the angle and the look-at, so the field of view starts from a
    // constant.
    script->m_startFov = CINE_START_FOV;
    script->m_cameraAngle = script->m_startAngle;
    script->m_lookAt = script->m_startLookAt;
    script->m_cameraFov = script->m_startFov;
}

template <class T>
void IDeleteHash(THash<T>* hash) {
    // Each node leaves the hash before it is freed, so the hash never links freed memory; the loop
    // ends when Head is null.
    while (T* const node = hash->Head()) {
        hash->Remove(node);
        delete node;
    }
}

} // namespace

CCineScript::CCineScript() = default;

// Frees only the nodes the script owns. Sounds, lip sync and the sound callback are released by
// CineScriptDestroy, which must therefore be the way a script goes.
CCineScript::~CCineScript() {
    ICineScriptDeleteKeys(this);
    ICineScriptDeleteCommands(this);
    IDeleteHash(&m_characters);
    IDeleteHash(&m_positions);
}

// The pointer leads into m_strings, which CineScriptAddCharacter appends to, so keep the index
// rather than the pointer, as CineCharacter does.
const char16_t* ICineScriptString(const CCineScript* script, uint32_t index) {
    // Indexes come from the parser, which ends every string it keeps.
    ASSERT(index < script->m_strings.Count());
    return &script->m_strings[index];
}

// Null when the token is not bound. The hash narrows the search and the predicate compares the
// token itself.
const CineCharacter* ICineScriptFindCharacter(const CCineScript* script, uint32_t token) {
    return script->m_characters.Find(HashDword(token),
                                     [token](const CineCharacter& c) { return c.token == token; });
}

const CinePosition* ICineScriptFindPosition(const CCineScript* script, uint32_t token) {
    return script->m_positions.Find(HashDword(token),
                                    [token](const CinePosition& p) { return p.token == token; });
}

// Loads without playing: the clock, volumes and camera wait for CineScriptStart. Zero bytes with a
// null pointer is valid and is how a cinematic without data begins.
CCineScript* CineScriptCreate(uint32_t byteCount, const uint8_t bytes[]) {
    ASSERT(bytes || !byteCount);
    CCineScript* const script = new CCineScript;
    ICineScriptParse(script, byteCount, bytes);
    SndRegisterCallback(CineScriptOnSoundEvent, SND_KEY_CINE_CALLBACK, 0);
    SndSetKeyValue(SND_KEY_CINE_PLAYING, 1);
    return script;
}

// The saved volumes go with the script, so CineScriptRestoreVolumes has to run before this. The
// script itself is deleted last because the steps before it read its lists and characters.
void CineScriptDestroy(CCineScript* script) {
    ASSERT(script);
    for (const AgentId agent : script->m_lipSyncAgents)
        AvCharLipSyncStop(agent);
    for (const HSound sound : script->m_sounds) {
        SndStop(sound, DESTROY_SOUND_FADE_MS);
        HandleClose((HHandle)sound);
    }
    SndSetKeyValue(SND_KEY_CINE_PLAYING, 0);
    SndUnregisterCallback(SND_KEY_CINE_CALLBACK);
    // Characters the script faded are seen again.
    for (const uint32_t token : script->m_tokens) {
        if (const CineCharacter* const character = ICineScriptFindCharacter(script, token))
            AvCharCineFadeOpacity(character->agent, 1.0f, 0);
    }
    ICineScriptClearSpeech();
    PostProcSetSaturationNow(0.0f);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SndFadeType(type, 1.0f, DESTROY_TYPE_FADE_MS);
    delete script;
}

// Expects a script that is not yet running, since each call overwrites m_savedVolumes with the
// current volumes.
void CineScriptStart(CCineScript* script) {
    ASSERT(script);
    script->m_flags |= CINE_SCRIPT_FLAG_RUNNING;
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        script->m_savedVolumes[type] = SndGetVolume(type);
        SndFadeType(type, 1.0f, 0);
    }
    ICaptureStartCamera(script);
}

void CineScriptPlayTrack(CCineScript* script, uint32_t track) {
    ASSERT(script);
    // The number comes straight from the server's message; one past the table is ignored.
    if (track >= script->m_tracks.Count())
        return;
    if (track == CAMERA_TRACK) {
        script->m_time = 0.0f;
        ICaptureStartCamera(script);
    }
    if (track != 0)
        ICineScriptAddStartKeys(script);
    // Event times are relative to the track's start, so the clock must be reset before this loop.
    // With m_time at 12.5, an event at 2.0 is queued for 14.5; on the camera track it is queued
    // for 2.0.
    const CineTrack& entry = script->m_tracks[track];
    for (uint32_t i = 0; i < entry.eventCount; ++i) {
        const CineEvent& event = script->m_events[entry.firstEvent + i];
        const float time = script->m_time + event.time;
        if (IIsKey(event.statement))
            ICineScriptQueueKey(script, time, event);
        else
            ICineScriptQueueCommand(script, time, event);
    }
    ICineScriptTakeFirstKeys(script);
}

void CineScriptAdvance(CCineScript* script, float seconds) {
    ASSERT(script);
    ASSERT(std::isfinite(seconds) && seconds >= 0.0f);
    script->m_time += seconds;
    ICineScriptUpdateKeys(script);
    // The queue is in time order, so the first command still in the future ends the loop. A step
    // from 1.0 to 1.5 runs commands at 1.1 and 1.5 and leaves one at 1.6.
    while (CineCommand* const head = script->m_commands.Head()) {
        if (head->time > script->m_time)
            break;
        ASSERTMSG(script->m_time >= head->time, "m_time >= head->time");
        script->m_commands.Unlink(head);
        --script->m_commandCount;
        ICineScriptRunCommand(script, *head);
        delete head;
    }
}

void CineScriptAddCharacter(CCineScript* script, uint32_t token, AgentId agent, const char16_t name[]) {
    ASSERT(script && name);
    TArray<char16_t>& strings = script->m_strings;
    const uint32_t nameIndex = strings.Count();
    // Bindings come from the server, one message each: past the names'
    // room a binding is dropped rather than grow the strings without end.
    if (nameIndex + StrLen(name) + 1 > CINE_STRING_CHARS_MAX + CINE_NAME_CHARS_MAX) {
        LogPrintA(2, "Cinematic character %u not bound: no room for its name", token);
        return;
    }
    // Copies the terminator too, so the name can be read in place from its index: three letters
    // added at index 10 fill 10 to 13.
    for (const char16_t* c = name;; ++c) {
        strings.Add(*c);
        if (!*c)
            break;
    }
    CineCharacter* character = const_cast<CineCharacter*>(ICineScriptFindCharacter(script, token));
    // A token already bound keeps its node and only takes the new agent and name, so m_tokens
    // lists it once. The earlier name stays in m_strings and still counts against the room.
    if (!character) {
        character = new CineCharacter{{}, token, 0, 0};
        script->m_characters.Insert(character, HashDword(token));
        script->m_tokens.Add(token);
    }
    character->agent = agent;
    character->nameIndex = nameIndex;
}

// Drops all that is queued and puts the camera back at its start, but does not destroy the script.
// With the end requested and no commands left, the next CineCliGetCamera ends the cinematic.
void CineScriptFinish(CCineScript* script) {
    ASSERT(script);
    script->m_flags |= CINE_SCRIPT_FLAG_END_REQUESTED;
    ICineScriptDeleteKeys(script);
    ICineScriptDeleteCommands(script);
    script->m_cameraAngle = script->m_startAngle;
    script->m_lookAt = script->m_startLookAt;
    script->m_cameraFov = script->m_startFov;
}

void CineScriptRestoreVolumes(CCineScript* script) {
    ASSERT(script);
    // Volumes the script never touched are left alone.
    if (!(script->m_flags & CINE_SCRIPT_FLAG_VOLUMES_CHANGED))
        return;
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        SndSetVolume(type, script->m_savedVolumes[type]);
        SndFadeType(type, 1.0f, 0);
    }
}

uint32_t CineScriptGetFlags(const CCineScript* script) {
    ASSERT(script);
    return script->m_flags;
}

// Unlike CineScriptFinish, leaves the queues alone, so commands still pending run at their times
// before the cinematic ends.
void CineScriptRequestEnd(CCineScript* script) {
    ASSERT(script);
    script->m_flags |= CINE_SCRIPT_FLAG_END_REQUESTED;
}

// Camera keys do not count: a camera still moving does not hold back the end.
bool CineScriptHasCommands(const CCineScript* script) {
    ASSERT(script);
    return script->m_commands.Head() != nullptr;
}
