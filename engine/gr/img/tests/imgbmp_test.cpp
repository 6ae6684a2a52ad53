// BMP files: the fixtures decode to Pillow's pixels, every writable format
// survives a write and a read, the RLE8 coder's worked cases in both
// directions, and the headers the reader must refuse.

#include "engine/gr/img/imgbmp.h"

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/tests/imgtestfiles.h"

#include "base/rtl/core/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Detect runs first because its format and dims size the image that the decoder then fills. Null
// means that either step refused the data, so callers test the pointer before they read pixels.
std::unique_ptr<CImgTestImage> IDecode(const std::string& data) {
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    if (!ImgBmpDetect(data.data(), data.size(), &format, &dims, &levels))
        return nullptr;
    EXPECT_EQ(levels, 1u);
    auto image = std::make_unique<CImgTestImage>(format, dims, 1);
    if (!ImgBmpDecode(data.data(), data.size(), format, dims, 1, image->bits, image->palette))
        return nullptr;
    return image;
}

// A refusal comes back as an empty string, which callers check before they load header fields.
// Built from pointer and count, the string keeps the zero bytes inside the file.
std::string IEncode(const CImgTestImage& image, bool compress) {
    TArray<uint8_t> out;
    if (!ImgBmpEncode(image.bits, image.palette, image.format, image.dims, image.levels, compress, &out))
        return {};
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Count());
}

uint32_t ILoad32(const std::string& data, size_t offset) {
    return ByteLoadLe32(reinterpret_cast<const uint8_t*>(data.data()) + offset);
}

void IStore32(std::string* data, size_t offset, uint32_t value) {
    ByteStoreLe32(reinterpret_cast<uint8_t*>(data->data()) + offset, value);
}

// A P 8 image of the given rows, top row first, on a grey palette.
std::unique_ptr<CImgTestImage> IPaletted(const std::vector<std::string>& rows) {
    // Needs at least one row, and each row as long as the first: that length is both the width and
    // the step between rows in the image.
    auto image = std::make_unique<CImgTestImage>(GR_FORMAT_P8,
                                                 Coord2u{(uint32_t)rows[0].size(), (uint32_t)rows.size()}, 1);
    for (uint32_t i = 0; i < 256; ++i)
        image->palette[i] = 0xFF000000u | i * 0x010101u;
    for (size_t y = 0; y < rows.size(); ++y)
        memcpy(static_cast<uint8_t*>(image->bits[0]) + y * rows[0].size(), rows[y].data(), rows[y].size());
    return image;
}

TEST(ImgBmp, FixturesDecodeToPillowsPixels) {
    // Tolerance: Pillow widens 5- and 6-bit channels by scaling, we by bit copies.
    const ImgTestFixture fixtures[] = {
        {"rgb24", GR_FORMAT_RGB888, 0},  {"grey8", GR_FORMAT_P8, 0},      {"pal8", GR_FORMAT_P8, 0},
        {"pal8_rle", GR_FORMAT_P8, 0},   {"rgb565", GR_FORMAT_RGB565, 4}, {"argb32", GR_FORMAT_ARGB8888, 0},
        {"rgb555", GR_FORMAT_RGB555, 4}, {"xrgb32", GR_FORMAT_RGB888, 0},
    };
    // BMP rows end on a multiple of 4 bytes. A width of 13 therefore leaves padding to skip: 13
    // bytes become 16, 26 become 28 and 39 become 40.
    ImgTestCheckFixtures("bmp", fixtures, std::size(fixtures), {13, 7}, IDecode);
}

