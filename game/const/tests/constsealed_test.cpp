// Sealed decks: the generator's exact sequence, the counts the table states,
// the builder against the membership test for every skill, and the picking
// against a slow picking written here from the same rules.

#include "game/const/constsealed.h"
#include "game/const/constskill.h"

#include "base/rtl/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Park-Miller with multiplier 48271 in Schrage's form over the state read
// as a signed 32-bit number; a negative result gains 2^31 and 0 becomes the
// default seed.
class CReferenceLcg {
public:
    // Seed 0 is replaced before the first draw, because a zero state would only produce zero
    // again.
    explicit CReferenceLcg(uint32_t seed) : m_state(seed ? seed : 123459876u) {}
    uint32_t Next() {
        // A seed from 0x80000000 up becomes negative here. Division truncates toward zero, so
        // quotient and remainder are negative too: 0xFFFFFFFF is -1 and gives t = -48271.
        const int64_t s = (int32_t)m_state;
        // The constants split the modulus: 48271 * 44488 + 3399 = 2^31 - 1. The 64-bit type leaves
        // room for both products.
        int64_t t = 48271 * (s % 44488) - 3399 * (s / 44488);
        if (t < 0)
            t += 2147483648ll;
        // The stored state is also the value returned, so one state determines the rest of the
        // sequence.
        m_state = t ? (uint32_t)t : 123459876u;
        return m_state;
    }

private:
    uint32_t m_state;
};

