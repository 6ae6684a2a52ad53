// The filter bank's kernels against the standard's transforms written out
// directly in double precision, and the vector variant against the portable
// one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3seam.h"

namespace {

const double PI = 3.14159265358979323846;

class Mp3Kernel : public ::testing::Test {
protected:
    // Runs before each test, so no kernel is called ahead of the startup.
    void SetUp() override { Mp3Startup(); }
    // Each test gets a new fixture and so a generator restarted from the same seed; its inputs do
    // not depend on which tests ran before.
    std::mt19937 m_random{1234};
    float Next() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(m_random); }
};

TEST_F(Mp3Kernel, WindowRowsFollowTheirFormulasAndOverlapToUnity) {
    for (int i = 0; i < 36; ++i) {
        const double normal = sin((i + 0.5) * PI / 36);
        EXPECT_NEAR(IMp3ImdctWindow(0)[i], normal, 1e-7);
        // The start window is the long rise, a flat 1, a short fall and zeros: entry 24 is sin(6.5
        // * PI / 12) = 0.991, entry 29 is 0.131, and 30 to 35 are 0. The stop window is its mirror
        // image, stop[i] = start[35 - i].
        const double start = i < 18 ? normal : i < 24 ? 1 : i < 30 ? sin((i - 18 + 0.5) * PI / 12) : 0;
        const double stop = i < 6 ? 0 : i < 12 ? sin((i - 6 + 0.5) * PI / 12) : i < 18 ? 1 : normal;
        EXPECT_NEAR(IMp3ImdctWindow(1)[i], start, 1e-7) << i;
        EXPECT_NEAR(IMp3ImdctWindow(3)[i], stop, 1e-7) << i;
    }
    // A window's tail and the next block's head must add in power to one,
    // or the overlap-add does not reconstruct.
    for (int i = 0; i < 18; ++i) {
        const double a = IMp3ImdctWindow(0)[18 + i];
        const double b = IMp3ImdctWindow(0)[i];
        EXPECT_NEAR(a * a + b * b, 1.0, 1e-6);
        // A start block is followed by short blocks and a stop block ends them, but the two shapes
        // also complement each other directly: at i = 6 they are 0.991 and 0.131, whose squares
        // add to 1.
        const double start = IMp3ImdctWindow(1)[18 + i];
        const double stop = IMp3ImdctWindow(3)[i];
        EXPECT_NEAR(start * start + stop * stop, 1.0, 1e-6);
    }
}

TEST_F(Mp3Kernel, MatrixingGivesTheStandardsSixtyFourValues) {
    float subbands[32];
    for (float& value : subbands) {
        value = Next();
    }
    float v[64];
    IMp3Matrix(subbands, v);
    for (int i = 0; i < 64; ++i) {
        double expected = 0;
        for (int k = 0; k < 32; ++k) {
            expected += cos((16 + i) * (2 * k + 1) * PI / 64) * subbands[k];
        }
        EXPECT_NEAR(v[i], expected, 1e-4) << i;
    }
}

