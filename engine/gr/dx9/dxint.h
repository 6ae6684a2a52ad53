// The drawing driver's own declarations: the per-device context, the
// adapter descriptions and the operations its files share.
#pragma once

#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxconstint.h"
#include "engine/gr/dx9/dxvscacheint.h"
#include "engine/gr/grddi.h"

#include "base/os/oscursor.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/list.h"

#include <cstdint>

// Answers, as the graphics layer reads them (grddi.h names 0-7 and 9).
constexpr uint32_t DX_ANSWER_OUT_OF_VIDEO_MEMORY = 8;

// Driver capability bits (devCaps).
enum : uint32_t {
    DXDEVCAPS_CUBE_MIPMAP = 0x1,
    DXDEVCAPS_ANISOTROPY_4 = 0x2,
    DXDEVCAPS_ANISOTROPY_8 = 0x4,
    DXDEVCAPS_ANISOTROPY_16 = 0x8,
    DXDEVCAPS_TRILINEAR = 0x10,
    DXDEVCAPS_GAMMA = 0x20,
    DXDEVCAPS_HARDWARE_DEVICE = 0x40,
    DXDEVCAPS_HW_RASTERIZATION = 0x80,
    DXDEVCAPS_HW_TRANSFORM = 0x100,
    DXDEVCAPS_MULTISAMPLE_1 = 0x400,
    DXDEVCAPS_MULTISAMPLE_2 = 0x800,
    DXDEVCAPS_MULTISAMPLE_3 = 0x1000,
    DXDEVCAPS_MULTISAMPLE_4 = 0x2000,
    DXDEVCAPS_NONPOW2 = 0x4000,
    DXDEVCAPS_PS_1_1 = 0x8000,
    DXDEVCAPS_PS_1_4 = 0x10000,
    DXDEVCAPS_PS_2_0 = 0x20000,
    // Textures can be render targets: the post-processing chain reads the
    // first, the impostor sheets the second; both come together.
    DXDEVCAPS_RENDER_TARGET = 0x80000,
    DXDEVCAPS_RENDER_TARGET_SHEETS = 0x100000,
    DXDEVCAPS_STENCIL = 0x200000, // reported in metric 19 only
    DXDEVCAPS_VS_CONSTANTS = 0x400000,
    DXDEVCAPS_VS_1_1 = 0x800000,
    DXDEVCAPS_ALWAYS = 0x2000000,
};

// Compatibility flags (compatFlags) the device code reads.
enum : uint32_t {
    COMPAT_NO_CLIP_PLANES = 0x1,
    COMPAT_SWALLOW_SET_CURSOR = 0x2,
    COMPAT_NO_FOG_HEIGHT = 0x8, // height haze is never switched on
    COMPAT_NO_ANISOTROPY = 0x10,
    COMPAT_NO_LOCK_FLAGS = 0x100,
    COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40,
    COMPAT_NO_MULTISAMPLE = 0x200,
    COMPAT_NO_PS_1_1 = 0x800,
    COMPAT_NO_BUMP_ENV_MAP = 0x400, // stages with the bump environment operation are refused
    COMPAT_NO_RESET_ON_REQUEST = 0x2000,
    COMPAT_RT_NO_SURVEY = 0x1000,        // no texture format is tried as a render target
    COMPAT_NO_32BIT_TEXTURES = 0x8000,   // ARGB 8888, XRGB 8888 and RGB 888 are not offered
    COMPAT_AVOID_DXT1_OPTION = 0x200000, // textures flagged 0x80 skip DXT1
    COMPAT_DEPTH16_WINDOWED = 0x4000,
    COMPAT_NO_VERTEX_SHADERS = 0x10000,
    COMPAT_SOFTWARE_SKINNING = 0x20000,
    COMPAT_DESCRIPTION_FLAG_OFF = 0x400000,
    COMPAT_RT_ALWAYS_DEPTH = 0x800000,
    COMPAT_EMULATE_VS_1_1 = 0x4000000,
    COMPAT_VIDMEM_16MB = 0x8000000,
    COMPAT_VIDMEM_64MB = 0x10000000,
};

constexpr uint32_t DX_VENDOR_NAME_CHARS = 32;

// One adapter's description.
struct DxDeviceDesc {
    uint32_t ordinal;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t devCaps;
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t clipPlanes;
    uint32_t vsConstants; // clamped to 96..256, 0 without vertex shaders
    uint32_t vsLimit;     // 128 with vertex shaders
    uint32_t nonMaskable; // multisampling through the non-maskable type
    const uint32_t* qualityTable;
    uint32_t chipValueA; // metric 20
    uint32_t chipValueB; // metric 21
    uint32_t psVersion;
    uint32_t textureStages;
    char16_t vendorName[DX_VENDOR_NAME_CHARS];
    uint32_t vsVersion;
    uint64_t videoMemory; // bytes
};

// The settings that make a full device reset.
constexpr uint32_t DX_SETTINGS_RESET = 0x2b8d;
// The driver's own setting: recover a lost device.
constexpr uint32_t DX_SETTING_RECOVER = 0x80;
constexpr uint32_t DX_SETTINGS_DISPLAY_CHANGE = 0x2005;

struct DxPlane {
    float a, b, c, d;
};

// ---------------------------------------------------------------------------
// Vertex and index buffers (dxbuffer.cpp)

// Guard word of a live allocation, and of one returned to the pool.
constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t BUFFER_FREED_VALUE = 0xDEADBEEF;
// Small requests share buffers of this size; a request of at least two
// thirds of it gets a buffer of its own.
constexpr uint32_t DX_BUFFER_SHARED_SIZE = 262144;
constexpr uint32_t DX_BUFFER_SHARED_LIMIT = DX_BUFFER_SHARED_SIZE * 2 / 3;
// A buffer not drawn from for this many allocator frames is destroyed.
constexpr uint32_t DX_BUFFER_IDLE_FRAMES = 601;

struct DxBuffer;
struct DxBufferAllocator;

