// Unpacking of one half of the alpha range.

#include "engine/gr/img/imgunpack.h"

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgkernel.h"

#include "base/os/core/err.h"

namespace {

// The alpha after unpacking, for both selectors.
uint32_t UnpackAlpha(uint32_t alpha, uint32_t selector) {
    // Any nonzero selector takes the low half: 0x40 becomes 0x80 and 0x7F becomes 0xFE, so 0xFF
    // comes only from 0x80 and above.
    if (selector)
        return alpha < 0x80 ? alpha * 2 : 0xFF;
    return alpha < 0x80 ? 0 : (alpha - 0x80) * 2;
}

class CUnpackArgb8888 : public CImgUnpack {
public:
    explicit CUnpackArgb8888(uint32_t selector) : CImgUnpack(GR_FORMAT_ARGB8888, selector) {}

    void Unpack(void* pixels, const Coord2u& dims) const override {
        uint8_t* pixel = (uint8_t*)pixels;
        const size_t count = (size_t)dims.x * dims.y;
        for (size_t i = 0; i < count; ++i, pixel += 4)
            pixel[3] = (uint8_t)UnpackAlpha(pixel[3], m_selector);
    }
};

// The alpha half of every block is decoded, mapped and encoded again; the
// colour half stays as it is.
class CUnpackDxt5 : public CImgUnpack {
public:
    explicit CUnpackDxt5(uint32_t selector) : CImgUnpack(GR_FORMAT_DXT5, selector) {}

    void Unpack(void* pixels, const Coord2u& dims) const override {
        constexpr uint32_t BLOCK_BYTES = 16;
        uint8_t* block = (uint8_t*)pixels;
        // Partial blocks count as whole ones: 5 x 3 texels take 2 x 1 blocks, and a 1 x 1 level
        // still has one.
        const size_t blocks = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t i = 0; i < blocks; ++i, block += BLOCK_BYTES) {
            uint32_t alphaHalf[2];
            ImgDxtLoadWords(alphaHalf, block, 2);
            // Both endpoints 0 and the first texels at index 0: left alone.
            if (!alphaHalf[0])
                continue;
            uint32_t texels[IMG_DXT_BLOCK_TEXELS] = {};
            ImgDxtDecodeInterpolatedAlpha(texels, alphaHalf);
            for (uint32_t& texel : texels)
                texel = UnpackAlpha(texel >> 24, m_selector) << 24;
            // Mapping just the two endpoints would not do, because the clamp bends the ramp: for
            // the low half 0x40 and 0xC0 become 0x80 and 0xFF, but 0x80, midway between them, also
            // becomes 0xFF and not 0xBF.
            ImgDxtEncodeInterpolatedAlpha(alphaHalf, texels);
            ImgDxtStoreWords(block, alphaHalf, 2);
        }
    }
};

// One object for each pair of format and half. No later line names them: ImgUnpack asks
// ImgUnpackFind for the kernel of the same pair.
CUnpackArgb8888 s_unpackArgb8888Low(IMG_UNPACK_LOW_HALF);
CUnpackArgb8888 s_unpackArgb8888High(IMG_UNPACK_HIGH_HALF);
CUnpackDxt5 s_unpackDxt5Low(IMG_UNPACK_LOW_HALF);
CUnpackDxt5 s_unpackDxt5High(IMG_UNPACK_HIGH_HALF);

} // namespace

void ImgUnpack(void* const bits[], uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t selector) {
    const CImgUnpack* unpack = ImgUnpackFind(format, selector);
    ASSERT(unpack);
    Coord2u levelDims = dims;
    for (uint32_t level = 0; level < levels; ++level) {
        unpack->Unpack(bits[level], levelDims);
        // Halving rounds down and stops at 1, so 5 x 2 is followed by 2 x 1 and then 1 x 1.
        levelDims.x = levelDims.x > 1 ? levelDims.x / 2 : 1;
        levelDims.y = levelDims.y > 1 ? levelDims.y / 2 : 1;
    }
}
