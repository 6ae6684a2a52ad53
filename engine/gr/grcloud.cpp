// Particle clouds.
//
// Rules that keep a cloud safe whatever its model file holds:
// - Counts that come from times (the emission backlog, ramp indices,
//   flipbook frames) are computed in double and held to their tables
//   before they become integers: a long pause, a tiny period or a particle
//   that lives for hours never reaches an integer conversion out of range.
// - A cloud keeps at most GR_CLOUD_MAX_PARTICLES particles, so its quads'
//   16-bit indices always reach their vertices; emission past that waits.
// - A box that is not made of finite numbers within +-1,000,000 leaves the
//   cloud without bounds rather than with a wrong one.

#include "engine/gr/grcloudint.h"

#include "engine/gr/grgeosetint.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtransform.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/random.h"

#include <algorithm>
#include <cmath>

namespace {

// GrCloudUpdate accepts a box only when every side lies strictly inside plus or minus this limit.
// A cloud that drifts past it loses its bound for that update and gets one again as soon as its
// box fits.
constexpr float BOUND_LIMIT = 1000000.0f;
// The colour and scale tables hold 60 entries a second of life, at most 256.
constexpr double RAMP_ENTRIES_PER_SECOND = 60;
// The cap is reached at a longest life of 4.25 s, since 4.25 x 60 is 255 and one entry is added
// for age 0. Longer lives spread the same 256 entries more thinly.
constexpr uint32_t RAMP_MAX_ENTRIES = 256;
// The steady population an emitter reserves room for, at most.
constexpr uint32_t RESERVE_PER_EMITTER = 128;
constexpr float PI = 3.14159265f;
// More frames than a 64 x 64 sheet holds are no flipbook a file means.
constexpr uint32_t MAX_FLIPBOOK_FRAMES = 4096;
// Vertex format of the model emitter's vertex list: position and normal.
constexpr uint32_t POSITION_NORMAL_FVF = GR_FVF_POSITION | GR_FVF_NORMAL;

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Positive in front of the plane, on the side its normal points to, and negative behind. The
// result is a length only when the normal has unit length. Collide uses the signs and a ratio of
// two such values, which do not depend on that length.
float PlaneDistance(const float plane[4], const float p[3]) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// x -= scale n (n . x)
void RemoveAlong(float x[3], const float n[3], float scale) {
    // The dot product is taken before the loop because the loop changes x, and a product read
    // halfway through would mix old and new axes. With a unit normal, scale 1 leaves the part of x
    // that lies in the plane, and scale 2 mirrors x in the plane.
    const float along = scale * Dot(n, x);
    for (uint32_t axis = 0; axis < 3; ++axis)
        x[axis] -= n[axis] * along;
}

// A double held to [0, limit] (NaN gives 0) as an integer.
uint32_t HeldCount(double value, uint32_t limit) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here and does not reach the integer conversion.
    if (!(value > 0))
        return 0;
    // The limit is tested before the cast, because converting a double beyond the range of
    // uint32_t is undefined in C++. Values in between lose their fraction: 5.9 gives 5.
    return value >= (double)limit ? limit : (uint32_t)value;
}

// Rounds to the nearest integer, ties to even, as the runtime's float
// rounding does, but in double and held to [0, limit].
uint32_t RoundHeld(double value, uint32_t limit) {
    // Rounding comes first, so the truncation in HeldCount has nothing left to cut off. 2.5 gives
    // 2 and 3.5 gives 4, while anything that rounds to 0 or below gives 0.
    return HeldCount(std::nearbyint(value), limit);
}

float LongestLife(const CIGrCloud* cloud) {
    // A range keeps its smallest value and its width, so the sum is the oldest age a particle of
    // this cloud can be given. The ramps, the backlog limit and the reservation all build on this
    // one number.
    return cloud->m_lifetime.min + cloud->m_lifetime.extent;
}

void ReleaseModel(GrCloudEmitter* emitter) {
    if (emitter->model)
        IGrModelRelease(emitter->model);
    // Clearing the pointer lets this run again on the same emitter without releasing twice. With
    // no model and no submodels GatherModelVertices returns an empty list, and a model emitter
    // then emits from its path.
    emitter->model = nullptr;
    emitter->submodels.Clear();
}

// ---------------------------------------------------------------------------
// Motion
// ---------------------------------------------------------------------------
// A box of positions. Min and Max drop a NaN that meets a number, so a
// position that is not finite marks the box instead.
struct Box {
    float min[3];
    float max[3];
    bool finite;
};

void BoxEmpty(Box* box) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // Inverted infinities make the first point grown into the box replace both sides. A box
        // that no point reaches keeps them and fails the limit test in GrCloudUpdate, so an empty
        // cloud ends up without a bound.
        box->min[axis] = INFINITY;
        box->max[axis] = -INFINITY;
    }
    box->finite = true;
}

void BoxSet(Box* box, const float p[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        box->min[axis] = box->max[axis] = p[axis];
        // The flag is combined with its old value, not reset. MoveParticles may call this several
        // times in one update, and a position that was not finite must keep the whole update's box
        // invalid.
        box->finite = box->finite && std::isfinite(p[axis]);
    }
}

void BoxGrow(Box* box, const float p[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // An infinite coordinate would show up in the sides, but a NaN can vanish in Min and Max.
        // That is why the flag below is kept for each coordinate as well.
        box->min[axis] = Min(box->min[axis], p[axis]);
        box->max[axis] = Max(box->max[axis], p[axis]);
        box->finite = box->finite && std::isfinite(p[axis]);
    }
}

