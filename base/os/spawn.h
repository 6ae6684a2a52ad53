// Starting other programs, and opening web addresses in the user's browser.
//
// Programs are found on PATH and given an argument array: no shell ever sees
// the arguments, so nothing in them is interpreted. Children whose caller
// does not wait for them are reaped by later calls here (and by
// OsSpawnReapChildren), so they do not linger as zombies.
#pragma once

// Starts argv[0] (looked up on PATH) with the arguments argv[0..], a null
// entry ending them. With pid, the caller owns the child and collects it with
// OsSpawnWait; without, it is reaped here. False, with errno set, when the
// program could not be started.
bool OsSpawn(const char* const argv[], int* pid);

// Waits for a child started with a pid; its exit code, or -1 when it did not
// exit normally or the wait failed.
int OsSpawnWait(int pid);

// Reaps the children started without a pid that have ended; with wait, waits
// for all of them first.
void OsSpawnReapChildren(bool wait);

// Opens an http or https address (8-bit, as it stands) with xdg-open. Other
// schemes, blanks, control characters and addresses longer than 2048 bytes
// are refused. True when xdg-open was started.
bool OsShellOpenUrl(const char url[]);
