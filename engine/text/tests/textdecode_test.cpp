// Decoding coded strings from string files: fetched on demand, each result
// delivered exactly once (or never, once cancelled), missing and damaged
// files logged and shown as placeholders, enciphered strings read under the
// string key, and the cache emptied by age with a bounded amount of work
// per update.

#include "engine/text/textdecode.h"

#include "engine/text/text.h"
#include "engine/text/textdecodeint.h"
#include "engine/text/textfile.h"

#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PER_FILE = 1024;
constexpr uint32_t FILES = 4;
constexpr uint32_t FILE_ID_BASE = 0x5000;

// The file-id paths of languages 0 and 1.
char16_t s_pathStore[2][FILES][FILE_ID_PATH_CHARS];
const char16_t* s_paths[2][FILES];

unsigned s_fetches;

HFile Fetch(const char16_t path[], uint32_t* error) {
    ++s_fetches;
    return FileOpen(path, FILE_OPEN_READ, error);
}

struct Result {
    void* param;
    std::u16string text;
    bool operator==(const Result&) const = default;
};

std::vector<Result> s_results;

void Collect(void* param, const char16_t text[]) {
    s_results.push_back({param, text});
}

void* Param(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

class TextDecodeTest : public testing::Test {
protected:
    void SetUp() override {
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWiden(TestTempPath("text.dat")).c_str(),
                                    FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_NE(nullptr, m_archive) << error;
        FileSetAutoCommit(m_archive, true);
        FileSetDefaultArchive(m_archive);
        for (uint32_t language = 0; language < 2; ++language) {
            for (uint32_t file = 0; file < FILES; ++file) {
                FileMakeIdPath(s_pathStore[language][file], FILE_ID_PATH_CHARS, FileIdOf(language, file));
                s_paths[language][file] = s_pathStore[language][file];
            }
            TextSetLanguageFiles(language, FILES, s_paths[language]);
        }
        TextSetFileLoader(Fetch, PER_FILE);
    }

    static uint32_t FileIdOf(uint32_t language, uint32_t file) { return FILE_ID_BASE + language * 16 + file; }

    void Store(uint32_t language, uint32_t file, const std::vector<uint8_t>& bytes) {
        const HFile stream = FileOpenStream(m_archive, FileIdOf(language, file), 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, stream);
        FileWrite(stream, bytes.data(), (uint32_t)bytes.size());
        FileClose(stream);
    }

    // Writes file k of a language with the given texts of its ids.
    void WriteStrings(uint32_t language, uint32_t file, const std::map<uint32_t, std::u16string>& texts,
                      const std::vector<uint8_t>& bits = {}) {
        std::vector<const char16_t*> list(PER_FILE, nullptr);
        for (const auto& [id, text] : texts)
            list[id - file * PER_FILE] = text.c_str();
        const TextFileSource source = {file * PER_FILE,
                                       PER_FILE,
                                       list.data(),
                                       bits.empty() ? nullptr : bits.data(),
                                       (uint32_t)bits.size() * 8,
                                       TEXT_STRING_KEY_DEFAULT};
        TArray<uint8_t> out;
        ASSERT_TRUE(TextFileWrite(source, &out));
        Store(language, file, std::vector<uint8_t>(out.begin(), out.end()));
    }

    // Runs updates until the results reach count.
    static bool UpdateUntil(size_t count) {
        return TestWaitUntil([count] {
            TextUpdate(16);
            return s_results.size() >= count;
        });
    }

    HArchive m_archive = nullptr;
};

} // namespace

