// A map's worth of props: the import of 10,000 loaded props, and the bloat
// of 10,000 stored props over 50 model files whose collision streams give
// each a walkable layer and a ground outline; and a frame of 5,000 props in
// view, their view lists and their main pass. The rate counts props per
// second of CPU time.

#include "engine/map/props/props.h"
#include "engine/map/props/propsint.h"

#include "base/rtl/core/handle.h"
#include "base/services/riff.h"
#include "engine/map/mapvis.h"
#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/modeltex.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testbytes.h"
#include "tests/support/testmodel.h"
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

// 5,000 props of the demo box on a 71 x 71 grid 300 units apart around the
// camera, every block of every visibility mask seen: each is listed and
// drawn every frame.
constexpr uint32_t VIEW_PROPS = 5000;
constexpr uint32_t VIEW_SIDE = 71;
const PropsRect kViewRect = {-12288, -12288, 12288, 12288};

class CViewFrame {
public:
    CViewFrame() {
        m_device = grtest::CreateDevice();
        grtest::GetDriver().keepRecords = false;
        // The box's textures are not in any archive here: the models draw
        // without waiting for them.
        ModelSetImmediateTextures(1);
        MapVisReset();
        const TestModel& box = TestModelFind("box");
        m_box = TestMakeFile(TestUniqueName("benchbox", "mdl"),
                             std::string((const char*)box.files.bloated.data(), box.files.bloated.size()));
        m_props = PropsCreate(kViewRect);
        for (uint32_t i = 0; i < VIEW_PROPS; ++i) {
            PropsRecord record = {};
            record.position = {-10500.0f + 300.0f * (float)(i % VIEW_SIDE),
                               -10500.0f + 300.0f * (float)(i / VIEW_SIDE), 0};
            record.up = {0, 0, -1};
            record.forward = {0, 1, 0};
            record.scale = 1;
            IPropsAdd(m_props, record, m_box.c_str(), nullptr);
        }
    }
    ~CViewFrame() {
        PropsDestroy(m_props);
        ModelSetImmediateTextures(0);
        HandleClose((HHandle)m_device);
    }

    // The camera of frame f: moving a unit a frame, looking north and down.
    void UpdateView(uint32_t frame) {
        const float x = (float)(frame % 100);
        PropsUpdateView(m_props, {x, -600, -400}, {x, 0, 0}, 1e9f);
    }
    void Render(uint32_t frame) {
        m_models.Clear();
        PropsRender(m_props, false, 1.0f / 60.0f, frame, &m_models, nullptr);
    }
    uint32_t MainCount() const { return m_props->mainList.Count(); }
    uint32_t ModelCount() const { return m_models.Count(); }

private:
    HGrDevice m_device = nullptr;
    std::u16string m_box;
    MapProps* m_props = nullptr;
    TArray<HGrModel> m_models{4096};
};

void SetViewRate(benchmark::State& state) {
    state.counters["props"] =
        benchmark::Counter((double)state.iterations() * VIEW_PROPS, benchmark::Counter::kIsRate);
}

void BM_PropsUpdateView(benchmark::State& state) {
    CViewFrame frame;
    uint32_t f = 1;
    for (auto _ : state)
        frame.UpdateView(++f);
    if (frame.MainCount() != VIEW_PROPS)
        state.SkipWithError("not every prop was listed");
    SetViewRate(state);
}
BENCHMARK(BM_PropsUpdateView)->Unit(benchmark::kMicrosecond);

// The main pass after the lists of its frame: the first frame, which makes
// the models, is not timed.
void BM_PropsRender(benchmark::State& state) {
    CViewFrame frame;
    uint32_t f = 1;
    frame.UpdateView(f);
    frame.Render(f);
    for (auto _ : state) {
        ++f;
        frame.Render(f);
    }
    if (frame.ModelCount() < VIEW_PROPS)
        state.SkipWithError("not every prop was drawn");
    SetViewRate(state);
}
BENCHMARK(BM_PropsRender)->Unit(benchmark::kMillisecond);

} // namespace
