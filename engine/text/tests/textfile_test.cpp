// String files: what the writer stores reads back, enciphered strings only
// under their own key, and every damaged file is refused before use.

#include "engine/text/textfile.h"

#include "base/rtl/core/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks string files on bytes in memory. Write turns a list of texts into file bytes,
// TextFileParse opens a view on them, and Stored and Deciphered read one id back, the first as it
// is stored, the second after running the cipher over a copy. The last test damages one
// well-formed file in a table of ways and checks each refusal. The helpers use non-fatal checks,
// so a failed write or lookup is reported and the test goes on.
std::vector<uint8_t> Write(uint32_t firstId, const std::vector<const char16_t*>& texts,
                           const std::vector<uint8_t>& bits = {},
                           const char16_t* key = TEXT_STRING_KEY_DEFAULT) {
    // The mark bits are indexed by the text id itself, not by its distance from firstId, so two
    // bytes cover ids 0 to 15. Without bits the source gets a null array with a count of 0.
    const TextFileSource source = {firstId,
                                   (uint32_t)texts.size(),
                                   texts.data(),
                                   bits.empty() ? nullptr : bits.data(),
                                   (uint32_t)bits.size() * 8,
                                   key};
    TArray<uint8_t> out;
    EXPECT_TRUE(TextFileWrite(source, &out));
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The stored units of an id as text; "<none>" when it has none.
std::u16string Stored(const TextFileView& view, uint32_t id) {
    const uint8_t* bytes = nullptr;
    uint32_t units = 0;
    if (!TextFileGetString(view, id, &bytes, &units))
        return u"<none>";
    std::u16string text;
    // Units are loaded byte by byte as little-endian pairs, so the result depends neither on the
    // host's byte order nor on the alignment of the text.
    for (uint32_t i = 0; i < units; ++i)
        text.push_back((char16_t)ByteLoadLe16(bytes + 2 * i));
    return text;
}

std::u16string Deciphered(const TextFileView& view, uint32_t id, const char16_t key[]) {
    const uint8_t* bytes = nullptr;
    uint32_t units = 0;
    EXPECT_TRUE(TextFileGetString(view, id, &bytes, &units));
    // TextFileCipherString works in place, so it gets a copy; the view's own bytes are const and
    // stay enciphered for later checks.
    std::vector<uint8_t> copy(bytes, bytes + units * 2);
    TextFileCipherString(key, id, copy.data(), (uint32_t)copy.size());
    std::u16string text;
    for (uint32_t i = 0; i < units; ++i)
        text.push_back((char16_t)ByteLoadLe16(copy.data() + 2 * i));
    return text;
}

} // namespace

