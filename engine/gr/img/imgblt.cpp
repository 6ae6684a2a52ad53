// Blits between pixel formats through the blitter registry.

#include "engine/gr/img/imgblt.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstddef>

namespace {

// The mask works because multiple is a power of two: its low bits are cleared after rounding past
// the next multiple. With a multiple of 4, 5 becomes 8 and 8 stays 8.
uint64_t IAlignUp(uint64_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    // The cast comes before the complement so that the mask is 64 bits wide; a 32-bit complement
    // would widen with zeros and cut off the upper half of value.
    return (value + multiple - 1) & ~(uint64_t)(multiple - 1);
}

// Bytes of one row (row of blocks) of a level `width` pixels wide.
uint64_t IRowBytes(uint32_t format, uint32_t width) {
    const Coord2u block = ImgFmtGetBlockSize(format);
    // The width is rounded up to whole blocks first, so a partly used last block counts in full.
    // DXT1 at 5 pixels wide gives 8 * 4 * 4 / 8 = 16 bytes, two blocks of 8.
    return IAlignUp(width, block.x) * block.y * ImgFmtGetBitsPerPixel(format) / 8;
}

// A side stops at 1 while the other goes on halving: an image of 8 x 2 is 2 x 1 at level 2. The
// level must stay below 32, the width of the shifted value.
uint32_t ILevelSide(uint32_t side, uint32_t level) {
    return Max(1u, side >> level);
}

// What both blits check first: formats, flags, palettes and the level count.
// Palettes of sides that are not paletted become null.
bool ICheckCall(const char16_t caller[], uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                const uint32_t** destPalette, const uint32_t** sourcePalette, uint32_t levels) {
    // This test comes first because the format numbers go to ImgFmtClassify further down.
    if (destFormat >= GR_FORMATS || sourceFormat >= GR_FORMATS) {
        LogPrint(2, u"%s: no pixel format %u or %u", caller, destFormat, sourceFormat);
        return false;
    }
    if (bltFlags >= IMG_BLT_MODES) {
        LogPrint(2, u"%s: blit flags 0x%x do not go together", caller, bltFlags);
        return false;
    }
    // Clearing an unused palette matters later: CBltRun::Prepare builds an inverse table for a
    // destination palette that is not null, and IFindPasses compares the two pointers, so two
    // sides without palettes must both be null to count as equal.
    if (!(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED))
        *destPalette = nullptr;
    else if (!*destPalette) {
        LogPrint(2, u"%s: a P 8 destination without its palette", caller);
        return false;
    }
    if (!(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED))
        *sourcePalette = nullptr;
    else if (!*sourcePalette) {
        LogPrint(2, u"%s: a P 8 source without its palette", caller);
        return false;
    }
    // The callers keep their pitches in arrays of MAX_LEVEL_COUNT entries, so this bound must hold
    // before IGetPitches fills them. Zero levels pass here; each blit decides for itself what they
    // mean.
    if (levels >= MAX_LEVEL_COUNT) {
        LogPrint(2, u"%s: %u levels, at most %u", caller, levels, MAX_LEVEL_COUNT - 1);
        return false;
    }
    return true;
}

// The pitches of a side: the caller's, each at least its row, or the natural
// ones.
bool IGetPitches(const char16_t caller[], uint32_t format, uint32_t width, uint32_t levels,
                 const uint32_t given[], uint32_t pitches[MAX_LEVEL_COUNT]) {
    // Testing level 0 is enough, since no lower level is wider. Once this has passed, the limit
    // inside ImgBltCalcPitches changes none of the pitches.
    if (IRowBytes(format, width) > UINT32_MAX) {
        LogPrint(2, u"%s: a row of %u pixels of %s is too long", caller, width, ImgFmtGetName(format));
        return false;
    }
    ImgBltCalcPitches(format, width, levels, pitches);
    if (!given)
        return true;
    // A given pitch may be larger than its row, which leaves padding between rows, but a smaller
    // one would make rows overlap. The natural pitch already in the array serves as the lower
    // bound before it is replaced.
    for (uint32_t level = 0; level < levels; ++level) {
        if (given[level] < pitches[level]) {
            LogPrint(2, u"%s: level %u of a %s image has a pitch of %u bytes, below its row of %u", caller,
                     level, ImgFmtGetName(format), given[level], pitches[level]);
            return false;
        }
        pitches[level] = given[level];
    }
    return true;
}

// With no levels both arrays may be null; otherwise each of the first `levels` entries must point
// to pixels on both sides.
bool ICheckBits(const char16_t caller[], void* const destBits[], const void* const sourceBits[],
                uint32_t levels) {
    if (levels && (!destBits || !sourceBits)) {
        LogPrint(2, u"%s: no level array", caller);
        return false;
    }
    for (uint32_t level = 0; level < levels; ++level) {
        if (!destBits[level] || !sourceBits[level]) {
            LogPrint(2, u"%s: level %u has no pixels", caller, level);
            return false;
        }
    }
    return true;
}

// The kernels of one blit with what they share: the ARGB 8888 buffer of a
// two-pass blit and the inverse table of a P 8 destination. Both live for
// one call.
class CBltRun {
public:
    // Stores pointers only. Prepare has to run before the first Blt, and the palettes, which are
    // not copied, must outlive the run.
    CBltRun(const CImgBlt* passOne, const CImgBlt* passTwo, const uint32_t* destPalette,
            const uint32_t* sourcePalette)
        : m_passOne(passOne), m_passTwo(passTwo), m_destPalette(destPalette), m_sourcePalette(sourcePalette) {
    }
    // The destructor frees the buffer and the table, so a copy would free both a second time.
    CBltRun(const CBltRun&) = delete;
    CBltRun& operator=(const CBltRun&) = delete;

