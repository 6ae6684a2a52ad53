// Mipmap generation: the level walk, the averages of ARGB 8888 colours and
// the kernels of the formats that are not block-compressed (those of the
// block formats are in imgmipdxt).
//
// Every kernel works on the stored channel values at their stored width, in
// integers, without an intermediate format. Three filters exist:
// - plain: the rounded mean of each channel;
// - alpha-weighted: with equal alphas the plain mean, else each colour
//   channel is weighted by its alpha (truncated) and the alpha is the
//   truncated mean, so a transparent texel does not darken its neighbours;
// - opaque count (one-bit alpha): the colour of the opaque pixels only,
//   opaque when at least half of the pixels are.
// Divisions by a sum of alphas go through a table of reciprocals that is
// exact over the whole range the averages reach.

#include "engine/gr/img/imgmipint.h"
#include "engine/gr/img/imgpixint.h"

#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

namespace {

// ---------------------------------------------------------------------------
// Exact division by a sum of weights: (sum x m) >> 32 with m = 2^32 / d + 1
// is floor(sum / d) as long as sum x d < 2^32, which holds for every sum of
// four 8-bit products and every weight up to IMG_MIP_WEIGHT_MAX.

struct MipReciprocals {
    uint64_t m_entries[IMG_MIP_WEIGHT_MAX + 1];
};

constexpr MipReciprocals BuildReciprocals() {
    MipReciprocals table{};
    for (uint32_t weight = 1; weight <= IMG_MIP_WEIGHT_MAX; ++weight)
        table.m_entries[weight] = ((uint64_t)1 << 32) / weight + 1;
    return table;
}

constinit const MipReciprocals s_reciprocals = BuildReciprocals();

} // namespace

uint32_t IImgMipDivide(uint32_t sum, uint32_t weight) {
    ASSERT(weight && weight <= IMG_MIP_WEIGHT_MAX);
    return (uint32_t)((sum * s_reciprocals.m_entries[weight]) >> 32);
}

// ---------------------------------------------------------------------------
// The averages of ARGB 8888 colours.

namespace {

// The rounded mean of count colours (2 or 4) in every channel at once: two
// lanes of 16 bits per word hold the sums of blue and red, green and alpha.
uint32_t MipMeanArgb(const uint32_t colors[], unsigned count, unsigned shift) {
    const uint32_t half = (count / 2) * 0x00010001;
    uint32_t blueRed = half;
    uint32_t greenAlpha = half;
    for (unsigned i = 0; i < count; ++i) {
        blueRed += colors[i] & 0x00FF00FF;
        greenAlpha += (colors[i] >> 8) & 0x00FF00FF;
    }
    return ((blueRed >> shift) & 0x00FF00FF) | ((greenAlpha >> shift) & 0x00FF00FF) << 8;
}

// Blue, green and red of one colour in three 21-bit lanes of a 64-bit word:
// wide enough for the sum of four products of a channel and an alpha
// (18 bits).
constexpr uint32_t MIP_LANE_BITS = 21;
constexpr uint32_t MIP_LANE_MASK = (1u << MIP_LANE_BITS) - 1;

uint64_t MipSpreadRgb(uint32_t color) {
    return (color & 0xFF) | (uint64_t)(color & 0xFF00) << (MIP_LANE_BITS - 8) |
           (uint64_t)(color & 0xFF0000) << (2 * MIP_LANE_BITS - 16);
}

uint32_t MipWeightedArgb(const uint32_t colors[], unsigned count, unsigned shift) {
    uint64_t sums = 0;
    uint32_t weight = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t alpha = colors[i] >> 24;
        sums += MipSpreadRgb(colors[i]) * alpha;
        weight += alpha;
    }
    const uint32_t blue = IImgMipDivide((uint32_t)sums & MIP_LANE_MASK, weight);
    const uint32_t green = IImgMipDivide((uint32_t)(sums >> MIP_LANE_BITS) & MIP_LANE_MASK, weight);
    const uint32_t red = IImgMipDivide((uint32_t)(sums >> (2 * MIP_LANE_BITS)), weight);
    return (weight >> shift) << 24 | red << 16 | green << 8 | blue;
}

bool MipAlphasEqual(const uint32_t colors[], unsigned count) {
    uint32_t differ = 0;
    for (unsigned i = 1; i < count; ++i)
        differ |= colors[i] ^ colors[0];
    return !(differ >> 24);
}

uint32_t MipAverageArgb(const uint32_t colors[], unsigned count, unsigned shift) {
    if (MipAlphasEqual(colors, count))
        return MipMeanArgb(colors, count, shift);
    return MipWeightedArgb(colors, count, shift);
}

unsigned MipShift(uint32_t count) {
    return count == 4 ? 2 : 1;
}

} // namespace

