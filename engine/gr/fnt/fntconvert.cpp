// Effect converters of the glyph renderer: their registry, the sixteen
// converters the renderer ships and FontConvert.
//
// Every converter maps each intensity to one ramp entry; the effects only
// choose which entry. Effects that darken around the glyph (glows, shadows)
// pick the pixel's own intensity in one of the blended-black groups, chosen
// by the coverage around it, so nothing is blended per pixel.

#include "engine/gr/fnt/fntrender.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <cstddef>

// The registry: (bytes per pixel, effects) -> converter. A friend of
// CFontConverter, for its link.
struct IFontConverterRegistry {
    static THash<CFontConverterLink>& Table() {
        // Built by the first converter that registers, so the order of static
        // initialisers across files does not matter, and destroyed after the
        // last one.
        static THash<CFontConverterLink> s_table(offsetof(CFontConverterLink, m_hashLink));
        return s_table;
    }
    static void Insert(CFontConverter* converter, uint32_t hash) { Table().Insert(converter, hash); }
};

namespace {

uint32_t IConverterHash(uint32_t bytesPerPixel, uint32_t effects) {
    return (effects << 2) ^ bytesPerPixel;
}

uint32_t IMax1(uint32_t value) {
    return value ? value : 1;
}

// ---------------------------------------------------------------------------
// Entry choices: the ramp entry of the pixel at (x, y) of a block of dims.

uint32_t IBlendedEntry(uint32_t group, uint32_t intensity) {
    return FONT_RAMP_BLENDED_BLACK + FONT_RAMP_GROUP_ENTRIES * group + intensity;
}

uint32_t IEntryPlain(const uint8_t* src, uint32_t x, uint32_t y, const Coord2u& dims) {
    return src[y * dims.x + x];
}

// Bold spreads coverage one column to the right; rows do not wrap.
uint32_t IEntryBold(const uint8_t* src, uint32_t x, uint32_t y, const Coord2u& dims) {
    const uint32_t intensity = src[y * dims.x + x];
    if (!x)
        return intensity;
    const uint32_t left = src[y * dims.x + x - 1];
    return left && left >= intensity ? left : intensity;
}

uint32_t IEntryInvert(const uint8_t* src, uint32_t x, uint32_t y, const Coord2u& dims) {
    return 255 - src[y * dims.x + x];
}

// The glows choose by the sum of the box around the pixel (clipped to the
// block); the sums are kept by IConvertBox below.
uint32_t IPickGlow(uint32_t sum, uint32_t intensity) {
    if (sum >= 512)
        return IBlendedEntry(FONT_RAMP_GROUPS - 1, intensity);
    if (sum > 1)
        return IBlendedEntry(sum / 32, intensity);
    return intensity;
}

uint32_t IPickWideGlow(uint32_t sum, uint32_t intensity) {
    const uint32_t spread = sum / 12;
    if (spread >= 256)
        return IBlendedEntry(FONT_RAMP_GROUPS - 1, intensity);
    if (spread > 0)
        return IBlendedEntry(sum / 192, intensity);
    return intensity;
}

uint32_t IEntryShade(uint32_t intensity, uint32_t neighbour) {
    return neighbour ? IBlendedEntry(neighbour / 16, intensity) : intensity;
}

// The shadow falls to the lower right: a pixel is shaded by the one up-left.
uint32_t IEntryShadow(const uint8_t* src, uint32_t x, uint32_t y, const Coord2u& dims) {
    const uint32_t neighbour = x && y ? src[(y - 1) * dims.x + x - 1] : 0;
    return IEntryShade(src[y * dims.x + x], neighbour);
}

uint32_t IEntryShadowUp(const uint8_t* src, uint32_t x, uint32_t y, const Coord2u& dims) {
    const bool inside = x + 1 < dims.x && y + 1 < dims.y;
    const uint32_t neighbour = inside ? src[(y + 1) * dims.x + x + 1] : 0;
    return IEntryShade(src[y * dims.x + x], neighbour);
}

// ---------------------------------------------------------------------------
// The converters

using EntryProc = uint32_t (*)(const uint8_t* src, uint32_t x, uint32_t y, const Coord2u& dims);
using ConvertProc = void (*)(void* dest, uint32_t destPitch, const uint8_t* src, const Coord2u& dims,
                             const uint32_t* ramp);

// A narrower pixel keeps the low bytes of its ramp entry.
template <class Pixel, EntryProc Entry>
void IConvert(void* dest, uint32_t destPitch, const uint8_t* src, const Coord2u& dims, const uint32_t* ramp) {
    for (uint32_t y = 0; y < dims.y; ++y) {
        Pixel* const row = (Pixel*)dest + (size_t)y * destPitch;
        for (uint32_t x = 0; x < dims.x; ++x)
            row[x] = (Pixel)ramp[Entry(src, x, y, dims)];
    }
}

using PickProc = uint32_t (*)(uint32_t sum, uint32_t intensity);

// The box sums slide instead of being summed afresh at every pixel: each
// column's sum over the window's rows is updated as the row moves down, and
// the window's sum across those columns as the pixel moves right. That keeps
// the wide glow to a few additions per pixel instead of 25.
template <class Pixel, uint32_t Radius, PickProc Pick>
void IConvertBox(void* dest, uint32_t destPitch, const uint8_t* src, const Coord2u& dims,
                 const uint32_t* ramp) {
    if (!dims.x || !dims.y)
        return;
    TArray<uint32_t> columnSums;
    columnSums.SetCount(dims.x);
    for (uint32_t& sum : columnSums)
        sum = 0;
    for (uint32_t row = 0; row <= Radius && row < dims.y; ++row) {
        for (uint32_t x = 0; x < dims.x; ++x)
            columnSums[x] += src[(size_t)row * dims.x + x];
    }
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* const line = src + (size_t)y * dims.x;
        Pixel* const out = (Pixel*)dest + (size_t)y * destPitch;
        uint32_t sum = 0;
        for (uint32_t x = 0; x <= Radius && x < dims.x; ++x)
            sum += columnSums[x];
        for (uint32_t x = 0; x < dims.x; ++x) {
            out[x] = (Pixel)ramp[Pick(sum, line[x])];
            if (x + Radius + 1 < dims.x)
                sum += columnSums[x + Radius + 1];
            if (x >= Radius)
                sum -= columnSums[x - Radius];
        }
        // Move the window's rows down by one.
        if (y + Radius + 1 < dims.y) {
            const uint8_t* const entering = src + (size_t)(y + Radius + 1) * dims.x;
            for (uint32_t x = 0; x < dims.x; ++x)
                columnSums[x] += entering[x];
        }
        if (y >= Radius) {
            const uint8_t* const leaving = src + (size_t)(y - Radius) * dims.x;
            for (uint32_t x = 0; x < dims.x; ++x)
                columnSums[x] -= leaving[x];
        }
    }
}

