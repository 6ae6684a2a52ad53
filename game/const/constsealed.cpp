// The sealed decks' parts and the picking both the deck builder and the
// membership test run. Counts are kept from going below zero: a small deck
// whose fixed skills or extra draws already exceed its common count picks
// nothing more instead of wrapping round to every candidate.

#include "game/const/constsealed.h"
#include "game/const/constskill.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/random.h"

namespace {

#include "game/const/constdata_sealed.inc"

// DrawExtra takes one entry of such a list straight into the deck and makes the others candidates.
// The entry is found by its index, so reordering a list changes the decks that existing seeds
// give.
constexpr uint32_t s_extra7a[] = {779, 1024, 948, 1025, 1637, 1026, 782, 1023, 783};
constexpr uint32_t s_extra7b[] = {780, 1988, 1021, 1987, 1022};
constexpr uint32_t s_extra4[] = {84, 83, 85, 1351, 805};
constexpr uint32_t s_extra8[] = {2205, 1745, 1253, 920,  923, 1249, 921, 1252, 1747, 1251,
                                 1247, 1748, 981,  2204, 963, 871,  982, 1266, 911};
// The builder appends this list by its length, while ConstSealedDeckContainsSkill compares the two
// entries by index; a third entry would need a change there too.
constexpr uint32_t s_sharedList[] = {0, 2};

constexpr uint32_t s_fixed7[] = {814};
constexpr uint32_t s_fixed5[] = {40};
constexpr uint32_t s_fixed4[] = {115};
constexpr uint32_t s_fixed6[] = {180};
// Keeps the array non-empty for parts without a fixed skill. ConstSealedDeckAddList skips the
// SKILLS entry and counts nothing for it.
constexpr uint32_t s_fixedNone[] = {SKILLS};
constexpr uint32_t s_fixed1[] = {1};
constexpr uint32_t s_fixed2[] = {446, 3068};
constexpr uint32_t s_fixed10[] = {1506};
constexpr uint32_t s_fixed9[] = {1584};

struct SealedList {
    const uint32_t* ids;
    uint32_t length;
};

// Takes the length from the array's type, so a list and its length cannot drift apart when entries
// are added.
template <size_t N>
constexpr SealedList IList(const uint32_t (&ids)[N]) {
    return {ids, (uint32_t)N};
}

// A zero length makes the picking skip the extra draw, so the null pointer is never read.
constexpr SealedList LIST_EMPTY = {nullptr, 0};

struct SealedPart {
    uint32_t profession;
    SealedList common;
    SealedList extra1;
    SealedList extra2;
    SealedList fixed;
    // Must equal what ConstSealedDeckAddList returns for the fixed list: the builder subtracts
    // that return value and the membership test subtracts this field, and differing counts would
    // make the two draw different numbers of skills.
    uint32_t realFixed; // the fixed skills but the none entry
    SealedList elite;
    // Together with commonCount this need not make 20: profession 5 has 5 and 20, profession 7 has
    // 3 and 17.
    uint32_t eliteCount; // for a deck of size 20
    uint32_t commonCount;
};

// In the order decks are built, which also gives each part its draws.
constexpr SealedPart s_parts[] = {
    {7, IList(s_sealedCommon7), IList(s_extra7a), IList(s_extra7b), IList(s_fixed7), 1, IList(s_sealedElite7),
     3, 17},
    {5, IList(s_sealedCommon5), LIST_EMPTY, LIST_EMPTY, IList(s_fixed5), 1, IList(s_sealedElite5), 5, 20},
    {4, IList(s_sealedCommon4), IList(s_extra4), LIST_EMPTY, IList(s_fixed4), 1, IList(s_sealedElite4), 5,
     20},
    {6, IList(s_sealedCommon6), LIST_EMPTY, LIST_EMPTY, IList(s_fixed6), 1, IList(s_sealedElite6), 5, 20},
    {3, IList(s_sealedCommon3), LIST_EMPTY, LIST_EMPTY, IList(s_fixedNone), 0, IList(s_sealedElite3), 4, 16},
    {1, IList(s_sealedCommon1), LIST_EMPTY, LIST_EMPTY, IList(s_fixed1), 1, IList(s_sealedElite1), 3, 17},
    {2, IList(s_sealedCommon2), LIST_EMPTY, LIST_EMPTY, IList(s_fixed2), 2, IList(s_sealedElite2), 4, 19},
    {10, IList(s_sealedCommon10), LIST_EMPTY, LIST_EMPTY, IList(s_fixed10), 1, IList(s_sealedElite10), 3, 17},
    {8, IList(s_sealedCommon8), IList(s_extra8), LIST_EMPTY, IList(s_fixedNone), 0, IList(s_sealedElite8), 4,
     16},
    {9, IList(s_sealedCommon9), LIST_EMPTY, LIST_EMPTY, IList(s_fixed9), 1, IList(s_sealedElite9), 3, 17},
};
// The seed arrays are indexed by position in s_parts, so both must have the same length.
static_assert(arrsize(s_parts) == SEALED_DECK_PARTS);

// The largest pool with both extra lists fits.
constexpr uint32_t CANDIDATES_MAX = 160;

struct PartSeeds {
    uint32_t common[SEALED_DECK_PARTS];
    uint32_t elite[SEALED_DECK_PARTS];
};

// One generator yields the common seeds of the ten parts first, then the ten elite seeds. They are
// all drawn even if one profession or no elites are wanted, so a part comes out the same whether
// built alone or within the full deck.
void ISealedPartSeeds(uint32_t seed, PartSeeds* seeds) {
    CLcgRandom random;
    random.Seed(seed);
    for (uint32_t part = 0; part < SEALED_DECK_PARTS; ++part)
        seeds->common[part] = random.Next();
    for (uint32_t part = 0; part < SEALED_DECK_PARTS; ++part)
        seeds->elite[part] = random.Next();
}

// Answers the position in s_parts, which is build order and not profession order: profession 7
// gives 0, profession 3 gives 4. Profession 0 has no part and asserts, so callers handle it
// beforehand.
uint32_t ISealedPartIndex(uint32_t profession) {
    ASSERT(profession != CHAR_PROFESSION_NONE);
    ASSERT(profession < CHAR_PROFESSIONS);
    for (uint32_t part = 0; part < SEALED_DECK_PARTS; ++part) {
        if (s_parts[part].profession == profession)
            return part;
    }
    FATAL("No sealed deck part for the profession");
}

// The candidates and draws of one picking, shared by the builder and the
// membership test so the two cannot disagree.
class CSealedPicker {
public:
    CSealedPicker(uint32_t seed, uint32_t count) : m_remaining(count) { m_random.Seed(seed); }

