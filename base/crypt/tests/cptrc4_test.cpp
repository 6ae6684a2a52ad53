#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/crypt/cptrc4int.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Rc4(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
    CryptRc4State state;
    ICryptRc4Init(&state, key.size(), key.data());
    std::vector<uint8_t> out(data.size());
    ICryptRc4Process(&state, out.data(), data.data(), data.size());
    return out;
}

std::vector<uint8_t> Fold(const std::vector<uint8_t>& key) {
    std::vector<uint8_t> out(CRYPT_FOLD_BYTES);
    ICryptRc4FoldKey(out.data(), key.size(), key.data());
    return out;
}

} // namespace

TEST(CryptRc4, PublishedVectors) {
    struct Case {
        const char* key;
        const char* plain;
        std::vector<uint8_t> cipher;
    };
    const Case kCases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret",
         "Attack at dawn",
         {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.cipher, Rc4(Bytes(c.key), Bytes(c.plain))) << c.key;
        EXPECT_EQ(Bytes(c.plain), Rc4(Bytes(c.key), c.cipher)) << c.key;
    }

    // A 40-bit key, keystream bytes 0-15 and 256-271 (zero plaintext).
    const std::vector<uint8_t> key = {0x01, 0x02, 0x03, 0x04, 0x05};
    const std::vector<uint8_t> stream = Rc4(key, std::vector<uint8_t>(272));
    EXPECT_EQ(std::vector<uint8_t>({0xB2, 0x39, 0x63, 0x05, 0xF0, 0x3D, 0xC0, 0x27, 0xCC, 0xC3, 0x52, 0x4A,
                                    0x0A, 0x11, 0x18, 0xA8}),
              std::vector<uint8_t>(stream.begin(), stream.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>({0x1C, 0xFC, 0xF6, 0x2B, 0x03, 0xED, 0xDB, 0x64, 0x1D, 0x77, 0xDF, 0xCF,
                                    0x7F, 0x8D, 0x8C, 0x93}),
              std::vector<uint8_t>(stream.begin() + 256, stream.end()));
}

TEST(CryptRc4, ContinuesOneKeystreamInPlace) {
    const std::vector<uint8_t> key = Bytes("Key");
    const std::vector<uint8_t> plain = Bytes("Plaintext12!");
    const std::vector<uint8_t> whole = Rc4(key, plain);

    CryptRc4State state;
    ICryptRc4Init(&state, key.size(), key.data());
    std::vector<uint8_t> parts = plain;
    ICryptRc4Process(&state, parts.data(), parts.data(), 5);
    ICryptRc4Process(&state, parts.data() + 5, parts.data() + 5, 7);
    EXPECT_EQ(whole, parts);
}

// The cipher takes eight bytes at a time and the rest one by one: pieces of
// every length from 0 to 40, each starting anywhere in a word, continue one
// keystream, which matches the published algorithm run byte by byte.
TEST(CryptRc4, PiecesOfAnyLengthContinueOneKeystream) {
    const std::vector<uint8_t> key = Bytes("a longer key of the link");
    std::vector<uint8_t> plain(2000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = (uint8_t)(i * 131 + 7);

    // The published algorithm, byte by byte, as a reference of its own.
    uint8_t s[256];
    for (unsigned i = 0; i < 256; ++i)
        s[i] = (uint8_t)i;
    for (unsigned i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % key.size()]) & 255;
        std::swap(s[i], s[j]);
    }
    std::vector<uint8_t> expected(plain.size());
    for (size_t k = 0, i = 0, j = 0; k < plain.size(); ++k) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        expected[k] = plain[k] ^ s[(s[i] + s[j]) & 255];
    }

    CryptRc4State state;
    ICryptRc4Init(&state, key.size(), key.data());
    std::vector<uint8_t> out(plain.size());
    size_t at = 0;
    for (size_t piece = 0; at < plain.size(); piece = (piece + 3) % 41) {
        const size_t take = std::min(piece, plain.size() - at);
        ICryptRc4Process(&state, out.data() + at, plain.data() + at, take);
        at += take;
    }
    EXPECT_EQ(expected, out);
}

// The four steps the cipher takes at a time (written out for the processor
// where it can) agree with the portable steps from any state: every index
// pair, the wrap past 255 among them, in shuffled tables.
TEST(CryptRc4, TheFourStepsAgreeWithThePortableOnes) {
    std::mt19937 random(47);
    for (unsigned round = 0; round < 64; ++round) {
        CryptRc4State fast;
        for (unsigned k = 0; k < 256; ++k)
            fast.s[k] = k;
        std::shuffle(fast.s, fast.s + 256, random);
        fast.i = (uint32_t)random() & 0xFF;
        fast.j = (uint32_t)random() & 0xFF;
        CryptRc4State portable = fast;
        for (unsigned step = 0; step < 300; ++step) {
            ASSERT_EQ(ICryptRc4Next4Portable(portable.s, portable.i, portable.j),
                      ICryptRc4Next4(fast.s, fast.i, fast.j))
                << "round " << round << ", step " << step;
            ASSERT_EQ(portable.i, fast.i);
            ASSERT_EQ(portable.j, fast.j);
        }
        EXPECT_TRUE(std::equal(portable.s, portable.s + 256, fast.s)) << "round " << round;
    }
}

TEST(CryptKeyFold, KnownAnswers) {
    // Data enciphered under folded keys depends on these never changing.
    EXPECT_EQ(std::vector<uint8_t>({0x6F, 0xD9, 0x75, 0x65, 0xD9, 0xE8, 0xDA, 0xBE, 0x26, 0xF9,
                                    0xE2, 0x38, 0xDE, 0x66, 0xE8, 0x17, 0xE4, 0xF8, 0x16, 0x20}),
              Fold(Bytes("Key")));
    std::vector<uint8_t> counting(45);
    for (unsigned i = 0; i < counting.size(); ++i)
        counting[i] = (uint8_t)i;
    EXPECT_EQ(std::vector<uint8_t>({0x7E, 0x8F, 0x41, 0x6B, 0xC3, 0xA9, 0xAA, 0x5B, 0x31, 0x03,
                                    0x9A, 0xFD, 0xFA, 0x15, 0x76, 0x44, 0xAF, 0xE9, 0xF0, 0x2B}),
              Fold(counting));
}

TEST(CryptKeyFold, FillsAndFoldsTheKey) {
    // One byte fills all twenty; a 20-byte key is taken as it is.
    EXPECT_EQ(Fold({0x5A}), Fold(std::vector<uint8_t>(20, 0x5A)));
    EXPECT_EQ(Fold(Bytes("Key")), Fold(Bytes("KeyKeyKeyKeyKeyKeyKe")));

    // Bytes past the twentieth fold onto the start: a 40-byte key whose halves
    // are equal cancels to zeros, and byte 20 lands on byte 0.
    std::vector<uint8_t> doubled = Bytes("0123456789abcdefghij");
    doubled.insert(doubled.end(), doubled.begin(), doubled.end());
    EXPECT_EQ(Fold(std::vector<uint8_t>(20, 0)), Fold(doubled));
    std::vector<uint8_t> longer = Bytes("0123456789abcdefghij");
    longer.push_back(0x0F);
    std::vector<uint8_t> folded = Bytes("0123456789abcdefghij");
    folded[0] ^= 0x0F;
    EXPECT_EQ(Fold(folded), Fold(longer));
    EXPECT_NE(Fold(Bytes("0123456789abcdefghij")), Fold(longer));
}
