// The vertex shader cache and the shader data store of a device context.
//
// Vertex shaders are cached by key: the state word, the vertex format, the
// program id (DX_VS_GENERATED for generated ones) and the counted
// texture-coordinate words. A key hashes as the XOR of those words; equal
// keys are compared word by word within the chain.
//
// Precompiled programs are registered by content: the byte hash of their
// tokens, constant descriptors and constant names picks the chain, and the
// contents themselves decide a match, so identical programs of different
// materials share one id. Ids are reused, the most recently freed first.
//
// Generated programs that the device took are also kept in the store file
// (dxvsstore.cpp): a key that misses the cache looks there before it is
// generated, and a stored program the device refuses is generated anew.
//
// Program records come from effects that IDxEffectRead has checked whole;
// the bounded reads below only guard against a caller that skipped it.

#include "engine/gr/dx9/dxvscacheint.h"

#include "engine/gr/dx9/dxeffectint.h"
#include "engine/gr/dx9/dxint.h"
#include "engine/gr/dx9/dxvsstoreint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/core/memhash.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

#include <cstring>

namespace {

// Growth chunks of the token buffer and of constant maps.
constexpr uint32_t DX_VS_CHUNK = 64;

// The fields of a program record ("SHAD" chunk): counts, and offsets
// relative to their own field.
constexpr uint32_t RECORD_TOKEN_COUNT = 8;
constexpr uint32_t RECORD_TOKENS = 12;
constexpr uint32_t RECORD_CONSTANT_COUNT = 16;
constexpr uint32_t RECORD_CONSTANTS = 20;
constexpr uint32_t RECORD_NAMES = 24;

struct DxVsKey {
    uint32_t state;
    uint32_t format;
    uint32_t program;
    uint32_t texGenCount;
    uint32_t texGen[DX_VSGEN_MAX_TEXGEN];
};

uint32_t IKeyHash(const DxVsKey& key) {
    uint32_t hash = key.state ^ key.format ^ key.program;
    for (uint32_t i = 0; i < key.texGenCount; ++i)
        hash ^= key.texGen[i];
    return hash;
}

bool IKeyEquals(const DxVsKey& a, const DxVsKey& b) {
    return a.state == b.state && a.format == b.format && a.program == b.program &&
           a.texGenCount == b.texGenCount && !memcmp(a.texGen, b.texGen, a.texGenCount * sizeof(a.texGen[0]));
}

struct DxVsEntry {
    DxVsKey key; // as asked for: a lowered key is not kept
    DxConstMap constMap{DX_VS_CHUNK};
    IDxVertexShader* shader = nullptr; // null when every lowering was refused
    TLink userLink;                    // its program's users (program entries)
    THashLink hashLink;

    DxVsEntry() = default;
    DxVsEntry(const DxVsEntry&) = delete;
    DxVsEntry& operator=(const DxVsEntry&) = delete;
    ~DxVsEntry() {
        if (shader)
            shader->Release();
    }
};

// Where a program record keeps its parts; positions from the record start.
struct DxProgramView {
    const uint8_t* record;
    uint32_t recordBytes;
    uint32_t tokenCount;
    uint32_t tokensPos;
    uint32_t constantCount;
    uint32_t constantsPos;
    uint32_t namesPos; // the table of self-relative name offsets
};

struct DxShaderData {
    uint32_t refCount = 0;
    uint32_t id = 0;
    bool isPixelShader = false;
    TArray<uint8_t> record;  // the private copy
    DxProgramView view = {}; // into record
    TArray<uint32_t> tokens; // the token stream as words, for the device
    // Pixel programs: the shader and its constant map, made on first use.
    IDxPixelShader* pixelShader = nullptr;
    bool refused = false; // the device refused the pixel program
    DxConstMap constMap{DX_VS_CHUNK};
    // Vertex programs: the cache entries made from it.
    TList<DxVsEntry> users;
    THashLink hashLink;

