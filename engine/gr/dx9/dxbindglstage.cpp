// The fixed-function texture stages as generated GLSL: each configuration
// of the stages that run (operations, arguments, texture kinds, coordinate
// sets, projection) becomes one pixel part, built once and cached by the
// programs under its key.
//
// A stage combines its arguments, and the result is clamped to [0, 1] as
// the fixed-function stages saturate. Stage n samples texture n with the
// coordinates the fixed-function vertex part puts in vs_Tex[n] (the vertex
// set TEXCOORDINDEX & 7 names), or behind a vertex shader with its output
// register vs_Tex[TEXCOORDINDEX & 7]. The camera-space generation flags of
// TEXCOORDINDEX are carried in the key for the vertex part that will make
// them (with the transforms); until that part exists a generating stage
// samples the set named by the low bits. Premodulate acts as select
// argument 1 (the next stage's texture does not join in), and bump mapping
// with luminance as plain bump mapping (there are no luminance states). A stage without a texture bound
// samples opaque white, so the default stage 0 (texture times diffuse) draws the diffuse colour.

#include "engine/gr/dx9/dxbindglint.h"

#include "base/os/core/mem.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void IGlStageDefaults(uint32_t states[DX_MAX_TEXTURE_STAGES][DXTSS_COUNT]) {
    for (uint32_t stage = 0; stage < DX_MAX_TEXTURE_STAGES; ++stage) {
        uint32_t* const s = states[stage];
        memset(s, 0, sizeof(uint32_t) * DXTSS_COUNT);
        s[DXTSS_COLOROP] = stage == 0 ? DXTOP_MODULATE : DXTOP_DISABLE;
        s[DXTSS_COLORARG1] = DXTA_TEXTURE;
        s[DXTSS_COLORARG2] = DXTA_CURRENT;
        s[DXTSS_ALPHAOP] = stage == 0 ? DXTOP_SELECTARG1 : DXTOP_DISABLE;
        s[DXTSS_ALPHAARG1] = DXTA_TEXTURE;
        s[DXTSS_ALPHAARG2] = DXTA_CURRENT;
        s[DXTSS_TEXCOORDINDEX] = stage;
        s[DXTSS_TEXTURETRANSFORMFLAGS] = DXTTFF_DISABLE;
    }
}

namespace {

bool IReadsTexture(uint32_t arg) {
    return (arg & DXTA_SELECTMASK) == DXTA_TEXTURE;
}

bool IOpReadsTextureAlpha(uint32_t op) {
    return op == DXTOP_BLENDTEXTUREALPHA || op == DXTOP_BLENDTEXTUREALPHAPM;
}

bool IOpIsBump(uint32_t op) {
    return op == DXTOP_BUMPENVMAP || op == DXTOP_BUMPENVMAPLUMINANCE;
}

// Whether a stage samples its texture: an argument of an operation that
// runs, a texture-alpha blend, or a bump map.
bool IStageSamples(const GlStage& stage) {
    const auto reads = [](uint8_t op, uint8_t arg1, uint8_t arg2) {
        if (op == DXTOP_DISABLE)
            return false;
        if (IOpReadsTextureAlpha(op) || IOpIsBump(op))
            return true;
        if (op == DXTOP_SELECTARG1 || op == DXTOP_PREMODULATE)
            return IReadsTexture(arg1);
        if (op == DXTOP_SELECTARG2)
            return IReadsTexture(arg2);
        return IReadsTexture(arg1) || IReadsTexture(arg2);
    };
    return reads(stage.colorOp, stage.colorArg1, stage.colorArg2) ||
           reads(stage.alphaOp, stage.alphaArg1, stage.alphaArg2);
}

// Behind a vertex shader the count is not looked at: projected coordinates
// are divided by their fourth component, as the shader writes all four.
uint8_t IProjection(uint32_t flags, bool vertexShader) {
    if (!(flags & DXTTFF_PROJECTED))
        return 0;
    if (vertexShader)
        return 4;
    const uint32_t count = flags & 0xFF;
    return count >= 2 && count <= 4 ? (uint8_t)count : 0;
}

} // namespace

