// Tile texture files: the bloat on first load and its write-back, the
// bloated form's checks, the transition pieces of the low-resolution tile,
// the colour summary and the white substitute.

#include "engine/map/terrain/trnobj.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trntexfile.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"
#include "engine/map/mapdata.h"
#include "tools/mapgen/mapgenmap.h"
#include "tools/mapgen/mapgenterrain.h"
#include "tools/mapgen/mapgentile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr FileId TILE_ID = 0x7B0010;

std::u16string IdPath(FileId id) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, id);
    return path;
}

// A failed ASSERT leaves only this helper, not the calling test. An empty vector may give a null
// data pointer, so the address of a static byte is passed in its place.
void Store(FileId id, const Bytes& bytes) {
    const HFile file = FileOpenId(id, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(nullptr, file);
    static const uint8_t none = 0;
    FileWrite(file, bytes.empty() ? &none : bytes.data(), (uint32_t)bytes.size());
    FileClose(file);
}

// A stream that cannot be read gives an empty vector, the same as an empty file does.
Bytes Read(FileId id) {
    std::string content;
    if (!TestReadArchiveStream(nullptr, id, 0, &content))
        return {};
    return Bytes(content.begin(), content.end());
}

// Pixels of one level of a DXT3 image, row by row.
std::vector<uint32_t> Decode(const void* level, uint32_t side) {
    std::vector<uint32_t> out(side * side);
    // Levels smaller than a block still occupy one whole block; its texels outside the level are
    // decoded but not kept.
    const uint32_t blocks = side < 4 ? 1 : side / 4;
    for (uint32_t by = 0; by < blocks; ++by) {
        for (uint32_t bx = 0; bx < blocks; ++bx) {
            uint32_t words[4];
            ImgDxtLoadWords(words, (const uint8_t*)level + (by * blocks + bx) * 16, 4);
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN);
            for (uint32_t t = 0; t < 16; ++t) {
                const uint32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
                if (x < side && y < side)
                    out[y * side + x] = texels[t];
            }
        }
    }
    return out;
}

// Piece p of the low-resolution tile's level 0 as pixels, 32 x 32.
std::vector<uint32_t> DecodePiece(const CTrnTileTexture& record, uint32_t piece) {
    std::vector<uint32_t> out(32 * 32);
    // A piece is 64 blocks of 16 bytes, and the pieces of a level are stored one after another
    // rather than as rows of one 128 x 128 image.
    const uint8_t* const blocks = (const uint8_t*)record.lowRes[0] + piece * 64 * 16;
    for (uint32_t b = 0; b < 64; ++b) {
        uint32_t words[4];
        ImgDxtLoadWords(words, blocks + b * 16, 4);
        uint32_t texels[16];
        ImgDxtDecodeBlock(texels, words, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN);
        // Texel 5 of block 9, for example, is in the second block of the second row and goes to
        // pixel (5, 5), entry 165.
        for (uint32_t t = 0; t < 16; ++t)
            out[((b / 8) * 4 + t / 4) * 32 + (b % 8) * 4 + t % 4] = texels[t];
    }
    return out;
}

// Tests the colour summary, four levels of the low-resolution tile and, of the main image, just
// level 8, which is 1 x 1. Decode reads the piecewise tile as one image, which misplaces pixels
// but does not matter when all of them have to be white.
bool IsWhite(const CTrnTileTexture& record) {
    if (record.color != 0xFFFF)
        return false;
    for (uint32_t side : {128u, 64u, 32u, 16u}) {
        const uint32_t level = side == 128 ? 0 : side == 64 ? 1 : side == 32 ? 2 : 3;
        for (uint32_t pixel : Decode(record.lowRes[level], side))
            if (pixel != 0xFFFFFFFF)
                return false;
    }
    for (uint32_t pixel : Decode(record.highRes[8], 1))
        if (pixel != 0xFFFFFFFF)
            return false;
    return true;
}

