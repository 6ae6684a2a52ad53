/*
 * Tests the command-line options through their public functions: most tests parse a literal line
 * with ParamInitialize, read the options back by id and look at the refusals gathered in a static
 * list. The parser and that list outlive a single parse, so the fixture shuts the options down and
 * empties the list after each test. Loops that parse several lines call ParamShutdown themselves
 * between rounds, because ParamInitialize asserts that no parser is left. The help test parses
 * nothing, as the help comes from the table alone.
 */
#include "game/param/param.h"

#include "tests/support/testdisk.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> s_reports;

// Copies the text, which may lie in a buffer that ends with the report call.
void Collect(const char16_t text[]) {
    s_reports.emplace_back(text);
}

struct ParamTest : ::testing::Test {
    // Also runs when a failed ASSERT leaves a test early. After a test that already shut down,
    // ParamShutdown finds no parser and returns.
    void TearDown() override {
        ParamShutdown();
        s_reports.clear();
    }
};

} // namespace

TEST_F(ParamTest, ReadsEveryKindById) {
    // Mixes the ways to write an option: a value joined with '=', a value as the next word, a
    // quoted value with a space, and bare flags.
    EXPECT_TRUE(ParamInitialize(u"-fps=30 -email a@b.c -character \"Ann Lee\" -perf -sndasio", Collect));
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 30u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"a@b.c");
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_CHARACTER)), u"Ann Lee");
    EXPECT_TRUE(ParamGetFlag(PARAM_FLAG_PERF));
    EXPECT_TRUE(ParamGetFlag(PARAM_FLAG_SOUND_ASIO));
    EXPECT_FALSE(ParamGetFlag(PARAM_FLAG_NO_SOUND));
    // Options not given read as nothing.
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_WIDTH), 0u);
    // The value 0 alone does not say whether the option was given; only this call tells the two
    // apart.
    EXPECT_FALSE(ParamIsGiven(PARAM_VALUE_WIDTH));
    EXPECT_TRUE(ParamIsGiven(PARAM_VALUE_FPS));
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_DAT)), u"");
    EXPECT_TRUE(s_reports.empty());
}

// Each refused option is reported by its switch alone, and the parse goes
// on: the options after it still count.
TEST_F(ParamTest, RefusedOptionsAreNamedAndTheRestStillCounts) {
    struct Case {
        const char16_t* commandLine;
        const char16_t* report;
    };
    // Every line also carries "-fps 30" to show that the parse went on. It stands first in the two
    // missing-value cases, since an option lacks a value for certain only as the last word. No
    // expected report contains the value that was typed.
    const Case kCases[] = {
        {u"-bogus -fps 30", u"Invalid argument: bogus (see --help)"},
        {u"-passcode=hunter2 -fps 30", u"Invalid argument: passcode (see --help)"},
        {u"--token:s3cr3t -fps 30", u"Invalid argument: token (see --help)"},
        {u"s3cr3t -fps 30", u"An argument that is no option is refused (see --help)"},
        {u"-fps 30 -dat", u"Argument dat has no value (see --help)"},
        {u"-fps 30 -textkey", u"Argument textkey has no value (see --help)"},
        {u"-perf=hunter2 -fps 30", u"Argument perf invalid value"},
        {u"-width=12x -fps 30", u"Argument width invalid value"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(TestNarrow(c.commandLine));
        EXPECT_FALSE(ParamInitialize(c.commandLine, Collect));
        EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 30u);
        // One mistake must give one report, not one from each callback. It is fatal because the
        // next line indexes the list.
        ASSERT_EQ(s_reports.size(), 1u);
        EXPECT_EQ(s_reports[0], c.report);
        ParamShutdown();
        s_reports.clear();
    }
}

TEST_F(ParamTest, HelpIsAskedThreeWays) {
    // "-?" shows that the alias takes a dash as well as a slash, and "-H" that case does not
    // matter.
    for (const char16_t* const commandLine : {u"--help", u"-help", u"/?", u"-?", u"-h", u"-H"}) {
        SCOPED_TRACE(TestNarrow(commandLine));
        EXPECT_TRUE(ParamInitialize(commandLine, Collect));
        EXPECT_TRUE(ParamGetFlag(PARAM_FLAG_HELP));
        EXPECT_FALSE(ParamGetFlag(PARAM_FLAG_VERSION));
        ParamShutdown();
    }
    // "-h" is no prefix of the height.
    EXPECT_TRUE(ParamInitialize(u"-fps 20 -height 600", Collect));
    EXPECT_FALSE(ParamGetFlag(PARAM_FLAG_HELP));
    EXPECT_EQ(600u, ParamGetValue(PARAM_VALUE_HEIGHT));
    EXPECT_TRUE(s_reports.empty());
}

