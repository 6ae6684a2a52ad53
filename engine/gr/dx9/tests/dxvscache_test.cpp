// The vertex shader cache and the shader data store on the fake device: one
// shader per key, keys lowered while the device refuses them, programs shared
// by content with ids reused, and the constant maps of programs.

#include "engine/gr/dx9/dxvscacheint.h"
#include "engine/gr/dx9/dxvsstoreint.h"
#include "engine/gr/dx9/tests/dxfake.h"

#include "engine/gr/grconst.h"

#include "base/rtl/crc.h"

#include "tests/support/testeffect.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t RIGID = DXFVF_XYZ | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t SKINNED = DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t MAX_BONES = 20;
// The message keeps its line end, as the system has it.
constexpr char LOWERED[] = "Failed to create vertex shader, reducing complexity.\n";

uint32_t State(uint32_t dirLights, uint32_t pointLights, uint32_t haze, uint32_t style = 0) {
    return dirLights | pointLights << DX_VSKEY_PT_LIGHTS_SHIFT | haze << DX_VSKEY_HAZE_SHIFT | style;
}

struct Generated {
    std::vector<uint32_t> tokens;
    std::vector<std::pair<uint32_t, uint32_t>> map;
};

Generated Generate(uint32_t state, uint32_t format, const std::vector<uint32_t>& texGen = {}) {
    TArray<uint32_t> tokens;
    TArray<DxConstMapEntry> map;
    IDxVsGenerate(&tokens, &map, state, format, (uint32_t)texGen.size(), texGen.data(), MAX_BONES);
    Generated out;
    out.tokens.assign(tokens.begin(), tokens.end());
    for (const DxConstMapEntry& entry : map)
        out.map.emplace_back(entry.index, entry.reg);
    return out;
}

std::vector<std::pair<uint32_t, uint32_t>> Pairs(const DxConstMap* map) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const DxConstMapEntry& entry : *map)
        pairs.emplace_back(entry.index, entry.reg);
    return pairs;
}

// A program record ("SHAD" chunk) as a precompiled effect hands it over.
std::vector<uint8_t> Record(const TestEffectShader& shader) {
    TestEffect effect;
    effect.shaders.push_back(shader);
    TestEffectLayout layout;
    const std::vector<uint8_t> chunk = TestEffectBuildChunk(effect, &layout);
    const size_t head = layout.shaders[0];
    const size_t bytes = 8 + TestEffectGetWord(chunk, head + 4);
    return std::vector<uint8_t>(chunk.begin() + head, chunk.begin() + head + bytes);
}

// A program of a kind; programs differ by their middle word (the fake
// device reads no instruction).
TestEffectShader Program(uint32_t version, uint32_t word, std::vector<TestEffectConstant> constants = {}) {
    TestEffectShader shader;
    shader.tokens = {version, word, TEST_EFFECT_END_TOKEN};
    shader.constants = std::move(constants);
    return shader;
}

class DxVsCacheTest : public DxDriver {
protected:
    void SetUp() override {
        DxDriver::SetUp();
        m_calls.materialConstRegister = GrMaterialConstRegister;
        m_context = CreateWindowed(320, 200);
        ASSERT_TRUE(m_context && m_context->device);
        m_cache = IDxVsCacheCreate(m_context->device, nullptr);
    }
    void TearDown() override {
        IDxVsCacheDestroy(m_cache);
        DxDriver::TearDown();
    }

    IDxVertexShader* Get(uint32_t state, uint32_t format, const std::vector<uint32_t>& texGen = {},
                         const DxConstMap** map = nullptr) {
        return IDxVsCacheGet(m_cache, map, DX_VS_GENERATED, state, format, (uint32_t)texGen.size(),
                             texGen.data(), MAX_BONES);
    }
    uint32_t Register(const TestEffectShader& shader) {
        const std::vector<uint8_t> record = Record(shader);
        return IDxShaderDataRegister(m_cache, record.data(), (uint32_t)record.size());
    }
    DxVsCacheStats Stats() const {
        DxVsCacheStats stats;
        IDxVsCacheGetStats(m_cache, &stats);
        return stats;
    }

    DxContext* m_context = nullptr;
    DxVsCache* m_cache = nullptr;
};

