// The formatter: a coded string and the string files' templates make the
// display text.
//
// Both inputs come from outside (coded strings from the server, templates
// from files), and a template may name a nested parameter many times, each
// naming its own nested parameters again: the work could grow as the power
// of the nesting depth. So the formatter counts every step it takes and
// every character it writes, and cuts the text when either count reaches its
// bound. Choices in templates nest at most TEXT_CHOICE_DEPTH_MAX deep, which
// bounds the recursion over templates as TEXT_NEST_MAX bounds the one over
// coded strings.

#include "engine/text/textint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

namespace {

constexpr unsigned TEXT_CHOICE_DEPTH_MAX = 8;
// Steps of one format call: template characters scanned, placeholders
// expanded, characters written.
constexpr uint32_t TEXT_FORMAT_WORK_MAX = 1u << 22;

struct TextFormatRun {
    TextLookupFn lookup;
    void* param;
    uint32_t language;
    uint32_t gender;
    TArray<char16_t>* out;
    uint32_t flags; // TEXT_FORMAT_*
    uint32_t work;
    bool pending;
    bool cut;
};

bool ITextFormatStopped(const TextFormatRun& run) {
    return run.pending || run.cut;
}

bool ITextFormatSpend(TextFormatRun* run, uint32_t steps) {
    if (ITextFormatStopped(*run))
        return false;
    run->work += steps;
    if (run->work > TEXT_FORMAT_WORK_MAX) {
        run->cut = true;
        return false;
    }
    return true;
}

void ITextFormatPut(TextFormatRun* run, char16_t ch) {
    if (!ITextFormatSpend(run, 1))
        return;
    if (run->out->Count() >= TEXT_FORMAT_MAX_CHARS) {
        run->cut = true;
        return;
    }
    run->out->Add(ch);
}

void ITextFormatPutString(TextFormatRun* run, const char16_t text[]) {
    for (const char16_t* ch = text; *ch && !ITextFormatStopped(*run); ++ch)
        ITextFormatPut(run, *ch);
}

void ITextFormatPutNumber(TextFormatRun* run, uint32_t value) {
    char16_t digits[10];
    unsigned count = 0;
    do {
        digits[count++] = (char16_t)(u'0' + value % 10);
        value /= 10;
    } while (value);
    while (count--)
        ITextFormatPut(run, digits[count]);
}

// The characters a literal stands for: its words less its escape words.
uint32_t ITextLiteralChars(const TextParamView& param) {
    uint32_t chars = 0;
    for (const char16_t* word = param.begin; word < param.end; ++word, ++chars) {
        if (*word == TEXT_CODE_ESCAPE)
            ++word;
    }
    return chars;
}

// A literal parameter's characters, escapes undone. Literals are what
// players and the server typed: for mark-up they go out quoted, so that
// none of them becomes a tag or a link.
void ITextFormatPutLiteral(TextFormatRun* run, const TextParamView& param) {
    if (run->flags & TEXT_FORMAT_QUOTE_LITERALS) {
        ITextFormatPutString(run, u"<quote=");
        ITextFormatPutNumber(run, ITextLiteralChars(param));
        ITextFormatPut(run, u'>');
    }
    for (const char16_t* word = param.begin; word < param.end && !ITextFormatStopped(*run); ++word) {
        if (*word == TEXT_CODE_ESCAPE)
            ITextFormatPut(run, (char16_t)(*++word - TEXT_CODE_DIGIT));
        else
            ITextFormatPut(run, *word);
    }
}

void ITextFormatCoded(TextFormatRun* run, const char16_t coded[], unsigned depth);

const char16_t* ITextBuiltinTemplate(uint32_t id) {
    switch (id) {
    case TEXT_ID_SPACE:
        return u" ";
    case TEXT_ID_NUMBER:
        return u"{n1}";
    case TEXT_ID_SEPARATOR:
        return u", ";
    case TEXT_ID_STRING:
        return u"{s1}";
    case TEXTSTRS:
        return u"";
    default:
        return nullptr;
    }
}

// Ids whose text no string file may change.
bool ITextIsFixedId(uint32_t id) {
    return id == TEXT_ID_NUMBER || id == TEXT_ID_STRING || id == TEXTSTRS;
}

// The template of an id; null when the text is missing or pending (then
// run->pending is set).
const char16_t* ITextFormatGetTemplate(TextFormatRun* run, uint32_t id) {
    if (ITextIsFixedId(id))
        return ITextBuiltinTemplate(id);
    const char16_t* text = nullptr;
    const TextLookup result =
        run->lookup ? run->lookup(run->param, run->language, id, &text) : TEXT_LOOKUP_MISSING;
    switch (result) {
    case TEXT_LOOKUP_FOUND:
        ASSERT(text);
        return text;
    case TEXT_LOOKUP_PENDING:
        run->pending = true;
        return nullptr;
    case TEXT_LOOKUP_MISSING:
        return ITextBuiltinTemplate(id);
    default:
        ASSERT_SWITCH_DEFAULT(result);
    }
}

// The '}' that closes a placeholder whose body starts at text, or null.
// "{{" inside a body is a literal brace; any '}' closes the innermost open
// brace.
const char16_t* ITextFindClose(TextFormatRun* run, const char16_t* text, const char16_t* end) {
    unsigned level = 0;
    for (const char16_t* ch = text; ch < end; ++ch) {
        if (!ITextFormatSpend(run, 1))
            return nullptr;
        if (*ch == u'{') {
            if (ch + 1 < end && ch[1] == u'{')
                ++ch;
            else
                ++level;
        } else if (*ch == u'}') {
            if (!level)
                return ch;
            --level;
        }
    }
    return nullptr;
}

// Splits a choice at its top-level '|' and gives alternative number index,
// or the first one when there are fewer. False when the body has no '|'.
bool ITextChooseAlternative(const char16_t* text, const char16_t* end, unsigned index, const char16_t** begin,
                            const char16_t** stop) {
    const char16_t* firstEnd = nullptr;
    const char16_t* start = text;
    unsigned alternative = 0;
    unsigned level = 0;
    for (const char16_t* ch = text; ch < end; ++ch) {
        if (*ch == u'{') {
            if (ch + 1 < end && ch[1] == u'{')
                ++ch;
            else
                ++level;
        } else if (*ch == u'}') {
            if (level)
                --level;
        } else if (*ch == u'|' && !level) {
            if (alternative == index) {
                *begin = start;
                *stop = ch;
                return true;
            }
            if (!firstEnd)
                firstEnd = ch;
            ++alternative;
            start = ch + 1;
        }
    }
    if (!firstEnd)
        return false;
    const bool found = alternative == index;
    *begin = found ? start : text;
    *stop = found ? end : firstEnd;
    return true;
}

void ITextExpand(TextFormatRun* run, const char16_t* text, const char16_t* end, const TextCodedView& coded,
                 unsigned depth, unsigned choiceDepth);

// The parameter slot a placeholder name ("n1" ... "n6", "s1" ... "s3") names, or -1.
int ITextPlaceholderSlot(const char16_t* name) {
    if (name[0] == u'n' && name[1] >= u'1' && name[1] <= u'6')
        return name[1] - u'1';
    if (name[0] == u's' && name[1] >= u'1' && name[1] <= u'3')
        return 6 + (name[1] - u'1');
    return -1;
}

void ITextFormatParam(TextFormatRun* run, const TextParamView& param, unsigned depth) {
    switch (param.type) {
    case TEXT_PARAM_NONE:
        break;
    case TEXT_PARAM_LITERAL1:
    case TEXT_PARAM_LITERAL2:
    case TEXT_PARAM_LITERAL3:
        ITextFormatPutLiteral(run, param);
        break;
    case TEXT_PARAM_CODED1:
    case TEXT_PARAM_CODED2:
    case TEXT_PARAM_CODED3:
        ITextFormatCoded(run, param.begin, depth + 1);
        break;
    default:
        ITextFormatPutNumber(run, param.number);
        break;
    }
}

// One placeholder body between its braces. Returns false when it is none of
// the forms a template knows, and it is then shown as it stands.
bool ITextPlaceholder(TextFormatRun* run, const char16_t* body, const char16_t* end,
                      const TextCodedView& coded, unsigned depth, unsigned choiceDepth) {
    const int slot = end - body >= 2 ? ITextPlaceholderSlot(body) : -1;
    if (slot >= 0 && end - body == 2) {
        ITextFormatParam(run, coded.slots[slot], depth);
        return true;
    }
    if (choiceDepth >= TEXT_CHOICE_DEPTH_MAX)
        return false;
    const char16_t* begin = nullptr;
    const char16_t* stop = nullptr;
    if (slot >= 0 && slot < 6 && end - body > 2 && body[2] == u':') {
        // Plural agreement: the first form for exactly one.
        const TextParamView& param = coded.slots[slot];
        const bool one = param.type != TEXT_PARAM_NONE && param.number == 1;
        if (!ITextChooseAlternative(body + 3, end, one ? 0 : 1, &begin, &stop))
            return false;
    } else if (!ITextChooseAlternative(body, end, run->gender, &begin, &stop)) {
        return false;
    }
    ITextExpand(run, begin, stop, coded, depth, choiceDepth + 1);
    return true;
}

void ITextExpand(TextFormatRun* run, const char16_t* text, const char16_t* end, const TextCodedView& coded,
                 unsigned depth, unsigned choiceDepth) {
    const char16_t* ch = text;
    while (ch < end && ITextFormatSpend(run, 1)) {
        const bool doubled = ch + 1 < end && ch[1] == *ch;
        if ((*ch == u'{' || *ch == u'}') && doubled) {
            ITextFormatPut(run, *ch);
            ch += 2;
            continue;
        }
        if (*ch != u'{') {
            ITextFormatPut(run, *ch++);
            continue;
        }
        const char16_t* const close = ITextFindClose(run, ch + 1, end);
        if (close && ITextPlaceholder(run, ch + 1, close, coded, depth, choiceDepth)) {
            ch = close + 1;
            continue;
        }
        // Not a placeholder: the brace shows, and what follows is read on.
        ITextFormatPut(run, *ch++);
    }
}

void ITextFormatPlaceholderForMissing(TextFormatRun* run, uint32_t id) {
    ITextFormatPutString(run, u"[#");
    ITextFormatPutNumber(run, id);
    ITextFormatPut(run, u']');
}

void ITextFormatText(TextFormatRun* run, const TextCodedView& coded, unsigned depth) {
    const char16_t* const text = ITextFormatGetTemplate(run, coded.id);
    if (run->pending)
        return;
    if (!text) {
        ITextFormatPlaceholderForMissing(run, coded.id);
        return;
    }
    ITextExpand(run, text, text + StrLen(text), coded, depth, 0);
}

void ITextFormatCoded(TextFormatRun* run, const char16_t coded[], unsigned depth) {
    const char16_t* word = coded;
    while (ITextFormatSpend(run, 1)) {
        TextCodedView text;
        ASSERT(ITextReadText(&word, depth, &text));
        ITextFormatText(run, text, depth);
        if (*word != TEXT_CODE_CONCAT)
            break;
        ++word;
    }
}

void ITextCollectCoded(const char16_t coded[], unsigned depth, TextCollectFn collect, void* param) {
    const char16_t* word = coded;
    for (;;) {
        TextCodedView text;
        ASSERT(ITextReadText(&word, depth, &text));
        if (!ITextIsFixedId(text.id))
            collect(param, text.id);
        for (const TextParamView& slot : text.slots) {
            if (slot.type >= TEXT_PARAM_CODED1 && slot.type <= TEXT_PARAM_CODED3)
                ITextCollectCoded(slot.begin, depth + 1, collect, param);
        }
        if (*word != TEXT_CODE_CONCAT)
            break;
        ++word;
    }
}

} // namespace

bool ITextFormat(const char16_t coded[], TextLookupFn lookup, void* param, TArray<char16_t>* out,
                 uint32_t flags) {
    ASSERT(out);
    ASSERT(coded && TextValidateCoded(coded));
    const TextContext* const context = ITextGetContext();
    TextFormatRun run = {lookup, param, context->language, context->playerGender, out, flags, 0,
                         false,  false};
    out->Clear();
    ITextFormatCoded(&run, coded, 0);
    if (run.pending) {
        out->Clear();
        out->Add(0);
        return false;
    }
    if (run.cut)
        LOG_AT(2, u"Text: a display text was cut at %u characters", out->Count());
    out->Add(0);
    return true;
}

void ITextCollectIds(const char16_t coded[], TextCollectFn collect, void* param) {
    ASSERT(collect);
    ASSERT(coded && TextValidateCoded(coded));
    ITextCollectCoded(coded, 0, collect, param);
}
