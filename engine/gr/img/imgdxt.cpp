// The DXT block codec.
//
// Encoding keeps every step reproducible bit for bit: colour work is integer
// fixed point in a luma-weighted YUV space (16.16), and only the endpoint fit
// uses doubles, in a fixed order of operations over at most 16 texels.

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgdxtint.h"
#include "engine/gr/img/imgprec.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Position of a colour in the encoder's YUV space, 16.16 fixed point; every
// component lies in 0 .. 2^24 - 1 for 8-bit channels.
struct Yuv {
    uint32_t c[3]; // Y, U, V
};

// The encoder's running state for one candidate pair of endpoints.
struct ColorTrial {
    uint64_t error;   // sum of the texel distances
    uint32_t indices; // index word
    int32_t diff[3];  // per channel (blue, green, red): pixels minus chosen colours
};

// Ramp position (0 = a1 ... 7 = a0) to the index of the eight-value form.
const uint32_t s_remapTable8[8] = {1, 7, 6, 5, 4, 3, 2, 0};
// Ramp position (0 = a0 ... 5 = a1) to the index of the six-value form.
const uint32_t s_remapTable6[6] = {0, 2, 3, 4, 5, 1};

// An error sum below this per opaque texel (a weighted distance of 8 in
// whole units) is as good as the refinement needs to get.
constexpr uint32_t DXT_GOOD_TEXEL_ERROR = 8u << 16;

// Texels whose ramp index takes three bits; the whole index field spans 48.
constexpr uint32_t DXT_ALPHA_INDEX_BITS = 3;
// Index 1 in each of the sixteen 3-bit fields.
constexpr uint64_t DXT_ALPHA_INDEX_ONES = 0x249249249249;

Yuv IYuvFromArgb(uint32_t argb) {
    // Unsigned arithmetic: the intermediate terms wrap, the offsets bring
    // the results back into 0 .. 2^24 - 1.
    const uint32_t r = IImgDxtRed(argb), g = IImgDxtGreen(argb), b = IImgDxtBlue(argb);
    Yuv yuv;
    yuv.c[0] = 13992u * r + 47053u * g + 4748u * b;
    yuv.c[1] = 32897u * b - 7540u * r - 25356u * g + 8388480u;
    yuv.c[2] = 32897u * r - 29881u * g - 3015u * b + 8388480u;
    return yuv;
}

uint32_t IClampChannel(int64_t value) {
    if (value < 0)
        return 0;
    return value > 255 ? 255 : (uint32_t)value;
}

// Back to 8-bit channels; the shifts floor (arithmetic on signed values).
void IRgbFromYuv(const Yuv& yuv, uint32_t* r, uint32_t* g, uint32_t* b) {
    const int64_t y = yuv.c[0], u = yuv.c[1], v = yuv.c[2];
    *r = IClampChannel((65536 * y + 103197 * v - 865677082624) >> 32);
    *g = IClampChannel((65536 * y - 12272 * u - 30688 * v + 360378793984) >> 32);
    *b = IClampChannel((65536 * y + 121613 * u - 1020160638976) >> 32);
}