// A key asked for twice makes one shader, from the generator's own stream
// and map; only the counted coordinate words are part of the key.
TEST_F(DxVsCacheTest, SameKeyMakesOneShader) {
    const uint32_t state = State(2, 1, 1, DX_VSKEY_DIFFUSE);
    const DxConstMap* map = nullptr;
    IDxVertexShader* const shader = Get(state, RIGID, {0}, &map);
    ASSERT_TRUE(shader);
    const Generated expected = Generate(state, RIGID, {0});
    EXPECT_EQ(expected.tokens, FakeShaderTokens(shader));
    EXPECT_EQ(expected.map, Pairs(map));

    const DxConstMap* again = nullptr;
    EXPECT_EQ(shader, Get(state, RIGID, {0}, &again));
    EXPECT_EQ(map, again);
    EXPECT_EQ(1u, m_state.vertexShadersMade);

    // Another coordinate word, another format, another state: new keys.
    EXPECT_NE(shader,
              Get(state, RIGID, {DX_TEXGEN_NORMAL | DX_TEXGEN_SPACE_CAMERA << DX_TEXGEN_SPACE_SHIFT}));
    EXPECT_NE(shader, Get(state, SKINNED, {0}));
    EXPECT_NE(shader, Get(State(2, 1, 2, DX_VSKEY_DIFFUSE), RIGID, {0}));
    EXPECT_EQ(4u, m_state.vertexShadersMade);
    EXPECT_EQ(4u, Stats().entries);
    EXPECT_EQ(4u, Stats().generations);

    // Words past the count are not looked at.
    uint32_t words[2] = {0, 0x1234};
    EXPECT_EQ(shader, IDxVsCacheGet(m_cache, nullptr, DX_VS_GENERATED, state, RIGID, 1, words, MAX_BONES));
    EXPECT_EQ(4u, m_state.vertexShadersMade);
}

// A refused key is lowered: point lights one by one, then directional
// lights, then plain haze; every refusal is logged once, and the entry keeps
// the key it was asked for, so the next request takes the lowered shader.
TEST_F(DxVsCacheTest, RefusedKeyIsLowered) {
    const uint32_t asked = State(1, 3, 1, DX_VSKEY_DIFFUSE);
    const std::vector<uint32_t> tries = {
        asked,
        State(1, 2, 1, DX_VSKEY_DIFFUSE),
        State(1, 1, 1, DX_VSKEY_DIFFUSE),
        State(1, 0, 1, DX_VSKEY_DIFFUSE),
        State(0, 0, 1, DX_VSKEY_DIFFUSE),
        State(0, 0, 2, DX_VSKEY_DIFFUSE),
    };
    std::vector<std::vector<uint32_t>> streams;
    for (uint32_t state : tries)
        streams.push_back(Generate(state, SKINNED).tokens);

    struct Case {
        const char* title;
        size_t accepted; // the try the device takes; tries.size(): none
    };
    const Case cases[] = {{"taken at once", 0},
                          {"two point lights", 1},
                          {"no light", 4},
                          {"plain haze", 5},
                          {"nothing taken", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        IDxVsCacheDestroy(m_cache);
        m_cache = IDxVsCacheCreate(m_context->device, nullptr);
        m_state.vertexShaderOffers.clear();
        m_state.refuseVertexShader = [&](const std::vector<uint32_t>& tokens) {
            return c.accepted == tries.size() || tokens != streams[c.accepted];
        };
        CTestLogCapture log;
        const DxConstMap* map = nullptr;
        IDxVertexShader* const shader = Get(asked, SKINNED, {}, &map);
        const size_t offered = c.accepted < tries.size() ? c.accepted + 1 : tries.size();
        EXPECT_EQ(std::vector<std::vector<uint32_t>>(streams.begin(), streams.begin() + offered),
                  m_state.vertexShaderOffers);
        const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
        EXPECT_EQ(offered - (c.accepted < tries.size()), lines.size());
        for (const auto& line : lines) {
            EXPECT_EQ(2, line.first);
            EXPECT_EQ(LOWERED, line.second);
        }
        if (c.accepted < tries.size()) {
            ASSERT_TRUE(shader);
            EXPECT_EQ(streams[c.accepted], FakeShaderTokens(shader));
            EXPECT_EQ(Generate(tries[c.accepted], SKINNED).map, Pairs(map));
        } else {
            EXPECT_FALSE(shader);
            EXPECT_TRUE(map->Count() == 0);
        }
        // The entry answers the asked key from now on, without another try.
        EXPECT_EQ(shader, Get(asked, SKINNED));
        EXPECT_EQ(offered, m_state.vertexShaderOffers.size());
        EXPECT_TRUE(log.TakeLines().empty());
    }
}

// Byte-identical records of two materials share one id and one pixel
// shader; the last release frees both, and ids come back most recently
// freed first.
TEST_F(DxVsCacheTest, IdenticalProgramsShareOneId) {
    const TestEffectShader pixel = Program(TestEffectPsVersion(2, 0), 1, {{2, 1, "matTint"}});
    const uint32_t first = Register(pixel);
    const uint32_t second = Register(pixel);
    EXPECT_EQ(first, second);
    const uint32_t other = Register(Program(TestEffectPsVersion(2, 0), 2));
    EXPECT_NE(first, other);

    const DxConstMap* map = nullptr;
    IDxPixelShader* const shader = IDxShaderDataGetPixelShader(m_cache, &map, first);
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader, IDxShaderDataGetPixelShader(m_cache, nullptr, second));
    EXPECT_EQ(1u, m_state.pixelShadersMade);

    IDxShaderDataRelease(m_cache, first);
    EXPECT_EQ(shader, IDxShaderDataGetPixelShader(m_cache, nullptr, second));
    const int live = m_state.liveShaders;
    IDxShaderDataRelease(m_cache, second);
    EXPECT_EQ(live - 1, m_state.liveShaders);

    // The freed id goes to the next new program, which makes its own shader.
    const uint32_t next = Register(Program(TestEffectPsVersion(2, 0), 3));
    EXPECT_EQ(first, next);
    IDxPixelShader* const made = IDxShaderDataGetPixelShader(m_cache, nullptr, next);
    ASSERT_TRUE(made);
    EXPECT_EQ(3u, FakeShaderTokens(made)[1]);
    EXPECT_EQ(2u, m_state.pixelShadersMade);

    // Freed in the order A, B: B's id is handed out first.
    const uint32_t a = Register(Program(TestEffectPsVersion(2, 0), 4));
    const uint32_t b = Register(Program(TestEffectPsVersion(2, 0), 5));
    IDxShaderDataRelease(m_cache, a);
    IDxShaderDataRelease(m_cache, b);
    EXPECT_EQ(b, Register(Program(TestEffectPsVersion(2, 0), 6)));
    EXPECT_EQ(a, Register(Program(TestEffectPsVersion(2, 0), 7)));
}