TEST(ConstSealedTest, GeneratorFollowsTheParkMillerFormula) {
    CLcgRandom zero;
    zero.Seed(0);
    // Worked through: 123459876 is 2775 * 44488 + 5676, and 48271 * 5676 - 3399 * 2775 =
    // 264553971.
    EXPECT_EQ(zero.Next(), 264553971u);
    // The last four of these lie at or beside the sign boundary or above it, where the signed
    // reading of the state matters.
    for (uint32_t seed : {1u, 2u, 12345u, 0x7FFFFFFEu, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        CLcgRandom random;
        random.Seed(seed);
        CReferenceLcg reference(seed);
        // The first wrong draw ends the test, since both generators feed on their own output and
        // the draws after it would differ as well.
        for (int draw = 0; draw < 2000; ++draw)
            ASSERT_EQ(random.Next(), reference.Next()) << "seed " << seed << " draw " << draw;
    }
}

std::vector<uint32_t> Build(uint32_t seed, uint32_t size, uint32_t profession, bool noElites) {
    // A new array for each call, so that decks built one after the other do not run together.
    TArray<uint32_t> deck;
    ConstSealedDeckBuild(&deck, seed, size, profession, noElites);
    return std::vector<uint32_t>(deck.begin(), deck.end());
}

// The order in which a deck for all professions holds its parts. The other tests use it simply as
// a list of professions 1 to 10.
constexpr uint32_t s_partOrder[] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
// 0xFFFFFFFF and 3000000000 enter the generator as negative numbers. Zero is left out because it
// builds no deck and has a test of its own.
constexpr uint32_t s_seeds[] = {1, 77, 0x12345678, 0xFFFFFFFF, 3000000000u};

TEST(ConstSealedTest, CountsFollowTheTableAtSizeTwentyAndAQuarterOtherwise) {
    struct Case {
        uint32_t profession;
        uint32_t elite;
        uint32_t common;
    };
    // The common count includes the fixed skills: profession 2 has 19, of which two are fixed and
    // 17 are drawn.
    const Case cases[] = {{7, 3, 17}, {5, 5, 20}, {4, 5, 20},  {6, 5, 20}, {3, 4, 16},
                          {1, 3, 17}, {2, 4, 19}, {10, 3, 17}, {8, 4, 16}, {9, 3, 17}};
    for (const Case& c : cases) {
        EXPECT_EQ(ConstSealedDeckGetCount(20, c.profession), c.elite) << c.profession;
        EXPECT_EQ(ConstSealedDeckGetCount2(20, c.profession), c.common) << c.profession;
        // Away from size 20 the profession plays no part. The elite count is a quarter rounded
        // down and the rest is common: 12 gives 3 and 9, 21 gives 5 and 16.
        EXPECT_EQ(ConstSealedDeckGetCount(12, c.profession), 3u);
        EXPECT_EQ(ConstSealedDeckGetCount2(12, c.profession), 9u);
        EXPECT_EQ(ConstSealedDeckGetCount(21, c.profession), 5u);
        EXPECT_EQ(ConstSealedDeckGetCount2(21, c.profession), 16u);
    }
    for (uint32_t seed : s_seeds) {
        // Profession 3: no fixed skill, 16 common and 4 elite picks.
        EXPECT_EQ(Build(seed, 20, 3, true).size(), 16u);
        EXPECT_EQ(Build(seed, 20, 3, false).size(), 20u);
        // Profession 2: its two fixed skills first, then 17 common picks.
        const std::vector<uint32_t> two = Build(seed, 20, 2, true);
        // Stops the test on a wrong size, because the next lines read the first two elements.
        ASSERT_EQ(two.size(), 19u);
        EXPECT_EQ(two[0], 446u);
        EXPECT_EQ(two[1], 3068u);
        // The 19 common skills and profession 2's four elite picks make 23, so a deck of size 20
        // can hold more than 20 skills.
        EXPECT_EQ(Build(seed, 20, 2, false).size(), 23u);
        // Size 12: 3 elite and 9 common, the fixed skills among the 9.
        for (uint32_t profession : s_partOrder)
            EXPECT_EQ(Build(seed, 12, profession, false).size(), 12u) << profession;
    }
}

TEST(ConstSealedTest, AllProfessionsHoldTheTenPartsInOrderThenTheSharedSkills) {
    for (uint32_t seed : s_seeds) {
        std::vector<uint32_t> expected;
        for (uint32_t profession : s_partOrder) {
            // Each part is built alone from the same seed and must equal its stretch of the full
            // deck. A part therefore depends on seed and profession only, not on the draws of the
            // parts before it.
            const std::vector<uint32_t> part = Build(seed, 20, profession, false);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        // Skills 0 and 2 are the shared ones. They come after all ten parts, and they are all that
        // is built for CHAR_PROFESSION_NONE.
        expected.push_back(0);
        expected.push_back(2);
        EXPECT_EQ(Build(seed, 20, SEALED_DECK_ALL_PROFESSIONS, false), expected);
        EXPECT_EQ(Build(seed, 20, CHAR_PROFESSION_NONE, false), (std::vector<uint32_t>{0, 2}));
        const std::vector<uint32_t> all = Build(seed, 20, SEALED_DECK_ALL_PROFESSIONS, false);
        EXPECT_EQ(std::set<uint32_t>(all.begin(), all.end()).size(), all.size()) << "a skill drawn twice";
        EXPECT_EQ(all, Build(seed, 20, SEALED_DECK_ALL_PROFESSIONS, false));
    }
    // Guards against a builder that ignores its seed, which the comparisons above would not
    // notice.
    EXPECT_NE(Build(1, 20, 7, false), Build(2, 20, 7, false));
}

TEST(ConstSealedTest, SeedZeroBuildsNothingAndHoldsEverySkill) {
    EXPECT_TRUE(Build(0, 20, SEALED_DECK_ALL_PROFESSIONS, false).empty());
    EXPECT_TRUE(Build(0, 12, 3, false).empty());
    // SKILLS is one past the last id. With seed 0 the answer must be true even for it, so the seed
    // decides before the skill does.
    for (uint32_t skill : {0u, 1u, 500u, SKILLS - 1, SKILLS}) {
        for (uint32_t profession = 0; profession <= 10; ++profession) {
            EXPECT_TRUE(ConstSealedDeckContainsSkill(skill, 0, profession, false));
            EXPECT_TRUE(ConstSealedDeckContainsSkill(skill, 0, profession, true));
        }
    }
}

TEST(ConstSealedTest, MembershipAgreesWithTheBuiltDeckForEverySkill) {
    for (uint32_t seed : s_seeds) {
        for (uint32_t profession : s_partOrder) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " profession " << profession);
            // Leaving out the elites gives the common part by itself, and the whole deck begins
            // with that same part. Its length therefore marks where the elite skills start.
            const std::vector<uint32_t> commonPart = Build(seed, 20, profession, true);
            const std::vector<uint32_t> whole = Build(seed, 20, profession, false);
            const std::set<uint32_t> common(commonPart.begin(), commonPart.end());
            const std::set<uint32_t> elite(whole.begin() + (ptrdiff_t)commonPart.size(), whole.end());
            for (uint32_t skill = 0; skill < SKILLS; ++skill) {
                // The last argument selects the part to search: false asks about the common skills
                // only, true about the elite ones only. An elite skill of the deck must answer
                // false here.
                ASSERT_EQ(ConstSealedDeckContainsSkill(skill, seed, profession, false),
                          common.count(skill) == 1)
                    << "skill " << skill;
                ASSERT_EQ(ConstSealedDeckContainsSkill(skill, seed, profession, true),
                          elite.count(skill) == 1)
                    << "skill " << skill;
            }
        }
        for (uint32_t skill = 0; skill < SKILLS; ++skill)
            ASSERT_EQ(ConstSealedDeckContainsSkill(skill, seed, CHAR_PROFESSION_NONE, false),
                      skill == 0 || skill == 2);
    }
}

