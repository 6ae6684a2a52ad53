// File-system paths: splitting and joining, full and relative paths, folder
// chains, finding files and the well-known folders.
//
// Paths are UTF-16 text. The text operations accept "\" and "/" alike as
// separators and keep drives ("C:") and network roots ("\\server\share") as
// parts of the text; joined paths are written with "\". The operations that
// ask the system convert "\" to "/" on the way down, and the paths they hand
// back (full paths, special folders, found files) are written with "\" too, so
// that paths made here and paths from the system compare as text. A name that
// holds a "\" of its own cannot be addressed and is not listed. There are no
// drives here: a full path begins with "\".
//
// System failures are results and leave the system's error code (errno) set
// for the caller.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// The path capacity: every buffer that holds a whole path has this many
// characters, terminator included.
constexpr unsigned OS_MAX_PATH = 260;
// The capacity of each part that PathSplit writes, terminator included.
constexpr unsigned PATH_PART_CHARS = 256;

// Kind flags of a found entry; PATH_FOUND_FOLDER also marks a folder for
// PathMakeRelative.
enum : uint32_t {
    PATH_FOUND_FILE = 1,
    PATH_FOUND_FOLDER = 2,
    PATH_FOUND_HIDDEN = 4, // the name begins with "."
    PATH_FOUND_SYSTEM = 8, // neither a regular file nor a folder (device, pipe, socket, broken link)
    PATH_FOUND_LINK = 16,  // a symbolic link; the other flags describe its target
};

// One entry that PathFindFiles appends.
struct PathFoundFile {
    uint32_t flags;         // PATH_FOUND_*
    uint64_t size;          // bytes
    uint64_t lastWriteTime; // system file time: 100 ns units since 1601-01-01 UTC
    char16_t path[OS_MAX_PATH];
};

// PathFindFiles flags.
enum : uint32_t {
    PATH_FIND_FILES = 1,
    PATH_FIND_FOLDERS = 2,
    PATH_FIND_HIDDEN = 4,
    PATH_FIND_SYSTEM = 8,
    PATH_FIND_RECURSE = 16, // also implied by "**" in the pattern
};

// PathCreateDirectory flags and results.
enum : uint32_t {
    PATH_CREATE_PARENTS = 1,        // also create the missing parents
    PATH_CREATE_EXISTING_FAILS = 2, // an existing folder is a failure
    PATH_CREATE_SYSTEM_ERROR = 4,   // answer the system's error code instead of PATH_CREATE_*
    PATH_CREATE_FILE_PATH = 8,      // the path names a file: create its folder
    PATH_CREATE_PRIVATE = 16,       // folders made are for the user alone (crash dumps, logs)
};
enum : unsigned {
    PATH_CREATE_OK = 0,
    PATH_CREATE_FAILED = 1,
    PATH_CREATE_ACCESS_DENIED = 2,
    PATH_CREATE_IS_FILE = 3,
    PATH_CREATE_EXISTS = 4,
};

// PathRemoveDirectory flags.
enum : uint32_t {
    PATH_REMOVE_PARENTS = 1,   // also remove each parent that became empty
    PATH_REMOVE_FILE_PATH = 8, // the path names a file: start at its folder
};

// Text operations ------------------------------------------------------------

// Splits path into its drive (a letter and a colon, or "\\server\share"), its
// folder (up to and including the last separator), its file name (up to the
// last "." of the name) and its extension (from that "." on). Each output
// may be null and otherwise holds PATH_PART_CHARS characters. False, with
// every output empty, when a part asked for does not fit its buffer: a cut
// part would join again into another path.
bool PathSplit(const char16_t path[], char16_t drive[], char16_t dir[], char16_t fname[], char16_t ext[]);

// Joins the parts (each may be null) into path, writing every "/" as "\":
// a "\" is added after a folder that does not end in one, one leading
// separator of fname is dropped, and a "." is added before an extension that
// lacks it. False, with path empty, when the result does not fit dstChars
// characters, terminator included (never a shorter path, which would name
// another file); dstChars 0 writes nothing and fails. A drive must not end in
// a separator.
bool PathMake(char16_t path[], unsigned dstChars, const char16_t drive[], const char16_t dir[],
              const char16_t fname[], const char16_t ext[]);

