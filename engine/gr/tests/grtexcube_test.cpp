// Cube textures on a device over the recording driver: cube maps loaded by
// name and by archive file id and pulled face by face through the driver's
// callback, sharing between users of a file, the placeholder for files that
// give no cube map, the per-frame loader and its byte budget, cubes made
// from bits, and solid-colour cubes of the builders.

#include <gtest/gtest.h>

#include "engine/gr/grbuild.h"
#include "engine/gr/grtexcubeint.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/tests/grtestimage.h"
#include "engine/gr/tests/grtesttexture.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"
#include "base/rtl/core/math.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using grtest::GetDriver;
using grtest::IdOf;
using grtest::IdPath;
using grtest::ObjectOf;
using grtest::Record;
using grtest::StoreInArchive;
using Desc = grtest::CTestTextureDesc;

using CCube = CGrTestCubeImage;
constexpr uint32_t FACES = CCube::FACES;

std::u16string Upper(std::u16string name) {
    for (char16_t& c : name)
        c = (c >= u'a' && c <= u'z') ? (char16_t)(c - 32) : c;
    return name;
}

class GrTextureCubeTest : public grtest::TTextureStoreTest<HGrTextureCube> {
protected:
    GrTextureCubeTest() : TTextureStoreTest("cubes") {}

    uint32_t GetLiveCount() const override { return IGrTextureCubeGetLiveCount(); }
    void ExpectStoreEmpty() const override {
        TTextureStoreTest::ExpectStoreEmpty();
        EXPECT_EQ(0u, IGrTextureCubeGetPendingCount());
    }

    HGrTextureCube FromFile(const std::u16string& name, uint32_t flags = 0) {
        return Keep(GrTextureCubeCreateFromFile(name.c_str(), flags));
    }
    // Frames run until the texture's file is decoded: the loader tries a
    // file every ten frames and the file layer reads in the background.
    bool EndFramesUntilReady(HGrTextureCube texture) {
        return TestWaitUntil([&] {
            GrDeviceEndFrame(m_device);
            return IGrTextureIsReady(ObjectOf(texture));
        });
    }

    // A face level as the driver copies it into its memory, at its natural pitch.
    std::string Pull(HGrTextureCube texture, uint32_t face, uint32_t format, Coord2u dims,
                     uint32_t level) const {
        std::string out(ImgCalcFormatLevelSize(format, dims, level), '\x5A');
        uint32_t pitch = 0;
        ImgBltCalcPitches(format, Max(dims.x >> level, 1u), 1, &pitch);
        Callbacks().textureCubeBlt(IdOf(texture), face, out.data(), format, pitch, level);
        return out;
    }
    // Every face level equals the cube's, levels levels deep.
    void ExpectFaces(HGrTextureCube texture, const CCube& cube, uint32_t levels) const {
        for (uint32_t face = 0; face < FACES; ++face) {
            const CGrTestImage& image = cube.Face(face);
            for (uint32_t level = 0; level < levels; ++level)
                EXPECT_EQ(image.Level(level), Pull(texture, face, image.m_format, image.m_dims, level))
                    << "face " << face << " level " << level;
        }
    }
};

TEST_F(GrTextureCubeTest, FilesLoadByNameAndByArchiveFileIdAndTheDriverPullsEveryFaceLevel) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        FileId fileId; // 0: a plain file
    };
    const Case cases[] = {
        {GR_FORMAT_DXT1, {16, 16}, 0},
        {GR_FORMAT_ARGB8888, {8, 8}, 0x1301},
        {GR_FORMAT_DXT5, {4, 4}, 0},
    };
    uint32_t seed = 0;
    for (const Case& c : cases) {
        seed += 10;
        const CCube cube(c.format, c.dims, seed);
        std::u16string name;
        if (c.fileId) {
            StoreInArchive(c.fileId, cube.Encode());
            name = IdPath(c.fileId);
        } else {
            name = TestMakeFile("cube" + std::to_string(seed) + ".dds", cube.Encode());
        }
        const HGrTextureCube texture = FromFile(name);
        // The driver asks for the description first: an open file loads then.
        const Desc desc = Describe(texture);
        EXPECT_EQ(c.dims.x, desc.width) << seed;
        EXPECT_EQ(c.dims.y, desc.height) << seed;
        EXPECT_EQ(cube.Face(0).Levels(), desc.levels) << seed;
        EXPECT_EQ(c.format, desc.format) << seed;
        EXPECT_EQ(DDI_TEXTURE_CUBE, desc.type) << seed;
        EXPECT_TRUE(IGrTextureIsReady(ObjectOf(texture)));
        ExpectFaces(texture, cube, cube.Face(0).Levels());
    }
}

