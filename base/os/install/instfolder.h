// Choosing and checking the install folder.
//
// Before the program installs itself it proposes an install folder, lets the
// user type another into a small dialog, and checks that the chosen folder
// can be created and written and has room for the game. The texts are the
// install texts (instr.h), which must be set first.
//
// The proposal (InstallGetDefaultFolder), first that applies:
//   1. the folder of the recorded install ("Path"), even when it is gone;
//   2. the running program's own folder, unless the program is the setup
//      program ("KsSetup" or "KsSetupFull");
//   3. the first of these, joined with the localised product name, in which
//      a folder and a file can be made (what the trial made is removed):
//        the system's programs folder  ->  $XDG_DATA_HOME/games
//                                          (~/.local/share/games)
//        the user's documents folder   ->  $XDG_DOCUMENTS_DIR (~/Documents)
//        the programs folder recorded
//        in the system's settings      ->  $XDG_DATA_HOME (~/.local/share)
//   4. the home folder joined with the product name (~/Kestrune).
// The program never asks for more rights than the user has: a folder that
// the user cannot write is refused, and the message asks for another.
#pragma once

#include "base/os/oswindow.h"

#include <cstdint>

// The free space an install needs, in MB of 1,000,000 bytes.
constexpr uint64_t INSTALL_REQUIRED_MB = 3600;

// Proposes an install folder (see above), without a trailing separator.
void InstallGetDefaultFolder(unsigned chars, char16_t dst[]);

// Runs the folder dialog over the current plain window, starting from path:
// true with the chosen folder's full path in path when the user confirmed a
// folder that passed InstallCheckFolder; false when the user cancelled.
bool InstallChooseFolder(unsigned chars, char16_t path[]);

// Whether the folder can be used: it can be created and written and its
// volume has INSTALL_REQUIRED_MB free. On success path holds its full form;
// otherwise a message box over the owner (0: the current plain window) says
// why and the answer is false. What the check made is removed again.
bool InstallCheckFolder(HOsWindow owner, unsigned chars, char16_t path[]);

// Creates the folder (with its parents) and a test file in it, which is
// deleted again. 0, with path holding the full path, or the system's error
// code (ENOENT for an empty path). created receives the topmost folder that
// the test made (chars characters; empty when the folder existed), which
// InstallRemoveTestFolder removes again.
int InstallTestFolder(unsigned chars, char16_t path[], char16_t created[]);

// Removes the folders that InstallTestFolder made for path, up to and
// including created, each only when empty.
void InstallRemoveTestFolder(const char16_t path[], const char16_t created[]);
