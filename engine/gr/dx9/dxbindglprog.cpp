// Programs of the OpenGL binding: a vertex part (a translated vertex shader
// or the fixed-function vertex part) linked with a pixel part (a translated
// pixel shader or a stage configuration's part) and the binding's framing.
//
// Each part is a compilation unit of its own: it declares what it uses of
// the names in dxglslint.h and defines DxVertexMain or DxPixelMain. The framing
// is another unit per stage whose main() gives the outputs their defaults,
// calls the part and finishes: the vertex framing turns Direct3D's clip
// space into GL's, the pixel framing runs the alpha test (discard) and fog.
// A token stream is translated once, however many shader objects are made
// from it; programs are linked once per pair of parts. A part is compiled
// only when a program of it is linked from source: where the driver hands
// out program binaries, a program linked once is kept in the program store
// (dxbindglstore.cpp) and the next start takes it from there, compiling
// nothing, which spares the start the driver's compiler altogether.
//
// The binding's side of the contract with the translator (dxglslint.h): a
// part without a "#version" line gets "#version 330 core" and the colour
// interpolation define (smooth: empty) as its first string; the framing
// declares the outputs and inputs as the parts do; constants are sent up to
// a part's constCount registers (all of them when it is 0); samplers past
// the device's eight, and volume samplers, sample nothing (units of their
// own with no texture).

#include "engine/gr/dx9/dxbindglint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"

#include <cstdio>
#include <cstring>

namespace {

GlTranslateFn s_translate;

const char FRAMING_VERTEX[] = R"(#version 330 core
out vec4 vs_Diffuse;
out vec4 vs_Specular;
out vec4 vs_Tex[8];
out float vs_Fog;
uniform vec4 dx_Viewport;
vec4 DxVertexMain();
void main() {
    vs_Diffuse = vec4(1.0);
    vs_Specular = vec4(0.0);
    for (int i = 0; i < 8; ++i)
        vs_Tex[i] = vec4(0.0, 0.0, 0.0, 1.0);
    vs_Fog = 1.0;
    gl_PointSize = 1.0;
    vec4 p = DxVertexMain();
    // Direct3D's depth runs 0 to 1 and its pixel centres sit on whole
    // coordinates; y flips into the top-row-first framebuffers.
    vec2 halfPixel = vec2(1.0) / dx_Viewport.zw;
    gl_Position = vec4(p.x + halfPixel.x * p.w, -p.y + halfPixel.y * p.w, p.z * 2.0 - p.w, p.w);
}
)";

const char FRAMING_PIXEL[] = R"(#version 330 core
in float vs_Fog;
uniform int dx_AlphaFunc;
uniform float dx_AlphaRef;
uniform int dx_FogEnable;
uniform vec4 dx_FogColor;
out vec4 dx_Color;
vec4 DxPixelMain();
bool DxAlphaPasses(float alpha) {
    // Direct3D compares the 8-bit alpha with the reference.
    float a = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    switch (dx_AlphaFunc) {
    case 1: return false;
    case 2: return a < dx_AlphaRef;
    case 3: return a == dx_AlphaRef;
    case 4: return a <= dx_AlphaRef;
    case 5: return a > dx_AlphaRef;
    case 6: return a != dx_AlphaRef;
    case 7: return a >= dx_AlphaRef;
    default: return true;
    }
}
void main() {
    vec4 color = DxPixelMain();
    if (!DxAlphaPasses(color.a))
        discard;
    if (dx_FogEnable != 0)
        color.rgb = mix(dx_FogColor.rgb, color.rgb, clamp(vs_Fog, 0.0, 1.0));
    dx_Color = color;
}
)";

