// Path text operations: pure, no system calls.

#include "base/os/path.h"

#include "base/os/core/err.h"
#include "base/os/pathint.h"
#include "base/rtl/core/str.h"

#include <cstddef>

namespace {

bool IPathIsAsciiLetter(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

// Whether [begin, end) fits a part buffer, terminator included.
bool IPathPartFits(const char16_t* begin, const char16_t* end) {
    return end - begin < (ptrdiff_t)PATH_PART_CHARS;
}

// Copies [begin, end), which fits, into a part buffer.
void IPathCopyPart(char16_t dst[], const char16_t* begin, const char16_t* end) {
    if (!dst)
        return;
    const unsigned count = (unsigned)(end - begin);
    for (unsigned i = 0; i < count; ++i)
        dst[i] = begin[i];
    dst[count] = 0;
}

void IPathClearPart(char16_t dst[]) {
    if (dst)
        dst[0] = 0;
}

// Writes text at *cursor, "/" as "\", up to limit; false when it was cut.
bool IPathPut(char16_t** cursor, char16_t* limit, const char16_t text[]) {
    for (; *text; ++text) {
        // limit is the slot kept for the terminator. Text that ends exactly there leaves the loop
        // first and counts as whole: with a limit 3 characters on, "abc" passes and "abcd" is cut.
        if (*cursor == limit)
            return false;
        *(*cursor)++ = *text == u'/' ? u'\\' : *text;
    }
    return true;
}

bool IPathPutChar(char16_t** cursor, char16_t* limit, char16_t ch) {
    if (*cursor == limit)
        return false;
    *(*cursor)++ = ch;
    return true;
}

// Separators count as equal, A-Z as a-z.
bool IPathSameChar(char16_t a, char16_t b) {
    if (IsSlash(a) && IsSlash(b))
        return true;
    return StrCharToLowerAscii(a) == StrCharToLowerAscii(b);
}

// The end of the component that starts at pos: after the next separator, or
// the end of the text.
unsigned IPathComponentEnd(const char16_t path[], unsigned pos) {
    // For "a\b", position 0 gives 2 and position 2 gives 3. At the terminator pos comes back
    // unchanged, which PathMakeRelative takes as the end of the text.
    while (path[pos]) {
        if (IsSlash(path[pos++]))
            break;
    }
    return pos;
}

bool IPathSameComponent(const char16_t a[], const char16_t b[], unsigned pos, unsigned end) {
    for (; pos < end; ++pos) {
        if (!IPathSameChar(a[pos], b[pos]))
            return false;
    }
    return true;
}

// Appends to a relative path under construction; remembers a cut.
struct PathBuilder {
    char16_t* dst;
    unsigned chars;
    unsigned length;
    bool cut;

    void Append(const char16_t text[]) {
        for (; *text; ++text) {
            // One character stays free for the terminator. After a cut the text may be left
            // without one, so the caller has to discard it.
            if (length + 1 >= chars) {
                cut = true;
                return;
            }
            dst[length++] = *text == u'/' ? u'\\' : *text;
        }
        dst[length] = 0;
    }
};

} // namespace

unsigned IPathNetworkRootLength(const char16_t path[]) {
    if (!IsSlash(path[0]) || !IsSlash(path[1]))
        return 0;
    unsigned pos = 2;
    while (path[pos] && !IsSlash(path[pos]))
        ++pos;
    if (pos == 2)
        return 0;
    // A separator belongs to the root only when a share name follows it, so
    // that a root never ends in a separator.
    if (IsSlash(path[pos]) && path[pos + 1] && !IsSlash(path[pos + 1])) {
        // "\\srv\share\f" gives 11, while "\\srv\" and "\\srv\\x" give 5.
        pos += 1;
        while (path[pos] && !IsSlash(path[pos]))
            ++pos;
    }
    return pos;
}

unsigned IPathDriveLength(const char16_t path[]) {
    if (IPathIsAsciiLetter(path[0]) && path[1] == u':')
        return 2;
    return IPathNetworkRootLength(path);
}

// Finds three cut points, driveEnd, nameStart and dot, and copies the ranges between them. The
// ranges adjoin, so no character is lost: "C:\a.b\f.tar.gz" gives "C:", "\a.b\", "f.tar" and
// ".gz".
bool PathSplit(const char16_t path[], char16_t drive[], char16_t dir[], char16_t fname[], char16_t ext[]) {
    ASSERT(path);
    // An output that shared path's buffer would overwrite text that the later copies still read.
    // path is not null, so null outputs pass.
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    const char16_t* const driveEnd = path + IPathDriveLength(path);
    const char16_t* nameStart = driveEnd;
    const char16_t* end = driveEnd;
    for (; *end; ++end) {
        if (IsSlash(*end))
            nameStart = end + 1;
    }
    // Left at end when the name has no ".", which makes the extension empty. The search starts at
    // the name, so a "." in a folder does not count; ".rc" is all extension.
    const char16_t* dot = end;
    for (const char16_t* p = nameStart; p != end; ++p) {
        if (*p == u'.')
            dot = p;
    }
    // A part cut to its buffer would join again into some other path.
    if ((drive && !IPathPartFits(path, driveEnd)) || (dir && !IPathPartFits(driveEnd, nameStart)) ||
        (fname && !IPathPartFits(nameStart, dot)) || (ext && !IPathPartFits(dot, end))) {
        IPathClearPart(drive);
        IPathClearPart(dir);
        IPathClearPart(fname);
        IPathClearPart(ext);
        return false;
    }
    IPathCopyPart(drive, path, driveEnd);
    IPathCopyPart(dir, driveEnd, nameStart);
    IPathCopyPart(fname, nameStart, dot);
    IPathCopyPart(ext, dot, end);
    return true;
}

bool PathMake(char16_t path[], unsigned dstChars, const char16_t drive[], const char16_t dir[],
              const char16_t fname[], const char16_t ext[]) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);
    if (!dstChars)
        return false;
    // path itself moves on as the write cursor, so the beginning is kept for emptying the text on
    // failure. Once whole turns false, the later steps are skipped.
    char16_t* const start = path;
    char16_t* const limit = path + dstChars - 1;
    bool whole = true;
    if (drive && *drive) {
        whole = IPathPut(&path, limit, drive);
        if (whole)
            ASSERT(!IsSlash(path[-1]));
    }
    if (whole && dir && *dir) {
        whole = IPathPut(&path, limit, dir);
        if (whole && !IsSlash(path[-1]))
            whole = IPathPutChar(&path, limit, u'\\');
    }
    if (whole && fname) {
        if (IsSlash(*fname))
            ++fname;
        whole = IPathPut(&path, limit, fname);
    }
    if (whole && ext && *ext) {
        if (*ext != u'.')
            whole = IPathPutChar(&path, limit, u'.');
        whole = whole && IPathPut(&path, limit, ext);
    }
    // A shorter path would name another file.
    if (!whole) {
        start[0] = 0;
        return false;
    }
    *path = 0;
    return true;
}

