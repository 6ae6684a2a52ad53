// Draw batches over the fake device: the entry order by vertex format and
// group, runs of multi-pass materials, depth states, lights, fog, pixel and
// vertex constants, clip planes and the matrix helpers; and one batch drawn
// by the real binding on headless GL and read back.

#include "engine/gr/dx9/tests/dxfake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr uint32_t MODEL = 0x77;
constexpr uint32_t FRUSTUM = 4;
constexpr uint32_t TEXTURE_SET = 6;

// A material's shader whose passes the test gives; it logs each pass asked for.
class CTestShader final : public DxShader {
public:
    CTestShader(DxContext* context, uint32_t shaderId, std::vector<DxPassBinding> passes,
                std::vector<std::pair<uint32_t, uint32_t>>* log)
        : DxShader(context, shaderId), m_passes(std::move(passes)), m_log(log) {}
    bool ApplyPass(uint32_t pass, DxPassBinding* binding) override {
        m_log->push_back({m_shaderId, pass});
        *binding = m_passes.at(pass);
        return pass != m_failingPass;
    }
    uint32_t m_failingPass = ~0u; // a pass the device cannot take
    uint32_t GetPassCount() const override { return (uint32_t)m_passes.size(); }
    void GetPassVertexInfo(uint32_t pass, uint32_t* vertexProgram, uint32_t* stateBits,
                           uint32_t* texCoordCount, const uint32_t** texCoords) const override {
        *vertexProgram = DDI_INVALID_ID;
        // A generated vertex shader that writes the lit diffuse colour.
        *stateBits = DX_VSKEY_DIFFUSE >> 8;
        *texCoordCount = m_passes.at(pass).texCoordCount;
        *texCoords = m_passes.at(pass).texCoords;
    }
    bool IsValid() const override { return !m_passes.empty(); }

private:
    std::vector<DxPassBinding> m_passes;
    std::vector<std::pair<uint32_t, uint32_t>>* m_log;
};

// The layer's side of a batch: frustum matrices, model matrices, texture
// transforms and device constants.
struct FakeBatchLayer {
    float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::vector<float> matrices = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> texTransforms; // 4 floats per coordinate
    std::vector<float> deviceConstants;
    std::vector<float> texMatrices; // 16 floats per coordinate
    std::vector<int32_t> texMatrixLayers, texMatrixProjective;
    std::vector<uint32_t> textureIds = {100, 101, 102};
    uint32_t frustumReads = 0;
};
FakeBatchLayer* g_batch;

void FakeFrustumGetMatrices(uint32_t, float view[4][4], float projection[4][4], float eye[3]) {
    ++g_batch->frustumReads;
    memcpy(view, g_batch->view, sizeof(g_batch->view));
    memcpy(projection, g_batch->projection, sizeof(g_batch->projection));
    eye[0] = 1;
    eye[1] = 2;
    eye[2] = 3;
}
void FakeModelGetMatrices(uint32_t, uint32_t, uint32_t* count, const float** matrices) {
    *count = (uint32_t)g_batch->matrices.size() / 16;
    *matrices = g_batch->matrices.data();
}
void FakeModelGetTexTransforms(uint32_t, uint32_t, const int32_t[], float** out) {
    *out = g_batch->texTransforms.data();
}
void FakeModelGetTexMatrices(uint32_t, uint32_t count, const int32_t layers[], const int32_t projective[],
                             float** out) {
    g_batch->texMatrixLayers.assign(layers, layers + count);
    g_batch->texMatrixProjective.assign(projective, projective + count);
    *out = g_batch->texMatrices.data();
}
void FakeDeviceGetConstants(uint32_t, uint32_t* count, const float** constants) {
    *count = (uint32_t)g_batch->deviceConstants.size() / 4;
    *constants = g_batch->deviceConstants.data();
}
void FakeTextureSetGet(uint32_t, uint32_t* count, const uint32_t** ids) {
    *count = (uint32_t)g_batch->textureIds.size();
    *ids = g_batch->textureIds.data();
}

// Writes a batch: the head, then nested records.
class CBatchWriter {
public:
    explicit CBatchWriter(uint32_t ambient = 0) {
        Append(Record(DDI_CMD_DRAW_BATCH, DdiCmdDrawBatch{ambient, 0}));
    }
    CBatchWriter& Material(uint32_t id, uint32_t flags = 0) {
        Append(Record(DDI_CMD_BATCH_MATERIAL, DdiCmdBatchMaterial{id, flags}));
        return *this;
    }
    CBatchWriter& Textures(uint32_t id) {
        Append(Record(DDI_CMD_BATCH_TEXTURES, DdiCmdBatchTextures{id, 0.5f}));
        return *this;
    }
    CBatchWriter& Dynaset(const DdiCmdDrawEntry& entry) {
        Append(Record(DDI_CMD_DRAW_DYNASET, entry));
        return *this;
    }
    std::vector<uint8_t> Done() {
        DdiCmdDrawBatch head = DdiReadPayload<DdiCmdDrawBatch>(m_bytes.data());
        head.batchBytes = (uint32_t)m_bytes.size();
        DdiWritePayload(m_bytes.data(), head);
        return m_bytes;
    }

private:
    void Append(const std::vector<uint8_t>& record) {
        m_bytes.insert(m_bytes.end(), record.begin(), record.end());
    }
    std::vector<uint8_t> m_bytes;
};

// An item of a dynaset: dynaset ids are chosen so that each item's draw
// shows which one it was (its vertex count).
DdiCmdDrawEntry Item(uint32_t dynasetId, uint32_t order = 0, uint32_t flags = 0, uint32_t lightMask = 0) {
    DdiCmdDrawEntry entry = {};
    entry.modelId = MODEL;
    entry.setId = dynasetId;
    entry.frustumId = FRUSTUM;
    entry.drawFlags = flags;
    entry.color = 0x80FF4000;
    entry.order = order;
    entry.lightMask = lightMask;
    return entry;
}

