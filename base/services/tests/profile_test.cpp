/*
 * Feeds text, files and single settings into a profile of sections, keys and indexed values, then
 * checks what getters, enumerators, saved text and the log give back. The parsing cases go through
 * Load, and Dump renders the result as one line built from the enumerators and ProfileGetString.
 * Save tests load the output into a second profile and compare the two. Handles are released with
 * HandleClose, and a log reader has to be opened ahead of the calls whose messages it checks.
 */
#include <gtest/gtest.h>

#include "base/rtl/exe/exefileseam.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"
#include "base/services/profile.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Show(const std::u16string& text) {
    std::string shown;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            shown += (char)unit;
        } else {
            // Backslash, 'u', four hex digits and the terminator take 7 bytes; a 16-bit unit never
            // needs a fifth digit.
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04X", (unsigned)unit);
            shown += escape;
        }
    }
    return shown;
}

// Puts the byte order mark in front, without which ProfileLoadText rejects the text. The size is
// counted in UTF-16 units and comes from the string, so a NUL inside the body is passed on too.
void Load(HProfile profile, const std::u16string& body) {
    const std::u16string text = u"\xFEFF" + body;
    ProfileLoadText(profile, text.data(), (uint32_t)text.size());
}

// The whole profile through the interface: "[section]key=v0|v1;..." with
// "-" for a missing or empty value and trailing ones left out.
std::string Dump(HProfile profile) {
    // Values at index 6 and beyond do not appear in a dump; a test that sets more has to read them
    // back itself.
    constexpr uint32_t kMaxValues = 6;
    std::string dump;
    const HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* const section = ProfileSectionEnumNext(sections)) {
        dump += "[" + Show(section) + "]";
        const HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
        while (const char16_t* const key = ProfileKeyEnumNext(keys)) {
            std::vector<std::string> values;
            for (uint32_t i = 0; i < kMaxValues; ++i) {
                // With a null default, a missing value and an empty one both come back as null,
                // which is why the two share the "-" mark.
                const char16_t* const value = ProfileGetString(profile, section, key, nullptr, i);
                values.push_back(value ? Show(value) : "-");
            }
            // Six slots are always read, so the unused ones are dropped here: "a,,\"\",c" gives a,
            // -, -, c, -, - and keeps the first four. A key with no values loses all six and shows
            // as "key=;".
            while (!values.empty() && values.back() == "-")
                values.pop_back();
            dump += Show(key) + "=";
            for (size_t i = 0; i < values.size(); ++i)
                dump += (i ? "|" : "") + values[i];
            dump += ";";
        }
        HandleClose((HHandle)keys);
    }
    HandleClose((HHandle)sections);
    return dump;
}

std::string DumpText(const std::u16string& body) {
    const HProfile profile = ProfileCreate();
    Load(profile, body);
    std::string dump = Dump(profile);
    HandleClose((HHandle)profile);
    return dump;
}

// Copies by count, so the result starts with the byte order mark. The check does not stop the
// test: after a failed save the caller compares whatever the array holds.
std::u16string SaveText(HProfile profile) {
    TArray<char16_t> text;
    EXPECT_TRUE(ProfileSaveText(profile, &text));
    return std::u16string(text.Data(), text.Count());
}

// The messages logged since the reader opened, one per line.
std::string ReadLog(LogQueueReader* reader) {
    // Severity comes first on each line, then the text: "2 Profile: Invalid unicode file".
    // Comparing the whole string also catches messages nobody expected.
    std::string lines;
    int severity = 0;
    while (const char16_t* const line = LogQueueRead(reader, &severity))
        lines += std::to_string(severity) + " " + Show(line) + "\n";
    return lines;
}

} // namespace

