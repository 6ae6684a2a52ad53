// The base of every piece of generated geometry the driver draws by a
// DDI_ID_DYNASET id (dynamic sets, cloth, clouds, lightning, streaks), and
// the services it offers them and the model combiner.
#pragma once

#include "engine/gr/grdynaset.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmath.h"

class CIGrDynamicGeometry : public CIGrIdObject {
public:
    // One group whose one transform is transformIndex.
    explicit CIGrDynamicGeometry(uint32_t transformIndex);
    // groupCount groups (0 counts as 1) using groupTransformCounts[g]
    // (non-zero; all 1 when null) entries of a transform list of
    // max(transformListCount, groupCount) entries (all 0 when null).
    CIGrDynamicGeometry(uint32_t groupCount, const uint32_t groupTransformCounts[],
                        uint32_t transformListCount, const uint32_t groupTransforms[]);

    // The tag of the model that last drove the geometry; 0 when none does.
    virtual uint32_t GetModelTag() const { return 0; }
    virtual uint32_t GetFvf() const = 0;
    // Writes exactly the vertices and indices the driver asked for. view is
    // the view matrix of the draw's frustum, transforms the submodel's.
    virtual void OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf,
                                uint32_t indexCount, uint16_t* indexDest, const GrMatrix* transforms,
                                const GrMatrix& view, uint32_t* groupFlag, uint32_t drawFlags) = 0;
    virtual uint32_t GetIndexCount() const { return 0; }
    virtual uint32_t GetVertexCount() const = 0;

    GrBound m_bound;
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_groupTransform;
    uint32_t m_transformCount = 1;
    uint32_t m_groupCount = 1;
};

// Sets the bound from the box; a box reaching beyond +-1,000,000 empties it.
void IGrDynamicSetBoundFromBox(CIGrDynamicGeometry* geometry, const float min[3], const float max[3]);
void IGrDynamicClearBound(CIGrDynamicGeometry* geometry);
// The geometry's bound into out[0 .. groups - 1].
void IGrDynamicGetGroupBounds(const CIGrDynamicGeometry* geometry, GrBound out[]);
void IGrDynamicGetGroupTransforms(const CIGrDynamicGeometry* geometry, const uint32_t** transformCounts,
                                  const uint32_t** transformIndices);
// out[i] = matrices[groupIndices[i]] applied to the point in[i].
void IGrDynamicTransformPoints(float out[][3], const float in[][3], const uint32_t groupIndices[],
                               const GrMatrix matrices[], uint32_t count);
// The geometry of a live dynaset id (driver callbacks); fatal otherwise.
CIGrDynamicGeometry* IGrDynamicFromId(uint32_t id);
