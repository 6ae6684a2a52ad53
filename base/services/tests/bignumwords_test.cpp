// The word engine against GMP as an independent oracle.
#include <gtest/gtest.h>
#include <gmp.h>

#include <random>
#include <vector>

#include "base/services/bignumwordsint.h"

namespace {

using Words = std::vector<uint32_t>;

// Takes a value as a plain vector, lowest word first, with the empty vector standing for zero. It
// cannot be copied, since two owners would clear the same GMP storage twice.
class CMpz {
public:
    CMpz() { mpz_init(m_z); }
    explicit CMpz(const Words& words) {
        mpz_init(m_z);
        if (!words.empty())
            mpz_import(m_z, words.size(), -1, sizeof(uint32_t), 0, 0, words.data());
    }
    ~CMpz() { mpz_clear(m_z); }
    CMpz(const CMpz&) = delete;
    CMpz& operator=(const CMpz&) = delete;

    mpz_ptr Get() { return m_z; }

    // The value in exactly count words (it must fit).
    Words ToWords(size_t count) const {
        // Zero-filled because the export writes just the words in use, and the rest must read as
        // zero in the comparison.
        Words words(mpz_sizeinbase(m_z, 2) / 32 + 1, 0);
        size_t written = 0;
        mpz_export(words.data(), &written, -1, sizeof(uint32_t), 0, 0, m_z);
        for (size_t i = count; i < words.size(); ++i)
            EXPECT_EQ(0u, words[i]) << "value does not fit " << count << " words";
        words.resize(count, 0);
        return words;
    }

private:
    mpz_t m_z;
};

// Operands of 1-20 words, mixing random words with the edge words that break
// carries and estimates: all ones, only the top bit, zero and one.
class COperands {
public:
    Words Next(unsigned minWords = 1, unsigned maxWords = 20) {
        const unsigned count = std::uniform_int_distribution<unsigned>(minWords, maxWords)(m_random);
        Words words(count);
        // Style 0 makes the words random. In the others, on average, half are random, a quarter
        // all ones, an eighth only the top bit and an eighth 0 or 1. Style 3 also turns a zero top
        // word into 0x80000000, an already normalised divisor; the rest use 1, which needs a shift
        // of 31.
        const unsigned style = m_random() % 4;
        for (uint32_t& word : words) {
            const unsigned pick = m_random() % 8;
            if (style == 0 || pick < 4)
                word = (uint32_t)m_random();
            else if (pick < 6)
                word = 0xFFFFFFFF;
            else if (pick == 6)
                word = 0x80000000;
            else
                word = m_random() % 2;
        }
        // Trimmed, as every number is.
        if (!words.back())
            words.back() = style == 3 ? 0x80000000 : 1;
        return words;
    }

private:
    // The fixed seed gives each COperands the same engine sequence, so a reported round can be run
    // again.
    std::mt19937 m_random{20240607};
};

constexpr unsigned ROUNDS = 600;

} // namespace

TEST(BigNumWords, MulAndSquareMatchGmp) {
    COperands operands;
    for (unsigned round = 0; round < ROUNDS; ++round) {
        const Words a = operands.Next();
        const Words b = operands.Next();
        CMpz za(a), zb(b), expect;

        // The engine fills a fixed number of words and does not trim: the one-word factors 2 and 3
        // give {6, 0}. The expected value is padded to match.
        Words product(a.size() + b.size());
        IBigNumMul(product.data(), a.data(), (unsigned)a.size(), b.data(), (unsigned)b.size());
        mpz_mul(expect.Get(), za.Get(), zb.Get());
        ASSERT_EQ(expect.ToWords(product.size()), product) << round;

        Words square(2 * a.size());
        IBigNumSquare(square.data(), a.data(), (unsigned)a.size());
        mpz_mul(expect.Get(), za.Get(), za.Get());
        ASSERT_EQ(expect.ToWords(square.size()), square) << round;
    }
}