uint32_t IImgMipMeanArgb(const uint32_t colors[], uint32_t count) {
    return MipMeanArgb(colors, count, MipShift(count));
}

uint32_t IImgMipWeightedArgb(const uint32_t colors[], uint32_t count) {
    return MipAverageArgb(colors, count, MipShift(count));
}

uint32_t IImgMipOpaqueCountArgb(const uint32_t colors[], uint32_t count) {
    const unsigned shift = MipShift(count);
    uint32_t opaque = 0;
    for (uint32_t i = 0; i < count; ++i)
        opaque += colors[i] >> 24 ? 1 : 0;
    if (!opaque || opaque == count)
        return MipMeanArgb(colors, count, shift);
    // Two colours of which one is opaque: that one, unchanged.
    if (count == 2)
        return colors[0] >> 24 ? colors[0] : colors[1];
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!(colors[i] >> 24))
            continue;
        red += (colors[i] >> 16) & 0xFF;
        green += (colors[i] >> 8) & 0xFF;
        blue += colors[i] & 0xFF;
        alpha |= colors[i] >> 24;
    }
    return (opaque >= 2 ? alpha : 0) << 24 | IImgMipDivide(red, opaque) << 16 |
           IImgMipDivide(green, opaque) << 8 | IImgMipDivide(blue, opaque);
}

uint32_t ImgMipAverage2(uint32_t a, uint32_t b) {
    const uint32_t colors[2] = {a, b};
    return MipAverageArgb(colors, 2, 1);
}

uint32_t ImgMipAverage4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t colors[4] = {a, b, c, d};
    return MipAverageArgb(colors, 4, 2);
}

uint32_t ImgMipUnpremultiply(uint32_t color) {
    const uint32_t alpha = color >> 24;
    if (!alpha)
        return color;
    uint32_t result = color & 0xFF000000;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const uint32_t channel = IImgMipDivide(((color >> shift) & 0xFF) * 255, alpha);
        result |= (channel < 255 ? channel : 255) << shift;
    }
    return result;
}

// ---------------------------------------------------------------------------
// The level walk.

void ImgMipGenerate(void* const bits[], uint32_t format, const Coord2u& dims, const uint32_t pitches[],
                    uint32_t levelsProvided, uint32_t levelsRequested) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const CImgMip* shrink = ImgMipFind(format);
    ASSERT(shrink);
    ASSERT(bits);

    // A chain deeper than 32 levels is all 1 x 1 below level 31.
    const uint32_t shift = levelsProvided - 1 < 31 ? levelsProvided - 1 : 31;
    Coord2u prevDims = {dims.x >> shift, dims.y >> shift};
    prevDims.x = prevDims.x ? prevDims.x : 1;
    prevDims.y = prevDims.y ? prevDims.y : 1;

    for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        const Coord2u nextDims = {prevDims.x > 1 ? prevDims.x / 2 : 1, prevDims.y > 1 ? prevDims.y / 2 : 1};
        const uint32_t destPitch = pitches ? pitches[level] : 0;
        const uint32_t sourcePitch = pitches ? pitches[level - 1] : 0;
        ASSERT(bits[level]);
        ASSERT(bits[level - 1]);
        if (prevDims.x > nextDims.x) {
            if (prevDims.y > nextDims.y)
                shrink->ShrinkXY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
            else
                shrink->ShrinkX(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        } else {
            ASSERT(prevDims.y > nextDims.y);
            shrink->ShrinkY(bits[level], destPitch, nextDims, bits[level - 1], sourcePitch);
        }
        prevDims = nextDims;
    }
}

// ---------------------------------------------------------------------------
// Kernels of the formats that are not block-compressed.

