// Key names and key commands compared as coded strings (text ids and
// parameters), and the default key map's entries.

#include "game/const/constkey.h"

#include "engine/text/text.h"

#include "base/os/osinput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Coded(const char16_t* text) {
    return std::u16string(text);
}

std::u16string Character(const char16_t* character) {
    return Coded(TextEncodeParams(8, TEXT_PARAM_LITERAL1, character, 0));
}

// The text id that a coded string starts with: its digit words, the most
// significant first, each but the last marked.
uint32_t IdOf(const std::u16string& coded) {
    uint32_t id = 0;
    for (const char16_t unit : coded) {
        id = id * TEXT_NUMBER_RADIX + ((unit & ~TEXT_CODE_MORE) - TEXT_CODE_DIGIT);
        if (!(unit & TEXT_CODE_MORE))
            break;
    }
    return id;
}

class ConstKeyTest : public testing::Test {
protected:
    void TearDown() override { TextReleaseTempBuffers(); }
};

TEST_F(ConstKeyTest, KeysThatTypeACharacterAreNamedByIt) {
    struct Case {
        uint32_t key;
        const char16_t* character;
    };
    const Case cases[] = {
        {OS_KEY_A, u"A"},     {OS_KEY_Z, u"Z"},          {OS_KEY_0, u"0"},
        {OS_KEY_0 + 9, u"9"}, {OS_KEY_APOSTROPHE, u"'"}, {OS_KEY_BACKSLASH, u"\\"},
        {OS_KEY_SLASH, u"/"}, {OS_KEY_GRAVE, u"`"},      {OS_KEY_EQUALS, u"="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Character(c.character), Coded(ConstKeyGetName(c.key))) << c.key;
}

TEST_F(ConstKeyTest, EveryKeyAndCommandHasAName) {
    // The reading of ids holds for ids of more than one digit word.
    EXPECT_EQ(TEXTSTRS - 1, IdOf(Coded(TextEncode(TEXTSTRS - 1))));
    EXPECT_EQ(8u, IdOf(Character(u"A")));
    for (uint32_t key = 0; key < CONST_KEY_CODES; ++key) {
        const std::u16string name = Coded(ConstKeyGetName(key));
        // A character's coded string names text 8; any other names a text of
        // the tables, never the empty text.
        EXPECT_NE(TEXTSTRS, IdOf(name)) << key;
        EXPECT_TRUE(TextValidateCoded(name.c_str())) << key;
    }
    for (uint32_t key = CONST_KEY_FIRST; key < CONST_KEY_TERM; ++key) {
        EXPECT_NE(TEXTSTRS, IdOf(Coded(ConstKeyGetName(key)))) << key;
        EXPECT_NE(TEXTSTRS, IdOf(Coded(ConstKeyGetCommandName(key)))) << key;
    }
}

TEST_F(ConstKeyTest, OtherKeysAreNamedByTheirTextAndNumber) {
    // F4 is the fourth of the function keys' shared text.
    const std::u16string f1 = Coded(ConstKeyGetName(OS_KEY_F1));
    const std::u16string f4 = Coded(ConstKeyGetName(OS_KEY_F4));
    const uint32_t functionText = IdOf(f1);
    EXPECT_EQ(Coded(TextEncodeParams(functionText, TEXT_PARAM_NUMBER1, 4, 0)), f4);
    EXPECT_EQ(Coded(TextEncodeParams(functionText, TEXT_PARAM_NUMBER1, 1, 0)), f1);
    EXPECT_EQ(Coded(TextEncodeParams(functionText, TEXT_PARAM_NUMBER1, 12, 0)),
              Coded(ConstKeyGetName(OS_KEY_F12)));
    // The pad's digits count from 0 and are not the digit keys' characters;
    // the mouse buttons from 1.
    const uint32_t padText = IdOf(Coded(ConstKeyGetName(OS_KEY_PAD_0)));
    EXPECT_EQ(Coded(TextEncodeParams(padText, TEXT_PARAM_NUMBER1, 0, 0)),
              Coded(ConstKeyGetName(OS_KEY_PAD_0)));
    EXPECT_EQ(Coded(TextEncodeParams(padText, TEXT_PARAM_NUMBER1, 9, 0)),
              Coded(ConstKeyGetName(OS_KEY_PAD_0 + 9)));
    const uint32_t mouseText = IdOf(Coded(ConstKeyGetName(107)));
    EXPECT_EQ(Coded(TextEncodeParams(mouseText, TEXT_PARAM_NUMBER1, 5, 0)), Coded(ConstKeyGetName(111)));
    // Keys without a character have a text of their own, without a number.
    const uint32_t alone[] = {OS_KEY_ALT,    OS_KEY_SPACE,   OS_KEY_RETURN,
                              OS_KEY_ESCAPE, OS_KEY_PAD_ADD, OS_KEY_OTHER};
    for (const uint32_t key : alone) {
        const std::u16string name = Coded(ConstKeyGetName(key));
        EXPECT_EQ(Coded(TextEncode(IdOf(name))), name) << key;
        EXPECT_NE(Character(u" "), name) << key;
    }
    EXPECT_NE(Coded(ConstKeyGetName(OS_KEY_ALT)), Coded(ConstKeyGetName(OS_KEY_SHIFT)));
}

TEST_F(ConstKeyTest, NumberedCommandGroupsCarryTheirNumberAndGroup) {
    struct Run {
        uint32_t first;
        uint32_t last;
        uint32_t firstNumber;
        uint32_t group;
    };
    const Run runs[] = {
        {129, 132, 1, 0}, {150, 157, 1, 0}, {164, 171, 1, 0}, {180, 181, 1, 0},
        {198, 201, 9, 0}, {229, 236, 1, 1}, {237, 244, 1, 2}, {245, 252, 1, 3},
        {262, 269, 1, 4}, {270, 277, 1, 5}, {278, 285, 1, 6}, {286, 293, 1, 7},
    };
    uint32_t numbered = 0;
    for (const Run& run : runs) {
        const uint32_t display = IdOf(Coded(ConstKeyGetName(run.first)));
        const uint32_t command = IdOf(Coded(ConstKeyGetCommandName(run.first)));
        for (uint32_t key = run.first; key <= run.last; ++key, ++numbered) {
            const uint32_t number = run.firstNumber + key - run.first;
            const std::u16string name = run.group
                                            ? Coded(TextEncodeParams(display, TEXT_PARAM_NUMBER1, number,
                                                                     TEXT_PARAM_NUMBER2, run.group, 0))
                                            : Coded(TextEncodeParams(display, TEXT_PARAM_NUMBER1, number, 0));
            EXPECT_EQ(name, Coded(ConstKeyGetName(key))) << key;
            const std::u16string commandName =
                run.group ? Coded(TextEncodeParams(command, TEXT_PARAM_NUMBER1, number, TEXT_PARAM_NUMBER2,
                                                   run.group, 0))
                          : Coded(TextEncodeParams(command, TEXT_PARAM_NUMBER1, number, 0));
            EXPECT_EQ(commandName, Coded(ConstKeyGetCommandName(key))) << key;
        }
    }
    // Party members 9-12 continue the numbering of 1-8 under the same text.
    EXPECT_EQ(IdOf(Coded(ConstKeyGetName(164))), IdOf(Coded(ConstKeyGetName(198))));
    EXPECT_EQ(82u, numbered);
    // The commands between the groups stand alone, each with texts of its own.
    for (const uint32_t key : {128u, 133u, 228u, 253u, 261u, 294u, 297u}) {
        EXPECT_EQ(Coded(TextEncode(IdOf(Coded(ConstKeyGetName(key))))), Coded(ConstKeyGetName(key))) << key;
        EXPECT_NE(Coded(ConstKeyGetName(key)), Coded(ConstKeyGetCommandName(key))) << key;
    }
}

TEST_F(ConstKeyTest, TheDefaultMapBindsKeysToCommandsOrToThemselves) {
    const uint32_t* const keys = ConstKeyGetDefaultMap();
    uint32_t commands = 0;
    for (uint32_t key = 0; key < CONST_KEY_CODES; ++key) {
        const uint32_t entry = keys[key];
        if (entry >= CONST_KEY_FIRST) {
            EXPECT_LT(entry, CONST_KEY_TERM) << key;
            ++commands;
        } else {
            EXPECT_TRUE(entry == key || entry == OS_KEY_OTHER) << key << " " << entry;
        }
    }
    EXPECT_GT(commands, 0u);
    // The codes that no key produces are unbound, as is the key for every
    // other key.
    for (const uint32_t unused : {44u, 47u, 58u, 64u, 107u, 109u, (uint32_t)OS_KEY_OTHER})
        EXPECT_EQ((uint32_t)OS_KEY_OTHER, keys[unused]) << unused;
}

TEST_F(ConstKeyTest, KeysOutsideTheTablesAreFatal) {
    EXPECT_DEATH(ConstKeyGetCommandName(CONST_KEY_FIRST - 1), "Assertion: key >= CONST_KEY_FIRST");
    EXPECT_DEATH(ConstKeyGetCommandName(CONST_KEY_TERM), "Assertion: key < CONST_KEY_TERM");
    EXPECT_DEATH(ConstKeyGetName(CONST_KEY_TERM), "Assertion: key < CONST_KEY_TERM");
    EXPECT_DEATH(ConstKeyGetName(CONST_KEY_CODES), "Assertion: key < CONST_KEY_CODES");
}

} // namespace
