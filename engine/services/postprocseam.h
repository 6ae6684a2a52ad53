// What the tests of the modules above the graphics layer read of the timed
// effects they start: each setter that the cinematics call reports its name
// ("PostProcSetTint") and its arguments in order (colour bytes as numbers)
// before it acts. The program never calls this.
#pragma once

#include <cstdint>

using IPostProcCallProc = void (*)(void* param, const char call[], const float values[], uint32_t count);
// Null, as in the program: calls go unobserved.
void IPostProcSetCallProc(IPostProcCallProc proc, void* param);