TEST(ImgBmp, EveryWritableFormatRoundTrips) {
    struct Case {
        uint32_t format;
        uint32_t compression;
    };
    // Compression 3 means that colour masks describe the pixels. RGB565 needs them because plain
    // 16-bit pixels are read as 5-5-5, which is why RGB555 gets by with 0.
    const Case cases[] = {
        {GR_FORMAT_P8, 0},     {GR_FORMAT_XRGB8888, 3}, {GR_FORMAT_RGB565, 3},
        {GR_FORMAT_RGB888, 0}, {GR_FORMAT_RGB555, 0},
    };
    const Coord2u sizes[] = {{1, 1}, {37, 21}, {130, 3}};
    for (const Case& test : cases) {
        for (const Coord2u& dims : sizes) {
            for (bool compress : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << test.format << " " << dims.x << "x" << dims.y << " " << compress);
                CImgTestImage image(test.format, dims, 1);
                ImgTestFill(&image, dims.y);
                const std::string file = IEncode(image, compress);
                ASSERT_FALSE(file.empty());
                EXPECT_EQ(ILoad32(file, 2), file.size());
                // A P 8 image written with compress may end up as run-length data or as plain
                // rows, so its field is left open here. For the other formats compress must not
                // change it.
                if (!compress || test.format != GR_FORMAT_P8) {
                    EXPECT_EQ(ILoad32(file, 30), test.compression);
                }
                const auto read = IDecode(file);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->format, test.format);
                EXPECT_EQ(ImgTestLevelBytes(*read, 0), ImgTestLevelBytes(image, 0));
                if (read->palette) {
                    EXPECT_EQ(0, memcmp(read->palette, image.palette, IMG_MEM_PALETTE_BYTES));
                }
            }
        }
    }
}

TEST(ImgBmp, Rle8WorkedCases) {
    struct Case {
        const char* what;
        std::vector<std::string> rows; // top row first
        // 1078 is 14 + 40 bytes of headers and 256 palette entries of 4 bytes.
        std::string stream;            // the pixel data after the 1078 bytes of headers
    };
    const std::string many(300, 'v');
    // Streams hold the bottom row first, so c comes before a. A pair is a count and a value; 0 0
    // ends a row, and 0 1 ends the image together with its last row. A count holds at most 255, so
    // 300 pixels split into 255 + 45. Three equal pixels stay in a literal block here, four become
    // a run. A block of 3 takes a pad byte to keep the stream even. Blocks of 1 or 2 cannot exist,
    // as 0 1 and 0 2 are the end and delta codes, hence the runs of one.
    const Case cases[] = {
        {"1 pixel wide", {"a", "b", "c"}, std::string("\1c\0\0\1b\0\0\1a\0\1", 12)},
        // A run may reach the end of its row.
        {"300 equal pixels", {many}, std::string("\xFFv\x2Dv\0\1", 6)},
        {"three equal, then another", {"aaab"}, std::string("\0\4aaab\0\1", 8)},
        {"odd literal block", {"abcxxxx"}, std::string("\0\3abc\0\4x\0\1", 10)},
        {"two literals as runs of one", {"abxxxx"}, std::string("\1a\1b\4x\0\1", 8)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto image = IPaletted(test.rows);
        // The coder gets the address of the bottom row and works upwards, since memory has the top
        // row first and the file the bottom one.
        const auto* lastRow =
            static_cast<const uint8_t*>(image->bits[0]) + (image->dims.y - 1) * image->dims.x;
        std::vector<uint8_t> stream(test.stream.size() + 16, 0xEE);
        const uint64_t written =
            ImgBmpRle8Encode(stream.data(), stream.data() + stream.size(), lastRow, image->dims);
        EXPECT_EQ(std::string(stream.begin(), stream.begin() + written), test.stream);
        // Never past the end given.
        std::vector<uint8_t> shortOut(test.stream.size() + 1, 0xEE);
        // With one byte too few, the count returned is the whole room given. A count equal to the
        // room must therefore not be taken for a complete stream.
        EXPECT_EQ(
            ImgBmpRle8Encode(shortOut.data(), shortOut.data() + test.stream.size() - 1, lastRow, image->dims),
            test.stream.size() - 1);
        // For the 12-byte stream the buffer has 13 bytes and the coder is given 11, so bytes 11
        // and 12 must keep their filler.
        EXPECT_EQ(shortOut.back(), 0xEE);
        EXPECT_EQ(shortOut[shortOut.size() - 2], 0xEE);
        std::vector<uint8_t> decoded(image->dims.x * image->dims.y);
        ImgBmpRle8Decode(decoded.data() + decoded.size() - image->dims.x, stream.data(),
                         stream.data() + written, image->dims);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), ImgTestLevelBytes(*image, 0));
    }

    // The 1-pixel-wide image as a file: 2 bytes shorter than uncompressed.
    const auto narrow = IPaletted(cases[0].rows);
    const std::string narrowFile = IEncode(*narrow, true);
    EXPECT_EQ(narrowFile.size(), 1078u + 12);
    EXPECT_EQ(ILoad32(narrowFile, 30), 1u);
    EXPECT_EQ(ILoad32(narrowFile, 10), 1078u);
    EXPECT_EQ(ILoad32(narrowFile, 34), 12u);
    // Three rows of one pixel, padded to 4 bytes each, also make 12 bytes, so the whole gain is
    // the step from 1080 to 1078.
    EXPECT_EQ(IEncode(*narrow, false).size(), 1080u + 12);
    const auto read = IDecode(narrowFile);
    ASSERT_TRUE(read);
    EXPECT_EQ(ImgTestLevelBytes(*read, 0), "abc");

    // Noise does not shrink: written uncompressed.
    std::string noise(64, '\0');
    // 251 is prime, so the 64 values all differ and there is no run. One literal block would cost
    // 2 + 64 bytes and the end code 2 more: 1078 + 68 = 1146 bytes against 1080 + 64 = 1144.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (char)(i * 37 % 251);
    const std::string file = IEncode(*IPaletted({noise}), true);
    EXPECT_EQ(ILoad32(file, 30), 0u);
    EXPECT_EQ(file.size(), 1080u + 64);
}

