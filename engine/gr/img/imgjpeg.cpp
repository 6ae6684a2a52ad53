// The JPEG writer: a sequential baseline encoder.
//
// The image is cut into 8 x 8 blocks, one minimum coded unit each since no
// component is subsampled; blocks that reach past the right or bottom edge
// repeat the last column or row, which costs fewer bits than a jump to black
// and leaves no dark fringe for a decoder's smoothing to pick up. Each
// block goes RGB -> YCbCr (the JFIF matrix, 16-bit fixed point), through
// the integer DCT, is divided by the quantisation table and Huffman coded
// straight into a small buffer that is appended to the output array when
// full. Nothing is kept between calls: every table is built on the stack
// from the constant example tables, so the writer is reentrant.
//
// All tables are written into the file, so a decoder depends on nothing
// but the file itself.

#include "engine/gr/img/imgjpeg.h"

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgjpegint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t BLOCK_SIDE = 8;
constexpr uint32_t COMPONENTS = 3;
constexpr uint32_t TABLE_LUMINANCE = 0;
constexpr uint32_t TABLE_CHROMINANCE = 1;
constexpr uint32_t TABLES = 2;
constexpr uint32_t HUFF_MAX_LENGTH = 16;
constexpr uint32_t HUFF_SYMBOLS = 256;

// Largest magnitudes a baseline stream can code: DC differences have
// categories up to 11, AC coefficients up to 10.
constexpr int32_t DC_MAX = 1023;
constexpr int32_t AC_MAX = 1023;
constexpr uint8_t AC_END_OF_BLOCK = 0x00;
constexpr uint8_t AC_SIXTEEN_ZEROS = 0xF0;

// Markers.
constexpr uint16_t MARKER_SOI = 0xFFD8;
constexpr uint16_t MARKER_EOI = 0xFFD9;
constexpr uint16_t MARKER_APP0 = 0xFFE0;
constexpr uint16_t MARKER_DQT = 0xFFDB;
constexpr uint16_t MARKER_SOF0 = 0xFFC0;
constexpr uint16_t MARKER_DHT = 0xFFC4;
constexpr uint16_t MARKER_SOS = 0xFFDA;

// The example quantisation tables of the standard, rows of 8 in natural
// order: luminance, then chrominance.
constexpr uint8_t s_exampleQuant[TABLES][IMG_JPEG_BLOCK_SAMPLES] = {
    {
        16, 11, 10, 16, 24,  40,  51,  61,  //
        12, 12, 14, 19, 26,  58,  60,  55,  //
        14, 13, 16, 24, 40,  57,  69,  56,  //
        14, 17, 22, 29, 51,  87,  80,  62,  //
        18, 22, 37, 56, 68,  109, 103, 77,  //
        24, 35, 55, 64, 81,  104, 113, 92,  //
        49, 64, 78, 87, 103, 121, 120, 101, //
        72, 92, 95, 98, 112, 100, 103, 99,  //
    },
    {
        17, 18, 24, 47, 99, 99, 99, 99, //
        18, 21, 26, 66, 99, 99, 99, 99, //
        24, 26, 56, 99, 99, 99, 99, 99, //
        47, 66, 99, 99, 99, 99, 99, 99, //
        99, 99, 99, 99, 99, 99, 99, 99, //
        99, 99, 99, 99, 99, 99, 99, 99, //
        99, 99, 99, 99, 99, 99, 99, 99, //
        99, 99, 99, 99, 99, 99, 99, 99, //
    },
};

// The example Huffman tables of the standard, in the form the file stores
// them: the number of codes of each length 1..16, then the symbols in code
// order.
struct HuffTableSource {
    uint8_t counts[HUFF_MAX_LENGTH];
    const uint8_t* symbols;
    uint32_t symbolCount;
};

constexpr uint8_t s_dcSymbols[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr uint8_t s_acLuminanceSymbols[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
    0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33,
    0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55,
    0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76,
    0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5,
    0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4,
    0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1,
    0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};

constexpr uint8_t s_acChrominanceSymbols[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
    0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62,
    0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29,
    0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54,
    0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94,
    0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3,
    0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2,
    0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA,
    0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};

constexpr HuffTableSource s_dcSources[TABLES] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, s_dcSymbols, sizeof(s_dcSymbols)},
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, s_dcSymbols, sizeof(s_dcSymbols)},
};
constexpr HuffTableSource s_acSources[TABLES] = {
    {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D}, s_acLuminanceSymbols, sizeof(s_acLuminanceSymbols)},
    {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
     s_acChrominanceSymbols,
     sizeof(s_acChrominanceSymbols)},
};

