// Coded strings: reading, checking, building and substituting.
//
// Coded strings reach us from the server as well as from our own code, so the
// reader trusts nothing: it moves one word at a time, stops at the first word
// that does not fit the grammar, and never steps over a zero word (zero is
// never a valid word inside a coded string). Nesting is bounded by
// TEXT_NEST_MAX, which also bounds the reader's recursion.
//
// Builders assert what only a programming error can break (a malformed
// coded string handed in, a parameter list that does not end with 0). The
// one limit that outside data can reach, the nesting depth of a nested coded
// parameter, degrades to the empty text with a log line instead. Lines about
// outside data are located (LOG_AT): a stream of bad strings logs once.

#include "engine/text/textint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

namespace {

bool ITextIsParamWord(char16_t word) {
    return word > TEXT_CODE_PARAM && word < TEXT_CODE_PARAM + TEXT_PARAM_TYPES;
}

bool ITextIsNumberType(uint32_t type) {
    return (type >= TEXT_PARAM_NUMBER1 && type <= TEXT_PARAM_NUMBER6) ||
           (type >= TEXT_PARAM_PLAYER1 && type <= TEXT_PARAM_PLAYER3);
}

bool ITextIsLiteralType(uint32_t type) {
    return type >= TEXT_PARAM_LITERAL1 && type <= TEXT_PARAM_LITERAL3;
}

bool ITextIsCodedType(uint32_t type) {
    return type >= TEXT_PARAM_CODED1 && type <= TEXT_PARAM_CODED3;
}

// Skips a literal's characters; *cursor then lies on its TEXT_CODE_END.
bool ITextReadLiteral(const char16_t** cursor) {
    const char16_t* word = *cursor;
    for (;;) {
        if (*word == TEXT_CODE_END)
            break;
        if (*word == TEXT_CODE_ESCAPE) {
            // Only characters that need the escape may follow it; an escaped
            // zero would end the display text early.
            const char16_t escaped = word[1];
            if (escaped <= TEXT_CODE_DIGIT || escaped > TEXT_CODE_DIGIT + TEXT_CODE_ESCAPED_MAX)
                return false;
            word += 2;
            continue;
        }
        if (*word < 0x20)
            return false;
        ++word;
    }
    *cursor = word;
    return true;
}

bool ITextReadCodedDepth(const char16_t** cursor, unsigned depth, char16_t closer, unsigned* deepest);

bool ITextReadTextDepth(const char16_t** cursor, unsigned depth, TextCodedView* text, unsigned* deepest) {
    const char16_t* word = *cursor;
    *text = {};
    text->begin = word;
    if (!ITextReadNumber(&word, &text->id) || text->id > TEXTSTRS)
        return false;
    while (ITextIsParamWord(*word)) {
        const uint32_t type = *word++ - TEXT_CODE_PARAM;
        TextParamView* const param = &text->slots[ITextParamSlot(type)];
        if (param->type != TEXT_PARAM_NONE)
            return false;
        param->type = type;
        if (ITextIsNumberType(type)) {
            if (!ITextReadNumber(&word, &param->number))
                return false;
            continue;
        }
        param->begin = word;
        if (ITextIsLiteralType(type)) {
            if (!ITextReadLiteral(&word))
                return false;
        } else {
            ASSERT(ITextIsCodedType(type));
            if (depth + 1 > TEXT_NEST_MAX || !ITextReadCodedDepth(&word, depth + 1, TEXT_CODE_END, deepest))
                return false;
        }
        param->end = word++; // over TEXT_CODE_END
    }
    text->end = word;
    *cursor = word;
    return true;
}

bool ITextReadCodedDepth(const char16_t** cursor, unsigned depth, char16_t closer, unsigned* deepest) {
    if (*deepest < depth)
        *deepest = depth;
    const char16_t* word = *cursor;
    for (;;) {
        TextCodedView text;
        if (!ITextReadTextDepth(&word, depth, &text, deepest))
            return false;
        if (*word != TEXT_CODE_CONCAT)
            break;
        ++word;
    }
    if (*word != closer)
        return false;
    *cursor = word;
    return true;
}

void ITextPutNumber(TArray<char16_t>* out, uint32_t value) {
    char16_t digits[TEXT_NUMBER_DIGITS_MAX];
    unsigned count = 0;
    do {
        digits[count++] = (char16_t)(value % TEXT_NUMBER_RADIX);
        value /= TEXT_NUMBER_RADIX;
    } while (value);
    while (count--)
        out->Add((char16_t)(TEXT_CODE_DIGIT + digits[count] + (count ? TEXT_CODE_MORE : 0)));
}

void ITextPutLiteral(TArray<char16_t>* out, const char16_t literal[]) {
    for (const char16_t* ch = literal; *ch; ++ch) {
        if (*ch < 0x20) {
            out->Add(TEXT_CODE_ESCAPE);
            out->Add((char16_t)(TEXT_CODE_DIGIT + *ch));
        } else {
            out->Add(*ch);
        }
    }
    out->Add(TEXT_CODE_END);
}

// Copies a coded string without its final zero word.
void ITextPutCoded(TArray<char16_t>* out, const char16_t coded[]) {
    out->AddRange(coded, StrLen(coded));
}

void ITextAssertCoded(const char16_t coded[]) {
    ASSERT(coded);
    ASSERTMSG(TextValidateCoded(coded), "TextValidateCoded(coded)");
}

// A nested coded parameter. Its depth may come from the server, so a string
// too deep to nest is replaced by the empty text instead of failing.
void ITextPutNested(TArray<char16_t>* out, const char16_t coded[]) {
    ITextAssertCoded(coded);
    if (ITextGetDepth(coded) >= TEXT_NEST_MAX) {
        LOG_AT(2, u"Text: a nested text is too deep to add; the empty text stands in");
        ITextPutNumber(out, TEXTSTRS);
    } else {
        ITextPutCoded(out, coded);
    }
    out->Add(TEXT_CODE_END);
}

// Writes the pairs {type, value} of a parameter list ended by 0. used holds
// the slots the coded text already carries.
void ITextPutParams(TArray<char16_t>* out, const TextArg args[], unsigned argCount, bool used[TEXT_SLOTS]) {
    ASSERT(argCount % 2 == 1 && !args[argCount - 1].isPointer &&
           args[argCount - 1].number == TEXT_PARAM_NONE);
    for (unsigned index = 0; index + 1 < argCount; index += 2) {
        const TextArg& typeArg = args[index];
        const TextArg& value = args[index + 1];
        ASSERT(!typeArg.isPointer && typeArg.number > TEXT_PARAM_NONE && typeArg.number < TEXT_PARAM_TYPES);
        const uint32_t type = typeArg.number;
        const unsigned slot = ITextParamSlot(type);
        ASSERT(!used[slot]);
        used[slot] = true;
        out->Add((char16_t)(TEXT_CODE_PARAM + type));
        if (ITextIsNumberType(type)) {
            ASSERT(!value.isPointer);
            ITextPutNumber(out, value.number);
        } else if (ITextIsLiteralType(type)) {
            ASSERT(value.isPointer && value.pointer);
            ITextPutLiteral(out, value.pointer);
        } else {
            ASSERT(value.isPointer && value.pointer);
            ITextPutNested(out, value.pointer);
        }
    }
}

void ITextPutText(TArray<char16_t>* out, uint32_t id, const TextArg args[], unsigned argCount) {
    ASSERTMSG(id <= TEXTSTRS, "id <= TEXTSTRS");
    ITextPutNumber(out, id);
    if (argCount) {
        bool used[TEXT_SLOTS] = {};
        ITextPutParams(out, args, argCount, used);
    }
}

// The slots that the last coded text of a valid coded string carries.
void ITextGetLastSlots(const char16_t coded[], bool used[TEXT_SLOTS]) {
    const char16_t* word = coded;
    TextCodedView text;
    for (;;) {
        ASSERT(ITextReadText(&word, 0, &text));
        if (*word != TEXT_CODE_CONCAT)
            break;
        ++word;
    }
    for (unsigned slot = 0; slot < TEXT_SLOTS; ++slot)
        used[slot] = text.slots[slot].type != TEXT_PARAM_NONE;
}

const char16_t* ITextKeepTerminated(TArray<char16_t>* buffer) {
    buffer->Add(0);
    return ITextTempKeep(static_cast<TArray<char16_t>&&>(*buffer));
}

// Opens a caller's buffer for one more coded text: empty, or its coded
// string with TEXT_CODE_CONCAT in place of the final zero word.
void ITextBufferOpenAppend(TArray<char16_t>* buffer) {
    ASSERT(buffer);
    if (!buffer->Count())
        return;
    ASSERT(buffer->Last() == 0);
    buffer->Last() = TEXT_CODE_CONCAT;
}

struct TextSubstituteRun {
    const TextSubstitute* request;
    TArray<char16_t>* out;
};

void ITextSubstituteCoded(TextSubstituteRun* run, const char16_t** cursor, unsigned depth);

// A player parameter replaced by its resolved name, when the resolver has
// one that fits; otherwise the parameter as it was.
void ITextSubstitutePlayer(TextSubstituteRun* run, uint32_t type, uint32_t value, unsigned depth) {
    const TextSubstitute& request = *run->request;
    const char16_t* const resolved = request.resolver(request.param, value);
    if (resolved) {
        if (!TextValidateCoded(resolved)) {
            LOG_AT(2, u"Text: the name resolved for player %u is no valid coded text", value);
        } else if (depth + 1 + ITextGetDepth(resolved) > TEXT_NEST_MAX) {
            LOG_AT(2, u"Text: the name resolved for player %u nests too deep", value);
        } else {
            run->out->Add((char16_t)(TEXT_CODE_PARAM + type - (TEXT_PARAM_PLAYER1 - TEXT_PARAM_CODED1)));
            ITextPutCoded(run->out, resolved);
            run->out->Add(TEXT_CODE_END);
            return;
        }
    }
    run->out->Add((char16_t)(TEXT_CODE_PARAM + type));
    ITextPutNumber(run->out, value);
}

// Copies one coded text, substituting its parameters in order.
void ITextSubstituteText(TextSubstituteRun* run, const char16_t** cursor, unsigned depth) {
    const char16_t* word = *cursor;
    uint32_t value = 0;
    ASSERT(ITextReadNumber(&word, &value));
    run->out->AddRange(*cursor, (uint32_t)(word - *cursor));
    while (ITextIsParamWord(*word)) {
        const uint32_t type = *word - TEXT_CODE_PARAM;
        const char16_t* const start = word++;
        if (ITextIsNumberType(type)) {
            ASSERT(ITextReadNumber(&word, &value));
            if (type >= run->request->firstType && type <= run->request->lastType)
                ITextSubstitutePlayer(run, type, value, depth);
            else
                run->out->AddRange(start, (uint32_t)(word - start));
        } else if (ITextIsLiteralType(type)) {
            ASSERT(ITextReadLiteral(&word));
            ++word;
            run->out->AddRange(start, (uint32_t)(word - start));
        } else {
            run->out->Add(*start);
            ITextSubstituteCoded(run, &word, depth + 1);
            ASSERT(*word == TEXT_CODE_END);
            run->out->Add(*word++);
        }
    }
    *cursor = word;
}

void ITextSubstituteCoded(TextSubstituteRun* run, const char16_t** cursor, unsigned depth) {
    for (;;) {
        ITextSubstituteText(run, cursor, depth);
        if (**cursor != TEXT_CODE_CONCAT)
            return;
        run->out->Add(*(*cursor)++);
    }
}

} // namespace

