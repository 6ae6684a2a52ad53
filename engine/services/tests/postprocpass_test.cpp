// Post-process passes on the real driver: each pass over a small synthetic
// input, held against its formula worked out here in double precision. The
// targets hold 8 bits a channel and the samplers filter with a few bits of
// sub-texel precision, so each comparison states its tolerance in levels.

#include <gtest/gtest.h>

#include "engine/services/postproc.h"
#include "engine/services/postprocint.h"
#include "engine/services/postproctarget.h"

#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgfmt.h"
#include "tests/support/testgldevice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 64, H = 48;

// A frame or target as read back: channels 0..1, red, green, blue.
struct Rgb {
    double r, g, b;
};
Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(double k, Rgb a) {
    return {k * a.r, k * a.g, k * a.b};
}

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;

    Rgb At(int x, int y) const {
        x = std::clamp(x, 0, (int)width - 1);
        y = std::clamp(y, 0, (int)height - 1);
        return pixels[(size_t)y * width + x];
    }
    // Bilinear filtering at (sx, sy) in texel units from the first texel's
    // centre, clamped at the edges.
    Rgb Sample(double sx, double sy) const {
        const double fx = std::floor(sx), fy = std::floor(sy);
        const double ax = sx - fx, ay = sy - fy;
        const int x = (int)fx, y = (int)fy;
        return (1 - ay) * ((1 - ax) * At(x, y) + ax * At(x + 1, y)) +
               ay * ((1 - ax) * At(x, y + 1) + ax * At(x + 1, y + 1));
    }
};