    DxShaderData() = default;
    DxShaderData(const DxShaderData&) = delete;
    DxShaderData& operator=(const DxShaderData&) = delete;
    ~DxShaderData() {
        if (pixelShader)
            pixelShader->Release();
    }
};

// The entries' and programs' links sit in types that own arrays, which
// offsetof may not measure: the tables take the offset from a node.
template <class T>
void ISetHashOffset(THash<T>* table, const T* node, const THashLink* link) {
    if (table->LinkOffset() == LINK_OFFSET_UNINIT)
        table->SetLinkOffset((uintptr_t)link - (uintptr_t)node);
}

} // namespace

struct DxVsCache {
    IDxDevice* device;
    TArray<uint32_t> tokens{DX_VS_CHUNK}; // the generator's output
    THash<DxVsEntry> entries;
    TArray<DxShaderData*> shaderData{16}; // by id; null for a free id
    TArray<uint32_t> freeIds{16};         // the most recently freed last
    THash<DxShaderData> pixelPrograms;    // by content hash
    THash<DxShaderData> vertexPrograms;
    uint32_t generations = 0;
    // The store file's programs; null without a store file.
    DxVsStore* store = nullptr;
    char16_t* storePath = nullptr;
    uint32_t deviceTag = 0;
    uint32_t storeHits = 0;
};