    // One draw from an extra list; the others become candidates.
    uint32_t DrawExtra(const uint32_t list[], uint32_t length) {
        ASSERT(length);
        const uint32_t drawn = m_random.Next() % length;
        for (uint32_t i = 0; i < length; ++i) {
            if (i != drawn)
                AddCandidate(list[i]);
        }
        // The drawn entry uses up one pick, but it is returned even when none remain. With size 4,
        // profession 7 has a common count of 3; the fixed skill leaves 2, the two extra draws
        // leave 0, and the pool adds nothing.
        if (m_remaining)
            --m_remaining;
        return list[drawn];
    }

    void AddCandidates(const uint32_t list[], uint32_t length) {
        for (uint32_t i = 0; i < length; ++i)
            AddCandidate(list[i]);
    }

    bool HasCandidate(uint32_t skill) const {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_candidates[i] == skill)
                return true;
        }
        return false;
    }

    bool CanDraw() const { return m_remaining && m_count; }

    uint32_t Draw() {
        // Also keeps the modulo below from dividing by zero when the candidates have run out.
        ASSERT(CanDraw());
        const uint32_t k = m_random.Next() % m_count;
        const uint32_t skill = m_candidates[k];
        // Closes the gap by shifting, which keeps the candidates in order. Filling it with the
        // last entry would be quicker but would change what later draws of the same seed pick.
        for (uint32_t i = k + 1; i < m_count; ++i)
            m_candidates[i - 1] = m_candidates[i];
        --m_count;
        --m_remaining;
        return skill;
    }

private:
    void AddCandidate(uint32_t skill) {
        ASSERT(m_count < CANDIDATES_MAX);
        m_candidates[m_count++] = skill;
    }

    CLcgRandom m_random;
    uint32_t m_remaining;
    // Only the first m_count entries are set; the rest are uninitialised.
    uint32_t m_candidates[CANDIDATES_MAX];
    uint32_t m_count = 0;
};

// 17 less 1 gives 16, but 1 less 2 gives 0, where plain unsigned subtraction would give 4294967295
// and the picker would empty its whole pool.
uint32_t ISealedCountLess(uint32_t count, uint32_t less) {
    return count > less ? count - less : 0;
}

} // namespace

uint32_t ConstSealedDeckGetCount(uint32_t size, uint32_t profession) {
    const uint32_t part = ISealedPartIndex(profession);
    // Size 20 reads the part's own count. Other sizes take a quarter, rounded down: size 7 gives 1
    // elite and leaves 6 for the common count.
    return size == SEALED_DECK_SIZE ? s_parts[part].eliteCount : size / 4;
}

uint32_t ConstSealedDeckGetCount2(uint32_t size, uint32_t profession) {
    const uint32_t part = ISealedPartIndex(profession);
    return size == SEALED_DECK_SIZE ? s_parts[part].commonCount : size - size / 4;
}

uint32_t ConstSealedDeckAddList(TArray<uint32_t>* deck, uint32_t count, const uint32_t list[]) {
    ASSERT(deck);
    uint32_t added = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == SKILLS)
            continue;
        deck->Add(list[i]);
        ++added;
    }
    return added;
}