TEST(Profile, Values) {
    struct Case {
        std::u16string body;
        const char* dump;
    };
    // A ';' with no blank before it belongs to the value, so "a;b" stays whole while "a ;b" ends
    // at "a"; the last ';' in a dump is Dump's own. Inside quotes, commas and outer blanks are
    // kept, a doubled quote stands for one, and a CR LF pair comes back as a single line feed.
    const Case kCases[] = {
        {u"key=a, b ,c\r\n", "[]key=a|b|c;"},
        {u"key=\r\n", "[]key=;"},
        {u"key=,x\r\n", "[]key=-|x;"},
        {u"key=\"a, b\"\r\n", "[]key=a, b;"},
        {u"key=\"\"\r\n", "[]key=;"},
        {u"key=a;b\r\n", "[]key=a;b;"},
        {u"key=a ;b\r\n", "[]key=a;"},
        {u"key=\" a \"  , b\r\n", "[]key= a |b;"},
        {u"key=\"x\"\"y\"\r\n", "[]key=x\"y;"},
        {u"key=\"one\r\ntwo\"\r\n", "[]key=one\\u000Atwo;"},
        {u"key=a\tb \t\r\n", "[]key=a\\u0009b;"},
        {u"key=a,\r\n", "[]key=a;"},
        {u"key=a,,\"\",c\r\n", "[]key=a|-|-|c;"},
        {u"  Key Name  =v=w\r\n", "[]Key Name=v=w;"},
        {u"alone\r\nnext=1", "[]alone=;next=1;"},
        // The end of the text ends the last line as a line break would.
        {u"key=a ", "[]key=a;"},
        {u"key  ", "[]key=;"},
        {u"key=\"open, a", "[]key=open, a;"},
        // Comments start at a ';' after a blank, a line break or the mark.
        {u";note\r\nk=1 ;note\r\nj ;note\r\n", "[]k=1;j=;"},
        {u"k=1\r\n [s] ;note\r\nm=2\r\n", "[]k=1;[s]m=2;"},
        // Sections: names keep their blanks, match without case; text after
        // ']' starts a line; a key before any section is in the unnamed one.
        {u"[A]\r\nx=1\r\n[ a ]\r\ny=2\r\n[a]\r\nz=3\r\n", "[A]x=1;z=3;[ a ]y=2;"},
        {u"[s]k=v\r\n", "[s]k=v;"},
        {u"k=1\r\n[s]\r\n[]\r\nj=2\r\n", "[]k=1;j=2;[s]"},
        {u"[unclosed\r\nk=1\r\n", "[unclosed]k=1;"},
        {u"[S]\r\nKey=1\r\n[s]\r\nKEY=2,3\r\n", "[S]Key=2|3;"},
        // Later lines of a key replace values index by index.
        {u"k=a,b,c\r\nk=x\r\n", "[]k=x|b|c;"},
        {u"", ""},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.dump, DumpText(c.body)) << Show(c.body);

    // A NUL ends the text.
    EXPECT_EQ("[]k=1;", DumpText(std::u16string(u"k=1\0j=2", 7)));
}

TEST(Profile, RejectsTextWithoutMark) {
    LogQueueReader* const reader = LogQueueOpen(0);
    const HProfile profile = ProfileCreate();
    const std::u16string text = u"k=1\r\n";
    // Bypasses Load, which would add the mark. This text and the null one after it must each log
    // one message and leave the profile empty.
    ProfileLoadText(profile, text.data(), (uint32_t)text.size());
    ProfileLoadText(profile, nullptr, 0);
    EXPECT_EQ("", Dump(profile));
    EXPECT_EQ("2 Profile: Invalid unicode file\n2 Profile: Invalid unicode file\n", ReadLog(reader));
    HandleClose((HHandle)profile);
    LogQueueClose(reader);
}

