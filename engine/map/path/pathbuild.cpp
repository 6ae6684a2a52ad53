// The path map build: one plane's trapezoidal decomposition, from its
// boundary segments to its ten chunks.
//
// Order of a point: P lies above Q when P.y > Q.y, or on equal y when
// P.x > Q.x, so no two vertices share a height and every trapezoid has one
// top and one bottom vertex; a trapezoid between two vertices of equal y has
// zero height and is removed once every segment is in. Map data put many
// vertices nearly level, so the walks between neighbours treat heights
// within 0.01 as level and order such points by x.
//
// Each segment is clipped by the path BSP first, so the decomposition's
// segments meet only at vertices or end on one another; a proper crossing
// gives the later segment a vertex there.
//
// Everything a plane allocates comes from the builder's pools and arrays
// and is freed before PathMapBuild returns; only the portal extents live
// on, in the table the caller shares between planes.

#include "engine/map/path/pathbuild.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/pool.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathint.h"
#include "engine/map/services/mapchunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr double TOLERANCE = 0.01;
constexpr double INF = std::numeric_limits<double>::infinity();
// Map coordinates stay far inside this; beyond it products of coordinates
// would lose the precision the side tests need.
constexpr double COORD_LIMIT = 16777216.0;
// A portal's run is counted in ten bits by the servers' copy of the data.
constexpr uint32_t PORTAL_TRAPEZOID_LIMIT = 1024;

enum : uint8_t {
    TAG_COUNTS = 0,
    TAG_VERTICES = 1,
    TAG_TRAPEZOIDS = 2,
    TAG_ROOT = 3,
    TAG_X_NODES = 4,
    TAG_Y_NODES = 5,
    TAG_SINK_NODES = 6,
    TAG_PORTALS = 9,
    TAG_REFERENCES = 10,
    TAG_SEEDS = 11,
};

enum : uint8_t {
    NODE_KEPT = 0x1,
    NODE_DEAD = 0x2,
    NODE_QUEUED = 0x4,
    NODE_NUMBERED = 0x8,
    NODE_VISITED = 0x10,
};

enum : uint32_t {
    SIDE_LEFT = 0, // trapezoids whose right segment is the portal
    SIDE_RIGHT = 1,
    SIDES = 2,
};

} // namespace

namespace IPath {

struct CVertex {
    THashLink link;
    double x, y;
    uint32_t index;
};

// A piece of an input segment between two of its split points.
struct SubSegment {
    PathPoint2d start, end, vector;
    uint16_t plane;
    uint16_t portal;
};

namespace IBuild {

struct QueryNodeContainer;

struct Trapezoid {
    uint32_t id;
    uint32_t index;
    Trapezoid* above[2];
    Trapezoid* below[2];
    uint16_t leftTag, rightTag;
    const SubSegment* left;
    const SubSegment* right;
    double topLeftX, topRightX;
    PathPoint2d top;
    double bottomLeftX, bottomRightX;
    PathPoint2d bottom;
    QueryNodeContainer* sink;
    TLink link;
};

struct QueryNodeContainer {
    uint32_t type;
    uint8_t flags;
    uint32_t id;
    uint32_t number;
    SubSegment segment;
    PathPoint2d point;
    Trapezoid* trapezoid;
    QueryNodeContainer* child[2];
};

struct TrapezoidTag {
    Trapezoid* trapezoid;
    TrapezoidTag* next;
};

} // namespace IBuild
} // namespace IPath

using IPath::CVertex;
using IPath::SubSegment;
using IPath::IBuild::QueryNodeContainer;
using IPath::IBuild::Trapezoid;
using IPath::IBuild::TrapezoidTag;
using Node = QueryNodeContainer;