void ConstSealedDeckPick(TArray<uint32_t>* deck, const uint32_t pool[], uint32_t poolLength,
                         const uint32_t extra1[], uint32_t extra1Length, const uint32_t extra2[],
                         uint32_t extra2Length, uint32_t seed, uint32_t count) {
    ASSERT(deck);
    CSealedPicker picker(seed, count);
    // The extras come before the pool because they use the generator's first numbers and their
    // undrawn entries take the lowest candidate indexes. ConstSealedDeckBuildProfession must keep
    // this same order.
    if (extra1Length)
        deck->Add(picker.DrawExtra(extra1, extra1Length));
    if (extra2Length)
        deck->Add(picker.DrawExtra(extra2, extra2Length));
    picker.AddCandidates(pool, poolLength);
    while (picker.CanDraw())
        deck->Add(picker.Draw());
}

bool ConstSealedDeckBuildProfession(uint32_t skill, const uint32_t pool[], uint32_t poolLength,
                                    const uint32_t extra1[], uint32_t extra1Length, const uint32_t extra2[],
                                    uint32_t extra2Length, uint32_t seed, uint32_t count) {
    CSealedPicker picker(seed, count);
    if (extra1Length && picker.DrawExtra(extra1, extra1Length) == skill)
        return true;
    if (extra2Length && picker.DrawExtra(extra2, extra2Length) == skill)
        return true;
    picker.AddCandidates(pool, poolLength);
    // Draws return nothing but candidates, so a skill missing here cannot turn up later and the
    // drawing can be skipped.
    if (!picker.HasCandidate(skill))
        return false;
    while (picker.CanDraw()) {
        if (picker.Draw() == skill)
            return true;
    }
    return false;
}

void ConstSealedDeckBuild(TArray<uint32_t>* deck, uint32_t seed, uint32_t size, uint32_t profession,
                          bool noElites) {
    ASSERT(deck);
    ASSERT(profession <= SEALED_DECK_ALL_PROFESSIONS);
    // Seed 0 stands for no sealed deck: nothing is appended, not even the shared skills, and
    // ConstSealedDeckContainsSkill accepts every skill.
    if (!seed)
        return;
    PartSeeds seeds;
    ISealedPartSeeds(seed, &seeds);
    for (uint32_t index = 0; index < SEALED_DECK_PARTS; ++index) {
        const SealedPart& part = s_parts[index];
        if (profession != SEALED_DECK_ALL_PROFESSIONS && profession != part.profession)
            continue;
        const uint32_t eliteCount = ConstSealedDeckGetCount(size, part.profession);
        const uint32_t commonCount = ConstSealedDeckGetCount2(size, part.profession);
        // The fixed skills count towards the common part. At size 20 profession 2 has a common
        // count of 19, its two fixed skills go in first, and 17 are left to pick.
        const uint32_t added = ConstSealedDeckAddList(deck, part.fixed.length, part.fixed.ids);
        ConstSealedDeckPick(deck, part.common.ids, part.common.length, part.extra1.ids, part.extra1.length,
                            part.extra2.ids, part.extra2.length, seeds.common[index],
                            ISealedCountLess(commonCount, added));
        if (!noElites) {
            ConstSealedDeckPick(deck, part.elite.ids, part.elite.length, nullptr, 0, nullptr, 0,
                                seeds.elite[index], eliteCount);
        }
    }
    // Profession 0 matches no part in the loop, so its deck is just this list.
    if (profession == SEALED_DECK_ALL_PROFESSIONS || profession == CHAR_PROFESSION_NONE)
        ConstSealedDeckAddList(deck, arrsize(s_sharedList), s_sharedList);
}

bool ConstSealedDeckContainsSkill(uint32_t skill, uint32_t seed, uint32_t profession, bool elite) {
    if (!seed)
        return true;
    // Has to come before ISealedPartIndex, which asserts on profession 0.
    if (profession == CHAR_PROFESSION_NONE)
        return skill == s_sharedList[0] || skill == s_sharedList[1];
    const uint32_t index = ISealedPartIndex(profession);
    const SealedPart& part = s_parts[index];
    PartSeeds seeds;
    ISealedPartSeeds(seed, &seeds);
    // The elite and common parts are tested apart, so a common skill asked for with the elite flag
    // is not found even if the deck holds it.
    if (elite) {
        return ConstSealedDeckBuildProfession(skill, part.elite.ids, part.elite.length, nullptr, 0, nullptr,
                                              0, seeds.elite[index],
                                              ConstSealedDeckGetCount(SEALED_DECK_SIZE, profession));
    }
    for (uint32_t i = 0; i < part.fixed.length; ++i) {
        // The second condition keeps the SKILLS placeholder in s_fixedNone from counting as a
        // skill of the deck.
        if (part.fixed.ids[i] == skill && skill != SKILLS)
            return true;
    }
    const uint32_t count =
        ISealedCountLess(ConstSealedDeckGetCount2(SEALED_DECK_SIZE, profession), part.realFixed);
    return ConstSealedDeckBuildProfession(skill, part.common.ids, part.common.length, part.extra1.ids,
                                          part.extra1.length, part.extra2.ids, part.extra2.length,
                                          seeds.common[index], count);
}
