// The font and text style tables.

#include "game/const/constfont.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/file.h"

namespace {

constexpr ConstFontGlyphRange s_glyphRanges[CONST_FONT_GLYPH_RANGES] = {
    {0x21, 0x7F},     {0xA1, 0xFF},     {0x100, 0x180},   {0x391, 0x460},
    {0x2010, 0x266B}, {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A},
    {0x3131, 0x318F}, {0xAC00, 0xD7A4}, {0x4E00, 0x9FA6}, {0xF900, 0xFA6B},
};

constexpr uint32_t s_fontSets[CONST_FONT_SETS] = {0, 1, 6, 7, 8};

// The cell of each size at style 0. The larger styles scale it by a quarter
// per step; the East Asian sets take two pixels more each way for their
// denser glyphs.
constexpr Coord2u s_baseExtents[CONST_FONT_SIZES] = {
    {14, 16}, {14, 16}, {12, 14}, {18, 24}, {16, 20}, {12, 12}, {22, 28}, {30, 40},
};
constexpr uint32_t EAST_ASIAN_MARGIN = 2;

// The sizes drawn thickened: the emphasis font.
constexpr bool IsBoldSize(uint32_t size) {
    return size == 1;
}

// The body font that the data build rasterises: the first three ranges of
// the Western set at style 0, for the body and emphasis sizes the first
// screens draw with. Every other font is the built-in one at its height.
constexpr FileId BODY_GLYPH_FILE_FIRST = 0x750000;
constexpr uint32_t BODY_GLYPH_FILES = 3;

constexpr bool HasBodyGlyphs(uint32_t fontSet, uint32_t style, uint32_t size) {
    return fontSet == 0 && style == 0 && size <= 1;
}

constexpr uint32_t Scale(uint32_t pixels, uint32_t style) {
    return (pixels * (4 + style) + 2) / 4;
}

struct FontTable {
    ConstFont fonts[CONST_FONTS];
    char16_t bodyPaths[BODY_GLYPH_FILES][FILE_ID_PATH_CHARS];
};

void FillFont(ConstFont* font, uint32_t setIndex, uint32_t style, uint32_t size, const FontTable& table) {
    font->fontSet = s_fontSets[setIndex];
    font->style = style;
    font->size = size;
    font->flag = IsBoldSize(size) ? CONST_FONT_FLAG_BOLD : 0;
    const uint32_t margin = setIndex ? EAST_ASIAN_MARGIN : 0;
    font->extents = {Scale(s_baseExtents[size].x, style) + margin,
                     Scale(s_baseExtents[size].y, style) + margin};
    for (const char16_t*& path : font->glyphFiles)
        path = nullptr;
    if (HasBodyGlyphs(font->fontSet, style, size)) {
        for (uint32_t file = 0; file < BODY_GLYPH_FILES; ++file)
            font->glyphFiles[file] = table.bodyPaths[file];
    }
}

// Built on first use; the paths are made by the file layer, which owns
// their encoding.
const FontTable& GetFontTable() {
    static const FontTable* const table = [] {
        static FontTable built = {};
        for (uint32_t file = 0; file < BODY_GLYPH_FILES; ++file)
            FileMakeIdPath(built.bodyPaths[file], FILE_ID_PATH_CHARS, BODY_GLYPH_FILE_FIRST + file);
        uint32_t index = 0;
        for (uint32_t setIndex = 0; setIndex < CONST_FONT_SETS; ++setIndex) {
            for (uint32_t style = 0; style < CONST_FONT_STYLES; ++style) {
                for (uint32_t size = 0; size < CONST_FONT_SIZES; ++size)
                    FillFont(&built.fonts[index++], setIndex, style, size, built);
            }
        }
        return &built;
    }();
    return *table;
}

constexpr uint32_t WIDE_GLOW = 64;
constexpr uint32_t SHADOW = 16;
constexpr uint32_t MNEMONIC = 2;

constexpr ConstTextStyle s_textStyle[CONST_TEXT_STYLES] = {
    {0, 0, 0, 240, 240, 240, u"Body"},
    {1, 1, 0, 255, 255, 255, u"Emphasis"},
    {2, 0, 0, 180, 180, 180, u"Deemphasis"},
    {3, 0, WIDE_GLOW | MNEMONIC, 255, 234, 184, nullptr},
    {4, 0, WIDE_GLOW | MNEMONIC, 160, 160, 160, nullptr},
    {5, 0, WIDE_GLOW | MNEMONIC, 255, 245, 223, nullptr},
    {6, 2, WIDE_GLOW, 255, 241, 215, nullptr},
    {7, 3, WIDE_GLOW, 255, 245, 223, u"Header1"},
    {8, 4, WIDE_GLOW, 255, 234, 184, u"Header2"},
    {9, 6, SHADOW, 235, 215, 160, u"BannerSub"},
    {10, 7, SHADOW, 255, 235, 180, nullptr},
    {11, 5, WIDE_GLOW, 240, 240, 240, nullptr},
    {12, 0, 0, 15, 15, 15, nullptr},
    {13, 3, 0, 0, 10, 32, nullptr},
    {14, 4, 0, 0, 21, 71, nullptr},
};

} // namespace

const ConstFont* ConstFontGet(uint32_t index) {
    ASSERTMSG(index < CONST_FONTS, "index < arrsize(s_font)");
    return &GetFontTable().fonts[index];
}

const ConstFontGlyphRange* ConstFontGetGlyphRanges() {
    return s_glyphRanges;
}

const ConstTextStyle* ConstTextStyleGet(uint32_t index) {
    ASSERT(index < arrsize(s_textStyle));
    return &s_textStyle[index];
}