// The particle against every obstacle; false when one kills it. P0 and V0
// are its position and velocity from before the move.
bool Collide(const CIGrCloud* cloud, GrCloudParticle* particle, float p0[3], float v0[3], float t) {
    // Obstacles act in list order, and each sees the position and velocity left by those before
    // it. P0 stays the start of the step throughout, while v0 is changed together with the
    // velocity so that a later crossing blends between matching values.
    for (const GrCloudObstacle& obstacle : cloud->m_obstacles) {
        const float* const n = obstacle.plane;
        const float d1 = PlaneDistance(n, particle->position);
        const float d0 = PlaneDistance(n, p0);
        // Only a crossing onto the back side during this step counts.
        if (!(d1 <= 0 && d0 > 0))
            continue;
        if (obstacle.type == GR_CLOUD_OBSTACLE_KILL)
            return false;
        // The fraction of the step at which the path meets the plane: d0 = 3 and d1 = -1 give
        // 0.75. The crossing test above makes d0 positive and d1 at most 0, so the divisor cannot
        // be 0.
        const float f = d0 / (d0 - d1);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // Puts the particle back at the point of contact and gives it the velocity it had
            // there, both by linear blending between the start and the end of the move.
            particle->position[axis] = p0[axis] * (1 - f) + particle->position[axis] * f;
            particle->velocity[axis] = particle->velocity[axis] * f + v0[axis] * (1 - f);
        }
        float ahead[3];
        for (uint32_t axis = 0; axis < 3; ++axis)
            ahead[axis] = particle->position[axis] + particle->velocity[axis];
        if (PlaneDistance(n, ahead) > 0) {
            RemoveAlong(particle->velocity, n, 1);
            RemoveAlong(v0, n, 1);
            RemoveAlong(particle->acceleration, n, 1);
        }
        switch (obstacle.type) {
        case GR_CLOUD_OBSTACLE_BOUNCE:
            // Mirrors the velocity in the plane: with the normal (0, 1, 0), a velocity of (3, -4,
            // 0) becomes (3, 4, 0). This relies on a unit normal, as a longer one would add speed
            // at each hit.
            RemoveAlong(particle->velocity, n, 2);
            RemoveAlong(v0, n, 2);
            break;
        case GR_CLOUD_OBSTACLE_DAMP:
            break;
        case GR_CLOUD_OBSTACLE_STOP:
            // With velocity and acceleration both 0, MoveParticles computes no further change, so
            // the particle rests at the contact point until its lifetime runs out. The continue
            // below skips the damping and the remaining movement, which would have nothing to act
            // on.
            for (uint32_t axis = 0; axis < 3; ++axis)
                particle->velocity[axis] = v0[axis] = particle->acceleration[axis] = 0;
            continue;
        default:
            // GrCloudSetObstacles takes only the four types.
            ASSERTMSG(false, "No valid case for switch variable 'obstacle->type'");
        }
        // The time left after contact. A step of 0.04 s with the contact at 0.75 leaves 0.01 s,
        // which the particle spends moving from the plane with its new velocity.
        const float rest = t * (1 - f);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // Damping is the fraction of speed lost per hit: 0 keeps all of it, 0.25 leaves three
            // quarters, and 1 leaves none. It applies to the whole velocity, along the plane as
            // well as across it.
            particle->velocity[axis] -= particle->velocity[axis] * obstacle.damping;
            v0[axis] -= v0[axis] * obstacle.damping;
            particle->position[axis] += particle->velocity[axis] * rest;
        }
    }
    return true;
}

// Moves particles first .. last by t seconds, visiting from the last down
// so that a dead particle's slot takes one already moved.
void MoveParticles(CIGrCloud* cloud, uint32_t first, float t, Box* box) {
    TArray<GrCloudParticle>& particles = cloud->m_particleArray;
    // The hot loop walks the block itself; the count shrinks at the end.
    GrCloudParticle* const data = particles.Data();
    uint32_t count = particles.Count();
    // Only a run that starts at slot 0 seeds the box, using the position from before the move.
    // That is the main pass of an update, or a birth into an empty cloud. Births behind other
    // particles only grow the box that is already there.
    if (first == 0 && count)
        BoxSet(box, data[0].position);
    const float k = cloud->m_drag;
    const bool obstacles = cloud->m_obstacles.Count() != 0;
    // The test happens before the decrement, so the unsigned index stops at first without wrapping
    // below 0. Walking down is also what makes the removal below work.
    for (uint32_t index = count; index-- > first;) {
        GrCloudParticle& particle = data[index];
        particle.age += t;
        // A particle whose age equals its lifetime is still alive for this step; it dies once its
        // age is greater.
        bool alive = !(particle.age > particle.lifetime);
        if (alive) {
            float p0[3], v0[3];
            for (uint32_t axis = 0; axis < 3; ++axis) {
                p0[axis] = particle.position[axis];
                v0[axis] = particle.velocity[axis];
                // Drag acts against the velocity from the start of the step. With velocity 10, no
                // acceleration, drag 1 and t = 0.1, dv is -1: the position moves by 9.5 x 0.1 =
                // 0.95, using the mean of old and new velocity, and the velocity ends at 9.
                const float dv = (particle.acceleration[axis] - particle.velocity[axis] * k) * t;
                particle.position[axis] += (particle.velocity[axis] + dv / 2) * t;
                particle.velocity[axis] += dv;
            }
            // Runs after the move, because it needs both the old and the new state to find a
            // crossing. Clouds without obstacles skip the call for every particle.
            if (obstacles)
                alive = Collide(cloud, &particle, p0, v0, t);
        }
        if (!alive) {
            // Everything from index + 1 up to count has been moved in this pass, so the slot taken
            // over needs no second visit. When the dead particle is itself the last one, it is
            // copied onto itself and drops off with the count. The order of the particles is not
            // kept.
            particle = data[--count];
            continue;
        }
        // Only survivors reach this line, so the box is not stretched to where a particle died.
        BoxGrow(box, particle.position);
    }
    if (count != particles.Count())
        particles.Shrink(count);
}

// ---------------------------------------------------------------------------
// Emission
// ---------------------------------------------------------------------------
// The emitter's path over the step, a cubic per axis.
struct Path {
    // c[0] is the constant term and c[3] the cubic one, each with one value per axis. The
    // parameter s runs from 0 at the start of the step to 1 at its end.
    float c[4][3];
};

Path MakePath(const float p0[3], const float p1[3], const float t0[3], const float t1[3]) {
    Path path;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // These coefficients make the curve start at p0 with slope t0 and end at p1 with slope t1.
        // For p0 = 0, p1 = 1 and both slopes 1, the square and cubic terms cancel and a straight
        // line is left. The slopes are per whole step, not per second, so RunEmitter multiplies
        // its velocities by dt first.
        path.c[0][axis] = p0[axis];
        path.c[1][axis] = t0[axis];
        path.c[2][axis] = 3 * p1[axis] - 3 * p0[axis] - 2 * t0[axis] - t1[axis];
        path.c[3][axis] = 2 * p0[axis] - 2 * p1[axis] + t0[axis] + t1[axis];
    }
    return path;
}

void PathAt(const Path& path, float s, float out[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis)
        out[axis] = ((path.c[3][axis] * s + path.c[2][axis]) * s + path.c[1][axis]) * s + path.c[0][axis];
}

void PathDerivativeAt(const Path& path, float s, float out[3]) {
    // The slope is per unit of s. RunEmitter divides it by dt to get a velocity per second.
    for (uint32_t axis = 0; axis < 3; ++axis)
        out[axis] = path.c[1][axis] + 2 * path.c[2][axis] * s + 3 * path.c[3][axis] * s * s;
}

struct PositionNormal {
    // IGrGeosetAppendToBuffer fills an array of these as raw vertices in POSITION_NORMAL_FVF, so
    // the struct must stay six floats with the position first and no other member between or after
    // them.
    float position[3];
    float normal[3];
};

