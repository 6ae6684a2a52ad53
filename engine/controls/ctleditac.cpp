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
#include "engine/controls/ctlflist.h"
#include "engine/frame/frclass.h"

#include "base/os/osinput.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <algorithm>

namespace {

// Keeps an own copy of a word set and, on each change the player makes to the text, closes the
// popup and builds a new one from the words that match. Popup entries carry their match index as
// child code, so a click travels from entry to popup to field as an index, and the arrow keys move
// the same index. Taking a suggestion and program-set text both raise settingText, which stops the
// resulting change notification from opening a popup again. Matches are indices into the word set,
// so the popup has to be closed before the set changes.
constexpr uint32_t MAX_SUGGESTIONS = 8;
// Held by chosen while no entry is highlighted; real indices stay below MAX_SUGGESTIONS.
constexpr uint32_t NONE = 0xFFFFFFFF;
// The popup's word to the field: a suggestion was clicked (param: its index).
constexpr uint32_t NOTIFY_TAKE = FRAME_NOTIFY_EX;
constexpr float ENTRY_PAD = 2;
constexpr float POPUP_MARGIN = 2;
constexpr uint32_t COLOR_PANEL = 0xFF20242Au;
constexpr uint32_t COLOR_PANEL_BORDER = 0xFF6A7380u;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0u;
constexpr uint32_t COLOR_CHOSEN = 0xFF3A5F9Au;

// Words lie end to end in one pool, each with its terminator, and starts holds offsets because the
// pool may move as it grows. "ab" and "cde" give starts 0 and 3 in a pool of 7 characters. A
// pointer from At holds until the pool next changes.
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
    // True while the text is being set by code, so that OnNotifySelf does not take the change for
    // typing.
    bool settingText = false;
};

// ---------------------------------------------------------------------------
// The built-in look: a panel of plain entries.

class CEntry {
public:
    // The text arrives as the create parameter and is copied, so the entry does not depend on the
    // word pool afterwards. The terminator goes in even for a null text, which keeps Count() - 1
    // in OnBuild from wrapping below zero.
    int OnCreate(const FrameCall&, const FrameMsgCreate& create) {
        const char16_t* const text = reinterpret_cast<const char16_t*>(create.data);
        if (text)
            m_text.AddRange(text, StrLen(text));
        m_text.Add(0);
        return 0;
    }
    int OnSelected(const FrameCall& call) { return Show(call, true); }
    int OnDeselected(const FrameCall& call) { return Show(call, false); }
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse&) {
        // The popup learns which entry was pressed from the child code that comes with the
        // notification, so no parameter is needed.
        FrameNotifyParent(call.Id(), FRAME_NOTIFY_EX, 0, 0);
        return 1;
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& b) {
        if (m_chosen)
            FrameContentAddRect(call.Id(), b.client, COLOR_CHOSEN, 0, 2, nullptr);
        FrameContentAddText(call.Id(), m_text.Data(), m_text.Count() - 1,
                            {ENTRY_PAD, 0, b.clientWidth, b.clientHeight},
                            FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT, 0,
                            COLOR_TEXT, nullptr, nullptr, 6);
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CEntry::OnCreate>,
                                    FrameOn<CtlFrameListItemSelectedMsg, &CEntry::OnSelected>,
                                    FrameOn<CtlFrameListItemDeselectedMsg, &CEntry::OnDeselected>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CEntry::OnMouseDown>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CEntry::OnBuild>>;

private:
    int Show(const FrameCall& call, bool chosen) {
        m_chosen = chosen;
        FrameInvalidateContent(call.Id());
        return 1;
    }

    TArray<char16_t> m_text; // terminated
    bool m_chosen = false;
};

