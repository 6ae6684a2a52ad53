// Impostors: the rules of the pictures (angles, rectangle sizes, the
// camera, the quad, the fade), the crossfade between model and quad through
// the update, the sheets' rebalance, and the device's release, restore and
// reset, on the recording driver.

#include "engine/model/model.h"
#include "engine/model/modelimpint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/modeltimeint.h"
#include "engine/model/modelupdateint.h"

#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grsheet.h"
#include "engine/gr/grtransform.h"
#include "engine/model/tests/modelinstkit.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modeldemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The demo box's first extent: radius 27, top 36, bottom 0.
constexpr float BOX_DISTANCE = 500.0f;
constexpr float BOX_CULL = BOX_DISTANCE * BOX_DISTANCE;
constexpr uint32_t CAPS_RENDER_TARGETS = MODEL_IMPOSTOR_CAPS_RENDER_TARGETS;
// The tests' eyes stand on -y of the models: the direction (0, 1).
constexpr uint32_t VIEW_ANGLE = 2;

TEST(ModelImpostorRules, AngleOfTheDirectionFromViewerToModel) {
    struct Case {
        float x, y;
        uint32_t angle;
    };
    static const Case kCases[] = {
        {-1.0f, 0.0f, 7},
        {-1.0f, 0.1f, 0},
        {0.0f, 1.0f, 2},
        {0.0f, -1.0f, 5},
        // The octants' boundaries: diagonals go to the steeper side, the
        // axes by their sign rules.
        {1.0f, 1.0f, 2},
        {-1.0f, 1.0f, 1},
        {1.0f, -1.0f, 5},
        {-1.0f, -1.0f, 6},
        {1.0f, 0.0f, 4},
        {1.0f, 0.1f, 3},
        {1.0f, -0.1f, 4},
        {-1.0f, -0.1f, 7},
        {0.1f, 1.0f, 2},
        {-0.1f, 1.0f, 1},
        {0.1f, -1.0f, 5},
        {-0.1f, -1.0f, 6},
        {0.0f, 0.0f, 5},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(IModelImpostorAngle(c.x, c.y), c.angle) << c.x << ", " << c.y;
}

TEST(ModelImpostorRules, RectangleSizesFollowTheExtent) {
    struct Case {
        float radius, top, bottom;
        uint32_t width, height;
    };
    static const Case kCases[] = {
        {27, 36, 0, 32, 32},   // small: whole
        {45, 90, 0, 32, 32},   // at both limits, not past them
        {50, 20, 0, 32, 16},   // wide and low: half height
        {20, 100, 0, 16, 32},  // narrow and tall: half width
        {50, 100, 0, 32, 32},  // large but neither
        {46, 23, 0, 32, 32},   // radius twice the height is not more
        {20, 10, -81, 16, 32}, // the height is |top - bottom|
        {100, -40, 0, 32, 16},
    };
    for (const Case& c : kCases) {
        uint32_t width = 0, height = 0;
        IModelImpostorPictureSize({c.radius, c.top, c.bottom}, &width, &height);
        EXPECT_EQ(width, c.width) << c.radius << " " << c.top << " " << c.bottom;
        EXPECT_EQ(height, c.height) << c.radius << " " << c.top << " " << c.bottom;
    }
}

// The window is the smallest rectangle on the near plane that holds every
// corner of the extent box seen from the pictures' eye, and the near plane
// touches the nearest corner.
TEST(ModelImpostorRules, TheCameraWindowHoldsTheExtentBox) {
    struct Case {
        ModelExtent extent;
        float distance;
    };
    static const Case kCases[] = {{{27, 36, 0}, 500}, {{36, 72, 0}, 3000}, {{60, 20, 0}, 800}};
    for (const Case& c : kCases) {
        const ModelImpostorCamera camera = IModelImpostorCameraOf(c.extent, c.distance);
        ASSERT_TRUE(IModelImpostorCameraUsable(camera, c.extent, c.distance));
        const float eye[3] = {c.distance * MODEL_IMPOSTOR_EYE_REACH, 0, -MODEL_IMPOSTOR_EYE_HEIGHT};
        const float target[3] = {0, 0, -MODEL_IMPOSTOR_TARGET_HEIGHT};
        const float up[3] = {0, 0, -1};
        float forward[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
        const float length =
            std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
        for (float& f : forward)
            f /= length;
        GrMatrix view;
        GrMatrixLookAt(&view, eye, forward, up);
        float nearest = INFINITY;
        float edges[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (uint32_t i = 0; i < 8; ++i) {
            const float p[3] = {(i & 1) ? c.extent.radius : -c.extent.radius,
                                (i & 2) ? c.extent.radius : -c.extent.radius,
                                (i & 4) ? -c.extent.bottom : -c.extent.top};
            float v[3];
            for (uint32_t r = 0; r < 3; ++r)
                v[r] = view.m[r][0] * p[0] + view.m[r][1] * p[1] + view.m[r][2] * p[2] + view.m[r][3];
            nearest = std::min(nearest, v[2]);
            const float x = v[0] * camera.nearDistance / v[2];
            const float y = v[1] * camera.nearDistance / v[2];
            edges[0] = std::min(edges[0], x);
            edges[1] = std::min(edges[1], y);
            edges[2] = std::max(edges[2], x);
            edges[3] = std::max(edges[3], y);
        }
        EXPECT_FLOAT_EQ(camera.nearDistance, nearest);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(camera.window[k], edges[k], 1e-3f) << k;
        // Seen from straight along x, the box is symmetric left and right.
        EXPECT_NEAR(camera.window[0], -camera.window[2], 1e-3f);
        EXPECT_LT(camera.nearDistance, c.distance);
    }
}

TEST(ModelImpostorRules, CamerasThatCannotRenderAreRefused) {
    struct Case {
        ModelExtent extent;
        float distance;
    };
    static const Case kCases[] = {
        {{400, 36, 0}, 100},             // the eye inside the box
        {{NAN, 36, 0}, 500},             // no number
        {{1e30f, 1e30f, -1e30f}, 3e38f}, // a quad past the float range
        {{27, 36, 0}, INFINITY},
    };
    for (const Case& c : kCases)
        EXPECT_FALSE(
            IModelImpostorCameraUsable(IModelImpostorCameraOf(c.extent, c.distance), c.extent, c.distance))
            << c.extent.radius << " " << c.distance;
}

TEST(ModelImpostorRules, QuadVertices) {
    const ModelImpostorCamera camera = {{-2, -3, 4, 5}, 10};
    float vertices[4][5];
    IModelImpostorQuadVertices(camera, {27, 72, 0}, 100, vertices);
    const float k = 100 * 0.9659258f / 10;
    const float c = -36;
    const float h = k * 8 / 2;
    const float expected[4][5] = {
        {k * -2, 0, c - h, 1, 1},
        {k * 4, 0, c - h, 0, 1},
        {k * -2, 0, c + h, 1, 0},
        {k * 4, 0, c + h, 0, 0},
    };
    for (uint32_t v = 0; v < 4; ++v) {
        for (uint32_t f = 0; f < 5; ++f)
            EXPECT_FLOAT_EQ(vertices[v][f], expected[v][f]) << v << " " << f;
    }
}

TEST(ModelImpostorRules, FadeArithmetic) {
    struct Case {
        uint32_t opacity;
        int32_t transition;
        uint8_t alpha, fade;
        bool complete;
    };
    static const Case kCases[] = {
        {255, 0, 0, 255, false},     {255, 75000, 127, 128, false}, {255, 149999, 254, 1, false},
        {255, 150000, 255, 0, true}, {128, 75000, 64, 64, false},   {0, 150000, 0, 0, true},
        {200, 1, 0, 200, false},
    };
    for (const Case& c : kCases) {
        uint8_t alpha = 0, fade = 0;
        EXPECT_EQ(IModelImpostorFadeValues(c.opacity, c.transition, &alpha, &fade), c.complete);
        EXPECT_EQ(alpha, c.alpha) << c.opacity << " " << c.transition;
        EXPECT_EQ(fade, c.fade) << c.opacity << " " << c.transition;
    }
}

// ---------------------------------------------------------------------------
// On a device

ModelGenModel ImpostorBox() {
    ModelGenModel model = ModelGenDemoBox();
    model.skeleton.fileFlags = 2;
    model.skeleton.cullDistance = BOX_DISTANCE;
    return model;
}

class ModelImpostorTest : public ::testing::Test {
protected:
    void SetUp() override {
        IModelSetRetainUnused(false);
        IModelTimeReset();
        m_device = grtest::CreateDevice();
        m_id = grtest::GetDriver().OfType(DDI_CMD_CREATE_DEVICE).back().deviceId;
        SetCaps(CAPS_RENDER_TARGETS);
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        ModelImpostorRestore();
        ASSERT_TRUE(ModelImpostorsEnabled());
        ModelSetView({0, -1000, 0}, {0, 1, 0});
    }
    void TearDown() override {
        IModelUpdateRestoreServices();
        for (const HGrTexture texture : m_held)
            HandleClose((HHandle)texture);
        for (const HModel model : m_models)
            HandleClose((HHandle)model);
        ModelImpostorRelease();
        IModelDestroyUnused();
        EXPECT_EQ(IModelLiveCount(), 0u);
        EXPECT_EQ(IModelImpostorGetTargetSetCount(), 0u);
        for (const uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD})
            GrTransformPop(t, 1);
        HandleCloseSafe((HHandle)m_device);
        IModelTimeReset();
    }

    static bool NeverReady(const CModel*) { return false; }

    void SetCaps(uint32_t caps) {
        grtest::GetDriver().callbacks.deviceSetMetric(m_id, GrDeviceGetMode(m_device), GR_METRIC_CAPS,
                                                      (int32_t)caps, 0);
    }

    // Instances of one box resource: the models share geometry and
    // skeleton, as the loader's cache makes them share.
    HModel Create(Coord3f forward = {0, 1, 0}, Coord3f position = {0, 0, 0}, uint32_t flags = 0) {
        if (!m_resources.geometry)
            m_resources = TestModelResourcesCreate(ImpostorBox(), u"impbox.mdl");
        const HModel model = IModelCreateInstance(m_resources.skeleton, m_resources.geometry,
                                                  MODEL_FLAG_NO_SOUNDS | flags, &position, nullptr);
        m_models.push_back(model);
        const Coord3f up = {0, 0, -1};
        ModelSetPosition(model, &position, &forward, &up);
        return model;
    }
    static uint32_t Id(HModel model) { return IModelGet(model)->m_impostor; }

    static ModelViewEntry ViewAt(float x, float y, float z = 0) {
        ModelViewEntry view = {};
        view.eye[0] = x;
        view.eye[1] = y;
        view.eye[2] = z;
        return view;
    }
    // The decision for a view from the eye at distance along -y.
    static bool Decide(HModel model, float distance, int64_t now, uint32_t flags, int* decided) {
        const ModelViewEntry view = ViewAt(0, -distance);
        *decided = 0;
        return IModelImpostorDecide(Id(model), &view, BOX_CULL, now, flags, decided);
    }

    static size_t RenderTargetsSet() {
        size_t count = 0;
        for (const grtest::Record& record : grtest::GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET))
            count += record.Payload<DdiCmdSetRenderTarget>().textureId != DDI_INVALID_ID ? 1 : 0;
        return count;
    }

    // Fills every sheet but for room of rooms 32 x 32 rectangles.
    void FillSheets(uint32_t rooms) {
        uint32_t freeCount = 0;
        ASSERT_EQ(IModelImpostorGetSheetCount(&freeCount, nullptr), MODEL_IMPOSTOR_SHEETS);
        const uint32_t perSheet = (MODEL_IMPOSTOR_SHEET_EDGE / 32) * (MODEL_IMPOSTOR_SHEET_EDGE / 32);
        for (uint32_t s = 0; s < freeCount; ++s) {
            const HGrTextureSheet sheet = IModelImpostorGetSheet(s);
            const uint32_t leave = s + 1 == freeCount ? rooms : 0;
            uint32_t rect[4];
            for (uint32_t taken = 0; taken + leave < perSheet; ++taken) {
                const HGrTexture held = GrTextureSheetAllocTexture(sheet, {32, 32}, rect);
                ASSERT_TRUE(held);
                m_held.push_back(held);
            }
        }
    }

    HGrDevice m_device = nullptr;
    uint32_t m_id = 0;
    TestModelResources m_resources = {};
    std::vector<HModel> m_models;
    std::vector<HGrTexture> m_held;
};

TEST_F(ModelImpostorTest, ModelsOfOneKindShareTheirPictures) {
    const HModel a = Create();
    const HModel b = Create({0, 1, 0}, {100, 0, 0});
    const HModel turned = Create({1, 0, 0});
    ASSERT_TRUE(Id(a) && Id(b) && Id(turned));
    EXPECT_EQ(IModelGet(a)->m_cullDistance, BOX_CULL);
    EXPECT_TRUE(IModelGet(a)->m_flags & MODEL_FLAG_CULL);
    EXPECT_EQ(IModelImpostorGetTargetSet(Id(a)), IModelImpostorGetTargetSet(Id(b)));
    EXPECT_NE(IModelImpostorGetTargetSet(Id(a)), IModelImpostorGetTargetSet(Id(turned)));
    EXPECT_EQ(IModelImpostorGetTargetSetCount(), 2u);
    // Turning into the other's octant joins its set; the old one goes.
    const Coord3f position = {0, 0, 0}, forward = {1, 0, 0}, up = {0, 0, -1};
    ModelSetPosition(b, &position, &forward, &up);
    ModelSetPosition(a, &position, &forward, &up);
    EXPECT_EQ(IModelImpostorGetTargetSet(Id(a)), IModelImpostorGetTargetSet(Id(turned)));
    EXPECT_EQ(IModelImpostorGetTargetSetCount(), 1u);
    // A model made without an impostor has none and is never culled.
    const HModel plain = Create({0, 1, 0}, {0, 0, 0}, MODEL_FLAG_NO_IMPOSTOR);
    EXPECT_EQ(Id(plain), 0u);
    EXPECT_EQ(IModelGet(plain)->m_cullDistance, INFINITY);
}

// A file whose extent holds the pictures' eye gives models without an
// impostor, drawn as models at every distance.
TEST_F(ModelImpostorTest, AnExtentThatGivesNoCameraGivesNoImpostor) {
    ModelGenModel huge = ImpostorBox();
    huge.skeleton.extents = {{0, {600, 36, 0}}};
    CTestLogCapture log;
    const HModel model = TestModelInstanceCreate(huge, u"hugebox.mdl");
    m_models.push_back(model);
    EXPECT_EQ(Id(model), 0u);
    EXPECT_FALSE(IModelGet(model)->m_flags & MODEL_FLAG_CULL);
    EXPECT_EQ(IModelGet(model)->m_cullDistance, INFINITY);
    EXPECT_EQ(log.CountLines("no pictures for distance"), 1u);
}

// The quad faces the view at the impostor's place; a model leaning to its
// side leans its quad when seen from the front or back, the other way from
// the back, and not at all from the side.
TEST_F(ModelImpostorTest, TheQuadFacesTheViewAndLeansAsTheModel) {
    const HModel model = Create({0, 1, 0}, {10, 20, 30});
    int decided = 0;
    ASSERT_TRUE(Decide(model, 600, 1000, 0, &decided));
    const HGrModel quad = IModelImpostorGetQuad(Id(model));
    ModelSetView({300, -400, -50}, {-0.6f, 0.8f, 0.0f});
    const ModelViewEntry* view = IModelViewTop();
    const auto world = [&](const float direction[2], float scale) {
        IModelImpostorPlaceQuad(Id(model), view->facing, direction, &scale);
        GrMatrix m;
        GrModelGetSubmodelTransform(quad, 0, &m, nullptr);
        return m;
    };
    const float side[2] = {1, 0};
    const GrMatrix upright = world(side, 2.0f);
    const float position[3] = {10, 20, 30};
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(upright.m[r][c], 2.0f * view->facing[r][c], 1e-5f) << r << c;
        EXPECT_FLOAT_EQ(upright.m[r][3], position[r]);
    }

    const float s = std::sqrt(0.5f);
    const Coord3f at = {10, 20, 30}, forward = {0, 1, 0}, leaning = {s, 0, -s};
    ModelSetPosition(model, &at, &forward, &leaning);
    const float front[2] = {0, -1}, back[2] = {0, 1};
    const GrMatrix fromSide = world(side, 1.0f);
    const GrMatrix fromFront = world(front, 1.0f);
    const GrMatrix fromBack = world(back, 1.0f);
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(fromSide.m[r][c], view->facing[r][c], 1e-5f) << r << c;
    }
    // The lean turns the quad in its own plane (about its y, the facing's
    // view axis): x takes some of z, by opposite signs from front and back.
    GrMatrix turnFront = fromFront, turnBack = fromBack;
    GrMatrix inverseFacing;
    float rows[3][4];
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            rows[r][c] = c < 3 ? view->facing[r][c] : position[r];
    }
    GrMatrixFromRows(&inverseFacing, rows[0], rows[1], rows[2]);
    GrMatrixInvert(&inverseFacing);
    GrMatrixMultiply(&turnFront, inverseFacing, fromFront);
    GrMatrixMultiply(&turnBack, inverseFacing, fromBack);
    EXPECT_GT(std::fabs(turnFront.m[0][2]), 0.1f);
    EXPECT_NEAR(turnFront.m[0][2], -turnBack.m[0][2], 1e-5f);
    EXPECT_NEAR(turnFront.m[1][1], 1.0f, 1e-5f);
}

