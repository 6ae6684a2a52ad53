// Mouse cursors made from images, shown over the program's windows.
//
// A cursor keeps a copy of its image, so that what is shown can be read
// back. Where the window system cannot make image cursors (no video system,
// or a display without a pointer) the cursor still exists and showing it
// changes nothing on the screen.
#pragma once

#include <cstdint>

struct OsCursor;
using HOsCursor = OsCursor*;

// A cursor of width x height ARGB 8888 pixels (rows top first, width
// pixels a row; alpha 0 is transparent) with its hot spot inside it; null
// for an empty or oversized image or a hot spot outside it.
HOsCursor OsCursorCreate(const uint32_t argb[], uint32_t width, uint32_t height, uint32_t hotX,
                         uint32_t hotY);
// Frees a cursor; the system's arrow comes back when it was shown.
void OsCursorDestroy(HOsCursor cursor);
// Shows the cursor over every window of the program; null shows the
// system's arrow.
void OsCursorShow(HOsCursor cursor);
// The cursor shown now; null for the system's arrow.
HOsCursor OsCursorGetShown();
// The cursor's image and hot spot.
void OsCursorGetImage(HOsCursor cursor, const uint32_t** argb, uint32_t* width, uint32_t* height,
                      uint32_t* hotX, uint32_t* hotY);
