// The overlay pieces a geometry keeps: collision layers as solids, paths as
// upright quads and as flat ribbons, normal lines and skinning colours.
//
// Solids are cut from one huge square per plane by every other plane of the
// layer, so their vertices sit wherever the planes meet; the square's half
// side of 100000 units bounds what a plane may be drawn of. The lines of
// normals are degenerate triangles that the wireframe material draws as
// lines; each vertex is copied whole, so the lines keep their bone groups
// and bend with the skin.

#include "engine/model/modeloverlayint.h"

#include "engine/model/mdlgeometry.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/file.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int OVERLAY_LOG_SEVERITY = 2;

// A solid's starting square, and how near a plane's nearest point must lie
// on the plane once normalised: farther out, the square's corners lose the
// precision a solid needs.
constexpr float SOLID_HALF_SIDE = 100000.0f;
constexpr float SOLID_PLANE_TOLERANCE = 1e-2f;
// Planes farther from the model's origin than this bound nothing that is
// drawn with it, and their corners would run out of range.
constexpr float SOLID_MAX_DISTANCE = 1000000.0f;
// Each plane's polygon is cut by every other plane: a layer of more planes
// than a hull of any model has is refused rather than cut for ever.
constexpr uint32_t SOLID_MAX_PLANES = 256;
// Where a point lies against a cutting plane.
constexpr float SOLID_ON_PLANE = 1e-8f;
// Above this the plane's normal leans too close to the vertical to span
// the plane with it.
constexpr float SOLID_VERTICAL_LIMIT = 0.95f;

// Upright path quads reach this far above and below a kind-0 point, and
// from this far below up to other points.
constexpr float PATH_HALF_HEIGHT = 100.0f;
constexpr float PATH_LOW_DEPTH = 25.0f;
// Flat ribbons' half widths, and a lone point's square's half side.
constexpr float FLAT_HALF_WIDTH_KIND0 = 10.0f;
constexpr float FLAT_HALF_WIDTH_OTHER = 5.0f;
constexpr float FLAT_POINT_HALF_SIDE = 20.0f;

// Normal lines are this many units long.
constexpr float NORMAL_LINE_LENGTH = 4.0f;
// Lines point down the world's up where a vertex has no normal.
constexpr float NO_NORMAL[3] = {0.0f, 0.0f, -1.0f};

// 16-bit indices reach this many vertices.
constexpr uint32_t MESH_MAX_VERTICES = 65536;

// Path record: u8 flags, u8, u8 kind, u8, then f32 x, y, z.
constexpr uint32_t PATH_KIND_BYTE = 2;
constexpr uint32_t PATH_POSITION = 4;

struct Vec3 {
    float x, y, z;
};

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Along(const Vec3& a, const Vec3& b, float scale) {
    return {a.x + b.x * scale, a.y + b.y * scale, a.z + b.z * scale};
}

struct Plane {
    Vec3 n;
    float d;
};

// A plane normalised, or false for one without a direction or with values
// that are not numbers.
bool NormalisePlane(const ModelPlane& in, Plane* out) {
    const Vec3 n = {in.v[0], in.v[1], in.v[2]};
    const float length = std::sqrt(Dot(n, n));
    if (!(length > 0.0f) || !std::isfinite(length) || !std::isfinite(in.v[3]))
        return false;
    out->n = {n.x / length, n.y / length, n.z / length};
    out->d = in.v[3] / length;
    return true;
}

