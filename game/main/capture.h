// The frame capture: a diagnostic the program keeps. With the option
// "-capture <file>" the first frame the game presents is read back through
// the graphics device and written to <file> in the image file format its
// extension names (".bmp": a 24-bit BMP, ".jpg", ".tga", ...); the game runs
// on. It shows what a machine draws where nobody can look at its screen
// (off screen, or a player's machine with a misbehaving driver). A replayed
// run (-playback) is captured at its end instead: its last presented frame
// is what the player saw when the record stopped, the state a replay is
// made to show.
#pragma once

// Captures the first frame presented on the default device after this
// call; from the interactive context's thread. The path is copied.
void CaptureFirstFrame(const char16_t path[]);

// Captures the last frame presented on the default device, when the run
// ends; from the interactive context's thread. The path is copied.
void CaptureLastFrame(const char16_t path[]);
