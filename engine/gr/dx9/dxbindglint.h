// The OpenGL binding's own declarations, shared by its files
// (dxbindgl*.cpp): GL enumerants and entry points, render and stage state
// applied to GL, the stage programs and the shader programs. Only the
// binding includes this header.
#pragma once

#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxglslint.h"

#include "base/os/path.h"
#include "base/rtl/core/array.h"

#include <cstdint>

// GL enumerants we use, written out here: no GL header is included.
enum : uint32_t {
    GL_COLOR_BUFFER_BIT = 0x4000,
    GL_DEPTH_BUFFER_BIT = 0x100,
    GL_STENCIL_BUFFER_BIT = 0x400,
    GL_VENDOR = 0x1F00,
    GL_RENDERER = 0x1F01,
    GL_VERSION = 0x1F02,
    GL_EXTENSIONS = 0x1F03,
    GL_NUM_EXTENSIONS = 0x821D,
    GL_MAX_TEXTURE_IMAGE_UNITS = 0x8872,
    GL_MAX_VERTEX_UNIFORM_COMPONENTS = 0x8B4A,
    GL_MAX_CLIP_DISTANCES = 0x0D32,
    GL_MAX_SAMPLES = 0x8D57,
    GL_MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF,
    GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX = 0x9048,
    GL_FRAMEBUFFER = 0x8D40,
    GL_READ_FRAMEBUFFER = 0x8CA8,
    GL_DRAW_FRAMEBUFFER = 0x8CA9,
    GL_RENDERBUFFER = 0x8D41,
    GL_COLOR_ATTACHMENT0 = 0x8CE0,
    GL_DEPTH_ATTACHMENT = 0x8D00,
    GL_DEPTH_STENCIL_ATTACHMENT = 0x821A,
    GL_FRAMEBUFFER_COMPLETE = 0x8CD5,
    GL_RGBA8 = 0x8058,
    GL_RGB8 = 0x8051,
    GL_RGB5 = 0x8050,
    GL_RGB5_A1 = 0x8057,
    GL_RGBA4 = 0x8056,
    GL_RGB4 = 0x804F,
    GL_R8 = 0x8229,
    GL_RG8 = 0x822B,
    GL_RGB565 = 0x8D62,
    GL_DEPTH24_STENCIL8 = 0x88F0,
    GL_DEPTH_COMPONENT16 = 0x81A5,
    GL_COMPRESSED_RGBA_S3TC_DXT1_EXT = 0x83F1,
    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT = 0x83F2,
    GL_COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3,
    GL_ZERO = 0,
    GL_ONE = 1,
    GL_RED = 0x1903,
    GL_GREEN = 0x1904,
    GL_BLUE = 0x1905,
    GL_ALPHA = 0x1906,
    GL_RG = 0x8227,
    GL_RGB = 0x1907,
    GL_BGR = 0x80E0,
    GL_BGRA = 0x80E1,
    GL_BYTE = 0x1400,
    GL_UNSIGNED_BYTE = 0x1401,
    GL_SHORT = 0x1402,
    GL_UNSIGNED_SHORT = 0x1403,
    GL_FLOAT = 0x1406,
    GL_UNSIGNED_SHORT_5_6_5 = 0x8363,
    GL_UNSIGNED_SHORT_4_4_4_4_REV = 0x8365,
    GL_UNSIGNED_SHORT_1_5_5_5_REV = 0x8366,
    GL_NEAREST = 0x2600,
    GL_LINEAR = 0x2601,
    GL_NEAREST_MIPMAP_NEAREST = 0x2700,
    GL_LINEAR_MIPMAP_NEAREST = 0x2701,
    GL_NEAREST_MIPMAP_LINEAR = 0x2702,
    GL_LINEAR_MIPMAP_LINEAR = 0x2703,
    GL_REPEAT = 0x2901,
    GL_MIRRORED_REPEAT = 0x8370,
    GL_CLAMP_TO_EDGE = 0x812F,
    GL_TEXTURE_2D = 0x0DE1,
    GL_TEXTURE_CUBE_MAP = 0x8513,
    GL_TEXTURE_CUBE_MAP_POSITIVE_X = 0x8515,
    GL_TEXTURE0 = 0x84C0,
    GL_TEXTURE_MAG_FILTER = 0x2800,
    GL_TEXTURE_MIN_FILTER = 0x2801,
    GL_TEXTURE_WRAP_S = 0x2802,
    GL_TEXTURE_WRAP_T = 0x2803,
    GL_TEXTURE_WRAP_R = 0x8072,
    GL_TEXTURE_BASE_LEVEL = 0x813C,
    GL_TEXTURE_MAX_LEVEL = 0x813D,
    GL_TEXTURE_SWIZZLE_RGBA = 0x8E46,
    GL_PACK_ALIGNMENT = 0x0D05,
    GL_PACK_ROW_LENGTH = 0x0D02,
    GL_UNPACK_ALIGNMENT = 0x0CF5,
    GL_UNPACK_ROW_LENGTH = 0x0CF2,
    GL_ARRAY_BUFFER = 0x8892,
    GL_ELEMENT_ARRAY_BUFFER = 0x8893,
    GL_COPY_WRITE_BUFFER = 0x8F37,
    GL_STREAM_DRAW = 0x88E0,
    GL_STATIC_DRAW = 0x88E4,
    GL_DYNAMIC_DRAW = 0x88E8,
    GL_MAP_WRITE_BIT = 0x0002,
    GL_MAP_INVALIDATE_RANGE_BIT = 0x0004,
    GL_MAP_UNSYNCHRONIZED_BIT = 0x0020,
    GL_VERTEX_SHADER = 0x8B31,
    GL_FRAGMENT_SHADER = 0x8B30,
    GL_COMPILE_STATUS = 0x8B81,
    GL_LINK_STATUS = 0x8B82,
    GL_POINTS = 0x0,
    GL_LINES = 0x1,
    GL_LINE_STRIP = 0x3,
    GL_TRIANGLES = 0x4,
    GL_TRIANGLE_STRIP = 0x5,
    GL_TRIANGLE_FAN = 0x6,
    GL_SCISSOR_TEST = 0x0C11,
    GL_NO_ERROR = 0,
    GL_BLEND = 0x0BE2,
    GL_CULL_FACE = 0x0B44,
    GL_DEPTH_TEST = 0x0B71,
    GL_STENCIL_TEST = 0x0B90,
    GL_FRONT = 0x0404,
    GL_BACK = 0x0405,
    GL_FRONT_AND_BACK = 0x0408,
    GL_POINT = 0x1B00,
    GL_LINE = 0x1B01,
    GL_FILL = 0x1B02,
    GL_POLYGON_OFFSET_FILL = 0x8037,
    GL_MULTISAMPLE = 0x809D,
    GL_NEVER = 0x0200,
    GL_KEEP = 0x1E00,
    GL_REPLACE = 0x1E01,
    GL_INCR = 0x1E02,
    GL_DECR = 0x1E03,
    GL_INVERT = 0x150A,
    GL_INCR_WRAP = 0x8507,
    GL_DECR_WRAP = 0x8508,
    GL_SRC_COLOR = 0x0300,
    GL_ONE_MINUS_SRC_COLOR = 0x0301,
    GL_SRC_ALPHA = 0x0302,
    GL_ONE_MINUS_SRC_ALPHA = 0x0303,
    GL_DST_ALPHA = 0x0304,
    GL_ONE_MINUS_DST_ALPHA = 0x0305,
    GL_DST_COLOR = 0x0306,
    GL_ONE_MINUS_DST_COLOR = 0x0307,
    GL_SRC_ALPHA_SATURATE = 0x0308,
    GL_TEXTURE_LOD_BIAS = 0x8501,
    GL_TEXTURE_MAX_ANISOTROPY = 0x84FE,
    GL_RG8_SNORM = 0x8F95,
    GL_PROGRAM_POINT_SIZE = 0x8642,
    GL_PROGRAM_BINARY_RETRIEVABLE_HINT = 0x8257,
    GL_PROGRAM_BINARY_LENGTH = 0x8741,
    GL_NUM_PROGRAM_BINARY_FORMATS = 0x87FE,
};

