// The text tables: every language with files has its own file ids, the
// enciphered-string array marks exactly the strings the game data names,
// the embedded texts follow the system's language where its code page shows
// it, and every chapter has its texts.

#include "game/const/constint.h"
#include "game/const/constskill.h"
#include "game/const/consttext.h"

#include "base/os/ossysteminfo.h"
#include "base/rtl/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

// Checks the text tables from four sides: file ids per language slot, the bit array of enciphered
// strings, the embedded texts with their choice of language, and the chapter texts. Uniqueness is
// tested by inserting into one set across a whole table, so a clash between two languages or two
// chapters is found too. The language choice is tested as a plain function of code page class and
// language, and once more through the LC_ALL variable of the process, which that test puts back
// afterwards.
TEST(ConstText, EveryFileOfEveryLanguageHasItsOwnId) {
    std::set<uint32_t> seen;
    for (unsigned slot = 0; slot < CONST_TEXT_LANGUAGE_SLOTS; ++slot) {
        const char16_t* const* const paths = ConstTextGetFileIds(slot);
        ASSERT_NE(nullptr, paths);
        // Slots 0 to 10 and slot 17 make the twelve languages counted at the end.
        const bool hasFiles = slot <= 10 || slot == 17;
        EXPECT_EQ(hasFiles, ConstTextHasFiles(slot)) << slot;
        for (unsigned file = 0; file < CONST_TEXT_FILES_PER_LANGUAGE; ++file) {
            const uint32_t fileId = ConstTextGetFileId(slot, file);
            // The id is held in two forms, as a number and as a path that encodes it, and both
            // must agree.
            EXPECT_EQ(fileId, ExtractArchiveFileId(paths[file], nullptr)) << slot << " " << file;
            if (!hasFiles) {
                // A slot without files still has a path array, filled with empty strings, so
                // callers get no null pointer but an id of 0. Skipping the set matters, because
                // the second 0 would count as a duplicate.
                EXPECT_EQ(0u, fileId);
                EXPECT_EQ(u'\0', paths[file][0]);
                continue;
            }
            EXPECT_TRUE(seen.insert(fileId).second) << fileId;
        }
    }
    EXPECT_EQ(12u * CONST_TEXT_FILES_PER_LANGUAGE, seen.size());
}

TEST(ConstText, OnlyTheKeyCheckStringIsEnciphered) {
    const uint8_t* const bits = ConstTextGetStringData();
    ASSERT_NE(nullptr, bits);
    std::set<uint32_t> marked;
    for (uint32_t id = 0; id < CONST_TEXT_STRING_COUNT; ++id) {
        // One bit per string, lowest bit first: id 13 is bit 5 of byte 1. The remainder binds
        // tighter than the shift, so no parentheses are needed around id % 8.
        if ((bits[id / 8] >> id % 8) & 1)
            marked.insert(id);
    }
    // Comparing whole sets catches a missing mark as well as a stray one, and a failure prints the
    // ids.
    EXPECT_EQ(std::set<uint32_t>{CONST_TEXT_KEY_CHECK_ID}, marked);
}

TEST(ConstText, SlotsAndFilesOutsideTheTablesAreFatal) {
    // Each call uses the first index past its table. The death test runs it in a child process, so
    // the abort does not end the test run.
    EXPECT_DEATH(ConstTextGetFileIds(CONST_TEXT_LANGUAGE_SLOTS),
                 "Assertion: slot < CONST_TEXT_LANGUAGE_SLOTS");
    EXPECT_DEATH(ConstTextGetFileId(0, CONST_TEXT_FILES_PER_LANGUAGE),
                 "Assertion: file < CONST_TEXT_FILES_PER_LANGUAGE");
}

// Embedded texts ---------------------------------------------------------------

