// The maps, chapters and worlds, the world map's tiles, titles, heroes, the
// small vocabularies of observers and tournaments and the weekly rotations.

#include "game/const/constmission.h"
#include "game/const/tests/consttest.h"

#include "engine/text/text.h"

#include "base/rtl/core/clock.h"

#include "tests/support/testclock.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(ConstMission, TheGamesOwnMapsAreAsStated) {
    // Map 0 is a real record and not a block of zeros: its world, region type, party size and
    // loading image all hold values, so a lookup of id 0 must give this row.
    const ConstMissionClientData& empty = *ConstMissionGetClientData(0);
    EXPECT_EQ(0u, empty.chapter);
    EXPECT_EQ(3u, empty.world);
    EXPECT_EQ(0u, empty.region);
    EXPECT_EQ(13u, empty.regionType);
    EXPECT_EQ(0u, empty.mapX);
    EXPECT_EQ(0u, empty.mapY);
    EXPECT_EQ(1u, empty.partySize);
    EXPECT_EQ(164483u, empty.loadingImageFileId);
    // Equal level bounds of 20 admit level 20 alone. This map is also the one that passes
    // profession check A outside the run 823 to 836, tested further down.
    const ConstMissionClientData& sealed = *ConstMissionGetClientData(796);
    EXPECT_EQ(1u, sealed.regionType);
    EXPECT_EQ(4u, sealed.partySize);
    EXPECT_EQ(20u, sealed.levelMin);
    EXPECT_EQ(20u, sealed.levelMax);
    // The last map is a record like any other.
    EXPECT_NE(nullptr, ConstMissionGetClientData(MISSIONS - 1));
}

TEST(ConstMission, EveryMapBelongsToTheWorldWhoseListHoldsIt) {
    // The six sizes add up to 875. With the two maps that no list holds, that makes 877, which is
    // MISSIONS and the id the chapter test reads as no map.
    const uint32_t sizes[CONST_MAP_WORLDS] = {362, 15, 168, 183, 123, 24};
    // Maps each map id to the world whose list holds it. The elements are signed so that -1 can
    // mean that no list has named the map yet.
    std::vector<int> listed(MISSIONS, -1);
    for (uint32_t world = 0; world < CONST_MAP_WORLDS; ++world) {
        uint32_t count = 0;
        const uint32_t* const maps = ConstMissionGetWorldMissions(world, &count);
        EXPECT_EQ(sizes[world], count) << world;
        for (uint32_t index = 0; index < count; ++index) {
            // This has to stop the test, because the next lines use the list entry as an index
            // into a vector of MISSIONS elements.
            ASSERT_LT(maps[index], MISSIONS);
            // The check comes before the write: a second list would replace the first world here,
            // and the duplicate would no longer show.
            EXPECT_EQ(-1, listed[maps[index]]) << maps[index] << " is in two lists";
            listed[maps[index]] = (int)world;
        }
    }
    unsigned withoutWorld = 0;
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData& data = *ConstMissionGetClientData(map);
        // A map in no list must say so itself with CONST_MAP_WORLD_NONE. The continue keeps its -1
        // from reaching the cast below, where it would turn into 0xFFFFFFFF.
        if (listed[map] < 0) {
            EXPECT_EQ(CONST_MAP_WORLD_NONE, data.world) << map;
            ++withoutWorld;
            continue;
        }
        EXPECT_EQ((uint32_t)listed[map], data.world) << map;
    }
    EXPECT_EQ(2u, withoutWorld);
}

