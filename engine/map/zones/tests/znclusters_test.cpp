// Ground-cover clusters on the recording driver: texture entries found by
// the placements' texture numbers, clusters built and listed as the level-0
// window moves, their fades, their materials per device capability, and a
// steady walk that takes nothing from the heap.

#include "engine/map/zones/tests/zntestkit.h"
#include "engine/map/zones/znmtlint.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grconst.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/tests/grtestmaterial.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trn.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testmem.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs the ground-cover clusters of a map of zones against a recording graphics driver. The
// fixture opens a device with no capabilities and a flat terrain, and Make builds a map in a fixed
// order: terrain, definition, zone, textures, then IZnMapFinish, after which the atlas and its
// entries can be read. ZnUpdate with an eye position builds and closes clusters, and ZnRender
// appends the models to draw to a list. Some tests call the fade, material and sway steps directly
// on a cluster or map of their own.
constexpr uint32_t kCells = 256;
// A level-0 cell is 96 units wide, so the terrain runs from 0 to 24576 and kSide / 2, where the
// cover of Make ends, is 12288.
constexpr float kSide = 96.0f * kCells;
constexpr uint32_t kCapsProgramMaterials = 0x200;
constexpr uint32_t kCapsPixelPrograms = 0x8000;
constexpr uint32_t kCapsVertexPrograms = 0x800000;
// The bits add up to 0x808200. Program materials need the three together; the last two alone,
// 0x808000, lead to the built-in material files.
constexpr uint32_t kCapsAll = kCapsProgramMaterials | kCapsPixelPrograms | kCapsVertexPrograms;
const Coord3f kTarget = {0.0f, 0.0f, 0.0f};

// Each test gets its own device and terrain, while the driver is reached through a global
// accessor, so what a test sets on it must be undone in TearDown.
class ZnClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        grtest::InstallDriver();
        m_device = grtest::CreateDevice();
        // Zero capabilities are the starting point, so clusters built by an update get the fixed
        // material unless a test raises the capabilities first.
        SetCaps(0);
        ZnSetDetail(1);
        const MapGenBytes block = MapGenTerrainBlock(MapGenTerrainFlat(kCells, kCells));
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        m_terrain =
            TrnImport({0.0f, 0.0f, kSide, kSide}, 0, (uint32_t)block.size(), block.data(), u"", &progress);
        ASSERT_TRUE(m_terrain);
        MapVisReset();
    }
    void TearDown() override {
        // The maps go before the terrain, because ZnSetTerrain has given them its pointer.
        for (MapZones* zones : m_made)
            ZnDestroy(zones);
        TrnDestroy(m_terrain);
        // A refusal set up by one test would otherwise still answer the device calls of the next.
        grtest::GetDriver().answers.clear();
        HandleClose((HHandle)m_device);
    }

    void SetCaps(uint32_t caps) {
        GrDeviceSetModeMetric(m_device, GrDeviceGetMode(m_device), GR_METRIC_CAPS, (int32_t)caps);
    }

    // Grass and flowers of level 0 over the west half, with the flowers'
    // texture registered first so that the numbers run against the
    // definition's order; trees of level 1 among them.
    MapZones* Make(bool withTrees = false) {
        const float rect[4] = {0.0f, 0.0f, kSide, kSide};
        MapZones* zones = ZnCreate(rect, 0);
        ZnSetTerrain(zones, m_terrain);
        ZnTestDef def;
        ZnTestLayer cover;
        cover.size = 5.0f;
        cover.density = 0.5f;
        cover.models = {u"grass.mdl", u"flower.mdl"};
        cover.weights = {0.5f, 1.0f};
        // One flag per model, in step with the models and weights above; the three lists are read
        // by the same index.
        cover.flags = {ZONE_MODEL_NO_HEIGHT_TEST, ZONE_MODEL_NO_HEIGHT_TEST};
        def.layers = {cover};
        if (withTrees) {
            ZnTestLayer trees;
            trees.size = 12.0f;
            def.layers.push_back(trees);
        }
        EXPECT_TRUE(ZnTestMakeDef(zones, def));
        // The zone stops at half the side, which gives the tests an edge: there is cover to the
        // west of it and bare ground to the east.
        EXPECT_TRUE(ZnTestMakeZone(zones, 1, ZnTestRect(0.0f, 0.0f, kSide / 2, kSide)));
        const char16_t* const names[2] = {u"flower.mdl", u"grass.mdl"};
        const ZnTextureSize sizes[2] = {{16, 8}, {8, 8}};
        // Position in these arrays sets the texture number, counted from 1: flower.mdl becomes 1
        // and grass.mdl 2, although the layer lists grass first.
        ZnModelsAddTextures(zones, 2, names, sizes);
        IZnMapFinish(zones);
        // The fixture owns the map from here, so a test must not destroy what Make returns.
        m_made.push_back(zones);
        return zones;
    }

    // The clusters with a model whose block lies in the level-0 window.
    static std::vector<const ZoneCluster*> Built(const MapZones* zones) {
        std::vector<const ZoneCluster*> out;
        // The array also holds slots with no cluster in them, told by a null model. The result
        // points into this array, so read it before the next update, which may close or reuse the
        // slots.
        for (const ZoneCluster& cluster : zones->clusters) {
            if (cluster.model)
                out.push_back(&cluster);
        }
        return out;
    }

    HGrDevice m_device = nullptr;
    CTerrain* m_terrain = nullptr;
    std::vector<MapZones*> m_made;
};

