// What the tests of the cinematic client and the shared fuzz harness see of
// its state. The program never calls these.
#pragma once

#include <cstdint>

// A digest of the current context's record: equal digests before and after
// a refused message show that it changed nothing.
uint64_t ICineCliGetStateDigest();