TEST(TextFile, WhatIsWrittenReadsBack) {
    // The null and the empty text both take no units, yet have to read back differently: no string
    // against a string of length 0. The fourth text takes nine units: four for the placeholder,
    // one each for the space and the next two characters, and a surrogate pair for the last.
    const std::vector<const char16_t*> texts = {u"zero", nullptr, u"", u"{n1} \u00e9\u4e2d\U0001F600",
                                                u"last"};
    const std::vector<uint8_t> file = Write(2048, texts);
    // Header, five entries, 4 + 0 + 9 + 4 units of text.
    EXPECT_EQ(TEXT_FILE_HEADER_BYTES + 5 * TEXT_FILE_ENTRY_BYTES + 17 * 2, file.size());
    // Little-endian words after the magic: version 1, first id 0x0800 = 2048, count 5, and 0x11 =
    // 17 text units.
    EXPECT_EQ(
        0, memcmp(file.data(), "KSTF\x01\x00\x00\x00\x00\x08\x00\x00\x05\x00\x00\x00\x11\x00\x00\x00", 20));
    TextFileView view;
    const char* reason = nullptr;
    ASSERT_TRUE(TextFileParse(file.data(), file.size(), &view, &reason)) << reason;
    EXPECT_EQ(2048u, view.firstId);
    EXPECT_EQ(5u, view.count);
    EXPECT_EQ(u"zero", Stored(view, 2048));
    EXPECT_EQ(u"<none>", Stored(view, 2049));
    EXPECT_EQ(u"", Stored(view, 2050));
    EXPECT_EQ(u"{n1} \u00e9\u4e2d\U0001F600", Stored(view, 2051));
    EXPECT_EQ(u"last", Stored(view, 2052));
    // Both edges of the range 2048 to 2052, then the largest id. An index taken as id - firstId
    // wraps to 0xFFFFFFFF for 2047, so it has to be compared with the count as unsigned.
    EXPECT_EQ(u"<none>", Stored(view, 2047));
    EXPECT_EQ(u"<none>", Stored(view, 2053));
    EXPECT_EQ(u"<none>", Stored(view, 0xFFFFFFFF));

    // A file without strings is valid, and its first id has no string either, because the count
    // and not firstId decides what exists.
    const std::vector<uint8_t> empty = Write(0, {});
    ASSERT_TRUE(TextFileParse(empty.data(), empty.size(), &view, &reason)) << reason;
    EXPECT_EQ(0u, view.count);
    EXPECT_EQ(u"<none>", Stored(view, 0));
}

TEST(TextFile, MarkedStringsAreStoredEncipheredUnderTheirOwnKey) {
    // Ids 9 and 10 are marked: bits 1 and 2 of byte 1.
    const std::vector<uint8_t> bits = {0x00, 0x06};
    const std::vector<const char16_t*> texts = {u"plain", u"secret", u"secret"};
    const std::vector<uint8_t> file = Write(8, texts, bits, u"key one");
    TextFileView view;
    const char* reason = nullptr;
    ASSERT_TRUE(TextFileParse(file.data(), file.size(), &view, &reason)) << reason;
    EXPECT_EQ(u"plain", Stored(view, 8));
    EXPECT_NE(u"secret", Stored(view, 9));
    // Each id has a key of its own: the same text is stored differently.
    EXPECT_NE(Stored(view, 9), Stored(view, 10));
    EXPECT_EQ(u"secret", Deciphered(view, 9, u"key one"));
    EXPECT_EQ(u"secret", Deciphered(view, 10, u"key one"));
    // The wrong key still gives six units, only different ones: the lookup succeeds and the
    // mismatch shows in the text alone.
    EXPECT_NE(u"secret", Deciphered(view, 9, u"key two"));

    EXPECT_TRUE(TextFileIsMarked(bits.data(), 16, 9));
    EXPECT_FALSE(TextFileIsMarked(bits.data(), 16, 8));
    // A count of 10 covers ids 0 to 9, so id 10 reads as unmarked although its bit is set in the
    // byte.
    EXPECT_FALSE(TextFileIsMarked(bits.data(), 10, 10)) << "past the array's count";
    EXPECT_FALSE(TextFileIsMarked(nullptr, 0, 9));
}

TEST(TextFile, TheWriterRefusesWhatTheLayoutCannotHold) {
    TArray<uint8_t> out;
    std::vector<const char16_t*> many(TEXT_FILE_MAX_STRINGS + 1, nullptr);
    TextFileSource source = {0, (uint32_t)many.size(), many.data(), nullptr, 0, nullptr};
    EXPECT_FALSE(TextFileWrite(source, &out));
    // Back to a single string, so that only the id limit can cause the second refusal.
    source.count = 1;
    source.firstId = TEXT_FILE_MAX_ID;
    EXPECT_FALSE(TextFileWrite(source, &out));
}

