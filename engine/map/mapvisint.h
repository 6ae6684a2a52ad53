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
