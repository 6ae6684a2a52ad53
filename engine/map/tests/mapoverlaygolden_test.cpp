// Ground markers on the real driver: a pulsing circle and a turned
// rectangle of two layers, one of them spinning, cut out of a writer map's
// terrain and drawn by the map's frames at fixed times, held to golden
// images, with a ring on a prop's walkable layer; and a mark seen from
// straight above through a turned camera, which must lie where its overlay
// stands.

#include "engine/map/mapoverlayint.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/map/map.h"
#include "engine/map/mapseam.h"
#include "engine/map/props/props.h"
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

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
constexpr float FIELD_OF_VIEW = 0.8f; // radians, vertical
constexpr uint32_t BACKGROUND = 0xFF182028u;
constexpr float FRAME_SECONDS = 0.125f;
constexpr uint32_t MARK_EDGE = 32;
constexpr uint32_t RED = 0xFFE03020u;

// How far a texel lies from the texture's centre, 1 at its edge's middle.
float Radius(uint32_t x, uint32_t y) {
    const float half = MARK_EDGE / 2.0f;
    const float dx = ((float)x + 0.5f - half) / half;
    const float dy = ((float)y + 0.5f - half) / half;
    return std::sqrt(dx * dx + dy * dy);
}

class MapOverlayGolden : public CTestMapGoldenTest {
protected:
    MapOverlayGolden() : CTestMapGoldenTest(WIDTH, HEIGHT, "overlaygolden") { m_eye = {0, -300, -260}; }

    void TearDown() override {
        for (HMapOverlay overlay : m_overlays)
            HandleClose((HHandle)overlay);
        CTestMapGoldenTest::TearDown();
    }

    // The terrain's, the water's and the sky's draws run while the test
    // shows the ground.
    bool RunsStep(const char step[]) const override {
        const std::string name = step;
        if (m_hideTerrain && (name == "TrnRender" || name == "WaterRender" || name == "EnvRender"))
            return false;
        return CTestMapGoldenTest::RunsStep(step);
    }

    // A flat 128 x 128-cell map; with a box, the demo box stands at the
    // origin and its top is the walkable layer of path plane 1.
    void LoadOverlayMap(bool withBox = false) {
        MapGenMap map = TestMapDescription();
        map.terrain = MapGenTerrainFlat(128, 128);
        // Grass, the demo map's first tile texture in the data archive.
        map.tileNames = {MapGenIdPath(MAPGEN_DEMO_TILE_FILE_ID)};
        if (withBox) {
            const ModelGenBytes box = ModelGenBloatModel(TestModelFind("box").model).bloated;
            map.withProps = true;
            map.propNames = {TestMakeFile(TestUniqueName("box", "mdl"), std::string(box.begin(), box.end()))};
            MapGenProp prop = {};
            prop.scaleCode = 128;
            // Turned over: the demo model stands along its file's +z, the
            // world's up is -z.
            prop.angleB = 128;
            map.props.props.push_back(prop);
            map.withPath = true;
            map.path.planes.assign(2, MapGenPathRooms({{-100, -100, 100, 100}}));
            map.path.propPlanes = {0, 0};
        }
        ASSERT_NO_FATAL_FAILURE(LoadMap(map));
    }

    // A layer texture of texel(x, y), clear where it answers 0.
    HGrTexture Texture(const std::function<uint32_t(uint32_t x, uint32_t y)>& texel) {
        std::vector<uint32_t> texels(MARK_EDGE * MARK_EDGE);
        for (uint32_t y = 0; y < MARK_EDGE; ++y) {
            for (uint32_t x = 0; x < MARK_EDGE; ++x)
                texels[y * MARK_EDGE + x] = texel(x, y);
        }
        void* bits[1] = {texels.data()};
        return Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{MARK_EDGE, MARK_EDGE}, 1,
                                    GR_TEXTURE_NO_MIPMAPS));
    }
    HGrTexture Ring(uint32_t color) {
        return Texture([color](uint32_t x, uint32_t y) {
            const float r = Radius(x, y);
            return r > 0.6f && r < 0.95f ? color : 0u;
        });
    }

    HMapOverlay Track(HMapOverlay overlay) {
        m_overlays.Add(overlay);
        return overlay;
    }

    void Frame(float seconds) { CTestMapGoldenTest::Frame(seconds, FIELD_OF_VIEW, 4000.0f); }
    TestGoldenImage Draw() { return CTestMapGoldenTest::Draw(BACKGROUND); }

    TArray<HMapOverlay> m_overlays;
    bool m_hideTerrain = false;
};

