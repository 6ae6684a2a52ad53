// Materials of the graphics layer drawn by this driver on the GL binding:
// the layer plans the stages, the driver turns them into state blocks and
// the binding shades them; what reaches the frame is read back.
#include "engine/gr/dx9/dxbindglint.h"
#include "engine/gr/dx9/tests/dxgllayer.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/tests/grtestmaterial.h"

#include "tests/support/testeffect.h"
#include "tests/support/testgolden.h"
#include "tests/support/testimage.h"
#include "tests/support/testmaterial.h"
#include "tests/support/testshader.h"

#include "base/rtl/core/handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A vertex of the drawn quad: pixels, a diffuse colour and two texture sets.
struct MatVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u0, v0, u1, v1;
};
constexpr uint32_t MAT_VERTEX_FVF = DXFVF_XYZRHW | DXFVF_DIFFUSE | (2u << DXFVF_TEXCOUNT_SHIFT);

// Where a quad goes, in pixels from the top left, and the diffuse colours
// of its corners: top left, top right, bottom left, bottom right.
struct MatQuad {
    float x0, y0, x1, y1;
    uint32_t corners[4];
};

// Channels within one step of each other: the stages round as the GL
// driver does.
bool Near(uint32_t actual, uint32_t expected) {
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const int a = (int)((actual >> shift) & 0xFF), e = (int)((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 1)
            return false;
    }
    return true;
}

class DxGlMaterials : public CDxGlLayerTest {
protected:
    // A 4 x 4 texture of one colour.
    HGrTexture Solid(uint32_t argb) {
        std::vector<uint32_t> texels(16, argb);
        void* bits[1] = {texels.data()};
        return Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_NO_MIPMAPS));
    }
    // The material over the whole frame, pass by pass as the driver plans
    // it, with the texture each of its samplers names.
    void Draw(HGrMaterial material, uint32_t diffuse) { DrawIn(material, FullFrame(diffuse)); }
    // The same over a quad of the frame.
    void DrawIn(HGrMaterial material, const MatQuad& quad) {
        const grtest::CTestMaterialInfo info = grtest::InfoOf(material);
        uint32_t textureCount = 0;
        const uint32_t* textureIds = nullptr;
        IDxCallbacks().textureSetGet(info.textureSetId, &textureCount, &textureIds);
        bool isLastPass = false;
        for (uint32_t pass = 0; !isLastPass; ++pass) {
            DxPassBinding binding = {};
            ASSERT_TRUE(IDxShaderApplyPass(m_context, info.shaderId, pass, &binding, &isLastPass));
            uint32_t ids[SHADER_MAX_STAGES];
            for (uint32_t k = 0; k < binding.samplerCount; ++k) {
                const uint32_t slot = binding.textureSlots[k];
                ids[k] = slot < textureCount ? textureIds[slot] : DDI_INVALID_ID;
            }
            IDxTextureBind(m_context, binding.samplerCount, ids, 1.0f);
            DrawQuad(quad);
        }
    }
    static MatQuad FullFrame(uint32_t diffuse) {
        return {0, 0, (float)EDGE, (float)EDGE, {diffuse, diffuse, diffuse, diffuse}};
    }
    // The quad, both texture sets from 0 to 1 across it. Pixel centres sit
    // half a pixel in: the corners move by that much to cover whole pixels.
    void DrawQuad(const MatQuad& q) {
        const float x0 = q.x0 - 0.5f, y0 = q.y0 - 0.5f, x1 = q.x1 - 0.5f, y1 = q.y1 - 0.5f;
        const MatVertex quad[4] = {{x0, y0, 0.5f, 1.0f, q.corners[0], 0, 0, 0, 0},
                                   {x1, y0, 0.5f, 1.0f, q.corners[1], 1, 0, 1, 0},
                                   {x0, y1, 0.5f, 1.0f, q.corners[2], 0, 1, 0, 1},
                                   {x1, y1, 0.5f, 1.0f, q.corners[3], 1, 1, 1, 1}};
        EXPECT_EQ(DX_OK, m_context->device->SetFVF(MAT_VERTEX_FVF));
        EXPECT_EQ(DX_OK, m_context->device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(MatVertex)));
    }
    // The frame's colour where the material was drawn.
    uint32_t Centre() { return ReadFrame(EDGE / 2 + 1, EDGE / 2 + 1).back(); }
};

TEST_F(DxGlMaterials, TwoStagesModulateTheirTexturesInOnePass) {
    const HGrTexture textures[2] = {Solid(0xFF00FF80u), Solid(0xFF8080FFu)};
    const uint32_t ops[2] = {GR_TEXOP_LOAD, 13};
    const int32_t sets[2] = {0, 1};
    const HGrMaterial material = Keep(GrMaterialCreate(2, textures, ops, nullptr, sets, nullptr, 0, 0));
    ASSERT_TRUE(material);
    EXPECT_EQ(0u, IDxShaderValidate(m_context, grtest::InfoOf(material).shaderId));
    ClearFrame(0xFF000000u);
    Draw(material, 0xFFFFFFFFu);
    EXPECT_PRED2(Near, Centre(), 0xFF008080u);
}

