// The rendering device of a context: creation at the first settings update,
// the settings, lost-device recovery, scenes, clear, viewport, clip planes,
// present with the frame-rate cap, read-back and destruction.

#include "engine/gr/dx9/dxint.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/ime/osime.h"
#include "base/os/osinputsdl.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <cmath>
#include <cstring>

// Turns the layer's metrics and records into calls on one device per context. IDxDeviceCreate
// makes only the window; the device comes when IUpdate finds a reset setting and calls
// IResetOrCreate, which drops the resources, builds the present parameters and puts states back to
// default. A failure there, or a lost present, is kept in devLost, and drawing resumes once
// IDxDeviceBeginScene has recovered through IUpdate. Scenes open on demand, and resets, copies,
// read-backs and presents close them first. s_dxUpdating is set while IUpdate or IDxDeviceDestroy
// runs; both assert it was clear, so a callback made within them must not enter either.
bool s_dxUpdating;

namespace {

// False covers both a layer without the callback and a metric it does not answer, so callers need
// only one default path.
bool IGetMetric(const DxContext* context, uint32_t metric, int32_t* value) {
    const DdiCallbacks& calls = IDxCallbacks();
    return calls.deviceGetMetric && calls.deviceGetMetric(context->deviceIndex, metric, value);
}

// The answer of the callback decides, not the variable: a callback that writes a value and then
// answers false still yields the fallback.
int32_t IGetMetricOr(const DxContext* context, uint32_t metric, int32_t fallback) {
    int32_t value = fallback;
    return IGetMetric(context, metric, &value) ? value : fallback;
}

// Metrics are kept per mode, so the mode is passed apart from the context: adapter facts go to
// every mode, sizes and caps only to the one in force.
void ISetMetric(const DxContext* context, uint32_t mode, uint32_t metric, int32_t value) {
    const DdiCallbacks& calls = IDxCallbacks();
    if (calls.deviceSetMetric)
        calls.deviceSetMetric(context->deviceIndex, mode, metric, value, 0);
}

// Metrics are signed 32-bit numbers. 0x100000000 is reported as 2147483647 instead of wrapping to
// 0.
int32_t IClampMetric(uint64_t value) {
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)value;
}

// R8G8B8 counts as wide too, so the memory estimate in IDxDevicePresent gives it 4 bytes a pixel.
bool IIsWide(uint32_t format) {
    return format == DXFMT_R8G8B8 || format == DXFMT_A8R8G8B8 || format == DXFMT_X8R8G8B8;
}

// Clearing the slot lets it be released again without harm and makes null mean that nothing is
// held, which the fetch and create code tests.
void IReleaseSurface(IDxSurface** surface) {
    if (*surface) {
        (*surface)->Release();
        *surface = nullptr;
    }
}

// Stencil comes from the depth format the last reset obtained, not from the adapter description
// alone. The caps are therefore reported again after each reset as well as after a cap is
// disabled.
void IReportCaps(const DxContext* context) {
    const uint32_t caps = context->desc.devCaps | (context->hasStencil ? (uint32_t)DXDEVCAPS_STENCIL : 0u);
    ISetMetric(context, context->devMode, GR_METRIC_CAPS, (int32_t)caps);
}

