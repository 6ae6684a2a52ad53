/*
 * Pins what the ImgFmt functions report for pixel formats and how single colours convert between
 * them. Expected values are written out as literals, so a changed table entry in the code under
 * test fails here. The description test walks one table indexed by format number; the mask tests
 * then check format to masks and masks back to format; the conversion tests combine hand-worked
 * values with a round trip that takes its used bits from ImgFmtGetMasks. Death tests match
 * assertion texts, so rewording those asserts breaks them. The tests share only constant data and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/gr/img/imgfmt.h"

#include <cstdint>
#include <string>

namespace {

// One row per format number, in numeric order, because the test uses the row index as the format.
struct FormatCase {
    uint32_t format;
    const char16_t* name;
    uint32_t bitsPerPixel;
    // Not derived from the alpha mask: the XRGB 8888 row expects 8 here, while its alpha mask in
    // ChannelMasks is 0.
    uint32_t alphaBits;
    // Stands for both sides, as blocks are square: 1 for formats stored pixel by pixel, 4 for the
    // DXT formats.
    uint32_t blockX;
    // For a 1 x 1 block this is the size of one pixel, so RGB 888 with 24 bits has 3.
    uint32_t blockBytes;
    // The whole flag word as a number and not as IMG_FMT names, so a renumbered or additional flag
    // bit shows up as a failure.
    uint32_t flags;
};

// Every format's description as texture files, the driver and the codecs
// rely on it.
const FormatCase s_formatCases[] = {
    {GR_FORMAT_ARGB8888, u"ARGB 8888", 32, 8, 1, 4, 0xB2},
    {GR_FORMAT_XRGB8888, u"XRGB 8888", 32, 8, 1, 4, 0x12},
    {GR_FORMAT_ARGB4444, u"ARGB 4444", 16, 4, 1, 2, 0xB2},
    {GR_FORMAT_ARGB1555, u"ARGB 1555", 16, 1, 1, 2, 0x72},
    {GR_FORMAT_RGB888, u"RGB 888", 24, 0, 1, 3, 0x12},
    {GR_FORMAT_RGB565, u"RGB 565", 16, 0, 1, 2, 0x12},
    {GR_FORMAT_RGB555, u"RGB 555", 16, 0, 1, 2, 0x12},
    {GR_FORMAT_R32F, u"R 32F", 32, 0, 1, 4, 0x100},
    {GR_FORMAT_AL88, u"AL 88", 16, 8, 1, 2, 0x1A4},
    {GR_FORMAT_AL44, u"AL 44", 8, 4, 1, 1, 0x1A4},
    {GR_FORMAT_AL8, u"AL 8", 8, 8, 1, 1, 0x1A4},
    {GR_FORMAT_L8, u"L 8", 8, 0, 1, 1, 0x104},
    {GR_FORMAT_A8, u"A 8", 8, 8, 1, 1, 0xA2},
    {GR_FORMAT_P8, u"P 8", 8, 1, 1, 1, 0x78},
    {GR_FORMAT_VU88, u"VU 88", 16, 0, 1, 2, 0x400},
    {GR_FORMAT_DXT1, u"DXT1", 4, 1, 4, 8, 0x71},
    {GR_FORMAT_DXT2, u"DXT2", 8, 4, 4, 16, 0xB1},
    {GR_FORMAT_DXT3, u"DXT3", 8, 4, 4, 16, 0xB1},
    {GR_FORMAT_DXT4, u"DXT4", 8, 4, 4, 16, 0xB1},
    {GR_FORMAT_DXT5, u"DXT5", 8, 4, 4, 16, 0xB1},
    {GR_FORMAT_DXTA, u"DXTA", 4, 4, 4, 8, 0xA1},
    {GR_FORMAT_DXTL, u"DXTL", 8, 0, 4, 16, 0x11},
    {GR_FORMAT_DXTN, u"DXTN", 8, 0, 4, 16, 0x201},
};

} // namespace

TEST(ImgFmt, EveryFormatsDescription) {
    // Must stop the test on a mismatch: the loop below indexes the table up to GR_FORMATS and
    // would read past a shorter one. A new format therefore needs its row here.
    ASSERT_EQ(GR_FORMATS, std::size(s_formatCases));
    for (uint32_t index = 0; index < GR_FORMATS; ++index) {
        const FormatCase& test = s_formatCases[index];
        // A row out of place would make the remaining checks report the wrong format, so this also
        // ends the test.
        ASSERT_EQ(index, test.format);
        // Wrapped in strings to compare the text; bare char16_t pointers would compare addresses.
        EXPECT_EQ(std::u16string(test.name), std::u16string(ImgFmtGetName(test.format))) << index;
        EXPECT_EQ(test.bitsPerPixel, ImgFmtGetBitsPerPixel(test.format)) << index;
        EXPECT_EQ(test.alphaBits, ImgFmtGetAlphaBits(test.format)) << index;
        const Coord2u block = ImgFmtGetBlockSize(test.format);
        EXPECT_EQ(test.blockX, block.x) << index;
        EXPECT_EQ(test.blockX, block.y) << index;
        EXPECT_EQ(test.blockBytes, ImgFmtGetBlockBytes(test.format)) << index;
        EXPECT_EQ(test.flags, ImgFmtClassify(test.format)) << index;
        // A compressed block holds 16 pixels of the format's bits.
        if (test.flags & IMG_FMT_COMPRESSED) {
            // DXT1 gives 4 * 16 / 8 = 8 bytes, DXT5 gives 8 * 16 / 8 = 16.
            EXPECT_EQ(test.bitsPerPixel * 16 / 8, test.blockBytes) << index;
        }
    }
    // The first number past the end catches an off-by-one bound; the largest would slip through a
    // signed comparison as -1.
    for (const uint32_t bad : {(uint32_t)GR_FORMATS, 0xFFFFFFFFu}) {
        EXPECT_DEATH(ImgFmtClassify(bad), "Assertion: format < GR_FORMATS");
        EXPECT_DEATH(ImgFmtGetName(bad), "Assertion: format < GR_FORMATS");
        EXPECT_DEATH(ImgFmtGetBlockSize(bad), "Assertion: format < GR_FORMATS");
        EXPECT_DEATH(ImgFmtGetMasks(bad), "Assertion: format < GR_FORMATS");
    }
}

TEST(ImgFmt, ChannelMasks) {
    struct Case {
        uint32_t format;
        ImgChannelMasks masks;
    };
    // Masks are listed blue, green, red, alpha. Luminance formats carry their luminance in the red
    // mask, and formats without channel masks, such as P 8 and DXT5, expect four zeros.
    static const Case kCases[] = {
        {GR_FORMAT_ARGB8888, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
        {GR_FORMAT_XRGB8888, {0xFF, 0xFF00, 0xFF0000, 0}},
        {GR_FORMAT_ARGB4444, {0xF, 0xF0, 0xF00, 0xF000}},
        {GR_FORMAT_ARGB1555, {0x1F, 0x3E0, 0x7C00, 0x8000}},
        {GR_FORMAT_RGB888, {0xFF, 0xFF00, 0xFF0000, 0}},
        {GR_FORMAT_RGB565, {0x1F, 0x7E0, 0xF800, 0}},
        {GR_FORMAT_RGB555, {0x1F, 0x3E0, 0x7C00, 0}},
        {GR_FORMAT_R32F, {0, 0, 0xFFFFFFFF, 0}},
        {GR_FORMAT_AL88, {0, 0, 0xFF, 0xFF00}},
        {GR_FORMAT_AL44, {0, 0, 0xF, 0xF0}},
        {GR_FORMAT_AL8, {0, 0, 0xFF, 0xFF}}, // one byte, both channels
        {GR_FORMAT_L8, {0, 0, 0xFF, 0}},
        {GR_FORMAT_A8, {0, 0, 0, 0xFF}},
        {GR_FORMAT_P8, {0, 0, 0, 0}},
        {GR_FORMAT_VU88, {0, 0xFF00, 0xFF, 0}}, // fixed places for the signed pair
        {GR_FORMAT_DXT5, {0, 0, 0, 0}},
    };
    for (const Case& test : kCases) {
        const ImgChannelMasks masks = ImgFmtGetMasks(test.format);
        EXPECT_EQ(test.masks.blueMask, masks.blueMask) << test.format;
        EXPECT_EQ(test.masks.greenMask, masks.greenMask) << test.format;
        EXPECT_EQ(test.masks.redMask, masks.redMask) << test.format;
        EXPECT_EQ(test.masks.alphaMask, masks.alphaMask) << test.format;
    }
}

// File headers name their formats by masks; equal masks give the lower
// format number, and the luminance flag picks the class.
TEST(ImgFmt, FindByMasks) {
    struct Case {
        ImgChannelMasks masks;
        // Needed because masks alone are ambiguous: {0, 0, 0xFF, 0} is L 8 with the flag set and
        // no format without it.
        bool luminance;
        // GR_FORMATS, one past the last valid number, is the answer for "not found".
        uint32_t format;
    };
    static const Case kCases[] = {
        {{0xFF, 0xFF00, 0xFF0000, 0}, false, GR_FORMAT_XRGB8888}, // never RGB 888
        {{0xFF, 0xFF00, 0xFF0000, 0xFF000000}, false, GR_FORMAT_ARGB8888},
        {{0x1F, 0x3E0, 0x7C00, 0}, false, GR_FORMAT_RGB555},
        {{0x1F, 0x3E0, 0x7C00, 0x8000}, false, GR_FORMAT_ARGB1555},
        {{0x1F, 0x7E0, 0xF800, 0}, false, GR_FORMAT_RGB565},
        {{0xF, 0xF0, 0xF00, 0xF000}, false, GR_FORMAT_ARGB4444},
        {{0, 0, 0, 0xFF}, false, GR_FORMAT_A8},
        {{0, 0, 0xFF, 0xFF}, true, GR_FORMAT_AL8},
        {{0, 0, 0xFF, 0}, true, GR_FORMAT_L8},
        {{0, 0, 0xFF, 0xFF00}, true, GR_FORMAT_AL88},
        {{0, 0, 0xF, 0xF0}, true, GR_FORMAT_AL44},
        // The same masks in the other class find nothing.
        {{0, 0, 0xFF, 0xFF}, false, GR_FORMATS},
        {{0, 0, 0xFF, 0}, false, GR_FORMATS},
        {{0x1F, 0x7E0, 0xF800, 0}, true, GR_FORMATS},
        // VU 88, R 32F, P 8 and the block formats are never found.
        {{0, 0xFF00, 0xFF, 0}, false, GR_FORMATS},
        {{0, 0xFF00, 0xFF, 0}, true, GR_FORMATS},
        {{0, 0, 0xFFFFFFFF, 0}, true, GR_FORMATS},
        {{0, 0, 0, 0}, false, GR_FORMATS},
        {{0, 0, 0, 0}, true, GR_FORMATS},
    };
    for (const Case& test : kCases) {
        EXPECT_EQ(test.format, ImgFmtFindByMasks(test.masks, test.luminance))
            << std::hex << test.masks.blueMask << " " << test.masks.greenMask << " " << test.masks.redMask
            << " " << test.masks.alphaMask << " luminance " << test.luminance;
    }
}

// Narrowing 0x80 to RGB 565 gives 16, 32, 16, which packs to 0x8000 | 0x400 | 0x10 = 0x8410.
// Widening back gives 0x84, 0x82, 0x84, so a trip through a narrower format is not lossless. The
// 4-bit limits are not plain nearest rounding: 8 * 15 / 255 is about 0.47, yet 8 must become 1.
// Code that replaces the conversion has to keep these exact limits.
TEST(ImgFmt, ConvertColorWorkedValues) {
    struct Case {
        // Destination comes before source, matching the argument order of ImgFmtConvertColor.
        uint32_t dest;
        uint32_t source;
        uint32_t value;
        uint32_t result;
    };
    static const Case kCases[] = {
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF808080, 0x8410},
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x8410, 0xFF848284},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0x80FF0000, 0x55},         // (255 + 0 + 0) / 3
        {GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x40, 0xFF404040},         // absent alpha is full
        {GR_FORMAT_ARGB4444, GR_FORMAT_XRGB8888, 0x00123456, 0xF135}, // the top byte is no alpha
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF}, // 127 is below half
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x8000},
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x8000, 0xFF000000},
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x7B, 0x7B7B7B7B}, // the byte is luminance and alpha
        {GR_FORMAT_AL88, GR_FORMAT_AL44, 0x3C, 0x33CC},
        {GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x12345678, 0x12},
        {GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x12, 0x12FFFFFF},         // absent colour is white
        {GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0x7FFF},   // bit 15 stays clear
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x07080819, 0x0112}, // 7 -> 0, 8 -> 1, 25 -> 2
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0xF6F7FF00, 0xEFF0}, // 246 -> 14, 247 -> 15
    };
    for (const Case& test : kCases) {
        EXPECT_EQ(test.result, ImgFmtConvertColor(test.dest, test.source, test.value))
            << test.dest << " <- " << test.source << " " << std::hex << test.value;
    }
}

// Widening to ARGB 8888 and narrowing back gives every stored value of a
// packed format again (bits that carry no channel read as zero).
TEST(ImgFmt, ConvertColorRoundTripsThroughArgb) {
    // R 32F, P 8 and the DXT formats cannot be listed: ImgFmtConvertColor asserts on formats
    // without a packed colour or luminance flag.
    static const uint32_t kFormats[] = {
        GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,
        GR_FORMAT_RGB565,   GR_FORMAT_RGB555,   GR_FORMAT_AL88,     GR_FORMAT_AL44,
        GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_A8,
    };
    for (const uint32_t format : kFormats) {
        const ImgChannelMasks masks = ImgFmtGetMasks(format);
        // Bits outside this union are lost on the way through ARGB: RGB 555 has 0x7FFF, so 0xFFFF
        // comes back as 0x7FFF. In AL 8 both masks cover the same byte and the union is still
        // 0xFF.
        const uint32_t used = masks.blueMask | masks.greenMask | masks.redMask | masks.alphaMask;
        const uint32_t bits = ImgFmtGetBitsPerPixel(format);
        // All values of the 8- and 16-bit formats, a stride through the others.
        const uint64_t step = bits > 16 ? 0x010101 + 2 : 1;
        // Capped at five per format, so a broken conversion does not flood the log with up to
        // 65536 messages.
        uint32_t failures = 0;
        // The counter and the limit are 64 bits wide because 1 << 32 does not fit in 32 bits. The
        // stride of 65795 visits 65279 values of XRGB 8888 and 255 of RGB 888.
        for (uint64_t value = 0; value < (1ull << bits) && failures < 5; value += step) {
            const uint32_t argb = ImgFmtConvertColor(GR_FORMAT_ARGB8888, format, (uint32_t)value);
            const uint32_t back = ImgFmtConvertColor(format, GR_FORMAT_ARGB8888, argb);
            if (back != ((uint32_t)value & used)) {
                ADD_FAILURE() << "format " << format << std::hex << " value " << value << " back " << back;
                ++failures;
            }
        }
    }
}

// Both arguments are checked, each with its own message. The patterns are regular expressions,
// hence the escaped brackets and bars.
TEST(ImgFmt, ConvertColorNeedsPackedFormats) {
    EXPECT_DEATH(
        ImgFmtConvertColor(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0),
        "Assertion: s_flags\\[destFormat\\] & \\(IMG_FMT_PACKED_COLOR \\| IMG_FMT_PACKED_LUMINANCE\\)");
    EXPECT_DEATH(
        ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0),
        "Assertion: s_flags\\[sourceFormat\\] & \\(IMG_FMT_PACKED_COLOR \\| IMG_FMT_PACKED_LUMINANCE\\)");
    // R 32F has a red mask but still counts as unpacked, so having a mask does not make a format
    // convertible.
    EXPECT_DEATH(ImgFmtConvertColor(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0),
                 "Assertion: s_flags\\[destFormat\\]");
    // Expects the range message and not the flag one: the number has to be checked before it
    // indexes s_flags.
    EXPECT_DEATH(ImgFmtConvertColor(GR_FORMATS, GR_FORMAT_ARGB8888, 0), "Assertion: destFormat < GR_FORMATS");
}