uint32_t BitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class DxBatches : public DxDriver {
protected:
    void SetUp() override {
        DxDriver::SetUp();
        g_geometry = &m_geometry;
        g_batch = &m_layer2;
        FakeGeometryCallbacks(&m_calls);
        m_calls.frustumGetMatrices = FakeFrustumGetMatrices;
        m_calls.modelGetMatrices = FakeModelGetMatrices;
        m_calls.modelGetTexTransforms = FakeModelGetTexTransforms;
        m_calls.modelGetTexMatrices = FakeModelGetTexMatrices;
        m_calls.deviceGetConstants = FakeDeviceGetConstants;
        m_calls.textureSetGet = FakeTextureSetGet;
        m_context = CreateWindowed(64, 64);
        ASSERT_TRUE(m_context && m_context->device);
        m_state.stateCalls.clear();
    }
    void TearDown() override {
        DxDriver::TearDown();
        g_geometry = nullptr;
        g_batch = nullptr;
    }
    // A dynaset of three indices whose vertex count names it.
    uint32_t Dynaset(uint32_t name, uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL) {
        m_geometry.dynasets[name] = FakeDynaset{fvf, name, name ? 3u : 0u, 0};
        return name;
    }
    CTestShader* Shader(uint32_t id, std::vector<DxPassBinding> passes) {
        TArray<DxShader*>& shaders = m_context->shaders.byMaterial;
        if (shaders.Count() <= id) {
            const uint32_t old = shaders.Count();
            shaders.SetCount(id + 1);
            shaders.Zero(old, id + 1 - old);
        }
        return new CTestShader(m_context, id, std::move(passes), &m_passLog);
    }
    uint32_t Draw(CBatchWriter& batch) {
        const std::vector<uint8_t> bytes = batch.Done();
        return IDxDrawBatch(m_context, bytes.data());
    }
    // The items drawn, by the vertex count that names them.
    std::vector<uint32_t> Drawn() const {
        std::vector<uint32_t> names;
        for (const FakeDraw& draw : m_state.draws)
            names.push_back(draw.vertexCount);
        return names;
    }
    // The render state's value on the device: the last one sent, else what
    // a new device holds.
    uint32_t DeviceState(uint32_t state, uint32_t initial) const {
        uint32_t value = initial;
        for (const FakeStateCall& call : m_state.stateCalls) {
            if (call.kind == FAKE_STATE_RENDER && call.state == state)
                value = call.value;
        }
        return value;
    }
    uint32_t CountStateCalls(uint32_t state) const {
        uint32_t count = 0;
        for (const FakeStateCall& call : m_state.stateCalls)
            count += call.kind == FAKE_STATE_RENDER && call.state == state;
        return count;
    }
    void SetLight(uint32_t slot, uint32_t type, float ambient) {
        // The layer writes colours red first.
        const DdiCmdSetLight cmd = {slot, type, {0.3f, 0.2f, 0.1f}, {ambient, 0, 0}, {1, 2, 3}, 0, 50};
        EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_LIGHT, cmd)));
    }

    // A clip plane at y = 1 keeping y > 1, and a batch of one dynaset of
    // three under a material of one pass.
    void ClipAboveY1(CBatchWriter* batch) {
        m_context->clipPlaneList.SetCount(1);
        m_context->clipPlaneList[0] = DxPlane{0, 1, 0, -1};
        m_context->clipPlanes = 1;
        Shader(1, {DxPassBinding{}});
        batch->Material(1).Dynaset(Item(Dynaset(3)));
    }

    FakeGeometry m_geometry;
    FakeBatchLayer m_layer2;
    DxContext* m_context = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> m_passLog; // {material, pass}
};

const DxPassBinding ONE_PASS = {};

// A pass of two samplers without textures whose coordinates have the
// words and transforms given (arrays that outlive the pass).
DxPassBinding TwoCoordinatePass(const uint32_t coords[2], const uint32_t transforms[2], uint32_t passFlags) {
    static const uint32_t slots[2] = {DDI_INVALID_ID, DDI_INVALID_ID};
    DxPassBinding pass = {};
    pass.samplerCount = 2;
    pass.textureSlots = slots;
    pass.texCoordCount = 2;
    pass.texCoords = coords;
    pass.transforms = transforms;
    pass.passFlags = passFlags;
    return pass;
}

// Inside a group, entries are chained by vertex format (three formats keep
// a chain each, the rest share the fourth); groups keep their order.
TEST_F(DxBatches, EntriesAreGroupedByVertexFormatInsideEachGroup) {
    constexpr uint32_t P = GR_FVF_POSITION;
    const uint32_t formats[] = {P, P | GR_FVF_NORMAL, P | GR_FVF_DIFFUSE, P | GR_FVF_TEXCOORD0,
                                P | GR_FVF_NORMAL | GR_FVF_TEXCOORD0};
    struct Placed {
        uint32_t format; // index into formats
        uint32_t group;
    };
    struct Case {
        const char* title;
        std::vector<Placed> items; // item i is dynaset 3 + i
        std::vector<uint32_t> drawn;
    };
    const Case cases[] = {
        {"five formats: the fourth and fifth share slot 3 in their order",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 0}, {3, 0}},
         {3, 8, 4, 5, 6, 7, 9}},
        {"a new group flushes the chains",
         {{0, 0}, {1, 0}, {0, 0}, {1, 1}, {0, 1}, {1, 1}},
         {3, 5, 4, 6, 8, 7}},
        {"one format keeps the order", {{2, 0}, {2, 0}, {2, 0}}, {3, 4, 5}},
    };
    Shader(1, {ONE_PASS});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        m_state.draws.clear();
        CBatchWriter batch;
        batch.Material(1);
        for (uint32_t i = 0; i < c.items.size(); ++i)
            batch.Dynaset(Item(Dynaset(3 + i, formats[c.items[i].format]), c.items[i].group));
        EXPECT_EQ(DDI_RESULT_OK, Draw(batch));
        EXPECT_EQ(c.drawn, Drawn());
    }
}

// A two-pass material draws its run in pass 0, then again in pass 1 over
// the first pass's depth, nearer by the depth bias; the next material
// starts its own run.
TEST_F(DxBatches, AMultiPassMaterialDrawsItsRunPassByPass) {
    Shader(1, {ONE_PASS, ONE_PASS});
    Shader(2, {ONE_PASS});
    CBatchWriter batch;
    batch.Material(1, DX_MATERIAL_DEPTH_BIAS)
        .Dynaset(Item(Dynaset(3)))
        .Dynaset(Item(Dynaset(4)))
        .Dynaset(Item(Dynaset(5)))
        .Material(2)
        .Dynaset(Item(Dynaset(6)));
    EXPECT_EQ(DDI_RESULT_OK, Draw(batch));
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5, 3, 4, 5, 6}), Drawn());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {1, 1}, {2, 0}}), m_passLog);

    // Pass 1 tests equal depth with bias -1/65535; material 2 is back at 0.
    std::vector<FakeStateCall> depth;
    for (const FakeStateCall& call : m_state.stateCalls) {
        if (call.kind == FAKE_STATE_RENDER && (call.state == DXRS_ZFUNC || call.state == DXRS_DEPTHBIAS))
            depth.push_back(call);
    }
    EXPECT_EQ(
        (std::vector<FakeStateCall>{Rs(DXRS_ZFUNC, DXCMP_EQUAL), Rs(DXRS_DEPTHBIAS, BitsOf(-1.0f / 65535.0f)),
                                    Rs(DXRS_ZFUNC, DXCMP_LESSEQUAL), Rs(DXRS_DEPTHBIAS, 0)}),
        depth);
    EXPECT_EQ(7u, m_geometry.counters[GR_COUNTER_DRAW_CALLS]);
    EXPECT_EQ(2u, m_geometry.counters[GR_COUNTER_MATERIALS]);
    EXPECT_EQ(3u, m_geometry.counters[GR_COUNTER_MATERIAL_PASSES]);
}

