// Linked into every fuzz target: a failed assertion or a fatal signal ends
// the run through libFuzzer, which then keeps the input that caused it
// (and prints it when it is small), so that a find of a short run in the
// test suite can be replayed. The program's own crash reporter would end the
// process itself and the input would be lost.
#include "base/os/core/err.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

void IFuzzAssert(const char condition[], const char sourceFile[], int line, void*, uintptr_t) {
    fprintf(stderr, "Assertion: %s\n%s(%d)\n", condition ? condition : "", sourceFile ? sourceFile : "",
            line);
    abort();
}

} // namespace

// libFuzzer calls this before it installs its own signal handlers, which
// it leaves alone where another handler is set.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ErrSetAssertReport(IFuzzAssert);
    for (const int fatal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        signal(fatal, SIG_DFL);
    return 0;
}
