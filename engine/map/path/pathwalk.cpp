// Walking along a direction across the trapezoids and through the portals,
// stopping at the first wall or sliding along the walls met.

#include "engine/map/path/pathint.h"
#include "engine/map/path/pathseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/map/map.h"

#include <atomic>
#include <bit>
#include <cmath>

namespace {

// Moves a point from its start along a direction over the trapezoid map and records each turning
// point, portal crossing and end in the caller's array. Walk locates the start, then alternates
// two phases: Step goes straight on until the length is spent or a wall is met, and Slide follows
// the wall from there. The phases share position, plane, trapezoid, remaining length and the wall
// last met. A remaining length of exactly zero is the signal that the walk is over. Whoever
// changes the trapezoid before a Step must reload its edges, because the exit search reads only
// those.
enum : uint32_t {
    EDGE_TOP = 0,
    EDGE_RIGHT = 1,
    EDGE_BOTTOM = 2,
    EDGE_LEFT = 3,
    EDGES = 4,
    EDGE_NONE = 4,
};

// Directions along an axis are turned this little off it, so that no ray
// runs along an edge: 0x3F7FFFEF and 0.001.
constexpr float AXIS_MAIN = 0.99999899f;
// Both the threshold for a component that is too small and the value put in its place, so after
// Walk has adjusted the direction neither component is below it in size.
constexpr float AXIS_OFF = 0.001f;
// Beyond the map by more than this the final point is not written.
constexpr float MAP_MARGIN = 1024.0f;
// Edge parameters this far outside [0, 1] still hit; exits this close tie.
constexpr float HIT_SLACK = 0.001f;
// Compared with differences of the ray parameter, which is a distance only while the direction has
// unit length.
constexpr float TIE_DISTANCE = 0.01f;
constexpr float CORNER_DISTANCE = 0.01f;

// One limit message a run: a broken map would repeat it for every walker.
std::atomic<bool> s_limitLogged{false};

// A point on the edge is start + u * vector with u from 0 to 1; the vector is not normalized, so a
// given slack in u covers more ground on a longer edge.
struct Edge {
    Coord2f start;
    Coord2f vector;
};

// A piece of wall on an edge of a trapezoid.
struct Barrier {
    uint32_t side; // 0 slides towards the end, 1 towards the start
    Coord2f start;
    Coord2f end;
    Coord2f vector;
    uint32_t edge;
    // While the next wall is being sought this runs ahead of the walker's own plane, and Slide
    // compares the two to notice that a portal was passed.
    uint32_t plane;
    PathTrapezoid* trapezoid;
};

enum class Cross {
    Moved, // into another trapezoid, or along the edges: ask again
    Wall,
};

// Made for one walk: the direction, the position and the count are used up or altered by it, so a
// second Walk on the same object would append to the first one's points.
class CWalker {
public:
    CWalker(PathState* path, const MapPoint& start, const Coord2f& direction, uint32_t maxCount,
            MapPoint out[])
        : m_path(path), m_direction(direction), m_out(out), m_maxCount(maxCount), m_start(start) {}

    uint32_t Walk(float length, uint32_t mode);

private:
    void LoadEdges();
    bool Step();
    bool MoveInside();
    Cross CrossEdge(uint32_t edge);
    Cross CrossHorizontal(bool top);
    Cross CrossSide(bool left);
    void SetWall(const Coord2f& start, const Coord2f& end, uint32_t edge);
    bool Slide();
    bool FindNextBarrier(Barrier* barrier);
    bool Trace(Barrier* barrier, uint32_t edge, bool* found);
    bool TraceHorizontal(Barrier* barrier, bool top, bool* found);
    bool TraceSide(Barrier* barrier, bool left, bool* found);
    void Write();
    void LogLimit(uint32_t limit) const;
    void LogUneven() const;

