// Shader objects and fixed-function stage shaders over the fake device,
// with the layer's passes served by a scripted slot 23.

#include "engine/gr/dx9/tests/dxfake.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Layer operations the cases use.
constexpr uint32_t OP_SELECT = 0;
// The driver turns this operation down both as a colour and as an alpha operation, so a plan that
// holds it makes the driver ask the layer again for fewer records.
constexpr uint32_t OP_UNSUPPORTED = 1;
constexpr uint32_t OP_ADD = 3;
constexpr uint32_t OP_MODULATE = 13;
// As an alpha operation this comes out as select argument 2. Argument 2 stays at its default,
// current, so the stage hands on the alpha it was given.
constexpr uint32_t OP_KEEP_ALPHA = GR_TEXOP_FIRST_EFFECT;

// Argument bits: colour A texture, B diffuse.
constexpr uint32_t ARG_TEX_DIFFUSE = 0x1 | 0x400;

// The sampler a plain stage gets on the fixture's device: linear, point mip.
const std::vector<FakeStateCall> PLAIN_SAMPLER0 = {Samp(0, DXSAMP_MAGFILTER, DXTEXF_LINEAR),
                                                   Samp(0, DXSAMP_MINFILTER, DXTEXF_LINEAR),
                                                   Samp(0, DXSAMP_MIPFILTER, DXTEXF_POINT)};

// The empty Release lets a test keep the object on its stack: a release by the driver frees
// nothing.
class CFakePixelShader final : public IDxPixelShader {
public:
    void Release() override {}
};

// A test scripts a material's passes in m_materials, has the driver validate or apply them, and
// compares the state calls the fake device recorded. Those calls depend on what was set before, so
// each test has to know whether it starts from the last pass or from the device's defaults.
class DxStageShaders : public DxDriver {
protected:
    // The layer is in place before the context is made. Four texture stages make the driver ask
    // for five records, the stages and the closing one. Trilinear filtering is off, which gives
    // the plain sampler its point mip filter. The calls made while the device was created are
    // dropped last, so that no test sees them.
    void SetUp() override {
        DxDriver::SetUp();
        g_materials = &m_materials;
        FakeAddMaterialCallbacks(&m_calls);
        m_context = CreateWindowed(320, 200);
        ASSERT_TRUE(m_context && m_context->device);
        m_context->desc.textureStages = 4;
        m_context->trilinearFiltering = false;
        m_state.stateCalls.clear();
    }
    // The base goes first, while g_materials still points at a live layer. The pointer is cleared
    // afterwards because m_materials dies with the fixture and the global does not.
    void TearDown() override {
        DxDriver::TearDown();
        g_materials = nullptr;
    }
    // Hands over the recorded calls and leaves the record empty, so the next comparison holds only
    // what came after this one.
    std::vector<FakeStateCall> Take() { return std::exchange(m_state.stateCalls, {}); }
    // One pass of one plan.
    void Material(uint32_t id, std::vector<DdiStageDef> records, uint32_t shaderFlags = 0) {
        // This replaces the script of the id, but a shader already built for that id is not built
        // again. A case that wants another shader therefore takes an id not used before in its
        // test.
        m_materials.materials[id] = {FakeMaterialPass{{std::move(records)}, shaderFlags}};
    }
    // Applies a pass and returns the state calls it made.
    std::vector<FakeStateCall> Pass(uint32_t id, uint32_t pass = 0) {
        // The flag is dropped here; tests that care which pass is the last call IDxShaderApplyPass
        // themselves. The binding stays in m_binding for the caller to read.
        bool last = false;
        EXPECT_TRUE(IDxShaderApplyPass(m_context, id, pass, &m_binding, &last));
        return Take();
    }
    // The calls a pass makes from the device's defaults: its blocks' contents.
    std::vector<FakeStateCall> ApplyFromDefaults(uint32_t id) {
        // The driver sends only what differs from the state it tracks. Resetting that state and
        // throwing away the reset's own calls leaves a list of everything in the pass that is not
        // a device default, whatever was applied before.
        IDxStateInit(m_context);
        Take();
        return Pass(id);
    }
    // Goes through the command stream as a caller of the driver would. The shader is built if the
    // id has none yet; the result is 0 when it has a usable pass and DDI_RESULT_FAILED when it has
    // none.
    uint32_t Validate(uint32_t id) {
        return Exec(Record(DDI_CMD_VALIDATE_MATERIAL, DdiCmdValidateMaterial{id}));
    }

