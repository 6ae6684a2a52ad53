// State blocks: defaults, caches and the state calls that reach the device.

#include "engine/gr/dx9/tests/dxfake.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives each test one 320 x 200 windowed context and a log of the state calls its device receives.
// The tests change state through the IDxState functions and then read the log, so order and count
// are checked as well as values.
class DxState : public DxDriver {
protected:
    void SetUp() override {
        DxDriver::SetUp();
        m_context = CreateWindowed(320, 200);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_context
        // without checking it.
        ASSERT_TRUE(m_context && m_context->device);
        // Making the device already sends the defaults. They are dropped here so that a test's
        // first Take holds only its own calls.
        m_state.stateCalls.clear();
    }
    // Hands over the log and leaves an empty one, so each expectation covers just the calls since
    // the previous Take.
    std::vector<FakeStateCall> Take() { return std::exchange(m_state.stateCalls, {}); }

    DxContext* m_context = nullptr;
};

// Release does nothing because the one instance lives on a test's stack and must not be deleted
// through the interface.
class CFakePixelShader final : public IDxPixelShader {
public:
    void Release() override {}
};

TEST(DxStateDefaults, TablesByStateAndStage) {
    struct Case {
        uint32_t kind, stage, state, value;
    };
    const Case cases[] = {
        {FAKE_STATE_RENDER, 0, DXRS_FILLMODE, DXFILL_SOLID},
        {FAKE_STATE_RENDER, 0, DXRS_SRCBLEND, DXBLEND_ONE},
        {FAKE_STATE_RENDER, 0, DXRS_DESTBLEND, DXBLEND_ZERO},
        {FAKE_STATE_RENDER, 0, DXRS_CULLMODE, DXCULL_CCW},
        {FAKE_STATE_RENDER, 0, DXRS_ALPHAFUNC, DXCMP_ALWAYS},
        {FAKE_STATE_RENDER, 0, DXRS_FOGCOLOR, 0},
        {FAKE_STATE_RENDER, 0, DXRS_STENCILPASS, DXSTENCILOP_KEEP},
        {FAKE_STATE_RENDER, 0, DXRS_STENCILFUNC, DXCMP_ALWAYS},
        {FAKE_STATE_SAMPLER, 0, DXSAMP_ADDRESSV, DXTADDRESS_WRAP},
        {FAKE_STATE_SAMPLER, 0, DXSAMP_MINFILTER, DXTEXF_POINT},
        {FAKE_STATE_SAMPLER, 0, DXSAMP_MIPFILTER, DXTEXF_NONE},
        {FAKE_STATE_SAMPLER, 0, DXSAMP_MAXANISOTROPY, 1},
        {FAKE_STATE_STAGE, 0, DXTSS_COLOROP, DXTOP_MODULATE},
        {FAKE_STATE_STAGE, 2, DXTSS_COLOROP, DXTOP_DISABLE},
        {FAKE_STATE_STAGE, 0, DXTSS_ALPHAOP, DXTOP_SELECTARG1},
        {FAKE_STATE_STAGE, 5, DXTSS_ALPHAOP, DXTOP_DISABLE},
        {FAKE_STATE_STAGE, 1, DXTSS_COLORARG2, DXTA_CURRENT},
        {FAKE_STATE_STAGE, 0, DXTSS_TEXCOORDINDEX, 0},
        {FAKE_STATE_STAGE, 3, DXTSS_TEXCOORDINDEX, 3},
        {FAKE_STATE_STAGE, 6, DXTSS_TEXCOORDINDEX, 6},
        {FAKE_STATE_STAGE, 4, DXTSS_BUMPENVMAT11, 0},
        {FAKE_STATE_STAGE, 4, DXTSS_TEXTURETRANSFORMFLAGS, DXTTFF_DISABLE},
    };
    for (const Case& c : cases) {
        // The kind picks the function to ask. Only the stage defaults depend on the stage: COLOROP
        // is MODULATE on stage 0 but DISABLE on stage 2, and TEXCOORDINDEX is the stage's own
        // number.
        const uint32_t value = c.kind == FAKE_STATE_RENDER    ? IDxStateRsDefault(c.state)
                               : c.kind == FAKE_STATE_SAMPLER ? IDxStateSamplerDefault(c.state)
                                                              : IDxStateTssDefault(c.stage, c.state);
        EXPECT_EQ(c.value, value) << "kind " << c.kind << " stage " << c.stage << " state " << c.state;
    }
    // This state is within range but has no default, which is a different failure from the index
    // check on the next line. EXPECT_DEATH runs the call in a child process, so the test goes on
    // afterwards.
    EXPECT_DEATH(IDxStateRsDefault(DXRS_ZENABLE), "result != NODEF");
    EXPECT_DEATH(IDxStateRsDefault(SHADER_RS_COUNT), "index < SHADER_RS_COUNT");
    EXPECT_DEATH(IDxStateSamplerDefault(DXSAMP_MAXMIPLEVEL), "result != NODEF");
    EXPECT_DEATH(IDxStateTssDefault(1, 12), "result != NODEF");
}