// The picking as the rules state it, on the test's own lists.
std::vector<uint32_t> SlowPick(const std::vector<uint32_t>& pool, const std::vector<uint32_t>& extra1,
                               const std::vector<uint32_t>& extra2, uint32_t seed, uint32_t count) {
    CReferenceLcg random(seed);
    std::vector<uint32_t> deck;
    std::vector<uint32_t> candidates;
    // Signed, because each non-empty extra list takes one pick whatever the count: with count 0
    // and two lists it ends at -2, and an unsigned number would wrap and draw on.
    int remaining = (int)count;
    for (const std::vector<uint32_t>* extra : {&extra1, &extra2}) {
        if (extra->empty())
            continue;
        const size_t k = random.Next() % extra->size();
        deck.push_back((*extra)[k]);
        --remaining;
        // The extras that were not drawn go ahead of the pool and keep their order. Later draws
        // are indices into this list, so another order would give another deck.
        for (size_t i = 0; i < extra->size(); ++i) {
            if (i != k)
                candidates.push_back((*extra)[i]);
        }
    }
    candidates.insert(candidates.end(), pool.begin(), pool.end());
    // The deck ends short when the candidates run out: for count 80, the 60 pool skills and 8
    // extras give 68.
    while (remaining > 0 && !candidates.empty()) {
        const size_t k = random.Next() % candidates.size();
        deck.push_back(candidates[k]);
        // Erasing keeps the remaining candidates in order. Moving the last one into the gap would
        // change what the following draws select.
        candidates.erase(candidates.begin() + (ptrdiff_t)k);
        --remaining;
    }
    return deck;
}

TEST(ConstSealedTest, PickingMatchesASlowPickingAndTheSingleSkillTest) {
    std::vector<uint32_t> pool;
    // The values 100, 103 and so on up to 277 share none with the extra lists, so a value tells
    // which list it came from.
    for (uint32_t i = 0; i < 60; ++i)
        pool.push_back(100 + 3 * i);
    const std::vector<uint32_t> extra1 = {7, 8, 9, 10, 11};
    const std::vector<uint32_t> extra2 = {20, 21, 22};
    const std::vector<uint32_t> none;
    for (uint32_t seed : {1u, 99u, 0xCAFEF00Du}) {
        for (uint32_t count : {0u, 1u, 2u, 5u, 17u, 80u}) {
            // The extra lists are either both empty or both filled, which covers the paths with
            // and without forced draws.
            for (const auto* lists : {&none, &extra1}) {
                const std::vector<uint32_t>& x1 = *lists;
                const std::vector<uint32_t>& x2 = lists == &none ? none : extra2;
                SCOPED_TRACE(testing::Message() << seed << " " << count << " " << x1.size());
                TArray<uint32_t> deck;
                ConstSealedDeckPick(&deck, pool.data(), (uint32_t)pool.size(), x1.data(), (uint32_t)x1.size(),
                                    x2.data(), (uint32_t)x2.size(), seed, count);
                const std::vector<uint32_t> picked(deck.begin(), deck.end());
                EXPECT_EQ(picked, SlowPick(pool, x1, x2, seed, count));
                // Ids 0 to 299 take in all three lists and the gaps between them, so skills that
                // must not be found are asked for too.
                for (uint32_t skill = 0; skill < 300; ++skill) {
                    const bool inDeck = std::find(picked.begin(), picked.end(), skill) != picked.end();
                    // Despite its name this builds no deck for the caller: it answers whether one
                    // skill would be picked from the same lists, seed and count.
                    EXPECT_EQ(ConstSealedDeckBuildProfession(skill, pool.data(), (uint32_t)pool.size(),
                                                             x1.data(), (uint32_t)x1.size(), x2.data(),
                                                             (uint32_t)x2.size(), seed, count),
                              inDeck)
                        << "skill " << skill;
                }
            }
        }
    }
}

TEST(ConstSealedTest, SmallDecksNeverWrapTheirCounts) {
    // Size 1: no elite and one common slot, which profession 2's two fixed
    // skills already fill; profession 7's extra draws stand beside its fixed
    // skill even past the count.
    EXPECT_EQ(Build(5, 1, 2, false), (std::vector<uint32_t>{446, 3068}));
    // A quarter of 2 rounds down to 0 elites. The fixed skill and two extra draws make 3, one more
    // than the size asked for.
    EXPECT_EQ(Build(5, 2, 7, false).size(), 3u);
    EXPECT_EQ(Build(5, 0, 3, false).size(), 0u);
    TArray<uint32_t> deck;
    // SKILLS marks an unused place in a list. It counts toward the length of 4 passed in, but is
    // neither added nor included in the returned count.
    const uint32_t list[] = {SKILLS, 5, SKILLS, 6};
    EXPECT_EQ(ConstSealedDeckAddList(&deck, 4, list), 2u);
    ASSERT_EQ(deck.Count(), 2u);
    EXPECT_EQ(deck[0], 5u);
    EXPECT_EQ(deck[1], 6u);
}

} // namespace