// A test starts with a new default archive, from which its terrains load their tiles. The terrains
// live until TearDown, so references returned by Record stay valid after further calls of Terrain.
class TrnTexFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("trntex");
        ASSERT_NE(nullptr, m_archive);
    }
    // Runs even when SetUp failed, hence the null check. The terrains go before the archive.
    void TearDown() override {
        for (CTerrain* terrain : m_terrains)
            TrnDestroy(terrain);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    // A terrain whose tile textures are the files named.
    CTerrain* Terrain(const std::vector<std::u16string>& names) {
        CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0);
        std::u16string list;
        // TrnSetTileTextures takes the names in one string, each ended by a zero character, so the
        // terminator is appended explicitly.
        for (const std::u16string& name : names)
            list += name + u'\0';
        TrnSetTileTextures(terrain, (uint32_t)names.size(), list.c_str());
        m_terrains.push_back(terrain);
        return terrain;
    }
    const CTrnTileTexture& Record(CTerrain* terrain, uint32_t tileId) {
        return *terrain->texState.tileRecords[tileId];
    }

    HArchive m_archive = nullptr;
    std::vector<CTerrain*> m_terrains;
};

// The stored file is the plain image. Loading it adds the derived parts, and the archive then
// holds image, container and a 12-byte trailer; the facade must give the same bytes for the same
// input.
TEST_F(TrnTexFileTest, TheFirstLoadBloatsAndWritesTheFileBack) {
    const Bytes stored = MapGenTileFile({});
    Store(TILE_ID, stored);
    CTestLogCapture log;
    const CTrnTileTexture& first = Record(Terrain({IdPath(TILE_ID)}), 0);
    EXPECT_EQ(1u, log.CountLines("Bloating terrain texture: '0x7b0010'")) << log.Text();
    EXPECT_EQ(0u, log.CountLines("Solid texture substituted")) << log.Text();

    // The archive holds the bloated form: image, type-7 container, trailer.
    const Bytes bloated = Read(TILE_ID);
    ASSERT_GT(bloated.size(), 12u);
    const uint8_t* const end = bloated.data() + bloated.size();
    // The trailer is three little-endian words: the container's offset from the start of the file,
    // a zero and the bytes XTTA. The container runs from that offset to 12 bytes before the end.
    const uint32_t offset = ByteLoadLe32(end - 12);
    EXPECT_EQ(0u, ByteLoadLe32(end - 8));
    EXPECT_EQ(0x41545458u, ByteLoadLe32(end - 4));
    ASSERT_LT(offset, bloated.size() - 12);
    EXPECT_EQ(0, memcmp(bloated.data(), "ATTX", 4));
    EXPECT_EQ(7u, RiffGetType(bloated.size() - 12 - offset, bloated.data() + offset));
    TArray<uint8_t> facade;
    ASSERT_TRUE(MapBloatTerrainTexture(TILE_ID, (uint32_t)stored.size(), stored.data(), &facade));
    EXPECT_EQ(bloated, Bytes(facade.begin(), facade.end()));

    // The next load only decodes, and finds the same images.
    CTestLogCapture again;
    const CTrnTileTexture& second = Record(Terrain({IdPath(TILE_ID)}), 0);
    EXPECT_EQ(0u, again.CountLines("Bloating terrain texture")) << again.Text();
    EXPECT_EQ(bloated, Read(TILE_ID));
    EXPECT_EQ(first.color, second.color);
    // DXT3 spends 16 bytes on 4 x 4 texels, one byte a texel, so the size of a level is side *
    // side.
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level)
        EXPECT_EQ(
            0, memcmp(first.lowRes[level], second.lowRes[level], (size_t)(128u >> level) * (128u >> level)));
    for (uint32_t level = 0; level < HTILE_LEVELS; ++level) {
        // Sides 2 and 1 still take a whole block, hence the minimum of 16 bytes.
        const uint32_t side = 256u >> level;
        EXPECT_EQ(0,
                  memcmp(first.highRes[level], second.highRes[level], side < 4 ? 16 : (size_t)side * side));
    }
}