    PathState* m_path;
    // Filled by SetWall when a crossing fails, then moved on by Slide. Step returns true with
    // length left only after such a failure, so Slide finds a fresh wall here.
    Barrier m_barrier = {};
    // Tested with == 0.0f, so every branch that ends the walk sets it to exactly zero instead of
    // relying on a subtraction to get there.
    float m_remaining = 0.0f;
    Coord2f m_direction;
    Edge m_edges[EDGES] = {};
    // The edge through which the last trapezoid was left, named as seen from that trapezoid; in
    // the next one the walker therefore stands on the opposite edge.
    uint32_t m_entryEdge = EDGE_NONE;
    uint32_t m_plane = 0;
    PathTrapezoid* m_trapezoid = nullptr;
    Coord2f m_position = {};
    // Owned by the caller and must have room for m_maxCount points.
    MapPoint* m_out;
    uint32_t m_maxCount;
    uint32_t m_count = 0;
    MapPoint m_start;
};

float Dot(const Coord2f& a, const Coord2f& b) {
    return a.x * b.x + a.y * b.y;
}

// The permission is asked first, so a call that may not log does not use up the single message.
// The exchange lets just one of several threads through. Floats are printed as their bits, which
// lets a walk be repeated exactly.
void CWalker::LogLimit(uint32_t limit) const {
    if (!IPathMayLog() || s_limitLogged.exchange(true))
        return;
    const MapData* const map = MapGetCurrent();
    LogPrint(2, u"PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", map ? map->id : 0,
             std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y), m_start.plane,
             std::bit_cast<uint32_t>(m_direction.x), std::bit_cast<uint32_t>(m_direction.y), limit);
}

// Neighbours whose facing edges lie at different heights: the data are off,
// the walk goes on over them.
void CWalker::LogUneven() const {
    // There is no once-only flag here, so the message can come again at each uneven crossing, and
    // twice in one crossing when both neighbours are off.
    if (!IPathMayLog())
        return;
    const MapData* const map = MapGetCurrent();
    LogPrint(2, u"PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)", map ? map->id : 0,
             std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y), m_start.plane,
             std::bit_cast<uint32_t>(m_direction.x), std::bit_cast<uint32_t>(m_direction.y));
}

// The same place again replaces the last point only on another plane.
void CWalker::Write() {
    // A full array drops further points silently and the walk still runs to its end. It also
    // blocks the replacement below, so the last slot keeps its old plane.
    if (m_count >= m_maxCount)
        return;
    const MapPoint point = {m_position.x, m_position.y, m_plane, m_trapezoid ? m_trapezoid->id : PATH_NONE};
    if (m_count) {
        MapPoint& last = m_out[m_count - 1];
        // Crossing a portal at a point just written on plane 0 into plane 2 leaves one point, now
        // on plane 2. On an equal plane the older entry stays, with its older trapezoid id.
        if (last.x == point.x && last.y == point.y) {
            if (last.plane != point.plane)
                last = point;
            return;
        }
    }
    m_out[m_count++] = point;
}

// The edges run clockwise with y pointing up, each starting where the one before ends. For a
// square from (0,0) to (10,10) the top starts at (0,10) with vector (10,0) and the right side at
// (10,10) with (0,-10). The modulo steps on edge numbers and the sign tests in Slide rest on this
// order.
void CWalker::LoadEdges() {
    const PathTrapezoid& t = *m_trapezoid;
    m_edges[EDGE_TOP] = {{t.topLeftX, t.topY}, {t.topRightX - t.topLeftX, 0.0f}};
    m_edges[EDGE_RIGHT] = {{t.topRightX, t.topY}, {t.bottomRightX - t.topRightX, t.bottomY - t.topY}};
    m_edges[EDGE_BOTTOM] = {{t.bottomRightX, t.bottomY}, {t.bottomLeftX - t.bottomRightX, 0.0f}};
    m_edges[EDGE_LEFT] = {{t.bottomLeftX, t.bottomY}, {t.topLeftX - t.bottomLeftX, t.topY - t.bottomY}};
}

// Returns the number of points written, or 0 on failure, even if some points have already reached
// the array by then. The start is not written as a point of its own.
uint32_t CWalker::Walk(float length, uint32_t mode) {
    MapPoint snapped;
    m_trapezoid = const_cast<PathTrapezoid*>(PathLocateAndSnap(m_path, m_start, &snapped));
    m_position = {snapped.x, snapped.y};
    m_plane = snapped.plane;
    m_remaining = length;
    // The small component becomes +0.001 whatever its sign was, and a zero direction turns into
    // (-0.99999899, 0.001). MoveInside needs a y other than zero to choose between top and bottom.
    if (std::fabs(m_direction.y) < AXIS_OFF)
        m_direction = {m_direction.x > 0.0f ? AXIS_MAIN : -AXIS_MAIN, AXIS_OFF};
    else if (std::fabs(m_direction.x) < AXIS_OFF)
        m_direction = {AXIS_OFF, m_direction.y > 0.0f ? AXIS_MAIN : -AXIS_MAIN};
    if (!m_trapezoid)
        return 0;
    LoadEdges();
    if (mode == PATH_WALK_STOP)
        return Step() ? m_count : 0;

    bool stepped = Step();
    // A Step that ends in the same trapezoid as the Step before it ends the walk; otherwise the
    // walker could go back and forth between two walls of one trapezoid.
    const PathTrapezoid* previousEnd = nullptr;
    for (uint32_t slides = 0; stepped; ++slides) {
        if (m_remaining == 0.0f || m_trapezoid == previousEnd)
            break;
        previousEnd = m_trapezoid;
        if (!Slide())
            return 0;
        if (m_remaining == 0.0f)
            break;
        // Tested after the slide, so PATH_WALK_LIMIT + 1 slides run before the walk is given up.
        if (slides == PATH_WALK_LIMIT) {
            LogLimit(PATH_WALK_LIMIT);
            return 0;
        }
        stepped = Step();
    }
    return stepped ? m_count : 0;
}

