// Constructed model materials drawn by the real driver and held to golden
// images: the demo shrine's binary material, its material file and
// textures read from the data archive, over the shrine's block.

#include "engine/model/modelmtlbuildint.h"

#include "engine/model/mdlfileint.h"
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
#include "tests/support/testgldevice.h"
#include "tests/support/testsupport.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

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
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWidePath(KS_DATA_ARCHIVE).c_str(), FILE_OPEN_READ, &error, nullptr);
        ASSERT_TRUE(m_archive) << error;
        FileSetDefaultArchive(m_archive);
        PushIdentityTransforms();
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

} // namespace
