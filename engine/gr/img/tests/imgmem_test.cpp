#include <gtest/gtest.h>

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/mem.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The level pointer entries are the platform's pointers.
constexpr uint64_t PTR = sizeof(void*);

uint64_t IOffset(const void* block, const void* at) {
    return (uint64_t)((const uint8_t*)at - (const uint8_t*)block);
}

// Fills every level with bytes of its own, so that moves can be followed.
void IFillLevels(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels, uint8_t seed) {
    for (uint32_t level = 0; level < levels; ++level)
        memset(bits[level], seed + level, (size_t)ImgCalcFormatLevelSize(format, dims, level));
}

bool ILevelHolds(const void* data, uint64_t bytes, uint8_t value) {
    const uint8_t* const byte = static_cast<const uint8_t*>(data);
    for (uint64_t index = 0; index < bytes; ++index) {
        if (byte[index] != value)
            return false;
    }
    return true;
}

} // namespace

// The one-block layout: level pointers (at least 12, 5 spare), the palette,
// then the levels smallest first, each on a 4-byte boundary.
TEST(ImgMem, AllocLaysOutOneBlock) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
        bool palette;
        uint64_t slots;
        uint64_t paletteBytes;
        std::vector<uint64_t> offsets; // of levels 0, 1, ... after pointers and palette
        uint64_t dataBytes;
    };
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, {4, 4}, 0, false, 12, 0, {20, 4, 0}, 84},
        {GR_FORMAT_RGB888, {3, 1}, 0, false, 12, 0, {8, 4, 0}, 20},
        {GR_FORMAT_P8, {4, 4}, 1, true, 12, 1024, {0}, 16},
        {GR_FORMAT_L8, {4, 4}, 1, true, 12, 0, {0}, 16}, // no palette for a format without
        {GR_FORMAT_P8, {4, 4}, 1, false, 12, 0, {0}, 16},
        {GR_FORMAT_DXT1, {8, 8}, 0, false, 12, 0, {24, 16, 8, 0}, 56},
        // A level count above the chain's is the full chain.
        {GR_FORMAT_L8, {3, 1}, 9, false, 12, 0, {8, 4, 0}, 12},
        // 13 levels need 18 slots; 1-byte levels still start 4 bytes apart.
        {GR_FORMAT_A8,
         {4096, 1},
         0,
         false,
         18,
         0,
         {4100, 2052, 1028, 516, 260, 132, 68, 36, 20, 12, 8, 4, 0},
         8196},
    };
    for (const Case& test : cases) {
        uint32_t* palette = reinterpret_cast<uint32_t*>(1);
        void** const bits =
            ImgMemAlloc(test.format, test.dims, test.levels, test.palette ? &palette : nullptr);
        ASSERT_NE(nullptr, bits);
        const uint64_t head = test.slots * PTR + test.paletteBytes;
        const uint64_t total = head + test.dataBytes;
        EXPECT_EQ(total, ImgMemCalcSize(test.format, test.dims, test.levels, test.palette, false))
            << test.format;
        EXPECT_LE(total, MemSize(bits));
        const uint32_t levels = (uint32_t)test.offsets.size();
        for (uint32_t level = 0; level < levels; ++level)
            EXPECT_EQ(head + test.offsets[level], IOffset(bits, bits[level]))
                << test.format << " level " << level;
        for (uint64_t slot = levels; slot < test.slots; ++slot)
            EXPECT_EQ(nullptr, bits[slot]) << test.format << " slot " << slot;
        if (test.palette) {
            EXPECT_EQ(test.paletteBytes ? (void*)((uint8_t*)bits + test.slots * PTR) : nullptr, palette)
                << test.format;
        }
        IFillLevels(bits, test.format, test.dims, levels, 1);
        EXPECT_TRUE(
            ImgMemValidate(bits, test.format, test.dims, test.levels, test.palette ? palette : nullptr))
            << test.format;
        MemFree(bits);
    }
}

