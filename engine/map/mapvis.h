// The map's visibility: per frame, which ground blocks around the camera
// can be seen, as bit masks at five levels of detail over the 25 x 25
// chunks centred on the camera chunk, and whether water can be seen at all.
//
// A block is 2 x 2 cells (192 units). Rays are marched from the camera's
// block to every border block of a 400 x 400 block window over each block's
// height range, the tops raised by the map's visibility data, and the
// answer is restricted to the view frustum. The test is conservative: a
// block the eye may see is never left out. The state is process-wide and
// belongs to the interactive thread's map.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

struct MapData;
struct MapVisData;

constexpr uint32_t MAP_CX = 400;
constexpr uint32_t MAP_CY = 400;
constexpr uint32_t MAP_CX_DWORDS = 13;
constexpr uint32_t MAP_VIS_TYPES = 2;
constexpr uint32_t MAP_VIS_LEVELS = 5;

// The first word of the mask of vis type (0 ground, 1 water) at level 0 to
// 4, and one past its last word in end when end is not null. Row 0 is the
// top of the window; bit x of a row is block column x.
const uint32_t* MapGetVisTiles(uint32_t visType, uint32_t level, const uint32_t** end);
// A count that moves whenever a mask changes: what keeps lists made from
// the masks compares it frame by frame, since the masks follow the terrain
// as it loads even while the camera stands still.
uint32_t MapGetVisChangeCount();

// Follows the eye over the map: recomputes the window's heights when the
// camera moves to another chunk and the sweep when it moves to another
// block, rises more than 50 units or the water level (a z value) changes,
// then masks the sweep with the current view frustum. recomputed tells
// whether anything was recomputed.
void MapVisUpdate(const MapData* map, const Coord3f& eye, float waterLevel, bool* recomputed,
                  bool* waterVisible);
// Every block of every mask counts as seen.
void MapVisReset();
// Forgets the window, the eye and the height offset, so that the next
// update starts over.
void MapVisResetWindow();
// Flips whether the map's visibility data raise the block tops, then starts
// over.
void MapToggleVisDebug();

// The debug view of the map preference MAP_PREF_VIS_DEBUG. The update draws
// the picture of the window's blocks in the terrain's tile colours, the
// hidden ones dimmed, and the wire boxes of the blocks around the camera
// from what the last MapVisUpdate found; the picture's quad (over the upper
// left quarter of the screen, placed for the current projection and view)
// and the boxes' model join a frame's models through the two adds. Without
// a graphics device the update draws the picture alone.
void MapVisDebugUpdate(const MapData* map);
void MapVisDebugAddImage(TArray<HGrModel>* models);
void MapVisDebugAddGrid(TArray<HGrModel>* models);
// Closes the view's texture, material and models.
void MapVisDebugRelease();

// The map's "VisData" block: per chunk of the map rect, heights of the
// occluders on its 16 x 16 blocks. Null (logged) when the header or the
// offset table does not fit; a chunk record that does not describe exactly
// its 256 blocks within the data is dropped (logged). Sets the height
// offset from the file.
MapVisData* MapVisDataRead(const float rect[4], uint32_t bytes, const void* data);
void MapVisDataFree(MapVisData* data);
// Lowers the block tops ({top, bottom} per block, row by row) of chunk
// (x, y) to the data's occluder heights.
void MapVisDataApplyChunk(const MapVisData* data, const Coord2u& chunk, float blocks[256][2]);
