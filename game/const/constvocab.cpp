// The small vocabularies: the texts of conditions, damage types, factions,
// character kinds, mission medals, observer categories, match types and
// tournament tickets, the tournament status line, and the countries and
// states of the billing forms.

#include "game/const/constint.h"
#include "game/const/constchar.h"
#include "game/const/constitem.h"
#include "game/const/constmission.h"
#include "game/const/conststore.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

#include "game/const/constdata_vocabulary.inc"

// These asserts tie the length of a text table to the constant that callers count with, so a new
// entry on one side alone stops the build. They check length and not order: two swapped entries
// still compile, and the getters below would then return the wrong text.
static_assert(arrsize(s_charCondition) == CHAR_CONDITIONS);
static_assert(arrsize(s_charDamage) == CHAR_DAMAGES);
// Both damage tables are read with the same index, and ConstCharGetDamageText checks its argument
// against s_charDamage while it reads the other one. Equal lengths are what make that check hold
// for both.
static_assert(arrsize(s_charDamageDescription) == arrsize(s_charDamage));
static_assert(arrsize(s_charFaction) == CHAR_FACTIONS);
static_assert(arrsize(s_charKind) == CHAR_KINDS);
static_assert(arrsize(s_charKindSlaying) == CHAR_KINDS);
static_assert(arrsize(s_charMissionMedal) == CHAR_MISSION_MEDALS);
static_assert(arrsize(s_itemAttribute) == ITEM_ATTRIBUTES);
static_assert(arrsize(s_itemDescription) == ITEM_DESCRIPTIONS);

// The billing forms' codes, in the forms' order; some countries stand twice.
constexpr const char16_t* s_countryCode[] = {
    u"AF", u"AL", u"DZ", u"AD", u"AR", u"AU", u"AT", u"BY", u"BE", u"BA", u"BR", u"BG", u"CA", u"CL",
    u"CN", u"CO", u"CR", u"HR", u"CY", u"CZ", u"DK", u"EC", u"EG", u"SV", u"EE", u"FO", u"FI", u"FR",
    u"DE", u"GI", u"GR", u"GL", u"HK", u"HU", u"IS", u"IN", u"ID", u"IE", u"IL", u"IT", u"JP", u"JO",
    u"KP", u"KR", u"LV", u"LB", u"LI", u"LT", u"LU", u"MK", u"MY", u"MT", u"MX", u"MD", u"MC", u"MA",
    u"NL", u"NZ", u"NO", u"PK", u"PE", u"PH", u"PL", u"PT", u"PR", u"RO", u"RU", u"SM", u"SA", u"RS",
    u"SG", u"SK", u"SI", u"ZA", u"ES", u"SE", u"CH", u"TW", u"TH", u"TR", u"UM", u"UA", u"AE", u"GB",
    u"US", u"VA", u"VE", u"ME", u"AO", u"AG", u"AM", u"AW", u"AZ", u"BS", u"BH", u"BD", u"BB", u"BZ",
    u"BJ", u"BM", u"BO", u"BW", u"BN", u"BF", u"BI", u"KH", u"CM", u"CV", u"KY", u"TD", u"CG", u"CU",
    u"DJ", u"DM", u"DO", u"ET", u"FK", u"FJ", u"GF", u"PF", u"GA", u"GM", u"GH", u"GD", u"GP", u"GT",
    u"GN", u"GY", u"HT", u"AN", u"HN", u"IR", u"IQ", u"CI", u"JM", u"KZ", u"KE", u"KW", u"KG", u"LA",
    u"LS", u"LY", u"MO", u"MG", u"MW", u"MV", u"MQ", u"MR", u"MU", u"YT", u"MN", u"MZ", u"MM", u"NA",
    u"NP", u"AN", u"NC", u"NI", u"NE", u"NG", u"OM", u"PA", u"PG", u"PY", u"QA", u"RW", u"LC", u"SV",
    u"SN", u"SC", u"SK", u"SO", u"LK", u"KN", u"LC", u"VC", u"SD", u"SR", u"PF", u"TJ", u"TZ", u"AU",
    u"TG", u"TO", u"TT", u"TN", u"TM", u"TV", u"UG", u"UY", u"UZ", u"VU", u"VN", u"YE", u"ZM", u"ZW",
};
// An entry's position is also its index into s_stateName, so a new code has to go in at the same
// place in both tables. Index 0 is AL and index 60, the last, is Ot.
constexpr const char16_t* s_stateCode[] = {
    u"AL", u"AK", u"AS", u"AZ", u"AR", u"CA", u"CZ", u"CO", u"CT", u"DE", u"DC", u"FL", u"GA",
    u"GU", u"HI", u"ID", u"IL", u"IN", u"IA", u"KS", u"KY", u"LA", u"ME", u"MP", u"MD", u"MA",
    u"MI", u"MN", u"MS", u"MO", u"MT", u"NE", u"NV", u"NH", u"NJ", u"NM", u"NY", u"NC", u"ND",
    u"OH", u"OK", u"OR", u"PA", u"PR", u"RI", u"SC", u"SD", u"TN", u"TX", u"UT", u"VT", u"VI",
    u"VA", u"WA", u"WV", u"WI", u"WY", u"AE", u"AA", u"AP", u"Ot",
};
// The code and the name of a country come from two tables at one index, and the getters compare
// that index with CONST_COUNTRIES alone. If either table were shorter than the constant, an
// accepted index could read past its end.
static_assert(arrsize(s_countryCode) == CONST_COUNTRIES);
static_assert(arrsize(s_countryName) == CONST_COUNTRIES);
static_assert(arrsize(s_stateCode) == CONST_STATES);
static_assert(arrsize(s_stateName) == CONST_STATES);

