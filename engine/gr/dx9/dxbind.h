// The driver's rendering binding: a small Direct3D-9-shaped interface.
//
// The driver logic speaks to adapters, a device, its surfaces and the game
// window only through these interfaces. The program's binding renders with
// OpenGL 3.3 core in an SDL window (dxbindgl.cpp); tests put a fake in its
// place. Results are DxResult codes of our own; only the driver includes
// this header.
#pragma once

#include <cstdint>

using DxResult = int32_t;

// Results. Failures are negative so a plain "< 0" tells them apart.
enum : DxResult {
    DX_OK = 0,
    DXERR_DEVICE_LOST = -1,      // the device must be reset before it draws
    DXERR_DEVICE_NOT_RESET = -2, // lost, and a reset may succeed now
    DXERR_DRIVER_INTERNAL = -3,  // the driver failed; a reset may recover
    DXERR_NOT_AVAILABLE = -4,
    DXERR_OUT_OF_VIDEO_MEMORY = -5,
    DXERR_INVALID_CALL = -6,
    DXERR_FAILED = -7,
};

inline bool DxFailed(DxResult result) {
    return result < 0;
}

// Pixel formats of surfaces and display modes (32-bit formats are stored as
// little-endian ARGB words: bytes B, G, R, A).
enum : uint32_t {
    DXFMT_UNKNOWN = 0,
    DXFMT_R8G8B8,
    DXFMT_A8R8G8B8,
    DXFMT_X8R8G8B8,
    DXFMT_R5G6B5,
    DXFMT_X1R5G5B5,
    DXFMT_A1R5G5B5,
    DXFMT_A4R4G4B4,
    DXFMT_X4R4G4B4,
    DXFMT_D24S8,
    DXFMT_D16,
    DXFMT_A8,
    DXFMT_L8,
    DXFMT_A8L8, // 16-bit words: alpha high byte, luminance low byte
    DXFMT_DXT1,
    DXFMT_DXT3,
    DXFMT_DXT5,
    DXFMT_INDEX16,
    // Texture formats the driver may ask for; a binding without them says
    // so through CheckDeviceFormat.
    DXFMT_A4L4,
    DXFMT_V8U8,
    DXFMT_R32F,
    DXFMT_DXT2,
    DXFMT_DXT4,
};

// Resource usage.
enum : uint32_t {
    DXUSAGE_RENDERTARGET = 0x1,
    DXUSAGE_WRITEONLY = 0x8,
    DXUSAGE_DYNAMIC = 0x200,
};

// Memory pools. Default-pool resources die with a lost device and must be
// released before a reset; managed ones survive it.
enum : uint32_t {
    DXPOOL_DEFAULT = 0,
    DXPOOL_MANAGED = 1,
    DXPOOL_SYSTEMMEM = 2,
};

// Lock flags.
enum : uint32_t {
    DXLOCK_READONLY = 0x10,
    DXLOCK_NOOVERWRITE = 0x1000,     // the caller writes only where no pending draw reads
    DXLOCK_DISCARD = 0x2000,         // the old contents are not needed: fresh storage
    DXLOCK_NO_DIRTY_UPDATE = 0x8000, // a texture level is not refreshed at unlock: AddDirtyRect does it
};

// Cube faces.
enum : uint32_t {
    DXCUBEMAP_FACE_POSITIVE_X,
    DXCUBEMAP_FACE_NEGATIVE_X,
    DXCUBEMAP_FACE_POSITIVE_Y,
    DXCUBEMAP_FACE_NEGATIVE_Y,
    DXCUBEMAP_FACE_POSITIVE_Z,
    DXCUBEMAP_FACE_NEGATIVE_Z,
    DXCUBEMAP_FACES,
};

// Resource types of textures.
enum : uint32_t {
    DXRTYPE_TEXTURE = 3,
    DXRTYPE_CUBETEXTURE = 5,
};

