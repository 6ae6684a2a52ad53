/*
 * Checks the compressor's Huffman coding, its bit writer and reader, and its length and distance
 * tables by calling the internal functions directly. Code lengths are judged by two numbers, the
 * Kraft sum for completeness and the weighted cost for optimality, rather than against stored
 * answers. The round trip runs from frequencies to lengths to codes, writes table and symbols,
 * then reads both back with a decoder built from the written table alone. Writers follow one
 * order: init, writes, flush, and only then the byte count. The random generators have fixed
 * seeds, so their numbers repeat from run to run.
 */
#include <gtest/gtest.h>

#include "base/compress/cmpint.h"

#include <random>
#include <vector>

namespace {

// Kraft sum in units of 2^-31: a complete code sums to 2^31.
uint64_t Kraft(const std::vector<uint8_t>& lengths) {
    // Wide enough that an overfull code shows as too large instead of wrapping: four 1-bit codes
    // already add up to 2^32, which is 0 in 32 bits.
    uint64_t sum = 0;
    for (uint8_t length : lengths) {
        // Length 0 means no code bits and adds nothing. Lengths 1, 2, 3, 3 give 2^30 + 2^29 + 2 *
        // 2^28 = 2^31, a complete code. A length above 31 would make the shift count negative.
        if (length)
            sum += (uint64_t)1 << (31 - length);
    }
    return sum;
}

// Total bits the symbols take when each occurs freq times; lengths needs at least as many entries
// as freq.
uint64_t Cost(const std::vector<uint32_t>& freq, const std::vector<uint8_t>& lengths) {
    uint64_t cost = 0;
    for (size_t i = 0; i < freq.size(); ++i)
        cost += (uint64_t)freq[i] * lengths[i];
    return cost;
}

// The 0xEE fill exposes entries the builder leaves unwritten: an unused symbol has to come back as
// an explicit 0.
std::vector<uint8_t> Build(const std::vector<uint32_t>& freq, unsigned* count = nullptr) {
    std::vector<uint8_t> lengths(freq.size(), 0xEE);
    const unsigned n = ICmpHuffBuildLengths(freq.data(), (unsigned)freq.size(), lengths.data());
    if (count)
        *count = n;
    return lengths;
}

TEST(CmpHuff, LengthsOfSmallAlphabets) {
    unsigned count;
    EXPECT_EQ(std::vector<uint8_t>(10, 0), Build(std::vector<uint32_t>(10, 0), &count));
    EXPECT_EQ(0u, count);

    // A lone symbol needs no bits to tell it apart, so its length is 0 like that of the unused
    // ones. Only the count, its index plus one, still shows where it is.
    std::vector<uint32_t> lone(10, 0);
    lone[6] = 1000;
    EXPECT_EQ(std::vector<uint8_t>(10, 0), Build(lone, &count));
    EXPECT_EQ(7u, count);

    EXPECT_EQ((std::vector<uint8_t>{2, 2, 2, 2}), Build({1, 1, 1, 1}, &count));
    EXPECT_EQ(4u, count);
    // The merges are 2 + 2 = 4, 4 + 5 = 9 and 9 + 10 = 19, which puts 10 at depth 1, 5 at depth 2
    // and both 2s at depth 3. The count 6 leaves out the unused symbol at the end.
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 0, 2, 3, 3, 0}), Build({0, 10, 0, 5, 2, 2, 0}, &count));
    EXPECT_EQ(6u, count);
}

// Against a plain Huffman cost (the sum of all merged weights) on random
// frequencies: the code is complete and optimal.
TEST(CmpHuff, LengthsAreOptimal) {
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint32_t> freq(2 + random() % 313);
        // About a quarter of the symbols are unused; the others draw from ranges of 1 to 32768
        // values, so flat and very skewed alphabets both turn up.
        for (uint32_t& f : freq)
            f = random() % 4 ? random() % (1u << (random() % 16)) : 0;
        freq[random() % freq.size()] = 1;
        freq[random() % freq.size()] = 7;
        const std::vector<uint8_t> lengths = Build(freq);
        EXPECT_EQ((uint64_t)1 << 31, Kraft(lengths));

        // Each merge puts its leaves one level deeper and so costs one more bit per occurrence,
        // which is why the merged weights add up to the code's cost. For 10, 5, 2, 2 that is 4 + 9
        // + 19 = 32, the same as 10 * 1 + 5 * 2 + 2 * 3 + 2 * 3.
        std::vector<uint64_t> heap;
        for (uint32_t f : freq) {
            if (f)
                heap.push_back(f);
        }
        uint64_t optimal = 0;
        // std::greater makes this a min-heap; pop_heap moves the smallest weight to the back,
        // where it is read and removed.
        std::make_heap(heap.begin(), heap.end(), std::greater<>());
        while (heap.size() > 1) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            const uint64_t a = heap.back();
            heap.pop_back();
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            const uint64_t b = heap.back();
            heap.pop_back();
            optimal += a + b;
            heap.push_back(a + b);
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
        // Costs are compared, not lengths, because equal weights can allow several optimal sets of
        // lengths.
        EXPECT_EQ(optimal, Cost(freq, lengths));
    }
}