    // Serves the scripted plans and logs what the driver asks for: each request as material, pass
    // and the largest number of records allowed, and each reference as a kind and an id.
    FakeMaterialLayer m_materials;
    DxContext* m_context = nullptr;
    // Filled anew by each applied pass, so it has to be read before the next Pass or
    // ApplyFromDefaults.
    DxPassBinding m_binding = {};
};

TEST_F(DxStageShaders, ASingleTexturedLayerAppliesItsStageThenEndsTheChainThenBlends) {
    // Two stages first, so that stage 1 is not at its default.
    Material(1, {FakeStage(OP_MODULATE, OP_KEEP_ALPHA, ARG_TEX_DIFFUSE, 0),
                 FakeStage(OP_ADD, OP_KEEP_ALPHA, 0x1, 1), FakeClosing(0)});
    Material(2, {FakeStage(OP_MODULATE, OP_KEEP_ALPHA, ARG_TEX_DIFFUSE, 0), FakeClosing(0)});
    Pass(1);
    EXPECT_EQ(2u, m_binding.samplerCount);

    // Stage 1 goes back to its defaults (COLOROP disable) before the blend
    // block; stage 0's blocks are the same and send nothing.
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Tss(1, DXTSS_COLOROP, DXTOP_DISABLE), Tss(1, DXTSS_ALPHAOP, DXTOP_DISABLE),
                  Samp(1, DXSAMP_MAGFILTER, DXTEXF_POINT), Samp(1, DXSAMP_MINFILTER, DXTEXF_POINT),
                  Samp(1, DXSAMP_MIPFILTER, DXTEXF_NONE)}),
              Pass(2));

    // Seven calls in all. The colour operation is missing because modulate is already stage 0's
    // default, and so is the texture as colour argument 1.
    std::vector<FakeStateCall> expected = {Tss(0, DXTSS_COLORARG2, DXTA_DIFFUSE),
                                           Tss(0, DXTSS_ALPHAOP, DXTOP_SELECTARG2)};
    expected.insert(expected.end(), PLAIN_SAMPLER0.begin(), PLAIN_SAMPLER0.end());
    // The material has neither shader flag 0x4 nor 0x8, so nothing is culled. With 0x4 the culling
    // would equal the default and no call would be made.
    expected.push_back(Rs(DXRS_CULLMODE, DXCULL_NONE));
    expected.push_back(Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE));
    EXPECT_EQ(expected, ApplyFromDefaults(2));

    // What the draw binds: one sampler with layer 0 through coordinate set 0.
    EXPECT_EQ(nullptr, m_binding.constantMap);
    ASSERT_EQ(1u, m_binding.samplerCount);
    EXPECT_EQ(0u, m_binding.textureSlots[0]);
    ASSERT_EQ(1u, m_binding.texCoordCount);
    EXPECT_EQ(0u, m_binding.texCoords[0]);
    EXPECT_EQ(DDI_INVALID_ID, m_binding.transforms[0]);
    EXPECT_EQ(0u, m_binding.passFlags);
    EXPECT_TRUE(Pass(2).empty()) << "the same pass again";

    // A stage pass draws without a pixel shader.
    CFakePixelShader shader;
    // The shader is planted in the driver's tracked state without a device call. The single null
    // in the fake's list is thus the call that unbinds it; the earlier passes had nothing bound
    // and made none.
    m_context->shaders.pixelShader = &shader;
    Pass(2);
    EXPECT_EQ(nullptr, m_context->shaders.pixelShader);
    EXPECT_EQ((std::vector<IDxPixelShader*>{nullptr}), m_state.pixelShaders);
}

