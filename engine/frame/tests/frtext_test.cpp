// Frame text: line breaking (word wrap, East Asian punctuation, line feeds,
// the indent of a continued run), the number of lines a rectangle holds,
// alignments and pen runs, font lookup by set, step and index, the font
// scale, text styles, text models in the content layers, and coded strings
// decoded for frames.
#include "engine/frame/frfontint.h"
#include "engine/frame/tests/frtestutil.h"

#include "engine/text/text.h"
#include "engine/text/textdecode.h"
#include "engine/text/textfile.h"

#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace frametest;

namespace {

// Every character is 10 units wide at any height: line breaks become
// arithmetic.
constexpr float GLYPH_WIDTH = 10;

// The text flags of the last measure, and the measures made.
uint32_t s_measuredFlags;
uint32_t s_measures;

void FixedMeasure(HGrFont, const char16_t text[], uint32_t length, float maxWidth, float, uint32_t flags,
                  uint32_t* chars, float* width) {
    s_measuredFlags = flags;
    ++s_measures;
    uint32_t count = 0;
    while (count < length && text[count] && (float)(count + 1) * GLYPH_WIDTH <= maxWidth)
        ++count;
    if (chars)
        *chars = count;
    if (width)
        *width = (float)count * GLYPH_WIDTH;
}

constexpr uint32_t LINE_HEIGHT = 18;

class FrameTextTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        IFrameFontReset();
        IFrameTextSetMeasure(FixedMeasure);
        // Font 0 of set 0, step 0: the built-in font at a line height of 18.
        FrameFontRegister(0, 0, 0, 0, {LINE_HEIGHT, LINE_HEIGHT}, 0, nullptr, nullptr);
        FrameTextStyleDefine(0, 0, 0, 0xFFFFFFFF, nullptr);
        m_frame = Create("text", m_root, SoloProc);
    }
    void TearDown() override {
        IFrameTextSetMeasure(nullptr);
        FrameTest::TearDown();
        IFrameFontReset();
        TakeTrace();
    }

    struct Laid {
        std::vector<std::u16string> lines; // the drawn characters of each line
        std::vector<uint32_t> consumed;
        std::vector<FrameRect> rects;
        uint32_t chars = 0;
        FrameRect bounds = {};
    };

    Laid Lay(const std::u16string& text, const FrameRect& rect, uint32_t flags = 0, FramePoint* pen = nullptr,
             uint32_t maxChars = 0xFFFFFFFF) {
        Laid laid;
        TArray<FrameTextLine> lines;
        FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS | FRAME_TEXT_PARAM_CHARS | FRAME_TEXT_PARAM_LINES,
                                  &laid.bounds, &laid.chars, &lines, pen};
        if (pen)
            params.flags |= FRAME_TEXT_PARAM_PEN;
        FrameLayoutText(m_frame, text.c_str(), maxChars, rect, flags, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params,
                        nullptr);
        for (const FrameTextLine& line : lines) {
            laid.lines.emplace_back(line.text, line.charsDrawn);
            laid.consumed.push_back(line.charsConsumed);
            laid.rects.push_back(line.rect);
        }
        return laid;
    }

    FrameId m_frame = 0;
};

} // namespace

