// Debug overlays: the solids cut from collision planes, the walks over path
// records, the colours of layers and skinning groups, and the overlay models
// instances make of them, read back through the graphics layer.

#include "engine/model/modeloverlayint.h"

#include "engine/model/mdlgeometry.h"
#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/tests/modelinstkit.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Planes = std::vector<std::array<float, 4>>;

std::vector<ModelPlane> ToPlanes(const Planes& planes) {
    std::vector<ModelPlane> out;
    for (const auto& plane : planes)
        out.push_back({{plane[0], plane[1], plane[2], plane[3]}});
    return out;
}

// The unit cube [0, 1]^3, each face's plane scaled by the factor: a point
// is inside when a x + b y + c z + d <= 0.
Planes UnitCube(float scale) {
    return {{-scale, 0, 0, 0},     {scale, 0, 0, -scale}, {0, -scale, 0, 0},
            {0, scale, 0, -scale}, {0, 0, -scale, 0},     {0, 0, scale, -scale}};
}

struct Vertex {
    float p[3];
    float n[3];
    float uv[2];
};
static_assert(sizeof(Vertex) == MODEL_OVERLAY_SOLID_FLOATS * sizeof(float));

Vertex VertexAt(const ModelOverlayMesh& mesh, uint32_t index) {
    Vertex v;
    memcpy(&v, mesh.vertices.Data() + (size_t)index * MODEL_OVERLAY_SOLID_FLOATS, sizeof(v));
    return v;
}