// Straight on until the length is used up or a wall is met.
bool CWalker::Step() {
    // After a slide the walker has not come in across an edge, so no edge may be ruled out as the
    // way out.
    m_entryEdge = EDGE_NONE;
    for (uint32_t changes = 0;; ++changes) {
        if (!MoveInside())
            return false;
        if (m_remaining == 0.0f) {
            float rect[4];
            MapGetRect(rect);
            const float x = m_position.x, y = m_position.y;
            // The low bounds are inclusive and the high ones exclusive: with a map from 0 to 5000
            // in x, -1024 is written and 6024 is not. A skipped point is no failure, and the
            // points before it still count.
            if (rect[0] - MAP_MARGIN <= x && x < rect[2] + MAP_MARGIN && rect[1] - MAP_MARGIN <= y &&
                y < rect[3] + MAP_MARGIN)
                Write();
            return true;
        }
        // MoveInside has just stored the exit edge in m_entryEdge, so the two calls must stay in
        // this order.
        if (CrossEdge(m_entryEdge) == Cross::Wall) {
            Write();
            return true;
        }
        if (changes == PATH_WALK_LIMIT) {
            LogLimit(PATH_WALK_LIMIT);
            return false;
        }
        // The crossing has changed the trapezoid; with the old edges the next MoveInside would
        // measure against the one left behind.
        LoadEdges();
    }
}

