// What the layer III decoder's files share: the code tables, the Huffman
// decoding structures and the filter bank's kernels.
#pragma once

#include <cstdint>

// A code list of the standard: width x width codes in x-major order (the
// quadruple tables: 16 codes for vwxy) as lengths and values (first bit
// highest), and the table's linbits.
struct Mp3HuffList {
    const uint8_t* lens; // null: table 0, no codes
    const uint16_t* codes;
    uint8_t width;
    uint8_t linbits;
};

// Tables 0 to 31 of the big values, then the quadruple tables A and B.
constexpr unsigned MP3_HUFF_TABLES = 34;
constexpr unsigned MP3_HUFF_QUAD_A = 32;
constexpr unsigned MP3_HUFF_QUAD_B = 33;
extern const Mp3HuffList MP3_HUFF_LISTS[MP3_HUFF_TABLES];

// Scale-factor band boundaries of one sampling frequency.
struct Mp3BandTable {
    uint16_t longBands[23];
    uint16_t shortBands[14];
};
// MPEG-1 44.1 / 48 / 32 kHz, MPEG-2 22.05 / 24 / 16 kHz, MPEG-2.5 11,025 /
// 12,000 / 8,000 Hz.
extern const Mp3BandTable MP3_BAND_TABLES[9];

extern const uint8_t MP3_PRETAB[22];

// The synthesis window of the standard, D[i] x 65536 for i = 0 to 256; the
// rest follows from its symmetry (IMp3WindowCoefficient).
extern const int32_t MP3_SYNTH_WINDOW_HALF[257];
double IMp3WindowCoefficient(unsigned i);

// Decoding structures of one table. A lookup entry is either a code of up to
// eight bits (value x | y << 4, length in bits 8 to 11) or, with bit 15 set,
// the tree node reached after the first eight bits of a longer code.
struct Mp3HuffDecoder {
    uint16_t lookup[256];
    int16_t (*tree)[2]; // children; a leaf is -1 - value
    uint32_t nodes;
    uint8_t linbits;
    bool empty;
};
constexpr uint16_t MP3_HUFF_NODE = 0x8000;

void IMp3HuffBuild(const Mp3HuffList& list, Mp3HuffDecoder* decoder);
void IMp3HuffFree(Mp3HuffDecoder* decoder);
const Mp3HuffDecoder& IMp3HuffGet(unsigned table);

// The filter bank's kernels, in the variant chosen at start-up.
struct Mp3Kernels {
    // Synthesis of one time slot of 32 subband samples into 32 PCM samples
    // written every stride samples; v is the channel's ring of 16 slots of
    // 64 values, slot the ring position of this time slot.
    void (*synth)(const float* subbands, float (*v)[64], uint32_t slot, int16_t* pcm, uint32_t stride);
};
const Mp3Kernels& IMp3GetKernels();
void IMp3KernelsStartup();

// The transforms of one granule and channel, in the portable variant (the
// vector variant is in the synthesis only).
void IMp3AliasReduce(float* spectrum, uint32_t boundaries);
void IMp3ImdctLong(const float* in, float* overlap, float* out, unsigned blockType);
void IMp3ImdctShort(const float* in, float* overlap, float* out);
// The 32-point matrixing of the synthesis: 64 values from 32 subband samples.
void IMp3Matrix(const float* subbands, float* v);
// The synthesis window scaled for 16-bit output, in the order the windowing
// reads it.
const float* IMp3SynthWindow();
// Rounds to nearest and saturates to 16 bits.
int16_t IMp3Saturate(float value);
void IMp3SynthPlain(const float* subbands, float (*v)[64], uint32_t slot, int16_t* pcm, uint32_t stride);
bool IMp3SynthSse2Available();
void IMp3SynthSse2(const float* subbands, float (*v)[64], uint32_t slot, int16_t* pcm, uint32_t stride);

// The window rows of the long transform by block type.
const float* IMp3ImdctWindow(unsigned blockType);
