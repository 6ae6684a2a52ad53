// String files of the languages: fetching, the cache of loaded files and
// decoded strings, and decoding coded strings into display text.
//
// The settings (the loader, each language's files, the enciphered strings
// and the string key) are the program's, set at start-up before any decode.
// Everything else belongs to the calling thread's text context: its loaded
// files, its decoded strings and its pending decodes, so that a result
// always arrives on the event context that asked for it, from that
// context's own TextUpdate.
//
// A decode first asks for every file its ids need (all fetches start at
// once, through the context's asset loader, which checks each file whole
// off the context's thread), then formats; when a file is still being read
// or checked, the request waits in the context's queue and every
// TextUpdate that completes a read tries the queue again, in the order the
// requests came. A string is decoded
// (deciphered when it is marked, terminated) the first time it is used and
// kept while it is in use; strings and files unused for
// TEXT_CACHE_UNUSED_MS are dropped, at most TEXT_CACHE_EVICTIONS_PER_UPDATE
// a call so that no step stalls on a large cache.

#include "engine/text/textdecode.h"

#include "engine/asset/asset.h"
#include "engine/text/text.h"
#include "engine/text/textdecodeint.h"
#include "engine/text/textfile.h"
#include "engine/text/textint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/file.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

enum : uint32_t {
    FILE_LOADING,
    FILE_READY,
    FILE_MISSING, // absent, unreadable or damaged: its ids have no text
};

// The cache's entries and the requests are plain records: their links sit
// at fixed offsets. Each table's list runs from the longest unused entry to
// the latest used.
struct CTextCacheFile {
    THashLink m_hashLink;
    CTextLoadState* m_owner;
    uint32_t m_key;
    uint32_t m_lastUseMs;
    uint32_t m_language;
    uint32_t m_index;
    uint32_t m_state;
    AssetRequest m_request; // from the fetch until the file leaves the cache
    HFile m_file;
    const void* m_data; // locked while the file is ready
    TextFileView m_view;
};

struct CTextCacheString {
    THashLink m_hashLink;
    uint32_t m_key;
    uint32_t m_lastUseMs;
    char16_t* m_text; // zero-terminated, owned
};

struct CTextDecodeRequest {
    TLink m_link;
    TextResultFn m_resultFn;
    void* m_param;
    char16_t* m_coded; // a copy, owned
    uint32_t m_formatFlags;
};

struct LanguageFiles {
    uint32_t count;
    const char16_t* const* paths;
};

// The program's settings.
TextFetchFn s_fetch;
uint32_t s_stringsPerFile;
LanguageFiles s_languages[TEXT_LANGUAGES];
uint32_t s_encryptedCount;
const uint8_t* s_encryptedBits;
char16_t s_stringKeyStore[TEXT_STRING_KEY_MAX_CHARS + 1];
const char16_t* s_stringKey = TEXT_STRING_KEY_DEFAULT;

// The strings' cache holds many more entries than the files'.
constexpr uint32_t STRING_SLOT_LIMIT = 1u << 16;

// Every update tries every read in flight; string files are small.
constexpr AssetLoaderSettings LOADER_SETTINGS = {1, 0, 0};

} // namespace

// One text context's share of the string files.
struct CTextLoadState {
    HASH_DECLARE(CTextCacheFile, m_hashLink) m_files;
    HASH_DECLARE(CTextCacheString, m_hashLink) m_strings{STRING_SLOT_LIMIT};
    // Requests waiting for files; the queue being retried, whose requests a
    // result function may cancel while it runs.
    LIST_DECLARE(CTextDecodeRequest, m_link) m_pending;
    LIST_DECLARE(CTextDecodeRequest, m_link) m_retrying;
    CAssetLoader* m_loader = AssetLoaderCreate(LOADER_SETTINGS);
    uint32_t m_loading = 0;
};