// Primitive types.
enum : uint32_t {
    DXPT_POINTLIST = 1,
    DXPT_LINELIST = 2,
    DXPT_LINESTRIP = 3,
    DXPT_TRIANGLELIST = 4,
    DXPT_TRIANGLESTRIP = 5,
    DXPT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits: position, then the optional parts in this
// order, then the texture coordinate sets (two floats each unless their
// size bits say otherwise).
enum : uint32_t {
    DXFVF_XYZ = 0x002,
    DXFVF_XYZRHW = 0x004,
    DXFVF_XYZB1 = 0x006, // position and one blend value after it
    DXFVF_POSITION_MASK = 0x00E,
    DXFVF_NORMAL = 0x010,
    DXFVF_PSIZE = 0x020,
    DXFVF_DIFFUSE = 0x040,
    DXFVF_SPECULAR = 0x080,
    DXFVF_TEXCOUNT_MASK = 0xF00,
    DXFVF_TEXCOUNT_SHIFT = 8,
    DXFVF_LASTBETA_D3DCOLOR = 0x8000, // the last blend value is a colour word of blend indices
};
// Size bits of texture coordinate set index (at bit 16 + 2 * index).
enum : uint32_t {
    DXFVF_TEXTUREFORMAT2 = 0,
    DXFVF_TEXTUREFORMAT3 = 1,
    DXFVF_TEXTUREFORMAT4 = 2,
    DXFVF_TEXTUREFORMAT1 = 3,
};
constexpr uint32_t DxFvfTexCoordSize(uint32_t format, uint32_t index) {
    return format << (16 + index * 2);
}

// Vertex element types, methods and usages.
enum : uint8_t {
    DXDECLTYPE_FLOAT1 = 0,
    DXDECLTYPE_FLOAT2 = 1,
    DXDECLTYPE_FLOAT3 = 2,
    DXDECLTYPE_FLOAT4 = 3,
    DXDECLTYPE_D3DCOLOR = 4, // bytes B, G, R, A
    DXDECLTYPE_UBYTE4 = 5,
    DXDECLTYPE_SHORT2 = 6,
    DXDECLTYPE_SHORT4 = 7,
    DXDECLTYPE_UBYTE4N = 8,
    DXDECLTYPE_SHORT2N = 9,
    DXDECLTYPE_SHORT4N = 10,
    DXDECLTYPE_UNUSED = 17,
};
constexpr uint8_t DXDECLMETHOD_DEFAULT = 0;
enum : uint8_t {
    DXDECLUSAGE_POSITION = 0,
    DXDECLUSAGE_BLENDWEIGHT = 1,
    DXDECLUSAGE_BLENDINDICES = 2,
    DXDECLUSAGE_NORMAL = 3,
    DXDECLUSAGE_PSIZE = 4,
    DXDECLUSAGE_TEXCOORD = 5,
    DXDECLUSAGE_TANGENT = 6,
    DXDECLUSAGE_BINORMAL = 7,
    DXDECLUSAGE_POSITIONT = 9, // screen pixels and 1 / w: no transform
    DXDECLUSAGE_COLOR = 10,
};

struct DxVertexElement {
    uint16_t stream; // 0xFF ends the array
    uint16_t offset;
    uint8_t type;
    uint8_t method;
    uint8_t usage;
    uint8_t usageIndex;
};
constexpr DxVertexElement DXDECL_END = {0xFF, 0, DXDECLTYPE_UNUSED, 0, 0, 0};

// Sampler states, texture filters and addressing modes.
enum : uint32_t {
    DXSAMP_ADDRESSU = 1,
    DXSAMP_ADDRESSV = 2,
    DXSAMP_ADDRESSW = 3,
    DXSAMP_MAGFILTER = 5,
    DXSAMP_MINFILTER = 6,
    DXSAMP_MIPFILTER = 7,
    DXSAMP_MIPMAPLODBIAS = 8, // a float's bits
    DXSAMP_MAXMIPLEVEL = 9,   // the most detailed level sampled
    DXSAMP_MAXANISOTROPY = 10,
};
enum : uint32_t {
    DXTEXF_NONE = 0,
    DXTEXF_POINT = 1,
    DXTEXF_LINEAR = 2,
    DXTEXF_ANISOTROPIC = 3,
};
enum : uint32_t {
    DXTADDRESS_WRAP = 1,
    DXTADDRESS_MIRROR = 2,
    DXTADDRESS_CLAMP = 3,
};

constexpr uint32_t DX_MAX_STREAMS = 4;
constexpr uint32_t DX_MAX_SAMPLERS = 8;
constexpr uint32_t DX_MAX_TEXTURE_STAGES = 8;

// Render states, by the numbers that material files carry.
enum : uint32_t {
    DXRS_ZENABLE = 7,
    DXRS_FILLMODE = 8, // DXFILL_...
    DXRS_ZWRITEENABLE = 14,
    DXRS_ALPHATESTENABLE = 15,
    DXRS_SRCBLEND = 19,  // DXBLEND_...
    DXRS_DESTBLEND = 20, // DXBLEND_...
    DXRS_CULLMODE = 22,  // DXCULL_...
    DXRS_ZFUNC = 23,     // DXCMP_...
    DXRS_ALPHAREF = 24,  // 0 to 255
    DXRS_ALPHAFUNC = 25, // DXCMP_...
    DXRS_ALPHABLENDENABLE = 27,
    DXRS_FOGENABLE = 28,
    DXRS_FOGCOLOR = 34, // ARGB word
    DXRS_FOGSTART = 36, // a float's bits
    DXRS_FOGEND = 37,   // a float's bits
    DXRS_STENCILENABLE = 52,
    DXRS_STENCILFAIL = 53,  // DXSTENCILOP_...
    DXRS_STENCILZFAIL = 54, // DXSTENCILOP_...
    DXRS_STENCILPASS = 55,  // DXSTENCILOP_...
    DXRS_STENCILFUNC = 56,  // DXCMP_...
    DXRS_STENCILREF = 57,
    DXRS_STENCILMASK = 58,
    DXRS_STENCILWRITEMASK = 59,
    DXRS_TEXTUREFACTOR = 60, // ARGB word: the stages' constant colour
    DXRS_AMBIENT = 139,      // ARGB word
    DXRS_MULTISAMPLEANTIALIAS = 161,
    DXRS_COLORWRITEENABLE = 168, // bits 0x1 red, 0x2 green, 0x4 blue, 0x8 alpha
    DXRS_DEPTHBIAS = 195,        // a float's bits: added to the depth, in the depth range's units
    DXRS_COUNT = 256,
};
enum : uint32_t {
    DXFILL_POINT = 1,
    DXFILL_WIREFRAME = 2,
    DXFILL_SOLID = 3,
};
enum : uint32_t {
    DXCULL_NONE = 1,
    DXCULL_CW = 2,
    DXCULL_CCW = 3,
};
enum : uint32_t {
    DXBLEND_ZERO = 1,
    DXBLEND_ONE = 2,
    DXBLEND_SRCCOLOR = 3,
    DXBLEND_INVSRCCOLOR = 4,
    DXBLEND_SRCALPHA = 5,
    DXBLEND_INVSRCALPHA = 6,
    DXBLEND_DESTALPHA = 7,
    DXBLEND_INVDESTALPHA = 8,
    DXBLEND_DESTCOLOR = 9,
    DXBLEND_INVDESTCOLOR = 10,
    DXBLEND_SRCALPHASAT = 11,
};
enum : uint32_t {
    DXCMP_NEVER = 1,
    DXCMP_LESS = 2,
    DXCMP_EQUAL = 3,
    DXCMP_LESSEQUAL = 4,
    DXCMP_GREATER = 5,
    DXCMP_NOTEQUAL = 6,
    DXCMP_GREATEREQUAL = 7,
    DXCMP_ALWAYS = 8,
};
enum : uint32_t {
    DXSTENCILOP_KEEP = 1,
    DXSTENCILOP_ZERO = 2,
    DXSTENCILOP_REPLACE = 3,
    DXSTENCILOP_INCRSAT = 4,
    DXSTENCILOP_DECRSAT = 5,
    DXSTENCILOP_INVERT = 6,
    DXSTENCILOP_INCR = 7,
    DXSTENCILOP_DECR = 8,
};

// Texture-stage states of the fixed-function stages.
enum : uint32_t {
    DXTSS_COLOROP = 1, // DXTOP_...
    DXTSS_COLORARG1 = 2,
    DXTSS_COLORARG2 = 3,
    DXTSS_ALPHAOP = 4,
    DXTSS_ALPHAARG1 = 5,
    DXTSS_ALPHAARG2 = 6,
    DXTSS_BUMPENVMAT00 = 7, // a float's bits, as 8 to 10
    DXTSS_BUMPENVMAT01 = 8,
    DXTSS_BUMPENVMAT10 = 9,
    DXTSS_BUMPENVMAT11 = 10,
    DXTSS_TEXCOORDINDEX = 11,         // set index, with DXTSS_TCI_... in the high word
    DXTSS_TEXTURETRANSFORMFLAGS = 24, // DXTTFF_...
    DXTSS_COUNT = 32,
};
enum : uint32_t {
    DXTSS_TCI_PASSTHRU = 0x00000,
    DXTSS_TCI_CAMERASPACENORMAL = 0x10000,
    DXTSS_TCI_CAMERASPACEPOSITION = 0x20000,
    DXTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
};
enum : uint32_t {
    DXTTFF_DISABLE = 0,
    DXTTFF_COUNT2 = 2,
    DXTTFF_COUNT3 = 3,
    DXTTFF_COUNT4 = 4,
    DXTTFF_PROJECTED = 256,
};
// Stage operations.
enum : uint32_t {
    DXTOP_DISABLE = 1,
    DXTOP_SELECTARG1 = 2,
    DXTOP_SELECTARG2 = 3,
    DXTOP_MODULATE = 4,
    DXTOP_MODULATE2X = 5,
    DXTOP_MODULATE4X = 6,
    DXTOP_ADD = 7,
    DXTOP_ADDSIGNED = 8,
    DXTOP_ADDSIGNED2X = 9,
    DXTOP_SUBTRACT = 10,
    DXTOP_ADDSMOOTH = 11,
    DXTOP_BLENDDIFFUSEALPHA = 12,
    DXTOP_BLENDTEXTUREALPHA = 13,
    DXTOP_BLENDFACTORALPHA = 14,
    DXTOP_BLENDTEXTUREALPHAPM = 15,
    DXTOP_BLENDCURRENTALPHA = 16,
    DXTOP_PREMODULATE = 17,
    DXTOP_MODULATEALPHA_ADDCOLOR = 18,
    DXTOP_MODULATECOLOR_ADDALPHA = 19,
    DXTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    DXTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    DXTOP_BUMPENVMAP = 22,
    DXTOP_BUMPENVMAPLUMINANCE = 23,
    DXTOP_DOTPRODUCT3 = 24,
};
// Stage arguments, with their modifier bits.
enum : uint32_t {
    DXTA_DIFFUSE = 0,
    DXTA_CURRENT = 1,
    DXTA_TEXTURE = 2,
    DXTA_TFACTOR = 3,
    DXTA_SPECULAR = 4,
    DXTA_SELECTMASK = 0xF,
    DXTA_COMPLEMENT = 0x10,
    DXTA_ALPHAREPLICATE = 0x20,
};

// Shader token streams: the version token comes first (0xFFFFmmnn for a
// pixel shader, 0xFFFEmmnn for a vertex shader), the end token last.
constexpr uint32_t DXSHADER_END_TOKEN = 0x0000FFFF;
constexpr uint32_t DxPixelShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}
constexpr uint32_t DxVertexShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFE0000u | (major << 8) | minor;
}