// Match types 1-24 and the three of tournaments; the table runs to the last.
constexpr uint32_t MATCH_TYPE_LAST_PLAIN = 24;
// Numbers 25 to 99 lie inside the table without being match types, so a bounds check alone does
// not make an index valid.
constexpr uint32_t MATCH_TYPE_FIRST_TOURNAMENT = 100;

// The status line's text by tournament state; any later state reads as the
// last.
constexpr uint32_t s_tournamentStatusText[] = {73504, 73499, 73500, 73501, 73497, 73496};

} // namespace

// The result is the number of a text and not a string. An index past the table is an error of the
// caller, for which there is no fallback text.
uint32_t ConstCharGetConditionText(uint32_t condition) {
    ASSERT(condition < arrsize(s_charCondition));
    return s_charCondition[condition];
}

uint32_t ConstCharGetDamageNameText(uint32_t damage) {
    ASSERT(damage < arrsize(s_charDamage));
    return s_charDamage[damage];
}

uint32_t ConstCharGetDamageText(uint32_t damage) {
    ASSERT(damage < arrsize(s_charDamage));
    return s_charDamageDescription[damage];
}

uint32_t ConstCharGetFactionText(uint32_t faction) {
    ASSERT(faction < arrsize(s_charFaction));
    return s_charFaction[faction];
}

uint32_t ConstCharGetKindText(uint32_t kind) {
    ASSERT(kind < arrsize(s_charKind));
    return s_charKind[kind];
}

uint32_t ConstCharGetKindSlayingText(uint32_t kind) {
    ASSERT(kind < arrsize(s_charKindSlaying));
    return s_charKindSlaying[kind];
}

uint32_t ConstCharGetMissionMedalText(uint32_t missionMedal) {
    // Having no medal is not a text of its own, so callers sort out CHAR_MISSION_MEDAL_NONE before
    // they call.
    ASSERT(missionMedal != CHAR_MISSION_MEDAL_NONE);
    ASSERT(missionMedal < arrsize(s_charMissionMedal));
    return s_charMissionMedal[missionMedal];
}

uint32_t ConstObserveGetCategoryName(uint32_t category) {
    ASSERT(category < arrsize(s_categoryName));
    return s_categoryName[category];
}

