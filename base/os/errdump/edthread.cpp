// Per-thread state of the fatal reporter: the alternate signal stack, the
// stack bounds, the stack walk and the freezing of other threads.

#include "base/os/errdump/edint.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

namespace {

// Enough for the report, the stack walk and the dump writer; the pages are
// only touched when a report runs on them.
constexpr size_t ALT_STACK_BYTES = 256 * 1024;

// The kernel keeps this gap free below a growing main-thread stack.
constexpr size_t MAIN_STACK_GUARD_GAP = 1024 * 1024;

struct ThreadRecord {
    bool ready;
    void* mapping; // guard page and alternate stack, or null
    size_t mappingBytes;
    stack_t previous; // the alternate stack before ours
    ErrStackBounds bounds;
    bool hasBounds;
};

constinit thread_local ThreadRecord t_thread = {};

size_t IPageSize() {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? (size_t)page : 4096;
}

// ---------------------------------------------------------------------------
// Stack walk

struct TraceState {
    ErrFrame* frames;
    unsigned maxFrames;
    unsigned count;
    unsigned visited;
    uintptr_t startPc;
    bool started;
};

_Unwind_Reason_Code ITraceStep(_Unwind_Context* context, void* param) {
    TraceState* const state = static_cast<TraceState*>(param);
    // The reporter's own frames come first; a runaway walk stops here.
    if (++state->visited > state->maxFrames + 256)
        return _URC_END_OF_STACK;
    int beforeInstruction = 0;
    const uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (!pc)
        return _URC_END_OF_STACK;
    if (!state->started) {
        if (state->startPc && pc != state->startPc)
            return _URC_NO_REASON;
        state->started = true;
    }
    state->frames[state->count++] = {pc, (uintptr_t)_Unwind_GetCFA(context)};
    return state->count < state->maxFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

void ITraceWalk(void* param) {
    _Unwind_Backtrace(ITraceStep, param);
}

// ---------------------------------------------------------------------------
// Freezing other threads
//
// The requester claims a slot and sends the freeze signal with the slot and a
// ticket; the target's handler saves its context into the slot and waits
// there until thawed. Every step moves the slot's state word by a
// compare-and-swap that includes the ticket, so a handler that arrives after
// its requester gave up finds a different word and leaves at once.

constexpr unsigned FREEZE_SLOTS = 64;
constexpr uint64_t ANSWER_LIMIT_NS = 500'000'000;
// A frozen thread goes on by itself after this, whatever its requester does.
constexpr uint64_t HOLD_LIMIT_NS = 10'000'000'000;

enum : uint32_t { SLOT_IDLE, SLOT_REQUESTED, SLOT_SAVING, SLOT_FROZEN, SLOT_ABANDONED };

struct FreezeSlot {
    std::atomic<uint32_t> state;   // ticket << 8 | SLOT_...
    std::atomic<uint32_t> release; // the ticket that was thawed last
    gregset_t regs;
    ErrFrame frames[ERR_TRACE_FRAMES];
    unsigned frameCount;
};

FreezeSlot s_slots[FREEZE_SLOTS];
std::atomic<uint32_t> s_nextTicket{1};

constexpr uint32_t ISlotWord(uint32_t ticket, uint32_t state) {
    return ticket << 8 | state;
}

int IFreezeSignal() {
    return SIGRTMIN + 3;
}

void IFreezeHandler(int, siginfo_t* info, void* rawContext) {
    if (info->si_code != SI_QUEUE || info->si_pid != getpid())
        return;
    const uintptr_t value = reinterpret_cast<uintptr_t>(info->si_value.sival_ptr);
    const uint32_t index = (uint32_t)(value >> 32);
    const uint32_t ticket = (uint32_t)value & 0xFFFFFF;
    if (index >= FREEZE_SLOTS)
        return;
    FreezeSlot& slot = s_slots[index];
    uint32_t expected = ISlotWord(ticket, SLOT_REQUESTED);
    if (!slot.state.compare_exchange_strong(expected, ISlotWord(ticket, SLOT_SAVING)))
        return;

    const ucontext_t* const context = static_cast<const ucontext_t*>(rawContext);
    memcpy(slot.regs, context->uc_mcontext.gregs, sizeof(slot.regs));
    slot.frameCount =
        IErrTraceCapture(slot.frames, ERR_TRACE_FRAMES, (uintptr_t)context->uc_mcontext.gregs[REG_RIP]);
    slot.state.store(ISlotWord(ticket, SLOT_FROZEN));
    IErrFutexWake(&slot.state);

    const uint64_t deadline = IErrClockNs() + HOLD_LIMIT_NS;
    for (;;) {
        const uint32_t released = slot.release.load();
        if (released == ticket)
            break;
        const uint64_t now = IErrClockNs();
        if (now >= deadline)
            break;
        IErrFutexWait(&slot.release, released, deadline - now);
    }
    expected = ISlotWord(ticket, SLOT_FROZEN);
    slot.state.compare_exchange_strong(expected, ISlotWord(ticket, SLOT_IDLE));
}

bool IFreezeClaim(uint32_t* index, uint32_t* ticket) {
    uint32_t next = s_nextTicket.fetch_add(1) & 0xFFFFFF;
    if (!next)
        next = s_nextTicket.fetch_add(1) & 0xFFFFFF;
    for (uint32_t i = 0; i < FREEZE_SLOTS; ++i) {
        uint32_t word = s_slots[i].state.load();
        const uint32_t state = word & 0xFF;
        if (state != SLOT_IDLE && state != SLOT_ABANDONED)
            continue;
        if (s_slots[i].state.compare_exchange_strong(word, ISlotWord(next, SLOT_REQUESTED))) {
            *index = i;
            *ticket = next;
            return true;
        }
    }
    return false;
}

bool IFreezeSend(pid_t tid, uint32_t index, uint32_t ticket) {
    siginfo_t info;
    memset(&info, 0, sizeof(info));
    info.si_signo = IFreezeSignal();
    info.si_code = SI_QUEUE;
    info.si_pid = getpid();
    info.si_uid = getuid();
    info.si_value.sival_ptr = reinterpret_cast<void*>((uintptr_t)index << 32 | ticket);
    const int savedErrno = errno;
    const long result = syscall(SYS_rt_tgsigqueueinfo, getpid(), tid, info.si_signo, &info);
    errno = savedErrno;
    return result == 0;
}

// Waits for the target's answer; a target that is already saving is waited
// for to the end, since it will answer.
bool IFreezeAwait(FreezeSlot& slot, uint32_t ticket) {
    const uint64_t deadline = IErrClockNs() + ANSWER_LIMIT_NS;
    for (;;) {
        uint32_t word = slot.state.load();
        if (word == ISlotWord(ticket, SLOT_FROZEN))
            return true;
        const uint64_t now = IErrClockNs();
        if (word == ISlotWord(ticket, SLOT_REQUESTED) && now >= deadline) {
            if (slot.state.compare_exchange_strong(word, ISlotWord(ticket, SLOT_ABANDONED)))
                return false;
            continue;
        }
        IErrFutexWait(&slot.state, word, now < deadline ? deadline - now : 1'000'000);
    }
}

} // namespace

// ---------------------------------------------------------------------------

bool IErrThreadStackBoundsQuery(ErrStackBounds* bounds) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr))
        return false;
    void* address = nullptr;
    size_t bytes = 0;
    size_t guard = 0;
    const bool known = !pthread_attr_getstack(&attr, &address, &bytes);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    if (!known)
        return false;
    if (IErrGetTid() == getpid() && guard < MAIN_STACK_GUARD_GAP)
        guard = MAIN_STACK_GUARD_GAP;
    if (guard < IPageSize())
        guard = IPageSize();
    bounds->low = reinterpret_cast<uintptr_t>(address);
    bounds->high = bounds->low + bytes;
    bounds->guard = guard;
    return true;
}

