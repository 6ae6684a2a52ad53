// What the tests of the modules above the composite models read while they
// are not built: every call the stand-in gets, by its name, with its
// arguments in order. The program never calls these.
#pragma once

#include "engine/gr/grtexobj.h"

#include "base/rtl/core/array.h"

#include <cstdint>

using ICompositeCallProc = void (*)(void* param, const char call[], uint32_t agent, const uint32_t values[],
                                    uint32_t count);
// Null, as in the program: calls go unobserved.
void ICompositeSetCallProc(ICompositeCallProc proc, void* param);

// The part files a test says a composite misses: appended to files by each
// request that names it; composite 0 stands for the item composites of
// CompositeRequestManifest. Null, as in the program: nothing is missing.
using ICompositeMissingProc = void (*)(void* param, uint32_t composite, TArray<uint32_t>* files);
void ICompositeSetMissingProc(ICompositeMissingProc proc, void* param);

// The texture every icon load hands out (a duplicate of it, which the caller
// closes); the handle stays the test's. Null, as in the program: no texture.
void ICompositeSetIconTexture(HGrTexture texture);

// The texture every tabard texture request hands out (a duplicate of it,
// which the caller closes); the handle stays the test's. Null, as in the
// program: an empty texture of the cape's size.
void ICompositeSetTabardTexture(HGrTexture texture);