// A later pass the shader cannot apply ends the material's run: its
// entries are not drawn over again from pass 0.
TEST_F(DxBatches, AFailingLaterPassEndsTheRun) {
    Shader(1, {ONE_PASS, ONE_PASS, ONE_PASS})->m_failingPass = 1;
    Shader(2, {ONE_PASS});
    CBatchWriter batch;
    batch.Material(1)
        .Dynaset(Item(Dynaset(3)))
        .Dynaset(Item(Dynaset(4)))
        .Dynaset(Item(Dynaset(5)))
        .Material(2)
        .Dynaset(Item(Dynaset(6)));
    EXPECT_EQ(DDI_RESULT_OK, Draw(batch));
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5, 6}), Drawn());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {1, 1}, {2, 0}}), m_passLog);
}

// Entries without vertices and materials without passes are skipped; the
// batch ends with nothing of it left bound.
TEST_F(DxBatches, EmptyEntriesAndMaterialsWithoutPassesAreSkipped) {
    Shader(1, {ONE_PASS});
    Shader(2, {});
    CBatchWriter batch;
    batch.Material(1)
        .Dynaset(Item(Dynaset(0)))
        .Dynaset(Item(Dynaset(3)))
        .Material(2)
        .Dynaset(Item(Dynaset(4)));
    EXPECT_EQ(DDI_RESULT_OK, Draw(batch));
    EXPECT_EQ((std::vector<uint32_t>{3}), Drawn());
    EXPECT_EQ(nullptr, m_state.stream);
    EXPECT_EQ(nullptr, m_state.indexBuffer);
    EXPECT_FALSE(m_context->buffers.inBatch);
    EXPECT_EQ(nullptr, m_context->drawState.materialRecord);
    EXPECT_EQ(DDI_INVALID_ID, m_context->drawState.frustumId);
    ASSERT_FALSE(m_state.pixelShaders.empty());
    EXPECT_EQ(nullptr, m_state.pixelShaders.back());

    // A batch of nothing draws nothing and answers 0.
    m_state.draws.clear();
    CBatchWriter empty;
    EXPECT_EQ(DDI_RESULT_OK, Draw(empty));
    EXPECT_TRUE(m_state.draws.empty());
}

// The driver failing inside a draw skips the rest of the batch and asks for
// a reset; so does every batch until the reset.
TEST_F(DxBatches, AnInternalDriverErrorSkipsTheRestAndAsksForAReset) {
    Shader(1, {ONE_PASS});
    m_state.drawResult = DXERR_DRIVER_INTERNAL;
    CBatchWriter batch;
    batch.Material(1).Dynaset(Item(Dynaset(3))).Dynaset(Item(Dynaset(4)));
    EXPECT_EQ(DDI_RESULT_SKIPPED, Draw(batch));
    EXPECT_EQ(1u, m_state.draws.size());
    EXPECT_TRUE(m_context->needReset);
    m_state.drawResult = DX_OK;
    EXPECT_EQ(DDI_RESULT_SKIPPED, Draw(batch));
    EXPECT_EQ(1u, m_state.draws.size());
}

// The ambient colour is a render state sent only when it changes.
TEST_F(DxBatches, TheAmbientColourIsSentWhenItChanges) {
    Shader(1, {ONE_PASS});
    for (uint32_t ambient : {0x00102030u, 0x00102030u, 0x00405060u}) {
        CBatchWriter batch(ambient);
        batch.Material(1).Dynaset(Item(Dynaset(3)));
        Draw(batch);
    }
    EXPECT_EQ(2u, CountStateCalls(DXRS_AMBIENT));
    EXPECT_EQ(0x00405060u, DeviceState(DXRS_AMBIENT, 0));
}

// Depth function, depth write and depth test from the material, the pass
// and the item.
TEST_F(DxBatches, DepthStatesFollowMaterialPassAndItemFlags) {
    struct Case {
        const char* title;
        uint32_t materialFlags, passFlags, itemFlags;
        bool depthDisabled;
        uint32_t func, write, test;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, false, DXCMP_LESSEQUAL, 1, 1},
        {"depth disabled", 0, 0, 0, true, DXCMP_ALWAYS, 0, 1},
        {"material: no depth test", 0x80, 0, 0, false, DXCMP_LESSEQUAL, 1, 0},
        {"pass: no depth test", 0, 0x20, 0, false, DXCMP_LESSEQUAL, 1, 0},
        {"material: no depth write", 0x100, 0, 0, false, DXCMP_LESSEQUAL, 0, 1},
        {"pass: no depth write", 0, 0x40, 0, false, DXCMP_LESSEQUAL, 0, 1},
        {"material 0x800000", 0x800000, 0, 0, false, DXCMP_LESSEQUAL, 0, 1},
        {"material 0x2000000", 0x2000000, 0, 0, false, DXCMP_LESSEQUAL, 0, 1},
        {"0x4000000 without 0x400000", 0x4000000, 0, 0, false, DXCMP_LESSEQUAL, 0, 1},
        {"0x4000000 with 0x400000", 0x4400000, 0, 0, false, DXCMP_LESSEQUAL, 1, 1},
        {"0x4400000, sorted item", 0x4400000, 0, 0x40000, false, DXCMP_LESSEQUAL, 0, 1},
        {"item: depth equal", 0, 0, 0x4, false, DXCMP_EQUAL, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        IDxShaderRelease(m_context, 1);
        DxPassBinding pass = {};
        pass.passFlags = c.passFlags;
        Shader(1, {pass});
        m_context->depthDisabled = c.depthDisabled;
        CBatchWriter batch;
        batch.Material(1, c.materialFlags).Dynaset(Item(Dynaset(3), 0, c.itemFlags));
        Draw(batch);
        EXPECT_EQ(c.func, DeviceState(DXRS_ZFUNC, DXCMP_LESSEQUAL));
        EXPECT_EQ(c.write, DeviceState(DXRS_ZWRITEENABLE, 1));
        EXPECT_EQ(c.test, DeviceState(DXRS_ZENABLE, 1));
    }
}

// Later passes test equal depth unless the pass or the item keeps
// less-or-equal.
TEST_F(DxBatches, LaterPassesTestEqualDepthUnlessKeptLessOrEqual) {
    struct Case {
        uint32_t passFlags, itemFlags, func;
    };
    const Case cases[] = {{0, 0, DXCMP_EQUAL}, {0x10, 0, DXCMP_LESSEQUAL}, {0, 0x40, DXCMP_LESSEQUAL}};
    for (const Case& c : cases) {
        IDxShaderRelease(m_context, 1);
        DxPassBinding later = {};
        later.passFlags = c.passFlags;
        Shader(1, {ONE_PASS, later});
        CBatchWriter batch;
        batch.Material(1).Dynaset(Item(Dynaset(3), 0, c.itemFlags));
        Draw(batch);
        EXPECT_EQ(c.func, DeviceState(DXRS_ZFUNC, DXCMP_LESSEQUAL)) << c.passFlags << " " << c.itemFlags;
    }
}

// Set light keeps the colours red first, the range scale and a bounded range.
TEST_F(DxBatches, SetLightStoresColoursRangeScaleAndABoundedRange) {
    const DdiCmdSetLight cmd = {31, DX_LIGHT_OMNI, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {1, 2, 3},
                                7,  1e30f};
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_LIGHT, cmd)));
    const DxLight& light = m_context->lights[31];
    EXPECT_EQ(DX_LIGHT_OMNI, light.type);
    EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.3f, 0}),
              std::vector<float>(light.diffuse, light.diffuse + 4));
    EXPECT_EQ((std::vector<float>{0.4f, 0.5f, 0.6f, 0}),
              std::vector<float>(light.ambient, light.ambient + 4));
    EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(light.position, light.position + 3));
    EXPECT_EQ(32.0f / 1e30f, light.rangeScale);
    EXPECT_EQ(1e19f, light.range);
}

