// Particle clouds inside the graphics layer: the records the cloud keeps,
// for the cloud's own code and its tests.
#pragma once

#include "engine/gr/grcloud.h"
#include "engine/gr/grdynasetint.h"
#include "engine/gr/grrandom.h"

#include "base/rtl/core/array.h"

#include <cstdint>

class CIGrModel;

struct GrCloudEmitter {
    uint32_t shape = GR_CLOUD_EMITTER_DISC;
    float accumulator = 0; // seconds of emission not yet spent
    float period = 0;
    GrFloatRange radius = {};
    float velocity[3] = {};
    GrFloatRange inheritVelocity = {};
    GrFloatRange radialVelocity = {};
    GrFloatRange randomVelocity = {};
    GrFloatRange particleMass = {};
    float previousPosition[3] = {};
    float previousVelocity[3] = {};
    CIGrModel* model = nullptr;    // one reference, or null
    TArray<uint32_t> submodels{4}; // the attached model's submodel numbers
    GrMatrix transform = {};
};

struct GrCloudParticle {
    float position[3];
    float velocity[3];
    float acceleration[3]; // fixed at birth
    float inverseMass;
    float age;
    float lifetime;
    uint32_t rotation; // 0 .. 15
};

struct GrCloudObstacle {
    float plane[4];
    uint32_t type;
    float damping;
};

struct GrCloudFlipbook {
    uint32_t cellsX;
    uint32_t cellsY;
    uint32_t start;
    uint32_t count;
    float fps;
    TArray<float> uv{8}; // four (u, v) pairs a frame
};

// One vertex of the camera-facing geometry that clouds, streaks and
// lightning write for the driver.
inline void IGrCloudVertexWrite(CloudVertex* vertex, const float position[3], uint32_t color, float u,
                                float v) {
    vertex->x = position[0];
    vertex->y = position[1];
    vertex->z = position[2];
    vertex->color = color;
    vertex->u = u;
    vertex->v = v;
}

class CIGrCloud : public CIGrDynamicGeometry {
public:
    CIGrCloud(uint32_t transformIndex, uint32_t flags);
    ~CIGrCloud() override;

    uint32_t GetFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indexDest, const GrMatrix* transforms, const GrMatrix& view,
                        uint32_t* groupFlag, uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;

    bool m_updated = false;
    float m_force[3] = {};
    float m_acceleration[3] = {};
    float m_drag = 0;
    GrFloatRange m_lifetime = {};
    uint32_t m_rebirthThreshold = 0;
    CIGrCloud* m_rebirthCloud = nullptr; // one reference
    uint32_t m_flags = 0;
    GrCloudFlipbook* m_flipbook = nullptr;
    TArray<GrCloudEmitter> m_emitters{1};
    TArray<GrCloudParticle> m_particleArray{4};
    TArray<GrCloudObstacle> m_obstacles;
    TArray<uint32_t> m_colorTable;
    TArray<float> m_scaleTable;
    float m_scale = 0;
    float m_rampRate = 0; // table entries a second of age
};

// The cloud of a handle; asserts when the handle names none.
CIGrCloud* IGrCloudFromHandle(HGrCloud cloud);
// The ramp's colour at age t: the first key's before it, the last key's
// after it, each byte interpolated and rounded between two keys. Lightning
// samples its colour table the same way.
uint32_t IGrCloudSampleColor(uint32_t keyCount, const float times[], const uint32_t colors[], float t);
// The table index of a particle of that age: round(age x rate) in double,
// held to the table.
uint32_t IGrCloudRampIndex(const CIGrCloud* cloud, float age);
// The flipbook frame of a particle of that age, in 0 .. count - 1.
uint32_t IGrCloudFlipbookFrame(const GrCloudFlipbook& flipbook, float age);
