// The system clipboard through SDL.
//
// SDL keeps the clipboard with its video subsystem, which the window layer
// starts; before it runs (and after it stops) there is no clipboard to open.

#include "base/os/osclipboard.h"

#include "base/os/osutfint.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <SDL.h>

namespace {

bool IOsClipboardSdlGetText(char16_t dst[], unsigned dstChars) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText())
        return false;
    char* const utf8 = SDL_GetClipboardText();
    if (!utf8)
        return false;
    IOsUtf8ToUtf16(dst, dstChars, utf8);
    SDL_free(utf8);
    return true;
}

void IOsClipboardSdlSetText(const char16_t text[]) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(text));
    IOsUtf16ToUtf8(utf8.Data(), utf8.Count(), text);
    SDL_SetClipboardText(utf8.Data());
}

const OsClipboardBackEnd s_sdlBackEnd = {IOsClipboardSdlGetText, IOsClipboardSdlSetText};

} // namespace

const OsClipboardBackEnd* OsClipboardSystemBackEnd() {
    return &s_sdlBackEnd;
}
