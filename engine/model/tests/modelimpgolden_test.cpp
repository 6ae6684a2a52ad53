// Impostors on the real driver: the demo figure's eight pictures as they lie
// on their sheet, and a row of figures across the cull distance before,
// during and after the crossfade between model and quad, held to golden
// images.
//
// The demo writer builds its figures standing up +z; their extent is given
// here from 0 down to -56, so that the pictures' camera, which frames the
// extent box, frames the figure where it stands.

#include "engine/model/model.h"
#include "engine/model/modelimpint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/modeltimeint.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grsheet.h"
#include "engine/gr/grtransform.h"
#include "engine/model/tests/modelinstkit.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testimage.h"
#include "tools/modelgen/modeldemo.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

constexpr float FIGURE_DISTANCE = 300.0f;
constexpr uint32_t BACKGROUND = 0xFF182028u;
constexpr float FIELD_OF_VIEW = 0.8f;
constexpr uint32_t LOAD_OP = 0;

ModelGenModel ImpostorFigure() {
    ModelGenModel model = ModelGenDemoFigure();
    model.skeleton.fileFlags = 2;
    model.skeleton.cullDistance = FIGURE_DISTANCE;
    model.skeleton.extents[0].value = {12, 0, -56};
    return model;
}

class ModelImpostorGoldenTest : public CTestGlDeviceTest {
protected:
    ModelImpostorGoldenTest(uint32_t width = 160, uint32_t height = 120) : CTestGlDeviceTest(width, height) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        IModelSetRetainUnused(false);
        IModelTimeReset();
        PushIdentityTransforms();
        ModelImpostorRestore();
        ASSERT_TRUE(ModelImpostorsEnabled());
        m_resources = TestModelResourcesCreate(ImpostorFigure(), u"impfigure.mdl");
    }
    void TearDown() override {
        for (const HModel model : m_models)
            HandleClose((HHandle)model);
        ModelImpostorRelease();
        PopTransforms();
        CTestGlDeviceTest::TearDown();
        IModelDestroyUnused();
        EXPECT_EQ(IModelLiveCount(), 0u);
        IModelTimeReset();
    }

    HModel Create(const Coord3f& position) {
        const HModel model = IModelCreateInstance(m_resources.skeleton, m_resources.geometry,
                                                  MODEL_FLAG_NO_SOUNDS, &position, nullptr);
        m_models.push_back(model);
        return model;
    }

    TestModelResources m_resources = {};
    std::vector<HModel> m_models;
};

// The sheet's first rows, texel for texel.
class ModelImpostorSheetTest : public ModelImpostorGoldenTest {
protected:
    ModelImpostorSheetTest() : ModelImpostorGoldenTest(MODEL_IMPOSTOR_SHEET_EDGE, 64) {}
};

// The pictures from the eight eyes around the figure, in the order the
// sheet placed them.
TEST_F(ModelImpostorSheetTest, TheEightPicturesOfTheFigureOnASheet) {
    const HModel figure = Create({0, 0, 0});
    const uint32_t id = IModelGet(figure)->m_impostor;
    ASSERT_TRUE(id);
    const float reach = 1000.0f;
    static const float kDirections[MODEL_IMPOSTOR_ANGLES][2] = {
        {0.892399f, -0.369644f}, {0.369644f, -0.892399f}, {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
        {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f}, {0.369644f, 0.892399f},   {0.892399f, 0.369644f},
    };
    for (uint32_t angle = 0; angle < MODEL_IMPOSTOR_ANGLES; ++angle) {
        ModelViewEntry view = {};
        view.eye[0] = reach * kDirections[angle][0];
        view.eye[1] = reach * kDirections[angle][1];
        int decided = 0;
        ASSERT_TRUE(IModelImpostorDecide(id, &view, FIGURE_DISTANCE * FIGURE_DISTANCE, 1000, 0, &decided));
        ASSERT_EQ(IModelImpostorGetTarget(IModelImpostorGetTargetSet(id), angle).status, IMP_STATUS_READY);
    }

    const HGrTexture sheet = Keep(GrTextureSheetGetTexture(IModelImpostorGetSheet(0)));
    const HGrMaterial material =
        Keep(GrMaterialCreate(1, &sheet, &LOAD_OP, nullptr, nullptr, nullptr, 0, GR_SORT_DEFAULT));
    // Pixels of the frame as the ortho's units: the sheet texel for pixel
    // from the frame's bottom left, where the sheet's first rows show (its
    // black is the texels no picture covers).
    const float frame[4] = {0.0f, 0.0f, (float)m_edge, (float)m_height};
    const float rect[4] = {0.0f, 0.0f, 256.0f, 256.0f};
    const HGrModel quad = Keep(GrBuildQuadModel(rect, 0.5f, GR_BUILD_UV_UNIT, material));
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, frame, 1.0f);
    GrModelAttachFrustum(quad);
    GrModelSetTransform(quad, 0);
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
    GrDeviceRenderModels(m_device, 1, &quad, 0);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "impostor_sheet", CaptureFrame(), {40, 8}));
}

// Five figures in a row going away from the eye, the last two beyond the
// cull distance. The first frame sees them all from near, as models; then
// the eye stands back and the far two fade to their quads over 1.5 s.
constexpr float CROSSFADE_SECONDS[] = {0.0f, 0.75f, 1.5f};
const char* const CROSSFADE_NAMES[] = {"impostor_row_before", "impostor_row_during", "impostor_row_after"};

class ModelImpostorRowTest : public ModelImpostorGoldenTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ModelImpostorRowTest, ARowOfFiguresAcrossTheCullDistance) {
    const size_t step = GetParam();
    for (int i = 0; i < 5; ++i)
        Create({-80.0f + 40.0f * (float)i, 100.0f + 60.0f * (float)i, 0.0f});
    const Coord3f ahead = {0, 1, 0};
    TArray<HGrModel> drawn;
    ModelSetView({0, 300, 0}, ahead);
    for (const HModel model : m_models)
        ModelUpdate(model, 0, &drawn, 0);
    const Coord3f eye = {0, -60, 40};
    ModelSetView(eye, ahead);
    const float seconds = CROSSFADE_SECONDS[step];
    ModelFrameUpdate(seconds);
    drawn.Clear();
    for (const HModel model : m_models)
        ModelUpdate(model, seconds, &drawn, 0);

    const HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
    const uint8_t white[3] = {255, 255, 255};
    const HGrLight sun = Keep(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
    const float direction[3] = {0.48f, 0.64f, -0.6f};
    GrLightSetDirection(sun, direction, false);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, 2000.0f, 160.0f / 120.0f,
                           GR_PERSPECTIVE_VERTICAL);
    const float from[3] = {eye.x, eye.y, eye.z};
    const float to[3] = {0, 300, 28};
    const float up[3] = {0, 0, 1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, to, up);
    GrModelsAttachFrustum(drawn.Count(), drawn.Data());
    GrModelsSetLightZone(drawn.Count(), drawn.Data(), zone);
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
    GrDeviceRenderModels(m_device, drawn.Count(), drawn.Data(), 0);
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, CROSSFADE_NAMES[step], CaptureFrame(), {40, 8}));
}

INSTANTIATE_TEST_SUITE_P(Steps, ModelImpostorRowTest,
                         ::testing::Range<size_t>(0, std::size(CROSSFADE_SECONDS)));

} // namespace