TEST_F(TrnTexFileTest, TheTrailerDecidesWhetherAFileIsBloated) {
    TArray<uint8_t> bloated;
    const Bytes stored = MapGenTileFile({});
    ASSERT_TRUE(TrnTexFileBloatBytes(TILE_ID, (uint32_t)stored.size(), stored.data(), &bloated));
    struct Case {
        const char* title;
        uint32_t patchFromEnd; // 0: none
        uint8_t value;
        bool bloats;
    };
    // The patches hit the trailer's zero word and the last letter of its magic, turning XTTA into
    // XTTB. Both files still begin with the intact image, so bloating them again has to yield the
    // same bytes as the first time.
    const Case kCases[] = {
        {"a trailer {n, 0, XTTA} is taken as it is", 0, 0, false},
        {"a non-zero eighth-to-last word bloats again", 8, 1, true},
        {"another magic bloats again", 1, 'B', true},
    };
    FileId id = TILE_ID;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        Bytes file(bloated.begin(), bloated.end());
        if (c.patchFromEnd)
            file[file.size() - c.patchFromEnd] = c.value;
        // A new id for each case keeps it apart from the files of the earlier ones.
        Store(++id, file);
        CTestLogCapture log;
        const CTrnTileTexture& record = Record(Terrain({IdPath(id)}), 0);
        EXPECT_EQ(c.bloats ? 1u : 0u, log.CountLines("Bloating terrain texture")) << log.Text();
        EXPECT_FALSE(IsWhite(record));
        EXPECT_EQ(c.bloats ? Bytes(bloated.begin(), bloated.end()) : file, Read(id));
    }
}

TEST_F(TrnTexFileTest, AFlatTextureGivesAFlatTileAndItsColourIn565) {
    MapGenTile tile;
    tile.flat = 0xFF3A6C9D;
    Store(TILE_ID, MapGenTileFile(tile));
    const CTrnTileTexture& record = Record(Terrain({IdPath(TILE_ID)}), 0);
    // The reference is the decoded image and not tile.flat, since 565 ends cannot hold every 8-bit
    // colour exactly.
    const std::vector<uint32_t> top = Decode(record.highRes[0], 256);
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level)
        for (uint32_t pixel : Decode(record.lowRes[level], 128u >> level))
            ASSERT_EQ(top[0], pixel) << level;
    // The colour the DXT3 image holds, quantised as 565 rounds.
    const uint32_t r = (top[0] >> 16) & 0xFF, g = (top[0] >> 8) & 0xFF, b = top[0] & 0xFF;
    // The tolerances are one step of each component: 8 for five bits, 4 for six.
    EXPECT_NEAR(0x3A, (int)r, 8);
    EXPECT_NEAR(0x6C, (int)g, 4);
    EXPECT_NEAR(0x9D, (int)b, 8);
    // Subtracting r / 32 before adding half a step keeps the top value in range: 255 gives (255 -
    // 7 + 4) / 8 = 31, while 259 / 8 would be 32 and spill out of its five bits. A red of 58 gives
    // (58 - 1 + 4) / 8 = 7.
    const uint32_t expected = (r - r / 32 + 4) / 8 << 11 | (g - g / 64 + 2) / 4 << 5 | (b - b / 32 + 4) / 8;
    EXPECT_EQ(expected, record.color);
    EXPECT_EQ(record.color, m_terrains[0]->texState.tileColors[0]);
}

TEST_F(TrnTexFileTest, ImagesOtherThan256DXT3ShowWhiteAndStayAsTheyAre) {
    MapGenTile large;
    large.size = 512;
    large.flat = 0xFF204060;
    MapGenTile dxt1;
    dxt1.format = GR_FORMAT_DXT1;
    // Too large, the wrong format, four bytes that are no image, and nothing at all. The white
    // substitute exists in memory only, so the archive must keep what was stored.
    const Bytes files[] = {MapGenTileFile(large), MapGenTileFile(dxt1), {'n', 'o', 'n', 'e'}, {}};
    FileId id = TILE_ID;
    for (const Bytes& file : files) {
        Store(++id, file);
        CTestLogCapture log;
        const CTrnTileTexture& record = Record(Terrain({IdPath(id)}), 0);
        EXPECT_TRUE(IsWhite(record)) << id;
        EXPECT_EQ(1u, log.CountLines("' failed to load.Solid texture substituted.")) << log.Text();
        EXPECT_EQ(file, Read(id));
    }
    // A name that opens nothing is white as well.
    CTestLogCapture log;
    EXPECT_TRUE(IsWhite(Record(Terrain({IdPath(0x7B0F00)}), 0)));
    EXPECT_EQ(1u, log.CountLines("failed to load.Solid texture substituted.")) << log.Text();
}

