// The streak object behind HGrStreak, for the layer and its tests.
#pragma once

#include "engine/gr/grdynasetint.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grstreak.h"

#include "base/rtl/core/array.h"

#include <cstdint>

struct IGrStreakDrop {
    float a[3];
    float b[3];
    float velocityA[3];
    float velocityB[3];
    float life; // 1 at birth, falling to 0
    float texture;
};

struct IGrStreakEmitter {
    uint32_t color = 0xFFFFFFFFu;
    float accumulator = 0;
    float period = 0;
    uint32_t first = 1;
    uint32_t flags = 0;
    float previousA[3] = {};
    float previousB[3] = {};
    float currentA[3] = {};
    float currentB[3] = {};
    float lifetime = 0;
    float boxMax[3] = {};
    float boxMin[3] = {};
    uint32_t count = 0;
    TFixedArray<IGrStreakDrop> ring;
    uint32_t head = 0; // the oldest drop
    float textureScale = 0;
    float travelled = 0;

    uint32_t Capacity() const { return ring.Count(); }
    IGrStreakDrop& Drop(uint32_t age) { return ring[(head + age) % ring.Count()]; }
    const IGrStreakDrop& Drop(uint32_t age) const { return ring[(head + age) % ring.Count()]; }
};

class CIGrStreak : public CIGrDynamicGeometry {
public:
    explicit CIGrStreak(uint32_t transformIndex);
    ~CIGrStreak() override;

    uint32_t GetFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indexDest, const GrMatrix* transforms, const GrMatrix& view,
                        uint32_t* groupFlag, uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override { return m_totalSegments * 2; }

    TArray<IGrStreakEmitter*> m_emitters;
    uint32_t m_totalSegments = 0;
    // Drops the emitters' rings may hold together: below 65,536 vertices.
    uint32_t m_dropsReserved = 0;
};

CIGrStreak* IGrStreakGet(HGrStreak streak);
// One update of an emitter (what GrStreakSetEmitter runs).
void IGrStreakEmitterUpdate(IGrStreakEmitter* emitter, float dt, const float a[3], const float velocityA[3],
                            const float b[3], const float velocityB[3]);