TEST(ModelOverlayTest, LayerColoursByTheFirstMatchingRule) {
    struct Case {
        uint32_t flags;
        uint32_t color;
    };
    // The plane kinds' flags (12, 13, 14, 4, 8) first, then the rules'
    // order: bit 0x1 wins over 0x2, exactly 0xC over its bits.
    static const Case kCases[] = {
        {12, 0x60CF6060}, {13, 0x6000FF00}, {14, 0x600000FF},   {4, 0x60FFFF00},    {8, 0x6000FFFF},
        {0, 0xFF000000},  {3, 0x6000FF00},  {0x10, 0x60000000}, {0x1C, 0x60FFFF00},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(IModelOverlayLayerColor(c.flags), c.color) << c.flags;
}

TEST(ModelOverlayTest, SkinningColoursCycleWhiteRedGreenBlue) {
    const uint32_t expected[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000};
    for (uint32_t bones = 1; bones <= 6; ++bones)
        EXPECT_EQ(IModelOverlayGroupColor(bones), expected[bones - 1]) << bones;
}

// Planes of any length describe the same solid: each is normalised before
// it is drawn, and one without a direction is left out.
TEST(ModelOverlayTest, PolyhedraFromLayersOfPlanes) {
    struct Case {
        const char* title;
        Planes planes;
        uint32_t triangles;
        uint32_t skipped;
        bool insideUnitCube;
    };
    Planes withZero = UnitCube(1);
    withZero.insert(withZero.begin() + 2, {0, 0, 0, 5});
    Planes withCut = UnitCube(1);
    withCut.push_back({1, 0, 1, -1.5f});
    Planes withFar = UnitCube(1);
    withFar.push_back({0, 0, 1, -5e6f});
    const Planes tooMany(300, {0, 0, 1, -1});
    Planes withNan = UnitCube(3);
    withNan.push_back({NAN, 0, 1, 0});
    const Case kCases[] = {
        {"a unit cube", UnitCube(1), 12, 0, true},
        {"a unit cube of planes three units long", UnitCube(3), 12, 0, true},
        {"a unit cube of planes half a unit long", UnitCube(0.5f), 12, 0, true},
        {"a zero normal among the cube's planes", withZero, 12, 1, true},
        {"a plane that is not a number", withNan, 12, 1, true},
        {"one plane alone: its whole square", {{0, 0, 1, -1}}, 2, 0, false},
        {"two planes that leave nothing between them", {{1, 0, 0, 0}, {-1, 0, 0, 1}}, 0, 0, false},
        // Two faces become pentagons of three triangles, and the cut adds
        // one square.
        {"a cube with one edge cut off", withCut, 16, 0, true},
        {"a plane too far out to be drawn", withFar, 12, 1, true},
        {"a layer of more planes than any hull", tooMany, 0, 300, false},
        {"no planes", {}, 0, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        const std::vector<ModelPlane> planes = ToPlanes(c.planes);
        ModelOverlayMesh mesh;
        EXPECT_EQ(IModelOverlayPolyhedron(planes.data(), (uint32_t)planes.size(), &mesh), c.skipped);
        // A line for each plane skipped, one for a layer refused whole.
        EXPECT_EQ(log.TakeLines().size(), c.skipped > 256 ? 1u : c.skipped);
        ASSERT_EQ(mesh.indices.Count(), 3 * c.triangles);
        for (uint32_t t = 0; t < c.triangles; ++t) {
            const Vertex a = VertexAt(mesh, mesh.indices[3 * t]);
            const Vertex b = VertexAt(mesh, mesh.indices[3 * t + 1]);
            const Vertex cc = VertexAt(mesh, mesh.indices[3 * t + 2]);
            // Facing out: the corners turn about the plane's outward normal.
            const float e1[3] = {b.p[0] - a.p[0], b.p[1] - a.p[1], b.p[2] - a.p[2]};
            const float e2[3] = {cc.p[0] - a.p[0], cc.p[1] - a.p[1], cc.p[2] - a.p[2]};
            const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
            EXPECT_GT(cross[0] * a.n[0] + cross[1] * a.n[1] + cross[2] * a.n[2], 0.0f) << t;
            EXPECT_NEAR(a.n[0] * a.n[0] + a.n[1] * a.n[1] + a.n[2] * a.n[2], 1.0f, 1e-5f);
            EXPECT_EQ(a.uv[0], 0.0f);
            EXPECT_EQ(a.uv[1], 0.0f);
        }
        if (c.insideUnitCube) {
            for (uint32_t v = 0; v < mesh.vertices.Count() / MODEL_OVERLAY_SOLID_FLOATS; ++v) {
                for (const float coordinate : VertexAt(mesh, v).p) {
                    EXPECT_GE(coordinate, -1e-3f) << v;
                    EXPECT_LE(coordinate, 1.0f + 1e-3f) << v;
                }
            }
        }
    }
}

// A path record: flags, kind and a point.
ModelFileRecord PathRecord(uint8_t flags, float x, float y, float z, uint8_t kind = 0) {
    ModelFileRecord record = {};
    record.bytes[0] = flags;
    record.bytes[2] = kind;
    const float point[3] = {x, y, z};
    memcpy(record.bytes + 4, point, sizeof(point));
    return record;
}

std::vector<std::array<float, 3>> Positions(const ModelOverlayMesh& mesh) {
    std::vector<std::array<float, 3>> out;
    for (uint32_t v = 0; v + 2 < mesh.vertices.Count(); v += 3)
        out.push_back({mesh.vertices[v], mesh.vertices[v + 1], mesh.vertices[v + 2]});
    return out;
}

// Each quad is four vertices and two triangles; the counts are per mesh
// (kind 0 segments, other segments, lone points).
TEST(ModelOverlayTest, PathWalks) {
    struct Case {
        const char* title;
        std::vector<ModelFileRecord> records;
        uint32_t upright[2];
        uint32_t flat[3];
        uint32_t skipped;
    };
    const Case kCases[] = {
        {"a polyline of three points ends after its second segment",
         {PathRecord(0, 0, 0, 0), PathRecord(0, 10, 0, 0), PathRecord(2, 10, 10, 0)},
         {2, 0},
         {2, 0, 0},
         0},
        {"two polylines",
         {PathRecord(0, 0, 0, 0), PathRecord(2, 10, 0, 0), PathRecord(0, 0, 5, 0, 1),
          PathRecord(2, 0, 9, 0, 1)},
         {1, 1},
         {1, 1, 0},
         0},
        {"a lone point is a square on the ground and no segment",
         {PathRecord(1, 0, 0, 0)},
         {0, 0},
         {0, 0, 1},
         0},
        {"a lone point between polylines joins none",
         {PathRecord(0, 0, 0, 0), PathRecord(2, 1, 0, 0), PathRecord(1, 5, 5, 0), PathRecord(0, 2, 0, 0),
          PathRecord(2, 3, 0, 0)},
         {2, 0},
         {2, 0, 1},
         0},
        {"a polyline's end on its own is skipped",
         {PathRecord(2, 0, 0, 0), PathRecord(0, 1, 0, 0), PathRecord(2, 2, 0, 0)},
         {1, 0},
         {1, 0, 0},
         1},
        {"a polyline left open at the last record",
         {PathRecord(0, 0, 0, 0), PathRecord(0, 1, 0, 0)},
         {1, 0},
         {1, 0, 0},
         1},
        {"a vertical segment has no flat ribbon",
         {PathRecord(0, 4, 4, 0), PathRecord(2, 4, 4, -50)},
         {1, 0},
         {0, 0, 0},
         0},
        {"points that are not numbers are not drawn",
         {PathRecord(0, NAN, 0, 0), PathRecord(2, 1, 0, 0), PathRecord(1, 0, INFINITY, 0)},
         {0, 0},
         {0, 0, 0},
         0},
        {"nothing", {}, {0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        ModelOverlayMesh upright[3], flat[3];
        EXPECT_EQ(IModelOverlayPaths(c.records.data(), (uint32_t)c.records.size(), false, upright),
                  c.skipped);
        EXPECT_EQ(IModelOverlayPaths(c.records.data(), (uint32_t)c.records.size(), true, flat), c.skipped);
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(upright[k].vertices.Count(), 12 * c.upright[k]) << k;
            EXPECT_EQ(upright[k].indices.Count(), 6 * c.upright[k]) << k;
        }
        EXPECT_EQ(upright[2].vertices.Count(), 0u);
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(flat[k].vertices.Count(), 12 * c.flat[k]) << k;
            EXPECT_EQ(flat[k].indices.Count(), 6 * c.flat[k]) << k;
        }
    }
}

// Where the quads' corners go: upright from 100 below to 100 above a kind
// 0 segment and from 25 below up to other kinds'; flat ribbons 10 and 5 to
// either side, lone points 20 about.
TEST(ModelOverlayTest, PathQuadCorners) {
    using P = std::vector<std::array<float, 3>>;
    const ModelFileRecord kind0[] = {PathRecord(0, 0, 0, 5), PathRecord(2, 10, 0, 5)};
    const ModelFileRecord kind1[] = {PathRecord(0, 0, 0, 5, 1), PathRecord(2, 0, 10, 7, 1)};
    const ModelFileRecord point[] = {PathRecord(1, 3, 4, 5)};
    ModelOverlayMesh meshes[3];
    IModelOverlayPaths(kind0, 2, false, meshes);
    IModelOverlayPaths(kind1, 2, false, meshes);
    EXPECT_EQ(Positions(meshes[0]), (P{{0, 0, -95}, {0, 0, 105}, {10, 0, 105}, {10, 0, -95}}));
    EXPECT_EQ(Positions(meshes[1]), (P{{0, 0, -20}, {0, 0, 5}, {0, 10, 7}, {0, 10, -18}}));
    const uint16_t fan[] = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(std::vector<uint16_t>(meshes[0].indices.begin(), meshes[0].indices.end()),
              std::vector<uint16_t>(std::begin(fan), std::end(fan)));

    ModelOverlayMesh flat[3];
    IModelOverlayPaths(kind0, 2, true, flat);
    IModelOverlayPaths(kind1, 2, true, flat);
    IModelOverlayPaths(point, 1, true, flat);
    EXPECT_EQ(Positions(flat[0]), (P{{0, -10, 5}, {0, 10, 5}, {10, -10, 5}, {10, 10, 5}}));
    EXPECT_EQ(Positions(flat[1]), (P{{5, 0, 5}, {-5, 0, 5}, {5, 10, 7}, {-5, 10, 7}}));
    EXPECT_EQ(Positions(flat[2]), (P{{-17, -16, 5}, {23, -16, 5}, {-17, 24, 5}, {23, 24, 5}}));
    const uint16_t strip[] = {0, 1, 2, 1, 2, 3};
    EXPECT_EQ(std::vector<uint16_t>(flat[2].indices.begin(), flat[2].indices.end()),
              std::vector<uint16_t>(std::begin(strip), std::end(strip)));
}

// ---------------------------------------------------------------------------
// Overlay models of instances

// A geoset's vertices and indices as the driver reads them.
struct GeosetData {
    uint32_t fvf = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

GeosetData ReadGeoset(uint32_t geosetId) {
    GeosetData data;
    uint32_t vertexCount = 0, indexCount = 0, used = 0;
    const void* vertices = nullptr;
    const uint16_t* indices = nullptr;
    DdiGeosetGetVertices(geosetId, &vertexCount, &vertices, &data.fvf);
    DdiGeosetGetIndices(geosetId, &indexCount, &indices, &used);
    const uint8_t* bytes = (const uint8_t*)vertices;
    data.vertices.assign(bytes, bytes + (size_t)vertexCount * GrFvfGetStride(data.fvf));
    data.indices.assign(indices, indices + indexCount);
    return data;
}

float FloatAt(const GeosetData& data, uint32_t vertex, uint32_t offset) {
    float value;
    memcpy(&value, data.vertices.data() + (size_t)vertex * GrFvfGetStride(data.fvf) + offset, sizeof(value));
    return value;
}

uint32_t WordAt(const GeosetData& data, uint32_t vertex, uint32_t offset) {
    uint32_t value;
    memcpy(&value, data.vertices.data() + (size_t)vertex * GrFvfGetStride(data.fvf) + offset, sizeof(value));
    return value;
}

// Overlay models drawn on the recording driver, the eye far back on -z so
// that every overlay is in view: what each submodel drew, by its number.
class ModelOverlayInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        IModelSetRetainUnused(false);
        m_device = grtest::CreateDevice();
        for (const uint32_t t : TRANSFORMS) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 2.5f, 100000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        const float back[3] = {0, 0, 20000};
        GrTransformTranslate(GR_TRANSFORM_VIEW, back);
    }
    void TearDown() override {
        for (const uint32_t t : TRANSFORMS)
            GrTransformPop(t, 1);
        HandleClose((HHandle)m_device);
        IModelDestroyUnused();
        EXPECT_EQ(IModelLiveCount(), 0u);
        EXPECT_EQ(IModelResourceCount(), 0u);
    }

    // The geosets each submodel drew; the model's driver id in *modelId.
    std::map<uint32_t, GeosetData> Draw(HGrModel model, uint32_t* modelId = nullptr) {
        EXPECT_TRUE(model);
        std::map<uint32_t, GeosetData> drawn;
        if (!model)
            return drawn;
        GrModelSetTransform(model, 0);
        GrModelAttachFrustum(model);
        grtest::GetDriver().Clear();
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        for (const grtest::Record& batch : grtest::GetDriver().OfType(DDI_CMD_DRAW_BATCH)) {
            for (const grtest::Record& record : batch.Nested()) {
                if (record.type != DDI_CMD_DRAW_GEOSET)
                    continue;
                const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
                drawn[entry.index] = ReadGeoset(entry.setId);
                if (modelId)
                    *modelId = entry.modelId;
            }
        }
        return drawn;
    }

    static constexpr uint32_t TRANSFORMS[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};
    HGrDevice m_device = nullptr;

    // An instance of the description under a loose file that holds its
    // collision stream, as the overlays open it.
    static HModel WithCollision(const ModelGenModel& description) {
        const ModelGenBloatedFiles files = ModelGenBloatModel(description);
        const std::u16string path = TestMakeFile(TestUniqueName("overlay", "mdl"),
                                                 std::string(files.collision.begin(), files.collision.end()));
        return TestModelInstanceCreate(description, path.c_str());
    }
};

ModelGenCollisionBox PathBox(uint8_t flags, float x, float y, float z, uint8_t kind = 0) {
    return {(uint32_t)flags | (uint32_t)kind << 16, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y),
            std::bit_cast<uint32_t>(z)};
}

