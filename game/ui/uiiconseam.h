// What the icon module's tests read: how many entries each cache holds, and
// every layer that skill drawing lays into an image, in order.
#pragma once

#include "engine/gr/grtexobj.h"

#include <cstdint>

enum UiIconCacheKind : uint32_t {
    UI_ICON_CACHE_ITEM,
    UI_ICON_CACHE_PVP,
    UI_ICON_CACHE_UNLOCK,
    UI_ICON_CACHE_SKILL,
};
uint32_t IUiIconCacheCount(UiIconCacheKind cache);

// One layer: an overlay image (texture null) with its copy flags, or a
// texture blitted from (x, y); adjusted is set for the greyed picture laid
// back over the image.
struct IUiIconLayer {
    uint32_t overlay;
    uint32_t copyFlags;
    HGrTexture texture;
    uint32_t x;
    uint32_t y;
    bool adjusted;
};
using IUiIconLayerProc = void (*)(void* param, const IUiIconLayer& layer);
// Null, as in the program.
void IUiIconSetLayerProc(IUiIconLayerProc proc, void* param);
// The unknown-skill texture while it is made, else null.
HGrTexture IUiIconUnknownTexture();
