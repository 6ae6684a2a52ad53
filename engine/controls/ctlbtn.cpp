#include "engine/controls/ctlbtn.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/osinput.h"
#include "base/rtl/str.h"

#include <algorithm>

namespace {

constexpr uint32_t MOUSE_LEFT = 0;
constexpr uint32_t LABEL_CODE = 1; // the decode request of the coded label
constexpr uint32_t FACE_LAYER = 0;
constexpr uint32_t MARK_LAYER = 1;
constexpr uint32_t TEXT_LAYER = 6;
constexpr float PAD_X = 12;
constexpr float PAD_Y = 5;
constexpr float CHECK_BOX = 14;
constexpr float CHECK_GAP = 6;

struct BtnInstance {
    TArray<char16_t> label; // with its terminator, or empty
    bool checked = false;
    bool mouseHeld = false;  // the left button went down on the button and is held
    bool mouseInside = true; // while held: over the button
    bool keyHeld = false;    // Space went down while it had the focus
};

BtnInstance* Instance(const FrameMsgHdr& hdr) {
    return static_cast<BtnInstance*>(FrameMsgInstance(hdr));
}

bool IsToggle(uint32_t styles) {
    return (styles & (CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_RADIO)) != 0;
}

const char16_t* LabelOf(const BtnInstance& inst) {
    return inst.label.Count() ? inst.label.Data() : u"";
}

void SetLabel(BtnInstance* inst, const char16_t text[]) {
    inst->label.Clear();
    if (text && *text)
        inst->label.AddRange(text, StrLen(text) + 1);
}

bool IsPushed(const BtnInstance& inst) {
    return (inst.mouseHeld && inst.mouseInside) || inst.keyHeld;
}

bool IsRadio(FrameId frameId) {
    return FrameHasClass(frameId, CtlBtnProc) && FrameTestStyles(frameId, CTL_BTN_STYLE_RADIO);
}

// The first radio button of the button's group: the nearest one before it,
// in child order, that starts a group, else the first radio sibling.
FrameId GroupFirst(FrameId frameId) {
    const FrameId parent = FrameGetParent(frameId);
    FrameId first = frameId;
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
    out->Add(first);
    for (FrameId at = FrameGetRelative(parent, FRAME_RELATION_NEXT_CHILD, first); at;
         at = FrameGetRelative(parent, FRAME_RELATION_NEXT_CHILD, at)) {
        if (!IsRadio(at))
            continue;
        if (FrameTestStyles(at, CTL_BTN_STYLE_GROUP_FIRST))
            break;
        out->Add(at);
    }
}

void UncheckOthers(FrameId frameId) {
    TArray<FrameId> members;
    GroupMembers(frameId, &members);
    for (uint32_t index = 0; index < members.Count(); ++index) {
        if (members[index] != frameId && FrameExists(members[index]))
            CtlBtnSetChecked(members[index], false);
    }
}

void SetChecked(const FrameMsgHdr& hdr, bool checked) {
    BtnInstance* const inst = Instance(hdr);
    const bool changed = inst->checked != checked;
    inst->checked = checked;
    if (changed)
        FrameInvalidateContent(hdr.frameId);
    if (checked && (hdr.styles & CTL_BTN_STYLE_RADIO))
        UncheckOthers(hdr.frameId);
}

// A press: the check changes first, then every press reports the click. A
// handler of the first notification may destroy the button.
void Press(const FrameMsgHdr& hdr) {
    const FrameId id = hdr.frameId;
    if (!FrameIsEnabledInTree(id))
        return;
    BtnInstance* const inst = Instance(hdr);
    if (hdr.styles & CTL_BTN_STYLE_CHECK) {
        SetChecked(hdr, !inst->checked);
        FrameNotifyParent(id, inst->checked ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    } else if ((hdr.styles & CTL_BTN_STYLE_RADIO) && !inst->checked) {
        SetChecked(hdr, true);
        FrameNotifyParent(id, CTL_BTN_NOTIFY_CHECKED, 0, 0);
    }
    if (FrameExists(id))
        FrameNotifyParent(id, CTL_BTN_NOTIFY_CLICKED, 0, 0);
}

// The arrow keys walk a radio group, checking as they go.
bool MoveInGroup(const FrameMsgHdr& hdr, bool backward) {
    TArray<FrameId> members;
    GroupMembers(hdr.frameId, &members);
    const uint32_t count = members.Count();
    uint32_t at = 0;
    while (at < count && members[at] != hdr.frameId)
        ++at;
    for (uint32_t step = 1; step < count; ++step) {
        const FrameId next = members[backward ? (at + count - step) % count : (at + step) % count];
        if (!CtlIsFocusable(next))
            continue;
        FrameSetFocus(next);
        CtlBtnClick(next);
        return true;
    }
    return false;
}

int OnKeyDown(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgKey& key = *static_cast<const FrameMsgKey*>(msg);
    BtnInstance* const inst = Instance(hdr);
    const bool plain = !(key.modifiers & (EVENT_MODIFIER_ALT | EVENT_MODIFIER_CONTROL));
    if (plain && key.key == OS_KEY_SPACE) {
        if (!key.repeat && !inst->keyHeld) {
            inst->keyHeld = true;
            FrameInvalidateContent(hdr.frameId);
        }
        return 1;
    }
    if (plain && (key.key == OS_KEY_RETURN || key.key == OS_KEY_PAD_ENTER)) {
        if (!key.repeat)
            Press(hdr);
        return 1;
    }
    const bool arrowBack = key.key == OS_KEY_LEFT || key.key == OS_KEY_UP;
    const bool arrowOn = key.key == OS_KEY_RIGHT || key.key == OS_KEY_DOWN;
    if (plain && (hdr.styles & CTL_BTN_STYLE_RADIO) && (arrowBack || arrowOn) && MoveInGroup(hdr, arrowBack))
        return 1;
    return FrameDefProc(hdr, msg, reply);
}

int OnKeyUp(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgKey& key = *static_cast<const FrameMsgKey*>(msg);
    BtnInstance* const inst = Instance(hdr);
    if (key.key != OS_KEY_SPACE || !inst->keyHeld)
        return FrameDefProc(hdr, msg, reply);
    inst->keyHeld = false;
    FrameInvalidateContent(hdr.frameId);
    Press(hdr);
    return 1;
}

int OnMouse(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgMouse& mouse = *static_cast<const FrameMsgMouse*>(msg);
    BtnInstance* const inst = Instance(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        if (mouse.button != MOUSE_LEFT)
            break;
        inst->mouseHeld = true;
        inst->mouseInside = true;
        FrameInvalidateContent(hdr.frameId);
        return 1;
    case FRAME_MSG_MOUSE_MOVE:
        if (inst->mouseHeld && inst->mouseInside != (mouse.underMouse != 0)) {
            inst->mouseInside = mouse.underMouse != 0;
            FrameInvalidateContent(hdr.frameId);
        }
        break;
    case FRAME_MSG_MOUSE_UP:
        if (mouse.button != MOUSE_LEFT || !inst->mouseHeld)
            break;
        inst->mouseHeld = false;
        FrameInvalidateContent(hdr.frameId);
        if (mouse.underMouse)
            Press(hdr);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

uint32_t StateOf(const FrameMsgHdr& hdr) {
    const BtnInstance& inst = *Instance(hdr);
    uint32_t state = 0;
    if (IsPushed(inst))
        state |= CTL_BTN_STATE_PUSHED;
    if (inst.checked)
        state |= CTL_BTN_STATE_CHECKED;
    if (CtlIsHovered(hdr.frameId))
        state |= CTL_BTN_STATE_HOVER;
    if (FrameHasFocus(hdr.frameId))
        state |= CTL_BTN_STATE_FOCUS;
    if (CtlIsDisabled(hdr.frameId))
        state |= CTL_BTN_STATE_DISABLED;
    return state;
}

uint32_t FaceColor(uint32_t state) {
    if (state & CTL_BTN_STATE_DISABLED)
        return CTL_COLOR_FACE_DISABLED;
    if (state & CTL_BTN_STATE_PUSHED)
        return CTL_COLOR_FACE_PUSHED;
    return (state & CTL_BTN_STATE_HOVER) ? CTL_COLOR_FACE_HOVER : CTL_COLOR_FACE;
}

CtlBtnCheckMetrics AskMetrics(FrameId frameId) {
    return CtlAsk<CtlBtnCheckMetrics>(frameId, CTL_BTN_MSG_CHECK_METRICS, nullptr, {CHECK_BOX, CHECK_GAP});
}

void DrawLabel(const FrameMsgHdr& hdr, const FrameRect& rect, uint32_t state, uint32_t flags) {
    const char16_t* const text = LabelOf(*Instance(hdr));
    CtlBtnMsgDrawLabel ask = {text, rect, state, TEXT_LAYER};
    if (FrameSendMessage(hdr.frameId, CTL_BTN_MSG_DRAW_LABEL, &ask, nullptr) || !*text)
        return;
    const uint32_t color = (state & CTL_BTN_STATE_DISABLED) ? CTL_COLOR_TEXT_DISABLED : CTL_COLOR_TEXT;
    FrameContentAddText(hdr.frameId, text, 0xFFFFFFFF, rect,
                        flags | FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                        color, nullptr, nullptr, TEXT_LAYER);
}

void BuildPush(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build, uint32_t state) {
    const FrameRect& client = build.client;
    const uint32_t border = (state & CTL_BTN_STATE_DISABLED) ? CTL_COLOR_FACE_DISABLED : CTL_COLOR_BORDER;
    CtlDrawBox(hdr.frameId, client, FaceColor(state), border, FACE_LAYER);
    const float line = CtlGetLineWidth();
    if (state & CTL_BTN_STATE_FOCUS)
        CtlDrawOutline(
            hdr.frameId,
            {client.x0 + 2 * line, client.y0 + 2 * line, client.x1 - 2 * line, client.y1 - 2 * line}, line,
            CTL_COLOR_BORDER_FOCUS, MARK_LAYER);
    // A pushed face moves its label a unit down and right, as if pressed in.
    const float shift = (state & CTL_BTN_STATE_PUSHED) ? 1.0f : 0.0f;
    DrawLabel(hdr, {client.x0 + 4 + shift, client.y0 - shift, client.x1 - 4 + shift, client.y1 - shift},
              state, FRAME_TEXT_CENTER);
}

// A check box shows a filled square when checked; a radio button a smaller
// one, stepped at its corners so that it reads as a dot.
void BuildToggle(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build, uint32_t state) {
    const FrameRect& client = build.client;
    const CtlBtnCheckMetrics metrics = AskMetrics(hdr.frameId);
    const float midY = (client.y0 + client.y1) / 2;
    const FrameRect box = {client.x0, midY - metrics.boxSize / 2, client.x0 + metrics.boxSize,
                           midY + metrics.boxSize / 2};
    const uint32_t border = (state & CTL_BTN_STATE_HOVER) ? CTL_COLOR_BORDER_FOCUS : CTL_COLOR_BORDER;
    const uint32_t well = (state & CTL_BTN_STATE_PUSHED) ? CTL_COLOR_FACE_PUSHED : CTL_COLOR_WELL;
    CtlDrawBox(hdr.frameId, box, well, (state & CTL_BTN_STATE_DISABLED) ? CTL_COLOR_FACE_DISABLED : border,
               FACE_LAYER);
    if (state & CTL_BTN_STATE_CHECKED) {
        const uint32_t mark = (state & CTL_BTN_STATE_DISABLED) ? CTL_COLOR_TEXT_DISABLED : CTL_COLOR_MARK;
        const float inset = (hdr.styles & CTL_BTN_STYLE_RADIO) ? metrics.boxSize / 3.5f : 3;
        const FrameRect dot = {box.x0 + inset, box.y0 + inset, box.x1 - inset, box.y1 - inset};
        FrameContentAddRect(hdr.frameId, dot, mark, 0, MARK_LAYER, nullptr);
        if (hdr.styles & CTL_BTN_STYLE_RADIO)
            FrameContentAddRect(hdr.frameId, {dot.x0 - 1, dot.y0 + 1, dot.x1 + 1, dot.y1 - 1}, mark, 0,
                                MARK_LAYER, nullptr);
    }
    const FrameRect label = {box.x1 + metrics.gap, client.y0, client.x1, client.y1};
    if (state & CTL_BTN_STATE_FOCUS)
        CtlDrawOutline(hdr.frameId, {label.x0 - 2, label.y0, label.x1, label.y1}, CtlGetLineWidth(),
                       CTL_COLOR_BORDER_FOCUS, MARK_LAYER);
    DrawLabel(hdr, {label.x0 + 1, label.y0, label.x1 - 2, label.y1}, state, 0);
}

int OnBuild(const FrameMsgHdr& hdr, const void* msg) {
    const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
    const uint32_t state = StateOf(hdr);
    if (IsToggle(hdr.styles))
        BuildToggle(hdr, build, state);
    else
        BuildPush(hdr, build, state);
    return 1;
}

int OnMeasure(const FrameMsgHdr& hdr, const void* msg) {
    const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
    const char16_t* const text = LabelOf(*Instance(hdr));
    FrameSize size = {0, 0};
    if (*text)
        FrameMeasureText(&size, hdr.frameId, text, 0xFFFFFFFF, {0, 0, 100000, 100000}, FRAME_TEXT_SINGLE_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    const float lineHeight = FrameGetFontHeight(hdr.frameId);
    if (IsToggle(hdr.styles)) {
        const CtlBtnCheckMetrics metrics = AskMetrics(hdr.frameId);
        measure.result->width = metrics.boxSize + metrics.gap + size.width + 4;
        measure.result->height = std::max(metrics.boxSize, lineHeight) + 2;
    } else {
        measure.result->width = size.width + 2 * PAD_X;
        measure.result->height = lineHeight + 2 * PAD_Y;
    }
    return 1;
}

int OnReply(const FrameMsgHdr& hdr, void* reply) {
    const BtnInstance& inst = *Instance(hdr);
    if (hdr.msgId == CTL_BTN_MSG_IS_CHECKED) {
        bool* const checked = static_cast<bool*>(reply);
        ASSERT(checked);
        *checked = inst.checked;
        return 1;
    }
    bool* const pushed = static_cast<bool*>(reply);
    ASSERT(pushed);
    *pushed = IsPushed(inst);
    return 1;
}

void LetGo(const FrameMsgHdr& hdr) {
    BtnInstance* const inst = Instance(hdr);
    if (!inst->mouseHeld && !inst->keyHeld)
        return;
    inst->mouseHeld = false;
    inst->keyHeld = false;
    FrameInvalidateContent(hdr.frameId);
}

} // namespace

int CtlBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameMsgInstance(hdr) = new BtnInstance;
        return 0;
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    case FRAME_MSG_BUILD_CONTENT:
        return OnBuild(hdr, msg);
    case FRAME_MSG_MEASURE:
        return OnMeasure(hdr, msg);
    case FRAME_MSG_KEY_DOWN:
        return OnKeyDown(hdr, msg, reply);
    case FRAME_MSG_KEY_UP:
        return OnKeyUp(hdr, msg, reply);
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP:
        return OnMouse(hdr, msg, reply);
    case FRAME_MSG_FOCUS:
        // A key held while the focus leaves presses nothing.
        if (!FrameMsgGetValue(msg))
            Instance(hdr)->keyHeld = false;
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_ENABLE:
        if (!FrameMsgGetValue(msg))
            LetGo(hdr);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_TEXT: {
        const FrameMsgTextDecoded& decoded = *static_cast<const FrameMsgTextDecoded*>(msg);
        if (decoded.code != LABEL_CODE)
            return FrameDefProc(hdr, msg, reply);
        SetLabel(Instance(hdr), decoded.text);
        FrameInvalidateContent(hdr.frameId);
        FrameInvalidateSize(hdr.frameId);
        return 1;
    }
    case CTL_DEF_MSG_CAN_FOCUS: {
        bool* const canFocus = static_cast<bool*>(reply);
        ASSERT(canFocus);
        *canFocus = true;
        return 1;
    }
    case CTL_BTN_MSG_CLICK:
        Press(hdr);
        return 1;
    case CTL_BTN_MSG_SET_CHECKED:
        SetChecked(hdr, FrameMsgGetValue(msg) != 0);
        return 1;
    case CTL_BTN_MSG_IS_CHECKED:
    case CTL_BTN_MSG_GET_STATE:
        return OnReply(hdr, reply);
    case CTL_BTN_MSG_SET_CODED_TEXT:
        SetLabel(Instance(hdr), nullptr);
        FrameInvalidateContent(hdr.frameId);
        if (msg)
            FrameDecodeText(hdr.frameId, static_cast<const char16_t*>(msg), LABEL_CODE);
        return 1;
    case CTL_BTN_MSG_SET_TEXT:
        SetLabel(Instance(hdr), static_cast<const char16_t*>(msg));
        FrameInvalidateContent(hdr.frameId);
        FrameInvalidateSize(hdr.frameId);
        return 1;
    case CTL_BTN_MSG_DRAW_LABEL:
    case CTL_BTN_MSG_CHECK_METRICS:
        return 0; // asked of the classes above; no one answered
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

bool CtlBtnGetState(FrameId frameId) {
    return CtlAsk<bool>(frameId, CTL_BTN_MSG_GET_STATE);
}

bool CtlBtnIsChecked(FrameId frameId) {
    return CtlAsk<bool>(frameId, CTL_BTN_MSG_IS_CHECKED);
}

void CtlBtnSetChecked(FrameId frameId, bool checked) {
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_CHECKED, FrameMsgValue(checked ? 1 : 0), nullptr);
}

void CtlBtnSetCodedText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_CODED_TEXT, codedText, nullptr);
}

void CtlBtnSetText(FrameId frameId, const char16_t text[]) {
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_TEXT, text, nullptr);
}

void CtlBtnClick(FrameId frameId) {
    FrameSendMessage(frameId, CTL_BTN_MSG_CLICK, nullptr, nullptr);
}

FrameId CtlBtnCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t text[]) {
    const FrameId id = FrameCreate(parentId, styles, childCode, CtlBtnProc, 0, nullptr);
    if (text)
        CtlBtnSetText(id, text);
    return id;
}
