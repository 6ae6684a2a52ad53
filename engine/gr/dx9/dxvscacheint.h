// The vertex shader cache and the shader data store of a device context.
//
// The cache holds one Direct3D vertex shader per vertex-shader key: either
// generated from the key (light counts, haze mode, lighting style, vertex
// format, texture-coordinate words) or made from a precompiled vertex
// program. Keys whose program the device refuses are lowered (fewer lights,
// then plain haze) until one is accepted; the entry keeps the key it was
// asked for, so the lowering happens once.
//
// The shader data store holds the precompiled pixel and vertex programs of
// material shader data, registered by content: identical programs of
// different materials share one id, one Direct3D shader and one constant map.
//
// Generated programs are also kept on disk between runs (the store file), so
// that a restart creates them without generating or lowering again. The file
// is checked whole before anything in it is used; a damaged, foreign or
// outdated file is discarded and rewritten from what this run generates.
#pragma once

#include "engine/gr/dx9/dxvsgenint.h"

#include "base/rtl/core/array.h"

#include <cstdint>

class IDxDevice;
class IDxPixelShader;
class IDxVertexShader;

struct DxVsCache;

// A constant map: which constant sits in which register (DxConstMapEntry),
// sorted by constant index for programs, in order of first use for
// generated shaders.
using DxConstMap = TArray<DxConstMapEntry>;

// The program id of a generated vertex shader.
constexpr uint32_t DX_VS_GENERATED = 0xFFFFFFFF;

// The store file's name in the user's cache folder.
constexpr char16_t DX_VS_STORE_FILE[] = u"ShaderCache.dat";

// storePath: the store file, or null to keep nothing on disk. deviceTag
// names the adapter: a store written for another one is not used, since
// keys lowered for one adapter may be taken whole by another.
DxVsCache* IDxVsCacheCreate(IDxDevice* device, const char16_t storePath[], uint32_t deviceTag = 0);
// Writes the store file when it changed (programs it lacked were generated,
// or a damaged or foreign file was dropped), then releases every shader and
// program.
void IDxVsCacheDestroy(DxVsCache* cache);

// The vertex shader of a key and its constant map (valid while the entry
// lives). vertexProgram is a shader data id or DX_VS_GENERATED; for a
// program the other key words are ignored. Null when even the lowest
// lowering of a generated key is refused, or the device refuses the
// program.
IDxVertexShader* IDxVsCacheGet(DxVsCache* cache, const DxConstMap** constMap, uint32_t vertexProgram,
                               uint32_t state, uint32_t format, uint32_t texGenCount, const uint32_t texGen[],
                               uint32_t maxBones);

// Registers a program record (a "SHAD" chunk whole, recordBytes long,
// already checked) and adds a reference; the record is copied.
uint32_t IDxShaderDataRegister(DxVsCache* cache, const uint8_t* record, uint32_t recordBytes);
// Drops a reference; the last one frees the id (reused most recently freed
// first) and, for a vertex program, every cache entry made from it.
void IDxShaderDataRelease(DxVsCache* cache, uint32_t id);
// The pixel shader of a registered pixel program, made on first use, and
// its constant map (sorted by constant index). Null when the device
// refuses the program (programs come from material files).
IDxPixelShader* IDxShaderDataGetPixelShader(DxVsCache* cache, const DxConstMap** constMap, uint32_t id);

// What a cache did so far, for diagnostics and tests.
struct DxVsCacheStats {
    uint32_t entries;      // vertex-shader keys held
    uint32_t generations;  // programs generated (a lowered key counts each try)
    uint32_t storeEntries; // generated programs the store file will hold
    uint32_t storeHits;    // keys made from the store file without generating
    bool storeDirty;       // the store file is rewritten when the cache goes
};
void IDxVsCacheGetStats(const DxVsCache* cache, DxVsCacheStats* stats);
