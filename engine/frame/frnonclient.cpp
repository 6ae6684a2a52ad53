// Non-client elements: a frame's title moves it, its edges and corners
// resize it and its close button closes it. The frame's procedure says which
// point is which element (FRAME_MSG_HITTEST_NONCLIENT); the mouse part hands
// the presses, moves and releases of the frame under the mouse here. One
// frame is tracked at a time; it hears of the pressed and the tracked element
// (FRAME_MSG_NONCLIENT_STATE) to draw them.
//
// The part also keeps each frame's title and hot-key text. Both are coded
// strings that the text system decodes in the background; an array holds the
// coded text with its NUL and, once decoded, the display text with its NUL.

#include "engine/frame/frint.h"

#include "engine/text/textdecode.h"

#include "base/rtl/core/str.h"

#include <algorithm>

// The texts of one frame; empty arrays for a text never set.
struct FrameNonClientEntry {
    FrameId key;
    TArray<char16_t> hotkey;
    TArray<char16_t> title;
};

// Holds nothing that points into itself.
template <>
struct TMovableAsBytes<FrameNonClientEntry> : std::true_type {};

namespace {

// A move or a resize starts once the mouse went farther than this from the
// press, in frame units (squared).
constexpr float DRAG_THRESHOLD_SQ = 16.0f;
constexpr float MIN_EXTENT = 10.0f;

const FrameNonClientPart* s_focus; // the tracked frame's part
uint32_t s_clickElement;
uint32_t s_trackElement;
FramePoint s_pressPos; // normalised mouse units
FramePoint s_framePos; // from the parent's top-left corner, y down
FrameSize s_frameSize; // outer size at the press
bool s_dragStarted;
uint8_t s_cursor;

// The client area is no non-client element.
uint32_t Normalise(uint32_t element) {
    return element == FRAME_NC_CLIENT ? FRAME_NC_NONE : element;
}

bool IsSizeElement(uint32_t element) {
    return element >= FRAME_NC_SIZE_TOPLEFT && element <= FRAME_NC_SIZE_LEFT;
}

bool IsLeftEdge(uint32_t element) {
    return element == FRAME_NC_SIZE_TOPLEFT || element == FRAME_NC_SIZE_BOTTOMLEFT ||
           element == FRAME_NC_SIZE_LEFT;
}

bool IsRightEdge(uint32_t element) {
    return element == FRAME_NC_SIZE_TOPRIGHT || element == FRAME_NC_SIZE_BOTTOMRIGHT ||
           element == FRAME_NC_SIZE_RIGHT;
}

bool IsBottomEdge(uint32_t element) {
    return element == FRAME_NC_SIZE_BOTTOMRIGHT || element == FRAME_NC_SIZE_BOTTOMLEFT ||
           element == FRAME_NC_SIZE_BOTTOM;
}

bool IsTopEdge(uint32_t element) {
    return element == FRAME_NC_SIZE_TOPLEFT || element == FRAME_NC_SIZE_TOPRIGHT ||
           element == FRAME_NC_SIZE_TOP;
}

// Codes of 32 and up have no bit in the changed mask.
uint32_t ElementBit(uint32_t element) {
    return element < 32 ? 1u << element : 0;
}

// The system cursor of each element: the diagonal, horizontal and vertical
// resize cursors, the arrow for the rest.
void SetCursor(uint32_t element) {
    uint8_t cursor = 0;
    switch (element) {
    case FRAME_NC_SIZE_TOPLEFT:
    case FRAME_NC_SIZE_BOTTOMRIGHT:
        cursor = 5;
        break;
    case FRAME_NC_SIZE_TOPRIGHT:
    case FRAME_NC_SIZE_BOTTOMLEFT:
        cursor = 4;
        break;
    case FRAME_NC_SIZE_RIGHT:
    case FRAME_NC_SIZE_LEFT:
        cursor = 2;
        break;
    case FRAME_NC_SIZE_TOP:
    case FRAME_NC_SIZE_BOTTOM:
        cursor = 3;
        break;
    default:
        break;
    }
    if (cursor == s_cursor)
        return;
    s_cursor = cursor;
    if (const auto set = IFramePartGetHooks(FRAME_PART_CURSOR).nonClientCursor)
        set(cursor);
}

void SetElements(FrameRecord* frame, uint32_t click, uint32_t track, uint32_t flags) {
    if (click == s_clickElement && track == s_trackElement)
        return;
    uint32_t changed = 0;
    if (click != s_clickElement)
        changed |= ElementBit(click) | ElementBit(s_clickElement);
    if (track != s_trackElement)
        changed |= ElementBit(track) | ElementBit(s_trackElement);
    s_clickElement = click;
    s_trackElement = track;
    const FrameMsgNonClientState block = {flags & 1, changed, click, track};
    IFrameSend(frame, FRAME_MSG_NONCLIENT_STATE, &block, nullptr);
}

// The frame's position as the title and the edges move it: from its
// parent's top-left corner, y down.
FramePoint PositionFromTop(const FrameRecord* frame) {
    const FrameRect& outer = frame->rect.outerRect;
    const FrameRecord* const parent = IFrameGetParent(frame);
    if (!parent) {
        FrameSize screen;
        FrameGetScreenSize(&screen);
        return {outer.x0, screen.height - outer.y1};
    }
    const FrameRect& client = parent->rect.clientRect;
    const int16_t* const offset = parent->rect.childOffset;
    return {outer.x0 - client.x0 - offset[0], client.y1 + offset[1] - outer.y1};
}

// The mouse's way since the press, in frame units, y up.
FramePoint Travel(const FrameMouseEvent& evt) {
    FrameSize screen;
    FrameGetScreenSize(&screen);
    const auto clamp = [](float value) { return !(value > 0) ? 0 : value > 1 ? 1 : value; };
    return {(clamp(evt.x) - s_pressPos.x) * screen.width, (clamp(evt.y) - s_pressPos.y) * screen.height};
}

bool BeyondThreshold(const FramePoint& travel) {
    return s_dragStarted || travel.x * travel.x + travel.y * travel.y > DRAG_THRESHOLD_SQ;
}

// Starts a move or a resize: false when the message destroyed the frame.
bool Begin(FrameRecord* frame, uint32_t bit, uint32_t msgId) {
    const FrameId id = frame->msg.m_id;
    s_dragStarted = true;
    IFrameSetState(frame, bit, 0, 0);
    if (!(frame = IFrameFind(id)))
        return false;
    IFrameSend(frame, msgId, nullptr, nullptr);
    return IFrameFind(id) != nullptr;
}

// Ends a started move or resize: false when the message destroyed the frame.
bool End(FrameRecord* frame, uint32_t bit, uint32_t msgId) {
    const FrameId id = frame->msg.m_id;
    s_dragStarted = false;
    IFrameSetState(frame, 0, bit, 0);
    if (!(frame = IFrameFind(id)))
        return false;
    IFrameSend(frame, msgId, nullptr, nullptr);
    return IFrameFind(id) != nullptr;
}

// The edge under the mouse follows it; the opposite edge stays.
void Resize(FrameRecord* frame, uint32_t element, const FramePoint& travel) {
    if (!BeyondThreshold(travel))
        return;
    float width = s_frameSize.width;
    float height = s_frameSize.height;
    if (IsLeftEdge(element))
        width = std::max(width - travel.x, MIN_EXTENT);
    else if (IsRightEdge(element))
        width = std::max(width + travel.x, MIN_EXTENT);
    if (IsBottomEdge(element))
        height = std::max(height - travel.y, MIN_EXTENT);
    else if (IsTopEdge(element))
        height = std::max(height + travel.y, MIN_EXTENT);

    FrameSize defaultSize;
    FrameGetDefaultSize(&defaultSize, frame->msg.m_id);
    if (defaultSize.width)
        width = std::max(width, defaultSize.width);
    if (defaultSize.height)
        height = std::max(height, defaultSize.height);
    const uint16_t maxWidth = (uint16_t)frame->rect.maxSize[0];
    const uint16_t maxHeight = (uint16_t)frame->rect.maxSize[1];
    if (maxWidth)
        width = std::min(width, (float)maxWidth);
    if (maxHeight)
        height = std::min(height, (float)maxHeight);

    FramePoint pos = s_framePos;
    if (IsLeftEdge(element))
        pos.x = s_framePos.x - (width - s_frameSize.width);
    if (IsTopEdge(element))
        pos.y = s_framePos.y + s_frameSize.height - height;

    if (!s_dragStarted && !Begin(frame, FRAME_STATE_SIZING, FRAME_MSG_SIZE_BEGIN))
        return;
    IFrameRectMoveFromTop(frame, pos);
    IFrameRectSetWidth(frame, width);
    IFrameRectSetHeight(frame, height);
    IFrameRectQueue(frame, false);
}

void Move(FrameRecord* frame, const FramePoint& travel) {
    if (!BeyondThreshold(travel))
        return;
    if (!s_dragStarted && !Begin(frame, FRAME_STATE_MOVING, FRAME_MSG_MOVE_BEGIN))
        return;
    IFrameRectMoveFromTop(frame, {s_framePos.x + travel.x, s_framePos.y - travel.y});
}

// A move or resize in progress when tracking stops is ended: the frame does
// not stay in its moving or sizing state.
bool EndDrag(FrameRecord* frame) {
    if (!s_dragStarted)
        return true;
    if (IsSizeElement(s_clickElement))
        return End(frame, FRAME_STATE_SIZING, FRAME_MSG_SIZE_END);
    if (s_clickElement == FRAME_NC_TITLE)
        return End(frame, FRAME_STATE_MOVING, FRAME_MSG_MOVE_END);
    s_dragStarted = false;
    return true;
}

// ---------------------------------------------------------------------------
// Titles and hot-key texts.

// Sorted by frame id.
TArray<FrameNonClientEntry> s_nonclientTexts;

// The index of the frame's entry, or where it belongs (*found false).
uint32_t FindEntry(FrameId key, bool* found) {
    uint32_t lo = 0;
    uint32_t hi = s_nonclientTexts.Count();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (s_nonclientTexts[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < s_nonclientTexts.Count() && s_nonclientTexts[lo].key == key;
    return lo;
}

FrameNonClientEntry* GetEntry(FrameId key) {
    bool found = false;
    const uint32_t index = FindEntry(key, &found);
    return found ? &s_nonclientTexts[index] : nullptr;
}

FrameNonClientEntry& AddEntry(FrameId key) {
    bool found = false;
    const uint32_t index = FindEntry(key, &found);
    if (!found) {
        FrameNonClientEntry entry;
        entry.key = key;
        s_nonclientTexts.Insert(std::move(entry), index);
    }
    return s_nonclientTexts[index];
}

void* KeyParam(FrameId key) {
    return reinterpret_cast<void*>((uintptr_t)key);
}

FrameId ParamKey(void* param) {
    return (FrameId) reinterpret_cast<uintptr_t>(param);
}

// Units of the coded text with its NUL: what stays when the text is decoded again.
uint32_t CodedUnits(const TArray<char16_t>& text) {
    for (uint32_t at = 0; at < text.Count(); ++at) {
        if (!text[at])
            return at + 1;
    }
    return text.Count();
}

// The decoded text behind the coded one, or an empty string.
const char16_t* DecodedText(const TArray<char16_t>& text) {
    const uint32_t coded = CodedUnits(text);
    return coded < text.Count() ? &text[coded] : u"";
}

// The display text replaces whatever stands behind the coded text, so that
// a late result never leaves an older text in front of a newer one.
void StoreDecoded(void* param, const char16_t decoded[], TArray<char16_t> FrameNonClientEntry::*member) {
    const FrameId key = ParamKey(param);
    FrameNonClientEntry* const entry = GetEntry(key);
    FrameRecord* const frame = IFrameFind(key);
    if (!entry || !frame)
        return;
    TArray<char16_t>& text = entry->*member;
    text.Shrink(CodedUnits(text));
    text.AddRange(decoded, StrLen(decoded) + 1);
    IFrameContentInvalidate(frame, 4, FRAME_CONTENT_ALL_LAYERS);
}

void FrameNonClientOnTitleDecoded(void* param, const char16_t decoded[]) {
    StoreDecoded(param, decoded, &FrameNonClientEntry::title);
}

void FrameNonClientOnHotkeyDecoded(void* param, const char16_t decoded[]) {
    StoreDecoded(param, decoded, &FrameNonClientEntry::hotkey);
}

// Asks for the coded text in the array to be decoded. A decode still pending
// for the same text is dropped first: only the newest request delivers.
void RequestDecode(FrameId key, TArray<char16_t> FrameNonClientEntry::*member, TextResultFn resultFn) {
    TextDecodeCancel(resultFn, KeyParam(key));
    TArray<char16_t>& text = AddEntry(key).*member;
    text.Shrink(CodedUnits(text));
    // The result may come at once and append to the array: decode a copy.
    TArray<char16_t> coded;
    coded.Assign(text.Data(), text.Count());
    TextDecode(coded.Data(), resultFn, KeyParam(key));
}

void SetText(FrameRecord* frame, const char16_t text[], TArray<char16_t> FrameNonClientEntry::*member,
             TextResultFn resultFn) {
    ASSERT(text);
    const FrameId key = frame->msg.m_id;
    (AddEntry(key).*member).Assign(text, StrLen(text) + 1);
    RequestDecode(key, member, resultFn);
}

// A frame's texts go with it, and so do its pending decodes.
void RemoveTexts(FrameId key) {
    TextDecodeCancel(FrameNonClientOnTitleDecoded, KeyParam(key));
    TextDecodeCancel(FrameNonClientOnHotkeyDecoded, KeyParam(key));
    bool found = false;
    const uint32_t index = FindEntry(key, &found);
    if (!found)
        return;
    s_nonclientTexts.RemoveAt(index);
    // The table's block is not kept once the last frame with texts is gone.
    if (!s_nonclientTexts.Count())
        s_nonclientTexts.SetCountExact(0);
}

void Teardown(FrameRecord* frame) {
    frame->nonclient.Destroy();
    RemoveTexts(frame->msg.m_id);
}

const IFramePartHooks s_hooks = [] {
    IFramePartHooks hooks = {};
    hooks.teardown = Teardown;
    return hooks;
}();

struct CRegistration {
    CRegistration() { IFramePartSetHooks(FRAME_PART_NONCLIENT, &s_hooks); }
} s_registration;

} // namespace

void FrameNonClientPart::Destroy() {
    ASSERT(this != s_focus);
}

void FrameNonClientOnButtonDown(FrameRecord* frame, const FrameMouseEvent& evt, uint32_t element) {
    s_focus = &frame->nonclient;
    // Only a press of the left button alone.
    if (evt.buttonState != 1)
        return;
    element = Normalise(element);
    s_pressPos = {evt.x, evt.y};
    s_dragStarted = false;
    if (IsSizeElement(element)) {
        const FrameRect& rect = frame->rect.outerRect;
        ASSERT(MathRectIsValid(rect));
        s_framePos = PositionFromTop(frame);
        s_frameSize = {rect.x1 - rect.x0, rect.y1 - rect.y0};
        // An axis that the frame's content sizes stays so.
        const FrameRectPart& place = frame->rect;
        if ((element == FRAME_NC_SIZE_TOP || element == FRAME_NC_SIZE_BOTTOM) && place.left == place.right)
            s_frameSize.width = 0;
        if ((element == FRAME_NC_SIZE_RIGHT || element == FRAME_NC_SIZE_LEFT) && place.bottom == place.top)
            s_frameSize.height = 0;
    } else if (element == FRAME_NC_TITLE) {
        s_framePos = PositionFromTop(frame);
    } else if (element != FRAME_NC_CLOSE) {
        return;
    }
    SetCursor(element);
    SetElements(frame, element, element, evt.flags);
}

void FrameNonClientOnMove(FrameRecord* frame, const FrameMouseEvent& evt, uint32_t element) {
    s_focus = &frame->nonclient;
    element = Normalise(element);
    const uint32_t click = s_clickElement;
    const FrameId id = frame->msg.m_id;
    if (IsSizeElement(click)) {
        Resize(frame, click, Travel(evt));
        if ((frame = IFrameFind(id)))
            SetElements(frame, click, click, evt.flags);
    } else if (click == FRAME_NC_CLOSE) {
        // The button shows pressed only while the mouse is over it.
        SetElements(frame, click, element, evt.flags);
    } else if (click == FRAME_NC_TITLE) {
        Move(frame, Travel(evt));
        if ((frame = IFrameFind(id)))
            SetElements(frame, click, click, evt.flags);
    } else {
        SetCursor(element);
        SetElements(frame, click, element, evt.flags);
    }
}

void FrameNonClientOnButtonUp(FrameRecord* frame, const FrameMouseEvent& evt, uint32_t element) {
    s_focus = &frame->nonclient;
    element = Normalise(element);
    const uint32_t click = s_clickElement;
    const FrameId id = frame->msg.m_id;
    if (IsSizeElement(click) && s_dragStarted) {
        if (!End(frame, FRAME_STATE_SIZING, FRAME_MSG_SIZE_END))
            return;
    } else if (click == FRAME_NC_CLOSE && element == FRAME_NC_CLOSE) {
        // Closed the polite way: the frame or its parent may refuse.
        FrameClose(id);
        if (!IFrameFind(id))
            return;
    } else if (click == FRAME_NC_TITLE && s_dragStarted) {
        if (!End(frame, FRAME_STATE_MOVING, FRAME_MSG_MOVE_END))
            return;
    }
    if (!(frame = IFrameFind(id)))
        return;
    s_dragStarted = false;
    SetCursor(element);
    SetElements(frame, FRAME_NC_NONE, element, evt.flags);
}

void FrameNonClientEndTracking(FrameRecord* frame) {
    if (s_focus != &frame->nonclient)
        return;
    // Untracked before any message: a handler may destroy the frame.
    s_focus = nullptr;
    const FrameId id = frame->msg.m_id;
    if (EndDrag(frame) && (frame = IFrameFind(id)))
        SetElements(frame, FRAME_NC_NONE, FRAME_NC_NONE, 0);
    if (!s_focus) {
        s_clickElement = s_trackElement = FRAME_NC_NONE;
        s_dragStarted = false;
    }
}

void FrameNonClientGetElements(const FrameRecord* frame, uint32_t* clickElement, uint32_t* trackElement) {
    ASSERT(clickElement);
    ASSERT(trackElement);
    const bool tracked = s_focus == &frame->nonclient;
    *clickElement = tracked ? s_clickElement : FRAME_NC_NONE;
    *trackElement = tracked ? s_trackElement : FRAME_NC_NONE;
}

// ---------------------------------------------------------------------------
// Titles and hot-key texts.

void FrameNonClientSetTitle(FrameRecord* frame, const char16_t text[]) {
    SetText(frame, text, &FrameNonClientEntry::title, FrameNonClientOnTitleDecoded);
}

void FrameNonClientSetHotkey(FrameRecord* frame, const char16_t text[]) {
    SetText(frame, text, &FrameNonClientEntry::hotkey, FrameNonClientOnHotkeyDecoded);
}

void FrameNonClientRedecodeTitles() {
    // The keys first: a result that arrives at once may change the table.
    TArray<FrameId> keys;
    for (const FrameNonClientEntry& entry : s_nonclientTexts) {
        if (entry.title.Count())
            keys.Add(entry.key);
    }
    for (const FrameId key : keys) {
        const FrameNonClientEntry* const entry = GetEntry(key);
        if (entry && entry->title.Count())
            RequestDecode(key, &FrameNonClientEntry::title, FrameNonClientOnTitleDecoded);
    }
}

uint32_t IFrameNonClientTextCount() {
    return s_nonclientTexts.Count();
}

void FrameSetTitle(FrameId frameId, const char16_t encodedTitle[]) {
    ASSERT(frameId);
    ASSERT(encodedTitle);
    FrameNonClientSetTitle(IFrameGet(frameId), encodedTitle);
}

void FrameSetHotkey(FrameId frameId, const char16_t encodedHotkey[]) {
    ASSERT(frameId);
    ASSERT(encodedHotkey);
    FrameNonClientSetHotkey(IFrameGet(frameId), encodedHotkey);
}

const char16_t* FrameGetTitleText(FrameId frameId) {
    ASSERT(frameId);
    IFrameGet(frameId);
    // A frame may carry a hot-key text and no title: its title is empty.
    const FrameNonClientEntry* const ptr = GetEntry(frameId);
    return ptr ? DecodedText(ptr->title) : u"";
}

const char16_t* FrameGetHotkeyText(FrameId frameId) {
    ASSERT(frameId);
    IFrameGet(frameId);
    const FrameNonClientEntry* const ptr = GetEntry(frameId);
    return ptr ? DecodedText(ptr->hotkey) : u"";
}
