// Internals of the compressor, shared by its source files and its tests.
//
// The stream is a sequence of 32-bit little-endian words read most significant
// bit first. It starts with the method (window or delta) and the minimum match
// lengths, followed by Huffman-coded blocks; every block carries its own code
// length tables. The encoder (cmpdict) parses the source into symbols, the
// Huffman layer (cmphuff) builds, writes and reads the tables, the bit layer
// (cmpio) packs the words, and cmpapi runs the decoder.
#pragma once

#include "base/rtl/memprim.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

enum : unsigned {
    CMP_METHOD_WINDOW = 0,
    CMP_METHOD_DELTA  = 1,
};

constexpr unsigned CMP_LITERALS            = 256;
constexpr unsigned CMP_LENGTH_CODES        = 29;
constexpr unsigned CMP_LITLEN_WINDOW       = CMP_LITERALS + CMP_LENGTH_CODES;     // 285
constexpr unsigned CMP_LITLEN_DELTA        = CMP_LITLEN_WINDOW + CMP_LENGTH_CODES; // 314
constexpr unsigned CMP_WINDOW_DIST_CODES   = 32;  // codes 30 and 31 exist in the table only
constexpr unsigned CMP_WINDOW_DIST_USED    = 30;
constexpr unsigned CMP_DELTA_DIST_CODES    = 124;
constexpr unsigned CMP_MAX_ALPHABET        = CMP_LITLEN_DELTA;
constexpr unsigned CMP_WINDOW_BYTES        = 32768;
constexpr unsigned CMP_BLOCK_UNIT          = 4096;
constexpr unsigned CMP_BLOCK_SYMBOLS       = 65536;
constexpr unsigned CMP_MAX_CODE_BITS       = 31;
constexpr unsigned CMP_MAX_LENGTH_VALUE    = 255;  // longest match = minimum + 255
constexpr unsigned CMP_WINDOW_MIN_LENGTH   = 3;    // what the encoder writes
constexpr unsigned CMP_DELTA_MIN_LENGTH    = 6;
constexpr unsigned CMP_PAIR_VALUES         = 256;

// Length codes: code k stands for the values v = length - minimum from
// s_baseLength[k] to s_baseLength[k] + 2^s_extraBitsLength[k] - 1.
inline constexpr uint8_t s_extraBitsLength[CMP_LENGTH_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
};
inline constexpr uint16_t s_baseLength[CMP_LENGTH_CODES] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,  24, 28,
    32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255,
};

// The inverse: the length code of each value v.
struct CmpCodeLengthTable {
    uint8_t code[CMP_MAX_LENGTH_VALUE + 1];
};
constexpr CmpCodeLengthTable ICmpMakeCodeLength () {
    CmpCodeLengthTable table{};
    for (unsigned k = 0; k < CMP_LENGTH_CODES; ++k) {
        const unsigned count = k == CMP_LENGTH_CODES - 1 ? 1u : 1u << s_extraBitsLength[k];
        for (unsigned v = 0; v < count; ++v)
            table.code[s_baseLength[k] + v] = (uint8_t)k;
    }
    return table;
}
inline constexpr CmpCodeLengthTable s_codeLengthTable = ICmpMakeCodeLength();
inline constexpr const uint8_t (&s_codeLength)[CMP_MAX_LENGTH_VALUE + 1] = s_codeLengthTable.code;

// Distance magnitude codes: a value below 4 is its own code; above, the code
// is twice the top bit's index plus the bit below it, and the lower bits
// follow as extra bits.
constexpr unsigned ICmpMagnitudeExtra (unsigned code) {
    return code < 4 ? 0 : code / 2 - 1;
}
constexpr uint32_t ICmpMagnitudeBase (unsigned code) {
    return code < 4 ? code : (2u + (code & 1)) << (code / 2 - 1);
}
inline unsigned ICmpMagnitudeCode (uint32_t value) {
    if (value < 4)
        return value;
    const unsigned high = 31u - (unsigned)__builtin_clz(value);
    return 2 * high + ((value >> (high - 1)) & 1);
}