TEST(BigNumWords, ShiftsMatchGmp) {
    COperands operands;
    for (unsigned round = 0; round < ROUNDS; ++round) {
        const Words a = operands.Next();
        // The range includes 0, where a carry taken as word >> (32 - bits) would be an undefined
        // shift by 32.
        const unsigned bits = round % 32;
        CMpz za(a), expect;

        Words left(a.size() + 1);
        // The bits pushed out at the top come back as the return value: {0x80000000} shifted by 1
        // gives {0} and returns 1.
        left.back() = IBigNumShiftLeft(left.data(), a.data(), (unsigned)a.size(), bits);
        mpz_mul_2exp(expect.Get(), za.Get(), bits);
        ASSERT_EQ(expect.ToWords(left.size()), left) << round;

        // In place.
        Words right = a;
        IBigNumShiftRight(right.data(), right.data(), (unsigned)right.size(), bits);
        mpz_tdiv_q_2exp(expect.Get(), za.Get(), bits);
        ASSERT_EQ(expect.ToWords(right.size()), right) << round;
    }
}

TEST(BigNumWords, DivModMatchesGmp) {
    COperands operands;
    for (unsigned round = 0; round < 4 * ROUNDS; ++round) {
        // The numerator may have fewer words than the divisor; the quotient is then zero, still
        // written over all n.size() words.
        const Words n = operands.Next(1, 20);
        const Words d = operands.Next(1, 12);
        CMpz zn(n), zd(d), q, r;
        mpz_tdiv_qr(q.Get(), r.Get(), zn.Get(), zd.Get());

        // The filler shows up in the comparison if the division leaves a high word unwritten.
        Words quot(n.size(), 0xDEADBEEF), rem(d.size(), 0xDEADBEEF);
        Words scratch(IBigNumDivModScratch((unsigned)n.size(), (unsigned)d.size()));
        IBigNumDivMod(n.data(), (unsigned)n.size(), d.data(), (unsigned)d.size(), rem.data(), quot.data(),
                      scratch.data());
        ASSERT_EQ(q.ToWords(quot.size()), quot) << round;
        ASSERT_EQ(r.ToWords(rem.size()), rem) << round;

        // Either result alone.
        Words remOnly(d.size());
        // The scratch has already been used by the first call, so the result must not depend on
        // what it holds at the start.
        IBigNumDivMod(n.data(), (unsigned)n.size(), d.data(), (unsigned)d.size(), remOnly.data(), nullptr,
                      scratch.data());
        ASSERT_EQ(rem, remOnly) << round;
    }
}

// Cases where the digit estimate meets its limits: a window whose top word
// equals the divisor's, and divisors already normalised or all ones.
TEST(BigNumWords, DivModEdgeWords) {
    // {0, 0, 1} needs a shift of 31 bits to set its top bit, {0x12345678, 0x7FFFFFFF} a shift of 1
    // and {0xFFFFFFFF, 0x80000000} none.
    const Words kDivisors[] = {
        {0xFFFFFFFF, 0x80000000},
        {0x00000001, 0x80000000},
        {0xFFFFFFFF},
        {0x80000000},
        {0xFFFFFFFF, 0xFFFFFFFF},
        {0, 0, 1},
        {0x12345678, 0x7FFFFFFF},
        {1},
    };
    // {0, 0, 0, 0x80000000} divided by {0x80000000} is 2^127 / 2^31 = 2^96, so the quotient is {0,
    // 0, 0, 1}. {5} is shorter than the two- and three-word divisors.
    const Words kNumerators[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000},
        {0, 0, 0x80000000, 0x80000000},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {0, 0, 0, 0x80000000},
        {5},
    };
    for (const Words& d : kDivisors) {
        for (const Words& n : kNumerators) {
            CMpz zn(n), zd(d), q, r;
            mpz_tdiv_qr(q.Get(), r.Get(), zn.Get(), zd.Get());
            Words quot(n.size()), rem(d.size());
            Words scratch(IBigNumDivModScratch((unsigned)n.size(), (unsigned)d.size()));
            IBigNumDivMod(n.data(), (unsigned)n.size(), d.data(), (unsigned)d.size(), rem.data(), quot.data(),
                          scratch.data());
            EXPECT_EQ(q.ToWords(quot.size()), quot);
            EXPECT_EQ(r.ToWords(rem.size()), rem);
        }
    }
}