TEST_F(Mp3Kernel, LongTransformIsTheWindowedImdctWithOverlapAdd) {
    // Type 2 is absent because short blocks have their own transform, tested below.
    for (unsigned blockType : {0u, 1u, 3u}) {
        SCOPED_TRACE(blockType);
        float in[18];
        float overlap[18];
        float before[18];
        for (int i = 0; i < 18; ++i) {
            in[i] = Next();
            // The call replaces the overlap with this block's tail, so the old contents are kept
            // for the expected sums.
            overlap[i] = before[i] = Next();
        }
        float out[18];
        IMp3ImdctLong(in, overlap, out, blockType);
        for (int i = 0; i < 36; ++i) {
            double x = 0;
            for (int k = 0; k < 18; ++k) {
                x += in[k] * cos(PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
            }
            const double z = x * IMp3ImdctWindow(blockType)[i];
            // The first 18 windowed values complete the previous block and become output; the last
            // 18 are stored without any addition for the next call.
            if (i < 18) {
                EXPECT_NEAR(out[i], z + before[i], 1e-4) << i;
            } else {
                EXPECT_NEAR(overlap[i - 18], z, 1e-4) << i;
            }
        }
    }
}

TEST_F(Mp3Kernel, ShortTransformOverlapsThreeWindowedBlocks) {
    float in[18];
    float overlap[18];
    float before[18];
    for (int i = 0; i < 18; ++i) {
        in[i] = Next();
        overlap[i] = before[i] = Next();
    }
    float out[18];
    IMp3ImdctShort(in, overlap, out);
    double z[36] = {};
    for (int w = 0; w < 3; ++w) {
        for (int i = 0; i < 12; ++i) {
            double y = 0;
            for (int k = 0; k < 6; ++k) {
                // The input holds the six lines of one window together, then the next window's,
                // not interleaved by frequency.
                y += in[w * 6 + k] * cos(PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
            }
            // The windows cover 6 to 17, 12 to 23 and 18 to 29, each overlapping the next by six.
            // Entries 0 to 5 and 30 to 35 stay zero, so out[0..5] is just the old overlap and
            // overlap[12..17] ends up zero.
            z[6 + 6 * w + i] += y * sin((i + 0.5) * PI / 12);
        }
    }
    for (int i = 0; i < 18; ++i) {
        EXPECT_NEAR(out[i], z[i] + before[i], 1e-4) << i;
        EXPECT_NEAR(overlap[i], z[18 + i], 1e-4) << i;
    }
}

TEST_F(Mp3Kernel, AliasReductionIsTheStandardsButterflies) {
    static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    std::vector<float> spectrum(576);
    for (float& value : spectrum) {
        value = Next();
    }
    std::vector<double> expected(spectrum.begin(), spectrum.end());
    for (int sb = 1; sb < 32; ++sb) {
        for (int i = 0; i < 8; ++i) {
            // cs and ca are a cosine and sine pair, so each butterfly is a rotation that keeps the
            // energy. For -0.6 they are 0.857 and -0.514.
            const double cs = 1 / sqrt(1 + c[i] * c[i]);
            const double ca = c[i] / sqrt(1 + c[i] * c[i]);
            const double a = expected[18 * sb - 1 - i];
            const double b = expected[18 * sb + i];
            expected[18 * sb - 1 - i] = a * cs - b * ca;
            expected[18 * sb + i] = b * cs + a * ca;
        }
    }
    // 31 is the number of boundaries between 32 subbands, as in the loop above.
    IMp3AliasReduce(spectrum.data(), 31);
    for (int i = 0; i < 576; ++i) {
        EXPECT_NEAR(spectrum[i], expected[i], 1e-5) << i;
    }
}

// The standard's synthesis: a 1,024-value FIFO shifted by 64 per slot, the
// vector U built from it, windowed by D and summed in sixteen terms.
struct ReferenceSynthesis {
    std::vector<double> v = std::vector<double>(1024, 0.0);
    void Run(const float* subbands, double* out) {
        // Source and destination overlap, so memmove is required. It moves the newest 960 values
        // up and drops the oldest 64.
        memmove(v.data() + 64, v.data(), sizeof(double) * 960);
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k) {
                sum += cos((16 + i) * (2 * k + 1) * PI / 64) * subbands[k];
            }
            v[i] = sum;
        }
        double u[512];
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 32; ++j) {
                // Each 128 values of the FIFO give their first and last 32: for i = 1, u[64..95]
                // comes from v[128..159] and u[96..127] from v[224..255].
                u[i * 64 + j] = v[i * 128 + j];
                u[i * 64 + 32 + j] = v[i * 128 + 96 + j];
            }
        }
        for (int j = 0; j < 32; ++j) {
            double sum = 0;
            for (int i = 0; i < 16; ++i) {
                sum += u[j + 32 * i] * IMp3WindowCoefficient(j + 32 * i);
            }
            // Scales to 16-bit units but neither rounds nor limits; callers do that before
            // comparing.
            out[j] = sum * 32768.0;
        }
    }
};

