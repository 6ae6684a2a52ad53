// The command-line parser.

#include "base/rtl/cmd.h"

#include "base/os/core/err.h"
#include "base/os/process.h"
#include "base/rtl/core/array.h"
#include "base/rtl/cmdint.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <bit>
#include <type_traits>

namespace {

constexpr uint32_t CMD_KEY = HandleMakeKey("cmd");
constexpr char16_t UNICODE_BOM = 0xFEFF;

// Command-line tokens end at these; a double quote opens a quoted token.
constexpr char16_t CMD_TOKEN_SEPARATORS[] = u" \"\t\r\n\x1A";

// Name pieces inside a switch token end at the token separators and at
// these: '-' and '/' start a switch, '=' and ':' a value, '+' and '-' set a flag.
bool ICmdIsNameSeparator(char16_t ch) {
    switch (ch) {
    case ' ':
    case '"':
    case '\t':
    case '\r':
    case '\n':
    case 0x1A:
    case '-':
    case '/':
    case '=':
    case ':':
    case '+':
        return true;
    default:
        return false;
    }
}

// The initial value of a string option: an empty text that is never freed.
const char16_t s_emptyString[] = u"";

class CCmdParser : public CRefObject {
public:
    ~CCmdParser() override {
        for (CmdOption& entry : m_entries)
            MemFree(entry.string);
    }

