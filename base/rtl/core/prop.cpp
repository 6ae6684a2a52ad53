// The property context.

#include "base/rtl/core/prop.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

struct PropContext {
    void* slots[PROP_SLOTS];
    uint32_t nonInteractive;
};

namespace {

// All of this is zero before any static initialiser runs, so modules may
// register slots from their own initialisers in any order.
PropCreateFn s_createFn[PROP_SLOTS];
PropDestroyFn s_destroyFn[PROP_SLOTS];
PropContext s_defaultContext;

thread_local PropContext* s_current;

PropContext* GetContextSafe() {
    return s_current ? s_current : &s_defaultContext;
}

void IPropDestroySlots(PropContext* context) {
    for (unsigned slot = PROP_SLOTS; slot--;) {
        void* const value = context->slots[slot];
        if (!value || !s_destroyFn[slot])
            continue;
        context->slots[slot] = nullptr;
        s_destroyFn[slot](value);
    }
}

// Destroys the default context's values at program exit; the destroy
// functions it used are deregistered, as their modules are going away.
struct CPropDefaultTeardown {
    ~CPropDefaultTeardown() {
        PropContext* const context = GetContextSafe();
        ASSERT(context == &s_defaultContext);
        for (unsigned slot = PROP_SLOTS; slot--;) {
            void* const value = context->slots[slot];
            const PropDestroyFn destroyFn = s_destroyFn[slot];
            if (!value || !destroyFn)
                continue;
            context->slots[slot] = nullptr;
            s_destroyFn[slot] = nullptr;
            destroyFn(value);
        }
    }
};
CPropDefaultTeardown s_defaultTeardown;

} // namespace

PropContext* PropContextCreate(uint32_t flags) {
    PropContext* const context = static_cast<PropContext*>(MEM_ALLOC_ZERO(sizeof(PropContext)));
    context->nonInteractive = (flags & PROP_CONTEXT_INTERACTIVE) ? 0 : 1;
    if (flags & PROP_CONTEXT_NO_CREATE)
        return context;

    PropContext* const previous = s_current;
    s_current = context;
    for (unsigned slot = 0; slot < PROP_SLOTS; ++slot) {
        if (s_createFn[slot])
            context->slots[slot] = s_createFn[slot]();
    }
    s_current = previous;
    return context;
}

void PropContextDestroy(PropContext* context) {
    ASSERT(context);
    PropContext* const previous = s_current;
    s_current = context;
    IPropDestroySlots(context);
    s_current = previous == context ? nullptr : previous;
    ASSERT(context != GetContextSafe());
    MemFree(context);
}

PropContext* PropContextGet() {
    return s_current;
}

void PropContextSet(PropContext* context) {
    s_current = context;
}

void* PropGet(unsigned slot) {
    ASSERT(slot < PROP_SLOTS);
    return GetContextSafe()->slots[slot];
}

void PropSet(unsigned slot, void* value) {
    ASSERT(slot < PROP_SLOTS);
    GetContextSafe()->slots[slot] = value;
}

bool PropIsInteractive() {
    return !GetContextSafe()->nonInteractive;
}

void PropRegisterSlot(unsigned slot, PropCreateFn createFn) {
    ASSERT(slot < PROP_SLOTS);
    s_createFn[slot] = createFn;
}

void PropRegisterSlotDestroy(unsigned slot, PropDestroyFn destroyFn) {
    ASSERT(slot < PROP_SLOTS);
    s_destroyFn[slot] = destroyFn;
}