// GL entry points, loaded from the context by the binding.
struct GlCalls {
    void (*ClearColor)(float, float, float, float);
    void (*ClearDepth)(double);
    void (*ClearStencil)(int);
    void (*Clear)(uint32_t);
    void (*Viewport)(int, int, int, int);
    void (*DepthRange)(double, double);
    void (*ReadPixels)(int, int, int, int, uint32_t, uint32_t, void*);
    void (*PixelStorei)(uint32_t, int);
    const unsigned char* (*GetString)(uint32_t);
    const unsigned char* (*GetStringi)(uint32_t, uint32_t);
    void (*GetIntegerv)(uint32_t, int*);
    void (*GetFloatv)(uint32_t, float*);
    uint32_t (*GetError)();
    void (*Enable)(uint32_t);
    void (*Disable)(uint32_t);
    void (*Scissor)(int, int, int, int);
    void (*DepthMask)(unsigned char);
    void (*StencilMask)(uint32_t);
    void (*ColorMask)(unsigned char, unsigned char, unsigned char, unsigned char);
    void (*GenFramebuffers)(int, uint32_t*);
    void (*DeleteFramebuffers)(int, const uint32_t*);
    void (*BindFramebuffer)(uint32_t, uint32_t);
    void (*FramebufferRenderbuffer)(uint32_t, uint32_t, uint32_t, uint32_t);
    void (*FramebufferTexture2D)(uint32_t, uint32_t, uint32_t, uint32_t, int);
    uint32_t (*CheckFramebufferStatus)(uint32_t);
    void (*GenRenderbuffers)(int, uint32_t*);
    void (*DeleteRenderbuffers)(int, const uint32_t*);
    void (*BindRenderbuffer)(uint32_t, uint32_t);
    void (*RenderbufferStorageMultisample)(uint32_t, int, uint32_t, int, int);
    void (*BlitFramebuffer)(int, int, int, int, int, int, int, int, uint32_t, uint32_t);
    void (*GenTextures)(int, uint32_t*);
    void (*DeleteTextures)(int, const uint32_t*);
    void (*BindTexture)(uint32_t, uint32_t);
    void (*ActiveTexture)(uint32_t);
    void (*TexImage2D)(uint32_t, int, int, int, int, int, uint32_t, uint32_t, const void*);
    void (*TexSubImage2D)(uint32_t, int, int, int, int, int, uint32_t, uint32_t, const void*);
    void (*CompressedTexImage2D)(uint32_t, int, uint32_t, int, int, int, int, const void*);
    void (*CompressedTexSubImage2D)(uint32_t, int, int, int, int, int, uint32_t, int, const void*);
    void (*TexParameteri)(uint32_t, uint32_t, int);
    void (*TexParameteriv)(uint32_t, uint32_t, const int*);
    void (*GenSamplers)(int, uint32_t*);
    void (*DeleteSamplers)(int, const uint32_t*);
    void (*BindSampler)(uint32_t, uint32_t);
    void (*SamplerParameteri)(uint32_t, uint32_t, int);
    void (*GenBuffers)(int, uint32_t*);
    void (*DeleteBuffers)(int, const uint32_t*);
    void (*BindBuffer)(uint32_t, uint32_t);
    void (*BufferData)(uint32_t, intptr_t, const void*, uint32_t);
    void (*BufferSubData)(uint32_t, intptr_t, intptr_t, const void*);
    void* (*MapBufferRange)(uint32_t, intptr_t, intptr_t, uint32_t);
    unsigned char (*UnmapBuffer)(uint32_t);
    void (*GenVertexArrays)(int, uint32_t*);
    void (*DeleteVertexArrays)(int, const uint32_t*);
    void (*BindVertexArray)(uint32_t);
    void (*VertexAttribPointer)(uint32_t, int, uint32_t, unsigned char, int, const void*);
    void (*EnableVertexAttribArray)(uint32_t);
    void (*DisableVertexAttribArray)(uint32_t);
    void (*VertexAttrib4f)(uint32_t, float, float, float, float);
    uint32_t (*CreateShader)(uint32_t);
    void (*DeleteShader)(uint32_t);
    void (*ShaderSource)(uint32_t, int, const char* const*, const int*);
    void (*CompileShader)(uint32_t);
    void (*GetShaderiv)(uint32_t, uint32_t, int*);
    void (*GetShaderInfoLog)(uint32_t, int, int*, char*);
    uint32_t (*CreateProgram)();
    void (*DeleteProgram)(uint32_t);
    void (*AttachShader)(uint32_t, uint32_t);
    void (*BindAttribLocation)(uint32_t, uint32_t, const char*);
    void (*LinkProgram)(uint32_t);
    void (*GetProgramiv)(uint32_t, uint32_t, int*);
    void (*UseProgram)(uint32_t);
    int (*GetUniformLocation)(uint32_t, const char*);
    void (*Uniform1i)(int, int);
    void (*Uniform4f)(int, float, float, float, float);
    void (*DrawArrays)(uint32_t, int, int);
    void (*DrawElementsBaseVertex)(uint32_t, int, uint32_t, const void*, int);
    void (*BlendFunc)(uint32_t, uint32_t);
    void (*CullFace)(uint32_t);
    void (*PolygonMode)(uint32_t, uint32_t);
    void (*PolygonOffset)(float, float);
    void (*DepthFunc)(uint32_t);
    void (*StencilFunc)(uint32_t, int, uint32_t);
    void (*StencilOp)(uint32_t, uint32_t, uint32_t);
    void (*SamplerParameterf)(uint32_t, uint32_t, float);
    void (*Uniform1f)(int, float);
    void (*Uniform1iv)(int, int, const int*);
    void (*Uniform4fv)(int, int, const float*);
    void (*GetProgramInfoLog)(uint32_t, int, int*, char*);
    // Program binaries: null where the driver offers none.
    void (*GetProgramBinary)(uint32_t, int, int*, uint32_t*, void*);
    void (*ProgramBinary)(uint32_t, uint32_t, const void*, int);
    void (*ProgramParameteri)(uint32_t, uint32_t, int);
};

