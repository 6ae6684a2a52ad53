// The account client: the client's copy of what the game server reports
// about the player's account as a whole, whatever character is played: the
// account features with their total and used counts, the timed promotions
// with their countdown warnings, the numbered account flags, the PvP unlocks
// with their modifier values, the unlocked skills and the account notice. It
// also owns the account's skill and equipment templates (the template store
// below; the codes are in accounttemplate.h).
//
// Like every game-state module it keeps one record per property context, in
// slot PROP_SLOT_ACCOUNT, made and freed with the context; every function
// fetches it afresh. The server's messages 15-29 update it (accountclimsg.h);
// each change is announced with a UI broadcast. The module sends nothing.
#pragma once

#include "game/account/accounttemplate.h"

#include "base/rtl/core/array.h"

#include <cstdint>

struct AccountCliContext;

// Limits of what the server may name.
constexpr uint32_t ACCOUNT_FLAG_BITS = 256;
constexpr uint32_t ACCOUNT_SKILL_UNLOCK_BITS = 4096;
constexpr uint32_t ACCOUNT_PVP_VALUES_MAX = 64; // values of one unlock

// Promotion warnings, seconds before the end, in the order of the bits of a
// promotion's warned word.
constexpr uint32_t ACCOUNT_PROMOTION_WARNINGS = 6;
constexpr uint32_t ACCOUNT_PROMOTION_WARNING_SECONDS[ACCOUNT_PROMOTION_WARNINGS] = {2700, 1800, 600,
                                                                                    300,  60,   30};

// UI broadcasts, each with 32-bit words unless said otherwise.
enum : uint32_t {
    UI_MSG_ACCOUNT_UNLOCK_CHANGED = 0x10000001, // {feature, total, used}
    UI_MSG_TEMPLATE_ADDED = 0x10000002,         // {templateId}
    UI_MSG_TEMPLATES_CHANGED = 0x10000003,      // {templateId}: a template record went
    UI_MSG_TEMPLATES_READY = 0x10000004,        // {type}
    UI_MSG_TEMPLATE_UPDATED = 0x10000005,       // {templateId}
    UI_MSG_ACCOUNT_FLAG_CLEARED = 0x100000a5,   // {flag}
    UI_MSG_PVP_UNLOCK_REMOVED = 0x100000a6,     // {unlock}
    UI_MSG_SKILL_LOCKED = 0x100000a7,           // {skill}
    UI_MSG_ACCOUNT_FLAG_SET = 0x100000bc,       // {flag, value1, value2, value3}
    UI_MSG_ACCOUNT_FLAGS_LOADED = 0x100000bd,   // no data
    UI_MSG_PVP_UNLOCK_ADDED = 0x100000be,       // AccountCliUnlockAdded
    UI_MSG_SKILL_UNLOCKED = 0x100000c1,         // {skill, 0}
    UI_MSG_SKILL_UNLOCKS_LOADED = 0x100000c2,   // no data
    UI_MSG_ACCOUNT_NOTICE = 0x100000c4,         // the notice text itself
    UI_MSG_PVP_UNLOCKS_LOADED = 0x100000fa,     // no data
    UI_MSG_PROMOTION_REMOVED = 0x10000144,      // {promotion}
    UI_MSG_PROMOTION_CHANGED = 0x10000145,      // {promotion, remaining, endsIn, end}
    UI_MSG_PROMOTION_WARNING = 0x10000146,      // {promotion, remaining, 0}
};

// The payload of UI_MSG_PVP_UNLOCK_ADDED; the texts are coded strings that
// live for the broadcast.
struct AccountCliUnlockAdded {
    uint32_t unlock;
    const char16_t* name;
    const char16_t* description;
    uint32_t value; // the first default value of the unlock
};

// The slot's create and destroy functions; destroy takes null.
AccountCliContext* AccountCliContextCreate();
void AccountCliContextDestroy(AccountCliContext* context);
// The game connection ended: the features, the promotions and a half-received
// unlock list go (the server sends them again); the current unlocks, the
// unlocked skills and the templates stay.
void AccountCliContextReset();
// The game connection was made; nothing to do yet.
void AccountCliUpdate();

// 0 for a feature without a record.
uint32_t AccountCliFeatureGetTotal(uint32_t feature);
uint32_t AccountCliFeatureGetAvailable(uint32_t feature);
// The first promotion's number, or ACCOUNT_PROMOTIONS when there is none.
uint32_t AccountCliGetPromotionValue();
void AccountCliGetUnlockedPvpItems(const CBitArray** unlocked);
void AccountCliGetUnlockedSkills(const CBitArray** unlocked);
// Whether a complete unlock list has arrived.
bool AccountCliGetUnlockFlag();
// The name and description of a PvP unlock (below ITEM_PVP_UNLOCK_COUNT) as
// coded strings, with the account's own values when it has the unlock and
// the table's defaults otherwise; valid until the next name call.
void AccountCliUnlockDescribe(uint32_t unlock, uint32_t form, const char16_t** name,
                              const char16_t** description);

