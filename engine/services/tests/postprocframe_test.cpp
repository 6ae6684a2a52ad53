// The post-processing frame chain on the real driver, held to golden
// images: one scene, a lit box beside a bright quad, drawn plain, with
// bloom added and screen-blended, grey with a tint, distorted, with the zoom
// feedback of the frames before it, and on the direct path of a device
// without support.

#include <gtest/gtest.h>

#include "engine/services/postproc.h"
#include "engine/services/postprocint.h"
#include "engine/services/postproctarget.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtransform.h"
#include "tests/support/testgldevice.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

// Bilinear taps and 8-bit targets between the passes: a renderer may round
// a level differently here and there.
const TestGoldenLimits kLimits = {40, 8};

class PostProcFrameTest : public CTestGlDeviceTest {
protected:
    PostProcFrameTest() : CTestGlDeviceTest(160, 120) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PostProcReset();
        PushIdentityTransforms();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 3, 50.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        BuildScene();
    }
    void TearDown() override {
        PopTransforms();
        PostProcReset();
        IPostProcForceUnsupported(false);
        CTestGlDeviceTest::TearDown();
    }

    // A red box lit from the upper left, turned to show two faces, and a
    // pale yellow quad drawn as it is, bright enough to bloom.
    void BuildScene() {
        const HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        const uint8_t white[3] = {255, 255, 255}, dim[3] = {50, 50, 70};
        const HGrLight sun = Keep(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
        const float toward[3] = {0.6f, -0.5f, 0.6f};
        GrLightSetDirection(sun, toward, false);
        GrLightSetBackColor(sun, dim, 1.0f);

        const uint32_t red = 0xFFD04030u;
        const HGrTexture redTexture = Keep(GrBuildColorTexture(&red));
        const uint32_t load = GR_TEXOP_LOAD;
        const uint32_t shaded = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
        const HGrMaterial lit =
            Keep(GrMaterialCreate(1, &redTexture, &load, &shaded, nullptr, nullptr, 0, 1));
        const uint32_t pale = 0xFFFFF4C0u;
        const HGrTexture paleTexture = Keep(GrBuildColorTexture(&pale));
        const HGrMaterial bright =
            Keep(GrMaterialCreate(1, &paleTexture, &load, nullptr, nullptr, nullptr, 0, 1));

        const Coord3f lo = {-1, -1, -1}, hi = {1, 1, 1};
        const float boxAt[3] = {-1.2f, 0.2f, 6}, axis[3] = {0, 1, 0};
        m_models.push_back(Place(GrBuildBox(lo, hi), lit, boxAt, 0.7f, axis));
        const float quadRect[4] = {-0.8f, -1.2f, 0.8f, 1.2f};
        const float quadAt[3] = {1.6f, 0, 7};
        m_models.push_back(Place(GrBuildQuad(quadRect, 0, GR_BUILD_UV_UNIT), bright, quadAt, 0, axis));
        GrModelsSetLightZone((uint32_t)m_models.size(), m_models.data(), zone);
    }
    HGrModel Place(HGrGeoset geoset, HGrMaterial material, const float at[3], float angle,
                   const float axis[3]) {
        EXPECT_TRUE(geoset && material);
        Keep(geoset);
        const HHandle geometry = (HHandle)geoset;
        const HGrModel model = Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr));
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        if (angle != 0)
            GrTransformRotate(GR_TRANSFORM_WORLD, angle, axis);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelAttachFrustum(model);
        return model;
    }

    // One frame of the scene through the chain after an update of dt.
    TestGoldenImage Frame(float dt) {
        PostProcUpdate(dt);
        TArray<HGrModel> models;
        for (const HGrModel model : m_models)
            models.Add(model);
        const uint32_t background = 0xFF203040u;
        PostProcRender(&models, nullptr, 1, &background);
        const TestGoldenImage frame = CaptureFrame();
        GrDeviceEndFrame(m_device);
        return frame;
    }
    // The channel (16 red, 8 green, 0 blue) of a pixel.
    static int Channel(const TestGoldenImage& image, uint32_t x, uint32_t y, uint32_t shift) {
        return (int)(image.pixels[y * image.width + x] >> shift & 0xFF);
    }

    std::vector<HGrModel> m_models;
};

// Pixels every picture is judged by besides its reference: the box's lit
// face, the background between the box and the quad, and the quad.
constexpr uint32_t BOX_X = 30, BOX_Y = 60, GAP_X = 90, GAP_Y = 20, QUAD_X = 112, QUAD_Y = 60;

