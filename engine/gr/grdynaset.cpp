// Dynamic vertex sets and the base of the layer's generated geometry.

#include "engine/gr/grdynasetint.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeosetint.h"

#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"

#include <cstring>

namespace {

constexpr uint32_t INDEX_CHUNK = 128;
// Measured in bytes, since m_vertices is a byte array whose element size depends on the vertex
// format.
constexpr uint32_t VERTEX_BYTES_CHUNK = 256;
// Boxes beyond this reach come from vertices nobody meant to place.
constexpr float BOUND_LIMIT = 1000000.0f;

// Holds one client-written vertex and index list. The client fills the arrays between lock and
// unlock, and the driver fetches them later by id: the DdiDynaset callbacks report the format and
// counts, and OutputVertices copies the data into the driver's buffers.
class CIGrDynaset : public CIGrDynamicGeometry {
public:
    explicit CIGrDynaset(uint32_t vertexFvf, uint32_t transformIndex)
        : CIGrDynamicGeometry(transformIndex), m_index(INDEX_CHUNK), m_vertices(VERTEX_BYTES_CHUNK),
          m_vertexFvf(vertexFvf), m_stride(IGrGeometryGetStride(vertexFvf)) {}

    uint32_t GetFvf() const override { return m_vertexFvf; }
    void OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indexDest, const GrMatrix* transforms, const GrMatrix& view,
                        uint32_t* groupFlag, uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override { return m_index.Count(); }
    uint32_t GetVertexCount() const override { return m_vertexCount; }

    void* LockVertices(uint32_t count);
    void UnlockVertices(const float min[3], const float max[3]);
    uint16_t* LockIndices(uint32_t count);
    void UnlockIndices();
    void SetIndices(uint32_t count, const uint16_t indices[]);

    // The two flags are independent, so vertices and indices may be locked at the same time and
    // released in either order.
    bool m_indicesLocked = false;
    bool m_verticesLocked = false;
    TArray<uint16_t> m_index;
    TArray<uint8_t> m_vertices;
    // Kept apart from m_vertices.Count(), which counts bytes: 3 vertices with a stride of 24 give
    // 3 here and 72 there.
    uint32_t m_vertexCount = 0;
    const uint32_t m_vertexFvf;
    const uint32_t m_stride;
};

void CIGrDynaset::OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf,
                                 uint32_t indexCount, uint16_t* indexDest, const GrMatrix* /*transforms*/,
                                 const GrMatrix& /*view*/, uint32_t* groupFlag, uint32_t /*drawFlags*/) {
    // The data is copied as it stands, with no format conversion, so the caller must pass the
    // set's own format and the counts it reports at that moment.
    ASSERT(vertexFvf == m_vertexFvf);
    ASSERT(indexCount == m_index.Count());
    ASSERT(vertexCount == m_vertexCount);
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (m_vertices.Count())
        memcpy(vertexDest, m_vertices.Data(), m_vertices.Count());
    if (indexCount)
        memcpy(indexDest, m_index.Data(), (size_t)indexCount * sizeof(uint16_t));
    *groupFlag = 0; // the vertices stay in the set's own space
}

void* CIGrDynaset::LockVertices(uint32_t count) {
    ASSERT(!m_verticesLocked);
    m_verticesLocked = true;
    // The new count is visible to GetVertexCount from here on, before the client has written any
    // vertices.
    m_vertexCount = count;
    // Widened before multiplying so that the assert sees the true size: 200,000,000 vertices of 32
    // bytes are 6,400,000,000 bytes, which would wrap to 2,105,032,704 in 32 bits.
    const uint64_t bytes = (uint64_t)count * m_stride;
    ASSERT(bytes < MAX_ALLOC);
    m_vertices.SetCount((uint32_t)bytes);
    return m_vertices.Data();
}

// The box is taken from the caller and the vertices are not scanned, so it must enclose everything
// written. Until this call the set keeps its previous bound.
void CIGrDynaset::UnlockVertices(const float min[3], const float max[3]) {
    ASSERT(m_verticesLocked);
    m_verticesLocked = false;
    IGrDynamicSetBoundFromBox(this, min, max);
}

