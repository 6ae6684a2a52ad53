// Streak trails: rings of dropped cross-sections of moving edges.
//
// Each emitter keeps its drops in one ring allocated when the emitter is
// added, so trails never allocate while they run. The rings of one streak
// hold at most 32,767 drops together, two vertices each, so that every
// 16-bit index reaches its vertex; a full ring lets its oldest drop go.
// Time steps and backlogs that the data can make arbitrarily large are
// bounded before they drive a loop: no update makes more drops than its ring
// holds.

#include "engine/gr/grstreakint.h"

#include "engine/gr/grcloudint.h"
#include "engine/gr/grgeosetint.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t EMITTER_CHUNK = 64;
constexpr uint32_t MAX_DROPS = 32767;
// The ring's room beyond one lifetime of drops: the drop taken back from the
// edge, the faded drop that ends the strip and the rounding of the backlog.
constexpr uint32_t RING_SPARE = 3;
constexpr uint32_t NO_EMITTER = 0xFFFFFFFFu;

// The ring's next slot, without a division for every drop.
uint32_t NextSlot(const IGrStreakEmitter* e, uint32_t slot) {
    return slot + 1 == e->Capacity() ? 0 : slot + 1;
}

void Copy3(float out[3], const float in[3]) {
    memcpy(out, in, 3 * sizeof(float));
}

// Grown in locals while an update runs, so that the drops' loop keeps it in
// registers and runs without branches, and stored in the emitter at the end.
struct IStreakBox {
    float min[3] = {INFINITY, INFINITY, INFINITY};
    float max[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool finite = true;
};

void GrowBox(IStreakBox* box, const float point[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const float p = point[axis];
        box->finite &= std::isfinite(p);
        box->min[axis] = p < box->min[axis] ? p : box->min[axis];
        box->max[axis] = p > box->max[axis] ? p : box->max[axis];
    }
}

void GrowBox(IStreakBox* box, const IGrStreakDrop& drop) {
    GrowBox(box, drop.a);
    GrowBox(box, drop.b);
}

// A box of a non-finite point is stored as NaN, which the bounds refuse.
void StoreBox(IGrStreakEmitter* e, const IStreakBox& box) {
    Copy3(e->boxMin, box.min);
    Copy3(e->boxMax, box.max);
    if (!box.finite)
        e->boxMin[0] = NAN;
}

// The curve through p0, p1, p2 at s: p1 at s = 0, p2 at s = 1, leaving p1
// along the chord from p0 to p2 so that a trail bends smoothly at each edge.
void Curve(float out[3], float s, const float p0[3], const float p1[3], const float p2[3]) {
    const float w = -0.25f * s * s * s + 0.75f * s * s;
    const float k0 = w - 0.5f * s;
    const float k1 = 1.0f - 2.0f * w;
    const float k2 = w + 0.5f * s;
    for (uint32_t axis = 0; axis < 3; ++axis)
        out[axis] = p0[axis] * k0 + p1[axis] * k1 + p2[axis] * k2;
}

void Advance(float point[3], const float velocity[3], float t) {
    for (uint32_t axis = 0; axis < 3; ++axis)
        point[axis] += velocity[axis] * t;
}

// Appends behind the newest drop; a full ring first lets the oldest go.
IGrStreakDrop* PushDrop(IGrStreakEmitter* e) {
    if (e->count == e->Capacity()) {
        e->head = (e->head + 1) % e->Capacity();
        --e->count;
    }
    return &e->Drop(e->count++);
}

void RemoveOldest(IGrStreakEmitter* e) {
    ASSERTMSG(e->count, "m_count");
    e->head = (e->head + 1) % e->Capacity();
    --e->count;
}

// A lifetime of accumulated time beyond the lifetime itself would only make
// drops that are dead already: whole periods of it are dropped.
void DropBacklog(IGrStreakEmitter* e) {
    if (!(e->accumulator > e->lifetime))
        return;
    // In double and held below 2^32: long pauses and tiny periods give
    // counts no float conversion takes.
    double periods = std::nearbyint(((double)e->accumulator - e->lifetime) / e->period);
    periods = Clamp(periods, 0.0, 4294967295.0);
    e->accumulator = (float)((double)e->accumulator - periods * e->period);
}

void MakeDrops(IGrStreakEmitter* e, IStreakBox* box, float dt, const float a[3], const float velocityA[3],
               const float b[3], const float velocityB[3]) {
    const float period = e->period;
    // Drops past the ring's capacity would only push out the ones made
    // before them: skip them and keep the ring's worth.
    const double due = std::floor((double)e->accumulator / period);
    if (due > (double)e->Capacity()) {
        const double skipped = due - e->Capacity();
        e->travelled = (float)((double)e->travelled + skipped * period);
        e->accumulator = (float)((double)e->accumulator - skipped * period);
        // Times beyond what a float resolves leave any remainder at all.
        if (!(e->accumulator >= 0.0f))
            e->accumulator = 0.0f;
    }
    for (uint32_t made = 0; made < e->Capacity() && e->accumulator >= period; ++made) {
        e->travelled += period;
        e->accumulator -= period;
        const float s = dt > 0.0f ? (dt - e->accumulator) / dt : 1.0f;
        IGrStreakDrop drop;
        Curve(drop.a, s, e->previousA, e->currentA, a);
        Curve(drop.b, s, e->previousB, e->currentB, b);
        Copy3(drop.velocityA, velocityA);
        Copy3(drop.velocityB, velocityB);
        drop.life = 1.0f - e->accumulator / e->lifetime;
        drop.texture = e->travelled;
        Advance(drop.a, velocityA, e->accumulator);
        Advance(drop.b, velocityB, e->accumulator);
        *PushDrop(e) = drop;
        GrowBox(box, drop);
    }
    // Only float arithmetic too coarse for the period can leave a whole
    // period behind; it would never run down.
    if (!(e->accumulator < period))
        e->accumulator = (float)std::fmod((double)e->accumulator, (double)period);
}

} // namespace

