// Shader programs drawn through the OpenGL binding: each case is a vertex
// and a pixel shader in assembly text, created on a device of the real
// binding, drawn over a small target with its constants set, and the pixel
// read back against the value the test computes.

#include "engine/gr/dx9/dxint.h"
#include "engine/gr/dx9/tests/dxgllayer.h"
#include "tests/support/testshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Colour = std::array<float, 4>;

// Field order has to follow QUAD_FVF: three floats of position, then the packed colour. The draw
// passes sizeof(QuadVertex) as the stride, so a field added here without a matching FVF bit would
// shift what the shader reads.
struct QuadVertex {
    float x, y, z;
    uint32_t argb;
};

constexpr uint32_t QUAD_FVF = DXFVF_XYZ | DXFVF_DIFFUSE;

// The vertex shader of the pixel cases: the quad as it stands, its colour
// and the constants c0 / c1 as texture coordinates of stages 0 and 1.
const char PASS_VS[] = "vs_1_1\n"
                       "dcl_position v0\n"
                       "dcl_color v1\n"
                       "mov oPos, v0\n"
                       "mov oD0, v1\n"
                       "mov oT0, c0\n"
                       "mov oT1, c1\n";

// The pixel shader of the vertex cases: the interpolated colour.
const char PASS_PS[] = "ps_1_1\n"
                       "mov r0, v0\n";

// Constants are flat floats, four to a register. Draw divides the size by 4, so a list must be
// padded to whole registers; an empty list sends nothing, and the registers keep what an earlier
// case on the same device set.
struct DrawCase {
    const char* name;
    const char* vs;
    const char* ps;
    std::vector<float> vsConsts; // from c0
    std::vector<float> psConsts; // from c0
    uint32_t diffuse;            // the quad's colour
    // Returns red, green, blue, alpha, the order in which the test unpacks the pixel.
    std::function<Colour()> expect;
};

float Clamp(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}

// The shift picks the channel of an ARGB word: 24 alpha, 16 red, 8 green, 0 blue. For 0x80ff8040,
// shift 16 gives 255 / 255 = 1 and shift 8 gives 128 / 255, about 0.502.
float Channel(uint32_t argb, int shift) {
    return (float)((argb >> shift) & 0xff) / 255.0f;
}

class DxGlslDraw : public CDxGlTargetTest {
protected:
    void SetUp() override { StartTarget("Shaders"); }

    // The pixel in the middle of the target, ARGB.

    // Draws the case; false when the device refused a shader.
    bool Draw(const DrawCase& c, uint32_t* argb) {
        const std::vector<uint32_t> vsTokens = TestShaderAssemble(c.vs);
        const std::vector<uint32_t> psTokens = TestShaderAssemble(c.ps);
        IDxVertexShader* vs = nullptr;
        IDxPixelShader* ps = nullptr;
        // The && stops at the first refusal: with the vertex shader refused, the pixel shader is
        // not tried and ps stays null. *argb is written only when both were made.
        const bool made =
            m_device->CreateVertexShader(vsTokens.data(), (uint32_t)vsTokens.size(), &vs) == DX_OK &&
            m_device->CreatePixelShader(psTokens.data(), (uint32_t)psTokens.size(), &ps) == DX_OK;
        if (made) {
            // Cleared to zero for each case, so a draw that leaves no pixel does not read back the
            // previous case's colour.
            EXPECT_EQ(DX_OK, m_device->Clear(DXCLEAR_TARGET, 0x00000000u, 1.0f, 0));
            // Only the colour target is cleared, so the depth test is off; culling is off so that
            // the winding of the strip does not matter.
            EXPECT_EQ(DX_OK, m_device->SetRenderState(DXRS_ZENABLE, 0));
            EXPECT_EQ(DX_OK, m_device->SetRenderState(DXRS_CULLMODE, DXCULL_NONE));
            EXPECT_EQ(DX_OK, m_device->SetVertexShader(vs));
            EXPECT_EQ(DX_OK, m_device->SetPixelShader(ps));
            if (!c.vsConsts.empty()) {
                EXPECT_EQ(DX_OK, m_device->SetVertexShaderConstantF(0, c.vsConsts.data(),
                                                                    (uint32_t)c.vsConsts.size() / 4));
            }
            if (!c.psConsts.empty()) {
                EXPECT_EQ(DX_OK, m_device->SetPixelShaderConstantF(0, c.psConsts.data(),
                                                                   (uint32_t)c.psConsts.size() / 4));
            }
            EXPECT_EQ(DX_OK, m_device->SetFVF(QUAD_FVF));
            // The corners span the whole of clip space, as the shaders copy the position to oPos
            // unchanged, so the middle pixel is covered. One colour on all four corners leaves
            // interpolation nothing to vary.
            const QuadVertex quad[4] = {{-1, -1, 0.5f, c.diffuse},
                                        {1, -1, 0.5f, c.diffuse},
                                        {-1, 1, 0.5f, c.diffuse},
                                        {1, 1, 0.5f, c.diffuse}};
            EXPECT_EQ(DX_OK, m_device->BeginScene());
            EXPECT_EQ(DX_OK, m_device->DrawPrimitiveUP(DXPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)));
            EXPECT_EQ(DX_OK, m_device->EndScene());
            *argb = Centre();
            // Unbound before the references are dropped, so the next case does not start with this
            // one's shaders set.
            m_device->SetVertexShader(nullptr);
            m_device->SetPixelShader(nullptr);
        }
        // Runs after a refusal too: the vertex shader may exist when the pixel shader was turned
        // down.
        if (vs)
            vs->Release();
        if (ps)
            ps->Release();
        return made;
    }
};