// Finds the edge by which the ray leaves the trapezoid, moves the walker there or as far as the
// length allows, and leaves the edge in m_entryEdge. It fails only if no candidate edge's line
// crosses the ray.
bool CWalker::MoveInside() {
    const PathTrapezoid& t = *m_trapezoid;
    // Only one horizontal edge can lie ahead, but both sides must be tried: a ray drifting right
    // by 0.1 per unit of height still leaves through a left side that leans right by 0.4.
    const uint32_t candidates[3] = {m_direction.y > 0.0f ? EDGE_TOP : EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
    // After leaving by the left edge (3) this gives (3 + 2) % 4 = 1, the right edge on which the
    // walker now stands. It keeps false in both arrays, so the later loops pass over it too.
    const uint32_t excluded = m_entryEdge == EDGE_NONE ? EDGE_NONE : (m_entryEdge + 2) % EDGES;
    float hitT[EDGES], hitU[EDGES];
    bool hits[EDGES] = {}, crossed[EDGES] = {};
    uint32_t best = EDGE_NONE;
    for (const uint32_t e : candidates) {
        if (e == excluded)
            continue;
        crossed[e] = MathIntersectLines2(m_position, m_direction, m_edges[e].start, m_edges[e].vector,
                                         &hitT[e], &hitU[e]);
        hits[e] = crossed[e] && hitU[e] >= -HIT_SLACK && hitU[e] <= 1.0f + HIT_SLACK;
        // The farthest hit is the way out; the others lie behind or at the walker. From (2,5) in a
        // square of side 10, heading right, the left side is met at about -2 and the right at
        // about 8, so the right wins.
        if (hits[e] && (best == EDGE_NONE || hitT[e] > hitT[best]))
            best = e;
    }
    uint32_t chosen = best;
    if (best == EDGE_NONE) {
        // No edge is met within its ends: the one missed by the least.
        float leastMiss = 0.0f;
        for (const uint32_t e : candidates) {
            if (!crossed[e])
                continue;
            // Measured in shares of the edge, not in map units: u = 1.2 misses by 0.2 and u =
            // -0.05 by 0.05, so the second is taken.
            const float miss = hitU[e] < 0.0f ? -hitU[e] : hitU[e] - 1.0f;
            if (chosen == EDGE_NONE || miss < leastMiss) {
                chosen = e;
                leastMiss = miss;
            }
        }
    } else {
        uint32_t tied = 0;
        for (const uint32_t e : candidates)
            tied += hits[e] && hitT[best] - hitT[e] <= TIE_DISTANCE;
        // The best hit counts itself, so only a second edge within the tolerance makes this more
        // than one.
        if (tied > 1) {
            // Out through a corner: the edge that leads on most along the
            // direction, each seen from the corner nearest the walker.
            const float cornerY =
                std::fabs(t.topY - m_position.y) <= std::fabs(t.bottomY - m_position.y) ? t.topY : t.bottomY;
            const float leftX = cornerY == t.topY ? t.topLeftX : t.bottomLeftX;
            const float rightX = cornerY == t.topY ? t.topRightX : t.bottomRightX;
            const float cornerX =
                std::fabs(leftX - m_position.x) <= std::fabs(rightX - m_position.x) ? leftX : rightX;
            float bestDot = 0.0f;
            chosen = EDGE_NONE;
            for (const uint32_t e : candidates) {
                if (!hits[e] || hitT[best] - hitT[e] > TIE_DISTANCE)
                    continue;
                // In a trapezoid without height the sides have no vertical extent and say nothing
                // about where the direction leads.
                if ((e == EDGE_LEFT || e == EDGE_RIGHT) && t.bottomY == t.topY)
                    continue;
                Coord2f along;
                MathGetNormalized2(&along, m_edges[e].vector);
                const bool fromCorner = std::fabs(m_edges[e].start.x - cornerX) <= CORNER_DISTANCE &&
                                        std::fabs(m_edges[e].start.y - cornerY) <= CORNER_DISTANCE;
                if (!fromCorner)
                    along = {-along.x, -along.y};
                // From (7,6) in a square of side 10 with direction (0.6,0.8), top and right are
                // both met at 5, in the corner (10,10). Seen from there the top runs (-1,0) and
                // scores -0.6, the right side (0,-1) and scores -0.8, so the top is chosen.
                const float dot = Dot(along, m_direction);
                if (chosen == EDGE_NONE || dot > bestDot) {
                    chosen = e;
                    bestDot = dot;
                }
            }
            // Happens when the tied edges are both sides of a trapezoid without height and were
            // all skipped.
            if (chosen == EDGE_NONE)
                chosen = best;
        }
    }
    if (chosen == EDGE_NONE)
        return false;
    m_entryEdge = chosen;

    float distance = hitT[chosen];
    Coord2f exit = {m_position.x + distance * m_direction.x, m_position.y + distance * m_direction.y};
    const Edge& edge = m_edges[chosen];
    const Coord2f edgeEnd = {edge.start.x + edge.vector.x, edge.start.y + edge.vector.y};
    bool clamped = false;
    if (chosen == EDGE_TOP || chosen == EDGE_BOTTOM) {
        const float low = Min(edge.start.x, edgeEnd.x);
        const float high = Max(edge.start.x, edgeEnd.x);
        // Written as negated comparisons so that a NaN also fails them and lands on an end of the
        // edge. The clamp brings back exits allowed by the hit slack or taken from an edge that
        // was missed.
        if (!(exit.x >= low)) {
            exit = {low, edge.start.y};
            clamped = true;
        } else if (!(exit.x <= high)) {
            exit = {high, edge.start.y};
            clamped = true;
        }
    } else {
        const Coord2f top = chosen == EDGE_RIGHT ? edge.start : edgeEnd;
        const Coord2f bottom = chosen == EDGE_RIGHT ? edgeEnd : edge.start;
        if (!(exit.y <= t.topY)) {
            exit = top;
            clamped = true;
        } else if (!(exit.y >= t.bottomY)) {
            exit = bottom;
            clamped = true;
        }
    }
    if (clamped) {
        const float dx = exit.x - m_position.x;
        const float dy = exit.y - m_position.y;
        // The exit no longer lies at the ray parameter, so the length to charge is measured anew
        // to the corner.
        distance = std::sqrt(dx * dx + dy * dy);
    }
    // A walker slightly past the edge has a negative distance: it is put back on the edge without
    // gaining length. NaN ends up as zero as well.
    if (!(distance >= 0.0f))
        distance = 0.0f;
    if (distance > m_remaining) {
        m_position = {m_position.x + m_remaining * m_direction.x, m_position.y + m_remaining * m_direction.y};
        m_remaining = 0.0f;
    } else {
        m_position = exit;
        m_remaining = m_remaining - distance;
    }
    return true;
}

Cross CWalker::CrossEdge(uint32_t edge) {
    switch (edge) {
    case EDGE_TOP:
        return CrossHorizontal(true);
    case EDGE_BOTTOM:
        return CrossHorizontal(false);
    case EDGE_LEFT:
        return CrossSide(true);
    default:
        return CrossSide(false);
    }
}

// Must run while m_trapezoid and m_plane still describe the near side of the wall. For a top wall
// running (1,0) and direction (0.6,0.8) the dot product is 0.6, giving side 0 and a slide to the
// right; a head-on hit with product 0 takes side 1.
void CWalker::SetWall(const Coord2f& start, const Coord2f& end, uint32_t edge) {
    Barrier& b = m_barrier;
    b.start = start;
    b.end = end;
    b.vector = {end.x - start.x, end.y - start.y};
    b.edge = edge;
    b.plane = m_plane;
    b.trapezoid = m_trapezoid;
    Coord2f unit;
    MathGetNormalized2(&unit, b.vector);
    b.side = Dot(unit, m_direction) > 0.0f ? 0 : 1;
}

// The overlap of an edge with a neighbour's facing edge, at the edge's y.
struct Overlap {
    float low, high;
};

// A top edge from 0 to 10 under a neighbour whose bottom spans 4 to 14 gives 4 to 10. Edges that
// share no stretch give a low above the high.
Overlap OverlapOf(const PathTrapezoid& t, const PathTrapezoid& n, bool top) {
    if (top)
        return {Max(t.topLeftX, n.bottomLeftX), Min(t.topRightX, n.bottomRightX)};
    return {Max(t.bottomLeftX, n.topLeftX), Min(t.bottomRightX, n.topRightX)};
}

// Passes to the neighbour whose overlap holds the walker's x, or makes the uncovered stretch
// around x the wall. The plane stays the same, so no point is written. Slot 0 must be filled
// before slot 1 and hold the neighbour further left, since the outer stretches are measured from
// those two.
Cross CWalker::CrossHorizontal(bool top) {
    PathTrapezoid& t = *m_trapezoid;
    PathTrapezoid* const* const next = top ? t.above : t.below;
    const float y = top ? t.topY : t.bottomY;
    const float leftX = top ? t.topLeftX : t.bottomLeftX;
    const float rightX = top ? t.topRightX : t.bottomRightX;
    const uint32_t edge = top ? EDGE_TOP : EDGE_BOTTOM;
    // Pieces run along the edge: left to right on top, right to left below.
    const auto wall = [&](float from, float to) {
        if (top)
            SetWall({from, y}, {to, y}, edge);
        else
            SetWall({to, y}, {from, y}, edge);
        return Cross::Wall;
    };
    if (!next[0])
        return wall(leftX, rightX);
    for (uint32_t i = 0; i < 2; ++i) {
        if (next[i] && std::fabs((top ? next[i]->bottomY : next[i]->topY) - y) >= 0.01f)
            LogUneven();
    }
    const float x = m_position.x;
    const Overlap o0 = OverlapOf(t, *next[0], top);
    PathTrapezoid* into = nullptr;
    if (!next[1]) {
        if (x < o0.low)
            return wall(leftX, o0.low);
        if (x > o0.high)
            return wall(o0.high, rightX);
        into = next[0];
    } else {
        const Overlap o1 = OverlapOf(t, *next[1], top);
        if (x < o0.low)
            return wall(leftX, o0.low);
        if (x > o1.high)
            return wall(o1.high, rightX);
        // Where the neighbours touch, x belongs to both and the direction decides: with overlaps 0
        // to 4 and 4 to 10 at x = 4, a direction of -0.3 in x takes the first and 0.3 the second.
        if (x == o0.high && x == o1.low)
            into = m_direction.x <= 0.0f ? next[0] : next[1];
        else if (o0.low <= x && x <= o0.high)
            into = next[0];
        else if (o1.low <= x && x <= o1.high)
            into = next[1];
        else
            return wall(o0.high, o1.low);
    }
    m_trapezoid = into;
    return Cross::Moved;
}

// Goes through an open portal to the first trapezoid of its partner whose facing side holds the
// walker, or else makes the whole side the wall.
Cross CWalker::CrossSide(bool left) {
    PathTrapezoid& t = *m_trapezoid;
    const PathPortal* const portal = IPathPortal(m_path, m_plane, left ? t.portalLeft : t.portalRight);
    // A portal whose partner was never read is a wall.
    if (portal && portal->pair && !(m_path->planeFlags[portal->targetPlane] & PATH_PLANE_DISABLED)) {
        const PathPortal& pair = *portal->pair;
        for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
            PathTrapezoid* const n = pair.trapezoids[i];
            if (!n)
                continue;
            // The facing side of the neighbour, from its top end down.
            const Coord2f top = left ? Coord2f{n->topRightX, n->topY} : Coord2f{n->topLeftX, n->topY};
            const Coord2f down = left ? Coord2f{n->bottomRightX - n->topRightX, n->bottomY - n->topY}
                                      : Coord2f{n->bottomLeftX - n->topLeftX, n->bottomY - n->topY};
            const float length2 = Dot(down, down);
            // Projects the walker onto the neighbour's side as a share from its top: on a side
            // from (0,10) to (0,0) a walker at y = 4 gets 0.6. A side without length gives 0 and
            // so accepts.
            const float along =
                length2 > 0.0f ? Dot({m_position.x - top.x, m_position.y - top.y}, down) / length2 : 0.0f;
            if (along >= -0.01f && along <= 1.01f) {
                m_trapezoid = n;
                m_plane = pair.plane;
                // Plane and trapezoid are switched first, so that the point carries those beyond
                // the portal.
                Write();
                return Cross::Moved;
            }
        }
    }
    if (left)
        SetWall({t.bottomLeftX, t.bottomY}, {t.topLeftX, t.topY}, EDGE_LEFT);
    else
        SetWall({t.topRightX, t.topY}, {t.bottomRightX, t.bottomY}, EDGE_RIGHT);
    return Cross::Wall;
}