// Programs match by content: a differing name, descriptor or token makes
// another program even with the same token count.
TEST_F(DxVsCacheTest, ProgramsMatchByWholeContent) {
    const uint32_t vs = TestEffectVsVersion(1, 1);
    const uint32_t base = Register(Program(vs, 1, {{4, 1, "matTint"}}));
    const TestEffectShader variants[] = {
        Program(vs, 2, {{4, 1, "matTint"}}),
        Program(vs, 1, {{5, 1, "matTint"}}),
        Program(vs, 1, {{4, 2, "matTint"}}),
        Program(vs, 1, {{4, 1, "matTinT"}}),
        Program(vs, 1),
        Program(TestEffectPsVersion(1, 1), 1, {{4, 1, "matTint"}}),
    };
    std::vector<uint32_t> ids = {base};
    for (const TestEffectShader& variant : variants) {
        const uint32_t id = Register(variant);
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), id));
        ids.push_back(id);
    }
    EXPECT_EQ(base, Register(Program(vs, 1, {{4, 1, "matTint"}})));
}

// A vertex program's entries go with its last release: the same program
// registered again gets a fresh shader.
TEST_F(DxVsCacheTest, ReleasingVertexProgramDestroysItsEntries) {
    const TestEffectShader program = Program(TestEffectVsVersion(1, 1), 9, {{0, 4, "grWorldViewProj"}});
    const uint32_t id = Register(program);
    Register(program);
    IDxVertexShader* const shader = IDxVsCacheGet(m_cache, nullptr, id, 0, 0, 0, nullptr, MAX_BONES);
    ASSERT_TRUE(shader);
    // The other key words do not matter for a program.
    EXPECT_EQ(shader, IDxVsCacheGet(m_cache, nullptr, id, State(3, 3, 1), RIGID, 2, nullptr, MAX_BONES));
    EXPECT_EQ(1u, m_state.vertexShadersMade);
    const int live = m_state.liveShaders;

    IDxShaderDataRelease(m_cache, id);
    EXPECT_EQ(live, m_state.liveShaders);
    IDxShaderDataRelease(m_cache, id);
    EXPECT_EQ(live - 1, m_state.liveShaders);
    EXPECT_EQ(0u, Stats().entries);

    EXPECT_EQ(id, Register(program));
    EXPECT_TRUE(IDxVsCacheGet(m_cache, nullptr, id, 0, 0, 0, nullptr, MAX_BONES));
    EXPECT_EQ(2u, m_state.vertexShadersMade);
    EXPECT_EQ(0u, Stats().generations);
}

