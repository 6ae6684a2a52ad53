// Lightning bolts between sources and targets, drawn as ribbons.
//
// A bolt's shape is kept as a 2D profile in units of its length, computed
// once per reshaping; output lays the profile along the line between the
// ends as they are now and turns the ribbon's width to the camera. Point
// buffers of dead bolts wait on a spare list for the next bolt, so a system
// in its steady state allocates nothing.
//
// Every index is 16-bit: the object never holds more bolts than fit below
// 65,536 vertices, and the oldest bolt goes to make room for a new one.

#include "engine/gr/grlightningint.h"

#include "engine/gr/grcloudint.h"
#include "engine/gr/grgeosetint.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/random.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t BOLT_CHUNK = 5;
constexpr uint32_t SPARE_CHUNK = 64;
constexpr uint32_t SOURCE_CHUNK = 7;
constexpr uint32_t TARGET_CHUNK = 10;
constexpr uint32_t MAX_COLOR_ENTRIES = 16;
constexpr float RAMP_SAMPLES_PER_SECOND = 60.0f;
// A shorter period would let one update fire without end.
constexpr float MIN_PERIOD = 0.01f;
// 2 / 32767: maps the generator's range onto [-1, 1].
constexpr float UNIT_SCALE = 6.103702e-05f;
constexpr float TWO_PI = 6.2831855f;
constexpr uint32_t MAX_VERTICES = 65535;
// One bolt of this many segments still fits the 16-bit indices.
constexpr uint32_t MAX_SEGMENTS = (MAX_VERTICES - 2) / 2;

float RandomUnit() {
    return (float)RandomRand() / 32767.0f;
}

void Subtract(float out[3], const float a[3], const float b[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis)
        out[axis] = a[axis] - b[axis];
}

// A random point of the endpoint; normal points from it towards the bolt's
// other end (the hemisphere faces along it).
void EndpointPosition(float out[3], const IGrLightningEndpoint& ep, const float normal[3]) {
    float offset[3] = {0, 0, 0};
    switch (ep.shape) {
    case GR_LIGHTNING_SHAPE_RING: {
        const float angle = RandomUnit() * TWO_PI;
        const float radius = GrFloatRangeRandom(ep.spread);
        offset[0] = radius * cosf(angle);
        offset[1] = radius * sinf(angle);
        break;
    }
    case GR_LIGHTNING_SHAPE_HEMISPHERE:
        GrRandomVectorInHemisphere(offset, ep.spread, normal);
        break;
    case GR_LIGHTNING_SHAPE_SPHERE:
        GrRandomVectorInRange(offset, ep.spread);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(ep.shape);
    }
    for (uint32_t axis = 0; axis < 3; ++axis)
        out[axis] = ep.position[axis] + offset[axis];
}

// Midpoint displacement between points a and b (a < b): each midpoint moves
// off the chord by an amount that shrinks with the span it splits.
void Subdivide(IGrLightningPoint* points, uint32_t a, uint32_t b, uint32_t segments, float jaggedness) {
    while (b - a > 1) {
        const uint32_t span = b - a;
        const uint32_t mid = a + span / 2;
        const uint32_t r1 = RandomRand();
        const uint32_t r2 = RandomRand();
        const float size = (float)span / (float)segments;
        points[mid][0] =
            (points[a][0] + points[b][0]) / 2.0f + ((float)r2 * UNIT_SCALE - 1.0f) * size * jaggedness;
        points[mid][1] =
            (points[a][1] + points[b][1]) / 2.0f + ((float)r1 * UNIT_SCALE - 1.0f) * size * jaggedness;
        Subdivide(points, a, mid, segments, jaggedness);
        a = mid;
    }
}

void MoveBy(float point[3], const float delta[3]) {
    for (uint32_t axis = 0; axis < 3; ++axis)
        point[axis] += delta[axis];
}

// The lowest set bit counts as 0.
uint32_t NthSetBit(uint32_t bits, uint32_t n) {
    for (; n; --n)
        bits &= bits - 1;
    return MathLowBitPos(bits);
}

