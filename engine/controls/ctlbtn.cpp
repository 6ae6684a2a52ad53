/*
 * Gives push, check and radio buttons their look and behaviour out of frame messages. The public
 * functions at the end mostly wrap one message each; those messages and the input events reach
 * CBtn's handlers through CtlBtnProc, with CtlDefProc as the base class. The input handlers note
 * what is held down and invalidate the content, and a completed press ends in Press, which changes
 * the check before it notifies the parent. Drawing reads the same held and checked fields through
 * StateOf. Radio groups are not stored: they are found anew from the order of the siblings, and
 * the members uncheck one another by message.
 */
#include "engine/controls/ctlbtn.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/osinput.h"
#include "base/rtl/core/str.h"

#include <algorithm>

namespace {

constexpr uint32_t MOUSE_LEFT = 0;
constexpr uint32_t LABEL_CODE = 1; // the decode request of the coded label
// Models of one layer draw in no set order, so whatever must lie over something else needs a layer
// of its own: fills and borders share this one, the check mark and the focus outline take the
// next, the label the last.
constexpr uint32_t FACE_LAYER = 0;
constexpr uint32_t MARK_LAYER = 1;
constexpr uint32_t TEXT_LAYER = 6;
constexpr float PAD_X = 12;
constexpr float PAD_Y = 5;
// The box side and gap that hold when no class above answers CTL_BTN_MSG_CHECK_METRICS.
constexpr float CHECK_BOX = 14;
constexpr float CHECK_GAP = 6;

bool IsToggle(uint32_t styles) {
    return (styles & (CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_RADIO)) != 0;
}

// The class is tested before the style, because a sibling of another class may use the same style
// bit for something else.
bool IsRadio(FrameId frameId) {
    return FrameHasClass(frameId, CtlBtnProc) && FrameTestStyles(frameId, CTL_BTN_STYLE_RADIO);
}

// The first radio button of the button's group: the nearest one before it,
// in child order, that starts a group, else the first radio sibling.
FrameId GroupFirst(FrameId frameId) {
    const FrameId parent = FrameGetParent(frameId);
    FrameId first = frameId;
    // Walks backward from the button itself, so a button that starts a group is its own answer.
    // With siblings A (group first), B, C (group first), D, a walk from D takes C and stops there,
    // and one from B takes A. Siblings that are not radio buttons are stepped over without
    // becoming the answer.
    for (FrameId at = frameId; at && !FrameTestStyles(at, CTL_BTN_STYLE_GROUP_FIRST);) {
        at = FrameGetRelative(parent, FRAME_RELATION_PREV_CHILD, at);
        if (at && IsRadio(at))
            first = at;
    }
    return first;
}

// The radio buttons of the button's group, in child order.
void GroupMembers(FrameId frameId, TArray<FrameId>* out) {
    const FrameId parent = FrameGetParent(frameId);
    const FrameId first = GroupFirst(frameId);
    // Needs no IsRadio test: GroupFirst returns either the button it was given or a sibling that
    // passed that test.
    out->Add(first);
    for (FrameId at = FrameGetRelative(parent, FRAME_RELATION_NEXT_CHILD, first); at;
         at = FrameGetRelative(parent, FRAME_RELATION_NEXT_CHILD, at)) {
        if (!IsRadio(at))
            continue;
        // This test comes after the radio test, so here only a radio button can end the group.
        if (FrameTestStyles(at, CTL_BTN_STYLE_GROUP_FIRST))
            break;
        out->Add(at);
    }
}

// Unchecking goes by message, since each member keeps its own check. It cannot bounce between the
// members: SetChecked comes here only when it is given true, and these messages carry false.
void UncheckOthers(FrameId frameId) {
    TArray<FrameId> members;
    GroupMembers(frameId, &members);
    for (uint32_t index = 0; index < members.Count(); ++index) {
        if (members[index] != frameId)
            CtlBtnSetChecked(members[index], false);
    }
}

// The order of the tests is the priority: disabled wins over pushed, and pushed over hover. A
// state of 0x5 (pushed and hover) gives the pushed colour.
uint32_t FaceColor(uint32_t state) {
    if (state & CTL_BTN_STATE_DISABLED)
        return CTL_COLOR_FACE_DISABLED;
    if (state & CTL_BTN_STATE_PUSHED)
        return CTL_COLOR_FACE_PUSHED;
    return (state & CTL_BTN_STATE_HOVER) ? CTL_COLOR_FACE_HOVER : CTL_COLOR_FACE;
}

class CBtn {
public:
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        const uint32_t state = StateOf(call.Id());
        if (IsToggle(call.Styles()))
            BuildToggle(call, build, state);
        else
            BuildPush(call, build, state);
        return 1;
    }

