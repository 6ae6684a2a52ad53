// Blitter kernels of the formats that are not block-compressed: what each
// format means in ARGB 8888, the direct conversions, the blends and the
// copies.

#include <gtest/gtest.h>

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"
#include "engine/gr/img/imgpal.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Suits formats whose pixels fill whole bytes; below 8 bits per pixel the division gives 0, and
// the rows built from it would be empty.
uint32_t BytesOf(uint32_t format) {
    return ImgFmtGetBitsPerPixel(format) / 8;
}

// Puts the lowest-addressed byte in the low bits, so the stored bytes 56 34 12 read back as
// 0x123456 whatever the byte order of the machine. The cast before the shift keeps a fourth byte
// of 0x80 or more out of a signed int.
uint32_t Load(const uint8_t* p, uint32_t bytes) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= (uint32_t)p[i] << (8 * i);
    return value;
}

// The inverse of Load: low byte first, and value bits beyond the given byte count are dropped.
// Three-byte pixels work the same way as those of one, two or four.
void Store(uint8_t* p, uint32_t bytes, uint32_t value) {
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = (uint8_t)(value >> (8 * i));
}

// Palettes and an inverse table for the paletted cases: entry i of the
// palettes has alpha 0x80 + i for the first half of the indices and below
// 0x80 for the second; the inverse table maps a 565 key k to k & 0xFF and
// transparent colours to 0xEE.
struct TestPalettes {
    // The vector starts out zeroed at its full size, so the body can index it directly; the two
    // palettes hold nothing until the loop has filled them.
    TestPalettes() : matcher(IMG_PAL_INVERSE_BYTES) {
        for (uint32_t i = 0; i < 256; ++i) {
            // Red, green and blue differ from one another so that swapped channels show. Entry
            // 0x83 has alpha 0x83 - 0x80 = 3, red 0x83, green 255 - 0x83 = 0x7C and blue 0x83 ^
            // 0x5A = 0xD9, hence the 0x03837CD9 that the unpack cases expect.
            source[i] = (i < 128 ? 0x80 + i : i - 128) << 24 | i << 16 | (255 - i) << 8 | (i ^ 0x5A);
            // Opaque greys that fall as the index rises: entry 5 is 0xFFFAFAFA. A colour taken
            // from the wrong palette therefore gives another result.
            dest[i] = 0xFF000000 | (255 - i) * 0x010101;
        }
        // Keeping the low byte leaves the low three bits of green and the five of blue, so an
        // expected index can be worked out by hand: green 2 and blue 1 give 2 << 5 | 1 = 0x41. Red
        // has no influence on it.
        for (uint32_t key = 0; key < 65536; ++key)
            matcher[key] = (uint8_t)key;
        // Set after the loop, so that the marker stands wherever its slot lies in the table.
        matcher[IMG_PAL_INVERSE_TRANSPARENT] = 0xEE;
    }
    uint32_t source[256];
    uint32_t dest[256];
    std::vector<uint8_t> matcher;
};

// Built on the first call and then shared by the tests, hence const. A test that needs other
// entries makes its own TestPalettes.
const TestPalettes& Palettes() {
    static const TestPalettes s_palettes;
    return s_palettes;
}

// The failure message names the formats and the mode, since the callers run through long tables
// and lists.
const CImgBlt& Kernel(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode) {
    const CImgBlt* kernel = ImgBltFind(destFormat, sourceFormat, mode);
    EXPECT_TRUE(kernel) << destFormat << " <- " << sourceFormat << " mode " << mode;
    return *kernel;
}

// Runs one kernel on a row of pixels; dest holds what the destination held
// before (for the blends).
std::vector<uint32_t> Convert(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode,
                              const std::vector<uint32_t>& source, std::vector<uint32_t> dest = {}) {
    // Pixels travel as raw values in the low bits of a uint32_t and are packed to each format's
    // own width for the kernel.
    const uint32_t destBytes = BytesOf(destFormat), sourceBytes = BytesOf(sourceFormat);
    const uint32_t count = (uint32_t)source.size();
    // Pixels the caller did not give become 0, so conversions, which pass no destination, start
    // from a zeroed row.
    dest.resize(count);
    std::vector<uint8_t> sourceRow(count * sourceBytes), destRow(count * destBytes);
    for (uint32_t i = 0; i < count; ++i) {
        Store(&sourceRow[i * sourceBytes], sourceBytes, source[i]);
        Store(&destRow[i * destBytes], destBytes, dest[i]);
    }
    // Both palettes and the inverse table are passed whatever the formats are, so one call serves
    // paletted and direct formats alike.
    const TestPalettes& palettes = Palettes();
    Kernel(destFormat, sourceFormat, mode)
        .Blt(destRow.data(), palettes.dest, palettes.matcher.data(), count * destBytes, sourceRow.data(),
             palettes.source, count * sourceBytes, {count, 1});
    std::vector<uint32_t> result(count);
    for (uint32_t i = 0; i < count; ++i)
        result[i] = Load(&destRow[i * destBytes], destBytes);
    return result;
}