// Without a vertex shader: untransformed positions are clip coordinates
// (there are no transforms yet), transformed ones are pixels with 1 / w;
// stage n's coordinates are the vertex set its TEXCOORDINDEX names, in
// vs_Tex[n]; linear fog on depth.
const char FIXED_VERTEX[] = R"(#version 330 core
layout(location = 0) in vec4 dx_InPosition;
layout(location = 5) in vec4 dx_InDiffuse;
layout(location = 6) in vec4 dx_InSpecular;
layout(location = 8) in vec4 dx_InTex[8];
out vec4 vs_Diffuse;
out vec4 vs_Specular;
out vec4 vs_Tex[8];
out float vs_Fog;
uniform int dx_Transformed;
uniform vec4 dx_Viewport;
uniform vec4 dx_FogRange;
uniform int dx_TexIndex[8];
vec4 DxVertexMain() {
    vs_Diffuse = dx_InDiffuse;
    vs_Specular = dx_InSpecular;
    vec4 sets[8] = vec4[8](dx_InTex[0], dx_InTex[1], dx_InTex[2], dx_InTex[3], dx_InTex[4], dx_InTex[5],
                           dx_InTex[6], dx_InTex[7]);
    for (int i = 0; i < 8; ++i)
        vs_Tex[i] = sets[dx_TexIndex[i]];
    vec4 p = dx_InPosition;
    float depth = p.z;
    if (dx_Transformed != 0) {
        float w = p.w != 0.0 ? 1.0 / p.w : 1.0;
        vec2 ndc = (p.xy - dx_Viewport.xy) * 2.0 / dx_Viewport.zw - 1.0;
        p = vec4(ndc.x, -ndc.y, p.z, 1.0) * w;
    }
    if (dx_FogRange.z != 0.0) {
        float range = dx_FogRange.y - dx_FogRange.x;
        vs_Fog = range != 0.0 ? clamp((dx_FogRange.y - depth) / range, 0.0, 1.0) : (depth < dx_FogRange.y ? 1.0 : 0.0);
    }
    return p;
}
)";

// The present's copy of the back buffer onto the window: one triangle well
// past the window's edges (no edge runs through a pixel centre), each window
// pixel taking the back-buffer texel under it (nearest), the window's last
// row showing the back buffer's first. The viewport uniform holds the
// window's size. A driver's own flipping blit builds shaders of its own,
// which a software renderer compiles again at every start; this is a program
// like the others, kept in the store.
const char COPY_VERTEX[] = R"(vec4 DxVertexMain() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 8 - 2), float((gl_VertexID & 2) * 4 - 2));
    // The framing turns y over for the top-row-first framebuffers; the
    // pixel part reads the window's rows from the bottom itself.
    return vec4(corner.x, -corner.y, 0.5, 1.0);
}
)";

const char COPY_PIXEL[] = R"(uniform sampler2D dx_Tex2D0;
uniform vec4 dx_Viewport;
vec4 DxPixelMain() {
    vec2 window = dx_Viewport.zw;
    ivec2 size = textureSize(dx_Tex2D0, 0);
    vec2 at = vec2(gl_FragCoord.x, window.y - gl_FragCoord.y) * vec2(size) / window;
    ivec2 texel = clamp(ivec2(floor(at)), ivec2(0), size - 1);
    return texelFetch(dx_Tex2D0, texel, 0);
}
)";

void IShaderLog(uint32_t shader, const char what[]) {
    char log[1024] = {};
    g_gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
    LogPrintA(2, "GL %s failed to compile: %s", what, log);
}

// A part written without a version line is GLSL 3.30 core.
const char VERSION[] = "#version 330 core\n#define DX_COLOR_INTERP\n";

uint32_t ICompileUnit(uint32_t kind, const char source[], int length, const char what[]) {
    const bool versioned = length >= 8 && !memcmp(source, "#version", 8);
    const char* const strings[2] = {VERSION, source};
    const int lengths[2] = {(int)sizeof(VERSION) - 1, length};
    const uint32_t shader = g_gl.CreateShader(kind);
    if (versioned)
        g_gl.ShaderSource(shader, 1, strings + 1, lengths + 1);
    else
        g_gl.ShaderSource(shader, 2, strings, lengths);
    g_gl.CompileShader(shader);
    int status = 0;
    g_gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status)
        return shader;
    IShaderLog(shader, what);
    g_gl.DeleteShader(shader);
    return 0;
}

uint32_t ILength(const char source[], uint32_t length) {
    // A terminating zero is not part of the source.
    while (length && !source[length - 1])
        --length;
    return length;
}

