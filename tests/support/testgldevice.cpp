// A graphics device of the layer on the real drawing driver.

#include "tests/support/testgldevice.h"

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grtransform.h"

namespace {

constexpr uint32_t TRANSFORMS[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};

} // namespace

void CTestGlDeviceTest::SetUp() {
    m_device = TestGlDeviceOpen(m_edge, m_height);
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
        GrTransformPush(t);
        GrTransformLoadIdentity(t);
    }
}

void CTestGlDeviceTest::PopTransforms() {
    for (const uint32_t t : TRANSFORMS)
        GrTransformPop(t, 1);
}

std::vector<uint32_t> CTestGlDeviceTest::ReadFrame(uint32_t width, uint32_t height) {
    std::vector<uint32_t> frame((size_t)m_edge * m_height);
    const Coord2u dims = {m_edge, m_height};
    EXPECT_TRUE(GrDeviceCaptureImage(m_device, GR_FORMAT_ARGB8888, &dims, frame.data()));
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y)
        pixels.insert(pixels.end(), frame.begin() + y * m_edge, frame.begin() + y * m_edge + width);
    return pixels;
}

TestGoldenImage CTestGlDeviceTest::CaptureFrame() {
    return TestGoldenImage{m_edge, m_height, ReadFrame(m_edge, m_height)};
}
