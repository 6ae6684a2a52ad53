// Zone definitions: ids, names and reference counts, and the level and fade
// start each layer takes from its model size.
//
// The definitions come from map data. What no definition can hold (a scale
// variation outside 0..0.5, a pattern above 4, a negative or unknown model
// size, an id taken twice or too large to index) is refused here with a log
// line, so that the block fails
// cleanly; the assertions behind the checks guard our own calls.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <new>

namespace {

// The fade bands of the fade classes 0, 1 and 2; any other class takes 1's.
constexpr float kFadeBand[3] = {500.0f, 1000.0f, 2000.0f};

// Walks the levels upward and takes the first whose cell side, 96 doubled per level, is more than
// ten times the size. The limits are 9.6, 19.2, 38.4 and so on: a size of 20 fails the first two
// and gives level 2. A size exactly on a limit goes one level up.
uint32_t ILevelOfSize(float size) {
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT - 1; ++level) {
        const float side = (float)(1u << level) * 96.0f;
        if (size < side * 0.1f)
            return level;
    }
    // Sizes past the last limit share the top level, however large.
    return ZONE_LEVEL_COUNT - 1;
}

// Fading begins one band short of the view distance, but not before half of it. With class 1 a
// distance of 3000 gives max(1500, 2000) = 2000, while 1500 gives max(750, 500) = 750, so a short
// view distance is not spent wholly on fading.
float IFadeStart(uint32_t level, uint32_t fadeClass, uint32_t detail) {
    const float distance = IZnViewDistance(level, detail);
    const float band = fadeClass < 3 ? kFadeBand[fadeClass] : kFadeBand[1];
    return Max(distance * 0.5f, distance - band);
}

// The log's name for a definition.
void ILogRefusal(const ZoneDefDesc& desc, const char16_t what[]) {
    if (desc.name && desc.name[0])
        LogPrint(2, u"Zones: Zone definition %s refused: %s", desc.name, what);
    else
        LogPrint(2, u"Zones: Zone id #%u refused: %s", desc.id, what);
}

// Runs before ZnDefCreate changes anything, so a refusal leaves the id table, the name hash and
// the change count as they were. The first failed check is logged and ends the test.
bool IDescIsSound(const MapZones* zones, const ZoneDefDesc& desc) {
    for (uint32_t j = 0; j < desc.layerCount; ++j) {
        // The negated test also refuses a NaN.
        if (!(desc.scaleVariations[j] >= 0.0f && desc.scaleVariations[j] <= ZONE_MAX_SCALE_VARIATION)) {
            ILogRefusal(desc, u"scale variation outside 0..0.5");
            return false;
        }
        // A negative or unknown model size has no ground to stand on.
        if (!(desc.sizes[j] >= 0.0f && desc.sizes[j] <= ZONE_MAX_MODEL_SIZE)) {
            ILogRefusal(desc, u"model size outside 0..100000");
            return false;
        }
        if (desc.patterns[j] >= ZONE_PATTERN_COUNT) {
            ILogRefusal(desc, u"pattern above 4");
            return false;
        }
    }
    if (desc.id > ZONE_MAX_DEF_ID) {
        ILogRefusal(desc, u"id too large");
        return false;
    }
    // Id 0 asks for an automatic id and so cannot collide. The count is tested before the table is
    // indexed, because an id past the end is valid and makes the table grow later.
    if (desc.id && desc.id < zones->defArray.Count() && zones->defArray[desc.id]) {
        ILogRefusal(desc, u"id already taken");
        return false;
    }
    return true;
}

// The caller's own id wins. Otherwise the id freed last is reused before the table grows: with 7
// slots and no freed id the result is 7, one past the end, which the caller must add.
uint32_t ITakeId(MapZones* zones, uint32_t id) {
    if (id)
        return id;
    if (zones->freeIds.Count())
        return zones->freeIds.Pop();
    return zones->defArray.Count();
}

// Rounds up to a multiple of the pointer size, which must be a power of two for the mask to work.
// With 8-byte pointers 13 becomes 16, while 16 and 0 stay as they are.
size_t IAlignUp(size_t bytes) {
    return (bytes + alignof(void*) - 1) & ~(alignof(void*) - 1);
}

// The hash link lies inside the record, so it comes off the hash while the memory still exists.
// One free then releases the layers, arrays and names too. The table slot is left to the caller,
// who must null it.
void IDestroyDef(MapZones* zones, ZoneDef* def) {
    zones->defNames.Remove(def);
    def->~ZoneDef();
    MemFree(def);
}

} // namespace

