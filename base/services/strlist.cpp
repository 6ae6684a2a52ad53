/*
 * Both entry points share one template scan, so the char and char16_t forms cannot drift apart.
 */
#include "base/services/strlist.h"

#include "base/os/core/err.h"

namespace {

template <class T>
const T* IStrListNext(const T** cursor, const T* end) {
    ASSERT(cursor);
    const T* const start = *cursor;
    ASSERT(start);
    for (const T* p = start; p < end; ++p) {
        if (!*p) {
            *cursor = p + 1;
            // An empty string comes back as a pointer to its terminator, not null.
            return start;
        }
    }
    return nullptr;
}

} // namespace

const char* StrListNextA(const char** cursor, const char* end) {
    return IStrListNext(cursor, end);
}

const char16_t* StrListNext(const char16_t** cursor, const char16_t* end) {
    return IStrListNext(cursor, end);
}
