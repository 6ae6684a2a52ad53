// The font and text style tables: every font of every set, style and size
// once with its cell and glyph files, the stated glyph ranges and the
// fifteen stated text styles.

#include "game/const/constfont.h"

#include "base/rtl/file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

namespace {

// Checks the font and text style tables against fixed expectations, partly row by row and partly
// by collecting keys and files in sets, whose sizes then reveal duplicates. One test compares
// fonts with each other, since cell sizes only have to grow between neighbouring styles. The glyph
// ranges and text styles are compared with full copies of the expected values, so changing either
// table means changing its copy here.
TEST(ConstFont, EverySetStyleAndSizeHasOneFont) {
    // The set numbers have a gap between 1 and 6, so a plain upper bound would not do.
    const std::set<uint32_t> sets = {0, 1, 6, 7, 8};
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    std::set<FileId> glyphFiles;
    for (uint32_t index = 0; index < CONST_FONTS; ++index) {
        const ConstFont& font = *ConstFontGet(index);
        SCOPED_TRACE(index);
        EXPECT_TRUE(sets.count(font.fontSet));
        EXPECT_LT(font.style, CONST_FONT_STYLES);
        EXPECT_LT(font.size, CONST_FONT_SIZES);
        // The second member of the result is false when the key was already there, so two fonts
        // with the same set, style and size fail here.
        EXPECT_TRUE(seen.insert({font.fontSet, font.style, font.size}).second);
        EXPECT_EQ(font.size == 1 ? CONST_FONT_FLAG_BOLD : 0u, font.flag);
        EXPECT_GE(font.extents.x, 12u);
        EXPECT_LE(font.extents.x, 70u);
        EXPECT_GE(font.extents.y, 12u);
        EXPECT_LE(font.extents.y, 70u);
        // The last path has no range and is always empty.
        EXPECT_EQ(nullptr, font.glyphFiles[CONST_FONT_GLYPH_FILES - 1]);
        for (uint32_t file = 0; file < CONST_FONT_GLYPH_RANGES; ++file) {
            // A font may leave a range without a file; a null path is skipped before it can be
            // parsed.
            if (!font.glyphFiles[file])
                continue;
            // The body font's files, one per range of the Western scripts.
            const FileId fileId = ExtractArchiveFileId(font.glyphFiles[file], nullptr);
            // The file id follows from the position: range 0 gives 0x750000, range 2 gives
            // 0x750002. A path stored in the wrong slot fails even if the file itself exists.
            EXPECT_EQ(0x750000u + file, fileId);
            glyphFiles.insert(fileId);
        }
    }
    EXPECT_EQ(CONST_FONTS, seen.size());
    // Only the first three ranges may supply files, and each of them must be used by at least one
    // font.
    EXPECT_EQ((std::set<FileId>{0x750000, 0x750001, 0x750002}), glyphFiles);
}

// Compares each font with the one a single style below it in the same set and size. Fonts without
// such a neighbour are passed over, so this test does not notice a missing style.
TEST(ConstFont, LargerStylesHaveLargerCellsInEverySet) {
    for (uint32_t index = 0; index < CONST_FONTS; ++index) {
        const ConstFont& font = *ConstFontGet(index);
        // Style 0 has nothing below it, and style - 1 would not name a real style.
        if (!font.style)
            continue;
        for (uint32_t other = 0; other < CONST_FONTS; ++other) {
            const ConstFont& smaller = *ConstFontGet(other);
            if (smaller.fontSet == font.fontSet && smaller.size == font.size &&
                smaller.style == font.style - 1) {
                // Only the height has to grow; the width may stay the same.
                EXPECT_GT(font.extents.y, smaller.extents.y) << index;
            }
        }
    }
}

TEST(ConstFont, GlyphRangesAreTheStatedOnes) {
    // Pairs of first and last in table order. The order matters as much as the values, because a
    // font's glyph files are matched to ranges by index.
    const uint32_t expected[CONST_FONT_GLYPH_RANGES][2] = {
        {0x21, 0x7F},     {0xA1, 0xFF},     {0x100, 0x180},   {0x391, 0x460},
        {0x2010, 0x266B}, {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A},
        {0x3131, 0x318F}, {0xAC00, 0xD7A4}, {0x4E00, 0x9FA6}, {0xF900, 0xFA6B},
    };
    const ConstFontGlyphRange* const ranges = ConstFontGetGlyphRanges();
    for (uint32_t range = 0; range < CONST_FONT_GLYPH_RANGES; ++range) {
        EXPECT_EQ(expected[range][0], ranges[range].first) << range;
        EXPECT_EQ(expected[range][1], ranges[range].last) << range;
    }
}

TEST(ConstFont, TextStylesAreTheStatedOnes) {
    struct Row {
        uint32_t font;
        uint32_t flags;
        uint8_t red;
        uint8_t green;
        uint8_t blue;
        const char16_t* name;
    };
    // The row's position is the style number. A null name means that the style must have none,
    // which is a stricter demand than an empty name.
    const Row rows[CONST_TEXT_STYLES] = {
        {0, 0, 240, 240, 240, u"Body"},       {1, 0, 255, 255, 255, u"Emphasis"},
        {0, 0, 180, 180, 180, u"Deemphasis"}, {0, 66, 255, 234, 184, nullptr},
        {0, 66, 160, 160, 160, nullptr},      {0, 66, 255, 245, 223, nullptr},
        {2, 64, 255, 241, 215, nullptr},      {3, 64, 255, 245, 223, u"Header1"},
        {4, 64, 255, 234, 184, u"Header2"},   {6, 16, 235, 215, 160, u"BannerSub"},
        {7, 16, 255, 235, 180, nullptr},      {5, 64, 240, 240, 240, nullptr},
        {0, 0, 15, 15, 15, nullptr},          {3, 0, 0, 10, 32, nullptr},
        {4, 0, 0, 21, 71, nullptr},
    };
    for (uint32_t index = 0; index < CONST_TEXT_STYLES; ++index) {
        const ConstTextStyle& style = *ConstTextStyleGet(index);
        const Row& row = rows[index];
        SCOPED_TRACE(index);
        EXPECT_EQ(index, style.style);
        EXPECT_EQ(row.font, style.font);
        EXPECT_EQ(row.flags, style.flags);
        EXPECT_EQ(row.red, style.red);
        EXPECT_EQ(row.green, style.green);
        EXPECT_EQ(row.blue, style.blue);
        if (row.name) {
            // A string cannot be built from a null pointer, so a missing name is replaced first.
            // It then shows up as a mismatch instead of a crash.
            EXPECT_EQ(std::u16string(row.name), std::u16string(style.name ? style.name : u""));
        } else {
            EXPECT_EQ(nullptr, style.name);
        }
    }
}

} // namespace