uint16_t* CIGrDynaset::LockIndices(uint32_t count) {
    ASSERT(!m_indicesLocked);
    m_indicesLocked = true;
    m_index.SetCount(count);
    return m_index.Data();
}

void CIGrDynaset::UnlockIndices() {
    ASSERT(m_indicesLocked);
    m_indicesLocked = false;
}

// Replaces the indices without a lock. The values are copied, so the caller keeps its array, and
// with count 0 the pointer is not read.
void CIGrDynaset::SetIndices(uint32_t count, const uint16_t indices[]) {
    // Count 0 gives the memory back: the set is drawn unindexed from now on.
    m_index.SetCountExact(count);
    if (count)
        memcpy(m_index.Data(), indices, (size_t)count * sizeof(uint16_t));
}

// Both base constructors register under DDI_ID_DYNASET, so that id does not single out this class.
// The downcast relies on the handle having come from GrDynasetCreate.
CIGrDynaset* GetDynaset(HGrDynaset dynaset) {
    CIGrDynaset* const ptr =
        static_cast<CIGrDynaset*>(IGrGeometryFromHandle((HHandle)dynaset, DDI_ID_DYNASET));
    ASSERT(ptr);
    return ptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The base
// ---------------------------------------------------------------------------
CIGrDynamicGeometry::CIGrDynamicGeometry(uint32_t transformIndex) : CIGrIdObject(DDI_ID_DYNASET) {
    GrBoundClear(&m_bound);
    m_groupTransformCount.Add(1);
    m_groupTransform.Add(transformIndex);
    // A count that has to cover the index, not the number of matrices used: index 4 needs a list
    // of 5.
    m_transformCount = transformIndex + 1;
    m_groupCount = 1;
}

// Several groups, each with its own number of transforms. Null groupTransformCounts gives each
// group one transform, and null groupTransforms points every entry at matrix 0. The bound starts
// as a zero-size box at the origin instead of cleared.
CIGrDynamicGeometry::CIGrDynamicGeometry(uint32_t groupCount, const uint32_t groupTransformCounts[],
                                         uint32_t transformListCount, const uint32_t groupTransforms[])
    : CIGrIdObject(DDI_ID_DYNASET) {
    if (!groupCount)
        groupCount = 1;
    m_groupCount = groupCount;
    m_groupTransformCount.SetCount(groupCount);
    for (uint32_t group = 0; group < groupCount; ++group) {
        m_groupTransformCount[group] = groupTransformCounts ? groupTransformCounts[group] : 1;
        ASSERT(m_groupTransformCount[group]);
    }
    // At least one entry per group, even when the list count is smaller or 0. A non-null
    // groupTransforms must therefore hold this many values.
    const uint32_t entries = Max(transformListCount, groupCount);
    m_groupTransform.SetCount(entries);
    uint32_t largest = 0;
    for (uint32_t entry = 0; entry < entries; ++entry) {
        m_groupTransform[entry] = groupTransforms ? groupTransforms[entry] : 0;
        largest = Max(largest, m_groupTransform[entry]);
    }
    // With transforms {0, 5, 2} the largest index is 5, so 6 matrices are needed although 3 are
    // named.
    m_transformCount = largest + 1;
    static constexpr float ORIGIN[3] = {0, 0, 0};
    GrBoundFromBox(&m_bound, ORIGIN, ORIGIN);
}

// A single bad axis clears the whole bound. The limit itself is accepted: a max of 1000000 passes,
// 1000001 does not. Testing min only from below and max only from above suffices while min does
// not exceed max.
void IGrDynamicSetBoundFromBox(CIGrDynamicGeometry* geometry, const float min[3], const float max[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // Written so that a NaN, which compares false, fails it too.
        if (!(min[axis] >= -BOUND_LIMIT && max[axis] <= BOUND_LIMIT)) {
            GrBoundClear(&geometry->m_bound);
            return;
        }
    }
    GrBoundFromBox(&geometry->m_bound, min, max);
}

void IGrDynamicClearBound(CIGrDynamicGeometry* geometry) {
    GrBoundClear(&geometry->m_bound);
}

// There is one bound for the whole geometry, so each group receives a copy of it. The out array
// needs room for m_groupCount entries.
void IGrDynamicGetGroupBounds(const CIGrDynamicGeometry* geometry, GrBound out[]) {
    for (uint32_t group = 0; group < geometry->m_groupCount; ++group)
        out[group] = geometry->m_bound;
}

// Hands out pointers into the geometry's own arrays, not copies, so they must not outlive it.
void IGrDynamicGetGroupTransforms(const CIGrDynamicGeometry* geometry, const uint32_t** transformCounts,
                                  const uint32_t** transformIndices) {
    *transformCounts = geometry->m_groupTransformCount.Data();
    *transformIndices = geometry->m_groupTransform.Data();
}

// Moves each point by the matrix its groupIndices entry selects. The fourth column is the
// translation: an identity rotation with 10 in m[0][3] takes (1, 2, 3) to (11, 2, 3).
void IGrDynamicTransformPoints(float out[][3], const float in[][3], const uint32_t groupIndices[],
                               const GrMatrix matrices[], uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const float(&m)[3][4] = matrices[groupIndices[i]].m;
        // All three coordinates are read before any is written, so out may be the same array as
        // in.
        const float x = in[i][0];
        const float y = in[i][1];
        const float z = in[i][2];
        out[i][0] = m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3];
        out[i][1] = m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3];
        out[i][2] = m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3];
    }
}

