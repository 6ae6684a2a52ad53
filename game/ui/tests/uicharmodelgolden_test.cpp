// A character model as the screens outside the world show one, drawn by the
// real driver and held to golden images: the writer's figure with a material
// that multiplies its texture by the vertex colour the lights make, updated
// as a screen updates its model, its graphics models given the screen's
// frustum and the shared pair of lights, in the normal and the dim material
// mode.
#include "game/ui/uicharmodel.h"

#include <gtest/gtest.h>

#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/model/model.h"

#include "base/rtl/core/array.h"
#include "base/rtl/file.h"

#include "tests/support/testarchive.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testimage.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include <string>

namespace {

constexpr uint32_t WIDTH = 120;
constexpr uint32_t HEIGHT = 160;
constexpr uint32_t BACKGROUND = 0xFF182028u;
constexpr float FIELD_OF_VIEW = 0.8f; // radians, vertical
constexpr float STEP_SECONDS = 0.05f;
// The fade-in of a model whose textures came in takes 0.4 seconds.
constexpr uint32_t FADE_STEPS = 12;
constexpr int SHOWN_SECONDS = 60;

// The figure stands on the origin, 56 high; the game's up is -z. The camera
// looks at its middle from the front (+y), from the right and from above,
// so that a front, a side and a top of each box show.
const Coord3f TARGET = {0, 0, -28};
const Coord3f EYE = {45, 100, -75};
const float CAMERA_UP[3] = {0, 0, -1};

// A model file's stage flags: the stage multiplies its texture by an
// argument, the vertex colour.
constexpr uint16_t STAGE_MODULATE_ARG = 0x2;
constexpr uint16_t STAGE_ARG_DIFFUSE = 0x8;

// The writer's figure, its material lit: the texture times the vertex
// colour, which is what the lights give. The demo's own material draws the
// texture as it is and no light changes it.
std::string LitFigureBytes() {
    ModelGenModel model = ModelGenDemoFigure();
    for (ModelGenLayeredMtl& mtl : model.geometry.layeredMtls) {
        for (ModelGenLayeredStage& stage : mtl.stages)
            stage.flags |= STAGE_MODULATE_ARG | STAGE_ARG_DIFFUSE;
    }
    const ModelGenBloatedFiles files = ModelGenBloatModel(model);
    return std::string(files.bloated.begin(), files.bloated.end());
}

class UiCharModelGoldenTest : public CTestGlDeviceTest {
protected:
    UiCharModelGoldenTest() : CTestGlDeviceTest(WIDTH, HEIGHT) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        ModelSetRetainUnused(0);
        PushIdentityTransforms();
        // The figure's texture is in the data archive: a copy of its own,
        // since an archive is open in one process at a time.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "charlights");
        ASSERT_TRUE(m_archive);
    }
    void TearDown() override {
        HandleCloseSafe((HHandle)m_model);
        PopTransforms();
        CTestGlDeviceTest::TearDown();
        ModelFlushCache();
        ModelSetMaterialMode(0);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // One frame of the screen's update: the model clock, then the model for
    // the screen's view, into a fresh list of what to draw.
    void Update(TArray<HGrModel>* models) {
        ModelFrameUpdate(STEP_SECONDS);
        const Coord3f direction = {TARGET.x - EYE.x, TARGET.y - EYE.y, TARGET.z - EYE.z};
        ModelSetView(EYE, direction);
        models->Clear();
        ModelUpdate(m_model, STEP_SECONDS, models, 0);
    }

    // The figure as a screen shows it: made while the program is in
    // modelMode, lit by the shared lights taken in lightMode. A screen
    // takes its lights in the mode its models were made in; a mode changed
    // in between leaves the model its materials and the lights their new
    // strength.
    TestGoldenImage Portrait(uint32_t modelMode, uint32_t lightMode) {
        ModelSetMaterialMode(modelMode);
        const std::u16string path = TestMakeFile(TestUniqueName("litfigure", "mdl"), LitFigureBytes());
        const Coord3f origin = {0, 0, 0};
        m_model = ModelCreate(path.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr);
        EXPECT_EQ(ModelIsBuilt(m_model), 1);
        // The writer's figure has its head towards +z: placed with its up
        // the other way round it stands in the game's world, facing +y.
        const Coord3f forward = {0, 1, 0};
        const Coord3f turned = {0, 0, 1};
        ModelSetPosition(m_model, &origin, &forward, &turned);
        // A model is drawn once its textures are in, and fades in from then.
        TArray<HGrModel> models;
        EXPECT_TRUE(TestWaitUntil(
            [&] {
                Update(&models);
                return models.Count() != 0;
            },
            SHOWN_SECONDS));
        for (uint32_t i = 0; i < FADE_STEPS; ++i)
            Update(&models);
        ModelSetMaterialMode(lightMode);
        UiCharModelAddRefLights();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, 1000.0f, (float)WIDTH / HEIGHT,
                               GR_PERSPECTIVE_VERTICAL);
        const float eye[3] = {EYE.x, EYE.y, EYE.z};
        const float target[3] = {TARGET.x, TARGET.y, TARGET.z};
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, CAMERA_UP);
        TestGoldenImage image;
        if (models.Count()) {
            GrModelsAttachFrustum(models.Count(), models.Data());
            UiCharModelApplyLights(models.Count(), models.Data());
            image = DrawModels(models.Count(), models.Data(), BACKGROUND);
        }
        UiCharModelReleaseLights();
        return image;
    }

    HArchive m_archive = nullptr;
    HModel m_model = nullptr;
};

