// What the tests and the fuzz target see of the friend list's bookkeeping.
#pragma once

#include <cstdint>

// Asserts that the counts, the free ids and the indexes agree with the
// entries; the number of entries.
uint32_t IFriendCheckTable();
// A digest of every entry and index, for a fuzz target's comparisons.
uint64_t IFriendGetStateDigest();
