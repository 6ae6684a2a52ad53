// Geosets: data records, creation, index replacement, the driver's
// read-back, the combiner's steps and the ray, cone and cylinder queries.
//
// A data record is never edited once built: replacing the indices builds a
// new record and releases the driver's copy, so the pointers the driver read
// back stay valid until it is told to drop them.

#include "engine/gr/grgeosetint.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grtransform.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps triangle meshes as reference-counted records behind handles, and answers what a ray, cone
// or cylinder meets in them. Creation goes through BuildData, which copies or takes the arrays and
// fills the group tables; the geoset object then holds one reference on the record. A change of
// indices copies the record, swaps the copy in and releases the driver's id. The combiner appends
// converted vertices and rebased indices to a shared buffer, then fills texture sets. Queries run
// through RunQuery, which moves vertices into a frame along the direction, rejects by outcode and
// tests the triangles left.
constexpr uint32_t GEOSET_KEY = HandleMakeKey("grgm");
// How far a contact may fall below its triangle's lowest vertex through
// rounding before the contact tests are known to be wrong.
constexpr float TOLERANCE = 0.1f;
constexpr float INFINITE_DIST = INFINITY;

// A heap block of elements the record owns: copied, or handed over by the
// caller (then MemSize tells how many it holds).
template <class T>
class TOwnedBlock {
public:
    TOwnedBlock() = default;
    TOwnedBlock(const TOwnedBlock&) = delete;
    TOwnedBlock& operator=(const TOwnedBlock&) = delete;
    ~TOwnedBlock() { MemFree(m_data); }

    uint32_t Count() const { return m_count; }
    const T* Data() const { return m_data; }

    // The old block is freed before the copy, so source must not point into it. A count of 0
    // leaves Data() null, and source may then be null too.
    void Copy(const T* source, uint32_t count) {
        Reset();
        if (!count)
            return;
        ASSERT(source);
        m_data = (T*)MEM_ALLOC((size_t)count * sizeof(T));
        memcpy(m_data, source, (size_t)count * sizeof(T));
        m_alloc = m_count = count;
    }
    // Ownership passes to this object: the block ends in MemFree, so it must come from the heap
    // that MemSize and MemFree serve. count may be smaller than the block: 32 bytes of uint16_t
    // give m_alloc 16, and any count up to 16 passes the assertion.
    void Take(T* block, uint32_t count) {
        Reset();
        m_data = block;
        // Capped before the cast, so that a huge block does not wrap to a small m_alloc.
        m_alloc = block ? (uint32_t)Min<size_t>(MemSize(block) / sizeof(T), UINT32_MAX) : 0;
        m_count = count;
        ASSERT(m_alloc >= m_count);
    }

private:
    void Reset() {
        MemFree(m_data);
        m_data = nullptr;
        m_alloc = m_count = 0;
    }

    T* m_data = nullptr;
    uint32_t m_alloc = 0;
    uint32_t m_count = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// The data record
// ---------------------------------------------------------------------------
class CIGrGeosetData : public CRefObject {
public:
    // A full copy of src except its indices.
    void CopyFrom(const CIGrGeosetData& src);
    void SetIndices(const uint16_t indices[], uint32_t count, uint32_t flags);