// Cuts the polygon by the plane, keeping what lies inside it, in order.
void ClipPolygon(const Plane& plane, TArray<Vec3>* polygon, TArray<Vec3>* scratch) {
    const uint32_t count = polygon->Count();
    bool anyOutside = false, anyInside = false;
    for (const Vec3& p : *polygon) {
        const float s = -(Dot(plane.n, p) + plane.d);
        anyOutside = anyOutside || s < -SOLID_ON_PLANE;
        anyInside = anyInside || s > SOLID_ON_PLANE;
    }
    if (!anyOutside)
        return;
    if (!anyInside) {
        polygon->Clear();
        return;
    }
    scratch->Clear();
    for (uint32_t k = 0; k < count; ++k) {
        const Vec3& p = (*polygon)[k];
        const Vec3& q = (*polygon)[(k + 1) % count];
        const float sp = -(Dot(plane.n, p) + plane.d);
        const float sq = -(Dot(plane.n, q) + plane.d);
        if (sp >= -SOLID_ON_PLANE)
            scratch->Add(p);
        const bool crosses =
            (sp > SOLID_ON_PLANE && sq < -SOLID_ON_PLANE) || (sp < -SOLID_ON_PLANE && sq > SOLID_ON_PLANE);
        if (crosses) {
            const float t = sp / (sp - sq);
            scratch->Add({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t});
        }
    }
    polygon->Assign(scratch->Data(), scratch->Count());
}

void AddFloats(TArray<float>* out, std::initializer_list<float> values) {
    for (const float value : values)
        out->Add(value);
}

void AddQuad(ModelOverlayMesh* mesh, const Vec3 corners[4], bool fan) {
    const uint32_t first = mesh->vertices.Count() / 3;
    for (uint32_t k = 0; k < 4; ++k)
        AddFloats(&mesh->vertices, {corners[k].x, corners[k].y, corners[k].z});
    // Upright quads go round their corners; flat ones list them in pairs
    // across the ribbon.
    const uint16_t h = (uint16_t)first;
    const uint16_t fanOrder[6] = {h, (uint16_t)(h + 1), (uint16_t)(h + 2),
                                  h, (uint16_t)(h + 2), (uint16_t)(h + 3)};
    const uint16_t stripOrder[6] = {
        h, (uint16_t)(h + 1), (uint16_t)(h + 2), (uint16_t)(h + 1), (uint16_t)(h + 2), (uint16_t)(h + 3)};
    mesh->indices.AddRange(fan ? fanOrder : stripOrder, 6);
}

bool HasRoom(const ModelOverlayMesh& mesh, uint32_t floatsPerVertex, uint32_t more) {
    return mesh.vertices.Count() / floatsPerVertex + more <= MESH_MAX_VERTICES;
}

Vec3 PathPoint(const ModelFileRecord& record) {
    return {ByteLoadLeF32(record.bytes + PATH_POSITION), ByteLoadLeF32(record.bytes + PATH_POSITION + 4),
            ByteLoadLeF32(record.bytes + PATH_POSITION + 8)};
}

// Points off the map's range (not numbers, or so large that a quad about
// them overflows) are not drawn.
bool Drawable(const Vec3& p) {
    constexpr float LIMIT = 1e30f;
    return std::fabs(p.x) <= LIMIT && std::fabs(p.y) <= LIMIT && std::fabs(p.z) <= LIMIT;
}

void AddUprightSegment(const ModelFileRecord& from, const ModelFileRecord& to, ModelOverlayMesh meshes[3]) {
    const bool kind0 = from.bytes[PATH_KIND_BYTE] == 0;
    ModelOverlayMesh& mesh = meshes[kind0 ? 0 : 1];
    if (!HasRoom(mesh, 3, 4))
        return;
    const Vec3 p = PathPoint(from), q = PathPoint(to);
    if (!Drawable(p) || !Drawable(q))
        return;
    const float below = kind0 ? PATH_HALF_HEIGHT : PATH_LOW_DEPTH;
    const float above = kind0 ? PATH_HALF_HEIGHT : 0.0f;
    const Vec3 corners[4] = {
        {p.x, p.y, p.z - below}, {p.x, p.y, p.z + above}, {q.x, q.y, q.z + above}, {q.x, q.y, q.z - below}};
    AddQuad(&mesh, corners, true);
}

