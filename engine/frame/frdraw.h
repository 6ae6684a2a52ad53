// Frames: drawing and content. What frames draw, kept as models in content
// layers; image lists; the frame system's start, its steps and screen
// capture.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/event/evtgr.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexobj.h"

#include "base/rtl/core/coord.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Messages of drawing.

// FRAME_MSG_CONTENT, answered by FrameBaseProc with a solid rectangle.
struct FrameMsgContent {
    uint32_t kind;
    uint32_t value;
    FrameRect rect;  // frame units
    uint32_t layer;  // below FRAME_CONTENT_LAYERS
    void** outModel; // where the added model is returned, or null
};

constexpr uint32_t FRAME_CONTENT_LAYERS = 10;

// FRAME_MSG_BUILD_CONTENT: rebuild the invalid layers (client coordinates).
struct FrameMsgBuildContent {
    uint32_t invalidLayers; // bit n: layer n
    float clientWidth;
    float clientHeight;
    FrameRect client; // {0, 0, clientWidth, clientHeight}
    FrameRect outer;  // relative to the client origin
    // The window parts pressed and under the mouse (FRAME_NC_*), for frames
    // that draw their own.
    uint32_t clickElement;
    uint32_t trackElement;
};

// FRAME_MSG_CACHE_INVALID: a frame of FRAME_STYLE_MOUSE_NORMALIZED draws
// what its layers do not hold, into the viewport set last (frame units).
struct FrameMsgCacheInvalid {
    float seconds;
    FrameRect viewport;
};

// ---------------------------------------------------------------------------
// Image lists: equally sized images packed into texture pages, one or two
// layers of pages, each image drawn as a quad of its page's material.
// Closed with HandleClose.

HANDLE_DECLARE(HFrameImageList);

// Empty; pages as large as one image rounded up to powers of two (at most
// 512), so that a page holds one image or, for small images, several.
HFrameImageList FrameImageListCreate(uint32_t format, uint32_t texOp, uint32_t texFlags,
                                     const Coord2u& imgDims);
// The first imageCount images are those of an art file of artDims pixels.
HFrameImageList FrameImageListCreateFromArt(uint32_t format, uint32_t texOp, uint32_t texFlags,
                                            const Coord2u& imgDims, const Coord2u& artDims,
                                            const char16_t artFilename[], uint32_t imageCount);
// A second layer of pages, combined with the first by texOp.
void FrameImageListAddLayer(HFrameImageList imgList, uint32_t format, uint32_t texOp, uint32_t texFlags);
// The material flags (with 0x3E0 added) and sort order of the page materials.
void FrameImageListSetParams(HFrameImageList imgList, uint32_t materialFlags, uint32_t sortOrder);
// The last freed image first, else a new one.
uint32_t FrameImageListAllocImage(HFrameImageList imgList);
void FrameImageListFreeImage(HFrameImageList imgList, uint32_t imageIndex);
void FrameImageListGetImageSize(Coord2f* outDims, HFrameImageList imgList);
// The material of the image's page (a handle of the caller's), with the
// image's texture-coordinate size and position on it: half a texel inside
// every edge.
HGrMaterial FrameImageListGetImage(HFrameImageList imgList, uint32_t imageIndex, Coord2f* outTexDims,
                                   Coord2f* outTexPos);
// The image alone in a new ARGB 8888 texture, with its texture coordinates.
HGrTexture FrameImageListExtractImage(HFrameImageList imgList, uint32_t imageIndex, Coord2f* outTexDims,
                                      Coord2f* outTexPos);
// Copies sourceRect {left, top, right, bottom} of the source (levelOffset
// as GrTextureBltRect takes it) to pos inside the image, on the page of
// layer (flags >> 1) & 1; flags & 1 is the blit's flag.
void FrameImageListSetImage(HFrameImageList imgList, uint32_t imageIndex, const Coord2u& pos,
                            HGrTexture source, const uint32_t sourceRect[4], uint32_t levelOffset,
                            uint32_t flags);
// The image-sized rectangle of the source at sourcePos.
void FrameImageListBlitImage(HFrameImageList imgList, uint32_t imageIndex, HGrTexture source,
                             const Coord2u& sourcePos, uint32_t levelOffset, uint32_t flags);
// Another list's image of the same size, from its first layer.
void FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                             uint32_t srcIndex, uint32_t flags);
// A quad of the image over rect in a content layer (as FrameContentAddMaterial).
void FrameContentAddImage(FrameId frameId, const FrameRect& rect, HFrameImageList imgList,
                          uint32_t imageIndex, uint32_t layer, HGrModel* outModel);

// ---------------------------------------------------------------------------
// Content: what frames draw, kept as models in numbered content layers.

// Each frame keeps its content as models in FRAME_CONTENT_LAYERS layers and
// builds a layer only when it is invalid, by answering
// FRAME_MSG_BUILD_CONTENT with the operations below; adding models at any
// other time is fatal. Models are built in client coordinates (0, 0 the
// client rectangle's bottom-left). Layers 0-3 and 9 are clipped by the
// parent, 4-8 by the frame's own clip rectangle; 0 is the background, 6
// laid-out text, 7 the blinking caret. outModel may be null; the frame keeps
// the model, the caller gets a borrowed handle.

// FrameSetOpacityFade flags.
enum FRAME_FADE : uint32_t {
    FRAME_FADE_DESTROY = 0x1,     // destroy the frame when the fade ends
    FRAME_FADE_FOCUS = 0x2,       // give the frame the keyboard focus when the fade ends
    FRAME_FADE_FROM_SOURCE = 0x4, // start from the source opacity, not the current one
};