// One allocation: bytes [offset, offset + used) of a buffer.
struct DxBufferAlloc {
    TLink ringLink;   // the allocations of its buffer
    DxBuffer* buffer; // null once the buffer was destroyed or compacted
    uint32_t fvf;     // driver vertex format word; 0 for indices
    uint32_t guardValue;
    uint32_t offset;   // a multiple of stride
    uint32_t reserved; // bytes taken from the buffer, padding included
    uint32_t stride;   // vertex size, or 2 for 16-bit indices
    uint32_t used;     // element count x stride
    TLink releaseLink; // freed at the next frame end
    TLink allocLink;   // every allocation of the allocator
};

// One Direct3D buffer and the allocations placed in it.
struct DxBuffer {
    IDxIndexBuffer* index; // exactly one of the two is set
    IDxVertexBuffer* vertex;
    uint32_t cursor; // bytes handed out from the start
    uint32_t live;   // bytes of allocations not yet freed
    bool dynamic;
    TLink lruLink;  // the allocator's buffers, most recently drawn last
    TLink kindLink; // one of the four kind lists
    uint32_t lastDrawnFrame;
    uint32_t lastLockedFrame;
    uint32_t size;
    LIST_DECLARE(DxBufferAlloc, ringLink) allocs;
};

struct DxGeosetVertices {
    DxBufferAlloc* vertex;
    uint32_t fvf;
    bool softwareSkinned;
};

struct DxGeosetIndices {
    DxBufferAlloc* index;
    uint32_t vertexCount; // vertices the indices use
};

// A dynaset or geoset item of a draw batch: the fields the buffer functions
// read.
struct DxItemRecord {
    uint32_t modelId;
    uint32_t submodel; // the submodel index within the model
    uint32_t setId;    // dynaset or geoset id
    uint32_t frustumId;
    uint32_t itemFlags;
};

// Item flags that ask for the triangles sorted back to front, by the nearest
// vertex, the sum of the three, or the farthest.
enum : uint32_t {
    DX_ITEM_SORT_NEAREST = 0x20000,
    DX_ITEM_SORT_SUM = 0x40000,
    DX_ITEM_SORT_FARTHEST = 0x80000,
    DX_ITEM_SORT = DX_ITEM_SORT_NEAREST | DX_ITEM_SORT_SUM | DX_ITEM_SORT_FARTHEST,
};

// An item's vertices and indices in the buffers, as a draw entry takes them.
struct DxItemBuffers {
    DxBufferAlloc* vertices; // null: nothing to draw
    DxBufferAlloc* indices;  // null when the item has none
    uint32_t fvf;            // driver vertex format word
    uint32_t vertexCount;    // the vertices the indices use
    bool softwareTransformed;
};

// Lights of a draw batch: a directional light or a point light.
enum : uint32_t {
    DX_LIGHT_DIRECTIONAL = 0,
    DX_LIGHT_OMNI = 1,
};
// Light slots the layer fills (DDI_CMD_SET_LIGHT); an item names the slots
// that reach it by a bit each.
constexpr uint32_t DX_LIGHT_SLOTS = 32;
// A vertex shader takes at most this many lights of each kind.
constexpr uint32_t DX_DRAW_LIGHTS = 8;

struct DxLight {
    uint32_t type;     // DX_LIGHT_...
    float position[3]; // or direction
    float diffuse[4];  // red, green, blue, 0
    float ambient[4];  // red, green, blue, 0
    float rangeScale;  // 32 / range
    float range;       // at most 1e19
};

// No register: the current vertex shader does not use the constant.
constexpr uint32_t DX_NO_REGISTER = 0xFFFFFFFF;

// What was last put on the device for drawing, so that unchanged state is
// not sent again. Reset at every device creation and reset. The device's
// render states 0-63 and the current shaders have their own caches (the
// state blocks and the shader code); these are the rest.
struct DxDrawState {
    float eyePosition[4];
    const void* textureSetRecord; // the batch record the textures were bound for; null none
    uint32_t texturePass;         // the pass the textures were bound for
    uint32_t colorWriteMask;      // DXRS_COLORWRITEENABLE; 0xFFFFFFFF unknown
    uint32_t textureFactor;       // DXRS_TEXTUREFACTOR
    float depthBias;              // DXRS_DEPTHBIAS
    // DXRS_ZFUNC, DXRS_ZWRITEENABLE and DXRS_ZENABLE: the state blocks
    // never name them, the draw code owns them.
    uint32_t depthFunc;
    uint32_t depthWrite;
    uint32_t depthTest;
    uint32_t frustumId; // DDI_INVALID_ID: none
    uint32_t fvf;
    IDxIndexBuffer* indexBuffer;
    const void* itemRecord; // the entry being drawn
    float ambientSum[4];
    uint32_t dirLightCount;
    uint32_t dirLights[DX_DRAW_LIGHTS]; // light slots, DDI_INVALID_ID unused
    uint32_t pointLightCount;
    uint32_t pointLights[DX_DRAW_LIGHTS];
    uint32_t itemFlags; // fog and antialiasing as last switched
    bool multisampleOff;
    float projection[4][4];
    float view[4][4];
    float viewProjection[4][4];
    const void* materialRecord; // the batch record of the current material; null none
    uint32_t samplerCount;
    uint32_t texCoordCount;
    IDxVertexBuffer* vertexBuffer;
    uint32_t stride;
    // The current vertex shader's register word per built-in constant
    // (register | count << 16), DX_NO_REGISTER when it does not use it.
    uint32_t registerMap[DX_BUILTIN_CONSTANTS];
};

// ---------------------------------------------------------------------------
// Draw batches (dxbatch.cpp, dxlight.cpp, dxmatrix.cpp)

struct DxContext;

