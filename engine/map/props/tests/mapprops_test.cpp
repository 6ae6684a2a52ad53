// The facade's prop calls on a loaded map: ids the map has reach their
// props, ids it lacks change nothing; the props' walkable layers switch
// their path planes and give the surface under a point.

#include "engine/map/props/propsint.h"

#include "base/rtl/file.h"
#include "engine/gr/grtexture.h"
#include "engine/map/map.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapseam.h"
#include "engine/map/path/path.h"
#include "engine/model/model.h"
#include "engine/model/modeltex.h"
#include "tests/support/testarchive.h"
#include "tests/support/testmap.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenmap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr FileId kFileId = 0x7A0113;

// Every step of the facade that needs a device or the sound layer is left
// out.
bool SkipStep(void*, const char[], const float[], uint32_t) {
    return false;
}

class MapPropsFacadeBase : public testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("mapprops");
        ASSERT_NE(nullptr, m_archive);
        IMapSetStepProc(SkipStep, nullptr);
    }
    void TearDown() override {
        MapUnload();
        IMapSetStepProc(nullptr, nullptr);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // Stores the map as the archive's loaded stream and makes it current.
    void Load(const CMapGenFile& file) {
        const MapGenBytes bytes = file.Save();
        const HFile stream = FileOpenStream(nullptr, kFileId, 1, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, stream);
        FileWrite(stream, bytes.data(), (uint32_t)bytes.size());
        FileClose(stream);
        char16_t path[FILE_ID_PATH_CHARS];
        FileMakeIdPath(path, FILE_ID_PATH_CHARS, kFileId);
        ASSERT_TRUE(MapLoad(path, nullptr, 0));
        m_props = MapGetCurrent()->props;
        ASSERT_NE(nullptr, m_props);
    }

    HArchive m_archive = nullptr;
    MapProps* m_props = nullptr;
};

class MapPropsFacade : public MapPropsFacadeBase {
protected:
    void SetUp() override {
        MapPropsFacadeBase::SetUp();
        MapGenProps block;
        MapGenProp prop = {};
        prop.scaleCode = 128;
        block.props = {prop, prop};
        block.ids = {{41, 1}};
        CMapGenFile file = MapGenMapContainer(TestMapDescription(), MAPGEN_STAGE_BLOAT);
        file.SetData(MAPGEN_KIND_PROPS, MAPGEN_STAGE_BLOAT, MapGenPropsBlock(block));
        file.SetDependencies(MAPGEN_KIND_PROPS, MAPGEN_STAGE_BLOAT, {u"a.mdl"});
        Load(file);
    }
};

TEST_F(MapPropsFacade, IdsReachTheirProps) {
    ASSERT_EQ(2u, PropsGetCount(m_props));
    MapPropSetColor(41, 0.5f, 1, 0, 1, 1);
    MapPropPlaySequence(41, 7, 1);
    EXPECT_EQ(1, m_props->propArray[1]->color);
    EXPECT_EQ(7u, m_props->propArray[1]->sequence);
    EXPECT_EQ(1u, m_props->propArray[1]->sequenceFlags);
    // Prop 0 has no id; 40 names nothing.
    MapPropSetColor(40, 0.25f, 1, 0, 1, 1);
    MapPropPlaySequence(40, 9, 1);
    MapPropSetTextureCallback(40, 5, nullptr);
    MapPropResetTexture(40, 2);
    EXPECT_EQ(2u, m_props->colors.Count());
    EXPECT_EQ(1u, m_props->callbacks.Count());
    EXPECT_EQ(0u, m_props->propArray[0]->sequence);
    EXPECT_EQ(nullptr, MapGetPropFileName(1));
    MapPropsRefresh();
    EXPECT_EQ(0u, PropsGetVisMode(m_props));
}

// A map like the demo map: four props of models of their own class, prop
// 1 answering to id 41 with two walkable layers, each other prop with one;
// a terrain whose tiles carry surface flags.
constexpr uint32_t kModelClasses[] = {0x190, 0x90, 0x80, 0x01};

