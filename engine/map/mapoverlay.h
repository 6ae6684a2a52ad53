// Ground markers: a textured decal over the terrain or a prop's walkable
// layer, a rectangle or a circle at a map point, whose texture layers can
// pulse, scale and rotate with time. The map lists every open overlay and
// draws those shown in its render pass; their geometry is cut out of the
// ground under them when they move or the camera does. Owners close their
// overlays before the map unloads.
#pragma once

#include "engine/map/map.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

HANDLE_DECLARE(HMapOverlay);
HANDLE_DECLARE(HGrTexture); // grtexture.h
HANDLE_DECLARE(HGrModel);   // grmodel.h

constexpr uint32_t MAP_OVERLAY_PARAMS = 7;

// Layer flags.
enum : uint32_t {
    MAP_OVERLAY_LAYER_PULSE_ALPHA = 0x01, // p0 depth, p1 phase, p2 frequency (Hz)
    MAP_OVERLAY_LAYER_BLEND2 = 0x02,
    MAP_OVERLAY_LAYER_PULSE_SCALE = 0x04, // p3 depth, p4 phase, p5 frequency (Hz)
    MAP_OVERLAY_LAYER_STAGE = 0x08,       // passed to the material's stage
    MAP_OVERLAY_LAYER_ROTATE = 0x10,      // p6 radians per second
};

struct MapOverlayRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

struct MapOverlayParam {
    uint32_t layerIndex;
    uint32_t param;
    float value;
};

// A rectangle relative to the overlay's position, widened to at least one
// unit each way; an empty one is a caller's fault. flags may be null.
HMapOverlay MapOverlayCreate(const MapOverlayRect& rect, uint32_t layerCount, const HGrTexture textures[],
                             const uint32_t flags[]);
// A circle of at least one unit.
HMapOverlay MapOverlayCreateScaled(float radius, uint32_t layerCount, const HGrTexture textures[],
                                   const uint32_t flags[]);
// A new reference to the layer's texture, which the caller closes.
HGrTexture MapOverlayGetLayer(HMapOverlay overlay, uint32_t layerIndex);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);
void MapOverlaySetColor(HMapOverlay overlay, const uint8_t rgba[4]);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
// The pulses of all alpha-pulsing layers must agree: the model has one
// colour.
void MapOverlaySetLayerParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam params[]);
// rotation is {sin, cos} of the overlay's turn.
void MapOverlaySetView(HMapOverlay overlay, const MapPoint& position, const float rotation[2]);
// At most 1: the texture only shrinks within the outline.
void MapOverlaySetScale(HMapOverlay overlay, float scale);
void MapOverlaySetRect(HMapOverlay overlay, const MapOverlayRect& rect);
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture);

// The map's side: the camera moved, so every overlay shown is cut anew;
// the render pass adds the overlays shown to models.
void MapOverlaysSetDirty();
void MapOverlaysRender(const MapData* map, float elapsedSeconds, TArray<HGrModel>* models);
// Fatal while an overlay is open: the map is going away.
void MapOverlaysCheckClosed();
