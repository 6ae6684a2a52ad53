// The mark-up reader: every tag, the texts it must show as typed, and the
// ends of texts that cut a tag or a quote off.

#include <gtest/gtest.h>

#include "engine/controls/ctlmarkup.h"
#include "engine/text/text.h"
#include "engine/text/textdecode.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Narrow(const char16_t* text, uint32_t length) {
    std::string out;
    for (uint32_t i = 0; i < length; ++i)
        out += text[i] ? (char)text[i] : '0';
    return out;
}

std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%08X", value);
    return buffer;
}

// Each token as "kind(value)"; text shows its characters (NUL as '0').
std::string Describe(const char16_t* text, const CtlMarkupToken& t) {
    switch (t.kind) {
    case CTL_MARKUP_TOKEN_TEXT:
        return std::string(t.flags & CTL_MARKUP_FLAG_QUOTED ? "q(" : "t(") +
               Narrow(text + t.start, t.length) + ")";
    case CTL_MARKUP_TOKEN_BREAK:
        return "br";
    case CTL_MARKUP_TOKEN_PARAGRAPH:
        return "p";
    case CTL_MARKUP_TOKEN_COLOR:
        return "c(" + Hex(t.value) + ")";
    case CTL_MARKUP_TOKEN_COLOR_END:
        return "/c";
    case CTL_MARKUP_TOKEN_BOLD:
        return "b";
    case CTL_MARKUP_TOKEN_BOLD_END:
        return "/b";
    case CTL_MARKUP_TOKEN_LINK:
        return "a(" + std::to_string(t.value) + (t.flags & CTL_MARKUP_FLAG_COLOR ? "," + Hex(t.color) : "") +
               ")";
    case CTL_MARKUP_TOKEN_LINK_END:
        return "/a";
    case CTL_MARKUP_TOKEN_STYLE:
        return "s(" + Narrow(text + t.nameStart, t.nameLength) + ")";
    case CTL_MARKUP_TOKEN_STYLE_END:
        return "/s";
    case CTL_MARKUP_TOKEN_IMAGE:
        return "img(" + std::to_string(t.value) + ")";
    default:
        return "?";
    }
}

// The tokens of a text, joined by spaces; every token's span is checked to
// lie inside the text and the spans to follow one another without a gap.
std::string Read(const std::u16string& text, uint32_t length) {
    CtlMarkupReader reader;
    CtlMarkupBegin(&reader, text.data(), length);
    CtlMarkupToken token;
    std::string out;
    uint32_t lastEnd = 0;
    while (CtlMarkupNext(&reader, &token)) {
        EXPECT_GT(token.length, 0u);
        EXPECT_LE(token.start + token.length, length);
        EXPECT_GE(token.start, lastEnd);
        lastEnd = token.start + token.length;
        if (!out.empty())
            out += ' ';
        out += Describe(text.data(), token);
    }
    return out;
}

std::string Read(const std::u16string& text) {
    return Read(text, (uint32_t)text.size());
}

struct Case {
    const char16_t* text;
    const char* tokens;
};

