// The ground-cover clusters' built-in material files and programs, written
// at build time from the programs in shaders/ by ks_znmtlgen
// (tools/postproc).
#pragma once

#include <cstdint>

// Material files: one blended pass over the light map and the atlas, per
// variant (the map's alternate-material flag) and sway.
enum : uint32_t {
    ZN_MTL_FILE_STILL = 0,
    ZN_MTL_FILE_SWAY = 1,
    ZN_MTL_FILE_ALT_STILL = 2,
    ZN_MTL_FILE_ALT_SWAY = 3,
    ZN_MTL_FILES = 4,
};

// The program material's pixel program and sway vertex program.
enum : uint32_t {
    ZN_PROGRAM_PIXEL = 0,
    ZN_PROGRAM_SWAY = 1,
    ZN_PROGRAMS = 2,
};

const void* IZnBuiltinMaterialFile(uint32_t file, uint32_t* bytes);
// The token stream, and the constant names in register order from c0.
const void* IZnProgramCode(uint32_t program, uint32_t* bytes);
const char* const* IZnProgramConstants(uint32_t program, uint32_t* count);