// Lights of a lit item: omni lights take the eight highest-numbered of its
// mask, directional lights (unless the item ignores them) their own eight;
// the ambient sum has every light of the mask.
TEST_F(DxBatches, LightsTakeTheHighestSlotsAndEveryAmbientCounts) {
    for (uint32_t slot = 0; slot < 10; ++slot)
        SetLight(slot, DX_LIGHT_OMNI, 0.01f);
    SetLight(12, DX_LIGHT_DIRECTIONAL, 0.5f);
    Shader(1, {ONE_PASS});
    struct Case {
        const char* title;
        uint32_t materialFlags, itemFlags, fvf;
        std::vector<uint32_t> points, dirs;
        float ambient;
    };
    const std::vector<uint32_t> eightHighest = {9, 8, 7, 6, 5, 4, 3, 2};
    const uint32_t plain = GR_FVF_POSITION | GR_FVF_NORMAL;
    const Case cases[] = {
        {"lit", DX_MATERIAL_LIT, 0, plain, eightHighest, {12}, 0.6f},
        {"directional ignored", DX_MATERIAL_LIT, DX_ITEM_NO_DIRECTIONAL, plain, eightHighest, {}, 0.6f},
        {"unlit", 0, 0, plain, {}, {}, 0},
        {"vertex colours", DX_MATERIAL_LIT, 0, plain | GR_FVF_DIFFUSE, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CBatchWriter batch;
        batch.Material(1, c.materialFlags).Dynaset(Item(Dynaset(3, c.fvf), 0, c.itemFlags, 0x13FF));
        Draw(batch);
        const DxDrawState& selected = m_context->drawState;
        EXPECT_EQ(c.points, std::vector<uint32_t>(selected.pointLights,
                                                  selected.pointLights + selected.pointLightCount));
        EXPECT_EQ(c.dirs,
                  std::vector<uint32_t>(selected.dirLights, selected.dirLights + selected.dirLightCount));
        EXPECT_FLOAT_EQ(c.ambient, selected.ambientSum[0]);
    }
}

// Fog is on only with a non-zero end at or beyond its start; switching it
// off keeps the old values. Height fog likewise, unless the device's
// compatibility flags refuse it.
TEST_F(DxBatches, FogAndHeightFogFollowTheirRanges) {
    struct Case {
        float start, end;
        bool enabled;
    };
    const Case cases[] = {{10, 0, false}, {-5, 0, false}, {0, 100, true}, {50, 10, false}, {20, 20, true}};
    for (const Case& c : cases) {
        Exec(Record(DDI_CMD_SET_FOG, DdiCmdSetFog{0xFF336699, c.start, c.end, 0}));
        EXPECT_EQ(c.enabled, m_context->fog.enabled) << c.start << " " << c.end;
    }
    Exec(Record(DDI_CMD_SET_FOG, DdiCmdSetFog{0xFF336699, 20, 120, 0}));
    Exec(Record(DDI_CMD_SET_FOG, DdiCmdSetFog{0xFF000000, 0, 0, 0}));
    EXPECT_FALSE(m_context->fog.enabled);
    EXPECT_EQ((std::vector<float>{20, 120, 0.01f, 1.2f}),
              std::vector<float>(m_context->fog.range, m_context->fog.range + 4));
    EXPECT_EQ((std::vector<float>{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}),
              std::vector<float>(m_context->fog.color, m_context->fog.color + 4));
    EXPECT_EQ(0xFF336699u, m_context->fog.colorArgb);

    Exec(Record(DDI_CMD_SET_FOG_HEIGHT, DdiCmdSetFogHeight{10, 30, 0}));
    EXPECT_TRUE(m_context->fog.heightEnabled);
    EXPECT_EQ((std::vector<float>{10, 0.025f, 0.05f, 1.5f}),
              std::vector<float>(m_context->fog.height, m_context->fog.height + 4));
    Exec(Record(DDI_CMD_SET_FOG_HEIGHT, DdiCmdSetFogHeight{30, 30, 0}));
    EXPECT_FALSE(m_context->fog.heightEnabled);
    m_context->desc.compatFlags |= COMPAT_NO_FOG_HEIGHT;
    Exec(Record(DDI_CMD_SET_FOG_HEIGHT, DdiCmdSetFogHeight{10, 30, 0}));
    EXPECT_FALSE(m_context->fog.heightEnabled);
}

// Fog is switched per item: off for items that ask for none and while the
// layer's fog is off.
TEST_F(DxBatches, FogIsSwitchedPerItem) {
    Shader(1, {ONE_PASS});
    Exec(Record(DDI_CMD_SET_FOG, DdiCmdSetFog{0xFF336699, 0, 100, 0}));
    CBatchWriter batch;
    batch.Material(1)
        .Dynaset(Item(Dynaset(3)))
        .Dynaset(Item(Dynaset(4), 0, DX_ITEM_NO_FOG))
        .Dynaset(Item(Dynaset(5)));
    Draw(batch);
    std::vector<uint32_t> fog;
    for (const FakeStateCall& call : m_state.stateCalls) {
        if (call.kind == FAKE_STATE_RENDER && call.state == DXRS_FOGENABLE)
            fog.push_back(call.value);
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 1}), fog);
}

// Pixel constants of a pass: named ones from the item's table, else the
// device's, else zero; built-in ones from lights, colour and fog.
TEST_F(DxBatches, PixelConstantsComeFromTheItemTheDeviceOrZero) {
    TArray<DxConstMapEntry> map;
    for (const DxConstMapEntry& entry : std::vector<DxConstMapEntry>{
             {DX_BUILTIN_CONSTANTS + 3, 0}, // in the item's table
             {DX_BUILTIN_CONSTANTS + 1, 1}, // a device constant
             {DX_BUILTIN_CONSTANTS + 9, 2}, // nowhere: zero
             {DX_CONST_MODEL_COLOR, 3},
             {DX_CONST_HAZE_COLOR, 4},
             {DX_CONST_LIGHT_AMBIENT, 5},
             {DX_CONST_LIGHT_DIR_DIR0, 6},
             {DX_CONST_TIME, 7},            // not a pixel constant: untouched
             {DX_BUILTIN_CONSTANTS + 7, 9}, // above the cache
         })
        map.Add(entry);
    DxPassBinding pass = {};
    pass.constantMap = &map;
    Shader(1, {pass});
    SetLight(0, DX_LIGHT_DIRECTIONAL, 0.25f);
    Exec(Record(DDI_CMD_SET_FOG, DdiCmdSetFog{0xFF336699, 0, 100, 0}));
    m_layer2.deviceConstants = {0, 0, 0, 0, 5, 6, 7, 8};
    const DxNamedConstant constants[] = {{0, {9, 9, 9, 9}}, {3, {1, 2, 3, 4}}, {7, {-1, -2, -3, -4}}};
    for (float& value : m_context->states.psConstants[2])
        value = 42;
    for (float& value : m_context->states.psConstants[7])
        value = 42;

    DdiCmdDrawEntry item = Item(Dynaset(3), 0, 0, 0x1);
    item.constants = constants;
    item.constantCount = 3;
    CBatchWriter batch;
    batch.Material(1, DX_MATERIAL_LIT).Dynaset(item);
    Draw(batch);

    const auto reg = [&](uint32_t r) {
        return std::vector<float>(m_context->states.psConstants[r], m_context->states.psConstants[r] + 4);
    };
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), reg(0));
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), reg(1));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), reg(2));
    EXPECT_EQ((std::vector<float>{1, 0x40 / 255.0f, 0, 0x80 / 255.0f}), reg(3));
    EXPECT_EQ((std::vector<float>{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}), reg(4));
    EXPECT_EQ((std::vector<float>{0.25f, 0, 0, 0}), reg(5));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0}), reg(6));
    EXPECT_EQ((std::vector<float>{42, 42, 42, 42}), reg(7));
    bool sentNine = false;
    for (const auto& call : m_state.psConstantCalls)
        sentNine |= call.first == 9 && call.second == std::vector<float>{-1, -2, -3, -4};
    EXPECT_TRUE(sentNine);
}