namespace {

// Where the self-relative offset at fieldPos points; the reader fails when
// it leaves the record.
uint32_t IRecordTarget(CByteReader* reader, uint32_t fieldPos) {
    reader->Seek(fieldPos);
    const int64_t target = (int64_t)fieldPos + (int32_t)reader->ReadLe32();
    if (target < 0 || (uint64_t)target >= reader->Size())
        reader->Fail();
    return reader->Failed() ? 0 : (uint32_t)target;
}

DxProgramView IViewRecord(const uint8_t* record, uint32_t recordBytes) {
    DxProgramView view = {};
    view.record = record;
    view.recordBytes = recordBytes;
    CByteReader reader(record, recordBytes);
    reader.Seek(RECORD_TOKEN_COUNT);
    view.tokenCount = reader.ReadLe32();
    ASSERTMSG(!reader.Failed() && view.tokenCount, "shader && shader->tokenCount");
    view.tokensPos = IRecordTarget(&reader, RECORD_TOKENS);
    reader.Seek(view.tokensPos);
    reader.ReadSpan((uint64_t)view.tokenCount * 4);
    reader.Seek(RECORD_CONSTANT_COUNT);
    view.constantCount = reader.ReadLe32();
    if (view.constantCount) {
        view.constantsPos = IRecordTarget(&reader, RECORD_CONSTANTS);
        reader.Seek(view.constantsPos);
        reader.ReadSpan((uint64_t)view.constantCount * 4);
        view.namesPos = IRecordTarget(&reader, RECORD_NAMES);
        reader.Seek(view.namesPos);
        reader.ReadSpan((uint64_t)view.constantCount * 4);
        for (uint32_t k = 0; k < view.constantCount && !reader.Failed(); ++k) {
            const uint32_t namePos = IRecordTarget(&reader, view.namesPos + 4 * k);
            if (!reader.Failed() && !memchr(record + namePos, 0, recordBytes - namePos))
                reader.Fail();
        }
    }
    ASSERT(!reader.Failed());
    return view;
}

uint32_t IViewToken(const DxProgramView& view, uint32_t index) {
    return ByteLoadLe32(view.record + view.tokensPos + 4 * index);
}

uint32_t IViewConstant(const DxProgramView& view, uint32_t index) {
    return ByteLoadLe32(view.record + view.constantsPos + 4 * index);
}

const char* IViewName(const DxProgramView& view, uint32_t index) {
    const uint32_t fieldPos = view.namesPos + 4 * index;
    return (const char*)view.record + fieldPos + (int32_t)ByteLoadLe32(view.record + fieldPos);
}

uint32_t IHashBytes(uint32_t hash, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        hash = HashStep(hash, bytes[i]);
    return hash;
}

// The content hash: tokens, then constant descriptors, then every name
// with its terminator.
uint32_t IViewHash(const DxProgramView& view) {
    uint32_t hash = IHashBytes(HASH_START, view.record + view.tokensPos, (size_t)view.tokenCount * 4);
    if (!view.constantCount)
        return hash;
    hash = IHashBytes(hash, view.record + view.constantsPos, (size_t)view.constantCount * 4);
    for (uint32_t k = 0; k < view.constantCount; ++k) {
        const char* const name = IViewName(view, k);
        hash = IHashBytes(hash, (const uint8_t*)name, strlen(name) + 1);
    }
    return hash;
}

bool IViewEquals(const DxProgramView& a, const DxProgramView& b) {
    if (a.tokenCount != b.tokenCount || a.constantCount != b.constantCount ||
        memcmp(a.record + a.tokensPos, b.record + b.tokensPos, (size_t)a.tokenCount * 4))
        return false;
    if (!a.constantCount)
        return true;
    if (memcmp(a.record + a.constantsPos, b.record + b.constantsPos, (size_t)a.constantCount * 4))
        return false;
    for (uint32_t k = 0; k < a.constantCount; ++k) {
        if (strcmp(IViewName(a, k), IViewName(b, k)))
            return false;
    }
    return true;
}

// Built-in constants by their number, the layer's named constants behind
// them, sorted by number; equal numbers keep their record order.
void IBuildProgramMap(const DxProgramView& view, DxConstMap* map) {
    map->Clear();
    for (uint32_t k = 0; k < view.constantCount; ++k) {
        const uint32_t descriptor = IViewConstant(view, k);
        const char* const name = IViewName(view, k);
        uint32_t index = IDxShaderConstLookup(name);
        if (index == DX_BUILTIN_CONSTANTS) {
            const DdiCallbacks& calls = IDxCallbacks();
            ASSERT(calls.materialConstRegister);
            index = DX_BUILTIN_CONSTANTS + calls.materialConstRegister(name, descriptor >> 16);
        }
        DxConstMapEntry entry = {index, descriptor};
        uint32_t at = map->Count();
        map->Add(entry);
        for (; at && (*map)[at - 1].index > index; --at)
            (*map)[at] = (*map)[at - 1];
        (*map)[at] = entry;
    }
}

DxShaderData* IFindData(const DxVsCache* cache, uint32_t id) {
    return id < cache->shaderData.Count() ? cache->shaderData[id] : nullptr;
}

// Fewer point lights, then fewer directional lights, then plain haze;
// false when even that was tried.
bool ILowerKey(uint32_t* state) {
    if (*state & DX_VSKEY_PT_LIGHTS_MASK) {
        *state -= 1u << DX_VSKEY_PT_LIGHTS_SHIFT;
        return true;
    }
    if (*state & DX_VSKEY_DIR_LIGHTS_MASK) {
        *state -= 1;
        return true;
    }
    if ((*state & DX_VSKEY_HAZE_MASK) >> DX_VSKEY_HAZE_SHIFT == 2)
        return false;
    *state = (*state & ~(DX_VSKEY_HAZE_MASK | DX_VSKEY_DIR_LIGHTS_MASK | DX_VSKEY_PT_LIGHTS_MASK)) |
             2u << DX_VSKEY_HAZE_SHIFT;
    return true;
}

// The entry's program from the store file; false when the store has none
// or the device no longer takes it (another driver may refuse what an
// earlier one took), which drops it from the store.
bool ITakeStored(DxVsCache* cache, DxVsEntry* entry, uint32_t maxBones) {
    const DxVsKey& key = entry->key;
    DxVsStoreEntry* const stored =
        IDxVsStoreFind(cache->store, key.state, key.format, key.texGenCount, key.texGen, maxBones);
    if (!stored)
        return false;
    IDxVertexShader* shader = nullptr;
    if (DxFailed(cache->device->CreateVertexShader(stored->tokens.Data(), stored->tokens.Count(), &shader)) ||
        !shader) {
        IDxVsStoreRemove(cache->store, stored);
        return false;
    }
    entry->shader = shader;
    entry->constMap.Assign(stored->constMap.Data(), stored->constMap.Count());
    ++cache->storeHits;
    return true;
}

// Generates the entry's program, lowering its key while the device refuses
// what came out; what the device took goes to the store.
void IGenerateEntry(DxVsCache* cache, DxVsEntry* entry, uint32_t maxBones) {
    const DxVsKey& key = entry->key;
    if (cache->store && ITakeStored(cache, entry, maxBones))
        return;
    uint32_t state = key.state;
    for (;;) {
        const bool generated = IDxVsGenerate(&cache->tokens, &entry->constMap, state, key.format,
                                             key.texGenCount, key.texGen, maxBones);
        ++cache->generations;
        IDxVertexShader* shader = nullptr;
        if (generated &&
            !DxFailed(
                cache->device->CreateVertexShader(cache->tokens.Data(), cache->tokens.Count(), &shader)) &&
            shader) {
            entry->shader = shader;
            if (cache->store)
                IDxVsStoreAdd(cache->store, key.state, key.format, key.texGenCount, key.texGen, maxBones,
                              cache->tokens, entry->constMap);
            return;
        }
        LogPrintA(2, "Failed to create vertex shader, reducing complexity.\n");
        if (!ILowerKey(&state)) {
            entry->constMap.Clear();
            return;
        }
    }
}

void IMakeProgramEntry(DxVsCache* cache, DxVsEntry* entry, uint32_t id) {
    DxShaderData* const data = IFindData(cache, id);
    ASSERTMSG(data, "data");
    ASSERTMSG(!data->isPixelShader, "!vsData->isPixelShader");
    ASSERTMSG(data->id == id, "data->id == vertexShaderId");
    if (data->users.LinkOffset() == LINK_OFFSET_UNINIT)
        data->users.SetLinkOffset((uintptr_t)&entry->userLink - (uintptr_t)entry);
    data->users.Link(entry);
    IBuildProgramMap(data->view, &entry->constMap);
    // Programs come from material files: one the device refuses leaves the
    // entry without a shader, and the material's shader falls back to its
    // stages rather than end the program.
    if (DxFailed(
            cache->device->CreateVertexShader(data->tokens.Data(), data->tokens.Count(), &entry->shader))) {
        entry->shader = nullptr;
        LogPrintA(2, "Failed to create vertex shader program %u.\n", id);
    }
}

void IDestroyEntry(DxVsCache* cache, DxVsEntry* entry) {
    cache->entries.Remove(entry);
    delete entry;
}

} // namespace

