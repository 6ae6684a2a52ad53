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

// dst = src XOR the next bytes of the keystream; dst may be src itself.
void ICryptRc4Process(CryptRc4State* state, uint8_t dst[], const uint8_t src[], size_t bytes);

// Folds key material of any non-zero length into 20 bytes.
void ICryptRc4FoldKey(uint8_t out[CRYPT_FOLD_BYTES], size_t keyBytes, const uint8_t key[]);
