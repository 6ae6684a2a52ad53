// The facade's prop calls: the game names a prop by its map-wide id, which
// the current map's props turn into an index; an id the map does not have
// changes nothing.

#include "engine/map/map.h"
#include "engine/map/mapapiint.h"
#include "engine/map/mapseam.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/sight.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "engine/map/path/path.h"
#include "engine/map/terrain/trn.h"
#include "engine/model/model.h"

namespace {

IMapPropCallProc s_propCallProc;
void* s_propCallParam;

// False when the test stands in for the call.
template <size_t N>
bool IPropCall(const char call[], uint32_t id, const double (&values)[N]) {
    return !s_propCallProc || s_propCallProc(s_propCallParam, call, id, values, N);
}

// The pointer's ray reaches this far into the world.
constexpr float RAY_LENGTH = 25000.0f;

MapProps* PropsOfMap() {
    MapData* const map = IMapGetRequired();
    return map->props;
}

// The prop index of an id, or -1 when the map has no such prop.
int32_t FindProp(MapProps** props, uint32_t id) {
    *props = PropsOfMap();
    return *props ? PropsFindById(*props, id) : -1;
}

// Surface types that the sounds and footprints of whoever walks there key
// on; a prop's model class names one through its geometry flags.
constexpr uint32_t SURFACE_NONE = 0;
constexpr uint32_t SURFACE_GROUND = 4;
constexpr uint32_t SURFACE_TILE_MASK = 0x3C;

uint32_t SurfaceOfModelFlags(uint32_t flags) {
    if (flags & 0x100)
        return 28;
    if (flags & 0x10)
        return 40;
    if (flags & 0x80)
        return 12;
    return SURFACE_NONE;
}

// The surface of a prop's walkable layer: its model's class, none while
// the prop has no model. A plane the path map or the props do not know
// (the two blocks come from the file) has none either.
uint32_t PropSurface(const MapData& map, uint32_t plane) {
    if (!map.path || !map.props)
        return SURFACE_NONE;
    uint32_t propIndex = 0xFFFFFFFF;
    uint32_t propLayer = 0;
    PathGetProp(map.path, plane, &propIndex, &propLayer);
    if (propIndex >= PropsGetCount(map.props))
        return SURFACE_NONE;
    const HModel model = PropsGetModel(map.props, propIndex);
    if (!model)
        return SURFACE_NONE;
    const uint32_t surface = SurfaceOfModelFlags(ModelGetGeometryFlags(model));
    HandleClose((HHandle)model);
    return surface;
}

// The surface of the terrain tile under a point. A terrain without a tile
// table (the one made empty for a map without a terrain block) is ground
// everywhere.
uint32_t TerrainSurface(const MapData& map, const MapPoint& point) {
    if (!map.terrain)
        return SURFACE_NONE;
    TrnDims vertex;
    if (!TrnWorldToVertex(map.terrain, {point.x, point.y}, &vertex))
        return SURFACE_NONE;
    uint32_t tileCount = 0;
    TrnGetTileTypes(map.terrain, &tileCount);
    const uint32_t flags =
        tileCount ? TrnGetTileFlags(map.terrain, vertex.x, vertex.y) & SURFACE_TILE_MASK : 0;
    return flags ? flags : SURFACE_GROUND;
}

} // namespace

void IMapSetPropCallProc(IMapPropCallProc proc, void* param) {
    s_propCallProc = proc;
    s_propCallParam = param;
}

void MapPropResetTexture(uint32_t id, uint32_t blitTexId) {
    if (!IPropCall("MapPropResetTexture", id, {(double)blitTexId}))
        return;
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    if (index >= 0)
        PropsResetTexture(props, (uint32_t)index, blitTexId);
}

void MapPropPlaySequence(uint32_t id, uint32_t sequenceId, uint32_t playFlags) {
    if (!IPropCall("MapPropPlaySequence", id, {(double)sequenceId, (double)playFlags}))
        return;
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    if (index >= 0)
        PropsPlaySequence(props, (uint32_t)index, sequenceId, playFlags);
}

void MapPropSetColor(uint32_t id, float brightness, float contrast, float hue, float saturation,
                     float value) {
    if (!IPropCall("MapPropSetColor", id, {brightness, contrast, hue, saturation, value}))
        return;
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    if (index >= 0)
        PropsSetColor(props, (uint32_t)index, brightness, contrast, hue, saturation, value);
}