    TArray<CmdOption> m_entries;
    // Entry indices by id, for ids below the array's count.
    TArray<uint32_t> m_idIndex;
    // Required positional entries in table order, then the optional ones.
    TArray<uint32_t> m_positional;
    uint32_t m_requiredCount = 0;
    ICmdArgFileProc m_argFileProc = nullptr;
    void* m_argFileContext = nullptr;
};

// One CmdParse call; argument files share it with the text that names them.
struct CmdParseState {
    CCmdParser* parser;
    CmdExtraArgProc extraArgProc;
    CmdErrorProc errorProc;
    void* userData;
    CmdOption* pending; // waits for its value in the next token
    uint32_t argCount;  // positional arguments taken
    unsigned fileDepth; // argument files open around the current text
    unsigned filesRead; // argument files read by this parse
    uint64_t fileBytes; // bytes of their text
    bool failed;        // an error was reported
};

bool ICmdReadArgFile(const char16_t name[], TArray<char16_t>* text, void* context);

CCmdParser* ICmdGet(HCmdParser parser) {
    CCmdParser* const ptr = static_cast<CCmdParser*>(HandleGet((HHandle)parser, CMD_KEY));
    ASSERT(ptr);
    return ptr;
}

uint32_t ICmdGetType(const CmdOption& entry) {
    return entry.flags & CMD_TYPE_MASK;
}

bool ICmdIsSwitch(const CmdOption& entry) {
    return (entry.flags & CMD_KIND_MASK) == CMD_KIND_SWITCH;
}

void ICmdReport(CmdParseState* state, uint32_t code, const char16_t text1[], const char16_t text2[]) {
    static const char16_t* const s_formats[] = {
        u"Invalid argument: %s",          u"Invalid file: %s",
        u"Argument %s invalid value: %s", u"Too few arguments",
        u"Too many arguments: %s",        u"Argument files over their limit of %s at %s",
        u"Argument %s has no value",
    };
    ASSERT(code < sizeof(s_formats) / sizeof(s_formats[0]));
    state->failed = true;
    if (!state->errorProc)
        return;

    const char16_t* const arg1 = text1 ? text1 : u"";
    const char16_t* const arg2 = text2 ? text2 : u"";
    const uint64_t chars = (uint64_t)StrLen(arg1) + StrLen(arg2) + 256;
    TArray<char16_t> message;
    message.SetCount((uint32_t)chars);
    StrPrintf(message.Data(), (unsigned)chars, s_formats[code], arg1, arg2);
    state->errorProc(message.Data(), code, text1, text2, state->userData);
}

// The number text of an option; characters after it are a bad value, the
// number before them stays.
template <class T, class Parse>
void ICmdSetNumber(CmdParseState* state, CmdOption* entry, const char16_t text[], Parse parse) {
    const char16_t* end = text;
    const T value = parse(text, &end);
    if constexpr (std::is_floating_point_v<T>) {
        entry->value = std::bit_cast<uint32_t>(value);
    } else {
        // Signed values sign-extend, so the value word reads back as either width.
        entry->value = (uintptr_t)(intptr_t)value;
    }
    if (*end)
        ICmdReport(state, CMD_ERROR_INVALID_VALUE, entry->name ? entry->name : u"", text);
}

void ICmdSetValue(CmdParseState* state, CmdOption* entry, const char16_t text[]) {
    entry->given = true;
    const uint32_t argType = ICmdGetType(*entry);
    switch (argType) {
    case CMD_TYPE_FLAG:
        if (!text[0])
            entry->value = (entry->flags & CMD_FLAG_DEFAULT_ON) ? 0 : 1;
        else if (!StrCmp(text, u"+"))
            entry->value = 1;
        else if (!StrCmp(text, u"-"))
            entry->value = 0;
        else
            ICmdReport(state, CMD_ERROR_INVALID_VALUE, entry->name ? entry->name : u"", text);
        break;

    case CMD_TYPE_FLOAT:
        ICmdSetNumber<float>(state, entry, text,
                             [](const char16_t* str, const char16_t** end) { return StrToFloat(str, end); });
        break;

    case CMD_TYPE_INT:
        ICmdSetNumber<int32_t>(state, entry, text, [](const char16_t* str, const char16_t** end) {
            return StrToInt(str, end, 0);
        });
        break;

    case CMD_TYPE_UNSIGNED:
        ICmdSetNumber<uint32_t>(state, entry, text, [](const char16_t* str, const char16_t** end) {
            return StrToUnsigned(str, end, 0);
        });
        break;

    case CMD_TYPE_STRING:
        MemFree(entry->string);
        entry->string = StrDup(text);
        entry->value = (uintptr_t)entry->string;
        break;

    default:
        ASSERT_SWITCH_DEFAULT(argType);
    }
}

// Whether the first count units of a and b are equal; both hold at least count.
bool ICmdNameEqual(const char16_t a[], const char16_t b[], uint32_t count, bool caseSensitive) {
    return caseSensitive ? !StrCmp(a, b, count) : !StrCmpI(a, b, count);
}

// The switch whose name continues previous's prefix into the start of piece:
// for shared prefix lengths from the whole of previous's name down to none,
// the longest name that matches; one that takes the whole piece wins at once.
CmdOption* ICmdMatchName(CCmdParser* parser, const char16_t piece[], uint32_t pieceChars,
                         const CmdOption* previous, uint32_t* consumed) {
    const uint32_t previousChars = previous ? previous->nameChars : 0;
    for (int64_t shared = previousChars; shared >= 0; --shared) {
        const uint32_t prefix = (uint32_t)shared;
        CmdOption* best = nullptr;
        uint32_t bestChars = 0;
        for (CmdOption& entry : parser->m_entries) {
            if (!ICmdIsSwitch(entry) || entry.nameChars <= prefix)
                continue;
            const bool caseSensitive = (entry.flags & CMD_FLAG_CASE_SENSITIVE) != 0;
            if (prefix && !ICmdNameEqual(entry.name, previous->name, prefix, caseSensitive))
                continue;
            const uint32_t tail = entry.nameChars - prefix;
            if (tail > pieceChars || !ICmdNameEqual(entry.name + prefix, piece, tail, caseSensitive))
                continue;
            if (tail == pieceChars) {
                *consumed = tail;
                return &entry;
            }
            if (tail > bestChars) {
                best = &entry;
                bestChars = tail;
            }
        }
        if (best) {
            *consumed = bestChars;
            return best;
        }
    }
    return nullptr;
}

// Sets entry from the units [begin, end), which are not terminated.
void ICmdSetValueRange(CmdParseState* state, CmdOption* entry, const char16_t* begin, const char16_t* end) {
    TArray<char16_t> text;
    text.Assign(begin, (uint32_t)(end - begin));
    text.Add(0);
    ICmdSetValue(state, entry, text.Data());
}

// The switches of one token, after its '-' or '/'. False, reported, when a
// name matched nothing.
bool ICmdParseSwitches(CmdParseState* state, const char16_t* text) {
    for (;;) {
        const char16_t* pieceEnd = text;
        while (*pieceEnd && !ICmdIsNameSeparator(*pieceEnd))
            ++pieceEnd;
        if (pieceEnd == text) {
            if (!*text)
                return true;
            ++text;
            continue;
        }

        // Flags may follow each other inside one piece (-xab sets xa and xb).
        const CmdOption* previous = nullptr;
        CmdOption* option = nullptr;
        for (;;) {
            uint32_t consumed = 0;
            option = ICmdMatchName(state->parser, text, (uint32_t)(pieceEnd - text), previous, &consumed);
            if (!option) {
                TArray<char16_t> rest;
                rest.Assign(text, (uint32_t)(pieceEnd - text));
                rest.Add(0);
                ICmdReport(state, CMD_ERROR_INVALID_ARG, rest.Data(), nullptr);
                return false;
            }
            text += consumed;
            if (ICmdGetType(*option) != CMD_TYPE_FLAG || text == pieceEnd)
                break;
            ICmdSetValue(state, option, u"");
            previous = option;
        }

        if (*pieceEnd == '=' || *pieceEnd == ':') {
            ICmdSetValue(state, option, pieceEnd + 1);
            return true;
        }
        if (ICmdGetType(*option) != CMD_TYPE_FLAG) {
            if (text != pieceEnd)
                ICmdSetValueRange(state, option, text, pieceEnd);
            else
                state->pending = option;
            return true;
        }
        if (*pieceEnd == '+' || *pieceEnd == '-') {
            ICmdSetValue(state, option, *pieceEnd == '+' ? u"+" : u"-");
            text = pieceEnd + 1;
        } else {
            ICmdSetValue(state, option, u"");
            text = pieceEnd;
        }
    }
}

bool ICmdParseArg(CmdParseState* state, const char16_t token[]) {
    CCmdParser* const parser = state->parser;
    if (state->argCount < parser->m_positional.Count()) {
        ICmdSetValue(state, &parser->m_entries[parser->m_positional[state->argCount++]], token);
        return true;
    }
    if (state->extraArgProc && state->extraArgProc(token, state->userData))
        return true;
    ICmdReport(state, CMD_ERROR_TOO_MANY_ARGS, token, nullptr);
    return false;
}

bool ICmdParseText(CmdParseState* state, const char16_t text[]);

// Reports that the argument files passed one of their bounds.
bool ICmdFileLimit(CmdParseState* state, const char16_t name[], const char16_t limit[]) {
    LogPrint(2, u"Command line: argument files over their limit of %s at %s", limit, name);
    ICmdReport(state, CMD_ERROR_FILE_LIMIT, limit, name);
    return false;
}

bool ICmdParseArgFile(CmdParseState* state, const char16_t name[]) {
    // A file that names itself would otherwise recurse until the stack ends.
    if (state->fileDepth >= CMD_FILE_DEPTH_MAX) {
        LogPrint(2, u"Command line: argument files nested deeper than %u at %s", CMD_FILE_DEPTH_MAX, name);
        ICmdReport(state, CMD_ERROR_INVALID_FILE, name, nullptr);
        return false;
    }
    // A few files, each naming a few more, would be read without end.
    char16_t limit[32];
    if (state->filesRead >= CMD_FILES_MAX) {
        StrPrintf(limit, 32, u"%u files", CMD_FILES_MAX);
        return ICmdFileLimit(state, name, limit);
    }
    ++state->filesRead;
    CCmdParser* const parser = state->parser;
    TArray<char16_t> text;
    if (!parser->m_argFileProc(name, &text, parser->m_argFileContext)) {
        ICmdReport(state, CMD_ERROR_INVALID_FILE, name, nullptr);
        return false;
    }
    ASSERT(text.Count() && !text.Last());
    state->fileBytes += (uint64_t)(text.Count() - 1) * sizeof(char16_t);
    if (state->fileBytes > CMD_FILES_MAX_BYTES) {
        StrPrintf(limit, 32, u"%u bytes", CMD_FILES_MAX_BYTES);
        return ICmdFileLimit(state, name, limit);
    }
    ++state->fileDepth;
    const bool result = ICmdParseText(state, text.Data());
    --state->fileDepth;
    return result;
}

bool ICmdParseToken(CmdParseState* state, const char16_t token[]) {
    if (state->pending) {
        CmdOption* const option = state->pending;
        state->pending = nullptr;
        ICmdSetValue(state, option, token);
        return true;
    }
    if (token[0] == '-' || token[0] == '/') {
        if (ICmdParseSwitches(state, token + 1))
            return true;
        return ICmdParseArg(state, token);
    }
    if (token[0] == '@')
        return ICmdParseArgFile(state, token + 1);
    return ICmdParseArg(state, token);
}

bool ICmdParseText(CmdParseState* state, const char16_t text[]) {
    const char16_t* cursor = text;
    TArray<char16_t> token;
    while (StrTokenize(&cursor, &token, CMD_TOKEN_SEPARATORS)) {
        if (!ICmdParseToken(state, token.Data()))
            return false;
        token.Clear();
    }
    return true;
}

// The process's command line after the program's path and the blanks after it.
const char16_t* ICmdSkipProgramPath(const char16_t line[]) {
    TArray<char16_t> program;
    StrTokenize(&line, &program, CMD_TOKEN_SEPARATORS);
    while (*line == ' ')
        ++line;
    return line;
}

CmdOption* ICmdFindEntry(HCmdParser parser, uint32_t id) {
    CCmdParser* const ptr = ICmdGet(parser);
    CmdOption* arg = nullptr;
    if (id < ptr->m_idIndex.Count()) {
        arg = &ptr->m_entries[ptr->m_idIndex[id]];
        if (arg->id != id)
            arg = nullptr;
    } else {
        for (CmdOption& entry : ptr->m_entries) {
            if (entry.id == id) {
                arg = &entry;
                break;
            }
        }
    }
    ASSERT(arg);
    return arg;
}

const CmdOption* ICmdFindTyped(HCmdParser parser, uint32_t id, uint32_t argType) {
    const CmdOption* const option = ICmdFindEntry(parser, id);
    ASSERT(ICmdGetType(*option) == argType);
    return option;
}

} // namespace