namespace {

uint32_t FileKey(uint32_t language, uint32_t index) {
    return language << 16 | index;
}

uint32_t StringKey(uint32_t language, uint32_t id) {
    // Ids stay below 2^24 (TEXTSTRS), languages below 2^8.
    return language << 24 | id;
}

bool IsUnused(uint32_t lastUseMs, uint32_t nowMs) {
    return (int32_t)(nowMs - lastUseMs) >= (int32_t)TEXT_CACHE_UNUSED_MS;
}

template <class T>
void Touch(THash<T>* table, T* entry) {
    entry->m_lastUseMs = TimeGetMs();
    // The tables' own lists run from the longest unused to the latest used.
    table->Reorder(entry);
}

// The archive's file id a path names, for log lines; 0 for another path.
uint32_t LogFileId(const char16_t path[]) {
    return ExtractArchiveFileId(path, nullptr);
}

void LogNoFile(const CTextCacheFile& file) {
    LogPrint(2, u"Text: language %u has no string file %u", file.m_language, file.m_index);
}

const char16_t* GetPath(uint32_t language, uint32_t index) {
    const LanguageFiles& files = s_languages[language];
    return index < files.count && files.paths[index] ? files.paths[index] : nullptr;
}

// The loader's view of a string file: fetched through the program's
// loader, never waited for (a missing file shows its placeholders at
// once), checked whole on the decode thread and kept locked while cached.

HFile OpenFile(const char16_t path[], uint32_t* error) {
    return s_fetch(path, error);
}

// Reads only the content, the file's own index and the start-up settings.
bool CheckFile(void* param, const void* content, uint32_t bytes, void** value, char16_t problem[]) {
    const CTextCacheFile* const file = static_cast<const CTextCacheFile*>(param);
    TextFileView view;
    const char* reason = nullptr;
    if (TextFileParse(content, bytes, &view, &reason)) {
        if (view.firstId == file->m_index * s_stringsPerFile && view.count <= s_stringsPerFile) {
            *value = new TextFileView(view);
            return true;
        }
        reason = "ids of another file";
    }
    StrPrintf(problem, ASSET_PROBLEM_CHARS, u"%S", reason);
    return false;
}

void DiscardView(void* value) {
    delete static_cast<TextFileView*>(value);
}

void DescribeFile(void* param, const char16_t path[], char16_t name[], unsigned nameChars) {
    const CTextCacheFile* const file = static_cast<const CTextCacheFile*>(param);
    if (const uint32_t fileId = LogFileId(path))
        StrPrintf(name, nameChars, u"string file 0x%06x of language %u", fileId, file->m_language);
    else
        StrPrintf(name, nameChars, u"string file %s of language %u", path, file->m_language);
}

// A read has finished: the file was checked whole before any string of it
// is used. Failures are logged.
void FinishFetch(void* param, const AssetDone& done) {
    CTextCacheFile* const file = static_cast<CTextCacheFile*>(param);
    CTextLoadState* const state = file->m_owner;
    ASSERT(state->m_loading);
    --state->m_loading;
    if (done.status != ASSET_LOADED) {
        file->m_state = FILE_MISSING;
        return;
    }
    TextFileView* const view = static_cast<TextFileView*>(done.value);
    file->m_view = *view;
    delete view;
    file->m_file = done.file;
    file->m_data = done.content;
    file->m_state = FILE_READY;
    Touch(&state->m_files, file);
}

const AssetKind STRING_FILE_KIND = {
    OpenFile,
    CheckFile,
    FinishFetch,
    DiscardView,
    DescribeFile,
    u"Text: %s is missing (error %u)",
    u"Text: %s is damaged: %s",
    ASSET_KIND_DECODE_ANY_THREAD | ASSET_KIND_KEEP_FILE | ASSET_KIND_NO_WAIT,
};

void StartFetch(CTextLoadState* state, CTextCacheFile* file) {
    const char16_t* const path = GetPath(file->m_language, file->m_index);
    if (!path || !path[0] || !s_fetch) {
        if (!path || !path[0])
            LogNoFile(*file);
        file->m_state = FILE_MISSING;
        return;
    }
    file->m_state = FILE_LOADING;
    ++state->m_loading;
    // The first try may end the fetch at once (a missing file).
    file->m_request = AssetLoad(state->m_loader, STRING_FILE_KIND, path, file, ASSET_PRIORITY_NORMAL);
}

CTextCacheFile* FindFile(CTextLoadState* state, uint32_t language, uint32_t index) {
    const uint32_t key = FileKey(language, index);
    return state->m_files.Find(HashDword(key),
                               [key](const CTextCacheFile& file) { return file.m_key == key; });
}

// The file of an id, asked for when it is not yet known.
CTextCacheFile* RequestFile(CTextLoadState* state, uint32_t language, uint32_t id) {
    ASSERT(s_stringsPerFile);
    const uint32_t index = id / s_stringsPerFile;
    if (CTextCacheFile* const found = FindFile(state, language, index)) {
        Touch(&state->m_files, found);
        return found;
    }
    CTextCacheFile* const file = new CTextCacheFile();
    file->m_owner = state;
    file->m_key = FileKey(language, index);
    file->m_language = language;
    file->m_index = index;
    file->m_lastUseMs = TimeGetMs();
    state->m_files.Insert(file, HashDword(file->m_key));
    StartFetch(state, file);
    return file;
}

// Freeing a record takes it out of its table or queue.
void FreeString(CTextCacheString* string) {
    delete[] string->m_text;
    delete string;
}

void FreeRequest(CTextDecodeRequest* request) {
    delete[] request->m_coded;
    delete request;
}

// Ends the file's fetch (a read in flight is dropped) and gives its
// content back.
void CloseFile(CTextCacheFile* file) {
    if (file->m_request) {
        if (file->m_state == FILE_LOADING) {
            ASSERT(file->m_owner->m_loading);
            --file->m_owner->m_loading;
        }
        AssetRelease(file->m_owner->m_loader, file->m_request);
    }
    if (file->m_data)
        FileUnlock(file->m_file, file->m_data);
    if (file->m_file)
        FileClose(file->m_file);
    file->m_request = ASSET_REQUEST_NONE;
    file->m_file = nullptr;
    file->m_data = nullptr;
    file->m_view = {};
}

// Completes the reads whose check finished; true when any did. Checks of
// files dropped meanwhile come back here too.
bool PollFetches(CTextLoadState* state) {
    return AssetLoaderUpdate(state->m_loader).ended != 0;
}

CTextCacheString* FindString(CTextLoadState* state, uint32_t language, uint32_t id) {
    const uint32_t key = StringKey(language, id);
    return state->m_strings.Find(HashDword(key), [key](const CTextCacheString& s) { return s.m_key == key; });
}

CTextCacheString* DecodeString(CTextLoadState* state, const CTextCacheFile& file, uint32_t id) {
    const uint8_t* stored = nullptr;
    uint32_t units = 0;
    if (!TextFileGetString(file.m_view, id, &stored, &units))
        return nullptr;
    CTextCacheString* const string = new CTextCacheString();
    string->m_key = StringKey(file.m_language, id);
    string->m_text = new char16_t[units + 1];
    TArray<uint8_t> bytes;
    bytes.Assign(stored, units * 2);
    if (TextFileIsMarked(s_encryptedBits, s_encryptedCount, id))
        TextFileCipherString(s_stringKey, id, bytes.Data(), bytes.Count());
    for (uint32_t i = 0; i < units; ++i)
        string->m_text[i] = (char16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    string->m_text[units] = 0;
    string->m_lastUseMs = TimeGetMs();
    state->m_strings.Insert(string, HashDword(string->m_key));
    return string;
}

TextLookup Lookup(void* param, uint32_t language, uint32_t id, const char16_t** text) {
    CTextLoadState* const state = static_cast<CTextLoadState*>(param);
    *text = nullptr;
    // Without a loader only the built-in texts exist.
    if (language >= TEXT_LANGUAGES || !s_stringsPerFile)
        return TEXT_LOOKUP_MISSING;
    CTextCacheString* string = FindString(state, language, id);
    if (!string) {
        CTextCacheFile* const file = RequestFile(state, language, id);
        if (file->m_state == FILE_LOADING)
            return TEXT_LOOKUP_PENDING;
        if (file->m_state != FILE_READY)
            return TEXT_LOOKUP_MISSING;
        string = DecodeString(state, *file, id);
        if (!string)
            return TEXT_LOOKUP_MISSING;
    }
    Touch(&state->m_strings, string);
    *text = string->m_text;
    return TEXT_LOOKUP_FOUND;
}

// Asks for the file of an id whose string is not at hand; a string in the
// cache keeps only itself, not its file, in use.
void RequestId(void* param, uint32_t id) {
    CTextLoadState* const state = static_cast<CTextLoadState*>(param);
    const uint32_t language = TextGetLanguage();
    if (language < TEXT_LANGUAGES && id < TEXTSTRS && !FindString(state, language, id))
        RequestFile(state, language, id);
}

// Formats a request; false while a file it needs is still being read.
bool TryFormat(CTextLoadState* state, const char16_t coded[], uint32_t formatFlags, TArray<char16_t>* text) {
    if (s_stringsPerFile)
        ITextCollectIds(coded, RequestId, state);
    return ITextFormat(coded, Lookup, state, text, formatFlags);
}

void RetryPending(CTextLoadState* state) {
    ASSERT(!state->m_retrying.Head());
    state->m_retrying.Splice(&state->m_pending);
    TArray<char16_t> text;
    while (CTextDecodeRequest* const request = state->m_retrying.Head()) {
        state->m_retrying.Unlink(request);
        if (!TryFormat(state, request->m_coded, request->m_formatFlags, &text)) {
            state->m_pending.Link(request);
            continue;
        }
        // The request is out of every queue: the result function may decode
        // or cancel anything.
        request->m_resultFn(request->m_param, text.Data());
        FreeRequest(request);
    }
}

uint32_t EvictStrings(CTextLoadState* state, uint32_t nowMs, uint32_t limit) {
    uint32_t evicted = 0;
    while (evicted < limit) {
        CTextCacheString* const string = state->m_strings.Head();
        if (!string || !IsUnused(string->m_lastUseMs, nowMs))
            break;
        state->m_strings.Remove(string);
        FreeString(string);
        ++evicted;
    }
    return evicted;
}

uint32_t EvictFiles(CTextLoadState* state, uint32_t nowMs, uint32_t limit) {
    uint32_t evicted = 0;
    while (evicted < limit) {
        CTextCacheFile* const file = state->m_files.Head();
        if (!file || !IsUnused(file->m_lastUseMs, nowMs))
            break;
        if (file->m_state == FILE_LOADING) {
            // A read in flight stays: requests are waiting for it.
            Touch(&state->m_files, file);
            continue;
        }
        state->m_files.Remove(file);
        CloseFile(file);
        delete file;
        ++evicted;
    }
    return evicted;
}

void CancelIn(TList<CTextDecodeRequest>* queue, TextResultFn resultFunc, void* param) {
    CTextDecodeRequest* next = nullptr;
    for (CTextDecodeRequest* request = queue->Head(); request; request = next) {
        next = queue->Next(request);
        if (request->m_resultFn == resultFunc && request->m_param == param)
            FreeRequest(request);
    }
}

CTextLoadState* GetState() {
    CTextLoadState* const state = ITextGetLoadState();
    ASSERT(state);
    return state;
}

} // namespace

// ---------------------------------------------------------------------------
// The text context's share.

CTextLoadState* ITextLoadStateCreate() {
    return new CTextLoadState();
}

void ITextLoadStateDestroy(CTextLoadState* state) {
    if (!state)
        return;
    while (CTextDecodeRequest* const request = state->m_pending.Head())
        FreeRequest(request);
    while (CTextDecodeRequest* const request = state->m_retrying.Head())
        FreeRequest(request);
    while (CTextCacheString* const string = state->m_strings.Head()) {
        state->m_strings.Remove(string);
        FreeString(string);
    }
    while (CTextCacheFile* const file = state->m_files.Head()) {
        state->m_files.Remove(file);
        // A read in flight ends with its request.
        CloseFile(file);
        delete file;
    }
    AssetLoaderDestroy(state->m_loader);
    delete state;
}

TextCacheCounts ITextGetCacheCounts() {
    const CTextLoadState* const state = GetState();
    TextCacheCounts counts = {};
    for (const CTextCacheFile* file = state->m_files.Head(); file; file = state->m_files.Next(file))
        ++counts.files;
    for (const CTextCacheString* string = state->m_strings.Head(); string;
         string = state->m_strings.Next(string))
        ++counts.strings;
    for (const CTextDecodeRequest* request = state->m_pending.Head(); request;
         request = state->m_pending.Next(request))
        ++counts.pending;
    return counts;
}

// ---------------------------------------------------------------------------
// Settings.

void TextSetFileLoader(TextFetchFn fetch, uint32_t stringsPerFile) {
    ASSERT(fetch);
    ASSERT(stringsPerFile && stringsPerFile <= TEXT_FILE_MAX_STRINGS);
    s_fetch = fetch;
    s_stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(uint32_t language, uint32_t count, const char16_t* const paths[]) {
    ASSERT(language < TEXT_LANGUAGES);
    ASSERT(paths || !count);
    s_languages[language] = {count, paths};
}

void TextSetEncryptedStrings(uint32_t count, const uint8_t bits[]) {
    ASSERT(bits || !count);
    s_encryptedCount = count;
    s_encryptedBits = bits;
}

bool TextIsStringEncrypted(uint32_t id) {
    return TextFileIsMarked(s_encryptedBits, s_encryptedCount, id);
}

bool TextSetStringKey(const char16_t key[]) {
    ASSERT(key);
    const unsigned chars = StrLen(key);
    if (!chars || chars > TEXT_STRING_KEY_MAX_CHARS)
        return false;
    StrCopy(s_stringKeyStore, key, TEXT_STRING_KEY_MAX_CHARS + 1);
    s_stringKey = s_stringKeyStore;
    return true;
}

// ---------------------------------------------------------------------------
// Decoding.

namespace {

void Decode(const char16_t codedString[], uint32_t formatFlags, TextResultFn resultFunc, void* param) {
    ASSERT(codedString);
    ASSERT(resultFunc);
    ASSERTMSG(TextValidateCoded(codedString), "TextValidateCoded(codedString)");
    CTextLoadState* const state = GetState();
    TArray<char16_t> text;
    if (TryFormat(state, codedString, formatFlags, &text)) {
        resultFunc(param, text.Data());
        return;
    }
    CTextDecodeRequest* const request = new CTextDecodeRequest();
    const unsigned words = StrLen(codedString) + 1;
    request->m_coded = new char16_t[words];
    MemCopy(request->m_coded, codedString, words * sizeof(char16_t));
    request->m_resultFn = resultFunc;
    request->m_param = param;
    request->m_formatFlags = formatFlags;
    state->m_pending.Link(request);
}

} // namespace

void TextDecode(const char16_t codedString[], TextResultFn resultFunc, void* param) {
    Decode(codedString, 0, resultFunc, param);
}

void TextDecodeMarkup(const char16_t codedString[], TextResultFn resultFunc, void* param) {
    Decode(codedString, TEXT_FORMAT_QUOTE_LITERALS, resultFunc, param);
}

void TextDecodeCancel(TextResultFn resultFunc, void* param) {
    ASSERT(resultFunc);
    CTextLoadState* const state = GetState();
    CancelIn(&state->m_pending, resultFunc, param);
    CancelIn(&state->m_retrying, resultFunc, param);
}

void TextUpdate(uint32_t elapsedMs) {
    // Ages come from the context's clock, which a replayed run reproduces;
    // the step's length says nothing more.
    (void)elapsedMs;
    CTextLoadState* const state = GetState();
    // Requests wait only for reads; with none in flight (the language
    // changed, a file was dropped) they ask again for what they need.
    const bool finished = PollFetches(state);
    if ((finished || !state->m_loading) && state->m_pending.Head())
        RetryPending(state);
    const uint32_t nowMs = TimeGetMs();
    const uint32_t evicted = EvictStrings(state, nowMs, TEXT_CACHE_EVICTIONS_PER_UPDATE);
    EvictFiles(state, nowMs, TEXT_CACHE_EVICTIONS_PER_UPDATE - evicted);
}

bool TextIsLoading() {
    return GetState()->m_loading != 0;
}