class CIFontConverter : public CFontConverter {
public:
    CIFontConverter(uint32_t bytesPerPixel, uint32_t effects, ConvertProc proc)
        : CFontConverter(bytesPerPixel, effects), m_proc(proc) {}

    void Convert(void* dest, uint32_t destPitch, const uint8_t* intensities, const Coord2u& dims,
                 const uint32_t* ramp) const override {
        m_proc(dest, destPitch, intensities, dims, ramp);
    }

private:
    const ConvertProc m_proc;
};

// The 4-byte plain, inverted and shadow converters register twice; the
// first registered answers every lookup.
CIFontConverter s_plain1(1, FONT_EFFECT_NONE, IConvert<uint8_t, IEntryPlain>);
CIFontConverter s_plain2(2, FONT_EFFECT_NONE, IConvert<uint16_t, IEntryPlain>);
CIFontConverter s_plain4(4, FONT_EFFECT_NONE, IConvert<uint32_t, IEntryPlain>);
CIFontConverter s_plain4Again(4, FONT_EFFECT_NONE, IConvert<uint32_t, IEntryPlain>);
CIFontConverter s_bold2(2, FONT_EFFECT_BOLD, IConvert<uint16_t, IEntryBold>);
CIFontConverter s_invert1(1, FONT_EFFECT_INVERT, IConvert<uint8_t, IEntryInvert>);
CIFontConverter s_invert2(2, FONT_EFFECT_INVERT, IConvert<uint16_t, IEntryInvert>);
CIFontConverter s_invert4(4, FONT_EFFECT_INVERT, IConvert<uint32_t, IEntryInvert>);
CIFontConverter s_invert4Again(4, FONT_EFFECT_INVERT, IConvert<uint32_t, IEntryInvert>);
CIFontConverter s_glow2(2, FONT_EFFECT_GLOW, IConvertBox<uint16_t, 1, IPickGlow>);
CIFontConverter s_shadow1(1, FONT_EFFECT_SHADOW, IConvert<uint8_t, IEntryShadow>);
CIFontConverter s_shadow2(2, FONT_EFFECT_SHADOW, IConvert<uint16_t, IEntryShadow>);
CIFontConverter s_shadow4(4, FONT_EFFECT_SHADOW, IConvert<uint32_t, IEntryShadow>);
CIFontConverter s_shadow4Again(4, FONT_EFFECT_SHADOW, IConvert<uint32_t, IEntryShadow>);
CIFontConverter s_shadowUp2(2, FONT_EFFECT_SHADOW_UP, IConvert<uint16_t, IEntryShadowUp>);
CIFontConverter s_wideGlow2(2, FONT_EFFECT_WIDE_GLOW, IConvertBox<uint16_t, 2, IPickWideGlow>);

} // namespace

