// Text on the headless GL binding: text models of the built-in font and of
// a font read from an archive, one with a shadow, drawn through the
// driver's draw batches and held to a reference picture.
#include "engine/gr/dx9/tests/dxgllayer.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/gr/fnt/tests/grtestfont.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

#include "tests/support/testgolden.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"
#include "base/rtl/core/handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr FileId BOLD_FONT_ID = 0x200;

// The frame in pixels, y upwards, the text one unit deep.
class DxGlText : public CDxGlTransformTest {
protected:
    void SetUp() override {
        CDxGlTransformTest::SetUp();
        const float rect[4] = {0, 0, (float)EDGE, (float)EDGE};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 10);
        const float depth[3] = {0, 0, 1};
        GrTransformTranslate(GR_TRANSFORM_WORLD, depth);
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWiden(TestTempPath(TestUniqueName("text", ".dat"))).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
        FileSetDefaultArchive(m_archive);
    }
    void TearDown() override {
        CDxGlTransformTest::TearDown();
        FileCloseArchive(m_archive);
    }

    // A line of text with its cell's bottom left at (x, y), at the cell's
    // own height, clipped to the frame.
    HGrModel Line(HGrFont font, const char16_t text[], float x, float y, uint32_t color, uint32_t flags) {
        Coord2u cell = {};
        GrFontGetCellSize(&cell, font);
        const float origin[2] = {x, y};
        const float clip[4] = {0, 0, (float)EDGE, (float)EDGE};
        const std::u16string line(text);
        const HGrModel model = Keep(GrFontCreateModel(font, line.data(), (uint32_t)line.size(), (float)cell.y,
                                                      origin, clip, &color, flags));
        EXPECT_TRUE(model);
        GrModelSetTransform(model, 0);
        GrModelAttachFrustum(model);
        return model;
    }

    HArchive m_archive = nullptr;
};

// Three lines on a dark frame: the built-in font in white; a font read from
// the archive (the built-in glyphs emboldened, stored with level spans) in
// yellow; the built-in font in white with its shadow to the lower right.
TEST_F(DxGlText, GoldenTextOfTwoFontsAndAShadow) {
    const FontDefaultData defaults = FontGetDefaultData();
    std::vector<grtest::TestGlyph> glyphs = grtest::TestDecodeGlyphs(defaults.data, defaults.bytes);
    ASSERT_EQ(94u, glyphs.size());
    for (grtest::TestGlyph& glyph : glyphs)
        glyph = grtest::TestEmbolden(glyph);
    ASSERT_TRUE(grtest::TestFontStore(BOLD_FONT_ID, grtest::TestEncodeGlyphs(glyphs)));

    const HGrFont builtIn = Keep(GrFontCreateDefault());
    const HGrFont bold = Keep(GrFontCreate(false, defaults.cellSize));
    GrFontAddRange(bold, defaults.firstChar, defaults.firstChar + 94,
                   grtest::TestFontIdPath(BOLD_FONT_ID).c_str());
    std::vector<HGrModel> models = {
        Line(builtIn, u"Kes_", 1, 42, 0xFFFFFFFFu, 0),
        Line(bold, u"trun", 1, 21, 0xFFFFE040u, 0),
        Line(builtIn, u"e!?", 1, 0, 0xFFFFFFFFu, GR_FONT_TEXT_SHADOW),
    };

    const uint32_t background = 0xFF203040u;
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
    GrDeviceRenderModels(m_device, (uint32_t)models.size(), models.data(), 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));

    const TestGoldenImage frame = {EDGE, EDGE, ReadFrame(EDGE, EDGE)};
    // What the picture must show whatever the reference holds: each line
    // draws something brighter than the background in its own band of
    // rows, the second one yellow.
    const auto brightest = [&](uint32_t fromRow, uint32_t toRow, uint32_t shift) {
        int most = 0;
        for (uint32_t y = fromRow; y < toRow; ++y) {
            for (uint32_t x = 0; x < EDGE; ++x)
                most = std::max(most, (int)((frame.pixels[y * EDGE + x] >> shift) & 0xFF));
        }
        return most;
    };
    EXPECT_GT(brightest(0, 21, 0), 0xC0);
    EXPECT_GT(brightest(22, 42, 16), 0xC0);
    EXPECT_LT(brightest(22, 42, 0), 0x80);
    EXPECT_GT(brightest(43, 64, 0), 0xC0);
    // Glyph edges are filtered by the GL driver: at least 40 dB and no
    // channel more than 8 from the reference.
    EXPECT_TRUE(TestGoldenMatch(__FILE__, "text_two_fonts_and_a_shadow", frame, {40, 8}));
}

} // namespace