HCmdParser CmdParserCreate(const CmdOptionDef defs[], uint32_t count) {
    ASSERT(defs || !count);
    CCmdParser* const parser = new CCmdParser;
    const CmdOptionDef* def = defs;
    uint64_t idEnd = 0;
    parser->m_entries.SetCount(count);
    for (uint32_t loop = 0; loop < count; ++loop) {
        const bool flagged = (def[loop].flags & CMD_KIND_MASK) == CMD_KIND_SWITCH;
        ASSERT(flagged || !def[loop].name);
        ASSERT(!flagged || def[loop].name);

        CmdOption& entry = parser->m_entries[loop];
        entry.flags = def[loop].flags;
        entry.name = def[loop].name;
        entry.id = def[loop].id;
        entry.string = nullptr;
        entry.nameChars = entry.name ? StrLen(entry.name) : 0;
        entry.given = false;

        const uint32_t argType = ICmdGetType(entry);
        switch (argType) {
        case CMD_TYPE_FLAG:
            entry.value = (entry.flags & CMD_FLAG_DEFAULT_ON) ? 1 : 0;
            break;
        case CMD_TYPE_FLOAT: // the bits of 0.0f
        case CMD_TYPE_INT:
        case CMD_TYPE_UNSIGNED:
            entry.value = 0;
            break;
        case CMD_TYPE_STRING:
            entry.value = (uintptr_t)s_emptyString;
            break;
        default:
            ASSERT_SWITCH_DEFAULT(argType);
        }
        if (entry.id + 1ull > idEnd)
            idEnd = entry.id + 1ull;
    }

    // Ids that no definition fills lead to entry 0, whose id then differs.
    const uint64_t indexCount = idEnd < 2ull * count ? idEnd : 2ull * count;
    parser->m_idIndex.SetCount((uint32_t)indexCount);
    parser->m_idIndex.Zero(0, indexCount);
    for (uint32_t loop = count; loop-- > 0;) {
        if (def[loop].id < indexCount)
            parser->m_idIndex[def[loop].id] = loop;
    }

    for (uint32_t loop = 0; loop < count; ++loop) {
        if ((def[loop].flags & CMD_KIND_MASK) == CMD_KIND_REQUIRED)
            parser->m_positional.Add(loop);
    }
    parser->m_requiredCount = parser->m_positional.Count();
    for (uint32_t loop = 0; loop < count; ++loop) {
        const uint32_t kind = def[loop].flags & CMD_KIND_MASK;
        if (kind != CMD_KIND_SWITCH && kind != CMD_KIND_REQUIRED)
            parser->m_positional.Add(loop);
    }

    parser->m_argFileProc = ICmdReadArgFile;
    return (HCmdParser)HandleCreate(parser, "HCmdParser", CMD_KEY, nullptr, nullptr);
}

