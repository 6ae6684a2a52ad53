/*
 * Builds images filled with generated pictures and compares decoded images with stored pixels.
 * Both directions go through ImgBlt with ARGB 8888 on the other side, one level per call. The
 * fixture check chains the helpers: read the file, decode it, convert level 0 to RGBA bytes and
 * hold the largest channel difference against the fixture's tolerance.
 */
#include "engine/gr/img/tests/imgtestfiles.h"

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "base/os/core/mem.h"
#include "tests/support/testimage.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

CImgTestImage::CImgTestImage(uint32_t format_, const Coord2u& dims_, uint32_t levels_)
    : format(format_), dims(dims_), levels(levels_) {
    bits = ImgMemAlloc(format, dims, levels, &palette);
}

// Only bits is released, so level and palette pointers taken from the image must not be used after
// it is gone. Copying is deleted, which keeps two objects from freeing the same memory.
CImgTestImage::~CImgTestImage() {
    MemFree(bits);
}

void ImgTestFill(CImgTestImage* image, uint32_t seed) {
    // The palette is filled before the levels because ImgBlt receives it when converting them. The
    // 16 x 16 picture supplies exactly 256 entries, each forced opaque.
    if (image->palette) {
        const std::vector<uint32_t> colours = TestMakeImage(TEST_IMAGE_STONE, 16, 16, seed);
        for (uint32_t i = 0; i < 256; ++i)
            image->palette[i] = colours[i] | 0xFF000000u;
    }
    for (uint32_t level = 0; level < image->levels; ++level) {
        const Coord2u levelDims = ImgCalcLevelDims(image->dims, level);
        const std::vector<uint32_t> picture =
            TestMakeImage(TEST_IMAGE_DECAL, levelDims.x, levelDims.y, seed + level);
        void* dest[2] = {image->bits[level], nullptr};
        const void* source[2] = {picture.data(), nullptr};
        const bool converted = ImgBlt(dest, image->palette, image->format, nullptr, source, nullptr,
                                      GR_FORMAT_ARGB8888, nullptr, levelDims, 1, 0, nullptr);
        EXPECT_TRUE(converted);
    }
}

std::string ImgTestLevelBytes(const CImgTestImage& image, uint32_t level) {
    const uint64_t size = ImgCalcFormatLevelSize(image.format, image.dims, level);
    // The size is passed explicitly, so zero bytes in the pixels do not end the string.
    return std::string(static_cast<const char*>(image.bits[level]), size);
}

std::string ImgTestReadFixture(const std::string& family, const std::string& name) {
    return ImgTestReadFixture(family + "/" + name);
}

std::string ImgTestReadFixture(const std::string& path) {
    return TestReadFile(std::string(KS_IMG_FIXTURE_DIR) + "/" + path);
}

std::vector<uint8_t> ImgTestToRgba(void* const bits[], const uint32_t* palette, uint32_t format,
                                   const Coord2u& dims, uint32_t level) {
    return ImgTestLevelToRgba(bits[level], palette, format, ImgCalcLevelDims(dims, level));
}

std::vector<uint8_t> ImgTestLevelToRgba(const void* levelBits, const uint32_t* palette, uint32_t format,
                                        const Coord2u& levelDims) {
    std::vector<uint32_t> argb((size_t)levelDims.x * levelDims.y);
    void* dest[2] = {argb.data(), nullptr};
    const void* source[2] = {levelBits, nullptr};
    const bool converted = ImgBlt(dest, nullptr, GR_FORMAT_ARGB8888, nullptr, source, palette, format,
                                  nullptr, levelDims, 1, 0, nullptr);
    // A refused conversion marks the test as failed but does not stop it; the caller still gets a
    // buffer of the full size.
    EXPECT_TRUE(converted);
    std::vector<uint8_t> rgba;
    rgba.reserve(argb.size() * 4);
    for (uint32_t pixel : argb) {
        // Shifting the word makes the byte order independent of the machine: 0x80102030 is stored
        // as 10 20 30 80.
        rgba.push_back((uint8_t)(pixel >> 16));
        rgba.push_back((uint8_t)(pixel >> 8));
        rgba.push_back((uint8_t)pixel);
        rgba.push_back((uint8_t)(pixel >> 24));
    }
    return rgba;
}

uint32_t ImgTestMaxDiff(const std::vector<uint8_t>& a, const std::string& b) {
    // 256 is one more than two bytes can differ, so a size mismatch exceeds every tolerance up to
    // 255.
    if (a.size() != b.size())
        return 256;
    uint32_t most = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast to uint8_t matters where char is signed: 0xF0 would otherwise count as -16
        // instead of 240.
        const uint32_t diff = (uint32_t)std::abs((int)a[i] - (int)(uint8_t)b[i]);
        most = diff > most ? diff : most;
    }
    return most;
}

void ImgTestCheckFixtures(const std::string& family, const ImgTestFixture* fixtures, size_t count,
                          const Coord2u& dims, ImgTestDecodeFn decode) {
    for (size_t i = 0; i < count; ++i) {
        const ImgTestFixture& fixture = fixtures[i];
        SCOPED_TRACE(fixture.name);
        const std::string file = ImgTestReadFixture(family, std::string(fixture.name) + "." + family);
        const std::string expected = ImgTestReadFixture(family, std::string(fixture.name) + ".rgba");
        // A failed ASSERT returns from this function, leaving the later fixtures unchecked, while
        // a failed EXPECT lets the loop go on.
        ASSERT_FALSE(file.empty());
        const std::unique_ptr<CImgTestImage> image = decode(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format, fixture.format);
        EXPECT_EQ(image->dims.x, dims.x);
        EXPECT_EQ(image->dims.y, dims.y);
        // An unreadable .rgba file gives an empty string, which shows up here as a difference of
        // 256 for an image that has pixels.
        EXPECT_LE(
            ImgTestMaxDiff(ImgTestToRgba(image->bits, image->palette, image->format, image->dims), expected),
            fixture.tolerance);
    }
}
