// TGA files: the fixtures decode to Pillow's pixels, every writable format
// survives a write and a read, the writer's packets and refusals, and the
// headers the reader must refuse without reading past the data.

#include "engine/gr/img/imgtga.h"

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/tests/imgtestfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Detects and decodes data; null when either step fails.
std::unique_ptr<CImgTestImage> IDecode(const std::string& data) {
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    if (!ImgTgaDetect(data.data(), data.size(), &format, &dims, &levels))
        return nullptr;
    EXPECT_EQ(levels, 1u);
    auto image = std::make_unique<CImgTestImage>(format, dims, 1);
    if (!ImgTgaDecode(data.data(), data.size(), format, dims, 1, image->bits, image->palette))
        return nullptr;
    return image;
}

std::string IEncode(const CImgTestImage& image) {
    TArray<uint8_t> out;
    if (!ImgTgaEncode(image.bits, image.palette, image.format, image.dims, image.levels, &out))
        return {};
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Count());
}

// An 18-byte header.
std::string IHeader(uint8_t type, uint8_t depth, uint8_t descriptor, uint16_t width, uint16_t height,
                    uint8_t mapType = 0, uint16_t mapFirst = 0, uint16_t mapLength = 0, uint8_t mapBits = 0) {
    std::string h(18, '\0');
    h[1] = (char)mapType;
    h[2] = (char)type;
    h[3] = (char)mapFirst;
    h[4] = (char)(mapFirst >> 8);
    h[5] = (char)mapLength;
    h[6] = (char)(mapLength >> 8);
    h[7] = (char)mapBits;
    h[12] = (char)width;
    h[13] = (char)(width >> 8);
    h[14] = (char)height;
    h[15] = (char)(height >> 8);
    h[16] = (char)depth;
    h[17] = (char)descriptor;
    return h;
}

std::string IFooter(uint32_t extension, uint32_t developer) {
    std::string f(8, '\0');
    for (int i = 0; i < 4; ++i) {
        f[i] = (char)(extension >> (8 * i));
        f[4 + i] = (char)(developer >> (8 * i));
    }
    return f + std::string("TRUEVISION-XFILE.", 18);
}

TEST(ImgTga, FixturesDecodeToPillowsPixels) {
    // Tolerance: Pillow widens 5-bit channels by scaling, we by bit copies.
    const ImgTestFixture fixtures[] = {
        {"rgb24", GR_FORMAT_RGB888, 0},     {"rgb24_rle", GR_FORMAT_RGB888, 0},
        {"rgba32", GR_FORMAT_ARGB8888, 0},  {"rgba32_rle", GR_FORMAT_ARGB8888, 0},
        {"grey8", GR_FORMAT_L8, 0},         {"grey8_rle", GR_FORMAT_L8, 0},
        {"pal8", GR_FORMAT_P8, 0},          {"pal8_rle", GR_FORMAT_P8, 0},
        {"rgb16", GR_FORMAT_RGB555, 4},     {"rgb24_topdown", GR_FORMAT_RGB888, 0},
        {"map16", GR_FORMAT_P8, 4},         {"rgb24_withmap", GR_FORMAT_RGB888, 0},
        {"rgb24_rtl", GR_FORMAT_RGB888, 0}, {"rle_cut_by_extension", GR_FORMAT_RGB888, 0},
    };
    ImgTestCheckFixtures("tga", fixtures, std::size(fixtures), {13, 7}, IDecode);
}

TEST(ImgTga, EveryWritableFormatRoundTrips) {
    const uint32_t formats[] = {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_RGB555,
                                GR_FORMAT_L8,       GR_FORMAT_A8,       GR_FORMAT_P8};
    const Coord2u sizes[] = {{1, 1}, {37, 21}, {130, 3}};
    for (uint32_t format : formats) {
        for (const Coord2u& dims : sizes) {
            SCOPED_TRACE(testing::Message() << format << " " << dims.x << "x" << dims.y);
            CImgTestImage image(format, dims, 1);
            ImgTestFill(&image, dims.x);
            const std::string file = IEncode(image);
            ASSERT_FALSE(file.empty());
            const auto read = IDecode(file);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->format, format);
            EXPECT_EQ(ImgTestLevelBytes(*read, 0), ImgTestLevelBytes(image, 0));
            if (format == GR_FORMAT_P8) {
                EXPECT_EQ(0, memcmp(read->palette, image.palette, IMG_MEM_PALETTE_BYTES));
            }
        }
    }
}

