// The image, image-list, drag-model and model-view controls: their messages
// and replies, the references they hold, and the model view's loader.

#include <gtest/gtest.h>

#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctlmodelint.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"

#include "tests/support/grtestdriver.h"
#include "tests/support/testframe.h"
#include "tests/support/testlog.h"

#include "base/rtl/core/handle.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The texture modulated by the diffuse colour: a lit material, which gathers the
// lights that reach its models.
HGrMaterial MakeMaterial(uint32_t texFlags = 0) {
    std::vector<uint32_t> pixels(16 * 16, 0xFF80C0E0u);
    void* bits = pixels.data();
    const HGrTexture texture = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, Coord2u{16, 16}, 1, 48);
    const uint32_t op = GR_TEXOP_LOAD;
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, 0);
    HandleClose((HHandle)texture);
    return material;
}

// One triangle of a material.
HGrModel MakeModel() {
    static const float TRIANGLE[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const uint16_t INDICES[] = {0, 1, 2};
    const HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, TRIANGLE, 3, INDICES, 0);
    const HHandle geometry = (HHandle)geoset;
    const HGrMaterial material = MakeMaterial(GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR);
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleClose((HHandle)material);
    HandleClose(geometry);
    return model;
}

FrameSize Measured(FrameId id) {
    FrameSize size = {-1, -1};
    FrameMeasureUnbounded(&size, id);
    return size;
}

using CtlImgTest = frametest::FrameTest;

TEST_F(CtlImgTest, TheImageControlHoldsItsMaterialAndMeasuresToItsImage) {
    HGrMaterial material = MakeMaterial();
    const CtlImgImage image = {material, {0, 0, 0.5f, 0.5f}, 32, 24, {4, 2}};
    const FrameId img = CtlImgCreate(m_root, 0, 0, &image);
    // The control keeps its own reference: the caller may let go at once.
    HandleClose((HHandle)material);
    const FrameSize size = Measured(img);
    EXPECT_EQ(36, size.width);
    EXPECT_EQ(26, size.height);

    // The common wrapper: the whole texture at a size.
    material = MakeMaterial();
    CtlImgSetImage(img, material, nullptr, 16, 16);
    CtlImgSetImage(img, material, nullptr, 20, 10); // the same material again
    HandleClose((HHandle)material);
    EXPECT_EQ(20, Measured(img).width);

    CtlImgTransform scroll = {{1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0}, 0};
    CtlImgSetTransforms(img, 1, &scroll);
    CtlImgSetTransforms(img, 0, nullptr);
    EXPECT_DEATH(CtlImgSetTransforms(img, 2, nullptr),
                 "Assertion: !transforms.count \\|\\| transforms.entries");

    // No image: nothing to measure.
    CtlImgSetImage(img, nullptr, nullptr, 20, 10);
    EXPECT_EQ(0, Measured(img).width);
    FrameDestroy(img);
}

TEST_F(CtlImgTest, TheImageListControlShowsOneImageOfItsList) {
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, GR_TEXOP_LOAD, 0, Coord2u{24, 24});
    FrameImageListAllocImage(list);
    FrameImageListAllocImage(list);
    const FrameId ctl = CtlImageListCreate(m_root, 0, 0, list, 1);
    HandleClose((HHandle)list); // the control holds the list
    EXPECT_EQ(1u, CtlImageListGetIndex(ctl));
    CtlImageListSetIndex(ctl, 0);
    EXPECT_EQ(0u, CtlImageListGetIndex(ctl));
    EXPECT_EQ(24, Measured(ctl).width);

    HFrameImageList held = nullptr;
    uint32_t index = 9;
    CtlImageListGetImage(ctl, &held, &index);
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(0u, index);
    Coord2f dims = {0, 0};
    FrameImageListGetImageSize(&dims, held); // a live list, though the caller's handle is gone
    EXPECT_EQ(24, dims.x);

    HFrameImageList other = FrameImageListCreate(GR_FORMAT_ARGB8888, GR_TEXOP_LOAD, 0, Coord2u{8, 8});
    FrameImageListAllocImage(other);
    CtlImageListSetImage(ctl, other, 0);
    EXPECT_EQ(8, Measured(ctl).width);
    CtlImageListSetImage(ctl, nullptr, 0);
    CtlImageListGetImage(ctl, &held, nullptr);
    EXPECT_EQ(nullptr, held);
    HandleClose((HHandle)other);

    EXPECT_DEATH(FrameSendMessage(ctl, CTL_IMGLIST_MSG_GET_INDEX, nullptr, nullptr), "Assertion: index");
    EXPECT_DEATH(FrameSendMessage(ctl, CTL_IMGLIST_MSG_GET_IMAGE, nullptr, nullptr), "Assertion: reply\r?\n");
    // Created without a list: shows nothing until given one.
    const FrameId empty = FrameCreate(m_root, 0, 0, CtlImageListProc, 0, nullptr);
    CtlImageListGetImage(empty, &held, &index);
    EXPECT_EQ(nullptr, held);
}

