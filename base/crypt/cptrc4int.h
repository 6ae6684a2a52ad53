// The RC4 stream cipher and the key fold behind the cipher-key front end
// (cptapi).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CRYPT_FOLD_BYTES = 20;

struct CryptRc4State {
    uint8_t i;
    uint8_t j;
    uint8_t s[256];
};

// The published key schedule; the key (at least one byte) is used cyclically.
void ICryptRc4Init(CryptRc4State* state, size_t keyBytes, const uint8_t key[]);

// The next keystream byte, the published algorithm's step.
inline uint8_t ICryptRc4Next(uint8_t s[256], uint8_t& i, uint8_t& j) {
    i = (uint8_t)(i + 1);
    const uint8_t si = s[i];
    j = (uint8_t)(j + si);
    const uint8_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    return s[(uint8_t)(si + sj)];
}

// dst = src XOR the next bytes of the keystream; dst may be src itself.
void ICryptRc4Process(CryptRc4State* state, uint8_t dst[], const uint8_t src[], size_t bytes);

// HMAC-SHA-256 of a prefix (under one block) and the record's bytes, with
// the record enciphered (before it is hashed) or deciphered in place (after)
// in the same pass: see CryptKeyEncipherMac.
struct CryptHmacKey;
void ICryptRc4EncipherMac(CryptRc4State* state, const CryptHmacKey& key, size_t prefixBytes,
                          const void* prefix, uint8_t dst[], const uint8_t src[], size_t bytes,
                          uint8_t mac[32]);
void ICryptRc4MacDecipher(CryptRc4State* state, const CryptHmacKey& key, size_t prefixBytes,
                          const void* prefix, uint8_t data[], size_t bytes, uint8_t mac[32]);

// Folds key material of any non-zero length into 20 bytes.
void ICryptRc4FoldKey(uint8_t out[CRYPT_FOLD_BYTES], size_t keyBytes, const uint8_t key[]);
