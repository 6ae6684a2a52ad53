// The in-game store's entries and categories, the account's feature and
// promotion texts, guild emblems, tabards and services, the countries and
// states of the billing forms, and the neutral team tokens.
//
// Indexed accessors assert their index, except the guild's pictures, which
// answer a default record, and the countries and states, which answer
// NULL past their lists.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_STORE_ENTRIES = 100;
// An entry's category is 0 or 1.
constexpr uint32_t CONST_STORE_CATEGORIES = 2;
constexpr uint32_t ACCOUNT_FEATURES = 132;
constexpr uint32_t ACCOUNT_PROMOTIONS = 10;
constexpr uint32_t GUILD_SERVICES = 15;
constexpr uint32_t CONST_GUILD_EMBLEMS = 174;
// The last two emblems are the game's own and no guild may choose them.
constexpr uint32_t CONST_GUILD_EMBLEMS_RESERVED = 2;
constexpr uint32_t CONST_GUILD_TABARD_STYLES = 9;
constexpr uint32_t CONST_GUILD_TABARD_PATTERNS = 32;
constexpr uint32_t CONST_COUNTRIES = 196;
constexpr uint32_t CONST_STATES = 61;
constexpr uint32_t CONST_TEAM_TOKEN_NEUTRAL_A = 0x6E6F6E63;
constexpr uint32_t CONST_TEAM_TOKEN_NEUTRAL_B = 0x6E6F6E6E;

struct ConstStoreData {
    uint32_t id;
    uint8_t category; // 0 or 1
    uint8_t byte1;
    uint8_t byte2;
    uint8_t byte3;
    uint32_t variant; // 0 every language variant, else the one variant 1-6
    uint32_t nameText;
    uint32_t text2;
    uint32_t value5; // 0-3
    uint32_t text3;
    uint32_t fileId[4]; // the entry's pictures
};

// A run of entries of one category in the category-sorted list: from
// `first` to `last`, both included.
struct ConstStoreCategory {
    const ConstStoreData* const* first;
    const ConstStoreData* const* last;
};

struct ConstGuildEmblem {
    uint32_t fileId;
};

struct ConstGuildTabardStyle {
    uint32_t fileId[2];
};

struct ConstGuildTabardPattern {
    uint32_t fileId;
};

const ConstStoreData* ConstStoreGet(uint32_t entry);
const ConstStoreCategory* ConstStoreGetCategory(uint32_t category);
// The language variant 1-6 whose entries a region of `regionKind` shows in
// `language`.
uint32_t ConstStoreGetLanguageVariant(uint32_t regionKind, uint32_t language);

uint32_t ConstAccountGetFeatureName(uint32_t accountFeature);
uint32_t ConstAccountGetPromotionType(uint32_t promotion);
uint32_t ConstAccountGetPromotionName(uint32_t promotion, uint32_t offerCode);
uint32_t ConstAccountGetPromotionButtonText(uint32_t promotion, uint32_t offerCode);
uint32_t ConstAccountGetPromotionKindText(uint32_t offerCode);
uint32_t ConstAccountGetPromotionTitleText(uint32_t offerCode);
uint32_t ConstAccountGetPromotionBodyText(uint32_t offerCode);
// The number of an offer's picture, 0 for an offer without one.
uint32_t ConstAccountGetPromotionImage(uint32_t offerCode);

uint32_t ConstGuildGetEmblemCount();
uint32_t ConstGuildGetValidEmblemCount();
const ConstGuildEmblem* ConstGuildGetEmblem(uint32_t index);
const ConstGuildTabardStyle* ConstGuildGetTabardStyle(uint32_t index);
const ConstGuildTabardPattern* ConstGuildGetTabardPattern(uint32_t index);
uint32_t ConstGuildGetTabardStyleCount();
uint32_t ConstGuildGetTabardPatternCount();
// The service's price; the second value is always 0.
uint32_t ConstGuildGetService(uint32_t service, uint32_t* value, uint32_t* secondValue);

// A country's or state's two-letter code, and its name as a coded string;
// NULL past the list.
const char16_t* ConstCountryGetCode(uint32_t index);
const char16_t* ConstCountryGetName(uint32_t index);
const char16_t* ConstStateGetCode(uint32_t index);
const char16_t* ConstStateGetName(uint32_t index);

bool ConstTeamTokenIsNeutral(uint32_t token);