Rgb FromArgb(uint32_t argb) {
    return {(argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0, (argb & 0xFF) / 255.0};
}

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
Rgb Clamp01(Rgb a) {
    return {Clamp01(a.r), Clamp01(a.g), Clamp01(a.b)};
}
double Luminance(Rgb a) {
    return 0.2125 * a.r + 0.7154 * a.g + 0.0721 * a.b;
}
// The constant a level becomes (kept inside the programs' 0..1 range).
double Level(double value) {
    return value * 0.98 + 0.008;
}

// The blur's four taps and their weights.
constexpr double kTapOffsets[4] = {-2.24766, -0.444672, 1.33924, 3};
constexpr double kTapWeights[4] = {0.147914, 0.487427, 0.328026, 0.0366328};

// The tint program on one pixel: saturation toward the luminance, the tint
// screening the bright and multiplying the dark parts, then the bloom.
Rgb Tinted(Rgb scene, Rgb bloom, double amount, double tintAmount, double saturation, const float tint[3]) {
    const double sat = Level(saturation);
    const double l = Luminance(scene);
    const Rgb s = sat * scene + (1 - sat) * Rgb{l, l, l};
    const double w = l * l;
    const double c[3] = {tint[0], tint[1], tint[2]};
    const double sv[3] = {s.r, s.g, s.b};
    const double bv[3] = {bloom.r, bloom.g, bloom.b};
    double out[3];
    for (int i = 0; i < 3; ++i) {
        const double m = sv[i] * c[i];
        const double screen = 1 - (1 - sv[i]) * (1 - c[i]);
        const double t = w * screen + (1 - w) * m;
        const double r = tintAmount * t + (1 - tintAmount) * sv[i];
        out[i] = Clamp01(r + Clamp01(2 * bv[i] * Level(amount)));
    }
    return {out[0], out[1], out[2]};
}

class PostProcPassTest : public CTestGlDeviceTest {
protected:
    PostProcPassTest() : CTestGlDeviceTest(W, H) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(CTestGlDeviceTest::SetUp());
        PostProcReset();
        PostProcDetectSupport();
        ASSERT_TRUE(PostProcIsSupported());
        ASSERT_TRUE(PostProcValidateTargets());
    }
    void TearDown() override {
        PostProcEndTargets();
        PostProcReset();
        CTestGlDeviceTest::TearDown();
    }

    // Draws a texture of the pixels (ARGB, top row first; the texture's
    // sides are powers of two, stretched over the frame) over the back
    // buffer and copies the frame into the scene target. What the frame
    // then holds is the scene the passes read.
    Image LoadScene(const std::function<uint32_t(uint32_t x, uint32_t y)>& pixel) {
        constexpr uint32_t SIDE = 64;
        std::vector<uint32_t> texels(SIDE * SIDE);
        for (uint32_t y = 0; y < SIDE; ++y)
            for (uint32_t x = 0; x < SIDE; ++x)
                texels[y * SIDE + x] = 0xFF000000u | pixel(x * W / SIDE, y * H / SIDE);
        void* bits[1] = {texels.data()};
        const HGrTexture texture =
            Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{SIDE, SIDE}, 1, GR_TEXTURE_NO_MIPMAPS));
        const uint32_t load = GR_TEXOP_LOAD;
        const HGrMaterial material =
            Keep(GrMaterialCreate(1, &texture, &load, nullptr, nullptr, nullptr, 0x3E0, 0));
        const float unit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const HGrModel quad = Keep(GrBuildQuadModel(unit, 0.0f, 1, material));
        PushIdentityTransforms();
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, unit, 1.0f);
        GrModelAttachFrustum(quad);
        GrModelSetTransform(quad, 0);
        PopTransforms();
        const uint32_t black = 0xFF000000u;
        PostProcBeginTarget(0, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrDeviceRenderModels(m_device, 1, &quad, 0);
        GrDeviceFlush(m_device);
        const Image frame = Frame();
        PostProcCopy(0, 3);
        return frame;
    }
    Image Frame() {
        Image image{W, H, {}};
        for (const uint32_t argb : ReadFrame(W, H))
            image.pixels.push_back(FromArgb(argb));
        return image;
    }
    // A quarter-size target, read through a copy onto the back buffer:
    // every fourth pixel there samples one texel at its centre.
    Image Quarter(uint32_t index) {
        PostProcCopy(index, 0);
        const Image frame = Frame();
        Image image{W / 4, H / 4, {}};
        for (uint32_t y = 0; y < H / 4; ++y)
            for (uint32_t x = 0; x < W / 4; ++x)
                image.pixels.push_back(frame.At((int)x * 4, (int)y * 4));
        return image;
    }
    void Fill(uint32_t index, uint32_t argb) {
        PostProcBeginTarget(index, GR_CLEAR_COLOR, &argb);
        PostProcEndTargets();
    }

    // Every pixel of actual against expected (x, y) within tolerance levels.
    static void ExpectImage(const Image& actual, const std::function<Rgb(int x, int y)>& expected,
                            double levels, const char* what) {
        SCOPED_TRACE(what);
        uint32_t misses = 0;
        for (int y = 0; y < (int)actual.height; ++y) {
            for (int x = 0; x < (int)actual.width; ++x) {
                const Rgb a = actual.At(x, y), e = expected(x, y);
                const double diff =
                    std::max({std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b)}) * 255;
                if (diff > levels && misses++ < 3) {
                    ADD_FAILURE() << "at " << x << "," << y << ": (" << a.r * 255 << " " << a.g * 255 << " "
                                  << a.b * 255 << ") expected (" << e.r * 255 << " " << e.g * 255 << " "
                                  << e.b * 255 << ")";
                }
            }
        }
        EXPECT_EQ(0u, misses);
    }
};

// A scene of every colour in steps, without large flat areas.
uint32_t Pattern(uint32_t x, uint32_t y) {
    const uint32_t r = (x * 37 + y * 11) & 0xFF, g = (x * 5 + y * 23) & 0xFF, b = (x * y * 7 + 40) & 0xFF;
    return r << 16 | g << 8 | b;
}