// A table of texts, each laid out in a rectangle of the given width and a
// tall height, with the lines it must give.
TEST_F(FrameTextTest, LinesBreakAtBlanksBetweenWideCharactersAndNeverBeforeClosingPunctuation) {
    struct Case {
        const char* what;
        std::u16string text;
        float width;
        uint32_t flags;
        std::vector<std::u16string> lines;
        std::vector<uint32_t> consumed;
    };
    const Case cases[] = {
        {"a space at the break is drawn at neither end", u"hello world", 80, 0, {u"hello", u"world"}, {6, 5}},
        {"blanks before the break are not drawn", u"ab   cdef", 60, 0, {u"ab", u"cdef"}, {5, 4}},
        {"a word longer than the width is cut where the width ends",
         u"abcdefghijkl",
         50,
         0,
         {u"abcde", u"fghij", u"kl"},
         {5, 5, 2}},
        {"a line feed ends a line and is consumed undrawn", u"ab\ncd", 200, 0, {u"ab", u"cd"}, {3, 2}},
        {"an empty line between two line feeds", u"ab\n\ncd", 200, 0, {u"ab", u"", u"cd"}, {3, 1, 2}},
        {"a single line takes no break and draws the line feed",
         u"ab\ncd efgh",
         70,
         FRAME_TEXT_SINGLE_LINE,
         {u"ab\ncd e"},
         {7}},
        {"between two wide characters a break is allowed anywhere",
         u"\u6F22\u6F22\u6F22\u6F22\u6F22",
         30,
         0,
         {u"\u6F22\u6F22\u6F22", u"\u6F22\u6F22"},
         {3, 2}},
        {"an ideographic full stop does not begin a line",
         u"\u6F22\u6F22\u6F22\u3002\u6F22",
         30,
         0,
         {u"\u6F22\u6F22", u"\u6F22\u3002\u6F22"},
         {2, 3}},
        {"a comma does not begin a line",
         u"\u6F22\u6F22\u6F22,\u6F22",
         30,
         0,
         {u"\u6F22\u6F22", u"\u6F22,\u6F22"},
         {2, 3}},
        {"an opening parenthesis does not end a line",
         u"\u6F22\u6F22(\u6F22\u6F22",
         30,
         0,
         {u"\u6F22\u6F22", u"(\u6F22\u6F22"},
         {2, 3}},
        {"a break is allowed after a wide character", u"ab\u6F22cd", 30, 0, {u"ab\u6F22", u"cd"}, {3, 2}},
        {"and before one", u"abc\u6F22d", 30, 0, {u"abc", u"\u6F22d"}, {3, 2}},
    };
    for (const Case& c : cases) {
        const Laid laid = Lay(c.text, {0, 0, c.width, 1000}, c.flags);
        EXPECT_EQ(c.lines, laid.lines) << c.what;
        EXPECT_EQ(c.consumed, laid.consumed) << c.what;
        uint32_t consumed = 0;
        for (const uint32_t count : c.consumed)
            consumed += count;
        EXPECT_EQ(consumed, laid.chars) << c.what;
    }
}

