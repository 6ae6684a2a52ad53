// The firework show: its emitters, its particles and the geometry and light
// they give every update.

#include "engine/map/environment/envfireworks.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/random.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"

#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr float PI = 3.14159265358979323846f;

constexpr uint32_t VERTEX_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t TEXTURE_FLAGS = 482;
constexpr uint32_t MATERIAL_FLAGS = 448;
// The smoke blends over the sky by its alpha; the sparks and flashes add
// their light to it by theirs.
constexpr uint32_t LAYER_OPS[ENV_FW_KINDS] = {4, 4, 7, 4};
constexpr uint32_t LAYER_OP_BLEND = 7;
constexpr uint32_t SORT_BLEND = 9;
constexpr uint32_t SORT_ADD = 10;
constexpr uint32_t SOUND_FLAGS = SND_TYPE_EFFECTS;

constexpr float FLIGHT_SECONDS = 1.0f;
constexpr float TRAIL_PER_SECOND = 40.0f;
constexpr float LIGHT_INTENSITY = 2.0f;
constexpr float BURST_DISTANCE = 14036.0f;
// Counts the unseen spark that carries the light, so 59 fly. SPHERE_SPARKS counts the same way.
constexpr uint32_t RING_SPARKS = 60;
constexpr uint32_t SPHERE_SPARKS = 100;
constexpr float SPHERE_SPEED = 2000.0f;
// A second draw for a ring spark too close to the ring's axis, whose
// projection onto the ring's plane would be too short to aim by.
constexpr float RING_AXIS_DOT = 0.95f;
constexpr uint32_t QUAD_VERTICES = 4;
constexpr uint32_t QUAD_INDICES = 6;

const uint8_t kBlack[3] = {0, 0, 0};

// The two ends between which Spawn draws an interval, in seconds. The first may be the larger, as
// the draw is a plain blend.
struct SpawnRow {
    float first;
    float second;
};
// Indexed by emitter type, so the rows must keep the order of the ENV_FW_EMITTER values.
constexpr SpawnRow SPAWN_TABLE[ENV_FW_EMITTERS] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};

// ARGB, one row per show kind.
constexpr uint32_t SPARK_COLORS[ENV_FW_SHOW_KINDS][6] = {
    {0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
    {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990},
};

// Counted over all shows together, by the base class constructor and destructor, so the emitter
// limit is shared too.
uint32_t s_liveEmitters;

// Written straight into the locked vertex buffer, so its members must match VERTEX_FVF in order
// and size.
struct FwVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FwVertex) == DdiFvfGetStride(VERTEX_FVF), "the set's vertex layout");

