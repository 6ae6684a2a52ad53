/*
 * Checks CBigNum against fixed answers and against GMP as a second opinion. Operands start as word
 * vectors, lowest word first: FromWords loads them into a CBigNum, CMpz carries the same value to
 * GMP, and both results return as vectors without high zero words, so one comparison covers the
 * value and its trimmed length. Random operands come from fixed seeds, so a failing round repeats.
 * The death tests pin down calls that must assert.
 */
#include <gtest/gtest.h>
#include <gmp.h>

#include <random>
#include <vector>

#include "base/services/bignum.h"

namespace {

using Words = std::vector<uint32_t>;

Words WordsOf(const CBigNum& n) {
    Words words;
    for (uint32_t i = 0; i < n.Count(); ++i)
        words.push_back(n[i]);
    return words;
}

// SetData takes bytes, lowest first, so handing it the words' own memory keeps their values on a
// little-endian machine. High zero words are trimmed there.
void FromWords(CBigNum* n, const Words& words) {
    n->SetData((uint32_t)(4 * words.size()), words.data());
}

// Owns one GMP integer. Copying is deleted because a plain copy of mpz_t would share its storage
// and both copies would clear it.
class CMpz {
public:
    CMpz() { mpz_init(m_z); }
    explicit CMpz(const CBigNum& n) {
        mpz_init(m_z);
        if (n.Count())
            mpz_import(m_z, n.Count(), -1, sizeof(uint32_t), 0, 0, WordsOf(n).data());
    }
    ~CMpz() { mpz_clear(m_z); }
    CMpz(const CMpz&) = delete;
    CMpz& operator=(const CMpz&) = delete;
    mpz_ptr Get() { return m_z; }

    Words ToWords() const {
        // The size is enough for any value: 33 bits give 33 / 32 + 1 = 2 words, and 32 bits also
        // give 2, of which the export fills one. For zero the export reports 0 words, so the
        // result is empty, as WordsOf gives for a zero CBigNum.
        Words words(mpz_sizeinbase(m_z, 2) / 32 + 1);
        size_t written = 0;
        mpz_export(words.data(), &written, -1, sizeof(uint32_t), 0, 0, m_z);
        words.resize(written);
        return words;
    }

private:
    mpz_t m_z;
};

} // namespace

TEST(BigNum, ByteForm) {
    // Five bytes make two words, the second holding the fifth byte.
    const uint8_t five[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    CBigNum n(5, five);
    ASSERT_EQ(2u, n.Count());
    EXPECT_EQ(0x04030201u, n[0]);
    EXPECT_EQ(0x05u, n[1]);
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(n.GetData(&bytes));
    EXPECT_EQ(8u, bytes);
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4, 5, 0, 0, 0}), std::vector<uint8_t>(data, data + bytes));

    // High zero bytes are trimmed away; zero has no words.
    const uint8_t padded[9] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    n.SetData(9, padded);
    EXPECT_EQ(Words({0xFF}), WordsOf(n));
    n.SetData(3, padded + 1);
    EXPECT_EQ(0u, n.Count());
    n.GetData(&bytes);
    EXPECT_EQ(0u, bytes);
    n.SetData(0, nullptr);
    EXPECT_EQ(0u, n.Count());

    EXPECT_EQ(0u, CBigNum(0u).Count());
    EXPECT_EQ(Words({7}), WordsOf(CBigNum(7u)));
}

TEST(BigNum, CompareSetAndBitRange) {
    CBigNum a, b;
    // a is 2^32 and b is 2^32 - 1. Their lowest words alone would order them the wrong way, so the
    // high end must decide.
    FromWords(&a, {0, 1});
    FromWords(&b, {0xFFFFFFFF});
    EXPECT_EQ(1, a.Compare(b));
    EXPECT_EQ(-1, b.Compare(a));
    EXPECT_EQ(0, a.Compare(a));
    EXPECT_EQ(-1, CBigNum().Compare(b));
    b.Set(a);
    EXPECT_EQ(0, b.Compare(a));
    b.Set(b);
    EXPECT_EQ(Words({0, 1}), WordsOf(b));
    b.SetValue(0);
    EXPECT_EQ(0u, b.Count());

    // The words expected when count bits are set from bit first upwards. For {30, 4}, bits 30 and
    // 31 fill the top of word 0 (0xC0000000) and bits 32 and 33 the bottom of word 1 (0x3). A
    // count of 0 gives zero whatever first is.
    struct Case {
        uint32_t first, count;
        Words words;
    };
    const Case kCases[] = {
        {0, 0, {}},
        {40, 0, {}},
        {0, 1, {1}},
        {31, 1, {0x80000000}},
        {30, 4, {0xC0000000, 0x3}},
        {4, 64, {0xFFFFFFF0, 0xFFFFFFFF, 0xF}},
        {32, 32, {0, 0xFFFFFFFF}},
    };
    for (const Case& c : kCases) {
        a.SetBitRange(c.first, c.count);
        EXPECT_EQ(c.words, WordsOf(a)) << c.first << " " << c.count;
    }
}

