// The page flow of a multi-page screen.
#include "game/ui/uiinterfacestate.h"

#include "base/os/core/err.h"

// Holds one next/prev pair per page and the current page number, and moves that number along the
// pairs. The setters check only the page whose link they write, and that it does not point at
// itself, so links can be wired in any order. GotoNextState and ReplaceState also write links;
// GotoPrevState only reads them.
CUiInterfaceState::CUiInterfaceState(uint32_t stateCount) {
    m_states.SetCount(stateCount);
    for (uint32_t state = 0; state < stateCount; ++state)
        m_states[state] = {UI_INTERFACE_STATE_NONE, UI_INTERFACE_STATE_NONE};
}

CUiInterfaceState::CUiInterfaceState(uint32_t stateCount, uint32_t newState) : CUiInterfaceState(stateCount) {
    SetState(newState);
}

const CUiInterfaceState::Link& CUiInterfaceState::LinkOf(uint32_t fromState) const {
    ASSERT(ValidateState(fromState));
    return m_states[fromState];
}

uint32_t CUiInterfaceState::GetNextState() const {
    return LinkOf(m_state).next;
}

uint32_t CUiInterfaceState::GetPrevState() const {
    return LinkOf(m_state).prev;
}

void CUiInterfaceState::SetState(uint32_t newState) {
    ASSERT(ValidateState(newState));
    m_state = newState;
}

void CUiInterfaceState::SetNextState(uint32_t toState) {
    SetNextStateOf(m_state, toState);
}

void CUiInterfaceState::SetNextStateOf(uint32_t fromState, uint32_t toState) {
    ASSERT(ValidateState(fromState));
    ASSERT(fromState != toState);
    m_states[fromState].next = toState;
}

void CUiInterfaceState::SetPrevStateOf(uint32_t fromState, uint32_t toState) {
    ASSERT(ValidateState(fromState));
    ASSERT(fromState != toState);
    m_states[fromState].prev = toState;
}

uint32_t CUiInterfaceState::GotoNextState() {
    const uint32_t newState = LinkOf(m_state).next;
    // Checks newState before m_state changes, so a next link that was never set stops here with
    // the machine still on its old page.
    SetPrevStateOf(newState, m_state);
    ASSERT(ValidateState(newState));
    m_state = newState;
    return newState;
}

uint32_t CUiInterfaceState::GotoPrevState() {
    const uint32_t newState = LinkOf(m_state).prev;
    ASSERT(ValidateState(newState));
    m_state = newState;
    return newState;
}

uint32_t CUiInterfaceState::ReplaceState(uint32_t toState) {
    if (toState == m_state)
        return 0;
    const uint32_t prev = LinkOf(m_state).prev;
    // A first page has no way back, and its NONE must not be used as an index. Example: on page 1
    // with prev 0, ReplaceState(2) makes page 0 lead to 2 and page 2 return to 0; page 1 keeps its
    // own links.
    if (ValidateState(prev))
        m_states[prev].next = toState;
    SetPrevStateOf(toState, prev);
    m_state = toState;
    return 1;
}
