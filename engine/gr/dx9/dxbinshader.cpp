// Precompiled material shaders: a material file's effect for this driver
// (its "DX9S" chunk), one technique of it chosen by the device's shader
// versions and the shader detail setting, and the technique's passes turned
// once into records that drawing only applies.
//
// The effect reader checks the chunk whole before anything here uses it;
// data it refuses leave the shader without passes, and the material draws
// with a fixed-function stage shader instead. The records copy what they
// need from the effect, and the shader data store copies the programs, so
// nothing here reads the material's data once the shader is built.
//
// A pass binds at most SHADER_MAX_STAGES samplers, the samplers whose
// states the context caches. Data that name more in a pass are refused by
// the reader with the rest of the effect: no pass is built from part of
// its samplers, which would draw with textures missing.

#include "engine/gr/dx9/dxeffectint.h"
#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <iterator>

namespace {

// Material flags the passes read: cull modes that override the passes',
// and vertex colours that come out halved (the key's DX_VSKEY_HALVED).
enum : uint32_t {
    DX_BINARY_CULL_CCW = 0x4,
    DX_BINARY_CULL_CW = 0x8,
    DX_BINARY_CULL_NONE = 0x10,
    DX_BINARY_HALVED = 0x1000,
};
constexpr uint32_t DX_STATE_HALVED = DX_VSKEY_HALVED >> 8;

// Pass flags of the effect: the cull mode without a material one, and the
// fog colour (black where the pass adds to the frame, grey or white where
// it multiplies it, else the scene's). The draw code gets the whole word.
enum : uint32_t {
    DX_BINARY_PASS_CULL_CCW = 0x1,
    DX_BINARY_PASS_CULL_CW = 0x2,
    DX_BINARY_PASS_FOG_BLACK = 0x80,
    DX_BINARY_PASS_FOG_GREY = 0x100,
    DX_BINARY_PASS_FOG_WHITE = 0x200,
    DX_BINARY_PASS_FOG = DX_BINARY_PASS_FOG_BLACK | DX_BINARY_PASS_FOG_GREY | DX_BINARY_PASS_FOG_WHITE,
};
constexpr uint32_t DX_FOG_GREY_ARGB = 0xFF7F7F7F;
constexpr uint32_t DX_FOG_WHITE_ARGB = 0xFFFFFFFF;

// A texture-transform word of a pass: a material transform index in the
// low byte, and projective division.
constexpr uint32_t DX_TRANSFORM_INDEX_MASK = 0xFF;
constexpr uint32_t DX_TRANSFORM_PROJECTIVE = 0x100;

// The stage block a sampler whose coordinates are projected gets.
constexpr uint32_t DX_PROJECTED_STAGE[] = {1u << DXTSS_TEXTURETRANSFORMFLAGS, DXTTFF_PROJECTED};
constexpr uint32_t DX_EMPTY_STAGE[] = {0};
constexpr uint32_t DX_EMPTY_SAMPLER[] = {0};
constexpr uint32_t DX_EMPTY_RENDER[] = {0, 0};

// One pass of the chosen technique, ready to apply.
struct DxBinaryPass {
    DxEffectPass effect; // the pass as the effect gives it
    // The pass's render states with its cull mode: one block, so that the
    // cull mode is not returned to its default and set again at every pass.
    uint32_t renderWords;
    uint32_t renderBlock[DX_EFFECT_RENDER_BLOCK_WORDS];
    uint32_t pixelProgram;  // shader data id
    uint32_t vertexProgram; // shader data id, DX_VS_GENERATED for none
    uint32_t stateBits;     // for the vertex-shader key
    uint32_t textureSlots[SHADER_MAX_STAGES];
    uint32_t transforms[DX_EFFECT_MAX_TEXCOORDS]; // DDI_INVALID_ID, or a transform | DX_TRANSFORM_PROJECTIVE
    uint32_t samplerWords[SHADER_MAX_STAGES];
    uint32_t samplerBlocks[SHADER_MAX_STAGES][DX_EFFECT_SAMPLER_BLOCK_WORDS];
};

// What the layer holds for a material besides its effect.
struct DxBinaryMaterial {
    uint32_t flags;
    uint32_t transformCount;
    const uint32_t* transforms; // material transform index per slot
};

// A block's states by number (MASKS mask words, then one value per named
// state), to be changed and written back.
template <uint32_t MASKS>
struct DxBlockStates {
    static constexpr uint32_t STATES = 32 * MASKS;
    uint32_t mask[MASKS] = {};
    uint32_t value[STATES] = {};

