// The stream rules: what the frame search accepts and skips, what a call
// gives back, and how restarts, the reservoir and channel changes behave.
#include <gtest/gtest.h>

#include <memory>

#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/tests/mp3testdecode.h"
#include "engine/sound/mp3/tests/mp3testwriter.h"

namespace {

void Fill(Mp3TestChannel* c, uint32_t lines, uint32_t seed) {
    uint32_t state = seed + 7;
    for (uint32_t i = 0; i < lines; ++i) {
        state = state * 1103515245u + 12345u;
        c->values[i] = static_cast<int32_t>((state >> 16) % 11) - 5;
    }
}

// Frames whose main data lie in the frame itself, so that any frame may be
// dropped from a stream without touching the others.
Mp3TestFrame Frame(uint32_t seed, uint8_t mode = 3, uint8_t sampleIndex = 0) {
    Mp3TestFrame frame;
    frame.bitrateIndex = 14;
    frame.mode = mode;
    frame.sampleIndex = sampleIndex;
    frame.mainDataBegin = 0;
    for (uint32_t gr = 0; gr < 2; ++gr) {
        for (uint32_t ch = 0; ch < 2; ++ch) {
            Fill(&frame.granule[gr][ch], 200, seed * 4 + gr);
        }
    }
    return frame;
}

std::vector<Mp3TestFrame> Frames(uint32_t count, uint8_t mode = 3) {
    std::vector<Mp3TestFrame> frames;
    for (uint32_t f = 0; f < count; ++f) {
        frames.push_back(Frame(f, mode));
    }
    return frames;
}

TEST(Mp3Rules, AFrameOfAnotherSamplingFrequencyIsSkipped) {
    std::vector<Mp3TestFrame> frames = Frames(6);
    const Mp3TestStream plain = Mp3TestDecode(Mp3TestWriteStream(frames));
    frames.insert(frames.begin() + 3, Frame(9, 3, 1)); // 48 kHz
    const Mp3TestStream changed = Mp3TestDecode(Mp3TestWriteStream(frames));
    EXPECT_EQ(changed.frameBytes.size(), 6u);
    EXPECT_EQ(changed.pcm, plain.pcm);
}

TEST(Mp3Rules, LayersOneAndTwoAreNeverAccepted) {
    for (uint8_t layer : {1, 2}) {
        SCOPED_TRACE(layer);
        Mp3TestFrame frame = Frame(0);
        frame.layer = layer;
        std::string stream;
        for (int f = 0; f < 6; ++f) {
            std::string bytes = Mp3TestWriteHeader(frame);
            bytes.resize(Mp3TestFrameBytes(frame), '\x11');
            stream += bytes;
        }
        EXPECT_FALSE(Mp3TestDecode(stream).opened);
        // Amid layer III frames they are passed over.
        std::vector<Mp3TestFrame> frames = Frames(4);
        const std::string layer3 = Mp3TestWriteStream(frames);
        const uint32_t frameBytes = Mp3TestFrameBytes(frames[0]);
        std::string mixed = layer3.substr(0, 2 * frameBytes) + stream.substr(0, 2 * frameBytes) +
                            layer3.substr(2 * frameBytes);
        const Mp3TestStream decoded = Mp3TestDecode(mixed);
        EXPECT_EQ(decoded.frameBytes.size(), 4u);
        EXPECT_EQ(decoded.pcm, Mp3TestDecode(layer3).pcm);
    }
}

TEST(Mp3Rules, AWrongCrcWordStillDecodes) {
    std::vector<Mp3TestFrame> frames = Frames(4);
    for (Mp3TestFrame& frame : frames) {
        frame.crc = true;
        frame.crcWord = 0x1234;
    }
    const Mp3TestStream first = Mp3TestDecode(Mp3TestWriteStream(frames));
    for (Mp3TestFrame& frame : frames) {
        frame.crcWord = 0xBEEF;
    }
    const Mp3TestStream second = Mp3TestDecode(Mp3TestWriteStream(frames));
    EXPECT_EQ(first.frameBytes.size(), 4u);
    EXPECT_EQ(first.pcm, second.pcm);
}

TEST(Mp3Rules, TheFirstFrameIsSoughtWithin4096Bytes) {
    const std::string stream = Mp3TestWriteStream(Frames(3));
    const Mp3TestStream reference = Mp3TestDecode(stream);
    struct Case {
        size_t junk;
        bool opens;
    };
    for (const Case c :
         {Case{0, true}, Case{1, true}, Case{4095, true}, Case{4096, false}, Case{20000, false}}) {
        SCOPED_TRACE(c.junk);
        const Mp3TestStream decoded = Mp3TestDecode(std::string(c.junk, '\0') + stream);
        EXPECT_EQ(decoded.opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(decoded.pcm, reference.pcm);
        }
    }
    EXPECT_FALSE(Mp3TestDecode("").opened);
    EXPECT_FALSE(Mp3TestDecode(stream.substr(0, 3)).opened);
}

TEST(Mp3Rules, ADestinationBelowOneFrameGetsMinusTwoForEachFrame) {
    const std::string stream = Mp3TestWriteStream(Frames(3));
    const uint32_t frameBytes = Mp3GetFrameBytes(44100, 1, 2);
    Mp3Startup();
    auto decoder = std::make_unique<Mp3Decoder>();
    ASSERT_TRUE(Mp3Open(decoder.get(), stream.data(), static_cast<uint32_t>(stream.size()), nullptr));
    std::vector<uint8_t> dest(frameBytes);
    for (int f = 0; f < 3; ++f) {
        uint8_t* ptr = dest.data();
        uint32_t remaining = frameBytes - 1;
        EXPECT_EQ(Mp3DecodeFrame(decoder.get(), &ptr, &remaining), -2);
        EXPECT_EQ(ptr, dest.data());
        EXPECT_EQ(remaining, frameBytes - 1);
    }
    uint8_t* ptr = dest.data();
    uint32_t remaining = frameBytes;
    EXPECT_EQ(Mp3DecodeFrame(decoder.get(), &ptr, &remaining), 0);
}

TEST(Mp3Rules, OpeningAgainRestartsTheStream) {
    const std::string stream = Mp3TestCorpusFile("cbr128");
    Mp3Startup();
    auto decoder = std::make_unique<Mp3Decoder>();
    std::vector<std::vector<uint8_t>> passes;
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(Mp3Open(decoder.get(), stream.data(), static_cast<uint32_t>(stream.size()), nullptr));
        std::vector<uint8_t> pcm(4 << 20);
        uint8_t* ptr = pcm.data();
        uint32_t remaining = static_cast<uint32_t>(pcm.size());
        // Half the stream first time round: a loop restarts mid-way.
        for (int frames = 0;
             frames < (pass ? 100000 : 40) && Mp3DecodeFrame(decoder.get(), &ptr, &remaining) == 1;
             ++frames) {
        }
        pcm.resize(ptr - pcm.data());
        passes.push_back(pcm);
    }
    ASSERT_EQ(passes[0].size(), 40u * 4608);
    EXPECT_TRUE(std::equal(passes[0].begin(), passes[0].end(), passes[1].begin()));
}