// A rectangle of one colour (ARGB); flags are the colour texture's flags.
void FrameContentAddRect(FrameId frameId, const FrameRect& rect, uint32_t color, uint32_t flags,
                         uint32_t layer, HGrModel* outModel);
// A quad of the material showing texture coordinates texPos..texPos + texSize
// (texPos at the rectangle's top-left).
void FrameContentAddMaterial(FrameId frameId, const FrameRect& rect, HGrMaterial material,
                             const Coord2f& texPos, const Coord2f& texSize, uint32_t layer,
                             HGrModel* outModel);
// The art pixels texRect ({x0, y0, x1, y1} from the art's top-left) of an
// art file of artDims (powers of two, x >= y), tinted by color (ARGB) and
// drawn with the texture operation texOp and texture flags texFlags. An
// empty rectangle adds nothing (outModel null).
void FrameContentAddArt(FrameId frameId, const FrameRect& rect, const char16_t artFilename[],
                        const Coord2u& artDims, const FrameRect& texRect, uint32_t color, uint32_t texOp,
                        uint32_t texFlags, uint32_t layer, HGrModel* outModel);
// The art as a nine-slice border: borders in frame units are also the
// border sizes in art pixels. FrameContentAddArtBorder takes a third of the
// art on every side.
void FrameContentAddArtBorderRect(FrameId frameId, const FrameRect& rect, const FrameMargins& borders,
                                  const char16_t artFilename[], const Coord2u& artDims, uint32_t texOp,
                                  uint32_t texFlags, uint32_t layer, HGrModel* outModel);
void FrameContentAddArtBorder(FrameId frameId, const FrameRect& rect, const char16_t artFilename[],
                              const Coord2u& artDims, uint32_t texOp, uint32_t texFlags, uint32_t layer,
                              HGrModel* outModel);
// The layer takes duplicates of the caller's models.
void FrameContentAddModels(FrameId frameId, uint32_t modelCount, const HGrModel models[], uint32_t layer);
void FrameInvalidateContent(FrameId frameId);
void FrameInvalidateContentFlags(FrameId frameId, uint32_t layerFlags);

// Opacity multiplies down the tree to the nearest popup or overlay; a frame
// whose opacity reaches 0 is not drawn and not hit.
void FrameSetOpacity(FrameId frameId, float opacity);
void FrameSetOpacityFade(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds,
                         uint32_t flags);
// The effective opacity: the frame's times its ancestors'.
float FrameGetOpacity(FrameId frameId);

// Closes every cached art texture; the next use of an art file loads it again.
void FrameFlushArtCache();

// ---------------------------------------------------------------------------
// The frame system's start and its steps.
//
// The frame system starts once, on the interactive event context's thread,
// with the graphics device it draws on; from then on the context's events
// drive it. Every step whose smoothed time is positive broadcasts, in this
// order: FRAME_MSG_STEP_BEGIN at the step's start; FRAME_MSG_UPDATE at its
// end, then the frame timers run; and, while the window has a usable size,
// the layout pass, FRAME_MSG_RENDER, the drawing and FRAME_MSG_RENDER_DONE.

// Starts the frame system: hands the device to the event system, registers
// the frame system's event handlers, applies the last known client size (a
// 1024 x 768 stand-in until a usable one arrives) and creates the root.
void FrameInitialize(HGrDevice device);
// Destroys every frame; nothing when the frame system is not started. The
// event handlers stay registered.
void FrameShutdown();

// Screen capture. When the working folder holds a folder named "Capture" at
// the start, the device is switched to its hidden mode at 640 x 480 and every
// drawn step writes its frame into that folder as "00000000.bmp",
// "00000001.bmp", ... A long session must not fill the disk: capture stops,
// with one log line, before a file would pass either bound of these
// settings. The defaults, 3,600 files and 1 GiB, keep about a minute of
// frames at 60 steps a second; at 640 x 480 a BMP takes 900 KiB, so the
// bytes stop BMP capture after about 1,165 files.
constexpr uint32_t FRAME_CAPTURE_DEFAULT_MAX_FILES = 3600;
constexpr uint64_t FRAME_CAPTURE_DEFAULT_MAX_BYTES = (uint64_t)1 << 30;
constexpr uint32_t FRAME_CAPTURE_WIDTH = 640;
constexpr uint32_t FRAME_CAPTURE_HEIGHT = 480;
// The bounds of the next capture session (counted from the frame system's
// start); zero restores a default.
void FrameSetCaptureLimits(uint32_t maxFiles, uint64_t maxBytes);
// The file format by the extension of the files written (".bmp" by default,
// ".jpg" for JPEG, ...); null restores ".bmp". False, and the format
// unchanged, for an extension no image writer takes.
bool FrameSetCaptureFormat(const char16_t extension[]);
// Whether capture mode is on and still writing.
bool FrameIsCapturing();

// FRAME_MSG_STEP_BEGIN: the step's time as the frames see it and as measured.
struct FrameMsgStepBegin {
    float seconds; // smoothed
    float rawSeconds;
};

// FRAME_MSG_UPDATE.
struct FrameMsgUpdate {
    float seconds; // smoothed
    float rawSeconds;
    EventStepEndRecord* stepEnd; // the frame check pair and the sleep limit of this step
};

// FRAME_MSG_RENDER: the time the drawn step animates by, at most one second.
struct FrameMsgRender {
    float seconds;
};
