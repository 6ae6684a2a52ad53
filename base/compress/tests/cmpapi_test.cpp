#include <gtest/gtest.h>

#include "base/compress/cmpapi.h"
#include "base/compress/cmpint.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// A stream writer of our own, built from the stream format rather than from
// the encoder: 32-bit little-endian words, most significant bit first.

class BitStream {
public:
    void Put(uint64_t value, unsigned bits) {
        for (unsigned i = bits; i--;)
            PutBit((value >> i) & 1);
    }
    void PutBits(const char* text) {
        for (; *text; ++text)
            PutBit(*text == '1');
    }
    Bytes Data() const {
        Bytes bytes;
        for (uint32_t word : m_words) {
            for (unsigned i = 0; i < 4; ++i)
                bytes.push_back((uint8_t)(word >> (8 * i)));
        }
        return bytes;
    }

private:
    void PutBit(unsigned bit) {
        if (m_used == 32 || m_words.empty()) {
            m_words.push_back(0);
            m_used = 0;
        }
        m_words.back() |= (uint32_t)bit << (31 - m_used);
        ++m_used;
    }
    std::vector<uint32_t> m_words;
    unsigned m_used = 32;
};

struct Code {
    uint32_t value;
    unsigned bits;
};

// Canonical codes: going up the lengths, a start value c is 1 for length 1
// and 2 * (previous start - symbols of the previous length) + 1 after that;
// the symbols of one length, ascending, take c, c - 1, ...
std::vector<Code> CanonicalCodes(const std::vector<unsigned>& lengths) {
    unsigned count[32] = {};
    for (unsigned length : lengths)
        ++count[length];
    uint32_t next[32] = {};
    uint32_t start = 1;
    for (unsigned length = 1; length < 32; ++length) {
        if (length > 1)
            start = 2 * (start - count[length - 1]) + 1;
        next[length] = start;
    }
    std::vector<Code> codes;
    for (unsigned length : lengths)
        codes.push_back({length ? next[length]-- : 0, length});
    return codes;
}

// The fixed code of the table pairs: values by code length; all others 16.
std::vector<Code> PairCodes() {
    static const std::vector<std::vector<unsigned>> kLists = {
        {8, 9, 10},
        {0, 7, 11, 12},
        {6, 41, 42, 224},
        {4, 5, 32, 40, 43, 44, 64, 74},
        {3, 13, 37, 38, 39, 72, 73},
        {36, 71, 75, 76, 105, 106},
        {35, 70, 96, 99, 103, 104, 136, 137, 160, 232},
        {1, 2, 45, 67, 68, 69, 101, 102, 128, 135, 138, 168, 169, 192, 201, 233},
        {14, 77, 100, 107, 108, 132, 133, 139, 164, 165, 170, 200, 229},
        {131, 134, 166, 167, 199, 202, 231},
        {34, 46, 140, 196, 228, 230},
        {78, 109, 198, 236},
        {15, 16, 17, 141, 171, 172, 204, 234},
    };
    std::vector<unsigned> lengths(256, 16);
    for (size_t i = 0; i < kLists.size(); ++i) {
        for (unsigned value : kLists[i])
            lengths[value] = (unsigned)i + 3;
    }
    return CanonicalCodes(lengths);
}

void PutCode(BitStream* bs, const Code& code) {
    bs->Put(code.value, code.bits);
}

void PutPair(BitStream* bs, unsigned length, unsigned run) {
    static const std::vector<Code> kPairs = PairCodes();
    PutCode(bs, kPairs[(run - 1) << 5 | length]);
}

// A code-length table: N, then pairs from the top symbol down.
void PutTable(BitStream* bs, const std::vector<unsigned>& lengths) {
    bs->Put((uint32_t)lengths.size(), 16);
    size_t symbol = lengths.size();
    while (symbol) {
        const unsigned length = lengths[symbol - 1];
        unsigned run = 1;
        while (run < 8 && run < symbol && lengths[symbol - 1 - run] == length)
            ++run;
        PutPair(bs, length, run);
        symbol -= run;
    }
}

// Lengths of an alphabet of count symbols with the given symbols set.
std::vector<unsigned> Lengths(unsigned count, std::initializer_list<std::pair<unsigned, unsigned>> set) {
    std::vector<unsigned> lengths(count, 0);
    for (const auto& [symbol, length] : set)
        lengths[symbol] = length;
    return lengths;
}

bool Decompress(const Bytes& stream, Bytes* out, const Bytes* old = nullptr) {
    return CmpDecompress(out->data(), (unsigned)out->size(), stream.data(), (unsigned)stream.size(),
                         old ? old->data() : nullptr, old ? (unsigned)old->size() : 0);
}

// ---------------------------------------------------------------------------
// Data

Bytes RandomBytes(size_t bytes, uint32_t seed, unsigned alphabet = 256) {
    std::mt19937 random(seed);
    Bytes data(bytes);
    for (uint8_t& b : data)
        b = (uint8_t)(random() % alphabet);
    return data;
}