// Material flags the draw code reads.
enum : uint32_t {
    DX_MATERIAL_NO_DEPTH_TEST = 0x80,
    DX_MATERIAL_NO_DEPTH_WRITE = 0x100,
    DX_MATERIAL_FACTOR_ITEM_COLOR = 0x20000, // texture factor = the item's colour
    DX_MATERIAL_FACTOR_ZERO = 0x40000,
    DX_MATERIAL_DEPTH_WRITE_SORTED = 0x400000, // with 0x4000000: depth written unless sorted
    DX_MATERIAL_NO_DEPTH_WRITE_ANY = 0x3800000,
    DX_MATERIAL_DEPTH_WRITE_RULE = 0x4000000,
    DX_MATERIAL_DEPTH_BIAS = 0x40000000, // later passes are drawn slightly nearer
};
// Item flags the draw code reads (and DX_ITEM_SORT).
enum : uint32_t {
    DX_ITEM_DEPTH_EQUAL = 0x4,
    DX_ITEM_DEPTH_LESS_EQUAL = 0x40,
    DX_ITEM_NO_FOG = 0x100,
    DX_ITEM_NO_MULTISAMPLE = 0x200,
    DX_ITEM_NO_DIRECTIONAL = 0x1000,
};

// DDI_CMD_DRAW_BATCH: the head record and the nested records after it.
uint32_t IDxDrawBatch(DxContext* context, const void* record);
// DDI_CMD_SET_LIGHT, DDI_CMD_SET_FOG, DDI_CMD_SET_FOG_HEIGHT.
void IDxLightSet(DxContext* context, const DdiCmdSetLight& cmd);
void IDxFogSet(DxContext* context, const DdiCmdSetFog& cmd);
void IDxFogSetHeight(DxContext* context, const DdiCmdSetFogHeight& cmd);
// The draw state as a new device holds it (device creation and reset).
void IDxDrawStateReset(DxContext* context);
// Vertex-shader constants by register word (register | count << 16;
// DX_NO_REGISTER: not used, nothing sent). Registers 0-52 go through the
// context's copy and are sent only when they change.
void IDxSetVertexConstant(DxContext* context, uint32_t registerWord, const float value[4]);
// As many registers as the word counts, at most floatCount / 4.
void IDxSetVertexConstantRange(DxContext* context, uint32_t registerWord, const float values[],
                               uint32_t floatCount);
void IDxSetPixelConstant(DxContext* context, uint32_t reg, const float value[4]);
// Row-major 4x4 matrices. out may be one of the inputs.
void IDxMatrixMultiply(float out[4][4], const float a[4][4], const float b[4][4]);
// False, with the zero matrix, when m is singular to the precision of its
// floats (judged relative to its scale: mirrored and small-scale matrices
// invert). out may be m.
bool IDxMatrixInverse(float out[4][4], const float m[4][4]);
void IDxMatrixTranspose(float out[4][4], const float m[4][4]);
void IDxMatrixIdentity(float out[4][4]);
void IDxVectorScale(float out[4], const float v[4], float scale);

// ---------------------------------------------------------------------------
// Vertex formats (dxfvf.cpp)

// The driver's own vertex format flags, above the binding's FVF bits that
// the layer's formats use: a format with any of them is drawn through a
// vertex declaration, never set as a plain FVF.
constexpr uint32_t DXFVF_TANGENT = 0x10000;
constexpr uint32_t DXFVF_BITANGENT = 0x20000;
constexpr uint32_t DXFVF_TANGENT_FRAME = 0x40000; // normal, tangent and bitangent as three colour words
constexpr uint32_t DXFVF_DECLARATION_ONLY = DXFVF_TANGENT | DXFVF_BITANGENT | DXFVF_TANGENT_FRAME;

// The declarations made for a device, by driver format word.
struct DxFvfDeclarations;

// Driver textures (dxtexture.cpp)

// Samplers the draw code binds textures to.
constexpr uint32_t SHADER_MAX_STAGES = 7;

// Texture flags of the graphics layer that the texture code reads.
enum : uint32_t {
    DX_TEXFLAG_FINER = 0x8,       // one detail level finer than the global bias
    DX_TEXFLAG_FIXED_LOD = 0x10,  // the detail level never changes
    DX_TEXFLAG_NO_TRIM = 0x20,    // the budget step leaves it alone
    DX_TEXFLAG_AVOID_DXT1 = 0x80, // with COMPAT_AVOID_DXT1_OPTION
    DX_TEXFLAG_PRIORITY = 0x200,  // resident at once, recreated early
};

struct DxContext;
struct DxPerfOverlay;
struct DxShader;

// ---------------------------------------------------------------------------
// State blocks (dxstate.cpp)

// Render states 0-63, sampler and stage states 0-31 by their Direct3D
// number; samplers and stages 0 to SHADER_MAX_STAGES - 1 are cached.
constexpr uint32_t SHADER_RS_COUNT = 64;
constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
constexpr uint32_t SHADER_TSS_COUNT = 32;
constexpr uint32_t SHADER_MAX_PASSES = 8;
// A state without a default value.
constexpr uint32_t NODEF = 0xFFFFFFFF;
// The words of a render-state block's masks, and of pixel and vertex
// shader constants the device is given at every state initialisation.
constexpr uint32_t SHADER_RS_MASKS = SHADER_RS_COUNT / 32;
constexpr uint32_t SHADER_PS_CONSTANTS = 8;
constexpr uint32_t SHADER_VS_CONSTANTS = 53;

// Pass flags a shader reports to the draw code.
enum : uint32_t {
    DX_PASS_NO_COLOR_WRITE = 0x4,   // the pass writes no colour channel
    DX_PASS_ALPHA_WRITE_ONLY = 0x8, // only alpha
    DX_PASS_DEPTH_EQUAL = 0x10,     // a later pass over the first one's depth
    DX_PASS_NO_DEPTH_TEST = 0x20,
    DX_PASS_NO_DEPTH_WRITE = 0x40,
    DX_PASS_PROJECTIVE_TRANSFORM = 0x400, // also: the stages' bump-environment matrices are loaded
    DX_PASS_TEXTURE_TRANSFORM = 0x800,
};