TEST_F(FrameTextTest, ARectangleHoldsTheNearestNumberOfLinesAndMaxCharsStopsTheText) {
    // 40 units high with lines of 18: nearest(42 / 20) = 2 lines.
    Laid laid = Lay(u"aaaa bbbb cccc", {0, 0, 40, 40});
    EXPECT_EQ((std::vector<std::u16string>{u"aaaa", u"bbbb"}), laid.lines);
    EXPECT_EQ(10u, laid.chars);
    // Too low for one line still holds one.
    EXPECT_EQ(1u, Lay(u"aaaa bbbb", {0, 0, 40, 5}).lines.size());
    // maxChars ends the text even where it is not terminated.
    const std::u16string unterminated = u"abcdefXXXX";
    laid = Lay(unterminated, {0, 0, 200, 100}, 0, nullptr, 6);
    EXPECT_EQ((std::vector<std::u16string>{u"abcdef"}), laid.lines);
    // A rectangle turned inside out lays out nothing, and so does one too
    // narrow for a single character.
    EXPECT_TRUE(Lay(u"abc", {10, 0, 0, 100}).lines.empty());
    laid = Lay(u"abc", {0, 0, 5, 100});
    EXPECT_TRUE(laid.lines.empty());
    EXPECT_EQ(0u, laid.chars);
    EXPECT_GT(laid.bounds.x0, laid.bounds.x1) << "the extent of no line stays inverted";
    // A text control asked for its height at a width narrower than one
    // character, with no limit on the height: its text draws nothing, so it
    // measures nothing, after one try. Taking every line the rectangle holds
    // (50000 empty lines here) measured it a million units high.
    s_measures = 0;
    FrameSize size = {-1, -1};
    FrameMeasureText(&size, m_frame, u"abc", 3, {0, 0, 5, 1e6f}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    EXPECT_EQ(0.0f, size.width);
    EXPECT_EQ(0.0f, size.height);
    EXPECT_EQ(1u, s_measures);
}

TEST_F(FrameTextTest, LinesAreAlignedInTheRectangle) {
    struct Case {
        const char* what;
        std::u16string text;
        uint32_t flags;
        std::vector<FrameRect> rects;
    };
    const Case cases[] = {
        {"top left", u"abc", 0, {{10, 82, 40, 100}}},
        {"right", u"abc", FRAME_TEXT_RIGHT, {{180, 82, 210, 100}}},
        {"centred", u"abc", FRAME_TEXT_CENTER, {{95, 82, 125, 100}}},
        {"bottom, two lines", u"abc\nde", FRAME_TEXT_BOTTOM, {{10, 20, 40, 38}, {10, 0, 30, 18}}},
        // (0 + 100) / 2 + (20 - 2) / 2 - 18 = 41.
        {"centred vertically", u"abc", FRAME_TEXT_VCENTER, {{10, 41, 40, 59}}},
    };
    for (const Case& c : cases) {
        const Laid laid = Lay(c.text, {10, 0, 210, 100}, c.flags);
        ASSERT_EQ(c.rects.size(), laid.rects.size()) << c.what;
        for (size_t i = 0; i < c.rects.size(); ++i)
            EXPECT_EQ(c.rects[i], laid.rects[i]) << c.what << ", line " << i;
    }

    // The measure is the extent of the drawn lines.
    FrameSize size = {-1, -1};
    EXPECT_EQ(&size, FrameMeasureText(&size, m_frame, u"ab cdef", 0xFFFFFFFF, {0, 0, 50, 100}, 0,
                                      FRAME_TEXT_STYLE_DEFAULT, 0, nullptr));
    EXPECT_EQ(40, size.width);
    EXPECT_EQ(2 * LINE_HEIGHT + 2, size.height);
    FrameMeasureText(&size, m_frame, u"", 0xFFFFFFFF, {0, 0, 50, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                     nullptr);
    EXPECT_EQ(0.0f, size.width);
    EXPECT_EQ(0.0f, size.height);
}

// The text flags are the caller's, the style's and the font's together, of
// which one effect survives: bold, then glow, then wide glow, then shadow.
TEST_F(FrameTextTest, OneTextEffectSurvivesOfTheCallersTheStylesAndTheFontsFlags) {
    IFrameFontReset();
    FrameFontRegister(0, 0, 0, GR_FONT_TEXT_SHADOW, {10, LINE_HEIGHT}, 0, nullptr, nullptr);
    FrameTextStyleDefine(0, 0, GR_FONT_TEXT_UNDERLINE, 0xFFFFFFFF, nullptr);
    struct Case {
        uint32_t renderFlags;
        uint32_t measured;
    };
    const Case cases[] = {
        {0, GR_FONT_TEXT_UNDERLINE | GR_FONT_TEXT_SHADOW},
        {GR_FONT_TEXT_BOLD | GR_FONT_TEXT_GLOW | GR_FONT_TEXT_WIDE_GLOW,
         GR_FONT_TEXT_UNDERLINE | GR_FONT_TEXT_BOLD},
        {GR_FONT_TEXT_GLOW | GR_FONT_TEXT_WIDE_GLOW, GR_FONT_TEXT_UNDERLINE | GR_FONT_TEXT_GLOW},
        {GR_FONT_TEXT_WIDE_GLOW | GR_FONT_TEXT_MNEMONIC,
         GR_FONT_TEXT_UNDERLINE | GR_FONT_TEXT_WIDE_GLOW | GR_FONT_TEXT_MNEMONIC},
    };
    for (const Case& c : cases) {
        s_measuredFlags = 0;
        TArray<FrameTextLine> lines;
        FrameTextParams params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr};
        FrameLayoutText(m_frame, u"abc", 0xFFFFFFFF, {0, 0, 100, 100}, 0, 0, c.renderFlags, 0, &params,
                        nullptr);
        EXPECT_EQ(c.measured, s_measuredFlags) << c.renderFlags;
    }
}

// Runs of text continue one another through the pen: the next run starts
// where the last line of the one before ended.
TEST_F(FrameTextTest, ThePenCarriesTheLinePositionFromOneRunToTheNext) {
    FramePoint pen = {0, 0};
    const FrameRect rect = {0, 0, 100, 100};
    Laid laid = Lay(u"abc", rect, 0, &pen);
    EXPECT_EQ((std::vector<FrameRect>{{0, 82, 30, 100}}), laid.rects);
    EXPECT_EQ(30, pen.x);
    EXPECT_EQ(0, pen.y);

    laid = Lay(u"defgh ijklmnop", rect, 0, &pen);
    EXPECT_EQ((std::vector<std::u16string>{u"defgh", u"ijklmnop"}), laid.lines);
    EXPECT_EQ((std::vector<FrameRect>{{30, 82, 80, 100}, {0, 62, 80, 80}}), laid.rects);
    EXPECT_EQ(0, laid.bounds.x0) << "the extent starts at the run's left edge";
    EXPECT_EQ(80, pen.x);
    EXPECT_EQ(-20, pen.y);

    laid = Lay(u"q", rect, 0, &pen);
    EXPECT_EQ((std::vector<FrameRect>{{80, 62, 90, 80}}), laid.rects);

    // A word that does not fit after the indent moves whole to the next
    // line; without an indent it would be cut.
    pen = {30, 0};
    laid = Lay(u"abcdefgh", {0, 0, 50, 100}, 0, &pen);
    EXPECT_EQ((std::vector<std::u16string>{u"", u"abcde", u"fgh"}), laid.lines);
    EXPECT_EQ((std::vector<uint32_t>{0, 5, 3}), laid.consumed);
    EXPECT_EQ((std::vector<std::u16string>{u"abcde", u"fgh"}), Lay(u"abcdefgh", {0, 0, 50, 100}).lines);
}

TEST_F(FrameTextTest, AFontIndexResolvesToTheNearestRegisteredIndexAtOrBelowIt) {
    IFrameFontReset();
    // Indices 0 to 5 but 4, each 10 + index high.
    for (uint32_t index = 0; index <= 5; ++index) {
        if (index != 4)
            FrameFontRegister(0, 0, index, 0x100 * index, {10, 10 + index}, 0, nullptr, nullptr);
    }
    struct Case {
        uint32_t fontIndex;
        float height;
        uint32_t flags;
    };
    // A borrowing index takes the lower index's font and height, not its flags.
    const Case cases[] = {{0, 10, 0}, {3, 13, 0x300}, {4, 13, 0}, {5, 15, 0x500}, {9, 15, 0}};
    for (const Case& c : cases) {
        const IFrameFont font = IFrameFontGet(c.fontIndex);
        EXPECT_NE(nullptr, font.font);
        EXPECT_EQ(c.height, font.height) << c.fontIndex;
        EXPECT_EQ(c.flags, font.flags) << c.fontIndex;
        HandleClose((HHandle)font.font);
        FrameTextStyleDefine(c.fontIndex, c.fontIndex, 0, 0xFF000000, nullptr);
        EXPECT_EQ(c.height, FrameGetTextStyleHeight(c.fontIndex)) << c.fontIndex;
    }

    // Nothing registered: the built-in font at 14.
    IFrameFontReset();
    const IFrameFont font = IFrameFontGet(3);
    EXPECT_NE(nullptr, font.font);
    EXPECT_EQ((float)FRAME_FONT_DEFAULT_HEIGHT, font.height);
    HandleClose((HHandle)font.font);

    // Only a higher index registered: font 0 has no record, and the
    // built-in font stands in (logged) instead of failing.
    FrameFontRegister(0, 0, 2, 0, {10, 20}, 0, nullptr, nullptr);
    CTestLogCapture log;
    const auto heightOf = [](uint32_t fontIndex) {
        const IFrameFont found = IFrameFontGet(fontIndex);
        HandleClose((HHandle)found.font);
        return found.height;
    };
    EXPECT_EQ(20, heightOf(2));
    EXPECT_EQ((float)FRAME_FONT_DEFAULT_HEIGHT, heightOf(1));
    EXPECT_EQ((float)FRAME_FONT_DEFAULT_HEIGHT, heightOf(0));
    EXPECT_EQ(1u, log.CountLines("no font registered"));
}

// A font with glyph files is made with the record's cell and takes its line
// height from the font; the files are read only when text needs them.
TEST_F(FrameTextTest, AFontWithGlyphFilesTakesTheLineHeightOfItsCell) {
    IFrameFontReset();
    const char16_t* const names[] = {u"", u"glyphs-not-read-yet.fnt"};
    const FrameFontRange ranges[] = {{0x21, 0x7F}, {0x10100, 0x1017F}};
    FrameFontRegister(0, 0, 0, GR_FONT_TEXT_SHADOW, {12, 20}, 2, names, ranges);
    const IFrameFont font = IFrameFontGet(0);
    ASSERT_NE(nullptr, font.font);
    Coord2u cell;
    EXPECT_EQ(12u, GrFontGetCellSize(&cell, font.font)->x);
    EXPECT_EQ(20u, cell.y);
    EXPECT_EQ(20, font.height);
    EXPECT_EQ((uint32_t)GR_FONT_TEXT_SHADOW, font.flags);
    HandleClose((HHandle)font.font);
    EXPECT_EQ(20, FrameGetFontHeight(m_frame));
}

TEST_F(FrameTextTest, FontSetAndScaleStepPickTheFontsAndTheFontScale) {
    IFrameFontReset();
    FrameFontRegister(0, 0, 0, 0, {10, 14}, 0, nullptr, nullptr);
    FrameFontRegister(0, 1, 0, 0, {10, 21}, 0, nullptr, nullptr);
    FrameFontRegister(1, 0, 0, 0, {10, 28}, 0, nullptr, nullptr);
    EXPECT_EQ(1.0f, FrameGetFontScale());
    EXPECT_EQ(14, FrameGetTextStyleHeight(0));
    EXPECT_EQ(1u, IFrameFontCacheCount());

    // Step 1: the step's font is 1.5 times the base; frame units grow with
    // it, so the line height stays 14 units.
    FrameSetUiScale(1);
    EXPECT_EQ(0u, IFrameFontCacheCount()) << "a new step empties the cache";
    EXPECT_EQ(1.5f, FrameGetFontScale());
    EXPECT_FLOAT_EQ(21 / 1.5f, FrameGetTextStyleHeight(0));
    // A step beyond the set's steps takes its last one.
    FrameSetUiScale(5);
    EXPECT_EQ(1.5f, FrameGetFontScale());

    // Below step 0 every step takes a tenth off, whatever is registered.
    FrameSetUiScale(-2);
    EXPECT_FLOAT_EQ(0.8f, FrameGetFontScale());
    EXPECT_FLOAT_EQ(14 / 0.8f, FrameGetTextStyleHeight(0));
    FrameSetUiScale(0);

    // Font set 1; a set that does not exist falls back to set 0.
    FrameGetTextStyleHeight(0);
    FrameSetFontSet(1, 0);
    EXPECT_EQ(0u, IFrameFontCacheCount()) << "a new font set empties the cache";
    EXPECT_EQ(2.0f, FrameGetFontScale());
    FrameSetFontSet(1, FRAME_FONT_SET_KEEP);
    EXPECT_EQ(1u, IFrameFontGetFontSet());
    FrameSetFontSet(7, 0);
    EXPECT_EQ(1.0f, FrameGetFontScale());
    EXPECT_EQ(14, FrameGetTextStyleHeight(0));
    FrameSetFontSet(0, 0);

    // A current set whose first font has no record would make the frame
    // units infinite: the scale stays 1.
    IFrameFontReset();
    FrameFontRegister(0, 0, 0, 0, {10, 14}, 0, nullptr, nullptr);
    FrameFontRegister(1, 0, 3, 0, {10, 28}, 0, nullptr, nullptr);
    FrameSetFontSet(1, 0);
    EXPECT_EQ(1.0f, FrameGetFontScale());
    FrameSetFontSet(0, 0);
}

TEST_F(FrameTextTest, StylesAreFoundByTagAndFramesInheritTheirParentsStyle) {
    FrameTextStyleDefine(2, 0, 0, 0xFF00FF00, u"Title");
    FrameTextStyleDefine(5, 0, 0, 0xFF0000FF, u"small");
    EXPECT_EQ(2, FrameTextStyleFind(u"TITLE"));
    EXPECT_EQ(5, FrameTextStyleFind(u"Small"));
    EXPECT_EQ(-1, FrameTextStyleFind(u"body"));
    // Styles between defined ones are the default; a style past the last
    // defined one is the last.
    EXPECT_EQ(0xFFFFFFFFu, IFrameTextStyleGet(3).color);
    EXPECT_EQ(0xFF0000FFu, IFrameTextStyleGet(40).color);

    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void*, void*, int*) {
        if (hdr.msgId == FRAME_MSG_TEXT_STYLE)
            GetTrace().lines.push_back("style " + std::to_string(FrameGetTextStyle(hdr.frameId)));
        return false;
    };
    TakeTrace();
    FrameSetTextStyle(m_frame, 2);
    EXPECT_EQ(1, std::count(GetTrace().lines.begin(), GetTrace().lines.end(), "style 2"));
    const FrameId child = Create("child", m_frame, SoloProc);
    EXPECT_EQ(2u, FrameGetTextStyle(child));
    EXPECT_EQ(0u, FrameGetTextStyle(m_root));
}

