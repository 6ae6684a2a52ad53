#include <gtest/gtest.h>

#include "base/os/process.h"
#include "base/rtl/cmd.h"
#include "base/rtl/cmdint.h"
#include "base/rtl/core/str.h"
#include "base/rtl/tests/strtestutil.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    OPT_FPS = 1,
    OPT_MUTE,
    OPT_SOUND,
    OPT_FILE,
    OPT_FILENAME,
    OPT_XA,
    OPT_XB,
    OPT_SCALE,
    OPT_BIAS,
    OPT_CASE,
    OPT_MAP,
    // Beyond the id index: found by a linear search.
    OPT_FAR = 1000,
};

const CmdOptionDef s_defs[] = {
    {CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED, u"fps", OPT_FPS},
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"mute", OPT_MUTE},
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG | CMD_FLAG_DEFAULT_ON, u"sound", OPT_SOUND},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"file", OPT_FILE},
    {CMD_KIND_SWITCH | CMD_TYPE_STRING, u"filename", OPT_FILENAME},
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"xa", OPT_XA},
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"xb", OPT_XB},
    {CMD_KIND_SWITCH | CMD_TYPE_FLOAT, u"scale", OPT_SCALE},
    {CMD_KIND_SWITCH | CMD_TYPE_INT, u"bias", OPT_BIAS},
    {CMD_KIND_SWITCH | CMD_TYPE_FLAG | CMD_FLAG_CASE_SENSITIVE, u"Ci", OPT_CASE},
    {CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, OPT_MAP},
    {CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED, u"far", OPT_FAR},
};

std::string Narrow(const char16_t* text) {
    return text ? TestShow(std::u16string(text)) : std::string("(null)");
}

// Every error as "code message", joined by " | ".
struct Errors {
    std::string text;

    static void Proc(const char16_t message[], uint32_t code, const char16_t text1[], const char16_t text2[],
                     void* userData) {
        (void)text1;
        (void)text2;
        Errors* const errors = static_cast<Errors*>(userData);
        if (!errors->text.empty())
            errors->text += " | ";
        errors->text += std::to_string(code) + " " + Narrow(message);
    }
};

// The options the command line gave, in table order, as name=value.
std::string Given(HCmdParser parser, const CmdOptionDef* defs, size_t count) {
    std::string given;
    for (size_t i = 0; i < count; ++i) {
        const CmdOption* const option = CmdFindOption(parser, defs[i].id);
        if (!option->given)
            continue;
        if (!given.empty())
            given += ' ';
        given += option->name ? Narrow(option->name) : "#" + std::to_string(option->id);
        given += '=';
        switch (option->flags & CMD_TYPE_MASK) {
        case CMD_TYPE_FLAG:
            given += CmdGetFlag(parser, option->id) ? "1" : "0";
            break;
        case CMD_TYPE_FLOAT:
            given += std::to_string(CmdGetFloat(parser, option->id));
            break;
        case CMD_TYPE_INT:
            given += std::to_string(CmdGetInt(parser, option->id));
            break;
        case CMD_TYPE_UNSIGNED:
            given += std::to_string(CmdGetUnsigned(parser, option->id));
            break;
        case CMD_TYPE_STRING:
            given += "'" + Narrow(CmdGetString(parser, option->id)) + "'";
            break;
        }
    }
    return given;
}

// Argument files from memory: name -> text after the byte-order mark.
struct MemFiles {
    std::map<std::u16string, std::u16string> files;
    std::vector<std::string> opened;

    static bool Proc(const char16_t name[], TArray<char16_t>* text, void* context) {
        MemFiles* const self = static_cast<MemFiles*>(context);
        self->opened.push_back(Narrow(name));
        const auto found = self->files.find(name);
        if (found == self->files.end())
            return false;
        // Through the copy of a locked file, mark and all.
        std::u16string locked = u"\xFEFF" + found->second;
        ICmdArgFileCopyText(locked.data(), locked.size() * sizeof(char16_t), text);
        return true;
    }
};

struct ParseCase {
    const char16_t* line;
    bool result;
    const char* errors;
    const char* given;
};