// What a pass hands to the draw code; the arrays live in the shader and
// stay valid until it is destroyed. Texture slots are indices into the
// material's texture set, DDI_INVALID_ID for none.
struct DxPassBinding {
    const TArray<DxConstMapEntry>* constantMap; // pixel-shader constants to upload; null for none
    uint32_t samplerCount;
    const uint32_t* textureSlots; // one per sampler
    uint32_t texCoordCount;
    const uint32_t* texCoords;  // texture-coordinate words, texCoordCount of them
    const uint32_t* transforms; // texture-transform words, one per coordinate word
    uint32_t passFlags;         // DX_PASS_...
};

// The default of a state; a state without one is a fatal error (a stage's
// TEXCOORDINDEX defaults to the stage's own number).
uint32_t IDxStateRsDefault(uint32_t index);
uint32_t IDxStateSamplerDefault(uint32_t index);
uint32_t IDxStateTssDefault(uint32_t stage, uint32_t index);
// The states that have a default, as the mask words of a block: the only
// states a block read from outside data may name.
uint32_t IDxStateRsDefaultedMask(uint32_t word);
uint32_t IDxStateSamplerDefaultedMask();
// One render state, sent only when the device holds another value.
void IDxStateSetRender(DxContext* context, uint32_t renderState, uint32_t value);
// One texture-stage state of a cached stage, likewise.
void IDxStateSetStage(DxContext* context, uint32_t stage, uint32_t state, uint32_t value);
// Blocks: masks of the states they name, then one value per named state
// from the lowest; every state not named returns to its default. Only
// what the device does not hold yet is sent.
void IDxStateApplyRender(DxContext* context, uint32_t count, const uint32_t block[]);
void IDxStateApplySampler(DxContext* context, uint32_t sampler, uint32_t count, const uint32_t block[]);
void IDxStateApplyStage(DxContext* context, uint32_t stage, uint32_t count, const uint32_t block[]);
// The word count of a block at its first word.
uint32_t IDxStateRenderBlockLength(const uint32_t block[]);
uint32_t IDxStateUnitBlockLength(const uint32_t block[]);
// Puts every state with a default on a new or reset device and forgets
// what the caches held.
void IDxStateInit(DxContext* context);
// Plain textured alpha blending without a pixel shader: the overlay at
// present and read-back draw with it.
void IDxStateSetDefaultPass(DxContext* context);

// ---------------------------------------------------------------------------
// Shader objects (dxshader.cpp, dxstageshader.cpp)

// A material's driver object: its passes and how each one sets the device.
// Made on first use; it enters itself in the context's shader table and
// shader list, and its destruction takes it out of both.
struct DxShader {
    DxShader(DxContext* context, uint32_t shaderId);
    virtual ~DxShader();
    DxShader(const DxShader&) = delete;
    DxShader& operator=(const DxShader&) = delete;

    // Sets the device states of a pass and reports what the draw binds.
    virtual bool ApplyPass(uint32_t pass, DxPassBinding* binding) = 0;
    // 0: the shader cannot draw.
    virtual uint32_t GetPassCount() const = 0;
    // What the vertex shader of a pass depends on: the vertex program
    // (DDI_INVALID_ID for a generated one), state bits and the
    // texture-coordinate words.
    virtual void GetPassVertexInfo(uint32_t pass, uint32_t* vertexProgram, uint32_t* stateBits,
                                   uint32_t* texCoordCount, const uint32_t** texCoords) const = 0;
    virtual bool IsValid() const = 0;

    TLink m_link; // the context's shader list
    DxContext* const m_context;
    const uint32_t m_shaderId; // the material id
};

// The shader of a material id, made when missing; never null.
DxShader* IDxShaderGet(DxContext* context, uint32_t shaderId);
// Applies a pass of a material's shader: false when it has no passes.
bool IDxShaderApplyPass(DxContext* context, uint32_t shaderId, uint32_t pass, DxPassBinding* binding,
                        bool* isLastPass);
// DDI_CMD_RELEASE of a material.
void IDxShaderRelease(DxContext* context, uint32_t shaderId);
// DDI_CMD_VALIDATE_MATERIAL: builds the shader now; 0 when it can draw, else
// DDI_RESULT_FAILED.
uint32_t IDxShaderValidate(DxContext* context, uint32_t shaderId);
// Every shader object goes (device release and reset).
void IDxShaderDestroyAll(DxContext* context);
// A fixed-function stage shader for a material, built pass by pass from the
// layer's stage records; it enters itself in the shader table.
void IDxStageShaderCreate(DxContext* context, uint32_t shaderId);
// A precompiled shader for a material whose file carries shader data for
// this driver; it enters itself in the shader table, and has no passes when the
// data are unusable.
void IDxBinaryShaderCreate(DxContext* context, uint32_t shaderId);
// A setting of the layer's current mode (GR_METRIC_...), 0 when unset.
int32_t IDxShaderGetMetric(const DxContext* context, uint32_t metric);
// The anisotropy samplers filter with where a setting asks for it: the
// largest a capability word (DXDEVCAPS_ANISOTROPY_...) offers, 0 for none.
uint32_t IDxShaderMaxAnisotropy(uint32_t caps);

// A named constant a draw supplies: the layer's named-constant index and
// its four floats.
struct DxNamedConstant {
    uint32_t index;
    float value[4];
};
// Draw flags the vertex shader selection reacts to.
enum : uint32_t {
    DX_DRAW_NO_HAZE = 0x100,          // drawn without distance haze
    DX_DRAW_WRAPPED_LIGHTING = 0x800, // diffuse light wraps around the model
};
// Makes the vertex shader of a material's pass current (generated or
// precompiled, through the context's cache), selects the vertex format,
// and sends the named constants its map names (constants sorted by index;
// one not given falls back to the device constant of that index). A light
// count above 7 counts as 7: the key keeps three bits for each. map gets,
// for every built-in constant, its register word (register | count << 16)
// or 0xFFFFFFFF when the shader does not use it.
void IDxShaderSelectVertexShader(DxContext* context, uint32_t shaderId, uint32_t drawFlags, uint32_t pass,
                                 uint32_t fvf, uint32_t dirLightCount, uint32_t pointLightCount,
                                 const DxNamedConstant constants[], uint32_t constantCount,
                                 uint32_t map[DX_BUILTIN_CONSTANTS]);

