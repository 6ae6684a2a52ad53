// The map sound component's block, and the name table its sounds share.
//
// Names are interned so that a sound named by many emitters is one string,
// and a layer can tell two entries of one sound apart from two sounds by
// the pointer alone.

#include "engine/map/sound/soundint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "engine/map/services/mapchunk.h"

#include <atomic>
#include <new>

namespace {

// Turns a sound block into a component and keeps the table of shared names that its emitters and
// defaults point into. An import splits the dependency list, makes an empty component and fills it
// record by record; a refused block goes through the same destroy as an ordinary teardown, so a
// half-filled component must stay destroyable. Resolving a name takes one reference, which destroy
// gives back. One table behind one lock serves all components.
struct NameNode {
    THashLink link;
    std::atomic<int32_t> refs;
    char16_t* name;
};

// Components are made while a map loads and freed with it; the lock keeps
// the table whole should two threads ever hold maps.
struct NameTable {
    CCritSect lock;
    HASH_DECLARE(NameNode, link) table;
};

// Made on first use and never deleted, so a name released during program exit still finds its
// table.
NameTable& Names() {
    static NameTable* const s_names = new NameTable;
    return *s_names;
}

// The caller holds the table's lock. Hash and comparison must agree in ignoring case, or a name in
// another spelling would miss its node.
NameNode* FindNode(NameTable& names, const char16_t name[]) {
    return names.table.Find(StrHashI(name),
                            [&](const NameNode& node) { return StrCmpI(node.name, name) == 0; });
}

constexpr uint32_t TAG_DEFAULTS = 0;
constexpr uint32_t TAG_EMITTERS = 1;
// Sub-chunk headers of this block are short at every stage.
constexpr uint32_t HEADER_STAGE = MAP_STAGE_STRIP;

void ReleaseName(const char16_t* name) {
    if (name)
        IMapSndNameRelease(name);
}

// The interned name of an index: true with null for none, false for an
// index past the list.
bool ResolveName(uint16_t index, const TArray<const char16_t*>& list, const char16_t** name) {
    *name = nullptr;
    // Tested before the range, since 0xFFFF would otherwise count as past the list and refuse the
    // block.
    if (index == MAP_SND_NONE)
        return true;
    if (index >= list.Count())
        return false;
    *name = IMapSndNameAdd(list[index]);
    return true;
}

// The list keeps pointers into the caller's buffer, for use during the import only; what outlives
// it is the interned copy.
void SplitNames(const char16_t* names, TArray<const char16_t*>* list) {
    if (!names)
        return;
    for (const char16_t* name = names; *name; name += StrLen(name) + 1)
        list->Add(name);
}

// False refuses the whole block; true goes on to the next record, whether this one was stored or
// skipped.
bool ReadEmitter(CByteReader* reader, const TArray<const char16_t*>& list, MapSound* sound) {
    const uint16_t soundA = reader->ReadLe16();
    const uint16_t soundB = reader->ReadLe16();
    const int32_t x = (int32_t)reader->ReadLe32();
    const int32_t y = (int32_t)reader->ReadLe32();
    const uint32_t r1 = reader->ReadLe32();
    const uint32_t r2 = reader->ReadLe32();
    const uint32_t r3 = reader->ReadLe32();
    if (reader->Failed())
        return false;
    // Returns before the sounds are resolved, so a skipped emitter takes no references and its
    // indices are not range-checked.
    if (r1 == 0 || r1 > r3 || r3 > r2)
        return true;
    MapSndEmitter emitter = {};
    emitter.x = (float)x;
    emitter.y = (float)y;
    // Squared as floats because 70000 squared is 4.9e9, more than 32 bits hold. The frame compares
    // squared distances and needs no root.
    emitter.r1Sq = (float)r1 * (float)r1;
    emitter.r3Sq = (float)r3 * (float)r3;
    emitter.r2Sq = (float)r2 * (float)r2;
    const bool resolved =
        ResolveName(soundA, list, &emitter.soundA) && ResolveName(soundB, list, &emitter.soundB);
    // If sound A resolved and sound B did not, A's reference goes back here: the emitter never
    // reaches the component that would release it.
    if (!resolved) {
        ReleaseName(emitter.soundA);
        return false;
    }
    sound->emitters.Add(emitter);
    return true;
}

bool ReadBlock(CByteReader* reader, const TArray<const char16_t*>& list, MapSound* sound) {
    if (reader->ReadLe32() != MAP_SND_MAGIC || reader->ReadLe32() != MAP_SND_VERSION || reader->Failed())
        return false;
    if (!MapChunkRead(HEADER_STAGE, reader, TAG_DEFAULTS, nullptr))
        return false;
    const uint16_t defaultA = reader->ReadLe16();
    const uint16_t defaultB = reader->ReadLe16();
    // Resolved straight into the component, so when the second default fails, destroy releases the
    // first.
    if (reader->Failed() || !ResolveName(defaultA, list, &sound->defaultA) ||
        !ResolveName(defaultB, list, &sound->defaultB))
        return false;
    if (!MapChunkRead(HEADER_STAGE, reader, TAG_EMITTERS, nullptr))
        return false;
    const uint16_t count = reader->ReadLe16();
    // The records must fit in what is left before the first is read: a count of 2 needs 48 bytes.
    if (reader->Failed() || (uint64_t)count * MAP_SND_EMITTER_BYTES > reader->Remaining())
        return false;
    for (uint32_t index = 0; index < count; ++index) {
        if (!ReadEmitter(reader, list, sound))
            return false;
    }
    return MapChunkRead(HEADER_STAGE, reader, MAP_CHUNK_TAG_END, nullptr);
}

} // namespace