TEST(ImgBmp, Rle8DecodingRules) {
    struct Case {
        const char* what;
        std::string stream;
        std::string expected; // 4 x 3, top row first
    };
    // The row decoded first is the last four characters of expected. Pixels that no code reaches
    // become 0xFF, those a delta jumps over become 0. In the delta case the position after a is
    // column 1 of the bottom row; 2 right and 1 up lead to column 3 of the middle row, where one
    // of the two b fits. In the cut case the 3 b are dropped as well and do not run on into the
    // next row.
    const Case cases[] = {
        {"stream ends early: the rest is 0xFF", std::string("\4a", 2),
         "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
         "aaaa"},
        {"end of line fills the row", std::string("\2a\0\0\1b\0\1", 8),
         "\xFF\xFF\xFF\xFF"
         "b\xFF\xFF\xFF"
         "aa\xFF\xFF"},
        {"a run past the row is cut until the end of line", std::string("\6a\3b\0\0\4c\0\0\4d\0\1", 14),
         "dddd"
         "cccc"
         "aaaa"},
        {"delta sets the skipped pixels to 0", std::string("\1a\0\2\2\1\2b\0\1", 11),
         std::string("\xFF\xFF\xFF\xFF"
                     "\0\0\0b"
                     "a\0\0\0",
                     12)},
        {"absolute block with a pad byte", std::string("\0\3xyz\0\1w\0\1", 10),
         "\xFF\xFF\xFF\xFF"
         "\xFF\xFF\xFF\xFF"
         "xyzw"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // 0x55 occurs in no expected image, so a pixel the decoder leaves alone fails the
        // comparison.
        std::vector<uint8_t> level(12, 0x55);
        const auto* in = reinterpret_cast<const uint8_t*>(test.stream.data());
        ImgBmpRle8Decode(level.data() + 8, in, in + test.stream.size(), {4, 3});
        EXPECT_EQ(std::string(level.begin(), level.end()), test.expected);
    }
}

TEST(ImgBmp, ReaderRefusesBadHeaders) {
    CImgTestImage image(GR_FORMAT_RGB888, {4, 4}, 1);
    ImgTestFill(&image, 1);
    const std::string good = IEncode(image, false);
    ASSERT_TRUE(IDecode(good));
    CImgTestImage fields(GR_FORMAT_RGB565, {4, 4}, 1);
    ImgTestFill(&fields, 1);
    const std::string goodFields = IEncode(fields, false);
    ASSERT_TRUE(IDecode(goodFields));

    struct Case {
        const char* what;
        const std::string& base;
        size_t offset;
        uint32_t value;
        uint32_t bytes; // of the field: 2 or 4
    };
    std::string goodNoSize = good;
    IStore32(&goodNoSize, 34, 0);
    // Run-length data have no row count to check the height against.
    const std::string goodRle = IEncode(*IPaletted({"a", "b", "c"}), true);
    ASSERT_EQ(ILoad32(goodRle, 30), 1u);
    ASSERT_TRUE(IDecode(goodRle));
    // Some values depend on the image: 4 rows of 12 bytes need 48, so an image size of 40 is too
    // small. Offset 54 is the red mask; 0x7C00 is the red of 5-5-5 beside the green and blue of
    // 5-6-5, a set that names no format.
    const Case cases[] = {
        // With no image size, nothing else would stop 4294967292 rows.
        {"negative height", goodNoSize, 22, (uint32_t)-4, 4},
        {"negative height, run-length encoded", goodRle, 22, (uint32_t)-3, 4},
        {"negative width", good, 18, (uint32_t)-4, 4},
        {"zero width", good, 18, 0, 4},
        {"file size differs", good, 2, 1000, 4},
        {"reserved set", good, 6, 1, 4},
        {"pixels inside the headers", good, 10, 40, 4},
        {"info header past the data", good, 14, 200, 4},
        {"two planes", good, 26, 2, 2},
        {"4 bits a pixel", good, 28, 4, 2},
        {"compression 2", good, 30, 2, 4},
        {"RLE8 of 24-bit pixels", good, 30, 1, 4},
        {"image size under the rows", good, 34, 40, 4},
        {"image size past the file", good, 34, 1000, 4},
        {"unknown bit fields", goodFields, 54, 0x7C00, 4},
        {"bit fields wider than the pixels", goodFields, 28, 8, 2},
    };
    for (const Case& test : cases) {
        std::string data = test.base;
        // Planes and bit count are adjacent 2-byte fields at 26 and 28. A 4-byte store at 26 would
        // also clear the bit count, and the file could be refused for that instead.
        if (test.bytes == 2)
            ByteStoreLe16(reinterpret_cast<uint8_t*>(data.data()) + test.offset, (uint16_t)test.value);
        else
            IStore32(&data, test.offset, test.value);
        uint32_t format = 0;
        Coord2u dims = {};
        uint32_t levels = 0;
        EXPECT_FALSE(ImgBmpDetect(data.data(), data.size(), &format, &dims, &levels)) << test.what;
    }

    // Rows missing from the end, with an image size of 0.
    std::string cut = good.substr(0, good.size() - 1);
    // The file size is corrected and the image size cleared so that the checks on those fields
    // cannot refuse the file before the rows are counted.
    IStore32(&cut, 2, (uint32_t)cut.size());
    IStore32(&cut, 34, 0);
    EXPECT_FALSE(ImgBmpDetect(cut.data(), cut.size(), nullptr, nullptr, nullptr));

    // A palette needs its room before the pixels.
    CImgTestImage paletted(GR_FORMAT_P8, {4, 4}, 1);
    ImgTestFill(&paletted, 1);
    std::string cramped = IEncode(paletted, false);
    IStore32(&cramped, 46, 300);
    EXPECT_FALSE(ImgBmpDetect(cramped.data(), cramped.size(), nullptr, nullptr, nullptr));
}

TEST(ImgBmp, WriterRefusesOtherFormatsAndLevelCounts) {
    // ARGB8888 is readable, as the argb32 fixture shows, but not writable: a format the reader
    // returns cannot be assumed to go back out.
    const uint32_t refused[] = {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_L8,
                                GR_FORMAT_A8,       GR_FORMAT_DXT1,     GR_FORMAT_DXT5};
    for (uint32_t format : refused) {
        CImgTestImage image(format, {8, 8}, 1);
        TArray<uint8_t> out;
        EXPECT_FALSE(ImgBmpEncode(image.bits, nullptr, format, image.dims, 1, false, &out)) << format;
    }
    // RGB888 with one level is writable, so the second level must be what causes this refusal.
    CImgTestImage twoLevels(GR_FORMAT_RGB888, {8, 8}, 2);
    TArray<uint8_t> out;
    EXPECT_FALSE(ImgBmpEncode(twoLevels.bits, nullptr, GR_FORMAT_RGB888, twoLevels.dims, 2, false, &out));
}

} // namespace
