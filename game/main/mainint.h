// What the program's start, init, quit and stop share.
//
// The first thread runs IMainStart, then the executive until the shutdown
// event is set, then IMainStop; IMainInitGame is the interactive context's
// init handler, on a worker. Each step of these routines writes one log line
// ("Start: ...", "Init: ...", "Quit: ...", "Stop: ..."), so that the order
// of a run can be read from its log.
#pragma once

#include "engine/event/evtapi.h"

#include <cstdint>

// The crash dialog's texts and the install texts, before anything else.
void IMainSetTexts();

// The start routine: true when the interactive context was created and the
// run goes on; false when the program ends at once (see IMainModeRan).
bool IMainStart();
// The stop routine, after the run (or a start that ended early).
void IMainStop();
// Whether the start ran a mode (help, install, uninstall, diagnostic) in
// place of the game: the run's exit code is then that mode's.
bool IMainModeRan();

// The game's init handler: the first event of the interactive context.
void IMainInitGame(const EventHdr& hdr, const void* payload);

// Caps the frame rate as "-fps" says, else as the preference says; on the
// interactive context's thread. The cap (0: none).
uint32_t IMainApplyFrameRateLimit();
// Hands the text system its tables (the string files of the archive, the
// enciphered strings and their key) and the first thread's language: on the
// first thread once the archive is open, so that the patch's window can
// show texts of the string files.
void IMainSetTextTables();

// Takes the password from the environment (never the command line) for the
// start record's login; true when one was given.
bool IMainTakePassword();

// The run's exit code, set from any thread.
void IMainSetExitCode(int code);
int IMainGetExitCode();

// A message on standard error ("Kestrune: ..."), and the same in the log.
void IMainPrintError(const char16_t text[]);
void IMainReportError(const char16_t text[]);
