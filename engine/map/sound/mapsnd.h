// The map's sounds: ambient sounds of fixed emitters mixed by distance
// (layer A, filled up by a default ambient sound) and the one regional sound
// of the emitter the listener is most inside of (layer B, else a default).
// The map hands it the listener once a frame; it starts, stops and balances
// the sounds through the sound layer.
//
// Sound block (little-endian; sub-chunk headers are the tag byte alone at
// every stage): u32 magic 0x6D736E64, u32 version 2; tag 0: u16 default
// sound A, u16 default sound B; tag 1: u16 emitter count, then per emitter
// u16 sound A, u16 sound B, i32 x, i32 y, u32 inner radius r1, u32 outer
// radius r2, u32 middle radius r3; tag 255. A sound is an index into the
// block's dependency names, 0xFFFF for none. Emitters without r1 or whose
// radii are not r1 <= r3 <= r2 are skipped.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

constexpr uint32_t MAP_SND_MAGIC = 0x6D736E64;
constexpr uint32_t MAP_SND_VERSION = 2;
constexpr uint16_t MAP_SND_NONE = 0xFFFF;
constexpr uint32_t MAP_SND_EMITTER_BYTES = 24;

struct MapSound;

// An empty component: no defaults, no emitters, both layers on.
MapSound* MapSndCreate();
// The component of a sound block; names is the double-zero-terminated
// dependency list, or null. Null (logged) when the block is malformed.
MapSound* MapSndImport(uint32_t bytes, const void* data, const char16_t* names);
// Closes the sounds' handles (they play out) and frees the component.
void MapSndDestroy(MapSound* sound);
// One frame for a listener at (x, y).
void MapSndUpdate(MapSound* sound, const Coord2f& listener);
// Layer B first: cinematics switch the regional layer off and keep the
// ambient one. A layer switched off stops its sounds.
void MapSndSetLayersEnabled(MapSound* sound, bool layerB, bool layerA);
