// The expansion of the demo models' stored forms into their bloated and
// collision containers, with the detail levels rebuilt and without (the
// reduction errors cleared), in stored megabytes a second; and the two
// variable-length decoders in values a second beside a plain loop over the
// same bytes, the floor any byte-wise decoder stands on.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='MdlDecomp'
#include <benchmark/benchmark.h>

#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "tests/support/testmodel.h"

#include <cstdint>
#include <vector>

namespace {

// A stored form with its geometry's reduction errors cleared: the same
// expansion without the detail levels.
std::vector<uint8_t> WithoutReduction(const std::vector<uint8_t>& stored) {
    HRiff from = RiffOpen(0, stored.size(), stored.data());
    ASSERT(from);
    HRiff to = RiffCreate(RiffGetType(stored.size(), stored.data()));
    for (uint32_t id = MDL_STORED_CHUNK_FIRST; id < 4100; ++id) {
        uint32_t bytes = 0;
        const uint8_t* data = (const uint8_t*)RiffLockChunk(from, id, &bytes);
        if (!data)
            continue;
        TArray<uint8_t>* out = RiffBeginChunk(to, id);
        out->AddRange(data, bytes);
        if (id == MDL_STORED_GEOMETRY && bytes >= 48)
            memset(out->Data() + 40, 0, 8);
        RiffEndChunk(to, id);
        RiffUnlockChunk(from, id);
    }
    TArray<uint8_t> saved;
    RiffSave(to, &saved);
    RiffClose(to);
    RiffClose(from);
    return std::vector<uint8_t>(saved.begin(), saved.end());
}

struct Stored {
    FileId fileId;
    std::vector<uint8_t> bytes;
};

// The demos' stored forms, but those that take other files' sequences: they
// would read those files from an archive.
std::vector<Stored> DemoStoredForms(bool reduce, size_t* total) {
    std::vector<Stored> forms;
    *total = 0;
    for (const TestModel& demo : TestModelDemos()) {
        if (!demo.model.animationSources.empty())
            continue;
        forms.push_back({demo.fileId, reduce ? demo.stored : WithoutReduction(demo.stored)});
        *total += demo.stored.size();
    }
    return forms;
}

void MdlDecompExpandDemos(benchmark::State& state) {
    size_t total = 0;
    const std::vector<Stored> forms = DemoStoredForms(state.range(0) != 0, &total);
    for (auto _ : state) {
        for (const Stored& form : forms) {
            char16_t name[FILE_ID_PATH_CHARS];
            FileMakeIdPath(name, FILE_ID_PATH_CHARS, form.fileId);
            HRiff stored = RiffOpen(RIFF_OPEN_IN_PLACE, form.bytes.size(), form.bytes.data());
            HRiff bloated = RiffCreate(RiffGetType(form.bytes.size(), form.bytes.data()));
            HRiff collision = RiffCreate(MDL_RIFF_TYPE_MODEL);
            const bool ok = MdlRebloatRiff(name, stored, bloated, collision);
            ASSERT(ok);
            TArray<uint8_t> bytes;
            RiffSave(bloated, &bytes);
            RiffSave(collision, &bytes);
            benchmark::DoNotOptimize(bytes.Data());
            RiffClose(collision);
            RiffClose(bloated);
            RiffClose(stored);
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * total));
}
BENCHMARK(MdlDecompExpandDemos)->ArgName("reduce")->Arg(1)->Arg(0);

// A generator whose sequence is the same on every run.
struct BenchRandom {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(state >> 33);
    }
};

constexpr uint32_t BENCH_VALUES = 1 << 20;

// Signed deltas of 16-bit words: mostly small steps, some of two and three
// bytes, as animation angles move.
std::vector<uint8_t> SignedCodes() {
    BenchRandom random;
    std::vector<uint8_t> codes;
    for (uint32_t value = 0; value < BENCH_VALUES; ++value) {
        const uint32_t kind = random.Next() % 16;
        const uint32_t magnitude = kind < 12   ? random.Next() % 64
                                   : kind < 15 ? random.Next() % 8192
                                               : random.Next() % 65536;
        const bool subtract = random.Next() & 1;
        codes.push_back(
            (uint8_t)((magnitude & 0x3F) | (subtract ? 0x40 : 0) | (magnitude > 0x3F ? 0x80 : 0)));
        if (magnitude > 0x3F) {
            codes.push_back((uint8_t)(((magnitude >> 6) & 0x7F) | (magnitude >> 13 ? 0x80 : 0)));
            if (magnitude >> 13)
                codes.push_back((uint8_t)(magnitude >> 13));
        }
    }
    return codes;
}

// Delta-delta codes of key times: steady steps with small corrections.
std::vector<uint8_t> DeltaDeltaCodes() {
    BenchRandom random;
    std::vector<uint8_t> codes;
    uint32_t last = 0, beforeLast = 0;
    for (uint32_t value = 0; value < BENCH_VALUES; ++value) {
        const uint32_t step = 3000 + random.Next() % 400;
        const uint32_t next = last + step;
        const int64_t correction = (int64_t)next - (int64_t)(uint32_t)(last + (last - beforeLast));
        const uint64_t magnitude = correction < 0 ? (uint64_t)-correction : (uint64_t)correction;
        uint8_t byte = (uint8_t)((magnitude & 0x3F) | (correction >= 0 ? 0x40 : 0));
        uint64_t rest = magnitude >> 6;
        int bytes = 1;
        while (rest && bytes < 4) {
            codes.push_back(byte | 0x80);
            byte = (uint8_t)(rest & 0x7F);
            rest >>= 7;
            ++bytes;
        }
        if (rest) {
            codes.push_back(byte | 0x80);
            byte = (uint8_t)rest;
        }
        codes.push_back(byte);
        beforeLast = last;
        last = next;
    }
    return codes;
}

void MdlDecompSignedDeltas(benchmark::State& state) {
    const std::vector<uint8_t> codes = SignedCodes();
    for (auto _ : state) {
        CByteReader reader(codes.data(), codes.size());
        uint16_t value = 0;
        for (uint32_t index = 0; index < BENCH_VALUES; ++index)
            ExpandSignedDeltaVLEToWord(&reader, &value, value);
        ASSERT(reader.AtEnd());
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * BENCH_VALUES));
    state.SetBytesProcessed((int64_t)(state.iterations() * codes.size()));
}
BENCHMARK(MdlDecompSignedDeltas);

void MdlDecompDeltaDeltas(benchmark::State& state) {
    const std::vector<uint8_t> codes = DeltaDeltaCodes();
    std::vector<uint32_t> values(BENCH_VALUES);
    for (auto _ : state) {
        CByteReader reader(codes.data(), codes.size());
        uint32_t* cursor = values.data();
        const bool ok = ExpandUnsignedDeltaDeltaVLEToDword(&cursor, &reader, BENCH_VALUES);
        ASSERT(ok && reader.AtEnd());
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * BENCH_VALUES));
    state.SetBytesProcessed((int64_t)(state.iterations() * codes.size()));
}
BENCHMARK(MdlDecompDeltaDeltas);

// The same bytes summed one by one: what touching each byte costs.
void MdlDecompPlainByteLoop(benchmark::State& state) {
    const std::vector<uint8_t> codes = SignedCodes();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint8_t byte : codes) {
            sum = sum * 31 + byte;
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * codes.size()));
    state.SetBytesProcessed((int64_t)(state.iterations() * codes.size()));
}
BENCHMARK(MdlDecompPlainByteLoop);

} // namespace
