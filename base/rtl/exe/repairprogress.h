// The progress procedure that the game archive's loader passes when it opens
// the archive: the archive engine calls it only while it checks and repairs
// a damaged archive.
//
// It reports in the log and, where a display exists, in a progress dialog
// (base/os/osprogress.h) on the thread that opens the archive.
#pragma once

#include <cstdint>

// Shows done of total; the dialog opens on the first call and closes when
// done reaches total.
void ArchiveRepairProgressProc(uint32_t done, uint32_t total);