TEST_F(DxState, CreationPutsEveryDefaultOnTheDevice) {
    // The fixture's device was made by the first settings update; a reset
    // does the same again and forgets what the caches held.
    const uint32_t block[] = {1u << DXRS_ALPHABLENDENABLE, 0, 1};
    // Marks a state as set, so that the zero in rsSet after the reset proves that the cache was
    // cleared and was not simply empty all along. The 3 counts two mask words and one value.
    IDxStateApplyRender(m_context, 3, block);
    Take();
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_RESET_DEVICE)));
    const std::vector<FakeStateCall> calls = Take();
    EXPECT_EQ(0u, m_context->states.rsSet[0]);
    size_t render = 0, sampler = 0, stage = 0;
    for (const FakeStateCall& call : calls) {
        // Each comparison adds 0 or 1, so the three sums count the calls of each kind.
        render += call.kind == FAKE_STATE_RENDER;
        sampler += call.kind == FAKE_STATE_SAMPLER;
        stage += call.kind == FAKE_STATE_STAGE;
    }
    EXPECT_EQ(11u, render);
    EXPECT_EQ(8u * 7, sampler);
    // Stage 0 gets 12 states and each of the seven later stages 11, which makes 12 + 77 = 89
    // calls.
    EXPECT_EQ(12u + 7 * 11, stage); // later stages' TEXCOORDINDEX is left to the device
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), Tss(0, DXTSS_TEXCOORDINDEX, 0)));
    EXPECT_EQ(calls.end(), std::find(calls.begin(), calls.end(), Tss(1, DXTSS_TEXCOORDINDEX, 1)));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), Tss(7, DXTSS_COLOROP, DXTOP_DISABLE)));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), Samp(7, DXSAMP_ADDRESSU, DXTADDRESS_WRAP)));

    // A new shader level puts the defaults back without a reset.
    IDxStateApplyRender(m_context, 3, block);
    Take();
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTING_SHADER_LEVEL));
    // Compares the whole sequence, so the shader level has to send the same calls in the same
    // order as the reset did.
    EXPECT_EQ(calls, Take());
    EXPECT_EQ(0u, m_context->states.rsSet[0]);
}

TEST_F(DxState, RenderBlocksSendOnlyWhatChanges) {
    // A render block starts with two mask words, for states 0-31 and 32-63. One value follows for
    // each set bit, in rising order of state number, so these four bits need 2 + 4 = 6 words.
    const uint32_t blend[] = {1u << DXRS_SRCBLEND | 1u << DXRS_DESTBLEND | 1u << DXRS_ALPHABLENDENABLE,
                              1u << (DXRS_STENCILPASS - 32),
                              DXBLEND_SRCALPHA,
                              DXBLEND_INVSRCALPHA,
                              1,
                              DXSTENCILOP_REPLACE};
    IDxStateApplyRender(m_context, 6, blend);
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Rs(DXRS_SRCBLEND, DXBLEND_SRCALPHA), Rs(DXRS_DESTBLEND, DXBLEND_INVSRCALPHA),
                  Rs(DXRS_ALPHABLENDENABLE, 1), Rs(DXRS_STENCILPASS, DXSTENCILOP_REPLACE)}),
              Take());
    IDxStateApplyRender(m_context, 6, blend);
    EXPECT_TRUE(Take().empty()) << "the same block twice";

    // Another block: what it drops returns to its default, what it keeps
    // with the same value is not sent.
    const uint32_t other[] = {1u << DXRS_ALPHABLENDENABLE | 1u << DXRS_CULLMODE, 0, DXCULL_NONE, 1};
    IDxStateApplyRender(m_context, 4, other);
    // The dropped states go back to their defaults before a new value is sent: STENCILPASS from
    // the second mask word comes ahead of CULLMODE from the first. ALPHABLENDENABLE stays 1 and
    // does not appear.
    EXPECT_EQ(
        (std::vector<FakeStateCall>{Rs(DXRS_SRCBLEND, DXBLEND_ONE), Rs(DXRS_DESTBLEND, DXBLEND_ZERO),
                                    Rs(DXRS_STENCILPASS, DXSTENCILOP_KEEP), Rs(DXRS_CULLMODE, DXCULL_NONE)}),
        Take());

    const uint32_t alphaBlend[] = {1u << DXRS_ALPHABLENDENABLE, 0, 1};
    // Leaves ALPHABLENDENABLE as the only set state, so the empty block that follows has exactly
    // one default to restore.
    IDxStateApplyRender(m_context, 3, alphaBlend);
    Take();
    const uint32_t empty[] = {0, 0};
    IDxStateApplyRender(m_context, 2, empty);
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_ALPHABLENDENABLE, 0)}), Take());
    EXPECT_EQ(0u, m_context->states.rsSet[0] | m_context->states.rsSet[1]);
}

