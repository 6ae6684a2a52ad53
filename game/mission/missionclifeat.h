// Server-supplied text and numbers the interface reads through the mission
// client: feat lists (lines of text with parameters that the feat board
// shows, fetched on demand and kept for a minute), named values (the
// server's configuration by name), the coloured notices about the teams of
// a game, and a text the server sends in pieces and then shows.
//
// Feat lists and the collected text belong to the map and go with it; the
// named values last as long as the property context.
#pragma once

#include "game/mission/missionclimsg.h"

#include <cstdint>

constexpr uint32_t MISSION_FEAT_PARAMS = 8;
constexpr uint32_t MISSION_FEAT_TEXT_CHARS = 64;    // str[64]: a feat line's text
constexpr uint32_t MISSION_NAMED_VALUE_CHARS = 128; // str[128]: a named value's name
constexpr uint32_t MISSION_NAMED_TEXT_CHARS = 256;  // str[256]: a named text
// What a server may make us hold. Lines are numbered by a byte, so a list
// holds at most 256 of them; the lists together hold fewer.
constexpr uint32_t MISSION_FEAT_LISTS_MAX = 256;
constexpr uint32_t MISSION_FEAT_LINES_MAX = 4096;
constexpr uint32_t MISSION_NAMED_VALUES_MAX = 1024; // names in each table
constexpr uint32_t MISSION_COLLECTED_TEXT_CHARS = 4096;
// Team notices run 0 to 17; the others show nothing.
constexpr uint32_t MISSION_TEAM_NOTICES = 18;

// One line of a feat list. Its texts live in the line's own buffer, valid
// until the list is sent again or the map changes.
struct MissionCliFeatLine {
    uint32_t group;
    uint32_t value;
    uint32_t item;
    uint32_t lineIndex;
    uint32_t value2;
    const char16_t* text;
    uint32_t paramCount;                         // 0-8
    const char16_t* params[MISSION_FEAT_PARAMS]; // null past paramCount
};

// Null when the list or its line does not exist.
const MissionCliFeatLine* MissionCliGetFeatList(uint32_t group, uint32_t item, uint32_t lineIndex);
// A list completed less than a minute ago is announced again at once
// (UI_MSG_FEATS_RECEIVED); otherwise the server is asked for it.
void MissionCliRequestFeats(uint32_t group, uint32_t item);
// The server's configuration value of a name (UTF-8), or defaultValue.
uint32_t MissionCliGetConfigValue(const char name[], uint32_t defaultValue);

// Server messages ------------------------------------------------------------

enum : uint32_t {
    MISSION_MSG_TEXT_SHOW = 377,
    MISSION_MSG_TEXT_VIEW = 378,
    MISSION_MSG_NAMED_VALUE = 386,
    MISSION_MSG_NAMED_TEXT = 387,
    MISSION_MSG_CONFIG_VALUE = 388,
    MISSION_MSG_TEAM_NOTICE = 399,
    MISSION_MSG_FEAT_LINE = 401,
    MISSION_MSG_FEATS_DONE = 402,
    MISSION_MSG_TEXT_APPEND = 430,
};

struct MissionMsgNamedValue {
    uint32_t id;
    char16_t name[MISSION_NAMED_VALUE_CHARS];
    uint32_t value;
};
struct MissionMsgNamedText {
    uint32_t id;
    char16_t name[MISSION_NAMED_VALUE_CHARS];
    char16_t text[MISSION_NAMED_TEXT_CHARS];
};
struct MissionMsgFeatLine {
    uint32_t id;
    uint32_t group; // 16 bits on the wire
    uint32_t value; // the next three are bytes
    uint32_t item;
    uint32_t lineIndex;
    uint32_t value2;
    char16_t text[MISSION_FEAT_TEXT_CHARS];
    uint32_t paramCount;
    char16_t params[MISSION_FEAT_PARAMS][MISSION_NAME_CHARS];
};
struct MissionMsgFeatsDone {
    uint32_t id;
    uint32_t group;
    uint32_t item;
};
struct MissionMsgTeamNotice {
    uint32_t id;
    uint32_t notice;
    uint32_t teamKey;
};

// Broadcasts ------------------------------------------------------------------

constexpr uint32_t UI_MSG_FEATS_RECEIVED = 0x10000084; // {u32 group, u32 item}
constexpr uint32_t UI_MSG_MISSION_TEXT = 0x100000a0;   // MissionUiText

struct MissionUiText {
    const char16_t* text;
};