// Endpoints come from model files: a shape or spread the bolts cannot use is
// logged, and the endpoint then serves as its point alone.
void SetEndpoint(IGrLightningEndpoint* ep, const char what[], uint32_t shape, const float spread[2],
                 const float position[3]) {
    memcpy(ep->position, position, sizeof(ep->position));
    if (shape < GR_LIGHTNING_SHAPES && GrFloatRangeIsValid(spread)) {
        ep->shape = shape;
        ep->spread = GrFloatRangeFromMinMax(spread);
        return;
    }
    LogPrintA(2, "Lightning %s of shape %u and spread {%g, %g} reduced to its point\n", what, shape,
              (double)spread[0], (double)spread[1]);
    ep->shape = GR_LIGHTNING_SHAPE_RING;
    ep->spread = GrFloatRange{0.0f, 0.0f};
}

// Sets source or target index anew; the bolts it holds keep their end on it,
// moved by as much as it moved.
void MoveEndpoint(CIGrLightning* ptr, bool isSource, uint32_t index, uint32_t shape, const float spread[2],
                  const float position[3]) {
    IGrLightningEndpoint& endpoint = isSource ? ptr->m_sources[index] : ptr->m_targets[index];
    float delta[3];
    Subtract(delta, position, endpoint.position);
    SetEndpoint(&endpoint, isSource ? "source" : "target", shape, spread, position);
    for (IGrLightningBolt& bolt : ptr->m_bolts) {
        if ((isSource ? bolt.source : bolt.target) == index)
            MoveBy(isSource ? bolt.start : bolt.end, delta);
    }
}

// The camera in the object's space: the view's inverse takes the eye to the
// world, the world matrix's inverse brings it into the object.
void EyeInObject(float eye[3], const GrMatrix& view, const GrMatrix* world) {
    GrMatrix inverse = view;
    GrMatrixInvert(&inverse);
    for (uint32_t axis = 0; axis < 3; ++axis)
        eye[axis] = inverse.m[axis][3];
    if (!world)
        return;
    inverse = *world;
    GrMatrixInvert(&inverse);
    const float x = eye[0];
    const float y = eye[1];
    const float z = eye[2];
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const float(&row)[4] = inverse.m[axis];
        eye[axis] = row[0] * x + row[1] * y + row[2] * z + row[3];
    }
}

} // namespace

CIGrLightning::CIGrLightning(uint32_t transformIndex, const IGrLightningParams& params)
    : CIGrDynamicGeometry(transformIndex), m_bolts(BOLT_CHUNK), m_sparePoints(SPARE_CHUNK), m_params(params),
      m_sources(SOURCE_CHUNK), m_targets(TARGET_CHUNK) {
    m_colorTable.Add(0xFFFFFFFFu);
    m_reseedTimer = 1.0f / params.reseedRate;
    m_maxBolts = MAX_VERTICES / VerticesPerBolt();
}

CIGrLightning::~CIGrLightning() {
    for (IGrLightningPoint* points : m_sparePoints)
        MemFree(points);
    for (const IGrLightningBolt& bolt : m_bolts)
        MemFree(bolt.points);
}

void CIGrLightning::Shape(IGrLightningBolt* bolt) {
    const uint32_t segments = m_params.numSegments;
    IGrLightningPoint* const points = bolt->points;
    points[0][0] = points[0][1] = 0.0f;
    points[segments + 1][0] = points[segments + 1][1] = 0.0f;
    Subdivide(points, 0, segments + 1, segments, m_params.jaggedness);
    bolt->phase = RandomUnit();
}

void CIGrLightning::RemoveBolt(uint32_t index) {
    m_sparePoints.Add(m_bolts[index].points);
    m_bolts.RemoveAt(index);
}

void CIGrLightning::Fire(uint32_t source, uint32_t allowedTargets) {
    if (!allowedTargets)
        return;
    const uint32_t pick = RandomRand() % MathBitCount(allowedTargets);
    const uint32_t target = NthSetBit(allowedTargets, pick);
    const IGrLightningSource& from = m_sources[source];
    const IGrLightningEndpoint& to = m_targets[target];

    IGrLightningBolt bolt;
    float towards[3];
    Subtract(towards, to.position, from.position);
    const float away[3] = {-towards[0], -towards[1], -towards[2]};
    EndpointPosition(bolt.end, to, away);
    EndpointPosition(bolt.start, from, towards);
    bolt.age = 0.0f;
    bolt.lifetime = GrFloatRangeRandom(GrFloatRangeFromMinMax(m_params.lifetime));
    bolt.source = source;
    bolt.target = target;
    if (m_bolts.Count() >= m_maxBolts)
        RemoveBolt(0);
    if (m_sparePoints.Count()) {
        bolt.points = m_sparePoints.Pop();
    } else {
        const size_t bytes = (size_t)(m_params.numSegments + 2) * sizeof(IGrLightningPoint);
        bolt.points = static_cast<IGrLightningPoint*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    }
    Shape(&bolt);
    m_bolts.Add(bolt);
}