// The stage is the same throughout but for the opaque flag, which halves the alpha reference of
// mode 2 from 0x7F to 0x3F.
TEST_F(DxStageShaders, BlendModesGiveTheirBlendAndAlphaTestStates) {
    const DdiStageDef stage = FakeStage(OP_SELECT, OP_SELECT, 0x1 | 0x2, 0);
    DdiStageDef opaque = stage;
    opaque.texFlags |= GR_TEXFLAG_OPAQUE;
    struct Case {
        uint32_t blendMode;
        DdiStageDef stage;
        std::vector<FakeStateCall> render;
    };
    // A state that equals its default is absent: mode 3 names only the destination factor since
    // the source factor is ONE already, and mode 5 has no ALPHAREF because its reference stays 0.
    // The comparison includes the order, which follows Direct3D's state numbers, so a new state
    // goes where its number puts it, not at the end.
    const Case cases[] = {
        {0, stage, {Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
        {1,
         stage,
         {Rs(DXRS_ALPHATESTENABLE, 1), Rs(DXRS_ALPHAREF, 0x80), Rs(DXRS_ALPHAFUNC, DXCMP_GREATEREQUAL),
          Rs(DXRS_ALPHABLENDENABLE, 1), Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
        {2,
         stage,
         {Rs(DXRS_ALPHATESTENABLE, 1), Rs(DXRS_ALPHAREF, 0x7F), Rs(DXRS_ALPHAFUNC, DXCMP_LESSEQUAL),
          Rs(DXRS_ALPHABLENDENABLE, 1), Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
        {2,
         opaque,
         {Rs(DXRS_ALPHATESTENABLE, 1), Rs(DXRS_ALPHAREF, 0x3F), Rs(DXRS_ALPHAFUNC, DXCMP_LESSEQUAL),
          Rs(DXRS_ALPHABLENDENABLE, 1), Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
        {3,
         stage,
         {Rs(DXRS_DESTBLEND, DXBLEND_ONE), Rs(DXRS_ALPHABLENDENABLE, 1),
          Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
        {5,
         opaque,
         {Rs(DXRS_ALPHATESTENABLE, 1), Rs(DXRS_DESTBLEND, DXBLEND_SRCALPHA),
          Rs(DXRS_ALPHAFUNC, DXCMP_GREATEREQUAL), Rs(DXRS_ALPHABLENDENABLE, 1),
          Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
        {7,
         stage,
         {Rs(DXRS_ALPHATESTENABLE, 1), Rs(DXRS_SRCBLEND, DXBLEND_SRCALPHA),
          Rs(DXRS_DESTBLEND, DXBLEND_INVSRCALPHA), Rs(DXRS_ALPHAREF, 1),
          Rs(DXRS_ALPHAFUNC, DXCMP_GREATEREQUAL), Rs(DXRS_ALPHABLENDENABLE, 1),
          Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
        {8,
         opaque,
         {Rs(DXRS_ALPHATESTENABLE, 1), Rs(DXRS_SRCBLEND, DXBLEND_INVSRCALPHA),
          Rs(DXRS_DESTBLEND, DXBLEND_SRCALPHA), Rs(DXRS_ALPHAREF, 0x3F), Rs(DXRS_ALPHAFUNC, DXCMP_LESSEQUAL),
          Rs(DXRS_ALPHABLENDENABLE, 1), Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
    };
    uint32_t id = 10;
    for (const Case& c : cases) {
        // Shader flag 0x4: counter-clockwise culling, the default.
        Material(id, {c.stage, FakeClosing(c.blendMode)}, 0x4);
        std::vector<FakeStateCall> render;
        // The stage and sampler calls of the same pass are left out, as they do not depend on the
        // blend mode.
        for (const FakeStateCall& call : ApplyFromDefaults(id)) {
            if (call.kind == FAKE_STATE_RENDER)
                render.push_back(call);
        }
        EXPECT_EQ(c.render, render) << "blend mode " << c.blendMode << " flags " << c.stage.texFlags;
        ++id;
    }
}

TEST_F(DxStageShaders, ShaderFlagsChooseCullStencilAndWireframe) {
    const DdiStageDef stage = FakeStage(OP_SELECT, OP_SELECT, 0x1 | 0x2, 0);
    struct Case {
        uint32_t shaderFlags;
        uint32_t closingFlags;
        std::vector<FakeStateCall> render;
    };
    // The rows with 0x4 have no cull call, since that is the default. The 0x2000000 row sets the
    // stencil comparison and leaves the pass operation at its default, keep, so such a draw tests
    // the stencil without writing it. Wireframe comes from the closing record's texture flags and
    // not from the shader's flags.
    const Case cases[] = {
        {0x8, 0, {Rs(DXRS_CULLMODE, DXCULL_CW), Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
        {0x4 | 0x800000, 0, {Rs(DXRS_STENCILPASS, DXSTENCILOP_INCRSAT)}},
        {0x4 | 0x1000000, 0, {Rs(DXRS_STENCILPASS, DXSTENCILOP_DECRSAT)}},
        {0x4 | 0x2000000, 0, {Rs(DXRS_STENCILFUNC, DXCMP_LESS)}},
        {0x4,
         GR_TEXFLAG_WIREFRAME,
         {Rs(DXRS_FILLMODE, DXFILL_WIREFRAME), Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}},
    };
    uint32_t id = 30;
    for (const Case& c : cases) {
        Material(id, {stage, FakeClosing(0, c.closingFlags)}, c.shaderFlags);
        std::vector<FakeStateCall> render;
        for (const FakeStateCall& call : ApplyFromDefaults(id)) {
            if (call.kind == FAKE_STATE_RENDER)
                render.push_back(call);
        }
        EXPECT_EQ(c.render, render) << "shader flags " << c.shaderFlags;
        ++id;
    }
}

TEST_F(DxStageShaders, TextureCoordinateAndTransformWords) {
    struct Case {
        int32_t texArray;
        int32_t transform;
        uint32_t texFlags;
        uint32_t word;
        uint32_t transformWord;
        uint32_t passFlags;
    };
    // An array of 0 or more is the low part of the word; a negative one selects a generated
    // coordinate. A transform on a plain array adds 0x8000, so array 1 gives 0x8001. Both that row
    // and the one before it get pass flag 0x800 for having a transform. The last row's two extra
    // flags add 0x100 to the word (0x1002C becomes 0x1012C), 0x100 to transform 2, and 0x400 to
    // the pass flags.
    const Case cases[] = {
        {2, -1, 0, 2, DDI_INVALID_ID, 0},
        {-1, -1, 0, 0x22C, DDI_INVALID_ID, 0},
        {-2, -1, 0, 0x22B, DDI_INVALID_ID, 0},
        {-3, -1, 0, 0x2228, DDI_INVALID_ID, 0},
        {-1, 0, DDI_TEXFLAG_PROCEDURAL_3D, 0x1002C, 0, 0x800},
        {1, 3, 0, 0x8001, 3, 0x800},
        {-1, 2, DDI_TEXFLAG_PROCEDURAL_3D | GR_TEXFLAG_PROJECTED | 0x800000, 0x1012C, 0x102, 0xC00},
    };
    uint32_t id = 40;
    for (const Case& c : cases) {
        Material(id, {FakeStage(OP_SELECT, OP_SELECT, 0x1 | 0x2, 5, c.texFlags, c.texArray, c.transform),
                      FakeClosing(0)});
        Pass(id);
        EXPECT_EQ(c.word, m_binding.texCoords[0]) << c.texArray << " " << c.transform;
        EXPECT_EQ(DDI_INVALID_ID, m_binding.texCoords[1]) << "the closing record has no texture";
        EXPECT_EQ(c.transformWord, m_binding.transforms[0]);
        EXPECT_EQ(c.passFlags, m_binding.passFlags);
        EXPECT_EQ(5u, m_binding.textureSlots[0]);
        // The state bits start at 9 so that the 0 expected below can only have been written by the
        // call.
        uint32_t program = 0, stateBits = 9, count = 0;
        const uint32_t* words = nullptr;
        IDxShaderGet(m_context, id)->GetPassVertexInfo(0, &program, &stateBits, &count, &words);
        // A stage pass names no vertex program of its own. The words reported here must be those
        // the applied pass put in the binding.
        EXPECT_EQ(DDI_INVALID_ID, program);
        EXPECT_EQ(0u, stateBits);
        ASSERT_EQ(1u, count);
        EXPECT_EQ(c.word, words[0]);
        ++id;
    }
    // A projected stage also sets its transform flags to projected.
    Material(50, {FakeStage(OP_SELECT, OP_SELECT, 0x1 | 0x2, 0,
                            DDI_TEXFLAG_PROCEDURAL_3D | GR_TEXFLAG_PROJECTED, -1),
                  FakeClosing(0)});
    const std::vector<FakeStateCall> calls = ApplyFromDefaults(50);
    // Only the presence of the call is checked; the stage's other calls come with it.
    EXPECT_NE(calls.end(),
              std::find(calls.begin(), calls.end(), Tss(0, DXTSS_TEXTURETRANSFORMFLAGS, DXTTFF_PROJECTED)));
    // Vertex colour read by the pass: argument flags 0x30 or texture flags 0x60.
    Material(51, {FakeStage(OP_MODULATE, OP_MODULATE, 0x1 | 0x20, 0), FakeClosing(0)});
    uint32_t program = 0, stateBits = 0, count = 0;
    const uint32_t* words = nullptr;
    // Material 51 was neither validated nor applied, so fetching its shader is what builds it. The
    // plain stages above gave 0 state bits; argument bit 0x20 makes it 1.
    IDxShaderGet(m_context, 51)->GetPassVertexInfo(0, &program, &stateBits, &count, &words);
    EXPECT_EQ(1u, stateBits);
}

TEST_F(DxStageShaders, ArgumentsFollowTheSelectionBitsSwapsAndComplements) {
    // Operation 19: modulate alpha and add colour with the arguments swapped;
    // operation 15: modulate with argument A complemented unless 0x40 says
    // otherwise.
    Material(60, {FakeStage(OP_SELECT, OP_SELECT, 0x1 | 0x2, 0),
                  FakeStage(19, 15, 0x4 | 0x100 | 0x1000 | 0x8 | 0x80 | 0x200, 1), FakeClosing(0)});
    const std::vector<FakeStateCall> calls = ApplyFromDefaults(60);
    // Both colour arguments are the constant factor and differ only in the complement, which is
    // what makes the swap visible: without it the complement would sit on argument 2.
    const std::vector<FakeStateCall> stage1 = {Tss(1, DXTSS_COLOROP, DXTOP_MODULATEALPHA_ADDCOLOR),
                                               Tss(1, DXTSS_COLORARG1, DXTA_TFACTOR | DXTA_COMPLEMENT),
                                               Tss(1, DXTSS_COLORARG2, DXTA_TFACTOR),
                                               Tss(1, DXTSS_ALPHAOP, DXTOP_MODULATE),
                                               Tss(1, DXTSS_ALPHAARG1, DXTA_TFACTOR),
                                               Tss(1, DXTSS_ALPHAARG2, DXTA_TFACTOR)};
    for (const FakeStateCall& call : stage1)
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), call))
            << call.state << " " << call.value;
}

TEST_F(DxStageShaders, SamplerFiltersFollowTheFlagsTheMetricAndTheDevice) {
    // With both capability bits set the larger degree wins, hence the maximum anisotropy of 8 in
    // both lists below.
    m_context->desc.devCaps |= DXDEVCAPS_ANISOTROPY_4 | DXDEVCAPS_ANISOTROPY_8;
    Material(70, {FakeStage(OP_SELECT, OP_SELECT, 0x3, 0,
                            GR_TEXFLAG_ANISOTROPIC | GR_TEXFLAG_LOD_BIAS_DOWN | GR_TEXFLAG_LOD_BIAS_UP |
                                GR_TEXFLAG_CLAMP_V | GR_TEXFLAG_MIP_LINEAR),
                  FakeClosing(0)});
    // The bias is a float passed as its bits: 0xBF000000 is -0.5, the outcome when the down and up
    // flags are both set. Magnification stays linear although the stage asks for anisotropic
    // filtering.
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Samp(0, DXSAMP_ADDRESSV, DXTADDRESS_CLAMP), Samp(0, DXSAMP_MAGFILTER, DXTEXF_LINEAR),
                  Samp(0, DXSAMP_MINFILTER, DXTEXF_ANISOTROPIC), Samp(0, DXSAMP_MIPFILTER, DXTEXF_LINEAR),
                  Samp(0, DXSAMP_MIPMAPLODBIAS, 0xBF000000), Samp(0, DXSAMP_MAXANISOTROPY, 8)}),
              [&] {
                  std::vector<FakeStateCall> samplers;
                  for (const FakeStateCall& call : ApplyFromDefaults(70))
                      if (call.kind == FAKE_STATE_SAMPLER)
                          samplers.push_back(call);
                  return samplers;
              }());
    // Metric 12 = 1 asks for anisotropic filtering everywhere; the shaders
    // made before keep what they chose.
    m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_TEXTURE_FILTER}] = 1;
    // This stage has no anisotropic and no linear mip flag, and the fixture has trilinear
    // filtering off, so both filters in the list can only come from the metric.
    Material(71, {FakeStage(OP_SELECT, OP_SELECT, 0x3, 0, GR_TEXFLAG_CLAMP_U), FakeClosing(0)});
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Samp(0, DXSAMP_ADDRESSU, DXTADDRESS_CLAMP), Samp(0, DXSAMP_MAGFILTER, DXTEXF_LINEAR),
                  Samp(0, DXSAMP_MINFILTER, DXTEXF_ANISOTROPIC), Samp(0, DXSAMP_MIPFILTER, DXTEXF_LINEAR),
                  Samp(0, DXSAMP_MAXANISOTROPY, 8)}),
              [&] {
                  std::vector<FakeStateCall> samplers;
                  for (const FakeStateCall& call : ApplyFromDefaults(71))
                      if (call.kind == FAKE_STATE_SAMPLER)
                          samplers.push_back(call);
                  return samplers;
              }());
}

TEST_F(DxStageShaders, FogColourFollowsTheBlendModeWhileFogIsOn) {
    const DdiStageDef stage = FakeStage(OP_SELECT, OP_SELECT, 0x3, 0);
    Material(80, {stage, FakeClosing(7)});
    Material(81, {stage, FakeClosing(3)});
    Material(82, {stage, FakeClosing(14)});
    Material(83, {stage, FakeClosing(13)});
    // Uses Pass and not ApplyFromDefaults, so the fog colour stays set from one call to the next
    // and an empty list means that the colour did not have to change.
    auto fog = [&](uint32_t id) {
        std::vector<FakeStateCall> calls;
        for (const FakeStateCall& call : Pass(id))
            if (call.kind == FAKE_STATE_RENDER && call.state == DXRS_FOGCOLOR)
                calls.push_back(call);
        return calls;
    };
    EXPECT_TRUE(fog(80).empty()) << "fog off";
    m_context->fog.enabled = true;
    m_context->fog.colorArgb = 0xFF204060;
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_FOGCOLOR, 0xFF204060)}), fog(80));
    // Mode 3 adds to the frame. Black fog makes the added light fade out with distance; the
    // scene's fog colour would be added on top of what is already fogged.
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_FOGCOLOR, 0)}), fog(81)) << "additive: black";
    // Modes 14 and 13 get mid grey and white in place of the context's fog colour.
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_FOGCOLOR, 0xFF7F7F7F)}), fog(82));
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_FOGCOLOR, 0xFFFFFFFF)}), fog(83));
    EXPECT_TRUE(fog(83).empty()) << "unchanged";
}

