// Text drawn into 32-bit bitmaps: white, with the glyphs' coverage as alpha.

#include <gtest/gtest.h>

#include "base/os/osfont.h"
#include "base/os/osfontint.h"

#include <cstdint>
#include <vector>

namespace {

constexpr unsigned WIDTH = 64;
constexpr unsigned HEIGHT = 16;

struct Drawn {
    bool ok;
    std::vector<uint32_t> pixels;
};

Drawn Draw(const char16_t text[], int x, int top) {
    Drawn drawn{false, std::vector<uint32_t>(WIDTH * HEIGHT, 0)};
    drawn.ok = OsFontDrawText(text, 16, drawn.pixels.data(), WIDTH, HEIGHT, x, top);
    return drawn;
}

// The columns [from, to) of every row hold something.
unsigned Covered(const Drawn& drawn, unsigned from, unsigned to) {
    unsigned count = 0;
    for (unsigned y = 0; y < HEIGHT; ++y) {
        for (unsigned x = from; x < to; ++x)
            count += drawn.pixels[y * WIDTH + x] != 0;
    }
    return count;
}

TEST(OsFontText, GlyphsAreWhiteWithTheirCoverageAsAlphaAndCutAtTheEdges) {
    const Drawn hi = Draw(u"Hi", 0, 0);
    ASSERT_TRUE(hi.ok);
    bool solid = false;
    bool partial = false;
    for (const uint32_t pixel : hi.pixels) {
        if (!pixel)
            continue;
        EXPECT_EQ(0xFFFFFFu, pixel & 0xFFFFFF);
        solid |= pixel >> 24 == 0xFF;
        partial |= (pixel >> 24) < 0xFF;
    }
    EXPECT_TRUE(solid);
    EXPECT_TRUE(partial);
    // Two narrow letters at 16 pixels stay within the first 24 columns.
    EXPECT_LT(20u, Covered(hi, 0, 24));
    EXPECT_EQ(0u, Covered(hi, 24, WIDTH));

    // Moved right, the text starts there; past the right edge it is cut.
    const Drawn moved = Draw(u"Hi", 40, 0);
    EXPECT_EQ(0u, Covered(moved, 0, 40));
    EXPECT_EQ(Covered(hi, 0, 24), Covered(moved, 40, 64));
    const Drawn cut = Draw(u"HHHH", 50, -4);
    EXPECT_EQ(0u, Covered(cut, 0, 50));
    EXPECT_LT(0u, Covered(cut, 50, 64));
    // A lone surrogate and control characters draw nothing.
    EXPECT_EQ(0u, Covered(Draw(u"\xD800\t", 0, 0), 0, WIDTH));
}

TEST(OsFontText, WithoutAFontNothingIsDrawn) {
    static const char* const none[] = {nullptr};
    const IOsFontSearch search = {none, none, none};
    IOsFontSetSearch(&search);
    const Drawn drawn = Draw(u"Hi", 0, 0);
    IOsFontSetSearch(nullptr);
    EXPECT_FALSE(drawn.ok);
    EXPECT_EQ(0u, Covered(drawn, 0, WIDTH));
}

} // namespace
