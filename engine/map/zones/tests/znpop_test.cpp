// Population over terrains from the map writer: the same placements on
// every run, the slot patterns, the ground, water, tile and slope tests,
// scales, the coarser levels' clearance and collect mode over a whole map.

#include "engine/map/zones/tests/zntestkit.h"

#include "base/rtl/crc.h"
#include "base/rtl/core/str.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trn.h"
#include "engine/model/model.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Water far below the flat ground (up is -z): every dry model grows.
constexpr float kDry = 1000.0f;

class ZnPopTest : public ::testing::Test {
protected:
    void SetUp() override { ZnSetDetail(1); }
    void TearDown() override {
        if (zones)
            ZnDestroy(zones);
        if (terrain)
            TrnDestroy(terrain);
    }

    // A map of cells x cells terrain cells from the origin.
    void Make(const MapGenTerrain& ground) {
        const float side = 96.0f * (float)ground.dimsX;
        const float rect[4] = {0.0f, 0.0f, side, side};
        const MapGenBytes block = MapGenTerrainBlock(ground);
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        terrain =
            TrnImport({0.0f, 0.0f, side, side}, 0, (uint32_t)block.size(), block.data(), u"", &progress);
        ASSERT_TRUE(terrain);
        zones = ZnCreate(rect, 0);
        ZnSetTerrain(zones, terrain);
        for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L)
            ZnMapSetRing(zones, L, 0, 0);
    }
    void MakeFlat(uint32_t cells = 64) { Make(MapGenTerrainFlat(cells, cells)); }

    std::vector<ZonePlacement> Cell(uint32_t level, int32_t cx, int32_t cy, uint32_t* mask = nullptr) {
        uint32_t count = 0;
        const ZonePlacement* first = nullptr;
        ZnMapGetCell(zones, level, cx, cy, &count, &first, mask);
        return std::vector<ZonePlacement>(first, first + count);
    }

    std::vector<ZonePlacement> Populate(uint32_t level, int32_t cx, int32_t cy, uint32_t* mask = nullptr) {
        ZnPopulateCell(zones, level, cx, cy);
        return Cell(level, cx, cy, mask);
    }

    void Release(uint32_t level, int32_t cx, int32_t cy) {
        const int32_t rect[4] = {cx, cy, cx + 1, cy + 1};
        ZnMapReleaseRect(zones, level, rect);
    }

    // A definition of one layer and a zone of it over the rectangle.
    IZones::Zone* Grow(const ZnTestLayer& layer, float x0, float y0, float x1, float y1, float water = kDry,
                       uint8_t seed = 7) {
        ZnTestDef def;
        def.layers = {layer};
        const ZoneDef* const made = ZnTestMakeDef(zones, def);
        EXPECT_TRUE(made);
        return ZnTestMakeZone(zones, made->id, ZnTestRect(x0, y0, x1, y1), seed, water);
    }

    // A zone around level-2 cell (cx, cy) and a margin: pattern 4 moves the
    // slots up to 441 units into the cell, past its east and north sides.
    IZones::Zone* GrowCell(const ZnTestLayer& layer, int32_t cx, int32_t cy, float water = kDry) {
        return Grow(layer, 384.0f * cx - 200.0f, 384.0f * cy - 200.0f, 384.0f * (cx + 1) + 200.0f,
                    384.0f * (cy + 1) + 200.0f, water);
    }

    std::vector<ZonePlacementInfo> Collect(uint32_t minLevel, bool skipZero = false) {
        TArray<ZonePlacementInfo> found;
        ZoneGetPlacements(zones, minLevel, skipZero, &found);
        return std::vector<ZonePlacementInfo>(found.begin(), found.end());
    }

    CTerrain* terrain = nullptr;
    MapZones* zones = nullptr;
};

bool SameBits(const ZonePlacement& a, const ZonePlacement& b) {
    return a.modelIndex == b.modelIndex && a.level == b.level &&
           !memcmp(&a.position, &b.position, sizeof a.position) && !memcmp(&a.row2, &b.row2, sizeof a.row2) &&
           !memcmp(&a.row3, &b.row3, sizeof a.row3) && !memcmp(&a.scale, &b.scale, sizeof a.scale);
}