    // Both members stay null when Prepare was not called or did not need them, hence the tests.
    ~CBltRun() {
        if (m_matcher)
            ImgPalFreeInverse(m_matcher);
        if (m_buffer)
            MemFree(m_buffer);
    }

    // Allocates what the blits of up to `pixels` pixels need.
    void Prepare(uint64_t pixels) {
        // One buffer at 4 bytes a pixel serves all levels, so `pixels` has to be the count of the
        // largest one. The size is not checked here: both callers first compare it with MAX_ALLOC.
        if (m_passTwo && pixels)
            m_buffer = MEM_ALLOC((size_t)pixels * 4);
        if (m_destPalette)
            m_matcher = ImgPalBuildInverse(m_destPalette);
    }

    // Runs one level or rectangle. The extent is in pixels, and in a two-pass blit it may not hold
    // more pixels than Prepare was given.
    void Blt(void* dest, uint32_t destPitch, const void* source, uint32_t sourcePitch,
             const Coord2u& extent) const {
        if (!m_passTwo) {
            m_passOne->Blt(dest, m_destPalette, m_matcher, destPitch, source, m_sourcePalette, sourcePitch,
                           extent);
            return;
        }
        // Rows are packed for this extent, so the buffer's pitch changes with each level while its
        // memory is reused.
        const uint32_t bufferPitch = extent.x * 4;
        // The palettes are split between the passes: the source's is needed only to decode into
        // the buffer, the destination's and its inverse table only to encode out of it. The ARGB
        // 8888 side of either pass has none.
        m_passOne->Blt(m_buffer, nullptr, nullptr, bufferPitch, source, m_sourcePalette, sourcePitch, extent);
        m_passTwo->Blt(dest, m_destPalette, m_matcher, destPitch, m_buffer, nullptr, bufferPitch, extent);
    }

