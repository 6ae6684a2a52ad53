// The handle table's count of live handles, for the tests of the modules
// that hand out handles: a failed open must leave none behind.
#pragma once

#include <cstdint>

// Live handles, read under the handle lock.
uint32_t IHandleGetAllocCount();