    TOwnedBlock<uint16_t> m_index;
    uint32_t m_groupCount = 1; // in use
    // Vertices from 0 up that the driver draws and the queries place, at most m_vertexCount.
    // BuildData sets it to the whole count and GrGeosetSetIndices sets it anew.
    uint32_t m_usedVertexCount = 0;
    TOwnedBlock<uint8_t> m_vertices;
    // Covers all groups, also those past m_groupCount. Where a group begins is not stored: readers
    // add up the counts before it, so vertices must lie in group order, group 0 first.
    TArray<uint32_t> m_groupVertexCount;
    TArray<uint32_t> m_groupTransformCount;
    // One flat list of matrix numbers, cut into a run per group in group order. Run lengths 2, 1
    // and 2 give group 0 entries 0-1, group 1 entry 2 and group 2 entries 3-4.
    TArray<uint32_t> m_groupTransform;
    uint32_t m_fvf = 0;
    uint32_t m_vertexCount = 0;
    uint32_t m_stride = 0;
    // One more than the largest number in m_groupTransform: a list of 0, 4, 2 gives 5.
    uint32_t m_matrixCount = 1;
};

// Only for a new record that has no reference yet. The arrays are duplicated, so the two records
// can be deleted in either order. m_index stays empty until SetIndices runs.
void CIGrGeosetData::CopyFrom(const CIGrGeosetData& src) {
    const CIGrGeosetData* const dst = this;
    ASSERT(dst != &src);
    ASSERTMSG(dst->RefCount() == 0, "dst->GetRefCount() == 0");
    m_groupCount = src.m_groupCount;
    m_usedVertexCount = src.m_usedVertexCount;
    m_vertices.Copy(src.m_vertices.Data(), src.m_vertices.Count());
    m_groupVertexCount.Assign(src.m_groupVertexCount.Data(), src.m_groupVertexCount.Count());
    m_groupTransformCount.Assign(src.m_groupTransformCount.Data(), src.m_groupTransformCount.Count());
    m_groupTransform.Assign(src.m_groupTransform.Data(), src.m_groupTransform.Count());
    m_fvf = src.m_fvf;
    m_vertexCount = src.m_vertexCount;
    m_stride = src.m_stride;
    m_matrixCount = src.m_matrixCount;
}

// With GR_GEOSET_TAKE_INDICES the const is cast away because the record now owns the array and
// frees it later. The used vertex count and the groups in use are left alone; GrGeosetSetIndices
// works them out itself.
void CIGrGeosetData::SetIndices(const uint16_t indices[], uint32_t count, uint32_t flags) {
    if (flags & GR_GEOSET_TAKE_INDICES)
        m_index.Take(const_cast<uint16_t*>(indices), count);
    else
        m_index.Copy(indices, count);
}

namespace {

void DataAddRef(CIGrGeosetData* data) {
    data->IncRef();
}

// DecRef answers the count from before the call, so 1 means the last reference has just gone.
void DataRelease(CIGrGeosetData* data) {
    const uint32_t prevCount = data->DecRef();
    ASSERT(prevCount);
    if (prevCount == 1)
        delete data;
}

// The group word follows the position.
uint32_t VertexGroup(const CIGrGeosetData& data, uint32_t vertex) {
    uint32_t word;
    memcpy(&word, data.m_vertices.Data() + (size_t)vertex * data.m_stride + 3 * sizeof(float), sizeof(word));
    // Only the low byte counts, so a group number is at most 255 and the word's higher bits are
    // ignored.
    return word & 0xFF;
}

CIGrGeosetData* BuildData(uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                          const uint16_t indices[], uint32_t groupCount, const uint32_t groupTransformCount[],
                          uint32_t groupTransformEntries, const uint32_t groupTransforms[], uint32_t flags) {
    const uint32_t vertexFvf = fvf;
    ASSERT((groupCount <= 1) || (vertexFvf & GR_FVF_GROUP));
    ASSERT(vertexFvf & GR_FVF_POSITION);

    // The record leaves here without a reference; the constructor of the CIGrGeoset that receives
    // it takes the first one.
    CIGrGeosetData* const geo = new CIGrGeosetData;
    geo->m_fvf = fvf;
    geo->m_vertexCount = vertexCount;
    geo->m_usedVertexCount = vertexCount;
    geo->m_stride = IGrGeometryGetStride(fvf);
    // Multiplied in 64 bits so that the assertion sees the true size and not one wrapped to 32
    // bits.
    const uint64_t vertexBytes = (uint64_t)vertexCount * geo->m_stride;
    ASSERT(vertexBytes < MAX_ALLOC);
    if (flags & GR_GEOSET_TAKE_VERTICES)
        geo->m_vertices.Take((uint8_t*)const_cast<void*>(vertices), (uint32_t)vertexBytes);
    else
        geo->m_vertices.Copy((const uint8_t*)vertices, (uint32_t)vertexBytes);
    geo->SetIndices(indices, indexCount, flags);

    // The ungrouped creators pass 0. Making it one group lets bounds and queries walk both kinds
    // of geoset with the same loop.
    if (!groupCount)
        groupCount = 1;
    geo->m_groupCount = groupCount;
    geo->m_groupVertexCount.SetCount(groupCount);
    geo->m_groupVertexCount.Zero(0, groupCount);
    // A format with group words is counted vertex by vertex even when there is a single group, and
    // each word must then name group 0.
    if (vertexCount && (fvf & GR_FVF_GROUP)) {
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
            const uint32_t group = VertexGroup(*geo, vertex);
            ASSERT(group < groupCount);
            ++geo->m_groupVertexCount[group];
        }
    } else {
        ASSERT(groupCount == 1);
        geo->m_groupVertexCount[0] = vertexCount;
    }

    // At least one entry per group, so the default run of 1 always fits. Three groups with runs 2,
    // 1 and 2 need 5 entries; a caller who gives 4 fails the check on entriesUsed.
    const uint32_t entries = Max(groupTransformEntries, groupCount);
    geo->m_groupTransformCount.SetCount(groupCount);
    // 64 bits wide, so that large run lengths cannot wrap the sum and slip past the check.
    uint64_t entriesUsed = 0;
    for (uint32_t group = 0; group < groupCount; ++group) {
        geo->m_groupTransformCount[group] = groupTransformCount ? groupTransformCount[group] : 1;
        ASSERTMSG(geo->m_groupTransformCount[group], "geo->groupTransformCount[group]");
        entriesUsed += geo->m_groupTransformCount[group];
    }
    // The groups' runs of the list are read by the models and the combiner.
    ASSERT(entriesUsed <= entries);