TEST(ConstMission, EveryMapKeepsTheTablesRules) {
    // The values that occur. 0 and 6 do not, so a plain upper bound would accept too much.
    const std::set<uint32_t> value6 = {1, 2, 3, 4, 5, 7, 8};
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData& data = *ConstMissionGetClientData(map);
        SCOPED_TRACE(map);
        EXPECT_LT(data.chapter, CHAPTERS);
        EXPECT_LE(data.region, 27u);
        EXPECT_LE(data.regionType, 21u);
        EXPECT_EQ(1u, value6.count(data.value6));
        EXPECT_TRUE(data.partySize >= 1 && data.partySize <= 12);
        // The minimum has no lower bound of its own here; it only may not exceed the full party
        // size.
        EXPECT_LE(data.partySizeMin, data.partySize);
        EXPECT_TRUE(data.levelMin == 1 || data.levelMin == 20);
        EXPECT_TRUE(data.levelMax == 10 || data.levelMax == 15 || data.levelMax == 20);
        // MISSIONS itself is allowed and means that the map has no link. The text ids below work
        // the same way, with CONST_TEXT_NONE as the largest legal value.
        EXPECT_LE(data.linkedMap, MISSIONS);
        EXPECT_LE(data.nameText, CONST_TEXT_NONE);
        EXPECT_LE(data.descriptionText, CONST_TEXT_NONE);
        // A link is mutual: the world map draws the pair from either end.
        if (data.linkedMap != MISSIONS) {
            EXPECT_EQ(map, ConstMissionGetClientData(data.linkedMap)->linkedMap);
        }
    }
}

TEST(ConstMission, ChaptersAreTheGames) {
    struct Chapter {
        // In the order firstMap, map2, map3. The last two chapters hold 877, which is MISSIONS, in
        // all three places.
        uint32_t maps[3];
        // The order counts, since the vectors are compared element by element: chapter 0 names
        // world 3 before world 0. A world may belong to several chapters, as world 0 does.
        std::vector<uint32_t> worlds;
    };
    const Chapter chapters[CHAPTERS] = {
        {{248, 315, 280}, {3, 0}}, {{55, 316, 148}, {0, 1}},     {{194, 317, 416}, {2}},
        {{449, 498, 514}, {4, 5}}, {{877, 877, 877}, {0, 2, 4}}, {{877, 877, 877}, {0, 2, 4}},
    };
    for (uint32_t chapter = 0; chapter < CHAPTERS; ++chapter) {
        const ConstMissionChapterData& data = *ConstMissionGetChapterData(chapter);
        EXPECT_EQ(chapters[chapter].maps[0], data.firstMap) << chapter;
        EXPECT_EQ(chapters[chapter].maps[1], data.map2) << chapter;
        EXPECT_EQ(chapters[chapter].maps[2], data.map3) << chapter;
        // The vector is built from the pointer and the stated count, so a wrong worldCount fails
        // here as surely as a wrong world.
        EXPECT_EQ(chapters[chapter].worlds,
                  std::vector<uint32_t>(data.worlds, data.worlds + data.worldCount));
    }
}

TEST(ConstWorld, WorldsAndTheirTilesAreTheGames) {
    const ConstWorldData& first = *ConstWorldGetData(0);
    EXPECT_EQ(16u, first.chunkCX);
    EXPECT_EQ(32u, first.chunkCY);
    EXPECT_EQ(4u, first.parchmentCX);
    EXPECT_EQ(8u, first.parchmentCY);
    const ConstWorldData& second = *ConstWorldGetData(1);
    EXPECT_EQ(4u, second.chunkCX);
    EXPECT_EQ(8u, second.chunkCY);
    EXPECT_EQ((std::vector<uint32_t>{286, 190, 1536, 1440}),
              std::vector<uint32_t>(second.rect, second.rect + 4));
    // World 7 has chunk dimensions but no tile files, which is why the tile loop below ends at
    // world 6 and the next test expects null for 7.
    EXPECT_EQ(16u, ConstWorldGetData(7)->chunkCX);
    EXPECT_EQ(32u, ConstWorldGetData(7)->chunkCY);
    for (uint32_t world = 0; world < WORLDS; ++world)
        EXPECT_EQ(CONST_WORLD_CHUNK_SIZE, ConstWorldGetData(world)->chunkSize) << world;

    // Each layer's tiles, row by row, each its own file.
    const uint32_t chunks[] = {512, 32, 192, 32, 192, 32, 128};
    const uint32_t parchments[] = {32, 2, 12, 8, 12, 8, 8};
    const uint32_t satellites[] = {8, 2, 4, 2, 4, 2, 8};
    // Collects the file ids of all layers and worlds together, while total counts the lookups. The
    // two agree at the end only if no file is used twice: 1120 chunks, 82 parchments and 30
    // satellites make 1232.
    std::set<uint32_t> files;
    unsigned total = 0;
    for (int world = 0; world < 7; ++world) {
        const ConstWorldData& data = *ConstWorldGetData(world);
        struct Layer {
            // The three getters share this signature, so one loop can check all the layers.
            const uint32_t* (*get)(int, ConstWorldTile);
            uint32_t cx, cy, count;
        };
        const Layer layers[] = {
            {ConstWorldMapGetChunkFile, data.chunkCX, data.chunkCY, chunks[world]},
            {ConstWorldMapGetParchmentFile, data.parchmentCX, data.parchmentCY, parchments[world]},
            {ConstWorldMapGetSatelliteFile, data.satelliteCX, data.satelliteCY, satellites[world]},
        };
        for (const Layer& layer : layers) {
            // The dimensions come from the world's record and the count from the list above, for
            // example 16 * 32 = 512 chunks for world 0.
            EXPECT_EQ(layer.count, layer.cx * layer.cy) << world;
            const uint32_t* const origin = layer.get(world, {0, 0});
            for (uint32_t y = 0; y < layer.cy; ++y) {
                for (uint32_t x = 0; x < layer.cx; ++x) {
                    const uint32_t* const file = layer.get(world, {x, y});
                    // Compares addresses, not file ids: a layer must be one contiguous array in
                    // row order. In world 1, four chunks wide, tile {1, 2} is entry 2 * 4 + 1 = 9.
                    EXPECT_EQ(origin + y * layer.cx + x, file);
                    files.insert(*file);
                    ++total;
                }
            }
        }
    }
    EXPECT_EQ(total, files.size());
    // An entry left at zero would show up as file id 0.
    EXPECT_EQ(0u, files.count(0));
    // The parchment tile {3, 7} of world 0 is its last, entry 31.
    EXPECT_EQ(ConstWorldMapGetParchmentFile(0, {0, 0}) + 31, ConstWorldMapGetParchmentFile(0, {3, 7}));
}

