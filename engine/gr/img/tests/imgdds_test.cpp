// DDS files: the fixtures decode to Pillow's pixels, every format the writer
// takes survives a write and a read with all its levels, the header rules,
// level counts cut to the data and the chain, and cube maps.

#include "engine/gr/img/imgdds.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/tests/imgtestfiles.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct Detected {
    bool ok = false;
    uint32_t format = GR_FORMATS;
    Coord2u dims = {};
    uint32_t levels = 0;
    uint32_t kind = 99;
};

Detected IDetect(const std::string& data) {
    Detected d;
    d.ok = ImgDdsDetect(data.data(), data.size(), &d.format, &d.dims, &d.levels, &d.kind);
    return d;
}

std::unique_ptr<CImgTestImage> IDecode(const std::string& data) {
    const Detected d = IDetect(data);
    if (!d.ok)
        return nullptr;
    auto image = std::make_unique<CImgTestImage>(d.format, d.dims, d.levels);
    if (!ImgDdsDecode(data.data(), data.size(), d.format, d.dims, d.levels, image->bits, nullptr))
        return nullptr;
    return image;
}

std::string IEncode(const CImgTestImage& image) {
    TArray<uint8_t> out;
    if (!ImgDdsEncode(image.bits, image.palette, image.format, image.dims, image.levels, &out))
        return {};
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Count());
}

// Every level filled with bytes of a pattern: the files copy bytes.
void IFillBytes(CImgTestImage* image, uint32_t seed) {
    for (uint32_t level = 0; level < image->levels; ++level) {
        const uint64_t size = ImgCalcFormatLevelSize(image->format, image->dims, level);
        auto* bytes = static_cast<uint8_t*>(image->bits[level]);
        for (uint64_t i = 0; i < size; ++i)
            bytes[i] = (uint8_t)((i * 131 + level * 17 + seed) >> 1);
    }
}

uint32_t ILoad32(const std::string& data, size_t offset) {
    return ByteLoadLe32(reinterpret_cast<const uint8_t*>(data.data()) + offset);
}

void IStore32(std::string* data, size_t offset, uint32_t value) {
    ByteStoreLe32(reinterpret_cast<uint8_t*>(data->data()) + offset, value);
}

// A DXT1 file of dims with all its levels, written by the writer.
std::string IDxt1File(const Coord2u& dims, uint32_t levels) {
    CImgTestImage image(GR_FORMAT_DXT1, dims, levels);
    IFillBytes(&image, 7);
    return IEncode(image);
}

TEST(ImgDds, FixturesDecodeToPillowsPixels) {
    // Tolerance: DXT decoders may round interpolated colours apart.
    const ImgTestFixture fixtures[] = {
        {"dxt1", GR_FORMAT_DXT1, 8},
        {"dxt5", GR_FORMAT_DXT5, 8},
        {"argb32", GR_FORMAT_ARGB8888, 0},
        // 24-bit pixels share their masks with XRGB 8888: the bit count decides.
        {"rgb_none", GR_FORMAT_RGB888, 0},
    };
    ImgTestCheckFixtures("dds", fixtures, std::size(fixtures), {16, 12}, IDecode);
}

TEST(ImgDds, EveryFormatRoundTripsWithItsLevels) {
    const Coord2u sizes[] = {{1, 1}, {13, 7}, {64, 16}};
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (format == GR_FORMAT_P8)
            continue;
        for (const Coord2u& dims : sizes) {
            for (uint32_t levels : {1u, ImgCalcLevelCount(dims)}) {
                SCOPED_TRACE(testing::Message() << format << " " << dims.x << "x" << dims.y << " " << levels);
                CImgTestImage image(format, dims, levels);
                IFillBytes(&image, format);
                const std::string file = IEncode(image);
                ASSERT_FALSE(file.empty());
                const auto read = IDecode(file);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->format, format);
                ASSERT_EQ(read->levels, levels);
                for (uint32_t level = 0; level < levels; ++level)
                    EXPECT_EQ(ImgTestLevelBytes(*read, level), ImgTestLevelBytes(image, level));
            }
        }
    }
    CImgTestImage paletted(GR_FORMAT_P8, {4, 4}, 1);
    EXPECT_TRUE(IEncode(paletted).empty());
}

