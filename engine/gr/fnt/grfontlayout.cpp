// Font layout: the walk that places each character with the kerning pen,
// measuring on it, and the drawing of a band's characters into coverage.
//
// Kerned letters (those with a valid ink profile) keep the font's gap after
// them; any other glyph keeps only the bold pixel, and a letter that follows
// one gets the gap in front instead. A glyph without profile is placed past
// the ink of every quarter of the cell. A character without glyph moves past
// everything drawn so far by the space width.

#include "engine/gr/fnt/grfontint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

#include <climits>

namespace {

constexpr char16_t CHAR_MNEMONIC = u'_';

// How often a layout starts again because its walk loaded a range: once per
// range the text reaches, at most.
constexpr uint32_t LAYOUT_PASSES = 4;

} // namespace

CIGrFontWalk::CIGrFontWalk(CIGrFont* font, const char16_t text[], uint32_t length, uint32_t flags)
    : m_font(font), m_text(text), m_length(length), m_mnemonic((flags & GR_FONT_TEXT_MNEMONIC) != 0),
      m_gap(font->m_spacing + ((flags & GR_FONT_TEXT_BOLD) ? 1 : 0)),
      m_boldExtra((flags & GR_FONT_TEXT_BOLD) ? 1 : 0) {
    FontKernPenInit(&m_pen, 0);
}

bool CIGrFontWalk::Next(IGrFontStep* step) {
    if (m_index >= m_length || !m_text[m_index])
        return false;
    const char16_t ch = m_text[m_index++];
    const bool afterMarker = m_afterMarker;
    m_afterMarker = false;
    step->underlined = false;
    if (m_mnemonic && ch == CHAR_MNEMONIC && !afterMarker) {
        // A marker: the next character is underlined; a second '_' right
        // after it is drawn as itself.
        m_afterMarker = true;
        step->kind = GR_FONT_STEP_MARKER;
        step->x = 0;
        step->width = 0;
        return true;
    }
    if (!IGrFontFindGlyph(m_font, ch, &step->glyph)) {
        const uint32_t space = m_font->m_spaceWidth;
        step->kind = GR_FONT_STEP_BLANK;
        step->x = FontKernPenMissing(&m_pen, space);
        step->width = step->x + space;
        m_previousKerned = true;
        return true;
    }
    const FontInkProfile& profile = step->glyph.entry->profile;
    const bool kerned = profile.valid != 0;
    step->kind = GR_FONT_STEP_GLYPH;
    // "__" is an escaped '_', drawn as it is: only another glyph after a
    // marker is underlined.
    step->underlined = afterMarker && ch != CHAR_MNEMONIC;
    // Forced: a glyph without ink profile goes past the ink of every quarter,
    // not only the top one, which a lower-case letter before it leaves empty.
    step->x = FontKernPenPlace(&m_pen, profile, (kerned && !m_previousKerned) ? m_gap : 0, true);
    step->width = FontKernPenAdvance(&m_pen, profile, kerned ? m_gap : m_boldExtra);
    m_previousKerned = kerned;
    return true;
}

uint32_t IGrFontLayout(CIGrFont* font, const char16_t text[], uint32_t length, uint32_t widthLimit,
                       uint32_t flags, uint32_t* chars) {
    uint32_t width = 0;
    uint32_t count = 0;
    // A range read during the walk changes the derived metrics: the walk
    // starts again over metrics that every later layout will see too.
    for (uint32_t pass = 0; pass < LAYOUT_PASSES; ++pass) {
        if (font->m_dirty)
            IGrFontUpdate(font);
        width = 0;
        count = 0;
        CIGrFontWalk walk(font, text, length, flags);
        IGrFontStep step;
        while (walk.Next(&step)) {
            if (step.kind == GR_FONT_STEP_MARKER) {
                ++count;
                continue;
            }
            if (step.width > widthLimit)
                break;
            width = step.width;
            ++count;
        }
        if (!font->m_dirty)
            break;
    }
    if (chars)
        *chars = count;
    return width;
}