// Builds one ramp for all three channels. Without a device, the gamma cap or a gamma metric the
// ramp in force is left as it is.
void IApplyGamma(DxContext* context) {
    int32_t gamma = 0;
    if (!context->device || !(context->desc.devCaps & DXDEVCAPS_GAMMA) ||
        !IGetMetric(context, GR_METRIC_GAMMA, &gamma))
        return;
    // The metric is 16.16 fixed point: 65536 is gamma 1.0 and 131072 is 2.0. Zero counts as 1.0,
    // since it would divide by zero below.
    const double g = gamma ? (double)gamma / 65536.0 : 1.0;
    DxGammaRamp ramp;
    for (uint32_t i = 0; i < 256; ++i) {
        // The curve runs from 0 to 65535. With gamma 2.0, entry 128 becomes 65535 times the square
        // root of 128/255, about 46431, where gamma 1.0 gives about 32896.
        const uint16_t value = (uint16_t)floor(65535.0 * pow((double)i / 255.0, 1.0 / g));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    }
    DxGammaRamp current;
    context->device->GetGammaRamp(&current);
    // Setting the same ramp may be skipped by the system: make it differ.
    if (!memcmp(&current, &ramp, sizeof(ramp))) {
        // Only the lowest bit of the brightest entry flips, so 65535 becomes 65534, a change too
        // small to see.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(ramp);
}

// The cursor's least edge: a smaller texture sits in its top left corner.
constexpr uint32_t DX_CURSOR_EDGE = 32;
// The largest edge a cursor image is taken from; the window system takes
// none larger.
constexpr uint32_t DX_CURSOR_MAX_EDGE = 256;
// Below this alpha a cursor pixel is transparent.
constexpr uint8_t DX_CURSOR_ALPHA_CUT = 128;

void IDestroyCursor(DxContext* context) {
    // Destroying the shown cursor brings the arrow back.
    OsCursorDestroy(context->cursor.handle);
    // Cleared so that a build which gives up early leaves no handle to a destroyed cursor.
    context->cursor.handle = nullptr;
}

// Builds the cursor from the cursor texture's first level; false when the
// texture cannot be one.
bool IBuildCursor(DxContext* context) {
    // The old cursor goes before the new texture is looked at, so a refused texture leaves the
    // arrow and not the former image.
    IDestroyCursor(context);
    const uint32_t textureId = context->cursor.texture;
    // No texture is a valid wish for no cursor image and counts as success.
    if (textureId == DDI_INVALID_ID)
        return true;
    const DdiCallbacks& calls = IDxCallbacks();
    DdiDims dims = {};
    uint32_t levels = 0;
    uint32_t flags = 0;
    calls.textureGetDims(textureId, &dims, &levels, &flags);
    if (calls.textureGetType(textureId) != DDI_TEXTURE_2D || !dims.width || !dims.height ||
        dims.width > DX_CURSOR_MAX_EDGE || dims.height > DX_CURSOR_MAX_EDGE) {
        LogPrintA(2, "Cursor texture %u of %u x %u is not a cursor image", textureId, dims.width,
                  dims.height);
        return false;
    }
    // The layer copies the whole level: the image is at least its size,
    // so a cursor larger than the least edge shows whole.
    const uint32_t width = dims.width > DX_CURSOR_EDGE ? dims.width : DX_CURSOR_EDGE;
    const uint32_t height = dims.height > DX_CURSOR_EDGE ? dims.height : DX_CURSOR_EDGE;
    TArray<uint8_t> alpha;
    TArray<uint32_t> color;
    alpha.SetCount(width * height);
    color.SetCount(width * height);
    // A texture smaller than the image fills only its top left part. The rest has to read alpha 0
    // to come out transparent, so both arrays are cleared first.
    alpha.Zero(0, alpha.Count());
    color.Zero(0, color.Count());
    // The pitch is that of the image, not of the texture: a 16-wide texture in a 32-wide image
    // steps 32 bytes a row for alpha and 128 for colour.
    calls.textureBlt(textureId, alpha.Data(), GR_FORMAT_A8, width, 0);
    calls.textureBlt(textureId, color.Data(), GR_FORMAT_ARGB8888, width * 4, 0);
    // A one-bit mask: transparent below half alpha, opaque colour above.
    for (uint32_t i = 0; i < width * height; ++i)
        color[i] = alpha[i] < DX_CURSOR_ALPHA_CUT ? 0u : color[i] | 0xFF000000u;
    // The hot spot has to lie inside the image: 40 in a 32-wide cursor becomes 31. The texture may
    // have changed size since the spot was stored, so this is checked at each build.
    const uint32_t hotX = context->cursor.hotX < width ? context->cursor.hotX : width - 1;
    const uint32_t hotY = context->cursor.hotY < height ? context->cursor.hotY : height - 1;
    context->cursor.handle = OsCursorCreate(color.Data(), width, height, hotX, hotY);
    OsCursorShow(context->cursor.handle);
    return context->cursor.handle != nullptr;
}

// What a crash report tells of the display adapter, once per process: the
// first device made is the one the program draws with.
void IReportDeviceOnce(const DxContext* context, IDxBinding* binding) {
    static bool s_reported;
    if (s_reported)
        return;
    // Set before the query, so an adapter that fails to identify itself is not asked again for
    // later devices.
    s_reported = true;
    DxAdapterIdentifier identifier = {};
    if (DxFailed(binding->GetAdapterIdentifier(context->desc.ordinal, &identifier)))
        return;
    // The text may fill its array to the end; the last byte is forced to 0 before the %s below
    // reads it.
    identifier.description[sizeof(identifier.description) - 1] = 0;
    // Four 16-bit parts, highest first: 0x0001000200030004 prints as 1.2.0003.0004.
    const uint64_t version = identifier.driverVersion;
    char text[512];
    // Video memory is rounded to the nearest megabyte by adding half of one, 1 << 19 bytes, before
    // the shift.
    StrPrintfA(text, sizeof(text),
               "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
               "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
               identifier.vendorId, identifier.deviceId, (unsigned)(version >> 48),
               (unsigned)(version >> 32 & 0xFFFF), (unsigned)(version >> 16 & 0xFFFF),
               (unsigned)(version & 0xFFFF), identifier.description, context->desc.compatFlags,
               (unsigned)((context->desc.videoMemory + (1u << 19)) >> 20));
    ErrReportSection("DirectX Device Info", text);
}

// With destroying false, the device, its shader objects and its vertex declarations stay for the
// coming reset. With true they go as well, the device last because the others were made from it.
void IReleaseResources(DxContext* context, bool destroying) {
    IDestroyCursor(context);
    // Shader objects outlive a reset, as the device's own do: the adapter
    // they were built for stays the same.
    if (destroying)
        IDxShaderDestroyAll(context);
    // Textures first: a reset needs every default-pool texture gone, and
    // the device outlives them.
    IDxTextureReleaseAll(context, destroying);
    // A reset device draws into its back buffer again.
    context->devRenderTarget = DDI_INVALID_ID;
    context->depthDisabled = false;
    // Default-pool buffers do not outlive a reset; geosets rebuild their
    // data at their next draw.
    IDxBufferDestroy(context);
    IReleaseSurface(&context->depth.target);
    // A size of zero makes the next IRenderTargetDepth call that needs the shared surface create
    // it again, and also ends the state in which a failed creation is remembered.
    context->depth.targetWidth = context->depth.targetHeight = 0;
    IReleaseSurface(&context->backBuffer);
    IReleaseSurface(&context->depth.backBuffer);
    IReleaseSurface(&context->readBack.surface);
    if (destroying)
        IDxPerfDestroy(context);
    if (destroying && context->device) {
        IDxFvfDestroyDeclarations(context);
        context->device->Release();
        context->device = nullptr;
    }
}

// Not a pure query: in full screen it also writes the colour depth it settled on back to the
// layer.
DxPresentParams IPresentParams(DxContext* context) {
    DxPresentParams params = {};
    params.width = (uint32_t)(context->window.rect.right - context->window.rect.left);
    params.height = (uint32_t)(context->window.rect.bottom - context->window.rect.top);
    // An empty window rectangle still asks for a back buffer of one pixel a side.
    if (!params.width)
        params.width = 1;
    if (!params.height)
        params.height = 1;
    if (context->devMode == GR_MODE_FULLSCREEN) {
        const int32_t bits = IGetMetricOr(context, GR_METRIC_COLOR_BITS,
                                          IIsWide(context->window.desktopMode.format) ? 32 : 16);
        // Anything but 16 is taken as 32, and the loop below writes that back: a metric of 24
        // reads 32 afterwards. Without a metric the depth follows the desktop format.
        const bool wide = bits != 16;
        params.format = wide ? DXFMT_X8R8G8B8 : DXFMT_R5G6B5;
        for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
            if (mode == context->devMode)
                ISetMetric(context, mode, GR_METRIC_COLOR_BITS, wide ? 32 : 16);
        }
        params.refreshRate = (uint32_t)IGetMetricOr(context, GR_METRIC_REFRESH_RATE, 0);
    } else {
        params.format = context->window.desktopMode.format;
    }
    // Without an answer the interval stays at the zero the structure was initialised with.
    int32_t vsync = 0;
    if (IGetMetric(context, GR_METRIC_VSYNC, &vsync))
        params.presentInterval = vsync ? DXPRESENT_INTERVAL_ONE : DXPRESENT_INTERVAL_IMMEDIATE;
    if (!(context->desc.compatFlags & COMPAT_NO_MULTISAMPLE)) {
        // A negative level turns into a huge unsigned number and so ends at 4, the highest level.
        uint32_t level = (uint32_t)IGetMetricOr(context, GR_METRIC_ANTIALIAS, 0);
        if (level > 4)
            level = 4;
        // Indexed by level: level 1 asks for 2 samples, level 4 for 8.
        static const uint32_t samples[5] = {0, 2, 3, 4, 8};
        // Here the level selects a quality from the adapter's own table, which must therefore
        // reach index 4. Level 0 goes to the other branch and gives type 0, no multisampling.
        if (context->desc.nonMaskable && context->desc.qualityTable && level) {
            params.multisampleType = DXMULTISAMPLE_NONMASKABLE;
            params.multisampleQuality = context->desc.qualityTable[level];
        } else {
            params.multisampleType = samples[level];
        }
    }
    params.backBufferCount = 0;
    params.window = context->window.handle;
    params.windowed = context->devMode != GR_MODE_FULLSCREEN;
    params.autoDepthStencil = true;
    return params;
}

