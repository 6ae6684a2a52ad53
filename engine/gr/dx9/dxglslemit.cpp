// The GLSL part of a validated shader program. Every instruction becomes a
// few statements: its sources into locals (dx_s<n>_<i>), its result into
// dx_v<n>, then the modifiers and the write through the mask. Co-issued
// pairs compute both results before either writes, as the hardware ran them
// side by side.
#include "engine/gr/dx9/dxglslint.h"
#include "engine/gr/dx9/dxglsltokint.h"

#include "base/rtl/core/str.h"

#include <cstdarg>

namespace {

// Translates a decoded Direct3D 9 vertex or pixel shader into the text of a GLSL function that
// returns the position or the colour. A first pass settles sampler types and vertex inputs. A walk
// over the instructions then prints statements into a separate body buffer and records, in one
// shared state and the caller's info, which samplers, coordinates and constants they touch. The
// header and locals are printed after that walk, because samplers, bump uniforms and def'd
// constants are declared only if it met them, and the body goes last. There is no error return: an
// unknown opcode or register type ends in an assert.
constexpr uint32_t VS_CONSTS = 256;

// One GLSL expression in a fixed buffer, so it can be built on the stack and nested into a longer
// one. Every pattern, register name and modifier put together here has to fit in 192 bytes with
// its terminator.
struct DxExpr {
    char s[192];
};

// State shared by all emitters during one translation. For a pixel shader exactly one of ps1x,
// ps14 and ps20 is set; for a vertex shader all three are false, so tests on them also have to
// think of that case.
struct DxEmit {
    uint32_t version;
    bool pixel;
    bool ps1x; // 1.1 - 1.3 (texture registers of their own)
    bool ps14;
    bool ps20;
    // What the caller says about bound cube maps, an input. The cubeMask in info is the output:
    // stages that the shader really samples as cubes.
    uint32_t cubeMask;
    uint32_t samplerType[16]; // DXSTT_* of each sampler
    // Filled as the walk meets each def, so a constant read is bound to dx_Def<n> only if its def
    // came earlier in the program.
    bool defined[VS_CONSTS];  // def'd constants
    bool bump;                // dx_BumpEnvMat / dx_BumpEnvL read
    bool depth;               // gl_FragDepth written
    // Row of dx_m that the next dot product fills. Each instruction that ends a sequence sets it
    // back to 0, or the next sequence would index past the vec3.
    uint32_t padCount;        // texm3x* dot products gathered so far
    TArray<char>* body;
    DxGlslInfo* info;
};

// The text is a printf format, so ready-made text that may hold a percent sign has to go through
// "%s".
void IPrint(TArray<char>* text, const char format[], ...) {
    va_list args;
    va_start(args, format);
    StrArrayVPrintfA(text, format, args);
    va_end(args);
}

// Bit 0 is x and bit 3 is w, so 0b0101 gives ".xz". A mask of 0 gives no suffix, which in GLSL
// names the whole vector.
const char* IMaskText(uint32_t mask) {
    static const char* const TEXT[16] = {"",   ".x",  ".y",  ".xy",  ".z",  ".xz",  ".yz",  ".xyz",
                                         ".w", ".xw", ".yw", ".xyw", ".zw", ".xzw", ".yzw", ".xyzw"};
    return TEXT[mask & 0xf];
}

// --- sources -------------------------------------------------------------

void IConstName(DxEmit* emit, const DxGlslParam& src, uint32_t row, DxExpr* out) {
    // Row is 0 for ordinary sources and counts up for matrix instructions: c4 at row 2 is c6.
    const uint32_t index = src.index + row;
    // Keeps the highest constant read plus one, def'd ones included. A relative read can reach any
    // register, so it asks for all 256.
    emit->info->constCount =
        src.relative ? VS_CONSTS : (index + 1 > emit->info->constCount ? index + 1 : emit->info->constCount);
    // Tested first, since the register is known only when the shader runs. dx_VsC then chooses
    // between def'd constants and the uniform array, which the next test does here for fixed
    // indices.
    if (src.relative)
        StrPrintfA(out->s, sizeof(out->s), "dx_VsC(dx_a0 + %u)", index);
    else if (index < VS_CONSTS && emit->defined[index])
        StrPrintfA(out->s, sizeof(out->s), "dx_Def%u", index);
    else if (!emit->pixel)
        StrPrintfA(out->s, sizeof(out->s), "dx_VsConst[%u]", index);
    else if (emit->ps20)
        StrPrintfA(out->s, sizeof(out->s), "dx_PsConst[%u]", index);
    else // 1.x hardware holds constants in [-1, 1]
        StrPrintfA(out->s, sizeof(out->s), "clamp(dx_PsConst[%u], -1.0, 1.0)", index);
}

void IRegisterName(DxEmit* emit, const DxGlslParam& src, uint32_t row, DxExpr* out) {
    switch (src.type) {
    case DXSPR_TEMP:
        StrPrintfA(out->s, sizeof(out->s), "r%u", src.index);
        return;
    case DXSPR_CONST:
        IConstName(emit, src, row, out);
        return;
    case DXSPR_INPUT:
        if (!emit->pixel)
            StrPrintfA(out->s, sizeof(out->s), "v%u", src.index + row);
        else if (emit->ps20)
            StrPrintfA(out->s, sizeof(out->s), "%s", src.index ? "vs_Specular" : "vs_Diffuse");
        else
            StrPrintfA(out->s, sizeof(out->s), "clamp(%s, 0.0, 1.0)",
                       src.index ? "vs_Specular" : "vs_Diffuse");
        return;
    case DXSPR_TEXTURE:
        if (emit->ps1x) {
            StrPrintfA(out->s, sizeof(out->s), "t%u", src.index);
        } else {
            // Only registers that interpolate straight from the vertex stage count here. In 1.1 -
            // 1.3 a t register is a local, and ICoord marks the coordinates it was loaded from.
            emit->info->texMask |= 1u << src.index;
            StrPrintfA(out->s, sizeof(out->s), "vs_Tex[%u]", src.index);
        }
        return;
    default:
        ASSERT_SWITCH_DEFAULT(src.type);
    }
}

void ISwizzleText(uint32_t swizzle, char out[6]) {
    out[0] = 0;
    // Identity gives an empty string, which ISourceExpr also takes as the sign that no parentheses
    // are needed.
    if (swizzle == DXSWIZZLE_IDENTITY)
        return;
    out[0] = '.';
    // Two bits per component, lowest pair first: 0x1B gives 3, 2, 1, 0 and so ".wzyx". The dot,
    // four letters and the terminator fill the six bytes exactly.
    for (uint32_t i = 0; i < 4; ++i)
        out[1 + i] = "xyzw"[(swizzle >> (2 * i)) & 3];
    out[5] = 0;
}

// A source with its swizzle and modifier, as a vec4 expression. Projection
// modifiers (_dz, _dw) belong to the texture instructions that take them.
void ISourceExpr(DxEmit* emit, const DxGlslParam& src, uint32_t row, DxExpr* out) {
    DxExpr reg;
    IRegisterName(emit, src, row, &reg);
    char swizzle[6];
    ISwizzleText(src.swizzle, swizzle);
    DxExpr x;
    // The parentheses let the swizzle apply to a whole expression, such as a clamped constant, and
    // not just to its last part.
    StrPrintfA(x.s, sizeof(x.s), swizzle[0] ? "(%s)%s" : "%s%s", reg.s, swizzle);
    const char* format = "%s";
    switch (src.modifier) {
    case DXSRCMOD_NEG:
        format = "-%s";
        break;
    case DXSRCMOD_BIAS:
        format = "(%s - 0.5)";
        break;
    case DXSRCMOD_BIASNEG:
        format = "-(%s - 0.5)";
        break;
    case DXSRCMOD_SIGN:
        format = "(2.0 * %s - 1.0)";
        break;
    case DXSRCMOD_SIGNNEG:
        format = "-(2.0 * %s - 1.0)";
        break;
    case DXSRCMOD_COMP:
        format = "(1.0 - %s)";
        break;
    case DXSRCMOD_X2:
        format = "(2.0 * %s)";
        break;
    case DXSRCMOD_X2NEG:
        format = "-(2.0 * %s)";
        break;
    // No modifier and the projection modifiers both end here and leave the expression as it is;
    // IEmitTex14 does the divides itself.
    default:
        break;
    }
    StrPrintfA(out->s, sizeof(out->s), format, x.s);
}

// Sources of instruction n into locals dx_s<n>_<i>.
void IEmitSources(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    // Copying sources into locals fixes their values before the result is written, so a
    // destination that is also a source cannot change its own input halfway.
    for (uint32_t i = 0; i < inst.srcCount; ++i) {
        // A sampler has no value to copy; the texture emitter reads its index from the
        // instruction.
        if (inst.src[i].type == DXSPR_SAMPLER)
            continue;
        DxExpr expr;
        ISourceExpr(emit, inst.src[i], 0, &expr);
        IPrint(emit->body, "    vec4 dx_s%u_%u = %s;\n", n, i, expr.s);
    }
}

// --- texture sampling ------------------------------------------------------

// The lookup of sampler stage at coordinates coord (a vec4 expression).
void ISample(DxEmit* emit, uint32_t stage, const char coord[], const char bias[], DxExpr* out) {
    // IEmitHeader declares a sampler only if its bit is set here, so each lookup has to go through
    // this function or its sampler would be undeclared.
    emit->info->samplerMask |= 1u << stage;
    const uint32_t type = emit->samplerType[stage];
    // Type 2D is the fallback for whatever is neither cube nor volume. The names have to match
    // those in IEmitHeader, which picks them by the same type.
    const char* name = "dx_Tex2D";
    const char* part = ".xy";
    if (type == DXSTT_CUBE) {
        emit->info->cubeMask |= 1u << stage;
        name = "dx_TexCube";
        part = ".xyz";
    } else if (type == DXSTT_VOLUME) {
        emit->info->volumeMask |= 1u << stage;
        name = "dx_TexVol";
        part = ".xyz";
    }
    // Without a bias the two-argument lookup is used; a bias is added to the level of detail that
    // the hardware derives.
    if (bias)
        StrPrintfA(out->s, sizeof(out->s), "texture(%s%u, (%s)%s, %s)", name, stage, coord, part, bias);
    else
        StrPrintfA(out->s, sizeof(out->s), "texture(%s%u, (%s)%s)", name, stage, coord, part);
}

void IResult(DxEmit* emit, uint32_t n, const char expr[]) {
    IPrint(emit->body, "    vec4 dx_v%u = %s;\n", n, expr);
}

void IResultSample(DxEmit* emit, uint32_t n, uint32_t stage, const char coord[]) {
    DxExpr sample;
    ISample(emit, stage, coord, nullptr, &sample);
    IResult(emit, n, sample.s);
}

// The texture coordinates of a 1.x stage.
void ICoord(DxEmit* emit, uint32_t stage, DxExpr* out) {
    emit->info->texMask |= 1u << stage;
    StrPrintfA(out->s, sizeof(out->s), "vs_Tex[%u]", stage);
}

// texm3x2pad / texm3x3pad and the end of their sequence: one dot product of
// the stage's coordinates with the source per row, gathered in dx_m.
void IEmitMatrixRow(DxEmit* emit, uint32_t n, uint32_t stage) {
    DxExpr coord;
    ICoord(emit, stage, &coord);
    // In a three-row sequence padCount is 0, 1, 2 over the three instructions, so the finished
    // vector stands in dx_m.xyz. The last instruction calls this too, before it uses the vector.
    IPrint(emit->body, "    dx_m[%u] = dot(%s.xyz, dx_s%u_0.xyz);\n", emit->padCount, coord.s, n);
    ++emit->padCount;
}

void IEmitTex1x(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    // In 1.1 - 1.3 the destination number is everything at once: the t register written, the
    // coordinate set and the sampler.
    const uint32_t stage = inst.dst.index;
    DxExpr coord;
    ICoord(emit, stage, &coord);
    DxExpr text;
    switch (inst.opcode) {
    case DXSO_TEXCOORD:
        // The w is forced to 1 and the rest held to [0, 1], as these coordinates are now used as a
        // colour.
        StrPrintfA(text.s, sizeof(text.s), "clamp(vec4(%s.xyz, 1.0), 0.0, 1.0)", coord.s);
        IResult(emit, n, text.s);
        return;
    case DXSO_TEX:
        IResultSample(emit, n, stage, coord.s);
        return;
    case DXSO_TEXKILL:
        IPrint(emit->body, "    if (any(lessThan(%s.xyz, vec3(0.0)))) discard;\n", coord.s);
        return;
    case DXSO_TEXBEM:
    case DXSO_TEXBEML:
        emit->bump = true;
        // The matrix is stored as (m00, m01, m10, m11), so u takes .xz and v takes .yw. With (1,
        // 2, 3, 4) and a source of (1, 10) the offsets are 1 + 30 = 31 and 2 + 40 = 42.
        IPrint(emit->body,
               "    vec4 dx_c%u = %s + vec4(dot(dx_BumpEnvMat[%u].xz, dx_s%u_0.xy), "
               "dot(dx_BumpEnvMat[%u].yw, dx_s%u_0.xy), 0.0, 0.0);\n",
               n, coord.s, stage, n, stage, n);
        StrPrintfA(text.s, sizeof(text.s), "dx_c%u", n);
        IResultSample(emit, n, stage, text.s);
        // The luminance step scales the sampled colour by source z times scale plus offset, and
        // leaves alpha alone. It has to follow the sample, which declares dx_v<n>.
        if (inst.opcode == DXSO_TEXBEML)
            IPrint(emit->body, "    dx_v%u.xyz *= dx_s%u_0.z * dx_BumpEnvL[%u].x + dx_BumpEnvL[%u].y;\n", n,
                   n, stage, stage);
        return;
    case DXSO_TEXREG2AR:
    case DXSO_TEXREG2GB:
    case DXSO_TEXREG2RGB:
        // Moves the two chosen channels to the front, where the lookup reads them: for the AR form
        // alpha becomes u and red becomes v. The repeated z only fills up the vec4.
        StrPrintfA(text.s, sizeof(text.s), "dx_s%u_0.%s", n,
                   inst.opcode == DXSO_TEXREG2AR   ? "wxzz"
                   : inst.opcode == DXSO_TEXREG2GB ? "yzzz"
                                                   : "xyzz");
        IResultSample(emit, n, stage, text.s);
        return;
    case DXSO_TEXDP3TEX:
    case DXSO_TEXDP3:
        StrPrintfA(text.s, sizeof(text.s), "vec4(dot(%s.xyz, dx_s%u_0.xyz), 0.0, 0.0, 0.0)", coord.s, n);
        // The lookup form uses the dot product as u with v at 0. The plain form replaces the text
        // with one that spreads the dot product over all four components.
        if (inst.opcode == DXSO_TEXDP3TEX) {
            IResultSample(emit, n, stage, text.s);
        } else {
            StrPrintfA(text.s, sizeof(text.s), "vec4(dot(%s.xyz, dx_s%u_0.xyz))", coord.s, n);
            IResult(emit, n, text.s);
        }
        return;
    case DXSO_TEXM3X2PAD:
    case DXSO_TEXM3X3PAD:
        IEmitMatrixRow(emit, n, stage);
        return;
    case DXSO_TEXM3X2TEX:
        IEmitMatrixRow(emit, n, stage);
        // Only two rows were gathered, so dx_m.z is no part of this result; a 2D lookup reads just
        // the .xy.
        IResultSample(emit, n, stage, "vec4(dx_m, 0.0)");
        emit->padCount = 0;
        return;
    case DXSO_TEXM3X2DEPTH:
        // z / w of the two rows; a w of 0 gives the far plane.
        IEmitMatrixRow(emit, n, stage);
        emit->depth = true;
        IPrint(emit->body, "    gl_FragDepth = dx_m.y == 0.0 ? 1.0 : clamp(dx_m.x / dx_m.y, 0.0, 1.0);\n");
        emit->padCount = 0;
        return;
    case DXSO_TEXM3X3TEX:
    case DXSO_TEXM3X3:
        IEmitMatrixRow(emit, n, stage);
        if (inst.opcode == DXSO_TEXM3X3)
            IResult(emit, n, "vec4(dx_m, 1.0)");
        else
            IResultSample(emit, n, stage, "vec4(dx_m, 0.0)");
        emit->padCount = 0;
        return;
    case DXSO_TEXM3X3SPEC:
    case DXSO_TEXM3X3VSPEC:
        IEmitMatrixRow(emit, n, stage);
        // Both forms put the eye vector in dx_e<n>, so that one reflection formula serves them.
        // The VSPEC form reads the two stages before this one and so needs a stage of at least 2.
        if (inst.opcode == DXSO_TEXM3X3SPEC)
            IPrint(emit->body, "    vec3 dx_e%u = dx_s%u_1.xyz;\n", n, n);
        else // the eye vector rides in the w of the three rows' coordinates
            IPrint(emit->body, "    vec3 dx_e%u = vec3(vs_Tex[%u].w, vs_Tex[%u].w, vs_Tex[%u].w);\n", n,
                   stage - 2, stage - 1, stage);
        // Reflects the eye vector about the gathered normal. Dividing by dot(N, N) spares
        // normalising N: with N = (0, 0, 2) and E = (1, 0, 1) it gives (0, 0, 2) - E = (-1, 0, 1).
        IPrint(emit->body,
               "    vec4 dx_c%u = vec4(2.0 * dx_m * dot(dx_m, dx_e%u) / dot(dx_m, dx_m) - dx_e%u, 0.0);\n", n,
               n, n);
        StrPrintfA(text.s, sizeof(text.s), "dx_c%u", n);
        IResultSample(emit, n, stage, text.s);
        emit->padCount = 0;
        return;
    default:
        ASSERT_SWITCH_DEFAULT(inst.opcode);
    }
}

// ps 1.4 texld / texcrd: coordinates from t# or (second phase) r#, with the
// .xyz / .xyw selectors and the _dz / _dw divides.
void IEmitTex14(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    if (inst.opcode == DXSO_TEXKILL) {
        DxExpr reg;
        DxGlslParam src = inst.dst;
        src.swizzle = DXSWIZZLE_IDENTITY;
        IRegisterName(emit, src, 0, &reg);
        IPrint(emit->body, "    if (any(lessThan((%s).xyz, vec3(0.0)))) discard;\n", reg.s);
        return;
    }
    if (inst.opcode == DXSO_TEXDEPTH) {
        emit->depth = true;
        IPrint(emit->body, "    gl_FragDepth = r5.y == 0.0 ? 1.0 : clamp(r5.x / r5.y, 0.0, 1.0);\n");
        return;
    }
    // IEmitCompute makes no source locals for these instructions. The modifier is taken off here
    // and applied as a divide after the coordinates are in dx_c<n>.
    DxGlslParam src = inst.src[0];
    const uint32_t modifier = src.modifier;
    src.modifier = DXSRCMOD_NONE;
    DxExpr coord;
    ISourceExpr(emit, src, 0, &coord);
    IPrint(emit->body, "    vec4 dx_c%u = %s;\n", n, coord.s);
    // The divisor is read after the swizzle has been applied. Coordinates of (4, 2, 2) with _dz
    // become (2, 1), and z itself stays as it was.
    if (modifier == DXSRCMOD_DZ)
        IPrint(emit->body, "    dx_c%u.xy /= dx_c%u.z;\n", n, n);
    else if (modifier == DXSRCMOD_DW)
        IPrint(emit->body, "    dx_c%u.xy /= dx_c%u.w;\n", n, n);
    DxExpr text;
    StrPrintfA(text.s, sizeof(text.s), "dx_c%u", n);
    // The source names the coordinates and the destination names the sampler, so in 1.4 the two
    // numbers may differ.
    if (inst.opcode == DXSO_TEXCOORD)
        IResult(emit, n, text.s);
    else
        IResultSample(emit, n, inst.dst.index, text.s);
}

// ps 2.0 texld, texldp, texldb and texkill.
void IEmitTex20(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    if (inst.opcode == DXSO_TEXKILL) {
        DxExpr reg;
        IRegisterName(emit, inst.dst, 0, &reg);
        IPrint(emit->body, "    if (any(lessThan(%s, vec4(0.0)))) discard;\n", reg.s);
        return;
    }
    // From 2.0 on the sampler is a source of its own, apart from both the coordinates and the
    // destination register.
    const uint32_t stage = inst.src[1].index;
    DxExpr text;
    if (inst.control == 1) { // texldp: projected by w
        IPrint(emit->body, "    vec4 dx_c%u = dx_s%u_0 / dx_s%u_0.w;\n", n, n, n);
        StrPrintfA(text.s, sizeof(text.s), "dx_c%u", n);
        IResultSample(emit, n, stage, text.s);
        return;
    }
    StrPrintfA(text.s, sizeof(text.s), "dx_s%u_0", n);
    if (inst.control == 2) { // texldb: level of detail biased by w
        DxExpr bias, sample;
        StrPrintfA(bias.s, sizeof(bias.s), "dx_s%u_0.w", n);
        ISample(emit, stage, text.s, bias.s, &sample);
        IResult(emit, n, sample.s);
        return;
    }
    IResultSample(emit, n, stage, text.s);
}

// --- arithmetic ------------------------------------------------------------

// A pattern with '#' standing for the instruction's number.
void IExpand(const char pattern[], uint32_t n, DxExpr* out) {
    char number[12];
    const int digits = StrPrintfA(number, sizeof(number), "%u", n);
    uint32_t at = 0;
    for (const char* p = pattern; *p; ++p) {
        const char* part = *p == '#' ? number : p;
        const uint32_t count = *p == '#' ? (uint32_t)digits : 1;
        // Strictly less, which keeps one byte free for the terminator.
        ASSERT(at + count < sizeof(out->s));
        for (uint32_t k = 0; k < count; ++k)
            out->s[at++] = part[k];
    }
    out->s[at] = 0;
}

// Instructions that work component by component.
bool IEmitComponentwise(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    DxExpr text;
    const char* format = nullptr;
    switch (inst.opcode) {
    case DXSO_MOV:
        format = "dx_s#_0";
        break;
    case DXSO_ADD:
        format = "dx_s#_0 + dx_s#_1";
        break;
    case DXSO_SUB:
        format = "dx_s#_0 - dx_s#_1";
        break;
    case DXSO_MUL:
        format = "dx_s#_0 * dx_s#_1";
        break;
    case DXSO_MAD:
        format = "dx_s#_0 * dx_s#_1 + dx_s#_2";
        break;
    case DXSO_MIN:
        format = "min(dx_s#_0, dx_s#_1)";
        break;
    case DXSO_MAX:
        format = "max(dx_s#_0, dx_s#_1)";
        break;
    case DXSO_SLT:
        // Turning the bvec4 into a vec4 gives 1.0 for true and 0.0 for false, the values these
        // instructions return.
        format = "vec4(lessThan(dx_s#_0, dx_s#_1))";
        break;
    case DXSO_SGE:
        format = "vec4(greaterThanEqual(dx_s#_0, dx_s#_1))";
        break;
    case DXSO_LRP:
        format = "dx_s#_0 * (dx_s#_1 - dx_s#_2) + dx_s#_2";
        break;
    case DXSO_CMP:
        // With a bool selector mix picks its second argument where true, hence the swapped order:
        // source 1 where source 0 is at least 0, source 2 elsewhere. Both are only selected, never
        // blended.
        format = "mix(dx_s#_2, dx_s#_1, greaterThanEqual(dx_s#_0, vec4(0.0)))";
        break;
    case DXSO_CND: // 1.1 - 1.3 compare r0.a, replicated by its selector
        format = "mix(dx_s#_2, dx_s#_1, greaterThan(dx_s#_0, vec4(0.5)))";
        break;
    case DXSO_ABS:
        format = "abs(dx_s#_0)";
        break;
    case DXSO_FRC:
        // Subtracting the floor keeps the result non-negative: -1.25 - (-2) = 0.75.
        format = "dx_s#_0 - floor(dx_s#_0)";
        break;
    default:
        return false;
    }
    IExpand(format, n, &text);
    IResult(emit, n, text.s);
    return true;
}

// Instructions of one value (replicated) or of a fixed layout.
bool IEmitScalar(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    const char* format = nullptr;
    switch (inst.opcode) {
    case DXSO_DP3:
        format = "vec4(dot(dx_s#_0.xyz, dx_s#_1.xyz))";
        break;
    case DXSO_DP4:
        format = "vec4(dot(dx_s#_0, dx_s#_1))";
        break;
    case DXSO_DP2ADD:
        format = "vec4(dot(dx_s#_0.xy, dx_s#_1.xy) + dx_s#_2.x)";
        break;
    case DXSO_RCP:
        format = "vec4(dx_Rcp(dx_s#_0.w))";
        break;
    case DXSO_RSQ:
        format = "vec4(dx_Rsq(dx_s#_0.w))";
        break;
    case DXSO_EXP:
        format = "vec4(exp2(dx_s#_0.w))";
        break;
    case DXSO_LOG:
        format = "vec4(dx_Log(dx_s#_0.w))";
        break;
    case DXSO_EXPP:
        format = "dx_Expp(dx_s#_0.w)";
        break;
    case DXSO_LOGP:
        format = "dx_Logp(dx_s#_0.w)";
        break;
    case DXSO_POW:
        format = "vec4(dx_Pow(dx_s#_0.w, dx_s#_1.w))";
        break;
    case DXSO_LIT:
        format = "dx_Lit(dx_s#_0)";
        break;
    case DXSO_DST:
        format = "vec4(1.0, dx_s#_0.y * dx_s#_1.y, dx_s#_0.z, dx_s#_1.w)";
        break;
    case DXSO_CRS:
        format = "vec4(cross(dx_s#_0.xyz, dx_s#_1.xyz), 0.0)";
        break;
    case DXSO_NRM:
        // The length comes from xyz, but all four components are scaled: (3, 0, 4, 1) has a
        // squared length of 25, so it is multiplied by 0.2 and gives (0.6, 0, 0.8, 0.2).
        format = "dx_s#_0 * dx_Rsq(dot(dx_s#_0.xyz, dx_s#_0.xyz))";
        break;
    case DXSO_SINCOS:
        format = "vec4(cos(dx_s#_0.w), sin(dx_s#_0.w), 0.0, 0.0)";
        break;
    default:
        return false;
    }
    DxExpr text;
    IExpand(format, n, &text);
    IResult(emit, n, text.s);
    return true;
}

// ps 1.4 bem: the bump matrix of the destination's stage on the .rg pair.
void IEmitBem(DxEmit* emit, uint32_t n, uint32_t stage) {
    // Without this flag IEmitHeader would leave out the uniforms that the next statement reads.
    emit->bump = true;
    IPrint(emit->body,
           "    vec4 dx_v%u = vec4(dx_s%u_0.x + dot(dx_BumpEnvMat[%u].xz, dx_s%u_1.xy), "
           "dx_s%u_0.y + dot(dx_BumpEnvMat[%u].yw, dx_s%u_1.xy), 0.0, 0.0);\n",
           n, n, stage, n, n, stage, n);
}

// m4x4 .. m3x2: one dot product per row, the rows in consecutive registers.
bool IEmitMatrix(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    uint32_t rows = 0, size = 0;
    switch (inst.opcode) {
    case DXSO_M4X4:
        rows = 4, size = 4;
        break;
    case DXSO_M4X3:
        rows = 3, size = 4;
        break;
    case DXSO_M3X4:
        rows = 4, size = 3;
        break;
    case DXSO_M3X3:
        rows = 3, size = 3;
        break;
    case DXSO_M3X2:
        rows = 2, size = 3;
        break;
    default:
        return false;
    }
    // Starts at zero because the rows fill only the first components: m3x2 sets x and y, and z and
    // w would otherwise be undefined.
    IPrint(emit->body, "    vec4 dx_v%u = vec4(0.0);\n", n);
    for (uint32_t row = 0; row < rows; ++row) {
        DxExpr expr;
        // The matrix is read afresh for each row, since dx_s<n>_1 holds only its first one.
        // Swizzle and modifier apply to every row alike.
        ISourceExpr(emit, inst.src[1], row, &expr);
        IPrint(emit->body, "    dx_v%u.%c = dot(dx_s%u_0%s, (%s)%s);\n", n, "xyzw"[row], n,
               size == 3 ? ".xyz" : "", expr.s, size == 3 ? ".xyz" : "");
    }
    return true;
}

// --- results -----------------------------------------------------------------

void IEmitCompute(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    const bool texOp = IDxGlslIsTexOp(inst.opcode);
    if (!(texOp && emit->ps14)) // texld / texcrd of 1.4 read their coordinates themselves
        IEmitSources(emit, inst, n);
    if (texOp) {
        if (emit->ps1x)
            IEmitTex1x(emit, inst, n);
        else if (emit->ps14)
            IEmitTex14(emit, inst, n);
        else
            IEmitTex20(emit, inst, n);
        return;
    }
    if (inst.opcode == DXSO_BEM) {
        IEmitBem(emit, n, inst.dst.index);
        return;
    }
    // Each emitter returns true once it has taken the opcode, so the chain stops at the first
    // match. A nop stops it at once and emits nothing.
    if (inst.opcode == DXSO_NOP || IEmitComponentwise(emit, inst, n) || IEmitScalar(emit, inst, n) ||
        IEmitMatrix(emit, inst, n))
        return;
    ASSERT_SWITCH_DEFAULT(inst.opcode);
}

// Instructions listed here declare no dx_v<n>, so a write after them would name an undeclared
// variable. A new opcode without a result has to be added.
bool IWrites(const DxGlslInst& inst) {
    switch (inst.opcode) {
    case DXSO_NOP:
    case DXSO_TEXKILL:
    case DXSO_TEXDEPTH:
    case DXSO_TEXM3X2PAD:
    case DXSO_TEXM3X3PAD:
    case DXSO_TEXM3X2DEPTH:
        return false;
    default:
        return inst.hasDst;
    }
}

void IEmitWrite(DxEmit* emit, const DxGlslInst& inst, uint32_t n) {
    if (!IWrites(inst))
        return;
    const DxGlslParam& dst = inst.dst;
    // A shift of 2 multiplies by 4.0 and one of -1 divides by 2.0. It comes before the clamps, so
    // 0.75 doubled and saturated ends as 1, not 1.5.
    if (dst.shift > 0)
        IPrint(emit->body, "    dx_v%u *= %u.0;\n", n, 1u << dst.shift);
    else if (dst.shift < 0)
        IPrint(emit->body, "    dx_v%u /= %u.0;\n", n, 1u << -dst.shift);
    const bool texOp = IDxGlslIsTexOp(inst.opcode);
    if (dst.resultMod & DXSPDM_SATURATE)
        IPrint(emit->body, "    dx_v%u = clamp(dx_v%u, 0.0, 1.0);\n", n, n);
    else if ((emit->ps1x || emit->ps14) && !texOp) // what 1.x registers hold
        IPrint(emit->body, "    dx_v%u = clamp(dx_v%u, -1.0, 1.0);\n", n, n);
    // The same mask stands on both sides of an assignment, so each component keeps its place:
    // r0.xz takes x and z of the result, not its first two components.
    const char* mask = IMaskText(dst.mask);
    switch (dst.type) {
    case DXSPR_TEMP:
        IPrint(emit->body, "    r%u%s = dx_v%u%s;\n", dst.index, mask, n, mask);
        return;
    case DXSPR_TEXTURE:
        // The address register shares its type number with the texture registers, so the shader
        // stage decides which one is meant. Rounding by floor(x + 0.5) turns 2.4 into 2, 1.5 into
        // 2 and -1.5 into -1.
        if (!emit->pixel) // a0: Direct3D rounds to the nearest integer
            IPrint(emit->body, "    dx_a0 = int(floor(dx_v%u.x + 0.5));\n", n);
        else
            IPrint(emit->body, "    t%u%s = dx_v%u%s;\n", dst.index, mask, n, mask);
        return;
    case DXSPR_RASTOUT:
        if (dst.index == 0) {
            IPrint(emit->body, "    dx_oPos%s = dx_v%u%s;\n", mask, n, mask);
        } else if (dst.index == 1) {
            emit->info->outputMask |= DXGLSL_OUTPUT_FOG;
            IPrint(emit->body, "    vs_Fog = dx_v%u.x;\n", n);
        } else {
            emit->info->outputMask |= DXGLSL_OUTPUT_PSIZE;
            IPrint(emit->body, "    gl_PointSize = dx_v%u.x;\n", n);
        }
        return;
    case DXSPR_ATTROUT:
        // Colours leave a vertex shader in [0, 1].
        emit->info->outputMask |= dst.index ? DXGLSL_OUTPUT_SPECULAR : DXGLSL_OUTPUT_DIFFUSE;
        IPrint(emit->body, "    %s%s = clamp(dx_v%u, 0.0, 1.0)%s;\n",
               dst.index ? "vs_Specular" : "vs_Diffuse", mask, n, mask);
        return;
    case DXSPR_TEXCRDOUT:
        emit->info->texMask |= 1u << dst.index;
        IPrint(emit->body, "    vs_Tex[%u]%s = dx_v%u%s;\n", dst.index, mask, n, mask);
        return;
    case DXSPR_COLOROUT:
        IPrint(emit->body, "    dx_oC%u%s = dx_v%u%s;\n", dst.index, mask, n, mask);
        return;
    case DXSPR_DEPTHOUT:
        emit->depth = true;
        IPrint(emit->body, "    gl_FragDepth = dx_v%u.x;\n", n);
        return;
    default:
        ASSERT_SWITCH_DEFAULT(dst.type);
    }
}

// --- declarations --------------------------------------------------------

void IEmitDef(DxEmit* emit, const DxGlslInst& inst) {
    emit->defined[inst.dst.index] = true;
    // The value travels as raw bits, so no digits are lost through decimal text: 0x3F800000 comes
    // back as exactly 1.0. The assignment fills a global that IEmitHeader declares, where dx_VsC
    // can read it too.
    IPrint(emit->body, "    dx_Def%u = %suintBitsToFloat(uvec4(0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu))%s;\n",
           inst.dst.index, emit->pixel && !emit->ps20 ? "clamp(" : "", inst.defBits[0], inst.defBits[1],
           inst.defBits[2], inst.defBits[3], emit->pixel && !emit->ps20 ? ", -1.0, 1.0)" : "");
}

// Functions for cases where plain GLSL is undefined or differs from Direct3D: the reciprocal of 0
// is +infinity, the logarithm of 0 is -infinity, and roots, logs and powers take the absolute
// value first. dx_Logp splits the float's bits: 10.0 gives exponent 3 and mantissa 1.25. dx_Lit
// takes a logarithm only of a positive s.y.
const char HELPERS[] =
    "float dx_Rcp(float x) {\n"
    "    return x == 1.0 ? 1.0 : x == 0.0 ? uintBitsToFloat(0x7f800000u) : 1.0 / x;\n"
    "}\n"
    "float dx_Rsq(float x) {\n"
    "    float v = abs(x);\n"
    "    return v == 1.0 ? 1.0 : v == 0.0 ? uintBitsToFloat(0x7f800000u) : 1.0 / sqrt(v);\n"
    "}\n"
    "float dx_Log(float x) {\n"
    "    float v = abs(x);\n"
    "    return v == 0.0 ? uintBitsToFloat(0xff800000u) : log2(v);\n"
    "}\n"
    "float dx_Pow(float x, float y) {\n"
    "    float v = abs(x);\n"
    "    return y == 0.0 ? 1.0 : v == 0.0 ? (y > 0.0 ? 0.0 : uintBitsToFloat(0x7f800000u))\n"
    "                                     : exp2(y * log2(v));\n"
    "}\n"
    "vec4 dx_Expp(float w) {\n"
    "    float f = floor(w);\n"
    "    return vec4(exp2(f), w - f, exp2(w), 1.0);\n"
    "}\n"
    "vec4 dx_Logp(float x) {\n"
    "    float v = abs(x);\n"
    "    if (v == 0.0)\n"
    "        return vec4(uintBitsToFloat(0xff800000u), 1.0, uintBitsToFloat(0xff800000u), 1.0);\n"
    "    uint bits = floatBitsToUint(v);\n"
    "    float mantissa = uintBitsToFloat((bits & 0x007fffffu) | 0x3f800000u);\n"
    "    return vec4(float(int(bits >> 23) - 127), mantissa, log2(v), 1.0);\n"
    "}\n"
    "vec4 dx_Lit(vec4 s) {\n"
    "    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "    float power = clamp(s.w, -127.9961, 127.9961);\n"
    "    if (s.x > 0.0) {\n"
    "        d.y = s.x;\n"
    "        if (s.y > 0.0)\n"
    "            d.z = exp2(power * log2(s.y));\n"
    "    }\n"
    "    return d;\n"
    "}\n";

void IEmitHeader(const DxEmit& emit, const TArray<DxGlslInst>& insts, TArray<char>* out) {
    // Defaults to nothing, but text placed ahead of this may define it as an interpolation
    // qualifier for both colours.
    IPrint(out, "#ifndef DX_COLOR_INTERP\n#define DX_COLOR_INTERP\n#endif\n");
    if (!emit.pixel) {
        IPrint(out, "DX_COLOR_INTERP out vec4 vs_Diffuse;\nDX_COLOR_INTERP out vec4 vs_Specular;\n"
                    "out vec4 vs_Tex[8];\nout float vs_Fog;\n");
        IPrint(out, "uniform vec4 dx_VsConst[%u];\n", VS_CONSTS);
        for (const DxGlslInst& inst : insts) {
            if (inst.opcode != DXSO_DCL)
                continue;
            // Bits 0 - 4 of the token hold the usage and bits 16 - 19 its index. IEmitLocals and
            // IPrepare decode it the same way, and all three have to agree, or a local would name
            // an attribute that was not declared.
            const int32_t location = IDxGlslAttribLocation(inst.dclToken & 0x1f, (inst.dclToken >> 16) & 0xf);
            if (location >= 0)
                IPrint(out, "layout(location = %d) in vec4 dx_Attr%d;\n", location, location);
        }
    } else {
        IPrint(out, "DX_COLOR_INTERP in vec4 vs_Diffuse;\nDX_COLOR_INTERP in vec4 vs_Specular;\n"
                    "in vec4 vs_Tex[8];\n");
        IPrint(out, "uniform vec4 dx_PsConst[32];\n");
        // The mask is complete only because the body has already been emitted.
        for (uint32_t s = 0; s < 16; ++s) {
            if (!(emit.info->samplerMask & (1u << s)))
                continue;
            const uint32_t type = emit.samplerType[s];
            IPrint(out, "uniform %s %s%u;\n",
                   type == DXSTT_CUBE     ? "samplerCube"
                   : type == DXSTT_VOLUME ? "sampler3D"
                                          : "sampler2D",
                   type == DXSTT_CUBE     ? "dx_TexCube"
                   : type == DXSTT_VOLUME ? "dx_TexVol"
                                          : "dx_Tex2D",
                   s);
        }
        if (emit.bump)
            IPrint(out, "uniform vec4 dx_BumpEnvMat[8];\nuniform vec2 dx_BumpEnvL[8];\n");
    }
    // Plain globals, not constants, since the body assigns them; they stand before dx_VsC, which
    // names them.
    for (uint32_t c = 0; c < VS_CONSTS; ++c)
        if (emit.defined[c])
            IPrint(out, "vec4 dx_Def%u;\n", c);
    IPrint(out, "%s", HELPERS);
    if (!emit.pixel) { // relative reads outside the constants give 0
        IPrint(out, "vec4 dx_VsC(int i) {\n");
        // The def'd registers are tested before the array, so a relative read of one gets the
        // value from the shader and not the uniform in the same slot.
        for (uint32_t c = 0; c < VS_CONSTS; ++c)
            if (emit.defined[c])
                IPrint(out, "    if (i == %u)\n        return dx_Def%u;\n", c, c);
        IPrint(out, "    return i >= 0 && i < %u ? dx_VsConst[i] : vec4(0.0);\n}\n", VS_CONSTS);
    }
}

void IEmitLocals(const DxEmit& emit, const TArray<DxGlslInst>& insts, TArray<char>* out) {
    // Two temporaries for 1.1 - 1.3, six for 1.4, twelve for 2.0 and for vertex shaders. All start
    // at zero, as GLSL locals are otherwise undefined.
    const uint32_t temps = emit.ps1x ? 2 : emit.ps14 ? 6 : 12;
    for (uint32_t r = 0; r < temps; ++r)
        IPrint(out, "    vec4 r%u = vec4(0.0);\n", r);
    if (emit.ps1x)
        IPrint(out, "    vec4 t0 = vec4(0.0), t1 = vec4(0.0), t2 = vec4(0.0), t3 = vec4(0.0);\n"
                    "    vec3 dx_m = vec3(0.0);\n");
    if (emit.ps20)
        IPrint(out,
               "    vec4 dx_oC0 = vec4(0.0), dx_oC1 = vec4(0.0), dx_oC2 = vec4(0.0), dx_oC3 = vec4(0.0);\n");
    if (emit.pixel)
        return;
    IPrint(out, "    int dx_a0 = 0;\n    vec4 dx_oPos = vec4(0.0, 0.0, 0.0, 1.0);\n");
    for (const DxGlslInst& inst : insts) {
        if (inst.opcode != DXSO_DCL)
            continue;
        // Usages the binding feeds no attribute for read as Direct3D's default.
        const int32_t location = IDxGlslAttribLocation(inst.dclToken & 0x1f, (inst.dclToken >> 16) & 0xf);
        // The input register number and the attribute location are separate: v3 may well read
        // dx_Attr0, depending on its declared usage.
        if (location >= 0)
            IPrint(out, "    vec4 v%u = dx_Attr%d;\n", inst.dst.index, location);
        else
            IPrint(out, "    vec4 v%u = vec4(0.0, 0.0, 0.0, 1.0);\n", inst.dst.index);
    }
}

// Has to run before the walk, because ISample picks the sampler's name and coordinate count from
// samplerType.
void IPrepare(DxEmit* emit, const TArray<DxGlslInst>& insts) {
    // Shaders before 2.0 do not declare sampler types, so the caller's mask decides between cube
    // and 2D for the first eight stages. In 2.0 the mask is ignored and the dcl tokens below set
    // the type.
    for (uint32_t s = 0; s < 16; ++s)
        emit->samplerType[s] =
            s < 8 && emit->ps20 == false && (emit->cubeMask & (1u << s)) ? DXSTT_CUBE : DXSTT_2D;
    for (const DxGlslInst& inst : insts) {
        if (inst.opcode == DXSO_DCL && inst.dst.type == DXSPR_SAMPLER)
            emit->samplerType[inst.dst.index] = (inst.dclToken >> 27) & 0xf;
        if (inst.opcode == DXSO_DCL && !emit->pixel) {
            const int32_t location = IDxGlslAttribLocation(inst.dclToken & 0x1f, (inst.dclToken >> 16) & 0xf);
            if (location >= 0)
                emit->info->inputMask |= 1u << location;
        }
    }
}

} // namespace

