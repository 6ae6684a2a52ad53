// Profiles: the object, the text parser, the typed getters and the writer.

#include "base/services/profile.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"

#include <utility>

namespace {

constexpr char16_t CR = '\r';
constexpr char16_t LF = '\n';

// One key with its comma-separated values, found by slot index. It owns its name and the value
// texts, and the destructor frees both.
struct ProfKey {
    char16_t* name = nullptr;
    // Owned texts; a slot never set is null. Grown by doubling, since the
    // parser adds one value per comma.
    TFixedArray<char16_t*> values;
    THashLink hashLink;

    ~ProfKey() {
        MemFree(name);
        for (char16_t* value : values)
            MemFree(value);
    }
};

// One section and the keys linked into its table. The table only links its nodes, so the
// destructor has to delete them itself.
struct ProfSection {
    char16_t* name = nullptr;
    HASH_DECLARE(ProfKey, hashLink) keys;
    THashLink hashLink;

    ~ProfSection() {
        while (ProfKey* const key = keys.Head()) {
            // Unlinked before it is deleted, so the table never points at freed memory and Head
            // moves on to the next key.
            keys.Remove(key);
            delete key;
        }
        MemFree(name);
    }
};

// Looks a name up without regard to case. The hash and the comparison must both ignore case: a
// case-sensitive hash would send "Video" and "video" to different places and the lookup would
// miss.
template <class T>
T* IProfileFindNamed(const THash<T>& table, const char16_t name[]) {
    return table.Find(StrHashI(name), [name](const T& node) { return !StrCmpI(node.name, name); });
}

// Returns the node of that name or makes one. The spelling seen first is the one kept, and the one
// the writer puts out; a later "VIDEO" finds the existing "Video".
template <class T>
T* IProfileFindOrAddNamed(THash<T>* table, const char16_t name[]) {
    if (T* const found = IProfileFindNamed(*table, name))
        return found;
    T* const node = new T;
    node->name = StrDup(name);
    // The node is hashed by the same function as in the lookup, and its name is set before it
    // enters the table.
    table->Insert(node, StrHashI(name));
    return node;
}

bool IProfileIsBlank(char16_t ch) {
    return ch == ' ' || ch == '\t' || ch == CR || ch == LF;
}

// Blanks after a number: tab to carriage return, and space.
bool IProfileIsNumberBlank(char16_t ch) {
    // Wider than IProfileIsBlank: the range also takes in vertical tab and form feed.
    return (ch >= '\t' && ch <= CR) || ch == ' ';
}

// The object behind an HProfile. It is reference counted because enumerators hold it as well as
// the handle, and it owns its sections and the queued files.
class CProfile : public CRefObject {
public:
    ~CProfile() override {
        // Files still queued are closed without being merged, as nobody can read their values any
        // more.
        for (HFile file : m_queued)
            FileClose(file);
        while (ProfSection* const section = m_sections.Head()) {
            m_sections.Remove(section);
            delete section;
        }
    }

    ProfSection* FindSection(const char16_t name[]) const { return IProfileFindNamed(m_sections, name); }
    ProfSection* AddSection(const char16_t name[]) { return IProfileFindOrAddNamed(&m_sections, name); }