// Every damaged file is refused with its reason, and the view is left empty.
TEST(TextFile, DamagedFilesAreRefused) {
    // Five units of text make 20 + 3 * 8 + 10 = 54 bytes. The entries hold offset and length: 0
    // and 2 for "ab", both 0 for the null text, 2 and 3 for "cde".
    const std::vector<uint8_t> good = Write(1024, {u"ab", nullptr, u"cde"});
    // Offsets: header fields at 8 (first id), 12 (count), 16 (text units);
    // entries from 20, 8 bytes each; text from 44.
    struct Case {
        const char* title;
        long cut;   // bytes kept; -1 keeps all
        long patch; // offset of a 32-bit word to replace; -1 none
        uint32_t value;
        size_t extra; // bytes added at the end
        const char* reason;
    };
    // The reasons also fix the order of the checks: a count beyond the limit is reported as such,
    // not as truncation. Patching word 40 to 4 makes "cde" end at 2 + 4 = 6, past the 5 units.
    // Patching word 36 to 0xFFFFFFFE makes offset plus length wrap to 1, which a 32-bit sum would
    // accept.
    static const Case kCases[] = {
        {"empty", 0, -1, 0, 0, "shorter than its header"},
        {"half a header", 10, -1, 0, 0, "shorter than its header"},
        {"bad magic", -1, 0, 0x5854534B, 0, "not a string file"},
        {"version 2", -1, 4, 2, 0, "an unknown version"},
        {"reserved bits", -1, 4, 0x00010001, 0, "an unknown version"},
        {"too many strings", -1, 12, TEXT_FILE_MAX_STRINGS + 1, 0, "ids beyond the limits"},
        {"a count near 2^32", -1, 12, 0xFFFFFFFF, 0, "ids beyond the limits"},
        {"ids past 2^31", -1, 8, 0x7FFFFFFF, 0, "ids beyond the limits"},
        {"truncated entries", 30, -1, 0, 0, "truncated"},
        {"truncated text", 50, -1, 0, 0, "truncated"},
        {"more strings than entries", -1, 12, 4, 0, "truncated"},
        {"text units near 2^32", -1, 16, 0xFFFFFFFF, 0, "truncated"},
        {"fewer text units", -1, 16, 4, 0, "longer than its strings"},
        {"trailing bytes", -1, -1, 0, 2, "longer than its strings"},
        {"an offset past the text", -1, 20, 6, 0, "a string outside its text"},
        {"a length past the text", -1, 40, 4, 0, "a string outside its text"},
        {"offset and length wrap 32 bits", -1, 36, 0xFFFFFFFE, 0, "a string outside its text"},
        {"no string with an offset", -1, 28, 1, 0, "a string outside its text"},
    };
    for (const Case& c : kCases) {
        // Each case starts from the good file, so damage never adds up. The cases that patch keep
        // the full length, which leaves room for the four bytes written.
        std::vector<uint8_t> file = good;
        if (c.cut >= 0)
            file.resize((size_t)c.cut);
        if (c.patch >= 0)
            ByteStoreLe32(file.data() + c.patch, c.value);
        file.resize(file.size() + c.extra, 0);
        // An exact copy, so the sanitizer sees any read past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size() + 1]);
        memcpy(exact.get(), file.data(), file.size());
        // Filled with sevens, so that a view cleared by the refusal can be told from one left
        // untouched.
        TextFileView view = {7, 7, nullptr, nullptr, 7};
        const char* reason = nullptr;
        // The empty file is passed as null with size 0, so the length has to be checked before any
        // byte is read.
        EXPECT_FALSE(TextFileParse(file.empty() ? nullptr : exact.get(), file.size(), &view, &reason))
            << c.title;
        EXPECT_STREQ(c.reason, reason) << c.title;
        EXPECT_EQ(0u, view.count) << c.title;
        EXPECT_EQ(nullptr, view.entries) << c.title;
    }
    TextFileView view;
    const char* reason = nullptr;
    // The undamaged file still parses, which ties the refusals above to the damage and not to the
    // base file.
    EXPECT_TRUE(TextFileParse(good.data(), good.size(), &view, &reason)) << reason;
}
