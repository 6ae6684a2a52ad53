// Frames: placement. Positions are queued, never applied at once: the
// layout pass places every queued frame once per drawn step, before drawing.
// Rectangles, layout items, margin placement, forms, the screen and the UI
// scale.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grtransform.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Messages of placement.

// FRAME_MSG_LAYOUT: arrange the children.
struct FrameMsgLayout {
    float clientWidth;
    float clientHeight;
    FrameRect outer; // relative to the client origin
};

// FRAME_MSG_MEASURE: the content's size within the inner size; components
// left at 0 are filled by the form and the layout items.
struct FrameMsgMeasure {
    float width;
    float height;
    FrameSize* result;
};

// FRAME_MSG_RECT_CHANGED.
struct FrameMsgRectChanged {
    float x; // outer origin relative to the parent's client origin
    float y;
    float width;
    float height;
    float parentWidth; // the parent's client size
    float parentHeight;
};

// ---------------------------------------------------------------------------
// Anchors.

enum FRAME_ANCHOR : uint32_t {
    FRAME_ANCHOR_FORM = 0x1,
    FRAME_ANCHOR_LEFT = 0x2,
    FRAME_ANCHOR_BOTTOM = 0x4,
    FRAME_ANCHOR_RIGHT = 0x8,
    FRAME_ANCHOR_TOP = 0x10,
};

// The record FrameGetPosition and FrameSetPosition exchange, as it stands.
struct FramePosition {
    uint32_t anchorFlags;
    float left;
    float bottom;
    float right;
    float top;
};

// ---------------------------------------------------------------------------
// Geometry and layout. Positions are relative to the parent's client origin.

void FrameSetRect(FrameId frameId, const FramePoint& pos, const FrameSize& size);
void FrameSetRectAnchored(FrameId frameId, const FramePoint& pos, const FrameSize& size,
                          uint32_t anchorFlags);
void FrameMove(FrameId frameId, const FramePoint& pos);
void FrameSetSize(FrameId frameId, const FrameSize& size);
void FrameSetWidth(FrameId frameId, float width);
void FrameSetHeight(FrameId frameId, float height);
void FrameSetPosition(FrameId frameId, const FramePosition& position);
void FrameGetPosition(FrameId frameId, FramePosition* position);
// Any output may be null. frameId 0 is the root, whose parent size is the screen.
void FrameGetPlacement(FrameId frameId, FramePoint* outPos, FrameSize* outSize, FrameSize* outParentSize,
                       uint32_t* outAnchorFlags);
void FrameSetMaxSize(FrameId frameId, int width, int height);
void FrameSetDefaultSize(FrameId frameId, int width, int height);
void FrameGetDefaultSize(FrameSize* outSize, FrameId frameId);
void FrameSetChildOffset(FrameId frameId, float x, float y);
void FrameMeasure(FrameSize* outSize, FrameId frameId, const FrameSize& availSize);
void FrameMeasureUnbounded(FrameSize* outSize, FrameId frameId);
void FrameGetMargins(FrameMargins* outMargins, FrameId frameId);
void FrameGetClipRect(FrameRect* outRect, FrameId frameId);
// For a frame that draws a three-dimensional view: loads the identity into
// the projection stack's current level, then, unless the frame's clip
// rectangle is empty, a perspective over it (aspect its width / height).
// fov is the diagonal angle of a 4:3 view, in radians; aspectMode names what
// the angle spans in the frame, into which it is converted (0 keeps it
// diagonal). Fatal "frameId", "fov > 0.0f", "zFar > 0.0f".
void FrameSetProjection(FrameId frameId, float fov, float zFar, EGrPerspectiveType aspectMode);
// A point in the client space of srcFrameId to that of dstFrameId (0: the root).
void FrameMapPoint(FramePoint* outPoint, FrameId srcFrameId, const FramePoint& point, FrameId dstFrameId);
// A point in -1..1 over the frame's client rectangle to its client space.
void FrameMapNormalizedPoint(FramePoint* outPoint, FrameId frameId, const FramePoint& point);
void FrameInvalidateLayout(FrameId frameId);
void FrameInvalidateSize(FrameId frameId);

// Places every frame queued since the last pass, parents before children.
void FrameLayoutPass();

// ---------------------------------------------------------------------------
// Layout items: children placed by child code against the frame's edges or
// next to the item placed before them.

enum FRAME_LAYOUT : uint32_t {
    FRAME_LAYOUT_ABOVE = 0x1,
    FRAME_LAYOUT_RIGHT_OF = 0x2,
    FRAME_LAYOUT_LEFT_OF = 0x4,
    FRAME_LAYOUT_BELOW = 0x8,
    FRAME_LAYOUT_BAND = 0x10, // widen the reference to its band first
    FRAME_LAYOUT_GAP = 0x20,  // gap of one line of text style 0
    FRAME_LAYOUT_BOTTOM = 0x40,
    FRAME_LAYOUT_CENTER = 0x80,
    FRAME_LAYOUT_LEFT = 0x100,
    FRAME_LAYOUT_RIGHT = 0x200,
    FRAME_LAYOUT_TOP = 0x400,
    FRAME_LAYOUT_ABSOLUTE = 0x800,
    FRAME_LAYOUT_FILL_WIDTH = 0x10000,
    FRAME_LAYOUT_FILL_HEIGHT = 0x20000,
    FRAME_LAYOUT_MEASURE_NO_HEIGHT = 0x40000,
    FRAME_LAYOUT_MEASURE_NO_WIDTH = 0x80000,
    FRAME_LAYOUT_SAME_SIZE = 0x100000,
    FRAME_LAYOUT_AT_MOST_REF = 0x200000,
    FRAME_LAYOUT_AT_LEAST_REF = 0x400000,
    FRAME_LAYOUT_SKIP_HIDDEN = 0x4000000,
};

