// The model view's state and drawing, as the module's own tests reach them.
#pragma once

#include "engine/controls/ctlmodel.h"
#include "engine/frame/frtree.h"

#include "base/rtl/core/array.h"

// The view's instance.
struct CCtl3dModelView {
    HGrModel model = nullptr;
    HGrModel overlay = nullptr; // drawn with the model, in its place
    TArray<char16_t> filename;  // the model file last set, with its terminator
    float eye[3] = {0, -4, 1};
    float target[3] = {0, 0, 1};
    Ctl3dModelLight light = {{-1, 1, -1}, 0xFFFFFF, 1, 0x404040, 1};
    Ctl3dModelAnimation animation = {0, 0};
    HGrLightZone zone = nullptr; // made on the first drawing, with the light
    HGrLight sun = nullptr;
    bool lightDirty = true;
};

// Draws the view's model into the viewport set last, whose rectangle in
// frame units is viewport; the transforms are left as they were.
void ICtl3dModelDraw(CCtl3dModelView* view, const FrameRect& viewport);
// Closes the handles the view holds.
void ICtl3dModelRelease(CCtl3dModelView* view);