// Clear flags.
enum : uint32_t {
    DXCLEAR_TARGET = 0x1,
    DXCLEAR_ZBUFFER = 0x2,
    DXCLEAR_STENCIL = 0x4,
};

// Device creation flags.
enum : uint32_t {
    DXCREATE_SOFTWARE_VERTEXPROCESSING = 0x1,
    DXCREATE_HARDWARE_VERTEXPROCESSING = 0x2,
    DXCREATE_PUREDEVICE = 0x4,
};

// Present-parameter flags.
enum : uint32_t {
    DXPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1,
};

// Presentation intervals.
enum : uint32_t {
    DXPRESENT_INTERVAL_DEFAULT = 0,
    DXPRESENT_INTERVAL_ONE = 1,
    DXPRESENT_INTERVAL_IMMEDIATE = 2,
};

constexpr uint32_t DXDEVTYPE_HAL = 1;
constexpr uint32_t DXMULTISAMPLE_NONMASKABLE = 1;

// Capability bits of DxCaps::flags.
enum : uint32_t {
    DXCAPS_HW_RASTERIZATION = 0x1,
    DXCAPS_HW_TRANSFORM_LIGHT = 0x2,
    DXCAPS_FULLSCREEN_GAMMA = 0x4,
    DXCAPS_MIP_LINEAR = 0x8,      // trilinear filtering
    DXCAPS_CUBE_MIP_POINT = 0x10, // mipmapped cube textures
    DXCAPS_ANISOTROPY = 0x20,
    DXCAPS_NONPOW2 = 0x40,
    DXCAPS_RENDER_TARGET_TEXTURES = 0x80, // textures can be drawn into
};