TEST_F(ZnPopTest, ACellGrowsTheSameEveryTime) {
    MakeFlat();
    ZnTestLayer layer;
    layer.pattern = 0;
    layer.density = 0.8f;
    layer.scaleVariation = 0.3f;
    layer.models = {u"a.mdl", u"b.mdl", u"c.mdl"};
    layer.weights = {0.2f, 0.7f, 1.0f};
    layer.flags = {0, ZONE_MODEL_ALIGN_NORMAL, ZONE_MODEL_ALIGN_BLEND};
    Grow(layer, 100, 100, 5000, 5000);
    ZnSetCollect(zones, nullptr, false);
    TArray<ZonePlacementInfo> sink;
    ZnSetCollect(zones, &sink, false);
    uint32_t placed = 0;
    for (int32_t cy = 0; cy < 12; ++cy) {
        for (int32_t cx = 0; cx < 12; ++cx) {
            uint32_t mask1 = 0, mask2 = 0;
            const std::vector<ZonePlacement> first = Populate(2, cx, cy, &mask1);
            Release(2, cx, cy);
            EXPECT_TRUE(Cell(2, cx, cy).empty());
            const std::vector<ZonePlacement> second = Populate(2, cx, cy, &mask2);
            Release(2, cx, cy);
            ASSERT_EQ(first.size(), second.size());
            EXPECT_EQ(mask1, mask2);
            for (size_t i = 0; i < first.size(); ++i)
                EXPECT_TRUE(SameBits(first[i], second[i])) << cx << ", " << cy << " slot " << i;
            placed += (uint32_t)first.size();
        }
    }
    ZnSetCollect(zones, nullptr, false);
    EXPECT_GT(placed, 100u);
    EXPECT_LT(placed, 144u * 5) << "density 0.8 leaves slots free";
}

TEST_F(ZnPopTest, DensityAndTheFullPattern) {
    MakeFlat();
    ZnTestLayer none;
    none.density = 0.0f;
    Grow(none, 0, 0, 1536, 1536);
    EXPECT_TRUE(Populate(2, 1, 1).empty()) << "density 0";

    ZnTestLayer full;
    full.size = 20.0f;
    Grow(full, 2000, 2000, 4000, 4000);
    uint32_t mask = 0;
    const std::vector<ZonePlacement> run = Populate(2, 6, 6, &mask);
    ASSERT_EQ(5u, run.size());
    EXPECT_EQ(0x1Fu, mask);
    // Pattern 4: every slot at its place, moved by the whole jitter.
    const float slots[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
    const float jitter = 384.0f * 0.4f - 2.0f * 20.0f;
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(2304.0f + 384.0f * slots[i][0] + (jitter + 20.0f), run[i].position.x) << i;
        EXPECT_EQ(2304.0f + 384.0f * slots[i][1] + (jitter + 20.0f), run[i].position.y) << i;
        EXPECT_EQ(0.0f, run[i].position.z) << "the flat ground";
        EXPECT_EQ(1.0f, run[i].scale);
        EXPECT_EQ(-1.0f, run[i].row3.z);
    }

    // A layer without models picks none, whatever its density.
    ZnTestLayer empty;
    empty.models.clear();
    empty.weights.clear();
    empty.flags.clear();
    CTestLogCapture log;
    Grow(empty, 4500, 4500, 6000, 6000);
    EXPECT_TRUE(Populate(2, 13, 13).empty());
}

// A cell wholly inside by its raster places without asking the tree: here
// the raster says inside where the polygon is not.
TEST_F(ZnPopTest, InsideCellsNeverAskTheTree) {
    MakeFlat();
    ZnTestDef def;
    const ZoneDef* const made = ZnTestMakeDef(zones, def);
    const std::vector<Coord2f> sliver = {{768, 768}, {768, 1152}, {780, 768}};
    ZoneDesc desc = {};
    desc.defId = made->id;
    desc.vertexCount = 3;
    desc.vertices = sliver.data();
    desc.waterLevel = kDry;
    desc.rasterOffset = 0;
    const int32_t rect[4] = {4, 4, 8, 6};
    std::copy(rect, rect + 4, desc.rasterRect);
    ASSERT_TRUE(ZnZoneCreate(zones, desc));
    const uint8_t codes[2] = {0xFF, 0xFF};
    ZnZonesSetRaster(zones, codes, 2);
    EXPECT_EQ(5u, Populate(2, 2, 2).size()) << "class 3: no disc test";
    const uint8_t border[2] = {0x55, 0x55};
    ZnZonesSetRaster(zones, border, 2);
    Release(2, 2, 2);
    EXPECT_TRUE(Populate(2, 2, 2).empty()) << "class 1: the tree keeps the discs out";
}