// The vertices of one random submodel of the attached model, in world
// space, for every particle of this run; empty when it has none to give.
void GatherModelVertices(const GrCloudEmitter& emitter, TArray<PositionNormal>* out) {
    out->Clear();
    if (!emitter.model || !emitter.submodels.Count())
        return;
    // One pick serves the whole run, so all particles born in the same step come from the same
    // submodel. Another submodel can be picked at the next run.
    const uint32_t pick = RandomRand() % emitter.submodels.Count();
    const uint32_t submodel = emitter.submodels[pick];
    CIGrModel* const model = emitter.model;
    // The submodel list comes from the caller of GrCloudAttachModel, which does not compare it
    // with the model, so the range is checked here. An index out of range makes this run emit from
    // the path.
    if (submodel >= model->m_submodel.Count())
        return;
    CIGrIdObject* const geometry = IGrModelGetSubmodelGeometry(model, submodel);
    if (!geometry || geometry->GetType() != DDI_ID_GEOSET)
        return;
    const CIGrGeoset* const geoset = static_cast<const CIGrGeoset*>(geometry);
    const uint32_t vertexCount = IGrGeosetGetVertexCount(geoset);
    if (!vertexCount)
        return;
    uint32_t matrixCount = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetSubmodelMatrices(model, submodel, &matrixCount, &matrices);
    TArray<uint16_t> indices;
    // The append call writes indices along with vertices, so it needs room for them, although only
    // the vertices are used afterwards. At least one slot is kept for a geoset that has no
    // indices.
    indices.SetCount(Max(1u, IGrGeosetGetIndexCount(geoset)));
    out->SetCount(vertexCount);
    uint32_t vertexBase = 0, indexBase = 0;
    IGrGeosetAppendToBuffer(geoset, out->Data(), POSITION_NORMAL_FVF, indices.Data(), &vertexBase, &indexBase,
                            matrixCount ? &matrices[0] : nullptr, nullptr);
}

// Where a new particle starts, and its offset from the path for the radial
// velocity.
void ShapePosition(const GrCloudEmitter& emitter, const Path& path, float s,
                   const TArray<PositionNormal>& modelVertices, float position[3], float offset[3]) {
    const GrMatrix& m = emitter.transform;
    // U and V are the first two rows of the emitter's transform, used without normalising, so a
    // scale held in them also scales the disc, line and rectangle. The sphere and the model's
    // hemisphere do not use them.
    const float u[3] = {m.m[0][0], m.m[0][1], m.m[0][2]};
    const float v[3] = {m.m[1][0], m.m[1][1], m.m[1][2]};
    // With a radius of exactly 0 the offset stays 0 and no random numbers are drawn for it. The
    // particle then starts on the path or on a vertex, and a radial velocity adds nothing to it.
    const bool sized = emitter.radius.min != 0 || emitter.radius.extent != 0;
    offset[0] = offset[1] = offset[2] = 0;
    float base[3];
    switch (emitter.shape) {
    case GR_CLOUD_EMITTER_DISC:
        PathAt(path, s, base);
        if (sized) {
            const float r = GrFloatRangeRandom(emitter.radius);
            const float angle = (float)RandomRand() / 32767.0f * 2 * PI;
            const float c = r * std::cos(angle), sn = r * std::sin(angle);
            for (uint32_t axis = 0; axis < 3; ++axis)
                offset[axis] = c * u[axis] + sn * v[axis];
        }
        break;
    case GR_CLOUD_EMITTER_LINE:
        PathAt(path, s, base);
        if (sized) {
            const float r = GrFloatRangeRandom(emitter.radius);
            for (uint32_t axis = 0; axis < 3; ++axis)
                offset[axis] = r * u[axis];
        }
        break;
    case GR_CLOUD_EMITTER_MODEL:
        // Covers an emitter with no model attached as well as a model whose picked submodel yields
        // no vertices. The particle then starts on the path with no offset.
        if (!modelVertices.Count()) {
            PathAt(path, s, base);
            break;
        }
        {
            // The base is a vertex and not a point on the path, so s has no effect here: the
            // model's movement during the step does not spread these births out.
            const PositionNormal& vertex = modelVertices[RandomRand() % modelVertices.Count()];
            for (uint32_t axis = 0; axis < 3; ++axis)
                base[axis] = vertex.position[axis];
            if (sized)
                GrRandomVectorInHemisphere(offset, emitter.radius, vertex.normal);
        }
        break;
    case GR_CLOUD_EMITTER_RECT:
        PathAt(path, s, base);
        if (sized) {
            // The range's maximum is the half-width along U, its minimum the
            // half-height along V.
            const float x = 2 * ((float)RandomRand() / 32767.0f - 0.5f);
            const float y = 2 * ((float)RandomRand() / 32767.0f - 0.5f);
            // X and y run from -1 to 1. A radius range of 2 to 5 has min 2 and extent 3, so the
            // offset reaches 5 either way along U and 2 either way along V.
            const float width = (emitter.radius.min + emitter.radius.extent) * x;
            const float height = emitter.radius.min * y;
            for (uint32_t axis = 0; axis < 3; ++axis)
                offset[axis] = width * u[axis] + height * v[axis];
        }
        break;
    case GR_CLOUD_EMITTER_SPHERE:
        PathAt(path, s, base);
        if (sized)
            GrRandomVectorInRange(offset, emitter.radius);
        break;
    default:
        // GrCloudAddEmitter takes only the five shapes.
        ASSERTMSG(false, "No valid case for switch variable 'emitter->shape'");
    }
    for (uint32_t axis = 0; axis < 3; ++axis)
        position[axis] = base[axis] + offset[axis];
}

bool IsZero(const GrFloatRange& range) {
    return range.min == 0 && range.extent == 0;
}

