// A graphics device of the layer on the real drawing driver, for the tests
// of the layer and of what draws through it that hold their pictures to
// golden images (testgolden.h). Without a display the driver renders off
// screen through EGL, on llvmpipe where the machine has no graphics
// processor, so the same pictures come out on every test machine.
//
// The device's window, and so its back buffer, is edge x edge pixels, or
// width x height for a fixture that asks for a frame of other sides. Each
// test runs in a process of its own; the fixture puts the real driver in
// the place of the recording one that other tests of a binary use.
#pragma once

#include <gtest/gtest.h>

#include "engine/gr/grdevice.h"

#include "base/rtl/core/handle.h"

#include "tests/support/testglopen.h"
#include "tests/support/testgolden.h"

#include <cstdint>
#include <vector>

// What the device shows, read back: its window of width x height pixels
// (the sides it was opened with) as ARGB words, row by row from the top.
// A failed read-back fails the test and answers an image of zeros.
TestGoldenImage TestGlDeviceCapture(HGrDevice device, uint32_t width, uint32_t height);

class CTestGlDeviceTest : public ::testing::Test {
protected:
    explicit CTestGlDeviceTest(uint32_t edge) : m_edge(edge), m_height(edge) {}
    CTestGlDeviceTest(uint32_t width, uint32_t height) : m_edge(width), m_height(height) {}

    void SetUp() override;
    // Closes what the test kept, then the device.
    void TearDown() override;

    // Closed at the end of the test, before the device.
    template <class THandle>
    THandle Keep(THandle handle) {
        m_handles.push_back((HHandle)handle);
        return handle;
    }
    // Pushes the projection, view and world transforms as identities, and
    // pops them again: a test starts from a known camera and gives the
    // stacks back as it found them.
    void PushIdentityTransforms();
    void PopTransforms();
    // A camera at eye looking at target with its up along up, in a
    // perspective of the vertical field of view (radians) over the frame's
    // sides that reaches as far as far.
    void LookAt(const Coord3f& eye, const Coord3f& target, const Coord3f& up, float fieldOfView, float far);
    // The frame of the models drawn over background (ARGB), flushed, read
    // back and ended; a failed flush fails the test.
    TestGoldenImage DrawModels(uint32_t count, const HGrModel models[], uint32_t background);

    // The top left width x height pixels of what the device shows, as ARGB
    // words.
    std::vector<uint32_t> ReadFrame(uint32_t width, uint32_t height);
    // The whole frame, for a golden comparison.
    TestGoldenImage CaptureFrame();

    const uint32_t m_edge; // the width
    const uint32_t m_height;
    HGrDevice m_device = nullptr;
    std::vector<HHandle> m_handles;
};