uint32_t IAbsDiff(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

// Luma counts double: the eye tells brightness apart better than hue.
uint32_t ITexelDistance(const Yuv& a, const Yuv& b) {
    return 2 * IAbsDiff(a.c[0], b.c[0]) + IAbsDiff(a.c[1], b.c[1]) + IAbsDiff(a.c[2], b.c[2]);
}

// Channel widths change through the precision table, as everywhere in the
// image library, so endpoints agree with every other 565 conversion.
uint32_t IPrec(uint32_t section, uint32_t value) {
    return g_imgPrecTable[section + value];
}

uint32_t IPack565(uint32_t r, uint32_t g, uint32_t b) {
    return r << 11 | g << 5 | b;
}

uint32_t IExpand565(uint32_t color) {
    return IImgDxtArgb(0xFF, IPrec(IMG_PREC_UP_8_5, color >> 11), IPrec(IMG_PREC_UP_8_6, (color >> 5) & 0x3F),
                       IPrec(IMG_PREC_UP_8_5, color & 0x1F));
}

// Block palettes interpolate the three colour channels at once, each in a
// 10-bit lane of one word (blue bits 0-9, green 10-19, red 20-29), wide
// enough for the sum of three channels plus one.
constexpr uint32_t DXT_LANE_ONES = 1u | 1u << 10 | 1u << 20;

uint32_t ISpreadLanes(uint32_t argb) {
    return (argb & 0xFF) | (argb & 0xFF00) << 2 | (argb & 0xFF0000) << 4;
}

// x / 3 for x below 768 (a lane's largest sum is 766): the multiplication
// by 683 / 2048 is exact over that range.
uint32_t IThird(uint32_t x) {
    return x * 683 >> 11;
}

uint32_t IJoinThirds(uint32_t lanes) {
    return IThird(lanes >> 20) << 16 | IThird((lanes >> 10) & 0x3FF) << 8 | IThird(lanes & 0x3FF);
}

uint32_t IJoinHalves(uint32_t lanes) {
    return (lanes >> 21) << 16 | ((lanes >> 11) & 0xFF) << 8 | ((lanes >> 1) & 0xFF);
}

// ---------------------------------------------------------------------------
// Alpha halves

void IStoreAlphaIndices(uint32_t alphaHalf[2], uint32_t a0, uint32_t a1, uint64_t indexBits) {
    alphaHalf[0] = a0 | a1 << 8 | (uint32_t)(indexBits & 0xFFFF) << 16;
    alphaHalf[1] = (uint32_t)(indexBits >> 16);
}

// Eight values spread over [min, max]: positions rounded to the nearest of
// the eight ramp steps.
uint32_t IEightValueIndex(uint32_t alpha, uint32_t minA, uint32_t range) {
    const uint32_t step = (range / 14 + alpha - minA) * 7 / range;
    ASSERT(step < std::size(s_remapTable8));
    return s_remapTable8[step];
}

// Six values over [a0, a1] for the alphas strictly between 0 and 255, which
// keep their own exact indices 6 and 7.
uint32_t ISixValueIndex(uint32_t alpha, uint32_t a0, uint32_t range) {
    if (alpha == 0)
        return 6;
    if (alpha == 255)
        return 7;
    const uint32_t step = (range / 10 + alpha - a0) * 5 / range;
    ASSERT(step < std::size(s_remapTable6));
    return s_remapTable6[step];
}

// The 48 index bits: every texel's own, or one index sixteen times when
// all alphas are equal.
template <class TIndex>
uint64_t IAlphaIndexBits(const uint32_t pixels[16], bool uniform, TIndex index) {
    if (uniform)
        return index(IImgDxtAlpha(pixels[0])) * DXT_ALPHA_INDEX_ONES;
    uint64_t bits = 0;
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
        bits |= (uint64_t)index(IImgDxtAlpha(pixels[i])) << (DXT_ALPHA_INDEX_BITS * i);
    return bits;
}

// ---------------------------------------------------------------------------
// Colour halves

bool IIsFourColor(uint32_t color0, uint32_t color1) {
    return color0 > color1;
}

// The endpoint word of a block whose texels are all transparent: any
// three-colour pair will do, and c - 1, c keeps the first pixel's colour
// near for whoever ignores the alpha.
uint32_t ITransparentEndpoints(uint32_t firstPixel) {
    const uint32_t c = IPack565(IPrec(IMG_PREC_DN_5_8, IImgDxtRed(firstPixel)),
                                IPrec(IMG_PREC_DN_6_8, IImgDxtGreen(firstPixel)),
                                IPrec(IMG_PREC_DN_5_8, IImgDxtBlue(firstPixel)));
    return c ? (c - 1) | c << 16 : 1u << 16;
}

// The block's texels as the encoder's trials read them: each YUV component
// of the 16 texels in a row of its own, which texels are opaque, and the
// sums of the opaque texels' colour channels.
struct IBlockTexels {
    alignas(16) uint32_t yuv[3][16];
    alignas(16) uint32_t opaqueMask[16]; // all bits set for an opaque texel
    uint32_t opaqueBits;
    int32_t channelSum[3]; // blue, green, red
};

// The two endpoints, A at the low end of the block's main axis and B at its
// high end, as RGB 565; never equal. texels[c] holds component c of the
// count texels to fit.
//
// The other two components are fitted by least squares against the axis
// component, the slope dropped when the axis barely varies or the fit is
// implausibly steep. Both fits share the axis terms and run in one pass; each
// sum still adds its terms in texel order, and the plain sums are of
// integers, exact in any order.
void IFitEndpoints(const uint32_t* const texels[3], uint32_t count, uint32_t* colorA, uint32_t* colorB) {
    uint32_t lo[3], hi[3];
    for (uint32_t c = 0; c < 3; ++c) {
        lo[c] = hi[c] = texels[c][0];
        for (uint32_t i = 1; i < count; ++i) {
            lo[c] = texels[c][i] < lo[c] ? texels[c][i] : lo[c];
            hi[c] = texels[c][i] > hi[c] ? texels[c][i] : hi[c];
        }
    }
    uint32_t axis = 0;
    uint64_t widest = 2 * (uint64_t)(hi[0] - lo[0]);
    if (hi[1] - lo[1] > widest) {
        axis = 1;
        widest = hi[1] - lo[1];
    }
    if (hi[2] - lo[2] > widest)
        axis = 2;
    const uint32_t other[2] = {axis == 0 ? 1u : 0u, axis == 2 ? 1u : 2u};

    Yuv a = {}, b = {};
    a.c[axis] = lo[axis];
    b.c[axis] = hi[axis];
    const uint32_t* const k = texels[axis];
    const uint32_t* const m0 = texels[other[0]];
    const uint32_t* const m1 = texels[other[1]];
    uint64_t sumK = 0, sumM0 = 0, sumM1 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sumK += k[i];
        sumM0 += m0[i];
        sumM1 += m1[i];
    }
    const double mean = (double)sumK / count;
    double var = 0, cov0 = 0, cov1 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const double d = k[i] - mean;
        var += d * d;
        cov0 += d * m0[i];
        cov1 += d * m1[i];
    }
    const double sumM[2] = {(double)sumM0, (double)sumM1};
    const double cov[2] = {cov0, cov1};
    for (uint32_t j = 0; j < 2; ++j) {
        double slope = 0;
        if (var >= 1 && std::fabs(cov[j] / var) <= 100)
            slope = cov[j] / var;
        Yuv* const ends[2] = {&a, &b};
        for (Yuv* end : ends) {
            double value = slope * end->c[axis] + (sumM[j] - slope * (double)sumK) / count;
            if (value < 0)
                value = 0;
            if (value > 4294967295.0)
                value = 4294967295.0;
            end->c[other[j]] = (uint32_t)value;
        }
    }

    // A rounds down and B up, so that the pair brackets the colours.
    uint32_t r, g, bl;
    IRgbFromYuv(a, &r, &g, &bl);
    uint32_t endA = IPack565(r * 31 / 255, g * 63 / 255, bl * 31 / 255);
    IRgbFromYuv(b, &r, &g, &bl);
    uint32_t endB = IPack565((r * 31 + 254) / 255, (g * 63 + 254) / 255, (bl * 31 + 254) / 255);
    if (endA == endB) {
        // Equal endpoints would force the three-colour form.
        if ((endB & 0x1F) != 0x1F)
            ++endB;
        else
            --endA;
    }
    *colorA = endA;
    *colorB = endB;
}

