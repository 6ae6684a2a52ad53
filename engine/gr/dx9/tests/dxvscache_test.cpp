// The vertex shader cache and the shader data store on the fake device: one
// shader per key, keys lowered while the device refuses them, programs shared
// by content with ids reused, and the constant maps of programs.

#include "engine/gr/dx9/dxvscacheint.h"
#include "engine/gr/dx9/tests/dxfake.h"

#include "engine/gr/grconst.h"

#include "tests/support/testeffect.h"
#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t RIGID = DXFVF_XYZ | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t SKINNED = DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;
constexpr uint32_t MAX_BONES = 20;
constexpr char LOWERED[] = "Failed to create vertex shader, reducing complexity.";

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
            EXPECT_EQ(0u, line.second.find(LOWERED)) << line.second;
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
    // A precompiled program the device refuses cannot be drawn any other way.
    m_state.refuseVertexShader = [](const std::vector<uint32_t>&) { return true; };
    EXPECT_DEATH(IDxVsCacheGet(m_cache, nullptr, vertex, 0, 0, 0, nullptr, MAX_BONES), "FAILED");
}

// The context's cache comes with the first state initialisation and goes,
// with every shader it made, when the shader objects go.
TEST_F(DxVsCacheTest, ContextCacheFollowsShaderObjects) {
    ASSERT_TRUE(m_context->vsCache);
    const int live = m_state.liveShaders;
    IDxVertexShader* const shader = IDxVsCacheGet(m_context->vsCache, nullptr, DX_VS_GENERATED,
                                                  State(1, 0, 0), RIGID, 0, nullptr, MAX_BONES);
    ASSERT_TRUE(shader);
    m_context->currentVertexShader = shader;
    m_context->currentFvf = RIGID;
    EXPECT_EQ(live + 1, m_state.liveShaders);
    IDxShaderDestroyAll(m_context);
    EXPECT_FALSE(m_context->vsCache);
    EXPECT_FALSE(m_context->currentVertexShader);
    EXPECT_EQ(0u, m_context->currentFvf);
    EXPECT_EQ(live, m_state.liveShaders);
    IDxStateInit(m_context);
    EXPECT_TRUE(m_context->vsCache);
}

} // namespace
