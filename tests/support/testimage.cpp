/*
 * Computes each test image one pixel at a time with a function chosen by kind, then offers
 * measures for comparing two images and a row packer. Shapes come from fractal value noise or
 * plain geometry, and grain is added on top; both kinds of noise hash the coordinates with the
 * seed, so no state passes between pixels. Colours stay doubles until a pixel is packed, where
 * each channel is rounded and clamped.
 */
#include "tests/support/testimage.h"

#include <algorithm>
#include <cmath>

namespace {

// A 32-bit integer hash (a finaliser of a well-known mixing design): the
// noise needs no state and no library distributions, whose results differ
// between standard libraries.
uint32_t Hash(uint32_t x) {
    // Every step can be undone (the shifts fold onto themselves, the multipliers are odd), so two
    // different inputs never share a hash. Zero hashes to zero.
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

double Lattice(int32_t x, int32_t y, uint32_t seed) {
    // y is hashed with the seed before x is mixed in, so rows are not shifted copies of each
    // other. Negative cells wrap to large unsigned values, which is well defined. The divisor is
    // the largest hash, so 1.0 itself can occur.
    return Hash((uint32_t)x * 0x9E3779B1u ^ Hash((uint32_t)y + seed * 0x85EBCA77u)) / 4294967295.0;
}

double Smooth(double t) {
    // The slope is zero at t = 0 and t = 1, so neighbouring cells join without a visible crease.
    return t * t * (3 - 2 * t);
}

// Bilinear value noise with a cell of `cell` pixels, in 0 .. 1.
double ValueNoise(double x, double y, double cell, uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    // floor, unlike a plain cast, rounds negative coordinates down too, which keeps the fractions
    // below in 0 .. 1. With x = 10 and a cell of 4, fx is 2.5, ix is 2 and tx is Smooth(0.5) =
    // 0.5.
    const int32_t ix = (int32_t)std::floor(fx), iy = (int32_t)std::floor(fy);
    const double tx = Smooth(fx - ix), ty = Smooth(fy - iy);
    const double top = Lattice(ix, iy, seed) * (1 - tx) + Lattice(ix + 1, iy, seed) * tx;
    const double bottom = Lattice(ix, iy + 1, seed) * (1 - tx) + Lattice(ix + 1, iy + 1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Octaves from coarse to fine, each half the weight of the one before.
double Fractal(double x, double y, double cell, int octaves, uint32_t seed) {
    double sum = 0, weight = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed; otherwise all of them would share one lattice and repeat
        // its pattern at smaller scales.
        sum += ValueNoise(x, y, cell, seed + (uint32_t)o * 101) * weight;
        total += weight;
        weight *= 0.5;
        cell *= 0.5;
    }
    // Dividing by the weights used keeps the result in 0 .. 1: four octaves add up to 0.9375, not
    // 1. It needs at least one octave, or this is 0 / 0.
    return sum / total;
}

// Per-pixel grain in -1 .. 1.
double Grain(uint32_t x, uint32_t y, uint32_t seed) {
    return Hash(x * 0x27D4EB2Du ^ Hash(y ^ seed * 0x165667B1u)) / 2147483647.5 - 1;
}

uint32_t Channel(double v) {
    // Rounds halves up, then clamps before the cast, since converting a negative double to an
    // unsigned type is undefined.
    const double c = std::floor(v + 0.5);
    return c < 0 ? 0 : c > 255 ? 255 : (uint32_t)c;
}

uint32_t Argb(double a, double r, double g, double b) {
    return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

uint32_t Sky(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
    const double t = (double)y / h, s = (double)x / w;
    // Doubling y squeezes the noise vertically, so clouds come out about twice as wide as they are
    // tall.
    const double cloud = Fractal(x, y * 2.0, w / 2.0, 4, seed);
    // The glow peaks 70% across and 30% down and reaches zero at a distance of half the image.
    const double glow = std::max(0.0, 1 - std::hypot(s - 0.7, t - 0.3) * 2);
    const double grain = Grain(x, y, seed) * 1.5;
    return Argb(255, 40 + 120 * t + 90 * glow + 40 * cloud + grain,
                90 + 90 * t + 60 * glow + 40 * cloud + grain, 200 - 40 * t + 20 * cloud + grain);
}

uint32_t Stone(uint32_t x, uint32_t y, uint32_t w, uint32_t, uint32_t seed) {
    const double n = Fractal(x, y, w / 4.0, 5, seed);
    // The distance of a second noise from its middle value is near zero only along thin contour
    // lines; those become cracks at 45% brightness. For n = 0.5 the base is 125, and 56.25 in a
    // crack.
    const double vein = std::fabs(Fractal(x, y, w / 8.0, 3, seed + 7) - 0.5);
    const double crack = vein < 0.02 ? 0.45 : 1.0;
    const double grain = Grain(x, y, seed) * 6;
    const double base = (50 + 150 * n) * crack;
    return Argb(255, base + 25 + grain, base + 10 + grain, base - 5 + grain);
}

uint32_t Foliage(uint32_t x, uint32_t y, uint32_t w, uint32_t, uint32_t seed) {
    const double leaf = Fractal(x, y, w / 6.0, 4, seed);
    const double hue = Fractal(x, y, w / 3.0, 2, seed + 3);
    const double grain = Grain(x, y, seed) * 4;
    // A narrow ramp between 0.47 and 0.5 softens the edge of the cut-outs: 0.485 gives about half
    // alpha. Colour is still computed where alpha is 0.
    const double alpha = leaf > 0.5 ? 255 : leaf > 0.47 ? (leaf - 0.47) / 0.03 * 255 : 0;
    return Argb(alpha, 30 + 90 * hue * leaf + grain, 70 + 140 * leaf + grain, 20 + 40 * (1 - hue) + grain);
}

uint32_t Decal(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
    const double s = (double)x / w, t = (double)y / h;
    double r = 220 - 120 * s, g = 200 - 80 * t, b = 60 + 100 * s * t, a = 255 * (1 - t * 0.8);
    // A ring, stripes and a hard-edged cross: block edges cut through colours.
    const double d = std::hypot(s - 0.5, t - 0.5);
    // The order of the three shapes matters, as later ones paint over earlier ones. The ring also
    // makes its pixels opaque, while the stripes keep the alpha they find.
    if (d > 0.3 && d < 0.38) {
        r = 250, g = 30, b = 40, a = 255;
    }
    // Diagonal bands 5 wide, repeating every 20 steps of x + y, in the lower 40% of the image.
    if (((x + y) / 5) % 4 == 0 && t > 0.6) {
        r = 20, g = 20, b = 200;
    }
    // Integer division picks the middle one of seven columns and of nine rows, with no soft edge:
    // at a width of 64 the upright bar covers x = 28 to 36.
    if ((x * 7 / w == 3) || (y * 9 / h == 4)) {
        r = g = b = 245;
        a = 200;
    }
    const double grain = Grain(x, y, seed) * 2;
    return Argb(a, r + grain, g + grain, b + grain);
}

} // namespace

const char* TestImageKindName(TestImageKind kind) {
    // The names stand in the order of the enum values that index them.
    static const char* const kNames[TEST_IMAGE_KINDS] = {"sky", "stone", "foliage", "decal"};
    return kind < TEST_IMAGE_KINDS ? kNames[kind] : "?";
}

std::vector<uint32_t> TestMakeImage(TestImageKind kind, uint32_t width, uint32_t height, uint32_t seed) {
    // The cast makes the product size_t, so large sides do not overflow 32 bits. A side of 0 gives
    // no pixels, and the divisions by width and height are never reached.
    std::vector<uint32_t> pixels((size_t)width * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t& p = pixels[(size_t)y * width + x];
            switch (kind) {
            case TEST_IMAGE_SKY:
                p = Sky(x, y, width, height, seed);
                break;
            case TEST_IMAGE_STONE:
                p = Stone(x, y, width, height, seed);
                break;
            case TEST_IMAGE_FOLIAGE:
                p = Foliage(x, y, width, height, seed);
                break;
            default:
                p = Decal(x, y, width, height, seed);
                break;
            }
        }
    }
    return pixels;
}

double TestPsnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t channelMask) {
    double sum = 0;
    uint64_t samples = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            // A channel counts as selected when any bit of its mask byte is set.
            if (!((channelMask >> shift) & 0xFF))
                continue;
            const double d = (double)((a[i] >> shift) & 0xFF) - (double)((b[i] >> shift) & 0xFF);
            sum += d * d;
            ++samples;
        }
    }
    // Also covers the case where nothing was compared, and avoids dividing by zero. For scale, a
    // difference of 1 in every sample gives about 48.1 dB.
    if (!samples || sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 * (double)samples / sum);
}

