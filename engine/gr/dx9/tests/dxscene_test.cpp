// The whole drawing stack on the headless GL binding: models of the
// geometry builders, lit by a light zone, fogged and clipped, queued with
// GrDeviceRenderModels, drawn by this driver's draw batches at the flush
// and read back.
#include "engine/gr/dx9/tests/dxgllayer.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"

#include "tests/support/testgolden.h"

#include "base/rtl/core/handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

class DxGlScene : public CDxGlTransformTest {
protected:
    // The eye at the origin looking along +z, 50 deep, a 60-degree vertical
    // field of view over the square frame.
    void SetUp() override {
        CDxGlTransformTest::SetUp();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 3.14159265f / 3, 50.0f, 1.0f,
                               GR_PERSPECTIVE_VERTICAL);
    }
    // A one-layer material of a colour texture, its colour multiplied by the
    // lit vertex colour.
    HGrMaterial Lit(uint32_t argb) {
        const HGrTexture texture = Keep(GrBuildColorTexture(&argb));
        const uint32_t op = GR_TEXOP_LOAD;
        const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
        return Keep(GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 1));
    }
    // A one-layer material of a 4 x 4 checkerboard texture of light and
    // dark texels, drawn as it is.
    HGrMaterial Checker() {
        std::vector<uint32_t> texels(16);
        for (uint32_t i = 0; i < 16; ++i)
            texels[i] = ((i / 4 + i % 4) & 1) ? 0xFF303030u : 0xFFF0F0F0u;
        void* bits[1] = {texels.data()};
        const HGrTexture texture =
            Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_NO_MIPMAPS));
        const uint32_t op = GR_TEXOP_LOAD;
        return Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 1));
    }
    // A material blending its colour over the frame by the colour's alpha.
    HGrMaterial Translucent(uint32_t argb) {
        const HGrTexture texture = Keep(GrBuildColorTexture(&argb));
        const uint32_t op = 7;
        return Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 8));
    }
    // A model of the geoset with the material, placed by the world matrix
    // built after a translation to at, then turned by angle around axis.
    HGrModel Place(HGrGeoset geoset, HGrMaterial material, const float at[3], float angle,
                   const float axis[3]) {
        EXPECT_TRUE(geoset && material);
        Keep(geoset);
        const HHandle geometry = (HHandle)geoset;
        return PlaceModel(GrModelCreate(1, &geometry, &material, nullptr, nullptr), at, angle, axis);
    }
    // The same for a model made elsewhere.
    HGrModel PlaceModel(HGrModel made, const float at[3], float angle, const float axis[3]) {
        EXPECT_TRUE(made);
        const HGrModel model = Keep(made);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        if (angle != 0)
            GrTransformRotate(GR_TRANSFORM_WORLD, angle, axis);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelAttachFrustum(model);
        return model;
    }
};

// A lit box, a disc and a cylinder behind a translucent quad, and a
// checkerboard-textured wall above them, lit by a
// light zone of one directional light (its back colour lighting the faces
// turned away), fog from 8 to 20 and a clip plane keeping z + y >= 3,
// which cuts off the bottom of the quad. The driver clips by making the
// plane its near plane, so the plane keeps the eye on its clipped side.
TEST_F(DxGlScene, GoldenLitFoggedClippedScene) {
    const HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
    const uint8_t white[3] = {255, 255, 255}, dim[3] = {60, 60, 90};
    const HGrLight sun = Keep(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
    const float toward[3] = {0.5f, -0.6f, 0.6f};
    GrLightSetDirection(sun, toward, false);
    GrLightSetBackColor(sun, dim, 1.0f);

    const float axisX[3] = {1, 0, 0}, axisY[3] = {0, 1, 0};
    const Coord3f lo = {-1, -1, -1}, hi = {1, 1, 1};
    const float cylinderHeights[2] = {-1, 1};
    // The quad builder's top is its lower y: so given it faces the eye.
    const float quadRect[4] = {-1.5f, -1, 1.5f, 1};
    const float boxAt[3] = {-1.8f, 0.8f, 7}, discAt[3] = {1.8f, 1.2f, 9}, cylinderAt[3] = {0.5f, -1.5f, 12};
    const float quadAt[3] = {0, -0.5f, 4}, wallAt[3] = {2.5f, -2.5f, 12};
    std::vector<HGrModel> models = {
        Place(GrBuildBox(lo, hi), Lit(0xFFD04030u), boxAt, 0.6f, axisY),
        PlaceModel(GrBuildDiscModel(Coord3f{0, 0, 0}, 1, 24, GR_BUILD_UV_UNIT, Lit(0xFF40C040u)), discAt,
                   -0.5f, axisX),
        Place(GrBuildCylinder(Coord2f{0, 0}, 1, cylinderHeights, 24), Lit(0xFF4060E0u), cylinderAt, 1.3f,
              axisX),
        Place(GrBuildQuad(quadRect, 0, GR_BUILD_UV_UNIT), Translucent(0x80FFFFC0u), quadAt, 0, axisX),
        Place(GrBuildQuad(quadRect, 0, GR_BUILD_UV_UNIT), Checker(), wallAt, 0, axisX),
    };
    GrModelsSetLightZone((uint32_t)models.size(), models.data(), zone);

    const uint32_t fog = 0xFF8090A0u;
    GrDeviceSetFog(m_device, &fog, 8, 20);
    const float clip[4] = {0, 1, 1, -3};
    GrDeviceSetClipPlanes(m_device, 1, clip);
    const uint32_t background = 0xFF203040u;
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
    GrDeviceRenderModels(m_device, (uint32_t)models.size(), models.data(), 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));

    const TestGoldenImage frame = {EDGE, EDGE, ReadFrame(EDGE, EDGE)};
    // What the picture must show whatever the reference holds. The box's
    // side faces the light more than its front does.
    const auto at = [&](uint32_t x, uint32_t y) { return frame.pixels[y * EDGE + x]; };
    const auto channel = [](uint32_t argb, uint32_t shift) { return (int)((argb >> shift) & 0xFF); };
    EXPECT_GT(channel(at(10, 25), 16), channel(at(20, 20), 16) + 40);
    // The quad blends half of its colour over the background, and the clip
    // plane takes its lower rows away.
    const uint32_t halfway = 0xFF909880u;
    for (const uint32_t shift : {0u, 8u, 16u})
        EXPECT_NEAR(channel(halfway, shift), channel(at(32, 44), shift), 2);
    EXPECT_EQ(background, at(32, 48));
    // The cylinder, 11 to 13 deep, is drawn through the quad; its red rises
    // above its texture's 0x40 only through the fog.
    EXPECT_GT(2 * channel(at(32, 38), 16) - 255, 0x40 + 8);
    // The wall's texture reaches the frame: its checkerboard alternates
    // light and dark along a row below the translucent quad.
    int lightest = 0, darkest = 255;
    for (uint32_t x = 38; x <= 50; ++x) {
        lightest = std::max(lightest, channel(at(x, 47), 8));
        darkest = std::min(darkest, channel(at(x, 47), 8));
    }
    EXPECT_GT(lightest - darkest, 60);
    // Lighting and fog are computed per vertex and rounded by the GL
    // driver: at least 40 dB over the colour channels and no channel more
    // than 8 from the reference (the scene without its fog is 18 off).
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "lit_fogged_clipped_scene", frame, {40, 8}));
}

} // namespace
