// The RC4 stream cipher and the key fold behind the cipher-key front end
// (cptapi).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CRYPT_FOLD_BYTES = 20;

// Entries of 32 bits: the swap's loads and stores of whole words ran a
// third faster than those of bytes on every machine measured.
struct CryptRc4State {
    uint32_t i;
    uint32_t j;
    uint32_t s[256];
};

// The published key schedule; the key (at least one byte) is used cyclically.
void ICryptRc4Init(CryptRc4State* state, size_t keyBytes, const uint8_t key[]);

// The next keystream byte, the published algorithm's step (indexes and
// sums modulo 256).
inline uint8_t ICryptRc4Next(uint32_t s[256], uint32_t& i, uint32_t& j) {
    i = (i + 1) & 0xFF;
    const uint32_t si = s[i];
    j = (j + si) & 0xFF;
    const uint32_t sj = s[j];
    s[j] = si;
    s[i] = sj;
    return (uint8_t)s[(si + sj) & 0xFF];
}

// The next four keystream bytes, the first in the low byte: four of the
// steps above.
inline uint32_t ICryptRc4Next4Portable(uint32_t s[256], uint32_t& i, uint32_t& j) {
    uint32_t keystream = 0;
    for (unsigned b = 0; b < 4; ++b)
        keystream |= (uint32_t)ICryptRc4Next(s, i, j) << (8 * b);
    return keystream;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// One step written out for x86-64, in about half the instructions the
// compilers make of it: the indexes live in registers whose bits above the
// lowest byte stay zero, so byte-sized additions keep them within the table
// with no masking, and the output byte rotates into the keystream word.
inline void ICryptRc4Step(uint32_t s[256], uint64_t& x, uint64_t& y, uint64_t& keystream) {
    uint64_t si;
    uint64_t sj;
    asm("incb %b[x]\n\t"
        "movl (%[s],%[x],4), %k[si]\n\t"
        "addb %b[si], %b[y]\n\t"
        "movl (%[s],%[y],4), %k[sj]\n\t"
        "movl %k[si], (%[s],%[y],4)\n\t"
        "movl %k[sj], (%[s],%[x],4)\n\t"
        "addb %b[si], %b[sj]\n\t"
        "movb (%[s],%[sj],4), %b[ks]\n\t"
        "rorl $8, %k[ks]"
        : [x] "+r"(x), [y] "+r"(y), [ks] "+r"(keystream), [si] "=&r"(si), [sj] "=&r"(sj),
          [table] "+m"(*(uint32_t(*)[256])s)
        : [s] "r"(s)
        : "cc");
}

inline uint32_t ICryptRc4Next4(uint32_t s[256], uint32_t& i, uint32_t& j) {
    uint64_t x = i & 0xFF;
    uint64_t y = j & 0xFF;
    uint64_t keystream = 0;
#pragma GCC unroll 4
    for (unsigned b = 0; b < 4; ++b)
        ICryptRc4Step(s, x, y, keystream);
    i = (uint32_t)x;
    j = (uint32_t)y;
    return (uint32_t)keystream;
}
#else
inline uint32_t ICryptRc4Next4(uint32_t s[256], uint32_t& i, uint32_t& j) {
    return ICryptRc4Next4Portable(s, i, j);
}
#endif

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
