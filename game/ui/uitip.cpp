// The plain and the dynamic tooltip.

#include "game/ui/uitip.h"

#include "game/ui/controls/uictltip.h"

#include "engine/controls/ctltextml.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <algorithm>
#include <new>

namespace {

constexpr uint32_t TEXT_CHILD = 0;
// The text fills the tooltip and sizes it.
constexpr uint32_t TEXT_STYLES = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_PARENT_RESIZE;

constexpr float WIDTH_NARROW = 200;
constexpr float WIDTH_WIDE = 600;
constexpr float WIDTH_NORMAL = 400;

struct TextTip {
    FrameId frameId;
};

// The record comes from MEM_ALLOC and goes with MemFree, while content comes from the factory's
// new and goes with delete; DestroyFactoryTip has to do both.
struct FactoryTip {
    FrameId frameId;
    CUiTipContent* content;
};

// The text never takes the mouse, so that the tooltip never holds it. It
// measures to its widest line: the width limit wraps a long text, and a
// short one gets a panel that fits it rather than one as wide as the limit.
FrameId CreateText(FrameId tipId) {
    const FrameId text = FrameCreate(tipId, TEXT_STYLES, TEXT_CHILD, CtlTextMlProc, 0, nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
    CtlTextMlSetStyle(text, CTL_TEXTML_STYLE_FIT);
    return text;
}

// Offers the text the smaller of the style's limit and the width given: with no width style, 300
// stays 300 and 1000 becomes 400. The height passes unchanged. Without a text child the result is
// 0 x 0. The message then still goes on to FrameDefProc, with this result already filled in.
void Measure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure) {
    ASSERTMSG(measure.result, "result");
    float limit = WIDTH_NORMAL;
    if (hdr.styles & UI_TIP_STYLE_NARROW)
        limit = WIDTH_NARROW;
    else if (hdr.styles & UI_TIP_STYLE_WIDE)
        limit = WIDTH_WIDE;
    const FrameSize offered = {std::min(limit, measure.width), measure.height};
    *measure.result = {0, 0};
    if (const FrameId text = FrameGetChild(hdr.frameId, TEXT_CHILD))
        FrameMeasure(measure.result, text, offered);
}

void AnswerBase(const void* msg) {
    *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = UiCtlTipProc;
}

// ---------------------------------------------------------------------------
// The plain tooltip.

void CreateTextTip(const FrameMsgHdr& hdr, const FrameMsgCreate& create) {
    ASSERTMSG(!FrameMsgInstance(hdr), "!obj");
    ASSERTMSG(create.data, "msg.createParam");
    // Placement new on memory from MEM_ALLOC, so FreeInstance gives it back with MemFree. No
    // destructor runs, which holds only while TextTip stays plain data.
    TextTip* const tip = new (MEM_ALLOC(sizeof(TextTip))) TextTip{hdr.frameId};
    FrameMsgInstance(hdr) = tip;
    CtlTextMlSetCodedText(CreateText(hdr.frameId), reinterpret_cast<const char16_t*>(create.data));
}

// The frame's pointer is cleared before the memory goes, so the frame never points at a freed
// record.
void FreeInstance(const FrameMsgHdr& hdr) {
    void* const instance = FrameMsgInstance(hdr);
    FrameMsgInstance(hdr) = nullptr;
    MemFree(instance);
}

// ---------------------------------------------------------------------------
// The dynamic tooltip.

FactoryTip* FactoryTipOf(const FrameMsgHdr& hdr) {
    // The class-wide messages come without a frame.
    if (!hdr.frameId)
        return nullptr;
    // Null until CreateFactoryTip stores the record and again once DestroyFactoryTip has cleared
    // it, so callers test the result.
    return static_cast<FactoryTip*>(FrameMsgInstance(hdr));
}

// Runs once at creation and again for each message that RefreshTest accepts. BuildText is not
// called when the text child is gone.
void ShowContent(const FactoryTip& tip) {
    const FrameId text = FrameGetChild(tip.frameId, TEXT_CHILD);
    if (text)
        CtlTextMlSetCodedText(text, tip.content->BuildText());
}

// The ids are asked for once in a tooltip's life, so the content must name every broadcast it will
// need. With an empty list, RefreshTest still gets the other messages sent to the frame.
void Subscribe(const FactoryTip& tip) {
    TArray<uint32_t> msgIds;
    tip.content->AppendUiMsgIds(&msgIds);
    for (uint32_t index = 0; index < msgIds.Count(); ++index)
        FrameSubscribe(tip.frameId, msgIds[index]);
}

void CreateFactoryTip(const FrameMsgHdr& hdr, const FrameMsgCreate& create) {
    ASSERTMSG(!FrameMsgInstance(hdr), "!obj");
    ASSERTMSG(create.data, "msg.createParam");
    const UiTipFactoryCreate& createParam = *reinterpret_cast<const UiTipFactoryCreate*>(create.data);
    ASSERTMSG(createParam.factory, "createParam.factory");
    FactoryTip* const tip = new (MEM_ALLOC(sizeof(FactoryTip))) FactoryTip{hdr.frameId, nullptr};
    FrameMsgInstance(hdr) = tip;
    // Refresh uses content without a null test, so it is set before the child is made and the text
    // is shown.
    tip->content = createParam.factory(&createParam);
    ASSERTMSG(tip->content, "content");
    CreateText(hdr.frameId);
    // The text is built before the ids are asked for, so a content object may settle in BuildText
    // what AppendUiMsgIds then names.
    ShowContent(*tip);
    Subscribe(*tip);
}

void DestroyFactoryTip(const FrameMsgHdr& hdr) {
    FactoryTip* const tip = FactoryTipOf(hdr);
    if (!tip)
        return;
    // Cleared first: should the content's destructor cause a message to this frame, Refresh finds
    // no record and leaves the dying content alone.
    FrameMsgInstance(hdr) = nullptr;
    delete tip->content;
    MemFree(tip);
}

// Reached from the default case of UiTipFactoryProc, so the content is not asked about base class,
// create, destroy and measure messages. RefreshTest also gets the reply pointer, ahead of
// FrameDefProc.
void Refresh(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    FactoryTip* const tip = FactoryTipOf(hdr);
    if (tip && tip->content->RefreshTest(hdr, msg, reply))
        ShowContent(*tip);
}

} // namespace

int UiTipTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        AnswerBase(msg);
        break;
    case FRAME_MSG_CREATE:
        CreateTextTip(hdr, *static_cast<const FrameMsgCreate*>(msg));
        break;
    case FRAME_MSG_DESTROY:
        FreeInstance(hdr);
        break;
    case FRAME_MSG_MEASURE:
        Measure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
        break;
    default:
        break;
    }
    // The cases above break rather than return, so the default handling sees every message, after
    // the tooltip's own step. On destroy the record is already freed by then.
    return FrameDefProc(hdr, msg, reply);
}

int UiTipFactoryProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        AnswerBase(msg);
        break;
    case FRAME_MSG_CREATE:
        CreateFactoryTip(hdr, *static_cast<const FrameMsgCreate*>(msg));
        break;
    case FRAME_MSG_DESTROY:
        DestroyFactoryTip(hdr);
        break;
    case FRAME_MSG_MEASURE:
        Measure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
        break;
    default:
        // A new text is set here before the same message goes on to FrameDefProc.
        Refresh(hdr, msg, reply);
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}
