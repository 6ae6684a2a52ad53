// The image file gateway: data recognised by content whatever the file is
// called, data no format claims, outs cleared on every failure, writers
// chosen by extension, and textures loaded by path and by archive file id.

#include "engine/gr/grimage.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/tests/grtestimage.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include "base/rtl/file.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A DXT5 image of 16 x 8 with its full chain, filled with random blocks.
class CImage : public CGrTestImage {
public:
    // The defaults give a chain of five levels, 16 x 8 down to 1 x 1. Tests that need another
    // pixel layout or size pass their own.
    explicit CImage(uint32_t format = GR_FORMAT_DXT5, Coord2u dims = {16, 8})
        : CGrTestImage(format, dims, format) {}
};

// Every out of a decode, filled with values that a failure must clear.
struct Outs {
    // Each pointer starts out holding its own address: a value that is not null and that no
    // allocation can return. A failed decode that leaves it alone is therefore told apart from one
    // that clears it.
    void** bits = (void**)&bits;
    uint32_t* palette = (uint32_t*)&palette;
    uint32_t format = 7;
    // Zero is the cleared value for sizes and levels, so the fill has to be something else or
    // ExpectCleared would prove nothing.
    Coord2u dims = {9, 9};
    uint32_t levels = 9;

    // Frees the image unless bits still holds its fill value, which is no image memory. After a
    // cleared failure bits is null and is still passed on, so these tests count on GrImageFree
    // taking null. The palette has no free of its own; it goes with the bits.
    ~Outs() {
        if (bits != (void**)&bits)
            GrImageFree(bits);
    }
    // The size comes from the string and not from a terminator, so data with zero bytes inside
    // goes through whole. Use one Outs for one decode: a second success would overwrite bits and
    // lose the first image.
    bool Decode(const std::string& data) {
        return GrImageDecode(data.size(), data.data(), &bits, &palette, &format, &dims, &levels);
    }
    bool Load(const std::u16string& path) {
        return GrImageLoadFile(path.c_str(), &bits, &palette, &format, &dims, &levels);
    }
    // The cleared format is GR_FORMATS and not zero, unlike the other outs.
    void ExpectCleared() const {
        EXPECT_EQ(nullptr, bits);
        EXPECT_EQ(nullptr, palette);
        EXPECT_EQ(GR_FORMATS, format);
        EXPECT_EQ(0u, dims.x);
        EXPECT_EQ(0u, dims.y);
        EXPECT_EQ(0u, levels);
    }
};

TEST(GrImage, DecodingFindsTheFormatByContent) {
    const CImage image;
    // The name picks the writer here and goes no further: the decoder below is handed bytes and a
    // size alone.
    const std::string atex = image.Encode(u"any.atex");
    Outs outs;
    ASSERT_TRUE(outs.Decode(atex));
    EXPECT_EQ(GR_FORMAT_DXT5, outs.format);
    EXPECT_EQ(16u, outs.dims.x);
    EXPECT_EQ(8u, outs.dims.y);
    EXPECT_EQ(image.Levels(), outs.levels);
    EXPECT_EQ(nullptr, outs.palette); // not paletted
    EXPECT_TRUE(image.SameLevels(outs.bits, outs.levels));

    // Fewer outs: the same answers without memory.
    uint32_t format = 0, levels = 0;
    // Without bits there is nothing to free afterwards, so a caller can ask for the format or the
    // level count alone.
    EXPECT_TRUE(GrImageDecode(atex.size(), atex.data(), nullptr, nullptr, &format, nullptr, &levels));
    EXPECT_EQ(GR_FORMAT_DXT5, format);
    EXPECT_EQ(image.Levels(), levels);
    EXPECT_TRUE(GrImageDecode(atex.size(), atex.data(), nullptr, nullptr, nullptr, nullptr, nullptr));
    // A palette asked for without bits is a caller's error and asserts instead of returning false.
    // The statement runs in a child process, so outs keeps its image here. The bars are escaped
    // because the expected text is a regular expression.
    EXPECT_DEATH(GrImageDecode(atex.size(), atex.data(), nullptr, &outs.palette, nullptr, nullptr, nullptr),
                 "Assertion: !palette \\|\\| bits");
}