// The palette of an endpoint word, inline in the encoder's trials.
inline void IBuildPalette(uint32_t palette[4], uint32_t endpoints, bool oneBitAlpha) {
    const uint32_t color0 = endpoints & 0xFFFF, color1 = endpoints >> 16;
    const uint32_t c0 = IExpand565(color0), c1 = IExpand565(color1);
    const uint32_t lanes0 = ISpreadLanes(c0), lanes1 = ISpreadLanes(c1);
    palette[0] = c0;
    palette[1] = c1;
    if (IIsFourColor(color0, color1)) {
        palette[2] = 0xFF000000 | IJoinThirds(2 * lanes0 + lanes1 + DXT_LANE_ONES);
        palette[3] = 0xFF000000 | IJoinThirds(lanes0 + 2 * lanes1 + DXT_LANE_ONES);
        return;
    }
    const uint32_t mid = IJoinHalves(lanes0 + lanes1 + DXT_LANE_ONES);
    palette[2] = 0xFF000000 | mid;
    palette[3] = oneBitAlpha ? mid : 0xFF000000 | mid;
}

// Indices, error and channel drift of one endpoint pair: the portable form,
// and the definition the vector form below must match bit for bit. Each
// texel takes the nearest palette entry (the first of equal ones); the drift
// is what the texels' channels sum to less what their entries sum to.
[[maybe_unused]] ColorTrial IEvaluateColors(uint32_t color0, uint32_t color1, const IBlockTexels& block,
                                            bool anyTransparent) {
    uint32_t palette[4];
    IBuildPalette(palette, color0 | color1 << 16, false);
    // A block with transparent texels keeps index 3 for them.
    const uint32_t offered = anyTransparent ? 3 : 4;
    Yuv paletteYuv[4];
    for (uint32_t k = 0; k < offered; ++k)
        paletteYuv[k] = IYuvFromArgb(palette[k]);

    ColorTrial trial = {};
    uint32_t count[4] = {};
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        if (!((block.opaqueBits >> i) & 1)) {
            trial.indices |= 3u << (2 * i);
            continue;
        }
        const Yuv texel = {{block.yuv[0][i], block.yuv[1][i], block.yuv[2][i]}};
        uint32_t best = 0;
        uint32_t bestDistance = ITexelDistance(texel, paletteYuv[0]);
        for (uint32_t k = 1; k < offered; ++k) {
            const uint32_t distance = ITexelDistance(texel, paletteYuv[k]);
            if (distance < bestDistance) {
                best = k;
                bestDistance = distance;
            }
        }
        trial.indices |= best << (2 * i);
        trial.error += bestDistance;
        ++count[best];
    }
    for (uint32_t c = 0; c < 3; ++c) {
        int32_t chosen = 0;
        for (uint32_t k = 0; k < 4; ++k)
            chosen += (int32_t)count[k] * (int32_t)((palette[k] >> (8 * c)) & 0xFF);
        trial.diff[c] = block.channelSum[c] - chosen;
    }
    return trial;
}

#if defined(__SSE2__)

// Bit i of x to bit 2i.
uint32_t ISpreadBits(uint32_t x) {
    x = (x | x << 8) & 0x00FF00FF;
    x = (x | x << 4) & 0x0F0F0F0F;
    x = (x | x << 2) & 0x33333333;
    x = (x | x << 1) & 0x55555555;
    return x;
}

__m128i IAbsDiff4(__m128i a, __m128i b) {
    const __m128i d = _mm_sub_epi32(a, b);
    const __m128i sign = _mm_srai_epi32(d, 31);
    return _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
}

// IYuvFromArgb of four pixels at once, each component in its own vector.
// The multiplications run on 16-bit lanes: a factor above 32767 is taken
// as itself less 65536, and the 65536 times the channel added back, so
// every sum wraps exactly as the 32-bit arithmetic of the plain form.
void IYuvFromArgb4(__m128i argb, __m128i yuv[3]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(argb, zero), high = _mm_unpackhi_epi8(argb, zero);
    // Factors of blue, green, red and alpha of each component.
    const __m128i factors[3] = {
        _mm_setr_epi16(4748, 47053 - 65536, 13992, 0, 4748, 47053 - 65536, 13992, 0),
        _mm_setr_epi16(32897 - 65536, -25356, -7540, 0, 32897 - 65536, -25356, -7540, 0),
        _mm_setr_epi16(-3015, -29881, 32897 - 65536, 0, -3015, -29881, 32897 - 65536, 0),
    };
    const __m128i byte2 = _mm_set1_epi32(0xFF0000);
    const __m128i wrapped[3] = {
        _mm_and_si128(_mm_slli_epi32(argb, 8), byte2),                                          // green
        _mm_add_epi32(_mm_and_si128(_mm_slli_epi32(argb, 16), byte2), _mm_set1_epi32(8388480)), // blue
        _mm_add_epi32(_mm_and_si128(argb, byte2), _mm_set1_epi32(8388480)),                     // red
    };
    for (uint32_t c = 0; c < 3; ++c) {
        const __m128 pairsLow = _mm_castsi128_ps(_mm_madd_epi16(low, factors[c]));
        const __m128 pairsHigh = _mm_castsi128_ps(_mm_madd_epi16(high, factors[c]));
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(pairsLow, pairsHigh, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(pairsLow, pairsHigh, _MM_SHUFFLE(3, 1, 3, 1)));
        yuv[c] = _mm_add_epi32(_mm_add_epi32(even, odd), wrapped[c]);
    }
}

