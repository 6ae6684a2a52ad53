// The drag-model control and the model view.
//
// The drag-model control draws a model of the caller's (a graphics-layer
// model built in the control's client units, such as a textured quad) in
// its content, holding its own reference; it is meant as the frame system's
// drag frame (FrameCreateDragFrame), which follows the mouse.
//
// The model view draws a 3D model into its rectangle through a perspective
// camera at a position, looking at a target point, lit by a directional
// light with a colour and factor and a second (back) colour and factor. It
// draws with FRAME_STYLE_MOUSE_NORMALIZED, so the frame system gives it its
// viewport each drawn step. The model is a graphics-layer model given by the
// caller, or one loaded from a file: the view asks the classes above it
// (CTL_3DMODEL_MSG_LOAD_MODEL) to load the file, since reading model files
// belongs to the models subsystem; unanswered, nothing is drawn. Animation
// sequences are kept for the class that plays them (CTL_3DMODEL_MSG_GET_ANIMATION).
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

// CTL_3DMODEL_MSG_SET_LIGHT.
struct Ctl3dModelLight {
    float direction[3]; // from the light; normalised by the view
    uint32_t color;     // RGB in the low 24 bits
    float factor;
    uint32_t backColor;
    float backFactor;
};

// CTL_3DMODEL_MSG_PLAY_ANIMATION and CTL_3DMODEL_MSG_GET_ANIMATION.
struct Ctl3dModelAnimation {
    uint32_t sequenceId;
    uint32_t flags;
};

// CTL_3DMODEL_MSG_LOAD_MODEL: the class that loads writes a new model
// (owned by the view from then on) into *outModel.
struct Ctl3dModelLoad {
    const char16_t* filename;
    HGrModel* outModel;
};

// The create parameter: an HGrModel (the control takes its own reference), or 0.
int CtlDragModelProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The create parameter: an HGrModel (the view takes its own reference), or 0.
int Ctl3dModelProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

FrameId Ctl3dModelCreate(FrameId parent, uint32_t childCode, uint32_t styles, HGrModel model);

void CtlDragModelSetModel(FrameId frameId, HGrModel model);

void Ctl3dModelSetCameraPos(FrameId frameId, const float position[3]);
void Ctl3dModelSetTarget(FrameId frameId, const float target[3]);
void Ctl3dModelSetLight(FrameId frameId, const float direction[3], uint32_t color, float factor,
                        uint32_t backColor, float backFactor);
void Ctl3dModelSetModel(FrameId frameId, const char16_t filename[]);
void Ctl3dModelSetGrModel(FrameId frameId, HGrModel model);
// A second model drawn with the view's model and placed as it is (a debug
// overlay of the model's class); the view takes its own reference. A new
// model or file drops it.
void Ctl3dModelSetOverlay(FrameId frameId, HGrModel overlay);
void Ctl3dModelPlayAnimation(FrameId frameId, uint32_t sequenceId, uint32_t flags);