namespace {

// Text models over the recording driver, built by FRAME_MSG_BUILD_CONTENT.
class FrameTextContentTest : public FrameTextTest {
protected:
    void SetUp() override {
        FrameTextTest::SetUp();
        // The real font measures: the models draw what it lays out.
        IFrameTextSetMeasure(nullptr);
        m_device = CreateTestDevice();
    }
    void TearDown() override {
        FrameTextTest::TearDown();
        HandleClose((HHandle)m_device);
    }
    HGrDevice m_device = nullptr;
};

} // namespace

TEST_F(FrameTextContentTest, EachDrawnLineBecomesATextModelInTheTextLayer) {
    static TArray<HGrModel> s_borrowed;
    s_borrowed.Clear();
    static FrameRect s_bounds;
    static FrameId s_target;
    s_target = m_frame;
    GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
        if (hdr.msgId != FRAME_MSG_BUILD_CONTENT || hdr.frameId != s_target)
            return false;
        const auto& block = *static_cast<const FrameMsgBuildContent*>(msg);
        if (!(block.invalidLayers & 1u << FRAME_CONTENT_LAYER_TEXT))
            return false;
        FrameTextParams params = {FRAME_TEXT_PARAM_BOUNDS, &s_bounds, nullptr, nullptr, nullptr};
        // Three lines, the middle one empty: two models.
        const FrameTextArgs args = {
            u"Hello\n\nWorld", 0xFFFFFFFF, {0, 0, 300, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
            0xFF102030,        &params,    &s_borrowed};
        FrameContentAddTextParams(hdr.frameId, args);
        // An empty text adds nothing, in any layer.
        FrameContentAddText(hdr.frameId, u"", 0xFFFFFFFF, {0, 0, 300, 100}, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0,
                            nullptr, nullptr, 5);
        return false;
    };
    FrameSetRect(m_frame, {0, 0}, {300, 100});
    FrameLayoutPass();
    IFrameContentTick(0.02f);

    const TArray<HGrModel>* const layer = IFrameContentGetLayer(IFrameGet(m_frame), FRAME_CONTENT_LAYER_TEXT);
    ASSERT_NE(nullptr, layer);
    ASSERT_EQ(2u, layer->Count());
    ASSERT_EQ(2u, s_borrowed.Count());
    EXPECT_EQ((*layer)[0], s_borrowed[0]);
    EXPECT_EQ((*layer)[1], s_borrowed[1]);
    EXPECT_EQ(100, s_bounds.y1);
    EXPECT_EQ(100 - 3 * LINE_HEIGHT - 4, s_bounds.y0);
    EXPECT_GT(s_bounds.x1, 0);
    EXPECT_EQ(0u, IFrameContentGetLayer(IFrameGet(m_frame), 5)->Count());
    s_borrowed.Clear();
}