TEST_F(DxStageShaders, TheStageLimitBoundsTheRecordsAskedFor) {
    m_context->desc.textureStages = 1;
    const DdiStageDef stage = FakeStage(OP_SELECT, OP_SELECT, 0x3, 0);
    // Two plans for one pass, of three records and of two. The limit counts the closing record, so
    // one texture stage allows two records and only the second plan fits.
    m_materials.materials[90] = {
        FakeMaterialPass{{{stage, stage, FakeClosing(0)}, {stage, FakeClosing(0)}}, 0}};
    EXPECT_EQ(0u, Validate(90));
    EXPECT_EQ((std::vector<FakePassRequest>{{90, 0, 2}}), m_materials.requests);
    Pass(90);
    EXPECT_EQ(1u, m_binding.samplerCount);

    // A planner with nothing that fits the room gives no pass.
    m_context->desc.textureStages = 2;
    m_materials.requests.clear();
    m_materials.materials[91] = {FakeMaterialPass{{{stage, stage, stage, FakeClosing(0)}}, 0}};
    EXPECT_EQ(DDI_RESULT_FAILED, Validate(91));
    // One request and no second: two stages and the closing record make three, the only plan has
    // four, and an empty answer is not asked for again with a smaller limit.
    EXPECT_EQ((std::vector<FakePassRequest>{{91, 0, 3}}), m_materials.requests);

    // No texture stages at all: nothing to ask for.
    m_context->desc.textureStages = 0;
    m_materials.requests.clear();
    Material(93, {stage, FakeClosing(0)});
    EXPECT_EQ(DDI_RESULT_FAILED, Validate(93));
    EXPECT_TRUE(m_materials.requests.empty());

    // Room for at most seven records whatever the device.
    m_context->desc.textureStages = 8;
    m_materials.requests.clear();
    Material(92, {stage, FakeClosing(0)});
    EXPECT_EQ(0u, Validate(92));
    EXPECT_EQ((std::vector<FakePassRequest>{{92, 0, SHADER_MAX_STAGES}}), m_materials.requests);
}