// Lit from the front and from above: the front of the legs, body and head
// brightest, their tops less, the sides turned from both lights in the back
// colour of the first.
TEST_F(UiCharModelGoldenTest, TheFigureLitByTheSharedLights) {
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "char_lights", Portrait(0, 0), {40, 8}));
}

// The normal picture, which its own test makes; read here, never written.
TestGoldenImage NormalPicture() {
    TestGoldenImage normal;
    std::string error;
    EXPECT_TRUE(TestGoldenRead(TestGoldenReferencePath(__FILE__, "char_lights", false), &normal, &error))
        << error;
    return normal;
}

// The dim mode's materials double what the lights give and its lights are
// half as strong: the figure looks as it does in the normal mode.
TEST_F(UiCharModelGoldenTest, TheDimModeShowsTheFigureAsTheNormalOneDoes) {
    const TestGoldenImage dim = Portrait(1, 1);
    const TestGoldenImage normal = NormalPicture();
    ASSERT_EQ(dim.pixels.size(), normal.pixels.size());
    EXPECT_GE(TestPsnr(dim.pixels, normal.pixels, 0x00FFFFFFu), 50.0);
    EXPECT_LE(TestMaxChannelError(dim.pixels, normal.pixels, 0x00FFFFFFu), 2u);
}

// Lights taken in the dim mode over materials made in the normal one: every
// term of the lighting is halved (the lights' colours and back colours, and
// there is no other ambient), so the figure is half as bright, pixel by
// pixel, and the background stays.
TEST_F(UiCharModelGoldenTest, TheDimLightsAloneHalveTheFigure) {
    const TestGoldenImage halved = Portrait(0, 1);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "char_lights_halved", halved, {40, 8}));
    const TestGoldenImage normal = NormalPicture();
    ASSERT_EQ(halved.pixels.size(), normal.pixels.size());
    uint32_t figure = 0;
    for (size_t i = 0; i < normal.pixels.size(); ++i) {
        const uint32_t full = normal.pixels[i] & 0x00FFFFFFu;
        const uint32_t half = halved.pixels[i] & 0x00FFFFFFu;
        if (full == (BACKGROUND & 0x00FFFFFFu)) {
            EXPECT_EQ(half, full) << i;
            continue;
        }
        // The figure's edges blend with the background: its inside only.
        const uint32_t x = (uint32_t)(i % WIDTH), y = (uint32_t)(i / WIDTH);
        if (x == 0 || x + 1 == WIDTH || y == 0 || y + 1 == HEIGHT ||
            normal.pixels[i - 1] != normal.pixels[i] || normal.pixels[i + 1] != normal.pixels[i] ||
            normal.pixels[i - WIDTH] != normal.pixels[i] || normal.pixels[i + WIDTH] != normal.pixels[i])
            continue;
        ++figure;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int expected = (int)((full >> shift) & 0xFF) / 2;
            const int actual = (int)((half >> shift) & 0xFF);
            EXPECT_NEAR(actual, expected, 2) << "pixel " << x << ", " << y;
        }
    }
    // The figure covers a good part of the picture.
    EXPECT_GT(figure, WIDTH * HEIGHT / 40);
}

} // namespace
