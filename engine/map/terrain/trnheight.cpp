// Rules that keep the decoder safe on any bytes:
// - every read goes through the bit reader, whose bytes come from a bounded
//   cursor; a block or table checks that real bits remain before it trusts
//   what it reads, so a stream cut short fails instead of decoding zeros;
// - a count field wider than the reader takes, a table listing more symbols
//   than the alphabet, and counts that oversubscribe the code space are
//   refused: the first two would break the reader's and the symbol list's
//   bounds, the last would fill the fast table past its 256 entries;
// - coefficients stay within 17 bits and the transform adds four of them
//   twice, so the 32-bit arithmetic never overflows.

#include "engine/map/terrain/trnheight.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cstring>

namespace {

constexpr uint32_t CHUNK_SIZE = 32;
constexpr uint32_t BLOCKS_PER_SIDE = CHUNK_SIZE / 4;
constexpr uint32_t CHUNK_BYTES = CHUNK_SIZE * CHUNK_SIZE * sizeof(float);
constexpr uint32_t SYMBOL_BITS = 10;
constexpr uint32_t COUNT_FIELD_BITS = 8;

int32_t IReadSigned16(CTrnBitReader* reader) {
    return (int16_t)(uint16_t)reader->Read(16);
}

struct IChunkHeader {
    int32_t base0;
    uint32_t width0;
    int32_t base1;
    uint32_t width1;
};

// One 4-point step of the inverse transform.
void IInverse4(int32_t a, int32_t b, int32_t d, int32_t e, int32_t out[4]) {
    out[0] = a - b - d;
    out[1] = a - b + d;
    out[2] = a + b - e;
    out[3] = a + b + e;
}

// Writes the block's heights into the chunk's floats at (row, column) of
// 4 x 4 blocks; null when it decodes, else why not.
const char* IDecodeBlock(const IChunkHeader& header, const TrnHuffmanDecoder& decoder, CTrnBitReader* reader,
                         uint8_t chunk[], uint32_t blockRow, uint32_t blockCol) {
    int32_t c[16];
    if (reader->Exhausted())
        return "the data ends inside a block";
    c[0] = header.base0 + (int32_t)reader->Read(header.width0);
    for (uint32_t i = 1; i < 16; ++i) {
        if (reader->Exhausted())
            return "the data ends inside a block";
        const uint32_t symbol = TrnHuffmanDecode(decoder, reader);
        c[i] = symbol == TRN_HEIGHT_ESCAPE ? header.base1 + (int32_t)reader->Read(header.width1)
                                           : (int32_t)symbol - 512;
    }
    int32_t t[16];
    for (uint32_t j = 0; j < 4; ++j) {
        int32_t column[4];
        IInverse4(c[j], c[4 + j], c[8 + j], c[12 + j], column);
        for (uint32_t k = 0; k < 4; ++k)
            t[4 * k + j] = column[k];
    }
    for (uint32_t i = 0; i < 4; ++i) {
        int32_t row[4];
        IInverse4(t[4 * i], t[4 * i + 1], t[4 * i + 2], t[4 * i + 3], row);
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t index = (blockRow * 4 + i) * CHUNK_SIZE + blockCol * 4 + j;
            ByteStoreLeF32(chunk + index * sizeof(float), (float)row[j]);
        }
    }
    return nullptr;
}

const char* IDecodeChunk(CTrnBitReader* reader, uint8_t chunk[]) {
    IChunkHeader header;
    header.base0 = IReadSigned16(reader);
    header.width0 = reader->Read(4) + 1;
    header.base1 = IReadSigned16(reader);
    header.width1 = reader->Read(4) + 1;
    reader->Align();

    // Both are a few kilobytes and live only for the chunk.
    TrnHuffmanTable table;
    if (!TrnHuffmanReadTable(reader, COUNT_FIELD_BITS, &table))
        return "its code table does not read";
    TrnHuffmanDecoder decoder;
    if (!TrnHuffmanBuildDecoder(table, &decoder))
        return "its code lengths oversubscribe the code space";
    for (uint32_t blockRow = 0; blockRow < BLOCKS_PER_SIDE; ++blockRow) {
        for (uint32_t blockCol = 0; blockCol < BLOCKS_PER_SIDE; ++blockCol) {
            if (const char* why = IDecodeBlock(header, decoder, reader, chunk, blockRow, blockCol))
                return why;
        }
    }
    reader->Align();
    return nullptr;
}

} // namespace

