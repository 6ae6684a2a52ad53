// Helpers shared by the string tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Printable form of wide text for failure messages: ASCII as it is, other
// units as \uXXXX.
inline std::string TestShow(const std::u16string& text) {
    std::string shown;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            shown += (char)unit;
        } else {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04X", (unsigned)unit);
            shown += escape;
        }
    }
    return shown;
}

// Printable form of bytes: ASCII as it is, others as \xXX.
inline std::string TestShowBytes(const std::string& bytes) {
    std::string shown;
    for (const char byte : bytes) {
        const unsigned char value = (unsigned char)byte;
        if (value >= 0x20 && value < 0x7F) {
            shown += byte;
        } else {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\x%02X", value);
            shown += escape;
        }
    }
    return shown;
}

// A heap block of exactly the given units, so the sanitizer catches any
// access beyond it; no terminator is added.
template <typename Ch>
std::vector<Ch> TestExact(const std::basic_string<Ch>& units) {
    return std::vector<Ch>(units.begin(), units.end());
}
