// Fixed-function stage shaders: a material's passes of stage records, as
// the layer plans them, turned once into flat streams of words that
// drawing only applies.
//
// A pass of n records (n - 1 texture stages and the closing record) is
// stored as:
//   0             blend mode (the closing record's colour operation)
//   1             pass flags (DX_PASS_...)
//   2             state bits of the vertex shader key
//   3 .. 3+n-1    texture-coordinate word per record
//   3+n ..        texture layer per record (DDI_INVALID_ID none)
//   3+2n ..       texture-transform word per record (DDI_INVALID_ID none)
//   then per texture stage its stage block and sampler block, then two
//   empty blocks that end the stage chain and the render-state block.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <bit>
#include <cstring>

namespace {

// A layer texture operation as the fixed-function stages do it; DXTOP_DISABLE
// marks one they cannot do.
struct DxStageOp {
    uint32_t op;
    bool swap;       // the layer's arguments go in the other order
    bool complement; // argument A is complemented unless the layer asks otherwise
};

constexpr DxStageOp DX_STAGE_OPS[GR_TEXOPS] = {
    {DXTOP_SELECTARG1, false, false},       {DXTOP_DISABLE, false, false},
    {DXTOP_DISABLE, false, false},          {DXTOP_ADD, false, false},
    {DXTOP_DISABLE, false, false},          {DXTOP_MODULATEALPHA_ADDCOLOR, false, false},
    {DXTOP_ADDSMOOTH, false, false},        {DXTOP_BLENDTEXTUREALPHA, false, false},
    {DXTOP_DISABLE, false, false},          {DXTOP_DISABLE, false, false},
    {DXTOP_DISABLE, false, false},          {DXTOP_BLENDTEXTUREALPHAPM, false, false},
    {DXTOP_DISABLE, false, false},          {DXTOP_MODULATE, false, false},
    {DXTOP_MODULATE2X, false, false},       {DXTOP_MODULATE, false, true},
    {DXTOP_SELECTARG2, false, false},       {DXTOP_DISABLE, false, false},
    {DXTOP_DISABLE, false, false},          {DXTOP_MODULATEALPHA_ADDCOLOR, true, false},
    {DXTOP_DISABLE, false, false},          {DXTOP_BLENDCURRENTALPHA, false, false},
    {DXTOP_BLENDCURRENTALPHA, true, false}, {DXTOP_BUMPENVMAP, false, false},
};

// A frame blend mode's factors and whether it tests alpha.
struct DxBlendMode {
    uint32_t src;
    uint32_t dest;
    bool alphaTest;
};

constexpr DxBlendMode DX_BLEND_MODES[GR_TEXOPS] = {
    {DXBLEND_ONE, DXBLEND_ZERO, false},
    {DXBLEND_ONE, DXBLEND_ZERO, true},
    {DXBLEND_ONE, DXBLEND_ZERO, true},
    {DXBLEND_ONE, DXBLEND_ONE, false},
    {DXBLEND_SRCALPHA, DXBLEND_ONE, true},
    {DXBLEND_ONE, DXBLEND_SRCALPHA, true},
    {DXBLEND_ONE, DXBLEND_INVSRCCOLOR, false},
    {DXBLEND_SRCALPHA, DXBLEND_INVSRCALPHA, true},
    {DXBLEND_INVSRCALPHA, DXBLEND_SRCALPHA, true},
    {DXBLEND_SRCCOLOR, DXBLEND_INVSRCCOLOR, false},
    {DXBLEND_INVSRCCOLOR, DXBLEND_SRCCOLOR, false},
    {DXBLEND_ONE, DXBLEND_INVSRCALPHA, false},
    {DXBLEND_INVSRCALPHA, DXBLEND_ONE, true},
    {DXBLEND_DESTCOLOR, DXBLEND_ZERO, false},
    {DXBLEND_DESTCOLOR, DXBLEND_SRCCOLOR, false},
    {DXBLEND_ZERO, DXBLEND_INVSRCCOLOR, false},
    {DXBLEND_ZERO, DXBLEND_ONE, false},
    {DXBLEND_ONE, DXBLEND_ZERO, true},
    {DXBLEND_ONE, DXBLEND_ZERO, true},
    {DXBLEND_SRCALPHA, DXBLEND_ONE, true},
    {DXBLEND_ONE, DXBLEND_SRCALPHA, true},
    {DXBLEND_SRCALPHA, DXBLEND_INVSRCALPHA, true},
    {DXBLEND_INVSRCALPHA, DXBLEND_SRCALPHA, true},
    {DXBLEND_ZERO, DXBLEND_ZERO, false},
};

// The fog colour of a pass by its blend mode: fog must add nothing where a
// pass adds to the frame (black) and change nothing where it multiplies it
// (white, or mid grey for the doubling mode); other modes fog with the
// scene's colour.
struct DxBlendFog {
    bool scene; // the context's fog colour
    uint32_t argb;
};
constexpr DxBlendFog DX_FOG_SCENE = {true, 0};
constexpr DxBlendFog DX_FOG_BLACK = {false, 0x00000000};
constexpr DxBlendFog DX_FOG_WHITE = {false, 0xFFFFFFFF};
constexpr DxBlendFog DX_FOG_GREY = {false, 0xFF7F7F7F};
constexpr DxBlendFog DX_BLEND_FOG_COLORS[GR_TEXOPS] = {
    DX_FOG_SCENE, DX_FOG_SCENE, DX_FOG_SCENE, DX_FOG_BLACK, DX_FOG_BLACK, DX_FOG_BLACK,
    DX_FOG_BLACK, DX_FOG_SCENE, DX_FOG_SCENE, DX_FOG_BLACK, DX_FOG_WHITE, DX_FOG_BLACK,
    DX_FOG_BLACK, DX_FOG_WHITE, DX_FOG_GREY,  DX_FOG_BLACK, DX_FOG_SCENE, DX_FOG_SCENE,
    DX_FOG_SCENE, DX_FOG_BLACK, DX_FOG_BLACK, DX_FOG_SCENE, DX_FOG_SCENE, DX_FOG_SCENE,
};

// Argument selection bits of a stage record (argFlags).
enum : uint32_t {
    DX_ARG_COLOR_A_TEXTURE = 0x1,
    DX_ARG_ALPHA_A_TEXTURE = 0x2,
    DX_ARG_COLOR_A_TFACTOR = 0x4,
    DX_ARG_ALPHA_A_TFACTOR = 0x8,
    DX_ARG_COLOR_A_DIFFUSE = 0x10,
    DX_ARG_ALPHA_A_DIFFUSE = 0x20,
    DX_ARG_COLOR_A_COMPLEMENT = 0x40,
    DX_ARG_ALPHA_A_COMPLEMENT = 0x80,
    DX_ARG_COLOR_B_TFACTOR = 0x100,
    DX_ARG_ALPHA_B_TFACTOR = 0x200,
    DX_ARG_COLOR_B_DIFFUSE = 0x400,
    DX_ARG_ALPHA_B_DIFFUSE = 0x800,
    DX_ARG_COLOR_B_COMPLEMENT = 0x1000,
    DX_ARG_ALPHA_B_COMPLEMENT = 0x2000,
    DX_ARG_DIFFUSE = DX_ARG_COLOR_A_DIFFUSE | DX_ARG_ALPHA_A_DIFFUSE,
};

// Where one argument comes from, by its selection bits in priority order.
struct DxArgBits {
    uint32_t texture; // 0: argument B, which never takes the texture
    uint32_t diffuse;
    uint32_t factor;
    uint32_t complement;
};
constexpr DxArgBits DX_COLOR_A = {DX_ARG_COLOR_A_TEXTURE, DX_ARG_COLOR_A_DIFFUSE, DX_ARG_COLOR_A_TFACTOR,
                                  DX_ARG_COLOR_A_COMPLEMENT};
constexpr DxArgBits DX_COLOR_B = {0, DX_ARG_COLOR_B_DIFFUSE, DX_ARG_COLOR_B_TFACTOR,
                                  DX_ARG_COLOR_B_COMPLEMENT};
constexpr DxArgBits DX_ALPHA_A = {DX_ARG_ALPHA_A_TEXTURE, DX_ARG_ALPHA_A_DIFFUSE, DX_ARG_ALPHA_A_TFACTOR,
                                  DX_ARG_ALPHA_A_COMPLEMENT};
constexpr DxArgBits DX_ALPHA_B = {0, DX_ARG_ALPHA_B_DIFFUSE, DX_ARG_ALPHA_B_TFACTOR,
                                  DX_ARG_ALPHA_B_COMPLEMENT};

// Material (shader) flags the passes read.
enum : uint32_t {
    DX_SHADER_CULL_CCW = 0x4,
    DX_SHADER_CULL_CW = 0x8,
    DX_SHADER_NO_COLOR_WRITE = 0x1800020,
    DX_SHADER_ALPHA_WRITE_ONLY = 0x40,
    DX_SHADER_STENCIL_INCREMENT = 0x800000,
    DX_SHADER_STENCIL_DECREMENT = 0x1000000,
    DX_SHADER_STENCIL_TEST = 0x2000000,
    DX_SHADER_DEPTH_EQUAL = 0x44000000, // later passes draw over the first one's depth
};

// Texture flags with a meaning of their own in a stage record.
enum : uint32_t {
    DX_TEXFLAG_VERTEX_COLOR = GR_TEXFLAG_ARG_DIFFUSE_COLOR | GR_TEXFLAG_ARG_DIFFUSE_ALPHA,
    DX_TEXFLAG_PROJECTIVE_TRANSFORM = 0x800000,
};

// Texture-coordinate words: the vector (bits 0-3) and space (bits 4-7) the
// vertex shader computes, and how it treats them.
enum : uint32_t {
    DX_TEXCOORD_CAMERA_POSITION = 0x2C,
    DX_TEXCOORD_CAMERA_NORMAL = 0x2B,
    DX_TEXCOORD_CAMERA_REFLECTION = 0x2028,
    DX_TEXCOORD_PROJECTED = 0x100,
    DX_TEXCOORD_UNTRANSFORMED = 0x200,
    DX_TEXCOORD_TRANSFORM_2D = 0x8000,
    DX_TEXCOORD_TRANSFORM_3D = 0x10000,
};
constexpr uint32_t DX_TRANSFORM_PROJECTIVE = 0x100;
// The vertex shader key's state bit: the pass reads the vertex colour.
constexpr uint32_t DX_STATE_VERTEX_COLOR = 1;

// Alpha references of the tested blend modes.
constexpr uint32_t DX_ALPHAREF_OPAQUE = 0xC0;
constexpr uint32_t DX_ALPHAREF_HALF = 0x80;
constexpr uint32_t DX_ALPHAREF_ANY = 1;
constexpr uint32_t DX_LOD_BIAS_UP = 0x3F000000;   // +0.5f
constexpr uint32_t DX_LOD_BIAS_DOWN = 0xBF000000; // -0.5f

// The states a block names, by state number, before it is written.
template <uint32_t N>
struct DxBlockBuilder {
    uint32_t mask[N / 32] = {};
    uint32_t values[N] = {};