void IGlStageKeyBuild(const uint32_t states[DX_MAX_TEXTURE_STAGES][DXTSS_COUNT],
                      const uint8_t texKinds[DX_MAX_TEXTURE_STAGES], bool vertexShader, GlStageKey* key) {
    memset(key, 0, sizeof(*key));
    for (uint32_t n = 0; n < DX_MAX_TEXTURE_STAGES; ++n) {
        const uint32_t* const s = states[n];
        // The chain ends at the first disabled colour operation.
        if (s[DXTSS_COLOROP] == DXTOP_DISABLE || s[DXTSS_COLOROP] > DXTOP_DOTPRODUCT3 || !s[DXTSS_COLOROP])
            break;
        GlStage& stage = key->stages[n];
        stage.colorOp = (uint8_t)s[DXTSS_COLOROP];
        stage.colorArg1 = (uint8_t)(s[DXTSS_COLORARG1] & 0x3F);
        stage.colorArg2 = (uint8_t)(s[DXTSS_COLORARG2] & 0x3F);
        const uint32_t alphaOp = s[DXTSS_ALPHAOP];
        stage.alphaOp = (uint8_t)(alphaOp && alphaOp <= DXTOP_DOTPRODUCT3 ? alphaOp : DXTOP_DISABLE);
        stage.alphaArg1 = (uint8_t)(s[DXTSS_ALPHAARG1] & 0x3F);
        stage.alphaArg2 = (uint8_t)(s[DXTSS_ALPHAARG2] & 0x3F);
        if (IStageSamples(stage)) {
            stage.texKind = texKinds[n];
            stage.texSet = (uint8_t)(vertexShader ? s[DXTSS_TEXCOORDINDEX] & 7 : n);
            stage.texGen = (uint8_t)((s[DXTSS_TEXCOORDINDEX] >> 16) & 3);
            stage.project = IProjection(s[DXTSS_TEXTURETRANSFORMFLAGS], vertexShader);
        }
        key->count = n + 1;
    }
}

uint32_t IGlStageKeyHash(const GlStageKey& key) {
    return HashBytes(&key, sizeof(key));
}

// ---------------------------------------------------------------------------
// Source