// The bloated form's parts, put together by hand.
Bytes Bloated(const Bytes& image, const Bytes& lowRes, const Bytes& color, uint32_t riffType,
              int32_t offsetShift) {
    // Image, container and trailer follow each other in that order. An empty lowRes or color
    // leaves its chunk out, offsetShift moves the trailer's offset away from the true one, and a
    // riffType other than 7 makes a foreign container, so a case can break one part at a time.
    Bytes out = image;
    const HRiff riff = RiffCreate(riffType);
    for (const auto& [id, chunk] : {std::pair{1u, &lowRes}, std::pair{2u, &color}}) {
        if (chunk->empty())
            continue;
        RiffBeginChunk(riff, id)->AddRange(chunk->data(), (uint32_t)chunk->size());
        RiffEndChunk(riff, id);
    }
    TArray<uint8_t> container;
    RiffSave(riff, &container);
    RiffClose(riff);
    out.insert(out.end(), container.begin(), container.end());
    uint8_t trailer[12];
    ByteStoreLe32(trailer, (uint32_t)((int32_t)image.size() + offsetShift));
    ByteStoreLe32(trailer + 4, 0);
    ByteStoreLe32(trailer + 8, 0x41545458);
    out.insert(out.end(), trailer, trailer + 12);
    return out;
}

// A DXT3 image with all its bytes 0x5A, which does not decode to white, so IsWhite can tell a
// loaded file from the substitute.
Bytes Encoded(const char16_t* kind, uint32_t side, uint32_t levels) {
    void** const bits = GrImageAlloc(GR_FORMAT_DXT3, {side, side}, levels, nullptr);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t s = side >> level;
        memset(bits[level], 0x5A, s < 4 ? 16 : (size_t)s * s);
    }
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageEncode(&out, kind, bits, nullptr, GR_FORMAT_DXT3, {side, side}, levels));
    GrImageFree(bits);
    return Bytes(out.begin(), out.end());
}

TEST_F(TrnTexFileTest, DamagedBloatedFilesShowWhiteAndAreNotRewritten) {
    const Bytes image = Encoded(u"attx", 256, 9);
    const Bytes lowRes = Encoded(u"dds", 128, 4);
    // Little-endian 0x1234, the value a successful load has to report.
    const Bytes color = {0x34, 0x12};
    struct Case {
        const char* title;
        Bytes file;
        bool loads;
    };
    // With the trailer's zero and magic in place a file counts as bloated, so damage elsewhere
    // leads to the white substitute and not to a new bloat. An offset 40 bytes short makes the
    // container start inside the image; one 100000 too far lies beyond the end.
    const Case kCases[] = {
        {"every part in place", Bloated(image, lowRes, color, 7, 0), true},
        {"the trailer points past the file", Bloated(image, lowRes, color, 7, 100000), false},
        {"the trailer points into the image", Bloated(image, lowRes, color, 7, -40), false},
        {"a container of another type", Bloated(image, lowRes, color, 3, 0), false},
        {"no colour chunk", Bloated(image, lowRes, {}, 7, 0), false},
        {"a colour of three bytes", Bloated(image, lowRes, {1, 2, 3}, 7, 0), false},
        {"no low-resolution tile", Bloated(image, {}, color, 7, 0), false},
        {"a low-resolution tile of 64 x 64", Bloated(image, Encoded(u"dds", 64, 4), color, 7, 0), false},
        {"a low-resolution tile of 2 levels", Bloated(image, Encoded(u"dds", 128, 2), color, 7, 0), false},
        {"a main image of 128 x 128", Bloated(Encoded(u"attx", 128, 8), lowRes, color, 7, 0), false},
        {"a main image that is no image", Bloated(Bytes(300, 7), lowRes, color, 7, 0), false},
    };
    FileId id = TILE_ID;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        Store(++id, c.file);
        CTestLogCapture log;
        const CTrnTileTexture& record = Record(Terrain({IdPath(id)}), 0);
        EXPECT_EQ(!c.loads, IsWhite(record));
        EXPECT_EQ(c.loads ? 0x1234u : 0xFFFFu, record.color);
        EXPECT_EQ(c.loads ? 0u : 1u, log.CountLines("failed to load.Solid texture substituted."))
            << log.Text();
        EXPECT_EQ(0u, log.CountLines("Bloating")) << log.Text();
        EXPECT_EQ(c.file, Read(id));
    }
}

