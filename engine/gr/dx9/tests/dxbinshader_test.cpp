// Precompiled material shaders over the fake device: the technique a device
// and detail setting choose, the pass records built from the effect and the
// material, what applying a pass sets and reports, and the fall back to a
// stage shader when the effect cannot be used.

#include "engine/gr/dx9/tests/dxfake.h"

#include "tests/support/testeffect.h"
#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t PS_1_4 = 0x0104;
constexpr uint32_t PS_2_0 = 0x0200;

// Sampler blocks the cases use.
constexpr uint32_t MIN = 1u << DXSAMP_MINFILTER;
constexpr uint32_t MAG = 1u << DXSAMP_MAGFILTER;
constexpr uint32_t MIP = 1u << DXSAMP_MIPFILTER;
constexpr uint32_t ANISO = 1u << DXSAMP_MAXANISOTROPY;
const std::vector<uint32_t> NO_BLOCK = {};
const std::vector<uint32_t> LINEAR = {MAG | MIN | MIP, DXTEXF_LINEAR, DXTEXF_LINEAR, DXTEXF_LINEAR};
const std::vector<uint32_t> POINT_MIN = {MIN, DXTEXF_POINT};
const std::vector<uint32_t> NO_MIP = {MAG | MIP, DXTEXF_LINEAR, DXTEXF_NONE};

// A block raised to anisotropic filtering: MAGFILTER kept when named.
std::vector<uint32_t> Raised(uint32_t maxAnisotropy, bool magLinear) {
    if (magLinear)
        return {MAG | MIN | MIP | ANISO, DXTEXF_LINEAR, DXTEXF_ANISOTROPIC, DXTEXF_LINEAR, maxAnisotropy};
    return {MIN | MIP | ANISO, DXTEXF_ANISOTROPIC, DXTEXF_LINEAR, maxAnisotropy};
}

// An effect of one pixel shader and one technique of the given passes.
TestEffect OneTechnique(std::vector<TestEffectPass> passes) {
    TestEffect effect;
    effect.shaders.push_back(TestEffectMinimalShader(TestEffectPsVersion(1, 1)));
    effect.techniques.push_back({"high", 0x0101, 0, std::move(passes)});
    return effect;
}

class DxBinaryShaders : public DxDriver {
protected:
    void SetUp() override {
        DxDriver::SetUp();
        g_materials = &m_materials;
        g_binaryMaterials = &m_binary;
        FakeAddMaterialCallbacks(&m_calls);
        FakeAddBinaryMaterialCallbacks(&m_calls);
        m_context = CreateWindowed(320, 200);
        ASSERT_TRUE(m_context && m_context->device);
        m_state.stateCalls.clear();
    }
    void TearDown() override {
        DxDriver::TearDown();
        g_materials = nullptr;
        g_binaryMaterials = nullptr;
    }
    void Effect(uint32_t id, const TestEffect& effect, uint32_t flags = 0,
                std::vector<uint32_t> transforms = {}) {
        m_binary.materials[id] = {TestEffectBuildChunk(effect), flags, std::move(transforms)};
    }
    // A stage shader's one pass for the material, for when it falls back.
    void StagePass(uint32_t id) {
        m_materials.materials[id] = {FakeMaterialPass{{{FakeStage(13, 13, 0x3, 0), FakeClosing(0)}}, 0}};
    }
    // Whether the material's shader is a stage shader: only those ask the
    // layer for stage records.
    bool IsStageShader(uint32_t id) {
        m_materials.requests.clear();
        IDxShaderRelease(m_context, id);
        IDxShaderGet(m_context, id);
        return !m_materials.requests.empty();
    }
    DxShader* Shader(uint32_t id) { return IDxShaderGet(m_context, id); }
    uint32_t StateBits(uint32_t id, uint32_t pass = 0) {
        uint32_t program = 0, bits = 0, count = 0;
        const uint32_t* words = nullptr;
        Shader(id)->GetPassVertexInfo(pass, &program, &bits, &count, &words);
        return bits;
    }
    // Applies a pass from the device's defaults; the state calls it made.
    std::vector<FakeStateCall> ApplyFromDefaults(uint32_t id, uint32_t pass = 0) {
        IDxStateInit(m_context);
        m_state.stateCalls.clear();
        bool last = false;
        EXPECT_TRUE(IDxShaderApplyPass(m_context, id, pass, &m_binding, &last));
        return std::exchange(m_state.stateCalls, {});
    }
    // The block the context holds for a sampler: mask, then the values.
    std::vector<uint32_t> SamplerBlock(uint32_t sampler) const {
        std::vector<uint32_t> block = {m_context->states.samplerSet[sampler]};
        for (uint32_t state = 0; state < 32; ++state) {
            if (block[0] >> state & 1)
                block.push_back(m_context->states.samplerValue[sampler][state]);
        }
        return block;
    }
    // A render state as the device holds it.
    uint32_t Render(uint32_t state) const {
        return (m_context->states.rsSet[state / 32] >> state % 32) & 1 ? m_context->states.rsValue[state]
                                                                       : IDxStateRsDefault(state);
    }
    void SetMetric(uint32_t metric, int32_t value) { m_layer.metrics[{GR_MODE_WINDOWED, metric}] = value; }
    uint32_t References(uint32_t id) const {
        return (uint32_t)std::count(m_materials.references.begin(), m_materials.references.end(),
                                    std::pair<uint32_t, uint32_t>{DDI_ID_MATERIAL, id});
    }

