// Image flips: the whole-level kernels, the in-block texel permutations and
// the level walk that picks between them.
//
// A flip is two independent steps on a block level: elements (pixels, or
// whole blocks) exchange places on their grid, then every block has its
// texels permuted. The element exchange is the same code for pixels of 1 to
// 4 bytes and for blocks of 8 and 16 bytes. Elements are moved through
// fixed-size memcpy: level data are only 4-byte aligned and 16-bit rows of
// odd width start anywhere even.

#include "engine/gr/img/imgflip.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgcheckint.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Element exchange on a grid

template <uint32_t N>
void IExchange(uint8_t* a, uint8_t* b) {
    uint8_t held[N];
    memcpy(held, a, N);
    memcpy(a, b, N);
    memcpy(b, held, N);
}

void IExchangeRuns(uint8_t* a, uint8_t* b, size_t bytes) {
    uint8_t held[256];
    while (bytes) {
        const size_t chunk = Min(bytes, sizeof(held));
        memcpy(held, a, chunk);
        memcpy(a, b, chunk);
        memcpy(b, held, chunk);
        a += chunk;
        b += chunk;
        bytes -= chunk;
    }
}

template <uint32_t N>
void IMirrorRow(uint8_t* row, uint32_t count) {
    for (uint32_t left = 0, right = count - 1; left < right; ++left, --right)
        IExchange<N>(row + (size_t)left * N, row + (size_t)right * N);
}

// Rows of cols elements of N bytes, pitch bytes apart.
template <uint32_t N>
void IFlipGrid(uint8_t* bits, uint32_t cols, uint32_t rows, size_t pitch, bool horizontal, bool vertical) {
    if (!vertical) {
        for (uint32_t row = 0; row < rows; ++row)
            IMirrorRow<N>(bits + row * pitch, cols);
        return;
    }
    uint32_t top = 0, bottom = rows - 1;
    for (; top < bottom; ++top, --bottom) {
        uint8_t* const upper = bits + top * pitch;
        uint8_t* const lower = bits + bottom * pitch;
        if (!horizontal) {
            IExchangeRuns(upper, lower, (size_t)cols * N);
            continue;
        }
        for (uint32_t col = 0; col < cols; ++col)
            IExchange<N>(upper + (size_t)col * N, lower + (size_t)(cols - 1 - col) * N);
    }
    // The middle row of an odd count is its own partner: a half turn mirrors it.
    if (horizontal && top == bottom)
        IMirrorRow<N>(bits + top * pitch, cols);
}

void IFlipElements(uint8_t* bits, uint32_t elementBytes, uint32_t cols, uint32_t rows, size_t pitch,
                   bool horizontal, bool vertical) {
    switch (elementBytes) {
    case 1:
        IFlipGrid<1>(bits, cols, rows, pitch, horizontal, vertical);
        break;
    case 2:
        IFlipGrid<2>(bits, cols, rows, pitch, horizontal, vertical);
        break;
    case 3:
        IFlipGrid<3>(bits, cols, rows, pitch, horizontal, vertical);
        break;
    case 4:
        IFlipGrid<4>(bits, cols, rows, pitch, horizontal, vertical);
        break;
    case 8:
        IFlipGrid<8>(bits, cols, rows, pitch, horizontal, vertical);
        break;
    case 16:
        IFlipGrid<16>(bits, cols, rows, pitch, horizontal, vertical);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(elementBytes);
    }
}

// ---------------------------------------------------------------------------
// Texels inside a block
//
// Texel (x, y) of a 4 x 4 block owns field 4y + x of each of its index
// layouts: 2-bit colour indices in the high word of the colour half, 4-bit
// explicit alphas filling the alpha half, 3-bit alpha indices in the alpha
// half above its two endpoint bytes. A texel row is one byte, 16 bits or 12
// bits of the field.

constexpr uint32_t COLOR_INDEX_FIRST = 32;
constexpr uint32_t COLOR_INDEX_BITS = 2;
constexpr uint32_t EXPLICIT_ALPHA_FIRST = 0;
constexpr uint32_t EXPLICIT_ALPHA_BITS = 4;
constexpr uint32_t ALPHA_INDEX_FIRST = 16;
constexpr uint32_t ALPHA_INDEX_BITS = 3;

