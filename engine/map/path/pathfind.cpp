// The route finder: a best-first search over the trapezoids and through the
// portals, then a funnel that pulls the corridor it found tight into corner
// points, with the portal crossings on their new planes.
//
// Every sum and product is rounded to single precision in the order written
// here, and the roots of the search are the runtime library's table ones, so
// that a route comes out the same on every build and every machine.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/map/map.h"

#include <bit>
#include <limits>
#include <new>

using IPath::PathNode;

namespace {

// The blend of the parent's and the goal's side of an edge when the line
// between them does not cross it.
constexpr float PARENT_WEIGHT = 0.9f;
// The two weights add up to 1, so a blend of two points of an edge stays on that edge.
constexpr float GOAL_WEIGHT = 1.0f - PARENT_WEIGHT;

// A map point that holds its trapezoid by pointer instead of by id. The pointer may be null for a
// goal that was not located.
struct PathPoint {
    float x, y;
    uint32_t plane;
    PathTrapezoid* trapezoid;
};

// The length of a vector through the table root; none for no vector.
float FastLength(float dx, float dy) {
    // Written as a negated test so that a squared length that is not a number gives 0 too, as does
    // one below the smallest normal float, which never reaches the root.
    float length = dx * dx + dy * dy;
    if (!(length >= std::numeric_limits<float>::min()))
        return 0.0f;
    MathSqrt(&length);
    return length;
}

float Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}

// Used for the log line only; 0 stands for no current map.
uint32_t MapIdForLog() {
    const MapData* const map = MapGetCurrent();
    return map ? (uint32_t)map->id : 0;
}

// ---------------------------------------------------------------------------
// The search

// Where a portal on t's left (or right) side meets the trapezoid n across
// it: from the lower of the two tops, u, to the higher of the two bottoms, w.
void IPortalOverlap(const PathTrapezoid& t, const PathTrapezoid& n, bool leftSide, Coord2f* u, Coord2f* w) {
    // The left side of t lies against the right side of n and the other way round, hence the
    // swapped corners. With t from y 100 down to 0 and n from 80 down to -20, u is n's top right
    // corner at 80 and w is t's bottom left corner at 0. Trapezoids that do not overlap give w
    // above u, which the caller has to test.
    if (leftSide) {
        *u = t.topY < n.topY ? Coord2f{t.topLeftX, t.topY} : Coord2f{n.topRightX, n.topY};
        *w = t.bottomY > n.bottomY ? Coord2f{t.bottomLeftX, t.bottomY} : Coord2f{n.bottomRightX, n.bottomY};
    } else {
        *u = t.topY < n.topY ? Coord2f{t.topRightX, t.topY} : Coord2f{n.topLeftX, n.topY};
        *w = t.bottomY > n.bottomY ? Coord2f{t.bottomRightX, t.bottomY} : Coord2f{n.bottomLeftX, n.bottomY};
    }
}

// One search over the path's shared node table, queue, pool and visited list, so two must not be
// alive on the same PathState. Start queues the first node, and Run pops nodes and opens their
// neighbours through Relax. The nodes are freed with the object, so whatever reads the chain of
// parents must do so before that.
class CRouteSearch {
public:
    CRouteSearch(PathState* path, const PathPoint& goal, float maxDistance)
        : m_path(path), m_goal(goal), m_maxDistance(maxDistance) {}
    ~CRouteSearch() { CleanUp(); }

    PathNode* Start(const PathPoint& start);
    // The node of the goal's trapezoid, or null when the queue ran dry.
    PathNode* Run();
    // The expanded node whose trapezoid lies closest to the goal, for use when Run returns null.
    PathNode* Nearest() const { return m_nearest; }

private:
    // A trapezoid without a node counts as open: it has not been seen yet.
    bool IsClosed(const PathTrapezoid* trapezoid) const {
        const PathNode* const node = m_path->nodeTable[trapezoid->id];
        return node && node->closed;
    }
    void ExpandEdge(const PathNode& from, PathTrapezoid* neighbour, float a, float b, float y);
    void ExpandPortal(const PathNode& from, uint16_t index, bool leftSide);
    void Relax(const PathNode& from, const PathPoint& entry);
    void CleanUp();