void RunEmitter(CIGrCloud* cloud, GrCloudEmitter* emitter, float dt, Box* box) {
    // Time since the last birth, including this step. While it is shorter than a period nothing is
    // born, and the stored path start also stays where it was.
    const float a = emitter->accumulator + dt;
    if (a < emitter->period) {
        emitter->accumulator = a;
        return;
    }
    const GrMatrix& m = emitter->transform;
    // The translation sits in column 3 of each row, the same place from which
    // GrCloudSetEmitterTransform takes the first previous position.
    const float current[3] = {m.m[0][3], m.m[1][3], m.m[2][3]};
    float w[3], t0[3], t1[3];
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // Divides by dt, which GrCloudUpdate has already ruled out as 0 by returning early.
        w[axis] = (current[axis] - emitter->previousPosition[axis]) / dt;
        t0[axis] = emitter->previousVelocity[axis] * dt;
        t1[axis] = w[axis] * dt;
    }
    TArray<PositionNormal> modelVertices;
    // Gathered once before the births, as it transforms a whole submodel, and only after the
    // period test, so that steps without a birth do not pay for it.
    if (emitter->shape == GR_CLOUD_EMITTER_MODEL)
        GatherModelVertices(*emitter, &modelVertices);
    const Path path = MakePath(emitter->previousPosition, current, t0, t1);

    emitter->accumulator = a;
    // Particles that would be dead by now are never made: after a long
    // pause or with a tiny period the backlog keeps one lifetime's worth.
    const float longest = LongestLife(cloud);
    if (a > longest) {
        // With a longest life of 2, a period of 0.5 and a backlog of 10.25, 8.25 / 0.5 is 16.5,
        // which rounds to 16. Taking 16 periods off leaves 2.25, enough for four births. Removing
        // whole periods keeps the emission rhythm.
        const uint32_t n = RoundHeld(((double)a - longest) / emitter->period, 0xFFFFFFFFu);
        emitter->accumulator = (float)((double)a - (double)emitter->period * n);
    }
    TArray<GrCloudParticle>& particles = cloud->m_particleArray;
    // A period too small to change the accumulator would never spend it,
    // and particles that die at birth never fill the cloud: a run makes at
    // most as many particles as a cloud keeps.
    for (uint32_t births = 0; emitter->accumulator >= emitter->period && births < GR_CLOUD_MAX_PARTICLES &&
                              particles.Count() < GR_CLOUD_MAX_PARTICLES;
         ++births) {
        // After the subtraction the accumulator holds the time between this birth and the end of
        // the step. Both s and the catch-up move below rely on that, so the subtraction has to
        // come first.
        emitter->accumulator -= emitter->period;
        // Where in the step the birth falls. With dt 0.5, period 0.25 and a backlog of 0.625, the
        // accumulator goes to 0.375 and then 0.125, so the births lie at s = 0.25 and s = 0.75,
        // and 0.125 carries over to the next step.
        const float s = (dt - emitter->accumulator) / dt;
        const uint32_t index = particles.Add(GrCloudParticle{});
        // The reference is taken after Add, which may move the array. It is not used after the
        // MoveParticles call, which may remove this very particle.
        GrCloudParticle& particle = particles[index];
        float offset[3];
        ShapePosition(*emitter, path, s, modelVertices, particle.position, offset);
        // The emitter's own velocity is the base; the inherited, radial and random parts are added
        // to it. The base is used as given, without being turned by the emitter's transform.
        for (uint32_t axis = 0; axis < 3; ++axis)
            particle.velocity[axis] = emitter->velocity[axis];
        if (!IsZero(emitter->inheritVelocity)) {
            float derivative[3];
            PathDerivativeAt(path, s, derivative);
            const float factor = GrFloatRangeRandom(emitter->inheritVelocity);
            // One random factor for all three axes, so the inherited part keeps the direction of
            // the path and only its length varies.
            for (uint32_t axis = 0; axis < 3; ++axis)
                particle.velocity[axis] += derivative[axis] / dt * factor;
        }
        if (!IsZero(emitter->radialVelocity)) {
            const float factor = GrFloatRangeRandom(emitter->radialVelocity);
            // The offset is not normalised, so a particle that starts twice as far out also moves
            // outwards twice as fast.
            for (uint32_t axis = 0; axis < 3; ++axis)
                particle.velocity[axis] += offset[axis] * factor;
        }
        if (!IsZero(emitter->randomVelocity)) {
            float random[3];
            GrRandomVectorInRange(random, emitter->randomVelocity);
            for (uint32_t axis = 0; axis < 3; ++axis)
                particle.velocity[axis] += random[axis];
        }
        const float mass = GrFloatRangeRandom(emitter->particleMass);
        // GrCloudAddEmitter refuses a smallest mass that is not above 0, which keeps this division
        // finite for ordinary masses.
        particle.inverseMass = 1 / mass;
        particle.age = 0;
        particle.lifetime = GrFloatRangeRandom(cloud->m_lifetime);
        // The force is divided by the mass, while the cloud's acceleration acts on all masses
        // alike: force 6, mass 2 and acceleration -10 give -7. The value is fixed at birth; later
        // on only obstacles change it.
        for (uint32_t axis = 0; axis < 3; ++axis)
            particle.acceleration[axis] =
                cloud->m_force[axis] * particle.inverseMass + cloud->m_acceleration[axis];
        // One of 16 turns, an index into the circle of corners that OutputVertices builds. It is
        // kept for life, so particles do not spin.
        particle.rotation = RandomRand() & 15;
        // Born during the step: it starts where it would be at its end.
        MoveParticles(cloud, index, emitter->accumulator, box);
    }
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // The next path starts where this one ended and with the same velocity, so consecutive
        // paths join without a kink.
        emitter->previousPosition[axis] = current[axis];
        emitter->previousVelocity[axis] = w[axis];
    }
}

// Room for the emitters' steady populations, so that emission rarely
// reallocates.
void ReserveParticles(CIGrCloud* cloud) {
    const double longest = LongestLife(cloud);
    // A 64-bit sum, so that many emitters cannot overflow it before it is held to the particle
    // limit. Each emitter adds the births of one longest life plus one: life 2 and period 0.5 give
    // 5, with at most RESERVE_PER_EMITTER counted.
    uint64_t total = cloud->m_particleArray.Count();
    for (const GrCloudEmitter& emitter : cloud->m_emitters)
        total += HeldCount(std::trunc(longest / emitter.period) + 1, RESERVE_PER_EMITTER);
    cloud->m_particleArray.Reserve((uint32_t)Min<uint64_t>(total, GR_CLOUD_MAX_PARTICLES));
}

// ---------------------------------------------------------------------------
// Ramps
// ---------------------------------------------------------------------------
uint32_t RampEntryCount(const CIGrCloud* cloud) {
    // A longest life of 2 s gives 120 + 1 = 121 entries, and 10 s gives 255 + 1 = 256. There is at
    // least one entry, however short the life. Both ramps use this count, which lets them share
    // one index.
    return RoundHeld(std::floor((double)LongestLife(cloud) * RAMP_ENTRIES_PER_SECOND), RAMP_MAX_ENTRIES - 1) +
           1;
}

// The key index before age t and the fraction towards the next; a fraction
// of -1 holds the key's own value.
void FindKey(uint32_t keyCount, const float times[], float t, uint32_t* key, float* fraction) {
    // Times must rise from key to key. The negated test sends NaN and any age up to the first key
    // to key 0. At least one key is needed, because times[0] is read before the count is looked
    // at.
    if (!(t > times[0]) || keyCount == 1) {
        *key = 0;
        *fraction = -1;
        return;
    }
    uint32_t k = 0;
    // Stops at the last key strictly before t. With times 0, 1 and 3, t = 2 gives key 1 and
    // fraction 0.5, while t = 1 gives key 0 and fraction 1, which is the value of key 1 all the
    // same.
    while (k + 1 < keyCount && times[k + 1] < t)
        ++k;
    *key = k;
    // Past the last key there is no next value to blend with. The fraction of -1 keeps the
    // samplers from reading values[key + 1] beyond the end.
    if (k + 1 == keyCount) {
        *fraction = -1;
        return;
    }
    // Keys at infinities give no number here: a fraction that is none, or
    // outside the two keys, holds to them.
    const float span = times[k + 1] - times[k];
    const float f = span > 0 ? (t - times[k]) / span : 1;
    *fraction = f >= 0 ? Min(f, 1.0f) : 0;
}

