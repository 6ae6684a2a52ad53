// The edit field: text, caret and selection, the keys and the clipboard,
// input-method composition, and the drawing through content parts.
//
// Positions are counted in UTF-16 units; the caret never rests inside a
// surrogate pair and a cut never splits one. The text shown is the text
// with the composition (while the input method composes) put in at the
// caret; its character positions are measured once per change.

#include "engine/controls/ctledit.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctleditint.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/rtl/core/memprim.h"
#include "base/os/core/err.h"
#include "base/os/osclipboard.h"
#include "base/os/osinput.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <algorithm>

namespace {

// What a field holds unless told otherwise: characters with the terminator.
constexpr uint32_t DEFAULT_MAX_CHARS = 1024;
// Passed to FrameDecodeText by OnSetHint and checked again in OnText, so that a decoded text asked
// for under another code goes on to the base.
constexpr uint32_t HINT_DECODE_CODE = 0xC7E0;
// Also taken off the width in KeepCaretVisible, so the caret after the last character is still
// drawn whole inside the field.
constexpr float CARET_WIDTH = 1;
constexpr float FIELD_MARGIN_X = 4;
constexpr float FIELD_MARGIN_Y = 2;
constexpr float MARK_HEIGHT = 2;

// The controls' plain look, and what only a field shows.
constexpr uint32_t COLOR_BACK = CTL_COLOR_WELL;
constexpr uint32_t COLOR_BACK_READ_ONLY = CTL_COLOR_FACE_DISABLED;
constexpr uint32_t COLOR_BORDER = CTL_COLOR_BORDER;
constexpr uint32_t COLOR_BORDER_FOCUS = CTL_COLOR_BORDER_FOCUS;
constexpr uint32_t COLOR_TEXT = CTL_COLOR_TEXT;
constexpr uint32_t COLOR_TEXT_DISABLED = CTL_COLOR_TEXT_DISABLED;
constexpr uint32_t COLOR_HINT = 0xFF7E8590u;
constexpr uint32_t COLOR_INVALID = 0xFFFF6060u;
constexpr uint32_t COLOR_SELECTION = 0xFF3A5F9Au;
constexpr uint32_t COLOR_CARET = 0xFFF0F0F0u;
constexpr uint32_t COLOR_COMPOSITION = 0xFFA096DCu;

// Layers 4-8 are clipped by the field itself: what scrolls goes there.
constexpr uint32_t LAYER_SELECTION = 4;
constexpr uint32_t LAYER_MARKS = 5;
constexpr uint32_t LAYER_TEXT = 6;
constexpr uint32_t LAYER_CARET = 7;
constexpr uint32_t LAYER_INDICATOR = 8;

// Large enough that a single line is not limited by the box it is measured in; AddRun uses it as
// the right edge of every run for the same reason.
constexpr float MEASURE_EXTENT = 1e6f;

// The plan's private message: far from the numbers the classes above forward.
constexpr uint32_t MSG_PLAN = 0x7FFF7E01;
// The width and height to plan for are the sender's and need not be the field's present size.
struct MsgPlan {
    float width;
    float height;
    // Belongs to the sender; OnPlan fills it in place.
    ICtlEditPlan* plan;
};
using PlanMsg = TFrameMsgDesc<MSG_PLAN, MsgPlan>;

bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}
bool IsLowSurrogate(char16_t ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}
// The first test takes in the control characters as well as the space; the other two are the
// ideographic space and the no-break space.
bool IsBlank(char16_t ch) {
    return ch <= 0x20 || ch == 0x3000 || ch == 0xA0;
}
// Every character from 0x80 up that is not blank counts as part of a word. Both halves of a
// surrogate pair therefore do, which is why WordLeft, WordRight and SelectWord need no Snap: they
// cannot stop between two word characters. The apostrophe keeps "don't" one word.
bool IsWordChar(char16_t ch) {
    if (IsBlank(ch))
        return false;
    if (ch < 0x80)
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
               ch == '_' || ch == '\'';
    return true;
}

// The state of one field. The caret and the anchor are indices into text, at most text.Count(),
// and the text holds at most maxChars - 1 units. The composition is kept apart from the text until
// it is committed, so an index into the shown text has to be converted while there is one.
struct CtlEdit {
    FrameId id = 0;
    TArray<char16_t> text; // not terminated
    // May be shorter than the text; characters past its end count as unmarked.
    TArray<uint8_t> marks; // one per character from the first
    TArray<char16_t> hint;
    TArray<char16_t> composition;
    // Meaningful only while positionsValid is set. Entry i is the left edge of shown unit i, and
    // the last entry is the whole width.
    TArray<float> positions; // of the shown text: count + 1 entries
    uint32_t caret = 0;
    // Equal to the caret when nothing is selected; it may lie on either side of it.
    uint32_t anchor = 0; // the other end of the selection
    // Counted from the start of the composition, not of the text.
    uint32_t compositionCaret = 0;
    // Counts the terminator that text itself does not hold, so it must be at least 1.
    uint32_t maxChars = DEFAULT_MAX_CHARS;
    // How far the text is moved left, in client units: a character at position p is drawn at p -
    // scroll.
    float scroll = 0;
    bool readOnly = false;
    bool focused = false;
    bool dragging = false;
    // Cleared by whatever changes the shown text or its style; Measure does nothing while it is
    // set.
    bool positionsValid = false;
};

// Text an edit control lets go of is wiped first, spare room included: a
// password typed into it must not stay behind in freed memory.
void WipeText(TArray<char16_t>* text) {
    // The wipe goes by AllocCount because units cut off earlier may still lie in the spare room,
    // and it comes before Clear, while the storage is still at hand.
    MemWipe(text->Data(), text->AllocCount() * sizeof(char16_t));
    text->Clear();
}

// The most units the text may hold: 1023 for the default of 1024. With maxChars 0 the subtraction
// would wrap, hence the assertion in SetMaxChars.
uint32_t Limit(const CtlEdit& e) {
    return e.maxChars - 1;
}

bool HasSelection(const CtlEdit& e) {
    return e.caret != e.anchor;
}
uint32_t SelStart(const CtlEdit& e) {
    return std::min(e.caret, e.anchor);
}
uint32_t SelEnd(const CtlEdit& e) {
    return std::max(e.caret, e.anchor);
}

// A position moved off the inside of a surrogate pair, backward or forward.
uint32_t Snap(const TArray<char16_t>& text, uint32_t pos, bool forward) {
    // A position past the end becomes the end, which callers such as OnSetSelection rely on. For
    // the units {a, high, low}, position 2 lies inside the pair and becomes 1 backward or 3
    // forward.
    pos = std::min(pos, text.Count());
    if (pos > 0 && pos < text.Count() && IsLowSurrogate(text[pos]) && IsHighSurrogate(text[pos - 1]))
        return forward ? pos + 1 : pos - 1;
    return pos;
}

// How much of count units starting at text fits in room units, whole pairs only.
uint32_t FitUnits(const char16_t text[], uint32_t count, uint32_t room) {
    // Here nothing is cut, so the last unit is not looked at. Only a real cut is checked: of {a,
    // high, low} with room 2, unit 1 is a high half, so just 1 unit is taken. Paste depends on
    // this difference.
    if (count <= room)
        return count;
    if (room > 0 && IsHighSurrogate(text[room - 1]))
        return room - 1;
    return room;
}