// A program's map names built-in constants by number and the layer's named
// constants behind them, sorted by number; vertex and pixel programs alike.
TEST_F(DxVsCacheTest, ProgramConstantMaps) {
    const uint32_t named = GrMaterialConstRegister("vsCacheTint", 1);
    const std::vector<TestEffectConstant> constants = {{8, 1, "vsCacheTint"}, {0, 4, "grWorldViewProj"}};
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {DX_CONST_WORLD_VIEW_PROJ, 0 | 4 << 16},
        {DX_BUILTIN_CONSTANTS + named, 8 | 1 << 16},
    };
    const uint32_t vertex = Register(Program(TestEffectVsVersion(1, 1), 1, constants));
    const DxConstMap* map = nullptr;
    ASSERT_TRUE(IDxVsCacheGet(m_cache, &map, vertex, 0, 0, 0, nullptr, MAX_BONES));
    EXPECT_EQ(expected, Pairs(map));

    const uint32_t pixel = Register(Program(TestEffectPsVersion(2, 0), 1, constants));
    ASSERT_TRUE(IDxShaderDataGetPixelShader(m_cache, &map, pixel));
    EXPECT_EQ(expected, Pairs(map));

    // Equal numbers keep their record order.
    const uint32_t twice = Register(Program(TestEffectPsVersion(2, 0), 2,
                                            {{9, 1, "grTime"}, {3, 1, "grWorldViewProj"}, {1, 1, "grTime"}}));
    ASSERT_TRUE(IDxShaderDataGetPixelShader(m_cache, &map, twice));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{DX_CONST_WORLD_VIEW_PROJ, 3 | 1 << 16},
                                                          {DX_CONST_TIME, 9 | 1 << 16},
                                                          {DX_CONST_TIME, 1 | 1 << 16}}),
              Pairs(map));
}

using DxVsCacheDeathTest = DxVsCacheTest;

TEST_F(DxVsCacheDeathTest, WrongUseIsFatal) {
    const uint32_t vertex = Register(Program(TestEffectVsVersion(1, 1), 1));
    const uint32_t pixel = Register(Program(TestEffectPsVersion(1, 1), 1));
    const uint32_t words[8] = {};
    EXPECT_DEATH(IDxVsCacheGet(m_cache, nullptr, DX_VS_GENERATED, 0, RIGID, 8, words, MAX_BONES),
                 "texGenCount < arrsize\\(key.texGen\\)");
    EXPECT_DEATH(IDxShaderDataGetPixelShader(m_cache, nullptr, vertex), "ptr->isPixelShader");
    EXPECT_DEATH(IDxShaderDataGetPixelShader(m_cache, nullptr, 7),
                 "pixelShaderId < m_shaderData.Count\\(\\)");
    EXPECT_DEATH(IDxVsCacheGet(m_cache, nullptr, pixel, 0, 0, 0, nullptr, MAX_BONES),
                 "!vsData->isPixelShader");
    EXPECT_DEATH(IDxVsCacheGet(m_cache, nullptr, 7, 0, 0, 0, nullptr, MAX_BONES), "data");
    EXPECT_DEATH(IDxShaderDataRelease(m_cache, 7), "ptr");
}

// Programs come from material files: one the device refuses is answered
// with no shader (logged once, never tried again), so that the material
// falls back to its stages instead of ending the program.
TEST_F(DxVsCacheTest, RefusedProgramsAnswerNoShader) {
    const uint32_t vertex = Register(Program(TestEffectVsVersion(1, 1), 1));
    const uint32_t pixel = Register(Program(TestEffectPsVersion(1, 1), 1));
    m_state.refuseVertexShader = [](const std::vector<uint32_t>&) { return true; };
    m_state.refusePixelShader = [](const std::vector<uint32_t>&) { return true; };
    CTestLogCapture log;
    for (int time = 0; time < 2; ++time) {
        const DxConstMap* map = nullptr;
        EXPECT_FALSE(IDxVsCacheGet(m_cache, &map, vertex, 0, 0, 0, nullptr, MAX_BONES));
        EXPECT_FALSE(IDxShaderDataGetPixelShader(m_cache, &map, pixel));
    }
    EXPECT_EQ(1u, m_state.vertexShaderOffers.size());
    EXPECT_EQ(1u, m_state.pixelShaderOffers.size());
    const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(2, lines[0].first);
    EXPECT_EQ(2, lines[1].first);
}

