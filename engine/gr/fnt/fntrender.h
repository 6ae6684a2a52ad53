// The glyph renderer: colour ramps, effect converters, text bands and their
// quads.
//
// A text run is drawn as one 8-bit intensity image (the glyphs' coverage),
// cut into bands that fit the glyph pages, converted band by band into
// texture pixels through a colour ramp and an effect, and drawn as one
// textured quad per band.
//
// Colour ramps turn an intensity (0-255) into a pixel of the target format:
// one normal table and sixteen "blended black" tables that hold the glyph
// pixel already blended over a black layer of growing alpha, so shadows and
// glows cost one lookup per pixel. Ramps are cached by (format, colour,
// ranges); the device ages them once per frame and frees those unused for
// FONT_RAMP_MAX_AGE frames.
//
// Converters are static objects registered before main, keyed by (bytes per
// pixel, effect bits). FontConvert finds one and runs it over every mip level
// of a band.
//
// Everything here runs on the thread that renders text (the interactive
// one): the ramp cache takes no lock.
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/hash.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Colour ramps

// Rows of a glyph page, and the largest band.
constexpr uint32_t FONT_MAX_CY = 256;

// Offsets into a ramp: the normal table (one entry per intensity), then
// FONT_RAMP_GROUPS tables of the glyph over black, group g at
// FONT_RAMP_BLENDED_BLACK + FONT_RAMP_GROUP_ENTRIES * g.
constexpr uint32_t FONT_RAMP_NORMAL = 0;
constexpr uint32_t FONT_RAMP_BLENDED_BLACK = 256;
constexpr uint32_t FONT_RAMP_GROUP_ENTRIES = 256;
constexpr uint32_t FONT_RAMP_GROUPS = 16;
constexpr uint32_t FONT_RAMP_ENTRIES = FONT_RAMP_BLENDED_BLACK + FONT_RAMP_GROUPS * FONT_RAMP_GROUP_ENTRIES;

// A ramp whose age reaches this many aging passes is freed: 6000 frames
// without use.
constexpr uint32_t FONT_RAMP_MAX_AGE = 6001;

// Two intensity levels bounding a transition.
struct FontLevelRange {
    uint8_t start;
    uint8_t end;
};

// Converts an ARGB 8888 colour into a pixel value of the given format; a
// format narrower than 32 bits uses the low bytes.
using FontColorConverter = uint32_t (*)(uint32_t format, uint32_t argb);

// The ramp for the target format, the ARGB 8888 colour, the alpha range
// (alpha rises from 0 after alphaRange.start to the colour's alpha at
// alphaRange.end) and the bright range (below brightRange.start the colour
// darkens, above it brightens up to brightRange.end; start is at least 1).
// Built on first use through the colour converter and cached; each call
// makes it young again. Returns FONT_RAMP_ENTRIES entries, valid until the
// ramp is aged out or freed.
const uint32_t* FontGetRamp(uint32_t format, uint32_t color, const FontLevelRange& alphaRange,
                            const FontLevelRange& brightRange);

// Installs the pixel converter every ramp is built through; ramps already
// cached keep their entries.
void FontSetColorConverter(FontColorConverter converter);

// freeAll 0: one aging pass (once per frame), freeing each ramp that reaches
// FONT_RAMP_MAX_AGE; freeAll 1: frees every ramp (the last device is gone).
void FontAgeRamps(uint32_t freeAll);

// Ramps in the cache.
uint32_t FontGetRampCount();

// ---------------------------------------------------------------------------
// Effect converters

// Effect bits of a converter key. 0x2 is not an effect (the mnemonic flag of
// the text flags): FontConvert masks with FONT_EFFECT_MASK.
enum : uint32_t {
    FONT_EFFECT_NONE = 0x00,
    FONT_EFFECT_BOLD = 0x01,      // coverage raised to the left neighbour's
    FONT_EFFECT_INVERT = 0x04,    // coverage 255 - i
    FONT_EFFECT_GLOW = 0x08,      // blended black by the 3 x 3 neighbourhood
    FONT_EFFECT_SHADOW = 0x10,    // shadow towards the lower right (from the up-left neighbour)
    FONT_EFFECT_SHADOW_UP = 0x20, // shadow towards the upper left (from the down-right neighbour)
    FONT_EFFECT_WIDE_GLOW = 0x40, // blended black by the 5 x 5 neighbourhood
    FONT_EFFECT_MASK = 0x7D,
};

// The link by which the registry holds a converter (apart, so that the
// registry's node type has a plain layout).
class CFontConverterLink {
public:
    CFontConverterLink(const CFontConverterLink&) = delete;
    CFontConverterLink& operator=(const CFontConverterLink&) = delete;

    bool IsRegistered() const { return m_hashLink.m_linkToFull.IsLinked(); }

protected:
    CFontConverterLink() = default;
    // The link's destructor takes the object out of the registry.
    ~CFontConverterLink() = default;

private:
    friend struct IFontConverterRegistry;
    THashLink m_hashLink;
};

// One conversion of 8-bit intensities into pixels of bytesPerPixel bytes,
// registered by its constructor under (bytes per pixel, effects). Objects are
// static; destroying one takes it out of the registry.
class CFontConverter : public CFontConverterLink {
public:
    // dest: the block's first pixel, destPitch pixels from one row to the
    // next; intensities: dims.x * dims.y bytes, row after row; ramp:
    // FONT_RAMP_ENTRIES entries. Writes dims.x * dims.y pixels.
    virtual void Convert(void* dest, uint32_t destPitch, const uint8_t* intensities, const Coord2u& dims,
                         const uint32_t* ramp) const = 0;

