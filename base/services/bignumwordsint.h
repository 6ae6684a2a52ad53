// Multi-precision arithmetic on plain word buffers, the engine under
// CBigNum. Words are 32-bit, least significant first. A "trimmed" length has
// no most significant zero word. None of these functions allocates: the
// caller passes every buffer, sized as stated.
#pragma once

#include <cstdint>

// The length without most significant zero words.
unsigned IBigNumTrim(const uint32_t a[], unsigned count);

// -1, 0 or 1; both lengths trimmed, so the longer number is the larger.
int IBigNumCompare(const uint32_t a[], unsigned an, const uint32_t b[], unsigned bn);

// r[an + bn] = a * b; r overlaps neither input.
void IBigNumMul(uint32_t r[], const uint32_t a[], unsigned an, const uint32_t b[], unsigned bn);

// r[2 an] = a * a, each cross product computed once and added twice; r
// does not overlap a.
void IBigNumSquare(uint32_t r[], const uint32_t a[], unsigned an);

// r[n] = a << bits (bits below 32), answering the word shifted out at the
// top. r may be a.
uint32_t IBigNumShiftLeft(uint32_t r[], const uint32_t a[], unsigned n, unsigned bits);

// r[n] = a >> bits (bits below 32). r may be a.
void IBigNumShiftRight(uint32_t r[], const uint32_t a[], unsigned n, unsigned bits);

// The shift that moves the top word's highest set bit to bit 31.
unsigned IBigNumNormShift(uint32_t topWord);

// Long division by a divisor whose top word has bit 31 set. u holds un words
// (un > dn) whose top dn words are below d. Afterwards u[0 .. dn - 1] is the
// remainder and the words above it are zero; q, when not null, receives the
// un - dn quotient words.
void IBigNumDivNormalized(uint32_t u[], unsigned un, const uint32_t d[], unsigned dn, uint32_t q[]);

// u = u mod d for a divisor whose top word has bit 31 set. u holds un words
// and one more zero word above them (u[un] == 0) that the division uses;
// afterwards u[0 .. dn - 1] is the remainder.
void IBigNumModNormalized(uint32_t u[], unsigned un, const uint32_t d[], unsigned dn);

// Scratch words that IBigNumDivMod needs.
constexpr unsigned IBigNumDivModScratch(unsigned nn, unsigned dn) {
    return nn + 1 + dn;
}

// Division with remainder; d trimmed and non-zero, n of nn words. rem, when
// not null, receives dn words; quot, when not null, nn words (zero-padded).
// Neither overlaps an input.
void IBigNumDivMod(const uint32_t n[], unsigned nn, const uint32_t d[], unsigned dn, uint32_t rem[],
                   uint32_t quot[], uint32_t scratch[]);

// Scratch words that IBigNumPowMod needs.
constexpr unsigned IBigNumPowModScratch(unsigned bn, unsigned mn) {
    return 5 * mn + (bn > 2 * mn ? bn : 2 * mn) + 2;
}

// r[mn] = base ^ exp mod m, with m trimmed and non-zero; an exponent of zero
// gives 1 mod m. r overlaps no input.
void IBigNumPowMod(uint32_t r[], const uint32_t base[], unsigned bn, const uint32_t exp[], unsigned en,
                   const uint32_t m[], unsigned mn, uint32_t scratch[]);

// The pseudo-random fill's constants. Private keys are drawn from seeds
// with them, and the same seed must always give the same number: these
// values must never change.
constexpr uint32_t BIGNUM_RANDOM_SEED_MIX = 0x9E3779B9;   // XORed into each seed word on its first use
constexpr uint32_t BIGNUM_RANDOM_EMPTY_SEED = 0x6A09E667; // the word an empty seed is given

// Fills out[n] with pseudo-random words drawn from the seed's words (at
// least one), advances those words and rotates them so that the word to use
// next comes first.
void IBigNumRandom(uint32_t out[], unsigned n, uint32_t seed[], unsigned seedCount);
