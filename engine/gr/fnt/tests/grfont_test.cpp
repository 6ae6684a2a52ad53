// Fonts: the built-in font, range files indexed or refused, measuring by
// the worked examples of the test alphabet, ranges dropped after five
// minutes unused, and text models as the recording driver sees them.

#include <gtest/gtest.h>

#include "engine/gr/fnt/grfontint.h"
#include "engine/gr/fnt/tests/grtestfont.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"

#include <string>
#include <vector>

namespace {

using grtest::TestAlphabet;
using grtest::TestBlockGlyph;
using grtest::TestEncodeGlyphs;
using grtest::TestGlyph;

constexpr Coord2u CELL = {grtest::TEST_FONT_CELL_X, grtest::TEST_FONT_CELL_Y};
constexpr float CELL_HEIGHT = grtest::TEST_FONT_CELL_Y;
constexpr float NO_LIMIT = 1e30f;
// The test cell's space width, (12 + 3) / 4.
constexpr float SPACE = 3;

struct Measured {
    uint32_t chars;
    float width;
};

class GrFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWiden(TestTempPath(TestUniqueName("fonts", ".dat"))).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
        FileSetDefaultArchive(m_archive);
    }
    void TearDown() override {
        for (HHandle handle : m_handles)
            HandleClose(handle);
        FileCloseArchive(m_archive);
        HandleCloseSafe((HHandle)m_device);
    }

    template <class THandle>
    THandle Keep(THandle handle) {
        m_handles.push_back((HHandle)handle);
        return handle;
    }
    // A font of the test cell whose characters [first, end) come from a
    // file of the archive holding bytes.
    HGrFont FileFont(uint32_t first, uint32_t end, const std::string& bytes) {
        const FileId id = ++m_nextId;
        EXPECT_TRUE(grtest::TestFontStore(id, bytes));
        const HGrFont font = Keep(GrFontCreate(false, CELL));
        GrFontAddRange(font, first, end, grtest::TestFontIdPath(id).c_str());
        return font;
    }
    // The test alphabet for 'A' to '_'.
    HGrFont AlphabetFont() { return FileFont('A', '_' + 1, TestEncodeGlyphs(TestAlphabet())); }

    static Measured Measure(HGrFont font, const std::u16string& text, float maxWidth = NO_LIMIT,
                            float height = CELL_HEIGHT, uint32_t flags = 0) {
        Measured out = {0xDEAD, -1};
        GrFontMeasureText(font, text.data(), (uint32_t)text.size(), maxWidth, height, flags, &out.chars,
                          &out.width);
        return out;
    }

    HGrDevice m_device = nullptr;
    HArchive m_archive = nullptr;
    FileId m_nextId = 0x100;
    std::vector<HHandle> m_handles;
};

// The built-in font: one range of 94 records for 33 to 126 that end exactly
// at the data's end, in a cell of 18 x 21. (The data are rasterised when the
// program is built; their size follows the TrueType font they come from.)
TEST_F(GrFontTest, TheDefaultFontHoldsNinetyFourRecords) {
    const HGrFont font = Keep(GrFontCreateDefault());
    Coord2u cell = {};
    EXPECT_EQ(&cell, GrFontGetCellSize(&cell, font));
    EXPECT_EQ(18u, cell.x);
    EXPECT_EQ(21u, cell.y);
    const CIGrFontRange* const range = IGrFontGetRange(font, 0);
    EXPECT_EQ(GR_FONT_RANGE_BUILT_IN, range->state);
    EXPECT_EQ(33u, range->first);
    EXPECT_EQ(127u, range->end);
    const FontDefaultData defaults = FontGetDefaultData();
    uint32_t end = 0;
    for (char16_t ch = 33; ch <= 126; ++ch) {
        const FontGlyphEntry* const entry = range->glyphs.Find(ch);
        ASSERT_NE(nullptr, entry) << (int)ch;
        FontGlyphEntry copy = {};
        end = entry->offset + FontGlyphRecordLength(&copy, defaults.data, defaults.bytes, entry->offset, 0);
    }
    EXPECT_EQ(defaults.bytes, end);
    EXPECT_EQ(nullptr, range->glyphs.Find(127));
    // Every printable character draws; the space advances a quarter cell.
    const Measured space = Measure(font, u" ", NO_LIMIT, 21);
    EXPECT_EQ(1u, space.chars);
    EXPECT_FLOAT_EQ(6, space.width);
}

