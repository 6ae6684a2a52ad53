// Fatal reports: failed assertions, fatal signals and the deadlock check.
//
// One report runs at a time: the first failing thread takes the reporter's
// gate and every other failing thread waits there until the process ends, so
// a second crash can never mix into the first report. The reports end with
// _exit(1): the normal exit would run the static teardown, which waits for
// worker threads that may be the very ones that failed.

#include "base/os/core/err.h"
#include "base/os/errdump/edint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/mem.h"
#include "base/os/osutfint.h"
#include "base/os/processint.h"
#include "base/rtl/core/filefatal.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// The reporter's gate

std::atomic<uint32_t> s_reporter{0}; // thread id of the reporting thread

void IErrFatalEnter() {
    const uint32_t self = (uint32_t)IErrGetTid();
    for (;;) {
        uint32_t owner = 0;
        if (s_reporter.compare_exchange_strong(owner, self))
            return;
        if (owner == self) {
            // The report itself failed; nothing more can be written safely.
            static const char text[] = "Fatal error inside the crash report\r\n";
            IErrWriteStderr(text, sizeof(text) - 1);
            _exit(1);
        }
        IErrFutexWait(&s_reporter, owner, 0);
    }
}

void IErrFatalLeave() {
    s_reporter.store(0);
    IErrFutexWake(&s_reporter);
}

// ---------------------------------------------------------------------------
// Signals

constexpr int ANY_SIGNAL_CODE = INT32_MIN;

struct SignalCode {
    int signal;
    int siCode; // the signal's own code, or ANY_SIGNAL_CODE
    uint32_t code;
    const char* name;
};

// Each fatal signal and the exception code its reports carry; the first
// matching row wins, and the dump writer names the same codes.
const SignalCode s_signalCodes[] = {
    {SIGSEGV, ANY_SIGNAL_CODE, ERR_CODE_ACCESS_VIOLATION, "SIGSEGV"},
    {SIGBUS, ANY_SIGNAL_CODE, ERR_CODE_ACCESS_VIOLATION, "SIGBUS"},
    {SIGTRAP, ANY_SIGNAL_CODE, ERR_CODE_BREAKPOINT, "SIGTRAP"},
    {SIGILL, ANY_SIGNAL_CODE, ERR_CODE_ILLEGAL_INSTRUCTION, "SIGILL"},
    {SIGFPE, FPE_INTOVF, 0xC0000095, "SIGFPE"},
    {SIGFPE, FPE_FLTDIV, 0xC000008E, "SIGFPE"},
    {SIGFPE, FPE_FLTOVF, 0xC0000091, "SIGFPE"},
    {SIGFPE, FPE_FLTUND, 0xC0000093, "SIGFPE"},
    {SIGFPE, FPE_FLTRES, 0xC000008F, "SIGFPE"},
    {SIGFPE, FPE_FLTINV, 0xC0000090, "SIGFPE"},
    {SIGFPE, FPE_FLTSUB, 0xC000008C, "SIGFPE"},
    {SIGFPE, ANY_SIGNAL_CODE, ERR_CODE_INTEGER_DIVIDE, "SIGFPE"},
    {SIGABRT, ANY_SIGNAL_CODE, ERR_CODE_FATAL_APP_EXIT, "SIGABRT"},
};

const SignalCode* IErrFindSignal(int signal, const siginfo_t* info) {
    for (const SignalCode& entry : s_signalCodes) {
        if (entry.signal != signal)
            continue;
        if (entry.siCode == ANY_SIGNAL_CODE || (info && info->si_code == entry.siCode))
            return &entry;
    }
    return nullptr;
}

// A fault in the guard area below the thread's stack is its overflow.
bool IErrIsStackOverflow(uintptr_t address) {
    ErrStackBounds bounds;
    if (!IErrThreadStackBounds(&bounds))
        return false;
    const long page = sysconf(_SC_PAGESIZE);
    const uintptr_t slack = page > 0 ? (uintptr_t)page : 4096;
    const uintptr_t bottom = bounds.low > bounds.guard + slack ? bounds.low - bounds.guard - slack : 0;
    return address >= bottom && address < bounds.low + slack;
}

// ---------------------------------------------------------------------------
// Registered sections: one text grown by copy and published whole, so a
// report on another thread always reads a complete old or new text.

struct SectionText {
    size_t length;
    char text[1];
};

