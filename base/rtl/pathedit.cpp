#include "base/rtl/pathedit.h"

#include "base/os/err.h"
#include "base/os/path.h"
#include "base/rtl/str.h"

namespace {

struct PathParts {
    char16_t drive[PATH_PART_CHARS];
    char16_t dir[PATH_PART_CHARS];
    char16_t fname[PATH_PART_CHARS];
    char16_t ext[PATH_PART_CHARS];
};

void IPathEditCheck (char16_t dst[], const char16_t src[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
}

} // namespace

void PathJoin (char16_t dst[], const char16_t folder[], const char16_t name[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(folder);
    ASSERT(name);
    ASSERT(dstChars);
    // An input that is also the output is copied away first.
    char16_t copy[OS_MAX_PATH];
    if (folder == dst || name == dst)
        StrCopy(copy, dst, OS_MAX_PATH);
    if (folder == dst)
        folder = copy;
    if (name == dst)
        name = copy;
    PathMake(dst, dstChars, nullptr, folder, name, nullptr);
}

void PathGetDirectory (char16_t dst[], const char16_t src[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    PathParts parts;
    PathSplit(src, parts.drive, parts.dir, nullptr, nullptr);
    PathMake(dst, dstChars, parts.drive, parts.dir, nullptr, nullptr);
}

void PathGetFileName (char16_t dst[], const char16_t src[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    PathParts parts;
    PathSplit(src, nullptr, nullptr, parts.fname, parts.ext);
    PathMake(dst, dstChars, nullptr, nullptr, parts.fname, parts.ext);
}

void PathRemoveExtension (char16_t dst[], const char16_t src[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    PathParts parts;
    PathSplit(src, parts.drive, parts.dir, parts.fname, nullptr);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, nullptr);
}

void PathSetExtension (char16_t dst[], const char16_t src[], const char16_t ext[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    ASSERT(dst != ext);
    PathParts parts;
    PathSplit(src, parts.drive, parts.dir, parts.fname, nullptr);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, ext);
}

void PathSetDefaultExtension (char16_t dst[], const char16_t src[], const char16_t ext[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    ASSERT(dst != ext);
    PathParts parts;
    PathSplit(src, parts.drive, parts.dir, parts.fname, parts.ext);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, parts.ext[0] ? parts.ext : ext);
}

void PathGetProgramDir (char16_t dst[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t file[OS_MAX_PATH];
    if (!PathGetProgramFile(file, OS_MAX_PATH)) {
        dst[0] = 0;
        return;
    }
    PathGetDirectory(dst, file, dstChars);
}