struct BlockLayout {
    uint32_t bytes;
    uint32_t colorOffset; // BLOCK_NO_HALF: none
    uint32_t alphaBits;   // 0: no alpha half (it is the first 8 bytes when there is one)
};

constexpr uint32_t BLOCK_NO_HALF = ~0u;

BlockLayout ILayoutOf(uint32_t kind) {
    switch (kind) {
    case IMG_FLIP_KIND_DXT1:
        return BlockLayout{8, 0, 0};
    case IMG_FLIP_KIND_DXT3:
        return BlockLayout{16, 8, EXPLICIT_ALPHA_BITS};
    case IMG_FLIP_KIND_DXT5:
        return BlockLayout{16, 8, ALPHA_INDEX_BITS};
    case IMG_FLIP_KIND_DXTA:
        return BlockLayout{8, BLOCK_NO_HALF, ALPHA_INDEX_BITS};
    default:
        ASSERT_SWITCH_DEFAULT(kind);
    }
}

// Whole blocks: bit reversals of the rows and of the fields inside a row.
uint64_t IFlipColorHalf(uint64_t half, bool horizontal, bool vertical) {
    uint32_t indices = (uint32_t)(half >> COLOR_INDEX_FIRST);
    if (vertical)
        indices = __builtin_bswap32(indices);
    if (horizontal) {
        indices = (indices & 0x03030303u) << 6 | (indices & 0x0C0C0C0Cu) << 2 | (indices >> 2 & 0x0C0C0C0Cu) |
                  (indices >> 6 & 0x03030303u);
    }
    return (half & 0xFFFFFFFFu) | (uint64_t)indices << COLOR_INDEX_FIRST;
}

uint64_t IFlipExplicitAlpha(uint64_t half, bool horizontal, bool vertical) {
    if (vertical) {
        half = half >> 48 | (half >> 16 & 0xFFFF0000ull) | (half << 16 & 0xFFFF00000000ull) | half << 48;
    }
    if (horizontal) {
        half = (half & 0x000F000F000F000Full) << 12 | (half & 0x00F000F000F000F0ull) << 4 |
               (half >> 4 & 0x00F000F000F000F0ull) | (half >> 12 & 0x000F000F000F000Full);
    }
    return half;
}

uint64_t IFlipAlphaIndices(uint64_t half, bool horizontal, bool vertical) {
    uint64_t indices = half >> ALPHA_INDEX_FIRST;
    if (vertical) {
        indices = (indices & 0xFFFull) << 36 | (indices & 0xFFF000ull) << 12 | (indices >> 12 & 0xFFF000ull) |
                  (indices >> 36 & 0xFFFull);
    }
    if (horizontal) {
        constexpr uint64_t FIRST = 0x007007007007ull;  // field 0 of each row
        constexpr uint64_t SECOND = 0x038038038038ull; // field 1 of each row
        indices = (indices & FIRST) << 9 | (indices & SECOND) << 3 | (indices >> 3 & SECOND) |
                  (indices >> 9 & FIRST);
    }
    return (half & 0xFFFFull) | indices << ALPHA_INDEX_FIRST;
}

void IFlipBlock(uint8_t* block, const BlockLayout& layout, bool horizontal, bool vertical) {
    if (layout.alphaBits == EXPLICIT_ALPHA_BITS)
        ByteStoreLe64(block, IFlipExplicitAlpha(ByteLoadLe64(block), horizontal, vertical));
    else if (layout.alphaBits == ALPHA_INDEX_BITS)
        ByteStoreLe64(block, IFlipAlphaIndices(ByteLoadLe64(block), horizontal, vertical));
    if (layout.colorOffset != BLOCK_NO_HALF) {
        uint8_t* const color = block + layout.colorOffset;
        ByteStoreLe64(color, IFlipColorHalf(ByteLoadLe64(color), horizontal, vertical));
    }
}