// The driver callbacks below dereference the result at once, so the id must belong to a living
// geometry.
CIGrDynamicGeometry* IGrDynamicFromId(uint32_t id) {
    return static_cast<CIGrDynamicGeometry*>(IGrIdGetObject(DDI_ID_DYNASET, id));
}

// ---------------------------------------------------------------------------
// Dynamic sets
// ---------------------------------------------------------------------------
HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
    ASSERT(PropIsInteractive());
    return (HGrDynaset)HandleCreate(new CIGrDynaset(vertexFvf, transformIndex), "HGrDynaset",
                                    HandleMakeKey("grgm"), nullptr, nullptr);
}

// Sets the vertex count and returns storage to write into. Each lock must be paired with
// GrDynasetUnlockVertices before the next one, which also supplies the bound.
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t count) {
    return GetDynaset(dynaset)->LockVertices(count);
}

void GrDynasetUnlockVertices(HGrDynaset dynaset, const float min[3], const float max[3]) {
    GetDynaset(dynaset)->UnlockVertices(min, max);
}

uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t count) {
    return GetDynaset(dynaset)->LockIndices(count);
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    GetDynaset(dynaset)->UnlockIndices();
}

void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t count, const uint16_t indices[]) {
    GetDynaset(dynaset)->SetIndices(count, indices);
}

// ---------------------------------------------------------------------------
// Driver callbacks
// ---------------------------------------------------------------------------
uint32_t DdiDynasetGetFvf(uint32_t dynasetId) {
    return IGrDynamicFromId(dynasetId)->GetFvf();
}

uint32_t DdiDynasetGetIndexCount(uint32_t dynasetId) {
    return IGrDynamicFromId(dynasetId)->GetIndexCount();
}

uint32_t DdiDynasetGetVertexCount(uint32_t dynasetId) {
    return IGrDynamicFromId(dynasetId)->GetVertexCount();
}

void DdiDynasetOutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf, uint32_t indexCount,
                              uint16_t* indexDest, uint32_t dynasetId, uint32_t frustumId,
                              const GrMatrix* transforms, uint32_t* groupFlag, uint32_t drawFlags) {
    CIGrDynamicGeometry* const geometry = IGrDynamicFromId(dynasetId);
    // The driver knows the frustum only by id, so its view matrix is looked up here for geometry
    // that depends on the view. A plain dynamic set ignores both it and the transforms.
    const GrMatrix& view = IGrFrustumGetView(frustumId);
    geometry->OutputVertices(vertexCount, vertexDest, vertexFvf, indexCount, indexDest, transforms, view,
                             groupFlag, drawFlags);
}
