// The progress procedure that the disc installer passes when it copies the
// streams of a disc archive into the game archive (ExeFileCopyFiles).
//
// It reports in the log and, where a display exists, in a progress dialog
// with a Cancel button (base/os/osprogress.h), opened at the first report
// and closed with the record; the copy's thread must be the one that owns
// the dialog. The record remembers what was shown, and a cancel request
// (the dialog's, or any thread's) makes the copy stop.
#pragma once

#include <atomic>
#include <cstdint>

struct DiscCopyDialog {
    DiscCopyDialog() = default;
    ~DiscCopyDialog();
    DiscCopyDialog(const DiscCopyDialog&) = delete;
    DiscCopyDialog& operator=(const DiscCopyDialog&) = delete;

    bool m_shown = false;
    bool m_window = false; // the progress dialog is open
    uint32_t m_lastShownMs = 0;
    std::atomic<bool> m_cancel{false}; // any thread may ask the copy to stop
};

// Shows done of total as a percentage (at most 100) at most once per
// DISC_COPY_PROGRESS_MS; answers whether the copy goes on. dialog is a
// DiscCopyDialog.
constexpr uint32_t DISC_COPY_PROGRESS_MS = 500;
bool DiscCopyProgressProc(void* dialog, uint64_t done, uint64_t total);
