// The platform layer's failure lines.

#include "base/os/pathint.h"

#include "base/rtl/str.h"

#include <cstdarg>

void IOsLogFailure (const char format[], ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    StrVPrintfA(text, sizeof(text), format, args);
    va_end(args);
    (void)text; // LOG-PENDING: handed to the log once it exists
}
