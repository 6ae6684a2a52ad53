// The terrain block's hot paths on a 2048 x 2048-cell terrain of the map
// writer: decoding the heights beside zlib inflating the same heights as
// floats deflated at level 6 (the yardstick of a general-purpose codec),
// and the whole bloat with its intensity grid.

#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnheight.h"

#include "tools/mapgen/mapgenterrain.h"

#include <benchmark/benchmark.h>

#include <vector>
#include <zlib.h>

namespace {

// Three benchmarks share one stored block, fetched ahead of each timed loop so that building the
// map is not measured. Two read the block's own bytes, while the zlib one packs the integer
// heights kept beside it into floats before its loop starts. All report cells per second over the
// same kDims x kDims count, so their rates compare directly. The two height codecs also report
// their packed size as streamBytes.
constexpr uint32_t kDims = 2048;
// Magic, version, the header's tag and its 9 bytes, the heights' tag.
constexpr size_t kHeightsAt = 19;

// The static is filled by the lambda at the first call. Whichever benchmark runs first builds it,
// and later calls return a reference to the same object.
const MapGenStoredTerrain& Stored() {
    static const MapGenStoredTerrain stored = [] {
        MapGenTerrain terrain = MapGenTerrainFlat(kDims, kDims);
        MapGenTerrainHills(&terrain, 2048, 2500);
        MapGenTerrainBasin(&terrain, 700, 1300, 300, 1800);
        return MapGenTerrainStoredBlock(terrain);
    }();
    return stored;
}

// A cell is 96 units wide, so each side is 96 * 2048 = 196608 units.
const TrnRect kRect = {0.0f, 0.0f, 96.0f * kDims, 96.0f * kDims};

void BM_TrnHeightDecode(benchmark::State& state) {
    const MapGenBytes& block = Stored().block;
    TArray<uint8_t> out;
    size_t streamBytes = 0;
    for (auto _ : state) {
        out.Clear();
        // The cursor is made anew each pass because decoding moves it on. Start and length both
        // shift by kHeightsAt, which keeps the end at the block's last byte.
        CByteReader cursor(block.data() + kHeightsAt, block.size() - kHeightsAt);
        if (!TrnCodecHeightDecode(kDims, kDims, &cursor, &out))
            state.SkipWithError("the heights do not decode");
        streamBytes = cursor.Offset();
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kDims * kDims);
    state.counters["streamBytes"] = (double)streamBytes;
}
BENCHMARK(BM_TrnHeightDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateHeights(benchmark::State& state) {
    const std::vector<int32_t>& heights = Stored().heights;
    std::vector<float> floats(heights.begin(), heights.end());
    const uLong rawBytes = (uLong)(floats.size() * sizeof(float));
    // compressBound gives the worst-case size, so deflating cannot run out of room. packedBytes
    // enters compress2 as that capacity and leaves it as the true length.
    std::vector<Bytef> packed(compressBound(rawBytes));
    uLongf packedBytes = (uLongf)packed.size();
    if (compress2(packed.data(), &packedBytes, (const Bytef*)floats.data(), rawBytes, 6) != Z_OK)
        state.SkipWithError("deflate failed");
    std::vector<float> out(floats.size());
    for (auto _ : state) {
        // uncompress takes outBytes as the room available and overwrites it with the bytes
        // written, so it is set again each pass.
        uLongf outBytes = rawBytes;
        if (uncompress((Bytef*)out.data(), &outBytes, packed.data(), packedBytes) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kDims * kDims);
    state.counters["streamBytes"] = (double)packedBytes;
}
BENCHMARK(BM_ZlibInflateHeights)->Unit(benchmark::kMillisecond);

void BM_TrnDataBloat(benchmark::State& state) {
    const MapGenBytes& block = Stored().block;
    TArray<uint8_t> out(0x20000);
    for (auto _ : state) {
        out.Clear();
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        if (!TrnDataBloat(kRect, (uint32_t)block.size(), block.data(), &progress, &out))
            state.SkipWithError("the block does not bloat");
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kDims * kDims);
}
BENCHMARK(BM_TrnDataBloat)->Unit(benchmark::kMillisecond);

} // namespace
