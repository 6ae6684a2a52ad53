// Post-processing effect state: the smoothing, the resting and timed values,
// the passes a frame runs and the fallback quad's grey.

#include <gtest/gtest.h>

#include "engine/services/postproc.h"
#include "engine/services/postprocint.h"
#include "engine/services/postproctarget.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testlog.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>

namespace {

// The spring in double precision, written from its definition: the float
// step must follow it to within float rounding.
struct DoubleSpring {
    double current, velocity;
};
DoubleSpring StepDouble(double time, double dt, DoubleSpring s, double target) {
    const double omega = 2.0 / time;
    const double x = omega * dt;
    const double k = 1.0 / (1.0 + x + 0.5 * x * x + x * x * x / 6.0);
    const double change = s.current - target;
    const double temp = (s.velocity + omega * change) * dt;
    return {target + (change + temp) * k, (s.velocity - omega * temp) * k};
}

TEST(PostProcSmooth, StepsFollowTheCriticallyDampedSpringAndNoTimeLandsAtOnce) {
    struct Case {
        const char* title;
        float time, dt, current, target, velocity;
        uint32_t steps;
    };
    static const Case kCases[] = {
        {"one second, a tenth a step, up from rest", 1.0f, 0.1f, 0.0f, 1.0f, 0.0f, 30},
        {"half a second, 60 frames a second, down", 0.5f, 1.0f / 60, 0.8f, 0.1f, 0.0f, 90},
        {"moving away from the target at first", 2.0f, 0.05f, 0.5f, 0.5f, 3.0f, 40},
        {"a step far longer than the smooth time", 0.1f, 1.0f, 0.0f, 1.0f, 0.0f, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        IPostProcSmooth smooth = {};
        smooth.time = c.time;
        DoubleSpring expected = {c.current, c.velocity};
        for (uint32_t i = 0; i < 3; ++i) {
            smooth.current[i] = c.current + 0.25f * (float)i;
            smooth.target[i] = c.target;
            smooth.velocity[i] = c.velocity;
        }
        for (uint32_t step = 0; step < c.steps; ++step) {
            IPostProcSmoothStep(&smooth, 1, c.dt);
            expected = StepDouble(c.time, c.dt, expected, c.target);
            ASSERT_NEAR(expected.current, smooth.current[0], 2e-6) << "step " << step;
            ASSERT_NEAR(expected.velocity, smooth.velocity[0], 2e-5) << "step " << step;
        }
        // Components past the count are left alone.
        EXPECT_EQ(c.current + 0.25f, smooth.current[1]);
    }
    // Critical damping never overshoots from rest.
    IPostProcSmooth rise = {};
    rise.time = 0.3f;
    rise.target[0] = 1.0f;
    for (int step = 0; step < 200; ++step) {
        IPostProcSmoothStep(&rise, 1, 0.01f);
        ASSERT_LE(rise.current[0], 1.0f);
    }
    EXPECT_NEAR(1.0f, rise.current[0], 1e-4);

    // A smooth time at or below 0 (or none at all) would divide by zero:
    // every component lands on its target with no velocity left.
    for (const float time : {0.0f, -0.5f, NAN}) {
        IPostProcSmooth smooth = {time, {0.2f, 0.4f, 0.6f}, {1.0f, 2.0f, 3.0f}, {5.0f, 5.0f, 5.0f}};
        IPostProcSmoothStep(&smooth, 3, 0.016f);
        EXPECT_EQ(1.0f, smooth.current[0]);
        EXPECT_EQ(2.0f, smooth.current[1]);
        EXPECT_EQ(3.0f, smooth.current[2]);
        EXPECT_EQ(0.0f, smooth.velocity[2]);
    }
}

const uint8_t kRed[3] = {0, 0, 255}; // blue, green, red
const uint8_t kWhite[3] = {255, 255, 255};

class PostProcEffectTest : public ::testing::Test {
protected:
    void SetUp() override { PostProcReset(); }
    void TearDown() override { PostProcReset(); }
    static const IPostProcEffects& E() { return IPostProcGetEffects(); }
};

TEST_F(PostProcEffectTest, SettersWithoutFadeInChangeOnlyTargetsAndDieAtTheNextUpdate) {
    const uint8_t teal[3] = {200, 100, 0};
    PostProcSetBloom(0.25f, 0);
    PostProcSetEnvironmentTint(0.1f, teal, 0.9f);
    PostProcSetBloomOverride(0.9f);
    PostProcSetDistortion(0.02f, 30.0f, 4.0f);
    PostProcSetMotionBlur(0.6f, 1.05f);
    PostProcSetTint(0.8f, kRed, 0.2f);
    EXPECT_EQ(POSTPROC_EFFECT_BLOOM | POSTPROC_EFFECT_DISTORT | POSTPROC_EFFECT_MOTION_BLUR |
                  POSTPROC_EFFECT_TINT,
              E().effectBits);
    for (int frame = 0; frame < 3; ++frame)
        PostProcUpdate(0.1f);
    // W never rose: the outputs are the environment's, the effects are over.
    EXPECT_EQ(0u, E().effectBits);
    EXPECT_EQ(0.25f, E().bloomLevel);
    EXPECT_EQ(0.0f, E().motionAmount);
    EXPECT_EQ(1.0f, E().motionZoom);
    EXPECT_EQ(0.1f, E().tintAmount);
    EXPECT_EQ(0.9f, E().saturation);
    // Bytes blue, green, red: red 0, green 100, blue 200.
    EXPECT_FLOAT_EQ(0.0f, E().tintColourOut[0]);
    EXPECT_FLOAT_EQ(100 / 255.0f, E().tintColourOut[1]);
    EXPECT_FLOAT_EQ(200 / 255.0f, E().tintColourOut[2]);
    EXPECT_EQ(0.0f, E().distortionTime);
    EXPECT_EQ(POSTPROC_PASS_BLOOM | POSTPROC_PASS_TINT, E().activePasses);
}

TEST_F(PostProcEffectTest, ATimedEffectFadesInOverTheRestingValuesAndOutAtOnce) {
    PostProcSetBloom(0.2f, 0);
    PostProcSetEnvironmentTint(0.0f, kWhite, 1.0f);
    PostProcUpdate(0.016f);
    EXPECT_EQ(POSTPROC_PASS_BLOOM, E().activePasses);

    PostProcSetBloomOverride(1.0f);
    PostProcSetDistortion(0.05f, 10.0f, 2.0f);
    PostProcSetMotionBlur(0.5f, 1.05f);
    PostProcSetTint(0.6f, kRed, 0.5f);
    PostProcFadeIn(0.5f);
    // W moves two spring steps a frame while the effects live: after the
    // first frame it stands where two steps put it.
    DoubleSpring w = {0.0, 0.0};
    w = StepDouble(0.5, 0.1, w, 1.0);
    w = StepDouble(0.5, 0.1, w, 1.0);
    PostProcUpdate(0.1f);
    ASSERT_NEAR(w.current, E().weight.current[0], 1e-6);
    const float weight = E().weight.current[0];
    // The override started at the base bloom and moved by one step of its
    // own spring (smooth time 1) toward 1.
    const DoubleSpring bloom = StepDouble(1.0, 0.1, {0.2, 0.0}, 1.0);
    EXPECT_NEAR(0.2 + (bloom.current - 0.2) * weight, E().bloomLevel, 1e-6);
    // Motion and tint started at their targets, so only W scales them.
    EXPECT_NEAR(0.5 * weight, E().motionAmount, 1e-6);
    EXPECT_NEAR(1.0 + 0.05 * weight, E().motionZoom, 1e-6);
    EXPECT_NEAR(0.6 * weight, E().tintAmount, 1e-6);
    EXPECT_NEAR(1.0 - 0.5 * weight, E().saturation, 1e-6);
    // The colour eases from white toward red.
    EXPECT_NEAR(1.0f, E().tintColourOut[0], 1e-6);
    EXPECT_NEAR(1.0 - weight, E().tintColourOut[1], 1e-6);
    // The distortion grew from flat; its phase runs at its speed.
    EXPECT_NEAR(0.2f, E().distortionTime, 1e-6);
    EXPECT_GT(E().distortion.current[0], 0.0f);
    EXPECT_EQ(10.0f, E().distortion.current[1]);
    EXPECT_EQ(POSTPROC_PASS_BLOOM | POSTPROC_PASS_ZOOM | POSTPROC_PASS_TINT, E().activePasses);

    for (int frame = 0; frame < 80; ++frame)
        PostProcUpdate(0.1f);
    EXPECT_NEAR(1.0f, E().weight.current[0], 1e-5);
    EXPECT_NEAR(1.0f, E().bloomLevel, 1e-3);

    // Faded out in no time: the next update ends every effect and the
    // outputs fall back to the environment's at once.
    PostProcFadeOut(0.0f);
    PostProcUpdate(0.016f);
    EXPECT_EQ(0u, E().effectBits);
    EXPECT_EQ(0.2f, E().bloomLevel);
    EXPECT_EQ(0.0f, E().motionAmount);
    EXPECT_EQ(1.0f, E().motionZoom);
    EXPECT_EQ(0.0f, E().tintAmount);
    EXPECT_EQ(1.0f, E().saturation);
    EXPECT_EQ(1.0f, E().tintColourOut[1]);
    EXPECT_EQ(POSTPROC_PASS_BLOOM, E().activePasses);

    // The next setter starts afresh: the override starts at the base again.
    PostProcSetBloomOverride(0.7f);
    EXPECT_EQ(0.2f, E().bloomOverride.current[0]);
}

// The waves' phase runs on for as long as the effect lives: it is kept
// within one turn, which changes no sine.
TEST_F(PostProcEffectTest, TheDistortionPhaseStaysWithinOneTurn) {
    PostProcSetDistortion(0.02f, 3.0f, 40.0f);
    PostProcFadeIn(0.5f);
    double phase = 0;
    for (int frame = 0; frame < 5000; ++frame) {
        PostProcUpdate(0.05f);
        phase += 0.05 * E().distortion.current[2];
        ASSERT_GE(E().distortionTime, 0.0f);
        ASSERT_LT(E().distortionTime, 6.2831853f);
    }
    // 10,000 units of phase later a float still resolves the step.
    EXPECT_GT(phase, 9000.0);
    EXPECT_NEAR(std::sin(phase), std::sin((double)E().distortionTime), 2e-3);
}

TEST_F(PostProcEffectTest, AFadeOfNoTimeReachesItsTargetWithoutNaN) {
    PostProcSetBloomOverride(0.8f);
    PostProcFadeIn(0.0f);
    PostProcUpdate(0.016f);
    EXPECT_EQ(1.0f, E().weight.current[0]);
    EXPECT_FALSE(std::isnan(E().bloomLevel));
    // A fade out of no time but given as a smooth time less than 0 ends
    // the effects at the next update too.
    PostProcFadeOut(-1.0f);
    PostProcUpdate(0.016f);
    EXPECT_EQ(0.0f, E().weight.current[0]);
    EXPECT_EQ(0u, E().effectBits);
    EXPECT_EQ(0.0f, E().bloomLevel);
}

TEST_F(PostProcEffectTest, ActivePassesFromTheRestingValues) {
    struct Case {
        const char* title;
        float bloom, tintAmount, saturation;
        uint32_t passes;
    };
    static const Case kCases[] = {
        {"nothing", 0.0f, 0.0f, 1.0f, 0},
        {"saturation 0.99 alone leaves the tint pass off", 0.0f, 0.0f, 0.99f, 0},
        {"saturation 0.97 turns it on", 0.0f, 0.0f, 0.97f, POSTPROC_PASS_TINT},
        {"a tint amount at 1/512 is none", 0.0f, 1.0f / 512, 1.0f, 0},
        {"a tint amount above it", 0.0f, 0.002f, 1.0f, POSTPROC_PASS_TINT},
        {"bloom at 1/512 is none", 1.0f / 512, 0.0f, 1.0f, 0},
        {"bloom above it", 0.002f, 0.0f, 1.0f, POSTPROC_PASS_BLOOM},
        {"both", 0.5f, 0.3f, 1.0f, POSTPROC_PASS_BLOOM | POSTPROC_PASS_TINT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        PostProcSetBloom(c.bloom, 0);
        PostProcSetEnvironmentTint(c.tintAmount, kWhite, c.saturation);
        PostProcUpdate(0.016f);
        EXPECT_EQ(c.passes, E().activePasses);
    }
    // Clearing restores the resting values but keeps the smoothing speeds.
    PostProcFadeIn(3.0f);
    PostProcClearEffects();
    PostProcUpdate(0.016f);
    EXPECT_EQ(0u, E().activePasses);
    EXPECT_EQ(3.0f, E().weight.time);
    EXPECT_EQ(0u, IPostProcGetBloomAddSmooth());
}

TEST(PostProcFallback, TheGreyOfTheBrighteningQuad) {
    struct Case {
        float bloom;
        uint32_t addSmooth, grey;
    };
    static const Case kCases[] = {
        {0.5f, 0, 159}, {0.5f, 1, 143}, {0.0f, 0, 128},   {1.0f, 0, 191},
        {2.0f, 0, 255}, {4.0f, 1, 255}, {100.0f, 0, 255}, {NAN, 0, 255},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.grey, IPostProcFallbackGrey(c.bloom, c.addSmooth)) << c.bloom << " " << c.addSmooth;
}

TEST(PostProcPassMesh, TheQuadAndTheGridCoverTheUnitSquareWithOneWinding) {
    TArray<float> positions;
    TArray<uint16_t> indices;
    IPostProcQuadMesh(&positions, &indices);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}),
              std::vector<float>(positions.Data(), positions.Data() + positions.Count()));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}),
              std::vector<uint16_t>(indices.Data(), indices.Data() + indices.Count()));

    IPostProcGridMesh(&positions, &indices);
    constexpr uint32_t EDGE = IPOSTPROC_GRID_EDGE;
    ASSERT_EQ(EDGE * EDGE * 3, positions.Count());
    ASSERT_EQ(9126u, indices.Count());
    // Vertex (i, j) at (i / 39, j / 39), row by row.
    EXPECT_EQ(1.0f, positions[(EDGE - 1) * 3]);
    EXPECT_EQ(0.0f, positions[(EDGE - 1) * 3 + 1]);
    EXPECT_EQ(1.0f, positions[(EDGE * EDGE - 1) * 3 + 1]);
    EXPECT_FLOAT_EQ(5.0f / 39, positions[(2 * EDGE + 5) * 3]);
    EXPECT_FLOAT_EQ(2.0f / 39, positions[(2 * EDGE + 5) * 3 + 1]);
    // Every triangle has the quad's winding (the signed area of the first
    // quad triangle) and the areas add up to the unit square.
    double area = 0;
    for (uint32_t t = 0; t < indices.Count(); t += 3) {
        const float* a = &positions[indices[t] * 3];
        const float* b = &positions[indices[t + 1] * 3];
        const float* c = &positions[indices[t + 2] * 3];
        const double cross =
            ((double)b[0] - a[0]) * ((double)c[1] - a[1]) - ((double)b[1] - a[1]) * ((double)c[0] - a[0]);
        ASSERT_GT(cross, 0.0) << "triangle " << t / 3;
        area += cross / 2;
    }
    EXPECT_NEAR(1.0, area, 1e-9);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 40, 40, 1, 41}),
              std::vector<uint16_t>(indices.Data(), indices.Data() + 6));
}