TEST(ImgTga, WriterPacketsAndLayout) {
    // One colour of 32 bits: runs of 128 pixels (header 255) across rows.
    CImgTestImage solid(GR_FORMAT_ARGB8888, {100, 3}, 1);
    for (uint32_t i = 0; i < 300; ++i)
        static_cast<uint32_t*>(solid.bits[0])[i] = 0x80123456;
    std::string file = IEncode(solid);
    ASSERT_EQ(file.size(), 18u + 3 * 5 + 26);
    EXPECT_EQ((uint8_t)file[2], 10);
    EXPECT_EQ((uint8_t)file[17], 8);
    EXPECT_EQ((uint8_t)file[18], 255);
    EXPECT_EQ((uint8_t)file[23], 255);
    EXPECT_EQ((uint8_t)file[28], 128 + 43);
    EXPECT_EQ(file.substr(file.size() - 18), std::string("TRUEVISION-XFILE.", 18));

    // Noise is not smaller run-length encoded: written as it is, type 2.
    CImgTestImage noise(GR_FORMAT_RGB888, {16, 16}, 1);
    for (uint32_t i = 0; i < 16 * 16 * 3; ++i)
        static_cast<uint8_t*>(noise.bits[0])[i] = (uint8_t)(i * 7 + i / 3);
    file = IEncode(noise);
    ASSERT_EQ(file.size(), 18u + 16 * 16 * 3 + 26);
    EXPECT_EQ((uint8_t)file[2], 2);
    // Bottom row first.
    EXPECT_EQ(file.substr(18, 48), std::string(static_cast<const char*>(noise.bits[0]) + 15 * 48, 48));

    // A palette without alpha: a 24-bit map of 256 entries; with alpha, 32-bit.
    CImgTestImage paletted(GR_FORMAT_P8, {4, 4}, 1);
    ImgTestFill(&paletted, 3);
    file = IEncode(paletted);
    EXPECT_EQ((uint8_t)file[1], 1);
    EXPECT_EQ((uint8_t)file[2] & 7, 1);
    EXPECT_EQ((uint8_t)file[5] | (uint8_t)file[6] << 8, 256);
    EXPECT_EQ((uint8_t)file[7], 24);
    EXPECT_EQ((uint8_t)file[18], (uint8_t)paletted.palette[0]);
    paletted.palette[9] = 0x7F00FF00;
    file = IEncode(paletted);
    EXPECT_EQ((uint8_t)file[7], 32);
    const auto read = IDecode(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->palette[9], 0x7F00FF00u);
}

TEST(ImgTga, WriterRefusesOtherFormatsAndLevelCounts) {
    const uint32_t refused[] = {GR_FORMAT_XRGB8888, GR_FORMAT_RGB565, GR_FORMAT_ARGB4444, GR_FORMAT_AL88,
                                GR_FORMAT_VU88,     GR_FORMAT_DXT1,   GR_FORMAT_DXT5};
    for (uint32_t format : refused) {
        CImgTestImage image(format, {8, 8}, 1);
        TArray<uint8_t> out;
        EXPECT_FALSE(ImgTgaEncode(image.bits, nullptr, format, image.dims, 1, &out)) << format;
    }
    CImgTestImage twoLevels(GR_FORMAT_RGB888, {8, 8}, 2);
    TArray<uint8_t> out;
    EXPECT_FALSE(ImgTgaEncode(twoLevels.bits, nullptr, GR_FORMAT_RGB888, twoLevels.dims, 2, &out));
}

