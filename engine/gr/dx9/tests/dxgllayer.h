// The fixtures of tests that draw on the headless GL binding: a device of
// the binding alone, and the test kit's device of the graphics layer on
// this driver (testgldevice.h) with the driver's own context of it.
#pragma once

#include <gtest/gtest.h>

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxint.h"
#include "engine/gr/grdevice.h"

#include "tests/support/testgldevice.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A device of the real binding on a hidden edge x edge window, for the
// tests of the binding itself.
class CDxGlBindingTest : public ::testing::Test {
protected:
    void StartDevice(const char title[], uint32_t edge, bool withDepth) {
        m_binding = IDxBindCreateGl();
        ASSERT_TRUE(m_binding);
        m_window = m_binding->CreateGameWindow(title, DxRect{0, 0, (int32_t)edge, (int32_t)edge}, nullptr);
        ASSERT_NE(0u, m_window);
        m_params.width = edge;
        m_params.height = edge;
        m_params.format = DXFMT_X8R8G8B8;
        m_params.backBufferCount = 1;
        m_params.window = m_window;
        m_params.windowed = true;
        m_params.autoDepthStencil = withDepth;
        m_params.depthFormat = withDepth ? DXFMT_D24S8 : DXFMT_UNKNOWN;
        ASSERT_EQ(DX_OK, m_binding->CreateDevice(0, DXCREATE_HARDWARE_VERTEXPROCESSING, m_params, &m_device));
    }
    // Pixel (x, y) of a render target of the device, ARGB.
    uint32_t ReadTargetPixel(IDxSurface* target, uint32_t x, uint32_t y) {
        DxSurfaceDesc desc = {};
        target->GetDesc(&desc);
        IDxSurface* copy = nullptr;
        EXPECT_EQ(DX_OK,
                  m_device->CreateOffscreenPlainSurface(desc.width, desc.height, DXFMT_A8R8G8B8, &copy));
        if (!copy)
            return 0;
        EXPECT_EQ(DX_OK, m_device->GetRenderTargetData(target, copy));
        DxLockedRect locked = {};
        EXPECT_EQ(DX_OK, copy->LockRect(&locked, nullptr, DXLOCK_READONLY));
        uint32_t argb = 0;
        memcpy(&argb, (const uint8_t*)locked.bits + y * locked.pitch + 4 * x, 4);
        copy->UnlockRect();
        copy->Release();
        return argb;
    }
    // The device and its window go; what the test made on the device must
    // be released first.
    void TearDown() override {
        if (m_device)
            m_device->Release();
        m_device = nullptr;
        if (m_window)
            m_binding->DestroyGameWindow(m_window);
        m_window = 0;
    }

    IDxBinding* m_binding = nullptr;
    uint32_t m_window = 0;
    DxPresentParams m_params = {};
    IDxDevice* m_device = nullptr;
};

// A binding device drawing into an 8 x 8 ARGB render target; Centre() is
// its middle pixel.
class CDxGlTargetTest : public CDxGlBindingTest {
protected:
    void StartTarget(const char title[]) {
        ASSERT_NO_FATAL_FAILURE(StartDevice(title, 8, false));
        ASSERT_EQ(DX_OK, m_device->CreateRenderTarget(8, 8, DXFMT_A8R8G8B8, &m_target));
        ASSERT_EQ(DX_OK, m_device->SetRenderTarget(0, m_target));
    }
    void TearDown() override {
        if (m_target)
            m_target->Release();
        m_target = nullptr;
        CDxGlBindingTest::TearDown();
    }
    uint32_t Centre() { return ReadTargetPixel(m_target, 4, 4); }

    IDxSurface* m_target = nullptr;
};

// The kit's device of the layer on this driver, 64 pixels square, with the
// driver's context of that device at hand.
class CDxGlLayerTest : public CTestGlDeviceTest {
protected:
    static constexpr uint32_t EDGE = 64;

    CDxGlLayerTest() : CTestGlDeviceTest(EDGE) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        for (uint32_t index = 0; !m_context && index < 8; ++index)
            m_context = IDxContextGet(index);
        ASSERT_TRUE(m_context);
        ASSERT_TRUE(m_context->device);
    }
    // At once, on the binding's device: not queued for the layer's flush.
    void ClearFrame(uint32_t argb) {
        EXPECT_EQ(DX_OK, m_context->device->Clear(DXCLEAR_TARGET | DXCLEAR_ZBUFFER, argb, 1.0f, 0));
    }

    DxContext* m_context = nullptr;
};

// The layer fixture with the projection, view and world transforms pushed as
// identities for the test and popped after it.
class CDxGlTransformTest : public CDxGlLayerTest {
protected:
    void SetUp() override {
        CDxGlLayerTest::SetUp();
        PushIdentityTransforms();
    }
    void TearDown() override {
        PopTransforms();
        CDxGlLayerTest::TearDown();
    }
};
