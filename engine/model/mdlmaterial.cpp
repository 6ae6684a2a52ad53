// Model materials: the file's numbering of flags, sort orders, operations
// and blit ids is older than the graphics layer's and is mapped through
// fixed tables.

#include "engine/model/mdlmaterial.h"

#include "engine/model/mdlmaterialint.h"

#include "base/os/err.h"
#include "base/rtl/memprim.h"

namespace {

struct MdlFlagMap {
    uint32_t file;
    uint32_t layer;
};

constexpr MdlFlagMap s_flagMap[] = {
    {0x1, 0x1},        {0x2, 0x2},         {0x4, 0x8},     {0x8, 0x20},      {0x10, 0x200000},
    {0x20, 0x40000},   {0x40, 0x800},      {0x80, 0x80},   {0x100, 0x100},   {0x200, 0x200},
    {0x400, 0x400},    {0x800, 0x10},      {0x1000, 0x40}, {0x2000, 0x4000}, {0x4000, 0x8000},
    {0x8000, 0x20000}, {0x10000, 0x80000},
};

constexpr uint8_t s_sortOrder[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
constexpr uint8_t s_stageOp[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
constexpr uint8_t s_blit[] = {MDL_BLIT_NONE, 0, 1, 2, 3, 4, 5};
constexpr int8_t s_convert[] = {-1, -2, -3};

// Drops both bits of a pair that is set whole.
uint32_t IMdlDropPair(uint32_t flags, uint32_t pair) {
    return (flags & pair) == pair ? flags & ~pair : flags;
}

} // namespace

uint32_t MdlConvertMaterialFlags(uint32_t fileFlags) {
    uint32_t flags = 0;
    for (const MdlFlagMap& map : s_flagMap) {
        if (fileFlags & map.file)
            flags |= map.layer;
    }
    flags = IMdlDropPair(flags, 0x1 | 0x2);
    flags = IMdlDropPair(flags, 0x8 | 0x20);
    flags = IMdlDropPair(flags, 0x10 | 0x40);
    if (!(flags & (0x1 | 0x2)))
        flags &= ~(uint32_t)(0x8 | 0x10 | 0x20 | 0x40);
    if (!(flags & (0x8 | 0x10 | 0x20 | 0x40)))
        flags &= ~(uint32_t)(0x1 | 0x2);
    return flags;
}

uint32_t IMdlConvertSortOrder(uint8_t sortByte) {
    const uint32_t order = sortByte & 0x7F;
    return order < arrsize(s_sortOrder) ? s_sortOrder[order] : 0;
}

uint32_t IMdlConvertStageOp(uint8_t op) {
    return op < arrsize(s_stageOp) ? s_stageOp[op] : 0;
}

uint32_t IMdlConvertBlit(uint8_t blitByte, uint8_t texIndexByte) {
    const uint32_t low = blitByte & 0x1F;
    uint32_t blit = low < arrsize(s_blit) ? s_blit[low] : MDL_BLIT_NONE;
    // Blit id 5 is drawn into a cube texture: a plain texture takes none.
    if (blit == 5 && !(texIndexByte & 0x80))
        blit = MDL_BLIT_NONE;
    return blit | (blitByte & 0x20);
}

bool IMdlConvertTexSlot(int8_t slot, int32_t* converted) {
    ASSERT(converted);
    if (slot >= 0) {
        *converted = slot;
        return true;
    }
    const uint32_t texArray = (uint32_t)(-1 - slot);
    // The file names a generated coordinate that does not exist: refused
    // like any other bad material data.
    if (texArray >= arrsize(s_convert))
        return false;
    *converted = s_convert[texArray];
    return true;
}

void IMdlConvertBlendFlags(uint8_t blend, bool binary, uint32_t* first, uint32_t* second) {
    ASSERT(first && second);
    uint32_t word = 0;
    if (blend & 0x2)
        word |= 0x20000;
    if (blend & 0x4)
        word |= 0x80000;
    if ((blend & 0x6) == 0x6)
        word |= 0x40000;
    if (blend & 0x1)
        word |= 0x80;
    if (blend & 0x8)
        word |= 0x40;
    *first = word;
    *second = ((uint32_t)(blend >> 2) & 0xC) | (blend & 0x2) | (binary ? 0x1 : 0x0);
}