    HASH_DECLARE(ProfSection, hashLink) m_sections;
    // The files ProfileLoad opened, being read; merged in order at the next
    // access.
    TArray<HFile> m_queued;
};

// The key given to HandleCreate for profiles and enumerators; every HandleGet here must pass the
// same one.
constexpr uint32_t PROFILE_KEY = 0;

void IProfileParseText(CProfile* prof, const char16_t text[], uint32_t chars);

// Merges one queued file: its text once its read is done, unless the file
// is larger than any profile.
void IProfileParseFile(CProfile* prof, HFile file) {
    uint32_t bytes = 0;
    // This first lock serves only to learn the size, so that an oversized file is turned away
    // before its text is converted.
    const void* const content = FileLock(file, &bytes);
    FileUnlock(file, content);
    if (bytes > PROFILE_MAX_FILE_BYTES) {
        LogPrintA(2, "Profile: a file of %u bytes is too large", bytes);
        return;
    }
    // The read is done: this lock converts the content it shares.
    const char16_t* const text = FileLockText(file, &bytes);
    // FileLockText has replaced bytes with the size of the converted text, so the division gives
    // its 16-bit units and not the size on disk.
    IProfileParseText(prof, text, bytes / sizeof(char16_t));
    FileUnlock(file, text);
}

// Merges the files queued by ProfileLoad.
void IProfileParseQueued(CProfile* prof) {
    if (!prof->m_queued.Count())
        return;
    // Taken off the profile first: the queue is empty while its texts merge.
    TArray<HFile> queued = std::move(prof->m_queued);
    // A fresh array makes the queue empty whatever state the move left behind.
    prof->m_queued = TArray<HFile>();
    for (HFile file : queued) {
        // Merging works slot by slot: after "A=1,2,3", a later file with "A=9" leaves 9, 2, 3.
        IProfileParseFile(prof, file);
        FileClose(file);
    }
}

// ---------------------------------------------------------------------------
// Storing.

void IProfileStore(ProfKey* key, uint32_t index, const char16_t text[]) {
    // Puts a copy of text into the slot, growing the array when the index lies past its end and
    // freeing the text that was there.
    TFixedArray<char16_t*>& values = key->values;
    if (index >= values.Count()) {
        const uint32_t oldCount = values.Count();
        uint64_t alloc = values.AllocCount();
        // Takes the larger of double the room and what the index needs: with room for 4, index 4
        // gives 8 and index 20 gives 21. The sums are 64-bit so that index + 1 cannot wrap before
        // the check below.
        if (index >= alloc)
            alloc = index + 1ull > 2ull * alloc ? index + 1ull : 2ull * alloc;
        ASSERT(alloc <= UINT32_MAX);
        values.SetAllocCount((uint32_t)alloc, index + 1);
        // Slots between the old end and the index must be null: the getters read null as missing,
        // and both the free below and the destructor go by the pointers found here.
        values.Zero(oldCount, index + 1 - oldCount);
    }
    MemFree(values[index]);
    values[index] = StrDup(text);
}

// Makes the section and the key when they are missing, so storing a value needs no preparation.
ProfKey* IProfileAddKey(CProfile* prof, const char16_t sectionStr[], const char16_t keyStr[]) {
    return IProfileFindOrAddNamed(&prof->AddSection(sectionStr)->keys, keyStr);
}

// The value slot's text, or null when the section, key or slot is missing.
const char16_t* IProfileFindValue(const CProfile* prof, const char16_t sectionStr[], const char16_t keyStr[],
                                  uint32_t index) {
    const ProfSection* const section = prof->FindSection(sectionStr);
    if (!section)
        return nullptr;
    const ProfKey* const key = IProfileFindNamed(section->keys, keyStr);
    if (!key || index >= key->values.Count())
        return nullptr;
    // May still be null, for a slot that was skipped when a higher one was set.
    return key->values[index];
}

// ---------------------------------------------------------------------------
// Parsing.

enum ProfParseState {
    PROF_PARSE_LINE,
    PROF_PARSE_COMMENT,
    PROF_PARSE_SECTION,
    PROF_PARSE_KEY,
    PROF_PARSE_VALUE,
};

// A state machine fed one character at a time. Parse picks the handler by m_state, and the
// handlers collect names and values, store them in the profile and choose the next state. One
// parser serves one text, while the profile keeps what earlier texts stored.
class CProfParser {
public:
    explicit CProfParser(CProfile* prof) : m_prof(prof) {}

    void Parse(const char16_t text[], uint32_t chars);

private:
    void OnLine(char16_t ch, bool commentStart);
    void OnSection(char16_t ch);
    void OnKey(char16_t ch, bool commentStart);
    // Returns the units of text the character took (two for a doubled quote).
    uint32_t OnValue(const char16_t* text, const char16_t* end, bool commentStart);
    void EndKey();
    void StartValue();
    void StoreValue();
    void Append(char16_t ch, bool quoted);

    ProfSection* CurrentSection();