// ---------------------------------------------------------------------------
// Support, the target set and the passes of a frame, on the recording driver
// ---------------------------------------------------------------------------

constexpr int32_t kCapsUsable = 0x84000;
constexpr int32_t kMemory = 64 << 20;

class PostProcDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        m_id = grtest::GetDriver().OfType(DDI_CMD_CREATE_DEVICE).back().deviceId;
        PostProcReset();
        SetMetric(GR_METRIC_CAPS, kCapsUsable);
        SetMetric(GR_METRIC_VIDEO_MEMORY, kMemory);
        SetSize(1024, 768);
    }
    void TearDown() override {
        PostProcReset();
        IPostProcForceUnsupported(false);
        HandleCloseSafe((HHandle)m_device);
    }
    void SetMetric(uint32_t metric, int32_t value) {
        grtest::GetDriver().callbacks.deviceSetMetric(m_id, GrDeviceGetMode(m_device), metric, value, 0);
    }
    void SetSize(int32_t width, int32_t height) {
        SetMetric(GR_METRIC_WIDTH, width);
        SetMetric(GR_METRIC_HEIGHT, height);
    }
    static void ExpectDims(uint32_t index, uint32_t width, uint32_t height) {
        const IPostProcDims dims = IPostProcGetTargetDims(index);
        EXPECT_EQ(width, dims.width) << "target " << index;
        EXPECT_EQ(height, dims.height) << "target " << index;
    }
    // The render targets the driver was told to draw into, in order, by
    // their sizes as the driver sees them ("back" for the back buffer).
    static std::vector<std::string> TargetsSet() {
        std::vector<std::string> out;
        for (const grtest::Record& r : grtest::GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET)) {
            const uint32_t id = r.Payload<DdiCmdSetRenderTarget>().textureId;
            if (id == DDI_INVALID_ID) {
                out.push_back("back");
                continue;
            }
            DdiDims dims = {};
            uint32_t levels = 0, flags = 0;
            grtest::GetDriver().callbacks.textureGetDims(id, &dims, &levels, &flags);
            EXPECT_TRUE(flags & DDI_TEXTURE_RENDER_TARGET);
            out.push_back(std::to_string(dims.width) + "x" + std::to_string(dims.height));
        }
        return out;
    }
    using Names = std::vector<std::string>;

    HGrDevice m_device = nullptr;
    uint32_t m_id = 0;
};

