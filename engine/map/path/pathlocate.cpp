// Point location on the planes: the exact locator, the buffered one that
// also takes points up to 50 units off the walkable area, and the snap of
// such a point onto the nearest trapezoid.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/event/evtapi.h"
#include "engine/map/map.h"

#include <limits>

namespace {

// Finds the trapezoid of a plane that holds a point by walking down the plane's graph of Y, X and
// sink nodes. PathLocateAndSnap tries the exact walk first and falls back on the buffered walk
// when that gives null; a buffered hit is then moved onto the trapezoid's boundary through a
// running SnapCandidate. Both walks use path->locatorStack as their work list and the buffered one
// marks visited nodes in path->nodeCache, so two walks must not overlap on one PathState.
struct SnapCandidate {
    float x, y;
    float distance2;
};

float Distance2(float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    return dx * dx + dy * dy;
}

// The nearest point of a horizontal edge; a later candidate wins only when
// strictly nearer. An edge whose ends come in the wrong order (the block
// comes from the archive) is taken between them all the same.
void SnapToEdge(float px, float py, float leftX, float rightX, float y, SnapCandidate* best) {
    const float x = Clamp(px, Min(leftX, rightX), Max(leftX, rightX));
    const float d = Distance2(px, py, x, y);
    if (d < best->distance2)
        *best = {x, y, d};
}

// The nearest point of a side from (ax, ay) down to (bx, by), its y kept
// between the ends' so that rounding cannot leave the trapezoid.
void SnapToSide(float px, float py, float ax, float ay, float bx, float by, SnapCandidate* best) {
    const float dx = bx - ax;
    const float dy = by - ay;
    const float length2 = dx * dx + dy * dy;
    float t = 0.0f;
    // A side of zero length keeps t at 0 and gives its first end, which avoids a division by zero.
    if (length2 > 0.0f)
        t = Clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0f, 1.0f);
    const float x = ax + t * dx;
    const float y = Clamp(ay + t * dy, Min(ay, by), Max(ay, by));
    const float d = Distance2(px, py, x, y);
    if (d < best->distance2)
        *best = {x, y, d};
}

// The nearest boundary point of the trapezoid: on a top or bottom edge
// exactly, on a side 0.01 inside the corners, so that the point stays
// clear of the neighbours the corners touch.
void SnapToTrapezoid(float px, float py, const PathTrapezoid& t, float* x, float* y) {
    // The infinite start distance lets the first real candidate win. Edges come before sides and
    // the comparison is strict, so on equal distances the edge's point stays.
    SnapCandidate best = {px, py, std::numeric_limits<float>::infinity()};
    SnapToEdge(px, py, t.topLeftX, t.topRightX, t.topY, &best);
    SnapToEdge(px, py, t.bottomLeftX, t.bottomRightX, t.bottomY, &best);
    float topLeftX = t.topLeftX, topRightX = t.topRightX;
    float bottomLeftX = t.bottomLeftX, bottomRightX = t.bottomRightX;
    // An edge narrower than 0.02 keeps its corners, since moving both ends in by 0.01 would make
    // them cross. An edge from 10 to 10.5 becomes 10.01 to 10.49.
    if (topRightX - topLeftX >= 0.02f) {
        topLeftX += 0.01f;
        topRightX -= 0.01f;
    }
    if (bottomRightX - bottomLeftX >= 0.02f) {
        bottomLeftX += 0.01f;
        bottomRightX -= 0.01f;
    }
    SnapToSide(px, py, topRightX, t.topY, bottomRightX, t.bottomY, &best);
    SnapToSide(px, py, topLeftX, t.topY, bottomLeftX, t.bottomY, &best);
    *x = best.x;
    *y = best.y;
}

// Null for a plane number past the map's count, so callers test the result before they use it.
const PathMap* PlaneOf(const PathState* path, uint32_t plane) {
    return plane < path->staticData->map.Count() ? &path->staticData->map[plane] : nullptr;
}

} // namespace

// The walks ask this before they report a hit limit: in an interactive event context they give up
// without a message.
bool IPathMayLog() {
    return !EventContextIsInteractive();
}

