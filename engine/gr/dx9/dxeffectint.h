// A material's precompiled Direct3D 9 effect (its "DX9S" chunk) as the
// driver reads it: samplers with their state blocks, shader token streams
// with their named constants, and techniques of passes.
//
// The chunk comes from the material file as it lies in memory. It is checked
// once, completely, before anything uses it: every count, every self-relative
// offset, every array, token stream and name must lie inside the chunk, so
// the view that comes out can be used without further bounds checks. Data
// that fail are refused as a whole and logged with the material's driver id.
#pragma once

#include "engine/gr/dx9/dxint.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// Chunk identifiers, the four letters as a little-endian word.
constexpr uint32_t AMAT_DATA_CHUNK_EFFECT = 0x53395844;    // "DX9S"
constexpr uint32_t AMAT_DATA_CHUNK_SHADER = 0x44414853;    // "SHAD"
constexpr uint32_t AMAT_DATA_CHUNK_TECHNIQUE = 0x48434554; // "TECH"
constexpr uint32_t AMAT_DATA_CHUNK_PASS = 0x53534150;      // "PASS"

// The last token of every shader stream.
constexpr uint32_t DX_SHADER_END_TOKEN = 0x0000FFFF;
// The high half of a version token.
constexpr uint32_t DX_SHADER_PIXEL_VERSION = 0xFFFF0000;
constexpr uint32_t DX_SHADER_VERTEX_VERSION = 0xFFFE0000;

// Texture-transform slots of a pass.
constexpr uint32_t DX_EFFECT_MAX_TEXCOORDS = 7;
// Words of a sampler-state block (mask, one value per state) and of a
// render-state block (two masks, one value per state) at most.
constexpr uint32_t DX_EFFECT_SAMPLER_BLOCK_WORDS = 1 + 32;
constexpr uint32_t DX_EFFECT_RENDER_BLOCK_WORDS = 2 + 64;
// Limits on what one effect may list. Real effects hold a handful of each;
// the limits keep the work of checking a hostile chunk linear in its size,
// since lists may name the same record any number of times.
constexpr uint32_t DX_EFFECT_MAX_SAMPLERS = 256;
constexpr uint32_t DX_EFFECT_MAX_SHADERS = 256;
constexpr uint32_t DX_EFFECT_MAX_CONSTANTS = 256; // named constants of one shader
constexpr uint32_t DX_EFFECT_MAX_TECHNIQUES = 16;
constexpr uint32_t DX_EFFECT_MAX_PASSES = 16;      // passes of one technique
constexpr uint32_t DX_EFFECT_MAX_NAME_BYTES = 256; // a name with its terminator

// Indices that name nothing.
constexpr uint32_t DX_EFFECT_NONE = 0xFFFFFFFF;

struct DxEffectSampler {
    uint32_t stage;                                // the texture slot the draw code binds for it
    uint32_t blockWords;                           // 0 when the sampler names no states
    uint32_t block[DX_EFFECT_SAMPLER_BLOCK_WORDS]; // mask, then one value per set bit, lowest first
};

struct DxEffectConstant {
    uint32_t reg;     // first constant register
    uint32_t count;   // registers, at least 1
    const char* name; // inside the chunk, terminated inside it
};

struct DxEffectShader {
    // The "SHAD" chunk whole (head included): what the shader data store
    // copies and compares, and the only bytes the fields below lie in.
    const uint8_t* record;
    uint32_t recordBytes;
    const uint8_t* tokens; // tokenCount little-endian tokens: version first, end token last
    uint32_t tokenCount;
    uint32_t version; // the version token
    bool isPixelShader;
    uint32_t firstConstant; // into DxEffect::constants
    uint32_t constantCount;
};

struct DxEffectPass {
    uint32_t renderWords;                               // 0 when the pass names no render states
    uint32_t renderBlock[DX_EFFECT_RENDER_BLOCK_WORDS]; // two masks, then the values of the first's bits,
                                                        // then the second's
    uint32_t samplerCount;
    uint32_t samplers[SHADER_MAX_STAGES]; // indices into DxEffect::samplers
    uint32_t pixelShader;                 // a pixel shader of DxEffect::shaders
    uint32_t vertexShader;                // a vertex shader of DxEffect::shaders, or DX_EFFECT_NONE
    uint32_t texCoordCount;
    uint32_t texCoords[DX_EFFECT_MAX_TEXCOORDS];     // bit 0x100: projected
    uint32_t texTransforms[DX_EFFECT_MAX_TEXCOORDS]; // -1, or a material transform index (low byte) | 0x100
    uint32_t stateBits;                              // word 11: for the vertex-shader key
    uint32_t flags; // word 12: cull mode and fog colour bits, and the draw code's
};

struct DxEffectTechnique {
    const char* name;   // inside the chunk, terminated inside it
    uint16_t psVersion; // highest pixel-shader version its passes use, major << 8 | minor
    uint16_t vsVersion; // the same for vertex shaders, 0 for none
    uint32_t firstPass; // into DxEffect::passes
    uint32_t passCount;
};

// The checked view of one chunk. Names and token streams point into the
// chunk, which must outlive the view.
struct DxEffect {
    TArray<DxEffectSampler> samplers{8};
    TArray<DxEffectShader> shaders{8};
    TArray<DxEffectConstant> constants{16};
    TArray<DxEffectTechnique> techniques{4};
    TArray<DxEffectPass> passes{4};
};

// Reads the chunk (its head at chunk, chunkBytes readable from there) into
// effect. Null data give false quietly; data that fail the check give false,
// log "Invalid shader data for %u." with the material id and leave the
// effect empty.
bool IDxEffectRead(const uint8_t* chunk, uint32_t chunkBytes, uint32_t materialId, DxEffect* effect);

// The technique to draw with for the device's pixel- and vertex-shader
// versions (the low half of a version token counts) and the shader detail
// level: the first the device can run whose name's level fits, else the last
// one the device can run; DX_EFFECT_NONE at level 0 or when none can run.
uint32_t IDxEffectChooseTechnique(const DxEffect& effect, uint32_t psVersion, uint32_t vsVersion,
                                  uint32_t detailLevel, uint32_t materialId);

// Token i of a shader's stream.
uint32_t IDxEffectShaderGetToken(const DxEffectShader& shader, uint32_t index);
