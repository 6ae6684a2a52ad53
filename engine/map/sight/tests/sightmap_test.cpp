// Line of sight in whole maps: a stored writer map bloats its sight block
// from its props' model files, and the loaded map answers through it.
#include "engine/map/sight/sightint.h"

#include "base/rtl/file.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modelbloat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char16_t kName[] = u"maps/sight.map";

// A loose model file whose collision stream holds one solid: a cube of 40
// units of plane kind 4 (a plain solid) or 1 (there only in mode 1).
std::u16string CubeModel(uint32_t kind) {
    ModelGenModel model;
    model.hasGeometry = false;
    // The ground cover reads its radius from the extents.
    model.skeleton.extents = {{1, {30.0f, 40.0f, 0.0f}}};
    model.collisionPlanes.push_back({kind,
                                     {{1, 0, 0, -20},
                                      {-1, 0, 0, -20},
                                      {0, 1, 0, -20},
                                      {0, -1, 0, -20},
                                      {0, 0, 1, -20},
                                      {0, 0, -1, -20}}});
    const ModelGenBytes bytes = ModelGenBloatModel(model).collision;
    return TestMakeFile(TestUniqueName("sightcube", "mdl"), std::string(bytes.begin(), bytes.end()));
}

MapGenProp Prop(uint16_t nameIndex, float x, uint8_t flags = 0) {
    MapGenProp prop = {};
    prop.nameIndex = nameIndex;
    prop.x = x;
    prop.scaleCode = 128;
    prop.flags = flags;
    return prop;
}

// Props along the x axis: a plain cube at -500, a mode-1 cube at 0 with id
// 9, and a plain cube at 500 that is kept out of the line of sight.
MapGenMap PropsMap() {
    MapGenMap map = TestMapDescription();
    map.withProps = true;
    map.propNames = {CubeModel(4), CubeModel(1)};
    map.props.props = {Prop(0, -500), Prop(1, 0), Prop(0, 500, ST_PROP_NO_SIGHT)};
    map.props.ids = {{9, 1}};
    map.withSight = true;
    return map;
}

MapData* BloatAndLoad(const MapGenMap& desc) {
    const MapGenBytes stored = MapGenMapFile(desc, MAPGEN_STAGE_STRIP);
    TArray<uint8_t> loaded;
    if (!MapDataBloat(kName, (uint32_t)stored.size(), stored.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                      nullptr, &loaded))
        return nullptr;
    return MapDataLoad(MAP_TYPE_CLIENT, kName, loaded.Count(), loaded.Data(), nullptr);
}

float Fraction(MapSight* sight, float x0, float x1) {
    float fraction = -1.0f;
    StLineOfSight(sight, {x0, 0, 0}, {x1, 0, 0}, 0, &fraction, 0.0f);
    return fraction;
}

TEST(SightMap, StoredMapBloatsItsPropsIntoTheTables) {
    MapData* const map = BloatAndLoad(PropsMap());
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->sight);
    MapSight* const sight = map->sight;
    // The prop kept out is absent.
    ASSERT_EQ(2u, sight->placements.Count());
    EXPECT_NEAR(480.0f / 1000.0f, Fraction(sight, -1000, 0), 1e-3f);
    // The mode-1 cube blocks once its prop is in mode 1; the last cube never.
    EXPECT_EQ(1.0f, Fraction(sight, -400, 1000));
    StSetPropMode(sight, 9, 1);
    EXPECT_NEAR(380.0f / 1400.0f, Fraction(sight, -400, 1000), 1e-3f);
    StSetPropMode(sight, 9, 2);
    EXPECT_EQ(1.0f, Fraction(sight, -400, 1000));
    MapDataDestroy(map);
}

TEST(SightMap, MapsWithoutTheBlockOrItsPropsSeeThrough) {
    MapGenMap desc = PropsMap();
    desc.withSight = false;
    MapData* const map = BloatAndLoad(desc);
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->sight);
    float fraction = 0.5f;
    EXPECT_FALSE(StLineOfSight(map->sight, {-1000, 0, 0}, {0, 0, 0}, 0, &fraction, 0.0f));
    EXPECT_EQ(0.5f, fraction);
    MapDataDestroy(map);

    // The bloat needs the props: a map without them is refused.
    desc = PropsMap();
    desc.withProps = false;
    CTestLogCapture log;
    EXPECT_EQ(nullptr, BloatAndLoad(desc));
    EXPECT_EQ(1u, log.CountLines("needs the map's props")) << log.Text();
}

