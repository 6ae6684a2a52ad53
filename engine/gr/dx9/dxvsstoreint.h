// The vertex shader store file: the generated programs of earlier runs, so
// that a restart creates its vertex shaders without generating or lowering
// them again.
//
// Layout (little-endian words):
//   head:  magic "KSVS", format version, generator fingerprint, device tag,
//          entry count, payload bytes, CRC-32 of the payload
//   entry: state word, vertex format, maxBones, texGenCount, the counted
//          coordinate words, token count, the tokens the device took (after
//          any lowering), map count, the map as {constant, register word}
//          pairs
// The generator fingerprint hashes what the generator makes of a few
// representative keys, so that a file written by another generator is
// dropped without anyone bumping the version. The device tag names the
// adapter the programs were lowered for: another adapter may take more.
// The whole file is checked before anything in it is used.
#pragma once

#include "engine/gr/dx9/dxvscacheint.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/hash.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t DX_VS_STORE_MAGIC = 0x5356534B; // "KSVS"
constexpr uint32_t DX_VS_STORE_VERSION = 1;
constexpr uint32_t DX_VS_STORE_HEAD_BYTES = 28;
// Limits of a sound file, far above what a run generates: they keep a
// damaged count from asking for absurd memory.
constexpr uint32_t DX_VS_STORE_MAX_ENTRIES = 4096;
constexpr uint32_t DX_VS_STORE_MAX_TOKENS = 8192;
// The bone palette of a device with 256 constant registers.
constexpr uint32_t DX_VS_STORE_MAX_BONES = (256 - DX_VSGEN_MAX_CONST) / 3;

// One generated program: the key it was asked for and what the device took.
struct DxVsStoreEntry {
    uint32_t state;
    uint32_t format;
    uint32_t maxBones;
    uint32_t texGenCount;
    uint32_t texGen[DX_VSGEN_MAX_TEXGEN];
    TArray<uint32_t> tokens{64};
    DxConstMap constMap{16};
    THashLink hashLink;
};

struct DxVsStore {
    DxVsStore();
    ~DxVsStore();
    DxVsStore(const DxVsStore&) = delete;
    DxVsStore& operator=(const DxVsStore&) = delete;

    THash<DxVsStoreEntry> entries; // owned
    uint32_t count = 0;
    bool dirty = false; // differs from the file
};

// The generator's fingerprint (worked out once per run).
uint32_t IDxVsStoreFingerprint();

// What reading a store file found.
enum : uint32_t {
    DX_VS_STORE_READ,    // every entry is in the store
    DX_VS_STORE_FOREIGN, // sound, but of another format version, generator or device
    DX_VS_STORE_DAMAGED,
};
// Reads a whole file into an empty store, which stays empty unless every
// part of the file passed.
uint32_t IDxVsStoreParse(const uint8_t* data, size_t bytes, uint32_t fingerprint, uint32_t deviceTag,
                         DxVsStore* store);
// The file of a store.
void IDxVsStoreSerialize(const DxVsStore& store, uint32_t fingerprint, uint32_t deviceTag,
                         TArray<uint8_t>* file);

// Through the file layer. A missing file is an empty store; a damaged one
// is logged and leaves the store empty and dirty, so that it is rewritten.
void IDxVsStoreLoad(DxVsStore* store, const char16_t path[], uint32_t deviceTag);
// Replaces the file whole (a crash leaves the old file or the new one); a
// failure is logged. False when it failed.
bool IDxVsStoreSave(const DxVsStore& store, const char16_t path[], uint32_t deviceTag);

DxVsStoreEntry* IDxVsStoreFind(const DxVsStore* store, uint32_t state, uint32_t format, uint32_t texGenCount,
                               const uint32_t texGen[], uint32_t maxBones);
// Adds a program (nothing once the store is full) and marks the store dirty.
void IDxVsStoreAdd(DxVsStore* store, uint32_t state, uint32_t format, uint32_t texGenCount,
                   const uint32_t texGen[], uint32_t maxBones, const TArray<uint32_t>& tokens,
                   const DxConstMap& constMap);
// Drops a program the device no longer takes and marks the store dirty.
void IDxVsStoreRemove(DxVsStore* store, DxVsStoreEntry* entry);