// The device's copy of one texture id.
struct DxTexture {
    // Makes and fills the device texture from the graphics layer's data.
    DxTexture(DxContext* context, uint32_t textureId);
    ~DxTexture();
    DxTexture(const DxTexture&) = delete;
    DxTexture& operator=(const DxTexture&) = delete;

    // Level 0 for drawing into or copying to, or (readBack) a system-memory
    // copy of a render target; an answer code, the surface null unless 0.
    uint32_t GetSurface(bool readBack, IDxSurface** surface);
    bool SetLod(uint32_t level);
    void UpdateRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

    IDxBaseTexture* m_texture; // null when not made, or released for a reset
    DxContext* m_context;
    float m_minUse; // smallest use value of this frame
    uint32_t m_pool;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_flags;
    uint32_t m_format; // GR_FORMAT_..., GR_FORMATS before the choice
    uint32_t m_bitsPerPixel;
    uint32_t m_lastFrame;
    uint32_t m_levels;
    uint32_t m_lod;
    uint32_t m_textureId;
    uint32_t m_type;  // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE
    uint32_t m_bytes; // video memory at the current detail level
    TLink m_link;     // the context's textures, most recently used last
};

// A device's buffers (dxbuffer.cpp).
struct DxBufferState {
    DxBufferAllocator* allocator; // made on first use
    TArray<DxGeosetIndices> geosetIndices{32};
    TArray<DxGeosetVertices> geosetVertices{21};
    bool inBatch; // a batch is being drawn: the allocator must stay
};

// A device's textures (dxtexture.cpp).
struct DxTextureState {
    // Driver textures by texture id, and all of them in use order.
    TArray<DxTexture*> array{64};
    LIST_DECLARE(DxTexture, m_link) list;
    uint32_t supportedFormats;       // bit per GR_FORMAT_: usable as a texture
    uint32_t supportedRenderTargets; // bit per GR_FORMAT_: usable as a render target
    uint32_t lod;                    // the global detail level
    uint32_t reducedCount;           // textures coarser than lod
    uint32_t trimFrame;              // frame of the last over-budget step
    uint32_t boundCount;
    uint32_t bound[SHADER_MAX_STAGES];
};

// One graphics device's driver state, a record per concern where the
// concern's files alone use it.
// The game window as the device keeps it.
struct DxWindowState {
    uint32_t handle; // the platform layer's window, 0 for none
    uint32_t monitor;
    DxDisplayMode desktopMode;
    DxDisplayMode displayMode;
    DxRect workArea;
    DxRect rect;
    DxRect frameBorders;
    // The client size the input queue last got for the shown window; none
    // while hidden, so that the next show reports it again.
    int32_t reportedWidth;
    int32_t reportedHeight;
};

// The hardware cursor, made from the cursor texture.
struct DxCursorState {
    HOsCursor handle; // null when none
    uint32_t hotX;
    uint32_t hotY;
    uint32_t texture;
};

// The system-memory surface frame read-backs go through, kept between them.
struct DxReadBackState {
    IDxSurface* surface;
    uint32_t width;
    uint32_t height;
    uint32_t format;
};

// Depth buffers: the back buffer's, and the one render targets share.
struct DxDepthState {
    IDxSurface* backBuffer;
    IDxSurface* target;
    uint32_t targetWidth;
    uint32_t targetHeight;
    uint32_t format;
};

// Fog as the layer set it (DDI_CMD_SET_FOG); stage shaders pick their pass's
// fog colour while it is on.
struct DxFogState {
    bool enabled;
    uint32_t colorArgb;
    bool heightEnabled; // DDI_CMD_SET_FOG_HEIGHT: height haze for generated vertex shaders
    // The haze constants of vertex shaders: colour (r, g, b, 1); distance
    // range (start, end, 1 / (end - start), end / (end - start)); height
    // (low, 1 / (2 (high - low)), 1 / (high - low), high / (high - low)).
    float color[4];
    float range[4];
    float height[4];
};

// What the device holds, so that only changes are sent: the shader
// constants state initialisation sends, and the states that differ from
// their defaults (a bit per state) with their values, meaningful while the
// bit is set.
struct DxStateCache {
    float psConstants[SHADER_PS_CONSTANTS][4];
    float vsConstants[SHADER_VS_CONSTANTS][4];
    uint32_t rsSet[SHADER_RS_MASKS];
    uint32_t rsValue[SHADER_RS_COUNT];
    uint32_t samplerSet[SHADER_MAX_STAGES];
    uint32_t samplerValue[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT];
    uint32_t stageSet[SHADER_MAX_STAGES];
    uint32_t stageValue[SHADER_MAX_STAGES][SHADER_TSS_COUNT];
};

// Shader objects by material id, and all of them (the first shader made
// sets the list's link offset: a class with virtual operations has no
// offsetof); what the device draws with.
struct DxShaderState {
    IDxPixelShader* pixelShader;   // null for none
    IDxVertexShader* vertexShader; // null for none
    uint32_t fvf;                  // the vertex format last selected for a vertex shader
    DxVsCache* vsCache;            // made by the first state initialisation
    TArray<DxShader*> byMaterial{64};
    TList<DxShader> all;
};