    // Only the width comes from the measured label; the height comes from the font, so an empty
    // label keeps the button's normal height. For a label 60 wide and a font 16 high, a push
    // button asks for 60 + 24 by 16 + 10, that is 84 by 26, and a toggle with the default metrics
    // for 14 + 6 + 60 + 4 by 16 + 2, that is 84 by 18.
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
        const FrameId id = call.Id();
        FrameSize size = {0, 0};
        if (*Label())
            FrameMeasureText(&size, id, Label(), 0xFFFFFFFF, {0, 0, 100000, 100000}, FRAME_TEXT_SINGLE_LINE,
                             FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        const float lineHeight = FrameGetFontHeight(id);
        if (IsToggle(call.Styles())) {
            const CtlBtnCheckMetrics metrics = AskMetrics(id);
            measure.result->width = metrics.boxSize + metrics.gap + size.width + 4;
            measure.result->height = std::max(metrics.boxSize, lineHeight) + 2;
        } else {
            measure.result->width = size.width + 2 * PAD_X;
            measure.result->height = lineHeight + 2 * PAD_Y;
        }
        return 1;
    }

    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
        const bool plain = !(key.modifiers & (EVENT_MODIFIER_ALT | EVENT_MODIFIER_CONTROL));
        if (plain && key.key == OS_KEY_SPACE) {
            // Space only arms the button here; the press follows in OnKeyUp. Repeats are
            // swallowed, so holding the key neither redraws nor presses again.
            if (!key.repeat && !m_keyHeld) {
                m_keyHeld = true;
                FrameInvalidateContent(call.Id());
            }
            return 1;
        }
        if (plain && (key.key == OS_KEY_RETURN || key.key == OS_KEY_PAD_ENTER)) {
            // Enter presses at once on the way down, so a held key must not press again with each
            // repeat. The repeats are still taken and do not reach the base class.
            if (!key.repeat)
                Press(call);
            return 1;
        }
        const bool arrowBack = key.key == OS_KEY_LEFT || key.key == OS_KEY_UP;
        const bool arrowOn = key.key == OS_KEY_RIGHT || key.key == OS_KEY_DOWN;
        // When the group has no other focusable member, MoveInGroup returns false and the arrow
        // key goes on to the base class, which passes it up to the parent.
        if (plain && (call.Styles() & CTL_BTN_STYLE_RADIO) && (arrowBack || arrowOn) &&
            MoveInGroup(call.Id(), arrowBack))
            return 1;
        return call.Default();
    }

    int OnKeyUp(const FrameCall& call, const FrameMsgKey& key) {
        if (key.key != OS_KEY_SPACE || !m_keyHeld)
            return call.Default();
        // The held state is cleared before Press, which must stay the last step that needs this
        // object: a parent's handler may destroy the button during it.
        m_keyHeld = false;
        FrameInvalidateContent(call.Id());
        Press(call);
        return 1;
    }

    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
        if (mouse.button != MOUSE_LEFT)
            return call.Default();
        m_mouseHeld = true;
        m_mouseInside = true;
        FrameInvalidateContent(call.Id());
        return 1;
    }

    int OnMouseMove(const FrameCall& call, const FrameMsgMouse& mouse) {
        // Acts only when the pointer crosses the button's edge during a hold, so moves within the
        // button cause no redraw. Leaving shows the button released, and coming back shows it
        // pushed again.
        if (m_mouseHeld && m_mouseInside != (mouse.underMouse != 0)) {
            m_mouseInside = mouse.underMouse != 0;
            FrameInvalidateContent(call.Id());
        }
        return call.Default();
    }

    int OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse) {
        // A release without a matching press on this button, as when the button went down
        // elsewhere or the hold was cancelled by OnEnable, is no click.
        if (mouse.button != MOUSE_LEFT || !m_mouseHeld)
            return call.Default();
        m_mouseHeld = false;
        FrameInvalidateContent(call.Id());
        // Letting go outside the button ends the hold without a press, which lets the user back
        // out of a click.
        if (mouse.underMouse)
            Press(call);
        return 1;
    }

    int OnFocus(const FrameCall& call, uint32_t focused) {
        // A key held while the focus leaves presses nothing.
        if (!focused)
            m_keyHeld = false;
        // No invalidation is needed here for the cleared key: the base class redraws the content
        // on every change of focus.
        return call.Default();
    }

    int OnEnable(const FrameCall& call, uint32_t enabled) {
        // Disabling cancels a hold in progress. Otherwise the button would stay drawn as pushed,
        // and if it were enabled again before the release, that release would still press it.
        if (!enabled && (m_mouseHeld || m_keyHeld)) {
            m_mouseHeld = false;
            m_keyHeld = false;
            FrameInvalidateContent(call.Id());
        }
        return call.Default();
    }

    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded) {
        // Decoded texts come back marked with the code they were requested under; one with another
        // code is not the label and goes to the base class.
        if (decoded.code != LABEL_CODE)
            return call.Default();
        SetLabel(decoded.text);
        FrameInvalidateContent(call.Id());
        FrameInvalidateSize(call.Id());
        return 1;
    }

    // Answers ahead of the base class, whose own flag starts as false. CtlIsFocusable still
    // refuses a hidden or disabled button before it asks.
    int OnCanFocus(const FrameCall&, bool* canFocus) {
        ASSERT(canFocus);
        *canFocus = true;
        return 1;
    }

    int OnClick(const FrameCall& call) {
        Press(call);
        return 1;
    }

    int OnSetChecked(const FrameCall& call, bool checked) {
        SetChecked(call, checked);
        return 1;
    }

    int OnIsChecked(const FrameCall&, bool* checked) {
        ASSERT(checked);
        *checked = m_checked;
        return 1;
    }

    int OnGetState(const FrameCall&, bool* pushed) {
        ASSERT(pushed);
        *pushed = IsPushed();
        return 1;
    }

    int OnSetCodedText(const FrameCall& call, const char16_t* coded) {
        // The old label goes at once, so the button shows none until the decoded text arrives in
        // OnText, which then sets the label and has the size measured again.
        SetLabel(nullptr);
        FrameInvalidateContent(call.Id());
        if (coded)
            FrameDecodeText(call.Id(), coded, LABEL_CODE);
        return 1;
    }

    int OnSetText(const FrameCall& call, const char16_t* text) {
        SetLabel(text);
        FrameInvalidateContent(call.Id());
        FrameInvalidateSize(call.Id());
        return 1;
    }

    int OnGetText(const FrameCall&, const CtlTextBuffer& out, uint32_t* length) {
        const char16_t* const label = Label();
        // A maxChars of 0 asks for the length alone, and then the buffer may be null. The length
        // is that of the whole label without its terminator, even when the buffer is too small to
        // hold it.
        if (out.maxChars) {
            ASSERT(out.text);
            StrCopy(out.text, label, out.maxChars);
        }
        if (length)
            *length = StrLen(label);
        return 1;
    }

    // Asked of the classes above; no one drew the part.
    int OnContent(const FrameCall& call, const FrameMsgContent& part) {
        // The face's state is worked out now, while the check box uses the state BuildToggle sent
        // along as the part's value.
        if (part.kind == CTL_BTN_PART_FACE)
            DrawFace(call.Id(), call.Styles(), part.rect, StateOf(call.Id()));
        else if (part.kind == CTL_BTN_PART_CHECK)
            DrawCheck(call.Id(), call.Styles(), part.rect, part.value);
        else
            return call.Default();
        return 1;
    }

    // Asked of the classes above; no one answered.
    int OnDrawLabel(const FrameCall&, const CtlBtnMsgDrawLabel&) { return 0; }
    // Returning 0 leaves the reply block untouched, so the defaults that AskMetrics filled in
    // stand.
    int OnCheckMetrics(const FrameCall&, CtlBtnCheckMetrics*) { return 0; }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CBtn::OnBuild>, FrameOnMsg<FRAME_MSG_MEASURE, &CBtn::OnMeasure>,
        FrameOnMsg<FRAME_MSG_CONTENT, &CBtn::OnContent>, FrameOnMsg<FRAME_MSG_KEY_DOWN, &CBtn::OnKeyDown>,
        FrameOnMsg<FRAME_MSG_KEY_UP, &CBtn::OnKeyUp>, FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CBtn::OnMouseDown>,
        FrameOnMsg<FRAME_MSG_MOUSE_MOVE, &CBtn::OnMouseMove>,
        FrameOnMsg<FRAME_MSG_MOUSE_UP, &CBtn::OnMouseUp>, FrameOnMsg<FRAME_MSG_FOCUS, &CBtn::OnFocus>,
        FrameOnMsg<FRAME_MSG_ENABLE, &CBtn::OnEnable>, FrameOnMsg<FRAME_MSG_TEXT, &CBtn::OnText>,
        FrameOn<CtlDefCanFocusMsg, &CBtn::OnCanFocus>, FrameOn<CtlBtnClickMsg, &CBtn::OnClick>,
        FrameOn<CtlBtnSetCheckedMsg, &CBtn::OnSetChecked>, FrameOn<CtlBtnIsCheckedMsg, &CBtn::OnIsChecked>,
        FrameOn<CtlBtnGetStateMsg, &CBtn::OnGetState>, FrameOn<CtlBtnSetCodedTextMsg, &CBtn::OnSetCodedText>,
        FrameOn<CtlBtnSetTextMsg, &CBtn::OnSetText>, FrameOn<CtlBtnGetTextMsg, &CBtn::OnGetText>,
        FrameOn<CtlBtnDrawLabelMsg, &CBtn::OnDrawLabel>,
        FrameOn<CtlBtnCheckMetricsMsg, &CBtn::OnCheckMetrics>>;