TEST(ConstWorld, WorldsWithoutTilesAnswerNullWithoutLookingAtTheTile) {
    // The world is passed as a signed number, so negative values must be turned away as well as
    // those past the last world with tiles.
    for (const int world : {7, 8, -1, -100}) {
        // Tile {1000, 1000} lies outside the layers of the worlds tested above, so the answer has
        // to depend on the world alone.
        EXPECT_EQ(nullptr, ConstWorldMapGetChunkFile(world, {1000, 1000})) << world;
        EXPECT_EQ(nullptr, ConstWorldMapGetParchmentFile(world, {1000, 1000})) << world;
        EXPECT_EQ(nullptr, ConstWorldMapGetSatelliteFile(world, {1000, 1000})) << world;
    }
}

TEST(ConstMission, TitlesAndHeroesHoldTheirIds) {
    for (uint32_t title = 0; title < CONST_TITLES; ++title) {
        // The id stored in a row must equal its index, which catches a row that was inserted or
        // dropped in the middle of the table.
        EXPECT_EQ(title, ConstTitleGetClientData(title)->id);
        EXPECT_LE(ConstTitleGetClientData(title)->nameText, CONST_TEXT_NONE);
    }
    const std::set<uint32_t> prices = {3000, 6000, 7777, 10000, 999999};
    for (uint32_t hero = 0; hero < HEROES; ++hero) {
        const ConstHeroData& data = *ConstHeroGetClientData(hero);
        EXPECT_EQ(hero, data.id);
        EXPECT_EQ(1u, prices.count(data.price)) << hero;
    }
    // Hero 0 has no texts at all, yet its id and price are held to the same rules as the others in
    // the loop above.
    const ConstHeroData& none = *ConstHeroGetClientData(0);
    EXPECT_EQ(CONST_TEXT_NONE, none.nameText);
    EXPECT_EQ(CONST_TEXT_NONE, none.text2);
    EXPECT_EQ(CONST_TEXT_NONE, none.descriptionText);
}

TEST(ConstMission, OnlyTheStatedMapsSkipTheProfessionCheck) {
    // The loop includes MISSIONS, the value that stands for no map, and both checks must answer
    // false for it.
    for (uint32_t map = 0; map <= MISSIONS; ++map) {
        EXPECT_EQ(map == 796 || (map >= 823 && map <= 836), ConstMapSkipsProfessionCheckA(map)) << map;
        EXPECT_EQ(map >= 721 && map <= 725, ConstMapSkipsProfessionCheckB(map)) << map;
    }
}