// The second extent of a skeleton without extents: a cylinder of radius 36
// hanging from the origin to z = -72 (the world's up is minus z), tagged
// with the skeleton's file id.
TEST_F(ModelOverlayInstanceTest, TheDefaultExtentAsACylinder) {
    constexpr FileId FILE_ID = 0x780051;
    ModelGenModel description = TestModelFind("box").model;
    description.skeleton.extents.clear();
    const HModel model = TestModelInstanceCreate(description, ModelGenDemoFilePath(FILE_ID).c_str());
    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_EXTENT_1), 1u);
    CModel* const instance = IModelGet(model);
    ASSERT_TRUE(instance->m_grEffectModel);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_EFFECT_MODEL);
    uint32_t modelId = 0;
    const std::map<uint32_t, GeosetData> drawn = Draw(instance->m_grEffectModel, &modelId);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(DdiModelGetTag(modelId), MODEL_OVERLAY_TAG | FILE_ID);
    const GeosetData& cylinder = drawn.at(0);
    float radius = 0, low = INFINITY, high = -INFINITY;
    for (uint32_t v = 0; v < cylinder.vertices.size() / GrFvfGetStride(cylinder.fvf); ++v) {
        const float x = FloatAt(cylinder, v, 0), y = FloatAt(cylinder, v, 4), z = FloatAt(cylinder, v, 8);
        radius = std::fmax(radius, std::sqrt(x * x + y * y));
        low = std::fmin(low, z);
        high = std::fmax(high, z);
    }
    EXPECT_NEAR(radius, 36.0f, 1e-3f);
    EXPECT_EQ(low, -72.0f);
    EXPECT_EQ(high, 0.0f);
    HandleClose((HHandle)model);
}

