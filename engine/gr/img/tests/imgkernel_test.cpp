#include <gtest/gtest.h>

#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Kernels made by the tests: each remembers who it is.
class CTestBlt final : public CImgBlt {
public:
    CTestBlt(uint32_t destFormat, uint32_t sourceFormat, uint32_t mode)
        : CImgBlt(destFormat, sourceFormat, mode) {}
    void Blt(void*, const uint32_t*, const uint8_t*, uint32_t, const void*, const uint32_t*, uint32_t,
             const Coord2u&) const override {}
};

class CTestFlip final : public CImgFlip {
public:
    CTestFlip(uint32_t kind, uint32_t horizontal, uint32_t vertical) : CImgFlip(kind, horizontal, vertical) {}
    void Flip(void*, const Coord2u&, uint32_t) const override {}
};

class CTestUnpack final : public CImgUnpack {
public:
    CTestUnpack(uint32_t format, uint32_t selector) : CImgUnpack(format, selector) {}
    void Unpack(void*, const Coord2u&) const override {}
};

class CTestMip final : public CImgMip {
public:
    explicit CTestMip(uint32_t format) : CImgMip(format) {}
    void ShrinkXY(void*, uint32_t, const Coord2u&, const void*, uint32_t) const override {}
    void ShrinkX(void*, uint32_t, const Coord2u&, const void*, uint32_t) const override {}
    void ShrinkY(void*, uint32_t, const Coord2u&, const void*, uint32_t) const override {}
};

class CTestAdjust final : public CImgAdjust {
public:
    explicit CTestAdjust(uint32_t format) : CImgAdjust(format) {}
    void Adjust(void*, const Coord2u&, const int32_t[12]) const override {}
};

// A node of a registry the test builds itself.
struct CTestKernel : CImgKernel {
    uint32_t key = 0;
};

} // namespace

// What start-up registered, by the module that registers it. A module that
// adds kernels adds one row per family it registers in, each followed by a
// blank line, so that branches adding rows merge without conflicts. The
// complete library has 154 blitters, 24 flips, 17 colour adjusters, 19 mip
// kernels and 4 unpackers.
struct KernelRegistration {
    const char* module;
    uint32_t family;
    uint32_t count;
};

const KernelRegistration s_registrations[] = {
    // No kernel is registered by the registries' own module.
    {"imgkernel", IMG_KERNEL_BLT, 0},
    // Copies, the packed formats to and from ARGB 8888, four direct
    // conversions and the same-format blends of the packed formats.
    {"imgbltpixel", IMG_KERNEL_BLT, 70},
    {"imgmip", IMG_KERNEL_MIP, 12},
    {"imgmipdxt", IMG_KERNEL_MIP, 7},
    {"imgunpack", IMG_KERNEL_UNPACK, 4},
    // Decoders, direct conversions, encoders, partial writes and DXT1 blends.
    {"imgdxtblt", IMG_KERNEL_BLT, 35},
    // Eight flip kinds, each horizontal, vertical and both.
    {"imgflip", IMG_KERNEL_FLIP, 24},
    // Seventeen formats: ARGB and XRGB 8888, ARGB 4444 and 1555, RGB 888,
    // 565 and 555, AL 88, AL 44, AL 8, L 8, DXT1 to DXT5, DXTL.
    {"imgadj", IMG_KERNEL_ADJUST, 17},

    // ARGB 8888 blended into every other format (into the block formats also
    // keeping alpha), the DXT2 to DXT5 block blends, ARGB 4444 into DXT5, the
    // transcodes between block formats and the DXT alpha replacements.
    {"imgbltblend", IMG_KERNEL_BLT, 50},

};