TEST(ConstMission, MatchTypesOutsideTheGamesHaveNoText) {
    for (uint32_t type = 0; type < 200; ++type) {
        // Two separate runs have texts. Type 0, the gap from 25 to 99 and everything from 103 on
        // must give CONST_TEXT_NONE.
        const bool named = (type >= 1 && type <= 24) || (type >= 100 && type <= 102);
        EXPECT_EQ(named, ConstObserveGetTypeText(type) != CONST_TEXT_NONE) << type;
    }
    EXPECT_EQ(CONST_TEXT_NONE, ConstObserveGetTypeText(0xFFFFFFFF));
}

// The minute count's clock: file time in 100 ns units since 1601.
uint64_t FileTimeOfMinute(uint32_t minute) {
    // 210379680 is the number of minutes from 1601 to minute 0, and a minute has 600000000 units.
    // The cast comes first because the product does not fit in 32 bits.
    return ((uint64_t)minute + 210379680u) * 600000000u;
}

class ConstWeekly : public ::testing::Test {
protected:
    // The test clock is shared by the tests, so it is reset to a known state before it is
    // installed, and removed afterwards so that later tests do not read it.
    void SetUp() override {
        TestClock().Reset(1000, 0);
        TestClock().Install();
    }
    void TearDown() override { TestClock().Remove(); }
};

TEST_F(ConstWeekly, TheRotationsTurnOnMondaysAtThreeInTheAfternoon) {
    const uint32_t primary[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
    const uint32_t secondary[] = {28, 9, 14, 92, 6, 30};
    // 222660 minutes are 22 whole weeks and 15 hours, so the turn falls at 15:00 on the weekday of
    // minute 0.
    const uint32_t first = 222660;
    // Cycles of 9 and 6 weeks meet again after 18, so 20 weeks cover each pairing and the wrap of
    // both lists. Week 10, for example, gives primary[1] = 130 and secondary[4] = 6.
    for (uint32_t week = 0; week < 20; ++week) {
        // The first and the last minute of the week, since a week has 10080 minutes. A turn that
        // came one minute early or late would fail.
        for (const uint32_t minute : {first + week * 10080, first + week * 10080 + 10079}) {
            TestClock().SetFileTime(FileTimeOfMinute(minute));
            // Proves the conversion to file time first, so that a failure below is about the
            // rotation and not about the clock.
            ASSERT_EQ(minute, TimeGetMinutes());
            EXPECT_EQ(primary[week % 9], ConstEventGetWeeklyPrimary()) << minute;
            EXPECT_EQ(secondary[week % 6], ConstEventGetWeeklySecondary()) << minute;
        }
    }
    // Before the first week the unsigned count is very large and still
    // picks an entry: 0xFFFFFFFF / 10080 is week 426088.
    TestClock().SetFileTime(FileTimeOfMinute(first - 1));
    // 426088 leaves 1 when divided by 9 and 4 when divided by 6, so the entries are 130 and 6.
    EXPECT_EQ(primary[426088 % 9], ConstEventGetWeeklyPrimary());
    EXPECT_EQ(secondary[426088 % 6], ConstEventGetWeeklySecondary());
    TestClock().SetFileTime(FileTimeOfMinute(first + 9 * 10080));
    EXPECT_EQ(12u, ConstEventGetWeeklyPrimary());
}

TEST(ConstTournament, TheStatusLineNamesTheStateAndBothNumbers) {
    // States 5 and 6 share their text with the last row, which stands for a state outside the
    // range.
    const uint32_t texts[] = {73504, 73499, 73500, 73501, 73497, 73496, 73496, 73496};
    for (uint32_t state = 0; state < std::size(texts); ++state) {
        // The last row is asked with the largest 32-bit value instead of 7, so the state cannot be
        // used as an index unchecked.
        const uint32_t probe = state == 7 ? 0xFFFFFFFF : state;
        // Both results are copied into strings, so the comparison is of the coded text and not of
        // two pointers.
        const std::u16string made(ConstTournamentFormatStatus(probe, 17, 4));
        const std::u16string expected(
            TextEncodeParams(texts[state], TEXT_PARAM_NUMBER1, 17, TEXT_PARAM_NUMBER2, 4, 0));
        EXPECT_EQ(expected, made) << state;
    }
    TextReleaseTempBuffers();
}

} // namespace
