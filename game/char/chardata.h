// Fixed character data the server and the client share: the packing of a
// player's appearance into one word, the experience a skill count requires,
// the cost of attribute ranks and the skills' prices. Pure computations.
#pragma once

#include <cstdint>

using AppearanceWord = uint32_t;

// The appearance word's slots, in slot order.
enum : uint32_t {
    CHAR_APPEARANCE_FACE,
    CHAR_APPEARANCE_HAIR_COLOR,
    CHAR_APPEARANCE_HAIR_STYLE,
    CHAR_APPEARANCE_PROFESSION,
    CHAR_APPEARANCE_RACE,
    CHAR_APPEARANCE_BODY,
    CHAR_APPEARANCE_SEX,
    CHAR_APPEARANCE_SKIN_COLOR,
    CHAR_APPEARANCES,
};
constexpr uint32_t CHAR_APPEARANCE_RACES = 3;
constexpr uint32_t CHAR_APPEARANCE_SEXES = 2;

// The slot's bits of value (cut to its width), in place; the caller ORs it
// into a word whose slot bits are clear.
AppearanceWord CharDataAppearanceEncode(uint32_t slot, uint32_t value);
uint32_t CharDataAppearanceDecode(uint32_t slot, AppearanceWord word);

// Ranks 0 to CHAR_ATTRIB_RANK_MAX. The cost of reaching a rank (0 for rank
// 0), and the cost of the rank after it: CHAR_ATTRIB_NO_RANK past the last.
constexpr uint32_t CHAR_ATTRIB_RANK_MAX = 12;
constexpr uint32_t CHAR_ATTRIB_NO_RANK = 0xFFFFFFFF;
uint32_t CharDataAttribGetPoints(uint32_t rank);
uint32_t CharDataAttribGetPoints2(uint32_t rank);

// The experience that a count of skills requires: quadratic below 22 skills,
// linear from there, continuous and strictly increasing.
uint64_t CharDataExperienceGetSkillRequirement(uint32_t skills);
// The requirements around experience: *low that of the largest count the
// experience reaches, *high that of the next. 64 bits: the next bound of the
// largest experience lies beyond 32.
void CharDataExperienceGetBounds(uint32_t experience, uint64_t* low, uint64_t* high);

// Gold; every index from the end of the list on costs the last price.
uint32_t CharDataGetSkillPrice(uint32_t index);
