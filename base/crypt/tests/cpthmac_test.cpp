#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crypt/cptapi.h"
#include "tests/support/testbytes.h"
#include "base/rtl/memprim.h"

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