// Along the walls until the length is used up, the wall turns away from
// the direction (walking resumes) or back against it (the walk ends).
bool CWalker::Slide() {
    for (uint32_t slides = 0;; ++slides) {
        Barrier& b = m_barrier;
        const Coord2f target = b.side == 0 ? b.end : b.start;
        float moved;
        if (b.edge == EDGE_TOP || b.edge == EDGE_BOTTOM) {
            moved = std::fabs(target.x - m_position.x);
            if (moved > m_remaining) {
                m_position.x = m_position.x + (target.x < m_position.x ? -m_remaining : m_remaining);
                moved = m_remaining;
            } else {
                m_position.x = target.x;
            }
        } else {
            const float dx = target.x - m_position.x;
            const float dy = target.y - m_position.y;
            moved = std::sqrt(dx * dx + dy * dy);
            if (moved > m_remaining) {
                const float share = m_remaining / moved;
                m_position = {m_position.x + dx * share, m_position.y + dy * share};
                moved = m_remaining;
            } else {
                m_position = target;
            }
        }
        m_remaining = moved >= m_remaining ? 0.0f : m_remaining - moved;
        if (m_remaining == 0.0f) {
            Write();
            return true;
        }

        // A copy, since the wall just followed is still needed below to see whether the new one
        // bends away from it.
        Barrier next = b;
        uint32_t empty = 0;
        for (;;) {
            if (!FindNextBarrier(&next))
                return false;
            // A piece without length, as at a pointed top, has no direction to compare; the search
            // goes on from it around the corner.
            if (next.vector.x != 0.0f || next.vector.y != 0.0f)
                break;
            if (++empty > PATH_WALK_LIMIT) {
                LogLimit(PATH_WALK_LIMIT);
                return false;
            }
        }
        if (!next.trapezoid) {
            Write();
            m_remaining = 0.0f;
            return true;
        }
        const float length2 = Dot(next.vector, next.vector);
        // Pieces shorter than 0.01 skip the direction tests and are simply slid along.
        if (length2 >= 0.0001f) {
            Coord2f u;
            MathGetNormalized2(&u, next.vector);
            const float along = next.side == 1 ? -Dot(u, m_direction) : Dot(u, m_direction);
            // Walls run clockwise, so the open floor is on their right and a negative cross
            // product points into it. For a top wall (1,0) and direction (0.6,-0.8) it is -0.8:
            // the walker can leave the wall. This holds for either side value.
            const bool turnsAway = u.x * m_direction.y - u.y * m_direction.x < 0.0f;
            if (turnsAway || (along >= 0.0f && next.plane != m_plane)) {
                m_plane = next.plane;
                m_trapezoid = next.trapezoid;
                Write();
                LoadEdges();
                return true;
            }
            // An inner corner: sliding right along a top with direction (0.6,0.8) into a right
            // wall (0,-1) gives -0.8, so following that wall would lead backwards.
            if (along < 0.0f) {
                m_plane = next.plane;
                m_trapezoid = next.trapezoid;
                Write();
                m_remaining = 0.0f;
                return true;
            }
        }
        // Only a bend needs a point; pieces in one line become a single stretch of the path.
        if (b.vector.x * next.vector.y - b.vector.y * next.vector.x != 0.0f) {
            m_plane = next.plane;
            m_trapezoid = next.trapezoid;
            Write();
        }
        m_barrier = next;
        if (slides == PATH_WALK_LIMIT) {
            LogLimit(PATH_WALK_LIMIT);
            return false;
        }
    }
}

