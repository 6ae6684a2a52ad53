/*
 * Checks zeroed allocation and a failed assertion's message.
 */
#include <gtest/gtest.h>

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

TEST(MemSmoke, AllocatesAndAsserts) {
    void* block = MEM_ALLOC_ZERO(16);
    EXPECT_EQ(0, static_cast<unsigned char*>(block)[15]);
    MemFree(block);
    // The pattern is a regex: unescaped, + would repeat the space.
    EXPECT_DEATH(ASSERT(1 + 1 == 3), "Assertion: 1 \\+ 1 == 3");
}