    PathState* m_path;
    PathPoint m_goal;
    float m_maxDistance;
    PathNode* m_nearest = nullptr;
    // Infinity lets the first node popped become the nearest one.
    float m_nearestDistance2 = std::numeric_limits<float>::infinity();
};

// The start is alone in the queue, so its priority needs no estimate. It is entered in the table,
// the visited list and the queue alike: the first finds it by trapezoid, the second frees it, the
// third gets it expanded.
PathNode* CRouteSearch::Start(const PathPoint& start) {
    PathNode* const node = new (POOL_ALLOC(m_path->nodePool, sizeof(PathNode))) PathNode();
    node->closed = 0;
    node->cost = 0.0f;
    node->priority.SetPriority(-0.0f);
    node->x = start.x;
    node->y = start.y;
    node->plane = start.plane;
    node->trapezoid = start.trapezoid;
    node->parent = nullptr;
    m_path->nodeTable[start.trapezoid->id] = node;
    m_path->visited.Add(node);
    m_path->queue.Insert(node);
    return node;
}

PathNode* CRouteSearch::Run() {
    while (PathNode* const node = m_path->queue.Pop()) {
        node->closed = 1;
        PathTrapezoid* const t = node->trapezoid;
        // Tested when the node is popped, not when it is first reached, so a cheaper way into the
        // goal's trapezoid can still replace the first one found. A null goal trapezoid matches
        // nothing, and the search then goes on until the queue is empty.
        if (t == m_goal.trapezoid)
            return node;
        const float distance2 = IPathPointTrapezoidDistance2(m_goal.x, m_goal.y, *t);
        // On equal distance the node popped earlier stays.
        if (distance2 < m_nearestDistance2) {
            m_nearestDistance2 = distance2;
            m_nearest = node;
        }
        for (PathTrapezoid* const n : t->above) {
            // The two edges touch only where both exist: a top from 0 to 100 under a bottom from
            // 40 to 160 leaves 40 to 100 to pass through.
            if (n && !IsClosed(n))
                ExpandEdge(*node, n, Max(t->topLeftX, n->bottomLeftX), Min(t->topRightX, n->bottomRightX),
                           n->bottomY);
        }
        for (PathTrapezoid* const n : t->below) {
            if (n && !IsClosed(n))
                ExpandEdge(*node, n, Max(t->bottomLeftX, n->topLeftX), Min(t->bottomRightX, n->topRightX),
                           n->topY);
        }
        ExpandPortal(*node, t->portalLeft, true);
        ExpandPortal(*node, t->portalRight, false);
    }
    return nullptr;
}

// The entry point on the edge [a, b] at y: where the line from the parent's
// entry towards the goal meets it, or a blend of their sides when it does
// not lead there.
void CRouteSearch::ExpandEdge(const PathNode& from, PathTrapezoid* neighbour, float a, float b, float y) {
    // g is the share of the way to the goal at which the edge's y is reached; it is negative when
    // the goal lies on the other side, and is set so when there is no height to cover, which also
    // avoids a division by zero. From (0, 0) to (100, 200), an edge at y 50 gives g = 0.25 and x =
    // 25, which an edge from 40 to 80 clamps to 40.
    const float g = from.y != m_goal.y ? (y - from.y) / (m_goal.y - from.y) : -1.0f;
    float x;
    if (g >= 0.0f)
        x = Clamp(from.x + g * (m_goal.x - from.x), a, b);
    else
        x = GOAL_WEIGHT * Clamp(m_goal.x, a, b) + PARENT_WEIGHT * Clamp(from.x, a, b);
    Relax(from, {x, y, from.plane, neighbour});
}