TEST_F(PostProcDeviceTest, SupportNeedsTheTargetBitsWithoutTheBadOneAnd32Megabytes) {
    struct Case {
        const char* title;
        int32_t caps, memory;
        bool forced, supported;
    };
    static const Case kCases[] = {
        {"targets and any size, 64 MB", kCapsUsable, kMemory, false, true},
        {"every other bit does not matter", kCapsUsable | 0x3F8000, kMemory, false, true},
        {"exactly 32 MB", kCapsUsable, 0x2000000, false, true},
        {"a byte less", kCapsUsable, 0x1FFFFFF, false, false},
        {"targets that cannot be drawn into", kCapsUsable | 0x200, kMemory, false, false},
        {"no render-target textures", 0x4000, kMemory, false, false},
        {"power-of-two textures only", 0x80000, kMemory, false, false},
        {"the test seam", kCapsUsable, kMemory, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        PostProcReset();
        EXPECT_FALSE(PostProcIsReady());
        SetMetric(GR_METRIC_CAPS, c.caps);
        SetMetric(GR_METRIC_VIDEO_MEMORY, c.memory);
        IPostProcForceUnsupported(c.forced);
        PostProcDetectSupport();
        EXPECT_TRUE(PostProcIsReady());
        EXPECT_EQ(c.supported ? 0xFFFFFFFFu : 0u, IPostProcGetEffects().supportedMask);
        EXPECT_EQ(c.supported, PostProcGetTarget(3) != nullptr);
    }
}

TEST_F(PostProcDeviceTest, TargetsAreSizedFromTheBackBufferAndProvenByDrawingIntoThem) {
    grtest::GetDriver().Clear();
    const uint32_t resetsBefore = GrDeviceGetResetCount(m_device);
    PostProcDetectSupport();
    EXPECT_TRUE(PostProcValidateTargets());
    ExpectDims(1, 256, 192);
    ExpectDims(2, 256, 192);
    ExpectDims(3, 1024, 768);
    EXPECT_EQ(nullptr, PostProcGetTarget(0));
    EXPECT_EQ(nullptr, PostProcGetTarget(4));
    // Each target drawn into once, scene first, then the back buffer again;
    // then the device is reset and its new count taken as seen.
    EXPECT_EQ((Names{"1024x768", "256x192", "256x192", "back"}), TargetsSet());
    EXPECT_EQ(resetsBefore + 1, GrDeviceGetResetCount(m_device));
    EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_RESET_DEVICE).size());

    // Nothing changed: nothing is done.
    grtest::GetDriver().Clear();
    EXPECT_TRUE(PostProcValidateTargets());
    EXPECT_TRUE(grtest::GetDriver().records.empty());

    // A device reset with the size unchanged re-runs the target test alone.
    const HGrTexture scene = PostProcGetTarget(3);
    grtest::GetDriver().callbacks.deviceNotifyLost(m_id);
    grtest::GetDriver().Clear();
    EXPECT_TRUE(PostProcValidateTargets());
    EXPECT_EQ((Names{"1024x768", "256x192", "256x192", "back"}), TargetsSet());
    EXPECT_EQ(scene, PostProcGetTarget(3));
    ExpectDims(3, 1024, 768);
    EXPECT_TRUE(PostProcValidateTargets());

    // A new size resizes the same textures.
    SetSize(800, 600);
    EXPECT_TRUE(PostProcValidateTargets());
    EXPECT_EQ(scene, PostProcGetTarget(3));
    ExpectDims(1, 200, 150);
    ExpectDims(3, 800, 600);

    // A minimised window (no back buffer) fails the frame and keeps the set.
    SetSize(0, 600);
    EXPECT_FALSE(PostProcValidateTargets());
    ExpectDims(3, 800, 600);
    SetSize(800, 600);
    grtest::GetDriver().Clear();
    EXPECT_TRUE(PostProcValidateTargets());
    EXPECT_TRUE(TargetsSet().empty());
}

