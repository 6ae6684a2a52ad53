/*
 * Exercises key folding and RC4 through the public, handle-based calls: known answers, keystream
 * continuation, output that shares memory with input, and the assertions that stop bad arguments.
 * A key handle carries a running keystream, so processing the same text twice under one handle
 * gives different bytes. Tests that compare two results therefore create two keys from the same
 * bytes and advance both by equal amounts. Each created handle is closed at the end of its use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/crypt/cptapi.h"

namespace {

std::vector<uint8_t> ToVector(const TArray<uint8_t>& array) {
    return std::vector<uint8_t>(array.begin(), array.end());
}

} // namespace

TEST(CryptKeyFold, WritesTwentyBytes) {
    TArray<uint8_t> output;
    // Starting with three elements shows that the fold replaces the array's contents and count
    // instead of appending to them.
    output.SetCount(3);
    CryptKeyFold(CRYPT_ALGORITHM_RC4, 12345, 3, "Key", &output);
    EXPECT_EQ(std::vector<uint8_t>({0x6F, 0xD9, 0x75, 0x65, 0xD9, 0xE8, 0xDA, 0xBE, 0x26, 0xF9,
                                    0xE2, 0x38, 0xDE, 0x66, 0xE8, 0x17, 0xE4, 0xF8, 0x16, 0x20}),
              ToVector(output));

    // A longer array is cut to exactly 20 bytes.
    const std::string longKey(100, 'k');
    output.SetCount(64);
    CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, (uint32_t)longKey.size(), longKey.data(), &output);
    EXPECT_EQ(20u, output.Count());
}

TEST(CryptKeyFoldDeath, RefusesBadArguments) {
    TArray<uint8_t> output;
    // Death tests run the call in a child process, so the array stays usable for the next check.
    // Each call has a single bad argument, which ties the matched message to that argument.
    EXPECT_DEATH(CryptKeyFold(CRYPT_ALGORITHM_SHA1, 0, 3, "Key", &output),
                 "Assertion: No valid case for switch variable 'algorithm'");
    EXPECT_DEATH(CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, 0, "Key", &output), "Assertion: bytes");
    EXPECT_DEATH(CryptKeyFold(CRYPT_ALGORITHM_RC4, 0, 3, nullptr, &output), "Assertion: key");
}

namespace {

// Advances the key by text.size() bytes, so the order of calls on one handle matters.
std::vector<uint8_t> Process(HCryptKey key, const std::string& text) {
    TArray<uint8_t> output;
    CryptKeyProcess(key, &output, (uint32_t)text.size(), text.data());
    return ToVector(output);
}

class CNotAKey : public CRefObject {};

} // namespace

TEST(CryptKey, EnciphersWithRc4) {
    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 3, "Key");
    EXPECT_EQ(std::vector<uint8_t>({0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}),
              Process(key, "Plaintext"));
    HandleClose((HHandle)key);

    // Deciphering is the same call on a fresh key.
    key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 3, "Key");
    const std::vector<uint8_t> cipher = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    TArray<uint8_t> output;
    CryptKeyProcess(key, &output, (uint32_t)cipher.size(), cipher.data());
    EXPECT_EQ("Plaintext", std::string(output.begin(), output.end()));
    HandleClose((HHandle)key);
}

TEST(CryptKey, SuccessiveCallsContinueTheKeystream) {
    const std::string text = "Twelve bytes";
    HCryptKey whole = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 6, "Secret");
    HCryptKey parts = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 6, "Secret");
    const std::vector<uint8_t> expect = Process(whole, text);
    // The first call uses keystream bytes 0-4 and the second bytes 5-11. A keystream restarted at
    // the second call would make the joined result differ from the whole.
    std::vector<uint8_t> joined = Process(parts, text.substr(0, 5));
    const std::vector<uint8_t> rest = Process(parts, text.substr(5));
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(12u, joined.size());
    EXPECT_EQ(expect, joined);

    // An empty call leaves the keystream where it was and empties the output.
    TArray<uint8_t> output;
    output.SetCount(4);
    // Null data is accepted here because the count is zero.
    CryptKeyProcess(whole, &output, 0, nullptr);
    EXPECT_EQ(0u, output.Count());
    HandleClose((HHandle)whole);
    HandleClose((HHandle)parts);
}

TEST(CryptKey, ProcessesTheOutputsOwnBytes) {
    const std::string text = "in place, and from an offset";
    HCryptKey reference = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 4, "Wiki");
    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 4, "Wiki");

    TArray<uint8_t> buffer;
    buffer.AddRange(reinterpret_cast<const uint8_t*>(text.data()), (uint32_t)text.size());
    // Source and destination are the same 28 bytes, so the count stays as it is.
    CryptKeyProcess(key, &buffer, buffer.Count(), buffer.Data());
    EXPECT_EQ(Process(reference, text), ToVector(buffer));

    // The tail of the array, moved to its front.
    buffer.Assign(reinterpret_cast<const uint8_t*>(text.data()), (uint32_t)text.size());
    // Bytes 18-27 are the source while the output shrinks from 28 elements to 10, so the source
    // lies beyond the final count. Both keys have already advanced 28 bytes and stay in step.
    CryptKeyProcess(key, &buffer, 10, buffer.Data() + 18);
    EXPECT_EQ(Process(reference, text.substr(18)), ToVector(buffer));
    HandleClose((HHandle)reference);
    HandleClose((HHandle)key);
}

TEST(CryptKeyDeath, RefusesBadArguments) {
    EXPECT_DEATH(CryptKeyCreate(CRYPT_ALGORITHM_SHA256, 3, "Key"),
                 "Assertion: No valid case for switch variable 'algorithm'");
    EXPECT_DEATH(CryptKeyCreate(CRYPT_ALGORITHM_RC4, 0, "Key"), "Assertion: bytes");
    EXPECT_DEATH(CryptKeyCreate(CRYPT_ALGORITHM_RC4, 3, nullptr), "Assertion: data");

    // Another owner's handle is caught by the access key.
    TArray<uint8_t> output;
    HHandle other = HandleCreate(new CNotAKey, "HFile", HandleMakeKey("file"), nullptr, nullptr);
    // The cast satisfies the compiler, leaving the mismatch to be found at run time; "file" is the
    // 0x66696c65 in the message.
    EXPECT_DEATH(CryptKeyProcess((HCryptKey)other, &output, 1, "x"),
                 "accessKey \\(0x63727970\\) != rec->accessKey \\(0x66696c65\\)");
    HandleClose(other);

    HCryptKey key = CryptKeyCreate(CRYPT_ALGORITHM_RC4, 3, "Key");
    EXPECT_DEATH(CryptKeyProcess(key, &output, 1, nullptr), "Assertion: data \\|\\| !bytes");
    HandleClose((HHandle)key);
}