// Resets the existing device or creates it; false leaves devLost set.
bool IResetOrCreate(DxContext* context) {
    IReleaseResources(context, false);
    IDxBinding* const binding = IDxGetBinding();
    ASSERT(binding);
    DxPresentParams params = IPresentParams(context);
    OsImeSetUiLess(context->devMode == GR_MODE_FULLSCREEN ? 0 : 1);

    // In order of preference: the first format brings a stencil buffer, the second is tried only
    // when the first fails. The compatibility flag leaves D16 as the sole choice for windowed
    // devices.
    uint32_t depthFormats[2] = {DXFMT_D24S8, DXFMT_D16};
    uint32_t depthCount = 2;
    if (context->devMode != GR_MODE_FULLSCREEN && (context->desc.compatFlags & COMPAT_DEPTH16_WINDOWED)) {
        depthFormats[0] = DXFMT_D16;
        depthCount = 1;
    }

    // Noted now because a successful creation fills context->device, and the steps at the end
    // differ between a reset and a new device.
    const bool existed = context->device != nullptr;
    bool done = false;
    uint32_t depthFormat = 0;
    for (uint32_t i = 0; i < depthCount && !done; ++i) {
        params.depthFormat = depthFormats[i];
        if (existed) {
            context->device->TestCooperativeLevel();
            done = !DxFailed(context->device->Reset(params));
        } else {
            // Software processing is chosen when the adapter is barred from the hardware path or
            // has no vertex shader 1.1.
            const bool software = (context->desc.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                                  !(context->desc.devCaps & DXDEVCAPS_VS_1_1);
            const uint32_t processing =
                software ? DXCREATE_SOFTWARE_VERTEXPROCESSING : DXCREATE_HARDWARE_VERTEXPROCESSING;
            const uint32_t ordinal = context->desc.ordinal;
            bool created = false;
            // A hardware adapter is tried as a pure device first, then without that flag. If both
            // fail, or the adapter is of another type, software vertex processing is the last
            // attempt for this depth format.
            if (context->desc.deviceType == DXDEVTYPE_HAL) {
                created = !DxFailed(binding->CreateDevice(ordinal, processing | DXCREATE_PUREDEVICE, params,
                                                          &context->device)) ||
                          !DxFailed(binding->CreateDevice(ordinal, processing, params, &context->device));
            }
            context->softwareVertexProcessing = software;
            if (!created) {
                created = !DxFailed(binding->CreateDevice(ordinal, DXCREATE_SOFTWARE_VERTEXPROCESSING, params,
                                                          &context->device));
                // If the last attempt made the device it runs in software, whatever was wished
                // for; if not, the flag keeps the wish.
                context->softwareVertexProcessing = created || software;
            }
            done = created;
        }
        // The loop stops at the first success, so after it this holds the format of the attempt
        // that worked.
        depthFormat = params.depthFormat;
    }
    if (!done) {
        // A device that could not be created counts as lost too: IDxDeviceBeginScene then goes
        // through IUpdate before it touches the pointer, which may still be null.
        context->devLost = true;
        return false;
    }
    if (!existed) {
        IReportDeviceOnce(context, binding);
        // These facts belong to the adapter and not to a mode, so each mode gets them, once, when
        // the device is first made.
        for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
            ISetMetric(context, mode, GR_METRIC_VIDEO_MEMORY, IClampMetric(context->desc.videoMemory));
            ISetMetric(context, mode, GR_METRIC_RATING_A, (int32_t)context->desc.chipValueA);
            ISetMetric(context, mode, GR_METRIC_RATING_B, (int32_t)context->desc.chipValueB);
            ISetMetric(context, mode, GR_METRIC_DEVICE_ID, (int32_t)context->desc.deviceId);
            ISetMetric(context, mode, GR_METRIC_VENDOR_ID, (int32_t)context->desc.vendorId);
        }
    }
    // Has to be settled before IReportCaps below, which adds the stencil cap from it.
    context->hasStencil = depthFormat == DXFMT_D24S8;
    context->devLost = false;
    context->window.displayMode =
        DxDisplayMode{params.width, params.height, params.refreshRate, params.format};
    context->depth.format = depthFormat;
    context->multisampleType = params.multisampleType;
    context->multisampleQuality = params.multisampleQuality;
    context->vidMemBudget = (uint32_t)IClampMetric(context->desc.videoMemory);
    // A new or reset device holds every state at its default and no shader.
    context->shaders.pixelShader = nullptr;
    context->shaders.vertexShader = nullptr;
    context->shaders.fvf = 0;
    IDxStateInit(context);
    IDxDrawStateReset(context);
    IDxTextureRecreateAll(context);
    IApplyGamma(context);
    IReportCaps(context);
    // A first creation announces nothing; the record and the callback tell of a device that was
    // there before and has lost its contents.
    if (existed) {
        OsInputRecord record = {};
        record.window = context->window.handle;
        record.message = OS_MSG_DEVICE_RESET_DONE;
        OsInputPostRecord(record);
        const DdiCallbacks& calls = IDxCallbacks();
        if (calls.deviceNotifyLost)
            calls.deviceNotifyLost(context->deviceIndex);
    }
    return true;
}

void IApplyClipPlanes(DxContext* context) {
    // Planes are folded into the projection by the draw code; only their
    // count is put in force here.
    context->clipPlanes = context->clipPlaneList.Count();
}

