// The zone map's windows: they follow the eye by whole strips, so that a
// walk ends with the cells a jump to the same place gives; they are clipped
// at the map's edge; and the visible lists are rebuilt only when the eye or
// the target changed or the visibility masks moved under a still camera,
// with the lists required before a frame is drawn.

#include "engine/map/zones/tests/zntestkit.h"

#include "engine/map/mapdata.h"
#include "engine/map/mapvis.h"
#include "engine/gr/grtransform.h"
#include "engine/map/terrain/trn.h"
#include "tests/support/grtestdriver.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kCells = 256;
constexpr float kSide = 96.0f * kCells;

class ZnMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZnSetDetail(1);
        const MapGenBytes block = MapGenTerrainBlock(MapGenTerrainFlat(kCells, kCells));
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        terrain =
            TrnImport({0.0f, 0.0f, kSide, kSide}, 0, (uint32_t)block.size(), block.data(), u"", &progress);
        ASSERT_TRUE(terrain);
        MapVisReset();
    }
    void TearDown() override {
        for (MapZones* zones : made)
            ZnDestroy(zones);
        TrnDestroy(terrain);
    }

    // A component with trees of levels 1, 2 and 4 over the whole map.
    MapZones* Make() {
        const float rect[4] = {0.0f, 0.0f, kSide, kSide};
        MapZones* zones = ZnCreate(rect, 0);
        ZnSetTerrain(zones, terrain);
        ZnTestDef def;
        def.layers.resize(3);
        def.layers[0].size = 12.0f;
        def.layers[1].size = 20.0f;
        def.layers[2].size = 200.0f;
        def.layers[2].density = 0.3f;
        EXPECT_TRUE(ZnTestMakeDef(zones, def));
        EXPECT_TRUE(ZnTestMakeZone(zones, 1, ZnTestRect(10.0f, 10.0f, kSide - 10.0f, kSide - 10.0f)));
        made.push_back(zones);
        return zones;
    }

    // The positions in every cell of a level's window, row by row.
    static std::vector<float> Contents(const MapZones* zones, uint32_t level) {
        std::vector<float> out;
        const int32_t* w = zones->levels[level].window;
        for (int32_t y = w[1]; y < w[3]; ++y) {
            for (int32_t x = w[0]; x < w[2]; ++x) {
                uint32_t count = 0;
                const ZonePlacement* first = nullptr;
                ZnMapGetCell(zones, level, x, y, &count, &first, nullptr);
                out.push_back((float)count);
                for (uint32_t i = 0; i < count; ++i) {
                    out.push_back(first[i].position.x);
                    out.push_back(first[i].position.y);
                }
            }
        }
        return out;
    }

    static std::vector<int32_t> Window(const MapZones* zones, uint32_t level) {
        const int32_t* w = zones->levels[level].window;
        return {w[0], w[1], w[2], w[3]};
    }

    CTerrain* terrain = nullptr;
    std::vector<MapZones*> made;
};

const Coord3f kTarget = {0.0f, 0.0f, 0.0f};

TEST_F(ZnMapTest, AWalkEndsWithTheCellsOfAJumpToTheSamePlace) {
    MapZones* walker = Make();
    MapZones* jumper = Make();
    Coord3f eye = {6000.0f, 7000.0f, -300.0f};
    ZnUpdate(walker, eye, kTarget);
    // Steps of under a cell and of a few cells, diagonally and back.
    for (int i = 0; i < 40; ++i) {
        eye.x += (i % 3 == 0) ? 700.0f : 70.0f;
        eye.y += (i % 2 == 0) ? -45.0f : 160.0f;
        ZnUpdate(walker, eye, kTarget);
    }
    ZnUpdate(jumper, eye, kTarget);
    for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L) {
        SCOPED_TRACE(L);
        EXPECT_EQ(Window(jumper, L), Window(walker, L));
        const std::vector<float> cells = Contents(jumper, L);
        EXPECT_EQ(cells, Contents(walker, L));
        if (L > 0) {
            EXPECT_GT(cells.size(), (size_t)(Window(jumper, L)[2] - Window(jumper, L)[0])) << "trees grow";
        }
    }
    EXPECT_EQ(jumper->visible[0].Count(), walker->visible[0].Count());
    EXPECT_NE(0u, walker->visible[0].Count());
}

TEST_F(ZnMapTest, AMoveWithinACellOnlyRebuildsTheListsAndALargeOneMovesEveryWindow) {
    MapZones* zones = Make();
    const Coord3f eye = {9000.0f, 9000.0f, -300.0f};
    ZnUpdate(zones, eye, kTarget);
    std::vector<std::vector<int32_t>> before;
    for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L)
        before.push_back(Window(zones, L));
    const uint32_t words = zones->levels[1].cells[5];

    ZnUpdate(zones, {eye.x + 10.0f, eye.y + 20.0f, eye.z}, kTarget);
    EXPECT_FALSE(zones->propsInvalid);
    for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L)
        EXPECT_EQ(before[L], Window(zones, L)) << L;
    EXPECT_EQ(words, zones->levels[1].cells[5]);

    // 33 level-0 cells east: even level 4 (16 cells a side) moves.
    ZnUpdate(zones, {eye.x + 33.0f * 96.0f, eye.y, eye.z}, kTarget);
    for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L) {
        SCOPED_TRACE(L);
        const int32_t n = (int32_t)IZnHalfWindow(L, 1);
        const int32_t bx = (int32_t)((eye.x + 33.0f * 96.0f) / 96.0f);
        const int32_t by = (int32_t)(eye.y / 96.0f);
        const int32_t cx = L ? bx >> L : bx & ~3;
        const int32_t cy = L ? by >> L : by & ~3;
        const int32_t cells = (int32_t)(kCells >> L);
        EXPECT_EQ((std::vector<int32_t>{std::max(cx - n, 0), std::max(cy - n, 0), std::min(cx + n, cells),
                                        std::min(cy + n, cells)}),
                  Window(zones, L));
    }
}

