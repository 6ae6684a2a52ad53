// The assertion's one path to the crash reporter.

#include "base/os/core/err.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// Set by the reporter's first initialiser; null only before it, or in a
// program linked without the platform layer.
std::atomic<ErrAssertReportProc> s_report{nullptr};

} // namespace

void ErrSetAssertReport(ErrAssertReportProc proc) {
    s_report.store(proc);
}

void ErrAssertFailed(const char condition[], const char sourceFile[], int line) {
    // The report's trace starts at the caller of this function.
    void* const frame = __builtin_frame_address(0);
    const uintptr_t returnPc = (uintptr_t)__builtin_return_address(0);
    if (const ErrAssertReportProc report = s_report.load())
        report(condition, sourceFile, line, frame, returnPc);
    // Without a reporter the condition still reaches the terminal, in the
    // reporter's own form, and the process ends as a reported one would.
    char text[1024];
    const int length = snprintf(text, sizeof(text), "Assertion: %s\r\n%s(%d)\r\n", condition ? condition : "",
                                sourceFile ? sourceFile : __FILE__, line);
    if (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, std::min((size_t)length, sizeof(text) - 1));
        (void)written;
    }
    _exit(1);
}
