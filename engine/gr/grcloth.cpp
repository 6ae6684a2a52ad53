// Cloth: position integration, relaxed distance constraints and colliders
// at a fixed 30 steps a second, and the blended output the driver draws.
//
// The step keeps every square root out of its inner loops: constraint
// lengths and collider distances take a first-order estimate around the
// rest length or radius ((s^2 + r^2) / 2r) with the runtime library's table
// reciprocal, whose bits are the same on every build, so a cloth steps
// identically everywhere and its golden images stay put.
//
// Everything a step indexes is checked where it enters: creation refuses
// indices and groups past what the cloth has, constraints of no length and
// unknown colliders, and a step whose model lacks a transform the cloth
// names is skipped. Nothing a model file holds can make a step read past an
// array or write a NaN the driver would draw.

#include "engine/gr/grclothint.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeosetint.h"
#include "engine/gr/grmodelint.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/prop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// (1/30)^2 as the float the integration multiplies by.
constexpr float STEP_SQUARED = 0.0011111113f;
// A root moving farther than this in one step (squared: 40 units) has
// jumped: the cloth is carried along instead of swinging after it.
constexpr float JUMP_SQUARED = 1600.0f;
// One small bound with several uses: it keeps PushOut's divisor above 0, stands in for a mass of
// 0, and is the least elapsed time, root movement and change of scale that GrClothUpdate acts on.
constexpr float TINY = 1e-8f;
// Double-sided cloths index their back side at vertexCount + k in 16 bits.
constexpr uint32_t MAX_VERTICES = 65536;

// One switch for every cloth. While it is 0, GrClothUpdate leaves cloths as they are and the
// counts a draw asks for are 0.
int32_t s_clothEnabled = 1;

// Shared by every cloth's output and grown only, so drawing allocates
// nothing once the largest cloth has been drawn.
TArray<Coord3f> s_outPositions;
// These arrays hold values for the length of one OutputVertices call and the next call overwrites
// them, so two cloths must not be output at the same time.
TArray<Coord3f> s_outNormals;
TArray<Coord3f> s_outAnimated;

