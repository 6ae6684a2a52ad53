// Sound scripts: small stack-machine programs that a sound file may hold
// instead of sound data. A script plays other sound files with chosen
// settings, envelopes and durations, waits, draws random numbers, keeps key
// values, and steers music, room environments and sound-type fades. Ambient
// beds, random one-shots and layered effects are built this way.
//
// A script file is a chunk container of type 8: chunk 1 holds the file
// names it plays (UTF-16, each ended by a zero character, packed), chunk 2
// the byte code. The cache compiles a file once (HSndScriptCode); every
// sound that plays it runs its own context (HSndScriptContext), which the
// sound objects schedule by the delay each run answers.
//
// Byte code: one command byte, then its operands; PUSH carries an s32,
// LOAD and STORE a register byte (0..31), the jumps an absolute u16 code
// offset, all little-endian. The machine has a stack of 32 and 32
// registers of signed 32-bit values; arithmetic wraps. A "ranged pop"
// checks its value: out of range, like a pop from an empty stack, a push
// onto a full stack or a register past 31, is an error that ends the
// script after the command, and the command then has no effect. A value
// written "/100" is in hundredths. A command byte of 48 or more, or a
// command whose operands run past the code, ends the script too. The code
// always ends with an END the
// compiler appends, and at most SND_SCRIPT_RUN_LIMIT commands run in one
// call: a loop without a wait ends its script.
//
// Game worker only.
#pragma once

#include "engine/sound/snd.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HSndScriptCode);
HANDLE_DECLARE(HSndScriptContext);

// Chunk ids of a script file.
constexpr uint32_t SND_SCRIPT_CHUNK_NAMES = 1;
constexpr uint32_t SND_SCRIPT_CHUNK_CODE = 2;
// The container type of a script file.
constexpr uint8_t SND_SCRIPT_CONTAINER_TYPE = 8;

constexpr uint32_t SND_SCRIPT_STACK = 32;
constexpr uint32_t SND_SCRIPT_REGISTERS = 32;
constexpr uint32_t SND_SCRIPT_RUN_LIMIT = 499;
// A script's own key values at most: a new key past them is an error.
constexpr uint32_t SND_SCRIPT_LOCALS = 256;
// What a run answers while its script has ended but its sounds or its
// music still play, and while WAIT_CHILDREN waits.
constexpr uint32_t SND_SCRIPT_POLL_MS = 100;
constexpr uint32_t SND_SCRIPT_CHILDREN_POLL_MS = 500;
constexpr int32_t SND_SCRIPT_MAX_WAIT_MS = 300000;