// The destination pixel matters to the blends only; for a plain conversion its default of 0 is
// simply overwritten.
uint32_t ConvertOne(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode, uint32_t source,
                    uint32_t dest = 0) {
    return Convert(destFormat, sourceFormat, mode, {source}, {dest})[0];
}

// Gives the bit pattern and not the converted number: 1.0f becomes 0x3F800000, which Store then
// writes like any other four-byte pixel.
uint32_t FloatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// ---------------------------------------------------------------------------

// What this file registers, destination <- source, mode.
struct Registration {
    uint32_t dest, source, mode;
};

// The tests for registration and for staying inside the rectangle both walk this list, so a kernel
// added here is covered by both, and the expected total has to change with it.
std::vector<Registration> OwnRegistrations() {
    std::vector<Registration> list;
    // Each format value below GR_FORMATS needs a plain copy onto itself, block formats included.
    for (uint32_t format = 0; format < GR_FORMATS; ++format)
        list.push_back({format, format, 0});
    for (const uint32_t format :
         {GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_L8, GR_FORMAT_VU88, GR_FORMAT_DXTA,
          GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
          GR_FORMAT_AL88, GR_FORMAT_AL44, GR_FORMAT_AL8, GR_FORMAT_A8, GR_FORMAT_P8})
        list.push_back({format, format, GR_BLT_BLEND});
    // Relies on the order of the format constants: whatever lies between these two must convert
    // into ARGB 8888 and, apart from R32F, back out of it.
    for (uint32_t format = GR_FORMAT_XRGB8888; format <= GR_FORMAT_VU88; ++format) {
        list.push_back({GR_FORMAT_ARGB8888, format, 0});
        if (format != GR_FORMAT_R32F)
            list.push_back({format, GR_FORMAT_ARGB8888, 0});
    }
    list.push_back({GR_FORMAT_RGB888, GR_FORMAT_P8, 0});
    list.push_back({GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0});
    list.push_back({GR_FORMAT_RGB565, GR_FORMAT_L8, 0});
    return list;
}

TEST(ImgBltPixelTest, RegistersSixtyNineKernels) {
    const std::vector<Registration> own = OwnRegistrations();
    // 23 copies, 16 same-format blends (7 of them copies), 14 conversions
    // into ARGB 8888, 13 out of it and 3 direct ones.
    EXPECT_EQ(69u, own.size());
    // The fields are compared as well as the pointer, so a lookup that returned a neighbouring
    // kernel would fail here.
    for (const Registration& r : own) {
        const CImgBlt* kernel = ImgBltFind(r.dest, r.source, r.mode);
        ASSERT_TRUE(kernel) << r.dest << " <- " << r.source << " mode " << r.mode;
        EXPECT_EQ(r.dest, kernel->m_destFormat);
        EXPECT_EQ(r.source, kernel->m_sourceFormat);
        EXPECT_EQ(r.mode, kernel->m_mode);
    }
    // R32F is read but not written from ARGB 8888, and it has no blend; for such combinations the
    // lookup must return null.
    EXPECT_FALSE(ImgBltFind(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0));
    EXPECT_FALSE(ImgBltFind(GR_FORMAT_R32F, GR_FORMAT_R32F, GR_BLT_BLEND));
}

struct PixelCase {
    const char* what;
    uint32_t format;
    // The raw pixel in the low bits, as Store writes it: for R32F the bits of the float, for P8 an
    // index into the source palette.
    uint32_t pixel;
    uint32_t argb;
};

