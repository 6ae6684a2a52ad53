// Line-of-sight queries: a walk of the tree along the segment, and the
// solid tests of the placements listed at the nodes it passes.
//
// The walk hands each child the part of the segment that lies on its side
// of the split, grown by the query's radius and a margin: a placement whose
// solid the (grown) segment meets is listed at a node whose region holds
// the meeting point, and the part that reaches that point is never clipped
// away by rounding. Visiting a node too many costs a few tests and never
// changes the answer, which is the nearest entry of all placements tested.
// The walk keeps its own stack: a loaded tree of any depth cannot exhaust
// the thread's.

#include "engine/map/sight/sightint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond the radius, how far from a split a segment still goes to both
// sides: some units of world coordinates, well over their rounding.
constexpr float WALK_MARGIN = 1.0f;
constexpr float SOLID_EPSILON = 1e-8f;

struct Query {
    MapSight* sight;
    Coord3f start;
    Coord3f end;
    uint32_t flags;
    float radius;
    float fraction;
};

float Dot(const uint8_t* plane, const float p[3]) {
    return ByteLoadLeF32(plane) * p[0] + ByteLoadLeF32(plane + 4) * p[1] + ByteLoadLeF32(plane + 8) * p[2] +
           ByteLoadLeF32(plane + 12);
}

bool SolidSelected(uint32_t solidFlags, uint32_t queryFlags, uint32_t mode) {
    if (!(solidFlags & queryFlags & ST_SOLID_CATEGORIES))
        return false;
    if ((solidFlags & ST_SOLID_MODE_1) && mode != 1)
        return false;
    return !(solidFlags & ST_SOLID_MODE_2) || mode == 2;
}

void ToLocal(const StPlacement& placement, const Coord3f& p, float local[3]) {
    for (uint32_t r = 0; r < 3; ++r) {
        const float* const row = placement.rows[r];
        local[r] = row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
    }
}

void TestPlacement(Query* query, uint32_t index) {
    MapSight* const sight = query->sight;
    if (sight->stamps[index] == sight->queryCount)
        return;
    sight->stamps[index] = sight->queryCount;
    const StPlacement& placement = sight->placements[index];
    float s[3], e[3];
    ToLocal(placement, query->start, s);
    ToLocal(placement, query->end, e);
    const uint8_t* const table = sight->models.Data();
    const uint32_t tableBytes = sight->models.Count();
    ASSERTMSG(placement.model < tableBytes, "placement->model < data->models.Count()");
    const uint8_t* const model = table + placement.model;
    const uint32_t solids = ByteLoadLe32(model);
    const uint32_t mode = sight->modes[index];
    // The radius is the world's; the placement's space is scaled by its
    // rows (uniformly, as models are placed), and a radius taken as it is
    // there would grow a small prop's solids past what the walk reaches.
    const float* const row = placement.rows[0];
    const float radius = query->radius * std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    for (uint32_t at = 0; at < solids; ++at) {
        const uint32_t solid = ByteLoadLe32(model + 4 + 4 * at);
        ASSERTMSG(solid < tableBytes, "model->solids[s] < data->models.Count()");
        if (!SolidSelected(ByteLoadLe32(table + solid), query->flags, mode))
            continue;
        float entry = 1.0f;
        const uint8_t* const planes = table + solid + ST_SOLID_HEADER_BYTES;
        if (IStSolidHit(planes, ByteLoadLe32(table + solid + 4), s, e, radius, &entry))
            query->fraction = std::min(query->fraction, entry);
    }
}

void TestNode(Query* query, const uint8_t* node) {
    const uint32_t count = ByteLoadLe32(node + 12);
    for (uint32_t i = 0; i < count; ++i)
        TestPlacement(query, ByteLoadLe32(node + ST_NODE_BYTES + 4 * i));
}

