// Small numeric services shared by all modules: the smaller and larger of
// two values, bit positions and power-of-two arithmetic, float-to-integer conversions with guarded ranges,
// table-driven reciprocal and square roots, and 2D / 3D geometry.
//
// The conversions round by adding a large constant in single precision, so
// ties go to even exactly as the processor's store rounds; each one asserts
// that its argument lies in the range where that trick is exact.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// The smaller and the larger of two values, and a value held to a range.
// Where the two do not compare (a NaN), Min and Max give the second one and
// Clamp the value itself.
template <class T>
constexpr T Min(T a, T b) {
    return a < b ? a : b;
}
template <class T>
constexpr T Max(T a, T b) {
    return a > b ? a : b;
}
// A range given backwards (low above high) gives low below it and high above.
template <class T>
constexpr T Clamp(T value, T low, T high) {
    return value < low ? low : value > high ? high : value;
}

// Index of the highest set bit; 0 for 0.
unsigned MathHighBitPos(uint32_t value);

// Index of the lowest set bit; the value must be non-zero.
unsigned MathLowBitPos(uint32_t value);

// Number of set bits.
unsigned MathBitCount(uint32_t value);

// The lowest set bit as a value; 0 for 0.
constexpr uint32_t MathLowBitValue(uint32_t value) {
    return value & (0u - value);
}

constexpr bool MathIsPow2(uint32_t value) {
    return value && !(value & (value - 1));
}

// Raises value to the next multiple of a power of two.
uint32_t MathNextMultiplePow2(uint32_t value, uint32_t multiple);

// A mask of the low bitCount bits (bitCount up to 32).
uint32_t MathBitMaskCreate(unsigned bitCount);

// Float to integer. The signed forms take -0x1FFFFF..0x1FFFFF; the unsigned
// forms -0.5..0x3FFFFF (floor: 0..0x3FFFFF). Round goes to the nearest
// integer, ties to even.
int MathRoundInt(float val);
int MathCeilInt(float val);
int MathFloorInt(float val);
float MathRound(float val);
float MathCeil(float val);
float MathFloor(float val);
unsigned MathRoundUnsigned(float val);
unsigned MathCeilUnsigned(float val);
unsigned MathFloorUnsigned(float val);

// Fast roots in place on a positive, normal float. The relative error stays
// below 0.2% for the reciprocal and below 0.4% for the two square roots.
void MathReciprocal(float* x);
void MathReciprocalSqrt(float* x);
void MathSqrt(float* x);

// The tables behind the fast roots, 256 entries each, for tests and tools.
const uint32_t* MathGetReciprocalTable();
const uint32_t* MathGetSqrtTable();
const uint32_t* MathGetReciprocalSqrtTable();

// A circle of the plane.
struct MathCircle {
    float x;
    float y;
    float radius;
};

// The plane n . p + d = 0 with a unit normal.
struct MathPlane {
    float nx;
    float ny;
    float nz;
    float d;
};

// Segments must have a non-zero length.
void MathClosestPointOnSegment3(Coord3f* out, const Coord3f& point, const Coord3f& a, const Coord3f& b);
float MathDistSqPointSegment2(const Coord2f& point, const Coord2f& a, const Coord2f& b);
// As above; t receives the segment parameter clamped to [0, 1].
float MathDistSqPointSegment2Param(const Coord2f& point, const Coord2f& a, const Coord2f& b, float* t);

// Whether the line start + t * direction meets the circle; t1 <= t2.
bool MathIntersectLineCircle2(const MathCircle& circle, const Coord2f& start, const Coord2f& direction,
                              float* t1, float* t2);
// Whether the segment start + t * delta, t in [0, 1], touches the circle
// (also when it lies wholly inside).
bool MathSegmentHitsCircle2(const MathCircle& circle, const Coord2f& start, const Coord2f& delta, float* t1,
                            float* t2);
// Whether two lines cross (false when parallel); the crossing is
// pointA + tA * dirA = pointB + tB * dirB.
bool MathIntersectLines2(const Coord2f& pointA, const Coord2f& dirA, const Coord2f& pointB,
                         const Coord2f& dirB, float* tA, float* tB);
// Whether two segments intersect, end points included; parallel segments,
// overlapping ones too, do not.
bool MathSegmentsIntersect2(const Coord2f& startA, const Coord2f& deltaA, const Coord2f& startB,
                            const Coord2f& deltaB);

// The plane through three points: n = normalised (p2 - p0) x (p1 - p0),
// d = -(n . p1). Coincident points are outside the contract.
void MathPlaneFromPoints(MathPlane* out, const Coord3f& p1, const Coord3f& p0, const Coord3f& p2);

// Unit vectors; an all-zero vector stays zero.
void MathGetNormalized2(Coord2f* dst, const Coord2f& src);
void MathGetNormalized3(Coord3f* dst, const Coord3f& src);
void MathNormalize2(Coord2f* vector);
void MathNormalize3(Coord3f* vector);

// The smaller and the larger of two floats the caller holds; as Min and Max,
// a NaN pair gives the second one.
float MathMin(const float* a, const float* b);
float MathMax(const float* a, const float* b);

void MathVec2Add(Coord2f* out, const Coord2f& a, const Coord2f& b);
void MathVec2Sub(Coord2f* out, const Coord2f& a, const Coord2f& b);
// v / |v| with a true square root. Unlike MathGetNormalized3 a zero vector
// is not caught: it gives NaN components, which callers that may meet one
// must test for themselves.
void MathVec3Normalize(Coord3f* out, const Coord3f& v);
// a + (b - a) * t.
void MathVec3Lerp(Coord3f* out, const Coord3f& a, const Coord3f& b, float t);
// v turned by angle radians about a unit axis, counter-clockwise when the
// axis points at the viewer.
void MathVec3RotateAxis(Coord3f* out, const Coord3f& v, const Coord3f& axis, float angle);