// Fibonacci frequencies make a tree 39 deep; the limit moves leaves up to 31
// bits and keeps the code complete, and no symbol gets a longer code than a
// rarer one.
TEST(CmpHuff, LengthsAreLimitedTo31Bits) {
    std::vector<uint32_t> freq = {1, 1};
    // The last frequency is 102334155 and all 40 sum to 267914295, so neither overflows 32 bits.
    while (freq.size() < 40)
        freq.push_back(freq[freq.size() - 1] + freq[freq.size() - 2]);
    const std::vector<uint8_t> lengths = Build(freq);
    unsigned longest = 0;
    for (uint8_t length : lengths)
        longest = std::max<unsigned>(longest, length);
    EXPECT_EQ(31u, longest);
    EXPECT_EQ((uint64_t)1 << 31, Kraft(lengths));
    // Frequencies never fall as the index rises, so lengths must never rise.
    for (size_t i = 1; i < freq.size(); ++i)
        EXPECT_LE(lengths[i], lengths[i - 1]) << i;

    // The decoder takes the limited code.
    CmpHuffDecoder decoder;
    EXPECT_TRUE(ICmpHuffBuildDecoder(lengths.data(), (unsigned)lengths.size(), &decoder));
}

// Random codes through the table writer, the table reader and the decoder.
TEST(CmpHuff, TablesAndSymbolsRoundTrip) {
    std::mt19937 random(5);
    std::vector<uint8_t> buffer(1 << 16);
    for (int round = 0; round < 50; ++round) {
        const unsigned alphabet = round % 2 ? CMP_LITLEN_DELTA : CMP_DELTA_DIST_CODES;
        std::vector<uint32_t> freq(alphabet, 0);
        // This counts draws, not distinct symbols, as draws may repeat. There is at least one, and
        // each adds at least 1, so some symbol is used.
        const unsigned used = 1 + random() % alphabet;
        for (unsigned i = 0; i < used; ++i)
            freq[random() % alphabet] += 1 + (random() % 2 ? random() % 3 : random() % 5000);
        std::vector<uint8_t> lengths(alphabet);
        const unsigned count = ICmpHuffBuildLengths(freq.data(), alphabet, lengths.data());
        std::vector<uint32_t> codes(alphabet);
        ICmpHuffAssignCodes(lengths.data(), alphabet, codes.data());

        // Every used symbol is sent once, so rare symbols with long codes are tested as much as
        // common ones. If only one is used, its code is 0 bits wide and the table alone must
        // identify it.
        std::vector<unsigned> symbols;
        for (unsigned s = 0; s < alphabet; ++s) {
            if (freq[s])
                symbols.push_back(s);
        }
        std::shuffle(symbols.begin(), symbols.end(), random);

        CmpBitWriter writer;
        ICmpBitWriterInit(&writer, buffer.data(), buffer.size());
        ICmpHuffWriteTable(&writer, lengths.data(), count);
        for (unsigned s : symbols)
            ICmpBitWrite(&writer, codes[s], lengths[s]);
        // An 11-bit marker behind the last symbol: it reads back intact only if the decoder
        // consumed exactly the bits that were written.
        ICmpBitWrite(&writer, 0x5A5, 11);
        ICmpBitWriterFlush(&writer);
        ASSERT_FALSE(writer.m_overflow);

        CmpBitReader reader;
        ICmpBitReaderInit(&reader, buffer.data(), ICmpBitWriterBytes(writer));
        CmpHuffDecoder decoder;
        // The reader is given the alphabet size, not the count the table was written with.
        ASSERT_TRUE(ICmpHuffReadTable(&reader, alphabet, &decoder));
        for (unsigned s : symbols)
            ASSERT_EQ((int)s, ICmpHuffDecode(decoder, &reader)) << round;
        EXPECT_EQ(0x5A5u, ICmpBitRead(&reader, 11));
        EXPECT_FALSE(ICmpBitOverrun(reader));
    }
}

TEST(CmpBits, WriterAndReader) {
    std::mt19937 random(9);
    std::vector<std::pair<uint32_t, unsigned>> fields;
    for (int i = 0; i < 5000; ++i) {
        // Widths run from 0 to 31. Width 0 is handled apart because shifting a 32-bit value by 32
        // is undefined.
        const unsigned bits = random() % 32;
        fields.push_back({bits ? (uint32_t)random() >> (32 - bits) : 0, bits});
    }
    // A field has at most 31 bits, so one 4-byte word for each is enough; the 3 odd bytes make the
    // room no multiple of a word.
    std::vector<uint8_t> buffer(5000 * 4 + 3);
    CmpBitWriter writer;
    ICmpBitWriterInit(&writer, buffer.data(), buffer.size());
    for (const auto& [value, bits] : fields)
        ICmpBitWrite(&writer, value, bits);
    ICmpBitWriterFlush(&writer);
    EXPECT_FALSE(writer.m_overflow);
    const size_t bytes = ICmpBitWriterBytes(writer);
    EXPECT_EQ(0u, bytes % 4);

    CmpBitReader reader;
    ICmpBitReaderInit(&reader, buffer.data(), bytes);
    for (const auto& [value, bits] : fields)
        ASSERT_EQ(value, ICmpBitRead(&reader, bits));
    // The zero padding of the last word, then zeros past the end.
    EXPECT_FALSE(ICmpBitOverrun(reader));
    // These 310 bits go well beyond one word's padding. The reads themselves just return zeros, so
    // only ICmpBitOverrun tells that the end was passed.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0u, ICmpBitRead(&reader, 31));
    EXPECT_TRUE(ICmpBitOverrun(reader));
}

