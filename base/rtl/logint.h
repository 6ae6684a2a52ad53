// Internal to the log: the crash reporter's walk over the queue, which the
// log registers with the reporter at start-up.
#pragma once

// The crash reporter's visitor: called once per message, oldest first.
using ILogVisitProc = void (*)(void* param, unsigned severity, const char16_t text[]);

// Visits the notice of a gap before the oldest kept message, then every kept
// message, oldest first. Allocates nothing.
void ILogVisitQueue (ILogVisitProc visit, void* param);