    uint32_t GetPasses() const { return m_passTwo ? 2 : 1; }

private:
    const CImgBlt* const m_passOne;
    // Null marks a single-pass blit, which then needs no buffer.
    const CImgBlt* const m_passTwo;
    const uint32_t* const m_destPalette;
    const uint32_t* const m_sourcePalette;
    // Holds nothing of value between calls of Blt; the first pass fills it and the second reads it
    // at once.
    void* m_buffer = nullptr;
    uint8_t* m_matcher = nullptr;
};

// Palettes are compared by address, so equal colours in two separate arrays count as different
// palettes. ICheckCall must have cleared unused palettes before this.
bool IFindPasses(const char16_t caller[], uint32_t destFormat, const uint32_t* destPalette,
                 uint32_t sourceFormat, const uint32_t* sourcePalette, uint32_t bltFlags,
                 const CImgBlt** passOne, const CImgBlt** passTwo) {
    if (ImgBltFindPasses(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, passOne, passTwo))
        return true;
    LogPrint(2, u"%s: no blit from %s to %s with flags 0x%x", caller, ImgFmtGetName(sourceFormat),
             ImgFmtGetName(destFormat), bltFlags);
    return false;
}

// ---------------------------------------------------------------------------
// ImgBltEx

constexpr char16_t BLT_EX[] = u"ImgBltEx";

// A start on one axis in blocks of its side: whole blocks and a fraction
// num / den of a block (den a power of two) that the halving of odd starts
// leaves.
struct Start {
    // The start is whole + num / den, with num below den. An aligned start is num 0 over den 1.
    uint32_t whole;
    uint32_t num;
    uint32_t den;

    // The first whole block at or after the start.
    uint32_t Inner() const { return whole + (num ? 1 : 0); }