unsigned ITextParamSlot(uint32_t type) {
    ASSERT(type > TEXT_PARAM_NONE && type < TEXT_PARAM_TYPES);
    if (type <= TEXT_PARAM_NUMBER6)
        return type - TEXT_PARAM_NUMBER1;
    return 6 + (type - TEXT_PARAM_LITERAL1) % 3;
}

bool ITextReadNumber(const char16_t** cursor, uint32_t* value) {
    const char16_t* word = *cursor;
    uint64_t number = 0;
    for (unsigned digit = 0; digit < TEXT_NUMBER_DIGITS_MAX; ++digit, ++word) {
        const char16_t digitWord = (char16_t)(*word & ~TEXT_CODE_MORE);
        if (digitWord < TEXT_CODE_DIGIT)
            return false;
        const bool more = (*word & TEXT_CODE_MORE) != 0;
        // One spelling per number: no leading zero digit.
        if (!digit && more && digitWord == TEXT_CODE_DIGIT)
            return false;
        number = number * TEXT_NUMBER_RADIX + (digitWord - TEXT_CODE_DIGIT);
        if (!more) {
            if (number > UINT32_MAX)
                return false;
            *value = (uint32_t)number;
            *cursor = word + 1;
            return true;
        }
    }
    return false;
}

bool ITextReadText(const char16_t** cursor, unsigned depth, TextCodedView* text) {
    unsigned deepest = depth;
    return ITextReadTextDepth(cursor, depth, text, &deepest);
}