TEST_F(DxStageShaders, AnOperationTheStagesCannotDoRetriesWithOneStageFewer) {
    const DdiStageDef stage = FakeStage(OP_SELECT, OP_SELECT, 0x3, 0);
    const DdiStageDef unsupported = FakeStage(OP_UNSUPPORTED, OP_SELECT, 0x3, 1);
    m_materials.materials[100] = {
        FakeMaterialPass{{{stage, unsupported, FakeClosing(0)}, {stage, FakeClosing(0)}}, 0}};
    EXPECT_EQ(0u, Validate(100));
    // The first request allows all four stages and the closing record. The plan it brings has
    // three records with the refused operation in stage 1, so the retry allows two: one less than
    // that plan had, not one less than the five allowed.
    EXPECT_EQ((std::vector<FakePassRequest>{{100, 0, 5}, {100, 0, 2}}), m_materials.requests);
    Pass(100);
    EXPECT_EQ(1u, m_binding.samplerCount);

    // An alpha operation it cannot do, and a bump stage on an adapter that
    // refuses them, also retry; a pass with no stage it can do has no
    // fixed-function form.
    m_materials.requests.clear();
    m_context->desc.compatFlags |= COMPAT_NO_BUMP_ENV_MAP;
    m_materials.materials[101] = {
        FakeMaterialPass{{{stage, FakeStage(OP_SELECT, OP_UNSUPPORTED, 0x3, 1), FakeClosing(0)},
                          {FakeStage(GR_TEXOP_BUMP_ENV_MAP, OP_SELECT, 0x3, 0), FakeClosing(0)}},
                         0}};
    EXPECT_EQ(DDI_RESULT_FAILED, Validate(101));
    // The second plan fails in its only texture stage. One record fewer would leave just the
    // closing record, so there is no third request.
    EXPECT_EQ((std::vector<FakePassRequest>{{101, 0, 5}, {101, 0, 2}}), m_materials.requests);
    bool last = true;
    // A shader that came out without passes stays that way, and applying it fails instead of
    // drawing with the state left by another material.
    EXPECT_FALSE(IDxShaderApplyPass(m_context, 101, 0, &m_binding, &last));
}