// Set bits of a 16-bit mask, by byte.
struct IBitCounts {
    uint8_t count[256];
};

constexpr IBitCounts IMakeBitCounts() {
    IBitCounts table = {};
    for (uint32_t i = 0; i < 256; ++i)
        table.count[i] = (uint8_t)((i & 1) + table.count[i / 2]);
    return table;
}

constexpr IBitCounts s_bitCounts = IMakeBitCounts();

uint32_t ICountBits16(uint32_t mask) {
    return s_bitCounts.count[mask & 0xFF] + s_bitCounts.count[(mask >> 8) & 0xFF];
}

uint32_t ISumLanes(__m128i lanes) {
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    return (uint32_t)_mm_cvtsi128_si32(lanes);
}

// The same trial as the plain evaluation below, four texels at a time: the
// nearest palette entry of each texel (the first of equal ones), the error
// sum, and the channel drift from the count of texels on each entry. A
// trial whose error reaches `bound`, even after only some texels, cannot be
// taken: it stops there with the error UINT64_MAX and nothing else.
// The texels' distances to the two endpoints of the best trial so far.
// Each later trial moves one endpoint only, so the other's distances are
// found here instead of measured again.
struct IEndpointDistances {
    uint32_t color[2] = {UINT32_MAX, UINT32_MAX};
    __m128i distance[2][4];
};

ColorTrial IEvaluateColors4(uint32_t color0, uint32_t color1, const IBlockTexels& block, bool anyTransparent,
                            uint64_t bound, IEndpointDistances* known) {
    alignas(16) uint32_t palette[4];
    IBuildPalette(palette, color0 | color1 << 16, false);
    const uint32_t offered = anyTransparent ? 3 : 4;
    __m128i paletteYuv[3];
    IYuvFromArgb4(_mm_load_si128((const __m128i*)palette), paletteYuv);
    __m128i entry[4][3];
    for (uint32_t c = 0; c < 3; ++c) {
        entry[0][c] = _mm_shuffle_epi32(paletteYuv[c], _MM_SHUFFLE(0, 0, 0, 0));
        entry[1][c] = _mm_shuffle_epi32(paletteYuv[c], _MM_SHUFFLE(1, 1, 1, 1));
        entry[2][c] = _mm_shuffle_epi32(paletteYuv[c], _MM_SHUFFLE(2, 2, 2, 2));
        entry[3][c] = _mm_shuffle_epi32(paletteYuv[c], _MM_SHUFFLE(3, 3, 3, 3));
    }
    // Where each endpoint's distances are known already, or -1.
    int32_t cached[2];
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t color = k ? color1 : color0;
        cached[k] = known->color[0] == color ? 0 : known->color[1] == color ? 1 : -1;
    }
    __m128i endpointDistance[2][4];
    __m128i errors = _mm_setzero_si128();
    uint32_t lowBits = 0, highBits = 0;
    for (uint32_t group = 0; group < 4; ++group) {
        const __m128i y = _mm_load_si128((const __m128i*)&block.yuv[0][4 * group]);
        const __m128i u = _mm_load_si128((const __m128i*)&block.yuv[1][4 * group]);
        const __m128i v = _mm_load_si128((const __m128i*)&block.yuv[2][4 * group]);
        const auto distanceTo = [&](uint32_t k) {
            const __m128i dy = IAbsDiff4(y, entry[k][0]);
            return _mm_add_epi32(_mm_add_epi32(dy, dy),
                                 _mm_add_epi32(IAbsDiff4(u, entry[k][1]), IAbsDiff4(v, entry[k][2])));
        };
        for (uint32_t k = 0; k < 2; ++k)
            endpointDistance[k][group] = cached[k] >= 0 ? known->distance[cached[k]][group] : distanceTo(k);
        // Entry k wins a texel when it is closer than every entry before
        // it; the last entry to win is the texel's index.
        __m128i bestDistance = endpointDistance[0][group];
        uint32_t closer[4] = {};
        for (uint32_t k = 1; k < offered; ++k) {
            const __m128i distance = k < 2 ? endpointDistance[k][group] : distanceTo(k);
            const __m128i wins = _mm_cmplt_epi32(distance, bestDistance);
            bestDistance = _mm_or_si128(_mm_and_si128(wins, distance), _mm_andnot_si128(wins, bestDistance));
            closer[k] = (uint32_t)_mm_movemask_ps(_mm_castsi128_ps(wins));
        }
        const uint32_t low = closer[3] | (closer[1] & ~closer[2]);
        const uint32_t high = closer[2] | closer[3];
        lowBits |= low << (4 * group);
        highBits |= high << (4 * group);
        errors =
            _mm_add_epi32(errors, _mm_and_si128(_mm_load_si128((const __m128i*)&block.opaqueMask[4 * group]),
                                                bestDistance));
        // Distances are never negative: a partial sum at the bound is final.
        if (ISumLanes(errors) >= bound) {
            ColorTrial lost = {};
            lost.error = UINT64_MAX;
            return lost;
        }
    }
    // Only a trial that beats the best gets here: its endpoints are the
    // best ones now.
    for (uint32_t k = 0; k < 2; ++k) {
        known->color[k] = k ? color1 : color0;
        for (uint32_t group = 0; group < 4; ++group)
            known->distance[k][group] = endpointDistance[k][group];
    }

    // Transparent texels take index 3 and count for nothing.
    const uint32_t opaqueBits = block.opaqueBits;
    const uint32_t clear = ~opaqueBits & 0xFFFF;
    lowBits = (lowBits & opaqueBits) | clear;
    highBits = (highBits & opaqueBits) | clear;

    ColorTrial trial = {};
    trial.error = ISumLanes(errors);
    trial.indices = ISpreadBits(lowBits) | ISpreadBits(highBits) << 1;
    const uint32_t count[4] = {
        ICountBits16(~lowBits & ~highBits & opaqueBits),
        ICountBits16(lowBits & ~highBits & opaqueBits),
        ICountBits16(~lowBits & highBits & opaqueBits),
        ICountBits16(lowBits & highBits & opaqueBits),
    };
    for (uint32_t c = 0; c < 3; ++c) {
        int32_t chosen = 0;
        for (uint32_t k = 0; k < 4; ++k)
            chosen += (int32_t)count[k] * (int32_t)((palette[k] >> (8 * c)) & 0xFF);
        trial.diff[c] = block.channelSum[c] - chosen;
    }
    return trial;
}

