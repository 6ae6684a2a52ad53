// Saving the chat log: which lines go into the file, the file's numbered
// name beside the files already in the folder, its bytes, and what stands
// at its name in the user's folder.
#include <gtest/gtest.h>

#include "game/chat/chat.h"

#include "game/comm/commcli.h"
#include "game/pref/pref.h"

#include "engine/text/text.h"
#include "tests/support/testbroadcast.h"
#include "tests/support/testprop.h"
#include "tests/support/testsupport.h"

#include "base/os/install/install.h"
#include "base/os/path.h"
#include "base/rtl/core/str.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// The dumps' folder as the system spells it.
std::string IDumpFolder() {
    char16_t userData[OS_MAX_PATH];
    InstallGetUserDataPath(userData, OS_MAX_PATH);
    std::string folder;
    for (const char16_t* ch = userData; *ch; ++ch)
        folder += *ch == u'\\' ? '/' : (char)*ch;
    return folder + "/ChatDumps";
}

std::string IName(uint32_t number) {
    char name[16];
    std::snprintf(name, sizeof(name), "ks%03u.txt", number);
    return name;
}

const char16_t* ILiteral(const char16_t* text) {
    return TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text, 0);
}

// The ids of the texts the save posted, in order.
std::vector<uint32_t> IPostedIds(const std::vector<TestBroadcast>& seen) {
    std::vector<uint32_t> ids;
    for (const TestBroadcast& broadcast : seen) {
        if (broadcast.data.size() < 6)
            continue;
        const char16_t* coded = reinterpret_cast<const char16_t*>(broadcast.data.data() + 4);
        // The text ids used here take two digit words.
        ids.push_back((uint32_t)(coded[0] - TEXT_CODE_DIGIT - TEXT_CODE_MORE) * TEXT_NUMBER_RADIX +
                      (coded[1] - TEXT_CODE_DIGIT));
    }
    return ids;
}

class ChatLogSaveTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = IDumpFolder();
        // The user-data folder is the process's: each test starts with no
        // dumps, whatever ran before it.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        ASSERT_FALSE(error) << error.message();
        m_spy.emplace(std::map<uint32_t, uint32_t>{{UI_MSG_CHAT_MESSAGE, sizeof(CommChatMessage)}});
        m_spy->CopyWith(UI_MSG_CHAT_MESSAGE, [](const void* msg) {
            const CommChatMessage& line = *static_cast<const CommChatMessage*>(msg);
            std::vector<uint8_t> bytes(4);
            memcpy(bytes.data(), &line.channel, 4);
            const char16_t* const text = line.codedText;
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(text),
                         reinterpret_cast<const uint8_t*>(text + StrLen(text) + 1));
            return bytes;
        });
        ChatInitialize();
    }
    // The dumps' folder lies in the process's folder, not the test's: the
    // files a test saved or placed would take the next test's numbers.
    void TearDown() override {
        ChatShutdown();
        PrefSetFlag(4, 0);
        m_spy.reset();
        TextReleaseTempBuffers();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        EXPECT_FALSE(error) << m_folder << ": " << error.message();
    }

    void Place(const std::vector<uint32_t>& numbers) {
        for (const uint32_t number : numbers)
            ASSERT_TRUE(TestWriteFile(m_folder + "/" + IName(number), "old"));
    }
    std::set<std::string> Files() const { return TestListFolder(m_folder); }

    CTestPropScope m_props;
    std::optional<CTestBroadcastSpy> m_spy;
    std::string m_folder;
};

TEST_F(ChatLogSaveTest, NoLinesOrOnlyFilteredChannelsWriteNoFile) {
    ChatLogSave();
    ChatLogAdd(ILiteral(u"team talk"), 0);
    PrefSetFlag(4, 1);
    ChatLogSave();
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(m_spy->Take().empty());
    // Unfiltered, the same line is saved.
    PrefSetFlag(4, 0);
    ChatLogSave();
    EXPECT_EQ((std::set<std::string>{IName(1)}), Files());
}

TEST_F(ChatLogSaveTest, TheNextNumberFollowsTheLargestOrTakesTheLowestFree) {
    struct Case {
        std::vector<uint32_t> present;
        uint32_t written;
    };
    const Case kCases[] = {
        {{}, 1},
        {{1, 7}, 8},
        {{1, 999}, 2},
        {{998}, 999},
    };
    ChatLogAdd(ILiteral(u"hello"), 2);
    for (const Case& c : kCases) {
        for (const std::string& name : Files())
            std::remove((m_folder + "/" + name).c_str());
        Place(c.present);
        // Names that are no dump's take no number.
        ASSERT_TRUE(TestWriteFile(m_folder + "/ks12.txt", "x"));
        ASSERT_TRUE(TestWriteFile(m_folder + "/notes.txt", "x"));
        ChatLogSave();
        EXPECT_TRUE(TestFileExists(m_folder + "/" + IName(c.written))) << c.written;
        EXPECT_EQ(c.present.size() + 3, Files().size()) << c.written;
        EXPECT_EQ(std::vector<uint32_t>{37650}, IPostedIds(m_spy->Take())) << c.written;
    }
}

TEST_F(ChatLogSaveTest, WithEveryNumberTakenTheFolderIsNamedAndNothingWritten) {
    std::vector<uint32_t> all;
    for (uint32_t number = 1; number < 1000; ++number)
        all.push_back(number);
    Place(all);
    ChatLogAdd(ILiteral(u"hello"), 2);
    ChatLogSave();
    EXPECT_EQ(999u, Files().size());
    EXPECT_EQ(std::vector<uint32_t>{37651}, IPostedIds(m_spy->Take()));
    EXPECT_EQ("old", TestReadFile(m_folder + "/" + IName(1)));
}

// UTF-16 little-endian without a mark, CR LF for every line feed, one final
// U+0000; the file is the user's alone.
TEST_F(ChatLogSaveTest, TheFileHoldsTheDecodedLinesWithCrLfAndAFinalNul) {
    ChatLogAdd(ILiteral(u"a\nb"), 2);
    ChatLogAdd(ILiteral(u"c\u00e9"), CHAT_CHANNEL_WHISPER);
    ChatLogSave();
    const std::u16string expected = std::u16string(u"a\r\nb  c\u00e9  ") + u'\0';
    std::string bytes;
    for (const char16_t ch : expected) {
        bytes += (char)(ch & 0xFF);
        bytes += (char)(ch >> 8);
    }
    const std::string path = m_folder + "/" + IName(1);
    EXPECT_EQ(bytes, TestReadFile(path));
    EXPECT_EQ(0600u, TestFileMode(path));
}

// A link at the next name is never followed: the name counts as taken, and
// what it points at is neither made nor written.
TEST_F(ChatLogSaveTest, ALinkNamedLikeTheNextFileIsNotFollowed) {
    Place({1, 7});
    const std::string target = TestTempPath("elsewhere.txt");
    ASSERT_TRUE(TestMakeLink(target, m_folder + "/" + IName(8)));
    ChatLogAdd(ILiteral(u"hello"), 2);
    ChatLogSave();
    EXPECT_FALSE(TestFileExists(target));
    EXPECT_TRUE(TestFileExists(m_folder + "/" + IName(9)));
}

} // namespace
