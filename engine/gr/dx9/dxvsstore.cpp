// The vertex shader store file: reading, checking and writing.
//
// The file is outside data: it may be cut short by a full disk, flipped by
// a failing one, written by an older or newer program, or edited by hand.
// Nothing of it is used before all of it passed:
// - the head: magic, version, the generator's fingerprint and the device
//   tag must be this run's; the entry count within its limit; the payload
//   size exactly what follows the head; the payload's CRC-32 right;
// - every entry: counts within their limits (coordinate words below 8,
//   tokens bounded, map pairs no more than the built-in constants), a vertex
//   program's version token first and the end token last, map pairs naming
//   built-in constants in registers that the entry's bone palette leaves
//   inside the device's constants; no key twice; nothing after the last.
// A file that fails is dropped whole and rewritten from this run's programs.

#include "engine/gr/dx9/dxvsstoreint.h"

#include "engine/gr/dx9/dxconstint.h"
#include "engine/gr/dx9/dxeffectint.h"
#include "engine/gr/dx9/dxvsgenint.h"

#include "base/os/core/err.h"
#include "base/os/core/memhash.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"

#include <cstring>

namespace {

// The bytes of an entry before its coordinate words and after its tokens.
constexpr uint32_t ENTRY_KEY_BYTES = 16;

uint32_t IEntryHash(uint32_t state, uint32_t format, uint32_t texGenCount, const uint32_t texGen[]) {
    uint32_t hash = state ^ format;
    for (uint32_t i = 0; i < texGenCount; ++i)
        hash ^= texGen[i];
    return hash;
}

bool IEntryMatches(const DxVsStoreEntry& entry, uint32_t state, uint32_t format, uint32_t texGenCount,
                   const uint32_t texGen[], uint32_t maxBones) {
    return entry.state == state && entry.format == format && entry.maxBones == maxBones &&
           entry.texGenCount == texGenCount && !memcmp(entry.texGen, texGen, texGenCount * sizeof(texGen[0]));
}

void IInsert(DxVsStore* store, DxVsStoreEntry* entry) {
    // The entry owns arrays, which offsetof may not measure.
    if (store->entries.LinkOffset() == LINK_OFFSET_UNINIT)
        store->entries.SetLinkOffset((uintptr_t)&entry->hashLink - (uintptr_t)entry);
    store->entries.Insert(entry, IEntryHash(entry->state, entry->format, entry->texGenCount, entry->texGen));
    ++store->count;
}

void IClear(DxVsStore* store) {
    while (DxVsStoreEntry* const entry = store->entries.Head()) {
        store->entries.Remove(entry);
        delete entry;
    }
    store->count = 0;
}

uint32_t IHashWords(uint32_t hash, const uint32_t* words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        for (unsigned shift = 0; shift < 32; shift += 8)
            hash = HashStep(hash, (uint8_t)(words[i] >> shift));
    }
    return hash;
}

