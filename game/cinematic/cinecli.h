// The cinematic client: cut scenes as the game server runs them.
//
// The server sends a script in chunks and an empty chunk to close it (259),
// names the characters that take part (257), starts the script (258, or 256
// without any script data), starts its tracks (255) and asks for its end
// (260); 253 cuts it short. While a script runs, the game camera takes its
// position, look-at and field of view from CineCliGetCamera once a frame, the
// map and the agent views are in their cinematic modes and background
// downloads are paused. The cinematic ends in CineCliGetCamera once its end
// was asked for and its timed commands have all run (UI_MSG_CINE_ENDED), and
// quietly with a map change or a disconnection (CineCliContextReset).
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_CINEMATIC, made and freed with the context. The server's
// messages for a script that is not loaded (255, 257, 258, 260) are logged
// and ignored, as is a second start of a running script; a script of more
// than CINE_SCRIPT_BYTES_MAX bytes is refused.
#pragma once

#include "engine/agent/agent.h"

#include "base/rtl/core/coord.h"

#include <cstdint>

// The definition of the cinematic agent, the server's stand-in for the
// scene's own actor.
constexpr uint32_t KS_AGENTDEF_CINEMATIC = 5;

// A chunk of script carries at most CINE_CHUNK_BYTES_MAX bytes; the chunks
// of one script together at most CINE_SCRIPT_BYTES_MAX.
constexpr uint32_t CINE_CHUNK_BYTES_MAX = 1024;
constexpr uint32_t CINE_SCRIPT_BYTES_MAX = 256 * 1024;
// A character's display name, terminator included.
constexpr uint32_t CINE_NAME_CHARS = 80;

// CineCliGetCamera's flags.
enum : uint32_t {
    CINE_CLI_CAMERA_ENDED = 0x01,         // the cinematic ended with this frame
    CINE_CLI_CAMERA_LOOKAT_MOVING = 0x02, // the look-at moves between two keys
};

// The broadcasts of the module.
enum : uint32_t {
    UI_MSG_CINE_NOTICE = 0x10000074, // CineCliNoticeMsg
    // {1 with script data, 0 without}; the game frame also takes this
    // number as the end of loading.
    UI_MSG_CINE_STARTED = 0x10000075,
    UI_MSG_CINE_ENDED = 0x10000079,         // none
    UI_MSG_CINE_STARTED_EMPTY = 0x1000007a, // none: 256 asked for it
};

struct CineCliNoticeMsg {
    uint32_t a;
    uint32_t b;
};

struct CineCliContext;
// The registered create and destroy functions of the slot; destroy takes
// null and frees a loaded script without ending the cinematic.
CineCliContext* CineCliContextCreate();
void CineCliContextDestroy(CineCliContext* context);
// The mission client's reset at a map change: ends a loaded cinematic
// without UI_MSG_CINE_ENDED and forgets the cinematic agent.
void CineCliContextReset();

// Whether a script is loaded (running or not yet started).
bool CineCliIsRunning();
// The cinematic agent, 0 when there is none.
AgentId CineCliGetAgent();
// The game camera's frame while a script is loaded: advances the script by
// the elapsed seconds and answers its camera; flags take CINE_CLI_CAMERA_*.
void CineCliGetCamera(float elapsedSeconds, Coord3f* position, Coord3f* lookAt, float* fov, uint32_t* flags);
// Asks the server to end the cinematic (the effects frame's button); sends
// only while a script is loaded. Needs a game connection. Returns 0.
uint32_t CineCliSendRequest();

// The factory of KS_AGENTDEF_CINEMATIC and the notifications of its agent.
void CineCliAgentDefCallback(AgentId agent, uint32_t classValue, uint32_t serverData, AgentNotifyProc* notify,
                             void** object);
void CineCliAgentEvent(const AgentNotify& notify);

// The bodies of the server's messages, each called by its receive thunk.
void CineCliFinish();
void CineCliOnNotice(uint32_t a, uint32_t b);
void CineCliPlayTrack(uint32_t track);
void CineCliBeginEmpty(uint32_t notify);
void CineCliAddCharacter(uint32_t token, AgentId agent, const char16_t name[]);
void CineCliBegin();
// False, changing nothing, when the script would grow beyond
// CINE_SCRIPT_BYTES_MAX.
bool CineCliReceiveScript(uint32_t count, const uint8_t bytes[]);
void CineCliRequestEnd();

// Game messages, client -> server.
enum : uint32_t {
    CINE_MSG_SKIP = 97, // CineMsgEmpty
};

// Game messages, server -> client.
enum : uint32_t {
    CINE_MSG_FINISH = 253,        // CineMsgEmpty
    CINE_MSG_NOTICE = 254,        // CineMsgPair
    CINE_MSG_PLAY_TRACK = 255,    // CineMsgValue {track}
    CINE_MSG_BEGIN_EMPTY = 256,   // CineMsgValue {notify}
    CINE_MSG_ADD_CHARACTER = 257, // CineMsgCharacter
    CINE_MSG_BEGIN = 258,         // CineMsgEmpty
    CINE_MSG_SCRIPT = 259,        // CineMsgScript
    CINE_MSG_REQUEST_END = 260,   // CineMsgEmpty
    CINE_MSG_RECV_FIRST = CINE_MSG_FINISH,
    CINE_MSG_RECV_LAST = CINE_MSG_REQUEST_END,
};

struct CineMsgEmpty {
    uint32_t id;
};
struct CineMsgValue {
    uint32_t id;
    uint32_t value;
};
struct CineMsgPair {
    uint32_t id;
    uint32_t a;
    uint32_t b;
};
struct CineMsgCharacter {
    uint32_t id;
    uint32_t token;
    uint32_t agent;
    char16_t name[CINE_NAME_CHARS];
};
struct CineMsgScript {
    uint32_t id;
    uint32_t count;
    uint8_t bytes[CINE_CHUNK_BYTES_MAX];
};
