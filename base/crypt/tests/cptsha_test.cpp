/*
 * Checks the SHA-1 and SHA-256 digests of CryptHash and CryptHashBuffers against known values,
 * against each other and, for SHA-256, between its two block routines. The table of vectors
 * establishes that the one-buffer call is right; the tests with split messages then use that call
 * as their reference. SHA-1 results here have each 4-byte group reversed from the standard string,
 * while SHA-256 results are in standard order. The last test makes sure that an unknown algorithm
 * or a null buffer with a length stops the process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/crypt/cptapi.h"
#include "base/crypt/cptshaint.h"
#include "tests/support/testbytes.h"

namespace {

// The buffer has room for the larger digest, and only the part the algorithm fills is turned to
// hex: 20 bytes for SHA-1, 32 for SHA-256.
std::string Digest(unsigned algorithm, const std::string& message) {
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES] = {};
    CryptHash(algorithm, digest, message.size(), message.data());
    return TestHex(digest,
                   algorithm == CRYPT_ALGORITHM_SHA1 ? CRYPT_SHA1_DIGEST_BYTES : CRYPT_SHA256_DIGEST_BYTES);
}

// 56 bytes, or 448 bits: the shortest length whose padding spills into a second block, as 56 + 1 +
// 8 is 65. The next text has 112 bytes, or 896 bits.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string k896 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
                         "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

struct Vector {
    std::string message;
    const char* sha1; // the standard digest with every 4-byte group reversed
    const char* sha256;
};

// The first row must stay the empty message, because EmptyBufferMayBeNull reads its digest by
// index.
const Vector kVectors[] = {
    {"", "eea339da0d4b6b5eefbf5532901860950907d8af",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "363e99a96a81064771253eba6cc250789dd8d09c",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {k448, "443e98846ed23b1ca14aaebae52951f9f17046e5",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {k896, "46249ba45b642ca095f919f4259170b659a2043a",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    // Around the padding boundary: 55 bytes pad in one block, 64 need two.
    {std::string(55, 'a'), "dcbbc8c1286e79226351e1c0b69908d25ad62156",
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(64, 'a'), "82ba980042165c4b12a1d77b2a445a2a4d64ec25",
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(1000000, 'a'), "3c97aa34a4dac4d42beb1ef63127addb6f013465",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

} // namespace

TEST(CryptHash, StandardVectors) {
    for (const Vector& v : kVectors) {
        EXPECT_EQ(v.sha1, Digest(CRYPT_ALGORITHM_SHA1, v.message)) << v.message.size();
        EXPECT_EQ(v.sha256, Digest(CRYPT_ALGORITHM_SHA256, v.message)) << v.message.size();
    }
}

TEST(CryptHash, EmptyBufferMayBeNull) {
    uint8_t digest[CRYPT_SHA1_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA1, digest, 0, nullptr);
    EXPECT_EQ(kVectors[0].sha1, TestHex(digest, sizeof(digest)));
    // No buffers at all, with both arrays null, must give the digest of the empty message as well.
    CryptHashBuffers(CRYPT_ALGORITHM_SHA1, digest, 0, nullptr, nullptr);
    EXPECT_EQ(kVectors[0].sha1, TestHex(digest, sizeof(digest)));
}

// Splitting a message anywhere, including the block and padding edges at 55,
// 56 and 64 bytes, gives the digest of the whole.
TEST(CryptHash, BuffersEqualConcatenation) {
    // 37 is odd, so the 200 bytes are all different, and a piece that is lost, repeated or swapped
    // shows in the digest.
    std::string message;
    for (unsigned i = 0; i < 200; ++i)
        message += (char)(i * 37 + 11);

    for (unsigned algorithm : {CRYPT_ALGORITHM_SHA1, CRYPT_ALGORITHM_SHA256}) {
        // 55 bytes and their padding just fill one block, and 56 need a second. 120 is 64 + 56,
        // the same edge one block later.
        for (size_t total : {(size_t)55, (size_t)56, (size_t)64, (size_t)65, (size_t)120, (size_t)200}) {
            const std::string whole = Digest(algorithm, message.substr(0, total));
            for (size_t split = 0; split <= total; ++split) {
                // The empty null buffer sits right at the split, so it must neither be read nor
                // disturb a half-filled block. At split 0 the first buffer is empty too, and at
                // split == total the last one is.
                const size_t bytes[3] = {split, 0, total - split};
                const void* const data[3] = {message.data(), nullptr, message.data() + split};
                uint8_t digest[CRYPT_SHA256_DIGEST_BYTES] = {};
                CryptHashBuffers(algorithm, digest, 3, bytes, data);
                // Relies on CRYPT_ALGORITHM_SHA1 being 0 and CRYPT_ALGORITHM_SHA256 not; a
                // renumbering would break this choice.
                const size_t digestBytes = algorithm ? CRYPT_SHA256_DIGEST_BYTES : CRYPT_SHA1_DIGEST_BYTES;
                ASSERT_EQ(whole, TestHex(digest, digestBytes)) << algorithm << " " << total << " " << split;
            }
        }

        // Many small pieces across several blocks.
        std::vector<size_t> bytes;
        std::vector<const void*> data;
        // Pieces grow by one from 1 byte and would start again after 23. For 200 bytes the first
        // 19 pieces cover 190, and the twentieth is cut from 20 to the 10 that remain. at has to
        // advance before piece changes, or bytes would be skipped.
        for (size_t at = 0, piece = 1; at < message.size(); at += piece, piece = piece % 23 + 1) {
            const size_t take = std::min(piece, message.size() - at);
            bytes.push_back(take);
            data.push_back(message.data() + at);
        }
        uint8_t digest[CRYPT_SHA256_DIGEST_BYTES] = {};
        CryptHashBuffers(algorithm, digest, (unsigned)bytes.size(), bytes.data(), data.data());
        const size_t digestBytes = algorithm ? CRYPT_SHA256_DIGEST_BYTES : CRYPT_SHA1_DIGEST_BYTES;
        EXPECT_EQ(Digest(algorithm, message), TestHex(digest, digestBytes));
    }
}

// SHA-256 runs on the processor's SHA instructions where it has them: the
// two ways through the blocks agree from any chaining words over any data
// (the vectors above take only the way this processor takes).
TEST(CryptHash, Sha256InstructionsAgreeWithThePortableCode) {
    if (!ICryptSha256HasInstructions())
        GTEST_SKIP() << "this processor has no SHA instructions";
    std::vector<uint8_t> data(64 * 37);
    uint32_t seed = 12345;
    for (uint8_t& byte : data) {
        // A fixed generator makes any failure repeatable. The byte comes from bits 16 to 23, as
        // the low bits of such a generator repeat after a few steps.
        seed = seed * 1103515245 + 12345;
        byte = (uint8_t)(seed >> 16);
    }
    for (size_t blocks : {(size_t)1, (size_t)2, (size_t)37}) {
        uint32_t portable[8];
        for (unsigned i = 0; i < 8; ++i)
            portable[i] = 0x01234567u * (i + 1) + (uint32_t)blocks;
        uint32_t instructions[8];
        // Both routines update the chaining words in place, so the copy must be taken before
        // either one runs.
        memcpy(instructions, portable, sizeof(portable));
        ICryptSha256BlocksPortable(portable, data.data(), blocks);
        ICryptSha256BlocksInstructions(instructions, data.data(), blocks);
        EXPECT_EQ(std::vector<uint32_t>(portable, portable + 8),
                  std::vector<uint32_t>(instructions, instructions + 8))
            << blocks;
    }
}

TEST(CryptHashDeath, RefusesBadArguments) {
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    // RC4 is a named algorithm but not a hash, and 7 stands for a number outside the switch; both
    // must end in the same assertion.
    EXPECT_DEATH(CryptHash(CRYPT_ALGORITHM_RC4, digest, 3, "abc"),
                 "Assertion: No valid case for switch variable 'algorithm'");
    EXPECT_DEATH(CryptHash(7, digest, 3, "abc"), "No valid case for switch variable 'algorithm'");
    const size_t bytes[2] = {3, 2};
    // A null pointer is fine with length 0 but not with 2. It comes second, so checking the first
    // buffer alone would not catch it.
    const void* const data[2] = {"abc", nullptr};
    // The expected text is a regular expression, hence the escaped bars.
    EXPECT_DEATH(CryptHashBuffers(CRYPT_ALGORITHM_SHA1, digest, 2, bytes, data),
                 "Assertion: buffer \\|\\| !bytes");
}
