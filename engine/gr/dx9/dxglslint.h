// Shader token streams turned into GLSL for the OpenGL binding.
//
// A translated program is a part of a GLSL 3.30 program that the binding
// links with its own framing. Names shared by the two sides:
// - vertex inputs at the locations IDxGlslAttribLocation gives;
// - vertex outputs / pixel inputs: vec4 vs_Diffuse, vec4 vs_Specular,
//   vec4 vs_Tex[8], float vs_Fog (1 = no fog);
// - a vertex part defines "vec4 DxVertexMain()", which writes the outputs
//   it uses and returns the position in Direct3D's clip space; the binding's
//   main() turns it into gl_Position;
// - a pixel part defines "vec4 DxPixelMain()", returning the colour before
//   the alpha test and fog, which the binding's main() applies;
// - constants: uniform vec4 dx_VsConst[256], uniform vec4 dx_PsConst[32];
//   samplers: uniform sampler2D dx_Tex2D0 .. 7 on texture units 0 to 7,
//   uniform samplerCube dx_TexCube0 .. 7 on units 8 to 15; the bump
//   environment matrix of stage n in uniform vec4 dx_BumpEnvMat[8]
//   (00, 01, 10, 11).
//
// How the translator keeps it:
// - the source is a compilation unit without main() and without its
//   "#version" line (NUL terminated): the binding passes "#version 330 core"
//   and any defines as the first string of glShaderSource, compiles it as
//   its own shader object and attaches it beside the framing's object of
//   the same stage. The colours are declared with the qualifier
//   DX_COLOR_INTERP (empty unless the binding defines it, "flat" for flat
//   shading); the framing must declare them the same way.
//   The part declares every global it uses: the outputs / inputs above,
//   dx_VsConst or dx_PsConst whole, the samplers it reads, and vertex
//   inputs as "layout(location = L) in vec4 dx_Attr<L>". Its own helpers
//   and globals start with "dx_" and a capital or end in a digit.
// - a vertex part writes only the outputs in DxGlslInfo::outputMask and
//   texMask; the framing gives the others their defaults. oPts becomes
//   gl_PointSize. Usages without a location read as (0, 0, 0, 1).
// - a vertex shader addresses the 256 constants of dx_VsConst (more than
//   the 96 Direct3D promises); relative reads outside them give 0.
// - ps 2.0 may sample s8 .. s15 (dx_Tex2D8 ..): the binding picks units for
//   them; volume samplers are uniform sampler3D dx_TexVol<s>
//   (DxGlslInfo::volumeMask).
// - texbeml also reads uniform vec2 dx_BumpEnvL[8] (luminance scale,
//   offset of stage n); Direct3D's defaults are 0, as GL's are.
// - texm3x2depth, texdepth and oDepth write gl_FragDepth.
// - ps 1.x constants and registers hold [-1, 1]: the part clamps what it
//   reads from dx_PsConst and every arithmetic result. Colours a vertex
//   part writes are clamped to [0, 1], as Direct3D clamps oD0 and oD1.
// - def'd constants override the uniform inside the part, also when read
//   through a0; a0.x takes the nearest integer of what mov writes.
#pragma once

#include "engine/gr/dx9/dxbind.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// What a translated part reads and writes.
struct DxGlslInfo {
    uint32_t version;     // the version token
    uint32_t samplerMask; // bit s: sampler s is read
    uint32_t cubeMask;    // bit s: sampler s is a cube sampler
    uint32_t inputMask;   // vertex part: bit per attribute location read
    uint32_t texMask;     // bit n: vs_Tex[n] written (vertex) or read (pixel)
    uint32_t constCount;  // float constant registers addressed
    uint32_t volumeMask;  // bit s: sampler s is a volume sampler (ps 2.0)
    uint32_t outputMask;  // vertex part: DXGLSL_OUTPUT_* written
};

enum : uint32_t {
    DXGLSL_OUTPUT_DIFFUSE = 1u << 0,
    DXGLSL_OUTPUT_SPECULAR = 1u << 1,
    DXGLSL_OUTPUT_FOG = 1u << 2,
    DXGLSL_OUTPUT_PSIZE = 1u << 3,
};

// Vertex attribute locations of the declaration usages; -1 when a usage
// has no location.
constexpr int32_t IDxGlslAttribLocation(uint32_t usage, uint32_t usageIndex) {
    switch (usage) {
    case DXDECLUSAGE_POSITION:
    case DXDECLUSAGE_POSITIONT:
        return usageIndex == 0 ? 0 : -1;
    case DXDECLUSAGE_BLENDWEIGHT:
        return usageIndex == 0 ? 1 : -1;
    case DXDECLUSAGE_BLENDINDICES:
        return usageIndex == 0 ? 2 : -1;
    case DXDECLUSAGE_NORMAL:
        return usageIndex == 0 ? 3 : -1;
    case DXDECLUSAGE_PSIZE:
    case DXDECLUSAGE_BINORMAL:
        return usageIndex == 0 ? 4 : -1;
    case DXDECLUSAGE_COLOR:
        return usageIndex < 2 ? 5 + (int32_t)usageIndex : -1;
    case DXDECLUSAGE_TANGENT:
        return usageIndex == 0 ? 7 : -1;
    case DXDECLUSAGE_TEXCOORD:
        return usageIndex < 8 ? 8 + (int32_t)usageIndex : -1;
    default:
        return -1;
    }
}

// Translates a token stream of tokenCount tokens (version token first, end
// token last). cubeMask says which samplers of a 1.x pixel shader sample
// cube textures (2.0 declares its own). False, with the reason logged, when
// Direct3D would refuse the stream; the source is then empty.
bool IDxGlslTranslate(const uint32_t tokens[], uint32_t tokenCount, uint32_t cubeMask, TArray<char>* source,
                      DxGlslInfo* info);
