// The vertex shader of a draw on the fake device: the key built from the
// draw's lights, haze and flags, the shader and vertex format sent only when
// they change, the register map of the built-in constants and the named
// constants a precompiled program places.

#include "engine/gr/dx9/dxeffectint.h"
#include "engine/gr/dx9/tests/dxfake.h"

#include "tests/support/testeffect.h"
#include "tests/support/testshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RIGID = DXFVF_XYZ | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t SKINNED = DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t TANGENTS = RIGID | DXFVF_TANGENT | DXFVF_BITANGENT;

// Stage-shader state bits: the pass uses the vertex colour.
constexpr uint32_t STATE_DIFFUSE = DX_VSKEY_DIFFUSE >> 8;

// A shader whose only pass asks for what the test sets.
class CPassShader final : public DxShader {
public:
    CPassShader(DxContext* context, uint32_t shaderId) : DxShader(context, shaderId) {}
    bool ApplyPass(uint32_t, DxPassBinding*) override { return true; }
    uint32_t GetPassCount() const override { return 1; }
    void GetPassVertexInfo(uint32_t pass, uint32_t* vertexProgram, uint32_t* stateBits,
                           uint32_t* texCoordCount, const uint32_t** texCoords) const override {
        EXPECT_EQ(0u, pass);
        *vertexProgram = m_vertexProgram;
        *stateBits = m_stateBits;
        *texCoordCount = (uint32_t)m_texCoords.size();
        *texCoords = m_texCoords.data();
    }
    bool IsValid() const override { return true; }

    uint32_t m_vertexProgram = DDI_INVALID_ID;
    uint32_t m_stateBits = 0;
    std::vector<uint32_t> m_texCoords;
};

// The layer's device constants (slot 2) and named-constant indices (slot 24).
std::vector<std::array<float, 4>> g_deviceConstants;
std::map<std::string, uint32_t> g_constNames;

void FakeGetConstants(uint32_t, uint32_t* count, const float** constants) {
    *count = (uint32_t)g_deviceConstants.size();
    *constants = g_deviceConstants.empty() ? nullptr : g_deviceConstants[0].data();
}
uint32_t FakeConstRegister(const char name[], uint32_t) {
    const auto found = g_constNames.find(name);
    if (found != g_constNames.end())
        return found->second;
    const uint32_t index = (uint32_t)g_constNames.size();
    g_constNames[name] = index;
    return index;
}

class DxVsSelect : public DxDriver {
protected:
    static constexpr uint32_t SHADER_ID = 3;

    void SetUp() override {
        DxDriver::SetUp();
        g_deviceConstants.clear();
        g_constNames.clear();
        m_calls.deviceGetConstants = FakeGetConstants;
        m_calls.materialConstRegister = FakeConstRegister;
        m_context = CreateWindowed(320, 200);
        ASSERT_TRUE(m_context && m_context->device && m_context->shaders.vsCache);
        m_context->shaders.byMaterial.SetCount(SHADER_ID + 1);
        m_context->shaders.byMaterial.Zero(0, SHADER_ID + 1);
        m_shader = new CPassShader(m_context, SHADER_ID);
        m_state.vertexShaders.clear();
        m_state.fvfCalls.clear();
        m_state.vsConstantCalls.clear();
    }

    // Selects for the test's shader; the register map.
    std::vector<uint32_t> Select(uint32_t fvf, uint32_t dirLights = 0, uint32_t pointLights = 0,
                                 uint32_t drawFlags = 0, const std::vector<DxNamedConstant>& named = {}) {
        std::vector<uint32_t> map(DX_BUILTIN_CONSTANTS, 0x12345678);
        IDxShaderSelectVertexShader(m_context, SHADER_ID, drawFlags, 0, fvf, dirLights, pointLights,
                                    named.data(), (uint32_t)named.size(), map.data());
        return map;
    }
    // What the generator makes of a key, the cache's maximum bone count.
    std::vector<uint32_t> Expected(uint32_t state, uint32_t fvf,
                                   std::vector<DxConstMapEntry>* constMap = nullptr) {
        TArray<uint32_t> tokens;
        TArray<DxConstMapEntry> map;
        IDxVsGenerate(&tokens, &map, state, fvf, (uint32_t)m_shader->m_texCoords.size(),
                      m_shader->m_texCoords.data(), m_context->maxBones);
        if (constMap)
            constMap->assign(map.begin(), map.end());
        return std::vector<uint32_t>(tokens.begin(), tokens.end());
    }
    // The token stream of the shader the device now draws with.
    std::vector<uint32_t> Current() {
        EXPECT_FALSE(m_state.vertexShaders.empty());
        if (m_state.vertexShaders.empty() || !m_state.vertexShaders.back())
            return {};
        EXPECT_EQ(m_state.vertexShaders.back(), m_context->shaders.vertexShader);
        return FakeShaderTokens(m_state.vertexShaders.back());
    }