TEST_F(GrTextureCubeTest, UsersOfOneFileShareOneObjectAndASingleLevelUserHasItsOwnData) {
    const CCube cube(GR_FORMAT_DXT1, {16, 16}, 3);
    const std::u16string name = TestMakeFile("SharedCube.dds", cube.Encode());

    const HGrTextureCube first = FromFile(name);
    const HGrTextureCube second = FromFile(Upper(name));
    const HGrTextureCube single = FromFile(name, GR_TEXTURE_NO_MIPMAPS);
    const HGrTextureCube singleAgain = FromFile(Upper(name), GR_TEXTURE_NO_MIPMAPS);

    EXPECT_NE(first, second);
    EXPECT_EQ(ObjectOf(first), ObjectOf(second));
    EXPECT_EQ(ObjectOf(single), ObjectOf(singleAgain));
    EXPECT_NE(IdOf(first), IdOf(single));
    EXPECT_EQ(m_liveAtStart + 2, IGrTextureCubeGetLiveCount());
    EXPECT_EQ(5u, Describe(first).levels);
    const Desc desc = Describe(single);
    EXPECT_EQ(1u, desc.levels);
    EXPECT_EQ(16u, desc.width);
    EXPECT_TRUE(desc.flags & GR_TEXTURE_FULL_DETAIL);
    ExpectFaces(single, cube, 1);
    ExpectFaces(second, cube, 5);
}

TEST_F(GrTextureCubeTest, FilesThatGiveNoCubeShowThePlaceholderAndLogOnce) {
    constexpr FileId JUNK_ID = 0x1401;
    StoreInArchive(JUNK_ID, "DDS and no cube map");
    const CCube tiny(GR_FORMAT_ARGB8888, {2, 2});
    const CCube odd(GR_FORMAT_ARGB8888, {12, 12});
    const CGrTestImage flat(GR_FORMAT_DXT1, {8, 8});
    struct Case {
        std::u16string name;
        uint32_t flags;
        const char* message; // %s: the name
        std::string shown;   // the name as the message shows it; empty: the name itself
        uint32_t levels;
    };
    const Case cases[] = {
        {TestWiden(TestTempPath("absent1.dds")), 0, "Cube texture '%s' file not found", "", 3},
        {TestWiden(TestTempPath("absent2.dds")), GR_TEXTURE_NO_MIPMAPS, "Cube texture '%s' file not found",
         "", 1},
        {TestMakeFile("junk.dds", "DDS but nothing a reader takes"), 0,
         "Cube texture '%s' format unrecognized", "", 3},
        {TestMakeFile("flat.dds", flat.Encode(u"dds")), 0, "Cube texture '%s' format unrecognized", "", 3},
        {IdPath(JUNK_ID), 0, "Cube texture '%s' format unrecognized", "0x001401", 3},
        {TestMakeFile("tiny.dds", tiny.Encode()), 0, "Cube texture '%s' dimensions too small", "", 3},
        {TestMakeFile("odd.dds", odd.Encode()), GR_TEXTURE_NO_MIPMAPS,
         "Cube texture '%s' dimensions not a power of two", "", 1},
    };
    const std::string white(8, '\xFF');
    for (const Case& c : cases) {
        CTestLogCapture log;
        const HGrTextureCube texture = FromFile(c.name, c.flags);
        const Desc desc = Describe(texture);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, c.shown.empty() ? TestNarrow(c.name) : c.shown);
        // The gateway may say more of data that it does not recognise.
        EXPECT_EQ(1u, log.CountLines(expected));
        EXPECT_EQ(expected, log.TakeTexts().back());
        EXPECT_TRUE(IGrTextureIsReady(ObjectOf(texture))) << expected;
        EXPECT_EQ(4u, desc.width);
        EXPECT_EQ(4u, desc.height);
        EXPECT_EQ(c.levels, desc.levels) << expected;
        EXPECT_EQ(GR_FORMAT_DXT1, desc.format);
        for (uint32_t face = 0; face < FACES; ++face)
            EXPECT_EQ(white, Pull(texture, face, GR_FORMAT_DXT1, {4, 4}, 0)) << expected << " face " << face;
        // The placeholder stays for good: nothing is tried again.
        EndFrames(12);
        EXPECT_TRUE(log.TakeTexts().empty());
    }
}

