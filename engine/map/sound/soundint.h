// The map sound component's records, its shared name table and its layers.
#pragma once

#include "engine/map/sound/mapsnd.h"

#include "base/rtl/core/array.h"
#include "engine/sound/snd.h"

#include <cstdint>

// Sound names are shared by every component: each distinct name (without
// regard to case) is stored once with a count of its holders.
const char16_t* IMapSndNameAdd(const char16_t name[]);
// Fatal "obj" for a name the table does not hold.
void IMapSndNameRelease(const char16_t name[]);
// The names held now; for tests.
uint32_t IMapSndNameCount();

struct MapSndEmitter {
    const char16_t* soundA; // interned, or null
    const char16_t* soundB;
    float x;
    float y;
    float r1Sq;
    float r3Sq;
    float r2Sq;
};

constexpr int32_t MAP_SND_KEY_DEFAULT = -1;
// At most this many sounds of a layer play at once.
constexpr uint32_t MAP_SND_LAYER_VOICES = 4;

struct MapSndEntry {
    bool failed;
    uint32_t stamp;
    int32_t key; // emitter index, or MAP_SND_KEY_DEFAULT
    const char16_t* name;
    HSound handle;
    float gain;
    float volume; // last handed to the sound
};

struct MapSndLayer {
    bool enabled;
    uint32_t frame;
    TArray<MapSndEntry> entries = TArray<MapSndEntry>(10);
};

struct MapSound {
    const char16_t* defaultA;
    const char16_t* defaultB;
    TArray<MapSndEmitter> emitters = TArray<MapSndEmitter>(9);
    MapSndLayer layerA;
    MapSndLayer layerB;
};

void IMapSndLayerAdd(MapSndLayer* layer, int32_t key, const char16_t name[], float gain);
void IMapSndLayerApply(MapSndLayer* layer, uint32_t flags);
void IMapSndLayerSetEnabled(MapSndLayer* layer, bool enabled);
// Stops nothing: the sounds play out with their handles closed.
void IMapSndLayerClose(MapSndLayer* layer);
