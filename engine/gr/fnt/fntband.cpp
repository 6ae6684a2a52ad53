// Text bands of the glyph renderer: clipping a run image, cutting it into
// bands of at most 256 columns and stacking the bands on glyph pages.
//
// Consecutive bands share one column: each band keeps a border column on both
// sides so that filtering at a band's edge samples its neighbour's pixels
// rather than the page's. A full band of 256 columns thus advances 255.

#include "engine/gr/fnt/fntrender.h"

#include "base/os/core/err.h"

#include <cmath>
#include <cstring>

namespace {

// Columns one full band advances.
constexpr int32_t BAND_STEP = (int32_t)FONT_MAX_CY - 1;
// Pages are this wide (and at most this high).
constexpr uint32_t PAGE_SIZE = FONT_MAX_CY;
// The smallest side of a band or page.
constexpr uint32_t MIN_SIDE = 4;

uint32_t IPow2AtLeast(uint64_t value) {
    uint32_t pow2 = 1;
    while (pow2 < value && pow2 < 0x80000000u)
        pow2 <<= 1;
    return pow2;
}

uint32_t ILog2(uint32_t pow2) {
    uint32_t log = 0;
    while ((pow2 >> log) > 1)
        ++log;
    return log;
}

uint32_t IMax(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

uint32_t IMin(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// A cut position in whole columns or rows, kept within [0, limit] (a NaN
// counts as 0), so far-away clip rectangles cannot overflow.
int32_t IClampToImage(double value, uint32_t limit) {
    if (!(value > 0))
        return 0;
    if (value >= limit)
        return (int32_t)limit;
    return (int32_t)value;
}

uint8_t** ILevelArray(FontBand* band) {
    return (uint8_t**)band->m_block.Data();
}

} // namespace

void FontBandInit(FontBand* band, float height, const Coord2f& pos, const FontClipRect& clip,
                  const Coord2u& size) {
    ASSERT(band);
    band->m_rect = FontRect{0, 0, 0, 0};
    const double w = size.x;
    const double h = size.y;
    const double drawnHeight = height;
    const double drawnWidth = size.y ? drawnHeight * w / h : 0;
    if (size.x && size.y && drawnWidth > 0 && size.x < 0x7FFFFFFF && size.y < 0x7FFFFFFF) {
        // y grows upwards: clip.top cuts the image's last rows, clip.bottom its first.
        const int32_t left = IClampToImage(std::floor((clip.left - pos.x) * w / drawnWidth), size.x);
        const double visible = clip.right - pos.x > 0 ? clip.right - pos.x : 0;
        const int32_t right = IClampToImage(std::ceil(w * visible / drawnWidth), size.x);
        const int32_t cutBelow = IClampToImage(std::floor((clip.top - pos.y) * h / drawnHeight), size.y);
        const int32_t top =
            IClampToImage(std::floor((pos.y + drawnHeight - clip.bottom) * h / drawnHeight), size.y);
        const int32_t bottom = (int32_t)size.y - cutBelow;
        if (left < right && top < bottom)
            band->m_rect = FontRect{left, top, right, bottom};
    }
    FontBandAlloc(band, true);
}

void FontBandAlloc(FontBand* band, bool mipLevels) {
    ASSERT(band);
    const FontRect& rect = band->m_rect;
    ASSERT(rect.left <= rect.right && rect.top <= rect.bottom);
    uint64_t width = (uint64_t)((int64_t)rect.right - rect.left + 2);
    uint64_t height = (uint64_t)((int64_t)rect.bottom - rect.top + 1);
    if (mipLevels) {
        width = IMax(IPow2AtLeast(width < PAGE_SIZE ? width : PAGE_SIZE), MIN_SIDE);
        height = IMax(IPow2AtLeast(height < PAGE_SIZE ? height : PAGE_SIZE), MIN_SIDE);
    } else {
        width = width > MIN_SIDE ? width : MIN_SIDE;
        height = height > MIN_SIDE ? height : MIN_SIDE;
    }
    // The block's size must fit the allocator: callers give image sizes.
    ASSERT(width * height < 0x40000000);
    band->m_bandDims = Coord2u{(uint32_t)width, (uint32_t)height};
    band->m_levelCount = mipLevels ? IMax(ILog2((uint32_t)width), ILog2((uint32_t)height)) + 1 : 1;

    uint64_t pixelBytes = 0;
    for (uint32_t level = 0; level < band->m_levelCount; ++level)
        pixelBytes += (uint64_t)IMax(band->m_bandDims.x >> level, 1) * IMax(band->m_bandDims.y >> level, 1);
    const uint64_t arrayBytes = sizeof(uint8_t*) * band->m_levelCount;
    band->m_block.SetCount((uint32_t)(arrayBytes + pixelBytes));

    // The block may have moved: the pointers are set afresh.
    uint8_t** const levels = ILevelArray(band);
    uint8_t* pixels = band->m_block.Data() + arrayBytes;
    for (uint32_t level = 0; level < band->m_levelCount; ++level) {
        levels[level] = pixels;
        pixels += (size_t)IMax(band->m_bandDims.x >> level, 1) * IMax(band->m_bandDims.y >> level, 1);
    }
}

bool FontBandGet(const FontBand& band, uint32_t i, Coord2u* bandDims, FontRect* bandClip,
                 int32_t* nextClipLeft) {
    ASSERT(bandDims || bandClip || nextClipLeft);
    ASSERT(band.m_levelCount);
    const int64_t right = band.m_rect.right;
    const int64_t step = (int64_t)band.m_bandDims.x - 1;
    const int64_t start = band.m_rect.left + (int64_t)i * step;
    if (start > right)
        return false;
    Coord2u dims = band.m_bandDims;
    int64_t end = start + step;
    if (end > right + 1) {
        end = right + 1;
        dims.x = IMax(IPow2AtLeast((uint64_t)(right - start + 2)), MIN_SIDE);
    }
    if (bandDims)
        *bandDims = dims;
    if (bandClip)
        *bandClip = FontRect{(int32_t)(start - 1), band.m_rect.top, (int32_t)end, band.m_rect.bottom};
    if (nextClipLeft)
        *nextClipLeft = (int32_t)(end - 1);
    return true;
}

uint32_t FontBandGetCount(const FontBand& band) {
    ASSERT(band.m_levelCount);
    // Only a full band of 256 columns is followed by another, and it
    // advances one column less than it is wide.
    const uint32_t step = band.m_bandDims.x - 1;
    return (uint32_t)(band.m_rect.right - band.m_rect.left) / step + 1;
}

void FontBandPosition(const FontBand& band, uint32_t i, uint32_t* page, Coord2u* pos) {
    ASSERT(page && pos);
    ASSERT(band.m_bandDims.y);
    const uint32_t bandsPerPage = IMax(FONT_MAX_CY / band.m_bandDims.y, 1);
    *page = i / bandsPerPage;
    *pos = Coord2u{0, (i % bandsPerPage) * band.m_bandDims.y};
}

void FontBandPageLayout(const FontBand& band, uint32_t* pageCount, Coord2u* pageDims, Coord2u* lastPageDims,
                        uint32_t* levels, uint32_t* lastPageLevels) {
    ASSERT(pageCount && pageDims && lastPageDims && levels && lastPageLevels);
    ASSERT(band.m_bandDims.y);
    const uint32_t bandsPerPage = IMax(FONT_MAX_CY / band.m_bandDims.y, 1);
    ASSERTMSG(bandsPerPage * band.m_bandDims.y == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    const uint32_t columns = (uint32_t)(band.m_rect.right - band.m_rect.left);
    const uint32_t bandCount = columns / BAND_STEP + 1; // ceil((columns + 1) / 255)
    *pageCount = (bandCount + bandsPerPage - 1) / bandsPerPage;
    const uint32_t lastBands = bandCount - (*pageCount - 1) * bandsPerPage;

    Coord2u last;
    if (lastBands >= 2) {
        last = Coord2u{PAGE_SIZE, IMax(IPow2AtLeast((uint64_t)lastBands * band.m_bandDims.y), MIN_SIDE)};
    } else {
        // As wide as the run's last band.
        const uint32_t width = IPow2AtLeast(columns % BAND_STEP + 2);
        last = Coord2u{IMax(IMax(width, band.m_bandDims.y), MIN_SIDE), band.m_bandDims.y};
    }
    // Keep the page within an aspect of 8 to 1.
    while (ILog2(last.x) > ILog2(last.y) + 3)
        last.y *= 2;
    *lastPageDims = last;
    *pageDims = *pageCount >= 2 ? Coord2u{PAGE_SIZE, PAGE_SIZE} : last;
    *lastPageLevels = IMin(band.m_levelCount, IMax(ILog2(last.x), ILog2(last.y)) + 1);
    *levels = *pageCount >= 2 ? band.m_levelCount : *lastPageLevels;
}

uint8_t* FontBandClear(FontBand* band, const Coord2u& dims) {
    ASSERT(band && band->m_levelCount);
    ASSERT((uint64_t)dims.x * dims.y <= (uint64_t)band->m_bandDims.x * band->m_bandDims.y);
    uint8_t* const level0 = ILevelArray(band)[0];
    memset(level0, 0, (size_t)dims.x * dims.y);
    return level0;
}

uint8_t* const* FontBandGetLevels(const FontBand& band) {
    return (uint8_t* const*)band.m_block.Data();
}

uint32_t FontBandGetLevelCount(const FontBand& band) {
    return band.m_levelCount;
}

const Coord2u& FontBandGetDims(const FontBand& band) {
    return band.m_bandDims;
}

const FontRect& FontBandGetRect(const FontBand& band) {
    return band.m_rect;
}
