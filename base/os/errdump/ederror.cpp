// Fatal reports: the assertion entry point and the registered sections.

#include "base/os/err.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void IErrWriteStderr (const char text[]) {
    size_t length = strlen(text);
    while (length) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= (size_t)written;
    }
}

} // namespace

void ErrAssertFailed (const char condition[], const char sourceFile[], int line) {
    if (!sourceFile)
        sourceFile = "base/os/errdump/ederror";
    char text[1024];
    snprintf(text, sizeof(text), "Assertion: %s\r\n%s(%d)\r\n", condition ? condition : "", sourceFile, line);
    IErrWriteStderr(text);
    _exit(1);
}

void ErrReportSection (const char title[], const char text[]) {
    (void)title;
    (void)text;
}