    CProfile* m_prof;
    ProfParseState m_state = PROF_PARSE_LINE;
    // Null until a section line: the section with the empty name, made when
    // a key first needs it.
    ProfSection* m_section = nullptr;
    // The key that StoreValue writes to. EndKey sets it, so it must run before a value starts.
    ProfKey* m_key = nullptr;
    TArray<char16_t> m_name;
    TArray<char16_t> m_value;
    // Units of m_value up to its last quoted one: blanks there are kept.
    uint32_t m_keepChars = 0;
    // The slot the next value goes to; OnKey resets it and StoreValue advances it.
    uint32_t m_valueIndex = 0;
    bool m_quoted = false;
};

ProfSection* CProfParser::CurrentSection() {
    // Made on demand, so a text whose keys all follow section lines does not gain an unnamed
    // section.
    if (!m_section)
        m_section = m_prof->AddSection(u"");
    return m_section;
}

void CProfParser::OnLine(char16_t ch, bool commentStart) {
    if (commentStart) {
        m_state = PROF_PARSE_COMMENT;
    } else if (ch == '[') {
        m_name.Clear();
        m_state = PROF_PARSE_SECTION;
    } else if (!IProfileIsBlank(ch)) {
        m_name.Clear();
        // The first character joins the name unexamined, even an equals sign: the line "=a=b"
        // gives the key "=a" with the value "b".
        m_name.Add(ch);
        m_state = PROF_PARSE_KEY;
    }
}

// A semicolon is part of the name here, since comments are not looked for. A line break closes the
// name just as the bracket does.
void CProfParser::OnSection(char16_t ch) {
    if (ch != ']' && ch != CR && ch != LF) {
        m_name.Add(ch);
        return;
    }
    // Section names keep their blanks: "[ a ]" is the section " a ".
    m_name.Add(0);
    m_section = m_prof->AddSection(m_name.Data());
    // The rest of the line is read as a line of its own: "[a] b=1" sets b in section a.
    m_state = PROF_PARSE_LINE;
}

// Closes the collected name: "a  =" is the key "a". A key already in the section is found again
// and keeps its values.
void CProfParser::EndKey() {
    uint32_t chars = m_name.Count();
    while (chars && IProfileIsBlank(m_name[chars - 1]))
        --chars;
    m_name.Shrink(chars);
    m_name.Add(0);
    m_key = IProfileFindOrAddNamed(&CurrentSection()->keys, m_name.Data());
}

void CProfParser::OnKey(char16_t ch, bool commentStart) {
    if (commentStart || ch == CR || ch == LF) {
        // A name without an equals sign still makes a key, one without values, which the
        // enumerator lists and the writer puts out as "name=".
        EndKey();
        m_state = commentStart ? PROF_PARSE_COMMENT : PROF_PARSE_LINE;
    } else if (ch == '=') {
        EndKey();
        // A repeated key starts over at slot 0, so its values replace the old ones from the front
        // and leave any beyond them.
        m_valueIndex = 0;
        StartValue();
        m_state = PROF_PARSE_VALUE;
    } else {
        m_name.Add(ch);
    }
}

void CProfParser::StartValue() {
    m_value.Clear();
    m_keepChars = 0;
    m_quoted = false;
}

// Cuts the unquoted blanks off the end and stores the value. For a quoted "a " followed by two
// blanks, m_value holds 4 units and m_keepChars is 2, so the blank inside the quotes stays.
void CProfParser::StoreValue() {
    uint32_t chars = m_value.Count();
    while (chars > m_keepChars && IProfileIsBlank(m_value[chars - 1]))
        --chars;
    m_value.Shrink(chars);
    m_value.Add(0);
    // The index advances for empty values too: "x,,y" stores an empty text in slot 1 and "y" in
    // slot 2.
    IProfileStore(m_key, m_valueIndex++, m_value.Data());
}

void CProfParser::Append(char16_t ch, bool quoted) {
    m_value.Add(ch);
    if (quoted)
        m_keepChars = m_value.Count();
}

// Handles one character of a value. Quotes may open and close anywhere in it, so a"b,c"d is the
// single value ab,cd. Inside them commas, semicolons and line breaks are plain text.
uint32_t CProfParser::OnValue(const char16_t* text, const char16_t* end, bool commentStart) {
    const char16_t ch = *text;
    if (ch == '"') {
        // Inside a quoted run a doubled quote is one quote of the value.
        if (m_quoted && text + 1 < end && text[1] == '"') {
            // Both quotes are taken together; otherwise the second would be seen as the closing
            // one.
            Append('"', true);
            return 2;
        }
        m_quoted = !m_quoted;
        return 1;
    }
    if (m_quoted) {
        // Dropping the carriage return turns a quoted CR LF into LF. No value read from text can
        // hold a CR, which is why the writer refuses one.
        if (ch != CR)
            Append(ch, true);
        return 1;
    }
    if (commentStart || ch == CR || ch == LF) {
        // Nothing is stored for an empty last value: "A=1," fills slot 0 only, and "A=" leaves the
        // values from an earlier text as they were.
        if (m_value.Count())
            StoreValue();
        m_state = commentStart ? PROF_PARSE_COMMENT : PROF_PARSE_LINE;
    } else if (ch == ',') {
        // Stored even when empty, unlike at the line's end, because the values after it must keep
        // their positions.
        StoreValue();
        StartValue();
    } else if (!IProfileIsBlank(ch) || m_value.Count()) {
        // Blanks before the first character are skipped; later ones are kept for now, as only
        // StoreValue can tell whether they trail.
        Append(ch, false);
    }
    return 1;
}

// Reads the text after the byte order mark; without the mark, or with no text at all, it logs and
// leaves the profile unchanged.
void CProfParser::Parse(const char16_t text[], uint32_t chars) {
    if (!chars || text[0] != PROFILE_BOM) {
        LogPrint(2, u"Profile: Invalid unicode file");
        return;
    }
    // A NUL ends the text: a text read from a file counts its terminator.
    const char16_t* end = text + 1;
    // The limit is tested before the character, so a text without a terminator is not read past
    // its count.
    while (end < text + chars && *end)
        ++end;

    for (const char16_t* at = text + 1; at < end;) {
        const char16_t ch = *at;
        // A semicolon opens a comment only after a blank or the mark: "A=x ;note" stores "x",
        // while "A=x;y" and "A=;x" keep theirs. Starting one past the mark makes at[-1] valid from
        // the first step.
        const bool commentStart = ch == ';' && (at[-1] == PROFILE_BOM || IProfileIsBlank(at[-1]));
        uint32_t step = 1;
        switch (m_state) {
        case PROF_PARSE_LINE:
            OnLine(ch, commentStart);
            break;
        case PROF_PARSE_COMMENT:
            if (ch == CR || ch == LF)
                m_state = PROF_PARSE_LINE;
            break;
        case PROF_PARSE_SECTION:
            // A text that ends inside a section name makes no section: the closing steps below
            // deal only with keys and values.
            OnSection(ch);
            break;
        case PROF_PARSE_KEY:
            OnKey(ch, commentStart);
            break;
        case PROF_PARSE_VALUE:
            step = OnValue(at, end, commentStart);
            break;
        default:
            ASSERT_SWITCH_DEFAULT(m_state);
        }
        // A step of 2 cannot pass the end, since OnValue saw the second quote before it.
        at += step;
    }

    // The end of the text ends a line: a last line without its line break
    // reads as it would with one.
    if (m_state == PROF_PARSE_KEY)
        EndKey();
    else if (m_state == PROF_PARSE_VALUE && m_value.Count())
        StoreValue();
}

void IProfileParseText(CProfile* prof, const char16_t text[], uint32_t chars) {
    CProfParser parser(prof);
    parser.Parse(text, chars);
}

// ---------------------------------------------------------------------------
// Writing.

bool IProfileCanWriteSection(const char16_t name[]) {
    // Refuses the characters at which OnSection would end the name early. An empty name passes:
    // "[]" reads back as the unnamed section.
    for (const char16_t* at = name; *at; ++at) {
        if (*at == ']' || *at == CR || *at == LF)
            return false;
    }
    return true;
}

// Accepts just the names that OnLine and OnKey would read back unchanged. The two and this check
// must change together, or a saved profile would load with other keys.
bool IProfileCanWriteKey(const char16_t name[]) {
    const uint32_t chars = StrLen(name);
    if (!chars || IProfileIsBlank(name[0]) || name[0] == '[' || name[0] == ';')
        return false;
    if (IProfileIsBlank(name[chars - 1]))
        return false;
    // Starts at 1 because the parser takes a name's first character as it is, so "=a" may be
    // written.
    for (uint32_t i = 1; i < chars; ++i) {
        const char16_t ch = name[i];
        if (ch == '=' || ch == CR || ch == LF)
            return false;
        // "a ;b" would turn into a comment after "a", while "a;b" is read whole.
        if (ch == ';' && (name[i - 1] == PROFILE_BOM || IProfileIsBlank(name[i - 1])))
            return false;
    }
    return true;
}

// Whether the value reads back as itself only inside quotes.
bool IProfileNeedsQuotes(const char16_t value[]) {
    const uint32_t chars = StrLen(value);
    if (!chars)
        return false;
    // Blanks at either end would be trimmed on reading; those in the middle survive without
    // quotes.
    if (IProfileIsBlank(value[0]) || IProfileIsBlank(value[chars - 1]))
        return true;
    for (uint32_t i = 0; i < chars; ++i) {
        const char16_t ch = value[i];
        // Any semicolon brings quotes, even one that would not open a comment. A carriage return
        // is not looked for, since IProfileCheckWritable has refused it by now.
        if (ch == ',' || ch == '"' || ch == ';' || ch == LF)
            return true;
    }
    return false;
}

void IProfileAppend(TArray<char16_t>* text, const char16_t str[]) {
    text->AddRange(str, StrLen(str));
}

void IProfileAppendValue(TArray<char16_t>* text, const char16_t value[]) {
    if (!IProfileNeedsQuotes(value)) {
        IProfileAppend(text, value);
        return;
    }
    text->Add('"');
    for (const char16_t* at = value; *at; ++at) {
        // Doubled so that the parser reads one quote and stays inside the run: a "b" is written as
        // "a ""b""".
        if (*at == '"')
            text->Add('"');
        text->Add(*at);
    }
    text->Add('"');
}

// Goes through the whole profile before any text is produced, so a refused save leaves the
// caller's array empty.
bool IProfileCheckWritable(const CProfile* prof) {
    for (const ProfSection* section = prof->m_sections.Head(); section;
         section = prof->m_sections.Next(section)) {
        if (!IProfileCanWriteSection(section->name)) {
            LogPrint(2, u"Profile: the section name [%s] cannot be written", section->name);
            return false;
        }
        for (const ProfKey* key = section->keys.Head(); key; key = section->keys.Next(key)) {
            if (!IProfileCanWriteKey(key->name)) {
                LogPrint(2, u"Profile: the key name [%s]:'%s' cannot be written", section->name, key->name);
                return false;
            }
            for (const char16_t* value : key->values) {
                // Quotes cannot save a carriage return, because the parser drops it inside them as
                // well.
                if (value && StrChr(value, CR)) {
                    LogPrint(2,
                             u"Profile: the value of [%s]:%s holds a carriage return and cannot be written",
                             section->name, key->name);
                    return false;
                }
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Enumerators.

class CProfEnum : public CRefObject {
public:
    // The cursor behind both enumerator handles. Its reference keeps the profile alive after the
    // profile's own handle is closed. Sections and keys are removed only by destructors, so the
    // cursors stay valid while values are set or files merge.
    explicit CProfEnum(CProfile* prof) : m_prof(prof) { m_prof->IncRef(); }
    ~CProfEnum() override {
        // A result of 1 marks the last reference, and the profile goes with it.
        if (m_prof->DecRef() == 1)
            delete m_prof;
    }

    CProfile* m_prof;
    ProfSection* m_nextSection = nullptr;
    ProfKey* m_nextKey = nullptr;
    ProfSection* m_keySection = nullptr;
};

// The way in for calls that take a profile handle. Merging the queue here means that no caller
// sees a profile without the files loaded before.
CProfile* IProfileGet(HProfile profile) {
    ASSERT(profile);
    CProfile* const prof = static_cast<CProfile*>(HandleGet((HHandle)profile, PROFILE_KEY));
    ASSERT(prof);
    IProfileParseQueued(prof);
    return prof;
}

// A file-id path is two or three private-use characters: the log names
// the id instead.
void ILogCannotOpen(const char16_t path[], const char16_t forWhat[], uint32_t error) {
    if (const FileId fileId = ExtractArchiveFileId(path, nullptr))
        LogPrint(2, u"Profile: cannot open %#08x%s (error %u)", fileId, forWhat, error);
    else
        LogPrint(2, u"Profile: cannot open %s%s (error %u)", path, forWhat, error);
}

} // namespace

// ---------------------------------------------------------------------------
// The interface.

HProfile ProfileCreate() {
    return (HProfile)HandleCreate(new CProfile, "HProfile", PROFILE_KEY, nullptr, nullptr);
}

bool ProfileLoad(HProfile profile, const char16_t path[]) {
    // This also merges a file queued by an earlier load, so loads take effect in the order of the
    // calls.
    CProfile* const prof = IProfileGet(profile);
    ASSERT(path);
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error);
    if (!file) {
        ILogCannotOpen(path, u"", error);
        return false;
    }
    // The profile now owns the open file. True means only that it opened: a file that is too large
    // or lacks the mark is logged and skipped when it is merged.
    prof->m_queued.Add(file);
    return true;
}

// Merges at once, on top of the values already held; the text is not needed after the call.
void ProfileLoadText(HProfile profile, const char16_t text[], uint32_t chars) {
    CProfile* const prof = IProfileGet(profile);
    ASSERT(text || !chars);
    IProfileParseText(prof, text, chars);
}

const char16_t* ProfileGetString(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                                 const char16_t defaultStr[], uint32_t index) {
    const CProfile* const prof = IProfileGet(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    const char16_t* const value = IProfileFindValue(prof, sectionStr, keyStr, index);
    // An empty value counts as missing. The result points into the profile, so it lasts only until
    // that slot is stored again or the profile is deleted.
    return value && value[0] ? value : defaultStr;
}

namespace {

// The number of a value through parse, or the default; logs values that are
// no number and numbers with characters after them.
template <class T, class Parse>
T IProfileGetNumber(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[], T defaultValue,
                    uint32_t index, const char16_t typeName[], Parse parse) {
    const CProfile* const prof = IProfileGet(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    const char16_t* const value = IProfileFindValue(prof, sectionStr, keyStr, index);
    // Only a missing slot returns the default silently; an empty text goes on to parse.
    if (!value)
        return defaultValue;

    // Preset to the start, so that end == value below tells that parse took no characters.
    const char16_t* end = value;
    const T number = parse(value, &end);
    if (end == value) {
        LogPrint(2, u"The profile string [%s]:%s:'%s' is not a valid %s.", sectionStr, keyStr, value,
                 typeName);
        return defaultValue;
    }
    while (IProfileIsNumberBlank(*end))
        ++end;
    // Still counts as a number: "12 x" is logged, and the 12 is returned.
    if (*end) {
        LogPrint(1, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
                 sectionStr, keyStr, value);
    }
    return number;
}

} // namespace

int32_t ProfileGetInt(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                      int32_t defaultValue, uint32_t index) {
    return IProfileGetNumber<int32_t>(
        profile, sectionStr, keyStr, defaultValue, index, u"integer",
        [](const char16_t* str, const char16_t** end) { return StrToInt(str, end, 0); });
}

uint32_t ProfileGetUnsigned(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                            uint32_t defaultValue, uint32_t index) {
    return IProfileGetNumber<uint32_t>(
        profile, sectionStr, keyStr, defaultValue, index, u"unsigned integer",
        [](const char16_t* str, const char16_t** end) { return StrToUnsigned(str, end, 0); });
}

float ProfileGetFloat(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                      float defaultValue, uint32_t index) {
    return IProfileGetNumber<float>(
        profile, sectionStr, keyStr, defaultValue, index, u"float",
        [](const char16_t* str, const char16_t** end) { return StrToFloat(str, end); });
}

void ProfileSetString(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                      const char16_t valuestr[], uint32_t index) {
    CProfile* const prof = IProfileGet(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ASSERT(valuestr);
    // Setting index 2 of a new key leaves slots 0 and 1 null, and they are saved as ",,x".
    IProfileStore(IProfileAddKey(prof, sectionStr, keyStr), index, valuestr);
}

void ProfileSetUnsigned(HProfile profile, const char16_t sectionStr[], const char16_t keyStr[],
                        uint32_t value, uint32_t index) {
    // The largest value, 4294967295, takes 10 digits and a terminator.
    char16_t text[16];
    StrPrintf(text, 16, u"%u", value);
    ProfileSetString(profile, sectionStr, keyStr, text, index);
}

// Writes text that ProfileLoadText reads back to the same values, except that missing slots before
// a set one come back as empty texts. Spelling, blanks and comments of the loaded text are not
// kept apart from the names and values themselves.
bool ProfileSaveText(HProfile profile, TArray<char16_t>* text) {
    const CProfile* const prof = IProfileGet(profile);
    ASSERT(text);
    ASSERT(!text->Count());
    if (!IProfileCheckWritable(prof))
        return false;

    text->Reserve(65536);
    // Parse refuses a text that does not begin with this mark.
    text->Add(PROFILE_BOM);
    for (const ProfSection* section = prof->m_sections.Head(); section;
         section = prof->m_sections.Next(section)) {
        text->Add('[');
        IProfileAppend(text, section->name);
        IProfileAppend(text, u"]\r\n");
        for (const ProfKey* key = section->keys.Head(); key; key = section->keys.Next(key)) {
            IProfileAppend(text, key->name);
            text->Add('=');
            // Empty values at the end of a line do not read back, and read
            // as missing anyway: leave them out.
            uint32_t count = key->values.Count();
            // "a" followed by two empty values is written as "a" alone. With nothing left, the
            // line is "name=", which brings back the key without values.
            while (count && (!key->values[count - 1] || !key->values[count - 1][0]))
                --count;
            for (uint32_t i = 0; i < count; ++i) {
                // The comma is written for a missing slot too, so the values behind it keep their
                // index.
                if (i)
                    text->Add(',');
                if (key->values[i])
                    IProfileAppendValue(text, key->values[i]);
            }
            IProfileAppend(text, u"\r\n");
        }
        IProfileAppend(text, u"\r\n");
    }
    return true;
}

bool ProfileSave(HProfile profile, const char16_t path[]) {
    ASSERT(path);
    TArray<char16_t> text;
    // A profile that cannot be written is refused before the file is touched.
    if (!ProfileSaveText(profile, &text))
        return false;
    // The new text goes to a file beside the old one and takes its place
    // once it is on disk: a failed or interrupted save leaves the old
    // profile whole.
    uint32_t error = FILE_SUCCESS;
    const bool written = FileWriteWhole(path, text.Data(), (uint32_t)text.Bytes(), &error);
    // An error code and a plain false are separate failures: the first is logged with its code,
    // the second by the message below.
    if (error) {
        ILogCannotOpen(path, u" for writing", error);
        return false;
    }
    if (!written)
        LogPrint(2, u"Profile: %s was not written", path);
    return written;
}

HProfSectionEnum ProfileSectionEnumOpen(HProfile profile) {
    CProfile* const prof = IProfileGet(profile);
    CProfEnum* const enumerator = new CProfEnum(prof);
    enumerator->m_nextSection = prof->m_sections.Head();
    return (HProfSectionEnum)HandleCreate(enumerator, "HProfSectionEnum", PROFILE_KEY, nullptr, nullptr);
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator) {
    ASSERT(enumerator);
    CProfEnum* const state = static_cast<CProfEnum*>(HandleGet((HHandle)enumerator, PROFILE_KEY));
    ASSERT(state);
    // Files may have been queued since the enumerator was opened; they merge before the cursor
    // moves.
    IProfileParseQueued(state->m_prof);
    ProfSection* const section = state->m_nextSection;
    if (!section)
        return nullptr;
    state->m_nextSection = state->m_prof->m_sections.Next(section);
    // The name belongs to the profile, which this enumerator keeps alive until its handle is
    // closed.
    return section->name;
}

HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const char16_t sectionStr[]) {
    CProfile* const prof = IProfileGet(profile);
    ASSERT(sectionStr);
    CProfEnum* const enumerator = new CProfEnum(prof);
    // An unknown section is no failure: the handle is valid and the first Next returns null.
    enumerator->m_keySection = prof->FindSection(sectionStr);
    if (enumerator->m_keySection)
        enumerator->m_nextKey = enumerator->m_keySection->keys.Head();
    return (HProfKeyEnum)HandleCreate(enumerator, "HProfKeyEnum", PROFILE_KEY, nullptr, nullptr);
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator) {
    ASSERT(enumerator);
    CProfEnum* const state = static_cast<CProfEnum*>(HandleGet((HHandle)enumerator, PROFILE_KEY));
    ASSERT(state);
    IProfileParseQueued(state->m_prof);
    ProfKey* const key = state->m_nextKey;
    if (!key)
        return nullptr;
    // m_keySection is set here, because a next key exists only when the section was found.
    state->m_nextKey = state->m_keySection->keys.Next(key);
    return key->name;
}
