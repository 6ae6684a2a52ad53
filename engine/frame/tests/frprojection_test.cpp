// FrameSetProjection over the recording driver: the perspective a frame's
// three-dimensional view is drawn with follows its clip rectangle and the
// kind of angle asked for. The frames clip to their client rectangle, as
// frames that draw such views do (FRAME_STYLE_MOUSE_NORMALIZED).

#include <gtest/gtest.h>

#include "engine/frame/frapi.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

#include "tests/support/grtestdriver.h"
#include "tests/support/testframe.h"

#include "base/rtl/core/handle.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float FOV = 1.2f;
constexpr float FAR = 500.0f;

class FrameProjectionTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_device = grtest::CreateDevice();
        ASSERT_TRUE(m_device);
        const uint32_t color = 0xFFFFFFFF;
        const HGrMaterial material = GrBuildColorMaterial(&color);
        const float rect[4] = {-1, -1, 1, 1};
        m_model = GrBuildQuadModel(rect, 10, 0, material);
        HandleClose((HHandle)material);
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    }
    void TearDown() override {
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        HandleCloseSafe((HHandle)m_model);
        HandleCloseSafe((HHandle)m_device);
        FrameTest::TearDown();
    }

    // Draws the model with the current transforms; the projection the driver
    // was handed for it, in the driver's form (x and y scales on the diagonal).
    void DrawnProjection(float projection[4][4]) {
        grtest::GetDriver().Clear();
        GrModelAttachFrustum(m_model);
        GrDeviceRenderModels(nullptr, 1, &m_model, 0);
        ASSERT_TRUE(GrDeviceFlush(m_device));
        uint32_t frustumId = 0;
        for (const grtest::Record& batch : grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
            for (const grtest::Record& nested : batch.Nested()) {
                if (nested.type == DDI_CMD_DRAW_GEOSET)
                    frustumId = nested.Payload<DdiCmdDrawEntry>().frustumId;
            }
        }
        ASSERT_NE(0u, frustumId);
        float view[4][4], eye[3];
        grtest::GetDriver().callbacks.frustumGetMatrices(frustumId, view, projection, eye);
    }

    HGrDevice m_device = nullptr;
    HGrModel m_model = nullptr;
};

} // namespace

// The angle is the diagonal of a 4:3 view, turned into the kind asked for;
// the aspect is the clip rectangle's, which a parent may cut short.
TEST_F(FrameProjectionTest, ThePerspectiveFollowsTheClipRectangleAndTheKindOfAngle) {
    const float t = std::tan(FOV / 2);
    struct Case {
        const char* name;
        FramePoint pos;
        EGrPerspectiveType mode;
        float aspect;     // of the clip rectangle
        float halfHeight; // tangent of the half vertical angle
    } const kCases[] = {
        // 1.5 is below the widest view a diagonal angle spans (16:9).
        {"diagonal", {10, 20}, GR_PERSPECTIVE_DIAGONAL, 1.5f, t / std::sqrt(1.5f * 1.5f + 1)},
        {"horizontal", {10, 20}, GR_PERSPECTIVE_HORIZONTAL, 1.5f, t * 4 / 5 / 1.5f},
        {"vertical", {10, 20}, GR_PERSPECTIVE_VERTICAL, 1.5f, t * 3 / 5},
        // Half the frame beyond the screen's right edge.
        {"clipped", {1024 - 75, 20}, GR_PERSPECTIVE_VERTICAL, 0.75f, t * 3 / 5},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const FrameId frame = Place(m_root, c.pos, {150, 100}, FRAME_STYLE_MOUSE_NORMALIZED);
        FrameLayoutPass();
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        FrameSetProjection(frame, FOV, FAR, c.mode);
        float projection[4][4];
        DrawnProjection(projection);
        EXPECT_NEAR(1 / c.halfHeight, projection[1][1], 1e-4f);
        EXPECT_NEAR(1 / (c.halfHeight * c.aspect), projection[0][0], 1e-4f);
        FrameDestroy(frame);
    }
}

// Without a clip rectangle the projection is left at the identity.
TEST_F(FrameProjectionTest, AFrameWithoutAClipRectangleLeavesTheIdentity) {
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    const GrMatrix identity = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    const FrameId offScreen = Place(m_root, {2000, 20}, {150, 100}, FRAME_STYLE_MOUSE_NORMALIZED);
    FrameLayoutPass();
    FrameRect clip;
    FrameGetClipRect(&clip, offScreen);
    ASSERT_FALSE(clip.x0 < clip.x1 && clip.y0 < clip.y1);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, FOV, FAR, 1.0f, GR_PERSPECTIVE_VERTICAL);
    FrameSetProjection(offScreen, FOV, FAR, GR_PERSPECTIVE_VERTICAL);
    EXPECT_EQ(0, memcmp(&identity, GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), sizeof(GrMatrix)));
}

TEST_F(FrameProjectionTest, ArgumentsAreAsserted) {
    const FrameId frame = Place(m_root, {10, 20}, {150, 100});
    EXPECT_DEATH(FrameSetProjection(0, FOV, FAR, GR_PERSPECTIVE_DIAGONAL), "Assertion: frameId\r?\n");
    EXPECT_DEATH(FrameSetProjection(frame, 0.0f, FAR, GR_PERSPECTIVE_DIAGONAL), "Assertion: fov > 0.0f");
    EXPECT_DEATH(FrameSetProjection(frame, FOV, -1.0f, GR_PERSPECTIVE_DIAGONAL), "Assertion: zFar > 0.0f");
}
