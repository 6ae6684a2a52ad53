// The base of the engine's controls.
//
// Every control class names CtlDefProc as its base procedure: what a control
// does not answer itself passes down to it, and from it to the frame
// system's defaults.
#pragma once

#include "engine/frame/frapi.h"

int CtlDefProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
