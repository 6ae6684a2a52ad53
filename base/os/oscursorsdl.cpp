// Image cursors through SDL's colour cursors.

#include "base/os/oscursor.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"

#include <SDL.h>
#include <cstring>

// The largest edge the window systems take for a cursor.
constexpr uint32_t OS_CURSOR_MAX_EDGE = 256;

// The cursor owns both pointers: argb is its private copy of the image, system the SDL object made
// from it. OsCursorDestroy frees them with the struct.
struct OsCursor {
    uint32_t width;
    uint32_t height;
    uint32_t hotX;
    uint32_t hotY;
    SDL_Cursor* system; // null where the window system made none
    uint32_t* argb;
};

namespace {

// Borrowed, not owned; null stands for the arrow.
HOsCursor s_shown;

SDL_Cursor* IMakeSystemCursor(HOsCursor cursor) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return nullptr;
    // The surface borrows the cursor's pixels (width * 4 bytes a row), so freeing it below leaves
    // argb alone.
    SDL_Surface* const surface =
        SDL_CreateRGBSurfaceFrom(cursor->argb, (int)cursor->width, (int)cursor->height, 32,
                                 (int)cursor->width * 4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (!surface)
        return nullptr;
    SDL_Cursor* const made = SDL_CreateColorCursor(surface, (int)cursor->hotX, (int)cursor->hotY);
    SDL_FreeSurface(surface);
    if (!made)
        LogPrintA(2, "Cursor of %u x %u not made: %s", cursor->width, cursor->height, SDL_GetError());
    return made;
}

} // namespace

HOsCursor OsCursorCreate(const uint32_t argb[], uint32_t width, uint32_t height, uint32_t hotX,
                         uint32_t hotY) {
    // The hot spot counts from 0: a cursor 32 wide takes hotX 0 to 31. The edge limit keeps the
    // copy to at most 256 * 256 * 4 = 262144 bytes and the casts to int in range.
    if (!argb || !width || !height || width > OS_CURSOR_MAX_EDGE || height > OS_CURSOR_MAX_EDGE ||
        hotX >= width || hotY >= height)
        return nullptr;
    HOsCursor const cursor = (HOsCursor)MEM_ALLOC(sizeof(OsCursor));
    cursor->width = width;
    cursor->height = height;
    cursor->hotX = hotX;
    cursor->hotY = hotY;
    cursor->argb = (uint32_t*)MEM_ALLOC((size_t)width * height * 4);
    memcpy(cursor->argb, argb, (size_t)width * height * 4);
    cursor->system = IMakeSystemCursor(cursor);
    return cursor;
}

void OsCursorDestroy(HOsCursor cursor) {
    if (!cursor)
        return;
    // Showing the arrow first clears s_shown, which would otherwise go on pointing at freed
    // memory.
    if (s_shown == cursor)
        OsCursorShow(nullptr);
    if (cursor->system)
        SDL_FreeCursor(cursor->system);
    MemFree(cursor->argb);
    MemFree(cursor);
}

void OsCursorShow(HOsCursor cursor) {
    // Recorded before the video check, so OsCursorGetShown gives the same answer with or without a
    // screen.
    s_shown = cursor;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (cursor && cursor->system)
        SDL_SetCursor(cursor->system);
    else
        SDL_SetCursor(SDL_GetDefaultCursor());
}

HOsCursor OsCursorGetShown() {
    return s_shown;
}

void OsCursorGetImage(HOsCursor cursor, const uint32_t** argb, uint32_t* width, uint32_t* height,
                      uint32_t* hotX, uint32_t* hotY) {
    // The caller gets the cursor's own buffer, which lasts until OsCursorDestroy.
    ASSERT(cursor);
    *argb = cursor->argb;
    *width = cursor->width;
    *height = cursor->height;
    *hotX = cursor->hotX;
    *hotY = cursor->hotY;
}
