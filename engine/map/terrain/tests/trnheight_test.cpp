// The terrain's height codec: hand-made streams for the transform, the code
// table and the stream's framing; the map writer's streams of random
// heights; and the streams the decoder must refuse.

#include "engine/map/terrain/trnheight.h"

#include "tests/support/testlog.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Bits most significant first, as the decoder takes them.
struct BitSink {
    // Complete bytes and the one being filled. A new byte starts at 0, so bits that are never
    // written read as 0.
    std::vector<uint8_t> bytes;
    // Bits taken in the last byte, 0 to 7. At 0 the next bit opens a new byte.
    uint32_t used = 0;

    // Writes the low bits of value and ignores those above, which lets callers pass negative
    // differences cast to unsigned. Put(5, 3) into an empty sink gives the byte 0xA0 and leaves
    // used at 3.
    void Put(uint32_t value, uint32_t bits) {
        for (uint32_t k = bits; k-- > 0;) {
            if (!used)
                bytes.push_back(0);
            if (value >> k & 1)
                bytes.back() |= (uint8_t)(0x80 >> used);
            used = (used + 1) & 7;
        }
    }
    // The rest of the byte is already 0, so moving on is enough. On a byte boundary this adds
    // nothing.
    void Align() { used = 0; }
};

// One chunk's coefficients: blocks in block rows, c0..c15 each. A
// coefficient outside -512..510 is written as an escape from base1.
struct ChunkCoding {
    // The base is read as a signed 16-bit number, and c0 is stored as its distance above it in
    // width0 bits. A block's c0 must therefore lie from base0 to base0 + 2^width0 - 1. base1 and
    // width1 do the same for escapes.
    uint16_t base0 = 0;
    uint32_t width0 = 16;
    uint16_t base1 = 0;
    uint32_t width1 = 16;
    std::array<std::array<int32_t, 16>, 64> blocks{};
};

// A flat code over the symbols used, as the table's 8-bit count-width field
// and 18 counts give it.
void PutChunk(const ChunkCoding& coding, BitSink* sink) {
    // The header is 16 + 4 + 16 + 4 = 40 bits. Widths are stored less one, so the four bits cover
    // 1 to 16.
    sink->Put(coding.base0, 16);
    sink->Put(coding.width0 - 1, 4);
    sink->Put(coding.base1, 16);
    sink->Put(coding.width1 - 1, 4);
    sink->Align();
    std::vector<uint32_t> symbols;
    // The coefficients -512 to 510 become the symbols 0 to 1022; anything else shares the escape
    // symbol.
    auto symbolOf = [](int32_t c) { return c >= -512 && c <= 510 ? (uint32_t)(c + 512) : TRN_HEIGHT_ESCAPE; };
    for (const auto& block : coding.blocks)
        for (int i = 1; i < 16; ++i)
            symbols.push_back(symbolOf(block[i]));
    // Sorted and without repeats, the list doubles as the code: all codes have one length, so a
    // symbol's position in it is its code.
    std::sort(symbols.begin(), symbols.end());
    symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
    // The shortest length with room for every symbol: three symbols take 2 bits and leave one code
    // unused. A lone symbol still takes one bit.
    uint32_t length = 1;
    while ((1u << length) < symbols.size())
        ++length;
    sink->Put(10, 8); // counts of 11 bits
    for (uint32_t l = 1; l <= 18; ++l)
        sink->Put(l == length ? (uint32_t)symbols.size() : 0, 11);
    for (uint32_t s : symbols)
        sink->Put(s, 10);
    for (const auto& block : coding.blocks) {
        // c0 is stored directly, without the code table. With base0 0x8000, a c0 of -32768 is
        // written as 0.
        sink->Put((uint32_t)(block[0] - (int16_t)coding.base0), coding.width0);
        for (int i = 1; i < 16; ++i) {
            const uint32_t s = symbolOf(block[i]);
            sink->Put((uint32_t)(std::lower_bound(symbols.begin(), symbols.end(), s) - symbols.begin()),
                      length);
            // The escape's code is followed by the coefficient's distance above base1. With base1
            // 600 and width1 3 that covers 600 to 607, and 605 is written as 5.
            if (s == TRN_HEIGHT_ESCAPE)
                sink->Put((uint32_t)(block[i] - (int16_t)coding.base1), coding.width1);
        }
    }
    // The next chunk starts on a whole byte.
    sink->Align();
}