TEST(CtlMarkupTest, TagsAndTheTextsShownAsTyped) {
    static const Case CASES[] = {
        {u"", ""},
        {u"hello", "t(hello)"},
        // Colours: named, in any case, hex with and without alpha, decimal.
        {u"<c=@Warning>x</c>", "c(FFFF6450) t(x) /c"},
        {u"<C=@wArNiNg>x</C>", "c(FFFF6450) t(x) /c"},
        {u"<c=#8fff8f>x", "c(FF8FFF8F) t(x)"},
        {u"<c=#80112233>", "c(80112233)"},
        {u"<c=4278190335>", "c(FF0000FF)"},
        {u"<c=#12345>x", "t(<c=#12345>x)"},
        {u"<c=#123456789>", "t(<c=#123456789>)"},
        {u"<c=@Nope>x</c>", "t(<c=@Nope>x) /c"},
        {u"<c=>", "t(<c=>)"},
        // Links with a key, with their own colour by name or number.
        {u"<a=5>go</a>", "a(5) t(go) /a"},
        {u"<a=2 color=@Quest>[</a>", "a(2,FF64DC64) t([) /a"},
        {u"<a=2 color=4294901760><quote=4>Ayla</a>", "a(2,FFFF0000) q(Ayla) /a"},
        {u"<A=7  COLOR=#102030 >x", "a(7,FF102030) t(x)"},
        {u"<a=5 colour=1>x", "t(<a=5 colour=1>x)"},
        {u"<a=4294967295>", "a(4294967295)"},
        {u"<a=4294967296>", "t(<a=4294967296>)"},
        {u"<a=x>", "t(<a=x>)"},
        {u"<a = 5>", "t(<a = 5>)"},
        // Bold, breaks, paragraphs, images and styles.
        {u"<b>B</b><br>x", "b t(B) /b br t(x)"},
        {u"a\nb", "t(a) br t(b)"},
        {u"a<p>b", "t(a) p t(b)"},
        {u"<img=12>", "img(12)"},
        {u"<img=>", "t(<img=>)"},
        {u"<s=Header>x</s>", "s(Header) t(x) /s"},
        {u"<s=>x", "t(<s=>x)"},
        // Quotes: the rest, or a count of characters (never past the end).
        {u"<quote>a<b>c</c>", "q(a<b>c</c>)"},
        {u"<QUOTE>", ""},
        {u"<quote=3>a<b>c<b>", "q(a<b) t(>c) b"},
        {u"<quote=99>ab", "q(ab)"},
        {u"<quote=0><b>", "b"},
        {u"<quote=2>a\nb", "q(a) br t(b)"},
        {u"<quote=x>ab", "t(<quote=x>ab)"},
        {u"x<quote>\n<b>", "t(x) br q(<b>)"},
        // Not tags: unknown names, stray brackets, closings of nothing known.
        {u"<u>x</u>", "t(<u>x) t(</u>)"},
        {u"a < b", "t(a ) t(< b)"},
        {u"<<b>", "t(<) b"},
        {u"</x>", "t(</x>)"},
        {u"x<c=@Warn", "t(x) t(<c=@Warn)"},
        {u"<", "t(<)"},
        {u"<c=1 x>", "t(<c=1 x>)"},
    };
    for (const Case& c : CASES)
        EXPECT_EQ(c.tokens, Read(c.text)) << Narrow(c.text, (uint32_t)std::u16string(c.text).size());
}

TEST(CtlMarkupTest, TheTextsLengthBoundsEveryRead) {
    // A terminator inside the text is an ordinary character.
    EXPECT_EQ("t(a0b)", Read(std::u16string(u"a\0b", 3)));
    // A tag or a quote cut off by the length is text, whatever follows it.
    const std::u16string text = u"<br><quote=5>abcdef";
    EXPECT_EQ("t(<br)", Read(text, 3));
    EXPECT_EQ("br t(<quo)", Read(text, 8));
    EXPECT_EQ("br q(ab)", Read(text, 15));
    EXPECT_EQ("br q(abcde) t(f)", Read(text));
    EXPECT_EQ("", Read(text, 0));
    // An empty text may have no characters at all.
    CtlMarkupReader reader;
    CtlMarkupBegin(&reader, nullptr, 0);
    CtlMarkupToken token;
    EXPECT_FALSE(CtlMarkupNext(&reader, &token));
}