Coord3f Sub(const Coord3f& a, const Coord3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const Coord3f& a, const Coord3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Matrices are three rows of four with the translation in the last column, and points are columns
// to their right.
Coord3f Apply(const GrMatrix& m, const Coord3f& p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// Leaves the translation out, for directions and normals, which must not shift with the object.
Coord3f ApplyVector(const GrMatrix& m, const Coord3f& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

Coord3f Translation(const GrMatrix& m) {
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

bool Finite(const Coord3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The factor is relative to the lengths as they stand now, so going from scale 2 to scale 3 takes
// 1.5. It covers the levels that are not simulated too, so a later change of level finds lengths
// of the current scale.
void ScaleRestLengths(CIGrCloth* c, float factor) {
    for (IGrClothPoints& set : c->m_cps) {
        for (ClothConstraint& constraint : set.m_constraints)
            constraint.restLength *= factor;
    }
}

// Level lod's triangles, and with a back side the reversed copies after
// them, each referring to the vertex count further on.
void SetTriangles(CIGrCloth* c, uint32_t lod, uint32_t vertexCount, uint32_t indexCount,
                  const uint16_t indices[]) {
    TArray<uint16_t>& ib = c->m_ib[lod];
    ib.Assign(indices, indexCount);
    if (!c->m_doubleSided)
        return;
    // Reversing the corners turns the copy to face the other way. With 4 vertices, triangle (0, 1,
    // 2) gets the copy (6, 5, 4). The result fits 16 bits because creation limits such cloths to
    // 32768 vertices, so the highest index is 32767 + 32768 = 65535.
    for (uint32_t i = 0; i < indexCount; i += 3) {
        ib.Add((uint16_t)(indices[i + 2] + vertexCount));
        ib.Add((uint16_t)(indices[i + 1] + vertexCount));
        ib.Add((uint16_t)(indices[i] + vertexCount));
    }
}

// SetTriangles and UpdateNormals walk indices in threes without looking at the end, and use the
// values to address vertices, so both conditions must hold before a list is stored. An empty list
// passes.
bool TrianglesFit(uint32_t indexCount, const uint16_t indices[], uint32_t vertexCount, const char what[]) {
    if (indexCount % 3) {
        LogPrintA(2, "Cloth %s left out: %u indices make no whole triangles\n", what, indexCount);
        return false;
    }
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            LogPrintA(2, "Cloth %s left out: index %u is past its %u vertices\n", what, indices[i],
                      vertexCount);
            return false;
        }
    }
    return true;
}

// Sets the present and previous positions alike, which means no velocity. The locked vertices are
// the first m_numLockedVerts of a level, so m_numLockedVerts must be set before this runs.
// m_lockedWorld only gets its size here; a step fills it.
void LevelFromPositions(CIGrCloth* c, uint32_t lod, uint32_t vertexCount, const Coord3f positions[]) {
    IGrClothPoints& set = c->m_cps[lod];
    c->m_vertexCount[lod] = vertexCount;
    set.m_positions.Assign(positions, vertexCount);
    set.m_positionsPrev.Assign(positions, vertexCount);
    set.m_lockedRest.Assign(positions, c->m_numLockedVerts);
    set.m_lockedWorld.SetCountExact(c->m_numLockedVerts);
}

// ---------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------
// A collider brought into world space for one step.
struct IClothColliderFrame {
    int32_t type;
    Coord3f point;
    // Made unit length by ColliderFrame, as Collide relies on. It is the direction of a cylinder
    // and the normal of a plane; a sphere does not read it.
    Coord3f axis;
    float radius;
};

// Makes one pass over the constraints and moves points in place, so a constraint sees what the
// ones before it did and the order of the list affects the result. Points in the same place stay
// there, since d is 0. Locked vertices are moved like the others and put back by the caller.
void Relax(IGrClothPoints* set) {
    Coord3f* const p = set->m_positions.Data();
    for (const ClothConstraint& constraint : set->m_constraints) {
        Coord3f& p0 = p[constraint.index[0]];
        Coord3f& p1 = p[constraint.index[1]];
        const Coord3f d = Sub(p1, p0);
        const float c = constraint.restLength;
        // Greater than 0 even for coincident points, because constraints without a positive rest
        // length are refused. That keeps both reciprocals finite.
        const float q = c * c + Dot(d, d);
        float inv = q;
        MathReciprocal(&inv);
        float h = 2.0f * c;
        MathReciprocal(&h);
        // w approximates 1 / |d|, and q h approximates |d| near the rest
        // length, without a square root.
        float w = inv * (2.0f * c);
        // Limits the correction where short lengths make the estimate large. With rest length 1
        // and |d| = 0.5, q is 1.25 and w comes to 1.6; cut to 1, it gives k = -0.1875, and the
        // points move from 0.5 to about 0.69 apart.
        if (w > 1.0f)
            w = 1.0f;
        // Half the error goes to each end, positive when the pair is too far apart. With rest
        // length 1 and |d| = 1.2, q is 2.44, w about 0.82 and q h = 1.22, so k is about 0.09; each
        // end moves about 0.108 and the pair ends near 0.984.
        const float k = w * (q * h - c) * 0.5f;
        p0.x += k * d.x;
        p0.y += k * d.y;
        p0.z += k * d.z;
        p1.x -= k * d.x;
        p1.y -= k * d.y;
        p1.z -= k * d.z;
    }
}

// The point at distance about r from centre along e, e being shorter than
// r: (e.e + r^2) / 2r estimates |e| closely near the surface.
Coord3f PushOut(const Coord3f& centre, const Coord3f& e, float ee, float r) {
    // The estimate is at least |e|, so the point lands on the surface or a little inside, and
    // later passes bring it closer. With r = 2, a point at distance 1.9 goes to about 1.997, but
    // one at distance 1 only to 1.6. A point exactly on the centre has no direction to leave by
    // and stays.
    const float s = r / ((ee + r * r) / (2.0f * r) + TINY);
    return {centre.x + e.x * s, centre.y + e.y * s, centre.z + e.z * s};
}

// The parameter count is the end of the range, not its length: vertices first to count - 1 are
// tested. The caller starts behind the locked vertices, which follow their transforms through
// colliders.
void Collide(const IClothColliderFrame& f, Coord3f* p, uint32_t first, uint32_t count) {
    const float r2 = f.radius * f.radius;
    for (uint32_t i = first; i < count; ++i) {
        Coord3f& q = p[i];
        switch (f.type) {
        case GR_CLOTH_CYLINDER: {
            const Coord3f rel = Sub(q, f.point);
            const float a = Dot(rel, f.axis);
            // The cylinder starts at its point and runs on without end along the axis. Vertices
            // behind the point are left alone; this break leaves the switch, and the loop goes on
            // with the next vertex.
            if (a < 0.0f)
                break;
            const Coord3f onAxis = {f.point.x + a * f.axis.x, f.point.y + a * f.axis.y,
                                    f.point.z + a * f.axis.z};
            const Coord3f e = Sub(q, onAxis);
            const float ee = Dot(e, e);
            if (ee < r2)
                q = PushOut(onAxis, e, ee, f.radius);
            break;
        }
        case GR_CLOTH_PLANE: {
            const float h0 = Dot(f.axis, f.point);
            const float h = Dot(f.axis, q);
            if (h < h0) {
                // As the axis has unit length, adding the missing height along it puts the vertex
                // on the plane. With the axis along +z, the plane at 3 and a vertex at z = 2.5, it
                // rises by 0.5.
                q.x += f.axis.x * (h0 - h);
                q.y += f.axis.y * (h0 - h);
                q.z += f.axis.z * (h0 - h);
            }
            break;
        }
        case GR_CLOTH_SPHERE: {
            const Coord3f e = Sub(q, f.point);
            const float ee = Dot(e, e);
            if (ee < r2)
                q = PushOut(f.point, e, ee, f.radius);
            break;
        }
        default:
            // Refused when added.
            ASSERT_SWITCH_DEFAULT(f.type);
        }
    }
}

// Collider transforms index the whole model's world matrices, not the submodel's, so StepCanRun
// must have checked them against that count first.
IClothColliderFrame ColliderFrame(CIGrModel* model, const ClothCollider& collider) {
    const GrMatrix& m = *IGrModelGetWorldMatrix(model, (uint32_t)collider.transform);
    IClothColliderFrame f;
    f.type = collider.type;
    f.point = Apply(m, collider.point);
    Coord3f a = ApplyVector(m, collider.direction);
    // The matrix may scale the direction and its stored length may not be 1, so the length is
    // divided out after the transform. The radius has to grow with the scale instead.
    float scale = Dot(a, a);
    MathReciprocalSqrt(&scale);
    f.axis = {a.x * scale, a.y * scale, a.z * scale};
    f.radius = collider.radius * GrMatrixGetScale(m);
    return f;
}

// Every transform the step reads must be there, and the root must have a
// scale the constraint lengths can follow.
bool StepCanRun(CIGrCloth* c, CIGrModel* model, uint32_t transformCount, const GrMatrix transforms[]) {
    const char* missing = nullptr;
    // The cast makes a negative index a huge one, so one comparison covers both ends of the range.
    for (const int32_t group : c->m_vertGroups) {
        if ((uint32_t)group >= transformCount)
            missing = "a vertex group past the submodel's transforms";
    }
    const uint32_t worldCount = model->m_combiner.m_worldToCombined.Count();
    for (const ClothCollider& collider : c->m_colliders) {
        if ((uint32_t)collider.transform >= worldCount)
            missing = "a collider on a transform past the model's";
    }
    if (!missing) {
        // Read only once the groups are known to be in range, since group 0 indexes transforms.
        // Entry 0 exists because creation refuses a cloth with no group entries.
        const float scale = GrMatrixGetScale(transforms[c->m_vertGroups[0]]);
        // Written as a negation so that NaN is refused as well. GrClothUpdate divides by the scale
        // it stored last, which therefore must be neither 0 nor without a finite value.
        if (!(scale > 0.0f) || !std::isfinite(scale))
            missing = "a root transform without a usable scale";
    }
    if (!missing)
        return true;
    // The flag keeps a cloth that fails at step after step from filling the log.
    if (!c->m_reportedMissingTransform)
        LogPrintA(2, "Cloth not stepped: %s\n", missing);
    c->m_reportedMissingTransform = true;
    return false;
}

// Finds the box in world space and brings it back into the root's space. It reads m_matrix, so the
// step must have stored the new root and finished moving the vertices before this call.
void UpdateBounds(CIGrCloth* c, const IGrClothPoints& set) {
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const Coord3f& p : set.m_positions) {
        const float v[3] = {p.x, p.y, p.z};
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // A comparison with NaN is false and leaves the limit alone, so a NaN coordinate does
            // not enter the box.
            lo[axis] = v[axis] < lo[axis] ? v[axis] : lo[axis];
            hi[axis] = v[axis] > hi[axis] ? v[axis] : hi[axis];
        }
    }
    // All eight corners go back through the root: two opposite corners
    // alone miss the cloth as soon as the root turns.
    // A root stretched unevenly has no transpose for an inverse.
    const bool uneven = (c->m_matrix.flags & GR_MATRIX_NON_UNIFORM_SCALE) != 0;
    GrMatrix inverse = c->m_matrix;
    if (uneven)
        GrMatrixInvert(&inverse);
    float boxLo[3] = {INFINITY, INFINITY, INFINITY};
    float boxHi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool finite = true;
    for (uint32_t corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose the high or low limit per axis: corner 5 is binary 101
        // and takes high x, low y and high z.
        const Coord3f p = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                           corner & 4 ? hi[2] : lo[2]};
        float back[3];
        if (uneven) {
            const Coord3f q = Apply(inverse, p);
            back[0] = q.x;
            back[1] = q.y;
            back[2] = q.z;
        } else {
            GrMatrixUntransformPoint(c->m_matrix, back, p.x, p.y, p.z);
        }
        for (uint32_t axis = 0; axis < 3; ++axis) {
            finite &= std::isfinite(back[axis]);
            boxLo[axis] = Min(boxLo[axis], back[axis]);
            boxHi[axis] = Max(boxHi[axis], back[axis]);
        }
    }
    // A box with an infinite or NaN side would be useless for culling, so the bound is dropped
    // rather than set.
    if (finite)
        IGrDynamicSetBoundFromBox(c, boxLo, boxHi);
    else
        IGrDynamicClearBound(c);
}