// A red ring that pulses at half a hertz, and a blue-framed rectangle turned
// by 30 degrees whose yellow bar spins an eighth of a turn a second, at half
// a second (the ring at three quarters of its alpha, the bar turned by
// 22.5 degrees) and at one second (the ring whole, the bar at 45 degrees).
TEST_F(MapOverlayGolden, MarkersOnTheTerrainAtFixedTimes) {
    ASSERT_NO_FATAL_FAILURE(LoadOverlayMap());
    const HGrTexture ring = Ring(RED);
    // The second blend takes the model's colour, whose alpha the pulse sets.
    const uint32_t pulse = MAP_OVERLAY_LAYER_PULSE_ALPHA | MAP_OVERLAY_LAYER_BLEND2;
    const HMapOverlay circle = Track(MapOverlayCreateScaled(60, 1, &ring, &pulse));
    const float noTurn[2] = {0.0f, 1.0f};
    MapOverlaySetView(circle, {-90, 20, 0, 0}, noTurn);

    const HGrTexture layers[2] = {
        Texture([](uint32_t x, uint32_t y) {
            // Clear at the texture's edge: the clamped layer repeats its
            // edge texels over the ground cut beyond the outline.
            const uint32_t in = std::min(std::min(x, y), std::min(MARK_EDGE - 1 - x, MARK_EDGE - 1 - y));
            return in >= 2 && in < 5 ? 0xFF3050E0u : 0u;
        }),
        Texture([](uint32_t x, uint32_t y) {
            const bool bar = x >= MARK_EDGE / 2 && x < MARK_EDGE - 4 && y >= 13 && y < 19;
            return bar ? 0xFFF0D020u : 0u;
        }),
    };
    const uint32_t flags[2] = {0, MAP_OVERLAY_LAYER_ROTATE};
    const HMapOverlay rectangle = Track(MapOverlayCreate({-50, -30, 50, 30}, 2, layers, flags));
    const float turned[2] = {0.5f, 0.8660254f};
    MapOverlaySetView(rectangle, {90, -10, 0, 0}, turned);

    for (uint32_t frame = 0; frame < 4; ++frame)
        Frame(FRAME_SECONDS);
    EXPECT_EQ(0.5, IMapOverlaySet().time);
    ASSERT_NE(nullptr, IMapOverlayGet(circle)->model);
    ASSERT_NE(nullptr, IMapOverlayGet(rectangle)->model);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "overlay_terrain_half", Draw(), {40, 8}));
    for (uint32_t frame = 0; frame < 4; ++frame)
        Frame(FRAME_SECONDS);
    EXPECT_EQ(1.0, IMapOverlaySet().time);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "overlay_terrain_one", Draw(), {40, 8}));
}

// Straight above the ring's centre with the camera's up turned away from
// the map's axes, the ring's hole lies in the middle of the picture and
// its band at the same distance every way: the layer's map reads world
// positions, whatever the camera.
TEST_F(MapOverlayGolden, TheMarkLiesWhereItsOverlayStands) {
    ASSERT_NO_FATAL_FAILURE(LoadOverlayMap());
    m_hideTerrain = true;
    const HGrTexture ring = Ring(RED);
    const HMapOverlay circle = Track(MapOverlayCreateScaled(60, 1, &ring, nullptr));
    const float noTurn[2] = {0.0f, 1.0f};
    MapOverlaySetView(circle, {-90, 20, 0, 0}, noTurn);
    m_eye = {-90, 20, -400};
    m_target = {-90, 20, 0};
    m_up = {0.6f, 0.8f, 0};
    Frame(FRAME_SECONDS);
    ASSERT_EQ(1u, m_models.Count());
    const TestGoldenImage image = Draw();
    const auto at = [&image](int32_t dx, int32_t dy) {
        return image.pixels[(size_t)(HEIGHT / 2 + dy) * WIDTH + (WIDTH / 2 + dx)] & 0xFFFFFF;
    };
    // 400 units away a pixel spans 2.8 units: the band (36 to 57 units from
    // the centre) lies 13 to 20 pixels out.
    EXPECT_EQ(BACKGROUND & 0xFFFFFF, at(0, 0));
    const int32_t ways[8][2] = {{16, 0},  {-16, 0},  {0, 16},   {0, -16},
                                {12, 12}, {-12, 12}, {12, -12}, {-12, -12}};
    for (const auto& way : ways)
        EXPECT_EQ(RED & 0xFFFFFF, at(way[0], way[1])) << way[0] << ", " << way[1];
    EXPECT_EQ(BACKGROUND & 0xFFFFFF, at(28, 0));
    EXPECT_EQ(BACKGROUND & 0xFFFFFF, at(0, -28));
}

// A ring on the demo box's top: the overlay stands on the box's path plane,
// and its ground is cut out of the box's walkable layer, not the terrain:
// the layer's triangle under the overlay's point, which the ring overruns.
TEST_F(MapOverlayGolden, AMarkerOnAPropsWalkableLayer) {
    ASSERT_NO_FATAL_FAILURE(LoadOverlayMap(true));
    m_eye = {0, -100, -120};
    m_target = {0, 0, -36};
    // The box's model comes with its first frame in view and draws once its
    // texture is in: the frames' list holds it alone while the ground is
    // hidden.
    m_hideTerrain = true;
    EXPECT_TRUE(TestWaitUntil([this] {
        Frame(0.0f);
        return m_models.Count() > 0;
    }));
    m_hideTerrain = false;
    const HGrTexture ring = Ring(RED);
    const HMapOverlay circle = Track(MapOverlayCreateScaled(16, 1, &ring, nullptr));
    const float noTurn[2] = {0.0f, 1.0f};
    MapOverlaySetView(circle, {6, 0, 1, 0}, noTurn);
    Frame(FRAME_SECONDS);
    ASSERT_NE(nullptr, IMapOverlayGet(circle)->model);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "overlay_prop", Draw(), {40, 8}));
}

} // namespace
