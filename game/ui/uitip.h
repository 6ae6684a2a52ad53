// The tooltips the game's screens give their frames (FrameSetTip): a plain
// one that shows a coded text, and a dynamic one whose text a content
// object builds and builds again when the game state it shows changes.
//
// Both are tooltip panels (UiCtlTipProc) holding a mark-up text. Their text
// is offered at most 200 units of width with tip style UI_TIP_STYLE_NARROW,
// else 600 with UI_TIP_STYLE_WIDE, else 400.
//
// UiTipTextProc: the create parameter is the coded text; the caller passes
// the string and its size in bytes, terminator included.
//
// UiTipFactoryProc: the create parameter is a UiTipFactoryCreate, passed
// with its size. Each time the tooltip shows, the frame system hands the
// tooltip a fresh copy; the tooltip calls the factory with that copy, shows
// the content's text, subscribes to the UI broadcasts the content names and
// asks the content, for every message it then gets, whether to build the
// text again. The content object lives as long as that one showing and is
// deleted with the tooltip frame.
#pragma once

#include "engine/frame/frtree.h"

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t UI_TIP_STYLE_NARROW = 0x1000;
constexpr uint32_t UI_TIP_STYLE_WIDE = 0x2000;

// What a dynamic tooltip shows. Derived classes keep what they describe.
class CUiTipContent {
public:
    CUiTipContent() = default;
    CUiTipContent(const CUiTipContent&) = delete;
    CUiTipContent& operator=(const CUiTipContent&) = delete;
    virtual ~CUiTipContent() = default;

    // The coded text to show; it need only last until the tooltip set it.
    virtual const char16_t* BuildText() = 0;
    // Whether the message the tooltip frame got makes the text stale.
    virtual bool RefreshTest(const FrameMsgHdr& hdr, const void* msg, void* reply) = 0;
    // Adds the UI broadcasts after which the text may be stale.
    virtual void AppendUiMsgIds(TArray<uint32_t>* msgIds) = 0;
};

// The dynamic tooltip's create parameter. The factory gets the tooltip's
// copy of the whole record and returns a new content object (made with
// new), which the tooltip owns; word belongs to the factory.
struct UiTipFactoryCreate;
using UiTipFactory = CUiTipContent* (*)(const UiTipFactoryCreate* createParam);
struct UiTipFactoryCreate {
    UiTipFactory factory;
    uintptr_t word;
};

int UiTipTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int UiTipFactoryProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
