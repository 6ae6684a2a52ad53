// Registry access over the program's own store: one text file per root,
// changed only by rewriting it whole under an exclusive lock.

#include "base/os/osreg.h"
#include "base/os/osregstoreint.h"

#include "base/os/core/err.h"
#include "base/os/fileint.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

struct OsRegKeyRec {
    uint32_t root = 0;
    uint32_t access = 0;
    TArray<char> path; // terminated UTF-8, normalised
};

namespace {

const char s_fileName[] = "/registry.txt";
// The lock has a file of its own: the store's file is replaced on every
// change, and a lock on a replaced file would guard nothing.
const char s_lockName[] = "/registry.lock";

enum class Change { FAILED, UNCHANGED, CHANGED };

void IOsRegAppend(TArray<char>* text, const char str[]) {
    if (text->Count() && !text->Last())
        text->Pop();
    text->AddRange(str, StrLenA(str) + 1);
}

void IOsRegToUtf8(const char16_t text[], TArray<char>* utf8) {
    utf8->SetCount(StrUtf8Bytes(text));
    StrToUtf8(utf8->Data(), text, utf8->Count());
}

const char* IOsRegGetEnv(const char name[]) {
    const char* const value = getenv(name);
    return value && value[0] ? value : nullptr;
}

// The folder of a root's files; false when the user has no known home.
bool IOsRegGetDir(uint32_t root, TArray<char>* dir) {
    dir->Clear();
    if (root == OS_REG_ROOT_LOCAL_MACHINE) {
        const char* const folder = IOsRegGetEnv("KS_REG_LOCAL_MACHINE_DIR");
        IOsRegAppend(dir, folder ? folder : "/etc/kestrune");
        return true;
    }
    if (const char* const folder = IOsRegGetEnv("KS_REG_CURRENT_USER_DIR")) {
        IOsRegAppend(dir, folder);
        return true;
    }
    const char* const config = IOsRegGetEnv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        IOsRegAppend(dir, config);
    } else {
        const char* const home = IOsRegGetEnv("HOME");
        if (!home)
            return false;
        IOsRegAppend(dir, home);
        IOsRegAppend(dir, "/.config");
    }
    IOsRegAppend(dir, "/Kestrune");
    return true;
}

mode_t IOsRegFileMode(uint32_t root) {
    return root == OS_REG_ROOT_LOCAL_MACHINE ? 0644 : 0600;
}

mode_t IOsRegDirMode(uint32_t root) {
    return root == OS_REG_ROOT_LOCAL_MACHINE ? 0755 : 0700;
}

bool IOsRegMakeDirs(const TArray<char>& dir, mode_t mode) {
    TArray<char> path;
    path.Assign(dir.Data(), dir.Count());
    for (uint32_t i = 1; i < path.Count(); ++i) {
        if (path[i] != '/' && path[i])
            continue;
        const char saved = path[i];
        path[i] = 0;
        const bool made = !mkdir(path.Data(), mode) || errno == EEXIST;
        path[i] = saved;
        if (!made)
            return false;
    }
    return true;
}

// The whole file; an absent file reads as empty. False when it cannot be
// read, is no regular file or is larger than any store the program writes.
bool IOsRegReadFile(const char path[], TArray<char>* text) {
    text->Clear();
    // Non-blocking, so that a named pipe in the store's place does not hold
    // the start until a writer comes; it is refused below.
    const int file = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0)
        return errno == ENOENT;
    struct stat info;
    if (fstat(file, &info) || !S_ISREG(info.st_mode)) {
        close(file);
        return false;
    }
    bool ok = true;
    char block[16384];
    for (;;) {
        const ssize_t got = read(file, block, sizeof(block));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = !got;
            break;
        }
        if (text->Count() + (size_t)got > OS_REG_MAX_FILE_BYTES) {
            ok = false;
            break;
        }
        text->AddRange(block, (uint32_t)got);
    }
    close(file);
    return ok;
}

bool IOsRegLoad(uint32_t root, IOsRegStore* store) {
    TArray<char> path;
    if (!IOsRegGetDir(root, &path))
        return false;
    IOsRegAppend(&path, s_fileName);
    TArray<char> text;
    if (!IOsRegReadFile(path.Data(), &text))
        return false;
    IOsRegParse(store, text.Data(), text.Count());
    return true;
}