// ---------------------------------------------------------------------------
// The shown text and its positions.

bool IsPassword(const FrameCall& call) {
    return (call.Styles() & CTL_EDIT_STYLE_PASSWORD) != 0;
}

// An input method that reports a composition with no text yet does not count as composing, so keys
// and clicks keep working as usual.
bool Composing(const CtlEdit& e) {
    return e.composition.Count() != 0;
}

// The shown text: the composition put in at the caret; '*' for a password.
void Shown(const CtlEdit& e, bool password, TArray<char16_t>* out) {
    out->Clear();
    // Without a composition the split point is the end, so the first range copies the whole text
    // and the other two add nothing.
    const uint32_t at = Composing(e) ? e.caret : e.text.Count();
    out->AddRange(e.text.Data(), at);
    out->AddRange(e.composition.Data(), e.composition.Count());
    out->AddRange(e.text.Data() + at, e.text.Count() - at);
    if (password) {
        // One star per UTF-16 unit, not per character, so that indices into the shown text stay
        // the same as without the password style.
        for (char16_t& ch : *out)
            ch = u'*';
    }
}

// The caret's index in the shown text.
uint32_t ShownCaret(const CtlEdit& e) {
    // With the caret at 3 and the composition's own caret at 2, the caret is drawn before shown
    // unit 5.
    return Composing(e) ? e.caret + e.compositionCaret : e.caret;
}

// Only the style matters for measuring; the colour in the default answer is ignored here, and Plan
// asks again for the colour it draws with.
uint32_t TextStyle(FrameId id) {
    return FrameAskMsg<CtlEditGetTextLookMsg>(id, {COLOR_TEXT, FRAME_TEXT_STYLE_DEFAULT}).style;
}

float Advance(FrameId id, const char16_t text[], uint32_t count, uint32_t style) {
    FrameSize size = {0, 0};
    FrameMeasureText(&size, id, text, count, {0, 0, MEASURE_EXTENT, MEASURE_EXTENT}, FRAME_TEXT_SINGLE_LINE,
                     style, 0, nullptr);
    return size.width;
}

// Every character is measured on its own and the widths are added up, so two characters 7 and 8
// wide give the positions 0, 7, 15. This costs one measuring call per character, which is why the
// result is kept until positionsValid is cleared.
void Measure(CtlEdit& e, bool password) {
    if (e.positionsValid)
        return;
    TArray<char16_t> shown;
    Shown(e, password, &shown);
    const uint32_t style = TextStyle(e.id);
    // The extra entry gives the position after the last character. An empty text still has entry
    // 0, so reading the caret's position or Last() is valid for it too.
    e.positions.SetCount(shown.Count() + 1);
    float x = 0;
    uint32_t i = 0;
    e.positions[0] = 0;
    while (i < shown.Count()) {
        // A high half that is the very last unit is measured alone, so nothing past the end is
        // read.
        const uint32_t units = (IsHighSurrogate(shown[i]) && i + 1 < shown.Count()) ? 2 : 1;
        x += Advance(e.id, shown.Data() + i, units, style);
        // Both units of a pair get the position after the pair: one 12 wide at the start gives 0,
        // 12, 12.
        for (uint32_t k = 1; k <= units; ++k)
            e.positions[i + k] = x;
        i += units;
    }
    e.positionsValid = true;
}

// The placement's size includes the margins; they are taken off, and a field narrower than its
// margins counts as 0 wide.
float ClientWidth(FrameId id) {
    FrameSize size = {0, 0};
    FrameGetPlacement(id, nullptr, &size, nullptr, nullptr);
    FrameMargins m = {0, 0, 0, 0};
    FrameGetMargins(&m, id);
    return std::max(size.width - m.left - m.right, 0.0f);
}

// Scrolls the least that keeps the caret inside the field, and no further
// than the text needs.
void KeepCaretVisible(CtlEdit& e, bool password, float width) {
    Measure(e, password);
    const float caretX = e.positions[ShownCaret(e)];
    const float total = e.positions.Last();
    // With a width of 101 the room is 100. A caret at 130 with scroll 0 moves the scroll to 30. If
    // deleting then leaves a text 110 wide, the last check brings the scroll back to 10.
    const float room = std::max(width - CARET_WIDTH, 0.0f);
    if (caretX - e.scroll > room)
        e.scroll = caretX - room;
    if (caretX < e.scroll)
        e.scroll = caretX;
    // Safe to do last: it only lowers the scroll, and the caret is never past the text's end, so
    // the caret stays in view. A text that fits whole gets scroll 0.
    if (total - e.scroll < room)
        e.scroll = std::max(total - room, 0.0f);
}

// To be called after any change to the text, the composition or the caret. The positions are
// dropped first because KeepCaretVisible looks up the new caret in them; with the old ones the
// index could lie past the last entry.
void Changed(CtlEdit& e, const FrameCall& call) {
    e.positionsValid = false;
    KeepCaretVisible(e, IsPassword(call), ClientWidth(e.id));
    FrameInvalidateContent(e.id);
}

// ---------------------------------------------------------------------------
// Editing.

void Notify(FrameId id, uint32_t notifyId) {
    // The parent's answer is dropped; OnKeyDown calls FrameNotifyParent itself because it needs
    // it. The functions here notify last and do not use the edit's state afterwards, since the
    // parent may end the field while handling it.
    FrameNotifyParent(id, notifyId, 0, 0);
}

// Replaces [from, to) with count units of src (cut to the room left);
// returns whether the text changed.
bool Replace(CtlEdit& e, uint32_t from, uint32_t to, const char16_t src[], uint32_t count) {
    // The room is the limit less what stays of the text. With a limit of 10 and a text of 8,
    // replacing [2, 5) keeps 5 units and leaves room for 5. The min keeps the subtraction from
    // wrapping below zero.
    const uint32_t room = Limit(e) - std::min(Limit(e), e.text.Count() - (to - from));
    count = FitUnits(src, count, room);
    // Nothing removed and nothing that fits means no change. A range that is not empty is removed
    // even when none of src fits.
    if (from == to && !count)
        return false;
    // A new array rather than edits in place: growing in place would free
    // the old storage unwiped.
    TArray<char16_t> next;
    // Reserving the full size keeps the three additions from growing the array, which would leave
    // partial copies of the text in freed memory.
    next.Reserve(e.text.Count() - (to - from) + count);
    next.AddRange(e.text.Data(), from);
    next.AddRange(src, count);
    next.AddRange(e.text.Data() + to, e.text.Count() - to);
    // Must come before the assignment, which gives up the old storage.
    WipeText(&e.text);
    e.text = std::move(next);
    // Marks stay with their characters.
    if (from < e.marks.Count()) {
        const uint32_t end = std::min(to, e.marks.Count());
        // Always removes at from, since the later marks move down each time. New characters then
        // get a 0: with marks {1, 1, 0, 1}, replacing [1, 3) by one character gives {1, 0, 1}.
        for (uint32_t i = from; i < end; ++i)
            e.marks.RemoveAt(from);
        for (uint32_t i = 0; i < count; ++i)
            e.marks.Insert(0, from);
    }
    // The caret goes after the inserted text and the selection is gone, whatever it was.
    e.caret = e.anchor = from + count;
    return true;
}

