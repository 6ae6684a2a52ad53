// The whole bloat of the demo map from a copy of the data archive (its
// models and ground cover read as the client reads them), and each kind's
// share of it: every kind's converter is timed on its own through a
// replacement row that calls the real one.

#include "engine/map/mapdataint.h"

#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testmap.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

// Built on the first call and kept; the benchmark asks for it before its loop, so generating the
// map is not timed.
const std::vector<uint8_t>& DemoStored() {
    static const std::vector<uint8_t> bytes = MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_STRIP);
    return bytes;
}

// Plain copies of the rows, taken before any override is set. TimedBloat calls through them, so it
// reaches the real converter and not itself.
MapKindInfo s_original[MAP_KINDS];
MapKindInfo s_timed[MAP_KINDS];
double s_seconds[MAP_KINDS];

// The converter's signature carries no kind index, so each kind gets its own instantiation that
// knows its slot at compile time.
template <uint32_t KIND>
bool TimedBloat(uint32_t stage, uint32_t type, uint32_t bytes, const void* data, const char16_t* names,
                MapBloatState* state, MapProgress* progress, TArray<uint8_t>* out) {
    const auto start = std::chrono::steady_clock::now();
    const bool converted = s_original[KIND].bloat(stage, type, bytes, data, names, state, progress, out);
    s_seconds[KIND] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return converted;
}

template <uint32_t... KINDS>
void TimeKinds(std::integer_sequence<uint32_t, KINDS...>) {
    ((s_original[KINDS] = IMapKindGet(KINDS), s_timed[KINDS] = s_original[KINDS],
      s_timed[KINDS].bloat = s_original[KINDS].bloat ? TimedBloat<KINDS> : nullptr,
      IMapKindSetOverride(KINDS, &s_timed[KINDS])),
     ...);
}

void BM_DemoMapBloat(benchmark::State& state) {
    const HArchive archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "bloatbench");
    if (!archive) {
        state.SkipWithError("no data archive");
        return;
    }
    TimeKinds(std::make_integer_sequence<uint32_t, MAP_KINDS>());
    // The library may run this function several times with different iteration counts, so the sums
    // start from zero to match this run's count.
    for (double& seconds : s_seconds)
        seconds = 0.0;
    const std::vector<uint8_t>& bytes = DemoStored();
    TArray<uint8_t> out;
    for (auto _ : state) {
        out.Clear();
        if (!MapDataBloat(u"demo.map", (uint32_t)bytes.size(), bytes.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                          nullptr, &out)) {
            state.SkipWithError("the demo map did not bloat");
            break;
        }
    }
    for (uint32_t kind = 0; kind < MAP_KINDS; ++kind) {
        // Overrides come off for every kind, even after a failed bloat, so that a later TimeKinds
        // saves the real rows again.
        IMapKindSetOverride(kind, nullptr);
        if (s_seconds[kind] > 0.0 && state.iterations()) {
            std::string name;
            for (const char16_t* c = s_original[kind].name; *c; ++c)
                name += *c == u' ' ? '_' : (char)*c;
            // Mean milliseconds per iteration: 0.5 s summed over 100 iterations gives 5.
            state.counters[name + "_ms"] = 1000.0 * s_seconds[kind] / (double)state.iterations();
        }
    }
    FileCloseArchive(archive);
}
BENCHMARK(BM_DemoMapBloat)->Unit(benchmark::kMillisecond);

} // namespace
