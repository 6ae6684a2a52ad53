// The sky's shader programs and built-in material files, written at build
// time from the programs in shaders/ by ks_skymtlgen (tools/postproc).
#pragma once

#include <cstdint>

// The pixel programs in the order of ENV_SKY_PROGRAM_..., then the two
// vertex programs.
enum : uint32_t {
    SKY_PROGRAM_DOME1_ONE = 0,
    SKY_PROGRAM_DOME1_TWO = 1,
    SKY_PROGRAM_DOME2_ONE = 2,
    SKY_PROGRAM_DOME2_TWO = 3,
    SKY_PROGRAM_DOME1_VERTEX = 4,
    SKY_PROGRAM_DOME2_VERTEX = 5,
    SKY_PROGRAMS = 6,
};

// The same pairs of programs as material files, for the devices that run
// programs but no program materials: dome 1 with one or two layers, dome 2
// with one or two.
enum : uint32_t {
    SKY_MTL_FILE_DOME1_ONE = 0,
    SKY_MTL_FILE_DOME1_TWO = 1,
    SKY_MTL_FILE_DOME2_ONE = 2,
    SKY_MTL_FILE_DOME2_TWO = 3,
    SKY_MTL_FILES = 4,
};

// The token stream, and the constant names in register order from c0.
const void* ISkyProgramCode(uint32_t program, uint32_t* bytes);
const char* const* ISkyProgramConstants(uint32_t program, uint32_t* count);
const void* ISkyMaterialFile(uint32_t file, uint32_t* bytes);