void IGrStreakEmitterUpdate(IGrStreakEmitter* e, float dt, const float a[3], const float velocityA[3],
                            const float b[3], const float velocityB[3]) {
    IStreakBox box;
    if (e->first) {
        Copy3(e->previousA, a);
        Copy3(e->currentA, a);
        Copy3(e->previousB, b);
        Copy3(e->currentB, b);
        e->first = 0;
    }
    // The last update's edge drop stands for the edge, which has moved on.
    if (e->count > 1)
        --e->count;
    if (e->flags & GR_STREAK_BY_DISTANCE) {
        const float dx = a[0] - e->currentA[0];
        const float dy = a[1] - e->currentA[1];
        const float dz = a[2] - e->currentA[2];
        dt = sqrtf(dx * dx + dy * dy + dz * dz);
    }
    // Steps backwards, infinite or of no number would run the backlog and
    // the lives past any bound.
    if (!(dt >= 0.0f) || !std::isfinite(dt))
        dt = 0.0f;
    const float fade = dt / e->lifetime;

    // A drop goes once its successor is about to fade out, so the strip
    // always ends in one fully faded drop.
    while (e->count > 1 && e->Drop(1).life <= fade)
        RemoveOldest(e);
    IGrStreakDrop* const ring = e->ring.Data();
    for (uint32_t age = 0, slot = e->head; age < e->count; ++age, slot = NextSlot(e, slot)) {
        IGrStreakDrop& drop = ring[slot];
        drop.life = Max(drop.life - fade, 0.0f);
        Advance(drop.a, drop.velocityA, dt);
        Advance(drop.b, drop.velocityB, dt);
        GrowBox(&box, drop);
    }

    e->accumulator += dt;
    DropBacklog(e);
    MakeDrops(e, &box, dt, a, velocityA, b, velocityB);

    Copy3(e->previousA, e->currentA);
    Copy3(e->currentA, a);
    Copy3(e->previousB, e->currentB);
    Copy3(e->currentB, b);

    IGrStreakDrop* const edge = PushDrop(e);
    Copy3(edge->a, a);
    Copy3(edge->b, b);
    Copy3(edge->velocityA, velocityA);
    Copy3(edge->velocityB, velocityB);
    edge->life = 1.0f;
    edge->texture = e->travelled + e->accumulator;
    GrowBox(&box, *edge);
    StoreBox(e, box);
}