// Into ARGB 8888.
const PixelCase kUnpackCases[] = {
    {"4444 nibbles widen by 17", GR_FORMAT_ARGB4444, 0x1234, 0x11223344},
    {"4444 extremes", GR_FORMAT_ARGB4444, 0xF0A5, 0xFF00AA55},
    {"1555 bit replication", GR_FORMAT_ARGB1555, 0xFC30, 0xFFFF0884},
    {"1555 alpha bit clear", GR_FORMAT_ARGB1555, 0x7FFF, 0x00FFFFFF},
    {"888 bytes b g r", GR_FORMAT_RGB888, 0x123456, 0xFF123456},
    {"565", GR_FORMAT_RGB565, 0x8410, 0xFF848284},
    {"565 white", GR_FORMAT_RGB565, 0xFFFF, 0xFFFFFFFF},
    {"555 bit 15 not read", GR_FORMAT_RGB555, 0x8000, 0xFF000000},
    {"555 white", GR_FORMAT_RGB555, 0x7FFF, 0xFFFFFFFF},
    {"al88", GR_FORMAT_AL88, 0x8040, 0x80404040},
    {"al44", GR_FORMAT_AL44, 0x5A, 0x55AAAAAA},
    {"al8 into all four", GR_FORMAT_AL8, 0x7B, 0x7B7B7B7B},
    {"l8", GR_FORMAT_L8, 0x40, 0xFF404040},
    {"a8 white with alpha", GR_FORMAT_A8, 0x40, 0x40FFFFFF},
    {"xrgb alpha set", GR_FORMAT_XRGB8888, 0x00123456, 0xFF123456},
    {"vu zero", GR_FORMAT_VU88, 0x0000, 0xFF8080FF},
    {"vu extremes", GR_FORMAT_VU88, 0x807F, 0xFFFF00FF},
    {"r32f one", GR_FORMAT_R32F, FloatBits(1.0f), 0xFFFFFFFF},
    {"r32f half", GR_FORMAT_R32F, FloatBits(0.5f), 0xFF7F7F7F},
    {"r32f zero", GR_FORMAT_R32F, FloatBits(0.0f), 0xFF000000},
    // Values the format cannot mean saturate rather than wrap or stop the
    // program.
    {"r32f above one", GR_FORMAT_R32F, FloatBits(2.0f), 0xFFFFFFFF},
    {"r32f huge", GR_FORMAT_R32F, FloatBits(1e30f), 0xFFFFFFFF},
    {"r32f negative", GR_FORMAT_R32F, FloatBits(-1.0f), 0xFF000000},
    {"r32f not a number", GR_FORMAT_R32F, 0x7FC00000, 0xFF000000},
    {"p8 palette entry", GR_FORMAT_P8, 0x83, 0x03837CD9},
};

// Narrow channels widen by repeating their top bits. In 1555, 0xFC30 holds red 31, green 1 and
// blue 16, which become 0xFF, 0x08 and 0x84. In R32F, 0.5 gives 127.5, cut to 0x7F. The VU bytes
// are signed and shifted by 128, so 0x80 becomes 0 and 0x7F becomes 255, with blue fixed at 255.
TEST(ImgBltPixelTest, UnpackToArgb8888) {
    for (const PixelCase& c : kUnpackCases)
        EXPECT_EQ(c.argb, ConvertOne(GR_FORMAT_ARGB8888, c.format, 0, c.pixel)) << c.what;
}

// Out of ARGB 8888.
struct PackCase {
    const char* what;
    uint32_t format;
    uint32_t argb;
    uint32_t pixel;
};

// The luminance cases show the weights: full red gives 0x38, full green 0xB5 and full blue 0x12,
// and 56 + 181 + 18 = 255, so white stays 0xFF. For P8, alpha 127 takes the transparent slot's
// 0xEE, while from 128 on the colour's 565 key decides.
const PackCase kPackCases[] = {
    {"xrgb keeps the alpha byte", GR_FORMAT_XRGB8888, 0x12345678, 0x12345678},
    {"4444", GR_FORMAT_ARGB4444, 0xFF808080, 0xF888},
    {"4444 narrowing rounds as it widens", GR_FORMAT_ARGB4444, 0x08070000, 0x1000},
    {"1555 alpha 128 sets the bit", GR_FORMAT_ARGB1555, 0x80FF0000, 0xFC00},
    {"1555 alpha 127 clears it", GR_FORMAT_ARGB1555, 0x7FFF0000, 0x7C00},
    {"888 drops alpha", GR_FORMAT_RGB888, 0x80123456, 0x123456},
    {"565", GR_FORMAT_RGB565, 0xFF808080, 0x8410},
    {"565 5-bit steps", GR_FORMAT_RGB565, 0x00030404, 0x0021},
    {"555 bit 15 clear", GR_FORMAT_RGB555, 0xFFFFFFFF, 0x7FFF},
    {"al88 luminance and alpha", GR_FORMAT_AL88, 0x80FF0000, 0x8038},
    {"al44", GR_FORMAT_AL44, 0xF0808080, 0xE8},
    {"al8 is luminance not alpha", GR_FORMAT_AL8, 0x00FFFFFF, 0xFF},
    {"al8 weighted luminance", GR_FORMAT_AL8, 0x8000FF00, 0xB5},
    {"l8 weighted luminance", GR_FORMAT_L8, 0x800000FF, 0x12},
    {"a8", GR_FORMAT_A8, 0x80123456, 0x80},
    {"vu88", GR_FORMAT_VU88, 0xFFFF0080, 0x807F},
    {"p8 alpha 127 is transparent", GR_FORMAT_P8, 0x7FFFFFFF, 0xEE},
    {"p8 alpha 128 by its 565 key", GR_FORMAT_P8, 0x80FFFFFF, 0xFF},
    {"p8 key low byte", GR_FORMAT_P8, 0xFF000808, 0x41},
};

