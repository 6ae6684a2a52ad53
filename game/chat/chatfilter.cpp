// The chat filter's lists: the player's pair, checked for a newer file at
// most once a second, and the server's pair, read once. Each list is one
// packed array of {match kind, word, NUL} entries ended by an empty entry,
// so that matching walks it without any other bookkeeping.
#include "game/chat/chatfilter.h"
#include "game/chat/chatfilterseam.h"

#include "net/gamelib/gcapi.h"
#include "net/services/chattext.h"

#include "base/os/core/err.h"
#include "base/os/install/install.h"
#include "base/os/path.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"
#include "base/rtl/pathedit.h"
#include "base/services/profile.h"

namespace {

constexpr char16_t SECTION[] = u"ChatFilter";

struct FilterLists {
    TArray<char16_t> censor;
    TArray<char16_t> suppress;
    bool loaded = false;
};

FilterLists s_user;
FilterLists s_server;
// The user file's last-write time when it was last read, and when it was
// last looked at.
uint64_t s_userFileTime;
uint32_t s_userCheckMs;
// Built once the user data folder is known: finding it may create it.
char16_t s_userPath[OS_MAX_PATH];

bool IIsBoundary(char16_t ch) {
    switch (ch) {
    case 0:
    case u' ':
    case u'.':
    case u',':
    case u':':
    case u';':
    case u'<':
    case u'>':
    case u'"':
    case u'-':
        return true;
    default:
        return false;
    }
}

// Texts up to this many characters are folded on the stack; chat lines are
// far shorter.
constexpr uint32_t FOLD_STACK_CHARS = 512;

char16_t IFold(char16_t ch) {
    return ch >= u'A' && ch <= u'Z' ? (char16_t)(ch + (u'a' - u'A')) : ch;
}

// The first occurrence of word in folded, a text whose A-Z are already
// lower case: what StrStrI finds, without folding the text once per entry.
const char16_t* IFindFolded(const char16_t folded[], uint32_t textLength, const char16_t word[],
                            uint32_t length) {
    if (length > textLength)
        return nullptr;
    const char16_t first = IFold(word[0]);
    const char16_t* const last = folded + (textLength - length);
    for (const char16_t* at = folded; at <= last; ++at) {
        if (*at != first)
            continue;
        uint32_t i = 1;
        while (i < length && at[i] == IFold(word[i]))
            ++i;
        if (i == length)
            return at;
    }
    return nullptr;
}

void IAddEntry(TArray<char16_t>* list, char16_t kind, const char16_t word[]) {
    list->Add(kind);
    list->AddRange(word, StrLen(word) + 1);
}

// One key of the section: its action picks the list, its match kind the
// entry's first character.
void IAddKey(HProfile profile, const char16_t key[], TArray<char16_t>* censor, TArray<char16_t>* suppress) {
    // An empty word is found in every text: as a suppress entry it would
    // silence the whole chat.
    if (!key[0])
        return;
    const char16_t* const action = ProfileGetString(profile, SECTION, key, u"Censor", 0);
    TArray<char16_t>* list;
    if (!StrCmpI(action, u"Censor"))
        list = censor;
    else if (!StrCmpI(action, u"Suppress"))
        list = suppress;
    else
        return;
    const char16_t* const match = ProfileGetString(profile, SECTION, key, u"", 1);
    IAddEntry(list, StrCmpI(match, u"Word") ? CHAT_FILTER_MATCH_ANYWHERE : CHAT_FILTER_MATCH_WORD, key);
}

// The file's text merged into profile; false when it cannot be read or is
// too large.
bool ILoadProfile(HProfile profile, const char16_t path[]) {
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_READ_SHARED, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* const content = FileLock(file, &bytes);
    FileUnlock(file, content);
    const bool fits = bytes <= CHAT_FILTER_FILE_MAX_BYTES;
    if (fits) {
        const char16_t* const text = FileLockText(file, &bytes);
        ProfileLoadText(profile, text, bytes / sizeof(char16_t));
        FileUnlock(file, text);
    } else {
        LogPrint(2, u"Chat filter: %s holds %u bytes, more than a list may", path, bytes);
    }
    FileClose(file);
    return fits;
}

void IEndList(TArray<char16_t>* list) {
    list->Add(0);
}

const char16_t* IUserPath() {
    if (s_userPath[0])
        return s_userPath;
    char16_t folder[OS_MAX_PATH];
    InstallGetUserDataPath(folder, OS_MAX_PATH);
    if (!folder[0] || !PathJoin(s_userPath, folder, CHAT_FILTER_FILE_NAME, OS_MAX_PATH))
        s_userPath[0] = 0;
    return s_userPath[0] ? s_userPath : nullptr;
}

// Reads the user file when it was never read or has been written since;
// keeps the lists when it is gone.
void IUserListsRefresh() {
    const uint32_t now = TimeGetMs();
    if (s_user.loaded && now - s_userCheckMs < CHAT_FILTER_CHECK_MS)
        return;
    s_userCheckMs = now;
    const char16_t* const path = IUserPath();
    if (!path)
        return;
    uint32_t error = FILE_SUCCESS;
    const HFile file = FileOpen(path, FILE_OPEN_READ_SHARED, &error);
    if (!file)
        return;
    const uint64_t fileTime = FileGetTime(file);
    FileClose(file);
    if (s_user.loaded && fileTime <= s_userFileTime)
        return;
    s_userFileTime = fileTime;
    s_user.censor.Clear();
    s_user.suppress.Clear();
    ChatFilterLoadList(path, &s_user.censor, &s_user.suppress, false);
    IEndList(&s_user.censor);
    IEndList(&s_user.suppress);
    s_user.loaded = true;
}

// Reads the server's list once its file is complete and stored; until then
// every call tries again.
void IServerListsLoad() {
    if (s_server.loaded || GcIsFilterFileUpdating())
        return;
    if (!FileHasDefaultArchive() || !FileExistsId(nullptr, CHAT_FILTER_SERVER_FILE_ID, 0))
        return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, CHAT_FILTER_SERVER_FILE_ID);
    ChatFilterLoadList(path, &s_server.censor, &s_server.suppress, true);
    IEndList(&s_server.censor);
    IEndList(&s_server.suppress);
    s_server.loaded = true;
}