TEST_F(PostProcDeviceTest, QuarterTargetsOfATinyBackBufferKeepOnePixel) {
    struct Case {
        int32_t width, height;
        uint32_t quarterWidth, quarterHeight;
    };
    static const Case kCases[] = {{3, 2, 1, 1}, {1, 1, 1, 1}, {4, 7, 1, 1}, {9, 3, 2, 1}, {17, 16, 4, 4}};
    PostProcDetectSupport();
    for (const Case& c : kCases) {
        SetSize(c.width, c.height);
        EXPECT_TRUE(PostProcValidateTargets());
        ExpectDims(2, c.quarterWidth, c.quarterHeight);
        ExpectDims(3, (uint32_t)c.width, (uint32_t)c.height);
    }
}

TEST_F(PostProcDeviceTest, AFailedTestFlushTurnsTheSetOffUntilTheNextInit) {
    grtest::GetDriver().answers[DDI_CMD_SET_RENDER_TARGET] = DDI_RESULT_FAILED;
    grtest::GetDriver().Clear();
    PostProcDetectSupport();
    EXPECT_FALSE(PostProcValidateTargets());
    // The supported mask stays, the set is gone and marked.
    EXPECT_EQ(0xFFFFFFFFu, IPostProcGetEffects().supportedMask);
    EXPECT_TRUE(IPostProcTargetsFailed());
    for (uint32_t i = 0; i < POSTPROC_TARGETS; ++i)
        EXPECT_EQ(nullptr, PostProcGetTarget(i));
    EXPECT_TRUE(grtest::GetDriver().OfType(DDI_CMD_RESET_DEVICE).empty());
    // The first failure ends the test: one target tried, then the back buffer.
    EXPECT_EQ(2u, grtest::GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET).size());

    // The driver recovers, but the set stays off however the device changes.
    grtest::GetDriver().answers.clear();
    EXPECT_FALSE(PostProcValidateTargets());
    SetSize(640, 480);
    grtest::GetDriver().callbacks.deviceNotifyLost(m_id);
    EXPECT_FALSE(PostProcValidateTargets());
    EXPECT_EQ(nullptr, PostProcGetTarget(3));

    PostProcInit(POSTPROC_TARGETS_ALL);
    EXPECT_TRUE(PostProcValidateTargets());
    EXPECT_FALSE(IPostProcTargetsFailed());
    ExpectDims(3, 640, 480);
    ExpectDims(1, 160, 120);
}