void ExpectCases(const CmdOptionDef* defs, size_t count, const ParseCase* cases, size_t caseCount,
                 CmdExtraArgProc extraArgProc = nullptr, MemFiles* files = nullptr) {
    for (size_t i = 0; i < caseCount; ++i) {
        const ParseCase& c = cases[i];
        const HCmdParser parser = CmdParserCreate(defs, (uint32_t)count);
        if (files)
            ICmdParserSetArgFileProc(parser, MemFiles::Proc, files);
        Errors errors;
        EXPECT_EQ(c.result, CmdParse(parser, extraArgProc, Errors::Proc, c.line, &errors)) << Narrow(c.line);
        EXPECT_EQ(c.errors, errors.text) << Narrow(c.line);
        EXPECT_EQ(c.given, Given(parser, defs, count)) << Narrow(c.line);
        HandleClose((HHandle)parser);
    }
}

} // namespace

TEST(Cmd, CommandLines) {
    static const ParseCase kCases[] = {
        // Every way of giving a value.
        {u"-fps=30", true, "", "fps=30"},
        {u"-fps:30", true, "", "fps=30"},
        {u"/fps 30", true, "", "fps=30"},
        {u"-fps30", true, "", "fps=30"},
        {u"-FPS=0x1e", true, "", "fps=30"},
        {u"--fps=036", true, "", "fps=30"},
        {u"-fps=3x0", false, "2 Argument fps invalid value: 3x0", "fps=3"},
        {u"-scale=1.5 -bias=-0x10", true, "", "scale=1.500000 bias=-16"},
        {u"-bias=-12abc", false, "2 Argument bias invalid value: -12abc", "bias=-12"},
        {u"-far=7", true, "", "far=7"},
        // An option still waiting for its value at the end is not given, and
        // is reported: the user meant to give it.
        {u"-fps", false, "6 Argument fps has no value", ""},
        {u"-mute -file", false, "6 Argument file has no value", "mute=1"},
        // Flags: alone, with + or -, several in one token.
        {u"-mute", true, "", "mute=1"},
        {u"-mute-", true, "", "mute=0"},
        {u"-mute+", true, "", "mute=1"},
        {u"-sound", true, "", "sound=0"},
        {u"-sound+ /mute", true, "", "mute=1 sound=1"},
        {u"-mute=x", false, "2 Argument mute invalid value: x", "mute=0"},
        {u"-mute+sound-", true, "", "mute=1 sound=0"},
        {u"-xab", true, "", "xa=1 xb=1"},
        {u"-xa+xb-", true, "", "xa=1 xb=0"},
        {u"-Ci", true, "", "Ci=1"},
        {u"-ci", false, "0 Invalid argument: ci", "#11='-ci'"},
        // The longest name wins: filename beats file.
        {u"-file=a", true, "", "file='a'"},
        {u"-filename=b", true, "", "filename='b'"},
        {u"-filenameC", true, "", "filename='C'"},
        {u"-filex", true, "", "file='x'"},
        {u"-file \"C:\\Program Files\\x y\"", true, "", "file='C:\\Program Files\\x y'"},
        {u"\"-filename=a b\" -fps 2", true, "", "fps=2 filename='a b'"},
        // Unknown switches become arguments while a positional one is free.
        {u"-bogus", false, "0 Invalid argument: bogus", "#11='-bogus'"},
        {u"map1 -bogus", false, "0 Invalid argument: bogus | 4 Too many arguments: -bogus", "#11='map1'"},
        {u"map1 map2 -fps=1", false, "4 Too many arguments: map2", "#11='map1'"},
        {u"\"\"", true, "", "#11=''"},
        {u"@missing -fps=1", false, "1 Invalid file: missing", ""},
    };
    ExpectCases(s_defs, sizeof(s_defs) / sizeof(s_defs[0]), kCases, sizeof(kCases) / sizeof(kCases[0]));
}

