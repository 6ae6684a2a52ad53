// Image memory over sizes from outside: any format, dimensions, level count
// and palette request either gives memory laid out as promised, every level
// writable to its last byte, or a clean null when it is too large. A level
// count change keeps the layout; validation of memory made by the input
// itself answers without reading past the block.

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Larger images are only sized, not allocated: the fuzzer's memory is limited.
constexpr uint64_t FUZZ_ALLOC_LIMIT = 16u << 20;

struct FuzzImage {
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
};

FuzzImage IReadImage(CByteReader* reader) {
    FuzzImage image;
    image.format = reader->ReadU8() % GR_FORMATS;
    // Small sides are the interesting ones; the high bit asks for any size.
    const uint32_t x = reader->ReadLe32();
    const uint32_t y = reader->ReadLe32();
    image.dims.x = (x & 0x80000000u) ? Max(1u, x & 0x7FFFFFFFu) : 1 + (x & 0x3FF);
    image.dims.y = (y & 0x80000000u) ? Max(1u, y & 0x7FFFFFFFu) : 1 + (y & 0x3FF);
    image.levels = reader->ReadU8() % 40;
    return image;
}

uint32_t ILevelsOf(const FuzzImage& image) {
    const uint32_t full = ImgCalcLevelCount(image.dims);
    return (!image.levels || image.levels > full) ? full : image.levels;
}

// Every byte of every level is ours to write.
void ITouchLevels(void** bits, const FuzzImage& image) {
    const uint32_t levels = ILevelsOf(image);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t size = ImgCalcFormatLevelSize(image.format, image.dims, level);
        ASSERT(bits[level]);
        memset(bits[level], (int)level, (size_t)size);
    }
    ASSERT(!bits[levels]);
}

void IFuzzAlloc(CByteReader* reader) {
    const FuzzImage image = IReadImage(reader);
    const bool palette = reader->ReadU8() & 1;
    const uint64_t bytes = ImgMemCalcSize(image.format, image.dims, image.levels, palette, false);
    if (bytes >= MAX_ALLOC) {
        uint32_t* paletteOut = nullptr;
        ASSERT(!ImgMemAlloc(image.format, image.dims, image.levels, palette ? &paletteOut : nullptr));
        return;
    }
    if (bytes > FUZZ_ALLOC_LIMIT)
        return;

    uint32_t* paletteOut = nullptr;
    void** bits = ImgMemAlloc(image.format, image.dims, image.levels, palette ? &paletteOut : nullptr);
    ASSERT(bits);
    ASSERT(MemSize(bits) >= bytes);
    ITouchLevels(bits, image);
    if (paletteOut)
        memset(paletteOut, 0xFF, IMG_MEM_PALETTE_BYTES);
    ASSERT(ImgMemValidate(bits, image.format, image.dims, image.levels, paletteOut));

    // Any other description of the memory is answered, right or wrong,
    // without a read outside the block.
    const FuzzImage other = IReadImage(reader);
    ImgMemValidate(bits, other.format, other.dims, other.levels, paletteOut);

    // A level count change to any shape that is not paletted.
    if (!(ImgFmtClassify(image.format) & IMG_FMT_PALETTED)) {
        FuzzImage resized = other;
        resized.format = image.format;
        const uint64_t resizedBytes =
            ImgMemCalcSize(resized.format, resized.dims, resized.levels, false, false);
        if (resizedBytes <= FUZZ_ALLOC_LIMIT) {
            bits = ImgMemSetLevelCount(bits, resized.format, resized.dims, resized.levels);
            ASSERT(bits);
            ITouchLevels(bits, resized);
        }
    }
    MemFree(bits);
}

void IFuzzCube(CByteReader* reader) {
    FuzzImage image = IReadImage(reader);
    if (ImgFmtClassify(image.format) & IMG_FMT_PALETTED)
        image.format = GR_FORMAT_ARGB8888;
    const uint64_t bytes = ImgMemCalcSize(image.format, image.dims, image.levels, false, true);
    if (bytes >= MAX_ALLOC) {
        ASSERT(!ImgMemAllocCube(image.format, image.dims, image.levels));
        return;
    }
    if (bytes > FUZZ_ALLOC_LIMIT)
        return;
    void*** const faces = ImgMemAllocCube(image.format, image.dims, image.levels);
    ASSERT(faces);
    for (uint32_t face = 0; face < IMG_MEM_CUBE_FACES; ++face)
        ITouchLevels(faces[face], image);
    ASSERT(ImgMemValidateCube(faces, image.format, image.dims, image.levels));
    MemFree(faces);
}

// Memory whose bytes are the input's: never valid image memory, whatever its
// pointer entries claim, and never read past.
void IFuzzValidate(CByteReader* reader) {
    const FuzzImage image = IReadImage(reader);
    const size_t bytes = reader->Remaining();
    const uint8_t* const contents = reader->ReadSpan(bytes);
    if (!bytes || !contents)
        return;
    void* const block = MEM_ALLOC(bytes);
    memcpy(block, contents, bytes);
    ImgMemValidate(block, image.format, image.dims, image.levels, nullptr);
    if (!(ImgFmtClassify(image.format) & IMG_FMT_PALETTED))
        ImgMemValidateCube(block, image.format, image.dims, image.levels);
    MemFree(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 4096)
        return 0;
    CByteReader reader(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        IFuzzAlloc(&reader);
        break;
    case 1:
        IFuzzCube(&reader);
        break;
    default:
        IFuzzValidate(&reader);
        break;
    }
    return 0;
}