class MapPropsLayers : public MapPropsFacadeBase {
protected:
    void SetUp() override {
        MapPropsFacadeBase::SetUp();
        MapGenMap map = TestMapDescription();
        map.withProps = true;
        for (uint16_t i = 0; i < 4; ++i) {
            ModelGenModel model = TestModelFind("box").model;
            model.geometry.classFlags = kModelClasses[i];
            const ModelGenBytes bytes = ModelGenBloatModel(model).bloated;
            map.propNames.push_back(TestMakeFile(TestUniqueName("class", "mdl"),
                                                 std::string((const char*)bytes.data(), bytes.size())));
            MapGenProp prop = {};
            prop.scaleCode = 128;
            prop.nameIndex = i;
            prop.x = 500.0f * i;
            map.props.props.push_back(prop);
        }
        map.props.ids = {{41, 1}};
        map.withPath = true;
        map.path.planes.assign(6, MapGenPathRooms({{-100, -100, 100, 100}}));
        map.path.propPlanes = {0, 0, 1, 1, 2, 3};
        // Tile 1 flags 0x57 keep 0x14; tile 2's 0x41 keep nothing.
        map.terrain = MapGenTerrainFlat(128, 128);
        map.terrain.tileTypes = {0, 0, 0};
        map.terrain.tileFlags = {0x20, 0x57, 0x41};
        map.terrain.tileIds[1 * 128 + 2] = 1;
        map.terrain.tileIds[1 * 128 + 3] = 2;
        Load(MapGenMapContainer(map, MAPGEN_STAGE_BLOAT));
        m_path = MapGetCurrent()->path;
        ASSERT_NE(nullptr, m_path);
        ASSERT_EQ(6u, PathGetPlaneCount(m_path));
    }

    // The plane switches the facade makes, as "+plane" or "-plane"; they
    // run too.
    static bool RecordSwitch(void* user, const char step[], const float values[], uint32_t count) {
        const std::string name = step;
        if (name != "PathPlaneEnable" && name != "PathPlaneDisable")
            return false;
        EXPECT_EQ(1u, count);
        std::string* const switches = (std::string*)user;
        *switches += (name == "PathPlaneEnable" ? "+" : "-") + std::to_string((uint32_t)values[0]) + " ";
        return true;
    }

    PathState* m_path = nullptr;
    std::string m_switches;
};

TEST_F(MapPropsLayers, AnIdSwitchesItsLayersPlane) {
    IMapSetStepProc(RecordSwitch, &m_switches);
    MapSetPropPathEnabled(41, 1, false);
    MapSetPropPathEnabled(41, 0, false);
    MapSetPropPathEnabled(41, 1, true);
    // An unknown id, and a layer the prop lacks, whose plane would be the
    // terrain's, switch nothing.
    MapSetPropPathEnabled(40, 0, false);
    MapSetPropPathEnabled(41, 2, false);
    EXPECT_EQ("-3 -2 +3 ", m_switches);
}

