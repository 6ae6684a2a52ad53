// Images in image memory for the image library's tests: made, filled,
// copied level by level and, for the block formats, decoded as stored.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CTestLevels {
public:
    // Asserts (gtest) that the memory was made. Levels 0 (or too many) is the
    // full chain, as in ImgMemAlloc.
    CTestLevels(uint32_t format, const Coord2u& dims, uint32_t levels, bool palette = false);
    ~CTestLevels();
    CTestLevels(const CTestLevels&) = delete;
    CTestLevels& operator=(const CTestLevels&) = delete;

    uint8_t* Level(uint32_t level) const { return static_cast<uint8_t*>(m_bits[level]); }
    Coord2u LevelDims(uint32_t level) const;
    size_t LevelBytes(uint32_t level) const;
    std::vector<uint8_t> Copy(uint32_t level) const;
    // Every level's bytes, level 0 first.
    std::vector<uint8_t> CopyAll() const;
    void FillRandom(uint32_t seed);

    void** m_bits = nullptr;
    uint32_t* m_palette = nullptr;
    const uint32_t m_format;
    const Coord2u m_dims;
    const uint32_t m_levels;
};

// The texels (ARGB 8888, row by row) of a block level's used extent, each
// block decoded as stored: colour neither unpremultiplied nor scaled.
std::vector<uint32_t> TestDecodeLevel(uint32_t format, const uint8_t* level, const Coord2u& dims);

// Pixels of elementBytes each, mirrored as a flip mirrors them.
std::vector<uint8_t> TestMirror(const uint8_t* pixels, const Coord2u& dims, uint32_t elementBytes,
                                bool horizontal, bool vertical);
std::vector<uint32_t> TestMirror(const std::vector<uint32_t>& pixels, const Coord2u& dims, bool horizontal,
                                 bool vertical);