// A stream cut in mid-stream starts with frames whose main data lie before
// the cut: they give no PCM, and the call goes on to the first frame that
// does instead of ending the stream.
TEST(Mp3Rules, FramesReachingBeforeTheStartAreSkippedNotTheEnd) {
    const std::string stream = Mp3TestCorpusFile("vbr0");
    const Mp3TestStream whole = Mp3TestDecode(stream);
    ASSERT_GT(whole.frameBytes.size(), 100u);
    // Past the first frames, into the middle of a frame, so the search
    // finds the next one.
    const std::string cut = stream.substr(stream.size() / 2);
    const Mp3TestStream decoded = Mp3TestDecode(cut);
    ASSERT_TRUE(decoded.opened);
    ASSERT_GT(decoded.frameBytes.size(), 30u);
    EXPECT_LT(decoded.frameBytes.size(), whole.frameBytes.size() / 2 + 2);
    // Once the filter bank has run a frame, both decodes agree.
    const size_t tail = (decoded.frameBytes.size() - 2) * 2304;
    int worst = 0;
    for (size_t i = 0; i < tail; ++i) {
        worst = std::max(
            worst, std::abs(decoded.pcm[decoded.pcm.size() - 1 - i] - whole.pcm[whole.pcm.size() - 1 - i]));
    }
    EXPECT_LE(worst, 1);
}