TEST(ConstTextEmb, TheLanguageIsTheUsersWhereTheCodePageShowsIt) {
    struct Case {
        unsigned codePageClass;
        unsigned language;
        unsigned expected;
    };
    // A language is kept only with a code page class that can show it, and everything else becomes
    // English. The Chinese scripts do not stand in for each other, and Polish passes on the
    // Central European page but not on the Western one.
    const Case cases[] = {
        // A Western code page shows no Korean: English.
        {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_KOREAN, OS_LANGUAGE_ENGLISH},
        {OS_CODE_PAGE_CLASS_KOREAN, OS_LANGUAGE_KOREAN, OS_LANGUAGE_KOREAN},
        {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_FRENCH, OS_LANGUAGE_FRENCH},
        {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_GERMAN, OS_LANGUAGE_GERMAN},
        {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_ITALIAN, OS_LANGUAGE_ITALIAN},
        {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_SPANISH, OS_LANGUAGE_SPANISH},
        {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_POLISH, OS_LANGUAGE_ENGLISH},
        {OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGE_ENGLISH, OS_LANGUAGE_ENGLISH},
        {OS_CODE_PAGE_CLASS_CHINESE_TRADITIONAL, OS_LANGUAGE_CHINESE_TRADITIONAL,
         OS_LANGUAGE_CHINESE_TRADITIONAL},
        {OS_CODE_PAGE_CLASS_CHINESE_TRADITIONAL, OS_LANGUAGE_CHINESE_SIMPLIFIED, OS_LANGUAGE_ENGLISH},
        {OS_CODE_PAGE_CLASS_CHINESE_SIMPLIFIED, OS_LANGUAGE_CHINESE_SIMPLIFIED,
         OS_LANGUAGE_CHINESE_SIMPLIFIED},
        {OS_CODE_PAGE_CLASS_JAPANESE, OS_LANGUAGE_JAPANESE, OS_LANGUAGE_JAPANESE},
        {OS_CODE_PAGE_CLASS_JAPANESE, OS_LANGUAGE_KOREAN, OS_LANGUAGE_ENGLISH},
        {OS_CODE_PAGE_CLASS_CENTRAL_EUROPEAN, OS_LANGUAGE_POLISH, OS_LANGUAGE_POLISH},
        {OS_CODE_PAGE_CLASS_CENTRAL_EUROPEAN, OS_LANGUAGE_RUSSIAN, OS_LANGUAGE_ENGLISH},
        {OS_CODE_PAGE_CLASS_CYRILLIC, OS_LANGUAGE_RUSSIAN, OS_LANGUAGE_RUSSIAN},
        {OS_CODE_PAGE_CLASS_OTHER, OS_LANGUAGE_FRENCH, OS_LANGUAGE_ENGLISH},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, IConstTextEmbLanguage(c.codePageClass, c.language))
            << c.codePageClass << " " << c.language;
}

TEST(ConstTextEmb, EveryRecordHasItsIdAndAnEnglishText) {
    for (uint32_t id = 0; id < TEXTEMBS; ++id) {
        const ConstTextEmb& record = *IConstTextEmbGetRecord(id);
        EXPECT_EQ(id, record.id);
        // This one is an ASSERT because the next line reads through the pointer.
        ASSERT_NE(nullptr, record.text[0]) << id;
        EXPECT_NE('\0', record.text[0][0]) << id;
    }
    const std::map<uint32_t, std::string> stated = {
        {0, "Kestrune is currently installed at this location:"},
        {13, "OK"},
        {17, "Downloading %u.%uMB (%uKB/sec)"},
        {35, "C:\\Program Files"},
        {42, "&Send report to Quillbex"},
        {51, "Sho&w details >>"},
        {71, "&View results"},
    };
    for (const auto& [id, text] : stated)
        EXPECT_EQ(text, IConstTextEmbGetRecord(id)->text[0]) << id;
    // The long messages we worded open with their stated headings.
    const std::map<uint32_t, std::string> headings = {{8, "Unable To Connect"},
                                                      {9, "Unable To Install"},
                                                      {10, "Unable To Open Archive File"},
                                                      {11, "Already Running"}};
    // A result of 0 means the heading opens the text; a heading found later, or not at all, fails.
    for (const auto& [id, heading] : headings)
        EXPECT_EQ(0u, std::string(IConstTextEmbGetRecord(id)->text[0]).find(heading)) << id;
    // The heading check alone would not notice if record 10 lost its %S placeholder.
    EXPECT_NE(std::string::npos, std::string(IConstTextEmbGetRecord(10)->text[0]).find("%S"));
}

TEST(ConstTextEmb, AnUntranslatedLanguageShowsEnglish) {
    const char* const saved = getenv("LC_ALL");
    // The value is copied before setenv runs, since changing the environment may invalidate the
    // pointer getenv returned. Afterwards that pointer only tells whether the variable was set.
    const std::string previous = saved ? saved : "";
    for (const char* locale : {"ko_KR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        EXPECT_STREQ("Do you want to continue?", ConstTextEmbGet(56)) << locale;
    }
    // An unset variable and an empty one are different states, so the variable is removed again if
    // it was absent before.
    if (saved)
        setenv("LC_ALL", previous.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// Chapters ------------------------------------------------------------------------

TEST(ConstText, EveryChapterHasThreeTextsOfItsOwn) {
    std::set<uint32_t> seen;
    for (uint32_t chapter = 0; chapter < CHAPTERS; ++chapter) {
        // All three texts go into the one set, so a chapter's name may not reappear as another
        // chapter's second or third text either.
        for (const uint32_t text :
             {ConstChapterGetName(chapter), ConstChapterGetText2(chapter), ConstChapterGetText3(chapter)}) {
            EXPECT_LT(text, CONST_TEXT_STRING_COUNT) << chapter;
            EXPECT_TRUE(seen.insert(text).second) << chapter;
        }
    }
}