TEST_F(TextDecodeTest, AResultWaitsForItsFilesAndArrivesOnceFromAnUpdate) {
    WriteStrings(0, 0, {{100, u"Hello {s1}{n1:|!}"}});
    WriteStrings(0, 1, {{1030, u"world"}});
    const char16_t* const coded =
        TextEncodeParams(100, TEXT_PARAM_CODED1, TextEncode(1030), TEXT_PARAM_NUMBER1, 1, 0);
    TextDecode(coded, Collect, Param(1));
    EXPECT_TRUE(s_results.empty()) << "the files are still on their way";
    EXPECT_EQ(2u, s_fetches) << "both files are asked for at once";
    ASSERT_TRUE(UpdateUntil(1));
    for (int i = 0; i < 5; ++i)
        TextUpdate(16);
    EXPECT_EQ((std::vector<Result>{{Param(1), u"Hello world"}}), s_results);

    // Everything is loaded now: the result comes at once, and nothing is
    // fetched again.
    TextDecode(TextEncodeParams(100, TEXT_PARAM_CODED1, TextEncode(1030), TEXT_PARAM_NUMBER1, 2, 0), Collect,
               Param(2));
    ASSERT_EQ(2u, s_results.size());
    EXPECT_EQ((Result{Param(2), u"Hello world!"}), s_results[1]);
    EXPECT_EQ(2u, s_fetches);
    // Built-in texts need no file at all.
    TextDecode(TextEncodeParams(TEXT_ID_NUMBER, TEXT_PARAM_NUMBER1, 7, 0), Collect, Param(3));
    ASSERT_EQ(3u, s_results.size());
    EXPECT_EQ(u"7", s_results[2].text);
}

TEST_F(TextDecodeTest, ACancelledDecodeIsNeverCalledBack) {
    WriteStrings(0, 0, {{10, u"ten"}, {11, u"eleven"}});
    TextDecode(TextEncode(10), Collect, Param(1));
    TextDecode(TextEncode(11), Collect, Param(2));
    TextDecode(TextEncode(10), Collect, Param(1));
    TextDecode(TextEncode(11), Collect, Param(3));
    EXPECT_EQ(4u, ITextGetCacheCounts().pending);
    // Only the pair of function and parameter is dropped, every one of them.
    TextDecodeCancel(Collect, Param(1));
    EXPECT_EQ(2u, ITextGetCacheCounts().pending);
    ASSERT_TRUE(UpdateUntil(2));
    for (int i = 0; i < 5; ++i)
        TextUpdate(16);
    EXPECT_EQ((std::vector<Result>{{Param(2), u"eleven"}, {Param(3), u"eleven"}}), s_results);
    EXPECT_EQ(0u, ITextGetCacheCounts().pending);
}

namespace {

// A result function that cancels the next request and starts a new one as
// its result arrives.
void CancelOthers(void* param, const char16_t text[]) {
    Collect(param, text);
    TextDecodeCancel(Collect, Param(2));
    TextDecode(TextEncode(12), Collect, Param(4));
}

} // namespace

TEST_F(TextDecodeTest, AResultFunctionMayCancelAndDecodeWhileTheQueueRuns) {
    WriteStrings(0, 0, {{10, u"ten"}, {11, u"eleven"}, {12, u"twelve"}});
    TextDecode(TextEncode(10), CancelOthers, Param(1));
    TextDecode(TextEncode(11), Collect, Param(2));
    TextDecode(TextEncode(12), Collect, Param(3));
    ASSERT_TRUE(UpdateUntil(3));
    for (int i = 0; i < 5; ++i)
        TextUpdate(16);
    // The new decode finds its file loaded and answers inside the result
    // function, before the queue goes on.
    EXPECT_EQ((std::vector<Result>{{Param(1), u"ten"}, {Param(4), u"twelve"}, {Param(3), u"twelve"}}),
              s_results);
}