// The 1, the nine bits 000000011 and 22 of the 31 ones fill the first word, 0x80FFFFFF. The other
// nine ones top the second, 0xFF800000. Both are stored little-endian.
TEST(CmpBits, FirstBitIsTheTopOfTheFourthByte) {
    uint8_t buffer[8] = {};
    CmpBitWriter writer;
    ICmpBitWriterInit(&writer, buffer, sizeof(buffer));
    ICmpBitWrite(&writer, 1, 1);
    ICmpBitWrite(&writer, 0x3, 9);
    ICmpBitWrite(&writer, 0x7FFFFFFF, 31);
    ICmpBitWriterFlush(&writer);
    const uint8_t expected[8] = {0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x80, 0xFF};
    EXPECT_EQ(0, memcmp(expected, buffer, sizeof(buffer)));
}

// Words past the room are dropped; the writer's cursor stays at the end.
TEST(CmpBits, WriterNeverPassesItsRoom) {
    uint8_t buffer[12];
    memset(buffer, 0xEE, sizeof(buffer));
    CmpBitWriter writer;
    ICmpBitWriterInit(&writer, buffer, 11); // two whole words
    // 155 bits need five words where two fit. Zeros are written so that a stray word would show
    // against the 0xEE fill.
    for (int i = 0; i < 5; ++i)
        ICmpBitWrite(&writer, 0, 31);
    ICmpBitWriterFlush(&writer);
    EXPECT_TRUE(writer.m_overflow);
    EXPECT_EQ(8u, ICmpBitWriterBytes(writer));
    EXPECT_EQ(0xEE, buffer[8]);
    EXPECT_EQ(0xEE, buffer[11]);
}

TEST(CmpBitsDeathTest, ValueWidths) {
    uint8_t buffer[8];
    CmpBitWriter writer;
    ICmpBitWriterInit(&writer, buffer, sizeof(buffer));
    // The expected text is a regular expression, hence the escaped parentheses below. The value 8
    // needs four bits, so 8 >> 3 leaves 1 and width 3 is refused.
    EXPECT_DEATH(ICmpBitWrite(&writer, 0, 32), "Assertion: bitCount < 32");
    EXPECT_DEATH(ICmpBitWrite(&writer, 8, 3), "Assertion: !\\(value >> bitCount\\)");
}

TEST(CmpTables, LengthAndDistanceCodes) {
    // Length values and their codes, both ways.
    for (unsigned v = 0; v <= CMP_MAX_LENGTH_VALUE; ++v) {
        const unsigned k = s_codeLength[v];
        ASSERT_LT(k, CMP_LENGTH_CODES);
        EXPECT_GE(v, s_baseLength[k]);
        // A base has zeros in its extra bits, so the offset to store is simply the low bits of the
        // value.
        EXPECT_EQ(v - s_baseLength[k], v & ((1u << s_extraBitsLength[k]) - 1)) << v;
    }
    // 255 has a code of its own instead of ending the run of code 27.
    EXPECT_EQ(27u, s_codeLength[224]);
    EXPECT_EQ(27u, s_codeLength[254]);
    EXPECT_EQ(28u, s_codeLength[255]);
    // Distance magnitudes: DEFLATE's distance codes with D = distance - 1.
    const uint32_t kDeflateBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                       33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    // Both ends of each code's range are checked: code 4 starts at 4 and, with one extra bit, ends
    // at 5, just before code 5 at 6.
    for (unsigned m = 0; m < 30; ++m) {
        EXPECT_EQ(kDeflateBase[m] - 1, ICmpMagnitudeBase(m)) << m;
        EXPECT_EQ(m, ICmpMagnitudeCode(ICmpMagnitudeBase(m)));
        EXPECT_EQ(m, ICmpMagnitudeCode(ICmpMagnitudeBase(m) + (1u << s_extraBitsDistance[m]) - 1));
    }
    // From 2 up there are two codes per power of two: twice the top bit's position plus the bit
    // below it, here 2 * 30 + 1 = 61.
    EXPECT_EQ(61u, ICmpMagnitudeCode(0x7FFFFFFF));
    EXPECT_EQ(29u, s_extraBitsDistanceDelta[123]);
}

} // namespace
