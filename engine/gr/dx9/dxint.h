// The drawing driver's own declarations: the per-device context, the
// adapter descriptions and the operations its files share.
#pragma once

#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/grddi.h"

#include "base/os/oscursor.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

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
    DXDEVCAPS_STENCIL = 0x200000, // reported in metric 19 only
    DXDEVCAPS_VS_CONSTANTS = 0x400000,
    DXDEVCAPS_VS_1_1 = 0x800000,
    DXDEVCAPS_ALWAYS = 0x2000000,
};

// Compatibility flags (compatFlags) the device code reads.
enum : uint32_t {
    COMPAT_NO_CLIP_PLANES = 0x1,
    COMPAT_SWALLOW_SET_CURSOR = 0x2,
    COMPAT_NO_ANISOTROPY = 0x10,
    COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40,
    COMPAT_NO_MULTISAMPLE = 0x200,
    COMPAT_NO_PS_1_1 = 0x800,
    COMPAT_NO_RESET_ON_REQUEST = 0x2000,
    COMPAT_RT_NO_SURVEY = 0x1000,        // no texture format is tried as a render target
    COMPAT_NO_32BIT_TEXTURES = 0x8000,   // ARGB 8888, XRGB 8888 and RGB 888 are not offered
    COMPAT_AVOID_DXT1_OPTION = 0x200000, // textures flagged 0x80 skip DXT1
    COMPAT_DEPTH16_WINDOWED = 0x4000,
    COMPAT_NO_VERTEX_SHADERS = 0x10000,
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

// One graphics device's driver state.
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
    HOsCursor cursor; // made from the cursor texture; null when none
    uint32_t cursorHotX;
    uint32_t cursorHotY;
    uint32_t cursorTexture;
    IDxSurface* backBufferDepth;
    IDxSurface* rtDepth;
    uint32_t rtDepthWidth;
    uint32_t rtDepthHeight;
    uint32_t depthFormat;
    DxDisplayMode desktopMode;
    DxRect workArea;
    DxDisplayMode displayMode;
    uint64_t lastPresentTime;
    uint32_t minFrameMs;
    uint32_t devMode;
    DxRect windowRect;
    DxRect frameBorders;
    IDxSurface* readBackSurface;
    uint32_t readBackWidth;
    uint32_t readBackHeight;
    uint32_t readBackFormat;
    uint32_t devRenderTarget;
    float viewport[4];
    uint32_t monitor;
    uint32_t devWindow;
    uint32_t pendingSettings;
    // The client size the input queue last got for the shown window; none
    // while hidden, so that the next show reports it again.
    int32_t reportedWidth;
    int32_t reportedHeight;
    // Driver textures by texture id, and all of them in use order.
    TArray<DxTexture*> texArray{64};
    LIST_DECLARE(DxTexture, m_link) texList;
    uint32_t texSupportedFormats;       // bit per GR_FORMAT_: usable as a texture
    uint32_t texSupportedRenderTargets; // bit per GR_FORMAT_: usable as a render target
    uint32_t texLod;                    // the global detail level
    uint32_t texReducedCount;           // textures coarser than texLod
    uint32_t texTrimFrame;              // frame of the last over-budget step
    uint32_t boundCount;
    uint32_t boundTextures[SHADER_MAX_STAGES];
};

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
uint32_t IDxDeviceDisplayFormat(const DxContext* context);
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

// Forgets every context, the thread and the logged commands (tests).
void IDxDdiResetForTest();