TEST(GrImage, DataNoFormatClaimsClearTheOuts) {
    std::string zeroSize = "ATEXDXT1";
    zeroSize.append(12, '\0'); // 0 x 0: recognised, but no image
    std::string cutAtex = CImage().Encode(u"atex");
    // One byte short: the header is intact and still names a real format and size, so the failure
    // has to come from comparing the levels with the bytes that are there.
    cutAtex.resize(cutAtex.size() - 1);
    const std::string cases[] = {"", "not an image file at all", std::string(64, '\0'), zeroSize, cutAtex};
    for (const std::string& data : cases) {
        // A new Outs for each case, so that values cleared by the case before cannot pass for this
        // one's.
        Outs outs;
        EXPECT_FALSE(outs.Decode(data)) << data.size();
        outs.ExpectCleared();
    }
    Outs none;
    // The string cases hand over a pointer that is not null even when the size is zero; this is
    // the case of no pointer at all.
    EXPECT_FALSE(
        GrImageDecode(0, nullptr, &none.bits, &none.palette, &none.format, &none.dims, &none.levels));
    none.ExpectCleared();
}

TEST(GrImage, FilesLoadByContentWhateverTheirName) {
    const CImage image;
    const std::string atex = image.Encode(u"atex");
    // A texture saved under a name of another format still loads as what it is.
    const std::u16string misnamed = TestMakeFile("texture.bmp", atex);
    Outs outs;
    ASSERT_TRUE(outs.Load(misnamed));
    EXPECT_EQ(GR_FORMAT_DXT5, outs.format);
    EXPECT_TRUE(image.SameLevels(outs.bits, outs.levels));

    Outs missing;
    // The path is made up but no file is created there, so the load fails before there is any
    // content to look at.
    EXPECT_FALSE(missing.Load(TestWiden(TestTempPath("none.atex"))));
    missing.ExpectCleared();
    Outs junk;
    // The first four letters are those of ATEX but the format code after them is none that exists.
    // Neither the signature nor the matching extension is enough to load it.
    EXPECT_FALSE(junk.Load(TestMakeFile("junk.atex", "ATEXDXT9 junk that is no texture")));
    junk.ExpectCleared();
}

TEST(GrImage, TexturesLoadByArchiveFileId) {
    const CImage image(GR_FORMAT_DXT1, {32, 32});
    const std::string atex = image.Encode(u"atex");
    uint32_t error = 0;
    const HArchive archive = FileOpenArchive(TestWiden(TestTempPath("textures.dat")).c_str(),
                                             FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, archive) << error;
    // Neither FileOpenId nor the image loader is told which archive to use, so this one has to be
    // the default before the texture is stored or loaded by id.
    FileSetDefaultArchive(archive);
    constexpr FileId TEXTURE_ID = 0x1234;
    const HFile stored = FileOpenId(TEXTURE_ID, FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, stored);
    FileWrite(stored, atex.data(), (uint32_t)atex.size());
    // The stored file is closed before the loader opens the same id for reading.
    FileClose(stored);

    // An id path is an ordinary path string that carries the file id, so the load below goes
    // through the same function as one from disk.
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileMakeIdPath(idPath, FILE_ID_PATH_CHARS, TEXTURE_ID);
    Outs outs;
    ASSERT_TRUE(outs.Load(idPath));
    EXPECT_EQ(GR_FORMAT_DXT1, outs.format);
    EXPECT_EQ(image.Levels(), outs.levels);
    EXPECT_TRUE(image.SameLevels(outs.bits, outs.levels));

    // The path is well formed, but nothing was stored under the next id. The failure is that of a
    // missing file, with the outs cleared as for one on disk.
    FileMakeIdPath(idPath, FILE_ID_PATH_CHARS, TEXTURE_ID + 1);
    Outs absent;
    EXPECT_FALSE(absent.Load(idPath));
    absent.ExpectCleared();
    // Closed last, because both loads above look into it.
    FileCloseArchive(archive);
}