bool IOsRegWriteAll(int file, const char* data, size_t bytes) {
    while (bytes) {
        const ssize_t written = write(file, data, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        bytes -= (size_t)written;
    }
    return true;
}

// Writes the store beside the file, makes it durable, then puts it in the
// file's place in one step: a reader sees the old or the new store whole.
bool IOsRegSave(uint32_t root, const TArray<char>& dir, const IOsRegStore& store) {
    TArray<char> text;
    IOsRegFormat(store, &text);
    if (text.Count() > OS_REG_MAX_FILE_BYTES)
        return false;

    TArray<char> path;
    path.Assign(dir.Data(), dir.Count());
    IOsRegAppend(&path, s_fileName);
    // A fresh name, created new and never through a link: under a shared
    // folder (the machine's root) a link laid at a fixed name would have
    // the store written into the file it names.
    char suffix[OS_TEMP_SUFFIX_BYTES];
    if (!IOsMakeTempSuffix(suffix))
        return false;
    TArray<char> temp;
    temp.Assign(path.Data(), path.Count());
    IOsRegAppend(&temp, suffix);

    const int file = open(temp.Data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          IOsRegFileMode(root));
    if (file < 0)
        return false;
    const bool written = IOsRegWriteAll(file, text.Data(), text.Count()) && !fsync(file);
    if (close(file) || !written || rename(temp.Data(), path.Data())) {
        unlink(temp.Data());
        return false;
    }
    const int folder = open(dir.Data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// Reads, changes and rewrites a root's store under its exclusive lock, so
// that concurrent changes from other processes are never lost. change is
// called with the store and answers a Change.
template <class ChangeProc>
bool IOsRegUpdate(uint32_t root, ChangeProc&& change) {
    TArray<char> dir;
    if (!IOsRegGetDir(root, &dir) || !IOsRegMakeDirs(dir, IOsRegDirMode(root)))
        return false;
    TArray<char> lockPath;
    lockPath.Assign(dir.Data(), dir.Count());
    IOsRegAppend(&lockPath, s_lockName);
    const int lock = open(lockPath.Data(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                          IOsRegFileMode(root));
    if (lock < 0)
        return false;
    struct stat info;
    if (fstat(lock, &info) || !S_ISREG(info.st_mode)) {
        close(lock);
        return false;
    }
    int locked;
    do
        locked = flock(lock, LOCK_EX);
    while (locked && errno == EINTR);

    bool ok = false;
    if (!locked) {
        IOsRegStore store;
        // A store the parser could not take whole is never rewritten: what
        // it dropped would be lost.
        if (IOsRegLoad(root, &store) && !store.truncated) {
            const Change result = change(&store);
            ok = result == Change::UNCHANGED || (result == Change::CHANGED && IOsRegSave(root, dir, store));
        }
    }
    close(lock); // releases the lock
    return ok;
}

void IOsRegKeyPath(const char16_t keyName[], TArray<char>* path) {
    TArray<char> utf8;
    IOsRegToUtf8(keyName, &utf8);
    IOsRegNormalizePath(utf8.Data(), path);
}

HOsRegKey IOsRegNewKey(uint32_t root, uint32_t access, TArray<char>&& path) {
    OsRegKeyRec* const key = new OsRegKeyRec;
    key->root = root;
    key->access = access;
    key->path = std::move(path);
    return key;
}

HOsRegKey IOsRegOpen(uint32_t root, TArray<char>&& path, uint32_t access) {
    // The root itself always exists.
    if (path[0]) {
        IOsRegStore store;
        if (!IOsRegLoad(root, &store) || !IOsRegFindKey(&store, path.Data()))
            return nullptr;
    }
    return IOsRegNewKey(root, access, std::move(path));
}

// The value of an open key in a freshly read store; null when the key, the
// value or the right to read is missing.
const IOsRegValue* IOsRegQuery(HOsRegKey key, const char16_t value[], IOsRegStore* store) {
    if (!key || !(key->access & OS_REG_ACCESS_READ) || !IOsRegLoad(key->root, store))
        return nullptr;
    IOsRegKey* const found = IOsRegFindKey(store, key->path.Data());
    if (!found)
        return nullptr;
    TArray<char> name;
    IOsRegToUtf8(value, &name);
    return IOsRegFindValue(found, name.Data());
}

// Sets a value of an open key; set fills the value in.
template <class SetProc>
bool IOsRegSet(HOsRegKey key, const char16_t value[], SetProc&& set) {
    if (!key || !(key->access & OS_REG_ACCESS_WRITE))
        return false;
    TArray<char> name;
    IOsRegToUtf8(value, &name);
    return IOsRegUpdate(key->root, [&](IOsRegStore* store) {
        IOsRegKey* const found = IOsRegFindKey(store, key->path.Data());
        if (!found)
            return Change::FAILED; // deleted since it was opened
        IOsRegValue* const stored = IOsRegCreateValue(found, name.Data());
        if (!stored)
            return Change::FAILED;
        set(stored);
        return Change::CHANGED;
    });
}

} // namespace

HOsRegKey OsRegOpenKey(uint32_t root, const char16_t keyName[], uint32_t access) {
    ASSERT(root < OS_REG_ROOTS);
    ASSERT(keyName);
    TArray<char> path;
    IOsRegKeyPath(keyName, &path);
    return IOsRegOpen(root, std::move(path), access);
}

HOsRegKey OsRegCreateKey(uint32_t root, const char16_t keyName[], uint32_t access) {
    ASSERT(root < OS_REG_ROOTS);
    ASSERT(keyName);
    TArray<char> path;
    IOsRegKeyPath(keyName, &path);
    const bool created = IOsRegUpdate(root, [&](IOsRegStore* store) {
        if (IOsRegFindKey(store, path.Data()))
            return Change::UNCHANGED;
        return IOsRegCreateKey(store, path.Data()) ? Change::CHANGED : Change::FAILED;
    });
    return created ? IOsRegNewKey(root, access, std::move(path)) : nullptr;
}

void OsRegCloseKey(HOsRegKey key) {
    delete key;
}

bool OsRegDeleteKey(uint32_t root, const char16_t keyName[]) {
    ASSERT(root < OS_REG_ROOTS);
    ASSERT(keyName);
    TArray<char> path;
    IOsRegKeyPath(keyName, &path);
    if (!path[0])
        return false; // the root stays
    return IOsRegUpdate(root, [&](IOsRegStore* store) {
        const IOsRegKey* const found = IOsRegFindKey(store, path.Data());
        // One level only: a key with subkeys stays.
        if (!found || IOsRegHasSubkeys(*store, path.Data()))
            return Change::FAILED;
        store->keys.RemoveAt((uint32_t)(found - store->keys.Data()));
        return Change::CHANGED;
    });
}

bool OsRegDeleteValue(HOsRegKey key, const char16_t value[]) {
    ASSERT(value);
    if (!key || !(key->access & OS_REG_ACCESS_WRITE))
        return false;
    TArray<char> name;
    IOsRegToUtf8(value, &name);
    return IOsRegUpdate(key->root, [&](IOsRegStore* store) {
        IOsRegKey* const found = IOsRegFindKey(store, key->path.Data());
        const IOsRegValue* const stored = found ? IOsRegFindValue(found, name.Data()) : nullptr;
        if (!stored)
            return Change::FAILED;
        found->values.RemoveAt((uint32_t)(stored - found->values.Data()));
        return Change::CHANGED;
    });
}

bool OsRegQueryString(HOsRegKey key, const char16_t value[], unsigned chars, char16_t string[]) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    string[0] = 0;
    IOsRegStore store;
    const IOsRegValue* const found = IOsRegQuery(key, value, &store);
    if (!found || found->type != OS_REG_TYPE_SZ)
        return false;
    StrFromUtf8(string, found->data.Data(), chars);
    return true;
}

bool OsRegQueryDword(HOsRegKey key, const char16_t value[], uint32_t* result) {
    ASSERT(value);
    ASSERT(result);
    *result = 0;
    IOsRegStore store;
    const IOsRegValue* const found = IOsRegQuery(key, value, &store);
    if (!found || found->type != OS_REG_TYPE_DWORD)
        return false;
    *result = found->dword;
    return true;
}

bool OsRegSetString(HOsRegKey key, const char16_t value[], const char16_t string[]) {
    ASSERT(value);
    ASSERT(string);
    TArray<char> text;
    IOsRegToUtf8(string, &text);
    return IOsRegSet(key, value, [&](IOsRegValue* stored) {
        stored->type = OS_REG_TYPE_SZ;
        stored->dword = 0;
        stored->data.Assign(text.Data(), text.Count());
    });
}

bool OsRegSetDword(HOsRegKey key, const char16_t value[], uint32_t dword) {
    ASSERT(value);
    return IOsRegSet(key, value, [&](IOsRegValue* stored) {
        stored->type = OS_REG_TYPE_DWORD;
        stored->dword = dword;
        stored->data.Clear();
    });
}

void RegGetString(const char16_t programName[], const char16_t valueName[], char16_t dest[], unsigned chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    dest[0] = 0;
    TArray<char> name;
    IOsRegToUtf8(programName, &name);
    TArray<char> raw;
    IOsRegAppend(&raw, "Software\\");
    IOsRegAppend(&raw, name.Data());

    // The local machine's key wins when it exists, even without the value.
    for (const uint32_t root : {OS_REG_ROOT_LOCAL_MACHINE, OS_REG_ROOT_CURRENT_USER}) {
        TArray<char> path;
        IOsRegNormalizePath(raw.Data(), &path);
        const HOsRegKey key = IOsRegOpen(root, std::move(path), OS_REG_ACCESS_READ);
        if (!key)
            continue;
        OsRegQueryString(key, valueName, chars, dest);
        OsRegCloseKey(key);
        return;
    }
}
