// The professions' texts and chapters, and the commanders' images.

#include "game/const/constchar.h"
#include "game/const/constint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

// Answers lookups of a profession's string ids and chapter, and of a commander's image, from
// tables fixed at compile time. The profession number is the row position in all three tables, and
// an accessor asserts it before reading. The abbreviations are copied out of the records at
// compile time into an array of their own, which their accessor reads instead of the records.
struct ConstProfessionData {
    uint32_t profession;
    uint32_t nameText;
    uint32_t abbrevText;
    uint32_t infoText;
};

constexpr ConstProfessionData s_charProfession[] = {
#include "game/const/constdata_profession.inc"
};
// Checks the number of rows, not their order: the accessors index by position and do not look at a
// row's profession field, so the rows must stand in profession order.
static_assert(arrsize(s_charProfession) == CHAR_PROFESSIONS);

struct AbbrevTable {
    uint32_t texts[CHAR_PROFESSIONS];
};

constexpr AbbrevTable BuildAbbrevTable() {
    AbbrevTable table = {};
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession)
        table.texts[profession] = s_charProfession[profession].abbrevText;
    return table;
}

constexpr AbbrevTable s_abbrevTable = BuildAbbrevTable();
// A reference to the array, not a pointer, so that arrsize still sees its length.
constexpr const uint32_t (&s_charProfessionAbbrev)[CHAR_PROFESSIONS] = s_abbrevTable.texts;

// The professions that came with later chapters are played only with them.
constexpr uint32_t s_profChapter[] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
static_assert(arrsize(s_profChapter) == CHAR_PROFESSIONS);

constexpr uint32_t COMMANDER_IMAGE_FIRST = 28;

} // namespace

uint32_t ConstCharGetProfessionName(uint32_t profession) {
    ASSERT(profession < arrsize(s_charProfession));
    return s_charProfession[profession].nameText;
}

uint32_t ConstCharGetProfessionAbbrev(uint32_t profession) {
    ASSERT(profession < arrsize(s_charProfessionAbbrev));
    return s_charProfessionAbbrev[profession];
}

uint32_t ConstCharGetProfessionInfoText(uint32_t profession) {
    ASSERT(profession < arrsize(s_charProfession));
    return s_charProfession[profession].infoText;
}

uint32_t ConstCharGetProfessionChapter(uint32_t profession) {
    ASSERT(profession < arrsize(s_profChapter));
    return s_profChapter[profession];
}

// Slots map to consecutive images: 0 gives 28 and 7 gives 35.
uint32_t ConstCharGetCommanderImage(uint32_t id) {
    ASSERT(id < 8);
    return COMMANDER_IMAGE_FIRST + id;
}

void IConstCharListBytes(ConstTableByteList* list) {
    IConstTableBytesAdd(list, "s_charProfession",
                        sizeof(s_charProfession) + sizeof(s_abbrevTable) + sizeof(s_profChapter),
                        CHAR_PROFESSIONS * (sizeof(ConstProfessionData) + sizeof(uint32_t)));
}
