// The OAEP encoding behind CryptRsaOaepEncrypt / CryptRsaOaepDecrypt, apart
// from the RSA arithmetic so it can be checked and fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/rtl/core/array.h"

// MGF1 over SHA-1 (standard byte order): mask bytes from seed.
void ICryptMgf1(uint8_t mask[], size_t maskBytes, const uint8_t seed[], size_t seedBytes);

// Writes the encoded block em of emBytes bytes (the modulus length, at least
// 42 + bytes) for the message, the label's digest and a 20-byte seed.
void ICryptOaepEncode(uint8_t em[], uint32_t emBytes, const uint8_t labelHash[20], const uint8_t seed[20],
                      uint32_t bytes, const uint8_t data[]);

// Checks the encoded block em (emBytes at least 42) against the label's
// digest, and on success gives the offset and length of the message inside
// em. The checks do not branch on em's contents. em is overwritten with the
// unmasked block.
bool ICryptOaepDecode(uint8_t em[], uint32_t emBytes, const uint8_t labelHash[20], uint32_t* offset,
                      uint32_t* bytes);

// SHA-1 of data in the standard big-endian byte order.
void ICryptSha1Standard(uint8_t digest[20], size_t bytes, const void* data);

struct CryptRsaKey;

// CryptRsaOaepEncrypt with the padding seed given: for fixed test vectors.
bool ICryptRsaOaepEncryptSeeded(const CryptRsaKey& publicKey, const uint8_t seed[20], uint32_t labelBytes,
                                const void* label, uint32_t bytes, const void* data, TArray<uint8_t>* output);
