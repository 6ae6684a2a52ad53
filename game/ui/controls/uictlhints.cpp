// The hint popup frame and the separator line.

#include "game/ui/controls/uictlhints.h"
#include "game/ui/controls/uictlint.h"

#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/gr/grtransform.h"
#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"

namespace {

// ---------------------------------------------------------------------------
// The hint frame. Its border is drawn in layer 1, its close button in layer
// 2, over the border.

constexpr uint32_t HINT_LAYER_BORDER = 1;
// Layer numbers are also bit positions in the invalid layer mask: layer 1 is tested as 2 and layer
// 2 as 4.
constexpr uint32_t HINT_LAYER_CLOSE = 2;

// The close button's square, 16 units, inset from the outer upper right
// corner.
constexpr float CLOSE_RIGHT = 2;
// Measured from the right and top edges: 18 - 2 and 26 - 10 both give the 16 units of the close
// image. HintBuild and HintHitTest share these values, so the drawn and the clickable square
// agree.
constexpr float CLOSE_LEFT = 18;
constexpr float CLOSE_TOP = 10;
constexpr float CLOSE_BOTTOM = 26;

constexpr FrameMargins HINT_MARGINS = {10, 12, 10, 12};
// Equal to CLOSE_BOTTOM, so the content of a closable hint starts below the button. Move the two
// together.
constexpr float HINT_CLOSABLE_TOP = 26;

// The close strips hold two images: at rest, and pressed or under the mouse.
constexpr uint32_t CLOSE_TEX_FLAGS = 18;
// Image 0 is the one at rest and image 1 the lit one; two images of 16 by 16 fill the 32 by 16
// strip.
constexpr uint32_t CLOSE_IMAGES = 2;

struct HintLook {
    FileId border;
    FileId closeArt;
    // Points to the list's variable instead of holding the handle, because the lists are made only
    // at class initialisation, after these looks are set up.
    HFrameImageList* closeList;
};

HFrameImageList s_closeStandardImgList;
HFrameImageList s_closeWarningImgList;
HFrameImageList s_closeThirdImgList;

const HintLook HINT_STANDARD = {151817, 151818, &s_closeStandardImgList};
const HintLook HINT_WARNING = {151819, 151820, &s_closeWarningImgList};
// Uses the same close art as the warning look but has a list of its own, so HintClassExit closes
// each handle once.
const HintLook HINT_THIRD = {344369, 151820, &s_closeThirdImgList};

// When both flags are set, the warning look wins.
const HintLook& HintLookOf(uint32_t flags) {
    if (flags & UI_CTL_HINT_FLAG_WARNING)
        return HINT_WARNING;
    if (flags & UI_CTL_HINT_FLAG_THIRD)
        return HINT_THIRD;
    return HINT_STANDARD;
}

bool Closable(const FrameMsgHdr& hdr) {
    return (hdr.classData & UI_CTL_HINT_FLAG_CLOSABLE) != 0;
}

HFrameImageList CloseListFromArt(FileId fileId) {
    const IUiArtName art(fileId);
    return FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, UI_ART_BLEND, CLOSE_TEX_FLAGS, {16, 16}, {32, 16},
                                       art.path, CLOSE_IMAGES);
}

void HintClassInit() {
    ASSERTMSG(!s_closeStandardImgList, "!s_closeStandardImgList");
    ASSERTMSG(!s_closeWarningImgList, "!s_closeWarningImgList");
    s_closeStandardImgList = CloseListFromArt(HINT_STANDARD.closeArt);
    s_closeWarningImgList = CloseListFromArt(HINT_WARNING.closeArt);
    s_closeThirdImgList = CloseListFromArt(HINT_THIRD.closeArt);
}

// Each variable is reset to null after closing, which lets the class be initialised again, as
// HintClassInit asserts on handles left over.
void HintClassExit() {
    for (HFrameImageList* list : {&s_closeStandardImgList, &s_closeWarningImgList, &s_closeThirdImgList}) {
        if (*list)
            HandleClose((HHandle)*list);
        *list = nullptr;
    }
}

