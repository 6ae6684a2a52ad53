// Image memory: allocation, level-count changes and validation of the
// one-block image layout.
//
// Rules that keep outside sizes safe, stated once:
// - Every size and offset is 64-bit; a level's size is capped at
//   LEVEL_SIZE_CAP (far past MAX_ALLOC), so the sums of a whole chain cannot
//   wrap and an image past MAX_ALLOC is reported, never allocated.
// - Validation reads a pointer entry only after it checked that the block's
//   usable size covers it, and compares addresses as integers: it never
//   follows a pointer it found in the memory.
// - A level-count change copies no more of an old level than the old block
//   holds past that level's start.

#include "engine/gr/img/imgmem.h"

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cstring>

namespace {

// The pointer entries are the platform's pointers: 4 bytes on the 32-bit
// platform the layout was made for, 8 here; nothing else widens.
constexpr uint64_t POINTER_BYTES = sizeof(void*);
// A 32-bit dimension has at most 33 levels (the last from rounding up).
constexpr uint32_t LEVELS_MAX = 33;
constexpr uint64_t LEVEL_SIZE_CAP = 1ull << 56;
// Level data start on this boundary.
constexpr uint64_t LEVEL_ALIGN = 4;
// Validation accepts blocks whose usable size exceeds the layout by this much.
constexpr uint64_t VALIDATE_SLACK = 4096;

// What the layout needs to know of an image.
struct ImgShape {
    uint32_t bitCount;
    Coord2u blockSize;
    Coord2u dims;
    uint32_t levels;
};

// Offsets from the start of the block (of the face, for cube memory).
struct ImgLayout {
    uint64_t levelSlots;
    uint64_t pointerBytes;
    uint64_t paletteBytes;
    uint64_t offsets[LEVELS_MAX];
    uint64_t total;
};

ImgShape IShapeOf(uint32_t format, const Coord2u& dims, uint32_t levels) {
    return ImgShape{ImgFmtGetBitsPerPixel(format), ImgFmtGetBlockSize(format), dims, levels};
}

// The full chain for 0 or more levels than the chain has.
uint32_t IClampLevels(const Coord2u& dims, uint32_t levels) {
    const uint32_t full = ImgCalcLevelCount(dims);
    return (!levels || levels > full) ? full : levels;
}

uint64_t IDefaultLevelSlots(uint32_t levels) {
    return Max<uint64_t>(levels + IMG_MEM_SPARE_LEVEL_SLOTS, IMG_MEM_MIN_LEVEL_SLOTS);
}

void ICalcLayout(ImgLayout* layout, const ImgShape& shape, uint64_t levelSlots, bool palette) {
    ASSERT(levelSlots > shape.levels);
    ASSERT(shape.levels <= LEVELS_MAX);
    layout->levelSlots = levelSlots;
    layout->pointerBytes = levelSlots * POINTER_BYTES;
    layout->paletteBytes = palette ? IMG_MEM_PALETTE_BYTES : 0;
    // Smallest level first: the offsets of the small levels do not depend
    // on how many larger levels follow.
    uint64_t offset = layout->pointerBytes + layout->paletteBytes;
    for (uint32_t level = shape.levels; level-- > 0;) {
        layout->offsets[level] = offset;
        const uint64_t size = ImgCalcLevelSize(shape.bitCount, shape.blockSize, shape.dims, level);
        offset = (offset + Min(size, LEVEL_SIZE_CAP) + LEVEL_ALIGN - 1) & ~(LEVEL_ALIGN - 1);
    }
    layout->total = offset;
}

uint64_t IDataBytes(const ImgLayout& layout) {
    return layout.total - layout.pointerBytes - layout.paletteBytes;
}

// Cube memory: six face pointers, then six faces of one layout. Each face
// starts on a pointer boundary, since it begins with its pointer array; with
// 4-byte pointers level data sizes keep that by themselves.
uint64_t ICubeFaceStride(const ImgLayout& face) {
    return (face.pointerBytes + IDataBytes(face) + POINTER_BYTES - 1) & ~(POINTER_BYTES - 1);
}

uint64_t ICubeTotal(const ImgLayout& face) {
    return IMG_MEM_CUBE_FACES * POINTER_BYTES + IMG_MEM_CUBE_FACES * ICubeFaceStride(face);
}

void IAssertBlockSize(const Coord2u& blockSize) {
    ASSERT(MathIsPow2(blockSize.x));
    ASSERT(MathIsPow2(blockSize.y));
}

// Outside sizes end here, not in the allocator's assertion.
bool IFitsOneBlock(const char16_t caller[], const ImgShape& shape, uint64_t bytes) {
    if (bytes < MAX_ALLOC)
        return true;
    LogPrint(2,
             u"%s: an image of %u x %u pixels, %u levels of %u bits per pixel, needs %llu bytes; too large",
             caller, shape.dims.x, shape.dims.y, shape.levels, shape.bitCount, (unsigned long long)bytes);
    return false;
}

void IFillLevelPointers(uint8_t* start, const ImgLayout& layout, uint32_t levels) {
    void** const entries = reinterpret_cast<void**>(start);
    for (uint32_t level = 0; level < levels; ++level)
        entries[level] = start + layout.offsets[level];
    for (uint64_t slot = levels; slot < layout.levelSlots; ++slot)
        entries[slot] = nullptr;
}

// New image memory for a shape whose levels are already clamped; null when
// it is too large.
void** IAlloc(const char16_t caller[], const ImgShape& shape, bool palette, ImgLayout* layout) {
    IAssertBlockSize(shape.blockSize);
    ASSERT(shape.levels);
    ICalcLayout(layout, shape, IDefaultLevelSlots(shape.levels), palette);
    if (!IFitsOneBlock(caller, shape, layout->total))
        return nullptr;
    uint8_t* const start = static_cast<uint8_t*>(MEM_ALLOC((size_t)layout->total));
    IFillLevelPointers(start, *layout, shape.levels);
    return reinterpret_cast<void**>(start);
}

// Levels before the first null entry, never reading past the block.
uint32_t ICountLevels(void* const* bits) {
    const uint64_t slots = MemSize(bits) / POINTER_BYTES;
    uint32_t count = 0;
    while (count < slots && bits[count])
        ++count;
    return count;
}

// Copies one surviving level into new memory, no further than the old block.
void ICopyLevel(void** fresh, uint32_t freshLevel, void* const* old, uint32_t oldLevel,
                const ImgShape& shape) {
    const uintptr_t oldStart = (uintptr_t)old;
    const uintptr_t source = (uintptr_t)old[oldLevel];
    const uint64_t oldSize = MemSize(old);
    if (source < oldStart || source - oldStart >= oldSize)
        return;
    const uint64_t room = oldSize - (source - oldStart);
    const uint64_t size = ImgCalcLevelSize(shape.bitCount, shape.blockSize, shape.dims, freshLevel);
    memcpy(fresh[freshLevel], old[oldLevel], (size_t)Min(size, room));
}

// Compares a face's pointer entries with its layout; the caller checked
// that the block covers the layout.
bool IEntriesMatch(const uint8_t* face, const ImgLayout& layout, uint32_t levels) {
    const uintptr_t* const entries = reinterpret_cast<const uintptr_t*>(face);
    for (uint32_t level = 0; level < levels; ++level) {
        if (entries[level] != (uintptr_t)face + layout.offsets[level])
            return false;
    }
    for (uint64_t slot = levels; slot < layout.levelSlots; ++slot) {
        if (entries[slot])
            return false;
    }
    return true;
}

// The level slots of memory whose pointer array starts `head` bytes into the
// block, read from the smallest level's entry: 0 when that entry cannot
// belong to this layout (before the level data could start, or past the
// block).
uint64_t ILevelSlotsOf(const uint8_t* start, uint64_t size, uint64_t head, uint64_t paletteBytes,
                       uint32_t levels) {
    const uintptr_t smallest = reinterpret_cast<const uintptr_t*>(start + head)[levels - 1];
    const uintptr_t dataStart = (uintptr_t)start + head + paletteBytes;
    if (smallest < dataStart || smallest - (uintptr_t)start > size)
        return 0;
    const uint64_t levelSlots = (smallest - dataStart) / POINTER_BYTES;
    return levelSlots > levels ? levelSlots : 0;
}

bool IWithinSlack(uint64_t size, uint64_t total) {
    return size >= total && size <= total + VALIDATE_SLACK;
}

} // namespace