TEST_F(DxState, ABlockNamingADefaultValueSendsItOnceAndKeepsIt) {
    // The default pass names COLORARG1 texture, stage 0's default: it is sent
    // (the cache cannot know the device holds it) and then kept.
    const uint32_t block[] = {1u << DXTSS_COLORARG1, DXTA_TEXTURE};
    IDxStateApplyStage(m_context, 0, 2, block);
    EXPECT_EQ((std::vector<FakeStateCall>{Tss(0, DXTSS_COLORARG1, DXTA_TEXTURE)}), Take());
    IDxStateApplyStage(m_context, 0, 2, block);
    EXPECT_TRUE(Take().empty());
}

TEST_F(DxState, StageAndSamplerBlocksReturnToThePerStageDefaults) {
    // Names 0 for TEXCOORDINDEX, which differs from stage 3's default of 3, so that the return to
    // the default shows up as a call.
    const uint32_t named[] = {1u << DXTSS_COLOROP | 1u << DXTSS_TEXCOORDINDEX, DXTOP_ADD, 0};
    IDxStateApplyStage(m_context, 3, 3, named);
    EXPECT_EQ((std::vector<FakeStateCall>{Tss(3, DXTSS_COLOROP, DXTOP_ADD), Tss(3, DXTSS_TEXCOORDINDEX, 0)}),
              Take());
    const uint32_t colorOnly[] = {1u << DXTSS_COLOROP, DXTOP_ADD};
    IDxStateApplyStage(m_context, 3, 2, colorOnly);
    // The dropped index returns to 3, the number of the stage, not to stage 0's value. COLOROP
    // keeps DXTOP_ADD and is not sent again.
    EXPECT_EQ((std::vector<FakeStateCall>{Tss(3, DXTSS_TEXCOORDINDEX, 3)}), Take());
    const uint32_t empty[] = {0};
    IDxStateApplyStage(m_context, 3, 1, empty);
    EXPECT_EQ((std::vector<FakeStateCall>{Tss(3, DXTSS_COLOROP, DXTOP_DISABLE)}), Take());

    const uint32_t clamp[] = {1u << DXSAMP_ADDRESSU | 1u << DXSAMP_MIPMAPLODBIAS, DXTADDRESS_CLAMP,
                              0x3F000000};
    IDxStateApplySampler(m_context, 2, 3, clamp);
    // The empty block follows without a Take in between, so the list below holds the two named
    // values first and then their two defaults.
    IDxStateApplySampler(m_context, 2, 1, empty);
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Samp(2, DXSAMP_ADDRESSU, DXTADDRESS_CLAMP), Samp(2, DXSAMP_MIPMAPLODBIAS, 0x3F000000),
                  Samp(2, DXSAMP_ADDRESSU, DXTADDRESS_WRAP), Samp(2, DXSAMP_MIPMAPLODBIAS, 0)}),
              Take());
    EXPECT_TRUE(m_state.stateCalls.empty());
}