// Answers false when nothing is selected, which lets DeleteKey go on to a single character or
// word.
bool DeleteSelection(CtlEdit& e) {
    if (!HasSelection(e))
        return false;
    return Replace(e, SelStart(e), SelEnd(e), nullptr, 0);
}

// Typed or pasted text: line breaks become spaces, other controls go.
void Clean(const char16_t src[], uint32_t count, TArray<char16_t>* out) {
    out->Clear();
    // A zero unit ends the text even before count is reached.
    for (uint32_t i = 0; i < count && src[i]; ++i) {
        const char16_t ch = src[i];
        // The return of a CR LF pair is skipped and its line feed gives the space, so "a\r\nb"
        // becomes "a b" with one space. A lone return becomes a space below.
        if (ch == u'\r' && i + 1 < count && src[i + 1] == u'\n')
            continue;
        if (ch == u'\r' || ch == u'\n' || ch == u'\t')
            out->Add(u' ');
        else if (ch >= 0x20 && ch != 0x7F)
            out->Add(ch);
    }
}

bool InsertText(CtlEdit& e, const char16_t src[], uint32_t count) {
    TArray<char16_t> clean;
    Clean(src, count, &clean);
    // Input with nothing usable in it leaves the selection alone instead of deleting it.
    if (!clean.Count())
        return false;
    const uint32_t from = HasSelection(e) ? SelStart(e) : e.caret;
    const uint32_t to = HasSelection(e) ? SelEnd(e) : e.caret;
    const bool changed = Replace(e, from, to, clean.Data(), clean.Count());
    // The cleaned copy may be part of a password, so it is wiped like the text itself.
    WipeText(&clean);
    return changed;
}

// Passes the gap first and then the word, so it stops at the start of a word: from the end of
// "foo, " it goes to 0.
uint32_t WordLeft(const TArray<char16_t>& text, uint32_t pos) {
    while (pos > 0 && !IsWordChar(text[pos - 1]))
        --pos;
    while (pos > 0 && IsWordChar(text[pos - 1]))
        --pos;
    return pos;
}

// Passes the rest of the word first and then the gap, so it stops at the start of the next word,
// not at the end of this one: in "one two" it goes from 0 to 4.
uint32_t WordRight(const TArray<char16_t>& text, uint32_t pos) {
    const uint32_t n = text.Count();
    while (pos < n && IsWordChar(text[pos]))
        ++pos;
    while (pos < n && !IsWordChar(text[pos]))
        ++pos;
    return pos;
}

uint32_t CharLeft(const TArray<char16_t>& text, uint32_t pos) {
    // Steps one unit and lets Snap finish the step: before a pair that ends at 2, position 1 is
    // inside it and becomes 0.
    return pos ? Snap(text, pos - 1, false) : 0;
}

uint32_t CharRight(const TArray<char16_t>& text, uint32_t pos) {
    return pos < text.Count() ? Snap(text, pos + 1, true) : pos;
}

void Copy(const CtlEdit& e, bool password) {
    // A password does not reach the clipboard; what is on the clipboard stays there.
    if (!HasSelection(e) || password)
        return;
    TArray<char16_t> copy;
    copy.AddRange(e.text.Data() + SelStart(e), SelEnd(e) - SelStart(e));
    // OsClipboardSetText gets no length, so the text has to be terminated.
    copy.Add(0);
    OsClipboardSetText(copy.Data());
}

bool Paste(CtlEdit& e) {
    // The selection will be replaced, so its units count as room.
    const uint32_t kept = e.text.Count() - (SelEnd(e) - SelStart(e));
    const uint32_t room = Limit(e) - std::min(Limit(e), kept);
    // A full field with nothing selected can take nothing, so the clipboard is not read.
    if (!room && !HasSelection(e))
        return false;
    TArray<char16_t> pasted;
    // One more than the room: a pair cut at its end is dropped whole.
    OsClipboardGetText(room + 2, &pasted);
    // The count includes the terminator; an empty result must not wrap to a huge number.
    const uint32_t count = pasted.Count() ? pasted.Count() - 1 : 0;
    return InsertText(e, pasted.Data(), count);
}

// The caret moved to pos (the anchor with it unless the selection grows).
void MoveCaret(CtlEdit& e, uint32_t pos, bool extend) {
    e.caret = pos;
    if (!extend)
        e.anchor = pos;
}

// NONE passes the key on to the next function and finally to the base. MOVED means the key was
// used but the text is the same, even if the caret stayed where it was. CHANGED also notifies the
// parent.
enum class KeyResult { NONE, MOVED, CHANGED };

KeyResult MoveKey(CtlEdit& e, uint32_t key, bool ctrl, bool shift) {
    const TArray<char16_t>& t = e.text;
    uint32_t pos = e.caret;
    switch (key) {
    case OS_KEY_LEFT:
        // A plain Left only gives up the selection: with the anchor at 2 and the caret at 6 the
        // caret goes to 2, not to 5. With Shift or Ctrl the step starts from the caret. Right does
        // the same with the selection's end.
        if (HasSelection(e) && !shift && !ctrl)
            pos = SelStart(e);
        else
            pos = ctrl ? WordLeft(t, e.caret) : CharLeft(t, e.caret);
        break;
    case OS_KEY_RIGHT:
        if (HasSelection(e) && !shift && !ctrl)
            pos = SelEnd(e);
        else
            pos = ctrl ? WordRight(t, e.caret) : CharRight(t, e.caret);
        break;
    case OS_KEY_HOME:
        pos = 0;
        break;
    case OS_KEY_END:
        pos = t.Count();
        break;
    default:
        // Up, Down and the other keys are not used by a single line and may mean something to the
        // base.
        return KeyResult::NONE;
    }
    MoveCaret(e, pos, shift);
    return KeyResult::MOVED;
}

KeyResult DeleteKey(CtlEdit& e, uint32_t key, bool ctrl) {
    // A selection is deleted whole by either key, with or without Ctrl.
    if (DeleteSelection(e))
        return KeyResult::CHANGED;
    const TArray<char16_t>& t = e.text;
    if (key == OS_KEY_BACKSPACE) {
        // At the start of the text from equals the caret, Replace changes nothing, and the key
        // still counts as used. Delete at the end of the text does likewise.
        const uint32_t from = ctrl ? WordLeft(t, e.caret) : CharLeft(t, e.caret);
        return Replace(e, from, e.caret, nullptr, 0) ? KeyResult::CHANGED : KeyResult::MOVED;
    }
    const uint32_t to = ctrl ? WordRight(t, e.caret) : CharRight(t, e.caret);
    return Replace(e, e.caret, to, nullptr, 0) ? KeyResult::CHANGED : KeyResult::MOVED;
}