struct DxCaps {
    uint32_t deviceType;
    uint32_t flags;
    uint32_t maxUserClipPlanes;
    uint32_t maxAnisotropy;
    uint32_t vertexShaderVersion; // 0xFFFEmmnn
    uint32_t pixelShaderVersion;  // 0xFFFFmmnn
    uint32_t maxVertexShaderConst;
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
};

struct DxAdapterIdentifier {
    char description[128];
    uint32_t vendorId;
    uint32_t deviceId;
    uint64_t driverVersion; // a.b.c.d, 16 bits each, a highest
};

struct DxDisplayMode {
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    uint32_t format;
};

struct DxRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct DxLockedRect {
    int32_t pitch; // bytes per row; per row of 4 x 4 blocks in DXT formats
    void* bits;    // the locked rectangle's first byte
};

struct DxViewport {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    float minZ;
    float maxZ;
};

struct DxSurfaceDesc {
    uint32_t format;
    uint32_t multisampleType;
    uint32_t multisampleQuality;
    uint32_t width;
    uint32_t height;
    uint32_t usage;
    uint32_t pool;
};

struct DxPresentParams {
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t backBufferCount;
    uint32_t multisampleType; // 0 none, 1 non-maskable, else the sample count
    uint32_t multisampleQuality;
    uint32_t window;
    bool windowed;
    bool autoDepthStencil;
    uint32_t depthFormat;
    uint32_t flags;
    uint32_t refreshRate;
    uint32_t presentInterval;
};

