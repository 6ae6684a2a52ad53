// Internal to the log: the crash reporter's walk over the queue, which the
// log registers with the reporter at start-up.
#pragma once

#include "base/os/errdump/errdump.h"

// Visits the notice of a gap before the oldest kept message, then every kept
// message, oldest first. Allocates nothing.
void ILogVisitQueue(ErrLogVisitProc visit, void* param);