    void Set(uint32_t state, uint32_t value) {
        ASSERT(state < N);
        mask[state / 32] |= 1u << (state % 32);
        values[state] = value;
    }
    // Unnames every state that holds its default.
    template <class Default>
    void DropDefaults(Default defaultOf) {
        for (uint32_t state = 0; state < N; ++state) {
            const uint32_t bit = 1u << (state % 32);
            if ((mask[state / 32] & bit) && values[state] == defaultOf(state))
                mask[state / 32] &= ~bit;
        }
    }
    void Append(TArray<uint32_t>* stream) const {
        for (uint32_t word : mask)
            stream->Add(word);
        for (uint32_t state = 0; state < N; ++state) {
            if (mask[state / 32] & 1u << (state % 32))
                stream->Add(values[state]);
        }
    }
};

// The pass being built: what the stage blocks tell the closing record.
struct DxPassBuild {
    uint32_t stageLimit;
    int32_t filterMetric; // GR_METRIC_TEXTURE_FILTER, 0 when unset
    bool opaqueReference; // the alpha test wants 0xC0
};

uint32_t IStageLimit(const DxContext* context) {
    return context->desc.textureStages;
}

bool IIsProcedural(const DdiStageDef& def) {
    return def.texArray < 0;
}

uint32_t ITexCoordWord(const DdiStageDef& def) {
    if (def.texLayer == -1)
        return DDI_INVALID_ID;
    const int32_t texArray = def.texArray;
    uint32_t word = 0;
    switch (texArray) {
    case -1:
        word = DX_TEXCOORD_CAMERA_POSITION;
        break;
    case -2:
        word = DX_TEXCOORD_CAMERA_NORMAL;
        break;
    case -3:
        word = DX_TEXCOORD_CAMERA_REFLECTION;
        break;
    default:
        if (texArray < 0)
            FATAL("No valid case for switch variable 'texArray'");
        word = (uint32_t)texArray;
        break;
    }
    if (def.texFlags & GR_TEXFLAG_PROJECTED) {
        ASSERT(def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D);
        ASSERT(texArray < 0);
        word |= DX_TEXCOORD_PROJECTED;
    }
    if (def.texTransform == -1) {
        if (IIsProcedural(def))
            word |= DX_TEXCOORD_UNTRANSFORMED;
    } else {
        word |=
            (def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? DX_TEXCOORD_TRANSFORM_3D : DX_TEXCOORD_TRANSFORM_2D;
    }
    return word;
}

uint32_t ITransformWord(const DdiStageDef& def) {
    if (def.texTransform == -1)
        return DDI_INVALID_ID;
    return (uint32_t)def.texTransform +
           (def.texFlags & DX_TEXFLAG_PROJECTIVE_TRANSFORM ? DX_TRANSFORM_PROJECTIVE : 0);
}

uint32_t IPassFlagsFromShader(uint32_t shaderFlags, uint32_t pass) {
    uint32_t flags = 0;
    if (pass && (shaderFlags & DX_SHADER_DEPTH_EQUAL))
        flags |= DX_PASS_DEPTH_EQUAL;
    if (shaderFlags & DX_SHADER_NO_COLOR_WRITE)
        flags |= DX_PASS_NO_COLOR_WRITE;
    else if (shaderFlags & DX_SHADER_ALPHA_WRITE_ONLY)
        flags |= DX_PASS_ALPHA_WRITE_ONLY;
    return flags;
}

// One stage argument from its selection bits; A falls back to the current
// colour only on a later stage.
uint32_t IArgument(const DxArgBits& bits, uint32_t argFlags, bool complement, uint32_t stage) {
    uint32_t arg = DXTA_CURRENT;
    if (bits.texture && (argFlags & bits.texture))
        arg = DXTA_TEXTURE;
    else if (argFlags & bits.diffuse)
        arg = DXTA_DIFFUSE;
    else if (argFlags & bits.factor)
        arg = DXTA_TFACTOR;
    else if (bits.texture)
        ASSERT(stage);
    return complement ? arg | DXTA_COMPLEMENT : arg;
}

// The operation and both arguments of colour or alpha.
void ISetCombiner(DxBlockBuilder<SHADER_TSS_COUNT>* block, const DxStageOp& op, uint32_t argFlags,
                  const DxArgBits& a, const DxArgBits& b, uint32_t opState, uint32_t arg1State,
                  uint32_t arg2State, uint32_t stage) {
    const uint32_t argA = IArgument(a, argFlags, ((argFlags & a.complement) != 0) != op.complement, stage);
    const uint32_t argB = IArgument(b, argFlags, (argFlags & b.complement) != 0, stage);
    block->Set(opState, op.op);
    block->Set(arg1State, op.swap ? argB : argA);
    block->Set(arg2State, op.swap ? argA : argB);
}

void ISetSampler(const DxContext* context, const DxPassBuild& build, const DdiStageDef& def,
                 DxBlockBuilder<SHADER_SAMPLER_STATE_COUNT>* sampler) {
    const uint32_t maxAnisotropy = IDxShaderMaxAnisotropy(context->desc.devCaps);
    const bool bump = def.colorOp == GR_TEXOP_BUMP_ENV_MAP || def.alphaOp == GR_TEXOP_BUMP_ENV_MAP;
    sampler->Set(DXSAMP_MAGFILTER, DXTEXF_LINEAR);
    if (((def.texFlags & GR_TEXFLAG_ANISOTROPIC) || build.filterMetric == 1) && maxAnisotropy && !bump) {
        sampler->Set(DXSAMP_MINFILTER, DXTEXF_ANISOTROPIC);
        sampler->Set(DXSAMP_MAXANISOTROPY, maxAnisotropy);
    } else {
        sampler->Set(DXSAMP_MINFILTER, DXTEXF_LINEAR);
    }
    const bool pointMip =
        (def.texFlags & GR_TEXFLAG_MIP_POINT) ||
        (!context->trilinearFiltering && !(def.texFlags & GR_TEXFLAG_MIP_LINEAR) && build.filterMetric != 1);
    sampler->Set(DXSAMP_MIPFILTER, pointMip ? DXTEXF_POINT : DXTEXF_LINEAR);
    if (def.texFlags & GR_TEXFLAG_LOD_BIAS_DOWN)
        sampler->Set(DXSAMP_MIPMAPLODBIAS, DX_LOD_BIAS_DOWN);
    else if (def.texFlags & GR_TEXFLAG_LOD_BIAS_UP)
        sampler->Set(DXSAMP_MIPMAPLODBIAS, DX_LOD_BIAS_UP);
}

// Appends a texture stage's stage and sampler blocks; false when the
// fixed-function stages cannot do it.
bool IAppendStage(const DxContext* context, DxPassBuild* build, const DdiStageDef& def, uint32_t stage,
                  TArray<uint32_t>* stream) {
    const bool bump = def.colorOp == GR_TEXOP_BUMP_ENV_MAP || def.alphaOp == GR_TEXOP_BUMP_ENV_MAP;
    if (bump && (context->desc.compatFlags & COMPAT_NO_BUMP_ENV_MAP))
        return false;
    ASSERT(def.colorOp < GR_TEXOPS);
    ASSERT(def.alphaOp < GR_TEXOPS);
    const DxStageOp& colorOp = DX_STAGE_OPS[def.colorOp];
    if (colorOp.op == DXTOP_DISABLE)
        return false;
    DxBlockBuilder<SHADER_TSS_COUNT> block;
    ISetCombiner(&block, colorOp, def.argFlags, DX_COLOR_A, DX_COLOR_B, DXTSS_COLOROP, DXTSS_COLORARG1,
                 DXTSS_COLORARG2, stage);
    if (def.alphaOp == GR_TEXOP_FIRST_EFFECT) {
        // The alpha of the stages before stays.
        block.Set(DXTSS_ALPHAOP, DXTOP_SELECTARG2);
    } else {
        const DxStageOp& alphaOp = DX_STAGE_OPS[def.alphaOp];
        if (alphaOp.op == DXTOP_DISABLE)
            return false;
        ISetCombiner(&block, alphaOp, def.argFlags, DX_ALPHA_A, DX_ALPHA_B, DXTSS_ALPHAOP, DXTSS_ALPHAARG1,
                     DXTSS_ALPHAARG2, stage);
        build->opaqueReference = (def.texFlags & GR_TEXFLAG_OPAQUE) != 0;
    }
    DxBlockBuilder<SHADER_SAMPLER_STATE_COUNT> sampler;
    ISetSampler(context, *build, def, &sampler);
    if (def.texLayer != -1) {
        if (def.texFlags & GR_TEXFLAG_PROJECTED) {
            ASSERT(def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D);
            ASSERT(def.texArray < 0);
            block.Set(DXTSS_TEXTURETRANSFORMFLAGS, DXTTFF_PROJECTED);
        }
        if (def.texFlags & GR_TEXFLAG_CLAMP_U)
            sampler.Set(DXSAMP_ADDRESSU, DXTADDRESS_CLAMP);
        if (def.texFlags & GR_TEXFLAG_CLAMP_V)
            sampler.Set(DXSAMP_ADDRESSV, DXTADDRESS_CLAMP);
    }
    block.DropDefaults([stage](uint32_t state) { return IDxStateTssDefault(stage, state); });
    sampler.DropDefaults(IDxStateSamplerDefault);
    block.Append(stream);
    sampler.Append(stream);
    return true;
}

void ISetAlphaTest(DxBlockBuilder<SHADER_RS_COUNT>* block, uint32_t blendMode, bool opaqueReference) {
    block->Set(DXRS_ALPHATESTENABLE, 1);
    if (blendMode == 5) {
        block->Set(DXRS_ALPHAFUNC, DXCMP_GREATEREQUAL);
        block->Set(DXRS_ALPHAREF, 0);
        return;
    }
    const uint32_t reference = opaqueReference                      ? DX_ALPHAREF_OPAQUE
                               : (blendMode == 1 || blendMode == 2) ? DX_ALPHAREF_HALF
                                                                    : DX_ALPHAREF_ANY;
    // These modes keep the transparent texels and drop the opaque ones.
    if (blendMode == 2 || blendMode == 8) {
        block->Set(DXRS_ALPHAFUNC, DXCMP_LESSEQUAL);
        block->Set(DXRS_ALPHAREF, 255 - reference);
    } else {
        block->Set(DXRS_ALPHAFUNC, DXCMP_GREATEREQUAL);
        block->Set(DXRS_ALPHAREF, reference);
    }
}

uint32_t IStencilPass(uint32_t shaderFlags) {
    if (shaderFlags & DX_SHADER_STENCIL_INCREMENT)
        return DXSTENCILOP_INCRSAT;
    if (shaderFlags & DX_SHADER_STENCIL_DECREMENT)
        return DXSTENCILOP_DECRSAT;
    return DXSTENCILOP_REPLACE;
}

// The closing record's blocks: two empty ones that return the last stage to
// its defaults, and the frame blend, cull, stencil and fill states.
void IAppendClosing(const DxPassBuild& build, const DdiStageDef& closing, uint32_t shaderFlags,
                    TArray<uint32_t>* stream) {
    stream->Add(0);
    stream->Add(0);
    DxBlockBuilder<SHADER_RS_COUNT> block;
    const uint32_t blendMode = closing.colorOp;
    ASSERT(blendMode < GR_TEXOPS);
    if (blendMode) {
        const DxBlendMode& row = DX_BLEND_MODES[blendMode];
        block.Set(DXRS_SRCBLEND, row.src);
        block.Set(DXRS_DESTBLEND, row.dest);
        block.Set(DXRS_ALPHABLENDENABLE, 1);
        if (row.alphaTest)
            ISetAlphaTest(&block, blendMode, build.opaqueReference);
    }
    block.Set(DXRS_CULLMODE, (shaderFlags & DX_SHADER_CULL_CCW)  ? DXCULL_CCW
                             : (shaderFlags & DX_SHADER_CULL_CW) ? DXCULL_CW
                                                                 : DXCULL_NONE);
    if (!(shaderFlags & (DX_SHADER_STENCIL_INCREMENT | DX_SHADER_STENCIL_DECREMENT)) &&
        (shaderFlags & DX_SHADER_STENCIL_TEST))
        block.Set(DXRS_STENCILFUNC, DXCMP_LESS);
    else
        block.Set(DXRS_STENCILPASS, IStencilPass(shaderFlags));
    if (closing.texFlags & GR_TEXFLAG_WIREFRAME)
        block.Set(DXRS_FILLMODE, DXFILL_WIREFRAME);
    block.DropDefaults(IDxStateRsDefault);
    block.Append(stream);
}

// Appends the stream of a pass of n records; false when a stage cannot be
// done with fixed-function stages.
bool IAppendPass(const DxContext* context, DxPassBuild* build, const DdiStageDef defs[], uint32_t n,
                 uint32_t pass, uint32_t shaderFlags, TArray<uint32_t>* stream) {
    const uint32_t stage = n ? n - 1 : 0;
    ASSERT(stage);
    const DdiStageDef& closing = defs[n - 1];
    if (closing.pixelProgram != DDI_INVALID_ID || closing.vertexProgram != DDI_INVALID_ID)
        return false;
    const uint32_t head = stream->Count();
    stream->Add(closing.colorOp);
    stream->Add(0);
    stream->Add(0);
    uint32_t passFlags = IPassFlagsFromShader(shaderFlags, pass);
    uint32_t stateBits = 0;
    for (uint32_t i = 0; i < n; ++i) {
        stream->Add(ITexCoordWord(defs[i]));
        if ((defs[i].argFlags & DX_ARG_DIFFUSE) || (defs[i].texFlags & DX_TEXFLAG_VERTEX_COLOR))
            stateBits = DX_STATE_VERTEX_COLOR;
        if (defs[i].texLayer != -1 && (defs[i].texFlags & GR_TEXFLAG_CARRIED))
            passFlags &= ~DX_PASS_DEPTH_EQUAL;
    }
    for (uint32_t i = 0; i < n; ++i)
        stream->Add((uint32_t)defs[i].texLayer);
    for (uint32_t i = 0; i < n; ++i) {
        stream->Add(ITransformWord(defs[i]));
        if (defs[i].texTransform != -1) {
            passFlags |= DX_PASS_TEXTURE_TRANSFORM;
            if (defs[i].texFlags & DX_TEXFLAG_PROJECTIVE_TRANSFORM)
                passFlags |= DX_PASS_PROJECTIVE_TRANSFORM;
        }
    }
    for (uint32_t i = 0; i < stage; ++i) {
        if (!IAppendStage(context, build, defs[i], i, stream))
            return false;
    }
    IAppendClosing(*build, closing, shaderFlags, stream);
    (*stream)[head + 1] |= passFlags;
    (*stream)[head + 2] = stateBits;
    return true;
}

class DxStageShader final : public DxShader {
public:
    DxStageShader(DxContext* context, uint32_t shaderId);

    bool ApplyPass(uint32_t pass, DxPassBinding* binding) override;
    uint32_t GetPassCount() const override { return m_passCount; }
    void GetPassVertexInfo(uint32_t pass, uint32_t* vertexProgram, uint32_t* stateBits,
                           uint32_t* texCoordCount, const uint32_t** texCoords) const override;
    bool IsValid() const override { return m_passCount != 0; }

private:
    // Asks the layer for a pass and builds it, with fewer records while its
    // stages cannot be done; false ends the building.
    bool BuildPass(uint32_t pass, bool* isLastPass);
    const uint32_t* PassStream(uint32_t pass) const;

    uint32_t m_passCount = 0; // 0 until the last pass is known
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    TArray<uint32_t> m_stream{64};
};

DxStageShader::DxStageShader(DxContext* context, uint32_t shaderId) : DxShader(context, shaderId) {
    for (uint32_t pass = 0;; ++pass) {
        bool isLastPass = false;
        if (!BuildPass(pass, &isLastPass))
            break;
        if (isLastPass) {
            m_passCount = pass + 1;
            m_stream.SetCountExact(m_stream.Count());
            break;
        }
    }
    const DdiCallbacks& calls = IDxCallbacks();
    if (calls.idReference)
        calls.idReference(context->deviceIndex, DDI_ID_MATERIAL, shaderId);
}

bool DxStageShader::BuildPass(uint32_t pass, bool* isLastPass) {
    ASSERT(pass < SHADER_MAX_PASSES);
    const uint32_t stageLimit = IStageLimit(m_context);
    m_stageCount[pass] = stageLimit + 1 < SHADER_MAX_STAGES ? stageLimit + 1 : SHADER_MAX_STAGES;
    ASSERT(m_stageCount[pass] <= SHADER_MAX_STAGES);
    ASSERT(!m_stateOffset[pass]);
    m_stateOffset[pass] = m_stream.Count();
    const DdiCallbacks& calls = IDxCallbacks();
    // A device without texture stages has no fixed-function form of any
    // material.
    if (!calls.materialGetPassState || m_stageCount[pass] < 2)
        return false;
    for (;;) {
        DdiStageDef defs[SHADER_MAX_STAGES] = {};
        uint32_t shaderFlags = 0;
        if (!calls.materialGetPassState(m_shaderId, pass, m_stageCount, defs, &shaderFlags, isLastPass))
            return false;
        const uint32_t records = m_stageCount[pass];
        ASSERT(records <= SHADER_MAX_STAGES);
        DxPassBuild build = {stageLimit, IDxShaderGetMetric(m_context, GR_METRIC_TEXTURE_FILTER), false};
        if (IAppendPass(m_context, &build, defs, records, pass, shaderFlags, &m_stream) &&
            records - 1 <= stageLimit)
            return true;
        m_stream.Shrink(m_stateOffset[pass]);
        // A pass needs one texture stage; when even that cannot be done the
        // material has no fixed-function form.
        if (records <= 2) {
            LogPrintA(2, "Material %u: pass %u cannot be drawn with fixed-function stages", m_shaderId, pass);
            return false;
        }
        m_stageCount[pass] = records - 1;
    }
}

const uint32_t* DxStageShader::PassStream(uint32_t pass) const {
    ASSERT(pass < m_passCount);
    return m_stream.Data() + m_stateOffset[pass];
}

bool DxStageShader::ApplyPass(uint32_t pass, DxPassBinding* binding) {
    const uint32_t* const stream = PassStream(pass);
    const uint32_t n = m_stageCount[pass];
    DxContext* const context = m_context;
    if (context->fog.enabled) {
        const DxBlendFog& fog = DX_BLEND_FOG_COLORS[stream[0]];
        IDxStateSetRender(context, DXRS_FOGCOLOR, fog.scene ? context->fog.colorArgb : fog.argb);
    }
    const uint32_t* block = stream + 3 + 3 * n;
    for (uint32_t stage = 0; stage < n; ++stage) {
        const uint32_t stageWords = IDxStateUnitBlockLength(block);
        IDxStateApplyStage(context, stage, stageWords, block);
        block += stageWords;
        const uint32_t samplerWords = IDxStateUnitBlockLength(block);
        IDxStateApplySampler(context, stage, samplerWords, block);
        block += samplerWords;
    }
    IDxStateApplyRender(context, IDxStateRenderBlockLength(block), block);
    if (context->shaders.pixelShader) {
        context->shaders.pixelShader = nullptr;
        DX_CHECK(context->device->SetPixelShader(nullptr));
    }
    binding->constantMap = nullptr;
    binding->samplerCount = n - 1;
    binding->textureSlots = stream + 3 + n;
    binding->texCoordCount = n - 1;
    binding->texCoords = stream + 3;
    binding->transforms = stream + 3 + 2 * n;
    binding->passFlags = stream[1];
    return true;
}

void DxStageShader::GetPassVertexInfo(uint32_t pass, uint32_t* vertexProgram, uint32_t* stateBits,
                                      uint32_t* texCoordCount, const uint32_t** texCoords) const {
    const uint32_t* const stream = PassStream(pass);
    *vertexProgram = DDI_INVALID_ID;
    *stateBits = stream[2];
    *texCoordCount = m_stageCount[pass] - 1;
    *texCoords = stream + 3;
}

} // namespace

int32_t IDxShaderGetMetric(const DxContext* context, uint32_t metric) {
    const DdiCallbacks& calls = IDxCallbacks();
    int32_t value = 0;
    if (!calls.deviceGetMetric || !calls.deviceGetMetric(context->deviceIndex, metric, &value))
        return 0;
    return value;
}

uint32_t IDxShaderMaxAnisotropy(uint32_t caps) {
    if (caps & DXDEVCAPS_ANISOTROPY_16)
        return 16;
    if (caps & DXDEVCAPS_ANISOTROPY_8)
        return 8;
    if (caps & DXDEVCAPS_ANISOTROPY_4)
        return 4;
    return 0;
}

void IDxStageShaderCreate(DxContext* context, uint32_t shaderId) {
    new DxStageShader(context, shaderId);
}
