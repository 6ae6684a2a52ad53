// Dynaset and geoset items in the driver's buffers, over the fake layer:
// static geoset data kept by id, vertices skinned on the processor, sorted
// indices per draw, dynaset vertices written by the layer.

#include "engine/gr/dx9/tests/dxfake.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t MODEL = 0x51;
constexpr uint32_t SUBMODEL = 2;
constexpr uint32_t FRUSTUM = 9;

class DxItems : public DxDriver {
protected:
    void SetUp() override {
        DxDriver::SetUp();
        g_geometry = &m_geometry;
        FakeGeometryCallbacks(&m_calls);
        m_context = CreateWindowed(64, 64);
        ASSERT_TRUE(m_context && m_context->device);
    }
    void TearDown() override {
        DxDriver::TearDown();
        g_geometry = nullptr;
    }

    DxItemBuffers Geoset(uint32_t id, uint32_t itemFlags = 0, uint32_t materialFlags = 0) {
        DxItemBuffers out = {};
        IDxBufferGeoset(m_context, materialFlags, DxItemRecord{MODEL, SUBMODEL, id, FRUSTUM, itemFlags},
                        &out);
        return out;
    }
    // The allocation's bytes, as they lie in its buffer.
    std::vector<uint8_t> Contents(DxBufferAlloc* alloc) {
        const uint8_t* const data = (const uint8_t*)IDxBufferLock(m_context, alloc);
        EXPECT_NE(nullptr, data);
        if (!data)
            return {};
        std::vector<uint8_t> bytes(data, data + alloc->used);
        IDxBufferUnlock(alloc);
        return bytes;
    }
    void Present() { EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_PRESENT, DdiCmdPresent{0}))); }

    FakeGeometry m_geometry;
    DxContext* m_context = nullptr;
};

template <class T>
std::vector<uint8_t> Bytes(const std::vector<T>& items) {
    std::vector<uint8_t> bytes(items.size() * sizeof(T));
    memcpy(bytes.data(), items.data(), bytes.size());
    return bytes;
}

struct TexturedVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
constexpr uint32_t TEXTURED_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;

FakeGeoset Quad() {
    std::vector<TexturedVertex> vertices(5);
    for (uint32_t i = 0; i < vertices.size(); ++i)
        vertices[i] = {{(float)i, 1, 2}, {0, 0, 1}, {0.5f, (float)i}};
    // The fifth vertex is not drawn.
    return FakeGeoset{TEXTURED_FVF, 5, Bytes(vertices), {0, 1, 2, 2, 1, 3}, 4};
}

// Converted once, then taken from the cache by id until the layer releases
// the geoset; a cached buffer that went idle is rebuilt at the next draw.
TEST_F(DxItems, StaticGeosetDataIsCachedAndReusedById) {
    m_geometry.geosets[7] = Quad();
    const DxItemBuffers first = Geoset(7);
    ASSERT_NE(nullptr, first.vertices);
    ASSERT_NE(nullptr, first.indices);
    EXPECT_EQ(IDxFvfConvert(TEXTURED_FVF), first.fvf);
    EXPECT_EQ(first.fvf, first.vertices->fvf);
    EXPECT_EQ(4u, first.vertexCount);
    EXPECT_FALSE(first.softwareTransformed);
    EXPECT_FALSE(first.vertices->buffer->dynamic);
    EXPECT_EQ(m_geometry.geosets[7].vertices, Contents(first.vertices));
    EXPECT_EQ(Bytes(m_geometry.geosets[7].indices), Contents(first.indices));
    EXPECT_EQ(8u, m_context->buffers.geosetVertices.Count()) << "the caches grow to the id";
    EXPECT_EQ(nullptr, m_context->buffers.geosetVertices[3].vertex);

    Present();
    const DxItemBuffers again = Geoset(7);
    EXPECT_EQ(first.vertices, again.vertices);
    EXPECT_EQ(first.indices, again.indices);
    EXPECT_EQ(first.fvf, again.fvf);
    EXPECT_EQ(4u, again.vertexCount);
    EXPECT_EQ(1u, m_geometry.geosetReads);
    const std::vector<std::pair<uint32_t, uint32_t>> oneReference = {{DDI_ID_GEOSET, 7}};
    EXPECT_EQ(oneReference, m_geometry.references) << "referenced when cached, not when reused";
    EXPECT_EQ(10u, m_geometry.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM]);

    // Released by the layer: the cache empties and the next draw reads again.
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_GEOSET, 7})));
    EXPECT_EQ(nullptr, m_context->buffers.geosetVertices[7].vertex);
    EXPECT_EQ(nullptr, m_context->buffers.geosetIndices[7].index);
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_GEOSET, 40})))
        << "an id never drawn";
    Present();
    const DxItemBuffers rebuilt = Geoset(7);
    EXPECT_EQ(2u, m_geometry.geosetReads);
    EXPECT_EQ(m_geometry.geosets[7].vertices, Contents(rebuilt.vertices));

    // Not drawn from for 601 frames, the buffers go; the allocations learn it.
    for (uint32_t i = 0; i < DX_BUFFER_IDLE_FRAMES; ++i)
        IDxBufferEndFrame(m_context);
    EXPECT_EQ(nullptr, m_context->buffers.geosetVertices[7].vertex->buffer);
    const DxItemBuffers revived = Geoset(7);
    EXPECT_EQ(3u, m_geometry.geosetReads);
    ASSERT_NE(nullptr, revived.vertices);
    ASSERT_NE(nullptr, revived.vertices->buffer);
    EXPECT_EQ(revived.vertices, m_context->buffers.geosetVertices[7].vertex);
    EXPECT_EQ(m_geometry.geosets[7].vertices, Contents(revived.vertices));
    EXPECT_EQ(Bytes(m_geometry.geosets[7].indices), Contents(revived.indices));
    EXPECT_EQ(3u, m_geometry.references.size());
}