// An extent whose top lies below the origin spans from the origin to it.
TEST_F(ModelOverlayInstanceTest, TheThirdExtentBelowTheOrigin) {
    ModelGenModel description = TestModelFind("box").model;
    description.skeleton.extents = {{2, {10, -30, 5}}};
    const HModel model = TestModelInstanceCreate(description, u"extent.mdl");
    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_EXTENT_2), 1u);
    const GeosetData cylinder = Draw(IModelGet(model)->m_grEffectModel).at(0);
    float low = INFINITY, high = -INFINITY;
    for (uint32_t v = 0; v < cylinder.vertices.size() / GrFvfGetStride(cylinder.fvf); ++v) {
        low = std::fmin(low, FloatAt(cylinder, v, 8));
        high = std::fmax(high, FloatAt(cylinder, v, 8));
    }
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 30.0f);
    HandleClose((HHandle)model);
}

// Normals mirror the instance: one submodel per submodel of its graphics
// model, each geoset's lines in its place; a new kind of 0 closes the
// overlay and lets the animation stop mirroring.
TEST_F(ModelOverlayInstanceTest, NormalsThenNoneClosesTheOverlay) {
    const HModel model = TestModelInstanceCreate(TestModelFind("figure").model, u"figure.mdl");
    CModel* const instance = IModelGet(model);
    ASSERT_TRUE(instance->m_flags & MODEL_FLAG_BUILT);
    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_NORMALS), 1u);
    ASSERT_TRUE(instance->m_grEffectModel);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_EFFECT_MODEL);
    const std::map<uint32_t, GeosetData> drawn = Draw(instance->m_grEffectModel);
    EXPECT_EQ(drawn.size(), Draw(instance->m_grModel).size());

    MdlGeoset record;
    MdlGeosetRead(instance->m_geom->m_geom.m_geoHdrs[0], &record);
    ASSERT_TRUE(record.fvf & GR_FVF_NORMAL);
    const GeosetData& lines = drawn.at(0);
    EXPECT_EQ(lines.fvf, record.fvf);
    const uint32_t kinds =
        1 + ((record.fvf & GR_FVF_TANGENT) ? 1 : 0) + ((record.fvf & GR_FVF_BITANGENT) ? 1 : 0);
    ASSERT_EQ(lines.vertices.size(), (size_t)record.vertexCount * 2 * kinds * record.stride);
    ASSERT_EQ(lines.indices.size(), (size_t)record.vertexCount * kinds * 3);
    // The first vertex's normal line: the copy, then the copy moved 4 along
    // the normal, joined by a degenerate triangle.
    const uint32_t normalAt = 12 + ((record.fvf & GR_FVF_GROUP) ? 4 : 0);
    for (uint32_t axis = 0; axis < 3; ++axis) {
        float position, normal;
        memcpy(&position, record.vertices + 4 * axis, 4);
        memcpy(&normal, record.vertices + normalAt + 4 * axis, 4);
        EXPECT_EQ(FloatAt(lines, 0, 4 * axis), position);
        EXPECT_EQ(FloatAt(lines, 1, 4 * axis), position + 4 * normal);
    }
    EXPECT_EQ(0, memcmp(lines.vertices.data() + 12, record.vertices + 12, record.stride - 12));
    EXPECT_EQ(lines.indices[0], 0);
    EXPECT_EQ(lines.indices[1], 1);
    EXPECT_EQ(lines.indices[2], 1);

    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_NONE), 0u);
    EXPECT_FALSE(instance->m_grEffectModel);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_EFFECT_MODEL);
    EXPECT_EQ(instance->m_effectModelIndex, 0u);
    HandleClose((HHandle)model);
}