// Returns null for a refused description. A new definition starts with no references, so a purge
// before the first ZnDefAddRef destroys it. Names and per-model values are copied, and the
// description may go away after the call.
ZoneDef* ZnDefCreate(MapZones* zones, const ZoneDefDesc& desc) {
    ASSERT(zones);
    if (!IDescIsSound(zones, desc))
        return nullptr;
    ++zones->defChanges;

    const uint32_t layerCount = desc.layerCount;
    uint32_t modelCount = 0;
    for (uint32_t j = 0; j < layerCount; ++j)
        modelCount += desc.modelsPerLayer[j];
    const bool named = desc.name && desc.name[0];

    // The packed names' length.
    size_t nameChars = 0;
    // The model names lie back to back, each with its terminator, so the running length is also
    // the start of the next name. "ab" and "cde" add 3 and 4 for a total of 7.
    for (uint32_t k = 0; k < modelCount; ++k)
        nameChars += StrLen(desc.modelNames + nameChars) + 1;
    // An unnamed definition still gets one character. The zeroed block makes it a terminator, so
    // def->name is an empty string and not null.
    const size_t ownNameChars = named ? StrLen(desc.name) + 1 : 1;

    // Each offset is taken before its part is added, and each part is rounded up so that the next
    // one starts aligned. The text comes last, since it needs the least alignment. The order here
    // must agree with the pointers set below.
    size_t bytes = IAlignUp(sizeof(ZoneDef));
    const size_t layersAt = bytes;
    bytes += IAlignUp(sizeof(ZoneLayer) * layerCount);
    const size_t namesAt = bytes;
    bytes += IAlignUp(sizeof(const char16_t*) * modelCount);
    const size_t slotsAt = bytes;
    bytes += IAlignUp(sizeof(ZoneModelSlot) * modelCount);
    const size_t weightsAt = bytes;
    bytes += IAlignUp(sizeof(float) * modelCount);
    const size_t fadesAt = bytes;
    bytes += IAlignUp(sizeof(float) * modelCount);
    const size_t flagsAt = bytes;
    bytes += IAlignUp(sizeof(uint32_t) * modelCount);
    const size_t textAt = bytes;
    bytes += sizeof(char16_t) * (nameChars + ownNameChars);
    uint8_t* const block = (uint8_t*)MEM_ALLOC_ZERO(bytes);

    ZoneDef* const def = new (block) ZoneDef();
    def->layerCount = layerCount;
    def->modelCount = modelCount;
    def->layers = (ZoneLayer*)(block + layersAt);
    def->modelNames = (const char16_t**)(block + namesAt);
    def->modelSlots = (ZoneModelSlot*)(block + slotsAt);
    def->weights = (float*)(block + weightsAt);
    def->fadeSlots = (float*)(block + fadesAt);
    def->modelFlags = (uint32_t*)(block + flagsAt);
    char16_t* const text = (char16_t*)(block + textAt);

    const uint32_t id = ITakeId(zones, desc.id);
    // Every new slot is nulled, including those skipped by a high id: with 4 slots and id 10,
    // slots 4 to 10 are cleared and 10 is then filled. The gaps read as no definition in ZnDefGet
    // and in the purge.
    if (zones->defArray.Count() < id + 1) {
        const uint32_t from = zones->defArray.Count();
        zones->defArray.SetCount(id + 1);
        for (uint32_t i = from; i <= id; ++i)
            zones->defArray[i] = nullptr;
    }
    ASSERTMSG(!zones->defArray[id], "!m_defArray[id]");
    zones->defArray[id] = def;
    def->id = id;
    // Still made: zones may name it, and it grows nothing.
    if (!modelCount) {
        if (named)
            LogPrint(1, u"Zones: Zone definition %s has zero models", desc.name);
        else
            LogPrint(1, u"Zones: Zone id #%d has zero models", (int)id);
    }

    for (uint32_t k = 0; k < modelCount; ++k) {
        def->weights[k] = desc.weights[k];
        def->modelFlags[k] = desc.modelFlags[k];
    }
    if (nameChars)
        memcpy(text, desc.modelNames, nameChars * sizeof(char16_t));
    // The pointers are set into the block's own copy, stepping over one terminator each time.
    const char16_t* name = text;
    for (uint32_t k = 0; k < modelCount; ++k) {
        def->modelNames[k] = name;
        name += StrLen(name) + 1;
    }

    // Index of the layer's first model in the shared arrays. Layers of 2 and 3 models start at 0
    // and 2, so a layer indexes its own slices from 0.
    uint32_t first = 0;
    for (uint32_t j = 0; j < layerCount; ++j) {
        ZoneLayer* const curr = &def->layers[j];
        curr->size = desc.sizes[j];
        curr->clearance = desc.clearances[j];
        curr->density = desc.densities[j];
        curr->scale = desc.scaleVariations[j];
        curr->pattern = desc.patterns[j];
        curr->modelCount = desc.modelsPerLayer[j];
        curr->fadeClass = desc.fadeClasses[j];
        curr->level = ILevelOfSize(curr->size);
        // Needs the level from the line before, and uses the detail in force at creation.
        curr->fadeStart = IFadeStart(curr->level, curr->fadeClass, zones->detail);
        curr->weights = def->weights + first;
        curr->modelFlags = def->modelFlags + first;
        curr->modelNames = def->modelNames + first;
        curr->modelSlots = def->modelSlots + first;
        curr->fadeSlots = def->fadeSlots + first;
        ASSERT(curr->scale >= 0 && curr->scale <= 0.5f);
        first += curr->modelCount;
    }

    char16_t* const ownName = text + nameChars;
    if (named)
        StrCopy(ownName, desc.name, (unsigned)ownNameChars);
    def->name = ownName;
    // Hashes the stored copy, so this must follow the copying of the name. Unnamed definitions can
    // be found by id alone.
    if (named)
        zones->defNames.Insert(def, StrHashI(ownName));
    return def;
}