TEST(ImgMem, ValidateAcceptsOnlyItsOwnLayout) {
    uint32_t* palette = nullptr;
    void** const bits = ImgMemAlloc(GR_FORMAT_ARGB8888, Coord2u{16, 8}, 0, nullptr);
    void** const paletted = ImgMemAlloc(GR_FORMAT_P8, Coord2u{16, 8}, 2, &palette);
    const Coord2u dims = {16, 8};
    for (uint32_t entry = 0; entry < IMG_PALETTE_ENTRIES; ++entry)
        palette[entry] = 0xFF000000 | entry;
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, dims, 0, nullptr));
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, dims, 5, nullptr));
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, dims, 50, nullptr));
    EXPECT_TRUE(ImgMemValidate(paletted, GR_FORMAT_P8, dims, 2, palette));

    EXPECT_FALSE(ImgMemValidate(nullptr, GR_FORMAT_ARGB8888, dims, 0, nullptr));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, dims, 4, nullptr)); // another level count
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, Coord2u{16, 16}, 0, nullptr));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_ARGB4444, dims, 0, nullptr));
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_P8, dims, 0, reinterpret_cast<uint32_t*>(bits)));
    // A palette where none is asked for: its colours are no null pointer entries.
    EXPECT_FALSE(ImgMemValidate(paletted, GR_FORMAT_P8, dims, 2, nullptr));
    EXPECT_FALSE(ImgMemValidate(paletted, GR_FORMAT_P8, dims, 1, palette));

    // An extra entry after the last level.
    bits[5] = bits[4];
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, dims, 0, nullptr));
    bits[5] = nullptr;
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, dims, 0, nullptr));
    // A level pointer off its place.
    bits[1] = (uint8_t*)bits[1] + 4;
    EXPECT_FALSE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, dims, 0, nullptr));

    // Blocks that are no level array: zeros, pointers past the block,
    // pointers before it, a block too small for the pointer array.
    struct Junk {
        size_t bytes;
        uintptr_t entry; // of the first 6 pointer slots; INSIDE: 4000 bytes in
    };
    const uintptr_t INSIDE = 2;
    const Junk junk[] = {{4096, 0}, {4096, ~(uintptr_t)0}, {4096, 1}, {4096, INSIDE}, {8, 0}, {1, 0}};
    for (const Junk& test : junk) {
        void* const block = MEM_ALLOC(test.bytes);
        memset(block, 0, test.bytes);
        if (test.bytes >= 6 * PTR) {
            for (size_t slot = 0; slot < 6; ++slot)
                static_cast<uintptr_t*>(block)[slot] =
                    test.entry == INSIDE ? (uintptr_t)block + 4000 : test.entry;
        }
        EXPECT_FALSE(ImgMemValidate(block, GR_FORMAT_ARGB8888, dims, 0, nullptr))
            << test.bytes << " " << test.entry;
        EXPECT_FALSE(ImgMemValidateCube(block, GR_FORMAT_ARGB8888, dims, 0))
            << test.bytes << " " << test.entry;
        MemFree(block);
    }
    MemFree(bits);
    MemFree(paletted);
}

