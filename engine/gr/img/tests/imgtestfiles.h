// Fixture files of the image file tests and the pixels an outside decoder
// made of them (tools/fixtures/make_*.py), and the way from image memory to
// the same RGBA bytes.
#pragma once

#include "engine/gr/img/imgfmt.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An image in image memory, freed with the object.
class CImgTestImage {
public:
    CImgTestImage() = default;
    CImgTestImage(uint32_t format, const Coord2u& dims, uint32_t levels);
    ~CImgTestImage();
    CImgTestImage(const CImgTestImage&) = delete;
    CImgTestImage& operator=(const CImgTestImage&) = delete;

    void** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0;
    Coord2u dims = {};
    uint32_t levels = 0;
};

// A natural-looking image (testimage.h) converted into format, every level
// made from its own generated picture; P 8 gets a palette of 256 colours
// of the picture, A 8 and the alpha formats keep the picture's alpha.
void ImgTestFill(CImgTestImage* image, uint32_t seed);

// The bytes of level `level` of an image.
std::string ImgTestLevelBytes(const CImgTestImage& image, uint32_t level);

// The bytes of fixtures/<family>/<name>, or of fixtures/<path>; empty when
// there is no such file.
std::string ImgTestReadFixture(const std::string& family, const std::string& name);
std::string ImgTestReadFixture(const std::string& path);

// Level `level` of an image as RGBA bytes (4 a pixel, top row first), through
// the library's conversion to ARGB 8888.
std::vector<uint8_t> ImgTestToRgba(void* const bits[], const uint32_t* palette, uint32_t format,
                                   const Coord2u& dims, uint32_t level = 0);
// The same of one level given by its bits and its own dimensions.
std::vector<uint8_t> ImgTestLevelToRgba(const void* levelBits, const uint32_t* palette, uint32_t format,
                                        const Coord2u& levelDims);

// The bytes of a writer's output.
inline std::string ImgTestBytes(const TArray<uint8_t>& bytes) {
    return std::string((const char*)bytes.Data(), bytes.Count());
}

// The largest difference of any channel of two RGBA buffers of one size
// (256 when the sizes differ).
uint32_t ImgTestMaxDiff(const std::vector<uint8_t>& a, const std::string& b);

// One fixture of a reader's table: fixtures/<family>/<name>.<family> must
// decode to format and to the outside decoder's pixels in <name>.rgba within
// tolerance on every channel.
struct ImgTestFixture {
    const char* name;
    uint32_t format;
    uint32_t tolerance;
};

using ImgTestDecodeFn = std::unique_ptr<CImgTestImage> (*)(const std::string& file);

// Checks every fixture of the table; all of them are dims in size.
void ImgTestCheckFixtures(const std::string& family, const ImgTestFixture* fixtures, size_t count,
                          const Coord2u& dims, ImgTestDecodeFn decode);

// What a reader's detection answered.
struct ImgTestDetected {
    bool recognised = false;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
};

using ImgTestDetectFn = bool (*)(const uint8_t* data, size_t bytes, uint32_t* format, Coord2u* dims,
                                 uint32_t* levels);

inline ImgTestDetected ImgTestDetect(ImgTestDetectFn detect, const std::string& data) {
    ImgTestDetected found;
    found.recognised =
        detect((const uint8_t*)data.data(), data.size(), &found.format, &found.dims, &found.levels);
    return found;
}