// Gamma ramp: 256 entries per channel.
struct DxGammaRamp {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// A surface: the back buffer, a depth buffer, a render target, a
// system-memory copy or one level (and face) of a texture.
class IDxSurface {
public:
    virtual void Release() = 0;
    virtual void GetDesc(DxSurfaceDesc* desc) = 0;
    // Access to the rows of a system-memory surface or of a texture level,
    // top row first; the whole surface when rect is null. A texture level
    // is uploaded on unlock unless it was locked read-only.
    virtual DxResult LockRect(DxLockedRect* locked, const DxRect* rect, uint32_t flags) = 0;
    virtual void UnlockRect() = 0;

protected:
    virtual ~IDxSurface() = default;
};

// What every texture answers. Level 0 is the largest; texel (0, 0) is the
// top left one, at texture coordinates (0, 0).
class IDxBaseTexture {
public:
    virtual void Release() = 0;
    virtual uint32_t GetType() = 0; // DXRTYPE_...
    virtual uint32_t GetLevelCount() = 0;
    // Managed textures: the most detailed level sampled (clamped to the last
    // level); answers the previous one. Others keep 0.
    virtual uint32_t SetLOD(uint32_t lod) = 0;
    virtual uint32_t GetLOD() = 0;
    // Managed textures: a residency hint (higher stays longer), and making
    // the texture resident now.
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual void PreLoad() = 0;

protected:
    virtual ~IDxBaseTexture() = default;
};

class IDxTexture : public IDxBaseTexture {
public:
    virtual DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) = 0;
    virtual DxResult LockRect(uint32_t level, DxLockedRect* locked, const DxRect* rect, uint32_t flags) = 0;
    virtual DxResult UnlockRect(uint32_t level) = 0;
    virtual DxResult GetSurfaceLevel(uint32_t level, IDxSurface** surface) = 0;
    // Refreshes a rectangle of level 0 (and the matching texels of every
    // other level) from levels locked with DXLOCK_NO_DIRTY_UPDATE; null is
    // the whole texture.
    virtual DxResult AddDirtyRect(const DxRect* rect) = 0;
};

