// Skill and equipment templates and their codes.
//
// A template is a set-up the player names, stores, shares and applies: a
// skill template holds two professions, up to eleven attribute ranks and the
// eight skills of a bar; an equipment template up to seven PvP items with
// their upgrades and dye. Both travel as a template code, a short text of the
// Base64 alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/"; character i is the
// 6-bit value i), without padding or line breaks. The code's fields are a bit
// stream written least significant bit first into bytes, each byte filled
// from its bit 0; the text takes the bytes' bits six at a time in the same
// order, the last character completed with zero bits.
//
// Skill code, fields and widths in bits: type 14 (4), version 0 (4),
// profession width code p (2), primary and secondary profession (2p + 4
// each), attribute count (4), attribute width code a (4), then per attribute
// its id (a + 4) and rank (4), skill width code s (4), the eight skills
// (s + 8 each). Equipment code: type 15 (4), version 0 (4), PvP item width
// (4), unlock width (4), item count (3), then per item its slot (3), PvP item
// (first width), unlock count (2), colour (4) and unlocks (second width
// each). A code whose first value is neither 14 nor 15 has no version: its
// fields follow at once.
//
// Codes come from outside (chat, files, the clipboard): decoding never fails
// hard. A code is read up to its first character outside the alphabet, a
// code cut short or naming what no template can hold is invalid, and bits
// left after the last field are ignored. Encoding data outside the ranges
// below is a programming error.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t ACCOUNT_TEMPLATE_ATTRIBS = 12;
constexpr uint32_t ACCOUNT_TEMPLATE_SKILLS = 8;
constexpr uint32_t ACCOUNT_TEMPLATE_ITEMS = 7;
constexpr uint32_t ACCOUNT_TEMPLATE_UNLOCKS = 3;
constexpr uint32_t ACCOUNT_TEMPLATE_RANK_MAX = 12;

// Error codes of the template operations.
enum : uint32_t {
    ACCOUNT_TEMPLATE_ERROR_DATA = 0, // no valid code
    ACCOUNT_TEMPLATE_ERROR_NAME = 1, // the name is empty once cleaned
    ACCOUNT_TEMPLATE_ERROR_FILE = 2, // a file could not be read, written or deleted
    ACCOUNT_TEMPLATE_ERROR_NONE = 3,
};

// What the generic reader found.
enum : uint32_t {
    ACCOUNT_TEMPLATE_CODE_SKILL = 0,
    ACCOUNT_TEMPLATE_CODE_EQUIP = 1,
    ACCOUNT_TEMPLATE_CODE_INVALID = 2,
};

struct AccountTemplateDataSkill {
    uint32_t profPrimary;   // 1-10
    uint32_t profSecondary; // 0-10, 0 none
    uint32_t attribCount;   // 0-11
    uint32_t attrib[ACCOUNT_TEMPLATE_ATTRIBS];
    uint32_t attribValue[ACCOUNT_TEMPLATE_ATTRIBS]; // ranks 0-12
    uint32_t skill[ACCOUNT_TEMPLATE_SKILLS];        // 0 empty
};

struct AccountTemplateEquipItem {
    uint32_t slot;        // equipment slot 0-7
    uint32_t pvpItem;     // below ITEM_PVP_ITEM_COUNT
    uint32_t unlockCount; // 0-3
    uint32_t unlock[ACCOUNT_TEMPLATE_UNLOCKS];
    uint32_t color; // dye colour 0-13, not 1
};

struct AccountTemplateDataEquip {
    uint32_t itemCount; // 0-7
    AccountTemplateEquipItem item[ACCOUNT_TEMPLATE_ITEMS];
};

// The code text, terminated, replaces what code held.
void AccountTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* code);
void AccountTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* code);

// True with the data when the text begins with a valid code of the kind
// (*error stays ACCOUNT_TEMPLATE_ERROR_NONE); else false, the data cleared
// and *error ACCOUNT_TEMPLATE_ERROR_DATA. error may be null.
bool AccountTemplateSkillFromCode(const char16_t code[], AccountTemplateDataSkill* data, uint32_t* error);
bool AccountTemplateEquipFromCode(const char16_t code[], AccountTemplateDataEquip* data, uint32_t* error);

// The generic reader over a code's bytes: ACCOUNT_TEMPLATE_CODE_*.
uint32_t AccountTemplateParseCode(const TArray<uint8_t>& bits);
// The same over a code's text.
uint32_t AccountTemplateParseCodeText(const char16_t code[]);

// Clears the secondary profession when no attribute and no skill of the data
// belongs to it.
void AccountTemplateSkillValidate(AccountTemplateDataSkill* data);
// Whether applying the template must set the secondary profession: it is
// not 0 and an attribute or skill of the data belongs to it.
bool AccountTemplateSkillNeedsProfession(const AccountTemplateDataSkill& data);
