// The progress procedure that the disc installer passes when it copies the
// streams of a disc archive into the game archive (ExeFileCopyFiles).
//
// For now it reports in the log; the install dialog replaces that once the
// application shell can show one. The dialog record stands in for it: it
// remembers what was shown, and a cancel request makes the copy stop.
#pragma once

#include <atomic>
#include <cstdint>

struct DiscCopyDialog {
    bool m_shown = false;
    uint32_t m_lastShownMs = 0;
    std::atomic<bool> m_cancel{false}; // any thread may ask the copy to stop
};

// Shows done of total as a percentage (at most 100) at most once per
// DISC_COPY_PROGRESS_MS; answers whether the copy goes on. dialog is a
// DiscCopyDialog.
constexpr uint32_t DISC_COPY_PROGRESS_MS = 500;
bool DiscCopyProgressProc(void* dialog, uint64_t done, uint64_t total);