TEST_F(DxState, SetRenderSendsOnlyAChangeAndKeepsTheCacheTrue) {
    IDxStateSetRender(m_context, DXRS_FOGCOLOR, 0);
    EXPECT_TRUE(Take().empty()) << "the default on a state that is not set";
    IDxStateSetRender(m_context, DXRS_FOGCOLOR, 0xFF102030);
    // The repeated value is stopped by the cache, so the log shows one call for the two.
    IDxStateSetRender(m_context, DXRS_FOGCOLOR, 0xFF102030);
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_FOGCOLOR, 0xFF102030)}), Take());
    // Blocks leave the fog colour to whoever sets it for a pass, unless
    // they name it.
    const uint32_t empty[] = {0, 0};
    IDxStateApplyRender(m_context, 2, empty);
    EXPECT_TRUE(Take().empty());
    const uint32_t fog[] = {0, 1u << (DXRS_FOGCOLOR - 32), 0xFF000000};
    IDxStateApplyRender(m_context, 3, fog);
    // An empty block does not restore the fog colour even after a block has named it, unlike the
    // cull mode or the blend states. The device keeps 0xFF000000, which is why setting 0 next
    // counts as a change.
    IDxStateApplyRender(m_context, 2, empty);
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_FOGCOLOR, 0xFF000000)}), Take());
    IDxStateSetRender(m_context, DXRS_FOGCOLOR, 0);
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_FOGCOLOR, 0)}), Take());
    IDxStateSetRender(m_context, DXRS_CULLMODE, DXCULL_NONE);
    IDxStateSetRender(m_context, DXRS_CULLMODE, DXCULL_CCW);
    // The cull mode is already back at its default through SetRender, so the empty block must add
    // no third call.
    IDxStateApplyRender(m_context, 2, empty);
    EXPECT_EQ((std::vector<FakeStateCall>{Rs(DXRS_CULLMODE, DXCULL_NONE), Rs(DXRS_CULLMODE, DXCULL_CCW)}),
              Take());
    EXPECT_DEATH(IDxStateSetRender(m_context, SHADER_RS_COUNT, 0), "renderState < SHADER_RS_COUNT");
}

TEST_F(DxState, BlocksWhoseLengthDoesNotMatchTheirMasksAreFatal) {
    // The first mask has bits 19, 20 and 27 set, so the block should be 2 + 3 = 5 words long, not
    // 3.
    const uint32_t three[] = {0x8180000, 0, 5};
    EXPECT_DEATH(IDxStateApplyRender(m_context, 3, three), "count == 2 \\+ bits");
    // One word cannot hold both masks, so this check has to come before the masks are counted.
    EXPECT_DEATH(IDxStateApplyRender(m_context, 1, three), "count >= 2");
    // Bits 1 and 2 are set, which calls for 1 + 2 = 3 words where only 2 are given.
    const uint32_t stage[] = {0x6, 1};
    EXPECT_DEATH(IDxStateApplyStage(m_context, 0, 2, stage), "count == 1 \\+ bits");
    EXPECT_DEATH(IDxStateApplySampler(m_context, 0, 0, stage), "count >= 1");
    // SHADER_MAX_STAGES is the first sampler number out of range. The length is wrong here too, so
    // the message shows that the index is checked first.
    EXPECT_DEATH(IDxStateApplySampler(m_context, SHADER_MAX_STAGES, 1, stage), "sampler < SHADER_MAX_STAGES");
}

TEST_F(DxState, TheDefaultPassDropsThePixelShaderAndBlendsTheTexture) {
    CFakePixelShader shader;
    m_context->shaders.pixelShader = &shader;
    IDxStateSetDefaultPass(m_context);
    EXPECT_EQ(nullptr, m_context->shaders.pixelShader);
    EXPECT_EQ((std::vector<IDxPixelShader*>{nullptr}), m_state.pixelShaders);
    // Some of these values, such as MINFILTER POINT and COLOROP MODULATE, are already the
    // defaults. They are sent all the same because the pass names them and the cache does not yet
    // count them as set.
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Rs(DXRS_SRCBLEND, DXBLEND_SRCALPHA), Rs(DXRS_DESTBLEND, DXBLEND_INVSRCALPHA),
                  Rs(DXRS_ALPHABLENDENABLE, 1), Samp(0, DXSAMP_MAGFILTER, DXTEXF_POINT),
                  Samp(0, DXSAMP_MINFILTER, DXTEXF_POINT), Tss(0, DXTSS_COLOROP, DXTOP_MODULATE),
                  Tss(0, DXTSS_COLORARG1, DXTA_TEXTURE), Tss(0, DXTSS_COLORARG2, DXTA_DIFFUSE),
                  Tss(0, DXTSS_ALPHAOP, DXTOP_MODULATE), Tss(0, DXTSS_ALPHAARG1, DXTA_TEXTURE)}),
              Take());
    IDxStateSetDefaultPass(m_context);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(1u, m_state.pixelShaders.size()) << "no pixel shader to drop the second time";
}

} // namespace