void CRouteSearch::ExpandPortal(const PathNode& from, uint16_t index, bool leftSide) {
    const PathPortal* const portal = IPathPortal(m_path, from.plane, index);
    // The search does not leave through a portal marked against exit, nor into a plane that is
    // disabled at the moment.
    if (!portal || (portal->flags & PATH_PORTAL_NO_EXIT) ||
        (m_path->planeFlags[portal->targetPlane] & PATH_PLANE_DISABLED))
        return;
    // A portal whose partner was never read leads nowhere.
    const PathPortal* const pair = portal->pair;
    if (!pair)
        return;
    const PathTrapezoid& t = *from.trapezoid;
    // The pair lists the trapezoids along the far side of the whole portal; the overlap test below
    // picks those that face this one.
    for (uint32_t i = 0; i < pair->trapezoidCount; ++i) {
        PathTrapezoid* const n = pair->trapezoids[i];
        if (!n || IsClosed(n))
            continue;
        Coord2f u, w;
        IPortalOverlap(t, *n, leftSide, &u, &w);
        // Skips trapezoids that lie wholly above or below; those that meet in a single point pass.
        if (!(w.y <= u.y))
            continue;
        const Coord2f d = {w.x - u.x, w.y - u.y};
        const Coord2f p = {from.x, from.y};
        const Coord2f toGoal = {m_goal.x - from.x, m_goal.y - from.y};
        float tLine = 0.0f, tSegment = 0.0f;
        float s;
        // A hit beyond w is pulled back to w by the Min, while one before u falls to the blend
        // below.
        if (MathIntersectLines2(p, toGoal, u, d, &tLine, &tSegment) && tSegment >= 0.0f) {
            s = Min(tSegment, 1.0f);
        } else {
            const float length2 = d.x * d.x + d.y * d.y;
            if (length2 > 0.0f) {
                // Both points are projected onto the segment and held to its ends. Projections at
                // 0.2 for the parent and 1 for the goal give s = 0.9 * 0.2 + 0.1 * 1 = 0.28.
                const float fromParent = Clamp01(((p.x - u.x) * d.x + (p.y - u.y) * d.y) / length2);
                const float fromGoal = Clamp01(((m_goal.x - u.x) * d.x + (m_goal.y - u.y) * d.y) / length2);
                s = PARENT_WEIGHT * fromParent + GOAL_WEIGHT * fromGoal;
            } else {
                // A portal stretch without length has just one point, u, and no length to divide
                // by.
                s = 0.0f;
            }
        }
        Relax(from, {u.x + s * d.x, u.y + s * d.y, pair->plane, n});
    }
}

// Offers one way into a trapezoid and keeps it if it is no worse than the one known. There is a
// single node per trapezoid, so accepting a way overwrites the entry point, cost and parent of the
// former one.
void CRouteSearch::Relax(const PathNode& from, const PathPoint& entry) {
    const float cost = from.cost + FastLength(entry.x - from.x, entry.y - from.y);
    const PathTrapezoid& n = *entry.trapezoid;
    // The estimate runs from the goal to the nearer of the horizontal edges, each taken at the
    // goal's x held to the edge. For a goal at (50, 50) and edges from x 0 to 100 at y 0 and 80,
    // the distances are 50 and 30, so it is 30.
    const float bottomX = Clamp(m_goal.x, n.bottomLeftX, n.bottomRightX);
    const float topX = Clamp(m_goal.x, n.topLeftX, n.topRightX);
    float estimate = Min(FastLength(m_goal.x - bottomX, m_goal.y - n.bottomY),
                         FastLength(m_goal.x - topX, m_goal.y - n.topY));
    // A trapezoid level with the goal gets a slight advantage, which settles near ties in its
    // favour.
    if (n.bottomY <= m_goal.y && m_goal.y <= n.topY)
        estimate -= 0.01f;
    // Only the way covered so far counts against the limit, not the estimate. A cost equal to the
    // limit is refused as well.
    if (!(m_maxDistance > cost))
        return;
    // Negated, so that the cheapest way has the greatest priority.
    const float priority = -(cost + estimate);
    PathNode* node = m_path->nodeTable[n.id];
    if (!node) {
        node = new (POOL_ALLOC(m_path->nodePool, sizeof(PathNode))) PathNode();
        m_path->nodeTable[n.id] = node;
        m_path->visited.Add(node);
    } else {
        // Equal priority replaces the known way. Both callers skip closed trapezoids, so a node
        // found here is still waiting in the queue.
        if (priority < node->priority.Priority())
            return;
        // Must leave the queue before its priority changes, because the queue is ordered by it; it
        // is inserted afresh below.
        if (node->priority.IsLinked())
            m_path->queue.Remove(node);
    }
    node->closed = 0;
    node->cost = cost;
    node->priority.SetPriority(priority);
    node->x = entry.x;
    node->y = entry.y;
    node->plane = entry.plane;
    node->trapezoid = entry.trapezoid;
    // The parent is const for the expansion only; CFunnel::Run later rewrites these links.
    node->parent = const_cast<PathNode*>(&from);
    m_path->queue.Insert(node);
}