TEST(ImgKernel, RegistriesAfterStartUp) {
    uint32_t expected[IMG_KERNEL_FAMILIES] = {};
    for (const KernelRegistration& registration : s_registrations)
        expected[registration.family] += registration.count;
    for (uint32_t family = 0; family < IMG_KERNEL_FAMILIES; ++family)
        EXPECT_EQ(expected[family], ImgKernelGetCount(family)) << "family " << family;
    EXPECT_DEATH(ImgKernelGetCount(IMG_KERNEL_FAMILIES), "Assertion: family < IMG_KERNEL_FAMILIES");
}

// Blitter keys collide as hashes ((source << 3 | dest) << 3 | mode leaves the
// format bits overlapping): the lookup must compare the formats themselves.
// A test kernel takes every key the library leaves free, so each chain holds
// library and test kernels side by side whatever the library registers.
TEST(ImgKernel, BlitterLookupComparesTheKeyFields) {
    struct Key {
        uint32_t dest;
        uint32_t source;
        uint32_t mode;
        const CImgBlt* library;
    };
    std::vector<Key> keys;
    for (uint32_t dest = 0; dest < GR_FORMATS; ++dest)
        for (uint32_t source = 0; source < GR_FORMATS; ++source)
            for (uint32_t mode = 0; mode < IMG_BLT_MODES; ++mode)
                keys.push_back({dest, source, mode, ImgBltFind(dest, source, mode)});

    const uint32_t before = ImgKernelGetCount(IMG_KERNEL_BLT);
    std::vector<std::unique_ptr<CTestBlt>> kernels(keys.size());
    for (size_t index = 0; index < keys.size(); ++index) {
        const Key& key = keys[index];
        if (!key.library)
            kernels[index] = std::make_unique<CTestBlt>(key.dest, key.source, key.mode);
    }
    ASSERT_EQ(keys.size(), ImgKernelGetCount(IMG_KERNEL_BLT));
    ASSERT_LT(before, keys.size()) << "no key is left free for the test";
    for (size_t index = 0; index < keys.size(); ++index) {
        const Key& key = keys[index];
        const CImgBlt* expected = key.library ? key.library : kernels[index].get();
        ASSERT_EQ(expected, ImgBltFind(key.dest, key.source, key.mode))
            << key.dest << " <- " << key.source << " mode " << key.mode;
    }

    // Destroyed kernels leave their registry; the library's stay.
    kernels.clear();
    EXPECT_EQ(before, ImgKernelGetCount(IMG_KERNEL_BLT));
    for (const Key& key : keys)
        ASSERT_EQ(key.library, ImgBltFind(key.dest, key.source, key.mode));
}

// The horizontal and the vertical flip of a kind share a hash, and kinds 8,
// 16, 24 and 32 fold their high bit in; unpackers of selector 1 share the hash
// of format << 1 with selector 0.
TEST(ImgKernel, FlipAndUnpackLookupsCompareTheKeyFields) {
    // Keys the library registered itself are looked up as they are.
    const uint32_t before = ImgKernelGetCount(IMG_KERNEL_FLIP);
    std::vector<std::unique_ptr<CTestFlip>> flips;
    static const uint32_t kKinds[] = {0, 1, 2, 3, 8, 16, 24, 32};
    uint32_t made = 0;
    for (const uint32_t kind : kKinds) {
        static const uint32_t kDirections[][2] = {{1, 0}, {0, 1}, {1, 1}};
        for (const auto& direction : kDirections) {
            if (!ImgFlipFind(kind, direction[0], direction[1])) {
                flips.push_back(std::make_unique<CTestFlip>(kind, direction[0], direction[1]));
                ++made;
            }
            const CImgFlip* const found = ImgFlipFind(kind, direction[0], direction[1]);
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(kind, found->m_kind);
            EXPECT_EQ(direction[0], found->m_horizontal);
            EXPECT_EQ(direction[1], found->m_vertical);
        }
    }
    EXPECT_EQ(before + made, ImgKernelGetCount(IMG_KERNEL_FLIP));
    for (const auto& flip : flips)
        EXPECT_EQ(flip.get(), ImgFlipFind(flip->m_kind, flip->m_horizontal, flip->m_vertical))
            << flip->m_kind;
    EXPECT_EQ(nullptr, ImgFlipFind(4, 1, 0));
    EXPECT_EQ(nullptr, ImgFlipFind(8, 0, 0));

    // Format 2 selector 1 and format 4 selector 0 share the hash 4.
    CTestUnpack low(GR_FORMAT_ARGB4444, 1);
    CTestUnpack high(GR_FORMAT_RGB888, 0);
    EXPECT_EQ(&low, ImgUnpackFind(GR_FORMAT_ARGB4444, 1));
    EXPECT_EQ(&high, ImgUnpackFind(GR_FORMAT_RGB888, 0));
    EXPECT_EQ(nullptr, ImgUnpackFind(GR_FORMAT_RGB888, 1));
    EXPECT_EQ(nullptr, ImgUnpackFind(GR_FORMAT_ARGB4444, 0));

    // DXTN has no mip kernel of its own, A 8 and VU 88 no colour adjuster.
    CTestMip mip(GR_FORMAT_DXTN);
    CTestAdjust adjust(GR_FORMAT_A8);
    EXPECT_EQ(&mip, ImgMipFind(GR_FORMAT_DXTN));
    EXPECT_EQ(&adjust, ImgAdjustFind(GR_FORMAT_A8));
    EXPECT_EQ(nullptr, ImgMipFind(GR_FORMAT_R32F));
    EXPECT_EQ(nullptr, ImgAdjustFind(GR_FORMAT_VU88));
}