void AddFlatSegment(const ModelFileRecord& from, const ModelFileRecord& to, ModelOverlayMesh meshes[3]) {
    const bool kind0 = from.bytes[PATH_KIND_BYTE] == 0;
    ModelOverlayMesh& mesh = meshes[kind0 ? 0 : 1];
    const Vec3 p = PathPoint(from), q = PathPoint(to);
    if (!Drawable(p) || !Drawable(q))
        return;
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A vertical segment has no direction across the ground to widen by.
    if (!(length > 0.0f) || !std::isfinite(length) || !HasRoom(mesh, 3, 4))
        return;
    const float halfWidth = kind0 ? FLAT_HALF_WIDTH_KIND0 : FLAT_HALF_WIDTH_OTHER;
    const Vec3 n = {-dy / length * halfWidth, dx / length * halfWidth, 0.0f};
    const Vec3 corners[4] = {Along(p, n, -1), Along(p, n, 1), Along(q, n, -1), Along(q, n, 1)};
    AddQuad(&mesh, corners, false);
}

void AddFlatPoint(const ModelFileRecord& record, ModelOverlayMesh* mesh) {
    if (!HasRoom(*mesh, 3, 4))
        return;
    const Vec3 p = PathPoint(record);
    if (!Drawable(p))
        return;
    const float r = FLAT_POINT_HALF_SIDE;
    const Vec3 corners[4] = {
        {p.x - r, p.y - r, p.z}, {p.x + r, p.y - r, p.z}, {p.x - r, p.y + r, p.z}, {p.x + r, p.y + r, p.z}};
    AddQuad(mesh, corners, false);
}

// Byte offsets of a vertex's elements, in the order of their bits.
struct VertexLayout {
    uint32_t group = 0, normal = 0, tangent = 0, bitangent = 0;
};

VertexLayout Layout(uint32_t fvf) {
    VertexLayout layout;
    uint32_t at = (fvf & GR_FVF_POSITION) ? 12 : 0;
    layout.group = at;
    at += (fvf & GR_FVF_GROUP) ? 4 : 0;
    layout.normal = at;
    at += (fvf & GR_FVF_NORMAL) ? 12 : 0;
    at += (fvf & GR_FVF_DIFFUSE) ? 4 : 0;
    layout.tangent = at;
    at += (fvf & GR_FVF_TANGENT) ? 12 : 0;
    layout.bitangent = at;
    return layout;
}

void LoadVec(const uint8_t* p, float out[3]) {
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = ByteLoadLeF32(p + 4 * k);
}

void StoreVec(uint8_t* p, const float v[3]) {
    for (uint32_t k = 0; k < 3; ++k)
        ByteStoreLeF32(p + 4 * k, v[k]);
}

// The geoset's group table and transforms, copied out aligned.
struct GroupTables {
    TArray<uint32_t> groups;
    TArray<uint32_t> transforms;
};

void CopyGroups(const MdlGeoset& geoset, GroupTables* tables) {
    tables->groups.SetCount(geoset.groupCount);
    for (uint32_t g = 0; g < geoset.groupCount; ++g)
        tables->groups[g] = ByteLoadLe32(geoset.groups + 4 * (size_t)g);
    tables->transforms.SetCount(geoset.groupTransformCount);
    for (uint32_t t = 0; t < geoset.groupTransformCount; ++t)
        tables->transforms[t] = ByteLoadLe32(geoset.groupTransforms + 4 * (size_t)t);
}

void CloseAll(HGrGeoset* geosets, uint32_t count) {
    if (!geosets)
        return;
    for (uint32_t k = 0; k < count; ++k)
        HandleCloseSafe((HHandle)geosets[k]);
    MemFree(geosets);
}