// A texture adds or drops its largest level: every other level keeps its
// data, in place when the heap allows, else in a new block.
TEST(ImgMem, LevelCountChangesAtTheTop) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
        Coord2u newDims;
        uint32_t newLevels;
    };
    static const Case kCases[] = {
        {GR_FORMAT_ARGB8888, {64, 64}, 7, {128, 128}, 8}, // one level more
        {GR_FORMAT_ARGB8888, {128, 128}, 8, {64, 64}, 7}, // one level less
        {GR_FORMAT_DXT5, {16, 8}, 0, {64, 32}, 0},        // two more, full chains
        {GR_FORMAT_RGB565, {1, 1}, 1, {4096, 4096}, 13},  // more than the spare slots
        {GR_FORMAT_L8, {4096, 4096}, 13, {2, 2}, 0},      // down to two levels
        {GR_FORMAT_ARGB4444, {32, 32}, 6, {32, 32}, 6},   // unchanged
    };
    for (const Case& test : kCases) {
        void** bits = ImgMemAlloc(test.format, test.dims, test.levels, nullptr);
        const uint32_t levels = test.levels ? test.levels : ImgCalcLevelCount(test.dims);
        const uint32_t newLevels = test.newLevels ? test.newLevels : ImgCalcLevelCount(test.newDims);
        IFillLevels(bits, test.format, test.dims, levels, 0x40);
        void** const resized = ImgMemSetLevelCount(bits, test.format, test.newDims, test.newLevels);
        ASSERT_NE(nullptr, resized);
        EXPECT_TRUE(ImgMemValidate(resized, test.format, test.newDims, test.newLevels, nullptr))
            << test.format;
        EXPECT_EQ(nullptr, resized[newLevels]);
        // Old level k is new level k + newLevels - levels, with its bytes.
        for (uint32_t level = 0; level < newLevels; ++level) {
            const int32_t old = (int32_t)level - (int32_t)newLevels + (int32_t)levels;
            if (old < 0)
                continue;
            const uint64_t bytes = ImgCalcFormatLevelSize(test.format, test.newDims, level);
            EXPECT_TRUE(ILevelHolds(resized[level], bytes, (uint8_t)(0x40 + old)))
                << test.format << " level " << level << " was " << old;
        }
        MemFree(resized);
    }
    // The level count alone does not decide: the same count of larger
    // levels needs a larger block, the same image keeps its block.
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 3, nullptr);
    void** const same = ImgMemSetLevelCount(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 0);
    EXPECT_EQ(bits, same);
    bits = ImgMemSetLevelCount(same, GR_FORMAT_ARGB8888, Coord2u{64, 16}, 3);
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, Coord2u{64, 16}, 3, nullptr));
    IFillLevels(bits, GR_FORMAT_ARGB8888, Coord2u{64, 16}, 3, 0);
    MemFree(bits);

    void** const paletted = ImgMemAlloc(GR_FORMAT_P8, Coord2u{4, 4}, 1, nullptr);
    EXPECT_DEATH(ImgMemSetLevelCount(paletted, GR_FORMAT_P8, Coord2u{8, 8}, 2),
                 "Assertion: !\\(ImgFmtClassify\\(format\\) & IMG_FMT_PALETTED\\)");
    MemFree(paletted);
}

TEST(ImgMem, CubeFacesShareOneBlock) {
    const Coord2u dims = {8, 8};
    void*** const faces = ImgMemAllocCube(GR_FORMAT_DXT1, dims, 0);
    ASSERT_NE(nullptr, faces);
    // Per face: 12 pointers, then levels 3 .. 0 of 8, 8, 8 and 32 bytes.
    const uint64_t stride = 12 * PTR + 56;
    EXPECT_EQ(6 * PTR + 6 * stride, ImgMemCalcSize(GR_FORMAT_DXT1, dims, 0, false, true));
    for (uint32_t face = 0; face < 6; ++face) {
        const uint64_t start = 6 * PTR + face * stride;
        EXPECT_EQ(start, IOffset(faces, faces[face])) << face;
        EXPECT_EQ(start + 12 * PTR + 24, IOffset(faces, faces[face][0])) << face;
        EXPECT_EQ(start + 12 * PTR, IOffset(faces, faces[face][3])) << face;
        EXPECT_EQ(nullptr, faces[face][4]);
        IFillLevels(faces[face], GR_FORMAT_DXT1, dims, 4, (uint8_t)(face * 16));
    }
    EXPECT_TRUE(ImgMemValidateCube(faces, GR_FORMAT_DXT1, dims, 0));
    EXPECT_FALSE(ImgMemValidateCube(faces, GR_FORMAT_DXT1, dims, 3));
    EXPECT_FALSE(ImgMemValidateCube(faces, GR_FORMAT_DXT5, dims, 0));
    EXPECT_FALSE(ImgMemValidate(faces, GR_FORMAT_DXT1, dims, 0, nullptr));
    faces[5] = faces[4];
    EXPECT_FALSE(ImgMemValidateCube(faces, GR_FORMAT_DXT1, dims, 0));
    MemFree(faces);

    void** const flat = ImgMemAlloc(GR_FORMAT_DXT1, dims, 0, nullptr);
    EXPECT_FALSE(ImgMemValidateCube(flat, GR_FORMAT_DXT1, dims, 0));
    MemFree(flat);
    EXPECT_DEATH(ImgMemAllocCube(GR_FORMAT_P8, dims, 0),
                 "Assertion: !\\(ImgFmtClassify\\(format\\) & IMG_FMT_PALETTED\\)");
}