float SampleScale(uint32_t keyCount, const float times[], const float values[], float t) {
    uint32_t key;
    float fraction;
    FindKey(keyCount, times, t, &key, &fraction);
    if (fraction < 0)
        return values[key];
    return values[key] + (values[key + 1] - values[key]) * fraction;
}

uint32_t SampleColor(uint32_t keyCount, const float times[], const uint32_t values[], float t) {
    uint32_t key;
    float fraction;
    FindKey(keyCount, times, t, &key, &fraction);
    if (fraction < 0)
        return values[key];
    uint32_t color = 0;
    // Each byte is blended on its own, so one channel cannot carry into the next and the order of
    // the channels does not matter. From 0 to 255 at fraction 0.5 gives 127.5, which rounds to the
    // even 128.
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float from = (float)((values[key] >> shift) & 0xFF);
        const float to = (float)((values[key + 1] >> shift) & 0xFF);
        const float value = std::nearbyint(from + (to - from) * fraction);
        color |= (uint32_t)Clamp(value, 0.0f, 255.0f) << shift;
    }
    return color;
}

// The rate that makes index = age x rate walk the n entries over the
// longest life.
void SetRampRate(CIGrCloud* cloud, uint32_t entries) {
    // With 121 entries over 2 s the rate is 60, so an age of 2 lands on the last entry, 120. A
    // table of one entry gives rate 0, which OutputVertices and EntryAge both treat as a ramp that
    // stays at entry 0.
    cloud->m_rampRate = (float)((double)(entries - 1) / LongestLife(cloud));
}

// The particle age that table entry i stands for.
float EntryAge(const CIGrCloud* cloud, uint32_t entry) {
    // The inverse of IGrCloudRampIndex: at rate 60, entry 30 stands for age 0.5. SetRampRate must
    // therefore run before a table is filled.
    return cloud->m_rampRate > 0 ? (float)entry / cloud->m_rampRate : 0;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------
void SortByDepth(CIGrCloud* cloud, const GrMatrix& world, const GrMatrix& view) {
    // The view depth of world p is D . (W p + t): order by (W^T D) . p.
    float axis[3];
    // The view's third row is carried back through the world matrix once, which leaves a single
    // dot product per particle. The translations are left out because they add the same amount to
    // every depth.
    for (uint32_t j = 0; j < 3; ++j)
        axis[j] = view.m[2][0] * world.m[0][j] + view.m[2][1] * world.m[1][j] + view.m[2][2] * world.m[2][j];
    // A particle that is not a number sorts first: the order must stay a
    // strict one whatever the positions hold.
    const auto key = [&axis](const GrCloudParticle& particle) {
        const float depth = Dot(particle.position, axis);
        // NaN compares false with everything, so it would look equal to particles that differ from
        // each other. That breaks the strict weak order std::sort requires and makes its behaviour
        // undefined.
        return depth == depth ? depth : INFINITY;
    };
    TArray<GrCloudParticle>& particles = cloud->m_particleArray;
    // The largest depth comes first. This reorders the cloud's own particles, which is allowed
    // because no index into the array is kept from one call to the next.
    std::sort(particles.begin(), particles.end(),
              [&key](const GrCloudParticle& a, const GrCloudParticle& b) { return key(a) > key(b); });
}

void CornerToWorld(const GrMatrix& view, float x, float y, float out[3]) {
    GrMatrixUntransformVector(view, out, x, y, 0);
}

void Centre(const GrMatrix& world, const float p[3], float out[3]) {
    for (uint32_t row = 0; row < 3; ++row)
        out[row] = world.m[row][0] * p[0] + world.m[row][1] * p[1] + world.m[row][2] * p[2] + world.m[row][3];
}

} // namespace

// ---------------------------------------------------------------------------
// The object
// ---------------------------------------------------------------------------
CIGrCloud::CIGrCloud(uint32_t transformIndex, uint32_t flags) : CIGrDynamicGeometry(transformIndex) {
    // The rotated corners are written only in the quad path of OutputVertices, so asking for
    // rotation also switches the cloud to quads.
    m_flags = (flags & GR_CLOUD_ROTATED_QUADS) ? flags | GR_CLOUD_QUAD_GEOMETRY : flags;
    // The colour table has to hold at least one entry: OutputVertices reads entry 0 without
    // asking, and IGrCloudRampIndex subtracts 1 from the count. The setters below keep it that
    // way.
    m_colorTable.Add(0xFFFFFFFFu);
}

CIGrCloud::~CIGrCloud() {
    for (GrCloudEmitter& emitter : m_emitters)
        ReleaseModel(&emitter);
    // Gives back the reference that GrCloudCreate took on the rebirth cloud.
    if (m_rebirthCloud)
        IGrIdObjectRelease(m_rebirthCloud);
    delete m_flipbook;
}

uint32_t CIGrCloud::GetIndexCount() const {
    // A quad is two triangles of three indices each. Single triangles are drawn without indices,
    // so the count is 0. OutputVertices asserts the same products, so the three must change
    // together.
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0;
}

uint32_t CIGrCloud::GetVertexCount() const {
    return ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3) * m_particleArray.Count();
}

