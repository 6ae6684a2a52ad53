// The clipboard's Unicode text through the installed back end.

#include "base/os/osclipboard.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <atomic>

namespace {

std::atomic<const OsClipboardBackEnd*> s_backEnd{OsClipboardSystemBackEnd()};

} // namespace

void OsClipboardSetBackEnd(const OsClipboardBackEnd* backEnd) {
    s_backEnd.store(backEnd);
}

void OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text) {
    ASSERT(text);
    ASSERT(!text->Count());
    ASSERT(maxChars);
    const OsClipboardBackEnd* const backEnd = s_backEnd.load();
    if (backEnd && maxChars > 1) {
        text->SetCount(maxChars);
        if (backEnd->getText(text->Data(), maxChars)) {
            // The back end's terminator is not trusted to lie within the array.
            (*text)[maxChars - 1] = 0;
            text->Shrink(StrLen(text->Data()) + 1);
            return;
        }
        text->Clear();
    }
    text->Add(0);
}

void OsClipboardSetText(const char16_t text[]) {
    ASSERT(text);
    const OsClipboardBackEnd* const backEnd = s_backEnd.load();
    if (backEnd)
        backEnd->setText(text);
}
