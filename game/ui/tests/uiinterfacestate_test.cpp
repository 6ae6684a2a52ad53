// The page flow of a multi-page screen: moving forward records the way
// back, moving back keeps the links, a page standing in for another takes
// its place in the back chain, and every misuse is fatal.

#include "game/ui/uiinterfacestate.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t NONE = UI_INTERFACE_STATE_NONE;

TEST(UiInterfaceState, ANewMachineHasNoStateAndNoLinks) {
    CUiInterfaceState machine(5);
    EXPECT_EQ(NONE, machine.GetState());
    for (uint32_t state = 0; state < 5; ++state) {
        machine.SetState(state);
        EXPECT_EQ(NONE, machine.GetNextState());
        EXPECT_EQ(NONE, machine.GetPrevState());
    }
    EXPECT_TRUE(machine.ValidateState(4));
    EXPECT_FALSE(machine.ValidateState(5));
    EXPECT_FALSE(machine.ValidateState(NONE));
    EXPECT_EQ(3u, CUiInterfaceState(5, 3).GetState());
}

TEST(UiInterfaceState, MovesAndLinksAsTheScreensUseThem) {
    // Each step: the move, what it returns, then the current state and the
    // current state's links.
    enum Op { SET, SET_NEXT, SET_NEXT_OF, SET_PREV_OF, GOTO_NEXT, GOTO_PREV, REPLACE };
    struct Step {
        Op op;
        uint32_t a;
        uint32_t b;
        uint32_t result;
        uint32_t state;
        uint32_t next;
        uint32_t prev;
    };
    const Step steps[] = {
        {SET, 0, 0, 0, 0, NONE, NONE},
        {SET_NEXT, 2, 0, 0, 0, 2, NONE},
        {GOTO_NEXT, 0, 0, 2, 2, NONE, 0},
        {GOTO_PREV, 0, 0, 0, 0, 2, NONE},
        // A checkout that branches: 2 leads to 3 this time, 3 back to 2.
        {GOTO_NEXT, 0, 0, 2, 2, NONE, 0},
        {SET_NEXT_OF, 2, 3, 0, 2, 3, 0},
        {GOTO_NEXT, 0, 0, 3, 3, NONE, 2},
        // The player changes the payment: 4 stands in for 3.
        {REPLACE, 3, 0, 0, 3, NONE, 2},
        {REPLACE, 4, 0, 1, 4, NONE, 2},
        {GOTO_PREV, 0, 0, 2, 2, 4, 0},
        {SET_PREV_OF, 2, 1, 0, 2, 4, 1},
        {GOTO_PREV, 0, 0, 1, 1, NONE, NONE},
        // Replacing a state without a way back leaves no link behind.
        {REPLACE, 0, 0, 1, 0, 2, NONE},
    };
    CUiInterfaceState machine(5);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "op " << step.op << " " << step.a << " " << step.b);
        uint32_t result = 0;
        switch (step.op) {
        case SET:
            machine.SetState(step.a);
            break;
        case SET_NEXT:
            machine.SetNextState(step.a);
            break;
        case SET_NEXT_OF:
            machine.SetNextStateOf(step.a, step.b);
            break;
        case SET_PREV_OF:
            machine.SetPrevStateOf(step.a, step.b);
            break;
        case GOTO_NEXT:
            result = machine.GotoNextState();
            break;
        case GOTO_PREV:
            result = machine.GotoPrevState();
            break;
        case REPLACE:
            result = machine.ReplaceState(step.a);
            break;
        }
        EXPECT_EQ(step.result, result);
        EXPECT_EQ(step.state, machine.GetState());
        EXPECT_EQ(step.next, machine.GetNextState());
        EXPECT_EQ(step.prev, machine.GetPrevState());
    }
}

TEST(UiInterfaceState, ReplacingRelinksTheStateBefore) {
    CUiInterfaceState machine(5, 1);
    machine.SetNextState(3);
    machine.GotoNextState();
    EXPECT_EQ(1u, machine.ReplaceState(4));
    EXPECT_EQ(4u, machine.GetState());
    EXPECT_EQ(1u, machine.GetPrevState());
    machine.SetState(1);
    EXPECT_EQ(4u, machine.GetNextState());
}

TEST(UiInterfaceState, MisuseIsFatal) {
    CUiInterfaceState fresh(5);
    EXPECT_DEATH(fresh.GetNextState(), "Assertion: ValidateState\\(fromState\\)");
    EXPECT_DEATH(fresh.GetPrevState(), "Assertion: ValidateState\\(fromState\\)");
    EXPECT_DEATH(fresh.SetState(5), "Assertion: ValidateState\\(newState\\)");
    EXPECT_DEATH(CUiInterfaceState(5, NONE), "Assertion: ValidateState\\(newState\\)");

    CUiInterfaceState machine(5, 0);
    // The next of 0 is none: going there is fatal.
    EXPECT_DEATH(machine.GotoNextState(), "Assertion: ValidateState\\(fromState\\)");
    EXPECT_DEATH(machine.GotoPrevState(), "Assertion: ValidateState\\(newState\\)");
    EXPECT_DEATH(machine.SetNextState(0), "Assertion: fromState != toState");
    EXPECT_DEATH(machine.SetNextStateOf(7, 1), "Assertion: ValidateState\\(fromState\\)");
    EXPECT_DEATH(machine.SetPrevStateOf(2, 2), "Assertion: fromState != toState");
    // A link to a state beyond the count is taken, and is fatal on the move.
    machine.SetNextState(9);
    EXPECT_DEATH(machine.GotoNextState(), "Assertion: ValidateState\\(fromState\\)");

    machine.SetNextState(2);
    machine.GotoNextState();
    EXPECT_DEATH(machine.ReplaceState(0), "Assertion: fromState != toState");
    EXPECT_DEATH(machine.ReplaceState(5), "Assertion: ValidateState\\(fromState\\)");
}

} // namespace