// Rebuilds only the layers marked invalid, so a change of the close button's light leaves the
// border as it is. Everything is placed by the outer rectangle, as border and button lie outside
// the content.
void HintBuild(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build) {
    const HintLook& look = HintLookOf(hdr.classData);
    const FrameRect& outer = build.outer;
    if (build.invalidLayers & (1u << HINT_LAYER_BORDER))
        IUiArtBorder(hdr.frameId, outer, look.border, {32, 32}, UI_ART_BLEND, HINT_LAYER_BORDER, nullptr);
    if (Closable(hdr) && (build.invalidLayers & (1u << HINT_LAYER_CLOSE))) {
        // Index 1 is drawn while the button is pressed or under the mouse, index 0 otherwise.
        const bool lit = build.clickElement == FRAME_NC_CLOSE || build.trackElement == FRAME_NC_CLOSE;
        const FrameRect box = {outer.x1 - CLOSE_LEFT, outer.y1 - CLOSE_BOTTOM, outer.x1 - CLOSE_RIGHT,
                               outer.y1 - CLOSE_TOP};
        IUiArtImage(hdr.frameId, box, *look.closeList, look.closeArt, lit ? 1 : 0, HINT_LAYER_CLOSE, nullptr);
    }
}

void HintMargins(const FrameMsgHdr& hdr, FrameMargins* margins) {
    ASSERT(margins);
    *margins = HINT_MARGINS;
    if (Closable(hdr))
        margins->top = HINT_CLOSABLE_TOP;
}

// The close button's square, in outer coordinates that grow upwards.
void HintHitTest(const FrameMsgHdr& hdr, const FrameMsgHitTest& test) {
    ASSERT(test.result);
    const float x = test.x;
    const float y = test.y;
    const float w = test.width;
    const float h = test.height;
    // In a hint of 200 by 100 this accepts x from 182 to just under 198 and y from 74 to just
    // under 90. Anywhere else the result is left as it came.
    if (Closable(hdr) && x >= w - CLOSE_LEFT && x < w - CLOSE_RIGHT && y >= h - CLOSE_BOTTOM &&
        y < h - CLOSE_TOP)
        *test.result = FRAME_NC_CLOSE;
}

// ---------------------------------------------------------------------------
// The separator line, drawn in the background layer.

constexpr FileId SEPARATOR_THICK_ART = 294789;
constexpr FileId SEPARATOR_THIN_ART = 143760;
constexpr FileId SEPARATOR_THIN_OTHER_ART = 329728;
// The thick line's ends are slices of the art that stay unstretched; they
// reach past the line's ends.
constexpr FrameMargins SEPARATOR_THICK_ENDS = {5, 0, 5, 0};
// Added along the line's length before any turning. A horizontal line from 10 to 40 is drawn from
// 3 to 48; a vertical one reaches 7 below its lower y and 8 above its upper y.
constexpr float SEPARATOR_THICK_REACH_LEFT = 7;
constexpr float SEPARATOR_THICK_REACH_RIGHT = 8;

bool Vertical(const FrameMsgHdr& hdr) {
    return (hdr.styles & UI_CTL_SEPARATOR_STYLE_VERTICAL) != 0;
}

bool Thick(const FrameMsgHdr& hdr) {
    return (hdr.styles & UI_CTL_SEPARATOR_STYLE_THICK) != 0;
}