bool CmdParse(HCmdParser parser, CmdExtraArgProc extraArgProc, CmdErrorProc errorProc,
              const char16_t commandLine[], void* userData) {
    CmdParseState state = {};
    state.parser = ICmdGet(parser);
    state.extraArgProc = extraArgProc;
    state.errorProc = errorProc;
    state.userData = userData;

    const char16_t* const text = commandLine ? commandLine : ICmdSkipProgramPath(OsGetCommandLine());
    if (!ICmdParseText(&state, text))
        return false;
    // An option that waits for its value when the text ends would otherwise
    // read as never given: the user meant to give it and did not.
    if (state.pending)
        ICmdReport(&state, CMD_ERROR_MISSING_VALUE, state.pending->name ? state.pending->name : u"", nullptr);
    if (state.argCount < state.parser->m_requiredCount)
        ICmdReport(&state, CMD_ERROR_TOO_FEW_ARGS, nullptr, nullptr);
    return !state.failed;
}

uintptr_t CmdGetValue(HCmdParser parser, uint32_t id) {
    return ICmdFindEntry(parser, id)->value;
}

const CmdOption* CmdFindOption(HCmdParser parser, uint32_t id) {
    return ICmdFindEntry(parser, id);
}

bool CmdGetFlag(HCmdParser parser, uint32_t id) {
    return ICmdFindTyped(parser, id, CMD_TYPE_FLAG)->value != 0;
}