// Empties the queue first so that no freed node is still linked in it. Only the table slots of
// visited nodes are reset, which spares a pass over the whole table and leaves it all null for the
// next search.
void CRouteSearch::CleanUp() {
    m_path->queue.Clear();
    for (PathNode* const node : m_path->visited) {
        // Has to come before the destructor, since the slot is found through the node.
        m_path->nodeTable[node->trapezoid->id] = nullptr;
        node->~PathNode();
        m_path->nodePool.Free(node);
    }
    m_path->visited.Clear();
}

// ---------------------------------------------------------------------------
// The funnel

// A funnel point with the number of crossings pending when it was set.
struct FunnelPoint {
    PathPoint point;
    uint32_t crossings;
};

// Keeps an apex and the left and right limits of what can be seen from it, and narrows them at
// each edge of the corridor. When they cross, a limit becomes the next corner and the walk resumes
// from there. It needs the nodes and table of the search that found the route, so it must run
// while that search is alive, and only once per chain because Run reverses the links.
class CFunnel {
public:
    CFunnel(PathState* path, const PathPoint& start, const PathPoint& goal, uint32_t maxCount, MapPoint out[])
        : m_path(path), m_start(start), m_goal(goal), m_out(out), m_maxCount(maxCount) {}

    // Walks the chain that ends in final; the points written.
    uint32_t Run(PathNode* final);

private:
    bool NextCrossing(const PathNode& h, Coord2f* left, Coord2f* right);
    PathNode* Update(PathNode* h, const Coord2f& newLeft, const Coord2f& newRight, PathTrapezoid* n);
    PathNode* MoveApex(const FunnelPoint& to, bool keepNode, PathNode* h);
    void EmitSegment(const PathPoint& to);
    void Emit(float x, float y, uint32_t plane, const PathTrapezoid* trapezoid);

    PathState* m_path;
    PathPoint m_start;
    PathPoint m_goal;
    MapPoint* m_out;
    uint32_t m_maxCount;
    uint32_t m_count = 0;

    FunnelPoint m_apex = {};
    FunnelPoint m_left = {};
    FunnelPoint m_right = {};
    Coord2f m_leftVector = {};
    Coord2f m_rightVector = {};
    // The plane of the trapezoid being entered; limits set by Update are placed on it.
    uint32_t m_plane = 0;
    // Infinity keeps the first point from being taken for a repeat.
    float m_lastX = std::numeric_limits<float>::infinity();
    float m_lastY = std::numeric_limits<float>::infinity();
    uint32_t m_lastPlane = PATH_NONE;
};

bool IsZero(const Coord2f& v) {
    return v.x == 0.0f && v.y == 0.0f;
}

// The sign of a x b with a tolerance: 0 for nearly parallel vectors, else
// the product itself.
float Cross(const Coord2f& a, const Coord2f& b) {
    // A zero vector means that side has no limit yet. The result 0 passes both the >= and the <=
    // test in Update, so the first edge after a new apex sets both sides.
    if (IsZero(a) || IsZero(b))
        return 0.0f;
    const float product = a.x * b.y - a.y * b.x;
    const float magnitude = product < 0.0f ? -product : product;
    if (magnitude < 0.01f)
        return 0.0f;
    if (magnitude >= 1.0f)
        return product;
    // Products between 0.01 and 1 are judged by the angle instead, as their size depends on the
    // lengths. For (10, 0) and (30, 0.05) the product is 0.5 but the sine about 0.0017, so they
    // count as parallel; (0.5, 0) and (0.5, 1) also give 0.5, with a sine near 0.9, and keep it.
    Coord2f ua, ub;
    MathGetNormalized2(&ua, a);
    MathGetNormalized2(&ub, b);
    const float unit = ua.x * ub.y - ua.y * ub.x;
    return (unit >= -0.01f && unit <= 0.01f) ? 0.0f : product;
}

bool SamePlace(const PathPoint& a, const PathPoint& b) {
    return a.x == b.x && a.y == b.y;
}