class IDxCubeTexture : public IDxBaseTexture {
public:
    virtual DxResult GetLevelDesc(uint32_t level, DxSurfaceDesc* desc) = 0;
    virtual DxResult LockRect(uint32_t face, uint32_t level, DxLockedRect* locked, const DxRect* rect,
                              uint32_t flags) = 0;
    virtual DxResult UnlockRect(uint32_t face, uint32_t level) = 0;
    virtual DxResult GetCubeMapSurface(uint32_t face, uint32_t level, IDxSurface** surface) = 0;
};

struct DxBufferDesc {
    uint32_t format; // DXFMT_INDEX16 for index buffers, else DXFMT_UNKNOWN
    uint32_t usage;
    uint32_t pool;
    uint32_t size;
    uint32_t fvf;
};

// Vertex and index buffers: Lock(0, 0, ...) locks the whole buffer; what
// was written is uploaded on unlock.
class IDxVertexBuffer {
public:
    virtual void Release() = 0;
    virtual void GetDesc(DxBufferDesc* desc) = 0;
    virtual DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) = 0;
    virtual DxResult Unlock() = 0;

protected:
    virtual ~IDxVertexBuffer() = default;
};

class IDxIndexBuffer {
public:
    virtual void Release() = 0;
    virtual void GetDesc(DxBufferDesc* desc) = 0;
    virtual DxResult Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) = 0;
    virtual DxResult Unlock() = 0;

protected:
    virtual ~IDxIndexBuffer() = default;
};

// A compiled shader program. Creation checks the token stream against the
// rules of its version and fails as Direct3D would; a made shader draws.
class IDxPixelShader {
public:
    virtual void Release() = 0;

protected:
    virtual ~IDxPixelShader() = default;
};

class IDxVertexShader {
public:
    virtual void Release() = 0;

protected:
    virtual ~IDxVertexShader() = default;
};

class IDxVertexDeclaration {
public:
    virtual void Release() = 0;

protected:
    virtual ~IDxVertexDeclaration() = default;
};