DxVsCache* IDxVsCacheCreate(IDxDevice* device, const char16_t storePath[], uint32_t deviceTag) {
    ASSERT(device);
    DxVsCache* const cache = new DxVsCache;
    cache->device = device;
    if (storePath) {
        cache->store = new DxVsStore;
        cache->storePath = StrDup(storePath);
        cache->deviceTag = deviceTag;
        IDxVsStoreLoad(cache->store, storePath, deviceTag);
    }
    return cache;
}

void IDxVsCacheDestroy(DxVsCache* cache) {
    if (!cache)
        return;
    if (cache->store && cache->store->dirty)
        IDxVsStoreSave(*cache->store, cache->storePath, cache->deviceTag);
    delete cache->store;
    MemFree(cache->storePath);
    while (DxVsEntry* const entry = cache->entries.Head())
        IDestroyEntry(cache, entry);
    for (DxShaderData* const data : cache->shaderData)
        delete data;
    delete cache;
}

IDxVertexShader* IDxVsCacheGet(DxVsCache* cache, const DxConstMap** constMap, uint32_t vertexProgram,
                               uint32_t state, uint32_t format, uint32_t texGenCount, const uint32_t texGen[],
                               uint32_t maxBones) {
    ASSERT(cache);
    DxVsKey key = {};
    key.program = vertexProgram;
    if (vertexProgram == DX_VS_GENERATED) {
        ASSERTMSG(texGenCount < arrsize(key.texGen), "texGenCount < arrsize(key.texGen)");
        key.state = state;
        key.format = format;
        key.texGenCount = texGenCount;
        for (uint32_t i = 0; i < texGenCount; ++i)
            key.texGen[i] = texGen[i];
    }
    const uint32_t hash = IKeyHash(key);
    DxVsEntry* entry =
        cache->entries.Find(hash, [&key](const DxVsEntry& e) { return IKeyEquals(e.key, key); });
    if (!entry) {
        entry = new DxVsEntry;
        entry->key = key;
        ISetHashOffset(&cache->entries, entry, &entry->hashLink);
        cache->entries.Insert(entry, hash);
        if (vertexProgram == DX_VS_GENERATED)
            IGenerateEntry(cache, entry, maxBones);
        else
            IMakeProgramEntry(cache, entry, vertexProgram);
    }
    if (constMap)
        *constMap = &entry->constMap;
    return entry->shader;
}