// Vertex constants of registers 0-52 are sent only when a bit changed; a
// range reaching past them, and pixel registers past 7, always go.
TEST_F(DxBatches, ConstantCachesSendOnlyChanges) {
    const float a[4] = {1, 2, 3, 4};
    const float negativeZero[4] = {-0.0f, 0, 0, 0};
    const float zero[4] = {};
    std::vector<float> range(16, 7.0f);
    auto& vs = m_state.vsConstantCalls;
    vs.clear();
    IDxSetVertexConstant(m_context, 5 | 1u << 16, a);
    IDxSetVertexConstant(m_context, 5 | 1u << 16, a);
    EXPECT_EQ(1u, vs.size());
    IDxSetVertexConstant(m_context, DX_NO_REGISTER, a);
    EXPECT_EQ(1u, vs.size());
    // Compared bit for bit: -0 differs from 0.
    IDxSetVertexConstant(m_context, 6, zero);
    IDxSetVertexConstant(m_context, 6, negativeZero);
    EXPECT_EQ(2u, vs.size());
    // A range is sent whole when any register differs; capped by the values.
    IDxSetVertexConstantRange(m_context, 10 | 4u << 16, range.data(), 16);
    IDxSetVertexConstantRange(m_context, 10 | 4u << 16, range.data(), 16);
    ASSERT_EQ(3u, vs.size());
    EXPECT_EQ(16u, vs.back().all.size());
    range[13] = 8;
    IDxSetVertexConstantRange(m_context, 10 | 9u << 16, range.data(), 16);
    ASSERT_EQ(4u, vs.size());
    EXPECT_EQ(10u, vs.back().start);
    EXPECT_EQ(16u, vs.back().all.size());
    // Past register 52, or reaching past it: always sent.
    IDxSetVertexConstantRange(m_context, 53 | 3u << 16, range.data(), 12);
    IDxSetVertexConstantRange(m_context, 53 | 3u << 16, range.data(), 12);
    IDxSetVertexConstantRange(m_context, 51 | 4u << 16, range.data(), 16);
    IDxSetVertexConstantRange(m_context, 51 | 4u << 16, range.data(), 16);
    EXPECT_EQ(8u, vs.size());

    auto& ps = m_state.psConstantCalls;
    ps.clear();
    IDxSetPixelConstant(m_context, 3, a);
    IDxSetPixelConstant(m_context, 3, a);
    // Compared as floats: -0 equals 0.
    IDxSetPixelConstant(m_context, 4, negativeZero);
    IDxSetPixelConstant(m_context, 8, a);
    IDxSetPixelConstant(m_context, 8, a);
    EXPECT_EQ(3u, ps.size());
}

using Matrix = std::array<std::array<float, 4>, 4>;

Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix out;
    IDxMatrixMultiply((float(*)[4])out.data(), (const float(*)[4])a.data(), (const float(*)[4])b.data());
    return out;
}
Matrix Inverse(const Matrix& m) {
    Matrix out;
    IDxMatrixInverse((float(*)[4])out.data(), (const float(*)[4])m.data());
    return out;
}

TEST(DxMatrix, ProductInverseTransposeAndScale) {
    const Matrix m = {{{2, 0, 0, 0}, {0, 4, 0, 0}, {1, 0, 1, 0}, {3, 5, 7, 1}}};
    const Matrix identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Matrix product = Product(m, Inverse(m));
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(identity[r][c], product[r][c], 1e-6f) << r << c;
    }
    // Row-major, a x b: rows of a against columns of b.
    const Matrix translate = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}};
    EXPECT_EQ((std::array<float, 4>{13, 25, 37, 1}), Product(m, translate)[3]);
    // In place.
    Matrix t = m;
    IDxMatrixTranspose((float(*)[4])t.data(), (const float(*)[4])t.data());
    EXPECT_EQ((std::array<float, 4>{0, 4, 0, 5}), t[1]);
    const float v[4] = {1, -2, 3, 0.5f};
    float scaled[4];
    IDxVectorScale(scaled, v, 2);
    EXPECT_EQ((std::vector<float>{2, -4, 6, 1}), std::vector<float>(scaled, scaled + 4));
}

// The inverse by Gauss-Jordan elimination with partial pivoting in long
// double; false for a singular matrix.
bool ReferenceInverse(const Matrix& m, std::array<std::array<long double, 4>, 4>* out) {
    long double a[4][8] = {};
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            a[r][c] = m[r][c];
        a[r][4 + r] = 1;
    }
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t pivot = c;
        for (uint32_t r = c + 1; r < 4; ++r) {
            if (fabsl(a[r][c]) > fabsl(a[pivot][c]))
                pivot = r;
        }
        if (a[pivot][c] == 0)
            return false;
        std::swap(a[c], a[pivot]);
        const long double inv = 1 / a[c][c];
        for (long double& v : a[c])
            v *= inv;
        for (uint32_t r = 0; r < 4; ++r) {
            const long double f = a[r][c];
            if (r == c || f == 0)
                continue;
            for (uint32_t k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t c = 0; c < 4; ++c)
            (*out)[r][c] = a[r][4 + c];
    }
    return true;
}