// A geoset whose buffers cannot be locked is not drawn and not cached; its
// space goes back at the frame end and the next draw builds it.
TEST_F(DxItems, AnUnfilledGeosetIsNeitherDrawnNorCached) {
    m_geometry.geosets[2] = Quad();
    m_state.lockFailure = DXERR_INVALID_CALL;
    const DxItemBuffers failed = Geoset(2);
    EXPECT_EQ(nullptr, failed.vertices);
    EXPECT_EQ(nullptr, failed.indices);
    EXPECT_EQ(nullptr, m_context->buffers.geosetVertices[2].vertex);
    EXPECT_EQ(nullptr, m_context->buffers.geosetIndices[2].index);
    EXPECT_TRUE(m_geometry.references.empty());
    Present();
    m_state.lockFailure = DX_OK;
    const DxItemBuffers built = Geoset(2);
    ASSERT_NE(nullptr, built.vertices);
    EXPECT_EQ(built.vertices->reserved, built.vertices->buffer->live)
        << "the failed allocation's space was freed";
    EXPECT_EQ(m_geometry.geosets[2].vertices, Contents(built.vertices));
    EXPECT_EQ(1u, m_geometry.references.size());
}

// The material shapes the driver's copy: a lit material without vertex
// colours gets normals (zero where the source has none), a tangent-frame
// material the packed frame.
TEST_F(DxItems, TheMaterialShapesTheCachedFormat) {
    struct Plain {
        float position[3];
        float uv[2];
    };
    const std::vector<Plain> plain = {{{1, 2, 3}, {4, 5}}, {{6, 7, 8}, {9, 10}}, {{11, 12, 13}, {14, 15}}};
    m_geometry.geosets[1] = FakeGeoset{GR_FVF_POSITION | GR_FVF_TEXCOORD0, 3, Bytes(plain), {0, 1, 2}, 3};
    const DxItemBuffers lit = Geoset(1, 0, DX_MATERIAL_LIT);
    ASSERT_NE(nullptr, lit.vertices);
    EXPECT_EQ((uint32_t)(DXFVF_XYZ | DXFVF_NORMAL | 0x100), lit.fvf);
    EXPECT_EQ(32u, lit.vertices->stride);
    const std::vector<uint8_t> bytes = Contents(lit.vertices);
    ASSERT_EQ(96u, bytes.size());
    float vertex[8];
    memcpy(vertex, bytes.data() + 32, sizeof(vertex));
    EXPECT_EQ(6.0f, vertex[0]);
    EXPECT_EQ(0.0f, vertex[3]);
    EXPECT_EQ(0.0f, vertex[5]);
    EXPECT_EQ(9.0f, vertex[6]);

    m_geometry.geosets[2] = Quad();
    const DxItemBuffers framed = Geoset(2, 0, DX_MATERIAL_TANGENT_FRAME);
    ASSERT_NE(nullptr, framed.vertices);
    EXPECT_EQ((uint32_t)(DXFVF_XYZ | DXFVF_TANGENT_FRAME | 0x100), framed.fvf);
    EXPECT_EQ(GrFvfGetStride(GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORD0),
              framed.vertices->stride);
}