TEST(ImgDds, WriterHeaderFields) {
    // One DXT1 level: no mip count flag, caps 0x1000, the level's bytes as
    // linear size.
    std::string file = IDxt1File({16, 8}, 1);
    ASSERT_EQ(file.size(), 128u + 64);
    EXPECT_EQ(file.substr(0, 4), "DDS ");
    EXPECT_EQ(ILoad32(file, 4), 124u);
    EXPECT_EQ(ILoad32(file, 8), 0x81007u);
    EXPECT_EQ(ILoad32(file, 20), 64u);
    EXPECT_EQ(ILoad32(file, 28), 0u);
    EXPECT_EQ(ILoad32(file, 80), 4u);
    EXPECT_EQ(file.substr(84, 4), "DXT1");
    EXPECT_EQ(ILoad32(file, 108), 0x1000u);

    // Levels, pitch and masks of an uncompressed format.
    CImgTestImage image(GR_FORMAT_ARGB1555, {10, 4}, 3);
    IFillBytes(&image, 1);
    file = IEncode(image);
    EXPECT_EQ(ILoad32(file, 8), 0x2100Fu);
    EXPECT_EQ(ILoad32(file, 20), 20u);
    EXPECT_EQ(ILoad32(file, 28), 3u);
    EXPECT_EQ(ILoad32(file, 80), 0x41u);
    EXPECT_EQ(ILoad32(file, 88), 16u);
    EXPECT_EQ(ILoad32(file, 92), 0x7C00u);
    EXPECT_EQ(ILoad32(file, 104), 0x8000u);
    EXPECT_EQ(ILoad32(file, 108), 0x401008u);

    // Alpha alone, luminance, signed pairs.
    struct Case {
        uint32_t format;
        uint32_t flags;
    };
    const Case cases[] = {{GR_FORMAT_A8, 0x2},
                          {GR_FORMAT_L8, 0x20000},
                          {GR_FORMAT_AL88, 0x20001},
                          {GR_FORMAT_VU88, 0x80000},
                          {GR_FORMAT_XRGB8888, 0x40}};
    for (const Case& test : cases) {
        CImgTestImage one(test.format, {4, 4}, 1);
        EXPECT_EQ(ILoad32(IEncode(one), 80), test.flags) << test.format;
    }
}

TEST(ImgDds, LevelCounts) {
    // 10 levels declared, 6 held: read with 6.
    std::string file = IDxt1File({512, 512}, 10);
    uint64_t sixLevels = 0;
    for (uint32_t level = 0; level < 6; ++level)
        sixLevels += ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {512, 512}, level);
    file.resize(128 + sixLevels + 7);
    Detected d = IDetect(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.levels, 6u);
    EXPECT_TRUE(IDecode(file));

    // Not even level 0: not DDS.
    file.resize(128 + ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {512, 512}, 0) - 1);
    EXPECT_FALSE(IDetect(file).ok);

    // More levels declared than the chain has: cut to the chain.
    file = IDxt1File({8, 8}, 4) + std::string(64, '\0');
    IStore32(&file, 28, 40);
    d = IDetect(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.levels, 4u);

    // Without the mip count flag the count field is not read.
    IStore32(&file, 8, 0x1007);
    EXPECT_EQ(IDetect(file).levels, 1u);

    // A header of 120 bytes: the pixels start at 124.
    CImgTestImage image(GR_FORMAT_RGB565, {4, 4}, 1);
    IFillBytes(&image, 3);
    file = IEncode(image);
    IStore32(&file, 4, 120);
    file.erase(124, 4);
    file += std::string(4, '\0'); // the 128 bytes every file has
    const auto read = IDecode(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(ImgTestLevelBytes(*read, 0), ImgTestLevelBytes(image, 0));

    // The decoder takes no more levels than the data hold.
    file = IDxt1File({8, 8}, 1);
    CImgTestImage two(GR_FORMAT_DXT1, {8, 8}, 2);
    EXPECT_FALSE(ImgDdsDecode(file.data(), file.size(), GR_FORMAT_DXT1, {8, 8}, 2, two.bits, nullptr));
}