float CmdGetFloat(HCmdParser parser, uint32_t id) {
    return std::bit_cast<float>((uint32_t)ICmdFindTyped(parser, id, CMD_TYPE_FLOAT)->value);
}

int32_t CmdGetInt(HCmdParser parser, uint32_t id) {
    return (int32_t)ICmdFindTyped(parser, id, CMD_TYPE_INT)->value;
}

uint32_t CmdGetUnsigned(HCmdParser parser, uint32_t id) {
    return (uint32_t)ICmdFindTyped(parser, id, CMD_TYPE_UNSIGNED)->value;
}

const char16_t* CmdGetString(HCmdParser parser, uint32_t id) {
    return (const char16_t*)ICmdFindTyped(parser, id, CMD_TYPE_STRING)->value;
}

void ICmdParserSetArgFileProc(HCmdParser parser, ICmdArgFileProc proc, void* context) {
    ASSERT(proc);
    CCmdParser* const ptr = ICmdGet(parser);
    ptr->m_argFileProc = proc;
    ptr->m_argFileContext = context;
}

void ICmdArgFileCopyText(const void* locked, size_t bytes, TArray<char16_t>* text) {
    ASSERT(bytes >= sizeof(char16_t));
    const char16_t* const data = static_cast<const char16_t*>(locked);
    ASSERT(*data == UNICODE_BOM);
    const size_t units = bytes / sizeof(char16_t);
    ASSERT(units < MAX_ALLOC / sizeof(char16_t));
    size_t end = 1;
    while (end < units && data[end])
        ++end;
    text->Assign(data + 1, (uint32_t)(end - 1));
    text->Add(0);
}

namespace {

// The size of an ordinary file before any of it is read: a file too large
// for an argument file is refused unread. False (logged) when it is too
// large; true when small enough, and for archive files, whose size shows
// only in the read.
bool ICmdArgFileSizeFits(const char16_t name[]) {
    if (ExtractArchiveFileId(name, nullptr))
        return true;
    const HFile file = FileOpen(name, FILE_OPEN_READ_SHARED, nullptr);
    if (!file)
        return true; // the read's own open reports it
    const uint64_t bytes = ExeFileGetLength(FileGetImpl(file));
    FileClose(file);
    if (bytes <= CMD_ARG_FILE_MAX_BYTES)
        return true;
    LogPrint(2, u"Command line: the argument file %s is too large (%llu bytes)", name,
             (unsigned long long)bytes);
    return false;
}

// The file's text; false when it cannot be opened or is larger than any
// argument file (logged). A file whose read fails reads as empty.
bool ICmdReadArgFile(const char16_t name[], TArray<char16_t>* text, void* context) {
    (void)context;
    if (!ICmdArgFileSizeFits(name))
        return false;
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error);
    if (!file) {
        LogPrint(2, u"Command line: cannot open the argument file %s (error %u)", name, error);
        return false;
    }
    uint32_t bytes = 0;
    const void* const content = FileLock(file, &bytes);
    FileUnlock(file, content);
    const bool fits = bytes <= CMD_ARG_FILE_MAX_BYTES;
    if (fits) {
        // The read is done: this lock converts the content it shares.
        const char16_t* const locked = FileLockText(file, &bytes);
        ICmdArgFileCopyText(locked, bytes, text);
        FileUnlock(file, locked);
    } else {
        LogPrint(2, u"Command line: the argument file %s is too large (%u bytes)", name, bytes);
    }
    FileClose(file);
    return fits;
}

} // namespace
