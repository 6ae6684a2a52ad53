/*
 * Makes RSA key pairs for tests by running the openssl command and parsing its text output.
 * TestRsaMakeKeyText feeds TestRsaMakeKey, and the two getters keep their pairs in function-local
 * statics, so each is generated at its first use.
 */
#include "tests/support/testrsa.h"

#include "base/os/core/err.h"

#include <cstdio>
#include <cstring>
#include <string>

std::string TestRsaMakeKeyText(uint32_t bits) {
    const std::string command =
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) +
        " 2>/dev/null | openssl pkey -text -noout 2>/dev/null";
    FILE* const pipe = popen(command.c_str(), "r");
    ASSERT(pipe);
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, got);
    // The shell gives the status of the pipeline's last command. If genpkey writes nothing, pkey
    // has no key to read and fails too.
    ASSERT(pclose(pipe) == 0);
    return text;
}

TestRsaKeyPair TestRsaMakeKey(uint32_t bits) {
    TestRsaKeyPair key;
    const bool parsed = RelSignParseKeyText(TestRsaMakeKeyText(bits), &key);
    ASSERT(parsed);
    // 1024 bits need at least 128 bytes.
    ASSERT(key.modulus.size() >= bits / 8);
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
    std::vector<uint8_t> signature = RelSignData(key, data, bytes);
    ASSERT(!signature.empty());
    return signature;
}
