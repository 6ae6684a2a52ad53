// The camera and the drawing step of the layer's golden tests of effects
// (clouds, lightning, streaks): a frame of edge x edge pixels looking along
// +z from the origin with a 60-degree field of view, and one model of one
// geometry drawn over a plain background.
#pragma once

#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "tests/support/testgldevice.h"

#include "base/rtl/random.h"

#include <cstdint>

class CGrSceneTest : public CTestGlDeviceTest {
protected:
    explicit CGrSceneTest(uint32_t edge) : CTestGlDeviceTest(edge) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 3.14159265f / 3, 50.0f, 1.0f,
                               GR_PERSPECTIVE_VERTICAL);
        // The effects' generators start from a fixed seed: the same picture
        // every run.
        RandomRandSeed(1);
    }
    void TearDown() override {
        PopTransforms();
        CTestGlDeviceTest::TearDown();
    }

    // The geometry in a model of the material, drawn over background.
    TestGoldenImage DrawGeometry(HHandle geometry, HGrMaterial material, uint32_t background) {
        const HGrModel model = Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr));
        GrModelSetTransform(model, 0);
        GrModelAttachFrustum(model);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        return CaptureFrame();
    }
};