// Sections beyond what a report can carry are not kept.
constexpr size_t SECTIONS_MAX_BYTES = ERR_REPORT_TEXT_BYTES;

CCritSect s_sectionLock;
std::atomic<SectionText*> s_sections{nullptr};

void IErrSectionsRelease() {
    CCritSectLock lock(s_sectionLock);
    MemFree(s_sections.exchange(nullptr));
}

// ---------------------------------------------------------------------------
// Crash dialog texts and hooks

const char* s_dialogTexts[ERR_DIALOG_TEXTS] = {
    "&Send report to Quillbex",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, your help can "
     "help prevent this error from occurring in the future by reporting the error to Quillbex. Please press "
     "the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will not be used "
     "for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Quillbex. Your help is appreciated!",
    "An error prevented your email from being sent to Quillbex!",
    "Cancel send:%u",
    "Sho&w details >>",
};

char s_replyAddress[ERR_REPLY_ADDRESS_BYTES];
std::atomic<ErrDialogProc> s_dialogProc{nullptr};

// ---------------------------------------------------------------------------
// Reports

// The report's first lines also go to stderr, so whoever watches the process
// sees at once what ended it.
void IErrEchoToStderr(const ErrReportBuffer* report, uint32_t from) {
    IErrWriteStderr(report->text + from, report->length - from);
}

void IErrWriteStep(ErrReportBuffer* report, const char kind[], const char sourceFile[], int line,
                   const siginfo_t* signal, const ucontext_t* context) {
    IErrReportAppendToLog(report);
    // The dump before the dialog: the user may take long there, or end the
    // process from it.
    IErrReportWriteDump(signal, context);
    const ErrDialogProc dialog = s_dialogProc.load();
    if (dialog)
        dialog(IErrProgramFile(), kind, sourceFile, line, ERR_REPORT_TEXT_BYTES, report->text);
}

void IErrReportCurrentThread(ErrReportBuffer* report, const ucontext_t* context) {
    const greg_t* const regs = context->uc_mcontext.gregs;
    IErrReportThread(report, "", IErrGetTid(), regs);
    IErrReportCode(report, (uintptr_t)regs[REG_RIP]);
    ErrFrame frames[ERR_TRACE_FRAMES];
    const unsigned count = IErrTraceCapture(frames, ERR_TRACE_FRAMES, (uintptr_t)regs[REG_RIP]);
    IErrReportTrace(report, frames, count);
    IErrReportStack(report, (uintptr_t)regs[REG_RSP]);
}

void IErrFinishFatal(ErrReportBuffer* report) {
    IErrReportFree(report);
    // The process ends here; a leak report of what it held would be noise.
    FileSetFatalExit();
}

[[noreturn]] void IErrAssertReport(const char condition[], const char sourceFile[], int line,
                                   ucontext_t* context) {
    IErrFatalEnter();
    ErrReportBuffer* const report = IErrReportAlloc(true);
    if (!report) {
        static const char text[] = "Assertion: (no memory for the report)\r\n";
        IErrWriteStderr(text, sizeof(text) - 1);
        _exit(1);
    }
    IErrReportHeading(report, "Crash");
    const uint32_t echoFrom = report->length;
    IErrReportPrintf(report, "%s: %s\r\n", "Assertion", condition ? condition : "");
    IErrReportPrintf(report, "%s(%d)\r\n", sourceFile, line);
    IErrEchoToStderr(report, echoFrom);

    IErrReportApp(report);
    IErrReportSystem(report);
    IErrReportCurrentThread(report, context);
    IErrReportErrorLogs(report);
    IErrReportRegisteredSections(report);
    IErrWriteStep(report, "Assertion", sourceFile, line, nullptr, context);
    IErrFinishFatal(report);
    _exit(1);
}