class IDxDevice {
public:
    virtual void Release() = 0;
    virtual DxResult TestCooperativeLevel() = 0;
    virtual DxResult Reset(const DxPresentParams& params) = 0;
    virtual DxResult BeginScene() = 0;
    virtual DxResult EndScene() = 0;
    virtual DxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
    virtual DxResult Present() = 0;
    virtual DxResult SetViewport(const DxViewport& viewport) = 0;
    virtual DxResult GetBackBuffer(IDxSurface** surface) = 0;
    virtual DxResult GetDepthStencilSurface(IDxSurface** surface) = 0;
    virtual DxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                 IDxSurface** surface) = 0;
    virtual DxResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                        IDxSurface** surface) = 0;
    // A discardable, not multisampled depth buffer for render targets.
    virtual DxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                               IDxSurface** surface) = 0;
    // The depth buffer of the render targets drawn into (the back buffer's,
    // one of CreateDepthStencilSurface's, or null for none); the back buffer
    // itself always draws with its own.
    virtual DxResult SetDepthStencilSurface(IDxSurface* surface) = 0;
    // Copies a render target (multisampled ones through a resolve first)
    // into a surface of the same size.
    virtual DxResult StretchRect(IDxSurface* source, IDxSurface* dest) = 0;
    // Copies a render target into a system-memory surface of its size and
    // format.
    virtual DxResult GetRenderTargetData(IDxSurface* source, IDxSurface* dest) = 0;
    virtual void SetGammaRamp(const DxGammaRamp& ramp) = 0;
    virtual void GetGammaRamp(DxGammaRamp* ramp) = 0;
    virtual void EvictManagedResources() = 0;

    // Resources. levels 0 makes the whole chain down to 1 x 1.
    virtual DxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                   uint32_t format, uint32_t pool, IDxTexture** texture) = 0;
    virtual DxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                       uint32_t pool, IDxCubeTexture** texture) = 0;
    virtual DxResult CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                        IDxVertexBuffer** buffer) = 0;
    virtual DxResult CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                                       IDxIndexBuffer** buffer) = 0;
    virtual DxResult CreateVertexDeclaration(const DxVertexElement elements[],
                                             IDxVertexDeclaration** declaration) = 0;

    // State. The device holds what is set until it is replaced.
    virtual DxResult SetRenderTarget(uint32_t index, IDxSurface* surface) = 0;
    virtual DxResult SetTexture(uint32_t stage, IDxBaseTexture* texture) = 0;
    virtual DxResult SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual DxResult SetVertexDeclaration(IDxVertexDeclaration* declaration) = 0;
    virtual DxResult SetFVF(uint32_t fvf) = 0;
    virtual DxResult SetStreamSource(uint32_t stream, IDxVertexBuffer* buffer, uint32_t offset,
                                     uint32_t stride) = 0;
    virtual DxResult SetIndices(IDxIndexBuffer* buffer) = 0;
    // Render states (DXRS_...) and the fixed-function stages (DXTSS_...).
    virtual DxResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual DxResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;

    // Shader programs. A stream is read no further than tokenCount tokens
    // and must end with the end token. Without a pixel shader the stages
    // shade; without a vertex shader positions pass as they are.
    virtual DxResult CreatePixelShader(const uint32_t tokens[], uint32_t tokenCount,
                                       IDxPixelShader** shader) = 0;
    virtual DxResult CreateVertexShader(const uint32_t tokens[], uint32_t tokenCount,
                                        IDxVertexShader** shader) = 0;
    virtual DxResult SetPixelShader(IDxPixelShader* shader) = 0;
    virtual DxResult SetVertexShader(IDxVertexShader* shader) = 0;
    // count registers of 4 floats from register start.
    virtual DxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual DxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;

    // Drawing. Without transforms set, untransformed positions are clip
    // coordinates (depth 0 to 1); the first stage's texture modulates the
    // diffuse colour.
    virtual DxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives) = 0;
    virtual DxResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                          uint32_t vertices, uint32_t startIndex, uint32_t primitives) = 0;
    virtual DxResult DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* vertices,
                                     uint32_t stride) = 0;

protected:
    virtual ~IDxDevice() = default;
};

// Window styles the driver applies.
enum : uint32_t {
    DXWINDOW_FRAME = 0x1,      // a title bar and sizing border
    DXWINDOW_FULLSCREEN = 0x2, // covers its monitor exclusively
    DXWINDOW_TOPMOST = 0x4,
};