// What one call of the decoder did: its result, how far the cursor moved, and the heights it
// appended, 1024 for each chunk in turn.
struct Decoded {
    bool ok;
    size_t consumed;
    std::vector<float> heights; // chunk order
};

// The first already bytes of the output stand for what a caller had there before; the decoder must
// append after them.
Decoded Decode(uint32_t dimsX, uint32_t dimsY, const std::vector<uint8_t>& stream, uint32_t already = 0) {
    TArray<uint8_t> out;
    out.SetCount(already);
    CByteReader cursor(stream.data(), stream.size());
    Decoded decoded;
    decoded.ok = TrnCodecHeightDecode(dimsX, dimsY, &cursor, &out);
    decoded.consumed = cursor.Offset();
    // Checked for failed streams too: the output grows by the full size of the terrain either way.
    EXPECT_EQ(already + (size_t)dimsX * dimsY * 4, out.Count());
    for (uint32_t k = already; k + 4 <= out.Count(); k += 4)
        decoded.heights.push_back(ByteLoadLeF32(out.Data() + k));
    return decoded;
}

// The block's 16 heights, rows in turn, of one decoded chunk.
std::array<float, 16> BlockOf(const Decoded& decoded, uint32_t blockRow, uint32_t blockCol) {
    // Looks in the first chunk only. Block row 1, column 1 starts at height 4 * 32 + 4 = 132.
    std::array<float, 16> heights;
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            heights[4 * i + j] = decoded.heights[(blockRow * 4 + i) * 32 + blockCol * 4 + j];
    return heights;
}

TEST(TrnHeightCodec, BlocksDecodeThroughBothStagesOfTheTransform) {
    struct Case {
        const char* title;
        uint16_t base0, base1;
        uint32_t width1;
        // Coefficients that a case does not list are 0.
        std::array<int32_t, 16> c;
        std::array<float, 16> heights;
    };
    // c1 is half the difference between the right and left halves: c0 = 10 and c1 = 1 give 10 - 1
    // = 9 on the left and 11 on the right. c4 does the same for the lower and upper rows. c2 works
    // within the left half, so -512 gives 512 in column 0 and -512 in column 1, while columns 2
    // and 3 stay at c0.
    static const Case kCases[] = {
        {"only c0 gives a constant block", 0, 0, 16, {7}, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"c4 splits the rows",
         0,
         0,
         16,
         {10, 0, 0, 0, 1},
         {9, 9, 9, 9, 9, 9, 9, 9, 11, 11, 11, 11, 11, 11, 11, 11}},
        {"c1 splits the columns",
         0,
         0,
         16,
         {10, 1},
         {9, 9, 11, 11, 9, 9, 11, 11, 9, 9, 11, 11, 9, 9, 11, 11}},
        {"an escape of all ones gives base1 + 2^width1 - 1",
         0,
         5,
         3,
         {100, 12},
         {88, 88, 112, 112, 88, 88, 112, 112, 88, 88, 112, 112, 88, 88, 112, 112}},
        {"a base of 0x8000 reads as -32768",
         0x8000,
         0,
         16,
         {-32768},
         {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768,
          -32768, -32768, -32768, -32768}},
        {"the least coefficient of the alphabet",
         0,
         0,
         16,
         {0, 0, -512},
         {512, -512, 0, 0, 512, -512, 0, 0, 512, -512, 0, 0, 512, -512, 0, 0}},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.title);
        ChunkCoding coding;
        coding.base0 = test.base0;
        coding.base1 = test.base1;
        coding.width1 = test.width1;
        // The other blocks take the base as their c0, since a value below the base cannot be
        // written.
        for (auto& block : coding.blocks)
            block[0] = (int16_t)test.base0;
        coding.blocks[9] = test.c; // block row 1, column 1
        BitSink sink;
        PutChunk(coding, &sink);
        const Decoded decoded = Decode(32, 32, sink.bytes);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(test.heights, BlockOf(decoded, 1, 1));
        // Its neighbours hold their own constant c0.
        for (float h : BlockOf(decoded, 1, 2))
            EXPECT_EQ((float)(int16_t)test.base0, h);
    }
}

