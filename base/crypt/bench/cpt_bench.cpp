// Throughput of the digests and the stream cipher beside OpenSSL's, which is
// only the yardstick here (the program never links it). Run with
// OPENSSL_ia32cap=0 in the environment to compare with OpenSSL's code path
// without vector extensions. Medians of interleaved runs:
//
//   cmake --preset bench && cmake --build --preset bench --target ks_rtl_bench
//   build/bench/base/rtl/ks_rtl_bench --benchmark_filter='Rc4|Hash' --benchmark_repetitions=15 \
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//
// RESULTS
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <vector>

#include "base/crypt/cptapi.h"
#include "base/crypt/cptrc4int.h"

namespace {

std::vector<uint8_t> Message(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = (uint8_t)(i * 131 + 7);
    return data;
}

void BM_CryptHash(benchmark::State& state, unsigned algorithm) {
    const std::vector<uint8_t> data = Message((size_t)state.range(0));
    uint8_t digest[CRYPT_SHA256_DIGEST_BYTES];
    for (auto _ : state) {
        CryptHash(algorithm, digest, data.size(), data.data());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

void BM_OpenSslHash(benchmark::State& state, const EVP_MD* (*md)()) {
    const std::vector<uint8_t> data = Message((size_t)state.range(0));
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned digestBytes = 0;
    const EVP_MD* const type = md();
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &digestBytes, type, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

void BM_CryptRc4(benchmark::State& state) {
    const std::vector<uint8_t> data = Message((size_t)state.range(0));
    std::vector<uint8_t> out(data.size());
    CryptRc4State rc4;
    ICryptRc4Init(&rc4, 16, data.data());
    for (auto _ : state) {
        ICryptRc4Process(&rc4, out.data(), data.data(), data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

void BM_OpenSslRc4(benchmark::State& state) {
    const std::vector<uint8_t> data = Message((size_t)state.range(0));
    std::vector<uint8_t> out(data.size());
    RC4_KEY key;
    RC4_set_key(&key, 16, data.data());
    for (auto _ : state) {
        RC4(&key, data.size(), data.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
}

constexpr int64_t BUFFER_BYTES = 64 * 1024;

} // namespace

BENCHMARK_CAPTURE(BM_CryptHash, Sha1, CRYPT_ALGORITHM_SHA1)->Arg(BUFFER_BYTES);
BENCHMARK_CAPTURE(BM_OpenSslHash, Sha1, EVP_sha1)->Arg(BUFFER_BYTES);
BENCHMARK_CAPTURE(BM_CryptHash, Sha256, CRYPT_ALGORITHM_SHA256)->Arg(BUFFER_BYTES);
BENCHMARK_CAPTURE(BM_OpenSslHash, Sha256, EVP_sha256)->Arg(BUFFER_BYTES);
BENCHMARK(BM_CryptRc4)->Arg(BUFFER_BYTES);
BENCHMARK(BM_OpenSslRc4)->Arg(BUFFER_BYTES);
