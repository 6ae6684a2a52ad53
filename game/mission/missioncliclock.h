// The timed things a game shows the player, kept with the mission client's
// record and set by the game server: the server's time, one mission clock
// (counting up, or down from a duration, under a caption), up to 32 progress
// bars that fill at their own rate, and up to 256 score entries, some of
// them timed. The map-change reset clears them all.
//
// Timers the server starts are kept as a local start (the local millisecond
// count minus the elapsed time the server reported) while they run; stopped,
// the same word holds the frozen elapsed milliseconds.
#pragma once

#include "game/mission/missionclimsg.h"

#include <cstdint>

constexpr uint32_t MISSION_PROGRESS_BARS = 32;
constexpr uint32_t MISSION_SCORE_ENTRIES = 256;

// clockFlags: bits 0 and 1 are the server's, for the interface to read.
enum : uint32_t {
    MISSION_CLOCK_FLAG0 = 0x1,
    MISSION_CLOCK_FLAG1 = 0x2,
    MISSION_CLOCK_RUNNING = 0x4,
};
// scoreFlags: the other bits are the server's, for the interface to read.
enum : uint32_t {
    MISSION_SCORE_TIMED = 0x2,
    MISSION_SCORE_RUNNING = 0x8,
};

// The server's current time as a FILETIME: the local one moved by the offset
// the last map load measured.
uint64_t MissionCliGetTime();

// The clock's reading in milliseconds: the elapsed time of a clock that
// counts up, the time left (0 once it has run out) of one that counts down.
// False, and 0, without a clock.
bool MissionCliGetClock(uint32_t* ms);

// The game view calls this on every frame update with the frame's
// unsmoothed elapsed seconds: each bar fills by seconds times its rate,
// held to 0..1.
void MissionCliAdvanceProgressBars(float seconds);

struct MissionCliProgress {
    uint32_t barId;
    const char16_t* text; // null when none; lives as long as the bar
    const char16_t* text2;
    int32_t style;
    float rate; // fill per second
    float fill; // 0..1
    uint32_t value1;
    uint32_t value2;
};
// False, and the progress all zero, when no bar has the id.
bool MissionCliGetProgress(uint32_t barId, MissionCliProgress* progress);

// The timer of a timed score entry, read as the clock is; 0 for an entry
// that is absent or not timed.
uint32_t MissionCliGetScore(uint32_t index);

// Server messages.
enum : uint32_t {
    MISSION_MSG_CLOCK_REMOVE = 381, // MissionMsgEmpty
    MISSION_MSG_CLOCK_SET = 382,    // MissionMsgValue: the elapsed ms
    MISSION_MSG_CLOCK_CREATE = 383, // MissionMsgClockCreate
    MISSION_MSG_CLOCK_STOP = 384,   // MissionMsgValue: the elapsed ms
    MISSION_MSG_CLOCK_TEXT = 385,   // MissionMsgClockText
    MISSION_MSG_BAR_CREATE = 415,   // MissionMsgBarCreate
    MISSION_MSG_BAR_REMOVE = 416,   // MissionMsgValue: the bar id
    MISSION_MSG_BAR_UPDATE = 417,   // MissionMsgBarUpdate
    MISSION_MSG_BAR_TEXT = 418,     // MissionMsgBarText
    MISSION_MSG_SCORE_SET = 421,    // MissionMsgScoreSet
    MISSION_MSG_SCORE_REMOVE = 422, // MissionMsgValue: the index
    MISSION_MSG_SCORE_START = 423,  // MissionMsgScoreTimer, its ms unused
    MISSION_MSG_SCORE_STOP = 424,   // MissionMsgScoreTimer
};

struct MissionMsgClockCreate {
    uint32_t id;
    char16_t caption[MISSION_TEXT_CHARS];
    uint32_t flags;
    uint32_t elapsedMs;
    uint32_t durationMs; // 0: the clock counts up
};
struct MissionMsgClockText {
    uint32_t id;
    char16_t caption[MISSION_TEXT_CHARS];
    uint32_t flag;
};
struct MissionMsgBarCreate {
    uint32_t id;
    uint32_t barId;
    char16_t text[MISSION_TEXT_CHARS];
    char16_t text2[MISSION_TEXT_CHARS];
    uint32_t style; // a signed byte on the wire
    uint32_t rate;  // the float's bits
    uint32_t fill;  // the float's bits
    uint32_t value1;
    uint32_t value2;
};
struct MissionMsgBarUpdate {
    uint32_t id;
    uint32_t barId;
    uint32_t style;
    uint32_t rate;
    uint32_t fill;
    uint32_t value1;
    uint32_t value2;
};
struct MissionMsgBarText {
    uint32_t id;
    uint32_t barId;
    char16_t text[MISSION_TEXT_CHARS];
    char16_t text2[MISSION_TEXT_CHARS];
};
struct MissionMsgScoreSet {
    uint32_t id;
    uint32_t index;
    uint32_t flags;
    uint32_t value; // a timed entry's duration in ms, 0 counting up
    char16_t text[MISSION_TEXT_CHARS];
    uint32_t value2;
    char16_t text2[MISSION_TEXT_CHARS];
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
};
struct MissionMsgScoreTimer {
    uint32_t id;
    uint32_t index;
    uint32_t ms;
};

// Broadcasts.
constexpr uint32_t UI_MSG_CLOCK_REMOVED = 0x10000091;    // no data
constexpr uint32_t UI_MSG_CLOCK_CHANGED = 0x10000092;    // MissionUiClockChanged
constexpr uint32_t UI_MSG_PROGRESS_ADDED = 0x100000ac;   // {u32 barId}
constexpr uint32_t UI_MSG_PROGRESS_REMOVED = 0x100000ad; // {u32 barId}: the bar still readable
constexpr uint32_t UI_MSG_PROGRESS_CHANGED = 0x100000ae; // {u32 barId}
constexpr uint32_t UI_MSG_SCORE_CHANGED = 0x100000af;    // MissionUiScoreChanged
constexpr uint32_t UI_MSG_SCORE_REMOVED = 0x100000b0;    // {u32 index}

struct MissionUiClockChanged {
    uint32_t flag0; // the clock's flag bits 0 and 1
    uint32_t flag1;
    const char16_t* caption;
};

// A score entry as the server set it, in entry order.
struct MissionCliScoreEntry {
    uint32_t scoreFlags;
    uint32_t value;
    const char16_t* text; // null when none
    uint32_t value2;
    const char16_t* text2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
};
struct MissionUiScoreChanged {
    uint32_t index;
    const MissionCliScoreEntry* entry; // lives only for the broadcast
};