    FakeMaterialLayer m_materials;
    FakeBinaryLayer m_binary;
    DxContext* m_context = nullptr;
    DxPassBinding m_binding = {};
};

TEST_F(DxBinaryShaders, TheTechniqueFollowsTheDetailSettingAndTheDeviceVersions) {
    struct Technique {
        const char* name;
        uint16_t psVersion;
    };
    struct Case {
        const char* title;
        std::vector<Technique> techniques;
        uint32_t quality;
        uint32_t devicePs;
        int chosen; // -1: a stage shader draws the material
    };
    const Case cases[] = {
        {"quality 3 takes the first the device runs, whatever its level",
         {{"low", 0x0101}, {"high", 0x0101}},
         3,
         PS_2_0,
         0},
        {"quality 3 takes a high one", {{"high", 0x0101}, {"medium", 0x0101}, {"low", 0x0101}}, 3, PS_2_0, 0},
        {"quality 2 skips a high one for a later medium one",
         {{"high", 0x0101}, {"medium", 0x0101}, {"low", 0x0101}},
         2,
         PS_2_0,
         1},
        {"quality 2 skips a high one for a later low one", {{"high", 0x0101}, {"low", 0x0101}}, 2, PS_2_0, 1},
        {"quality 1 takes only a low one",
         {{"high", 0x0101}, {"medium", 0x0101}, {"low", 0x0101}},
         1,
         PS_2_0,
         2},
        {"quality 2 uses a high one when it is the last the device runs",
         {{"high", 0x0101}, {"medium", 0x0200}, {"low", 0x0200}},
         2,
         PS_1_4,
         0},
        {"a ps 2.0 technique is never considered on a ps 1.4 device",
         {{"high", 0x0200}, {"low", 0x0104}},
         3,
         PS_1_4,
         1},
        {"no technique the device runs", {{"high", 0x0200}, {"low", 0x0200}}, 3, PS_1_4, -1},
        {"quality 0 chooses none", {{"low", 0x0101}}, 0, PS_2_0, -1},
    };
    uint32_t id = 1;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        ++id;
        TestEffect effect;
        effect.shaders.push_back(TestEffectMinimalShader(TestEffectPsVersion(1, 1)));
        for (uint32_t t = 0; t < test.techniques.size(); ++t) {
            TestEffectPass pass;
            pass.stateBits = 0x100 + t; // tells the technique that was chosen
            effect.techniques.push_back({test.techniques[t].name, test.techniques[t].psVersion, 0, {pass}});
        }
        Effect(id, effect);
        StagePass(id);
        m_context->shaderQuality = test.quality;
        m_context->desc.psVersion = 0xFFFF0000 | test.devicePs;
        m_materials.references.clear();
        if (test.chosen < 0) {
            EXPECT_TRUE(IsStageShader(id));
            continue;
        }
        EXPECT_FALSE(IsStageShader(id));
        EXPECT_EQ(0x100u + test.chosen, StateBits(id));
        EXPECT_EQ(0u, IDxShaderValidate(m_context, id));
        // The layer learns once that this device holds the material.
        EXPECT_EQ(1u, References(id));
    }
}