constexpr uint32_t IHuffCountSum(const HuffTableSource& source) {
    uint32_t sum = 0;
    for (const uint8_t count : source.counts)
        sum += count;
    return sum;
}
static_assert(IHuffCountSum(s_dcSources[0]) == sizeof(s_dcSymbols));
static_assert(IHuffCountSum(s_dcSources[1]) == sizeof(s_dcSymbols));
static_assert(IHuffCountSum(s_acSources[0]) == sizeof(s_acLuminanceSymbols));
static_assert(IHuffCountSum(s_acSources[1]) == sizeof(s_acChrominanceSymbols));

// Zig-zag position -> natural index: the anti-diagonals of the block in
// turn, even ones walked up and to the right, odd ones down and to the left.
struct ZigZag {
    uint8_t natural[IMG_JPEG_BLOCK_SAMPLES];
};

constexpr ZigZag IMakeZigZag() {
    ZigZag zigZag{};
    uint32_t at = 0;
    for (uint32_t sum = 0; sum < 2 * BLOCK_SIDE - 1; ++sum) {
        const uint32_t first = sum < BLOCK_SIDE ? 0 : sum - (BLOCK_SIDE - 1);
        const uint32_t last = sum < BLOCK_SIDE ? sum : BLOCK_SIDE - 1;
        for (uint32_t step = 0; step <= last - first; ++step) {
            const uint32_t row = sum % 2 ? first + step : last - step;
            zigZag.natural[at++] = (uint8_t)(row * BLOCK_SIDE + sum - row);
        }
    }
    return zigZag;
}

constexpr ZigZag s_zigZag = IMakeZigZag();
static_assert(s_zigZag.natural[2] == 8 && s_zigZag.natural[3] == 16 && s_zigZag.natural[63] == 63);

// The quality scaling in common use with the example tables: qualities of
// 50 and up scale them by (200 - 2 x quality) percent, rounded, at least 1
// and at most 255 (the 8-bit table entries of baseline).
constexpr uint8_t IScaleQuant(uint32_t base, uint32_t quality) {
    const uint32_t percent = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    const uint32_t value = (base * percent + 50) / 100;
    return (uint8_t)(value < 1 ? 1 : value > 255 ? 255 : value);
}

struct HuffCode {
    uint16_t code;
    uint8_t length; // 0: the symbol has no code
};

struct HuffTable {
    HuffCode codes[HUFF_SYMBOLS];
};

// What one file is coded with.
struct Tables {
    uint8_t quant[TABLES][IMG_JPEG_BLOCK_SAMPLES]; // zig-zag order, as stored
    // 2^32 / (quant << fraction bits), rounded up, in zig-zag order: for the
    // magnitudes that occur the product gives the exact quotient.
    uint32_t reciprocal[TABLES][IMG_JPEG_BLOCK_SAMPLES];
    uint32_t halfDivisor[TABLES][IMG_JPEG_BLOCK_SAMPLES];
    // The same two in natural order, for quantising a row at a time.
    alignas(16) uint32_t naturalReciprocal[TABLES][IMG_JPEG_BLOCK_SAMPLES];
    alignas(16) uint32_t naturalHalfDivisor[TABLES][IMG_JPEG_BLOCK_SAMPLES];
    HuffTable dc[TABLES];
    HuffTable ac[TABLES];
};

// Codes in order of length, each length's codes continuing from the last
// one plus 1 and shifted left once per length step.
void IBuildHuff(HuffTable* table, const HuffTableSource& source) {
    *table = {};
    uint32_t code = 0, at = 0;
    for (uint32_t length = 1; length <= HUFF_MAX_LENGTH; ++length) {
        for (uint32_t i = 0; i < source.counts[length - 1]; ++i) {
            HuffCode& entry = table->codes[source.symbols[at++]];
            entry.code = (uint16_t)code++;
            entry.length = (uint8_t)length;
        }
        code <<= 1;
    }
}

void IBuildTables(Tables* tables) {
    for (uint32_t t = 0; t < TABLES; ++t) {
        for (uint32_t k = 0; k < IMG_JPEG_BLOCK_SAMPLES; ++k) {
            const uint8_t quant = IScaleQuant(s_exampleQuant[t][s_zigZag.natural[k]], IMG_JPEG_QUALITY);
            const uint64_t divisor = (uint64_t)quant << IMG_JPEG_DCT_FRACTION_BITS;
            tables->quant[t][k] = quant;
            tables->reciprocal[t][k] = (uint32_t)(((1ull << 32) + divisor - 1) / divisor);
            tables->halfDivisor[t][k] = (uint32_t)(divisor / 2);
            tables->naturalReciprocal[t][s_zigZag.natural[k]] = tables->reciprocal[t][k];
            tables->naturalHalfDivisor[t][s_zigZag.natural[k]] = tables->halfDivisor[t][k];
        }
        IBuildHuff(&tables->dc[t], s_dcSources[t]);
        IBuildHuff(&tables->ac[t], s_acSources[t]);
    }
}