CIGrStreak::CIGrStreak(uint32_t transformIndex)
    : CIGrDynamicGeometry(transformIndex), m_emitters(EMITTER_CHUNK) {}

CIGrStreak::~CIGrStreak() {
    for (IGrStreakEmitter* emitter : m_emitters)
        delete emitter;
}

uint32_t CIGrStreak::GetIndexCount() const {
    uint32_t count = 0;
    for (const IGrStreakEmitter* emitter : m_emitters) {
        if (emitter->count)
            count += (emitter->count - 1) * 6;
    }
    return count;
}

void CIGrStreak::OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf,
                                uint32_t indexCount, uint16_t* indexDest, const GrMatrix* /*transforms*/,
                                const GrMatrix& /*view*/, uint32_t* groupFlag, uint32_t drawFlags) {
    ASSERTMSG(vertexCount == m_totalSegments * 2, "vertexCount == m_totalSegments * 2");
    ASSERTMSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == Vertex::Fvf");
    ASSERT(indexCount == GetIndexCount());
    *groupFlag = 0; // written in the object's own space

    CloudVertex* pv = static_cast<CloudVertex*>(vertexDest);
    CloudVertex* const pvTerm = pv + vertexCount;
    for (const IGrStreakEmitter* e : m_emitters) {
        const uint32_t fullAlpha = e->color >> 24;
        const float newest = e->travelled + e->accumulator;
        const IGrStreakDrop* const ring = e->ring.Data();
        for (uint32_t age = 0, slot = e->head; age < e->count; ++age, slot = NextSlot(e, slot)) {
            const IGrStreakDrop& drop = ring[slot];
            uint32_t alpha = 255;
            if (!(e->flags & GR_STREAK_NO_FADE)) {
                const float life = Clamp(drop.life, 0.0f, 1.0f);
                alpha = (uint32_t)(life * (float)fullAlpha);
            }
            uint32_t color = (e->color & 0x00FFFFFFu) | alpha << 24;
            if (drawFlags & GR_CLOUD_DRAW_HALF_COLOR)
                color = (color >> 1) & 0x7F7F7F7Fu;
            // Unfixed, the newest drop sits at u = 1 and u falls along the
            // trail, so the texture runs with the edge.
            const float u = (e->flags & GR_STREAK_FIXED_TEXTURE)
                                ? drop.texture * e->textureScale / e->lifetime
                                : (drop.texture - newest) * e->textureScale / e->lifetime + 1.0f;
            IGrCloudVertexWrite(pv++, drop.a, color, u, 0.0f);
            IGrCloudVertexWrite(pv++, drop.b, color, u, 1.0f);
        }
    }
    ASSERTMSG(pv == pvTerm, "pv == pvTerm");

    uint16_t* pi = indexDest;
    uint16_t* const piTerm = pi + indexCount;
    uint32_t first = 0;
    for (const IGrStreakEmitter* e : m_emitters) {
        for (uint32_t j = 0; j + 1 < e->count; ++j) {
            const uint32_t v = first + 2 * j;
            *pi++ = (uint16_t)v;
            *pi++ = (uint16_t)(v + 2);
            *pi++ = (uint16_t)(v + 3);
            *pi++ = (uint16_t)v;
            *pi++ = (uint16_t)(v + 3);
            *pi++ = (uint16_t)(v + 1);
        }
        first += 2 * e->count;
    }
    ASSERTMSG(pi == piTerm, "pi == piTerm");
}

