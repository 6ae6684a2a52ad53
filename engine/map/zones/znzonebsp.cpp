// Each zone's edge tree: every node is one edge of the polygon, its front
// (right-hand) side inside. An empty front child is inside the zone, an
// empty back child outside. Edges crossing a node's line are split, so a
// leaf answers for a convex piece of the plane.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

namespace {

// Splits closer to an edge's ends than this (in parameter) are not worth a
// node: the sliver would answer like its neighbour.
constexpr float kSplitMin = 0.0001f;
constexpr float kSplitMax = 0.9999f;

int32_t INewNode(MapZones* zones, const IZones::Segment& segment) {
    IZones::BspNode node;
    node.x = segment.start.x;
    node.y = segment.start.y;
    node.dx = segment.delta.x;
    node.dy = segment.delta.y;
    node.front = -1;
    node.back = -1;
    return (int32_t)zones->nodes.Add(node);
}

Coord2f IEnd(const IZones::Segment& segment) {
    return {segment.start.x + segment.delta.x, segment.start.y + segment.delta.y};
}

// The segment cut at t: the part from the start and the part to the end.
void ISplit(const IZones::Segment& segment, float t, IZones::Segment* head, IZones::Segment* tail) {
    const Coord2f end = IEnd(segment);
    const Coord2f cut = {segment.start.x + segment.delta.x * t, segment.start.y + segment.delta.y * t};
    *head = {segment.start, {cut.x - segment.start.x, cut.y - segment.start.y}};
    *tail = {cut, {end.x - cut.x, end.y - cut.y}};
}

// Hands a part to a child slot: a new node when empty, else more work.
void IPlace(MapZones* zones, int32_t nodeIndex, bool back, const IZones::Segment& part) {
    int32_t child = back ? zones->nodes[nodeIndex].back : zones->nodes[nodeIndex].front;
    if (child >= 0) {
        zones->bspWork.Add({child, part});
        return;
    }
    child = INewNode(zones, part);
    if (back)
        zones->nodes[nodeIndex].back = child;
    else
        zones->nodes[nodeIndex].front = child;
}

void IInsert(MapZones* zones, int32_t root, const IZones::Segment& edge) {
    ASSERT(!zones->bspWork.Count());
    zones->bspWork.Add({root, edge});
    while (zones->bspWork.Count()) {
        const IZones::BspWork work = zones->bspWork.Pop();
        int32_t at = work.node;
        const IZones::Segment& s = work.segment;
        for (;;) {
            const IZones::BspNode node = zones->nodes[at];
            float t = 0.0f;
            float tNode = 0.0f;
            if (MathIntersectLines2(s.start, s.delta, {node.x, node.y}, {node.dx, node.dy}, &t, &tNode) &&
                t > kSplitMin && t < kSplitMax) {
                IZones::Segment head, tail;
                ISplit(s, t, &head, &tail);
                const bool headBack = IZnBspSide(node, s.start) <= 0.0f;
                IPlace(zones, at, headBack, head);
                IPlace(zones, at, !headBack, tail);
                break;
            }
            const Coord2f half = {s.delta.x * 0.5f, s.delta.y * 0.5f};
            const Coord2f mid = {s.start.x + half.x, s.start.y + half.y};
            const bool back = IZnBspSide(node, mid) <= 0.0f;
            const int32_t child = back ? node.back : node.front;
            if (child < 0) {
                IPlace(zones, at, back, s);
                break;
            }
            at = child;
        }
    }
}

float IDistSqToLine(const IZones::BspNode& node, const Coord2f& p) {
    const float side = IZnBspSide(node, p);
    const float lengthSq = node.dx * node.dx + node.dy * node.dy;
    return side * side / lengthSq;
}

} // namespace

float IZnBspSide(const IZones::BspNode& node, const Coord2f& point) {
    const float px = point.x - node.x;
    const float py = point.y - node.y;
    return node.dy * px - node.dx * py;
}

void IZnZoneBuildBsp(MapZones* zones, IZones::Zone* zone) {
    ASSERT(zone->vertexCount > 2);
    const uint32_t count = zone->vertexCount;
    const Coord2f* const v = &zones->vertices[zone->firstVertex];
    TArray<IZones::Segment> edges;
    edges.SetCount(count);
    for (uint32_t i = 0; i + 1 < count; ++i)
        edges[i] = {v[i], {v[i + 1].x - v[i].x, v[i + 1].y - v[i].y}};
    edges[count - 1] = {v[count - 1], {v[0].x - v[count - 1].x, v[0].y - v[count - 1].y}};
    // A fixed shuffle of the open edges keeps the tree shallow on the long
    // runs of near-parallel edges that drawn polygons have, and the same on
    // every run.
    CLcgRandom random;
    random.Seed(0);
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const uint32_t j = random.Next() % (count - 1);
        const IZones::Segment swap = edges[i];
        edges[i] = edges[j];
        edges[j] = swap;
    }
    zone->bspRoot = INewNode(zones, edges[0]);
    for (uint32_t i = 1; i < count; ++i)
        IInsert(zones, zone->bspRoot, edges[i]);
    zones->bspWork.Clear();
}