uint32_t IDxShaderDataRegister(DxVsCache* cache, const uint8_t* record, uint32_t recordBytes) {
    ASSERT(cache);
    ASSERTMSG(record && recordBytes > RECORD_NAMES, "shader && shader->tokenCount");
    const DxProgramView view = IViewRecord(record, recordBytes);
    const bool isPixelShader = (IViewToken(view, 0) & 0xFFFF0000) == DX_SHADER_PIXEL_VERSION;
    THash<DxShaderData>& table = isPixelShader ? cache->pixelPrograms : cache->vertexPrograms;
    const uint32_t hash = IViewHash(view);
    DxShaderData* data =
        table.Find(hash, [&view](const DxShaderData& d) { return IViewEquals(d.view, view); });
    if (!data) {
        data = new DxShaderData;
        data->isPixelShader = isPixelShader;
        data->record.Assign(record, recordBytes);
        data->view = IViewRecord(data->record.Data(), recordBytes);
        data->tokens.SetCount(view.tokenCount);
        for (uint32_t i = 0; i < view.tokenCount; ++i)
            data->tokens[i] = IViewToken(data->view, i);
        if (cache->freeIds.Count()) {
            data->id = cache->freeIds.Pop();
        } else {
            data->id = cache->shaderData.Count();
            cache->shaderData.Add(nullptr);
        }
        cache->shaderData[data->id] = data;
        ISetHashOffset(&table, data, &data->hashLink);
        table.Insert(data, hash);
    }
    ++data->refCount;
    return data->id;
}

void IDxShaderDataRelease(DxVsCache* cache, uint32_t id) {
    ASSERT(cache);
    DxShaderData* const ptr = IFindData(cache, id);
    ASSERTMSG(ptr, "ptr");
    if (ptr->refCount == 1) {
        cache->shaderData[id] = nullptr;
        cache->freeIds.Add(id);
        (ptr->isPixelShader ? cache->pixelPrograms : cache->vertexPrograms).Remove(ptr);
        while (DxVsEntry* const entry = ptr->users.Head())
            IDestroyEntry(cache, entry);
    }
    ASSERTMSG(ptr->refCount, "prevCount");
    if (!--ptr->refCount)
        delete ptr;
}

IDxPixelShader* IDxShaderDataGetPixelShader(DxVsCache* cache, const DxConstMap** constMap, uint32_t id) {
    ASSERT(cache);
    ASSERTMSG(id < cache->shaderData.Count(), "pixelShaderId < m_shaderData.Count()");
    DxShaderData* const ptr = cache->shaderData[id];
    ASSERTMSG(ptr && ptr->id == id, "ptr->id == pixelShaderId");
    ASSERTMSG(ptr->isPixelShader, "ptr->isPixelShader");
    if (!ptr->pixelShader && !ptr->refused) {
        // As for vertex programs: a program the device refuses is answered
        // with no shader, once, and the material falls back to its stages.
        if (DxFailed(cache->device->CreatePixelShader(ptr->tokens.Data(), ptr->tokens.Count(),
                                                      &ptr->pixelShader))) {
            ptr->pixelShader = nullptr;
            ptr->refused = true;
            LogPrintA(2, "Failed to create pixel shader program %u.\n", id);
        } else {
            IBuildProgramMap(ptr->view, &ptr->constMap);
        }
    }
    if (constMap)
        *constMap = &ptr->constMap;
    return ptr->pixelShader;
}

void IDxVsCacheGetStats(const DxVsCache* cache, DxVsCacheStats* stats) {
    ASSERT(cache);
    *stats = {};
    for (const DxVsEntry* entry = cache->entries.Head(); entry; entry = cache->entries.Next(entry))
        ++stats->entries;
    stats->generations = cache->generations;
    stats->storeHits = cache->storeHits;
    if (cache->store) {
        stats->storeEntries = cache->store->count;
        stats->storeDirty = cache->store->dirty;
    }
}
