// What the tests of the modules above the composite models read while they
// are not built: every call the stand-in gets, by its name, with its
// arguments in order. The program never calls these.
#pragma once

#include <cstdint>

using ICompositeCallProc = void (*)(void* param, const char call[], uint32_t agent, const uint32_t values[],
                                    uint32_t count);
// Null, as in the program: calls go unobserved.
void ICompositeSetCallProc(ICompositeCallProc proc, void* param);
