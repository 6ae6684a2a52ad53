// The effect, aura, glow and marker tables, feats, streak classes, music
// selections, download manifests, licence agreements and the credits.

#include "game/const/consteffect.h"
#include "game/const/tests/consttest.h"

#include "base/rtl/file.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Walks the effect tables and their smaller neighbours through the public accessors and checks
// what the rows promise: ids that equal their index, references that lead to something, and exact
// totals. The credits tests share a helper that drives the cursor-based enumeration to its end.
// Several totals are fixed numbers, so a deliberate change to the data has to be matched here.
TEST(ConstEffect, EveryEffectHoldsItsIdAndSixHaveAnAlternative) {
    unsigned alternatives = 0;
    for (uint32_t effect = 0; effect < CONST_EFFECTS; ++effect) {
        const ConstEffectData& data = *ConstEffectGet(effect);
        EXPECT_EQ(effect, data.id);
        // The comparison counts as 1 or 0, so this adds one per effect that has an alternative.
        alternatives += data.fileIdAlt != 0;
        // An alternative model stands in for a model.
        EXPECT_TRUE(data.fileIdAlt == 0 || data.fileId != 0) << effect;
    }
    EXPECT_EQ(6u, alternatives);
    // Every effect a skill starts or preloads is a model to load.
    for (const uint32_t skill : ConstTestFindSkills([](const SkillData&) { return true; })) {
        for (const uint32_t effect : ConstSkillGet(skill)->effect) {
            // CONST_EFFECTS marks an unused slot. It is one past the last effect, so handing it to
            // ConstEffectGet would end the program.
            if (effect != CONST_EFFECTS) {
                EXPECT_NE(0u, ConstEffectGet(effect)->fileId) << skill << " " << effect;
            }
        }
    }
}

TEST(ConstEffect, TheSmallTablesHoldTheirIds) {
    for (uint32_t aura = 0; aura < CONST_AURAS; ++aura)
        EXPECT_EQ(aura, ConstAuraGet(aura)->id);
    for (uint32_t glow = 0; glow < CONST_GLOWS; ++glow)
        EXPECT_EQ(glow, ConstGlowGet(glow)->id);
    for (uint32_t marker = 0; marker < CONST_NPC_BANGS; ++marker)
        EXPECT_EQ(marker, ConstNpcBangGet(marker)->id);
    for (uint32_t feat = 0; feat < CONST_FEATS; ++feat) {
        const ConstFeatData& data = *ConstFeatGetData(feat);
        EXPECT_EQ(feat, data.id);
        EXPECT_TRUE(data.value3 == 10 || data.value3 == 50 || data.value3 == 100) << feat;
        EXPECT_LE(data.nameText, CONST_TEXT_NONE);
    }
    // Only the last class is fetched, which shows that the table really reaches
    // CONST_STREAK_CLASSES entries.
    EXPECT_NE(nullptr, ConstStreakGetClass(CONST_STREAK_CLASSES - 1));
    for (uint32_t index = 0; index < CONST_MUSIC_SELECTIONS; ++index) {
        uint32_t mode = 0;
        // A start value no selection may return, so an accessor that left the output untouched is
        // caught. The mode starts at 0 for the same reason, as 4 is expected.
        uint32_t music = 0xFFFFFFFF;
        ConstMusicGetSelection(index, &mode, &music);
        EXPECT_EQ(4u, mode) << index;
        EXPECT_NE(0xFFFFFFFF, music);
    }
}

TEST(ConstManifest, TheManifestsHaveTheGamesSizes) {
    // One size per manifest, in index order. The loop reads this array by manifest number, so a
    // further manifest needs a further entry.
    const uint32_t sizes[] = {4711, 3659, 109};
    std::set<uint32_t> files;
    for (uint32_t manifest = 0; manifest < CONST_MANIFESTS; ++manifest) {
        uint32_t count = 0;
        const uint32_t* const list = ConstManifestGet(manifest, &count);
        EXPECT_EQ(sizes[manifest], count);
        for (uint32_t index = 0; index < count; ++index) {
            EXPECT_NE(0u, list[index]);
            files.insert(list[index]);
        }
    }
    // The set drops duplicates, so reaching the full sum of 8479 proves that no file is listed
    // twice, either within a manifest or across them.
    EXPECT_EQ(4711u + 3659u + 109u, files.size());
    EXPECT_EQ(381387u, ConstManifestGetTotal());
}

TEST(ConstEula, EachTerritoryHasItsAgreementInEveryLanguage) {
    std::set<FileId> files;
    for (uint32_t territory = 0; territory < CONST_EULAS; ++territory) {
        const ConstEulaData& eula = *ConstEulaGet(territory);
        EXPECT_EQ(territory, eula.territory);
        EXPECT_NE(0u, eula.version);
        for (const char16_t* const path : eula.paths) {
            const FileId file = ExtractArchiveFileId(path, nullptr);
            EXPECT_NE(0u, file);
            files.insert(file);
        }
    }
    // Holds only if each territory and language pair has a file of its own; one shared file would
    // make the set smaller.
    EXPECT_EQ(CONST_EULAS * CONST_EULA_LANGUAGES, files.size());
}

// Collects the lines of one category in the order the cursor yields them. The cursor starts at 0
// and belongs to the accessor after that.
std::vector<const ConstCreditsData*> Credits(uint32_t category) {
    std::vector<const ConstCreditsData*> lines;
    uint32_t cursor = 0;
    while (const ConstCreditsData* const line = ConstCreditsEnumCategory(category, &cursor)) {
        lines.push_back(line);
        // Stops an enumeration that never ends. The check after the loop then fails, since the
        // next call would still return a line.
        if (lines.size() > CONST_CREDITS)
            break;
    }
    // Once ended, an enumeration stays ended.
    EXPECT_EQ(nullptr, ConstCreditsEnumCategory(category, &cursor));
    return lines;
}

TEST(ConstCredits, EachCategoryEnumeratesItsLinesInTableOrder) {
    const std::vector<const ConstCreditsData*> second = Credits(2);
    const std::vector<const ConstCreditsData*> third = Credits(3);
    const std::vector<const ConstCreditsData*> fourth = Credits(4);
    EXPECT_EQ(41u, second.size());
    EXPECT_EQ(85u, third.size());
    EXPECT_EQ(83u, fourth.size());
    // The three runs are the whole table, one line after the other.
    std::vector<const ConstCreditsData*> all = second;
    all.insert(all.end(), third.begin(), third.end());
    all.insert(all.end(), fourth.begin(), fourth.end());
    // This must be an ASSERT: the loop below indexes up to CONST_CREDITS. The three runs give 41 +
    // 85 + 83 = 209 lines.
    ASSERT_EQ(CONST_CREDITS, all.size());
    for (uint32_t index = 1; index < CONST_CREDITS; ++index)
        EXPECT_EQ(all[0] + index, all[index]) << index;
    for (const ConstCreditsData* const line : all) {
        for (const uint32_t text : line->text)
            EXPECT_LE(text, CONST_TEXT_NONE);
    }
    // Categories on both sides of the used ones, and the largest value, must yield nothing instead
    // of failing.
    for (const uint32_t category : {0u, 1u, 5u, 0xFFFFFFFFu})
        EXPECT_TRUE(Credits(category).empty()) << category;
}

} // namespace
