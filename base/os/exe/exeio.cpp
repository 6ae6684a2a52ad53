// The file I/O queue's side of the worker pool, until the file I/O arrives:
// a queue that never holds a request.

#include "base/os/exe/exeint.h"

bool IExeIoExecuteNext () {
    return false;
}

void IExeIoStopRequests () {
}

void IExeIoStartRequests () {
}
