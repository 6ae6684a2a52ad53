// The controls' art sheets, drawn by file id.

#include "game/ui/controls/uictlint.h"

namespace {

IUiArtSpy s_spy;

void Tell(FrameId frameId, FileId fileId, uint32_t image, const FrameRect& rect, uint32_t layer) {
    if (s_spy)
        s_spy({frameId, fileId, image, rect, layer});
}

} // namespace

void IUiArtSetSpy(IUiArtSpy spy) {
    s_spy = spy;
}

void IUiArtBorder(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims,
                  uint32_t texOp, uint32_t layer, HGrModel* outModel) {
    Tell(frameId, fileId, UI_ART_WHOLE, rect, layer);
    const IUiArtName name(fileId);
    FrameContentAddArtBorder(frameId, rect, name.path, artDims, texOp, 0, layer, outModel);
}

void IUiArtQuad(FrameId frameId, const FrameRect& rect, FileId fileId, const Coord2u& artDims, uint32_t texOp,
                uint32_t layer, HGrModel* outModel) {
    Tell(frameId, fileId, UI_ART_WHOLE, rect, layer);
    const IUiArtName name(fileId);
    const FrameRect texRect = {0, 0, (float)artDims.x, (float)artDims.y};
    FrameContentAddArt(frameId, rect, name.path, artDims, texRect, 0xFFFFFFFFu, texOp, 0, layer, outModel);
}

void IUiArtImage(FrameId frameId, const FrameRect& rect, HFrameImageList list, FileId fileId, uint32_t index,
                 uint32_t layer, HGrModel* outModel) {
    Tell(frameId, fileId, index, rect, layer);
    FrameContentAddImage(frameId, rect, list, index, layer, outModel);
}