private:
    const char16_t* Label() const { return m_label.Count() ? m_label.Data() : u""; }

    void SetLabel(const char16_t text[]) {
        m_label.Clear();
        // Null and empty text both leave the array empty, and Label then returns an empty string,
        // so readers of the label never meet a null pointer. The + 1 stores the terminator too.
        if (text && *text)
            m_label.AddRange(text, StrLen(text) + 1);
    }

    // A mouse hold counts only while the pointer is over the button; a held Space counts wherever
    // the pointer is.
    bool IsPushed() const { return (m_mouseHeld && m_mouseInside) || m_keyHeld; }

    void SetChecked(const FrameCall& call, bool checked) {
        const bool changed = m_checked != checked;
        m_checked = checked;
        if (changed)
            FrameInvalidateContent(call.Id());
        // Runs even when this button was already checked, so setting it again still leaves it the
        // only one checked in its group.
        if (checked && (call.Styles() & CTL_BTN_STYLE_RADIO))
            UncheckOthers(call.Id());
    }

    // A press: the check changes first, then every press reports the click.
    // A handler of the first notification may destroy the button; the click
    // is then dropped with it.
    void Press(const FrameCall& call) {
        const FrameId id = call.Id();
        // Mouse, keys and the click message all come through here, so this one test makes a
        // disabled button, or one inside a disabled parent, ignore them all.
        if (!FrameIsEnabledInTree(id))
            return;
        if (call.Styles() & CTL_BTN_STYLE_CHECK) {
            SetChecked(call, !m_checked);
            FrameNotifyParent(id, m_checked ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
        } else if ((call.Styles() & CTL_BTN_STYLE_RADIO) && !m_checked) {
            // A radio button that is already checked skips this branch: pressing it again reports
            // only the click, and a press never unchecks it.
            SetChecked(call, true);
            FrameNotifyParent(id, CTL_BTN_NOTIFY_CHECKED, 0, 0);
        }
        FrameNotifyParent(id, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    }

    // The arrow keys walk a radio group, checking as they go.
    static bool MoveInGroup(FrameId frameId, bool backward) {
        TArray<FrameId> members;
        GroupMembers(frameId, &members);
        const uint32_t count = members.Count();
        uint32_t at = 0;
        while (at < count && members[at] != frameId)
            ++at;
        // Steps run from 1 to count - 1, so the walk wraps round the group but never returns to
        // the button itself. In a group of 4, going backward from index 0 tries (0 + 4 - 1) % 4 =
        // 3, then 2, then 1. A group of one falls straight through to false.
        for (uint32_t step = 1; step < count; ++step) {
            const FrameId next = members[backward ? (at + count - step) % count : (at + step) % count];
            if (!CtlIsFocusable(next))
                continue;
            FrameSetFocus(next);
            // A full click rather than a silent check, so the parent gets the checked and clicked
            // notifications just as it would from the mouse.
            CtlBtnClick(next);
            return true;
        }
        return false;
    }

    uint32_t StateOf(FrameId frameId) const {
        uint32_t state = 0;
        if (IsPushed())
            state |= CTL_BTN_STATE_PUSHED;
        if (m_checked)
            state |= CTL_BTN_STATE_CHECKED;
        if (CtlIsHovered(frameId))
            state |= CTL_BTN_STATE_HOVER;
        if (FrameHasFocus(frameId))
            state |= CTL_BTN_STATE_FOCUS;
        if (CtlIsDisabled(frameId))
            state |= CTL_BTN_STATE_DISABLED;
        return state;
    }

    static CtlBtnCheckMetrics AskMetrics(FrameId frameId) {
        return FrameAskMsg<CtlBtnCheckMetricsMsg>(frameId, {CHECK_BOX, CHECK_GAP});
    }

    void DrawLabel(FrameId frameId, const FrameRect& rect, uint32_t state, uint32_t flags) const {
        const char16_t* const text = Label();
        // The classes above are asked even when the label is empty, so they can draw something in
        // its place. Only when they decline does an empty label end the work.
        if (FrameSendMsg<CtlBtnDrawLabelMsg>(frameId, {text, rect, state, TEXT_LAYER}) || !*text)
            return;
        const uint32_t color = (state & CTL_BTN_STATE_DISABLED) ? CTL_COLOR_TEXT_DISABLED : CTL_COLOR_TEXT;
        FrameContentAddText(frameId, text, 0xFFFFFFFF, rect,
                            flags | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                            color, nullptr, nullptr, TEXT_LAYER);
    }

    // The face (the frame's background part, which the frame system asks
    // for) and the check box are content parts that a class above may draw
    // in its own look (CTL_BTN_PART_*); the label is asked for with
    // CTL_BTN_MSG_DRAW_LABEL.
    void BuildPush(const FrameCall& call, const FrameMsgBuildContent& build, uint32_t state) const {
        const FrameId id = call.Id();
        // A pushed face moves its label a unit down and right, as if pressed in.
        const FrameRect& client = build.client;
        const float shift = (state & CTL_BTN_STATE_PUSHED) ? 1.0f : 0.0f;
        DrawLabel(id, {client.x0 + 4 + shift, client.y0 - shift, client.x1 - 4 + shift, client.y1 - shift},
                  state, FRAME_TEXT_CENTER);
    }

    void BuildToggle(const FrameCall& call, const FrameMsgBuildContent& build, uint32_t state) const {
        const FrameId id = call.Id();
        const FrameRect& client = build.client;
        const CtlBtnCheckMetrics metrics = AskMetrics(id);
        const float midY = (client.y0 + client.y1) / 2;
        // The box sits at the left edge, centred in height. In a client area 20 high with the
        // default metrics it spans 3 to 17 in height and 0 to 14 across, and the label's area
        // starts at 20.
        const FrameRect box = {client.x0, midY - metrics.boxSize / 2, client.x0 + metrics.boxSize,
                               midY + metrics.boxSize / 2};
        FrameRequestContent(id, CTL_BTN_PART_CHECK, state, box, MARK_LAYER, nullptr);
        const FrameRect label = {box.x1 + metrics.gap, client.y0, client.x1, client.y1};
        // The focus outline goes round the label and not the box, starting 2 units before the
        // label's area, within the gap.
        if (state & CTL_BTN_STATE_FOCUS)
            CtlDrawOutline(id, {label.x0 - 2, label.y0, label.x1, label.y1}, CtlGetLineWidth(),
                           CTL_COLOR_BORDER_FOCUS, MARK_LAYER);
        DrawLabel(id, {label.x0 + 1, label.y0, label.x1 - 2, label.y1}, state, 0);
    }

    // The plain look of the parts: a push button's face with its focus
    // outline; a toggle has no face, and its check box shows a filled square
    // when checked, a radio button a smaller one, stepped at its corners so
    // that it reads as a dot.
    static void DrawFace(FrameId frameId, uint32_t styles, const FrameRect& rect, uint32_t state) {
        if (IsToggle(styles))
            return;
        // The disabled border has the same colour as the disabled face, so the outline merges into
        // the fill.
        const uint32_t border = (state & CTL_BTN_STATE_DISABLED) ? CTL_COLOR_FACE_DISABLED : CTL_COLOR_BORDER;
        CtlDrawBox(frameId, rect, FaceColor(state), border, FACE_LAYER);
        const float line = CtlGetLineWidth();
        // With a line of 1, the border takes the outermost unit, the next one stays clear, and the
        // focus outline starts at 2, so the two lines never touch.
        if (state & CTL_BTN_STATE_FOCUS)
            CtlDrawOutline(frameId,
                           {rect.x0 + 2 * line, rect.y0 + 2 * line, rect.x1 - 2 * line, rect.y1 - 2 * line},
                           line, CTL_COLOR_BORDER_FOCUS, MARK_LAYER);
    }

    static void DrawCheck(FrameId frameId, uint32_t styles, const FrameRect& box, uint32_t state) {
        const bool radio = (styles & CTL_BTN_STYLE_RADIO) != 0;
        const uint32_t border = (state & CTL_BTN_STATE_HOVER) ? CTL_COLOR_BORDER_FOCUS : CTL_COLOR_BORDER;
        const uint32_t well = (state & CTL_BTN_STATE_PUSHED) ? CTL_COLOR_FACE_PUSHED : CTL_COLOR_WELL;
        CtlDrawBox(frameId, box, well, (state & CTL_BTN_STATE_DISABLED) ? CTL_COLOR_FACE_DISABLED : border,
                   FACE_LAYER);
        if (!(state & CTL_BTN_STATE_CHECKED))
            return;
        const uint32_t mark = (state & CTL_BTN_STATE_DISABLED) ? CTL_COLOR_TEXT_DISABLED : CTL_COLOR_MARK;
        const float side = box.x1 - box.x0;
        // For a box of 14 the radio inset is 14 / 3.5 = 4, giving a square from 4 to 10; the
        // second rectangle, 3 to 11 across and 5 to 9 in height, widens its middle. The check
        // mark's fixed inset of 3 gives a square from 3 to 11.
        const float inset = radio ? side / 3.5f : 3;
        const FrameRect dot = {box.x0 + inset, box.y0 + inset, box.x1 - inset, box.y1 - inset};
        FrameContentAddRect(frameId, dot, mark, 0, MARK_LAYER, nullptr);
        if (radio)
            FrameContentAddRect(frameId, {dot.x0 - 1, dot.y0 + 1, dot.x1 + 1, dot.y1 - 1}, mark, 0,
                                MARK_LAYER, nullptr);
    }

    TArray<char16_t> m_label; // with its terminator, or empty
    bool m_checked = false;
    bool m_mouseHeld = false;  // the left button went down on the button and is held
    bool m_mouseInside = true; // while held: over the button
    bool m_keyHeld = false;    // Space went down while it had the focus
};

} // namespace