// A key registers once: a second kernel for it would make lookups depend on
// link order. Keys out of range are fatal too.
TEST(ImgKernel, RegistrationChecksItsKey) {
    // Keys that no kernel of the library takes.
    CTestBlt first(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0);
    EXPECT_DEATH(CTestBlt(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0),
                 "Assertion: !ImgBltFind\\(destFormat, sourceFormat, mode\\)");
    EXPECT_DEATH(CTestBlt(GR_FORMATS, GR_FORMAT_ARGB8888, 0), "Assertion: destFormat < GR_FORMATS");
    EXPECT_DEATH(CTestBlt(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, IMG_BLT_MODES),
                 "Assertion: mode < IMG_BLT_MODES");
    EXPECT_DEATH(CTestFlip(8, 2, 0), "Assertion: horizontal <= 1");
    EXPECT_DEATH(CTestUnpack(GR_FORMAT_DXT5, 2), "Assertion: selector <= 1");
    CTestMip mip(GR_FORMAT_R32F);
    EXPECT_DEATH({ CTestMip second(GR_FORMAT_R32F); }, "Assertion: !ImgMipFind\\(format\\)");
}

// A registry starts with 8 slots and doubles as slots crowd, up to 1024:
// a thousand kernels stay reachable and leave it again in any order.
TEST(ImgKernel, RegistryGrowsToItsLimit) {
    CImgRegistry registry;
    EXPECT_EQ(8u, registry.GetSlotCount());
    std::vector<CTestKernel> kernels(5000);
    for (uint32_t index = 0; index < kernels.size(); ++index) {
        kernels[index].key = index;
        registry.Insert(&kernels[index], index);
    }
    EXPECT_EQ(1024u, registry.GetSlotCount());
    EXPECT_EQ(5000u, registry.GetCount());
    for (uint32_t index = 0; index < kernels.size(); index += 7) {
        const CImgKernel* found = registry.Find(index, [&](const CImgKernel& kernel) {
            return static_cast<const CTestKernel&>(kernel).key == index;
        });
        EXPECT_EQ(&kernels[index], found);
    }
    for (uint32_t index = 0; index < kernels.size(); index += 2)
        registry.Remove(&kernels[index]);
    EXPECT_EQ(2500u, registry.GetCount());
    EXPECT_FALSE(kernels[0].IsRegistered());
    EXPECT_TRUE(kernels[1].IsRegistered());
}