TEST_F(CtlImgTest, TheDragModelControlIsADragFrameThatHoldsItsModel) {
    const HGrModel model = MakeModel();
    const FrameId drag = FrameCreateDragFrame(0, CtlDragModelProc, reinterpret_cast<uintptr_t>(model),
                                              FrameSize{32, 32}, FramePoint{16, 16});
    HandleClose((HHandle)model);
    EXPECT_TRUE(FrameIsDragFrame(drag));
    const HGrModel next = MakeModel();
    CtlDragModelSetModel(drag, next);
    HandleClose((HHandle)next);
    CtlDragModelSetModel(drag, nullptr);
    FrameDestroyDragFrame();
    EXPECT_FALSE(FrameExists(drag));
}

std::vector<std::string> s_loads;
HGrModel s_loaded;

// A screen's model view: loads the model files its view asks for.
int LoaderProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = Ctl3dModelProc;
        return 0;
    case CTL_3DMODEL_MSG_LOAD_MODEL: {
        const Ctl3dModelLoad& load = *static_cast<const Ctl3dModelLoad*>(msg);
        std::string name;
        for (const char16_t* c = load.filename; *c; ++c)
            name += (char)*c;
        s_loads.push_back(name);
        if (!s_loaded)
            return 0;
        *load.outModel = s_loaded;
        s_loaded = nullptr;
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

TEST_F(CtlImgTest, TheModelViewAsksTheClassesAboveToLoadItsModelFile) {
    s_loads.clear();
    s_loaded = MakeModel();
    const FrameId view = FrameCreate(m_root, 0, 0, LoaderProc, 0, nullptr);
    // The view draws in its viewport, which the frame system gives such frames.
    EXPECT_TRUE(FrameTestStyles(view, FRAME_STYLE_MOUSE_NORMALIZED));
    Ctl3dModelSetModel(view, u"Models\\Horse.mdl");
    Ctl3dModelSetModel(view, u"Models\\Cart.mdl"); // nothing loads it: no model
    EXPECT_EQ((std::vector<std::string>{"Models\\Horse.mdl", "Models\\Cart.mdl"}), s_loads);
    FrameDestroy(view); // releases the loaded model

    // Without a loader the view logs the file it could not show.
    const FrameId plain = Ctl3dModelCreate(m_root, 0, 0, nullptr);
    CTestLogCapture log;
    Ctl3dModelSetModel(plain, u"Models\\Tree.mdl");
    EXPECT_NE(std::string::npos, log.Text().find("no loader for the model file \"Models\\Tree.mdl\""));
}

TEST_F(CtlImgTest, TheModelViewKeepsItsCameraLightAndAnimation) {
    const HGrModel model = MakeModel();
    const FrameId view = Ctl3dModelCreate(m_root, 0, 0, model);
    HandleClose((HHandle)model);
    const float eye[3] = {0, -6, 2};
    const float target[3] = {0, 0, 1};
    const float down[3] = {0.5f, 0.5f, -1};
    Ctl3dModelSetCameraPos(view, eye);
    Ctl3dModelSetTarget(view, target);
    Ctl3dModelSetLight(view, down, 0xFFEEDD, 1.2f, 0x202040, 0.5f);
    Ctl3dModelPlayAnimation(view, 7, 1);
    Ctl3dModelAnimation animation = {};
    EXPECT_EQ(1, FrameSendMessage(view, CTL_3DMODEL_MSG_GET_ANIMATION, nullptr, &animation));
    EXPECT_EQ(7u, animation.sequenceId);
    EXPECT_EQ(1u, animation.flags);
    const HGrModel other = MakeModel();
    Ctl3dModelSetGrModel(view, other);
    HandleClose((HHandle)other);
    Ctl3dModelSetGrModel(view, nullptr);

    const float nowhere[3] = {NAN, 0, 0};
    EXPECT_DEATH(Ctl3dModelSetCameraPos(view, nowhere), "Assertion: src && IsFinite3\\(src\\)");
    EXPECT_DEATH(Ctl3dModelSetLight(view, nowhere, 0, 1, 0, 1), "Assertion: IsFinite3\\(value->direction\\)");
}

// The model view's drawing on the recording driver: its model drawn, lit by
// its own light alone, and the matrices the frame system set left as they were.
class CtlModelDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        ASSERT_TRUE(m_device);
        grtest::GetDriver().Clear();
    }
    void TearDown() override {
        ICtl3dModelRelease(&m_view);
        HandleCloseSafe((HHandle)m_device);
    }

    // The geosets drawn since the last call, with the light slots lighting each.
    std::vector<uint32_t> DrawnLightMasks() {
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<uint32_t> masks;
        for (const grtest::Record& batch : grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
            for (const grtest::Record& nested : batch.Nested()) {
                if (nested.type == DDI_CMD_DRAW_GEOSET)
                    masks.push_back(nested.Payload<DdiCmdDrawEntry>().lightMask);
            }
        }
        return masks;
    }

    HGrDevice m_device = nullptr;
    CCtl3dModelView m_view;
};