    // A caller's list shorter than the group count is padded with transform 0.
    geo->m_groupTransform.SetCount(entries);
    uint32_t largest = 0;
    for (uint32_t entry = 0; entry < entries; ++entry) {
        geo->m_groupTransform[entry] =
            groupTransforms && entry < groupTransformEntries ? groupTransforms[entry] : 0;
        largest = Max(largest, geo->m_groupTransform[entry]);
    }
    geo->m_matrixCount = largest + 1;
    return geo;
}

CIGrGeoset* GetGeoset(HGrGeoset geoset) {
    CIGrGeoset* const ptr = static_cast<CIGrGeoset*>(IGrGeometryFromHandle((HHandle)geoset, DDI_ID_GEOSET));
    ASSERT(ptr);
    return ptr;
}

HGrGeoset MakeHandle(CIGrGeoset* geoset) {
    return (HGrGeoset)HandleCreate(geoset, "HGrGeoset", GEOSET_KEY, nullptr, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// Objects and handles
// ---------------------------------------------------------------------------
CIGrGeoset::CIGrGeoset(CIGrGeosetData* data) : CIGrIdObject(DDI_ID_GEOSET), m_data(data) {
    DataAddRef(m_data);
}

CIGrGeoset::~CIGrGeoset() {
    DataRelease(m_data);
}

// The new record is referenced before the old one is released, so passing the record already held
// does not delete it midway. A reference from an earlier Data() call may be dead afterwards;
// GrGeosetSetIndices reads old only before this point.
void CIGrGeoset::SetData(CIGrGeosetData* data) {
    DataAddRef(data);
    DataRelease(m_data);
    m_data = data;
}

// Must agree with IGrFvfStride, since both describe the same vertex arrays. Format 0x0305 gives 12
// for the position, 12 for the normal and 16 for two texture sets, 40 in all.
uint32_t IGrGeometryGetStride(uint32_t fvf) {
    uint32_t stride = 0;
    if (fvf & GR_FVF_POSITION)
        stride += 12;
    if (fvf & GR_FVF_GROUP)
        stride += 4;
    if (fvf & GR_FVF_NORMAL)
        stride += 12;
    if (fvf & GR_FVF_DIFFUSE)
        stride += 4;
    if (fvf & GR_FVF_TANGENT)
        stride += 12;
    if (fvf & GR_FVF_BITANGENT)
        stride += 12;
    if (fvf & GR_FVF_TANGENT_FRAME)
        stride += 12;
    return stride + 8 * GR_FVF_TEXCOORD_COUNT(fvf);
}

// A handle that resolves to nothing gives null, which the caller must check. A wrong type is
// logged before the assertion because the assertion's text does not carry the two type numbers.
CIGrIdObject* IGrGeometryFromHandle(HHandle handle, uint32_t type) {
    CIGrIdObject* const ptr = static_cast<CIGrIdObject*>(HandleGet(handle, GEOSET_KEY));
    if (!ptr)
        return nullptr;
    if (ptr->GetType() != type)
        LogPrintA(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->GetType());
    ASSERTMSG(ptr->GetType() == type, "ptr->m_type == type");
    return ptr;
}

// Makes no check of the type, so the caller must look at GetType() before casting further.
CIGrIdObject* IGrGeometryGet(HHandle handle) {
    return static_cast<CIGrIdObject*>(HandleGet(handle, GEOSET_KEY));
}

// Gives a bare object with one reference that belongs to the caller, and makes no handle.
// GrGeosetCreate instead leaves the new object to its handle.
CIGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                            const uint16_t indices[], uint32_t flags) {
    CIGrGeoset* const geoset = new CIGrGeoset(
        BuildData(vertexCount, fvf, vertices, indexCount, indices, 0, nullptr, 0, nullptr, flags));
    geoset->IncRef();
    return geoset;
}

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                         const uint16_t indices[], uint32_t flags) {
    ASSERT(PropIsInteractive());
    return MakeHandle(new CIGrGeoset(
        BuildData(vertexCount, fvf, vertices, indexCount, indices, 0, nullptr, 0, nullptr, flags)));
}

HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                                const uint16_t indices[], uint32_t groupCount,
                                const uint32_t groupTransformCount[], uint32_t groupTransformEntries,
                                const uint32_t groupTransforms[], uint32_t flags) {
    ASSERT(PropIsInteractive());
    return MakeHandle(
        new CIGrGeoset(BuildData(vertexCount, fvf, vertices, indexCount, indices, groupCount,
                                 groupTransformCount, groupTransformEntries, groupTransforms, flags)));
}

// The clone has its own copy of the vertices. It also inherits the source's used vertex count and
// groups in use, which GrGeosetSetIndices may have lowered; the queries skip triangles whose
// indices go past that count.
HGrGeoset GrGeosetCloneWithIndices(HGrGeoset source, uint32_t indexCount, const uint16_t indices[],
                                   uint32_t flags) {
    ASSERT(PropIsInteractive());
    const CIGrIdObject* const sourcePtr = IGrGeometryFromHandle((HHandle)source, DDI_ID_GEOSET);
    ASSERT(sourcePtr);
    CIGrGeosetData* const data = new CIGrGeosetData;
    data->CopyFrom(static_cast<const CIGrGeoset*>(sourcePtr)->Data());
    data->SetIndices(indices, indexCount, flags);
    return MakeHandle(new CIGrGeoset(data));
}

void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t indices[],
                        uint32_t usedVertexCount, uint32_t flags) {
    CIGrGeoset* const ptr = GetGeoset(geoset);
    const CIGrGeosetData& old = ptr->Data();
    // The driver draws the used vertices straight from the record.
    ASSERT(usedVertexCount <= old.m_vertexCount);
    // Each call costs a full copy of the vertices. Because that copy keeps all of them and all
    // group counts, usedVertexCount can grow again in a later call.
    CIGrGeosetData* const data = new CIGrGeosetData;
    data->CopyFrom(old);
    data->SetIndices(indices, indexCount, flags);
    data->m_usedVertexCount = usedVertexCount;

    // The groups in use are the fewest whose vertices go past the used ones.
    const uint32_t groups = data->m_groupVertexCount.Count();
    uint32_t inUse = groups;
    uint32_t vertices = 0;
    // Groups of 10, 20 and 30 with 25 vertices used: the sum is 10, then 30, which passes 25, so 2
    // groups are in use. With all 60 used the sum never passes and all 3 stay.
    for (uint32_t group = 0; group < groups; ++group) {
        vertices += data->m_groupVertexCount[group];
        if (vertices > usedVertexCount) {
            inUse = group + 1;
            break;
        }
    }
    data->m_groupCount = inUse;

    ptr->SetData(data);
    IGrIdRelease(DDI_ID_GEOSET, ptr->GetId());
}