// Building and proving the set is a start's cost that the first screens do
// not need: detection leaves the device alone, and the set is built, tested
// and the device reset once, at the first use of it.
TEST_F(PostProcDeviceTest, TheSetIsBuiltAtItsFirstUseAndAfterADeviceLossOrReset) {
    SetMetric(GR_METRIC_SHADER_LEVEL, 3);
    const uint32_t orange = 0xFFFF8000u;
    const HGrMaterial material = GrBuildColorMaterial(&orange);
    const float rect[4] = {0, 0, 1, 1};
    const HGrModel box = GrBuildQuadModel(rect, 0.5f, 1, material);
    GrModelAttachFrustum(box);
    GrModelSetTransform(box, 0);
    const auto frame = [&](float bloom) {
        PostProcSetBloom(bloom, 0);
        PostProcUpdate(0.016f);
        TArray<HGrModel> models;
        models.Add(box);
        const uint32_t black = 0xFF000000u;
        PostProcRender(&models, nullptr, 1, &black);
    };
    const std::string Q = "256x192", S = "1024x768";
    // The target test: each target drawn into once, the back buffer again.
    const Names test = {S, Q, Q, "back"};
    struct Case {
        const char* title;
        // What happens between the detection and the use.
        std::function<void()> before;
        std::function<void()> use;
        // The targets the use draws into: the test, then the frame's passes.
        Names targets;
    };
    const Case kCases[] = {
        {"a frame with bloom", [] {}, [&] { frame(0.5f); }, {S, Q, Q, "back", S, Q, Q, Q, Q, Q, "back"}},
        {"an ask for the scene target", [] {}, [] { EXPECT_NE(nullptr, PostProcGetTarget(3)); }, test},
        {"the chain's check", [] {}, [] { EXPECT_TRUE(PostProcValidateTargets()); }, test},
        {"a frame after a lost device: built once at the new count",
         [&] { grtest::GetDriver().callbacks.deviceNotifyLost(m_id); },
         [&] { frame(0.5f); },
         {S, Q, Q, "back", S, Q, Q, Q, Q, Q, "back"}},
        {"an ask after the window shrank: built at the new size",
         [&] { SetSize(800, 600); },
         [] { EXPECT_NE(nullptr, PostProcGetTarget(3)); },
         {"800x600", "200x150", "200x150", "back"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        // The device goes and comes back, as the options do it.
        PostProcReset();
        SetSize(1024, 768);
        grtest::GetDriver().Clear();
        const uint32_t resets = GrDeviceGetResetCount(m_device);
        PostProcDetectSupport();
        EXPECT_TRUE(PostProcIsSupported());
        EXPECT_EQ(resets, GrDeviceGetResetCount(m_device));
        c.before();
        // Frames through no pass leave the set unbuilt.
        frame(0.0f);
        EXPECT_EQ(0u, IPostProcGetTargetDims(3).width);
        EXPECT_TRUE(TargetsSet().empty());
        EXPECT_TRUE(grtest::GetDriver().OfType(DDI_CMD_RESET_DEVICE).empty());
        const uint32_t before = GrDeviceGetResetCount(m_device);

        c.use();
        EXPECT_EQ(c.targets, TargetsSet());
        EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_RESET_DEVICE).size());
        EXPECT_EQ(before + 1, GrDeviceGetResetCount(m_device));
        EXPECT_FALSE(IPostProcTargetsFailed());
        EXPECT_NE(0u, IPostProcGetTargetDims(3).width);

        // Used, the set is built: a second use and a second detection (the
        // options turning post-processing on again) cost nothing.
        grtest::GetDriver().Clear();
        PostProcDetectSupport();
        EXPECT_NE(nullptr, PostProcGetTarget(1));
        EXPECT_TRUE(PostProcValidateTargets());
        EXPECT_TRUE(grtest::GetDriver().records.empty());

        // A device lost after the build: the next frame proves the same
        // targets again before it draws through them.
        const HGrTexture scene = PostProcGetTarget(3);
        grtest::GetDriver().callbacks.deviceNotifyLost(m_id);
        grtest::GetDriver().Clear();
        frame(0.5f);
        const Names afterLoss = TargetsSet();
        ASSERT_LE(test.size(), afterLoss.size());
        EXPECT_EQ(c.targets[0], afterLoss[0]);
        EXPECT_EQ("back", afterLoss[3]);
        EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_RESET_DEVICE).size());
        EXPECT_EQ(scene, PostProcGetTarget(3));
    }
    // The device going releases the set, and a detection without a use
    // builds nothing.
    PostProcReset();
    EXPECT_EQ(nullptr, PostProcGetTarget(3));
    grtest::GetDriver().Clear();
    IPostProcForceUnsupported(true);
    PostProcDetectSupport();
    EXPECT_EQ(nullptr, PostProcGetTarget(3));
    EXPECT_TRUE(grtest::GetDriver().OfType(DDI_CMD_RESET_DEVICE).empty());
    HandleClose((HHandle)box);
    HandleClose((HHandle)material);
}

TEST_F(PostProcDeviceTest, TargetsAreCurrentUntilTheChainEnds) {
    PostProcDetectSupport();
    ASSERT_TRUE(PostProcValidateTargets());
    grtest::GetDriver().Clear();
    const uint32_t black = 0xFF000000u;
    PostProcBeginTarget(3, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    PostProcBeginTarget(3, GR_CLEAR_DEPTH, &black); // already current
    PostProcBeginTarget(1, GR_CLEAR_COLOR, &black);
    PostProcEndTargets();
    PostProcEndTargets(); // nothing current
    const std::vector<grtest::Record> sets = grtest::GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET);
    EXPECT_EQ((Names{"1024x768", "256x192", "back"}), TargetsSet());
    ASSERT_EQ(3u, sets.size());
    EXPECT_EQ(1u, sets[0].Payload<DdiCmdSetRenderTarget>().useDepthBuffer);
    EXPECT_EQ(0u, sets[1].Payload<DdiCmdSetRenderTarget>().useDepthBuffer);
    EXPECT_EQ(1u, sets[2].Payload<DdiCmdSetRenderTarget>().useDepthBuffer);
    EXPECT_EQ(3u, grtest::GetDriver().OfType(DDI_CMD_CLEAR).size());
}