void** ImgMemAlloc(uint32_t format, const Coord2u& dims, uint32_t levels, uint32_t** palette) {
    ASSERT(format < GR_FORMATS);
    const bool wantsPalette = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    const ImgShape shape = IShapeOf(format, dims, IClampLevels(dims, levels));
    ImgLayout layout;
    void** const bits = IAlloc(u"ImgMemAlloc", shape, wantsPalette, &layout);
    if (palette) {
        *palette = (bits && wantsPalette)
                       ? reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(bits) + layout.pointerBytes)
                       : nullptr;
    }
    return bits;
}

void*** ImgMemAllocCube(uint32_t format, const Coord2u& dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    const ImgShape shape = IShapeOf(format, dims, IClampLevels(dims, levels));
    IAssertBlockSize(shape.blockSize);
    ImgLayout face;
    ICalcLayout(&face, shape, IDefaultLevelSlots(shape.levels), false);
    ASSERT(!face.paletteBytes);
    const uint64_t total = ICubeTotal(face);
    if (!IFitsOneBlock(u"ImgMemAllocCube", shape, total))
        return nullptr;

    uint8_t* const start = static_cast<uint8_t*>(MEM_ALLOC((size_t)total));
    void*** const faces = reinterpret_cast<void***>(start);
    for (uint32_t index = 0; index < IMG_MEM_CUBE_FACES; ++index) {
        uint8_t* const faceStart = start + IMG_MEM_CUBE_FACES * POINTER_BYTES + index * ICubeFaceStride(face);
        faces[index] = reinterpret_cast<void**>(faceStart);
        IFillLevelPointers(faceStart, face, shape.levels);
    }
    return faces;
}