// The commands. Operands pop in the order given, the first being the value
// pushed last.
enum : uint8_t {
    SND_CMD_LOAD = 0,                // reg: push the register
    SND_CMD_STORE = 1,               // reg: register = top, no pop
    SND_CMD_PUSH = 2,                // s32: push it
    SND_CMD_POP = 3,                 // drop the top
    SND_CMD_ADD = 4,                 // b; top = top + b
    SND_CMD_SUB = 5,                 // b; top = top - b
    SND_CMD_LESS = 6,                // b; top = top < b
    SND_CMD_JUMP_ZERO = 7,           // u16: jump when the pop is 0
    SND_CMD_JUMP_NOT_ZERO = 8,       // u16: jump when the pop is not 0
    SND_CMD_JUMP = 9,                // u16
    SND_CMD_END = 10,                //
    SND_CMD_WAIT = 11,               // ms 1..300000: the run returns it
    SND_CMD_RANDOM = 12,             // a, b: push a value between them, both included, either order
    SND_CMD_PLAY = 13,               // index: play the named file with the settings, then reset them
    SND_CMD_PAN = 14,                // pan/100 -1..1
    SND_CMD_VOLUME = 15,             // volume/100 0..1
    SND_CMD_PITCH = 16,              // pitch/100 0.2..2
    SND_CMD_3D = 17,                 // mode: 0 none, 1 3D with radius, 2 also movable; not when panned
    SND_CMD_DISCARD = 18,            // a value 0..4, ignored
    SND_CMD_DURATION = 19,           // ms: timed, or 0 looping (not for sounds without a handle)
    SND_CMD_VOLUME_KEY = 20,         // mB -10000..0, time ms: a key of the volume envelope
    SND_CMD_PAN_KEY = 21,            // pan/100, time ms
    SND_CMD_PITCH_KEY = 22,          // pitch/100, time ms
    SND_CMD_VOLUME_MB = 23,          // mB -10000..0
    SND_CMD_CATEGORY = 24,           // category key: its sound type replaces the type
    SND_CMD_PUSH_MUSIC_MODE = 25,    //
    SND_CMD_MUSIC = 26,              // a, b, c, index: the script's music, with three values for it
    SND_CMD_WAIT_CHILDREN = 27,      // yields until no sound or music of the script plays
    SND_CMD_EQUAL = 28,              // b; top = top == b
    SND_CMD_ENVIRONMENT = 29,        // preset: asks for a room environment
    SND_CMD_PUSH_MUSIC_PLAYING = 30, // whether the script's music plays
    SND_CMD_STOP_MUSIC = 31,         //
    SND_CMD_SET_MUSIC = 32,          // mode: SndSetMusic (mode, 0)
    SND_CMD_PUSH_PRIORITY = 33,      // the settings' priority flag
    SND_CMD_PUSH_MUSIC_STATE = 34,   //
    SND_CMD_TEST_MUSIC_STATE = 35,   // bit: push (1 << (bit & 31)) & the music state
    SND_CMD_FILTER = 36,             // the sounds played feed an amplitude follower
    SND_CMD_CALLBACK = 37,           // key: SndInvokeCallback
    SND_CMD_MUSIC_COMMAND = 38,      // value: to the music
    SND_CMD_RANDOM_EXCEPT = 39,      // lo, hi, except: a value of lo..hi other than except
    SND_CMD_NOT_EQUAL = 40,          // b; top = top != b
    SND_CMD_FADE_TYPE = 41,          // type 0..4, scale/100 0..1, time ms >= 0
    SND_CMD_FADE_ENVIRONMENT = 42,   // level/100 0..1, time ms >= 0
    SND_CMD_RADIUS = 43,             // feet: radius in world units (12 a foot)
    SND_CMD_SET_LOCAL = 44,          // key, value
    SND_CMD_GET_LOCAL = 45,          // key: push the value or 0
    SND_CMD_SET_GLOBAL = 46,         // key, value: SndSetKeyValue
    SND_CMD_GET_GLOBAL = 47,         // key: push SndGetKeyValue
    SND_CMDS = 48,
};

// The bytes of each command, its operands included.
uint32_t SndScriptCommandBytes(uint8_t command);

// A script from a chunk container image; name is the script's file name,
// whose folder the names it plays are joined to (none for an archive
// file-id path). Null, logged, for an image that holds no script.
HSndScriptCode SndScriptCompile(const char16_t name[], const void* data, uint32_t bytes);
// The bytes of the compiled form, which the cache counts.
uint32_t SndScriptGetBytes(HSndScriptCode code);

// A context at the start of the code; flags are the owning sound's, of
// which its sounds inherit the handle-less, filter, keep and priority bits.
HSndScriptContext SndScriptCreate(HSndScriptCode code, const Coord3f& position, float radius, uint32_t flags);
// Runs the script until it waits or ends: the delay to the next run in ms,
// 0 when the script has ended and nothing it started plays.
uint32_t SndScriptRun(HSndScriptContext context);
// Ends the script; its sounds stop with the fade and its music goes.
void SndScriptStop(HSndScriptContext context, uint32_t fadeMs);
// Ends the script after the command it runs, if any: its owner went while
// it ran. Its sounds go with the context, as when it is closed.
void SndScriptEnd(HSndScriptContext context);
void SndScriptSetPosition(HSndScriptContext context, const Coord3f& position);
void SndScriptSetVolume(HSndScriptContext context, float volume);
// The first non-zero amplitude among the script's sounds.
float SndScriptGetAmplitude(HSndScriptContext context);
// Whether the script asked for a room environment since the last take.
bool SndScriptTakeEnvironmentRequest(HSndScriptContext context);
int32_t SndScriptGetEnvironment(HSndScriptContext context);
// Back to the start, the script's sounds and music let go.
void SndScriptReset(HSndScriptContext context);
void SndScriptSetLocal(HSndScriptContext context, uint32_t key, int32_t value);
