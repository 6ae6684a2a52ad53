// OAEP decoding of any block, and RSA-OAEP decryption of any ciphertext
// under a fixed 512-bit key. A block the decoder accepts must be exactly what
// the encoder makes of the message and seed it recovered; a refused one
// leaves no output.

#include "base/crypt/cptapi.h"
#include "base/crypt/cptrsaint.h"
#include "base/rtl/core/array.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t MODULUS[] = {0xa5, 0x54, 0x7f, 0x8c, 0x4b, 0xea, 0x5f, 0xa8, 0x84, 0x17, 0x16, 0x21, 0x44,
                               0x91, 0xbe, 0x2a, 0x08, 0x00, 0x2f, 0xf9, 0xf3, 0x51, 0x14, 0xda, 0xef, 0xf9,
                               0x4c, 0x57, 0x4f, 0x55, 0x07, 0xf2, 0xa9, 0x9f, 0xe5, 0x31, 0xfe, 0x02, 0x6e,
                               0x25, 0xdd, 0x0f, 0x67, 0xef, 0x8a, 0x6f, 0x83, 0x35, 0x39, 0xc8, 0x37, 0x7c,
                               0xe8, 0x27, 0x0e, 0x65, 0x0b, 0x6a, 0x0c, 0xd0, 0x46, 0xdb, 0xb3, 0x7f};
constexpr uint8_t PRIVATE_EXPONENT[] = {
    0x04, 0x9d, 0x30, 0x16, 0x15, 0x44, 0x4c, 0x39, 0x22, 0xbe, 0x96, 0x32, 0x85, 0x7c, 0x5f, 0xc7,
    0x42, 0x83, 0xe6, 0xd2, 0xdd, 0xf4, 0x84, 0x55, 0x7b, 0xdf, 0x04, 0x3f, 0x67, 0x8a, 0x62, 0xf7,
    0x5a, 0x3d, 0x6f, 0xc9, 0x98, 0xd8, 0x35, 0xfb, 0xe8, 0xf2, 0x53, 0x36, 0x2a, 0x3d, 0x9a, 0x1b,
    0x29, 0x81, 0xec, 0x65, 0x6b, 0x17, 0xbc, 0x9f, 0xac, 0xfb, 0x2b, 0xf4, 0x8f, 0x7f, 0x71, 0xd9};
constexpr uint8_t PUBLIC_EXPONENT[] = {0x01, 0x00, 0x01};

void FuzzDecode(const uint8_t* data, size_t size) {
    // Blocks of every size from the smallest the padding allows.
    uint8_t em[CRYPT_RSA_MAX_MODULUS_BYTES] = {};
    const uint32_t emBytes = (uint32_t)(size < CRYPT_RSA_OAEP_OVERHEAD_BYTES ? CRYPT_RSA_OAEP_OVERHEAD_BYTES
                                        : size > sizeof(em)                  ? sizeof(em)
                                                                             : size);
    memcpy(em, data, size < emBytes ? size : emBytes);
    uint8_t labelHash[20];
    ICryptSha1Standard(labelHash, 0, nullptr);
    uint8_t decoded[sizeof(em)];
    memcpy(decoded, em, emBytes);
    uint32_t offset = 0;
    uint32_t bytes = 0;
    if (!ICryptOaepDecode(decoded, emBytes, labelHash, &offset, &bytes))
        return;
    if (offset < CRYPT_RSA_OAEP_OVERHEAD_BYTES || offset > emBytes || bytes != emBytes - offset)
        abort();
    uint8_t again[sizeof(em)];
    ICryptOaepEncode(again, emBytes, labelHash, decoded + 1, bytes, decoded + offset);
    if (memcmp(again, em, emBytes))
        abort();
}

void FuzzDecrypt(const uint8_t* data, size_t size) {
    const CryptRsaKey privateKey = {MODULUS, sizeof(MODULUS), PRIVATE_EXPONENT, sizeof(PRIVATE_EXPONENT)};
    TArray<uint8_t> message;
    const bool ok = CryptRsaOaepDecrypt(privateKey, 0, nullptr, (uint32_t)size, data, &message);
    if (!ok) {
        if (message.Count())
            abort();
        return;
    }
    // Whatever decrypts is a message that fits and encrypts again.
    const CryptRsaKey publicKey = {MODULUS, sizeof(MODULUS), PUBLIC_EXPONENT, sizeof(PUBLIC_EXPONENT)};
    if (message.Count() > CryptRsaOaepGetMaxDataBytes(publicKey))
        abort();
    TArray<uint8_t> cipher;
    if (!CryptRsaOaepEncrypt(publicKey, 0, nullptr, message.Count(), message.Data(), &cipher))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDecode(data, size);
    FuzzDecrypt(data, size);
    return 0;
}
