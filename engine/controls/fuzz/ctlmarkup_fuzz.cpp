// Mark-up texts from other players and from the server, as any characters:
// the first byte chooses how the rest reads (0: UTF-16 words in
// little-endian order; else one character a byte, which reaches the tags
// sooner). The reader must stay inside the text, move forward with every
// token and hand out spans that follow one another; the stripped text must
// hold exactly the shown characters and breaks, and stay inside its buffer.

#include "engine/controls/ctlmarkup.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A heap block exactly as long as the text, without a terminator, so the
// sanitizer sees any read past it.
std::unique_ptr<char16_t[]> Characters(const uint8_t* data, size_t size, uint32_t* length) {
    const bool words = size && data[0] == 0;
    const uint8_t* const body = size ? data + 1 : data;
    const size_t bytes = size ? size - 1 : 0;
    *length = (uint32_t)(words ? bytes / 2 : bytes);
    std::unique_ptr<char16_t[]> text(new char16_t[*length ? *length : 1]);
    for (uint32_t i = 0; i < *length; ++i)
        text[i] = words ? (char16_t)ByteLoadLe16(body + 2 * i) : (char16_t)body[i];
    return text;
}

void CheckTextToken(const char16_t* text, const CtlMarkupToken& token) {
    for (uint32_t i = 0; i < token.length; ++i) {
        const char16_t ch = text[token.start + i];
        ASSERT(ch != u'\n');
        // Outside quotes a '<' that is shown begins its token.
        ASSERT(ch != u'<' || i == 0 || (token.flags & CTL_MARKUP_FLAG_QUOTED));
    }
}

// The shown characters and breaks that the reader yields.
uint32_t ReadAll(const char16_t* text, uint32_t length) {
    CtlMarkupReader reader;
    CtlMarkupBegin(&reader, text, length);
    CtlMarkupToken token;
    uint32_t end = 0;
    uint32_t tokens = 0;
    uint32_t shown = 0;
    while (CtlMarkupNext(&reader, &token)) {
        ASSERT(token.length && token.start >= end && token.start + token.length <= length);
        ASSERT(++tokens <= length);
        end = token.start + token.length;
        if (token.kind == CTL_MARKUP_TOKEN_TEXT) {
            CheckTextToken(text, token);
            shown += token.length;
        } else if (token.kind == CTL_MARKUP_TOKEN_BREAK || token.kind == CTL_MARKUP_TOKEN_PARAGRAPH) {
            ++shown;
        } else if (token.kind == CTL_MARKUP_TOKEN_STYLE) {
            ASSERT(token.nameLength && token.nameStart > token.start &&
                   token.nameStart + token.nameLength < token.start + token.length);
        }
    }
    ASSERT(reader.pos == length);
    return shown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t length = 0;
    const std::unique_ptr<char16_t[]> text = Characters(data, size, &length);
    const uint32_t shown = ReadAll(text.get(), length);

    ASSERT(CtlMarkupStrip(text.get(), length, nullptr, 0) == shown);
    // A buffer cut short: terminated inside its capacity, the full count still told.
    const uint32_t capacity = (uint32_t)(size % 17) + 1;
    std::unique_ptr<char16_t[]> out(new char16_t[capacity]);
    ASSERT(CtlMarkupStrip(text.get(), length, out.get(), capacity) == shown);
    const uint32_t kept = shown < capacity ? shown : capacity - 1;
    ASSERT(out[kept] == 0);
    return 0;
}