// The messages of the game window that the driver itself acts on. The
// binding translates its window system's events into these, hands them to
// the driver's window procedure and then, unless the window is hidden, to
// the input layer.
enum : uint32_t {
    DX_WM_NONE = 0,
    DX_WM_MOVE, // x, y: client position
    DX_WM_SIZE, // x, y: client size
    DX_WM_CLOSE,
    DX_WM_MAXIMIZE,  // the system command "maximise"
    DX_WM_ALT_ENTER, // the key-menu command with Enter
    DX_WM_DISPLAY_CHANGE,
    DX_WM_ACTIVATE_APP, // x: 1 activated, 0 deactivated
    DX_WM_OVERLAY_NEXT, // Tab; x: 1 with Shift (backwards)
    DX_WM_OVERLAY_KEY,  // Alt with a character; x: the character, lower case
};

struct DxWindowMsg {
    uint32_t kind;
    int32_t x;
    int32_t y;
};

// The process-wide binding: the Direct3D object, the window system and the
// clock, in one place so that a test can replace all three.
class IDxBinding {
public:
    virtual ~IDxBinding() = default;

    // Adapters.
    virtual uint32_t GetAdapterCount() = 0;
    virtual DxResult GetAdapterIdentifier(uint32_t adapter, DxAdapterIdentifier* identifier) = 0;
    virtual DxResult GetDeviceCaps(uint32_t adapter, DxCaps* caps) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual DxResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                                      DxDisplayMode* out) = 0;
    virtual DxResult GetAdapterDisplayMode(uint32_t adapter, DxDisplayMode* mode) = 0;
    // Sample counts the adapter renders full-screen X8R8G8B8 with; the
    // quality levels of the non-maskable type through *qualities.
    virtual bool CheckMultisample(uint32_t adapter, uint32_t samples, uint32_t* qualities) = 0;
    virtual uint64_t GetVideoMemory(uint32_t adapter) = 0;
    // Whether a resource of the type (DXRTYPE_...), format and usage can be
    // made on the adapter while it shows adapterFormat: DX_OK or
    // DXERR_NOT_AVAILABLE.
    virtual DxResult CheckDeviceFormat(uint32_t adapter, uint32_t adapterFormat, uint32_t usage,
                                       uint32_t resourceType, uint32_t format) = 0;
    // Whether a render target of the format can be drawn with the depth format.
    virtual DxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t adapterFormat, uint32_t targetFormat,
                                            uint32_t depthFormat) = 0;
    virtual DxResult CreateDevice(uint32_t adapter, uint32_t flags, const DxPresentParams& params,
                                  IDxDevice** device) = 0;

    // The window system. Windows are named by non-zero ids.
    virtual uint32_t CreateGameWindow(const char title[], const DxRect& rect, void* context) = 0;
    virtual void DestroyGameWindow(uint32_t window) = 0;
    virtual void SetWindowTitle(uint32_t window, const char title[]) = 0;
    virtual void SetWindowStyle(uint32_t window, uint32_t style) = 0;
    // Client rectangle on the screen.
    virtual void MoveWindow(uint32_t window, const DxRect& client) = 0;
    virtual void GetClientRect(uint32_t window, DxRect* client) = 0;
    // Distances from the client rectangle to the window's outer edges.
    virtual void GetFrameBorders(uint32_t window, DxRect* borders) = 0;
    virtual void ShowWindow(uint32_t window, bool show) = 0;
    virtual bool IsWindowVisible(uint32_t window) = 0;
    virtual bool IsWindowMinimized(uint32_t window) = 0;
    virtual void RestoreWindow(uint32_t window) = 0;
    virtual void ClipCursor(uint32_t window, bool clip) = 0;
    // Monitors are numbered from 1; 0 means none.
    virtual uint32_t GetWindowMonitor(uint32_t window) = 0;
    virtual bool GetMonitorRects(uint32_t monitor, DxRect* bounds, DxRect* workArea) = 0;
    virtual void GetDesktopWorkArea(DxRect* workArea) = 0;
    virtual void PostQuit() = 0;

    // The clock: 100 ns units, and sleep in milliseconds.
    virtual uint64_t GetFileTime() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};
