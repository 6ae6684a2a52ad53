// Cube-map blocks of the map writer.

#include "tools/mapgen/mapgencube.h"

#include <cstring>

namespace {

void IPut32(MapGenBytes* out, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

void IPutFloat(MapGenBytes* out, float value) {
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof(bits));
    IPut32(out, bits);
}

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
    IPut32(&out, 0x45425543);
    IPut32(&out, version);
    out.push_back(0);
    out.push_back((uint8_t)samples.size());
    out.push_back((uint8_t)(samples.size() >> 8));
    for (const MapGenCubeSample& sample : samples) {
        IPut32(&out, (uint32_t)sample.image.size());
        IPutFloat(&out, sample.x);
        IPutFloat(&out, sample.y);
        IPutFloat(&out, sample.z);
        IPut32(&out, sample.flags);
        out.insert(out.end(), sample.image.begin(), sample.image.end());
    }
    out.push_back(255);
    return out;
}

MapGenBytes MapGenCubeDds(const std::array<uint16_t, 6>& faceColors) {
    MapGenBytes out = {'D', 'D', 'S', ' '};
    IPut32(&out, 124);
    IPut32(&out, DDS_FLAGS);
    IPut32(&out, FACE_SIDE);
    IPut32(&out, FACE_SIDE);
    IPut32(&out, 8); // the top level's bytes
    IPut32(&out, 0);
    IPut32(&out, FACE_LEVELS);
    for (uint32_t i = 0; i < 11; ++i)
        IPut32(&out, 0);
    IPut32(&out, 32);
    IPut32(&out, DDS_PIXEL_FOURCC);
    out.insert(out.end(), {'D', 'X', 'T', '1'});
    for (uint32_t i = 0; i < 5; ++i)
        IPut32(&out, 0);
    IPut32(&out, DDS_CAPS);
    IPut32(&out, DDS_CAPS2_CUBE_ALL);
    for (uint32_t i = 0; i < 3; ++i)
        IPut32(&out, 0);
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
