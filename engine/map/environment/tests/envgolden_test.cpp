// A writer terrain under a map environment with one local environment of
// its own fog colour, fog distances and light colour, drawn by the map's
// frames on the real driver: the same view looking at a point inside the
// local environment and at one outside it, each held to a golden image.

#include "engine/map/environment/env.h"

#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trnobj.h"
#include "tests/support/testmap.h"
#include "tests/support/testmapgolden.h"
#include "tools/mapgen/mapgenbytes.h"
#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgentile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
constexpr float FIELD_OF_VIEW = 0.8f;
constexpr float FRAME_SECONDS = 0.02f;
// The local environment's circle: full inside 1500 units, gone at 2500.
constexpr int32_t LOCAL_X = 2500;
constexpr int32_t LOCAL_Y = 2500;

MapGenBytes FogRow(uint8_t b, uint8_t g, uint8_t r, uint32_t start, uint32_t end) {
    MapGenBytes row = {b, g, r};
    MapGenPut32(&row, start);
    MapGenPut32(&row, end);
    MapGenPut32(&row, (uint32_t)-1000);
    MapGenPut32(&row, (uint32_t)-1000);
    return row;
}

// The writer's hills under a pale blue haze and a white sun; the local
// environment brings a thick rust-red fog and an orange sun over a purple
// sky light.
MapGenMap HillsWithALocalEnvironment() {
    MapGenMap map = TestMapDescription();
    map.terrain = MapGenTerrainFlat(128, 128);
    MapGenTerrainHills(&map.terrain, 11, 900);
    map.tileNames = {MapGenIdPath(MAPGEN_DEMO_TILE_FILE_ID)};
    map.withEnvironment = true;
    MapGenEnvironment& e = map.environment;
    e = MapGenEnvironmentDefault();
    e.sunAngle = 40;
    e.tables[MAPGEN_ENV_FOG][0] = FogRow(0xE0, 0xC8, 0xB0, 3000, 14000);
    e.tables[MAPGEN_ENV_LIGHT][0] = {0xD0, 0xD0, 0xD0, 140, 0xF0, 0xF8, 0xFF, 180};
    e.tables[MAPGEN_ENV_FOG].push_back(FogRow(0x30, 0x50, 0xB0, 200, 5000));
    e.tables[MAPGEN_ENV_LIGHT].push_back({0xA0, 0x40, 0x80, 120, 0x20, 0x90, 0xFF, 220});
    MapGenEnvLocal local = {};
    local.rows[MAPGEN_ENV_FOG] = 1;
    local.rows[MAPGEN_ENV_LIGHT] = 1;
    local.x = LOCAL_X;
    local.y = LOCAL_Y;
    local.innerRadius = 1500;
    local.outerRadius = 2500;
    e.locals.push_back(local);
    return map;
}

class EnvGolden : public CTestMapGoldenTest {
protected:
    EnvGolden() : CTestMapGoldenTest(WIDTH, HEIGHT, "envgolden") {}

    // The hills' low ground lies below the water's level: the picture
    // shows the ground without the water.
    bool RunsStep(const char step[]) const override {
        return std::string(step) != "WaterRender" && CTestMapGoldenTest::RunsStep(step);
    }

    // Looks at (x, y) on the ground from the same offset every time, until
    // the terrain has built everything around the camera, and draws the
    // frame cleared as the map asks.
    TestGoldenImage LookAt(float x, float y) {
        m_target = {x, y, 0.0f};
        m_eye = {x - 2200.0f, y - 2600.0f, -1500.0f};
        Frame(FRAME_SECONDS, FIELD_OF_VIEW, 30000.0f);
        for (uint32_t frame = 0; frame < 400 && MapGetCurrent()->terrain->tasks.taskCount; ++frame)
            Frame(FRAME_SECONDS, FIELD_OF_VIEW, 30000.0f);
        EXPECT_EQ(0u, MapGetCurrent()->terrain->tasks.taskCount);
        Frame(FRAME_SECONDS, FIELD_OF_VIEW, 30000.0f);
        uint8_t fog[3];
        EnvGetFogColor(MapGetCurrent()->environment, fog);
        return Draw(0xFF000000u | (uint32_t)fog[2] << 16 | (uint32_t)fog[1] << 8 | fog[0]);
    }
};

} // namespace

TEST_F(EnvGolden, TheTerrainInsideAndOutsideALocalEnvironment) {
    ASSERT_NO_FATAL_FAILURE(LoadMap(HillsWithALocalEnvironment()));
    MapEnvironment* const environment = MapGetCurrent()->environment;
    ASSERT_NE(nullptr, environment);

    const TestGoldenImage inside = LookAt((float)LOCAL_X, (float)LOCAL_Y);
    EXPECT_EQ(5000.0f, EnvGetFogDistance(environment));
    EnvLightColors light;
    EnvGetLight(environment, &light);
    EXPECT_EQ(0xFF, light.lightColor[2]);
    EXPECT_EQ(0x20, light.lightColor[0]);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "env_inside", inside, {38, 24}));

    const TestGoldenImage outside = LookAt(-2500.0f, -2500.0f);
    EXPECT_EQ(14000.0f, EnvGetFogDistance(environment));
    EnvGetLight(environment, &light);
    EXPECT_EQ(0xF0, light.lightColor[0]);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "env_outside", outside, {38, 24}));
}