TEST(Profile, TypedGetters) {
    const HProfile profile = ProfileCreate();
    // The values are picked for the number parser: a hex prefix, an octal one, trailing letters,
    // no digits at all, and a quoted trailing blank that trimming does not remove.
    Load(profile,
         u"[N]\r\nhex=0x10\r\ntrail=12abc\r\nbad=abc\r\nneg=-7, 010\r\nf=1.5,-2.5e1,2x\r\nblank=\"12 \"\r\n"
         u"empty=,\r\n");
    LogQueueReader* const reader = LogQueueOpen(0);

    EXPECT_EQ(16, ProfileGetInt(profile, u"N", u"hex", -1, 0));
    EXPECT_EQ(16, ProfileGetInt(profile, u"n", u"HEX", -1, 0));
    // The leading digits count and the rest is reported at severity 1; text with no number at all
    // gives the default and severity 2.
    EXPECT_EQ(12, ProfileGetInt(profile, u"N", u"trail", -1, 0));
    EXPECT_EQ(-1, ProfileGetInt(profile, u"N", u"bad", -1, 0));
    EXPECT_EQ(-7, ProfileGetInt(profile, u"N", u"neg", 0, 0));
    // The second value is "010" once the blank after the comma is dropped. The leading zero makes
    // it octal, hence 8.
    EXPECT_EQ(8, ProfileGetInt(profile, u"N", u"neg", 0, 1));
    // The quotes keep the blank in "12 ", but trailing white space is no reason for a message: the
    // log below has none for this key.
    EXPECT_EQ(12, ProfileGetInt(profile, u"N", u"blank", 0, 0));
    EXPECT_EQ(16u, ProfileGetUnsigned(profile, u"N", u"hex", 5, 0));
    EXPECT_EQ(5u, ProfileGetUnsigned(profile, u"N", u"bad", 5, 0));
    EXPECT_EQ(1.5f, ProfileGetFloat(profile, u"N", u"f", 0, 0));
    EXPECT_EQ(-25.0f, ProfileGetFloat(profile, u"N", u"f", 0, 1));
    EXPECT_EQ(2.0f, ProfileGetFloat(profile, u"N", u"f", 0, 2));
    // Missing sections, keys and values give the default without a word.
    EXPECT_EQ(3, ProfileGetInt(profile, u"X", u"hex", 3, 0));
    EXPECT_EQ(3, ProfileGetInt(profile, u"N", u"none", 3, 0));
    // The key exists but holds one value, so index 1 counts as missing.
    EXPECT_EQ(3, ProfileGetInt(profile, u"N", u"hex", 3, 1));
    EXPECT_EQ(0.25f, ProfileGetFloat(profile, u"N", u"f", 0.25f, 3));
    // The line "empty=," creates the key with nothing in it. An empty value gives the default just
    // as a missing one does.
    EXPECT_EQ(std::u16string(u"dflt"), ProfileGetString(profile, u"N", u"empty", u"dflt", 0));
    EXPECT_EQ(nullptr, ProfileGetString(profile, u"N", u"empty", nullptr, 1));

    // Messages follow the order of the getter calls. The same bad value is reported once per call,
    // with wording that depends on the type asked for.
    EXPECT_EQ("1 The profile string [N]:trail:'12abc' contains trailing non-whitespace characters.\n"
              "2 The profile string [N]:bad:'abc' is not a valid integer.\n"
              "2 The profile string [N]:bad:'abc' is not a valid unsigned integer.\n"
              "1 The profile string [N]:f:'2x' contains trailing non-whitespace characters.\n",
              ReadLog(reader));
    LogQueueClose(reader);
    HandleClose((HHandle)profile);
}

TEST(Profile, SetAndSaveText) {
    const HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"", u"top", u"v", 0);
    ProfileSetString(profile, u"Video", u"Mode", u"window", 0);
    // Finds the section created as "Video": names match without case, and the spelling that came
    // first is the one saved. Numbers are stored as decimal text.
    ProfileSetUnsigned(profile, u"video", u"Size", 1024, 0);
    ProfileSetUnsigned(profile, u"video", u"size", 768, 1);
    // Setting index 2 of a new key leaves 0 and 1 as gaps. They are saved as bare commas, ",,x",
    // so that the value returns to the same index.
    ProfileSetString(profile, u"Video", u"Gaps", u"x", 2);
    ProfileSetString(profile, u"Video", u"mode", u"full", 0);
    // An empty value still creates its section and key, and both are written.
    ProfileSetString(profile, u"Empty", u"Key", u"", 0);

    EXPECT_EQ(768u, ProfileGetUnsigned(profile, u"VIDEO", u"SIZE", 0, 1));
    EXPECT_EQ(nullptr, ProfileGetString(profile, u"Video", u"Gaps", nullptr, 1));
    // Sections and keys come out in the order they were first set, and a blank line closes each
    // section. The unnamed section is written as "[]".
    EXPECT_EQ(u"\xFEFF[]\r\ntop=v\r\n\r\n[Video]\r\nMode=full\r\nSize=1024,768\r\nGaps=,,x\r\n\r\n[Empty]"
              u"\r\nKey=\r\n\r\n",
              SaveText(profile));
    HandleClose((HHandle)profile);
}