// The masks in info are OR'ed and constCount only grows, so they build on whatever info held on
// entry. The old contents of source are dropped. The result has no main() and no #version line; it
// is a function to be called from one.
void IDxGlslEmit(uint32_t version, const TArray<DxGlslInst>& insts, uint32_t cubeMask, TArray<char>* source,
                 DxGlslInfo* info) {
    TArray<char> body;
    DxEmit state = {};
    DxEmit* emit = &state;
    emit->body = &body;
    emit->version = version;
    emit->pixel = (version & 0xffff0000u) == DXSI_VERSION_PS;
    // The second byte is the major version and the lowest the minor: 0x0200 sets ps20, 0x0104 sets
    // ps14, and 0x0103 falls through to ps1x.
    emit->ps20 = emit->pixel && ((version >> 8) & 0xff) == 2;
    emit->ps14 = emit->pixel && (version & 0xffff) == 0x0104;
    emit->ps1x = emit->pixel && !emit->ps20 && !emit->ps14;
    emit->cubeMask = cubeMask;
    emit->info = info;
    info->version = version;
    IPrepare(emit, insts);
    // The index i becomes the number in the local names, so no two instructions declare the same
    // one.
    for (uint32_t i = 0; i < insts.Count(); ++i) {
        const DxGlslInst& inst = insts[i];
        if (inst.opcode == DXSO_DCL || inst.opcode == DXSO_PHASE)
            continue;
        if (inst.opcode == DXSO_DEF) {
            IEmitDef(emit, inst);
            continue;
        }
        IEmitCompute(emit, inst, i);
        // The flag sits on the second of the pair. If 4 and 5 are paired, the order is compute 4,
        // compute 5, write 4, write 5; writing 4 earlier would let 5 read its result. The extra
        // step of i keeps 5 from being emitted twice.
        if (i + 1 < insts.Count() && insts[i + 1].coissue) {
            IEmitCompute(emit, insts[i + 1], i + 1);
            IEmitWrite(emit, inst, i);
            IEmitWrite(emit, insts[i + 1], i + 1);
            ++i;
            continue;
        }
        IEmitWrite(emit, inst, i);
    }
    source->Clear();
    IEmitHeader(*emit, insts, source);
    IPrint(source, emit->pixel ? "vec4 DxPixelMain() {\n" : "vec4 DxVertexMain() {\n");
    IEmitLocals(*emit, insts, source);
    if (body.Count())
        IPrint(source, "%s", body.Data());
    // Pixel shaders before 2.0 have no output register: whatever r0 holds at the end is the
    // colour.
    IPrint(source, "    return %s;\n}\n", !emit->pixel ? "dx_oPos" : emit->ps20 ? "dx_oC0" : "r0");
}
