// A material of the graphics layer drawn with a generated vertex shader on
// the GL binding, the way the draw code does it: the pass applied, the
// vertex shader selected for the draw's lights and haze, the built-in
// constants the shader's map asks for uploaded, the vertices put in the
// driver's buffers and drawn. What reaches the frame is compared with the
// lighting and haze worked out on the processor.

#include "engine/gr/dx9/tests/dxgllayer.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/tests/grtestmaterial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// A skinned vertex: position, the bone index in the colour word's blue
// byte (the shader reads it as the third component), normal, one set.
struct SkinVertex {
    float x, y, z;
    uint32_t bone;
    float nx, ny, nz;
    float u, v;
};
constexpr uint32_t SKINNED = DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;
static_assert(sizeof(SkinVertex) == 36);

// Two trapezoids whose eight corners lie on the unit circle of the plane
// z = 0.5, facing the camera: a point light on the axis is equally far from
// every corner, so each trapezoid has one colour. The top one hangs from
// bone 1, translated; the bottom one from bone 4, whose rotation turns the
// rest pose's normal (1, 0, 0) to face the camera. The material culls one
// winding: the corners of every triangle go the same way round on the frame.
constexpr uint32_t BONE_TOP = 1, BONE_BOTTOM = 4;
constexpr float TOP_SHIFT[3] = {0.25f, -0.1f, 0.2f};
constexpr float BONE_TOP_ROWS[12] = {1, 0, 0, TOP_SHIFT[0], 0, 1, 0, TOP_SHIFT[1], 0, 0, 1, TOP_SHIFT[2]};
constexpr float BONE_BOTTOM_ROWS[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0.5f};
constexpr float CORNERS[6][2] = {{-0.9f, 0.43589f}, {-0.3f, 0.95394f}, {0.9f, 0.43589f},
                                 {-0.3f, 0.95394f}, {0.3f, 0.95394f},  {0.9f, 0.43589f}};
constexpr float PLANE_Z = 0.5f;

std::vector<SkinVertex> Triangles() {
    std::vector<SkinVertex> vertices;
    for (const auto& corner : CORNERS) {
        vertices.push_back({corner[0] - TOP_SHIFT[0], corner[1] - TOP_SHIFT[1], PLANE_Z - TOP_SHIFT[2],
                            BONE_TOP, 0, 0, -1, 0, 0});
    }
    // Bone 4 maps (x, y, z) to (z, y, 0.5 - x). Mirrored, each triangle
    // takes its corners in the other order to keep the top's winding.
    for (uint32_t i = 0; i < std::size(CORNERS); ++i) {
        const auto& corner = CORNERS[i - i % 3 + (3 - i % 3) % 3];
        vertices.push_back({0, -corner[1], corner[0], BONE_BOTTOM, 1, 0, 0, 0, 0});
    }
    return vertices;
}

// The scene: two directional lights and one point light on the axis.
struct Scene {
    float ambient[3] = {0.1f, 0.05f, 0.1f};
    float dirDir[2][3] = {{0, 0.6f, 0.8f}, {-0.8f, 0, 0.6f}};
    float dirDiffuse[2][3] = {{0.3f, 0.2f, 0.1f}, {0.1f, 0.2f, 0.15f}};
    float ptPos[4] = {0, 0, -0.5f, 0.6f};
    float ptDiffuse[4] = {0.3f, 0.3f, 0.5f, 10.0f};
    uint32_t fogArgb = 0xFF204080;
    float fogStart = 0, fogEnd = 4;
    float heightLow = 0, heightHigh = 1;
    float viewShift = 1; // the view moves the world this far along z
};

// The colour a corner gets: ambient, each directional light's diffuse by
// max(N.-D, 0), the point light's by max(N.L, 0) * P.w / distance within
// its range. The normal is (0, 0, -1) for both trapezoids.
void LitColour(const Scene& s, float out[3]) {
    const float normal[3] = {0, 0, -1};
    const float corner[3] = {CORNERS[0][0], CORNERS[0][1], PLANE_Z};
    float toLight[3], distance = 0;
    for (int i = 0; i < 3; ++i) {
        toLight[i] = s.ptPos[i] - corner[i];
        distance += toLight[i] * toLight[i];
    }
    distance = std::sqrt(distance);
    float nDotL = 0;
    for (int i = 0; i < 3; ++i)
        nDotL += normal[i] * toLight[i] / distance;
    const float point = distance < s.ptDiffuse[3] ? std::max(nDotL, 0.0f) * s.ptPos[3] / distance : 0.0f;
    for (int c = 0; c < 3; ++c) {
        out[c] = s.ambient[c] + s.ptDiffuse[c] * point;
        for (int l = 0; l < 2; ++l) {
            float nDotD = 0;
            for (int i = 0; i < 3; ++i)
                nDotD -= normal[i] * s.dirDir[l][i];
            out[c] += s.dirDiffuse[l][c] * std::max(nDotD, 0.0f);
        }
    }
}