    // Halves the start exactly instead of rounding it. From 5 it goes to 2 + 1/2, then 1 + 1/4,
    // then 0 + 5/8: an odd whole part moves its remainder into the fraction, an even one only
    // halves the fraction already there.
    void Halve() {
        if (whole & 1) {
            num += den;
            den *= 2;
        } else if (num) {
            den *= 2;
        }
        whole /= 2;
    }
};

// One axis of the walk down the levels: destination start and ends in
// destination blocks, source start in source blocks.
struct Axis {
    // From dest.whole to outerEnd lie all blocks the rectangle touches, from dest.Inner() to
    // innerEnd those it covers wholly. Blocks 1 to 7 become 0.5 to 3.5 one level down, which makes
    // 0 to 4 the outer range and 1 to 3 the inner one.
    Start dest;
    Start source;
    uint32_t outerEnd; // rounds up when halved: the last partly covered block
    uint32_t innerEnd; // rounds down: the last wholly covered block
    uint32_t destBlock;
    uint32_t sourceBlock;
};

// Whether the fractional starts of both sides meet the same pixel: equal
// modulo one pixel, and with a block format on either side modulo the
// smaller block.
bool IInPhase(const Axis& axis) {
    // Both denominators are powers of two, so the larger is a multiple of the other and serves as
    // the common one.
    const uint64_t den = Max(axis.dest.den, axis.source.den);
    // Offsets are in pixels times den. Whole blocks can be left out, as they are multiples of the
    // smaller block on either side.
    const int64_t destOffset = (int64_t)(axis.dest.num * (den / axis.dest.den) * axis.destBlock);
    const int64_t sourceOffset = (int64_t)(axis.source.num * (den / axis.source.den) * axis.sourceBlock);
    const int64_t difference = destOffset - sourceOffset;
    // A destination of 4-pixel blocks starting at 1/2 has offset 4 with den 2, which is 2 pixels.
    // Against an aligned source of single pixels the unit is 2 and the sides are in phase; against
    // an aligned source of 4-pixel blocks the unit is 8 and they are not.
    const int64_t unit = (int64_t)den * Min(axis.destBlock, axis.sourceBlock);
    return !(difference % (int64_t)den) && !(difference % unit);
}

// The inner starts of both sides at one level: the side with the finer
// blocks follows the coarser side's first whole block.
void IInnerStarts(const Axis& axis, uint32_t* destInner, uint32_t* sourceInner) {
    *destInner = axis.dest.Inner();
    *sourceInner = axis.source.Inner();
    // With equal blocks, sides that are in phase have the same fraction, so both round up by the
    // same distance and need no correction.
    if (axis.destBlock == axis.sourceBlock)
        return;
    // Gaps to the first whole block in pixels times the common denominator.
    const uint64_t den = Max(axis.dest.den, axis.source.den);
    // What is left of the started block, as a fraction over den; an aligned start has no gap.
    const uint64_t destGap = axis.dest.num ? (axis.dest.den - axis.dest.num) * (den / axis.dest.den) : 0;
    const uint64_t sourceGap =
        axis.source.num ? (axis.source.den - axis.source.num) * (den / axis.source.den) : 0;
    if (axis.sourceBlock < axis.destBlock) {
        const uint64_t ratio = axis.destBlock / axis.sourceBlock;
        // Multiplying by ratio turns the coarse gap into fine blocks; taking off the fine side's
        // own gap leaves the blocks it still has to skip. A destination of 4-pixel blocks at 1/2
        // and an aligned source of single pixels give 1 * 4 - 0 = 4 over den 2, so the source
        // moves on by 2 pixels.
        const uint64_t grow = destGap * ratio - sourceGap;
        // Holds only for axes that are in phase, which is true of unfractioned starts and is
        // tested by IWalk after each halving. It also keeps grow from wrapping, as the finer
        // side's gap is below den.
        ASSERT(!(grow % den));
        *sourceInner += (uint32_t)(grow / den);
    } else {
        const uint64_t ratio = axis.sourceBlock / axis.destBlock;
        // The same with the sides exchanged. The destination pixels skipped here are not lost:
        // IWalk rebuilds them as part of its edge strips.
        const uint64_t grow = sourceGap * ratio - destGap;
        ASSERT(!(grow % den));
        *destInner += (uint32_t)(grow / den);
    }
}

struct BltEx {
    void* const* destBits;
    uint32_t destFormat;
    Coord2u destDims;
    uint32_t destPitches[MAX_LEVEL_COUNT];
    uint32_t destBlockBytes;
    const void* const* sourceBits;
    Coord2u sourceDims;
    uint32_t sourcePitches[MAX_LEVEL_COUNT];
    uint32_t sourceBlockBytes;
    uint32_t levels;
    // Both axes describe the current level and are halved by IWalk on its way down; the rest of
    // the struct stays fixed.
    Axis x;
    Axis y;
};

// Rebuilds rect (destination blocks at level, level >= 1) from the level
// above with the mip filter.
void IRebuildRect(const BltEx& ex, const ImgRect& rect, uint32_t level) {
    // The level above must be finished for the area under rect, because its pixels are the only
    // input.
    const Coord2u block = ImgFmtGetBlockSize(ex.destFormat);
    const Coord2u above = {ILevelSide(ex.destDims.x, level - 1), ILevelSide(ex.destDims.y, level - 1)};
    // A block at this level lies over two blocks each way in the level above, so the start
    // doubles.
    const uint32_t startX = 2 * rect.x0 * block.x, startY = 2 * rect.y0 * block.y;
    if (startX >= above.x || startY >= above.y)
        return;
    // Twice the rectangle can reach past a small level above. One 4-pixel block at a 2-pixel level
    // asks for 8 pixels where the level above has 4, so the size is cut to 4.
    const Coord2u size = {Min(2 * (rect.x1 - rect.x0) * block.x, above.x - startX),
                          Min(2 * (rect.y1 - rect.y0) * block.y, above.y - startY)};
    // The doubling outside the brackets applies to both the column and the row of blocks.
    uint8_t* const upper =
        (uint8_t*)ex.destBits[level - 1] +
        ((size_t)ex.destBlockBytes * rect.x0 + (size_t)ex.destPitches[level - 1] * rect.y0) * 2;
    uint8_t* const lower = (uint8_t*)ex.destBits[level] + (size_t)ex.destBlockBytes * rect.x0 +
                           (size_t)ex.destPitches[level] * rect.y0;
    void* const bits[2] = {upper, lower};
    const uint32_t pitches[2] = {ex.destPitches[level - 1], ex.destPitches[level]};
    // The two areas are passed as a small image of two levels, index 0 being the area above and
    // index 1 the one to fill.
    ImgMipGenerate(bits, ex.destFormat, size, pitches, 1, 2);
}

// Whether a rectangle of `extent` pixels starting at block `start` lies
// inside a level of `side` pixels.
bool IFits(uint32_t start, uint32_t block, uint32_t extent, uint32_t side) {
    // The side is rounded up to whole blocks so that small levels count as the block they occupy:
    // one 4-pixel block fits a 2-pixel level.
    return (uint64_t)start * block + extent <= IAlignUp(side, block);
}

// Walks the levels: blits each level directly while both sides stay in
// phase, rebuilding the partly covered edges, then rebuilds every level left.
// Without a run it only finds out whether the walk needs the mip filter.
bool IWalk(BltEx ex, const CBltRun* run) {
    const bool canRebuild = ImgMipFind(ex.destFormat);
    // These refer to the by-value copy of ex. The halving below therefore leaves the caller's
    // struct alone, and the trial walk and the real one start from the same state.
    Axis& x = ex.x;
    Axis& y = ex.y;
    uint32_t level = 0;
    for (; level < ex.levels; ++level) {
        uint32_t destX, destY, sourceX, sourceY;
        IInnerStarts(x, &destX, &sourceX);
        IInnerStarts(y, &destY, &sourceY);
        // No wholly covered block is left on an axis, so nothing can be copied directly. The level
        // has not been written yet and is left to the loop at the end.
        if (destX >= x.innerEnd || destY >= y.innerEnd)
            break;
        const Coord2u extent = {(x.innerEnd - destX) * x.destBlock, (y.innerEnd - destY) * y.destBlock};
        // The walk keeps to both images by construction; a level where it
        // would not is rebuilt instead.
        if (!IFits(destX, x.destBlock, extent.x, ILevelSide(ex.destDims.x, level)) ||
            !IFits(destY, y.destBlock, extent.y, ILevelSide(ex.destDims.y, level)) ||
            !IFits(sourceX, x.sourceBlock, extent.x, ILevelSide(ex.sourceDims.x, level)) ||
            !IFits(sourceY, y.sourceBlock, extent.y, ILevelSide(ex.sourceDims.y, level)))
            break;
        // Top and bottom strips take the full width with the corners, left and right only the rows
        // between, so no block is rebuilt twice. An outer range of 0 to 4 and an inner one of 1 to
        // 3 on both axes give 4 + 4 + 2 + 2 blocks around a middle of 4. At level 0 the ranges
        // coincide and all strips are empty, so IRebuildRect is never asked for a level without
        // one above.
        const ImgRect strips[4] = {
            {x.dest.whole, y.dest.whole, x.outerEnd, destY},
            {x.dest.whole, y.innerEnd, x.outerEnd, y.outerEnd},
            {x.dest.whole, destY, destX, y.innerEnd},
            {x.innerEnd, destY, x.outerEnd, y.innerEnd},
        };
        bool rebuilds = false;
        for (const ImgRect& strip : strips)
            rebuilds |= strip.x0 < strip.x1 && strip.y0 < strip.y1;
        // The trial walk reaches this before any pixel is written.
        if (rebuilds && !canRebuild)
            return false;
        if (run) {
            uint8_t* const dest = (uint8_t*)ex.destBits[level] + (size_t)destX * ex.destBlockBytes +
                                  (size_t)destY * ex.destPitches[level];
            const uint8_t* const source = (const uint8_t*)ex.sourceBits[level] +
                                          (size_t)sourceX * ex.sourceBlockBytes +
                                          (size_t)sourceY * ex.sourcePitches[level];
            run->Blt(dest, ex.destPitches[level], source, ex.sourcePitches[level], extent);
            for (const ImgRect& strip : strips)
                if (strip.x0 < strip.x1 && strip.y0 < strip.y1)
                    IRebuildRect(ex, strip, level);
        }
        if (level + 1 == ex.levels)
            return true;
        for (Axis* axis : {&x, &y}) {
            axis->dest.Halve();
            axis->source.Halve();
            // The outer end rounds up and the inner end down, so an end at block 7 becomes 4 and
            // 3.
            axis->outerEnd = (axis->outerEnd + 1) / 2;
            axis->innerEnd /= 2;
        }
        // Looks ahead at the level just prepared. The break skips the loop's own increment, so
        // level is raised by hand; the current level is already done and must not be rebuilt.
        if (x.innerEnd <= x.dest.whole || y.innerEnd <= y.dest.whole || !IInPhase(x) || !IInPhase(y)) {
            ++level;
            break;
        }
    }
    // Levels remain that direct blits cannot reach. They need the filter and at least one finished
    // level to start from.
    if (level < ex.levels && (!canRebuild || !level))
        return false;
    // The bounds already belong to the current level. From here the whole outer range is rebuilt,
    // not just its edges.
    uint32_t x0 = x.dest.whole, y0 = y.dest.whole, x1 = x.outerEnd, y1 = y.outerEnd;
    for (; level < ex.levels; ++level) {
        if (run && x0 < x1 && y0 < y1)
            IRebuildRect(ex, {x0, y0, x1, y1}, level);
        // Starts round down and ends up, so a range never becomes empty: blocks 3 to 4 become 1 to
        // 2, then 0 to 1, and stay there.
        x0 /= 2;
        y0 /= 2;
        x1 = (x1 + 1) / 2;
        y1 = (y1 + 1) / 2;
    }
    return true;
}

bool ICheckExImage(const char16_t side[], uint32_t format, const Coord2u& dims, uint32_t levels) {
    const Coord2u block = ImgFmtGetBlockSize(format);
    // With such sides every level is exactly half the one above until a side reaches 1, which the
    // halving of block positions in IWalk relies on.
    if (!MathIsPow2(dims.x) || !MathIsPow2(dims.y) || dims.x % block.x || dims.y % block.y ||
        levels > ImgCalcLevelCount(dims)) {
        LogPrint(2, u"%s: a %s %s image of %u x %u pixels cannot take %u levels", BLT_EX, side,
                 ImgFmtGetName(format), dims.x, dims.y, levels);
        return false;
    }
    return true;
}

} // namespace

