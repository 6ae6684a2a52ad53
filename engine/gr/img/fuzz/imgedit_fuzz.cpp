// Flips, colour adjustment and scaling over sizes from outside: any format,
// dimensions, level count and flip, told of memory made for this image or
// for another, either works inside the image or answers false without a
// write; a scale between any two sizes in buffers of any length writes only
// inside its destination. A flip done twice gives back the image, bit for
// bit, wherever it never decodes.

#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Allocations beyond this are only described, never made.
constexpr uint64_t FUZZ_ALLOC_LIMIT = 4u << 20;

struct FuzzImage {
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
};

FuzzImage IReadImage(CByteReader* reader) {
    FuzzImage image;
    image.format = reader->ReadU8() % GR_FORMATS;
    const uint32_t x = reader->ReadLe16(), y = reader->ReadLe16();
    // Small sides mostly; the high bit asks for any size.
    image.dims.x = (x & 0x8000) ? (x & 0x7FFF) << 12 : x & 0x7F;
    image.dims.y = (y & 0x8000) ? (y & 0x7FFF) << 12 : y & 0x7F;
    image.levels = reader->ReadU8() % 20;
    return image;
}

bool IFlippable(uint32_t format) {
    return format != GR_FORMAT_DXTN;
}

bool IAdjustable(uint32_t format) {
    const uint32_t flags = ImgFmtClassify(format);
    return (flags & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)) && !(flags & IMG_FMT_PALETTED) &&
           format != GR_FORMAT_R32F && format != GR_FORMAT_DXTN;
}

// Whether a flip of this shape keeps every texel in its block, so that two
// flips give back the image exactly.
bool IExactFlip(const FuzzImage& image, uint32_t levels, bool horizontal, bool vertical) {
    if (!(ImgFmtClassify(image.format) & IMG_FMT_COMPRESSED))
        return true;
    for (uint32_t level = 0; level < levels; ++level) {
        const Coord2u size = ImgCalcLevelDims(image.dims, level);
        if ((horizontal && size.x % 4 && size.x > 4) || (vertical && size.y % 4 && size.y > 4))
            return false;
    }
    return true;
}

size_t IImageBytes(void* const* bits) {
    return MemSize(bits);
}

void IFuzzImage(CByteReader* reader) {
    FuzzImage image = IReadImage(reader);
    const FuzzImage told = IReadImage(reader);
    const uint8_t ops = reader->ReadU8();
    if (!image.dims.x || !image.dims.y)
        return;
    if (ImgMemCalcSize(image.format, image.dims, image.levels, true, false) > FUZZ_ALLOC_LIMIT)
        return;
    uint32_t* palette = nullptr;
    void** const bits =
        ImgMemAlloc(image.format, image.dims, image.levels, (ops & 0x80) ? &palette : nullptr);
    ASSERT(bits);
    const size_t bytes = IImageBytes(bits);
    uint8_t* const block = reinterpret_cast<uint8_t*>(bits);
    // Fill the level data (everything past the pointers) from the input.
    const uint32_t levels = (!image.levels || image.levels > ImgCalcLevelCount(image.dims))
                                ? ImgCalcLevelCount(image.dims)
                                : image.levels;
    for (uint32_t level = 0; level < levels; ++level) {
        uint8_t* const data = static_cast<uint8_t*>(bits[level]);
        const size_t size = (size_t)ImgCalcFormatLevelSize(image.format, image.dims, level);
        for (size_t at = 0; at < size; ++at)
            data[at] = reader->ReadU8() ^ (uint8_t)at;
    }

    // Told the truth, or something else: either way no byte outside the block.
    const bool truth = ops & 0x40;
    const FuzzImage asked = truth ? FuzzImage{image.format, image.dims, levels} : told;
    const bool horizontal = ops & 1, vertical = ops & 2;
    if ((ops & 0x0C) == 0 && IFlippable(asked.format)) {
        uint8_t* const copy = static_cast<uint8_t*>(MEM_ALLOC(bytes));
        memcpy(copy, block, bytes);
        const bool flipped = ImgFlip(bits, asked.format, asked.dims, asked.levels, horizontal, vertical);
        if (truth && (horizontal || vertical))
            ASSERT(flipped);
        if (flipped && IExactFlip(asked, asked.levels, horizontal, vertical)) {
            ASSERT(ImgFlip(bits, asked.format, asked.dims, asked.levels, horizontal, vertical));
            ASSERT(!memcmp(copy, block, bytes));
        } else if (!flipped) {
            ASSERT(!memcmp(copy, block, bytes));
        }
        MemFree(copy);
    } else if (IAdjustable(asked.format) && asked.levels) {
        ImgAdjustMatrix matrix;
        ImgAdjustIdentity(&matrix);
        ImgAdjustHsv((float)reader->ReadU8() / 40.0f, (float)reader->ReadU8() / 64.0f,
                     (float)reader->ReadU8() / 64.0f, &matrix);
        const bool adjusted = ImgAdjust(bits, asked.format, asked.dims, asked.levels, &matrix);
        if (truth)
            ASSERT(adjusted);
    }
    MemFree(bits);
}

// Buffers of exactly the bytes the input names: any write past them is the
// sanitizer's to find.
void IFuzzScale(CByteReader* reader) {
    Coord2u destDims{reader->ReadU8() % 80u, reader->ReadU8() % 80u};
    Coord2u sourceDims{reader->ReadU8() % 80u, reader->ReadU8() % 80u};
    const uint32_t destBytes = reader->ReadLe16() % 25600;
    const uint32_t sourceBytes = reader->ReadLe16() % 25600;
    const float sharpness = reader->ReadLeF32();
    if (reader->Failed())
        return;
    uint8_t* const dest = static_cast<uint8_t*>(MEM_ALLOC(destBytes + 1));
    uint8_t* const source = static_cast<uint8_t*>(MEM_ALLOC(sourceBytes + 1));
    for (uint32_t at = 0; at < sourceBytes; ++at)
        source[at] = reader->ReadU8();
    dest[destBytes] = 0x5A;
    ImgScale(dest, destBytes, destDims, source, sourceBytes, sourceDims, sharpness);
    ASSERT(dest[destBytes] == 0x5A);
    MemFree(dest);
    MemFree(source);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 65536)
        return 0;
    CByteReader reader(data + 1, size - 1);
    if (data[0] & 1)
        IFuzzScale(&reader);
    else
        IFuzzImage(&reader);
    return 0;
}
