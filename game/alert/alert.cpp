// The alert through the platform layer's message box.

#include "game/alert/alert.h"

#include "base/os/core/err.h"
#include "base/os/osmsgbox.h"
#include "base/os/oswindow.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

namespace {

void IToUtf8(const char16_t text[], TArray<char>* bytes) {
    bytes->SetCount(StrUtf8Bytes(text));
    StrToUtf8(bytes->Data(), text, bytes->Count());
}

} // namespace

bool AlertRun(const char16_t text[], uint32_t flag) {
    ASSERT(text);
    TArray<char> message;
    TArray<char> caption;
    IToUtf8(text, &message);
    IToUtf8(ProductGetName(), &caption);
    uint32_t flags = OS_MSGBOX_OK;
    if (flag & ALERT_ERROR)
        flags |= OS_MSGBOX_ERROR;
    // Without a window yet the box stands alone.
    const unsigned answer = OsMessageBox(OsWindowGetCurrent(), message.Data(), caption.Data(), flags);
    return answer != OS_MSGBOX_ANSWER_NONE;
}