// Every operation against GMP, with results written over their own operands.
TEST(BigNum, ArithmeticMatchesGmp) {
    std::mt19937 random(99);
    const auto next = [&random](CBigNum* n) {
        Words words(1 + random() % 20);
        for (uint32_t& word : words) {
            const unsigned pick = random() % 6;
            word = pick == 0 ? 0xFFFFFFFF : pick == 1 ? 0x80000000 : (uint32_t)random();
        }
        FromWords(n, words);
    };

    for (unsigned round = 0; round < 300; ++round) {
        CBigNum a, b, r;
        next(&a);
        next(&b);
        CMpz za(a), zb(b), expect, expect2;

        r.Mul(a, b);
        mpz_mul(expect.Get(), za.Get(), zb.Get());
        ASSERT_EQ(expect.ToWords(), WordsOf(r));

        r.Set(a);
        r.Square(r);
        mpz_mul(expect.Get(), za.Get(), za.Get());
        ASSERT_EQ(expect.ToWords(), WordsOf(r));

        const uint32_t bits = round % 32;
        r.ShiftLeft(a, bits);
        mpz_mul_2exp(expect.Get(), za.Get(), bits);
        ASSERT_EQ(expect.ToWords(), WordsOf(r));
        // Shifting left may add a word but loses no bits, so shifting back in place must give a
        // exactly.
        r.ShiftRight(r, bits);
        ASSERT_EQ(WordsOf(a), WordsOf(r));
        r.ShiftRight(a, bits);
        mpz_tdiv_q_2exp(expect.Get(), za.Get(), bits);
        ASSERT_EQ(expect.ToWords(), WordsOf(r));

        CBigNum q, rem;
        CBigNum::DivMod(a, b, &rem, &q);
        mpz_tdiv_qr(expect.Get(), expect2.Get(), za.Get(), zb.Get());
        ASSERT_EQ(expect.ToWords(), WordsOf(q));
        ASSERT_EQ(expect2.ToWords(), WordsOf(rem));

        // The remainder written over the numerator, the quotient over the divisor.
        CBigNum n, d;
        n.Set(a);
        d.Set(b);
        // A null pointer leaves out that result. n now holds the remainder, so it is loaded again
        // before the next division; d is still b.
        CBigNum::DivMod(n, d, &n, nullptr);
        ASSERT_EQ(expect2.ToWords(), WordsOf(n));
        n.Set(a);
        CBigNum::DivMod(n, d, nullptr, &d);
        ASSERT_EQ(expect.ToWords(), WordsOf(d));

        // A normalised divisor: b with its top bit set.
        Words words = WordsOf(b);
        words.back() |= 0x80000000;
        CBigNum normalized;
        FromWords(&normalized, words);
        CMpz zn(normalized);
        r.ModNormalized(a, normalized);
        mpz_tdiv_r(expect.Get(), za.Get(), zn.Get());
        ASSERT_EQ(expect.ToWords(), WordsOf(r));
    }
}

