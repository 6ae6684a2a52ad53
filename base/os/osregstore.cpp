// The registry store's text form: parsing and formatting.

#include "base/os/osregstoreint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/str.h"

#include <cstring>
#include <utility>

namespace {

// Turns one store's file text into keys and values in memory and back. Parsing cuts the text into
// lines and carries the index of the current key from header to value lines, so a value belongs to
// the last header above it; formatting walks the same arrays in order and escapes what parsing
// would take for structure. Paths are normalised before they reach the lookups, which scan
// linearly and ignore case. Pointers to keys and values last only until another is added to the
// same array.
constexpr char OS_REG_SEPARATOR = '\\';

const char s_header[] = "; Kestrune registry store: [key path], then name=type:value per value.\n";

struct TypeName {
    uint32_t type;
    const char* name;
};

// The table serves both directions: a type added here also needs a payload case in
// IOsRegParsePayload and in IOsRegFormat.
const TypeName s_typeNames[] = {
    {OS_REG_TYPE_SZ, "sz"},
    {OS_REG_TYPE_EXPAND_SZ, "expand_sz"},
    {OS_REG_TYPE_BINARY, "hex"},
    {OS_REG_TYPE_DWORD, "dword"},
};

int IOsRegHexValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

void IOsRegTerminate(TArray<char>* text) {
    text->Add(0);
}

void IOsRegAppend(TArray<char>* text, const char str[]) {
    text->AddRange(str, StrLenA(str));
}

// Bytes that would break a line, and in names and paths the characters that
// give a line its structure.
bool IOsRegNeedsEscape(unsigned char ch, bool structural) {
    if (ch < 0x20 || ch == 0x7F || ch == '%')
        return true;
    return structural && (ch == '=' || ch == '[' || ch == ']' || ch == ';' || ch == '#');
}

void IOsRegAppendEscaped(TArray<char>* text, const char str[], bool structural) {
    // Reading the bytes as unsigned keeps those from 0x80 up, the parts of UTF-8 sequences, from
    // comparing as negative and being escaped.
    for (const unsigned char* p = (const unsigned char*)str; *p; ++p) {
        if (!IOsRegNeedsEscape(*p, structural)) {
            text->Add((char)*p);
            continue;
        }
        text->Add('%');
        text->Add(StrHexDigitA(*p >> 4));
        // StrHexDigitA gets the whole byte here and must use its low four bits alone: '=' (0x3D)
        // becomes %3D.
        text->Add(StrHexDigitA(*p));
    }
}

// Decodes "%XX" escapes into a terminated text. A broken escape or a NUL
// (which no name or text holds) makes the line unreadable.
bool IOsRegUnescape(const char* begin, const char* end, TArray<char>* out) {
    out->Clear();
    for (const char* p = begin; p < end; ++p) {
        char ch = *p;
        if (ch == '%') {
            if (end - p < 3)
                return false;
            const int high = IOsRegHexValue(p[1]);
            const int low = IOsRegHexValue(p[2]);
            if (high < 0 || low < 0)
                return false;
            ch = (char)(high << 4 | low);
            p += 2;
        }
        // The test follows the decoding, so a raw NUL and a %00 are both refused.
        if (!ch)
            return false;
        out->Add(ch);
    }
    IOsRegTerminate(out);
    return true;
}

bool IOsRegParseDword(const char* begin, const char* end, uint32_t* value) {
    // Exactly eight digits are taken, so the shifts below cannot overflow: 0000001F gives 31,
    // while 1F is refused.
    if (end - begin != 8)
        return false;
    uint32_t result = 0;
    for (const char* p = begin; p < end; ++p) {
        const int digit = IOsRegHexValue(*p);
        if (digit < 0)
            return false;
        result = result << 4 | (uint32_t)digit;
    }
    *value = result;
    return true;
}

bool IOsRegParseBinary(const char* begin, const char* end, TArray<char>* data) {
    if ((end - begin) % 2)
        return false;
    data->Clear();
    for (const char* p = begin; p < end; p += 2) {
        const int high = IOsRegHexValue(p[0]);
        const int low = IOsRegHexValue(p[1]);
        if (high < 0 || low < 0)
            return false;
        data->Add((char)(high << 4 | low));
    }
    return true;
}

// The payload of one value line into value; false leaves the line unread.
bool IOsRegParsePayload(uint32_t type, const char* begin, const char* end, IOsRegValue* value) {
    switch (type) {
    case OS_REG_TYPE_SZ:
    case OS_REG_TYPE_EXPAND_SZ:
        return IOsRegUnescape(begin, end, &value->data);
    case OS_REG_TYPE_DWORD:
        return IOsRegParseDword(begin, end, &value->dword);
    case OS_REG_TYPE_BINARY:
        return IOsRegParseBinary(begin, end, &value->data);
    default:
        ASSERT_SWITCH_DEFAULT(type);
    }
}

uint32_t IOsRegFindType(const char* begin, const char* end) {
    const size_t length = (size_t)(end - begin);
    for (const TypeName& entry : s_typeNames) {
        // The lengths must agree first, so a mere prefix of a name does not match and memcmp stays
        // inside the range, which has no terminator.
        if (StrLenA(entry.name) == length && !memcmp(entry.name, begin, length))
            return entry.type;
    }
    return 0;
}

const char* IOsRegTypeName(uint32_t type) {
    for (const TypeName& entry : s_typeNames) {
        if (entry.type == type)
            return entry.name;
    }
    FATAL("Unknown registry value type");
}

// The index of the current key (or -1) moves with each header line: keys
// are added as headers come, so pointers into the store would not last.
void IOsRegParseHeader(IOsRegStore* store, int* current, const char* begin, const char* end) {
    *current = -1;
    // The current key is already dropped: after an unreadable header the values below it are
    // skipped instead of landing in the key before. The shortest readable header is [], the root.
    if (end - begin < 2 || end[-1] != ']')
        return;
    TArray<char> raw;
    if (!IOsRegUnescape(begin + 1, end - 1, &raw))
        return;
    TArray<char> path;
    IOsRegNormalizePath(raw.Data(), &path);
    const IOsRegKey* const key = IOsRegCreateKey(store, path.Data());
    if (key)
        *current = (int)(key - store->keys.Data());
}

void IOsRegParseValue(IOsRegStore* store, int current, const char* begin, const char* end) {
    if (current < 0)
        return;
    const char* const equals = static_cast<const char*>(memchr(begin, '=', (size_t)(end - begin)));
    if (!equals)
        return;
    // The search starts at the '=', so a colon in the name, which is written unescaped, is not
    // taken for the end of the type.
    const char* const colon = static_cast<const char*>(memchr(equals, ':', (size_t)(end - equals)));
    if (!colon)
        return;
    const uint32_t type = IOsRegFindType(equals + 1, colon);
    if (!type)
        return;

    // The line is parsed into a local value first: a broken payload then neither adds a value nor
    // spoils an earlier one of the same name.
    IOsRegValue parsed;
    parsed.type = type;
    if (!IOsRegUnescape(begin, equals, &parsed.name) || !IOsRegParsePayload(type, colon + 1, end, &parsed))
        return;
    IOsRegValue* const value = IOsRegCreateValue(&store->keys[(uint32_t)current], parsed.name.Data());
    if (!value) {
        store->truncated = true;
        return;
    }
    value->type = parsed.type;
    value->dword = parsed.dword;
    value->data = std::move(parsed.data);
}

void IOsRegParseLine(IOsRegStore* store, int* current, const char* begin, const char* end) {
    // A name that starts with ';', '#' or '[' is written with that character escaped, so the first
    // character alone tells the kind of line.
    if (begin == end || *begin == ';' || *begin == '#')
        return;
    if (*begin == '[')
        IOsRegParseHeader(store, current, begin, end);
    else
        IOsRegParseValue(store, *current, begin, end);
}

} // namespace