// Flat ground at z 0; up is -z.
TEST_F(ZnPopTest, WaterLevelTests) {
    MakeFlat();
    struct Case {
        uint32_t flags;
        float water;
        bool grows;
    };
    const Case cases[] = {
        {0, 16.0f, true},
        {0, 15.5f, false},
        {ZONE_MODEL_UNDER_WATER, 0.0f, true},
        {ZONE_MODEL_UNDER_WATER, 1.0f, false},
        {ZONE_MODEL_ON_WATER, 0.0f, true},
        {ZONE_MODEL_ON_WATER, 0.5f, false},
        {ZONE_MODEL_DEEP_WATER, -120.0f, true},
        {ZONE_MODEL_DEEP_WATER, -119.0f, false},
        {ZONE_MODEL_NO_HEIGHT_TEST, -5000.0f, true},
    };
    int32_t i = 0;
    for (const Case& c : cases) {
        const int32_t cx = 1 + 3 * (i % 4);
        const int32_t cy = 1 + 3 * (i / 4);
        ++i;
        ZnTestLayer layer;
        layer.flags = {c.flags};
        GrowCell(layer, cx, cy, c.water);
        const std::vector<ZonePlacement> run = Populate(2, cx, cy);
        EXPECT_EQ(c.grows ? 5u : 0u, run.size()) << "flags " << c.flags << " water " << c.water;
        if (c.grows && (c.flags & ZONE_MODEL_ON_WATER)) {
            EXPECT_EQ(c.water, run[0].position.z) << "on the water, not the ground";
        }
    }
}

TEST_F(ZnPopTest, TileTypes) {
    MapGenTerrain ground = MapGenTerrainFlat(64, 64);
    ground.tileTypes = {0, 1, 2};
    ground.tileFlags = {0, 0x2, 0x40};
    // Tile 1 (flag 0x2) under cell (1, 1) of level 2 and its slots, tile 2
    // (flag 0x40) under (5, 1), tile 0 under (3, 1). Vertex rows run from
    // the north edge.
    for (uint32_t row = 48; row < 64; ++row)
        for (uint32_t x = 0; x < 64; ++x) {
            if (x < 12)
                ground.tileIds[row * 64 + x] = 1;
            if (x >= 19 && x < 29)
                ground.tileIds[row * 64 + x] = 2;
        }
    Make(ground);
    struct Case {
        int32_t cx;
        uint32_t flags;
        uint32_t grows;
    };
    const Case cases[] = {
        {1, ZONE_MODEL_NO_HEIGHT_TEST, 0},
        {1, ZONE_MODEL_NO_HEIGHT_TEST | ZONE_MODEL_SPECIAL_TILES, 5},
        {3, ZONE_MODEL_NO_HEIGHT_TEST | ZONE_MODEL_MARKED_TILES, 0},
        {5, ZONE_MODEL_NO_HEIGHT_TEST | ZONE_MODEL_MARKED_TILES, 5},
    };
    for (const Case& c : cases) {
        ZnTestLayer layer;
        layer.flags = {c.flags};
        IZones::Zone* const zone = GrowCell(layer, c.cx, 1);
        Release(2, c.cx, 1);
        EXPECT_EQ(c.grows, Populate(2, c.cx, 1).size()) << "cell " << c.cx << " flags " << c.flags;
        ZnDefRelease(zone->def); // the next case's zone alone grows here
        zone->def = nullptr;
    }
}

TEST_F(ZnPopTest, ScalesThatOnlyShrink) {
    MakeFlat();
    ZnTestLayer layer;
    layer.pattern = 0;
    layer.scaleVariation = 0.5f;
    layer.flags = {ZONE_MODEL_NO_HEIGHT_TEST | ZONE_MODEL_SHRINK_ONLY};
    Grow(layer, 0, 0, 6144, 6144);
    std::set<float> seen;
    for (int32_t cy = 1; cy < 15; ++cy)
        for (int32_t cx = 1; cx < 15; ++cx)
            for (const ZonePlacement& p : Populate(2, cx, cy)) {
                EXPECT_GE(p.scale, 0.5f);
                EXPECT_LE(p.scale, 1.0f);
                const float steps = p.scale / 0.004f;
                EXPECT_NEAR(steps, std::round(steps), 1e-3) << p.scale;
                seen.insert(p.scale);
            }
    EXPECT_GT(seen.size(), 20u);
}