TEST(ImgBltPixelTest, PackFromArgb8888) {
    for (const PackCase& c : kPackCases)
        EXPECT_EQ(c.pixel, ConvertOne(c.format, GR_FORMAT_ARGB8888, 0, c.argb)) << c.what;
}

// Every pixel of the formats that lose nothing in ARGB 8888 comes back as it
// was after a trip through it.
TEST(ImgBltPixelTest, RoundTripsThroughArgb8888) {
    struct Case {
        // Bits the format does not read; they come back clear, so they must be clear in the input
        // too.
        uint32_t format, count, ignoredBits;
    };
    static const Case kCases[] = {
        {GR_FORMAT_ARGB4444, 65536, 0}, {GR_FORMAT_ARGB1555, 65536, 0},
        {GR_FORMAT_RGB565, 65536, 0},   {GR_FORMAT_RGB555, 65536, 0x8000},
        {GR_FORMAT_AL88, 65536, 0},     {GR_FORMAT_VU88, 65536, 0},
        {GR_FORMAT_AL44, 256, 0},       {GR_FORMAT_AL8, 256, 0},
        {GR_FORMAT_L8, 256, 0},         {GR_FORMAT_A8, 256, 0},
    };
    for (const Case& c : kCases) {
        std::vector<uint32_t> pixels(c.count);
        // For 555 the mask turns 0x8000 to 0xFFFF into repeats of the lower half; the other
        // formats run through each of their values once.
        for (uint32_t i = 0; i < c.count; ++i)
            pixels[i] = i & ~c.ignoredBits;
        const std::vector<uint32_t> argb = Convert(GR_FORMAT_ARGB8888, c.format, 0, pixels);
        EXPECT_EQ(pixels, Convert(c.format, GR_FORMAT_ARGB8888, 0, argb)) << "format " << c.format;
    }
}

// A direct conversion gives what the two passes through ARGB 8888 would.
TEST(ImgBltPixelTest, DirectConversionsEqualTwoPasses) {
    struct Case {
        uint32_t dest, source;
    };
    static const Case kCases[] = {
        {GR_FORMAT_RGB888, GR_FORMAT_P8},
        {GR_FORMAT_ARGB4444, GR_FORMAT_A8},
        {GR_FORMAT_RGB565, GR_FORMAT_L8},
    };
    // The three source formats have one byte per pixel, so 256 values cover them completely.
    std::vector<uint32_t> bytes(256);
    for (uint32_t i = 0; i < 256; ++i)
        bytes[i] = i;
    for (const Case& c : kCases) {
        const std::vector<uint32_t> argb = Convert(GR_FORMAT_ARGB8888, c.source, 0, bytes);
        EXPECT_EQ(Convert(c.dest, GR_FORMAT_ARGB8888, 0, argb), Convert(c.dest, c.source, 0, bytes))
            << c.dest << " <- " << c.source;
    }
    // Fixed results, because the comparison above would also pass if both routes were wrong in the
    // same way. Alpha 0x80 with white gives 0x8FFF; palette entry 0x83 gives its colour without
    // the alpha of 3.
    EXPECT_EQ(0x8FFFu, ConvertOne(GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0, 0x80));
    EXPECT_EQ(0x8410u, ConvertOne(GR_FORMAT_RGB565, GR_FORMAT_L8, 0, 0x80));
    EXPECT_EQ(0x837CD9u, ConvertOne(GR_FORMAT_RGB888, GR_FORMAT_P8, 0, 0x83));
}

// ---------------------------------------------------------------------------
// Blends.

