// Polygon tests of the world code: whether a point lies in a polygon, and
// the circle around a set of points. World coordinates reach the tens of
// thousands, so the arithmetic is done where it cannot overflow.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

// By winding number: inside when the polygon winds round the point, in
// either direction. An edge whose cross product with the point is below 1 in
// magnitude does not count for it, so a point on a left edge is inside and
// one on a right edge is not. The polygon needs at least one point.
bool GeomPolygonContainsPoint(const Coord2f& point, const TArray<Coord2f>& polygon);

// Centre = the mean of the points; radiusSquared = the largest squared
// distance of a point from it. No points give centre 0 and radius 0.
void GeomPointsBoundingCircle(const TArray<Coord2f>& points, Coord2f* centre, float* radiusSquared);
