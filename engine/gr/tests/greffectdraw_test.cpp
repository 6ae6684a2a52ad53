// Lightning and streaks drawn by the real driver through the dynamic
// geometry callbacks, held to golden images. Each scene runs the effects'
// generator from a fixed seed over fixed steps, so it draws the same picture
// every time.

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/tests/grscenetest.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t EDGE = 128;
constexpr uint32_t BACKGROUND = 0xFF101020u;
constexpr float PI = 3.14159265f;

class GrEffectDrawTest : public CGrSceneTest {
protected:
    GrEffectDrawTest() : CGrSceneTest(EDGE) {}

    // Bright and dim bands across u, so that the pictures show where each
    // ribbon's texture runs; tinted by the vertex colours, both sides drawn.
    HGrMaterial BandedMaterial() {
        std::vector<uint32_t> texels(8 * 8);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                texels[y * 8 + x] = x < 4 ? 0xFFFFFFFFu : 0xFF606060u;
        void* bits = texels.data();
        const HGrTexture texture = Keep(GrTextureCreate(&bits, GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0));
        const uint32_t op = GR_TEXOP_LOAD;
        const uint32_t flags = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
        return Keep(
            GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, GR_MATERIAL_DISABLE_CULLING, 1));
    }
    TestGoldenImage Draw(HHandle geometry) { return DrawGeometry(geometry, BandedMaterial(), BACKGROUND); }
};

} // namespace

// Two sources below fire at three targets above, each at the two it may
// reach; the bolts fade from white to violet and their bands scroll.
TEST_F(GrEffectDrawTest, LightningBetweenTwoSourcesAndThreeTargets) {
    const float lifetime[2] = {0.3f, 0.5f};
    const HGrLightning lightning =
        Keep(GrLightningCreate(0, lifetime, GR_LIGHTNING_FLAG_PHASE, 10.0f, 8, 2.0f, 0.6f, 0.07f, 0.3f));
    const float spread[2] = {0.0f, 0.15f};
    const float targets[3][3] = {{-1.6f, 1.3f, 6}, {0, 1.6f, 6}, {1.6f, 1.3f, 6}};
    for (const float(&target)[3] : targets)
        GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_SPHERE, spread, target);
    const float left[3] = {-1.2f, -1.5f, 6};
    const float right[3] = {1.2f, -1.5f, 6};
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_RING, 0.15f, spread, left, 0x3);
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_HEMISPHERE, 0.15f, spread, right, 0x6);
    const float times[2] = {0.0f, 0.5f};
    const uint32_t colors[2] = {0xFFFFFFFFu, 0xFF6030C0u};
    GrLightningSetColorRamp(lightning, 2, times, colors);
    for (uint32_t step = 0; step < 12; ++step)
        GrLightningUpdate(lightning, 1.0f / 30.0f, 0x3, 0x7);

    const TestGoldenImage frame = Draw((HHandle)lightning);
    // Bolts reach the frame between the sources and the targets.
    uint32_t lit = 0;
    for (const uint32_t pixel : frame.pixels)
        lit += pixel != BACKGROUND;
    EXPECT_LT(200u, lit);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "lightning", frame, {40, 8}));
}

// An edge swinging like a pendulum leaves two trails: its inner half in
// orange, still where it was dropped, and its outer half in cyan, drifting
// down. The bands run along each trail from the edge.
TEST_F(GrEffectDrawTest, StreaksOnASwingingEdge) {
    const HGrStreak streak = Keep(GrStreakCreate(0));
    ASSERT_EQ(0u, GrStreakAddEmitter(streak, 0.6f, 0.05f, 3.0f, 0));
    ASSERT_EQ(1u, GrStreakAddEmitter(streak, 0.6f, 0.05f, 3.0f, GR_STREAK_NO_FADE));
    const uint32_t orange = 0xFFFF9020u;
    const uint32_t cyan = 0xFF30E0FFu;
    GrStreakSetEmitterColor(streak, 0, &orange);
    GrStreakSetEmitterColor(streak, 1, &cyan);
    const float pivot[3] = {0, 2.2f, 7};
    const float still[3] = {0, 0, 0};
    const float sinking[3] = {0, -1.0f, 0};
    const float dt = 1.0f / 60.0f;
    for (uint32_t step = 0; step < 70; ++step) {
        const float angle = 0.9f * sinf(2.0f * PI * (float)step * dt / 1.6f);
        const float arm[2] = {sinf(angle), -cosf(angle)};
        const auto at = [&](float radius, float out[3]) {
            out[0] = pivot[0] + radius * arm[0];
            out[1] = pivot[1] + radius * arm[1];
            out[2] = pivot[2];
        };
        float a[3], b[3], c[3], d[3];
        at(1.2f, a);
        at(2.2f, b);
        at(2.4f, c);
        at(3.6f, d);
        GrStreakSetEmitter(streak, 0, step ? dt : 0.0f, a, still, b, still);
        GrStreakSetEmitter(streak, 1, step ? dt : 0.0f, c, sinking, d, sinking);
    }
    GrStreakUpdateBounds(streak);

    const TestGoldenImage frame = Draw((HHandle)streak);
    uint32_t orangeish = 0;
    uint32_t cyanish = 0;
    for (const uint32_t pixel : frame.pixels) {
        const uint32_t r = (pixel >> 16) & 0xFF;
        const uint32_t b = pixel & 0xFF;
        orangeish += r > 0x50 && b < 0x30;
        cyanish += b > 0x50 && r < 0x40;
    }
    EXPECT_LT(300u, orangeish);
    EXPECT_LT(300u, cyanish);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "streaks", frame, {40, 8}));
}