TEST(CtlMarkupTest, StrippedTextKeepsTheShownCharactersAndBreaks) {
    const std::u16string text = u"<b>Hi</b><br><a=1>there</a><p><quote><c=1>";
    char16_t out[32];
    EXPECT_EQ(14u, CtlMarkupStrip(text.data(), (uint32_t)text.size(), out, 32));
    EXPECT_EQ(std::u16string(u"Hi\nthere\n<c=1>"), std::u16string(out));
    // Cut to the capacity, terminated; the full count still reported.
    EXPECT_EQ(14u, CtlMarkupStrip(text.data(), (uint32_t)text.size(), out, 4));
    EXPECT_EQ(std::u16string(u"Hi\n"), std::u16string(out));
    EXPECT_EQ(14u, CtlMarkupStrip(text.data(), (uint32_t)text.size(), nullptr, 0));
}

TEST(CtlMarkupTest, NamedColorsInTheirOrder) {
    const char16_t* name = nullptr;
    uint32_t color = 0;
    std::vector<std::u16string> names;
    for (uint32_t i = 0; CtlMarkupGetNamedColor(i, &name, &color); ++i) {
        names.push_back(name);
        ASSERT_EQ(u'@', name[0]);
        EXPECT_EQ(0xFF000000u, color & 0xFF000000u) << i;
        uint32_t found = 0;
        EXPECT_TRUE(CtlMarkupFindNamedColor(name, (uint32_t)names.back().size(), &found));
        EXPECT_EQ(color, found);
    }
    ASSERT_EQ(CTL_MARKUP_NAMED_COLORS, names.size());
    EXPECT_EQ(u"@Label", names[12]);
    EXPECT_EQ(u"@Quest", names[13]);
    EXPECT_EQ(u"@Warning", names[14]);
    // A prefix or a longer name is not the name.
    EXPECT_FALSE(CtlMarkupFindNamedColor(u"@Warn", 5, &color));
    EXPECT_FALSE(CtlMarkupFindNamedColor(u"@Warnings", 9, &color));
    EXPECT_FALSE(CtlMarkupFindNamedColor(u"Warning", 7, &color));
    EXPECT_TRUE(CtlMarkupFindNamedColor(u"@QUESTION", 6, &color));
}

// What players and the server typed reaches a mark-up text as literal
// parameters: decoded for mark-up, every one of them, nested ones too, is
// shown as typed, while plain decoding leaves its tags to the reader.
TEST(CtlMarkupTest, LiteralsDecodedForMarkupAreShownAsTyped) {
    struct DecodeCase {
        const char16_t* coded;
        const char* markup;
        const char* plain;
    };
    const char16_t* const whisper = u"<c=#FF0000>x";
    const char16_t* const literal = TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, whisper, 0);
    const DecodeCase cases[] = {
        {literal, "q(<c=#FF0000>x)", "c(FFFF0000) t(x)"},
        {TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_CODED1, literal, 0), "q(<c=#FF0000>x)",
         "c(FFFF0000) t(x)"},
        // A line feed is escaped in the coded string and counts as one
        // character of the quote; it still breaks the line.
        {TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"a\n<b>b", 0), "q(a) br q(<b>b)",
         "t(a) br b t(b)"},
        // Each literal is quoted on its own; the template's text between
        // them is not.
        {TextConcatParams(literal, TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"<a=1>go</a>", 0),
         "q(<c=#FF0000>x) q(<a=1>go</a>)", "c(FFFF0000) t(x) a(1) t(go) /a"},
        {TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"", 0), "", ""},
    };
    for (const DecodeCase& c : cases) {
        std::u16string markup;
        std::u16string plain;
        TextDecodeMarkup(
            c.coded, [](void* out, const char16_t text[]) { *static_cast<std::u16string*>(out) = text; },
            &markup);
        TextDecode(
            c.coded, [](void* out, const char16_t text[]) { *static_cast<std::u16string*>(out) = text; },
            &plain);
        EXPECT_EQ(c.markup, Read(markup)) << Narrow(markup.data(), (uint32_t)markup.size());
        EXPECT_EQ(c.plain, Read(plain)) << Narrow(plain.data(), (uint32_t)plain.size());
    }
    TextReleaseTempBuffers();
}

} // namespace