class CPopup {
public:
    int OnMargins(const FrameCall&, FrameMargins* margins) {
        if (margins)
            *margins = {POPUP_MARGIN, POPUP_MARGIN, POPUP_MARGIN, POPUP_MARGIN};
        return 1;
    }
    int OnContent(const FrameCall& call, const FrameMsgContent& c) {
        if (c.kind != 0)
            return call.Default();
        const FrameRect& r = c.rect;
        const FrameId id = call.Id();
        // The fill goes in before the four one-unit edges, which share its layer and lie within
        // the same rectangle.
        FrameContentAddRect(id, r, COLOR_PANEL, 0, c.layer, nullptr);
        FrameContentAddRect(id, {r.x0, r.y0, r.x1, r.y0 + 1}, COLOR_PANEL_BORDER, 0, c.layer, nullptr);
        FrameContentAddRect(id, {r.x0, r.y1 - 1, r.x1, r.y1}, COLOR_PANEL_BORDER, 0, c.layer, nullptr);
        FrameContentAddRect(id, {r.x0, r.y0, r.x0 + 1, r.y1}, COLOR_PANEL_BORDER, 0, c.layer, nullptr);
        FrameContentAddRect(id, {r.x1 - 1, r.y0, r.x1, r.y1}, COLOR_PANEL_BORDER, 0, c.layer, nullptr);
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_MARGINS, &CPopup::OnMargins>,
                                    FrameOnMsg<FRAME_MSG_CONTENT, &CPopup::OnContent>>;
};

// Added on top of whatever popup the look names: a click on an entry (any
// of the notifications entries send for it) takes that suggestion.
class CPopupTake {
public:
    int OnNotify(const FrameCall& call, const FrameMsgNotify& n) {
        if (n.notifyId != FRAME_NOTIFY_CLICK && n.notifyId != FRAME_NOTIFY_EX &&
            n.notifyId != CTL_FLIST_ITEM_NOTIFY_SELECT)
            return call.Default();
        // The entry's child code is its index in matches, as Open assigned it. It goes on as the
        // parameter, since the field sees the popup's own code as childCode.
        FrameNotifyParent(call.Id(), NOTIFY_TAKE, n.childCode, 0);
        return 1;
    }

    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_NOTIFY, &CPopupTake::OnNotify>>;
};

int EntryProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CEntry>::Proc(hdr, msg, reply);
}

int PopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CPopup>::Proc(hdr, msg, reply);
}

int PopupClassProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CPopupTake>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Suggestions.

FrameId Popup(const AutoEdit& a) {
    // The popup's id is not stored; it is looked up by child code each time, so a popup that was
    // destroyed elsewhere leaves no stale id behind.
    return FrameGetChild(a.id, CTL_EDIT_CHILD_SUGGESTIONS);
}

void Close(AutoEdit& a) {
    // The matches are emptied before the frame goes, so whatever runs during its destruction finds
    // nothing to choose or take.
    a.matches.Clear();
    a.chosen = NONE;
    if (const FrameId popup = Popup(a))
        FrameDestroy(popup);
}

void FindMatches(AutoEdit& a) {
    a.matches.Clear();
    a.chosen = NONE;
    TArray<char16_t> typed;
    // One more than the length, for the terminator.
    typed.SetCount(CtlEditGetTextLength(a.id) + 1);
    CtlEditGetText(a.id, typed.Count(), typed.Data());
    const uint32_t n = StrLen(typed.Data());
    if (!n)
        return;
    for (uint32_t i = 0; i < a.words.Count() && a.matches.Count() < MAX_SUGGESTIONS; ++i) {
        const char16_t* const word = a.words.At(i);
        // A word has to be longer than the typed text, so one typed out in full is not offered.
        // With "ab" typed, n is 2: "ab" fails the length test, while "abc" passes and has its
        // first two characters compared.
        if (StrLen(word) > n && !StrCmpI(word, typed.Data(), n))
            a.matches.Add(i);
    }
}

// Moves the highlight by message, so entries of a look's own class can show it in their own way.
// The old entry is told before the new one, and chosen is the index Take later receives from the
// keyboard.
void Choose(AutoEdit& a, uint32_t chosen) {
    const FrameId popup = Popup(a);
    if (!popup)
        return;
    if (a.chosen != NONE)
        if (const FrameId old = FrameGetChild(popup, a.chosen))
            FrameSendMsg<CtlFrameListItemDeselectedMsg>(old);
    a.chosen = chosen;
    if (const FrameId entry = FrameGetChild(popup, chosen))
        FrameSendMsg<CtlFrameListItemSelectedMsg>(entry);
}

