// What the screens read of the character beyond the server's single values:
// the factions compared, the titles' names and rank texts, the tiers'
// names, the controlled character's last attack and lock, the monster class
// of an agent and the skills of a chapter and profession.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/chardata.h"

#include "game/const/constskill.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"

namespace {

// The statistics the faction comparison reads.
constexpr uint32_t STAT_FACTION_A = 1;
constexpr uint32_t STAT_FACTION_B = 3;
// The rank texts: in tenths, and whole.
constexpr uint32_t TEXT_RANK_TENTHS = 33145;
constexpr uint32_t TEXT_RANK = 4;
constexpr uint32_t TEXT_TIER_WITH_RANK = 33146;
constexpr uint32_t TITLE_TIER_FLAG_TENTHS = 1;
// The skills the search walks are those of the players' skill lists.
constexpr uint8_t SKILL_KIND_LISTED = 1;

// The server's names are coded texts: one that does not decode is no name,
// so that no screen and no concatenation trips over it.
const char16_t* IValidName(const char16_t* name) {
    return name && TextValidateCoded(name) ? name : nullptr;
}

} // namespace

uint32_t CharCliStatCompareFactions() {
    const uint32_t a = CharCliStatGet(STAT_FACTION_A);
    const uint32_t b = CharCliStatGet(STAT_FACTION_B);
    if (a == b)
        return CHAR_FACTIONS_UNDECIDED;
    return b >= a ? 1 : 0;
}

const char16_t* CharCliFormatTitleRank(uint32_t flags, uint32_t rank) {
    if (flags & TITLE_TIER_FLAG_TENTHS)
        return TextEncodeParams(TEXT_RANK_TENTHS, TEXT_PARAM_NUMBER1, rank / 10, TEXT_PARAM_NUMBER2,
                                rank % 10, 0);
    return TextEncodeParams(TEXT_RANK, TEXT_PARAM_NUMBER1, rank, 0);
}

const char16_t* CharCliTitleGetName(uint32_t title) {
    return IValidName(CharCliTitleGet(title)->name);
}

const char16_t* CharCliTitleGetName2(uint32_t title) {
    return IValidName(CharCliTitleGet(title)->name2);
}

const char16_t* CharCliTitleTierGetName(uint32_t tier, uint32_t sex, bool withRank) {
    const CharCliTitleTier* const record = CharCliTitleTierGet(tier);
    const char16_t* const name = IValidName(record->name);
    if (!name || !withRank)
        return name;
    // The sex's marker leads, so that the words of the name agree with it.
    const char16_t* const rank = CharCliFormatTitleRank(record->flags, record->rank);
    const char16_t* const marker = TextEncode(sex ? CHAR_TEXT_SPEAKER_SEX1 : CHAR_TEXT_SPEAKER_SEX0);
    return TextConcatParams(marker, TEXT_TIER_WITH_RANK, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED2, rank, 0);
}

AgentPosition* CharCliControlledGetPosition(AgentPosition* out) {
    ASSERT(out);
    const CCharCliChar* const controlled = ICharCliGetContext()->playerControlledChar;
    *out = controlled ? controlled->m_attackPoint.position : AgentPosition{0.0f, 0.0f};
    return out;
}

bool CharCliControlledMovedRecently() {
    const CCharCliChar* const controlled = ICharCliGetContext()->playerControlledChar;
    if (!controlled || !controlled->m_attackTime)
        return false;
    // An event at agent time 0 is stamped 1, ahead of the clock: the
    // difference is signed so that it counts as recent.
    return (int32_t)(AgentGetTime() - controlled->m_attackTime) < (int32_t)CHAR_MOVED_RECENTLY_MS;
}

bool CharCliControlledGetMoveFlag() {
    const CCharCliChar* const controlled = ICharCliGetContext()->playerControlledChar;
    return controlled && (controlled->m_flags & CCharCliChar::FLAG_MOVE_LOCKED);
}

const CharClassData* CharCliAgentGetMonsterClass(AgentId agent) {
    const CharCliContext* const context = ICharCliGetContext();
    const CharCliAgentTeam* const display = ICharCliAgentTeamFind(context, agent);
    ASSERT(display);
    ASSERT(display->agent == agent);
    const uint32_t baseClass = display->classId & CHAR_CLASS_BASE_MASK;
    ASSERT(baseClass == CHAR_CLASS_MONSTER_BASE);
    return &context->monsterClasses[display->classId & ~CHAR_CLASS_BASE_MASK].data;
}

bool CharCliSkillFindNext(uint32_t chapter, uint32_t profession, uint32_t* index, uint32_t* skill) {
    ASSERT(index);
    ASSERT(skill);
    while (*index + 1 < SKILLS) {
        *index += 1;
        *skill = *index;
        const SkillData* const data = ConstSkillGet(*index);
        if (data->kind == SKILL_KIND_LISTED && data->chapter == chapter && data->profession == profession)
            return true;
    }
    return false;
}

void CharCliExperienceGetBounds(uint32_t experience, uint64_t* low, uint64_t* high) {
    CharDataExperienceGetBounds(experience, low, high);
}

uint32_t CharCliGetSkillPrice(uint32_t index) {
    return CharDataGetSkillPrice(index);
}

uint32_t CharCliAppearanceEncode(uint32_t slot, uint32_t value) {
    return CharDataAppearanceEncode(slot, value);
}

uint32_t CharCliAppearanceDecode(uint32_t slot, uint32_t word) {
    return CharDataAppearanceDecode(slot, word);
}