TEST(Profile, SaveLoadRoundTrip) {
    const HProfile profile = ProfileCreate();
    // Most of these would change if written bare: commas would split them, blanks at the ends
    // would be trimmed, and a ';' after a blank or the mark would start a comment. The others
    // check that harmless signs such as '=' or '[' survive as well.
    const std::u16string kValues[] = {
        u"plain",
        u"a, b",
        u"semi;colon",
        u"a ;b",
        u";lead",
        u"say \"hi\"",
        u"\"",
        u"\"\"",
        u" lead",
        u"trail ",
        u"\ttab\t",
        u"two\nlines",
        u"x=y",
        u"[z]",
        u"\xFEFF;",
        u"caf\u00E9 \U0001F600",
        std::u16string(5000, u'w'), // far past any line buffer
    };
    const uint32_t valueCount = sizeof(kValues) / sizeof(kValues[0]);
    // All 17 values go under one key, so a value written wrongly would also shift or swallow the
    // ones after it.
    for (uint32_t i = 0; i < valueCount; ++i)
        ProfileSetString(profile, u"Values", u"list", kValues[i].c_str(), i);
    ProfileSetString(profile, u"Values", u"gap", u"after gap", 2);
    // Section names may hold outer blanks and '['. A '=' at the very start belongs to the key,
    // whereas one further in, as in "k=j", makes the save fail.
    ProfileSetString(profile, u" Spaced [section ", u"=odd;key\"", u"1", 0);
    ProfileSetString(profile, u"", u"root", u"r", 0);
    ProfileSetString(profile, u"Empty", u"none", u"", 0);

    const std::u16string saved = SaveText(profile);
    const HProfile again = ProfileCreate();
    ProfileLoadText(again, saved.data(), (uint32_t)saved.size());
    for (uint32_t i = 0; i < valueCount; ++i) {
        const char16_t* const value = ProfileGetString(again, u"Values", u"list", nullptr, i);
        // Stops here on null, because the comparison below would build a string from the pointer.
        ASSERT_NE(nullptr, value) << i;
        EXPECT_EQ(kValues[i], value) << i;
    }
    // Dump shows the first six values of a key; the loop above has checked all 17. Equal text from
    // the second save shows that saving a loaded profile changes nothing more.
    EXPECT_EQ(Dump(profile), Dump(again));
    EXPECT_EQ(saved, SaveText(again));
    HandleClose((HHandle)again);
    HandleClose((HHandle)profile);
}

