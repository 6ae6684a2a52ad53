// Install texts: what only the install module itself uses.
#pragma once

#include "base/os/install/instr.h"

// The install record's key ("Software\Quillbex\Kestrune"); asserts that
// InstallSetRegistryFolder has run.
const char16_t* IInstallGetRegistryFolder();

// The localised product name: install text 0 widened.
const char16_t* IInStrGetLocalizedGameName();