namespace {

struct PortalSide {
    uint32_t count;
    TrapezoidTag* list;
    uint32_t first;
};

struct WorkPortal {
    uint16_t targetPlane;
    uint16_t pairId;
    uint8_t flags;
    PortalSide side[SIDES];
};

struct Builder {
    uint32_t mapIndex = 0;
    Node* root = nullptr;
    CPool nodePool;
    uint32_t nodeCount = 0;
    CPool trapezoidPool;
    LIST_DECLARE(Trapezoid, link) trapezoids;
    uint32_t trapezoidCount = 0;
    CPool tagPool;
    CPool vertexPool;
    HASH_DECLARE(CVertex, link) vertexTable;
    TArray<CVertex*> vertices{1024};
    // Sub-segments are pooled rather than kept in one array sized ahead:
    // crossings can split a segment any number of times, and X nodes and
    // trapezoids point at them.
    CPool subsegmentPool;
    TArray<PathBuildSeed> seeds{16};
    TArray<WorkPortal> portals{16};
    TArray<Trapezoid*> references{64};
    TArray<PathBspSplit> splits{16};
    TArray<Trapezoid*> crossed{64};
    TArray<Trapezoid*> lefts{64};
    TArray<Trapezoid*> rights{64};
    TArray<Node*> stack{64};
    TArray<Trapezoid*> floodStack{64};
    TArray<Node*> xNodes{64};
    TArray<Node*> yNodes{64};
    TArray<Node*> sinkNodes{64};
    uint32_t pass = 0;
    bool failed = false;
};

// ---------------------------------------------------------------------------
// Points and segments

bool IsLevel(double a, double b) {
    return std::abs(a - b) <= TOLERANCE;
}

bool SamePoint(const PathPoint2d& a, const PathPoint2d& b) {
    return a.x == b.x && a.y == b.y;
}

double Quantise(double v) {
    return std::trunc(v / TOLERANCE) * TOLERANCE;
}

// The x of a segment at height y.
double SegmentX(const SubSegment& s, double y) {
    if (y == s.start.y)
        return s.start.x;
    if (y == s.end.y)
        return s.end.x;
    ASSERTMSG(s.vector.y != 0, "segment.vector.y");
    return s.start.x + (y - s.start.y) / s.vector.y * s.vector.x;
}

// A corner of a trapezoid on a side bounded by s (null: unbounded) at the
// height of its top or bottom point; a segment no higher than the
// tolerance gives the point's own x.
double CornerX(const SubSegment* s, const PathPoint2d& point, double unbounded) {
    if (!s)
        return unbounded;
    if (std::abs(s->start.y - s->end.y) <= TOLERANCE)
        return point.x;
    return SegmentX(*s, point.y);
}

// Negative when p lies left of the downward segment s.
double SideOf(const PathPoint2d& p, const SubSegment& s) {
    return (p.y - s.start.y) * s.vector.x - (p.x - s.start.x) * s.vector.y;
}

// ---------------------------------------------------------------------------
// Vertices

uint32_t VertexHash(double x, double y) {
    uint8_t bytes[16];
    uint64_t bits[2];
    memcpy(&bits[0], &x, 8);
    memcpy(&bits[1], &y, 8);
    for (uint32_t i = 0; i < 16; ++i)
        bytes[i] = (uint8_t)(bits[i / 8] >> (8 * (i % 8)));
    return HashBytes(bytes, sizeof(bytes));
}

CVertex* FindVertex(const Builder& b, const PathPoint2d& p) {
    const double x = Quantise(p.x);
    const double y = Quantise(p.y);
    return b.vertexTable.Find(VertexHash(x, y), [&](const CVertex& v) { return v.x == x && v.y == y; });
}

void AddVertex(Builder* b, const PathPoint2d& p) {
    if (FindVertex(*b, p))
        return;
    CVertex* const v = new (POOL_ALLOC(b->vertexPool, sizeof(CVertex))) CVertex();
    v->x = Quantise(p.x);
    v->y = Quantise(p.y);
    v->index = b->vertices.Count();
    b->vertices.Add(v);
    b->vertexTable.Insert(v, VertexHash(v->x, v->y));
}

// ---------------------------------------------------------------------------
// Trapezoids and nodes

Node* NewNode(Builder* b, uint32_t type) {
    Node* const node = (Node*)POOL_ALLOC(b->nodePool, sizeof(Node));
    memset((void*)node, 0, sizeof(Node));
    node->type = type;
    node->id = ++b->nodeCount;
    return node;
}

Trapezoid* NewTrapezoid(Builder* b, const SubSegment* left, const SubSegment* right, const PathPoint2d& top,
                        const PathPoint2d& bottom) {
    Trapezoid* const t = new (POOL_ALLOC(b->trapezoidPool, sizeof(Trapezoid))) Trapezoid();
    t->id = ++b->trapezoidCount;
    t->index = PATH_NONE;
    t->above[0] = t->above[1] = t->below[0] = t->below[1] = nullptr;
    t->leftTag = t->rightTag = PATH_NO_PORTAL;
    t->left = left;
    t->right = right;
    t->top = top;
    t->bottom = bottom;
    t->topLeftX = CornerX(left, top, -INF);
    t->topRightX = CornerX(right, top, INF);
    t->bottomLeftX = CornerX(left, bottom, -INF);
    t->bottomRightX = CornerX(right, bottom, INF);
    t->sink = NewNode(b, SINK_NODE);
    t->sink->trapezoid = t;
    b->trapezoids.Link(t);
    return t;
}

void DeleteTrapezoid(Builder* b, Trapezoid* t) {
    b->trapezoids.Unlink(t);
    t->~Trapezoid();
    b->trapezoidPool.Free(t);
}

// A duplicate second link goes; a lone second link moves to the first place.
void Normalise(Trapezoid* links[2]) {
    if (links[1] == links[0])
        links[1] = nullptr;
    if (!links[0]) {
        links[0] = links[1];
        links[1] = nullptr;
    }
}

void ReplaceLink(Trapezoid* links[2], const Trapezoid* from, Trapezoid* to) {
    for (int i = 0; i < 2; ++i) {
        if (links[i] == from)
            links[i] = to;
    }
    Normalise(links);
}

bool HasLink(Trapezoid* const links[2], const Trapezoid* t) {
    return t && (links[0] == t || links[1] == t);
}

// Point location: the trapezoid under p, or null past a cut-off branch.
Trapezoid* Locate(const Builder& b, const PathPoint2d& p) {
    const Node* node = b.root;
    while (node) {
        switch (node->type) {
        case SINK_NODE:
            return node->trapezoid;
        case Y_NODE: {
            const PathPoint2d& q = node->point;
            node = (p.y > q.y || (p.y == q.y && q.x <= p.x)) ? node->child[0] : node->child[1];
            break;
        }
        case X_NODE:
            node = SideOf(p, node->segment) <= 0 ? node->child[0] : node->child[1];
            break;
        default:
            ASSERT_SWITCH_DEFAULT(node->type);
        }
    }
    return nullptr;
}

// Cuts t at p into an upper and a lower piece; t's sink becomes the Y node
// that tells them apart.
void SplitHorizontally(Builder* b, Trapezoid* t, const PathPoint2d& p, Trapezoid** upperOut,
                       Trapezoid** lowerOut) {
    Trapezoid* const upper = NewTrapezoid(b, t->left, t->right, t->top, p);
    Trapezoid* const lower = NewTrapezoid(b, t->left, t->right, p, t->bottom);
    upper->leftTag = lower->leftTag = t->leftTag;
    upper->rightTag = lower->rightTag = t->rightTag;
    upper->above[0] = t->above[0];
    upper->above[1] = t->above[1];
    upper->below[0] = lower;
    lower->above[0] = upper;
    lower->below[0] = t->below[0];
    lower->below[1] = t->below[1];
    for (Trapezoid* a : {t->above[0], t->above[1]}) {
        if (a)
            ReplaceLink(a->below, t, upper);
    }
    for (Trapezoid* d : {t->below[0], t->below[1]}) {
        if (d)
            ReplaceLink(d->above, t, lower);
    }
    Node* const node = t->sink;
    node->type = Y_NODE;
    node->point = p;
    node->trapezoid = nullptr;
    node->child[0] = upper->sink;
    node->child[1] = lower->sink;
    DeleteTrapezoid(b, t);
    if (upperOut)
        *upperOut = upper;
    if (lowerOut)
        *lowerOut = lower;
}

// ---------------------------------------------------------------------------
// Walking to a sub-segment's ends

// Whether s crosses the horizontal edge at height of vertex v between x
// values left and right.
bool CrossesEdge(const SubSegment& s, const PathPoint2d& v, double left, double right) {
    if (IsLevel(s.start.y, s.end.y))
        return false;
    const double c = v.y;
    const bool startAbove = IsLevel(s.start.y, c) ? s.start.x > v.x : s.start.y >= c;
    const bool endBelow = IsLevel(s.end.y, c) ? s.end.x < v.x : s.end.y <= c;
    if (!startAbove || !endBelow || !std::isfinite(c))
        return false;
    const double x = SegmentX(s, c);
    return x >= left - TOLERANCE && x <= right + TOLERANCE;
}

bool CrossesBottom(const SubSegment& s, const Trapezoid& t) {
    return CrossesEdge(s, t.bottom, t.bottomLeftX, t.bottomRightX);
}

bool CrossesTop(const SubSegment& s, const Trapezoid& t) {
    return CrossesEdge(s, t.top, t.topLeftX, t.topRightX);
}

bool StartsInside(const SubSegment& s, const Trapezoid& t) {
    const PathPoint2d& p = s.start;
    if (!(p.y < t.top.y))
        return false;
    const bool aboveBottom = IsLevel(p.y, t.bottom.y) ? t.bottom.x <= p.x : p.y >= t.bottom.y;
    if (!aboveBottom)
        return false;
    if (t.left && SideOf(p, *t.left) < 0)
        return false;
    return !(t.right && SideOf(p, *t.right) > 0);
}

Trapezoid* ChooseAbove(const SubSegment& s, const Trapezoid& t) {
    Trapezoid* const a0 = t.above[0];
    Trapezoid* const a1 = t.above[1];
    if (!a0)
        return nullptr;
    if (!a1)
        return (CrossesBottom(s, *a0) || CrossesTop(s, *a0) || StartsInside(s, *a0)) ? a0 : nullptr;
    if (CrossesBottom(s, *a0))
        return a0;
    if (CrossesBottom(s, *a1))
        return a1;
    if (CrossesTop(s, *a0))
        return a0;
    if (CrossesTop(s, *a1))
        return a1;
    if (StartsInside(s, *a0))
        return a0;
    return StartsInside(s, *a1) ? a1 : nullptr;
}

Trapezoid* ChooseBelow(const SubSegment& s, const Trapezoid& t) {
    Trapezoid* const d0 = t.below[0];
    Trapezoid* const d1 = t.below[1];
    if (!d0)
        return nullptr;
    if (!d1)
        return (CrossesBottom(s, *d0) || CrossesTop(s, *d0) || StartsInside(s, *d0)) ? d0 : nullptr;
    if (CrossesTop(s, *d0))
        return d0;
    if (CrossesTop(s, *d1))
        return d1;
    if (CrossesBottom(s, *d0))
        return d0;
    if (CrossesBottom(s, *d1))
        return d1;
    if (StartsInside(s, *d0))
        return d0;
    return StartsInside(s, *d1) ? d1 : nullptr;
}

// The walks stop after as many steps as there are trapezoids: a walk that
// long has gone round in circles.
Trapezoid* FindUpper(Builder* b, const SubSegment& s) {
    const PathPoint2d probe = {s.start.x + 0.1 * s.vector.x, s.start.y + 0.1 * s.vector.y};
    Trapezoid* t = Locate(*b, probe);
    ASSERTMSG(t, "trapezoid");
    for (uint32_t steps = 0; steps <= b->trapezoidCount; ++steps) {
        Trapezoid* const next = ChooseAbove(s, *t);
        if (!next)
            break;
        const bool above =
            IsLevel(s.start.y, next->bottom.y) ? s.start.x > next->bottom.x : next->bottom.y <= s.start.y;
        if (!above)
            break;
        t = next;
    }
    return t;
}

Trapezoid* FindLower(Builder* b, const SubSegment& s) {
    const PathPoint2d probe = {s.end.x - 0.1 * s.vector.x, s.end.y - 0.1 * s.vector.y};
    Trapezoid* t = Locate(*b, probe);
    ASSERTMSG(t, "trapezoid");
    for (uint32_t steps = 0; steps <= b->trapezoidCount; ++steps) {
        Trapezoid* const next = ChooseBelow(s, *t);
        if (!next)
            break;
        const bool below = IsLevel(s.end.y, next->top.y) ? s.end.x < next->top.x : s.end.y <= next->top.y;
        if (!below)
            break;
        t = next;
    }
    return t;
}

// ---------------------------------------------------------------------------
// Threading a sub-segment through the trapezoids it crosses

bool IsTopReal(const Trapezoid& t) {
    return std::abs(t.topRightX - t.topLeftX) > TOLERANCE;
}

bool IsBottomReal(const Trapezoid& t) {
    return std::abs(t.bottomRightX - t.bottomLeftX) > TOLERANCE;
}

// Links between the pieces of two consecutive crossed trapezoids, lower O
// and upper N, and the outer neighbours beside them.
void LinkPair(Trapezoid* o, Trapezoid* n, Trapezoid* lo, Trapezoid* ro, Trapezoid* ln, Trapezoid* rn) {
    if (!o->above[1] || n == o->above[0]) {
        lo->above[0] = ln;
        ro->above[0] = rn;
        ro->above[1] = o->above[1] != n ? o->above[1] : nullptr;
        if (ro->above[1])
            ReplaceLink(ro->above[1]->below, o, ro);
    } else {
        lo->above[0] = o->above[0];
        lo->above[1] = ln;
        ReplaceLink(o->above[0]->below, o, lo);
        ro->above[0] = rn;
    }
    Normalise(lo->above);
    Normalise(ro->above);
    if (!n->below[1] || o == n->below[0]) {
        ln->below[0] = lo;
        rn->below[0] = ro;
        rn->below[1] = n->below[1] != o ? n->below[1] : nullptr;
        if (rn->below[1])
            ReplaceLink(rn->below[1]->above, n, rn);
    } else {
        ln->below[0] = n->below[0];
        ln->below[1] = lo;
        ReplaceLink(n->below[0]->above, n, ln);
        rn->below[0] = ro;
    }
    Normalise(ln->below);
    Normalise(rn->below);
}

// The outer links on one end of the thread: across the top edge of the
// highest pieces (up) or the bottom edge of the lowest ones. A piece whose
// edge there has no width gets no neighbour across it.
void LinkEnd(Trapezoid* orig, Trapezoid* left, Trapezoid* right, bool up) {
    Trapezoid** const origOut = up ? orig->above : orig->below;
    Trapezoid** const leftOut = up ? left->above : left->below;
    Trapezoid** const rightOut = up ? right->above : right->below;
    const bool leftReal = up ? IsTopReal(*left) : IsBottomReal(*left);
    const bool rightReal = up ? IsTopReal(*right) : IsBottomReal(*right);
    Trapezoid* const n0 = origOut[0];
    Trapezoid* const n1 = origOut[1];
    if (leftReal && rightReal) {
        leftOut[0] = n0;
        rightOut[0] = n1 ? n1 : n0;
    } else if (leftReal) {
        leftOut[0] = n0;
        leftOut[1] = n1;
    } else if (rightReal) {
        rightOut[0] = n0;
        rightOut[1] = n1;
    }
    if (n1) {
        Trapezoid** const back0 = up ? n0->below : n0->above;
        Trapezoid** const back1 = up ? n1->below : n1->above;
        ReplaceLink(back0, orig, leftReal ? left : (rightReal ? right : nullptr));
        ReplaceLink(back1, orig, rightReal ? right : (leftReal ? left : nullptr));
    } else if (n0) {
        Trapezoid** const back = up ? n0->below : n0->above;
        if (back[1]) {
            if (back[0] == orig) {
                back[0] = leftReal ? left : nullptr;
            } else {
                ASSERTMSG(back[1] == orig, up ? "above->below[1] == orig" : "below->above[1] == orig");
                back[1] = rightReal ? right : nullptr;
            }
        } else {
            ASSERTMSG(back[0] == orig, up ? "above->below[0] == orig" : "below->above[0] == orig");
            back[0] = leftReal ? left : (rightReal ? right : nullptr);
            back[1] = leftReal && rightReal ? right : nullptr;
        }
        Normalise(back);
    }
    // A piece keeps only the neighbours that name it back.
    for (Trapezoid** out : {leftOut, rightOut}) {
        Trapezoid* const self = out == leftOut ? left : right;
        for (int i = 0; i < 2; ++i) {
            if (out[i] && !HasLink(up ? out[i]->below : out[i]->above, self))
                out[i] = nullptr;
        }
        Normalise(out);
    }
}

// Merges the upper piece into the lower one that shares both its segments.
void MergeInto(Builder* b, Trapezoid* lower, Trapezoid* upper) {
    lower->top = upper->top;
    lower->topLeftX = upper->topLeftX;
    lower->topRightX = upper->topRightX;
    lower->above[0] = upper->above[0];
    lower->above[1] = upper->above[1];
    for (Trapezoid* a : {upper->above[0], upper->above[1]}) {
        if (a)
            ReplaceLink(a->below, upper, lower);
    }
    upper->sink->flags |= NODE_DEAD;
    DeleteTrapezoid(b, upper);
}

// Collects the trapezoids the sub-segment crosses, from the lowest up to
// the one whose top is level with its start. Segments whose ends lie
// within the tolerance of one another, or of another segment, can leave
// the walk without a way up: the map data are at fault, and the plane
// fails with a line rather than the program.
bool CollectCrossed(Builder* b, const SubSegment* s, Trapezoid* lowest) {
    b->crossed.Clear();
    Trapezoid* t = lowest;
    b->crossed.Add(t);
    for (uint32_t steps = 0;; ++steps) {
        if (IsLevel(t->top.y, s->start.y) && t->top.x >= s->start.x)
            return true;
        if (!t->above[0] || steps > b->trapezoidCount) {
            LogPrintA(2, "Failure: segments too close to tell apart near (%f, %f) in path map %u", s->start.x,
                      s->start.y, b->mapIndex);
            return false;
        }
        t = (CrossesBottom(*s, *t->above[0]) || !t->above[1]) ? t->above[0] : t->above[1];
        b->crossed.Add(t);
    }
}

bool Thread(Builder* b, const SubSegment* s, Trapezoid* lowest) {
    if (!CollectCrossed(b, s, lowest))
        return false;
    const uint32_t count = b->crossed.Count();
    b->lefts.SetCount(count);
    b->rights.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        Trapezoid* const o = b->crossed[i];
        b->lefts[i] = NewTrapezoid(b, o->left, s, o->top, o->bottom);
        b->rights[i] = NewTrapezoid(b, s, o->right, o->top, o->bottom);
    }
    for (uint32_t i = 0; i + 1 < count; ++i)
        LinkPair(b->crossed[i], b->crossed[i + 1], b->lefts[i], b->rights[i], b->lefts[i + 1],
                 b->rights[i + 1]);
    LinkEnd(b->crossed[count - 1], b->lefts[count - 1], b->rights[count - 1], true);
    LinkEnd(b->crossed[0], b->lefts[0], b->rights[0], false);

