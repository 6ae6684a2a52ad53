// A graphics device of the layer on the real drawing driver.

#include "tests/support/testgldevice.h"

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grtransform.h"

namespace {

// The push and the pop walk this same list, so each stack gives back exactly the one level it
// gained.
constexpr uint32_t TRANSFORMS[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};

} // namespace

TestGoldenImage TestGlDeviceCapture(HGrDevice device, uint32_t width, uint32_t height) {
    TestGoldenImage image = {width, height, std::vector<uint32_t>((size_t)width * height)};
    const Coord2u dims = {width, height};
    EXPECT_TRUE(GrDeviceCaptureImage(device, GR_FORMAT_ARGB8888, &dims, image.pixels.data()));
    return image;
}

void CTestGlDeviceTest::SetUp() {
    m_device = TestGlDeviceOpen(m_edge, m_height);
    // A failure here skips the test's body, but TearDown still runs, then with a null m_device.
    ASSERT_TRUE(m_device);
}

void CTestGlDeviceTest::TearDown() {
    for (HHandle handle : m_handles)
        HandleClose(handle);
    m_handles.clear();
    HandleCloseSafe((HHandle)m_device);
}

void CTestGlDeviceTest::PushIdentityTransforms() {
    for (const uint32_t t : TRANSFORMS) {
        // The push comes first, so the identity overwrites the new level and not the caller's
        // matrix.
        GrTransformPush(t);
        GrTransformLoadIdentity(t);
    }
}

void CTestGlDeviceTest::PopTransforms() {
    for (const uint32_t t : TRANSFORMS)
        GrTransformPop(t, 1);
}

void CTestGlDeviceTest::LookAt(const Coord3f& eye, const Coord3f& target, const Coord3f& up,
                               float fieldOfView, float far) {
    // Overwrites the current projection and view, leaving the world transform alone. Call it
    // between PushIdentityTransforms and PopTransforms to keep the outer camera.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    // The sides are cast before dividing: 640 x 480 gives 1.33, where integer division would give
    // 1.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fieldOfView, far, (float)m_edge / (float)m_height,
                           GR_PERSPECTIVE_VERTICAL);
    const float from[3] = {eye.x, eye.y, eye.z};
    const float to[3] = {target.x, target.y, target.z};
    const float upward[3] = {up.x, up.y, up.z};
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, to, upward);
}

TestGoldenImage CTestGlDeviceTest::DrawModels(uint32_t count, const HGrModel models[], uint32_t background) {
    // Depth is cleared along with colour, so what an earlier frame drew cannot hide these models.
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
    GrDeviceRenderModels(m_device, count, models, 0);
    // The picture is read after the flush and before the frame ends. EXPECT, unlike ASSERT, lets
    // the frame end even when the flush failed.
    EXPECT_TRUE(GrDeviceFlush(m_device));
    const TestGoldenImage image = CaptureFrame();
    GrDeviceEndFrame(m_device);
    return image;
}

std::vector<uint32_t> CTestGlDeviceTest::ReadFrame(uint32_t width, uint32_t height) {
    // Reads back the whole frame and cuts it down; sides larger than the frame fail the test and
    // give an empty list.
    return TestGoldenCrop(CaptureFrame(), 0, 0, width, height).pixels;
}

TestGoldenImage CTestGlDeviceTest::CaptureFrame() {
    return TestGlDeviceCapture(m_device, m_edge, m_height);
}