// The part of a -> b whose distance t above the split (ta at a, tb at b)
// lies on one side of limit: at or below it (below), else at or above.
bool Clip(const StWalkItem& item, float ta, float tb, float limit, bool below, StWalkItem* part) {
    const bool aIn = below ? ta <= limit : ta >= limit;
    const bool bIn = below ? tb <= limit : tb >= limit;
    if (!aIn && !bIn)
        return false;
    for (uint32_t k = 0; k < 2; ++k) {
        part->a[k] = item.a[k];
        part->b[k] = item.b[k];
    }
    if (aIn && bIn)
        return true;
    const float u = (limit - ta) / (tb - ta);
    float m[2];
    for (uint32_t k = 0; k < 2; ++k)
        m[k] = item.a[k] + (item.b[k] - item.a[k]) * u;
    float* const moved = aIn ? part->b : part->a;
    moved[0] = m[0];
    moved[1] = m[1];
    return true;
}

void Walk(Query* query) {
    const TArray<uint8_t>& tree = query->sight->tree;
    const float pad = query->radius + WALK_MARGIN;
    TArray<StWalkItem>& stack = query->sight->walk;
    stack.Clear();
    stack.Add({0, {query->start.x, query->start.y}, {query->end.x, query->end.y}, 0});
    while (stack.Count()) {
        const StWalkItem item = stack.Pop();
        const uint8_t* const node = tree.Data() + item.node;
        TestNode(query, node);
        const float split = ByteLoadLeF32(node + 8);
        const float ta = item.a[item.axis] - split;
        const float tb = item.b[item.axis] - split;
        const uint32_t children[2] = {ByteLoadLe32(node), ByteLoadLe32(node + 4)};
        for (uint32_t side = 0; side < 2; ++side) {
            if (!children[side])
                continue;
            StWalkItem part = item;
            // A segment with no number for a coordinate goes to both sides.
            const bool unordered = std::isnan(ta) || std::isnan(tb);
            if (!unordered && !Clip(item, ta, tb, side ? -pad : pad, side == 0, &part))
                continue;
            part.node = children[side];
            part.axis = item.axis ^ 1;
            stack.Add(part);
        }
    }
}

} // namespace

bool IStSolidHit(const uint8_t* planes, uint32_t planeCount, const float start[3], const float end[3],
                 float radius, float* fraction) {
    float enter = -1.0f;
    float exit = 1.0f;
    bool startOutside = false;
    bool endOutside = false;
    for (uint32_t i = 0; i < planeCount; ++i) {
        const uint8_t* const plane = planes + (size_t)i * ST_PLANE_BYTES;
        const float t = Dot(plane, start) - radius;
        const float u = Dot(plane, end) - radius;
        if (t > 0.0f && u > 0.0f)
            return false;
        startOutside = startOutside || t > 0.0f;
        if (!(t < 0.0f && u < 0.0f)) {
            if (t > u)
                enter = std::max(enter, (t - SOLID_EPSILON) / (t - u));
            else
                exit = std::min(exit, (t + SOLID_EPSILON) / (t - u));
        }
        endOutside = endOutside || u > 0.0f;
    }
    if (!startOutside) {
        // A grown segment that begins inside is blocked at once; an exact one
        // sees out of the solid it starts in.
        if (radius > 0.0f) {
            *fraction = 0.0f;
            return true;
        }
        return false;
    }
    if ((enter >= exit && endOutside) || enter <= -1.0f)
        return false;
    *fraction = std::max(enter, 0.0f);
    return true;
}

bool StLineOfSight(MapSight* sight, const Coord3f& start, const Coord3f& end, uint32_t flags, float* fraction,
                   float radius) {
    ASSERTMSG(sight, "sight");
    ASSERT(fraction);
    if (!sight->tree.Count())
        return false;
    Query query;
    query.sight = sight;
    query.start = start;
    query.end = end;
    query.flags = flags ? flags : ST_SOLID_CATEGORY_B;
    query.radius = radius > 0.0f ? radius : 0.0f;
    query.fraction = 1.0f;
    if (++sight->queryCount == 0) {
        // The stamps of the last round of counts would match again.
        sight->stamps.Zero(0, sight->stamps.Count());
        sight->queryCount = 1;
    }
    Walk(&query);
    *fraction = query.fraction;
    return query.fraction < 1.0f;
}
