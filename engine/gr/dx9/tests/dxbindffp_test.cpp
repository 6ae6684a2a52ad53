// Render states, texture stages and shader programs of the OpenGL binding,
// off screen: quads drawn over a known background into a render target and
// read back against colours worked out here.

#include "engine/gr/dx9/dxbindglint.h"
#include "engine/gr/dx9/tests/dxgllayer.h"
#include "engine/gr/dx9/dxint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets device states, draws a quad over a cleared 4 x 4 target, copies the target to a lockable
// surface and compares pixel (1, 1) with the colour expected. The base fixture owns the target,
// the copy and the textures; RunStages and Factor model on the CPU the arithmetic that the GPU
// should reproduce. A derived fixture swaps in a translator that turns short token streams into
// fixed GLSL and counts its calls, so that sharing and linking of shaders can be checked as well
// as colour. Device state persists within a test, so the order of its draws and state changes
// matters.
constexpr uint32_t EDGE = 4;

// A transformed vertex with both colours and two texture sets.
struct Vertex {
    // An FVF vertex has a fixed field order: position, rhw, diffuse, specular, then the texture
    // sets. The struct must match VERTEX_FVF without padding: 16 + 4 + 4 + 8 + 8 = 40 bytes, which
    // is passed as the stride.
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u0, v0;
    float u1, v1;
};
// The number of texture sets has its own bit field, hence the shift. No size bits are given for
// the sets, which in an FVF means two floats each.
constexpr uint32_t VERTEX_FVF = DXFVF_XYZRHW | DXFVF_DIFFUSE | DXFVF_SPECULAR | (2u << DXFVF_TEXCOUNT_SHIFT);

// Untransformed: clip coordinates, as without transforms.
struct ClipVertex {
    // The y axis points up here, against the downward y of Vertex, so (-1, 1) is the top left
    // corner.
    float x, y, z;
    uint32_t diffuse;
};
constexpr uint32_t CLIP_VERTEX_FVF = DXFVF_XYZ | DXFVF_DIFFUSE;

// The model computes in this channel order, which differs from that of the packed ARGB words;
// index 3 is alpha in the functions below.
struct Rgba {
    float c[4]; // red, green, blue, alpha in [0, 1]
};

// Divides by 255, so 0xFF becomes exactly 1 and 0x80 about 0.502, not one half.
Rgba FromArgb(uint32_t argb) {
    return Rgba{{(float)((argb >> 16) & 0xFF) / 255.0f, (float)((argb >> 8) & 0xFF) / 255.0f,
                 (float)(argb & 0xFF) / 255.0f, (float)(argb >> 24) / 255.0f}};
}

// Clamps first, so a value computed beyond [0, 1] saturates as in an 8-bit target. Rounding to
// nearest matters: 0.25 * 255 = 63.75 becomes 0x40, where truncation would give 0x3F.
uint32_t ToArgb(const Rgba& color) {
    uint32_t channels[4];
    for (int i = 0; i < 4; ++i) {
        const float value = color.c[i] < 0.0f ? 0.0f : color.c[i] > 1.0f ? 1.0f : color.c[i];
        channels[i] = (uint32_t)std::lround(value * 255.0f);
    }
    return channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
}

// Each channel within a step or two of the other (GL may round otherwise).
::testing::AssertionResult Near(uint32_t expected, uint32_t actual) {
    // The four bytes are compared separately, as a difference of whole words would weigh alpha far
    // above blue. 0xFFBF0040 against 0xFFC1003E passes with differences of 2; a difference of 3 in
    // one channel fails.
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const int a = (int)((expected >> shift) & 0xFF);
        const int b = (int)((actual >> shift) & 0xFF);
        if (std::abs(a - b) > 2) {
            char text[64];
            snprintf(text, sizeof(text), "expected %08X, read %08X", expected, actual);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Holds one reference to the target, to the copy and to each texture in m_textures, and gives them
// back in TearDown. A test that makes a texture itself either pushes it there or releases it by
// hand.
class DxGlStages : public CDxGlBindingTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartDevice("Stages", 64, true));
        ASSERT_EQ(DX_OK, m_device->CreateRenderTarget(EDGE, EDGE, DXFMT_A8R8G8B8, &m_target));
        ASSERT_EQ(DX_OK, m_device->SetRenderTarget(0, m_target));
        // GetRenderTargetData needs a destination of the target's own size and format.
        ASSERT_EQ(DX_OK, m_device->CreateOffscreenPlainSurface(EDGE, EDGE, DXFMT_A8R8G8B8, &m_copy));
    }
    void TearDown() override {
        // Puts the real translator back. The hook is set without naming a device, so a replacement
        // would otherwise stay in force for the tests that follow.
        IGlSetTranslateForTest(nullptr);
        for (IDxTexture* texture : m_textures)
            texture->Release();
        // Null when SetUp stopped early, or when a test has released the surface and cleared the
        // member.
        if (m_copy)
            m_copy->Release();
        if (m_target)
            m_target->Release();
        CDxGlBindingTest::TearDown();
    }

    // A 1 x 1 texture of one colour, set on the stage.
    void SetColorTexture(uint32_t stage, uint32_t argb) { SetRowTexture(stage, &argb, 1); }
    // A width x 1 texture of those texels, set on the stage.
    void SetRowTexture(uint32_t stage, const uint32_t texels[], uint32_t width) {
        // A failed assertion leaves just this helper, not the test, so a caller that must stop
        // wraps the call in ASSERT_NO_FATAL_FAILURE.
        IDxTexture* texture = nullptr;
        ASSERT_EQ(DX_OK, m_device->CreateTexture(width, 1, 1, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &texture));
        // Recorded at once, so that TearDown releases the texture even if an assertion further
        // down fails.
        m_textures.push_back(texture);
        DxLockedRect locked = {};
        ASSERT_EQ(DX_OK, texture->LockRect(0, &locked, nullptr, 0));
        // There is a single row, so the pitch plays no part; a texel takes four bytes.
        memcpy(locked.bits, texels, width * 4);
        ASSERT_EQ(DX_OK, texture->UnlockRect(0));
        ASSERT_EQ(DX_OK, m_device->SetTexture(stage, texture));
    }

    // Depth goes back to 1 and stencil to 0 along with the colour, so a quad drawn next at z = 0.5
    // meets nothing nearer from earlier draws.
    void ClearTo(uint32_t argb) {
        ASSERT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET | DXCLEAR_ZBUFFER | DXCLEAR_STENCIL, argb, 1.0f, 0));
    }

    // The whole target as a quad, in Direct3D's clockwise order unless asked.
    void DrawQuad(uint32_t diffuse, uint32_t specular = 0, bool counterClockwise = false, float z = 0.5f) {
        // Direct3D 9 puts pixel centres at whole coordinates, so a quad over pixels 0 to 3 runs
        // from -0.5 to 3.5. Pixel (1, 1) then lies 1.5 / 4 = 0.375 of the way across, which is the
        // u and v it samples.
        const float e = (float)EDGE - 0.5f;
        // Both texture sets carry the same coordinates; tests that must tell the sets apart build
        // their own vertices.
        Vertex quad[4] = {{-0.5f, -0.5f, z, 1, diffuse, specular, 0, 0, 0, 0},
                          {e, -0.5f, z, 1, diffuse, specular, 1, 0, 1, 0},
                          {-0.5f, e, z, 1, diffuse, specular, 0, 1, 0, 1},
                          {e, e, z, 1, diffuse, specular, 1, 1, 1, 1}};
        // Swapping the middle two reverses both triangles of the strip.
        if (counterClockwise)
            std::swap(quad[1], quad[2]);
        // The other states stay as the caller set them. Under Direct3D's default less-or-equal
        // depth test a second quad at the same z overwrites the first, which is why several tests
        // draw repeatedly without clearing.
        ASSERT_EQ(DX_OK, m_device->SetFVF(VERTEX_FVF));
        ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));
    }
    void DrawClipQuad(uint32_t diffuse) {
        // Top left, top right, bottom left, bottom right with y upwards: the same clockwise
        // winding on the screen as DrawQuad's default.
        const ClipVertex quad[4] = {
            {-1, 1, 0.5f, diffuse}, {1, 1, 0.5f, diffuse}, {-1, -1, 0.5f, diffuse}, {1, -1, 0.5f, diffuse}};
        ASSERT_EQ(DX_OK, m_device->SetFVF(CLIP_VERTEX_FVF));
        ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(ClipVertex)));
    }

    // The target's pixel (1, 1) as ARGB.
    uint32_t ReadPixel() {
        // EXPECT is used because googletest's ASSERT macros return without a value and so cannot
        // stand in a function that has one.
        EXPECT_EQ(DX_OK, m_device->GetRenderTargetData(m_target, m_copy));
        DxLockedRect locked = {};
        EXPECT_EQ(DX_OK, m_copy->LockRect(&locked, nullptr, DXLOCK_READONLY));
        uint32_t pixel = 0;
        // One pitch down and one 4-byte texel across gives pixel (1, 1). The pitch comes from the
        // lock, since a row may be longer than its 16 bytes of texels.
        memcpy(&pixel, (const uint8_t*)locked.bits + locked.pitch + 4, 4);
        m_copy->UnlockRect();
        return pixel;
    }

    void SetStage(uint32_t stage, uint32_t colorOp, uint32_t arg1, uint32_t arg2, uint32_t alphaOp,
                  uint32_t alphaArg1, uint32_t alphaArg2) {
        // Six states are written and the rest of the stage is left alone: coordinate index,
        // transform flags and bump matrix keep what an earlier call gave them.
        ASSERT_EQ(DX_OK, m_device->SetTextureStageState(stage, DXTSS_COLOROP, colorOp));
        ASSERT_EQ(DX_OK, m_device->SetTextureStageState(stage, DXTSS_COLORARG1, arg1));
        ASSERT_EQ(DX_OK, m_device->SetTextureStageState(stage, DXTSS_COLORARG2, arg2));
        ASSERT_EQ(DX_OK, m_device->SetTextureStageState(stage, DXTSS_ALPHAOP, alphaOp));
        ASSERT_EQ(DX_OK, m_device->SetTextureStageState(stage, DXTSS_ALPHAARG1, alphaArg1));
        ASSERT_EQ(DX_OK, m_device->SetTextureStageState(stage, DXTSS_ALPHAARG2, alphaArg2));
    }

    IDxSurface* m_target = nullptr;
    IDxSurface* m_copy = nullptr;
    std::vector<IDxTexture*> m_textures;
};

