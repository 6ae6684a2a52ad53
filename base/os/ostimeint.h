// Internal to the time module: the clock format read from a C library time
// format, apart from the locale so that tests can give the formats.
#pragma once

#include <cstdint>

// Flags of a strftime time format; amPmFormat is what "%r" stands for.
uint32_t IOsTimeFormatFlags(const char format[], const char amPmFormat[]);