// How much of the lit colour survives the haze: distance haze falls from 1
// at the fog start to 0 at its end along the view depth; height haze takes
// the lesser of that and the fall from the high to the low height, but
// never less than what the depth alone leaves over twice the height range.
float Visibility(const Scene& s, uint32_t haze) {
    const float depth = PLANE_Z + s.viewShift;
    const float distance = (s.fogEnd - depth) / (s.fogEnd - s.fogStart);
    if (haze == 0)
        return std::clamp(distance, 0.0f, 1.0f);
    const float height = (s.heightHigh - PLANE_Z) / (s.heightHigh - s.heightLow);
    const float floor = 1 - depth / (2 * (s.heightHigh - s.heightLow));
    return std::clamp(std::max(std::min(distance, height), floor), 0.0f, 1.0f);
}

float Channel(uint32_t argb, int shift) {
    return (float)((argb >> shift) & 0xFF) / 255.0f;
}

class DxGlVertexShaderSelect : public CDxGlLayerTest {
protected:
    // The built-in constants by number, four floats a register.
    std::map<uint32_t, std::vector<float>> Constants(const Scene& s) {
        const float range = s.fogEnd - s.fogStart, band = s.heightHigh - s.heightLow;
        std::map<uint32_t, std::vector<float>> values = {
            {DX_CONST_VIEW_PROJ, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0.25f * s.viewShift, 0, 0, 0, 1}},
            {DX_CONST_VIEW, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, s.viewShift, 0, 0, 0, 1}},
            {DX_CONST_LIGHT_AMBIENT, {s.ambient[0], s.ambient[1], s.ambient[2], 0}},
            {DX_CONST_LIGHT_PT_POS0, {s.ptPos[0], s.ptPos[1], s.ptPos[2], s.ptPos[3]}},
            {DX_CONST_LIGHT_PT_DIFFUSE0, {s.ptDiffuse[0], s.ptDiffuse[1], s.ptDiffuse[2], s.ptDiffuse[3]}},
            {DX_CONST_HAZE_PARAMS, {s.fogStart, s.fogEnd, 1 / range, s.fogEnd / range}},
            {DX_CONST_HAZE_HEIGHT, {s.heightLow, 1 / (2 * band), 1 / band, s.heightHigh / band}},
        };
        for (uint32_t l = 0; l < 2; ++l) {
            values[DX_CONST_LIGHT_DIR_DIR0 + l] = {s.dirDir[l][0], s.dirDir[l][1], s.dirDir[l][2], 0};
            values[DX_CONST_LIGHT_DIR_DIFFUSE0 + l] = {s.dirDiffuse[l][0], s.dirDiffuse[l][1],
                                                       s.dirDiffuse[l][2], 0};
        }
        // The whole palette, three registers a bone; the unused bones are
        // zero, which would put their vertices at the origin.
        std::vector<float> bones(12 * m_context->maxBones, 0.0f);
        std::copy(BONE_TOP_ROWS, BONE_TOP_ROWS + 12, bones.begin() + 12 * BONE_TOP);
        std::copy(BONE_BOTTOM_ROWS, BONE_BOTTOM_ROWS + 12, bones.begin() + 12 * BONE_BOTTOM);
        values[DX_CONST_BONES] = bones;
        return values;
    }

    // Plays the draw code for one pass of the material: the pass, the
    // vertex shader of the draw, the constants its map asks for, the
    // texture, the vertices through the driver's buffers.
    void Draw(HGrMaterial material, const Scene& scene, uint32_t drawFlags) {
        const grtest::CTestMaterialInfo info = grtest::InfoOf(material);
        bool isLastPass = false;
        DxPassBinding binding = {};
        ASSERT_TRUE(IDxShaderApplyPass(m_context, info.shaderId, 0, &binding, &isLastPass));
        ASSERT_TRUE(isLastPass);
        uint32_t textureCount = 0;
        const uint32_t* textureIds = nullptr;
        IDxCallbacks().textureSetGet(info.textureSetId, &textureCount, &textureIds);
        ASSERT_EQ(1u, binding.samplerCount);
        ASSERT_LT(binding.textureSlots[0], textureCount);
        IDxTextureBind(m_context, 1, &textureIds[binding.textureSlots[0]], 1.0f);

        uint32_t map[DX_BUILTIN_CONSTANTS];
        IDxShaderSelectVertexShader(m_context, info.shaderId, drawFlags, 0, SKINNED, 2, 1, nullptr, 0, map);
        const std::map<uint32_t, std::vector<float>> values = Constants(scene);
        for (uint32_t index = 0; index < DX_BUILTIN_CONSTANTS; ++index) {
            if (map[index] == 0xFFFFFFFF)
                continue;
            const auto found = values.find(index);
            if (found == values.end()) {
                ADD_FAILURE() << "the shader asks for constant " << index;
                continue;
            }
            const uint32_t count = map[index] >> 16;
            ASSERT_LE(4 * count, found->second.size()) << index;
            EXPECT_EQ(DX_OK, m_context->device->SetVertexShaderConstantF(map[index] & 0xFFFF,
                                                                         found->second.data(), count));
        }
        EXPECT_EQ(DX_OK, m_context->device->SetRenderState(DXRS_FOGENABLE, !(drawFlags & DX_DRAW_NO_HAZE)));

        const std::vector<SkinVertex> vertices = Triangles();
        DxBufferAlloc* const alloc =
            IDxBufferAllocate(m_context, true, sizeof(SkinVertex), (uint32_t)vertices.size(), true);
        ASSERT_TRUE(alloc);
        alloc->fvf = SKINNED;
        void* const data = IDxBufferLock(m_context, alloc);
        ASSERT_TRUE(data);
        memcpy(data, vertices.data(), vertices.size() * sizeof(SkinVertex));
        IDxBufferUnlock(alloc);
        IDxBufferSetStreamSource(m_context, alloc);
        uint32_t first = 0, count = 0;
        IDxBufferGetRange(alloc, &first, &count);
        EXPECT_EQ(DX_OK, m_context->device->DrawPrimitive(DXPT_TRIANGLELIST, first, count / 3));
    }
};

