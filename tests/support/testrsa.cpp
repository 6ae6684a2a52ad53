#include "tests/support/testrsa.h"

#include "base/os/err.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The hex digits of the colon-separated block under the line that starts
// with label in openssl's text form of a key.
std::vector<uint8_t> IReadHexBlock(const std::string& text, const char label[]) {
    const size_t at = text.find(std::string("\n") + label);
    ASSERT(at != std::string::npos);
    size_t pos = text.find('\n', at + 1);
    std::vector<uint8_t> bytes;
    while (pos != std::string::npos && pos + 1 < text.size() && text[pos + 1] == ' ') {
        const size_t end = text.find('\n', pos + 1);
        const std::string line =
            text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            if (isxdigit((unsigned char)line[i]) && isxdigit((unsigned char)line[i + 1])) {
                bytes.push_back((uint8_t)std::stoul(line.substr(i, 2), nullptr, 16));
                ++i;
            }
        }
        pos = end;
    }
    return bytes;
}

} // namespace

CryptRsaKey TestRsaKeyPair::Public() const {
    return {modulus.data(), (uint32_t)modulus.size(), publicExponent.data(), (uint32_t)publicExponent.size()};
}

CryptRsaKey TestRsaKeyPair::Private() const {
    return {modulus.data(), (uint32_t)modulus.size(), privateExponent.data(),
            (uint32_t)privateExponent.size()};
}

TestRsaKeyPair TestRsaMakeKey(uint32_t bits) {
    const std::string command =
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
        " 2>/dev/null | openssl pkey -text -noout 2>/dev/null";
    FILE* const pipe = popen(command.c_str(), "r");
    ASSERT(pipe);
    std::string text = "\n";
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, got);
    ASSERT(pclose(pipe) == 0);
    TestRsaKeyPair key;
    key.modulus = IReadHexBlock(text, "modulus:");
    key.privateExponent = IReadHexBlock(text, "privateExponent:");
    // "publicExponent: 65537 (0x10001)"
    const size_t at = text.find("\npublicExponent: ");
    ASSERT(at != std::string::npos);
    unsigned long exponent = std::stoul(text.substr(at + 17));
    for (; exponent; exponent >>= 8)
        key.publicExponent.insert(key.publicExponent.begin(), (uint8_t)exponent);
    ASSERT(key.modulus.size() >= bits / 8 && !key.publicExponent.empty() && !key.privateExponent.empty());
    return key;
}

const TestRsaKeyPair& TestRsaGetReleaseKey() {
    static const TestRsaKeyPair s_key = TestRsaMakeKey(1024);
    return s_key;
}

const TestRsaKeyPair& TestRsaGetOtherKey() {
    static const TestRsaKeyPair s_key = TestRsaMakeKey(1024);
    return s_key;
}

std::vector<uint8_t> TestRsaSign(const TestRsaKeyPair& key, const void* data, size_t bytes) {
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    CryptHash(CRYPT_ALGORITHM_SHA256, digest, bytes, data);
    TArray<uint8_t> signature;
    const bool signed_ = CryptRsaSignSha256(key.Private(), digest, &signature);
    ASSERT(signed_);
    return std::vector<uint8_t>(signature.Data(), signature.Data() + signature.Count());
}