struct CmpExtraTable {
    uint8_t window[CMP_WINDOW_DIST_CODES];
    uint8_t delta[CMP_DELTA_DIST_CODES];
};
constexpr CmpExtraTable ICmpMakeExtra () {
    CmpExtraTable table{};
    for (unsigned m = 0; m < CMP_WINDOW_DIST_CODES; ++m)
        table.window[m] = (uint8_t)ICmpMagnitudeExtra(m);
    for (unsigned c = 0; c < CMP_DELTA_DIST_CODES; ++c)
        table.delta[c] = (uint8_t)ICmpMagnitudeExtra(c / 2);
    return table;
}
inline constexpr CmpExtraTable s_extraTable = ICmpMakeExtra();
inline constexpr const uint8_t (&s_extraBitsDistance)[CMP_WINDOW_DIST_CODES] = s_extraTable.window;
inline constexpr const uint8_t (&s_extraBitsDistanceDelta)[CMP_DELTA_DIST_CODES] = s_extraTable.delta;

// ---------------------------------------------------------------------------
// Bit writer (cmpio)

struct CmpBitWriter {
    uint8_t* m_start;
    uint8_t* m_cursor;
    uint8_t* m_end;       // room rounded down to whole words
    uint32_t m_accum;     // pending bits, filled from the top
    unsigned m_freeBits;  // 1 to 32
    bool     m_overflow;  // a word did not fit and was dropped
};

void   ICmpBitWriterInit (CmpBitWriter* writer, void* data, size_t roomBytes);
void   ICmpBitWrite (CmpBitWriter* writer, uint32_t value, unsigned bitCount);
void   ICmpBitWriterFlush (CmpBitWriter* writer);
size_t ICmpBitWriterBytes (const CmpBitWriter& writer);

// ---------------------------------------------------------------------------
// Bit reader (cmpio): a bit position over the stream's whole words. A peek
// gives a 64-bit window of at least 33 valid bits from two adjacent words;
// bits beyond the last word read as zero, and a position past the end tells
// that the decoder consumed some of them.

struct CmpBitReader {
    const uint8_t* m_data;
    uint64_t       m_words;  // whole 32-bit words
    uint64_t       m_pos;    // bits consumed
};

void ICmpBitReaderInit (CmpBitReader* reader, const void* data, size_t bytes);

inline uint32_t ICmpLoadWord (const uint8_t* p) {
    uint32_t word;
    memcpy(&word, p, sizeof(word));
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap32(word);
#endif
    return word;
}

// Two words as one 64-bit value, the first word on top.
inline uint64_t ICmpLoadWordPair (const uint8_t* p) {
    return (uint64_t)ICmpLoadWord(p) << 32 | ICmpLoadWord(p + 4);
}

// The window at the position, next bit at bit 63. Unchecked: the caller has
// made sure that the word after the position's word exists.
template <bool CHECKED = true>
inline uint64_t ICmpBitWindow (const CmpBitReader& reader) {
    const uint64_t word = reader.m_pos >> 5;
    uint64_t pair;
    if (!CHECKED || word + 1 < reader.m_words)
        pair = ICmpLoadWordPair(reader.m_data + word * 4);
    else
        pair = word < reader.m_words ? (uint64_t)ICmpLoadWord(reader.m_data + word * 4) << 32 : 0;
    return pair << (reader.m_pos & 31);
}

// The next 32 bits, left-aligned.
inline uint32_t ICmpBitPeek32 (const CmpBitReader& reader) {
    return (uint32_t)(ICmpBitWindow(reader) >> 32);
}

inline void ICmpBitConsume (CmpBitReader* reader, unsigned bitCount) {
    reader->m_pos += bitCount;
}

// Reads bitCount (0 to 31) bits.
template <bool CHECKED = true>
inline uint32_t ICmpBitRead (CmpBitReader* reader, unsigned bitCount) {
    const uint32_t value = (uint32_t)((ICmpBitWindow<CHECKED>(*reader) >> 1) >> (63 - bitCount));
    reader->m_pos += bitCount;
    return value;
}

// True once the decoder has consumed bits that lie beyond the stream.
inline bool ICmpBitOverrun (const CmpBitReader& reader) {
    return reader.m_pos > reader.m_words * 32;
}

