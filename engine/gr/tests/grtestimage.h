// An image of the graphics tests: a full chain of random bytes in any
// format, compared level by level and encoded through the image gateway.
#pragma once

#include "engine/gr/grimage.h"
#include "engine/gr/img/imgcalc.h"

#include <gtest/gtest.h>

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/coord.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>

class CGrTestImage {
public:
    CGrTestImage(uint32_t format, Coord2u dims, uint32_t seed = 1) : m_format(format), m_dims(dims) {
        m_bits = GrImageAlloc(format, dims, 0, nullptr);
        std::mt19937 random(seed);
        for (uint32_t level = 0; level < Levels(); ++level) {
            uint8_t* const bytes = (uint8_t*)m_bits[level];
            for (uint64_t i = 0; i < LevelBytes(level); ++i)
                bytes[i] = (uint8_t)random();
        }
    }
    ~CGrTestImage() { GrImageFree(m_bits); }
    CGrTestImage(const CGrTestImage&) = delete;
    CGrTestImage& operator=(const CGrTestImage&) = delete;

    uint32_t Levels() const { return GrImageGetLevelCount(m_dims); }
    uint64_t LevelBytes(uint32_t level) const { return ImgCalcFormatLevelSize(m_format, m_dims, level); }
    std::string Level(uint32_t level) const {
        return std::string((const char*)m_bits[level], LevelBytes(level));
    }
    bool SameLevels(void* const other[], uint32_t levels) const {
        for (uint32_t level = 0; level < levels; ++level) {
            if (memcmp(m_bits[level], other[level], LevelBytes(level)))
                return false;
        }
        return true;
    }
    std::string Encode(const char16_t name[]) const {
        TArray<uint8_t> output;
        EXPECT_TRUE(GrImageEncode(&output, name, m_bits, nullptr, m_format, m_dims, 0));
        return std::string(output.begin(), output.end());
    }

    void** m_bits;
    const uint32_t m_format;
    const Coord2u m_dims;
};

// A cube map of six such images (seeds seed to seed + 5), face by face, and
// its DDS cube map file: a face's header marked as a cube of all six faces,
// then every face's levels.
class CGrTestCubeImage {
public:
    static constexpr uint32_t FACES = 6;
    static constexpr size_t DDS_HEADER_BYTES = 128;
    static constexpr size_t DDS_CAPS2_OFFSET = 112;
    static constexpr uint32_t DDS_CAPS2_ALL_FACES = 0xFE00;

    CGrTestCubeImage(uint32_t format, Coord2u dims, uint32_t seed = 1) {
        for (uint32_t face = 0; face < FACES; ++face)
            m_faces[face] = std::make_unique<CGrTestImage>(format, dims, seed + face);
    }

    const CGrTestImage& Face(uint32_t face) const { return *m_faces[face]; }
    // The faces' level pointer arrays, as cube textures take them.
    void** const* Bits() {
        for (uint32_t face = 0; face < FACES; ++face)
            m_bits[face] = m_faces[face]->m_bits;
        return m_bits;
    }
    std::string Encode() const {
        std::string file = Face(0).Encode(u"dds").substr(0, DDS_HEADER_BYTES);
        ByteStoreLe32((uint8_t*)file.data() + DDS_CAPS2_OFFSET, DDS_CAPS2_ALL_FACES);
        for (uint32_t face = 0; face < FACES; ++face)
            file += Face(face).Encode(u"dds").substr(DDS_HEADER_BYTES);
        return file;
    }

private:
    std::unique_ptr<CGrTestImage> m_faces[FACES];
    void** m_bits[FACES] = {};
};
