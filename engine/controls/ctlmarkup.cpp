// The mark-up reader. Every read goes through Peek/At, which check the
// position against the text's length: texts come from other players and
// from the server, and a tag may be cut off anywhere.

#include "engine/controls/ctlmarkup.h"

#include "base/os/core/err.h"

namespace {

// Splits a mark-up text into tokens, one per call. CtlMarkupNext looks at the character under the
// reader's position and passes the work to ReadTag or ReadText. ReadTag works on a Cursor and
// moves the reader only once the whole tag is accepted, so a refused tag is read again as text
// from the same '<'. Quoting is the state that outlasts a call: ReadQuote sets it in the reader
// and later calls use it up. Tokens hold positions in the source, not copies, and CtlMarkupBegin
// must run before the first read.
constexpr char16_t CHAR_LINE_FEED = u'\n';
// A quote tag read: it yields no token of its own.
constexpr uint32_t TOKEN_QUOTE = 0xFFFFFFFF;

// The table's size comes from CTL_MARKUP_NAMED_COLORS, so adding or removing a row means changing
// that constant too. A constant larger than the rows would leave null names, which
// CtlMarkupFindNamedColor would read through.
struct NamedColor {
    const char16_t* name;
    uint32_t color;
};

// Readable on the dark panels of the interface; the item colours run from
// the plainest item to the rarest.
constexpr NamedColor NAMED_COLORS[CTL_MARKUP_NAMED_COLORS] = {
    {u"@CineName", 0xFFFFD98A},    {u"@ItemBasic", 0xFFFFFFFF},    {u"@ItemCommon", 0xFFC8C8C8},
    {u"@ItemEnhance", 0xFF8CC8FF}, {u"@ItemUncommon", 0xFFB48CFF}, {u"@ItemRare", 0xFFFFD24A},
    {u"@ItemUnique", 0xFF4AE07A},  {u"@ItemCustom", 0xFF3CC8B4},   {u"@ItemDye", 0xFFE8A0D0},
    {u"@ItemSkill", 0xFF96E6FF},   {u"@ItemAssigned", 0xFFA0A0A0}, {u"@ItemRequired", 0xFFFF5A5A},
    {u"@Label", 0xFFFFEAB8},       {u"@Quest", 0xFF64DC64},        {u"@Warning", 0xFFFF6450},
};

char16_t LowerAscii(char16_t ch) {
    return (ch >= u'A' && ch <= u'Z') ? (char16_t)(ch - u'A' + u'a') : ch;
}

bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

// The bounded cursor of one tag.
struct Cursor {
    const char16_t* text;
    uint32_t end; // the text's length
    uint32_t pos;

    bool AtEnd() const { return pos >= end; }
    char16_t Peek() const { return AtEnd() ? 0 : text[pos]; }

    bool Take(char16_t ch) {
        if (AtEnd() || text[pos] != ch)
            return false;
        ++pos;
        return true;
    }

    // A name in any letter case (ASCII in the pattern, lower case).
    bool TakeWord(const char* word) {
        // The scan uses a local position, and pos moves only after the whole word has matched.
        // ReadTag relies on this to try one name after another from the same place.
        uint32_t p = pos;
        for (; *word; ++word, ++p) {
            if (p >= end || LowerAscii(text[p]) != (char16_t)*word)
                return false;
        }
        pos = p;
        return true;
    }

    bool TakeSpaces() {
        const uint32_t start = pos;
        while (!AtEnd() && text[pos] == u' ')
            ++pos;
        return pos != start;
    }

    // Decimal digits that fit 32 bits.
    bool TakeNumber(uint32_t* value) {
        // The sum is 64 bits wide and checked after each digit, so it cannot wrap unseen:
        // 4294967295 is accepted, 4294967296 is refused at its last digit.
        uint64_t n = 0;
        const uint32_t start = pos;
        while (!AtEnd() && IsDigit(text[pos])) {
            n = n * 10 + (uint64_t)(text[pos] - u'0');
            if (n > UINT32_MAX)
                return false;
            ++pos;
        }
        *value = (uint32_t)n;
        return pos != start;
    }

