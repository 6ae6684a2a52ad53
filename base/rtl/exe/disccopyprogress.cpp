/*
 * Turns the copier's frequent progress calls into occasional log lines and dialog updates, and
 * passes a cancel request back through the return value.
 */
#include "base/rtl/exe/disccopyprogress.h"

#include "base/os/core/err.h"
#include "base/os/exe/exeapi.h"
#include "base/os/osprogress.h"
#include "base/rtl/core/log.h"

bool DiscCopyProgressProc(void* dialog, uint64_t done, uint64_t total) {
    ASSERT(dialog);
    DiscCopyDialog* const state = static_cast<DiscCopyDialog*>(dialog);
    const uint32_t now = ExeTimeGetMs();
    // The clock wraps: only the sign of the difference counts.
    if (!state->m_shown || (int32_t)(now - state->m_lastShownMs) >= (int32_t)DISC_COPY_PROGRESS_MS) {
        // A zero total counts as complete and is never divided by; 199 of 200 rounds down to 99.
        const uint64_t percent = !total || done >= total ? 100 : done * 100 / total;
        LogPrintA(1, "Copying from disc: %u%%", (unsigned)percent);
        // Tried once: if no dialog opens, later reports only log.
        if (!state->m_shown)
            state->m_window = OsProgressOpen("Kestrune", "Copying the game's files from the disc...", true);
        state->m_shown = true;
        state->m_lastShownMs = now;
        if (state->m_window) {
            OsProgressSet(percent, 100);
            if (OsProgressCancelled())
                state->m_cancel = true;
        }
    }
    // Checked even when no report is due, so another thread's request takes effect at the next
    // call.
    return !state->m_cancel.load();
}

DiscCopyDialog::~DiscCopyDialog() {
    if (m_window)
        OsProgressClose();
}
