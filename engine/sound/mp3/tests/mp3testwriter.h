// A layer III frame writer of our own for the decoder's tests: valid side
// information and spectra coded with the standard's tables, for what lame
// never writes (intensity stereo, mixed blocks, scale-factor reuse, main
// data reaching 511 bytes back, layers and formats the decoder refuses).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One granule of one channel. Values are in the order they are coded: short
// bands band by band, each band window by window.
struct Mp3TestChannel {
    uint8_t blockType = 0; // 0: no window switching
    bool mixed = false;
    uint16_t globalGain = 170;
    uint16_t scalefacCompress = 0;
    uint8_t subblockGain[3] = {};
    // 0xFF: the smallest table that codes the region's values.
    uint8_t tableSelect[3] = {0xFF, 0xFF, 0xFF};
    uint8_t region0Count = 7;
    uint8_t region1Count = 7;
    bool preflag = false;
    bool scalefacScale = false;
    bool count1TableB = false;
    uint8_t scaleLong[22] = {};
    uint8_t scaleShort[13][3] = {};
    int32_t values[576] = {};
};

struct Mp3TestFrame {
    bool lsf = false;
    bool mpeg25 = false;
    uint8_t layer = 3;
    uint8_t sampleIndex = 0;
    uint8_t bitrateIndex = 9;
    uint8_t mode = 3; // 0 stereo, 1 joint stereo, 3 single channel
    uint8_t modeExtension = 0;
    bool crc = false;
    uint16_t crcWord = 0;
    uint8_t scfsi[2][4] = {};
    Mp3TestChannel granule[2][2];
    // -1: the main data start as far back as the unused reservoir reaches.
    int32_t mainDataBegin = -1;
};

// The frames as one stream; a frame whose main data do not fit fails the test.
std::string Mp3TestWriteStream(const std::vector<Mp3TestFrame>& frames);
// The header bytes of a frame alone, for streams of refused frames.
std::string Mp3TestWriteHeader(const Mp3TestFrame& frame);
// The bytes of one frame of the stream.
uint32_t Mp3TestFrameBytes(const Mp3TestFrame& frame);

// The reference decoder's output of a stream: mpg123 run on it as a command.
std::vector<float> Mp3TestReferenceOf(const std::string& stream);
