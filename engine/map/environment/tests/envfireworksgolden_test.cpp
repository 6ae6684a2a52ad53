// A firework show on the real driver: one frame of a show at a fixed seed
// and time, seen from the eye towards the far half of the horizon where
// every burst lies, held to a golden image.

#include "engine/map/environment/envfireworks.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/random.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testgldevice.h"
#include "tests/support/testgolden.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 160;
constexpr uint32_t HEIGHT = 120;
constexpr uint32_t BACKGROUND = 0xFF000818u;
constexpr float FIELD_OF_VIEW = 0.9f; // radians, vertical
const Coord3f kLookAt = {12000.0f, -4000.0f, -10500.0f};
constexpr float FAR_DISTANCE = 60000.0f;
constexpr uint32_t TEXTURE_EDGE = 32;
constexpr float FRAME_SECONDS = 1.0f / 30.0f;
// The first rockets burst 0.8 seconds ago.
constexpr uint32_t FRAMES = 54;

// A round spot of the colour, its alpha falling from the centre to nothing
// at the rim; written as the DDS file the archive would hold.
std::string SpotTexture(uint32_t rgb) {
    std::vector<uint32_t> texels(TEXTURE_EDGE * TEXTURE_EDGE);
    const float half = TEXTURE_EDGE / 2.0f;
    for (uint32_t y = 0; y < TEXTURE_EDGE; ++y) {
        for (uint32_t x = 0; x < TEXTURE_EDGE; ++x) {
            const float dx = ((float)x + 0.5f - half) / half, dy = ((float)y + 0.5f - half) / half;
            const float rim = 1.0f - std::sqrt(dx * dx + dy * dy);
            const uint32_t alpha = rim > 0.0f ? (uint32_t)(255.0f * rim) : 0u;
            texels[y * TEXTURE_EDGE + x] = alpha << 24 | rgb;
        }
    }
    const void* bits[1] = {texels.data()};
    TArray<uint8_t> file;
    EXPECT_TRUE(ImgDdsEncode(bits, nullptr, GR_FORMAT_ARGB8888, {TEXTURE_EDGE, TEXTURE_EDGE}, 1, &file));
    return std::string(file.begin(), file.end());
}

class EnvFireworksGolden : public CTestGlDeviceTest {
protected:
    EnvFireworksGolden() : CTestGlDeviceTest(WIDTH, HEIGHT) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PushIdentityTransforms();
    }
    void TearDown() override {
        EnvFireworksDestroy(m_show);
        PopTransforms();
        CTestGlDeviceTest::TearDown();
    }

    // Looking east and high up, where this seed's bursts are.
    TestGoldenImage Draw() {
        LookAt({0.0f, 0.0f, 0.0f}, kLookAt, {0.0f, 0.0f, -1.0f}, FIELD_OF_VIEW, FAR_DISTANCE);
        TArray<HGrModel> models;
        EnvFireworksRender(m_show, &models);
        GrModelsAttachFrustum(models.Count(), models.Data());
        GrModelsAttachCurrentLights(models.Count(), models.Data());
        return DrawModels(models.Count(), models.Data(), BACKGROUND);
    }

    EnvFireworks* m_show = nullptr;
};

TEST_F(EnvFireworksGolden, AShowAtAFixedSeedAndTime) {
    std::u16string names[ENV_FW_KINDS];
    const uint32_t colors[ENV_FW_KINDS] = {0xFFFFFF, 0xFFFFFF, 0xA0A0B0, 0xFFFFFF};
    const char* const stems[ENV_FW_KINDS] = {"ring", "sphere", "smoke", "spare"};
    const char16_t* textures[ENV_FW_KINDS];
    for (uint32_t kind = 0; kind < ENV_FW_KINDS; ++kind) {
        names[kind] = TestMakeFile(TestUniqueName(stems[kind], "dds"), SpotTexture(colors[kind]));
        textures[kind] = names[kind].c_str();
    }
    RandomSeed(0x5EED, 0xF1BE);
    m_show = EnvFireworksCreate(textures, nullptr, 0);
    const float length = std::sqrt(kLookAt.x * kLookAt.x + kLookAt.y * kLookAt.y + kLookAt.z * kLookAt.z);
    const Coord3f view = {kLookAt.x / length, kLookAt.y / length, kLookAt.z / length};
    for (uint32_t frame = 0; frame < FRAMES; ++frame)
        EnvFireworksUpdate(m_show, FRAME_SECONDS, {0, 0, 0}, view);
    EXPECT_LT(0u, m_show->particles[ENV_FW_KIND_RING].Count());
    EXPECT_LT(0u, m_show->particles[ENV_FW_KIND_SMOKE].Count());
    // The textures decode over a few frames: the picture holds still once
    // they are in.
    std::vector<uint32_t> last;
    TestGoldenImage image;
    EXPECT_TRUE(TestWaitUntil([&] {
        image = Draw();
        const bool still = image.pixels == last;
        last = image.pixels;
        return still;
    }));
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "fireworks_frame", image, {30, 48}));
}

} // namespace