    // Six digits get full alpha, eight carry their own: FFD24A gives 0xFFFFD24A, 80FFD24A is kept
    // as it is. A ninth digit is counted so that a longer run ends at neither 6 nor 8 and is
    // refused.
    bool TakeHexColor(uint32_t* value) {
        uint32_t n = 0;
        uint32_t digits = 0;
        for (; !AtEnd() && digits < 9; ++pos, ++digits) {
            const char16_t ch = LowerAscii(text[pos]);
            uint32_t digit;
            if (IsDigit(ch))
                digit = (uint32_t)(ch - u'0');
            else if (ch >= u'a' && ch <= u'f')
                digit = (uint32_t)(ch - u'a' + 10);
            else
                break;
            n = (n << 4) | digit;
        }
        if (digits == 6) {
            *value = 0xFF000000u | n;
            return true;
        }
        *value = n;
        return digits == 8;
    }

    // A name: up to a space or '>'.
    uint32_t TakeName() {
        // Stopping at '<' and at a line feed too keeps a tag without its '>' from running into the
        // next tag or line.
        const uint32_t start = pos;
        while (!AtEnd() && text[pos] != u' ' && text[pos] != u'>' && text[pos] != u'<' &&
               text[pos] != CHAR_LINE_FEED)
            ++pos;
        return pos - start;
    }

    // The first character chooses the form. A decimal number is the whole ARGB word and gets no
    // alpha added: 16711680 gives 0x00FF0000, while #FF0000 gives 0xFFFF0000.
    bool TakeColor(uint32_t* color) {
        if (Take(u'#'))
            return TakeHexColor(color);
        if (Peek() == u'@') {
            const uint32_t start = pos;
            const uint32_t length = TakeName();
            return CtlMarkupFindNamedColor(text + start, length, color);
        }
        return TakeNumber(color);
    }