bool TrnHuffmanReadTable(CTrnBitReader* reader, uint32_t countFieldBits, TrnHuffmanTable* table) {
    ASSERT(reader && table);
    const uint32_t countWidth = reader->Read(countFieldBits) + 1;
    if (countWidth > 31)
        return false;
    uint64_t total = 0;
    table->counts[0] = 0;
    for (uint32_t length = 1; length <= TRN_HUFFMAN_MAX_LENGTH; ++length) {
        table->counts[length] = reader->Read(countWidth);
        total += table->counts[length];
    }
    if (total > TRN_HUFFMAN_SYMBOLS || reader->Exhausted())
        return false;
    table->symbolCount = (uint32_t)total;
    for (uint32_t k = 0; k < table->symbolCount; ++k)
        table->symbols[k] = (uint16_t)reader->Read(SYMBOL_BITS);
    return true;
}

bool TrnHuffmanBuildDecoder(const TrnHuffmanTable& table, TrnHuffmanDecoder* decoder) {
    ASSERT(decoder);
    ASSERT(table.symbolCount <= TRN_HUFFMAN_SYMBOLS);
    memset(decoder->fastLength, 0, sizeof(decoder->fastLength));
    decoder->symbols = table.symbols;
    uint64_t code = 0;
    uint32_t index = 0;
    for (uint32_t length = 1; length <= TRN_HUFFMAN_MAX_LENGTH; ++length) {
        const uint32_t count = table.counts[length];
        decoder->firstIndex[length] = index;
        decoder->firstCode[length] = (uint32_t)code;
        decoder->lastCode[length] = -1;
        if (count) {
            // A code of value 2^length would not fit its length.
            if (code + count > (uint64_t)1 << length)
                return false;
            ASSERT(index + count <= table.symbolCount);
            decoder->lastCode[length] = (int32_t)(code + count - 1);
            if (length <= TRN_HUFFMAN_FAST_BITS) {
                const uint32_t spread = 1u << (TRN_HUFFMAN_FAST_BITS - length);
                for (uint32_t k = 0; k < count; ++k) {
                    const uint32_t first = (uint32_t)(code + k) * spread;
                    for (uint32_t entry = first; entry < first + spread; ++entry) {
                        decoder->fastSymbol[entry] = table.symbols[index + k];
                        decoder->fastLength[entry] = (uint8_t)length;
                    }
                }
            }
            code += count;
            index += count;
        }
        code <<= 1;
    }
    return true;
}

uint32_t TrnHuffmanDecode(const TrnHuffmanDecoder& decoder, CTrnBitReader* reader) {
    const uint32_t peek = reader->Peek8();
    if (const uint32_t length = decoder.fastLength[peek]) {
        reader->Read(length);
        return decoder.fastSymbol[peek];
    }
    uint32_t value = reader->Read(TRN_HUFFMAN_FAST_BITS);
    for (uint32_t length = TRN_HUFFMAN_FAST_BITS + 1; length <= TRN_HUFFMAN_MAX_LENGTH; ++length) {
        value = 2 * value + reader->Read(1);
        // Below the first code the value would have matched a shorter code
        // in a table that builds; the bound keeps the index in the list.
        if (decoder.lastCode[length] != -1 && value <= (uint32_t)decoder.lastCode[length] &&
            value >= decoder.firstCode[length])
            return decoder.symbols[decoder.firstIndex[length] + value - decoder.firstCode[length]];
    }
    return 0;
}

bool TrnCodecHeightDecode(uint32_t dimsX, uint32_t dimsY, CByteReader* cursor, TArray<uint8_t>* out) {
    ASSERT(cursor && out);
    ASSERTMSG(dimsX % CHUNK_SIZE == 0, "dims.x % CHUNK_SIZE == 0");
    ASSERTMSG(dimsY % CHUNK_SIZE == 0, "dims.y % CHUNK_SIZE == 0");
    const uint64_t bytes = (uint64_t)dimsX * dimsY * sizeof(float);
    ASSERT(out->Count() + bytes <= UINT32_MAX);
    const uint32_t start = out->Count();
    out->SetCount((uint32_t)(start + bytes));
    out->Zero(start, bytes);

    CTrnBitReader reader(CByteReader(cursor->Data() + cursor->Offset(), cursor->Remaining()));
    const uint32_t chunks = dimsX / CHUNK_SIZE * (dimsY / CHUNK_SIZE);
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
        if (const char* why = IDecodeChunk(&reader, out->Data() + start + (size_t)chunk * CHUNK_BYTES)) {
            LogPrintA(2, "Terrain heights: chunk %u does not decode: %s", chunk, why);
            return false;
        }
    }
    reader.Align();
    const uint64_t consumed = reader.BytesConsumed();
    cursor->Skip(consumed < cursor->Remaining() ? consumed : cursor->Remaining());
    return true;
}