TEST_F(PostProcDeviceTest, PassConstantsFollowTheSourceSizeAndTheLevels) {
    PostProcDetectSupport();
    ASSERT_TRUE(PostProcValidateTargets());
    struct Case {
        const char* title;
        std::function<void(float[4])> set;
        float expected[4];
    };
    const float teal[3] = {0.0f, 0.5f, 0.75f};
    const Case kCases[] = {
        {"screen texel of the scene",
         [](float o[4]) { IPostProcConstScreenDimsInv(3, o); },
         {1.0f / 1024, 1.0f / 768, 0, 0}},
        {"screen texel of the back buffer",
         [](float o[4]) { IPostProcConstScreenDimsInv(0, o); },
         {1.0f / 1024, 1.0f / 768, 0, 0}},
        {"blur over a quarter target",
         [](float o[4]) { IPostProcConstBlurParams(2, 1.0f, o); },
         {1.0f / 256, 1.0f / 192, 0, 1}},
        {"bloom amount 0",
         [](float o[4]) { IPostProcConstLevel(0.0f, o); },
         {0.008f, 0.008f, 0.008f, 0.008f}},
        {"bloom amount 1",
         [](float o[4]) { IPostProcConstLevel(1.0f, o); },
         {0.988f, 0.988f, 0.988f, 0.988f}},
        {"tint colour", [&](float o[4]) { IPostProcConstTintColor(teal, 0.3f, o); }, {0, 0.5f, 0.75f, 0.3f}},
        {"its complement",
         [&](float o[4]) { IPostProcConstTintColorComp(teal, 0.3f, o); },
         {1, 0.5f, 0.25f, 0.3f}},
        {"distortion",
         [](float o[4]) { IPostProcConstDistortAFT(0.02f, 2.0f, 7.5f, o); },
         {0.02f, 6.2831853f, 7.5f, 0}},
        {"zoom 1 samples unscaled",
         [](float o[4]) { IPostProcConstMotionBlur(0.4f, 1.0f, o); },
         {0, 1, 0, 0.4f}},
        {"zoom 1.05 samples the central 95 %",
         [](float o[4]) { IPostProcConstMotionBlur(0.4f, 1.05f, o); },
         {0.025f, 0.95f, 0, 0.4f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        float out[4] = {-1, -1, -1, -1};
        c.set(out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], out[i], 1e-6) << i;
    }
}

TEST_F(PostProcDeviceTest, CheckingTheTargetsWhileOneIsCurrentIsFatal) {
    PostProcDetectSupport();
    ASSERT_TRUE(PostProcValidateTargets());
    const uint32_t black = 0xFF000000u;
    PostProcBeginTarget(3, GR_CLEAR_COLOR, &black);
    EXPECT_DEATH(PostProcValidateTargets(), "!s_activeRenderTarget");
    PostProcEndTargets();
}

// A pass's model is remade only when the pass asks for other material data
// or other textures; constants change without touching it.
TEST_F(PostProcDeviceTest, ThePassCacheRemakesAModelOnlyWhenDataOrTexturesChange) {
    PostProcDetectSupport();
    ASSERT_TRUE(PostProcValidateTargets());
    const float white[3] = {1.0f, 1.0f, 1.0f};
    struct Step {
        const char* title;
        std::function<void()> run;
        uint32_t builds;
    };
    const Step steps[] = {
        {"the first copy", [] { PostProcCopy(3, 1); }, 1},
        {"the same source into another target", [] { PostProcCopy(3, 2); }, 0},
        {"another source", [] { PostProcCopy(1, 3); }, 1},
        {"the same again", [] { PostProcCopy(1, 3); }, 0},
        {"a blur of its own slot", [] { PostProcBlurH(1, 2, 1.0f); }, 1},
        {"the blur wider", [] { PostProcBlurH(1, 2, 2.0f); }, 0},
        {"added bloom", [] { PostProcBloomCombine(3, 1, 0, 0.5f); }, 1},
        {"added bloom, stronger", [] { PostProcBloomCombine(3, 1, 0, 0.9f); }, 0},
        {"screen bloom shares the slot", [] { PostProcBloomScreen(3, 1, 0, 0.5f); }, 1},
        {"and back", [] { PostProcBloomCombine(3, 1, 0, 0.5f); }, 1},
        {"the other bloom image", [] { PostProcBloomCombine(3, 2, 0, 0.5f); }, 1},
        {"the grid", [&] { PostProcDistort(3, 1, 0, 0.5f, 0.0f, 1.0f, white, 0.01f, 2.0f, 0.5f); }, 1},
        {"the grid at another time",
         [&] { PostProcDistort(3, 1, 0, 0.5f, 0.0f, 1.0f, white, 0.01f, 2.0f, 0.7f); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        const uint32_t before = IPostProcPassBuildCount();
        grtest::GetDriver().Clear();
        step.run();
        EXPECT_EQ(step.builds, IPostProcPassBuildCount() - before);
        // One model drawn, then flushed.
        EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH).size());
    }
    // A copy draws into its target without depth; a pass onto the back
    // buffer has it.
    PostProcEndTargets();
    grtest::GetDriver().Clear();
    PostProcCopy(3, 2);
    PostProcZoomFeedback(3, 0, 0.5f, 1.0f);
    EXPECT_EQ((Names{"256x192", "back"}), TargetsSet());
    const std::vector<grtest::Record> sets = grtest::GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET);
    ASSERT_EQ(2u, sets.size());
    EXPECT_EQ(0u, sets[0].Payload<DdiCmdSetRenderTarget>().useDepthBuffer);
    EXPECT_EQ(1u, sets[1].Payload<DdiCmdSetRenderTarget>().useDepthBuffer);

    // The device going takes the models along: the next pass makes its own.
    PostProcShutdown();
    PostProcInit(POSTPROC_TARGETS_ALL);
    ASSERT_TRUE(PostProcValidateTargets());
    const uint32_t before = IPostProcPassBuildCount();
    PostProcCopy(3, 1);
    EXPECT_EQ(1u, IPostProcPassBuildCount() - before);
    PostProcEndTargets();
}

TEST_F(PostProcDeviceTest, CopyingTheBackBufferIntoAQuarterTargetIsFatal) {
    PostProcDetectSupport();
    ASSERT_TRUE(PostProcValidateTargets());
    EXPECT_DEATH(PostProcCopy(0, 1),
                 "s_renderTargets.GetDims\\(source\\) == s_renderTargets.GetDims\\(dest\\)");
    grtest::GetDriver().Clear();
    PostProcCopy(0, 3);
    EXPECT_EQ(1u, grtest::GetDriver().OfType(DDI_CMD_COPY_TO_TEXTURE).size());
}