int IErrExceptionReport(const ErrExceptionPointers* pointers, bool keepGate) {
    if (!pointers || !pointers->context)
        return 1;
    // The kernel reports int3 with the program counter already past it, so
    // continuing steps over the breakpoint.
    if (pointers->code == ERR_CODE_BREAKPOINT)
        return -1;

    const siginfo_t* const info = static_cast<const siginfo_t*>(pointers->record);
    const ucontext_t* const context = static_cast<const ucontext_t*>(pointers->context);
    const SignalCode* const entry = IErrFindSignal(pointers->signal, info);

    IErrFatalEnter();
    ErrReportBuffer* const report = IErrReportAlloc(true);
    if (!report) {
        static const char text[] = "Exception: (no memory for the report)\r\n";
        IErrWriteStderr(text, sizeof(text) - 1);
        if (!keepGate)
            IErrFatalLeave();
        return 1;
    }
    IErrReportHeading(report, "Crash");
    const uint32_t echoFrom = report->length;
    IErrReportPrintf(report, "%s: %08x %s\r\n", "Exception", pointers->code, entry ? entry->name : "");
    // Only a fault the kernel raised has an address; a sent signal has none.
    if (pointers->code == ERR_CODE_ACCESS_VIOLATION && info && info->si_code > 0) {
        // Bit 1 of the page fault's error code is set for a write.
        const bool written = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        IErrReportPrintf(report, "Memory at address %016lx could not be %s\r\n", (unsigned long)info->si_addr,
                         written ? "written" : "read");
    }
    IErrEchoToStderr(report, echoFrom);

    IErrReportApp(report);
    IErrReportSystem(report);
    IErrReportCurrentThread(report, context);
    IErrReportErrorLogs(report);
    IErrReportRegisteredSections(report);
    IErrWriteStep(report, "Exception", __FILE__, __LINE__, info, context);
    IErrFinishFatal(report);
    if (!keepGate)
        IErrFatalLeave();
    return 1;
}

// The innermost exception guard of the thread (ErrExceptionGuard).
struct ExceptionGuard {
    ErrGuardFilterProc filter;
    void* filterParam;
};
constinit thread_local ExceptionGuard* t_exceptionGuard = nullptr;

// The guard's filter, or the process's when the thread runs under none. The
// guard is taken away while its filter runs, so a fault inside the filter
// reaches the process's handler instead of looping back into it.
int IErrFilterException(const ErrExceptionPointers* pointers) {
    ExceptionGuard* const guard = t_exceptionGuard;
    if (!guard)
        return ErrTopLevelFilter(pointers);
    t_exceptionGuard = nullptr;
    const int verdict = guard->filter(pointers, guard->filterParam);
    t_exceptionGuard = guard;
    return verdict;
}

void IErrOnFatalSignal(int signal, siginfo_t* info, void* context) {
    // A fault inside a guarded read resumes after the guard.
    IErrGuardCatch();
    const int savedErrno = errno;
    ErrExceptionPointers pointers;
    ErrExceptionFromSignal(&pointers, signal, info, context);
    if (IErrFilterException(&pointers) < 0) {
        errno = savedErrno;
        return;
    }
    _exit(1);
}

void IErrInstallHandlers() {
    struct sigaction action = {};
    action.sa_sigaction = IErrOnFatalSignal;
    // On the alternate stack, so an overflowed stack still gets its report;
    // not deferred, so a fault inside the report reaches the guard or ends
    // the process instead of being held back.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigset_t fatal;
    IErrFatalSignalSet(&fatal);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&fatal, signal) == 1)
            sigaction(signal, &action, nullptr);
    }
}

// The reporter that ErrAssertFailed calls, with the frame and the return
// address of its own call.
void IErrAssertFromCaller(const char condition[], const char sourceFile[], int line, void* frame,
                          uintptr_t returnPc) {
    // The report's registers are those of the caller at the call, so its
    // trace starts there.
    // getcontext leaves the scratch registers alone: start from zeros.
    ucontext_t context;
    memset(&context, 0, sizeof(context));
    getcontext(&context);
    uintptr_t callerFrame = 0;
    IErrMemRead(&callerFrame, (uintptr_t)frame, sizeof(callerFrame));
    context.uc_mcontext.gregs[REG_RIP] = (greg_t)returnPc;
    context.uc_mcontext.gregs[REG_RSP] = (greg_t)((uintptr_t)frame + 2 * sizeof(void*));
    context.uc_mcontext.gregs[REG_RBP] = (greg_t)callerFrame;
    if (!sourceFile)
        sourceFile = __FILE__;
    IErrAssertReport(condition, sourceFile, line, &context);
}

struct CErrStartup {
    CErrStartup() {
        ErrSetAssertReport(IErrAssertFromCaller);
        MemSetReportFileOpener(IOsOpenBaseDirFile);
        ErrThreadInit();
        IErrSystemCapture();
        IErrThreadFreezeInstall();
        IErrInstallHandlers();
        // The first stack walk loads and binds the unwinder; do it now rather
        // than inside a crash.
        ErrFrame frames[2];
        IErrTraceCapture(frames, 2, 0);
    }
    ~CErrStartup() { IErrSectionsRelease(); }
};

