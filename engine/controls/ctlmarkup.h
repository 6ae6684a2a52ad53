// Mark-up: the small tag language of the texts that mark-up text controls
// show.
//
// A mark-up text is display text (a decoded coded string) with tags in angle
// brackets. Texts come from the string files, from other players (chat) and
// from the server, so the reader takes a text of known length and never
// reads past it: a terminator inside the text is an ordinary character, and
// a tag cut off by the end of the text is shown as typed.
//
// TAGS. Tag and attribute names are matched in any letter case.
//   <c=COLOR> ... </c>         the enclosed text in a colour
//   <b> ... </b>               bold
//   <a=KEY> ... </a>           a link (an anchor) with a 32-bit key, shown in
//   <a=KEY color=COLOR>        the control's link colour or in its own
//   <s=NAME> ... </s>          a text style by its tag name (FrameTextStyleFind)
//   <br>                       a line break
//   <p>                        the paragraph mark: a line break and a gap
//   <img=ID>                   an image by id (an index of the control's image list)
//   <quote>                    the rest of the text is shown as typed
//   <quote=N>                  the next N characters are shown as typed (at
//                              most to the end of the text)
// A line feed is a line break; inside quoted text too.
//
// COLOR is "@Name" (a named colour, below), "#RRGGBB" (opaque), "#AARRGGBB",
// or an ARGB word in decimal. Numbers (KEY, ID, N, decimal colours) are
// decimal digits that fit 32 bits. One or more spaces separate attributes;
// none may stand around '='.
//
// A '<' that does not begin a complete, well-formed tag (an unknown tag, a
// bad number, an unknown colour name, a missing '>') is shown as typed, as
// is everything after it up to the next '<' or line break. A closing tag
// that closes nothing is dropped by the control.
//
// NAMED COLOURS, in the order of the text styles developer dialog: the
// cinematic name colour, the eleven item colours, then the label, quest and
// warning colours.
#pragma once

#include <cstdint>

enum CTL_MARKUP_TOKEN : uint32_t {
    CTL_MARKUP_TOKEN_TEXT = 0,  // characters shown: {start, length} of the source
    CTL_MARKUP_TOKEN_BREAK,     // <br> or a line feed
    CTL_MARKUP_TOKEN_PARAGRAPH, // <p>
    CTL_MARKUP_TOKEN_COLOR,     // <c=COLOR>: value is the ARGB colour
    CTL_MARKUP_TOKEN_COLOR_END, // </c>
    CTL_MARKUP_TOKEN_BOLD,      // <b>
    CTL_MARKUP_TOKEN_BOLD_END,  // </b>
    CTL_MARKUP_TOKEN_LINK,      // <a=KEY ...>: value the key; color when flags has CTL_MARKUP_FLAG_COLOR
    CTL_MARKUP_TOKEN_LINK_END,  // </a>
    CTL_MARKUP_TOKEN_STYLE,     // <s=NAME>: {nameStart, nameLength} of the source
    CTL_MARKUP_TOKEN_STYLE_END, // </s>
    CTL_MARKUP_TOKEN_IMAGE,     // <img=ID>: value the id
};

enum CTL_MARKUP_FLAG : uint32_t {
    CTL_MARKUP_FLAG_COLOR = 0x1,  // a link with its own colour
    CTL_MARKUP_FLAG_QUOTED = 0x2, // a text token inside quoted text
};

struct CtlMarkupToken {
    uint32_t kind;   // CTL_MARKUP_TOKEN_*
    uint32_t start;  // the token's characters in the source: the shown text, or the whole tag
    uint32_t length; // never 0
    uint32_t value;
    uint32_t color;
    uint32_t flags; // CTL_MARKUP_FLAG_*
    uint32_t nameStart;
    uint32_t nameLength;
};

// The reading position in one text. The text must stay valid and unchanged
// while it is read.
struct CtlMarkupReader {
    const char16_t* text;
    uint32_t length;
    uint32_t pos;
    uint32_t quoted; // characters still shown as typed
    bool quotedRest; // everything from pos on is shown as typed
};

// Starts reading length characters of text (text may be null when length is 0).
void CtlMarkupBegin(CtlMarkupReader* reader, const char16_t text[], uint32_t length);
// The next token; false at the end of the text.
bool CtlMarkupNext(CtlMarkupReader* reader, CtlMarkupToken* token);

// A text without its tags: the characters of the text tokens, with a line
// feed for every break and paragraph mark. Returns the characters the full
// result needs (without the terminator); writes at most capacity - 1 of
// them and a terminator into out when capacity is not 0.
uint32_t CtlMarkupStrip(const char16_t text[], uint32_t length, char16_t out[], uint32_t capacity);

// Named colours.
constexpr uint32_t CTL_MARKUP_NAMED_COLORS = 15;
// The name (with its '@') and ARGB colour of named colour index; false past the last.
bool CtlMarkupGetNamedColor(uint32_t index, const char16_t** outName, uint32_t* outColor);
// The colour of a name of length characters, '@' included, in any letter case.
bool CtlMarkupFindNamedColor(const char16_t name[], uint32_t length, uint32_t* outColor);