// Skinning groups: each vertex keeps its position and group word and takes
// the colour of its group's bone count.
TEST_F(ModelOverlayInstanceTest, SkinningGroupsColourTheVertices) {
    ModelGenModel description = TestModelFind("figure").model;
    // Groups of one, two, three and four bones over the figure's vertices.
    ModelGenGeoset& geoset = description.geometry.geosets[0];
    const uint32_t total = (uint32_t)geoset.positions.size();
    ASSERT_GE(total, 4u);
    const uint32_t run = total / 4;
    geoset.groups = {{run, {0}}, {run, {0, 1}}, {run, {0, 1, 2}}, {total - 3 * run, {2, 1, 0, 1}}};
    const HModel model = TestModelInstanceCreate(description, u"groups.mdl");
    CModel* const instance = IModelGet(model);
    ASSERT_TRUE(instance->m_flags & MODEL_FLAG_BUILT);
    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_SKIN_GROUPS), 1u);
    ASSERT_TRUE(instance->m_grEffectModel);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_EFFECT_MODEL);
    const GeosetData colours = Draw(instance->m_grEffectModel).at(0);
    ASSERT_EQ(colours.fvf, MODEL_OVERLAY_GROUP_FVF);
    ASSERT_EQ(colours.vertices.size(), (size_t)total * 20);
    const uint32_t expected[] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t v = 0; v < total; ++v) {
        const uint32_t group = std::min(v / run, 3u);
        EXPECT_EQ(WordAt(colours, v, 12) & 0xFF, group) << v;
        EXPECT_EQ(WordAt(colours, v, 16), expected[group]) << v;
        EXPECT_EQ(FloatAt(colours, v, 0), geoset.positions[v].x) << v;
    }
    MdlGeoset record;
    MdlGeosetRead(instance->m_geom->m_geom.m_geoHdrs[0], &record);
    EXPECT_EQ(colours.indices.size(), record.indexCount[0]);
    HandleClose((HHandle)model);
}