// A key whose built-in constants do not fit below the bone palette (seven
// lights of each kind and seven transformed coordinate sets) is lowered like
// one the device refuses, never a fatal end.
TEST_F(DxVsCacheTest, KeyOverTheConstantRegistersIsLowered) {
    const std::vector<uint32_t> words(7, DX_TEXGEN_TRANSFORM_3D);
    const uint32_t format = DXFVF_XYZ | DXFVF_NORMAL | 7u << DXFVF_TEXCOUNT_SHIFT;
    CTestLogCapture log;
    const DxConstMap* map = nullptr;
    ASSERT_TRUE(Get(State(7, 7, 1, DX_VSKEY_DIFFUSE), format, words, &map));
    EXPECT_GT(Stats().generations, 1u);
    EXPECT_FALSE(log.TakeLines().empty());
    for (const DxConstMapEntry& entry : *map)
        EXPECT_LE((entry.reg & 0xFFFF) + (entry.reg >> 16), DX_VSGEN_MAX_CONST);
}

// The context's cache comes with the first state initialisation and goes,
// with every shader it made, when the shader objects go.
TEST_F(DxVsCacheTest, ContextCacheFollowsShaderObjects) {
    ASSERT_TRUE(m_context->shaders.vsCache);
    const int live = m_state.liveShaders;
    IDxVertexShader* const shader = IDxVsCacheGet(m_context->shaders.vsCache, nullptr, DX_VS_GENERATED,
                                                  State(1, 0, 0), RIGID, 0, nullptr, MAX_BONES);
    ASSERT_TRUE(shader);
    m_context->shaders.vertexShader = shader;
    m_context->shaders.fvf = RIGID;
    EXPECT_EQ(live + 1, m_state.liveShaders);
    IDxShaderDestroyAll(m_context);
    EXPECT_FALSE(m_context->shaders.vsCache);
    EXPECT_FALSE(m_context->shaders.vertexShader);
    EXPECT_EQ(0u, m_context->shaders.fvf);
    EXPECT_EQ(live, m_state.liveShaders);
    IDxStateInit(m_context);
    EXPECT_TRUE(m_context->shaders.vsCache);
}

// ---------------------------------------------------------------------------
// The store file

// Caches over one store file, with the programs of a few keys, one of them
// lowered by the device.
class DxVsStoreTest : public DxVsCacheTest {
protected:
    void SetUp() override {
        DxVsCacheTest::SetUp();
        m_path = TestTempPath(TestUniqueName("ShaderCache", ".dat"));
        m_widePath = TestWidePath(m_path);
        // Two point lights are more than this device takes.
        m_refused = Generate(LOWERED_KEY, RIGID).tokens;
        m_state.refuseVertexShader = [this](const std::vector<uint32_t>& tokens) {
            return tokens == m_refused;
        };
    }
    void TearDown() override {
        IDxVsCacheDestroy(m_store);
        DxVsCacheTest::TearDown();
    }

    static constexpr uint32_t TAG = 0x51;
    static constexpr uint32_t LOWERED_KEY = 1 | 2 << DX_VSKEY_PT_LIGHTS_SHIFT | DX_VSKEY_DIFFUSE;
    struct Key {
        uint32_t state, format;
        std::vector<uint32_t> texGen;
    };
    const std::vector<Key> m_keys = {
        {State(1, 0, 1, DX_VSKEY_DIFFUSE),
         RIGID,
         {0, DX_TEXGEN_NORMAL | DX_TEXGEN_SPACE_CAMERA << DX_TEXGEN_SPACE_SHIFT}},
        {LOWERED_KEY, RIGID, {}},
        {State(2, 0, 2, DX_VSKEY_DIFFUSE | DX_VSKEY_WRAPPED), SKINNED, {0}},
    };

