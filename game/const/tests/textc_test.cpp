// The string compiler: a text source becomes the string files of its
// language in an archive, escapes and enciphering included, and a bad
// source stops it with the line at fault.

#include "engine/text/textfile.h"
#include "game/const/consttext.h"

#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"

#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TextcRun {
    int code;
    std::string errors;
};

TextcRun RunTextc(const std::vector<std::string>& args) {
    CTestProgram textc(KS_TEXTC_PATH);
    if (!textc.Start(args))
        return {-1, "not started"};
    const int code = TestExitCode(textc.WaitExit());
    return {code, textc.ReadStderr()};
}

// The strings of one file of a language in the archive, by id.
class CArchiveStrings {
public:
    explicit CArchiveStrings(const std::string& path) {
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWiden(path).c_str(), FILE_OPEN_READ, &error, nullptr);
        EXPECT_NE(nullptr, m_archive) << error;
    }
    ~CArchiveStrings() {
        if (m_archive)
            FileCloseArchive(m_archive);
    }

    bool HasFile(unsigned language, unsigned file) const {
        return FileExistsId(m_archive, ConstTextGetFileId(language, file), 0);
    }

    // The stored text of an id, deciphered under key when given; "<none>"
    // when it has none, "<bad>" for a file that does not read.
    std::u16string Get(unsigned language, uint32_t id, const char16_t* key = nullptr) const {
        const HFile file =
            FileOpenStream(m_archive, ConstTextGetFileId(language, id / 1024), 0, FILE_OPEN_READ, nullptr);
        if (!file)
            return u"<no file>";
        uint32_t bytes = 0;
        const void* const data = FileLock(file, &bytes);
        TextFileView view;
        const char* reason = nullptr;
        std::u16string text = u"<bad>";
        if (TextFileParse(data, bytes, &view, &reason)) {
            const uint8_t* stored = nullptr;
            uint32_t units = 0;
            text = u"<none>";
            if (TextFileGetString(view, id, &stored, &units)) {
                std::vector<uint8_t> copy(stored, stored + units * 2);
                if (key)
                    TextFileCipherString(key, id, copy.data(), (uint32_t)copy.size());
                text.clear();
                for (uint32_t i = 0; i < units; ++i)
                    text.push_back((char16_t)ByteLoadLe16(copy.data() + 2 * i));
            }
        }
        FileUnlock(file, data);
        FileClose(file);
        return text;
    }

private:
    HArchive m_archive = nullptr;
};

} // namespace

TEST(Textc, CompilesASourceIntoEveryStringFileOfItsLanguage) {
    const std::string source = TestTempPath("source.txt");
    ASSERT_TRUE(TestWriteFile(source, "# a comment\n"
                                      "\n"
                                      "2\t\\s\n"
                                      "7\t,\\s\r\n"
                                      "10\ttab\\there, back\\\\slash, line\\nfeed\n"
                                      "11\t\\# not a comment # and \\u00e9\\u4E2D \xc3\xa9\n"
                                      "12\t\n"
                                      "2048\t{s1} [{s2}]\n"
                                      "100297\tKestrune\n"));
    const std::string archive = TestTempPath("strings.dat");
    const TextcRun run = RunTextc({"-language", "3", "-key", "a key", source, archive});
    ASSERT_EQ(0, run.code) << run.errors;
    EXPECT_EQ("", run.errors);

    const CArchiveStrings strings(archive);
    EXPECT_EQ(u" ", strings.Get(3, 2));
    EXPECT_EQ(u", ", strings.Get(3, 7));
    EXPECT_EQ(u"tab\there, back\\slash, line\nfeed", strings.Get(3, 10));
    EXPECT_EQ(u"# not a comment # and \u00e9\u4e2d \u00e9", strings.Get(3, 11));
    EXPECT_EQ(u"", strings.Get(3, 12));
    EXPECT_EQ(u"<none>", strings.Get(3, 13));
    EXPECT_EQ(u"{s1} [{s2}]", strings.Get(3, 2048));
    // Marked enciphered in the text tables: stored under the key given.
    EXPECT_NE(u"Kestrune", strings.Get(3, CONST_TEXT_KEY_CHECK_ID));
    EXPECT_EQ(u"Kestrune", strings.Get(3, CONST_TEXT_KEY_CHECK_ID, u"a key"));
    // Every file of the language is written, the empty ones too; no other
    // language's.
    for (unsigned file = 0; file * 1024 < CONST_TEXT_STRING_COUNT; ++file)
        EXPECT_TRUE(strings.HasFile(3, file)) << file;
    EXPECT_FALSE(strings.HasFile(3, 98));
    EXPECT_FALSE(strings.HasFile(0, 0));
    EXPECT_EQ(u"<none>", strings.Get(3, CONST_TEXT_STRING_COUNT - 2));
}