// ---------------------------------------------------------------------------
// Stages

struct StageSetup {
    // Same order as SetStage's arguments after the stage number, so that one record can feed both
    // the device and RunStages.
    uint32_t colorOp, arg1, arg2, alphaOp, alphaArg1, alphaArg2;
};

// What the stages give, worked out as Direct3D defines the operations.
struct StageInputs {
    // textures[n] is the one colour that stage n samples, so the model needs no coordinates or
    // filtering. Two entries allow for two enabled stages at most.
    Rgba diffuse, specular, factor, textures[2];
};

// The selector bits pick the source, then the modifier bits are applied to it. Diffuse 0xC0806040
// with alpha replicate gives 0xC0 in all four channels; a texture red of 0xC0 complemented gives
// 0x3F.
Rgba Argument(uint32_t arg, const StageInputs& in, const Rgba& current, const Rgba& texture) {
    Rgba value = {};
    switch (arg & DXTA_SELECTMASK) {
    case DXTA_DIFFUSE:
        value = in.diffuse;
        break;
    case DXTA_TEXTURE:
        value = texture;
        break;
    case DXTA_TFACTOR:
        value = in.factor;
        break;
    case DXTA_SPECULAR:
        value = in.specular;
        break;
    // Covers DXTA_CURRENT.
    default:
        value = current;
        break;
    }
    // The complement includes alpha, so complement and replicate together give 1 - alpha in all
    // four channels.
    for (float& channel : value.c) {
        if (arg & DXTA_COMPLEMENT)
            channel = 1.0f - channel;
    }
    if (arg & DXTA_ALPHAREPLICATE)
        value = Rgba{{value.c[3], value.c[3], value.c[3], value.c[3]}};
    return value;
}

// Works on one channel and does not clamp; RunStages does that afterwards. x and y are the
// channel's two arguments, while xAlpha is the first argument's alpha, which the four operations
// mixing colour with alpha need.
float Operate(uint32_t op, float x, float y, float xAlpha, const StageInputs& in, const Rgba& current,
              const Rgba& texture) {
    switch (op) {
    case DXTOP_SELECTARG1:
        return x;
    case DXTOP_SELECTARG2:
        return y;
    case DXTOP_MODULATE:
        return x * y;
    case DXTOP_MODULATE2X:
        return x * y * 2;
    case DXTOP_MODULATE4X:
        return x * y * 4;
    case DXTOP_ADD:
        return x + y;
    case DXTOP_ADDSIGNED:
        // One argument acts as an offset around one half: with y = 0.5 x stays as it is, and x =
        // 0.75 with y = 0.25 gives 0.5.
        return x + y - 0.5f;
    case DXTOP_ADDSIGNED2X:
        return (x + y - 0.5f) * 2;
    case DXTOP_SUBTRACT:
        return x - y;
    case DXTOP_ADDSMOOTH:
        // Equal to x + y * (1 - x), so inputs in range cannot exceed 1: 0.5 and 0.5 give 0.75.
        return x + y - x * y;
    case DXTOP_BLENDDIFFUSEALPHA:
        return x * in.diffuse.c[3] + y * (1 - in.diffuse.c[3]);
    case DXTOP_BLENDTEXTUREALPHA:
        return x * texture.c[3] + y * (1 - texture.c[3]);
    case DXTOP_BLENDFACTORALPHA:
        return x * in.factor.c[3] + y * (1 - in.factor.c[3]);
    case DXTOP_BLENDTEXTUREALPHAPM:
        // x counts as already multiplied by the texture's alpha, so y alone is scaled.
        return x + y * (1 - texture.c[3]);
    case DXTOP_BLENDCURRENTALPHA:
        return x * current.c[3] + y * (1 - current.c[3]);
    case DXTOP_MODULATEALPHA_ADDCOLOR:
        return x + xAlpha * y;
    case DXTOP_MODULATECOLOR_ADDALPHA:
        return x * y + xAlpha;
    case DXTOP_MODULATEINVALPHA_ADDCOLOR:
        return x + (1 - xAlpha) * y;
    case DXTOP_MODULATEINVCOLOR_ADDALPHA:
        return (1 - x) * y + xAlpha;
    // An operation the model does not know fails the test, so that its 0 cannot pass for a black
    // result.
    default:
        ADD_FAILURE() << "operation " << op;
        return 0;
    }
}