void UpdateNormals(CIGrCloth* c, const IGrClothPoints& set) {
    ASSERTMSG(c->m_normals.Count() == c->m_normalsPrev.Count(), "a.Count() == b.Count()");
    // The normals of the step before become m_normalsPrev, which OutputVertices blends from. The
    // array that comes back in exchange holds older values and is cleared, because the loop below
    // adds to it.
    std::swap(c->m_normals, c->m_normalsPrev);
    Coord3f* const n = c->m_normals.Data();
    memset(n, 0, c->m_normals.Bytes());
    const TArray<uint16_t>& ib = c->m_ib[c->m_lodLevel];
    // The back side's normals are the front's negated when drawn.
    const uint32_t indexCount = c->m_doubleSided ? ib.Count() / 2 : ib.Count();
    const Coord3f* const p = set.m_positions.Data();
    for (uint32_t i = 0; i < indexCount; i += 3) {
        const uint32_t i0 = ib[i];
        const uint32_t i1 = ib[i + 1];
        const uint32_t i2 = ib[i + 2];
        const Coord3f a = Sub(p[i1], p[i0]);
        const Coord3f b = Sub(p[i2], p[i0]);
        // Left at its full length, which is twice the triangle's area, so large triangles count
        // for more in a vertex's normal than small ones.
        const Coord3f cross = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        for (const uint32_t v : {i0, i1, i2}) {
            n[v].x += cross.x;
            n[v].y += cross.y;
            n[v].z += cross.z;
        }
    }
    if (!(c->m_flags & GR_CLOTH_NORMALIZE))
        return;
    for (Coord3f& v : c->m_normals) {
        // A vertex without triangles, or whose triangles cancel out, has m = 0. The estimate below
        // is then large but finite, and multiplying the zero vector by it gives zero again, where
        // a true 1 / sqrt(m) would give NaN.
        const float m = Dot(v, v);
        // One refined estimate of 1 / sqrt(m) from the float's bits.
        const float y = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(m)) >> 1);
        // One correction in the manner of Newton's method. For m = 4 the bits already give 0.5 and
        // k stays 0.5; for m = 2 they give 0.75 and k becomes about 0.706, against a true value of
        // 0.7071.
        const float k = y * (1.47f - 0.47f * m * y * y);
        v.x *= k;
        v.y *= k;
        v.z *= k;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The object
// ---------------------------------------------------------------------------
CIGrCloth::CIGrCloth(uint32_t groupCount, const uint32_t groupTransformCounts[], uint32_t transformCount,
                     const uint32_t groupTransforms[])
    : CIGrDynamicGeometry(groupCount, groupTransformCounts, transformCount, groupTransforms) {
    GrMatrixIdentity(&m_matrix);
    GrMatrixIdentity(&m_matrixPrev);
}