    // A cache over the store file (the last one made goes first).
    void Open() {
        IDxVsCacheDestroy(m_store);
        m_store = IDxVsCacheCreate(m_context->device, m_widePath.c_str(), TAG);
    }
    void Close() {
        IDxVsCacheDestroy(m_store);
        m_store = nullptr;
    }
    // Every key's shader tokens and map.
    std::vector<Generated> Draw() {
        std::vector<Generated> out;
        for (const Key& key : m_keys) {
            const DxConstMap* map = nullptr;
            IDxVertexShader* const shader =
                IDxVsCacheGet(m_store, &map, DX_VS_GENERATED, key.state, key.format,
                              (uint32_t)key.texGen.size(), key.texGen.data(), MAX_BONES);
            EXPECT_TRUE(shader);
            out.push_back(Generated{shader ? FakeShaderTokens(shader) : std::vector<uint32_t>{}, Pairs(map)});
        }
        return out;
    }
    DxVsCacheStats StoreStats() const {
        DxVsCacheStats stats;
        IDxVsCacheGetStats(m_store, &stats);
        return stats;
    }
    // A file written by a first run.
    std::vector<uint8_t> WriteStore() {
        Open();
        m_drawn = Draw();
        Close();
        const std::string bytes = TestReadFile(m_path);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    void Put(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(TestWriteFile(m_path, std::string(bytes.begin(), bytes.end())));
    }
    // The head's checksum made right again after a change to the entries.
    static void FixChecksum(std::vector<uint8_t>* bytes) {
        const size_t payload = bytes->size() - DX_VS_STORE_HEAD_BYTES;
        TestEffectSetWord(bytes, 20, (uint32_t)payload);
        TestEffectSetWord(bytes, 24, CrcCompute(0, bytes->data() + DX_VS_STORE_HEAD_BYTES, payload));
    }

    std::string m_path;
    std::u16string m_widePath;
    std::vector<uint32_t> m_refused;
    std::vector<Generated> m_drawn;
    DxVsCache* m_store = nullptr;
};

// A second run on the same file makes the same shaders, lowered one
// included, without generating anything or asking the device to refuse
// again, and leaves the file as it was.
TEST_F(DxVsStoreTest, StoreSurvivesRestart) {
    EXPECT_FALSE(TestFileExists(m_path));
    const std::vector<uint8_t> file = WriteStore();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Generate(State(1, 1, 0, DX_VSKEY_DIFFUSE), RIGID).tokens, m_drawn[1].tokens);

    CTestLogCapture log;
    m_state.vertexShaderOffers.clear();
    Open();
    EXPECT_EQ(3u, StoreStats().storeEntries);
    const std::vector<Generated> again = Draw();
    for (size_t i = 0; i < m_keys.size(); ++i) {
        EXPECT_EQ(m_drawn[i].tokens, again[i].tokens) << i;
        EXPECT_EQ(m_drawn[i].map, again[i].map) << i;
    }
    EXPECT_EQ(0u, StoreStats().generations);
    EXPECT_EQ(3u, StoreStats().storeHits);
    EXPECT_EQ(3u, m_state.vertexShaderOffers.size());
    EXPECT_FALSE(StoreStats().storeDirty);
    Close();
    EXPECT_TRUE(log.TakeLines().empty());
    const std::string after = TestReadFile(m_path);
    EXPECT_EQ(std::string(file.begin(), file.end()), after);

    // Keys the store lacks (another palette size too) are generated and
    // added to the file.
    Open();
    EXPECT_TRUE(IDxVsCacheGet(m_store, nullptr, DX_VS_GENERATED, m_keys[0].state, m_keys[0].format,
                              (uint32_t)m_keys[0].texGen.size(), m_keys[0].texGen.data(), MAX_BONES + 1));
    EXPECT_EQ(1u, StoreStats().generations);
    EXPECT_EQ(4u, StoreStats().storeEntries);
    Close();
    Open();
    EXPECT_EQ(4u, StoreStats().storeEntries);
}