    // The end of a tag, after optional spaces.
    bool TakeClose() {
        TakeSpaces();
        return Take(u'>');
    }
};

// <a=KEY[ color=COLOR]>, after "<a".
bool ReadLink(Cursor* cur, CtlMarkupToken* token) {
    if (!cur->Take(u'=') || !cur->TakeNumber(&token->value))
        return false;
    token->kind = CTL_MARKUP_TOKEN_LINK;
    if (cur->TakeSpaces() && cur->TakeWord("color")) {
        if (!cur->Take(u'=') || !cur->TakeColor(&token->color))
            return false;
        // The flag, not the value, tells that a colour was given, since 0 is a colour a tag can
        // name.
        token->flags |= CTL_MARKUP_FLAG_COLOR;
    }
    return cur->TakeClose();
}

// <quote> or <quote=N>, after "<quote".
bool ReadQuote(Cursor* cur, CtlMarkupReader* reader, CtlMarkupToken* token) {
    uint32_t count = 0;
    const bool counted = cur->Take(u'=');
    if (counted && !cur->TakeNumber(&count))
        return false;
    if (!cur->TakeClose())
        return false;
    token->kind = TOKEN_QUOTE;
    if (!counted) {
        reader->quotedRest = true;
        return true;
    }
    // Only characters behind the '>' count. The clamp keeps the end computed in ReadText inside
    // the text: with two characters left, <quote=5> sets 2. A count of 0 quotes nothing.
    const uint32_t left = cur->end - cur->pos;
    reader->quoted = count < left ? count : left;
    return true;
}

bool ReadValueTag(Cursor* cur, uint32_t kind, CtlMarkupToken* token) {
    if (!cur->Take(u'='))
        return false;
    token->kind = kind;
    bool read = false;
    if (kind == CTL_MARKUP_TOKEN_COLOR) {
        read = cur->TakeColor(&token->value);
    } else if (kind == CTL_MARKUP_TOKEN_STYLE) {
        // A style name is only required not to be empty and is passed on as a range of the source;
        // an unknown colour name, by contrast, fails the tag.
        token->nameStart = cur->pos;
        token->nameLength = cur->TakeName();
        read = token->nameLength != 0;
    } else {
        read = cur->TakeNumber(&token->value);
    }
    return read && cur->TakeClose();
}

bool SetKind(CtlMarkupToken* token, uint32_t kind) {
    token->kind = kind;
    return true;
}

bool ReadClosingTag(Cursor* cur, CtlMarkupToken* token) {
    struct Closing {
        const char* name;
        uint32_t kind;
    };
    static constexpr Closing CLOSING[] = {
        {"c", CTL_MARKUP_TOKEN_COLOR_END},
        {"b", CTL_MARKUP_TOKEN_BOLD_END},
        {"a", CTL_MARKUP_TOKEN_LINK_END},
        {"s", CTL_MARKUP_TOKEN_STYLE_END},
    };
    for (const Closing& closing : CLOSING) {
        // Each candidate starts from a fresh copy, because TakeWord may have passed the name
        // before the '>' turns out to be missing.
        Cursor probe = *cur;
        if (probe.TakeWord(closing.name) && probe.Take(u'>')) {
            *cur = probe;
            token->kind = closing.kind;
            return true;
        }
    }
    return false;
}

// A tag at the reader's '<'; false when it is not one, and the '<' is text.
// Longer names are tried first: "<br>" before "<b>", "<quote" before others.
bool ReadTag(CtlMarkupReader* reader, CtlMarkupToken* token) {
    Cursor cur = {reader->text, reader->length, reader->pos + 1};
    bool read = false;
    // Once a name matches, no other branch is tried: "<color=1>" enters the "c" branch, lacks its
    // '=' there and becomes text. The words that include '>' allow no space before it, so "<b >"
    // is text as well.
    if (cur.Take(u'/'))
        read = ReadClosingTag(&cur, token);
    else if (cur.TakeWord("quote"))
        read = ReadQuote(&cur, reader, token);
    else if (cur.TakeWord("br>"))
        read = SetKind(token, CTL_MARKUP_TOKEN_BREAK);
    else if (cur.TakeWord("b>"))
        read = SetKind(token, CTL_MARKUP_TOKEN_BOLD);
    else if (cur.TakeWord("p>"))
        read = SetKind(token, CTL_MARKUP_TOKEN_PARAGRAPH);
    else if (cur.TakeWord("img"))
        read = ReadValueTag(&cur, CTL_MARKUP_TOKEN_IMAGE, token);
    else if (cur.TakeWord("a"))
        read = ReadLink(&cur, token);
    else if (cur.TakeWord("c"))
        read = ReadValueTag(&cur, CTL_MARKUP_TOKEN_COLOR, token);
    else if (cur.TakeWord("s"))
        read = ReadValueTag(&cur, CTL_MARKUP_TOKEN_STYLE, token);
    if (!read)
        return false;
    token->start = reader->pos;
    token->length = cur.pos - reader->pos;
    reader->pos = cur.pos;
    return true;
}

// Plain or quoted characters from the reader's position up to a line feed,
// the end of a quoted stretch, or (outside quotes) the next '<' after the
// first character.
void ReadText(CtlMarkupReader* reader, CtlMarkupToken* token, bool quoted) {
    const uint32_t start = reader->pos;
    uint32_t end = reader->length;
    if (quoted && !reader->quotedRest)
        end = start + reader->quoted;
    uint32_t pos = start;
    // The first character is taken even if it is '<', which is how a refused tag becomes text and
    // the reader still moves on. For "<x>y<b>" the token is "<x>y" and the next call starts at
    // "<b>". CtlMarkupNext has already handled a line feed at this position, so the token is never
    // empty.
    while (pos < end && reader->text[pos] != CHAR_LINE_FEED &&
           (quoted || pos == start || reader->text[pos] != u'<'))
        ++pos;
    if (quoted && !reader->quotedRest)
        reader->quoted -= pos - start;
    token->kind = CTL_MARKUP_TOKEN_TEXT;
    token->start = start;
    token->length = pos - start;
    token->flags = quoted ? (uint32_t)CTL_MARKUP_FLAG_QUOTED : 0u;
    reader->pos = pos;
}

} // namespace

