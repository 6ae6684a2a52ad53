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
#include "tests/support/testmapgolden.h"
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

class PropsGolden : public CTestMapGoldenTest {
protected:
    // Low behind the first box, below the boxes' tops, looking through it
    // at a point between the boxes beside the view.
    PropsGolden() : CTestMapGoldenTest(WIDTH, HEIGHT, "propsgolden") {
        m_eye = {0, -700, -90};
        m_target = {0, 0, -40};
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestMapGoldenTest::SetUp());
        m_zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        const uint8_t white[3] = {255, 255, 255};
        const uint8_t back[3] = {64, 64, 64};
        const HGrLight sun = Keep(GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
        GrLightSetBackColor(sun, back, 0.5f);
        const float direction[3] = {0.48f, 0.6f, 0.64f};
        GrLightSetDirection(sun, direction, false);
    }

    // A flat 128 x 128-cell map with a row of tall boxes along the view and
    // two beside it.
    void LoadPropsMap() {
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
        ASSERT_NO_FATAL_FAILURE(LoadMap(map));
        m_props = MapGetCurrent()->props;
        ASSERT_NE(nullptr, m_props);
    }

    void Frame(float seconds) { CTestMapGoldenTest::Frame(seconds, FIELD_OF_VIEW, 4000.0f); }

    TestGoldenImage Draw() {
        GrModelsSetLightZone(m_models.Count(), m_models.Data(), m_zone);
        return CTestMapGoldenTest::Draw(BACKGROUND);
    }

    bool AllDrawn() const {
        for (const IProps::Prop* prop : m_props->propArray) {
            if (!prop->grCount || prop->frameStamp != m_props->frameCounter)
                return false;
        }
        return true;
    }

    HGrLightZone m_zone = nullptr;
    MapProps* m_props = nullptr;
};

TEST_F(PropsGolden, APropBetweenTheCameraAndItsTargetFades) {
    ASSERT_NO_FATAL_FAILURE(LoadPropsMap());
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
