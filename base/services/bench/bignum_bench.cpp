// 512-bit modular exponentiation, the key agreement's cost, beside GMP's.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <random>
#include <vector>

#include "base/services/bignum.h"
#include "base/services/bignumwordsint.h"

namespace {

// Sixteen 32-bit words make the 512-bit operands; where a length is wanted in bytes it is 4 *
// WORDS = 64.
constexpr unsigned WORDS = 16;

struct Operands {
    std::vector<uint32_t> base, exp, modulus;
};

Operands MakeOperands() {
    // The fixed seed gives each benchmark identical operands, so their timings can be compared
    // with one another.
    std::mt19937 random(512);
    Operands o;
    for (unsigned i = 0; i < WORDS; ++i) {
        o.base.push_back((uint32_t)random());
        o.exp.push_back((uint32_t)random());
        o.modulus.push_back((uint32_t)random());
    }
    // The top bit makes the modulus a full 512 bits long. It also meets IBigNumPowMod's demand for
    // a non-zero top word.
    o.modulus.back() |= 0x80000000;
    o.modulus.front() |= 1;
    return o;
}

void BM_BigNumPowMod512(benchmark::State& state) {
    const Operands o = MakeOperands();
    // Result and scratch are allocated once, outside the timed loop, so this benchmark measures
    // the arithmetic alone.
    std::vector<uint32_t> result(WORDS), scratch(IBigNumPowModScratch(WORDS, WORDS));
    for (auto _ : state) {
        IBigNumPowMod(result.data(), o.base.data(), WORDS, o.exp.data(), WORDS, o.modulus.data(), WORDS,
                      scratch.data());
        benchmark::DoNotOptimize(result.data());
    }
}

// The same through CBigNum, as the key agreement calls it.
void BM_CBigNumPowMod512(benchmark::State& state) {
    const Operands o = MakeOperands();
    const CBigNum base(4 * WORDS, o.base.data()), exp(4 * WORDS, o.exp.data()),
        modulus(4 * WORDS, o.modulus.data());
    CBigNum result;
    for (auto _ : state) {
        // PowMod sets up and wipes its own scratch in each call, so that cost is part of this
        // timing.
        result.PowMod(base, exp, modulus);
        benchmark::DoNotOptimize(result[0]);
    }
}

void BM_GmpPowm512(benchmark::State& state) {
    const Operands o = MakeOperands();
    mpz_t base, exp, modulus, result;
    mpz_inits(base, exp, modulus, result, nullptr);
    // The order -1 means least significant word first, which is how the operand vectors are laid
    // out; each word has 4 bytes in native byte order with no unused bits.
    mpz_import(base, WORDS, -1, 4, 0, 0, o.base.data());
    mpz_import(exp, WORDS, -1, 4, 0, 0, o.exp.data());
    mpz_import(modulus, WORDS, -1, 4, 0, 0, o.modulus.data());
    for (auto _ : state) {
        mpz_powm(result, base, exp, modulus);
        benchmark::DoNotOptimize(result);
    }
    mpz_clears(base, exp, modulus, result, nullptr);
}

} // namespace

BENCHMARK(BM_BigNumPowMod512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CBigNumPowMod512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GmpPowm512)->Unit(benchmark::kMicrosecond);