TEST_F(DxStageShaders, PassesOfSeveralMaterialsSendOnlyTheirDifferences) {
    // Material 110: two passes, the second over the first one's depth.
    const DdiStageDef stage = FakeStage(OP_MODULATE, OP_MODULATE, ARG_TEX_DIFFUSE | 0x2 | 0x800, 0);
    m_materials.materials[110] = {
        FakeMaterialPass{{{stage, FakeClosing(0)}}, 0x4 | 0x40000000},
        FakeMaterialPass{{{FakeStage(OP_ADD, OP_KEEP_ALPHA, 0x1, 1), FakeClosing(3)}}, 0x4 | 0x40000000}};
    Material(111, {stage, FakeClosing(7)}, 0x4);
    // Starts as true so that the false expected after the first of two passes must come from the
    // call.
    bool last = true;
    EXPECT_TRUE(IDxShaderApplyPass(m_context, 110, 0, &m_binding, &last));
    EXPECT_FALSE(last);
    EXPECT_EQ(0u, m_binding.passFlags);
    // Drops pass 0's calls, so that the next list holds only the step from pass 0 to pass 1.
    Take();
    EXPECT_TRUE(IDxShaderApplyPass(m_context, 110, 1, &m_binding, &last));
    EXPECT_TRUE(last);
    // Both passes have the same shader flags, yet pass 0 reported none of these pass flags: only
    // the later pass is limited to the depth already drawn.
    EXPECT_EQ(DX_PASS_DEPTH_EQUAL, m_binding.passFlags);
    // From pass 0 to pass 1: the arguments 2 no longer named go back to
    // current first, then colour op add, alpha kept (select arg 2); additive
    // blending.
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Tss(0, DXTSS_COLORARG2, DXTA_CURRENT), Tss(0, DXTSS_ALPHAARG2, DXTA_CURRENT),
                  Tss(0, DXTSS_COLOROP, DXTOP_ADD), Tss(0, DXTSS_ALPHAOP, DXTOP_SELECTARG2),
                  Rs(DXRS_DESTBLEND, DXBLEND_ONE), Rs(DXRS_ALPHABLENDENABLE, 1)}),
              Take());
    bool unused = false;
    EXPECT_TRUE(IDxShaderApplyPass(m_context, 111, 0, &m_binding, &unused));
    const std::vector<FakeStateCall> toOther = Take();
    // States that both passes set go straight from one value to the other: the destination factor
    // changes from ONE to INVSRCALPHA with no return to its default between. Alpha blending is on
    // already and is not sent again.
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Tss(0, DXTSS_COLOROP, DXTOP_MODULATE), Tss(0, DXTSS_COLORARG2, DXTA_DIFFUSE),
                  Tss(0, DXTSS_ALPHAOP, DXTOP_MODULATE), Tss(0, DXTSS_ALPHAARG2, DXTA_DIFFUSE),
                  Rs(DXRS_ALPHATESTENABLE, 1), Rs(DXRS_SRCBLEND, DXBLEND_SRCALPHA),
                  Rs(DXRS_DESTBLEND, DXBLEND_INVSRCALPHA), Rs(DXRS_ALPHAREF, 1),
                  Rs(DXRS_ALPHAFUNC, DXCMP_GREATEREQUAL)}),
              toOther);
    EXPECT_TRUE(IDxShaderApplyPass(m_context, 111, 0, &m_binding, &unused));
    EXPECT_TRUE(Take().empty());
}