// ---------------------------------------------------------------------------
// Decoding coded strings for frames.

namespace {

constexpr uint32_t PER_FILE = 1024;
constexpr uint32_t ID_GREETING = 500;
constexpr uint32_t ID_FAREWELL = 501;

// The string file of each language slot (the text system keeps the paths).
std::u16string s_stringFile[TEXT_LANGUAGES];
const char16_t* s_stringFiles[TEXT_LANGUAGES][1];
uint32_t s_testRuns;

HFile Fetch(const char16_t path[], uint32_t* error) {
    return FileOpen(path, FILE_OPEN_READ, error);
}

class FrameDecodeTest : public FrameTextTest {
protected:
    // Each test reads its strings in a language slot of its own: the text
    // context keeps the files it loaded, and the requests of a test must
    // wait for theirs.
    static void WriteStringFile(uint32_t language) {
        std::vector<const char16_t*> texts(PER_FILE, nullptr);
        texts[ID_GREETING] = u"Hello";
        texts[ID_FAREWELL] = u"Farewell";
        const TextFileSource source = {0, PER_FILE, texts.data(), nullptr, 0, TEXT_STRING_KEY_DEFAULT};
        TArray<uint8_t> out;
        ASSERT_TRUE(TextFileWrite(source, &out));
        s_stringFile[language] = TestMakeFile(TestUniqueName("frtext_strings", ".dat"),
                                              std::string((const char*)out.Data(), out.Count()));
        s_stringFiles[language][0] = s_stringFile[language].c_str();
    }