// Part of a block: texel (x, y) of the used extent moves to its mirror
// inside the extent; the fields of unused texels stay.
uint64_t IFlipFields(uint64_t half, uint32_t first, uint32_t bits, const Coord2u& extent, bool horizontal,
                     bool vertical) {
    const uint64_t mask = (1ull << bits) - 1;
    uint64_t result = half;
    for (uint32_t y = 0; y < extent.y; ++y) {
        for (uint32_t x = 0; x < extent.x; ++x) {
            const uint32_t toX = horizontal ? extent.x - 1 - x : x;
            const uint32_t toY = vertical ? extent.y - 1 - y : y;
            const uint32_t from = first + bits * (DXT_BLOCK_CX * y + x);
            const uint32_t to = first + bits * (DXT_BLOCK_CX * toY + toX);
            result = (result & ~(mask << to)) | (half >> from & mask) << to;
        }
    }
    return result;
}

void IFlipBlockPart(uint8_t* block, uint32_t kind, const Coord2u& dims, bool horizontal, bool vertical) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    ASSERT(dims.x <= DXT_BLOCK_CX && dims.y <= DXT_BLOCK_CY);
    const Coord2u& extent = dims;
    const BlockLayout layout = ILayoutOf(kind);
    if (layout.alphaBits == EXPLICIT_ALPHA_BITS) {
        ByteStoreLe64(block, IFlipFields(ByteLoadLe64(block), EXPLICIT_ALPHA_FIRST, EXPLICIT_ALPHA_BITS,
                                         extent, horizontal, vertical));
    } else if (layout.alphaBits == ALPHA_INDEX_BITS) {
        ByteStoreLe64(block, IFlipFields(ByteLoadLe64(block), ALPHA_INDEX_FIRST, ALPHA_INDEX_BITS, extent,
                                         horizontal, vertical));
    }
    if (layout.colorOffset != BLOCK_NO_HALF) {
        uint8_t* const color = block + layout.colorOffset;
        ByteStoreLe64(color, IFlipFields(ByteLoadLe64(color), COLOR_INDEX_FIRST, COLOR_INDEX_BITS, extent,
                                         horizontal, vertical));
    }
}