float Clamp01(float value) {
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

// Each stage's result is the next one's current, beginning with diffuse, so CURRENT at stage 0
// means the diffuse colour. With texture 0x60C04020 and diffuse 0xC0806040 the default set-up
// gives red 192 * 128 / 255 = 96 and takes alpha from the texture: 0x60601808 in all.
Rgba RunStages(const std::vector<StageSetup>& stages, const StageInputs& in) {
    Rgba current = in.diffuse;
    for (size_t n = 0; n < stages.size(); ++n) {
        const StageSetup& s = stages[n];
        // Ends the chain for alpha as well as colour. It also keeps n within the two textures for
        // the three-stage case below, whose second stage is disabled.
        if (s.colorOp == DXTOP_DISABLE)
            break;
        const Rgba& texture = in.textures[n];
        // Starts from current, so that a disabled alpha operation passes the incoming alpha
        // through.
        Rgba result = current;
        const Rgba p = Argument(s.arg1, in, current, texture);
        const Rgba q = Argument(s.arg2, in, current, texture);
        // Colours are read as signed vectors, 0 as -1 and 1 as +1, and the sum goes to alpha too,
        // so the alpha operation is not consulted. Texture 0x60C04020 with factor 0x80A0C0E0 gives
        // 0.129 - 0.252 - 0.567 = -0.69, which is then clamped to 0.
        if (s.colorOp == DXTOP_DOTPRODUCT3) {
            float dot = 0;
            for (int i = 0; i < 3; ++i)
                dot += (p.c[i] * 2 - 1) * (q.c[i] * 2 - 1);
            result = Rgba{{dot, dot, dot, dot}};
        } else {
            for (int i = 0; i < 3; ++i)
                result.c[i] = Operate(s.colorOp, p.c[i], q.c[i], p.c[3], in, current, texture);
            if (s.alphaOp != DXTOP_DISABLE) {
                // Alpha has arguments of its own. They still see the stage's incoming current, as
                // result is not handed on until the stage ends.
                const Rgba pa = Argument(s.alphaArg1, in, current, texture);
                const Rgba qa = Argument(s.alphaArg2, in, current, texture);
                result.c[3] = Operate(s.alphaOp, pa.c[3], qa.c[3], pa.c[3], in, current, texture);
            }
        }
        // Clamped after every stage and not just at the end, because the next stage must start
        // from the saturated value. Modulate 4x on red gives 0.753 * 0.502 * 4 = 1.51, which
        // becomes 1.
        for (float& channel : result.c)
            channel = Clamp01(channel);
        current = result;
    }
    return current;
}

// Every case runs twice, on the device and through RunStages, and the two colours are compared.
TEST_F(DxGlStages, StageCombinationsDrawAsDirect3DDefinesThem) {
    constexpr uint32_t D = DXTA_DIFFUSE, C = DXTA_CURRENT, T = DXTA_TEXTURE, F = DXTA_TFACTOR,
                       S = DXTA_SPECULAR, INV = DXTA_COMPLEMENT, REP = DXTA_ALPHAREPLICATE;
    // These values are repeated below in the DrawQuad call, the texture factor and the two
    // textures; changing one side alone breaks the comparison. Red, green and blue differ within
    // each colour, so swapped channels show.
    const StageInputs in = {FromArgb(0xC0806040u),
                            FromArgb(0x40204080u),
                            FromArgb(0x80A0C0E0u),
                            {FromArgb(0x60C04020u), FromArgb(0xA0306090u)}};
    const uint32_t SEL1 = DXTOP_SELECTARG1;
    struct Case {
        const char* name;
        std::vector<StageSetup> stages;
    };
    const Case cases[] = {
        {"default: texture times diffuse", {{DXTOP_MODULATE, T, C, SEL1, T, C}}},
        {"select arg 2", {{DXTOP_SELECTARG2, T, D, DXTOP_SELECTARG2, T, D}}},
        {"modulate 2x", {{DXTOP_MODULATE2X, T, D, DXTOP_MODULATE, T, D}}},
        {"modulate 4x", {{DXTOP_MODULATE4X, T, D, DXTOP_MODULATE2X, T, D}}},
        {"add", {{DXTOP_ADD, T, D, DXTOP_ADD, T, D}}},
        {"add signed", {{DXTOP_ADDSIGNED, T, D, DXTOP_ADDSIGNED2X, T, D}}},
        {"subtract", {{DXTOP_SUBTRACT, D, T, DXTOP_SUBTRACT, D, T}}},
        {"add smooth", {{DXTOP_ADDSMOOTH, T, D, DXTOP_ADDSMOOTH, T, D}}},
        {"blend texture alpha", {{DXTOP_BLENDTEXTUREALPHA, T, D, SEL1, D, C}}},
        {"blend texture alpha premultiplied", {{DXTOP_BLENDTEXTUREALPHAPM, T, D, SEL1, T, C}}},
        {"blend diffuse alpha", {{DXTOP_BLENDDIFFUSEALPHA, T, F, SEL1, F, C}}},
        {"blend factor alpha", {{DXTOP_BLENDFACTORALPHA, T, D, SEL1, D, C}}},
        {"modulate alpha add colour", {{DXTOP_MODULATEALPHA_ADDCOLOR, T, D, SEL1, D, C}}},
        {"modulate colour add alpha", {{DXTOP_MODULATECOLOR_ADDALPHA, T, D, SEL1, D, C}}},
        {"modulate inverse alpha add colour", {{DXTOP_MODULATEINVALPHA_ADDCOLOR, T, D, SEL1, D, C}}},
        {"modulate inverse colour add alpha", {{DXTOP_MODULATEINVCOLOR_ADDALPHA, T, D, SEL1, D, C}}},
        {"dot product", {{DXTOP_DOTPRODUCT3, T, F, SEL1, D, C}}},
        {"factor and specular", {{DXTOP_MODULATE, F, S, DXTOP_ADD, F, S}}},
        {"complement and alpha replicate", {{DXTOP_MODULATE, T | INV, D | REP, DXTOP_MODULATE, T | INV, D}}},
        {"two stages, blend current alpha",
         {{DXTOP_MODULATE, T, D, SEL1, T, C}, {DXTOP_BLENDCURRENTALPHA, T, C, DXTOP_ADD, T, C}}},
        {"the chain ends at the first disabled colour operation",
         {{DXTOP_SELECTARG1, D, C, SEL1, D, C},
          {DXTOP_DISABLE, T, C, SEL1, T, C},
          {DXTOP_SELECTARG1, F, C, SEL1, F, C}}},
        {"alpha disabled keeps the current alpha",
         {{DXTOP_SELECTARG1, T, C, SEL1, T, C}, {DXTOP_ADD, T, C, DXTOP_DISABLE, T, C}}},
    };
    SetColorTexture(0, 0x60C04020u);
    SetColorTexture(1, 0xA0306090u);
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_TEXTUREFACTOR, 0x80A0C0E0u));
    // Stage 1 takes the second coordinate set. The textures are one texel each, so the coordinates
    // do not affect the colours.
    ASSERT_EQ(DX_OK, m_device->SetTextureStageState(1, DXTSS_TEXCOORDINDEX, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All stages are written, not just those of the case, so that a second stage set by an
        // earlier case does not run on.
        for (uint32_t n = 0; n < DX_MAX_TEXTURE_STAGES; ++n) {
            const StageSetup off = {DXTOP_DISABLE, T, C, DXTOP_DISABLE, T, C};
            const StageSetup& s = n < c.stages.size() ? c.stages[n] : off;
            SetStage(n, s.colorOp, s.arg1, s.arg2, s.alphaOp, s.alphaArg1, s.alphaArg2);
        }
        ClearTo(0xFF000000u);
        DrawQuad(0xC0806040u, 0x40204080u);
        // Compared with a tolerance, since the model works in float and rounds once at the end.
        EXPECT_TRUE(Near(ToArgb(RunStages(c.stages, in)), ReadPixel()));
    }
}

// A texture's coordinates come from the set the stage names, divided by
// their last component when projected.
TEST_F(DxGlStages, StagesSampleTheirCoordinateSetProjectedOrNot) {
    // Two texels: left red, right green.
    const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u};
    // The texel centres lie at u = 0.25 and u = 0.75, the coordinates used below, so the samples
    // are pure red or pure green and can be compared exactly.
    ASSERT_NO_FATAL_FAILURE(SetRowTexture(0, texels, 2));
    SetStage(0, DXTOP_SELECTARG1, DXTA_TEXTURE, DXTA_CURRENT, DXTOP_SELECTARG1, DXTA_TEXTURE, DXTA_CURRENT);

    struct TexVertex {
        float x, y, z, rhw;
        float s0[2];
        float s1[3];
    };
    // Set 0 keeps the default of two floats and set 1 is declared with three, which makes the
    // stride 16 + 8 + 12 = 36 bytes.
    const uint32_t fvf =
        DXFVF_XYZRHW | (2u << DXFVF_TEXCOUNT_SHIFT) | DxFvfTexCoordSize(DXFVF_TEXTUREFORMAT3, 1);
    // All four vertices carry the same coordinates, so the whole quad samples one point and the
    // result does not depend on the pixel read.
    const auto draw = [&](float u0, float u1, float q1) {
        const float e = (float)EDGE - 0.5f;
        const TexVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, {u0, 0}, {u1, 0, q1}},
                                   {e, -0.5f, 0.5f, 1, {u0, 0}, {u1, 0, q1}},
                                   {-0.5f, e, 0.5f, 1, {u0, 0}, {u1, 0, q1}},
                                   {e, e, 0.5f, 1, {u0, 0}, {u1, 0, q1}}};
        ASSERT_EQ(DX_OK, m_device->SetFVF(fvf));
        ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(TexVertex)));
    };
    draw(0.25f, 0.75f, 1.0f);
    EXPECT_EQ(0xFFFF0000u, ReadPixel()) << "set 0";
    ASSERT_EQ(DX_OK, m_device->SetTextureStageState(0, DXTSS_TEXCOORDINDEX, 1));
    draw(0.25f, 0.75f, 1.0f);
    EXPECT_EQ(0xFF00FF00u, ReadPixel()) << "set 1";
    // 0.75 / 3 = 0.25: projected, the left texel.
    draw(0.25f, 0.75f, 3.0f);
    EXPECT_EQ(0xFF00FF00u, ReadPixel()) << "not projected: the third component is ignored";
    // The count makes the third component the last one, and so the divisor.
    ASSERT_EQ(DX_OK, m_device->SetTextureStageState(0, DXTSS_TEXTURETRANSFORMFLAGS,
                                                    DXTTFF_COUNT3 | DXTTFF_PROJECTED));
    draw(0.25f, 0.75f, 3.0f);
    EXPECT_EQ(0xFFFF0000u, ReadPixel()) << "projected";
}

