// The chat filter over real files: the player's "ChatFilter.ini" in the
// test's user data folder, read again as the test's clock and the file's
// time move, and the server's list in archive file 10 of a fresh default
// archive, held back while the authentication server is still sending it.
#include <gtest/gtest.h>

#include "game/chat/chatfilter.h"
#include "game/chat/chatfilterseam.h"

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthmsg.h"
#include "tests/support/testarchive.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include "base/os/install/install.h"
#include "base/os/path.h"
#include "base/rtl/core/str.h"
#include "base/rtl/file.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Seconds since 1970 of the first file time the tests give; each write
// after it is a minute newer.
constexpr int64_t FIRST_FILE_SECONDS = 1700000000;

std::string IUserFilePath() {
    char16_t folder[OS_MAX_PATH];
    InstallGetUserDataPath(folder, OS_MAX_PATH);
    std::string path = TestNarrow(folder) + "/" + TestNarrow(CHAT_FILTER_FILE_NAME);
    for (char& ch : path) {
        if (ch == '\\')
            ch = '/';
    }
    return path;
}

std::string IUtf16(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t ch : text) {
        bytes += (char)(ch & 0xFF);
        bytes += (char)(ch >> 8);
    }
    return bytes;
}

std::u16string IFilter(const std::u16string& text, uint32_t level) {
    std::u16string copy = text;
    ChatFilterText(copy.data(), level);
    return std::u16string(copy.c_str());
}

class ChatFilterTest : public testing::Test {
protected:
    void SetUp() override {
        // Each test starts as a fresh run: no lists, no file of an earlier test.
        IChatFilterForget();
        std::remove(m_userPath.c_str());
        TestClock().Reset(5000, 0);
        TestClock().Install();
    }
    void TearDown() override { TestClock().Remove(); }

    // Writes the user file, each time with a newer last-write time.
    void WriteUserFile(const std::string& bytes) {
        ASSERT_TRUE(TestWriteFile(m_userPath, bytes));
        ASSERT_TRUE(TestSetFileTime(m_userPath, FIRST_FILE_SECONDS + 60 * m_writes++));
    }
    void WriteUserList(const std::string& entries) { WriteUserFile("[ChatFilter]\n" + entries); }

    const std::string m_userPath = IUserFilePath();
    int64_t m_writes = 0;
};

// The player's list at level 0, each case a new file read a second after the
// last check: whole words bounded by the listed characters, the first
// occurrence alone, suppression, actions and match kinds, other sections
// and letters beyond A-Z.
TEST_F(ChatFilterTest, UserListCensorsAndSuppresses) {
    struct Case {
        const char* name;
        std::string file; // UTF-8 lines after the section header, or whole UTF-16 bytes
        std::u16string text;
        std::u16string filtered;
    };
    const Case kCases[] = {
        {"a word inside a longer one", "cat=Censor,Word", u"concatenate", u"concatenate"},
        {"a word before a full stop", "cat=Censor,Word", u"a cat.", u"a ---."},
        {"a word in dashes", "cat=Censor,Word", u"-cat-", u"-----"},
        {"a word bounded by each listed character", "cat=Censor,Word", u"\"cat\" <cat> :cat; ,cat",
         u"\"---\" <cat> :cat; ,cat"},
        {"a word alone, upper case", "cat=Censor,Word", u"CAT", u"---"},
        {"a word before another letter", "cat=Censor,Word", u"cat!", u"cat!"},
        {"only the first occurrence is judged", "cat=Censor,Word", u"concatenate cat", u"concatenate cat"},
        {"only the first occurrence is censored", "cat=Censor", u"cat and cat", u"--- and cat"},
        {"anywhere inside a word", "cat=Censor", u"concatenate", u"con---enate"},
        {"a missing action censors", "cat=\n", u"Cat", u"---"},
        {"an empty action with a kind", "cat=,Word", u"cat concatenate", u"--- concatenate"},
        {"an unknown action is left out", "cat=Hide", u"cat", u"cat"},
        {"suppress anywhere", "cat=Suppress", u"a bobcat", u""},
        {"suppress as a word, case ignored", "cat=SUPPRESS,word", u"bobcat", u"bobcat"},
        {"suppress wins over censor", "dog=Censor\ncat=Suppress", u"dog cat", u""},
        {"a later entry beside dashes", "bad=Censor\nword=Censor,Word", u"badword", u"-------"},
        {"a phrase", "bad word=Censor", u"a Bad Word here", u"a -------- here"},
        {"a text longer than any chat line", "cat=Censor,Word", std::u16string(600, u'x') + u" Cat",
         std::u16string(600, u'x') + u" ---"},
        {"other sections are news", "dog=Censor\n[News]\ncat=Censor", u"cat dog", u"cat ---"},
        {"letters beyond A-Z keep their case",
         "\xC3\xBC"
         "ber=Censor",
         u"\u00dcber \u00fcber", u"\u00dcber ----"},
        {"UTF-16 with its mark", IUtf16(u"[ChatFilter]\r\n\u00fcber=Censor\r\n"), u"\u00fcber", u"----"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.file.rfind("\xFF\xFE", 0) == 0)
            WriteUserFile(c.file);
        else
            WriteUserList(c.file);
        TestClock().AdvanceMs(CHAT_FILTER_CHECK_MS);
        EXPECT_EQ(c.filtered, IFilter(c.text, 0));
    }
}

