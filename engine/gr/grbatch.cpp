// Model draw batching: the sort groups of a render call, their order, the
// lights of each item and the draw batches written for the driver.

#include "engine/gr/grbatchint.h"

#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grmodel.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/math.h"

#include <limits>

namespace {

// Material flag: the material is lit by the lights that reach its items.
constexpr uint32_t MATERIAL_LIT = 0x80000;
// Draw flag: the item's colour is drawn at half intensity.
constexpr uint32_t DRAW_HALF_COLOR = 0x2000;
constexpr int32_t NO_DYNASET = -1;
constexpr float NO_DEPTH = std::numeric_limits<float>::infinity();

constexpr uint32_t ENTRY_BYTES = DdiRecordBytes<DdiCmdDrawEntry>();
constexpr uint32_t MATERIAL_BYTES = DdiRecordBytes<DdiCmdBatchMaterial>();
constexpr uint32_t TEXTURES_BYTES = DdiRecordBytes<DdiCmdBatchTextures>();
constexpr uint32_t HEAD_BYTES = DdiRecordBytes<DdiCmdDrawBatch>();
// A draw entry holds a pointer: 48 bytes with 32-bit pointers, 56 with 64-bit.
static_assert(MATERIAL_BYTES == 16 && TEXTURES_BYTES == 16 && HEAD_BYTES == 16);
static_assert(sizeof(GrSubmodelConstant) == 5 * sizeof(uint32_t), "the driver reads {index, 4 floats}");

constexpr uint32_t SORT_TYPES[GR_SORTS] = {
    GR_SORT_TYPE_NONE,          GR_SORT_TYPE_STATE_NEAREST, GR_SORT_TYPE_STATE_NEAREST,
    GR_SORT_TYPE_STATE_NEAREST, GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT,
    GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT,
    GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT,
    GR_SORT_TYPE_STATE,         GR_SORT_TYPE_STATE,         GR_SORT_TYPE_STATE,
    GR_SORT_TYPE_BACK_TO_FRONT, GR_SORT_TYPE_BACK_TO_FRONT,
};

// The items of the current call by sort order, and the nearest item depth of
// each material and texture set (indexed by driver id). Shared by every
// device and kept between calls, so a steady scene allocates nothing here.
GrSortGroups s_sortGroups;
TArray<float> s_materialDepth;
TArray<float> s_textureSetDepth;
// The first item of the current call with each material and texture set
// (indexed by driver id), in the order the items were given.
TArray<uint32_t> s_materialFirst;
TArray<uint32_t> s_textureSetFirst;

// ---------------------------------------------------------------------------
// Nearest depths

uint32_t IdIndex(int32_t id) {
    // Driver ids of live objects: table indexes, never negative.
    ASSERT(id >= 0);
    return (uint32_t)id;
}

// Grows a depth table to cover index; new entries hold value.
void CoverIndex(TArray<float>& table, uint32_t index, float value) {
    const uint32_t old = table.Count();
    if (index < old)
        return;
    table.SetCount(index + 1);
    for (uint32_t i = old; i <= index; ++i)
        table[i] = value;
}

// Grows a first-item table to cover index.
void CoverFirst(TArray<uint32_t>& table, uint32_t index) {
    if (index >= table.Count())
        table.SetCount(index + 1);
}

void ComputeNearestDepths(bool keep) {
    // Without keep, every entry is recomputed, so new entries may hold
    // anything; with keep, new ids start at 0 and the rest stay as the last
    // computing call left them.
    for (uint32_t order = 1; order < GR_SORTS; ++order) {
        for (const GrSubmodel* item : s_sortGroups[order]) {
            CoverIndex(s_materialDepth, IdIndex(item->materialId), 0.0f);
            CoverIndex(s_textureSetDepth, IdIndex(item->textureSetId), 0.0f);
        }
    }
    if (keep)
        return;
    for (float& depth : s_materialDepth)
        depth = NO_DEPTH;
    for (float& depth : s_textureSetDepth)
        depth = NO_DEPTH;
    for (uint32_t order = 1; order < GR_SORTS; ++order) {
        for (const GrSubmodel* item : s_sortGroups[order]) {
            float& material = s_materialDepth[(uint32_t)item->materialId];
            if (item->depth < material)
                material = item->depth;
            float& textureSet = s_textureSetDepth[(uint32_t)item->textureSetId];
            if (item->depth < textureSet)
                textureSet = item->depth;
        }
    }
}

// ---------------------------------------------------------------------------
// Sorting

// Three-way comparisons: negative when a goes before b.
int CompareIds(int32_t a, int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

int CompareAscending(float a, float b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Items that compare equal on everything else keep the order they were
// given in: driver ids are recycled, so an order by id would depend on the
// history of the process, and the interface, which draws at one depth,
// relies on its items being drawn in the order it gives them.
int CompareGathered(const GrSubmodel& a, const GrSubmodel& b) {
    return a.gatherIndex < b.gatherIndex ? -1 : a.gatherIndex > b.gatherIndex ? 1 : 0;
}

// The first item of the call that a material or texture set was given
// with: groups of equal rank follow one another in the order given.
int CompareFirst(const TArray<uint32_t>& first, int32_t a, int32_t b) {
    const uint32_t firstA = first[IdIndex(a)];
    const uint32_t firstB = first[IdIndex(b)];
    return firstA < firstB ? -1 : firstA > firstB ? 1 : 0;
}

// Material, then texture set, each in the order first given, then frustum
// id, then the order given.
int CompareState(const GrSubmodel& a, const GrSubmodel& b) {
    if (a.materialId != b.materialId)
        return CompareFirst(s_materialFirst, a.materialId, b.materialId);
    if (a.textureSetId != b.textureSetId)
        return CompareFirst(s_textureSetFirst, a.textureSetId, b.textureSetId);
    if (const int c = CompareIds(a.frustumId, b.frustumId))
        return c;
    return CompareGathered(a, b);
}

// Materials by their nearest item, texture sets within a material likewise,
// then frustums: a material is drawn whole when its nearest item's turn
// comes. Equal depths go in the order first given.
int CompareStateNearest(const GrSubmodel& a, const GrSubmodel& b) {
    if (a.materialId != b.materialId) {
        const int c = CompareAscending(s_materialDepth[(uint32_t)a.materialId],
                                       s_materialDepth[(uint32_t)b.materialId]);
        return c ? c : CompareFirst(s_materialFirst, a.materialId, b.materialId);
    }
    if (a.textureSetId != b.textureSetId) {
        const int c = CompareAscending(s_textureSetDepth[(uint32_t)a.textureSetId],
                                       s_textureSetDepth[(uint32_t)b.textureSetId]);
        return c ? c : CompareFirst(s_textureSetFirst, a.textureSetId, b.textureSetId);
    }
    if (const int c = CompareIds(a.frustumId, b.frustumId))
        return c;
    return CompareGathered(a, b);
}

// Farthest first; equal depths in the order given, as a painter draws.
int CompareBackToFront(const GrSubmodel& a, const GrSubmodel& b) {
    if (const int c = CompareAscending(b.depth, a.depth))
        return c;
    return CompareGathered(a, b);
}

using CompareProc = int (*)(const GrSubmodel& a, const GrSubmodel& b);

CompareProc GetCompare(uint32_t sortType) {
    switch (sortType) {
    case GR_SORT_TYPE_STATE_NEAREST:
        return CompareStateNearest;
    case GR_SORT_TYPE_BACK_TO_FRONT:
        return CompareBackToFront;
    case GR_SORT_TYPE_STATE:
        return CompareState;
    default:
        ASSERT_SWITCH_DEFAULT(sortType);
    }
}

// In-place quicksort: the middle element as pivot, the smaller part first
// and the larger one on an explicit stack, which thus never holds more than
// one range per halving of the array.
void Sort(TArray<GrSubmodel*>& array, CompareProc compare) {
    struct Range {
        uint32_t first, last; // inclusive
    };
    Range stack[64];
    uint32_t depth = 0;
    GrSubmodel** const items = array.Data();
    Range range{0, array.Count() - 1};
    for (;;) {
        while (range.first < range.last) {
            // Hoare's partition. Each scan stops at the latest at the pivot
            // or at an item the other scan swapped across, so it stays in the
            // range whatever the keys hold. It ends with [first, j] not after
            // and [j + 1, last] not before the pivot, j < last.
            const GrSubmodel& pivot = *items[range.first + (range.last - range.first) / 2];
            uint32_t i = range.first;
            uint32_t j = range.last;
            for (;;) {
                while (compare(*items[i], pivot) < 0)
                    ++i;
                while (compare(pivot, *items[j]) < 0)
                    --j;
                if (i >= j)
                    break;
                GrSubmodel* const swap = items[i];
                items[i] = items[j];
                items[j] = swap;
                ++i;
                --j;
            }
            const Range left{range.first, j};
            const Range right{j + 1, range.last};
            const bool leftSmaller = j - range.first < range.last - (j + 1);
            ASSERT(depth < sizeof(stack) / sizeof(stack[0]));
            stack[depth++] = leftSmaller ? right : left;
            range = leftSmaller ? left : right;
        }
        if (!depth)
            return;
        range = stack[--depth];
    }
}

// ---------------------------------------------------------------------------
// Batches

// A position in the sequence of every gathered item, sort order 1 to 16.
struct Cursor {
    uint32_t order;
    uint32_t index;

    bool AtEnd() const { return order >= GR_SORTS; }
    GrSubmodel* Item() const { return s_sortGroups[order][index]; }
    bool operator==(const Cursor& other) const { return order == other.order && index == other.index; }
    // Skips empty sort groups; the end is {GR_SORTS, 0}.
    void Settle() {
        while (order < GR_SORTS && index >= s_sortGroups[order].Count()) {
            ++order;
            index = 0;
        }
    }
    void Next() {
        ++index;
        Settle();
    }
};

Cursor SequenceBegin() {
    Cursor cursor{1, 0};
    cursor.Settle();
    return cursor;
}

bool IsLit(const GrSubmodel& item, bool debugDisplay) {
    // Vertices without normals cannot be lit, whatever asks for it.
    if (item.dynasetId != NO_DYNASET && !(DdiDynasetGetFvf((uint32_t)item.dynasetId) & GR_FVF_NORMAL))
        return false;
    return debugDisplay || (item.materialFlags & MATERIAL_LIT);
}

// Binds the lights of the batch's items from begin on, and answers where
// the batch ends: before the first item (but the batch's first) whose lights
// no longer fit the driver's slots, else at the end of the sequence.
Cursor BindLights(uint32_t deviceId, Cursor begin, bool debugDisplay) {
    uint32_t usedMask = 0;
    for (Cursor cursor = begin; !cursor.AtEnd(); cursor.Next()) {
        GrSubmodel& item = *cursor.Item();
        if (!IsLit(item, debugDisplay)) {
            item.lightMask = 0;
            continue;
        }
        const bool fits = IGrLightGather(deviceId, item.lightZone, item.lightList, item.bound, true,
                                         &item.lightMask, &usedMask);
        if (!fits && !(cursor == begin))
            return cursor;
    }
    return Cursor{GR_SORTS, 0};
}

// The batch's bytes: the head, and per item its draw entry after the state
// records that change.
uint32_t MeasureBatch(Cursor begin, Cursor end) {
    uint64_t bytes = HEAD_BYTES;
    const GrSubmodel* previous = nullptr;
    for (Cursor cursor = begin; !(cursor == end); cursor.Next()) {
        const GrSubmodel& item = *cursor.Item();
        if (!previous || item.materialId != previous->materialId)
            bytes += MATERIAL_BYTES;
        if (!previous || item.textureSetId != previous->textureSetId)
            bytes += TEXTURES_BYTES;
        bytes += ENTRY_BYTES;
        previous = &item;
    }
    // The size word of the batch is 32 bits wide.
    ASSERT(bytes < MAX_ALLOC);
    return (uint32_t)bytes;
}

DdiCmdDrawEntry MakeEntry(const GrSubmodel& item, uint32_t order) {
    const uint32_t color = (item.drawFlags & DRAW_HALF_COLOR) ? (item.color >> 1) & 0x7F7F7F7Fu : item.color;
    DdiCmdDrawEntry entry = {};
    entry.modelId = (uint32_t)item.modelId;
    entry.index = item.index;
    entry.setId = (uint32_t)(item.dynasetId != NO_DYNASET ? item.dynasetId : item.geosetId);
    entry.frustumId = (uint32_t)item.frustumId;
    entry.drawFlags = item.drawFlags;
    entry.color = color;
    entry.order = order;
    entry.lightMask = item.lightMask;
    entry.constants = item.constants.Data();
    entry.constantCount = item.constants.Count();
    return entry;
}

template <typename T>
uint8_t* WriteRecord(uint8_t* at, uint32_t type, const T& payload) {
    DdiWriteHead(at, DdiRecordBytes<T>(), type);
    DdiWritePayload(at, payload);
    return at + DdiRecordBytes<T>();
}

void WriteBatch(uint32_t deviceId, uint32_t ambient, Cursor begin, Cursor end) {
    const uint32_t bytes = MeasureBatch(begin, end);
    uint8_t* const head = (uint8_t*)IGrDeviceAllocCommand(deviceId, GR_QUEUE_DRAW, bytes);
    uint8_t* at = WriteRecord(head, DDI_CMD_DRAW_BATCH, DdiCmdDrawBatch{ambient, bytes});
    const GrSubmodel* previous = nullptr;
    uint32_t order = 0;
    for (Cursor cursor = begin; !(cursor == end); cursor.Next()) {
        const GrSubmodel& item = *cursor.Item();
        if (!previous || item.materialId != previous->materialId)
            at = WriteRecord(at, DDI_CMD_BATCH_MATERIAL,
                             DdiCmdBatchMaterial{(uint32_t)item.materialId, item.materialFlags});
        if (!previous || item.textureSetId != previous->textureSetId)
            at = WriteRecord(at, DDI_CMD_BATCH_TEXTURES,
                             DdiCmdBatchTextures{(uint32_t)item.textureSetId,
                                                 s_textureSetDepth[(uint32_t)item.textureSetId]});
        // Items of a state-sorted order share one word, so the driver may
        // regroup them; back-to-front items keep their own.
        if (!previous || item.sortOrder != previous->sortOrder ||
            SORT_TYPES[item.sortOrder] == GR_SORT_TYPE_BACK_TO_FRONT)
            ++order;
        const uint32_t type = item.dynasetId != NO_DYNASET ? DDI_CMD_DRAW_DYNASET : DDI_CMD_DRAW_GEOSET;
        at = WriteRecord(at, type, MakeEntry(item, order));
        previous = &item;
    }
    ASSERT(at == head + bytes);
}

void BeginCall(uint32_t deviceId, uint32_t modelCount) {
    IGrDeviceBeginSubFrame(deviceId);
    IGrPerfAdd(GR_COUNTER_RENDER_CALLS, 1);
    IGrPerfAdd(GR_COUNTER_MODELS, modelCount);
    for (TArray<GrSubmodel*>& group : s_sortGroups)
        group.Clear();
}

// Numbers the items in the order given and notes where each material and
// texture set first came.
void NumberGathered() {
    uint32_t index = 0;
    for (uint32_t order = 1; order < GR_SORTS; ++order) {
        for (GrSubmodel* const item : s_sortGroups[order]) {
            item->gatherIndex = index++;
            CoverFirst(s_materialFirst, IdIndex(item->materialId));
            CoverFirst(s_textureSetFirst, IdIndex(item->textureSetId));
        }
    }
    for (uint32_t& first : s_materialFirst)
        first = UINT32_MAX;
    for (uint32_t& first : s_textureSetFirst)
        first = UINT32_MAX;
    for (uint32_t order = 1; order < GR_SORTS; ++order) {
        for (const GrSubmodel* const item : s_sortGroups[order]) {
            uint32_t& material = s_materialFirst[(uint32_t)item->materialId];
            material = Min(material, item->gatherIndex);
            uint32_t& textureSet = s_textureSetFirst[(uint32_t)item->textureSetId];
            textureSet = Min(textureSet, item->gatherIndex);
        }
    }
}

void SortAndQueue(uint32_t deviceId, uint32_t flags) {
    ComputeNearestDepths((flags & GR_RENDER_KEEP_DEPTHS) != 0);
    NumberGathered();
    const GrSortGroups& array = s_sortGroups;
    ASSERT(!array[GR_SORT_DEFAULT].Count());
    for (uint32_t order = 1; order < GR_SORTS; ++order) {
        if (s_sortGroups[order].Count() > 1)
            Sort(s_sortGroups[order], GetCompare(SORT_TYPES[order]));
    }
    const uint32_t ambient = GrLightGetAmbient();
    const bool debugDisplay = IGrDeviceHasDebugDisplay(deviceId);
    Cursor begin = SequenceBegin();
    while (!begin.AtEnd()) {
        const Cursor end = BindLights(deviceId, begin, debugDisplay);
        WriteBatch(deviceId, ambient, begin, end);
        begin = end;
    }
}

} // namespace

uint32_t IGrBatchGetSortType(uint32_t sortOrder) {
    ASSERT(sortOrder < GR_SORTS);
    return SORT_TYPES[sortOrder];
}

void IGrBatchRenderItems(uint32_t deviceId, uint32_t modelCount, uint32_t itemCount,
                         GrSubmodel* const items[], uint32_t flags) {
    ASSERT(!itemCount || items);
    BeginCall(deviceId, modelCount);
    for (uint32_t i = 0; i < itemCount; ++i) {
        const uint32_t sortOrder = (uint32_t)items[i]->sortOrder;
        ASSERT(sortOrder < GR_SORTS);
        s_sortGroups[sortOrder].Add(items[i]);
    }
    SortAndQueue(deviceId, flags);
}

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel models[], uint32_t flags) {
    ASSERT(!count || models);
    const uint32_t deviceId = IGrDeviceGetId(device);
    BeginCall(deviceId, count);
    for (uint32_t i = 0; i < count; ++i)
        IGrModelQueueRender(deviceId, IGrModelFromHandle(models[i]), 0xFFFFFFFFu, flags, s_sortGroups);
    SortAndQueue(deviceId, flags);
}