TEST_F(GrTextureCubeTest, AMissingArchiveFileShowsThePlaceholderUntilTheLoaderFindsIt) {
    constexpr FileId LATE_ID = 0x1501;
    CTestLogCapture log;
    const HGrTextureCube texture = FromFile(IdPath(LATE_ID));
    Desc desc = Describe(texture);
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(texture)));
    EXPECT_EQ(4u, desc.width);
    EXPECT_EQ(4u, desc.height);
    EXPECT_EQ(1u, desc.levels);
    EXPECT_EQ(GR_FORMAT_DXT1, desc.format);

    // Level 3 of a texture without bits is one texel of the placeholder.
    std::string block(8, '\xFF');
    std::string decoded(4 * 4 * 4, '\0');
    void* const decodedLevels[1] = {decoded.data()};
    const void* const blockLevels[1] = {block.data()};
    ASSERT_TRUE(ImgBlt(decodedLevels, nullptr, GR_FORMAT_ARGB8888, nullptr, blockLevels, nullptr,
                       GR_FORMAT_DXT1, nullptr, {4, 4}, 1, 0, nullptr));
    std::string pulled(4 * 16, '\x5A');
    Callbacks().textureCubeBlt(IdOf(texture), 4, pulled.data(), GR_FORMAT_ARGB8888, 16, 3);
    EXPECT_EQ(decoded.substr(0, 4), pulled.substr(0, 4));
    EXPECT_EQ(std::string(pulled.size() - 4, '\x5A'), pulled.substr(4)) << "a 1 x 1 extent";

    // The driver holds a copy of the placeholder meanwhile.
    Callbacks().idReference(m_deviceId, DDI_ID_TEXTURE, IdOf(texture));
    EndFrames(12);
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(texture)));
    EXPECT_EQ(1u, IGrTextureCubeGetPendingCount());

    const CCube cube(GR_FORMAT_ARGB8888, {8, 8}, 7);
    StoreInArchive(LATE_ID, cube.Encode());
    // Tried ten frames apart: the last attempt was two frames ago.
    EndFrames(7);
    EXPECT_FALSE(IGrTextureIsReady(ObjectOf(texture)));
    GetDriver().Clear();
    ASSERT_TRUE(EndFramesUntilReady(texture));
    // The new image makes the device drop its copy.
    EXPECT_TRUE(GrDeviceFlush(m_device));
    EXPECT_EQ(1u, CountReleases(texture));
    desc = Describe(texture);
    EXPECT_EQ(8u, desc.width);
    EXPECT_EQ(4u, desc.levels);
    EXPECT_EQ(GR_FORMAT_ARGB8888, desc.format);
    ExpectFaces(texture, cube, 4);
    EXPECT_TRUE(log.TakeTexts().empty()) << "an absent archive file is no failure";
}

TEST_F(GrTextureCubeTest, TheLoaderDecodesFilesUpToItsByteBudgetEachFrame) {
    struct Case {
        uint32_t fileBytes; // 0: the file as it is (464 bytes)
        std::vector<uint32_t> pendingAfterFrames;
    };
    // Five files each: the frame's last decode crosses 0x10000 bytes.
    const Case cases[] = {
        {40000, {3, 1, 0}},
        {70000, {4, 3, 2, 1, 0}},
        {0, {0}},
    };
    FileId fileId = 0x1600;
    for (const Case& c : cases) {
        // Made while their files are missing: the loader tries them all at
        // its first visit and then not for ten frames.
        std::vector<FileId> ids;
        std::vector<HGrTextureCube> textures;
        for (uint32_t i = 0; i < 5; ++i) {
            ids.push_back(++fileId);
            textures.push_back(FromFile(IdPath(ids.back())));
        }
        EndFrames(10);
        ASSERT_EQ(5u, IGrTextureCubeGetPendingCount());

        const CCube cube(GR_FORMAT_DXT1, {8, 8}, fileId);
        std::string bytes = cube.Encode();
        ASSERT_EQ(464u, bytes.size());
        if (c.fileBytes)
            bytes.resize(c.fileBytes, '\0');
        // The files are read in full before the loader comes back: it finds
        // them ready, whatever the speed of the background reads.
        std::vector<HFile> held;
        for (const FileId id : ids) {
            StoreInArchive(id, bytes);
            uint32_t error = 0;
            held.push_back(FileOpenId(id, FILE_OPEN_READ, &error));
            ASSERT_NE(nullptr, held.back()) << error;
            uint32_t size = 0;
            FileUnlock(held.back(), FileLock(held.back(), &size));
            EXPECT_EQ(bytes.size(), size);
        }
        EndFrames(9);
        EXPECT_EQ(5u, IGrTextureCubeGetPendingCount()) << c.fileBytes;
        std::vector<uint32_t> pending;
        while (pending.size() < c.pendingAfterFrames.size()) {
            EndFrames(1);
            pending.push_back(IGrTextureCubeGetPendingCount());
        }
        EXPECT_EQ(c.pendingAfterFrames, pending) << c.fileBytes;
        for (const HFile file : held)
            FileClose(file);
        for (const HGrTextureCube texture : textures)
            ExpectFaces(texture, cube, 4);
    }
}

