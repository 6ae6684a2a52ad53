// What the visibility's two files share: the kept "VisData" block and the
// height offset its file sets.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

struct MapVisData {
    uint32_t cols;
    uint32_t rows;
    float heightOffset;
    // The height data: the offset table, then the records it points to.
    TArray<uint8_t> heights = TArray<uint8_t>(256);
    // Each chunk's record offset as read, 0xFFFFFFFF for none and for a
    // record that was not whole. Kept apart from the data, whose table a
    // record's stream may overlap.
    TArray<uint32_t> offsets = TArray<uint32_t>(64);
};

// How far every block top is raised, replacing the default of 240.
void IMapVisSetHeightOffset(float offset);

// What the debug view reads of the last update: the window's origin and the
// part of it on the map (in cells), the camera's block, the water level, the
// sweep's ground mask and the height table ({top, bottom} per block).
struct IMapVisView {
    int32_t windowX;
    int32_t windowY;
    uint32_t intersection[4];
    int32_t cameraX;
    int32_t cameraY;
    float water;
    const uint32_t* sweep;
    const float (*table)[416][2];
};
void IMapVisGetView(IMapVisView* view);

// The debug view's picture of the last update: 256 x 256 RGB 565 pixels,
// row by row from the window's top, one block each.
const uint16_t* IMapVisDebugImage();

// The debug view's boxes as last built: eight corners each (bit 0 of the
// corner's index picks the larger x, bit 1 the larger y, bit 2 the larger
// z), set 0 the boxes the sweep sees and the camera's, set 1 the others.
struct IMapVisLineVertex {
    float x;
    float y;
    float z;
    uint32_t color;
};
const IMapVisLineVertex* IMapVisDebugGetLines(uint32_t set, uint32_t* count);