// The collision overlays of one file: its layers as solids in their
// colours, its meshes and paths, both together, and its flat paths; a
// layer's broken plane and a broken path point are skipped and logged.
TEST_F(ModelOverlayInstanceTest, CollisionOverlaysOfAFile) {
    ModelGenModel description = TestModelFind("box").model;
    Planes cube = UnitCube(2);
    cube.push_back({0, 0, 0, 1});
    description.collisionPlanes = {{0, cube}, {1, UnitCube(1)}};
    description.collisionBoxes = {PathBox(0, 0, 0, 0), PathBox(0, 10, 0, 0), PathBox(2, 10, 10, 0),
                                  PathBox(1, 50, 50, 0), PathBox(2, 0, 0, 0, 1)};
    CTestLogCapture log;
    const HModel model = WithCollision(description);
    CModel* const instance = IModelGet(model);

    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_COLLISION_SOLIDS), 1u);
    ASSERT_TRUE(instance->m_grEffectModel);
    std::map<uint32_t, GeosetData> drawn = Draw(instance->m_grEffectModel);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn.at(0).indices.size(), 36u);
    EXPECT_EQ(drawn.at(1).fvf, MODEL_OVERLAY_SOLID_FVF);
    EXPECT_EQ(log.CountLines("has no direction"), 1u) << log.Text();

    // One collision mesh, the kind-0 segments; the other kind's only point
    // ends a polyline it never began.
    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_COLLISION_MESHES), 1u);
    ASSERT_TRUE(instance->m_grEffectModel);
    drawn = Draw(instance->m_grEffectModel);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn.at(1).vertices.size(), 8u * 12);
    EXPECT_EQ(log.CountLines("1 path points"), 1u) << log.Text();

    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_COLLISION_ALL), 1u);
    ASSERT_TRUE(instance->m_grEffectModel);
    EXPECT_EQ(Draw(instance->m_grEffectModel).size(), 4u);

    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_FLAT_PATHS), 1u);
    ASSERT_TRUE(instance->m_grEffectModel);
    drawn = Draw(instance->m_grEffectModel);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn.at(0).fvf, MODEL_OVERLAY_PATH_FVF);
    // The paths were read once for both walks: no second line.
    EXPECT_EQ(log.CountLines("path points"), 1u) << log.Text();
    HandleClose((HHandle)model);
}