namespace {

// ARGB 8888 and XRGB 8888 (whose fourth byte filters as alpha): one colour
// word per pixel, averaged with the lane arithmetic above.
class CMipArgb8888 : public CImgMipSteps {
public:
    explicit CMipArgb8888(uint32_t format) : CImgMipSteps(format) {}

private:
    void Shrink(uint8_t* dest, uint32_t destPitch, const Coord2u& nextDims, const uint8_t* source,
                uint32_t sourcePitch, uint32_t stepX, uint32_t stepY) const override {
        const size_t destRow = destPitch ? destPitch : (size_t)nextDims.x * 4;
        const size_t sourceRow = sourcePitch ? sourcePitch : (size_t)nextDims.x * stepX * 4;
        const unsigned count = stepX * stepY;
        const unsigned shift = count == 4 ? 2 : 1;
        for (uint32_t y = 0; y < nextDims.y; ++y) {
            const uint8_t* row0 = source + (size_t)y * stepY * sourceRow;
            const uint8_t* row1 = stepY == 2 ? row0 + sourceRow : row0 + 4;
            uint8_t* out = dest + (size_t)y * destRow;
            for (uint32_t x = 0; x < nextDims.x; ++x) {
                const size_t offset = (size_t)x * stepX * 4;
                uint32_t colors[4];
                colors[0] = ByteLoadLe32(row0 + offset);
                colors[1] = ByteLoadLe32(row1 + offset);
                if (count == 4) {
                    colors[2] = ByteLoadLe32(row0 + offset + 4);
                    colors[3] = ByteLoadLe32(row1 + offset + 4);
                }
                ByteStoreLe32(out + (size_t)x * 4, MipAverageArgb(colors, count, shift));
            }
        }
    }
};

enum : uint32_t {
    MIP_FILTER_PLAIN,
    MIP_FILTER_WEIGHTED,
    MIP_FILTER_OPAQUE_COUNT,
};

constexpr unsigned MIP_ALPHA = 3;

// A packed pixel: its bytes and where each channel sits (blue, green, red,
// alpha; width 0 for a channel the format lacks). Luminance sits in the red
// position.
struct MipLayout {
    uint32_t bytes;
    uint32_t shift[4];
    uint32_t width[4];
    uint32_t filter;
};

// Filters count pixels (2 or 4) of unpacked channels into one.
void MipFilterPlain(const MipLayout& layout, const uint32_t in[][4], unsigned count, uint32_t out[4]) {
    const unsigned shift = count == 4 ? 2 : 1;
    for (unsigned channel = 0; channel < 4; ++channel) {
        uint32_t sum = count / 2;
        for (unsigned i = 0; i < count; ++i)
            sum += in[i][channel];
        out[channel] = layout.width[channel] ? sum >> shift : 0;
    }
}

void MipFilterWeighted(const MipLayout& layout, const uint32_t in[][4], unsigned count, uint32_t out[4]) {
    uint32_t weight = 0;
    bool equal = true;
    for (unsigned i = 0; i < count; ++i) {
        weight += in[i][MIP_ALPHA];
        equal = equal && in[i][MIP_ALPHA] == in[0][MIP_ALPHA];
    }
    if (equal) {
        MipFilterPlain(layout, in, count, out);
        return;
    }
    for (unsigned channel = 0; channel < MIP_ALPHA; ++channel) {
        uint32_t sum = 0;
        for (unsigned i = 0; i < count; ++i)
            sum += in[i][channel] * in[i][MIP_ALPHA];
        out[channel] = layout.width[channel] ? IImgMipDivide(sum, weight) : 0;
    }
    out[MIP_ALPHA] = weight >> (count == 4 ? 2 : 1);
}

void MipFilterOpaqueCount(const MipLayout& layout, const uint32_t in[][4], unsigned count, uint32_t out[4]) {
    unsigned opaque = 0;
    for (unsigned i = 0; i < count; ++i)
        opaque += in[i][MIP_ALPHA] ? 1 : 0;
    if (!opaque || opaque == count) {
        MipFilterPlain(layout, in, count, out);
        return;
    }
    // Two pixels of which one is opaque: that one, unchanged.
    if (count == 2) {
        const unsigned keep = in[0][MIP_ALPHA] ? 0 : 1;
        for (unsigned channel = 0; channel < 4; ++channel)
            out[channel] = in[keep][channel];
        return;
    }
    uint32_t opaqueAlpha = 0;
    for (unsigned channel = 0; channel < MIP_ALPHA; ++channel) {
        uint32_t sum = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (in[i][MIP_ALPHA])
                sum += in[i][channel];
        }
        out[channel] = IImgMipDivide(sum, opaque);
    }
    for (unsigned i = 0; i < count; ++i)
        opaqueAlpha |= in[i][MIP_ALPHA];
    out[MIP_ALPHA] = opaque >= 2 ? opaqueAlpha : 0;
}

// The formats with 16-bit, 24-bit and 8-bit pixels: unpacked channel by
// channel by the layout, filtered, packed again. Bits outside the channels
// (bit 15 of RGB 555) come out as 0.
class CMipPacked : public CImgMipSteps {
public:
    CMipPacked(uint32_t format, const MipLayout& layout) : CImgMipSteps(format), m_layout(layout) {}

private:
    void Unpack(uint32_t pixel, uint32_t channels[4]) const {
        for (unsigned channel = 0; channel < 4; ++channel) {
            const uint32_t mask = ((uint32_t)1 << m_layout.width[channel]) - 1;
            channels[channel] = (pixel >> m_layout.shift[channel]) & mask;
        }
    }

    uint32_t Pack(const uint32_t channels[4]) const {
        uint32_t pixel = 0;
        for (unsigned channel = 0; channel < 4; ++channel) {
            if (m_layout.width[channel])
                pixel |= channels[channel] << m_layout.shift[channel];
        }
        return pixel;
    }