TEST_F(ParamTest, VersionIsAskedWithEitherDash) {
    for (const char16_t* const commandLine : {u"--version", u"-version"}) {
        SCOPED_TRACE(TestNarrow(commandLine));
        EXPECT_TRUE(ParamInitialize(commandLine, Collect));
        EXPECT_TRUE(ParamGetFlag(PARAM_FLAG_VERSION));
        EXPECT_FALSE(ParamGetFlag(PARAM_FLAG_HELP));
        ParamShutdown();
    }
    EXPECT_TRUE(s_reports.empty());
}

// The help names every option of the table, with its value's placeholder.
TEST_F(ParamTest, HelpListsEveryOption) {
    // The measuring call; its count includes the terminator, which the resize below drops so that
    // help holds only the text.
    const unsigned chars = ParamFormatHelp(nullptr, 0);
    std::u16string help(chars, u'\0');
    EXPECT_EQ(ParamFormatHelp(help.data(), chars), chars);
    help.resize(chars - 1);
    // Each name is searched with the newline and two spaces that start a row, so a mention inside
    // a description does not count.
    for (const char16_t* const line : {u"-dat <file>",
                                       u"-authserver <host[:port]>",
                                       u"-fileserver <host[:port]>",
                                       u"-email <name>",
                                       u"-character <name>",
                                       u"-fps <n>",
                                       u"-width <n>",
                                       u"-height <n>",
                                       u"-language <n>",
                                       u"-textkey <key>",
                                       u"-serverrecord <file>",
                                       u"-releasekey <file>",
                                       u"-authkey <file>",
                                       u"-nosound",
                                       u"-sndasio",
                                       u"-sndwinmm",
                                       u"-sndfastbuf",
                                       u"-perf",
                                       u"-record <file>",
                                       u"-playback <file>",
                                       u"-capture <file>",
                                       u"-install <folder>",
                                       u"-uninstall",
                                       u"-networkdiag",
                                       u"-help",
                                       u"-password <text>"})
        EXPECT_NE(help.find(std::u16string(u"\n  ") + line), std::u16string::npos) << TestNarrow(line);
    // A short buffer gets the start of the text, terminated.
    char16_t shortText[8];
    // Eight places hold seven characters and the terminator, "Usage: ", yet the result is still
    // the full size.
    EXPECT_EQ(ParamFormatHelp(shortText, 8), chars);
    EXPECT_EQ(std::u16string(shortText), help.substr(0, 7));
}

// The parser's copy of a secret is overwritten on request and at shutdown.
TEST_F(ParamTest, WipedTextsAreGone) {
    // The parse itself takes -password like any other text, so the result is true and the value is
    // there to wipe.
    EXPECT_TRUE(ParamInitialize(u"-password hunter2 -email a@b.c", Collect));
    const char16_t* const password = ParamGetString(PARAM_STRING_PASSWORD);
    EXPECT_EQ(std::u16string(password), u"hunter2");
    ParamWipeString(PARAM_STRING_PASSWORD);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_PASSWORD)), u"");
    // The neighbouring text must survive: the wipe stops at the end of its own option.
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"a@b.c");
}

// Argument files carry options as the command line does.
TEST_F(ParamTest, ReadsArgumentFiles) {
    const std::string path = TestTempPath("options.txt");
    // The line break in the file separates options as a space does.
    ASSERT_TRUE(TestWriteFile(path, "-fps 45 -character \"Ann Lee\"\n-nosound\n"));
    const std::u16string commandLine = u"@" + TestWiden(path);
    EXPECT_TRUE(ParamInitialize(commandLine.c_str(), Collect));
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 45u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_CHARACTER)), u"Ann Lee");
    EXPECT_TRUE(ParamGetFlag(PARAM_FLAG_NO_SOUND));
    EXPECT_TRUE(TestFileWaitIdle());
}

using ParamDeathTest = ParamTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which is what the alias
// is for. Each statement dies in a child process, so the parser here lives on until TearDown.
TEST_F(ParamDeathTest, AnIdOfAnotherKindIsFatal) {
    EXPECT_TRUE(ParamInitialize(u"", Collect));
    EXPECT_DEATH(ParamGetValue(PARAM_STRING_EMAIL), "argType");
    // The pattern is part of the asserted expression in ParamWipeString; rewording that assert
    // breaks this test.
    EXPECT_DEATH(ParamWipeString(PARAM_VALUE_FPS), "CMD_TYPE_STRING");
}
