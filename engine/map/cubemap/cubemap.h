// Environment cube maps: cube textures placed at points of the map. Props
// and the shiny terrain take the sample nearest to them; character models
// take the first sample when it is marked for them.
//
// Block (little-endian), sub-chunks in the short form (a tag byte and its
// payload): u32 magic CUBEMAP_MAGIC, u32 version CUBEMAP_VERSION, tag 0 {u16
// sample count, samples}, tag 255. A sample is {u32 data bytes d, f32 x, y,
// z, u32 flags} and d bytes of a cube image file (DDS).
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grtexcube.h"

#include <cstdint>

constexpr uint32_t CUBEMAP_MAGIC = 0x45425543; // "CUBE"
constexpr uint32_t CUBEMAP_VERSION = 2;

enum : uint32_t {
    // The sample character models may take (CubeMapGetByKind kind 1).
    CUBEMAP_SAMPLE_FLAG_CHARACTER = 0x1,
};

struct MapCubeSample {
    Coord3f position;
    HGrTextureCube texture;
    uint32_t flags;
};

struct MapCubeMaps {
    TArray<MapCubeSample> samples = TArray<MapCubeSample>(12);
    // The grey cube shown where no sample is, made at its first use.
    HGrTextureCube defaultTexture;
};

// No samples: for a map without the block.
MapCubeMaps* CubeMapCreate();
// The block's samples, or null (nothing left behind) when it is malformed.
// A sample whose image does not decode keeps a white cube (logged). names
// (the block's dependency names) are not used.
MapCubeMaps* CubeMapLoad(uint32_t bytes, const void* data, const char16_t* names);
void CubeMapDestroy(MapCubeMaps* cubeMaps);
// The texture of the sample nearest position (the first of equals), or the
// grey default without samples; borrowed.
HGrTextureCube CubeMapGetNearest(MapCubeMaps* cubeMaps, const Coord3f& position);
// Kind 1: a new reference on the first sample's texture when that sample is
// marked for characters; null for every other kind and for no map.
HGrTextureCube CubeMapGetByKind(const MapCubeMaps* cubeMaps, uint32_t kind);