// Starts at the edge beyond the corner the slide has reached and turns about that corner, from
// trapezoid to trapezoid, until a piece of wall is found. The barrier is updated on the way, so it
// is of use only when this returns true.
bool CWalker::FindNextBarrier(Barrier* barrier) {
    const PathTrapezoid& t = *barrier->trapezoid;
    const uint32_t side = barrier->side;
    uint32_t edge;
    switch (barrier->edge) {
    case EDGE_TOP:
        edge = side == 0 ? EDGE_RIGHT : EDGE_LEFT;
        break;
    case EDGE_RIGHT:
        // A bottom shrunk to a point with nothing below it holds no wall, so the search goes
        // straight to the opposite side; the other cases do likewise.
        if (side == 0)
            edge = !t.below[0] && t.bottomLeftX == t.bottomRightX ? EDGE_LEFT : EDGE_BOTTOM;
        else
            edge = !t.above[0] && t.topLeftX == t.topRightX ? EDGE_LEFT : EDGE_TOP;
        break;
    case EDGE_BOTTOM:
        edge = side == 0 ? EDGE_LEFT : EDGE_RIGHT;
        break;
    default:
        if (side == 0)
            edge = !t.above[0] && t.topLeftX == t.topRightX ? EDGE_RIGHT : EDGE_TOP;
        else
            edge = !t.below[0] && t.bottomLeftX == t.bottomRightX ? EDGE_RIGHT : EDGE_BOTTOM;
        break;
    }
    for (uint32_t calls = 0;; ++calls) {
        if (calls > PATH_TRACER_LIMIT) {
            LogLimit(PATH_TRACER_LIMIT);
            return false;
        }
        bool found = false;
        if (!Trace(barrier, edge, &found))
            return false;
        if (found)
            return true;
        // Side 0 turns counter-clockwise, side 1 clockwise.
        edge = side == 0 ? (edge + 3) % EDGES : (edge + 1) % EDGES;
    }
}