// An archive held by another program (the game running on it) stops the
// compiler with what happened and what to do, and nothing is written.
TEST(Textc, AnArchiveInUseSaysSoAndWhatToDo) {
    const std::string source = TestTempPath("source.txt");
    ASSERT_TRUE(TestWriteFile(source, "2\t\\s\n"));
    const std::string archive = TestTempPath("held.dat");
    uint32_t error = 0;
    const HArchive held =
        FileOpenArchive(TestWiden(archive).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(nullptr, held) << error;
    const TextcRun run = RunTextc({"-language", "3", source, archive});
    EXPECT_NE(0, run.code);
    EXPECT_NE(std::string::npos, run.errors.find("textc: cannot open the archive " + archive +
                                                 ": it is in use by another program, most likely a copy of "
                                                 "Kestrune that is still running: close that program and try "
                                                 "again (error 5)"))
        << run.errors;
    EXPECT_FALSE(FileExistsId(held, ConstTextGetFileId(3, 0), 0));
    FileCloseArchive(held);
}

// The build's data archive holds a text for every string the program can
// show today: the shell's dialogs (game/ui/uidlg.cpp) would otherwise show
// placeholders that name the id ("[#24]").
TEST(Textc, TheBuildsDataHoldsEveryStringTheShellShows) {
    const CArchiveStrings strings(KS_DATA_ARCHIVE);
    struct Case {
        uint32_t id;
        const char16_t* text;
    };
    const Case kCases[] = {
        {23, u"OK"},
        {24, u"Cancel"},
        {25, u"Quit"},
        {26, u"Stay"},
        {342, u"Waiting for the server..."},
        {1145, u"Do you want to quit Kestrune?"},
        {58772, u"Leave the game"},
        {99920, u"Retry"},
        {99925, u"{s1}\n{s2}\n\nError {s3}"},
        {99927, u"The server could not be reached."},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(std::u16string(c.text), strings.Get(0, c.id)) << c.id;
}

TEST(Textc, ABadSourceStopsItAtTheLineAtFault) {
    struct Case {
        std::string source;
        const char* error;
    };
    const Case kCases[] = {
        {"1\tone\n2 two\n", ":2: expected an id, a tab and the text"},
        {"\tnothing\n", ":1: expected an id, a tab and the text"},
        {"1x\tone\n", ":1: the id is not a decimal number"},
        {"#\n100298\tpast\n", ":2: the id is past the string count"},
        {"5\tfive\n5\tagain\n", ":2: the id was given before"},
        {"1\t\\q\n", ":1: a bad escape"},
        {"1\tend\\\n", ":1: a bad escape"},
        {"1\t\\u12\n", ":1: a bad escape"},
        {"1\t\\u12G4\n", ":1: a bad escape"},
        {"1\tx\\u0000y\n", ":1: a bad escape"},
        {std::string("1\ta\0b\n", 6), ":1: a zero byte"},
    };
    const std::string archive = TestTempPath("bad.dat");
    for (const Case& c : kCases) {
        const std::string source = TestTempPath("bad.txt");
        ASSERT_TRUE(TestWriteFile(source, c.source));
        const TextcRun run = RunTextc({source, archive});
        EXPECT_EQ(1, run.code) << c.source;
        EXPECT_NE(std::string::npos, run.errors.find(source + c.error)) << c.source << ": " << run.errors;
    }
    EXPECT_FALSE(TestFileExists(archive)) << "nothing written";

    EXPECT_EQ(2, RunTextc({}).code);
    EXPECT_EQ(2, RunTextc({"-language", "12", "a", "b"}).code) << "a slot without files";
    EXPECT_EQ(2, RunTextc({"-key", "", "a", "b"}).code);
}
