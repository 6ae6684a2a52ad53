// Particle clouds: the particle effects that models carry.
//
// A cloud keeps its particles; its emitters spawn them along the path each
// emitter moved over a step, they fly under a constant acceleration with
// linear drag, collide with obstacle planes, age through a colour and a
// scale ramp and die. The driver draws a cloud like any dynamic geometry:
// it asks for the vertices (CloudVertex) through the dynaset callbacks, and
// the cloud writes camera-facing quads, flat rotated quads or triangles in
// world space, optionally animated through a flipbook texture.
//
// Random numbers come from the effects generator (RandomRand), so a seeded
// run reproduces every particle. Times are float seconds, colours ARGB.
//
// The creation calls take their values from model files: what they refuse
// they log (severity 2) and answer with a null handle or GR_CLOUD_NO_EMITTER,
// and the model goes without that effect.
#pragma once

#include "engine/gr/grddi.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HGrCloud);
HANDLE_DECLARE(HGrModel); // grmodel.h

// Cloud flags.
enum : uint32_t {
    GR_CLOUD_QUAD_GEOMETRY = 0x1,
    GR_CLOUD_ROTATED_QUADS = 0x2, // flat in world X-Y, each particle turned its own way; sets 0x1
};

// Emitter shapes.
enum : uint32_t {
    GR_CLOUD_EMITTER_DISC = 0,
    GR_CLOUD_EMITTER_LINE = 1,
    GR_CLOUD_EMITTER_MODEL = 2,
    GR_CLOUD_EMITTER_RECT = 3,
    GR_CLOUD_EMITTER_SPHERE = 4,
};

// What an obstacle plane does to a particle crossing onto its back side.
enum : uint32_t {
    GR_CLOUD_OBSTACLE_BOUNCE = 0,
    GR_CLOUD_OBSTACLE_DAMP = 1,
    GR_CLOUD_OBSTACLE_STOP = 2,
    GR_CLOUD_OBSTACLE_KILL = 3,
};

constexpr uint32_t GR_CLOUD_NO_EMITTER = 0xFFFFFFFFu;
// The most particles a cloud keeps: its quads' 16-bit indices reach no
// further. Emission past it waits until particles die.
constexpr uint32_t GR_CLOUD_MAX_PARTICLES = 16384;

// The vertex the driver gets: position, diffuse colour, one texture set.
struct CloudVertex {
    static constexpr uint32_t Fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
    float x, y, z;
    uint32_t color;
    float u, v;
};

// The driver's draw flags that the cloud reads.
enum : uint32_t {
    GR_CLOUD_DRAW_HALF_COLOR = 0x2000,
    GR_CLOUD_DRAW_SORT_MASK = 0x20000 | 0x40000 | 0x80000,
};

// A cloud of particles placed by transform transformIndex of the model that
// draws it, of size scale (unless a scale ramp says otherwise), under
// force (divided by each particle's mass), acceleration and drag (per
// second), living lifetime {min, max} seconds. A rebirth cloud, when given
// with a probability, is checked and held but not yet used. Null, logged,
// for a lifetime min not above 0, a lifetime that is no range, or a
// probability without a cloud.
HGrCloud GrCloudCreate(uint32_t transformIndex, float scale, const float force[3],
                       const float acceleration[3], float drag, const float lifetime[2],
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags);
// An emitter of shape GR_CLOUD_EMITTER_*, one particle every period
// seconds; the ranges are {min, max}. The emitter's index, or
// GR_CLOUD_NO_EMITTER, logged, for a period not above 0, a mass min not
// above 0, an unknown shape or a range that is none (backwards or not
// finite); nothing is added then.
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const float radius[2],
                           const float velocity[3], const float inheritVelocity[2],
                           const float radialVelocity[2], const float randomVelocity[2],
                           const float particleMass[2]);
// Steps the cloud by dt seconds: every particle moves and ages, then
// emitter i spawns when i < emitterCount and enabled[i] is non-zero. The
// wind is not read. Whether the cloud has particles afterwards.
bool GrCloudUpdate(HGrCloud cloud, float dt, const float wind[3], uint32_t emitterCount, const int enabled[]);
// Removes every emitter; the particles live on. The seconds until the last
// one dies (0 when there are none).
float GrCloudStop(HGrCloud cloud);
// The current world transform becomes the emitter's placement (an index
// out of range is ignored); before the first update it also places the
// emitter's previous position, so that the first step draws no trail from
// the origin.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);
// Particles of a GR_CLOUD_EMITTER_MODEL emitter start on the vertices of
// a random one of the model's submodels named (null model: none).
void GrCloudAttachModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                        const uint32_t submodels[]);
// Ramps over particle age: keyCount keys at rampTime[] seconds (ascending).
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t keyCount, const float rampTime[],
                         const uint32_t rampColor[]);
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t keyCount, const float rampTime[], const float rampScale[]);
// Exactly count obstacle planes {nx, ny, nz, d} (free where nx x + ny y +
// nz z + d > 0), each with its GR_CLOUD_OBSTACLE_* type and the fraction of
// velocity a contact removes.
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float planes[][4], const uint32_t types[],
                         const float damping[]);
// Draws the particles as quads through a flipbook of cellsX x cellsY cells,
// count frames from cell start, at fps frames per second of particle age.
void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellsX, uint32_t cellsY, uint32_t start, uint32_t count,
                        float fps);