void CtlMarkupBegin(CtlMarkupReader* reader, const char16_t text[], uint32_t length) {
    ASSERT(reader);
    ASSERT(text || !length);
    *reader = {text, length, 0, 0, false};
}

bool CtlMarkupNext(CtlMarkupReader* reader, CtlMarkupToken* token) {
    ASSERT(reader && token);
    while (reader->pos < reader->length) {
        *token = {};
        // quotedRest stays set until CtlMarkupBegin; quoted runs down to 0, after which tags are
        // read again.
        const bool quoted = reader->quotedRest || reader->quoted;
        const char16_t ch = reader->text[reader->pos];
        if (ch == CHAR_LINE_FEED) {
            // A line feed uses up one quoted character too. With <quote=5> before "ab", a line
            // feed and "cd", the count goes 5, 3, 2, 0.
            if (reader->quoted)
                --reader->quoted;
            *token = {CTL_MARKUP_TOKEN_BREAK, reader->pos, 1, 0, 0, 0, 0, 0};
            ++reader->pos;
            return true;
        }
        if (quoted || ch != u'<') {
            ReadText(reader, token, quoted);
            return true;
        }
        if (!ReadTag(reader, token)) {
            ReadText(reader, token, false);
            return true;
        }
        // The quote tags only switch the reader; what they quote comes next.
        if (token->kind != TOKEN_QUOTE)
            return true;
    }
    return false;
}

uint32_t CtlMarkupStrip(const char16_t text[], uint32_t length, char16_t out[], uint32_t capacity) {
    ASSERT(out || !capacity);
    CtlMarkupReader reader;
    CtlMarkupBegin(&reader, text, length);
    CtlMarkupToken token;
    uint32_t needed = 0;
    // Characters that do not fit are still counted, and one place is kept for the terminator. With
    // capacity 4 and "abcde", the letters a, b and c are written, the terminator goes to out[3]
    // and 5 is returned.
    auto put = [&](char16_t ch) {
        if (needed + 1 < capacity)
            out[needed] = ch;
        ++needed;
    };
    while (CtlMarkupNext(&reader, &token)) {
        if (token.kind == CTL_MARKUP_TOKEN_TEXT) {
            for (uint32_t i = 0; i < token.length; ++i)
                put(text[token.start + i]);
        } else if (token.kind == CTL_MARKUP_TOKEN_BREAK || token.kind == CTL_MARKUP_TOKEN_PARAGRAPH) {
            put(CHAR_LINE_FEED);
        }
    }
    if (capacity)
        out[needed < capacity ? needed : capacity - 1] = 0;
    return needed;
}

bool CtlMarkupGetNamedColor(uint32_t index, const char16_t** outName, uint32_t* outColor) {
    if (index >= CTL_MARKUP_NAMED_COLORS)
        return false;
    // Either output may be null. The name points into the static table, so the caller must not
    // free it.
    if (outName)
        *outName = NAMED_COLORS[index].name;
    if (outColor)
        *outColor = NAMED_COLORS[index].color;
    return true;
}

bool CtlMarkupFindNamedColor(const char16_t name[], uint32_t length, uint32_t* outColor) {
    ASSERT(name || !length);
    for (const NamedColor& named : NAMED_COLORS) {
        uint32_t i = 0;
        while (i < length && named.name[i] && LowerAscii(named.name[i]) == LowerAscii(name[i]))
            ++i;
        // Both names must end together: "@Item" begins several entries but matches none, and
        // neither does a length of 0.
        if (i == length && !named.name[i]) {
            if (outColor)
                *outColor = named.color;
            return true;
        }
    }
    return false;
}