// The character after the last separator or ":" (or after a network root's
// share), or path itself.
const char16_t* PathFindFileName(const char16_t path[]);
// The last "." of the file name, or the end of the path.
const char16_t* PathFindExtension(const char16_t path[]);

inline char16_t* PathFindFileName(char16_t path[]) {
    return const_cast<char16_t*>(PathFindFileName(static_cast<const char16_t*>(path)));
}
inline char16_t* PathFindExtension(char16_t path[]) {
    return const_cast<char16_t*>(PathFindExtension(static_cast<const char16_t*>(path)));
}

// False when the path begins with a separator or its second character is
// ":"; true otherwise, also for an empty path.
bool PathIsRelative(const char16_t path[]);

// The relative path that leads from one location to another, written with
// "\" ("..\c\f.txt", ".\f.txt"). fromKind with PATH_FOUND_FOLDER says that
// from is a folder; otherwise from's own folder is the start. toKind does not
// change the result. Folder names compare without regard to the case of A-Z.
// False, with dst empty, when the paths share not even their first component
// (different drives) or the result does not fit.
bool PathMakeRelative(char16_t dst[], uint32_t fromKind, const char16_t from[], uint32_t toKind,
                      const char16_t to[], unsigned dstChars);

// src as the system writes it, for messages and the log: every "\" a "/",
// so that a user can paste the path into a shell. The path layer's own form
// stays "\"; dst may be src. The text is cut to dstChars (terminated).
void PathToSystemForm(char16_t dst[], const char16_t src[], unsigned dstChars);

// Operations that ask the system ----------------------------------------------

// The full path of src, made from the current folder when src is relative,
// with "." and ".." resolved as text and separators made single. dst may be
// src. A path with a drive has no meaning here and fails. False, with dst
// empty, when the result is empty or does not fit.
bool PathFromString(char16_t dst[], const char16_t src[], unsigned dstChars);

// The full path of path taken relative to baseDir, which must be a folder.
// The current folder is left alone.
bool PathFromStringInDir(char16_t dst[], const char16_t path[], unsigned dstChars, const char16_t baseDir[]);

// The full path of the file of a module: null for the program, otherwise any
// address inside a loaded library. False, with dst empty, on failure.
bool PathGetModuleFile(const void* module, char16_t dst[], unsigned dstChars);
bool PathGetProgramFile(char16_t dst[], unsigned dstChars);

// The user's documents folder ($XDG_DOCUMENTS_DIR, else ~/Documents), created
// when missing, without a trailing separator. chars must be at least
// OS_MAX_PATH. False, with dst empty, on failure (logged).
bool GetPersonalDir(char16_t dst[], unsigned chars);

// The temporary folder ($TMPDIR, else /tmp) with a trailing separator; "\tmp\"
// when the system's does not fit.
void PathGetTempDir(char16_t dst[], unsigned dstChars);

// Makes the program's folder the current folder.
bool PathSetCurrentToProgramDir();

// Creates a folder; see the PATH_CREATE_* flags and results. The prefixes
// below the first component of the full path are created in turn with
// PATH_CREATE_PARENTS; only the last creation's result counts.
unsigned PathCreateDirectory(const char16_t path[], uint32_t flags);

// Removes a folder and, with PATH_REMOVE_PARENTS, each parent that is left
// empty, stopping at the first that cannot be removed. Links to folders are
// never followed. True when the first folder was removed.
bool PathRemoveDirectory(const char16_t path[], uint32_t flags);

// True when the file was deleted.
bool PathDeleteFile(const char16_t path[]);

// True when the path exists and is not a folder.
bool PathIsFile(const char16_t path[]);

// Appends to list the entries of pattern's folder whose names match pattern's
// file-name part ("*" any run, "?" any one character, without regard to the
// case of A-Z; "*.*" matches every name). See the PATH_FIND_* flags; "." and
// ".." are never listed, and links to folders are listed but not descended.
// Entries whose full path would not fit are left out. False when the folder
// could not be read for a reason other than a missing file or folder (logged).
bool PathFindFiles(TArray<PathFoundFile>* list, const char16_t pattern[], uint32_t flags);
