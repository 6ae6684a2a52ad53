// Fonts inside the graphics layer: the font and range records, glyph
// lookup, range loading, the font update, the layout walk shared by
// measuring and drawing, band rendering, the glyph pages and text models.
#pragma once

#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/fnt/fntrender.h"
#include "engine/gr/fnt/grfont.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

class CIGrModel;
class CIGrTexture;

// Range states.
enum : uint32_t {
    GR_FONT_RANGE_LOADED = 0,
    GR_FONT_RANGE_FAILED = 1,   // never tried again
    GR_FONT_RANGE_PENDING = 2,  // added, not read yet
    GR_FONT_RANGE_BUILT_IN = 3, // data compiled into the program; never unloaded
    GR_FONT_RANGE_UNLOADED = 4, // dropped unused; read again on the next lookup
};

// Font flags: the values IGrFontUpdate derives from the glyphs and the cell.
enum : uint32_t {
    GR_FONT_DERIVE_L0 = 0x1,           // L0 = 0
    GR_FONT_DERIVE_L1 = 0x2,           // L1 from the 90th percentile below L2
    GR_FONT_DERIVE_L2 = 0x4,           // L2 from the median
    GR_FONT_DERIVE_L3 = 0x8,           // L3 from the 95th percentile above L2
    GR_FONT_DERIVE_SPACING = 0x10,     // (cell height + 23) / 24
    GR_FONT_DERIVE_SPACE_WIDTH = 0x20, // (cell height + 3) / 4
    GR_FONT_DERIVE_LEVELS = 0xF,
    GR_FONT_DERIVE_CELL = 0x30,
    GR_FONT_DERIVE_ALL = 0xFFFFFFFF,
};

// Glyph pages: sheets of this side in ARGB 4444 without mip levels.
constexpr uint32_t GR_FONT_PAGE_SIZE = 256;

// The layer a text model draws on.
constexpr int GR_FONT_MODEL_LAYER = 6;

// A block of consecutive characters [first, end) and the glyphs of its file.
struct CIGrFontRange {
    bool Holds(uint32_t ch) const { return ch >= first && ch < end; }
    bool HasData() const { return state == GR_FONT_RANGE_LOADED || state == GR_FONT_RANGE_BUILT_IN; }

    uint32_t state = GR_FONT_RANGE_PENDING;
    TArray<char16_t> fileName; // terminated; empty for a built-in range
    uint32_t first = 0;
    uint32_t lastUse = 0; // frame time of the last lookup that reached it
    uint32_t end = 0;
    TArray<uint8_t> data; // the file's bytes
    CFontGlyphTable glyphs;
};

class CIGrFont : public CRefObject {
public:
    CIGrFont(const Coord2u& cellSize, uint32_t flags);
    ~CIGrFont() override;

    // The derived values wait for the next layout.
    bool m_dirty = true;
    uint32_t m_serial;
    CIGrFontRange* m_current = nullptr;
    CIGrFontRange* m_previous = nullptr;
    Coord2u m_cellSize;
    uint32_t m_flags;
    uint8_t m_levels[4] = {0, 255, 255, 255}; // L0 .. L3
    uint32_t m_spacing = 0;
    uint32_t m_spaceWidth = 0;
    uint8_t m_middleLevel = 127;
    TArray<CIGrFontRange*> m_ranges{4};
};

// A glyph found for a character, with the data it reads from.
struct IGrFontGlyph {
    const FontGlyphEntry* entry;
    const uint8_t* data;
    uint32_t dataBytes;
};

CIGrFont* IGrFontFromHandle(HGrFont font);

// The glyph of ch, loading or stamping the range that holds it; false for
// the space, characters of no range and characters without record.
bool IGrFontFindGlyph(CIGrFont* font, uint32_t ch, IGrFontGlyph* glyph);
// Reads a pending or unloaded range's file; stamps the range's last use.
void IGrFontLoadRange(CIGrFont* font, CIGrFontRange* range);
// A built-in range of the records in data (copied) from first on.
void IGrFontAddDataRange(CIGrFont* font, uint32_t first, const uint8_t data[], uint32_t bytes);
// Derives levels, spacing, space width and every glyph's ink profile.
void IGrFontUpdate(CIGrFont* font);
// The frame time that stamps range use.
uint32_t IGrFontGetFrameTime();

// ---------------------------------------------------------------------------
// The layout walk: one step per character, as measuring and drawing see it.

enum : uint32_t {
    GR_FONT_STEP_MARKER, // a mnemonic '_': counted, not drawn
    GR_FONT_STEP_GLYPH,  // a glyph placed at x
    GR_FONT_STEP_BLANK,  // a space or a character without glyph
};

struct IGrFontStep {
    uint32_t kind;
    uint32_t x;         // where a glyph is drawn
    uint32_t width;     // the text's width after this character
    bool underlined;    // the glyph follows a mnemonic marker
    IGrFontGlyph glyph; // GR_FONT_STEP_GLYPH only
};

class CIGrFontWalk {
public:
    // The font must be up to date (IGrFontUpdate).
    CIGrFontWalk(CIGrFont* font, const char16_t text[], uint32_t length, uint32_t flags);
    // The next character; false at the end or at a 0 character.
    bool Next(IGrFontStep* step);

private:
    CIGrFont* m_font;
    const char16_t* m_text;
    uint32_t m_length;
    uint32_t m_index = 0;
    bool m_mnemonic;
    uint32_t m_gap;
    uint32_t m_boldExtra;
    FontKernPen m_pen;
    bool m_previousKerned = true;
    bool m_afterMarker = false;
};

// Lays text out within widthLimit font pixels: the width in font pixels,
// *chars (when given) the characters that fit. Updates the font first and
// again when the walk loaded a range, so that every glyph is measured with
// its derived metrics.
uint32_t IGrFontLayout(CIGrFont* font, const char16_t text[], uint32_t length, uint32_t widthLimit,
                       uint32_t flags, uint32_t* chars);

// Draws the characters falling into the band's source columns and rows
// (bandClip, of the run image) into its coverage (pitch bytes a row, the
// band's (0, 0) at the clip's top left). *highest and *lowest get the
// smallest and largest row drawn, or stay as they are when none is.
void IGrFontRenderBand(CIGrFont* font, const char16_t text[], uint32_t length, uint32_t flags,
                       uint32_t textWidth, const FontRect& bandClip, uint8_t coverage[], uint32_t pitch,
                       int32_t* highest, int32_t* lowest);

// ---------------------------------------------------------------------------
// Glyph pages and text models

// Joins and leaves the pages' users; the last one to leave destroys them.
void IGrFontPagesAddRef();
void IGrFontPagesRelease();
// Places an image of dims (ARGB 4444, one level) on a page with room,
// appending a page when none has. The texture (one reference for the
// caller) shows the page and keeps the rectangle {left, top, right,
// bottom} until it dies.
CIGrTexture* IGrFontPagesAlloc(const Coord2u& dims, void* const bits[], uint32_t rect[4]);
uint32_t IGrFontPagesGetCount();

// The text model of GrFontCreateModel, one reference for the caller; null
// when no band is left to draw.
CIGrModel* IGrFontBuildText(CIGrFont* font, const char16_t text[], uint32_t length, float height,
                            const float origin[2], const float clip[4], uint32_t color, uint32_t flags);

// Tests: a font's range of that index.
const CIGrFontRange* IGrFontGetRange(HGrFont font, uint32_t index);