uint64_t ImgMemCalcSize(uint32_t format, const Coord2u& dims, uint32_t levels, bool palette, bool cube) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!cube || !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    const bool wantsPalette = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    const ImgShape shape = IShapeOf(format, dims, IClampLevels(dims, levels));
    ImgLayout layout;
    ICalcLayout(&layout, shape, IDefaultLevelSlots(shape.levels), wantsPalette);
    return cube ? ICubeTotal(layout) : layout.total;
}

void** ImgMemResizeLevels(void** bits, uint32_t bitCount, const Coord2u& blockSize, const Coord2u& dims,
                          uint32_t levels) {
    IAssertBlockSize(blockSize);
    ASSERT(bits);
    const ImgShape shape{bitCount, blockSize, dims, IClampLevels(dims, levels)};
    ASSERT(shape.levels);
    const uint32_t prevLevels = ICountLevels(bits);
    ASSERT(prevLevels);

    // In place: the surviving levels keep their offsets, only the end moves.
    // An unchanged level count takes this way too, so that the block is
    // checked against the dimensions it is now said to have.
    const uintptr_t start = (uintptr_t)bits;
    const uintptr_t smallest = (uintptr_t)bits[prevLevels - 1];
    const bool inBlock = smallest > start && smallest - start <= MemSize(bits);
    const uint64_t ownSlots = inBlock ? (smallest - start) / POINTER_BYTES : 0;
    if (ownSlots >= shape.levels + 1ull) {
        ImgLayout layout;
        ICalcLayout(&layout, shape, ownSlots, false);
        // The heap keeps a block's size when it shrinks it in place: a block
        // far larger than its image would waste memory and never validate.
        if (layout.total < MAX_ALLOC &&
            MemRealloc(bits, (size_t)layout.total, MEM_FLAG_IN_PLACE, __FILE__, __LINE__) &&
            IWithinSlack(MemSize(bits), layout.total)) {
            IFillLevelPointers(reinterpret_cast<uint8_t*>(bits), layout, shape.levels);
            return bits;
        }
    }

    ImgLayout layout;
    void** const fresh = IAlloc(u"ImgMemResizeLevels", shape, false, &layout);
    if (!fresh)
        return nullptr;
    if (shape.levels > prevLevels) {
        const uint32_t added = shape.levels - prevLevels;
        for (uint32_t level = 0; level < prevLevels; ++level)
            ICopyLevel(fresh, added + level, bits, level, shape);
    } else {
        const uint32_t dropped = prevLevels - shape.levels;
        for (uint32_t level = 0; level < shape.levels; ++level)
            ICopyLevel(fresh, level, bits, level + dropped, shape);
    }
    MemFree(bits);
    return fresh;
}

