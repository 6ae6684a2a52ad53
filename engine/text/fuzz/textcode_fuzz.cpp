// Coded strings from the server and templates from string files, both as
// arbitrary words: the input's first zero word ends a template that every
// looked-up id shares, the rest is the coded string. Whatever passes the
// check must format, substitute and collect its ids without reading beyond
// its words; substituting must keep it valid.

#include "engine/text/textint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct FuzzTemplates {
    const char16_t* shared;
};

TextLookup IFuzzLookup(void* param, uint32_t, uint32_t id, const char16_t** text) {
    // Even ids have the fuzzed template, odd ones miss: both paths run.
    if (id & 1)
        return TEXT_LOOKUP_MISSING;
    *text = static_cast<const FuzzTemplates*>(param)->shared;
    return TEXT_LOOKUP_FOUND;
}

const char16_t* IFuzzResolve(void*, uint32_t value) {
    // A name that nests once, or none: both branches of the substitution.
    if (value & 1)
        return nullptr;
    return TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_CODED1, TextEncode(value % TEXTSTRS), 0);
}

void IFuzzCollect(void* param, uint32_t id) {
    ASSERT(id < TEXTSTRS);
    ++*static_cast<unsigned*>(param);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Words exactly as many as the input holds, plus the terminators, so the
    // sanitizer sees any read beyond them.
    std::vector<char16_t> words(size / 2 + 2, 0);
    for (size_t index = 0; index + 1 < size; index += 2)
        words[index / 2] = (char16_t)ByteLoadLe16(data + index);
    size_t split = 0;
    while (words[split])
        ++split;
    std::vector<char16_t> tmpl(words.begin(), words.begin() + split + 1);
    std::vector<char16_t> coded(words.begin() + split + 1, words.end());
    coded.push_back(0);

    const bool valid = TextValidateCoded(coded.data());
    if (!valid)
        return 0;
    ASSERT(ITextGetDepth(coded.data()) <= TEXT_NEST_MAX);
    // A copy through a caller's buffer keeps every word.
    TArray<char16_t> copy;
    TextBufferAppendCoded(&copy, coded.data());
    ASSERT(copy.Count() == StrLen(coded.data()) + 1 && !memcmp(copy.Data(), coded.data(), copy.Bytes()));

    FuzzTemplates templates = {tmpl.data()};
    TArray<char16_t> out;
    for (uint32_t gender = 0; gender <= 1; ++gender) {
        TextSetPlayerGender(gender);
        ASSERT(ITextFormat(coded.data(), IFuzzLookup, &templates, &out));
        ASSERT(out.Count() && out.Count() <= TEXT_FORMAT_MAX_CHARS + 1 && !out.Last());
    }
    unsigned ids = 0;
    ITextCollectIds(coded.data(), IFuzzCollect, &ids);

    const TextSubstitute substitute = {coded.data(), TEXT_PARAM_PLAYER1, TEXT_PARAM_PLAYER3, IFuzzResolve,
                                       nullptr};
    const char16_t* const replaced = TextSubstituteParams(substitute);
    ASSERT(TextValidateCoded(replaced));
    ASSERT(ITextFormat(replaced, IFuzzLookup, &templates, &out));
    ASSERT(TextValidateCoded(TextConcatCoded(coded.data(), replaced)));
    TextReleaseTempBuffers();
    return 0;
}