// The first spelling added is the one kept. Each call needs one release.
const char16_t* IMapSndNameAdd(const char16_t name[]) {
    ASSERT(name);
    NameTable& names = Names();
    TLockHold<CCritSect> hold(names.lock);
    if (NameNode* const node = FindNode(names, name)) {
        node->refs.fetch_add(1);
        return node->name;
    }
    NameNode* const node = new NameNode;
    node->refs.store(1);
    node->name = StrDup(name);
    names.table.Insert(node, StrHashI(name));
    return node->name;
}

void IMapSndNameRelease(const char16_t name[]) {
    ASSERT(name);
    NameTable& names = Names();
    TLockHold<CCritSect> hold(names.lock);
    NameNode* const obj = FindNode(names, name);
    ASSERTMSG(obj, "obj");
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder.
    if (obj->refs.fetch_sub(1) != 1)
        return;
    names.table.Remove(obj);
    MemFree(obj->name);
    delete obj;
}

uint32_t IMapSndNameCount() {
    NameTable& names = Names();
    TLockHold<CCritSect> hold(names.lock);
    uint32_t count = 0;
    for (const NameNode* node = names.table.Head(); node; node = names.table.Next(node))
        ++count;
    return count;
}

// The plain fields have no initialisers, so they are set here; destroy relies on null defaults
// when a block is refused early.
MapSound* MapSndCreate() {
    MapSound* const sound = new MapSound;
    sound->defaultA = nullptr;
    sound->defaultB = nullptr;
    sound->layerA.enabled = true;
    sound->layerA.frame = 0;
    sound->layerB.enabled = true;
    sound->layerB.frame = 0;
    return sound;
}

MapSound* MapSndImport(uint32_t bytes, const void* data, const char16_t* names) {
    TArray<const char16_t*> list(16);
    SplitNames(names, &list);
    MapSound* const sound = MapSndCreate();
    CByteReader reader(data, bytes);
    if (!ReadBlock(&reader, list, sound)) {
        LogPrint(2, u"Map sound block is malformed");
        MapSndDestroy(sound);
        return nullptr;
    }
    return sound;
}

void MapSndDestroy(MapSound* sound) {
    ASSERT(sound);
    // Layer entries borrow the names without a reference of their own, so they are cleared before
    // the names are released.
    IMapSndLayerClose(&sound->layerA);
    IMapSndLayerClose(&sound->layerB);
    ReleaseName(sound->defaultA);
    ReleaseName(sound->defaultB);
    for (const MapSndEmitter& emitter : sound->emitters) {
        ReleaseName(emitter.soundA);
        ReleaseName(emitter.soundB);
    }
    delete sound;
}
