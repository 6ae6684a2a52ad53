// The pixel programs of the water's programmable techniques, written at
// build time from the programs in shaders/ by ks_watermtlgen (tools/postproc).
#pragma once

#include <cstdint>

// Technique 3 (Fresnel term) and technique 4 (with the sun's highlight).
enum : uint32_t {
    WATER_PROGRAM_FRESNEL = 0,
    WATER_PROGRAM_SPECULAR = 1,
    WATER_PROGRAMS = 2,
};

// The token stream, and the constant names in register order from c0.
const void* IWaterProgramCode(uint32_t program, uint32_t* bytes);
const char* const* IWaterProgramConstants(uint32_t program, uint32_t* count);
// The same program as a built-in material file: one pass over the
// perturbation, the reflection, the Fresnel texture and the pattern or the
// specular texture, their coordinates moved by the material's transforms
// 0 to 3.
const void* IWaterMaterialFile(uint32_t program, uint32_t* bytes);