bool IErrThreadStackBounds(ErrStackBounds* bounds) {
    if (!t_thread.hasBounds)
        return false;
    *bounds = t_thread.bounds;
    return true;
}

void ErrThreadInit() {
    if (t_thread.ready)
        return;
    t_thread.hasBounds = IErrThreadStackBoundsQuery(&t_thread.bounds);

    // A guard page below the alternate stack turns its overflow into a fault
    // that the kernel reports by ending the process, never into a corruption.
    const size_t page = IPageSize();
    const size_t bytes = page + ALT_STACK_BYTES;
    void* mapping =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping != MAP_FAILED) {
        mprotect(mapping, page, PROT_NONE);
        stack_t stack = {};
        stack.ss_sp = static_cast<char*>(mapping) + page;
        stack.ss_size = ALT_STACK_BYTES;
        if (sigaltstack(&stack, &t_thread.previous) == 0) {
            t_thread.mapping = mapping;
            t_thread.mappingBytes = bytes;
        } else {
            munmap(mapping, bytes);
        }
    }
    t_thread.ready = true;
}

void ErrThreadShutdown() {
    if (!t_thread.ready)
        return;
    if (t_thread.mapping) {
        // Hand back the stack that was there before (a sanitizer's, say),
        // which its owner releases itself.
        stack_t restore = t_thread.previous;
        if (restore.ss_flags & SS_DISABLE) {
            restore = {};
            restore.ss_flags = SS_DISABLE;
        }
        sigaltstack(&restore, nullptr);
        munmap(t_thread.mapping, t_thread.mappingBytes);
    }
    t_thread = {};
}