bool CWalker::Trace(Barrier* barrier, uint32_t edge, bool* found) {
    barrier->edge = edge;
    if (edge == EDGE_TOP || edge == EDGE_BOTTOM)
        return TraceHorizontal(barrier, edge == EDGE_TOP, found);
    return TraceSide(barrier, edge == EDGE_LEFT, found);
}

// Decides like CrossHorizontal, but the walker usually stands exactly on the end of a stretch, so
// the side it slides to settles the equal cases. With a top from 0 to 10 and a neighbour over 3 to
// 10, at x = 3 side 1 gets the wall 0 to 3 and side 0 enters the neighbour.
bool CWalker::TraceHorizontal(Barrier* barrier, bool top, bool* found) {
    PathTrapezoid& t = *barrier->trapezoid;
    PathTrapezoid* const* const next = top ? t.above : t.below;
    const float y = top ? t.topY : t.bottomY;
    const float leftX = top ? t.topLeftX : t.bottomLeftX;
    const float rightX = top ? t.topRightX : t.bottomRightX;
    const float x = m_position.x;
    // Below, the pieces run right to left and the sides swap their roles.
    const uint32_t towardsLeft = top ? 1 : 0;
    const uint32_t towardsRight = 1 - towardsLeft;
    const uint32_t s = barrier->side;
    const auto piece = [&](float from, float to) {
        const Coord2f a = {from, y}, b = {to, y};
        barrier->start = top ? a : b;
        barrier->end = top ? b : a;
        barrier->vector = {barrier->end.x - barrier->start.x, 0.0f};
        *found = true;
        return true;
    };
    const auto into = [&](PathTrapezoid* n) {
        barrier->trapezoid = n;
        return true;
    };
    if (!next[0])
        return piece(leftX, rightX);
    const Overlap o0 = OverlapOf(t, *next[0], top);
    const Overlap last = next[1] ? OverlapOf(t, *next[1], top) : o0;
    if (x < o0.low || (x == o0.low && s == towardsLeft && leftX < o0.low))
        return piece(leftX, o0.low);
    if (x > last.high || (x == last.high && s == towardsRight && last.high < rightX))
        return piece(last.high, rightX);
    if (!next[1])
        return into(next[0]);
    // With overlaps 0 to 4 and 6 to 10, a walker at x = 4 sliding right is past the first and
    // before the second and gets the wall 4 to 6; sliding left it enters the first.
    const bool pastFirst = o0.high <= x && !(x == o0.high && s == towardsLeft);
    const bool beforeSecond = x <= last.low && !(x == last.low && s == towardsRight);
    if (pastFirst && beforeSecond)
        return piece(o0.high, last.low);
    return into(pastFirst ? next[1] : next[0]);
}