CIGrStreak* IGrStreakGet(HGrStreak streak) {
    CIGrIdObject* const ptr = IGrGeometryFromHandle((HHandle)streak, DDI_ID_DYNASET);
    ASSERT(ptr);
    // Clouds, lightning and dynamic sets share the id type.
    CIGrStreak* const result = dynamic_cast<CIGrStreak*>(ptr);
    ASSERTMSG(result, "the handle names a streak");
    return result;
}

// ---------------------------------------------------------------------------
// The interface
// ---------------------------------------------------------------------------
HGrStreak GrStreakCreate(uint32_t transformIndex) {
    CIGrStreak* const streak = new CIGrStreak(transformIndex);
    ASSERT(PropIsInteractive());
    return (HGrStreak)HandleCreate(streak, "HGrStreak", HandleMakeKey("grgm"), nullptr, nullptr);
}

uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale,
                            uint32_t flags) {
    CIGrStreak* const ptr = IGrStreakGet(streak);
    // The values come from model files: a trail that cannot be made is left
    // out, and the model goes on without it.
    if (!(period > 0.0f)) {
        LogPrintA(2, "Streak emitter left out: period > 0 fails (period %g)\n", (double)period);
        return NO_EMITTER;
    }
    if (!(lifeTime > 0.0f)) {
        LogPrintA(2, "Streak emitter left out: lifeTime > 0 fails (lifetime %g)\n", (double)lifeTime);
        return NO_EMITTER;
    }
    const uint32_t room = MAX_DROPS - ptr->m_dropsReserved;
    if (room < RING_SPARE + 1) {
        LogPrintA(2, "Streak emitter left out: the streak's %u drops are taken\n", MAX_DROPS);
        return NO_EMITTER;
    }
    const double lifetimeDrops = std::ceil((double)lifeTime / period);
    const uint32_t capacity = (uint32_t)Min(lifetimeDrops + RING_SPARE, (double)room);

    IGrStreakEmitter* const emitter = new IGrStreakEmitter;
    emitter->period = period;
    emitter->lifetime = lifeTime;
    emitter->textureScale = textureScale;
    emitter->flags = flags;
    emitter->ring.SetCountExact(capacity);
    StoreBox(emitter, IStreakBox());
    ptr->m_dropsReserved += capacity;
    return ptr->m_emitters.Add(emitter);
}

void GrStreakSetEmitter(HGrStreak streak, uint32_t emitter, float dt, const float a[3],
                        const float velocityA[3], const float b[3], const float velocityB[3]) {
    CIGrStreak* const ptr = IGrStreakGet(streak);
    ASSERTMSG(emitter < ptr->m_emitters.Count(), "emitter < m_emitters.Count()");
    IGrStreakEmitter* const e = ptr->m_emitters[emitter];
    ptr->m_totalSegments -= e->count;
    IGrStreakEmitterUpdate(e, dt, a, velocityA, b, velocityB);
    ptr->m_totalSegments += e->count;
}

void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, const uint32_t* argb) {
    CIGrStreak* const ptr = IGrStreakGet(streak);
    ASSERTMSG(emitter < ptr->m_emitters.Count(), "emitter < m_emitters.Count()");
    ptr->m_emitters[emitter]->color = *argb;
}

void GrStreakUpdateBounds(HGrStreak streak) {
    CIGrStreak* const ptr = IGrStreakGet(streak);
    if (!ptr->m_emitters.Count())
        return;
    float min[3] = {INFINITY, INFINITY, INFINITY};
    float max[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool finite = true;
    bool any = false;
    for (const IGrStreakEmitter* e : ptr->m_emitters) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            finite &= !std::isnan(e->boxMin[axis]) && !std::isnan(e->boxMax[axis]);
            min[axis] = Min(min[axis], e->boxMin[axis]);
            max[axis] = Max(max[axis], e->boxMax[axis]);
        }
        any |= e->boxMin[0] <= e->boxMax[0];
    }
    // Emitters not fed yet have empty boxes: nothing to bound.
    if (!finite || !any)
        IGrDynamicClearBound(ptr);
    else
        IGrDynamicSetBoundFromBox(ptr, min, max);
}