TEST(BigNumWords, PowModMatchesGmp) {
    COperands operands;
    std::vector<Words> moduli;
    for (unsigned i = 0; i < 40; ++i)
        moduli.push_back(operands.Next(1, 8));
    Words prime512(16);
    for (uint32_t& word : prime512)
        word = 0xFFFFFFFF;
    prime512[0] = 0xFFFFFDC7; // 2^512 - 569, a prime
    moduli.push_back(prime512);
    moduli.push_back({1});
    // Even moduli, which rule out a method that works only for odd ones.
    moduli.push_back({2});
    moduli.push_back({0x80000000});

    for (const Words& m : moduli) {
        const Words kZero;
        // A base can be longer than the modulus, and the modulus itself must reduce to 0.
        const Words bases[] = {operands.Next(1, 20), operands.Next(1, 3), kZero, Words{1}, m};
        // An exponent of zero must give 1 modulo m, which is 0 when m is 1. The last exponent has
        // all 512 bits set.
        const Words exponents[] = {
            operands.Next(1, 16),  Words{0xFFFFFFFF}, Words{1}, Words{2}, Words{3}, kZero,
            Words(16, 0xFFFFFFFF),
        };
        for (const Words& base : bases) {
            for (const Words& exp : exponents) {
                CMpz zb(base), ze(exp), zm(m), expect;
                mpz_powm(expect.Get(), zb.Get(), ze.Get(), zm.Get());
                Words result(m.size(), 0xDEADBEEF);
                // The scratch size depends on the lengths of the base and the modulus, not on the
                // exponent's.
                Words scratch(IBigNumPowModScratch((unsigned)base.size(), (unsigned)m.size()));
                IBigNumPowMod(result.data(), base.data(), (unsigned)base.size(), exp.data(),
                              (unsigned)exp.size(), m.data(), (unsigned)m.size(), scratch.data());
                ASSERT_EQ(expect.ToWords(result.size()), result)
                    << m.size() << " " << base.size() << " " << exp.size();
            }
        }
    }
}

TEST(BigNumWords, RandomKnownAnswers) {
    // Keys are drawn from seeds through this fill: its output must not change.
    Words seed = {0x12345678};
    Words out(16);
    IBigNumRandom(out.data(), 16, seed.data(), 1);
    EXPECT_EQ(Words({0x94DE3710, 0x92B4D289, 0x1E5F8A96, 0xC58A7281, 0xC73ECC56, 0xB9F83ABF, 0x613B17EC,
                     0x2E552E91, 0x9D675747, 0x17CC2C98, 0x7E149094, 0xACE983BC, 0x8440199A, 0x3FE56ABB,
                     0x7B3A1744, 0x8D8F1130}),
              out);
    EXPECT_EQ(Words({0x61748D8F}), seed);

    // The second call continues from the advanced seed (no first-pass mix).
    IBigNumRandom(out.data(), 16, seed.data(), 1);
    EXPECT_EQ(0x608D8A33u, out[0]);
    EXPECT_EQ(0x09FFD8A3u, out[15]);
    EXPECT_EQ(Words({0x5B2309FF}), seed);

    // Three seed words, five outputs: the seed rotates so word 2 comes first.
    Words seed3 = {1, 2, 3};
    Words out5(5);
    IBigNumRandom(out5.data(), 5, seed3.data(), 3);
    EXPECT_EQ(Words({0x188606DA, 0x202C3C87, 0xC84A7FF8, 0x01D96F28, 0xF652CCFC}), out5);
    // Five draws over three seed words end at word 1, so word 2 is next and leads. The low half of
    // each word left equals the high half of one of the last three outputs: 0xC84A7FF8 goes with
    // 0x4EFFC84A.
    EXPECT_EQ(Words({0x4EFFC84A, 0x02AB01D9, 0x590BF652}), seed3);
}