// IsRadio also uses this procedure's address to recognise buttons among the siblings.
int CtlBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CBtn>::Proc(hdr, msg, reply);
}

bool CtlBtnGetState(FrameId frameId) {
    return FrameAskMsg<CtlBtnGetStateMsg>(frameId);
}

bool CtlBtnIsChecked(FrameId frameId) {
    return FrameAskMsg<CtlBtnIsCheckedMsg>(frameId);
}

void CtlBtnSetChecked(FrameId frameId, bool checked) {
    FrameSendMsg<CtlBtnSetCheckedMsg>(frameId, checked);
}

void CtlBtnSetCodedText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMsg<CtlBtnSetCodedTextMsg>(frameId, codedText);
}

uint32_t CtlBtnGetText(FrameId frameId, char16_t text[], uint32_t maxChars) {
    return FrameAskMsg<CtlBtnGetTextMsg>(frameId, {maxChars, text});
}

void CtlBtnSetText(FrameId frameId, const char16_t text[]) {
    FrameSendMsg<CtlBtnSetTextMsg>(frameId, text);
}

void CtlBtnClick(FrameId frameId) {
    FrameSendMsg<CtlBtnClickMsg>(frameId);
}

FrameId CtlBtnCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t text[]) {
    const FrameId id = FrameCreate(parentId, styles, childCode, CtlBtnProc, 0, nullptr);
    // The label goes in by message once the frame exists; a null text sends nothing, which leaves
    // the label empty for a later coded or plain text.
    if (text)
        CtlBtnSetText(id, text);
    return id;
}