TEST_F(CtlModelDrawTest, TheModelIsDrawnLitByTheViewsLightAndTheMatricesAreRestored) {
    m_view.model = MakeModel();
    m_view.light = {{0, 0, -1}, 0xFF8000, 1, 0x000000, 0};
    const uint8_t worldRgb[3] = {0, 0, 255};
    const HGrLight world = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, worldRgb, 1); // the scene's light
    // The frame system draws with its screen projection loaded.
    const float screen[4] = {0, 0, 1024, 768};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, screen, 1);
    const GrMatrix projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const GrMatrix view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);

    ICtl3dModelDraw(&m_view, {0, 0, 200, 100});
    EXPECT_EQ(0, memcmp(&projection, GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), sizeof(GrMatrix)));
    EXPECT_EQ(0, memcmp(&view, GrTransformGetMatrix(GR_TRANSFORM_VIEW), sizeof(GrMatrix)));
    const std::vector<uint32_t> masks = DrawnLightMasks();
    ASSERT_EQ(1u, masks.size());
    // One light reaches the model: the view's orange one, not the world's blue.
    ASSERT_EQ(1, __builtin_popcount(masks[0]));
    bool orange = false;
    for (const grtest::Record& record : grtest::GetDriver().OfType(DDI_CMD_SET_LIGHT)) {
        const DdiCmdSetLight light = record.Payload<DdiCmdSetLight>();
        if (masks[0] == 1u << light.slot) {
            EXPECT_FLOAT_EQ(1, light.color[0]);
            EXPECT_NEAR(0.5f, light.color[1], 0.01f);
            EXPECT_FLOAT_EQ(0, light.color[2]);
            orange = true;
        }
    }
    EXPECT_TRUE(orange);
    HandleClose((HHandle)world);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);

    // Nothing to draw: no model, no size, or a camera on its target.
    grtest::GetDriver().Clear();
    ICtl3dModelDraw(&m_view, {10, 10, 10, 50});
    const float onTarget[3] = {0, 0, 1};
    memcpy(m_view.eye, onTarget, sizeof(onTarget));
    ICtl3dModelDraw(&m_view, {0, 0, 200, 100});
    EXPECT_TRUE(DrawnLightMasks().empty());
    // Looking straight down still draws.
    const float above[3] = {0, 0, 5};
    memcpy(m_view.eye, above, sizeof(above));
    ICtl3dModelDraw(&m_view, {0, 0, 200, 100});
    EXPECT_EQ(1u, DrawnLightMasks().size());
}

} // namespace