// The entropy-coded segment: bits into bytes, a 0 stuffed after every 0xFF,
// bytes into a buffer appended to the output array when it fills. Once the
// file would pass its size limit nothing more is appended.
class CJpegBitWriter {
public:
    CJpegBitWriter(TArray<uint8_t>* output, uint64_t maxBytes) : m_output(output), m_maxBytes(maxBytes) {}

    bool Failed() const { return m_failed; }

    // length up to 27 bits, value in its low bits.
    void Put(uint32_t value, uint32_t length) {
        m_bits = (m_bits << length) | value;
        m_count += length;
        if (m_count >= 32)
            Drain();
    }

    // Pads the last byte with 1 bits, as the format asks, and hands out
    // everything.
    void Finish() {
        const uint32_t pad = (8 - m_count % 8) % 8;
        Put((1u << pad) - 1, pad);
        Drain();
        Flush();
    }

private:
    void Drain() {
        while (m_count >= 8) {
            m_count -= 8;
            const uint8_t byte = (uint8_t)(m_bits >> m_count);
            m_buffer[m_used++] = byte;
            if (byte == 0xFF)
                m_buffer[m_used++] = 0;
        }
        if (m_used > sizeof(m_buffer) - DRAIN_MAX_BYTES)
            Flush();
    }

    void Flush() {
        if (!m_failed && (uint64_t)m_output->Count() + m_used > m_maxBytes)
            m_failed = true;
        if (!m_failed)
            m_output->AddRange(m_buffer, m_used);
        m_used = 0;
    }

    // One drain writes at most 7 bytes, each perhaps stuffed.
    static constexpr uint32_t DRAIN_MAX_BYTES = 14;

    TArray<uint8_t>* m_output;
    uint64_t m_maxBytes;
    uint64_t m_bits = 0; // pending bits in the low m_count bits
    uint32_t m_count = 0;
    uint32_t m_used = 0;
    bool m_failed = false;
    uint8_t m_buffer[16384];
};

// JFIF's matrix in 1/65536 steps, each row's weights summing exactly to 1
// or 0; rounded, then Y shifted to -128..127.
void IConvertPixel(const uint8_t* pixel, int32_t* y, int32_t* cb, int32_t* cr) {
    const int32_t b = pixel[0], g = pixel[1], r = pixel[2];
    *y = ((19595 * r + 38470 * g + 7471 * b + 32768) >> 16) - 128;
    *cb = (-11058 * r - 21710 * g + 32768 * b + 32768) >> 16;
    *cr = (32768 * r - 27439 * g - 5329 * b + 32768) >> 16;
}

#if defined(__SSE2__)

// IConvertPixel of four pixels at once. The products run on 16-bit lanes:
// a weight of 32768 or more is taken as itself less 65536 and 65536 times
// the channel added back, which gives the same 32-bit sums.
void IConvertPixels4(__m128i bgrx, __m128i* y, __m128i* cb, __m128i* cr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bgrx, zero), high = _mm_unpackhi_epi8(bgrx, zero);
    const auto weigh = [&](__m128i weights) {
        const __m128 pairsLow = _mm_castsi128_ps(_mm_madd_epi16(low, weights));
        const __m128 pairsHigh = _mm_castsi128_ps(_mm_madd_epi16(high, weights));
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(pairsLow, pairsHigh, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(pairsLow, pairsHigh, _MM_SHUFFLE(3, 1, 3, 1))));
    };
    const __m128i byte2 = _mm_set1_epi32(0xFF0000), half = _mm_set1_epi32(32768);
    const __m128i green = _mm_and_si128(_mm_slli_epi32(bgrx, 8), byte2);
    const __m128i blue = _mm_and_si128(_mm_slli_epi32(bgrx, 16), byte2);
    const __m128i red = _mm_and_si128(bgrx, byte2);
    const __m128i ySum = _mm_add_epi32(
        weigh(_mm_setr_epi16(7471, 38470 - 65536, 19595, 0, 7471, 38470 - 65536, 19595, 0)), green);
    const __m128i cbSum = _mm_add_epi32(
        weigh(_mm_setr_epi16(32768 - 65536, -21710, -11058, 0, 32768 - 65536, -21710, -11058, 0)), blue);
    const __m128i crSum = _mm_add_epi32(
        weigh(_mm_setr_epi16(-5329, -27439, 32768 - 65536, 0, -5329, -27439, 32768 - 65536, 0)), red);
    *y = _mm_sub_epi32(_mm_srai_epi32(_mm_add_epi32(ySum, half), 16), _mm_set1_epi32(128));
    *cb = _mm_srai_epi32(_mm_add_epi32(cbSum, half), 16);
    *cr = _mm_srai_epi32(_mm_add_epi32(crSum, half), 16);
}

#endif