TEST(GrImage, TheExtensionChoosesTheWriter) {
    const CImage image;
    struct Case {
        const char16_t* name;
        const char* magic; // null: no writer
    };
    // What counts is the text after the last dot, in either letter case, so "a.b.attx" is ATTX. A
    // name without a dot is taken as the extension itself: "atex" finds a writer and "shot" does
    // not. "atex." ends in an empty extension, "atexx" shows that a prefix is no match, and in
    // "dir.atex/x" the dot belongs to the directory.
    const Case cases[] = {
        {u"shot.atex", "ATEX"},   {u"SHOT.ATEX", "ATEX"}, {u"atex", "ATEX"},        {u".AteX", "ATEX"},
        {u"a.b.attx", "ATTX"},    {u"attx", "ATTX"},      {u"shot", nullptr},       {u"atex.", nullptr},
        {u"shot.atexx", nullptr}, {u"", nullptr},         {u"dir.atex/x", nullptr},
    };
    for (const Case& c : cases) {
        TArray<uint8_t> output;
        output.Add(1); // emptied before the writer runs
        // The last argument limits the levels, and 0 sets no limit: the whole chain is written.
        const bool written =
            GrImageEncode(&output, c.name, image.m_bits, nullptr, image.m_format, image.m_dims, 0);
        EXPECT_EQ(c.magic != nullptr, written) << TestNarrow(c.name);
        // The outcome is tested again because EXPECT_EQ carries on after a failure, and without a
        // written file there are no first bytes to look at.
        if (c.magic && written) {
            ASSERT_LE(4u, output.Count());
            // The byte added above would push the signature to offset 1 had it been kept, so this
            // also shows that the output was emptied.
            EXPECT_EQ(std::string(c.magic), std::string(output.begin(), output.begin() + 4));
        }
    }
    // The level limit cuts the chain: a 16 x 8 image of one level.
    TArray<uint8_t> output;
    // The output still holds the file of another call at this point only if the writer adds to it;
    // each encode starts from an empty array.
    ASSERT_TRUE(GrImageEncode(&output, u"atex", image.m_bits, nullptr, image.m_format, image.m_dims, 1));
    uint32_t levels = 0;
    // Detection reads the level count out of the header without decoding the pixels.
    EXPECT_TRUE(ImgAtexDetect(output.Data(), output.Count(), nullptr, nullptr, &levels));
    EXPECT_EQ(1u, levels);
    // A writer's refusal comes back as it is: ATEX holds block formats only.
    const CImage plain(GR_FORMAT_ARGB8888, {4, 4});
    EXPECT_FALSE(GrImageEncode(&output, u"atex", plain.m_bits, nullptr, plain.m_format, plain.m_dims, 0));
}