TEST(Mp3Rules, AStreamTurningMonoKeepsStereo) {
    std::vector<Mp3TestFrame> frames = Frames(1, 0);
    for (uint32_t f = 1; f < 5; ++f) {
        frames.push_back(Frame(f, 3));
    }
    const Mp3TestStream decoded = Mp3TestDecode(Mp3TestWriteStream(frames));
    EXPECT_EQ(decoded.format.channels, 2);
    ASSERT_EQ(decoded.frameBytes.size(), 5u);
    for (uint32_t bytes : decoded.frameBytes) {
        EXPECT_EQ(bytes, 4608u);
    }
    for (size_t i = 2304; i < decoded.pcm.size(); i += 2) {
        ASSERT_EQ(decoded.pcm[i], decoded.pcm[i + 1]) << "the mono frames fill both channels";
    }
}

TEST(Mp3Rules, AStreamTurningStereoKeepsMono) {
    // Stereo frames with the same values in both channels average to what
    // the same frames give as mono.
    std::vector<Mp3TestFrame> stereo;
    std::vector<Mp3TestFrame> mono;
    for (uint32_t f = 0; f < 6; ++f) {
        mono.push_back(Frame(f, 3));
        Mp3TestFrame frame = Frame(f, f == 0 ? 3 : 0);
        for (uint32_t gr = 0; gr < 2; ++gr) {
            frame.granule[gr][1] = frame.granule[gr][0];
        }
        stereo.push_back(frame);
    }
    const Mp3TestStream changed = Mp3TestDecode(Mp3TestWriteStream(stereo));
    const Mp3TestStream plain = Mp3TestDecode(Mp3TestWriteStream(mono));
    EXPECT_EQ(changed.format.channels, 1);
    ASSERT_EQ(changed.pcm.size(), plain.pcm.size());
    for (uint32_t bytes : changed.frameBytes) {
        EXPECT_EQ(bytes, 2304u);
    }
    // The right channel's filter bank starts empty with the first stereo
    // frame; its window reaches 512 samples back, so from the second stereo
    // frame on both channels hold the same state.
    for (size_t i = 2 * 1152; i < plain.pcm.size(); ++i) {
        ASSERT_EQ(changed.pcm[i], plain.pcm[i]) << i;
    }
}

TEST(Mp3Rules, FrameBytesByRate) {
    EXPECT_EQ(Mp3GetFrameBytes(44100, 2, 2), 4608u);
    EXPECT_EQ(Mp3GetFrameBytes(32000, 1, 2), 2304u);
    EXPECT_EQ(Mp3GetFrameBytes(24000, 2, 2), 2304u);
    EXPECT_EQ(Mp3GetFrameBytes(8000, 1, 2), 1152u);
}

TEST(Mp3RulesDeathTest, FrameBytesAssertTheirArguments) {
    EXPECT_DEATH(Mp3GetFrameBytes(44100, 3, 2), "channels == 1 \\|\\| channels == 2");
    EXPECT_DEATH(Mp3GetFrameBytes(44100, 2, 1), "bytesPerSample == 2");
}

} // namespace
