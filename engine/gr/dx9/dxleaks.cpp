// What the leak checker of sanitized builds leaves alone, in every binary
// that carries this driver (the program and the tests that draw).
//
// The window system (with the desktop bus that SDL asks on X) and the GL
// driver stay loaded until the process ends (the game window comes and
// goes, the library does not), and some of what they allocate at start-up
// is only reachable from inside them, or from the loader that opened them. Those are not the program's leaks;
// everything the program allocates itself is still checked.
//
// The checker does not walk threads' local storage: the GL driver's worker
// threads leave dynamic local storage behind whose walk crashes the checker
// at exit. Skipping it can only report more, never hide a leak, and what it
// adds comes from the libraries below.

#include "base/os/core/osleakcheck.h"

#ifdef KS_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\n"
           "leak:libdbus-1\n"
           "leak:libEGL\n"
           "leak:libGLX\n"
           "leak:libGLdispatch\n"
           "leak:libglapi\n"
           "leak:libgallium\n"
           "leak:_dri.so\n"
           "leak:libLLVM\n"
           "leak:ld-linux-x86-64.so\n"
           "leak:_dlerror_run\n";
}

// Standard error belongs to the program's own messages.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0:use_tls=0";
}
#endif