TEST_F(PostProcFrameTest, GoldenFramesOfEachEffect) {
    PostProcDetectSupport();
    ASSERT_TRUE(PostProcIsSupported());
    const TestGoldenImage plain = Frame(0.016f);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "postproc_plain", plain, kLimits));
    EXPECT_GT(Channel(plain, BOX_X, BOX_Y, 16), 0x60);
    EXPECT_EQ(0x30, Channel(plain, GAP_X, GAP_Y, 8));
    // The distortion's bloom without its waves.
    PostProcSetBloom(0.3f, 0);
    const TestGoldenImage still = Frame(0.016f);

    struct Case {
        const char* name;
        std::function<void()> setUp;
        // What the picture must show beside the plain one, whatever the
        // reference holds.
        std::function<void(const TestGoldenImage& frame)> check;
    };
    const uint8_t orange[3] = {0x20, 0x90, 0xFF}; // blue, green, red
    const Case cases[] = {
        {"postproc_bloom", [] { PostProcSetBloom(0.8f, 0); },
         [&](const TestGoldenImage& f) {
             // The glow spills over the background beside the quad.
             EXPECT_GT(Channel(f, QUAD_X - 19, QUAD_Y, 16), Channel(plain, QUAD_X - 19, QUAD_Y, 16) + 8);
         }},
        {"postproc_bloom_screen", [] { PostProcSetBloom(0.8f, 1); },
         [&](const TestGoldenImage& f) {
             EXPECT_GT(Channel(f, QUAD_X - 19, QUAD_Y, 16), Channel(plain, QUAD_X - 19, QUAD_Y, 16) + 4);
         }},
        {"postproc_tint_grey", [&] { PostProcSetEnvironmentTint(0.7f, orange, 0.0f); },
         [&](const TestGoldenImage& f) {
             // Grey, then tinted orange: red over green over blue everywhere.
             for (const auto& p : {std::pair{BOX_X, BOX_Y}, std::pair{GAP_X, GAP_Y}}) {
                 EXPECT_GT(Channel(f, p.first, p.second, 16), Channel(f, p.first, p.second, 8));
                 EXPECT_GT(Channel(f, p.first, p.second, 8), Channel(f, p.first, p.second, 0));
             }
         }},
        {"postproc_distort",
         [] {
             PostProcSetBloom(0.3f, 0);
             PostProcSetDistortion(0.08f, 4.0f, 2.0f);
             PostProcFadeIn(0.0f);
             // The waves at a quarter of a second.
             for (int step = 0; step < 15; ++step)
                 PostProcUpdate(1.0f / 60);
         },
         [&](const TestGoldenImage& f) {
             EXPECT_NEAR(0.5f, IPostProcGetEffects().distortionTime, 0.01f);
             // The waves move the box's and the quad's edges; the border,
             // where they fade out, stays.
             uint32_t moved = 0;
             for (uint32_t y = 0; y < f.height; ++y)
                 for (uint32_t x = 0; x < f.width; ++x)
                     moved += std::abs(Channel(f, x, y, 16) - Channel(still, x, y, 16)) > 24;
             EXPECT_GT(moved, 100u);
             for (const auto& p : {std::pair{0u, 0u}, std::pair{159u, 119u}, std::pair{0u, 119u}})
                 EXPECT_NEAR(Channel(still, p.first, p.second, 16), Channel(f, p.first, p.second, 16), 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcClearEffects();
        c.setUp();
        const TestGoldenImage frame = Frame(0.0f);
        EXPECT_TRUE(TestGoldenMatch(__FILE__, c.name, frame, kLimits));
        c.check(frame);
    }
}

// The zoom feedback lays the last frame, enlarged about the centre, over
// each new one: after three frames the quad has left fading copies of its
// edge toward the border.
TEST_F(PostProcFrameTest, GoldenZoomFeedbackAfterThreeFrames) {
    PostProcDetectSupport();
    ASSERT_TRUE(PostProcIsSupported());
    const TestGoldenImage plain = Frame(0.016f);
    // The scene target starts black, not with what the target test left.
    // The plain frame ran no pass: the set is built here.
    ASSERT_TRUE(PostProcValidateTargets());
    const uint32_t black = 0xFF000000u;
    PostProcBeginTarget(3, GR_CLEAR_COLOR, &black);
    PostProcEndTargets();
    PostProcSetMotionBlur(0.6f, 1.1f);
    PostProcFadeIn(0.0f);
    TestGoldenImage frame;
    for (int i = 0; i < 3; ++i)
        frame = Frame(0.016f);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "postproc_zoom_feedback", frame, kLimits));
    // Right of the quad, the background took on its pale colour.
    EXPECT_GT(Channel(frame, 133, QUAD_Y, 8), Channel(plain, 133, QUAD_Y, 8) + 16);
}

// A device without support draws the scene straight, brightened by the
// fallback quad in place of the bloom.
TEST_F(PostProcFrameTest, GoldenDirectPathWithTheFallbackQuad) {
    IPostProcForceUnsupported(true);
    PostProcDetectSupport();
    const TestGoldenImage plain = Frame(0.016f);
    PostProcSetBloom(0.8f, 0);
    const TestGoldenImage frame = Frame(0.016f);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "postproc_direct_fallback", frame, kLimits));
    EXPECT_GT(Channel(frame, GAP_X, GAP_Y, 8), Channel(plain, GAP_X, GAP_Y, 8) + 8);
}

// A program that ends with the passes' models and the targets still built
// ends cleanly: nothing of them is released from a static destructor after
// the layer's tables are gone.
TEST_F(PostProcFrameTest, AProgramEndingWithTheChainBuiltEndsCleanly) {
    EXPECT_EXIT(
        {
            PostProcDetectSupport();
            PostProcSetBloom(0.8f, 0);
            PostProcSetDistortion(0.05f, 2.0f, 1.0f);
            PostProcFadeIn(0.0f);
            Frame(0.016f);
            std::exit(PostProcGetTarget(3) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
