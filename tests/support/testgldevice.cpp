// A graphics device of the layer on the real drawing driver.

#include "tests/support/testgldevice.h"

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grtransform.h"

namespace {

constexpr uint32_t TRANSFORMS[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};

} // namespace

HGrDevice TestGlDeviceOpen(uint32_t width, uint32_t height, DdiExecuteProc execute) {
    GrDdiSetInterface(DDI_INTERFACE_DX9, execute);
    const HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device)
        return nullptr;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, (int32_t)width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, (int32_t)height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (!GrDeviceFlush(device)) {
        HandleClose((HHandle)device);
        return nullptr;
    }
    return device;
}

HGrDevice TestGlDeviceOpen(uint32_t width, uint32_t height) {
    return TestGlDeviceOpen(width, height, DxDdiExecute);
}

void CTestGlDeviceTest::SetUp() {
    m_device = TestGlDeviceOpen(m_edge, m_edge);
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
    std::vector<uint32_t> frame((size_t)m_edge * m_edge);
    const Coord2u dims = {m_edge, m_edge};
    EXPECT_TRUE(GrDeviceCaptureImage(m_device, GR_FORMAT_ARGB8888, &dims, frame.data()));
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < height; ++y)
        pixels.insert(pixels.end(), frame.begin() + y * m_edge, frame.begin() + y * m_edge + width);
    return pixels;
}

TestGoldenImage CTestGlDeviceTest::CaptureFrame() {
    return TestGoldenImage{m_edge, m_edge, ReadFrame(m_edge, m_edge)};
}