unsigned IErrTraceCapture(ErrFrame frames[], unsigned maxFrames, uintptr_t startPc) {
    if (!maxFrames)
        return 0;
    TraceState state = {frames, maxFrames, 0, 0, startPc, false};
    IErrGuardRun(ITraceWalk, &state);
    if (!state.started && startPc) {
        frames[0] = {startPc, 0};
        return 1;
    }
    return state.count;
}

bool IErrThreadFreeze(pid_t tid, ErrFrozenThread* frozen) {
    memset(frozen, 0, sizeof(*frozen));
    frozen->tid = tid;
    if (tid == IErrGetTid()) {
        ucontext_t context;
        memset(&context, 0, sizeof(context));
        getcontext(&context);
        memcpy(frozen->regs, context.uc_mcontext.gregs, sizeof(frozen->regs));
        frozen->frameCount = IErrTraceCapture(frozen->frames, ERR_TRACE_FRAMES, 0);
        frozen->frozen = true;
        return true;
    }
    uint32_t index;
    uint32_t ticket;
    if (!IFreezeClaim(&index, &ticket))
        return false;
    FreezeSlot& slot = s_slots[index];
    if (!IFreezeSend(tid, index, ticket) || !IFreezeAwait(slot, ticket)) {
        uint32_t word = ISlotWord(ticket, SLOT_REQUESTED);
        slot.state.compare_exchange_strong(word, ISlotWord(ticket, SLOT_ABANDONED));
        return false;
    }
    memcpy(frozen->regs, slot.regs, sizeof(frozen->regs));
    frozen->frameCount = slot.frameCount < ERR_TRACE_FRAMES ? slot.frameCount : ERR_TRACE_FRAMES;
    memcpy(frozen->frames, slot.frames, frozen->frameCount * sizeof(ErrFrame));
    frozen->slot = index;
    frozen->ticket = ticket;
    frozen->frozen = true;
    return true;
}

void IErrThreadThaw(ErrFrozenThread* frozen) {
    if (!frozen->frozen)
        return;
    frozen->frozen = false;
    if (!frozen->ticket)
        return; // the calling thread itself
    FreezeSlot& slot = s_slots[frozen->slot];
    slot.release.store(frozen->ticket);
    IErrFutexWake(&slot.release);
}

void IErrThreadFreezeInstall() {
    struct sigaction action = {};
    action.sa_sigaction = IFreezeHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(IFreezeSignal(), &action, nullptr);
}

// The freeze signal stays blocked while a thread freezes others, so two
// threads that freeze each other cannot both wait in their handlers.
void IErrThreadFreezeBlock(sigset_t* previous) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, IFreezeSignal());
    pthread_sigmask(SIG_BLOCK, &set, previous);
}