TEST(Cmd, PositionalArguments) {
    static const CmdOptionDef kDefs[] = {
        {CMD_KIND_OPTIONAL | CMD_TYPE_UNSIGNED, nullptr, 1},
        {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, 2},
        {CMD_KIND_SWITCH | CMD_TYPE_FLAG, u"v", 3},
        {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, 4},
    };
    // The required ones fill first, in table order, then the optional one.
    static const ParseCase kCases[] = {
        {u"", false, "3 Too few arguments", ""},
        {u"src -v", false, "3 Too few arguments", "#2='src' v=1"},
        {u"src dst", true, "", "#2='src' #4='dst'"},
        {u"src dst 5", true, "", "#1=5 #2='src' #4='dst'"},
        {u"src dst 5x", false, "2 Argument  invalid value: 5x", "#1=5 #2='src' #4='dst'"},
        {u"src dst 5 extra", false, "4 Too many arguments: extra", "#1=5 #2='src' #4='dst'"},
    };
    ExpectCases(kDefs, 4, kCases, sizeof(kCases) / sizeof(kCases[0]));

    // An extra-argument procedure may take the surplus.
    static const ParseCase kExtra[] = {
        {u"src dst 5 keep", true, "", "#1=5 #2='src' #4='dst'"},
        {u"src dst 5 refuse", false, "4 Too many arguments: refuse", "#1=5 #2='src' #4='dst'"},
    };
    ExpectCases(kDefs, 4, kExtra, 2, [](const char16_t text[], void*) { return !StrCmp(text, u"keep"); });
}

TEST(Cmd, ArgumentFiles) {
    MemFiles files;
    files.files[u"outer"] = u"-fps=30 @inner\r\n-file \"a b\"";
    files.files[u"inner"] = u"-mute\r\n";
    files.files[u"empty"] = u"";
    files.files[u"self"] = u"-xa @self";
    files.files[u"tail"] = u"-fps";
    static const ParseCase kCases[] = {
        {u"@outer -sound", true, "", "fps=30 mute=1 sound=0 file='a b'"},
        {u"@empty", true, "", ""},
        // An option waiting at the end of a file takes the next token after it.
        {u"@tail 12", true, "", "fps=12"},
        {u"@outer @nowhere -xb", false, "1 Invalid file: nowhere", "fps=30 mute=1 file='a b'"},
        {u"@self -xb", false, "1 Invalid file: self", "xa=1"},
    };
    ExpectCases(s_defs, sizeof(s_defs) / sizeof(s_defs[0]), kCases, sizeof(kCases) / sizeof(kCases[0]),
                nullptr, &files);

    // The self-including file was read down to the depth limit, then refused.
    size_t selfReads = 0;
    for (const std::string& name : files.opened)
        selfReads += name == "self";
    EXPECT_EQ(CMD_FILE_DEPTH_MAX, selfReads);
}

TEST(Cmd, ArgumentFileText) {
    // The units after the mark up to the first NUL; an odd last byte is no unit.
    struct Case {
        std::u16string locked;
        size_t extraBytes;
        std::u16string text;
    };
    const Case kCases[] = {
        {u"\xFEFF", 0, u""},
        {u"\xFEFF-a -b", 0, u"-a -b"},
        {std::u16string(u"\xFEFF-a\0-b", 6), 0, u"-a"},
        {u"\xFEFFxy", 1, u"xy"},
    };
    for (const Case& c : kCases) {
        std::vector<char16_t> block(c.locked.begin(), c.locked.end());
        block.push_back(0); // holds the odd byte, outside the locked length otherwise
        TArray<char16_t> text;
        ICmdArgFileCopyText(block.data(), c.locked.size() * 2 + c.extraBytes, &text);
        EXPECT_EQ(c.text, std::u16string(text.Data())) << TestShow(c.locked);
    }
}

