// Cinematic scripts and their camera.
//
// The game server sends a cut scene as a compact binary script: position
// tokens and timed statements grouped in numbered tracks. Playing a track
// schedules its statements on the script clock: camera keys go into three
// interpolated key tracks (the camera's angle around a look-at point, its
// field of view and the look-at point itself) and every other statement into
// one queue of timed commands (sounds, fades, subtitles, character
// animations, post-processing, the environment). Each frame the game camera
// advances the script by the frame time and reads the camera from it.
//
// SCRIPT FORMAT. Byte 0 is the group flag: when nonzero every statement but
// 8 and 9 carries a group byte. Statements follow back to back to the end of
// the data, each a statement number (a byte below CINE_STATEMENTS) and the
// fields its definition lists, little-endian. Every statement but 8 and 9
// starts with the common header: group u8 (only with the flag), track u8,
// time u32 in milliseconds from the track start. Strings are coded strings
// of UTF-16 words ended by a zero word. Angles are signed degrees.
//
// The script is server data: a statement without a definition, a field past
// the end, a bad value or a string that is no coded string ends parsing with
// "Invalid cinematic script received", and what was parsed before stays.
// Strings, events and tracks have limits, and the camera it hands out is
// always finite.
//
// Everything runs on the interactive worker; nothing here locks.
#pragma once

#include "engine/agent/agent.h"

#include "base/rtl/core/coord.h"

#include <cstdint>

struct CCineScript;

// Statement numbers lie below this; statement 13's sound categories below
// CINE_SOUND_CATEGORIES.
constexpr uint32_t CINE_STATEMENTS = 95;
constexpr uint32_t CINE_SOUND_CATEGORIES = 4;

// 75 degrees: the field of view a script starts with and falls back to.
constexpr float CINE_START_FOV = 1.308997f;

// Script flags.
enum : uint32_t {
    CINE_SCRIPT_FLAG_LOOKAT_MOVING = 0x02, // the look-at moves toward its next key
    CINE_SCRIPT_FLAG_VOLUMES_CHANGED = 0x04,
    CINE_SCRIPT_FLAG_RUNNING = 0x08,
    CINE_SCRIPT_FLAG_END_REQUESTED = 0x10,
};

// Flags of CineScriptGetCamera.
enum : uint32_t {
    CINE_CAMERA_FLAG_LOOKAT_MOVING = 0x02,
};

// The UI broadcasts that scripts send.
enum : uint32_t {
    // A query, CineGameCameraQuery: the game view fills what the pointers
    // point at.
    UI_MSG_CINE_GET_GAME_CAMERA = 0x1000006E,
    UI_MSG_CINE_PAIR = 0x10000070,     // {float, float} (statement 21)
    UI_MSG_CINE_TRIPLE = 0x10000071,   // {u32, float, float} (statement 22)
    UI_MSG_CINE_TEXT = 0x10000076,     // CineTextMsg
    UI_MSG_CINE_TITLE = 0x10000077,    // CineTitleMsg
    UI_MSG_CINE_FADE_IN = 0x1000007B,  // {float seconds}
    UI_MSG_CINE_FADE_OUT = 0x1000007C, // CineFadeOutMsg
};

struct CineGameCameraQuery {
    Coord3f* position;
    float* fov;
    Coord3f* lookAt;
};

struct CineTextMsg {
    const char16_t* text; // a coded string
    uint32_t ms;
};

struct CineTitleMsg {
    const char16_t* title; // coded strings
    const char16_t* text;
    uint32_t ms;
};

struct CineFadeOutMsg {
    float seconds;
    uint32_t colour; // ARGB
    uint32_t mode;
};

// A statement's definition: its fields after the common header (or, for 8
// and 9, instead of it), each with the width it is read with and the event
// value (A to D) it fills.
enum : uint8_t {
    CINE_FIELD_U8 = 1,
    CINE_FIELD_U16,
    CINE_FIELD_U32,
    CINE_FIELD_STRING,    // the index of the string in the script's strings
    CINE_FIELD_S8_ANGLE,  // signed degrees, kept as radians in -pi..pi
    CINE_FIELD_S16_ANGLE, // signed degrees, kept as radians in -pi..pi
    CINE_FIELD_U8_ANGLE,  // degrees 0-255, kept as radians in -pi..pi
    CINE_FIELD_U16_FLOAT, // kept as a float
    CINE_FIELD_S32_FLOAT, // a signed integer kept as a float
};
struct CineField {
    uint8_t type;  // CINE_FIELD_*
    uint8_t value; // 0-3: A-D
};
struct CineStatementDef {
    bool header; // false for statements 8 and 9
    uint8_t count;
    CineField field[4];
};

// The definition of a statement below CINE_STATEMENTS, or null.
const CineStatementDef* CineGetStatementDef(uint32_t statement);

// Signed degrees as radians in -pi..pi.
float CineDegreesToRadians(int32_t degrees);
// The key flags of a key style byte of the statements 25, 26 and 29-32.
uint32_t CineKeyEaseFlags(uint32_t style);

// Builds a script from the bytes (none for an empty script, which logs as a
// damaged one) and hooks it to the sound layer.
CCineScript* CineScriptCreate(uint32_t byteCount, const uint8_t bytes[]);
// Stops what the script started (its sounds, lip-sync, opacity fades,
// saturation) and frees it.
void CineScriptDestroy(CCineScript* script);
// Saves the sound volumes and takes the game camera as the start camera.
void CineScriptStart(CCineScript* script);
// Schedules a track's statements at the script clock; track 1, the camera
// track, restarts the clock from the game camera. Unknown tracks do nothing.
void CineScriptPlayTrack(CCineScript* script, uint32_t track);
// Moves the clock, the camera keys, and runs the commands that came due.
void CineScriptAdvance(CCineScript* script, float seconds);
// The camera now; flags take CINE_CAMERA_FLAG_*.
void CineScriptGetCamera(const CCineScript* script, Coord3f* position, Coord3f* lookAt, float* fov,
                         uint32_t* flags);
// Binds a character token to an agent and its name (a coded string).
void CineScriptAddCharacter(CCineScript* script, uint32_t token, AgentId agent, const char16_t name[]);
// Cuts the script short: no key or command is left, and the camera is the
// start camera.
void CineScriptFinish(CCineScript* script);
// Puts the sound volumes back when the script changed them.
void CineScriptRestoreVolumes(CCineScript* script);

// CINE_SCRIPT_FLAG_*.
uint32_t CineScriptGetFlags(const CCineScript* script);
// The cinematic may end once its timed commands have run.
void CineScriptRequestEnd(CCineScript* script);
// Whether timed commands are still queued.
bool CineScriptHasCommands(const CCineScript* script);

// The sound layer's callback: says the pending speech line, if any.
void CineScriptOnSoundEvent(int32_t value);

// Takes the game view's camera as an angle around its look-at (a query the
// game view answers).
struct CineCameraAngle {
    float distance;
    float yaw;   // radians
    float pitch; // radians
    uint32_t keyValue;
};
// False, leaving both as they were, when the answer is no usable camera (none
// came, or it stands straight above its look-at).
bool CineCameraFromGameView(CineCameraAngle* angle, Coord3f* lookAt);