// Mirrored and small-scale matrices invert as a careful reference does;
// only singular ones give the zero matrix.
TEST(DxMatrix, InverseMatchesADoublePrecisionReference) {
    struct Case {
        const char* title;
        Matrix m;
        bool invertible;
    };
    const float s = 1e-3f;
    static const Case kCases[] = {
        {"mirrored in x", {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, true},
        {"mirrored view", {{{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {5, -2, 10, 1}}}, true},
        {"scaled by 1e-3", {{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 1}}}, true},
        {"small-scale projection",
         {{{1.5f * s, 0, 0, 0}, {0, 2 * s, 0, 0}, {0, 0, 1.01f * s, s}, {0, 0, -0.1f * s, 0}}},
         true},
        {"mirrored projection",
         {{{-1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0.25f, 0, 1.01f, 1}, {0, 0, -0.1f, 0}}},
         true},
        {"singular", {{{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, false},
        {"zero row", {{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, false},
        {"projection of no depth", {{{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}}, false},
    };
    for (const Case& c : kCases) {
        Matrix out;
        out[0][0] = 99;
        const bool inverted = IDxMatrixInverse((float(*)[4])out.data(), (const float(*)[4])c.m.data());
        EXPECT_EQ(c.invertible, inverted) << c.title;
        std::array<std::array<long double, 4>, 4> reference = {};
        const bool referenceInverted = ReferenceInverse(c.m, &reference);
        if (!c.invertible) {
            EXPECT_EQ(Matrix{}, out) << c.title;
            continue;
        }
        ASSERT_TRUE(referenceInverted) << c.title;
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t k = 0; k < 4; ++k) {
                const long double want = reference[r][k];
                EXPECT_NEAR((double)want, out[r][k], 1e-6 * (1 + fabsl(want))) << c.title << r << k;
            }
        }
    }
}

// The camera of the clip plane tests: a turned, moved view and a projection
// whose inverse exists.
constexpr float CLIP_VIEW[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {5, -2, 10, 1}};
constexpr float CLIP_PROJECTION[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -0.1f, 0}};

// The point (x, y, z) through a view x projection, in clip space.
std::array<float, 4> ClipPoint(const Matrix& viewProjection, float x, float y, float z) {
    const float point[4] = {x, y, z, 1};
    std::array<float, 4> out = {};
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t i = 0; i < 4; ++i)
            out[c] += point[i] * viewProjection[i][c];
    }
    return out;
}

// A user clip plane becomes the projection's near plane: points on it land
// at clip depth 0, points on its kept side in front.
TEST_F(DxBatches, AClipPlaneBecomesTheNearPlane) {
    const float(&view)[4][4] = CLIP_VIEW;
    const float(&projection)[4][4] = CLIP_PROJECTION;
    memcpy(m_layer2.view, view, sizeof(view));
    memcpy(m_layer2.projection, projection, sizeof(projection));
    CBatchWriter batch;
    ClipAboveY1(&batch);
    Draw(batch);
    Matrix selected;
    memcpy(selected.data(), m_context->drawState.viewProjection, sizeof(selected));
    const auto clip = [&](float x, float y, float z) { return ClipPoint(selected, x, y, z); };
    EXPECT_NEAR(0.0f, clip(3, 1, -4)[2], 1e-4f);
    EXPECT_NEAR(0.0f, clip(-7, 1, 2)[2], 1e-4f);
    EXPECT_GT(clip(3, 2, -4)[2], 0.0f);
    EXPECT_LT(clip(3, 0, -4)[2], 0.0f);
    // x and y are the frustum's own.
    float plain[4] = {};
    const float point[4] = {3, 2, -4, 1};
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t i = 0; i < 4; ++i) {
            float vp = 0;
            for (uint32_t k = 0; k < 4; ++k)
                vp += view[i][k] * projection[k][c];
            plain[c] += point[i] * vp;
        }
    }
    EXPECT_NEAR(plain[0], clip(3, 2, -4)[0], 1e-4f);
    EXPECT_NEAR(plain[3], clip(3, 2, -4)[3], 1e-4f);
    EXPECT_EQ(1u, m_layer2.frustumReads);
}

