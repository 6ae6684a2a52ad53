// The lightning object behind HGrLightning, for the layer and its tests.
#pragma once

#include "engine/gr/grdynasetint.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grrandom.h"

#include "base/rtl/core/array.h"

#include <cstdint>

struct IGrLightningParams {
    float lifetime[2]; // {min, max}
    uint32_t flags;
    float reseedRate;
    uint32_t numSegments;
    float scrollRate;
    float textureLength;
    float halfWidth;
    float jaggedness;
};

struct IGrLightningEndpoint {
    float position[3];
    uint32_t shape;
    GrFloatRange spread;
};

struct IGrLightningSource : IGrLightningEndpoint {
    float timer;
    float period;
    uint32_t targetMask;
};

// One point per segment boundary in the bolt's own 2D profile: x along the
// profile axis that leans out of the X-Y plane, y along the one in it.
using IGrLightningPoint = float[2];

struct IGrLightningBolt {
    float start[3];
    float end[3];
    float age;
    float lifetime;
    IGrLightningPoint* points; // numSegments + 2
    float phase;
    uint32_t source;
    uint32_t target;
};

class CIGrLightning : public CIGrDynamicGeometry {
public:
    CIGrLightning(uint32_t transformIndex, const IGrLightningParams& params);
    ~CIGrLightning() override;

    uint32_t GetFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t* indexDest, const GrMatrix* transforms, const GrMatrix& view,
                        uint32_t* groupFlag, uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override { return m_bolts.Count() * m_params.numSegments * 6; }
    uint32_t GetVertexCount() const override { return m_bolts.Count() * VerticesPerBolt(); }

    uint32_t VerticesPerBolt() const { return m_params.numSegments * 2 + 2; }
    int Update(float dt, uint32_t sourceMask, uint32_t targetMask);
    void SetColorRamp(uint32_t keyCount, const float times[], const uint32_t colors[]);
    void Fire(uint32_t source, uint32_t allowedTargets);
    void Shape(IGrLightningBolt* bolt);
    void RemoveBolt(uint32_t index);
    uint32_t BoltColor(const IGrLightningBolt& bolt) const;

    TArray<IGrLightningBolt> m_bolts;
    TArray<uint32_t> m_colorTable;
    uint32_t m_targetBits = 0;
    float m_reseedTimer = 0;
    TArray<IGrLightningPoint*> m_sparePoints;
    IGrLightningParams m_params;
    float m_rampRate = 0;
    TArray<IGrLightningSource> m_sources;
    TArray<IGrLightningEndpoint> m_targets;
    float m_textureJitter = 0;
    // Bolts that fit below the 65,536 vertices a 16-bit index reaches.
    uint32_t m_maxBolts = 0;
};

CIGrLightning* IGrLightningGet(HGrLightning lightning);