// True when the suppress list emptied the text.
bool IApplyLists(char16_t text[], const FilterLists& lists) {
    if (ChatFilterMatchList(text, lists.suppress, false))
        return true;
    ChatFilterMatchList(text, lists.censor, true);
    return false;
}

} // namespace

bool ChatFilterLoadList(const char16_t path[], TArray<char16_t>* censor, TArray<char16_t>* suppress,
                        bool logFailure) {
    ASSERT(path && censor && suppress);
    const HProfile profile = ProfileCreate();
    const bool loaded = ILoadProfile(profile, path);
    if (loaded) {
        const HProfKeyEnum keys = ProfileKeyEnumOpen(profile, SECTION);
        while (const char16_t* const key = ProfileKeyEnumNext(keys))
            IAddKey(profile, key, censor, suppress);
        HandleClose((HHandle)keys);
    } else if (logFailure) {
        LogPrint(1, u"Failed to load message of the day file.");
    }
    HandleClose((HHandle)profile);
    return loaded;
}

bool ChatFilterMatchList(char16_t text[], const TArray<char16_t>& matches, bool censor) {
    ASSERT(text);
    ASSERT(matches.Count() != 0);
    const uint32_t count = matches.Count();
    // Bounded by the count as well as by the empty entry: a list without its
    // last terminator is never read past its end.
    ASSERT(matches[count - 1] == 0);
    // Folded once for the whole list, and censored alongside the text.
    const uint32_t textLength = StrLen(text);
    char16_t stackFolded[FOLD_STACK_CHARS];
    TArray<char16_t> heapFolded;
    char16_t* folded = stackFolded;
    if (textLength >= FOLD_STACK_CHARS) {
        heapFolded.SetCount(textLength + 1);
        folded = heapFolded.Data();
    }
    for (uint32_t i = 0; i <= textLength; ++i)
        folded[i] = IFold(text[i]);

    for (uint32_t at = 0; at < count && matches[at]; at += StrLen(&matches[at]) + 1) {
        const char16_t kind = matches[at];
        const char16_t* const word = &matches[at + 1];
        const uint32_t length = StrLen(word);
        if (!length)
            continue;
        const char16_t* const found = IFindFolded(folded, textLength, word, length);
        if (!found)
            continue;
        const uint32_t start = (uint32_t)(found - folded);
        if (kind == CHAT_FILTER_MATCH_WORD &&
            ((start && !IIsBoundary(text[start - 1])) || !IIsBoundary(text[start + length])))
            continue;
        if (!censor) {
            text[0] = 0;
            return true;
        }
        for (uint32_t i = start; i < start + length; ++i) {
            text[i] = u'-';
            folded[i] = u'-';
        }
    }
    return false;
}

void ChatFilterText(char16_t text[], uint32_t level) {
    ASSERT(text);
    ConstChatFilterGetLevel(text, level);
    IUserListsRefresh();
    if (s_user.loaded && IApplyLists(text, s_user))
        return;
    if (!level)
        return;
    IServerListsLoad();
    if (s_server.loaded)
        IApplyLists(text, s_server);
}

void IChatFilterForget() {
    s_user = FilterLists();
    s_server = FilterLists();
    s_userFileTime = 0;
    s_userCheckMs = 0;
    s_userPath[0] = 0;
}