// A mirrored view (a reflection) with a clip plane draws the mirror image
// of the unmirrored picture: x flips, the plane's depth and w stay. Only a
// view and projection with no inverse leave the plane out.
TEST_F(DxBatches, AMirroredViewKeepsItsClipPlane) {
    const float(&view)[4][4] = CLIP_VIEW;
    const float(&projection)[4][4] = CLIP_PROJECTION;
    CBatchWriter batch;
    ClipAboveY1(&batch);
    const auto drawn = [&](const float v[4][4], const float p[4][4]) {
        memcpy(m_layer2.view, v, sizeof(m_layer2.view));
        memcpy(m_layer2.projection, p, sizeof(m_layer2.projection));
        Draw(batch);
        Matrix out;
        memcpy(out.data(), m_context->drawState.viewProjection, sizeof(out));
        return out;
    };
    const auto clip = ClipPoint;
    const Matrix plain = drawn(view, projection);
    float mirroredView[4][4];
    memcpy(mirroredView, view, sizeof(view));
    for (auto& row : mirroredView)
        row[0] = -row[0];
    const Matrix mirrored = drawn(mirroredView, projection);
    static const float kPoints[][3] = {{3, 1, -4}, {3, 2, -4}, {-7, 5, 2}, {1, 0.5f, 6}};
    for (const auto& p : kPoints) {
        const std::array<float, 4> a = clip(plain, p[0], p[1], p[2]);
        const std::array<float, 4> b = clip(mirrored, p[0], p[1], p[2]);
        EXPECT_NEAR(-a[0], b[0], 1e-4f) << p[0] << p[1] << p[2];
        EXPECT_NEAR(a[1], b[1], 1e-4f);
        EXPECT_NEAR(a[2], b[2], 1e-4f);
        EXPECT_NEAR(a[3], b[3], 1e-4f);
    }
    // The plane y = 1 still sits at depth 0 and the kept side in front.
    EXPECT_NEAR(0.0f, clip(mirrored, 3, 1, -4)[2], 1e-4f);
    EXPECT_GT(clip(mirrored, 3, 2, -4)[2], 0.0f);

    // A projection that flattens depth has no inverse: the draw keeps its
    // own view x projection, unclipped, instead of collapsing.
    const float flat[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    Matrix expected;
    IDxMatrixMultiply((float(*)[4])expected.data(), view, flat);
    EXPECT_EQ(expected, drawn(view, flat));
}

// Bump-environment stages get the model's 2x2 perturbation matrices as
// their stage states; a perturbation past 1 is the layer's fault.
TEST_F(DxBatches, BumpEnvironmentStagesGetTheModelsMatrices) {
    static const uint32_t coords[2] = {0, 0};
    static const uint32_t transforms[2] = {DDI_INVALID_ID, 0x100 | 3};
    Shader(1, {TwoCoordinatePass(coords, transforms, DX_PASS_PROJECTIVE_TRANSFORM)});
    m_layer2.texTransforms = {9, 9, 9, 9, 0.5f, -0.25f, 0.125f, 1};
    CBatchWriter batch;
    batch.Material(1).Dynaset(Item(Dynaset(3)));
    Draw(batch);
    std::vector<FakeStateCall> bump;
    for (const FakeStateCall& call : m_state.stateCalls) {
        if (call.kind == FAKE_STATE_STAGE && call.state >= DXTSS_BUMPENVMAT00 &&
            call.state <= DXTSS_BUMPENVMAT11)
            bump.push_back(call);
    }
    EXPECT_EQ((std::vector<FakeStateCall>{
                  Tss(1, DXTSS_BUMPENVMAT00, BitsOf(0.5f)), Tss(1, DXTSS_BUMPENVMAT01, BitsOf(-0.25f)),
                  Tss(1, DXTSS_BUMPENVMAT10, BitsOf(0.125f)), Tss(1, DXTSS_BUMPENVMAT11, BitsOf(1.0f))}),
              bump);

    m_layer2.texTransforms = {9, 9, 9, 9, 1.5f, 0, 0, 1};
    EXPECT_DEATH(Draw(batch), "fabs\\(perturbMatrix\\[coord\\]\\[0\\]\\[0\\]\\) <= 1.0f");
}

// A texture layer beyond the set, and a light slot of no known type, are
// the layer's faults.
TEST_F(DxBatches, BadLayersAndLightTypesAreFatal) {
    static const uint32_t slots[1] = {5};
    DxPassBinding pass = {};
    pass.samplerCount = 1;
    pass.textureSlots = slots;
    Shader(1, {pass});
    Shader(2, {ONE_PASS});
    CBatchWriter textured;
    textured.Material(1).Textures(TEXTURE_SET).Dynaset(Item(Dynaset(3)));
    EXPECT_DEATH(Draw(textured), "layer < layerCount");
    m_context->lights[4].type = 7;
    CBatchWriter lit;
    lit.Material(2, DX_MATERIAL_LIT).Dynaset(Item(Dynaset(3), 0, 0, 1u << 4));
    EXPECT_DEATH(Draw(lit), "light.type == GR_LIGHT_DIRECTIONAL");
}

// The built-in vertex constants of a lit draw, where the vertex shader's map
// places them: lights, transforms (transposed), colour, haze and time.
TEST_F(DxBatches, BuiltInVertexConstantsReachTheRegistersOfTheMap) {
    SetLight(3, DX_LIGHT_OMNI, 0.125f);
    SetLight(5, DX_LIGHT_DIRECTIONAL, 0.25f);
    Exec(Record(DDI_CMD_SET_FOG, DdiCmdSetFog{0xFF336699, 10, 110, 0}));
    const float view[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {5, -2, 10, 1}};
    const float projection[4][4] = {{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -0.1f, 0}};
    memcpy(m_layer2.view, view, sizeof(view));
    memcpy(m_layer2.projection, projection, sizeof(projection));
    // The submodel's one transform, a 4x4 driver matrix: scale 2, moved by (7, 8, 9).
    m_layer2.matrices = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1};
    m_state.time = 288000000000ull * 3 + 12345678900ull;
    Shader(1, {ONE_PASS});
    CBatchWriter batch;
    batch.Material(1, DX_MATERIAL_LIT).Dynaset(Item(Dynaset(3), 0, 0, 1u << 3 | 1u << 5));
    EXPECT_EQ(DDI_RESULT_OK, Draw(batch));
    ASSERT_EQ(1u, m_state.draws.size());

    const uint32_t* const map = m_context->drawState.registerMap;
    const auto registerOf = [&](uint32_t id) -> const float* {
        const uint32_t word = map[id];
        if (word == DX_NO_REGISTER || (word & 0xFFFF) >= SHADER_VS_CONSTANTS)
            return nullptr;
        return m_context->states.vsConstants[word & 0xFFFF];
    };
    const auto four = [](const float* r) { return std::vector<float>(r, r + 4); };
    const float* r = registerOf(DX_CONST_LIGHT_AMBIENT);
    ASSERT_TRUE(r);
    EXPECT_EQ((std::vector<float>{0.375f, 0, 0, 0}), four(r));
    ASSERT_TRUE(r = registerOf(DX_CONST_LIGHT_PT_POS0));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 50.0f / 32.0f}), four(r));
    ASSERT_TRUE(r = registerOf(DX_CONST_LIGHT_PT_DIFFUSE0));
    EXPECT_EQ((std::vector<float>{0.3f, 0.2f, 0.1f, 50}), four(r));
    ASSERT_TRUE(r = registerOf(DX_CONST_LIGHT_DIR_DIR0));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0}), four(r));
    ASSERT_TRUE(r = registerOf(DX_CONST_LIGHT_DIR_DIFFUSE0));
    EXPECT_EQ((std::vector<float>{0.3f, 0.2f, 0.1f, 0}), four(r));

    // World x view x projection, transposed: register i holds column i.
    float world[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {7, 8, 9, 1}};
    float wvp[4][4];
    IDxMatrixMultiply(wvp, world, view);
    IDxMatrixMultiply(wvp, wvp, projection);
    ASSERT_TRUE(r = registerOf(DX_CONST_WORLD_VIEW_PROJ));
    for (uint32_t column = 0; column < 4; ++column) {
        for (uint32_t row = 0; row < 4; ++row)
            EXPECT_FLOAT_EQ(wvp[row][column], r[column * 4 + row]) << row << column;
    }
    if ((r = registerOf(DX_CONST_MODEL_COLOR))) {
        EXPECT_EQ((std::vector<float>{1, 0x40 / 255.0f, 0, 0x80 / 255.0f}), four(r));
    }
    if ((r = registerOf(DX_CONST_HAZE_PARAMS))) {
        EXPECT_EQ((std::vector<float>{10, 110, 0.01f, 1.1f}), four(r));
    }
    if ((r = registerOf(DX_CONST_TIME))) {
        EXPECT_FLOAT_EQ(1234.56789f, r[0]);
    }
    if ((r = registerOf(DX_CONST_CAMERA_POSITION))) {
        EXPECT_EQ((std::vector<float>{1, 2, 3, 1}), four(r));
    }
}

// Texture-coordinate matrices: the model's matrix of each transformed
// coordinate, transposed into its register of the vertex shader's map.
TEST_F(DxBatches, TextureCoordinateMatricesReachTheirRegisters) {
    static const uint32_t coords[2] = {0 | DX_TEXGEN_TRANSFORM_2D, 0 | DX_TEXGEN_TRANSFORM_3D};
    static const uint32_t transforms[2] = {DDI_INVALID_ID, 4};
    Shader(1, {TwoCoordinatePass(coords, transforms, DX_PASS_TEXTURE_TRANSFORM)});
    m_layer2.texMatrices.assign(32, 0.0f);
    for (uint32_t i = 0; i < 16; ++i)
        m_layer2.texMatrices[16 + i] = (float)(i + 1);
    CBatchWriter batch;
    batch.Material(1).Dynaset(Item(Dynaset(3, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0)));
    EXPECT_EQ(DDI_RESULT_OK, Draw(batch));
    EXPECT_EQ((std::vector<int32_t>{-1, 4}), m_layer2.texMatrixLayers);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), m_layer2.texMatrixProjective);
    const uint32_t word = m_context->drawState.registerMap[DX_CONST_TEX_TRANS0 + 1];
    ASSERT_NE(DX_NO_REGISTER, word);
    EXPECT_GE(word >> 16, 3u);
    // Register r of the constant holds column r of the matrix.
    const uint32_t first = word & 0xFFFF;
    for (uint32_t r = 0; r < (word >> 16); ++r) {
        const float* const reg = m_context->states.vsConstants[first + r];
        EXPECT_EQ((std::vector<float>{(float)(r + 1), (float)(r + 5), (float)(r + 9), (float)(r + 13)}),
                  std::vector<float>(reg, reg + 4))
            << r;
    }
}

