// The core library, below the runtime and the platform layer, holds this
// module; the name stays for the code above base/.
#pragma once

#include "base/os/core/osleakcheck.h"