// What a store made for this driver must match: the renderer and its
// version, and the framing and version line every program is built with.
uint32_t IDriverTag() {
    TArray<char> text;
    for (const uint32_t name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
        const unsigned char* const value = g_gl.GetString(name);
        const char* const chars = value ? (const char*)value : "";
        text.AddRange(chars, (uint32_t)strlen(chars) + 1);
    }
    text.AddRange(VERSION, sizeof(VERSION));
    text.AddRange(FRAMING_VERTEX, sizeof(FRAMING_VERTEX));
    text.AddRange(FRAMING_PIXEL, sizeof(FRAMING_PIXEL));
    return HashBytes(text.Data(), text.Count());
}

bool IBinariesOffered() {
    if (!g_gl.GetProgramBinary || !g_gl.ProgramBinary || !g_gl.ProgramParameteri)
        return false;
    int formats = 0;
    g_gl.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    g_gl.GetError();
    return formats > 0;
}

} // namespace

void IGlSetTranslateForTest(GlTranslateFn translate) {
    s_translate = translate;
}

// ---------------------------------------------------------------------------
// Parts

struct GlTranslation {
    uint32_t hash;
    uint32_t refs;
    TArray<uint32_t> tokens;
    TArray<char> source; // for cube mask 0
    DxGlslInfo info;
    // The parts, by the cube mask of a 1.x pixel shader; those of a mask
    // own the source translated for it.
    struct Variant {
        uint32_t cubeMask;
        TArray<char>* source;
        GlPart part;
    };
    TArray<Variant> variants;
};

struct GlStagePart {
    uint32_t hash;
    GlStageKey key;
    TArray<char> source;
    GlPart part;
};

void CGlPrograms::InitPart(uint32_t kind, const char source[], uint32_t length, GlPart* part) {
    *part = {};
    part->serial = m_nextSerial++;
    part->kind = kind;
    part->source = source;
    part->length = source ? ILength(source, length) : 0;
    part->failed = !source;
    part->sourceHash = source ? IGlSourceHash(source, part->length) : 0;
}

bool CGlPrograms::Compile(GlPart* part) {
    if (part->shader || part->failed)
        return part->shader != 0;
    ++m_compiles;
    part->shader = ICompileUnit(part->kind, part->source, (int)part->length,
                                part->kind == GL_VERTEX_SHADER ? "vertex part" : "pixel part");
    // A part that fails to compile stays failed: it is not compiled again.
    part->failed = !part->shader;
    return !part->failed;
}

bool CGlPrograms::Setup() {
    if (m_ready)
        return true;
    m_ready = true;
    InitPart(GL_VERTEX_SHADER, FRAMING_VERTEX, sizeof(FRAMING_VERTEX), &m_framingVertex);
    InitPart(GL_FRAGMENT_SHADER, FRAMING_PIXEL, sizeof(FRAMING_PIXEL), &m_framingPixel);
    InitPart(GL_VERTEX_SHADER, FIXED_VERTEX, sizeof(FIXED_VERTEX), &m_fixedVertex);
    InitPart(GL_VERTEX_SHADER, COPY_VERTEX, sizeof(COPY_VERTEX), &m_copyVertex);
    InitPart(GL_FRAGMENT_SHADER, COPY_PIXEL, sizeof(COPY_PIXEL), &m_copyPixel);
    // A vertex shader's point size output is its points' size (the framing
    // gives one pixel to the others).
    g_gl.Enable(GL_PROGRAM_POINT_SIZE);
    m_storeUsable = IBinariesOffered() && IGlStorePath(m_storePath, OS_MAX_PATH);
    if (m_storeUsable) {
        m_driverTag = IDriverTag();
        IGlStoreLoad(&m_store, m_storePath, m_driverTag);
    }
    return true;
}

void CGlPrograms::Flush(uint64_t nowMs, uint64_t minIntervalMs) {
    if (!m_storeUsable || !m_store.dirty)
        return;
    if (m_flushed && nowMs - m_lastFlushMs < minIntervalMs)
        return;
    m_flushed = true;
    m_lastFlushMs = nowMs;
    IGlStoreSave(&m_store, m_storePath, m_driverTag);
}