uint32_t CIGrCloth::GetIndexCount() const {
    return s_clothEnabled ? m_ib[m_lodLevel].Count() : 0;
}

uint32_t CIGrCloth::GetVertexCount() const {
    if (!s_clothEnabled)
        return 0;
    // The back side has its own copy of the vertices, because its normals differ.
    return m_doubleSided ? 2 * m_vertexCount[m_lodLevel] : m_vertexCount[m_lodLevel];
}

CIGrCloth* IGrClothFromHandle(HGrCloth cloth) {
    CIGrCloth* const ptr = static_cast<CIGrCloth*>(IGrGeometryFromHandle((HHandle)cloth, DDI_ID_DYNASET));
    ASSERT(ptr);
    return ptr;
}

int32_t IGrClothIsEnabled() {
    return s_clothEnabled;
}

// ---------------------------------------------------------------------------
// The interface
// ---------------------------------------------------------------------------
HGrCloth GrClothCreate(uint32_t texCoordCount, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount,
                       const int32_t* vertexGroups, uint32_t groupCount, const uint32_t* groupTransformCounts,
                       uint32_t transformCount, const uint32_t* groupTransforms, uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT(vertices || !vertexCount);
    ASSERT(indices || !indexCount);
    if (texCoordCount < 1 || texCoordCount > 4) {
        LogPrintA(2, "Cloth left out: %u texture sets (1 to 4 are drawn)\n", texCoordCount);
        return nullptr;
    }
    // Back-side vertices are numbered after the front ones, so a double-sided cloth can have half
    // as many: 32768.
    const uint32_t maxVertices = (flags & GR_CLOTH_DOUBLE_SIDED) ? MAX_VERTICES / 2 : MAX_VERTICES;
    if (vertexCount > maxVertices) {
        LogPrintA(2, "Cloth left out: %u vertices (at most %u are indexed)\n", vertexCount, maxVertices);
        return nullptr;
    }
    if (lockedCount > vertexCount) {
        LogPrintA(2, "Cloth left out: %u locked of %u vertices\n", lockedCount, vertexCount);
        return nullptr;
    }
    // Soft locking draws vertices by their own groups and so needs an entry for each of them;
    // otherwise the locked vertices are enough. Entry 0 also names the root transform, which is
    // why an empty list is refused.
    const uint32_t groupEntries = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockedCount;
    if (!groupEntries) {
        LogPrintA(2, "Cloth left out: no vertex group carries its root\n");
        return nullptr;
    }
    if (!TrianglesFit(indexCount, indices, vertexCount, "mesh"))
        return nullptr;
    const uint32_t groups = groupCount ? groupCount : 1;
    // A null vertexGroups passes, and the entries are then filled with group 0. A groupCount of 0
    // counts as one group.
    for (uint32_t k = 0; vertexGroups && k < groupEntries; ++k) {
        if (vertexGroups[k] < 0 || (uint32_t)vertexGroups[k] >= groups) {
            LogPrintA(2, "Cloth left out: vertex group %d of %u groups\n", vertexGroups[k], groups);
            return nullptr;
        }
    }
    // A record is a position of three floats followed by two floats per texture set, without a
    // normal: 28 bytes for two sets.
    const uint32_t recordBytes = 12 + 8 * texCoordCount;
    const uint8_t* const records = static_cast<const uint8_t*>(vertices);
    TArray<Coord3f> positions;
    positions.SetCountExact(vertexCount);
    for (uint32_t k = 0; k < vertexCount; ++k) {
        // Copied bytewise, so the caller's records need no particular alignment.
        memcpy(&positions[k], records + (size_t)k * recordBytes, sizeof(Coord3f));
        if (!Finite(positions[k])) {
            LogPrintA(2, "Cloth left out: vertex %u is not a finite point\n", k);
            return nullptr;
        }
    }

    // Made after the last check, so the refusals above have no object to release.
    CIGrCloth* const c = new CIGrCloth(groupCount, groupTransformCounts, transformCount, groupTransforms);
    c->m_doubleSided = (int32_t)(flags & GR_CLOTH_DOUBLE_SIDED);
    c->m_flags = flags;
    c->m_numLockedVerts = lockedCount;
    c->m_texCoordCount = texCoordCount;
    // Sets one bit per texture set from bit 8 upwards: two sets give 3 << 8, which is 0x300.
    c->m_fvf = (((1u << texCoordCount) - 1) << 8) | GR_FVF_POSITION | GR_FVF_NORMAL;
    // OutputVertices finds the back side by this stride, so it must equal what WriteVertices packs
    // per vertex: 24 bytes and 8 more per texture set.
    c->m_vertexStride = GrFvfGetStride(c->m_fvf);
    // Kept apart from the simulated positions, which move into world space. Drawing takes the
    // locked and soft-locked vertices from here.
    c->m_restPositions.Assign(positions.Data(), vertexCount);
    c->m_vertGroups.SetCountExact(groupEntries);
    for (uint32_t k = 0; k < groupEntries; ++k)
        c->m_vertGroups[k] = vertexGroups ? vertexGroups[k] : 0;
    c->m_texCoords.SetCountExact(vertexCount * 2 * texCoordCount);
    for (uint32_t k = 0; k < vertexCount; ++k)
        memcpy(&c->m_texCoords[k * 2 * texCoordCount], records + (size_t)k * recordBytes + 12,
               8 * texCoordCount);
    c->m_normals.SetCountExact(vertexCount);
    c->m_normals.Zero(0, vertexCount);
    c->m_normalsPrev.SetCountExact(vertexCount);
    c->m_normalsPrev.Zero(0, vertexCount);
    // Until weights come, soft-locked vertices are drawn where simulated.
    if (flags & GR_CLOTH_SOFT_LOCK) {
        c->m_softLock.SetCountExact(vertexCount - lockedCount);
        c->m_softLock.Zero(0, vertexCount - lockedCount);
    }
    // This call reads m_numLockedVerts and the next one m_doubleSided, so both must have been
    // stored by now.
    LevelFromPositions(c, 0, vertexCount, positions.Data());
    SetTriangles(c, 0, vertexCount, indexCount, indices);
    return (HGrCloth)HandleCreate(c, "HGrCloth", HandleMakeKey("grgm"), nullptr, nullptr);
}