// The level-shifted Y, Cb and Cr of the block at (left, top); samples past
// the image repeat its last column and row.
void ILoadBlock(int32_t ycc[COMPONENTS][IMG_JPEG_BLOCK_SAMPLES], const uint8_t* pixels, const Coord2u& dims,
                uint32_t left, uint32_t top) {
    const size_t pitch = (size_t)dims.x * 4;
#if defined(__SSE2__)
    if (left + BLOCK_SIDE <= dims.x && top + BLOCK_SIDE <= dims.y) {
        for (uint32_t row = 0; row < BLOCK_SIDE; ++row) {
            const uint8_t* const line = pixels + (top + row) * pitch + (size_t)left * 4;
            for (uint32_t half = 0; half < 2; ++half) {
                __m128i y, cb, cr;
                IConvertPixels4(_mm_loadu_si128((const __m128i*)(line + 16 * half)), &y, &cb, &cr);
                const uint32_t i = row * BLOCK_SIDE + 4 * half;
                _mm_storeu_si128((__m128i*)&ycc[0][i], y);
                _mm_storeu_si128((__m128i*)&ycc[1][i], cb);
                _mm_storeu_si128((__m128i*)&ycc[2][i], cr);
            }
        }
        return;
    }
#endif
    for (uint32_t row = 0; row < BLOCK_SIDE; ++row) {
        const uint32_t y = top + row < dims.y ? top + row : dims.y - 1;
        const uint8_t* const line = pixels + y * pitch;
        for (uint32_t column = 0; column < BLOCK_SIDE; ++column) {
            const uint32_t x = left + column < dims.x ? left + column : dims.x - 1;
            const uint32_t i = row * BLOCK_SIDE + column;
            IConvertPixel(line + 4 * x, &ycc[0][i], &ycc[1][i], &ycc[2][i]);
        }
    }
}

int32_t IClamp(int32_t value, int32_t limit) {
    return value < -limit ? -limit : value > limit ? limit : value;
}

// Coefficients in natural order -> quantised, in zig-zag order. Rounds to
// the nearest step, halves away from zero. Returns a mask with bit k set
// for each nonzero quantised coefficient k.
[[maybe_unused]] uint64_t IQuantizePlain(int16_t quantized[IMG_JPEG_BLOCK_SAMPLES],
                                         const int32_t block[IMG_JPEG_BLOCK_SAMPLES], const Tables& tables,
                                         uint32_t table) {
    uint64_t nonzero = 0;
    for (uint32_t k = 0; k < IMG_JPEG_BLOCK_SAMPLES; ++k) {
        const int32_t value = block[s_zigZag.natural[k]];
        const uint32_t magnitude = (uint32_t)(value < 0 ? -value : value) + tables.halfDivisor[table][k];
        const int32_t step = (int32_t)(((uint64_t)magnitude * tables.reciprocal[table][k]) >> 32);
        quantized[k] = (int16_t)IClamp(value < 0 ? -step : step, k ? AC_MAX : DC_MAX);
        nonzero |= (uint64_t)(quantized[k] != 0) << k;
    }
    return nonzero;
}

#if defined(__SSE2__)

// The same, four coefficients at a time in natural order: the 32 x 32-bit
// products of the plain form come from two unsigned multiplications of
// alternate lanes. The zig-zag order is taken afterwards.
static_assert(AC_MAX == DC_MAX, "one clamp serves every coefficient");

uint64_t IQuantize4(int16_t quantized[IMG_JPEG_BLOCK_SAMPLES], const int32_t block[IMG_JPEG_BLOCK_SAMPLES],
                    const Tables& tables, uint32_t table) {
    alignas(16) int16_t natural[IMG_JPEG_BLOCK_SAMPLES];
    const __m128i highHalves = _mm_set_epi32(-1, 0, -1, 0);
    const __m128i limit = _mm_set1_epi16(AC_MAX), negativeLimit = _mm_set1_epi16(-AC_MAX);
    for (uint32_t i = 0; i < IMG_JPEG_BLOCK_SAMPLES; i += 8) {
        __m128i steps[2];
        for (uint32_t part = 0; part < 2; ++part) {
            const uint32_t at = i + 4 * part;
            const __m128i value = _mm_loadu_si128((const __m128i*)(block + at));
            const __m128i sign = _mm_srai_epi32(value, 31);
            const __m128i magnitude =
                _mm_add_epi32(_mm_sub_epi32(_mm_xor_si128(value, sign), sign),
                              _mm_load_si128((const __m128i*)&tables.naturalHalfDivisor[table][at]));
            const __m128i reciprocal = _mm_load_si128((const __m128i*)&tables.naturalReciprocal[table][at]);
            const __m128i even = _mm_mul_epu32(magnitude, reciprocal);
            const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(magnitude, 32), _mm_srli_epi64(reciprocal, 32));
            const __m128i step = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, highHalves));
            steps[part] = _mm_sub_epi32(_mm_xor_si128(step, sign), sign);
        }
        const __m128i packed = _mm_packs_epi32(steps[0], steps[1]);
        _mm_store_si128((__m128i*)&natural[i], _mm_max_epi16(_mm_min_epi16(packed, limit), negativeLimit));
    }
    for (uint32_t k = 0; k < IMG_JPEG_BLOCK_SAMPLES; ++k)
        quantized[k] = natural[s_zigZag.natural[k]];
    uint64_t zero = 0;
    for (uint32_t i = 0; i < IMG_JPEG_BLOCK_SAMPLES; i += 16) {
        const __m128i low =
            _mm_cmpeq_epi16(_mm_loadu_si128((const __m128i*)&quantized[i]), _mm_setzero_si128());
        const __m128i high =
            _mm_cmpeq_epi16(_mm_loadu_si128((const __m128i*)&quantized[i + 8]), _mm_setzero_si128());
        zero |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_packs_epi16(low, high)) << i;
    }
    return ~zero;
}