extern GlCalls g_gl;

// ---------------------------------------------------------------------------
// The renderer and the devices (dxbindglsys.cpp, dxbindgl.cpp)

// The renderer's description, read from the first context.
struct GlInfo {
    bool read;
    bool usable;
    char vendor[64];
    char renderer[128];
    uint64_t driverVersion;
    int maxTextureUnits;
    int maxVertexUniforms;
    int maxClipDistances;
    int maxSamples;
    float maxAnisotropy;
    uint64_t videoMemory;
    bool s3tc; // GL takes DXT blocks as they are
};
extern GlInfo g_glInfo;

// How a format lives in GL: its internal format and how the driver's bytes
// are handed over. A DXT format GL cannot take is decoded to ARGB 8888.
struct GlTexFormat {
    uint32_t format;
    uint32_t bytes; // per texel, or per 4 x 4 block
    bool blocks;
    uint32_t internal;
    uint32_t glFormat;
    uint32_t glType;
    int swizzle[4];
    bool renderable;
};

// How a Direct3D format lives in GL; null for one the binding does not take.
const GlTexFormat* IGlTexFormat(uint32_t format);

struct SDL_Window;
// A device drawing on the window through the context (an SDL_GLContext,
// current on the window); null, with the context deleted, when its buffers
// cannot be made.
IDxDevice* IGlDeviceCreate(SDL_Window* window, void* context, const DxPresentParams& params);