// Works in a fixed order: mode and window, then the device, then what needs a live device. It
// answers false without a window or after a failed reset, and in that second case the steps
// further down have not run.
bool IUpdate(DxContext* context, uint32_t settings) {
    if (!context->window.handle)
        return false;
    IDxBinding* const binding = IDxGetBinding();
    // Bits put aside earlier join this update and are cleared at once, so they are taken a single
    // time.
    settings |= context->pendingSettings;
    context->pendingSettings = 0;
    // The device must not be reset with a scene open.
    IDxDeviceEndScene(context);
    ASSERT(!s_dxUpdating);
    s_dxUpdating = true;

    const DdiCallbacks& calls = IDxCallbacks();
    uint32_t mode = context->devMode;
    // A mode out of range is ignored and the present one stays in force.
    if (calls.deviceGetMode && calls.deviceGetMode(context->deviceIndex, &mode) && mode < GR_MODES) {
        if (calls.deviceSetMode)
            calls.deviceSetMode(context->deviceIndex, mode, 0);
        // The count moves only on a change between hidden and shown: hidden to windowed adds one,
        // windowed to full screen adds nothing. IDxDeviceCreate has already counted the new window
        // once.
        if ((context->devMode == GR_MODE_HIDDEN) != (mode == GR_MODE_HIDDEN))
            IDxWindowAddVisible(mode == GR_MODE_HIDDEN ? -1 : 1);
        context->devMode = mode;
    }
    // A windowed back buffer takes the desktop's format in IPresentParams, so the desktop mode is
    // read afresh at each windowed update.
    if (context->devMode == GR_MODE_WINDOWED || (settings & 0x880))
        IDxWindowReadDesktopMode(context);
    if (settings & GR_SETTING_TITLE)
        binding->SetWindowTitle(context->window.handle, calls.deviceGetTitle
                                                            ? calls.deviceGetTitle(context->deviceIndex)
                                                            : "Untitled");
    if (settings & GR_SETTING_FRAME_RATE) {
        int32_t fps = 0;
        const bool set = IGetMetric(context, GR_METRIC_FRAME_RATE_LIMIT, &fps);
        context->minFrameMs = IDxMinFrameMs(set, fps);
    }
    // Shaders are built for a shader level.
    if (settings & GR_SETTING_SHADER_LEVEL)
        IDxShaderDestroyAll(context);

    if ((settings & DX_SETTINGS_RESET) && !binding->IsWindowMinimized(context->window.handle)) {
        // Style and place come before the reset because IPresentParams sizes the back buffer from
        // the window rectangle.
        IDxWindowApplyStyle(context);
        IDxWindowPlace(context, settings);
        const bool reset = IResetOrCreate(context);
        // Cleared first: when no back buffer can be had, the size goes out as 0 x 0 and not as the
        // one before the reset.
        context->backBufferDesc = {};
        if (context->device) {
            IDxSurface* back = nullptr;
            if (!DxFailed(context->device->GetBackBuffer(&back))) {
                back->GetDesc(&context->backBufferDesc);
                // Only the description is kept. A reference held on the back buffer would make the
                // next reset fail.
                back->Release();
            }
        }
        ISetMetric(context, context->devMode, GR_METRIC_WIDTH, (int32_t)context->backBufferDesc.width);
        ISetMetric(context, context->devMode, GR_METRIC_HEIGHT, (int32_t)context->backBufferDesc.height);
        if (!reset) {
            ASSERT(context->devLost);
            // This early way out has to clear the flag as well, or the next update would run into
            // the assertion above.
            s_dxUpdating = false;
            return false;
        }
        IDxWindowMove(context);
        binding->ShowWindow(context->window.handle, context->devMode != GR_MODE_HIDDEN);
        IDxWindowReportSize(context);
    } else {
        if (settings & GR_SETTING_WINDOW_POS) {
            IDxWindowPlace(context, settings);
            IDxWindowMove(context);
            IDxWindowReportSize(context);
        }
        // The shaders were destroyed above and no reset follows in this branch, so the states are
        // set up again here. In the other branch IResetOrCreate has done it.
        if ((settings & GR_SETTING_SHADER_LEVEL) && context->device && !context->devLost)
            IDxStateInit(context);
    }

    // The four masks share 0x2080, so either of those two bits runs all four steps. The bits 0x2,
    // 0x20 and 0x40000 each run just one: clip planes, gamma and viewport.
    if (!context->devLost && context->device) {
        if (settings & 0x2082)
            IApplyClipPlanes(context);
        if (settings & 0x2080)
            IBuildCursor(context);
        if (settings & 0x20a0)
            IApplyGamma(context);
        if (settings & 0x42080)
            IDxDeviceApplyViewport(context);
    }
    if (settings & 0x24000) {
        int32_t wanted = 0;
        // The metric may be answered with 0, so its value is tested besides the success of the
        // query, and the adapter needs the cap as well.
        context->trilinearFiltering = IGetMetric(context, GR_METRIC_SHADER_OPTION, &wanted) && wanted &&
                                      (context->desc.devCaps & DXDEVCAPS_TRILINEAR);
        // Stage shaders chose their filters from these settings.
        IDxShaderDestroyAll(context);
        // On a lost device this is left to IResetOrCreate, which sets the states up itself.
        if (context->device && !context->devLost)
            IDxStateInit(context);
    }
    // The fallback of 3 is also the level IDxDeviceCreate starts with.
    if (settings & GR_SETTING_SHADER_LEVEL)
        context->shaderQuality = (uint32_t)IGetMetricOr(context, GR_METRIC_SHADER_LEVEL, 3);
    if (settings & GR_SETTING_TEXTURE_DETAIL) {
        const int32_t detail = IGetMetricOr(context, GR_METRIC_TEXTURE_DETAIL, 0);
        // The bias is unsigned; a negative detail counts as 0 so that it does not become a huge
        // one.
        IDxTextureSetLodBias(context, detail > 0 ? (uint32_t)detail : 0u);
    }
    s_dxUpdating = false;
    return true;
}

// The back buffer and its depth surface, held until the present.
void IFetchBackBuffers(DxContext* context) {
    // Fetched only into an empty slot, so several target changes in one frame take one reference.
    // A failure leaves null, which callers have to expect.
    if (!context->backBuffer && DxFailed(context->device->GetBackBuffer(&context->backBuffer)))
        context->backBuffer = nullptr;
    if (!context->depth.backBuffer &&
        DxFailed(context->device->GetDepthStencilSurface(&context->depth.backBuffer)))
        context->depth.backBuffer = nullptr;
}