TEST(BigNum, DivModSmallNumeratorAndNormalisedDivisor) {
    CBigNum n, d, q, r;
    FromWords(&n, {5, 7});
    // Both have two words, but 7 < 8 in the top one, so the quotient is zero and the remainder is
    // the numerator unchanged.
    FromWords(&d, {1, 8});
    CBigNum::DivMod(n, d, &r, &q);
    EXPECT_EQ(0u, q.Count());
    EXPECT_EQ(Words({5, 7}), WordsOf(r));

    // A divisor whose top bit is already set.
    FromWords(&n, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // The numerator is 2^96 - 1 and the divisor 2^63, so the quotient is 2^33 - 1 and the
    // remainder 2^63 - 1.
    FromWords(&d, {0, 0x80000000});
    CBigNum::DivMod(n, d, &r, &q);
    EXPECT_EQ(Words({0xFFFFFFFF, 1}), WordsOf(q));
    EXPECT_EQ(Words({0xFFFFFFFF, 0x7FFFFFFF}), WordsOf(r));
}

TEST(BigNum, PowModMatchesGmp) {
    std::mt19937 random(512);
    CBigNum prime, base, exponent, r;
    Words words(16);
    for (uint32_t& word : words)
        word = (uint32_t)random();
    // With the top bit set the modulus fills all 16 words. A random 16-word base may still be
    // larger than the prime, so PowMod has to reduce the base too.
    words.back() |= 0x80000000;
    FromWords(&prime, words);
    CMpz zp(prime), expect;
    mpz_nextprime(zp.Get(), zp.Get());
    FromWords(&prime, zp.ToWords());

    for (unsigned round = 0; round < 20; ++round) {
        for (uint32_t& word : words)
            word = (uint32_t)random();
        FromWords(&base, words);
        for (uint32_t& word : words)
            word = (uint32_t)random();
        FromWords(&exponent, words);
        CMpz zb(base), ze(exponent);
        r.PowMod(base, exponent, prime);
        mpz_powm(expect.Get(), zb.Get(), ze.Get(), zp.Get());
        ASSERT_EQ(expect.ToWords(), WordsOf(r));

        // The result may be the base or the exponent.
        r.Set(base);
        r.PowMod(r, exponent, prime);
        ASSERT_EQ(expect.ToWords(), WordsOf(r));
        r.Set(exponent);
        r.PowMod(base, r, prime);
        ASSERT_EQ(expect.ToWords(), WordsOf(r));
    }

    // The edges: an exponent of zero gives 1, a base of zero gives 0, and modulo 1 the result is
    // 0, which has no words.
    r.PowMod(base, CBigNum(), prime);
    EXPECT_EQ(Words({1}), WordsOf(r));
    r.PowMod(CBigNum(), exponent, prime);
    EXPECT_EQ(0u, r.Count());
    r.PowMod(base, exponent, CBigNum(1u));
    EXPECT_EQ(0u, r.Count());
}

// Both sides of a key agreement reach the same secret, and an RSA round trip
// returns the message.
TEST(BigNum, KeyAgreementAndRsa) {
    CBigNum prime, generator(2u);
    {
        Words words(16, 0xFFFFFFFF);
        words[0] = 0xFFFFFDC7; // 2^512 - 569, a prime
        FromWords(&prime, words);
    }
    const uint8_t seedA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t seedB[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    CBigNum a(8, seedA), b(8, seedB), privA, privB, pubA, pubB, secretA, secretB;
    privA.Random(512, &a);
    privB.Random(512, &b);
    pubA.PowMod(generator, privA, prime);
    pubB.PowMod(generator, privB, prime);
    ASSERT_TRUE(pubA.IsValidPeerValue(prime));
    ASSERT_TRUE(pubB.IsValidPeerValue(prime));
    // Both sides compute generator^(privA * privB) mod prime. The comparison with 1 below rules
    // out agreeing on a mere 0 or 1.
    secretA.PowMod(pubB, privA, prime);
    secretB.PowMod(pubA, privB, prime);
    EXPECT_EQ(0, secretA.Compare(secretB));
    EXPECT_LT(0, secretA.Compare(CBigNum(1u)));

    CMpz p, q, n, phi, e, d;
    mpz_set_str(p.Get(), "ffffffffffffffffffffffffffffff61", 16);
    mpz_nextprime(p.Get(), p.Get());
    mpz_set_str(q.Get(), "c0000000000000000000000000000001", 16);
    mpz_nextprime(q.Get(), q.Get());
    // The modulus needs p and q themselves, so it is computed before both are lowered by one for
    // phi = (p - 1)(q - 1).
    mpz_mul(n.Get(), p.Get(), q.Get());
    mpz_sub_ui(p.Get(), p.Get(), 1);
    mpz_sub_ui(q.Get(), q.Get(), 1);
    mpz_mul(phi.Get(), p.Get(), q.Get());
    mpz_set_ui(e.Get(), 65537);
    ASSERT_NE(0, mpz_invert(d.Get(), e.Get(), phi.Get()));

    CBigNum modulus, pub, priv, message, cipher, plain;
    FromWords(&modulus, n.ToWords());
    FromWords(&pub, e.ToWords());
    FromWords(&priv, d.ToWords());
    const char text[] = "credentials";
    // The 12 bytes include the terminator and make three words. The message must be below the
    // modulus, or the round trip would return only its remainder.
    message.SetData(sizeof(text), text);
    cipher.PowMod(message, pub, modulus);
    EXPECT_NE(0, cipher.Compare(message));
    plain.PowMod(cipher, priv, modulus);
    EXPECT_EQ(0, plain.Compare(message));
}

TEST(BigNum, PeerValueRange) {
    CBigNum prime(23u);
    struct Case {
        uint32_t value;
        bool valid;
    };
    // Valid values run from 2 to prime - 2. For 23, 21 passes and 22, which is prime - 1, fails.
    const Case kCases[] = {
        {0, false}, {1, false}, {2, true}, {21, true}, {22, false}, {23, false}, {100, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.valid, CBigNum(c.value).IsValidPeerValue(prime)) << c.value;

    // prime - 1 borrows across words.
    CBigNum wide, y;
    // wide is 2^64, so prime - 1 is two words of all ones although wide has three; that value
    // fails and the one below it passes.
    FromWords(&wide, {0, 0, 1});
    FromWords(&y, {0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_FALSE(y.IsValidPeerValue(wide));
    FromWords(&y, {0xFFFFFFFE, 0xFFFFFFFF});
    EXPECT_TRUE(y.IsValidPeerValue(wide));
    EXPECT_FALSE(CBigNum(1u).IsValidPeerValue(CBigNum(2u)));
    EXPECT_FALSE(CBigNum(2u).IsValidPeerValue(CBigNum()));
}

TEST(BigNum, RandomFromSeed) {
    // 512 bits from a one-word seed: 16 words, and the seed advances.
    CBigNum seed(0x12345678u), r;
    r.Random(512, &seed);
    ASSERT_EQ(16u, r.Count());
    EXPECT_EQ(0x94DE3710u, r[0]);
    EXPECT_EQ(0x8D8F1130u, r[15]);
    EXPECT_EQ(Words({0x61748D8F}), WordsOf(seed));
    r.Random(512, &seed);
    EXPECT_EQ(0x608D8A33u, r[0]);
    EXPECT_EQ(Words({0x5B2309FF}), WordsOf(seed));

    // The top word keeps only the requested bits.
    for (uint32_t bits : {1u, 31u, 33u, 64u}) {
        CBigNum s(0xABCDEF01u);
        r.Random(bits, &s);
        ASSERT_LE(r.Count(), (bits + 31) / 32);
        // The result has fewer words when the high ones are zero, so the top word is checked only
        // at full length. For 33 bits that is r[1], which may hold just bit 0. Multiples of 32
        // have no spare bits.
        if (r.Count() == (bits + 31) / 32 && bits % 32) {
            EXPECT_EQ(0u, r[r.Count() - 1] >> (bits % 32)) << bits;
        }
    }
    r.Random(0, &seed);
    EXPECT_EQ(0u, r.Count());

    // An empty seed is given its word first.
    CBigNum empty, given(0x6A09E667u), fromEmpty, fromGiven;
    fromEmpty.Random(96, &empty);
    fromGiven.Random(96, &given);
    EXPECT_EQ(0, fromEmpty.Compare(fromGiven));
    EXPECT_EQ(0, empty.Compare(given));
    EXPECT_EQ(1u, empty.Count());
}

TEST(BigNumDeath, ContractViolations) {
    CBigNum a(5u), b, zero;
    // EXPECT_DEATH runs the statement in a child process and matches its error output as a regular
    // expression, hence the escapes; a, b and zero stay unchanged here.
    EXPECT_DEATH(b.ShiftLeft(a, 32), "Assertion: b < 8 \\* sizeof\\(Val\\)");
    EXPECT_DEATH(b.ShiftRight(a, 40), "Assertion: b < 8 \\* sizeof\\(Val\\)");
    EXPECT_DEATH(CBigNum::DivMod(a, zero, &b, nullptr),
                 "Assertion: b.Count\\(\\) && b\\[b.Count\\(\\) - 1\\]");
    EXPECT_DEATH(CBigNum::DivMod(a, a, &b, &b), "Assertion: instance != remainder");
    // Two null results trip the same assertion as one object for both, because the pointers are
    // equal.
    EXPECT_DEATH(CBigNum::DivMod(a, a, nullptr, nullptr), "Assertion: instance != remainder");
    EXPECT_DEATH(b.ModNormalized(a, a), "0x80000000");
    EXPECT_DEATH(b.PowMod(a, a, zero), "Assertion: b.Count\\(\\) && b\\[b.Count\\(\\) - 1\\]");
    EXPECT_DEATH(a.Random(64, &a), "Assertion: seed != this");
    EXPECT_DEATH(b.SetData(4, nullptr), "Assertion: data \\|\\| !bytes");
}

// A wiped number is zero and its storage holds no trace of what it was,
// including words of a longer value held before (a product, say).
TEST(BigNum, WipeZeroesTheWholeStorage) {
    // No byte of the pattern is zero, as i stops at 127 and 0xA5 is 165. A zero found after the
    // wipe was therefore written by it.
    std::vector<uint8_t> secret(128);
    for (size_t i = 0; i < secret.size(); ++i)
        secret[i] = (uint8_t)(0xA5 ^ i);
    CBigNum value(128, secret.data());
    // The shorter value leaves bytes 64 to 127 of the first one in the storage. The loop after
    // Wipe reads all 128, so clearing just the current words would fail.
    value.SetData(64, secret.data());
    uint32_t bytes = 0;
    // The storage stays allocated: the array keeps its capacity.
    const uint8_t* const storage = static_cast<const uint8_t*>(value.GetData(&bytes));
    ASSERT_EQ(64u, bytes);
    value.Wipe();
    EXPECT_EQ(0u, value.Count());
    for (size_t i = 0; i < secret.size(); ++i)
        ASSERT_EQ(0, storage[i]) << i;
    value.SetValue(7);
    EXPECT_EQ(7u, value[0]);
}