// The index counts within one plane. Null stands for the no-portal mark, an unknown plane and an
// index past the plane's portals alike.
const PathPortal* IPathPortal(const PathState* path, uint32_t plane, uint16_t index) {
    if (index == PATH_NO_PORTAL)
        return nullptr;
    const PathMap* const map = PlaneOf(path, plane);
    return map && index < map->portalCount ? &map->portals[index] : nullptr;
}

// A point on a slanted side counts as inside, one exactly at topY or bottomY does not.
bool IPathPointInTrapezoid(float x, float y, const PathTrapezoid& t) {
    if (!(t.bottomY < y && y < t.topY))
        return false;
    const float height = t.topY - t.bottomY;
    const float dy = y - t.bottomY;
    // Left of the left side, seen upwards from its bottom end.
    const float left = (t.topLeftX - t.bottomLeftX) * dy - height * (x - t.bottomLeftX);
    // Both values are cross products, which spares a division by the height. With bottomLeftX 0,
    // topLeftX 4 and height 10, the left side is at x 2 when dy is 5: x 1 gives 4 * 5 - 10 * 1 =
    // 10, which is outside, and x 3 gives -10.
    const float right = (t.topRightX - t.bottomRightX) * dy - height * (x - t.bottomRightX);
    return left <= 0.0f && right >= 0.0f;
}

// The smallest squared distance to the four sides, or 0 inside. A point on the top or bottom edge
// fails the strict inside test and gets its distance from that edge's segment instead.
float IPathPointTrapezoidDistance2(float x, float y, const PathTrapezoid& t) {
    if (IPathPointInTrapezoid(x, y, t))
        return 0.0f;
    const Coord2f point = {x, y};
    const Coord2f topLeft = {t.topLeftX, t.topY};
    const Coord2f topRight = {t.topRightX, t.topY};
    const Coord2f bottomLeft = {t.bottomLeftX, t.bottomY};
    const Coord2f bottomRight = {t.bottomRightX, t.bottomY};
    float best = MathDistSqPointSegment2(point, topLeft, topRight);
    const float right = MathDistSqPointSegment2(point, topRight, bottomRight);
    if (right < best)
        best = right;
    const float bottom = MathDistSqPointSegment2(point, bottomRight, bottomLeft);
    if (bottom < best)
        best = bottom;
    const float left = MathDistSqPointSegment2(point, bottomLeft, topLeft);
    if (left < best)
        best = left;
    return best;
}

// A depth-first walk that ends at the first sink it pops, even if that sink has no trapezoid. Null
// also means an unknown plane or a walk that reached the limit.
PathTrapezoid* IPathFindTrapezoid(PathState* path, const MapPoint& point) {
    const PathMap* const plane = PlaneOf(path, point.plane);
    if (!plane)
        return nullptr;
    TArray<PathLocatorNode*>& stack = path->locatorStack;
    stack.Clear();
    stack.Add(plane->root);
    const float px = point.x;
    const float py = point.y;
    // The count starts at 1 and is tested before the pop, so at most PATH_LOCATOR_POPS - 1 nodes
    // are taken. This ends the walk even if damaged links form a loop.
    for (uint32_t pops = 1; stack.Count(); ++pops) {
        if (pops == PATH_LOCATOR_POPS) {
            if (IPathMayLog())
                LogPrint(2, u"Path: FindTrapezoid loop count exceeded");
            stack.Clear();
            return nullptr;
        }
        const PathLocatorNode* const node = stack.Pop();
        if (!node)
            continue;
        if (node->type == SINK_NODE) {
            stack.Clear();
            return node->trapezoid;
        }
        if (node->type == Y_NODE) {
            if (py > node->y) {
                stack.Add(node->child[0]);
            } else if (py < node->y) {
                // Equal y is decided by x: right of the node goes with above, left with below. A
                // point exactly on the node pushes both children, and child[0], pushed last, is
                // searched first.
                stack.Add(node->child[1]);
            } else if (px > node->x) {
                stack.Add(node->child[0]);
            } else if (px < node->x) {
                stack.Add(node->child[1]);
            } else {
                stack.Add(node->child[1]);
                stack.Add(node->child[0]);
            }
            continue;
        }
        ASSERTMSG(node->type == X_NODE, "curr->type == X_NODE");
        // Positive to the left of the direction (dx, dy). From node (0, 0) with direction (0, 10),
        // the point (3, 5) gives 0 - 3 * 10 = -30 and goes to child[0].
        const float side = (py - node->y) * node->dx - (px - node->x) * node->dy;
        if (side > 0.0f) {
            stack.Add(node->child[1]);
        } else if (side < 0.0f) {
            stack.Add(node->child[0]);
        } else {
            stack.Add(node->child[0]);
            stack.Add(node->child[1]);
        }
    }
    return nullptr;
}

