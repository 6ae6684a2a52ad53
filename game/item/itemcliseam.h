// What the tests of other modules and the shared fuzz harness see of the
// item client's state.
#pragma once

#include <cstdint>

// A digest of every member of the current context's record: equal digests
// before and after a refused message show that it changed nothing.
uint64_t IItemCliGetStateDigest();
// Null when every record points only at live records and every count and
// back pointer agrees; else the first broken rule.
const char* IItemCliCheckInvariants();