// Template store --------------------------------------------------------------
//
// The player's templates as text files holding their codes, one folder per
// type under the user's data folder ("Templates/Skills", "Templates/Equipment").
// A template's path is relative to its type's folder and keeps "\" as its
// separator, so names may name sub-folders; its name is the part after the
// last "\". Every name given and every path found is cleaned: leading blanks
// and full stops go, characters below 0x20 and . * : / < > | " ? are dropped,
// trailing blanks go; so no path leaves its type's folder. Links are never
// followed and a file above ACCOUNT_TEMPLATE_FILE_BYTES_MAX is no template.
// Folders and templates get ids for the dialogs (0 is none); a released id is
// the next one handed out. Errors are ACCOUNT_TEMPLATE_ERROR_*; an error
// argument may be null. Invalid ids and types are fatal.

enum : uint32_t {
    ACCOUNT_TEMPLATE_TYPE_SKILL = 0,
    ACCOUNT_TEMPLATE_TYPE_EQUIP = 1,
    ACCOUNT_TEMPLATE_TYPES = 2,
};
enum : uint32_t {
    ACCOUNT_TEMPLATE_STORE_LOCAL = 0,
    ACCOUNT_TEMPLATE_STORES = 1,
};
constexpr uint32_t ACCOUNT_TEMPLATE_PATH_CHARS = 260;
constexpr uint32_t ACCOUNT_TEMPLATE_FILE_BYTES_MAX = 4096;

// Scans the type's folders and files once (broadcasting
// UI_MSG_TEMPLATES_READY); later calls do nothing until a rescan.
void AccountCliTemplateRefresh(uint32_t type);
bool AccountCliTemplateIsReady(uint32_t type);
// Forgets the type's folders and templates, so that the next refresh scans
// again.
void AccountCliTemplateRescan(uint32_t type);
// The next folder (template) id above *id of the type whose path holds filter
// with no "\" after it; false and *id 0 when there is none.
bool AccountCliTemplateDirFind(uint32_t type, const char16_t filter[], uint32_t* dirId);
bool AccountCliTemplateFindByPath(uint32_t type, const char16_t filter[], uint32_t* templateId);
const char16_t* AccountCliTemplateDirGetPath(uint32_t dirId);
const char16_t* AccountCliTemplateGetName(uint32_t templateId);
uint32_t AccountCliTemplateGetStore(uint32_t templateId);
uint32_t AccountCliTemplateGetType(uint32_t templateId);
// The type's folder.
void AccountCliTemplateGetFilePath(uint32_t type, uint32_t unused,
                                   char16_t path[ACCOUNT_TEMPLATE_PATH_CHARS]);
bool AccountCliTemplateLoadSkill(uint32_t templateId, AccountTemplateDataSkill* data, uint32_t* error);
bool AccountCliTemplateLoadEquip(uint32_t templateId, AccountTemplateDataEquip* data, uint32_t* error);
bool AccountCliTemplateSaveSkill(uint32_t store, const char16_t name[], const AccountTemplateDataSkill& data,
                                 uint32_t* error);
bool AccountCliTemplateSaveEquip(uint32_t store, const char16_t name[], const AccountTemplateDataEquip& data,
                                 uint32_t* error);
bool AccountCliTemplateDelete(uint32_t templateId, uint32_t* error);
void AccountCliTemplateRename(uint32_t templateId, const char16_t newName[], uint32_t* error);
// ACCOUNT_TEMPLATE_CODE_*.
uint32_t AccountCliTemplateParseCode(const char16_t code[]);

// The codes, as the account client offers them to the dialogs.
void AccountCliTemplateSkillToCode(const AccountTemplateDataSkill& data, TArray<char16_t>* code);
void AccountCliTemplateEquipToCode(const AccountTemplateDataEquip& data, TArray<char16_t>* code);
bool AccountCliTemplateSkillFromCode(const char16_t code[], AccountTemplateDataSkill* data, uint32_t* error);
bool AccountCliTemplateEquipFromCode(const char16_t code[], AccountTemplateDataEquip* data, uint32_t* error);
void AccountCliTemplateSkillValidate(AccountTemplateDataSkill* data);
bool AccountCliTemplateSkillNeedsProfession(const AccountTemplateDataSkill& data);