void IOsRegNormalizePath(const char path[], TArray<char>* normalized) {
    ASSERT(path);
    normalized->Clear();
    for (const char* p = path; *p;) {
        if (*p == OS_REG_SEPARATOR) {
            ++p;
            continue;
        }
        // The terminator is added only at the end, so a count above zero means that a component is
        // already there and needs a separator.
        if (normalized->Count())
            normalized->Add(OS_REG_SEPARATOR);
        while (*p && *p != OS_REG_SEPARATOR)
            normalized->Add(*p++);
    }
    IOsRegTerminate(normalized);
}

void IOsRegParse(IOsRegStore* store, const char text[], size_t bytes) {
    ASSERT(!store->keys.Count());
    ASSERT(text || !bytes);
    int current = -1;
    const char* const end = text + bytes;
    // Each search is bounded by the bytes left, so the text needs no terminator and a last line
    // without a newline is still read.
    for (const char* line = text; line < end;) {
        const char* newline = static_cast<const char*>(memchr(line, '\n', (size_t)(end - line)));
        const char* const next = newline ? newline + 1 : end;
        const char* lineEnd = newline ? newline : end;
        // Drops the '\r' of a CRLF ending. One that belongs to a name or text is written as %0D,
        // so it is not lost here.
        if (lineEnd > line && lineEnd[-1] == '\r')
            --lineEnd;
        IOsRegParseLine(store, &current, line, lineEnd);
        line = next;
    }
}