uint32_t IBlocksAcross(uint32_t texels) {
    return (texels + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
}

uint32_t IBlocksDown(uint32_t texels) {
    return (texels + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY;
}

// ---------------------------------------------------------------------------
// Kernels

class CFlipPixels final : public CImgFlip {
public:
    CFlipPixels(uint32_t kind, uint32_t horizontal, uint32_t vertical)
        : CImgFlip(kind, horizontal, vertical) {}

    void Flip(void* bits, const Coord2u& dims, uint32_t pitch) const override {
        IFlipElements(static_cast<uint8_t*>(bits), m_kind / 8, dims.x, dims.y, pitch, m_horizontal,
                      m_vertical);
    }
};

// Blocks move on the grid, then each block mirrors its texels: a block that
// is its own partner (a lone middle block, a single block row) is mirrored
// too. A level shorter than a block on an axis that is not flipped is one
// row (column) of partly used blocks, which flips like any other.
class CFlipBlocks final : public CImgFlip {
public:
    CFlipBlocks(uint32_t kind, uint32_t horizontal, uint32_t vertical)
        : CImgFlip(kind, horizontal, vertical) {}

    void Flip(void* bits, const Coord2u& dims, uint32_t pitch) const override {
        if (m_horizontal)
            ASSERT(!(dims.x % DXT_BLOCK_CX));
        if (m_vertical)
            ASSERT(!(dims.y % DXT_BLOCK_CY));
        const BlockLayout layout = ILayoutOf(m_kind);
        const uint32_t cols = IBlocksAcross(dims.x), rows = IBlocksDown(dims.y);
        uint8_t* const start = static_cast<uint8_t*>(bits);
        IFlipElements(start, layout.bytes, cols, rows, pitch, m_horizontal, m_vertical);
        for (uint32_t row = 0; row < rows; ++row) {
            uint8_t* block = start + (size_t)row * pitch;
            for (uint32_t col = 0; col < cols; ++col, block += layout.bytes)
                IFlipBlock(block, layout, m_horizontal, m_vertical);
        }
    }
};

// Each kind horizontal only, vertical only and both.
CFlipPixels s_flip8H(8, 1, 0), s_flip8V(8, 0, 1), s_flip8HV(8, 1, 1);
CFlipPixels s_flip16H(16, 1, 0), s_flip16V(16, 0, 1), s_flip16HV(16, 1, 1);
CFlipPixels s_flip24H(24, 1, 0), s_flip24V(24, 0, 1), s_flip24HV(24, 1, 1);
CFlipPixels s_flip32H(32, 1, 0), s_flip32V(32, 0, 1), s_flip32HV(32, 1, 1);
CFlipBlocks s_flipDxt1H(IMG_FLIP_KIND_DXT1, 1, 0), s_flipDxt1V(IMG_FLIP_KIND_DXT1, 0, 1),
    s_flipDxt1HV(IMG_FLIP_KIND_DXT1, 1, 1);
CFlipBlocks s_flipDxt3H(IMG_FLIP_KIND_DXT3, 1, 0), s_flipDxt3V(IMG_FLIP_KIND_DXT3, 0, 1),
    s_flipDxt3HV(IMG_FLIP_KIND_DXT3, 1, 1);
CFlipBlocks s_flipDxt5H(IMG_FLIP_KIND_DXT5, 1, 0), s_flipDxt5V(IMG_FLIP_KIND_DXT5, 0, 1),
    s_flipDxt5HV(IMG_FLIP_KIND_DXT5, 1, 1);
CFlipBlocks s_flipDxtaH(IMG_FLIP_KIND_DXTA, 1, 0), s_flipDxtaV(IMG_FLIP_KIND_DXTA, 0, 1),
    s_flipDxtaHV(IMG_FLIP_KIND_DXTA, 1, 1);

// ---------------------------------------------------------------------------
// Levels

uint32_t IFlipKind(uint32_t format) {
    switch (format) {
    case GR_FORMAT_AL44:
    case GR_FORMAT_AL8:
    case GR_FORMAT_L8:
    case GR_FORMAT_A8:
    case GR_FORMAT_P8:
    case GR_FORMAT_ARGB4444:
    case GR_FORMAT_ARGB1555:
    case GR_FORMAT_RGB565:
    case GR_FORMAT_RGB555:
    case GR_FORMAT_AL88:
    case GR_FORMAT_VU88:
    case GR_FORMAT_RGB888:
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_XRGB8888:
    case GR_FORMAT_R32F:
        return ImgFmtGetBitsPerPixel(format);
    case GR_FORMAT_DXT1:
        return IMG_FLIP_KIND_DXT1;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3:
        return IMG_FLIP_KIND_DXT3;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL:
        return IMG_FLIP_KIND_DXT5;
    case GR_FORMAT_DXTA:
        return IMG_FLIP_KIND_DXTA;
    default:
        ASSERT_SWITCH_DEFAULT(format);
    }
}

// How a block level flips: which flipped axes are whole blocks (the
// whole-level kernel), which are shorter than a block (the in-block flip with
// the used extent), or neither (texels change blocks: decode and encode).
struct LevelPlan {
    bool horizontal;
    bool vertical;
    bool wholeX;
    bool wholeY;
    bool partX;
    bool partY;
    bool decode;
};

LevelPlan IPlanLevel(const Coord2u& size, bool horizontal, bool vertical) {
    LevelPlan plan = {};
    plan.horizontal = horizontal;
    plan.vertical = vertical;
    if (horizontal) {
        plan.wholeX = !(size.x % DXT_BLOCK_CX);
        plan.partX = size.x < DXT_BLOCK_CX;
    }
    if (vertical) {
        plan.wholeY = !(size.y % DXT_BLOCK_CY);
        plan.partY = size.y < DXT_BLOCK_CY;
    }
    plan.decode = (horizontal && !plan.wholeX && !plan.partX) || (vertical && !plan.wholeY && !plan.partY);
    return plan;
}

// The codec settings that decode a block to its stored colour and alpha
// and encode it back: premultiplied and luminance-scaled colour stay as
// stored, so a round trip loses only what re-encoding loses.
struct BlockCodec {
    uint32_t alphaEnc;
    uint32_t decodeKind;
    uint32_t colorMode;
};

BlockCodec ICodecOf(uint32_t kind) {
    switch (kind) {
    case IMG_FLIP_KIND_DXT1:
        return BlockCodec{IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_DECODE_PLAIN, IMG_DXT_COLOR_PLAIN};
    case IMG_FLIP_KIND_DXT3:
        return BlockCodec{IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_DECODE_PLAIN, IMG_DXT_COLOR_PLAIN};
    case IMG_FLIP_KIND_DXT5:
        return BlockCodec{IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_PLAIN, IMG_DXT_COLOR_PLAIN};
    case IMG_FLIP_KIND_DXTA:
        return BlockCodec{IMG_DXT_ALPHA_INTERPOLATED, IMG_DXT_DECODE_ALPHA_ONLY, IMG_DXT_COLOR_NONE};
    default:
        ASSERT_SWITCH_DEFAULT(kind);
    }
}

// Bytes of the ARGB 8888 buffer that holds a level's blocks decoded.
uint64_t IBufferBytes(const Coord2u& size) {
    return (uint64_t)IBlocksAcross(size.x) * DXT_BLOCK_CX * IBlocksDown(size.y) * DXT_BLOCK_CY * 4;
}

// The texels change blocks: decode every block into the buffer, mirror the
// used extent there, encode every block again.
void IFlipDecoded(uint8_t* level, uint32_t kind, const Coord2u& size, bool horizontal, bool vertical,
                  uint32_t* buffer) {
    const CImgFlip* const bufferedFlip = ImgFlipFind(32, horizontal, vertical);
    ASSERT(bufferedFlip);
    const BlockCodec codec = ICodecOf(kind);
    const BlockLayout layout = ILayoutOf(kind);
    const uint32_t cols = IBlocksAcross(size.x), rows = IBlocksDown(size.y);
    const size_t stride = (size_t)cols * DXT_BLOCK_CX; // pixels
    const uint32_t wordCount = layout.bytes / 4;

    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t col = 0; col < cols; ++col) {
            uint32_t words[IMG_DXT_MAX_WORDS];
            uint32_t texels[IMG_DXT_BLOCK_TEXELS];
            ImgDxtLoadWords(words, level + ((size_t)row * cols + col) * layout.bytes, wordCount);
            ImgDxtDecodeBlock(texels, words, codec.alphaEnc, codec.decodeKind);
            uint32_t* const corner =
                buffer + (size_t)row * DXT_BLOCK_CY * stride + (size_t)col * DXT_BLOCK_CX;
            for (uint32_t y = 0; y < DXT_BLOCK_CY; ++y)
                memcpy(corner + y * stride, texels + y * DXT_BLOCK_CX, DXT_BLOCK_CX * 4);
        }
    }
    bufferedFlip->Flip(buffer, size, (uint32_t)(stride * 4));
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t col = 0; col < cols; ++col) {
            uint32_t texels[IMG_DXT_BLOCK_TEXELS];
            const uint32_t* const corner =
                buffer + (size_t)row * DXT_BLOCK_CY * stride + (size_t)col * DXT_BLOCK_CX;
            for (uint32_t y = 0; y < DXT_BLOCK_CY; ++y)
                memcpy(texels + y * DXT_BLOCK_CX, corner + y * stride, DXT_BLOCK_CX * 4);
            uint32_t words[IMG_DXT_MAX_WORDS];
            uint32_t written = 0;
            ImgDxtEncodeBlock(words, &written, texels, codec.alphaEnc, codec.colorMode);
            ASSERT(written == wordCount);
            ImgDxtStoreWords(level + ((size_t)row * cols + col) * layout.bytes, words, wordCount);
        }
    }
}