std::vector<DrawCase> Cases() {
    std::vector<DrawCase> cases;
    // --- ps 1.1 - 1.3 ------------------------------------------------------
    cases.push_back({"ps_1_1 mul of colour and constant",
                     PASS_VS,
                     "ps_1_1\nmul r0, v0, c0\n",
                     {},
                     {0.5f, 1, 0.25f, 1},
                     0x80ff8040,
                     [] {
                         // The diffuse colour is about (1, 0.502, 0.251, 0.502), so the product is
                         // about (0.5, 0.502, 0.063, 0.502).
                         return Colour{Channel(0x80ff8040, 16) * 0.5f, Channel(0x80ff8040, 8),
                                       Channel(0x80ff8040, 0) * 0.25f, Channel(0x80ff8040, 24)};
                     }});
    cases.push_back({"ps_1_1 _bx2, dp3 and _sat",
                     PASS_VS,
                     "ps_1_1\ndp3_sat r0, c0_bx2, c1_bx2\n",
                     {},
                     {0.75f, 0.5f, 1, 0, 1, 0.5f, 0.75f, 0},
                     0,
                     [] {
                         // _bx2 maps x to 2 * (x - 0.5): c0 becomes (0.5, 0, 1) and c1 (1, 0,
                         // 0.5). Their dot product, 1, goes to all four channels.
                         const float d = 0.5f * 1 + 0 * 0 + 1 * 0.5f;
                         return Colour{Clamp(d, 0, 1), Clamp(d, 0, 1), Clamp(d, 0, 1), Clamp(d, 0, 1)};
                     }});
    cases.push_back({"ps_1_1 constants hold [-1, 1] before _x4",
                     PASS_VS,
                     "ps_1_1\nmul_x4 r0, c0, c1\n",
                     {},
                     {4, 0.5f, -2, 1, 0.125f, 0.25f, 0.5f, 0.25f},
                     0,
                     [] {
                         // c0 is held to (1, 0.5, -1, 1) before the multiply. Red shows it: 1 *
                         // 0.125 * 4 = 0.5, where an unheld 4 would give 2 and saturate to 1. Blue
                         // comes to -2 and is written as 0.
                         return Colour{Clamp(1 * 0.125f * 4, 0, 1), Clamp(0.5f * 0.25f * 4, 0, 1), 0, 1};
                     }});
    cases.push_back({"ps_1_1 results hold [-1, 1] in registers",
                     PASS_VS,
                     "ps_1_1\nadd r1, c0, c0\nmul r0, r1, c1\n",
                     {},
                     {0.75f, 0.75f, 0.75f, 0.75f, 1, 0.5f, 0.25f, 1},
                     0,
                     [] {
                         // 0.75 + 0.75 is held to 1 in r1, so the result is c1 itself. An unheld
                         // 1.5 would show in green as 0.75 and in blue as 0.375.
                         return Colour{1, 0.5f, 0.25f, 1};
                     }});
    cases.push_back({"ps_1_1 cnd on r0.a and co-issue",
                     PASS_VS,
                     "ps_1_1\nmov r0, c0\ncnd r0.rgb, r0.a, c1, c2\n+mov r0.a, c1.b\n",
                     {},
                     {0, 0, 0, 0.6f, 0.2f, 0.4f, 0.8f, 1, 0.9f, 0.9f, 0.9f, 0.9f},
                     0,
                     [] {
                         // r0.a is 0.6, above 0.5, so the colour comes from c1; taking c2 would
                         // show as 0.9. The paired instruction writes alpha from c1's blue, 0.8.
                         return Colour{0.2f, 0.4f, 0.8f, 0.8f};
                     }});
    cases.push_back({"ps_1_1 lrp, complement and _bias",
                     PASS_VS,
                     "ps_1_1\nlrp r0, c0, 1-c1, c1_bias\n",
                     {},
                     {0.25f, 0.5f, 0.75f, 1, 0.5f, 0.75f, 1, 0.5f},
                     0,
                     [] {
                         const float t[4] = {0.25f, 0.5f, 0.75f, 1}, b[4] = {0.5f, 0.75f, 1, 0.5f};
                         Colour out;
                         // lrp is t * (a - b) + b with a = 1 - c1 and b = c1 - 0.5. Blue: 0.75 *
                         // (0 - 0.5) + 0.5 = 0.125; the whole result is (0.125, 0.25, 0.125, 0.5).
                         for (int i = 0; i < 4; ++i)
                             out[i] = Clamp(t[i] * ((1 - b[i]) - (b[i] - 0.5f)) + (b[i] - 0.5f), 0, 1);
                         return out;
                     }});
    cases.push_back({"ps_1_2 cmp and dp4",
                     PASS_VS,
                     "ps_1_2\ndp4 r1, c0, c0\ncmp r0, c1, r1, c2\n",
                     {},
                     {0.5f, 0.5f, 0, 0, 0, -1, 0.5f, -0.25f, 0.1f, 0.2f, 0.3f, 0.4f},
                     0,
                     [] {
                         // dp4 puts 0.25 + 0.25 = 0.5 in r1. cmp takes r1 where c1 is at least 0,
                         // and red's exact 0 counts; green and alpha are negative and take 0.2 and
                         // 0.4 from c2.
                         return Colour{0.5f, 0.2f, 0.5f, 0.4f};
                     }});
    cases.push_back({"ps_1_3 texcoord reads clamped coordinates",
                     PASS_VS,
                     "ps_1_3\ntexcoord t0\nmov r0, t0\n",
                     {0.25f, 2, -1, 5},
                     {},
                     0,
                     [] {
                         // The vertex constant c0 arrives as t0: 2 is held to 1 and -1 to 0, and
                         // alpha comes out as 1.
                         return Colour{0.25f, 1, 0, 1};
                     }});
    // --- ps 1.4 ---------------------------------------------------------------
    cases.push_back({"ps_1_4 texcrd, phase and colour",
                     PASS_VS,
                     "ps_1_4\ntexcrd r1.rgb, t0\nphase\nmul r0.rgb, r1, v0\n+mov r0.a, c0.a\n",
                     {0.5f, 0.25f, 1, 1},
                     {0, 0, 0, 0.75f},
                     0xffffffff,
                     [] {
                         // The white diffuse leaves the coordinates unchanged in the multiply;
                         // alpha comes from the pixel constant alone.
                         return Colour{0.5f, 0.25f, 1, 0.75f};
                     }});
    cases.push_back({"ps_1_4 source _x2 and _d2",
                     PASS_VS,
                     "ps_1_4\nadd_d2 r0, c0_x2, c1\n",
                     {},
                     {0.25f, 0.125f, 0.5f, 0.25f, 0.5f, 0.5f, 0, 1},
                     0,
                     [] {
                         // The doubled c0 is (0.5, 0.25, 1, 0.5). Alpha sums to 1.5 and must be
                         // halved before any clamp to give 0.75; the whole result is (0.5, 0.375,
                         // 0.5, 0.75).
                         return Colour{(0.5f + 0.5f) / 2, (0.25f + 0.5f) / 2, (1 + 0) / 2.0f, (0.5f + 1) / 2};
                     }});
    // --- ps 2.0 ---------------------------------------------------------------
    cases.push_back(
        {"ps_2_0 rcp, rsq, pow and log",
         PASS_VS,
         "ps_2_0\nrcp r0.r, c0.x\nrsq r0.g, c0.y\npow r0.b, c0.z, c0.w\nlog r0.a, c1.x\nmov oC0, r0\n",
         {},
         {4, 16, 0.5f, 2, 1.5f, 0, 0, 0},
         0,
         [] {
             // 1 / 4, 1 / sqrt(16) and 0.5 squared all give 0.25; the log is base 2, about 0.585.
             return Colour{0.25f, 0.25f, 0.25f, std::log2(1.5f)};
         }});
    cases.push_back({"ps_2_0 values beyond 1 inside, saturated out",
                     PASS_VS,
                     "ps_2_0\nmul r0, c0, c0\nmul_sat r1, r0, c1\nmov oC0, r1\n",
                     {},
                     {3, 2, 4, 1, 0.05f, 0.125f, 0.25f, 2},
                     0,
                     [] {
                         // The squares are (9, 4, 16, 1). Times c1 they give (0.45, 0.5, 4, 2),
                         // and only then saturate. Holding r0 to 1 would leave red at 0.05.
                         return Colour{0.45f, 0.5f, 1, 1};
                     }});
    cases.push_back({"ps_2_0 texture coordinates declared",
                     PASS_VS,
                     "ps_2_0\ndcl t1\nfrc r0, t1\nmov oC0, r0\n",
                     {0, 0, 0, 0, 2.25f, -0.25f, 0.5f, 3.5f},
                     {},
                     0,
                     [] {
                         // t1 carries the vertex constant c1, hence the four leading zeros for c0.
                         // frc subtracts the floor, so -0.25 gives -0.25 + 1 = 0.75.
                         return Colour{0.25f, 0.75f, 0.5f, 0.5f};
                     }});
    // --- vs 1.1 ---------------------------------------------------------------
    cases.push_back({"vs_1_1 m4x4 onto oD0",
                     "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov r0, c4\nm4x4 oD0, r0, c0\n",
                     PASS_PS,
                     {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 1, 0.5f, 1},
                     {},
                     0,
                     [] {
                         // c0 to c3 are the matrix rows, each dotted with c4 = (1, 1, 0.5, 1);
                         // blue is 1 * 0.5. The shader copies c4 to r0 first because a vs_1_1
                         // instruction may read only one constant register.
                         return Colour{0.5f, 0.25f, 0.5f, 0.5f};
                     }});
    cases.push_back({"vs_1_1 a0 rounds to the nearest register",
                     "vs_1_1\ndcl_position v0\nmov oPos, v0\nmov a0.x, c0.x\nmov oD0, c[a0.x + 1]\n",
                     PASS_PS,
                     {1.6f, 0, 0, 0, 0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.25f, 0.5f, 0.75f, 1},
                     {},
                     0,
                     [] {
                         // 1.6 rounds to 2, and 2 + 1 selects c3. Truncating to 1 would select c2
                         // and draw 0.2 in every channel.
                         return Colour{0.25f, 0.5f, 0.75f, 1};
                     }});
    cases.push_back(
        {"vs_1_1 lit, dst and sge",
         "vs_1_1\ndcl_position v0\nmov oPos, v0\nlit r0, c0\ndst r1, c1, c1\nmov r3, c1\nsge r2, r3, c0\n"
         "mov oD0.xy, r0.yzzz\nmov oD0.z, r1.y\nmov oD0.w, r2.x\n",
         PASS_PS,
         {0.5f, 0.5f, 0, 3, 0.5f, 0.5f, 0.5f, 0.5f},
         {},
         0,
         [] {
             // lit yields the diffuse term 0.5 in y and 0.5 cubed = 0.125 in z. dst multiplies the
             // two y values, 0.5 * 0.5 = 0.25. sge compares 0.5 with 0.5, and equality gives 1.
             return Colour{0.5f, 0.125f, 0.25f, 1};
         }});
    cases.push_back({"vs_1_1 expp and logp",
                     "vs_1_1\ndcl_position v0\nmov oPos, v0\nexpp r0, c0.x\nlogp r1, c0.y\n"
                     "mul oD0.xy, r0, c1\nmul oD0.zw, r1.zzxw, c1\n",
                     PASS_PS,
                     {1.25f, 6, 0, 0, 0.25f, 2, 0.25f, 0.25f},
                     {},
                     0,
                     [] {
                         // expp of 1.25 gives 2 to the floor in x, 2, and the fraction in y, 0.25;
                         // c1 scales both to 0.5. logp of 6 gives the exponent 2 in x and 1 in w,
                         // which the zzxw swizzle brings to blue and alpha: 2 * 0.25 and 1 * 0.25.
                         return Colour{0.5f, 0.5f, 0.5f, 0.25f};
                     }});
    cases.push_back({"vs_1_1 rcp of 0 is large",
                     "vs_1_1\ndcl_position v0\nmov oPos, v0\nrcp r0, c0.x\nmul oD0, r0, c1\n",
                     PASS_PS,
                     {0, 0, 0, 0, 1, 1, 1, 1},
                     {},
                     0,
                     [] {
                         // Multiplying by ones keeps the reciprocal large, and the colour
                         // saturates to 1. A reciprocal that came out as 0 would draw black.
                         return Colour{1, 1, 1, 1};
                     }});
    return cases;
}