int CIGrLightning::Update(float dt, uint32_t sourceMask, uint32_t targetMask) {
    // A step backwards or of no number would age bolts below zero, where no
    // colour entry is.
    if (!(dt > 0.0f))
        dt = 0.0f;
    dt = Min(dt, 1.0f);
    const uint32_t sourceCount = m_sources.Count();
    const uint32_t validSources =
        sourceCount >= GR_LIGHTNING_MAX_TARGETS ? sourceMask : sourceMask & MathBitMaskCreate(sourceCount);
    const uint32_t validTargets = targetMask & m_targetBits;

    float min[3] = {INFINITY, INFINITY, INFINITY};
    float max[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool nonFinite = false;
    uint32_t kept = 0;
    for (uint32_t index = 0; index < m_bolts.Count(); ++index) {
        IGrLightningBolt bolt = m_bolts[index];
        bolt.age += dt;
        if (bolt.age > bolt.lifetime) {
            m_sparePoints.Add(bolt.points);
            continue;
        }
        for (const float* point : {bolt.start, bolt.end}) {
            for (uint32_t axis = 0; axis < 3; ++axis) {
                nonFinite |= !std::isfinite(point[axis]);
                min[axis] = Min(min[axis], point[axis]);
                max[axis] = Max(max[axis], point[axis]);
            }
        }
        m_bolts[kept++] = bolt;
    }
    m_bolts.Shrink(kept);
    if (nonFinite)
        IGrDynamicClearBound(this);
    else if (m_bolts.Count())
        IGrDynamicSetBoundFromBox(this, min, max);

    m_reseedTimer -= dt;
    if (m_reseedTimer <= 0.0f && m_params.reseedRate > 0.0f) {
        m_textureJitter = (float)RandomRand() * UNIT_SCALE - 1.0f;
        m_reseedTimer = 1.0f / m_params.reseedRate;
        for (IGrLightningBolt& bolt : m_bolts)
            Shape(&bolt);
    }

    for (uint32_t source = Min(sourceCount, GR_LIGHTNING_MAX_TARGETS); source-- > 0;) {
        if (!(validSources >> source & 1))
            continue;
        IGrLightningSource& s = m_sources[source];
        s.timer += dt;
        while (s.timer > s.period) {
            s.timer -= s.period;
            Fire(source, validTargets & s.targetMask);
        }
    }
    return m_bolts.Count() != 0;
}

void CIGrLightning::SetColorRamp(uint32_t keyCount, const float times[], const uint32_t colors[]) {
    ASSERT(keyCount && times && colors);
    m_colorTable.Clear();
    const float lifetimeMax = m_params.lifetime[1];
    // One entry serves a single key, and a ramp over no lifetime as well:
    // every bolt is then as old as the first sample.
    double entries = std::floor((double)lifetimeMax * RAMP_SAMPLES_PER_SECOND) + 1.0;
    if (keyCount < 2 || !(lifetimeMax > 0.0f) || !(entries > 1.0)) {
        m_colorTable.Add(colors[0]);
        m_rampRate = 0.0f;
        return;
    }
    entries = Min(entries, (double)MAX_COLOR_ENTRIES);
    const uint32_t count = (uint32_t)entries;
    m_rampRate = (float)((double)(count - 1) / lifetimeMax);
    for (uint32_t entry = 0; entry < count; ++entry)
        m_colorTable.Add(IGrCloudSampleColor(keyCount, times, colors, (float)entry / m_rampRate));
}

uint32_t CIGrLightning::BoltColor(const IGrLightningBolt& bolt) const {
    // In double and held to the table: no age reads past it, and a NaN
    // reads its first entry.
    const uint32_t last = m_colorTable.Count() - 1;
    const double index = std::nearbyint((double)bolt.age * m_rampRate);
    if (!(index > 0.0))
        return m_colorTable[0];
    return m_colorTable[index >= (double)last ? last : (uint32_t)index];
}

void CIGrLightning::OutputVertices(uint32_t vertexCount, void* vertexDest, uint32_t vertexFvf,
                                   uint32_t indexCount, uint16_t* indexDest, const GrMatrix* transforms,
                                   const GrMatrix& view, uint32_t* groupFlag, uint32_t drawFlags) {
    const uint32_t segments = m_params.numSegments;
    ASSERTMSG(vertexFvf == CloudVertex::Fvf, "vertexFvf == Vertex::Fvf");
    ASSERTMSG(vertexCount == m_bolts.Count() * (segments * 2 + 2),
              "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERTMSG(indexCount == m_bolts.Count() * ((segments - 1) * 6 + 6),
              "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *groupFlag = 0; // written in the object's own space

    float eye[3];
    EyeInObject(eye, view, transforms);
    CloudVertex* pv = static_cast<CloudVertex*>(vertexDest);
    uint16_t* pi = indexDest;
    const float pointsPerBolt = (float)(segments + 1);
    for (const IGrLightningBolt& bolt : m_bolts) {
        uint32_t color = BoltColor(bolt);
        if (drawFlags & GR_CLOUD_DRAW_HALF_COLOR)
            color = (color >> 1) & 0x7F7F7F7Fu;

        float dir[3];
        Subtract(dir, bolt.end, bolt.start);
        const float length = sqrtf(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (float& d : dir)
            d = length > 0.0f ? d / length : 0.0f;
        float toEye[3];
        Subtract(toEye, eye, bolt.start);
        float width[3];
        MathCross(width, toEye, dir);
        float widthSq = width[0] * width[0] + width[1] * width[1] + width[2] * width[2];
        // The fast root takes positive normal numbers only: a camera on the
        // bolt's line sees no width.
        if (widthSq >= 1.17549435e-38f && std::isfinite(widthSq)) {
            MathReciprocalSqrt(&widthSq);
            for (float& w : width)
                w *= widthSq * m_params.halfWidth;
        } else {
            width[0] = width[1] = width[2] = 0.0f;
        }
        // Neither profile axis is normalised: a bolt along Z has no profile.
        const float axisB[3] = {dir[1], -dir[0], 0.0f};
        float axisC[3];
        MathCross(axisC, dir, axisB);

        float u0 = m_params.scrollRate == 0.0f
                       ? 0.0f
                       : fmodf(-bolt.age, 1.0f / m_params.scrollRate) * m_params.scrollRate;
        u0 += m_textureJitter;
        if (m_params.flags & GR_LIGHTNING_FLAG_PHASE)
            u0 += bolt.phase;
        const float step = length / pointsPerBolt / m_params.textureLength;

        const uint32_t base = (uint32_t)(pv - static_cast<CloudVertex*>(vertexDest));
        IGrCloudVertexWrite(pv++, bolt.start, color, u0, 0.5f);
        for (uint32_t i = 1; i <= segments; ++i) {
            const float along = length * (float)i / pointsPerBolt;
            const float* point = bolt.points[i];
            float centre[3];
            for (uint32_t axis = 0; axis < 3; ++axis) {
                const float offset = (axisC[axis] * point[0] + axisB[axis] * point[1]) * length;
                centre[axis] = bolt.start[axis] + dir[axis] * along + offset;
            }
            const float u = u0 + (float)i * step;
            const float left[3] = {centre[0] + width[0], centre[1] + width[1], centre[2] + width[2]};
            const float right[3] = {centre[0] - width[0], centre[1] - width[1], centre[2] - width[2]};
            IGrCloudVertexWrite(pv++, left, color, u, 0.0f);
            IGrCloudVertexWrite(pv++, right, color, u, 1.0f);
        }
        IGrCloudVertexWrite(pv++, bolt.end, color, u0 + pointsPerBolt * step, 0.5f);

        *pi++ = (uint16_t)base;
        *pi++ = (uint16_t)(base + 2);
        *pi++ = (uint16_t)(base + 1);
        for (uint32_t j = 0; j + 1 < segments; ++j) {
            const uint32_t b = base + 2 * j;
            *pi++ = (uint16_t)(b + 1);
            *pi++ = (uint16_t)(b + 2);
            *pi++ = (uint16_t)(b + 3);
            *pi++ = (uint16_t)(b + 3);
            *pi++ = (uint16_t)(b + 2);
            *pi++ = (uint16_t)(b + 4);
        }
        *pi++ = (uint16_t)(base + 2 * segments - 1);
        *pi++ = (uint16_t)(base + 2 * segments);
        *pi++ = (uint16_t)(base + 2 * segments + 1);
    }
    ASSERTMSG(pv == static_cast<CloudVertex*>(vertexDest) + vertexCount,
              "pv == (Vertex *)vertices + vertexCount");
    ASSERTMSG(pi == indexDest + indexCount, "pi == indices + indexCount");
}

CIGrLightning* IGrLightningGet(HGrLightning lightning) {
    CIGrIdObject* const ptr = IGrGeometryFromHandle((HHandle)lightning, DDI_ID_DYNASET);
    ASSERT(ptr);
    // Clouds, streaks and dynamic sets share the id type.
    CIGrLightning* const result = dynamic_cast<CIGrLightning*>(ptr);
    ASSERTMSG(result, "the handle names a lightning object");
    return result;
}

// ---------------------------------------------------------------------------
// The interface
// ---------------------------------------------------------------------------
HGrLightning GrLightningCreate(uint32_t transformIndex, const float lifetime[2], uint32_t flags,
                               float reseedRate, uint32_t numSegments, float scrollRate, float textureLength,
                               float halfWidth, float jaggedness) {
    IGrLightningParams params;
    params.lifetime[0] = lifetime[0];
    params.lifetime[1] = lifetime[1];
    // From a model file: bolts of a lifetime that is no range last one
    // update each.
    if (!GrFloatRangeIsValid(lifetime)) {
        LogPrintA(2, "Lightning lifetime {%g, %g} is no range: bolts last one update\n", (double)lifetime[0],
                  (double)lifetime[1]);
        params.lifetime[0] = params.lifetime[1] = 0.0f;
    }
    params.flags = flags;
    params.reseedRate = reseedRate;
    // No segment would leave the end pieces of a bolt's ribbon overlapping
    // and its index count short of what it writes; more than one bolt's
    // worth of 16-bit indices can never be drawn.
    params.numSegments = Clamp(numSegments, 1u, MAX_SEGMENTS);
    params.scrollRate = scrollRate;
    params.textureLength = textureLength;
    params.halfWidth = halfWidth;
    params.jaggedness = jaggedness;
    CIGrLightning* const lightning = new CIGrLightning(transformIndex, params);
    ASSERT(PropIsInteractive());
    return (HGrLightning)HandleCreate(lightning, "HGrLightning", HandleMakeKey("grgm"), nullptr, nullptr);
}

uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, const float spread[2],
                              const float position[3], uint32_t targetMask) {
    CIGrLightning* const ptr = IGrLightningGet(lightning);
    IGrLightningSource source;
    SetEndpoint(&source, "source", shape, spread, position);
    source.period = Max(period, MIN_PERIOD);
    source.timer = RandomUnit() * source.period;
    source.targetMask = targetMask;
    return ptr->m_sources.Add(source);
}

uint32_t GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const float spread[2],
                              const float position[3]) {
    CIGrLightning* const ptr = IGrLightningGet(lightning);
    ASSERTMSG(ptr->m_targets.Count() < GR_LIGHTNING_MAX_TARGETS, "m_targets.Count() < 32");
    IGrLightningEndpoint target;
    SetEndpoint(&target, "target", shape, spread, position);
    const uint32_t index = ptr->m_targets.Add(target);
    ptr->m_targetBits |= 1u << index;
    return index;
}

void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          const float spread[2], const float position[3], uint32_t targetMask) {
    CIGrLightning* const ptr = IGrLightningGet(lightning);
    ASSERTMSG(index < ptr->m_sources.Count(), "index < m_sources.Count()");
    IGrLightningSource& source = ptr->m_sources[index];
    MoveEndpoint(ptr, true, index, shape, spread, position);
    source.period = Max(period, MIN_PERIOD);
    // A timer left above a shortened period would fire its whole surplus in
    // the next update, without end for a period far below the old one.
    source.timer = Min(source.timer, source.period);
    source.targetMask = targetMask;
}

void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, const float spread[2],
                          const float position[3]) {
    CIGrLightning* const ptr = IGrLightningGet(lightning);
    ASSERTMSG(index < ptr->m_targets.Count(), "index < m_targets.Count()");
    MoveEndpoint(ptr, false, index, shape, spread, position);
}

void GrLightningSetColorRamp(HGrLightning lightning, uint32_t keyCount, const float times[],
                             const uint32_t colors[]) {
    IGrLightningGet(lightning)->SetColorRamp(keyCount, times, colors);
}

int GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask, uint32_t targetMask) {
    return IGrLightningGet(lightning)->Update(dt, sourceMask, targetMask);
}
