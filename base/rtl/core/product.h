// The product's identity: names for folders and files, the code the servers
// know it by, and its program id and build number.
#pragma once

#include <cstdint>

// "Kestrune": folders, shortcuts and registry keys.
const char16_t* ProductGetName();
// "Ks": data file names.
const char16_t* ProductGetShortName();
// "ks1": the product code sent to the servers.
const char16_t* ProductGetCode();
uint32_t ProductGetProgramId();
uint32_t ProductGetBuild();
