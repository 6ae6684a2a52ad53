#include "base/crypt/cptrc4int.h"

#include <bit>

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

namespace {

// The key fold's constants. Text files and other data are enciphered under
// keys derived with them, and stay readable only while they are unchanged:
// these values must never change.
//
// They are SHA-1's first round additions over its initial chaining words
// (H0-H4 and the round constant K0 folded into one term each); the masks are
// the chaining words that enter the choice function, rotated by 30 (M1 is the
// difference of the two constants of round 2).
constexpr uint32_t CRYPT_FOLD_A1 = 0x9FB498B3;
constexpr uint32_t CRYPT_FOLD_A2 = 0x66B0CD0D;
constexpr uint32_t CRYPT_FOLD_A3 = 0xF33D5697;
constexpr uint32_t CRYPT_FOLD_A4 = 0xD675E47B;
constexpr uint32_t CRYPT_FOLD_A5 = 0xB453C259;
constexpr uint32_t CRYPT_FOLD_M1 = 0x22222222;
constexpr uint32_t CRYPT_FOLD_M2 = 0x7BF36AE2;
constexpr uint32_t CRYPT_FOLD_M3 = 0x59D148C0;

} // namespace

void ICryptRc4Init(CryptRc4State* state, size_t keyBytes, const uint8_t key[]) {
    ASSERT(keyBytes);
    ASSERT(key);
    for (unsigned i = 0; i < 256; ++i)
        state->s[i] = i;
    uint32_t j = 0;
    size_t k = 0;
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t si = state->s[i];
        j = (j + si + key[k]) & 0xFF;
        state->s[i] = state->s[j];
        state->s[j] = si;
        if (++k == keyBytes)
            k = 0;
    }
    state->i = 0;
    state->j = 0;
}

void ICryptRc4Process(CryptRc4State* state, uint8_t dst[], const uint8_t src[], size_t bytes) {
    uint32_t* const s = state->s;
    uint32_t i = state->i;
    uint32_t j = state->j;
    // Eight keystream bytes gathered into a word meet the data in one load,
    // XOR and store: byte by byte, those took as long as the cipher itself.
    size_t k = 0;
    for (; k + 8 <= bytes; k += 8) {
        const uint64_t low = ICryptRc4Next4(s, i, j);
        const uint64_t high = ICryptRc4Next4(s, i, j);
        ByteStoreLe64(dst + k, ByteLoadLe64(src + k) ^ (low | high << 32));
    }
    for (; k < bytes; ++k)
        dst[k] = src[k] ^ ICryptRc4Next(s, i, j);
    state->i = i;
    state->j = j;
}

void ICryptRc4FoldKey(uint8_t out[CRYPT_FOLD_BYTES], size_t keyBytes, const uint8_t key[]) {
    ASSERT(keyBytes);
    ASSERT(key);

    // The key repeated to fill 20 bytes, then any longer tail XORed on top.
    for (size_t i = 0; i < CRYPT_FOLD_BYTES; ++i)
        out[i] = key[i % keyBytes];
    for (size_t i = CRYPT_FOLD_BYTES; i < keyBytes; ++i)
        out[i % CRYPT_FOLD_BYTES] ^= key[i];

    uint32_t w[5];
    for (unsigned i = 0; i < 5; ++i)
        w[i] = ByteLoadLe32(out + 4 * i);

    // Five SHA-1 style rounds from a fixed state, then a feed-forward.
    const uint32_t t1 = w[0] + CRYPT_FOLD_A1;
    const uint32_t t2 = w[1] + std::rotl(t1, 5) + CRYPT_FOLD_A2;
    const uint32_t t3 = w[2] + std::rotl(t2, 5) + (~(t1 & CRYPT_FOLD_M1) & CRYPT_FOLD_M2) + CRYPT_FOLD_A3;
    const uint32_t t4 = w[3] + std::rotl(t3, 5) +
                        ((t2 & (std::rotl(t1, 30) ^ CRYPT_FOLD_M3)) ^ CRYPT_FOLD_M3) + CRYPT_FOLD_A4;
    const uint32_t t5 = w[4] + w[0] + std::rotl(t4, 5) +
                        ((t3 & (std::rotl(t1, 30) ^ std::rotl(t2, 30))) ^ std::rotl(t1, 30)) + CRYPT_FOLD_A5;

    const uint32_t mixed[5] = {
        t5, w[1] + t4, w[2] + std::rotl(t3, 30), w[3] + std::rotl(t2, 30), w[4] + std::rotl(t1, 30),
    };
    for (unsigned i = 0; i < 5; ++i)
        ByteStoreLe32(out + 4 * i, mixed[i]);
}