// Bump mapping: stage 0's signed (du, dv) through its matrix moves stage 1's
// coordinates.
TEST_F(DxGlStages, BumpEnvironmentMappingMovesTheNextStagesCoordinates) {
    IDxTexture* bump = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateTexture(1, 1, 1, 0, DXFMT_V8U8, DXPOOL_MANAGED, &bump));
    m_textures.push_back(bump);
    DxLockedRect locked = {};
    ASSERT_EQ(DX_OK, bump->LockRect(0, &locked, nullptr, 0));
    // V8U8 keeps U in the low byte, so du comes first in memory. As a signed normalised value 64
    // is 64 / 127, about 0.504.
    const int8_t duDv[2] = {64, 0}; // du about 0.5
    memcpy(locked.bits, duDv, 2);
    ASSERT_EQ(DX_OK, bump->UnlockRect(0));
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, bump));
    IDxTexture* texture = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateTexture(2, 1, 1, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &texture));
    m_textures.push_back(texture);
    ASSERT_EQ(DX_OK, texture->LockRect(0, &locked, nullptr, 0));
    const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u};
    memcpy(locked.bits, texels, sizeof(texels));
    ASSERT_EQ(DX_OK, texture->UnlockRect(0));
    ASSERT_EQ(DX_OK, m_device->SetTexture(1, texture));
    // Stage 1 selects its own texture and ignores current, so the pixel shows where stage 1
    // sampled and nothing of stage 0's colour.
    SetStage(0, DXTOP_BUMPENVMAP, DXTA_TEXTURE, DXTA_CURRENT, DXTOP_SELECTARG1, DXTA_DIFFUSE, DXTA_CURRENT);
    SetStage(1, DXTOP_SELECTARG1, DXTA_TEXTURE, DXTA_CURRENT, DXTOP_SELECTARG1, DXTA_TEXTURE, DXTA_CURRENT);
    // Stage 1 samples set 0 at u = 0.25 (the quad's u runs 0 to 1: pixel
    // (1, 1) is at 0.375): the left texel without the bump.
    ASSERT_EQ(DX_OK, m_device->SetTextureStageState(1, DXTSS_TEXCOORDINDEX, 0));
    // u = 0.375 is off the texel's centre, so the exact red also relies on point sampling,
    // Direct3D's default filter.
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFFFF0000u, ReadPixel()) << "a zero matrix moves nothing";
    const float one = 1.0f;
    uint32_t bits;
    // Float-valued states travel as raw bits in a uint32_t. A plain conversion would pass the
    // integer 1, which read as a float is almost zero.
    memcpy(&bits, &one, 4);
    // This entry scales du into u: 0.375 + 1 * 0.504 = 0.879, which lies in the right texel.
    ASSERT_EQ(DX_OK, m_device->SetTextureStageState(0, DXTSS_BUMPENVMAT00, bits));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF00FF00u, ReadPixel()) << "u moved by du";
}

// ---------------------------------------------------------------------------
// Render states

float Factor(uint32_t blend, const Rgba& src, const Rgba& dst, int channel) {
    // Gives the factor for one channel. The colour factors yield alpha when channel is 3, as the
    // same pair of factors is applied to alpha here.
    switch (blend) {
    case DXBLEND_ZERO:
        return 0;
    case DXBLEND_ONE:
        return 1;
    case DXBLEND_SRCCOLOR:
        return src.c[channel];
    case DXBLEND_INVSRCCOLOR:
        return 1 - src.c[channel];
    case DXBLEND_SRCALPHA:
        return src.c[3];
    case DXBLEND_INVSRCALPHA:
        return 1 - src.c[3];
    case DXBLEND_DESTALPHA:
        return dst.c[3];
    case DXBLEND_INVDESTALPHA:
        return 1 - dst.c[3];
    case DXBLEND_DESTCOLOR:
        return dst.c[channel];
    case DXBLEND_INVDESTCOLOR:
        return 1 - dst.c[channel];
    default: // source alpha saturated
        // For colour, the smaller of the source alpha and the room left in the destination alpha.
        // Source 0x60 over background 0x80 gives min(0.376, 0.498) = 0.376.
        return channel == 3 ? 1 : std::min(src.c[3], 1 - dst.c[3]);
    }
}

TEST_F(DxGlStages, BlendModesMixWithTheBackground) {
    const uint32_t background = 0x80204060u;
    const uint32_t source = 0x60C08040u;
    const uint32_t pairs[][2] = {
        {DXBLEND_ONE, DXBLEND_ZERO},
        {DXBLEND_ONE, DXBLEND_ONE},
        {DXBLEND_SRCALPHA, DXBLEND_INVSRCALPHA},
        {DXBLEND_INVSRCALPHA, DXBLEND_SRCALPHA},
        {DXBLEND_DESTCOLOR, DXBLEND_ZERO},
        {DXBLEND_DESTCOLOR, DXBLEND_SRCCOLOR},
        {DXBLEND_ZERO, DXBLEND_INVSRCCOLOR},
        {DXBLEND_SRCALPHA, DXBLEND_ONE},
        {DXBLEND_DESTALPHA, DXBLEND_INVDESTALPHA},
        {DXBLEND_INVDESTCOLOR, DXBLEND_ONE},
        {DXBLEND_SRCALPHASAT, DXBLEND_ONE},
    };
    // Without a texture stage 0 would take its alpha from the white it samples.
    SetStage(0, DXTOP_SELECTARG1, DXTA_DIFFUSE, DXTA_CURRENT, DXTOP_SELECTARG1, DXTA_DIFFUSE, DXTA_CURRENT);
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHABLENDENABLE, 1));
    const Rgba src = FromArgb(source);
    const Rgba dst = FromArgb(background);
    for (const auto& pair : pairs) {
        SCOPED_TRACE(::testing::Message() << "src " << pair[0] << " dest " << pair[1]);
        ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_SRCBLEND, pair[0]));
        ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_DESTBLEND, pair[1]));
        // Repainted for each pair, since blending reads the target and the previous pair has
        // changed it.
        ClearTo(background);
        DrawQuad(source);
        Rgba expected;
        // For source alpha with its inverse, red is 192 * 96 / 255 + 32 * 159 / 255 = 72.3 + 20.0,
        // about 92 or 0x5C. Alpha goes through the same formula: 36.1 + 79.8, about 116 or 0x74.
        for (int i = 0; i < 4; ++i)
            expected.c[i] = src.c[i] * Factor(pair[0], src, dst, i) + dst.c[i] * Factor(pair[1], src, dst, i);
        EXPECT_TRUE(Near(ToArgb(expected), ReadPixel()));
    }
    // Disabled, the source replaces the background whatever the factors.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHABLENDENABLE, 0));
    ClearTo(background);
    DrawQuad(source);
    EXPECT_EQ(source, ReadPixel());
}

