// Internals of the compressor, shared by its source files and its tests.
//
// The stream is a sequence of 32-bit little-endian words read most significant
// bit first. It starts with the method (window or delta) and the minimum match
// lengths, followed by Huffman-coded blocks; every block carries its own code
// length tables. The encoder (cmpdict) parses the source into symbols, the
// Huffman layer (cmphuff) builds, writes and reads the tables, the bit layer
// (cmpio) packs the words, and cmpapi runs the decoder.
#pragma once

#include "base/rtl/core/bytes.h"
#include "base/rtl/core/memprim.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

enum : unsigned {
    CMP_METHOD_WINDOW = 0,
    CMP_METHOD_DELTA = 1,
};

constexpr unsigned CMP_LITERALS = 256;
constexpr unsigned CMP_LENGTH_CODES = 29;
constexpr unsigned CMP_LITLEN_WINDOW = CMP_LITERALS + CMP_LENGTH_CODES;     // 285
constexpr unsigned CMP_LITLEN_DELTA = CMP_LITLEN_WINDOW + CMP_LENGTH_CODES; // 314
constexpr unsigned CMP_WINDOW_DIST_CODES = 32; // codes 30 and 31 exist in the table only
constexpr unsigned CMP_WINDOW_DIST_USED = 30;
constexpr unsigned CMP_DELTA_DIST_CODES = 124;
constexpr unsigned CMP_MAX_ALPHABET = CMP_LITLEN_DELTA;
constexpr unsigned CMP_WINDOW_BYTES = 32768;
constexpr unsigned CMP_BLOCK_UNIT = 4096;
constexpr unsigned CMP_BLOCK_SYMBOLS = 65536;
constexpr unsigned CMP_MAX_CODE_BITS = 31;
constexpr unsigned CMP_MAX_LENGTH_VALUE = 255; // longest match = minimum + 255
constexpr unsigned CMP_WINDOW_MIN_LENGTH = 3;  // what the encoder writes
constexpr unsigned CMP_DELTA_MIN_LENGTH = 6;
constexpr unsigned CMP_PAIR_VALUES = 256;

// Length codes: code k stands for the values v = length - minimum from
// s_baseLength[k] to s_baseLength[k] + 2^s_extraBitsLength[k] - 1.
inline constexpr uint8_t s_extraBitsLength[CMP_LENGTH_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
};
inline constexpr uint16_t s_baseLength[CMP_LENGTH_CODES] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,  24,
    28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255,
};