// The decision's crossfade: steps of model time toward the quad beyond the
// cull distance and toward the model within it, held under flag 0x2, and
// no decision for a near model under flag 0x1.
TEST_F(ModelImpostorTest, TheTransitionFollowsTheDistanceAndTheFlags) {
    struct Step {
        const char* title;
        float distance;
        int64_t now;
        uint32_t flags;
        bool quad;
        int decided;
        int32_t transition;
    };
    static const Step kSteps[] = {
        {"first decision near: the model alone", 100, 1000, 0, true, 1, 0},
        {"going away fades in the quad", 600, 51000, 0, true, 1, 50000},
        {"held: no step", 600, 91000, MODEL_UPDATE_KEEP_DETAIL, true, 1, 50000},
        {"the held time counts at the next step", 600, 101000, 0, true, 1, 100000},
        {"near under quad-only: not decided", 100, 111000, MODEL_UPDATE_QUAD_ONLY, false, 0, 90000},
        {"far under quad-only: decided", 600, 121000, MODEL_UPDATE_QUAD_ONLY, true, 1, 100000},
        {"long away: clamped at the quad", 600, 900000, 0, true, 1, MODEL_IMPOSTOR_FADE},
        {"back near: the quad fades out", 100, 1000000, 0, true, 1, 50000},
        {"long near: clamped at the model", 100, 2000000, 0, true, 1, 0},
    };
    const HModel model = Create();
    EXPECT_EQ(IModelImpostorGetTransition(Id(model)), MODEL_IMPOSTOR_UNDECIDED);
    for (const Step& step : kSteps) {
        int decided = 0;
        EXPECT_EQ(Decide(model, step.distance, step.now, step.flags, &decided), step.quad) << step.title;
        EXPECT_EQ(decided, step.decided) << step.title;
        EXPECT_EQ(IModelImpostorGetTransition(Id(model)), step.transition) << step.title;
    }
}

