// The file layer's fatal-exit mark, in a file of its own: the platform
// layer's fatal paths call it, and linking it must not pull in the rest of
// the file layer.

#include "base/rtl/core/filefatal.h"

#include "base/os/core/mem.h"

void FileSetFatalExit() {
    MemSuppressLeakReport();
}