void** ImgMemSetLevelCount(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    return ImgMemResizeLevels(bits, ImgFmtGetBitsPerPixel(format), ImgFmtGetBlockSize(format), dims, levels);
}

bool ImgMemValidate(const void* bits, uint32_t format, const Coord2u& dims, uint32_t levels,
                    const uint32_t* palette) {
    ASSERT(format < GR_FORMATS);
    const bool hasPalette = palette && (ImgFmtClassify(format) & IMG_FMT_PALETTED);
    IAssertBlockSize(ImgFmtGetBlockSize(format));
    if (!bits)
        return false;
    const ImgShape clamped = IShapeOf(format, dims, IClampLevels(dims, levels));
    ASSERT(clamped.levels);

    const uint8_t* const start = static_cast<const uint8_t*>(bits);
    const uint64_t size = MemSize(bits);
    if (size <= (clamped.levels + 1ull) * POINTER_BYTES)
        return false;
    const uint64_t paletteBytes = hasPalette ? IMG_MEM_PALETTE_BYTES : 0;
    const uint64_t levelSlots = ILevelSlotsOf(start, size, 0, paletteBytes, clamped.levels);
    if (!levelSlots)
        return false;
    ImgLayout layout;
    ICalcLayout(&layout, clamped, levelSlots, hasPalette);
    if (!IWithinSlack(size, layout.total))
        return false;
    return IEntriesMatch(start, layout, clamped.levels);
}

bool ImgMemValidateCube(const void* bits, uint32_t format, const Coord2u& dims, uint32_t levels) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    const ImgShape shape = IShapeOf(format, dims, IClampLevels(dims, levels));
    IAssertBlockSize(shape.blockSize);
    if (!bits)
        return false;

    const uint8_t* const start = static_cast<const uint8_t*>(bits);
    const uint64_t size = MemSize(bits);
    const uint64_t head = IMG_MEM_CUBE_FACES * POINTER_BYTES;
    if (size <= head + (shape.levels + 1ull) * POINTER_BYTES)
        return false;
    const uint64_t levelSlots = ILevelSlotsOf(start, size, head, 0, shape.levels);
    if (!levelSlots)
        return false;
    ImgLayout face;
    ICalcLayout(&face, shape, levelSlots, false);
    if (!IWithinSlack(size, ICubeTotal(face)))
        return false;

    const uintptr_t* const faces = reinterpret_cast<const uintptr_t*>(start);
    for (uint32_t index = 0; index < IMG_MEM_CUBE_FACES; ++index) {
        const uint8_t* const faceStart = start + head + index * ICubeFaceStride(face);
        if (faces[index] != (uintptr_t)faceStart || !IEntriesMatch(faceStart, face, shape.levels))
            return false;
    }
    return true;
}