// The reference is 0x80 and the alphas lie on it or one step to either side, so an error of a
// single step in the comparison shows. Never and always take the far ends, 0xFF and 0x00.
TEST_F(DxGlStages, AlphaTestComparesTheEightBitAlphaWithTheReference) {
    const uint32_t background = 0xFF0000FFu;
    struct Case {
        uint32_t func;
        uint32_t alpha;
        bool drawn;
    };
    const Case cases[] = {
        {DXCMP_GREATER, 0x81, true},       {DXCMP_GREATER, 0x80, false}, {DXCMP_GREATEREQUAL, 0x80, true},
        {DXCMP_GREATEREQUAL, 0x7F, false}, {DXCMP_LESS, 0x7F, true},     {DXCMP_LESS, 0x80, false},
        {DXCMP_EQUAL, 0x80, true},         {DXCMP_EQUAL, 0x81, false},   {DXCMP_NOTEQUAL, 0x80, false},
        {DXCMP_LESSEQUAL, 0x80, true},     {DXCMP_NEVER, 0xFF, false},   {DXCMP_ALWAYS, 0x00, true},
    };
    // Passes the vertex's alpha through unchanged, so the value tested is the one in the table.
    SetStage(0, DXTOP_SELECTARG1, DXTA_DIFFUSE, DXTA_CURRENT, DXTOP_SELECTARG1, DXTA_DIFFUSE, DXTA_CURRENT);
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHATESTENABLE, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHAREF, 0x80));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "func " << c.func << " alpha " << c.alpha);
        ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHAFUNC, c.func));
        ClearTo(background);
        DrawQuad(c.alpha << 24 | 0x00FF00u);
        EXPECT_EQ(c.drawn ? (c.alpha << 24 | 0x00FF00u) : background, ReadPixel());
    }
    // Without the test everything draws.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHATESTENABLE, 0));
    // With the function at never, a quad that still appears proves that the enable state alone
    // decides.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHAFUNC, DXCMP_NEVER));
    ClearTo(background);
    DrawQuad(0x0000FF00u);
    EXPECT_EQ(0x0000FF00u, ReadPixel());
}

// Direct3D's windings are those seen on the screen: its default culls the
// counter-clockwise ones.
TEST_F(DxGlStages, CullModesCullTheWindingsDirect3DNames) {
    const struct {
        uint32_t mode;
        bool counterClockwise;
        bool drawn;
    } cases[] = {
        {DXCULL_CCW, false, true}, {DXCULL_CCW, true, false},  {DXCULL_CW, false, false},
        {DXCULL_CW, true, true},   {DXCULL_NONE, false, true}, {DXCULL_NONE, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cull " << c.mode << (c.counterClockwise ? " ccw" : " cw"));
        ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_CULLMODE, c.mode));
        ClearTo(0xFF000000u);
        DrawQuad(0xFFFFFFFFu, 0, c.counterClockwise);
        EXPECT_EQ(c.drawn ? 0xFFFFFFFFu : 0xFF000000u, ReadPixel());
    }
    // Untransformed positions wind the same way on the screen.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_CULLMODE, DXCULL_CW));
    ClearTo(0xFF000000u);
    // Positions without rhw reach the screen with y upwards, so their winding is checked
    // separately. This quad is clockwise, so culling clockwise ones has to remove it.
    DrawClipQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF000000u, ReadPixel()) << "top left, top right, bottom left is clockwise";
}

// One long sequence in which later steps lean on the depth, stencil and states left by earlier
// ones; an added clear or a dropped restore changes the expectations after it.
TEST_F(DxGlStages, DepthStencilColourWritesAndFogFollowTheirStates) {
    // Depth: a nearer quad wins, a farther one loses, unless the test is off.
    ClearTo(0xFF000000u);
    DrawQuad(0xFF0000FFu, 0, false, 0.25f);
    DrawQuad(0xFF00FF00u, 0, false, 0.75f);
    EXPECT_EQ(0xFF0000FFu, ReadPixel()) << "farther: hidden";
    // Greater than the stored 0.25 lets 0.75 through and stores it, which is the depth the next
    // steps work against.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZFUNC, DXCMP_GREATER));
    DrawQuad(0xFF00FF00u, 0, false, 0.75f);
    EXPECT_EQ(0xFF00FF00u, ReadPixel()) << "greater passes";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZFUNC, DXCMP_LESSEQUAL));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZWRITEENABLE, 0));
    // 0.5 passes against 0.75 but is not stored. Were it stored, the next quad at 0.6 would fail
    // less-or-equal and red would remain.
    DrawQuad(0xFFFF0000u, 0, false, 0.5f);
    DrawQuad(0xFFFFFF00u, 0, false, 0.6f);
    EXPECT_EQ(0xFFFFFF00u, ReadPixel()) << "the depth written stayed 0.75";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZWRITEENABLE, 1));
    // Depth bias: a second pass over the same depth fails a strict test
    // unless its bias brings it nearer by a step of the depth buffer.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZFUNC, DXCMP_LESS));
    DrawQuad(0xFF00FFFFu, 0, false, 0.75f);
    EXPECT_EQ(0xFFFFFF00u, ReadPixel()) << "the same depth fails less";
    // About -0.00003, so the quad at 0.75 is tested as roughly 0.74997, just less than the stored
    // 0.75.
    const float bias = -2.0f / 65535.0f;
    uint32_t biasBits;
    memcpy(&biasBits, &bias, sizeof(biasBits));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_DEPTHBIAS, biasBits));
    DrawQuad(0xFF00FFFFu, 0, false, 0.75f);
    EXPECT_EQ(0xFF00FFFFu, ReadPixel()) << "biased nearer";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_DEPTHBIAS, 0));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZFUNC, DXCMP_LESSEQUAL));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZENABLE, 0));
    // At 0.9 the quad lies behind the stored depth and would stay hidden if the test still ran.
    DrawQuad(0xFFFFFFFFu, 0, false, 0.9f);
    EXPECT_EQ(0xFFFFFFFFu, ReadPixel()) << "no depth test";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZENABLE, 1));

    // Stencil: the first quad writes 1 where it draws, the second draws
    // only where the stencil is 1.
    ClearTo(0xFF000000u);
    // Depth testing stays off from here to the end, so stencil, write mask and fog alone decide
    // what follows, and the last quad needs no clear before it.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZENABLE, 0));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILENABLE, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILFUNC, DXCMP_ALWAYS));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILREF, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILPASS, DXSTENCILOP_REPLACE));
    // With no channel enabled the quad marks the stencil while the black stays.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_COLORWRITEENABLE, 0));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF000000u, ReadPixel()) << "no colour written";
    // 0x2 is green and 0x8 alpha, so a white quad over opaque black gives 0xFF00FF00.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_COLORWRITEENABLE, 0x2 | 0x8));
    // With pass at keep, and fail at its default of keep, the stencil stays 1 for both draws that
    // follow.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILPASS, DXSTENCILOP_KEEP));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILFUNC, DXCMP_NOTEQUAL));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF000000u, ReadPixel()) << "the stencil is 1: not equal fails";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILFUNC, DXCMP_EQUAL));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF00FF00u, ReadPixel()) << "green and alpha written only";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILENABLE, 0));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_COLORWRITEENABLE, 0xF));

    // Fog: linear on depth from start to end, towards the fog colour.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FOGENABLE, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FOGCOLOR, 0xFF0000FFu));
    const float start = 0.0f, end = 1.0f;
    uint32_t bits;
    memcpy(&bits, &start, 4);
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FOGSTART, bits));
    memcpy(&bits, &end, 4);
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FOGEND, bits));
    ClearTo(0xFF000000u);
    // The quad's own share is (end - z) / (end - start) = 0.75: red 0.75 * 255 = 191 or 0xBF, and
    // the fog's blue 0.25 * 255 = 64 or 0x40. Fog leaves alpha alone.
    DrawQuad(0xFFFF0000u, 0, false, 0.25f);
    EXPECT_TRUE(Near(0xFFBF0040u, ReadPixel())) << "a quarter of the fog";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FOGENABLE, 0));
    DrawQuad(0xFFFF0000u, 0, false, 0.25f);
    EXPECT_EQ(0xFFFF0000u, ReadPixel());
}

TEST_F(DxGlStages, WireframeDrawsEdgesOnly) {
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FILLMODE, DXFILL_WIREFRAME));
    ClearTo(0xFF000000u);
    // A quad much larger than the target: its edges fall outside.
    const float far = 100.0f;
    Vertex quad[4] = {{-far, -far, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                      {far, -far, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                      {-far, far + 50, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0},
                      {far + 50, far, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0, 0, 0}};
    ASSERT_EQ(DX_OK, m_device->SetFVF(VERTEX_FVF));
    // A list of one primitive reads the first three vertices. The slanted edge from (100, -100) to
    // (-100, 150) crosses x = 1 at about y = 24, far below the four rows, so the pixel is inside
    // the triangle but on no edge.
    ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLELIST, 1, quad, sizeof(Vertex)));
    EXPECT_EQ(0xFF000000u, ReadPixel());
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FILLMODE, DXFILL_SOLID));
    // The same triangle filled reaches the pixel, which shows that the black came from the fill
    // mode and not from culling.
    ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLELIST, 1, quad, sizeof(Vertex)));
    EXPECT_EQ(0xFFFFFFFFu, ReadPixel());
}