// A flipped axis shorter than a block: every block mirrors its used extent.
void IFlipLevelParts(uint8_t* level, uint32_t kind, const Coord2u& size, bool horizontal, bool vertical) {
    const BlockLayout layout = ILayoutOf(kind);
    const Coord2u extent{Min(size.x, DXT_BLOCK_CX), Min(size.y, DXT_BLOCK_CY)};
    const uint32_t blocks = IBlocksAcross(size.x) * IBlocksDown(size.y);
    for (uint32_t index = 0; index < blocks; ++index)
        IFlipBlockPart(level + (size_t)index * layout.bytes, kind, extent, horizontal, vertical);
}

void IFlipBlockLevel(uint8_t* level, uint32_t kind, const Coord2u& size, const LevelPlan& plan,
                     uint32_t* buffer) {
    if (plan.decode) {
        IFlipDecoded(level, kind, size, plan.horizontal, plan.vertical, buffer);
        return;
    }
    if (plan.wholeX || plan.wholeY) {
        const CImgFlip* const fullFlip = ImgFlipFind(kind, plan.wholeX, plan.wholeY);
        ASSERT(fullFlip);
        const uint32_t pitch = IBlocksAcross(size.x) * ILayoutOf(kind).bytes;
        fullFlip->Flip(level, size, pitch);
    }
    if (plan.partX || plan.partY)
        IFlipLevelParts(level, kind, size, plan.partX, plan.partY);
}

} // namespace