// The depth buffer of a render-target texture of width x height: the back
// buffer's when the texture fits it, else the shared one, grown to cover
// both the old and the new size. When there is no memory for it the size
// is kept all the same: targets within it draw without depth until the
// device resources are released.
IDxSurface* IRenderTargetDepth(DxContext* context, uint32_t width, uint32_t height, uint32_t* answer) {
    // A texture cannot be drawn with a multisampled depth buffer, so with multisampling on even a
    // small texture takes the shared surface.
    if (width <= context->backBufferDesc.width && height <= context->backBufferDesc.height &&
        !context->multisampleType)
        return context->depth.backBuffer;
    if (width > context->depth.targetWidth || height > context->depth.targetHeight) {
        IReleaseSurface(&context->depth.target);
        // The old surface is already released; managed resources leave video memory too, to make
        // room for the larger one.
        context->device->EvictManagedResources();
        // Each edge grows by itself: with 1024 x 256 held and 512 x 512 wanted, the new surface is
        // 1024 x 512.
        context->depth.targetWidth = width > context->depth.targetWidth ? width : context->depth.targetWidth;
        context->depth.targetHeight =
            height > context->depth.targetHeight ? height : context->depth.targetHeight;
        const DxResult result = context->device->CreateDepthStencilSurface(
            context->depth.targetWidth, context->depth.targetHeight, context->depth.format,
            &context->depth.target);
        // Only the call that tried the creation sets the answer. Later calls within the kept size
        // return null and leave the answer untouched.
        if (result == DXERR_OUT_OF_VIDEO_MEMORY) {
            context->depth.target = nullptr;
            *answer = DX_ANSWER_OUT_OF_VIDEO_MEMORY;
        } else {
            DX_CHECK(result);
        }
    }
    return context->depth.target;
}

// Reads the render-target texture in force into the caller's memory.
uint32_t IReadBackTexture(DxContext* context, const DdiCmdReadBack& cmd) {
    const DdiDims destDims{cmd.width, cmd.height};
    uint32_t format = GR_FORMATS;
    uint32_t width = 0;
    uint32_t height = 0;
    IDxSurface* surface = nullptr;
    const uint32_t answer = IDxTextureGetSurface(context, context->devRenderTarget, true, false, &format,
                                                 &width, &height, &surface);
    const DdiDims sourceDims{width, height};
    DxLockedRect locked = {};
    // The callback gets pixels when the lock succeeds and a null source when the surface gave an
    // error or could not be locked. A texture of zero size without an error does not reach it.
    if (!answer && width && height && surface &&
        !DxFailed(surface->LockRect(&locked, nullptr, DXLOCK_READONLY))) {
        cmd.readBack(cmd.bits, cmd.format, &destDims, locked.bits, format, &sourceDims,
                     (uint32_t)locked.pitch);
        surface->UnlockRect();
    } else if (answer || (width && height)) {
        cmd.readBack(cmd.bits, cmd.format, &destDims, nullptr, format, &sourceDims, 0);
    }
    if (surface)
        surface->Release();
    return answer;
}

} // namespace

// Rounds down: 60 frames give 16 ms, which allows up to 62.5. A limit above 1000 gives 0, and 0
// means no cap, as an unset or non-positive limit does.
uint32_t IDxMinFrameMs(bool set, int32_t framesPerSecond) {
    if (!set || framesPerSecond <= 0)
        return 0;
    return 1000u / (uint32_t)framesPerSecond;
}

DxViewport IDxViewportFromRect(const float rect[4], uint32_t width, uint32_t height) {
    ASSERT((int)width >= 0);
    ASSERT((int)height >= 0);
    const float w = (float)width;
    const float h = (float)height;
    // The rectangle is left, bottom, right, top in fractions with y upwards, while pixels count
    // down from the top: the lower half {0, 0, 1, 0.5} of 800 x 600 gives y 300 and height 300.
    // Edges are rounded before they are subtracted, so neighbours meet without a gap: halves of a
    // width of 5 become 3 and 2.
    const int32_t x = (int32_t)lroundf(rect[0] * w);
    const int32_t y = (int32_t)lroundf((1.0f - rect[3]) * h);
    DxViewport viewport = {};
    viewport.x = (uint32_t)x;
    viewport.y = (uint32_t)y;
    viewport.width = (uint32_t)((int32_t)lroundf(rect[2] * w) - x);
    viewport.height = (uint32_t)((int32_t)lroundf((1.0f - rect[1]) * h) - y);
    viewport.minZ = 0.0f;
    viewport.maxZ = 1.0f;
    return viewport;
}

// The viewport is stored as fractions and turned into pixels of the target in force, so this has
// to run again after each target change or reset.
void IDxDeviceApplyViewport(DxContext* context) {
    if (!context->device)
        return;
    uint32_t width = context->backBufferDesc.width;
    uint32_t height = context->backBufferDesc.height;
    if (context->devRenderTarget != DDI_INVALID_ID)
        IDxTextureGetDims(context, context->devRenderTarget, &width, &height);
    if ((int)width < 0 || (int)height < 0)
        LogPrintA(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget,
                  width, height, context->backBufferDesc.width, context->backBufferDesc.height);
    context->device->SetViewport(IDxViewportFromRect(context->viewport, width, height));
}

uint32_t IDxDeviceCreate(DxContext* context, uint32_t adapter) {
    // Stays hidden until the window exists: IDxDeviceDestroy asserts this mode for a context
    // without a window.
    context->devMode = GR_MODE_HIDDEN;
    if (!IDxBindAcquire())
        return DDI_RESULT_NO_SYSTEM;
    if (!IDxAdapterCopyDesc(adapter, &context->desc))
        return DDI_RESULT_NO_DEVICE;
    if (!IDxWindowCreate(context))
        return DDI_RESULT_NO_DEVICE;
    IDxWindowAddVisible(1);
    // The whole target, from corner 0, 0 to corner 1, 1.
    context->viewport[0] = context->viewport[1] = 0.0f;
    context->viewport[2] = context->viewport[3] = 1.0f;
    context->frameCounter = 1;
    context->cursor.texture = DDI_INVALID_ID;
    context->devRenderTarget = DDI_INVALID_ID;
    context->shaderQuality = 3;
    context->devMode = GR_MODE_WINDOWED;
    // A bone takes three constants, and 53 are kept out of the count: 256 constants leave 203,
    // which is 67 bones.
    if (context->desc.devCaps & DXDEVCAPS_VS_1_1)
        context->maxBones = (context->desc.vsConstants - 53) / 3;
    return DDI_RESULT_OK;
}

