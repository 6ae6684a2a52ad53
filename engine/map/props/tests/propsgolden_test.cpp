// Props on the real driver: tall boxes on a writer map's terrain, drawn by
// the map's frames as the game view drives them, the one standing between
// the camera and its target faded to a fifth; held to a golden image. The
// grass is lit by the map's default sun and ambient light, the boxes show
// their texture, and the box behind the faded one shows through it.

#include "engine/map/props/propsint.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "engine/model/model.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testmap.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenmap.h"
#include "tools/modelgen/modelbloat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
constexpr float FIELD_OF_VIEW = 0.8f; // radians, vertical
constexpr uint32_t BACKGROUND = 0xFF182028u;
constexpr float FRAME_SECONDS = 0.125f;
// The demo box made three times as tall: 108 units, above the height from
// which a prop fades.
constexpr float TALL = 3.0f;

// The sounds have no device here; every other step of the frames runs.
bool SkipSounds(void*, const char step[], const float[], uint32_t) {
    const std::string name = step;
    return name.rfind("Snd", 0) != 0 && name.rfind("MapSnd", 0) != 0;
}

class PropsGolden : public CTestGlDeviceTest {
protected:
    PropsGolden() : CTestGlDeviceTest(WIDTH, HEIGHT) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
        m_zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        const uint8_t white[3] = {255, 255, 255};
        const uint8_t back[3] = {64, 64, 64};
        const HGrLight sun = Keep(GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
        GrLightSetBackColor(sun, back, 0.5f);
        const float direction[3] = {0.48f, 0.6f, 0.64f};
        GrLightSetDirection(sun, direction, false);
        // The box names its texture in the data archive.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "propsgolden");
        ASSERT_TRUE(m_archive);
        IMapSetStepProc(SkipSounds, nullptr);
    }
    void TearDown() override {
        MapUnload();
        IMapSetStepProc(nullptr, nullptr);
        PopTransforms();
        CTestGlDeviceTest::TearDown();
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // A flat 128 x 128-cell map with a row of tall boxes along the view and
    // two beside it.
    void LoadMap() {
        ModelGenModel model = TestModelFind("box").model;
        for (ModelGenGeoset& geoset : model.geometry.geosets) {
            for (ModelGenVec3& position : geoset.positions)
                position.z *= TALL;
        }
        for (ModelGenExtent& extent : model.skeleton.extents)
            extent.value.y *= TALL;
        const ModelGenBytes box = ModelGenBloatModel(model).bloated;
        MapGenMap map = TestMapDescription();
        map.terrain = MapGenTerrainFlat(128, 128);
        // Grass, the demo map's first tile texture in the data archive.
        map.tileNames = {MapGenIdPath(MAPGEN_DEMO_TILE_FILE_ID)};
        map.withProps = true;
        map.propNames = {TestMakeFile(TestUniqueName("tallbox", "mdl"), std::string(box.begin(), box.end()))};
        const float places[][2] = {{0, -300}, {-160, 0}, {160, 0}, {0, 250}};
        for (const auto& place : places) {
            MapGenProp prop = {};
            prop.scaleCode = 128;
            // Turned over: the demo models stand along their files' +z,
            // the world's up is -z.
            prop.angleB = 128;
            prop.x = place[0];
            prop.y = place[1];
            map.props.props.push_back(prop);
        }
        const MapGenBytes file = MapGenMapFile(map, MAPGEN_STAGE_BLOAT);
        const std::u16string path =
            TestMakeFile(TestUniqueName("propsgolden", "map"), std::string(file.begin(), file.end()));
        ASSERT_TRUE(MapLoad(path.c_str(), nullptr, 0));
        m_props = MapGetCurrent()->props;
        ASSERT_NE(nullptr, m_props);
    }

    // One frame as the game view runs it: the model clock, the map's update
    // and its main pass, under the camera's transforms.
    void Frame(float seconds) {
        LookAt(m_eye, m_target, {0, 0, -1}, FIELD_OF_VIEW, 4000.0f);
        ModelFrameUpdate(seconds);
        Coord3f dir;
        MapUpdate(seconds, m_eye, m_target, {0, 0, -1}, &dir);
        m_models.Clear();
        MapRender(seconds, &m_models, nullptr, nullptr, nullptr);
    }

    TestGoldenImage Draw() {
        GrModelsSetLightZone(m_models.Count(), m_models.Data(), m_zone);
        return DrawModels(m_models.Count(), m_models.Data(), BACKGROUND);
    }

    bool AllDrawn() const {
        for (const IProps::Prop* prop : m_props->propArray) {
            if (!prop->grCount || prop->frameStamp != m_props->frameCounter)
                return false;
        }
        return true;
    }

    HGrLightZone m_zone = nullptr;
    HArchive m_archive = nullptr;
    MapProps* m_props = nullptr;
    // Low behind the first box, below the boxes' tops, looking through it
    // at a point between the boxes beside the view.
    Coord3f m_eye = {0, -700, -90};
    Coord3f m_target = {0, 0, -40};
    TArray<HGrModel> m_models{64};
};

TEST_F(PropsGolden, APropBetweenTheCameraAndItsTargetFades) {
    ASSERT_NO_FATAL_FAILURE(LoadMap());
    // The boxes' texture loads beside the frames; they draw once it is in.
    EXPECT_TRUE(TestWaitUntil([this] {
        Frame(0.0f);
        return AllDrawn();
    }));
    // The first box holds for 1.5 s, then fades to a fifth in 0.4 s.
    for (uint32_t frame = 0; frame < 16; ++frame)
        Frame(FRAME_SECONDS);
    const IProps::Prop* const hiding = m_props->propArray[0];
    EXPECT_EQ(0.2f, hiding->opacity);
    for (uint32_t i = 1; i < 4; ++i)
        EXPECT_EQ(1.0f, m_props->propArray[i]->opacity) << i;
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "props_fade", Draw(), {40, 8}));
}

} // namespace