HGrGeoset CreatePathGeoset(const ModelOverlayMesh& mesh) {
    if (!mesh.indices.Count())
        return nullptr;
    return GrGeosetCreate(mesh.vertices.Count() / 3, MODEL_OVERLAY_PATH_FVF, mesh.vertices.Data(),
                          mesh.indices.Count(), mesh.indices.Data(), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Collision layers
// ---------------------------------------------------------------------------
uint32_t IModelOverlayLayerColor(uint32_t flags) {
    if (!flags)
        return 0xFF000000;
    constexpr uint32_t ALPHA = 0x60000000;
    if (flags & 0x1)
        return ALPHA | 0x00FF00;
    if (flags & 0x2)
        return ALPHA | 0x0000FF;
    if (flags == 0xC)
        return ALPHA | 0xCF6060;
    if (flags & 0x4)
        return ALPHA | 0xFFFF00;
    if (flags & 0x8)
        return ALPHA | 0x00FFFF;
    return ALPHA;
}

uint32_t IModelOverlayPolyhedron(const ModelPlane planes[], uint32_t count, ModelOverlayMesh* mesh) {
    ASSERT(mesh && (planes || !count));
    if (count > SOLID_MAX_PLANES) {
        LogPrintA(OVERLAY_LOG_SEVERITY, "Model: collision layer of %u planes is too large to draw, skipped",
                  count);
        return count;
    }
    TArray<Plane> usable;
    uint32_t skipped = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Plane plane;
        if (!NormalisePlane(planes[i], &plane)) {
            LogPrintA(OVERLAY_LOG_SEVERITY, "Model: collision plane %u has no direction, skipped", i);
            ++skipped;
            continue;
        }
        usable.Add(plane);
    }
    TArray<Vec3> polygon, scratch;
    for (uint32_t i = 0; i < usable.Count(); ++i) {
        const Plane& plane = usable[i];
        const Vec3 down = {0.0f, 0.0f, -1.0f};
        const Vec3 aux =
            std::fabs(Dot(plane.n, down)) <= SOLID_VERTICAL_LIMIT ? down : Vec3{1.0f, 0.0f, 0.0f};
        Vec3 u = Cross(plane.n, aux);
        const float uLength = std::sqrt(Dot(u, u));
        u = {u.x / uLength, u.y / uLength, u.z / uLength};
        const Vec3 v = Cross(plane.n, u);
        const Vec3 c0 = {-plane.d * plane.n.x, -plane.d * plane.n.y, -plane.d * plane.n.z};
        const float tdist = Dot(plane.n, c0) + plane.d;
        if (!(std::fabs(tdist) < SOLID_PLANE_TOLERANCE) || !(std::fabs(plane.d) <= SOLID_MAX_DISTANCE)) {
            LogPrintA(OVERLAY_LOG_SEVERITY, "Model: collision plane at distance %g too far out, skipped",
                      (double)plane.d);
            ++skipped;
            continue;
        }
        // Corners in this order turn about the outward normal (u x v = n).
        polygon.Clear();
        const float r = SOLID_HALF_SIDE;
        polygon.Add(Along(Along(c0, u, r), v, r));
        polygon.Add(Along(Along(c0, u, -r), v, r));
        polygon.Add(Along(Along(c0, u, -r), v, -r));
        polygon.Add(Along(Along(c0, u, r), v, -r));
        for (uint32_t j = 0; j < usable.Count() && polygon.Count(); ++j) {
            if (j != i)
                ClipPolygon(usable[j], &polygon, &scratch);
        }
        const uint32_t points = polygon.Count();
        if (points < 3 || mesh->vertices.Count() / MODEL_OVERLAY_SOLID_FLOATS + points > MESH_MAX_VERTICES)
            continue;
        const uint32_t first = mesh->vertices.Count() / MODEL_OVERLAY_SOLID_FLOATS;
        for (const Vec3& p : polygon)
            AddFloats(&mesh->vertices, {p.x, p.y, p.z, plane.n.x, plane.n.y, plane.n.z, 0.0f, 0.0f});
        for (uint32_t k = 1; k + 1 < points; ++k) {
            const uint16_t fan[3] = {(uint16_t)first, (uint16_t)(first + k), (uint16_t)(first + k + 1)};
            mesh->indices.AddRange(fan, 3);
        }
    }
    return skipped;
}

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------
uint32_t IModelOverlayPaths(const ModelFileRecord records[], uint32_t count, bool flat,
                            ModelOverlayMesh meshes[3]) {
    ASSERT(meshes && (records || !count));
    uint32_t skipped = 0;
    uint32_t index = 0;
    while (index < count) {
        const ModelFileRecord& point = records[index];
        if (point.bytes[0] & MODEL_PATH_FLAG_POINT) {
            if (flat)
                AddFlatPoint(point, &meshes[2]);
            ++index;
            continue;
        }
        // A polyline's last point met as a start, or a start with nothing
        // after it: the polyline is broken there, and the point joins none.
        if ((point.bytes[0] & MODEL_FLAG_COLLISION_END) || index + 1 == count) {
            ++skipped;
            ++index;
            continue;
        }
        const ModelFileRecord& next = records[index + 1];
        if (flat)
            AddFlatSegment(point, next, meshes);
        else
            AddUprightSegment(point, next, meshes);
        index += (next.bytes[0] & MODEL_FLAG_COLLISION_END) ? 2 : 1;
    }
    return skipped;
}

// ---------------------------------------------------------------------------
// Normals and skinning groups
// ---------------------------------------------------------------------------
uint32_t IModelOverlayGroupColor(uint32_t bones) {
    // The shift walks the alpha byte down one colour channel per bone; a
    // whole word round lands on alpha alone, which shows as white.
    const uint32_t color = 0xFF000000u | (0xFF000000u >> ((8u * bones - 8u) % 32u));
    return color == 0xFF000000u ? 0xFFFFFFFFu : color;
}

HGrGeoset IModelOverlayNormalLines(const MdlGeoset& geoset) {
    const uint32_t fvf = geoset.fvf;
    if (!(fvf & GR_FVF_POSITION) || !geoset.vertexCount)
        return nullptr;
    const uint32_t lineKinds = 1 + ((fvf & GR_FVF_TANGENT) ? 1 : 0) + ((fvf & GR_FVF_BITANGENT) ? 1 : 0);
    const uint64_t vertexCount = (uint64_t)geoset.vertexCount * 2 * lineKinds;
    if (vertexCount > MESH_MAX_VERTICES) {
        LogPrintA(OVERLAY_LOG_SEVERITY, "Model: %u vertices are too many for normal lines",
                  geoset.vertexCount);
        return nullptr;
    }
    const uint32_t stride = geoset.stride;
    const VertexLayout layout = Layout(fvf);
    TArray<uint8_t> vertices;
    vertices.SetCount((uint32_t)vertexCount * stride);
    TArray<uint16_t> indices;
    indices.Reserve((uint32_t)vertexCount / 2 * 3);
    uint8_t* out = vertices.Data();
    for (uint32_t v = 0; v < geoset.vertexCount; ++v) {
        const uint8_t* const source = geoset.vertices + (size_t)v * stride;
        float directions[3][3];
        uint32_t kinds = 0;
        if (fvf & GR_FVF_NORMAL)
            LoadVec(source + layout.normal, directions[kinds++]);
        else
            memcpy(directions[kinds++], NO_NORMAL, sizeof(NO_NORMAL));
        if (fvf & GR_FVF_TANGENT)
            LoadVec(source + layout.tangent, directions[kinds++]);
        if (fvf & GR_FVF_BITANGENT)
            LoadVec(source + layout.bitangent, directions[kinds++]);
        for (uint32_t k = 0; k < kinds; ++k) {
            const uint16_t a = (uint16_t)((out - vertices.Data()) / stride);
            memcpy(out, source, stride);
            memcpy(out + stride, source, stride);
            float tip[3];
            LoadVec(source, tip);
            for (uint32_t axis = 0; axis < 3; ++axis)
                tip[axis] += NORMAL_LINE_LENGTH * directions[k][axis];
            StoreVec(out + stride, tip);
            out += 2 * (size_t)stride;
            const uint16_t line[3] = {a, (uint16_t)(a + 1), (uint16_t)(a + 1)};
            indices.AddRange(line, 3);
        }
    }
    GroupTables tables;
    CopyGroups(geoset, &tables);
    return GrGeosetCreateGrouped((uint32_t)vertexCount, fvf, vertices.Data(), indices.Count(), indices.Data(),
                                 geoset.groupCount, tables.groups.Data(), geoset.groupTransformCount,
                                 tables.transforms.Data(), 0);
}

HGrGeoset IModelOverlayGroupColors(const MdlGeoset& geoset) {
    const uint32_t fvf = geoset.fvf;
    if (!(fvf & GR_FVF_POSITION) || !geoset.vertexCount || !geoset.indexCount[0])
        return nullptr;
    constexpr uint32_t OUT_STRIDE = 20;
    static_assert(OUT_STRIDE == DdiFvfGetStride(MODEL_OVERLAY_GROUP_FVF));
    GroupTables tables;
    CopyGroups(geoset, &tables);
    const VertexLayout layout = Layout(fvf);
    TArray<uint8_t> vertices;
    vertices.SetCount(geoset.vertexCount * OUT_STRIDE);
    for (uint32_t v = 0; v < geoset.vertexCount; ++v) {
        const uint8_t* const source = geoset.vertices + (size_t)v * geoset.stride;
        uint8_t* const out = vertices.Data() + (size_t)v * OUT_STRIDE;
        memcpy(out, source, 12);
        const uint32_t groupWord = (fvf & GR_FVF_GROUP) ? ByteLoadLe32(source + layout.group) : 0;
        const uint32_t group = groupWord & 0xFF;
        const uint32_t bones = group < tables.groups.Count() ? tables.groups[group] & 0xFF : 0;
        ByteStoreLe32(out + 12, groupWord);
        ByteStoreLe32(out + 16, IModelOverlayGroupColor(bones));
    }
    TArray<uint16_t> indices;
    indices.SetCount(geoset.indexCount[0]);
    for (uint32_t i = 0; i < geoset.indexCount[0]; ++i)
        indices[i] = ByteLoadLe16(geoset.indices[0] + 2 * (size_t)i);
    return GrGeosetCreateGrouped(geoset.vertexCount, MODEL_OVERLAY_GROUP_FVF, vertices.Data(),
                                 indices.Count(), indices.Data(), geoset.groupCount, tables.groups.Data(),
                                 geoset.groupTransformCount, tables.transforms.Data(), 0);
}

// ---------------------------------------------------------------------------
// What the geometry keeps
// ---------------------------------------------------------------------------
void IModelOverlayGeosetsFree(ModelOverlayGeosets* overlay) {
    if (!overlay)
        return;
    CloseAll(overlay->normals, overlay->geosetCount);
    CloseAll(overlay->groups, overlay->geosetCount);
    CloseAll(overlay->layers, overlay->layerCount);
    MemFree(overlay->layerColors);
    for (HGrGeoset& path : overlay->paths)
        HandleCloseSafe((HHandle)path);
    for (HGrGeoset& path : overlay->flatPaths)
        HandleCloseSafe((HHandle)path);
    MemFree(overlay);
}

ModelOverlayGeosets* IModelOverlayGeosetsGet(CModelGeometryResource* geometry) {
    ASSERT(geometry);
    if (!geometry->m_overlay) {
        geometry->m_overlay = (ModelOverlayGeosets*)MEM_ALLOC_ZERO(sizeof(ModelOverlayGeosets));
        geometry->m_overlay->geosetCount = geometry->m_geom.m_geoCount;
    }
    return geometry->m_overlay;
}

namespace {

// The geometry's collision stream, or null: a combined geometry has no
// file of its own.
HFile OpenCollision(const CModelGeometryResource& geometry) {
    if (!geometry.m_fileName || !geometry.m_fileName[0])
        return nullptr;
    return ModelOpenCollisionFile(geometry.m_fileName, nullptr);
}

} // namespace

void IModelOverlayReadLayers(CModelGeometryResource* geometry) {
    ModelOverlayGeosets* const overlay = IModelOverlayGeosetsGet(geometry);
    if (overlay->layersRead)
        return;
    overlay->layersRead = true;
    const HFile file = OpenCollision(*geometry);
    if (!file)
        return;
    TArray<uint32_t> flags, planeCounts;
    TArray<ModelPlane> planes;
    ModelReadCollisionPlanes(file, &flags, &planeCounts, &planes);
    FileClose(file);
    const uint32_t layers = flags.Count();
    if (!layers)
        return;
    overlay->layers = (HGrGeoset*)MEM_ALLOC_ZERO(sizeof(HGrGeoset) * layers);
    overlay->layerColors = (uint32_t*)MEM_ALLOC_ZERO(sizeof(uint32_t) * layers);
    overlay->layerCount = layers;
    uint32_t first = 0;
    for (uint32_t layer = 0; layer < layers; ++layer) {
        ModelOverlayMesh mesh;
        IModelOverlayPolyhedron(planes.Data() + first, planeCounts[layer], &mesh);
        first += planeCounts[layer];
        overlay->layerColors[layer] = IModelOverlayLayerColor(flags[layer]);
        if (mesh.indices.Count())
            overlay->layers[layer] =
                GrGeosetCreate(mesh.vertices.Count() / MODEL_OVERLAY_SOLID_FLOATS, MODEL_OVERLAY_SOLID_FVF,
                               mesh.vertices.Data(), mesh.indices.Count(), mesh.indices.Data(), 0);
    }
}

void IModelOverlayReadPaths(CModelGeometryResource* geometry) {
    ModelOverlayGeosets* const overlay = IModelOverlayGeosetsGet(geometry);
    if (overlay->pathsRead)
        return;
    overlay->pathsRead = true;
    const HFile file = OpenCollision(*geometry);
    if (!file)
        return;
    TArray<ModelFileRecord> records;
    ModelReadFileInfo(file, nullptr, nullptr, &records, nullptr);
    FileClose(file);
    if (!records.Count())
        return;
    ModelOverlayMesh upright[3], flat[3];
    const uint32_t skipped = IModelOverlayPaths(records.Data(), records.Count(), false, upright);
    IModelOverlayPaths(records.Data(), records.Count(), true, flat);
    // Both walks meet the same broken points: one line tells of them.
    if (skipped)
        LogPrintA(OVERLAY_LOG_SEVERITY, "Model: %u path points of '%S' break their polylines, skipped",
                  skipped, geometry->m_fileName);
    for (uint32_t k = 0; k < 2; ++k)
        overlay->paths[k] = CreatePathGeoset(upright[k]);
    for (uint32_t k = 0; k < 3; ++k)
        overlay->flatPaths[k] = CreatePathGeoset(flat[k]);
}

void IModelOverlayMakeGeosetLines(CModelGeometryResource* geometry, uint32_t kind) {
    ASSERT(kind == MODEL_OVERLAY_NORMALS || kind == MODEL_OVERLAY_SKIN_GROUPS);
    ModelOverlayGeosets* const overlay = IModelOverlayGeosetsGet(geometry);
    HGrGeoset*& made = kind == MODEL_OVERLAY_NORMALS ? overlay->normals : overlay->groups;
    const uint32_t count = overlay->geosetCount;
    if (made || !count)
        return;
    ASSERT(count == geometry->m_geom.m_geoCount);
    made = (HGrGeoset*)MEM_ALLOC_ZERO(sizeof(HGrGeoset) * count);
    for (uint32_t index = 0; index < count; ++index) {
        MdlGeoset record;
        MdlGeosetRead(geometry->m_geom.m_geoHdrs[index], &record);
        made[index] = kind == MODEL_OVERLAY_NORMALS ? IModelOverlayNormalLines(record)
                                                    : IModelOverlayGroupColors(record);
    }
}