namespace {

void IAppend(TArray<char>* source, const char format[], ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    ASSERT(length >= 0 && (size_t)length < sizeof(line));
    source->AddRange(line, (uint32_t)length);
}

// An argument as a vec4 expression, with its modifiers.
void IArgument(TArray<char>* source, const char name[], uint32_t arg) {
    static const char* const INPUTS[] = {"vs_Diffuse", "cur", "tex", "dx_TFactor", "vs_Specular"};
    const uint32_t select = arg & DXTA_SELECTMASK;
    const char* const input = select < 5 ? INPUTS[select] : "cur";
    const char* const complement = arg & DXTA_COMPLEMENT ? "1.0 - " : "";
    const char* const replicate = arg & DXTA_ALPHAREPLICATE ? ".aaaa" : "";
    IAppend(source, "    %s = %s%s%s;\n", name, complement, input, replicate);
}

// An operation on x and y (arguments 1 and 2 in the channels at hand, a
// vec3 or a float) and p, q (the same arguments whole); null for the
// operations that are not a combination.
const char* IOpExpression(uint32_t op) {
    switch (op) {
    case DXTOP_SELECTARG1:
    case DXTOP_PREMODULATE: // the next stage's texture does not join in
        return "x";
    case DXTOP_SELECTARG2:
        return "y";
    case DXTOP_MODULATE:
        return "x * y";
    case DXTOP_MODULATE2X:
        return "x * y * 2.0";
    case DXTOP_MODULATE4X:
        return "x * y * 4.0";
    case DXTOP_ADD:
        return "x + y";
    case DXTOP_ADDSIGNED:
        return "x + y - 0.5";
    case DXTOP_ADDSIGNED2X:
        return "(x + y - 0.5) * 2.0";
    case DXTOP_SUBTRACT:
        return "x - y";
    case DXTOP_ADDSMOOTH:
        return "x + y - x * y";
    case DXTOP_BLENDDIFFUSEALPHA:
        return "mix(y, x, vs_Diffuse.a)";
    case DXTOP_BLENDTEXTUREALPHA:
        return "mix(y, x, tex.a)";
    case DXTOP_BLENDFACTORALPHA:
        return "mix(y, x, dx_TFactor.a)";
    case DXTOP_BLENDTEXTUREALPHAPM:
        return "x + y * (1.0 - tex.a)";
    case DXTOP_BLENDCURRENTALPHA:
        return "mix(y, x, cur.a)";
    case DXTOP_MODULATEALPHA_ADDCOLOR:
        return "x + p.a * y";
    case DXTOP_MODULATECOLOR_ADDALPHA:
        return "x * y + p.a";
    case DXTOP_MODULATEINVALPHA_ADDCOLOR:
        return "x + (1.0 - p.a) * y";
    case DXTOP_MODULATEINVCOLOR_ADDALPHA:
        return "(1.0 - x) * y + p.a";
    case DXTOP_DOTPRODUCT3:
        return "dot(p.rgb * 2.0 - 1.0, q.rgb * 2.0 - 1.0)";
    default:
        return nullptr;
    }
}

// Samples stage n's texture into tex, moved by the bump offset of the stage
// before.
void ISample(TArray<char>* source, uint32_t n, const GlStage& stage) {
    if (stage.texKind == GL_STAGE_TEX_NONE) {
        IAppend(source, "    tex = vec4(1.0);\n");
        return;
    }
    IAppend(source, "    tc = vs_Tex[%u];\n", stage.texSet);
    if (stage.project == 2)
        IAppend(source, "    tc.x /= tc.y;\n");
    else if (stage.project == 3)
        IAppend(source, "    tc.xy /= tc.z;\n");
    else if (stage.project == 4)
        IAppend(source, "    tc.xyz /= tc.w;\n");
    if (stage.texKind == GL_STAGE_TEX_CUBE)
        IAppend(source, "    tex = texture(dx_TexCube%u, tc.xyz);\n", n);
    else
        IAppend(source, "    tex = texture(dx_Tex2D%u, tc.xy + bump);\n", n);
}

void IStage(TArray<char>* source, uint32_t n, const GlStage& stage) {
    IAppend(source, "    // stage %u\n", n);
    if (IStageSamples(stage))
        ISample(source, n, stage);
    IAppend(source, "    bump = vec2(0.0);\n");
    IAppend(source, "    res = cur;\n");
    const bool dot3 = stage.colorOp == DXTOP_DOTPRODUCT3;
    if (IOpIsBump(stage.colorOp)) {
        // The colour passes; the next stage's coordinates move by the
        // texture's (du, dv) through the stage's matrix.
        IAppend(source,
                "    bump = vec2(dot(tex.rg, dx_BumpEnvMat[%u].xz), dot(tex.rg, dx_BumpEnvMat[%u].yw));\n", n,
                n);
    } else if (const char* const expression = IOpExpression(stage.colorOp)) {
        IArgument(source, "p", stage.colorArg1);
        IArgument(source, "q", stage.colorArg2);
        IAppend(source, "    x3 = p.rgb; y3 = q.rgb;\n");
        // The dot product goes to every channel, alpha included.
        if (dot3)
            IAppend(source, "    res = vec4(%s);\n", expression);
        else
            IAppend(source, "    { vec3 x = x3; vec3 y = y3; res.rgb = %s; }\n", expression);
    }
    if (!dot3 && !IOpIsBump(stage.alphaOp)) {
        if (const char* const expression = IOpExpression(stage.alphaOp)) {
            IArgument(source, "p", stage.alphaArg1);
            IArgument(source, "q", stage.alphaArg2);
            IAppend(source, "    { float x = p.a; float y = q.a; res.a = %s; }\n", expression);
        }
    }
    IAppend(source, "    cur = clamp(res, 0.0, 1.0);\n");
}

} // namespace

void IGlStageSource(const GlStageKey& key, TArray<char>* source) {
    source->Clear();
    IAppend(source, "#version 330 core\n");
    IAppend(source, "in vec4 vs_Diffuse;\nin vec4 vs_Specular;\nin vec4 vs_Tex[8];\n");
    IAppend(source, "uniform vec4 dx_TFactor;\nuniform vec4 dx_BumpEnvMat[8];\n");
    for (uint32_t n = 0; n < key.count; ++n) {
        const GlStage& stage = key.stages[n];
        if (!IStageSamples(stage) || stage.texKind == GL_STAGE_TEX_NONE)
            continue;
        if (stage.texKind == GL_STAGE_TEX_CUBE)
            IAppend(source, "uniform samplerCube dx_TexCube%u;\n", n);
        else
            IAppend(source, "uniform sampler2D dx_Tex2D%u;\n", n);
    }
    IAppend(source, "vec4 DxPixelMain() {\n");
    IAppend(source, "    vec4 cur = vs_Diffuse;\n    vec4 tex = vec4(1.0);\n    vec4 tc;\n");
    IAppend(source, "    vec4 p;\n    vec4 q;\n    vec3 x3;\n    vec3 y3;\n    vec4 res;\n");
    IAppend(source, "    vec2 bump = vec2(0.0);\n");
    for (uint32_t n = 0; n < key.count; ++n)
        IStage(source, n, key.stages[n]);
    IAppend(source, "    return cur;\n}\n");
    source->Add('\0');
}
