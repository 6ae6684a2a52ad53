#include <gtest/gtest.h>

#include "base/rtl/tests/strtestutil.h"
#include "base/rtl/textfile.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void WriteBytes (const std::string& path, const std::string& bytes) {
    FILE* const file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// The decoded text as units, mark included, terminator checked and left out.
std::u16string Decode (const std::string& bytes) {
    TArray<char16_t> text;
    TextFileDecode(bytes.data(), (uint32_t)bytes.size(), &text);
    EXPECT_TRUE(text.Count() && !text.Last());
    return std::u16string(text.Data(), text.Count() - 1);
}

} // namespace

TEST(TextFile, Decode) {
    struct Case { std::string bytes; std::u16string text; };
    const Case kCases[] = {
        { "", u"\xFEFF" },
        { "-a b", u"\xFEFF-a b" },
        // UTF-8 with its own mark, which is dropped, and a broken sequence.
        { "\xEF\xBB\xBFk=\xC3\xA9", u"\xFEFFk=\xE9" },
        { "x\xE2(", u"\xFEFFx\xFFFD(" },
        { "\xF0\x9F\x98\x80", u"\xFEFF\xD83D\xDE00" },
        // UTF-16 in both byte orders; an odd last byte is no unit.
        { std::string("\xFF\xFEk\0=\0\xE9\0", 8), u"\xFEFFk=\xE9" },
        { std::string("\xFE\xFF\0k\0=\x20\xAC", 8), u"\xFEFFk=\x20AC" },
        { std::string("\xFF\xFEk\0z", 5), u"\xFEFFk" },
        { "\xFF\xFE", u"\xFEFF" },
        // A NUL stays in UTF-16 text; 8-bit text ends at it.
        { std::string("\xFF\xFE" "a\0\0\0b\0", 8), std::u16string(u"\xFEFF" u"a\0b", 4) },
        { std::string("a\0b", 3), u"\xFEFF" u"a" },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(TestShow(c.text), TestShow(Decode(c.bytes))) << TestShowBytes(c.bytes);
}

TEST(TextFile, ReadAndWrite) {
    const std::string    dir  = TestGetTempDir();
    const std::u16string path = TestWiden(dir + "/text.ini");

    // A write creates the file, a second one replaces the whole content.
    const char16_t first[] = u"\xFEFF[a]\r\nkey=long value\r\n";
    ASSERT_TRUE(TextFileWrite(path.c_str(), first, sizeof(first) - 2));
    const char16_t second[] = u"\xFEFFk=1";
    ASSERT_TRUE(TextFileWrite(path.c_str(), second, sizeof(second) - 2));
    TArray<char16_t> text;
    ASSERT_TRUE(TextFileRead(path.c_str(), &text));
    EXPECT_EQ(std::u16string(second), std::u16string(text.Data(), text.Count() - 1));
    EXPECT_EQ(0, text.Last());

    // 8-bit files arrive converted; the backslash form of the path works too.
    WriteBytes(dir + "/utf8.txt", "-fps=30 \xC3\xA9");
    std::u16string backslashed = TestWiden(dir + "\\utf8.txt");
    ASSERT_TRUE(TextFileRead(backslashed.c_str(), &text));
    EXPECT_EQ(std::u16string(u"\xFEFF-fps=30 \xE9"), std::u16string(text.Data()));

    ASSERT_TRUE(TextFileWrite(path.c_str(), nullptr, 0));
    ASSERT_TRUE(TextFileRead(path.c_str(), &text));
    EXPECT_EQ(std::u16string(u"\xFEFF"), std::u16string(text.Data()));
}

TEST(TextFile, Failures) {
    const std::string dir = TestGetTempDir();
    TArray<char16_t>  text;
    text.Add('x');
    // A missing file, a folder, a file too large: nothing read, text emptied.
    EXPECT_FALSE(TextFileRead(TestWiden(dir + "/missing.ini").c_str(), &text));
    EXPECT_EQ(0u, text.Count());
    EXPECT_FALSE(TextFileRead(TestWiden(dir).c_str(), &text));

    const std::string big = dir + "/big.bin";
    FILE* const file = fopen(big.c_str(), "wb");
    ASSERT_TRUE(file);
    ASSERT_EQ(0, fseek(file, TEXT_FILE_MAX_BYTES, SEEK_SET));
    fputc('x', file);
    fclose(file);
    EXPECT_FALSE(TextFileRead(TestWiden(big).c_str(), &text));

    // Writes into a missing folder, over a folder, onto a full device.
    EXPECT_FALSE(TextFileWrite(TestWiden(dir + "/no/such.ini").c_str(), "x", 1));
    EXPECT_FALSE(TextFileWrite(TestWiden(dir).c_str(), "x", 1));
    struct stat info;
    if (!stat("/dev/full", &info)) {
        EXPECT_FALSE(TextFileWrite(u"/dev/full", "x", 1));
    }
}