// Every standard file format the gateway writes comes back through its
// detection by content alone, as the same pixels (JPEG, lossy, as a JPEG).
TEST(GrImage, StandardFilesComeBackByContent) {
    // Three packed bytes per pixel, in the order blue, green, red: 16 x 8 pixels take 384 bytes.
    const CImage image(GR_FORMAT_RGB888, {16, 8});
    struct Case {
        const char16_t* name;
        // Null where the test makes no check of the first bytes; those files are still decoded and
        // compared.
        const char* header; // the file's first bytes
    };
    const Case cases[] = {
        {u"shot.bmp", "BM"},   {u"shot.rle", "BM"},    {u"shot.tga", nullptr}, {u"shot.dds", "DDS "},
        {u"shot.pcx", "\x0A"}, {u"shot.dcx", nullptr}, {u"shot.psd", "8BPS"},
    };
    for (const Case& c : cases) {
        TArray<uint8_t> output;
        ASSERT_TRUE(GrImageEncode(&output, c.name, image.m_bits, nullptr, image.m_format, image.m_dims, 1))
            << TestNarrow(c.name);
        const std::string file(output.begin(), output.end());
        if (c.header) {
            // A reverse search that starts at position 0 can match nowhere else, which makes this
            // a test for a prefix.
            EXPECT_EQ(0u, file.rfind(c.header, 0)) << TestNarrow(c.name);
        }
        void** bits = nullptr;
        uint32_t* palette = nullptr;
        uint32_t format = 0xFFFF, levels = 0;
        Coord2u dims = {};
        // The name is not passed on, so the reader has to be found from the bytes alone, also for
        // the files without a header to check.
        ASSERT_TRUE(GrImageDecode(file.size(), file.data(), &bits, &palette, &format, &dims, &levels))
            << TestNarrow(c.name);
        EXPECT_EQ(16u, dims.x) << TestNarrow(c.name);
        EXPECT_EQ(8u, dims.y) << TestNarrow(c.name);
        // A reader may answer with more than the one level that was written; the comparison below
        // looks at the first.
        EXPECT_GE(levels, 1u) << TestNarrow(c.name);
        // Formats the reader widens come back as ARGB 8888; compare through it.
        std::vector<uint32_t> want(16 * 8), got(16 * 8);
        for (uint32_t texel = 0; texel < 16 * 8; ++texel) {
            const uint8_t* const source = (const uint8_t*)image.m_bits[0] + texel * 3;
            // Builds the expected pixel by hand, so that the check does not lean on the blitter
            // for both sides. Source bytes 0x10, 0x20, 0x30 become 0xFF302010, with the alpha set
            // to opaque.
            want[texel] = 0xFF000000u | (uint32_t)source[2] << 16 | (uint32_t)source[1] << 8 | source[0];
        }
        // The blitter takes an array of level pointers. One level is asked for, so the second
        // entry stays null.
        void* dest[2] = {got.data(), nullptr};
        // The format and palette are passed on just as the reader gave them, so the test need not
        // know which layout each reader chooses.
        ASSERT_TRUE(GrImageBlt(dest, nullptr, GR_FORMAT_ARGB8888, bits, palette, format, dims, 1, 0))
            << TestNarrow(c.name);
        EXPECT_EQ(want, got) << TestNarrow(c.name);
        GrImageFree(bits);
    }
    const CImage shot(GR_FORMAT_XRGB8888, {16, 8});
    TArray<uint8_t> jpeg;
    ASSERT_TRUE(GrImageEncode(&jpeg, u"shot.jpg", shot.m_bits, nullptr, shot.m_format, shot.m_dims, 1));
    ASSERT_LE(4u, jpeg.Count());
    // A JPEG loses detail, so pixels cannot be compared; the first three bytes, FF D8 FF, are
    // checked instead.
    EXPECT_EQ(0xFFD8FFu, (uint32_t)jpeg[0] << 16 | (uint32_t)jpeg[1] << 8 | jpeg[2]);
}

TEST(GrImage, RawWritesOneLevelOfPixelsAndNothingElse) {
    const CImage plain(GR_FORMAT_RGB565, {6, 3});
    TArray<uint8_t> output;
    ASSERT_TRUE(GrImageEncode(&output, u"dump.RAW", plain.m_bits, nullptr, plain.m_format, plain.m_dims, 1));
    // 6 x 3 pixels of two bytes are 36 bytes. A header, or rows of 12 bytes padded to a larger
    // multiple, would make the file longer.
    ASSERT_EQ(6u * 3 * 2, output.Count());
    EXPECT_EQ(0, memcmp(plain.m_bits[0], output.Data(), output.Count()));
    // More than one level, or a palette, is refused.
    EXPECT_FALSE(GrImageEncode(&output, u"raw", plain.m_bits, nullptr, plain.m_format, plain.m_dims, 0));
    uint32_t* palette = nullptr;
    // The palette pointer comes out of the same call as the bits and is released with them by the
    // single free at the end.
    void** const paletted = GrImageAlloc(GR_FORMAT_P8, {4, 4}, 1, &palette);
    // 256 entries of four bytes each.
    memset(palette, 0, 1024);
    EXPECT_FALSE(GrImageEncode(&output, u"raw", paletted, palette, GR_FORMAT_P8, {4, 4}, 1));
    // With its palette the image was refused by returning false; a paletted format without one
    // breaks the call's contract and asserts.
    EXPECT_DEATH(GrImageEncode(&output, u"raw", paletted, nullptr, GR_FORMAT_P8, {4, 4}, 1),
                 "Assertion: palette");
    GrImageFree(paletted);
}