TEST(ImgTga, ReaderRefusesBadHeaders) {
    const std::string rows(4 * 4 * 3, 'x');
    struct Case {
        const char* what;
        std::string data;
    };
    const Case cases[] = {
        {"too short", IHeader(2, 24, 0, 4, 4).substr(0, 17)},
        {"colour-mapped without a map", IHeader(1, 8, 0, 4, 4) + rows},
        {"unknown image type", IHeader(4, 24, 0, 4, 4) + rows},
        // Only the low three bits and the run-length bit name a type.
        {"true colour with bit 4", IHeader(0x12, 24, 0, 4, 4) + rows},
        {"true colour with bit 5", IHeader(0x22, 24, 0, 4, 4) + rows},
        {"run-length greyscale with bit 7", IHeader(0x8B, 8, 0, 4, 4) + rows},
        {"greyscale of 16 bits", IHeader(3, 16, 0, 4, 4) + rows},
        {"two alpha bits on 16-bit pixels", IHeader(2, 16, 2, 4, 4) + rows},
        {"alpha deeper than the pixel", IHeader(2, 32, 9, 4, 4) + rows},
        {"map past entry 255", IHeader(1, 8, 0, 4, 4, 1, 200, 57, 24) + std::string(171, '\0') + rows},
        {"map entries of 8 bits", IHeader(1, 8, 0, 4, 4, 1, 0, 2, 8) + std::string(2, '\0') + rows},
        {"rows missing", IHeader(2, 24, 0, 4, 4) + rows.substr(1)},
        // 32768 x 32768 x 4 bytes wrap a 32-bit size to 0.
        {"huge rows", IHeader(2, 32, 8, 32768, 32768) + rows},
        {"huge rows, 16 bits", IHeader(2, 16, 0, 65535, 65535) + rows},
        {"no pixels", IHeader(2, 24, 0, 0, 4)},
        // The footer ends the pixel data inside the rows.
        {"extension inside the rows", IHeader(2, 24, 0, 4, 4) + rows + IFooter(30, 0)},
        {"developer area past the data", IHeader(2, 24, 0, 4, 4) + rows + IFooter(0, 5000)},
        {"footer without room", IHeader(2, 24, 0, 4, 4) + rows.substr(0, 30) + IFooter(0, 0)},
    };
    for (const Case& test : cases) {
        uint32_t format = 0;
        Coord2u dims = {};
        uint32_t levels = 0;
        EXPECT_FALSE(ImgTgaDetect(test.data.data(), test.data.size(), &format, &dims, &levels)) << test.what;
    }
    const std::string good = IHeader(2, 24, 0, 4, 4) + rows + IFooter(18 + 48, 0);
    EXPECT_TRUE(IDecode(good));
}

TEST(ImgTga, RunLengthDataEndingEarlyReadAsZeros) {
    // One run packet for a 256 x 256 image: the rest of the pixels are 0,
    // and nothing past the three bytes of pixel data is read.
    const std::string file = IHeader(11, 8, 0, 256, 256) + std::string("\x83\x40\x05", 3);
    auto image = IDecode(file);
    ASSERT_TRUE(image);
    const std::string level = ImgTestLevelBytes(*image, 0);
    const std::string expected =
        std::string(256 * 255, '\0') + std::string(4, '\x40') + std::string(252, '\0');
    EXPECT_EQ(level, expected);
}

// Data cut inside a packet keep the bytes that are there: a literal packet of
// eight 24-bit pixels cut after four bytes, and a run packet whose pixel is
// cut after two.
TEST(ImgTga, RunLengthDataCutInsideAPacketKeepWhatIsThere) {
    struct Case {
        const char* what;
        std::string packets;
        std::string bottomRow;
    };
    const Case cases[] = {
        {"literal", std::string("\x07\x01\x02\x03\x04", 5),
         std::string("\x01\x02\x03\x04", 4) + std::string(8, '\0')},
        {"run", std::string("\x83\x05\x06", 3), std::string("\x05\x06\0\x05\x06\0\x05\x06\0\x05\x06\0", 12)},
    };
    for (const Case& test : cases) {
        auto image = IDecode(IHeader(10, 24, 0, 4, 2) + test.packets);
        ASSERT_TRUE(image) << test.what;
        // The first stored row is the bottom one.
        EXPECT_EQ(std::string(12, '\0') + test.bottomRow, ImgTestLevelBytes(*image, 0)) << test.what;
    }
}

TEST(ImgTga, DecoderRefusesDataThatDoNotMatch) {
    CImgTestImage image(GR_FORMAT_RGB888, {4, 4}, 1);
    const std::string file = IHeader(2, 24, 0, 4, 4) + std::string(48, 'x');
    EXPECT_TRUE(ImgTgaDecode(file.data(), file.size(), GR_FORMAT_RGB888, {4, 4}, 1, image.bits, nullptr));
    EXPECT_FALSE(ImgTgaDecode(file.data(), file.size(), GR_FORMAT_RGB888, {8, 8}, 1, image.bits, nullptr));
    EXPECT_FALSE(ImgTgaDecode(file.data(), 20, GR_FORMAT_RGB888, {4, 4}, 1, image.bits, nullptr));
}

} // namespace