TEST_F(DxBinaryShaders, AnisotropicFilteringRaisesSamplersUntilOneAsksForItsOwnFiltering) {
    struct Case {
        const char* title;
        int32_t filter; // the texture-filter setting; -1 unset
        uint32_t caps;  // the capability word the device reported
        std::vector<uint32_t> first, second;
        std::vector<uint32_t> expectFirst, expectSecond;
    };
    const uint32_t to8 = DXDEVCAPS_ANISOTROPY_4 | DXDEVCAPS_ANISOTROPY_8;
    const uint32_t to16 = to8 | DXDEVCAPS_ANISOTROPY_16;
    const std::vector<uint32_t> aniso16 = {ANISO, 16};
    const std::vector<uint32_t> aniso8 = {ANISO, 8};
    const std::vector<uint32_t> empty = {0};
    const Case cases[] = {
        {"a first block with MINFILTER point keeps both blocks", 1, to8, POINT_MIN, LINEAR, POINT_MIN,
         LINEAR},
        {"plain blocks, and samplers without one, are raised to the device's maximum", 1, to16, LINEAR,
         NO_BLOCK, Raised(16, true), Raised(16, false)},
        {"a second block without mip filtering keeps its block", 1, DXDEVCAPS_ANISOTROPY_4, LINEAR, NO_MIP,
         Raised(4, true), NO_MIP},
        {"more anisotropy than the device has keeps the block and stops the raising", 1, to8, aniso16, LINEAR,
         aniso16, LINEAR},
        {"the device's own maximum is replaced", 1, to8, aniso8, LINEAR, Raised(8, false), Raised(8, true)},
        {"the setting off", 0, to16, LINEAR, NO_BLOCK, LINEAR, empty},
        {"the setting unset", -1, to16, LINEAR, NO_BLOCK, LINEAR, empty},
        {"a device without anisotropic filtering", 1, DXDEVCAPS_TRILINEAR, LINEAR, NO_BLOCK, LINEAR, empty},
    };
    uint32_t id = 1;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        ++id;
        if (test.filter < 0)
            m_layer.metrics.erase({GR_MODE_WINDOWED, GR_METRIC_TEXTURE_FILTER});
        else
            SetMetric(GR_METRIC_TEXTURE_FILTER, test.filter);
        SetMetric(GR_METRIC_CAPS, (int32_t)test.caps);
        TestEffectPass pass;
        pass.samplers = {0, 1};
        TestEffect effect = OneTechnique({pass});
        effect.samplers = {{0, test.first}, {1, test.second}};
        Effect(id, effect);
        ApplyFromDefaults(id);
        EXPECT_EQ(test.expectFirst, SamplerBlock(0));
        EXPECT_EQ(test.expectSecond, SamplerBlock(1));
    }
}

TEST_F(DxBinaryShaders, TheMaterialsCullModeWinsOverThePasses) {
    struct Case {
        uint32_t materialFlags, passFlags, cullMode;
    };
    const Case cases[] = {
        {0x8, 0x1, DXCULL_CW},      {0x8, 0x0, DXCULL_CW},    {0x4, 0x2, DXCULL_CCW},
        {0x4 | 0x8, 0, DXCULL_CCW}, {0x10, 0x1, DXCULL_NONE}, {0x8 | 0x10, 0, DXCULL_CW},
        {0, 0x1, DXCULL_CCW},       {0, 0x2, DXCULL_CW},      {0, 0x1 | 0x2, DXCULL_CCW},
        {0, 0, DXCULL_NONE},
    };
    uint32_t id = 1;
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "material " << test.materialFlags << ", pass " << test.passFlags);
        ++id;
        TestEffectPass pass;
        pass.flags = test.passFlags;
        Effect(id, OneTechnique({pass}), test.materialFlags);
        ApplyFromDefaults(id);
        EXPECT_EQ(test.cullMode, Render(DXRS_CULLMODE));
        EXPECT_EQ(test.passFlags, m_binding.passFlags);
    }
}