Bytes Text(size_t bytes, uint32_t seed) {
    static const char* const kWords[] = {
        "the",   "of",      "and",    "a",      "to",   "in",      "is",   "you",     "that",     "it",
        "he",    "was",     "for",    "on",     "are",  "as",      "with", "his",     "they",     "at",
        "be",    "this",    "have",   "from",   "or",   "one",     "had",  "by",      "word",     "but",
        "not",   "what",    "all",    "were",   "we",   "when",    "your", "can",     "said",     "there",
        "use",   "an",      "each",   "which",  "she",  "do",      "how",  "their",   "if",       "will",
        "up",    "other",   "about",  "out",    "many", "kestrel", "rune", "archive", "compress", "window",
        "delta", "huffman", "symbol", "stream",
    };
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        // Skewed towards the first words, as in prose.
        const size_t index = (random() % std::size(kWords)) * (random() % 1000) / 1000;
        text += kWords[index];
        text += random() % 12 ? " " : ".\n";
    }
    return Bytes(text.begin(), text.begin() + (ptrdiff_t)bytes);
}

struct Compressed {
    Bytes stream;
    unsigned bytes;
};

Compressed Compress(const Bytes& source, const Bytes* old = nullptr) {
    Compressed result{Bytes(source.size() + 1), 0xFFFFFFFF};
    CmpCompress(result.stream.data(), &result.bytes, source.data(), (unsigned)source.size(),
                old ? old->data() : nullptr, old ? (unsigned)old->size() : 0, 0);
    result.stream.resize(result.bytes);
    return result;
}

// Compresses, checks the size rule, decompresses and compares.
Compressed RoundTrip(const Bytes& source, const Bytes* old = nullptr) {
    Compressed compressed = Compress(source, old);
    EXPECT_LE(compressed.bytes, source.size());
    EXPECT_TRUE(compressed.bytes == source.size() || compressed.bytes + 4 <= source.size());
    Bytes out(source.size(), 0xCD);
    EXPECT_TRUE(Decompress(compressed.stream, &out, old));
    EXPECT_TRUE(out == source);
    return compressed;
}

// ---------------------------------------------------------------------------
// Round trips

TEST(CmpRoundTrip, SmallSizes) {
    for (unsigned size = 0; size <= 16; ++size) {
        RoundTrip(Bytes(size, 0));
        RoundTrip(RandomBytes(size, size));
        RoundTrip(RandomBytes(size, size, 2));
    }
}

TEST(CmpRoundTrip, RandomDataIsStoredRaw) {
    const Bytes source = RandomBytes(100000, 1);
    const Compressed compressed = RoundTrip(source);
    EXPECT_EQ(source.size(), compressed.bytes);
    EXPECT_TRUE(compressed.stream == source);
}

TEST(CmpRoundTrip, Text) {
    for (size_t size : {100, 1000, 40000, 300000}) {
        const Bytes source = Text(size, (uint32_t)size);
        const Compressed compressed = RoundTrip(source);
        if (size >= 1000) {
            EXPECT_LT(compressed.bytes, source.size() / 2) << size;
        }
    }
}

TEST(CmpRoundTrip, Runs) {
    const Compressed zeros = RoundTrip(Bytes(200000, 0));
    EXPECT_LT(zeros.bytes, 2000u);

    Bytes runs;
    std::mt19937 random(7);
    while (runs.size() < 150000)
        runs.insert(runs.end(), random() % 300 + 1, (uint8_t)random());
    const Compressed compressed = RoundTrip(runs);
    EXPECT_LT(compressed.bytes, runs.size() / 4);

    // Short periods: overlapping copies with distances below a word.
    for (unsigned period = 1; period <= 9; ++period) {
        Bytes periodic(5000);
        for (size_t i = 0; i < periodic.size(); ++i)
            periodic[i] = (uint8_t)("abcdefghi"[i % period]);
        RoundTrip(periodic);
    }
}

