// Paths from data files and profiles through the path text operations: the
// split, the join, the name and extension finders, relative paths, path
// editing and the full-path normaliser. Every buffer is sized exactly, so the
// sanitizer sees any access beyond it.

#include "base/os/core/err.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/pathedit.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The input's 16-bit units up to the first zero, terminated, in a vector of
// exactly that size.
std::vector<char16_t> IFuzzText(const uint8_t* data, size_t bytes) {
    CByteReader input(data, bytes);
    std::vector<char16_t> text;
    char16_t unit;
    while (input.Remaining() >= 2 && input.ReadUtf16(&unit, 1) && unit)
        text.push_back(unit);
    text.push_back(0);
    return text;
}

bool IFuzzIsSlash(char16_t ch) {
    return ch == u'\\' || ch == u'/';
}

void IFuzzSplitMake(const char16_t path[]) {
    std::vector<char16_t> drive(PATH_PART_CHARS), dir(PATH_PART_CHARS), fname(PATH_PART_CHARS),
        ext(PATH_PART_CHARS);
    PathSplit(path, drive.data(), dir.data(), fname.data(), ext.data());
    // A drive never ends in a separator, so joining the parts never asserts.
    for (unsigned dstChars : {1u, 7u, OS_MAX_PATH}) {
        std::vector<char16_t> joined(dstChars);
        PathMake(joined.data(), dstChars, drive.data(), dir.data(), fname.data(), ext.data());
        ASSERT(StrLen(joined.data()) < dstChars);
    }
    const char16_t* const name = PathFindFileName(path);
    const char16_t* const extension = PathFindExtension(path);
    ASSERT(name >= path && extension >= name && extension <= path + StrLen(path));
    PathIsRelative(path);
}

void IFuzzEdit(const char16_t path[]) {
    for (unsigned dstChars : {1u, 9u, OS_MAX_PATH}) {
        std::vector<char16_t> dst(dstChars);
        PathGetDirectory(dst.data(), path, dstChars);
        PathGetFileName(dst.data(), path, dstChars);
        PathRemoveExtension(dst.data(), path, dstChars);
        PathSetExtension(dst.data(), path, u"ext", dstChars);
        PathSetDefaultExtension(dst.data(), path, u".e", dstChars);
        PathJoin(dst.data(), path, u"name", dstChars);
        ASSERT(StrLen(dst.data()) < dstChars);
    }
}

void IFuzzRelative(const char16_t from[], const char16_t to[]) {
    for (uint32_t kind : {PATH_FOUND_FILE, PATH_FOUND_FOLDER}) {
        for (unsigned dstChars : {1u, 12u, OS_MAX_PATH}) {
            std::vector<char16_t> dst(dstChars);
            const bool ok = PathMakeRelative(dst.data(), kind, from, 0, to, dstChars);
            ASSERT(ok || !dst[0]);
            ASSERT(StrLen(dst.data()) < dstChars);
        }
    }
}

// Absolute paths only: a relative one would read the current folder.
void IFuzzNormalise(const char16_t path[]) {
    if (!IFuzzIsSlash(path[0]))
        return;
    std::vector<char16_t> full(OS_MAX_PATH);
    if (!OsGetFullPathName(path, OS_MAX_PATH, full.data(), nullptr))
        return;
    // The result is normal: rooted, no "." or ".." components, no doubled
    // separator, and normalising it again changes nothing.
    ASSERT(full[0] == u'\\');
    std::vector<char16_t> again(OS_MAX_PATH);
    ASSERT(OsGetFullPathName(full.data(), OS_MAX_PATH, again.data(), nullptr));
    ASSERT(!StrCmp(full.data(), again.data()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    // The first byte splits the rest into the two paths of a relative path.
    const size_t split = 1 + (size_t)data[0] * (size - 1) / 256;
    const std::vector<char16_t> first = IFuzzText(data + 1, split - 1);
    const std::vector<char16_t> second = IFuzzText(data + split, size - split);
    IFuzzSplitMake(first.data());
    IFuzzEdit(first.data());
    IFuzzRelative(first.data(), second.data());
    IFuzzNormalise(second.data());
    return 0;
}