TEST_F(DxBinaryShaders, APassSetsItsStatesAndReportsWhatTheDrawBinds) {
    TestEffect effect;
    effect.samplers = {{3, LINEAR}, {5, NO_BLOCK}};
    effect.shaders.push_back(TestEffectMinimalShader(TestEffectPsVersion(1, 1)));
    TestEffectPass first;
    first.renderBlock = {1u << DXRS_ALPHABLENDENABLE | 1u << DXRS_DESTBLEND, 0, DXBLEND_ONE, 1};
    first.samplers = {0, 1};
    // Coordinate 0 is projected through material transform 1; coordinate 1
    // names a projective transform the material does not have; coordinate 2 none.
    first.texCoords = {0x2C | DX_TEXGEN_PROJECTED, 1, DX_TEXGEN_NONE};
    first.texTransforms = {1 | 0x100, 5 | 0x100, TEST_EFFECT_NONE};
    first.stateBits = 0x3;
    first.flags = 0x400 | 0x2;
    TestEffectPass second;
    second.samplers = {1};
    effect.techniques.push_back({"high", 0x0101, 0, {first, second}});
    Effect(1, effect, 0x1000, {7, 9});

    const std::vector<FakeStateCall> calls = ApplyFromDefaults(1);
    EXPECT_EQ(
        (std::vector<FakeStateCall>{
            Rs(DXRS_DESTBLEND, DXBLEND_ONE), Rs(DXRS_CULLMODE, DXCULL_CW), Rs(DXRS_ALPHABLENDENABLE, 1),
            Tss(0, DXTSS_TEXTURETRANSFORMFLAGS, DXTTFF_PROJECTED), Samp(0, DXSAMP_MAGFILTER, DXTEXF_LINEAR),
            Samp(0, DXSAMP_MINFILTER, DXTEXF_LINEAR), Samp(0, DXSAMP_MIPFILTER, DXTEXF_LINEAR)}),
        calls);
    ASSERT_EQ(2u, m_binding.samplerCount);
    EXPECT_EQ((std::vector<uint32_t>{3, 5}),
              std::vector<uint32_t>(m_binding.textureSlots, m_binding.textureSlots + 2));
    ASSERT_EQ(3u, m_binding.texCoordCount);
    EXPECT_EQ(first.texCoords, std::vector<uint32_t>(m_binding.texCoords, m_binding.texCoords + 3));
    // A slot past the material's table has no transform, projective or not.
    EXPECT_EQ((std::vector<uint32_t>{9 | 0x100, DDI_INVALID_ID, DDI_INVALID_ID}),
              std::vector<uint32_t>(m_binding.transforms, m_binding.transforms + 3));
    // A bound transform has its matrix loaded at the draw.
    EXPECT_EQ(0x402u | DX_PASS_TEXTURE_TRANSFORM, m_binding.passFlags);

    uint32_t program = 0, bits = 0, count = 0;
    const uint32_t* words = nullptr;
    Shader(1)->GetPassVertexInfo(0, &program, &bits, &count, &words);
    EXPECT_EQ(DX_VS_GENERATED, program);
    EXPECT_EQ(0x3u | 0x10u, bits) << "material flag 0x1000 halves the vertex colours";
    ASSERT_EQ(3u, count);
    EXPECT_EQ(first.texCoords, std::vector<uint32_t>(words, words + 3));

    // The second pass: every state the first named returns to its default,
    // the projected stage included; sampler 0 takes the unnamed block.
    bool last = false;
    ASSERT_TRUE(IDxShaderApplyPass(m_context, 1, 1, &m_binding, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(
        (std::vector<FakeStateCall>{
            Rs(DXRS_DESTBLEND, DXBLEND_ZERO), Rs(DXRS_ALPHABLENDENABLE, 0), Rs(DXRS_CULLMODE, DXCULL_NONE),
            Tss(0, DXTSS_TEXTURETRANSFORMFLAGS, DXTTFF_DISABLE), Samp(0, DXSAMP_MAGFILTER, DXTEXF_POINT),
            Samp(0, DXSAMP_MINFILTER, DXTEXF_POINT), Samp(0, DXSAMP_MIPFILTER, DXTEXF_NONE)}),
        std::exchange(m_state.stateCalls, {}));
    EXPECT_EQ(0u, m_binding.texCoordCount);
    EXPECT_EQ(5u, m_binding.textureSlots[0]);
    EXPECT_EQ(0u, StateBits(1, 1) & ~0x10u);

    // The same pass again sends nothing; a pass past the last draws nothing.
    ASSERT_TRUE(IDxShaderApplyPass(m_context, 1, 1, &m_binding, &last));
    EXPECT_TRUE(m_state.stateCalls.empty());
    EXPECT_EQ(2u, Shader(1)->GetPassCount());
    EXPECT_FALSE(Shader(1)->ApplyPass(2, &m_binding));
}

TEST_F(DxBinaryShaders, TheFogColourFollowsThePassFlagsWhileFogIsOn) {
    struct Case {
        uint32_t passFlags;
        bool fog;
        uint32_t color; // FOGCOLOR afterwards
    };
    const uint32_t scene = 0xFF203040;
    const Case cases[] = {
        {0, true, scene},          {0x80, true, 0},           {0x100, true, 0xFF7F7F7F},
        {0x200, true, 0xFFFFFFFF}, {0x80 | 0x200, true, 0},   {0x100 | 0x200, true, 0xFF7F7F7F},
        {0x1, true, scene},        {0x80, false, 0x12345678},
    };
    uint32_t id = 1;
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << "pass flags " << test.passFlags << (test.fog ? " fog" : " no fog"));
        ++id;
        TestEffectPass pass;
        pass.flags = test.passFlags;
        Effect(id, OneTechnique({pass}));
        m_context->fog.enabled = test.fog;
        m_context->fog.colorArgb = scene;
        IDxStateInit(m_context);
        IDxStateSetRender(m_context, DXRS_FOGCOLOR, 0x12345678);
        bool last = false;
        ASSERT_TRUE(IDxShaderApplyPass(m_context, id, 0, &m_binding, &last));
        EXPECT_EQ(test.color, Render(DXRS_FOGCOLOR));
    }
}