struct DxContext {
    uint32_t clipPlanes;
    uint32_t deviceIndex;
    bool depthDisabled;
    DxDeviceDesc desc;
    IDxDevice* device;
    bool devLost;
    bool needReset;
    uint32_t frameCounter;
    uint32_t vidMemBudget;
    uint32_t vidMemFrameBytes;
    bool inScene;
    DxPerfOverlay* perfOverlay; // made by the first DDI_CMD_DEBUG that shows it
    uint32_t maxBones;
    uint32_t multisampleQuality;
    uint32_t multisampleType;
    uint32_t shaderQuality;
    bool softwareVertexProcessing;
    bool hasStencil;
    bool trilinearFiltering;
    IDxSurface* backBuffer;
    DxSurfaceDesc backBufferDesc;
    TArray<DxPlane> clipPlaneList{16};
    uint64_t lastPresentTime;
    uint32_t minFrameMs;
    uint32_t devMode;
    uint32_t devRenderTarget;
    float viewport[4];
    uint32_t pendingSettings;
    DxWindowState window;
    DxCursorState cursor;
    DxReadBackState readBack;
    DxDepthState depth;
    DxBufferState buffers;
    DxDrawState drawState;
    DxFvfDeclarations* vertexDeclarations; // made by the first format that needs one
    DxTextureState textures;
    DxFogState fog;
    DxLight lights[DX_LIGHT_SLOTS];
    uint32_t ambient; // DXRS_AMBIENT as last set by a batch
    DxStateCache states;
    DxShaderState shaders;
};

// ---------------------------------------------------------------------------
// Performance overlay (dxperf.cpp)

constexpr uint32_t DX_PERF_LABELS = 10;

// A pre-transformed vertex of the chart's lines and strips (20 bytes).
struct DxPerfPoint {
    float x, y, z, rhw;
    uint32_t color;
};
static_assert(sizeof(DxPerfPoint) == 20);
// A vertex of a text quad (28 bytes).
struct DxPerfQuadVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(DxPerfQuadVertex) == 28);

// Rows of text in a 128-pixel-wide texture, 16 pixels a row, and the quads
// that show them.
struct DxPerfText {
    IDxTexture* texture = nullptr; // null: not made, or could not be
    uint32_t rows = 0;
    uint32_t height = 0;
    TArray<DxPerfQuadVertex> quads{60};
};

// One graph of the layer, from its first sample until the layer releases it.
struct DxPerfGraph {
    uint32_t cursor = 0; // the column the next sample writes
    uint32_t layoutWidth = 0;
    uint32_t layoutHeight = 0;
    bool dirty = true;
    float left = 0, bottom = 0, right = 0, top = 0;
    uint32_t graphId = 0;
    float minimum = 0, maximum = 0;
    uint32_t seriesCount = 0;
    TArray<uint32_t> colors{4};
    uint32_t toggleCount = 0;
    uint32_t toggles = 0;
    uint32_t pointCount = 0;        // per series
    TArray<DxPerfPoint> points{12}; // series after series, pointCount each
    TArray<DxPerfPoint> lines{64};  // frame, grid, boxes and check marks, in pairs
    DxPerfText titles;              // the title, "Legend", "Toggles"
    DxPerfText labels;              // the ten value labels, the lowest first
    DxPerfText names;               // the series names
    DxPerfText toggleNames;
    bool labelsMade = false;
};

// The overlay of a context: kept, hidden or shown, until the device goes.
struct DxPerfOverlay {
    bool visible = false;
    uint32_t current = 0;            // index of the graph shown, 0 none
    TArray<DxPerfGraph*> graphs{64}; // by graph id; entry 0 stays empty
};

// DDI_CMD_DEBUG: shows the overlay (made when missing) or hides it.
uint32_t IDxPerfShow(DxContext* context, const DdiCmdDebug& cmd);
// DDI_CMD_PERF_GRAPH_SAMPLE: one sample per series of a graph, taken only
// while an overlay exists; a graph's first sample reads it from the layer.
uint32_t IDxPerfSample(DxContext* context, const DdiCmdPerfGraphSample& cmd);
// DDI_CMD_RELEASE of a graph.
void IDxPerfReleaseGraph(DxContext* context, uint32_t graphId);
// Draws the current graph over the back buffer (at present and read-back).
void IDxPerfDraw(DxContext* context);
// Tab (backwards with Shift) and Alt with a character, from the window.
void IDxPerfNextGraph(DxPerfOverlay* overlay, bool backwards);
void IDxPerfKeyToggle(DxPerfOverlay* overlay, uint32_t character);
// The parts of the overlay tests look at: a sample's points, the layout for
// a back buffer, the label texts and a text texture's height.
void IDxPerfAddSample(DxPerfGraph* graph, const float values[]);
void IDxPerfLayout(DxPerfGraph* graph, uint32_t width, uint32_t height);
void IDxPerfLabelTexts(float minimum, float maximum, char16_t labels[DX_PERF_LABELS][32]);
uint32_t IDxPerfTextHeight(uint32_t rows);
// With the device's resources at destruction.
void IDxPerfDestroy(DxContext* context);

// ---------------------------------------------------------------------------
// Module-wide state (dxddi.cpp)

// The callback table of the last device creation.
const DdiCallbacks& IDxCallbacks();
// The context of a device index, null when none.
DxContext* IDxContextGet(uint32_t deviceIndex);

// ---------------------------------------------------------------------------
// The binding (dxbindref.cpp)

// Takes a holder's reference on the binding; true when a binding exists.
bool IDxBindAcquire();
void IDxBindRelease();
// A Direct3D call that may not fail: a failure ends the program, naming its
// code and the caller's place.
void IDxCheckResult(DxResult result, const char sourceFile[], int line);
#define DX_CHECK(call) IDxCheckResult((call), __FILE__, __LINE__)
// The binding without taking a reference; null when none can start.
IDxBinding* IDxGetBinding();
// Tests put their own binding in place (null restores the real one); the
// adapter list is rebuilt from it.
void IDxBindSetForTest(IDxBinding* binding);
// Makes the OpenGL binding (dxbindgl.cpp); null when no video system can start.
IDxBinding* IDxBindCreateGl();
// Tests of the OpenGL binding: a device of it reports itself lost, as when
// another program takes the display; DXT textures are decoded in the binding
// even where GL takes their blocks.
void IDxBindGlLoseDeviceForTest(IDxDevice* device);
void IDxBindGlDecodeDxtForTest(bool decode);
// What the window of a device of the OpenGL binding shows, top row first,
// ARGB: width x height pixels from its top left corner.
void IDxBindGlReadWindowForTest(IDxDevice* device, uint32_t width, uint32_t height, uint32_t* argb);

