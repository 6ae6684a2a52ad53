// A map's worth of props: the import of 10,000 loaded props, and the bloat
// of 10,000 stored props over 50 model files whose collision streams give
// each a walkable layer and a ground outline. The rate counts props per
// second of CPU time.

#include "engine/map/props/props.h"

#include "base/services/riff.h"
#include "engine/model/mdlfile.h"
#include "tests/support/testbytes.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenprops.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PROPS = 10000;
constexpr uint32_t MODELS = 50;
const PropsRect kRect = {-49152, -49152, 49152, 49152};

// A model file's collision stream: a square ground outline of 8 points and
// a square walkable layer, both closed.
std::u16string MakeModel(uint32_t seed) {
    std::vector<uint8_t> records;
    TestAppendLe32(&records, 2);
    TestAppendLe32(&records, 12);
    const float side = 20.0f + (float)seed;
    const float ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    for (uint32_t i = 0; i < 8; ++i) {
        records.insert(records.end(), {0, (uint8_t)(i == 7 ? 2 : 0), 0, 0});
        for (float v : {ring[i][0] * side, ring[i][1] * side, 0.0f})
            TestAppendLe32(&records, std::bit_cast<uint32_t>(v));
    }
    for (uint32_t i = 0; i < 8; i += 2) {
        records.insert(records.end(), {1, (uint8_t)(i == 6 ? 2 : 0), 0, 0});
        for (float v : {ring[i][0] * side / 2, ring[i][1] * side / 2, -30.0f})
            TestAppendLe32(&records, std::bit_cast<uint32_t>(v));
    }
    std::vector<uint8_t> extents;
    for (uint32_t word : {1u, 1u, 0u, std::bit_cast<uint32_t>(side * 1.5f), 0u, 0u})
        TestAppendLe32(&extents, word);
    const HRiff riff = RiffCreate(MDL_RIFF_TYPE_MODEL);
    RiffBeginChunk(riff, MDL_CHUNK_COLLISION_MESHES)->AddRange(records.data(), (uint32_t)records.size());
    RiffEndChunk(riff, MDL_CHUNK_COLLISION_MESHES);
    RiffBeginChunk(riff, MDL_CHUNK_COLLISION_EXTENTS)->AddRange(extents.data(), (uint32_t)extents.size());
    RiffEndChunk(riff, MDL_CHUNK_COLLISION_EXTENTS);
    TArray<uint8_t> image;
    RiffSave(riff, &image);
    RiffClose(riff);
    return TestMakeFile(TestUniqueName("benchprop", "mdl"),
                        std::string((const char*)image.Data(), image.Count()));
}

struct Fixture {
    std::u16string names;
    MapGenBytes stored;
    MapGenBytes loaded;
};

const Fixture& Props() {
    static const Fixture fixture = [] {
        Fixture f;
        for (uint32_t i = 0; i < MODELS; ++i)
            f.names += MakeModel(i) + u'\0';
        f.names += u'\0';
        MapGenProps block;
        for (uint32_t i = 0; i < PROPS; ++i) {
            MapGenProp prop = {};
            prop.nameIndex = (uint16_t)(i % MODELS);
            prop.x = -48000.0f + (float)(i % 100) * 960.0f;
            prop.y = -48000.0f + (float)(i / 100) * 960.0f;
            prop.angleC = (uint8_t)(i * 7);
            prop.scaleCode = (uint8_t)(100 + i % 50);
            prop.footprint = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
            block.props.push_back(prop);
            if (i % 10 == 0)
                block.ids.push_back({(uint16_t)i, (uint16_t)i});
        }
        f.stored = MapGenPropsStoredBlock(block);
        TArray<uint8_t> out;
        PropsBloat((uint32_t)f.stored.size(), f.stored.data(), f.names.c_str(), nullptr, &out);
        f.loaded.assign(out.begin(), out.end());
        return f;
    }();
    return fixture;
}

void SetRate(benchmark::State& state) {
    state.counters["props"] =
        benchmark::Counter((double)state.iterations() * PROPS, benchmark::Counter::kIsRate);
}

void BM_PropsImport(benchmark::State& state) {
    const Fixture& f = Props();
    for (auto _ : state) {
        MapProps* const props =
            PropsImport(kRect, (uint32_t)f.loaded.size(), f.loaded.data(), f.names.c_str(), true);
        if (!props) {
            state.SkipWithError("the block did not import");
            return;
        }
        PropsDestroy(props);
    }
    SetRate(state);
}
BENCHMARK(BM_PropsImport)->Unit(benchmark::kMillisecond);

void BM_PropsBloat(benchmark::State& state) {
    const Fixture& f = Props();
    for (auto _ : state) {
        TArray<uint8_t> out;
        if (!PropsBloat((uint32_t)f.stored.size(), f.stored.data(), f.names.c_str(), nullptr, &out)) {
            state.SkipWithError("the block did not bloat");
            return;
        }
        benchmark::DoNotOptimize(out.Data());
    }
    SetRate(state);
}
BENCHMARK(BM_PropsBloat)->Unit(benchmark::kMillisecond);

} // namespace