TEST_F(DxBinaryShaders, UnusableDataFallBackToTheStageShader) {
    // The size field ends the chunk where the technique table starts.
    std::vector<uint8_t> cut = TestEffectBuildChunk(OneTechnique({TestEffectPass{}}));
    const uint32_t techniqueTable = 28 + TestEffectGetWord(cut, 28);
    TestEffectSetWord(&cut, 4, techniqueTable - 8);
    m_binary.materials[2] = {cut, 0, {}};
    StagePass(2);
    {
        CTestLogCapture log;
        EXPECT_TRUE(IsStageShader(2));
        EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2, "Invalid shader data for 2."}}),
                  log.TakeLines());
    }
    EXPECT_EQ(0u, IDxShaderValidate(m_context, 2));
    EXPECT_EQ(1u, Shader(2)->GetPassCount());

    // A pass naming more samplers than the context caches is refused whole:
    // no pass is drawn with some of its textures missing.
    TestEffectPass wide;
    wide.samplers.assign(SHADER_MAX_STAGES + 1, 0);
    TestEffect tooWide = OneTechnique({wide});
    tooWide.samplers = {{0, LINEAR}};
    Effect(5, tooWide);
    StagePass(5);
    {
        CTestLogCapture log;
        EXPECT_TRUE(IsStageShader(5));
        EXPECT_EQ(1u, log.CountLines("Invalid shader data for 5."));
    }

    // A coordinate word the vertex-shader generator has no code for, and
    // programs the device refuses: the material file's data cannot draw.
    TestEffectPass unknownWord;
    unknownWord.texCoords = {0x0F};
    Effect(6, OneTechnique({unknownWord}));
    TestEffect withVertexProgram = OneTechnique({TestEffectPass{}});
    withVertexProgram.shaders.push_back(TestEffectMinimalShader(TestEffectVsVersion(1, 1)));
    withVertexProgram.techniques[0].passes[0].vertexShader = 1;
    Effect(7, withVertexProgram);
    Effect(8, OneTechnique({TestEffectPass{}}));
    const std::vector<uint32_t> refusedVertex = TestEffectMinimalShader(TestEffectVsVersion(1, 1)).tokens;
    m_state.refuseVertexShader = [&](const std::vector<uint32_t>& tokens) { return tokens == refusedVertex; };
    for (uint32_t id : {6u, 7u, 8u}) {
        SCOPED_TRACE(id);
        StagePass(id);
        m_state.refusePixelShader = [id](const std::vector<uint32_t>&) { return id == 8; };
        CTestLogCapture log;
        EXPECT_TRUE(IsStageShader(id));
        EXPECT_EQ(1u, log.CountLines("Invalid shader data for " + std::to_string(id) + "."));
        EXPECT_EQ(1u, References(id)); // only the stage shader told the layer
    }
    m_state.refuseVertexShader = nullptr;
    m_state.refusePixelShader = nullptr;

    // A file without an effect for this driver, and one whose technique the
    // device cannot run: quietly a stage shader, which may have no pass.
    m_binary.materials[3] = {};
    m_binary.materials[4] = {TestEffectBuildChunk(OneTechnique({TestEffectPass{}})), 0, {}};
    m_context->desc.psVersion = 0xFFFF0100;
    CTestLogCapture log;
    EXPECT_TRUE(IsStageShader(3));
    EXPECT_TRUE(IsStageShader(4));
    EXPECT_EQ(DDI_RESULT_FAILED, IDxShaderValidate(m_context, 4));
    bool last = false;
    EXPECT_FALSE(IDxShaderApplyPass(m_context, 4, 0, &m_binding, &last));
    EXPECT_EQ("", log.Text());
    // The stage shader, not the precompiled one, told the layer.
    EXPECT_EQ(1u, References(4));
}