// The clipboard's keys: Ctrl+A/C/X/V, Ctrl+Insert, Shift+Insert, Shift+Delete.
KeyResult ClipboardKey(CtlEdit& e, uint32_t key, bool ctrl, bool shift, bool password) {
    // The letter keys are reckoned from OS_KEY_A, which needs their codes to follow one another as
    // the letters do.
    const bool copy = (ctrl && key == OS_KEY_A + ('C' - 'A')) || (ctrl && key == OS_KEY_INSERT);
    const bool cut = (ctrl && key == OS_KEY_A + ('X' - 'A')) || (shift && key == OS_KEY_DELETE);
    const bool paste = (ctrl && key == OS_KEY_A + ('V' - 'A')) || (shift && key == OS_KEY_INSERT);
    if (ctrl && key == OS_KEY_A) {
        // The caret goes to the end rather than the start, so a long text scrolls to its end.
        e.anchor = 0;
        e.caret = e.text.Count();
        return KeyResult::MOVED;
    }
    if (copy) {
        Copy(e, password);
        return KeyResult::MOVED;
    }
    if (cut) {
        // In a read-only field a cut is just a copy. In a password field it does nothing: Copy
        // refuses, and deleting would lose text that never reached the clipboard.
        Copy(e, password);
        if (e.readOnly || password)
            return KeyResult::MOVED;
        return DeleteSelection(e) ? KeyResult::CHANGED : KeyResult::MOVED;
    }
    if (paste) {
        if (e.readOnly)
            return KeyResult::MOVED;
        return Paste(e) ? KeyResult::CHANGED : KeyResult::MOVED;
    }
    return KeyResult::NONE;
}

int OnKeyDown(CtlEdit& e, const FrameCall& call, const FrameMsgKey& k) {
    // The input method owns the keys while it composes.
    if (Composing(e))
        return 1;
    const bool ctrl = (k.modifiers & EVENT_MODIFIER_CONTROL) != 0;
    const bool shift = (k.modifiers & EVENT_MODIFIER_SHIFT) != 0;
    uint32_t notifyId = 0;
    switch (k.key) {
    case OS_KEY_RETURN:
    case OS_KEY_PAD_ENTER:
        notifyId = CTL_EDIT_NOTIFY_ENTER;
        break;
    case OS_KEY_ESCAPE:
        notifyId = CTL_EDIT_NOTIFY_ESCAPE;
        break;
    case OS_KEY_TAB:
        notifyId = CTL_EDIT_NOTIFY_TAB;
        break;
    default:
        break;
    }
    // A held Enter or Escape acts once: a chat line is not sent again and again.
    if (k.repeat && notifyId != 0 && notifyId != CTL_EDIT_NOTIFY_TAB)
        return 1;
    if (notifyId) {
        // A parent that does not answer the notification leaves the key to
        // the base, which hands it on to the dialog around the field.
        const FrameId id = e.id;
        // Shift is passed along with the notification, so a parent can tell Shift+Tab from Tab. If
        // the field is gone afterwards, nothing of it may be used, not even to reach the base.
        if (FrameNotifyParent(id, notifyId, shift ? 1 : 0, 0) || !FrameExists(id))
            return 1;
        return call.Default();
    }
    // Comes before the other keys because Shift+Delete must cut; DeleteKey would take it as a
    // plain Delete.
    KeyResult result = ClipboardKey(e, k.key, ctrl, shift, IsPassword(call));
    if (result == KeyResult::NONE)
        result = MoveKey(e, k.key, ctrl, shift);
    if (result == KeyResult::NONE && (k.key == OS_KEY_BACKSPACE || k.key == OS_KEY_DELETE))
        result = e.readOnly ? KeyResult::MOVED : DeleteKey(e, k.key, ctrl);
    if (result == KeyResult::NONE)
        return call.Default();
    // Needed for MOVED too, as the caret or selection has to be drawn anew. It comes before the
    // notification so the parent finds the scroll and positions up to date.
    Changed(e, call);
    if (result == KeyResult::CHANGED)
        Notify(e.id, CTL_EDIT_NOTIFY_CHANGED);
    return 1;
}