CFontConverter::CFontConverter(uint32_t bytesPerPixel, uint32_t effects)
    : m_bytesPerPixel(bytesPerPixel), m_effects(effects) {
    ASSERT(bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 4);
    ASSERT(!(effects & ~FONT_EFFECT_MASK));
    IFontConverterRegistry::Insert(this, IConverterHash(bytesPerPixel, effects));
}

const CFontConverter* FontConverterFind(uint32_t bytesPerPixel, uint32_t effects) {
    const CFontConverterLink* const found = IFontConverterRegistry::Table().Find(
        IConverterHash(bytesPerPixel, effects), [&](const CFontConverterLink& link) {
            const CFontConverter& converter = static_cast<const CFontConverter&>(link);
            return converter.m_bytesPerPixel == bytesPerPixel && converter.m_effects == effects;
        });
    return static_cast<const CFontConverter*>(found);
}

uint32_t FontConverterGetCount() {
    const THash<CFontConverterLink>& table = IFontConverterRegistry::Table();
    uint32_t count = 0;
    for (const CFontConverterLink* converter = table.Head(); converter; converter = table.Next(converter))
        ++count;
    return count;
}

void FontConvert(void* const dstLevels[], const Coord2u& dstPos, uint32_t destWidth,
                 const uint8_t* const srcLevels[], const Coord2u& bandDims, uint32_t levelCount,
                 uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel) {
    ASSERT(destWidth >= bandDims.x);
    // Levels halve a size of at most 32 bits.
    ASSERT(levelCount <= 32);
    const uint32_t masked = effects & FONT_EFFECT_MASK;
    const CFontConverter* conv = FontConverterFind(bytesPerPixel, masked);
    if (!conv) {
        LogPrintA(2, "FontConvert(): No converter available for effects 0x%x", masked);
        conv = FontConverterFind(bytesPerPixel, FONT_EFFECT_NONE);
        ASSERT(conv);
    }
    for (uint32_t level = 0; level < levelCount; ++level) {
        const Coord2u dims{IMax1(bandDims.x >> level), IMax1(bandDims.y >> level)};
        const uint32_t pitch = IMax1(destWidth >> level);
        const size_t offset = ((size_t)(dstPos.y >> level) * pitch + (dstPos.x >> level)) * bytesPerPixel;
        conv->Convert((uint8_t*)dstLevels[level] + offset, pitch, srcLevels[level], dims, ramp);
    }
}
