// File-system calls of the platform layer.
//
// Each wrapper takes UTF-16 text, converts it to the system's UTF-8 with every
// "\" turned into "/", and makes the call; paths it hands back are UTF-16
// with "\" separators (see base/os/path.h). A path that does not convert
// whole fails with ENAMETOOLONG instead of reaching the system cut. Failures
// leave errno set, as the system's last error.
#pragma once

#include <cstdint>

// Attribute bits of OsGetFileAttributes and the find records.
enum : uint32_t {
    OS_FILE_ATTR_READONLY = 0x01, // the owner may not write
    OS_FILE_ATTR_HIDDEN = 0x02,   // the name begins with "."
    OS_FILE_ATTR_SYSTEM = 0x04,   // neither a regular file nor a folder
    OS_FILE_ATTR_DIRECTORY = 0x10,
    OS_FILE_ATTR_REPARSE = 0x400, // a symbolic link (the other bits describe its target)
    OS_FILE_ATTR_INVALID = 0xFFFFFFFF,
};

// OsCreateFile access, share and creation values.
enum : uint32_t {
    OS_FILE_ACCESS_READ = 1,
    OS_FILE_ACCESS_WRITE = 2,
};
enum : uint32_t {
    OS_FILE_SHARE_NONE = 0,
    OS_FILE_SHARE_READ = 1,
    OS_FILE_SHARE_WRITE = 2,
};
enum OsFileCreation : uint32_t {
    OS_FILE_CREATE_NEW,        // fails when the file exists
    OS_FILE_CREATE_ALWAYS,     // creates or truncates
    OS_FILE_OPEN_EXISTING,     // fails when the file is missing
    OS_FILE_OPEN_ALWAYS,       // opens or creates
    OS_FILE_TRUNCATE_EXISTING, // opens and truncates; fails when missing
    OS_FILE_CREATIONS
};

// One entry of a directory enumeration.
struct OsFindData {
    uint32_t attributes;    // OS_FILE_ATTR_*
    uint64_t size;          // bytes
    uint64_t lastWriteTime; // 100 ns units since 1601-01-01 UTC
    char16_t name[260];
};

struct OsFindState;
using HOsFind = OsFindState*;

// Opens or creates a file and answers its descriptor (close-on-exec), or -1.
// Share modes hold between the program's own opens: an open that shares
// nothing takes an exclusive lock on the file, one that shares reading a
// shared lock, and an open that the locks of another holder forbid fails
// with EBUSY. The file mode of a new file is 0666 less the umask.
int OsCreateFile(const char16_t path[], uint32_t access, uint32_t share, OsFileCreation creation);

bool OsCreateDirectory(const char16_t path[]);
bool OsRemoveDirectory(const char16_t path[]);
bool OsDeleteFile(const char16_t path[]);
// Fails with EEXIST when the destination exists.
bool OsMoveFile(const char16_t from[], const char16_t to[]);

// Renames from over to in one step, replacing to when it exists (no folder
// on either side), and makes the change durable. A crash leaves either the
// old to or the new one.
bool OsReplaceFile(const char16_t from[], const char16_t to[]);

// A name for the temporary file that will replace path: path with
// ".ks-new-" and sixteen random hexadecimal digits appended, so that no one
// can lay a link at it in advance. Create it exclusively without following
// links (OS_FILE_CREATE_NEW does both). False when it does not fit in
// dstChars units or the system has no random bytes.
bool OsMakeTempPath(char16_t dst[], unsigned dstChars, const char16_t path[]);

// OS_FILE_ATTR_INVALID when the path does not exist.
uint32_t OsGetFileAttributes(const char16_t path[]);
// Only OS_FILE_ATTR_READONLY can be changed: it clears or restores the write
// permission of the owner, group and others as the umask allows.
bool OsSetFileAttributes(const char16_t path[], uint32_t attributes);

// Enumerates the entries of pattern's folder whose names match its file-name
// part ("*", "?", without regard to the case of A-Z; "*.*" matches every
// name), "." and ".." included as the system lists them. Names that would not
// come back unchanged to the system (a "\" in them, bytes that are no UTF-8)
// are left out. Null with errno ENOENT when the folder is missing or nothing
// matches, else with the system's error; close a handle with OsFindClose.
HOsFind OsFindFirstFile(const char16_t pattern[], OsFindData* data);
bool OsFindNextFile(HOsFind find, OsFindData* data);
void OsFindClose(HOsFind find);

// The current folder, without a trailing separator unless it is the root;
// the length written, or 0 when it fails or does not fit.
unsigned OsGetCurrentDirectory(unsigned dstChars, char16_t dst[]);
bool OsSetCurrentDirectory(const char16_t dir[]);

// The full path of path (see PathFromString) and, when filePart is given,
// the position of its file-name part in dst (null when it ends in a
// separator). The length written, or 0 when it fails or does not fit.
unsigned OsGetFullPathName(const char16_t path[], unsigned dstChars, char16_t dst[], char16_t** filePart);

// The file of the program (null module) or of the library that holds the
// given address; the length written, or 0.
unsigned OsGetModuleFileName(const void* module, char16_t dst[], unsigned dstChars);

// The user's documents folder, created when missing, without a trailing
// separator; the length written, or 0.
unsigned OsGetPersonalFolder(char16_t dst[], unsigned dstChars);

// The temporary folder with a trailing separator; the length written, or 0.
unsigned OsGetTempPath(unsigned dstChars, char16_t dst[]);

// Free bytes on the volume of a folder: the smaller of the bytes free to the
// caller and all free bytes; 0 on failure. A separator is added to the path
// when it has none.
uint64_t OsGetDiskFreeSpace(const char16_t path[]);

// The system's message text for an error code, every CR and LF turned into a
// space, cut to dstChars - 1 characters.
void OsFormatErrorText(int error, unsigned dstChars, char16_t dst[]);