int OnChar(CtlEdit& e, const FrameCall& call, const FrameMsgChar& c) {
    // Control characters (Enter, Tab, Ctrl+letters) are keys, not text.
    if (e.readOnly || c.ch < 0x20 || c.ch == 0x7F)
        return 1;
    // Ctrl together with Alt is let through, because that is how Windows reports AltGr, which
    // types characters on many keyboard layouts.
    if (c.modifiers & EVENT_MODIFIER_CONTROL && !(c.modifiers & EVENT_MODIFIER_ALT))
        return 1;
    const char16_t ch = c.ch;
    // False when the field is full and nothing is selected; the parent then hears nothing.
    if (InsertText(e, &ch, 1)) {
        Changed(e, call);
        Notify(e.id, CTL_EDIT_NOTIFY_CHANGED);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The mouse.

// The text position nearest to x (client units).
uint32_t HitPosition(CtlEdit& e, bool password, float x) {
    Measure(e, password);
    const float at = x + e.scroll;
    uint32_t best = 0;
    // Keeps the last boundary whose character has its middle at or left of the point. With
    // positions 0, 10, 20 a point at 14 is past the middle 5 but not past 15, so the answer is 1.
    for (uint32_t i = 1; i < e.positions.Count(); ++i) {
        if (e.positions[i - 1] + (e.positions[i] - e.positions[i - 1]) / 2 <= at)
            best = i;
    }
    // A point inside the composition puts the caret where the composition starts.
    if (Composing(e)) {
        // Turns the shown index into one of the text. With the caret at 3 and a composition of 2
        // units, shown 6 becomes 4, while shown 4 and 5 become 3.
        if (best > e.caret + e.composition.Count())
            best -= e.composition.Count();
        else if (best > e.caret)
            best = e.caret;
    }
    return Snap(e.text, best, false);
}

// Grows both ways from pos, so a position just after a word selects that word: in "one two", 3
// selects "one". With no word on either side the selection is empty. The caret ends up at the
// word's end.
void SelectWord(CtlEdit& e, uint32_t pos) {
    uint32_t from = pos;
    uint32_t to = pos;
    while (from > 0 && IsWordChar(e.text[from - 1]))
        --from;
    while (to < e.text.Count() && IsWordChar(e.text[to]))
        ++to;
    e.anchor = from;
    e.caret = to;
}

int OnMouseDown(CtlEdit& e, const FrameCall& call, const FrameMsgMouse& m) {
    if (m.button != OS_BUTTON_LEFT)
        return 0;
    // The focus notification may end the field.
    const FrameId id = e.id;
    if (!FrameHasFocus(id))
        FrameSetFocus(id);
    // A click while composing gives the focus but does not move the caret, since the composition
    // is shown at it.
    if (!FrameExists(id) || Composing(e))
        return 1;
    const uint32_t pos = HitPosition(e, IsPassword(call), m.x);
    if (m.doubleClick)
        SelectWord(e, pos);
    else
        MoveCaret(e, pos, (m.modifiers & EVENT_MODIFIER_SHIFT) != 0);
    // A double click starts no drag; otherwise the first small movement would pull the selection's
    // end from the word's end to the mouse.
    e.dragging = !m.doubleClick;
    Changed(e, call);
    return 1;
}

int OnMouseMove(CtlEdit& e, const FrameCall& call, const FrameMsgMouse& m) {
    if (!e.dragging)
        return 0;
    // The button was let go where this field did not hear of it, so the drag ends here.
    if (!(m.buttonState & (1u << OS_BUTTON_LEFT))) {
        e.dragging = false;
        return 0;
    }
    // The anchor stays where the button went down, and the selection follows the mouse.
    MoveCaret(e, HitPosition(e, IsPassword(call), m.x), true);
    Changed(e, call);
    return 1;
}

// ---------------------------------------------------------------------------
// Input-method composition and windows.

CtlEditImeProcs ImeProcs(FrameId id) {
    // The classes above may replace the procedures. With a null one OpenOrUpdate creates no
    // window.
    return FrameAskMsg<CtlEditGetImeProcsMsg>(id, {CtlImeCandProc, CtlImeReadingProc, nullptr});
}

void CloseChild(FrameId id, uint32_t code) {
    if (const FrameId child = FrameGetChild(id, code))
        FrameDestroy(child);
}

// A popup of the input method, placed under the caret (above it at the
// screen's bottom).
void PlaceAtCaret(CtlEdit& e, bool password, FrameId popup) {
    const FrameId id = e.id;
    FrameSize size = {0, 0};
    FrameMeasureUnbounded(&size, popup);
    // Measuring runs the popup's own code, so both frames are checked before they are used again.
    if (!FrameExists(popup) || !FrameExists(id))
        return;
    Measure(e, password);
    // Uses the composition's start, not the caret within it, so the popup does not wander as the
    // user moves inside the composition.
    const float x = e.positions[std::min(e.caret, e.positions.Count() - 1)] - e.scroll;
    FrameMargins m = {0, 0, 0, 0};
    FrameGetMargins(&m, e.id);
    FrameSize field = {0, 0};
    FrameGetPlacement(e.id, nullptr, &field, nullptr, nullptr);
    // Heights count upward from the client area's lower edge. With a bottom margin of 2 and a
    // popup 100 high, y is -102 and the popup's top meets the field's outer edge at -2. If that
    // falls below the screen, a field 24 high puts the popup at 22, on its upper edge.
    float y = -m.bottom - size.height;
    FramePoint onRoot = {0, 0};
    FrameMapPoint(&onRoot, e.id, {x, y}, 0);
    if (onRoot.y < 0)
        y = field.height - m.bottom;
    FrameSetRectAnchored(popup, {x, y}, size, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
}

// Desc: the popup's message that shows a new block.
template <class Desc>
void OpenOrUpdate(CtlEdit& e, const FrameCall& call, uint32_t code, FrameProc proc,
                  const typename Desc::BlockType::Type* block) {
    // The first block creates the popup and later ones are sent to the one already open, so there
    // is at most one per code.
    FrameId child = FrameGetChild(e.id, code);
    if (child)
        FrameSendMsg<Desc>(child, block);
    else if (proc)
        child = FrameCreate(e.id, FRAME_STYLE_POPUP, code, proc, reinterpret_cast<uintptr_t>(block), nullptr);
    if (child && FrameExists(child)) {
        // Clears every mouse flag, so the popup does not take the mouse.
        FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
        PlaceAtCaret(e, IsPassword(call), child);
    }
}

void OnComposition(CtlEdit& e, const FrameCall& call, const FrameMsgImeComposition& c) {
    // The text's units, without the terminator; the block bounds every read.
    uint32_t length = 0;
    while (c.text && length < c.textLength && c.text[length])
        ++length;
    // Has to be read before the composition is cleared, or every message would look like the start
    // of a new one.
    const bool wasComposing = Composing(e);
    // Each message carries the whole composition, so the old one is replaced, not added to.
    e.composition.Clear();
    e.compositionCaret = 0;
    bool changed = false;
    if (!e.readOnly) {
        if (c.composing) {
            // The composition replaces the selection, as typing would.
            if (!wasComposing)
                changed = DeleteSelection(e);
            e.composition.AddRange(c.text, length);
            // The input method's caret may lie past the units actually read.
            e.compositionCaret = std::min(c.caret, length);
        } else {
            // Committed text goes in like typed text: cleaned, cut to the limit and put at the
            // caret. With "ab|cd", composing "x" leaves the text alone and shows "abxcd";
            // committing "y" then makes it "abycd".
            changed = InsertText(e, c.text, length) || changed;
        }
    }
    // Plan looks up the selection by text index, which no longer matches the shown positions once
    // a composition is put in; so no selection is kept here.
    e.anchor = e.caret;
    Changed(e, call);
    if (changed)
        Notify(e.id, CTL_EDIT_NOTIFY_CHANGED);
}

// ---------------------------------------------------------------------------
// Drawing.

void AddRect(FrameId id, const FrameRect& rect, uint32_t color, uint32_t layer, void** outModel) {
    FrameContentAddRect(id, rect, color, 0, layer,
                        outModel ? reinterpret_cast<HGrModel*>(outModel) : nullptr);
}

// Draws the parts that OnBuild asked for and no class above has answered.
int OnContent(CtlEdit& e, const FrameCall& call, const FrameMsgContent& c) {
    const FrameRect& r = c.rect;
    switch (c.kind) {
    case CTL_EDIT_PART_BACKGROUND: {
        // A read-only field looks like an unfocused one, on a dimmer ground.
        const bool lit = e.focused && !e.readOnly;
        AddRect(call.Id(), r, e.readOnly ? COLOR_BACK_READ_ONLY : COLOR_BACK, c.layer, c.outModel);
        CtlDrawOutline(call.Id(), r, 1, lit ? COLOR_BORDER_FOCUS : COLOR_BORDER, c.layer);
        return 1;
    }
    case CTL_EDIT_PART_CARET:
        AddRect(call.Id(), r, COLOR_CARET, c.layer, c.outModel);
        return 1;
    case CTL_EDIT_PART_SELECTION:
        AddRect(call.Id(), r, COLOR_SELECTION, c.layer, c.outModel);
        return 1;
    case CTL_EDIT_PART_MARK:
        AddRect(call.Id(), r, COLOR_INVALID, c.layer, c.outModel);
        return 1;
    case CTL_EDIT_PART_COMPOSITION:
        AddRect(call.Id(), r, COLOR_COMPOSITION, c.layer, c.outModel);
        return 1;
    // The input method's indicator ends up here: this class has no look for it, and only a class
    // above can draw one.
    default:
        return 0;
    }
}

// Colour and text are left empty, as such an item is requested as a part and not drawn as text.
void AddItem(ICtlEditPlan* plan, uint32_t part, const FrameRect& rect, uint32_t layer) {
    plan->items.Add({part, rect, layer, 0, nullptr, 0});
}

// The run points at the characters and does not copy them, so plan->shown, or the field's hint,
// must stay unchanged until the plan has been used.
void AddRun(ICtlEditPlan* plan, const char16_t text[], uint32_t count, float x, float height,
            uint32_t color) {
    plan->items.Add({ICTL_EDIT_DRAW_TEXT, {x, 0, MEASURE_EXTENT, height}, LAYER_TEXT, color, text, count});
}

// Composed characters are never marked. With the caret at 2 and a composition of 3 units, shown 6
// is looked up as text index 3.
bool Marked(const CtlEdit& e, uint32_t shownIndex) {
    uint32_t index = shownIndex;
    if (Composing(e)) {
        if (index >= e.caret && index < e.caret + e.composition.Count())
            return false;
        if (index >= e.caret)
            index -= e.composition.Count();
    }
    return index < e.marks.Count() && e.marks[index];
}

// The text in runs of one colour: marked characters draw as invalid.
void PlanText(const CtlEdit& e, float height, uint32_t color, ICtlEditPlan* plan) {
    const TArray<char16_t>& shown = plan->shown;
    uint32_t start = 0;
    while (start < shown.Count()) {
        const bool marked = Marked(e, start);
        uint32_t end = start + 1;
        while (end < shown.Count() && Marked(e, end) == marked)
            ++end;
        // The halves of a pair may carry different marks; the run then takes in the whole pair, so
        // no run starts with half a character.
        end = Snap(shown, end, true);
        const float x = e.positions[start] - e.scroll;
        AddRun(plan, shown.Data() + start, end - start, x, height, marked ? COLOR_INVALID : color);
        // For "abcd" with marks {0, 1, 1} there are three runs, "a", "bc" and "d", and one mark
        // below or above "bc" from position 1 to position 3.
        if (marked)
            AddItem(plan, CTL_EDIT_PART_MARK, {x, 1, e.positions[end] - e.scroll, 1 + MARK_HEIGHT},
                    LAYER_MARKS);
        start = end;
    }
}

void Plan(CtlEdit& e, bool password, float w, float h, ICtlEditPlan* plan) {
    // Must come first: it measures the text, and every position and the scroll used below depend
    // on it.
    KeepCaretVisible(e, password, w);
    const CtlEditTextLook look = FrameAskMsg<CtlEditGetTextLookMsg>(
        e.id, {FrameIsEnabledInTree(e.id) ? COLOR_TEXT : COLOR_TEXT_DISABLED, FRAME_TEXT_STYLE_DEFAULT});
    plan->style = look.style;
    plan->scroll = e.scroll;
    // The caller may pass the same plan again.
    plan->items.Clear();
    Shown(e, password, &plan->shown);
    // A composition also makes the shown text non-empty and so hides the hint. The run points into
    // the field's own hint, not into the plan.
    if (!plan->shown.Count() && e.hint.Count())
        AddRun(plan, e.hint.Data(), e.hint.Count(), 0, h, COLOR_HINT);
    if (e.focused && HasSelection(e)) {
        const float x0 = e.positions[SelStart(e)] - e.scroll;
        const float x1 = e.positions[SelEnd(e)] - e.scroll;
        AddItem(plan, CTL_EDIT_PART_SELECTION, {x0, 1, x1, h - 1}, LAYER_SELECTION);
    }
    PlanText(e, h, look.color, plan);
    if (Composing(e)) {
        const float x0 = e.positions[e.caret] - e.scroll;
        const float x1 = e.positions[e.caret + e.composition.Count()] - e.scroll;
        AddItem(plan, CTL_EDIT_PART_COMPOSITION, {x0, 1, x1, 1 + MARK_HEIGHT}, LAYER_MARKS);
    }
    // The input method's indicator: a square at the right end, drawn by a look that has one.
    if (e.focused)
        AddItem(plan, CTL_EDIT_PART_IME_INDICATOR, {std::max(w - h, 0.0f), 0, w, h}, LAYER_INDICATOR);
    // A read-only field with the focus shows its selection but no caret.
    if (e.focused && !e.readOnly) {
        const float x = e.positions[ShownCaret(e)] - e.scroll;
        AddItem(plan, CTL_EDIT_PART_CARET, {x, 2, x + CARET_WIDTH, h - 2}, LAYER_CARET);
    }
}

// The plan is complete before anything is drawn, since requesting a part runs the code of the
// classes above. Text runs are drawn at once; the other items are requested, so that those classes
// can draw them their own way.
void OnBuild(CtlEdit& e, const FrameCall& call, const FrameMsgBuildContent& b) {
    const FrameId id = e.id;
    ICtlEditPlan plan;
    Plan(e, IsPassword(call), b.clientWidth, b.clientHeight, &plan);
    // A class above that answers a part may end the field.
    for (const ICtlEditDraw& item : plan.items) {
        if (!FrameExists(id))
            return;
        if (item.part == ICTL_EDIT_DRAW_TEXT)
            FrameContentAddText(id, item.text, item.count, item.rect,
                                FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, plan.style, 0, item.color,
                                nullptr, nullptr, item.layer);
        else
            FrameRequestContent(id, item.part, 0, item.rect, item.layer, nullptr);
    }
}

// ---------------------------------------------------------------------------
// The control messages.

void SetText(CtlEdit& e, const FrameCall& call, const char16_t text[]) {
    TArray<char16_t> next;
    // A null text empties the field. The text is cut to the limit but, unlike typed text, does not
    // go through Clean.
    if (text)
        next.AddRange(text, FitUnits(text, StrLen(text), Limit(e)));
    // Compared before the old text is wiped. An equal text sends no notification, yet it still
    // moves the caret to the end and drops the composition.
    const bool same =
        next.Count() == e.text.Count() && std::equal(next.begin(), next.end(), e.text.begin(), e.text.end());
    WipeText(&e.text);
    e.text = std::move(next);
    e.composition.Clear();
    e.caret = e.anchor = e.text.Count();
    Changed(e, call);
    if (!same)
        Notify(e.id, CTL_EDIT_NOTIFY_CHANGED);
}

void SetMaxChars(CtlEdit& e, const FrameCall& call, uint32_t charCount) {
    ASSERT(charCount >= 1);
    e.maxChars = charCount;
    // A limit the text already fits in changes nothing visible and notifies nobody.
    if (e.text.Count() <= Limit(e))
        return;
    const uint32_t kept = FitUnits(e.text.Data(), e.text.Count(), Limit(e));
    // The units cut off would stay in the spare room after Shrink, so they are wiped first. With
    // maxChars 5, "abcdefg" keeps "abcd" and the other three units are wiped.
    MemWipe(e.text.Data() + kept, (e.text.Count() - kept) * sizeof(char16_t));
    e.text.Shrink(kept);
    // No Snap is needed: FitUnits does not cut inside a pair.
    e.caret = std::min(e.caret, e.text.Count());
    e.anchor = std::min(e.anchor, e.text.Count());
    Changed(e, call);
    Notify(e.id, CTL_EDIT_NOTIFY_CHANGED);
}

// With the style, one blank at the end is left out: "ab" followed by two blanks counts 3.
// OnGetText copies the text with all its blanks regardless.
uint32_t CountedLength(const CtlEdit& e, const FrameCall& call) {
    const uint32_t n = e.text.Count();
    if ((call.Styles() & CTL_EDIT_STYLE_TRIM_TRAILING) && n && IsBlank(e.text[n - 1]))
        return n - 1;
    return n;
}

void OnFocus(CtlEdit& e, const FrameCall& call, bool gained) {
    const FrameId id = e.id;
    e.focused = gained;
    e.dragging = false;
    if (!gained) {
        // What the input method had not committed goes with the focus.
        e.composition.Clear();
        CloseChild(e.id, CTL_EDIT_CHILD_CANDIDATES);
        CloseChild(e.id, CTL_EDIT_CHILD_READING);
    }
    if (!FrameExists(id))
        return;
    // Also needed for the text: dropping the composition makes the shown text shorter, and the old
    // positions no longer match it.
    Changed(e, call);
    Notify(id, gained ? CTL_EDIT_NOTIFY_FOCUS_GAINED : CTL_EDIT_NOTIFY_FOCUS_LOST);
}

void AskTooltip(FrameId id) {
    const CtlEditTooltip tip = FrameAskMsg<CtlEditGetTooltipMsg>(id, {nullptr, nullptr});
    // Asking runs the classes above, hence the check that the field still exists. The size is in
    // bytes with the terminator: 12 for five characters.
    if (tip.text && tip.proc && FrameExists(id))
        FrameSetTip(id, 0, tip.proc, tip.text, (StrLen(tip.text) + 1) * (uint32_t)sizeof(char16_t));
}

// Binds the frame's messages to the functions above. A handler answers 1 for a message it has
// dealt with and call.Default() where CtlDefProc should see it too.
class CEdit {
public:
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        // Set first, because almost every function above reaches the frame through this id.
        m_e.id = call.Id();
        FrameSetMouseFlags(call.Id(), FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
        return 0;
    }
    // Text an edit control lets go of is wiped at once, not when the frame
    // system frees the instance.
    int OnDestroy(const FrameCall&) {
        WipeText(&m_e.text);
        WipeText(&m_e.composition);
        return 0;
    }
    int OnCreated(const FrameCall& call) {
        // A read-only field takes the focus too: its text can be selected and copied.
        CtlSetFocusable(m_e.id, true);
        AskTooltip(m_e.id);
        return call.Default();
    }
    int OnMargins(const FrameCall& call, FrameMargins* margins) {
        if (margins)
            *margins = {FIELD_MARGIN_X, FIELD_MARGIN_Y, FIELD_MARGIN_X, FIELD_MARGIN_Y};
        return call.Default();
    }
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
        // Only the height is given, one line of the font; the width is left to others.
        if (measure.result)
            measure.result->height = FrameGetFontHeight(m_e.id);
        return call.Default();
    }
    int OnContentPart(const FrameCall& call, const FrameMsgContent& content) {
        return OnContent(m_e, call, content);
    }
    int OnBuildContent(const FrameCall& call, const FrameMsgBuildContent& build) {
        OnBuild(m_e, call, build);
        return 1;
    }
    // The shown text is measured anew at its next use.
    int OnLook(const FrameCall& call) {
        m_e.positionsValid = false;
        Changed(m_e, call);
        return call.Default();
    }
    int OnRectChanged(const FrameCall& call, const FrameMsgRectChanged&) { return OnLook(call); }
    int OnEnable(const FrameCall& call, uint32_t) { return OnLook(call); }
    int OnFontSet(const FrameCall& call, const FrameMsgFontSetChanged&) { return OnLook(call); }
    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded) {
        if (decoded.code != HINT_DECODE_CODE)
            return call.Default();
        m_e.hint.Clear();
        if (decoded.text)
            m_e.hint.AddRange(decoded.text, StrLen(decoded.text));
        FrameInvalidateContent(m_e.id);
        return 1;
    }
    int OnFocusMsg(const FrameCall& call, uint32_t gained) {
        OnFocus(m_e, call, gained != 0);
        return call.Default();
    }
    int OnKey(const FrameCall& call, const FrameMsgKey& key) { return OnKeyDown(m_e, call, key); }
    int OnCharMsg(const FrameCall& call, const FrameMsgChar& ch) { return OnChar(m_e, call, ch); }
    int OnMouseDownMsg(const FrameCall& call, const FrameMsgMouse& mouse) {
        return OnMouseDown(m_e, call, mouse) ? 1 : call.Default();
    }
    int OnMouseMoveMsg(const FrameCall& call, const FrameMsgMouse& mouse) {
        return OnMouseMove(m_e, call, mouse) ? 1 : call.Default();
    }
    int OnMouseUp(const FrameCall& call, const FrameMsgMouse&) {
        m_e.dragging = false;
        return call.Default();
    }
    int OnComposition(const FrameCall& call, const FrameMsgImeComposition& composition) {
        ::OnComposition(m_e, call, composition);
        return 1;
    }
    // Handles both the opening and the update message; OpenOrUpdate tells them apart by whether
    // the popup exists.
    int OnCandidates(const FrameCall& call, const FrameMsgImeCandidates& candidates) {
        OpenOrUpdate<CtlImeSetCandidatesMsg>(m_e, call, CTL_EDIT_CHILD_CANDIDATES,
                                             ImeProcs(m_e.id).candidateList, &candidates);
        return 1;
    }
    int OnCandidatesClose(const FrameCall&) {
        CloseChild(m_e.id, CTL_EDIT_CHILD_CANDIDATES);
        return 1;
    }
    int OnReading(const FrameCall& call, const FrameMsgImeReading& reading) {
        OpenOrUpdate<CtlImeSetReadingMsg>(m_e, call, CTL_EDIT_CHILD_READING, ImeProcs(m_e.id).readingWindow,
                                          &reading);
        return 1;
    }
    int OnReadingClose(const FrameCall&) {
        CloseChild(m_e.id, CTL_EDIT_CHILD_READING);
        return 1;
    }

    int OnIsReadOnly(const FrameCall&, bool* readOnly) {
        // The reply cell is required here, while the other questions accept a null one.
        ASSERTMSG(readOnly, "readOnly");
        *readOnly = m_e.readOnly;
        return 1;
    }
    int OnGetText(const FrameCall&, const CtlEditMsgGetText& get, uint32_t* reply) {
        uint32_t copied = 0;
        // Without a buffer or room for the terminator nothing is written and the answer is 0. With
        // "hello" and maxChars 4, the buffer gets "hel" and a terminator, and the answer is 3.
        if (get.maxChars && get.text) {
            copied = FitUnits(m_e.text.Data(), m_e.text.Count(), get.maxChars - 1);
            std::copy(m_e.text.Data(), m_e.text.Data() + copied, get.text);
            get.text[copied] = 0;
        }
        if (reply)
            *reply = copied;
        return 1;
    }
    int OnGetLength(const FrameCall& call, uint32_t* reply) {
        if (reply)
            *reply = CountedLength(m_e, call);
        return 1;
    }
    int OnSetMarks(const FrameCall&, const CtlEditMsgMarks* marks) {
        m_e.marks.Clear();
        // The flags are copied, so the sender may free them. A null block, a zero count or null
        // flags leave no marks. Marks change only the drawing, so nothing is measured anew.
        if (marks && marks->count && marks->flags)
            m_e.marks.AddRange(marks->flags, marks->count);
        FrameInvalidateContent(m_e.id);
        return 1;
    }
    int OnSetMaxChars(const FrameCall& call, uint32_t charCount) {
        SetMaxChars(m_e, call, charCount);
        return 1;
    }
    int OnSetReadOnly(const FrameCall&, bool readOnly) {
        m_e.readOnly = readOnly;
        FrameInvalidateContent(m_e.id);
        return 1;
    }
    int OnSetHint(const FrameCall&, const char16_t* coded) {
        // The old hint goes at once; the new one shows when OnText brings the decoded text. A null
        // text just removes the hint.
        m_e.hint.Clear();
        if (coded)
            FrameDecodeText(m_e.id, coded, HINT_DECODE_CODE);
        FrameInvalidateContent(m_e.id);
        return 1;
    }
    int OnSetSelection(const FrameCall& call, const CtlEditMsgSelection& sel) {
        // Positions past the end are brought to the end, so a very large selectionEnd selects to
        // the end of the text. The parent is not notified.
        m_e.caret = Snap(m_e.text, sel.caret, false);
        m_e.anchor = Snap(m_e.text, sel.selectionEnd, false);
        Changed(m_e, call);
        return 1;
    }
    int OnGetSelection(const FrameCall&, CtlEditMsgSelection* reply) {
        if (reply)
            *reply = {m_e.caret, m_e.anchor};
        return 1;
    }
    int OnSetText(const FrameCall& call, const char16_t* text) {
        SetText(m_e, call, text);
        return 1;
    }
    int OnPlan(const FrameCall& call, const MsgPlan& block) {
        // Planning for another width also sets the field's scroll for that width; the next plan
        // sets it again.
        Plan(m_e, IsPassword(call), block.width, block.height, block.plan);
        return 1;
    }
    int OnRedraw(const FrameCall&) {
        // The scroll is left as it is; Plan measures anew and corrects it when the field is next
        // drawn.
        m_e.positionsValid = false;
        FrameInvalidateContent(m_e.id);
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CEdit::OnCreate>, FrameOnMsg<FRAME_MSG_DESTROY, &CEdit::OnDestroy>,
        FrameOnMsg<FRAME_MSG_CREATED, &CEdit::OnCreated>, FrameOnMsg<FRAME_MSG_MARGINS, &CEdit::OnMargins>,
        FrameOnMsg<FRAME_MSG_MEASURE, &CEdit::OnMeasure>,
        FrameOnMsg<FRAME_MSG_CONTENT, &CEdit::OnContentPart>,
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CEdit::OnBuildContent>,
        FrameOnMsg<FRAME_MSG_RECT_CHANGED, &CEdit::OnRectChanged>,
        FrameOnMsg<FRAME_MSG_ENABLE, &CEdit::OnEnable>, FrameOnMsg<FRAME_MSG_TEXT_STYLE, &CEdit::OnLook>,
        FrameOnMsg<FRAME_MSG_FONT_SET_CHANGED, &CEdit::OnFontSet>, FrameOnMsg<FRAME_MSG_TEXT, &CEdit::OnText>,
        FrameOnMsg<FRAME_MSG_FOCUS, &CEdit::OnFocusMsg>, FrameOnMsg<FRAME_MSG_KEY_DOWN, &CEdit::OnKey>,
        FrameOnMsg<FRAME_MSG_CHAR, &CEdit::OnCharMsg>,
        FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CEdit::OnMouseDownMsg>,
        FrameOnMsg<FRAME_MSG_MOUSE_MOVE, &CEdit::OnMouseMoveMsg>,
        FrameOnMsg<FRAME_MSG_MOUSE_UP, &CEdit::OnMouseUp>,
        FrameOnMsg<FRAME_MSG_IME_COMPOSITION, &CEdit::OnComposition>,
        FrameOnMsg<FRAME_MSG_IME_CANDIDATE_OPEN, &CEdit::OnCandidates>,
        FrameOnMsg<FRAME_MSG_IME_CANDIDATE_UPDATE, &CEdit::OnCandidates>,
        FrameOnMsg<FRAME_MSG_IME_CANDIDATE_CLOSE, &CEdit::OnCandidatesClose>,
        FrameOnMsg<FRAME_MSG_IME_READING, &CEdit::OnReading>,
        FrameOnMsg<FRAME_MSG_IME_READING_CLOSE, &CEdit::OnReadingClose>,
        FrameOn<CtlEditIsReadOnlyMsg, &CEdit::OnIsReadOnly>, FrameOn<CtlEditGetTextMsg, &CEdit::OnGetText>,
        FrameOn<CtlEditGetLengthMsg, &CEdit::OnGetLength>, FrameOn<CtlEditSetMarksMsg, &CEdit::OnSetMarks>,
        FrameOn<CtlEditSetMaxCharsMsg, &CEdit::OnSetMaxChars>,
        FrameOn<CtlEditSetReadOnlyMsg, &CEdit::OnSetReadOnly>, FrameOn<CtlEditSetHintMsg, &CEdit::OnSetHint>,
        FrameOn<CtlEditSetSelectionMsg, &CEdit::OnSetSelection>,
        FrameOn<CtlEditGetSelectionMsg, &CEdit::OnGetSelection>,
        FrameOn<CtlEditSetTextMsg, &CEdit::OnSetText>, FrameOn<PlanMsg, &CEdit::OnPlan>,
        FrameOn<CtlEditRedrawMsg, &CEdit::OnRedraw>>;

private:
    CtlEdit m_e;
};

} // namespace

int CtlEditProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CEdit>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlEditCreate(FrameId parent, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parent, styles, childCode, CtlEditProc, 0, nullptr);
}