// ---------------------------------------------------------------------------
// Adapters (dxadapter.cpp)

void IDxAdapterEnumerate(IDxBinding* binding);
bool IDxAdapterCopyDesc(uint32_t adapter, DxDeviceDesc* desc);
void IDxAdapterFree();
// The multisample quality tables by level 0-4.
extern const uint32_t DX_QUALITY_NVIDIA[5];
extern const uint32_t DX_QUALITY_OTHER[5];
uint32_t IDxQueryCaps(const DdiCmdQueryCaps& cmd);
uint32_t IDxEnumMode(const DdiCmdEnumMode& cmd);
uint32_t IDxGetDescription(DxContext* context, const DdiCmdGetDescription& cmd);

// ---------------------------------------------------------------------------
// The compatibility database (dxcompat.cpp)

// A display driver's dotted version a.b.c.d as one number, a highest.
constexpr uint64_t IDxDriverVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return (uint64_t)a << 48 | (uint64_t)b << 32 | (uint64_t)c << 16 | d;
}
// Fills an adapter's compatFlags, ids, default levels (chipValueA and B) and
// vendor name; a device that is not the hardware type gets no flags, levels
// 2 and 2 and nothing else. Runs once per adapter at enumeration.
void IDxCompatApply(IDxBinding* d3d, DxDeviceDesc* desc);
// The same for an identifier on a system of the OS code (0: none that the
// database lists, as on this system), onto flags and levels already reset.
void IDxCompatMatch(const DxAdapterIdentifier& identifier, uint32_t osCode, DxDeviceDesc* desc);
// The chip family of a PCI vendor and device id, 0 when the table has none;
// *vendorCode is the vendor's code (0 for a vendor it does not know).
uint32_t IDxCompatFamily(uint32_t vendorId, uint32_t deviceId, uint32_t* vendorCode);
// The OS code of a system version word (major version in the low byte,
// minor in the next); 0 for any version the database does not list.
uint32_t IDxCompatOsCode(uint32_t versionWord);

// ---------------------------------------------------------------------------
// Device and window (dxdevice.cpp, dxwindow.cpp)

uint32_t IDxDeviceCreate(DxContext* context, uint32_t adapter);
void IDxDeviceDestroy(DxContext* context);
uint32_t IDxDeviceApplySettings(DxContext* context, uint32_t settings);
bool IDxDeviceUpdate(DxContext* context, uint32_t settings);
uint32_t IDxDeviceReset(DxContext* context);
uint32_t IDxDeviceBeginScene(DxContext* context);
void IDxDeviceEndScene(DxContext* context);
void IDxDeviceMarkForReset(DxContext* context);
uint32_t IDxDeviceClear(DxContext* context, const DdiCmdClear& cmd);
uint32_t IDxDevicePresent(DxContext* context, const DdiCmdPresent& cmd);
uint32_t IDxDeviceReadBack(DxContext* context, const DdiCmdReadBack& cmd);
uint32_t IDxDeviceCopyToTexture(DxContext* context, const DdiCmdCopyToTexture& cmd);
uint32_t IDxDeviceSetRenderTarget(DxContext* context, const DdiCmdSetRenderTarget& cmd);
uint32_t IDxDeviceSetViewport(DxContext* context, const DdiCmdSetViewport& cmd);
uint32_t IDxDeviceSetClipPlanes(DxContext* context, const void* record);
uint32_t IDxDeviceDisableCaps(DxContext* context, const DdiCmdDisableCaps& cmd);
uint32_t IDxDeviceGetWindow(DxContext* context, const DdiCmdGetWindow& cmd);
uint32_t IDxDeviceImeCommand(DxContext* context, const DdiCmdImeCommand& cmd);
uint32_t IDxDeviceGetRenderTarget(const DxContext* context);
void IDxDeviceApplyViewport(DxContext* context);
// The viewport in pixels of a render target of width x height.
DxViewport IDxViewportFromRect(const float rect[4], uint32_t width, uint32_t height);
// The minimum frame time for a frame-rate cap metric (absent: set false).
uint32_t IDxMinFrameMs(bool set, int32_t framesPerSecond);

uint32_t IDxDeviceSetCursor(DxContext* context, const DdiCmdSetCursor& cmd);

bool IDxWindowCreate(DxContext* context);
void IDxWindowApplyStyle(DxContext* context);
void IDxWindowAddVisible(int32_t delta);
void IDxWindowPlace(DxContext* context, uint32_t settings);
void IDxWindowMove(DxContext* context);
// Reports the shown window's client size to the input queue when it got
// none yet or another one, as a window system does when a window is shown
// or sized: the game learns its size without waiting for a resize event,
// which may never come (off screen, or where the window manager sends none).
void IDxWindowReportSize(DxContext* context);
void IDxWindowReadDesktopMode(DxContext* context);
// Destroys the game window and runs the destroy handling.
void IDxWindowDestroy(void* context);
// The driver's handling of a game window message.
void IDxWindowProc(void* context, const DxWindowMsg& msg);
bool IDxWindowIsHidden(void* context);
// A context with a window, for messages of the whole display.
void* IDxWindowFirstContext();
// The number of game windows that are not hidden.
uint32_t IDxWindowVisibleCount();

// Buffer allocations. Dynamic ones are freed at the next frame end; so is
// any allocation handed to IDxBufferRelease. Null when no buffer could be made.
DxBufferAlloc* IDxBufferAllocate(DxContext* context, bool vertex, uint32_t stride, uint32_t count,
                                 bool dynamic);