// Mostly literals of a small alphabet: several blocks of 65,536 symbols.
TEST(CmpRoundTrip, ManyBlocks) {
    const Bytes source = RandomBytes(400000, 3, 16);
    const Compressed compressed = RoundTrip(source);
    EXPECT_LT(compressed.bytes, source.size() * 6 / 10);
    // Text and binary in turns: block boundaries where the statistics change.
    Bytes mixed;
    for (uint32_t i = 0; i < 12; ++i) {
        const Bytes part = i % 2 ? RandomBytes(30000, i, 4) : Text(30000, i);
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    RoundTrip(mixed);
}

// One loop decodes to the output's last byte: a match copies whole words
// only while they fit. Each shape ends in matches of one distance, the last
// of them the given count of literals before the end of an output without
// room to spare; the counts cross the copy's slack of 16 bytes.
TEST(CmpRoundTrip, EveryDistanceFromTheOutputsEnd) {
    const Bytes head = Text(24, 71);
    const Bytes noise = RandomBytes(32, 72);
    struct Shape {
        const char* name;
        unsigned period; // of the body; 0 repeats the head: D = 23
    };
    static const Shape kShapes[] = {
        {"a run", 1}, {"period 3", 3}, {"period 7", 7}, {"period 8", 8}, {"the head again", 0},
    };
    static const size_t kBodyBytes[] = {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 258, 259, 300};
    for (const Shape& shape : kShapes) {
        for (size_t bodyBytes : kBodyBytes) {
            for (size_t literals = 0; literals <= 20; ++literals) {
                Bytes source = head;
                for (size_t i = 0; i < bodyBytes; ++i)
                    source.push_back(shape.period ? (uint8_t)('a' + i % shape.period)
                                                  : head[i % head.size()]);
                source.insert(source.end(), noise.begin(), noise.begin() + (ptrdiff_t)literals);
                const Compressed compressed = Compress(source);
                // The shortest are stored raw: the tables outweigh the matches.
                if (bodyBytes >= 100) {
                    ASSERT_LT(compressed.bytes, source.size())
                        << shape.name << " " << bodyBytes << " " << literals;
                }
                Bytes out(source.size());
                ASSERT_TRUE(Decompress(compressed.stream, &out))
                    << shape.name << " " << bodyBytes << " " << literals;
                ASSERT_TRUE(out == source) << shape.name << " " << bodyBytes << " " << literals;
            }
        }
    }
}

TEST(CmpRoundTrip, TrailingBytesOfTheStreamAreIgnored) {
    const Bytes source = Text(5000, 9);
    Compressed compressed = Compress(source);
    ASSERT_LT(compressed.bytes + 3, source.size());
    for (unsigned extra = 1; extra <= 3; ++extra) {
        Bytes stream = compressed.stream;
        stream.insert(stream.end(), extra, 0xA5);
        Bytes out(source.size());
        EXPECT_TRUE(Decompress(stream, &out));
        EXPECT_TRUE(out == source);
    }
}

// Old data of random bytes: only delta matches can shorten the source.
Bytes Pieces(const Bytes& old, size_t bytes, size_t piece, bool reverse) {
    Bytes source;
    const size_t pieces = old.size() / piece;
    for (size_t i = 0; source.size() < bytes; ++i) {
        const size_t index = reverse ? pieces - 1 - i % pieces : i % pieces;
        source.insert(source.end(), old.begin() + (ptrdiff_t)(index * piece),
                      old.begin() + (ptrdiff_t)((index + 1) * piece));
        source.push_back((uint8_t)i); // an edit between pieces
    }
    source.resize(bytes);
    return source;
}

TEST(CmpRoundTrip, DeltaOldDataAtHalfAndTwiceTheSize) {
    const Bytes small = RandomBytes(40000, 11);
    const Bytes sourceOfSmall = Pieces(small, 80000, 1000, false);
    const Compressed half = RoundTrip(sourceOfSmall, &small);
    EXPECT_LT(half.bytes, sourceOfSmall.size() / 10);

    const Bytes large = RandomBytes(160000, 12);
    const Bytes sourceOfLarge = Pieces(large, 80000, 1000, false);
    const Compressed twice = RoundTrip(sourceOfLarge, &large);
    EXPECT_LT(twice.bytes, sourceOfLarge.size() / 5);
}

// Pieces of the old data in reverse order: each piece starts before the
// predicted position (a negative offset) and continues right at it (offset
// zero, the odd code).
TEST(CmpRoundTrip, DeltaNegativeAndZeroOffsets) {
    const Bytes old = RandomBytes(64000, 13);
    const Bytes source = Pieces(old, 64000, 2000, true);
    const Compressed compressed = RoundTrip(source, &old);
    EXPECT_LT(compressed.bytes, source.size() / 20);

    // The same stream with other old data decodes to other bytes or fails.
    Bytes other = old;
    other[5000] ^= 0xFF;
    Bytes out(source.size());
    if (CmpDecompress(out.data(), (unsigned)out.size(), compressed.stream.data(), compressed.bytes,
                      other.data(), (unsigned)other.size())) {
        EXPECT_FALSE(out == source);
    }
}

TEST(CmpRoundTrip, DeltaWithTextAndEdits) {
    const Bytes old = Text(100000, 21);
    Bytes source = old;
    std::mt19937 random(5);
    for (int edit = 0; edit < 200; ++edit) {
        const size_t at = random() % source.size();
        switch (edit % 3) {
        case 0:
            source.erase(source.begin() + (ptrdiff_t)at,
                         source.begin() + (ptrdiff_t)std::min(source.size(), at + 20));
            break;
        case 1:
            source.insert(source.begin() + (ptrdiff_t)at, 15, (uint8_t)'#');
            break;
        default:
            source[at] ^= 0x20;
            break;
        }
    }
    const Compressed plain = RoundTrip(source);
    const Compressed delta = RoundTrip(source, &old);
    EXPECT_LT(delta.bytes * 4, plain.bytes);
}

TEST(CmpRoundTrip, OldDataOutsideHalfToTwiceIsIgnored) {
    const Bytes source = Pieces(RandomBytes(40000, 14), 20000, 1000, false);
    const Bytes tooLarge = RandomBytes(40001, 14);
    const Compressed ignored = RoundTrip(source, &tooLarge);
    EXPECT_EQ(source.size(), ignored.bytes); // random to the window method

    const Bytes tooSmall(source.begin(), source.begin() + 9999);
    const Compressed small = RoundTrip(source, &tooSmall);
    EXPECT_EQ(source.size(), small.bytes);
    const Bytes justHalf(source.begin(), source.begin() + 10000);
    const Compressed half = RoundTrip(source, &justHalf);
    EXPECT_LT(half.bytes, source.size());
}

// ---------------------------------------------------------------------------
// Streams built by hand from the format

TEST(CmpFormat, PairCodes) {
    const std::vector<Code> pairs = PairCodes();
    EXPECT_EQ(0b111u, pairs[8].value);
    EXPECT_EQ(3u, pairs[8].bits);
    EXPECT_EQ(0b110u, pairs[9].value);
    EXPECT_EQ(3u, pairs[9].bits);
    EXPECT_EQ(0b101u, pairs[10].value);
    EXPECT_EQ(3u, pairs[10].bits);
    EXPECT_EQ(0u, pairs[255].value);
    EXPECT_EQ(16u, pairs[255].bits);
    // The encoder writes the same code.
    for (unsigned value = 0; value < 256; ++value) {
        EXPECT_EQ(pairs[value].bits, ICmpHuffPairLength(value)) << value;
        EXPECT_EQ(pairs[value].value, ICmpHuffPairCode(value)) << value;
    }
}

TEST(CmpFormat, StoredStream) {
    const Bytes stored = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    Bytes out(stored.size());
    EXPECT_TRUE(Decompress(stored, &out));
    EXPECT_TRUE(out == stored);
    Bytes none;
    EXPECT_TRUE(CmpDecompress(nullptr, 0, nullptr, 0, nullptr, 0));
    EXPECT_TRUE(Decompress(none, &none));
}

void PutWindowHeader(BitStream* bs) {
    bs->Put(CMP_METHOD_WINDOW, 4);
    bs->Put(CMP_WINDOW_MIN_LENGTH - 1, 4);
}

// A lone literal: N = symbol + 1, every length 0, and the symbols take no bits.
TEST(CmpFormat, LoneSymbolWithZeroBitCodes) {
    BitStream bs;
    PutWindowHeader(&bs);
    bs.Put(66, 16);
    for (int i = 0; i < 8; ++i)
        bs.PutBits("01000"); // pair 224: eight symbols of length 0
    bs.PutBits("001101");    // pair 32: two symbols of length 0
    bs.Put(0, 16);           // no distance codes
    bs.Put(0, 4);            // totalCode: up to 4,096 symbols
    Bytes out(1000);
    EXPECT_TRUE(Decompress(bs.Data(), &out));
    EXPECT_TRUE(out == Bytes(1000, 'A'));

    // One block yields at most 4,096 symbols; then the stream ends.
    Bytes longer(5000);
    EXPECT_FALSE(Decompress(bs.Data(), &longer));

    // A table of one symbol makes it lone whatever its length: symbol 0.
    BitStream one;
    PutWindowHeader(&one);
    PutTable(&one, {7});
    one.Put(0, 16);
    one.Put(0, 4);
    Bytes zeros(300, 0xEE);
    EXPECT_TRUE(Decompress(one.Data(), &zeros));
    EXPECT_TRUE(zeros == Bytes(300, 0));
}

// A window match with D = 0 repeats the last byte; codes with and without
// extra bits, the longest length, and a lone distance code of zero bits.
TEST(CmpFormat, WindowMatchRepeatsTheLastByte) {
    BitStream bs;
    PutWindowHeader(&bs);
    const auto litLen = Lengths(285, {{'x', 1}, {256 + 9, 2}, {256 + 28, 2}});
    const std::vector<Code> codes = CanonicalCodes(litLen);
    PutTable(&bs, litLen);
    PutTable(&bs, {0}); // distance code 0, alone
    bs.Put(0, 4);
    PutCode(&bs, codes['x']);
    PutCode(&bs, codes[256 + 9]); // length code 9: 3 + 10 + one extra bit
    bs.Put(1, 1);
    PutCode(&bs, codes[256 + 28]); // 3 + 255
    EXPECT_EQ(0b1u, codes['x'].value);
    EXPECT_EQ(0b01u, codes[256 + 9].value);
    EXPECT_EQ(0b00u, codes[256 + 28].value);

    Bytes out(1 + 14 + 258);
    EXPECT_TRUE(Decompress(bs.Data(), &out));
    EXPECT_TRUE(out == Bytes(out.size(), 'x'));
}

// Window distances with extra bits: each match copies from D + 1 bytes back.
TEST(CmpFormat, WindowDistances) {
    Bytes prefix = RandomBytes(20000, 31, 4);
    for (uint8_t& b : prefix)
        b += 'a';
    for (uint32_t distance : {0u, 3u, 4u, 5u, 7u, 100u, 4095u, 19999u}) {
        BitStream bs;
        PutWindowHeader(&bs);
        // a to d of 3 bits and two length codes of 2 bits fill the code.
        const auto litLen =
            Lengths(285, {{'a', 3}, {'b', 3}, {'c', 3}, {'d', 3}, {256 + 7, 2}, {256 + 28, 2}});
        const std::vector<Code> codes = CanonicalCodes(litLen);
        PutTable(&bs, litLen);
        const unsigned distCode = ICmpMagnitudeCode(distance);
        std::vector<unsigned> dist(distCode + 1, 0);
        PutTable(&bs, dist); // the lone distance code
        bs.Put(15, 4);
        for (uint8_t b : prefix)
            PutCode(&bs, codes[b]);
        PutCode(&bs, codes[256 + 7]); // 3 + 7
        bs.Put(distance - ICmpMagnitudeBase(distCode), s_extraBitsDistance[distCode]);
        Bytes out(prefix.size() + 10);
        EXPECT_TRUE(Decompress(bs.Data(), &out)) << distance;
        Bytes expected = prefix;
        for (int i = 0; i < 10; ++i)
            expected.push_back(expected[expected.size() - distance - 1]);
        EXPECT_TRUE(out == expected) << distance;
    }
}

// Distance codes longer than the decoder's lookup: codes 0 to 10 of 1 to 11
// bits, 11 and 12 of 12 bits.
TEST(CmpFormat, LongWindowDistanceCodes) {
    std::vector<unsigned> dist(13);
    for (unsigned code = 0; code <= 10; ++code)
        dist[code] = code + 1;
    dist[11] = 12;
    dist[12] = 12;
    const std::vector<Code> distCodes = CanonicalCodes(dist);
    const auto litLen = Lengths(285, {{'a', 2}, {'b', 2}, {'c', 2}, {256 + 2, 2}}); // matches of 5
    const std::vector<Code> codes = CanonicalCodes(litLen);
    const Bytes prefix = [] {
        Bytes bytes = RandomBytes(200, 33, 3);
        for (uint8_t& b : bytes)
            b += 'a';
        return bytes;
    }();
    struct Match {
        unsigned code;
        uint32_t extra;
    };
    static const Match kMatches[] = {{11, 5}, {10, 15}, {12, 31}, {0, 0}, {11, 0}, {9, 7}, {12, 0}};

    BitStream bs;
    PutWindowHeader(&bs);
    PutTable(&bs, litLen);
    PutTable(&bs, dist);
    bs.Put(0, 4);
    Bytes expected = prefix;
    for (uint8_t b : prefix)
        PutCode(&bs, codes[b]);
    for (const Match& m : kMatches) {
        PutCode(&bs, codes[256 + 2]);
        PutCode(&bs, distCodes[m.code]);
        bs.Put(m.extra, s_extraBitsDistance[m.code]);
        const uint32_t distance = ICmpMagnitudeBase(m.code) + m.extra;
        for (int i = 0; i < 5; ++i)
            expected.push_back(expected[expected.size() - distance - 1]);
        PutCode(&bs, codes['c']);
        expected.push_back('c');
    }
    Bytes out(expected.size());
    EXPECT_TRUE(Decompress(bs.Data(), &out));
    EXPECT_TRUE(out == expected);
}

// A block that repeats the previous block's table keeps its decoder; a
// table of as many symbols and pairs with other lengths gets its own.
TEST(CmpFormat, BlocksRepeatingTables) {
    const auto first = Lengths(100, {{'a', 1}, {'b', 2}, {'c', 2}});
    const auto second = Lengths(100, {{'a', 2}, {'b', 2}, {'c', 1}}); // the same count of pairs
    const std::vector<std::vector<unsigned>> kBlocks = {first, first, second, second, first, {0, 0, 0}};
    BitStream bs;
    PutWindowHeader(&bs);
    Bytes expected;
    for (size_t block = 0; block < kBlocks.size(); ++block) {
        const std::vector<unsigned>& table = kBlocks[block];
        const std::vector<Code> codes = CanonicalCodes(table);
        PutTable(&bs, table);
        bs.Put(0, 16); // no distance codes
        bs.Put(0, 4);  // 4,096 symbols
        const bool lone = table.size() == 3;
        for (unsigned i = 0; i < (lone ? 100 : CMP_BLOCK_UNIT); ++i) {
            const uint8_t b = lone ? 2 : (uint8_t)("abcab"[(i + block) % 5]);
            PutCode(&bs, codes[b]);
            expected.push_back(b);
        }
    }
    Bytes out(expected.size());
    EXPECT_TRUE(Decompress(bs.Data(), &out));
    EXPECT_TRUE(out == expected);
}

// A table using the 3-bit pair codes 111, 110 and 101 (one symbol each of
// lengths 8, 9 and 10) and the all-zero 16-bit code (eight symbols of length
// 31), written bit by bit; the code has one symbol at each length 1 to 28.
TEST(CmpFormat, PairCodesAndLongCodes) {
    std::vector<unsigned> litLen(36);
    for (unsigned s = 0; s < 8; ++s)
        litLen[s] = 31;
    for (unsigned i = 0; i < 28; ++i)
        litLen[8 + i] = 28 - i;
    const std::vector<Code> codes = CanonicalCodes(litLen);

    BitStream bs;
    PutWindowHeader(&bs);
    bs.Put(36, 16);
    for (unsigned symbol = 35; symbol >= 8; --symbol) {
        const unsigned length = litLen[symbol];
        if (length == 8)
            bs.PutBits("111");
        else if (length == 9)
            bs.PutBits("110");
        else if (length == 10)
            bs.PutBits("101");
        else
            PutPair(&bs, length, 1);
    }
    bs.PutBits("0000000000000000"); // eight symbols of length 31, down to 0
    bs.Put(0, 16);
    bs.Put(0, 4);

    Bytes expected;
    for (unsigned symbol = 0; symbol < 36; ++symbol)
        expected.push_back((uint8_t)symbol);
    expected.insert(expected.end(), 2000, 35);
    for (uint8_t b : expected)
        PutCode(&bs, codes[b]);
    EXPECT_EQ(0u, codes[7].value); // the last symbol of the longest length
    EXPECT_EQ(31u, codes[7].bits);

    Bytes out(expected.size());
    EXPECT_TRUE(Decompress(bs.Data(), &out));
    EXPECT_TRUE(out == expected);
}

// Delta matches: G = P + x; after a match P follows the old data when the
// match lies near the previous one (within minimum + 255), else the output.
struct DeltaStream {
    Bytes stream;
    Bytes expected;
};

DeltaStream BuildDeltaStream(const Bytes& old) {
    BitStream bs;
    bs.Put(CMP_METHOD_DELTA, 4);
    bs.Put(2, 4);                                           // window minimum 3
    bs.Put(5, 4);                                           // delta minimum 6
    const auto litLen = Lengths(286, {{'Z', 1}, {285, 1}}); // literal Z, delta length code 0
    const auto delta = Lengths(37, {{1, 1}, {36, 2}, {2, 3}, {3, 3}});
    const std::vector<Code> litCodes = CanonicalCodes(litLen);
    const std::vector<Code> deltaCodes = CanonicalCodes(delta);
    PutTable(&bs, litLen);
    bs.Put(0, 16);
    PutTable(&bs, delta);
    bs.Put(0, 4);

    DeltaStream result;
    auto copy = [&](unsigned code, uint32_t extra, size_t from) {
        PutCode(&bs, litCodes[285]);
        PutCode(&bs, deltaCodes[code]);
        bs.Put(extra, s_extraBitsDistanceDelta[code]);
        result.expected.insert(result.expected.end(), old.begin() + (ptrdiff_t)from,
                               old.begin() + (ptrdiff_t)from + 6);
    };
    PutCode(&bs, litCodes['Z']);
    result.expected.push_back('Z'); // P = 1, H = 0
    copy(1, 0, 1);                  // x = 0 (odd code): G = 1; near H, P = 7, H = 1
    copy(2, 0, 8);                  // x = +1: G = 8; P = 14, H = 8
    copy(36, 88, 614);              // x = +600: G = 614, far from H: P = 14 + 6 = 20
    copy(1, 0, 20);                 // G = 20, far from H = 614: P = 26
    copy(1, 0, 26);                 // G = 26, near: P = 32
    copy(3, 0, 31);                 // x = -1: G = 31; P = 37
    for (size_t from = 37; from < 37 + 6 * 150; from += 6)
        copy(1, 0, from);
    result.stream = bs.Data();
    return result;
}

TEST(CmpFormat, DeltaOffsetsFollowThePrediction) {
    const Bytes old = RandomBytes(1000, 41);
    const DeltaStream delta = BuildDeltaStream(old);
    Bytes out(delta.expected.size());
    ASSERT_LT(delta.stream.size(), out.size());
    EXPECT_TRUE(Decompress(delta.stream, &out, &old));
    EXPECT_TRUE(out == delta.expected);
}

// ---------------------------------------------------------------------------
// Corrupt data

struct CorruptCase {
    const char* name;
    std::function<void(BitStream*)> build;
    size_t outputBytes;
    bool withOld;
};

// Literal 'a' of 1 bit, window length code 0 (3 bytes) of 2 bits, and window
// length code 28 (258 bytes) of 2 bits.
const std::vector<unsigned> kLitLen = Lengths(285, {{'a', 1}, {256, 2}, {256 + 28, 2}});
const std::vector<Code> kLitCodes = CanonicalCodes(kLitLen);

void PutLiteralTables(BitStream* bs, const std::vector<unsigned>& dist) {
    PutWindowHeader(bs);
    PutTable(bs, kLitLen);
    PutTable(bs, dist);
    bs->Put(15, 4); // up to 65,536 symbols
}

const std::vector<unsigned> kDeltaLitLen = Lengths(314, {{'a', 1}, {285, 2}, {285 + 28, 2}});
const std::vector<Code> kDeltaCodes = CanonicalCodes(kDeltaLitLen);

void PutDeltaTables(BitStream* bs, unsigned deltaCode) {
    bs->Put(CMP_METHOD_DELTA, 4);
    bs->Put(2, 4);
    bs->Put(5, 4);
    PutTable(bs, kDeltaLitLen);
    bs->Put(0, 16);
    PutTable(bs, std::vector<unsigned>(deltaCode + 1, 0)); // the lone delta code
    bs->Put(15, 4);
}

void PutLiterals(BitStream* bs, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        PutCode(bs, kLitCodes['a']);
}

// Each case is one fault in an otherwise good stream. Where a fault is a
// bound, the case sits just past it and a control in ControlStreams sits just
// inside.
TEST(CmpCorrupt, EveryDataFault) {
    const Bytes old = RandomBytes(300, 51);
    const CorruptCase kCases[] = {
        {"method 2",
         [](BitStream* bs) {
             bs->Put(2, 4);
             bs->Put(0, 60);
         },
         64, false},
        {"method 15",
         [](BitStream* bs) {
             bs->Put(15, 4);
             bs->Put(0, 60);
         },
         64, false},
        {"literal table beyond the window alphabet",
         [](BitStream* bs) {
             PutWindowHeader(bs);
             PutTable(bs, std::vector<unsigned>(286, 0));
             bs->Put(0, 64);
         },
         400, false},
        {"literal table beyond the delta alphabet",
         [](BitStream* bs) {
             bs->Put(1, 4);
             bs->Put(0x25, 8);
             PutTable(bs, std::vector<unsigned>(315, 0));
             bs->Put(0, 64);
         },
         400, false},
        {"window distance table of 33 codes",
         [](BitStream* bs) {
             PutLiteralTables(bs, std::vector<unsigned>(33, 0));
             PutLiterals(bs, 64);
         },
         400, false},
        {"delta distance table of 125 codes",
         [](BitStream* bs) {
             bs->Put(1, 4);
             bs->Put(0x25, 8);
             PutTable(bs, {0});
             bs->Put(0, 16);
             PutTable(bs, std::vector<unsigned>(125, 0));
             bs->Put(0, 64);
         },
         400, false},
        {"a run past symbol 0",
         [](BitStream* bs) {
             PutWindowHeader(bs);
             bs->Put(3, 16);
             PutPair(bs, 0, 4);
             bs->Put(0, 64);
         },
         400, false},
        {"an over-subscribed code",
         [](BitStream* bs) {
             PutWindowHeader(bs);
             PutTable(bs, {1, 1, 1});
             bs->Put(0, 64);
         },
         400, false},
        {"an incomplete code",
         [](BitStream* bs) {
             PutWindowHeader(bs);
             PutTable(bs, {1, 2});
             bs->Put(0, 64);
         },
         400, false},
        {"a single code of one bit",
         [](BitStream* bs) {
             PutWindowHeader(bs);
             PutTable(bs, {0, 1});
             bs->Put(0, 64);
         },
         400, false},
        // Enough output before the match that the distance itself would fit.
        {"window distance code 30",
         [](BitStream* bs) {
             PutLiteralTables(bs, std::vector<unsigned>(31, 0));
             PutLiterals(bs, 40000);
             PutCode(bs, kLitCodes[256]);
             bs->Put(0, 14);
         },
         40003, false},
        {"window distance code 31",
         [](BitStream* bs) {
             PutLiteralTables(bs, std::vector<unsigned>(32, 0));
             PutLiterals(bs, 50000);
             PutCode(bs, kLitCodes[256]);
             bs->Put(0, 14);
         },
         50003, false},
        {"a match without distance codes",
         [](BitStream* bs) {
             PutLiteralTables(bs, {});
             PutLiterals(bs, 10);
             PutCode(bs, kLitCodes[256]);
             PutLiterals(bs, 487);
         },
         500, false},
        {"a distance before the output's start", // D = 4 after 4 bytes
         [](BitStream* bs) {
             PutLiteralTables(bs, std::vector<unsigned>(5, 0));
             PutLiterals(bs, 4);
             PutCode(bs, kLitCodes[256]);
             bs->Put(0, 1);
             PutLiterals(bs, 500);
         },
         507, false},
        {"a window copy past the output's end",
         [](BitStream* bs) {
             PutLiteralTables(bs, {0});
             PutLiterals(bs, 1000);
             PutCode(bs, kLitCodes[256 + 28]);
             bs->Put(0, 32);
         },
         1000 + 257, false},
        {"a delta copy past the old data", // old[295 .. 301)
         [](BitStream* bs) {
             PutDeltaTables(bs, 0);
             PutLiterals(bs, 295);
             PutCode(bs, kDeltaCodes[285]);
             bs->Put(0, 32);
         },
         301, true},
        {"a delta match without old data",
         [](BitStream* bs) {
             PutDeltaTables(bs, 1);
             PutLiterals(bs, 600);
             PutCode(bs, kDeltaCodes[285]);
             bs->Put(0, 32);
         },
         606, false},
        {"a delta copy past the output's end", // old[10 .. 271) into 260 bytes
         [](BitStream* bs) {
             PutDeltaTables(bs, 1);
             PutLiterals(bs, 10);
             PutCode(bs, kDeltaCodes[285 + 28]);
             bs->Put(0, 32);
         },
         10 + 260, true},
        {"a table past the stream's end",
         [](BitStream* bs) {
             PutWindowHeader(bs);
             bs->Put(285, 16);
         },
         400, false},
    };
    LogQueueReader* reader = LogQueueOpen(0);
    for (const CorruptCase& c : kCases) {
        BitStream bs;
        c.build(&bs);
        const Bytes stream = bs.Data();
        ASSERT_LT(stream.size(), c.outputBytes) << c.name;
        Bytes out(c.outputBytes);
        EXPECT_FALSE(Decompress(stream, &out, c.withOld ? &old : nullptr)) << c.name;

        // Every refusal says why in the log, once.
        int severity = 0;
        const char16_t* text = LogQueueRead(reader, &severity);
        ASSERT_NE(nullptr, text) << c.name;
        EXPECT_EQ(2, severity) << c.name;
        EXPECT_EQ(0, StrCmp(u"CmpDecompress(): corrupt data", text)) << c.name;
        EXPECT_EQ(nullptr, LogQueueRead(reader, &severity)) << c.name;
    }
    LogQueueClose(reader);
}

// Delta copies from before the old data's start: x = -(4 + extra) at P.
TEST(CmpCorrupt, DeltaBeforeTheOldData) {
    const Bytes old = RandomBytes(300, 52);
    struct Case {
        unsigned literals;
        unsigned extra;
        bool ok;
    };
    static const Case kCases[] = {{0, 0, false}, {3, 0, false}, {4, 1, false}, {4, 0, true}, {5, 1, true}};
    for (const Case& c : kCases) {
        BitStream bs;
        PutDeltaTables(&bs, 2 * 4 + 1); // magnitude code 4 (4 + one extra bit), negative
        PutLiterals(&bs, c.literals);
        PutCode(&bs, kDeltaCodes[285]);
        bs.Put(c.extra, 1);
        PutLiterals(&bs, 500);
        Bytes out(c.literals + 6 + 500);
        EXPECT_EQ(c.ok, Decompress(bs.Data(), &out, &old)) << c.literals << " " << c.extra;
    }
}

// Literals of one bit where the zero bits past the end decode as literals too:
// only the count of bits consumed tells that the stream ran out.
TEST(CmpCorrupt, SymbolsPastTheStreamsEnd) {
    const auto litLen = Lengths(256, {{'a', 1}, {'b', 1}});
    const std::vector<Code> codes = CanonicalCodes(litLen);
    BitStream bs;
    PutWindowHeader(&bs);
    PutTable(&bs, litLen);
    bs.Put(0, 16);
    bs.Put(0, 4);
    for (int i = 0; i < 1000; ++i)
        PutCode(&bs, codes['a']);
    const Bytes stream = bs.Data();
    Bytes exact(1000);
    EXPECT_TRUE(Decompress(stream, &exact));
    EXPECT_TRUE(exact == Bytes(1000, 'a'));
    Bytes more(1000 + 200);
    EXPECT_FALSE(Decompress(stream, &more));
}

// The bounds of the cases above, from the good side.
TEST(CmpCorrupt, ControlStreams) {
    const Bytes old = RandomBytes(300, 51);
    {
        BitStream bs;
        PutDeltaTables(&bs, 0);
        PutLiterals(&bs, 294);
        PutCode(&bs, kDeltaCodes[285]); // old[294 .. 300)
        bs.Put(0, 32);
        Bytes out(300);
        EXPECT_TRUE(Decompress(bs.Data(), &out, &old));
        EXPECT_TRUE(std::equal(out.begin() + 294, out.end(), old.begin() + 294));
    }
    {
        BitStream bs;
        PutDeltaTables(&bs, 1);
        PutLiterals(&bs, 10);
        PutCode(&bs, kDeltaCodes[285 + 28]); // old[10 .. 271)
        bs.Put(0, 32);
        Bytes out(10 + 261);
        EXPECT_TRUE(Decompress(bs.Data(), &out, &old));
    }
    {
        BitStream bs;
        PutLiteralTables(&bs, std::vector<unsigned>(5, 0));
        PutLiterals(&bs, 5);
        PutCode(&bs, kLitCodes[256]); // D = 4 after 5 bytes
        bs.Put(0, 1);
        PutLiterals(&bs, 500);
        Bytes out(508);
        EXPECT_TRUE(Decompress(bs.Data(), &out));
    }
    {
        BitStream bs;
        PutLiteralTables(&bs, std::vector<unsigned>(30, 0)); // code 29: D = 24,576 + 13 bits
        PutLiterals(&bs, 40000);
        PutCode(&bs, kLitCodes[256]);
        bs.Put(8191, 13); // D = 32,767, the window's far end
        Bytes out(40003);
        EXPECT_TRUE(Decompress(bs.Data(), &out));
    }
}

TEST(CmpCorrupt, TruncatedAndLongerStreams) {
    const Bytes source = Text(20000, 61);
    const Compressed compressed = Compress(source);
    ASSERT_LT(compressed.bytes, source.size());
    Bytes out(source.size());
    for (unsigned cut : {4u, 8u, 100u}) {
        const Bytes shorter(compressed.stream.begin(), compressed.stream.end() - cut);
        EXPECT_FALSE(Decompress(shorter, &out)) << cut;
    }
    // A stream longer than its output.
    EXPECT_FALSE(CmpDecompress(out.data(), 10, compressed.stream.data(), 11, nullptr, 0));
    // Much more output than the stream describes: past the padding of the
    // last word, the blocks run out.
    Bytes larger(source.size() + 10000);
    EXPECT_FALSE(Decompress(compressed.stream, &larger));
}

TEST(CmpCorrupt, DeltaStreamFaults) {
    const Bytes old = RandomBytes(1000, 41);
    const DeltaStream delta = BuildDeltaStream(old);
    Bytes out(delta.expected.size());
    const Bytes shortOld(old.begin(), old.begin() + 900); // the last copies reach 937
    EXPECT_FALSE(Decompress(delta.stream, &out, &shortOld));
    EXPECT_FALSE(Decompress(delta.stream, &out, nullptr));
}

// ---------------------------------------------------------------------------
// Caller errors

TEST(CmpDeathTest, Preconditions) {
    uint8_t source[64] = {};
    uint8_t output[64];
    unsigned bytes;
    EXPECT_DEATH(CmpCompress(output, &bytes, source, 64, nullptr, 0, 1), "Assertion: !flags");
    EXPECT_DEATH(CmpCompress(output, &bytes, source, 64, nullptr, 5, 0),
                 "Assertion: oldSourceData \\|\\| !oldSourceBytes");
    EXPECT_DEATH(CmpCompress(source + 8, &bytes, source, 32, nullptr, 0, 0), "Assertion: !IOverlaps");
    EXPECT_DEATH(CmpCompress(nullptr, &bytes, source, 32, nullptr, 0, 0),
                 "Assertion: outputData \\|\\| !sourceBytes");
    EXPECT_DEATH(CmpDecompress(output, 64, source, 8, nullptr, 5),
                 "Assertion: oldSourceData \\|\\| !oldSourceBytes");
    EXPECT_DEATH(CmpDecompress(output, 64, output + 60, 4, nullptr, 0), "Assertion: !IOverlaps");
    EXPECT_DEATH(CmpDecompress(output, 64, source, 8, output + 63, 1), "Assertion: !IOverlaps");
    EXPECT_DEATH(CmpDecompress(nullptr, 64, source, 8, nullptr, 0),
                 "Assertion: outputData \\|\\| !outputBytes");
    EXPECT_DEATH(CmpDecompress(output, 64, nullptr, 8, nullptr, 0),
                 "Assertion: compressedData \\|\\| !compressedBytes");
}

} // namespace
