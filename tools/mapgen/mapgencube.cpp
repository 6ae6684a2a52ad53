// Cube-map blocks of the map writer.

#include "tools/mapgen/mapgencube.h"
#include "tools/mapgen/mapgenbytes.h"

#include <cstring>

namespace {

// DDS header fields: caps, height, width, pixel format, mip count and
// linear size present; a compressed four-character-code format; a complex
// mipmapped texture with all six cube faces.
constexpr uint32_t DDS_FLAGS = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000;
constexpr uint32_t DDS_PIXEL_FOURCC = 0x4;
constexpr uint32_t DDS_CAPS = 0x8 | 0x1000 | 0x400000;
constexpr uint32_t DDS_CAPS2_CUBE_ALL = 0xFE00;
constexpr uint32_t FACE_SIDE = 4;
constexpr uint32_t FACE_LEVELS = 3;

} // namespace

MapGenBytes MapGenCubeMapBlock(const std::vector<MapGenCubeSample>& samples, uint32_t version) {
    MapGenBytes out;
    MapGenPut32(&out, 0x45425543);
    MapGenPut32(&out, version);
    out.push_back(0);
    out.push_back((uint8_t)samples.size());
    out.push_back((uint8_t)(samples.size() >> 8));
    for (const MapGenCubeSample& sample : samples) {
        MapGenPut32(&out, (uint32_t)sample.image.size());
        MapGenPutF32(&out, sample.x);
        MapGenPutF32(&out, sample.y);
        MapGenPutF32(&out, sample.z);
        MapGenPut32(&out, sample.flags);
        out.insert(out.end(), sample.image.begin(), sample.image.end());
    }
    out.push_back(255);
    return out;
}

MapGenBytes MapGenCubeDds(const std::array<uint16_t, 6>& faceColors) {
    MapGenBytes out = {'D', 'D', 'S', ' '};
    MapGenPut32(&out, 124);
    MapGenPut32(&out, DDS_FLAGS);
    MapGenPut32(&out, FACE_SIDE);
    MapGenPut32(&out, FACE_SIDE);
    MapGenPut32(&out, 8); // the top level's bytes
    MapGenPut32(&out, 0);
    MapGenPut32(&out, FACE_LEVELS);
    for (uint32_t i = 0; i < 11; ++i)
        MapGenPut32(&out, 0);
    MapGenPut32(&out, 32);
    MapGenPut32(&out, DDS_PIXEL_FOURCC);
    out.insert(out.end(), {'D', 'X', 'T', '1'});
    for (uint32_t i = 0; i < 5; ++i)
        MapGenPut32(&out, 0);
    MapGenPut32(&out, DDS_CAPS);
    MapGenPut32(&out, DDS_CAPS2_CUBE_ALL);
    for (uint32_t i = 0; i < 3; ++i)
        MapGenPut32(&out, 0);
    // Each level of a face is one block: both endpoints the colour, every
    // index 0.
    for (const uint16_t color : faceColors) {
        for (uint32_t level = 0; level < FACE_LEVELS; ++level) {
            const uint8_t block[8] = {
                (uint8_t)color, (uint8_t)(color >> 8), (uint8_t)color, (uint8_t)(color >> 8), 0, 0, 0, 0};
            out.insert(out.end(), block, block + 8);
        }
    }
    return out;
}
