// The hide-interface toggle and the fading class.

#include "game/ui/controls/uictlhide.h"

#include "game/ui/controls/uictlseam.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uicountdown.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

namespace {

constexpr uint32_t TIMER_COUNTDOWN_DELAY = 1;
// The toggle's handlers run ahead of the frame system's input handlers, so
// the interface is back before the input reaches a frame.
constexpr int32_t WAKE_PRIORITY = 1;
// Register and Unregister both walk this list, so an event added here is also taken off again on
// disarming.
constexpr uint32_t WAKE_EVENTS[] = {EVENT_MOUSE_MOVE, EVENT_BUTTON_DOWN, EVENT_KEY_DOWN};

const IUiCtlEventCalls s_eventSystem = {EventRegister, EventUnregister};
// Handlers are registered through this pointer, so another table can stand in for the event
// system. It is never null.
const IUiCtlEventCalls* s_eventCalls = &s_eventSystem;

// The flags together give the stage. Armed alone means the delay is running, armed and counting
// means the label counts down, and armed with interfaceShown false means the interface is hidden
// until the next input.
struct HideUi {
    FrameId frameId;
    UiCountdown countdown;
    bool interfaceShown;
    bool armed;    // the input handlers are registered
    bool counting; // subscribed to the step
};

// The event handler receives no frame, so OnInput finds the toggle through this pointer. Create
// sets it and Destroy clears it.
HideUi* s_instance;

HideUi* HideOf(const FrameMsgHdr& hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    HideUi* const ptr = static_cast<HideUi*>(FrameMsgInstance(hdr));
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

void LabelPlain(const HideUi& hide) {
    CtlBtnSetCodedText(hide.frameId, TextEncode(UI_CTL_HIDE_UI_TEXT_ID));
}

// Joins the button's text, a space and the formatted countdown as coded text, so the label is
// built anew for each change.
void LabelCounting(const HideUi& hide) {
    const char16_t* const label = TextConcat(TextEncode(UI_CTL_HIDE_UI_TEXT_ID), TEXT_ID_SPACE);
    CtlBtnSetCodedText(hide.frameId, TextConcatCoded(label, UiCountdownFormat(hide.countdown)));
}

// Can be called at any stage: it unsubscribes only if a count is running, but puts the plain label
// back in either case.
void StopCounting(HideUi* hide) {
    if (hide->counting) {
        hide->counting = false;
        FrameUnsubscribe(hide->frameId, FRAME_MSG_STEP_BEGIN);
    }
    LabelPlain(*hide);
}

// The guard leaves the interface and cursor alone unless this toggle hid them, so Wake can call
// this on every input.
void ShowInterface(HideUi* hide) {
    if (hide->interfaceShown)
        return;
    hide->interfaceShown = true;
    FrameShowInterface(true);
    FrameShowSysCursor(true);
}

void OnInput(const EventHdr&, const void*);

// The armed flag keeps the handlers from being registered twice when an already checked toggle is
// checked again.
void Register(HideUi* hide) {
    if (hide->armed)
        return;
    hide->armed = true;
    for (const uint32_t id : WAKE_EVENTS)
        s_eventCalls->registerHandler(id, OnInput, WAKE_PRIORITY);
}

void Unregister(HideUi* hide) {
    if (!hide->armed)
        return;
    hide->armed = false;
    for (const uint32_t id : WAKE_EVENTS)
        s_eventCalls->unregisterHandler(id, OnInput);
}

// Kills the pending timer first, so the full second is measured from the latest call.
void RestartDelay(const HideUi& hide) {
    FrameKillTimer(hide.frameId, TIMER_COUNTDOWN_DELAY);
    FrameSetTimer(hide.frameId, TIMER_COUNTDOWN_DELAY, UI_CTL_HIDE_UI_DELAY);
}

void Arm(HideUi* hide) {
    Register(hide);
    RestartDelay(*hide);
}

// Unchecked while the interface is hidden, nothing would ever show it
// again: disarming shows it.
void Disarm(HideUi* hide) {
    StopCounting(hide);
    Unregister(hide);
    FrameKillTimer(hide->frameId, TIMER_COUNTDOWN_DELAY);
    ShowInterface(hide);
}

// Input at any stage starts the cycle over. The toggle stays armed, so the interface hides again
// after another quiet delay and count.
void Wake(HideUi* hide) {
    StopCounting(hide);
    ShowInterface(hide);
    RestartDelay(*hide);
}

void OnInput(const EventHdr&, const void*) {
    if (s_instance && s_instance->armed)
        Wake(s_instance);
}

// Runs when the delay timer fires. If a count is already running it goes back to the start, and
// the counting flag prevents a second subscription.
void StartCounting(HideUi* hide) {
    if (!CtlBtnIsChecked(hide->frameId))
        return;
    UiCountdownSet(&hide->countdown, UI_CTL_HIDE_UI_COUNTDOWN);
    LabelCounting(*hide);
    if (!hide->counting) {
        hide->counting = true;
        FrameSubscribe(hide->frameId, FRAME_MSG_STEP_BEGIN);
    }
}

// The countdown rises from -10 towards 0, so after 4 seconds it stands near -6. The label is
// rewritten only when UiCountdownAdvance returns true.
void Count(HideUi* hide, float seconds) {
    if (!hide->counting)
        return;
    if (UiCountdownAdvance(&hide->countdown, seconds))
        LabelCounting(*hide);
    // Below zero there is still time to run; the step that reaches zero or passes it goes on to
    // hide the interface.
    if (hide->countdown.seconds < 0)
        return;
    // Counting stops before the interface goes, so the label is already plain when it returns. The
    // handlers stay registered, as the next input must be able to wake it.
    StopCounting(hide);
    if (!hide->interfaceShown)
        return;
    hide->interfaceShown = false;
    FrameShowInterface(false);
    FrameShowSysCursor(false);
}

void Create(const FrameMsgHdr& hdr) {
    ASSERTMSG(!FrameMsgInstance(hdr), "!*hdr.param");
    HideUi* const hide = static_cast<HideUi*>(MEM_ALLOC(sizeof(HideUi)));
    *hide = {hdr.frameId, {0}, true, false, false};
    FrameMsgInstance(hdr) = hide;
    // The one toggle: the old one goes, showing the interface if it hid it.
    if (s_instance)
        FrameDestroy(s_instance->frameId);
    // Set only after the old toggle is destroyed, since its Destroy asserts that it is still the
    // current instance and then clears this pointer.
    s_instance = hide;
    LabelPlain(*hide);
}

// Shows the interface and removes the handlers while the state still exists; only then are the
// pointers cleared and the memory freed.
void Destroy(const FrameMsgHdr& hdr) {
    HideUi* const hide = HideOf(hdr);
    ASSERTMSG(s_instance == hide, "s_instance == this");
    ShowInterface(hide);
    Unregister(hide);
    s_instance = nullptr;
    FrameMsgInstance(hdr) = nullptr;
    MemFree(hide);
}

// Handles changes the button reports about itself. CTL_BTN_MSG_SET_CHECKED leads to the same Arm
// and Disarm for changes made by code.
void NotifySelf(const FrameMsgHdr& hdr, const FrameMsgNotify& notify) {
    if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED)
        Arm(HideOf(hdr));
    else if (notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
        Disarm(HideOf(hdr));
}

bool Within(FrameId frameId, FrameId other) {
    return other && (other == frameId || FrameIsAncestor(frameId, other));
}

} // namespace

// Null restores the event system's own calls. Change the table only while no toggle is armed,
// because handlers are removed through the table current at that time.
void IUiCtlSetEventCalls(const IUiCtlEventCalls* calls) {
    s_eventCalls = calls ? calls : &s_eventSystem;
}

int UiCtlHideUiProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameMsgGetBaseClass& block = *static_cast<const FrameMsgGetBaseClass*>(msg);
        *block.baseProc = UiCtlBtnProc;
        *block.styles |= CTL_BTN_STYLE_CHECK;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The button is created first, because Create sets its label.
        const int result = FrameDefProc(hdr, msg, reply);
        Create(hdr);
        return result;
    }
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        break;
    case FRAME_MSG_NOTIFY_SELF:
        NotifySelf(hdr, *static_cast<const FrameMsgNotify*>(msg));
        break;
    case CTL_BTN_MSG_SET_CHECKED: {
        // The button takes its new state before arming, since StartCounting later asks the button
        // whether it is checked.
        const int result = FrameDefProc(hdr, msg, reply);
        if (FrameMsgGetValue(msg))
            Arm(HideOf(hdr));
        else
            Disarm(HideOf(hdr));
        return result;
    }
    case FRAME_MSG_TIMER: {
        const FrameMsgTimer& timer = *static_cast<const FrameMsgTimer*>(msg);
        ASSERTMSG(timer.code == TIMER_COUNTDOWN_DELAY, "msg.code == TIMER_COUNTDOWN_DELAY");
        StartCounting(HideOf(hdr));
        return 1;
    }
    case FRAME_MSG_STEP_BEGIN:
        Count(HideOf(hdr), static_cast<const FrameMsgStepBegin*>(msg)->seconds);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

int UiCtlFadePanelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameSetOpacity(hdr.frameId, UI_CTL_FADE_PANEL_OPACITY);
        FrameSubscribe(hdr.frameId, FRAME_MSG_MOUSE_OVER_CHANGED);
        break;
    case FRAME_MSG_MOUSE_OVER_CHANGED: {
        const FrameMsgMouseOverChanged& change = *static_cast<const FrameMsgMouseOverChanged*>(msg);
        // Needs no stored state: the old and new mouse frames tell whether the panel's border was
        // crossed. A move between two children of the panel gives true twice and starts no fade.
        const bool wasOver = Within(hdr.frameId, change.oldFrameId);
        const bool isOver = Within(hdr.frameId, change.newFrameId);
        if (isOver && !wasOver)
            FrameSetOpacityFade(hdr.frameId, UI_CTL_FADE_PANEL_OPACITY, 1, UI_CTL_FADE_PANEL_SECONDS, 0);
        else if (wasOver && !isOver)
            FrameSetOpacityFade(hdr.frameId, 1, UI_CTL_FADE_PANEL_OPACITY, UI_CTL_FADE_PANEL_SECONDS, 0);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}
