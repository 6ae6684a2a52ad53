// The auto-completing edit field: a class over the edit field that offers
// the words of its set that begin with what the player typed, in a popup
// placed by the look the classes above give it.

#include "engine/controls/ctledit.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "engine/controls/ctldef.h"

#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"

#include <algorithm>

namespace {

constexpr uint32_t MAX_SUGGESTIONS = 8;
constexpr uint32_t NONE = 0xFFFFFFFF;
// The popup's word to the field: a suggestion was clicked (param: its index).
constexpr uint32_t NOTIFY_TAKE = FRAME_NOTIFY_EX;
constexpr float ENTRY_PAD = 2;
constexpr float POPUP_MARGIN = 2;
constexpr uint32_t COLOR_PANEL = 0xFF20242Au;
constexpr uint32_t COLOR_PANEL_BORDER = 0xFF6A7380u;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0u;
constexpr uint32_t COLOR_CHOSEN = 0xFF3A5F9Au;

struct Words {
    TArray<char16_t> pool;
    TArray<uint32_t> starts;

    uint32_t Count() const { return starts.Count(); }
    const char16_t* At(uint32_t i) const { return pool.Data() + starts[i]; }
};

struct AutoEdit {
    FrameId id = 0;
    Words words;
    TArray<uint32_t> matches; // word indices shown, in the popup's order
    uint32_t chosen = NONE;   // index into matches
    bool settingText = false;
};

// Class-wide messages (4, 5, 6) come without a frame or an instance slot.
AutoEdit* Auto(const FrameMsgHdr& hdr) {
    return hdr.param ? static_cast<AutoEdit*>(FrameMsgInstance(hdr)) : nullptr;
}

// ---------------------------------------------------------------------------
// The built-in look: a panel of plain entries.

struct Entry {
    TArray<char16_t> text; // terminated
    bool chosen = false;
};

int EntryProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    Entry* const entry = hdr.param ? static_cast<Entry*>(FrameMsgInstance(hdr)) : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CREATE: {
        Entry* const made = new Entry;
        const char16_t* const text =
            reinterpret_cast<const char16_t*>(static_cast<const FrameMsgCreate*>(msg)->data);
        if (text)
            made->text.AddRange(text, StrLen(text));
        made->text.Add(0);
        FrameMsgInstance(hdr) = made;
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        delete entry;
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    case CTL_FLIST_ITEM_MSG_SELECTED:
    case CTL_FLIST_ITEM_MSG_DESELECTED:
        if (entry)
            entry->chosen = hdr.msgId == CTL_FLIST_ITEM_MSG_SELECTED;
        FrameInvalidateContent(hdr.frameId);
        return 1;
    case FRAME_MSG_MOUSE_DOWN:
        FrameNotifyParent(hdr.frameId, FRAME_NOTIFY_EX, 0, 0);
        return 1;
    case FRAME_MSG_BUILD_CONTENT: {
        if (!entry)
            break;
        const FrameMsgBuildContent& b = *static_cast<const FrameMsgBuildContent*>(msg);
        if (entry->chosen)
            FrameContentAddRect(hdr.frameId, b.client, COLOR_CHOSEN, 0, 2, nullptr);
        FrameContentAddText(hdr.frameId, entry->text.Data(), entry->text.Count() - 1,
                            {ENTRY_PAD, 0, b.clientWidth, b.clientHeight},
                            FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT, 0,
                            COLOR_TEXT, nullptr, nullptr, 6);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int PopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_MARGINS:
        if (reply)
            *static_cast<FrameMargins*>(reply) = {POPUP_MARGIN, POPUP_MARGIN, POPUP_MARGIN, POPUP_MARGIN};
        return 1;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& c = *static_cast<const FrameMsgContent*>(msg);
        if (c.kind != 0)
            break;
        const FrameRect& r = c.rect;
        FrameContentAddRect(hdr.frameId, r, COLOR_PANEL, 0, c.layer, nullptr);
        FrameContentAddRect(hdr.frameId, {r.x0, r.y0, r.x1, r.y0 + 1}, COLOR_PANEL_BORDER, 0, c.layer,
                            nullptr);
        FrameContentAddRect(hdr.frameId, {r.x0, r.y1 - 1, r.x1, r.y1}, COLOR_PANEL_BORDER, 0, c.layer,
                            nullptr);
        FrameContentAddRect(hdr.frameId, {r.x0, r.y0, r.x0 + 1, r.y1}, COLOR_PANEL_BORDER, 0, c.layer,
                            nullptr);
        FrameContentAddRect(hdr.frameId, {r.x1 - 1, r.y0, r.x1, r.y1}, COLOR_PANEL_BORDER, 0, c.layer,
                            nullptr);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Added on top of whatever popup the look names: a click on an entry (any
// of the notifications entries send for it) takes that suggestion.
int PopupClassProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
        if (n.notifyId == FRAME_NOTIFY_CLICK || n.notifyId == FRAME_NOTIFY_EX ||
            n.notifyId == CTL_FLIST_ITEM_NOTIFY_SELECT) {
            FrameNotifyParent(hdr.frameId, NOTIFY_TAKE, n.childCode, 0);
            return 1;
        }
    }
    return FrameDefProc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Suggestions.

FrameId Popup(const AutoEdit& a) {
    return FrameGetChild(a.id, CTL_EDIT_CHILD_SUGGESTIONS);
}

void Close(AutoEdit& a) {
    a.matches.Clear();
    a.chosen = NONE;
    if (const FrameId popup = Popup(a))
        FrameDestroy(popup);
}

void FindMatches(AutoEdit& a) {
    a.matches.Clear();
    a.chosen = NONE;
    TArray<char16_t> typed;
    typed.SetCount(CtlEditGetTextLength(a.id) + 1);
    CtlEditGetText(a.id, typed.Count(), typed.Data());
    const uint32_t n = StrLen(typed.Data());
    if (!n)
        return;
    for (uint32_t i = 0; i < a.words.Count() && a.matches.Count() < MAX_SUGGESTIONS; ++i) {
        const char16_t* const word = a.words.At(i);
        if (StrLen(word) > n && !StrCmpI(word, typed.Data(), n))
            a.matches.Add(i);
    }
}

void Choose(AutoEdit& a, uint32_t chosen) {
    const FrameId popup = Popup(a);
    if (!popup)
        return;
    if (a.chosen != NONE)
        if (const FrameId old = FrameGetChild(popup, a.chosen))
            FrameSendMessage(old, CTL_FLIST_ITEM_MSG_DESELECTED, nullptr, nullptr);
    a.chosen = chosen;
    if (const FrameId entry = FrameGetChild(popup, chosen))
        FrameSendMessage(entry, CTL_FLIST_ITEM_MSG_SELECTED, nullptr, nullptr);
}

// The popup below the field, or above it when the screen ends below.
void Place(const AutoEdit& a, FrameId popup, const CtlEditPopupLook& look) {
    FrameSize field = {0, 0};
    FrameGetPlacement(a.id, nullptr, &field, nullptr, nullptr);
    FrameMargins fm = {0, 0, 0, 0};
    FrameGetMargins(&fm, a.id);
    FrameMargins pm = {0, 0, 0, 0};
    FrameGetMargins(&pm, popup);
    const float entryHeight = FrameGetFontHeight(a.id) + 2 * ENTRY_PAD;
    float height = entryHeight * (float)a.matches.Count() + pm.bottom + pm.top;
    if (look.maxHeight > 0)
        height = std::min(height, look.maxHeight);
    const float width = std::max(field.width + look.widthAdjust, 1.0f);
    const float x = -fm.left + look.leftInset;
    float y = -fm.bottom - look.gapBelow - height;
    FramePoint onRoot = {0, 0};
    FrameMapPoint(&onRoot, a.id, {x, y}, 0);
    if (onRoot.y < 0)
        y = field.height - fm.bottom + look.gapAbove;
    FrameSetRectAnchored(popup, {x, y}, {width, height}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    const float innerWidth = width - pm.left - pm.right;
    const float innerTop = height - pm.bottom - pm.top;
    for (uint32_t i = 0; i < a.matches.Count(); ++i) {
        if (const FrameId entry = FrameGetChild(popup, i))
            FrameSetRect(entry, {0, innerTop - entryHeight * (float)(i + 1)}, {innerWidth, entryHeight});
    }
}

void Open(AutoEdit& a) {
    CtlEditPopupLook look = {};
    FrameSendMessage(a.id, CTL_EDIT_MSG_GET_POPUP_LOOK, nullptr, &look);
    const FrameId popup = FrameCreate(a.id, FRAME_STYLE_POPUP, CTL_EDIT_CHILD_SUGGESTIONS,
                                      look.popupProc ? look.popupProc : PopupProc, 0, nullptr);
    if (!popup || !FrameExists(popup))
        return;
    FrameAddClass(popup, PopupClassProc, 0);
    const FrameProc entryProc = look.entryProc ? look.entryProc : EntryProc;
    for (uint32_t i = 0; i < a.matches.Count() && FrameExists(popup); ++i)
        FrameCreate(popup, 0, i, entryProc, reinterpret_cast<uintptr_t>(a.words.At(a.matches[i])), nullptr);
    if (FrameExists(popup) && FrameExists(a.id))
        Place(a, popup, look);
}

void Refresh(AutoEdit& a) {
    Close(a);
    if (!FrameHasFocus(a.id))
        return;
    FindMatches(a);
    if (a.matches.Count())
        Open(a);
}

void Take(AutoEdit& a, uint32_t index) {
    if (index >= a.matches.Count())
        return;
    // The word is copied: closing the popup may not touch the set, but
    // setting the text notifies the parent, which may change it.
    TArray<char16_t> word;
    const char16_t* const chosen = a.words.At(a.matches[index]);
    word.AddRange(chosen, StrLen(chosen) + 1);
    Close(a);
    const FrameId id = a.id;
    a.settingText = true;
    CtlEditSetText(id, word.Data());
    // The parent hears of the change and may end the field.
    if (FrameExists(id))
        a.settingText = false;
}

void SetWords(AutoEdit& a, const CtlEditMsgWords* block) {
    Close(a);
    a.words.pool.Clear();
    a.words.starts.Clear();
    if (!block || !block->words)
        return;
    for (uint32_t i = 0; i < block->count; ++i) {
        const char16_t* const word = block->words[i];
        if (!word || !*word)
            continue;
        a.words.starts.Add(a.words.pool.Count());
        a.words.pool.AddRange(word, StrLen(word) + 1);
    }
}

// Keys while the popup is open; true when the key was the popup's.
bool PopupKey(AutoEdit& a, const FrameMsgKey& k) {
    if (!Popup(a) || !a.matches.Count())
        return false;
    const uint32_t last = a.matches.Count() - 1;
    switch (k.key) {
    case OS_KEY_DOWN:
        Choose(a, a.chosen == NONE || a.chosen >= last ? 0 : a.chosen + 1);
        return true;
    case OS_KEY_UP:
        Choose(a, a.chosen == NONE || a.chosen == 0 ? last : a.chosen - 1);
        return true;
    case OS_KEY_RETURN:
    case OS_KEY_PAD_ENTER:
    case OS_KEY_TAB:
        if (a.chosen == NONE)
            return false;
        Take(a, a.chosen);
        return true;
    case OS_KEY_ESCAPE:
        Close(a);
        return true;
    default:
        return false;
    }
}

int Dispatch(AutoEdit& a, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_EDIT_MSG_SET_WORDS:
        SetWords(a, static_cast<const CtlEditMsgWords*>(msg));
        return 1;
    case CTL_EDIT_MSG_SET_TEXT: {
        // Text set by the program offers nothing.
        const bool was = a.settingText;
        const FrameId id = a.id;
        a.settingText = true;
        Close(a);
        const int result = FrameDefProc(hdr, msg, reply);
        if (FrameExists(id))
            a.settingText = was;
        return result;
    }
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
        if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED && !a.settingText)
            Refresh(a);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify& n = *static_cast<const FrameMsgNotify*>(msg);
        if (n.childCode == CTL_EDIT_CHILD_SUGGESTIONS && n.notifyId == NOTIFY_TAKE) {
            Take(a, (uint32_t)n.param);
            return 1;
        }
        break;
    }
    case FRAME_MSG_KEY_DOWN:
        if (PopupKey(a, *static_cast<const FrameMsgKey*>(msg)))
            return 1;
        break;
    case FRAME_MSG_FOCUS:
        if (!FrameMsgGetValue(msg))
            Close(a);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

} // namespace

int CtlEditAutocompleteProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlEditProc;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CREATE: {
        AutoEdit* const a = new AutoEdit;
        a->id = hdr.frameId;
        FrameMsgInstance(hdr) = a;
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        delete Auto(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    AutoEdit* const a = Auto(hdr);
    return a ? Dispatch(*a, hdr, msg, reply) : FrameDefProc(hdr, msg, reply);
}