TEST(GrImage, SavedFilesLoadAgain) {
    const CImage image(GR_FORMAT_DXT3, {8, 8});
    const std::string path = TestTempPath("saved.atex");
    ASSERT_TRUE(
        GrImageSaveFile(TestWiden(path).c_str(), image.m_bits, nullptr, image.m_format, image.m_dims, 0));
    const std::string expected = image.Encode(u"atex");
    // The file is polled until its whole content matches, because the test does not count on it
    // being complete when the save returns. Loading at once could find no file, or part of one.
    ASSERT_TRUE(TestWaitUntil([&] { return TestReadFile(path) == expected; }));
    Outs outs;
    ASSERT_TRUE(outs.Load(TestWiden(path)));
    EXPECT_TRUE(image.SameLevels(outs.bits, outs.levels));
    // Nothing is written for an extension without a writer.
    const std::string other = TestTempPath("saved.unknown");
    EXPECT_FALSE(
        GrImageSaveFile(TestWiden(other).c_str(), image.m_bits, nullptr, image.m_format, image.m_dims, 0));
    // The refusal has to come before the file is created, so not even an empty one may be left
    // behind.
    EXPECT_FALSE(TestFileExists(other));
}

// Image memory of one colour in any format, converted from ARGB 8888.
void** MakeSolid(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t color) {
    // The first levels are filled as ARGB and then converted in one blit, which spares the tests
    // from writing each format by hand. The caller owns the result and passes it to GrImageFree.
    void** const argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t pixels = ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, dims, level) / 4;
        for (uint64_t i = 0; i < pixels; ++i)
            ((uint32_t*)argb[level])[i] = color;
    }
    // A level count of 0 allocates the full chain whatever number of levels is filled, so
    // GrImageBuildMips has room for the ones it makes. Levels past the filled ones hold no colour
    // yet.
    void** const bits = GrImageAlloc(format, dims, 0, nullptr);
    EXPECT_TRUE(GrImageBlt(bits, nullptr, format, argb, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0));
    GrImageFree(argb);
    return bits;
}

// The colours of every pixel of a level, as ARGB 8888.
std::vector<uint32_t> LevelColors(void* const bits[], uint32_t format, const Coord2u& dims, uint32_t level) {
    // The wanted level is presented to the blitter as an image of its own: the pointer array is
    // advanced by the level, and the size is that level's. Level 3 of 256 x 64 is read as one
    // level of 32 x 8.
    const Coord2u levelDims = ImgCalcLevelDims(dims, level);
    void** const argb = GrImageAlloc(GR_FORMAT_ARGB8888, levelDims, 1, nullptr);
    EXPECT_TRUE(
        GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, bits + level, nullptr, format, levelDims, 1, 0));
    const uint32_t* const pixels = (const uint32_t*)argb[0];
    // The pixels are copied out before their memory is freed. Widening the width first keeps the
    // product from being worked out in 32 bits.
    std::vector<uint32_t> colors(pixels, pixels + (size_t)levelDims.x * levelDims.y);
    GrImageFree(argb);
    return colors;
}

TEST(GrImage, BuildMipsFillsTheChainInAnyFormat) {
    // The longer side sets the length of the chain: 256 halves eight times to reach 1, which makes
    // nine levels. The height is down to 1 at level 6 (4 x 1) and stays there for levels 7 and 8.
    const Coord2u dims = {256, 64};
    // One format that is ARGB already, one with packed 16-bit pixels, and one made of 4 x 4
    // blocks, whose last levels are smaller than a block.
    for (const uint32_t format : {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_DXT5}) {
        SCOPED_TRACE(::testing::Message() << "format " << format);
        // Pure red has its channels at nought or full, which RGB565 and DXT hold exactly, so the
        // colours can be compared for equality. Only level 0 is filled; the colour in the others
        // has to come from the call below.
        void** const bits = MakeSolid(format, dims, 1, 0xFFFF0000);
        ASSERT_TRUE(GrImageBuildMips(bits, nullptr, format, dims, 1, 0, 0.5f));
        EXPECT_EQ(9u, GrImageGetLevelCount(dims));
        for (uint32_t level = 1; level < 9; ++level) {
            const Coord2u levelDims = ImgCalcLevelDims(dims, level);
            EXPECT_EQ(std::vector<uint32_t>((size_t)levelDims.x * levelDims.y, 0xFFFF0000),
                      LevelColors(bits, format, dims, level))
                << level;
        }
        GrImageFree(bits);
    }
}

