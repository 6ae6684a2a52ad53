// Decoding whole streams for the decoder's tests, and the corpus that the
// build makes with the reference decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound/mp3/mp3.h"

struct Mp3TestStream {
    bool opened = false;
    Mp3WaveFormat format = {};
    std::vector<int16_t> pcm;
    // Bytes each call gave; the last call's result.
    std::vector<uint32_t> frameBytes;
    int lastResult = 0;
};

// Opens and decodes to the end (or to maxFrames calls) with a destination of
// destBytes per call.
Mp3TestStream Mp3TestDecode(const std::string& bytes, uint32_t destBytes = MP3_FRAME_PCM_MAX_BYTES,
                            size_t maxFrames = 100000);

// The corpus's stream and reference (interleaved floats) of a case.
std::string Mp3TestCorpusFile(const std::string& name);
std::vector<float> Mp3TestReference(const std::string& name);

// Per channel RMS and the largest difference, in 16-bit steps, of PCM
// against the reference scaled by 32768 and clamped.
struct Mp3TestDifference {
    double rms[2] = {0, 0};
    int max = 0;
};
Mp3TestDifference Mp3TestCompare(const std::vector<int16_t>& pcm, const std::vector<float>& reference,
                                 uint32_t channels);
