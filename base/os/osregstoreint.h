// The registry store's text form, for the registry layer and its tests.
//
// One store is one root (current user, local machine). Its file is UTF-8
// text: a comment line, then per key a header line "[path]" (components
// joined by '\') and per value a line "name=type:payload". Types are "sz"
// and "expand_sz" (text), "dword" (eight hexadecimal digits) and "hex" (bytes
// as pairs of hexadecimal digits). Any byte that would break the line's
// structure (control bytes, '%', and in names and paths '=', '[', ']', ';')
// is written "%XX". Names and paths compare without regard to the case of A-Z.
//
// The file lies outside the program's control: the parser skips every line
// it cannot read whole and stops taking keys and values past fixed limits,
// telling its caller so that nothing is rewritten from a partial picture.
#pragma once

#include "base/rtl/core/array.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Value types, numbered as the system registry numbers them.
enum : uint32_t {
    OS_REG_TYPE_SZ = 1,
    OS_REG_TYPE_EXPAND_SZ = 2,
    OS_REG_TYPE_BINARY = 3,
    OS_REG_TYPE_DWORD = 4,
};

// Limits of one store: keys, values per key and file bytes.
constexpr uint32_t OS_REG_MAX_KEYS = 4096;
constexpr uint32_t OS_REG_MAX_VALUES = 4096;
constexpr size_t OS_REG_MAX_FILE_BYTES = 1 << 20;

struct IOsRegValue {
    TArray<char> name; // terminated UTF-8
    uint32_t type = 0;
    uint32_t dword = 0;
    TArray<char> data; // text: terminated UTF-8; binary: the bytes
};

struct IOsRegKey {
    TArray<char> path; // terminated UTF-8, normalised
    TArray<IOsRegValue> values;
};

struct IOsRegStore {
    TArray<IOsRegKey> keys;
    bool truncated = false; // the parser dropped keys or values past a limit
};

template <>
struct TMovableAsBytes<IOsRegValue> : std::true_type {};
template <>
struct TMovableAsBytes<IOsRegKey> : std::true_type {};

// A key path with empty components dropped ("\a\\b\" is "a\b"); empty for
// the root itself.
void IOsRegNormalizePath(const char path[], TArray<char>* normalized);

// The store of a file's text; the store must be empty.
void IOsRegParse(IOsRegStore* store, const char text[], size_t bytes);
// The file's text of a store.
void IOsRegFormat(const IOsRegStore& store, TArray<char>* text);

// Lookups by normalised path and by name; null when absent.
IOsRegKey* IOsRegFindKey(IOsRegStore* store, const char path[]);
IOsRegValue* IOsRegFindValue(IOsRegKey* key, const char name[]);
// Whether any key lies below path.
bool IOsRegHasSubkeys(const IOsRegStore& store, const char path[]);

// The key of path with every missing ancestor; null past the key limit.
IOsRegKey* IOsRegCreateKey(IOsRegStore* store, const char path[]);
// The value of name, added empty when absent; null past the value limit.
IOsRegValue* IOsRegCreateValue(IOsRegKey* key, const char name[]);
