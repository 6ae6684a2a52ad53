// The path BSP: a binary space partition of one plane's segments, stored as
// they were inserted, that answers where a new segment meets them.
//
// A node's segment splits the plane by its line: what lies strictly right
// of it goes right, strictly left goes left, a segment that straddles the
// line is stored in both subtrees (several leaves may hold copies of one
// segment), and one that lies on the line or ends on it on the side of its
// other end. A new segment walks down only into the subtrees its end
// points reach, so it meets the segments near it, not all of them.
// Nodes are never split or removed; the tree lives for one plane.

#include "engine/map/path/pathbuild.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/pool.h"
#include "engine/map/path/pathint.h"

#include <algorithm>
#include <new>

namespace IPath {

struct BspNode {
    PathPoint2d start, end, vector;
    uint32_t isPortal;
    BspNode* right;
    BspNode* left;
};

// A stretch [t0, t1] of the new segment that lies on earlier collinear
// segments; the list is sorted by t0 and its entries are disjoint.
struct RangeEntry {
    double t0, t1;
    RangeEntry* next;
};

} // namespace IPath

using IPath::BspNode;
using IPath::RangeEntry;

// A subtree still to search, and whether the new segment reaches into
// its region (and so is stored there) or is only searched for there.
struct PathBspVisit {
    BspNode* node;
    bool store;
};

struct PathBsp {
    BspNode* root = nullptr;
    CPool nodePool;
    CPool rangePool;
    RangeEntry* ranges = nullptr;
    TArray<PathBspVisit> stack{64};
    TArray<BspNode**> slots{64};
    TArray<PathBspSplit> splits{16};
    uint32_t planeIndex = 0;
};

