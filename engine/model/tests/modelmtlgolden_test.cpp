// Constructed model materials drawn by the real driver and held to golden
// images: the demo shrine's binary material, its material file and
// textures read from the data archive, over the shrine's block; and the
// demo instances as their material sets draw them: textured, half faded,
// and with the glow effect of the program's effects table.

#include "engine/model/modelmtlbuildint.h"

#include "engine/model/mdlfileint.h"
#include "engine/model/model.h"
#include "engine/model/modelevalint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/modeltexint.h"
#include "engine/model/tests/modelinstkit.h"

#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/tests/grtestmaterial.h"
#include "tests/support/testarchive.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"
#include "tools/modelgen/modeleffects.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t BACKGROUND = 0xFF182028u;
constexpr float FIELD_OF_VIEW = 0.8f; // radians, vertical

class ModelMtlGoldenTest : public CTestGlDeviceTest {
protected:
    ModelMtlGoldenTest() : CTestGlDeviceTest(160, 120) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        IModelSetRetainUnused(false);
        PushIdentityTransforms();
        // A copy of the data archive: tests running side by side may not
        // share one archive file.
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "mtlgolden");
        ASSERT_TRUE(m_archive);
        // The model view's light.
        m_zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        const uint8_t white[3] = {255, 255, 255};
        const uint8_t back[3] = {64, 64, 64};
        const HGrLight sun = Keep(GrLightCreate(m_zone, GR_LIGHT_DIRECTIONAL, white, 1.0f));
        GrLightSetBackColor(sun, back, 0.5f);
        const float direction[3] = {0.48f, 0.64f, -0.6f};
        GrLightSetDirection(sun, direction, false);
        const uint32_t magenta = 0xFFFF00FFu;
        m_error = Keep(GrBuildColorMaterial(&magenta));
    }
    void TearDown() override {
        PopTransforms();
        CTestGlDeviceTest::TearDown();
        if (m_resources.geometry) {
            m_resources.geometry->Release(false);
            m_resources.skeleton->Release(false);
        }
        IModelDestroyUnused();
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // The demo's resources with its texture and material names as the
    // loader keeps them, and its textures loaded.
    CModelGeometryResource* Load(const ModelGenModel& model, const char16_t name[]) {
        m_resources = TestModelResourcesCreate(model, name, nullptr, true);
        CModelResource::AddInstance(m_resources.geometry);
        CModelResource::AddInstance(m_resources.skeleton);
        IModelLoadTextures(m_resources.geometry, 0, m_blitTexs, 0);
        m_resources.geometry->BuildGeosets();
        return m_resources.geometry;
    }

    TestGoldenImage Draw(HHandle geoset, HGrMaterial material, const float eye[3], const float target[3]) {
        const HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, 1000.0f, 160.0f / 120.0f,
                               GR_PERSPECTIVE_VERTICAL);
        const float up[3] = {0, 0, 1};
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        GrModelSetTransform(model, 0);
        GrModelAttachFrustum(model);
        GrModelsSetLightZone(1, &model, m_zone);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return CaptureFrame();
    }

    HArchive m_archive = nullptr;
    HGrLightZone m_zone = nullptr;
    HGrMaterial m_error = nullptr;
    HGrTexture m_blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    TestModelResources m_resources = {};
};

// The shrine's block in its material file's colours: the stone lit by the
// light, the metal's bright squares shining through it unlit.
TEST_F(ModelMtlGoldenTest, TheShrinesBinaryMaterialDrawsItsFile) {
    CModelGeometryResource* const geometry = Load(ModelGenDemoShrine(), u"shrine.mdl");
    const ModelMtlBuildContext context = {geometry, m_blitTexs, 0, GR_MATERIAL_WAIT_TEXTURES,
                                          nullptr,  m_error};
    AmetMaterialEntry entry;
    const HGrMaterial material = Keep(IModelBuildBinaryMaterial(context, 0, 0, 0, 0, &entry));
    ASSERT_FALSE(grtest::SameMaterial(material, m_error)) << "the material file was refused";
    EXPECT_TRUE(TestWaitUntil([&] { return GrMaterialIsReady(material); }));
    const float eye[3] = {50, -70, 55};
    const float target[3] = {0, 0, 14};
    const TestGoldenImage frame = Draw((HHandle)geometry->Geoset(0, 0), material, eye, target);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "model_shrine", frame, {40, 8}));
}

