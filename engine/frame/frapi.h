// Frames: the tree that every piece of user interface is built from.
//
// The frame system's whole interface, by concern: the tree and its messages
// (frtree.h), placement (frlayout.h), drawing and content (frdraw.h), input
// (frinput.h) and text (frtext.h). Code that uses one or two of them includes
// those; this header is for the frame system itself and its tests.
#pragma once

#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"
