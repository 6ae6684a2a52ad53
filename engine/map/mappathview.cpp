// The path map on screen: its debug walls and the overlay that paints the
// ground its terrain plane does not cover.

#include "engine/map/map.h"
#include "engine/map/mapapiint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/path/path.h"
#include "engine/map/terrain/trn.h"

namespace {

// Textures are at least this wide and high.
constexpr uint32_t OVERLAY_MIN_SIDE = 4;

uint32_t OverlaySide(uint32_t tiles) {
    uint32_t side = OVERLAY_MIN_SIDE;
    while (side < tiles)
        side <<= 1;
    return side;
}

// The tile map scaled onto a square-or-wider power-of-two image.
HGrTexture BuildOverlayTexture(const PathState* path) {
    Coord2u tileDims;
    TArray<uint8_t> tiles;
    PathGetTileMap(path, &tileDims, &tiles);
    if (!tileDims.x || !tileDims.y)
        return nullptr;
    const uint32_t height = OverlaySide(tileDims.y);
    const uint32_t width = Max(OverlaySide(tileDims.x), height);
    TArray<uint16_t> bits;
    bits.SetCount(width * height);
    ASSERTMSG(bits.Data(), "bits");
    MapScaleTiles(tileDims, tiles.Data(), {width, height}, bits.Data());
    void* levels[1] = {bits.Data()};
    return GrTextureCreate(levels, GR_FORMAT_RGB565, {width, height}, 1, GR_TEXTURE_NO_MIPMAPS);
}

} // namespace

void MapTogglePathDebug(uint32_t color) {
    MapData* const map = IMapGetRequired();
    if (map->path)
        PathToggleDebug(map->path, color);
}

void MapTogglePathOverlay() {
    MapData* const map = IMapGetRequired();
    if (!map->terrain)
        return;
    if (map->pathOverlayShown) {
        TrnSetDisplayMode(map->terrain, 0);
        map->pathOverlayShown = 0;
        return;
    }
    if (!map->path || !PathGetPlaneCount(map->path))
        return;
    const HGrTexture texture = BuildOverlayTexture(map->path);
    if (!texture)
        return;
    TrnSetOverlayTexture(map->terrain, texture);
    HandleClose((HHandle)texture);
    map->pathOverlayShown = 1;
    TrnSetDisplayMode(map->terrain, 1);
}
