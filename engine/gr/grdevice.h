// The graphics device: the engine's handle on one drawing surface.
//
// Every drawing client calls the device; the device turns each call into
// driver command records (grddi.h), queued per device and handed to the
// device's driver at a submission. The device also keeps the per-mode display
// settings (metrics), the fog stack, the frame states and the frame-time
// graph.
#pragma once

#include "engine/gr/grddi.h"
#include "engine/gr/grtexobj.h"
#include "engine/gr/img/imgfmt.h"

#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------
// Every operation taking a device accepts null for the default device (the
// first one created, or the one GrDeviceSetDefault chose). A handle that
// resolves to nothing, or null while no device exists, is fatal ("ptr").

HANDLE_DECLARE(HGrDevice);
HANDLE_DECLARE(HGrModel);    // grmodel.h
HANDLE_DECLARE(HGrMaterial); // grmaterial.h

// Clear flags of GrDeviceClear.
enum : uint32_t {
    GR_CLEAR_COLOR = 0x1,
    GR_CLEAR_DEPTH = 0x2,
    GR_CLEAR_STENCIL = 0x4,
};

struct GrViewport {
    float x0, y0, x1, y1; // 0..1 of the render target
};

// A device on driver interface interfaceId (0: GrDeviceSelectInterface's
// choice) and adapter; a template device lends its metrics, mode and title.
// Null when the driver refuses the device. Made on the interactive thread.
// Closing the last handle destroys the device.
HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice);
void GrDeviceSetDefault(HGrDevice device);
bool GrDeviceExists();
// The usable interface: the first of {2, 1} whose adapter 0 answers its
// capability query and is no software reference device; else 1. Cached.
uint32_t GrDeviceSelectInterface();
uint32_t GrDeviceGetInterface(HGrDevice device);
// Device-less queries to a driver interface (0: the selected one).
bool GrDeviceQueryCaps(uint32_t interfaceId, uint32_t adapter, uint32_t descChars, char16_t desc[],
                       uint32_t* caps, uint64_t* videoMemory);
// False past the last mode; every output is required.
bool GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t modeIndex, uint32_t* width,
                      uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate);

// Frames. Drawing calls open a sub-frame (sending pending settings first);
// a flush closes it; GrDeviceEndFrame presents and ends the frame.
void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* color);
void GrDeviceSetViewport(HGrDevice device, const GrViewport* viewport);
// count planes of 4 floats (a, b, c, d).
void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float planes[]);
// Draws into a render-target texture from here on (not inside a sub-frame),
// or, with null, into the back buffer, which also ends the pass into the
// target. The device holds the target until the next one is set. A null
// texture needs useDepthBuffer.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer);
// GrDeviceRenderModels flags.
enum : uint32_t {
    GR_RENDER_KEEP_DEPTHS = 0x1,   // order by the nearest depths of the last call that computed them
    GR_RENDER_SORT_ORDER_16 = 0x2, // gather only sort order 16 (else everything else)
};
// Queues draw batches of the drawable submodels of count models (null
// entries are not allowed): sorted by the sort orders of their materials and
// within each by its sort type, lit by the lights that reach them. flags:
// GR_RENDER_KEEP_DEPTHS orders materials and texture sets by the nearest
// depths of the last call that computed them; GR_RENDER_SORT_ORDER_16 draws
// only the submodels of sort order 16, which are otherwise left out. The
// driver draws the batches at the next flush, back-buffer render target or
// end of frame; until then the models are frozen.
void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel models[], uint32_t flags);
bool GrDeviceFlush(HGrDevice device);
void GrDeviceEndFrame(HGrDevice device);
// Sends pending settings; true when none were pending or the driver took
// them. Not inside a sub-frame.
bool GrDeviceValidate(HGrDevice device);
// Has the driver build the material's shaders now; true when it can draw
// them. False at once for a material that cannot be used (invalid, or its
// file still awaited); one that merely waits for its textures is asked
// about, since the driver's answer does not depend on them. Inside a
// sub-frame the question is put to the driver on its own, ahead of the
// drawing queued so far. A null device is the default one.
bool GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
// Reads the frame drawn so far (the back buffer) into bits: dims pixels of
// an uncompressed format, top row first, rows of bits per pixel x width / 8
// bytes. Where the frame is smaller, the rest of bits is left as it is. A
// sub-frame in progress is submitted and closed first. False, with bits
// zeroed, when the driver cannot read the frame or the image library has no
// conversion from the driver's format (a paletted format has none).
bool GrDeviceCaptureImage(HGrDevice device, uint32_t format, const Coord2u* dims, void* bits);
// Has the driver build its copies of the textures now instead of at their
// first draw.
void GrDevicePreloadTextures(HGrDevice device, uint32_t count, const HGrTexture textures[]);
// Stretches the frame drawn so far into a render-target texture; false when
// the driver cannot. Not inside a sub-frame.
bool GrDeviceCopyToTexture(HGrDevice device, HGrTexture texture);
// Submits, then has the driver reset its device.
void GrDeviceReset(HGrDevice device);
uint32_t GrDeviceGetResetCount(HGrDevice device);

