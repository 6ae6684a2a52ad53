// The facade's prop calls: the game names a prop by its map-wide id, which
// the current map's props turn into an index; an id the map does not have
// changes nothing.

#include "engine/map/map.h"
#include "engine/map/mapapiint.h"
#include "engine/map/props/props.h"

namespace {

MapProps* PropsOfMap() {
    MapData* const map = IMapGetRequired();
    return map->props;
}

// The prop index of an id, or -1 when the map has no such prop.
int32_t FindProp(MapProps** props, uint32_t id) {
    *props = PropsOfMap();
    return *props ? PropsFindById(*props, id) : -1;
}

} // namespace

void MapPropResetTexture(uint32_t id, uint32_t blitTexId) {
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    if (index >= 0)
        PropsResetTexture(props, (uint32_t)index, blitTexId);
}

void MapPropPlaySequence(uint32_t id, uint32_t sequenceId, uint32_t playFlags) {
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    if (index >= 0)
        PropsPlaySequence(props, (uint32_t)index, sequenceId, playFlags);
}

void MapPropSetColor(uint32_t id, float brightness, float contrast, float hue, float saturation,
                     float value) {
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    if (index >= 0)
        PropsSetColor(props, (uint32_t)index, brightness, contrast, hue, saturation, value);
}

void MapPropSetTextureCallback(uint32_t id, uintptr_t context, PropsTextureCallback callback) {
    MapProps* props;
    const int32_t index = FindProp(&props, id);
    if (index >= 0)
        PropsSetTextureCallback(props, (uint32_t)index, context, callback);
}

void MapPropsRefresh() {
    if (MapProps* const props = PropsOfMap())
        PropsCycleVisMode(props);
}

const char16_t* MapGetPropFileName(uint32_t propIndex) {
    const MapProps* const props = PropsOfMap();
    return props ? PropsGetFileName(props, propIndex) : nullptr;
}

HGrTexture MapGetCubeMap(const Coord3f&) {
    // The map's cube-map samples join the container later; until then no
    // map has one near any point.
    return nullptr;
}
