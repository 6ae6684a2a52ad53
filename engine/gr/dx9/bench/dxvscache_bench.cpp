// Generated vertex shaders: what one key costs to generate, to translate to
// GLSL and to make on a GL device; how many programs the draws of a typical
// scene need when they go through the cache, and what selecting the shader
// of a draw costs once the cache holds it.
#include <benchmark/benchmark.h>

#include "engine/gr/dx9/dxglslint.h"
#include "engine/gr/dx9/dxint.h"
#include "engine/gr/dx9/dxvscacheint.h"
#include "engine/gr/dx9/dxvsgenint.h"

#include <cstdint>
#include <set>
#include <vector>

namespace {

constexpr uint32_t RIGID = DXFVF_XYZ | DXFVF_NORMAL | 2 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t SKINNED = DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_NORMAL | 2 << DXFVF_TEXCOUNT_SHIFT;
// The bone palette of a device with 256 constant registers.
constexpr uint32_t MAX_BONES = (256 - DX_VSGEN_MAX_CONST) / 3;
// The stage shaders' state bit of a lit pass.
constexpr uint32_t STATE_DIFFUSE = DX_VSKEY_DIFFUSE >> 8;

constexpr uint32_t Key(uint32_t dirLights, uint32_t pointLights, uint32_t haze, uint32_t style) {
    return dirLights | pointLights << DX_VSKEY_PT_LIGHTS_SHIFT | haze << DX_VSKEY_HAZE_SHIFT | style;
}

struct BenchKey {
    const char* name;
    uint32_t state;
    uint32_t format;
    uint32_t texGenCount;
    uint32_t texGen[2];
};

const BenchKey KEYS[] = {
    {"unlit rigid, no haze", Key(0, 0, 2, 0), RIGID, 1, {0x0}},
    {"1 dir rigid, distance haze", Key(1, 0, 0, DX_VSKEY_DIFFUSE), RIGID, 1, {0x0}},
    {"2 dir 2 pt skinned, height haze, reflection",
     Key(2, 2, 1, DX_VSKEY_DIFFUSE),
     SKINNED,
     2,
     {0x0, 0x2028}},
    {"4 dir 4 pt skinned, height haze, transformed",
     Key(4, 4, 1, DX_VSKEY_DIFFUSE),
     SKINNED,
     2,
     {0x0, 0x8001}},
};
constexpr int64_t KEY_COUNT = sizeof(KEYS) / sizeof(KEYS[0]);

void BM_Generate(benchmark::State& state) {
    const BenchKey& key = KEYS[state.range(0)];
    state.SetLabel(key.name);
    TArray<uint32_t> tokens;
    TArray<DxConstMapEntry> constMap;
    for (auto _ : state) {
        IDxVsGenerate(&tokens, &constMap, key.state, key.format, key.texGenCount, key.texGen, MAX_BONES);
        benchmark::DoNotOptimize(tokens.Data());
    }
    state.counters["tokens"] = (double)tokens.Count();
}
BENCHMARK(BM_Generate)->DenseRange(0, KEY_COUNT - 1)->Unit(benchmark::kMicrosecond);

void BM_GenerateTranslate(benchmark::State& state) {
    const BenchKey& key = KEYS[state.range(0)];
    state.SetLabel(key.name);
    TArray<uint32_t> tokens;
    TArray<DxConstMapEntry> constMap;
    TArray<char> source;
    for (auto _ : state) {
        IDxVsGenerate(&tokens, &constMap, key.state, key.format, key.texGenCount, key.texGen, MAX_BONES);
        DxGlslInfo info = {};
        if (!IDxGlslTranslate(tokens.Data(), tokens.Count(), 0, &source, &info)) {
            state.SkipWithError("the translator refuses the key");
            return;
        }
        benchmark::DoNotOptimize(source.Data());
    }
    state.counters["glsl bytes"] = (double)source.Count();
}
BENCHMARK(BM_GenerateTranslate)->DenseRange(0, KEY_COUNT - 1)->Unit(benchmark::kMicrosecond);

// A device of the GL binding on a small hidden window, with a context that
// holds it, a vertex shader cache without store file and one shader object
// whose pass asks for what the table gives.
class CBenchPassShader final : public DxShader {
public:
    CBenchPassShader(DxContext* context, uint32_t shaderId) : DxShader(context, shaderId) {}
    bool ApplyPass(uint32_t, DxPassBinding*) override { return true; }
    uint32_t GetPassCount() const override { return 1; }
    void GetPassVertexInfo(uint32_t, uint32_t* vertexProgram, uint32_t* stateBits, uint32_t* texCoordCount,
                           const uint32_t** texCoords) const override {
        *vertexProgram = DX_VS_GENERATED;
        *stateBits = m_stateBits;
        *texCoordCount = m_texCoordCount;
        *texCoords = m_texCoords;
    }
    bool IsValid() const override { return true; }

