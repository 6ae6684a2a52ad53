/*
 * Makes a cursor from a small pixel block, reads its image back, shows and destroys it, then
 * checks that bad sizes, hot spots and a null image give a null handle.
 */
#include "base/os/oscursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(OsCursor, KeepsItsImageAndRefusesBadOnes) {
    std::vector<uint32_t> argb(8 * 4);
    for (uint32_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | i * 0x010203u;
    const HOsCursor cursor = OsCursorCreate(argb.data(), 8, 4, 7, 3);
    ASSERT_TRUE(cursor);
    argb[0] = 0; // the cursor has its own copy
    const uint32_t* image = nullptr;
    uint32_t width = 0, height = 0, hotX = 0, hotY = 0;
    OsCursorGetImage(cursor, &image, &width, &height, &hotX, &hotY);
    EXPECT_EQ(0xFF000000u, image[0]);
    EXPECT_EQ(argb[31], image[31]);
    EXPECT_EQ((std::vector<uint32_t>{8, 4, 7, 3}), (std::vector<uint32_t>{width, height, hotX, hotY}));

    OsCursorShow(cursor);
    EXPECT_EQ(cursor, OsCursorGetShown());
    // Freeing the shown cursor brings the arrow back.
    OsCursorDestroy(cursor);
    EXPECT_EQ(nullptr, OsCursorGetShown());

    struct Bad {
        uint32_t width, height, hotX, hotY;
    };
    // The hot spot counts from 0 and must lie inside the image, so x 8 is already out at width 8,
    // and y 4 at height 4. A width of 257 is refused even with a height of 1.
    for (const Bad& bad :
         {Bad{0, 4, 0, 0}, Bad{8, 0, 0, 0}, Bad{8, 4, 8, 0}, Bad{8, 4, 0, 4}, Bad{257, 1, 0, 0}})
        EXPECT_EQ(nullptr, OsCursorCreate(argb.data(), bad.width, bad.height, bad.hotX, bad.hotY))
            << bad.width;
    EXPECT_EQ(nullptr, OsCursorCreate(nullptr, 8, 4, 0, 0));
}

} // namespace
