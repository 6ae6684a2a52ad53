// The skill and energy tables, scaling by rank and the skill bar's
// conflicts.

#include "game/const/constskill.h"
#include "game/const/constint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/memprim.h"

namespace {

constexpr TConstRow<SkillData> s_skillFilled[] = {
#include "game/const/constdata_skill.inc"
};

constexpr SkillData MakeEmptySkill(uint32_t index) {
    SkillData skill = {};
    skill.id = index;
    return skill;
}

constexpr TConstTable<SkillData, SKILLS> s_skillTable =
    IConstTableFill<SkillData, SKILLS>(s_skillFilled, MakeEmptySkill);
constexpr const SkillData (&s_skill)[SKILLS] = s_skillTable.rows;

constexpr uint32_t s_energyTable[] = {0,  1,  2,  3,  4,  5,  6,   7,   8,         9,
                                      10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};

constexpr bool CheckSkillIds() {
    for (uint32_t index = 0; index < SKILLS; ++index) {
        if (s_skill[index].id != index)
            return false;
    }
    return true;
}
static_assert(CheckSkillIds(), "every skill record holds its own id");

bool IsLimited(const SkillData& skill) {
    return (skill.skillFlags & SKILLFLAG_LIMITED) != 0;
}

bool IsElite(const SkillData& skill) {
    return (skill.skillFlags & SKILLFLAG_ELITE) != 0;
}

bool AreRivalTitles(const SkillData& a, const SkillData& b) {
    return (a.title == SKILL_TITLE_RIVAL_A && b.title == SKILL_TITLE_RIVAL_B) ||
           (a.title == SKILL_TITLE_RIVAL_B && b.title == SKILL_TITLE_RIVAL_A);
}

} // namespace

const SkillData* ConstSkillGet(uint32_t index) {
    ASSERT(index < arrsize(s_skill));
    return &s_skill[index];
}

const uint32_t* ConstSkillGetEnergyTable(uint32_t index) {
    ASSERT(index < arrsize(s_energyTable));
    return &s_energyTable[index];
}

int ConstSkillScaleByRank(int rank, int value0, int value15) {
    // The product is made in integers and only then turned into a float, so
    // that every build rounds the same quotient the same way.
    // (In 64 bits: the rounding asserts on any quotient out of its range
    // rather than the product wrapping round first.)
    const int64_t product = ((int64_t)value15 - value0) * rank;
    const float quotient = (float)product / 15.0f;
    const int64_t sum = (int64_t)MathRoundInt(quotient) + value0;
    return sum < 0 ? 0 : (int)sum;
}

uint32_t ConstSkillGetBarConflictMask(uint32_t skill, unsigned slot,
                                      const uint32_t hotkeySkills[SKILL_BAR_SLOTS]) {
    ASSERT(skill < arrsize(s_skill));
    const SkillData& placed = s_skill[skill];
    uint32_t mask = 0;
    unsigned limitedCount = 0;
    // From the last slot down, so that the limited skills kept are those in
    // the highest slots.
    for (unsigned hotkey = SKILL_BAR_SLOTS; hotkey-- > 0;) {
        ASSERT(hotkeySkills[hotkey] < arrsize(s_skill));
        const SkillData& other = s_skill[hotkeySkills[hotkey]];
        const uint32_t bit = 1u << hotkey;
        if (hotkeySkills[hotkey] == skill && !(placed.skillFlags & SKILLFLAG_REPEATABLE)) {
            mask |= bit;
            continue;
        }
        if (IsElite(placed) && IsElite(other) && hotkey != slot) {
            mask |= bit;
            continue;
        }
        if (IsLimited(placed) && IsLimited(other) && hotkey != slot) {
            if (++limitedCount >= 3) {
                mask |= bit;
                continue;
            }
        }
        if (AreRivalTitles(placed, other))
            mask |= bit;
    }
    return mask;
}

bool ConstSkillTypeAllowsMovement(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

void IConstSkillListBytes(ConstTableByteList* list) {
    IConstTableBytesAdd(list, "s_skill", sizeof(s_skillTable), SKILLS * sizeof(SkillData));
    IConstTableBytesAdd(list, "s_energyTable", sizeof(s_energyTable), sizeof(s_energyTable));
}