GlTranslation* CGlPrograms::Acquire(const uint32_t tokens[], uint32_t tokenCount, bool pixel) {
    // The version token names the kind; the translator checks the rest.
    const uint32_t kind = pixel ? 0xFFFF0000u : 0xFFFE0000u;
    if (!tokens || tokenCount < 2 || (tokens[0] & 0xFFFF0000u) != kind ||
        tokens[tokenCount - 1] != DXSHADER_END_TOKEN)
        return nullptr;
    const size_t bytes = (size_t)tokenCount * sizeof(uint32_t);
    const uint32_t hash = HashBytes(tokens, bytes);
    for (GlTranslation* const known : m_translations) {
        if (known->hash == hash && known->tokens.Count() == tokenCount &&
            !memcmp(known->tokens.Data(), tokens, bytes)) {
            ++known->refs;
            return known;
        }
    }
    GlTranslation* const made = new GlTranslation;
    made->hash = hash;
    made->refs = 1;
    made->tokens.Assign(tokens, tokenCount);
    ++m_translateCalls;
    const GlTranslateFn translate = s_translate ? s_translate : IDxGlslTranslate;
    if (!translate(tokens, tokenCount, 0, &made->source, &made->info)) {
        delete made;
        return nullptr;
    }
    m_translations.Add(made);
    return made;
}

const DxGlslInfo& CGlPrograms::Info(const GlTranslation* translation) {
    return translation->info;
}

void CGlPrograms::Unref(GlTranslation* translation) {
    ASSERT(translation->refs);
    if (--translation->refs)
        return;
    for (const GlTranslation::Variant& variant : translation->variants) {
        DropPrograms(variant.part.serial);
        if (variant.part.shader)
            g_gl.DeleteShader(variant.part.shader);
        delete variant.source;
    }
    for (uint32_t i = 0; i < m_translations.Count(); ++i) {
        if (m_translations[i] == translation) {
            m_translations.RemoveAt(i);
            break;
        }
    }
    delete translation;
}

GlPart* CGlPrograms::TranslatedPart(GlTranslation* translation, uint32_t cubeMask) {
    const DxGlslInfo& info = translation->info;
    const uint32_t version = translation->tokens[0];
    const bool pixel = (version >> 16) == 0xFFFF;
    // Only 1.x pixel shaders take the kind of their samplers from the
    // textures bound.
    if (!pixel || ((version >> 8) & 0xFF) >= 2)
        cubeMask = 0;
    cubeMask &= info.samplerMask;
    for (GlTranslation::Variant& variant : translation->variants) {
        if (variant.cubeMask == cubeMask)
            return variant.part.failed ? nullptr : &variant.part;
    }
    GlTranslation::Variant variant = {cubeMask, nullptr, {}};
    const TArray<char>* source = &translation->source;
    if (cubeMask) {
        variant.source = new TArray<char>;
        DxGlslInfo otherInfo = {};
        const GlTranslateFn translate = s_translate ? s_translate : IDxGlslTranslate;
        ++m_translateCalls;
        source = translate(translation->tokens.Data(), translation->tokens.Count(), cubeMask, variant.source,
                           &otherInfo)
                     ? variant.source
                     : nullptr;
    }
    InitPart(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, source ? source->Data() : nullptr,
             source ? source->Count() : 0, &variant.part);
    variant.part.info = info;
    variant.part.info.cubeMask = pixel ? cubeMask | info.cubeMask : 0;
    translation->variants.Add(variant);
    GlPart* const part = &translation->variants.Last().part;
    return part->failed ? nullptr : part;
}

GlPart* CGlPrograms::StagePart(const GlStageKey& key) {
    const uint32_t hash = IGlStageKeyHash(key);
    for (GlStagePart* const known : m_stageParts) {
        if (known->hash == hash && !memcmp(&known->key, &key, sizeof(key)))
            return known->part.failed ? nullptr : &known->part;
    }
    GlStagePart* const made = new GlStagePart;
    made->hash = hash;
    made->key = key;
    IGlStageSource(key, &made->source);
    InitPart(GL_FRAGMENT_SHADER, made->source.Data(), made->source.Count(), &made->part);
    m_stageParts.Add(made);
    return &made->part;
}

// ---------------------------------------------------------------------------
// Programs