uint32_t CFunnel::Run(PathNode* final) {
    // Turn the chain round: each node then names the next one.
    PathNode* next = nullptr;
    // The search links each node to the one before it. After this loop parent leads from the start
    // towards final, whose own parent is null.
    for (PathNode* node = final; node;) {
        PathNode* const previous = node->parent;
        node->parent = next;
        next = node;
        node = previous;
    }
    m_path->crossings.Clear();
    m_apex = m_left = m_right = {m_start, 0};
    m_plane = m_start.plane;
    PathNode* h = m_path->nodeTable[m_start.trapezoid->id];
    for (uint32_t step = 0;; ++step) {
        // Each new apex can send the walk back to an earlier node, so the number of steps is
        // bounded. The points written up to then are still returned. The coordinates are logged as
        // bit patterns, which keeps them exact.
        if (step == PATH_FUNNEL_STEPS) {
            if (IPathMayLog()) {
                LogPrint(2, u"PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", MapIdForLog(),
                         std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y),
                         m_start.plane, std::bit_cast<uint32_t>(m_goal.x), std::bit_cast<uint32_t>(m_goal.y),
                         m_goal.plane);
            }
            break;
        }
        // While nodes remain, the funnel is taken through the next edge; Update answers with the
        // node to go on from, which may lie further back.
        if (h->parent && h != final) {
            Coord2f left, right;
            if (!NextCrossing(*h, &left, &right)) {
                if (IPathMayLog())
                    LogPrint(2, u"Next pathing trapezoid not found");
                break;
            }
            h = Update(h, left, right, h->parent->trapezoid);
            continue;
        }
        // The corridor is used up and the goal is tested like a last edge without width. With a
        // left limit of (-10, 100) and the goal at (-50, 100) from the apex, the product is -4000:
        // the goal lies left of the limit, so the route has to bend at the left point first.
        const Coord2f d = {m_goal.x - m_apex.point.x, m_goal.y - m_apex.point.y};
        if (Cross(d, m_leftVector) < 0.0f) {
            // Both limits start again from the new apex.
            m_right = m_left;
            h = MoveApex(m_left, false, h);
        } else if (Cross(d, m_rightVector) > 0.0f) {
            m_left = m_right;
            h = MoveApex(m_right, false, h);
        } else {
            EmitSegment(m_goal);
            break;
        }
    }
    m_path->crossings.Clear();
    return m_count;
}

// The edge or portal from h's trapezoid into the next one, as the left and
// right ends seen from the way in; a portal also becomes a pending crossing.
bool CFunnel::NextCrossing(const PathNode& h, Coord2f* left, Coord2f* right) {
    const PathTrapezoid& t = *h.trapezoid;
    PathTrapezoid* const n = h.parent->trapezoid;
    // Going up, left is the smaller x; going down, below, it is the greater one, so Min and Max
    // change places.
    if (n == t.above[0] || n == t.above[1]) {
        *left = {Max(t.topLeftX, n->bottomLeftX), t.topY};
        *right = {Min(t.topRightX, n->bottomRightX), t.topY};
        return true;
    }
    if (n == t.below[0] || n == t.below[1]) {
        *left = {Min(t.bottomRightX, n->topRightX), t.bottomY};
        *right = {Max(t.bottomLeftX, n->topLeftX), t.bottomY};
        return true;
    }
    // The trapezoids are not neighbours in one plane, so a portal must join them: the one whose
    // pair lists n.
    for (const bool leftSide : {false, true}) {
        const PathPortal* const portal =
            IPathPortal(m_path, h.plane, leftSide ? t.portalLeft : t.portalRight);
        if (!portal || !portal->pair)
            continue;
        const PathPortal& pair = *portal->pair;
        bool holds = false;
        for (uint32_t i = 0; i < pair.trapezoidCount && !holds; ++i)
            holds = pair.trapezoids[i] == n;
        if (!holds)
            continue;
        Coord2f u, w;
        IPortalOverlap(t, *n, leftSide, &u, &w);
        // Set before Update runs, so that limits taken from this portal already belong to the
        // plane behind it.
        m_plane = portal->targetPlane;
        // Added before Update counts the pending crossings, so a limit on this portal includes the
        // portal itself. For the first portal the count is 1, and making that limit the apex still
        // writes the crossing.
        m_path->crossings.Add({u.x, u.y, w.x - u.x, w.y - u.y, m_plane, n});
        *left = leftSide ? w : u;
        *right = leftSide ? u : w;
        return true;
    }
    // The chain cannot be followed here; Run stops and returns what it has written.
    return false;
}