bool ImgFlip(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels, bool horizontal,
             bool vertical) {
    if (!horizontal && !vertical)
        return true;
    ASSERT(format < GR_FORMATS);
    const uint32_t kind = IFlipKind(format);
    const CImgFlip* const fullFlip = ImgFlipFind(kind, horizontal, vertical);
    ASSERT(fullFlip);
    if (!IImgCheckLevels(u"ImgFlip", bits, format, dims, levels))
        return false;

    if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED)) {
        for (uint32_t level = 0; level < levels; ++level) {
            const Coord2u size = ImgCalcLevelDims(dims, level);
            fullFlip->Flip(bits[level], size, size.x * (kind / 8));
        }
        return true;
    }

    // The decoding buffer serves the largest level that needs it, and is
    // weighed before any level changes.
    uint64_t bufferBytes = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        const Coord2u size = ImgCalcLevelDims(dims, level);
        if (IPlanLevel(size, horizontal, vertical).decode)
            bufferBytes = Max(bufferBytes, IBufferBytes(size));
    }
    if (bufferBytes >= MAX_ALLOC) {
        LogPrint(2, u"ImgFlip: a %s image of %u x %u pixels is too large to decode for its flip",
                 ImgFmtGetName(format), dims.x, dims.y);
        return false;
    }
    uint32_t* const buffer = bufferBytes ? static_cast<uint32_t*>(MEM_ALLOC((size_t)bufferBytes)) : nullptr;
    for (uint32_t level = 0; level < levels; ++level) {
        const Coord2u size = ImgCalcLevelDims(dims, level);
        IFlipBlockLevel(static_cast<uint8_t*>(bits[level]), kind, size,
                        IPlanLevel(size, horizontal, vertical), buffer);
    }
    if (buffer)
        MemFree(buffer);
    return true;
}

void ImgFlipDxt3Small(void* block, const Coord2u& dims, bool horizontal, bool vertical) {
    IFlipBlockPart(static_cast<uint8_t*>(block), IMG_FLIP_KIND_DXT3, dims, horizontal, vertical);
}

void ImgFlipDxt5Small(void* block, const Coord2u& dims, bool horizontal, bool vertical) {
    IFlipBlockPart(static_cast<uint8_t*>(block), IMG_FLIP_KIND_DXT5, dims, horizontal, vertical);
}

void ImgFlipDxtaSmall(void* block, const Coord2u& dims, bool horizontal, bool vertical) {
    IFlipBlockPart(static_cast<uint8_t*>(block), IMG_FLIP_KIND_DXTA, dims, horizontal, vertical);
}