TEST_F(DxGlMaterials, AnAddedLayerBlendsOverTheFrame) {
    const HGrTexture texture = Solid(0xFF404040u);
    const uint32_t op = 3;
    const HGrMaterial material = Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(material);
    ClearFrame(0xFF202020u);
    Draw(material, 0xFFFFFFFFu);
    EXPECT_PRED2(Near, Centre() & 0xFFFFFFu, 0x606060u);
}

TEST_F(DxGlMaterials, TheVertexColourActsWhereTheLayerAsksForIt) {
    const HGrTexture texture = Solid(0xFF80FF40u);
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
    const HGrMaterial material = Keep(GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(material);
    ClearFrame(0xFF000000u);
    Draw(material, 0xFF808080u);
    EXPECT_PRED2(Near, Centre() & 0xFFFFFFu, 0x408020u);
}

TEST_F(DxGlMaterials, DrawingTheSameMaterialAgainSendsNoState) {
    const HGrTexture textures[2] = {Solid(0xFF00FF80u), Solid(0xFF8080FFu)};
    const uint32_t ops[2] = {GR_TEXOP_LOAD, 13};
    const HGrMaterial modulated = Keep(GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0, 0));
    const uint32_t add = 3;
    const HGrMaterial added = Keep(GrMaterialCreate(1, textures, &add, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(modulated && added);
    Draw(modulated, 0xFFFFFFFFu);
    const uint32_t first = IDxBindGlStateCallsForTest(m_context->device);
    Draw(modulated, 0xFFFFFFFFu);
    EXPECT_EQ(first, IDxBindGlStateCallsForTest(m_context->device));
    // Another material changes what differs (blending on, and its factors);
    // changing back turns blending off and leaves the factors.
    Draw(added, 0xFFFFFFFFu);
    const uint32_t toAdded = IDxBindGlStateCallsForTest(m_context->device) - first;
    EXPECT_EQ(2u, toAdded);
    Draw(modulated, 0xFFFFFFFFu);
    EXPECT_EQ(1u, IDxBindGlStateCallsForTest(m_context->device) - first - toAdded);
    const GlProgramStats stats = IDxBindGlProgramStatsForTest(m_context->device);
    EXPECT_EQ(2u, stats.stageParts);
}

// A small scene of what the layer's materials draw today, held to a golden
// image: a stone texture shaded by a gradient of vertex colours, and a decal
// with soft alpha and hard edges blended over it and the cleared frame. The
// textures are magnified with bilinear filtering, whose last bits may differ
// between renderers: at least 40 dB over the colour channels, and no
// channel more than 6 from the reference.
TEST_F(DxGlMaterials, GoldenShadedStoneUnderABlendedDecal) {
    const auto texture = [&](TestImageKind kind, uint32_t seed) {
        std::vector<uint32_t> texels = TestMakeImage(kind, 32, 32, seed);
        void* bits[1] = {texels.data()};
        return Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{32, 32}, 1, GR_TEXTURE_NO_MIPMAPS));
    };
    const HGrTexture stone = texture(TEST_IMAGE_STONE, 7);
    const HGrTexture decal = texture(TEST_IMAGE_DECAL, 8);
    const uint32_t load = GR_TEXOP_LOAD, blend = 7;
    const uint32_t shaded = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
    const HGrMaterial lit = Keep(GrMaterialCreate(1, &stone, &load, &shaded, nullptr, nullptr, 0, 0));
    const HGrMaterial over = Keep(GrMaterialCreate(1, &decal, &blend, nullptr, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(lit && over);

    ClearFrame(0xFF203040u);
    DrawIn(lit, {4, 4, 44, 44, {0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu, 0xFFFFFFFFu}});
    DrawIn(over, {24, 20, 60, 60, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}});
    const TestGoldenImage frame = {EDGE, EDGE, ReadFrame(EDGE, EDGE)};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "shaded_stone_blended_decal", frame, {40, 6}));
}

// ---------------------------------------------------------------------------
// Precompiled materials: a material file whose effect runs a pixel shader
// written as assembly, drawn the way the driver draws it: the material's
// precompiled shader applies each pass (states, samplers, its pixel shader
// from the device's shader data store), the binding translates and runs the
// shader, and the frame is read back.