FrameId CtlEditAutocompleteCreate(FrameId parent, uint32_t styles, uint32_t childCode) {
    return FrameCreate(parent, styles, childCode, CtlEditAutocompleteProc, 0, nullptr);
}

bool CtlEditIsReadOnly(FrameId frame) {
    return FrameAskMsg<CtlEditIsReadOnlyMsg>(frame);
}

void CtlEditSetReadOnly(FrameId frame, bool readOnly) {
    FrameSendMsg<CtlEditSetReadOnlyMsg>(frame, readOnly);
}

uint32_t CtlEditGetText(FrameId frame, uint32_t maxChars, char16_t out[]) {
    return FrameAskMsg<CtlEditGetTextMsg>(frame, {maxChars, out});
}

uint32_t CtlEditGetTextLength(FrameId frame) {
    return FrameAskMsg<CtlEditGetLengthMsg>(frame);
}

void CtlEditSetText(FrameId frame, const char16_t text[]) {
    FrameSendMsg<CtlEditSetTextMsg>(frame, text);
}

void CtlEditSetSelection(FrameId frame, uint32_t caret, uint32_t selectionEnd) {
    FrameSendMsg<CtlEditSetSelectionMsg>(frame, {caret, selectionEnd});
}

CtlEditMsgSelection CtlEditGetSelection(FrameId frame) {
    // The second argument is the answer when nobody replies: an empty selection at the start.
    return FrameAskMsg<CtlEditGetSelectionMsg>(frame, {0, 0});
}