struct BlendCase {
    const char* what;
    uint32_t format;
    // Raw pixels of the one format. For P8 they are indices: source looks into the source palette,
    // dest into the destination palette, and expected is what the inverse table returns.
    uint32_t source, dest, expected;
};

// The weighed cases fit alpha / 17 rounded to the nearest level: 8 gives 0 and keeps the
// destination colour, 9 gives 1 and so 17 of 255, 247 gives 15 and writes the source. The
// resulting alpha is the larger of the two, except in AL8, where the one byte is weighed by
// itself: 128 * 8 / 15 = 68, or 0x44.
const BlendCase kBlendCases[] = {
    // Alpha 0x80 is level 8 of 15: 136 of the source's 255, 119 of the
    // destination's 255.
    {"8888 half", GR_FORMAT_ARGB8888, 0x80FF0000, 0x000000FF, 0x80880077},
    {"8888 alpha 8 keeps the colour", GR_FORMAT_ARGB8888, 0x08FFFFFF, 0x40123456, 0x40123456},
    {"8888 alpha 9 weighs", GR_FORMAT_ARGB8888, 0x09FFFFFF, 0x40000000, 0x40111111},
    {"8888 alpha 247 writes the source", GR_FORMAT_ARGB8888, 0xF7123456, 0xFFFFFFFF, 0xFF123456},
    {"8888 alpha the larger", GR_FORMAT_ARGB8888, 0xFF123456, 0x10000000, 0xFF123456},
    {"xrgb top byte as alpha", GR_FORMAT_XRGB8888, 0x80FF0000, 0x000000FF, 0x80880077},
    {"4444 through 8888", GR_FORMAT_ARGB4444, 0x8F00, 0xF00F, 0xF807},
    {"1555 opaque replaces", GR_FORMAT_ARGB1555, 0x8001, 0x1234, 0x8001},
    {"1555 transparent keeps", GR_FORMAT_ARGB1555, 0x7FFF, 0x1234, 0x1234},
    {"al88 luminance weighed", GR_FORMAT_AL88, 0x80FF, 0xFF00, 0xFF88},
    {"al44", GR_FORMAT_AL44, 0x8F, 0xF0, 0xF8},
    {"al8 by its own byte", GR_FORMAT_AL8, 0x80, 0x00, 0x44},
    {"a8 the larger", GR_FORMAT_A8, 0x40, 0x80, 0x80},
    {"888 copies", GR_FORMAT_RGB888, 0x123456, 0xABCDEF, 0x123456},
    {"565 copies", GR_FORMAT_RGB565, 0x1234, 0xABCD, 0x1234},
    {"555 copies", GR_FORMAT_RGB555, 0x1234, 0xABCD, 0x1234},
    {"l8 copies", GR_FORMAT_L8, 0x12, 0xAB, 0x12},
    {"vu88 copies", GR_FORMAT_VU88, 0x1234, 0xABCD, 0x1234},
    // Source entry 0x10 has alpha 0x90: its colour, matched by key.
    {"p8 opaque source colour", GR_FORMAT_P8, 0x10, 0x05, 0x69},
    // Source entry 0x90 has alpha 0x10: the destination's colour, matched again.
    {"p8 transparent source keeps dest colour", GR_FORMAT_P8, 0x90, 0x05, 0xDE},
};

TEST(ImgBltPixelTest, BlendsOntoTheSameFormat) {
    for (const BlendCase& c : kBlendCases)
        EXPECT_EQ(c.expected, ConvertOne(c.format, c.format, GR_BLT_BLEND, c.source, c.dest)) << c.what;
}

// Identical colours stay as they are at every alpha: the two rows of the
// blend table always add up to the value.
TEST(ImgBltPixelTest, BlendOfEqualColoursChangesNothing) {
    // ASSERT stops at the first alpha that fails instead of reporting up to 256 of them.
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        const uint32_t color = alpha << 24 | 0x7F3A91;
        ASSERT_EQ(color, ConvertOne(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND, color, color))
            << alpha;
        // In AL8 the byte is both alpha and value, so the colour changes along with the weight
        // here.
        ASSERT_EQ(alpha, ConvertOne(GR_FORMAT_AL8, GR_FORMAT_AL8, GR_BLT_BLEND, alpha, alpha)) << alpha;
    }
}