    DxContext* m_context = nullptr;
    CPassShader* m_shader = nullptr;
};

uint32_t Key(uint32_t dirLights, uint32_t pointLights, uint32_t haze, uint32_t style) {
    return dirLights | pointLights << DX_VSKEY_PT_LIGHTS_SHIFT | haze << DX_VSKEY_HAZE_SHIFT | style;
}

// The key's state word: the counts (at most 7 each: three bits), the haze
// mode (none without distance fog or for a draw that asks for none, height
// haze while height fog is on, else distance haze), the pass's state bits
// and wrapped lighting from the draw flags.
TEST_F(DxVsSelect, TheKeyComesFromTheLightsTheHazeAndTheFlags) {
    struct Case {
        const char* title;
        uint32_t dirLights, pointLights;
        bool fog, heightFog;
        uint32_t drawFlags, stateBits;
        uint32_t key;
    };
    const Case cases[] = {
        {"unlit without fog", 0, 0, false, false, 0, 0, Key(0, 0, 2, 0)},
        {"lit with distance haze", 1, 2, true, false, 0, STATE_DIFFUSE, Key(1, 2, 0, DX_VSKEY_DIFFUSE)},
        {"height haze", 3, 1, true, true, 0, STATE_DIFFUSE, Key(3, 1, 1, DX_VSKEY_DIFFUSE)},
        {"height fog without distance fog", 1, 1, false, true, 0, STATE_DIFFUSE,
         Key(1, 1, 2, DX_VSKEY_DIFFUSE)},
        {"a draw without haze", 2, 0, true, true, DX_DRAW_NO_HAZE, 3, Key(2, 0, 2, 0x300)},
        {"wrapped lighting", 1, 0, true, false, DX_DRAW_WRAPPED_LIGHTING, STATE_DIFFUSE,
         Key(1, 0, 0, DX_VSKEY_DIFFUSE | DX_VSKEY_WRAPPED)},
        {"other draw flags", 1, 0, true, false, 0x1000 | 0x200 | 0x4, STATE_DIFFUSE,
         Key(1, 0, 0, DX_VSKEY_DIFFUSE)},
        {"seven lights of each kind", 7, 7, true, false, 0, STATE_DIFFUSE, Key(7, 7, 0, DX_VSKEY_DIFFUSE)},
        {"more than seven are seven", 8, 31, true, false, 0, STATE_DIFFUSE, Key(7, 7, 0, DX_VSKEY_DIFFUSE)},
    };
    m_shader->m_texCoords = {0x0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        m_context->fog.enabled = c.fog;
        m_context->fog.heightEnabled = c.heightFog;
        m_shader->m_stateBits = c.stateBits;
        Select(SKINNED, c.dirLights, c.pointLights, c.drawFlags);
        EXPECT_EQ(Expected(c.key, SKINNED), Current());
    }
}