void CtlEditSetMaxChars(FrameId frame, uint32_t maxChars) {
    FrameSendMsg<CtlEditSetMaxCharsMsg>(frame, maxChars);
}

void CtlEditSetMarks(FrameId frame, uint32_t count, const uint8_t flags[]) {
    const CtlEditMsgMarks block = {count, flags};
    // The block is on the stack, which is enough because OnSetMarks copies the flags.
    FrameSendMsg<CtlEditSetMarksMsg>(frame, &block);
}

void CtlEditClearMarks(FrameId frame) {
    CtlEditSetMarks(frame, 0, nullptr);
}

void CtlEditSetHint(FrameId frame, const char16_t codedText[]) {
    FrameSendMsg<CtlEditSetHintMsg>(frame, codedText);
}

void CtlEditAutocompleteSetWords(FrameId frame, uint32_t count, const char16_t* const words[]) {
    const CtlEditMsgWords block = {count, words};
    FrameSendMsg<CtlEditSetWordsMsg>(frame, &block);
}

// Gives what OnBuild would draw without drawing it. Its text runs point into the plan's own shown
// text or the field's hint, so the plan is to be used before the hint changes.
void ICtlEditGetPlan(FrameId edit, float clientWidth, float clientHeight, ICtlEditPlan* plan) {
    FrameSendMsg<PlanMsg>(edit, {clientWidth, clientHeight, plan});
}

FrameId CtlEditAutocompleteGetPopup(FrameId frame) {
    return FrameGetChild(frame, CTL_EDIT_CHILD_SUGGESTIONS);
}