#endif

uint64_t IQuantize(int16_t quantized[IMG_JPEG_BLOCK_SAMPLES], const int32_t block[IMG_JPEG_BLOCK_SAMPLES],
                   const Tables& tables, uint32_t table) {
#if defined(__SSE2__)
    return IQuantize4(quantized, block, tables, table);
#else
    return IQuantizePlain(quantized, block, tables, table);
#endif
}

// A symbol's code followed by the category's bits of the value (negative
// values as value - 1 in those bits).
void IPutCoded(CJpegBitWriter* writer, const HuffCode& code, int32_t value, uint32_t category) {
    const uint32_t bits = (uint32_t)(value < 0 ? value - 1 : value) & ((1u << category) - 1);
    writer->Put((uint32_t)code.code << category | bits, code.length + category);
}

uint32_t ICategory(int32_t value) {
    return (uint32_t)std::bit_width((uint32_t)(value < 0 ? -value : value));
}

// The AC coefficients are visited by the nonzero mask, so the runs of zeros
// between them cost no test each.
void IEncodeBlock(CJpegBitWriter* writer, const int16_t quantized[IMG_JPEG_BLOCK_SAMPLES], uint64_t nonzero,
                  int32_t* previousDc, const HuffTable& dc, const HuffTable& ac) {
    const int32_t difference = quantized[0] - *previousDc;
    *previousDc = quantized[0];
    const uint32_t dcCategory = ICategory(difference);
    IPutCoded(writer, dc.codes[dcCategory], difference, dcCategory);

    uint32_t next = 1; // the coefficient after the last one coded
    for (uint64_t rest = nonzero & ~1ull; rest; rest &= rest - 1) {
        const uint32_t k = (uint32_t)std::countr_zero(rest);
        uint32_t zeros = k - next;
        for (; zeros >= 16; zeros -= 16)
            IPutCoded(writer, ac.codes[AC_SIXTEEN_ZEROS], 0, 0);
        const int32_t value = quantized[k];
        const uint32_t category = ICategory(value);
        IPutCoded(writer, ac.codes[zeros << 4 | category], value, category);
        next = k + 1;
    }
    if (next < IMG_JPEG_BLOCK_SAMPLES)
        IPutCoded(writer, ac.codes[AC_END_OF_BLOCK], 0, 0);
}

void IWriteSegmentStart(CByteWriter* writer, uint16_t marker, uint32_t length) {
    writer->WriteBe16(marker);
    writer->WriteBe16((uint16_t)length);
}

void IWriteHuffTable(CByteWriter* writer, uint32_t tableClass, uint32_t id, const HuffTableSource& source) {
    writer->WriteU8((uint8_t)(tableClass << 4 | id));
    writer->WriteBytes(source.counts, HUFF_MAX_LENGTH);
    writer->WriteBytes(source.symbols, source.symbolCount);
}

