// Message boxes through SDL.

#include "base/os/osmsgbox.h"
#include "base/os/osseam.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"

#include <SDL.h>

namespace {

unsigned ISdlMessageBox(HOsWindow owner, const char text[], const char caption[], uint32_t flags) {
    // Return answers the first button and Escape the last, as the system's
    // boxes do.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, (int)OS_MSGBOX_ANSWER_OK, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, (int)OS_MSGBOX_ANSWER_CANCEL, "Cancel"},
    };
    const bool withCancel = (flags & OS_MSGBOX_OK_CANCEL) != 0;
    SDL_MessageBoxData box = {};
    box.flags = (flags & OS_MSGBOX_ERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // An owner of 0 matches no SDL window, so the lookup gives null and the box has no parent.
    box.window = SDL_GetWindowFromID(owner);
    box.title = caption;
    box.message = text;
    // The count alone hides Cancel: buttons always holds both entries, so OK must stay first for a
    // count of 1 to show it.
    box.numbuttons = withCancel ? 2 : 1;
    box.buttons = buttons;
    int answer = 0;
    if (SDL_ShowMessageBox(&box, &answer)) {
        LogPrintA(2, "No message box (%s): %s: %s", SDL_GetError(), caption, text);
        return OS_MSGBOX_ANSWER_NONE;
    }
    // The close box answers -1: the box was dismissed.
    if (answer < 0)
        return withCancel ? OS_MSGBOX_ANSWER_CANCEL : OS_MSGBOX_ANSWER_OK;
    // The button ids are the OS_MSGBOX_ANSWER values themselves, so the id SDL reports needs no
    // translation.
    return (unsigned)answer;
}

// Never null, since IOsMessageBoxSetProc turns null into ISdlMessageBox; OsMessageBox relies on
// that and calls it unchecked.
IOsMessageBoxProc s_proc = ISdlMessageBox;

} // namespace

unsigned OsMessageBox(HOsWindow owner, const char text[], const char caption[], uint32_t flags) {
    ASSERT(text);
    ASSERT(caption);
    return s_proc(owner, text, caption, flags);
}

void IOsMessageBoxSetProc(IOsMessageBoxProc proc) {
    s_proc = proc ? proc : ISdlMessageBox;
}
