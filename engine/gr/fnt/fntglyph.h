// Glyph storage and kerning: the run-length glyph records of font data, the
// glyph table of a font range, the ink profiles and the kerning pen that
// place glyphs next to each other, the blit of a glyph's intensities into a
// text image and the intensity histogram that picks a font's levels.
//
// A glyph record is a stream of 4-bit units, the low nibble of each byte
// first: the top offset (cell rows above the glyph), width - 1 and height - 1
// as small numbers (n below 8, else (n & 7) | next << 3), the run type (0, 1
// or 15), then spans row by row until width x height pixels are covered.
// Types 0 and 15 alternate runs of intensity 0 and 255 (type 0 starting with
// 0); type 1 spans start with a level nibble k of FONT_RLE_LEVELS, followed by
// a run length for k 0 and 15 and covering one pixel otherwise. A run length
// is nibble n for n + 1; for n 15 every following nibble up to and including
// the first that is not 15 is added to 16 (16 is 15 0, 31 is 15 15 0). A
// record ends on the byte that holds its last nibble; the next one starts on
// the byte after it.
//
// Font data come from files: nothing here reads past the data's end. A
// record that runs past it, has another run type, or a span longer than the
// pixels left fails cleanly: FontGlyphRecordLength gives 0 (the loader's
// check), the reader reports Failed(), and the drawing calls stop where the
// data went wrong. Records that passed FontGlyphRecordLength read in full.
//
// Not thread-safe: a font's tables belong to the rendering thread.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/coord.h"

#include <cstddef>
#include <cstdint>

// Intensity of each type-1 level nibble.
constexpr uint8_t FONT_RLE_LEVELS[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                         198, 206, 214, 222, 231, 239, 247, 255};
// Run types.
constexpr uint32_t FONT_RLE_TWO_LEVEL = 0x0;     // runs of 0 and 255, starting with 0
constexpr uint32_t FONT_RLE_LEVELED = 0x1;       // level spans
constexpr uint32_t FONT_RLE_TWO_LEVEL_INK = 0xF; // runs of 255 and 0, starting with 255
// Small numbers (top offset, width - 1, height - 1) hold 0 to 127.
constexpr uint32_t FONT_GLYPH_MAX_NUMBER = 127;
// Quarters of the cell's height that ink profiles and the pen keep apart.
constexpr uint32_t FONT_QUARTERS = 4;
// The first home-slot mask of a glyph table: 2048 home slots.
constexpr uint32_t FONT_GLYPH_TABLE_MASK = 2047;
constexpr uint32_t FONT_GLYPH_TABLE_CHUNK = 4;
// Skip to the end of the record.
constexpr uint32_t FONT_RLE_SKIP_ALL = 0xFFFFFFFFu;

// The header of a glyph record.
struct FontGlyphHeader {
    uint32_t topOffset; // rows of the cell above the glyph
    uint32_t width;     // 1 to 128
    uint32_t height;    // 1 to 128
};

// Where the ink of a glyph lies in each quarter of the cell's height:
// columns of the glyph, first[q] .. first[q] + width[q] - 1.
struct FontInkProfile {
    uint32_t first[FONT_QUARTERS];
    uint32_t width[FONT_QUARTERS]; // 0: no ink in that quarter
    uint32_t valid;                // 0 for the "none" profile
};

// A glyph of a font range.
struct FontGlyphEntry {
    uint32_t offset; // of its record in the glyph data block
    FontInkProfile profile;
    uint32_t dataBlockIndex; // the font's glyph data block (its range)
};

// The kerning pen: where the next glyph goes and how far the ink reached in
// each quarter of the cell.
struct FontKernPen {
    uint32_t x;
    uint32_t edge[FONT_QUARTERS];
};

// A rectangle of cell coordinates, exclusive upper ends.
struct FontCellRect {
    int32_t x0, y0, x1, y1;
};

// The built-in default font.
struct FontDefaultData {
    char16_t firstChar;
    const uint8_t* data; // the records of consecutive characters
    uint32_t bytes;
    Coord2u cellSize;
};

// Reads one record's pixels span by span. Every read is bounded by the
// data's end; bad data make the reader fail (sticky) and read no further.
class CFontRleReader {
public:
    // Reads the header, the type and the first span of the record at offset.
    // False when they are not all there, the type is not 0, 1 or 15, or the
    // first span is longer than the glyph.
    bool Open(const uint8_t data[], size_t dataBytes, size_t offset);
    // Reads the header alone; false when the data end first.
    bool OpenHeader(const uint8_t data[], size_t dataBytes, size_t offset);

    // One pixel's intensity; false at the record's end or when the data fail.
    bool ReadPixel(uint8_t* intensity);
    // The rest of the current span, then the next span is read; false at the
    // record's end or when the data fail.
    bool ReadSpan(uint8_t* intensity, uint32_t* length);
    // Consumes count pixels across spans (FONT_RLE_SKIP_ALL: all that are
    // left, true unless the data fail); false when the record ends first.
    bool Skip(uint32_t count);

    bool Failed() const { return m_failed; }
    // Pixels not read yet.
    uint32_t Remaining() const { return m_remaining; }
    const FontGlyphHeader& Header() const { return m_header; }
    uint32_t RleType() const { return m_rleType; }
    // The offset of the byte just past the record: valid once every pixel
    // was read (asserts "!m_remaining").
    size_t End() const;

private:
    uint32_t ReadNibble();
    uint32_t ReadNumber();
    uint32_t ReadRunLength();
    // Reads the next span; false (and failed) when it does not fit.
    bool ReadNextSpan();
    void Consume(uint32_t count);

