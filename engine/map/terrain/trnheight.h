// The terrain's height codec. The stored terrain block keeps the heights of
// all cells as one bit stream: per chunk of 32 x 32 heights a small header
// (two signed bases and two offset widths), a canonical Huffman table over
// 1024 symbols with codes of 1 to 18 bits, and 64 blocks of 4 x 4 integer
// coefficients that a two-stage sum-and-difference transform turns back into
// heights. The client only decodes; the map writer holds the encoder.
//
// Symbols 0..1022 stand for the coefficients -512..510; 1023 escapes to a
// coefficient given as an offset from the second base.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "engine/map/terrain/trnbitstore.h"

#include <cstdint>

constexpr uint32_t TRN_HUFFMAN_SYMBOLS = 1024;
constexpr uint32_t TRN_HUFFMAN_MAX_LENGTH = 18;
constexpr uint32_t TRN_HUFFMAN_FAST_BITS = 8;
constexpr uint32_t TRN_HEIGHT_ESCAPE = 1023;

// Index 0 of the per-length arrays is unused: lengths run 1..18.
struct TrnHuffmanTable {
    uint32_t counts[TRN_HUFFMAN_MAX_LENGTH + 1];
    uint32_t symbolCount;
    uint16_t symbols[TRN_HUFFMAN_SYMBOLS]; // in code order
};

struct TrnHuffmanDecoder {
    uint16_t fastSymbol[1 << TRN_HUFFMAN_FAST_BITS];
    uint8_t fastLength[1 << TRN_HUFFMAN_FAST_BITS]; // 0: no code of 1..8 bits starts so
    uint32_t firstIndex[TRN_HUFFMAN_MAX_LENGTH + 1];
    uint32_t firstCode[TRN_HUFFMAN_MAX_LENGTH + 1];
    int32_t lastCode[TRN_HUFFMAN_MAX_LENGTH + 1]; // -1: no code of the length
    const uint16_t* symbols;
};

// Reads a table whose count fields are (countFieldBits bits) + 1 wide. False
// when the reader is exhausted after the counts, when a count field would be
// wider than a read takes, or when the counts list more than the alphabet.
bool TrnHuffmanReadTable(CTrnBitReader* reader, uint32_t countFieldBits, TrnHuffmanTable* table);

// Assigns the canonical codes by position in the list. False when the counts
// oversubscribe the code space; the decoder then holds nothing usable. The
// decoder refers to the table's symbols, so the table outlives it.
bool TrnHuffmanBuildDecoder(const TrnHuffmanTable& table, TrnHuffmanDecoder* decoder);

// The next symbol; a code that matches no length gives symbol 0 after 18
// bits.
uint32_t TrnHuffmanDecode(const TrnHuffmanDecoder& decoder, CTrnBitReader* reader);

// Appends dimsX x dimsY heights as little-endian floats in chunk order
// (chunks in rows, each chunk's 32 rows in turn) and advances the cursor
// past the stream's last padding. False, with a log line, when a chunk does
// not decode: the cursor is then unchanged and the output grown all the
// same, the heights not decoded left 0.
bool TrnCodecHeightDecode(uint32_t dimsX, uint32_t dimsY, CByteReader* cursor, TArray<uint8_t>* out);