// A range [40, 62) takes as many records as its file holds, up to one per
// character. A file that breaks the limits (more records than characters,
// a record past the end, another run type) is logged and its range fails:
// its characters advance like spaces.
TEST_F(GrFontTest, RangeFilesAreIndexedOrRefused) {
    const auto signs = [](uint32_t count) {
        return TestEncodeGlyphs(std::vector<TestGlyph>(count, TestBlockGlyph(1, 2, 10)));
    };
    std::string cut = signs(22);
    cut.pop_back();
    // Top 0, width 1, height 1, run type 2.
    const std::string badType("\x00\x20\x00", 3);
    struct Case {
        const char* title;
        std::string file;
        uint32_t state;
        uint32_t glyphs; // characters from 40 on drawn by a glyph
    };
    const Case cases[] = {
        {"22 records", signs(22), GR_FONT_RANGE_LOADED, 22},
        {"10 records", signs(10), GR_FONT_RANGE_LOADED, 10},
        {"no record", std::string(), GR_FONT_RANGE_LOADED, 0},
        {"23 records", signs(23), GR_FONT_RANGE_FAILED, 0},
        {"last record cut short", cut, GR_FONT_RANGE_FAILED, 0},
        {"run type 2", badType, GR_FONT_RANGE_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        const HGrFont font = FileFont(40, 62, c.file);
        for (uint32_t ch = 40; ch < 62; ++ch) {
            const Measured one = Measure(font, std::u16string(1, (char16_t)ch));
            EXPECT_EQ(ch - 40 < c.glyphs ? 2.0f : SPACE, one.width) << ch;
        }
        EXPECT_EQ(c.state, IGrFontGetRange(font, 0)->state);
        const size_t damaged = log.CountLines("Font range 0x28 - 0x3e: the file");
        EXPECT_EQ(c.state == GR_FONT_RANGE_FAILED ? 1u : 0u, damaged) << log.Text();
    }
}

// The font tool's range files in the tests' archive (printable ASCII in
// file 1, Latin-1's upper half in file 2) read by their file-id paths:
// every character but the space has a glyph.
TEST_F(GrFontTest, AFontReadsTheRangeFilesOfTheFontTool) {
    uint32_t error = 0;
    const HArchive tool =
        FileOpenArchive(u"" KS_FONT_TEST_ARCHIVE, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error, nullptr);
    ASSERT_NE(nullptr, tool) << error;
    FileSetDefaultArchive(tool);
    const HGrFont font = Keep(GrFontCreate(false, Coord2u{18, 21}));
    GrFontAddRange(font, 0x20, 0x7F, grtest::TestFontIdPath(1).c_str());
    GrFontAddRange(font, 0xA0, 0x100, grtest::TestFontIdPath(2).c_str());
    const Measured word = Measure(font, u"Kestrune \u00C5ngstr\u00F6m!", NO_LIMIT, 21);
    EXPECT_EQ(18u, word.chars);
    EXPECT_GT(word.width, 18 * 5.0f);
    EXPECT_LT(word.width, 18 * 18.0f);
    for (uint32_t index = 0; index < 2; ++index) {
        const CIGrFontRange* const range = IGrFontGetRange(font, index);
        EXPECT_EQ(GR_FONT_RANGE_LOADED, range->state);
        for (uint32_t ch = range->first + 1; ch < range->end; ++ch)
            EXPECT_NE(nullptr, range->glyphs.Find((char16_t)ch)) << ch;
    }
    FileSetDefaultArchive(m_archive);
    FileCloseArchive(tool);
}

// A file that cannot be opened is logged once; its range fails for good and
// its characters advance like spaces.
TEST_F(GrFontTest, AMissingFileIsLoggedOnceAndItsCharactersAdvanceLikeSpaces) {
    CTestLogCapture log;
    const HGrFont font = Keep(GrFontCreate(false, CELL));
    GrFontAddRange(font, 'A', '_' + 1, grtest::TestFontIdPath(0x7777).c_str());
    EXPECT_FLOAT_EQ(2 * SPACE, Measure(font, u"AB").width);
    EXPECT_FLOAT_EQ(2 * SPACE, Measure(font, u"AB").width);
    const std::vector<std::pair<int, std::string>> lines = log.TakeLines();
    ASSERT_EQ(1u, lines.size()) << log.Text();
    EXPECT_EQ(2, lines[0].first);
    EXPECT_EQ("Failed to load font range 0x41 - 0x60", lines[0].second);
    EXPECT_EQ(GR_FONT_RANGE_FAILED, IGrFontGetRange(font, 0)->state);
}

// The test alphabet in a cell of 12 rows: spacing 1, space width 3. Letters
// are kerned by their ink profile and keep the gap after them; the signs
// '[' and '_' are not kerned.
//   "AB": A at 0 (4 wide), the pen moves 1 and its edges to 5; B at 5,
//         edges 6 + 3 = 9.
//   "A B": the space moves everything from 5 to 8; B at 8, width 12.
//   "[A": '[' at 0, edges 2; A gets the gap in front: x 3, edges 4 + 4 = 8.
//   "A[": '[' after the edge 5, width 7.
//   "A_B": '_' at 5 (5 wide), edges 10; B with the gap in front: 11, 15.
//   "Z[": Z (ink in the lower quarters only) leaves the edges 1, 1, 4, 4;
//         '[' goes past all of them: at 4, width 6.
TEST_F(GrFontTest, MeasuringFollowsTheWorkedExamples) {
    const HGrFont font = AlphabetFont();
    constexpr uint32_t M = GR_FONT_TEXT_MNEMONIC, BOLD = GR_FONT_TEXT_BOLD;
    struct Case {
        const char16_t* text;
        uint32_t length; // 0: the whole text
        float maxWidth, height;
        uint32_t flags;
        uint32_t chars;
        float width;
    };
    const Case cases[] = {
        {u"AB", 0, NO_LIMIT, 12, 0, 2, 9},
        {u"A B", 0, NO_LIMIT, 12, 0, 3, 12},
        {u"[A", 0, NO_LIMIT, 12, 0, 2, 8},
        {u"A[", 0, NO_LIMIT, 12, 0, 2, 7},
        {u"A_B", 0, NO_LIMIT, 12, 0, 3, 15},
        {u"Z[", 0, NO_LIMIT, 12, 0, 2, 6},
        // Bold: a gap of 2 after letters. A's edges 6, B at 6, 8 + 3.
        {u"AB", 0, NO_LIMIT, 12, BOLD, 2, 11},
        // The marker is counted and draws nothing; a second '_' draws.
        {u"A_B", 0, NO_LIMIT, 12, M, 3, 9},
        {u"A__B", 0, NO_LIMIT, 12, M, 4, 15},
        // Limits: nothing fits in 0; 8 holds A (5) but not B (9).
        {u"AB", 0, 0, 12, 0, 0, 0},
        {u"AB", 0, 8, 12, 0, 1, 5},
        {u"AB", 0, 9, 12, 0, 2, 9},
        // At twice the cell's height: widths double, the limit halves:
        // (12 x 16 + 12) / 24 = 8.
        {u"AB", 0, NO_LIMIT, 24, 0, 2, 18},
        {u"AB", 0, 16, 24, 0, 1, 10},
        // The length and a 0 character end the text.
        {u"AB", 1, NO_LIMIT, 12, 0, 1, 5},
        {u"A\0B", 3, NO_LIMIT, 12, 0, 1, 5},
        {u"", 0, NO_LIMIT, 12, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::u16string text(c.text, c.length ? c.length : std::char_traits<char16_t>::length(c.text));
        SCOPED_TRACE(TestNarrow(text) + " flags " + std::to_string(c.flags) + " max " +
                     std::to_string(c.maxWidth) + " height " + std::to_string(c.height));
        const Measured m = Measure(font, text, c.maxWidth, c.height, c.flags);
        EXPECT_EQ(c.chars, m.chars);
        EXPECT_FLOAT_EQ(c.width, m.width);
    }
    // Either result alone.
    uint32_t chars = 0;
    GrFontMeasureText(font, u"AB", 2, NO_LIMIT, 12, 0, &chars, nullptr);
    EXPECT_EQ(2u, chars);
    float width = 0;
    GrFontMeasureText(font, u"AB", 2, NO_LIMIT, 12, 0, nullptr, &width);
    EXPECT_FLOAT_EQ(9, width);
}

// Drawing a band of the test alphabet (band column = text column + 1, the
// band's first column being the border): "A__B" with mnemonics draws one
// '_' (text columns 5 to 9 on row 10), not underlined; "A_B" underlines B
// (columns 5 to 7)
// on the last row; underline fills the last row under the text's 9 columns,
// strike the middle (row 5) of the glyphs' rows 2 to 9.
TEST_F(GrFontTest, BandsDrawMnemonicsUnderlinesAndStrikes) {
    const HGrFont font = AlphabetFont();
    CIGrFont* const fontPtr = IGrFontFromHandle(font);
    constexpr uint32_t PITCH = 32, ROWS = grtest::TEST_FONT_CELL_Y;
    struct Case {
        const char16_t* text;
        uint32_t flags;
        std::vector<std::string> rows; // rows 2, 5, 10 and 11, band columns 0 to 15
        int32_t highest, lowest;
    };
    constexpr uint32_t M = GR_FONT_TEXT_MNEMONIC;
    const Case cases[] = {
        {u"A__B", M, {".####.......###.", ".####.......###.", "......#####.....", "................"}, 2, 10},
        {u"A_B", M, {".####.###.......", ".####.###.......", "................", "......###......."}, 2, 11},
        {u"AB",
         GR_FONT_TEXT_UNDERLINE,
         {".####.###.......", ".####.###.......", "................", ".#########......"},
         2,
         11},
        {u"AB",
         GR_FONT_TEXT_STRIKE,
         {".####.###.......", ".#########......", "................", "................"},
         2,
         9},
    };
    for (const Case& c : cases) {
        const std::u16string text(c.text);
        SCOPED_TRACE(TestNarrow(text) + " flags " + std::to_string(c.flags));
        const uint32_t width =
            IGrFontLayout(fontPtr, text.data(), (uint32_t)text.size(), UINT32_MAX, c.flags, nullptr);
        std::vector<uint8_t> coverage(PITCH * ROWS, 0);
        int32_t highest = INT32_MAX, lowest = INT32_MIN;
        const FontRect band = {-1, 0, (int32_t)PITCH - 1, (int32_t)ROWS};
        IGrFontRenderBand(fontPtr, text.data(), (uint32_t)text.size(), c.flags, width, band, coverage.data(),
                          PITCH, &highest, &lowest);
        const uint32_t rowNumbers[4] = {2, 5, 10, 11};
        for (uint32_t k = 0; k < 4; ++k) {
            std::string row;
            for (uint32_t x = 0; x < 16; ++x)
                row += coverage[rowNumbers[k] * PITCH + x] == 255 ? '#'
                       : coverage[rowNumbers[k] * PITCH + x]      ? '?'
                                                                  : '.';
            EXPECT_EQ(c.rows[k], row) << "row " << rowNumbers[k];
        }
        EXPECT_EQ(c.highest, highest);
        EXPECT_EQ(c.lowest, lowest);
    }
}

// The first measure of a text reads its range and measures it with the
// range's kerning, as every later measure does.
TEST_F(GrFontTest, TheFirstMeasureUsesTheMetricsOfTheRangeItLoads) {
    const HGrFont font = AlphabetFont();
    EXPECT_EQ(GR_FONT_RANGE_PENDING, IGrFontGetRange(font, 0)->state);
    EXPECT_FLOAT_EQ(9, Measure(font, u"AB").width);
    EXPECT_EQ(GR_FONT_RANGE_LOADED, IGrFontGetRange(font, 0)->state);
    EXPECT_FLOAT_EQ(9, Measure(font, u"AB").width);
}

// Full derivation takes the levels from the coverage histogram of the
// ranges: one glyph of five pixels of 0, three of 141 and two of 255. L2 is
// the median of 1..254 (141), L1 the 90th percentile of 1..140 (none: 1),
// L3 the 95th of 142..255 (255), L0 0; the middle level is (1 + 0) / 2.
TEST_F(GrFontTest, FullDerivationTakesTheLevelsFromTheHistogram) {
    TestGlyph glyph = TestBlockGlyph(2, 5, 2);
    glyph.coverage = {0, 0, 0, 0, 0, 141, 141, 141, 255, 255};
    ASSERT_TRUE(grtest::TestFontStore(0x300, TestEncodeGlyphs({glyph})));
    const HGrFont font = Keep(GrFontCreate(true, CELL));
    GrFontAddRange(font, 'A', 'B', grtest::TestFontIdPath(0x300).c_str());
    EXPECT_FLOAT_EQ(6, Measure(font, u"A").width);
    const CIGrFont* const fontPtr = IGrFontFromHandle(font);
    EXPECT_EQ((std::vector<int>{0, 1, 141, 255}),
              (std::vector<int>{fontPtr->m_levels[0], fontPtr->m_levels[1], fontPtr->m_levels[2],
                                fontPtr->m_levels[3]}));
    EXPECT_EQ(0, fontPtr->m_middleLevel);
    EXPECT_EQ(1u, fontPtr->m_spacing);
    EXPECT_EQ(3u, fontPtr->m_spaceWidth);
}

// Ranges are stamped by the frame time of GrFontBuildModel: one unused for
// exactly five minutes stays, one unused a millisecond longer is dropped
// and read again (from the file as it is then) on the next lookup. The
// built-in range stays whatever its age.
TEST_F(GrFontTest, RangesUnusedForMoreThanFiveMinutesAreDropped) {
    TestClock().Reset(1000, 0);
    TestClock().Install();
    GrFontBuildModel();
    const uint32_t start = IGrFontGetFrameTime();
    const HGrFont builtIn = Keep(GrFontCreateDefault());
    EXPECT_EQ(1u, Measure(builtIn, u"!").chars);
    const HGrFont font = AlphabetFont();
    EXPECT_FLOAT_EQ(5, Measure(font, u"A").width);
    EXPECT_EQ(start, IGrFontGetRange(font, 0)->lastUse);

    TestClock().AdvanceMs(GR_FONT_UNUSED_MS);
    GrFontBuildModel();
    EXPECT_EQ(start + GR_FONT_UNUSED_MS, IGrFontGetFrameTime());
    GrFontFreeUnusedRanges();
    EXPECT_EQ(GR_FONT_RANGE_LOADED, IGrFontGetRange(font, 0)->state);

    // The file changes meanwhile: A becomes 6 wide.
    std::vector<TestGlyph> wider = TestAlphabet();
    wider[0] = TestBlockGlyph(2, 6, 8);
    ASSERT_TRUE(grtest::TestFontStore(m_nextId, TestEncodeGlyphs(wider)));
    TestClock().AdvanceMs(1);
    GrFontBuildModel();
    GrFontFreeUnusedRanges();
    EXPECT_EQ(GR_FONT_RANGE_UNLOADED, IGrFontGetRange(font, 0)->state);
    EXPECT_EQ(GR_FONT_RANGE_BUILT_IN, IGrFontGetRange(builtIn, 0)->state);
    EXPECT_FLOAT_EQ(7, Measure(font, u"A").width);
    EXPECT_EQ(GR_FONT_RANGE_LOADED, IGrFontGetRange(font, 0)->state);
    EXPECT_EQ(start + GR_FONT_UNUSED_MS + 1, IGrFontGetRange(font, 0)->lastUse);
    TestClock().Remove();
}

// ---------------------------------------------------------------------------
// Text models over the recording driver

// An orthographic view of 256 x 256 units, y upwards, the text 1 deep.
class GrFontModelTest : public GrFontTest {
protected:
    void SetUp() override {
        GrFontTest::SetUp();
        for (const uint32_t t : TRANSFORMS) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        const float rect[4] = {0, 0, 256, 256};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 10);
        const float depth[3] = {0, 0, 1};
        GrTransformTranslate(GR_TRANSFORM_WORLD, depth);
    }
    void TearDown() override {
        for (const uint32_t t : TRANSFORMS)
            GrTransformPop(t, 1);
        GrFontTest::TearDown();
    }

    HGrModel Text(HGrFont font, const std::u16string& text, float height, uint32_t flags = 0, float x = 8) {
        const float origin[2] = {x, 100};
        const float clip[4] = {0, 0, 256, 256};
        const uint32_t color = 0xFFFFFFFFu;
        return GrFontCreateModel(font, text.data(), (uint32_t)text.size(), height, origin, clip, &color,
                                 flags);
    }

    // One drawn quad: its geoset's vertices and its texture.
    struct Quad {
        std::vector<FontQuadVertex> vertices;
        uint32_t textureId;
    };
    // Draws the model and reads back what the driver got of it.
    std::vector<Quad> Draw(HGrModel model) {
        GrModelSetTransform(model, 0);
        GrModelAttachFrustum(model);
        grtest::Driver& driver = grtest::GetDriver();
        driver.Clear();
        GrDeviceRenderModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<Quad> quads;
        uint32_t textureSet = 0;
        for (const grtest::Record& batch : driver.OfType(DDI_CMD_DRAW_BATCH)) {
            for (const grtest::Record& record : batch.Nested()) {
                if (record.type == DDI_CMD_BATCH_TEXTURES)
                    textureSet = record.Payload<DdiCmdBatchTextures>().textureSetId;
                if (record.type != DDI_CMD_DRAW_GEOSET)
                    continue;
                const DdiCmdDrawEntry entry = record.Payload<DdiCmdDrawEntry>();
                uint32_t count = 0, fvf = 0;
                const void* vertices = nullptr;
                driver.callbacks.geosetGetVertices(entry.setId, &count, &vertices, &fvf);
                EXPECT_EQ(0x101u, fvf);
                EXPECT_EQ(4u, count);
                Quad quad;
                const FontQuadVertex* const v = (const FontQuadVertex*)vertices;
                quad.vertices.assign(v, v + count);
                uint32_t textures = 0;
                const uint32_t* ids = nullptr;
                driver.callbacks.textureSetGet(textureSet, &textures, &ids);
                EXPECT_EQ(1u, textures);
                quad.textureId = textures ? ids[0] : 0;
                quads.push_back(quad);
            }
        }
        return quads;
    }
    // The page texture's texels (ARGB 4444).
    std::vector<uint16_t> Page(uint32_t textureId) {
        const DdiCallbacks& callbacks = grtest::GetDriver().callbacks;
        DdiDims dims = {};
        uint32_t levels = 0, flags = 0;
        callbacks.textureGetDims(textureId, &dims, &levels, &flags);
        EXPECT_EQ(GR_FONT_PAGE_SIZE, dims.width);
        EXPECT_EQ(GR_FONT_PAGE_SIZE, dims.height);
        EXPECT_EQ(1u, levels);
        uint32_t format = 0, bits = 0;
        EXPECT_TRUE(callbacks.textureGetFormat(textureId, 0, &format, &bits));
        EXPECT_EQ((uint32_t)GR_FORMAT_ARGB4444, format);
        std::vector<uint16_t> texels((size_t)dims.width * dims.height);
        callbacks.textureBlt(textureId, texels.data(), GR_FORMAT_ARGB4444, dims.width * 2, 0);
        return texels;
    }

    static constexpr uint32_t TRANSFORMS[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};
};

// "AB" at the cell's height: one band, one quad on the first page, sampling
// A's and B's ink between the centres of its first and last texel columns.
TEST_F(GrFontModelTest, ATextModelIsOneQuadPerBandOnTheGlyphPages) {
    const HGrFont font = AlphabetFont();
    const HGrModel model = Keep(Text(font, u"AB", CELL_HEIGHT));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(1u, IGrFontPagesGetCount());
    const std::vector<Quad> quads = Draw(model);
    ASSERT_EQ(1u, quads.size());
    const std::vector<FontQuadVertex>& v = quads[0].vertices;
    // Top left, top right, bottom left, bottom right: 9 columns of the
    // text plus the border column on each side, 10 texel steps wide.
    EXPECT_FLOAT_EQ(v[0].u, v[2].u);
    EXPECT_FLOAT_EQ(v[1].u, v[3].u);
    EXPECT_FLOAT_EQ(v[0].v, v[1].v);
    EXPECT_FLOAT_EQ(v[2].v, v[3].v);
    const float texel = 1.0f / GR_FONT_PAGE_SIZE;
    EXPECT_NEAR(10 * texel, v[1].u - v[0].u, 1e-6);
    EXPECT_NEAR(10, v[1].x - v[0].x, 1e-4) << "one unit per column at the cell's height";
    // The page shows A's block in the band's rows 2 to 9, from column 1.
    const std::vector<uint16_t> page = Page(quads[0].textureId);
    const uint32_t left = (uint32_t)(v[0].u * GR_FONT_PAGE_SIZE),
                   top = (uint32_t)(v[0].v * GR_FONT_PAGE_SIZE);
    const auto alpha = [&](uint32_t x, uint32_t y) {
        return page[(top + y) * GR_FONT_PAGE_SIZE + left + x] >> 12;
    };
    EXPECT_EQ(0, alpha(0, 5));  // the border column
    EXPECT_EQ(15, alpha(1, 2)); // A's top left
    EXPECT_EQ(15, alpha(4, 9)); // A's bottom right
    EXPECT_EQ(0, alpha(5, 5));  // between A and B
    EXPECT_EQ(15, alpha(6, 5)); // B
    EXPECT_EQ(0, alpha(1, 1));
    EXPECT_EQ(0, alpha(1, 10));
}

// A text wider than a band takes several; they follow each other without a
// gap, and their textures share pages.
TEST_F(GrFontModelTest, ALongTextTakesSeveralBandsInARow) {
    const HGrFont font = AlphabetFont();
    const std::u16string text(120, u'D'); // 120 letters of 5 plus a gap: 720 columns
    const HGrModel model = Keep(Text(font, text, CELL_HEIGHT / 4));
    ASSERT_NE(nullptr, model);
    const std::vector<Quad> quads = Draw(model);
    ASSERT_GE(quads.size(), 3u);
    for (size_t i = 1; i < quads.size(); ++i)
        EXPECT_NEAR(quads[i - 1].vertices[1].x, quads[i].vertices[0].x, 1e-4) << i;
    EXPECT_EQ(1u, IGrFontPagesGetCount());
}

// Effects 0x1 with 0x4 have no converter: logged, and the text is drawn
// plain.
TEST_F(GrFontModelTest, AnEffectWithoutConverterIsLoggedAndDrawnPlain) {
    const HGrFont font = AlphabetFont();
    CTestLogCapture log;
    const HGrModel model = Keep(Text(font, u"AB", CELL_HEIGHT, GR_FONT_TEXT_BOLD | GR_FONT_TEXT_INVERT));
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(1u, log.CountLines("FontConvert(): No converter available for effects 0x5")) << log.Text();
    ASSERT_EQ(1u, Draw(model).size());
}

// The pages' rectangles come back when the models die: building and
// dropping many text models never takes a second page.
TEST_F(GrFontModelTest, PagesAreReusedAfterTheirModelsDie) {
    const HGrFont font = AlphabetFont();
    for (uint32_t round = 0; round < 200; ++round) {
        const HGrModel model = Text(font, std::u16string(20, u'A' + round % 26), CELL_HEIGHT);
        ASSERT_NE(nullptr, model);
        HandleClose((HHandle)model);
    }
    EXPECT_EQ(1u, IGrFontPagesGetCount());
    // While they live, they fill pages.
    for (uint32_t round = 0; round < 200; ++round)
        Keep(Text(font, std::u16string(20, u'A' + round % 26), CELL_HEIGHT));
    EXPECT_GT(IGrFontPagesGetCount(), 1u);
}

// An empty text, or one clipped away, leaves nothing to draw: no model.
TEST_F(GrFontModelTest, NothingToDrawIsNoModel) {
    const HGrFont font = AlphabetFont();
    EXPECT_EQ(nullptr, Text(font, u"", CELL_HEIGHT));
    EXPECT_EQ(nullptr, Text(font, u"   ", CELL_HEIGHT, 0, 300));
    EXPECT_EQ(0u, IGrFontPagesGetCount());
}

// The device's end of frame counts the pages and ages the colour ramps; the
// last device's end frees them.
TEST_F(GrFontModelTest, TheDeviceCountsThePagesAndLetsTheRampsGo) {
    const HGrFont font = AlphabetFont();
    Keep(Text(font, u"AB", CELL_HEIGHT));
    EXPECT_EQ(1u, FontGetRampCount());
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(IGrFontPagesGetCount(), GrPerfGetCounter(GR_COUNTER_FONT_PAGES, GR_PERIOD_LAST_FRAME));
    EXPECT_EQ(1u, FontGetRampCount());
    HandleClose((HHandle)m_device);
    m_device = nullptr;
    EXPECT_EQ(0u, FontGetRampCount());
}

} // namespace
