// Loading the GL driver ahead of the first device.
//
// Without a window system the game draws through EGL's software renderer,
// and readying it is the costliest part of a start: the libraries (the
// renderer's compiler among them) are mapped and relocated, the display is
// initialised, and the first context, the first shader compile and the
// first draw pay for the renderer's one-time set-up. None of that needs
// anything of the program's, so the start hands it to a thread of its own
// while it opens the archive and reads its data. The thread initialises the
// very display that SDL's off-screen driver takes (the first EGL device that
// initialises), which SDL then finds initialised; the graphics driver waits
// for that step only. The thread then makes a context of its own, compiles,
// draws and drops it, beside the device's own set-up.
//
// The load is only a head start: it reports nothing and decides nothing.
// When it fails (no EGL, no device, no context), the driver's own load meets
// the same failure and reports it as it always did. Where a window system is
// named the driver loads through it, and nothing is done ahead.
#pragma once

// Starts the load on its own thread, once per run; nothing when a window
// system is named or the load was started already.
void OsGlPreloadStart();

// Blocks until the load has initialised the display or given up on it (at
// once when no load was started). The driver calls it before it starts
// SDL's video.
void OsGlPreloadWait();

// Blocks until the load's thread has ended. The program's stop calls it, so
// that no run ends while the thread is still inside the driver, and so does
// the driver before it stops SDL's video.
void OsGlPreloadEnd();