TEST(TrnHeightCodec, EachBlockKeepsItsPlaceInTheChunk) {
    ChunkCoding coding;
    coding.width0 = 7;
    for (uint32_t b = 0; b < 64; ++b)
        coding.blocks[b][0] = (int32_t)b;
    BitSink sink;
    PutChunk(coding, &sink);
    const Decoded decoded = Decode(32, 32, sink.bytes);
    ASSERT_TRUE(decoded.ok);
    // Each block's constant is its own index, so a misplaced block shows its number. Row 5, column
    // 9 is in block 1 * 8 + 2 = 10.
    for (uint32_t row = 0; row < 32; ++row)
        for (uint32_t col = 0; col < 32; ++col)
            ASSERT_EQ((float)(row / 4 * 8 + col / 4), decoded.heights[row * 32 + col]) << row << ", " << col;
}

TEST(TrnHeightCodec, ASingleCodeOfLengthOneFillsHalfTheFastTable) {
    TrnHuffmanTable table{};
    table.counts[1] = 1;
    table.symbolCount = 1;
    table.symbols[0] = 700;
    TrnHuffmanDecoder decoder;
    ASSERT_TRUE(TrnHuffmanBuildDecoder(table, &decoder));
    // The fast table is looked up by the next eight bits. The only code is a single 0, so the 128
    // indices with a leading 0 hold it with length 1, and the others hold length 0, no match.
    for (uint32_t index = 0; index < 256; ++index) {
        EXPECT_EQ(index < 128 ? 1u : 0u, decoder.fastLength[index]) << index;
        if (index < 128) {
            EXPECT_EQ(700u, decoder.fastSymbol[index]) << index;
        }
    }
    // The last code is inclusive, so one code of length 1 gives 0 and 0. A length without codes
    // has -1, which is below every code.
    EXPECT_EQ(0u, decoder.firstCode[1]);
    EXPECT_EQ(0, decoder.lastCode[1]);
    EXPECT_EQ(-1, decoder.lastCode[2]);

    // A 0 bit is the symbol; a 1 matches no length and gives 0 after 18 bits.
    const uint8_t bytes[] = {0x7F, 0xFF, 0xFF, 0xFF};
    CTrnBitReader reader(CByteReader(bytes, sizeof(bytes)));
    EXPECT_EQ(700u, TrnHuffmanDecode(decoder, &reader));
    EXPECT_EQ(0u, TrnHuffmanDecode(decoder, &reader));
    EXPECT_EQ(3u, reader.BytesConsumed()); // 19 bits
}

TEST(TrnHeightCodec, LongCodesWalkTheLengthsPastTheFastTable) {
    // One code of each length 1..17 and two of 18: a complete code.
    TrnHuffmanTable table{};
    // The shares of the code space add up to exactly one: 1/2 + 1/4 and so on down to 1/2^17, then
    // 2/2^18.
    for (uint32_t l = 1; l <= 18; ++l)
        table.counts[l] = l == 18 ? 2 : 1;
    table.symbolCount = 19;
    // Distinct symbols in falling order, so that a decoder which returns the position instead of
    // the stored symbol fails.
    for (uint32_t k = 0; k < 19; ++k)
        table.symbols[k] = (uint16_t)(1000 - k);
    TrnHuffmanDecoder decoder;
    ASSERT_TRUE(TrnHuffmanBuildDecoder(table, &decoder));
    // The code of length l is l - 1 ones then a zero; the last is 18 ones.
    BitSink sink;
    // For length 3 this is 8 - 2 = 6, the bits 110.
    for (uint32_t l = 1; l <= 18; ++l)
        sink.Put((1u << l) - 2, l);
    sink.Put((1u << 18) - 1, 18);
    CTrnBitReader reader(CByteReader(sink.bytes.data(), sink.bytes.size()));
    for (uint32_t k = 0; k < 19; ++k)
        EXPECT_EQ(1000 - k, TrnHuffmanDecode(decoder, &reader)) << k;
}

