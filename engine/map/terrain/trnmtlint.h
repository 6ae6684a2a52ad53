// The terrain's built-in material files and pixel programs, written at build
// time from the programs in shaders/ by ks_trnmtlgen (tools/postproc).
#pragma once

#include <cstdint>

// Material files, each first drawing the lit ground over the chunk's
// textures (the three atlas layers and the light map at detail, else the
// low-detail texture and the light map): the plain ground per detail and
// alternate-material flag; the same under a pass of grey; and per detail
// the ground with a shine pass added, the richer over the shiny texture
// three times and the cube map, the simpler over the cube map alone.
enum : uint32_t {
    TRN_MTL_FILE_PLAIN_HI = 0,
    TRN_MTL_FILE_PLAIN_HI_ALT = 1,
    TRN_MTL_FILE_PLAIN_LO = 2,
    TRN_MTL_FILE_PLAIN_LO_ALT = 3,
    TRN_MTL_FILE_FIXED_HI = 4,
    TRN_MTL_FILE_FIXED_HI_ALT = 5,
    TRN_MTL_FILE_FIXED_LO = 6,
    TRN_MTL_FILE_FIXED_LO_ALT = 7,
    TRN_MTL_FILE_SHINY_RICH_HI = 8,
    TRN_MTL_FILE_SHINY_RICH_LO = 9,
    TRN_MTL_FILE_SHINY_SIMPLE_HI = 10,
    TRN_MTL_FILE_SHINY_SIMPLE_LO = 11,
    TRN_MTL_FILES = 12,
};

// Programs of the program materials: the plain pixel programs per detail,
// and the shine passes' pixel and vertex programs, which serve both.
enum : uint32_t {
    TRN_PROGRAM_PLAIN_HI = 0,
    TRN_PROGRAM_PLAIN_LO = 1,
    TRN_PROGRAM_SHINE_RICH_PIXEL = 2,
    TRN_PROGRAM_SHINE_RICH_VERTEX = 3,
    TRN_PROGRAM_SHINE_SIMPLE_PIXEL = 4,
    TRN_PROGRAM_SHINE_SIMPLE_VERTEX = 5,
    TRN_PROGRAMS = 6,
};

const void* ITrnBuiltinMaterialFile(uint32_t file, uint32_t* bytes);
// The token stream, and the constant names in register order from c0 (a
// matrix's name at each of its registers).
const void* ITrnProgramCode(uint32_t program, uint32_t* bytes);
const char* const* ITrnProgramConstants(uint32_t program, uint32_t* count);
