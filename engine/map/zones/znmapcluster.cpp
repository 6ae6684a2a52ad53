// Ground-cover clusters: the atlas that holds every cluster texture of a
// map, packed by halving blocks so that any set of power-of-two textures
// fits the smallest atlas class that can hold it.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <algorithm>
#include <bit>

namespace {

// Classes 0..16: 8 x 8, 16 x 8, 16 x 16, ... 2048 x 1024, 2048 x 2048;
// even classes are square, odd ones twice as wide as high.
constexpr uint32_t kClassCount = 17;
constexpr uint32_t kTopClass = kClassCount - 1;

uint32_t IClassWidth(uint32_t c) {
    return 8u << ((c + 1) / 2);
}

uint32_t IClassHeight(uint32_t c) {
    return 8u << (c / 2);
}

// A texture's class; sizes the atlas cannot take as they are count as 8 x 8.
uint32_t ITextureClass(ZnTextureSize size) {
    const uint32_t w = size.width;
    const uint32_t h = size.height;
    const bool usable = w >= 8 && w <= 512 && h >= 8 && h <= 512 && h <= w && w <= 2 * h &&
                        std::has_single_bit(w) && std::has_single_bit(h);
    if (!usable)
        return 0;
    return (uint32_t)std::bit_width(w * h) - 1 - 6;
}

} // namespace

void IZnAtlasPack(uint32_t count, const ZnTextureSize sizes[], ZnTextureSize* atlas,
                  ZnAtlasPosition positions[]) {
    ASSERT(atlas && (!count || (sizes && positions)));
    uint32_t need[kClassCount] = {};
    TArray<uint32_t> keys;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = ITextureClass(sizes[i]);
        keys.Add(c << 16 | i);
        ++need[c];
    }
    for (uint32_t c = 1; c < kClassCount; ++c)
        need[c] += (need[c - 1] + 1) >> 1;
    if (need[kTopClass] >= 2) {
        LogPrint(2, u"Maximum groundcover texture budget exceeded");
        for (uint32_t i = 0; i < count; ++i)
            positions[i] = {0, 0};
        *atlas = {IClassWidth(kTopClass), IClassHeight(kTopClass)};
        return;
    }
    // The root: the smallest class from which every class up is one block.
    uint32_t top = kTopClass;
    while (top > 1 && need[top - 1] == 1)
        --top;
    std::sort(keys.begin(), keys.end(), [](uint32_t a, uint32_t b) { return a > b; });

    // Block positions class by class from the root down; node j of class c
    // has the nodes 2j and 2j + 1 of class c - 1 as children while they
    // last, and without children it is a leaf holding the next texture.
    TArray<ZnAtlasPosition> level;
    TArray<ZnAtlasPosition> below;
    level.Add({0, 0});
    uint32_t nextKey = 0;
    for (uint32_t c = top;; --c) {
        const uint32_t children = c ? need[c - 1] : 0;
        below.Clear();
        for (uint32_t j = 0; j < level.Count(); ++j) {
            const ZnAtlasPosition at = level[j];
            if (2 * j >= children) {
                if (nextKey < keys.Count())
                    positions[keys[nextKey++] & 0xFFFF] = at;
                continue;
            }
            below.Add(at);
            if (2 * j + 1 < children) {
                if (c % 2)
                    below.Add({at.x + IClassWidth(c) / 2, at.y});
                else
                    below.Add({at.x, at.y + IClassHeight(c) / 2});
            }
        }
        if (!c)
            break;
        level.Assign(below.Data(), below.Count());
    }
    *atlas = {IClassWidth(top), IClassHeight(top)};
}
