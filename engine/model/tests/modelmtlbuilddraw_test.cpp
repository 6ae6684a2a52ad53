// The built-in material files and pixel program drawn by the real driver:
// a quad over the whole frame with solid textures and a vertex colour
// shows, at its centre, what each file's formula computes.

#include "engine/model/modelmtlbuildint.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "tests/support/testgldevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t EDGE = 32;
constexpr uint32_t BACKGROUND = 0xFF000000u;
constexpr uint32_t NO_CULLING = 0x80;
// Shader arithmetic and the frame's eight bits per channel.
constexpr int TOLERANCE = 3;

float Channel(uint32_t color, int shift) {
    return (float)((color >> shift) & 0xFF) / 255.0f;
}

float Saturate(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

struct Colour {
    float r, g, b, a;
};

Colour Unpack(uint32_t color) {
    return {Channel(color, 16), Channel(color, 8), Channel(color, 0), Channel(color, 24)};
}

class ModelMtlBuildDrawTest : public CTestGlDeviceTest {
protected:
    ModelMtlBuildDrawTest() : CTestGlDeviceTest(EDGE) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
    }
    void TearDown() override {
        PopTransforms();
        CTestGlDeviceTest::TearDown();
    }

    HGrTexture Solid(uint32_t color) { return Keep(GrBuildColorTexture(&color)); }

    // The frame's centre after drawing the material over a quad that fills
    // the frame, its vertices of colour diffuse.
    uint32_t DrawCentre(HGrMaterial material, uint32_t diffuse) {
        struct Vertex {
            float x, y, z;
            uint32_t diffuse;
            float u, v;
        };
        const Vertex vertices[4] = {{-1, -1, 0.5f, diffuse, 0, 1},
                                    {1, -1, 0.5f, diffuse, 1, 1},
                                    {1, 1, 0.5f, diffuse, 1, 0},
                                    {-1, 1, 0.5f, diffuse, 0, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        const HHandle geoset = (HHandle)Keep(
            GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, vertices, 6, indices, 0));
        const HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrModelSetTransform(model, 0);
        GrModelAttachFrustum(model);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        const std::vector<uint32_t> frame = ReadFrame(EDGE, EDGE);
        return frame[(EDGE / 2) * EDGE + EDGE / 2];
    }

    static void ExpectColour(uint32_t pixel, const Colour& expected, const char* what) {
        const int channels[3] = {(int)std::lround(Saturate(expected.r) * 255.0f),
                                 (int)std::lround(Saturate(expected.g) * 255.0f),
                                 (int)std::lround(Saturate(expected.b) * 255.0f)};
        const int shifts[3] = {16, 8, 0};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(channels[i], (int)((pixel >> shifts[i]) & 0xFF), TOLERANCE)
                << what << std::hex << " pixel 0x" << pixel;
    }
};

// Each file over solid textures: the opaque ones show their colour, the
// blended ones their colour times their alpha over black.
TEST_F(ModelMtlBuildDrawTest, TheBuiltInFilesComputeTheirFormulas) {
    const uint32_t t0Colors[2] = {0xC0804020u, 0x40C08040u}; // alpha above and below one half
    const uint32_t t1Color = 0xFF2060A0u;
    const uint32_t t2Color = 0xFF80C0FFu;
    const uint32_t diffuse = 0xFF80A0C0u;
    const Colour v0 = Unpack(diffuse);
    const Colour t1 = Unpack(t1Color);
    const Colour t2 = Unpack(t2Color);
    for (const uint32_t t0Color : t0Colors) {
        const Colour t0 = Unpack(t0Color);
        const float mask = Saturate(2 * t0.a - 1);
        const float alpha = Saturate(2 * t0.a);
        const HGrTexture textures[3] = {Solid(t0Color), Solid(t1Color), Solid(t2Color)};
        struct Case {
            uint32_t file;
            uint32_t textureCount;
            float litScale; // 1, or 2 in mode 1
            bool thirdTexture;
            bool blended;
        };
        const Case cases[] = {
            {MODEL_MTL_FILE_OPAQUE0, 2, 1, false, false}, {MODEL_MTL_FILE_OPAQUE1, 2, 2, false, false},
            {MODEL_MTL_FILE_BLENDED0, 2, 1, false, true}, {MODEL_MTL_FILE_BLENDED1, 2, 2, false, true},
            {MODEL_MTL_FILE_TRIPLE1, 3, 2, true, true},
        };
        for (const Case& c : cases) {
            uint32_t bytes = 0;
            const void* const data = IModelBuiltinMaterialFile(c.file, &bytes);
            const HGrMaterial material =
                Keep(GrMaterialCreateFromData(bytes, data, c.textureCount, textures, 0, nullptr, NO_CULLING));
            ASSERT_TRUE(GrDeviceValidateMaterial(m_device, material)) << c.file;
            const auto channel = [&](float a, float v, float b, float third) {
                float value = Saturate(c.litScale * a * v) + b * mask;
                if (c.thirdTexture)
                    value = 2 * third * Saturate(value);
                return c.blended ? Saturate(value) * alpha : value;
            };
            const Colour expected = {channel(t0.r, v0.r, t1.r, t2.r), channel(t0.g, v0.g, t1.g, t2.g),
                                     channel(t0.b, v0.b, t1.b, t2.b), 1};
            ExpectColour(DrawCentre(material, diffuse), expected, c.blended ? "blended" : "opaque");
        }
    }
}

// A layout built while the frame draws, after the frame's clear and before
// its draw, is validated by the driver there and drawn as validated: the
// fixed form of a two-stage pixel-shader material shows its second texture
// doubled by the vertex colour.
TEST_F(ModelMtlBuildDrawTest, ALayoutBuiltWhileTheFrameDrawsIsDrawn) {
    const uint32_t colors[2] = {0xFF204060u, 0xFF402060u};
    ModelMtlStages stages = ModelMtlStages();
    stages.count = 2;
    stages.textures[0] = Solid(colors[0]);
    stages.textures[1] = Solid(colors[1]);
    stages.ops[1] = 13;
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
    const HGrMaterial material = Keep(ModelCreateShaderMaterialFixed(stages, NO_CULLING, 2, nullptr, false));
    ASSERT_TRUE(material);
    const uint32_t diffuse = 0xFFFF8040u;
    const Colour t1 = Unpack(colors[1]), v0 = Unpack(diffuse);
    const Colour expected = {2 * t1.r * v0.r, 2 * t1.g * v0.g, 2 * t1.b * v0.b, 1};
    ExpectColour(DrawCentre(material, diffuse), expected, "fixed layout");
}

} // namespace