    explicit DxBlockStates(const uint32_t block[]) {
        for (uint32_t m = 0; m < MASKS; ++m)
            mask[m] = block[m];
        const uint32_t* next = block + MASKS;
        for (uint32_t state = 0; state < STATES; ++state) {
            if (Names(state))
                value[state] = *next++;
        }
    }
    bool Names(uint32_t state) const { return (mask[state / 32] >> state % 32) & 1; }
    void Set(uint32_t state, uint32_t newValue) {
        mask[state / 32] |= 1u << state % 32;
        value[state] = newValue;
    }
    void Unname(uint32_t state) { mask[state / 32] &= ~(1u << state % 32); }
    // The block's word count.
    uint32_t Write(uint32_t block[MASKS + STATES]) const {
        uint32_t words = 0;
        for (uint32_t m = 0; m < MASKS; ++m)
            block[words++] = mask[m];
        for (uint32_t state = 0; state < STATES; ++state) {
            if (Names(state))
                block[words++] = value[state];
        }
        return words;
    }
};
using DxSamplerStates = DxBlockStates<1>;
using DxRenderStates = DxBlockStates<SHADER_RS_MASKS>;
static_assert(1 + SHADER_SAMPLER_STATE_COUNT == DX_EFFECT_SAMPLER_BLOCK_WORDS);
static_assert(SHADER_RS_MASKS + SHADER_RS_COUNT == DX_EFFECT_RENDER_BLOCK_WORDS);

// The anisotropy samplers are raised to: the largest the device reports
// while the texture-filter setting asks for anisotropic filtering, else 0.
uint32_t IUpgradeAnisotropy(const DxContext* context) {
    if (IDxShaderGetMetric(context, GR_METRIC_TEXTURE_FILTER) != 1)
        return 0;
    return IDxShaderMaxAnisotropy((uint32_t)IDxShaderGetMetric(context, GR_METRIC_CAPS));
}

// A block that asks for point sampling, no mip filtering or more
// anisotropy than the device has was made for its look (pixel art, lookup
// tables): it is left alone, and so are the samplers after it.
bool IKeepsFiltering(const DxSamplerStates& states, uint32_t maxAnisotropy) {
    return (states.Names(DXSAMP_MINFILTER) && states.value[DXSAMP_MINFILTER] == DXTEXF_POINT) ||
           (states.Names(DXSAMP_MIPFILTER) && states.value[DXSAMP_MIPFILTER] <= DXTEXF_POINT) ||
           (states.Names(DXSAMP_MAXANISOTROPY) && states.value[DXSAMP_MAXANISOTROPY] > maxAnisotropy);
}

void IBuildSamplers(const DxEffect& effect, uint32_t maxAnisotropy, DxBinaryPass* pass) {
    bool upgrading = maxAnisotropy != 0;
    for (uint32_t i = 0; i < pass->effect.samplerCount; ++i) {
        const DxEffectSampler& sampler = effect.samplers[pass->effect.samplers[i]];
        pass->textureSlots[i] = sampler.stage;
        DxSamplerStates states(sampler.blockWords ? sampler.block : DX_EMPTY_SAMPLER);
        if (upgrading && IKeepsFiltering(states, maxAnisotropy)) {
            upgrading = false;
        } else if (upgrading) {
            states.Set(DXSAMP_MINFILTER, DXTEXF_ANISOTROPIC);
            states.Set(DXSAMP_MIPFILTER, DXTEXF_LINEAR);
            states.Set(DXSAMP_MAXANISOTROPY, maxAnisotropy);
        }
        pass->samplerWords[i] = states.Write(pass->samplerBlocks[i]);
    }
}

uint32_t ICullMode(uint32_t materialFlags, uint32_t passFlags) {
    if (materialFlags & DX_BINARY_CULL_CCW)
        return DXCULL_CCW;
    if (materialFlags & DX_BINARY_CULL_CW)
        return DXCULL_CW;
    if (materialFlags & DX_BINARY_CULL_NONE)
        return DXCULL_NONE;
    if (passFlags & DX_BINARY_PASS_CULL_CCW)
        return DXCULL_CCW;
    if (passFlags & DX_BINARY_PASS_CULL_CW)
        return DXCULL_CW;
    return DXCULL_NONE;
}

// A pass's transform slot through the material's transform table. A slot
// the table does not reach has no transform, projective or not.
uint32_t ITransform(const DxBinaryMaterial& material, uint32_t passWord) {
    if (passWord == DDI_INVALID_ID)
        return DDI_INVALID_ID;
    const uint32_t index = passWord & DX_TRANSFORM_INDEX_MASK;
    if (index >= material.transformCount || material.transforms[index] == DDI_INVALID_ID)
        return DDI_INVALID_ID;
    return material.transforms[index] | (passWord & DX_TRANSFORM_PROJECTIVE);
}

uint32_t IFogColor(const DxContext* context, uint32_t passFlags) {
    if (!(passFlags & DX_BINARY_PASS_FOG))
        return context->fog.colorArgb;
    if (passFlags & DX_BINARY_PASS_FOG_BLACK)
        return 0;
    if (passFlags & DX_BINARY_PASS_FOG_GREY)
        return DX_FOG_GREY_ARGB;
    return DX_FOG_WHITE_ARGB;
}

class DxBinaryShader final : public DxShader {
public:
    DxBinaryShader(DxContext* context, uint32_t shaderId);
    ~DxBinaryShader() override;

