/*
 * Edits paths by taking them apart with PathSplit and putting the wanted parts together again with
 * PathMake, whose result is the answer. The parts pass through local buffers, so in the edits that
 * split, the output may be the source itself. Joining does not split and copies an overlapping
 * input instead. No state is kept between calls.
 */
#include "base/rtl/pathedit.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/path.h"
#include "base/rtl/core/str.h"

namespace {

// Left uninitialised: a part that PathSplit was not asked for holds garbage and must not reach
// PathMake.
struct PathParts {
    char16_t drive[PATH_PART_CHARS];
    char16_t dir[PATH_PART_CHARS];
    char16_t fname[PATH_PART_CHARS];
    char16_t ext[PATH_PART_CHARS];
};

void IPathEditCheck(char16_t dst[], const char16_t src[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
}

// dst is written only after the split, so it may be src.
bool IPathEditFail(char16_t dst[]) {
    // Needs room for one unit, which the callers' check of dstChars ensures.
    dst[0] = 0;
    return false;
}

} // namespace

bool PathJoin(char16_t dst[], const char16_t folder[], const char16_t name[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(folder);
    ASSERT(name);
    ASSERT(dstChars);
    // An input that is also the output is copied away first, whole.
    char16_t* const copy = (folder == dst || name == dst) ? StrDup(dst) : nullptr;
    if (folder == dst)
        folder = copy;
    if (name == dst)
        name = copy;
    // The name goes in whole as the file name part, with any extension still in it.
    const bool made = PathMake(dst, dstChars, nullptr, folder, name, nullptr);
    MemFree(copy);
    return made;
}

bool PathGetDirectory(char16_t dst[], const char16_t src[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    PathParts parts;
    if (!PathSplit(src, parts.drive, parts.dir, nullptr, nullptr))
        return IPathEditFail(dst);
    return PathMake(dst, dstChars, parts.drive, parts.dir, nullptr, nullptr);
}

bool PathGetFileName(char16_t dst[], const char16_t src[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    PathParts parts;
    if (!PathSplit(src, nullptr, nullptr, parts.fname, parts.ext))
        return IPathEditFail(dst);
    return PathMake(dst, dstChars, nullptr, nullptr, parts.fname, parts.ext);
}

bool PathRemoveExtension(char16_t dst[], const char16_t src[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    PathParts parts;
    if (!PathSplit(src, parts.drive, parts.dir, parts.fname, nullptr))
        return IPathEditFail(dst);
    return PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, nullptr);
}

bool PathSetExtension(char16_t dst[], const char16_t src[], const char16_t ext[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    // Unlike src, ext is not copied by the split; PathMake would read it while writing dst.
    ASSERT(dst != ext);
    PathParts parts;
    if (!PathSplit(src, parts.drive, parts.dir, parts.fname, nullptr))
        return IPathEditFail(dst);
    return PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, ext);
}

bool PathSetDefaultExtension(char16_t dst[], const char16_t src[], const char16_t ext[], unsigned dstChars) {
    IPathEditCheck(dst, src, dstChars);
    ASSERT(dst != ext);
    PathParts parts;
    if (!PathSplit(src, parts.drive, parts.dir, parts.fname, parts.ext))
        return IPathEditFail(dst);
    // An extension found in src wins; ext is used only when that part came back empty.
    return PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, parts.ext[0] ? parts.ext : ext);
}

bool PathGetProgramDir(char16_t dst[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    char16_t file[OS_MAX_PATH];
    // The full program path goes to a local buffer first, so dst needs room for the directory
    // only.
    if (!PathGetProgramFile(file, OS_MAX_PATH))
        return IPathEditFail(dst);
    return PathGetDirectory(dst, file, dstChars);
}