// The frame chain as the driver sees it: the render targets drawn into in
// order (by their sizes), the frames copied from the back buffer and the
// draw batches.
TEST_F(PostProcDeviceTest, TheFrameChainDrawsThroughTheTargetsItsPassesNeed) {
    const std::string Q = "256x192", S = "1024x768";
    struct Case {
        const char* title;
        std::function<void()> setUp;
        bool overlays;
        Names targets;
        size_t copies, draws;
    };
    const Case cases[] = {
        {"nothing: the direct path", [] {}, false, {}, 0, 1},
        {"overlays alone: the scene into its target and copied back", [] {}, true, {S, "back"}, 0, 3},
        {"bloom: downsampled, blurred twice each way, combined",
         [] { PostProcSetBloom(0.5f, 0); },
         false,
         {S, Q, Q, Q, Q, Q, "back"},
         0,
         7},
        {"a tint, with overlays",
         [&] { PostProcSetEnvironmentTint(0.5f, kWhite, 1.0f); },
         true,
         {S, Q, Q, Q, Q, Q, "back"},
         0,
         8},
        {"a zoom alone: over the back buffer, which then goes to the scene target",
         [] {
             PostProcSetMotionBlur(0.5f, 1.05f);
             PostProcFadeIn(0.0f);
         },
         false,
         {},
         1,
         2},
        {"a zoom with bloom",
         [] {
             PostProcSetBloom(0.5f, 0);
             PostProcSetMotionBlur(0.5f, 1.05f);
             PostProcFadeIn(0.0f);
         },
         false,
         {Q, Q, Q, Q, Q, "back"},
         1,
         8},
        {"a multisampled back buffer holds the scene",
         [&] {
             SetMetric(GR_METRIC_ANTIALIAS, 2);
             PostProcSetBloom(0.5f, 0);
         },
         false,
         {Q, Q, Q, Q, Q, "back"},
         1,
         7},
        {"a developer view: the direct path",
         [] {
             GrDeviceSetDebugMode(nullptr, 2);
             PostProcSetBloom(0.5f, 0);
         },
         true,
         {},
         0,
         2},
    };
    PostProcDetectSupport();
    SetMetric(GR_METRIC_SHADER_LEVEL, 3);
    const uint32_t orange = 0xFFFF8000u;
    const HGrMaterial material = GrBuildColorMaterial(&orange);
    const float rect[4] = {0, 0, 1, 1};
    const HGrModel box = GrBuildQuadModel(rect, 0.5f, 1, material);
    GrModelAttachFrustum(box);
    GrModelSetTransform(box, 0);
    // Overlays are drawn apart in the sort order that only translucent
    // materials may have.
    const HGrTexture texture = GrBuildColorTexture(&orange);
    const uint32_t blendByAlpha = 7;
    const HGrMaterial translucent =
        GrMaterialCreate(1, &texture, &blendByAlpha, nullptr, nullptr, nullptr, 0, GR_SORTS - 1);
    const HGrModel overlay = GrBuildQuadModel(rect, 0.5f, 1, translucent);
    GrModelAttachFrustum(overlay);
    GrModelSetTransform(overlay, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PostProcClearEffects();
        SetMetric(GR_METRIC_ANTIALIAS, 0);
        GrDeviceSetDebugMode(nullptr, 0);
        c.setUp();
        PostProcUpdate(0.016f);
        TArray<HGrModel> models, overlays;
        models.Add(box);
        if (c.overlays)
            overlays.Add(overlay);
        grtest::GetDriver().Clear();
        const uint32_t black = 0xFF000000u;
        PostProcRender(&models, &overlays, 1, &black);
        EXPECT_EQ(c.targets, TargetsSet());
        EXPECT_EQ(c.copies, grtest::GetDriver().OfType(DDI_CMD_COPY_TO_TEXTURE).size());
        EXPECT_EQ(c.draws, grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH).size());
        // The chain ends on the back buffer.
        EXPECT_TRUE(PostProcValidateTargets());
    }
    GrDeviceSetDebugMode(nullptr, 0);
    for (const HHandle handle :
         {(HHandle)box, (HHandle)material, (HHandle)overlay, (HHandle)translucent, (HHandle)texture})
        HandleClose(handle);
}

TEST_F(PostProcDeviceTest, ThePassesOfAFrameAndTheFinalPass) {
    struct Case {
        const char* title;
        float bloom;
        uint32_t addSmooth;
        float tintAmount, saturation;
        bool distort, overlays;
        int32_t shaderLevel;
        uint32_t debugMode;
        uint32_t run;
        IPostProcFinal final;
    };
    const uint32_t B = POSTPROC_PASS_BLOOM, O = POSTPROC_PASS_OVERLAY, T = POSTPROC_PASS_TINT;
    const Case kCases[] = {
        {"nothing: the scene goes straight to the back buffer", 0, 0, 0, 1, false, false, 3, 0, 0,
         IPOSTPROC_FINAL_NONE},
        {"overlays alone still route the scene through target 3 and a copy", 0, 0, 0, 1, false, true, 3, 0, O,
         IPOSTPROC_FINAL_COPY},
        {"added bloom", 0.5f, 0, 0, 1, false, false, 3, 1, B, IPOSTPROC_FINAL_BLOOM},
        {"screen bloom", 0.5f, 1, 0, 1, false, true, 3, 0, B | O, IPOSTPROC_FINAL_BLOOM_SCREEN},
        {"saturation without tint", 0.5f, 0, 0, 0.5f, false, false, 3, 0, B | T, IPOSTPROC_FINAL_SATURATE},
        {"tint", 0, 0, 0.5f, 1, false, false, 3, 0, T, IPOSTPROC_FINAL_SATURATE_TINT},
        {"tint while bloom is in screen mode", 0.5f, 1, 0.5f, 1, false, false, 3, 0, B | T,
         IPOSTPROC_FINAL_SATURATE_TINT},
        {"distortion takes the grid", 0.5f, 1, 0.5f, 1, true, false, 3, 0, B | T, IPOSTPROC_FINAL_DISTORT},
        {"no shader level", 0.5f, 0, 0, 1, false, true, 0, 0, 0, IPOSTPROC_FINAL_NONE},
        {"a developer view", 0.5f, 0, 0, 1, false, true, 3, 2, 0, IPOSTPROC_FINAL_NONE},
    };
    PostProcDetectSupport();
    CTestLogCapture log;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        PostProcClearEffects();
        PostProcSetBloom(c.bloom, c.addSmooth);
        PostProcSetEnvironmentTint(c.tintAmount, kWhite, c.saturation);
        if (c.distort) {
            PostProcSetDistortion(0.01f, 10.0f, 1.0f);
            PostProcFadeIn(1.0f);
        }
        PostProcUpdate(0.016f);
        const uint32_t run = IPostProcRunMask(c.overlays, c.shaderLevel, c.debugMode);
        EXPECT_EQ(c.run, run);
        EXPECT_EQ(c.final, IPostProcChooseFinal(run));
    }
    // The screen mode given up for the tint is told once, however often.
    EXPECT_EQ(1u, log.CountLines("screen-blended"));

    // Without support nothing runs, overlays or not.
    IPostProcForceUnsupported(true);
    PostProcDetectSupport();
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.016f);
    EXPECT_EQ(0u, IPostProcRunMask(true, 3, 0));
}

} // namespace

