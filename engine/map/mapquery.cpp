// The facade's own part of the altitude, path and sight queries: the rules
// that hold whichever component answers, the clamp into the map, the
// trivial cases answered without a search, the straight walk tried before
// a route and the order that makes a distance symmetric. The outside path
// library's adapter answers first when it is active; the sight tree answers
// through a step that finds nothing until it joins the map.

#include "engine/map/map.h"
#include "engine/map/mapapiint.h"
#include "engine/map/mapseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/map/path/path.h"
#include "engine/map/pathengine/pe.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/trn.h"
#include "engine/map/water/water.h"

#include <cmath>
#include <limits>

namespace {

constexpr Coord3f NORMAL_UP = {0.0f, 0.0f, -1.0f};
// A straight walk towards a goal goes this far past it, so that rounding
// cannot stop it short.
constexpr float WALK_OVERSHOOT = 0.5f;
// Squared 2D lengths at most this are no move at all.
constexpr float NO_MOVE_SQ = 1.0f / 8388608.0f;
// The way between two points is searched a little beyond the distance the
// caller cares about, and with at most this many points.
constexpr float ROUTE_SLACK = 500.0f;
constexpr uint32_t ROUTE_POINTS = 20;

IMapPathAnswers* s_pathAnswers;

float Min(float a, float b) {
    return a < b ? a : b;
}

float DistanceSq2(const MapPoint& a, const MapPoint& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// A point outside the rect moves to 1 unit inside its nearest edge (less
// on a map narrower than that).
MapPoint ClampIntoRect(const MapPoint& point, const float rect[4]) {
    const float mx = Min(rect[2] - rect[0], 1.0f);
    const float my = Min(rect[3] - rect[1], 1.0f);
    MapPoint clamped = point;
    if (!(clamped.x >= rect[0] + mx))
        clamped.x = rect[0] + mx;
    if (!(clamped.x <= rect[2] - mx))
        clamped.x = rect[2] - mx;
    if (!(clamped.y >= rect[1] + my))
        clamped.y = rect[1] + my;
    if (!(clamped.y <= rect[3] - my))
        clamped.y = rect[3] - my;
    return clamped;
}

bool InRect(const MapPoint& point, const float rect[4]) {
    return rect[0] <= point.x && point.x <= rect[2] && rect[1] <= point.y && point.y <= rect[3];
}

// The terrain's highest ground under the circle, and its normal there.
bool QueryTerrain(const MapData& map, float x, float y, float radius, float* altitude, Coord3f* normal) {
    const float values[3] = {x, y, radius};
    *altitude = 0.0f;
    if (normal)
        *normal = NORMAL_UP;
    if (!IMapStep("TrnQueryAltitude", values, 3) || !map.terrain)
        return false;
    const bool found = TrnQueryAltitude(map.terrain, {x, y, radius}, altitude, normal ? &normal->x : nullptr);
    if (!found)
        *altitude = 0.0f;
    return found;
}

// The route finder's points from a to b, at most maxCount.
void FindRoute(const MapData& map, const MapPoint& a, const MapPoint& b, float maxDistance, uint32_t maxCount,
               uint32_t* count, MapPoint points[]) {
    ASSERT(points);
    const float values[6] = {a.x, a.y, b.x, b.y, maxDistance, (float)maxCount};
    *count = 0;
    if (IMapStep("PathFindRoute", values, 6) && map.path)
        PathFindRoute(map.path, a, b, maxDistance, maxCount, count, points);
}

PathRect RectOf(const MapData& map) {
    const float* const r = map.params.rect;
    return {r[0], r[1], r[2], r[3]};
}

bool IsPeActive(const MapData& map) {
    return map.pathEngine && PeIsActive(map.pathEngine);
}

// A straight walk that stops at the first wall reaches the goal: its last
// point becomes the goal, and the points before it that lie on the goal
// fold into it.
bool WalkStraight(const MapData& map, const MapPoint& start, const MapPoint& goal, uint32_t maxCount,
                  uint32_t* count, MapPoint points[]) {
    const float distance = std::sqrt(DistanceSq2(start, goal));
    const float length = distance + WALK_OVERSHOOT;
    if (!IMapStep("PathWalkDirection", &length, 1) || !map.path)
        return false;
    const Coord2f direction = {(goal.x - start.x) / distance, (goal.y - start.y) / distance};
    PathWalkDirection(map.path, start, direction, length, PATH_WALK_STOP, maxCount, count, points);
    if (!*count)
        return false;
    const MapPoint& last = points[*count - 1];
    if (DistanceSq2(start, last) < distance * distance || last.plane != goal.plane ||
        !PathIsPointOnMap(map.path, RectOf(map), goal))
        return false;
    points[*count - 1] = goal;
    while (*count >= 2 && points[*count - 2].x == goal.x && points[*count - 2].y == goal.y) {
        points[*count - 2] = goal;
        --*count;
    }
    return true;
}

// The 2D length of the way from a through the points to b.
float RouteLength(const MapPoint& a, const MapPoint points[], uint32_t count, const MapPoint& b) {
    float length = 0.0f;
    const MapPoint* from = &a;
    for (uint32_t index = 0; index < count; ++index) {
        length += std::sqrt(DistanceSq2(*from, points[index]));
        from = &points[index];
    }
    return length + std::sqrt(DistanceSq2(*from, b));
}

} // namespace

bool MapQueryAltitude(const MapPoint& point, float radius, float* altitude, Coord3f* normal) {
    const MapData* const map = IMapGetRequired();
    if (IsPeActive(*map)) {
        if (normal)
            *normal = NORMAL_UP;
        float found = 0.0f;
        const bool onMesh = PeQueryAltitude(map->pathEngine, {point.x, point.y}, &found);
        if (altitude)
            *altitude = onMesh ? found : 0.0f;
        return onMesh;
    }
    MapPoint at = point;
    if (!InRect(at, map->params.rect)) {
        const float* const rect = map->params.rect;
        LogPrint(2, u"MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", point.x,
                 point.y, point.plane, rect[0], rect[1], rect[2], rect[3]);
        at = ClampIntoRect(at, rect);
    }
    float terrain = 0.0f;
    const bool found = QueryTerrain(*map, at.x, at.y, radius, &terrain, normal);
    if (altitude)
        *altitude = terrain;
    if (at.plane == 0)
        return found;
    if (normal)
        *normal = NORMAL_UP;
    if (!altitude)
        return found;
    // The prop's walkable layer under the point: the lower of the two
    // surfaces (up is -z) is the one walked on.
    const float values[4] = {at.x, at.y, terrain, radius};
    if (!IMapStep("PropsQueryAltitude", values, 4) || !map->path || !map->props)
        return false;
    // A plane the path data gives no prop for (both blocks come from the
    // file) has no layer to stand on.
    uint32_t propIndex = 0xFFFFFFFF;
    uint32_t propLayer = 0;
    PathGetProp(map->path, at.plane, &propIndex, &propLayer);
    float prop = 0.0f;
    if (propIndex >= PropsGetCount(map->props) ||
        !PropsQueryAltitude(map->props, propIndex, propLayer, {at.x, at.y, terrain}, radius, &prop))
        return false;
    *altitude = MathMin(&terrain, &prop);
    return true;
}

float MapGetAltitude(const MapPoint& point, float radius) {
    float altitude = 0.0f;
    return MapQueryAltitude(point, radius, &altitude, nullptr) ? altitude : 0.0f;
}

float MapGetTerrainAltitude(const Coord2f& point, float radius) {
    MapData* const map = IMapGetRequired();
    float altitude = 0.0f;
    if (QueryTerrain(*map, point.x, point.y, radius, &altitude, nullptr))
        return altitude;
    if (!map->terrainMissLogged) {
        LogPrint(2, u"MapGetTerrainAltitude() no terrain at (%f,%f)", point.x, point.y);
        map->terrainMissLogged = 1;
    }
    return 0.0f;
}

float MapGetWaterHeight() {
    const MapData* const map = IMapGetRequired();
    return map->water ? WaterGetHeight(map->water) : 0.0f;
}

void IMapSetPathAnswers(IMapPathAnswers* answers) {
    s_pathAnswers = answers;
}

void MapFindPath(const MapPoint& start, const MapPoint& goal, float maxDistance, uint32_t maxCount,
                 uint32_t* count, MapPoint points[]) {
    ASSERT(count && points && maxCount);
    if (s_pathAnswers && s_pathAnswers->FindPath(start, goal, maxDistance, maxCount, count, points)) {
        ASSERT(*count <= maxCount);
        return;
    }
    const MapData* const map = IMapGetRequired();
    *count = 0;
    if (DistanceSq2(start, goal) <= NO_MOVE_SQ) {
        points[0] = goal;
        *count = 1;
        return;
    }
    if (IsPeActive(*map)) {
        PeFindPath(map->pathEngine, {start.x, start.y}, {goal.x, goal.y}, maxCount, count, points);
        return;
    }
    if (WalkStraight(*map, start, goal, maxCount, count, points))
        return;
    FindRoute(*map, start, goal, maxDistance, maxCount, count, points);
}

void MapWalk(const MapPoint& start, const Coord2f& move, uint32_t flags, uint32_t maxCount, uint32_t* count,
             MapPoint points[]) {
    ASSERTMSG(maxCount, "maxCount");
    ASSERTMSG(count, "pathCount");
    ASSERTMSG(points, "pathArray");
    if (s_pathAnswers && s_pathAnswers->Walk(start, move, flags, maxCount, count, points)) {
        ASSERTMSG(*count <= maxCount, "*pathCount <= maxCount");
        return;
    }
    const MapData* const map = IMapGetRequired();
    *count = 0;
    if (IsPeActive(*map)) {
        PeWalk(map->pathEngine, {start.x, start.y}, move, flags, maxCount, count, points);
        ASSERTMSG(*count <= maxCount, "*pathCount <= maxCount");
        return;
    }
    const float length = std::sqrt(move.x * move.x + move.y * move.y);
    if (length == 0.0f) {
        points[0] = start;
        *count = 1;
        return;
    }
    const Coord2f direction = {move.x / length, move.y / length};
    const float values[4] = {direction.x, direction.y, length + WALK_OVERSHOOT, (float)flags};
    if (IMapStep("PathWalkDirection", values, 4) && map->path)
        PathWalkDirection(map->path, start, direction, length + WALK_OVERSHOOT, flags, maxCount, count,
                          points);
    ASSERTMSG(*count <= maxCount, "*pathCount <= maxCount");
}

float MapGetPathDistance(const MapPoint& a, const MapPoint& b, float maxDistance, bool straightOnly) {
    float answer = 0.0f;
    if (s_pathAnswers && s_pathAnswers->GetPathDistance(a, b, maxDistance, straightOnly, &answer))
        return answer;
    const MapData* const map = IMapGetRequired();
    // One order for every pair: the higher plane first, on one plane the
    // greater y, so that a search from either end gives one answer.
    const bool swap = b.plane > a.plane || (b.plane == a.plane && b.y > a.y);
    const MapPoint& first = swap ? b : a;
    const MapPoint& second = swap ? a : b;
    const float distanceSq = DistanceSq2(first, second);
    float distance;
    if ((first.plane == second.plane && distanceSq <= 1.0f) || straightOnly) {
        distance = std::sqrt(distanceSq);
    } else {
        MapPoint route[ROUTE_POINTS];
        uint32_t count = 0;
        FindRoute(*map, first, second, maxDistance + ROUTE_SLACK, ROUTE_POINTS, &count, route);
        distance = count ? RouteLength(first, route, count, second) : maxDistance + 1.0f;
    }
    return Min(distance, maxDistance + 1.0f);
}

bool MapIsPointWalkable(const MapPoint& point) {
    const MapData* const map = IMapGetRequired();
    return map->path && PathIsPointOnMap(map->path, RectOf(*map), point);
}

bool MapHasPathAt(const MapPoint& point) {
    bool onPath = false;
    if (s_pathAnswers && s_pathAnswers->HasPathAt(point, &onPath))
        return onPath;
    const MapData* const map = IMapGetRequired();
    return map->path && PathLocatePoint(map->path, point);
}

float MapFindObstacle(const Coord2f& start, const Coord2f& move, float moverRadius, const float bounds[4],
                      Coord2f* obstacleCenter, float* obstacleRadius) {
    ASSERT(bounds && obstacleCenter && obstacleRadius);
    const MapData* const map = IMapGetRequired();
    if (!map->path) {
        const float none = std::numeric_limits<float>::infinity();
        *obstacleCenter = {none, none};
        *obstacleRadius = 0.0f;
        return none;
    }
    return PathFindObstacle(map->path, RectOf(*map), start, move, moverRadius,
                            {bounds[0], bounds[1], bounds[2], bounds[3]}, obstacleCenter, obstacleRadius);
}

bool MapLineOfSight(const Coord3f& a, const Coord3f& b, uint32_t flags, float* distance, float radius) {
    ASSERT(distance);
    const MapData* const map = IMapGetRequired();
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return false;
    const float values[3] = {(float)flags, *distance, radius};
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    bool blocked = false;
    if (IMapStep("StLineOfSight", values, 3) && map->sight) {
        // The tables answer a fraction of the way; the caller is given the
        // distance, the ground's unit too. Without tables it keeps its own.
        float fraction = -1.0f;
        blocked = StLineOfSight(map->sight, a, b, flags, &fraction, radius);
        if (fraction >= 0.0f)
            *distance = fraction * length;
    }
    float t = 0.0f;
    if ((flags & MAP_SIGHT_TERRAIN) && map->terrain && TrnIntersectLine(map->terrain, &a.x, &b.x, &t)) {
        const float ground = t * length;
        // The ground wins when nothing else blocks or it lies nearer.
        if (!blocked || ground < *distance) {
            *distance = ground;
            blocked = true;
        }
    }
    return blocked;
}