TEST_F(Mp3Kernel, BothSynthesisVariantsFollowTheStandardAndAgree) {
    ReferenceSynthesis reference;
    // Aligned SSE access needs 16-byte boundaries. Each variant has its own ring, because the ring
    // carries history from slot to slot.
    alignas(16) float ringPlain[16][64] = {};
    alignas(16) float ringVector[16][64] = {};
    uint32_t slot = 0;
    int worst = 0;
    for (int step = 0; step < 40; ++step) {
        float subbands[32];
        for (float& value : subbands) {
            // The expected samples are not limited in this test, so the input is kept quiet to
            // stay clear of saturation.
            value = 0.05f * Next();
        }
        double expected[32];
        reference.Run(subbands, expected);
        int16_t plain[64];
        int16_t vector[64];
        // The last argument is the distance between output samples: 2 leaves every other element
        // for a second channel, hence the 64-element buffers and the index 2 * j.
        IMp3SynthPlain(subbands, ringPlain, slot, plain, 2);
        IMp3SynthSse2(subbands, ringVector, slot, vector, 2);
        // The slot runs downward and wraps: 0 - 1 is all ones in unsigned arithmetic, and masked
        // it is 15. Forty steps go round the ring two and a half times.
        slot = (slot - 1) & 15;
        for (int j = 0; j < 32; ++j) {
            const int difference = std::abs(plain[2 * j] - static_cast<int>(lround(expected[j])));
            worst = std::max(worst, difference);
            EXPECT_EQ(plain[2 * j], vector[2 * j]) << "slot " << step << " sample " << j;
        }
    }
    EXPECT_LE(worst, 1);
}

TEST_F(Mp3Kernel, SamplesSaturateAtTheSixteenBitLimits) {
    EXPECT_EQ(IMp3Saturate(40000.0f), 32767);
    EXPECT_EQ(IMp3Saturate(32767.4f), 32767);
    EXPECT_EQ(IMp3Saturate(-32768.4f), -32768);
    EXPECT_EQ(IMp3Saturate(-1e9f), -32768);
    EXPECT_EQ(IMp3Saturate(1e9f), 32767);
    EXPECT_EQ(IMp3Saturate(2.5f), 2) << "rounds half to even like the vector conversion";
    EXPECT_EQ(IMp3Saturate(-1.6f), -2);
    // Loud subband samples drive the synthesis far past the limits; the
    // samples must stop there, never wrap round.
    for (float level : {8.0f, -8.0f}) {
        ReferenceSynthesis reference;
        alignas(16) float ringPlain[16][64] = {};
        alignas(16) float ringVector[16][64] = {};
        float subbands[32] = {};
        subbands[0] = level;
        subbands[1] = -level;
        int clipped = 0;
        for (uint32_t step = 0; step < 16; ++step) {
            double expected[32];
            reference.Run(subbands, expected);
            int16_t plain[32];
            int16_t vector[32];
            // Visits slots 0, 15, 14 and so on down to 1, the same downward order as above, once
            // round the ring.
            IMp3SynthPlain(subbands, ringPlain, (16 - step) & 15, plain, 1);
            IMp3SynthSse2(subbands, ringVector, (16 - step) & 15, vector, 1);
            for (int j = 0; j < 32; ++j) {
                // The reference does not saturate, so its result is limited here before the
                // comparison.
                const double limited = std::min(32767.0, std::max(-32768.0, expected[j]));
                EXPECT_NEAR(plain[j], limited, 1.0) << "step " << step << " sample " << j;
                EXPECT_EQ(plain[j], vector[j]);
                clipped += limited != expected[j];
            }
        }
        // Without at least one limited sample the loop would have shown nothing about saturation.
        EXPECT_GT(clipped, 0) << "level " << level;
    }
}

} // namespace
