// Registry access: the program's install record and settings store.
//
// Keys are paths of names joined by '\' under one of two roots, the local
// machine (every user) and the current user; each key holds named values,
// text or 32-bit numbers. Names compare without regard to the case of A-Z.
// Keys are passed around as opaque handles; a null handle stands for a
// missing key and every operation accepts it.
//
// On this system the store is the program's own: one text file per root,
// $XDG_CONFIG_HOME/Kestrune/registry.txt for the current user and
// /etc/kestrune/registry.txt for the local machine (the folders can be named
// by KS_REG_CURRENT_USER_DIR and KS_REG_LOCAL_MACHINE_DIR). Every change
// rereads and rewrites the whole file under an exclusive lock and replaces
// it atomically, so several processes may write at once without losing a
// change and a reader always sees a whole file. A root whose folder cannot
// be written refuses creation and changes, as a registry refuses a user
// without the rights.
#pragma once

#include <cstdint>

enum : uint32_t { OS_REG_ROOT_LOCAL_MACHINE = 0, OS_REG_ROOT_CURRENT_USER = 1, OS_REG_ROOTS };

// Access of an opened key.
enum : uint32_t {
    OS_REG_ACCESS_READ = 1,
    OS_REG_ACCESS_WRITE = 2,
    OS_REG_ACCESS_ALL = OS_REG_ACCESS_READ | OS_REG_ACCESS_WRITE,
};

struct OsRegKeyRec;
using HOsRegKey = OsRegKeyRec*;

// The key, or null when it does not exist. An empty path names the root.
HOsRegKey OsRegOpenKey(uint32_t root, const char16_t keyName[], uint32_t access);
// The key, created with its missing ancestors when absent; null when the
// root cannot be written.
HOsRegKey OsRegCreateKey(uint32_t root, const char16_t keyName[], uint32_t access);
// Null is ignored.
void OsRegCloseKey(HOsRegKey key);

// Deletes a key and its values; a key with subkeys stays. True when deleted.
bool OsRegDeleteKey(uint32_t root, const char16_t keyName[]);
// True when the value existed and was deleted; nothing for a null key.
bool OsRegDeleteValue(HOsRegKey key, const char16_t value[]);

// The value when it is text (OS_REG_TYPE_SZ only), cut to chars - 1
// characters; otherwise string is empty. True when a text was found.
bool OsRegQueryString(HOsRegKey key, const char16_t value[], unsigned chars, char16_t string[]);
// True with the value when it is a 32-bit number; otherwise *result is 0.
bool OsRegQueryDword(HOsRegKey key, const char16_t value[], uint32_t* result);

// Set a value, replacing one of the same name whatever its type. Nothing
// for a null key, a key opened without write access or a key deleted since
// it was opened; true when stored.
bool OsRegSetString(HOsRegKey key, const char16_t value[], const char16_t string[]);
bool OsRegSetDword(HOsRegKey key, const char16_t value[], uint32_t dword);

// The text value valueName of the key "Software\<programName>": under the
// local machine when that key exists there (empty when it lacks the value),
// else under the current user; empty when neither key exists.
void RegGetString(const char16_t programName[], const char16_t valueName[], char16_t dest[], unsigned chars);