TEST_F(MapPropsLayers, APropsPlaneTakesItsModelsSurface) {
    // A prop that was never drawn has no model, so no surface.
    EXPECT_EQ(0u, MapGetSurfaceType({0, 0, 1, 0}));
    for (uint32_t i = 0; i < 4; ++i)
        IPropsCreateModel(m_props, m_props->propArray[i]);
    struct Case {
        uint32_t plane;
        uint32_t surface;
    };
    // Class 0x100 comes before 0x10, 0x10 before 0x80; both layers of a
    // prop are its model's.
    const Case cases[] = {{1, 28}, {2, 40}, {3, 40}, {4, 12}, {5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.surface, MapGetSurfaceType({0, 0, c.plane, 0})) << c.plane;
    // A plane the path map lacks is logged and has none.
    EXPECT_EQ(0u, MapGetSurfaceType({0, 0, 6, 0}));
}

TEST_F(MapPropsLayers, TheTerrainsTileGivesItsSurface) {
    // Vertex (c, r) lies at (-6144 + 96 c, 6144 - 96 r).
    struct Case {
        float x, y;
        uint32_t surface;
    };
    const Case cases[] = {
        {-6144 + 192, 6144 - 96, 0x14},   // tile 1
        {-6144 + 288 + 40, 6144 - 96, 4}, // tile 2: no surface bits, plain ground
        {-6144 + 20, 6144 - 30, 0x20},    // tile 0
        {-6144 - 40, 6144, 0x20},         // within half a cell of the edge
        {-6144 - 50, 6144, 0},            // off the terrain
        {-6144, 6144 + 50, 0},
        {-6144 + 128 * 96 + 47, 0, 0x20},
        {-6144 + 128 * 96 + 48, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.surface, MapGetSurfaceType({c.x, c.y, 0, 0})) << c.x << ", " << c.y;
}

bool AllowAltitudes(void*, const char step[], const float[], uint32_t) {
    const std::string name = step;
    return name == "TrnQueryAltitude" || name == "PropsQueryAltitude";
}

// The demo scale code's factor.
constexpr float kScale = 1.00390625f;

// Prop 3 moved to 100 units above the origin of the flat ground (up is -z),
// with its model, in the main view list of the latest main pass.
class MapPropsQueries : public MapPropsLayers {
protected:
    void SetUp() override {
        MapPropsLayers::SetUp();
        m_prop = m_props->propArray[3];
        m_prop->position = {0, 0, -100};
        IPropsCreateModel(m_props, m_prop);
        m_props->mainList.Add(m_prop);
        m_prop->frameStamp = m_props->frameCounter;
    }

    IProps::Prop* m_prop = nullptr;
};

TEST_F(MapPropsQueries, APropsPlaneStandsOnTheHigherOfItsLayerAndTheGround) {
    IMapSetStepProc(AllowAltitudes, nullptr);
    struct Case {
        const char* title;
        MapPoint point;
        bool found;
        float altitude;
    };
    const Case cases[] = {
        {"prop 3's layer 0", {5, -3, 5, 0}, true, -100 + 36 * kScale},
        {"prop 1's layer 1, never drawn", {505, -3, 3, 0}, false, 0},
        {"off the layer", {-200, -3, 5, 0}, false, 0},
        {"prop 2, never drawn", {1005, -3, 4, 0}, false, 0},
        {"a plane the path map lacks", {5, -3, 6, 0}, false, 0},
        {"the ground", {5, -3, 0, 0}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        float altitude = 99;
        EXPECT_EQ(c.found, MapQueryAltitude(c.point, 5, &altitude, nullptr));
        if (c.found) {
            EXPECT_EQ(c.altitude, altitude);
        }
    }
}

TEST_F(MapPropsQueries, ThePointersRayFindsALayersPlaneOrTheGround) {
    const Coord3f down = {0, 0, 1};
    Coord3f hit = {};
    uint32_t plane = 9;
    ASSERT_TRUE(MapIntersectRay({5, -3, -1000}, down, &hit, &plane));
    EXPECT_EQ(5u, plane);
    EXPECT_NEAR(-100.0f, hit.z, 0.01f);
    EXPECT_EQ(5.0f, hit.x);
    ASSERT_TRUE(MapIntersectRay({-200, -3, -1000}, down, &hit, &plane));
    EXPECT_EQ(0u, plane);
    EXPECT_NEAR(0.0f, hit.z, 0.01f);
    // Up into the sky meets nothing.
    plane = 9;
    EXPECT_FALSE(MapIntersectRay({-200, -3, -1000}, {0, 0, -1}, &hit, &plane));
    EXPECT_EQ(0u, plane);
    EXPECT_EQ(0.0f, hit.x);
    // A prop that left the main view list is not met.
    m_props->mainList.Clear();
    ASSERT_TRUE(MapIntersectRay({5, -3, -1000}, down, &hit, &plane));
    EXPECT_EQ(0u, plane);
}

// The props' own tests pick drawn models; on the map a prop is picked only
// through both screens, in index order.
TEST_F(MapPropsQueries, APickNeedsTheCylinderAndTheDrawnModels) {
    const Coord3f down = {0, 0, 1};
    float distance = 5000;
    uint32_t index = 9;
    EXPECT_FALSE(MapIntersectProps({-200, -3, -1000}, down, &distance, &index));
    m_prop->grCount = 0;
    EXPECT_FALSE(MapIntersectProps({5, -3, -1000}, down, &distance, &index));
    EXPECT_EQ(5000.0f, distance);
    EXPECT_EQ(9u, index);
}

bool AllowViewSteps(void*, const char step[], const float[], uint32_t) {
    const std::string name = step;
    return name == "MapVisUpdate" || name == "MapVisResetMasks" || name == "PropsUpdateView" ||
           name == "PropsRender";
}

// Frames over the map: the map's visibility lists the props around the
// camera, each once, the main pass draws them, and a pick from above meets
// the drawn model of the prop under it.
TEST_F(MapPropsLayers, FramesListThePropsInViewAndPicksMeetThem) {
    IMapSetStepProc(AllowViewSteps, nullptr);
    // The archive's textures arrive on the main loop, which does not run
    // here: models draw without waiting for them.
    ModelSetImmediateTextures(1);
    // The first frame sees everything, the second what the sweep sees.
    TArray<HGrModel> models;
    for (uint32_t frame = 0; frame < 2; ++frame) {
        Coord3f dir;
        MapUpdate(0.1f, {700, -400, -1500}, {700, 0, 0}, {0, 0, -1}, &dir);
        models.Clear();
        MapRender(0.1f, &models, nullptr, nullptr, nullptr);
    }
    ASSERT_EQ(4u, m_props->mainList.Count());
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_props->propArray[i], m_props->mainList[i]);
    ModelSetImmediateTextures(0);
    EXPECT_GT(models.Count(), 0u);
    const Coord3f down = {0, 0, 1};
    float distance = 5000;
    uint32_t index = 9;
    ASSERT_TRUE(MapIntersectProps({1005, -3, -1000}, down, &distance, &index));
    EXPECT_EQ(2u, index);
    EXPECT_NEAR(1000.0f, distance, 1e-3f); // the ray meets the box's mesh at the ground
    // Nothing stands beside the props.
    distance = 5000;
    EXPECT_FALSE(MapIntersectProps({1250, -3, -1000}, down, &distance, &index));
}

// A marker on a prop's plane lies on the prop's walkable layer; on the
// plane of a prop without its model, or one the path map does not know, it
// has no ground to lie on.
TEST_F(MapPropsQueries, AnOverlayLiesOnAPropsWalkableLayer) {
    IMapSetStepProc(AllowAltitudes, nullptr);
    const HGrTexture texture = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, 0);
    const uint32_t flags = MAP_OVERLAY_LAYER_PULSE_ALPHA | MAP_OVERLAY_LAYER_ROTATE;
    const HMapOverlay overlay = MapOverlayCreateScaled(10, 1, &texture, &flags);
    HandleClose((HHandle)texture);
    struct Case {
        const char* title;
        MapPoint position;
        uint32_t drawn;
    };
    const Case cases[] = {
        {"prop 3's layer", {5, -3, 5, 0}, 1},
        {"prop 2, never drawn", {1005, -3, 4, 0}, 0},
        {"a plane the path map lacks", {5, -3, 6, 0}, 0},
    };
    const float noTurn[2] = {0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        MapOverlaySetView(overlay, c.position, noTurn);
        TArray<HGrModel> models;
        MapOverlaysRender(MapGetCurrent(), 0.1f, &models);
        EXPECT_EQ(c.drawn, models.Count());
    }
    HandleClose((HHandle)overlay);
}

TEST_F(MapPropsFacade, AnEmptyTerrainIsGroundEverywhere) {
    // The map has no terrain block: its empty terrain has no tile table.
    EXPECT_EQ(4u, MapGetSurfaceType({0, 0, 0, 0}));
    EXPECT_EQ(0u, MapGetSurfaceType({-7000, 0, 0, 0}));
    // A map without path planes knows no prop plane.
    EXPECT_EQ(0u, MapGetSurfaceType({0, 0, 1, 0}));
    MapSetPropPathEnabled(41, 0, false);
}

} // namespace