struct GlProgram {
    uint32_t vertexSerial;
    uint32_t pixelSerial;
    uint32_t program; // 0: linking failed
    uint32_t vertexConsts;
    uint32_t pixelConsts;
    int viewport;
    int transformed;
    int alphaFunc;
    int alphaRef;
    int fogEnable;
    int fogColor;
    int fogRange;
    int textureFactor;
    int bumpEnvMat;
    int texIndex;
    int vertexConst;
    int pixelConst;
    bool sentAny;
    GlUniforms sent;
    uint32_t vertexVersion;
    uint32_t pixelVersion;
};

GlProgram* CGlPrograms::Find(uint32_t vertexSerial, uint32_t pixelSerial) {
    if (m_current && m_current->vertexSerial == vertexSerial && m_current->pixelSerial == pixelSerial)
        return m_current;
    for (GlProgram* const program : m_programs) {
        if (program->vertexSerial == vertexSerial && program->pixelSerial == pixelSerial)
            return program;
    }
    return nullptr;
}

// A program of the store; 0 when there is none or the driver refuses it
// (a new driver, or a damaged binary): it is dropped and linked again.
uint32_t CGlPrograms::LinkStored(const GlProgramKey& key) {
    GlStoredProgram* const stored = m_storeUsable ? IGlStoreFind(m_store, key) : nullptr;
    if (!stored)
        return 0;
    const uint32_t program = g_gl.CreateProgram();
    g_gl.ProgramBinary(program, stored->format, stored->binary.Data(), (int)stored->binary.Count());
    int linked = 0;
    g_gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    g_gl.GetError();
    if (linked) {
        ++m_storedLinks;
        return program;
    }
    ++m_refusedLinks;
    LogPrintA(1, "GL refused a stored program: it is linked from source again");
    g_gl.DeleteProgram(program);
    IGlStoreRemove(&m_store, stored);
    return 0;
}

uint32_t CGlPrograms::LinkFromSource(GlPart* vertex, GlPart* pixel, const GlProgramKey& key) {
    // Every unit compiles before any fails the program: a failed part is
    // logged once and never compiled again.
    bool compiled = true;
    for (GlPart* const part : {&m_framingVertex, &m_framingPixel, vertex, pixel})
        compiled = Compile(part) && compiled;
    if (!compiled)
        return 0;
    const uint32_t program = g_gl.CreateProgram();
    if (m_storeUsable)
        g_gl.ProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    g_gl.AttachShader(program, m_framingVertex.shader);
    g_gl.AttachShader(program, vertex->shader);
    g_gl.AttachShader(program, m_framingPixel.shader);
    g_gl.AttachShader(program, pixel->shader);
    g_gl.LinkProgram(program);
    int linked = 0;
    g_gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[1024] = {};
        g_gl.GetProgramInfoLog(program, sizeof(log), nullptr, log);
        LogPrintA(2, "GL program failed to link: %s", log);
        g_gl.DeleteProgram(program);
        return 0;
    }
    if (!m_storeUsable)
        return program;
    int bytes = 0;
    g_gl.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &bytes);
    if (bytes <= 0 || (uint32_t)bytes > GL_STORE_MAX_BINARY)
        return program;
    TArray<uint8_t> binary;
    binary.SetCount((uint32_t)bytes);
    int written = 0;
    uint32_t format = 0;
    g_gl.GetProgramBinary(program, bytes, &written, &format, binary.Data());
    if (g_gl.GetError() == GL_NO_ERROR && written > 0 && written <= bytes && !IGlStoreFind(m_store, key))
        IGlStoreAdd(&m_store, key, format, binary.Data(), (uint32_t)written);
    return program;
}

