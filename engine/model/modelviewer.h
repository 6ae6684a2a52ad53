// The model viewer: the controls' model view whose model files the model
// system loads.
//
// The controls' model view (Ctl3dModelProc) draws a graphics-layer model and
// leaves the reading of model files to the classes above it. The viewer is
// that class for model files: Ctl3dModelSetModel on a viewer creates a model
// instance of the file (ModelCreate, so a file that cannot be loaded shows
// the placeholder) and hands its graphics model to the view to draw. The
// instance stays the viewer's until another file is set or the frame goes.
// Keys on the focused viewer: Space plays the next sequence, O shows the
// next debug overlay kind of the model (ModelSetEffectModel).
#pragma once

#include "engine/frame/frtree.h"
#include "engine/model/model.h"

#include <cstdint>

int ModelViewerProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A viewer without a model; Ctl3dModelSetModel names its file.
FrameId ModelViewerCreate(FrameId parent, uint32_t childCode, uint32_t styles);

// The model instance the viewer shows, or null; the viewer keeps it.
HModel ModelViewerGetModel(FrameId frameId);