uint32_t IComputeFingerprint() {
    constexpr uint32_t RIGID = DXFVF_XYZ | DXFVF_NORMAL | 1 << DXFVF_TEXCOUNT_SHIFT;
    constexpr uint32_t SKINNED =
        DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR | DXFVF_NORMAL | DXFVF_DIFFUSE | 2 << DXFVF_TEXCOUNT_SHIFT;
    constexpr uint32_t TANGENTS =
        DXFVF_XYZ | DXFVF_NORMAL | DXFVF_TANGENT | DXFVF_BITANGENT | 1 << DXFVF_TEXCOUNT_SHIFT;
    constexpr uint32_t CAMERA = DX_TEXGEN_SPACE_CAMERA << DX_TEXGEN_SPACE_SHIFT;
    constexpr uint32_t TANGENT = DX_TEXGEN_SPACE_TANGENT << DX_TEXGEN_SPACE_SHIFT;
    struct Key {
        uint32_t state;
        uint32_t format;
        uint32_t texGenCount;
        uint32_t texGen[3];
    };
    // Lights of both kinds, every haze mode, the lighting styles, skinning,
    // and coordinate words of every family.
    const Key keys[] = {
        {2 << DX_VSKEY_HAZE_SHIFT, DXFVF_XYZ, 0, {}},
        {3 | 2 << DX_VSKEY_PT_LIGHTS_SHIFT | 1 << DX_VSKEY_HAZE_SHIFT | DX_VSKEY_DIFFUSE | DX_VSKEY_DUAL,
         RIGID,
         1,
         {0}},
        {1 | 1 << DX_VSKEY_PT_LIGHTS_SHIFT | DX_VSKEY_DIFFUSE | DX_VSKEY_EYE_WEIGHTED | DX_VSKEY_WRAPPED |
             DX_VSKEY_HALVED,
         SKINNED,
         3,
         {1, DX_TEXGEN_NORMAL | CAMERA | DX_TEXGEN_REFLECT, (uint32_t)DX_TEXGEN_SPHERE | DX_TEXGEN_NORMAL}},
        {1 | 1 << DX_VSKEY_HAZE_SHIFT | DX_VSKEY_DIFFUSE,
         TANGENTS,
         2,
         {DX_TEXGEN_LIGHT_DIR | TANGENT | DX_TEXGEN_COLOR,
          (uint32_t)DX_TEXGEN_POSITION | DX_TEXGEN_TRANSFORM_2D}},
    };
    TArray<uint32_t> tokens;
    TArray<DxConstMapEntry> map;
    uint32_t hash = HASH_START;
    for (const Key& key : keys) {
        IDxVsGenerate(&tokens, &map, key.state, key.format, key.texGenCount, key.texGen, 8);
        hash = IHashWords(hash, tokens.Data(), tokens.Count());
        for (const DxConstMapEntry& entry : map) {
            const uint32_t pair[2] = {entry.index, entry.reg};
            hash = IHashWords(hash, pair, 2);
        }
    }
    return hash;
}

// One entry; false (the reader failed) when it breaks a rule.
bool IReadEntry(CByteReader* reader, DxVsStoreEntry* entry) {
    entry->state = reader->ReadLe32();
    entry->format = reader->ReadLe32();
    entry->maxBones = reader->ReadLe32();
    entry->texGenCount = reader->ReadLe32();
    if (entry->texGenCount >= DX_VSGEN_MAX_TEXGEN || entry->maxBones > DX_VS_STORE_MAX_BONES)
        reader->Fail();
    for (uint32_t i = 0; i < entry->texGenCount && !reader->Failed(); ++i)
        entry->texGen[i] = reader->ReadLe32();

    const uint32_t tokenCount = reader->ReadLe32();
    if (tokenCount < 2 || tokenCount > DX_VS_STORE_MAX_TOKENS)
        reader->Fail();
    const uint8_t* const tokens = reader->ReadSpan((uint64_t)tokenCount * 4);
    if (reader->Failed())
        return false;
    entry->tokens.SetCount(tokenCount);
    for (uint32_t i = 0; i < tokenCount; ++i)
        entry->tokens[i] = ByteLoadLe32(tokens + 4 * i);
    if ((entry->tokens[0] & 0xFFFF0000) != DX_SHADER_VERTEX_VERSION ||
        entry->tokens[tokenCount - 1] != DX_SHADER_END_TOKEN)
        reader->Fail();

    // The generator puts built-in constants below the bone palette and the
    // palette right after them: nothing it maps ends past the palette.
    const uint32_t registers = DX_VSGEN_MAX_CONST + 3 * entry->maxBones;
    const uint32_t mapCount = reader->ReadLe32();
    if (mapCount > DX_BUILTIN_CONSTANTS)
        reader->Fail();
    for (uint32_t i = 0; i < mapCount && !reader->Failed(); ++i) {
        const DxConstMapEntry pair = {reader->ReadLe32(), reader->ReadLe32()};
        const uint32_t first = pair.reg & 0xFFFF;
        const uint32_t count = pair.reg >> 16;
        if (pair.index >= DX_BUILTIN_CONSTANTS || !count || first + count > registers)
            reader->Fail();
        entry->constMap.Add(pair);
    }
    return !reader->Failed();
}