// ---------------------------------------------------------------------------
// Internal queries
// ---------------------------------------------------------------------------
void GrGeosetGetCounts(HGrGeoset geoset, uint32_t* vertexCount, uint32_t* indexCount) {
    ASSERT(vertexCount && indexCount);
    const CIGrGeosetData& data = GetGeoset(geoset)->Data();
    *vertexCount = data.m_vertexCount;
    *indexCount = data.m_index.Count();
}

uint32_t IGrGeosetGetGroupCount(const CIGrGeoset* geoset) {
    return geoset->Data().m_groupCount;
}

uint32_t IGrGeosetGetId(const CIGrGeoset* geoset) {
    return geoset->GetId();
}

uint32_t IGrGeosetGetIndexCount(const CIGrGeoset* geoset) {
    return geoset->Data().m_index.Count();
}

// The used vertices, which may be fewer than the stored count that GrGeosetGetCounts and
// DdiGeosetGetVertices report.
uint32_t IGrGeosetGetVertexCount(const CIGrGeoset* geoset) {
    return geoset->Data().m_usedVertexCount;
}

uint32_t IGrGeosetGetMatrixCount(const CIGrGeoset* geoset) {
    return geoset->Data().m_matrixCount;
}

// Both pointers lead into the record and die with it, so they must not be kept across a change of
// indices.
void IGrGeosetGetGroupTransforms(const CIGrGeoset* geoset, const uint32_t** groupTransformCount,
                                 const uint32_t** groupTransforms) {
    *groupTransformCount = geoset->Data().m_groupTransformCount.Data();
    *groupTransforms = geoset->Data().m_groupTransform.Data();
}

// bounds needs room for m_groupCount entries. Each bound takes in its whole group, so the last one
// may cover vertices past the used count.
void IGrGeosetGetGroupBounds(const CIGrGeoset* geoset, GrBound bounds[]) {
    const CIGrGeosetData& data = geoset->Data();
    size_t first = 0;
    for (uint32_t group = 0; group < data.m_groupCount; ++group) {
        const uint32_t count = data.m_groupVertexCount[group];
        GrBoundFromPoints(&bounds[group], count, data.m_vertices.Data() + first * data.m_stride,
                          data.m_stride);
        first += count;
    }
}

// Takes no reference and expects the id of a live geoset: the object is used without a check.
const CIGrGeosetData* IGrGeosetFromId(uint32_t id) {
    return &static_cast<const CIGrGeoset*>(IGrIdGetObject(DDI_ID_GEOSET, id))->Data();
}

void DdiGeosetGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                         uint32_t* usedVertexCount) {
    const CIGrGeosetData* const data = IGrGeosetFromId(geosetId);
    *indexCount = data->m_index.Count();
    *indices = data->m_index.Data();
    *usedVertexCount = data->m_usedVertexCount;
}

// The count is that of all stored vertices; how many of them to draw comes from
// DdiGeosetGetIndices. The pointer leads into the record and is not a copy.
void DdiGeosetGetVertices(uint32_t geosetId, uint32_t* vertexCount, const void** vertices, uint32_t* fvf) {
    const CIGrGeosetData* const data = IGrGeosetFromId(geosetId);
    *vertexCount = data->m_vertexCount;
    *vertices = data->m_vertices.Data();
    *fvf = data->m_fvf;
}

// ---------------------------------------------------------------------------
// The combiner's steps
// ---------------------------------------------------------------------------
void IGrGeosetAppendToBuffer(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                             uint16_t destIndices[], uint32_t* vertexBase, uint32_t* indexBase,
                             const GrMatrix* world, const GrMatrix* texture) {
    const CIGrGeosetData& data = geoset->Data();
    // A non-null world both supplies the matrices and asks for the transform, so a grouped geoset
    // needs a matrix there for each of its groups. All stored vertices are appended, not just the
    // used ones, and the buffer must have room for them.
    ConvertFvf(destVertices, *vertexBase, destFvf, data.m_vertices.Data(), data.m_fvf, data.m_vertexCount,
               world, world != nullptr);
    // Must follow the conversion, which writes the coordinates this step reads. Only set 0 is
    // transformed.
    if ((destFvf & GR_FVF_TEXCOORD_MASK) && texture)
        GrFvfTransformTexCoords(destVertices, *vertexBase, destFvf, 0, data.m_vertexCount, *texture);
    const uint16_t* const indices = data.m_index.Data();
    // With a base of 100, index 5 becomes 105. The sum is cut to 16 bits, so base plus index must
    // stay below 65536.
    for (uint32_t i = 0; i < data.m_index.Count(); ++i)
        destIndices[*indexBase + i] = (uint16_t)(*vertexBase + indices[i]);
    *vertexBase += data.m_vertexCount;
    *indexBase += data.m_index.Count();
}

namespace {

void WriteTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t destStride,
                    const float uv[2], uint32_t texCoord) {
    // No vertex base is added here, so destVertices must already point at the geoset's first
    // vertex in the buffer. The call belongs after the conversion, which writes whole vertices and
    // would overwrite these coordinates.
    const CIGrGeosetData& data = geoset->Data();
    if (texCoord < 8 && (data.m_fvf & (GR_FVF_TEXCOORD0 << texCoord)))
        return; // the conversion copied the geoset's own set
    const uint32_t texCount = GR_FVF_TEXCOORD_COUNT(destFvf);
    ASSERT(texCoord < texCount);
    // Texture sets come last in a vertex, so the stride without them is where set 0 begins. In
    // format 0x0305 set 1 lies at 24 + 8 = 32.
    const size_t offset = IGrGeometryGetStride(destFvf & ~GR_FVF_TEXCOORD_MASK) + 8 * texCoord;
    uint8_t* vertex = (uint8_t*)destVertices + offset;
    for (uint32_t i = 0; i < data.m_vertexCount; ++i, vertex += destStride)
        memcpy(vertex, uv, 2 * sizeof(float));
}

} // namespace

void IGrGeosetFillTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                            uint32_t destStride, const float uv[2], uint32_t texCoord) {
    WriteTexCoords(geoset, destVertices, destFvf, destStride, uv, texCoord);
}

void IGrGeosetClearTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                             uint32_t destStride, uint32_t texCoord) {
    static constexpr float ZERO[2] = {0, 0};
    WriteTexCoords(geoset, destVertices, destFvf, destStride, ZERO, texCoord);
}

// The three results are held in locals until all are computed, so out may be a or b.
float* MathCross(float out[3], const float a[3], const float b[3]) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}

// ---------------------------------------------------------------------------
// Queries
//
// The geoset is brought into a frame whose z axis is the direction and whose
// origin is the ray's origin. Outcodes against the shape's sides reject the
// whole geoset or single triangles before any per-triangle arithmetic.
// ---------------------------------------------------------------------------
namespace {

enum EShape : uint32_t {
    SHAPE_RAY,
    SHAPE_CONE,
    SHAPE_CYLINDER,
};

// Outcode bits: outside each side of the shape, behind the origin, beyond
// the limit.
constexpr uint32_t CODE_LEFT = 0x01;
constexpr uint32_t CODE_RIGHT = 0x02;
constexpr uint32_t CODE_BELOW = 0x04;
constexpr uint32_t CODE_ABOVE = 0x08;
constexpr uint32_t CODE_BEHIND = 0x10;
constexpr uint32_t CODE_BEYOND = 0x20;
constexpr uint32_t CODE_ALL = 0x3F;

struct SQuery {
    EShape shape;
    float size; // the cone's slope or the cylinder's radius
};

// Kept for the life of the program so that queries stop allocating once
// they have seen their largest geoset. Queries run on the interactive
// worker only.
struct SScratch {
    TArray<Coord3f> points;
    TArray<uint8_t> codes;
};

// All queries share this one instance, so a query must not start inside another: it would
// overwrite points and codes still being read.
SScratch& Scratch() {
    static SScratch s_scratch;
    return s_scratch;
}

void LowerTo(float* best, float z) {
    if (z < *best)
        *best = z;
}

float Min3(float a, float b, float c) {
    return Min(Min(a, b), c);
}

float Max3(float a, float b, float c) {
    return Max(Max(a, b), c);
}

// Brings the used vertices of each group in use into the query frame;
// answers how many were brought. matrixStep 0 takes matrices[0] for every
// group.
uint32_t TransformVertices(const CIGrGeosetData& data, const GrMatrix matrices[], uint32_t matrixStep,
                           const float origin[3], const float dir[3], TArray<Coord3f>* points) {
    // Any up hint off the direction's dominant horizontal axis keeps the
    // frame's cross products away from zero.
    const bool yMajor = fabsf(dir[1]) > fabsf(dir[0]);
    // A direction of (0, 1, 0) takes x as its up hint; (1, 0, 0) and the vertical (0, 0, -1) take
    // y.
    const float up[3] = {yMajor ? 1.0f : 0.0f, yMajor ? 0.0f : 1.0f, 0.0f};
    GrMatrix frame;
    GrMatrixLookAt(&frame, origin, dir, up);

    const uint32_t used = Min(data.m_usedVertexCount, data.m_vertexCount);
    // Room for every used vertex is made up front; SetCount(0) then drops the last query's points
    // and the loop adds the new ones.
    if (points->AllocCount() < used)
        points->Resize(used, 0);
    points->SetCount(0);
    uint32_t first = 0;
    for (uint32_t group = 0; group < data.m_groupCount && first < used; ++group) {
        // The subtraction cannot wrap, as the loop runs only while first < used. Groups of 10 and
        // 20 with 25 used vertices give 10 and then 15.
        const uint32_t count = Min(data.m_groupVertexCount[group], used - first);
        GrMatrix m;
        // The group's matrix applies first and the frame second. Points are added in vertex order,
        // so points[i] belongs to vertex i and the geoset's indices work on them unchanged.
        GrMatrixMultiply(&m, frame, matrices[group * matrixStep]);
        const uint8_t* vertex = data.m_vertices.Data() + (size_t)first * data.m_stride;
        for (uint32_t i = 0; i < count; ++i, vertex += data.m_stride) {
            float p[3];
            memcpy(p, vertex, sizeof(p));
            Coord3f q;
            q.x = m.m[0][0] * p[0] + m.m[0][1] * p[1] + m.m[0][2] * p[2] + m.m[0][3];
            q.y = m.m[1][0] * p[0] + m.m[1][1] * p[1] + m.m[1][2] * p[2] + m.m[1][3];
            q.z = m.m[2][0] * p[0] + m.m[2][1] * p[1] + m.m[2][2] * p[2] + m.m[2][3];
            points->Add(q);
        }
        first += count;
    }
    return points->Count();
}

uint8_t Outcode(const SQuery& query, const Coord3f& p, float limit) {
    // For a ray the sides are the signs of x and y, so each point has one bit of either pair; a
    // point on the axis counts as right and above.
    const uint32_t sides = (p.x < 0 ? CODE_LEFT : CODE_RIGHT) | (p.y < 0 ? CODE_BELOW : CODE_ABOVE);
    if (query.shape == SHAPE_RAY)
        return (uint8_t)(sides | (p.z < 0 ? CODE_BEHIND : 0) | (p.z > limit ? CODE_BEYOND : 0));
    // Behind its apex the cone has no width: only the side of the axis counts.
    if (query.shape == SHAPE_CONE && p.z <= 0)
        return (uint8_t)(sides | CODE_BEHIND);
    // At slope 0.5 a point with z = 4 has w = 2, so x = 3 is to the right. The points right of the
    // shape, including those behind the apex with x >= 0, form a convex region, so a triangle
    // whose three corners share the bit lies wholly outside. The sides bound a square around the
    // circle: what passes here may still miss, which the exact tests decide.
    const float w = query.shape == SHAPE_CONE ? query.size * p.z : query.size;
    uint32_t code = 0;
    code |= p.x < -w ? CODE_LEFT : 0;
    code |= p.x > w ? CODE_RIGHT : 0;
    code |= p.y < -w ? CODE_BELOW : 0;
    code |= p.y > w ? CODE_ABOVE : 0;
    code |= p.z < 0 ? CODE_BEHIND : 0;
    code |= p.z > limit ? CODE_BEYOND : 0;
    return (uint8_t)code;
}

// Whether (px, py) lies in the xy projection of the clockwise triangle.
bool Inside(const Coord3f& a, const Coord3f& b, const Coord3f& c, float px, float py) {
    // Each line is the cross product of an edge with the way to the point, and is 0 or less on the
    // inner side of a clockwise edge. For (0,0), (0,1), (1,0) the point (0.25, 0.25) gives -0.25,
    // -0.5 and -0.25. A point on an edge gives 0 and counts as inside.
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x) <= 0 &&
           (c.x - b.x) * (py - b.y) - (c.y - b.y) * (px - b.x) <= 0 &&
           (a.x - c.x) * (py - c.y) - (a.y - c.y) * (px - c.x) <= 0;
}