namespace {

double Side(const PathPoint2d& p, const BspNode& q) {
    return (p.x - q.start.x) * q.vector.y - (p.y - q.start.y) * q.vector.x;
}

void FreeRanges(PathBsp* bsp) {
    while (RangeEntry* range = bsp->ranges) {
        bsp->ranges = range->next;
        bsp->rangePool.Free(range);
    }
}

RangeEntry* NewRange(PathBsp* bsp, double t0, double t1, RangeEntry* next) {
    RangeEntry* const range = (RangeEntry*)POOL_ALLOC(bsp->rangePool, sizeof(RangeEntry));
    range->t0 = t0;
    range->t1 = t1;
    range->next = next;
    return range;
}

void AddRange(PathBsp* bsp, double lo, double hi) {
    RangeEntry** link = &bsp->ranges;
    while (*link && (*link)->t1 < lo)
        link = &(*link)->next;
    RangeEntry* const range = *link;
    if (!range) {
        *link = NewRange(bsp, lo, hi, nullptr);
        return;
    }
    if (range->t0 > hi) {
        *link = NewRange(bsp, lo, hi, range);
        return;
    }
    range->t0 = std::min(lo, range->t0);
    range->t1 = std::max(hi, range->t1);
    while (range->next && range->next->t0 <= hi) {
        RangeEntry* const absorbed = range->next;
        range->t1 = std::max(range->t1, absorbed->t1);
        range->next = absorbed->next;
        bsp->rangePool.Free(absorbed);
    }
}

bool SamePoint(const PathPoint2d& a, const PathPoint2d& b) {
    return a.x == b.x && a.y == b.y;
}

// Q on the new segment's line: its ends become splits without a new vertex
// and the stretch between them is already covered.
void MeetCollinear(PathBsp* bsp, const PathBuildSegment& s, const BspNode& q) {
    if (SamePoint(s.start, q.start) || SamePoint(s.start, q.end))
        bsp->splits[0].makeVertex = 0;
    if (SamePoint(s.end, q.start) || SamePoint(s.end, q.end))
        bsp->splits[1].makeVertex = 0;
    double ta, tb;
    if (std::abs(s.vector.y) >= std::abs(s.vector.x)) {
        ta = (q.start.y - s.start.y) / s.vector.y;
        tb = (q.end.y - s.start.y) / s.vector.y;
    } else {
        ta = (q.start.x - s.start.x) / s.vector.x;
        tb = (q.end.x - s.start.x) / s.vector.x;
    }
    const double lo = std::min(ta, tb);
    const double hi = std::max(ta, tb);
    if (lo > 0 && lo < 1)
        bsp->splits.Add({lo, 0, 0});
    if (hi > 0) {
        if (hi < 1)
            bsp->splits.Add({hi, 0, 0});
        if (lo < 1)
            AddRange(bsp, lo, hi);
    }
}

// Both children are searched: the right one is pushed first, so the left
// one is searched first. The new segment is stored only on the sides its
// region reaches.
void VisitChildren(PathBsp* bsp, BspNode* node, bool storeRight, bool storeLeft) {
    const bool store[2] = {storeRight, storeLeft};
    BspNode** const children[2] = {&node->right, &node->left};
    for (int i = 0; i < 2; ++i) {
        if (*children[i])
            bsp->stack.Add({*children[i], store[i]});
        else if (store[i])
            bsp->slots.Add(children[i]);
    }
}

enum class Step { SIDES, BOTH };

// Where the new segment meets Q itself; BOTH when it crosses Q's line
// inside its own span, so that it reaches both sides.
Step Meet(PathBsp* bsp, const PathBuildSegment& s, const BspNode& q) {
    const double denom = s.vector.x * q.vector.y - s.vector.y * q.vector.x;
    if (denom == 0) {
        if ((q.end.x - s.start.x) * s.vector.y == (q.end.y - s.start.y) * s.vector.x)
            MeetCollinear(bsp, s, q);
        return Step::SIDES;
    }
    const double dx = s.start.x - q.start.x;
    const double dy = s.start.y - q.start.y;
    const double sAt = (q.vector.x * dy - q.vector.y * dx) / denom;
    const double uAt = (dy * s.vector.x - dx * s.vector.y) / denom;
    const bool atQEnd = uAt == 0 || uAt == 1;
    if (sAt == 0) {
        if (atQEnd)
            bsp->splits[0].makeVertex = 0;
        return Step::SIDES;
    }
    if (sAt == 1) {
        if (atQEnd)
            bsp->splits[1].makeVertex = 0;
        return Step::SIDES;
    }
    if (sAt > 0 && sAt < 1) {
        if (atQEnd)
            bsp->splits.Add({sAt, 0, 0});
        else if (uAt > 0 && uAt < 1)
            bsp->splits.Add({sAt, 1, 0});
        return Step::BOTH;
    }
    return Step::SIDES;
}

// A segment that lies on a node's line or ends on it is searched for on
// both sides, since what meets it may come from either, but it is stored
// only on the side of its other end: anything that meets it there reaches
// that side or the line. Storing it on both sides too would double a run
// of collinear walls, common along the grid of map polygons, with every
// wall of the run.
void Walk(PathBsp* bsp, const PathBuildSegment& s, PathBspVisit visit) {
    BspNode* node = visit.node;
    const bool store = visit.store;
    while (node) {
        if (Meet(bsp, s, *node) == Step::BOTH) {
            VisitChildren(bsp, node, store, store);
            return;
        }
        const double a = Side(s.start, *node);
        const double b = Side(s.end, *node);
        BspNode** next;
        if (a < 0 && b < 0)
            next = &node->right;
        else if (a > 0 && b > 0)
            next = &node->left;
        else {
            const bool rightOnly = a <= 0 && b <= 0;
            const bool leftOnly = !rightOnly && a >= 0 && b >= 0;
            VisitChildren(bsp, node, store && !leftOnly, store && !rightOnly);
            return;
        }
        if (!*next) {
            if (store)
                bsp->slots.Add(next);
            return;
        }
        node = *next;
    }
}

bool IsCovered(const PathBsp& bsp) {
    const RangeEntry* range = bsp.ranges;
    while (range && range->t1 < 0)
        range = range->next;
    return range && range->t1 >= 1 && range->t0 <= 0;
}

// Drops splits inside a covered stretch and merges equal ones; a merged
// split needs a vertex only when each of its sources did.
void Filter(const PathBsp& bsp, TArray<PathBspSplit>* out) {
    const RangeEntry* range = bsp.ranges;
    const uint32_t first = out->Count();
    for (const PathBspSplit& split : bsp.splits) {
        while (range && range->t1 <= split.t)
            range = range->next;
        if (range && range->t0 < split.t && split.t < range->t1)
            continue;
        if (out->Count() > first && (*out)[out->Count() - 1].t == split.t) {
            (*out)[out->Count() - 1].makeVertex &= split.makeVertex;
            continue;
        }
        out->Add(split);
    }
    // A stretch between two splits lies on earlier segments when a range
    // holds it: range ends are splits, so no stretch is covered in part.
    range = bsp.ranges;
    for (uint32_t i = first; i + 1 < out->Count(); ++i) {
        PathBspSplit& split = (*out)[i];
        while (range && range->t1 < (*out)[i + 1].t)
            range = range->next;
        split.covered = range && range->t0 <= split.t && (*out)[i + 1].t <= range->t1;
    }
}

BspNode* NewNode(PathBsp* bsp, const PathBuildSegment& s) {
    BspNode* const node = (BspNode*)POOL_ALLOC(bsp->nodePool, sizeof(BspNode));
    node->start = s.start;
    node->end = s.end;
    node->vector = s.vector;
    node->isPortal = s.portal != PATH_NO_PORTAL;
    node->right = nullptr;
    node->left = nullptr;
    return node;
}

} // namespace