TEST_F(DxStageShaders, ShadersAreMadeOnceReleasedByIdAndKeptOverAReset) {
    const DdiStageDef stage = FakeStage(OP_SELECT, OP_SELECT, 0x3, 0);
    Material(120, {stage, FakeClosing(0)});
    Material(121, {stage, FakeClosing(1)});
    EXPECT_EQ(0u, Validate(120));
    EXPECT_EQ(0u, Validate(120));
    // No script exists for id 5, so the layer has no pass to give. The failure is remembered like
    // a success, and the second try below makes no new request.
    EXPECT_EQ(DDI_RESULT_FAILED, Validate(5)) << "a material with no pass 0";
    EXPECT_EQ(DDI_RESULT_FAILED, Validate(5));
    EXPECT_EQ(0u, Validate(121));
    EXPECT_EQ(3u, m_materials.requests.size()) << "each shader is built once, one without passes too";
    // One reference for each material in order of first use, including the one that turned out to
    // have no passes.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{
                  {DDI_ID_MATERIAL, 120}, {DDI_ID_MATERIAL, 5}, {DDI_ID_MATERIAL, 121}}),
              m_materials.references);
    // The table is indexed by material id and grows to hold the largest one used. Ids passed over,
    // such as 6, stay null.
    ASSERT_GT(m_context->shaders.byMaterial.Count(), 121u);
    EXPECT_EQ(nullptr, m_context->shaders.byMaterial[6]);

    EXPECT_EQ(0u, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_MATERIAL, 120})));
    EXPECT_EQ(nullptr, m_context->shaders.byMaterial[120]);
    // Releasing an id twice, or one beyond the end of the table such as 4000, succeeds and does
    // nothing, so the caller need not know which materials ever got a shader.
    EXPECT_EQ(0u, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_MATERIAL, 120})));
    EXPECT_EQ(0u, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_MATERIAL, 4000})));
    EXPECT_NE(nullptr, m_context->shaders.byMaterial[121]);

    // A reset (a resized window, a device back from loss) keeps the shaders:
    // the adapter they were built for is the same, and rebuilding every
    // material at the next frame would stall it.
    DxShader* const kept = m_context->shaders.byMaterial[121];
    // The vertex shader cache has to live through the reset as well; comparing the pointers shows
    // that it was not dropped and made again.
    const DxVsCache* const cache = m_context->shaders.vsCache;
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_RESET_DEVICE)));
    EXPECT_EQ(kept, m_context->shaders.byMaterial[121]);
    EXPECT_EQ(cache, m_context->shaders.vsCache);
    m_materials.requests.clear();
    EXPECT_EQ(0u, Validate(121));
    EXPECT_TRUE(m_materials.requests.empty());
    // A change of the filtering the stage shaders chose from drops them; the
    // next use builds them again.
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTING_TEXTURE_FILTER));
    EXPECT_EQ(nullptr, m_context->shaders.byMaterial[121]);
    EXPECT_EQ(0u, Validate(121));
    // The log was cleared after the reset, so this one request is the rebuild that the filter
    // change caused.
    EXPECT_EQ(1u, m_materials.requests.size());
    // The shader was built again just before, so the null below is the work of this setting alone.
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTING_SHADER_OPTION));
    EXPECT_EQ(nullptr, m_context->shaders.byMaterial[121]);
}

} // namespace