// siblingKey: the child code of the reference item, or this for the item added just before.
constexpr uint32_t FRAME_LAYOUT_PREVIOUS = 0xFFFFFFFF;

void FrameLayoutAdd(FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t siblingKey);

// ---------------------------------------------------------------------------
// Margin placement: children docked against the edges of a shrinking
// rectangle of the parent's client area.

enum FRAME_MARGIN : uint32_t {
    FRAME_MARGIN_BOTTOM = 0x1,
    FRAME_MARGIN_CENTER = 0x2,
    FRAME_MARGIN_LEFT = 0x4,
    FRAME_MARGIN_RIGHT = 0x8,
    FRAME_MARGIN_TOP = 0x10,
    FRAME_MARGIN_FILL_WIDTH = 0x20,
    FRAME_MARGIN_FILL_HEIGHT = 0x40,
    FRAME_MARGIN_CONSUME_X = 0x80,
    FRAME_MARGIN_CONSUME_Y = 0x100,
};

constexpr uint32_t FRAME_MARGIN_EDGES =
    FRAME_MARGIN_BOTTOM | FRAME_MARGIN_LEFT | FRAME_MARGIN_RIGHT | FRAME_MARGIN_TOP;

struct FrameMarginsParams {
    enum : uint32_t {
        INPUT_WIDTH = 0x1,
        INPUT_WIDTH_MAX = 0x2,
        INPUT_WIDTH_MIN = 0x4,
        INPUT_HEIGHT = 0x8,
        INPUT_HEIGHT_MAX = 0x10,
        INPUT_HEIGHT_MIN = 0x20,
        INPUT_ILLEGAL_BIT_FIRST = 0x40,
    };
    uint32_t inputMask;
    float width;
    float height;
    FramePoint outPos; // written by every call
    FrameSize outSize;
};

void FramePlaceInMargins(FrameId frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params);
// The same rules without moving anything: adds the space taken to occupiedDims.
void FrameMarginsPlace(FrameId frameId, uint32_t flags, FrameRect* margins, FrameSize* occupiedDims,
                       FrameMarginsParams* params);
void FrameMarginsCompute(FrameId frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params,
                         bool place);
void FrameMarginsShrink(float distance, uint32_t marginsFlags, FrameRect* margins);
void FrameMarginsAddOccupied(float distance, uint32_t marginsFlags, FrameRect* margins,
                             FrameSize* occupiedDims);

// ---------------------------------------------------------------------------
// Screen and pixels.

// The UI scale and screen size for a window of width x height pixels;
// broadcasts FRAME_MSG_SCREEN_SIZE when the window's size in pixels or the
// frame space it maps to changed.
void FrameComputeScreenSize(uint32_t width, uint32_t height);
void FrameGetScreenSize(FrameSize* outSize);
// Frame units per pixel.
float FrameGetPixelSize();
float FrameSnapToPixel(float value);
void FrameSnapPointToPixel(FramePoint* dst, const FramePoint& src);
void FrameSnapRectToPixel(FrameRect* dst, const FrameRect& src);

// The UI scale step: the step last set (FrameIsUiScaleAuto is always false).
// Setting it re-computes the frame space and places the whole tree again.
void FrameSetUiScale(int step);
int FrameGetUiScale();
bool FrameIsUiScaleAuto();

// ---------------------------------------------------------------------------
// Forms: the layout of a dialog described once, as a default size and per
// control a rectangle in a reference layout of that size with anchor
// letters. A form bound to a frame places the children it names, by control
// name (form files) or by child code (forms registered from code).

enum FRAME_FORM_ANCHOR : uint32_t {
    FRAME_FORM_ANCHOR_BOTTOM = 0x1,  // B
    FRAME_FORM_ANCHOR_LEFT = 0x2,    // L
    FRAME_FORM_ANCHOR_RIGHT = 0x4,   // R
    FRAME_FORM_ANCHOR_TOP = 0x8,     // T
    FRAME_FORM_ANCHOR_SCREEN = 0x10, // S: relative to the screen, not the parent
};

// A control of a form registered from code; the low 16 bits of each
// position and size word are kept.
struct FrameFormControl {
    uint32_t childCode;
    int32_t x; // of the top-left corner, y measured downward from the top
    int32_t y;
    uint32_t width; // 0 leaves the size to measurement
    uint32_t height;
    uint32_t anchorFlags;  // FRAME_FORM_ANCHOR_*
    uint32_t defaultWidth; // the smallest size the layout pass gives the control
    uint32_t defaultHeight;
};

// Adds every form of a form file (a profile: one section per form, DefSize
// and one key per control). A file that cannot be read is logged and adds
// nothing; so are forms and control keys whose names hash like ones already
// known, each skipped.
void FrameLoadForms(const char16_t filename[]);

// Registers the form unless one of that name exists, then binds it to the
// frame (0: the root) either way.
void FrameRegisterForm(FrameId frameId, const char16_t formName[], uint32_t defaultWidth,
                       uint32_t defaultHeight, uint32_t formControlCount,
                       const FrameFormControl formControls[]);
// Binds the form to the frame (0: the root): each child the form names is
// placed by its control from the next layout pass on. Children created later
// are bound by the next binding. A name of no form changes nothing.
void FrameSetForm(FrameId frameId, const char16_t formName[]);