#endif

// Endpoint pairs the refinement remembers having tried; any beyond are
// simply tried again.
constexpr uint32_t DXT_TRIED_PAIRS = 32;

bool IWasTried(const uint32_t* tried, uint32_t count, uint32_t pair) {
    for (uint32_t i = 0; i < count; ++i) {
        if (tried[i] == pair)
            return true;
    }
    return false;
}

// One step of one channel field of a 565 colour, wrapping within the field.
uint32_t IStepChannel(uint32_t color, uint32_t channel, bool up) {
    static const uint32_t s_shift[3] = {0, 5, 11};
    static const uint32_t s_mask[3] = {0x1F, 0x3F, 0x1F};
    const uint32_t shift = s_shift[channel], mask = s_mask[channel];
    const uint32_t field = ((color >> shift) + (up ? 1 : mask)) & mask;
    return (color & ~(mask << shift)) | field << shift;
}

} // namespace

// ---------------------------------------------------------------------------
// Palettes

void IImgDxtBuildPalette(uint32_t palette[4], uint32_t endpoints, bool oneBitAlpha) {
    IBuildPalette(palette, endpoints, oneBitAlpha);
}

void IImgDxtBuildAlphaValues(uint32_t values[8], uint32_t a0, uint32_t a1) {
    values[0] = a0;
    values[1] = a1;
    if (a0 > a1) {
        for (uint32_t k = 2; k < 8; ++k)
            values[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    } else {
        for (uint32_t k = 2; k < 6; ++k)
            values[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        values[6] = 0;
        values[7] = 255;
    }
}

uint32_t IImgDxtExplicitAlpha(const uint32_t alphaHalf[2], uint32_t texel) {
    return g_alphaExpandTable[(alphaHalf[texel / 8] >> (4 * (texel % 8))) & 0xF] >> 24;
}

uint32_t IImgDxtInterpolatedIndex(const uint32_t alphaHalf[2], uint32_t texel) {
    const uint64_t bits = (uint64_t)(alphaHalf[0] >> 16) | (uint64_t)alphaHalf[1] << 16;
    return (uint32_t)(bits >> (DXT_ALPHA_INDEX_BITS * texel)) & 7;
}

// ---------------------------------------------------------------------------
// Alpha halves

void ImgDxtEncodeExplicitAlpha(uint32_t alphaHalf[2], const uint32_t pixels[16]) {
    alphaHalf[0] = alphaHalf[1] = 0;
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        const uint32_t value = (IImgDxtAlpha(pixels[i]) * 15 + 128) / 255;
        alphaHalf[i / 8] |= value << (4 * (i % 8));
    }
}

void ImgDxtEncodeInterpolatedAlpha(uint32_t alphaHalf[2], const uint32_t pixels[16]) {
    // lo and hi bound the alphas strictly inside (0, 255), which the
    // six-value form reserves exact indices for.
    uint32_t lo = 255, hi = 0, minA = 255, maxA = 0;
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        const uint32_t alpha = IImgDxtAlpha(pixels[i]);
        if (alpha && alpha < lo)
            lo = alpha;
        if (alpha < 255 && alpha > hi)
            hi = alpha;
        if (alpha < minA)
            minA = alpha;
        if (alpha > maxA)
            maxA = alpha;
    }

    // The eight-value form wins when the inner alphas fill enough of the
    // whole range that its finer steps beat six steps over the inner range.
    const bool uniform = minA == maxA;
    if (lo < hi && 7 * (hi - lo) >= 5 * (maxA - minA)) {
        const uint32_t range = maxA - minA;
        IStoreAlphaIndices(alphaHalf, maxA, minA, IAlphaIndexBits(pixels, uniform, [&](uint32_t alpha) {
                               return IEightValueIndex(alpha, minA, range);
                           }));
        return;
    }
    const uint32_t a0 = lo < 254 ? lo : 254;
    const uint32_t a1 = hi > a0 + 1 ? hi : a0 + 1;
    IStoreAlphaIndices(alphaHalf, a0, a1, IAlphaIndexBits(pixels, uniform, [&](uint32_t alpha) {
                           return ISixValueIndex(alpha, a0, a1 - a0);
                       }));
}