TEST_F(ZnPopTest, SlopesAndTheirOrientation) {
    MapGenTerrain ground = MapGenTerrainFlat(64, 64);
    // A ramp rising 3 units per unit eastward from column 32: about 72
    // degrees; flat to the west.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 32; x < 64; ++x)
            ground.heights[y * 64 + x] = -(int32_t)(x - 32) * 288;
    Make(ground);
    struct Case {
        int32_t cx;
        uint32_t flags;
        uint32_t grows;
    };
    const Case cases[] = {
        {3, ZONE_MODEL_GENTLE, 5},
        {10, ZONE_MODEL_GENTLE, 0},
        {4, ZONE_MODEL_STEEP, 0},
        {11, ZONE_MODEL_STEEP, 5},
    };
    for (const Case& c : cases) {
        ZnTestLayer layer;
        layer.flags = {c.flags | ZONE_MODEL_NO_HEIGHT_TEST};
        IZones::Zone* const zone = GrowCell(layer, c.cx, 4);
        const std::vector<ZonePlacement> run = Populate(2, c.cx, 4);
        EXPECT_EQ(c.grows, run.size()) << "cell " << c.cx << " flags " << c.flags;
        if (c.grows && (c.flags & ZONE_MODEL_STEEP)) {
            // Turned toward the ground's horizontal normal.
            for (const ZonePlacement& p : run) {
                EXPECT_NEAR(1.0f, std::fabs(p.row2.x), 1e-4);
                EXPECT_NEAR(0.0f, p.row2.y, 1e-4);
            }
        }
        ZnDefRelease(zone->def);
        zone->def = nullptr;
    }
}

// Finer levels keep their clearance from the coarser levels' placements.
TEST_F(ZnPopTest, CoarserPlacementsKeepFinerOnesAway) {
    for (float clearance : {0.0f, 2000.0f}) {
        MakeFlat();
        ZnTestDef def;
        def.layers.resize(2);
        def.layers[0].size = 40.0f; // level 3
        def.layers[0].clearance = clearance;
        def.layers[0].models = {u"big.mdl"};
        def.layers[1].size = 20.0f; // level 2
        def.layers[1].models = {u"small.mdl"};
        const ZoneDef* const made = ZnTestMakeDef(zones, def);
        ZnTestMakeZone(zones, made->id, ZnTestRect(-100, -100, 6244, 6244), 3, kDry);
        uint32_t big = 0, small = 0;
        for (const ZonePlacementInfo& info : Collect(1)) {
            big += !StrCmp(info.fileName, u"big.mdl");
            small += !StrCmp(info.fileName, u"small.mdl");
        }
        // The east column's slot 1 and the north row's slot 0 lie past the
        // map's edge.
        EXPECT_EQ(8u * 8 * 5 - 16, big);
        if (clearance == 0.0f)
            EXPECT_EQ(16u * 16 * 5 - 32, small);
        else
            EXPECT_EQ(0u, small) << "every cell is within reach of its parent's models";
        ZnDestroy(zones);
        zones = nullptr;
        TrnDestroy(terrain);
        terrain = nullptr;
    }
}

// Over a map of 2 x 2 level-1 tiles the coarser levels' rectangles overlap:
// every cell is still reported once.
TEST_F(ZnPopTest, CollectModeReportsEachCellOnce) {
    MakeFlat(128);
    ZnTestDef def;
    def.layers.resize(2);
    def.layers[0].size = 20.0f;  // level 2
    def.layers[1].size = 100.0f; // level 4
    def.layers[1].models = {u"huge.mdl"};
    const ZoneDef* const made = ZnTestMakeDef(zones, def);
    ZnTestMakeZone(zones, made->id, ZnTestRect(-100, -100, 12388, 12388), 3, kDry);
    const std::vector<ZonePlacementInfo> found = Collect(1);
    std::set<std::tuple<float, float>> places;
    uint32_t huge = 0;
    for (const ZonePlacementInfo& info : found) {
        places.insert({info.position.x, info.position.y});
        huge += !StrCmp(info.fileName, u"huge.mdl");
    }
    EXPECT_EQ(found.size(), places.size()) << "no placement twice";
    // The east column's slot 1 and the north row's slot 0 lie past the map's
    // edge.
    EXPECT_EQ(8u * 8 * 5 - 16, huge);
    EXPECT_EQ(32u * 32 * 5 - 64 + 8 * 8 * 5 - 16, found.size());

    // Placements of radius 0 are left out on request; the model files here
    // have none to read.
    EXPECT_TRUE(Collect(1, true).empty());
    // Level 4 only.
    EXPECT_EQ(8u * 8 * 5 - 16, Collect(3).size());
}

// Outside collect mode each placement of levels 1..4 is a model instance,
// placed and scaled, closed when its cell is released.
TEST_F(ZnPopTest, PlacementsOutsideCollectModeAreModels) {
    MakeFlat();
    const TestModel& box = TestModelFind("box");
    const std::u16string file =
        TestMakeFile(TestUniqueName("box", "mdl"),
                     std::string((const char*)box.files.bloated.data(), box.files.bloated.size()));
    ZnTestLayer layer;
    layer.models = {file};
    layer.scaleVariation = 0.5f;
    GrowCell(layer, 3, 3);
    const std::vector<ZonePlacement> run = Populate(2, 3, 3);
    ASSERT_EQ(5u, run.size());
    for (const ZonePlacement& p : run) {
        ASSERT_TRUE(p.model);
        EXPECT_EQ(p.scale, ModelGetScale(p.model));
    }
    Release(2, 3, 3);
    EXPECT_TRUE(Cell(2, 3, 3).empty());
    // A cell left populated is closed with the component.
    EXPECT_EQ(5u, Populate(2, 3, 3).size());
}