    // The crossed trapezoids' sinks become X nodes; pieces that continue the
    // piece below them on the same two segments join it.
    Trapezoid* keptLeft = nullptr;
    Trapezoid* keptRight = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        Trapezoid* left = b->lefts[i];
        Trapezoid* right = b->rights[i];
        if (keptLeft && keptLeft->left == left->left) {
            MergeInto(b, keptLeft, left);
            left = keptLeft;
        }
        if (keptRight && keptRight->right == right->right) {
            MergeInto(b, keptRight, right);
            right = keptRight;
        }
        keptLeft = left;
        keptRight = right;
        Trapezoid* const o = b->crossed[i];
        Node* const node = o->sink;
        node->type = X_NODE;
        node->segment = *s;
        node->trapezoid = nullptr;
        node->child[0] = left->sink;
        node->child[1] = right->sink;
        DeleteTrapezoid(b, o);
    }
    return true;
}

bool InsertSubSegment(Builder* b, const SubSegment* s) {
    Trapezoid* upper = FindUpper(b, *s);
    if (!SamePoint(s->start, upper->top))
        SplitHorizontally(b, upper, s->start, nullptr, nullptr);
    Trapezoid* lower = FindLower(b, *s);
    if (!SamePoint(s->end, lower->bottom))
        SplitHorizontally(b, lower, s->end, &lower, nullptr);
    return Thread(b, s, lower);
}

