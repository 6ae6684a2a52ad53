#include "base/services/bignumwordsint.h"

#include <algorithm>
#include <cstring>

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

namespace {

inline void Copy(uint32_t dst[], const uint32_t src[], unsigned count) {
    if (count)
        memmove(dst, src, count * sizeof(uint32_t));
}

inline void Zero(uint32_t dst[], unsigned count) {
    if (count)
        memset(dst, 0, count * sizeof(uint32_t));
}

// w[0 .. dn] -= digit * d; answers the borrow out of the top word.
uint32_t MulSub(uint32_t w[], const uint32_t d[], unsigned dn, uint32_t digit) {
    uint64_t carry = 0;
    uint32_t borrow = 0;
    for (unsigned i = 0; i < dn; ++i) {
        const uint64_t product = (uint64_t)digit * d[i] + carry;
        carry = product >> 32;
        const uint64_t diff = (uint64_t)w[i] - (uint32_t)product - borrow;
        w[i] = (uint32_t)diff;
        borrow = (uint32_t)(diff >> 63);
    }
    const uint64_t diff = (uint64_t)w[dn] - carry - borrow;
    w[dn] = (uint32_t)diff;
    return (uint32_t)(diff >> 63);
}

// w[0 .. dn] -= d; answers the borrow out of the top word.
uint32_t Sub(uint32_t w[], const uint32_t d[], unsigned dn) {
    uint32_t borrow = 0;
    for (unsigned i = 0; i < dn; ++i) {
        const uint64_t diff = (uint64_t)w[i] - d[i] - borrow;
        w[i] = (uint32_t)diff;
        borrow = (uint32_t)(diff >> 63);
    }
    const uint64_t diff = (uint64_t)w[dn] - borrow;
    w[dn] = (uint32_t)diff;
    return (uint32_t)(diff >> 63);
}

// Whether the dn + 1 words at w are at least the dn-word divisor.
bool WindowAtLeast(const uint32_t w[], const uint32_t d[], unsigned dn) {
    if (w[dn])
        return true;
    for (unsigned i = dn; i--;) {
        if (w[i] != d[i])
            return w[i] > d[i];
    }
    return true;
}

// One step of the MINSTD generator of Park and Miller in the fill's own
// unsigned form; 44488 = floor((2^31 - 1) / 48271).
inline uint32_t RandomStep(uint32_t c) {
    return (c * 48271u + c / 44488u) & 0x7FFFFFFF;
}

} // namespace

unsigned IBigNumTrim(const uint32_t a[], unsigned count) {
    while (count && !a[count - 1])
        --count;
    return count;
}