    const uint32_t m_bytesPerPixel; // 1, 2 or 4
    const uint32_t m_effects;

protected:
    CFontConverter(uint32_t bytesPerPixel, uint32_t effects);
    ~CFontConverter() = default;
};

// The converter registered first for (bytesPerPixel, effects), or null.
const CFontConverter* FontConverterFind(uint32_t bytesPerPixel, uint32_t effects);
// Converters registered, a key registered twice counting twice.
uint32_t FontConverterGetCount();

// Converts levelCount mip levels of a band: level l is a block of
// max(1, bandDims.x >> l) x max(1, bandDims.y >> l) intensities at
// srcLevels[l], written to dstLevels[l] at pixel (dstPos.x >> l,
// dstPos.y >> l) with a pitch of max(1, destWidth >> l) pixels. Effects are
// masked with FONT_EFFECT_MASK; a combination without a converter is logged
// and converted without effects.
void FontConvert(void* const dstLevels[], const Coord2u& dstPos, uint32_t destWidth,
                 const uint8_t* const srcLevels[], const Coord2u& bandDims, uint32_t levelCount,
                 uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel);

// ---------------------------------------------------------------------------
// Bands and pages

// A rectangle of the run image in whole columns and rows.
struct FontRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A clip rectangle in drawing units (y grows upwards: top < bottom).
struct FontClipRect {
    float left;
    float top;
    float right;
    float bottom;
};

// The band layout of one text run: the band dims (with mip levels a power of
// two from 4 to 256 on each side), the clipped source rectangle of the run
// image, and one block holding the level pointers and every level's
// intensities (level l: max(1, x >> l) by max(1, y >> l) bytes).
struct FontBand {
    Coord2u m_bandDims = {0, 0};
    FontRect m_rect = {0, 0, 0, 0};
    uint32_t m_levelCount = 0;
    TArray<uint8_t> m_block;
};

// Lays out a run image of size.x x size.y pixels drawn at pos with the given
// height (width height * size.x / size.y), clipped to clip, and allocates the
// band with mip levels.
void FontBandInit(FontBand* band, float height, const Coord2f& pos, const FontClipRect& clip,
                  const Coord2u& size);

// Sizes the band for its rectangle (one border column on each side, one
// border row) and allocates its block: with mipLevels the dims are powers of
// two from 4 to 256 with a full chain of levels, without them at least 4 with
// one level.
void FontBandAlloc(FontBand* band, bool mipLevels);

// Band i of the run: false when there is none. bandDims: the dims of band i
// (the last band's width shrunk to a power of two); bandClip: the source
// columns it covers ([left, right) with one column of overlap on each side)
// and the rows; nextClipLeft: its last column, where the next band starts.
// At least one output must be given.
bool FontBandGet(const FontBand& band, uint32_t i, Coord2u* bandDims, FontRect* bandClip,
                 int32_t* nextClipLeft);

// Bands of the run (FontBandGet finds bands 0 to count - 1).
uint32_t FontBandGetCount(const FontBand& band);

// The glyph page of band i and its top-left pixel there.
void FontBandPosition(const FontBand& band, uint32_t i, uint32_t* page, Coord2u* pos);

// The pages the bands take: their count, the dims of every page but the last
// (256 x 256 when there are two or more), the last page's dims, and the mip
// levels of the pages and of the last page.
void FontBandPageLayout(const FontBand& band, uint32_t* pageCount, Coord2u* pageDims, Coord2u* lastPageDims,
                        uint32_t* levels, uint32_t* lastPageLevels);

// Zeroes dims.x * dims.y intensities of level 0 and returns them.
uint8_t* FontBandClear(FontBand* band, const Coord2u& dims);

// Level pointers (FontBandGetLevelCount of them), the band dims, the source
// rectangle.
uint8_t* const* FontBandGetLevels(const FontBand& band);
uint32_t FontBandGetLevelCount(const FontBand& band);
const Coord2u& FontBandGetDims(const FontBand& band);
const FontRect& FontBandGetRect(const FontBand& band);

// ---------------------------------------------------------------------------
// Quads

// One vertex of a band's quad: position and page texture coordinates.
struct FontQuadVertex {
    float x;
    float y;
    float z;
    float u;
    float v;
};
static_assert(sizeof(FontQuadVertex) == 20, "a glyph vertex is five floats");

// Builds one quad per band for a run image of imageDims drawn at the given
// height from origin, clipped below clipMin: 4 vertices (top-left, top-right,
// bottom-left, bottom-right) and 6 indices per band, indices counted from the
// first vertex of the band's page. pageVertexCounts gets pageCount + 1
// entries: page p owns vertices [pageVertexCounts[p], pageVertexCounts[p + 1]).
void FontBuildQuads(float height, const Coord3f& origin, const Coord2f& clipMin, const Coord2u& imageDims,
                    const FontBand& band, uint32_t bandCount, TArray<FontQuadVertex>* vertices,
                    TArray<uint16_t>* indices, TArray<uint32_t>* pageVertexCounts);