class DxGlEffectMaterials : public DxGlMaterials {
protected:
    // A material file of one texture and one technique whose passes run the
    // pixel shader with a point-sampled sampler on texture 0; every pass
    // after the first adds to the frame.
    std::string MaterialFile(const std::string& pixelShader, uint16_t psVersion, uint32_t passCount = 1) {
        TestEffect effect;
        effect.samplers.push_back(
            {0, {1u << DXSAMP_MAGFILTER | 1u << DXSAMP_MINFILTER, DXTEXF_POINT, DXTEXF_POINT}});
        effect.shaders.push_back({TestShaderAssemble(pixelShader), {}});
        TestEffectPass pass;
        pass.samplers = {0};
        effect.techniques.push_back({"high", psVersion, 0, {pass}});
        pass.renderBlock = {1u << DXRS_SRCBLEND | 1u << DXRS_DESTBLEND | 1u << DXRS_ALPHABLENDENABLE, 0,
                            DXBLEND_ONE, DXBLEND_ONE, 1};
        for (uint32_t p = 1; p < passCount; ++p)
            effect.techniques[0].passes.push_back(pass);
        const std::vector<uint8_t> chunk = TestEffectBuildChunk(effect);
        return CTestMaterialFile().Header({}).Raw(std::string(chunk.begin(), chunk.end())).Bytes();
    }
    HGrMaterial Material(const std::string& file, HGrTexture texture) {
        return Keep(GrMaterialCreateFromData((uint32_t)file.size(), file.data(), 1, &texture, 0, nullptr, 0));
    }
    // Draws every pass of the material's precompiled shader over the frame.
    // The file has no layers: a stage shader would have no pass to draw.
    void DrawEffect(HGrMaterial material) {
        ASSERT_TRUE(IDxCallbacks().materialIsBinary(grtest::InfoOf(material).shaderId));
        Draw(material, 0xFFFFFFFFu);
        EXPECT_NE(nullptr, m_context->shaders.pixelShader);
    }
};

TEST_F(DxGlEffectMaterials, PixelShadersOfEachVersionShadeTheirMaterial) {
    struct Case {
        const char* text;
        uint16_t version;
    };
    // Each scales the texture's colour by (0.5, 1, 0.25) and keeps its alpha.
    const Case cases[] = {
        {"ps_1_1\n"
         "def c0, 0.5, 1.0, 0.25, 1.0\n"
         "tex t0\n"
         "mul r0, t0, c0\n",
         0x0101},
        {"ps_1_4\n"
         "def c0, 0.5, 1.0, 0.25, 1.0\n"
         "texld r0, t0\n"
         "mul r0, r0, c0\n",
         0x0104},
        {"ps_2_0\n"
         "def c0, 0.5, 1.0, 0.25, 1.0\n"
         "dcl t0.xy\n"
         "dcl_2d s0\n"
         "texld r0, t0, s0\n"
         "mul r0, r0, c0\n"
         "mov oC0, r0\n",
         0x0200},
    };
    const HGrTexture texture = Solid(0xFF4060C0u);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const HGrMaterial material = Material(MaterialFile(test.text, test.version), texture);
        ASSERT_TRUE(material);
        ClearFrame(0xFF000000u);
        DrawEffect(material);
        EXPECT_PRED2(Near, Centre(), 0xFF206030u);
    }
}

TEST_F(DxGlEffectMaterials, PassesAndMaterialsShareOnePixelShader) {
    // Each pass scales the texture by (0.5, 1, 0.25); a second one adds. The
    // two files hold the same program in shaders of their own.
    const char program[] = "ps_1_4\n"
                           "def c0, 0.5, 1.0, 0.25, 1.0\n"
                           "texld r0, t0\n"
                           "mul r0, r0, c0\n";
    const HGrMaterial twoPasses = Material(MaterialFile(program, 0x0104, 2), Solid(0xFF4060C0u));
    const HGrMaterial onePass = Material(MaterialFile(program, 0x0104, 1), Solid(0xFF20C040u));
    ASSERT_TRUE(twoPasses && onePass);
    const uint32_t twoPassesId = grtest::InfoOf(twoPasses).shaderId;
    ASSERT_NE(twoPassesId, grtest::InfoOf(onePass).shaderId);
    ClearFrame(0xFF000000u);
    DrawEffect(twoPasses);
    EXPECT_PRED2(Near, Centre(), 0xFF40C060u);
    IDxPixelShader* const shader = m_context->shaders.pixelShader;
    const uint32_t translated = IDxBindGlProgramStatsForTest(m_context->device).translateCalls;
    ClearFrame(0xFF000000u);
    DrawEffect(onePass);
    EXPECT_PRED2(Near, Centre(), 0xFF10C010u);
    EXPECT_EQ(shader, m_context->shaders.pixelShader);

    // The other material keeps the pixel shader when the first one goes.
    HandleClose((HHandle)twoPasses);
    m_handles.erase(std::find(m_handles.begin(), m_handles.end(), (HHandle)twoPasses));
    ASSERT_TRUE(GrDeviceFlush(m_device));
    ASSERT_LT(twoPassesId, m_context->shaders.byMaterial.Count());
    EXPECT_EQ(nullptr, m_context->shaders.byMaterial[twoPassesId]);
    ClearFrame(0xFF000000u);
    DrawEffect(onePass);
    EXPECT_PRED2(Near, Centre(), 0xFF10C010u);
    EXPECT_EQ(shader, m_context->shaders.pixelShader);
    EXPECT_EQ(translated, IDxBindGlProgramStatsForTest(m_context->device).translateCalls);
}

} // namespace
