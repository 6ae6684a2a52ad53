// The corpus against the reference decoder: every stream lame writes for
// the cases below decodes within one 16-bit step (RMS) of mpg123's output,
// to the same length, in both kernel variants.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/mp3seam.h"
#include "engine/sound/mp3/tests/mp3testdecode.h"

namespace {

// The name picks both the corpus file and its reference output and becomes the test's name, so it
// must be unique and hold only letters, digits and underscores. The other two fields are what the
// decoder must report.
struct CorpusCase {
    const char* name;
    uint32_t channels;
    uint32_t sampleRate;
};

const CorpusCase CASES[] = {
    {"cbr32", 2, 44100},  {"cbr128", 2, 44100},    {"cbr320", 2, 44100},      {"joint128", 2, 48000},
    {"mono64", 1, 32000}, {"vbr0", 2, 44100},      {"vbr6", 2, 44100},        {"vbr4mono", 1, 44100},
    {"lsf22", 2, 22050},  {"lsf16mono", 1, 16000}, {"mpeg25_8mono", 1, 8000}, {"mpeg25_11", 2, 11025},
    {"crc", 2, 44100},
};

class Mp3Corpus : public ::testing::TestWithParam<CorpusCase> {
protected:
    // The forced variant belongs to no single decoder, and a failed ASSERT leaves the test body
    // early; resetting here keeps the portable kernels from leaking into later tests.
    void TearDown() override { IMp3ForcePlainKernels(false); }
};

TEST_P(Mp3Corpus, DecodesWithinOneStepOfTheReference) {
    const CorpusCase& c = GetParam();
    const std::string stream = Mp3TestCorpusFile(c.name);
    const std::vector<float> reference = Mp3TestReference(c.name);
    ASSERT_FALSE(stream.empty()) << "the build makes the corpus with tools/sound/mp3corpus";
    ASSERT_FALSE(reference.empty());

    // Decoded before anything is forced, so these samples come from the variant the processor
    // probe chose.
    Mp3TestStream vector = Mp3TestDecode(stream);
    ASSERT_TRUE(vector.opened);
    EXPECT_EQ(vector.lastResult, 0);
    EXPECT_EQ(vector.format.formatTag, 1);
    EXPECT_EQ(vector.format.channels, c.channels);
    EXPECT_EQ(vector.format.samplesPerSec, c.sampleRate);
    EXPECT_EQ(vector.format.blockAlign, c.channels * 2);
    EXPECT_EQ(vector.format.avgBytesPerSec, c.channels * 2 * c.sampleRate);
    EXPECT_EQ(vector.format.bitsPerSample, 16);
    // 1,152 samples per frame, 576 below 32 kHz; 2 bytes a sample mono, 4 stereo.
    const uint32_t frameBytes = Mp3GetFrameBytes(c.sampleRate, c.channels, 2);
    // For example, 44,100 Hz stereo gives 1152 * 2 * 2 = 4608 bytes, and 8,000 Hz mono gives 576 *
    // 1 * 2 = 1152.
    EXPECT_EQ(frameBytes, (c.sampleRate < 32000 ? 576u : 1152u) * c.channels * 2);
    for (uint32_t bytes : vector.frameBytes) {
        ASSERT_EQ(bytes, frameBytes);
    }
    EXPECT_EQ(vector.pcm.size(), reference.size()) << "the same length as the reference";
    const Mp3TestDifference difference = Mp3TestCompare(vector.pcm, reference, c.channels);
    printf("%-14s %2u ch %5u Hz: RMS %.3f / %.3f, max difference %d\n", c.name, c.channels, c.sampleRate,
           difference.rms[0], difference.rms[1], difference.max);
    RecordProperty("max_difference", difference.max);
    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        EXPECT_LE(difference.rms[ch], 1.0) << "channel " << ch;
    }

    IMp3ForcePlainKernels(true);
    const Mp3TestStream plain = Mp3TestDecode(stream);
    // Fatal, because the loop below reads both buffers with one index.
    ASSERT_EQ(plain.pcm.size(), vector.pcm.size());
    int worst = 0;
    for (size_t i = 0; i < plain.pcm.size(); ++i) {
        // The samples widen to int before the subtraction, so even 32767 against -32768 gives
        // 65535 without overflow.
        worst = std::max(worst, std::abs(plain.pcm[i] - vector.pcm[i]));
    }
    EXPECT_LE(worst, 1) << "the portable and the vector kernels";
}

INSTANTIATE_TEST_SUITE_P(Lame, Mp3Corpus, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Mp3CorpusRules, FreeFormatIsRefusedWithoutPcm) {
    const std::string stream = Mp3TestCorpusFile("freeformat");
    // A missing or stub file would also fail to open and let the test pass for the wrong reason,
    // so the stream must have real length first.
    ASSERT_GT(stream.size(), 10000u);
    const Mp3TestStream decoded = Mp3TestDecode(stream);
    EXPECT_FALSE(decoded.opened);
    EXPECT_TRUE(decoded.pcm.empty());
}

} // namespace