// Ground cover joins the tables: the demo terrain with a field of cubes of
// the largest level, each listed without an id.
TEST(SightMap, GroundCoverJoinsTheTables) {
    MapGenMap desc = MapGenDemoMap();
    desc.withPath = false;
    desc.withWater = false;
    desc.tileNames.clear();
    desc.propNames = {CubeModel(4), CubeModel(4), CubeModel(4)};
    desc.withSight = true;
    MapGenZoneLayer cubes;
    cubes.size = 100.0f;
    cubes.density = 0.3f;
    cubes.models = {CubeModel(4)};
    desc.zones.defs[0].layers = {cubes};
    desc.zones.textures.clear();
    MapData* const map = BloatAndLoad(desc);
    ASSERT_NE(nullptr, map);
    MapSight* const sight = map->sight;
    uint32_t cover = 0;
    for (const StPlacement& placement : sight->placements)
        cover += placement.id == ST_NO_ID;
    // Three of the four props have no id; the field adds more.
    EXPECT_GT(cover, 3u + 5u);
    EXPECT_EQ(4u + cover - 3u, sight->placements.Count());
    MapDataDestroy(map);
}

// A loaded map whose sight tables are damaged refuses to load, so that the
// facade bloats the stored form again.
TEST(SightMap, DamagedTablesFailTheLoad) {
    MapGenMap desc = TestMapDescription();
    desc.withSight = true;
    MapGenSightPutNode(&desc.sight.tree, 0, 0, 0.0f, {3});
    const MapGenBytes loaded = MapGenMapFile(desc, MAPGEN_STAGE_BLOAT);
    CTestLogCapture log;
    EXPECT_EQ(nullptr, MapDataLoad(MAP_TYPE_CLIENT, kName, (uint32_t)loaded.size(), loaded.data(), nullptr));
    EXPECT_EQ(1u, log.CountLines("Sight data: tables damaged")) << log.Text();
}

// ---------------------------------------------------------------------------
// The facade

constexpr FileId kFileId = 0x7A0117;

// Only the line-of-sight step runs: the others need a device or sounds.
bool SightStepOnly(void*, const char step[], const float[], uint32_t) {
    return !std::strcmp(step, "StLineOfSight");
}

// The stored map alone in the archive: the facade's load bloats it, sight
// tables included, and the facade's queries answer distances.
TEST(SightMapFacade, StoredMapAnswersThroughTheFacade) {
    const HArchive archive = TestOpenFreshDefaultArchive("sightmap");
    ASSERT_NE(nullptr, archive);
    IMapSetStepProc(SightStepOnly, nullptr);
    const MapGenBytes stored = MapGenMapFile(PropsMap(), MAPGEN_STAGE_STRIP);
    const HFile stream = FileOpenStream(nullptr, kFileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(nullptr, stream);
    FileWrite(stream, stored.data(), (uint32_t)stored.size());
    FileClose(stream);
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, kFileId);
    ASSERT_TRUE(MapLoad(path, nullptr, 0));
    ASSERT_NE(nullptr, MapGetCurrent()->sight);
    EXPECT_EQ(2u, MapGetCurrent()->sight->placements.Count());

    float distance = -1.0f;
    EXPECT_TRUE(MapLineOfSight({-1000, 0, 0}, {0, 0, 0}, 0, &distance, 0.0f));
    EXPECT_NEAR(480.0f, distance, 0.5f);
    // Clear: the whole way.
    EXPECT_FALSE(MapLineOfSight({-400, 0, 0}, {1000, 0, 0}, 0, &distance, 0.0f));
    EXPECT_NEAR(1400.0f, distance, 0.01f);
    MapSetPropSightMode(9, 1);
    EXPECT_TRUE(MapLineOfSight({-400, 0, 0}, {1000, 0, 0}, 0, &distance, 0.0f));
    EXPECT_NEAR(380.0f, distance, 0.5f);
    MapSetPropSightMode(9, 0);
    MapSetPropSightMode(10, 1);
    EXPECT_FALSE(MapLineOfSight({-400, 0, 0}, {1000, 0, 0}, 0, &distance, 0.0f));

    MapUnload();
    IMapSetStepProc(nullptr, nullptr);
    FileCloseArchive(archive);
}

} // namespace