// A row too long for 32 bits gives UINT32_MAX instead of a wrapped, small pitch. For block formats
// a pitch spans a row of blocks, not a row of pixels.
void ImgBltCalcPitches(uint32_t format, uint32_t dimsX, uint32_t levels, uint32_t pitches[]) {
    ASSERT(levels <= MAX_LEVEL_COUNT);
    for (uint32_t level = 0; level < levels; ++level)
        pitches[level] = (uint32_t)Min<uint64_t>(IRowBytes(format, ILevelSide(dimsX, level)), UINT32_MAX);
}

bool ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, bool samePalette,
                      const CImgBlt** passOne, const CImgBlt** passTwo) {
    *passOne = *passTwo = nullptr;
    if (destFormat >= GR_FORMATS || sourceFormat >= GR_FORMATS || bltFlags >= IMG_BLT_MODES)
        return false;
    // A copy between two palettes decodes and encodes again.
    if (destFormat != sourceFormat || (bltFlags & GR_BLT_BLEND) || samePalette) {
        *passOne = ImgBltFind(destFormat, sourceFormat, bltFlags);
        // passTwo is still null here, which tells the caller that one kernel does the whole blit.
        if (*passOne)
            return true;
    }
    *passOne = ImgBltFind(GR_FORMAT_ARGB8888, sourceFormat, 0);
    *passTwo = ImgBltFind(destFormat, GR_FORMAT_ARGB8888, bltFlags);
    // The flags go to the second pass alone, since only that one sees the real destination. When a
    // kernel is missing the other output may still be set, so callers must go by the result and
    // not by the pointers.
    return *passOne && *passTwo;
}

