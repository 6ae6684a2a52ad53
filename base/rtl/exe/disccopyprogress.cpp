#include "base/rtl/exe/disccopyprogress.h"

#include "base/os/err.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/log.h"

bool DiscCopyProgressProc(void* dialog, uint64_t done, uint64_t total) {
    ASSERT(dialog);
    DiscCopyDialog* const state = static_cast<DiscCopyDialog*>(dialog);
    const uint32_t now = ExeTimeGetMs();
    // The clock wraps: only the sign of the difference counts.
    if (!state->m_shown || (int32_t)(now - state->m_lastShownMs) >= (int32_t)DISC_COPY_PROGRESS_MS) {
        const uint64_t percent = !total || done >= total ? 100 : done * 100 / total;
        LogPrintA(1, "Copying from disc: %u%%", (unsigned)percent);
        state->m_shown = true;
        state->m_lastShownMs = now;
    }
    return !state->m_cancel.load();
}