// The allocation's bytes, null when the lock failed.
void* IDxBufferLock(DxContext* context, DxBufferAlloc* alloc);
void IDxBufferUnlock(DxBufferAlloc* alloc);
void IDxBufferRelease(DxContext* context, DxBufferAlloc* alloc);
// The allocation in elements of its stride.
void IDxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count);
// Put the allocation's buffer on the device for drawing.
void IDxBufferSetStreamSource(DxContext* context, DxBufferAlloc* alloc);
void IDxBufferSetIndices(DxContext* context, DxBufferAlloc* indexAlloc);
// The graphics layer released a geoset: its cached data goes.
void IDxBufferReleaseGeoset(DxContext* context, uint32_t geosetId);
void IDxBufferEndFrame(DxContext* context);
// At device reset and destruction: every buffer and allocation goes.
void IDxBufferDestroy(DxContext* context);
// A dynaset item's vertices and indices, written by the layer into dynamic
// buffers for this frame.
void IDxBufferDynaset(DxContext* context, const DxItemRecord& item, DxItemBuffers* out);
// A geoset item's: the static data is converted once and kept by geoset id;
// vertices skinned on the processor and depth-sorted indices are built per
// draw.
void IDxBufferGeoset(DxContext* context, uint32_t materialFlags, const DxItemRecord& item,
                     DxItemBuffers* out);
// Material flags that shape a geoset's vertices in the driver.
enum : uint32_t {
    DX_MATERIAL_LIT = 0x80000,
    DX_MATERIAL_NORMALS = 0x100000,
    DX_MATERIAL_TANGENT_FRAME = 0x200000,
};
// The layer's vertex format a geoset's vertices take in the driver.
// *softwareSkin is set when the group word must go: the device cannot take
// the bones, so the vertices are transformed on the processor.
uint32_t IDxBufferGeosetFvf(const DxContext* context, uint32_t sourceFvf, const void* vertices,
                            uint32_t vertexCount, uint32_t materialFlags, bool* softwareSkin);
// Allocates count vertices of targetFvf (driver format word driverFvf) and
// converts source into them through the layer; a grouped source going to an
// ungrouped target is transformed by transforms[group]. *filled is false when
// the lock failed (the allocation is still returned and stays reserved).
DxBufferAlloc* IDxBufferFillVertices(DxContext* context, uint32_t driverFvf, uint32_t targetFvf,
                                     const void* source, uint32_t sourceFvf, uint32_t count,
                                     const GrMatrix* transforms, bool dynamic, bool* filled);
// A dynamic index allocation holding a geoset's indices with their
// triangles sorted back to front by the vertices' distances to the viewer's
// planes (planes[group], or planes[0] without groups; see the flags below).
// Null when no buffer could be made or locked.
DxBufferAlloc* IDxBufferSortedIndices(DxContext* context, const uint16_t* indices, uint32_t indexCount,
                                      const void* vertices, uint32_t fvf, uint32_t vertexCount,
                                      const float (*planes)[4], uint32_t itemFlags);
// Sorts the triangles of a 16-bit index list back to front by a key taken
// from the per-vertex distances: itemFlags 0x20000 the nearest vertex,
// 0x40000 the sum of the three, 0x80000 the farthest.
void IDxBufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* distances,
                            uint32_t itemFlags);

// The driver format word of a layer vertex format (GR_FVF_*).
uint32_t IDxFvfConvert(uint32_t grFvf);
// Makes a driver format current on the device: a plain FVF, or a cached
// declaration for formats with the driver's own flags (none selected when
// the declaration cannot be made).
void IDxFvfSelect(DxContext* context, uint32_t fvf);
// A declaration of a driver format, null when the device refuses it.
IDxVertexDeclaration* IDxFvfCreateDeclaration(DxContext* context, uint32_t fvf);
// Releases the cached declarations (with the device).
void IDxFvfDestroyDeclarations(DxContext* context);
// ---------------------------------------------------------------------------
// Driver textures (dxtexture.cpp)

// The Direct3D format of a GR_FORMAT_ value; DXFMT_UNKNOWN for none.
uint32_t IDxTextureDxFormat(uint32_t grFormat);
// Video memory of a texture at a detail level (one face of a cube).
uint32_t IDxTextureBytesAtLod(uint32_t width, uint32_t height, uint32_t levels, uint32_t bitsPerPixel,
                              uint32_t lod);
uint32_t IDxFormatBitsPerPixel(uint32_t dxFormat);
uint32_t IDxSurfaceBytes(const DxSurfaceDesc& desc);
// The texture of an id, made when missing.
DxTexture* IDxTextureGet(DxContext* context, uint32_t textureId);
// DDI_CMD_REFERENCE_TEXTURES: every named texture made and touched.
void IDxTextureReference(DxContext* context, const void* record);
void IDxTextureBind(DxContext* context, uint32_t samplerCount, const uint32_t textureIds[], float useValue);
void IDxTextureUnbindAll(DxContext* context);
void IDxTextureRelease(DxContext* context, uint32_t textureId);
void IDxTextureUpdateRect(DxContext* context, const DdiCmdUpdateTextureRect& cmd);
bool IDxTextureGetDims(const DxContext* context, uint32_t textureId, uint32_t* width, uint32_t* height);
uint32_t IDxTextureGetSurface(DxContext* context, uint32_t textureId, bool readBack, bool requireTarget,
                              uint32_t* format, uint32_t* width, uint32_t* height, IDxSurface** surface);
void IDxTextureSetLodBias(DxContext* context, uint32_t level);
// The video-memory budget step of a present; surfaceBytes: the device's own.
void IDxTextureTrim(DxContext* context, uint32_t surfaceBytes);
void IDxTextureSurveyFormats(DxContext* context);
// destroy: every texture goes (device destruction); else the default-pool
// ones give up their device textures (before a reset).
void IDxTextureReleaseAll(DxContext* context, bool destroy);
void IDxTextureRecreateAll(DxContext* context);

// Whether a settings update is running.
extern bool s_dxUpdating;

// Forgets every context and the thread (tests).
void IDxDdiResetForTest();