TEST_F(DxGlslDraw, InstructionsDrawAsDirect3DComputes) {
    for (const DrawCase& c : Cases()) {
        uint32_t argb = 0;
        // A refused shader ends the whole run here, since there is no pixel to compare; a wrong
        // colour below is only recorded and the later cases still draw.
        ASSERT_TRUE(Draw(c, &argb)) << c.name;
        const Colour expect = c.expect();
        const float got[4] = {Channel(argb, 16), Channel(argb, 8), Channel(argb, 0), Channel(argb, 24)};
        // The tolerance is one and a half steps of an 8-bit channel, so rounding either way
        // passes: 0.375 is 95.6 steps and may be stored as 95 or 96.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expect[i], got[i], 1.5f / 255)
                << c.name << " component " << i << " of " << std::hex << argb;
    }
}

// The device refuses a stream Direct3D refuses, and makes nothing.
TEST_F(DxGlslDraw, RefusedStreamsMakeNoShader) {
    const char* const refused[] = {
        "ps_1_1\nmov r0, r1\n",                    // r1 read before written
        "ps_1_1\nmov r0, v0\ntex t0\n",            // texture after arithmetic
        "ps_2_0\nmov oC0, t0\n",                   // t0 not declared
        "ps_1_4\nmov r0, v0\nphase\nmov r0, v0\n", // colour in the first phase
    };
    for (const char* text : refused) {
        const std::vector<uint32_t> tokens = TestShaderAssemble(text);
        // Text that failed to assemble would also be refused by the device and let the case pass
        // for the wrong reason.
        ASSERT_FALSE(tokens.empty()) << text;
        // Starts null, so the check after the call shows that the refusal left no shader behind to
        // release.
        IDxPixelShader* ps = nullptr;
        EXPECT_NE(DX_OK, m_device->CreatePixelShader(tokens.data(), (uint32_t)tokens.size(), &ps)) << text;
        EXPECT_EQ(nullptr, ps) << text;
    }
    const std::vector<uint32_t> vs =
        TestShaderAssemble("vs_1_1\ndcl_position v0\nmov oD0, v0\n"); // oPos never written
    IDxVertexShader* shader = nullptr;
    EXPECT_NE(DX_OK, m_device->CreateVertexShader(vs.data(), (uint32_t)vs.size(), &shader));
    EXPECT_EQ(nullptr, shader);
}

} // namespace