// The inverse: the length code of each value v.
struct CmpCodeLengthTable {
    uint8_t code[CMP_MAX_LENGTH_VALUE + 1];
};
constexpr CmpCodeLengthTable ICmpMakeCodeLength() {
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
constexpr unsigned ICmpMagnitudeExtra(unsigned code) {
    return code < 4 ? 0 : code / 2 - 1;
}
constexpr uint32_t ICmpMagnitudeBase(unsigned code) {
    return code < 4 ? code : (2u + (code & 1)) << (code / 2 - 1);
}
inline unsigned ICmpMagnitudeCode(uint32_t value) {
    if (value < 4)
        return value;
    const unsigned high = 31u - (unsigned)__builtin_clz(value);
    return 2 * high + ((value >> (high - 1)) & 1);
}

struct CmpExtraTable {
    uint8_t window[CMP_WINDOW_DIST_CODES];
    uint8_t delta[CMP_DELTA_DIST_CODES];
};
constexpr CmpExtraTable ICmpMakeExtra() {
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
    uint8_t* m_end;      // room rounded down to whole words
    uint32_t m_accum;    // pending bits, filled from the top
    unsigned m_freeBits; // 1 to 32
    bool m_overflow;     // a word did not fit and was dropped
};

void ICmpBitWriterInit(CmpBitWriter* writer, void* data, size_t roomBytes);
void ICmpBitWrite(CmpBitWriter* writer, uint32_t value, unsigned bitCount);
void ICmpBitWriterFlush(CmpBitWriter* writer);
size_t ICmpBitWriterBytes(const CmpBitWriter& writer);

// ---------------------------------------------------------------------------
// Bit reader (cmpio): the next bits at the top of a 64-bit rack, refilled
// whole words at a time. Past the last whole word the stream reads as zeros:
// the decoder may run on there, and the count of bits consumed tells
// afterwards whether it used any of them.

struct CmpBitReader {
    const uint8_t* m_data;
    uint64_t m_stop; // bytes in whole words
    uint64_t m_next; // offset of the next word to load; may pass m_stop
    // The valid bits from the top; below them the stream's next bits, or
    // zeros.
    uint64_t m_rack;
    // The count of valid bits in m_rack, 0 to 63, in the low six bits; the
    // bits above them are what is left of entries consumed whole.
    unsigned m_bits;
};

void ICmpBitReaderInit(CmpBitReader* reader, const void* data, size_t bytes);

// The two words from the offset next as one value, the first word on top,
// when fewer than two words are left before stop.
uint64_t ICmpBitTailWindow(const uint8_t* data, uint64_t next, uint64_t stop);

// Ensures at least 32 valid bits. The rack takes the next two words below
// its valid bits, as far as they fit, and counts the whole words among them
// as valid; the bits of a word that only partly fit are the same bits the
// next refill puts there.
inline void ICmpBitRefill(CmpBitReader* reader) {
    uint64_t window;
    if (reader->m_next + 8 <= reader->m_stop) {
        const uint64_t pair = ByteLoadLe64(reader->m_data + reader->m_next);
        window = pair << 32 | pair >> 32;
    } else {
        window = ICmpBitTailWindow(reader->m_data, reader->m_next, reader->m_stop);
    }
    // One word when fewer than 32 bits are valid, none otherwise.
    reader->m_rack |= window >> (reader->m_bits & 63);
    reader->m_next += (~reader->m_bits >> 3) & 4;
    reader->m_bits |= 32;
}

// The count of valid bits.
inline unsigned ICmpBitCount(const CmpBitReader& reader) {
    return reader.m_bits & 63;
}

// The next bitCount bits (0 to 32) without consuming them; the caller has
// made sure that they are valid.
inline uint32_t ICmpBitPeek(const CmpBitReader& reader, unsigned bitCount) {
    return (uint32_t)((reader.m_rack >> 1) >> (63 - bitCount));
}

inline void ICmpBitConsume(CmpBitReader* reader, unsigned bitCount) {
    reader->m_rack <<= bitCount;
    reader->m_bits -= bitCount;
}

// Reads bitCount (0 to 31) bits out of those at hand.
inline uint32_t ICmpBitTake(CmpBitReader* reader, unsigned bitCount) {
    const uint32_t value = ICmpBitPeek(*reader, bitCount);
    ICmpBitConsume(reader, bitCount);
    return value;
}

// Reads bitCount (0 to 31) bits.
inline uint32_t ICmpBitRead(CmpBitReader* reader, unsigned bitCount) {
    ICmpBitRefill(reader);
    return ICmpBitTake(reader, bitCount);
}

// The position of the next bit in the stream.
inline uint64_t ICmpBitPosition(const CmpBitReader& reader) {
    return reader.m_next * 8 - ICmpBitCount(reader);
}

// The 32 bits from a position of the stream, zeros past its end.
uint32_t ICmpBitPeekAt(const CmpBitReader& reader, uint64_t position);

// Consumes bitCount bits.
void ICmpBitSkip(CmpBitReader* reader, uint64_t bitCount);

// True once the decoder has consumed bits that lie beyond the stream.
inline bool ICmpBitOverrun(const CmpBitReader& reader) {
    return reader.m_next * 8 - ICmpBitCount(reader) > reader.m_stop * 8;
}

// ---------------------------------------------------------------------------
// Huffman codes (cmphuff)

// Encoder: code lengths from frequencies. Returns N, the highest used symbol
// + 1. With fewer than two used symbols every length is 0 (a lone symbol is
// coded with zero bits).
constexpr unsigned MAX_POSSIBLE_BITS = 48;
unsigned ICmpHuffBuildLengths(const uint32_t freq[], unsigned symbols, uint8_t lengths[]);

// Canonical codes: going up the lengths, the symbols of one length receive
// descending codes from that length's start value. Symbols of length 0 get 0.
void ICmpHuffAssignCodes(const uint8_t lengths[], unsigned symbols, uint32_t codes[]);

// Writes the code-length table of symbols 0 .. count - 1.
void ICmpHuffWriteTable(CmpBitWriter* writer, const uint8_t lengths[], unsigned count);

// The fixed prefix code of the table's pair values.
uint8_t ICmpHuffPairLength(unsigned value);
uint32_t ICmpHuffPairCode(unsigned value);

// Decoder tables. One lookup of the next bits gives the entry of every code
// of up to CMP_LOOKUP_BITS bits; the lookup is only as wide as the longest
// code, so that a block of few symbols fills a small table. Longer codes are
// found from the left-aligned lowest code of each length.
//
// An entry holds the length of its code in its low bits, so that it can
// shift the rack as it stands, and above it what the symbol means to the
// caller: a value (the symbol itself, or the caller's own) and the caller's
// flags.
constexpr unsigned CMP_LOOKUP_BITS = 10;
constexpr uint32_t CMP_ENTRY_CODE = 0x3F;      // the code length; bit 5 stays clear
constexpr uint32_t CMP_ENTRY_USER = 0x7FC0;    // the caller's flags
constexpr uint32_t CMP_ENTRY_LONG = 0x8000;    // the prefix of a longer code, or no code
constexpr unsigned CMP_ENTRY_VALUE_SHIFT = 16; // the value above the flags

struct CmpHuffDecoder {
    // The entry of each symbol without its code length, or null for
    // the symbol as the value.
    const uint32_t* m_values = nullptr;
    unsigned m_shift; // 64 - the lookup's bits: the lookup index of a rack
    unsigned m_longCount;
    uint32_t m_lookup[(1u << CMP_LOOKUP_BITS) + 3]; // three above: a build stores four entries at once
    uint32_t m_limit[CMP_MAX_CODE_BITS + 1];        // lowest code of the length, left-aligned
    uint16_t m_lastPos[CMP_MAX_CODE_BITS + 1];      // its symbol's position in m_list
    uint8_t m_longLength[CMP_MAX_CODE_BITS];        // the lengths beyond the lookup in use
    uint16_t m_list[CMP_MAX_ALPHABET];              // long-code symbols by length, then ascending
    // Where the table the decoder was built from lies in the stream: a block
    // that repeats it bit for bit keeps the decoder.
    uint64_t m_tableStart;    // bit position
    uint64_t m_tableBits = 0; // 0 for no table, or the last build failed
};

// Builds the decoder of count code lengths. False for a code that is
// over-subscribed or incomplete (a lone symbol of length 0 is complete).
bool ICmpHuffBuildDecoder(const uint8_t lengths[], unsigned count, CmpHuffDecoder* decoder);

// Reads a code-length table of an alphabet of alphabetSize symbols and builds
// its decoder, or keeps the decoder when the table is the one it was built
// from. False for malformed data.
bool ICmpHuffReadTable(CmpBitReader* reader, unsigned alphabetSize, CmpHuffDecoder* decoder);

// The entry of a code longer than the lookup, from a rack of at least 31
// valid bits; CMP_ENTRY_LONG (a code of 0 bits) when they match no code.
uint32_t ICmpHuffDecodeLong(const CmpHuffDecoder& decoder, uint64_t rack);

// Consumes the code of an entry: its length is in the entry's low bits, and
// what lies above them lands in the bit count's unused bits.
inline void ICmpHuffConsume(CmpBitReader* reader, uint32_t entry) {
    reader->m_rack <<= entry & CMP_ENTRY_CODE;
    reader->m_bits -= entry;
}

// Decodes one entry with at least 31 valid bits at hand and consumes its
// code. CMP_ENTRY_LONG when the bits match no code.
inline uint32_t ICmpHuffTake(const CmpHuffDecoder& decoder, CmpBitReader* reader) {
    uint32_t entry = decoder.m_lookup[reader->m_rack >> decoder.m_shift];
    if (entry & CMP_ENTRY_LONG)
        entry = ICmpHuffDecodeLong(decoder, reader->m_rack);
    ICmpHuffConsume(reader, entry);
    return entry;
}

// Decodes one symbol of a decoder without values; -1 when the bits match no
// code.
inline int ICmpHuffDecode(const CmpHuffDecoder& decoder, CmpBitReader* reader) {
    ICmpBitRefill(reader);
    const uint32_t entry = ICmpHuffTake(decoder, reader);
    return (entry & CMP_ENTRY_LONG) ? -1 : (int)(entry >> CMP_ENTRY_VALUE_SHIFT);
}

// ---------------------------------------------------------------------------
// Encoder (cmpdict)

// Writes the compressed stream of the source into the writer, using the delta
// method when oldData is given.
void ICmpEncode(CmpBitWriter* writer, const uint8_t source[], uint32_t sourceBytes, const uint8_t oldData[],
                uint32_t oldBytes);

// ---------------------------------------------------------------------------
// Decoder (cmpapi)

// Every corrupt-data exit of the decoder returns through here.
bool ICmpCorrupt();