void GrFontMeasureText(HGrFont font, const char16_t text[], uint32_t length, float maxWidth, float height,
                       uint32_t flags, uint32_t* chars, float* width) {
    CIGrFont* const fontPtr = IGrFontFromHandle(font);
    ASSERTMSG(fontPtr, "fontPtr");
    ASSERTMSG(text, "text");
    ASSERTMSG(height > 0, "height > 0");
    ASSERTMSG(chars || width, "chars || width");
    const float cellHeight = (float)fontPtr->m_cellSize.y;
    const float limit = (cellHeight * maxWidth + height * 0.5f) / height;
    // No limit past 32 bits; a negative width lets nothing fit.
    uint32_t widthLimit = UINT32_MAX;
    if (!(limit >= 0.0f))
        widthLimit = 0;
    else if (limit < 4294967296.0f)
        widthLimit = (uint32_t)limit;
    const uint32_t laidOut = IGrFontLayout(fontPtr, text, length, widthLimit, flags, chars);
    if (width)
        *width = (float)laidOut * height / cellHeight;
}

// ---------------------------------------------------------------------------
// Band rendering

namespace {

// Draws coverage 255 over columns [fromColumn, toColumn) of a row; the row
// counts as drawn.
void FillRow(uint8_t coverage[], uint32_t pitch, int32_t row, int32_t fromColumn, int32_t toColumn,
             int32_t* highest, int32_t* lowest) {
    if (fromColumn >= toColumn)
        return;
    for (int32_t column = fromColumn; column < toColumn; ++column)
        coverage[(uint32_t)row * pitch + (uint32_t)column] = 255;
    *highest = Min(*highest, row);
    *lowest = Max(*lowest, row);
}

} // namespace

void IGrFontRenderBand(CIGrFont* font, const char16_t text[], uint32_t length, uint32_t flags,
                       uint32_t textWidth, const FontRect& bandClip, uint8_t coverage[], uint32_t pitch,
                       int32_t* highest, int32_t* lowest) {
    const int32_t rows = bandClip.bottom - bandClip.top;
    if (rows <= 0)
        return;
    // The band's columns that show the text (its border columns may lie
    // outside it).
    const int32_t firstColumn = bandClip.left < 0 ? -bandClip.left : 0;
    const int32_t endColumn = bandClip.right - bandClip.left;
    const int32_t textEndColumn = Min<int32_t>(endColumn, (int32_t)textWidth - bandClip.left);
    const int32_t lastRow = rows - 1;

    // The glyphs' rows alone place the strike line.
    int32_t glyphTop = INT32_MAX, glyphBottom = INT32_MIN;
    CIGrFontWalk walk(font, text, length, flags);
    IGrFontStep step;
    while (walk.Next(&step)) {
        if (step.kind != GR_FONT_STEP_GLYPH)
            continue;
        const int32_t x = (int32_t)step.x;
        if (x >= bandClip.right)
            break;
        const IGrFontGlyph& glyph = step.glyph;
        FontGlyphHeader header;
        if (!FontGlyphReadHeader(glyph.data, glyph.dataBytes, glyph.entry->offset, &header))
            continue;
        const int32_t glyphEnd = x + (int32_t)header.width;
        if (glyphEnd <= bandClip.left)
            continue;
        const FontCellRect rect = {bandClip.left - x, bandClip.top, bandClip.right - x, bandClip.bottom};
        FontGlyphBlit(*glyph.entry, glyph.data, glyph.dataBytes, coverage, pitch, rect);
        const int32_t top = Max<int32_t>((int32_t)header.topOffset, bandClip.top) - bandClip.top;
        const int32_t bottom =
            Min<int32_t>((int32_t)(header.topOffset + header.height), bandClip.bottom) - bandClip.top - 1;
        if (top <= bottom) {
            glyphTop = Min(glyphTop, top);
            glyphBottom = Max(glyphBottom, bottom);
        }
        if (step.underlined) {
            const int32_t from = Max(firstColumn, x - bandClip.left);
            const int32_t to = Min(endColumn, glyphEnd - bandClip.left);
            FillRow(coverage, pitch, lastRow, from, to, highest, lowest);
        }
    }
    if (glyphTop <= glyphBottom) {
        *highest = Min(*highest, glyphTop);
        *lowest = Max(*lowest, glyphBottom);
        if (flags & GR_FONT_TEXT_STRIKE)
            FillRow(coverage, pitch, (glyphTop + glyphBottom) / 2, firstColumn, textEndColumn, highest,
                    lowest);
    }
    if (flags & GR_FONT_TEXT_UNDERLINE)
        FillRow(coverage, pitch, lastRow, firstColumn, textEndColumn, highest, lowest);
}
