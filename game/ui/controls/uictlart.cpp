// The controls' art sheets, drawn by file id.

#include "game/ui/controls/uictlint.h"

#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

namespace {

// The one observer of art calls, shared by every control; it stays null until IUiArtSetSpy is
// given one, and Tell tests for that. The art functions call Tell before they add content, so the
// spy hears of a request even if no model comes of it.
IUiArtSpy s_spy;

void Tell(FrameId frameId, FileId fileId, uint32_t image, const FrameRect& rect, uint32_t layer) {
    if (s_spy)
        s_spy({frameId, fileId, image, rect, layer});
}

} // namespace

// Replaces the previous spy; an empty one stops the reports.
void IUiArtSetSpy(IUiArtSpy spy) {
    s_spy = spy;
}

void IUiArtBorder(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims,
                  uint32_t texOp, uint32_t layer, HGrModel* outModel) {
    Tell(frameId, fileId, UI_ART_WHOLE, rect, layer);
    const IUiArtName name(fileId);
    FrameContentAddArtBorder(frameId, rect, name.path, artDims, texOp, 0, layer, outModel);
}

void IUiArtBorderFlipped(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims,
                         uint32_t texOp, uint32_t layer, HGrModel* outModel) {
    // The spy gets y0 and y1 swapped, which is how it can tell a flipped border from an upright
    // one; the content itself is built from the upright rect.
    Tell(frameId, fileId, UI_ART_WHOLE, {rect.x0, rect.y1, rect.x1, rect.y0}, layer);
    // The border is built upright and mirrored by its model's transform: a
    // content rectangle must not run downwards.
    HGrModel model = nullptr;
    const IUiArtName name(fileId);
    FrameContentAddArtBorder(frameId, rect, name.path, artDims, texOp, 0, layer, &model);
    // Handed out before the null test, so the caller's pointer is written, with null, when no
    // model was made.
    if (outModel)
        *outModel = model;
    if (!model)
        return;
    const float row0[4] = {1, 0, 0, 0};
    // Maps y to y0 + y1 - y, a mirror about the rectangle's middle: with y0 = 10 and y1 = 30, an
    // edge at 10 goes to 30 and one at 30 to 10, so the border stays in its place.
    const float row1[4] = {0, -1, 0, rect.y0 + rect.y1};
    const float row2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiply(GR_TRANSFORM_WORLD, row0, row1, row2);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void IUiArtBorderRect(FrameId frameId, const FrameRect& rect, const FrameMargins& borders, FileId fileId,
                      const Coord2u& artDims, uint32_t texOp, uint32_t layer, HGrModel* outModel) {
    Tell(frameId, fileId, UI_ART_WHOLE, rect, layer);
    const IUiArtName name(fileId);
    FrameContentAddArtBorderRect(frameId, rect, borders, name.path, artDims, texOp, 0, layer, outModel);
}

void IUiArtQuad(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims, uint32_t texOp,
                uint32_t layer, HGrModel* outModel) {
    Tell(frameId, fileId, UI_ART_WHOLE, rect, layer);
    const IUiArtName name(fileId);
    const FrameRect texRect = {0, 0, (float)artDims.x, (float)artDims.y};
    FrameContentAddArt(frameId, rect, name.path, artDims, texRect, 0xFFFFFFFFu, texOp, 0, layer, outModel);
}

void IUiArtPart(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims,
                const FrameRect& texRect, uint32_t texOp, uint32_t texFlags, uint32_t layer,
                HGrModel* outModel) {
    // A part is reported as the whole art too; texRect does not reach the spy.
    Tell(frameId, fileId, UI_ART_WHOLE, rect, layer);
    const IUiArtName name(fileId);
    FrameContentAddArt(frameId, rect, name.path, artDims, texRect, 0xFFFFFFFFu, texOp, texFlags, layer,
                       outModel);
}

void IUiArtImage(FrameId frameId, const FrameRect& rect, HFrameImageList list, FileId fileId, uint32_t index,
                 uint32_t layer, HGrModel* outModel) {
    // Here fileId serves the spy alone: the pixels come from the list, and index takes the place
    // of UI_ART_WHOLE.
    Tell(frameId, fileId, index, rect, layer);
    FrameContentAddImage(frameId, rect, list, index, layer, outModel);
}