bool ITextReadCoded(const char16_t** cursor, unsigned depth, char16_t closer, unsigned* maxDepth) {
    unsigned deepest = depth;
    if (!ITextReadCodedDepth(cursor, depth, closer, &deepest))
        return false;
    if (maxDepth)
        *maxDepth = deepest;
    return true;
}

unsigned ITextGetDepth(const char16_t coded[]) {
    unsigned deepest = 0;
    const char16_t* word = coded;
    ASSERT(ITextReadCoded(&word, 0, 0, &deepest));
    return deepest;
}

bool TextValidateCoded(const char16_t text[]) {
    ASSERT(text);
    const char16_t* word = text;
    return ITextReadCoded(&word, 0, 0, nullptr);
}

const char16_t* TextEncode(uint32_t id) {
    return TextEncodeParamList(id, nullptr, 0);
}

const char16_t* TextEncodeParamList(uint32_t id, const TextArg args[], unsigned argCount) {
    TArray<char16_t> buffer = ITextTempTake();
    ITextPutText(&buffer, id, args, argCount);
    return ITextKeepTerminated(&buffer);
}

const char16_t* TextEncodeCodedParamList(const char16_t coded[], const TextArg args[], unsigned argCount) {
    ITextAssertCoded(coded);
    bool used[TEXT_SLOTS];
    ITextGetLastSlots(coded, used);
    TArray<char16_t> buffer = ITextTempTake();
    ITextPutCoded(&buffer, coded);
    ITextPutParams(&buffer, args, argCount, used);
    return ITextKeepTerminated(&buffer);
}