// The file is looked for at every call until found; once read, it is
// checked a second after the last check and read again only when newer; a
// deleted file keeps its entries, and one too large empties the lists.
TEST_F(ChatFilterTest, UserFileIsReadAgainWhenNewer) {
    EXPECT_EQ(u"cat dog", IFilter(u"cat dog", 0));
    WriteUserList("cat=Censor");
    EXPECT_EQ(u"--- dog", IFilter(u"cat dog", 0));

    WriteUserList("dog=Censor");
    TestClock().AdvanceMs(CHAT_FILTER_CHECK_MS - 1);
    EXPECT_EQ(u"--- dog", IFilter(u"cat dog", 0));
    TestClock().AdvanceMs(1);
    EXPECT_EQ(u"cat ---", IFilter(u"cat dog", 0));

    // The check a second ago restarted the wait.
    WriteUserList("cat=Censor");
    TestClock().AdvanceMs(CHAT_FILTER_CHECK_MS - 1);
    EXPECT_EQ(u"cat ---", IFilter(u"cat dog", 0));

    // Same time as the file last read: kept.
    ASSERT_TRUE(TestWriteFile(m_userPath, "[ChatFilter]\ncat=Censor"));
    ASSERT_TRUE(TestSetFileTime(m_userPath, FIRST_FILE_SECONDS + 60 * (m_writes - 2)));
    TestClock().AdvanceMs(CHAT_FILTER_CHECK_MS);
    EXPECT_EQ(u"cat ---", IFilter(u"cat dog", 0));

    ASSERT_EQ(0, std::remove(m_userPath.c_str()));
    TestClock().AdvanceMs(CHAT_FILTER_CHECK_MS);
    EXPECT_EQ(u"cat ---", IFilter(u"cat dog", 0));

    CTestLogCapture log;
    WriteUserFile("[ChatFilter]\ncat=Censor\n" + std::string(CHAT_FILTER_FILE_MAX_BYTES, ';'));
    TestClock().AdvanceMs(CHAT_FILTER_CHECK_MS);
    EXPECT_EQ(u"cat dog", IFilter(u"cat dog", 0));
    EXPECT_EQ(1u, log.CountLines("more than a list may"));
    WriteUserFile("[ChatFilter]\ncat=Censor\n" + std::string(CHAT_FILTER_FILE_MAX_BYTES - 24, ';'));
    TestClock().AdvanceMs(CHAT_FILTER_CHECK_MS);
    EXPECT_EQ(u"--- dog", IFilter(u"cat dog", 0));
}

class ChatFilterServerTest : public ChatFilterTest {
protected:
    void SetUp() override {
        ChatFilterTest::SetUp();
        m_archive = TestOpenFreshDefaultArchive("chatfilter");
        ASSERT_NE(nullptr, m_archive);
    }
    void TearDown() override {
        FileCloseArchive(m_archive);
        ChatFilterTest::TearDown();
    }

    static void WriteServerFile(const std::string& bytes) {
        const HFile file = FileOpenId(CHAT_FILTER_SERVER_FILE_ID, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, file);
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }

    HArchive m_archive = nullptr;
};