TEST_F(DxBinaryShaders, MaterialsSharingAProgramKeepOneShaderUntilBothGo) {
    TestEffectPass pass;
    pass.vertexShader = 1;
    TestEffect effect = OneTechnique({pass});
    effect.shaders.push_back(TestEffectMinimalShader(TestEffectVsVersion(1, 1)));
    Effect(1, effect);
    Effect(2, effect, 0x8);
    auto vertexProgram = [&](uint32_t id) {
        uint32_t program = 0, bits = 0, count = 0;
        const uint32_t* words = nullptr;
        Shader(id)->GetPassVertexInfo(0, &program, &bits, &count, &words);
        return program;
    };
    ASSERT_NE(DX_VS_GENERATED, vertexProgram(1));
    EXPECT_EQ(vertexProgram(1), vertexProgram(2));

    bool last = false;
    ASSERT_TRUE(IDxShaderApplyPass(m_context, 1, 0, &m_binding, &last));
    IDxPixelShader* const shader = m_context->shaders.pixelShader;
    ASSERT_NE(nullptr, shader);
    ASSERT_NE(nullptr, m_binding.constantMap);
    ASSERT_TRUE(IDxShaderApplyPass(m_context, 2, 0, &m_binding, &last));
    EXPECT_EQ((std::vector<IDxPixelShader*>{shader}), m_state.pixelShaders) << "set once for both";
    EXPECT_EQ(1u, m_state.pixelShadersMade);

    // The first material goes: the device draws with no shader that may be
    // gone, and the second material still has its own.
    IDxShaderRelease(m_context, 1);
    EXPECT_EQ(nullptr, m_context->shaders.pixelShader);
    EXPECT_EQ(2, m_state.liveShaders) << "the shared pixel and vertex programs' shaders";
    ASSERT_TRUE(IDxShaderApplyPass(m_context, 2, 0, &m_binding, &last));
    EXPECT_EQ((std::vector<IDxPixelShader*>{shader, nullptr, shader}), m_state.pixelShaders);
    EXPECT_EQ(1u, m_state.pixelShadersMade);

    // With the second the program goes; a third material makes it anew.
    IDxShaderRelease(m_context, 2);
    EXPECT_EQ(0, m_state.liveShaders);
    EXPECT_EQ(nullptr, m_context->shaders.pixelShader);
    Effect(3, effect);
    ASSERT_TRUE(IDxShaderApplyPass(m_context, 3, 0, &m_binding, &last));
    EXPECT_EQ(2u, m_state.pixelShadersMade);
    IDxShaderDestroyAll(m_context);
    EXPECT_EQ(0, m_state.liveShaders);
    EXPECT_EQ(nullptr, m_context->shaders.pixelShader);
}

} // namespace
