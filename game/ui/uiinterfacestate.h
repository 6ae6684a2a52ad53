// The page flow of a multi-page screen (the store, account creation and
// account edit): the current page and, for every page, the page its "next"
// button leads to and the page its "back" button returns to. A screen
// numbers its pages 0 .. count - 1, wires the links as the player's
// choices open paths, moves on with GotoNextState, which remembers where
// the player came from, and back with GotoPrevState; it shows the page of
// GetState after each move. The machine knows nothing of frames.
//
// A link may hold any number, UI_INTERFACE_STATE_NONE included; it is
// checked when the machine moves there. Every misuse is a fatal assertion.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

constexpr uint32_t UI_INTERFACE_STATE_NONE = 0xFFFFFFFF;

class CUiInterfaceState {
public:
    // No current state until SetState.
    explicit CUiInterfaceState(uint32_t stateCount);
    CUiInterfaceState(uint32_t stateCount, uint32_t newState);

    bool ValidateState(uint32_t state) const { return state < m_states.Count(); }

    uint32_t GetState() const { return m_state; }
    // The links of the current state, which must be valid.
    uint32_t GetNextState() const;
    uint32_t GetPrevState() const;

    // Moves without touching a link.
    void SetState(uint32_t newState);
    void SetNextState(uint32_t toState);
    void SetNextStateOf(uint32_t fromState, uint32_t toState);
    void SetPrevStateOf(uint32_t fromState, uint32_t toState);

    // To the current state's next, which records the current state as its
    // way back.
    uint32_t GotoNextState();
    // Back along the current state's way back; the links stay.
    uint32_t GotoPrevState();
    // Puts toState in the current state's place in the back chain, for a
    // page that stands in for another: 0 when toState is the current state
    // (nothing changes), else 1.
    uint32_t ReplaceState(uint32_t toState);

private:
    struct Link {
        uint32_t next;
        uint32_t prev;
    };

    const Link& LinkOf(uint32_t fromState) const;

    uint32_t m_state = UI_INTERFACE_STATE_NONE;
    TArray<Link> m_states;
};
