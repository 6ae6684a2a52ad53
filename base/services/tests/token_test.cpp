/*
 * Checks token tables through their public calls: whole lookup, prefix lookup, the way back from
 * id to text, and the assertions on bad input. Init has to run before a lookup, and since a table
 * keeps pointers to its words, the word storage must outlive the lookups.
 */
#include <gtest/gtest.h>

#include "base/services/token.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

enum : int32_t { TOK_IF = 10, TOK_ELSE = 11, TOK_ELSEIF = 12, TOK_WHILE = 42 };

const TokenDef s_tokens[] = {
    {u"IF", TOK_IF},
    {u"ELSE", TOK_ELSE},
    {u"while", TOK_WHILE},
};

} // namespace

TEST(TokenTable, Find) {
    CTokenTable table;
    table.Init(3, s_tokens);
    // The shortest word, "IF", has 2 units.
    EXPECT_EQ(2u, table.HashLength());

    struct Case {
        const char16_t* text;
        bool found;
        int32_t id;
    };
    const Case kCases[] = {
        {u"if", true, TOK_IF}, {u"Else", true, TOK_ELSE}, {u"WHILE", true, TOK_WHILE},
        {u"els", false, -1},   {u"elsewhere", false, -1}, {u"i", false, -1},
        {u"", false, -1},      {u"ifx", false, -1},
    };
    for (const Case& c : kCases) {
        // 7 is neither an id of the table nor -1, so a lookup that leaves id unwritten shows up.
        int32_t id = 7;
        EXPECT_EQ(c.found, table.Find(c.text, &id));
        EXPECT_EQ(c.id, id);
    }
    EXPECT_EQ(std::u16string(u"ELSE"), table.FindText(TOK_ELSE));
    // With 8 slots, id 42 starts at slot 2, finds 10 and 11 in slots 2 and 3 and lands in 4. Id 13
    // starts at slot 5, which is free, so the search ends there.
    EXPECT_EQ(nullptr, table.FindText(13));
}

TEST(TokenTable, FindPrefix) {
    CTokenTable table;
    table.Init(3, s_tokens);
    struct Case {
        const char16_t* text;
        bool found;
        int32_t id;
        unsigned advance;
    };
    const Case kCases[] = {
        {u"elsewhere", true, TOK_ELSE, 4}, {u"If(x)", true, TOK_IF, 2}, {u"whil", false, -1, 0},
        {u"while", true, TOK_WHILE, 5},    {u"x if", false, -1, 0},     {u"", false, -1, 0},
    };
    for (const Case& c : kCases) {
        const char16_t* text = c.text;
        int32_t id = 7;
        EXPECT_EQ(c.found, table.FindPrefix(&text, &id));
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(c.advance, (unsigned)(text - c.text));
    }
}

TEST(TokenTable, ManyWordsAndIds) {
    // Enough words that probes run across collisions and wrap the slots.
    std::vector<std::u16string> words;
    for (int i = 0; i < 300; ++i)
        words.push_back(u"w" + std::u16string(1, (char16_t)('a' + i % 26)) +
                        std::u16string(1, (char16_t)('0' + i / 26)));
    std::vector<TokenDef> defs;
    // The pointers are taken only once words is complete, as its growth could move the strings.
    // With 1024 slots every id starts at slot 120, which makes one run of 300.
    for (size_t i = 0; i < words.size(); ++i)
        defs.push_back({words[i].c_str(), (int32_t)(i * 1024) - 5000});
    CTokenTable table;
    table.Init((uint32_t)defs.size(), defs.data());
    for (const TokenDef& def : defs) {
        int32_t id = 0;
        EXPECT_TRUE(table.Find(def.text, &id));
        EXPECT_EQ(def.id, id);
        // Compares pointers, not characters: the table hands back the very text it was given.
        EXPECT_EQ(def.text, table.FindText(def.id));
    }
}

TEST(TokenTableDeathTest, Misuse) {
    CTokenTable table;
    EXPECT_DEATH(table.Init(0, s_tokens), "Assertion: count");
    const TokenDef empty[] = {{u"if", 1}, {u"", 2}};
    EXPECT_DEATH(table.Init(2, empty), "Assertion: m_hashLength");
}