// ---------------------------------------------------------------------------
// A batch drawn by the real binding on headless GL: an unlit quad shaded by
// its vertex colours, a lit quad (ambient plus one directional light), and a
// clip plane that cuts away everything below the middle of the frame.

struct GlVertexColored {
    float x, y, z;
    uint32_t diffuse;
};
struct GlVertexLit {
    float x, y, z;
    float nx, ny, nz;
};
struct GlDynaset {
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};
std::map<uint32_t, GlDynaset>* g_glDynasets;

void GlDynasetOutput(uint32_t vertexCount, void* vertexDest, uint32_t, uint32_t indexCount,
                     uint16_t* indexDest, uint32_t id, uint32_t, const GrMatrix*,
                     uint32_t* softwareTransformed, uint32_t) {
    const GlDynaset& dynaset = g_glDynasets->at(id);
    memcpy(vertexDest, dynaset.vertices.data(), std::min<size_t>(dynaset.vertices.size(), vertexCount * 64u));
    memcpy(indexDest, dynaset.indices.data(), indexCount * sizeof(uint16_t));
    *softwareTransformed = 0;
}

std::vector<uint32_t> s_frame;
uint32_t s_frameWidth;

void CopyFrame(void*, uint32_t, const DdiDims*, const void* sourceBits, uint32_t, const DdiDims* sourceDims,
               uint32_t sourcePitch) {
    s_frame.clear();
    s_frameWidth = sourceDims->width;
    for (uint32_t y = 0; sourceBits && y < sourceDims->height; ++y) {
        const uint8_t* const row = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        for (uint32_t x = 0; x < sourceDims->width; ++x) {
            uint32_t pixel;
            memcpy(&pixel, row + x * 4, 4);
            s_frame.push_back(pixel & 0xFFFFFF);
        }
    }
}

template <class TVertex>
GlDynaset GlQuad(const TVertex (&corners)[4]) {
    GlDynaset dynaset;
    dynaset.vertices.resize(sizeof(corners));
    memcpy(dynaset.vertices.data(), corners, sizeof(corners));
    dynaset.indices = {0, 1, 2, 2, 1, 3};
    return dynaset;
}

// Channels within a few steps of each other.
bool NearColor(uint32_t actual, uint32_t expected) {
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const int a = (int)((actual >> shift) & 0xFF), e = (int)((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 3)
            return false;
    }
    return true;
}

TEST(DxGlBatches, LitAndColouredItemsUnderAClipPlane) {
    constexpr uint32_t EDGE = 64;
    FakeLayer layer;
    g_layer = &layer;
    layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = EDGE;
    layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = EDGE;
    FakeGeometry geometry;
    g_geometry = &geometry;
    FakeMaterialLayer materials;
    g_materials = &materials;
    FakeBatchLayer batchLayer;
    g_batch = &batchLayer;
    std::map<uint32_t, GlDynaset> dynasets;
    g_glDynasets = &dynasets;
    DdiCallbacks calls = FakeCallbacks();
    FakeGeometryCallbacks(&calls);
    FakeAddMaterialCallbacks(&calls);
    calls.dynasetOutputVertices = GlDynasetOutput;
    calls.frustumGetMatrices = FakeFrustumGetMatrices;
    calls.modelGetMatrices = FakeModelGetMatrices;
    calls.textureSetGet = FakeTextureSetGet;
    ASSERT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{0, 0, &calls})));
    ASSERT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTINGS_ALL})));
    ASSERT_TRUE(IDxContextGet(0) && IDxContextGet(0)->device);

    // One stage that passes the vertex shader's colour through.
    const DdiStageDef stage = FakeStage(0, 0, 0x10 | 0x20, -1);
    materials.materials[1] = {FakeMaterialPass{{{stage, FakeClosing(0)}}, 0}};
    materials.materials[2] = {FakeMaterialPass{{{stage, FakeClosing(0)}}, 0}};
    // The left half in vertex colours, the right half lit; clip space is
    // world space (identity view and projection).
    const GlVertexColored left[4] = {{-1, 1, 0.5f, 0xFFFF0000},
                                     {0, 1, 0.5f, 0xFFFF0000},
                                     {-1, -1, 0.5f, 0xFFFF0000},
                                     {0, -1, 0.5f, 0xFFFF0000}};
    const GlVertexLit right[4] = {
        {0, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {0, -1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
    dynasets[10] = GlQuad(left);
    dynasets[11] = GlQuad(right);
    geometry.dynasets[10] = FakeDynaset{GR_FVF_POSITION | GR_FVF_DIFFUSE, 4, 6, 0};
    geometry.dynasets[11] = FakeDynaset{GR_FVF_POSITION | GR_FVF_NORMAL, 4, 6, 0};

    // Ambient blue 0.25 and a green light along +z, straight onto the
    // quad's normal: (0, 0.5, 0.25). Colours travel red first.
    const DdiCmdSetLight light = {0, DX_LIGHT_DIRECTIONAL, {0, 0.5f, 0}, {0, 0, 0.25f}, {0, 0, 1}, 0, 100};
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_SET_LIGHT, light)));
    // Keep y >= 0: the upper half of the frame.
    std::vector<uint8_t> planes = Record(DDI_CMD_SET_CLIP_PLANES, DdiCmdSetClipPlanes{1, 1});
    const float plane[4] = {0, 1, 0, 0};
    planes.insert(planes.end(), (const uint8_t*)plane, (const uint8_t*)plane + sizeof(plane));
    DdiWriteHead(planes.data(), (uint32_t)planes.size(), DDI_CMD_SET_CLIP_PLANES);
    EXPECT_EQ(DDI_RESULT_OK, Exec(planes));

    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF000000})));
    DdiCmdDrawEntry lit = Item(11, 0, 0, 1);
    lit.color = 0xFFFFFFFF;
    CBatchWriter batch;
    batch.Material(1).Dynaset(Item(10)).Material(2, DX_MATERIAL_LIT).Dynaset(lit);
    EXPECT_EQ(DDI_RESULT_OK, Exec(batch.Done()));
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_PRESENT, DdiCmdPresent{0})));
    DdiCmdReadBack read = {};
    read.readBack = CopyFrame;
    read.width = EDGE;
    read.height = EDGE;
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_READ_BACK, read)));
    ASSERT_EQ(EDGE * EDGE, s_frame.size());
    const auto at = [](uint32_t x, uint32_t y) { return s_frame[y * s_frameWidth + x]; };
    EXPECT_PRED2(NearColor, at(16, 16), 0xFF0000u);
    EXPECT_PRED2(NearColor, at(48, 16), 0x008040u);
    EXPECT_PRED2(NearColor, at(16, 48), 0x000000u);
    EXPECT_PRED2(NearColor, at(48, 48), 0x000000u);

    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE)));
    IDxDdiResetForTest();
    g_layer = nullptr;
    g_geometry = nullptr;
    g_materials = nullptr;
    g_batch = nullptr;
    g_glDynasets = nullptr;
}

} // namespace