// States set again, or changed and changed back before a draw, send GL
// nothing; a change sends only its own call.
TEST_F(DxGlStages, OnlyChangedStateReachesGl) {
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHABLENDENABLE, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_SRCBLEND, DXBLEND_SRCALPHA));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_DESTBLEND, DXBLEND_INVSRCALPHA));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILENABLE, 1));
    DrawQuad(0xFFFFFFFFu);
    // Read after a first draw, which has already sent what the new states needed, so later
    // differences count just the changes made from here on.
    const uint32_t settled = IDxBindGlStateCallsForTest(m_device);
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(settled, IDxBindGlStateCallsForTest(m_device)) << "the same draw again";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_SRCBLEND, DXBLEND_SRCALPHA));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_CULLMODE, DXCULL_CCW));
    // No draw comes between the two values, so at the next draw there is nothing left to send.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_DESTBLEND, DXBLEND_ONE));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_DESTBLEND, DXBLEND_INVSRCALPHA));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(settled, IDxBindGlStateCallsForTest(m_device)) << "set again, changed back";
    // Both factors go to GL in one call, so changing either costs one.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_DESTBLEND, DXBLEND_ONE));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(settled + 1, IDxBindGlStateCallsForTest(m_device)) << "the blend factors alone";
    // The reference is an argument of GL's stencil function call and so costs that one call. With
    // the depth function it makes 1 + 2 = 3 since settled.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_STENCILREF, 3));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZFUNC, DXCMP_LESS));
    // A quad at the depth already stored now fails the strict test. That does not matter here, as
    // the counters are compared and not the pixels.
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(settled + 3, IDxBindGlStateCallsForTest(m_device)) << "the stencil function and the depth one";

    // A clear opens the masks; the next draw closes only those it needs.
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_COLORWRITEENABLE, 0x7));
    DrawQuad(0xFFFFFFFFu);
    const uint32_t beforeClear = IDxBindGlStateCallsForTest(m_device);
    ClearTo(0xFF000000u);
    DrawQuad(0xFFFFFFFFu);
    // Clear: colour mask, scissor on, scissor off; the draw: colour mask
    // back (depth and stencil masks were open already).
    EXPECT_EQ(beforeClear + 4, IDxBindGlStateCallsForTest(m_device));

    // The stage programs are generated once per configuration.
    const GlProgramStats stats = IDxBindGlProgramStatsForTest(m_device);
    SetStage(0, DXTOP_ADD, DXTA_DIFFUSE, DXTA_TFACTOR, DXTOP_SELECTARG1, DXTA_DIFFUSE, DXTA_CURRENT);
    DrawQuad(0xFFFFFFFFu);
    SetStage(0, DXTOP_MODULATE, DXTA_TEXTURE, DXTA_CURRENT, DXTOP_SELECTARG1, DXTA_TEXTURE, DXTA_CURRENT);
    DrawQuad(0xFFFFFFFFu);
    SetStage(0, DXTOP_ADD, DXTA_DIFFUSE, DXTA_TFACTOR, DXTOP_SELECTARG1, DXTA_DIFFUSE, DXTA_CURRENT);
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(stats.stageParts + 1, IDxBindGlProgramStatsForTest(m_device).stageParts);
    EXPECT_EQ(stats.links + 1, IDxBindGlProgramStatsForTest(m_device).links);
}

TEST_F(DxGlStages, SamplerStatesAreTakenWhateverTheirNumber) {
    const float bias = -0.5f;
    uint32_t bits;
    memcpy(&bits, &bias, 4);
    EXPECT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MIPMAPLODBIAS, bits));
    EXPECT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MAXANISOTROPY, 8));
    EXPECT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MINFILTER, DXTEXF_ANISOTROPIC));
    EXPECT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MAGFILTER, DXTEXF_ANISOTROPIC));
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->SetSamplerState(0, 99, 0));
    // Samplers run from 0 to DX_MAX_SAMPLERS - 1, so this index is one past the last.
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->SetSamplerState(DX_MAX_SAMPLERS, DXSAMP_MINFILTER, 0));
    // An anisotropic filter still samples: the texture draws.
    SetColorTexture(0, 0xFF336699u);
    DrawQuad(0xFFFFFFFFu);
    // White diffuse times the texture leaves the texture's colour, and a single texel gives that
    // colour under whatever filter and bias, so equality is exact.
    EXPECT_EQ(0xFF336699u, ReadPixel());

    // The bias moves the level: a 2 x 2 texture over 4 x 4 pixels samples
    // level 0, two levels coarser its level 1.
    IDxTexture* texture = nullptr;
    // Two levels, red at 2 x 2 and green at 1 x 1, so the colour read tells which level was
    // sampled.
    ASSERT_EQ(DX_OK, m_device->CreateTexture(2, 2, 2, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &texture));
    m_textures.push_back(texture);
    for (uint32_t level = 0; level < 2; ++level) {
        DxLockedRect locked = {};
        ASSERT_EQ(DX_OK, texture->LockRect(level, &locked, nullptr, 0));
        const uint32_t color = level ? 0xFF00FF00u : 0xFFFF0000u;
        // 2 - level is the edge of the level, 2 and then 1. It does not hold for a third level.
        for (uint32_t y = 0; y < 2 - level; ++y) {
            for (uint32_t x = 0; x < 2 - level; ++x)
                memcpy((uint8_t*)locked.bits + y * locked.pitch + x * 4, &color, 4);
        }
        ASSERT_EQ(DX_OK, texture->UnlockRect(level));
    }
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, texture));
    ASSERT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MINFILTER, DXTEXF_POINT));
    ASSERT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MAGFILTER, DXTEXF_POINT));
    // Point filtering between the levels too, so that the pixel is one level's colour and not a
    // mix.
    ASSERT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MIPFILTER, DXTEXF_POINT));
    ASSERT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MIPMAPLODBIAS, 0));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFFFF0000u, ReadPixel());
    const float two = 2.0f;
    memcpy(&bits, &two, 4);
    // Two texels over four pixels give a level of detail of log2(0.5) = -1. Without bias that
    // means level 0; with this one it is -1 + 2 = 1.
    ASSERT_EQ(DX_OK, m_device->SetSamplerState(0, DXSAMP_MIPMAPLODBIAS, bits));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF00FF00u, ReadPixel());
}

// ---------------------------------------------------------------------------
// Shader programs, through a translator of the test's own: the token after
// the version names the GLSL it gives.

enum : uint32_t {
    // Begins at 1, because TestTranslate takes 0 for a stream that has no part token.
    PART_CONSTANT_COLOUR = 1, // pixel: dx_PsConst[0]
    PART_TEXTURE,             // pixel: sampler 0 (a cube under cube mask bit 0)
    PART_DIFFUSE_TIMES_CONST, // vertex: diffuse times dx_VsConst[0], fog from dx_VsConst[1].x
    PART_REFUSED,
    PART_ALPHA_FROM_DIFFUSE, // pixel: the diffuse colour
    PART_SAMPLER_9,          // pixel: sampler 9, which the device cannot bind, plus sampler 0
};

// Counts calls of TestTranslate, refused ones included, and does not fall. The translations figure
// in the program statistics does fall as objects are released, so the tests check both.
int s_translations;