void MapPropSetTextureCallback(uint32_t id, uintptr_t context, PropsTextureCallback callback) {
    if (!IPropCall("MapPropSetTextureCallback", id, {(double)context, callback ? 1.0 : 0.0}))
        return;
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    if (index >= 0)
        PropsSetTextureCallback(props, (uint32_t)index, context, callback);
}

void MapSetPropSightMode(uint32_t id, uint32_t mode) {
    if (!IPropCall("MapSetPropSightMode", id, {(double)mode}))
        return;
    MapData* const map = IMapGetRequired();
    if (map->sight)
        StSetPropMode(map->sight, id, mode);
}

void MapSetPropPathEnabled(uint32_t id, uint32_t propLayer, bool enable) {
    if (!IPropCall("MapSetPropPathEnabled", id, {(double)propLayer, enable ? 1.0 : 0.0}))
        return;
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    PathState* const path = MapGetCurrent()->path;
    if (index < 0 || !path)
        return;
    // Plane 0 is the terrain: a layer without a plane of its own switches
    // nothing.
    const uint32_t plane = PathGetPlaneForProp(path, (uint32_t)index, propLayer);
    if (plane == 0)
        return;
    const float value = (float)plane;
    if (!IMapStep(enable ? "PathPlaneEnable" : "PathPlaneDisable", &value, 1))
        return;
    if (enable)
        PathPlaneEnable(path, plane);
    else
        PathPlaneDisable(path, plane);
}

uint32_t MapGetSurfaceType(const MapPoint& point) {
    const MapData* const map = IMapGetRequired();
    return point.plane ? PropSurface(*map, point.plane) : TerrainSurface(*map, point);
}

void MapPropsRefresh() {
    if (MapProps* const props = PropsOfMap())
        PropsCycleVisMode(props);
}

const char16_t* MapGetPropFileName(uint32_t propIndex) {
    const MapProps* const props = PropsOfMap();
    return props ? PropsGetFileName(props, propIndex) : nullptr;
}

bool MapIntersectRay(const Coord3f& start, const Coord3f& direction, Coord3f* hit, uint32_t* plane) {
    ASSERT(hit && plane);
    const MapData* const map = IMapGetRequired();
    float distance = RAY_LENGTH;
    bool found = false;
    *plane = 0;
    uint32_t propIndex = 0;
    uint32_t propLayer = 0;
    if (map->props &&
        PropsIntersectCollision(map->props, start, direction, &distance, &propIndex, &propLayer)) {
        found = true;
        *plane = map->path ? PathGetPlaneForProp(map->path, propIndex, propLayer - 1) : 0;
    }
    if (map->terrain && TrnIntersectSegment(map->terrain, &start.x, &direction.x, &distance)) {
        found = true;
        *plane = 0;
    }
    if (!found) {
        *hit = {};
        return false;
    }
    *hit = {start.x + direction.x * distance, start.y + direction.y * distance,
            start.z + direction.z * distance};
    return true;
}

bool MapIntersectProps(const Coord3f& start, const Coord3f& direction, float* distance, uint32_t* propIndex) {
    ASSERT(distance && propIndex);
    const MapProps* const props = PropsOfMap();
    if (!props)
        return false;
    bool found = false;
    for (uint32_t index = 0; index < PropsGetCount(props); ++index) {
        // The cylinder only screens: its distance is horizontal, not the
        // one the models narrow.
        float screen = *distance;
        if (PropsIntersectCylinder(props, index, start, direction, &screen) &&
            PropsIntersectModels(props, index, start, direction, distance)) {
            *propIndex = index;
            found = true;
        }
    }
    return found;
}

HGrTexture MapGetCubeMap(const Coord3f& position) {
    const MapData* const map = MapGetCurrent();
    if (!map || !map->cubeMap)
        return nullptr;
    return (HGrTexture)CubeMapGetNearest(map->cubeMap, position);
}

HGrTexture MapGetCubeMapByKind(uint32_t kind) {
    const MapData* const map = MapGetCurrent();
    return (HGrTexture)CubeMapGetByKind(map ? map->cubeMap : nullptr, kind);
}
