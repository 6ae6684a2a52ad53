// What the options dialog's pages share: each page stacks its children in
// one layout, which places them when the page is laid out and gives the
// page its size when it is measured.
#pragma once

#include "game/ui/controls/uictl.h"

#include "engine/controls/ctllayout.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"

#include <cstdint>

class CDlgOptPage : public CUiCtl {
protected:
    void OnLayout(const FrameMsgLayout& msg) override { m_layout.Apply(msg); }

    // An empty layout leaves the size the frame proposed.
    void OnMeasure(const FrameMsgMeasure& msg) override {
        ASSERT(msg.result);
        const FrameSize size = m_layout.Measure(msg.width, msg.height);
        if (size.width != 0 || size.height != 0)
            *msg.result = size;
    }

    FrameId Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // A child's size changed (a text or a font that came later, a control
    // shown): the page is laid out again at the next timer tick, once for
    // however many children change before it.
    void AskRelayout() {
        if (m_relayoutPending)
            return;
        m_relayoutPending = true;
        FrameSetTimer(m_frameId, RELAYOUT_TIMER, 0);
    }

    // True, with the mark cleared, when the timer is the relayout's.
    bool TakeRelayout(const FrameMsgTimer& msg) {
        if (msg.code != RELAYOUT_TIMER)
            return false;
        m_relayoutPending = false;
        return true;
    }

    // The layout built again, then the page laid out and measured anew.
    void Rebuild() {
        BuildLayout();
        FrameInvalidateLayout(m_frameId);
        FrameInvalidateSize(m_frameId);
    }

    // Stacks the page's children in m_layout.
    virtual void BuildLayout() = 0;

    Ui::CLayout m_layout;

private:
    static constexpr uint32_t RELAYOUT_TIMER = 0;
    bool m_relayoutPending = false;
};
