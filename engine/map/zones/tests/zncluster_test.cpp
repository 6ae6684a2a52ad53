// The cluster atlas: power-of-two textures packed into the smallest atlas
// class that holds them, without overlaps, and the budget's limit.

#include "engine/map/zones/znint.h"

#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the atlas packer on lists of texture sizes and checks the atlas size and the corner each
// texture gets. The tests go through Pack, which returns the positions in input order as plain
// pairs that can be compared whole. They cover exact small layouts, a mixed set checked for fit,
// alignment and overlap, and the step from a full atlas to one texture too many.
struct Packed {
    ZnTextureSize atlas;
    std::vector<std::pair<uint32_t, uint32_t>> at;
};

Packed Pack(const std::vector<ZnTextureSize>& sizes) {
    Packed out = {};
    // Starts far outside the atlases expected here, so an entry the packer leaves unwritten cannot
    // pass for the corner 0, 0.
    std::vector<ZnAtlasPosition> positions(sizes.size(), {99999, 99999});
    IZnAtlasPack((uint32_t)sizes.size(), sizes.data(), &out.atlas, positions.data());
    for (const ZnAtlasPosition& p : positions)
        out.at.push_back({p.x, p.y});
    return out;
}

using Positions = std::vector<std::pair<uint32_t, uint32_t>>;

// Three 8 x 8 textures cover 192 texels, more than the 128 of 16 x 8, so they take 16 x 16.
TEST(ZnAtlas, SmallSetsTakeTheSmallestClassFromOneUp) {
    const struct {
        std::vector<ZnTextureSize> sizes;
        uint32_t width;
        uint32_t height;
        Positions at;
    } cases[] = {
        {{{8, 8}}, 16, 8, {{0, 0}}},
        // Larger index first within a class.
        {{{8, 8}, {8, 8}}, 16, 8, {{8, 0}, {0, 0}}},
        {{{8, 8}, {8, 8}, {8, 8}}, 16, 16, {{0, 8}, {8, 0}, {0, 0}}},
        // 64 x 16 is wider than twice its height: packed as 8 x 8.
        {{{64, 16}}, 16, 8, {{0, 0}}},
        // The larger texture takes the first leaf, a whole half.
        {{{32, 32}, {8, 8}}, 64, 32, {{32, 0}, {0, 0}}},
        {{{512, 512}}, 512, 512, {{0, 0}}},
        {{{512, 512}, {16, 8}}, 1024, 512, {{512, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizes.size());
        const Packed packed = Pack(c.sizes);
        EXPECT_EQ(c.width, packed.atlas.width);
        EXPECT_EQ(c.height, packed.atlas.height);
        EXPECT_EQ(c.at, packed.at);
    }
}

TEST(ZnAtlas, MixedSizesFillTheAtlasWithoutOverlaps) {
    std::vector<ZnTextureSize> sizes;
    for (uint32_t i = 0; i < 40; ++i) {
        // Heights cycle from 8 to 128 and odd indices are twice as wide: i = 9 gives 256 x 128. No
        // width exceeds twice its height, so none falls under the 8 x 8 rule above.
        const uint32_t h = 8u << (i % 5);
        sizes.push_back({i % 2 ? 2 * h : h, h});
    }
    const Packed packed = Pack(sizes);
    ASSERT_LE(packed.atlas.width, 2048u);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto [x, y] = packed.at[i];
        EXPECT_LE(x + sizes[i].width, packed.atlas.width) << i;
        EXPECT_LE(y + sizes[i].height, packed.atlas.height) << i;
        EXPECT_EQ(0u, x % sizes[i].width) << i;
        for (size_t j = 0; j < i; ++j) {
            const auto [u, v] = packed.at[j];
            // Touching edges count as apart: one rectangle may start exactly where the other ends.
            const bool apart = x + sizes[i].width <= u || u + sizes[j].width <= x ||
                               y + sizes[i].height <= v || v + sizes[j].height <= y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

TEST(ZnAtlas, OverTheBudgetEveryTextureSitsAtTheCorner) {
    CTestLogCapture log;
    // Sixteen textures of 512 x 512 fill 2048 x 2048 exactly, so one more cannot fit.
    const Packed full = Pack(std::vector<ZnTextureSize>(16, {512, 512}));
    EXPECT_EQ(2048u, full.atlas.width);
    EXPECT_EQ(2048u, full.atlas.height);
    // Counted before the second pack, whose message also contains this word.
    EXPECT_EQ(0u, log.CountLines("budget"));

    const Packed over = Pack(std::vector<ZnTextureSize>(17, {512, 512}));
    EXPECT_EQ(2048u, over.atlas.width);
    EXPECT_EQ(2048u, over.atlas.height);
    EXPECT_EQ(Positions(17, {0, 0}), over.at);
    EXPECT_EQ(1u, log.CountLines("Maximum groundcover texture budget exceeded"));
}

} // namespace
