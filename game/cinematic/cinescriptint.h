// The script's records, shared by the parser, the key tracks and the
// commands.
#pragma once

#include "game/cinematic/cinescript.h"

#include "engine/sound/snd.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"

#include <cstdint>

// What one script may hold: the server sends scripts of a few hundred
// kilobytes at most, and the repeats of statement 90 must not multiply the
// queue without end.
constexpr uint32_t CINE_EVENTS_MAX = 32768;
constexpr uint32_t CINE_STRING_CHARS_MAX = 65536;
// The characters' display names, beyond the script's own strings: the server
// binds every token once or a few times, 79 characters at most a name.
constexpr uint32_t CINE_NAME_CHARS_MAX = 65536;
constexpr uint32_t CINE_REPEATED_COMMANDS_MAX = 65536;
// A command queue or key list beyond this drops further entries.
constexpr uint32_t CINE_QUEUED_MAX = 65536;

// Key flags.
enum : uint32_t {
    CINE_KEY_EASE_CUBIC = 0x01,
    CINE_KEY_TURN_DECREASING = 0x02,
    CINE_KEY_TURN_INCREASING = 0x04,
    CINE_KEY_EASE_ROOT = 0x08,
    CINE_KEY_FOLLOW = 0x10,
    CINE_KEY_INTERPOLATE = 0x20,
    CINE_KEY_CHARACTER = 0x40,
    CINE_KEY_PREPARED = 0x80,
};

union CineValue {
    uint32_t u;
    float f;
};

struct CineEvent {
    uint32_t statement;
    uint32_t group;
    uint32_t track;
    float time; // seconds from the track start
    CineValue value[4];
};

struct CineTrack {
    uint32_t firstEvent;
    uint32_t eventCount;
};

struct CineAngleKey {
    TLink m_link;
    float time;
    uint32_t statement; // 23, or 24 until it takes the start angle
    uint32_t flags;
    CineCameraAngle angle;
};

struct CineFovKey {
    TLink m_link;
    float time;
    uint32_t statement; // 25, or 26 until it takes the start field of view
    uint32_t flags;
    float fov;
    uint32_t valueB;
};

struct CineLookAtKey {
    TLink m_link;
    float time;
    uint32_t statement; // 29-33
    uint32_t flags;
    uint32_t token;
    uint32_t valueB;
    uint32_t valueC;
    Coord3f point; // once resolved
};

struct CineCommand {
    TLink m_link;
    float time; // script clock
    uint32_t statement;
    uint32_t group;
    CineValue value[3];
};

struct CineCharacter {
    THashLink m_link;
    uint32_t token;
    AgentId agent;
    uint32_t nameIndex;
};

struct CinePosition {
    THashLink m_link;
    uint32_t token;
    Coord3f point;
};

struct CCineScript {
    CCineScript();
    ~CCineScript();
    CCineScript(const CCineScript&) = delete;
    CCineScript& operator=(const CCineScript&) = delete;

    float m_heightOffset = 0.0f;
    CineCameraAngle m_cameraAngle = {};
    CineCameraAngle m_startAngle = {};
    float m_cameraFov = CINE_START_FOV;
    float m_startFov = CINE_START_FOV;
    Coord3f m_lookAt = {};
    Coord3f m_startLookAt = {};
    TArray<CineTrack> m_tracks{32};
    TArray<uint32_t> m_tokens{64};
    TArray<CineEvent> m_events{8};
    // The current key of each camera track: the head of its list once set.
    CineAngleKey* m_eventAngle = nullptr;
    CineFovKey* m_eventFov = nullptr;
    CineLookAtKey* m_eventLookAt = nullptr;
    LIST_DECLARE(CineAngleKey, m_link) m_angleKeys;
    LIST_DECLARE(CineFovKey, m_link) m_fovKeys;
    LIST_DECLARE(CineCommand, m_link) m_commands;
    LIST_DECLARE(CineLookAtKey, m_link) m_lookAtKeys;
    uint32_t m_angleKeyCount = 0;
    uint32_t m_fovKeyCount = 0;
    uint32_t m_lookAtKeyCount = 0;
    uint32_t m_commandCount = 0;
    uint32_t m_repeatedCommands = 0;
    bool m_repeatsStopped = false;
    uint32_t m_flags = 0;
    TArray<AgentId> m_lipSyncAgents{64};
    TArray<HSound> m_sounds{64};
    float m_savedVolumes[SND_NUM_TYPES] = {};
    TArray<char16_t> m_strings{128};
    float m_time = 0.0f;
    THash<CineCharacter> m_characters{offsetof(CineCharacter, m_link)};
    THash<CinePosition> m_positions{offsetof(CinePosition, m_link)};
    // The zero-distance camera is reported once, not every frame.
    mutable bool m_zeroDistanceLogged = false;
};

// Parses the bytes into events, position tokens and tracks.
void ICineScriptParse(CCineScript* script, uint32_t byteCount, const uint8_t bytes[]);
// The string at an index of the script's strings.
const char16_t* ICineScriptString(const CCineScript* script, uint32_t index);
const CineCharacter* ICineScriptFindCharacter(const CCineScript* script, uint32_t token);
const CinePosition* ICineScriptFindPosition(const CCineScript* script, uint32_t token);

// Commands: into the queue in time order (after those of the same time), and
// run.
void ICineScriptQueueCommand(CCineScript* script, float time, const CineEvent& event);
void ICineScriptRunCommand(CCineScript* script, const CineCommand& command);
void ICineScriptDeleteCommands(CCineScript* script);
// Forgets the pending speech line.
void ICineScriptClearSpeech();

// Camera keys: into their lists in time order, and the tracks' updates.
void ICineScriptQueueKey(CCineScript* script, float time, const CineEvent& event);
void ICineScriptAddStartKeys(CCineScript* script);
void ICineScriptTakeFirstKeys(CCineScript* script);
void ICineScriptUpdateKeys(CCineScript* script);
void ICineScriptDeleteKeys(CCineScript* script);
// Brings an angle into -pi..pi.
float ICineWrapAngle(float radians);
