// Token tables: fixed vocabularies of words with ids, looked up without
// regard to the case of A-Z, whole or at the start of a longer text.
//
//     static const TokenDef s_tokens[] = { { u"if", TOKEN_IF }, { u"else", TOKEN_ELSE } };
//     CTokenTable table;
//     table.Init(arrsize(s_tokens), s_tokens);
//     int id;
//     if (table.FindPrefix(&text, &id)) ...   // text now points past the word
//
// Words are hashed on their first HashLength() units, the length of the
// shortest word, so a prefix lookup hashes once whatever follows the word.
// Where several words start a text, the first in probe order wins, which is
// not necessarily the longest: vocabularies with words that begin other
// words should be looked up whole. The words' texts are not copied.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

struct TokenDef {
    const char16_t* text;
    int32_t id;
};

class CTokenTable {
public:
    // Builds the table from count (non-zero) words of at least one unit.
    void Init(uint32_t count, const TokenDef tokens[]);

    // True and the word's id when text is a word of the table; else false and -1.
    bool Find(const char16_t text[], int32_t* id) const;
    // True, the id and *text advanced past the word when the text starts with
    // a word; else false, -1 and *text unchanged.
    bool FindPrefix(const char16_t** text, int32_t* id) const;
    // The text of a word with this id, or null.
    const char16_t* FindText(int32_t id) const;

    uint32_t HashLength() const { return m_hashLength; }

private:
    struct WordSlot {
        const char16_t* text;
        int32_t id;
        uint32_t hash;
        uint32_t length;
    };
    struct IdSlot {
        const char16_t* text;
        int32_t id;
    };

    // The word slot that matches, probing from the hash of text's start;
    // whole: the word is all of text, else its start.
    const WordSlot* Probe(const char16_t text[], bool whole) const;

    uint32_t m_hashLength = 0;
    uint32_t m_slotMask = 0;
    TFixedArray<WordSlot> m_wordSlots;
    TFixedArray<IdSlot> m_idSlots;
};
