// The progress procedure that the game archive's loader passes when it opens
// the archive: the archive engine calls it only while it checks and repairs
// a damaged archive.
//
// For now it reports in the log; the progress dialog replaces that once the
// application shell can show one.
#pragma once

#include <cstdint>

// Shows done of total; the report opens on the first call and closes when
// done reaches total.
void ArchiveRepairProgressProc(uint32_t done, uint32_t total);
