// The text tables: every language with files has its own file ids, and the
// enciphered-string array marks exactly the strings the game data names.

#include "game/const/consttext.h"

#include "base/rtl/file.h"

#include <gtest/gtest.h>

#include <set>

TEST(ConstText, EveryFileOfEveryLanguageHasItsOwnId) {
    std::set<uint32_t> seen;
    for (unsigned slot = 0; slot < CONST_TEXT_LANGUAGE_SLOTS; ++slot) {
        const char16_t* const* const paths = ConstTextGetFileIds(slot);
        ASSERT_NE(nullptr, paths);
        const bool hasFiles = slot <= 10 || slot == 17;
        EXPECT_EQ(hasFiles, ConstTextHasFiles(slot)) << slot;
        for (unsigned file = 0; file < CONST_TEXT_FILES_PER_LANGUAGE; ++file) {
            const uint32_t fileId = ConstTextGetFileId(slot, file);
            EXPECT_EQ(fileId, ExtractArchiveFileId(paths[file], nullptr)) << slot << " " << file;
            if (!hasFiles) {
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
        if ((bits[id / 8] >> id % 8) & 1)
            marked.insert(id);
    }
    EXPECT_EQ(std::set<uint32_t>{CONST_TEXT_KEY_CHECK_ID}, marked);
}

TEST(ConstText, SlotsAndFilesOutsideTheTablesAreFatal) {
    EXPECT_DEATH(ConstTextGetFileIds(CONST_TEXT_LANGUAGE_SLOTS),
                 "Assertion: slot < CONST_TEXT_LANGUAGE_SLOTS");
    EXPECT_DEATH(ConstTextGetFileId(0, CONST_TEXT_FILES_PER_LANGUAGE),
                 "Assertion: file < CONST_TEXT_FILES_PER_LANGUAGE");
}