// Only what changed goes to the device: the shader when the key does, the
// vertex format when the format does (through a declaration for the
// driver's own format flags).
TEST_F(DxVsSelect, ShaderAndFormatAreSentOnlyWhenTheyChange) {
    m_shader->m_stateBits = STATE_DIFFUSE;
    Select(RIGID, 1);
    Select(RIGID, 1);
    ASSERT_EQ(1u, m_state.vertexShaders.size());
    IDxVertexShader* const oneLight = m_state.vertexShaders[0];
    EXPECT_EQ(std::vector<uint32_t>{RIGID}, m_state.fvfCalls);

    Select(RIGID, 2);
    ASSERT_EQ(2u, m_state.vertexShaders.size());
    EXPECT_NE(oneLight, m_state.vertexShaders[1]);
    EXPECT_EQ(1u, m_state.fvfCalls.size());
    // The first key's shader is the cache's: the same object again.
    Select(RIGID, 1);
    ASSERT_EQ(3u, m_state.vertexShaders.size());
    EXPECT_EQ(oneLight, m_state.vertexShaders[2]);
    EXPECT_EQ(1u, m_state.fvfCalls.size());

    // Another format is another key, and a declaration for tangents.
    Select(TANGENTS, 1);
    EXPECT_EQ(4u, m_state.vertexShaders.size());
    EXPECT_EQ(1u, m_state.fvfCalls.size());
    EXPECT_TRUE(m_state.declaration);
    Select(RIGID, 1);
    EXPECT_EQ(5u, m_state.vertexShaders.size());
    EXPECT_EQ((std::vector<uint32_t>{RIGID, RIGID}), m_state.fvfCalls);
    EXPECT_FALSE(m_state.declaration);
}

// The register map names where the shader wants each built-in constant,
// and 0xFFFFFFFF for those it does not use.
TEST_F(DxVsSelect, TheMapPlacesTheBuiltInConstants) {
    m_context->fog.enabled = true;
    m_shader->m_stateBits = STATE_DIFFUSE;
    m_shader->m_texCoords = {0x0, 0x8000};
    std::vector<DxConstMapEntry> constMap;
    Expected(Key(2, 1, 0, DX_VSKEY_DIFFUSE), SKINNED, &constMap);
    std::vector<uint32_t> expected(DX_BUILTIN_CONSTANTS, 0xFFFFFFFF);
    for (const DxConstMapEntry& entry : constMap)
        expected[entry.index] = entry.reg;
    EXPECT_EQ(expected, Select(SKINNED, 2, 1));
    EXPECT_NE(0xFFFFFFFFu, expected[DX_CONST_BONES]);
    EXPECT_NE(0xFFFFFFFFu, expected[DX_CONST_LIGHT_PT_POS0]);
    EXPECT_EQ(0xFFFFFFFFu, expected[DX_CONST_LIGHT_PT_POS0 + 1]);
    // A map is the selected shader's, whatever the last one held.
    std::vector<uint32_t> unlit(DX_BUILTIN_CONSTANTS, 0xFFFFFFFF);
    m_shader->m_stateBits = 0;
    m_shader->m_texCoords = {};
    m_context->fog.enabled = false;
    Expected(Key(0, 0, 2, 0), RIGID, &constMap);
    for (const DxConstMapEntry& entry : constMap)
        unlit[entry.index] = entry.reg;
    EXPECT_EQ(unlit, Select(RIGID));
}

// ---------------------------------------------------------------------------
// Precompiled vertex programs and their named constants.

class DxVsSelectProgram : public DxVsSelect {
protected:
    // Registers a vertex program of the given constants (its stream only
    // moves c0-c3 to the position) and makes it the pass's program.
    void UseProgram(const std::vector<TestEffectConstant>& constants) {
        TestEffect effect;
        effect.shaders.push_back(TestEffectMinimalShader(TestEffectPsVersion(1, 1)));
        TestEffectShader program;
        program.tokens = TestShaderAssemble("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n");
        program.constants = constants;
        effect.shaders.push_back(program);
        TestEffectPass pass;
        pass.vertexShader = 1;
        effect.techniques.push_back({"high", 0x0101, 0x0101, {pass}});
        m_chunk = TestEffectBuildChunk(effect);
        DxEffect read;
        ASSERT_TRUE(IDxEffectRead(m_chunk.data(), (uint32_t)m_chunk.size(), SHADER_ID, &read));
        const DxEffectShader& shader = read.shaders[1];
        m_program = IDxShaderDataRegister(m_context->shaders.vsCache, shader.record, shader.recordBytes);
        m_shader->m_vertexProgram = m_program;
    }
    void TearDown() override {
        if (m_program != DDI_INVALID_ID && m_context && m_context->shaders.vsCache)
            IDxShaderDataRelease(m_context->shaders.vsCache, m_program);
        DxVsSelect::TearDown();
    }
    // The registers sent since the last call, each with its first value.
    std::vector<std::pair<uint32_t, float>> Sent() {
        std::vector<std::pair<uint32_t, float>> sent;
        for (const FakeConstantCall& call : std::exchange(m_state.vsConstantCalls, {})) {
            EXPECT_EQ(1u, call.count) << "register " << call.start;
            sent.emplace_back(call.start, call.values[0]);
        }
        return sent;
    }
    static DxNamedConstant Named(uint32_t index, float value) {
        return {index, {value, value, value, value}};
    }