    void SetUp() override {
        FrameTextTest::SetUp();
        const uint32_t language = 1 + s_testRuns++ % (TEXT_LANGUAGES - 1);
        WriteStringFile(language);
        TextSetFileLoader(Fetch, PER_FILE);
        TextSetLanguageFiles(language, 1, s_stringFiles[language]);
        TextSetLanguage(language);
        s_received.clear();
        GetHook() = [](const char*, const FrameMsgHdr& hdr, const void* msg, void*, int*) {
            if (hdr.msgId == FRAME_MSG_TEXT) {
                const auto& decoded = *static_cast<const FrameMsgTextDecoded*>(msg);
                s_received.push_back(NameOf(hdr.frameId) + " " + std::to_string(decoded.code) + " " +
                                     TestNarrow(decoded.text));
            }
            return false;
        };
    }

    void TearDown() override {
        TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
        FrameTextTest::TearDown();
    }

    // Updates until the text context has nothing waiting for this test.
    static bool Settle() {
        return TestWaitUntil([] {
            TextUpdate(16);
            return IFrameTextPendingDecodes() == 0;
        });
    }

    static inline std::vector<std::string> s_received;
};

} // namespace

TEST_F(FrameDecodeTest, TheTextArrivesOnceAndANewerRequestOfTheSameCodeReplacesAPendingOne) {
    // A built-in text needs no file: it arrives inside the call.
    FrameDecodeText(m_frame, TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Ayla", 0), 7);
    EXPECT_EQ((std::vector<std::string>{"text 7 Ayla"}), s_received);
    EXPECT_EQ(0u, IFrameTextPendingDecodes());

    s_received.clear();
    const FrameId other = Create("other", m_root, SoloProc);
    FrameDecodeText(m_frame, TextEncode(ID_GREETING), 1);
    FrameDecodeText(m_frame, TextEncode(ID_FAREWELL), 1);
    FrameDecodeText(m_frame, TextEncode(ID_GREETING), 2);
    FrameDecodeText(other, TextEncode(ID_GREETING), 1);
    EXPECT_EQ(3u, IFrameTextPendingDecodes());
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 3; ++i)
        TextUpdate(16);
    std::sort(s_received.begin(), s_received.end());
    EXPECT_EQ((std::vector<std::string>{"other 1 Hello", "text 1 Farewell", "text 2 Hello"}), s_received);
}