// None of these files exists, so a load leaves one log line: two lines for three names show that
// the second spelling was answered by the first one's record, which keeps the first spelling.
TEST_F(TrnTexFileTest, NamesInAnyCaseShareOneRecord) {
    CTestLogCapture log;
    CTerrain* const terrain = Terrain({u"tiles/Grass.dds", u"TILES/grass.DDS", u"tiles/stone.dds"});
    const TArray<CTrnTileTexture*>& records = terrain->texState.tileRecords;
    ASSERT_EQ(3u, records.Count());
    EXPECT_EQ(records[0], records[1]);
    EXPECT_NE(records[0], records[2]);
    EXPECT_EQ(2u, terrain->texState.tileCache.Count());
    EXPECT_EQ(2u, log.CountLines("failed to load.Solid texture substituted.")) << log.Text();
    // The names keep their letters as given.
    EXPECT_EQ(std::u16string(u"tiles/Grass.dds"), std::u16string(records[0]->name.Data()));
}

// The archive has to be writable to receive the file and read-only for the loads, so it is opened
// twice. m_archive follows the current handle, and TearDown closes the last one.
TEST_F(TrnTexFileTest, AFileThatCannotBeWrittenIsBloatedOncePerRun) {
    const std::string path = TestTempPath(TestUniqueName("trntexro", ".dat"));
    FileCloseArchive(m_archive);
    m_archive = FileOpenArchive(TestWiden(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(nullptr, m_archive);
    FileSetDefaultArchive(m_archive);
    MapGenTile tile;
    tile.seed = 77;
    const Bytes stored = MapGenTileFile(tile);
    Store(TILE_ID, stored);
    // The commit is awaited before closing, so that the reopened archive holds the file.
    ASSERT_TRUE(FileWaitCommitted(m_archive));
    FileCloseArchive(m_archive);
    m_archive = FileOpenArchive(TestWiden(path).c_str(), FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_NE(nullptr, m_archive);
    FileSetDefaultArchive(m_archive);

    CTestLogCapture log;
    const CTrnTileTexture& first = Record(Terrain({IdPath(TILE_ID)}), 0);
    // The archive still holds the plain image, yet the second terrain must get the bloated form
    // without bloating again.
    const CTrnTileTexture& second = Record(Terrain({IdPath(TILE_ID)}), 0);
    EXPECT_EQ(1u, log.CountLines("Bloating terrain texture")) << log.Text();
    EXPECT_EQ(1u, log.CountLines("could not be written back")) << log.Text();
    EXPECT_EQ(0u, log.CountLines("Solid texture substituted")) << log.Text();
    EXPECT_FALSE(IsWhite(first));
    EXPECT_EQ(first.color, second.color);
    EXPECT_EQ(0, memcmp(first.lowRes[0], second.lowRes[0], 128 * 128));
    EXPECT_EQ(stored, Read(TILE_ID));
}

// Each piece against the quadrants of the 64 x 64 level it is made of:
// a piece of one quadrant is that quadrant's blocks (turned or not), a
// piece of two the second laid over the first by its alpha.
TEST_F(TrnTexFileTest, PiecesAreTheQuadrantsOfTheirCornerMasks) {
    MapGenTile tile;
    tile.kind = 3;
    tile.seed = 9;
    Store(TILE_ID, MapGenTileFile(tile));
    const CTrnTileTexture& record = Record(Terrain({IdPath(TILE_ID)}), 0);
    // Level 2 of the 256 x 256 image is 64 x 64, two by two quadrants of 32 texels, the size of a
    // piece.
    const std::vector<uint32_t> level64 = Decode(record.highRes[2], 64);
    // Quadrant q at (x, y), turned or not.
    auto quadrant = [&](uint32_t q, bool turned, uint32_t x, uint32_t y) {
        if (turned) {
            x = 31 - x;
            y = 31 - y;
        }
        // Turned quadrant 1 at (0, 0) reads its texel (31, 31), which is column 63 of row 31,
        // entry 2047.
        return level64[((q >> 1) * 32 + y) * 64 + (q & 1) * 32 + x];
    };
    struct Piece {
        int first;
        int second; // -1 none; +4 turned
    };
    // Quadrant numbers, 4 added for a turned one.
    const Piece kPieces[16] = {{4, 0},  {7, -1}, {1, -1}, {4, -1}, {5, -1}, {2, -1}, {5, 1}, {2, 1},
                               {3, -1}, {7, 3},  {6, -1}, {4, 3},  {0, -1}, {0, 7},  {0, 1}, {6, 2}};
    for (uint32_t p = 0; p < 16; ++p) {
        SCOPED_TRACE(p);
        const std::vector<uint32_t> piece = DecodePiece(record, p);
        const Piece& table = kPieces[p];
        uint32_t worst = 0;
        double total = 0;
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                const uint32_t below = quadrant(table.first % 4, table.first >= 4, x, y);
                const uint32_t got = piece[y * 32 + x];
                if (table.second < 0) {
                    // A piece of one quadrant has the same colours in its blocks, so it must match
                    // exactly.
                    ASSERT_EQ(below, got) << x << "," << y;
                    continue;
                }
                const uint32_t above = quadrant(table.second % 4, table.second >= 4, x, y);
                const float a = (float)(above >> 24) / 255.0f;
                // Only the three colour components are compared, hence the factor 3 in the average
                // below.
                for (uint32_t shift = 0; shift < 24; shift += 8) {
                    const float want =
                        a * (float)((above >> shift) & 0xFF) + (1 - a) * (float)((below >> shift) & 0xFF);
                    const uint32_t error = (uint32_t)std::abs(want - (float)((got >> shift) & 0xFF));
                    worst = error > worst ? error : worst;
                    total += error;
                }
            }
        }
        if (table.second < 0)
            continue;
        // DXT3 encodes the composite again: four colours a block of noise
        // leave single texels well off, the block's average close.
        EXPECT_LE(total / (32 * 32 * 3), 6.0);
        EXPECT_LE(worst, 80u);
    }
}

TEST(TrnTexFile, TheWhiteSubstitute) {
    CTrnTileTexture* const record = TrnTileTextureCreateWhite();
    EXPECT_TRUE(IsWhite(*record));
    EXPECT_EQ(std::u16string(u"SolidWhite"), std::u16string(record->name.Data()));
    const uint8_t* const block = (const uint8_t*)record->highRes[0];
    // The alphas are all 0xFF, the first word is 0xFFFF, the second 0 and the indices 0, so each
    // texel takes the first word.
    const uint8_t white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(white, block, 16));
    TrnTileTextureDestroy(record);
    // A terrain that names no tile texture shows it, and its one colour.
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, 3072.0f, 3072.0f}, 0);
    ASSERT_EQ(1u, terrain->texState.tileColors.Count());
    EXPECT_EQ(0xFFFFu, terrain->texState.tileColors[0]);
    EXPECT_TRUE(IsWhite(*terrain->texState.tileRecords[0]));
    TrnDestroy(terrain);
}

