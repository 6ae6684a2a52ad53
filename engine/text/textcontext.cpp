// The text context (language, player gender) and the temporary buffers.
//
// The language and gender belong to the run, so they live in the property
// context's text slot. The temporary buffers belong to the thread instead:
// a thread without a property context shares the default context with every
// other such thread, and buffers handed out there would race.

#include "engine/text/textint.h"

#include "engine/text/textdecodeint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"

#include <utility>

namespace {

// The default context's record, shared by every thread without a context.
TextContext s_defaultContext;

void* ITextSlotCreate() {
    return new TextContext;
}

void ITextSlotDestroy(void* value) {
    if (value == &s_defaultContext)
        return;
    TextContext* const context = static_cast<TextContext*>(value);
    ITextLoadStateDestroy(context->loadState);
    delete context;
}

// Runs on the starting thread, which has no context yet: the set reaches the
// default context.
[[maybe_unused]] const bool s_slotRegistered = [] {
    PropRegisterSlot(PROP_SLOT_TEXT, ITextSlotCreate);
    PropRegisterSlotDestroy(PROP_SLOT_TEXT, ITextSlotDestroy);
    PropSet(PROP_SLOT_TEXT, &s_defaultContext);
    return true;
}();

// Buffers in use hold coded strings handed out since the last release; free
// ones keep their storage for the next strings.
struct TextTempBuffers {
    TArray<TArray<char16_t>> used;
    TArray<TArray<char16_t>> free;
};

thread_local TextTempBuffers t_temp;

} // namespace

TextContext* ITextGetContext() {
    TextContext* const context = static_cast<TextContext*>(PropGet(PROP_SLOT_TEXT));
    ASSERT(context);
    return context;
}

CTextLoadState* ITextGetLoadState() {
    TextContext* const context = ITextGetContext();
    if (!context->loadState)
        context->loadState = ITextLoadStateCreate();
    return context->loadState;
}

TArray<char16_t> ITextTempTake() {
    if (!t_temp.free.Count())
        return TArray<char16_t>();
    TArray<char16_t> buffer = t_temp.free.Pop();
    buffer.Clear();
    return buffer;
}

const char16_t* ITextTempKeep(TArray<char16_t>&& buffer) {
    ASSERT(buffer.Count() && buffer.Last() == 0);
    // The words stay where they are while the buffer's record moves.
    const char16_t* const words = buffer.Data();
    t_temp.used.Add(std::move(buffer));
    return words;
}

unsigned ITextTempGetUsedCount() {
    return t_temp.used.Count();
}

unsigned ITextTempGetFreeCount() {
    return t_temp.free.Count();
}

void TextReleaseTempBuffers() {
    while (t_temp.used.Count()) {
        TArray<char16_t> buffer = t_temp.used.Pop();
        if (t_temp.free.Count() < TEXT_TEMP_FREE_MAX)
            t_temp.free.Add(std::move(buffer));
    }
}

void TextSetPlayerGender(uint32_t gender) {
    ASSERT(gender <= 1);
    ITextGetContext()->playerGender = gender;
}

uint32_t TextGetPlayerGender() {
    return ITextGetContext()->playerGender;
}

void TextSetLanguage(uint32_t language) {
    ASSERT(language < TEXT_LANGUAGES);
    ITextGetContext()->language = language;
}

uint32_t TextGetLanguage() {
    return ITextGetContext()->language;
}
