// The progress dialog of the long steps that run before the game's window
// exists (an archive repair, a copy from a disc): a plain window with a line
// of text, a bar, the percentage and, when the step can stop, a Cancel
// button (Escape and the close box cancel too).
//
// It is shown only where a display can be reached; without one nothing is
// opened and the caller's own log lines are all that is seen of it. One
// dialog at a time, used by the thread that opened it; each call runs the
// window's pending messages, so the dialog stays alive during the step.
#pragma once

#include "base/os/oswindow.h"

#include <cstdint>

// The dialog's client area and its Cancel button, in client pixels.
constexpr unsigned OS_PROGRESS_WIDTH = 360;
constexpr unsigned OS_PROGRESS_HEIGHT = 112;
constexpr OsWindowRect OS_PROGRESS_CANCEL = {270, 76, 350, 102};

// Opens the dialog (title and text in UTF-8) at 0; a dialog already open is
// closed first. True when a window is shown.
bool OsProgressOpen(const char title[], const char text[], bool cancellable);
// Shows done of range (done above range as range). Nothing when no dialog
// is open.
void OsProgressSet(uint64_t done, uint64_t range);
// Replaces the line of text (UTF-8), as a step moves from one stage to the
// next or meets a failure. Nothing when no dialog is open.
void OsProgressSetText(const char text[]);
// The line of text shown, or empty when no dialog is open.
const char* OsProgressGetText();
// Whether the user asked the step to stop since the dialog opened.
bool OsProgressCancelled();
// The window of the open dialog, or 0.
HOsWindow OsProgressGetWindow();
// The shown percentage, 0 to 100.
unsigned OsProgressGetPercent();
void OsProgressClose();