PathTrapezoid* IPathFindBufferTrapezoid(PathState* path, const MapPoint& point) {
    const PathMap* const plane = PlaneOf(path, point.plane);
    if (!plane)
        return nullptr;
    // Numbers left from an earlier walk would make this one skip nodes it has not seen.
    ASSERTMSG(!path->nodeCache.Count(), "nodeCache.IsEmpty()");
    TArray<PathLocatorNode*>& stack = path->locatorStack;
    stack.Clear();
    stack.Add(plane->root);
    const float px = point.x;
    const float py = point.y;
    float best = std::numeric_limits<float>::infinity();
    PathTrapezoid* result = nullptr;
    for (uint32_t pops = 1; stack.Count(); ++pops) {
        if (pops == PATH_LOCATOR_POPS) {
            if (IPathMayLog())
                LogPrint(2, u"Path: FindBufferTrapezoid loop count exceeded");
            result = nullptr;
            break;
        }
        const PathLocatorNode* const node = stack.Pop();
        // Near a splitter both children are searched, so a node can be reached by more than one
        // way; its number lets it be expanded once.
        if (!node || !path->nodeCache.Add(node->number))
            continue;
        if (node->type == Y_NODE) {
            // With a buffer of 50, a point 30 above the node searches both children, one 60 below
            // it just child[1].
            const float d = py - node->y;
            if (d > PATH_BUFFER_DISTANCE) {
                stack.Add(node->child[0]);
            } else {
                stack.Add(node->child[1]);
                if (d >= -PATH_BUFFER_DISTANCE)
                    stack.Add(node->child[0]);
            }
            continue;
        }
        if (node->type == X_NODE) {
            float scale = node->dx * node->dx + node->dy * node->dy;
            // A splitter of no length tells no side: both are searched.
            if (scale > 0.0f)
                MathReciprocalSqrt(&scale);
            // Scaled by the inverse length, e is a distance in map units and can be compared with
            // the buffer; the exact walk needs the sign alone.
            const float e = ((py - node->y) * node->dx - (px - node->x) * node->dy) * scale;
            if (e > PATH_BUFFER_DISTANCE) {
                stack.Add(node->child[1]);
            } else {
                stack.Add(node->child[0]);
                if (e >= -PATH_BUFFER_DISTANCE)
                    stack.Add(node->child[1]);
            }
            continue;
        }
        ASSERTMSG(node->type == SINK_NODE, "curr->type == SINK_NODE");
        if (!node->trapezoid)
            continue;
        const float c = IPathPointTrapezoidDistance2(px, py, *node->trapezoid);
        if (c == 0.0f) {
            result = node->trapezoid;
            break;
        }
        // Both comparisons are strict: a trapezoid exactly at the buffer distance is not taken,
        // and of two equally near ones the first found stays.
        if (c < best && c < PATH_BUFFER_DISTANCE * PATH_BUFFER_DISTANCE) {
            best = c;
            result = node->trapezoid;
        }
    }
    // The limit and the direct hit leave the loop by break, not return, so that they pass through
    // this cleanup.
    stack.Clear();
    path->nodeCache.Clear();
    return result;
}

// The plane in out stays that of point, and x and y change just when the point is snapped. With
// nothing in reach, out keeps the position and gets PATH_NONE as its trapezoid.
const PathTrapezoid* PathLocateAndSnap(PathState* path, const MapPoint& point, MapPoint* out) {
    ASSERTMSG(path, "path");
    ASSERT(out);
    *out = point;
    if (PathTrapezoid* const exact = IPathFindTrapezoid(path, point)) {
        out->trapezoid = exact->id;
        return exact;
    }
    PathTrapezoid* const near = IPathFindBufferTrapezoid(path, point);
    if (!near) {
        out->trapezoid = PATH_NONE;
        return nullptr;
    }
    SnapToTrapezoid(point.x, point.y, *near, &out->x, &out->y);
    out->trapezoid = near->id;
    return near;
}