// Turns the model a quarter turn so that a line built horizontally over
// {x0, y0, x0 + height, y0 + width} covers {x0, y0, x0 + width, y0 + height}:
// (x, y) goes to (x0 + y0 + width - y, y0 - x0 + x).
void TurnUpright(HGrModel model, const FrameRect& client) {
    // For the client {10, 20, 12, 50} the width is 2 and the line was built over {10, 20, 40, 22}.
    // The turn takes (10, 20) to (12, 20) and (40, 22) to (10, 50), which are corners of the
    // client.
    const float w = client.x1 - client.x0;
    const float row0[4] = {0, -1, 0, client.x0 + client.y0 + w};
    const float row1[4] = {1, 0, 0, client.y0 - client.x0};
    const float row2[4] = {0, 0, 1, 0};
    // The turn is made on a pushed matrix and popped again, so the world transform of the other
    // drawing is unchanged.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    // Must come before the pop, while the turned matrix is still the current one.
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Both directions use the same horizontal art. A vertical line is built with width and height
// exchanged and then turned upright, so there is no separate vertical drawing.
void SeparatorDraw(const FrameMsgHdr& hdr, const FrameRect& rect) {
    ASSERT(MathRectIsValid(rect));
    FrameRect r = rect;
    if (Vertical(hdr))
        r = {rect.x0, rect.y0, rect.x0 + (rect.y1 - rect.y0), rect.y0 + (rect.x1 - rect.x0)};
    // Stays null if no model is added, in which case there is nothing to turn.
    HGrModel model = nullptr;
    if (Thick(hdr)) {
        const IUiArtName art(SEPARATOR_THICK_ART);
        FrameContentAddArtBorderRect(
            hdr.frameId, {r.x0 - SEPARATOR_THICK_REACH_LEFT, r.y0, r.x1 + SEPARATOR_THICK_REACH_RIGHT, r.y1},
            SEPARATOR_THICK_ENDS, art.path, {32, 16}, UI_ART_BLEND, 0, 0, &model);
    } else {
        const FileId fileId =
            (hdr.styles & UI_CTL_SEPARATOR_STYLE_OTHER_ART) ? SEPARATOR_THIN_OTHER_ART : SEPARATOR_THIN_ART;
        const IUiArtName art(fileId);
        FrameContentAddArt(hdr.frameId, r, art.path, {32, 4}, {0, 0, 32, 1}, 0xFFFFFFFFu, UI_ART_BLEND, 0, 0,
                           &model);
    }
    if (model && Vertical(hdr))
        TurnUpright(model, rect);
}

// Thin lines keep their clearance inside the frame: with the one pixel line, a vertical separator
// takes 3 + 1 + 3 = 7 pixels across and a horizontal one 3 + 1 + 4 = 8. The thick line has no
// margins.
void SeparatorMargins(const FrameMsgHdr& hdr, FrameMargins* margins) {
    ASSERT(margins);
    const float p = FrameGetPixelSize();
    if (Thick(hdr))
        *margins = {0, 0, 0, 0};
    else if (Vertical(hdr))
        *margins = {3 * p, 0, 3 * p, 0};
    else
        *margins = {0, 3 * p, 0, 4 * p};
}

// Sets only the size across the line; the length is left as it came in the result.
void SeparatorMeasure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure) {
    ASSERT(measure.result);
    const float p = FrameGetPixelSize();
    const float thickness = Thick(hdr) ? 12 * p : p;
    if (Vertical(hdr))
        measure.result->width = thickness;
    else
        measure.result->height = thickness;
}

} // namespace

int UiCtlHintProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_INIT:
        HintClassInit();
        break;
    case FRAME_MSG_CLASS_EXIT:
        HintClassExit();
        break;
    case FRAME_MSG_BUILD_CONTENT:
        HintBuild(hdr, *static_cast<const FrameMsgBuildContent*>(msg));
        break;
    case FRAME_MSG_MARGINS:
        HintMargins(hdr, static_cast<FrameMargins*>(reply));
        // Returns without the default procedure, so these margins are the whole answer.
        return 1;
    case FRAME_MSG_HITTEST_NONCLIENT:
        HintHitTest(hdr, *static_cast<const FrameMsgHitTest*>(msg));
        return 1;
    case FRAME_MSG_NONCLIENT_STATE:
        // Only the close button's layer is invalidated, and only when the close element's own
        // state changed.
        if (static_cast<const FrameMsgNonClientState*>(msg)->changed & (1u << FRAME_NC_CLOSE))
            FrameInvalidateContentFlags(hdr.frameId, 1u << HINT_LAYER_CLOSE);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlSeparatorProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
        return 1;
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        // Bit 0 is the background layer, the only one the line is drawn in. Builds that do not
        // include it go to the default procedure.
        if (!(build.invalidLayers & 1))
            return FrameDefProc(hdr, msg, reply);
        SeparatorDraw(hdr, build.client);
        return 1;
    }
    case FRAME_MSG_MARGINS:
        SeparatorMargins(hdr, static_cast<FrameMargins*>(reply));
        return 1;
    case FRAME_MSG_MEASURE:
        SeparatorMeasure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}