int IBigNumCompare(const uint32_t a[], unsigned an, const uint32_t b[], unsigned bn) {
    if (an != bn)
        return an < bn ? -1 : 1;
    for (unsigned i = an; i--;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void IBigNumMul(uint32_t r[], const uint32_t a[], unsigned an, const uint32_t b[], unsigned bn) {
    Zero(r, an + bn);
    for (unsigned i = 0; i < an; ++i) {
        const uint64_t ai = a[i];
        uint64_t carry = 0;
        uint32_t* const row = r + i;
        for (unsigned j = 0; j < bn; ++j) {
            const uint64_t t = ai * b[j] + row[j] + carry;
            row[j] = (uint32_t)t;
            carry = t >> 32;
        }
        row[bn] = (uint32_t)carry;
    }
}

void IBigNumSquare(uint32_t r[], const uint32_t a[], unsigned an) {
    Zero(r, 2 * an);
    if (!an)
        return;

    // The cross products a[i] * a[j] for i < j, once each.
    for (unsigned i = 0; i + 1 < an; ++i) {
        const uint64_t ai = a[i];
        uint64_t carry = 0;
        uint32_t* const row = r + i;
        for (unsigned j = i + 1; j < an; ++j) {
            const uint64_t t = ai * a[j] + row[j] + carry;
            row[j] = (uint32_t)t;
            carry = t >> 32;
        }
        row[an] = (uint32_t)carry;
    }

    // Twice the cross products (they sum to less than half the square, so
    // nothing leaves the top), then the squares on the diagonal.
    const uint32_t lost = IBigNumShiftLeft(r, r, 2 * an, 1);
    ASSERT(!lost);
    uint64_t carry = 0;
    for (unsigned i = 0; i < an; ++i) {
        const uint64_t low = (uint64_t)a[i] * a[i] + r[2 * i] + carry;
        r[2 * i] = (uint32_t)low;
        const uint64_t high = (low >> 32) + r[2 * i + 1];
        r[2 * i + 1] = (uint32_t)high;
        carry = high >> 32;
    }
    ASSERT(!carry);
}

uint32_t IBigNumShiftLeft(uint32_t r[], const uint32_t a[], unsigned n, unsigned bits) {
    ASSERT(bits < 32);
    if (!bits) {
        Copy(r, a, n);
        return 0;
    }
    // From the top down, so that r may be a.
    uint32_t out = 0;
    if (n)
        out = a[n - 1] >> (32 - bits);
    for (unsigned i = n; i-- > 1;)
        r[i] = a[i] << bits | a[i - 1] >> (32 - bits);
    if (n)
        r[0] = a[0] << bits;
    return out;
}

void IBigNumShiftRight(uint32_t r[], const uint32_t a[], unsigned n, unsigned bits) {
    ASSERT(bits < 32);
    if (!bits) {
        Copy(r, a, n);
        return;
    }
    for (unsigned i = 0; i + 1 < n; ++i)
        r[i] = a[i] >> bits | a[i + 1] << (32 - bits);
    if (n)
        r[n - 1] = a[n - 1] >> bits;
}

unsigned IBigNumNormShift(uint32_t topWord) {
    ASSERT(topWord);
    return 31 - MathHighBitPos(topWord);
}

void IBigNumDivNormalized(uint32_t u[], unsigned un, const uint32_t d[], unsigned dn, uint32_t q[]) {
    ASSERT(dn && un > dn);
    const uint32_t t = d[dn - 1];
    ASSERT(t & 0x80000000);

    for (unsigned j = un - dn; j--;) {
        uint32_t* const w = u + j;

        // The estimate divides by t + 1 and so is never too large; it falls
        // short by at most a few units, which the loop below adds back. The
        // window is below d * 2^32, so its top word is at most t and the
        // estimate fits one word.
        const uint32_t high = w[dn];
        ASSERT(high <= t);
        uint32_t digit = (uint32_t)((((uint64_t)high << 32) | w[dn - 1]) / ((uint64_t)t + 1));
        if (digit) {
            const uint32_t borrow = MulSub(w, d, dn, digit);
            ASSERT(!borrow);
        }
        while (WindowAtLeast(w, d, dn)) {
            const uint32_t carry = ++digit == 0;
            ASSERT(!carry);
            const uint32_t borrow = Sub(w, d, dn);
            ASSERT(!borrow);
        }
        if (q)
            q[j] = digit;
    }
}

void IBigNumModNormalized(uint32_t u[], unsigned un, const uint32_t d[], unsigned dn) {
    ASSERT(!u[un]);
    if (un < dn)
        return;
    IBigNumDivNormalized(u, un + 1, d, dn, nullptr);
}

void IBigNumDivMod(const uint32_t n[], unsigned nn, const uint32_t d[], unsigned dn, uint32_t rem[],
                   uint32_t quot[], uint32_t scratch[]) {
    ASSERT(dn && d[dn - 1]);
    nn = IBigNumTrim(n, nn);

    // A numerator below the divisor is its own remainder.
    if (IBigNumCompare(n, nn, d, dn) < 0) {
        if (rem) {
            Copy(rem, n, nn);
            Zero(rem + nn, dn - nn);
        }
        if (quot)
            Zero(quot, nn);
        return;
    }

    // Shift both so that the divisor's top bit is set; the numerator gains
    // one word, which also gives the first window its zero top word.
    const unsigned s = IBigNumNormShift(d[dn - 1]);
    uint32_t* const u = scratch;
    u[nn] = IBigNumShiftLeft(u, n, nn, s);
    const uint32_t* dv = d;
    if (s) {
        uint32_t* const shifted = scratch + nn + 1;
        IBigNumShiftLeft(shifted, d, dn, s);
        dv = shifted;
    }

    IBigNumDivNormalized(u, nn + 1, dv, dn, quot);
    if (quot)
        Zero(quot + nn + 1 - dn, dn - 1);
    if (rem)
        IBigNumShiftRight(rem, u, dn, s);
}

void IBigNumPowMod(uint32_t r[], const uint32_t base[], unsigned bn, const uint32_t exp[], unsigned en,
                   const uint32_t m[], unsigned mn, uint32_t scratch[]) {
    ASSERT(mn && m[mn - 1]);
    bn = IBigNumTrim(base, bn);
    en = IBigNumTrim(exp, en);

    // Reducing modulo M = m << s yields the remainder modulo m shifted by s,
    // so the whole computation runs on values kept as x << s below M.
    const unsigned s = IBigNumNormShift(m[mn - 1]);
    uint32_t* const modulus = scratch;     // M
    uint32_t* const power1 = modulus + mn; // base mod m
    uint32_t* const power2 = power1 + mn;  // base^2 mod m
    uint32_t* const power3 = power2 + mn;  // base^3 mod m
    uint32_t* const value = power3 + mn;   // the running value << s
    uint32_t* const temp = value + mn;     // products and their reduction
    const uint32_t* const powers[4] = {nullptr, power1, power2, power3};
    IBigNumShiftLeft(modulus, m, mn, s);

    // temp holds tn words << s; leaves their value mod m in dst.
    const auto reduceShifted = [&](uint32_t dst[], unsigned tn) {
        Zero(temp + tn, tn < mn ? mn - tn + 1 : 1);
        IBigNumModNormalized(temp, tn, modulus, mn);
        IBigNumShiftRight(dst, temp, mn, s);
    };

    temp[bn] = IBigNumShiftLeft(temp, base, bn, s);
    reduceShifted(power1, bn + 1);
    IBigNumSquare(temp, power1, mn);
    temp[2 * mn] = IBigNumShiftLeft(temp, temp, 2 * mn, s);
    reduceShifted(power2, 2 * mn + 1);
    IBigNumMul(temp, power2, mn, power1, mn);
    temp[2 * mn] = IBigNumShiftLeft(temp, temp, 2 * mn, s);
    reduceShifted(power3, 2 * mn + 1);

    // One is 1 << s, except modulo 1, where everything is 0.
    Zero(value, mn);
    if (mn > 1 || m[0] > 1)
        value[0] = (uint32_t)1 << s;

    // Two bits at a time from the top; squaring waits for the first set bit.
    bool started = false;
    for (unsigned i = en; i--;) {
        for (int shift = 30; shift >= 0; shift -= 2) {
            const unsigned window = (exp[i] >> shift) & 3;
            if (started) {
                for (unsigned k = 0; k < 2; ++k) {
                    IBigNumSquare(temp, value, mn);
                    IBigNumShiftRight(temp, temp, 2 * mn, s);
                    temp[2 * mn] = 0;
                    IBigNumModNormalized(temp, 2 * mn, modulus, mn);
                    Copy(value, temp, mn);
                }
            }
            if (!window)
                continue;
            started = true;
            IBigNumMul(temp, value, mn, powers[window], mn);
            temp[2 * mn] = 0;
            IBigNumModNormalized(temp, 2 * mn, modulus, mn);
            Copy(value, temp, mn);
        }
    }

    IBigNumShiftRight(r, value, mn, s);
}

void IBigNumRandom(uint32_t out[], unsigned n, uint32_t seed[], unsigned seedCount) {
    ASSERT(seedCount);
    unsigned i = 0;
    for (unsigned j = 0; j < n; ++j) {
        uint32_t c = seed[i];
        // Only the first pass over the seed mixes in the constant.
        if (i == j)
            c ^= BIGNUM_RANDOM_SEED_MIX;
        c = RandomStep(c);
        const uint32_t low = c & 0xFFFF;
        c = RandomStep(c);
        out[j] = low | (c & 0xFFFF) << 16;
        seed[i] = c;
        if (++i == seedCount)
            i = 0;
    }
    std::rotate(seed, seed + i, seed + seedCount);
}
