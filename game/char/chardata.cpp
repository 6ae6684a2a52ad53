/*
 * Packs small fields into one 32-bit word and back, and works out rank costs, skill requirements
 * and prices from constant tables and formulas. Nothing is stored between calls, so their order is
 * free. Packing and unpacking take shift and width from the same table entry, which keeps them
 * inverse to each other. The experience bounds come from inverting the requirement formula and are
 * then checked against it.
 */
#include "game/char/chardata.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

#include <cmath>

namespace {

struct AppearanceSlot {
    uint32_t slot;
    uint32_t shift;
    uint32_t bits;
};

// The eight fields cover the word's 32 bits without overlap.
constexpr AppearanceSlot s_appearanceSlot[] = {
    {CHAR_APPEARANCE_FACE, 15, 5},       {CHAR_APPEARANCE_HAIR_COLOR, 10, 5},
    {CHAR_APPEARANCE_HAIR_STYLE, 24, 6}, {CHAR_APPEARANCE_PROFESSION, 20, 4},
    {CHAR_APPEARANCE_RACE, 30, 2},       {CHAR_APPEARANCE_BODY, 1, 4},
    {CHAR_APPEARANCE_SEX, 0, 1},         {CHAR_APPEARANCE_SKIN_COLOR, 5, 5},
};
static_assert(arrsize(s_appearanceSlot) == CHAR_APPEARANCES);

// The mask is built in 64 bits so that a field reaching past bit 31 shows up as a mismatch instead
// of being cut off.
constexpr bool ICoversTheWord() {
    uint64_t covered = 0;
    for (const AppearanceSlot& data : s_appearanceSlot) {
        const uint64_t mask = ((1ull << data.bits) - 1) << data.shift;
        if (covered & mask)
            return false;
        covered |= mask;
    }
    return covered == 0xFFFFFFFFull;
}
static_assert(ICoversTheWord());

// Indexed by rank; rank 0 costs nothing and is never read as a cost.
constexpr uint32_t s_attribPoints[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20};
static_assert(arrsize(s_attribPoints) == CHAR_ATTRIB_RANK_MAX + 1);

constexpr uint32_t s_skillPrice[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                     300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

// Where the requirement turns linear; both forms give 182600 there.
constexpr uint32_t SKILLS_QUADRATIC = 22;
constexpr uint64_t EXPERIENCE_LINEAR = 182600;

const AppearanceSlot& ISlot(uint32_t slot) {
    ASSERT(slot < arrsize(s_appearanceSlot));
    const AppearanceSlot& data = s_appearanceSlot[slot];
    // The table is indexed by slot, so its entries must stand in the order of the enum.
    ASSERT(data.slot == slot);
    return data;
}

} // namespace

AppearanceWord CharDataAppearanceEncode(uint32_t slot, uint32_t value) {
    const AppearanceSlot& data = ISlot(slot);
    // Race has 2 bits at shift 30: value 5 is cut to 1 and gives 0x40000000.
    return (value & ((1u << data.bits) - 1)) << data.shift;
}

uint32_t CharDataAppearanceDecode(uint32_t slot, AppearanceWord word) {
    const AppearanceSlot& data = ISlot(slot);
    return (word >> data.shift) & ((1u << data.bits) - 1);
}

uint32_t CharDataAttribGetPoints(uint32_t level) {
    ASSERT(level < arrsize(s_attribPoints));
    return s_attribPoints[level];
}

uint32_t CharDataAttribGetPoints2(uint32_t level) {
    ASSERT(level < arrsize(s_attribPoints));
    // Rank 8 gives 11, the cost of rank 9. The last rank has no successor, and level + 1 would
    // read past the table.
    if (level == CHAR_ATTRIB_RANK_MAX)
        return CHAR_ATTRIB_NO_RANK;
    return s_attribPoints[level + 1];
}

uint64_t CharDataExperienceGetSkillRequirement(uint32_t skills) {
    const uint64_t n = skills;
    if (n < SKILLS_QUADRATIC)
        return (300 * n + 1700) * n;
    return 15000 * n - 147400;
}

void CharDataExperienceGetBounds(uint32_t experience, uint64_t* low, uint64_t* high) {
    ASSERT(low);
    ASSERT(high);
    uint32_t skills;
    if (experience >= EXPERIENCE_LINEAR) {
        // The sum needs 64 bits: near the largest experience, adding 147400 would wrap in 32.
        // Experience 182600 gives 330000 / 15000 = 22.
        skills = (uint32_t)(((uint64_t)experience + 147400) / 15000);
    } else {
        // The inverse of the quadratic form; the rounding is corrected below.
        // Below the linear part the root stays under 16000, exact in a double.
        const double root = std::sqrt(1200.0 * experience + 2890000.0);
        skills = (uint32_t)std::lround(root - 1700.0) / 600;
        // For experience 1999 the root is about 2299.7, so the count comes out as 600 / 600 = 1;
        // one skill requires 2000, and the count drops to 0. It cannot drop below, as a count of 0
        // requires 0.
        if (experience < CharDataExperienceGetSkillRequirement(skills))
            --skills;
        else if (experience >= CharDataExperienceGetSkillRequirement(skills + 1))
            ++skills;
    }
    ASSERT(experience >= CharDataExperienceGetSkillRequirement(skills));
    ASSERT(experience < CharDataExperienceGetSkillRequirement(skills + 1));
    *low = CharDataExperienceGetSkillRequirement(skills);
    *high = CharDataExperienceGetSkillRequirement(skills + 1);
}

uint32_t CharDataGetSkillPrice(uint32_t index) {
    if (index >= arrsize(s_skillPrice))
        return s_skillPrice[arrsize(s_skillPrice) - 1];
    return s_skillPrice[index];
}