TEST_F(GrTextureCubeTest, CubesFromBitsTakeOrCopyTheFacesAndFillTheMissingLevels) {
    constexpr Coord2u DIMS = {16, 16};
    constexpr uint32_t FORMAT = GR_FORMAT_ARGB8888;
    struct Case {
        const char* what;
        uint32_t flags;
        bool cubeMemory;      // hand over (with transfer) cube memory of the full chain
        uint32_t levelsGiven; // levels filled and given
        uint32_t levels;      // levels the texture has
    };
    const Case cases[] = {
        {"copied", 0, false, 5, 5},
        {"taken over", GR_TEXTURE_TRANSFER_OWNERSHIP, true, 5, 5},
        {"copied from a block of other levels", GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS,
         true, 2, 2},
        {"levels generated", 0, false, 1, 5},
        {"one level", GR_TEXTURE_NO_MIPMAPS, false, 5, 1},
    };
    uint32_t seed = 100;
    for (const Case& c : cases) {
        CCube cube(FORMAT, DIMS, seed += 10);
        void** const* bits = cube.Bits();
        void*** handed = nullptr;
        if (c.cubeMemory) {
            handed = ImgMemAllocCube(FORMAT, DIMS, 0);
            ASSERT_NE(nullptr, handed);
            for (uint32_t face = 0; face < FACES; ++face)
                for (uint32_t level = 0; level < c.levelsGiven; ++level)
                    memcpy(handed[face][level], cube.Face(face).m_bits[level],
                           cube.Face(face).LevelBytes(level));
            bits = handed;
        }
        const HGrTextureCube texture = Keep(GrTextureCubeCreate(bits, FORMAT, DIMS, c.levelsGiven, c.flags));
        EXPECT_TRUE(IGrTextureIsReady(ObjectOf(texture))) << c.what;
        const Desc desc = Describe(texture);
        EXPECT_EQ(c.levels, desc.levels) << c.what;
        EXPECT_EQ(FORMAT, desc.format) << c.what;
        EXPECT_FALSE(desc.flags & GR_TEXTURE_TRANSFER_OWNERSHIP) << c.what;
        // The missing levels follow from the given ones as the mip generator makes them.
        for (uint32_t face = 0; face < FACES; ++face)
            ImgMipGenerate(cube.Face(face).m_bits, FORMAT, DIMS, nullptr, c.levelsGiven, 5);
        ExpectFaces(texture, cube, c.levels);
    }
}

TEST_F(GrTextureCubeTest, ColorCubesShowTheColorsBlockOnEveryFaceAndLevel) {
    struct Case {
        uint32_t argb;
        uint32_t flags;
        uint32_t format;
        uint32_t levels;
    };
    const Case cases[] = {
        {0xFF336699, 0, GR_FORMAT_DXT1, 3},
        {0x80336699, 0, GR_FORMAT_DXT5, 3},
        {0x00000000, GR_TEXTURE_NO_MIPMAPS, GR_FORMAT_DXT1, 1},
    };
    for (const Case& c : cases) {
        uint8_t block[16];
        uint32_t format = GR_FORMATS;
        GrBuildColorBlock(&c.argb, &format, block);
        const std::string expected((const char*)block, ImgCalcFormatLevelSize(format, {4, 4}, 0));
        const HGrTextureCube texture = Keep(GrBuildColorCubeTexture(&c.argb, c.flags));
        const Desc desc = Describe(texture);
        EXPECT_EQ(4u, desc.width);
        EXPECT_EQ(c.levels, desc.levels) << std::hex << c.argb;
        EXPECT_EQ(c.format, desc.format) << std::hex << c.argb;
        for (uint32_t face = 0; face < FACES; ++face)
            for (uint32_t level = 0; level < c.levels; ++level)
                EXPECT_EQ(expected, Pull(texture, face, c.format, {4, 4}, level)) << face << " " << level;
    }
}

} // namespace