    void Filter(const uint32_t in[][4], unsigned count, uint32_t out[4]) const {
        switch (m_layout.filter) {
        case MIP_FILTER_PLAIN:
            MipFilterPlain(m_layout, in, count, out);
            break;
        case MIP_FILTER_WEIGHTED:
            MipFilterWeighted(m_layout, in, count, out);
            break;
        case MIP_FILTER_OPAQUE_COUNT:
            MipFilterOpaqueCount(m_layout, in, count, out);
            break;
        default:
            ASSERT_SWITCH_DEFAULT(m_layout.filter);
        }
    }

    void Shrink(uint8_t* dest, uint32_t destPitch, const Coord2u& nextDims, const uint8_t* source,
                uint32_t sourcePitch, uint32_t stepX, uint32_t stepY) const override {
        const uint32_t bytes = m_layout.bytes;
        const size_t destRow = destPitch ? destPitch : (size_t)nextDims.x * bytes;
        const size_t sourceRow = sourcePitch ? sourcePitch : (size_t)nextDims.x * stepX * bytes;
        const unsigned count = stepX * stepY;
        for (uint32_t y = 0; y < nextDims.y; ++y) {
            const uint8_t* row = source + (size_t)y * stepY * sourceRow;
            uint8_t* out = dest + (size_t)y * destRow;
            for (uint32_t x = 0; x < nextDims.x; ++x) {
                uint32_t in[4][4];
                unsigned i = 0;
                for (unsigned j = 0; j < stepY; ++j) {
                    for (unsigned k = 0; k < stepX; ++k) {
                        const size_t offset = j * sourceRow + ((size_t)x * stepX + k) * bytes;
                        Unpack(IImgPixelLoad(row + offset, bytes), in[i++]);
                    }
                }
                uint32_t channels[4];
                Filter(in, count, channels);
                IImgPixelStore(out + (size_t)x * bytes, bytes, Pack(channels));
            }
        }
    }

    const MipLayout m_layout;
};

constexpr MipLayout MIP_LAYOUT_ARGB4444 = {2, {0, 4, 8, 12}, {4, 4, 4, 4}, MIP_FILTER_WEIGHTED};
constexpr MipLayout MIP_LAYOUT_ARGB1555 = {2, {0, 5, 10, 15}, {5, 5, 5, 1}, MIP_FILTER_OPAQUE_COUNT};
constexpr MipLayout MIP_LAYOUT_RGB888 = {3, {0, 8, 16, 0}, {8, 8, 8, 0}, MIP_FILTER_PLAIN};
constexpr MipLayout MIP_LAYOUT_RGB565 = {2, {0, 5, 11, 0}, {5, 6, 5, 0}, MIP_FILTER_PLAIN};
constexpr MipLayout MIP_LAYOUT_RGB555 = {2, {0, 5, 10, 0}, {5, 5, 5, 0}, MIP_FILTER_PLAIN};
constexpr MipLayout MIP_LAYOUT_AL88 = {2, {0, 0, 0, 8}, {0, 0, 8, 8}, MIP_FILTER_WEIGHTED};
constexpr MipLayout MIP_LAYOUT_AL44 = {1, {0, 0, 0, 4}, {0, 0, 4, 4}, MIP_FILTER_WEIGHTED};
constexpr MipLayout MIP_LAYOUT_BYTE = {1, {0, 0, 0, 0}, {0, 0, 8, 0}, MIP_FILTER_PLAIN};

CMipArgb8888 s_mipArgb8888(GR_FORMAT_ARGB8888);
CMipArgb8888 s_mipXrgb8888(GR_FORMAT_XRGB8888);
CMipPacked s_mipArgb4444(GR_FORMAT_ARGB4444, MIP_LAYOUT_ARGB4444);
CMipPacked s_mipArgb1555(GR_FORMAT_ARGB1555, MIP_LAYOUT_ARGB1555);
CMipPacked s_mipRgb888(GR_FORMAT_RGB888, MIP_LAYOUT_RGB888);
CMipPacked s_mipRgb565(GR_FORMAT_RGB565, MIP_LAYOUT_RGB565);
CMipPacked s_mipRgb555(GR_FORMAT_RGB555, MIP_LAYOUT_RGB555);
CMipPacked s_mipAl88(GR_FORMAT_AL88, MIP_LAYOUT_AL88);
CMipPacked s_mipAl44(GR_FORMAT_AL44, MIP_LAYOUT_AL44);
CMipPacked s_mipAl8(GR_FORMAT_AL8, MIP_LAYOUT_BYTE);
CMipPacked s_mipL8(GR_FORMAT_L8, MIP_LAYOUT_BYTE);
CMipPacked s_mipA8(GR_FORMAT_A8, MIP_LAYOUT_BYTE);

} // namespace