bool ZnBspContainsPoint(const MapZones* zones, const IZones::Zone* zone, const Coord2f& point) {
    int32_t at = zone->bspRoot;
    for (;;) {
        const IZones::BspNode& node = zones->nodes[at];
        if (IZnBspSide(node, point) <= 0.0f) {
            if (node.back < 0)
                return false;
            at = node.back;
        } else {
            if (node.front < 0)
                return true;
            at = node.front;
        }
    }
}

bool ZnBspContainsDisc(MapZones* zones, const IZones::Zone* zone, const Coord2f& centre, float radius) {
    TArray<int32_t>& stack = zones->discStack;
    stack.Clear();
    stack.Add(zone->bspRoot);
    const float radiusSq = radius * radius;
    while (stack.Count()) {
        int32_t at = stack.Pop();
        while (at >= 0) {
            const IZones::BspNode& node = zones->nodes[at];
            if (IDistSqToLine(node, centre) < radiusSq) {
                // The disc straddles the line: both sides must be inside.
                if (node.front < 0 || node.back < 0) {
                    stack.Clear();
                    return false;
                }
                stack.Add(node.front);
                stack.Add(node.back);
                break;
            }
            if (IZnBspSide(node, centre) <= 0.0f) {
                if (node.back < 0) {
                    stack.Clear();
                    return false;
                }
                at = node.back;
            } else {
                at = node.front;
            }
        }
    }
    return true;
}

bool ZnBspClassifySegment(MapZones* zones, const IZones::Zone* zone, const Coord2f& start,
                          const Coord2f& delta, bool* whollyInside) {
    ASSERT(whollyInside);
    bool someInside = false;
    bool wholly = true;
    TArray<IZones::BspWork>& stack = zones->bspWork;
    stack.Clear();
    if (zone->bspRoot >= 0)
        stack.Add({zone->bspRoot, {start, delta}});
    while (stack.Count()) {
        const IZones::BspWork work = stack.Pop();
        int32_t at = work.node;
        IZones::Segment s = work.segment;
        while (at >= 0) {
            const IZones::BspNode& node = zones->nodes[at];
            const float s0 = IZnBspSide(node, s.start);
            const float s1 = IZnBspSide(node, IEnd(s));
            float t = 0.0f;
            float tNode = 0.0f;
            // As in the build, a crossing this near an end is no crossing:
            // an end on a line (a part cut at the line before, collinear
            // edges) must not split off a sliver the rounding put across.
            if (((s0 < 0.0f && s1 > 0.0f) || (s1 < 0.0f && s0 > 0.0f)) &&
                MathIntersectLines2(s.start, s.delta, {node.x, node.y}, {node.dx, node.dy}, &t, &tNode) &&
                t > kSplitMin && t < kSplitMax) {
                IZones::Segment head, tail;
                ISplit(s, t, &head, &tail);
                const IZones::Segment& front = s0 > 0.0f ? head : tail;
                const IZones::Segment& back = s0 > 0.0f ? tail : head;
                if (node.front < 0)
                    someInside = true;
                else
                    stack.Add({node.front, front});
                if (node.back < 0)
                    wholly = false;
                else
                    stack.Add({node.back, back});
                break;
            }
            // A segment along the line is on the border: it answers for
            // both sides.
            if (s0 == 0.0f && s1 == 0.0f) {
                if (node.front < 0)
                    someInside = true;
                else
                    stack.Add({node.front, s});
                if (node.back < 0)
                    wholly = false;
                else
                    stack.Add({node.back, s});
                break;
            }
            const Coord2f mid = {s.start.x + s.delta.x * 0.5f, s.start.y + s.delta.y * 0.5f};
            const float side = IZnBspSide(node, mid);
            if (side <= 0.0f) {
                if (node.back < 0) {
                    wholly = false;
                    break;
                }
                at = node.back;
            } else {
                if (node.front < 0) {
                    someInside = true;
                    break;
                }
                at = node.front;
            }
        }
    }
    *whollyInside = wholly;
    return someInside;
}