PathNode* CFunnel::Update(PathNode* h, const Coord2f& newLeft, const Coord2f& newRight, PathTrapezoid* n) {
    const PathPoint& apex = m_apex.point;
    const Coord2f qL = {newLeft.x - apex.x, newLeft.y - apex.y};
    const Coord2f qR = {newRight.x - apex.x, newRight.y - apex.y};
    const uint32_t pending = m_path->crossings.Count();
    FunnelPoint left = m_left;
    FunnelPoint right = m_right;
    // A side moves only when the new end lies on or inside the old limit. Against a left limit of
    // (-10, 100), an end at (-5, 200) gives 1500 and narrows the funnel, while (-50, 200) gives
    // -3000 and leaves it alone.
    if (Cross(qL, m_leftVector) >= 0.0f)
        left = {{newLeft.x, newLeft.y, m_plane, n}, pending};
    if (Cross(qR, m_rightVector) <= 0.0f)
        right = {{newRight.x, newRight.y, m_plane, n}, pending};
    const Coord2f leftVector = {left.point.x - apex.x, left.point.y - apex.y};
    const Coord2f rightVector = {right.point.x - apex.x, right.point.y - apex.y};
    // A positive product means the left limit has passed the right one. A funnel that has no left
    // limit yet cannot close.
    if (!IsZero(m_leftVector) && Cross(leftVector, rightVector) > 0.0f) {
        const bool leftMoved = !SamePlace(left.point, m_left.point);
        const bool rightMoved = !SamePlace(right.point, m_right.point);
        // When both ends moved, the nearer of the new ends decides which side's former limit
        // becomes the apex. The node is kept, so the same edge is measured again from there.
        if (leftMoved && rightMoved) {
            const float toRight = rightVector.x * rightVector.x + rightVector.y * rightVector.y;
            const float toLeft = leftVector.x * leftVector.x + leftVector.y * leftVector.y;
            return MoveApex(toRight <= toLeft ? m_right : m_left, true, h);
        }
        // The left end alone swung past the right limit, so the way bends round the right point;
        // the other case mirrors this.
        if (leftMoved) {
            m_left = m_right;
            return MoveApex(m_right, false, h);
        }
        m_right = m_left;
        return MoveApex(m_left, false, h);
    }
    // The fields are written only when the funnel stayed open; the branches above need the former
    // limits.
    m_left = left;
    m_right = right;
    m_leftVector = leftVector;
    m_rightVector = rightVector;
    return h->parent;
}

// The funnel closed on a side: its point becomes the apex, the crossings
// set after it are dropped and the way to it is written.
PathNode* CFunnel::MoveApex(const FunnelPoint& to, bool keepNode, PathNode* h) {
    const FunnelPoint apex = to;
    // Crossings beyond the corner are met again when the walk resumes, and would otherwise be
    // written twice. A corner set with 1 pending out of 3 drops the last two.
    if (apex.crossings < m_path->crossings.Count())
        m_path->crossings.Shrink(apex.crossings);
    // Has to run before m_apex changes, because the segment starts at the old apex.
    EmitSegment(apex.point);
    m_apex = apex;
    m_plane = apex.point.plane;
    m_leftVector = {0.0f, 0.0f};
    m_rightVector = {0.0f, 0.0f};
    if (keepNode)
        return h;
    // Goes back to the trapezoid entered at the corner. The lookup works because each trapezoid
    // has one node and the search has not been cleaned up yet.
    return m_path->nodeTable[apex.point.trapezoid->id];
}

void CFunnel::EmitSegment(const PathPoint& to) {
    const PathPoint& from = m_apex.point;
    const Coord2f line = {to.x - from.x, to.y - from.y};
    // Each pending portal gets a point where the straight line passes it. A portal from (100, 200)
    // down to (100, 100) and a line from (0, 150) to (200, 130) give u = 0.6 and the point (100,
    // 140).
    for (const PathCrossing& crossing : m_path->crossings) {
        float x = crossing.x, y = crossing.y;
        if (crossing.dx != 0.0f || crossing.dy != 0.0f) {
            float s = 0.0f, u = 0.0f;
            if (!MathIntersectLines2({from.x, from.y}, line, {crossing.x, crossing.y},
                                     {crossing.dx, crossing.dy}, &s, &u))
                u = 0.0f;
            // Hits up to a hundredth past either end are kept as they are; further out, the
            // portal's nearer end is used. Without an intersection u is 0, which is the upper end.
            if (u > 1.01f) {
                x = crossing.x + crossing.dx;
                y = crossing.y + crossing.dy;
            } else if (u >= -0.01f) {
                x = crossing.x + u * crossing.dx;
                y = crossing.y + u * crossing.dy;
            }
        }
        Emit(x, y, crossing.plane, crossing.trapezoid);
    }
    m_path->crossings.Clear();
    Emit(to.x, to.y, to.plane, to.trapezoid);
}