// A lit, hazed, skinned triangle set: each haze mode's colour where the
// two trapezoids lie, and the clear colour between them.
TEST_F(DxGlVertexShaderSelect, ALitHazedSkinnedSetMatchesTheProcessor) {
    std::vector<uint32_t> white(16, 0xFFFFFFFF);
    void* bits[1] = {white.data()};
    const HGrTexture texture =
        Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_NO_MIPMAPS));
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
    const HGrMaterial material = Keep(GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0));
    ASSERT_TRUE(material);

    struct Case {
        const char* title;
        bool heightFog;
        uint32_t drawFlags;
        uint32_t haze; // the mode the key gets
    };
    const Case cases[] = {
        {"distance haze", false, 0, 0},
        {"height haze", true, 0, 1},
        {"a draw without haze", true, DX_DRAW_NO_HAZE, 2},
    };
    const Scene scene;
    m_context->fog.enabled = true;
    m_context->fog.colorArgb = scene.fogArgb;
    float lit[3];
    LitColour(scene, lit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        m_context->fog.heightEnabled = c.heightFog;
        ClearFrame(0xFF000000u);
        ASSERT_NO_FATAL_FAILURE(Draw(material, scene, c.drawFlags));
        const std::vector<uint32_t> frame = ReadFrame(EDGE, EDGE);
        const float visible = c.haze == 2 ? 1.0f : Visibility(scene, c.haze);
        for (uint32_t row : {9u, 54u}) {
            const uint32_t argb = frame[row * EDGE + EDGE / 2];
            for (int i = 0; i < 3; ++i) {
                const int shift = 16 - 8 * i;
                const float expected = visible * lit[i] + (1 - visible) * Channel(scene.fogArgb, shift);
                EXPECT_NEAR(expected, Channel(argb, shift), 2.0f / 255)
                    << "component " << i << " of " << std::hex << argb << " in row " << std::dec << row;
            }
        }
        EXPECT_EQ(0xFF000000u, frame[(EDGE / 2) * EDGE + EDGE / 2]);
    }
}

} // namespace
