// Streams of our own frame writer against the reference decoder, for what
// lame never writes: intensity stereo of both standards, mixed blocks,
// scale-factor reuse, preflag, quadruple table B and main data reaching 511
// bytes back across a reservoir that has moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/sound/mp3/tests/mp3testdecode.h"
#include "engine/sound/mp3/tests/mp3testwriter.h"

namespace {

// Deterministic values in -amplitude..amplitude over lines [start, end).
void FillValues(Mp3TestChannel* c, uint32_t start, uint32_t end, int32_t amplitude, uint32_t seed) {
    // The odd multiplier spreads neighbouring seeds far apart. Seed 0 starts from state 1, whose
    // next state shifted right by 16 is 16838; with amplitude 9 that is 16838 % 19 = 4, so the
    // first value is -5.
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t i = start; i < end; ++i) {
        state = state * 1103515245u + 12345u;
        // The upper half of the state is used because the low bits of a generator modulo 2^32
        // repeat after short periods. The remainder is unsigned, so it must become signed before
        // the amplitude is taken off.
        c->values[i] = static_cast<int32_t>((state >> 16) % (2 * amplitude + 1)) - amplitude;
    }
}

Mp3TestFrame MonoFrame(uint32_t seed) {
    Mp3TestFrame frame;
    frame.bitrateIndex = 14; // 320 kbps: room for any granule
    for (uint32_t gr = 0; gr < 2; ++gr) {
        Mp3TestChannel& c = frame.granule[gr][0];
        c.scalefacCompress = 15; // 4 and 3 bits
        // Only channel 0 is filled. Seeds seed * 4 + gr differ for each granule, so a decoder that
        // repeated or swapped granules would not match.
        FillValues(&c, 0, 320, 9, seed * 4 + gr);
        for (uint32_t sfb = 0; sfb < 21; ++sfb) {
            // Values must fit the field widths chosen above: below 16 for bands 0 to 10, below 8
            // from band 11 on. With seed 0, band 10 of the first granule gets 30 % 16 = 14 and
            // band 11 gets 33 % 8 = 1.
            c.scaleLong[sfb] = static_cast<uint8_t>((sfb * 3 + seed + gr) % (sfb < 11 ? 16 : 8));
        }
    }
    return frame;
}

struct FrameCase {
    const char* name;
    // A function rather than finished frames, so a case's frames are built only when its test
    // runs.
    std::function<std::vector<Mp3TestFrame>()> make;
};