void ImgDxtDecodeExplicitAlpha(uint32_t pixels[16], const uint32_t alphaHalf[2]) {
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | IImgDxtExplicitAlpha(alphaHalf, i) << 24;
}

void ImgDxtDecodeInterpolatedAlpha(uint32_t pixels[16], const uint32_t alphaHalf[2]) {
    uint32_t values[8];
    IImgDxtBuildAlphaValues(values, alphaHalf[0] & 0xFF, (alphaHalf[0] >> 8) & 0xFF);
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFF) | values[IImgDxtInterpolatedIndex(alphaHalf, i)] << 24;
}

void ImgDxtSolidAlphaBlock(uint32_t alphaHalf[2], uint32_t alpha) {
    ASSERT(alpha <= 0xFF);
    alphaHalf[0] = alpha | alpha << 8;
    alphaHalf[1] = 0;
}

// ---------------------------------------------------------------------------
// Colour halves

void ImgDxtEncodeColorBlock(uint32_t* endpoints, uint32_t* indices, const uint32_t pixels[16],
                            uint32_t alphaThreshold) {
    IBlockTexels block;
    block.opaqueBits = 0;
    block.channelSum[0] = block.channelSum[1] = block.channelSum[2] = 0;
    uint32_t opaqueCount = 0;
#if defined(__SSE2__)
    // Alphas are at most 255, so the signed comparison with one less than
    // the threshold (held to 256) is exact, also for a threshold of 0. Each
    // channel is summed on its own by masking the others out before adding
    // bytes.
    const int32_t threshold = alphaThreshold < 256 ? (int32_t)alphaThreshold : 256;
    const __m128i belowOpaque = _mm_set1_epi32(threshold - 1);
    const __m128i channelMasks[3] = {_mm_set1_epi32(0xFF), _mm_set1_epi32(0xFF00), _mm_set1_epi32(0xFF0000)};
    __m128i channelSums[3] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (uint32_t group = 0; group < 4; ++group) {
        const __m128i argb = _mm_loadu_si128((const __m128i*)&pixels[4 * group]);
        __m128i yuv[3];
        IYuvFromArgb4(argb, yuv);
        for (uint32_t c = 0; c < 3; ++c)
            _mm_store_si128((__m128i*)&block.yuv[c][4 * group], yuv[c]);
        const __m128i opaque = _mm_cmpgt_epi32(_mm_srli_epi32(argb, 24), belowOpaque);
        _mm_store_si128((__m128i*)&block.opaqueMask[4 * group], opaque);
        block.opaqueBits |= (uint32_t)_mm_movemask_ps(_mm_castsi128_ps(opaque)) << (4 * group);
        const __m128i kept = _mm_and_si128(argb, opaque);
        for (uint32_t c = 0; c < 3; ++c) {
            const __m128i channel = _mm_and_si128(kept, channelMasks[c]);
            channelSums[c] = _mm_add_epi64(channelSums[c], _mm_sad_epu8(channel, _mm_setzero_si128()));
        }
    }
    for (uint32_t c = 0; c < 3; ++c) {
        const __m128i sum = _mm_add_epi64(channelSums[c], _mm_unpackhi_epi64(channelSums[c], channelSums[c]));
        block.channelSum[c] = _mm_cvtsi128_si32(sum);
    }
    opaqueCount = ICountBits16(block.opaqueBits);
#else
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        const uint32_t p = pixels[i];
        const Yuv texel = IYuvFromArgb(p);
        for (uint32_t c = 0; c < 3; ++c)
            block.yuv[c][i] = texel.c[c];
        block.opaqueMask[i] = 0;
        if (IImgDxtAlpha(p) < alphaThreshold)
            continue;
        block.opaqueMask[i] = 0xFFFFFFFF;
        block.opaqueBits |= 1u << i;
        block.channelSum[0] += (int32_t)IImgDxtBlue(p);
        block.channelSum[1] += (int32_t)IImgDxtGreen(p);
        block.channelSum[2] += (int32_t)IImgDxtRed(p);
        ++opaqueCount;
    }
