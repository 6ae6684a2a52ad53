// The name creator: where the player names something (a character, a guild,
// a guild tag), a choice of name mode (script), an edit field, a status line
// and one check line per naming rule of the chosen mode, green or red as the
// player types. The rules and the validation are the name module's
// (net/services/names.h); the creator only asks it and shows the answers,
// and sends nothing to any server.
//
// The create parameter is the creator type, which picks the name module's
// length limits and validator: character names (First lengths, NameValidate),
// guild names (Last lengths, NameCreateFirst) and guild tags (Part lengths,
// NameCreate, one rule set for every mode). The creator notifies its parent
// UI_NAME_CREATOR_NOTIFY_CHANGED whenever the mode or the text changed.
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

enum : uint32_t {
    UI_NAME_CREATOR_CHARACTER = 0,
    UI_NAME_CREATOR_GUILD = 1,
    UI_NAME_CREATOR_TAG = 2,
    UI_NAME_CREATOR_TYPES = 3,
};

// Children of the name creator.
enum : uint32_t {
    UI_NAME_CREATOR_CHILD_MODES = 0,   // drop list, one item per offered mode, data = mode
    UI_NAME_CREATOR_CHILD_EDIT = 1,    // the name
    UI_NAME_CREATOR_CHILD_HINT = 2,    // the mode's hint
    UI_NAME_CREATOR_CHILD_CAPTION = 3, // the mode list's caption
    UI_NAME_CREATOR_CHILD_STATUS = 4,  // mark-up status line
    UI_NAME_CREATOR_CHILD_RULES = 5,   // rule check c is child 5 + c
    UI_NAME_CREATOR_CHILD_RULES_END = 11,
};

// The rule check lines, in the order of their rule flags: 1, 2, 16 or 32,
// 4, 8, 64.
enum : uint32_t {
    UI_NAME_CHECK_MAX_LENGTH = 0,
    UI_NAME_CHECK_MIN_LENGTH = 1,
    UI_NAME_CHECK_CHARS = 2, // characters and script together
    UI_NAME_CHECK_SPACES = 3,
    UI_NAME_CHECK_FIRST_CHAR = 4,
    UI_NAME_CHECK_REPEAT = 5,
    UI_NAME_CHECKS = 6,
};

// Control messages of the name creator.
enum : uint32_t {
    UI_NAME_CREATOR_MSG_GET_NAME = 70,   // const UiNameCreatorText*; reply (optional) uint32_t copied
    UI_NAME_CREATOR_MSG_GET_LENGTH = 71, // reply uint32_t: characters in the edit field
    UI_NAME_CREATOR_MSG_IS_VALID = 72,   // reply uint32_t: 1 when the name breaks no rule
};
enum : uint32_t {
    UI_NAME_CREATOR_NOTIFY_CHANGED = 6,
};

// UI_NAME_CREATOR_MSG_GET_NAME: at most maxChars - 1 characters and a
// terminator.
struct UiNameCreatorText {
    uint32_t maxChars;
    char16_t* dest;
};

int UiNameCreatorProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A rule check line: an image (the class's check sheet: failed, passed) and
// the rule's text for the mode, with the mode's length limit where the rule
// has one. Mode NAME_MODES (none) shows the empty text.
struct UiNameRuleCheckCreate {
    uint32_t ruleCheck;
    uint32_t creatorType;
};
enum : uint32_t {
    UI_NAME_RULE_CHILD_IMAGE = 0,
    UI_NAME_RULE_CHILD_TEXT = 1,
};
enum : uint32_t {
    UI_NAME_RULE_MSG_SET_MODE = 70,   // value: name mode, NAME_MODES for none
    UI_NAME_RULE_MSG_SET_PASSED = 71, // value: 1 passed
};
// The images of the check sheet the lines show.
constexpr uint32_t UI_NAME_RULE_IMAGE_PASSED = 1;
constexpr uint32_t UI_NAME_RULE_IMAGE_FAILED = 3;

int UiNameRuleCheckProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The text id a rule check line shows (passed adds 1), and its number, -1
// for none.
uint32_t UiNameRuleCheckTextId(uint32_t creatorType, uint32_t ruleCheck, uint32_t mode, bool passed);
int32_t UiNameRuleCheckNumber(uint32_t creatorType, uint32_t ruleCheck, uint32_t mode);
