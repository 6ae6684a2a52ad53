// Model materials: the file's numbering of flags, sort orders, operations
// and blit ids is older than the graphics layer's and is mapped through
// fixed tables.

#include "engine/model/mdlmaterial.h"

#include "engine/model/mdlmaterialint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/memprim.h"

#include <algorithm>
#include <cstring>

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

// The last generated texture coordinates a slot can name.
constexpr int32_t MDL_TEX_SLOT_MIN = -3;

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

namespace {

// Fields of the effects table that the conversion reads. Offsets in the
// table are signed and measured from their own field.
constexpr uint64_t MDL_EFFECT_HEADER_BYTES = 0x4C;
constexpr uint64_t MDL_EFFECT_COUNT = 0x10;
constexpr uint64_t MDL_EFFECT_STAGE_RECORDS = 0x1C;
constexpr uint64_t MDL_EFFECT_STAGE_HEAD_BYTES = 0x1C;
constexpr uint64_t MDL_EFFECT_STAGE_COUNT = 0x04;
constexpr uint64_t MDL_EFFECT_STAGE_OPS = 0x08;
constexpr uint64_t MDL_EFFECT_STAGE_FLAGS = 0x14;
constexpr uint64_t MDL_EFFECT_STAGE_SLOTS = 0x18;

// The offset into the table of bytes that the self-relative offset at field
// points to, when they lie inside it; -1 otherwise.
int64_t IMdlEffectTarget(const uint8_t* table, size_t size, uint64_t field, uint64_t bytes) {
    CByteReader reader(table, size);
    reader.Seek(field);
    const int64_t target = (int64_t)field + (int32_t)reader.ReadLe32();
    if (reader.Failed() || target < 0 || !reader.Seek((uint64_t)target) || !reader.ReadSpan(bytes))
        return -1;
    return target;
}

struct MdlEffectStages {
    int64_t record;
    uint32_t count;
    int64_t ops;
    int64_t flags;
    int64_t slots;
};

// The stage arrays of the key's stage record, or false when any lies outside
// the table.
bool IMdlEffectStages(const uint8_t* table, size_t size, uint64_t key, MdlEffectStages* stages) {
    const int64_t entries = IMdlEffectTarget(table, size, MDL_EFFECT_STAGE_RECORDS, 0);
    if (entries < 0)
        return false;
    const uint64_t entry = (uint64_t)entries + key * 4;
    const int64_t record = IMdlEffectTarget(table, size, entry, MDL_EFFECT_STAGE_HEAD_BYTES);
    if (record < 0)
        return false;
    stages->record = record;
    stages->count = ByteLoadLe32(table + record + MDL_EFFECT_STAGE_COUNT);
    const uint64_t bytes = (uint64_t)stages->count * 4;
    stages->ops = IMdlEffectTarget(table, size, (uint64_t)record + MDL_EFFECT_STAGE_OPS, bytes);
    stages->flags = IMdlEffectTarget(table, size, (uint64_t)record + MDL_EFFECT_STAGE_FLAGS, bytes);
    stages->slots = IMdlEffectTarget(table, size, (uint64_t)record + MDL_EFFECT_STAGE_SLOTS, bytes);
    return stages->ops >= 0 && stages->flags >= 0 && stages->slots >= 0;
}

} // namespace

namespace {

// What a byte of the table holds, as far as the conversion knows.
enum : uint8_t {
    MDL_EFFECT_BYTE_FREE = 0,
    MDL_EFFECT_BYTE_STRUCTURE = 1, // the header, the keys' entries, the stage records' heads
    MDL_EFFECT_BYTE_OPS = 2,
    MDL_EFFECT_BYTE_FLAGS = 3,
};

// The table's layout, checked: every key's stages, and a map of what each
// byte holds. The arrays that are converted may be shared whole between
// stage records, but touch nothing else: converting a word that something
// also reads as a count, an offset or another array's value would change
// what that reads.
struct MdlEffectLayout {
    TArray<MdlEffectStages> stages;
    uint8_t* use = nullptr;
    uint32_t* arrayCount = nullptr; // at an array's first byte: its count + 1