void CIGrCloud::OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf,
                               uint32_t indexCount, uint16_t* indexDest, const GrMatrix* transforms,
                               const GrMatrix& view, uint32_t* groupFlag, uint32_t drawFlags) {
    const bool quads = (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0;
    ASSERT(vertexFvf == CloudVertex::Fvf);
    ASSERTMSG(vertexCount == (quads ? 4 : 3) * m_particleArray.Count(),
              "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() : 3 * "
              "m_particleArray.Count())");
    ASSERTMSG(indexCount == (quads ? 6 : 0) * m_particleArray.Count(),
              "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)");
    *groupFlag = 1; // written in world space
    GrMatrix world;
    if (transforms)
        world = transforms[0];
    else
        GrMatrixIdentity(&world);
    const uint32_t count = m_particleArray.Count();
    if (!count)
        return;
    // Sorting comes before anything is written, since the vertices follow the order of the
    // particle array.
    if ((drawFlags & GR_CLOUD_DRAW_SORT_MASK) && count >= 2)
        SortByDepth(this, world, view);

    // The length of the world matrix's first row stands for the scale of the whole matrix, so one
    // number sizes the particles on all axes. A length that is zero or not finite gives 0, and the
    // particles collapse to points.
    float s = world.m[0][0] * world.m[0][0] + world.m[0][1] * world.m[0][1] + world.m[0][2] * world.m[0][2];
    if (s > 0 && std::isfinite(s))
        MathSqrt(&s);
    else
        s = 0;
    CloudVertex* vertex = static_cast<CloudVertex*>(vertexDest);
    // Corner order is top left, top right, bottom right, bottom left, the same as for the corners
    // below and for the flipbook's table.
    static constexpr float UNIT_UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The triangle's coordinates run past the texture so that the square from 0 to 1 fits inside
    // it. That square covers a side of g around the particle's centre, the size a quad of the same
    // scale would have.
    static constexpr float TRIANGLE_UV[3][2] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};
    // Turned to the camera once per call, not per particle.
    float corners[4][3];
    if (quads) {
        const float h = s / 2;
        CornerToWorld(view, -h, h, corners[0]);
        CornerToWorld(view, h, h, corners[1]);
        CornerToWorld(view, h, -h, corners[2]);
        CornerToWorld(view, -h, -h, corners[3]);
    } else {
        // With a scale table the corners carry only the world scale and each particle's size is
        // multiplied in later. Without one the cloud's scale goes in here, and the factor z in the
        // loop stays 1.
        const float g = m_scaleTable.Count() ? s : m_scale * s;
        CornerToWorld(view, 0, 1.5f * g, corners[0]);
        CornerToWorld(view, g, -0.5f * g, corners[1]);
        CornerToWorld(view, -g, -0.5f * g, corners[2]);
    }
    // The circle of the rotated quads' corners, 22.5 degrees apart.
    float circle[16][2];
    if (m_flags & GR_CLOUD_ROTATED_QUADS) {
        // The 16 points are worked out once per call, so each rotated particle costs four table
        // reads and no sine or cosine.
        for (uint32_t j = 0; j < 16; ++j) {
            const float angle = -(float)j * (22.5f * PI / 180);
            circle[j][0] = 0.5f * std::cos(angle) * s;
            circle[j][1] = 0.5f * std::sin(angle) * s;
        }
    }
    // The ramp index is held to the colour table, which the scale table,
    // when there is one, never outgrows.
    ASSERT(m_scaleTable.Count() <= m_colorTable.Count());
    const GrCloudParticle* const particles = m_particleArray.Data();
    const uint32_t* const colors = m_colorTable.Data();
    const float* const scales = m_scaleTable.Count() ? m_scaleTable.Data() : nullptr;
    for (uint32_t index = 0; index < count; ++index) {
        const GrCloudParticle& particle = particles[index];
        float centre[3];
        Centre(world, particle.position, centre);
        // A rate of 0 means a table of one colour, which needs no index. Otherwise the same index
        // picks both the colour and the size.
        const uint32_t ramp = m_rampRate != 0 ? IGrCloudRampIndex(this, particle.age) : 0;
        uint32_t color = colors[ramp];
        if (drawFlags & GR_CLOUD_DRAW_HALF_COLOR)
            color = (color >> 1) & 0x7F7F7F7Fu;
        const float size = scales ? scales[Min(ramp, m_scaleTable.Count() - 1)] : m_scale;
        if (!quads) {
            // With a scale table the size scales the corners; without, the
            // corners carry the cloud's scale already.
            const float z = m_scaleTable.Count() ? size : 1;
            for (uint32_t k = 0; k < 3; ++k, ++vertex) {
                vertex->x = centre[0] + corners[k][0] * z;
                vertex->y = centre[1] + corners[k][1] * z;
                vertex->z = centre[2] + corners[k][2] * z;
                vertex->color = color;
                vertex->u = TRIANGLE_UV[k][0];
                vertex->v = TRIANGLE_UV[k][1];
            }
            continue;
        }
        const float* uv = &UNIT_UV[0][0];
        // Eight floats per frame, four pairs in corner order. The frame returned is below the
        // book's count, which is the number of frames the table was filled for.
        if (m_flipbook)
            uv = &m_flipbook->uv[8 * IGrCloudFlipbookFrame(*m_flipbook, particle.age)];
        float rotated[4][3];
        const float(*offsets)[3] = corners;
        if (m_flags & GR_CLOUD_ROTATED_QUADS) {
            const uint32_t q = particle.rotation;
            // Four points a quarter turn apart on the circle of 16: rotation 3 gives 3, 7, 11 and
            // 15. The unsigned subtractions may wrap, but the mask still gives the right place,
            // since 16 divides 2 to the 32nd.
            const uint32_t turn[4] = {q & 15, (q + 4) & 15, (q - 8) & 15, (q - 4) & 15};
            for (uint32_t k = 0; k < 4; ++k) {
                rotated[k][0] = circle[turn[k]][0];
                rotated[k][1] = circle[turn[k]][1];
                rotated[k][2] = 0;
            }
            offsets = rotated;
        }
        for (uint32_t k = 0; k < 4; ++k, ++vertex) {
            vertex->x = centre[0] + offsets[k][0] * size;
            vertex->y = centre[1] + offsets[k][1] * size;
            vertex->z = centre[2] + offsets[k][2] * size;
            vertex->color = color;
            vertex->u = uv[2 * k];
            vertex->v = uv[2 * k + 1];
        }
        // Indices count from the start of this call's vertices. The quad at index 2 starts at 8
        // and gives 8, 9, 11 and 11, 9, 10, two triangles that share the diagonal from corner 1 to
        // corner 3.
        const uint16_t b = (uint16_t)(4 * index);
        const uint16_t quad[6] = {
            b, (uint16_t)(b + 1), (uint16_t)(b + 3), (uint16_t)(b + 3), (uint16_t)(b + 1), (uint16_t)(b + 2)};
        for (uint32_t k = 0; k < 6; ++k)
            indexDest[6 * index + k] = quad[k];
    }
}

CIGrCloud* IGrCloudFromHandle(HGrCloud cloud) {
    CIGrIdObject* const ptr = IGrGeometryFromHandle((HHandle)cloud, DDI_ID_DYNASET);
    ASSERT(ptr);
    // The dynaset type alone is not enough, because a cloth derives from CIGrDynamicGeometry too.
    // The dynamic cast tells the two apart and gives null for anything that is not a cloud.
    CIGrCloud* const result = dynamic_cast<CIGrCloud*>(ptr);
    ASSERTMSG(result, "the handle names a particle cloud");
    return result;
}

uint32_t IGrCloudSampleColor(uint32_t keyCount, const float times[], const uint32_t colors[], float t) {
    return SampleColor(keyCount, times, colors, t);
}

uint32_t IGrCloudRampIndex(const CIGrCloud* cloud, float age) {
    // At rate 60 an age of 0.5 gives entry 30. An age past the end of the table stays on the last
    // entry, and a negative or NaN age gives entry 0.
    return RoundHeld((double)age * cloud->m_rampRate, cloud->m_colorTable.Count() - 1);
}

uint32_t IGrCloudFlipbookFrame(const GrCloudFlipbook& flipbook, float age) {
    // The start enters twice, in the table and here, as the effects were
    // authored against.
    const double frame = std::nearbyint((double)flipbook.fps * age);
    // The start is reduced by the count here as well, so this way out also returns a valid frame.
    // The division needs a count above 0, which GrCloudSetFlipbook makes sure of.
    if (!(frame >= 0) || !std::isfinite(frame))
        return flipbook.start % flipbook.count;
    // The sum and the remainder are taken in double, so a very old particle cannot overflow an
    // integer. With start 4, count 8 and 10 frames a second, age 0.5 gives 5 + 4 = 9, which wraps
    // to frame 1.
    return (uint32_t)std::fmod(frame + flipbook.start, (double)flipbook.count);
}