// A stored program that the device now refuses is generated and lowered
// again, and the lowered one replaces it in the file.
TEST_F(DxVsStoreTest, RefusedStoredProgramIsRegenerated) {
    WriteStore();
    const std::vector<uint32_t> stored = m_drawn[0].tokens;
    m_refused = stored;
    Open();
    CTestLogCapture log;
    const Key& key = m_keys[0];
    IDxVertexShader* const shader = IDxVsCacheGet(m_store, nullptr, DX_VS_GENERATED, key.state, key.format,
                                                  (uint32_t)key.texGen.size(), key.texGen.data(), MAX_BONES);
    ASSERT_TRUE(shader);
    EXPECT_NE(stored, FakeShaderTokens(shader));
    EXPECT_EQ(2u, StoreStats().generations);
    EXPECT_EQ(1u, log.CountLines(LOWERED));
    EXPECT_TRUE(StoreStats().storeDirty);
    const std::vector<uint32_t> lowered = FakeShaderTokens(shader);
    Close();
    Open();
    m_state.vertexShaderOffers.clear();
    IDxVertexShader* const again = IDxVsCacheGet(m_store, nullptr, DX_VS_GENERATED, key.state, key.format,
                                                 (uint32_t)key.texGen.size(), key.texGen.data(), MAX_BONES);
    ASSERT_TRUE(again);
    EXPECT_EQ(lowered, FakeShaderTokens(again));
    EXPECT_EQ(0u, StoreStats().generations);
    EXPECT_EQ(1u, m_state.vertexShaderOffers.size());
}