#endif
    if (!opaqueCount) {
        *endpoints = ITransparentEndpoints(pixels[0]);
        *indices = 0xFFFFFFFF;
        return;
    }
    const bool anyTransparent = opaqueCount < IMG_DXT_BLOCK_TEXELS;

    // The fit takes the opaque texels only.
    const uint32_t* fitTexels[3] = {block.yuv[0], block.yuv[1], block.yuv[2]};
    uint32_t opaqueYuv[3][16];
    if (anyTransparent) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
            if (!((block.opaqueBits >> i) & 1))
                continue;
            for (uint32_t c = 0; c < 3; ++c)
                opaqueYuv[c][n] = block.yuv[c][i];
            ++n;
        }
        for (uint32_t c = 0; c < 3; ++c)
            fitTexels[c] = opaqueYuv[c];
    }
    uint32_t colorA, colorB;
    IFitEndpoints(fitTexels, opaqueCount, &colorA, &colorB);
    // Four-colour blocks need colour0 > colour1, three-colour ones the reverse.
    uint32_t ends[2] = {colorA, colorB};
    if (IIsFourColor(ends[0], ends[1]) == anyTransparent) {
        ends[0] = colorB;
        ends[1] = colorA;
    }

    // Refinement: try one-unit moves of single endpoint channels, each
    // endpoint and channel in turn, in the direction the colours drift;
    // a move that helps is tried again before moving on.
    uint32_t best[2] = {ends[0], ends[1]};
    ColorTrial bestTrial = {};
    bestTrial.error = UINT64_MAX;
    const uint64_t goodEnough = (uint64_t)opaqueCount * DXT_GOOD_TEXEL_ERROR;
#if defined(__SSE2__)
    IEndpointDistances knownDistances;
#endif
    // A pair tried before cannot win now: it lost to a best that has only
    // got better since, or it was a best that has been beaten. Moving an
    // endpoint back where it came from is common, so such pairs are skipped.
    uint32_t tried[DXT_TRIED_PAIRS];
    uint32_t triedCount = 0;
    uint32_t step = 0;
    for (;;) {
        const uint32_t pair = ends[0] | ends[1] << 16;
        ColorTrial trial;
        if (IWasTried(tried, triedCount, pair)) {
            trial.error = UINT64_MAX;
        } else {
            if (triedCount < DXT_TRIED_PAIRS)
                tried[triedCount++] = pair;
#if defined(__SSE2__)
            trial =
                IEvaluateColors4(ends[0], ends[1], block, anyTransparent, bestTrial.error, &knownDistances);
#else
            trial = IEvaluateColors(ends[0], ends[1], block, anyTransparent);
#endif
        }
        if (trial.error < bestTrial.error) {
            bestTrial = trial;
            best[0] = ends[0];
            best[1] = ends[1];
            if (trial.error < goodEnough)
                break;
            if (step)
                --step;
        }
        const uint32_t channel = step / 2;
        if (channel == 3)
            break;
        const uint32_t which = step % 2;
        ends[which] = IStepChannel(best[which], channel, bestTrial.diff[channel] >= 1);
        ends[1 - which] = best[1 - which];
        if (ends[0] != ends[1] && IIsFourColor(ends[0], ends[1]) == anyTransparent) {
            const uint32_t swap = ends[0];
            ends[0] = ends[1];
            ends[1] = swap;
        }
        ++step;
    }
    *endpoints = best[0] | best[1] << 16;
    *indices = bestTrial.indices;
}

void ImgDxtSolidColorBlock(uint32_t colorBlock[2], uint32_t rgb, bool allowThreeColor) {
    // Per channel (red, green, blue): the level pair to interpolate between
    // and where the colour lies between the two, in twelfths, a unit that
    // the thirds of four-colour blocks and the half of three-colour blocks
    // share.
    const uint32_t value[3] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
    const uint32_t bits[3] = {5, 6, 5};
    uint32_t first[3], second[3];
    uint32_t positionSum = 0, differing = 0;
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t v = value[c];
        const bool six = bits[c] == 6;
        const uint32_t floorLevel = six ? (v - v / 64) / 4 : (v - v / 32) / 8;
        const uint32_t up = floorLevel + 1;
        // The widening formula, also at the level past the top.
        const uint32_t low = six ? floorLevel * 4 + floorLevel / 16 : floorLevel * 8 + floorLevel / 4;
        const uint32_t high = six ? up * 4 + up / 16 : up * 8 + up / 4;
        const uint32_t h = (v - low) * 12 / (high - low);
        first[c] = h >= 6 ? up : floorLevel;
        second[c] = (h >= 2 && h <= 5) || h >= 10 ? up : floorLevel;
        if (first[c] != second[c]) {
            positionSum += first[c] == floorLevel ? h : 12 - h;
            ++differing;
        }
    }
    uint32_t position = differing ? (positionSum + differing / 2) / differing : 0;
    const bool threeColor = allowThreeColor && (!differing || position == 5 || position == 6);

    uint32_t u = IPack565(first[0], first[1], first[2]);
    uint32_t t = IPack565(second[0], second[1], second[2]);
    if (!threeColor && !differing) {
        // A four-colour block needs two different endpoints.
        if (t == 0xFFFF) {
            --u;
            position = 12;
        } else {
            ++t;
            position = 0;
        }
    }
    const bool uFirst = threeColor ? u <= t : u > t;
    const uint32_t color0 = uFirst ? u : t, color1 = uFirst ? t : u;

    uint32_t index;
    if (threeColor) {
        index = 2;
    } else {
        const uint32_t q = uFirst ? position : 12 - position;
        index = q <= 1 ? 0 : q <= 5 ? 2 : q <= 9 ? 3 : 1;
    }
    colorBlock[0] = color0 | color1 << 16;
    colorBlock[1] = index * 0x55555555u;
}

// ---------------------------------------------------------------------------
// Blocks