GlProgram* CGlPrograms::Link(GlPart* vertex, GlPart* pixel) {
    GlProgram* const made = new GlProgram{};
    made->vertexSerial = vertex->serial;
    made->pixelSerial = pixel->serial;
    m_programs.Add(made);
    ++m_links;
    const GlProgramKey key = {vertex->sourceHash, vertex->length, pixel->sourceHash, pixel->length};
    uint32_t program = LinkStored(key);
    if (!program)
        program = LinkFromSource(vertex, pixel, key);
    if (!program)
        return made;
    made->program = program;
    g_gl.UseProgram(program);
    // Samplers: 2D ones on units 0 to 7, cube ones on 8 to 15; those the
    // device cannot bind on empty units, one per kind (kinds may not share).
    static const struct {
        const char* prefix;
        uint32_t base;
        uint32_t spare;
    } KINDS[] = {{"dx_Tex2D", 0, GL_UNIT_SPARE_2D},
                 {"dx_TexCube", DX_MAX_SAMPLERS, GL_UNIT_SPARE_CUBE},
                 {"dx_TexVol", GL_UNIT_SPARE_VOLUME, GL_UNIT_SPARE_VOLUME}};
    for (const auto& kind : KINDS) {
        for (uint32_t sampler = 0; sampler < GL_SAMPLER_NAMES; ++sampler) {
            char name[32];
            snprintf(name, sizeof(name), "%s%u", kind.prefix, sampler);
            const int location = g_gl.GetUniformLocation(program, name);
            const bool bound = sampler < DX_MAX_SAMPLERS && kind.base != GL_UNIT_SPARE_VOLUME;
            if (location >= 0)
                g_gl.Uniform1i(location, (int)(bound ? kind.base + sampler : kind.spare));
        }
    }
    made->viewport = g_gl.GetUniformLocation(program, "dx_Viewport");
    made->transformed = g_gl.GetUniformLocation(program, "dx_Transformed");
    made->alphaFunc = g_gl.GetUniformLocation(program, "dx_AlphaFunc");
    made->alphaRef = g_gl.GetUniformLocation(program, "dx_AlphaRef");
    made->fogEnable = g_gl.GetUniformLocation(program, "dx_FogEnable");
    made->fogColor = g_gl.GetUniformLocation(program, "dx_FogColor");
    made->fogRange = g_gl.GetUniformLocation(program, "dx_FogRange");
    made->textureFactor = g_gl.GetUniformLocation(program, "dx_TFactor");
    made->bumpEnvMat = g_gl.GetUniformLocation(program, "dx_BumpEnvMat");
    made->texIndex = g_gl.GetUniformLocation(program, "dx_TexIndex");
    made->vertexConst = g_gl.GetUniformLocation(program, "dx_VsConst");
    made->pixelConst = g_gl.GetUniformLocation(program, "dx_PsConst");
    // Constants past what a part addresses are not sent.
    const uint32_t vertexConsts = vertex->info.constCount;
    const uint32_t pixelConsts = pixel->info.constCount;
    made->vertexConsts = vertexConsts && vertexConsts < GL_VS_CONSTS ? vertexConsts : GL_VS_CONSTS;
    made->pixelConsts = pixelConsts && pixelConsts < GL_PS_CONSTS ? pixelConsts : GL_PS_CONSTS;
    return made;
}

namespace {

bool ISame(const void* a, const void* b, size_t bytes) {
    return !memcmp(a, b, bytes);
}

} // namespace

void CGlPrograms::Send(GlProgram* program, const GlUniforms& wanted, const GlConstants& constants) {
    GlUniforms& sent = program->sent;
    const bool all = !program->sentAny;
    program->sentAny = true;
    if (program->viewport >= 0 && (all || !ISame(sent.viewport, wanted.viewport, sizeof(wanted.viewport))))
        g_gl.Uniform4fv(program->viewport, 1, wanted.viewport);
    if (program->transformed >= 0 && (all || sent.transformed != wanted.transformed))
        g_gl.Uniform1i(program->transformed, wanted.transformed);
    if (program->alphaFunc >= 0 && (all || sent.alphaFunc != wanted.alphaFunc))
        g_gl.Uniform1i(program->alphaFunc, wanted.alphaFunc);
    if (program->alphaRef >= 0 && (all || sent.alphaRef != wanted.alphaRef))
        g_gl.Uniform1f(program->alphaRef, wanted.alphaRef);
    if (program->fogEnable >= 0 && (all || sent.fogEnable != wanted.fogEnable))
        g_gl.Uniform1i(program->fogEnable, wanted.fogEnable);
    if (program->fogColor >= 0 && (all || !ISame(sent.fogColor, wanted.fogColor, sizeof(wanted.fogColor))))
        g_gl.Uniform4fv(program->fogColor, 1, wanted.fogColor);
    if (program->fogRange >= 0 && (all || !ISame(sent.fogRange, wanted.fogRange, sizeof(wanted.fogRange))))
        g_gl.Uniform4fv(program->fogRange, 1, wanted.fogRange);
    if (program->textureFactor >= 0 &&
        (all || !ISame(sent.textureFactor, wanted.textureFactor, sizeof(wanted.textureFactor))))
        g_gl.Uniform4fv(program->textureFactor, 1, wanted.textureFactor);
    if (program->bumpEnvMat >= 0 &&
        (all || !ISame(sent.bumpEnvMat, wanted.bumpEnvMat, sizeof(wanted.bumpEnvMat))))
        g_gl.Uniform4fv(program->bumpEnvMat, (int)DX_MAX_TEXTURE_STAGES, wanted.bumpEnvMat);
    if (program->texIndex >= 0 && (all || !ISame(sent.texIndex, wanted.texIndex, sizeof(wanted.texIndex))))
        g_gl.Uniform1iv(program->texIndex, (int)DX_MAX_TEXTURE_STAGES, wanted.texIndex);
    sent = wanted;
    if (program->vertexConst >= 0 && (all || program->vertexVersion != constants.vertexVersion))
        g_gl.Uniform4fv(program->vertexConst, (int)program->vertexConsts, constants.vertex);
    if (program->pixelConst >= 0 && (all || program->pixelVersion != constants.pixelVersion))
        g_gl.Uniform4fv(program->pixelConst, (int)program->pixelConsts, constants.pixel);
    program->vertexVersion = constants.vertexVersion;
    program->pixelVersion = constants.pixelVersion;
}