// ---------------------------------------------------------------------------
// Render state in GL (dxbindglstate.cpp)

// The render states a new or reset device holds (Direct3D's defaults; depth
// testing is on when the device has a depth buffer).
void IGlRenderStateDefaults(uint32_t states[DXRS_COUNT], bool depthBuffer);

// What GL holds of the render state the binding sets, so that a state sent
// again is not sent: every GL call that changes state goes through here and
// is counted.
class CGlStateCache {
public:
    // GL's state is unknown (a new context): the next calls send all.
    void Invalidate();
    // The fixed-function GL part of the render states: blend, cull, fill,
    // depth, stencil and colour writes. The alpha test and fog live in the
    // programs' framing.
    // depthSteps: the steps of the bound depth buffer over the depth range,
    // which Direct3D's depth bias is counted in.
    void Apply(const uint32_t states[DXRS_COUNT], float depthSteps);
    // Clears write through every mask, inside the scissor rectangle.
    void OpenMasksForClear();
    void OpenColorMask() { SetColorMask(0xF); }
    void SetScissorTest(bool on);
    uint32_t Calls() const { return m_calls; }

private:
    enum : uint32_t {
        SLOT_BLEND,
        SLOT_BLEND_FUNC,
        SLOT_CULL,
        SLOT_CULL_FACE,
        SLOT_POLYGON_MODE,
        SLOT_DEPTH_TEST,
        SLOT_DEPTH_MASK,
        SLOT_DEPTH_FUNC,
        SLOT_STENCIL_TEST,
        SLOT_STENCIL_FUNC,
        SLOT_STENCIL_OP,
        SLOT_STENCIL_MASK,
        SLOT_COLOR_MASK,
        SLOT_SCISSOR,
        SLOT_POLYGON_OFFSET,
        SLOT_MULTISAMPLE,
        SLOT_POLYGON_OFFSET_UNITS,
        SLOTS,
    };
    struct Slot {
        bool known;
        uint32_t values[4];
    };
    bool Changed(uint32_t slot, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
    void SetEnabled(uint32_t slot, uint32_t cap, bool on);
    void ApplyBlend(const uint32_t states[]);
    void ApplyRaster(const uint32_t states[]);
    void ApplyDepth(const uint32_t states[], float depthSteps);
    void ApplyStencil(const uint32_t states[]);
    void SetColorMask(uint32_t mask);

    Slot m_slots[SLOTS] = {};
    uint32_t m_calls = 0;
};

// A sampler's Direct3D state, kept to build GL's from the states that
// combine (the minifying filter joins min, mip and anisotropy).
struct GlSamplerState {
    uint32_t address[3] = {DXTADDRESS_WRAP, DXTADDRESS_WRAP, DXTADDRESS_WRAP};
    uint32_t minFilter = DXTEXF_POINT;
    uint32_t magFilter = DXTEXF_POINT;
    uint32_t mipFilter = DXTEXF_NONE;
    uint32_t maxMipLevel = 0;
    uint32_t lodBias = 0; // a float's bits
    uint32_t maxAnisotropy = 1;
};

// Sends a sampler state to the GL sampler object when it changes it; false
// for a state Direct3D has no such number for. maxAnisotropy: the
// renderer's limit, 0 without the extension.
bool IGlSamplerSet(uint32_t sampler, float maxAnisotropy, GlSamplerState* stored, uint32_t state,
                   uint32_t value);
// A new GL sampler object takes Direct3D's defaults.
void IGlSamplerReset(uint32_t sampler, float maxAnisotropy, GlSamplerState* stored);

// ---------------------------------------------------------------------------
// Fixed-function stages as generated pixel parts (dxbindglstage.cpp)

enum : uint8_t {
    GL_STAGE_TEX_NONE,
    GL_STAGE_TEX_2D,
    GL_STAGE_TEX_CUBE,
};

// One stage of the configuration a pixel part is generated for. Only what
// changes the code is kept: a stage that reads no texture keeps no texture
// kind, set or projection.
struct GlStage {
    uint8_t colorOp;
    uint8_t colorArg1;
    uint8_t colorArg2;
    uint8_t alphaOp;
    uint8_t alphaArg1;
    uint8_t alphaArg2;
    uint8_t texSet;  // the vs_Tex[] the stage samples with
    uint8_t texKind; // GL_STAGE_TEX_...
    uint8_t project; // 0, or the component count whose last one divides
    uint8_t texGen;  // DXTSS_TCI_... >> 16: kept for the vertex part
    uint8_t pad[2];
};

// The stages that run: up to the first whose colour operation is disabled.
struct GlStageKey {
    uint32_t count;
    GlStage stages[DX_MAX_TEXTURE_STAGES];
};

// The stage states a new or reset device holds.
void IGlStageDefaults(uint32_t states[DX_MAX_TEXTURE_STAGES][DXTSS_COUNT]);
// The key of the stage states with the kinds of texture bound per stage.
// Behind the fixed-function vertex part stage n's coordinates arrive in
// vs_Tex[n]; behind a vertex shader the stage reads the output register
// its TEXCOORDINDEX names.
void IGlStageKeyBuild(const uint32_t states[DX_MAX_TEXTURE_STAGES][DXTSS_COUNT],
                      const uint8_t texKinds[DX_MAX_TEXTURE_STAGES], bool vertexShader, GlStageKey* key);
uint32_t IGlStageKeyHash(const GlStageKey& key);
// The pixel part ("vec4 DxPixelMain()") of the configuration.
void IGlStageSource(const GlStageKey& key, TArray<char>* source);

// ---------------------------------------------------------------------------
// Programs: translated and generated parts linked with the framing
// (dxbindglprog.cpp)

constexpr uint32_t GL_VS_CONSTS = 256;
// Sampler names a part may use (ps 2.0 has 16), and the units without a
// texture that those the device cannot bind sample.
constexpr uint32_t GL_SAMPLER_NAMES = 16;
constexpr uint32_t GL_UNIT_SPARE_2D = 16;
constexpr uint32_t GL_UNIT_SPARE_CUBE = 17;
constexpr uint32_t GL_UNIT_SPARE_VOLUME = 18;
constexpr uint32_t GL_PS_CONSTS = 32;

// A part of a program: a translated shader (for one cube mask), the
// fixed-function vertex part, a stage configuration's pixel part or a
// framing unit. Its source is compiled only when a program of it is linked
// from source, which a program found in the program store spares. Serials
// are never reused, so programs are keyed by them.
struct GlPart {
    uint32_t serial;
    uint32_t kind;      // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER
    uint32_t shader;    // GL shader object; 0 until compiled
    bool failed;        // the source did not compile (or translate): not tried again
    const char* source; // held by the part's owner for the part's life
    uint32_t length;
    uint64_t sourceHash; // with the length, names the part in stored programs
    DxGlslInfo info;
};

// The values the framing, the fixed-function vertex part and the stage
// parts read; the device fills them before each draw and a program is sent
// the ones that changed since its last draw.
struct GlUniforms {
    float viewport[4]; // x, y, width, height in pixels
    int32_t transformed;
    int32_t alphaFunc; // DXCMP_...; always without the test
    float alphaRef;    // 0 to 255
    int32_t fogEnable;
    float fogColor[4];
    float fogRange[4]; // start, end, 1 when the fixed-function vertex part fogs
    float textureFactor[4];
    float bumpEnvMat[DX_MAX_TEXTURE_STAGES * 4];
    int32_t texIndex[DX_MAX_TEXTURE_STAGES]; // the vertex set of each stage's coordinates
};

// Shader constants, with a version counted up by every change.
struct GlConstants {
    float vertex[GL_VS_CONSTS * 4];
    float pixel[GL_PS_CONSTS * 4];
    uint32_t vertexVersion;
    uint32_t pixelVersion;
};

struct GlTranslation;
struct GlProgram;
struct GlStagePart;

struct GlProgramStats {
    uint32_t translations; // distinct streams translated and alive
    uint32_t translateCalls;
    uint32_t stageParts;
    uint32_t programs;
    uint32_t links;
    uint32_t compiles;     // parts compiled from source
    uint32_t storedLinks;  // programs taken from the program store
    uint32_t refusedLinks; // stored programs the driver refused
    bool storing;          // the driver hands out binaries and the store has a file
};

// ---------------------------------------------------------------------------
// The program store (dxbindglstore.cpp): linked programs as the driver
// hands them out, kept in the cache folder so that the next start links
// without compiling. The file is little-endian:
//   head: magic "KSGP", version, driver tag, entry count, payload bytes,
//         CRC-32 of the payload
//   entry: key (source hashes and lengths of the vertex and pixel part:
//          8 + 4 + 8 + 4 bytes), binary format, binary bytes, the binary
// The driver tag names the renderer, its version and the framing: a store
// of another driver or framing is dropped whole. A binary the driver
// refuses is dropped and its program linked from source again.

constexpr uint32_t GL_STORE_MAGIC = 0x5047534B; // "KSGP"
constexpr uint32_t GL_STORE_VERSION = 1;
constexpr uint32_t GL_STORE_HEAD_BYTES = 24;
constexpr uint32_t GL_STORE_MAX_ENTRIES = 4096;
constexpr uint32_t GL_STORE_MAX_BINARY = 4u << 20;
constexpr char16_t GL_STORE_FILE[] = u"glprograms.bin";

enum : uint32_t {
    GL_STORE_READ,
    GL_STORE_FOREIGN, // another driver, framing or version
    GL_STORE_DAMAGED,
};

struct GlProgramKey {
    uint64_t vertexHash;
    uint32_t vertexLength;
    uint64_t pixelHash;
    uint32_t pixelLength;
};

struct GlStoredProgram {
    GlProgramKey key;
    uint32_t format;
    TArray<uint8_t> binary;
};

struct GlProgramStore {
    GlProgramStore() = default;
    ~GlProgramStore();
    GlProgramStore(const GlProgramStore&) = delete;
    GlProgramStore& operator=(const GlProgramStore&) = delete;