uint32_t ConstObserveGetTypeText(uint32_t matchType) {
    // An unknown type is a normal answer here, where the getters around it assert. Type 24 is
    // plain and is read, 25 is neither and gives CONST_TEXT_NONE, 100 is a tournament and is read;
    // 0 and numbers past the table also give CONST_TEXT_NONE.
    const bool plain = matchType >= 1 && matchType <= MATCH_TYPE_LAST_PLAIN;
    const bool tournament = matchType >= MATCH_TYPE_FIRST_TOURNAMENT && matchType < arrsize(s_matchType);
    if (!plain && !tournament)
        return CONST_TEXT_NONE;
    return s_matchType[matchType];
}

uint32_t ConstTournamentGetTicketName(uint32_t ticketType) {
    ASSERT(ticketType < arrsize(s_ticketName));
    return s_ticketName[ticketType];
}

const char16_t* ConstTournamentFormatStatus(uint32_t state, uint32_t number1, uint32_t number2) {
    const uint32_t last = arrsize(s_tournamentStatusText) - 1;
    // States 0 to 4 have an entry each and the sixth entry serves for 5 and above: state 4 gives
    // 73497, while 5 and 200 both give 73496.
    const uint32_t text = s_tournamentStatusText[state < last ? state : last];
    // The parameters are pairs of a tag and its value, and the 0 ends the list, so it has to stay
    // last when a pair is added.
    return TextEncodeParams(text, TEXT_PARAM_NUMBER1, number1, TEXT_PARAM_NUMBER2, number2, 0);
}

// An index past the end gives null instead of an assertion, so a caller can count up from 0 until
// null comes back. The string is a literal that lives as long as the program and must not be
// freed.
const char16_t* ConstCountryGetCode(uint32_t index) {
    return index < CONST_COUNTRIES ? s_countryCode[index] : nullptr;
}

const char16_t* ConstCountryGetName(uint32_t index) {
    // Names are kept as text numbers and encoded at each call, unlike the codes, which are
    // returned as they stand.
    return index < CONST_COUNTRIES ? TextEncode(s_countryName[index]) : nullptr;
}

const char16_t* ConstStateGetCode(uint32_t index) {
    return index < CONST_STATES ? s_stateCode[index] : nullptr;
}

const char16_t* ConstStateGetName(uint32_t index) {
    return index < CONST_STATES ? TextEncode(s_stateName[index]) : nullptr;
}

uint32_t ConstItemGetAttribute(uint32_t attribute) {
    // The bound is the constant and not the array's own length; the static_assert on
    // s_itemAttribute keeps the two equal.
    ASSERT(attribute < ITEM_ATTRIBUTES);
    return s_itemAttribute[attribute];
}

uint32_t ConstItemGetDescription(uint32_t description) {
    ASSERT(description < ITEM_DESCRIPTIONS);
    return s_itemDescription[description];
}

void IConstVocabListBytes(ConstTableByteList* list) {
    // The sum is kept by hand: a table added to the vocabularies shows up in the reported size
    // once its sizeof is added here.
    const size_t texts = sizeof(s_charCondition) + sizeof(s_charDamage) + sizeof(s_charDamageDescription) +
                         sizeof(s_charFaction) + sizeof(s_charKind) + sizeof(s_charKindSlaying) +
                         sizeof(s_charMissionMedal) + sizeof(s_categoryName) + sizeof(s_matchType) +
                         sizeof(s_ticketName) + sizeof(s_countryName) + sizeof(s_stateName) +
                         sizeof(s_itemAttribute) + sizeof(s_itemDescription);
    IConstTableBytesAdd(list, "vocabularies", texts, texts);
    // The code tables hold pointers, so this counts the pointers and not the characters they point
    // to.
    IConstTableBytesAdd(list, "country and state codes", sizeof(s_countryCode) + sizeof(s_stateCode),
                        sizeof(s_countryCode) + sizeof(s_stateCode));
}