bool CWalker::TraceSide(Barrier* barrier, bool left, bool* found) {
    PathTrapezoid& t = *barrier->trapezoid;
    const Coord2f top = left ? Coord2f{t.topLeftX, t.topY} : Coord2f{t.topRightX, t.topY};
    const Coord2f bottom = left ? Coord2f{t.bottomLeftX, t.bottomY} : Coord2f{t.bottomRightX, t.bottomY};
    const auto near = [&](const Coord2f& end) {
        return std::fabs(m_position.x - end.x) <= CORNER_DISTANCE &&
               std::fabs(m_position.y - end.y) <= CORNER_DISTANCE;
    };
    // The walker is at neither end of this side, so the corner being turned is not on it; with
    // found still false the caller tries the next edge.
    if (!near(top) && !near(bottom))
        return true;
    const uint32_t s = barrier->side;
    const PathPortal* const portal = IPathPortal(m_path, barrier->plane, left ? t.portalLeft : t.portalRight);
    if (portal && portal->pair && !(m_path->planeFlags[portal->targetPlane] & PATH_PLANE_DISABLED)) {
        const PathPortal& pair = *portal->pair;
        const float y = m_position.y;
        // The side that takes a bottom level with the walker: side 1 on a
        // left portal, side 0 on a right one.
        const bool takesLevel = left ? s == 1 : s == 0;
        PathTrapezoid* picked = nullptr;
        for (uint32_t i = 0; i < pair.trapezoidCount && !picked; ++i) {
            PathTrapezoid* const n = pair.trapezoids[i];
            // Takes the first match in the portal's order. With bottoms at 5 and then 0 and the
            // walker at y = 5, the side that takes a level bottom gets the first, the other the
            // second.
            if (n && (n->bottomY < y || (takesLevel && n->bottomY <= y)))
                picked = n;
        }
        // With nothing below the walker, a level bottom will do for the other side as well; if
        // there are several, the last one listed is taken.
        if (!picked && !takesLevel) {
            for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
                PathTrapezoid* const n = pair.trapezoids[i];
                if (n && n->bottomY == y)
                    picked = n;
            }
        }
        if (picked) {
            barrier->trapezoid = picked;
            // Only the barrier changes plane here; the walker follows in Slide once the next wall
            // is known.
            barrier->plane = pair.plane;
            return true;
        }
    }
    barrier->start = left ? bottom : top;
    barrier->end = left ? top : bottom;
    barrier->vector = {barrier->end.x - barrier->start.x, barrier->end.y - barrier->start.y};
    *found = true;
    return true;
}

} // namespace

// Lets the limit message appear again within one process, so that one test does not silence the
// next.
void IPathResetLimitLogForTest() {
    s_limitLogged = false;
}

// The direction should have unit length, as length is spent in multiples of it. Only the first
// *pathCount entries of pathArray are meaningful afterwards; entries beyond them may have been
// written by a walk that failed.
void PathWalkDirection(PathState* path, const MapPoint& start, const Coord2f& direction, float length,
                       uint32_t mode, uint32_t maxCount, uint32_t* pathCount, MapPoint pathArray[]) {
    ASSERTMSG(path, "path");
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    CWalker walker(path, start, direction, maxCount, pathArray);
    *pathCount = walker.Walk(length, mode);
}
