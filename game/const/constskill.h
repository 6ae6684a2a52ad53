// The skill, energy and attribute tables, with what the game computes from
// them: values scaled by attribute rank, the skill bar's conflicts and the
// attributes of each profession in their fixed order.
//
// Every table is read-only from program load and every accessor asserts its
// index: a number outside a table is the caller's fault, never the data's.
// Records that the game data does not fill are empty: their id, zero numbers
// and every "none" value (attribute CHAR_ATTRIBS, title CONST_TITLES,
// counterpart SKILLS, effect CONST_EFFECTS, text CONST_TEXT_NONE).
#pragma once

#include "game/const/consttext.h"

#include <cstdint>

// A string id that names no text.
constexpr uint32_t CONST_TEXT_NONE = CONST_TEXT_STRING_COUNT;

constexpr uint32_t SKILLS = 3433;
constexpr uint32_t CHAR_ATTRIBS = 51;
constexpr uint32_t CHAR_PROFESSIONS = 11;
constexpr uint32_t CHAR_PROFESSION_NONE = 0;
constexpr uint32_t CHAPTERS = 6;
constexpr uint32_t CONST_TITLES = 48;
constexpr uint32_t CONST_EFFECTS = 2077;
// The professions' attribute enumeration lists, after the ten professions,
// the attributes that belong to none under this number.
constexpr uint32_t CONST_ATTRIB_PROFESSION_NONE = 11;

constexpr uint32_t SKILLFLAG_COST2_SHOWN = 0x1;
constexpr uint32_t SKILLFLAG_TOUCH = 0x2;
constexpr uint32_t SKILLFLAG_ELITE = 0x4;
constexpr uint32_t SKILLFLAG_HALF_RANGE = 0x8;
constexpr uint32_t SKILLFLAG_REPEATABLE = 0x10;
constexpr uint32_t SKILLFLAG_ITEM_NAME_A = 0x10000;
constexpr uint32_t SKILLFLAG_ITEM_NAME_B = 0x20000;
constexpr uint32_t SKILLFLAG_LIMITED = 0x80000;
constexpr uint32_t SKILLFLAG_PVP_VERSION = 0x400000;
constexpr uint32_t SKILLFLAG_KEEPS_MOVING = 0x800000;
constexpr uint32_t SKILLFLAG_RESTRICTED = 0x2000000;

constexpr uint32_t SKILL_TYPE_ATTACK = 14;
constexpr uint32_t SKILL_TYPES = 30;
constexpr uint8_t SKILL_KIND_PLAYER = 1;
constexpr uint32_t SKILL_EFFECTS = 6;
// Cast times and costs that stand for something other than a number.
constexpr uint32_t SKILL_DURATION_UPKEEP = 0x20000;
constexpr uint32_t SKILL_DURATION_MARKER = 0x30000;
constexpr uint32_t SKILL_RECHARGE_NEVER = 0x7FFFFFFF;
// The skill bar's slots.
constexpr unsigned SKILL_BAR_SLOTS = 8;
// Titles whose skills exclude each other on one bar.
constexpr uint8_t SKILL_TITLE_RIVAL_A = 5;
constexpr uint8_t SKILL_TITLE_RIVAL_B = 6;

// The field order is the game data's; the defaults are the empty record.
struct SkillData {
    uint32_t id = 0;
    uint32_t value1 = 0;
    uint32_t chapter = 0;
    uint32_t type = 0;
    uint32_t skillFlags = 0;
    uint32_t comboRequirement = 0;
    uint32_t flags2 = 0;
    uint32_t flags3 = 0;
    uint32_t flags4 = 0;
    uint32_t attackCompat = 0;
    uint8_t profession = 0;
    uint8_t attribute = CHAR_ATTRIBS;
    uint8_t title = CONST_TITLES;
    uint8_t reserved0 = 0;
    uint32_t counterpart = SKILLS;
    uint8_t comboState = 0;
    uint8_t targetRule = 0;
    uint8_t animParam = 0;
    uint8_t kind = 0;
    uint8_t cost2 = 0;
    uint8_t energyCostIndex = 0;
    uint8_t healthSacrifice = 0;
    uint8_t reserved1 = 0;
    uint16_t adrenaline = 0;
    uint16_t reserved2 = 0;
    float activation = 0;
    float aftercast = 0;
    uint32_t duration0 = 0;
    uint32_t duration15 = 0;
    uint32_t recharge = 0;
    uint32_t anim1 = 0;
    uint32_t anim2 = 0;
    uint32_t value2 = 0;
    uint32_t scale1At0 = 0;
    uint32_t scale1At15 = 0;
    uint32_t scale2At0 = 0;
    uint32_t scale2At15 = 0;
    float distance1 = 0;
    float distance2 = 0;
    uint32_t effect[SKILL_EFFECTS] = {CONST_EFFECTS, CONST_EFFECTS, CONST_EFFECTS,
                                      CONST_EFFECTS, CONST_EFFECTS, CONST_EFFECTS};
    uint32_t iconFileId = 0;
    uint32_t iconFileIdAlt = 0;
    uint32_t nameText = CONST_TEXT_NONE;
    uint32_t conciseText = CONST_TEXT_NONE;
    uint32_t descriptionText = CONST_TEXT_NONE;
};

// An attribute's record; attribute ids by profession are fixed by the game.
struct ConstAttribData {
    uint32_t profession; // 1-10, or CONST_ATTRIB_PROFESSION_NONE
    uint32_t attribute;  // its own id
    uint32_t nameText;
    uint32_t descriptionText;
    uint32_t primary; // 1 for the one primary attribute of each profession
};

const SkillData* ConstSkillGet(uint32_t skill);
const uint32_t* ConstSkillGetEnergyTable(uint32_t index);
// The value at a rank between the values at ranks 0 and 15, never below 0.
int ConstSkillScaleByRank(int rank, int value0, int value15);
// The bar slots (bit 1 << slot) that must be cleared when `skill` goes into
// `slot` of a bar holding hotkeySkills.
uint32_t ConstSkillGetBarConflictMask(uint32_t skill, unsigned slot,
                                      const uint32_t hotkeySkills[SKILL_BAR_SLOTS]);
bool ConstSkillTypeAllowsMovement(uint32_t type);

// The profession's attributes one by one: *cursor 0 starts, CHAR_ATTRIBS
// ends. Profession CONST_ATTRIB_PROFESSION_NONE lists those of no profession.
uint32_t ConstAttribEnumByProfession(uint32_t profession, uint32_t* cursor);
uint32_t ConstAttribGetName(uint32_t attribute);
uint32_t ConstAttribGetDescription(uint32_t attribute);
bool ConstAttribIsPrimary(uint32_t attribute);
uint32_t ConstAttribGetProfession(uint32_t attribute);