// The unit normal (c - b) x (a - b); false for a triangle without area.
bool TriangleNormal(const Coord3f& a, const Coord3f& b, const Coord3f& c, Coord3f* n) {
    const float u[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
    const float v[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    float w[3];
    MathCross(w, u, v);
    const float lengthSq = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    // Written as a negation so that a NaN length is refused as well as 0.
    if (!(lengthSq > 0))
        return false;
    const float scale = 1.0f / sqrtf(lengthSq);
    n->x = w[0] * scale;
    n->y = w[1] * scale;
    n->z = w[2] * scale;
    return true;
}

void RayTest(const Coord3f& a, const Coord3f& b, const Coord3f& c, float* best) {
    if (!Inside(a, b, c, 0, 0))
        return;
    Coord3f normal;
    if (!TriangleNormal(a, b, c, &normal))
        return;
    ASSERT(!std::isnan(normal.z));
    if (normal.z != 0) {
        // The plane's z where x and y are 0, which is the axis the ray runs along.
        float z = (normal.x * a.x + normal.y * a.y + normal.z * a.z) / normal.z;
        ASSERT(!std::isnan(z));
        // A nearly edge-on triangle has a tiny normal.z, and the division can land far off the
        // triangle; the clamp holds the result within its corners' z range.
        z = Clamp(z, Min3(a.z, b.z, c.z), Max3(a.z, b.z, c.z));
        LowerTo(best, z);
    } else {
        // Edge-on to the ray the plane gives no single z, so the lowest corner stands for the
        // contact.
        LowerTo(best, Min3(a.z, b.z, c.z));
    }
}

// The z of the first contact of the edge start + t * edge (t in [0, 1]) with
// the shape, given the roots t1 <= t2 of its crossing of the shape's side.
void EdgeContact(const Coord3f& start, const Coord3f& edge, float t1, float t2, float* best) {
    const bool in1 = 0 <= t1 && t1 <= 1;
    const bool in2 = 0 <= t2 && t2 <= 1;
    if (in1 && in2) {
        // Between the crossings of a cylinder the edge is inside, so its lowest z is at t2 when it
        // falls and at t1 when it rises. With start.z 5, edge.z -2 and crossings at 0.25 and 0.75,
        // the contact is 5 - 0.75 * 2 = 3.5.
        const float t = edge.z <= 0 ? t2 : t1;
        LowerTo(best, start.z + t * edge.z);
    } else if (in1 || in2) {
        float z;
        // With only t1 in range the edge enters and ends inside; with only t2 it starts inside and
        // leaves. The lower end of the inside part is taken: falling from start.z 5 by 2 with only
        // t1 in range gives 3, the edge's end.
        if (edge.z < 0)
            z = in1 ? start.z + edge.z : start.z + t2 * edge.z;
        else
            z = in1 ? start.z + t1 * edge.z : start.z;
        LowerTo(best, z);
    }
}

void CylinderEdge(const Coord3f& start, const Coord3f& edge, float r, float* best) {
    const float a = edge.x * edge.x + edge.y * edge.y;
    const float b = 2 * (start.x * edge.x + start.y * edge.y);
    // Setting x * x + y * y equal to r * r along the edge gives a quadratic in t. From (-2, 0)
    // along (4, 0) with r = 1: a = 16, b = -16, c = 3, so the crossings are t = 0.25 and 0.75.
    const float c = start.x * start.x + start.y * start.y - r * r;
    // An edge parallel to the axis never crosses the side: it is inside over its whole length or
    // not at all, and the division by a must be avoided.
    if (a == 0) {
        if (c <= 0)
            LowerTo(best, start.z + Min(edge.z, 0.0f));
        return;
    }
    const float disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    const float root = sqrtf(disc);
    const float t1 = (-b - root) / (2 * a);
    const float t2 = (-b + root) / (2 * a);
    EdgeContact(start, edge, t1, t2, best);
}

void ConeEdge(const Coord3f& start, const Coord3f& edge, float k, float* best) {
    // The same quadratic as for the cylinder, with the radius k * z growing along the edge.
    const float kk = k * k;
    const float a = edge.x * edge.x + edge.y * edge.y - kk * edge.z * edge.z;
    const float b = 2 * (start.x * edge.x + start.y * edge.y - kk * start.z * edge.z);
    const float c = start.x * start.x + start.y * start.y - kk * start.z * start.z;
    const float disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    const float root = sqrtf(disc);
    if (a == 0) {
        // Without the square term there is one root, -c / b. Here root is the absolute value of b,
        // and the chosen sign makes the divisor -2 * b instead of letting the two terms cancel.
        const float t = 2 * c / ((b > 0 ? -root : root) - b);
        EdgeContact(start, edge, t, t, best);
        return;
    }
    const float r1 = (-b - root) / (2 * a);
    const float r2 = (-b + root) / (2 * a);
    // Unlike the cylinder's, this a can be negative, and dividing by it then puts r1 above r2;
    // EdgeContact needs them sorted.
    EdgeContact(start, edge, Min(r1, r2), Max(r1, r2), best);
}

Coord3f Sub(const Coord3f& a, const Coord3f& b) {
    return Coord3f{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The cylinder (radius size) and cone (slope size) tests share their steps.
void WideTest(const SQuery& query, const Coord3f& a, const Coord3f& b, const Coord3f& c, float* best) {
    const float minDist = Min3(a.z, b.z, c.z);
    // No point of the triangle is nearer than its lowest corner, so it cannot improve on best.
    if (minDist >= *best)
        return;
    const bool cone = query.shape == SHAPE_CONE;
    const float k = query.size;
    const auto within = [&](const Coord3f& p) {
        const float reach = cone ? k * p.z : k;
        return p.x * p.x + p.y * p.y <= reach * reach;
    };
    // With all corners inside, the whole triangle is, and its nearest point is a corner.
    if (within(a) && within(b) && within(c)) {
        *best = minDist;
        return;
    }

    // A triangle without area has no plane, but its edges can still be met.
    Coord3f n;
    // Triangles arrive clockwise, so n.z is negative here; 0 means edge-on, where only the edges
    // can give a contact.
    if (TriangleNormal(a, b, c, &n) && n.z != 0) {
        const float d = -(n.x * a.x + n.y * a.y + n.z * a.z);
        float px = 0;
        float py = 0;
        float z;
        if (n.x == 0 && n.y == 0) {
            // The normal is straight along z, so n.z is 1 or -1 and multiplying by it equals
            // dividing. A plane at z = 5 with n.z = -1 has d = 5 and gives 5.
            z = -d * n.z;
        } else {
            const float s = sqrtf(n.x * n.x + n.y * n.y);
            if (cone) {
                const float z0 = -d / n.z;
                // The plane comes nearest to the origin in the direction of -n.x, -n.y, and rho is
                // how far out it meets the cone's side there. With k = 1, z0 = 7 and n = (0.6, 0,
                // -0.8): rho = 7 / 1.75 = 4 and z = 7 - 0.75 * 4 = 4, which is the height where
                // the cone is 4 wide.
                const float rho = z0 * k / (1 - k * s / n.z);
                px = rho * -n.x / s;
                py = rho * -n.y / s;
                z = z0 + (s / n.z) * rho;
            } else {
                // On the cylinder the plane is nearest at the rim point facing -n.x, -n.y; z then
                // follows from the plane equation.
                px = k * -n.x / s;
                py = k * -n.y / s;
                z = -(n.x * px + n.y * py + d) / n.z;
            }
        }
        // This is the plane's nearest contact with the shape, and no edge of the triangle can do
        // better.
        if (z >= *best)
            return;
        if (Inside(a, b, c, px, py)) {
            *best = z;
            ASSERTMSG(minDist <= *best + TOLERANCE, "minDist <= *dist + TOLERANCE");
            return;
        }
    }

    // The nearest plane contact lies off the triangle, so the contact, if there is one, is on an
    // edge. All three must run, as each one only lowers best.
    const auto edge = cone ? ConeEdge : CylinderEdge;
    edge(a, Sub(b, a), k, best);
    edge(b, Sub(c, b), k, best);
    edge(c, Sub(a, c), k, best);
    ASSERTMSG(minDist <= *best + TOLERANCE, "minDist <= *dist + TOLERANCE");
}

void ShapeTest(const SQuery& query, const Coord3f& a, const Coord3f& b, const Coord3f& c, float* best) {
    if (query.shape == SHAPE_RAY)
        RayTest(a, b, c, best);
    else
        WideTest(query, a, b, c, best);
}

// Runs a query over the geoset: an intersection lowers *dist (collect null),
// a collection appends the stored positions of every triangle touched within
// *dist. Back faces turns the culling round: only triangles facing away
// from the origin count, as a ray cast up from below a floor needs.
bool RunQuery(const CIGrGeosetData& data, const GrMatrix matrices[], uint32_t matrixStep,
              const float origin[3], const float dir[3], const SQuery& query, float* dist,
              TArray<Coord3f>* collect, bool backFaces = false) {
    SScratch& scratch = Scratch();
    const uint32_t count = TransformVertices(data, matrices, matrixStep, origin, dir, &scratch.points);
    const float limit = *dist;

    if (scratch.codes.AllocCount() < count)
        scratch.codes.Resize(count, 0);
    scratch.codes.SetCount(count);
    // Starts with every bit set, so a geoset with no vertices placed is rejected too. Any bit left
    // after the loop is a side that all vertices lie beyond.
    uint32_t all = CODE_ALL;
    for (uint32_t i = 0; i < count; ++i) {
        scratch.codes[i] = Outcode(query, scratch.points[i], limit);
        all &= scratch.codes[i];
    }
    if (all)
        return false;

    const Coord3f* const points = scratch.points.Data();
    const uint8_t* const codes = scratch.codes.Data();
    const uint16_t* const indices = data.m_index.Data();
    const uint32_t triangles = data.m_index.Count() / 3;
    float best = *dist;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint32_t i0 = indices[3 * t];
        const uint32_t i1 = indices[3 * t + 1];
        const uint32_t i2 = indices[3 * t + 2];
        // Indices past the used vertices name nothing the query placed.
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        if (codes[i0] & codes[i1] & codes[i2])
            continue;
        // The shape tests take clockwise triangles: a back face is tested
        // with its winding reversed.
        const Coord3f& a = points[backFaces ? i2 : i0];
        const Coord3f& b = points[i1];
        const Coord3f& c = points[backFaces ? i0 : i2];
        // This is the z of the unscaled normal that TriangleNormal computes. Above 0 the triangle
        // faces along the direction, away from the origin; 0 is edge-on and is kept.
        if ((a.y - b.y) * (c.x - b.x) - (a.x - b.x) * (c.y - b.y) > 0)
            continue; // faces the other way than the query counts
        if (!collect) {
            ShapeTest(query, a, b, c, &best);
            continue;
        }
        // Each collected triangle starts afresh: with a shared best, a near triangle would make
        // WideTest drop those behind it.
        float touch = INFINITE_DIST;
        ShapeTest(query, a, b, c, &touch);
        // The first comparison is needed because limit may itself be infinite, and then a miss
        // would pass the second.
        if (touch == INFINITE_DIST || !(touch <= limit))
            continue;
        // Three points per triangle, in the order of its indices even for back faces, and as
        // stored in the vertices: neither the matrix nor the query frame is applied.
        for (const uint32_t index : {i0, i1, i2}) {
            Coord3f stored;
            memcpy(&stored, data.m_vertices.Data() + (size_t)index * data.m_stride, sizeof(stored));
            collect->Add(stored);
        }
    }
    if (collect)
        return false;
    // Compared before *dist is overwritten. True only when something nearer than the caller's
    // distance was met, so one variable can be carried over several geosets to find the nearest.
    const bool lowered = best != *dist;
    *dist = best;
    return lowered;
}

// A width of 0 selects the ray, which tests the axis against the triangle directly and needs no
// quadratic.
SQuery RayOrCone(float slope) {
    return slope == 0 ? SQuery{SHAPE_RAY, 0} : SQuery{SHAPE_CONE, slope};
}

SQuery RayOrCylinder(float radius) {
    return radius == 0 ? SQuery{SHAPE_RAY, 0} : SQuery{SHAPE_CYLINDER, radius};
}

} // namespace

bool IGrGeosetIntersectRay(const CIGrGeoset* geoset, const GrMatrix matrices[], const float origin[3],
                           const float dir[3], float slope, float* dist) {
    // Step 1 takes matrices[group], so the caller must supply one matrix for each group in use;
    // the handle versions place all groups with the world matrix.
    return RunQuery(geoset->Data(), matrices, 1, origin, dir, RayOrCone(slope), dist, nullptr);
}

bool GrGeosetIntersectRay(HGrGeoset geoset, const float origin[3], const float dir[3], float slope,
                          float* dist) {
    return RunQuery(GetGeoset(geoset)->Data(), GrTransformGetMatrix(GR_TRANSFORM_WORLD), 0, origin, dir,
                    RayOrCone(slope), dist, nullptr);
}

bool GrGeosetIntersectCylinder(HGrGeoset geoset, const float origin[3], const float dir[3], float radius,
                               float* dist) {
    return RunQuery(GetGeoset(geoset)->Data(), GrTransformGetMatrix(GR_TRANSFORM_WORLD), 0, origin, dir,
                    RayOrCylinder(radius), dist, nullptr);
}

void GrGeosetCollectTriangles(HGrGeoset geoset, const float origin[3], const float dir[3], float radius,
                              TArray<Coord3f>* out) {
    // Starts at infinity, so distance excludes no triangle, and a collection leaves it as it is.
    float unused = INFINITE_DIST;
    RunQuery(GetGeoset(geoset)->Data(), GrTransformGetMatrix(GR_TRANSFORM_WORLD), 0, origin, dir,
             RayOrCylinder(radius), &unused, out);
}

bool GrGeosetIntersectRayBack(HGrGeoset geoset, const float origin[3], const float dir[3], float slope,
                              float* dist) {
    return RunQuery(GetGeoset(geoset)->Data(), GrTransformGetMatrix(GR_TRANSFORM_WORLD), 0, origin, dir,
                    RayOrCone(slope), dist, nullptr, true);
}

void GrGeosetNearestPoint(HGrGeoset geoset, const float origin[3], const float dir[3], float maxDist,
                          TArray<Coord3f>* out) {
    ASSERT(out);
    // Collects the corners of every front-facing triangle the ray meets up to this distance, not a
    // single point. A maxDist of 0 or less means no limit.
    float limit = maxDist > 0 ? maxDist : INFINITE_DIST;
    RunQuery(GetGeoset(geoset)->Data(), GrTransformGetMatrix(GR_TRANSFORM_WORLD), 0, origin, dir,
             RayOrCylinder(0), &limit, out);
}
