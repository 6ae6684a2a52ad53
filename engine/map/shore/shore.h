// The map's shores: chains of points along the shore lines, each laid as a
// textured band that fades from the chain's opacity at the line to nothing
// at its outer edge. Strips are built per grid cell: the part of a chain
// whose segments start in the cell.
//
// Shore block (the same in both stages), little-endian: u32 magic
// 0x53484F52, u32 version 3, u32 chain count, then per chain u32 flags (bit
// 0: closed loop), f32 height, f32 opacity (0..1), f32 wave frequency
// (cycles per second), u32 point count n, n x (f32 x, f32 y), u32 texture
// index into the chunk's dependency names; then the end sub-chunk (tag 255,
// u32 length).
//
// Only the map cells around the camera hold models: a window of at most
// 10 x 10 cells of 3072 units (one terrain chunk) in a grid of 11 x 11
// slots, rebuilt cell by cell as the eye moves. Each cell's strips make two
// models sharing geometry and materials, the two layers of the wave, which
// every update rolls and fades half a cycle apart.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

constexpr uint32_t SHORE_MAGIC = 0x53484F52;
constexpr uint32_t SHORE_VERSION = 3;
// Texture size used when a texture's header cannot be read.
constexpr uint32_t SHORE_FALLBACK_TEXTURE_SIZE = 128;

struct ShoreChain {
    float frequency;
    float box[4]; // min x, min y, max x, max y
    float height;
    bool loop;
    float opacity;
    uint32_t textureWidth; // 0 until first asked
    uint32_t textureHeight;
    char16_t* texture;
    TArray<Coord2f> points;
};

constexpr float SHORE_CELL_UNITS = 3072.0f;
constexpr uint32_t SHORE_GRID_DIM = 11;
constexpr uint32_t SHORE_GRID_SLOTS = SHORE_GRID_DIM * SHORE_GRID_DIM;
// The second layer of the wave runs half a cycle behind the first.
constexpr uint32_t SHORE_LAYERS = 2;

// Material flags: the multi-pass strip material is yet to be validated on
// the device, and whether it was taken.
enum : uint32_t {
    SHORE_MATERIAL_UNTRIED = 0x1,
    SHORE_MATERIAL_MULTIPASS = 0x2,
};

// Map cells x0 <= x < x1, y0 <= y < y1; empty is all zero.
struct ShoreWindow {
    int32_t x0, y0, x1, y1;
};

// One built cell: its strips' wave frequencies and the two layers' models
// (none when no strip touches the cell).
struct ShoreSlot {
    uint32_t stripCount;
    float* frequencies;
    HGrModel models[SHORE_LAYERS];
};

struct MapShore {
    float rect[4];
    TArray<ShoreChain*> chains;
    float lightDir[3];
    // The band's colour under the map's light, in the order the light gave.
    uint8_t lit[3];

    // The last eye, x and y clamped into the map; it starts outside the map
    // so that the first update builds the window.
    Coord3f eye;
    // Seconds of updates; kept in double so that the waves stay smooth
    // after days of play.
    double time;
    uint32_t materialFlags;
    int32_t cells[2]; // the map's size in cells
    ShoreWindow window;
    int32_t origin[2]; // the map cell that slot (0, 0) holds
    ShoreSlot slots[SHORE_GRID_SLOTS];
    TArray<ShoreChain*> gathered; // scratch of a cell's build
};

// A strip vertex: position, ARGB colour, texture coordinates.
struct ShoreVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ShoreVertex) == 24);

struct ShoreStrip {
    TArray<ShoreVertex> vertices;
    TArray<uint16_t> indices;
};

MapShore* ShoreCreate(const float rect[4]);
// Null (logged) for a block that does not read: bad header, a chain past
// the end, an opacity outside 0..1, a height or point coordinate that is
// no number or lies a million units or more out, a texture index beyond
// the names, a chain without points or a missing end.
MapShore* ShoreImport(const float rect[4], uint32_t bytes, const void* data, const char16_t* names);
// Releases the grid's models too.
void ShoreDestroy(MapShore* shore);

// The frame's step: follows the eye (a move into another cell rebuilds the
// cells that enter the window and releases those that leave it), advances
// the waves and lowers the bands with water below the zero level.
void ShoreUpdate(MapShore* shore, float elapsedSeconds, float waterHeight, const Coord3f& eye);
// Appends both layers' models of every built cell that the ground
// visibility shows (level 4, one bit per chunk around the eye's chunk).
void ShoreRender(MapShore* shore, TArray<HGrModel>* models);

// The band's colour under a light: per channel the sun's share by the
// direction's z plus the ambient, clamped to 0..255 (a light from below
// gives 0 where its share outweighs the ambient).
void ShoreSetLight(MapShore* shore, const float lightDir[3], const uint8_t sun[3], float sunIntensity,
                   const uint8_t ambient[3], float ambientIntensity);

// One layer of the wave cycle at phase (0..1): the band's alpha byte and
// its texture's v offset.
void ShoreLayerAt(float phase, uint8_t* alpha, float* vOffset);

// The chain's texture size in pixels, read once from the file's header.
void ShoreGetTextureSize(ShoreChain* chain, uint32_t* width, uint32_t* height);

// The band of the chain's segments that start in cell (x0, y0, x1, y1)
// into strip (emptied first); count must be at least 2.
void ShoreStripMake(const float cell[4], uint32_t count, const Coord2f points[], float height, bool loop,
                    const uint32_t textureSize[2], float opacity, ShoreStrip* strip);
// The same as a geoset, or null when the cell holds no segment.
HGrGeoset ShoreStripBuild(const float cell[4], uint32_t count, const Coord2f points[], float height,
                          bool loop, const uint32_t textureSize[2], float opacity);