TEST(TrnTexFile, TheFacadeRefusesWhatIsNoTileImage) {
    MapGenTile dxt1;
    dxt1.format = GR_FORMAT_DXT1;
    const Bytes file = MapGenTileFile(dxt1);
    TArray<uint8_t> out;
    // The entry put in beforehand must be gone after the failure: the output is emptied and not
    // left with old bytes.
    out.Add(1);
    CTestLogCapture log;
    EXPECT_FALSE(MapBloatTerrainTexture(0x123, (uint32_t)file.size(), file.data(), &out));
    EXPECT_EQ(0u, out.Count());
    EXPECT_EQ(1u, log.CountLines("Bloating terrain texture: '0x000123'")) << log.Text();
    EXPECT_EQ(1u, log.CountLines("not 256x256 DXT3")) << log.Text();
    EXPECT_FALSE(MapBloatTerrainTexture(0x123, 0, nullptr, &out));
}

TEST_F(TrnTexFileTest, TheDemoMapPaintsItsTerrainWithItsTiles) {
    for (uint32_t i = 0; i < MAPGEN_DEMO_TILES; ++i)
        Store(MAPGEN_DEMO_TILE_FILE_ID + i, MapGenTileFile(MapGenDemoTile(i)));
    const MapGenBytes file = MapGenMapFile(MapGenDemoMap(), MAPGEN_STAGE_BLOAT);
    CTestLogCapture log;
    MapData* const map = MapDataLoad(MAP_TYPE_CLIENT, u"demo", (uint32_t)file.size(), file.data(), nullptr);
    ASSERT_NE(nullptr, map);
    ASSERT_NE(nullptr, map->terrain);
    const TrnTexState& state = map->terrain->texState;
    ASSERT_EQ(MAPGEN_DEMO_TILES, state.tileRecords.Count());
    for (uint32_t i = 0; i < MAPGEN_DEMO_TILES; ++i)
        EXPECT_FALSE(IsWhite(*state.tileRecords[i])) << i;
    // One line for each tile: the files were stored plain, and loading the map bloats them.
    EXPECT_EQ(MAPGEN_DEMO_TILES, log.CountLines("Bloating terrain texture")) << log.Text();
    EXPECT_EQ(0u, log.CountLines("Solid texture substituted")) << log.Text();
    // Grass, rock and sand all show somewhere.
    uint32_t seen = 0;
    const TrnDims dims = TrnGetDims(map->terrain);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            seen |= 1u << *TrnTileMapCell(map->terrain->mapMgr.tileIds, x, y);
    // 7 has bits 0, 1 and 2 set: tile ids 0, 1 and 2 all occur and no other does.
    EXPECT_EQ(7u, seen);
    MapDataDestroy(map);
}

