// Stand-in for the worker pool's side of the file I/O seam, until the pool
// itself is merged: it goes in that merge. Tests drain the queue themselves.

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"

void ExeInitialize () {}
void AssertCanWait () {}
void IExeSignalWorker () {}