struct SkinVertex {
    float position[3];
    uint32_t group;
};
constexpr uint32_t SKIN_FVF = GR_FVF_POSITION | GR_FVF_GROUP;

// Bones past the device's limit: every draw transforms the vertices the
// indices use on the processor, through the submodel's transforms.
TEST_F(DxItems, BonesPastTheLimitAreSkinnedOnTheProcessorPerDraw) {
    std::vector<SkinVertex> vertices;
    for (uint32_t i = 0; i < 6; ++i)
        vertices.push_back({{(float)i, (float)(i * 2), 1.0f}, i / 2});
    m_geometry.geosets[4] = FakeGeoset{SKIN_FVF, 6, Bytes(vertices), {0, 1, 2, 3, 2, 1}, 4};
    for (float offset : {10.0f, 20.0f, 30.0f}) {
        GrMatrix matrix = {};
        matrix.m[0][0] = matrix.m[1][1] = matrix.m[2][2] = 1.0f;
        matrix.m[0][3] = offset;
        m_geometry.transforms.push_back(matrix);
    }

    // The last vertex's group, 2, equals the bone count.
    m_context->maxBones = 2;
    DxItemBuffers skinned[2];
    for (DxItemBuffers& out : skinned) {
        out = Geoset(4);
        ASSERT_NE(nullptr, out.vertices);
        EXPECT_TRUE(out.softwareTransformed);
        EXPECT_EQ((uint32_t)DXFVF_XYZ, out.fvf);
        EXPECT_TRUE(out.vertices->buffer->dynamic);
        EXPECT_EQ(4u * 12, out.vertices->used) << "only the vertices the indices use";
        std::vector<float> expected;
        for (uint32_t i = 0; i < 4; ++i)
            expected.insert(expected.end(), {vertices[i].position[0] + 10.0f * (float)(1 + i / 2),
                                             vertices[i].position[1], vertices[i].position[2]});
        EXPECT_EQ(Bytes(expected), Contents(out.vertices));
    }
    EXPECT_NE(skinned[0].vertices, skinned[1].vertices);
    EXPECT_EQ(skinned[0].indices, skinned[1].indices) << "the indices are still static";
    EXPECT_EQ(nullptr, m_context->buffers.geosetVertices[4].vertex);
    EXPECT_EQ(8u, m_geometry.counters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM]);
    ASSERT_FALSE(m_geometry.modelQueries.empty());
    EXPECT_EQ((std::array<uint32_t, 3>{~0u, MODEL, SUBMODEL}), m_geometry.modelQueries.back());

    // With room for the bones the device blends them from the group words.
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_GEOSET, 4})));
    m_context->maxBones = 3;
    const DxItemBuffers blended = Geoset(4);
    ASSERT_NE(nullptr, blended.vertices);
    EXPECT_FALSE(blended.softwareTransformed);
    EXPECT_EQ(0x8006u, blended.fvf);
    EXPECT_EQ(Bytes(vertices), Contents(blended.vertices));
    EXPECT_EQ(blended.vertices, m_context->buffers.geosetVertices[4].vertex);
    EXPECT_EQ(6u, m_geometry.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM]);
}

// Sorted indices are built at every draw from the viewer's plane, and never
// cached; a cached unsorted list gives way to them.
TEST_F(DxItems, DepthSortedIndicesAreRebuiltPerDraw) {
    // Triangle t lies at depth t of four, the viewer along +z.
    std::vector<float> positions;
    for (float z : {1.0f, 4.0f, 2.0f, 3.0f})
        for (int corner = 0; corner < 3; ++corner)
            positions.insert(positions.end(), {(float)corner, 0.0f, z});
    const std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    m_geometry.geosets[3] = FakeGeoset{GR_FVF_POSITION, 12, Bytes(positions), indices, 12};
    m_geometry.planes = {{0.0f, 0.0f, 1.0f, 10.0f}};

    const DxItemBuffers unsorted = Geoset(3);
    EXPECT_EQ(unsorted.indices, m_context->buffers.geosetIndices[3].index);
    const std::vector<uint16_t> backToFront = {3, 4, 5, 9, 10, 11, 6, 7, 8, 0, 1, 2};
    DxItemBuffers sorted[2];
    for (DxItemBuffers& out : sorted) {
        out = Geoset(3, DX_ITEM_SORT_FARTHEST);
        ASSERT_NE(nullptr, out.indices);
        EXPECT_TRUE(out.indices->buffer->dynamic);
        EXPECT_EQ(Bytes(backToFront), Contents(out.indices));
        EXPECT_EQ(unsorted.vertices, out.vertices) << "the vertices stay cached";
        EXPECT_EQ(12u, out.vertexCount);
    }
    EXPECT_NE(sorted[0].indices, sorted[1].indices);
    EXPECT_EQ(nullptr, m_context->buffers.geosetIndices[3].index);
    EXPECT_EQ((std::array<uint32_t, 3>{FRUSTUM, MODEL, SUBMODEL}), m_geometry.modelQueries.back());
    DxBuffer* const buffer = sorted[1].indices->buffer;
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(48u, buffer->cursor);
    Present();
    EXPECT_EQ(0u, buffer->cursor) << "both recycled at the frame end";
}