    CByteReader m_data;
    uint32_t m_heldNibble = 0; // the high nibble of the last byte read
    bool m_holding = false;    // whether m_heldNibble is still unread
    bool m_failed = true;
    FontGlyphHeader m_header = {};
    uint32_t m_rleType = 0;
    uint32_t m_remaining = 0;
    uint32_t m_spanCount = 0;
    uint8_t m_spanIntensity = 0;
};

// The glyphs of a range by character: home slot character & mask, collisions
// chained through slots appended at the end, the newest glyph of a chain in
// its home slot.
class CFontGlyphTable {
public:
    CFontGlyphTable();

    // The mask for count glyphs: count - 1 for a power of two, else the next
    // power of two above count, minus 1. Only before the first insert.
    void SetCapacity(uint32_t count);
    // Asserts "ch" (character 0 has no glyph).
    void Insert(char16_t ch, const FontGlyphEntry& entry);
    // Null for character 0, an empty table or a character without glyph.
    FontGlyphEntry* Find(char16_t ch);
    const FontGlyphEntry* Find(char16_t ch) const;
    // The glyph of the first used slot after after's (from the first slot
    // when after is null) and its character; null at the end.
    const FontGlyphEntry* Next(const FontGlyphEntry* after, char16_t* ch) const;
    // Drops every glyph; the mask stays.
    void Clear();

    uint32_t Mask() const { return m_mask; }

private:
    struct Slot {
        FontGlyphEntry entry; // first: an entry pointer is its slot's
        char16_t ch;
        uint32_t next; // 0: end of the chain
    };
    uint32_t FindSlot(char16_t ch) const;

    TArray<Slot> m_slots;
    uint32_t m_mask;
};

// Intensity counts of a range's glyph data.
class CFontHistogram {
public:
    // Counts every pixel of the records from data[0] to the data's end. False
    // when a record fails (the pixels read before it stay counted).
    bool Build(const uint8_t data[], size_t dataBytes);
    // The most frequent intensity in first..last, the lowest on ties;
    // asserts "first <= last".
    uint8_t Mode(uint32_t first, uint32_t last) const;
    // The intensity below which percent of the pixels in first..last lie;
    // asserts "first <= last".
    uint8_t Percentile(uint32_t first, uint32_t last, uint32_t percent) const;

    uint32_t Count(uint32_t intensity) const { return m_counts[intensity]; }
    void SetCount(uint32_t intensity, uint32_t count) { m_counts[intensity] = count; }

private:
    uint32_t m_counts[256] = {};
};

// Records ---------------------------------------------------------------------

// The header of the record at offset; false when the data end first.
bool FontGlyphReadHeader(const uint8_t data[], size_t dataBytes, size_t offset, FontGlyphHeader* header);
// Reads the record at offset to its end and gives its length in bytes, or 0
// when the record is bad (past the data's end, another run type, a span
// longer than the glyph). Stores offset and dataBlockIndex in entry (when
// given) and gives it the "none" ink profile of its width.
uint32_t FontGlyphRecordLength(FontGlyphEntry* entry, const uint8_t data[], size_t dataBytes, uint32_t offset,
                               uint32_t dataBlockIndex);
// The glyph's width and height; 0 x 0 when its header is not in the data.
Coord2u FontGlyphDims(const FontGlyphEntry& entry, const uint8_t data[], size_t dataBytes);
// Draws the glyph's pixels that lie in rect (cell coordinates; the glyph's
// pixel (c, r) is the cell's (c, topOffset + r)) into dst, whose first byte
// is the cell's (rect.x0, rect.y0), keeping the larger intensity at each
// pixel so that kerned glyphs merge. Writes nothing outside the rectangle.
void FontGlyphBlit(const FontGlyphEntry& entry, const uint8_t data[], size_t dataBytes, uint8_t dst[],
                   uint32_t dstPitch, const FontCellRect& rect);

// Ink profiles ------------------------------------------------------------------

// No profile: first 0 and width in every quarter, valid 0.
void FontInkProfileNone(FontInkProfile* profile, uint32_t width);
// The columns of intensity >= threshold per quarter of the cell (cell.y
// rows; rows below the cell count to the last quarter). False, and the
// "none" profile, when the record fails.
bool FontInkProfileBuild(FontInkProfile* profile, const FontGlyphEntry& entry, const uint8_t data[],
                         size_t dataBytes, Coord2u cell, uint32_t threshold);

// The kerning pen -----------------------------------------------------------------

void FontKernPenInit(FontKernPen* pen, uint32_t x);
void FontKernPenClear(FontKernPen* pen);
// A character without glyph: moves everything past the furthest edge by
// advance and gives that edge, the missing glyph's position.
uint32_t FontKernPenMissing(FontKernPen* pen, uint32_t advance);
// The position of the next glyph: as close as its ink profile lets it come
// to the ink before it (with a valid profile or force), else after the
// first quarter's edge; spacing apart.
uint32_t FontKernPenPlace(FontKernPen* pen, const FontInkProfile& profile, uint32_t spacing, bool force);
// Moves the edges past the glyph just placed; gives the furthest of them.
uint32_t FontKernPenAdvance(FontKernPen* pen, const FontInkProfile& profile, uint32_t spacing);

// The built-in default font ---------------------------------------------------------

// Characters 33 to 126 in a cell of 18 x 21, made from a TrueType font when
// the program is built.
FontDefaultData FontGetDefaultData();
