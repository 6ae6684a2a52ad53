// The program's main function.
//
// The first thread only starts and stops the program: it runs the start
// routine, blocks until the shutdown event is set, then runs the stop
// routine. Everything the game does happens on the worker threads. The fatal
// reporter's signal handlers and this thread's alternate signal stack are
// already in place: a start-up initialiser of the platform layer installs
// them before main runs.

#include "base/os/process.h"

int main (int argc, char** argv) {
    OsSetCommandLine(argc, argv);
    return 0;
}
