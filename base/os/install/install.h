// Installing the program: the install actions, the install record and
// uninstalling.
//
// The program installs itself with a list of actions, each with an apply and
// an undo: the install folder, the program file, the install record, menu
// entries, a desktop launcher and web links. The list is applied in order;
// when a required action fails, what was done is undone in reverse order.
// Uninstalling builds the same list for the recorded install and undoes all
// of it. The record and the entries exist in two variants, machine-wide and
// per user; the first variant that can be written decides which one the whole
// install uses, so a user without the rights for the machine-wide registry
// root gets a per-user install. Nothing here ever asks for more rights.
//
// Menu entries and launchers are desktop entries (".desktop" files):
//   machine-wide  <first folder of $XDG_DATA_DIRS, else /usr/local/share>/applications
//   per user      $XDG_DATA_HOME/applications (~/.local/share/applications)
//                 and the desktop folder ($XDG_DESKTOP_DIR, else ~/Desktop)
// The menu entry carries an "Uninstall" action that starts the program with
// "-uninstall". The system has no games folder and no Media Center: those
// entries are logged as not available.
//
// The install record lives in the registry store (base/os/osreg.h) under the
// key of instr.h: "Path" (the installed program), "Src" (the program that
// installed it), "Territory" (a number), "Chapter <n>" (the installed
// campaigns) and "CD" (the source medium). Every value is read under the
// current user first and then under the local machine. The install texts
// (instr.h) must be set before any call here.
#pragma once

#include "base/os/osupdate.h"

#include <cstddef>
#include <cstdint>

// Installs the program at target (a full program path). With bytes, the
// image must match sha256 (else nothing happens) and is written as the
// program; without, the program already at target is registered. When every
// required action succeeded, the installed program is started through
// OsPatchApply (see base/os/osupdate.h), which replaces this process; false
// when the install failed and was undone.
bool InstallRun(const void* image, size_t bytes, const char16_t target[],
                const uint8_t sha256[OS_PATCH_DIGEST_BYTES], bool imageFlag);

// Removes the recorded install: what the install made is undone in the
// variant where "Path" was found, the record is deleted there, and install
// text 14 is shown in a message box under the caption of text 0, over the
// current plain window (base/os/oswindow.h). Nothing when no install is
// recorded.
void InstallUninstall();

// The recorded source medium ("CD"), or empty.
void InstallGetCdPath(char16_t dst[], unsigned chars);

// The recorded territory: -1 when no install record exists, 0 when one
// exists without the value.
int32_t InstallGetTerritory();
// Writes "Territory" in every variant of the record that holds "Path".
void InstallSetTerritory(uint32_t territory);
// Records an installed campaign: the value "Chapter <n>" with the text "1",
// in every variant of the record that holds "Path".
void InstallSetChapter(unsigned campaign);

// The folder for the user's own files: the documents folder joined with the
// localised product name; empty when the documents folder is unknown.
void InstallGetUserDataPath(char16_t dst[], unsigned chars);

// Whether the program may go on from its folder: true when the user may write
// the program's folder; otherwise install text 5 is shown in a message box
// under the caption of text 0 (asking for a folder the user owns) and the
// answer is false.
bool InstallCanWriteProgramFolder();

// The folders of the install's entries.
enum : unsigned {
    INSTALL_FOLDER_MACHINE_APPLICATIONS, // machine-wide menu entries
    INSTALL_FOLDER_USER_APPLICATIONS,    // the user's menu entries
    INSTALL_FOLDER_USER_DESKTOP,         // the user's desktop
    INSTALL_FOLDERS
};

// A folder of the install's entries, without a trailing separator, created
// with its parents when asked. False, with dst empty, when it is unknown, does
// not fit or cannot be created.
bool InstallGetSpecialFolder(unsigned folder, bool create, unsigned chars, char16_t dst[]);