// A dynaset writes its vertices and indices straight into this frame's
// dynamic buffers.
TEST_F(DxItems, DynasetVerticesAreWrittenThroughTheCallback) {
    m_geometry.dynasets[5] = FakeDynaset{GR_FVF_POSITION | GR_FVF_DIFFUSE, 3, 6, 1};
    m_geometry.dynasets[6] = FakeDynaset{GR_FVF_POSITION | GR_FVF_TEXCOORD0, 2, 0, 0};
    m_geometry.dynasets[8] = FakeDynaset{GR_FVF_POSITION, 0, 0, 0};
    m_geometry.transforms.resize(1);

    DxItemBuffers out = {};
    IDxBufferDynaset(m_context, DxItemRecord{MODEL, SUBMODEL, 5, FRUSTUM, 0x2000}, &out);
    ASSERT_NE(nullptr, out.vertices);
    ASSERT_NE(nullptr, out.indices);
    EXPECT_EQ((uint32_t)(DXFVF_XYZ | DXFVF_DIFFUSE), out.fvf);
    EXPECT_EQ(out.fvf, out.vertices->fvf);
    EXPECT_EQ(3u, out.vertexCount);
    EXPECT_TRUE(out.softwareTransformed);
    EXPECT_TRUE(out.vertices->buffer->dynamic);
    EXPECT_TRUE(out.indices->buffer->dynamic);
    ASSERT_EQ(1u, m_geometry.outputs.size());
    const FakeOutput& call = m_geometry.outputs[0];
    EXPECT_EQ(3u, call.vertexCount);
    EXPECT_EQ((uint32_t)(GR_FVF_POSITION | GR_FVF_DIFFUSE), call.fvf);
    EXPECT_EQ(6u, call.indexCount);
    EXPECT_EQ(5u, call.dynasetId);
    EXPECT_EQ(FRUSTUM, call.frustumId);
    EXPECT_EQ(0x2000u, call.drawFlags);
    EXPECT_EQ(m_geometry.transforms.data(), call.transforms);
    std::vector<uint8_t> written(48);
    for (uint32_t i = 0; i < written.size(); ++i)
        written[i] = (uint8_t)(i + 5);
    EXPECT_EQ(written, Contents(out.vertices));
    EXPECT_EQ(Bytes(std::vector<uint16_t>{1, 2, 0, 1, 2, 0}), Contents(out.indices));

    IDxBufferDynaset(m_context, DxItemRecord{MODEL, SUBMODEL, 6, FRUSTUM, 0}, &out);
    ASSERT_NE(nullptr, out.vertices);
    EXPECT_EQ(nullptr, out.indices);
    EXPECT_FALSE(out.softwareTransformed);
    EXPECT_EQ(20u, out.vertices->stride);
    ASSERT_EQ(2u, m_geometry.outputs.size());
    EXPECT_FALSE(m_geometry.outputs[1].indexDest);

    IDxBufferDynaset(m_context, DxItemRecord{MODEL, SUBMODEL, 8, FRUSTUM, 0}, &out);
    EXPECT_EQ(nullptr, out.vertices) << "no vertices: nothing to draw";
    EXPECT_EQ(2u, m_geometry.outputs.size());

    // Failed locks leave the dynaset unwritten and the item undrawn.
    m_state.lockFailure = DXERR_INVALID_CALL;
    IDxBufferDynaset(m_context, DxItemRecord{MODEL, SUBMODEL, 5, FRUSTUM, 0}, &out);
    EXPECT_EQ(nullptr, out.vertices);
    EXPECT_EQ(2u, m_geometry.outputs.size());
}

} // namespace