uint32_t IEntryBytes(const DxVsStoreEntry& entry) {
    return ENTRY_KEY_BYTES + 4 * entry.texGenCount + 4 + 4 * entry.tokens.Count() + 4 +
           8 * entry.constMap.Count();
}

} // namespace

DxVsStore::DxVsStore() = default;

DxVsStore::~DxVsStore() {
    IClear(this);
}

uint32_t IDxVsStoreFingerprint() {
    static const uint32_t s_fingerprint = IComputeFingerprint();
    return s_fingerprint;
}

uint32_t IDxVsStoreParse(const uint8_t* data, size_t bytes, uint32_t fingerprint, uint32_t deviceTag,
                         DxVsStore* store) {
    ASSERT(store && !store->count);
    CByteReader reader(data, data ? bytes : 0);
    const uint32_t magic = reader.ReadLe32();
    const uint32_t version = reader.ReadLe32();
    const uint32_t fileFingerprint = reader.ReadLe32();
    const uint32_t fileDeviceTag = reader.ReadLe32();
    const uint32_t count = reader.ReadLe32();
    const uint32_t payloadBytes = reader.ReadLe32();
    const uint32_t crc = reader.ReadLe32();
    if (reader.Failed() || magic != DX_VS_STORE_MAGIC)
        return DX_VS_STORE_DAMAGED;
    if (version != DX_VS_STORE_VERSION || fileFingerprint != fingerprint || fileDeviceTag != deviceTag)
        return DX_VS_STORE_FOREIGN;
    if (count > DX_VS_STORE_MAX_ENTRIES || payloadBytes != reader.Remaining() ||
        CrcCompute(0, reader.ReadSpan(0), payloadBytes) != crc)
        return DX_VS_STORE_DAMAGED;

    for (uint32_t i = 0; i < count; ++i) {
        DxVsStoreEntry* const entry = new DxVsStoreEntry();
        if (!IReadEntry(&reader, entry) ||
            IDxVsStoreFind(store, entry->state, entry->format, entry->texGenCount, entry->texGen,
                           entry->maxBones)) {
            delete entry;
            IClear(store);
            return DX_VS_STORE_DAMAGED;
        }
        IInsert(store, entry);
    }
    if (!reader.AtEnd()) {
        IClear(store);
        return DX_VS_STORE_DAMAGED;
    }
    return DX_VS_STORE_READ;
}

void IDxVsStoreSerialize(const DxVsStore& store, uint32_t fingerprint, uint32_t deviceTag,
                         TArray<uint8_t>* file) {
    uint64_t payloadBytes = 0;
    for (const DxVsStoreEntry* entry = store.entries.Head(); entry; entry = store.entries.Next(entry))
        payloadBytes += IEntryBytes(*entry);
    ASSERT(payloadBytes <= UINT32_MAX - DX_VS_STORE_HEAD_BYTES);
    file->SetCount(DX_VS_STORE_HEAD_BYTES + (uint32_t)payloadBytes);
    CByteWriter writer(file->Data(), file->Count());
    writer.Seek(DX_VS_STORE_HEAD_BYTES);
    for (const DxVsStoreEntry* entry = store.entries.Head(); entry; entry = store.entries.Next(entry)) {
        writer.WriteLe32(entry->state);
        writer.WriteLe32(entry->format);
        writer.WriteLe32(entry->maxBones);
        writer.WriteLe32(entry->texGenCount);
        for (uint32_t i = 0; i < entry->texGenCount; ++i)
            writer.WriteLe32(entry->texGen[i]);
        writer.WriteLe32(entry->tokens.Count());
        for (const uint32_t token : entry->tokens)
            writer.WriteLe32(token);
        writer.WriteLe32(entry->constMap.Count());
        for (const DxConstMapEntry& pair : entry->constMap) {
            writer.WriteLe32(pair.index);
            writer.WriteLe32(pair.reg);
        }
    }
    writer.Seek(0);
    writer.WriteLe32(DX_VS_STORE_MAGIC);
    writer.WriteLe32(DX_VS_STORE_VERSION);
    writer.WriteLe32(fingerprint);
    writer.WriteLe32(deviceTag);
    writer.WriteLe32(store.count);
    writer.WriteLe32((uint32_t)payloadBytes);
    writer.WriteLe32(CrcCompute(0, file->Data() + DX_VS_STORE_HEAD_BYTES, (size_t)payloadBytes));
    ASSERT(!writer.Failed());
}