TEST(GrImage, ScaleGoesThroughArgbForOtherFormats) {
    void** const source = MakeSolid(GR_FORMAT_RGB565, {4, 4}, 1, 0xFF00FF00);
    // Width and height grow by different factors, two and three, so swapped sides would show.
    void** const dest = GrImageAlloc(GR_FORMAT_DXT1, {8, 12}, 1, nullptr);
    // Scaling works on a single level and takes its memory directly, dest[0], where the blits take
    // the array of levels.
    ASSERT_TRUE(GrImageScale(dest[0], nullptr, GR_FORMAT_DXT1, {8, 12}, source[0], nullptr, GR_FORMAT_RGB565,
                             {4, 4}, 0.5f));
    EXPECT_EQ(std::vector<uint32_t>(8 * 12, 0xFF00FF00), LevelColors(dest, GR_FORMAT_DXT1, {8, 12}, 0));
    GrImageFree(source);
    GrImageFree(dest);
}

// The blitters take at most 12 levels at once; a 4096-wide chain has 13.
TEST(GrImage, BlitsConvertChainsLongerThanOneBlitTakes) {
    const Coord2u dims = {4096, 4};
    ASSERT_EQ(13u, GrImageGetLevelCount(dims));
    void** const bits = MakeSolid(GR_FORMAT_RGB565, dims, 13, 0xFF0000FF);
    // Level 12 is a single pixel, 1 x 1. It is the thirteenth level, the first that a blit of
    // levels 0 to 11 would leave out.
    EXPECT_EQ(std::vector<uint32_t>{0xFF0000FF}, LevelColors(bits, GR_FORMAT_RGB565, dims, 12));
    GrImageFree(bits);
}

TEST(GrImage, BltExPlacesARectangleOnTheBlockGrid) {
    // 8 x 8 in DXT1 is two by two blocks of 4 x 4 pixels, so a rectangle can be placed at 0 or 4
    // along either side.
    void** const dest = MakeSolid(GR_FORMAT_DXT1, {8, 8}, 4, 0xFFFF0000);
    void** const source = MakeSolid(GR_FORMAT_ARGB8888, {4, 4}, 3, 0xFF0000FF);
    // Copies the whole 4 x 4 source to (4, 4), the last of the four blocks.
    ASSERT_TRUE(GrImageBltEx(dest, nullptr, GR_FORMAT_DXT1, {4, 4}, {8, 8}, source, nullptr,
                             GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {4, 4}, 1, 0));
    const std::vector<uint32_t> colors = LevelColors(dest, GR_FORMAT_DXT1, {8, 8}, 0);
    // Blue belongs where both coordinates are 4 or more; the other three blocks have to keep their
    // red.
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(x >= 4 && y >= 4 ? 0xFF0000FFu : 0xFFFF0000u, colors[y * 8 + x]) << x << "," << y;
    }
    // Column 2 lies inside a block, which cannot be replaced in part.
    EXPECT_DEATH(GrImageBltEx(dest, nullptr, GR_FORMAT_DXT1, {2, 4}, {8, 8}, source, nullptr,
                              GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {4, 4}, 1, 0),
                 "Assertion: destPos.x % block.x == 0");
    // The position is on the grid here, so the source width of 12, which is no power of two, is
    // what stops the call.
    EXPECT_DEATH(GrImageBltEx(dest, nullptr, GR_FORMAT_DXT1, {0, 0}, {8, 8}, source, nullptr,
                              GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {12, 4}, 1, 0),
                 "Assertion: MathIsPow2\\(sourceDims.x\\)");
    GrImageFree(dest);
    GrImageFree(source);
}