PathBsp* PathBspCreate(uint32_t planeIndex) {
    PathBsp* const bsp = new (MEM_ALLOC_ZERO(sizeof(PathBsp))) PathBsp();
    bsp->planeIndex = planeIndex;
    return bsp;
}

void PathBspInsert(PathBsp* bsp, const PathBuildSegment& segment, PathBuildSegment* trimmed,
                   TArray<PathBspSplit>* splits) {
    ASSERT(bsp);
    *trimmed = segment;
    if (!bsp->root) {
        bsp->root = NewNode(bsp, segment);
        splits->Add({0, 1, 0});
        splits->Add({1, 1, 0});
        return;
    }
    FreeRanges(bsp);
    bsp->slots.Clear();
    bsp->splits.Clear();
    bsp->splits.Add({0, 1, 0});
    bsp->splits.Add({1, 1, 0});
    bsp->stack.Clear();
    bsp->stack.Add({bsp->root, true});
    while (bsp->stack.Count())
        Walk(bsp, segment, bsp->stack.Pop());

    if (IsCovered(*bsp))
        return;
    std::sort(bsp->splits.begin(), bsp->splits.end(),
              [](const PathBspSplit& a, const PathBspSplit& b) { return a.t < b.t; });
    const uint32_t first = splits->Count();
    Filter(*bsp, splits);
    if (splits->Count() == first)
        return;
    const double t0 = (*splits)[first].t;
    const double t1 = (*splits)[splits->Count() - 1].t;
    // start + 1 * vector need not give end back in doubles; an untrimmed
    // end keeps its exact value, which later segments compare with theirs,
    // and a trimmed one goes to the build's grid, where an earlier
    // segment's end it lies on is.
    if (t0 != 0)
        trimmed->start = {PathBuildSnap(segment.start.x + t0 * segment.vector.x),
                          PathBuildSnap(segment.start.y + t0 * segment.vector.y)};
    if (t1 != 1)
        trimmed->end = {PathBuildSnap(segment.start.x + t1 * segment.vector.x),
                        PathBuildSnap(segment.start.y + t1 * segment.vector.y)};
    trimmed->vector = {trimmed->end.x - trimmed->start.x, trimmed->end.y - trimmed->start.y};
    for (BspNode** slot : bsp->slots)
        *slot = NewNode(bsp, *trimmed);
}

void PathBspDestroy(PathBsp* bsp) {
    if (!bsp)
        return;
    bsp->~PathBsp();
    MemFree(bsp);
}