Coord3f Add(const Coord3f& a, const Coord3f& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Coord3f Sub(const Coord3f& a, const Coord3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Coord3f Scale(const Coord3f& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

float Dot(const Coord3f& a, const Coord3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Coord3f Cross(const Coord3f& a, const Coord3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A vector without length stays zero rather than becoming NaNs.
Coord3f Normalise(const Coord3f& v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? Scale(v, 1.0f / length) : Coord3f{0.0f, 0.0f, 0.0f};
}

// Lowest byte first, so out holds blue, green, red, alpha: 0xFF10F7FF becomes FF, F7, 10, FF.
void SetBytes(uint8_t out[4], uint32_t argb) {
    out[0] = (uint8_t)argb;
    out[1] = (uint8_t)(argb >> 8);
    out[2] = (uint8_t)(argb >> 16);
    out[3] = (uint8_t)(argb >> 24);
}

// Each component in [-1, 1] from a 15-bit draw; too short a vector to aim
// by points straight up.
Coord3f RandomVector() {
    Coord3f v;
    for (float* c : {&v.x, &v.y, &v.z})
        *c = (float)(RandomGet() & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
    // Also keeps callers from normalising a vector of almost no length. Negative z is up. The
    // result is not of unit length, so callers normalise it.
    if (Dot(v, v) < 0.01f)
        return {0.0f, 0.0f, -1.0f};
    return v;
}

// Somewhere over the far half of the horizon, up to 72 degrees high.
Coord3f RandomBurstPoint() {
    // The range from -PI to 0 keeps y at or below zero, which is the far half.
    const float azimuth = RandomFloatRange(-PI, 0.0f);
    const float elevation = RandomFloatRange(PI / 16.0f, 0.4f * PI);
    // The horizontal distance is the full BURST_DISTANCE at every elevation, and only z changes,
    // from about -2738 to -13349.
    return {BURST_DISTANCE * std::cos(azimuth), BURST_DISTANCE * std::sin(azimuth),
            -BURST_DISTANCE * std::sin(elevation)};
}

// The particle starts at age zero, at rest and without the light. fadeIn and hold are shares of
// the lifetime, not seconds: with a lifetime of 2, a fade-in of 0.1 and a hold of 0.3, it rises
// for 0.2 s, holds for 0.6 s and falls for 1.2 s.
EnvParticle MakeParticle(const Coord3f& position, float lifetime, float startSize, float endSize,
                         uint32_t argb, float fadeIn, float hold) {
    EnvParticle p = {};
    p.position = position;
    p.lifetime = lifetime;
    p.startSize = startSize;
    p.endSize = endSize;
    SetBytes(p.color, argb);
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

// The spark that carries the burst's light: where the burst was, never
// seen.
void AddLightSpark(EnvFireworks* show, uint32_t kind, EnvParticle spark) {
    // With both sizes zero the four corners of its quad coincide and nothing is drawn. The spark
    // is passed by value, so the caller's copy keeps its size and velocity.
    spark.startSize = spark.endSize = 0.0f;
    spark.velocity = {0.0f, 0.0f, 0.0f};
    EnvFireworksAddParticle(show, kind, spark, true);
}

// Lives for a single update: it adds one bright particle that asks for the light, then returns
// false so that UpdateEmitters deletes it.
class CFlash : public CEnvFwEmitter {
public:
    using CEnvFwEmitter::CEnvFwEmitter;
    bool Update(float) override {
        const EnvParticle flash =
            MakeParticle(RandomBurstPoint(), 0.6f, 250.0f, 5000.0f, 0xFFFFFFFF, 0.1f, 0.0f);
        EnvFireworksAddParticle(m_show, ENV_FW_KIND_RING, flash, true);
        return false;
    }
};

// Climbs from the ground to a burst point chosen at construction, leaving smoke on the way, and
// hands the burst itself to the derived class.
class CRocket : public CEnvFwEmitter {
public:
    explicit CRocket(EnvFireworks* show) : CEnvFwEmitter(show), m_burst(RandomBurstPoint()) {
        // Directly below the burst point, so the flight is vertical. It is set in the body because
        // m_start is declared before m_burst and would be initialised first.
        m_start = {m_burst.x, m_burst.y, 0.0f};
    }

    bool Update(float elapsed) override;

protected:
    // Called once, by the update that ends the flight, with one colour for the whole burst.
    virtual void Burst(uint32_t argb) = 0;

    Coord3f m_start = {};
    Coord3f m_burst;
    float m_age = 0.0f;
    float m_trailTimer = 0.0f;
};

bool CRocket::Update(float elapsed) {
    m_age += elapsed;
    // Capped at 1, so a long update cannot carry the last smoke puff past the burst point.
    const float along = std::fmin(m_age / FLIGHT_SECONDS, 1.0f);
    const Coord3f position = Add(m_start, Scale(Sub(m_burst, m_start), along));
    m_trailTimer += elapsed;
    // A puff is due after more than 0.025 s, and one update adds at most one. The timer restarts
    // from zero and drops the remainder: at 60 updates a second a puff comes with every second
    // update, about 30 a second.
    if (m_trailTimer > FLIGHT_SECONDS / TRAIL_PER_SECOND) {
        m_trailTimer = 0.0f;
        EnvFireworksAddParticle(m_show, ENV_FW_KIND_SMOKE,
                                MakeParticle(position, 2.0f, 100.0f, 2000.0f, 0x30FFFFFF, 0.1f, 0.4f), false);
    }
    // Reaching the flight time exactly is a burst too: a rocket that is
    // done has always burst.
    if (m_age < FLIGHT_SECONDS)
        return true;
    ASSERTMSG(m_show->kind < ENV_FW_SHOW_KINDS, "kind < ENV_FW_SHOW_KINDS");
    // The colour row follows the show's kind, which is why the kind is checked just before.
    Burst(SPARK_COLORS[m_show->kind][RandomGet() % 6]);
    return false;
}

class CRingRocket : public CRocket {
public:
    using CRocket::CRocket;

protected:
    void Burst(uint32_t argb) override;
};

void CRingRocket::Burst(uint32_t argb) {
    // One draw sets both the ring's speed and the flash's final size, so faster rings get bigger
    // flashes: 0.5 gives a speed of 1850 and a size of 5750.
    const float r = RandomFloat();
    const float speed = 1200.0f + 1300.0f * r;
    const float fadeIn = RandomFloatRange(0.05f, 0.15f);
    const float hold = RandomFloatRange(0.0f, 0.6f);
    // This flash does not ask for the light; the spark added at the end of the burst does.
    EnvFireworksAddParticle(
        m_show, ENV_FW_KIND_RING,
        MakeParticle(m_burst, 0.6f, 250.0f, 4000.0f + 3500.0f * r, 0xFFFFFFFF, fadeIn, hold), false);
    // The normal of the ring's plane. It is drawn once per burst, so the sparks share one plane.
    const Coord3f axis = Normalise(RandomVector());
    EnvParticle spark = MakeParticle(m_burst, 2.0f, 100.0f, 500.0f, argb, 0.1f, 0.3f);
    for (uint32_t i = 0; i + 1 < RING_SPARKS; ++i) {
        Coord3f d = Normalise(RandomVector());
        // Draws again once at most; the second direction is used as it comes.
        if (Dot(d, axis) >= RING_AXIS_DOT)
            d = Normalise(RandomVector());
        // Taking away the part along the axis leaves a direction in the ring's plane. Normalising
        // it again gives the sparks equal speed, so they spread as a circle and not as a filled
        // disc.
        spark.velocity = Scale(Normalise(Sub(d, Scale(axis, Dot(d, axis)))), speed);
        EnvFireworksAddParticle(m_show, ENV_FW_KIND_RING, spark, false);
    }
    AddLightSpark(m_show, ENV_FW_KIND_RING, spark);
}

class CSphereRocket : public CRocket {
public:
    using CRocket::CRocket;

protected:
    void Burst(uint32_t argb) override;
};

void CSphereRocket::Burst(uint32_t argb) {
    EnvParticle spark = MakeParticle(m_burst, 2.0f, 100.0f, 1000.0f, argb, 0.1f, 0.3f);
    for (uint32_t i = 0; i + 1 < SPHERE_SPARKS; ++i) {
        // With equal speeds and no acceleration, the sparks stay on a growing sphere: after half a
        // second its radius is 1000.
        spark.velocity = Scale(Normalise(RandomVector()), SPHERE_SPEED);
        EnvFireworksAddParticle(m_show, ENV_FW_KIND_SPHERE, spark, false);
    }
    AddLightSpark(m_show, ENV_FW_KIND_SPHERE, spark);
}

// The caller owns the result and frees it with delete. The base constructor has already counted it
// as live.
CEnvFwEmitter* NewEmitter(EnvFireworks* show, uint32_t type) {
    switch (type) {
    case ENV_FW_EMITTER_FLASH:
        return new CFlash(show);
    case ENV_FW_EMITTER_RING:
        return new CRingRocket(show);
    case ENV_FW_EMITTER_SPHERE:
        return new CSphereRocket(show);
    default:
        ASSERT_SWITCH_DEFAULT(type);
    }
}

// Builds one geometry and one material per particle kind. The geometries are the show's own vertex
// sets, so these must be created first.
HGrModel CreateModel(const EnvFireworks& show, const char16_t* const textures[ENV_FW_KINDS]) {
    HGrMaterial materials[ENV_FW_KINDS];
    HHandle geometries[ENV_FW_KINDS];
    for (uint32_t kind = 0; kind < ENV_FW_KINDS; ++kind) {
        ASSERT(textures[kind]);
        const HGrTexture texture = GrTextureCreateFromFile(textures[kind], 0);
        const uint32_t op = LAYER_OPS[kind];
        const uint32_t flags = TEXTURE_FLAGS;
        // The blended smoke and the additive kinds get different sort values, chosen by the layer
        // operation so that the two cannot disagree.
        const uint32_t sort = op == LAYER_OP_BLEND ? SORT_BLEND : SORT_ADD;
        materials[kind] = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS, sort);
        // The material has been created from the texture by now, so this function gives up its own
        // handle.
        HandleCloseSafe((HHandle)texture);
        geometries[kind] = (HHandle)show.sets[kind];
    }
    const HGrModel model = GrModelCreate(ENV_FW_KINDS, geometries, materials, nullptr, nullptr);
    for (const HGrMaterial material : materials)
        HandleCloseSafe((HHandle)material);
    // The particles' positions are used without a further transform, so the model is set up under
    // an identity matrix. The push and pop leave the caller's world matrix as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

void Spawn(EnvFireworks* show, float elapsed) {
    for (uint32_t type = 0; type < ENV_FW_EMITTERS; ++type) {
        float& timer = show->spawnTimers[type];
        timer -= elapsed;
        if (timer > 0.0f)
            continue;
        const SpawnRow& row = SPAWN_TABLE[type];
        // Two draws: the first picks an interval between the row's ends, the second takes a share
        // of it. For the first type, 0.5 and 0.5 give 3 s and then a wait of 1.5 s.
        const float interval = row.first + (row.second - row.first) * RandomFloat();
        // The timer is replaced, not added to, so time overrun is dropped and a long update starts
        // at most one emitter per type. It is set even if the emitter limit then turns the spawn
        // down.
        timer = RandomFloat() * interval;
        EnvFireworksSpawn(show, type);
    }
}

// The light object lives as long as the show; between carriers it is merely black with zero
// intensity.
void SetLightBlack(EnvFireworks* show) {
    GrLightSetColor(show->light, kBlack, 0.0f);
}

// Oldest last: a removed particle takes the array's last one into its
// place, which has already moved.
void MoveParticles(EnvFireworks* show, float elapsed) {
    for (TArray<EnvParticle>& particles : show->particles) {
        for (uint32_t i = particles.Count(); i-- > 0;) {
            EnvParticle& p = particles[i];
            p.age += elapsed;
            // A particle exactly at its lifetime stays for one more drawing, with its fade at
            // zero.
            if (p.age <= p.lifetime) {
                // Exact for constant acceleration, provided the position moves before the velocity
                // changes. With velocity 10, acceleration 4 and 0.5 s, the step is 11 * 0.5 = 5.5
                // and the velocity becomes 12.
                const Coord3f step = Add(p.velocity, Scale(p.acceleration, elapsed * 0.5f));
                p.position = Add(p.position, Scale(step, elapsed));
                p.velocity = Add(p.velocity, Scale(p.acceleration, elapsed));
                continue;
            }
            // Must come before the slot is overwritten below, as p refers to that slot. Freeing
            // the light lets the next particle that asks for it take it.
            if (p.carriesLight) {
                show->lightInUse = false;
                SetLightBlack(show);
            }
            particles[i] = particles.Last();
            particles.Pop();
        }
    }
}

// Closes the gaps in place and keeps the order of the surviving emitters. An emitter's update adds
// particles but no emitters, so the array does not grow during the loop.
void UpdateEmitters(EnvFireworks* show, float elapsed) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < show->emitters.Count(); ++i) {
        CEnvFwEmitter* const emitter = show->emitters[i];
        if (emitter->Update(elapsed))
            show->emitters[kept++] = emitter;
        else
            delete emitter;
    }
    show->emitters.Shrink(kept);
}

// The share of the particle's alpha shown at j of its life: rising over
// the fade-in, held, then falling to nothing at its end.
float Fade(const EnvParticle& p, float j) {
    // A fade-in of zero skips the division and starts at full strength.
    const float in = p.fadeIn;
    if (in != 0.0f && j < in)
        return j / in;
    const float end = in + p.hold;
    if (j < end)
        return 1.0f;
    // With a fade-in of 0.1 and a hold of 0.3, a j of 0.05 gives 0.5 and a j of 0.7 gives 1 - 0.3
    // / 0.6 = 0.5. When the two shares fill the whole life there is no falling part, and the test
    // avoids a division by zero.
    return end < 1.0f ? 1.0f - (j - end) / (1.0f - end) : 0.0f;
}

void CarryLight(EnvFireworks* show, const EnvParticle& p, float fade) {
    // The light shines from the particle towards the origin. A particle at the origin gives a zero
    // direction, not NaNs.
    const Coord3f direction = Normalise(Scale(p.position, -1.0f));
    const float dir[3] = {direction.x, direction.y, direction.z};
    GrLightSetDirection(show->light, dir, false);
    // The graphics layer takes red, green, blue.
    const uint8_t rgb[3] = {p.color[2], p.color[1], p.color[0]};
    GrLightSetColor(show->light, rgb, LIGHT_INTENSITY * fade);
}

struct Box {
    float min[3];
    float max[3];
};

void Extend(Box* box, const Coord3f& p) {
    const float v[3] = {p.x, p.y, p.z};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        box->min[axis] = std::fmin(box->min[axis], v[axis]);
        box->max[axis] = std::fmax(box->max[axis], v[axis]);
    }
}

// The offsets are built from half-length axes, so n is the full side of the quad.
FwVertex Corner(const Coord3f& p, float n, const Coord3f& offset, uint32_t color, float u, float v) {
    return {p.x + n * offset.x, p.y + n * offset.y, p.z + n * offset.z, color, u, v};
}

// Fills one set and leaves it locked: WriteGeometry unlocks the sets when the box covers all
// kinds. right and up are the halved axes of the view plane.
void WriteKind(EnvFireworks* show, uint32_t kind, const Coord3f& right, const Coord3f& up, Box* box) {
    const TArray<EnvParticle>& particles = show->particles[kind];
    const uint32_t count = particles.Count();
    // Indices are 16 bits: the emitter limit keeps every kind far below.
    ASSERTMSG(count <= 0x10000 / QUAD_VERTICES, "count <= 0x10000 / QUAD_VERTICES");
    FwVertex* vertex = (FwVertex*)GrDynasetLockVertices(show->sets[kind], count * QUAD_VERTICES);
    uint16_t* index = GrDynasetLockIndices(show->sets[kind], count * QUAD_INDICES);
    const Coord3f upLeft = Sub(up, right), upRight = Add(right, up);
    const Coord3f downRight = Sub(right, up), downLeft = Scale(upRight, -1.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const EnvParticle& p = particles[i];
        float j = p.age / p.lifetime;
        // Clamps to [0, 1]. Written this way it also turns a NaN, as from a zero age over a zero
        // lifetime, into 0.
        j = j > 0.0f ? (j < 1.0f ? j : 1.0f) : 0.0f;
        const float n = p.startSize + j * (p.endSize - p.startSize);
        const float fade = Fade(p, j);
        // Whole-number arithmetic that rounds down: an alpha of 48 at a fade of 0.5 gives 48 * 127
        // / 255 = 23.
        const uint32_t alpha = (uint32_t)p.color[3] * (uint32_t)(fade * 255.0f) / 255u;
        const uint32_t color =
            alpha << 24 | (uint32_t)p.color[2] << 16 | (uint32_t)p.color[1] << 8 | (uint32_t)p.color[0];
        *vertex++ = Corner(p.position, n, upLeft, color, 0.0f, 0.0f);
        *vertex++ = Corner(p.position, n, upRight, color, 1.0f, 0.0f);
        *vertex++ = Corner(p.position, n, downRight, color, 1.0f, 1.0f);
        *vertex++ = Corner(p.position, n, downLeft, color, 0.0f, 1.0f);
        // Two triangles that share corners 1 and 3. The third quad has base 8 and indices 8, 9,
        // 11, 11, 9, 10. At the asserted limit of 16384 quads the last corner is 65535, which
        // still fits.
        const uint16_t base = (uint16_t)(i * QUAD_VERTICES);
        for (const uint16_t corner : {0, 1, 3, 3, 1, 2})
            *index++ = (uint16_t)(base + corner);
        // Done while drawing because the fade is known here, so the light brightens and dims with
        // its particle.
        if (p.carriesLight)
            CarryLight(show, p, fade);
        Extend(box, p.position);
    }
}

void WriteGeometry(EnvFireworks* show, const Coord3f& viewDir) {
    Coord3f right = Normalise({viewDir.y, -viewDir.x, 0.0f});
    // A view straight up or down has no horizontal part to turn about.
    if (Dot(right, right) == 0.0f)
        right = {1.0f, 0.0f, 0.0f};
    // Must be worked out before right is halved below, or up would be halved twice. Looking along
    // (0,1,0), right is (1,0,0) and the cross product is (0,0,-1), which is up. viewDir should
    // have unit length, or the quads are stretched.
    const Coord3f up = Scale(Cross(viewDir, right), 0.5f);
    right = Scale(right, 0.5f);
    constexpr float INF = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first particle sets both ends on each axis.
    Box box = {{INF, INF, INF}, {-INF, -INF, -INF}};
    for (uint32_t kind = 0; kind < ENV_FW_KINDS; ++kind)
        WriteKind(show, kind, right, up, &box);
    // A second pass, so that every set gets the same box around the particles of all kinds.
    for (const HGrDynaset set : show->sets) {
        GrDynasetUnlockVertices(set, box.min, box.max);
        GrDynasetUnlockIndices(set);
    }
}

} // namespace

CEnvFwEmitter::CEnvFwEmitter(EnvFireworks* show) : m_show(show) {
    ++s_liveEmitters;
}

CEnvFwEmitter::~CEnvFwEmitter() {
    ASSERT(s_liveEmitters);
    --s_liveEmitters;
}

// The caller releases the show with EnvFireworksDestroy. The sound is optional, but CreateModel
// asserts that each texture name is given.
EnvFireworks* EnvFireworksCreate(const char16_t* const textures[ENV_FW_KINDS], const char16_t* sound,
                                 uint32_t kind) {
    ASSERTMSG(kind < ENV_FW_SHOW_KINDS, "kind < ENV_FW_SHOW_KINDS");
    EnvFireworks* const show = new (MEM_ALLOC_ZERO(sizeof(EnvFireworks))) EnvFireworks();
    show->kind = kind;
    show->light = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, kBlack, 0.0f);
    const float down[3] = {0.0f, 0.0f, 1.0f};
    GrLightSetDirection(show->light, down, false);
    // Before CreateModel, which puts these sets into the model.
    for (HGrDynaset& set : show->sets)
        set = GrDynasetCreate(VERTEX_FVF, 0);
    show->model = CreateModel(*show, textures);
    if (sound)
        show->sound = SndPlay(sound, SOUND_FLAGS);
    return show;
}

// The order matters. Emitters spawned now already run in this update; particles move before
// emitters add new ones, so a new particle is drawn at age zero; and the geometry is written last,
// from the final state.
void EnvFireworksUpdate(EnvFireworks* show, float elapsed, const Coord3f&, const Coord3f& viewDir) {
    ASSERTMSG(show, "show");
    Spawn(show, elapsed);
    MoveParticles(show, elapsed);
    UpdateEmitters(show, elapsed);
    WriteGeometry(show, viewDir);
}

void EnvFireworksRender(EnvFireworks* show, TArray<HGrModel>* models) {
    ASSERTMSG(show, "show");
    models->Add(show->model);
}

// Accepts null. The emitters are deleted first, which also takes them off the live count, and the
// memory goes back through MemFree because it was constructed in place.
void EnvFireworksDestroy(EnvFireworks* show) {
    if (!show)
        return;
    for (CEnvFwEmitter* const emitter : show->emitters)
        delete emitter;
    HandleCloseSafe((HHandle)show->model);
    for (const HGrDynaset set : show->sets)
        HandleCloseSafe((HHandle)set);
    HandleCloseSafe((HHandle)show->light);
    HandleCloseSafe((HHandle)show->sound);
    show->~EnvFireworks();
    MemFree(show);
}

void EnvFireworksAddParticle(EnvFireworks* show, uint32_t kind, const EnvParticle& particle,
                             bool wantsLight) {
    ASSERTMSG(kind < ENV_FW_KINDS, "kind < ENV_FW_KINDS");
    // Works on the stored copy through the index that Add returns; the caller's particle is
    // unchanged.
    EnvParticle& copy = show->particles[kind][show->particles[kind].Add(particle)];
    // Whatever flag the caller's particle had is cleared, so a show has at most one carrier. A
    // particle that asks while the light is taken is still added, just without it.
    copy.carriesLight = 0;
    if (wantsLight && !show->lightInUse) {
        show->lightInUse = true;
        copy.carriesLight = 1;
    }
}

bool EnvFireworksSpawn(EnvFireworks* show, uint32_t type) {
    CEnvFwEmitter* const emitter = NewEmitter(show, type);
    // The new emitter has counted itself already, hence the greater-than: the one that reaches the
    // limit is kept and the next is deleted, which brings the count back down.
    if (s_liveEmitters > ENV_FW_EMITTER_LIMIT) {
        delete emitter;
        return false;
    }
    show->emitters.Add(emitter);
    return true;
}

uint32_t EnvFireworksGetLiveEmitters() {
    return s_liveEmitters;
}