// Everything before the entropy-coded data: the JFIF header, both
// quantisation tables, the frame, the four Huffman tables and the scan
// header. Components 1 (Y), 2 (Cb), 3 (Cr), each sampled 1 x 1; Y uses
// table 0, Cb and Cr table 1. Returns the bytes written.
size_t IWriteHeaders(uint8_t* buffer, size_t bytes, const Tables& tables, const Coord2u& dims) {
    CByteWriter writer(buffer, bytes);
    writer.WriteBe16(MARKER_SOI);

    IWriteSegmentStart(&writer, MARKER_APP0, 16);
    writer.WriteBytes("JFIF", 5); // with its terminating zero
    writer.WriteBe16(0x0102);     // version 1.02
    writer.WriteU8(0);            // no units: the densities give the pixel aspect
    writer.WriteBe16(1);
    writer.WriteBe16(1);
    writer.WriteU8(0); // no thumbnail
    writer.WriteU8(0);

    IWriteSegmentStart(&writer, MARKER_DQT, 2 + TABLES * (1 + IMG_JPEG_BLOCK_SAMPLES));
    for (uint32_t t = 0; t < TABLES; ++t) {
        writer.WriteU8((uint8_t)t); // 8-bit entries
        writer.WriteBytes(tables.quant[t], IMG_JPEG_BLOCK_SAMPLES);
    }

    IWriteSegmentStart(&writer, MARKER_SOF0, 8 + 3 * COMPONENTS);
    writer.WriteU8(8); // bits per sample
    writer.WriteBe16((uint16_t)dims.y);
    writer.WriteBe16((uint16_t)dims.x);
    writer.WriteU8(COMPONENTS);
    for (uint32_t c = 0; c < COMPONENTS; ++c) {
        writer.WriteU8((uint8_t)(c + 1));
        writer.WriteU8(0x11);
        writer.WriteU8(c ? TABLE_CHROMINANCE : TABLE_LUMINANCE);
    }

    uint32_t huffLength = 2;
    for (uint32_t t = 0; t < TABLES; ++t)
        huffLength += 2 * (1 + HUFF_MAX_LENGTH) + s_dcSources[t].symbolCount + s_acSources[t].symbolCount;
    IWriteSegmentStart(&writer, MARKER_DHT, huffLength);
    for (uint32_t t = 0; t < TABLES; ++t) {
        IWriteHuffTable(&writer, 0, t, s_dcSources[t]);
        IWriteHuffTable(&writer, 1, t, s_acSources[t]);
    }

    IWriteSegmentStart(&writer, MARKER_SOS, 6 + 2 * COMPONENTS);
    writer.WriteU8(COMPONENTS);
    for (uint32_t c = 0; c < COMPONENTS; ++c) {
        writer.WriteU8((uint8_t)(c + 1));
        writer.WriteU8(c ? TABLE_CHROMINANCE << 4 | TABLE_CHROMINANCE : 0); // DC and AC tables
    }
    writer.WriteU8(0);  // spectral selection: all 64 coefficients
    writer.WriteU8(63); //
    writer.WriteU8(0);  // no successive approximation
    ASSERT(!writer.Failed());
    return writer.Offset();
}

bool ICheckImage(uint32_t format, const Coord2u& dims, uint32_t levels) {
    if (format != GR_FORMAT_XRGB8888) {
        LogPrint(2, u"ImgJpegEncode: pixel format %u is not XRGB 8888", format);
        return false;
    }
    if (levels != 1) {
        LogPrint(2, u"ImgJpegEncode: %u levels, a JPEG file holds one", levels);
        return false;
    }
    if (!dims.x || !dims.y || dims.x > IMG_JPEG_MAX_SIDE || dims.y > IMG_JPEG_MAX_SIDE) {
        LogPrint(2, u"ImgJpegEncode: %u x %u pixels, sides of 1 to %u are possible", dims.x, dims.y,
                 IMG_JPEG_MAX_SIDE);
        return false;
    }
    return true;
}

} // namespace

namespace {

constexpr int32_t DCT_CONST_BITS = 13;
constexpr int32_t DCT_C1 = 8035, DCT_C2 = 7568, DCT_C3 = 6811, DCT_C4 = 5793, DCT_C5 = 4551, DCT_C6 = 3135,
                  DCT_C7 = 1598;
// The rows leave 3 fraction bits; the columns remove them again with the
// factor 1/4 of the two-dimensional transform, and leave the output's.
constexpr int32_t DCT_ROW_SHIFT = DCT_CONST_BITS - 3;
constexpr int32_t DCT_COLUMN_SHIFT = DCT_CONST_BITS + 3 + 2 - IMG_JPEG_DCT_FRACTION_BITS;

#if defined(__SSE2__)

// Eight 16-bit rows to eight 16-bit columns.
void ITranspose8(__m128i v[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
    const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
    const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
    const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    v[0] = _mm_unpacklo_epi64(b0, b4);
    v[1] = _mm_unpackhi_epi64(b0, b4);
    v[2] = _mm_unpacklo_epi64(b1, b5);
    v[3] = _mm_unpackhi_epi64(b1, b5);
    v[4] = _mm_unpacklo_epi64(b2, b6);
    v[5] = _mm_unpackhi_epi64(b2, b6);
    v[6] = _mm_unpacklo_epi64(b3, b7);
    v[7] = _mm_unpackhi_epi64(b3, b7);
}

// a x p + b x q for eight lane pairs, as two vectors of four 32-bit sums
// (lanes 0-3, then 4-7).
struct IPairSums {
    __m128i low, high;
};

IPairSums IMulAdd(__m128i a, __m128i b, int16_t p, int16_t q) {
    const __m128i factors = _mm_setr_epi16(p, q, p, q, p, q, p, q);
    return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), factors),
            _mm_madd_epi16(_mm_unpackhi_epi16(a, b), factors)};
}