void IDxVsStoreLoad(DxVsStore* store, const char16_t path[], uint32_t deviceTag) {
    ASSERT(store && path);
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(path, FILE_OPEN_READ, &error);
    if (!file) {
        // No store yet: the first run that generates a program writes one.
        if (error != FILE_ERROR_NOT_FOUND && error != FILE_ERROR_PATH_NOT_FOUND)
            LogPrint(2, u"Cannot read the vertex shader store %s (error %u).", path, error);
        return;
    }
    uint32_t bytes = 0;
    const void* const content = FileLock(file, &bytes);
    const uint32_t read =
        IDxVsStoreParse((const uint8_t*)content, bytes, IDxVsStoreFingerprint(), deviceTag, store);
    FileUnlock(file, content);
    FileClose(file);
    if (read == DX_VS_STORE_READ)
        return;
    LogPrintA(2, read == DX_VS_STORE_FOREIGN
                     ? "Discarding the vertex shader store of another generator or device."
                     : "Discarding damaged vertex shader store.");
    store->dirty = true;
}

bool IDxVsStoreSave(const DxVsStore& store, const char16_t path[], uint32_t deviceTag) {
    ASSERT(path);
    TArray<uint8_t> content;
    IDxVsStoreSerialize(store, IDxVsStoreFingerprint(), deviceTag, &content);
    // A safe write goes to a file beside the store, reaches the disk and
    // then takes the store's place: a crash leaves the old store or the new.
    uint32_t error = FILE_SUCCESS;
    const bool written = FileWriteWhole(path, content.Data(), content.Count(), &error);
    if (error) {
        LogPrint(2, u"Cannot write the vertex shader store %s (error %u).", path, error);
        return false;
    }
    if (!written)
        LogPrint(2, u"The vertex shader store %s was not written.", path);
    return written;
}

DxVsStoreEntry* IDxVsStoreFind(const DxVsStore* store, uint32_t state, uint32_t format, uint32_t texGenCount,
                               const uint32_t texGen[], uint32_t maxBones) {
    ASSERT(store);
    return store->entries.Find(IEntryHash(state, format, texGenCount, texGen),
                               [&](const DxVsStoreEntry& entry) {
                                   return IEntryMatches(entry, state, format, texGenCount, texGen, maxBones);
                               });
}

void IDxVsStoreAdd(DxVsStore* store, uint32_t state, uint32_t format, uint32_t texGenCount,
                   const uint32_t texGen[], uint32_t maxBones, const TArray<uint32_t>& tokens,
                   const DxConstMap& constMap) {
    ASSERT(store);
    ASSERT(texGenCount < DX_VSGEN_MAX_TEXGEN);
    ASSERT(!IDxVsStoreFind(store, state, format, texGenCount, texGen, maxBones));
    // What the reader would refuse is not written: a run never makes a file
    // that the next one drops.
    if (store->count >= DX_VS_STORE_MAX_ENTRIES || tokens.Count() > DX_VS_STORE_MAX_TOKENS ||
        constMap.Count() > DX_BUILTIN_CONSTANTS || maxBones > DX_VS_STORE_MAX_BONES)
        return;
    DxVsStoreEntry* const entry = new DxVsStoreEntry();
    entry->state = state;
    entry->format = format;
    entry->maxBones = maxBones;
    entry->texGenCount = texGenCount;
    memset(entry->texGen, 0, sizeof(entry->texGen));
    memcpy(entry->texGen, texGen, texGenCount * sizeof(texGen[0]));
    entry->tokens.Assign(tokens.Data(), tokens.Count());
    entry->constMap.Assign(constMap.Data(), constMap.Count());
    IInsert(store, entry);
    store->dirty = true;
}

void IDxVsStoreRemove(DxVsStore* store, DxVsStoreEntry* entry) {
    ASSERT(store && entry && store->count);
    store->entries.Remove(entry);
    delete entry;
    --store->count;
    store->dirty = true;
}
