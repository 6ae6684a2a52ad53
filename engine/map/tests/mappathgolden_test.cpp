// The path map on the real driver: a writer map whose terrain plane is built
// from the flood of its own hills, drawn with the path debug walls along the
// plane's boundary and the overlay that paints the ground the plane does
// not cover, held to a golden image.

#include "engine/map/mapdataint.h"

#include "base/rtl/file.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/terrain/trnobj.h"
#include "engine/model/model.h"
#include "tests/support/testarchive.h"
#include "tests/support/testmapgolden.h"
#include "tests/support/testmap.h"
#include "tests/support/testpathbuild.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
constexpr float FIELD_OF_VIEW = 0.8f;
constexpr uint32_t BACKGROUND = 0xFF182028u;
constexpr uint32_t WALL_COLOR = 0xFF30E0F0u;

// The writer's hills with a pit, and the terrain plane that its flood from
// the map's centre walls in.
MapGenMap HillsWithPathPlane() {
    MapGenMap map = TestMapDescription();
    map.terrain = MapGenTerrainFlat(128, 128);
    MapGenTerrainHills(&map.terrain, 11, 1200);
    MapGenTerrainBasin(&map.terrain, 66, 56, 7, 500);
    map.tileNames = {MapGenIdPath(MAPGEN_DEMO_TILE_FILE_ID)};

    const std::vector<float> heights(map.terrain.heights.begin(), map.terrain.heights.end());
    const PathFloodTerrain terrain = {map.terrain.dimsX, map.terrain.dimsY, heights.data(),
                                      map.params.rect[0], map.params.rect[3]};
    // The start of the candidates whose ground has the longest boundary.
    Coord2f start = {0.0f, 0.0f};
    TArray<PathBuildSegment> walls;
    for (int32_t j = -2; j <= 2; ++j) {
        for (int32_t i = -2; i <= 2; ++i) {
            const Coord2f candidate = {1000.0f * (float)i + 37.5f, 1000.0f * (float)j + 53.25f};
            TArray<PathBuildSegment> found;
            PathFloodTerrainWalls(2, terrain, false, 1, &candidate, 0, nullptr, &found);
            if (found.Count() > walls.Count()) {
                start = candidate;
                walls = std::move(found);
            }
        }
    }
    TestPathPlane plane;
    plane.segments.assign(walls.begin(), walls.end());
    plane.AddSeed(start.x, start.y);
    const TestPathBuilt built = TestPathBuild(plane);
    EXPECT_TRUE(built.ok);
    map.withPath = true;
    map.path.starts = {{start.x, start.y}};
    MapGenPathPlane terrainPlane;
    terrainPlane.chunks = built.bytes;
    map.path.planes = {terrainPlane};
    map.path.propPlanes = {0};
    return map;
}

class MapPathGolden : public CTestMapGoldenTest {
protected:
    MapPathGolden() : CTestMapGoldenTest(WIDTH, HEIGHT, "pathgolden") {
        m_eye = {600, -2800, -2600};
        m_target = {0, 600, 0};
    }

    // The hills' low ground lies below the water's level: the picture
    // shows the ground under the path's marks without the water.
    bool RunsStep(const char step[]) const override {
        return std::string(step) != "WaterRender" && CTestMapGoldenTest::RunsStep(step);
    }

    void Frame() { CTestMapGoldenTest::Frame(0.0f, FIELD_OF_VIEW, 30000.0f); }
};

} // namespace

TEST_F(MapPathGolden, DebugWallsAndTheTileOverlayOnTheTerrain) {
    ASSERT_NO_FATAL_FAILURE(LoadMap(HillsWithPathPlane()));
    ASSERT_FALSE(MapIsPathMapEmpty());
    MapTogglePathDebug(WALL_COLOR);
    MapTogglePathOverlay();
    ASSERT_EQ(1, MapGetCurrent()->pathOverlayShown);

    // Until the terrain has built everything around the camera.
    Frame();
    for (uint32_t frame = 0; frame < 400 && MapGetCurrent()->terrain->tasks.taskCount; ++frame)
        Frame();
    EXPECT_EQ(0u, MapGetCurrent()->terrain->tasks.taskCount);
    Frame();
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "path_debug_overlay", Draw(BACKGROUND), {38, 24}));
}