    uint32_t m_stateBits = 0;
    uint32_t m_texCoordCount = 0;
    uint32_t m_texCoords[2] = {0x0, 0x1};
};

struct BenchDevice {
    IDxBinding* binding = nullptr;
    uint32_t window = 0;
    DxContext context{};
    CBenchPassShader* shader = nullptr;

    bool Start() {
        binding = IDxBindCreateGl();
        window = binding ? binding->CreateGameWindow("Vertex shaders", DxRect{0, 0, 64, 64}, nullptr) : 0;
        DxPresentParams params = {};
        params.width = params.height = 64;
        params.format = DXFMT_X8R8G8B8;
        params.backBufferCount = 1;
        params.window = window;
        params.windowed = true;
        if (!window ||
            DxFailed(binding->CreateDevice(0, DXCREATE_HARDWARE_VERTEXPROCESSING, params, &context.device)))
            return false;
        context.maxBones = MAX_BONES;
        context.desc.vsConstants = 256;
        context.shaders.byMaterial.SetCount(1);
        context.shaders.byMaterial.Zero(0, 1);
        shader = new CBenchPassShader(&context, 0);
        return true;
    }
    void NewCache() {
        DropCache();
        context.shaders.vsCache = IDxVsCacheCreate(context.device, nullptr);
    }
    void DropCache() {
        if (context.shaders.vsCache)
            IDxVsCacheDestroy(context.shaders.vsCache);
        context.shaders.vsCache = nullptr;
        context.shaders.vertexShader = nullptr;
        context.shaders.fvf = 0;
    }
    ~BenchDevice() {
        delete shader;
        if (context.device)
            context.device->SetVertexShader(nullptr);
        DropCache();
        if (context.device)
            context.device->Release();
        if (window)
            binding->DestroyGameWindow(window);
    }
};

void BM_GenerateCreate(benchmark::State& state) {
    const BenchKey& key = KEYS[state.range(0)];
    state.SetLabel(key.name);
    BenchDevice device;
    if (!device.Start()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    TArray<uint32_t> tokens;
    TArray<DxConstMapEntry> constMap;
    for (auto _ : state) {
        IDxVsGenerate(&tokens, &constMap, key.state, key.format, key.texGenCount, key.texGen, MAX_BONES);
        IDxVertexShader* shader = nullptr;
        if (DxFailed(device.context.device->CreateVertexShader(tokens.Data(), tokens.Count(), &shader))) {
            state.SkipWithError("the binding refuses the key");
            return;
        }
        shader->Release();
    }
}
BENCHMARK(BM_GenerateCreate)->DenseRange(0, KEY_COUNT - 1)->Unit(benchmark::kMicrosecond);

// One draw as the selection sees it.
struct BenchDraw {
    uint32_t stateBits;
    uint32_t dirLights, pointLights;
    bool fog, heightFog;
    uint32_t drawFlags;
    uint32_t format;
    uint32_t texCoordCount;
};

// The typical draws: lit materials under 0-4 directional and 0-4 point
// lights, unlit ones without lights; distance haze, height haze and draws
// without haze (the sky, the interface's models); rigid and skinned
// vertices; no texture set, one, two.
std::vector<BenchDraw> TypicalDraws() {
    struct Haze {
        bool fog, heightFog;
        uint32_t drawFlags;
    };
    const Haze hazes[] = {{true, false, 0}, {true, true, 0}, {true, false, DX_DRAW_NO_HAZE}};
    std::vector<BenchDraw> draws;
    for (const Haze& haze : hazes)
        for (uint32_t format : {RIGID, SKINNED})
            for (uint32_t words = 0; words <= 2; ++words) {
                draws.push_back({0, 0, 0, haze.fog, haze.heightFog, haze.drawFlags, format, words});
                for (uint32_t dir = 0; dir <= 4; ++dir)
                    for (uint32_t point = 0; point <= 4; ++point)
                        draws.push_back({STATE_DIFFUSE, dir, point, haze.fog, haze.heightFog, haze.drawFlags,
                                         format, words});
            }
    return draws;
}

// One outdoor scene: distance haze but for the sky, one sun, up to four
// torches, rigid and skinned models with one texture set.
std::vector<BenchDraw> OutdoorDraws() {
    std::vector<BenchDraw> draws = {{0, 0, 0, true, false, DX_DRAW_NO_HAZE, RIGID, 1}};
    for (uint32_t format : {RIGID, SKINNED})
        for (uint32_t point = 0; point <= 4; ++point)
            draws.push_back({STATE_DIFFUSE, 1, point, true, false, 0, format, 1});
    return draws;
}

IDxVertexShader* ISelect(BenchDevice* device, const BenchDraw& draw) {
    DxContext& context = device->context;
    context.fog.enabled = draw.fog;
    context.fog.heightEnabled = draw.heightFog;
    device->shader->m_stateBits = draw.stateBits;
    device->shader->m_texCoordCount = draw.texCoordCount;
    uint32_t map[DX_BUILTIN_CONSTANTS];
    IDxShaderSelectVertexShader(&context, 0, draw.drawFlags, 0, draw.format, draw.dirLights, draw.pointLights,
                                nullptr, 0, map);
    return context.shaders.vertexShader;
}

// Every draw of the table through a new cache: the time is what a cold
// start pays; the counters say how many programs the table needs.
void BM_ScenePrograms(benchmark::State& state) {
    const std::vector<BenchDraw> draws = state.range(0) ? OutdoorDraws() : TypicalDraws();
    state.SetLabel(state.range(0) ? "outdoor scene" : "typical draws");
    BenchDevice device;
    if (!device.Start()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    std::set<IDxVertexShader*> programs;
    for (auto _ : state) {
        device.NewCache();
        programs.clear();
        for (const BenchDraw& draw : draws)
            programs.insert(ISelect(&device, draw));
    }
    DxVsCacheStats stats = {};
    IDxVsCacheGetStats(device.context.shaders.vsCache, &stats);
    state.counters["draws"] = (double)draws.size();
    state.counters["entries"] = (double)stats.entries;
    state.counters["programs"] = (double)programs.size();
    state.counters["generations"] = (double)stats.generations;
}
BENCHMARK(BM_ScenePrograms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The per-draw cost once every program is made: the table walked again and
// again, every draw another key than the one before.
void BM_SelectCached(benchmark::State& state) {
    const std::vector<BenchDraw> draws = TypicalDraws();
    BenchDevice device;
    if (!device.Start()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    device.NewCache();
    for (const BenchDraw& draw : draws)
        ISelect(&device, draw);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ISelect(&device, draws[next]));
        next = next + 1 < draws.size() ? next + 1 : 0;
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}
BENCHMARK(BM_SelectCached);

} // namespace
