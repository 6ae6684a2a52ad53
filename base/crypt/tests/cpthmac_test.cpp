#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crypt/cptapi.h"
#include "tests/support/testbytes.h"
#include "base/rtl/core/memprim.h"

namespace {

std::string Mac(const std::string& key, const std::vector<std::string>& parts) {
    CryptHmacKey hmac;
    CryptHmacKeyInit(&hmac, key.size(), key.data());
    std::vector<size_t> bytes;
    std::vector<const void*> data;
    for (const std::string& part : parts) {
        bytes.push_back(part.size());
        data.push_back(part.data());
    }
    uint8_t mac[CRYPT_HMAC_BYTES];
    CryptHmacBuffers(hmac, mac, (unsigned)parts.size(), bytes.data(), data.data());
    MemWipe(&hmac, sizeof(hmac));
    return TestHex(mac, sizeof(mac));
}

} // namespace

// The published vectors (RFC 4231 cases 1, 2 and 6: a short key, a key
// shorter than the message, a key longer than a block), whole and split
// across buffers at awkward places.
TEST(CryptHmac, StandardVectorsWholeAndSplit) {
    struct Case {
        std::string key;
        std::string message;
        const char* mac;
    };
    const Case kCases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.mac, Mac(c.key, {c.message})) << c.key.size();
        for (size_t split = 0; split <= c.message.size(); split += 3)
            EXPECT_EQ(c.mac, Mac(c.key, {c.message.substr(0, split), "", c.message.substr(split)})) << split;
    }
}

TEST(CryptHmac, EqualityLooksAtEveryByte) {
    const uint8_t a[5] = {1, 2, 3, 4, 5};
    const uint8_t b[5] = {1, 2, 3, 4, 5};
    for (size_t i = 0; i < sizeof(a); ++i) {
        uint8_t c[5] = {1, 2, 3, 4, 5};
        c[i] ^= 0x80;
        EXPECT_FALSE(CryptIsEqual(a, c, sizeof(a))) << i;
    }
    EXPECT_TRUE(CryptIsEqual(a, b, sizeof(a)));
    EXPECT_TRUE(CryptIsEqual(nullptr, nullptr, 0));
}

// A record's cipher and MAC in one pass give what the two calls one after
// the other give, for every length around the block edges and for long
// records, with any prefix below a block; the deciphering side gets the same
// MAC over the ciphertext and the plain bytes back, and both keystreams go
// on in step.
TEST(CryptHmac, OnePassCipherAndMacEqualTheTwoPasses) {
    const uint8_t keyBytes[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    CryptHmacKey macKey;
    CryptHmacKeyInit(&macKey, 5, "a key");
    std::vector<uint8_t> plain(20000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = (uint8_t)(i * 151 + 3);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {1000, 8002, 16384, 20000})
        lengths.push_back(n);
    for (size_t prefixBytes : {0, 10, 54, 63}) {
        const std::string prefix(prefixBytes, 'p');
        // Each side keeps one key for all lengths, as a link does.
        const HCryptKey reference = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(keyBytes), keyBytes);
        const HCryptKey sender = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(keyBytes), keyBytes);
        const HCryptKey receiver = CryptKeyCreate(CRYPT_ALGORITHM_RC4, sizeof(keyBytes), keyBytes);
        for (size_t n : lengths) {
            std::vector<uint8_t> expected(n);
            CryptKeyProcessBytes(reference, expected.data(), plain.data(), (uint32_t)n);
            uint8_t expectedMac[CRYPT_HMAC_BYTES];
            const size_t bytes[] = {prefixBytes, n};
            const void* const data[] = {prefix.data(), expected.data()};
            CryptHmacBuffers(macKey, expectedMac, 2, bytes, data);

            std::vector<uint8_t> record(n);
            uint8_t mac[CRYPT_HMAC_BYTES];
            CryptKeyEncipherMac(sender, macKey, prefixBytes, prefix.data(), record.data(), plain.data(),
                                (uint32_t)n, mac);
            ASSERT_EQ(expected, record) << prefixBytes << " " << n;
            ASSERT_EQ(TestHex(expectedMac, sizeof(expectedMac)), TestHex(mac, sizeof(mac)))
                << prefixBytes << " " << n;

            CryptKeyMacDecipher(receiver, macKey, prefixBytes, prefix.data(), record.data(), (uint32_t)n,
                                mac);
            ASSERT_EQ(TestHex(expectedMac, sizeof(expectedMac)), TestHex(mac, sizeof(mac)))
                << prefixBytes << " " << n;
            ASSERT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + (ptrdiff_t)n), record)
                << prefixBytes << " " << n;
        }
        // Enciphering in place gives the same as into another buffer.
        std::vector<uint8_t> inPlace(plain.begin(), plain.begin() + 5000);
        std::vector<uint8_t> expected(inPlace.size());
        CryptKeyProcessBytes(reference, expected.data(), inPlace.data(), (uint32_t)inPlace.size());
        uint8_t mac[CRYPT_HMAC_BYTES];
        CryptKeyEncipherMac(sender, macKey, prefixBytes, prefix.data(), inPlace.data(), inPlace.data(),
                            (uint32_t)inPlace.size(), mac);
        EXPECT_EQ(expected, inPlace);
        for (HCryptKey key : {reference, sender, receiver})
            HandleClose((HHandle)key);
    }
}