    TArray<GlStoredProgram*> entries;
    bool dirty = false; // differs from the file
};

// The hash that names a part's source.
uint64_t IGlSourceHash(const char source[], uint32_t length);
// Reads a store file into an empty store: GL_STORE_READ, or why nothing
// was taken (the store is left empty).
uint32_t IGlStoreParse(const uint8_t* data, size_t bytes, uint32_t driverTag, GlProgramStore* store);
void IGlStoreSerialize(const GlProgramStore& store, uint32_t driverTag, TArray<uint8_t>* file);
GlStoredProgram* IGlStoreFind(const GlProgramStore& store, const GlProgramKey& key);
// Takes a copy of the binary; one the reader would refuse is not kept.
void IGlStoreAdd(GlProgramStore* store, const GlProgramKey& key, uint32_t format, const uint8_t* binary,
                 uint32_t bytes);
void IGlStoreRemove(GlProgramStore* store, GlStoredProgram* entry);
void IGlStoreClear(GlProgramStore* store);
// The store file in the cache folder; false when there is none.
bool IGlStorePath(char16_t path[], uint32_t chars);
void IGlStoreLoad(GlProgramStore* store, const char16_t path[], uint32_t driverTag);
bool IGlStoreSave(GlProgramStore* store, const char16_t path[], uint32_t driverTag);

// The translator; tests put one of their own in its place.
using GlTranslateFn = bool (*)(const uint32_t tokens[], uint32_t tokenCount, uint32_t cubeMask,
                               TArray<char>* source, DxGlslInfo* info);

class CGlPrograms {
public:
    CGlPrograms() = default;
    CGlPrograms(const CGlPrograms&) = delete;
    CGlPrograms& operator=(const CGlPrograms&) = delete;

