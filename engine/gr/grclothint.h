// The cloth object behind HGrCloth, for the layer and its tests.
#pragma once

#include "engine/gr/grcloth.h"
#include "engine/gr/grdynasetint.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>

// One step's time: 1/30 s as the float the step counts with.
constexpr float GR_CLOTH_STEP = 0.033333335f;

struct ClothConstraint {
    uint32_t index[2];
    float restLength;
};

struct ClothCollider {
    int32_t type;
    int32_t transform;
    Coord3f point;
    Coord3f direction;
    float radius;
};

struct ClothLodWeight {
    float weight[3];
    uint16_t index[3];
};

// The simulated state of one level.
struct IGrClothPoints {
    uint32_t GetPositionCount() const { return m_positions.Count(); }

    TArray<Coord3f> m_positions;
    TArray<Coord3f> m_positionsPrev;
    TArray<ClothConstraint> m_constraints;
    TArray<Coord3f> m_lockedRest;  // model space, as defined
    TArray<Coord3f> m_lockedWorld; // this step's
};

class CIGrCloth : public CIGrDynamicGeometry {
public:
    CIGrCloth(uint32_t groupCount, const uint32_t groupTransformCounts[], uint32_t transformCount,
              const uint32_t groupTransforms[]);

    uint32_t GetModelTag() const override { return m_modelTag; }
    uint32_t GetFvf() const override { return m_fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indexDest, const GrMatrix* transforms, const GrMatrix& view,
                        uint32_t* groupFlag, uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;

    IGrClothPoints m_cps[2];
    uint32_t m_modelTag = 0;
    int32_t m_doubleSided = 0;
    int32_t m_reset = 1;
    uint32_t m_flags = 0;
    uint32_t m_fvf = 0;
    TArray<uint16_t> m_ib[2];
    GrMatrix m_matrix;
    GrMatrix m_matrixPrev;
    float m_scale = 0;
    uint32_t m_lodLevel = 0;
    float m_timeLeft = 0;
    TArray<Coord3f> m_normals;
    TArray<Coord3f> m_normalsPrev;
    uint32_t m_numLockedVerts = 0;
    uint32_t m_numLodLevels = 1;
    TArray<ClothCollider> m_colliders;
    uint32_t m_vertexStride = 0;
    TArray<float> m_texCoords;
    uint32_t m_texCoordCount = 0;
    TArray<ClothLodWeight> m_lodWeights;
    uint32_t m_vertexCount[2] = {};
    TArray<int32_t> m_vertGroups;
    TArray<Coord3f> m_restPositions;
    TArray<float> m_softLock;
    // A step skipped for transforms the model lacks is reported once.
    bool m_reportedMissingTransform = false;
};

CIGrCloth* IGrClothFromHandle(HGrCloth cloth);
// The module switch of GrClothEnable.
int32_t IGrClothIsEnabled();