const char16_t* PathFindFileName(const char16_t path[]) {
    ASSERT(path);
    // Starting after the root keeps a share from passing for a file: "\\srv\share" gives the end
    // of the text, not "share".
    const char16_t* name = path + IPathNetworkRootLength(path);
    for (const char16_t* p = name; *p; ++p) {
        if (IsSlash(*p) || *p == u':')
            name = p + 1;
    }
    return name;
}

const char16_t* PathFindExtension(const char16_t path[]) {
    const char16_t* const name = PathFindFileName(path);
    const char16_t* dot = nullptr;
    const char16_t* p = name;
    for (; *p; ++p) {
        if (*p == u'.')
            dot = p;
    }
    // p stands at the terminator here, so a name without a "." gives an empty text and not null.
    return dot ? dot : p;
}

bool PathIsRelative(const char16_t path[]) {
    ASSERT(path);
    if (IsSlash(path[0]))
        return false;
    return !(path[0] && path[1] == u':');
}

bool PathMakeRelative(char16_t dst[], uint32_t fromKind, const char16_t from[], uint32_t toKind,
                      const char16_t to[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    (void)toKind;
    dst[0] = 0;

    // The longest run of whole components the two paths share.
    unsigned prefixLength = 0;
    // Example: from "C:\a\b\x.txt" and to "C:\a\c\f.txt" share "C:\" and "a\", so the prefix is 5.
    // One folder, "b\", is left in from and gives "..", and the rest of to is added from its
    // separator at 4: "..\c\f.txt".
    for (unsigned pos = 0;;) {
        const unsigned fromEnd = IPathComponentEnd(from, pos);
        const unsigned toEnd = IPathComponentEnd(to, pos);
        // Equal ends are required before the characters are compared, because IPathSameComponent
        // looks for no terminator and could run past the shorter text.
        if (fromEnd == pos || fromEnd != toEnd || !IPathSameComponent(from, to, pos, fromEnd))
            break;
        prefixLength = pos = fromEnd;
        if (!from[pos] || !to[pos])
            break;
    }
    if (!prefixLength)
        return false;
    if (prefixLength == 2 && from[1] == u':')
        prefixLength = 3;

    const unsigned fromLength = StrLen(from);
    const unsigned toLength = StrLen(to);
    const unsigned folderLength =
        (fromKind & PATH_FOUND_FOLDER) ? fromLength : (unsigned)(PathFindFileName(from) - from);
    // A from file that matched to whole: the walk went past its folder.
    if (prefixLength > folderLength)
        prefixLength = folderLength;

    PathBuilder result = {dst, dstChars, 0, false};
    unsigned pos = prefixLength;
    if (pos < folderLength && IsSlash(from[pos]))
        ++pos;
    if (pos >= folderLength)
        result.Append(u".");
    while (pos < folderLength) {
        unsigned end = IPathComponentEnd(from, pos);
        // A folder that ends at a ":" can end inside a component; the file name after it must not
        // be walked.
        if (end > folderLength)
            end = folderLength;
        result.Append(u"..");
        // The separator goes between two ".." only; the one after the last comes with the rest of
        // to.
        if (end < folderLength)
            result.Append(u"\\");
        pos = end;
    }

    if (prefixLength < toLength) {
        if (!IsSlash(to[prefixLength])) {
            if (!prefixLength || !IsSlash(to[prefixLength - 1])) {
                // Only a from file whose folder ends without a separator (a
                // bare name, a drive's colon) comes here.
                result.Append(u"\\");
                result.Append(to + prefixLength);
                prefixLength = toLength;
            } else {
                // Steps back onto the separator that ends the prefix, which then joins the dots to
                // the rest.
                --prefixLength;
            }
        }
        if (prefixLength < toLength) {
            ASSERT(IsSlash(to[prefixLength]));
            result.Append(to + prefixLength);
        }
    }
    if (result.cut) {
        dst[0] = 0;
        return false;
    }
    return true;
}

void PathToSystemForm(char16_t dst[], const char16_t src[], unsigned dstChars) {
    ASSERT(dst && src && dstChars);
    unsigned length = 0;
    // Each character is read before its own place is written, and the terminator comes last, so
    // dst may be src. With dstChars 4, "a\bcd" becomes "a/b".
    for (; src[length] && length + 1 < dstChars; ++length)
        dst[length] = src[length] == u'\\' ? u'/' : src[length];
    dst[length] = 0;
}