    // Readies the framing, the fixed-function vertex part and the copy's
    // parts (compiled when first linked from source) and reads the program
    // store where the driver hands out program binaries.
    bool Setup();
    // Writes the program store when it holds programs the file lacks and
    // the last write is at least minIntervalMs old.
    void Flush(uint64_t nowMs, uint64_t minIntervalMs);
    // Frees every GL object (the context is current); the store is written.
    void Release();

    // The translation of a stream, shared with every earlier object of the
    // same tokens; null when the translator refuses it or it is of the other
    // kind. The caller holds a reference.
    GlTranslation* Acquire(const uint32_t tokens[], uint32_t tokenCount, bool pixel);
    void Unref(GlTranslation* translation);
    static const DxGlslInfo& Info(const GlTranslation* translation);
    // The compiled part of a translation for the cube samplers of a 1.x
    // pixel shader (other streams ignore the mask); null when it fails.
    GlPart* TranslatedPart(GlTranslation* translation, uint32_t cubeMask);
    GlPart* FixedVertexPart() { return &m_fixedVertex; }
    // The parts of the present's copy of a 2D texture on unit 0 onto the
    // whole viewport, flipped and scaled to it (nearest).
    GlPart* CopyVertexPart() { return &m_copyVertex; }
    GlPart* CopyPixelPart() { return &m_copyPixel; }
    GlPart* StagePart(const GlStageKey& key);