TEST_F(ZnClusterTest, EntriesAreFoundByTheTextureNumbersWhateverTheDefinitionsOrder) {
    MapZones* zones = Make();
    ASSERT_TRUE(zones->atlas);
    // Two textures plus entry 0, which stays without a geoset because texture numbers start at 1.
    ASSERT_EQ(3u, zones->entries.Count());
    EXPECT_FALSE(zones->entries[0].geoset);
    // Grass (8 x 8) and flowers (16 x 8) pack into 16 x 16: the wide
    // texture takes the lower half, the small one the corner.
    const ZnClusterEntry& flower = zones->entries[1];
    const ZnClusterEntry& grass = zones->entries[2];
    ASSERT_TRUE(flower.geoset && grass.geoset);
    // Each row holds two factors and an offset. The flower keeps its full width (16 of 16, factor
    // 1) and half the height (8 of 16), moved down by 0.5; the grass is scaled by 0.5 both ways
    // with no offset.
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.0f}), std::vector<float>(flower.u, flower.u + 3));
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 0.5f}), std::vector<float>(flower.v, flower.v + 3));
    EXPECT_EQ((std::vector<float>{0.5f, 0.0f, 0.0f}), std::vector<float>(grass.u, grass.u + 3));
    EXPECT_EQ((std::vector<float>{0.0f, 0.5f, 0.0f}), std::vector<float>(grass.v, grass.v + 3));
}

TEST_F(ZnClusterTest, ATextureTheAtlasTakesAsEightByEightReadsNoMoreThanItsBlock) {
    const float rect[4] = {0.0f, 0.0f, kSide, kSide};
    MapZones* zones = ZnCreate(rect, 0);
    m_made.push_back(zones);
    ZnTestDef def;
    def.layers[0].size = 5.0f;
    // The third model is left out of the texture list below on purpose, so the cover has one model
    // more than the atlas has textures.
    def.layers[0].models = {u"wide.mdl", u"tall.mdl", u"unlisted.mdl"};
    def.layers[0].weights = {0.3f, 0.6f, 1.0f};
    def.layers[0].flags = {0, 0, 0};
    ASSERT_TRUE(ZnTestMakeDef(zones, def));
    ASSERT_TRUE(ZnTestMakeZone(zones, 1, ZnTestRect(0.0f, 0.0f, kSide, kSide)));
    // 64 x 16 is wider than twice its height, 8 x 32 taller than wide; the
    // third model has no texture: it places nothing and takes no room.
    const char16_t* const names[2] = {u"wide.mdl", u"tall.mdl"};
    const ZnTextureSize sizes[2] = {{64, 16}, {8, 32}};
    ZnModelsAddTextures(zones, 2, names, sizes);
    IZnMapFinish(zones);
    // Entry 0 and the two listed textures; unlisted.mdl adds no entry.
    ASSERT_EQ(3u, zones->entries.Count());
    for (uint32_t number = 1; number <= 2; ++number) {
        SCOPED_TRACE(number);
        const ZnClusterEntry& entry = zones->entries[number];
        ASSERT_TRUE(entry.geoset);
        // Each texture counts as 8 x 8, so the two stand side by side in 16 x 8. The width factor
        // is 8 / 16 = 0.5 and the height factor 8 / 8 = 1, whatever the real 64 x 16 or 8 x 32.
        EXPECT_EQ(0.5f, entry.u[0]) << "8 of the 16 x 8 atlas";
        EXPECT_EQ(1.0f, entry.v[1]);
    }
}

