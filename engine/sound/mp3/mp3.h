// MPEG audio layer III decoder.
//
// Turns a layer III stream held whole in memory (MPEG-1, MPEG-2 lower
// sampling frequencies and the MPEG-2.5 extension) into interleaved 16-bit
// PCM, one frame per Mp3DecodeFrame call. The first accepted frame fixes the
// stream: its version, layer and sampling frequency (later frames that differ
// are skipped) and its channel count (the PCM format never changes under the
// caller). The stream's bytes are only read; nothing outside the decoder
// record is written but the caller's destination.
#pragma once

#include <cstddef>
#include <cstdint>

// The frame's PCM of one frame at most: 1,152 samples of two channels.
constexpr uint32_t MP3_FRAME_PCM_MAX_BYTES = 1152 * 2 * 2;
// Bytes scanned for a frame before the search gives up.
constexpr uint32_t MP3_SYNC_SEARCH_BYTES = 4096;
// The main data kept for frames that reach back into earlier frames.
constexpr uint32_t MP3_RESERVOIR_BYTES = 8192;

// The wave format of the decoded PCM (the layout of a WAVEFORMATEX).
struct Mp3WaveFormat {
    uint16_t formatTag; // 1: PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraBytes;
};

// Side information of one granule and channel.
struct Mp3GranuleInfo {
    uint16_t part23Length;
    uint16_t bigValues;
    uint16_t globalGain;
    uint16_t scalefacCompress;
    uint8_t windowSwitching;
    uint8_t blockType;
    uint8_t mixedBlock;
    uint8_t tableSelect[3];
    uint8_t subblockGain[3];
    uint8_t region0Count;
    uint8_t region1Count;
    uint8_t preflag;
    uint8_t scalefacScale;
    uint8_t count1Table;
};

// The header fields of one frame.
struct Mp3FrameHeader {
    uint8_t lsf;        // 1: MPEG-2 or MPEG-2.5 (one granule per frame)
    uint8_t mpeg25;     // 1: the MPEG-2.5 extension
    uint8_t layer;      // 1 to 3
    uint8_t protection; // 1: a CRC word follows the header
    uint8_t bitrateIndex;
    uint8_t sampleIndex;
    uint8_t padding;
    uint8_t privateBit;
    uint8_t mode; // 3: single channel
    uint8_t modeExtension;
    uint8_t copyright;
    uint8_t original;
    uint8_t emphasis;
};

// The per-stream state, embedded by its owner and set up by Mp3Open.
struct Mp3Decoder {
    // The input.
    const uint8_t* m_data;
    uint32_t m_bytes;
    uint32_t m_readPos;
    // 0: search from the start of the stream; -1: go on after the last frame.
    int32_t m_nextFrame;

    // The first accepted frame fixes the stream.
    bool m_haveReference;
    Mp3FrameHeader m_reference;
    uint32_t m_outChannels;

    // The current frame.
    Mp3FrameHeader m_header;
    uint32_t m_headerBytes;
    uint32_t m_sideBytes;
    uint32_t m_bitrate;
    uint32_t m_sampleRate;
    uint32_t m_frameBytes;
    uint32_t m_mainBytes;
    uint32_t m_channels;
    uint32_t m_granules;
    uint32_t m_mainDataBegin;
    uint8_t m_scfsi[2][4];
    Mp3GranuleInfo m_granule[2][2];

    // The bit reservoir.
    uint32_t m_fill;
    uint8_t m_reservoir[MP3_RESERVOIR_BYTES + 16];

    // Scale factors per channel: long bands, then short bands by window.
    uint8_t m_scaleLong[2][22];
    uint8_t m_scaleShort[2][13][3];
    // The largest legal intensity position of each band of the right
    // channel (lower sampling frequencies).
    uint8_t m_isMaxLong[22];
    uint8_t m_isMaxShort[13];
    uint8_t m_intensityScale;
    // Decoded values before requantisation, then the spectrum itself.
    int32_t m_values[2][576];
    uint32_t m_valueCount[2];
    alignas(16) float m_spectrum[2][576];

    // The filter bank of each channel.
    alignas(16) float m_overlap[2][32][18];
    alignas(16) float m_hybrid[2][18][32];
    alignas(16) float m_synth[2][16][64];
    uint32_t m_slot[2];

    // The PCM of the current frame.
    alignas(16) int16_t m_pcm[1152 * 2];
    uint32_t m_pcmBytes;
    uint32_t m_pcmTaken;
};

// Builds the decoding tables and picks the transform variants; later calls
// return at once.
void Mp3Startup();
// Frees what Mp3Startup built.
void Mp3Shutdown();

// Sets up the decoder for the stream and reads its first frame's header;
// false when no layer III frame begins within the search distance. Fills the
// wave format when one is given. Calling it again restarts the stream.
bool Mp3Open(Mp3Decoder* mp, const void* data, uint32_t bytes, Mp3WaveFormat* format);

// Decodes the next frame that gives PCM and copies it to *dstPtr, advancing
// it and lowering *dstBytes. Returns 1 with PCM, 0 when no frame is left, and
// -2 when the frame's PCM does not fit (nothing copied, that frame lost).
int Mp3DecodeFrame(Mp3Decoder* mp, uint8_t** dstPtr, uint32_t* dstBytes);

// The bytes of one decoded frame.
uint32_t Mp3GetFrameBytes(uint32_t sampleRate, uint32_t channels, uint32_t bytesPerSample);