// Without a collision stream, lights or sounds the kinds build nothing and
// keep their kind; kinds past 10 are no kind.
TEST_F(ModelOverlayInstanceTest, KindsWithNothingToShow) {
    ModelGenModel description = TestModelFind("box").model;
    description.collisionPlanes.clear();
    description.collisionBoxes.clear();
    const HModel model = WithCollision(description);
    CModel* const instance = IModelGet(model);
    for (const uint32_t kind : {MODEL_OVERLAY_COLLISION_SOLIDS, MODEL_OVERLAY_FLAT_PATHS,
                                MODEL_OVERLAY_LIGHTS, MODEL_OVERLAY_SOUNDS}) {
        EXPECT_EQ(ModelSetEffectModel(model, kind), 1u) << kind;
        EXPECT_FALSE(instance->m_grEffectModel) << kind;
        EXPECT_EQ(instance->m_effectModelIndex, kind);
    }
    EXPECT_EQ(ModelSetEffectModel(model, MODEL_OVERLAY_KINDS), 0u);
    EXPECT_FALSE(instance->m_grEffectModel);
    HandleClose((HHandle)model);
}

// A light marker where the geometry has lights; a box and a range per
// sound of the skeleton.
TEST_F(ModelOverlayInstanceTest, LightsAndSoundSources) {
    const HModel torch = TestModelInstanceCreate(TestModelFind("torch").model, u"torch.mdl");
    ASSERT_GT(IModelGet(torch)->m_geom->m_geom.m_lightCount, 0u);
    EXPECT_EQ(ModelSetEffectModel(torch, MODEL_OVERLAY_LIGHTS), 1u);
    ASSERT_TRUE(IModelGet(torch)->m_grEffectModel);
    EXPECT_EQ(Draw(IModelGet(torch)->m_grEffectModel).size(), 1u);
    HandleClose((HHandle)torch);

    ModelGenModel description = TestModelFind("figure").model;
    description.skeleton.sounds[1].position = {30, -40, 8};
    description.skeleton.sounds[1].radius = 0;
    const HModel figure = TestModelInstanceCreate(description, u"sounds.mdl");
    CModel* const instance = IModelGet(figure);
    ASSERT_EQ(instance->m_skel->m_skel.m_soundCount, 2u);
    EXPECT_EQ(ModelSetEffectModel(figure, MODEL_OVERLAY_SOUNDS), 1u);
    ASSERT_TRUE(instance->m_grEffectModel);
    const std::map<uint32_t, GeosetData> drawn = Draw(instance->m_grEffectModel);
    ASSERT_EQ(drawn.size(), 4u);
    // The second source's box about (30, -40, 8) and its range of the
    // default radius from z = 8 down to z = -42.
    const GeosetData& box = drawn.at(2);
    const GeosetData& range = drawn.at(3);
    float boxLow[3] = {INFINITY, INFINITY, INFINITY}, boxHigh[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t v = 0; v < box.vertices.size() / GrFvfGetStride(box.fvf); ++v) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            boxLow[axis] = std::fmin(boxLow[axis], FloatAt(box, v, 4 * axis));
            boxHigh[axis] = std::fmax(boxHigh[axis], FloatAt(box, v, 4 * axis));
        }
    }
    EXPECT_EQ(boxLow[0], 25.0f);
    EXPECT_EQ(boxHigh[1], -35.0f);
    EXPECT_EQ(boxLow[2], 3.0f);
    float radius = 0, low = INFINITY, high = -INFINITY;
    for (uint32_t v = 0; v < range.vertices.size() / GrFvfGetStride(range.fvf); ++v) {
        const float dx = FloatAt(range, v, 0) - 30, dy = FloatAt(range, v, 4) + 40;
        radius = std::fmax(radius, std::sqrt(dx * dx + dy * dy));
        low = std::fmin(low, FloatAt(range, v, 8));
        high = std::fmax(high, FloatAt(range, v, 8));
    }
    EXPECT_NEAR(radius, 1080.0f, 0.01f);
    EXPECT_EQ(low, -42.0f);
    EXPECT_EQ(high, 8.0f);
    HandleClose((HHandle)figure);
}

// A rebuild of the instance makes the overlay of its kind again.
TEST_F(ModelOverlayInstanceTest, TheKindOutlivesARebuild) {
    const HModel model = TestModelInstanceCreate(TestModelFind("box").model, u"rebuild.mdl");
    CModel* const instance = IModelGet(model);
    ModelSetEffectModel(model, MODEL_OVERLAY_EXTENT_1);
    ASSERT_TRUE(instance->m_grEffectModel);
    HandleClose((HHandle)instance->m_grModel);
    instance->m_grModel = nullptr;
    IModelReleaseMaterials(instance);
    instance->Build();
    EXPECT_TRUE(instance->m_grEffectModel);
    EXPECT_EQ(instance->m_effectModelIndex, MODEL_OVERLAY_EXTENT_1);
    HandleClose((HHandle)model);
}

} // namespace