TEST(Profile, FilesOnDisk) {
    const std::string dir = TestGetTempDir();
    // An 8-bit file, then a UTF-16 one that replaces its first value.
    ASSERT_TRUE(TestWriteFile(dir + "/a.ini", "[S]\nk=1,\"x, y\" ; note\ncaf\xC3\xA9=\xE2\x82\xAC\n"));
    // The mark and seven little-endian units make 16 bytes, given explicitly since the text holds
    // NULs. The literal is split before the '2' because "\0" followed by "2" would be read as one
    // octal escape.
    ASSERT_TRUE(TestWriteFile(dir + "/b.ini", std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0"
                                                          "2\0",
                                                          16)));

    const HProfile profile = ProfileCreate();
    // Loading replaces this: index 0 of "k" becomes "1" from the first file and then "2" from the
    // second.
    ProfileSetString(profile, u"S", u"k", u"set before", 0);
    EXPECT_TRUE(ProfileLoad(profile, TestWiden(dir + "/a.ini").c_str()));
    EXPECT_TRUE(ProfileLoad(profile, TestWiden(dir + "/b.ini").c_str()));
    // Merging waits for the next access, but a file that cannot be read is reported by the load
    // call itself. A directory fails in the same way.
    EXPECT_FALSE(ProfileLoad(profile, TestWiden(dir + "/missing.ini").c_str()));
    EXPECT_FALSE(ProfileLoad(profile, TestWiden(dir).c_str()));
    // Queued files merge in order at the next access, before what follows.
    Load(profile, u"[s]\r\nlast=1\r\n");
    // Index 1 of "k" still comes from the first file, since the second gives one value only. The
    // UTF-8 bytes C3 A9 and E2 82 AC were decoded to U+00E9 and U+20AC.
    EXPECT_EQ("[S]k=2|x, y;caf\\u00E9=\\u20AC;last=1;", Dump(profile));

    // Saved to disk, the file reads back as the same profile; a second save
    // replaces the first.
    const std::u16string path = TestWiden(dir + "/saved.ini");
    ProfileSetString(profile, u"S", u"quoted", u"say \"hi\", then; go", 0);
    ProfileSetString(profile, u"S", u"tail", u"x", 0);
    // An empty value past the last real one. The dumps and saved texts compared below must agree
    // even though one profile had it set and the other was read from disk.
    ProfileSetString(profile, u"S", u"tail", u"", 2);
    EXPECT_TRUE(ProfileSave(profile, path.c_str()));
    ProfileSetString(profile, u"S", u"more", u"1", 0);
    EXPECT_TRUE(ProfileSave(profile, path.c_str()));
    // The mark and the five units of "[S]" with its line break take 2 + 10 = 12 bytes, which shows
    // that files are written as UTF-16 little-endian.
    const std::string bytes = TestReadFile(dir + "/saved.ini");
    EXPECT_EQ(std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12), bytes.substr(0, 12));

    const HProfile again = ProfileCreate();
    EXPECT_TRUE(ProfileLoad(again, path.c_str()));
    EXPECT_EQ(Dump(profile), Dump(again));
    EXPECT_EQ(SaveText(profile), SaveText(again));
    EXPECT_EQ(std::u16string(u"say \"hi\", then; go"), ProfileGetString(again, u"s", u"QUOTED", nullptr, 0));

    // A save that cannot write reports it.
    EXPECT_FALSE(ProfileSave(profile, TestWiden(dir).c_str()));
    // Missing directories are not created on the way.
    EXPECT_FALSE(ProfileSave(profile, TestWiden(dir + "/no/such.ini").c_str()));
    HandleClose((HHandle)again);
    HandleClose((HHandle)profile);
}

TEST(Profile, SaveRefusesWhatCannotBeRead) {
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
        const char* log;
    };
    // Each name would be read back as something else: ']' ends a section name, '=' ends a key,
    // outer blanks are trimmed, and ';' after a blank starts a comment. A carriage return is
    // refused since a CR LF inside quotes loads as a line feed alone.
    const Case kCases[] = {
        {u"a]b", u"k", u"v", "2 Profile: the section name [a]b] cannot be written\n"},
        {u"a\nb", u"k", u"v", "2 Profile: the section name [a\\u000Ab] cannot be written\n"},
        {u"s", u"", u"v", "2 Profile: the key name [s]:'' cannot be written\n"},
        {u"s", u" k", u"v", "2 Profile: the key name [s]:' k' cannot be written\n"},
        {u"s", u"k ", u"v", "2 Profile: the key name [s]:'k ' cannot be written\n"},
        {u"s", u"[k", u"v", "2 Profile: the key name [s]:'[k' cannot be written\n"},
        {u"s", u";k", u"v", "2 Profile: the key name [s]:';k' cannot be written\n"},
        {u"s", u"k=j", u"v", "2 Profile: the key name [s]:'k=j' cannot be written\n"},
        {u"s", u"k ;j", u"v", "2 Profile: the key name [s]:'k ;j' cannot be written\n"},
        {u"s", u"k", u"a\r\nb",
         "2 Profile: the value of [s]:k holds a carriage return and cannot be written\n"},
    };
    for (const Case& c : kCases) {
        const HProfile profile = ProfileCreate();
        // The setter accepts these names; it is the save that refuses. The reader opens
        // afterwards, so the log holds the save's message alone.
        ProfileSetString(profile, c.section, c.key, c.value, 0);
        LogQueueReader* const reader = LogQueueOpen(0);
        TArray<char16_t> text;
        EXPECT_FALSE(ProfileSaveText(profile, &text)) << c.log;
        EXPECT_EQ(c.log, ReadLog(reader));
        LogQueueClose(reader);
        HandleClose((HHandle)profile);
    }
}