TEST_F(PostProcPassTest, TheCopyAndTheZoomFeedbackSampleTheSourceAsTheyShould) {
    const Image scene = LoadScene(Pattern);
    PostProcCopy(3, 0);
    ExpectImage(
        Frame(), [&](int x, int y) { return scene.At(x, y); }, 0.5, "copy");

    // Zoom 1 samples the source unscaled; the amount blends it over what the
    // target holds.
    const uint32_t grey = 0xFF608090u;
    const Rgb under = FromArgb(grey);
    struct Case {
        float amount, zoom;
        double levels;
    };
    // At 1.05 the 64 pixels read the central 95 % of the source, between
    // texels: the filter's sub-texel steps add a level.
    const Case cases[] = {{0.5f, 1.0f, 1.0}, {0.25f, 1.05f, 2.0}, {1.0f, 1.05f, 2.0}};
    for (const Case& c : cases) {
        PostProcBeginTarget(0, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &grey);
        PostProcZoomFeedback(3, 0, c.amount, c.zoom);
        const double scale = 2.0 - c.zoom, shift = (c.zoom - 1.0) / 2.0;
        ExpectImage(
            Frame(),
            [&](int x, int y) {
                const double sx = (x + 0.5) * scale + shift * W - 0.5;
                const double sy = (y + 0.5) * scale + shift * H - 0.5;
                return c.amount * scene.Sample(sx, sy) + (1 - c.amount) * under;
            },
            c.levels, ("zoom " + std::to_string(c.zoom) + " amount " + std::to_string(c.amount)).c_str());
    }
}

TEST_F(PostProcPassTest, TheBrightDownsampleAndTheBlursFollowTheirFormulas) {
    const Image scene = LoadScene(Pattern);
    PostProcBrightDownsample(3, 1);
    const Image bright = Quarter(1);
    ExpectImage(
        bright,
        [&](int x, int y) {
            Rgb sum = {0, 0, 0};
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    sum = sum + scene.At(4 * x + dx, 4 * y + dy);
            const Rgb mean = (1.0 / 16) * sum;
            return Luminance(mean) * mean;
        },
        2.0, "bright downsample");

    // The weights add up to 1, and the taps lie unevenly about the texel.
    double total = 0, centre = 0;
    for (int i = 0; i < 4; ++i) {
        total += kTapWeights[i];
        centre += kTapWeights[i] * kTapOffsets[i];
    }
    EXPECT_NEAR(1.0, total, 1e-6);
    EXPECT_NEAR(0.0, centre, 1e-4);

    struct Case {
        bool horizontal;
        float width;
    };
    const Case cases[] = {{true, 1.0f}, {false, 1.0f}, {true, 2.0f}, {false, 0.5f}};
    for (const Case& c : cases) {
        if (c.horizontal)
            PostProcBlurH(1, 2, c.width);
        else
            PostProcBlurV(1, 2, c.width);
        ExpectImage(
            Quarter(2),
            [&](int x, int y) {
                Rgb sum = {0, 0, 0};
                for (int i = 0; i < 4; ++i) {
                    const double o = kTapOffsets[i] * c.width;
                    sum = sum +
                          kTapWeights[i] * (c.horizontal ? bright.Sample(x + o, y) : bright.Sample(x, y + o));
                }
                return sum;
            },
            1.5,
            (std::string(c.horizontal ? "horizontal" : "vertical") + " width " + std::to_string(c.width))
                .c_str());
    }
}

TEST_F(PostProcPassTest, TheCombinesAddScreenSaturateAndTint) {
    const Image scene = LoadScene(Pattern);
    const uint32_t bloomArgb = 0xFF604020u;
    const Rgb bloom = FromArgb(bloomArgb);
    Fill(1, bloomArgb);
    const float tint[3] = {1.0f, 0.5f, 0.25f};
    const float white[3] = {1.0f, 1.0f, 1.0f};

    struct Case {
        const char* title;
        std::function<void()> run;
        std::function<Rgb(Rgb scene)> expected;
    };
    const Case cases[] = {
        {"added bloom", [] { PostProcBloomCombine(3, 1, 0, 0.3f); },
         [&](Rgb s) { return Clamp01(s + Clamp01(2 * Level(0.3)) * bloom); }},
        {"screen-blended bloom", [] { PostProcBloomScreen(3, 1, 0, 0.3f); },
         [&](Rgb s) {
             const Rgb b = Clamp01(2 * Level(0.3) * bloom);
             return Rgb{1 - (1 - b.r) * (1 - s.r), 1 - (1 - b.g) * (1 - s.g), 1 - (1 - b.b) * (1 - s.b)};
         }},
        {"saturation 0.3", [] { PostProcBloomSaturate(3, 1, 0, 0.2f, 0.3f); },
         [&](Rgb s) {
             const double k = Level(0.3), l = Luminance(s);
             return Clamp01(k * s + (1 - k) * Rgb{l, l, l} + 2 * Level(0.2) * bloom);
         }},
        {"tint", [&] { PostProcBloomSaturateTint(3, 1, 0, 0.2f, 0.6f, 0.5f, tint); },
         [&](Rgb s) { return Tinted(s, bloom, 0.2, 0.6, 0.5, tint); }},
        {"grey with a full tint", [&] { PostProcBloomSaturateTint(3, 1, 0, 0.0f, 1.0f, 0.0f, tint); },
         [&](Rgb s) { return Tinted(s, bloom, 0.0, 1.0, 0.0, tint); }},
        {"a white tint of no amount", [&] { PostProcBloomSaturateTint(3, 1, 0, 0.1f, 0.0f, 1.0f, white); },
         [&](Rgb s) { return Tinted(s, bloom, 0.1, 0.0, 1.0, white); }},
    };
    for (const Case& c : cases) {
        c.run();
        ExpectImage(
            Frame(), [&](int x, int y) { return c.expected(scene.At(x, y)); }, 1.5, c.title);
    }
}