uint32_t TestMaxChannelError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                             uint32_t channelMask) {
    uint32_t worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            if (!((channelMask >> shift) & 0xFF))
                continue;
            const uint32_t x = (a[i] >> shift) & 0xFF, y = (b[i] >> shift) & 0xFF;
            // Subtracts the smaller from the larger, as an unsigned difference would wrap.
            worst = std::max(worst, x > y ? x - y : y - x);
        }
    }
    return worst;
}

std::vector<uint8_t> TestPackBits(const uint8_t* row, uint32_t count) {
    std::vector<uint8_t> out;
    uint32_t x = 0;
    // True where three equal bytes start; a pair does not count, because coding it as a run would
    // save nothing inside a literal.
    auto repeatsAt = [&](uint32_t at) {
        return at + 2 < count && row[at] == row[at + 1] && row[at] == row[at + 2];
    };
    while (x < count) {
        if (repeatsAt(x)) {
            uint32_t run = 3;
            while (x + run < count && run < 128 && row[x + run] == row[x])
                ++run;
            // A run of n bytes has the header 257 - n, so 3 to 128 bytes give 254 down to 129. The
            // row A A A B C packs to 254 A 1 B C.
            out.push_back((uint8_t)(257 - run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // A literal ends at 128 bytes, at the end of the row or where a run starts. Its header is
        // the length less one, 0 to 127, so it cannot be mistaken for a run's.
        uint32_t literal = 1;
        while (x + literal < count && literal < 128 && !repeatsAt(x + literal))
            ++literal;
        out.push_back((uint8_t)(literal - 1));
        out.insert(out.end(), row + x, row + x + literal);
        x += literal;
    }
    return out;
}