TEST_F(FrameDecodeTest, AFrameThatDiesFirstNeverHearsOfItsText) {
    const FrameId doomed = Create("doomed", m_root, SoloProc);
    const FrameId child = Create("child", doomed, SoloProc);
    FrameDecodeText(doomed, TextEncode(ID_FAREWELL), 1);
    FrameDecodeText(child, TextEncode(ID_GREETING), 1);
    FrameDecodeText(m_frame, TextEncode(ID_GREETING), 3);
    EXPECT_EQ(3u, IFrameTextPendingDecodes());
    FrameDestroy(doomed);
    EXPECT_EQ(1u, IFrameTextPendingDecodes());
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 3; ++i)
        TextUpdate(16);
    EXPECT_EQ((std::vector<std::string>{"text 3 Hello"}), s_received);
}

TEST_F(FrameDecodeTest, ADamagedCodedStringIsLoggedAndDropsThePendingRequest) {
    FrameDecodeText(m_frame, TextEncode(ID_FAREWELL), 4);
    CTestLogCapture log;
    const char16_t damaged[] = {0x0005, 0};
    FrameDecodeText(m_frame, damaged, 4);
    EXPECT_EQ(1u, log.CountLines("damaged coded string"));
    EXPECT_EQ(0u, IFrameTextPendingDecodes());
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 3; ++i)
        TextUpdate(16);
    EXPECT_TRUE(s_received.empty());
}