    bool ApplyPass(uint32_t pass, DxPassBinding* binding) override;
    uint32_t GetPassCount() const override { return m_passes.Count(); }
    void GetPassVertexInfo(uint32_t pass, uint32_t* vertexProgram, uint32_t* stateBits,
                           uint32_t* texCoordCount, const uint32_t** texCoords) const override;
    bool IsValid() const override { return m_technique != DX_EFFECT_NONE; }

private:
    void BuildPasses(const DxEffect& effect, const DxBinaryMaterial& material);
    bool ProgramsAreUsable() const;
    void ReleasePasses();
    void BuildPass(const DxEffect& effect, const DxBinaryMaterial& material, const DxEffectPass& source,
                   uint32_t maxAnisotropy, DxBinaryPass* pass);

    uint32_t m_technique = DX_EFFECT_NONE;
    TArray<DxBinaryPass> m_passes{1};
};

DxBinaryShader::DxBinaryShader(DxContext* context, uint32_t shaderId) : DxShader(context, shaderId) {
    const DdiCallbacks& calls = IDxCallbacks();
    // Programs go to the device's shader data store; between a device's
    // release and its next state initialisation there is none, and the
    // material draws with its stage shader.
    if (!calls.materialGetBinaryShader || !context->shaders.vsCache)
        return;
    DxBinaryMaterial material = {};
    uint32_t chunkBytes = 0;
    const uint8_t* const chunk =
        calls.materialGetBinaryShader(shaderId, AMAT_DATA_CHUNK_EFFECT, &material.flags,
                                      &material.transformCount, &material.transforms, &chunkBytes);
    DxEffect effect;
    if (!IDxEffectRead(chunk, chunkBytes, shaderId, &effect))
        return;
    m_technique = IDxEffectChooseTechnique(effect, context->desc.psVersion, context->desc.vsVersion,
                                           context->shaderQuality, shaderId);
    if (m_technique != DX_EFFECT_NONE)
        BuildPasses(effect, material);
    if (m_passes.Count() && !ProgramsAreUsable()) {
        LogPrintA(2, "Invalid shader data for %u.", shaderId);
        ReleasePasses();
    }
    if (m_passes.Count()) {
        if (calls.idReference)
            calls.idReference(context->deviceIndex, DDI_ID_MATERIAL, shaderId);
    } else {
        m_technique = DX_EFFECT_NONE;
    }
}

DxBinaryShader::~DxBinaryShader() {
    // The pixel shaders may go with the last material that uses them: the
    // device must not draw on with one, nor a shader made later at the same
    // address be taken for the current one.
    DxContext* const context = m_context;
    if (m_passes.Count() && context->shaders.pixelShader) {
        context->shaders.pixelShader = nullptr;
        if (context->device)
            DX_CHECK(context->device->SetPixelShader(nullptr));
    }
    ReleasePasses();
}

void DxBinaryShader::ReleasePasses() {
    for (const DxBinaryPass& pass : m_passes) {
        ASSERT(m_context->shaders.vsCache);
        IDxShaderDataRelease(m_context->shaders.vsCache, pass.pixelProgram);
        if (pass.vertexProgram != DX_VS_GENERATED)
            IDxShaderDataRelease(m_context->shaders.vsCache, pass.vertexProgram);
    }
    m_passes.Clear();
}

// The programs come from the material file, and the device may refuse
// them: such a technique cannot draw, and the material falls back to its
// stages. Making the shaders now also keeps the first draw from paying.
bool DxBinaryShader::ProgramsAreUsable() const {
    DxVsCache* const cache = m_context->shaders.vsCache;
    for (const DxBinaryPass& pass : m_passes) {
        if (!IDxShaderDataGetPixelShader(cache, nullptr, pass.pixelProgram))
            return false;
        const DxConstMap* map = nullptr;
        if (pass.vertexProgram != DX_VS_GENERATED &&
            !IDxVsCacheGet(cache, &map, pass.vertexProgram, 0, 0, 0, nullptr, m_context->maxBones))
            return false;
    }
    return true;
}

void DxBinaryShader::BuildPasses(const DxEffect& effect, const DxBinaryMaterial& material) {
    const DxEffectTechnique& technique = effect.techniques[m_technique];
    const uint32_t maxAnisotropy = IUpgradeAnisotropy(m_context);
    m_passes.SetCountExact(technique.passCount);
    m_passes.Zero(0, technique.passCount);
    for (uint32_t p = 0; p < technique.passCount; ++p)
        BuildPass(effect, material, effect.passes[technique.firstPass + p], maxAnisotropy, &m_passes[p]);
}

void DxBinaryShader::BuildPass(const DxEffect& effect, const DxBinaryMaterial& material,
                               const DxEffectPass& source, uint32_t maxAnisotropy, DxBinaryPass* pass) {
    pass->effect = source;
    DxRenderStates render(source.renderWords ? source.renderBlock : DX_EMPTY_RENDER);
    // At its default the cull mode goes unnamed, as in the stage shaders:
    // the block then sends it only when the device holds another.
    const uint32_t cullMode = ICullMode(material.flags, source.flags);
    if (cullMode == IDxStateRsDefault(DXRS_CULLMODE))
        render.Unname(DXRS_CULLMODE);
    else
        render.Set(DXRS_CULLMODE, cullMode);
    pass->renderWords = render.Write(pass->renderBlock);
    for (uint32_t i = 0; i < source.texCoordCount; ++i) {
        pass->transforms[i] = ITransform(material, source.texTransforms[i]);
        // A bound transform is loaded at each draw, as the stage shaders'
        // passes have theirs.
        if (pass->transforms[i] != DDI_INVALID_ID)
            pass->effect.flags |= DX_PASS_TEXTURE_TRANSFORM;
    }
    ASSERT(source.pixelShader < effect.shaders.Count());
    const DxEffectShader& pixel = effect.shaders[source.pixelShader];
    pass->pixelProgram = IDxShaderDataRegister(m_context->shaders.vsCache, pixel.record, pixel.recordBytes);
    pass->vertexProgram = DX_VS_GENERATED;
    if (source.vertexShader != DX_EFFECT_NONE) {
        const DxEffectShader& vertex = effect.shaders[source.vertexShader];
        pass->vertexProgram =
            IDxShaderDataRegister(m_context->shaders.vsCache, vertex.record, vertex.recordBytes);
    }
    pass->stateBits = source.stateBits | (material.flags & DX_BINARY_HALVED ? DX_STATE_HALVED : 0);
    IBuildSamplers(effect, maxAnisotropy, pass);
}

bool DxBinaryShader::ApplyPass(uint32_t passIndex, DxPassBinding* binding) {
    if (passIndex >= m_passes.Count())
        return false;
    ASSERT(m_technique != DX_EFFECT_NONE);
    const DxBinaryPass& pass = m_passes[passIndex];
    const DxEffectPass& effect = pass.effect;
    DxContext* const context = m_context;
    binding->samplerCount = effect.samplerCount;
    binding->textureSlots = pass.textureSlots;
    binding->texCoordCount = effect.texCoordCount;
    binding->texCoords = effect.texCoords;
    binding->transforms = pass.transforms;
    binding->passFlags = effect.flags;

    IDxStateApplyRender(context, pass.renderWords, pass.renderBlock);
    for (uint32_t i = 0; i < effect.samplerCount; ++i) {
        const bool projected = i < effect.texCoordCount && effect.texCoords[i] != DX_TEXGEN_NONE &&
                               (effect.texCoords[i] & DX_TEXGEN_PROJECTED);
        if (projected)
            IDxStateApplyStage(context, i, std::size(DX_PROJECTED_STAGE), DX_PROJECTED_STAGE);
        else
            IDxStateApplyStage(context, i, std::size(DX_EMPTY_STAGE), DX_EMPTY_STAGE);
    }
    for (uint32_t i = 0; i < effect.samplerCount; ++i)
        IDxStateApplySampler(context, i, pass.samplerWords[i], pass.samplerBlocks[i]);

    ASSERT(context->shaders.vsCache);
    const DxConstMap* constantMap = nullptr;
    IDxPixelShader* const shader =
        IDxShaderDataGetPixelShader(context->shaders.vsCache, &constantMap, pass.pixelProgram);
    if (shader != context->shaders.pixelShader) {
        context->shaders.pixelShader = shader;
        DX_CHECK(context->device->SetPixelShader(shader));
    }
    binding->constantMap = constantMap;
    if (context->fog.enabled)
        IDxStateSetRender(context, DXRS_FOGCOLOR, IFogColor(context, effect.flags));
    return true;
}

void DxBinaryShader::GetPassVertexInfo(uint32_t passIndex, uint32_t* vertexProgram, uint32_t* stateBits,
                                       uint32_t* texCoordCount, const uint32_t** texCoords) const {
    ASSERT(passIndex < m_passes.Count());
    ASSERT(m_technique != DX_EFFECT_NONE);
    const DxBinaryPass& pass = m_passes[passIndex];
    *vertexProgram = pass.vertexProgram;
    *stateBits = pass.stateBits;
    *texCoordCount = pass.effect.texCoordCount;
    *texCoords = pass.effect.texCoords;
}

} // namespace

void IDxBinaryShaderCreate(DxContext* context, uint32_t shaderId) {
    new DxBinaryShader(context, shaderId);
}