void IDxDeviceDestroy(DxContext* context) {
    ASSERT(!s_dxUpdating);
    s_dxUpdating = true;
    // The device presents into the window, so it goes before the window does; the binding both
    // depend on is released last.
    IReleaseResources(context, true);
    if (context->window.handle) {
        IDxWindowDestroy(context);
        ASSERT(!context->window.handle);
    } else {
        ASSERT(context->devMode == GR_MODE_HIDDEN);
    }
    s_dxUpdating = false;
    IDxBindRelease();
}

bool IDxDeviceUpdate(DxContext* context, uint32_t settings) {
    return IUpdate(context, settings);
}

uint32_t IDxDeviceApplySettings(DxContext* context, uint32_t settings) {
    if (!IDxGetBinding())
        return DDI_RESULT_NO_SYSTEM;
    if (IUpdate(context, settings))
        return DDI_RESULT_OK;
    // IUpdate also answers false for a context without a window, and that is no failure here.
    return context->window.handle ? DDI_RESULT_SETTINGS_FAILED : DDI_RESULT_OK;
}

// A reset that fails still answers OK; devLost carries the failure to the calls that follow.
uint32_t IDxDeviceReset(DxContext* context) {
    ASSERT(context->device);
    IDxDeviceEndScene(context);
    // A device already lost is left to IDxDeviceBeginScene, which recovers it through IUpdate.
    if (context->devLost || (context->desc.compatFlags & COMPAT_NO_RESET_ON_REQUEST))
        return DDI_RESULT_OK;
    // The cursor went with the device's resources; it is not the device's.
    if (IResetOrCreate(context))
        IBuildCursor(context);
    return DDI_RESULT_OK;
}

// May be called before each piece of drawing: an open scene is kept, and a lost device gets one
// recovery attempt per call.
uint32_t IDxDeviceBeginScene(DxContext* context) {
    if (context->inScene)
        return DDI_RESULT_OK;
    if (context->devLost && !IUpdate(context, DX_SETTING_RECOVER))
        return DDI_RESULT_DEVICE_LOST;
    if (DxFailed(context->device->BeginScene()))
        return DDI_RESULT_DEVICE_LOST;
    context->inScene = true;
    return DDI_RESULT_OK;
}

void IDxDeviceEndScene(DxContext* context) {
    if (!context->inScene)
        return;
    // Cleared even when the device is gone, so the next begin does not take the scene for open.
    context->inScene = false;
    if (context->device)
        context->device->EndScene();
}

// Only leaves a mark. IDxDevicePresent turns it into a posted request, so the device is not reset
// in the middle of a frame's records.
void IDxDeviceMarkForReset(DxContext* context) {
    context->needReset = true;
}

uint32_t IDxDeviceClear(DxContext* context, const DdiCmdClear& cmd) {
    ASSERT(context->device);
    const uint32_t answer = IDxDeviceBeginScene(context);
    if (answer)
        return answer;
    uint32_t flags = 0;
    if (cmd.flags & DDI_CLEAR_COLOR)
        flags |= DXCLEAR_TARGET;
    if (cmd.flags & DDI_CLEAR_DEPTH) {
        // The caller must not ask for a depth clear while the target was set without a depth
        // buffer.
        ASSERT(!context->depthDisabled);
        flags |= DXCLEAR_ZBUFFER;
    }
    // Dropped silently without a stencil buffer, because Direct3D 9 fails the whole clear, colour
    // included, when asked for a stencil that is not there.
    if ((cmd.flags & DDI_CLEAR_STENCIL) && context->hasStencil) {
        ASSERT(!context->depthDisabled);
        flags |= DXCLEAR_STENCIL;
    }
    context->device->Clear(flags, cmd.color, 1.0f, 0);
    return DDI_RESULT_OK;
}

// A skipped present leaves out the overlay, the flip and the frame-rate cap, but the frame still
// ends: held surfaces are released, buffers and textures are tended and the counters move on.
uint32_t IDxDevicePresent(DxContext* context, const DdiCmdPresent& cmd) {
    ASSERT(context->device);
    if (!context->window.handle)
        return DDI_RESULT_OK;
    IDxDeviceEndScene(context);
    if (!cmd.skip)
        IDxPerfDraw(context);
    const uint32_t pixelBytes = IIsWide(context->window.displayMode.format) ? 4 : 2;
    // The starting term is the display itself, 800 x 600 x 4 = 1920000 bytes, widened to 64 bits
    // before the multiplication. The surfaces below are added to it.
    uint64_t frameBytes =
        (uint64_t)context->window.displayMode.width * context->window.displayMode.height * pixelBytes;
    // Has to come before the releases below. The two back-buffer slots are filled only in frames
    // that set a target or copied to a texture, so null is common.
    for (IDxSurface* surface : {context->backBuffer, context->depth.backBuffer, context->depth.target}) {
        DxSurfaceDesc desc = {};
        if (surface) {
            surface->GetDesc(&desc);
            frameBytes += IDxSurfaceBytes(desc);
        }
    }
    const DdiCallbacks& calls = IDxCallbacks();
    if (calls.perfAddCounter) {
        calls.perfAddCounter(GR_COUNTER_VIDMEM_RESOURCES, context->vidMemFrameBytes);
        calls.perfAddCounter(GR_COUNTER_VIDMEM_TOTAL, (uint32_t)(frameBytes + context->vidMemFrameBytes));
    }
    IReleaseSurface(&context->backBuffer);
    IReleaseSurface(&context->depth.backBuffer);
    if (!cmd.skip) {
        // Nothing is recovered here; the next IDxDeviceBeginScene sees the flag and tries.
        if (context->device->Present() == DXERR_DEVICE_LOST)
            context->devLost = true;
        if (context->minFrameMs) {
            IDxBinding* const binding = IDxGetBinding();
            const uint64_t now = binding->GetFileTime();
            // File time counts in units of 100 ns, so 10000 of them are one millisecond. If the
            // clock was set back, the unsigned difference is huge and no sleep follows.
            const uint64_t elapsedMs = (now - context->lastPresentTime) / 10000;
            if (elapsedMs < context->minFrameMs)
                binding->SleepMs(context->minFrameMs - (uint32_t)elapsedMs);
            context->lastPresentTime = now;
        }
    }
    IDxBufferEndFrame(context);
    // Held at the 32-bit maximum, so that a sum beyond 4 GB does not wrap to a small number.
    IDxTextureTrim(context, frameBytes > UINT32_MAX ? UINT32_MAX : (uint32_t)frameBytes);
    // Starts at 1 and steps over 0 when it wraps, so the counter is never left at 0.
    if (!++context->frameCounter)
        context->frameCounter = 1;
    context->vidMemFrameBytes = 0;
    OsInputFlipQueue(context->window.handle);
    // Cleared before posting, so however many marks a frame left, one request goes out. The reset
    // itself is up to whoever takes the record.
    if (context->needReset) {
        context->needReset = false;
        OsInputRecord record = {};
        record.window = context->window.handle;
        record.message = OS_MSG_DEVICE_RESET_REQUEST;
        OsInputPostRecord(record);
    }
    return DDI_RESULT_OK;
}

