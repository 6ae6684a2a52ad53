// Geometry of points, segments, lines, circles and planes.

#include "base/rtl/core/math.h"

#include <cmath>

namespace {

float IMathDot2(const Coord2f& a, const Coord2f& b) {
    return a.x * b.x + a.y * b.y;
}

float IMathCross2(const Coord2f& a, const Coord2f& b) {
    return a.x * b.y - a.y * b.x;
}

Coord2f IMathSub2(const Coord2f& a, const Coord2f& b) {
    return {a.x - b.x, a.y - b.y};
}

Coord3f IMathSub3(const Coord3f& a, const Coord3f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float IMathDot3(const Coord3f& a, const Coord3f& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A parameter in [0, 1], compared as numerator against denominator so that a
// negative denominator works as well as a positive one.
bool IMathRatioInUnit(float numerator, float denominator) {
    if (denominator > 0)
        return numerator >= 0 && numerator <= denominator;
    return numerator <= 0 && numerator >= denominator;
}

} // namespace

void MathClosestPointOnSegment3(Coord3f* out, const Coord3f& point, const Coord3f& a, const Coord3f& b) {
    const Coord3f ab = IMathSub3(b, a);
    const float proj = IMathDot3(IMathSub3(point, a), ab);
    if (proj <= 0) {
        *out = a;
        return;
    }
    const float lengthSq = IMathDot3(ab, ab);
    if (proj >= lengthSq) {
        *out = b;
        return;
    }
    const float t = proj / lengthSq;
    *out = {a.x + t * ab.x, a.y + t * ab.y, a.z + t * ab.z};
}

float MathDistSqPointSegment2Param(const Coord2f& point, const Coord2f& a, const Coord2f& b, float* t) {
    const Coord2f ab = IMathSub2(b, a);
    const Coord2f ap = IMathSub2(point, a);
    float param = IMathDot2(ap, ab) / IMathDot2(ab, ab);
    if (param < 0)
        param = 0;
    else if (param > 1)
        param = 1;
    *t = param;
    const Coord2f offset = {ap.x - param * ab.x, ap.y - param * ab.y};
    return IMathDot2(offset, offset);
}

float MathDistSqPointSegment2(const Coord2f& point, const Coord2f& a, const Coord2f& b) {
    float t;
    return MathDistSqPointSegment2Param(point, a, b, &t);
}

bool MathIntersectLineCircle2(const MathCircle& circle, const Coord2f& start, const Coord2f& direction,
                              float* t1, float* t2) {
    const float a = IMathDot2(direction, direction);
    if (a == 0)
        return false;
    const Coord2f offset = {start.x - circle.x, start.y - circle.y};
    const float p = 2 * IMathDot2(direction, offset);
    const float c = IMathDot2(offset, offset) - circle.radius * circle.radius;
    const float disc = p * p - 4 * a * c;
    if (disc < 0)
        return false;
    const float root = std::sqrt(disc);
    *t1 = (-p - root) / (2 * a);
    *t2 = (-p + root) / (2 * a);
    return true;
}

bool MathSegmentHitsCircle2(const MathCircle& circle, const Coord2f& start, const Coord2f& delta, float* t1,
                            float* t2) {
    if (!MathIntersectLineCircle2(circle, start, delta, t1, t2))
        return false;
    const bool firstOn = *t1 >= 0 && *t1 <= 1;
    const bool secondOn = *t2 >= 0 && *t2 <= 1;
    const bool inside = *t1 < 0 && *t2 > 1;
    return firstOn || secondOn || inside;
}

bool MathIntersectLines2(const Coord2f& pointA, const Coord2f& dirA, const Coord2f& pointB,
                         const Coord2f& dirB, float* tA, float* tB) {
    const float e = IMathCross2(dirA, dirB);
    if (e == 0)
        return false;
    const Coord2f between = IMathSub2(pointB, pointA);
    *tA = IMathCross2(between, dirB) / e;
    *tB = IMathCross2(between, dirA) / e;
    return true;
}

bool MathSegmentsIntersect2(const Coord2f& startA, const Coord2f& deltaA, const Coord2f& startB,
                            const Coord2f& deltaB) {
    const float e = IMathCross2(deltaA, deltaB);
    if (e == 0)
        return false;
    const Coord2f between = IMathSub2(startB, startA);
    return IMathRatioInUnit(IMathCross2(between, deltaB), e) &&
           IMathRatioInUnit(IMathCross2(between, deltaA), e);
}

void MathPlaneFromPoints(MathPlane* out, const Coord3f& p1, const Coord3f& p0, const Coord3f& p2) {
    const Coord3f u = IMathSub3(p2, p0);
    const Coord3f v = IMathSub3(p1, p0);
    Coord3f n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    MathNormalize3(&n);
    *out = {n.x, n.y, n.z, -IMathDot3(n, p1)};
}

void MathGetNormalized2(Coord2f* dst, const Coord2f& src) {
    const float lengthSq = IMathDot2(src, src);
    if (lengthSq == 0) {
        *dst = {0, 0};
        return;
    }
    const float length = std::sqrt(lengthSq);
    *dst = {src.x / length, src.y / length};
}

void MathGetNormalized3(Coord3f* dst, const Coord3f& src) {
    const float lengthSq = IMathDot3(src, src);
    if (lengthSq == 0) {
        *dst = {0, 0, 0};
        return;
    }
    const float length = std::sqrt(lengthSq);
    *dst = {src.x / length, src.y / length, src.z / length};
}

void MathNormalize2(Coord2f* vector) {
    MathGetNormalized2(vector, *vector);
}

void MathNormalize3(Coord3f* vector) {
    MathGetNormalized3(vector, *vector);
}

float MathMin(const float* a, const float* b) {
    return Min(*a, *b);
}

float MathMax(const float* a, const float* b) {
    return Max(*a, *b);
}

void MathVec2Add(Coord2f* out, const Coord2f& a, const Coord2f& b) {
    *out = {a.x + b.x, a.y + b.y};
}

void MathVec2Sub(Coord2f* out, const Coord2f& a, const Coord2f& b) {
    *out = IMathSub2(a, b);
}

void MathVec3Normalize(Coord3f* out, const Coord3f& v) {
    const float length = std::sqrt(IMathDot3(v, v));
    *out = {v.x / length, v.y / length, v.z / length};
}

void MathVec3Lerp(Coord3f* out, const Coord3f& a, const Coord3f& b, float t) {
    *out = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

void MathVec3RotateAxis(Coord3f* out, const Coord3f& v, const Coord3f& axis, float angle) {
    // Rodrigues: v cos + (axis x v) sin + axis (axis . v)(1 - cos). The
    // result is built in locals first, so out may be v itself.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float along = IMathDot3(axis, v) * (1 - c);
    const Coord3f cross = {axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z,
                           axis.x * v.y - axis.y * v.x};
    const Coord3f result = {v.x * c + cross.x * s + axis.x * along, v.y * c + cross.y * s + axis.y * along,
                            v.z * c + cross.z * s + axis.z * along};
    *out = result;
}
