// The mission record's feat lists, named values and collected text, and the
// handlers of their messages.
#pragma once

#include "game/mission/missionclifeat.h"
#include "game/mission/missioncliint.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"

#include <cstdint>

// Lines are numbered by a byte on the wire.
constexpr uint32_t MISSION_FEAT_LINE_SLOTS = 256;

// A list keyed by (group << 16) | item. Lines are indexed by their number;
// numbers the server skipped hold null.
struct MissionCliFeatList {
    uint32_t group;
    uint32_t item;
    uint32_t lineSlots; // one past the highest number sent
    MissionCliFeatLine* lines[MISSION_FEAT_LINE_SLOTS];
    uint32_t received;   // 1 once the server completed the list
    uint32_t receivedAt; // TimeGetMs of the completion
    THashLink hashLink;
};

// The three tables of named values: two of numbers (the second is the
// configuration the program reads) and one of texts.
enum : uint32_t {
    MISSION_NAMED_NUMBERS = 0,
    MISSION_NAMED_CONFIG = 1,
    MISSION_NAMED_TEXTS = 2,
    MISSION_NAMED_TABLES = 3,
};
struct MissionCliNamedValue {
    char* name; // UTF-8, owned
    uint32_t value;
    char16_t text[MISSION_NAMED_TEXT_CHARS];
    THashLink hashLink;
};

struct MissionCliFeats {
    HASH_DECLARE(MissionCliFeatList, hashLink) lists;
    uint32_t listCount = 0;
    uint32_t lineCount = 0; // in all lists
    HASH_DECLARE(MissionCliNamedValue, hashLink) named[MISSION_NAMED_TABLES];
    uint32_t namedCount[MISSION_NAMED_TABLES] = {};
    TArray<char16_t> text{128}; // the collected text, without terminator until shown
};

MissionCliFeats* IMissionCliFeatsCreate();
void IMissionCliFeatsDestroy(MissionCliFeats* feats);
// The map change: the feat lists and the collected text go, the named
// values stay.
void IMissionCliFeatsReset(MissionCliFeats* feats);
// Folds the record's contents into a state digest (FNV-1a over bytes).
uint64_t IMissionCliFeatsDigest(const MissionCliFeats* feats, uint64_t digest);

bool IMissionCliOnFeatLine(const void* message, void* param);
bool IMissionCliOnFeatsDone(const void* message, void* param);
bool IMissionCliOnNamedValue(const void* message, void* param); // 386, 388
bool IMissionCliOnNamedText(const void* message, void* param);  // 387
bool IMissionCliOnTextAppend(const void* message, void* param);
bool IMissionCliOnTextShow(const void* message, void* param);
bool IMissionCliOnTextView(const void* message, void* param);
bool IMissionCliOnTeamNotice(const void* message, void* param);