// The popup below the field, or above it when the screen ends below.
void Place(const AutoEdit& a, FrameId popup, const CtlEditPopupLook& look) {
    FrameSize field = {0, 0};
    FrameGetPlacement(a.id, nullptr, &field, nullptr, nullptr);
    FrameMargins fm = {0, 0, 0, 0};
    FrameGetMargins(&fm, a.id);
    FrameMargins pm = {0, 0, 0, 0};
    FrameGetMargins(&pm, popup);
    // With a font height of 12 an entry is 16 high; three entries and popup margins of 2 above and
    // below make 52, unless maxHeight cuts it.
    const float entryHeight = FrameGetFontHeight(a.id) + 2 * ENTRY_PAD;
    float height = entryHeight * (float)a.matches.Count() + pm.bottom + pm.top;
    if (look.maxHeight > 0)
        height = std::min(height, look.maxHeight);
    // The inset moves the popup's left edge, not its right: it narrows the popup.
    const float width = std::max(field.width - look.leftInset + look.widthAdjust, 1.0f);
    const float x = -fm.left + look.leftInset;
    // Positions are in the field's client units with y growing upwards, so the field's outer
    // bottom edge is at -fm.bottom. With a margin of 2, a gap of 1 and a height of 52, y is -55
    // and the popup's top is at -3, one unit below the field.
    float y = -fm.bottom - look.gapBelow - height;
    FramePoint onRoot = {0, 0};
    FrameMapPoint(&onRoot, a.id, {x, y}, 0);
    // A negative y on the root means the popup would run past the bottom, so its lower edge is put
    // gapAbove over the field's top edge instead.
    if (onRoot.y < 0)
        y = field.height - fm.bottom + look.gapAbove;
    FrameSetRectAnchored(popup, {x, y}, {width, height}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    const float innerWidth = width - pm.left - pm.right;
    const float innerTop = height - pm.bottom - pm.top;
    for (uint32_t i = 0; i < a.matches.Count(); ++i) {
        // Entry 0 is at the top. For an inner height of 48 and entries of 16 the lower edges are
        // 32, 16 and 0.
        if (const FrameId entry = FrameGetChild(popup, i))
            FrameSetRect(entry, {0, innerTop - entryHeight * (float)(i + 1)}, {innerWidth, entryHeight});
    }
}

void Open(AutoEdit& a) {
    // The look is asked of the field by message, so the classes over it can answer; a null
    // procedure in it selects the built-in one.
    const CtlEditPopupLook look = FrameAskMsg<CtlEditGetPopupLookMsg>(a.id);
    const FrameId popup = FrameCreate(a.id, FRAME_STYLE_POPUP, CTL_EDIT_CHILD_SUGGESTIONS,
                                      look.popupProc ? look.popupProc : PopupProc, 0, nullptr);
    if (!popup || !FrameExists(popup))
        return;
    FrameAddClass(popup, PopupClassProc, 0);
    const FrameProc entryProc = look.entryProc ? look.entryProc : EntryProc;
    // Creating a frame runs its handlers, which may end the popup, so its existence is tested
    // before each entry. The index i becomes the child code that Choose and CPopupTake rely on.
    for (uint32_t i = 0; i < a.matches.Count() && FrameExists(popup); ++i)
        FrameCreate(popup, 0, i, entryProc, reinterpret_cast<uintptr_t>(a.words.At(a.matches[i])), nullptr);
    if (FrameExists(popup) && FrameExists(a.id))
        Place(a, popup, look);
}

void Refresh(AutoEdit& a) {
    // Closed before any test, so a popup for the former text never remains when focus is gone or
    // nothing matches.
    Close(a);
    if (!FrameHasFocus(a.id))
        return;
    FindMatches(a);
    if (a.matches.Count())
        Open(a);
}

void Take(AutoEdit& a, uint32_t index) {
    // The index may come from a notification, so it is checked against the current matches. Close
    // empties them, which is why the word is looked up before it.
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
    // The parent hears of the change and may end the field; the instance
    // outlives it until this handler returns.
    CtlEditSetText(id, word.Data());
    a.settingText = false;
}

void SetWords(AutoEdit& a, const CtlEditMsgWords* block) {
    // The matches index the old words and would point at wrong or absent ones once the pool is
    // refilled. A null block or null array leaves the set empty.
    Close(a);
    a.words.pool.Clear();
    a.words.starts.Clear();
    if (!block || !block->words)
        return;
    for (uint32_t i = 0; i < block->count; ++i) {
        const char16_t* const word = block->words[i];
        // Null and empty words are skipped, so word indices count the kept words and may differ
        // from positions in the block.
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
        // Both arrows wrap. With three matches last is 2: down goes from none to 0 and from 2 to
        // 0, up goes from none to 2 and from 0 to 2.
        Choose(a, a.chosen == NONE || a.chosen >= last ? 0 : a.chosen + 1);
        return true;
    case OS_KEY_UP:
        Choose(a, a.chosen == NONE || a.chosen == 0 ? last : a.chosen - 1);
        return true;
    case OS_KEY_RETURN:
    case OS_KEY_PAD_ENTER:
    case OS_KEY_TAB:
        // Without a highlighted entry these keys are left to the field, so Enter and Tab keep
        // their usual effect while suggestions are merely on show.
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

class CAutoEdit {
public:
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        m_a.id = call.Id();
        return 0;
    }
    int OnSetWords(const FrameCall&, const CtlEditMsgWords* words) {
        SetWords(m_a, words);
        return 1;
    }
    int OnSetText(const FrameCall& call, const char16_t* text) {
        // Text set by the program offers nothing.
        const bool was = m_a.settingText;
        m_a.settingText = true;
        Close(m_a);
        const int result = FramePassMsg<CtlEditSetTextMsg>(call, text);
        m_a.settingText = was;
        return result;
    }
    int OnNotifySelf(const FrameCall& call, const FrameMsgNotify& n, uint32_t*) {
        if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_a.settingText)
            Refresh(m_a);
        return call.Default();
    }
    int OnNotify(const FrameCall& call, const FrameMsgNotify& n) {
        // Both tests are needed: NOTIFY_TAKE equals FRAME_NOTIFY_EX, a value that other children
        // of the field may send with another meaning.
        if (n.childCode != CTL_EDIT_CHILD_SUGGESTIONS || n.notifyId != NOTIFY_TAKE)
            return call.Default();
        Take(m_a, (uint32_t)n.param);
        return 1;
    }
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
        // The popup gets the key first, so the arrows move the highlight instead of reaching the
        // edit field.
        return PopupKey(m_a, key) ? 1 : call.Default();
    }
    int OnFocus(const FrameCall& call, uint32_t gained) {
        if (!gained)
            Close(m_a);
        return call.Default();
    }

    static FrameProc BaseProc() { return CtlEditProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CAutoEdit::OnCreate>,
                                    FrameOn<CtlEditSetWordsMsg, &CAutoEdit::OnSetWords>,
                                    FrameOn<CtlEditSetTextMsg, &CAutoEdit::OnSetText>,
                                    FrameOnMsg<FRAME_MSG_NOTIFY_SELF, &CAutoEdit::OnNotifySelf>,
                                    FrameOnMsg<FRAME_MSG_NOTIFY, &CAutoEdit::OnNotify>,
                                    FrameOnMsg<FRAME_MSG_KEY_DOWN, &CAutoEdit::OnKeyDown>,
                                    FrameOnMsg<FRAME_MSG_FOCUS, &CAutoEdit::OnFocus>>;

private:
    AutoEdit m_a;
};

} // namespace

int CtlEditAutocompleteProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CAutoEdit>::Proc(hdr, msg, reply);
}
