// The interface's fonts and text styles, registered from the constant
// tables: every font of every font set and scale step, and the fifteen
// text styles, opaque.

#include "game/ui/uifonts.h"

#include "game/const/constfont.h"

#include "engine/frame/frtext.h"
#include "engine/gr/fnt/grfont.h"

#include "base/rtl/core/log.h"

namespace {

constexpr uint32_t OPAQUE = 0xFF000000u;

// The tables' font flag is the graphics layer's text flag of bold.
static_assert(CONST_FONT_FLAG_BOLD == GR_FONT_TEXT_BOLD);

uint32_t StyleColor(const ConstTextStyle& style) {
    return OPAQUE | (uint32_t)style.red << 16 | (uint32_t)style.green << 8 | style.blue;
}

bool HasGlyphFiles(const ConstFont& font) {
    for (const char16_t* const path : font.glyphFiles) {
        if (path)
            return true;
    }
    return false;
}

// A font without glyph files is registered without ranges: the frame
// system draws it with the built-in font at its line height.
void RegisterFont(const ConstFont& font, const FrameFontRange ranges[CONST_FONT_GLYPH_RANGES]) {
    // The last path has no range.
    const uint32_t fileCount = HasGlyphFiles(font) ? CONST_FONT_GLYPH_RANGES : 0;
    FrameFontRegister(font.fontSet, font.style, font.size, font.flag, font.extents, fileCount,
                      fileCount ? font.glyphFiles : nullptr, fileCount ? ranges : nullptr);
}

// How many named styles the frame system finds by their names: every one
// when the registration took.
uint32_t CountStylesFoundByName() {
    uint32_t found = 0;
    for (uint32_t index = 0; index < CONST_TEXT_STYLES; ++index) {
        const ConstTextStyle* const style = ConstTextStyleGet(index);
        if (style->name && FrameTextStyleFind(style->name) == (int)style->style)
            ++found;
    }
    return found;
}

} // namespace

void UiRegisterFonts() {
    FrameFontRange ranges[CONST_FONT_GLYPH_RANGES];
    const ConstFontGlyphRange* const glyphRanges = ConstFontGetGlyphRanges();
    for (uint32_t range = 0; range < CONST_FONT_GLYPH_RANGES; ++range)
        ranges[range] = {glyphRanges[range].first, glyphRanges[range].last};
    // The registry copies the names.
    for (uint32_t index = 0; index < CONST_FONTS; ++index)
        RegisterFont(*ConstFontGet(index), ranges);
    for (uint32_t index = 0; index < CONST_TEXT_STYLES; ++index) {
        const ConstTextStyle* const style = ConstTextStyleGet(index);
        FrameTextStyleDefine(style->style, style->font, style->flags, StyleColor(*style), style->name);
    }
    LogPrint(1, u"Init: %u fonts and %u text styles registered, %u found by name", CONST_FONTS,
             CONST_TEXT_STYLES, CountStylesFoundByName());
}