uint32_t IDxDeviceReadBack(DxContext* context, const DdiCmdReadBack& cmd) {
    ASSERT(context->device);
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    IDxDeviceEndScene(context);
    const DdiDims destDims{cmd.width, cmd.height};
    if (context->devRenderTarget != DDI_INVALID_ID)
        return IReadBackTexture(context, cmd);
    // The frame read back is the frame shown: with the overlay over it.
    IDxPerfDraw(context);
    const DxSurfaceDesc& back = context->backBufferDesc;
    // There is no frame to hand over, so the callback is not called at all.
    if (!back.width || !back.height)
        return DDI_RESULT_OK;
    uint32_t sourceFormat = 0;
    // A format with unused bits is passed on as its twin with alpha, since the layout of the other
    // bits is the same.
    switch (back.format) {
    case DXFMT_R8G8B8:
        sourceFormat = GR_FORMAT_RGB888;
        break;
    case DXFMT_A8R8G8B8:
    case DXFMT_X8R8G8B8:
        sourceFormat = GR_FORMAT_ARGB8888;
        break;
    case DXFMT_R5G6B5:
        sourceFormat = GR_FORMAT_RGB565;
        break;
    case DXFMT_X1R5G5B5:
    case DXFMT_A1R5G5B5:
        sourceFormat = GR_FORMAT_ARGB1555;
        break;
    case DXFMT_A4R4G4B4:
    case DXFMT_X4R4G4B4:
        sourceFormat = GR_FORMAT_ARGB4444;
        break;
    default:
        FATAL("No valid case for switch variable 'mode.Format'");
    }
    uint32_t answer = DDI_RESULT_OK;
    // The surface is kept between read-backs and replaced only when the back buffer's size or
    // format has changed, as GetRenderTargetData needs both to match. A reset releases it too.
    if (context->readBack.surface &&
        (context->readBack.width != back.width || context->readBack.height != back.height ||
         context->readBack.format != back.format))
        IReleaseSurface(&context->readBack.surface);
    if (!context->readBack.surface) {
        const DxResult result = context->device->CreateOffscreenPlainSurface(
            back.width, back.height, back.format, &context->readBack.surface);
        if (DxFailed(result)) {
            LogPrintA(2, "(%u, %u, %u)\n", back.width, back.height, back.format);
            context->readBack.surface = nullptr;
            answer = DDI_RESULT_UNKNOWN_COMMAND;
        } else {
            context->readBack.width = back.width;
            context->readBack.height = back.height;
            context->readBack.format = back.format;
        }
    }
    if (context->readBack.surface) {
        IDxSurface* source = nullptr;
        DxResult result = context->device->GetBackBuffer(&source);
        if (!DxFailed(result)) {
            result = context->device->GetRenderTargetData(source, context->readBack.surface);
            // Taken for this copy alone; a reference left behind would block the next reset.
            source->Release();
        }
        if (result == DXERR_DEVICE_LOST)
            answer = DDI_RESULT_DEVICE_LOST;
        else if (result == DXERR_NOT_AVAILABLE)
            answer = DDI_RESULT_FAILED;
        else if (DxFailed(result))
            answer = DDI_RESULT_UNKNOWN_COMMAND;
    }
    DxLockedRect locked = {};
    const DdiDims sourceDims{back.width, back.height};
    if (!answer && context->readBack.surface &&
        !DxFailed(context->readBack.surface->LockRect(&locked, nullptr, DXLOCK_READONLY))) {
        cmd.readBack(cmd.bits, cmd.format, &destDims, locked.bits, sourceFormat, &sourceDims,
                     (uint32_t)locked.pitch);
        context->readBack.surface->UnlockRect();
    } else {
        // Any failure after the size check still reaches the callback, with a null source and a
        // pitch of 0, and the reason goes back as the answer.
        cmd.readBack(cmd.bits, cmd.format, &destDims, nullptr, sourceFormat, &sourceDims, 0);
    }
    return answer;
}

uint32_t IDxDeviceCopyToTexture(DxContext* context, const DdiCmdCopyToTexture& cmd) {
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    IDxDeviceEndScene(context);
    ASSERTMSG(context->devRenderTarget == DDI_INVALID_ID, "context->devRenderTarget == DDI_INVALID_ID");
    IFetchBackBuffers(context);
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    IDxSurface* surface = nullptr;
    // Only a render target can be copied into; any other texture fails.
    IDxTextureGetSurface(context, cmd.textureId, false, true, &format, &width, &height, &surface);
    // The copy is one to one and never scales: a 512 x 512 texture cannot take an 800 x 600 back
    // buffer. A surface that was obtained is released on this way out too.
    if (!surface || !context->backBuffer || width != context->backBufferDesc.width ||
        height != context->backBufferDesc.height) {
        if (surface)
            surface->Release();
        return DDI_RESULT_FAILED;
    }
    const DxResult result = context->device->StretchRect(context->backBuffer, surface);
    surface->Release();
    if (result == DXERR_DEVICE_LOST)
        return DDI_RESULT_DEVICE_LOST;
    if (DxFailed(result)) {
        LogPrintA(2, "Failed to copy %u to %u.\n", context->window.displayMode.format,
                  IDxTextureDxFormat(format));
        FATAL("!FAILED(result)");
    }
    return DDI_RESULT_OK;
}

