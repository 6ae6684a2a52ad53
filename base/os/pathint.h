// Internal helpers of the path operations.
#pragma once

// "\" and "/" both separate path components. The name stands without the
// module prefix so that assertion texts read as the path code writes them.
constexpr bool IsSlash(char16_t ch) {
    return ch == u'\\' || ch == u'/';
}

// Characters of the network root "\\server\share" at the start of path (the
// share may be missing), or 0 when path begins with no network root. A root
// needs a server name.
unsigned IPathNetworkRootLength(const char16_t path[]);

// Characters of the drive PathSplit reports: a letter and a colon, or a
// network root.
unsigned IPathDriveLength(const char16_t path[]);
