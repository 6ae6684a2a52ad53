// The runtime library's core, below the platform layer, holds this module;
// the name stays for the code above base/.
#pragma once

#include "base/rtl/core/handle.h"