// Every face begins with its pointer array, so every face starts on a
// pointer boundary, whatever its level data add up to.
TEST(ImgMem, CubeFacesStartOnPointerBoundaries) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
        uint64_t dataBytes; // of one face
    };
    static const Case kCases[] = {
        {GR_FORMAT_ARGB8888, {1, 1}, 0, 4},
        {GR_FORMAT_L8, {3, 1}, 0, 12},
        {GR_FORMAT_RGB565, {2, 2}, 0, 12},
        {GR_FORMAT_A8, {8, 8}, 0, 88},
    };
    for (const Case& test : kCases) {
        void*** const faces = ImgMemAllocCube(test.format, test.dims, test.levels);
        const uint64_t stride = (12 * PTR + test.dataBytes + PTR - 1) / PTR * PTR;
        EXPECT_EQ(6 * PTR + 6 * stride, ImgMemCalcSize(test.format, test.dims, test.levels, false, true));
        const uint32_t levels = ImgCalcLevelCount(test.dims);
        for (uint32_t face = 0; face < 6; ++face) {
            EXPECT_EQ(6 * PTR + face * stride, IOffset(faces, faces[face]))
                << test.format << " face " << face;
            IFillLevels(faces[face], test.format, test.dims, levels, 0);
        }
        EXPECT_TRUE(ImgMemValidateCube(faces, test.format, test.dims, test.levels)) << test.format;
        MemFree(faces);
    }
}

// Sizes from files are outside data: an image past what one block of the
// memory front end may hold is no image, cleanly, whatever its dimensions.
TEST(ImgMem, ImagesTooLargeAreRefused) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
        bool cube;
    };
    static const Case kCases[] = {
        {GR_FORMAT_ARGB8888, {32768, 16384}, 1, false},             // exactly 2 GB
        {GR_FORMAT_ARGB8888, {0xFFFFFFFFu, 0xFFFFFFFFu}, 0, false}, // no 64-bit size holds it
        {GR_FORMAT_DXT1, {0xFFFFFFFFu, 0xFFFFFFFFu}, 0, false},
        {GR_FORMAT_L8, {0xFFFFFFFFu, 1}, 1, false},
        {GR_FORMAT_R32F, {1, 0x20000000}, 33, false},
        {GR_FORMAT_ARGB8888, {8192, 8192}, 0, true}, // 256 MB a face
    };
    for (const Case& test : kCases) {
        EXPECT_LE((uint64_t)MAX_ALLOC, ImgMemCalcSize(test.format, test.dims, test.levels, false, test.cube));
        if (test.cube)
            EXPECT_EQ(nullptr, ImgMemAllocCube(test.format, test.dims, test.levels));
        else
            EXPECT_EQ(nullptr, ImgMemAlloc(test.format, test.dims, test.levels, nullptr));
    }

    // A level count change past the limit leaves the image as it was.
    void** const bits = ImgMemAlloc(GR_FORMAT_ARGB8888, Coord2u{64, 64}, 0, nullptr);
    IFillLevels(bits, GR_FORMAT_ARGB8888, Coord2u{64, 64}, 7, 0x10);
    EXPECT_EQ(nullptr, ImgMemSetLevelCount(bits, GR_FORMAT_ARGB8888, Coord2u{65536, 65536}, 0));
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB8888, Coord2u{64, 64}, 0, nullptr));
    EXPECT_TRUE(ILevelHolds(bits[0], 64 * 64 * 4, 0x10));
    MemFree(bits);

    // The largest images that do fit are just below the limit.
    EXPECT_GT((uint64_t)MAX_ALLOC, ImgMemCalcSize(GR_FORMAT_DXT1, Coord2u{65536, 32768}, 0, false, false));
}

TEST(ImgMem, FormatsAreChecked) {
    EXPECT_DEATH(ImgMemAlloc(GR_FORMATS, Coord2u{4, 4}, 0, nullptr), "Assertion: format < GR_FORMATS");
    EXPECT_DEATH(ImgMemValidate(nullptr, GR_FORMATS, Coord2u{4, 4}, 0, nullptr),
                 "Assertion: format < GR_FORMATS");
    EXPECT_DEATH(ImgMemAlloc(GR_FORMAT_L8, Coord2u{0, 4}, 0, nullptr), "Assertion: dims.x");
}
