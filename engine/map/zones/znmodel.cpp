// What population needs of each zone model file: the cluster texture of the
// smallest models, and the radius, height and fade distance of the others,
// read once from the model file's collision data.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "engine/model/model.h"

#include <new>

namespace {

// Keeps two tables keyed by name: cluster textures with their numbers and sizes, filled in one go
// by ZnModelsAddTextures, and model facts, filled one model at a time by ZnModelsGet on first
// request. An entry and its name share one memory block, so freeing the entry frees the name too.
// Lookups hand out pointers to the entries: texture pointers last until the next
// ZnModelsAddTextures or IZnModelsDestroy, model pointers until IZnModelsDestroy.
constexpr float kDefaultFade = 3000.0f;
constexpr float kMinFade = 3000.0f;
constexpr float kMaxFade = 16000.0f;
// The model file's flag word: the model never fades when it blocks the view.
constexpr uint32_t kNoViewFadeBit = 0x40;

enum : uint32_t {
    SHAPE_KIND_FADE = 0,
    SHAPE_KIND_EXTENT = 1,
};

// An entry and its name in one block.
template <class T>
T* INewEntry(const char16_t name[]) {
    const unsigned chars = StrLen(name) + 1;
    uint8_t* const block = (uint8_t*)MEM_ALLOC_ZERO(sizeof(T) + chars * sizeof(char16_t));
    T* const entry = new (block) T();
    // The name starts right behind the entry, and the entry at the block's start, which lets
    // IFreeAll release both with one MemFree.
    char16_t* const copy = (char16_t*)(block + sizeof(T));
    StrCopy(copy, name, chars);
    entry->name = copy;
    return entry;
}

template <class T>
void IFreeAll(THash<T>* table) {
    while (T* entry = table->Head()) {
        table->Remove(entry);
        entry->~T();
        MemFree(entry);
    }
}

template <class T>
T* IFind(const THash<T>& table, const char16_t name[]) {
    return table.Find(StrHashI(name), [&](const T& entry) { return !StrCmpI(entry.name, name); });
}

void IReadShapes(ZnModelInfo* info, const TArray<ModelFileRecord>& shapes) {
    for (const ModelFileRecord& record : shapes) {
        const uint32_t kind = ByteLoadLe32(record.bytes);
        const float a = ByteLoadLeF32(record.bytes + 4);
        const float b = ByteLoadLeF32(record.bytes + 8);
        if (kind == SHAPE_KIND_FADE) {
            // An extent record overrides the height wherever it stands, while a fade record fills
            // it in just while it is still zero. With a nonzero extent height the order of the two
            // kinds makes no difference.
            if (info->height == 0.0f)
                info->height = b;
            // With a = 300 and b = 500 the larger term is 600, which gives about 4073. Results
            // outside 3000 to 16000 are clamped.
            const float fade = Max(2.0f * a, b) * 5.2083335f / 0.767327f;
            info->fadeDistance = Clamp(fade, kMinFade, kMaxFade);
        } else if (kind == SHAPE_KIND_EXTENT) {
            info->radius = a;
            info->height = b;
        }
    }
}

} // namespace

void ZnModelsAddTextures(MapZones* zones, uint32_t count, const char16_t* const names[],
                         const ZnTextureSize sizes[]) {
    ASSERT(zones);
    IFreeAll(&zones->textures);
    uint32_t number = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (IFind(zones->textures, names[i]))
            continue;
        ZnClusterTexture* const entry = INewEntry<ZnClusterTexture>(names[i]);
        // Numbers start at 1 because IPlacementCreate uses 0 for no texture. A repeated name keeps
        // its first size and uses up no number: A, B, A, C gives 1, 2 and 3.
        entry->number = ++number;
        entry->width = sizes[i].width;
        entry->height = sizes[i].height;
        zones->textures.Insert(entry, StrHashI(entry->name));
    }
}

const ZnClusterTexture* ZnModelsFindTexture(const MapZones* zones, const char16_t name[]) {
    ASSERT(zones && name);
    return IFind(zones->textures, name);
}

void ZnModelsGetTextureSizes(const MapZones* zones, uint32_t count, const char16_t* const names[],
                             ZnTextureSize sizes[]) {
    for (uint32_t i = 0; i < count; ++i) {
        const ZnClusterTexture* const def = IFind(zones->textures, names[i]);
        ASSERT(def);
        sizes[i] = {def->width, def->height};
    }
}

const ZnModelInfo* ZnModelsGet(MapZones* zones, const char16_t name[]) {
    ASSERT(zones && name);
    if (const ZnModelInfo* found = IFind(zones->models, name))
        return found;
    ZnModelInfo* const info = INewEntry<ZnModelInfo>(name);
    info->fadeDistance = kDefaultFade;
    // Inserted before the file is opened, so a model whose file can't be opened is remembered with
    // the default fade distance and isn't tried again.
    zones->models.Insert(info, StrHashI(info->name));
    const HFile file = ModelOpenCollisionFile(name, nullptr);
    if (!file)
        return info;
    uint32_t flags = 0;
    TArray<ModelFileRecord> shapes;
    ModelReadFileInfo(file, nullptr, &flags, nullptr, &shapes);
    FileClose(file);
    info->noViewFade = (flags & kNoViewFadeBit) != 0;
    IReadShapes(info, shapes);
    return info;
}

void IZnModelsDestroy(MapZones* zones) {
    IFreeAll(&zones->textures);
    IFreeAll(&zones->models);
}
