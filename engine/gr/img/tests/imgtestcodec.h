// Helpers of the image file tests: fixture files and the pixels an oracle
// decoded from them.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/coord.h"

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a fixture of the image tests' fixture folder ("pcx/x.pcx");
// empty when it cannot be read.
std::string TestImgReadFixture(const std::string& name);

// One level of an image as RGBA bytes (red first), the layout the fixture
// script stores an oracle's pixels in. P 8 looks up the palette, L 8 is
// grey, formats without alpha are opaque;
// the other formats RGB 888 and ARGB 8888 only.
std::vector<uint8_t> TestImgLevelToRgba(const void* level, const uint32_t* palette, uint32_t format,
                                        const Coord2u& dims);

// The bytes of a writer's output.
inline std::string TestImgBytes(const TArray<uint8_t>& bytes) {
    return std::string((const char*)bytes.Data(), bytes.Count());
}