// Right after the heap's own object, so that every later initialiser already
// reports its failures.
CErrStartup s_startup __attribute__((init_priority(102)));

} // namespace

// Named by the platform layer's link interface (base/os/CMakeLists.txt): every
// program with the layer links this file, so that its initialiser above
// registers the reporter before any other initialiser can assert.
extern const bool ErrReporterLinked;
const bool ErrReporterLinked = true;

// ---------------------------------------------------------------------------

void ErrReportSection(const char title[], const char text[]) {
    // Misuse must not fault here either: unreadable texts count as empty.
    const size_t titleLength = IErrStrLen(title, SECTIONS_MAX_BYTES);
    const size_t textLength = IErrStrLen(text, SECTIONS_MAX_BYTES);
    const size_t pieceLength = titleLength + textLength + sizeof("*-->  <--*\r\n\r\n") - 1;

    CCritSectLock lock(s_sectionLock);
    SectionText* const old = s_sections.load();
    const size_t oldLength = old ? old->length : 0;
    if (oldLength + pieceLength > SECTIONS_MAX_BYTES)
        return;
    SectionText* const grown =
        static_cast<SectionText*>(MEM_ALLOC(sizeof(SectionText) + oldLength + pieceLength));
    if (oldLength)
        memcpy(grown->text, old->text, oldLength);
    const size_t written =
        IErrFormat(grown->text + oldLength, pieceLength + 1, "*--> %.*s <--*\r\n%.*s\r\n", (int)titleLength,
                   title ? title : "", (int)textLength, text ? text : "");
    grown->length = oldLength + written;
    s_sections.store(grown);
    MemFree(old);
}

void IErrReportRegisteredSections(ErrReportBuffer* report) {
    const SectionText* const sections = s_sections.load();
    if (!sections)
        return;
    size_t length = 0;
    if (!IErrMemRead(&length, (uintptr_t)&sections->length, sizeof(length)))
        return;
    IErrReportAppend(report, sections->text, length);
}

void ErrExceptionFromSignal(ErrExceptionPointers* pointers, int signal, void* record, void* context) {
    const siginfo_t* const info = static_cast<const siginfo_t*>(record);
    const SignalCode* const entry = IErrFindSignal(signal, info);
    pointers->code = entry ? entry->code : (uint32_t)signal;
    pointers->signal = signal;
    pointers->record = record;
    pointers->context = context;
    if (signal == SIGSEGV && info && IErrIsStackOverflow(reinterpret_cast<uintptr_t>(info->si_addr)))
        pointers->code = ERR_CODE_STACK_OVERFLOW;
}

void ErrExceptionGuard(void (*proc)(void* param), void* param, ErrGuardFilterProc filter, void* filterParam) {
    ASSERT(proc);
    ASSERT(filter);
    ExceptionGuard guard = {filter, filterParam};
    ExceptionGuard* const outer = t_exceptionGuard;
    t_exceptionGuard = &guard;
    proc(param);
    t_exceptionGuard = outer;
}

int ErrReportException(const ErrExceptionPointers* pointers) {
    return IErrExceptionReport(pointers, false);
}

int ErrTopLevelFilter(const ErrExceptionPointers* pointers) {
    // The process ends after this report; no other thread may start one.
    return IErrExceptionReport(pointers, true);
}

int ErrBreakpointFilter(const ErrExceptionPointers* pointers) {
    if (!pointers || pointers->code != ERR_CODE_BREAKPOINT)
        return 1;
    const siginfo_t* const info = static_cast<const siginfo_t*>(pointers->record);
    const ucontext_t* const context = static_cast<const ucontext_t*>(pointers->context);
    // Only an executed int3 has an instruction to look at; a sent SIGTRAP
    // has none.
    if (!info || !context || info->si_code != SI_KERNEL)
        return -1;
    // The program counter is already past the int3 byte.
    const uintptr_t next = (uintptr_t)context->uc_mcontext.gregs[REG_RIP];
    uint8_t bytes[2];
    if (!IErrMemRead(bytes, next - 1, sizeof(bytes)))
        return -1;
    // int3 then ret, or int3 twice: a compiled break routine, worth a report.
    if (bytes[0] == 0xCC && (bytes[1] == 0xC3 || bytes[1] == 0xCC))
        return 1;
    return -1;
}

