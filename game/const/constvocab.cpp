// The small vocabularies: the texts of conditions, damage types, factions,
// character kinds, mission medals, observer categories, match types and
// tournament tickets, and the tournament status line.

#include "game/const/constchar.h"
#include "game/const/constmission.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

#include "game/const/constdata_vocabulary.inc"

static_assert(arrsize(s_charCondition) == CHAR_CONDITIONS);
static_assert(arrsize(s_charDamage) == CHAR_DAMAGES);
static_assert(arrsize(s_charDamageDescription) == arrsize(s_charDamage));
static_assert(arrsize(s_charFaction) == CHAR_FACTIONS);
static_assert(arrsize(s_charKind) == CHAR_KINDS);
static_assert(arrsize(s_charKindSlaying) == CHAR_KINDS);
static_assert(arrsize(s_charMissionMedal) == CHAR_MISSION_MEDALS);

// Match types 1-24 and the three of tournaments; the table runs to the last.
constexpr uint32_t MATCH_TYPE_LAST_PLAIN = 24;
constexpr uint32_t MATCH_TYPE_FIRST_TOURNAMENT = 100;

// The status line's text by tournament state; any later state reads as the
// last.
constexpr uint32_t s_tournamentStatusText[] = {73504, 73499, 73500, 73501, 73497, 73496};

} // namespace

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
    ASSERT(missionMedal != CHAR_MISSION_MEDAL_NONE);
    ASSERT(missionMedal < arrsize(s_charMissionMedal));
    return s_charMissionMedal[missionMedal];
}

uint32_t ConstObserveGetCategoryName(uint32_t category) {
    ASSERT(category < arrsize(s_categoryName));
    return s_categoryName[category];
}

uint32_t ConstObserveGetTypeText(uint32_t matchType) {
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
    const uint32_t text = s_tournamentStatusText[state < last ? state : last];
    return TextEncodeParams(text, TEXT_PARAM_NUMBER1, number1, TEXT_PARAM_NUMBER2, number2, 0);
}