bool ImgBlt(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
            const uint32_t destPitches[], const void* const sourceBits[], const uint32_t* sourcePalette,
            uint32_t sourceFormat, const uint32_t sourcePitches[], const Coord2u& dims, uint32_t levels,
            uint32_t bltFlags, uint32_t* passes) {
    const char16_t* const caller = u"ImgBlt";
    if (!ICheckCall(caller, destFormat, sourceFormat, bltFlags, &destPalette, &sourcePalette, levels))
        return false;
    const CImgBlt *passOne, *passTwo;
    if (!IFindPasses(caller, destFormat, destPalette, sourceFormat, sourcePalette, bltFlags, &passOne,
                     &passTwo))
        return false;
    // With zero levels the dimensions do not matter and the call succeeds without touching any
    // pixels.
    if (levels && (!dims.x || !dims.y)) {
        LogPrint(2, u"%s: an image of %u x %u pixels", caller, dims.x, dims.y);
        return false;
    }
    uint32_t destPitch[MAX_LEVEL_COUNT], sourcePitch[MAX_LEVEL_COUNT];
    if (!IGetPitches(caller, destFormat, dims.x, levels, destPitches, destPitch) ||
        !IGetPitches(caller, sourceFormat, dims.x, levels, sourcePitches, sourcePitch) ||
        !ICheckBits(caller, destBits, sourceBits, levels))
        return false;
    // The product is taken in 64 bits; 65536 x 65536 would be 0 in 32. Level 0 is the largest, so
    // its count is enough for the buffer.
    const uint64_t pixels = levels ? (uint64_t)dims.x * dims.y : 0;
    if (passTwo && pixels * 4 >= MAX_ALLOC) {
        LogPrint(2, u"%s: %u x %u pixels are too many to convert through ARGB 8888", caller, dims.x, dims.y);
        return false;
    }

    // All refusals lie above this line, so a call that answers false has written neither pixels
    // nor passes.
    CBltRun run(passOne, passTwo, destPalette, sourcePalette);
    run.Prepare(pixels);
    for (uint32_t level = 0; level < levels; ++level) {
        const Coord2u extent = {ILevelSide(dims.x, level), ILevelSide(dims.y, level)};
        run.Blt(destBits[level], destPitch[level], sourceBits[level], sourcePitch[level], extent);
    }
    if (passes)
        *passes = run.GetPasses();
    return true;
}