bool CGlPrograms::Use(GlPart* vertex, GlPart* pixel, const GlUniforms& uniforms,
                      const GlConstants& constants) {
    if (!vertex || !pixel)
        return false;
    GlProgram* program = Find(vertex->serial, pixel->serial);
    if (!program)
        program = Link(vertex, pixel);
    if (!program->program)
        return false;
    if (program != m_current)
        g_gl.UseProgram(program->program);
    m_current = program;
    Send(program, uniforms, constants);
    return true;
}

void CGlPrograms::DropPrograms(uint32_t serial) {
    for (uint32_t i = m_programs.Count(); i-- > 0;) {
        GlProgram* const program = m_programs[i];
        if (program->vertexSerial != serial && program->pixelSerial != serial)
            continue;
        if (program->program)
            g_gl.DeleteProgram(program->program);
        if (program == m_current)
            m_current = nullptr;
        m_programs.RemoveAt(i);
        delete program;
    }
}

GlProgramStats CGlPrograms::Stats() const {
    GlProgramStats stats = {};
    stats.translations = m_translations.Count();
    stats.translateCalls = m_translateCalls;
    stats.stageParts = m_stageParts.Count();
    stats.programs = m_programs.Count();
    stats.links = m_links;
    stats.compiles = m_compiles;
    stats.storedLinks = m_storedLinks;
    stats.refusedLinks = m_refusedLinks;
    stats.storing = m_storeUsable;
    return stats;
}

void CGlPrograms::Release() {
    // What was linked this run is kept for the next.
    Flush(0, 0);
    // Shader objects still alive hold their translation: it goes with them.
    for (GlProgram* const program : m_programs) {
        if (program->program)
            g_gl.DeleteProgram(program->program);
        delete program;
    }
    m_programs.Clear();
    m_current = nullptr;
    for (GlStagePart* const part : m_stageParts) {
        if (part->part.shader)
            g_gl.DeleteShader(part->part.shader);
        delete part;
    }
    m_stageParts.Clear();
    // The shader objects were orphaned first, so none is left; whatever is
    // goes with the device.
    for (GlTranslation* const translation : m_translations) {
        for (const GlTranslation::Variant& variant : translation->variants) {
            if (variant.part.shader)
                g_gl.DeleteShader(variant.part.shader);
            delete variant.source;
        }
        delete translation;
    }
    m_translations.Clear();
    for (GlPart* const part :
         {&m_fixedVertex, &m_copyVertex, &m_copyPixel, &m_framingVertex, &m_framingPixel}) {
        if (part->shader)
            g_gl.DeleteShader(part->shader);
        *part = {};
    }
    IGlStoreClear(&m_store);
    m_storeUsable = false;
    m_ready = false;
}