    std::vector<uint8_t> m_chunk;
    uint32_t m_program = DDI_INVALID_ID;
};

// A named constant takes the draw's value, else the device constant of its
// index, else nothing; it is sent when its register's copy changes, one
// register whatever count its entry gives. Registers above the cached ones
// are sent every time, registers the device lacks never.
TEST_F(DxVsSelectProgram, NamedConstantsAreSentWhenTheyChange) {
    g_constNames = {{"tint", 0}, {"glow", 1}, {"wind", 2}, {"absent", 7}, {"far", 4}, {"beyond", 5}};
    UseProgram({
        {0, 4, "grWorldViewProj"},
        {10, 1, "tint"},
        {11, 2, "glow"},
        {14, 1, "wind"},
        {15, 1, "absent"},
        {60, 1, "far"},
        {5000, 1, "beyond"},
        {20, 1, "grModelColor"},
    });
    g_deviceConstants = {{9, 9, 9, 9}, {8, 8, 8, 8}, {2.5f, 2.5f, 2.5f, 2.5f},
                         {},           {4, 4, 4, 4}, {5, 5, 5, 5}};
    const std::vector<DxNamedConstant> draw = {Named(0, 1.0f), Named(1, 2.0f), Named(6, 6.0f)};
    std::vector<uint32_t> map = Select(RIGID, 0, 0, 0, draw);
    std::vector<std::pair<uint32_t, float>> sent = Sent();
    std::sort(sent.begin(), sent.end());
    const std::vector<std::pair<uint32_t, float>> first = {{10, 1.0f}, {11, 2.0f}, {14, 2.5f}, {60, 4.0f}};
    EXPECT_EQ(first, sent);
    EXPECT_EQ(0u | 4u << 16, map[DX_CONST_WORLD_VIEW_PROJ]);
    EXPECT_EQ(20u | 1u << 16, map[DX_CONST_MODEL_COLOR]);
    EXPECT_EQ(0xFFFFFFFFu, map[DX_CONST_WORLD]);
    EXPECT_EQ(1.0f, m_context->states.vsConstants[10][3]);
    EXPECT_EQ(2.5f, m_context->states.vsConstants[14][0]);

    // The same values again: only the register above the cached ones.
    Select(RIGID, 0, 0, 0, draw);
    EXPECT_EQ((std::vector<std::pair<uint32_t, float>>{{60, 4.0f}}), Sent());

    // One value changed, bit for bit: -0 differs from 0.
    const std::vector<DxNamedConstant> changed = {Named(0, 1.0f), Named(1, 3.0f), Named(2, -0.0f)};
    Select(RIGID, 0, 0, 0, changed);
    sent = Sent();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ((std::vector<std::pair<uint32_t, float>>{{11, 3.0f}, {14, -0.0f}, {60, 4.0f}}), sent);
}

// A device that refuses even the lowest form of a key leaves nothing to
// draw with: a fault of the device, fatal.
TEST_F(DxVsSelect, AKeyTheDeviceRefusesWhollyIsFatal) {
    m_state.refuseVertexShader = [](const std::vector<uint32_t>&) { return true; };
    EXPECT_DEATH(Select(RIGID, 1, 1), "vertexShader");
}

TEST_F(DxVsSelect, AShaderMustExist) {
    std::vector<uint32_t> map(DX_BUILTIN_CONSTANTS);
    EXPECT_DEATH(
        IDxShaderSelectVertexShader(m_context, SHADER_ID + 1, 0, 0, RIGID, 0, 0, nullptr, 0, map.data()),
        "shaderId < context->shaders.byMaterial.Count\\(\\)");
    delete m_shader;
    EXPECT_DEATH(IDxShaderSelectVertexShader(m_context, SHADER_ID, 0, 0, RIGID, 0, 0, nullptr, 0, map.data()),
                 "shader");
}

} // namespace
