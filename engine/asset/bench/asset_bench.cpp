// 10,000 small archive files read and decoded through the asset loader,
// beside the same files read and decoded one after another in a plain loop
// (open, lock, decode, unlock, close). The loader pays for its requests,
// queues and completions; it gains by having every read under way at once.
// The decode is a checksum of the bytes, so the file layer and the loader's
// own work are what is measured. "Thread" decodes on the loader's decode
// thread.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_asset_bench
//   build/bench/engine/asset/ks_asset_bench --benchmark_filter='Assets'
#include <benchmark/benchmark.h>

#include "engine/asset/asset.h"

#include "base/rtl/crc.h"
#include "base/rtl/file.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ASSETS = 10000;
constexpr FileId FIRST_ID = 0x10000;

bool Checksum(void*, const void* content, uint32_t bytes, void** value, char16_t problem[]) {
    if (!bytes) {
        problem[0] = u'?';
        return false;
    }
    *value = (void*)(uintptr_t)CrcCompute(0, content, bytes);
    return true;
}

struct Totals {
    uint32_t done = 0;
    uintptr_t sum = 0;
};

void Count(void* param, const AssetDone& done) {
    Totals* const totals = static_cast<Totals*>(param);
    ++totals->done;
    totals->sum += (uintptr_t)done.value;
}

const AssetKind KIND = {nullptr, Checksum, Count, nullptr, nullptr, u"%s %u", u"%s %s", 0};
const AssetKind THREAD_KIND = {
    nullptr, Checksum, Count, nullptr, nullptr, u"%s %u", u"%s %s", ASSET_KIND_DECODE_ANY_THREAD,
};

// The files: 64 to 575 bytes each, in an archive of a folder of its own.
bool MakeAssets() {
    static bool s_made = false;
    if (s_made)
        return true;
    char folder[] = "/tmp/ksassetbench-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const std::string path = std::string(folder) + "/assets.dat";
    const std::u16string widePath(path.begin(), path.end());
    uint32_t error = 0;
    const HArchive archive =
        FileOpenArchive(widePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    FileSetDefaultArchive(archive);
    std::string bytes;
    for (uint32_t i = 0; i < ASSETS; ++i) {
        bytes.assign(64 + (i * 7919) % 512, (char)i);
        const HFile file = FileOpenStream(archive, FIRST_ID + i, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }
    s_made = FileWaitCommitted(archive);
    return s_made;
}

void BM_AssetsPlainLoop(benchmark::State& state) {
    if (!MakeAssets()) {
        state.SkipWithError("no archive");
        return;
    }
    for (auto _ : state) {
        Totals totals;
        for (uint32_t i = 0; i < ASSETS; ++i) {
            const HFile file = FileOpenId(FIRST_ID + i, FILE_OPEN_READ, nullptr);
            uint32_t bytes = 0;
            const void* const content = FileLock(file, &bytes);
            void* value = nullptr;
            char16_t problem[ASSET_PROBLEM_CHARS];
            if (Checksum(nullptr, content, bytes, &value, problem))
                Count(&totals, {ASSET_LOADED, value, nullptr, nullptr, 0});
            FileUnlock(file, content);
            FileClose(file);
        }
        benchmark::DoNotOptimize(totals.sum);
    }
    state.SetItemsProcessed(state.iterations() * ASSETS);
}

void RunLoader(benchmark::State& state, const AssetKind& kind) {
    if (!MakeAssets()) {
        state.SkipWithError("no archive");
        return;
    }
    CAssetLoader* const loader = AssetLoaderCreate({1, 0, 0});
    std::vector<AssetRequest> requests(ASSETS);
    for (auto _ : state) {
        Totals totals;
        for (uint32_t i = 0; i < ASSETS; ++i)
            requests[i] = AssetLoadId(loader, kind, FIRST_ID + i, &totals, ASSET_PRIORITY_NORMAL);
        while (totals.done < ASSETS)
            AssetLoaderUpdate(loader);
        benchmark::DoNotOptimize(totals.sum);
        // The requests stay for a reload until released, as the plain loop
        // closes its files.
        for (const AssetRequest request : requests)
            AssetRelease(loader, request);
    }
    AssetLoaderDestroy(loader);
    state.SetItemsProcessed(state.iterations() * ASSETS);
}

void BM_AssetsLoader(benchmark::State& state) {
    RunLoader(state, KIND);
}

void BM_AssetsLoaderThread(benchmark::State& state) {
    RunLoader(state, THREAD_KIND);
}

} // namespace

BENCHMARK(BM_AssetsPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssetsLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssetsLoaderThread)->Unit(benchmark::kMillisecond);