TEST(TrnHeightCodec, TheCursorEndsAfterTheLastChunksPadding) {
    BitSink sink;
    for (int chunk = 0; chunk < 2; ++chunk) {
        ChunkCoding coding;
        coding.width0 = 3; // leaves the chunk's last byte part used
        // Block 5 is the sixth in the top row of blocks, so its first height is at index 20 of its
        // chunk. The second chunk's heights start at 1024.
        coding.blocks[5][0] = 5;
        PutChunk(coding, &sink);
    }
    const size_t streamBytes = sink.bytes.size();
    // Bytes that belong to what follows the heights; the cursor must stop before them.
    sink.bytes.push_back(0xFF);
    sink.bytes.push_back(0xFF);
    const Decoded decoded = Decode(64, 32, sink.bytes);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(streamBytes, decoded.consumed);
    EXPECT_EQ(5.0f, decoded.heights[4 * 5]);
    EXPECT_EQ(5.0f, decoded.heights[1024 + 4 * 5]);
}

// The stored block opens with its 8-byte header, the header sub-chunk (a tag
// and 9 bytes) and the heights' tag; the tile ids' tag follows the heights.
constexpr size_t STORED_HEIGHTS_OFFSET = 8 + 1 + 9 + 1;

TEST(TrnHeightCodec, TheWritersStreamsOfRandomHeightsDecodeToWhatItReports) {
    struct Case {
        uint32_t dimsX, dimsY, seed;
        int32_t spread;
    };
    static const Case kCases[] = {{32, 32, 1, 3}, {64, 96, 2, 300}, {96, 64, 3, 2000}, {32, 64, 4, 20000}};
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.seed);
        MapGenTerrain terrain = MapGenTerrainFlat(test.dimsX, test.dimsY);
        std::mt19937 random(test.seed);
        std::uniform_int_distribution<int32_t> height(-test.spread, test.spread);
        for (int32_t& h : terrain.heights)
            h = height(random);
        // The comparison below uses the heights the writer reports as stored, not the random ones
        // given to it.
        const MapGenStoredTerrain stored = MapGenTerrainStoredBlock(terrain);
        ASSERT_EQ(1, stored.block[STORED_HEIGHTS_OFFSET - 1]);
        // The stream runs on to the end of the block, so the decoder has to find the end of the
        // heights by itself.
        const std::vector<uint8_t> stream(stored.block.begin() + STORED_HEIGHTS_OFFSET, stored.block.end());
        const Decoded decoded = Decode(test.dimsX, test.dimsY, stream);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(2, stream[decoded.consumed]); // the tile ids' tag
        size_t k = 0;
        // The stored heights go row by row across the whole terrain, the decoded ones chunk by
        // chunk, with k counting them in that order. At 64 wide, row 2 and column 3 of the second
        // chunk is stored height 2 * 64 + 35 = 163 and decoded height 1024 + 67 = 1091.
        for (uint32_t cy = 0; cy < test.dimsY / 32; ++cy)
            for (uint32_t cx = 0; cx < test.dimsX / 32; ++cx)
                for (uint32_t row = 0; row < 32; ++row)
                    for (uint32_t col = 0; col < 32; ++col, ++k)
                        ASSERT_EQ((float)stored.heights[(size_t)(cy * 32 + row) * test.dimsX + cx * 32 + col],
                                  decoded.heights[k]);
    }
}

// A chunk header and a table given field by field, for the refusals.
std::vector<uint8_t> TableStream(uint32_t countField,
                                 const std::vector<std::pair<uint32_t, uint32_t>>& counts) {
    BitSink sink;
    // Both bases are 0, and a width field of 0 means one bit.
    sink.Put(0, 16);
    sink.Put(0, 4);
    sink.Put(0, 16);
    sink.Put(0, 4);
    sink.Align();
    sink.Put(countField, 8);
    // The cap keeps Put from shifting by 32 bits or more when the field is 255. The fields it
    // affects are those expected to be refused before a count matters.
    const uint32_t width = std::min(countField + 1, 31u);
    uint32_t total = 0;
    for (uint32_t l = 1; l <= 18; ++l) {
        uint32_t count = 0;
        for (const auto& [length, n] : counts)
            if (length == l)
                count = n;
        sink.Put(count, width);
        total += count;
    }
    // Symbols wrap at 1024 to fit their ten bits, so a table of 1025 repeats symbol 0.
    for (uint32_t k = 0; k < total; ++k)
        sink.Put(k % 1024, 10);
    // Enough blocks of ones to decode a chunk when the table stands.
    for (int k = 0; k < 4096; ++k)
        sink.Put(0, 8);
    // The zero bytes give 32768 bits. The accepted table with the longest codes needs 64 blocks of
    // 1 + 15 * 10 bits, 9664 in all.
    return sink.bytes;
}