    // Uses the program of the pair, sending the uniforms and constants that
    // changed for it; false when it cannot be linked.
    bool Use(GlPart* vertex, GlPart* pixel, const GlUniforms& uniforms, const GlConstants& constants);
    GlProgramStats Stats() const;

private:
    GlProgram* Find(uint32_t vertexSerial, uint32_t pixelSerial);
    GlProgram* Link(GlPart* vertex, GlPart* pixel);
    uint32_t LinkStored(const GlProgramKey& key);
    uint32_t LinkFromSource(GlPart* vertex, GlPart* pixel, const GlProgramKey& key);
    void Send(GlProgram* program, const GlUniforms& uniforms, const GlConstants& constants);
    void DropPrograms(uint32_t serial);
    void InitPart(uint32_t kind, const char source[], uint32_t length, GlPart* part);
    bool Compile(GlPart* part);

    GlPart m_framingVertex = {};
    GlPart m_framingPixel = {};
    GlPart m_fixedVertex = {};
    GlPart m_copyVertex = {};
    GlPart m_copyPixel = {};
    bool m_ready = false;
    // The store, where the driver hands out binaries and a cache folder
    // exists; its file and the driver tag it is written for.
    bool m_storeUsable = false;
    GlProgramStore m_store;
    char16_t m_storePath[OS_MAX_PATH] = {};
    uint32_t m_driverTag = 0;
    uint64_t m_lastFlushMs = 0;
    bool m_flushed = false;
    uint32_t m_compiles = 0;
    uint32_t m_storedLinks = 0;
    uint32_t m_refusedLinks = 0;
    uint32_t m_nextSerial = 1;
    TArray<GlTranslation*> m_translations;
    TArray<GlStagePart*> m_stageParts;
    TArray<GlProgram*> m_programs;
    GlProgram* m_current = nullptr;
    uint32_t m_translateCalls = 0;
    uint32_t m_links = 0;
};

// Tests: the translator the binding calls (null: the real one); what a
// device of the binding has translated, generated and linked; how many GL
// calls its render state has sent.
void IGlSetTranslateForTest(GlTranslateFn translate);
GlProgramStats IDxBindGlProgramStatsForTest(IDxDevice* device);
uint32_t IDxBindGlStateCallsForTest(IDxDevice* device);