// ---------------------------------------------------------------------------
// On the real driver
// ---------------------------------------------------------------------------
namespace {

class PostProcGlTest : public CTestGlDeviceTest {
protected:
    PostProcGlTest() : CTestGlDeviceTest(160) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PostProcReset();
    }
    void TearDown() override {
        PostProcReset();
        IPostProcForceUnsupported(false);
        CTestGlDeviceTest::TearDown();
    }
};

TEST_F(PostProcGlTest, TheDriverOffersRenderTargetsAndTheSetIsBuiltAndDrawnInto) {
    const uint32_t caps = (uint32_t)GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    EXPECT_EQ(0x180000u, caps & 0x180000u);
    EXPECT_EQ(0u, caps & 0x200u);
    PostProcDetectSupport();
    EXPECT_EQ(0xFFFFFFFFu, IPostProcGetEffects().supportedMask);
    EXPECT_TRUE(PostProcValidateTargets());
    EXPECT_FALSE(IPostProcTargetsFailed());
    const IPostProcDims scene = IPostProcGetTargetDims(3);
    EXPECT_EQ(m_edge, scene.width);
    EXPECT_EQ(m_edge, scene.height);
    EXPECT_EQ(m_edge / 4, IPostProcGetTargetDims(1).width);
    EXPECT_TRUE(PostProcValidateTargets());

    // Drawing into the scene target leaves the back buffer as it was.
    const uint32_t blue = 0xFF0000FFu, red = 0xFFFF0000u;
    PostProcBeginTarget(0, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &blue);
    PostProcBeginTarget(3, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &red);
    PostProcEndTargets();
    const std::vector<uint32_t> frame = ReadFrame(4, 4);
    EXPECT_EQ(blue, frame[0] | 0xFF000000u);
}

TEST_F(PostProcGlTest, TheTestSeamTakesTheDirectPath) {
    IPostProcForceUnsupported(true);
    PostProcDetectSupport();
    EXPECT_TRUE(PostProcIsReady());
    EXPECT_EQ(0u, IPostProcGetEffects().supportedMask);
    EXPECT_EQ(nullptr, PostProcGetTarget(3));
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.016f);
    EXPECT_EQ(0u, IPostProcRunMask(true, GrDeviceGetMetric(m_device, GR_METRIC_SHADER_LEVEL), 0));
}

// The direct path on a device taken as unsupported: the fallback quad lifts
// the frame by the bloom, less in screen mode, and overlays of sort order 16
// are drawn after the models.
TEST_F(PostProcGlTest, TheDirectPathBrightensByTheBloomAndDrawsTheOverlays) {
    IPostProcForceUnsupported(true);
    PostProcDetectSupport();
    const uint32_t grey = 0xFF404040u;
    const uint32_t centre = m_edge / 2 * m_edge + m_edge / 2;
    // Inside the quarter of the screen where the overlay lands: the unit
    // square's y runs up the screen.
    const uint32_t probe = m_edge * 3 / 4 * m_edge + m_edge / 4;
    const auto draw = [&](float bloom, uint32_t addSmooth, const TArray<HGrModel>* overlays) {
        PostProcSetBloom(bloom, addSmooth);
        PostProcUpdate(0.016f);
        TArray<HGrModel> models;
        IPostProcRenderDirect(&models, overlays, 1, &grey);
        EXPECT_EQ(bloom > 0.0f ? 1u : 0u, models.Count());
        const std::vector<uint32_t> frame = ReadFrame(m_edge, m_edge);
        GrDeviceEndFrame(m_device);
        return std::make_pair(frame[centre] & 0xFFu, frame[probe] & 0xFFFFFFu);
    };
    const uint32_t plain = draw(0.0f, 0, nullptr).first;
    const uint32_t added = draw(0.5f, 0, nullptr).first;
    const uint32_t screened = draw(0.5f, 1, nullptr).first;
    EXPECT_EQ(0x40u, plain);
    EXPECT_GT(added, screened);
    EXPECT_GT(screened, plain);
    // The whole screen is lifted alike.
    EXPECT_EQ(added, draw(0.5f, 0, nullptr).second & 0xFFu);

    // An overlay: a red quad over a quarter of the screen, of the sort order
    // drawn apart, which only translucent materials may have.
    const uint32_t red = 0xFEFF0000u;
    const HGrTexture texture = Keep(GrBuildColorTexture(&red));
    const uint32_t blendByAlpha = 7;
    const HGrMaterial material =
        Keep(GrMaterialCreate(1, &texture, &blendByAlpha, nullptr, nullptr, nullptr, 0, GR_SORTS - 1));
    const float rect[4] = {0.0f, 0.0f, 0.5f, 0.5f};
    const HGrModel overlay = Keep(GrBuildQuadModel(rect, 0.0f, 1, material));
    PushIdentityTransforms();
    const float unit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, unit, 1.0f);
    GrModelAttachFrustum(overlay);
    GrModelSetTransform(overlay, 0);
    PopTransforms();
    TArray<HGrModel> overlays;
    overlays.Add(overlay);

    const std::pair<uint32_t, uint32_t> withOverlay = draw(0.0f, 0, &overlays);
    EXPECT_GE(withOverlay.second >> 16, 0xF8u);
    EXPECT_LE(withOverlay.second & 0xFFFFu, 0x0202u);
    EXPECT_EQ(0x40u, withOverlay.first);
}

} // namespace
