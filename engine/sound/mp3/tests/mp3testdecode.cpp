/*
 * Decodes a whole stream in memory by opening it and asking for one frame per call, then joins the
 * PCM those calls give. The corpus readers supply a case's stream and its reference samples, and
 * the comparison reduces PCM and reference to error figures a test can bound.
 */
#include "engine/sound/mp3/tests/mp3testdecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/support/testsupport.h"

Mp3TestStream Mp3TestDecode(const std::string& bytes, uint32_t destBytes, size_t maxFrames) {
    Mp3Startup();
    Mp3TestStream stream;
    // The record is large: on the heap, as its owners embed it.
    auto decoder = std::make_unique<Mp3Decoder>();
    stream.opened = Mp3Open(decoder.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), &stream.format);
    if (!stream.opened) {
        return stream;
    }
    // The 16 extra bytes, which the decoder is not told of, give the buffer storage even when
    // destBytes is 0.
    std::vector<uint8_t> dest(destBytes + 16);
    for (size_t frame = 0; frame < maxFrames; ++frame) {
        uint8_t* ptr = dest.data();
        uint32_t remaining = destBytes;
        stream.lastResult = Mp3DecodeFrame(decoder.get(), &ptr, &remaining);
        if (stream.lastResult != 1) {
            // A result of -2 does not end the stream: the call still counts towards maxFrames but
            // adds nothing to frameBytes or pcm.
            if (stream.lastResult == -2) {
                EXPECT_EQ(ptr, dest.data()) << "a frame that does not fit copies nothing";
                EXPECT_EQ(remaining, destBytes);
                continue;
            }
            break;
        }
        const uint32_t produced = static_cast<uint32_t>(ptr - dest.data());
        EXPECT_EQ(produced + remaining, destBytes);
        stream.frameBytes.push_back(produced);
        const size_t old = stream.pcm.size();
        stream.pcm.resize(old + produced / 2);
        memcpy(stream.pcm.data() + old, dest.data(), produced);
    }
    return stream;
}

std::string Mp3TestCorpusFile(const std::string& name) {
    return TestReadFile(std::string(KS_MP3_CORPUS) + "/" + name + ".mp3");
}

std::vector<float> Mp3TestReference(const std::string& name) {
    const std::string bytes = TestReadFile(std::string(KS_MP3_CORPUS) + "/" + name + ".f32");
    std::vector<float> values(bytes.size() / 4);
    memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

Mp3TestDifference Mp3TestCompare(const std::vector<int16_t>& pcm, const std::vector<float>& reference,
                                 uint32_t channels) {
    Mp3TestDifference result;
    const size_t count = std::min(pcm.size(), reference.size());
    double squares[2] = {0, 0};
    for (size_t i = 0; i < count; ++i) {
        // A reference of 0.5 becomes 16384, while 1.0 becomes 32768 and is clamped to 32767.
        const double expected = std::min(32767.0, std::max(-32768.0, std::round(reference[i] * 32768.0)));
        const double difference = pcm[i] - expected;
        squares[i % channels] += difference * difference;
        result.max = std::max(result.max, static_cast<int>(std::fabs(difference)));
    }
    // The sums cover the shorter input's length, so a difference in length must be tested apart.
    // With nothing to compare, rms stays 0.
    const size_t perChannel = count / channels;
    for (uint32_t ch = 0; ch < channels && perChannel; ++ch) {
        result.rms[ch] = std::sqrt(squares[ch] / perChannel);
    }
    return result;
}