// Level 0 leaves out the built-in words and the server's list; any other
// level applies all three, the player's list first.
TEST_F(ChatFilterServerTest, LevelsPickTheFilters) {
    WriteUserList("mine=Censor\nshared=Suppress");
    WriteServerFile("[News]\ntheirs=Censor\n[ChatFilter]\ntheirs=Censor\nmine=Suppress\n");
    struct Case {
        uint32_t level;
        std::u16string text;
        std::u16string filtered;
    };
    const Case kCases[] = {
        {0, u"fuck mine theirs", u"fuck ---- theirs"},
        {1, u"fuck mine theirs", u"---- ---- ------"},
        {0, u"fuck theirs", u"fuck theirs"},
        {2, u"what theirs", u"what ------"},
        {1, u"shared theirs", u""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.filtered, IFilter(c.text, c.level)) << c.level << " " << TestNarrow(c.text);
}

// The server's list waits while its file is being sent or absent; a file
// that cannot be read is logged once and leaves the list empty for the run.
TEST_F(ChatFilterServerTest, ServerListIsReadOnceComplete) {
    CTestAuthServer auth;
    ASSERT_TRUE(auth.LogIn(u"ayla@example.com", u"Ayla"));
    EXPECT_EQ(u"theirs", IFilter(u"theirs", 1));

    auth.Push(GcAuthMsgFilterFile{GC_AUTH_SMSG_FILTER_FILE, 1});
    auth.Pump();
    ASSERT_TRUE(GcIsFilterFileUpdating());
    WriteServerFile("[ChatFilter]\ntheirs=Censor\n");
    EXPECT_EQ(u"theirs", IFilter(u"theirs", 1));
    auth.Push(GcAuthMsgFilterFile{GC_AUTH_SMSG_FILTER_FILE, 0});
    auth.Pump();
    EXPECT_EQ(u"------", IFilter(u"theirs", 1));

    // Never read again, even once the file is gone.
    ASSERT_TRUE(FileDeleteId(nullptr, CHAT_FILTER_SERVER_FILE_ID));
    EXPECT_EQ(u"------", IFilter(u"theirs", 1));
}

TEST_F(ChatFilterServerTest, AnUnreadableServerFileLeavesTheListEmpty) {
    CTestLogCapture log;
    WriteServerFile("[ChatFilter]\ntheirs=Censor\n" + std::string(CHAT_FILTER_FILE_MAX_BYTES, ';'));
    EXPECT_EQ(u"theirs", IFilter(u"theirs", 1));
    const auto failed = std::make_pair(1, std::string("Failed to load message of the day file."));
    const auto lines = log.TakeLines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), failed));
    WriteServerFile("[ChatFilter]\ntheirs=Censor\n");
    EXPECT_EQ(u"theirs", IFilter(u"theirs", 1));
    EXPECT_EQ(0u, log.TakeLines().size());
}

// Lists made by hand: an entry without a word matches nothing, and a list
// whose last entry lacks the empty one after it ends at its count.
TEST(ChatFilterMatchList, EndsAtTheListsEnd) {
    struct Case {
        const char* name;
        std::u16string list;
        bool censor;
        bool suppressed;
        std::u16string filtered;
    };
    const Case kCases[] = {
        {"an empty word", std::u16string(u"a\0\0", 3), false, false, u"cat"},
        {"an empty word, then a word", std::u16string(u"w\0wcat\0\0", 8), true, false, u"---"},
        {"no empty entry at the end", std::u16string(u"acat\0", 5), false, true, u""},
        {"the empty list", std::u16string(u"\0", 1), false, false, u"cat"},
    };
    for (const Case& c : kCases) {
        TArray<char16_t> list;
        list.AddRange(c.list.data(), (uint32_t)c.list.size());
        char16_t text[] = u"cat";
        EXPECT_EQ(c.suppressed, ChatFilterMatchList(text, list, c.censor)) << c.name;
        EXPECT_EQ(c.filtered, std::u16string(text)) << c.name;
    }
}

TEST(ChatFilterDeathTest, PreconditionsAreAsserted) {
    EXPECT_DEATH(ChatFilterText(nullptr, 0), "Assertion: text");
    char16_t text[] = u"cat";
    const TArray<char16_t> none;
    EXPECT_DEATH(ChatFilterMatchList(text, none, true), "matches.Count\\(\\) != 0");
    TArray<char16_t> unended;
    unended.AddRange(u"acat", 4);
    EXPECT_DEATH(ChatFilterMatchList(text, unended, true), "matches\\[count - 1\\] == 0");
}

} // namespace