// ---------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------
HGrCloud GrCloudCreate(uint32_t transformIndex, float scale, const float force[3],
                       const float acceleration[3], float drag, const float lifetime[2],
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags) {
    // The arguments are checked before the cloud is made or any reference taken, so a refusal has
    // nothing to undo.
    CIGrCloud* const rebirth = rebirthCloud ? IGrCloudFromHandle(rebirthCloud) : nullptr;
    if (!rebirth && rebirthProbability) {
        LogPrintA(2, "GrCloudCreate: rebirth probability %g without a rebirth cloud\n",
                  (double)rebirthProbability);
        return nullptr;
    }
    // The lifetime has to be above 0 because SetRampRate divides by the longest life. The negated
    // test refuses a NaN as well.
    if (!(lifetime[0] > 0) || !GrFloatRangeIsValid(lifetime)) {
        LogPrintA(2, "GrCloudCreate: particle lifetime %g .. %g is not a range above 0\n",
                  (double)lifetime[0], (double)lifetime[1]);
        return nullptr;
    }
    ASSERT(PropIsInteractive());
    CIGrCloud* const cloud = new CIGrCloud(transformIndex, flags);
    cloud->m_scale = scale;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        cloud->m_force[axis] = force[axis];
        cloud->m_acceleration[axis] = acceleration[axis];
    }
    cloud->m_drag = drag;
    cloud->m_lifetime = GrFloatRangeFromMinMax(lifetime);
    if (rebirth) {
        // The cloud holds its own reference, so the rebirth cloud outlives the caller's use of it.
        // The destructor releases it.
        rebirth->IncRef();
        cloud->m_rebirthCloud = rebirth;
        // The probability is turned into a threshold on the scale of 0 to 32767, the divisor that
        // ShapePosition uses for RandomRand. 0.5 gives 16383.5, which rounds to the even 16384;
        // anything above 1 is held to 32767.
        cloud->m_rebirthThreshold = RoundHeld((double)rebirthProbability * 32767, 32767);
    }
    return (HGrCloud)HandleCreate(cloud, "HGrCloud", HandleMakeKey("grgm"), nullptr, nullptr);
}

uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, const float radius[2],
                           const float velocity[3], const float inheritVelocity[2],
                           const float radialVelocity[2], const float randomVelocity[2],
                           const float particleMass[2]) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    const char* refused = nullptr;
    // The period is a divisor in ReserveParticles and in the backlog sum, and a mass of 0 would
    // give an infinite inverse. Both tests are negated so that NaN is refused too. If several
    // values are bad, only the first one found is named in the log.
    if (!(period > 0) || !std::isfinite(period))
        refused = "period";
    else if (!(particleMass[0] > 0))
        refused = "particle mass";
    else if (shape > GR_CLOUD_EMITTER_SPHERE)
        refused = "shape";
    else if (!GrFloatRangeIsValid(radius) || !GrFloatRangeIsValid(inheritVelocity) ||
             !GrFloatRangeIsValid(radialVelocity) || !GrFloatRangeIsValid(randomVelocity) ||
             !GrFloatRangeIsValid(particleMass))
        refused = "range";
    else if (!std::isfinite(velocity[0]) || !std::isfinite(velocity[1]) || !std::isfinite(velocity[2]))
        refused = "velocity";
    if (refused) {
        LogPrintA(2, "GrCloudAddEmitter: the emitter's %s is refused (period %g, shape %u)\n", refused,
                  (double)period, shape);
        return GR_CLOUD_NO_EMITTER;
    }
    GrCloudEmitter emitter;
    emitter.shape = shape;
    // Because a whole period is already saved up, the first birth has the full dt left after the
    // subtraction. That makes s = 0, so it lies at the very start of the path.
    emitter.accumulator = period; // the first run always emits
    emitter.period = period;
    emitter.radius = GrFloatRangeFromMinMax(radius);
    for (uint32_t axis = 0; axis < 3; ++axis)
        emitter.velocity[axis] = velocity[axis];
    emitter.inheritVelocity = GrFloatRangeFromMinMax(inheritVelocity);
    emitter.radialVelocity = GrFloatRangeFromMinMax(radialVelocity);
    emitter.randomVelocity = GrFloatRangeFromMinMax(randomVelocity);
    emitter.particleMass = GrFloatRangeFromMinMax(particleMass);
    GrMatrixIdentity(&emitter.transform);
    const uint32_t index = ptr->m_emitters.Add(std::move(emitter));
    ReserveParticles(ptr);
    return index;
}

bool GrCloudUpdate(HGrCloud cloud, float dt, const float /*wind*/[3], uint32_t emitterCount,
                   const int enabled[]) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    // Set even when dt is 0. From here on GrCloudSetEmitterTransform no longer moves the start of
    // the path, so emitters should get their first transform before the first update.
    ptr->m_updated = true;
    IGrPerfAdd(GR_COUNTER_PARTICLES, ptr->m_particleArray.Count());
    // RunEmitter divides by dt, so a step of no length must not reach it. Particles, accumulators
    // and the bound all stay as they are.
    if (dt == 0)
        return ptr->m_particleArray.Count() != 0;
    Box box;
    BoxEmpty(&box);
    // The particles already alive move before any emitter runs. Each newborn is moved by
    // RunEmitter for its own share of the step, so in the other order it would be moved twice.
    MoveParticles(ptr, 0, dt, &box);
    // The caller's count and the cloud's may differ. Taking the smaller one keeps both the enabled
    // array and the emitter list within their ends.
    const uint32_t emitters = Min(emitterCount, ptr->m_emitters.Count());
    for (uint32_t i = emitters; i-- > 0;) {
        if (enabled[i])
            RunEmitter(ptr, &ptr->m_emitters[i], dt, &box);
    }
    bool bounded = box.finite;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // Written so that a NaN, which compares false, fails it too.
        bounded = bounded && std::fabs(box.min[axis]) < BOUND_LIMIT && std::fabs(box.max[axis]) < BOUND_LIMIT;
    }
    if (bounded) {
        // The box covers particle centres only. The farthest corner of a triangle lies 1.5 scales
        // from its centre, and m_scale is the largest table entry when a scale ramp is set, so the
        // margin covers each particle's extent.
        const float margin = 1.5f * ptr->m_scale;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            box.min[axis] -= margin;
            box.max[axis] += margin;
        }
        IGrDynamicSetBoundFromBox(ptr, box.min, box.max);
    } else {
        IGrDynamicClearBound(ptr);
    }
    return ptr->m_particleArray.Count() != 0;
}