// A request decodes in the language current when its files are in: one
// made before a change of language comes in the new language.
TEST_F(TextDecodeTest, APendingDecodeFollowsAChangeOfLanguage) {
    WriteStrings(0, 0, {{20, u"twenty"}});
    WriteStrings(1, 0, {{20, u"zwanzig"}});
    TextSetLanguage(1);
    TextDecode(TextEncode(20), Collect, Param(1));
    ASSERT_TRUE(UpdateUntil(1));
    EXPECT_EQ(u"zwanzig", s_results[0].text);
    TextSetLanguage(0);
    TextDecode(TextEncode(20), Collect, Param(2));
    TextSetLanguage(1);
    ASSERT_EQ(1u, s_results.size());
    // Language 1 is loaded: the request is answered from it, not from the
    // file it first asked for.
    ASSERT_TRUE(UpdateUntil(2));
    EXPECT_EQ((Result{Param(2), u"zwanzig"}), s_results[1]);
    TextSetLanguage(0);
}

TEST_F(TextDecodeTest, MissingAndDamagedFilesAreLoggedOnceAndShowPlaceholders) {
    CTestLogCapture log;
    // File 0 of language 0 is not in the archive: known at once.
    TextDecode(TextEncode(5), Collect, Param(1));
    ASSERT_EQ(1u, s_results.size());
    EXPECT_EQ(u"[#5]", s_results[0].text);
    // A language without files, and an id past a language's files.
    TextSetLanguageFiles(3, 0, nullptr);
    TextSetLanguage(3);
    TextDecode(TextEncode(6), Collect, Param(2));
    TextSetLanguage(0);
    TextDecode(TextEncode(FILES * PER_FILE + 1), Collect, Param(3));
    // Damaged files: a short one, and one with the ids of another file.
    Store(0, 1, {'K', 'S', 'T', 'F', 1, 0});
    {
        const std::vector<const char16_t*> one = {u"x"};
        const TextFileSource source = {0, 1, one.data(), nullptr, 0, nullptr};
        TArray<uint8_t> out;
        ASSERT_TRUE(TextFileWrite(source, &out));
        Store(0, 2, std::vector<uint8_t>(out.begin(), out.end()));
    }
    TextDecode(TextConcat(TextEncode(1025), 2048), Collect, Param(4));
    ASSERT_TRUE(UpdateUntil(4));
    EXPECT_EQ(u"[#6]", s_results[1].text);
    EXPECT_EQ(u"[#4097]", s_results[2].text);
    EXPECT_EQ(u"[#1025][#2048]", s_results[3].text);
    // Known now: no second log line, no second fetch.
    const unsigned fetches = s_fetches;
    TextDecode(TextConcat(TextEncode(5), 1026), Collect, Param(5));
    ASSERT_EQ(5u, s_results.size());
    EXPECT_EQ(u"[#5][#1026]", s_results[4].text);
    EXPECT_EQ(fetches, s_fetches);
    // The two reads finish in any order.
    const std::vector<std::string> expected = {
        "Text: language 0 has no string file 4",
        "Text: language 3 has no string file 0",
        "Text: string file 0x005000 of language 0 is missing (error 2)",
        "Text: string file 0x005001 of language 0 is damaged: shorter than its header",
        "Text: string file 0x005002 of language 0 is damaged: ids of another file",
    };
    std::vector<std::string> lines;
    for (const std::string& line : log.TakeTexts()) {
        if (line.rfind("Text:", 0) == 0)
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(expected, lines);
}

TEST_F(TextDecodeTest, EncipheredStringsReadOnlyUnderTheStringKey) {
    // Id 9 is marked.
    static const uint8_t bits[] = {0x00, 0x02};
    TextSetEncryptedStrings(16, bits);
    EXPECT_TRUE(TextIsStringEncrypted(9));
    EXPECT_FALSE(TextIsStringEncrypted(8));
    EXPECT_FALSE(TextIsStringEncrypted(100));
    WriteStrings(0, 0, {{9, u"hidden {n1}"}, {10, u"plain"}}, {0x00, 0x02});
    WriteStrings(1, 0, {{9, u"verborgen {n1}"}}, {0x00, 0x02});
    TextDecode(TextConcat(TextEncodeParams(9, TEXT_PARAM_NUMBER1, 3, 0), 10), Collect, Param(1));
    ASSERT_TRUE(UpdateUntil(1));
    EXPECT_EQ(u"hidden 3plain", s_results[0].text);

    EXPECT_FALSE(TextSetStringKey(u""));
    EXPECT_FALSE(TextSetStringKey(std::u16string(TEXT_STRING_KEY_MAX_CHARS + 1, u'k').c_str()));
    EXPECT_TRUE(TextSetStringKey(u"another key"));
    TextSetLanguage(1);
    TextDecode(TextEncodeParams(9, TEXT_PARAM_NUMBER1, 3, 0), Collect, Param(2));
    ASSERT_TRUE(UpdateUntil(2));
    EXPECT_NE(u"verborgen 3", s_results[1].text) << "the wrong key gives no text";
}

TEST_F(TextDecodeTest, UnusedEntriesLeaveAfterAMinuteAtMost128AnUpdate) {
    TestClock().Reset(5000, 0, 0, 1000);
    TestClock().Install();
    std::map<uint32_t, std::u16string> texts;
    for (uint32_t id = 0; id < 300; ++id)
        texts[id] = u"s" + TestWiden(std::to_string(id));
    WriteStrings(0, 0, texts);
    TArray<char16_t> coded;
    for (uint32_t id = 0; id < 300; ++id) {
        if (id != 2 && id != 4 && id != 7 && id != 8)
            TextBufferAppend(&coded, id);
    }
    TextDecode(coded.Data(), Collect, Param(1));
    ASSERT_TRUE(UpdateUntil(1));
    EXPECT_EQ(u"s0s1s3s5", s_results[0].text.substr(0, 8));
    constexpr uint32_t STRINGS = 296;
    EXPECT_EQ(1u, ITextGetCacheCounts().files);
    EXPECT_EQ(STRINGS, ITextGetCacheCounts().strings);

    // One string is used again just before the minute is up.
    TestClock().AdvanceMs(TEXT_CACHE_UNUSED_MS - 1);
    TextDecode(TextEncode(0), Collect, Param(2));
    TextUpdate(16);
    EXPECT_EQ(STRINGS, ITextGetCacheCounts().strings) << "not a minute yet";
    TestClock().AdvanceMs(1);
    TextUpdate(16);
    EXPECT_EQ(STRINGS - 128, ITextGetCacheCounts().strings);
    EXPECT_EQ(1u, ITextGetCacheCounts().files);
    TextUpdate(16);
    EXPECT_EQ(STRINGS - 256, ITextGetCacheCounts().strings);
    // The rest of the strings and then the file, all but the string used
    // since.
    TextUpdate(16);
    EXPECT_EQ(1u, ITextGetCacheCounts().strings);
    EXPECT_EQ(0u, ITextGetCacheCounts().files);
    TestClock().AdvanceMs(TEXT_CACHE_UNUSED_MS);
    TextUpdate(16);
    EXPECT_EQ(0u, ITextGetCacheCounts().strings);

    // Gone means fetched again when next used.
    const unsigned fetches = s_fetches;
    TextDecode(TextEncode(5), Collect, Param(3));
    EXPECT_EQ(fetches + 1, s_fetches);
    ASSERT_TRUE(UpdateUntil(3));
    EXPECT_EQ(u"s5", s_results[2].text);
    TestClock().Remove();
}

TEST(TextDecode, DecodeChecksItsArguments) {
    EXPECT_DEATH(TextDecode(nullptr, Collect, nullptr), "Assertion: codedString");
    EXPECT_DEATH(TextDecode(TextEncode(1), nullptr, nullptr), "Assertion: resultFunc");
    EXPECT_DEATH(TextDecode(u"\x0001", Collect, nullptr), "Assertion: TextValidateCoded\\(codedString\\)");
    EXPECT_DEATH(TextDecodeCancel(nullptr, nullptr), "Assertion: resultFunc");
}