TEST_F(ModelImpostorTest, AFirstDecisionBeyondTheDistanceStartsAtTheQuad) {
    const HModel model = Create();
    int decided = 0;
    EXPECT_TRUE(Decide(model, 500, 70000, 0, &decided));
    EXPECT_EQ(IModelImpostorGetTransition(Id(model)), MODEL_IMPOSTOR_FADE);
    // The picture was rendered on this first demand and the quad shows it.
    const ModelImpostorTarget& target =
        IModelImpostorGetTarget(IModelImpostorGetTargetSet(Id(model)), VIEW_ANGLE);
    EXPECT_EQ(target.status, IMP_STATUS_READY);
    EXPECT_EQ(target.uses, 1u);
    EXPECT_EQ(target.maxTransition, MODEL_IMPOSTOR_FADE);
    EXPECT_TRUE(target.mtl);
    EXPECT_EQ(IModelImpostorGetQuadMaterial(Id(model)), target.mtl);
    EXPECT_EQ(RenderTargetsSet(), 1u);
    EXPECT_EQ(IModelImpostorGetCounter(IMP_COUNTER_TARGETS), 1u);
    EXPECT_EQ(IModelImpostorGetCounter(IMP_COUNTER_TARGETS_FULL), 1u);
}

// Through the update: while the crossfade runs both the model and the quad
// are drawn, the model at the rest of the opacity; once it is complete only
// the quad.
TEST_F(ModelImpostorTest, CrossingTheCullDistanceFadesBetweenModelAndQuad) {
    const HModel model = Create();
    CModel* const instance = IModelGet(model);
    ModelSetView({0, -100, 0}, {0, 1, 0});
    TArray<HGrModel> drawn;
    ModelUpdate(model, 0, &drawn, 0);
    ASSERT_EQ(drawn.Count(), 1u);
    EXPECT_EQ(drawn[0], instance->m_grModel);

    ModelSetView({0, -600, 0}, {0, 1, 0});
    struct Frame {
        float seconds;
        int32_t transition;
        bool model;
        uint32_t fade;
    };
    // 0.09999 s is 9,999 units.
    ASSERT_EQ(IModelTimeFromSeconds(0.09999f), 9999);
    static const Frame kFrames[] = {{1.0f, 100000, true, 85},
                                    {0.4f, 140000, true, 17},
                                    {0.09999f, 149999, true, 1},
                                    {0.00002f, 150000, false, 1}};
    for (const Frame& frame : kFrames) {
        ModelFrameUpdate(frame.seconds);
        drawn.Clear();
        ModelUpdate(model, frame.seconds, &drawn, 0);
        EXPECT_EQ(IModelImpostorGetTransition(Id(model)), frame.transition);
        ASSERT_GE(drawn.Count(), 1u);
        EXPECT_EQ(drawn[0], IModelImpostorGetQuad(Id(model)));
        const bool modelDrawn = std::find(drawn.begin(), drawn.end(), instance->m_grModel) != drawn.end();
        EXPECT_EQ(modelDrawn, frame.model) << frame.transition;
        EXPECT_EQ(instance->m_fade, frame.fade) << frame.transition;
    }
    // Back near and faded out again: the model alone, whole.
    ModelSetView({0, -100, 0}, {0, 1, 0});
    ModelFrameUpdate(2.0f);
    drawn.Clear();
    ModelUpdate(model, 2.0f, &drawn, 0);
    ASSERT_EQ(drawn.Count(), 1u);
    EXPECT_EQ(drawn[0], instance->m_grModel);
    EXPECT_EQ(instance->m_fade, MODEL_ALPHA_OPAQUE);
}