// The import keeps at most 63 tile textures; tile ids past the list, there
// or where fewer names than tile types came, show white, in an atlas cell
// of their own.
TEST_F(TrnTexFileTest, TileIdsPastTheListShowWhite) {
    Store(TILE_ID, MapGenTileFile({}));
    struct Case {
        uint32_t names;
        uint32_t types;
        uint32_t records;
        uint32_t cells; // the atlas's
        size_t capLines;
    };
    // The atlas needs the records, the blank cell and, when there are more types than records, a
    // white cell: 1 + 1 + 1 = 3 rounds up to 4 and 63 + 1 + 1 = 65 to 128, while 63 + 1 = 64 fits
    // exactly.
    const Case kCases[] = {{1, 3, 1, 4, 0}, {1, 1, 1, 2, 0}, {70, 70, 63, 128, 1}, {63, 63, 63, 64, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.names);
        MapGenTerrain model = MapGenTerrainFlat(32, 32);
        model.tileTypes.assign(c.types, 0);
        model.tileFlags.assign(c.types, 0);
        for (uint32_t i = 0; i < c.types; ++i)
            model.tileTypes[i] = (uint8_t)(i % 128);
        // Puts the last tile type into the map, which in the first and third cases is past the
        // records.
        model.tileIds[0] = (uint8_t)(c.types - 1);
        const std::vector<uint8_t> block = MapGenTerrainBlock(model);
        std::u16string deps = IdPath(TILE_ID) + u'\0';
        // Only the first name has a file; the others name ids under which this test stores
        // nothing, so their records are white. A further zero after the loop ends the list.
        for (uint32_t i = 1; i < c.names; ++i)
            deps += IdPath(TILE_ID + 0x100 + i) + u'\0';
        deps += u'\0';
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        CTestLogCapture log;
        CTerrain* const terrain = TrnDataImport({0, 0, 3072, 3072}, 0, (uint32_t)block.size(), block.data(),
                                                deps.c_str(), &progress);
        ASSERT_NE(nullptr, terrain);
        m_terrains.push_back(terrain);
        TrnTexState& state = terrain->texState;
        EXPECT_EQ(c.records, state.tileRecords.Count());
        EXPECT_EQ(c.capLines, log.CountLines("Terrain: 70 tile textures named, the first 63 are used"))
            << log.Text();
        EXPECT_EQ(c.cells, state.atlas.columns * state.atlas.rows);
        EXPECT_FALSE(IsWhite(*TrnTexGetTileRecord(&state, 0)));
        // The last id can be white in two ways: with 63 names it has a record whose file did not
        // load, while an id past the records gets the shared whiteRecord.
        const CTrnTileTexture* const last = TrnTexGetTileRecord(&state, c.types - 1);
        EXPECT_EQ(c.types > 1, IsWhite(*last));
        if (c.types > c.records) {
            EXPECT_EQ(state.whiteRecord, last);
        }
    }
}

} // namespace