TEST(Profile, Enumerators) {
    const HProfile profile = ProfileCreate();
    // "[b]" reopens "B", so its key "m" joins "z" and "a". "A" has no keys but is still listed.
    Load(profile, u"[B]\r\nz=1\r\na=2\r\n[A]\r\n[b]\r\nm=3\r\n");
    const HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    const HProfKeyEnum keys = ProfileKeyEnumOpen(profile, u"b");
    // An unknown section gives a valid enumerator that returns null at the first call, not a null
    // handle.
    const HProfKeyEnum none = ProfileKeyEnumOpen(profile, u"C");
    // The enumerators keep the profile alive.
    HandleClose((HHandle)profile);

    std::vector<std::u16string> names;
    while (const char16_t* const name = ProfileSectionEnumNext(sections))
        names.push_back(name);
    // Order of first appearance, not alphabetical. After the last name the enumerator keeps
    // returning null.
    EXPECT_EQ((std::vector<std::u16string>{u"B", u"A"}), names);
    EXPECT_EQ(nullptr, ProfileSectionEnumNext(sections));
    names.clear();
    while (const char16_t* const name = ProfileKeyEnumNext(keys))
        names.push_back(name);
    EXPECT_EQ((std::vector<std::u16string>{u"z", u"a", u"m"}), names);
    EXPECT_EQ(nullptr, ProfileKeyEnumNext(none));
    HandleClose((HHandle)none);
    HandleClose((HHandle)keys);
    HandleClose((HHandle)sections);
}

TEST(ProfileDeathTest, Misuse) {
    const HProfile profile = ProfileCreate();
    // Each death statement runs in a child process, so this process goes on with its profile
    // intact. A null default is allowed in ProfileGetString; a null value in ProfileSetString is
    // not.
    EXPECT_DEATH(ProfileGetString(nullptr, u"s", u"k", nullptr, 0), "Assertion: profile");
    EXPECT_DEATH(ProfileGetInt(profile, nullptr, u"k", 0, 0), "Assertion: sectionStr");
    EXPECT_DEATH(ProfileGetFloat(profile, u"s", nullptr, 0, 0), "Assertion: keyStr");
    EXPECT_DEATH(ProfileSetString(profile, u"s", u"k", nullptr, 0), "Assertion: valuestr");
    EXPECT_DEATH(ProfileKeyEnumOpen(profile, nullptr), "Assertion: sectionStr");
    EXPECT_DEATH(ProfileSectionEnumNext(nullptr), "Assertion: enumerator");
    HandleClose((HHandle)profile);
}

// A save that cannot complete reports it and leaves the saved profile as it
// was, whole; the next save that can, replaces it.
TEST(Profile, FailedSaveKeepsTheOldFile) {
    const std::string file = TestGetTempDir() + "/kept.ini";
    const std::u16string path = TestWiden(file);
    const HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"S", u"k", u"old", 0);
    ASSERT_TRUE(ProfileSave(profile, path.c_str()));
    const std::string old = TestReadFile(file);

    ProfileSetString(profile, u"S", u"k", u"new", 0);
    // A second key makes the new text longer, so a file that was even partly overwritten could not
    // equal the old bytes.
    ProfileSetString(profile, u"S", u"longer", u"so the length changes", 0);
    // Makes the last step of the save, putting the new file in place of the old, report failure.
    // Everything before that step still runs.
    IExeFileSetReplaceProc([](const char16_t*, const char16_t*) { return false; });
    EXPECT_FALSE(ProfileSave(profile, path.c_str()));
    // Must be undone before the final save, which has to succeed.
    IExeFileSetReplaceProc(nullptr);
    EXPECT_EQ(old, TestReadFile(file));
    EXPECT_TRUE(TestFindReplacements(file).empty()) << "the unfinished replacement is removed";

    const HProfile again = ProfileCreate();
    EXPECT_TRUE(ProfileLoad(again, path.c_str()));
    EXPECT_EQ("[S]k=old;", Dump(again));
    HandleClose((HHandle)again);

    // The failed save left the profile in memory untouched, so the same call now writes "new" and
    // "longer".
    EXPECT_TRUE(ProfileSave(profile, path.c_str()));
    const HProfile saved = ProfileCreate();
    EXPECT_TRUE(ProfileLoad(saved, path.c_str()));
    EXPECT_EQ(Dump(profile), Dump(saved));
    HandleClose((HHandle)saved);
    HandleClose((HHandle)profile);
}
