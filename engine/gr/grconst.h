// Named shader constants: every constant name that material shaders use
// ("waterFresnel", "lightAmbient" ...) gets one process-wide index the first
// time anybody asks for it, and keeps it for the whole run. Game code sets
// constant values by index; the driver registers the names it finds in
// precompiled shaders and places named constant n behind its built-in
// registers.
//
// Names are case-sensitive 8-bit text. All calls come from the thread that
// builds materials and drives the device; nothing is locked.
#pragma once

#include <cstdint>

// Driver callback (slot 24): the index of name, created with the next free
// index on first use. A known name registered with a different register
// count is logged and keeps the smaller count.
uint32_t GrMaterialConstRegister(const char name[], uint32_t registerCount);

// The index of a constant of one register, as GrMaterialConstRegister
// (name, 1).
uint32_t GrMaterialConstGetIndex(const char name[]);

// Driver callback (slot 25): the name of index, "" when no name has it. For
// diagnostics: it walks every name.
const char* DdiMaterialConstGetName(uint32_t index);