void GrClothAddCollider(HGrCloth cloth, int32_t type, int32_t transform, const Coord3f* point,
                        const Coord3f* direction, float radius) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    ASSERT(point && direction);
    if (type != GR_CLOTH_CYLINDER && type != GR_CLOTH_PLANE && type != GR_CLOTH_SPHERE) {
        LogPrintA(2, "Cloth collider left out: unknown type %d\n", type);
        return;
    }
    // The upper end cannot be checked here, where no model is known; StepCanRun compares it with
    // the model's transforms before a step.
    if (transform < 0) {
        LogPrintA(2, "Cloth collider left out: transform %d\n", transform);
        return;
    }
    if (!Finite(*point) || !Finite(*direction) || !std::isfinite(radius)) {
        LogPrintA(2, "Cloth collider left out: a value is not finite\n");
        return;
    }
    // Point, direction and radius are stored in the space of the named transform; ColliderFrame
    // brings them into world space at every step.
    c->m_colliders.Add({type, transform, *point, *direction, radius});
}

void GrClothSetConstraints(HGrCloth cloth, uint32_t lod, uint32_t count, const uint16_t* pairs,
                           const float* restLengths) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    ASSERTMSG(lod < c->m_numLodLevels, "lod < m_numLodLevels");
    ASSERT((pairs && restLengths) || !count);
    IGrClothPoints& set = c->m_cps[lod];
    const uint32_t m_count = set.GetPositionCount();
    // The whole list is checked before a constraint is stored, so a refused list leaves the
    // earlier constraints in place.
    for (uint32_t i = 0; i < count; ++i) {
        // A length of 0 would make the relaxation's 1 / 2c infinite.
        if (!(restLengths[i] > 0.0f) || !std::isfinite(restLengths[i])) {
            LogPrintA(2, "Cloth constraints left out: constraint %u has rest length %g\n", i,
                      (double)restLengths[i]);
            return;
        }
        if (pairs[2 * i] >= m_count || pairs[2 * i + 1] >= m_count) {
            LogPrintA(2, "Cloth constraints left out: constraint %u joins %u and %u of %u vertices\n", i,
                      pairs[2 * i], pairs[2 * i + 1], m_count);
            return;
        }
    }
    set.m_constraints.SetCountExact(count);
    for (uint32_t i = 0; i < count; ++i) {
        ClothConstraint& curr = set.m_constraints[i];
        curr.index[0] = pairs[2 * i];
        curr.index[1] = pairs[2 * i + 1];
        curr.restLength = restLengths[i];
    }
    // Relax gives different results for different orders, so the list is put in a fixed one, by
    // first and then second index. The stable sort keeps repeated pairs in the caller's order
    // whatever library does the sorting.
    std::stable_sort(set.m_constraints.begin(), set.m_constraints.end(),
                     [](const ClothConstraint& a, const ClothConstraint& b) {
                         return a.index[0] != b.index[0] ? a.index[0] < b.index[0] : a.index[1] < b.index[1];
                     });
}

void GrClothAddLodLevel(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                        const float* weights, const uint16_t* weightIndices) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    ASSERTMSG(vertexCount >= c->m_numLockedVerts, "vertexCount >= m_numLockedVerts");
    ASSERTMSG(vertexCount <= c->m_cps[0].GetPositionCount(), "vertexCount <= m_cps[0].GetPositionCount()");
    ASSERTMSG(c->m_numLodLevels == 1, "m_numLodLevels == 1");
    ASSERT(indices || !indexCount);
    // Level 1 keeps the first vertexCount vertices and drops the rest. Going from 100 to 60 drops
    // 40, which takes 120 weights and 120 weight indices.
    const uint32_t dropped = c->m_cps[0].GetPositionCount() - vertexCount;
    ASSERT((weights && weightIndices) || !dropped);
    if (!TrianglesFit(indexCount, indices, vertexCount, "level"))
        return;
    // The weights must name vertices that level 1 keeps, since GrClothSetLod reads its positions
    // through them to place the dropped ones.
    for (uint32_t i = 0; i < 3 * dropped; ++i) {
        if (weightIndices[i] >= vertexCount) {
            LogPrintA(2, "Cloth level left out: a weight names vertex %u of %u\n", weightIndices[i],
                      vertexCount);
            return;
        }
    }
    LevelFromPositions(c, 1, vertexCount, c->m_cps[0].m_positions.Data());
    SetTriangles(c, 1, vertexCount, indexCount, indices);
    c->m_lodWeights.SetCountExact(dropped);
    for (uint32_t k = 0; k < dropped; ++k) {
        for (uint32_t j = 0; j < 3; ++j) {
            c->m_lodWeights[k].weight[j] = weights[3 * k + j];
            c->m_lodWeights[k].index[j] = weightIndices[3 * k + j];
        }
    }
    // Raised at the very end, so a level refused above cannot be chosen by GrClothSetLod.
    c->m_numLodLevels = 2;
}