TEST(GrImage, AtexExpansionAtOnceAndInSteps) {
    const Coord2u dims = {16, 16};
    // Only level 0 is filled, and the encode below is limited to one level: that gives the
    // single-level file the expansion starts from.
    void** const bits = MakeSolid(GR_FORMAT_DXT1, dims, 1, 0xFF0000FF);
    TArray<uint8_t> single;
    ASSERT_TRUE(GrImageEncode(&single, u"atex", bits, nullptr, GR_FORMAT_DXT1, dims, 1));

    TArray<uint8_t> atOnce;
    // Without a state to keep, the whole expansion runs within this one call.
    ASSERT_TRUE(GrImageAtexExpand(single.Count(), single.Data(), &atOnce, nullptr));
    Outs outs;
    ASSERT_TRUE(outs.Decode(std::string(atOnce.begin(), atOnce.end())));
    EXPECT_EQ(GR_FORMAT_DXT1, outs.format);
    // 16, 8, 4, 2 and 1.
    EXPECT_EQ(5u, outs.levels);
    for (uint32_t level = 0; level < 5; ++level) {
        const Coord2u levelDims = ImgCalcLevelDims(dims, level);
        EXPECT_EQ(std::vector<uint32_t>((size_t)levelDims.x * levelDims.y, 0xFF0000FF),
                  LevelColors(outs.bits, GR_FORMAT_DXT1, dims, level));
    }

    // Steps: the decode, the conversion, four new levels, four converted back, the encoding.
    GrImageExpandState* state = nullptr;
    // Every step is given the same file and output. The state is null before the first call, holds
    // the progress between calls, and is null again when the work is done, which ends the loop.
    TArray<uint8_t> stepped;
    uint32_t calls = 0;
    do {
        ++calls;
        ASSERT_TRUE(GrImageAtexExpand(single.Count(), single.Data(), &stepped, &state));
    } while (state && calls < 100);
    // 1 + 1 + 4 + 4 + 1, for the four levels below 16 x 16.
    EXPECT_EQ(11u, calls);
    // Working in steps may not change the result by a single byte.
    EXPECT_EQ(std::vector<uint8_t>(atOnce.begin(), atOnce.end()),
              std::vector<uint8_t>(stepped.begin(), stepped.end()));
    GrImageFree(bits);
}

TEST(GrImage, AtexExpansionRefusesWhatIsNoSingleLevelAtex) {
    // The image holds a chain of four levels; the limit of 2 in the encode cuts the file to the
    // two that the name speaks of.
    CImage twoLevels(GR_FORMAT_DXT5, {8, 8});
    TArray<uint8_t> file;
    ASSERT_TRUE(
        GrImageEncode(&file, u"atex", twoLevels.m_bits, nullptr, twoLevels.m_format, twoLevels.m_dims, 2));
    TArray<uint8_t> terrain;
    ASSERT_TRUE(
        GrImageEncode(&terrain, u"attx", twoLevels.m_bits, nullptr, twoLevels.m_format, twoLevels.m_dims, 1));
    const std::string cases[] = {
        std::string(file.begin(), file.end()),       // several levels, not DXTN
        std::string(terrain.begin(), terrain.end()), // ATTX: not decoded at all
        "ATE",
        "ATEX but nothing after it",
    };
    for (const std::string& data : cases) {
        GrImageExpandState* state = nullptr;
        TArray<uint8_t> output;
        EXPECT_FALSE(GrImageAtexExpand(data.size(), data.data(), &output, &state)) << data.size();
        // A refused first step leaves no state behind, so the caller has nothing to carry on with
        // or release.
        EXPECT_EQ(nullptr, state);
        // The form without a state has to refuse the same data.
        EXPECT_FALSE(GrImageAtexExpand(data.size(), data.data(), &output, nullptr));
    }
}

} // namespace
