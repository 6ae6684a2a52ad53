// 100,000 character summary records, as a character list and the servers'
// messages bring them (a quarter each of versions 3 to 6, with 0 to 5
// pieces), decoded and upgraded, against copying their bytes.
#include <benchmark/benchmark.h>

#include "game/mission/missionclisummary.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SUMMARY_RECORDS = 100000;

// Record i spans bytes[offsets[i]] up to, but not including, bytes[offsets[i + 1]], so offsets
// holds one entry more than there are records.
struct Records {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offsets; // one past the last is the total
};

// Appends the low bytes of value, least significant first: 0x41424344 over 4 bytes goes out as 44
// 43 42 41. Higher bits are dropped.
void IPut(std::vector<uint8_t>* out, uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// Versions 4 to 6 take 37 bytes before their pieces. Version 3 has an extra word early on but
// lacks the two later ones, which makes 33, so only a version 3 record without pieces needs the
// padding. A piece takes 4 bytes, or 5 in version 6.
void IAddRecord(std::vector<uint8_t>* out, uint32_t version, uint32_t pieces, uint32_t seed) {
    const size_t start = out->size();
    IPut(out, version, 2);
    IPut(out, seed % 877, 2);
    IPut(out, 0x41424344, 4);
    IPut(out, seed * 2654435761u, 4);
    if (version == 3)
        IPut(out, seed, 4);
    for (uint32_t word = 0; word < 4; ++word)
        IPut(out, seed + word, 4);
    if (version != 3)
        IPut(out, seed & 0x7FFF, 4);
    IPut(out, pieces, 1);
    if (version != 3)
        IPut(out, 0, 4);
    for (uint32_t i = 0; i < pieces; ++i) {
        IPut(out, seed + i, 2);
        IPut(out, i, 2);
        if (version == 6)
            IPut(out, i, 1);
    }
    // Version 3 is at least 37 bytes long.
    while (out->size() - start < MISSION_SUMMARY_HEADER_BYTES)
        out->push_back(0);
}

// Built once, on the first call, which each benchmark makes ahead of its timed loop.
const Records& IRecords() {
    static const Records s_records = [] {
        Records records;
        for (uint32_t i = 0; i < SUMMARY_RECORDS; ++i) {
            records.offsets.push_back((uint32_t)records.bytes.size());
            // Version and piece count repeat every 24 records, covering each pairing once: i = 23
            // gives version 6 with 5 pieces.
            IAddRecord(&records.bytes, 3 + i % 4, (i / 4) % 6, i);
        }
        records.offsets.push_back((uint32_t)records.bytes.size());
        return records;
    }();
    return s_records;
}

void BM_DecodeAndUpgradeSummaries(benchmark::State& state) {
    const Records& records = IRecords();
    uint32_t values[MISSION_SUMMARY_VALUES];
    for (auto _ : state) {
        for (uint32_t i = 0; i < SUMMARY_RECORDS; ++i) {
            const uint32_t offset = records.offsets[i];
            bool upgraded = false;
            if (!MissionCliDecodeSummary(records.offsets[i + 1] - offset, &records.bytes[offset], values,
                                         &upgraded)) {
                state.SkipWithError("a record does not decode");
                // SkipWithError does not leave the function by itself.
                return;
            }
            // Keeps the compiler from discarding the decode as unused work.
            benchmark::DoNotOptimize(values);
        }
    }
    state.SetItemsProcessed(state.iterations() * SUMMARY_RECORDS);
}
BENCHMARK(BM_DecodeAndUpgradeSummaries)->Unit(benchmark::kMicrosecond);

void BM_CopySummaryBytes(benchmark::State& state) {
    const Records& records = IRecords();
    // The longest record, version 6 with 5 pieces, is 37 + 5 * 5 = 62 bytes and fits.
    uint8_t copy[64];
    for (auto _ : state) {
        for (uint32_t i = 0; i < SUMMARY_RECORDS; ++i) {
            const uint32_t offset = records.offsets[i];
            memcpy(copy, &records.bytes[offset], records.offsets[i + 1] - offset);
            benchmark::DoNotOptimize(copy);
        }
    }
    // Counted in records, as in the decoding benchmark, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * SUMMARY_RECORDS);
}
BENCHMARK(BM_CopySummaryBytes)->Unit(benchmark::kMicrosecond);

} // namespace
