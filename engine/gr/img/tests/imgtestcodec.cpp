/*
 * Reads fixture files below KS_IMG_FIXTURE_DIR and unpacks one level of pixels into RGBA bytes by
 * its own arithmetic, without calling the image library's conversion. The unpacking runs in two
 * passes: each format is first brought to ARGB words, then one shared loop reorders those into
 * bytes.
 */
#include "imgtestcodec.h"

#include "engine/gr/img/imgfmt.h"

#include "base/os/err.h"
#include "tests/support/testsupport.h"

std::string TestImgReadFixture(const std::string& name) {
    return TestReadFile(std::string(KS_IMG_FIXTURE_DIR) + "/" + name);
}

std::vector<uint8_t> TestImgLevelToRgba(const void* level, const uint32_t* palette, uint32_t format,
                                        const Coord2u& dims) {
    const size_t pixels = (size_t)dims.x * dims.y;
    std::vector<uint32_t> argb(pixels);
    const uint8_t* const bytes = (const uint8_t*)level;
    for (size_t index = 0; index < pixels; ++index) {
        switch (format) {
        case GR_FORMAT_P8:
            argb[index] = palette[bytes[index]];
            break;
        case GR_FORMAT_L8:
            // The multiplication copies the grey byte into red, green and blue: 0x80 becomes
            // 0xFF808080.
            argb[index] = 0xFF000000u | bytes[index] * 0x010101u;
            break;
        case GR_FORMAT_RGB888:
            argb[index] =
                0xFF000000u | bytes[index * 3 + 2] << 16 | bytes[index * 3 + 1] << 8 | bytes[index * 3];
            break;
        case GR_FORMAT_ARGB8888:
            // The alpha byte is widened first because it would otherwise promote to int, where
            // shifting 128 or more by 24 overflows.
            argb[index] = (uint32_t)bytes[index * 4 + 3] << 24 | bytes[index * 4 + 2] << 16 |
                          bytes[index * 4 + 1] << 8 | bytes[index * 4];
            break;
        default:
            FATAL("No valid case for switch variable 'format'");
        }
    }
    std::vector<uint8_t> rgba(pixels * 4);
    for (size_t index = 0; index < pixels; ++index) {
        rgba[index * 4] = (uint8_t)(argb[index] >> 16);
        rgba[index * 4 + 1] = (uint8_t)(argb[index] >> 8);
        rgba[index * 4 + 2] = (uint8_t)argb[index];
        rgba[index * 4 + 3] = (uint8_t)(argb[index] >> 24);
    }
    return rgba;
}