void CFunnel::Emit(float x, float y, uint32_t plane, const PathTrapezoid* trapezoid) {
    // The plane is compared too, since a portal crossing may change it without moving the point.
    if (x == m_lastX && y == m_lastY && plane == m_lastPlane)
        return;
    m_lastX = x;
    m_lastY = y;
    m_lastPlane = plane;
    // Once the array is full, further points are dropped and the route ends early.
    if (m_count >= m_maxCount)
        return;
    const MapPoint point = {x, y, plane, trapezoid ? trapezoid->id : PATH_NONE};
    // A point at the same place on another plane replaces the one before it, so the array holds
    // one entry there, with the later plane.
    if (m_count && m_out[m_count - 1].x == x && m_out[m_count - 1].y == y)
        m_out[m_count - 1] = point;
    else
        m_out[m_count++] = point;
}

} // namespace

// Writes nothing when the start has no trapezoid and a single point when both ends share one.
// Otherwise it searches and pulls the route tight, or walks straight if the search does not get
// there. maxDistance limits both the search and that walk.
void PathFindRoute(PathState* path, const MapPoint& start, const MapPoint& goal, float maxDistance,
                   uint32_t maxCount, uint32_t* pathCount, MapPoint pathArray[]) {
    ASSERTMSG(path, "path");
    ASSERTMSG(maxCount, "maxCount");
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    PathTrapezoid* const startTrapezoid = IPathFindBufferTrapezoid(path, start);
    if (!startTrapezoid)
        return;
    MapPoint snapped;
    PathTrapezoid* const goalTrapezoid = const_cast<PathTrapezoid*>(PathLocateAndSnap(path, goal, &snapped));
    // A trapezoid is convex, so the straight line to the snapped goal stays inside it.
    if (goalTrapezoid == startTrapezoid) {
        pathArray[0] = snapped;
        *pathCount = 1;
        return;
    }
    const PathPoint from = {start.x, start.y, start.plane, startTrapezoid};
    PathPoint to = {snapped.x, snapped.y, snapped.plane, goalTrapezoid};
    {
        // The block keeps the search alive while the funnel reads its nodes, and ends it before
        // the straight walk below.
        CRouteSearch search(path, to, maxDistance);
        search.Start(from);
        PathNode* final = search.Run();
        if (!final) {
            PathNode* const nearest = search.Nearest();
            // The goal's own trapezoid was not reached, but one covering the same x and y was, for
            // instance on another plane. The route then ends there, on that trapezoid's plane.
            if (nearest && IPathPointInTrapezoid(to.x, to.y, *nearest->trapezoid)) {
                to.plane = nearest->plane;
                to.trapezoid = nearest->trapezoid;
                final = nearest;
            }
        }
        if (final) {
            CFunnel funnel(path, from, to, maxCount, pathArray);
            *pathCount = funnel.Run(final);
            return;
        }
    }
    // Out of reach: a straight walk towards the goal as far as it goes.
    float dx = goal.x - start.x;
    float dy = goal.y - start.y;
    float scale = dx * dx + dy * dy;
    // Makes the direction a unit vector: from (0, 0) to (30, 40) the scale goes from 2500 to 0.02,
    // giving (0.6, 0.8). A goal at the start gives a zero direction instead of a division by zero.
    if (scale >= std::numeric_limits<float>::min()) {
        MathReciprocalSqrt(&scale);
        dx = dx * scale;
        dy = dy * scale;
    } else {
        dx = dy = 0.0f;
    }
    PathWalkDirection(path, start, {dx, dy}, maxDistance, PATH_WALK_STOP, maxCount, pathCount, pathArray);
}