TEST_F(ZnMapTest, WindowsAreClippedAtTheEdgeAndOneWhollyOutsideIsEmpty) {
    MapZones* zones = Make();
    ZnUpdate(zones, {100.0f, kSide - 100.0f, -300.0f}, kTarget);
    for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L) {
        SCOPED_TRACE(L);
        const int32_t cells = (int32_t)(kCells >> L);
        const int32_t n = (int32_t)IZnHalfWindow(L, 1);
        const std::vector<int32_t> w = Window(zones, L);
        EXPECT_EQ(0, w[0]);
        EXPECT_EQ(cells, w[3]);
        EXPECT_EQ(std::min(cells, n), w[2]);
    }
    // Far west of the map: level 0's window (24 cells) holds nothing, level
    // 4's (11 cells of 1536) still reaches in.
    ZnUpdate(zones, {-4000.0f, 5000.0f, -300.0f}, kTarget);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), Window(zones, 0));
    for (uint32_t word : zones->levels[0].cells)
        EXPECT_EQ(0u, word);
    EXPECT_EQ(0, Window(zones, 4)[0]);
    EXPECT_LT(0, Window(zones, 4)[2]);
}

// The camera is the game's: far off the map, or at no number at all, it has
// no cells, and back over the map it has those of a jump there.
TEST_F(ZnMapTest, ACameraAnywhereHasNoCellsUntilItComesBack) {
    MapZones* zones = Make();
    MapZones* reference = Make();
    const Coord3f home = {9000.0f, 9000.0f, -300.0f};
    ZnUpdate(reference, home, kTarget);
    const Coord3f eyes[] = {
        {1.0e10f, 0.0f, -300.0f}, {-1.0e12f, 1.0e12f, 0.0f}, {INFINITY, 0.0f, 0.0f}, {NAN, NAN, NAN}};
    for (const Coord3f& eye : eyes) {
        SCOPED_TRACE(testing::Message() << eye.x << ", " << eye.y);
        ZnUpdate(zones, eye, kTarget);
        for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L)
            EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), Window(zones, L)) << L;
        ZnUpdate(zones, home, kTarget);
        for (uint32_t L = 0; L < ZONE_LEVEL_COUNT; ++L)
            EXPECT_EQ(Contents(reference, L), Contents(zones, L)) << L;
    }
}

TEST_F(ZnMapTest, UpdatesDisabledKeepDistanceFadesAndListsAreNeededToRender) {
    MapZones* zones = Make();
    TArray<HGrModel> models;
    EXPECT_DEATH(ZnRender(zones, 0, 0.1f, 1.0f, 1, &models), "m_propsInvalid");
    ZnUpdate(zones, {9000.0f, 9000.0f, -300.0f}, {9500.0f, 9000.0f, 0.0f});
    ZnSetUpdateEnabled(zones, false);
    ZnRender(zones, 0, 0.1f, 1.0f, 1, &models);
    EXPECT_NE(0u, zones->visible[0].Count());
    uint32_t drawn = 0;
    for (const ZonePlacement* p : zones->visible[0]) {
        const float far = IZnFarDistance(p->level, 1);
        const float dx = p->position.x - zones->eye.x;
        const float dy = p->position.y - zones->eye.y;
        const bool near = dx * dx + dy * dy < far * far;
        EXPECT_EQ(near ? 1 : -1, p->stamp) << "only placements before the far distance are drawn";
        EXPECT_FLOAT_EQ(ZnMapFadeOpacity(zones, *p), p->opacity);
        drawn += near;
    }
    EXPECT_NE(0u, drawn);
}

// The masks follow the terrain as it loads, with the camera standing still:
// the lists follow the masks, here narrowed to a view far off and opened
// again.
TEST_F(ZnMapTest, TheListsFollowTheMasksWhileTheCameraStandsStill) {
    MapZones* zones = Make();
    const Coord3f eye = {9000.0f, 9000.0f, -300.0f};
    const Coord3f target = {9500.0f, 9000.0f, 0.0f};
    ZnUpdate(zones, eye, target);
    const uint32_t seen = zones->visible[0].Count();
    ASSERT_NE(0u, seen);

    const HGrDevice device = grtest::CreateDevice();
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.01f, 2000000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
    const float from[3] = {20000.0f, 20000.0f, -400000.0f};
    const float to[3] = {20000.0f, 20000.0f, 0.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, to, up);
    MapData map{};
    const float rect[4] = {0.0f, 0.0f, kSide, kSide};
    std::copy(rect, rect + 4, map.params.rect);
    map.terrain = terrain;
    bool recomputed = false;
    bool water = false;
    MapVisUpdate(&map, eye, 0.0f, &recomputed, &water);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    HandleClose((HHandle)device);
    MapVisResetWindow();

    ZnUpdate(zones, eye, target);
    EXPECT_LT(zones->visible[0].Count(), seen) << "the narrowed masks hide what the camera saw";
    MapVisReset();
    ZnUpdate(zones, eye, target);
    EXPECT_EQ(seen, zones->visible[0].Count());
}

} // namespace