float GrCloudStop(HGrCloud cloud) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    // The model references are given back before the list is emptied, while the pointers can still
    // be reached. The particles stay and go on moving with later updates.
    for (GrCloudEmitter& emitter : ptr->m_emitters)
        ReleaseModel(&emitter);
    ptr->m_emitters.SetCountExact(0);
    float left = 0;
    // The result is the longest time any particle still has to live, in the same unit as dt. It is
    // 0 for an empty cloud.
    for (const GrCloudParticle& particle : ptr->m_particleArray)
        left = Max(left, particle.lifetime - particle.age);
    return left;
}

void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    if (emitter >= ptr->m_emitters.Count())
        return;
    GrCloudEmitter& record = ptr->m_emitters[emitter];
    // Copies the world matrix as it stands now, so the caller sets the transform before this call,
    // and calls this before each update in which the emitter should follow.
    record.transform = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    if (!ptr->m_updated) {
        // Before the first update there is no earlier position, so the path starts at the emitter
        // itself. Otherwise the first particles would be strung along a line from wherever the
        // stored position happened to be.
        for (uint32_t axis = 0; axis < 3; ++axis)
            record.previousPosition[axis] = record.transform.m[axis][3];
    }
}

void GrCloudAttachModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                        const uint32_t submodels[]) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    CIGrModel* const modelPtr = model ? IGrModelFromHandle(model) : nullptr;
    ASSERT(!model || modelPtr);
    ASSERT(emitter != (unsigned)-1);
    ASSERTMSG(submodelCount && submodels, "submodelCount && submodel");
    if (emitter >= ptr->m_emitters.Count())
        return;
    GrCloudEmitter& record = ptr->m_emitters[emitter];
    // The new reference is taken before the old one is released. When the same model is attached
    // again, releasing first could drop its last reference and destroy it. A null model only
    // detaches the old one.
    if (modelPtr)
        modelPtr->IncRef();
    ReleaseModel(&record);
    record.model = modelPtr;
    record.submodels.Assign(submodels, submodelCount);
}

void GrCloudSetColorRamp(HGrCloud cloud, uint32_t keyCount, const float rampTime[],
                         const uint32_t rampColor[]) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    ASSERT(keyCount);
    ASSERT(rampTime);
    ASSERT(rampColor);
    // A single colour needs one entry and no rate, but only while there is no scale table. With
    // one, the general path below fills a table of full length with that colour, so that the
    // shared rate and index still serve the sizes.
    if (keyCount < 2 && !ptr->m_scaleTable.Count()) {
        ptr->m_colorTable.SetCountExact(1);
        ptr->m_colorTable[0] = rampColor[0];
        ptr->m_rampRate = 0;
        return;
    }
    const uint32_t entries = RampEntryCount(ptr);
    SetRampRate(ptr, entries);
    ptr->m_colorTable.SetCountExact(entries);
    for (uint32_t i = 0; i < entries; ++i)
        ptr->m_colorTable[i] = SampleColor(keyCount, rampTime, rampColor, EntryAge(ptr, i));
}

void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t keyCount, const float rampTime[], const float rampScale[]) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    ASSERT(keyCount);
    ASSERT(rampTime);
    ASSERT(rampScale);
    if (keyCount < 2) {
        // The rate is left alone because a colour ramp may still be using it. Without a table,
        // OutputVertices takes m_scale for every particle.
        ptr->m_scaleTable.SetCountExact(0);
        ptr->m_scale = rampScale[0];
        return;
    }
    const uint32_t entries = RampEntryCount(ptr);
    SetRampRate(ptr, entries);
    ptr->m_scaleTable.SetCountExact(entries);
    // Both tables share one index, so a colour table of another length, usually the single default
    // colour, is stretched to match. Its first colour fills it, and the cloud looks the same as
    // before. A colour ramp that already has this length is kept.
    if (ptr->m_colorTable.Count() != entries) {
        const uint32_t first = ptr->m_colorTable[0];
        ptr->m_colorTable.SetCountExact(entries);
        for (uint32_t& color : ptr->m_colorTable)
            color = first;
    }
    float largest = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        ptr->m_scaleTable[i] = SampleScale(keyCount, rampTime, rampScale, EntryAge(ptr, i));
        largest = Max(largest, ptr->m_scaleTable[i]);
    }
    // The largest size becomes the cloud's scale so that the margin in GrCloudUpdate covers every
    // particle at any age. OutputVertices reads sizes from the table while there is one.
    ptr->m_scale = largest;
}

void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float planes[][4], const uint32_t types[],
                         const float damping[]) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    // The new list replaces the old one as a whole, so a count of 0 removes all obstacles.
    ptr->m_obstacles.SetCountExact(0);
    ptr->m_obstacles.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The types come from model files: a plane of another type is left
        // out rather than ending the program when a particle meets it.
        if (types[i] > GR_CLOUD_OBSTACLE_KILL) {
            LogPrintA(2, "GrCloudSetObstacles: obstacle %u of unknown type %u left out\n", i, types[i]);
            continue;
        }
        GrCloudObstacle obstacle;
        for (uint32_t k = 0; k < 4; ++k)
            obstacle.plane[k] = planes[i][k];
        obstacle.type = types[i];
        obstacle.damping = damping[i];
        ptr->m_obstacles.Add(obstacle);
    }
}

void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellsX, uint32_t cellsY, uint32_t start, uint32_t count,
                        float fps) {
    CIGrCloud* const ptr = IGrCloudFromHandle(cloud);
    // The cells divide the texture and the count divides the frames: none
    // of them may be 0.
    if (!cellsX || !cellsY || !count || count > MAX_FLIPBOOK_FRAMES) {
        LogPrintA(2, "GrCloudSetFlipbook: %u x %u cells, %u frames: no flipbook\n", cellsX, cellsY, count);
        return;
    }
    if (!ptr->m_flipbook)
        ptr->m_flipbook = new GrCloudFlipbook;
    GrCloudFlipbook& book = *ptr->m_flipbook;
    // Frames are read only in the quad path, because a triangle's texture coordinates would reach
    // beyond its cell into the neighbouring ones.
    ptr->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    book.cellsX = cellsX;
    book.cellsY = cellsY;
    book.start = start;
    book.count = count;
    book.fps = fps;
    book.uv.SetCountExact(8 * count);
    for (uint32_t i = 0; i < count; ++i) {
        // Cells are numbered along the rows from the top left. On a sheet of 4 x 2 cells, f = 5 is
        // column 1 of row 1, which gives u from 0.25 to 0.5 and v from 0.5 to 1.
        const uint32_t f = start + i;
        const float u0 = (float)(f % cellsX) / (float)cellsX;
        const float v0 = (float)(f / cellsX) / (float)cellsY;
        const float u1 = u0 + 1 / (float)cellsX;
        const float v1 = v0 + 1 / (float)cellsY;
        const float pairs[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
        for (uint32_t k = 0; k < 8; ++k)
            book.uv[8 * i + k] = pairs[k];
    }
}