std::vector<Mp3TestFrame> IntensityMpeg1(uint8_t modeExtension) {
    std::vector<Mp3TestFrame> frames;
    for (uint32_t f = 0; f < 5; ++f) {
        Mp3TestFrame frame;
        frame.bitrateIndex = 14;
        // Joint stereo, the mode in which the mode extension counts: bit 0 turns on intensity
        // stereo, bit 1 mid/side. The callers pass 1 for intensity alone and 3 for both.
        frame.mode = 1;
        frame.modeExtension = modeExtension;
        for (uint32_t gr = 0; gr < 2; ++gr) {
            Mp3TestChannel& left = frame.granule[gr][0];
            Mp3TestChannel& right = frame.granule[gr][1];
            left.scalefacCompress = right.scalefacCompress = 15;
            // The last frame's granules have short blocks: a region per window.
            if (f == 4) {
                left.blockType = right.blockType = 2;
                left.region0Count = right.region0Count = 8;
            }
            FillValues(&left, 0, 420, 7, f * 8 + gr);
            FillValues(&right, 0, f == 4 ? 60 + 12 * gr : 100, 5, f * 8 + gr + 100);
            // Positions 0 to 7 over the bands of the intensity region; 7 is
            // the illegal one that leaves a band to mid/side or plain stereo.
            for (uint32_t sfb = 11; sfb < 21; ++sfb) {
                // Ten consecutive bands modulo 8 cover every position. In frame 0, granule 0, band
                // 11 gets 3 and band 15 gets the illegal 7.
                right.scaleLong[sfb] = static_cast<uint8_t>((sfb + f + gr) % 8);
            }
            for (uint32_t sfb = 0; sfb < 12; ++sfb) {
                for (uint32_t w = 0; w < 3; ++w) {
                    right.scaleShort[sfb][w] = static_cast<uint8_t>((sfb + w + gr) % (sfb < 6 ? 16 : 8));
                }
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

std::vector<Mp3TestFrame> IntensityMpeg2(uint8_t modeExtension, uint32_t intensityScale) {
    std::vector<Mp3TestFrame> frames;
    for (uint32_t f = 0; f < 6; ++f) {
        Mp3TestFrame frame;
        frame.lsf = true;
        frame.sampleIndex = 0; // 22.05 kHz
        frame.bitrateIndex = 14;
        frame.mode = 1;
        frame.modeExtension = modeExtension;
        // A frame of the low sampling frequencies carries one granule, so only granule 0 is
        // filled.
        Mp3TestChannel& left = frame.granule[0][0];
        Mp3TestChannel& right = frame.granule[0][1];
        // Zero gives every scale-factor field of the left channel a width of no bits.
        left.scalefacCompress = 0;
        if (f >= 4) {
            left.blockType = right.blockType = 2;
        }
        FillValues(&left, 0, 400, 7, f);
        FillValues(&right, 0, f >= 4 ? 48 : 90, 5, f + 50);
        // Three bits in each of three partitions (the right channel's coding
        // of scalefac_compress under intensity stereo); its lowest bit is the
        // intensity scale.
        right.scalefacCompress = static_cast<uint16_t>((3 * 36 + 3 * 6 + 3) << 1 | intensityScale);
        for (uint32_t sfb = 0; sfb < 21; ++sfb) {
            // In three-bit fields 7 is the illegal position here too; frame 0 has it in bands 7
            // and 15.
            right.scaleLong[sfb] = static_cast<uint8_t>((sfb + f) % 8);
        }
        for (uint32_t sfb = 0; sfb < 12; ++sfb) {
            for (uint32_t w = 0; w < 3; ++w) {
                right.scaleShort[sfb][w] = static_cast<uint8_t>((sfb + 2 * w + f) % 8);
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

std::vector<Mp3TestFrame> MixedBlocks(bool lsf) {
    std::vector<Mp3TestFrame> frames;
    for (uint32_t f = 0; f < 5; ++f) {
        Mp3TestFrame frame = MonoFrame(f);
        frame.lsf = lsf;
        for (uint32_t gr = 0; gr < 2; ++gr) {
            Mp3TestChannel& c = frame.granule[gr][0];
            if (lsf) {
                // The value is 18 * 16 + 8 + 2 = 298. Read back, 18 / 5 = 3 and 18 % 5 = 3 give
                // the first two widths, and the low four bits, 10, give 2 and 2.
                c.scalefacCompress = (3 * 5 + 3) << 4 | 2 << 2 | 2; // 3, 3, 2, 2 bits
                for (uint32_t sfb = 0; sfb < 22; ++sfb) {
                    // MonoFrame chose its values for 4 and 3 bits, so they are cut down to the
                    // narrower fields. This comes before the skip of frame 0, whose long blocks
                    // use the same widths.
                    c.scaleLong[sfb] &= sfb < 11 ? 7 : 3;
                }
            }
            // Frame 0 keeps its long blocks, so frame 1 must overlap a mixed block with the tail
            // of a long one.
            if (f == 0) {
                continue;
            }
            c.blockType = 2;
            c.mixed = true;
            c.subblockGain[0] = 0;
            // Each step of subblock gain divides a window by four: 2 gives 1/16 and 5 gives
            // 1/1024. Unequal gains expose windows that are mixed up.
            c.subblockGain[1] = 2;
            c.subblockGain[2] = 5;
            for (uint32_t sfb = 0; sfb < 13; ++sfb) {
                for (uint32_t w = 0; w < 3; ++w) {
                    // Limits of 8 and 4 fit both header forms: the 3 and 2 bits of the low
                    // sampling frequencies and the wider 4 and 3 bits otherwise.
                    c.scaleShort[sfb][w] = static_cast<uint8_t>((sfb + w * 2 + f) % (sfb < 6 ? 8 : 4));
                }
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

std::vector<Mp3TestFrame> ScaleReuse() {
    std::vector<Mp3TestFrame> frames;
    for (uint32_t f = 0; f < 5; ++f) {
        Mp3TestFrame frame = MonoFrame(f);
        // Each flag makes one group of bands in granule 1 reuse granule 0's scale factors. Even
        // frames reuse groups 1 and 3, odd frames groups 0 and 1, and group 2 is sent each time.
        // Reused fields take no bits, so a decoder that missed a flag would also misread what
        // follows.
        frame.scfsi[0][0] = f % 2;
        frame.scfsi[0][1] = 1;
        frame.scfsi[0][2] = 0;
        frame.scfsi[0][3] = (f + 1) % 2;
        // What the second granule would have sent: never written, the first
        // granule's scale factors stand for those bands.
        for (uint8_t& scale : frame.granule[1][0].scaleLong) {
            scale = 1;
        }
        frames.push_back(frame);
    }
    return frames;
}

std::vector<Mp3TestFrame> Preflag() {
    std::vector<Mp3TestFrame> frames;
    for (uint32_t f = 0; f < 5; ++f) {
        Mp3TestFrame frame = MonoFrame(f);
        frame.granule[0][0].preflag = true;
        // Granule 1 has the flag in even frames only, while granule 0 has it in each frame, so the
        // flag must be read per granule.
        frame.granule[1][0].preflag = f % 2 == 0;
        // Doubles the scale-factor step, and with it what preflag adds. A factor of 3 with an
        // addend of 1 scales by 2^-2 normally and by 2^-4 here.
        frame.granule[1][0].scalefacScale = true;
        frames.push_back(frame);
    }
    return frames;
}

std::vector<Mp3TestFrame> QuadrupleTableB() {
    std::vector<Mp3TestFrame> frames;
    for (uint32_t f = 0; f < 5; ++f) {
        Mp3TestFrame frame = MonoFrame(f);
        for (uint32_t gr = 0; gr < 2; ++gr) {
            Mp3TestChannel& c = frame.granule[gr][0];
            FillValues(&c, 0, 100, 6, f + gr);
            FillValues(&c, 100, 500, 1, f + gr + 9);
            // Granule 1 uses table B in each frame, granule 0 only in odd ones, so even frames
            // switch tables between granules.
            c.count1TableB = gr == 1 || f % 2;
        }
        frames.push_back(frame);
    }
    return frames;
}

// Silent frames fill the reservoir; past the buffer's move, frames take
// their main data from 511 bytes back.
std::vector<Mp3TestFrame> MainDataFar() {
    std::vector<Mp3TestFrame> frames;
    for (uint32_t f = 0; f < 14; ++f) {
        Mp3TestFrame frame = MonoFrame(f);
        if (f % 3 != 2) {
            for (uint32_t gr = 0; gr < 2; ++gr) {
                // A default channel discards MonoFrame's values and scale factors together. Frames
                // 2, 5, 8 and 11 keep their signal, each after two silent frames.
                frame.granule[gr][0] = Mp3TestChannel();
            }
        } else {
            // The largest distance the header's nine-bit field can express.
            frame.mainDataBegin = 511;
        }
        frames.push_back(frame);
    }
    return frames;
}

const FrameCase FRAME_CASES[] = {
    {"IntensityMpeg1", [] { return IntensityMpeg1(1); }},
    {"IntensityMpeg1MidSide", [] { return IntensityMpeg1(3); }},
    {"IntensityMpeg2", [] { return IntensityMpeg2(1, 0); }},
    {"IntensityMpeg2LargeScale", [] { return IntensityMpeg2(1, 1); }},
    {"IntensityMpeg2MidSide", [] { return IntensityMpeg2(3, 1); }},
    {"MixedBlocks", [] { return MixedBlocks(false); }},
    {"MixedBlocksMpeg2", [] { return MixedBlocks(true); }},
    {"ScaleFactorReuse", ScaleReuse},
    {"Preflag", Preflag},
    {"QuadrupleTableB", QuadrupleTableB},
    {"MainDataBegin511", MainDataFar},
};

class Mp3Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Mp3Frames, DecodeWithinOneStepOfTheReference) {
    const std::vector<Mp3TestFrame> frames = GetParam().make();
    const std::string stream = Mp3TestWriteStream(frames);
    const std::vector<float> reference = Mp3TestReferenceOf(stream);
    const Mp3TestStream decoded = Mp3TestDecode(stream);
    ASSERT_TRUE(decoded.opened);
    const uint32_t channels = decoded.format.channels;
    // One entry per decoded frame, so a frame that was skipped shows up here.
    EXPECT_EQ(decoded.frameBytes.size(), frames.size());
    EXPECT_EQ(decoded.pcm.size(), reference.size());
    ASSERT_FALSE(reference.empty());
    const Mp3TestDifference difference = Mp3TestCompare(decoded.pcm, reference, channels);
    double level = 0;
    for (int16_t sample : decoded.pcm) {
        level += double(sample) * sample;
    }
    // If nothing was decoded this is 0 / 0, a NaN, and the level check below fails as it should.
    level = std::sqrt(level / decoded.pcm.size());
    printf("%-26s RMS %.3f / %.3f, max difference %d, signal RMS %.0f\n", GetParam().name, difference.rms[0],
           difference.rms[1], difference.max, level);
    // Two silent outputs would agree perfectly, so the difference alone proves nothing without a
    // minimum level.
    EXPECT_GT(level, 100.0) << "a signal, not silence";
    for (uint32_t ch = 0; ch < channels; ++ch) {
        EXPECT_LE(difference.rms[ch], 1.0) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Writer, Mp3Frames, ::testing::ValuesIn(FRAME_CASES),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