// Settings. Outside a frame the getters first send pending settings, so
// they report what the driver applied; a metric without a value reads 0.
uint32_t GrDeviceGetMode(HGrDevice device); // GR_MODES while none was chosen
int32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
int32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
void GrDeviceSetMode(HGrDevice device, uint32_t mode);
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, int32_t value);
void GrDeviceSetTitle(HGrDevice device, const char16_t title[]);
// The driver's window, null when it cannot answer. Not inside a sub-frame.
void* GrDeviceGetWindow(HGrDevice device);
// The hardware cursor's image: a 32 x 32 cursor texture (GR_TEXTURE_CURSOR)
// with its hot spot {x, y} in pixels, held by the device until replaced;
// null removes the image. A texture is finished loading and editing first.
// Inside a sub-frame the image is kept and sent as the sub-frame closes (a
// flush, a capture or the end of the frame); the last one set wins.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const int32_t hotSpot[2]);
// Clears capability bits (of 0xC08000); the driver reports the new word as
// GR_METRIC_CAPS.
bool GrDeviceDisableCaps(HGrDevice device, uint32_t bits);
// Device-wide shader constant register index (4 floats), read by the driver.
void GrDeviceSetConstant(HGrDevice device, uint32_t index, const float value[4]);
// Fog of the top of the fog stack; push and pop save and restore it.
void GrDeviceSetFog(HGrDevice device, const uint32_t* color, float start, float end);
void GrDeviceSetFogHeight(HGrDevice device, float low, float high);
void GrDevicePushFog(HGrDevice device);
void GrDevicePopFog(HGrDevice device);
// Debug display modes: 0 none, 1 the driver's performance overlay, 2 to 5
// developer views that build flat-coloured replacement materials (2 and 3
// also force every clear to the colour 0x00000080). The overlay switch goes
// to the default device's driver with its next submission.
enum : uint32_t {
    GR_DEBUGS = 6,
};
void GrDeviceSetDebugMode(HGrDevice device, uint32_t debugMode);
uint32_t GrDeviceGetDebugMode(HGrDevice device);
// Input-method operation DDI_IME_* on the device window. Not inside a
// sub-frame.
bool GrDeviceImeCommand(HGrDevice device, uint32_t op, uint32_t a, uint32_t b);

// Told each time the default device's driver took new display-mode
// settings: a switch of mode, a new size, refresh rate, colour depth,
// window style or multisample level. It is called from inside whatever sent
// them, a getter among them, so it only takes note and acts later. One
// listener at a time; null removes it.
void GrDeviceSetModeListener(void (*listener)());

// The text renderer's share of every device's frames. It stands above this
// layer (it builds on models, geosets and materials), so it hands its work in
// when it is linked, from a static initialiser, and a program without text
// runs without it.
struct GrDeviceTextHooks {
    void (*endFrame)();             // before the layer's own end-of-frame work
    void (*ageRamps)(uint32_t all); // last in a frame (0), and with the last device (1)
};
void GrDeviceSetTextHooks(const GrDeviceTextHooks* hooks);