bool ImgBltEx(void* const destBits[], const uint32_t* destPalette, uint32_t destFormat,
              const Coord2u& destPos, const Coord2u& destDims, const uint32_t destPitches[],
              const void* const sourceBits[], const uint32_t* sourcePalette, uint32_t sourceFormat,
              const ImgRect& sourceRect, const Coord2u& sourceDims, const uint32_t sourcePitches[],
              uint32_t levels, uint32_t bltFlags, uint32_t* passes) {
    if (!ICheckCall(BLT_EX, destFormat, sourceFormat, bltFlags, &destPalette, &sourcePalette, levels))
        return false;
    // Unlike ImgBlt, zero levels are an error here.
    if (!levels || !ICheckExImage(u"destination", destFormat, destDims, levels) ||
        !ICheckExImage(u"source", sourceFormat, sourceDims, levels)) {
        LogPrint(2, u"%s: nothing to blit on %u levels", BLT_EX, levels);
        return false;
    }
    const uint32_t destClass = ImgFmtClassify(destFormat);
    if (((bltFlags & GR_BLT_PRESERVE_DEST_RGB) && !(destClass & IMG_FMT_COLOR)) ||
        ((bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) && !(destClass & IMG_FMT_ALPHA))) {
        LogPrint(2, u"%s: a %s destination has nothing to keep for flags 0x%x", BLT_EX,
                 ImgFmtGetName(destFormat), bltFlags);
        return false;
    }
    // These comparisons must come before the rectangle is cut, as the unsigned subtractions there
    // would wrap. A position equal to the destination's size passes and is refused below as an
    // empty rectangle.
    if (destPos.x > destDims.x || destPos.y > destDims.y || sourceRect.x0 > sourceRect.x1 ||
        sourceRect.y0 > sourceRect.y1 || sourceRect.x1 > sourceDims.x || sourceRect.y1 > sourceDims.y) {
        LogPrint(2, u"%s: rectangle (%u, %u)-(%u, %u) of %u x %u to (%u, %u) of %u x %u does not fit", BLT_EX,
                 sourceRect.x0, sourceRect.y0, sourceRect.x1, sourceRect.y1, sourceDims.x, sourceDims.y,
                 destPos.x, destPos.y, destDims.x, destDims.y);
        return false;
    }
    // The room left in the destination cuts the rectangle; its start stays.
    const ImgRect destRect = {destPos.x, destPos.y,
                              destPos.x + Min(sourceRect.x1 - sourceRect.x0, destDims.x - destPos.x),
                              destPos.y + Min(sourceRect.y1 - sourceRect.y0, destDims.y - destPos.y)};
    // The source shrinks by what the destination lost, so one extent describes both. A 128-pixel
    // wide source placed at 192 in a 256-pixel destination is cut to its first 64 columns.
    const ImgRect clippedSource = {sourceRect.x0, sourceRect.y0, sourceRect.x0 + (destRect.x1 - destRect.x0),
                                   sourceRect.y0 + (destRect.y1 - destRect.y0)};
    const Coord2u destBlock = ImgFmtGetBlockSize(destFormat);
    const Coord2u sourceBlock = ImgFmtGetBlockSize(sourceFormat);
    // The walk counts in blocks, so all edges must lie on the grid of their own side. The test
    // follows the cut because cutting can move the source's end off its grid.
    if (destRect.x0 == destRect.x1 || destRect.y0 == destRect.y1 || destRect.x0 % destBlock.x ||
        destRect.y0 % destBlock.y || destRect.x1 % destBlock.x || destRect.y1 % destBlock.y ||
        clippedSource.x0 % sourceBlock.x || clippedSource.y0 % sourceBlock.y ||
        clippedSource.x1 % sourceBlock.x || clippedSource.y1 % sourceBlock.y) {
        LogPrint(2,
                 u"%s: the rectangle (%u, %u)-(%u, %u) at (%u, %u) is empty or off the %s and %s block grids",
                 BLT_EX, clippedSource.x0, clippedSource.y0, clippedSource.x1, clippedSource.y1, destPos.x,
                 destPos.y, ImgFmtGetName(sourceFormat), ImgFmtGetName(destFormat));
        return false;
    }
    const CImgBlt *passOne, *passTwo;
    if (!IFindPasses(BLT_EX, destFormat, destPalette, sourceFormat, sourcePalette, bltFlags, &passOne,
                     &passTwo))
        return false;

    BltEx ex;
    ex.destBits = destBits;
    ex.destFormat = destFormat;
    ex.destDims = destDims;
    ex.destBlockBytes = ImgFmtGetBlockBytes(destFormat);
    ex.sourceBits = sourceBits;
    ex.sourceDims = sourceDims;
    ex.sourceBlockBytes = ImgFmtGetBlockBytes(sourceFormat);
    ex.levels = levels;
    // Level 0 is aligned, so the starts have no fraction and the outer and inner ends are the
    // same. Pixels 64 to 192 in 4-pixel blocks give a start of 16 and both ends at 48.
    ex.x = {{destRect.x0 / destBlock.x, 0, 1},
            {clippedSource.x0 / sourceBlock.x, 0, 1},
            destRect.x1 / destBlock.x,
            destRect.x1 / destBlock.x,
            destBlock.x,
            sourceBlock.x};
    ex.y = {{destRect.y0 / destBlock.y, 0, 1},
            {clippedSource.y0 / sourceBlock.y, 0, 1},
            destRect.y1 / destBlock.y,
            destRect.y1 / destBlock.y,
            destBlock.y,
            sourceBlock.y};
    // Pitches follow the width of the whole images, not that of the rectangle.
    if (!IGetPitches(BLT_EX, destFormat, destDims.x, levels, destPitches, ex.destPitches) ||
        !IGetPitches(BLT_EX, sourceFormat, sourceDims.x, levels, sourcePitches, ex.sourcePitches) ||
        !ICheckBits(BLT_EX, destBits, sourceBits, levels))
        return false;
    // A trial walk without a run finds a missing mip filter before anything is allocated or
    // written.
    if (!IWalk(ex, nullptr)) {
        LogPrint(2, u"%s: the lower levels of a %s image cannot be rebuilt", BLT_EX,
                 ImgFmtGetName(destFormat));
        return false;
    }

    // The rectangle at level 0 is the largest one blitted, so the buffer sized for it also holds
    // those of the lower levels.
    const uint64_t pixels = (uint64_t)(destRect.x1 - destRect.x0) * (destRect.y1 - destRect.y0);
    if (passTwo && pixels * 4 >= MAX_ALLOC) {
        LogPrint(2, u"%s: %llu pixels are too many to convert through ARGB 8888", BLT_EX,
                 (unsigned long long)pixels);
        return false;
    }
    CBltRun run(passOne, passTwo, destPalette, sourcePalette);
    run.Prepare(pixels);
    // The result can be ignored: the walk starts from the same ex and takes the same decisions as
    // the trial that succeeded.
    IWalk(ex, &run);
    if (passes)
        *passes = run.GetPasses();
    return true;
}