TEST(ImgDds, ReaderRefusesBadHeaders) {
    const std::string good = IDxt1File({8, 8}, 1);
    ASSERT_TRUE(IDetect(good).ok);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"magic", 0, 0x20534444 + 1},
        {"header of 100 bytes", 4, 100},
        {"flags without the width", 8, 0x1003},
        {"mip count flag with a count of 0", 8, 0x21007},
        {"pixel format of 24 bytes", 76, 24},
        {"fourcc flag without a fourcc", 84, 0},
        {"fourcc without its flag", 80, 0x40},
        {"unknown fourcc", 84, 0x39545844},
        {"cube map lacking a face", 112, 0xF600},
        {"no width", 16, 0},
        {"no height", 12, 0},
    };
    for (const Case& test : cases) {
        std::string data = good;
        IStore32(&data, test.offset, test.value);
        EXPECT_FALSE(IDetect(data).ok) << test.what;
    }
    EXPECT_FALSE(IDetect(good.substr(0, 127)).ok);

    // Packed formats the masks do not name.
    CImgTestImage vu(GR_FORMAT_VU88, {4, 4}, 1);
    std::string data = IEncode(vu);
    IStore32(&data, 96, 0xFF0);
    EXPECT_FALSE(IDetect(data).ok) << "signed pair masks";
    CImgTestImage rgb(GR_FORMAT_RGB565, {4, 4}, 1);
    data = IEncode(rgb);
    IStore32(&data, 92, 0x7E00);
    EXPECT_FALSE(IDetect(data).ok) << "colour masks";
}

TEST(ImgDds, CubeMaps) {
    const Coord2u dims = {8, 8};
    const uint32_t levels = 4;
    CImgTestImage face(GR_FORMAT_DXT5, dims, levels);
    std::string file = IEncode(face).substr(0, 128);
    for (uint32_t i = 0; i < 6; ++i) {
        IFillBytes(&face, i * 40);
        file += IEncode(face).substr(128);
    }
    IStore32(&file, 112, 0xFE00);
    const Detected d = IDetect(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.kind, (uint32_t)IMG_DDS_CUBE);
    EXPECT_EQ(d.levels, levels);

    void*** const cube = ImgMemAllocCube(GR_FORMAT_DXT5, dims, levels);
    ASSERT_TRUE(cube);
    ASSERT_TRUE(ImgDdsDecodeCube(file.data(), file.size(), GR_FORMAT_DXT5, dims, levels, cube));
    for (uint32_t i = 0; i < 6; ++i) {
        IFillBytes(&face, i * 40);
        for (uint32_t level = 0; level < levels; ++level) {
            const uint64_t size = ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, level);
            EXPECT_EQ(std::string(static_cast<const char*>(cube[i][level]), size),
                      ImgTestLevelBytes(face, level))
                << i << " " << level;
        }
    }

    // Five faces and a little: refused before anything is copied.
    const std::string shortCube = file.substr(0, file.size() - 1);
    EXPECT_FALSE(IDetect(shortCube).ok);
    EXPECT_FALSE(ImgDdsDecodeCube(shortCube.data(), shortCube.size(), GR_FORMAT_DXT5, dims, levels, cube));

    // A 2D file is no cube map; a volume reads as a 2D image.
    std::string plain = IDxt1File(dims, 1);
    void*** const cube1 = ImgMemAllocCube(GR_FORMAT_DXT1, dims, 1);
    EXPECT_FALSE(ImgDdsDecodeCube(plain.data(), plain.size(), GR_FORMAT_DXT1, dims, 1, cube1));
    IStore32(&plain, 112, 0x200000);
    EXPECT_EQ(IDetect(plain).kind, (uint32_t)IMG_DDS_VOLUME);
    EXPECT_TRUE(IDecode(plain));
    MemFree(cube1);
    MemFree(cube);
}

} // namespace