// Gaps and ids past the end both give null. No reference is taken for the caller.
ZoneDef* ZnDefGet(const MapZones* zones, uint32_t id) {
    ASSERT(zones);
    return id < zones->defArray.Count() ? zones->defArray[id] : nullptr;
}

void ZnDefAddRef(ZoneDef* def) {
    ASSERT(def);
    ++def->refCount;
}

// Reaching zero destroys nothing. The definition stays available by id until ZnDefsPurge, and may
// be referenced again before then.
void ZnDefRelease(ZoneDef* def) {
    ASSERT(def);
    ASSERT(def->refCount);
    --def->refCount;
}

// Pointers to unreferenced definitions, and to their layers and names, are dead after this call.
// The walk starts at 1 because id 0 stands for an automatic id. Freed ids are reused from the end:
// after 3 and 5 are purged, the next automatic id is 5.
void ZnDefsPurge(MapZones* zones) {
    ASSERTMSG(zones->defArray.Count(), "m_defArray.Count()");
    for (uint32_t id = 1; id < zones->defArray.Count(); ++id) {
        ZoneDef* const def = zones->defArray[id];
        if (!def || def->refCount)
            continue;
        IDestroyDef(zones, def);
        zones->defArray[id] = nullptr;
        zones->freeIds.Add(id);
        ++zones->defChanges;
    }
}

// References must be released first, since a definition that still has one survives the purge and
// trips the assertion. The free ids are cleared last because the purge adds to them.
void IZnDefsDestroy(MapZones* zones) {
    ZnDefsPurge(zones);
    for (ZoneDef* const* ptr = zones->defArray.begin(); ptr != zones->defArray.end(); ++ptr)
        ASSERT(!*ptr);
    zones->defArray.Clear();
    zones->freeIds.Clear();
}

// Rises with each definition made or purged, but not when a reference is added or released.
uint32_t ZnDefsGetChangeCount(const MapZones* zones) {
    return zones->defChanges;
}

// Appends to the list without clearing it, and compares with what it already holds, so repeated
// calls do not add a name twice. Just level-0 layers count. The strings belong to the definitions
// and last until those are purged.
void ZnDefsGetModelNames(const MapZones* zones, bool referencedOnly, TArray<const char16_t*>* names) {
    ASSERT(names);
    for (const ZoneDef* def : zones->defArray) {
        if (!def || (referencedOnly && !def->refCount))
            continue;
        for (uint32_t j = 0; j < def->layerCount; ++j) {
            const ZoneLayer& layer = def->layers[j];
            if (layer.level != 0)
                continue;
            for (uint32_t m = 0; m < layer.modelCount; ++m) {
                const char16_t* const name = layer.modelNames[m];
                bool seen = false;
                for (const char16_t* other : *names)
                    seen = seen || !StrCmpI(other, name);
                if (!seen)
                    names->Add(name);
            }
        }
    }
}