void ImgDxtEncodeBlock(uint32_t words[IMG_DXT_MAX_WORDS], uint32_t* wordCount, uint32_t pixels[16],
                       uint32_t alphaEnc, uint32_t colorMode) {
    ASSERT(alphaEnc >= IMG_DXT_ALPHA_ONE_BIT && alphaEnc <= IMG_DXT_ALPHA_INTERPOLATED);
    ASSERT(colorMode <= IMG_DXT_COLOR_NONE);
    ASSERT(alphaEnc != IMG_DXT_ALPHA_ONE_BIT || colorMode == IMG_DXT_COLOR_PLAIN);

    if (colorMode == IMG_DXT_COLOR_LUMINANCE) {
        for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
            const uint32_t p = pixels[i];
            uint32_t scale = IImgDxtRed(p) > IImgDxtGreen(p) ? IImgDxtRed(p) : IImgDxtGreen(p);
            if (IImgDxtBlue(p) > scale)
                scale = IImgDxtBlue(p);
            pixels[i] = (p & 0x00FFFFFF) | scale << 24;
        }
    }

    uint32_t count = 0;
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT) {
        ImgDxtEncodeExplicitAlpha(words, pixels);
        count = 2;
    } else if (alphaEnc == IMG_DXT_ALPHA_INTERPOLATED) {
        ImgDxtEncodeInterpolatedAlpha(words, pixels);
        count = 2;
    }
    if (colorMode == IMG_DXT_COLOR_NONE) {
        *wordCount = count;
        return;
    }

    if (colorMode == IMG_DXT_COLOR_PREMULTIPLIED || colorMode == IMG_DXT_COLOR_LUMINANCE) {
        // Work from the alpha the decoder will see, not the one given, so
        // the colour undoes exactly what the decoder will apply.
        if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
            ImgDxtDecodeExplicitAlpha(pixels, words);
        else
            ImgDxtDecodeInterpolatedAlpha(pixels, words);
        for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
            const uint32_t p = pixels[i], a = IImgDxtAlpha(p);
            if (colorMode == IMG_DXT_COLOR_LUMINANCE && !a) {
                pixels[i] = 0;
                continue;
            }
            uint32_t out = a << 24;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const uint32_t c = (p >> shift) & 0xFF;
                uint32_t v;
                if (colorMode == IMG_DXT_COLOR_PREMULTIPLIED) {
                    v = (c * a + 128) / 255;
                } else {
                    v = (c * 255 + a / 2) / a;
                    v = v > 255 ? 255 : v;
                }
                out |= v << shift;
            }
            pixels[i] = out;
        }
    }

    const uint32_t threshold = alphaEnc == IMG_DXT_ALPHA_ONE_BIT ? 128 : 0;
    ImgDxtEncodeColorBlock(&words[count], &words[count + 1], pixels, threshold);
    *wordCount = count + 2;
}

void ImgDxtDecodeBlock(uint32_t pixels[16], const uint32_t* block, uint32_t alphaEnc, uint32_t kind) {
    ASSERT(alphaEnc >= IMG_DXT_ALPHA_ONE_BIT && alphaEnc <= IMG_DXT_ALPHA_INTERPOLATED);
    ASSERT(kind <= IMG_DXT_DECODE_ALPHA_ONLY);

    const bool oneBit = alphaEnc == IMG_DXT_ALPHA_ONE_BIT;
    if (kind == IMG_DXT_DECODE_ALPHA_ONLY && !oneBit) {
        // The colour half may not even be there (DXTA).
        for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
            pixels[i] = 0;
    } else {
        const uint32_t* const colorHalf = oneBit ? block : block + 2;
        uint32_t palette[4];
        IImgDxtBuildPalette(palette, colorHalf[0], oneBit);
        for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
            pixels[i] = palette[(colorHalf[1] >> (2 * i)) & 3];
        if (kind == IMG_DXT_DECODE_ALPHA_ONLY) {
            for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i)
                pixels[i] &= 0xFF000000;
        }
    }
    if (alphaEnc == IMG_DXT_ALPHA_EXPLICIT)
        ImgDxtDecodeExplicitAlpha(pixels, block);
    else if (alphaEnc == IMG_DXT_ALPHA_INTERPOLATED)
        ImgDxtDecodeInterpolatedAlpha(pixels, block);

    if (kind != IMG_DXT_DECODE_UNPREMULTIPLY && kind != IMG_DXT_DECODE_LUMINANCE)
        return;
    for (uint32_t i = 0; i < IMG_DXT_BLOCK_TEXELS; ++i) {
        const uint32_t p = pixels[i], a = IImgDxtAlpha(p);
        if (kind == IMG_DXT_DECODE_UNPREMULTIPLY && !a)
            continue;
        uint32_t out = kind == IMG_DXT_DECODE_LUMINANCE ? 0xFF000000 : a << 24;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const uint32_t c = (p >> shift) & 0xFF;
            uint32_t v;
            if (kind == IMG_DXT_DECODE_UNPREMULTIPLY) {
                v = (c * 255 + a / 2) / a;
                v = v > 255 ? 255 : v;
            } else {
                v = (c * a + 128) / 255;
            }
            out |= v << shift;
        }
        pixels[i] = out;
    }
}

void ImgDxtLoadWords(uint32_t* words, const uint8_t* bytes, uint32_t wordCount) {
    for (uint32_t i = 0; i < wordCount; ++i)
        words[i] = ByteLoadLe32(bytes + 4 * i);
}

void ImgDxtStoreWords(uint8_t* bytes, const uint32_t* words, uint32_t wordCount) {
    for (uint32_t i = 0; i < wordCount; ++i)
        ByteStoreLe32(bytes + 4 * i, words[i]);
}
