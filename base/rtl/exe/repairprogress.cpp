#include "base/rtl/exe/repairprogress.h"

#include "base/os/osprogress.h"
#include "base/rtl/core/log.h"

namespace {

// The dialog's scale: progress runs from 0 to this value.
constexpr uint64_t PROGRESS_RANGE = 4096;
// A log line per whole percent at most, so that a long repair stays readable.
constexpr uint64_t PERCENT = PROGRESS_RANGE / 100;

// The archive engine calls under the file lock, one repair at a time.
bool s_open;
uint64_t s_lastShown;

// The log keeps the progress for a support desk; the dialog shows it where
// a display exists. A repair cannot stop halfway: the dialog has no Cancel.
void IShow(uint64_t shown) {
    LogPrintA(1, "Archive repair: %u of %u", (unsigned)shown, (unsigned)PROGRESS_RANGE);
    OsProgressSet(shown, PROGRESS_RANGE);
}

} // namespace

void ArchiveRepairProgressProc(uint32_t done, uint32_t total) {
    const uint64_t shown = total ? (uint64_t)done * PROGRESS_RANGE / total : PROGRESS_RANGE;
    if (done == total) {
        IShow(shown);
        if (s_open)
            OsProgressClose();
        s_open = false;
        return;
    }
    if (!s_open) {
        s_open = true;
        s_lastShown = shown;
        OsProgressOpen("Kestrune", "Repairing the game's archive...", false);
        IShow(shown);
        return;
    }
    if (shown < s_lastShown + PERCENT)
        return;
    s_lastShown = shown;
    IShow(shown);
}
