// Fuzz target: the reader of /proc/self/maps lines and the UTF-8 to UTF-16
// conversion of the paths it finds. File names reach both from anywhere.

#include "base/os/errdump/edminidumpint.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    ErrMapsLine line;
    if (IErrMapsParseLine(text, size, &line)) {
        if (line.end < line.start || line.path < text || line.pathBytes > size ||
            line.path + line.pathBytes != text + size)
            __builtin_trap();
    }

    // Sizing pass, then a pass into a buffer of exactly that size (ASan
    // catches a write past it), then a cut buffer that must stay untouched
    // beyond its capacity.
    const size_t units = IErrUtf8ToUtf16(text, size, nullptr, 0);
    if (units > size)
        __builtin_trap();
    std::vector<char16_t> exact(units);
    if (IErrUtf8ToUtf16(text, size, exact.data(), exact.size()) != units)
        __builtin_trap();
    // Surrogates come only in pairs, from valid 4-byte sequences.
    for (size_t i = 0; i < exact.size(); ++i) {
        const bool high = exact[i] >= 0xD800 && exact[i] <= 0xDBFF;
        const bool low = exact[i] >= 0xDC00 && exact[i] <= 0xDFFF;
        if (low)
            __builtin_trap();
        if (high) {
            if (i + 1 == exact.size() || exact[i + 1] < 0xDC00 || exact[i + 1] > 0xDFFF)
                __builtin_trap();
            ++i;
        }
    }
    std::vector<char16_t> cut(units / 2 + 1, u'#');
    const size_t capacity = cut.size() - 1;
    IErrUtf8ToUtf16(text, size, cut.data(), capacity);
    if (cut[capacity] != u'#')
        __builtin_trap();
    return 0;
}