TEST(TrnHeightCodec, StreamsThatBreakTheReadersBoundsAreRefused) {
    ChunkCoding good;
    BitSink goodSink;
    PutChunk(good, &goodSink);
    // Three bytes short, so the header and table are whole and the last blocks are not.
    const std::vector<uint8_t> cut(goodSink.bytes.begin(), goodSink.bytes.end() - 3);

    struct Case {
        const char* title;
        std::vector<uint8_t> stream;
        bool ok;
        const char* why;
    };
    // The oversubscribed cases exceed the codes their lengths allow: 3 of 2, 9 of 8, and 300 * 2 +
    // 500 = 1100 of 1024. The exact fit is 1/2 + 1/4 + 2/8. The 1025 symbols of 11 bits would fit
    // in 2048 codes, so there the limit on symbols decides.
    const Case kCases[] = {
        {"a count width of 31 bits reads", TableStream(30, {{1, 1}}), true, nullptr},
        {"a count width of 32 bits", TableStream(31, {{1, 1}}), false, "its code table does not read"},
        {"the widest count field", TableStream(255, {}), false, "its code table does not read"},
        {"1024 symbols", TableStream(10, {{10, 1024}}), true, nullptr},
        {"1025 symbols", TableStream(10, {{11, 1025}}), false, "its code table does not read"},
        {"three codes of one bit", TableStream(3, {{1, 3}}), false, "oversubscribe the code space"},
        {"a ninth code of three bits after none shorter", TableStream(3, {{3, 9}}), false, "oversubscribe"},
        {"codes that fill the space exactly", TableStream(3, {{1, 1}, {2, 1}, {3, 2}}), true, nullptr},
        {"long codes past the fast table", TableStream(10, {{9, 300}, {10, 500}}), false, "oversubscribe"},
        {"the data ends inside a block", cut, false, "the data ends inside a block"},
        {"no data at all", {}, false, "its code table does not read"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.title);
        CTestLogCapture log;
        // Twelve bytes already in the output show that a refusal leaves the heights after them, at
        // the right place.
        const Decoded decoded = Decode(32, 32, test.stream, 12);
        EXPECT_EQ(test.ok, decoded.ok);
        if (test.ok) {
            // A stream that decodes must log nothing about heights.
            EXPECT_EQ(0u, log.CountLines("Terrain heights"));
            continue;
        }
        // The cursor stays; the output is grown, what did not decode 0.
        EXPECT_EQ(0u, decoded.consumed);
        EXPECT_EQ(1u, log.CountLines("Terrain heights: chunk 0 does not decode"));
        EXPECT_EQ(1u, log.CountLines(test.why));
        // The std::string makes this compare the text and not the pointers. The accepted cases,
        // whose why is null, have already left the loop.
        if (test.why == std::string("its code table does not read")) {
            EXPECT_EQ(std::vector<float>(1024, 0.0f), decoded.heights);
        }
    }
}

TEST(TrnHeightCodec, AFailedChunkKeepsThoseDecodedBeforeIt) {
    BitSink sink;
    ChunkCoding first;
    first.blocks[0][0] = 77;
    PutChunk(first, &sink);
    // Two chunks are asked for and the stream holds one. The first chunk's heights stay in the
    // output, yet the cursor goes back to the start as if nothing had been read.
    const Decoded decoded = Decode(64, 32, sink.bytes);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(0u, decoded.consumed);
    EXPECT_EQ(77.0f, decoded.heights[0]);
    EXPECT_EQ(0.0f, decoded.heights[1024]);
}

TEST(TrnHeightCodecDeathTest, DimensionsMustBeWholeChunks) {
    const uint8_t bytes[1] = {};
    TArray<uint8_t> out;
    CByteReader cursor(bytes, sizeof(bytes));
    // 48 is one and a half chunks and 40 one and a quarter. The check on the dimensions comes
    // before any reading, so the single byte of data is enough.
    EXPECT_DEATH(TrnCodecHeightDecode(48, 32, &cursor, &out), "dims.x % CHUNK_SIZE == 0");
    EXPECT_DEATH(TrnCodecHeightDecode(32, 40, &cursor, &out), "dims.y % CHUNK_SIZE == 0");
}

} // namespace
