// A map manifest of 4,711 file ids decoded from its list and queued with the
// download service (over a client that keeps what it is given, as the file
// client does), against one pass over the list's bytes.
#include <benchmark/benchmark.h>

#include "game/mission/missionclimanifestint.h"

#include "game/download/download.h"
#include "game/download/dlseam.h"

#include "tests/support/testdownload.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t MANIFEST_IDS = 4711;
// The flags of a map manifest.
constexpr uint32_t MAP_MANIFEST_FLAGS = 9;

void IPut(std::vector<uint8_t>* out, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// Mostly near neighbours, as a map's files are numbered together, with a
// jump of a few thousand every 16 ids and one far away every 256.
const std::vector<uint8_t>& IManifestBytes() {
    static const std::vector<uint8_t> s_bytes = [] {
        std::vector<uint8_t> bytes;
        IPut(&bytes, MANIFEST_IDS, 2);
        IPut(&bytes, 0x10000, 4);
        uint32_t seed = 12345;
        for (uint32_t i = 1; i < MANIFEST_IDS; ++i) {
            seed = seed * 1103515245u + 12345u;
            if (i % 256 == 0) {
                bytes.push_back(255);
                IPut(&bytes, 0x100000 + (seed >> 8), 4);
            } else if (i % 16 == 0) {
                bytes.push_back(254);
                IPut(&bytes, (seed >> 16) & 0x3FFF, 2);
            } else {
                bytes.push_back((uint8_t)((seed >> 24) % 8));
            }
        }
        return bytes;
    }();
    return s_bytes;
}

void BM_DecodeAndQueueManifest(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = IManifestBytes();
    CTestDownloadClient* const client = new CTestDownloadClient;
    IDownloadSetClient(client);
    TArray<uint32_t> ids;
    for (auto _ : state) {
        ids.Clear();
        if (!IMissionCliDecodeFileIds(bytes.data(), (uint32_t)bytes.size(), &ids))
            state.SkipWithError("the manifest does not decode");
        DownloadQueue(ids.Count(), ids.Data(), MAP_MANIFEST_FLAGS);
        DownloadFlush();
        client->queued.clear();
    }
    IDownloadSetClient(nullptr);
    state.SetItemsProcessed(state.iterations() * MANIFEST_IDS);
}
BENCHMARK(BM_DecodeAndQueueManifest)->Unit(benchmark::kMicrosecond);

void BM_OnePassOverTheBytes(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = IManifestBytes();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const uint8_t byte : bytes) {
            sum += byte;
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(state.iterations() * MANIFEST_IDS);
}
BENCHMARK(BM_OnePassOverTheBytes)->Unit(benchmark::kMicrosecond);

} // namespace