// ---------------------------------------------------------------------------
// Huffman codes (cmphuff)

// Encoder: code lengths from frequencies. Returns N, the highest used symbol
// + 1. With fewer than two used symbols every length is 0 (a lone symbol is
// coded with zero bits).
constexpr unsigned MAX_POSSIBLE_BITS = 48;
unsigned ICmpHuffBuildLengths (const uint32_t freq[], unsigned symbols, uint8_t lengths[]);

// Canonical codes: going up the lengths, the symbols of one length receive
// descending codes from that length's start value. Symbols of length 0 get 0.
void ICmpHuffAssignCodes (const uint8_t lengths[], unsigned symbols, uint32_t codes[]);

// Writes the code-length table of symbols 0 .. count - 1.
void ICmpHuffWriteTable (CmpBitWriter* writer, const uint8_t lengths[], unsigned count);

// The fixed prefix code of the table's pair values.
uint8_t  ICmpHuffPairLength (unsigned value);
uint32_t ICmpHuffPairCode (unsigned value);

// Decoder tables. A lookup of the next CMP_FAST_BITS bits gives the symbol and
// length of every short code; longer codes are found from the left-aligned
// lowest code of each length.
constexpr unsigned CMP_FAST_BITS   = 10;
constexpr uint32_t CMP_ENTRY_LONG  = 0x80000000;  // the prefix of a longer code, or no code
constexpr unsigned CMP_ENTRY_SHIFT = 16;          // code length above the symbol

struct CmpHuffDecoder {
    uint32_t m_fast[1u << CMP_FAST_BITS];
    uint32_t m_limit[CMP_MAX_CODE_BITS + 1];    // lowest code of the length, left-aligned
    uint16_t m_lastPos[CMP_MAX_CODE_BITS + 1];  // its symbol's position in m_list
    uint8_t  m_longLength[CMP_MAX_CODE_BITS];   // the lengths above CMP_FAST_BITS in use
    unsigned m_longCount;
    uint16_t m_list[CMP_MAX_ALPHABET];          // symbols by length, then ascending
};

// Builds the decoder of count code lengths. False for a code that is
// over-subscribed or incomplete (a lone symbol of length 0 is complete).
bool ICmpHuffBuildDecoder (const uint8_t lengths[], unsigned count, CmpHuffDecoder* decoder);

// Reads a code-length table of an alphabet of alphabetSize symbols and builds
// its decoder. False for malformed data.
bool ICmpHuffReadTable (CmpBitReader* reader, unsigned alphabetSize, CmpHuffDecoder* decoder);

// Decodes a code longer than the lookup from the next 32 bits, left-aligned;
// -1 when the bits match no code.
int ICmpHuffDecodeLong (const CmpHuffDecoder& decoder, uint32_t window, unsigned* length);

// Decodes one symbol; -1 when the bits match no code.
template <bool CHECKED = true>
inline int ICmpHuffDecode (const CmpHuffDecoder& decoder, CmpBitReader* reader) {
    const uint64_t window = ICmpBitWindow<CHECKED>(*reader);
    const uint32_t entry = decoder.m_fast[window >> (64 - CMP_FAST_BITS)];
    if (!(entry & CMP_ENTRY_LONG)) {
        reader->m_pos += entry >> CMP_ENTRY_SHIFT;
        return (int)(entry & 0xFFFF);
    }
    unsigned length;
    const int symbol = ICmpHuffDecodeLong(decoder, (uint32_t)(window >> 32), &length);
    reader->m_pos += length;
    return symbol;
}

// ---------------------------------------------------------------------------
// Encoder (cmpdict)

// Writes the compressed stream of the source into the writer, using the delta
// method when oldData is given.
void ICmpEncode (CmpBitWriter* writer, const uint8_t source[], uint32_t sourceBytes, const uint8_t oldData[],
                 uint32_t oldBytes);

// ---------------------------------------------------------------------------
// Decoder (cmpapi)

// Every corrupt-data exit of the decoder returns through here.
bool ICmpCorrupt ();