// Definitions refuse patterns above 4; one that got past would stop the cell.
TEST_F(ZnPopTest, AnUnknownPatternIsFatal) {
    MakeFlat();
    ZnTestLayer layer;
    const IZones::Zone* const zone = GrowCell(layer, 3, 3);
    zone->def->layers[0].pattern = 7;
    EXPECT_DEATH(ZnPopulateCell(zones, 2, 3, 3), "No valid case for switch variable 'pattern'");
}

TEST_F(ZnPopTest, CollectCallerFaults) {
    MakeFlat();
    TArray<ZonePlacementInfo> found;
    EXPECT_DEATH(ZoneGetPlacements(zones, ZONE_LEVEL_COUNT, false, &found), "minMipLevel < ZONE_LEVEL_COUNT");
    EXPECT_DEATH(ZoneGetPlacements(zones, 1, false, nullptr), "placementArray");
    EXPECT_DEATH(ZoneGetPlacements(nullptr, 1, false, &found), "zones");
}

TEST_F(ZnPopTest, NoiseIsTheTableBetweenItsPoints) {
    EXPECT_EQ(0.0607f, ZnNoise(0, 0, 1.0f));
    EXPECT_EQ(0.5044f, ZnNoise(1, 0, 1.0f));
    EXPECT_EQ(0.826f, ZnNoise(0, 1, 1.0f));
    EXPECT_EQ(0.242f, ZnNoise(-1, -1, 1.0f)) << "wrapped";
    EXPECT_EQ(0.0607f + 0.5f * (0.5044f - 0.0607f), ZnNoise(1, 0, 0.5f));
}

// The placements of a fixed writer map, pinned: the path data's obstacles
// and the sight tables are made from them, so every build and every run must
// give these bits.
TEST_F(ZnPopTest, PinnedPlacementsOfAWriterMap) {
    MapGenTerrain ground = MapGenTerrainFlat(128, 128);
    MapGenTerrainHills(&ground, 9, 1500);
    Make(ground);
    ZnTestDef forest;
    forest.layers.resize(4);
    const float sizes[4] = {12.0f, 30.0f, 50.0f, 90.0f};
    for (uint32_t j = 0; j < 4; ++j) {
        ZnTestLayer& layer = forest.layers[j];
        layer.size = sizes[j];
        layer.pattern = (uint8_t)j;
        layer.density = 0.5f + 0.1f * (float)j;
        layer.clearance = 20.0f * (float)j;
        layer.scaleVariation = 0.1f * (float)j;
        layer.models = {u"m0.mdl", u"m1.mdl", u"m2.mdl"};
        layer.weights = {0.3f, 0.6f, 1.0f};
        layer.flags = {ZONE_MODEL_ALIGN_NORMAL, ZONE_MODEL_ALIGN_BLEND | ZONE_MODEL_SHRINK_ONLY,
                       ZONE_MODEL_GENTLE | ZONE_MODEL_NO_HEIGHT_TEST};
    }
    const ZoneDef* const made = ZnTestMakeDef(zones, forest);
    ZnTestMakeZone(zones, made->id,
                   {{1000, 1000}, {2000, 9000}, {6000, 11000}, {11000, 8000}, {7000, 5000}, {10000, 1500}},
                   11, 2000.0f);
    ZnTestMakeZone(zones, made->id, ZnTestRect(8000, 9000, 12000, 12200), 200, -200.0f);
    const std::vector<ZonePlacementInfo> found = Collect(1);
    uint32_t crc = 0;
    for (const ZonePlacementInfo& info : found) {
        crc = CrcCompute(crc, info.fileName, StrLen(info.fileName) * sizeof(char16_t));
        for (const Coord3f* v : {&info.position, &info.row2, &info.row3})
            crc = CrcCompute(crc, v, sizeof *v);
        crc = CrcCompute(crc, &info.radius, sizeof info.radius);
        crc = CrcCompute(crc, &info.scale, sizeof info.scale);
    }
    EXPECT_EQ(2641u, found.size());
    EXPECT_EQ(0xD8AED4AFu, crc);
}

} // namespace