uint32_t IDxDeviceSetRenderTarget(DxContext* context, const DdiCmdSetRenderTarget& cmd) {
    ASSERT(context->device);
    if (context->devLost)
        return DDI_RESULT_DEVICE_LOST;
    // GetDepthStencilSurface gives the surface in force, so the back buffer's depth has to be held
    // before that of a texture replaces it.
    IFetchBackBuffers(context);
    context->devRenderTarget = cmd.textureId;
    if (cmd.textureId == DDI_INVALID_ID) {
        context->depthDisabled = false;
        if (context->backBuffer)
            context->device->SetRenderTarget(0, context->backBuffer);
        context->device->SetDepthStencilSurface(context->depth.backBuffer);
        IDxDeviceApplyViewport(context);
        return DDI_RESULT_OK;
    }
    uint32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    IDxSurface* surface = nullptr;
    const uint32_t answer =
        IDxTextureGetSurface(context, cmd.textureId, false, true, &format, &width, &height, &surface);
    if (!surface)
        return answer;
    context->depthDisabled = !cmd.useDepthBuffer;
    IDxSurface* depth = nullptr;
    uint32_t depthAnswer = DDI_RESULT_OK;
    // The compatibility flag binds a depth surface even when the command wants none; depthDisabled
    // still records the command's wish.
    if (cmd.useDepthBuffer || (context->desc.compatFlags & COMPAT_RT_ALWAYS_DEPTH))
        depth = IRenderTargetDepth(context, width, height, &depthAnswer);
    const DxResult result = context->device->SetRenderTarget(0, surface);
    surface->Release();
    // The target did not take effect. The device is marked for a reset, and the answer is one that
    // DxDdiExecute reports as success.
    if (result == DXERR_DRIVER_INTERNAL) {
        IDxDeviceMarkForReset(context);
        return DDI_RESULT_SKIPPED;
    }
    DX_CHECK(result);
    context->device->SetDepthStencilSurface(depth);
    // Direct3D 9 widens the viewport to the whole surface when a target is set, so the stored one
    // is put in force again.
    IDxDeviceApplyViewport(context);
    // The target is in force even when its depth buffer found no memory. An answer about the
    // surface itself goes before one about the depth.
    return answer ? answer : depthAnswer;
}

uint32_t IDxDeviceSetViewport(DxContext* context, const DdiCmdSetViewport& cmd) {
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    // The rectangle waits in the context until the next target change, reset or matching settings
    // update applies it.
    if (!cmd.applyNow)
        return DDI_RESULT_OK;
    ASSERT(context->device);
    if (!context->devLost)
        IDxDeviceApplyViewport(context);
    return DDI_RESULT_OK;
}

uint32_t IDxDeviceSetClipPlanes(DxContext* context, const void* record) {
    ASSERT(context->device);
    // Admission made the record exactly as long as its planes.
    const DdiCmdSetClipPlanes cmd = DdiReadPayload<DdiCmdSetClipPlanes>(record);
    context->clipPlaneList.SetCount(cmd.count);
    // An empty list may have no storage, so nothing is copied for it; a count of 0 removes all
    // planes.
    if (cmd.count)
        memcpy(context->clipPlaneList.Data(), DdiPayloadTail<DdiCmdSetClipPlanes>(record),
               cmd.count * sizeof(DxPlane));
    // Planes not applied now stay in the list, and the count in force keeps its old value until
    // IApplyClipPlanes runs.
    if (cmd.applyNow && !context->devLost)
        IApplyClipPlanes(context);
    return DDI_RESULT_OK;
}

uint32_t IDxDeviceSetCursor(DxContext* context, const DdiCmdSetCursor& cmd) {
    if (!(context->desc.devCaps & DXDEVCAPS_HARDWARE_DEVICE))
        return DDI_RESULT_FAILED;
    // Stored before the build because IUpdate and IDxDeviceReset build the cursor again from these
    // values.
    context->cursor.hotX = (uint32_t)cmd.hotSpotX;
    context->cursor.hotY = (uint32_t)cmd.hotSpotY;
    context->cursor.texture = cmd.textureId;
    return IBuildCursor(context) ? DDI_RESULT_OK : DDI_RESULT_FAILED;
}

uint32_t IDxDeviceDisableCaps(DxContext* context, const DdiCmdDisableCaps& cmd) {
    const uint32_t allowDisable = DDI_CAPS_DISABLE_ALLOWED;
    ASSERTMSG(cmd.disabledDevCaps & allowDisable, "cmd.disabledDevCaps & allowDisable");
    // Bits outside the allowed set are ignored, as long as at least one allowed bit is given.
    uint32_t cleared = cmd.disabledDevCaps & allowDisable;
    // Without vertex programs no bone reaches a program: buffers made from
    // now on skin every grouped vertex on the processor.
    if (cleared & DXDEVCAPS_VS_1_1) {
        cleared |= DXDEVCAPS_VS_CONSTANTS;
        context->maxBones = 0;
    }
    // Only this context's copy of the adapter description changes, and no call here gives a cap
    // back. The layer is told at once.
    context->desc.devCaps &= ~cleared;
    IReportCaps(context);
    return DDI_RESULT_OK;
}

uint32_t IDxDeviceGetWindow(DxContext* context, const DdiCmdGetWindow& cmd) {
    *cmd.window = (void*)(uintptr_t)context->window.handle;
    // The handle is a 32-bit number widened to pointer size, not an address: the receiver must
    // turn it back and not follow it.
    return DDI_RESULT_OK;
}

uint32_t IDxDeviceImeCommand(DxContext* context, const DdiCmdImeCommand& cmd) {
    const uint32_t window = context->window.handle;
    // Without a window there is nothing to send the command to, and that counts as success.
    if (!window)
        return DDI_RESULT_OK;
    const uint32_t command = cmd.op;
    switch (command) {
    case DDI_IME_OFF:
        OsImeDisable(window);
        break;
    case DDI_IME_ON:
        OsImeEnable(window);
        break;
    // In this driver the command closes the candidate list.
    case DDI_IME_FIND_SINK:
        OsImeCloseCandidates(window, cmd.a);
        break;
    case DDI_IME_SELECT_CANDIDATE:
        OsImeSelectCandidate(window, cmd.a, cmd.b);
        break;
    case DDI_IME_SELECT_PAGE:
        OsImeSelectCandidatePage(window, cmd.a, cmd.b);
        break;
    case DDI_IME_CANCEL:
        OsImeCancelComposition(window);
        break;
    case DDI_IME_COMPLETE:
        OsImeCompleteComposition(window);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(command);
    }
    return DDI_RESULT_OK;
}

// DDI_INVALID_ID stands for the back buffer, which is also what a reset returns to.
uint32_t IDxDeviceGetRenderTarget(const DxContext* context) {
    return context->devRenderTarget;
}
