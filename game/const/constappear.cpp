// The appearance choices per profession, sex and chapter, and the composite
// textures and costumes.

#include "game/const/constappear.h"
#include "game/const/constint.h"
#include "game/const/constskill.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

#include <bit>

namespace {

// A view of one static list and its length; it owns nothing. An empty initializer gives a null
// pointer with count 0, which marks a chapter that offers a profession no choices: loops over it
// do nothing and no choice index is in range.
struct ChoiceList {
    const uint8_t* values;
    uint32_t count;
};

// The length is deduced from the array itself, so adding or removing a value changes the count
// everywhere without a second edit.
template <size_t N>
constexpr ChoiceList IChoices(const uint8_t (&values)[N]) {
    return {values, (uint32_t)N};
}

// Each list holds the slot values of choices 0, 1, 2 ... of one chapter.
constexpr uint8_t s_hairColor1_0[] = {0, 1, 2, 3, 4, 5, 6, 7};
// The same eight values as chapter 0 in another order: choice 0 here is value 5. Looking value 5
// up again finds chapter 0, choice 5, because chapters are searched from 0 upwards.
constexpr uint8_t s_hairColor1_1[] = {5, 2, 0, 6, 3, 1, 4, 7};
constexpr uint8_t s_hairColor1_2[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
constexpr uint8_t s_hairColor2_0[] = {0, 1, 2, 3, 4, 5, 6};
// Values 4, 0, 2 and 3 are shared with chapter 0, while 7 to 10 are new. Shared values count once
// in the totals.
constexpr uint8_t s_hairColor2_1[] = {7, 8, 4, 0, 2, 3, 9, 10};
constexpr uint8_t s_hairColor2_2[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
constexpr uint8_t s_hairColor3_0[] = {0, 1, 2, 3, 4};
constexpr uint8_t s_hairColor3_1[] = {5, 6, 3, 7, 1};
constexpr uint8_t s_hairColor3_2[] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
constexpr uint8_t s_hairColor4_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr uint8_t s_hairColor4_1[] = {3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9};
constexpr uint8_t s_hairColor4_2[] = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
constexpr uint8_t s_hairColor5_0[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t s_hairColor5_1[] = {8, 7, 9, 10, 5, 11, 12, 13};
constexpr uint8_t s_hairColor5_2[] = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
constexpr uint8_t s_hairColor6_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t s_hairColor6_1[] = {10, 0, 4, 2, 11, 12, 1, 13, 6, 5};
constexpr uint8_t s_hairColor6_2[] = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
// Professions 7 and 8 have lists in chapter 1 only, and 9 and 10 in chapter 2 only. Their values
// start again at 0, since a value has meaning only together with its profession.
constexpr uint8_t s_hairColor7_1[] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint8_t s_hairColor8_1[] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint8_t s_hairColor9_2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr uint8_t s_hairColor10_2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Indexed by profession, then chapter. Row 0 is empty so that a profession number can be used as
// the index directly; the profession check keeps callers off it.
constexpr ChoiceList s_hairColor[CHAR_PROFESSIONS][APPEARANCE_CHAPTERS] = {
    {},
    {IChoices(s_hairColor1_0), IChoices(s_hairColor1_1), IChoices(s_hairColor1_2)},
    {IChoices(s_hairColor2_0), IChoices(s_hairColor2_1), IChoices(s_hairColor2_2)},
    {IChoices(s_hairColor3_0), IChoices(s_hairColor3_1), IChoices(s_hairColor3_2)},
    {IChoices(s_hairColor4_0), IChoices(s_hairColor4_1), IChoices(s_hairColor4_2)},
    {IChoices(s_hairColor5_0), IChoices(s_hairColor5_1), IChoices(s_hairColor5_2)},
    {IChoices(s_hairColor6_0), IChoices(s_hairColor6_1), IChoices(s_hairColor6_2)},
    {{}, IChoices(s_hairColor7_1), {}},
    {{}, IChoices(s_hairColor8_1), {}},
    {{}, {}, IChoices(s_hairColor9_2)},
    {{}, {}, IChoices(s_hairColor10_2)},
};
// The digits in these names are sex, then profession, then chapter after the underscore:
// s_hairStyle010_2 is sex 0, profession 10, chapter 2, and s_hairStyle11_0 is sex 1, profession 1,
// chapter 0.
constexpr uint8_t s_hairStyle01_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint8_t s_hairStyle01_1[] = {9, 10, 11, 12, 13, 14, 15, 16, 17};
// Value 0 returns here as choice 1, so a character stored with it is reported as chapter 0, choice
// 0 when converted back.
constexpr uint8_t s_hairStyle01_2[] = {18, 0, 19, 20, 21, 22, 23, 24, 25};
constexpr uint8_t s_hairStyle02_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t s_hairStyle02_1[] = {10, 11, 12, 13, 14, 15, 16, 17};
constexpr uint8_t s_hairStyle02_2[] = {18, 19, 20, 21, 22, 23, 24, 25, 26};
constexpr uint8_t s_hairStyle03_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t s_hairStyle03_1[] = {0, 12, 13, 14, 15, 16, 17, 18};
constexpr uint8_t s_hairStyle03_2[] = {0, 19, 20, 21, 22, 23, 24, 25, 26, 27};
constexpr uint8_t s_hairStyle04_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint8_t s_hairStyle04_1[] = {9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint8_t s_hairStyle04_2[] = {17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
constexpr uint8_t s_hairStyle05_0[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t s_hairStyle05_1[] = {8, 9, 10, 11, 12, 13, 14, 15};
constexpr uint8_t s_hairStyle05_2[] = {16, 17, 18, 19, 20, 21, 22, 23, 24};
constexpr uint8_t s_hairStyle06_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint8_t s_hairStyle06_1[] = {9, 10, 11, 12, 13, 14, 15, 16, 17};
constexpr uint8_t s_hairStyle06_2[] = {18, 19, 20, 21, 22, 23, 24, 25, 26};
constexpr uint8_t s_hairStyle07_1[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t s_hairStyle08_1[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint8_t s_hairStyle09_2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr uint8_t s_hairStyle010_2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Styles for sex 0, laid out like the hair colours. The two sexes number their styles separately,
// so a stored style can be read only with the right sex.
constexpr ChoiceList s_hairStyle0[CHAR_PROFESSIONS][APPEARANCE_CHAPTERS] = {
    {},
    {IChoices(s_hairStyle01_0), IChoices(s_hairStyle01_1), IChoices(s_hairStyle01_2)},
    {IChoices(s_hairStyle02_0), IChoices(s_hairStyle02_1), IChoices(s_hairStyle02_2)},
    {IChoices(s_hairStyle03_0), IChoices(s_hairStyle03_1), IChoices(s_hairStyle03_2)},
    {IChoices(s_hairStyle04_0), IChoices(s_hairStyle04_1), IChoices(s_hairStyle04_2)},
    {IChoices(s_hairStyle05_0), IChoices(s_hairStyle05_1), IChoices(s_hairStyle05_2)},
    {IChoices(s_hairStyle06_0), IChoices(s_hairStyle06_1), IChoices(s_hairStyle06_2)},
    {{}, IChoices(s_hairStyle07_1), {}},
    {{}, IChoices(s_hairStyle08_1), {}},
    {{}, {}, IChoices(s_hairStyle09_2)},
    {{}, {}, IChoices(s_hairStyle010_2)},
};
constexpr uint8_t s_hairStyle11_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t s_hairStyle11_1[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr uint8_t s_hairStyle11_2[] = {20, 21, 22, 23, 24, 25, 26, 27, 28};
constexpr uint8_t s_hairStyle12_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t s_hairStyle12_1[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr uint8_t s_hairStyle12_2[] = {20, 21, 22, 23, 24, 25, 26, 27, 28};
constexpr uint8_t s_hairStyle13_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// Value 4 occurs in all three chapters of this profession: as choice 4 in chapter 0, choice 6 here
// and choice 3 in chapter 2.
constexpr uint8_t s_hairStyle13_1[] = {10, 11, 12, 13, 14, 15, 4, 16, 17, 18};
constexpr uint8_t s_hairStyle13_2[] = {19, 20, 21, 4, 22, 23, 24, 25};
constexpr uint8_t s_hairStyle14_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr uint8_t s_hairStyle14_1[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
// Value 31 is the highest in any of these lists and takes the last bit of the 32-bit mask in
// ITotal. A value of 32 or more would need a wider mask there.
constexpr uint8_t s_hairStyle14_2[] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
constexpr uint8_t s_hairStyle15_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t s_hairStyle15_1[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr uint8_t s_hairStyle15_2[] = {20, 21, 22, 23, 24, 25, 26, 27, 28};
constexpr uint8_t s_hairStyle16_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint8_t s_hairStyle16_1[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr uint8_t s_hairStyle16_2[] = {19, 20, 21, 22, 23, 24, 25, 26, 27};
constexpr uint8_t s_hairStyle17_1[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t s_hairStyle18_1[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr uint8_t s_hairStyle19_2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr uint8_t s_hairStyle110_2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// Styles for sex 1. It must keep the same dimensions as s_hairStyle0, because IHairStyles returns
// either table through one reference type.
constexpr ChoiceList s_hairStyle1[CHAR_PROFESSIONS][APPEARANCE_CHAPTERS] = {
    {},
    {IChoices(s_hairStyle11_0), IChoices(s_hairStyle11_1), IChoices(s_hairStyle11_2)},
    {IChoices(s_hairStyle12_0), IChoices(s_hairStyle12_1), IChoices(s_hairStyle12_2)},
    {IChoices(s_hairStyle13_0), IChoices(s_hairStyle13_1), IChoices(s_hairStyle13_2)},
    {IChoices(s_hairStyle14_0), IChoices(s_hairStyle14_1), IChoices(s_hairStyle14_2)},
    {IChoices(s_hairStyle15_0), IChoices(s_hairStyle15_1), IChoices(s_hairStyle15_2)},
    {IChoices(s_hairStyle16_0), IChoices(s_hairStyle16_1), IChoices(s_hairStyle16_2)},
    {{}, IChoices(s_hairStyle17_1), {}},
    {{}, IChoices(s_hairStyle18_1), {}},
    {{}, {}, IChoices(s_hairStyle19_2)},
    {{}, {}, IChoices(s_hairStyle110_2)},
};
constexpr uint8_t s_skinColor1_0[] = {0, 1, 2, 3, 4, 5, 6, 7};
// Value 0 sits at choice 5 here, and the chapter 1 lists of professions 2 to 6 repeat it as well.
// It converts back to chapter 0.
constexpr uint8_t s_skinColor1_1[] = {8, 9, 10, 11, 12, 0, 13};
constexpr uint8_t s_skinColor1_2[] = {14, 15, 16, 17, 18, 19, 20, 21};
constexpr uint8_t s_skinColor2_0[] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint8_t s_skinColor2_1[] = {7, 8, 9, 10, 11, 0, 12};
constexpr uint8_t s_skinColor2_2[] = {13, 14, 15, 16, 17, 18, 19, 20};
constexpr uint8_t s_skinColor3_0[] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint8_t s_skinColor3_1[] = {7, 8, 9, 10, 11, 0};
constexpr uint8_t s_skinColor3_2[] = {12, 13, 14, 15, 16, 17, 18, 19};
constexpr uint8_t s_skinColor4_0[] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint8_t s_skinColor4_1[] = {7, 8, 9, 10, 11, 0};
constexpr uint8_t s_skinColor4_2[] = {12, 13, 14, 15, 16, 17, 18, 19};
constexpr uint8_t s_skinColor5_0[] = {0, 1, 2, 3, 4, 5};
constexpr uint8_t s_skinColor5_1[] = {6, 7, 8, 9, 10, 0};
// The last choice repeats value 6, which is choice 0 of this profession's chapter 1, so it
// converts back to chapter 1.
constexpr uint8_t s_skinColor5_2[] = {11, 12, 13, 14, 15, 16, 17, 6};
constexpr uint8_t s_skinColor6_0[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint8_t s_skinColor6_1[] = {9, 10, 11, 12, 13, 0};
constexpr uint8_t s_skinColor6_2[] = {14, 15, 16, 17, 18, 19, 20, 21};
constexpr uint8_t s_skinColor7_1[] = {0, 1, 2, 3, 4, 5};
constexpr uint8_t s_skinColor8_1[] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint8_t s_skinColor9_2[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t s_skinColor10_2[] = {0, 1, 2, 3, 4, 5, 6, 7};
// Skin colours depend on profession and chapter but not on sex, as do hair colours; only styles
// and face counts are split by sex.
constexpr ChoiceList s_skinColor[CHAR_PROFESSIONS][APPEARANCE_CHAPTERS] = {
    {},
    {IChoices(s_skinColor1_0), IChoices(s_skinColor1_1), IChoices(s_skinColor1_2)},
    {IChoices(s_skinColor2_0), IChoices(s_skinColor2_1), IChoices(s_skinColor2_2)},
    {IChoices(s_skinColor3_0), IChoices(s_skinColor3_1), IChoices(s_skinColor3_2)},
    {IChoices(s_skinColor4_0), IChoices(s_skinColor4_1), IChoices(s_skinColor4_2)},
    {IChoices(s_skinColor5_0), IChoices(s_skinColor5_1), IChoices(s_skinColor5_2)},
    {IChoices(s_skinColor6_0), IChoices(s_skinColor6_1), IChoices(s_skinColor6_2)},
    {{}, IChoices(s_skinColor7_1), {}},
    {{}, IChoices(s_skinColor8_1), {}},
    {{}, {}, IChoices(s_skinColor9_2)},
    {{}, {}, IChoices(s_skinColor10_2)},
};

// Face choices per chapter and sex, professions 1-10; the other slots'
// counts are their lists' lengths.
constexpr uint8_t s_faceCount[APPEARANCE_CHAPTERS][CHAR_APPEARANCE_SEXES][10] = {
    {{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
    {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
    {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
};

// One costume body set: a value for the set as a whole, and the pieces each profession wears, one
// per slot. The slot at index 3 is the one ConstCostumeFindBody matches on.
struct CostumeBody {
    uint32_t value;
    uint32_t pieces[CHAR_PROFESSIONS][COSTUME_BODY_SLOTS];
};

// One costume hat set. A hat is a single piece, so there is one entry per profession and no slot
// index.
struct CostumeHat {
    uint32_t value;
    uint32_t pieces[CHAR_PROFESSIONS];
};

#include "game/const/constdata_costume.inc"

// The accessors check set numbers against these constants and not against the array lengths, so a
// mismatch with the included tables has to stop the build.
static_assert(arrsize(s_costumeBody) == COSTUME_BODY_COUNT);
static_assert(arrsize(s_costumeHat) == COSTUME_HAT_COUNT);

// Maps a component type, the index, to a component. Several types share one: types 0, 1 and 2 all
// give 8, and types 7, 8 and 9 all give 7.
constexpr uint32_t s_components[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
static_assert(arrsize(s_components) == COMPOSITE_COMPONENT_TYPES);
// Width and height of each blit at full resolution. Blits 3 to 5 have zero size, matching their
// missing format below, so the two tables must stay in step.
constexpr ConstCompositeDims s_dims[] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
static_assert(arrsize(s_dims) == COMPOSITE_BLITS);
// DXT1, then DXT5 twice; the unused blits have no format.
constexpr uint32_t s_format[] = {
    15, 19, 19, COMPOSITE_FORMAT_NONE, COMPOSITE_FORMAT_NONE, COMPOSITE_FORMAT_NONE};
static_assert(arrsize(s_format) == COMPOSITE_BLITS);

// Profession 0 is rejected as well as numbers past the end: its rows in the choice tables are
// empty, and the face table has no column for it.
void ICheckProfession(uint32_t profession) {
    ASSERT(profession);
    ASSERT(profession < CHAR_PROFESSIONS);
}

void ICheckChapter(uint32_t chapter, uint32_t profession) {
    ASSERT(chapter < 3);
    ICheckProfession(profession);
}

// Returns a reference to the whole table, so nothing is copied and callers index it by profession
// and then chapter.
const ChoiceList (&IHairStyles(uint32_t sex))[CHAR_PROFESSIONS][APPEARANCE_CHAPTERS] {
    ASSERT(sex <= 1);
    return sex ? s_hairStyle1 : s_hairStyle0;
}

// The bound is the length of this one list, so the valid range changes with profession and
// chapter. With an empty list every choice fails the check.
uint32_t IFromChapter(const ChoiceList& list, uint32_t choice) {
    ASSERT(choice < list.count);
    return list.values[choice];
}

// The reverse of IFromChapter: finds which chapter and choice hold a stored value. Where a value
// is listed more than once the lowest chapter wins, so a round trip keeps the value but not always
// the chapter. A value found nowhere gives choice 0 of chapter 0; for professions 7 to 10, whose
// chapter 0 is empty, that pair names no list entry.
void IToChapter(const ChoiceList (&lists)[APPEARANCE_CHAPTERS], uint32_t value, uint32_t* choice,
                uint32_t* chapter) {
    ASSERT(choice);
    ASSERT(chapter);
    // A value at or past the limit is looked up as 0 and not refused, so the result is wherever
    // the profession lists value 0: chapter 0 for professions 1 to 6, a later chapter for the
    // others.
    if (value >= APPEARANCE_VALUE_LIMIT)
        value = 0;
    for (uint32_t c = 0; c < APPEARANCE_CHAPTERS; ++c) {
        for (uint32_t i = 0; i < lists[c].count; ++i) {
            if (lists[c].values[i] == value) {
                *choice = i;
                *chapter = c;
                // Leaves both loops at once; going on would let a later chapter overwrite the
                // first match.
                return;
            }
        }
    }
    *choice = 0;
    *chapter = 0;
}

// Counts the distinct values across the chapters by setting one bit per value. Hair colour of
// profession 1 has 8 + 8 + 16 = 32 entries, but chapter 1 repeats chapter 0, so the total is 24.
uint32_t ITotal(const ChoiceList (&lists)[APPEARANCE_CHAPTERS]) {
    uint32_t seen = 0;
    for (const ChoiceList& list : lists) {
        for (uint32_t i = 0; i < list.count; ++i)
            seen |= 1u << list.values[i];
    }
    return (uint32_t)std::popcount(seen);
}

} // namespace

// How many choices one chapter offers, which is also the exclusive upper bound for the choice
// passed to the matching FromChapter function. A chapter without a list for the profession gives
// 0, such as hair colour for profession 7 in chapter 0.
uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t chapter, uint32_t profession,
                                     uint32_t sex) {
    ASSERTMSG(appearance < CHAR_APPEARANCE_SLOTS, "appearance < CHAR_APPEARANCES");
    ICheckChapter(chapter, profession);
    ASSERT(sex <= 1);
    switch (appearance) {
    case CHAR_APPEARANCE_FACE:
        // The face table has ten columns and starts at profession 1, hence the subtraction.
        // Chapter 0, sex 0, profession 5 reads column 4 and gives 12.
        return s_faceCount[chapter][sex][profession - 1];
    case CHAR_APPEARANCE_HAIR_COLOR:
        return s_hairColor[profession][chapter].count;
    case CHAR_APPEARANCE_HAIR_STYLE:
        return IHairStyles(sex)[profession][chapter].count;
    case CHAR_APPEARANCE_SKIN_COLOR:
        return s_skinColor[profession][chapter].count;
    // Slots without a choice list pass the range check above and report no choices.
    default:
        return 0;
    }
}

// Turns a choice within a chapter into the value stored for the character. Choice 0 of chapter 1
// for profession 1 gives 5.
uint32_t ConstCharHairColorFromChapter(uint32_t choice, uint32_t chapter, uint32_t profession) {
    ICheckChapter(chapter, profession);
    return IFromChapter(s_hairColor[profession][chapter], choice);
}

// Sex picks the table first, then profession and chapter pick the list. Choice 6 of chapter 1 for
// profession 3 and sex 1 gives 4.
uint32_t ConstCharHairStyleFromChapter(uint32_t choice, uint32_t chapter, uint32_t profession, uint32_t sex) {
    ICheckChapter(chapter, profession);
    return IFromChapter(IHairStyles(sex)[profession][chapter], choice);
}

uint32_t ConstCharSkinColorFromChapter(uint32_t choice, uint32_t chapter, uint32_t profession) {
    ICheckChapter(chapter, profession);
    return IFromChapter(s_skinColor[profession][chapter], choice);
}

void ConstCharHairColorToChapter(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* chapter) {
    ICheckProfession(profession);
    IToChapter(s_hairColor[profession], value, choice, chapter);
}

// Needs the same sex the value was made with; the other table would usually find a different style
// under the same number.
void ConstCharHairStyleToChapter(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* chapter,
                                 uint32_t sex) {
    ICheckProfession(profession);
    IToChapter(IHairStyles(sex)[profession], value, choice, chapter);
}

// For profession 5, value 6 gives chapter 1, choice 0, although chapter 2 lists it too.
void ConstCharSkinColorToChapter(uint32_t value, uint32_t profession, uint32_t* choice, uint32_t* chapter) {
    ICheckProfession(profession);
    IToChapter(s_skinColor[profession], value, choice, chapter);
}

// Not the sum of the chapter counts: values shared between chapters are counted once.
uint32_t ConstCharGetHairColorTotal(uint32_t profession) {
    ICheckProfession(profession);
    return ITotal(s_hairColor[profession]);
}

// Profession 3 with sex 1 has 10 + 10 + 8 = 28 entries, of which value 4 appears three times, so
// the total is 26.
uint32_t ConstCharGetHairStyleTotal(uint32_t profession, uint32_t sex) {
    ICheckProfession(profession);
    return ITotal(IHairStyles(sex)[profession]);
}

uint32_t ConstCharGetSkinColorTotal(uint32_t profession) {
    ICheckProfession(profession);
    return ITotal(s_skinColor[profession]);
}

// Returns the files of one component as a slice of a shared static table, with its length in
// count. The caller must not free it, and must read no more than count entries. Unlike the choice
// functions, this one accepts profession 0.
const uint32_t* ConstCompositeGetTextureFiles(uint32_t profession, uint32_t sex, uint32_t blitId,
                                              uint32_t component, uint32_t* count) {
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    ASSERTMSG(blitId < COMPOSITE_BLITS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERT(count);
    // Each entry is where a component's files start and the next entry is where they end, so a row
    // needs one more offset than there are components. Two equal neighbours mean a component with
    // no files.
    const uint16_t* offsets = s_compositeOffset[profession][sex][blitId];
    *count = (uint32_t)(offsets[component + 1] - offsets[component]);
    return s_compositeFile + offsets[component];
}

uint32_t ConstCompositeGetComponent(uint32_t type) {
    ASSERT(type < arrsize(s_components));
    return s_components[type];
}

// The pointer is to static data and stays valid. Blits 3 to 5 return a zero size and not null, so
// callers must test the dimensions themselves.
const ConstCompositeDims* ConstCompositeGetBlitDims(uint32_t blitId) {
    ASSERT(blitId < arrsize(s_dims));
    return &s_dims[blitId];
}

// Blits 3 to 5 give COMPOSITE_FORMAT_NONE, which callers must check for before creating a texture.
uint32_t ConstCompositeGetBlitFormat(uint32_t blitId) {
    ASSERT(blitId < arrsize(s_format));
    return s_format[blitId];
}

uint32_t ConstCostumeGetBody(uint32_t set) {
    // Sets are numbered from 1. For set 0 the unsigned subtraction wraps to the largest value, so
    // this one comparison rejects both 0 and numbers past the last set.
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    return s_costumeBody[set - 1].value;
}

uint32_t ConstCostumeGetBodyPiece(uint32_t set, uint32_t slot, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    ASSERT(slot < 4);
    ASSERT(profession < CHAR_PROFESSIONS);
    return s_costumeBody[set - 1].pieces[profession][slot];
}

// Finds the set whose piece in slot 3 is this model for the profession; the other slots are not
// searched. Returns the set number counted from 1, ready for ConstCostumeGetBody, or 0 for no
// match. If two sets share the piece, the lower number is returned.
uint32_t ConstCostumeFindBody(uint32_t modelId, uint32_t profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    for (uint32_t set = 0; set < COSTUME_BODY_COUNT; ++set) {
        if (s_costumeBody[set].pieces[profession][3] == modelId)
            return set + 1;
    }
    return 0;
}

uint32_t ConstCostumeGetHat(uint32_t set) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    return s_costumeHat[set - 1].value;
}

// Set counts from 1 as for bodies, while profession is used as the index directly and may be 0.
uint32_t ConstCostumeGetHatPiece(uint32_t set, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    return s_costumeHat[set - 1].pieces[profession];
}

// The counterpart of ConstCostumeFindBody for hats: a linear search that returns the first
// matching set counted from 1, or 0. A result of 0 must not be passed on to the hat getters, whose
// range check rejects it.
uint32_t ConstCostumeFindHat(uint32_t modelId, uint32_t profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    for (uint32_t set = 0; set < COSTUME_HAT_COUNT; ++set) {
        if (s_costumeHat[set].pieces[profession] == modelId)
            return set + 1;
    }
    return 0;
}