// The distortion moves the grid's vertices and keeps their texture
// coordinates: over a smooth ramp, the pixel where a vertex lands shows the
// colour of the vertex's resting place.
TEST_F(PostProcPassTest, TheDistortionMovesTheGridByItsWaves) {
    const Image scene = LoadScene(
        [](uint32_t x, uint32_t y) { return (x * 255 / (W - 1)) << 16 | (y * 255 / (H - 1)) << 8 | 0x80; });
    Fill(1, 0xFF000000u);
    const float tint[3] = {0.8f, 0.9f, 1.0f};
    PostProcBloomSaturateTint(3, 1, 0, 0.0f, 0.3f, 0.9f, tint);
    const Image still = Frame();
    // No amplitude: the grid draws what the tint pass draws.
    PostProcDistort(3, 1, 0, 0.0f, 0.3f, 0.9f, tint, 0.0f, 2.0f, 0.7f);
    ExpectImage(
        Frame(), [&](int x, int y) { return still.At(x, y); }, 1.0, "flat");

    const double amplitude = 0.05, frequency = 2.0, time = 0.7;
    PostProcDistort(3, 1, 0, 0.0f, 0.3f, 0.9f, tint, (float)amplitude, (float)frequency, (float)time);
    const Image warped = Frame();
    const double pi = 3.14159265358979, root2 = std::sqrt(2.0);
    uint32_t moved = 0;
    for (int j = 2; j < 39; j += 6) {
        for (int i = 2; i < 39; i += 6) {
            const double vx = i / 39.0, vy = j / 39.0;
            const double px = vx - 0.5, py = vy - 0.5, r = std::sqrt(px * px + py * py);
            const double f = frequency * pi;
            const double s0 = amplitude * std::sin(f * r + time);
            const double s1 = amplitude * std::sin(f * root2 * (px + py) + time);
            const double s2 = amplitude * std::sin(f * root2 * (py - px) + time);
            const double ox = px / r * s0 + root2 * (s1 - s2), oy = py / r * s0 + root2 * (s1 + s2);
            const double e =
                std::min(10 * std::min(vx, 1 - vx), 1.0) * std::min(10 * std::min(vy, 1 - vy), 1.0);
            const double dx = ox * e / 3 * W, dy = oy * e / 3 * H;
            // The pixel nearest the moved vertex, and where the texture is
            // read there: the warp is nearly a shift that close to a vertex.
            const int x = (int)std::lround(vx * W + dx), y = (int)std::lround(vy * H + dy);
            moved += std::abs(dx) >= 1.5 || std::abs(dy) >= 1.5;
            const Rgb expected = still.Sample(x - dx, y - dy);
            const Rgb actual = warped.At(x, y);
            EXPECT_NEAR(expected.r * 255, actual.r * 255, 2.5) << "vertex " << i << "," << j;
            EXPECT_NEAR(expected.g * 255, actual.g * 255, 2.5) << "vertex " << i << "," << j;
        }
    }
    // The waves move a good share of the vertices looked at by pixels, not
    // fractions (the edges' vertices stay put).
    EXPECT_GE(moved, 15u);
}

} // namespace