void IOsRegFormat(const IOsRegStore& store, TArray<char>* text) {
    text->Clear();
    // The result gets no terminator; its length is the array's count, which IOsRegParse takes as
    // bytes.
    IOsRegAppend(text, s_header);
    for (const IOsRegKey& key : store.keys) {
        text->Add('\n');
        text->Add('[');
        IOsRegAppendEscaped(text, key.path.Data(), true);
        IOsRegAppend(text, "]\n");
        for (const IOsRegValue& value : key.values) {
            IOsRegAppendEscaped(text, value.name.Data(), true);
            text->Add('=');
            // A value fresh from IOsRegCreateValue has type 0, which ends in FATAL here, so its
            // type must be set before the store is formatted.
            IOsRegAppend(text, IOsRegTypeName(value.type));
            text->Add(':');
            switch (value.type) {
            case OS_REG_TYPE_SZ:
            case OS_REG_TYPE_EXPAND_SZ:
                // Text keeps '=' and brackets as they are, since the parser looks for no structure
                // after the colon.
                IOsRegAppendEscaped(text, value.data.Data(), false);
                break;
            case OS_REG_TYPE_DWORD:
                for (int shift = 28; shift >= 0; shift -= 4)
                    text->Add(StrHexDigitA(value.dword >> shift));
                break;
            case OS_REG_TYPE_BINARY:
                for (const char byte : value.data) {
                    text->Add(StrHexDigitA((uint8_t)byte >> 4));
                    text->Add(StrHexDigitA((uint8_t)byte));
                }
                break;
            default:
                ASSERT_SWITCH_DEFAULT(value.type);
            }
            text->Add('\n');
        }
    }
}

IOsRegKey* IOsRegFindKey(IOsRegStore* store, const char path[]) {
    for (IOsRegKey& key : store->keys) {
        if (!StrCmpIA(key.path.Data(), path))
            return &key;
    }
    return nullptr;
}

IOsRegValue* IOsRegFindValue(IOsRegKey* key, const char name[]) {
    for (IOsRegValue& value : key->values) {
        if (!StrCmpIA(value.name.Data(), name))
            return &value;
    }
    return nullptr;
}

bool IOsRegHasSubkeys(const IOsRegStore& store, const char path[]) {
    const unsigned length = StrLenA(path);
    for (const IOsRegKey& key : store.keys) {
        const char* const other = key.path.Data();
        if (!length) {
            if (other[0])
                return true;
            continue;
        }
        // Equality over length characters means that other is at least that long, so other[length]
        // can be read. The separator tells a subkey from a longer sibling: Software\App lies below
        // Software, SoftwareX does not.
        if (!StrCmpIA(other, path, length) && other[length] == OS_REG_SEPARATOR)
            return true;
    }
    return false;
}

IOsRegKey* IOsRegCreateKey(IOsRegStore* store, const char path[]) {
    // Each ancestor first, so that every key's parent exists as a key.
    TArray<char> prefix;
    const unsigned length = StrLenA(path);
    IOsRegKey* key = nullptr;
    for (unsigned end = 0; end <= length; ++end) {
        // Stops at each separator past the first character and at the end: a\b makes a, then a\b.
        // An empty path gets one round, for the root.
        if (end < length && (path[end] != OS_REG_SEPARATOR || !end))
            continue;
        prefix.Assign(path, end);
        IOsRegTerminate(&prefix);
        key = IOsRegFindKey(store, prefix.Data());
        if (key)
            continue;
        if (store->keys.Count() >= OS_REG_MAX_KEYS) {
            store->truncated = true;
            return nullptr;
        }
        key = &store->keys[store->keys.Add(IOsRegKey())];
        key->path.Assign(prefix.Data(), prefix.Count());
    }
    return key;
}

IOsRegValue* IOsRegCreateValue(IOsRegKey* key, const char name[]) {
    IOsRegValue* const found = IOsRegFindValue(key, name);
    if (found)
        return found;
    // A key carries no link to its store, so the caller has to record that the limit was met.
    if (key->values.Count() >= OS_REG_MAX_VALUES)
        return nullptr;
    IOsRegValue* const value = &key->values[key->values.Add(IOsRegValue())];
    value->name.Assign(name, StrLenA(name) + 1);
    return value;
}
