// Choosing and checking the install folder: what only the platform layer and
// its tests use.
#pragma once

#include "base/os/install/instfolder.h"

#include <cstdint>

// The free bytes of a folder's volume (OsGetDiskFreeSpace); tests give
// their own (null restores it).
using IInstallFreeSpaceProc = uint64_t (*)(const char16_t path[]);
void IInstallSetFreeSpaceProc(IInstallFreeSpaceProc proc);

// InstallGetDefaultFolder for a given running program.
void IInstallGetDefaultFolderFor(const char16_t programFile[], unsigned chars, char16_t dst[]);

// The folder dialog's layout in client pixels.
constexpr unsigned INSTALL_DIALOG_WIDTH = 480;
constexpr unsigned INSTALL_DIALOG_HEIGHT = 132;
constexpr OsWindowRect INSTALL_DIALOG_LABEL = {12, 8, 468, 28};
constexpr OsWindowRect INSTALL_DIALOG_EDIT = {12, 30, 468, 56};
constexpr OsWindowRect INSTALL_DIALOG_HINT = {12, 60, 468, 80};
constexpr OsWindowRect INSTALL_DIALOG_OK = {296, 92, 376, 120};
constexpr OsWindowRect INSTALL_DIALOG_CANCEL = {388, 92, 468, 120};
