// The overlay records, for the overlay module and its tests.
#pragma once

#include "engine/map/mapoverlay.h"

#include "base/rtl/core/array.h"

HANDLE_DECLARE(HGrGeoset);   // grgeoset.h
HANDLE_DECLARE(HGrMaterial); // grmaterial.h

enum : uint32_t {
    MAP_OVERLAY_CIRCLE = 0x1,
    MAP_OVERLAY_REBUILD = 0x2,
    MAP_OVERLAY_HIDDEN = 0x4,
};

struct MapOverlayLayer {
    HGrTexture texture;
    uint32_t flags;
    float params[MAP_OVERLAY_PARAMS];
};

struct MapOverlay : public CRefObject {
    MapOverlay();
    ~MapOverlay() override;

    uint8_t color[4] = {255, 255, 255, 255};
    float rotation[2] = {}; // sin, cos
    uint32_t flags = 0;
    HGrGeoset geoset = nullptr;
    uint32_t geosetHash = 0;
    TArray<MapOverlayLayer> layers;
    HGrMaterial material = nullptr;
    HGrModel model = nullptr;
    MapPoint position = {};
    float radius = 0.0f;
    MapOverlayRect rect = {};
    float inverseSize[2] = {};
    float inverseScale = 1.0f;
    uint32_t rebuilds = 0; // geometry cuts so far
};

struct MapOverlaySet {
    double time = 0.0;
    TArray<MapOverlay*> list; // in order of creation
    uint32_t cameraChanged = 0;
};

MapOverlay* IMapOverlayGet(HMapOverlay overlay);
MapOverlaySet& IMapOverlaySet();