TEST(Cmd, ProcessCommandLine) {
    static const char* const kArgv[] = {"/opt/game/Kestrune", "-fps=25", "-file=a b", "map9"};
    OsSetCommandLine(4, kArgv);
    const HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    EXPECT_TRUE(CmdParse(parser, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ("fps=25 file='a b' #11='map9'", Given(parser, s_defs, sizeof(s_defs) / sizeof(s_defs[0])));
    HandleClose((HHandle)parser);
}

TEST(Cmd, ValuesAndDefaults) {
    const HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    // Before any parse: flags at their default, numbers 0, strings empty.
    EXPECT_EQ(0u, CmdGetValue(parser, OPT_MUTE));
    EXPECT_EQ(1u, CmdGetValue(parser, OPT_SOUND));
    EXPECT_EQ(0u, CmdGetValue(parser, OPT_SCALE));
    EXPECT_EQ(std::u16string(), CmdGetString(parser, OPT_FILE));

    // A silent parse fails alike; a later parse keeps what it does not set,
    // and a string given twice keeps the last.
    EXPECT_FALSE(CmdParse(parser, nullptr, nullptr, u"-file=one -bogus x", nullptr));
    EXPECT_TRUE(CmdParse(parser, nullptr, nullptr, u"-file=two -scale=-2.25", nullptr));
    EXPECT_EQ(std::u16string(u"two"), CmdGetString(parser, OPT_FILE));
    EXPECT_EQ((uintptr_t)CmdGetString(parser, OPT_FILE), CmdGetValue(parser, OPT_FILE));
    EXPECT_EQ(-2.25f, CmdGetFloat(parser, OPT_SCALE));
    EXPECT_EQ(0xC0100000u, CmdGetValue(parser, OPT_SCALE));
    EXPECT_EQ(std::u16string(u"-bogus"), CmdGetString(parser, OPT_MAP));
    HandleClose((HHandle)parser);
}

TEST(CmdDeathTest, Misuse) {
    const HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    // An id between the defined ones, and one beyond the id index.
    EXPECT_DEATH(CmdGetValue(parser, 0), "Assertion: arg");
    EXPECT_DEATH(CmdFindOption(parser, 999), "Assertion: arg");
    EXPECT_DEATH(CmdGetFlag(parser, OPT_FPS), "Assertion: ICmdGetType");
    EXPECT_DEATH(CmdParse(nullptr, nullptr, nullptr, u"", nullptr), "Assertion: ptr");

    static const CmdOptionDef kNamedArg[] = {{CMD_KIND_REQUIRED | CMD_TYPE_STRING, u"src", 1}};
    EXPECT_DEATH(CmdParserCreate(kNamedArg, 1), "Assertion: flagged \\|\\| !def\\[loop\\]\\.name");
    static const CmdOptionDef kBadType[] = {{CMD_KIND_SWITCH | 0x500, u"x", 1}};
    EXPECT_DEATH(CmdParserCreate(kBadType, 1), "No valid case for switch variable 'argType'");

    const char16_t noMark[] = u"-fps=1";
    TArray<char16_t> text;
    EXPECT_DEATH(ICmdArgFileCopyText(noMark, sizeof(noMark), &text), "Assertion: \\*data == UNICODE_BOM");
    HandleClose((HHandle)parser);
}

TEST(Cmd, ArgumentFilesOnDisk) {
    const std::string dir = TestGetTempDir();
    // An 8-bit file naming a UTF-16 one by a path with a blank (the quotes
    // take in the at sign: a quote ends a token), and a file that names itself.
    ASSERT_TRUE(TestWriteFile(dir + "/outer.txt", "-fps=30\r\n\"@" + dir + "/in ner.txt\" -file=\xC3\xA9"));
    ASSERT_TRUE(TestWriteFile(dir + "/in ner.txt", std::string("\xFF\xFE-\0m\0u\0t\0e\0", 12)));
    ASSERT_TRUE(TestWriteFile(dir + "/self.txt", "-xa @" + dir + "/self.txt"));

    const std::u16string outer = u"@" + TestWiden(dir + "/outer.txt") + u" -sound";
    const std::u16string self = u"@" + TestWiden(dir + "/self.txt");
    const std::u16string none = u"@" + TestWiden(dir + "/none.txt");
    const std::string cases[][3] = {
        {TestShow(outer), "", "fps=30 mute=1 sound=0 file='\\u00E9'"},
        {TestShow(self), "1 Invalid file: " + dir + "/self.txt", "xa=1"},
        {TestShow(none), "1 Invalid file: " + dir + "/none.txt", ""},
    };
    const std::u16string lines[] = {outer, self, none};
    for (size_t i = 0; i < 3; ++i) {
        const HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
        Errors errors;
        EXPECT_EQ(cases[i][1].empty(), CmdParse(parser, nullptr, Errors::Proc, lines[i].c_str(), &errors));
        EXPECT_EQ(cases[i][1], errors.text) << cases[i][0];
        EXPECT_EQ(cases[i][2], Given(parser, s_defs, sizeof(s_defs) / sizeof(s_defs[0]))) << cases[i][0];
        HandleClose((HHandle)parser);
    }
}

// A tree of argument files within the depth reads each file it names: one
// parse reads at most CMD_FILES_MAX files and CMD_FILES_MAX_BYTES of their
// text, else ten files naming ten more each, eight deep, would be read by
// the ten million.
TEST(Cmd, ArgumentFilesAreBoundedInCountAndBytes) {
    MemFiles files;
    for (int level = 0; level < 7; ++level) {
        std::u16string text;
        for (int i = 0; i < 10; ++i)
            text += u"@w" + TestWiden(std::to_string(level + 1)) + u" ";
        files.files[u"w" + TestWiden(std::to_string(level))] = text;
    }
    files.files[u"w7"] = u"-mute";
    files.files[u"half"] = std::u16string(CMD_FILES_MAX_BYTES / 6, u' ') + u"-xa";
    files.files[u"big"] = std::u16string(CMD_FILES_MAX_BYTES / 2 + 1, u' ');
    files.files[u"ok"] = std::u16string(CMD_FILES_MAX_BYTES / 2 - 8, u' ') + u"-xb";
    const std::string files64 = std::to_string(CMD_FILES_MAX) + " files";
    const std::string bytes = std::to_string(CMD_FILES_MAX_BYTES) + " bytes";
    struct Case {
        const char16_t* line;
        std::string errors;
        const char* given;
        size_t opened;
    };
    const Case kCases[] = {
        {u"@w0 -fps=3", "5 Argument files over their limit of " + files64 + " at w7", "mute=1",
         CMD_FILES_MAX},
        {u"@half @half @half", "5 Argument files over their limit of " + bytes + " at half", "xa=1", 3},
        {u"@big", "5 Argument files over their limit of " + bytes + " at big", "", 1},
        {u"@ok -fps=3", "", "fps=3 xb=1", 1},
    };
    for (const Case& c : kCases) {
        files.opened.clear();
        const HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
        ICmdParserSetArgFileProc(parser, MemFiles::Proc, &files);
        Errors errors;
        EXPECT_EQ(c.errors.empty(), CmdParse(parser, nullptr, Errors::Proc, c.line, &errors))
            << Narrow(c.line);
        EXPECT_EQ(c.errors, errors.text) << Narrow(c.line);
        EXPECT_EQ(c.given, Given(parser, s_defs, sizeof(s_defs) / sizeof(s_defs[0]))) << Narrow(c.line);
        EXPECT_EQ(c.opened, files.opened.size()) << Narrow(c.line);
        HandleClose((HHandle)parser);
    }
}

// The reader of the file layer refuses a file larger than all argument files
// may be before it reads any of it.
TEST(Cmd, ArgumentFileTooLargeIsRefusedUnread) {
    const std::string path = TestTempPath("huge.txt");
    ASSERT_TRUE(TestWriteFile(path, "-mute "));
    ASSERT_TRUE(TestSetFileSize(path, (uint64_t)CMD_FILES_MAX_BYTES + 1));
    const std::u16string line = u"@" + TestWiden(path);
    const HCmdParser parser = CmdParserCreate(s_defs, sizeof(s_defs) / sizeof(s_defs[0]));
    Errors errors;
    EXPECT_FALSE(CmdParse(parser, nullptr, Errors::Proc, line.c_str(), &errors));
    EXPECT_EQ("1 Invalid file: " + path, errors.text);
    EXPECT_EQ("", Given(parser, s_defs, sizeof(s_defs) / sizeof(s_defs[0])));
    HandleClose((HHandle)parser);
}
