// A material's precompiled effect over arbitrary bytes: the read either
// refuses the chunk and leaves the view empty, or gives a view whose every
// name and token stream lies inside the bytes, names terminated there, every
// index naming what it should; and the technique choice over it picks a
// technique that exists.

#include "engine/gr/dx9/dxeffectint.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The entry point hands the bytes to IDxEffectRead once; a refused read ends there, while an
// accepted one goes through CheckEffect before IDxEffectChooseTechnique runs over the same view.
// CheckEffect uses Inside for ranges and CheckName for strings, and tests indices against the
// tables they point into. Pointers in the view are compared with the input buffer itself, so they
// must point into it, not into a copy.
bool Inside(const uint8_t* data, size_t size, const void* p, uint64_t bytes) {
    const uint8_t* q = (const uint8_t*)p;
    // Testing bytes <= size first keeps size - bytes from wrapping; with size 10 and bytes 4, the
    // last offset allowed is 6.
    return q >= data && bytes <= size && (uint64_t)(q - data) <= size - bytes;
}

void CheckName(const uint8_t* data, size_t size, const char* name) {
    ASSERT(Inside(data, size, name, 1));
    ASSERT(memchr(name, 0, size - (size_t)((const uint8_t*)name - data)));
}

void CheckEffect(const uint8_t* data, size_t size, const DxEffect& effect) {
    for (const DxEffectSampler& sampler : effect.samplers)
        ASSERT(sampler.blockWords <= DX_EFFECT_SAMPLER_BLOCK_WORDS);
    for (const DxEffectShader& shader : effect.shaders) {
        ASSERT(Inside(data, size, shader.record, shader.recordBytes));
        // Tokens must fit the shader's own record, not just the chunk. The product is 64-bit, as a
        // count of 0x40000000 would give 0 bytes in 32.
        ASSERT(Inside(shader.record, shader.recordBytes, shader.tokens, 4 * (uint64_t)shader.tokenCount));
        // The version and the end token need a word each, and tokenCount - 1 below cannot wrap.
        ASSERT(shader.tokenCount >= 2);
        ASSERT(IDxEffectShaderGetToken(shader, 0) == shader.version);
        ASSERT(IDxEffectShaderGetToken(shader, shader.tokenCount - 1) == DX_SHADER_END_TOKEN);
        ASSERT((uint64_t)shader.firstConstant + shader.constantCount <= effect.constants.Count());
        for (uint32_t k = 0; k < shader.constantCount; ++k) {
            const DxEffectConstant& constant = effect.constants[shader.firstConstant + k];
            ASSERT(constant.count >= 1);
            CheckName(shader.record, shader.recordBytes, constant.name);
        }
    }
    for (const DxEffectTechnique& technique : effect.techniques) {
        CheckName(data, size, technique.name);
        ASSERT((uint64_t)technique.firstPass + technique.passCount <= effect.passes.Count());
    }
    for (const DxEffectPass& pass : effect.passes) {
        ASSERT(pass.renderWords <= DX_EFFECT_RENDER_BLOCK_WORDS);
        ASSERT(pass.samplerCount <= SHADER_MAX_STAGES && pass.texCoordCount <= DX_EFFECT_MAX_TEXCOORDS);
        // The count is bounded above before it indexes pass.samplers.
        for (uint32_t i = 0; i < pass.samplerCount; ++i)
            ASSERT(pass.samplers[i] < effect.samplers.Count());
        // A pass must have a pixel shader, while its vertex shader may be DX_EFFECT_NONE.
        ASSERT(pass.pixelShader < effect.shaders.Count() && effect.shaders[pass.pixelShader].isPixelShader);
        ASSERT(pass.vertexShader == DX_EFFECT_NONE || (pass.vertexShader < effect.shaders.Count() &&
                                                       !effect.shaders[pass.vertexShader].isPixelShader));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes a 32-bit size, so a larger one would be cut short by the cast.
    if (size > 0xFFFFFFFF)
        return 0;
    DxEffect effect;
    const bool valid = IDxEffectRead(data, (uint32_t)size, 1, &effect);
    if (!valid) {
        ASSERT(!effect.samplers.Count() && !effect.shaders.Count() && !effect.constants.Count() &&
               !effect.techniques.Count() && !effect.passes.Count());
        return 0;
    }
    CheckEffect(data, size, effect);
    const uint32_t versions[] = {0, 0xFFFF0101, 0xFFFF0104, 0xFFFF0200};
    for (uint32_t level = 0; level < 4; ++level) {
        for (uint32_t ps : versions) {
            const uint32_t chosen = IDxEffectChooseTechnique(effect, ps, 0xFFFE0101, level, 1);
            ASSERT(chosen == DX_EFFECT_NONE || chosen < effect.techniques.Count());
            // Level 0 must choose no technique, whatever the pixel shader version.
            ASSERT(level || chosen == DX_EFFECT_NONE);
        }
    }
    return 0;
}