// The texts define DxPixelMain or DxVertexMain but no main, which the code they are linked into
// has to supply. A refusal clears the source and returns false.
bool TestTranslate(const uint32_t tokens[], uint32_t tokenCount, uint32_t cubeMask, TArray<char>* source,
                   DxGlslInfo* info) {
    ++s_translations;
    *info = {};
    // The info starts from zero, so a case fills in just what its text uses. Masks and counts have
    // to agree with the names declared in the GLSL.
    info->version = tokens[0];
    std::string text;
    // A full stream has three tokens: version, part and end. Anything shorter becomes 0, which no
    // part uses, and ends in refusal.
    switch (tokenCount > 2 ? tokens[1] : 0) {
    case PART_CONSTANT_COLOUR:
        text = "uniform vec4 dx_PsConst[32];\nvec4 DxPixelMain() { return dx_PsConst[0]; }\n";
        info->constCount = 1;
        break;
    case PART_TEXTURE:
        info->samplerMask = 1;
        info->texMask = 1;
        // The cube text samples the fixed direction +X, so a test can recognise the face by its
        // colour; the 2D text follows the first coordinate set.
        text = (cubeMask & 1) ? "uniform samplerCube dx_TexCube0;\n in vec4 vs_Tex[8];\n"
                                "vec4 DxPixelMain() { return texture(dx_TexCube0, vec3(1.0, 0.0, 0.0)); }\n"
                              : "uniform sampler2D dx_Tex2D0;\n in vec4 vs_Tex[8];\n"
                                "vec4 DxPixelMain() { return texture(dx_Tex2D0, vs_Tex[0].xy); }\n";
        break;
    case PART_DIFFUSE_TIMES_CONST:
        text = "#version 330 core\nlayout(location = 0) in vec4 inPosition;\n"
               "layout(location = 5) in vec4 inDiffuse;\n"
               "out vec4 vs_Diffuse;\nout float vs_Fog;\nuniform vec4 dx_VsConst[256];\n"
               "vec4 DxVertexMain() { vs_Diffuse = inDiffuse * dx_VsConst[0]; vs_Fog = dx_VsConst[1].x;"
               " return inPosition; }\n";
        // Bits 0 and 5 are the two layout locations in the text. Two constants cover dx_VsConst[0]
        // and dx_VsConst[1].
        info->inputMask = 1u << 0 | 1u << 5;
        info->constCount = 2;
        break;
    case PART_ALPHA_FROM_DIFFUSE:
        // DX_COLOR_INTERP is not defined in this text, so whatever is put before it must define
        // it.
        text = "DX_COLOR_INTERP in vec4 vs_Diffuse;\nvec4 DxPixelMain() { return vs_Diffuse; }\n";
        break;
    case PART_SAMPLER_9:
        info->samplerMask = 1u << 9 | 1u;
        text = "uniform sampler2D dx_Tex2D9;\nuniform sampler2D dx_Tex2D0;\n"
               "vec4 DxPixelMain() { return texture(dx_Tex2D9, vec2(0.5)) + texture(dx_Tex2D0, vec2(0.5)) * "
               "0.5; }\n";
        break;
    default:
        source->Clear();
        return false;
    }
    // The length includes the terminating zero, so the array can be read as a C string.
    source->Assign(text.c_str(), (uint32_t)text.size() + 1);
    return true;
}

// A minor of 0 gives pixel shader 2.0 and another value 1.minor, so PixelStream(part, 4) is
// version 1.4.
std::vector<uint32_t> PixelStream(uint32_t part, uint32_t minor = 0) {
    return {DxPixelShaderVersion(minor == 0 ? 2 : 1, minor), part, DXSHADER_END_TOKEN};
}
std::vector<uint32_t> VertexStream(uint32_t part) {
    return {DxVertexShaderVersion(1, 1), part, DXSHADER_END_TOKEN};
}

class DxGlShaders : public DxGlStages {
protected:
    // The base class makes the device before the translator is replaced; the inherited TearDown
    // puts the real one back.
    void SetUp() override {
        DxGlStages::SetUp();
        s_translations = 0;
        IGlSetTranslateForTest(TestTranslate);
    }
    // The caller owns the reference returned and releases it before the test ends.
    IDxPixelShader* Pixel(const std::vector<uint32_t>& tokens) {
        IDxPixelShader* shader = nullptr;
        EXPECT_EQ(DX_OK, m_device->CreatePixelShader(tokens.data(), (uint32_t)tokens.size(), &shader));
        return shader;
    }
    IDxVertexShader* VertexShader(const std::vector<uint32_t>& tokens) {
        IDxVertexShader* shader = nullptr;
        EXPECT_EQ(DX_OK, m_device->CreateVertexShader(tokens.data(), (uint32_t)tokens.size(), &shader));
        return shader;
    }
};

TEST_F(DxGlShaders, ObjectsOfTheSameStreamShareOneTranslation) {
    IDxPixelShader* const first = Pixel(PixelStream(PART_CONSTANT_COLOUR));
    IDxPixelShader* const second = Pixel(PixelStream(PART_CONSTANT_COLOUR));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(1, s_translations);
    EXPECT_EQ(1u, IDxBindGlProgramStatsForTest(m_device).translations);
    // Another part token makes another stream, hence a second translation.
    IDxPixelShader* const other = Pixel(PixelStream(PART_ALPHA_FROM_DIFFUSE));
    EXPECT_EQ(2, s_translations);
    EXPECT_EQ(2u, IDxBindGlProgramStatsForTest(m_device).translations);

    // Both objects draw with the one program.
    const float red[4] = {1, 0, 0, 1};
    // Constants belong to the device and not to a shader object, so both objects draw with this
    // red.
    ASSERT_EQ(DX_OK, m_device->SetPixelShaderConstantF(0, red, 1));
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(first));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFFFF0000u, ReadPixel());
    // Read after the first draw, when the program has been linked; drawing with the second object
    // must add no link.
    const uint32_t links = IDxBindGlProgramStatsForTest(m_device).links;
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(second));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(links, IDxBindGlProgramStatsForTest(m_device).links);

    // The translation lives while an object of it does (the device holds
    // the one set).
    first->Release();
    // The device still has this object set, so the constant colour translation survives: the 2
    // counts it and that of other.
    second->Release();
    EXPECT_EQ(2u, IDxBindGlProgramStatsForTest(m_device).translations);
    // Unsetting drops the last hold on it, which leaves one; releasing other leaves none.
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(nullptr));
    EXPECT_EQ(1u, IDxBindGlProgramStatsForTest(m_device).translations);
    other->Release();
    EXPECT_EQ(0u, IDxBindGlProgramStatsForTest(m_device).translations);
    // Made again, it is translated again.
    IDxPixelShader* const again = Pixel(PixelStream(PART_CONSTANT_COLOUR));
    // The count goes from 2 to 3, which shows that nothing was kept once the last object was gone.
    EXPECT_EQ(3, s_translations);
    again->Release();
}

TEST_F(DxGlShaders, CreationFailsCleanlyWhereTheStreamIsRefused) {
    // Starts as non-null, so that the null check below proves that the failing call wrote the
    // pointer.
    IDxPixelShader* pixel = reinterpret_cast<IDxPixelShader*>(1);
    const std::vector<uint32_t> refused = PixelStream(PART_REFUSED);
    EXPECT_EQ(DXERR_INVALID_CALL,
              m_device->CreatePixelShader(refused.data(), (uint32_t)refused.size(), &pixel));
    EXPECT_EQ(nullptr, pixel);
    // The kinds and the end token are checked before any translation.
    const std::vector<uint32_t> vertex = VertexStream(PART_DIFFUSE_TIMES_CONST);
    EXPECT_EQ(DXERR_INVALID_CALL,
              m_device->CreatePixelShader(vertex.data(), (uint32_t)vertex.size(), &pixel));
    const std::vector<uint32_t> unended = {DxPixelShaderVersion(2, 0), PART_CONSTANT_COLOUR};
    EXPECT_EQ(DXERR_INVALID_CALL,
              m_device->CreatePixelShader(unended.data(), (uint32_t)unended.size(), &pixel));
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->CreatePixelShader(nullptr, 0, &pixel));
    IDxVertexShader* vs = nullptr;
    const std::vector<uint32_t> pixelStream = PixelStream(PART_CONSTANT_COLOUR);
    EXPECT_EQ(DXERR_INVALID_CALL,
              m_device->CreateVertexShader(pixelStream.data(), (uint32_t)pixelStream.size(), &vs));
    // The one call came from the refused part. The streams of the wrong kind, the unended one and
    // the null one did not reach the translator.
    EXPECT_EQ(1, s_translations);
    EXPECT_EQ(0u, IDxBindGlProgramStatsForTest(m_device).translations);

    // The real translator refuses what it cannot run, as cleanly.
    IGlSetTranslateForTest(nullptr);
    // Ends as it should, but carries a version that Direct3D does not have.
    const std::vector<uint32_t> empty = {DxPixelShaderVersion(9, 9), DXSHADER_END_TOKEN};
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->CreatePixelShader(empty.data(), (uint32_t)empty.size(), &pixel));
    EXPECT_EQ(nullptr, pixel);
}

