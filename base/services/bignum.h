// Big numbers.
//
// Unsigned multi-precision integers for public-key arithmetic: the key
// agreement over a 512-bit prime and RSA encryption of credentials. The
// operations are exactly those these users need: construction from bytes
// and from a word, export to bytes, comparison, multiplication, squaring,
// shifts, division with remainder, modular exponentiation, a seeded
// pseudo-random fill, and the range check of a peer's agreement value.
//
// Words are 32-bit, least significant first, with no most significant zero
// word (zero has no words). The byte form is little-endian, four bytes per
// word. Temporaries live on the stack: an operation allocates from the heap
// only for its result (and for temporaries of numbers beyond 4096 bits).
#pragma once

#include <cstdint>

#include "base/rtl/core/array.h"

class CBigNum {
public:
    using Val = uint32_t;

    CBigNum();
    explicit CBigNum(Val value);               // one word, or zero for 0
    CBigNum(uint32_t bytes, const void* data); // SetData
    ~CBigNum();
    CBigNum(const CBigNum&) = delete;
    CBigNum& operator=(const CBigNum&) = delete;

    uint32_t Count() const { return m_words.Count(); }
    Val operator[](uint32_t index) const { return m_words[index]; }

    // Little-endian bytes: (bytes + 3) / 4 words, the last one zero-extended,
    // then trimmed.
    void SetData(uint32_t bytes, const void* data);
    // The words as little-endian bytes, 4 per word (the top word's high zero
    // bytes included); null with 0 bytes for zero.
    const void* GetData(uint32_t* bytes) const;

    // -1, 0 or 1.
    int Compare(const CBigNum& other) const;
    void Set(const CBigNum& other);
    void SetValue(Val value);
    // The number whose bits first .. first + count - 1 are one, all others
    // zero; count 0 gives zero.
    void SetBitRange(uint32_t first, uint32_t count);

    // this = a shifted by b bits, b below 32. Every result may be an operand.
    void ShiftLeft(const CBigNum& a, uint32_t b);
    void ShiftRight(const CBigNum& a, uint32_t b);
    void Mul(const CBigNum& a, const CBigNum& b);
    void Square(const CBigNum& a);

    // Quotient and/or remainder of a division by a non-zero divisor; either
    // result may be null, but not both, and they must be different numbers.
    // Either may be the numerator or the divisor.
    static void DivMod(const CBigNum& numerator, const CBigNum& divisor, CBigNum* remainder,
                       CBigNum* quotient);
    // this = a mod divisor, for a divisor whose top word has bit 31 set.
    void ModNormalized(const CBigNum& a, const CBigNum& divisor);
    // this = base ^ exponent mod modulus (non-zero); an exponent of zero
    // gives 1 (0 modulo 1).
    void PowMod(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus);

    // this = bitCount pseudo-random bits drawn from the seed's words, which
    // advance, so the next call continues the sequence. An empty seed is
    // first given one word. The seed must be another number. The same seed
    // always gives the same bits: seed it from OsGetRandomBytes for secrets.
    void Random(uint32_t bitCount, CBigNum* seed);

    // Whether this lies strictly between 1 and prime - 1. The key agreement
    // refuses a peer's value outside that range: 0, 1 and prime - 1 would
    // pin the shared secret to a value anyone can predict, and values of the
    // prime or above are not residues at all.
    bool IsValidPeerValue(const CBigNum& prime) const;

    // Zeroes every word the number's storage holds, then makes it zero: for
    // secrets (a private exponent, a shared value) going out of use.
    void Wipe();

private:
    void Assign(const Val words[], uint32_t count);
    void CheckTrimmed() const;

    TArray<Val> m_words;
};
