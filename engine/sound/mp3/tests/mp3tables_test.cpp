// The code tables as entered: every Huffman list a complete prefix code that
// the built decoders read back, the band tables in order, and the synthesis
// window the smooth symmetric prototype filter it must be.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/mp3int.h"

namespace {

std::string CodeText(uint32_t code, uint32_t len) {
    std::string text;
    for (uint32_t bit = len; bit-- > 0;) {
        text += (code >> bit) & 1 ? '1' : '0';
    }
    return text;
}

TEST(Mp3Tables, EveryCodeListIsACompletePrefixCode) {
    for (unsigned t = 1; t < MP3_HUFF_TABLES; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const Mp3HuffList& list = MP3_HUFF_LISTS[t];
        ASSERT_NE(list.lens, nullptr);
        const uint32_t count = list.width * list.width;
        // Kraft's sum in units of 2^-19, the longest code.
        uint64_t kraft = 0;
        std::vector<std::string> codes;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_GE(list.lens[i], 1);
            ASSERT_LE(list.lens[i], 19);
            ASSERT_LT(list.codes[i], 1u << list.lens[i]);
            kraft += uint64_t{1} << (19 - list.lens[i]);
            codes.push_back(CodeText(list.codes[i], list.lens[i]));
        }
        EXPECT_EQ(kraft, uint64_t{1} << 19) << "the code leaves bit strings unused or overfull";
        for (size_t a = 0; a < codes.size(); ++a) {
            for (size_t b = 0; b < codes.size(); ++b) {
                if (a != b) {
                    EXPECT_NE(codes[b].compare(0, codes[a].size(), codes[a]), 0)
                        << codes[a] << " (entry " << a << ") begins " << codes[b] << " (entry " << b << ")";
                }
            }
        }
    }
}

TEST(Mp3Tables, TheTablesTheStandardLeavesUnusedShareTheirNeighbours) {
    EXPECT_EQ(MP3_HUFF_LISTS[0].lens, nullptr);
    EXPECT_EQ(MP3_HUFF_LISTS[4].codes, MP3_HUFF_LISTS[5].codes);
    EXPECT_EQ(MP3_HUFF_LISTS[14].codes, MP3_HUFF_LISTS[15].codes);
    static const uint8_t linbits[32] = {0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,
                                        1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    for (unsigned t = 0; t < 32; ++t) {
        EXPECT_EQ(MP3_HUFF_LISTS[t].linbits, linbits[t]) << "table " << t;
        if (t >= 17 && t <= 23) {
            EXPECT_EQ(MP3_HUFF_LISTS[t].codes, MP3_HUFF_LISTS[16].codes);
        }
        if (t >= 25) {
            EXPECT_EQ(MP3_HUFF_LISTS[t].codes, MP3_HUFF_LISTS[24].codes);
        }
    }
}

// Walks a code through the decoder as the frame decoder does: the lookup,
// then the tree for codes past eight bits.
TEST(Mp3Tables, TheBuiltDecodersReadEveryCodeBack) {
    Mp3Startup();
    for (unsigned t = 1; t < MP3_HUFF_TABLES; ++t) {
        SCOPED_TRACE("table " + std::to_string(t));
        const Mp3HuffList& list = MP3_HUFF_LISTS[t];
        const Mp3HuffDecoder& decoder = IMp3HuffGet(t);
        for (uint32_t i = 0; i < list.width * list.width; ++i) {
            const uint32_t len = list.lens[i];
            // The code at the top of 32 bits, followed by ones.
            const uint32_t word = list.codes[i] << (32 - len) | ((1u << (32 - len)) - 1);
            const uint16_t entry = decoder.lookup[word >> 24];
            uint32_t value;
            uint32_t used;
            if (!(entry & MP3_HUFF_NODE)) {
                value = entry & 0xFF;
                used = (entry >> 8) & 31;
            } else {
                int32_t node = entry & 0x7FFF;
                used = 8;
                for (;;) {
                    const int16_t child = decoder.tree[node][(word >> (31 - used)) & 1];
                    ++used;
                    if (child < 0) {
                        value = static_cast<uint32_t>(-1 - child);
                        break;
                    }
                    ASSERT_LT(used, 20u);
                    node = child;
                }
            }
            EXPECT_EQ(used, len) << "entry " << i;
            EXPECT_EQ(value, (i / list.width) | (i % list.width) << 4) << "entry " << i;
        }
    }
}

TEST(Mp3Tables, BandsRiseToTheEndOfTheGranule) {
    for (const Mp3BandTable& table : MP3_BAND_TABLES) {
        EXPECT_EQ(table.longBands[0], 0);
        EXPECT_EQ(table.longBands[22], 576);
        EXPECT_EQ(table.shortBands[0], 0);
        EXPECT_EQ(table.shortBands[13], 192);
        for (int i = 1; i < 23; ++i) {
            EXPECT_LT(table.longBands[i - 1], table.longBands[i]);
            EXPECT_EQ(table.longBands[i] % 2, 0) << "big values come in pairs";
        }
        for (int i = 1; i < 14; ++i) {
            EXPECT_LT(table.shortBands[i - 1], table.shortBands[i]);
        }
    }
}

// The window is the prototype low-pass filter h (symmetric about 256) with
// the sign of every other block of 64 turned. Its values are the filter's
// samples rounded to 2^-16, so third differences of h stay within a few
// units: a mistyped digit shows as a spike.
TEST(Mp3Tables, TheSynthesisWindowIsTheSmoothSymmetricPrototype) {
    std::vector<double> h(512);
    for (unsigned i = 0; i < 512; ++i) {
        const double sign = (i / 64) % 2 ? -1 : 1;
        h[i] = IMp3WindowCoefficient(i) * sign * 65536.0;
    }
    EXPECT_EQ(h[0], 0);
    for (unsigned i = 1; i < 256; ++i) {
        EXPECT_EQ(h[i], h[512 - i]) << i;
    }
    EXPECT_NEAR(IMp3WindowCoefficient(256), 1.144989014, 1e-9);
    EXPECT_NEAR(IMp3WindowCoefficient(1), -0.000015259, 1e-9);
    EXPECT_NEAR(IMp3WindowCoefficient(511), 0.000015259, 1e-9);
    for (unsigned i = 3; i < 512; ++i) {
        const double third = h[i] - 3 * h[i - 1] + 3 * h[i - 2] - h[i - 3];
        EXPECT_LE(std::fabs(third), 8.0) << "near " << i - 2;
    }
    // The filter passes one subband at the gain the synthesis needs.
    double sum = 0;
    for (double value : h) {
        sum += value / 65536.0;
    }
    EXPECT_NEAR(sum, 64.0, 0.01);
}

} // namespace
