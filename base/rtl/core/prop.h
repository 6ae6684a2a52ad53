// The property context: per-run state carried by the running thread.
//
// Game state lives per simulation run (the interactive game, each recorded or
// replayed run), not per process. A property context is a record of 24 slots
// that a thread makes current while it runs a context; modules find their
// state in their slot of the current context. Modules register a slot's
// create and destroy functions in static initialisers, before any context
// exists; each new context then gets its own value in every registered slot.
//
// A thread without a current context reads and writes the default context: an
// interactive context whose slot 0 holds a static random generator.
// A context is used by one thread at a time; nothing here locks.
#pragma once

#include <cstdint>

// The slots, fixed for the life of the program.
enum : unsigned {
    PROP_SLOT_RANDOM = 0, // CMwcRandom
    PROP_SLOT_TIME = 1,   // TimeContext
    PROP_SLOT_AGENT = 2,
    PROP_SLOT_EVENT = 3, // the event context
    PROP_SLOT_MAP = 5,
    PROP_SLOT_TEXT = 6,
    PROP_SLOT_FILECLI = 8,
    PROP_SLOT_MSGPROP = 9,
    PROP_SLOT_ACCOUNT = 10,
    PROP_SLOT_CHAR = 11,
    PROP_SLOT_CINEMATIC = 12,
    PROP_SLOT_GADGET = 14,
    PROP_SLOT_GUILD = 15,
    PROP_SLOT_ITEM = 16,
    PROP_SLOT_MISSION = 17,
    PROP_SLOT_PARTY = 19,
    PROP_SLOT_TRADE = 22,
    PROP_SLOTS = 24,
};

enum : uint32_t {
    PROP_CONTEXT_INTERACTIVE = 1, // a live game, not a recorded or replayed run
    PROP_CONTEXT_NO_CREATE = 2,   // leave every slot 0: call no create function
};

struct PropContext;

using PropCreateFn = void* (*)();
using PropDestroyFn = void (*)(void* value);

// Creates a context. The slots' create functions run in slot order with the
// new context current, so each sees the values of the slots before it; the
// calling thread's current context is restored afterwards.
PropContext* PropContextCreate(uint32_t flags);

// Destroys the values of the slots, 23 down to 0, with the context current,
// then frees it. It must not be the caller's current context.
void PropContextDestroy(PropContext* context);

PropContext* PropContextGet();             // null when the thread has none
void PropContextSet(PropContext* context); // null: no context

// The current context's slot, or the default context's on a thread without one.
void* PropGet(unsigned slot);
void PropSet(unsigned slot, void* value);
bool PropIsInteractive();

// Start-up registration; a slot without a create function starts at 0 and a
// slot without a destroy function is left alone when its context goes.
void PropRegisterSlot(unsigned slot, PropCreateFn createFn);
void PropRegisterSlotDestroy(unsigned slot, PropDestroyFn destroyFn);