// The kernel never consumes a stack's guard: the glibc guard page and the
// gap below the first thread's stack stay in place after an overflow, whose
// report ran on the alternate stack. So there is nothing to re-arm; the
// answer is whether the guard is still there (unreadable).
bool OsResetStackGuard(uint32_t code) {
    if (code != ERR_CODE_STACK_OVERFLOW)
        return false;
    ErrStackBounds bounds;
    if (!IErrThreadStackBounds(&bounds) && !IErrThreadStackBoundsQuery(&bounds))
        return false;
    uint8_t probe;
    return bounds.low && !IErrMemRead(&probe, bounds.low - 1, sizeof(probe));
}

// ---------------------------------------------------------------------------
// Deadlock check

namespace {

constexpr unsigned FREEZE_BATCH = 32;

void IErrReportFrozenThread(ErrReportBuffer* report, const ErrThreadInfo* thread, ErrFrozenThread* frozen) {
    char name[ERR_THREAD_NAME_CHARS * 3 + 1];
    char16_t wide[ERR_THREAD_NAME_CHARS];
    memcpy(wide, thread->name, sizeof(wide));
    wide[ERR_THREAD_NAME_CHARS - 1] = 0;
    IOsUtf16ToUtf8(name, sizeof(name), wide);
    if (!frozen->frozen) {
        IErrReportPrintf(report, "*--> %sThread %#x <--*\r\n", name, (unsigned)thread->tid);
        IErrReportPrintf(report, "No context: the thread did not answer\r\n\r\n");
        return;
    }
    IErrReportThread(report, name, thread->tid, frozen->regs);
    IErrReportTrace(report, frozen->frames, frozen->frameCount);
}

} // namespace

void ErrReportDeadlock(const ErrThreadInfo* const threads[], unsigned count) {
    static CCritSect s_deadlockLock;
    CCritSectLock lock(s_deadlockLock);

    sigset_t previousMask;
    IErrThreadFreezeBlock(&previousMask);
    ErrReportBuffer* const report = IErrReportAlloc(false);
    const size_t frozenBytes = FREEZE_BATCH * sizeof(ErrFrozenThread);
    void* const mapping =
        mmap(nullptr, frozenBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (report && mapping != MAP_FAILED) {
        ErrFrozenThread* const frozen = static_cast<ErrFrozenThread*>(mapping);
        IErrReportHeading(report, "Crash");
        IErrReportPrintf(report, "%s\r\n", "Check Deadlock");
        IErrReportApp(report);
        IErrReportSystem(report);
        // All threads of a batch stand still together, then run on before
        // the next batch; the log file is written after they all run again.
        for (unsigned first = 0; first < count; first += FREEZE_BATCH) {
            const unsigned batch = count - first < FREEZE_BATCH ? count - first : FREEZE_BATCH;
            for (unsigned i = 0; i < batch; ++i) {
                const ErrThreadInfo* const thread = threads[first + i];
                if (thread)
                    IErrThreadFreeze(thread->tid, &frozen[i]);
                else
                    memset(&frozen[i], 0, sizeof(frozen[i]));
            }
            for (unsigned i = 0; i < batch; ++i) {
                if (threads[first + i])
                    IErrReportFrozenThread(report, threads[first + i], &frozen[i]);
            }
            for (unsigned i = 0; i < batch; ++i)
                IErrThreadThaw(&frozen[i]);
        }
        IErrReportAppendToLog(report);
    }
    if (mapping != MAP_FAILED)
        munmap(mapping, frozenBytes);
    IErrReportFree(report);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

// ---------------------------------------------------------------------------
// Crash dialog

void ErrSetDialogText(unsigned index, const char text[]) {
    if (index < ERR_DIALOG_TEXTS && text)
        s_dialogTexts[index] = text;
}

const char* ErrGetDialogText(unsigned index) {
    return index < ERR_DIALOG_TEXTS ? s_dialogTexts[index] : "";
}

void ErrSetReplyAddress(const char16_t address[]) {
    IOsUtf16ToUtf8(s_replyAddress, sizeof(s_replyAddress), address);
}

const char* ErrGetReplyAddress() {
    return s_replyAddress;
}

void ErrSetDialogProc(ErrDialogProc proc) {
    s_dialogProc.store(proc);
}