// Instances of the demo models as ModelCreate builds them, their materials
// from their material sets, posed at the start of their first sequence.
class ModelMtlInstanceGoldenTest : public ModelMtlGoldenTest {
protected:
    HModel CreateDemo(const char name[]) {
        const TestModel& demo = TestModelFind(name);
        const std::u16string path = TestMakeFile(
            TestUniqueName(name, "mdl"), std::string(demo.files.bloated.begin(), demo.files.bloated.end()));
        const Coord3f origin = {0, 0, 0};
        const HModel model = Keep(ModelCreate(path.c_str(), &origin, MODEL_FLAG_NO_SOUNDS, nullptr));
        EXPECT_EQ(ModelIsBuilt(model), 1);
        return model;
    }

    TestGoldenImage DrawInstance(HModel model, const float eye[3], const float target[3]) {
        CModel* const instance = IModelGet(model);
        HGrModel grModel = instance->m_grModel;
        EXPECT_TRUE(grModel);
        // The textures the materials wait for, and the colours the fade
        // gives, as the update finds them.
        EXPECT_TRUE(TestWaitUntil([&] { return instance->AreMaterialsReady(); }));
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, FIELD_OF_VIEW, 1000.0f, 160.0f / 120.0f,
                               GR_PERSPECTIVE_VERTICAL);
        const float up[3] = {0, 0, 1};
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        const ModelEvalFrame frame = {};
        IModelEvalPose(instance, frame);
        IModelEvalColors(instance, frame);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelAttachFrustum(grModel);
        GrModelsSetLightZone(1, &grModel, m_zone);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &BACKGROUND);
        GrDeviceRenderModels(m_device, 1, &grModel, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return CaptureFrame();
    }
};

constexpr float BOX_EYE[3] = {70, -90, 75};
constexpr float BOX_TARGET[3] = {0, 0, 18};

TEST_F(ModelMtlInstanceGoldenTest, TheDemoBoxInItsTexture) {
    const HModel box = CreateDemo("box");
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mtl_box", DrawInstance(box, BOX_EYE, BOX_TARGET), {40, 8}));
}

TEST_F(ModelMtlInstanceGoldenTest, TheDemoFigureInItsTexture) {
    const HModel figure = CreateDemo("figure");
    const float eye[3] = {45, -80, 50};
    const float target[3] = {0, 0, 28};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mtl_figure", DrawInstance(figure, eye, target), {40, 8}));
}

// The shrine as an instance: its set builds the binary material the
// shrine's own test draws by hand.
TEST_F(ModelMtlInstanceGoldenTest, TheShrineInstanceDrawsItsMaterialFile) {
    const HModel shrine = CreateDemo("shrine");
    const float eye[3] = {50, -70, 55};
    const float target[3] = {0, 0, 14};
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mtl_shrine", DrawInstance(shrine, eye, target), {40, 8}));
}

// Half faded, the box draws with its fade set: its texture blended half
// over the background.
TEST_F(ModelMtlInstanceGoldenTest, TheBoxHalfFaded) {
    const HModel box = CreateDemo("box");
    IModelGet(box)->SetAlpha(128, 0);
    EXPECT_TRUE(
        TestGoldenMatch(__FILE__, "mtl_box_half_fade", DrawInstance(box, BOX_EYE, BOX_TARGET), {40, 8}));
}

// The glow effect of the program's effects table adds its warm stage to
// the box's material. A loose model takes the development table: here the
// archive's own.
TEST_F(ModelMtlInstanceGoldenTest, TheBoxWithTheGlowEffect) {
    char16_t table[FILE_ID_PATH_CHARS];
    FileMakeIdPath(table, FILE_ID_PATH_CHARS, AMET_FILE_ID);
    ModelEffectsSetFiles(AMET_FILE_ID, table);
    const HModel box = CreateDemo("box");
    ASSERT_EQ(ModelAddEffect(box, MODELGEN_EFFECT_GLOW), 1);
    const TestGoldenImage frame = DrawInstance(box, BOX_EYE, BOX_TARGET);
    ModelEffectsSetFiles(0, nullptr);
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "mtl_box_glow", frame, {40, 8}));
}

} // namespace