// A damaged, foreign or outdated file is dropped whole with one line in the
// log, nothing of it is used, and it is rewritten from what this run makes.
TEST_F(DxVsStoreTest, DamagedStoreIsDiscardedAndRewritten) {
    const std::vector<uint8_t> good = WriteStore();
    ASSERT_GT(good.size(), 100u);
    // The first entry: key words at 28, two coordinate words, then the
    // token count and the tokens, the map count and the map.
    const size_t tokenCountPos = 28 + 16 + 8;
    const size_t tokenCount = TestEffectGetWord(good, tokenCountPos);
    const size_t mapCountPos = tokenCountPos + 4 + 4 * tokenCount;
    const size_t firstPair = mapCountPos + 4;
    using Change = std::function<void(std::vector<uint8_t>*)>;
    struct Case {
        const char* title;
        Change change;
        const char* message;
    };
    const char* damaged = "Discarding damaged vertex shader store.";
    const char* foreign = "Discarding the vertex shader store of another generator or device.";
    const Case cases[] = {
        {"empty", [](auto* b) { b->clear(); }, damaged},
        {"cut in the head", [](auto* b) { b->resize(10); }, damaged},
        {"cut in an entry", [](auto* b) { b->pop_back(); }, damaged},
        {"a byte more", [](auto* b) { b->push_back(0); }, damaged},
        {"flipped token bit", [&](auto* b) { (*b)[tokenCountPos + 9] ^= 0x10; }, damaged},
        {"flipped checksum", [](auto* b) { (*b)[24] ^= 1; }, damaged},
        {"magic", [](auto* b) { TestEffectSetWord(b, 0, 0x5356534C); }, damaged},
        {"version", [](auto* b) { TestEffectSetWord(b, 4, DX_VS_STORE_VERSION + 1); }, foreign},
        {"generator", [](auto* b) { (*b)[8] ^= 0x40; }, foreign},
        {"device", [](auto* b) { TestEffectSetWord(b, 12, TAG + 1); }, foreign},
        {"entry count", [](auto* b) { TestEffectSetWord(b, 16, 0xFFFFFFFF); }, damaged},
        {"one entry less", [](auto* b) { TestEffectSetWord(b, 16, 2); }, damaged},
        {"coordinate count",
         [](auto* b) {
             TestEffectSetWord(b, 28 + 12, 8);
             FixChecksum(b);
         },
         damaged},
        {"palette",
         [](auto* b) {
             TestEffectSetWord(b, 28 + 8, 1000);
             FixChecksum(b);
         },
         damaged},
        {"token count",
         [&](auto* b) {
             TestEffectSetWord(b, tokenCountPos, 0x40000000);
             FixChecksum(b);
         },
         damaged},
        {"no end token",
         [&](auto* b) {
             TestEffectSetWord(b, mapCountPos - 4, 0);
             FixChecksum(b);
         },
         damaged},
        {"pixel program",
         [&](auto* b) {
             TestEffectSetWord(b, tokenCountPos + 4, 0xFFFF0200);
             FixChecksum(b);
         },
         damaged},
        {"map count",
         [&](auto* b) {
             TestEffectSetWord(b, mapCountPos, 55);
             FixChecksum(b);
         },
         damaged},
        {"named constant",
         [&](auto* b) {
             TestEffectSetWord(b, firstPair, DX_BUILTIN_CONSTANTS);
             FixChecksum(b);
         },
         damaged},
        {"register past the palette",
         [&](auto* b) {
             TestEffectSetWord(b, firstPair + 4, (DX_VSGEN_MAX_CONST + 3 * MAX_BONES) | 1 << 16);
             FixChecksum(b);
         },
         damaged},
        {"no register",
         [&](auto* b) {
             TestEffectSetWord(b, firstPair + 4, 4);
             FixChecksum(b);
         },
         damaged},
        {"same key twice",
         [&](auto* b) {
             const size_t entryEnd = firstPair + 8 * TestEffectGetWord(*b, mapCountPos);
             b->insert(b->end(), b->begin() + 28, b->begin() + entryEnd);
             TestEffectSetWord(b, 16, 4);
             FixChecksum(b);
         },
         damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<uint8_t> bytes = good;
        c.change(&bytes);
        Put(bytes);
        CTestLogCapture log;
        Open();
        const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(2, lines[0].first);
        EXPECT_EQ(c.message, lines[0].second);
        EXPECT_EQ(0u, StoreStats().storeEntries);
        EXPECT_TRUE(StoreStats().storeDirty);
        // Nothing of it is used: every key is generated again, the same as
        // the first run made them.
        const std::vector<Generated> drawn = Draw();
        for (size_t i = 0; i < m_keys.size(); ++i)
            EXPECT_EQ(m_drawn[i].tokens, drawn[i].tokens) << i;
        EXPECT_EQ(4u, StoreStats().generations);
        Close();
        EXPECT_EQ(std::string(good.begin(), good.end()), TestReadFile(m_path));
        // The key this device takes only lowered was lowered again.
        EXPECT_EQ(std::vector<std::string>{LOWERED}, log.TakeTexts());
    }
}

// A missing file is quiet; a file that cannot be written is logged and
// changes nothing else.
TEST_F(DxVsStoreTest, MissingAndUnwritableFiles) {
    m_path = TestTempPath(TestUniqueName("missing", "")) + "/ShaderCache.dat";
    m_widePath = TestWidePath(m_path);
    CTestLogCapture log;
    Open();
    EXPECT_TRUE(log.TakeLines().empty());
    EXPECT_FALSE(StoreStats().storeDirty);
    Draw();
    Close();
    EXPECT_EQ(1u, log.CountLines("Cannot write the vertex shader store"));
    EXPECT_FALSE(TestFileExists(m_path));

    // A run that generates nothing writes nothing.
    m_path = TestTempPath(TestUniqueName("ShaderCache", ".dat"));
    m_widePath = TestWidePath(m_path);
    Open();
    Close();
    EXPECT_FALSE(TestFileExists(m_path));
}

// The context's cache keeps its store in the user's cache folder, closed to
// other users, and drops the one an earlier program left in the base folder.
TEST_F(DxVsStoreTest, ContextStoreInTheCacheFolder) {
    const std::string folder = std::string(getenv("XDG_CACHE_HOME")) + "/Kestrune";
    const std::string path = folder + "/ShaderCache.dat";
    const std::string old = TestBaseFolder() + "/ShaderCache.dat";
    std::remove(path.c_str());
    TestWriteFile(old, "an old store");
    IDxShaderDestroyAll(m_context);
    IDxStateInit(m_context);
    ASSERT_TRUE(IDxVsCacheGet(m_context->shaders.vsCache, nullptr, DX_VS_GENERATED, State(1, 0, 0), RIGID, 0,
                              nullptr, MAX_BONES));
    IDxShaderDestroyAll(m_context);
    EXPECT_TRUE(TestFileExists(path));
    EXPECT_FALSE(TestFileExists(old));
    EXPECT_EQ(0700u, TestFileMode(folder));
    EXPECT_EQ(0600u, TestFileMode(path));
    IDxStateInit(m_context);
    ASSERT_TRUE(IDxVsCacheGet(m_context->shaders.vsCache, nullptr, DX_VS_GENERATED, State(1, 0, 0), RIGID, 0,
                              nullptr, MAX_BONES));
    DxVsCacheStats stats;
    IDxVsCacheGetStats(m_context->shaders.vsCache, &stats);
    EXPECT_EQ(1u, stats.storeHits);
    EXPECT_EQ(0u, stats.generations);
}

} // namespace