// A palette blend of a pixel whose destination colour is transparent gives
// the transparent entry even where the destination is kept.
TEST(ImgBltPixelTest, PaletteBlendMatchesTheKeptColourAgain) {
    TestPalettes palettes;
    // Replaces an opaque grey with a colour whose alpha is below 128. Keeping the index would
    // leave 7; matching the colour again must give the transparent 0xEE.
    palettes.dest[7] = 0x40FFFFFF;
    uint8_t dest = 7;
    const uint8_t source = 0x90; // alpha 0x10
    Kernel(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND)
        .Blt(&dest, palettes.dest, palettes.matcher.data(), 1, &source, palettes.source, 1, {1, 1});
    EXPECT_EQ(0xEE, dest);
}

// ---------------------------------------------------------------------------
// Geometry.

// The formats whose blend is the plain copy.
bool BlendIsCopy(uint32_t format) {
    // These are the formats of the blend list whose blend result can be compared byte for byte
    // with the source; it must agree with the copying blends in OwnRegistrations.
    for (const uint32_t copy : {GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_L8,
                                GR_FORMAT_VU88, GR_FORMAT_DXTA, GR_FORMAT_DXTL}) {
        if (format == copy)
            return true;
    }
    return false;
}

// Pitches with gaps: the gaps stay, and an empty rectangle writes nothing.
TEST(ImgBltPixelTest, KernelsStayInsideTheRectangle) {
    const TestPalettes& palettes = Palettes();
    for (const Registration& r : OwnRegistrations()) {
        // The destination alone decides the geometry, which holds as long as a block format is
        // paired only with a source laid out in the same blocks.
        const bool blocks = ImgFmtClassify(r.dest) & IMG_FMT_COMPRESSED;
        const uint32_t destUnit = ImgFmtGetBlockBytes(r.dest);
        const uint32_t sourceUnit = ImgFmtGetBlockBytes(r.source);
        // 3 x 2 pixels, or for block formats 6 x 6 texels (2 x 2 blocks).
        const Coord2u dims = blocks ? Coord2u{6, 6} : Coord2u{3, 2};
        // Units are pixels or 4 x 4 blocks. Six texels end inside the second block, so this also
        // checks that a partly covered block is still processed.
        const uint32_t units = blocks ? 2 : 3, rows = 2;
        // The gaps differ, so a kernel that steps one side by the other's pitch goes wrong. For
        // RGB 565 copies the rows start 3 * 2 + 3 = 9 bytes apart in the destination and 11 in the
        // source.
        const uint32_t destPitch = units * destUnit + 3, sourcePitch = units * sourceUnit + 5;
        std::vector<uint8_t> source(sourcePitch * rows);
        // The odd factor makes the bytes differ within any run of 256, so a shifted or repeated
        // row does not compare equal.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = (uint8_t)(i * 37 + 11);
        // One rectangle has no width and the other no height, as a kernel may guard its two loops
        // differently; for block formats, rounding up to blocks must still leave 0 at 0.
        for (const Coord2u empty : {Coord2u{0, 2}, Coord2u{3, 0}}) {
            std::vector<uint8_t> dest(destPitch * rows, 0xCD);
            Kernel(r.dest, r.source, r.mode)
                .Blt(dest.data(), palettes.dest, palettes.matcher.data(), destPitch, source.data(),
                     palettes.source, sourcePitch, empty);
            EXPECT_EQ(std::vector<uint8_t>(destPitch * rows, 0xCD), dest) << r.dest << " <- " << r.source;
        }
        std::vector<uint8_t> dest(destPitch * rows, 0xCD);
        Kernel(r.dest, r.source, r.mode)
            .Blt(dest.data(), palettes.dest, palettes.matcher.data(), destPitch, source.data(),
                 palettes.source, sourcePitch, dims);
        // The buffer holds the full pitch for the last row as well, so the bytes after its pixels
        // are checked too.
        for (uint32_t row = 0; row < rows; ++row) {
            for (uint32_t gap = units * destUnit; gap < destPitch; ++gap)
                EXPECT_EQ(0xCD, dest[row * destPitch + gap])
                    << r.dest << " <- " << r.source << " row " << row;
        }
        // Only plain copies can be compared with the source bytes; for the other kernels this test
        // looks at the gaps and leaves the values to the case tables.
        if (r.dest == r.source && (r.mode == 0 || BlendIsCopy(r.dest))) {
            for (uint32_t row = 0; row < rows; ++row) {
                EXPECT_EQ(0, memcmp(&dest[row * destPitch], &source[row * sourcePitch], units * destUnit))
                    << "copy of " << r.dest << " row " << row;
            }
        }
    }
}

} // namespace