// start + 1 * vector need not give end back in doubles: the segment's own
// ends are taken as they are, so that a wall meets the next one at exactly
// the vertex they share.
PathPoint2d PointAt(const PathBuildSegment& s, double t) {
    if (t == 0)
        return s.start;
    if (t == 1)
        return s.end;
    // A point on an earlier segment's end comes out of the sum an ulp off
    // it; on the grid it is that end again.
    return {PathBuildSnap(s.start.x + t * s.vector.x), PathBuildSnap(s.start.y + t * s.vector.y)};
}

bool InsertSegment(Builder* b, PathBsp* bsp, const PathBuildSegment& segment) {
    PathBuildSegment trimmed;
    b->splits.Clear();
    PathBspInsert(bsp, segment, &trimmed, &b->splits);
    // Every split point is a vertex of the block: those the BSP found on an
    // earlier segment's end are recomputed here and may truncate to a
    // neighbouring multiple of 0.01, and the X and Y nodes name their points
    // by vertex.
    for (const PathBspSplit& split : b->splits)
        AddVertex(b, PointAt(segment, split.t));
    // A stretch that lies on earlier segments is not inserted again: its
    // copy would pass through the vertices that later segments left on the
    // first one.
    for (uint32_t i = 0; i + 1 < b->splits.Count(); ++i) {
        if (b->splits[i].covered)
            continue;
        const PathPoint2d start = PointAt(segment, b->splits[i].t);
        const PathPoint2d end = PointAt(segment, b->splits[i + 1].t);
        if (SamePoint(start, end))
            continue;
        SubSegment* const s = (SubSegment*)POOL_ALLOC(b->subsegmentPool, sizeof(SubSegment));
        s->start = start;
        s->end = end;
        s->vector = {end.x - start.x, end.y - start.y};
        s->plane = segment.plane;
        s->portal = segment.portal;
        if (!InsertSubSegment(b, s))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Removing zero-height trapezoids

bool IsPortalSide(const SubSegment* s) {
    return s && s->portal != PATH_NO_PORTAL;
}

// Joining a zero-height trapezoid's neighbours across it loses nothing only
// when its top and bottom edges are one: beside a level wall they differ,
// and the trapezoid is the only passage past the wall's end, which the
// joined neighbours would open along the whole wall. One with a neighbour
// on one side only joins nothing.
bool IsRemovable(const Trapezoid& t) {
    if (t.top.y != t.bottom.y || t.above[1] || t.below[1] || IsPortalSide(t.left) || IsPortalSide(t.right))
        return false;
    const bool sameEdges = t.topLeftX == t.bottomLeftX && t.topRightX == t.bottomRightX;
    return sameEdges || !t.above[0] || !t.below[0];
}

bool IsRemovableSink(const Node* node) {
    return node && node->type == SINK_NODE && node->trapezoid && IsRemovable(*node->trapezoid);
}

Node* FirstKeptSink(Trapezoid* t, bool down) {
    for (; t; t = down ? t->below[0] : t->above[0]) {
        if (!IsRemovable(*t))
            return t->sink;
    }
    return nullptr;
}

void Unlink(Trapezoid* t) {
    Trapezoid* const a = t->above[0];
    Trapezoid* const d = t->below[0];
    if (a)
        ReplaceLink(a->below, t, d);
    if (d)
        ReplaceLink(d->above, t, a);
}

bool RemoveZeroHeightPass(Builder* b) {
    ++b->pass;
    TArray<Trapezoid*> removed(16);
    b->stack.Clear();
    b->stack.Add(b->root);
    b->root->number = b->pass;
    while (b->stack.Count()) {
        Node* const node = b->stack.Pop();
        if (node->type == SINK_NODE)
            continue;
        for (int i = 0; i < 2; ++i) {
            Node* child = node->child[i];
            if (IsRemovableSink(child)) {
                Trapezoid* const t = child->trapezoid;
                if (!(child->flags & NODE_QUEUED)) {
                    child->flags |= NODE_QUEUED;
                    removed.Add(t);
                }
                child = node->type == X_NODE ? nullptr : FirstKeptSink(t, i == 0);
                node->child[i] = child;
            }
            if (child && child->number != b->pass) {
                child->number = b->pass;
                b->stack.Add(child);
            }
        }
    }
    bool any = false;
    for (Trapezoid* t : removed) {
        if (t->sink == b->root)
            continue;
        Unlink(t);
        t->sink->flags |= NODE_DEAD;
        DeleteTrapezoid(b, t);
        any = true;
    }
    return any;
}

// ---------------------------------------------------------------------------
// Pruning what no seed reaches

void Flood(Builder* b, Trapezoid* from) {
    b->floodStack.Clear();
    if (from->sink->flags & NODE_KEPT)
        return;
    from->sink->flags |= NODE_KEPT;
    b->floodStack.Add(from);
    while (b->floodStack.Count()) {
        Trapezoid* const t = b->floodStack.Pop();
        for (Trapezoid* n : {t->above[0], t->above[1], t->below[0], t->below[1]}) {
            if (n && !(n->sink->flags & NODE_KEPT)) {
                n->sink->flags |= NODE_KEPT;
                b->floodStack.Add(n);
            }
        }
    }
}

// Depth first with an explicit stack: a node is dead when it is a sink no
// seed reached, or an inner node whose children are both dead.
void MarkDead(Builder* b) {
    ++b->pass;
    b->stack.Clear();
    b->stack.Add(b->root);
    while (b->stack.Count()) {
        Node* const node = b->stack.Last();
        if (node->type == SINK_NODE) {
            if (!(node->flags & NODE_KEPT))
                node->flags |= NODE_DEAD;
            node->number = b->pass;
            b->stack.Pop();
            continue;
        }
        bool pending = false;
        for (Node* child : node->child) {
            if (child && child->number != b->pass && !(child->flags & NODE_VISITED)) {
                child->flags |= NODE_VISITED;
                b->stack.Add(child);
                pending = true;
            }
        }
        if (pending)
            continue;
        const bool dead0 = !node->child[0] || (node->child[0]->flags & NODE_DEAD);
        const bool dead1 = !node->child[1] || (node->child[1]->flags & NODE_DEAD);
        if (dead0 && dead1)
            node->flags |= NODE_DEAD;
        node->number = b->pass;
        b->stack.Pop();
    }
}

void CutDead(Builder* b) {
    ++b->pass;
    TArray<Node*> queued(64);
    b->stack.Clear();
    b->stack.Add(b->root);
    b->root->number = b->pass;
    while (b->stack.Count()) {
        Node* const node = b->stack.Pop();
        if (node->flags & NODE_DEAD)
            queued.Add(node);
        if (node->type == SINK_NODE)
            continue;
        for (Node*& child : node->child) {
            if (!child)
                continue;
            if (child->number != b->pass) {
                child->number = b->pass;
                b->stack.Add(child);
            }
            if (child->flags & NODE_DEAD)
                child = nullptr;
        }
    }
    for (Node* node : queued) {
        if (node->type == SINK_NODE && node->trapezoid) {
            DeleteTrapezoid(b, node->trapezoid);
            node->trapezoid = nullptr;
        }
    }
}

bool Prune(Builder* b) {
    for (const PathBuildSeed& seed : b->seeds) {
        Trapezoid* const t = Locate(*b, {seed.x, seed.y});
        if (t)
            Flood(b, t);
    }
    MarkDead(b);
    if (b->root->flags & NODE_DEAD) {
        LogPrint(2, u"Failure: no seed point reaches a walkable area of path map %u", b->mapIndex);
        return false;
    }
    CutDead(b);
    return true;
}

// ---------------------------------------------------------------------------
// Portals

SubSegment* WallCopy(Builder* b, const SubSegment* s) {
    SubSegment* const copy = (SubSegment*)POOL_ALLOC(b->subsegmentPool, sizeof(SubSegment));
    *copy = *s;
    copy->portal = PATH_NO_PORTAL;
    return copy;
}

void DropPortal(Builder* b, Trapezoid* t, bool leftSide) {
    if (leftSide)
        t->left = WallCopy(b, t->left);
    else
        t->right = WallCopy(b, t->right);
}

const PathPortalExtent* FindExtent(const PathPortalExtents* extents, uint32_t key) {
    if (!extents)
        return nullptr;
    return extents->table.Find(HashDword(key), [&](const PathPortalExtent& e) { return e.key == key; });
}

// Keeps of t only the stretch along the portal on the given side that the
// target plane registered; the rest of that side becomes a plain wall.
Trapezoid* ClipToExtent(Builder* b, const PathPortalExtents* extents, Trapezoid* t, bool leftSide) {
    const SubSegment* const s = leftSide ? t->left : t->right;
    const WorkPortal& def = b->portals[s->portal];
    const PathPortalExtent* const extent = FindExtent(extents, (uint32_t)def.targetPlane << 16 | def.pairId);
    if (!extent)
        return t;
    const double top = std::min(t->top.y, extent->top.y);
    const double bottom = std::max(t->bottom.y, extent->bottom.y);
    if (top < bottom) {
        DropPortal(b, t, leftSide);
        return t;
    }
    if (t->top.y > extent->top.y) {
        AddVertex(b, extent->top);
        Trapezoid* upper;
        SplitHorizontally(b, t, extent->top, &upper, &t);
        ASSERTMSG(!upper->below[1], "!topTrapezoid->below[1]");
        DropPortal(b, upper, leftSide);
    }
    if (t->bottom.y < extent->bottom.y) {
        AddVertex(b, extent->bottom);
        Trapezoid* lower;
        SplitHorizontally(b, t, extent->bottom, &t, &lower);
        ASSERTMSG(!t->below[1], "!trapezoid->below[1]");
        DropPortal(b, lower, leftSide);
    }
    return t;
}

void ClipPortals(Builder* b, const PathPortalExtents* extents) {
    Trapezoid* t = b->trapezoids.Head();
    while (t) {
        Trapezoid* const next = b->trapezoids.Next(t);
        Trapezoid* kept = t;
        if (IsPortalSide(kept->left))
            kept = ClipToExtent(b, extents, kept, true);
        if (IsPortalSide(kept->right))
            kept = ClipToExtent(b, extents, kept, false);
        t = next;
    }
}

void PushTag(Builder* b, PortalSide* side, Trapezoid* t) {
    TrapezoidTag* const tag = (TrapezoidTag*)POOL_ALLOC(b->tagPool, sizeof(TrapezoidTag));
    tag->trapezoid = t;
    tag->next = side->list;
    side->list = tag;
    ++side->count;
}

void FreeTags(Builder* b, PortalSide* side) {
    while (TrapezoidTag* tag = side->list) {
        side->list = tag->next;
        b->tagPool.Free(tag);
    }
    side->count = 0;
}

void TagTrapezoids(Builder* b) {
    for (Trapezoid* t = b->trapezoids.Head(); t; t = b->trapezoids.Next(t)) {
        t->leftTag = t->left ? t->left->portal : PATH_NO_PORTAL;
        t->rightTag = t->right ? t->right->portal : PATH_NO_PORTAL;
        if (t->rightTag != PATH_NO_PORTAL)
            PushTag(b, &b->portals[t->rightTag].side[SIDE_LEFT], t);
        if (t->leftTag != PATH_NO_PORTAL)
            PushTag(b, &b->portals[t->leftTag].side[SIDE_RIGHT], t);
    }
}

bool IsHigherTop(const Trapezoid* a, const Trapezoid* c) {
    if (a->top.y != c->top.y)
        return a->top.y > c->top.y;
    if (a->top.x != c->top.x)
        return a->top.x > c->top.x;
    return a->id < c->id;
}

void RegisterExtent(Builder* b, PathPortalExtents* extents, const WorkPortal& def, uint32_t sideIndex,
                    uint32_t first, uint32_t count) {
    if (!extents)
        return;
    const Trapezoid* const top = b->references[first];
    const Trapezoid* const bottom = b->references[first + count - 1];
    const bool rightSide = sideIndex == SIDE_LEFT;
    const uint32_t key = b->mapIndex << 16 | def.pairId;
    PathPortalExtent* extent = const_cast<PathPortalExtent*>(FindExtent(extents, key));
    if (!extent) {
        extent = new (MEM_ALLOC_ZERO(sizeof(PathPortalExtent))) PathPortalExtent();
        extent->key = key;
        extents->entries.Add(extent);
        extents->table.Insert(extent, HashDword(key));
    }
    extent->top = {rightSide ? top->topRightX : top->topLeftX, top->top.y};
    extent->bottom = {rightSide ? bottom->bottomRightX : bottom->bottomLeftX, bottom->bottom.y};
}

// The side's trapezoids join the reference list, highest first, as one
// chain of trapezoids each standing on the next.
bool Gather(Builder* b, PathPortalExtents* extents, uint32_t defIndex, uint32_t sideIndex) {
    PortalSide& side = b->portals[defIndex].side[sideIndex];
    ASSERTMSG(side.count, "list.count");
    const uint32_t first = b->references.Count();
    for (TrapezoidTag* tag = side.list; tag; tag = tag->next)
        b->references.Add(tag->trapezoid);
    FreeTags(b, &side);
    std::sort(b->references.begin() + first, b->references.end(), IsHigherTop);
    uint32_t chain = 1;
    while (first + chain < b->references.Count() &&
           IsLevel(b->references[first + chain]->top.y, b->references[first + chain - 1]->bottom.y))
        ++chain;
    b->references.Shrink(first + chain);
    side.first = first;
    side.count = chain;
    const WorkPortal& def = b->portals[defIndex];
    if (chain >= PORTAL_TRAPEZOID_LIMIT) {
        LogPrint(2, u"Failure: portal %u of path map %u runs along %u trapezoids", defIndex, b->mapIndex,
                 chain);
        return false;
    }
    if (first + chain > 0xFFFF) {
        LogPrint(2, u"Failure: path map %u has more portal trapezoids than its block holds", b->mapIndex);
        return false;
    }
    if (def.targetPlane != b->mapIndex)
        RegisterExtent(b, extents, def, sideIndex, first, chain);
    return true;
}

bool SplitSelfPortal(Builder* b, uint32_t defIndex) {
    if (b->portals.Count() >= PATH_NO_PORTAL) {
        LogPrint(2, u"Failure: path map %u has more portals than its block holds", b->mapIndex);
        return false;
    }
    WorkPortal copy = b->portals[defIndex];
    copy.side[SIDE_LEFT] = {};
    const uint32_t copyIndex = b->portals.Add(copy);
    WorkPortal& def = b->portals[defIndex];
    def.side[SIDE_RIGHT] = {};
    for (TrapezoidTag* tag = b->portals[copyIndex].side[SIDE_RIGHT].list; tag; tag = tag->next)
        tag->trapezoid->leftTag = (uint16_t)copyIndex;
    const uint8_t sides = def.flags & 3;
    if (sides == 1)
        b->portals[copyIndex].flags = PATH_PORTAL_NO_EXIT;
    else if (sides == 2)
        def.flags = PATH_PORTAL_NO_EXIT;
    return true;
}

bool GatherPortals(Builder* b, PathPortalExtents* extents) {
    bool ok = true;
    for (uint32_t i = 0; i < b->portals.Count(); ++i) {
        PortalSide* const side = b->portals[i].side;
        if (!ok) {
            FreeTags(b, &side[SIDE_LEFT]);
            FreeTags(b, &side[SIDE_RIGHT]);
            continue;
        }
        if (side[SIDE_LEFT].count && side[SIDE_RIGHT].count) {
            if (b->portals[i].targetPlane != b->mapIndex) {
                const Trapezoid* const t = side[SIDE_RIGHT].list->trapezoid;
                LogPrintA(2, "Failure: Dual-sided portal singleton at (%f, %f)", t->topLeftX, t->top.y);
                ok = false;
                FreeTags(b, &side[SIDE_LEFT]);
                FreeTags(b, &side[SIDE_RIGHT]);
                continue;
            }
            if (!SplitSelfPortal(b, i)) {
                ok = false;
                continue;
            }
        }
        PortalSide* const current = b->portals[i].side;
        if (current[SIDE_LEFT].count)
            ok = Gather(b, extents, i, SIDE_LEFT);
        else if (current[SIDE_RIGHT].count)
            ok = Gather(b, extents, i, SIDE_RIGHT);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Writing

void PutU8(TArray<uint8_t>* out, uint8_t v) {
    out->Add(v);
}

void PutU16(TArray<uint8_t>* out, uint16_t v) {
    out->Add((uint8_t)v);
    out->Add((uint8_t)(v >> 8));
}

void PutU32(TArray<uint8_t>* out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out->Add((uint8_t)(v >> shift));
}

void PutF32(TArray<uint8_t>* out, float v) {
    uint32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    PutU32(out, bits);
}

void PatchU32(TArray<uint8_t>* out, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = (uint8_t)(v >> (8 * i));
}

uint32_t TrapezoidIndex(const Trapezoid* t) {
    return t ? t->index : PATH_NONE;
}

void NumberGraph(Builder* b) {
    b->xNodes.Clear();
    b->yNodes.Clear();
    b->sinkNodes.Clear();
    b->stack.Clear();
    b->stack.Add(b->root);
    while (b->stack.Count()) {
        Node* const node = b->stack.Pop();
        if (node->flags & NODE_NUMBERED)
            continue;
        node->flags |= NODE_NUMBERED;
        switch (node->type) {
        case X_NODE:
            node->number = FIRST_X_NODE_INDEX + b->xNodes.Add(node);
            break;
        case Y_NODE:
            node->number = FIRST_Y_NODE_INDEX + b->yNodes.Add(node);
            break;
        case SINK_NODE:
            node->number = FIRST_SINK_NODE_INDEX + b->sinkNodes.Add(node);
            continue;
        default:
            ASSERT_SWITCH_DEFAULT(node->type);
        }
        for (Node* child : node->child) {
            if (child && !(child->flags & NODE_NUMBERED))
                b->stack.Add(child);
        }
    }
}

uint32_t NodeReference(const Node* node) {
    return node ? node->number : PATH_NONE;
}

uint32_t VertexIndex(const Builder& b, const PathPoint2d& p, const char* what) {
    const CVertex* const v = FindVertex(b, p);
    ASSERTMSG(v, what);
    return v->index;
}

void WriteTrapezoid(Builder* b, const Trapezoid& t, TArray<uint8_t>* out) {
    for (const Trapezoid* link : {t.above[0], t.above[1], t.below[0], t.below[1]})
        PutU32(out, TrapezoidIndex(link));
    PutU16(out, t.leftTag);
    PutU16(out, t.rightTag);
    const float topLeftX = (float)t.topLeftX;
    const float bottomLeftX = (float)t.bottomLeftX;
    const float bottomY = (float)t.bottom.y;
    PutF32(out, std::max((float)t.top.y, bottomY));
    PutF32(out, bottomY);
    PutF32(out, topLeftX);
    PutF32(out, std::max((float)t.topRightX, topLeftX));
    PutF32(out, bottomLeftX);
    PutF32(out, std::max((float)t.bottomRightX, bottomLeftX));
    const bool bounded = t.topLeftX != -INF && t.bottomLeftX != -INF && t.topRightX != INF &&
                         t.bottomRightX != INF && t.top.y != INF && t.bottom.y != -INF;
    if (!bounded && !b->failed) {
        LogPrint(2, u"Failure: Infinite trapezoid bounds");
        b->failed = true;
    }
}

void Write(Builder* b, uint32_t stage, TArray<uint8_t>* out) {
    uint32_t index = 0;
    for (Trapezoid* t = b->trapezoids.Head(); t; t = b->trapezoids.Next(t))
        t->index = index++;
    NumberGraph(b);

    uint32_t countsAt;
    MapChunkWrite(stage, TAG_COUNTS, 32, &countsAt, out);
    const uint32_t counts = out->Count();
    for (int i = 0; i < 8; ++i)
        PutU32(out, 0);

    MapChunkWrite(stage, TAG_SEEDS, 16 * b->seeds.Count(), nullptr, out);
    for (const PathBuildSeed& seed : b->seeds) {
        PutF32(out, (float)seed.x);
        PutF32(out, (float)seed.y);
    }
    PatchU32(out, counts + 0, b->seeds.Count());

    MapChunkWrite(stage, TAG_VERTICES, 8 * b->vertices.Count(), nullptr, out);
    for (const CVertex* v : b->vertices) {
        PutF32(out, (float)v->x);
        PutF32(out, (float)v->y);
    }
    PatchU32(out, counts + 4, b->vertices.Count());

    MapChunkWrite(stage, TAG_TRAPEZOIDS, 44 * index, nullptr, out);
    for (Trapezoid* t = b->trapezoids.Head(); t; t = b->trapezoids.Next(t))
        WriteTrapezoid(b, *t, out);
    PatchU32(out, counts + 8, index);

    MapChunkWrite(stage, TAG_ROOT, 1, nullptr, out);
    PutU8(out, (uint8_t)b->root->type);

    MapChunkWrite(stage, TAG_X_NODES, 16 * b->xNodes.Count(), nullptr, out);
    for (const Node* node : b->xNodes) {
        PutU32(out, VertexIndex(*b, node->segment.start, "start"));
        PutU32(out, VertexIndex(*b, node->segment.end, "end"));
        PutU32(out, NodeReference(node->child[0]));
        PutU32(out, NodeReference(node->child[1]));
    }
    PatchU32(out, counts + 12, b->xNodes.Count());

    MapChunkWrite(stage, TAG_Y_NODES, 12 * b->yNodes.Count(), nullptr, out);
    for (const Node* node : b->yNodes) {
        PutU32(out, VertexIndex(*b, node->point, "vertex"));
        PutU32(out, NodeReference(node->child[0]));
        PutU32(out, NodeReference(node->child[1]));
    }
    PatchU32(out, counts + 16, b->yNodes.Count());

    MapChunkWrite(stage, TAG_SINK_NODES, 4 * b->sinkNodes.Count(), nullptr, out);
    for (const Node* node : b->sinkNodes)
        PutU32(out, TrapezoidIndex(node->trapezoid));
    PatchU32(out, counts + 20, b->sinkNodes.Count());

    MapChunkWrite(stage, TAG_REFERENCES, 4 * b->references.Count(), nullptr, out);
    for (const Trapezoid* t : b->references)
        PutU32(out, t->index);
    PatchU32(out, counts + 28, b->references.Count());

    MapChunkWrite(stage, TAG_PORTALS, 9 * b->portals.Count(), nullptr, out);
    for (const WorkPortal& def : b->portals) {
        ASSERTMSG(!def.side[SIDE_LEFT].count || !def.side[SIDE_RIGHT].count,
                  "!curr->trapezoidList[SIDE_LEFT].count || !curr->trapezoidList[SIDE_RIGHT].count");
        const PortalSide& side = def.side[SIDE_LEFT].count ? def.side[SIDE_LEFT] : def.side[SIDE_RIGHT];
        ASSERTMSG(side.count < PORTAL_TRAPEZOID_LIMIT, "def->trapezoidCount < 1024");
        PutU16(out, (uint16_t)side.count);
        PutU16(out, (uint16_t)(side.count ? side.first : 0));
        PutU16(out, def.targetPlane);
        PutU16(out, def.pairId);
        PutU8(out, def.flags);
    }
    PatchU32(out, counts + 24, b->portals.Count());
    (void)countsAt;
}

// ---------------------------------------------------------------------------
// Input checks: the segments come from map data.

bool IsCoordinate(double v) {
    return std::isfinite(v) && std::abs(v) <= COORD_LIMIT;
}

bool CheckInput(uint32_t mapIndex, const PathBuildSegment segments[], uint32_t segmentCount,
                uint32_t portalCount, const PathBuildSeed seeds[], uint32_t seedCount) {
    if (portalCount >= PATH_NO_PORTAL) {
        LogPrint(2, u"Failure: path map %u has more portals than its block holds", mapIndex);
        return false;
    }
    for (uint32_t i = 0; i < segmentCount; ++i) {
        const PathBuildSegment& s = segments[i];
        const bool finite = IsCoordinate(s.start.x) && IsCoordinate(s.start.y) && IsCoordinate(s.end.x) &&
                            IsCoordinate(s.end.y);
        const bool downward = s.start.y > s.end.y || (s.start.y == s.end.y && s.start.x > s.end.x);
        const bool portal = s.portal == PATH_NO_PORTAL || s.portal < portalCount;
        if (!finite || !downward || !portal) {
            LogPrintA(2, "Failure: path map %u segment %u (%g, %g) - (%g, %g) is not a boundary segment",
                      mapIndex, i, s.start.x, s.start.y, s.end.x, s.end.y);
            return false;
        }
    }
    for (uint32_t i = 0; i < seedCount; ++i) {
        if (!IsCoordinate(seeds[i].x) || !IsCoordinate(seeds[i].y)) {
            LogPrint(2, u"Failure: path map %u seed point %u lies outside the map's range", mapIndex, i);
            return false;
        }
    }
    return true;
}

void Progress(MapProgress* progress, float cost, bool push) {
    if (!progress)
        return;
    if (push)
        MapProgressPush(progress, cost);
    else
        MapProgressPop(progress);
}

// Map data put points a hair apart, or a hair off another wall, that no
// test of the build tells apart consistently: every end is first moved to
// the grid of PathBuildSnap, and a segment that shrinks to a point goes,
// as the bloat drops those.
bool SnapSegment(const PathBuildSegment& in, PathBuildSegment* out) {
    *out = PathBuildSegmentMake(PathBuildSnap(in.start.x), PathBuildSnap(in.start.y), PathBuildSnap(in.end.x),
                                PathBuildSnap(in.end.y), in.plane, in.portal);
    return out->vector.x != 0 || out->vector.y != 0;
}

bool Build(Builder* b, const PathBuildSegment segments[], uint32_t segmentCount,
           const PathBuildPortal portals[], uint32_t portalCount, const PathBuildSeed seeds[],
           uint32_t seedCount, MapProgress* progress, PathPortalExtents* extents) {
    // The whole plane, unbounded every way, until the first segment cuts it.
    b->root = NewTrapezoid(b, nullptr, nullptr, {INF, INF}, {-INF, -INF})->sink;

    Progress(progress, 0.8f, true);
    PathBsp* const bsp = PathBspCreate(b->mapIndex);
    bool inserted = true;
    for (uint32_t i = 0; i < segmentCount; ++i) {
        PathBuildSegment segment;
        if (SnapSegment(segments[i], &segment) && !InsertSegment(b, bsp, segment)) {
            inserted = false;
            break;
        }
    }
    PathBspDestroy(bsp);
    Progress(progress, 0, false);
    if (!inserted)
        return false;

    Progress(progress, 0.1f, true);
    b->seeds.Assign(seeds, seedCount);
    while (RemoveZeroHeightPass(b)) {
    }
    const bool pruned = Prune(b);
    Progress(progress, 0, false);
    if (!pruned)
        return false;

    Progress(progress, 0.1f, true);
    for (uint32_t i = 0; i < portalCount; ++i) {
        WorkPortal def = {};
        def.targetPlane = portals[i].targetPlane;
        def.pairId = portals[i].pairId;
        def.flags = portals[i].sides;
        b->portals.Add(def);
    }
    if (b->mapIndex > 0)
        ClipPortals(b, extents);
    TagTrapezoids(b);
    const bool gathered = GatherPortals(b, extents);
    Progress(progress, 0, false);
    return gathered;
}

} // namespace

double PathBuildSnap(double v) {
    return std::round(v * 1048576.0) / 1048576.0;
}

PathBuildSegment PathBuildSegmentMake(double ax, double ay, double bx, double by, uint16_t plane,
                                      uint16_t portal, bool* reversed) {
    const bool flip = by > ay || (by == ay && bx >= ax);
    if (reversed)
        *reversed = flip;
    PathBuildSegment s;
    s.start = flip ? PathPoint2d{bx, by} : PathPoint2d{ax, ay};
    s.end = flip ? PathPoint2d{ax, ay} : PathPoint2d{bx, by};
    s.vector = {s.end.x - s.start.x, s.end.y - s.start.y};
    s.plane = plane;
    s.portal = portal;
    return s;
}

PathPortalExtents* PathPortalExtentsCreate() {
    return new (MEM_ALLOC_ZERO(sizeof(PathPortalExtents))) PathPortalExtents();
}

void PathPortalExtentsDestroy(PathPortalExtents* extents) {
    if (!extents)
        return;
    for (PathPortalExtent* extent : extents->entries) {
        extents->table.Remove(extent);
        extent->~PathPortalExtent();
        MemFree(extent);
    }
    extents->~PathPortalExtents();
    MemFree(extents);
}

bool PathMapBuild(uint32_t stage, uint32_t mapIndex, const PathBuildSegment segments[], uint32_t segmentCount,
                  const PathBuildPortal portals[], uint32_t portalCount, const PathBuildSeed seeds[],
                  uint32_t seedCount, MapProgress* progress, PathPortalExtents* extents,
                  TArray<uint8_t>* out) {
    ASSERT(out);
    ASSERT(segments || !segmentCount);
    ASSERT(portals || !portalCount);
    ASSERT(seeds || !seedCount);
    if (!CheckInput(mapIndex, segments, segmentCount, portalCount, seeds, seedCount))
        return false;
    Builder* const b = new (MEM_ALLOC_ZERO(sizeof(Builder))) Builder();
    b->mapIndex = mapIndex;
    b->vertexTable.SetSlotLimit(1u << 20);
    bool built = Build(b, segments, segmentCount, portals, portalCount, seeds, seedCount, progress, extents);
    if (built) {
        Write(b, stage, out);
        built = !b->failed;
    }
    for (WorkPortal& def : b->portals) {
        FreeTags(b, &def.side[SIDE_LEFT]);
        FreeTags(b, &def.side[SIDE_RIGHT]);
    }
    while (Trapezoid* t = b->trapezoids.Head())
        DeleteTrapezoid(b, t);
    for (CVertex* v : b->vertices) {
        b->vertexTable.Remove(v);
        v->~CVertex();
    }
    b->~Builder();
    MemFree(b);
    return built;
}