// When every sheet is full, the rebalance gives the last rectangle to the
// picture the most impostors wanted in the last frame; the picture that
// lost it leaves its quads on the dummy material.
TEST_F(ModelImpostorTest, TheMostUsedPictureTakesTheRectangleOfOneUsedByNone) {
    const HModel first = Create({0, 1, 0});
    const HModel second = Create({1, 0, 0});
    const HModel third = Create({1, 0, 0}, {10, 0, 0});
    FillSheets(1);
    int decided = 0;
    ASSERT_TRUE(Decide(first, 600, 10000, 0, &decided));
    const uint32_t firstSet = IModelImpostorGetTargetSet(Id(first));
    const uint32_t secondSet = IModelImpostorGetTargetSet(Id(second));
    ASSERT_EQ(IModelImpostorGetTarget(firstSet, VIEW_ANGLE).status, IMP_STATUS_READY);
    const HGrMaterial firstPicture = IModelImpostorGetTarget(firstSet, VIEW_ANGLE).mtl;
    EXPECT_EQ(IModelImpostorGetQuadMaterial(Id(first)), firstPicture);
    // No room for the others: drawn as models.
    EXPECT_FALSE(Decide(second, 600, 60000, 0, &decided));
    EXPECT_EQ(decided, 1);
    EXPECT_FALSE(Decide(third, 600, 60000, 0, &decided));
    EXPECT_EQ(IModelImpostorGetTarget(secondSet, VIEW_ANGLE).uses, 2u);

    IModelImpostorFrameStep(60000);
    EXPECT_EQ(IModelImpostorGetTarget(firstSet, VIEW_ANGLE).status, IMP_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(IModelImpostorGetQuadMaterial(Id(first)), IModelImpostorGetDummyMaterial());
    EXPECT_EQ(IModelImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
    EXPECT_TRUE(Decide(second, 600, 70000, 0, &decided));
    EXPECT_EQ(IModelImpostorGetTarget(secondSet, VIEW_ANGLE).status, IMP_STATUS_READY);
    EXPECT_FALSE(Decide(first, 600, 70000, 0, &decided));
}

// Both wanted: the picture wanted by two takes the one wanted by one.
TEST_F(ModelImpostorTest, TheRebalanceMovesTheRectangleToTheMoreWantedPicture) {
    const HModel first = Create({0, 1, 0});
    const HModel second = Create({1, 0, 0});
    const HModel third = Create({1, 0, 0}, {10, 0, 0});
    FillSheets(1);
    int decided = 0;
    ASSERT_TRUE(Decide(first, 600, 10000, 0, &decided));
    const uint32_t firstSet = IModelImpostorGetTargetSet(Id(first));
    const uint32_t secondSet = IModelImpostorGetTargetSet(Id(second));
    EXPECT_TRUE(Decide(first, 600, 60000, 0, &decided));
    EXPECT_FALSE(Decide(second, 600, 60000, 0, &decided));
    EXPECT_FALSE(Decide(third, 600, 60000, 0, &decided));
    const size_t rendered = RenderTargetsSet();

    IModelImpostorFrameStep(60000);
    EXPECT_EQ(IModelImpostorGetTarget(firstSet, VIEW_ANGLE).status, IMP_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(IModelImpostorGetTarget(secondSet, VIEW_ANGLE).status, IMP_STATUS_READY);
    EXPECT_TRUE(IModelImpostorGetTarget(secondSet, VIEW_ANGLE).mtl);
    EXPECT_EQ(RenderTargetsSet(), rendered + 1);
    EXPECT_EQ(IModelImpostorGetQuadMaterial(Id(first)), IModelImpostorGetDummyMaterial());
    EXPECT_EQ(IModelImpostorGetCounter(IMP_COUNTER_TARGETS), 1u);
    // Not again before half a second has passed.
    EXPECT_FALSE(Decide(first, 600, 100000, 0, &decided));
    IModelImpostorFrameStep(100000);
    EXPECT_EQ(IModelImpostorGetTarget(secondSet, VIEW_ANGLE).status, IMP_STATUS_READY);
}

TEST_F(ModelImpostorTest, AResetRendersThePicturesAgainOrReleasesEverything) {
    const HModel model = Create();
    const HModel turned = Create({1, 0, 0});
    int decided = 0;
    ASSERT_TRUE(Decide(model, 600, 1000, 0, &decided));
    ASSERT_TRUE(Decide(turned, 600, 1000, 0, &decided));
    ASSERT_EQ(RenderTargetsSet(), 2u);

    GrDeviceReset(m_device);
    IModelImpostorFrameStep(2000);
    EXPECT_EQ(RenderTargetsSet(), 4u);
    EXPECT_TRUE(ModelImpostorsEnabled());
    // The quads show the new pictures at their next decision.
    ASSERT_TRUE(Decide(model, 600, 3000, 0, &decided));
    EXPECT_EQ(IModelImpostorGetQuadMaterial(Id(model)),
              IModelImpostorGetTarget(IModelImpostorGetTargetSet(Id(model)), VIEW_ANGLE).mtl);

    SetCaps(0);
    GrDeviceReset(m_device);
    IModelImpostorFrameStep(4000);
    EXPECT_EQ(RenderTargetsSet(), 4u);
    EXPECT_FALSE(ModelImpostorsEnabled());
    EXPECT_EQ(IModelImpostorGetSheetCount(nullptr, nullptr), 0u);
    EXPECT_EQ(IModelImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
    EXPECT_FALSE(IModelImpostorGetQuad(Id(model)));
    EXPECT_FALSE(IModelImpostorGetDummyMaterial());
    // Disabled, the update draws the model as itself.
    TArray<HGrModel> drawn;
    ModelUpdate(model, 0, &drawn, 0);
    ASSERT_EQ(drawn.Count(), 1u);
    EXPECT_EQ(drawn[0], IModelGet(model)->m_grModel);
}

// A picture is rendered in the middle of the frame's updates: the device
// is left drawing into the back buffer, in the debug mode it had.
TEST_F(ModelImpostorTest, RenderingAPictureLeavesTheDeviceAsItWas) {
    for (const uint32_t mode : {0u, 1u, 3u}) {
        const HModel model = Create(mode == 0   ? Coord3f{0, 1, 0}
                                    : mode == 1 ? Coord3f{1, 0, 0}
                                                : Coord3f{0, -1, 0});
        GrDeviceSetDebugMode(m_device, mode);
        int decided = 0;
        ASSERT_TRUE(Decide(model, 600, 1000, 0, &decided));
        EXPECT_EQ(GrDeviceGetDebugMode(m_device), mode);
        const std::vector<grtest::Record> targets = grtest::GetDriver().OfType(DDI_CMD_SET_RENDER_TARGET);
        ASSERT_FALSE(targets.empty());
        EXPECT_EQ(targets.back().Payload<DdiCmdSetRenderTarget>().textureId, DDI_INVALID_ID) << mode;
    }
    GrDeviceSetDebugMode(m_device, 0);
}

// A picture is rendered while the frame draws, of a model whose material
// the driver must vouch for: a pixel-shader material on a device without
// pixel programs takes an explicit layout, validated inside the frame's
// sub-frame.
TEST_F(ModelImpostorTest, APictureOfAValidatedMaterialIsMadeWhileTheFrameDraws) {
    ModelGenModel box = ImpostorBox();
    ModelGenLayeredMtl& mtl = box.geometry.layeredMtls.at(0);
    mtl.pixelShader = 1;
    mtl.stages.resize(2);
    m_resources = TestModelResourcesCreate(box, u"impfixed.mdl");
    const HModel model = Create();
    const uint32_t black = 0;
    GrDeviceClear(m_device, GR_CLEAR_COLOR, &black);
    grtest::GetDriver().Clear();
    int decided = 0;
    EXPECT_TRUE(Decide(model, 600, 1000, 0, &decided));
    EXPECT_EQ(IModelImpostorGetTarget(IModelImpostorGetTargetSet(Id(model)), VIEW_ANGLE).status,
              IMP_STATUS_READY);
    EXPECT_FALSE(grtest::GetDriver().OfType(DDI_CMD_VALIDATE_MATERIAL).empty());
    EXPECT_EQ(RenderTargetsSet(), 1u);
}

// A temporary instance whose textures are not ready draws nothing: no
// picture, the rectangle goes back, the model is drawn as a model, and the
// picture comes at a later decision.
TEST_F(ModelImpostorTest, APictureOfAModelThatDrawsNothingIsTriedAgainLater) {
    const HModel model = Create();
    const ModelUpdateServices notReady = {NeverReady, IModelImpostorDraw, IModelImpostorHasTransition};
    IModelUpdateSetServices(&notReady);
    int decided = 0;
    EXPECT_FALSE(Decide(model, 600, 1000, 0, &decided));
    EXPECT_EQ(decided, 1);
    const ModelImpostorTarget& target =
        IModelImpostorGetTarget(IModelImpostorGetTargetSet(Id(model)), VIEW_ANGLE);
    EXPECT_EQ(target.status, IMP_STATUS_NOT_AVAILABLE);
    EXPECT_FALSE(target.mtl);
    EXPECT_EQ(IModelImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
    EXPECT_EQ(RenderTargetsSet(), 0u);

    IModelUpdateRestoreServices();
    EXPECT_TRUE(Decide(model, 600, 2000, 0, &decided));
    EXPECT_EQ(target.status, IMP_STATUS_READY);
    EXPECT_EQ(RenderTargetsSet(), 1u);
}

TEST_F(ModelImpostorTest, ASecondRestoreDoesNothingMore) {
    CTestLogCapture log;
    ModelImpostorRestore();
    EXPECT_EQ(IModelImpostorGetSheetCount(nullptr, nullptr), MODEL_IMPOSTOR_SHEETS);
    EXPECT_EQ(log.CountLines("restored already"), 1u);
    ModelImpostorRelease();
    EXPECT_FALSE(ModelImpostorsEnabled());
    ModelImpostorRestore();
    EXPECT_TRUE(ModelImpostorsEnabled());
    EXPECT_EQ(IModelImpostorGetSheetCount(nullptr, nullptr), MODEL_IMPOSTOR_SHEETS);
    EXPECT_EQ(log.CountLines("restored already"), 1u);
}

TEST_F(ModelImpostorTest, WithoutRenderTargetsThereAreNoImpostors) {
    ModelImpostorRelease();
    SetCaps(0);
    ModelImpostorRestore();
    EXPECT_FALSE(ModelImpostorsEnabled());
    EXPECT_EQ(IModelImpostorGetSheetCount(nullptr, nullptr), 0u);
}

using ModelImpostorDeathTest = ModelImpostorTest;

TEST_F(ModelImpostorDeathTest, InvalidIndicesAreFatal) {
    const HModel model = Create();
    const uint32_t id = Id(model);
    EXPECT_EQ(IModelImpostorDestroy(0), 0);
    EXPECT_DEATH(IModelImpostorGetTransition(0), "impostorId");
    EXPECT_DEATH(IModelImpostorGetTransition(id + 100), "impostorId < m_impostors.Count\\(\\)");
    EXPECT_DEATH(IModelImpostorGetTarget(0, 0), "targetId");
    EXPECT_DEATH(IModelImpostorGetTarget(IModelImpostorGetTargetSet(id), 8),
                 "angle < m_targetSetRef\\[targetId\\]->numAngles");
}

} // namespace