void GrClothSetLod(HGrCloth cloth, uint32_t lod) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    if (lod > c->m_numLodLevels - 1)
        lod = c->m_numLodLevels - 1;
    if (lod == c->m_lodLevel)
        return;
    // Without time left, the next update that passes time steps at once, and a draw before it
    // shows the newest positions with no blending.
    c->m_timeLeft = 0;
    // UpdateNormals writes normals by vertex index and OutputVertices expects both arrays to match
    // the level's vertex count, so they are resized before the level changes.
    c->m_normals.SetCountExact(c->m_vertexCount[lod]);
    c->m_normals.Zero(0, c->m_normals.Count());
    c->m_normalsPrev.SetCountExact(c->m_vertexCount[lod]);
    c->m_normalsPrev.Zero(0, c->m_normalsPrev.Count());
    const IGrClothPoints& from = c->m_cps[c->m_lodLevel];
    IGrClothPoints& to = c->m_cps[lod];
    const uint32_t shared = Min(from.GetPositionCount(), to.GetPositionCount());
    // Both levels number their common vertices alike. Copying the previous positions along with
    // the present ones keeps the velocity across the change.
    memcpy(to.m_positions.Data(), from.m_positions.Data(), shared * sizeof(Coord3f));
    memcpy(to.m_positionsPrev.Data(), from.m_positionsPrev.Data(), shared * sizeof(Coord3f));
    if (lod < c->m_lodLevel) {
        const uint32_t newLod = lod;
        ASSERTMSG(newLod == 0 && c->m_lodLevel == 1, "newLod == 0 && m_lodLevel == 1");
        // The vertices level 1 lacks have not moved since it took over:
        // place them among the ones it simulated.
        const Coord3f* const p = from.m_positions.Data();
        for (uint32_t k = shared; k < to.GetPositionCount(); ++k) {
            const ClothLodWeight& w = c->m_lodWeights[k - shared];
            const Coord3f& a = p[w.index[0]];
            const Coord3f& b = p[w.index[1]];
            const Coord3f& d = p[w.index[2]];
            // Dropped vertex k uses weight entry k - shared, so with 60 shared vertices, vertex 60
            // reads entry 0. Weights of 0.5, 0.5 and 0 put it midway between the first two. It
            // gets the same previous position and so starts without velocity.
            const Coord3f placed = {w.weight[0] * a.x + w.weight[1] * b.x + w.weight[2] * d.x,
                                    w.weight[0] * a.y + w.weight[1] * b.y + w.weight[2] * d.y,
                                    w.weight[0] * a.z + w.weight[1] * b.z + w.weight[2] * d.z};
            to.m_positions[k] = placed;
            to.m_positionsPrev[k] = placed;
        }
    }
    // Changed last, because the code above finds the level to copy from by it.
    c->m_lodLevel = lod;
}

void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    ASSERTMSG(count == c->m_cps[0].GetPositionCount() - c->m_numLockedVerts,
              "count == m_cps[0].GetPositionCount() - m_numLockedVerts");
    ASSERT(weights || !count);
    // Soft-locked vertices are drawn by their own groups: a cloth made
    // without one for every vertex has nothing to pull them toward.
    if (c->m_vertGroups.Count() < c->m_cps[0].GetPositionCount()) {
        LogPrintA(2, "Cloth soft lock left out: %u vertex groups for %u vertices\n", c->m_vertGroups.Count(),
                  c->m_cps[0].GetPositionCount());
        return;
    }
    // The weights belong to the vertices after the locked ones. At 0 a vertex is drawn where it
    // was simulated, at 1 where its group's transform puts it.
    c->m_softLock.Assign(weights, count);
    c->m_flags |= GR_CLOTH_SOFT_LOCK;
}

void GrClothEnable(int32_t enable) {
    s_clothEnabled = enable;
}