IPairSums IAdd(IPairSums a, IPairSums b) {
    return {_mm_add_epi32(a.low, b.low), _mm_add_epi32(a.high, b.high)};
}

// The 8-point transform of eight lanes at once: x[n] holds sample n of
// every lane. The products of the plain form are at most 2^29 and every
// sum before them fits 16 bits (the rows' results stay below 5800 in
// magnitude), so 16-bit lanes multiplied into 32-bit sums give the same
// numbers. The results, rounded and shifted, are out[k] in 32 bits.
void ITransform8(const __m128i x[8], int32_t shift, IPairSums out[8]) {
    const __m128i s0 = _mm_add_epi16(x[0], x[7]), d0 = _mm_sub_epi16(x[0], x[7]);
    const __m128i s1 = _mm_add_epi16(x[1], x[6]), d1 = _mm_sub_epi16(x[1], x[6]);
    const __m128i s2 = _mm_add_epi16(x[2], x[5]), d2 = _mm_sub_epi16(x[2], x[5]);
    const __m128i s3 = _mm_add_epi16(x[3], x[4]), d3 = _mm_sub_epi16(x[3], x[4]);
    const __m128i e0 = _mm_add_epi16(s0, s3), e1 = _mm_add_epi16(s1, s2);
    const __m128i e2 = _mm_sub_epi16(s0, s3), e3 = _mm_sub_epi16(s1, s2);
    out[0] = IMulAdd(e0, e1, DCT_C4, DCT_C4);
    out[4] = IMulAdd(e0, e1, DCT_C4, -DCT_C4);
    out[2] = IMulAdd(e2, e3, DCT_C2, DCT_C6);
    out[6] = IMulAdd(e2, e3, DCT_C6, -DCT_C2);
    out[1] = IAdd(IMulAdd(d0, d1, DCT_C1, DCT_C3), IMulAdd(d2, d3, DCT_C5, DCT_C7));
    out[3] = IAdd(IMulAdd(d0, d1, DCT_C3, -DCT_C7), IMulAdd(d2, d3, -DCT_C1, -DCT_C5));
    out[5] = IAdd(IMulAdd(d0, d1, DCT_C5, -DCT_C1), IMulAdd(d2, d3, DCT_C7, DCT_C3));
    out[7] = IAdd(IMulAdd(d0, d1, DCT_C7, -DCT_C5), IMulAdd(d2, d3, DCT_C3, -DCT_C1));
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (uint32_t k = 0; k < 8; ++k) {
        out[k].low = _mm_sra_epi32(_mm_add_epi32(out[k].low, round), count);
        out[k].high = _mm_sra_epi32(_mm_add_epi32(out[k].high, round), count);
    }
}

// The plain form's rows and columns, eight at a time: the rows are
// transposed so that each vector holds one sample position of all eight
// rows, and the rows' results transposed back for the columns.
void IForwardDct8(int32_t block[IMG_JPEG_BLOCK_SAMPLES]) {
    __m128i v[8];
    for (uint32_t row = 0; row < 8; ++row) {
        v[row] = _mm_packs_epi32(_mm_loadu_si128((const __m128i*)(block + 8 * row)),
                                 _mm_loadu_si128((const __m128i*)(block + 8 * row + 4)));
    }
    ITranspose8(v);
    IPairSums out[8];
    ITransform8(v, DCT_ROW_SHIFT, out);
    // out[k] holds coefficient k of every row: back to one row a vector.
    for (uint32_t k = 0; k < 8; ++k)
        v[k] = _mm_packs_epi32(out[k].low, out[k].high);
    ITranspose8(v);
    ITransform8(v, DCT_COLUMN_SHIFT, out);
    for (uint32_t k = 0; k < 8; ++k) {
        _mm_storeu_si128((__m128i*)(block + 8 * k), out[k].low);
        _mm_storeu_si128((__m128i*)(block + 8 * k + 4), out[k].high);
    }
}

#endif

} // namespace

// Rows and then columns through the same 8-point transform, by its even and
// odd halves: the sums x(n) + x(7 - n) give the even coefficients, the
// differences the odd ones. Weights are cos(k pi / 16) in 13-bit fixed
// point; between the passes the values keep 3 fraction bits, which the
// 8-bit input leaves room for in 32 bits (the largest sum is below 2^29).
void IImgJpegForwardDct(int32_t block[IMG_JPEG_BLOCK_SAMPLES]) {
#if defined(__SSE2__)
    IForwardDct8(block);
#else
    IImgJpegForwardDctPlain(block);
#endif
}

