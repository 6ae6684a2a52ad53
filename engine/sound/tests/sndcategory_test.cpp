// Sound categories: the category file as a profile, the limits that follow
// the category scale, mute and solo, and the counts of categories made
// without a file.

#include "engine/sound/sndcategory.h"

#include "engine/sound/snd.h"
#include "engine/sound/sndseam.h"

#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"

#include "tests/support/testlog.h"
#include "tests/support/testsound.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A category file on disk, read as the program reads it.
void LoadFile(const std::string& text) {
    SndLoadCategories(TestMakeFile("SoundCategories.ini", text).c_str());
}

int32_t LimitOf(const char name[]) {
    const CSndCategory* const category = SndCategoryFind(SndKey(name));
    EXPECT_TRUE(category) << name;
    return category ? category->GetLimit() : -1;
}

// Each test from a start without categories and without a file read, also
// when the binary runs them all in one process.
class SndCategory : public testing::Test {
protected:
    void SetUp() override {
        SndCategoriesDestroy();
        SndLoadCategories(nullptr);
        ISndSetCategoryScale(1.0f);
    }
    void TearDown() override { SndCategoriesDestroy(); }
};

} // namespace

TEST_F(SndCategory, FileValuesAndDefaults) {
    TestSoundLoadCategories(
        u"[default]\nMaxSounds=6\n"
        u"[steps]\nVolume=-300\nEffects=-1200\nMinSounds=2\nMaxSounds=5\nSoundType=1\n3DMode=2\n"
        u"[plain]\n");
    const CSndCategory* const steps = SndCategoryFind(SndKey("steps"));
    ASSERT_TRUE(steps);
    EXPECT_EQ(-300, steps->GetVolume());
    EXPECT_EQ(-1200, steps->GetEffects());
    EXPECT_EQ(2, steps->GetMinSounds());
    EXPECT_EQ(5, steps->GetMaxSounds());
    EXPECT_EQ(5, steps->GetLimit());
    EXPECT_EQ(1u, steps->GetSoundType());
    EXPECT_EQ(2, steps->Get3dMode());
    EXPECT_STREQ("steps", steps->GetName());

    const CSndCategory* const plain = SndCategoryFind(SndKey("plain"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, plain->GetVolume());
    EXPECT_EQ(-10000, plain->GetEffects());
    EXPECT_EQ(4, plain->GetMinSounds());
    EXPECT_EQ(8, plain->GetMaxSounds());
    EXPECT_EQ(8, plain->GetLimit());
    EXPECT_FALSE(plain->IsSolo());
    EXPECT_FALSE(plain->IsMuted());

    // An unknown key takes the default category.
    EXPECT_EQ(SndCategoryFind(SND_KEY_DEFAULT_CATEGORY), SndCategoryGet(SndKey("unknown")));
    EXPECT_EQ(6, SndCategoryGet(SndKey("unknown"))->GetLimit());
}

// Minimum 4, maximum 8: the limit follows the scale in steps of more than
// one, so that a load hovering on a boundary does not start and stop a
// sound every frame.
TEST_F(SndCategory, LimitFollowsTheScale) {
    TestSoundLoadCategories(u"[steps]\nMinSounds=4\nMaxSounds=8\n");
    struct Step {
        float scale;
        int32_t limit;
    };
    static const Step kFalling[] = {{1.0f, 8}, {0.75f, 8}, {0.5f, 6}, {0.25f, 6}, {0.0f, 4}};
    for (const Step& step : kFalling) {
        ISndSetCategoryScale(step.scale);
        SndCategoriesUpdateLimits();
        EXPECT_EQ(step.limit, LimitOf("steps")) << step.scale;
    }
    static const Step kRising[] = {{0.3f, 4}, {0.4f, 6}, {0.6f, 6}, {0.9f, 8}};
    for (const Step& step : kRising) {
        ISndSetCategoryScale(step.scale);
        SndCategoriesUpdateLimits();
        EXPECT_EQ(step.limit, LimitOf("steps")) << step.scale;
    }
}

TEST_F(SndCategory, MuteAndSoloSilenceCategories) {
    TestSoundLoadCategories(u"[loud]\n[hushed]\nMute=1\n");
    EXPECT_EQ(8, LimitOf("loud"));
    EXPECT_EQ(0, LimitOf("hushed"));
    SndCategoriesUpdateLimits();
    EXPECT_EQ(0, LimitOf("hushed"));

    // One solo category leaves every other at 0, including those read
    // before it, from the next update on.
    TestSoundLoadCategories(u"[alone]\nSolo=1\n");
    SndCategoriesUpdateLimits();
    EXPECT_EQ(8, LimitOf("alone"));
    EXPECT_EQ(0, LimitOf("loud"));
    EXPECT_EQ(0, LimitOf("hushed"));
    SndCategoryFindOrCreate(SndKey("later"));
    SndCategoriesUpdateLimits();
    EXPECT_EQ(0, LimitOf("later"));
}

TEST_F(SndCategory, LongNameIsSkippedWithItsLine) {
    CTestLogCapture log;
    TestSoundLoadCategories(u"[ninechars]\nMaxSounds=3\n[sevench]\nMaxSounds=3\n[eightchr]\n");
    EXPECT_EQ(1u, log.CountLines("Sound: Category name 'ninechars' is longer than seven characters"));
    EXPECT_EQ(1u, log.CountLines("Sound: Category name 'eightchr' is longer than seven characters"));
    EXPECT_EQ(3, LimitOf("sevench"));
    // The first seven letters of the long names make no category.
    EXPECT_FALSE(SndCategoryFind(SndKey("ninecha")));
    EXPECT_FALSE(SndCategoryFind(SndKey("eightch")));
}

TEST_F(SndCategory, WithoutAFileCategoriesPlayFourToTwelve) {
    SndLoadCategories(nullptr);
    const CSndCategory* const made = SndCategoryGet(SndKey("any"));
    EXPECT_EQ(SndCategoryFind(SND_KEY_DEFAULT_CATEGORY), made);
    EXPECT_EQ(4, made->GetMinSounds());
    EXPECT_EQ(8, made->GetLimit());
    EXPECT_EQ(12, made->GetMaxSounds());
}

TEST_F(SndCategory, MissingFileIsLoggedAndActsAsNoFile) {
    CTestLogCapture log;
    SndLoadCategories(u"/nonexistent/folder/SoundCategories.ini");
    EXPECT_EQ(1u, log.CountLines(
                      "Sound: Failed to load category init file /nonexistent/folder/SoundCategories.ini"));
    EXPECT_EQ(12, SndCategoryFindOrCreate(SndKey("any"))->GetMaxSounds());
}

// The program names its category file by file id: the log lines name the id,
// not the path's two private-use characters.
TEST_F(SndCategory, MissingArchiveFileIsLoggedByItsId) {
    const std::u16string archivePath = TestWiden(TestGetTempDir() + "/categories.dat");
    uint32_t error = 0;
    const HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive) << error;
    FileSetDefaultArchive(archive);
    CTestLogCapture log;
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, 175192);
    SndLoadCategories(path);
    FileCloseArchive(archive);
    EXPECT_EQ(1u, log.CountLines("Profile: cannot open 0x02ac58 (error 2)"));
    EXPECT_EQ(1u, log.CountLines("Sound: Failed to load category init file 0x02ac58"));
    EXPECT_EQ(12, SndCategoryFindOrCreate(SndKey("any"))->GetMaxSounds());
}

// A file without the default section leaves sounds of unknown categories
// a category that plays nothing.
TEST_F(SndCategory, FileWithoutDefaultGivesUnknownsNoSounds) {
    LoadFile("[steps]\nMaxSounds=5\n");
    EXPECT_EQ(5, LimitOf("steps"));
    const CSndCategory* const fallback = SndCategoryGet(SndKey("unknown"));
    EXPECT_EQ(SND_KEY_DEFAULT_CATEGORY, fallback->GetKey());
    EXPECT_EQ(0, fallback->GetLimit());
    EXPECT_EQ(0, fallback->GetMaxSounds());
}

TEST_F(SndCategory, DestroyForgetsEveryCategory) {
    TestSoundLoadCategories(u"[steps]\n[alone]\nSolo=1\n");
    SndCategoriesDestroy();
    EXPECT_FALSE(SndCategoryFind(SndKey("steps")));
    // Solo went with its category.
    TestSoundLoadCategories(u"[again]\n");
    SndCategoriesUpdateLimits();
    EXPECT_EQ(8, LimitOf("again"));
}
