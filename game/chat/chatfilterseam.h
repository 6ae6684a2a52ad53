// The chat filter's seam: its lists live for the program's run, loaded on
// first use; a test that needs a run of its own forgets them first.
#pragma once

// Drops both lists and the user file's times and path, as at the start.
void IChatFilterForget();
