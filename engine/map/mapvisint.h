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
    // Every record left in the table was walked whole when read.
    TArray<uint8_t> heights = TArray<uint8_t>(256);
};

// How far every block top is raised, replacing the default of 240.
void IMapVisSetHeightOffset(float offset);
