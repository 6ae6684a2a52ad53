// The file layer's fatal-exit mark, in a file of its own: the platform
// layer's fatal paths call it, and linking it must not pull in the rest of
// the file layer.

#include "base/os/mem.h"
#include "base/rtl/file.h"

void FileSetFatalExit() {
    MemSuppressLeakReport();
}
