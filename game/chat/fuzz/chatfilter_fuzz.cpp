// The chat filter over random lists and texts. Each input is a level, a
// player's list file (its bytes as they come, or behind the section header)
// read by the filter as a newer file a second after the last, and a text;
// then its bytes again as a packed list of any kind characters and words,
// matched directly and held to a plain search of each entry in turn. Whatever
// the lists hold, the text keeps its length and each of its characters stays
// or becomes "-", or the whole text is emptied.
#include "game/chat/chatfilter.h"

#include "tests/support/testclock.h"
#include "tests/support/testfuzzinput.h"
#include "tests/support/testsupport.h"

#include "base/os/core/err.h"
#include "base/os/install/install.h"
#include "base/os/path.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// At most this many bytes of list and units of text: longer ones find
// nothing shorter ones would not.
constexpr uint32_t MAX_LIST_BYTES = 4096;
constexpr uint32_t MAX_TEXT_UNITS = 1024;

std::string s_documents;
std::string s_userFile;
int64_t s_fileSeconds = 1700000000;

void IRemoveDocuments() {
    std::error_code error;
    std::filesystem::remove_all(s_documents, error);
}

// The documents folder is a new one of the system's temporary folder, so that
// the filter's user data folder is the run's own.
void ISetUp() {
    const std::string stem = TestMakeTempFile("chatfilter");
    std::filesystem::remove(stem);
    s_documents = stem + "-docs";
    setenv("XDG_DOCUMENTS_DIR", s_documents.c_str(), 1);
    atexit(IRemoveDocuments);
    char16_t folder[OS_MAX_PATH];
    InstallGetUserDataPath(folder, OS_MAX_PATH);
    ASSERT(folder[0]);
    s_userFile = TestNarrow(folder) + "/" + TestNarrow(CHAT_FILTER_FILE_NAME);
    for (char& ch : s_userFile) {
        if (ch == '\\')
            ch = '/';
    }
    TestClock().Reset(1000, 0);
    TestClock().Install();
}

void ICheckFiltered(const std::u16string& before, const char16_t after[]) {
    if (!after[0])
        return;
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT(after[i] == before[i] || after[i] == u'-');
    ASSERT(!after[before.size()]);
}

bool IIsBoundary(char16_t ch) {
    return !ch || ch == u' ' || ch == u'.' || ch == u',' || ch == u':' || ch == u';' || ch == u'<' ||
           ch == u'>' || ch == u'"' || ch == u'-';
}

// The list read the plain way: the first occurrence of each entry by
// StrStrI, its bounds judged, then censored or the text emptied.
bool IMatchPlainly(std::u16string* text, const TArray<char16_t>& matches, bool censor) {
    for (uint32_t at = 0; at < matches.Count() && matches[at]; at += StrLen(&matches[at]) + 1) {
        const char16_t* const word = &matches[at + 1];
        const uint32_t length = StrLen(word);
        char16_t* const found = length ? StrStrI(text->data(), word) : nullptr;
        if (!found)
            continue;
        if (matches[at] == CHAT_FILTER_MATCH_WORD &&
            ((found != text->data() && !IIsBoundary(found[-1])) || !IIsBoundary(found[length])))
            continue;
        if (!censor) {
            text->clear();
            return true;
        }
        for (uint32_t i = 0; i < length; ++i)
            found[i] = u'-';
    }
    return false;
}

std::u16string ITakeText(CTestFuzzInput& input) {
    std::u16string text;
    while (!input.AtEnd() && text.size() < MAX_TEXT_UNITS) {
        const char16_t ch = (char16_t)(input.Byte() | (input.Byte() << 8));
        if (ch)
            text += ch;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_setUp = (ISetUp(), true);
    (void)s_setUp;
    CTestFuzzInput input(data, size);
    const uint32_t level = input.Byte() % 5;
    const bool withHeader = input.Byte() & 1;
    const uint32_t listBytes = (input.Byte() | (input.Byte() << 8)) % (MAX_LIST_BYTES + 1);
    std::string list = withHeader ? "[ChatFilter]\n" : "";
    for (uint32_t i = 0; i < listBytes && !input.AtEnd(); ++i)
        list += (char)input.Byte();
    const std::u16string text = ITakeText(input);

    ASSERT(TestWriteFile(s_userFile, list));
    ASSERT(TestSetFileTime(s_userFile, ++s_fileSeconds));
    TestClock().AdvanceMs(CHAT_FILTER_CHECK_MS);
    std::u16string filtered = text;
    ChatFilterText(filtered.data(), level);
    ICheckFiltered(text, filtered.c_str());

    // The list's bytes as a packed list, ended at its count.
    TArray<char16_t> packed;
    for (size_t i = 0; i + 1 < list.size(); i += 2)
        packed.Add((char16_t)((uint8_t)list[i] | ((uint8_t)list[i + 1] << 8)));
    packed.Add(0);
    for (const bool censor : {true, false}) {
        std::u16string matched = text;
        const bool suppressed = ChatFilterMatchList(matched.data(), packed, censor);
        ASSERT(!suppressed || (!censor && !matched[0]));
        ICheckFiltered(text, matched.c_str());
        std::u16string plain = text;
        ASSERT(IMatchPlainly(&plain, packed, censor) == suppressed);
        ASSERT(plain == std::u16string(matched.c_str()));
    }
    return 0;
}