void IImgJpegForwardDctPlain(int32_t block[IMG_JPEG_BLOCK_SAMPLES]) {
    const auto transform = [](int32_t* x, uint32_t stride, int32_t shift) {
        const int32_t round = 1 << (shift - 1);
        const int32_t s0 = x[0] + x[7 * stride], d0 = x[0] - x[7 * stride];
        const int32_t s1 = x[stride] + x[6 * stride], d1 = x[stride] - x[6 * stride];
        const int32_t s2 = x[2 * stride] + x[5 * stride], d2 = x[2 * stride] - x[5 * stride];
        const int32_t s3 = x[3 * stride] + x[4 * stride], d3 = x[3 * stride] - x[4 * stride];
        const int32_t e0 = s0 + s3, e1 = s1 + s2, e2 = s0 - s3, e3 = s1 - s2;
        constexpr int32_t C1 = DCT_C1, C2 = DCT_C2, C3 = DCT_C3, C4 = DCT_C4, C5 = DCT_C5, C6 = DCT_C6,
                          C7 = DCT_C7;
        x[0] = (C4 * (e0 + e1) + round) >> shift;
        x[4 * stride] = (C4 * (e0 - e1) + round) >> shift;
        x[2 * stride] = (C2 * e2 + C6 * e3 + round) >> shift;
        x[6 * stride] = (C6 * e2 - C2 * e3 + round) >> shift;
        x[stride] = (C1 * d0 + C3 * d1 + C5 * d2 + C7 * d3 + round) >> shift;
        x[3 * stride] = (C3 * d0 - C7 * d1 - C1 * d2 - C5 * d3 + round) >> shift;
        x[5 * stride] = (C5 * d0 - C1 * d1 + C7 * d2 + C3 * d3 + round) >> shift;
        x[7 * stride] = (C7 * d0 - C5 * d1 + C3 * d2 - C1 * d3 + round) >> shift;
    };
    for (uint32_t row = 0; row < BLOCK_SIDE; ++row)
        transform(block + row * BLOCK_SIDE, 1, DCT_ROW_SHIFT);
    for (uint32_t column = 0; column < BLOCK_SIDE; ++column)
        transform(block + column, BLOCK_SIDE, DCT_COLUMN_SHIFT);
}

bool ImgJpegEncode(void* const* bits, const uint32_t* /*palette*/, uint32_t format, const Coord2u& dims,
                   uint32_t levels, TArray<uint8_t>* output) {
    return IImgJpegEncodeLimited(bits, format, dims, levels, output, IMG_JPEG_MAX_FILE_BYTES);
}

bool IImgJpegEncodeLimited(void* const* bits, uint32_t format, const Coord2u& dims, uint32_t levels,
                           TArray<uint8_t>* output, uint64_t maxBytes) {
    ASSERT(output);
    if (!ICheckImage(format, dims, levels))
        return false;
    ASSERT(bits && bits[0]);
    const uint8_t* const pixels = static_cast<const uint8_t*>(bits[0]);

    Tables tables;
    IBuildTables(&tables);
    uint8_t headers[1024];
    const size_t headerBytes = IWriteHeaders(headers, sizeof(headers), tables, dims);
    if ((uint64_t)output->Count() + headerBytes + 2 > maxBytes) {
        LogPrint(2, u"ImgJpegEncode: the output array is full");
        return false;
    }
    output->AddRange(headers, (uint32_t)headerBytes);

    // The end marker's two bytes stay free.
    CJpegBitWriter writer(output, maxBytes - 2);
    int32_t previousDc[COMPONENTS] = {};
    int32_t ycc[COMPONENTS][IMG_JPEG_BLOCK_SAMPLES];
    alignas(16) int16_t quantized[IMG_JPEG_BLOCK_SAMPLES];
    for (uint32_t top = 0; top < dims.y && !writer.Failed(); top += BLOCK_SIDE) {
        for (uint32_t left = 0; left < dims.x; left += BLOCK_SIDE) {
            ILoadBlock(ycc, pixels, dims, left, top);
            for (uint32_t c = 0; c < COMPONENTS; ++c) {
                const uint32_t table = c ? TABLE_CHROMINANCE : TABLE_LUMINANCE;
                IImgJpegForwardDct(ycc[c]);
                const uint64_t nonzero = IQuantize(quantized, ycc[c], tables, table);
                IEncodeBlock(&writer, quantized, nonzero, &previousDc[c], tables.dc[table], tables.ac[table]);
            }
        }
    }
    writer.Finish();
    if (writer.Failed()) {
        LogPrint(2, u"ImgJpegEncode: the file of a %u x %u image would pass %llu bytes", dims.x, dims.y,
                 (unsigned long long)maxBytes);
        return false;
    }
    uint8_t end[2];
    ByteStoreBe16(end, MARKER_EOI);
    output->AddRange(end, sizeof(end));
    return true;
}
