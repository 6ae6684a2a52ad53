// Pieces of the minidump writer that its tests and fuzz target reach
// directly: the reader of one /proc/self/maps line and the conversion of the
// module paths found there into the dump's UTF-16 names. Both run inside a
// signal handler, so neither allocates nor keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

// One mapping as /proc/self/maps describes it.
struct ErrMapsLine {
    uint64_t    start;
    uint64_t    end;          // one past the last byte
    uint64_t    offset;       // file offset of start
    uint64_t    device;       // major << 32 | minor
    uint64_t    inode;        // 0 for anonymous memory
    bool        readable;
    const char* path;         // points into the line; not terminated; may be empty
    size_t      pathBytes;
};

// Reads "start-end perms offset major:minor inode [path]" (hexadecimal
// addresses, offset and device, decimal inode). The path is the rest of the
// line after the blanks that follow the inode; it may hold blanks itself.
// False for a malformed line or one whose end lies below its start.
bool IErrMapsParseLine (const char line[], size_t bytes, ErrMapsLine* out);

// Converts UTF-8 text to UTF-16. Every malformed, overlong or surrogate
// sequence becomes U+FFFD. Stores at most capacity units and returns the count
// the whole text needs (never more than bytes), so a first call with a null
// buffer sizes the second.
size_t IErrUtf8ToUtf16 (const char text[], size_t bytes, char16_t out[], size_t capacity);
