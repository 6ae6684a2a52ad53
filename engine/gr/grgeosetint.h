// Geoset internals for the layer's model code, the model combiner and the
// geometry builders.
#pragma once

#include "engine/gr/grgeoset.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmath.h"

class CIGrGeosetData;

// The object behind an HGrGeoset: an id of type DDI_ID_GEOSET and a counted
// reference to its data record, which is never edited in place once built.
class CIGrGeoset : public CIGrIdObject {
public:
    explicit CIGrGeoset(CIGrGeosetData* data);
    ~CIGrGeoset() override;

    const CIGrGeosetData& Data() const { return *m_data; }
    // Installs a new record (taking a reference) and drops the old one.
    void SetData(CIGrGeosetData* data);

private:
    CIGrGeosetData* m_data;
};

// Bytes per vertex of a geometry array: the texture sets count as 8 bytes
// each up to the highest one present.
uint32_t IGrGeometryGetStride(uint32_t fvf);

// The same creation as GrGeosetCreate, with one reference for the caller
// (IGrIdObjectRelease drops it) and no handle.
CIGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                            const uint16_t indices[], uint32_t flags);

uint32_t IGrGeosetGetGroupCount(const CIGrGeoset* geoset); // groups in use
uint32_t IGrGeosetGetId(const CIGrGeoset* geoset);
uint32_t IGrGeosetGetIndexCount(const CIGrGeoset* geoset);
uint32_t IGrGeosetGetVertexCount(const CIGrGeoset* geoset); // the used vertex count
uint32_t IGrGeosetGetMatrixCount(const CIGrGeoset* geoset);
// One count per group, and the group transform list.
void IGrGeosetGetGroupTransforms(const CIGrGeoset* geoset, const uint32_t** groupTransformCount,
                                 const uint32_t** groupTransforms);
// The bound of each group's run of vertices, one per group in use.
void IGrGeosetGetGroupBounds(const CIGrGeoset* geoset, GrBound bounds[]);
// GrGeosetIntersectRay with group g taken through matrices[g].
bool IGrGeosetIntersectRay(const CIGrGeoset* geoset, const GrMatrix matrices[], const float origin[3],
                           const float dir[3], float slope, float* dist);
// Converts every vertex into destVertices at vertex *vertexBase (through
// world when given), applies texture to texture set 0 when destFvf has one,
// writes the indices rebased by *vertexBase at *indexBase, then advances both.
void IGrGeosetAppendToBuffer(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                             uint16_t destIndices[], uint32_t* vertexBase, uint32_t* indexBase,
                             const GrMatrix* world, const GrMatrix* texture);
// Write (u, v), or (0, 0), into texture set texCoord of the geoset's vertices
// as appended to destVertices, unless the geoset's own format has that set.
void IGrGeosetFillTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                            uint32_t destStride, const float uv[2], uint32_t texCoord);
void IGrGeosetClearTexCoords(const CIGrGeoset* geoset, void* destVertices, uint32_t destFvf,
                             uint32_t destStride, uint32_t texCoord);
// The live data record of a geoset id (driver callbacks); a dead id or one of
// another type is fatal.
const CIGrGeosetData* IGrGeosetFromId(uint32_t id);

// The object of a handle with tag 'grgm' (geosets and dynamic vertex sets
// share it), null for a null handle; another id type logs and is fatal.
CIGrIdObject* IGrGeometryFromHandle(HHandle handle, uint32_t type);
// The same for either kind (models draw both); null for a null handle.
CIGrIdObject* IGrGeometryGet(HHandle handle);
