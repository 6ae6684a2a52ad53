#include <gtest/gtest.h>

#include "engine/gr/img/imgpal.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t OPAQUE = 0xFF000000;

uint32_t IArgb(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// The RGB 565 colour whose fields are these.
uint32_t I565(uint32_t red5, uint32_t green6, uint32_t blue5) {
    return red5 << 11 | green6 << 5 | blue5;
}

// Builds the table of a palette and keeps it for the test.
class CInverse {
public:
    explicit CInverse(const std::vector<uint32_t>& palette) : m_table(ImgPalBuildInverse(palette.data())) {}
    ~CInverse() { ImgPalFreeInverse(m_table); }
    uint8_t operator[](uint32_t color) const { return m_table[color]; }

private:
    uint8_t* m_table;
};

} // namespace

// 256 copies of one opaque colour (100, 100, 100): colours whose cell holds
// the entry pick the lowest index among equals; every other colour falls
// back to the nearest entry of its cell's centre, the last among equals.
TEST(ImgPal, EqualEntriesPickByIndex) {
    const CInverse inverse(std::vector<uint32_t>(256, IArgb(255, 100, 100, 100)));
    struct Case {
        uint32_t color;
        uint8_t index;
    };
    static const Case kCases[] = {
        {I565(12, 25, 12), 0},   // (99, 101, 99), the colour itself
        {I565(14, 28, 14), 0},   // (115, 113, 115), still in cells 5 and 6
        {I565(11, 25, 12), 0},   // red 90 looks in cell 5
        {I565(15, 25, 12), 255}, // red 123 looks in cell 7
        {I565(10, 25, 12), 255}, // red 82 looks in cell 4
        {0x0000, 255},           {0xFFFF, 255},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.index, inverse[test.color]) << std::hex << test.color;
    EXPECT_EQ(0, inverse[IMG_PAL_INVERSE_TRANSPARENT]);
}

// Entries below alpha 128 never stand for a colour; the last byte names the
// first entry of the lowest alpha.
TEST(ImgPal, TransparentEntriesAreNoCandidates) {
    std::vector<uint32_t> palette(256, IArgb(255, 255, 255, 255));
    palette[0] = IArgb(0, 0, 0, 0);
    palette[1] = IArgb(255, 0, 0, 0);
    {
        const CInverse inverse(palette);
        EXPECT_EQ(1, inverse[0x0000]);
        EXPECT_EQ(0, inverse[IMG_PAL_INVERSE_TRANSPARENT]);
        EXPECT_EQ(2, inverse[0xFFFF]);
    }

    // Alpha 127 is out, 128 is in, whatever the distances.
    palette.assign(256, IArgb(0, 0, 0, 0));
    palette[0] = IArgb(127, 0x40, 0x40, 0x40);
    palette[1] = IArgb(128, 0xC0, 0xC0, 0xC0);
    palette[7] = IArgb(0, 0x40, 0x40, 0x40);
    {
        const CInverse inverse(palette);
        for (const uint32_t color : {0x0000u, I565(8, 16, 8), 0xFFFFu})
            EXPECT_EQ(1, inverse[color]) << std::hex << color;
        EXPECT_EQ(2, inverse[IMG_PAL_INVERSE_TRANSPARENT]);
    }

    // No entry may stand for a colour: every colour gets the most
    // transparent entry, and the build does not fail.
    palette.assign(256, IArgb(127, 10, 20, 30));
    palette[200] = IArgb(3, 0, 0, 0);
    palette[201] = IArgb(3, 255, 255, 255);
    const CInverse inverse(palette);
    for (uint32_t color = 0; color < 65536; color += 257)
        EXPECT_EQ(200, inverse[color]) << std::hex << color;
    EXPECT_EQ(200, inverse[IMG_PAL_INVERSE_TRANSPARENT]);
}

// The nearest entry by the sum of squared differences; an equal distance
// goes to the lower index, whatever the palette order.
TEST(ImgPal, NearestEntryAndTies) {
    struct Case {
        uint32_t color;
        uint8_t index;
    };
    std::vector<uint32_t> palette(256, IArgb(0, 0, 0, 0));
    palette[2] = IArgb(255, 16, 0, 0);
    palette[9] = IArgb(255, 0, 0, 0);
    palette[4] = IArgb(255, 0, 0, 255);
    palette[5] = IArgb(255, 0, 255, 0);
    palette[6] = IArgb(255, 255, 0, 0);
    palette[12] = IArgb(255, 255, 255, 255);
    palette[13] = IArgb(255, 255, 255, 255); // a copy of 12
    palette[20] = IArgb(255, 132, 130, 132);
    static const Case kCases[] = {
        {I565(1, 0, 0), 2},     // red 8: 16 and 0 are equally far
        {I565(0, 0, 0), 9},     // exact
        {I565(2, 0, 0), 2},     // red 16: exact
        {I565(0, 0, 31), 4},    // pure blue
        {I565(31, 0, 0), 6},    // pure red
        {I565(0, 63, 0), 5},    // pure green
        {I565(31, 63, 31), 12}, // white, two equal entries
        {I565(16, 32, 16), 20}, // (132, 130, 132)
        {I565(29, 60, 29), 12}, // (239, 243, 239), near white
    };
    {
        const CInverse inverse(palette);
        for (const Case& test : kCases)
            EXPECT_EQ(test.index, inverse[test.color]) << std::hex << test.color;
    }
    // With the two reds' places exchanged, the tie still goes to index 2.
    std::swap(palette[2], palette[9]);
    const CInverse inverse(palette);
    EXPECT_EQ(2, inverse[I565(1, 0, 0)]);
    EXPECT_EQ(2, inverse[I565(0, 0, 0)]);
    EXPECT_EQ(9, inverse[I565(2, 0, 0)]);
}

// A colour whose cell no entry reaches gets the entry nearest to the centre
// of its cell.
TEST(ImgPal, EmptyCellsTakeTheEntryNearestTheirCentre) {
    std::vector<uint32_t> palette(256, IArgb(0, 0, 0, 0));
    palette[0] = OPAQUE | 0x000000;
    palette[1] = OPAQUE | 0xFFFFFF;
    const CInverse inverse(palette);
    // Grey 123 is nearer black, but it looks in cell 7, whose centre 128 is
    // nearer white.
    EXPECT_EQ(1, inverse[I565(15, 30, 15)]);
    EXPECT_EQ(0, inverse[I565(12, 25, 12)]); // grey ~100, cell 5 of centre 96
    EXPECT_EQ(0, inverse[0x0000]);
    EXPECT_EQ(1, inverse[0xFFFF]);
}

TEST(ImgPal, HasAlpha) {
    std::vector<uint32_t> palette(256, IArgb(255, 1, 2, 3));
    EXPECT_FALSE(ImgPalHasAlpha(palette.data()));
    for (const uint32_t at : {0u, 77u, 255u}) {
        for (const uint32_t alpha : {0u, 128u, 254u}) {
            palette[at] = IArgb(alpha, 1, 2, 3);
            EXPECT_TRUE(ImgPalHasAlpha(palette.data())) << at << " " << alpha;
            palette[at] = IArgb(255, 1, 2, 3);
        }
    }
    EXPECT_DEATH(ImgPalFreeInverse(nullptr), "Assertion: table");
}