void GrClothUpdate(HGrCloth cloth, float elapsedSeconds, uint32_t iterations, HGrModel model,
                   uint32_t submodel, const Coord3f* force, float mass) {
    CIGrCloth* const c = IGrClothFromHandle(cloth);
    CIGrModel* const modelPtr = IGrModelFromHandle(model);
    ASSERT(force);
    if (!s_clothEnabled)
        return;
    // Time running backwards or of no number would hold the countdown
    // forever, or blend the output outside the last two steps.
    if (!(elapsedSeconds >= 0.0f))
        elapsedSeconds = 0.0f;
    // A pending reset goes on even with no time passed, so that the cloth can be placed under its
    // model.
    if (elapsedSeconds < TINY && !c->m_reset)
        return;
    c->m_timeLeft -= elapsedSeconds;
    if (c->m_timeLeft > 0.0f)
        return;
    // One call makes at most one step. With a step of 1/30 s, 0.010 s left and 0.016 s elapsed,
    // the step runs and about 0.027 s remain. After 0.1 s the sum is still negative and is set to
    // 0: the surplus is dropped, not caught up.
    c->m_timeLeft += GR_CLOTH_STEP;
    if (c->m_timeLeft < 0.0f)
        c->m_timeLeft = 0.0f;

    if (mass == 0.0f)
        mass = TINY;
    c->m_modelTag = IGrModelGetTag(modelPtr);
    uint32_t transformCount;
    const GrMatrix* transforms;
    IGrModelGetSubmodelMatrices(modelPtr, submodel, &transformCount, &transforms);
    // A step refused here leaves positions and matrices as they were, so drawing goes on from the
    // last step that ran.
    if (!StepCanRun(c, modelPtr, transformCount, transforms))
        return;
    const GrMatrix root = transforms[c->m_vertGroups[0]];
    IGrClothPoints& set = c->m_cps[c->m_lodLevel];
    const uint32_t n = set.GetPositionCount();
    const uint32_t locked = c->m_numLockedVerts;

    // Set when this step must begin at rest: the previous root is then taken as the present one,
    // no air flow is added, and the velocity is cleared at the end.
    bool jumped = false;
    if (c->m_reset) {
        c->m_matrix = root;
        c->m_matrixPrev = root;
        c->m_scale = GrMatrixGetScale(root);
        if (c->m_scale != 1.0f)
            ScaleRestLengths(c, c->m_scale);
        // Brings the points from the root's space into world space, where the simulation keeps
        // them. Only the current level is placed; GrClothSetLod fills the other one from it when
        // the level changes.
        for (uint32_t i = 0; i < n; ++i) {
            const Coord3f p = Apply(root, set.m_positionsPrev[i]);
            set.m_positions[i] = p;
            set.m_positionsPrev[i] = p;
        }
        c->m_reset = 0;
        jumped = true;
    }
    // Straight after a reset this is 0, as m_matrix was just set to root, so the cloth is not
    // carried twice.
    const Coord3f move = Sub(Translation(root), Translation(c->m_matrix));
    if (Dot(move, move) > JUMP_SQUARED) {
        // Shifts the previous positions and then copies them over the present ones, which removes
        // the velocity. Only the movement of the root is applied, not a turn.
        for (Coord3f& p : set.m_positionsPrev) {
            p.x += move.x;
            p.y += move.y;
            p.z += move.z;
        }
        set.m_positions.Assign(set.m_positionsPrev.Data(), n);
        jumped = true;
    }
    c->m_matrixPrev = jumped ? root : c->m_matrix;
    c->m_matrix = root;
    const float scale = GrMatrixGetScale(root);
    if (std::fabs(scale - c->m_scale) > TINY) {
        // Passes the ratio and not the scale, because the stored lengths already include the old
        // scale.
        ScaleRestLengths(c, scale / c->m_scale);
        c->m_scale = scale;
    }

    // The root's own motion blows through the cloth as air flow against it.
    Coord3f f = *force;
    const Coord3f v = Sub(Translation(c->m_matrix), Translation(c->m_matrixPrev));
    float l = Dot(v, v);
    MathSqrt(&l);
    // Keeps the division by l away from 0 when the root stands still.
    if (l > TINY && !jumped) {
        // Together with v / l below this amounts to minus the root's velocity, divided by mass. If
        // the root moves 0.1 along x in a step of 1/30 s, the velocity is 3, and with mass 2 f.x
        // falls by 1.5.
        const float k = -(l / GR_CLOTH_STEP);
        f.x += v.x / l * k / mass;
        f.y += v.y / l * k / mass;
        f.z += v.z / l * k / mass;
    }

    ASSERTMSG(c->m_vertGroups.Count() >= c->m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    Coord3f* const next = set.m_positionsPrev.Data();
    const Coord3f* const now = set.m_positions.Data();
    for (uint32_t i = 0; i < n; ++i) {
        // The velocity is the difference between the two stored positions. With 10 now, 9 before
        // and no force, the next value is 11; a force of -900 takes off about 1. The result
        // overwrites the previous position, which is not needed again, so no third array is
        // required.
        next[i] = {2.0f * now[i].x - next[i].x + f.x * STEP_SQUARED,
                   2.0f * now[i].y - next[i].y + f.y * STEP_SQUARED,
                   2.0f * now[i].z - next[i].z + f.z * STEP_SQUARED};
    }
    // The new positions were written into m_positionsPrev, so the arrays change places. From here
    // on next and now no longer match their names.
    std::swap(set.m_positions, set.m_positionsPrev);
    // Computed once for the step, because every pass below copies these positions back over what
    // Relax did to the locked vertices.
    for (uint32_t k = 0; k < locked; ++k)
        set.m_lockedWorld[k] = Apply(transforms[c->m_vertGroups[k]], set.m_lockedRest[k]);

    // The colliders' transforms stay put through the step: bring them into
    // world space once.
    IClothColliderFrame frames[16];
    TArray<IClothColliderFrame> moreFrames;
    IClothColliderFrame* colliders = frames;
    const uint32_t colliderCount = c->m_colliders.Count();
    if (colliderCount > 16) {
        moreFrames.SetCountExact(colliderCount);
        colliders = moreFrames.Data();
    }
    for (uint32_t i = 0; i < colliderCount; ++i)
        colliders[i] = ColliderFrame(modelPtr, c->m_colliders[i]);
    for (uint32_t pass = 0; pass < iterations; ++pass) {
        // The order within a pass sets the priority: colliders correct what the constraints did,
        // and the locked vertices are restored last so that the next pass pulls against their true
        // places.
        Relax(&set);
        for (uint32_t i = 0; i < colliderCount; ++i)
            Collide(colliders[i], set.m_positions.Data(), locked, n);
        if (locked)
            memcpy(set.m_positions.Data(), set.m_lockedWorld.Data(), locked * sizeof(Coord3f));
    }
    // After a jump or a reset the passes have moved vertices, and that would count as velocity in
    // the next step. Making both arrays equal prevents it.
    if (jumped)
        set.m_positionsPrev.Assign(set.m_positions.Data(), n);

    // Both calls need the positions as the last pass left them.
    UpdateBounds(c, set);
    UpdateNormals(c, set);
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------
namespace {

// One writer per texture-set count and side, so that the vertex loop has
// no branch: position, normal (negated on the back side), then the sets.
using ClothVertexWriter = void (*)(void* out, const Coord3f positions[], const Coord3f normals[],
                                   const float texCoords[], uint32_t count);

template <uint32_t TEX_COORDS, bool BACK_SIDE>
void WriteVertices(void* out, const Coord3f positions[], const Coord3f normals[], const float texCoords[],
                   uint32_t count) {
    constexpr float SIGN = BACK_SIDE ? -1.0f : 1.0f;
    uint8_t* dest = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < count; ++i) {
        // The vertex is put together in a local array and copied out at once. Its 6 + 2 *
        // TEX_COORDS floats have no padding, so with two sets dest moves on by 40 bytes.
        float vertex[6 + 2 * TEX_COORDS];
        vertex[0] = positions[i].x;
        vertex[1] = positions[i].y;
        vertex[2] = positions[i].z;
        vertex[3] = SIGN * normals[i].x;
        vertex[4] = SIGN * normals[i].y;
        vertex[5] = SIGN * normals[i].z;
        memcpy(&vertex[6], texCoords + 2 * TEX_COORDS * i, sizeof(float) * 2 * TEX_COORDS);
        memcpy(dest, vertex, sizeof(vertex));
        dest += sizeof(vertex);
    }
}

// Indexed by side, 0 for front and 1 for back, and then by the number of texture sets minus 1.
constexpr ClothVertexWriter s_writers[2][4] = {
    {WriteVertices<1, false>, WriteVertices<2, false>, WriteVertices<3, false>, WriteVertices<4, false>},
    {WriteVertices<1, true>, WriteVertices<2, true>, WriteVertices<3, true>, WriteVertices<4, true>},
};

ClothVertexWriter FindWriter(uint32_t texCoordCount, uint32_t backSide) {
    const ClothVertexWriter output =
        texCoordCount >= 1 && texCoordCount <= 4 ? s_writers[backSide][texCoordCount - 1] : nullptr;
    ASSERT(output);
    return output;
}

void GrowScratch(TArray<Coord3f>* scratch, uint32_t count) {
    if (scratch->Count() < count)
        scratch->SetCount(count);
}

Coord3f Lerp(const Coord3f& a, const Coord3f& b, float t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

} // namespace

void CIGrCloth::OutputVertices(uint32_t /*vertexCount*/, void* vertexDest, uint32_t vertexFvf,
                               uint32_t indexCount, uint16_t* indexDest, const GrMatrix* transforms,
                               const GrMatrix& /*view*/, uint32_t* groupFlag, uint32_t /*drawFlags*/) {
    ASSERT(vertexFvf == m_fvf);
    // The buffers were sized from GetIndexCount and GetVertexCount, so the level must not change
    // between those calls and this one.
    ASSERT(indexCount == m_ib[m_lodLevel].Count());
    *groupFlag = 1; // already in the draw's space
    const uint32_t verts = m_vertexCount[m_lodLevel];
    ASSERT(verts <= m_restPositions.Count());
    ASSERT(verts == m_normals.Count() && verts == m_normalsPrev.Count());

    // How far the draw is from the step before the last to the last.
    const float t = 1.0f - m_timeLeft / GR_CLOTH_STEP;
    // The root is blended entry by entry with the same t as the vertices, so that the two stay
    // matched between steps. A blend of two rotations is in general not a rotation, hence the full
    // inverse below. The flags of both matrices are joined, so unevenness in either is kept.
    GrMatrix blended;
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t col = 0; col < 4; ++col)
            blended.m[r][col] = m_matrixPrev.m[r][col] + t * (m_matrix.m[r][col] - m_matrixPrev.m[r][col]);
    }
    blended.flags = m_matrix.flags | m_matrixPrev.flags;
    GrMatrixInvert(&blended);
    // From the simulated world into the draw's space, through the root the
    // simulation placed the cloth with.
    GrMatrix toDraw;
    // Takes the blended root back out and puts the draw's own root in. If the two are equal, the
    // product is close to the identity and the vertices stay where they were simulated.
    GrMatrixMultiply(&toDraw, transforms[m_vertGroups[0]], blended);

    GrowScratch(&s_outPositions, verts);
    GrowScratch(&s_outNormals, verts);
    GrowScratch(&s_outAnimated, verts);
    ASSERT(m_vertGroups.Count() >= m_numLockedVerts);
    Coord3f* const positions = s_outPositions.Data();
    Coord3f* const normals = s_outNormals.Data();
    Coord3f* const animated = s_outAnimated.Data();
    for (uint32_t k = 0; k < m_numLockedVerts; ++k) {
        // Locked vertices bypass the simulation: they come from the rest positions through the
        // transforms of this draw, and so do not lag behind the model between steps.
        animated[k] = Apply(transforms[m_vertGroups[k]], m_restPositions[k]);
        positions[k] = animated[k];
    }
    const IGrClothPoints& set = m_cps[m_lodLevel];
    const bool softLock = (m_flags & GR_CLOTH_SOFT_LOCK) != 0;
    if (softLock) {
        ASSERT(m_vertGroups.Count() >= verts);
        // Weights are counted for level 0. Level 1 is the front part of the same vertices, so its
        // shorter loop reads the same entries.
        ASSERT(m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts);
    }
    for (uint32_t k = m_numLockedVerts; k < verts; ++k) {
        const Coord3f w = Apply(toDraw, Lerp(set.m_positionsPrev[k], set.m_positions[k], t));
        if (!softLock) {
            positions[k] = w;
            continue;
        }
        animated[k] = Apply(transforms[m_vertGroups[k]], m_restPositions[k]);
        // Pulls the simulated point towards the animated one: a weight of 0.25 moves it a quarter
        // of the way.
        positions[k] = Lerp(w, animated[k], m_softLock[k - m_numLockedVerts]);
    }
    for (uint32_t k = 0; k < verts; ++k) {
        // Level 1 exists to save work: its normals are not blended.
        const Coord3f normal = m_lodLevel == 0 ? Lerp(m_normalsPrev[k], m_normals[k], t) : m_normals[k];
        // Normals take the same way into the draw's space as the positions, without the
        // translation.
        normals[k] = ApplyVector(toDraw, normal);
    }

    FindWriter(m_texCoordCount, 0)(vertexDest, positions, normals, m_texCoords.Data(), verts);
    if (m_doubleSided) {
        // The back side starts right behind the front's verts vertices, where the indices made by
        // SetTriangles expect it.
        uint8_t* const back = static_cast<uint8_t*>(vertexDest) + (size_t)m_vertexStride * verts;
        FindWriter(m_texCoordCount, 1)(back, positions, normals, m_texCoords.Data(), verts);
    }
    if (indexCount)
        memcpy(indexDest, m_ib[m_lodLevel].Data(), indexCount * sizeof(uint16_t));
}