TEST_F(ZnClusterTest, OnlyAMultiTexturedClusterTakesALightMapTransform) {
    ZoneCluster cluster = {};
    // The cluster's flags are zero, so the check must stop the program. The second argument is
    // matched against the text of the failed check, so rewording that condition means changing
    // this string too.
    EXPECT_DEATH(IZnClusterSetTexTransform(&cluster), "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
}

TEST_F(ZnClusterTest, WithoutLevelZeroCoverThereIsNoAtlasAndNoCluster) {
    const float rect[4] = {0.0f, 0.0f, kSide, kSide};
    MapZones* zones = ZnCreate(rect, 0);
    m_made.push_back(zones);
    ZnSetTerrain(zones, m_terrain);
    // The default test definition has no level-0 layer, so there is nothing to make an atlas from.
    ASSERT_TRUE(ZnTestMakeDef(zones, ZnTestDef()));
    ASSERT_TRUE(ZnTestMakeZone(zones, 1, ZnTestRect(0.0f, 0.0f, kSide, kSide)));
    IZnMapFinish(zones);
    // The update runs with a zone under the eye, so the empty lists below come from the missing
    // cover and not from an eye over bare ground.
    ZnUpdate(zones, {6000.0f, 6000.0f, -300.0f}, kTarget);
    EXPECT_FALSE(zones->atlas);
    EXPECT_EQ(0u, zones->entries.Count());
    EXPECT_TRUE(Built(zones).empty());
    EXPECT_EQ(0u, zones->visibleClusters[0].Count());
}

TEST_F(ZnClusterTest, ClustersFollowTheWindowAndAreListedWhereTheCoverGrows) {
    MapZones* zones = Make();
    // On the zone's east edge: blocks west of x = kSide / 2 grow cover.
    Coord3f eye = {kSide / 2, 9000.0f, -300.0f};
    ZnUpdate(zones, eye, kTarget);
    const std::vector<const ZoneCluster*> built = Built(zones);
    ASSERT_FALSE(built.empty());
    const int32_t* w = zones->levels[0].window;
    for (const ZoneCluster* cluster : built) {
        EXPECT_LT(cluster->centre.x, kSide / 2) << "no cover east of the zone";
        // The window is counted in cells, as west, south, east and north edges; times 96 it gives
        // map units. A centre may lie on the far edge, hence the inclusive upper bounds.
        EXPECT_GE(cluster->centre.x, 96.0f * (float)w[0]);
        EXPECT_LE(cluster->centre.x, 96.0f * (float)w[2]);
        EXPECT_GE(cluster->centre.y, 96.0f * (float)w[1]);
        EXPECT_LE(cluster->centre.y, 96.0f * (float)w[3]);
        // Only the update has run so far, and it leaves new clusters opaque.
        EXPECT_EQ(255, cluster->alpha);
        EXPECT_EQ(0u, cluster->flags) << "no device programs: the fixed material";
    }
    // Every mask bit is set: each built cluster is listed in both passes.
    EXPECT_EQ(built.size(), zones->visibleClusters[0].Count());
    EXPECT_EQ(built.size(), zones->visibleClusters[1].Count());

    // The main pass appends the clusters it does not fade out.
    TArray<HGrModel> models;
    ZnRender(zones, 0, 0.0f, 0.0f, 1, &models);
    std::vector<HGrModel> listed(models.begin(), models.end());
    for (const ZoneCluster* cluster : built) {
        const bool drawn = std::find(listed.begin(), listed.end(), cluster->model) != listed.end();
        // The alpha is read again after the render instead of taken as the 255 seen above: a
        // cluster faded to 0 must be absent from the list, and one with any other alpha present.
        EXPECT_EQ(cluster->alpha != 0, drawn);
    }

    // Far east no block grows cover: the clusters left behind are closed.
    eye.x = kSide - 1000.0f;
    // The eye is now at x = 23576, more than 11000 units east of the last cover. The pointers in
    // built may be stale after this call, so only its size is used further down.
    ZnUpdate(zones, eye, kTarget);
    EXPECT_TRUE(Built(zones).empty());
    EXPECT_EQ(0u, zones->visibleClusters[0].Count());
    // And back again, the same blocks are built.
    eye.x = kSide / 2;
    ZnUpdate(zones, eye, kTarget);
    EXPECT_EQ(built.size(), Built(zones).size());
}

TEST_F(ZnClusterTest, ClustersFadeOverTheirLastEightCells) {
    MapZones* zones = Make();
    ZoneCluster cluster = {};
    const uint32_t op = 7;
    const uint32_t flags = 0x12;
    const HGrMaterial material =
        GrMaterialCreate(1, &zones->atlas, &op, &flags, nullptr, nullptr, 0x10080, 0);
    const float rect[4] = {0.0f, 0.0f, 10.0f, 10.0f};
    cluster.model = GrBuildQuadModel(rect, 0.0f, 0, material);
    HandleClose((HHandle)material);
    cluster.alpha = 255;
    cluster.centre = {0.0f, 0.0f};
    // At detail 1 the fade runs from 1440 to 2208, at detail 2 from 7200 to 7968: 768 units, or 8
    // cells of 96, each time. Alpha is 255 * (end - distance) / 768, rounded: at 1824 that is
    // 127.5, giving 128, at 1441 it is 254.7, giving 255, and at 2207 it is 0.3, giving 0.
    const struct {
        uint32_t detail;
        float distance;
        uint8_t alpha;
    } kCases[] = {
        {1, 0.0f, 255},  {1, 1440.0f, 255}, {1, 1824.0f, 128}, {1, 2207.0f, 0},
        {1, 2208.0f, 0}, {1, 3000.0f, 0},   {2, 7200.0f, 255}, {2, 7584.0f, 128},
        {2, 7968.0f, 0}, {2, 9000.0f, 0},   {1, 1441.0f, 255},
    };
    // One cluster goes through the cases in turn. Both 7200 and the final 1441 follow an alpha of
    // 0, so they also show that a faded cluster comes back to full.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "detail " << c.detail << " at " << c.distance);
        zones->detail = c.detail;
        // The eye's height of 100 must not count. Measured in space, 1824 would become about
        // 1826.7 and the alpha 127 instead of 128.
        zones->eye = {c.distance, 0.0f, -100.0f};
        IZnClusterFade(zones, &cluster);
        EXPECT_EQ(c.alpha, cluster.alpha);
        // The model must carry the same value as the cluster, in the top byte of its submodel
        // colour.
        EXPECT_EQ(c.alpha, GrModelGetSubmodelColor(cluster.model, 0) >> 24);
    }
    HandleClose((HHandle)cluster.model);
}