const char16_t* TextConcat(const char16_t coded[], uint32_t id) {
    return TextConcatParamList(coded, id, nullptr, 0);
}

const char16_t* TextConcatParamList(const char16_t coded[], uint32_t id, const TextArg args[],
                                    unsigned argCount) {
    ITextAssertCoded(coded);
    TArray<char16_t> buffer = ITextTempTake();
    ITextPutCoded(&buffer, coded);
    buffer.Add(TEXT_CODE_CONCAT);
    ITextPutText(&buffer, id, args, argCount);
    return ITextKeepTerminated(&buffer);
}

const char16_t* TextConcatCoded(const char16_t first[], const char16_t second[]) {
    ITextAssertCoded(first);
    ITextAssertCoded(second);
    TArray<char16_t> buffer = ITextTempTake();
    ITextPutCoded(&buffer, first);
    buffer.Add(TEXT_CODE_CONCAT);
    ITextPutCoded(&buffer, second);
    return ITextKeepTerminated(&buffer);
}

void TextBufferSet(TArray<char16_t>* buffer, uint32_t id) {
    TextBufferSetParamList(buffer, id, nullptr, 0);
}

void TextBufferSetParamList(TArray<char16_t>* buffer, uint32_t id, const TextArg args[], unsigned argCount) {
    ASSERT(buffer);
    buffer->Clear();
    ITextPutText(buffer, id, args, argCount);
    buffer->Add(0);
}

void TextBufferAppend(TArray<char16_t>* buffer, uint32_t id) {
    TextBufferAppendParamList(buffer, id, nullptr, 0);
}

void TextBufferAppendParamList(TArray<char16_t>* buffer, uint32_t id, const TextArg args[],
                               unsigned argCount) {
    ITextBufferOpenAppend(buffer);
    ITextPutText(buffer, id, args, argCount);
    buffer->Add(0);
}

void TextBufferAppendCoded(TArray<char16_t>* buffer, const char16_t coded[]) {
    ITextAssertCoded(coded);
    ASSERT(buffer);
    // The buffer's own words move when it grows: copy them out first.
    TArray<char16_t> copy;
    const uintptr_t address = (uintptr_t)coded;
    if (address >= (uintptr_t)buffer->Data() && address < (uintptr_t)(buffer->Data() + buffer->Count())) {
        copy.AddRange(coded, StrLen(coded) + 1);
        coded = copy.Data();
    }
    ITextBufferOpenAppend(buffer);
    buffer->AddRange(coded, StrLen(coded) + 1);
}

const char16_t* TextSubstituteParams(const TextSubstitute& substitute) {
    ITextAssertCoded(substitute.coded);
    ASSERT(substitute.resolver);
    ASSERT(substitute.firstType >= TEXT_PARAM_PLAYER1 && substitute.firstType <= substitute.lastType &&
           substitute.lastType <= TEXT_PARAM_PLAYER3);
    TArray<char16_t> buffer = ITextTempTake();
    TextSubstituteRun run = {&substitute, &buffer};
    const char16_t* word = substitute.coded;
    ITextSubstituteCoded(&run, &word, 0);
    ASSERT(*word == 0);
    return ITextKeepTerminated(&buffer);
}