// A translated vertex part linked with the stages, and with a translated
// pixel part; constants reach them when they change, the framing's alpha
// test and fog apply to both.
TEST_F(DxGlShaders, TranslatedPartsLinkWithTheFramingAndTheirConstants) {
    IDxVertexShader* const vertex = VertexShader(VertexStream(PART_DIFFUSE_TIMES_CONST));
    IDxPixelShader* const pixel = Pixel(PixelStream(PART_ALPHA_FROM_DIFFUSE));
    ASSERT_TRUE(vertex && pixel);
    // Two registers of four floats. The first scales the white diffuse to (0.5, 1, 0, 1), read
    // back as 0xFF80FF00; the x of the second is the fog factor.
    const float half[8] = {0.5f, 1.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0};
    ASSERT_EQ(DX_OK, m_device->SetVertexShaderConstantF(0, half, 2));
    ASSERT_EQ(DX_OK, m_device->SetVertexShader(vertex));
    ClearTo(0xFF000000u);
    DrawClipQuad(0xFFFFFFFFu);
    EXPECT_TRUE(Near(0xFF80FF00u, ReadPixel())) << "vertex part with the stages";
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(pixel));
    const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    // Replaces register 0 alone. The pixel part returns the diffuse as it comes, so 0.25 * 255 =
    // 64 or 0x40 appears in all four channels.
    ASSERT_EQ(DX_OK, m_device->SetVertexShaderConstantF(0, quarter, 1));
    DrawClipQuad(0xFFFFFFFFu);
    EXPECT_TRUE(Near(0x40404040u, ReadPixel())) << "both translated, the new constant";

    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHATESTENABLE, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHAFUNC, DXCMP_GREATER));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHAREF, 0x80));
    ClearTo(0xFF000000u);
    DrawClipQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF000000u, ReadPixel()) << "alpha 0x40 fails the test";
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_ALPHATESTENABLE, 0));

    // Fog from the vertex part's factor: 0.25 of the colour, the rest fog.
    const float fog[4] = {0.25f, 0, 0, 0};
    ASSERT_EQ(DX_OK, m_device->SetVertexShaderConstantF(1, fog, 1));
    const float white[4] = {1, 1, 1, 1};
    // White again, so that fog alone darkens the quad: 0.25 of white and 0.75 of black give 0x40
    // per colour channel, while alpha stays 0xFF.
    ASSERT_EQ(DX_OK, m_device->SetVertexShaderConstantF(0, white, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FOGENABLE, 1));
    ASSERT_EQ(DX_OK, m_device->SetRenderState(DXRS_FOGCOLOR, 0xFF000000u));
    DrawClipQuad(0xFFFFFFFFu);
    EXPECT_TRUE(Near(0xFF404040u, ReadPixel()));
    // Both ranges run one past the end: register 256 of 256 here and register 32 of 32 in the next
    // line. The limits equal the array sizes in the GLSL texts.
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->SetVertexShaderConstantF(255, white, 2));
    EXPECT_EQ(DXERR_INVALID_CALL, m_device->SetPixelShaderConstantF(32, white, 1));

    ASSERT_EQ(DX_OK, m_device->SetVertexShader(nullptr));
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(nullptr));
    vertex->Release();
    pixel->Release();
}

// A 1.x pixel shader's samplers take their kind from the textures bound:
// one translation per cube mask, programs per part.
TEST_F(DxGlShaders, OneXSamplersFollowTheKindOfTextureBound) {
    // Version 1.4 does not declare what kind of texture a sampler reads, so the binding has to
    // look at what is bound.
    IDxPixelShader* const shader = Pixel(PixelStream(PART_TEXTURE, 4));
    ASSERT_TRUE(shader);
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(shader));
    SetColorTexture(0, 0xFF102030u);
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF102030u, ReadPixel());
    EXPECT_EQ(1, s_translations);

    // Kept out of m_textures, so that back() is still the 2D texture for the switch below; the
    // cube is released by hand at the end.
    IDxCubeTexture* cube = nullptr;
    ASSERT_EQ(DX_OK, m_device->CreateCubeTexture(1, 1, 0, DXFMT_A8R8G8B8, DXPOOL_MANAGED, &cube));
    for (uint32_t face = 0; face < DXCUBEMAP_FACES; ++face) {
        DxLockedRect locked = {};
        ASSERT_EQ(DX_OK, cube->LockRect(face, 0, &locked, nullptr, 0));
        // The shader looks along +X, so a sample from another face would read black.
        const uint32_t color = face == DXCUBEMAP_FACE_POSITIVE_X ? 0xFF00C000u : 0xFF000000u;
        memcpy(locked.bits, &color, 4);
        ASSERT_EQ(DX_OK, cube->UnlockRect(face, 0));
    }
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, cube));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF00C000u, ReadPixel());
    EXPECT_EQ(2, s_translations);
    // Back to 2D: the first part again, translated before.
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, m_textures.back()));
    DrawQuad(0xFFFFFFFFu);
    EXPECT_EQ(0xFF102030u, ReadPixel());
    EXPECT_EQ(2, s_translations);
    ASSERT_EQ(DX_OK, m_device->SetTexture(0, nullptr));
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(nullptr));
    cube->Release();
    shader->Release();
}

// Without a vertex shader a pixel shader's coordinates n are the vertex set
// that stage n's TEXCOORDINDEX names.
TEST_F(DxGlShaders, APixelShaderBehindTheFixedVertexPartReadsTheStagesSets) {
    const uint32_t texels[2] = {0xFFFF0000u, 0xFF00FF00u};
    ASSERT_NO_FATAL_FAILURE(SetRowTexture(0, texels, 2));
    IDxPixelShader* const shader = Pixel(PixelStream(PART_TEXTURE));
    ASSERT_TRUE(shader);
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(shader));
    // Set 0 at the left texel, set 1 at the right one.
    const float e = (float)EDGE - 0.5f;
    // Both colours are 0, which has no effect as the shader returns the texture's sample alone.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, 0.25f, 0, 0.75f, 0},
                            {e, -0.5f, 0.5f, 1, 0, 0, 0.25f, 0, 0.75f, 0},
                            {-0.5f, e, 0.5f, 1, 0, 0, 0.25f, 0, 0.75f, 0},
                            {e, e, 0.5f, 1, 0, 0, 0.25f, 0, 0.75f, 0}};
    ASSERT_EQ(DX_OK, m_device->SetFVF(VERTEX_FVF));
    ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));
    EXPECT_EQ(0xFFFF0000u, ReadPixel());
    // The shader still reads vs_Tex[0]; the stage's index changes which vertex set arrives there.
    ASSERT_EQ(DX_OK, m_device->SetTextureStageState(0, DXTSS_TEXCOORDINDEX, 1));
    ASSERT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));
    EXPECT_EQ(0xFF00FF00u, ReadPixel());
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(nullptr));
    shader->Release();
}

// Samplers past the device's eight read an empty unit: (0, 0, 0, 1).
TEST_F(DxGlShaders, SamplersTheDeviceCannotBindReadNothing) {
    SetColorTexture(0, 0xFFFF8000u);
    IDxPixelShader* const shader = Pixel(PixelStream(PART_SAMPLER_9));
    ASSERT_TRUE(shader);
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(shader));
    DrawQuad(0xFFFFFFFFu);
    // (0, 0, 0, 1) + 0.5 * (1, 0.502, 0, 1) = (0.5, 0.251, 0, 1.5), and alpha saturates at 1,
    // which gives 0xFF804000.
    EXPECT_TRUE(Near(0xFF804000u, ReadPixel()));
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(nullptr));
    shader->Release();
}

// A shader object kept past its device gives back nothing and frees cleanly.
TEST_F(DxGlShaders, AShaderOutlivingItsDeviceReleasesCleanly) {
    IDxPixelShader* const shader = Pixel(PixelStream(PART_CONSTANT_COLOUR));
    ASSERT_TRUE(shader);
    // Set and drawn with, so the device has linked a program from it and still holds the shader
    // when it is released itself.
    ASSERT_EQ(DX_OK, m_device->SetPixelShader(shader));
    DrawQuad(0xFFFFFFFFu);
    m_target->Release();
    // Cleared after the release, here and for the copy, since TearDown still runs and would
    // otherwise release them a second time.
    m_target = nullptr;
    m_copy->Release();
    m_copy = nullptr;
    for (IDxTexture* texture : m_textures)
        texture->Release();
    m_textures.clear();
    // The fixture's reference goes while the shader's own is still held, so the shader's last
    // release comes after the device's.
    m_device->Release();
    m_device = nullptr;
    shader->Release();
}

} // namespace
