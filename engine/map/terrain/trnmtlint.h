// The terrain's built-in material files and pixel programs, written at build
// time from the programs in shaders/ by ks_trnmtlgen (tools/postproc).
#pragma once

#include <cstdint>

// Material files: one pass over the chunk's textures (the three atlas
// layers and the light map at detail, else the low-detail texture and the
// light map), per detail and alternate-material flag.
enum : uint32_t {
    TRN_MTL_FILE_PLAIN_HI = 0,
    TRN_MTL_FILE_PLAIN_HI_ALT = 1,
    TRN_MTL_FILE_PLAIN_LO = 2,
    TRN_MTL_FILE_PLAIN_LO_ALT = 3,
    TRN_MTL_FILE_FIXED_HI = 4,
    TRN_MTL_FILE_FIXED_HI_ALT = 5,
    TRN_MTL_FILE_FIXED_LO = 6,
    TRN_MTL_FILE_FIXED_LO_ALT = 7,
    TRN_MTL_FILES = 8,
};

// Pixel programs of the program materials, per detail.
enum : uint32_t {
    TRN_PROGRAM_PLAIN_HI = 0,
    TRN_PROGRAM_PLAIN_LO = 1,
    TRN_PROGRAMS = 2,
};

const void* ITrnBuiltinMaterialFile(uint32_t file, uint32_t* bytes);
// The token stream, and the constant names in register order from c0.
const void* ITrnProgramCode(uint32_t program, uint32_t* bytes);
const char* const* ITrnProgramConstants(uint32_t program, uint32_t* count);