    ~MdlEffectLayout() {
        MemFree(use);
        MemFree(arrayCount);
    }
};

void IMdlEffectMark(MdlEffectLayout* layout, uint64_t at, uint64_t bytes) {
    memset(layout->use + at, MDL_EFFECT_BYTE_STRUCTURE, (size_t)bytes);
}

// Enters one converted array; false when it overlaps anything but an
// identical array of its kind.
bool IMdlEffectClaim(MdlEffectLayout* layout, int64_t at, uint32_t count, uint8_t kind) {
    if (!count)
        return true;
    if (layout->use[at] == kind && layout->arrayCount[at] == count + 1)
        return true;
    for (uint64_t byte = 0; byte < (uint64_t)count * 4; ++byte) {
        if (layout->use[at + byte] != MDL_EFFECT_BYTE_FREE)
            return false;
    }
    memset(layout->use + at, kind, (size_t)count * 4);
    layout->arrayCount[at] = count + 1;
    return true;
}

bool IMdlEffectCheck(const uint8_t* table, size_t size, uint32_t keys, MdlEffectLayout* layout) {
    layout->use = (uint8_t*)MemAlloc(size + 1, MEM_FLAG_ZERO, __FILE__, __LINE__);
    layout->arrayCount = (uint32_t*)MemAlloc((size + 1) * 4, MEM_FLAG_ZERO, __FILE__, __LINE__);
    IMdlEffectMark(layout, 0, std::min<uint64_t>(size, MDL_EFFECT_HEADER_BYTES));
    const int64_t entries = IMdlEffectTarget(table, size, MDL_EFFECT_STAGE_RECORDS, (uint64_t)keys * 4);
    if (entries < 0)
        return false;
    IMdlEffectMark(layout, (uint64_t)entries, (uint64_t)keys * 4);
    for (uint64_t key = 0; key < keys; ++key) {
        MdlEffectStages stages;
        if (!IMdlEffectStages(table, size, key, &stages))
            return false;
        IMdlEffectMark(layout, (uint64_t)stages.record, MDL_EFFECT_STAGE_HEAD_BYTES);
        for (uint32_t stage = 0; stage < stages.count; ++stage) {
            if ((int32_t)ByteLoadLe32(table + stages.slots + 4 * (size_t)stage) < MDL_TEX_SLOT_MIN)
                return false;
        }
        layout->stages.Add(stages);
    }
    for (const MdlEffectStages& stages : layout->stages) {
        if (!IMdlEffectClaim(layout, stages.ops, stages.count, MDL_EFFECT_BYTE_OPS) ||
            !IMdlEffectClaim(layout, stages.flags, stages.count, MDL_EFFECT_BYTE_FLAGS))
            return false;
    }
    return true;
}

} // namespace

bool MdlConvertEffectStages(uint8_t* table, size_t size) {
    ASSERT(table || !size);
    CByteReader reader(table, size);
    reader.Seek(MDL_EFFECT_COUNT);
    const uint32_t keys = reader.ReadLe32();
    // The layout's maps take five bytes for each byte of the table.
    if (reader.Failed() || size >= MAX_ALLOC / 8)
        return false;
    // Everything is checked before anything changes, so a refused table is
    // left as it came.
    MdlEffectLayout layout;
    if (!IMdlEffectCheck(table, size, keys, &layout))
        return false;
    // Each array once: an array that stage records share is converted by
    // the first, and its mark cleared for the others.
    for (const MdlEffectStages& stages : layout.stages) {
        if (stages.count && layout.arrayCount[stages.ops]) {
            layout.arrayCount[stages.ops] = 0;
            for (uint32_t stage = 0; stage < stages.count; ++stage) {
                uint8_t* op = table + stages.ops + 4 * (size_t)stage;
                ByteStoreLe32(op, IMdlConvertStageOp((uint8_t)std::min<uint32_t>(ByteLoadLe32(op), 255)));
            }
        }
        if (stages.count && layout.arrayCount[stages.flags]) {
            layout.arrayCount[stages.flags] = 0;
            for (uint32_t stage = 0; stage < stages.count; ++stage) {
                uint8_t* flags = table + stages.flags + 4 * (size_t)stage;
                ByteStoreLe32(flags, MdlConvertMaterialFlags(ByteLoadLe32(flags)));
            }
        }
    }
    return true;
}