TEST_F(ZnClusterTest, EachDeviceGetsTheMaterialItCanDrawAndARefusalStandsForTheMap) {
    MapZones* zones = Make();
    const uint32_t grey = 0xFF808080;
    const HGrTexture lightMap = GrBuildColorTexture(&grey);
    const HGrTexture atlas = zones->atlas;
    grtest::Driver& driver = grtest::GetDriver();

    // What each kind must be, made anew: equal definitions share one object.
    const auto builtin = [&](bool sway) {
        uint32_t bytes = 0;
        const void* const data = IZnBuiltinMaterialFile(sway ? ZN_MTL_FILE_SWAY : ZN_MTL_FILE_STILL, &bytes);
        const HGrTexture textures[2] = {lightMap, atlas};
        return GrMaterialCreateFromData(bytes, data, 2, textures, 0, nullptr, 0);
    };
    const auto program = [&](bool sway) {
        uint32_t bytes = 0;
        uint32_t count = 0;
        const void* code = IZnProgramCode(ZN_PROGRAM_PIXEL, &bytes);
        const char* const* names = IZnProgramConstants(ZN_PROGRAM_PIXEL, &count);
        const HGrMaterialProgram pixel = GrMaterialProgramCreate(0, bytes, code, count, names);
        // Stays null for a still cluster: the program material then has a pixel program and no
        // vertex program.
        HGrMaterialProgram vertex = nullptr;
        if (sway) {
            code = IZnProgramCode(ZN_PROGRAM_SWAY, &bytes);
            names = IZnProgramConstants(ZN_PROGRAM_SWAY, &count);
            vertex = GrMaterialProgramCreate(1, bytes, code, count, names);
        }
        const HGrTexture textures[2] = {lightMap, atlas};
        const uint32_t textureCount = 2;
        const uint32_t texFlags[2] = {0x980, 0};
        // These arrays run in step with the textures. The light map has set -1 and transform 0,
        // the atlas set 0 and transform -1, so reordering one array alone would give each texture
        // the other's coordinates.
        const int32_t sets[2] = {-1, 0};
        const int32_t transforms[2] = {0, -1};
        const uint32_t blend = 0;
        const HGrMaterial made = GrMaterialCreateProgram(1, &pixel, &vertex, &textureCount, textures,
                                                         texFlags, sets, transforms, &blend, 0x810080, 0);
        HandleClose((HHandle)pixel);
        // The vertex program is null for a still cluster, hence the closing call that differs from
        // the one for the pixel program.
        HandleCloseSafe((HHandle)vertex);
        return made;
    };
    const auto fixed = [&]() {
        const uint32_t op = 7;
        const uint32_t flags = 0x12;
        return GrMaterialCreate(1, &atlas, &op, &flags, nullptr, nullptr, 0x10080, 0);
    };
    // Flag 2 goes with a light map in use and flag 1 with sway, so 3 is both. Without a light map
    // even a device with every capability gets the fixed material, and the requested sway is
    // dropped along with it.
    const struct {
        const char* title;
        uint32_t caps;
        bool lightMap;
        bool sway;
        uint32_t flags;
        int kind; // 0 fixed, 1 built-in, 2 program
    } kCases[] = {
        {"no programs", 0, true, true, 0, 0},
        {"no vertex programs", kCapsProgramMaterials | kCapsPixelPrograms, true, false, 0, 0},
        {"built-in, still", kCapsPixelPrograms | kCapsVertexPrograms, true, false, 2, 1},
        {"built-in, swaying", kCapsPixelPrograms | kCapsVertexPrograms, true, true, 3, 1},
        {"built-in without a light map", kCapsPixelPrograms | kCapsVertexPrograms, false, true, 0, 0},
        {"program, still", kCapsAll, true, false, 2, 2},
        {"program, swaying", kCapsAll, true, true, 3, 2},
        {"program without a light map", kCapsAll, false, true, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        SetCaps(c.caps);
        ZoneCluster cluster = {};
        // Starts with a stale flag, so the cases that expect 0 prove that the call clears what an
        // earlier material left behind.
        cluster.flags = 2;
        const HGrMaterial material =
            IZnClusterMaterial(zones, atlas, c.lightMap ? lightMap : nullptr, &cluster, c.sway);
        ASSERT_TRUE(material);
        EXPECT_EQ(c.flags, cluster.flags);
        const HGrMaterial expected = c.kind == 2 ? program(c.sway) : c.kind == 1 ? builtin(c.sway) : fixed();
        EXPECT_TRUE(c.kind == 1 ? grtest::SameFileMaterial(material, expected)
                                : grtest::SameMaterial(material, expected));
        HandleClose((HHandle)expected);
        HandleClose((HHandle)material);
    }
    // The program material was validated once, for the whole map.
    EXPECT_EQ(2u, zones->programState);

    // A map whose device refuses it asks once and keeps the fixed material.
    MapZones* refused = Make();
    SetCaps(kCapsAll);
    driver.answers[DDI_CMD_VALIDATE_MATERIAL] = DDI_RESULT_FAILED;
    // Drops the commands recorded so far, including the first map's validation, so that the count
    // below belongs to the second map. The refusal set just above has to outlive this call.
    driver.Clear();
    for (int i = 0; i < 3; ++i) {
        ZoneCluster cluster = {};
        // The atlas is the first map's, because fixed() describes a material on that texture; the
        // validation state being tested is the second map's.
        const HGrMaterial material = IZnClusterMaterial(refused, atlas, lightMap, &cluster, true);
        const HGrMaterial expected = fixed();
        EXPECT_TRUE(grtest::SameMaterial(material, expected));
        EXPECT_EQ(0u, cluster.flags);
        HandleClose((HHandle)expected);
        HandleClose((HHandle)material);
    }
    EXPECT_EQ(1u, driver.OfType(DDI_CMD_VALIDATE_MATERIAL).size());
    // The first map reached 2 on the same device, so the outcome is kept per map and not per
    // device.
    EXPECT_EQ(0u, refused->programState);
    HandleClose((HHandle)lightMap);
}

TEST_F(ZnClusterTest, TheSwayPhaseWrapsAndTheWindStaysCalm) {
    MapZones* zones = Make();
    IZnSetSwayConstant(zones, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(2.0f, zones->swayPhase);
    IZnSetSwayConstant(zones, 5.0f, 1.0f);
    // 2 + 5 = 7 passes a full turn, leaving about 0.717. The tolerance allows for the digits lost
    // in the subtraction.
    EXPECT_NEAR(7.0f - 6.2831855f, zones->swayPhase, 1e-5f);
    EXPECT_EQ((int32_t)GrMaterialConstGetIndex("znAfs"), zones->afsIndex);
    // With a last argument of 0 the phase must stand still, even for a step of 100 that would
    // otherwise wrap many times.
    IZnSetSwayConstant(zones, 100.0f, 0.0f);
    EXPECT_NEAR(7.0f - 6.2831855f, zones->swayPhase, 1e-5f);
}

TEST_F(ZnClusterTest, ASteadyWalkTakesNothingFromTheHeap) {
    MapZones* zones = Make(true);
    // A loop of small steps crossing blocks and level-1 cells, walked once
    // to fill the pools and free lists, then again under the count.
    std::vector<Coord3f> route;
    // 48 points on a circle of radius 1500 are about 196 units apart, a little over two level-0
    // cells. The start is not repeated at the end, so one lap runs on into the next with an equal
    // step.
    for (int i = 0; i < 48; ++i) {
        const float angle = (float)i * 6.2831855f / 48.0f;
        route.push_back(
            {kSide / 2 + 1500.0f * std::cos(angle), 9000.0f + 1500.0f * std::sin(angle), -300.0f});
    }
    TArray<HGrModel> models(4096);
    // The frame number is the lambda's own copy. Laps starting at 1, 100 and 200 use 48 numbers
    // each, so the numbers keep rising and none is used twice.
    const auto lap = [&](uint32_t frame) {
        for (const Coord3f& eye : route) {
            ZnUpdate(zones, eye, {eye.x + 300.0f, eye.y, 0.0f});
            models.Clear();
            ZnRender(zones, 0, 0.02f, 1.0f, frame++, &models);
        }
    };
    lap(1);
    lap(100);
    // Counting starts here, after two full laps. Made any earlier, it would include the filling of
    // the pools.
    CTestMemCount count;
    lap(200);
    EXPECT_EQ(0u, count.RequestsFrom("znmap.cpp"));
    EXPECT_EQ(0u, count.RequestsFrom("znmapcluster.cpp"));
    EXPECT_EQ(0u, count.RequestsFrom("znpop.cpp"));
}

TEST_F(ZnClusterTest, LevelOnePlacementsInsideTheirFadeStartStayOpaque) {
    MapZones* zones = Make(true);
    // Looking along a row of level-1 trees: inside their fade start none
    // fades for standing in the view line.
    const Coord3f eye = {6000.0f, 9000.0f, -300.0f};
    ZnUpdate(zones, eye, {eye.x - 1500.0f, eye.y, 0.0f});
    TArray<HGrModel> models;
    uint32_t inside = 0;
    // 19 frames of 0.1 each give a fade time to show; the opacities are read once, after the last
    // frame.
    for (uint32_t frame = 1; frame < 20; ++frame) {
        models.Clear();
        ZnRender(zones, 0, 0.1f, 0.0f, frame, &models);
    }
    for (const ZonePlacement* p : zones->visible[0]) {
        if (p->level != 1)
            continue;
        const float dx = p->position.x - eye.x;
        const float dy = p->position.y - eye.y;
        // Beyond its layer's fade start a tree may be partly transparent for its distance alone,
        // so it proves nothing here. Squares are compared to avoid the root.
        if (dx * dx + dy * dy > p->layer->fadeStart * p->layer->fadeStart)
            continue;
        ++inside;
        EXPECT_EQ(1.0f, p->opacity);
    }
    // Without a tree in range the loop would check nothing and still pass.
    EXPECT_NE(0u, inside);
}

} // namespace
