// Minidump writer of the fatal reporter, for Linux on x86-64.
//
// The file follows the public minidump format: a header, the stream
// directory, the stream bodies (system information, process information, the
// exception, the thread list, the module list and the memory list), then the
// data they point at (the thread's register context, the system's version
// text, the module names and the memory bytes). Offsets ("RVAs") count from
// the start of the file; every value is little-endian.
//
// The writer runs inside signal handlers, after the heap or the stack may have
// been damaged: it takes no heap, no stdio and no lock. Its working tables are
// static and taken with a try-flag, memory is read with process_vm_readv on our
// own process so that a bad address fails the call instead of faulting again,
// and every table, range and the file itself has a fixed bound.

#include "base/os/errdump/edminidumpint.h"
#include "base/rtl/core/bytes.h"

#include <atomic>
#include <cerrno>
#include <cpuid.h>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// File format constants

constexpr uint32_t MD_SIGNATURE = 0x504D444D; // "MDMP"
constexpr uint32_t MD_VERSION = 0xA793;
constexpr uint64_t MD_TYPE_INDIRECT_MEMORY = 0x40;

constexpr uint32_t MD_STREAM_THREAD_LIST = 3;
constexpr uint32_t MD_STREAM_MODULE_LIST = 4;
constexpr uint32_t MD_STREAM_MEMORY_LIST = 5;
constexpr uint32_t MD_STREAM_EXCEPTION = 6;
constexpr uint32_t MD_STREAM_SYSTEM_INFO = 7;
constexpr uint32_t MD_STREAM_MISC_INFO = 15;
constexpr uint32_t MD_STREAMS = 6;

constexpr uint32_t MD_HEADER_BYTES = 32;
constexpr uint32_t MD_DIRECTORY_ENTRY_BYTES = 12;
constexpr uint32_t MD_SYSTEM_INFO_BYTES = 56;
constexpr uint32_t MD_MISC_INFO_BYTES = 24;
constexpr uint32_t MD_EXCEPTION_BYTES = 168;
constexpr uint32_t MD_THREAD_BYTES = 48;
constexpr uint32_t MD_MODULE_BYTES = 108;
constexpr uint32_t MD_MEMORY_BYTES = 16;
constexpr uint32_t MD_CONTEXT_BYTES = 1232;
constexpr uint32_t MD_EXCEPTION_PARAMETERS = 15;

constexpr uint16_t MD_CPU_AMD64 = 9;
// The platform id that Linux minidump producers and readers share.
constexpr uint32_t MD_PLATFORM_LINUX = 0x8201;
constexpr uint32_t MD_MISC_PROCESS_ID = 1;
constexpr uint32_t MD_FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD;
constexpr uint32_t MD_FIXED_FILE_INFO_VERSION = 0x00010000;

constexpr uint32_t MD_CONTEXT_AMD64 = 0x00100000;
constexpr uint32_t MD_CONTEXT_CONTROL = MD_CONTEXT_AMD64 | 0x1;
constexpr uint32_t MD_CONTEXT_INTEGER = MD_CONTEXT_AMD64 | 0x2;
constexpr uint32_t MD_CONTEXT_SEGMENTS = MD_CONTEXT_AMD64 | 0x4;
constexpr uint32_t MD_CONTEXT_FLOATING_POINT = MD_CONTEXT_AMD64 | 0x8;

// Readers of Linux dumps take the exception code for the signal number; a
// dump written without a signal carries this code instead.
constexpr uint32_t MD_EXCEPTION_DUMP_REQUESTED = 0xFFFFFFFF;
// Parameters: the access kind, the fault address, the Windows code.
constexpr uint32_t EXCEPTION_PARAMETERS = 3;

// The Windows status values where one fits the signal, kept in the
// exception's parameters so that the dump reads like one written there.
constexpr uint32_t CODE_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t CODE_BREAKPOINT = 0x80000003;
constexpr uint32_t CODE_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t CODE_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr uint32_t CODE_INT_OVERFLOW = 0xC0000095;
constexpr uint32_t CODE_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr uint32_t CODE_FLT_INEXACT = 0xC000008F;
constexpr uint32_t CODE_FLT_INVALID = 0xC0000090;
constexpr uint32_t CODE_FLT_OVERFLOW = 0xC0000091;
constexpr uint32_t CODE_FLT_UNDERFLOW = 0xC0000093;
constexpr uint32_t CODE_ARRAY_BOUNDS = 0xC000008C;
// What Windows reports for abort(): an application's fatal exit.
constexpr uint32_t CODE_FATAL_APP_EXIT = 0x40000015;
// Our own codes live in the customer range (bit 29 set, severity error).
constexpr uint32_t CODE_ASSERTION = 0xE0000001;
constexpr uint32_t CODE_OTHER_SIGNAL = 0xE0000002;

// Access kinds of an access violation's first parameter.
constexpr uint64_t ACCESS_READ = 0;
constexpr uint64_t ACCESS_WRITE = 1;
constexpr uint64_t ACCESS_EXECUTE = 8;

// x86 page-fault trap number and the bits of its error code.
constexpr greg_t TRAP_PAGE_FAULT = 14;
constexpr greg_t PF_WRITE = 0x2;
constexpr greg_t PF_INSTRUCTION = 0x10;

// ---------------------------------------------------------------------------
// Bounds

constexpr size_t MAPS_MAX = 4096; // mappings kept from /proc/self/maps
constexpr size_t MODULES_MAX = 1024;
constexpr size_t NAME_POOL_BYTES = 128 * 1024; // module paths, UTF-8
constexpr size_t NAME_BYTES_MAX = 4096;        // a longer path is cut
constexpr size_t LINE_BYTES_MAX = NAME_BYTES_MAX + 256;
constexpr size_t WINDOWS_MAX = 64;        // indirectly referenced windows
constexpr uint64_t STACK_CAP = 64 * 1024; // bytes kept above the stack pointer
// Leaf functions keep live data in the 128 bytes below the stack pointer.
constexpr uint64_t RED_ZONE = 128;
constexpr uint64_t WINDOW_HALF = 128;
// The smallest page of x86-64: probing at this step is right for larger pages too.
constexpr uint64_t PAGE = 4096;
constexpr size_t SCRATCH_BYTES = 4096;
constexpr uint64_t RVA_LIMIT = 0xFFFFFFFF;

// ---------------------------------------------------------------------------
// Working state. Static because a signal handler may run on a small alternate
// stack; zero-initialised data without constructors.

struct Mapping {
    uint64_t start;
    uint64_t end;
    bool readable;
};

struct Module {
    uint64_t base;
    uint64_t end;
    uint64_t device;
    uint64_t inode;
    uint32_t nameOffset; // into DumpState::names
    uint32_t nameBytes;
    uint32_t nameUnits; // UTF-16 units of the name
    uint32_t nameRva;
};

struct Range {
    uint64_t start;
    uint64_t size;
    uint32_t rva;
};

struct Exception {
    uint32_t code;        // the signal number
    uint32_t flags;       // the signal's si_code
    uint64_t address;     // the instruction pointer
    uint64_t access;      // ACCESS_*, for an access violation
    uint64_t fault;       // the faulting address, for an access violation
    uint32_t windowsCode; // CODE_*
};

struct SystemInfo {
    uint16_t level;
    uint16_t revision;
    uint8_t processors;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t vendor[3];
    uint32_t version;
    uint32_t features;
    char text[4 * sizeof(utsname::release) + 8];
    size_t textBytes;
    uint32_t textUnits;
};

struct Layout {
    uint32_t directory;
    uint32_t systemInfo;
    uint32_t miscInfo;
    uint32_t exception;
    uint32_t threadList;
    uint32_t moduleList;
    uint32_t memoryList;
    uint32_t context;
    uint32_t systemText;
    uint64_t size;
};

struct Writer {
    int file;
    uint64_t offset; // bytes emitted so far
    size_t used;
    bool failed;
    uint8_t buffer[SCRATCH_BYTES];
};

struct DumpState {
    pid_t pid;
    pid_t thread;
    const siginfo_t* signal;
    const ucontext_t* context;
    ucontext_t ownContext;

    Mapping maps[MAPS_MAX];
    size_t mapCount;
    Module modules[MODULES_MAX];
    size_t moduleCount;
    char names[NAME_POOL_BYTES];
    size_t nameBytes;

    Range stack;
    uint64_t stackMapStart; // the mapping that holds the stack, when known
    uint64_t stackMapEnd;
    Range windows[WINDOWS_MAX];
    size_t windowCount;

    Exception exception;
    SystemInfo system;
    utsname uname;
    Layout layout;
    Writer writer;

    char chunk[SCRATCH_BYTES];
    char line[LINE_BYTES_MAX];
    uint8_t memory[SCRATCH_BYTES];
    char16_t units[NAME_BYTES_MAX + sizeof(SystemInfo::text)];
};

DumpState s_dump;
std::atomic_flag s_busy;

// ---------------------------------------------------------------------------
// Small helpers

uint64_t IAddSaturate(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t ISubSaturate(uint64_t a, uint64_t b) {
    return a < b ? 0 : a - b;
}

uint64_t IPageStart(uint64_t address) {
    return address & ~(PAGE - 1);
}

uint64_t IPageNext(uint64_t address) {
    return IAddSaturate(IPageStart(address), PAGE);
}

uint64_t IAlign(uint64_t offset, uint64_t alignment) {
    return (offset + alignment - 1) & ~(alignment - 1);
}

// Copies bytes of our own address space; false instead of a fault when any
// of them is not readable.
bool IMemoryRead(pid_t pid, uint64_t address, void* out, size_t bytes) {
    iovec local = {out, bytes};
    iovec remote = {reinterpret_cast<void*>(address), bytes};
    return process_vm_readv(pid, &local, 1, &remote, 1, 0) == (ssize_t)bytes;
}

bool IMemoryReadable(pid_t pid, uint64_t address) {
    uint8_t byte;
    return IMemoryRead(pid, address, &byte, 1);
}

uint64_t IRegister(const ucontext_t* context, int index) {
    return (uint64_t)context->uc_mcontext.gregs[index];
}

// ---------------------------------------------------------------------------
// /proc/self/maps

bool IParseHex(const char line[], size_t bytes, size_t* at, size_t maxDigits, uint64_t* value) {
    uint64_t result = 0;
    size_t digits = 0;
    for (; *at < bytes && digits <= maxDigits; ++*at, ++digits) {
        const char c = line[*at];
        uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = (uint64_t)(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = (uint64_t)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = (uint64_t)(c - 'A' + 10);
        else
            break;
        result = result << 4 | digit;
    }
    *value = result;
    return digits > 0 && digits <= maxDigits;
}

bool IParseDecimal(const char line[], size_t bytes, size_t* at, uint64_t* value) {
    uint64_t result = 0;
    size_t digits = 0;
    for (; *at < bytes && line[*at] >= '0' && line[*at] <= '9'; ++*at, ++digits) {
        const uint64_t digit = (uint64_t)(line[*at] - '0');
        if (result > (UINT64_MAX - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    *value = result;
    return digits > 0;
}

bool IParseChar(const char line[], size_t bytes, size_t* at, char expected) {
    if (*at >= bytes || line[*at] != expected)
        return false;
    ++*at;
    return true;
}

const Mapping* IMapFind(const DumpState& s, uint64_t address) {
    // The kernel lists mappings in ascending order.
    size_t low = 0;
    size_t high = s.mapCount;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const Mapping& mapping = s.maps[middle];
        if (address < mapping.start)
            high = middle;
        else if (address >= mapping.end)
            low = middle + 1;
        else
            return &mapping;
    }
    return nullptr;
}

bool IModuleSameFile(const DumpState& s, const Module& module, const ErrMapsLine& line, size_t nameBytes) {
    return module.device == line.device && module.inode == line.inode && module.nameBytes == nameBytes &&
           memcmp(s.names + module.nameOffset, line.path, nameBytes) == 0;
}

void IModuleAdd(DumpState& s, const ErrMapsLine& line) {
    // Files only: anonymous memory and the kernel's pseudo-files ("[heap]",
    // "[stack]", "[vdso]") have no path to a module.
    if (!line.inode || !line.pathBytes || line.path[0] != '/')
        return;
    const size_t nameBytes = line.pathBytes < NAME_BYTES_MAX ? line.pathBytes : NAME_BYTES_MAX;
    if (s.moduleCount) {
        // The segments of one file follow each other: one module spans them all.
        Module& last = s.modules[s.moduleCount - 1];
        if (IModuleSameFile(s, last, line, nameBytes)) {
            if (line.start < last.base)
                last.base = line.start;
            if (line.end > last.end)
                last.end = line.end;
            return;
        }
    }
    if (s.moduleCount == MODULES_MAX || NAME_POOL_BYTES - s.nameBytes < nameBytes)
        return;
    Module& module = s.modules[s.moduleCount++];
    module = Module{};
    module.base = line.start;
    module.end = line.end;
    module.device = line.device;
    module.inode = line.inode;
    module.nameOffset = (uint32_t)s.nameBytes;
    module.nameBytes = (uint32_t)nameBytes;
    memcpy(s.names + s.nameBytes, line.path, nameBytes);
    s.nameBytes += nameBytes;
}

void IMapsAddLine(DumpState& s, const char text[], size_t bytes) {
    ErrMapsLine line;
    if (!IErrMapsParseLine(text, bytes, &line))
        return;
    if (s.mapCount < MAPS_MAX && line.end > line.start &&
        (!s.mapCount || line.start >= s.maps[s.mapCount - 1].end))
        s.maps[s.mapCount++] = Mapping{line.start, line.end, line.readable};
    IModuleAdd(s, line);
}

void IMapsLoad(DumpState& s) {
    s.mapCount = 0;
    s.moduleCount = 0;
    s.nameBytes = 0;
    const int file = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    size_t lineBytes = 0;
    for (;;) {
        const ssize_t got = read(file, s.chunk, sizeof(s.chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = s.chunk[i];
            if (c == '\n') {
                IMapsAddLine(s, s.line, lineBytes);
                lineBytes = 0;
            } else if (lineBytes < sizeof(s.line)) {
                // Beyond the buffer only the path's tail is lost.
                s.line[lineBytes++] = c;
            }
        }
    }
    if (lineBytes)
        IMapsAddLine(s, s.line, lineBytes);
    close(file);
}

// ---------------------------------------------------------------------------
// Memory to keep: the stack and windows around referenced addresses

void IStackFind(DumpState& s, uint64_t stackPointer) {
    s.stack = Range{};
    s.stackMapStart = s.stackMapEnd = 0;
    const uint64_t limit = IAddSaturate(stackPointer, STACK_CAP);
    // After a stack overflow the stack pointer lies in the guard page: the
    // stack proper begins at the first readable page above it.
    uint64_t start = ISubSaturate(stackPointer, RED_ZONE);
    while (start < limit && !IMemoryReadable(s.pid, start))
        start = IPageNext(start);
    if (start >= limit)
        return;
    uint64_t top = limit;
    if (const Mapping* mapping = IMapFind(s, start)) {
        s.stackMapStart = mapping->start;
        s.stackMapEnd = mapping->end;
        if (mapping->end < top)
            top = mapping->end;
    }
    uint64_t end = IPageNext(start);
    while (end < top && IMemoryReadable(s.pid, end))
        end = IPageNext(end);
    if (end < top)
        top = end;
    s.stack.start = start;
    s.stack.size = top - start;
}

void IWindowAdd(DumpState& s, uint64_t pointer) {
    if (s.windowCount == WINDOWS_MAX)
        return;
    const Mapping* mapping = IMapFind(s, pointer);
    if (!mapping || !mapping->readable)
        return;
    // The live part of the stack is kept whole; what lies below it is dead.
    if (mapping->start == s.stackMapStart && mapping->end == s.stackMapEnd)
        return;
    const uint64_t page = IPageStart(pointer);
    if (!IMemoryReadable(s.pid, page))
        return;
    uint64_t start = ISubSaturate(pointer, WINDOW_HALF);
    uint64_t end = IAddSaturate(pointer, WINDOW_HALF);
    if (start < mapping->start)
        start = mapping->start;
    if (end > mapping->end)
        end = mapping->end;
    // A window spans at most two pages; either neighbour may be unreadable.
    if (start < page && !IMemoryReadable(s.pid, start))
        start = page;
    if (end > page + PAGE && !IMemoryReadable(s.pid, page + PAGE))
        end = page + PAGE;
    for (size_t i = 0; i < s.windowCount; ++i) {
        const Range& window = s.windows[i];
        if (start >= window.start && end <= window.start + window.size)
            return;
    }
    s.windows[s.windowCount++] = Range{start, end - start, 0};
}

// Sorts the windows by address and joins those that overlap or touch, so that
// no byte appears in the memory list twice.
void IWindowsMerge(DumpState& s) {
    for (size_t i = 1; i < s.windowCount; ++i) {
        const Range window = s.windows[i];
        size_t j = i;
        for (; j > 0 && s.windows[j - 1].start > window.start; --j)
            s.windows[j] = s.windows[j - 1];
        s.windows[j] = window;
    }
    size_t kept = 0;
    for (size_t i = 0; i < s.windowCount; ++i) {
        const Range& window = s.windows[i];
        if (kept) {
            Range& last = s.windows[kept - 1];
            const uint64_t lastEnd = last.start + last.size;
            if (window.start <= lastEnd) {
                const uint64_t end = window.start + window.size;
                if (end > lastEnd)
                    last.size = end - last.start;
                continue;
            }
        }
        s.windows[kept++] = window;
    }
    s.windowCount = kept;
}

// Windows around what the registers and then the stack's words point at: the
// memory a debugger needs to follow the failing code's pointers.
void IWindowsCollect(DumpState& s) {
    static const int REGISTERS[] = {
        REG_RIP, REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP,
        REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15,
    };
    s.windowCount = 0;
    if (!s.mapCount)
        return;
    for (const int index : REGISTERS)
        IWindowAdd(s, IRegister(s.context, index));

    const uint64_t stackPointer = IRegister(s.context, REG_RSP);
    uint64_t at = stackPointer > s.stack.start ? stackPointer : s.stack.start;
    at = IAlign(at, sizeof(uint64_t));
    const uint64_t end = s.stack.start + s.stack.size;
    while (at < end && s.windowCount < WINDOWS_MAX) {
        uint64_t bytes = IPageNext(at) - at;
        if (bytes > end - at)
            bytes = end - at;
        bytes &= ~(uint64_t)(sizeof(uint64_t) - 1);
        if (!bytes)
            break;
        if (IMemoryRead(s.pid, at, s.memory, bytes)) {
            for (uint64_t i = 0; i + sizeof(uint64_t) <= bytes; i += sizeof(uint64_t)) {
                uint64_t word;
                memcpy(&word, s.memory + i, sizeof(word));
                IWindowAdd(s, word);
            }
        }
        at += bytes;
    }
    IWindowsMerge(s);
}

// ---------------------------------------------------------------------------
// Exception

uint32_t IFloatCode(int code) {
    switch (code) {
    case FPE_INTDIV:
        return CODE_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF:
        return CODE_INT_OVERFLOW;
    case FPE_FLTDIV:
        return CODE_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF:
        return CODE_FLT_OVERFLOW;
    case FPE_FLTUND:
        return CODE_FLT_UNDERFLOW;
    case FPE_FLTRES:
        return CODE_FLT_INEXACT;
    case FPE_FLTINV:
        return CODE_FLT_INVALID;
    case FPE_FLTSUB:
        return CODE_ARRAY_BOUNDS;
    default:
        return CODE_INT_DIVIDE_BY_ZERO;
    }
}

void IAccessViolationDescribe(const siginfo_t* signal, const ucontext_t* context, Exception* out) {
    out->windowsCode = CODE_ACCESS_VIOLATION;
    // A signal sent by a process (kill, raise) carries no fault.
    if (signal->si_code <= 0)
        return;
    if (signal->si_code == SI_KERNEL) {
        // A general-protection fault (a non-canonical address) names no
        // address; Windows reports all ones for it.
        out->fault = UINT64_MAX;
        return;
    }
    const greg_t error = context->uc_mcontext.gregs[REG_ERR];
    if (context->uc_mcontext.gregs[REG_TRAPNO] == TRAP_PAGE_FAULT) {
        if (error & PF_INSTRUCTION)
            out->access = ACCESS_EXECUTE;
        else if (error & PF_WRITE)
            out->access = ACCESS_WRITE;
        else
            out->access = ACCESS_READ;
    }
    out->fault = (uint64_t)(uintptr_t)signal->si_addr;
}

void IExceptionDescribe(const siginfo_t* signal, const ucontext_t* context, Exception* out) {
    *out = Exception{};
    out->address = IRegister(context, REG_RIP);
    if (!signal) {
        out->code = MD_EXCEPTION_DUMP_REQUESTED;
        out->windowsCode = CODE_ASSERTION;
        return;
    }
    out->code = (uint32_t)signal->si_signo;
    out->flags = (uint32_t)signal->si_code;
    switch (signal->si_signo) {
    case SIGSEGV:
    case SIGBUS:
        IAccessViolationDescribe(signal, context, out);
        return;
    case SIGTRAP:
        out->windowsCode = CODE_BREAKPOINT;
        return;
    case SIGFPE:
        out->windowsCode = IFloatCode(signal->si_code);
        return;
    case SIGILL:
        out->windowsCode = CODE_ILLEGAL_INSTRUCTION;
        return;
    case SIGABRT:
        out->windowsCode = CODE_FATAL_APP_EXIT;
        return;
    default:
        out->windowsCode = CODE_OTHER_SIGNAL;
        return;
    }
}

// ---------------------------------------------------------------------------
// System information

uint32_t IParseNumber(const char** text) {
    uint32_t value = 0;
    for (; **text >= '0' && **text <= '9'; ++*text)
        value = value * 10 + (uint32_t)(**text - '0');
    return value;
}

// Counts the processors listed as "0-3,8,10-11" in the kernel's online list.
uint32_t IProcessorsCount(DumpState& s) {
    const int file = open("/sys/devices/system/cpu/online", O_RDONLY | O_CLOEXEC);
    ssize_t got = -1;
    if (file >= 0) {
        got = read(file, s.chunk, sizeof(s.chunk) - 1);
        close(file);
    }
    uint32_t count = 0;
    if (got > 0) {
        s.chunk[got] = 0;
        const char* text = s.chunk;
        while (*text >= '0' && *text <= '9') {
            const uint32_t first = IParseNumber(&text);
            uint32_t last = first;
            if (*text == '-') {
                ++text;
                last = IParseNumber(&text);
            }
            if (last >= first)
                count += last - first + 1;
            if (*text != ',')
                break;
            ++text;
        }
    }
    if (!count) {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            count = (uint32_t)CPU_COUNT(&set);
    }
    return count ? count : 1;
}

void ITextAppend(SystemInfo& system, const char text[]) {
    for (; *text && system.textBytes < sizeof(system.text); ++text)
        system.text[system.textBytes++] = *text;
}

void ISystemDescribe(DumpState& s) {
    SystemInfo& system = s.system;
    system = SystemInfo{};
    const uint32_t processors = IProcessorsCount(s);
    system.processors = (uint8_t)(processors > 255 ? 255 : processors);

    unsigned eax, ebx, ecx, edx;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        system.vendor[0] = ebx;
        system.vendor[1] = edx;
        system.vendor[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        system.version = eax;
        system.features = edx;
        uint32_t family = eax >> 8 & 0xF;
        uint32_t model = eax >> 4 & 0xF;
        if (family == 0xF)
            family += eax >> 20 & 0xFF;
        if (family == 0x6 || family >= 0xF)
            model += (eax >> 16 & 0xF) << 4;
        system.level = (uint16_t)family;
        system.revision = (uint16_t)(model << 8 | (eax & 0xF));
    }

    if (uname(&s.uname) == 0) {
        const char* release = s.uname.release;
        system.major = IParseNumber(&release);
        if (*release == '.') {
            ++release;
            system.minor = IParseNumber(&release);
        }
        if (*release == '.') {
            ++release;
            system.build = IParseNumber(&release);
        }
        ITextAppend(system, s.uname.sysname);
        ITextAppend(system, " ");
        ITextAppend(system, s.uname.release);
        ITextAppend(system, " ");
        ITextAppend(system, s.uname.version);
        ITextAppend(system, " ");
        ITextAppend(system, s.uname.machine);
    } else {
        ITextAppend(system, "Linux");
    }
    system.textUnits = (uint32_t)IErrUtf8ToUtf16(system.text, system.textBytes, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Layout: every offset is fixed before the first byte is written.

uint64_t IStringBytes(uint32_t units) {
    // Length field, the text and a terminating zero unit.
    return sizeof(uint32_t) + (uint64_t)units * 2 + 2;
}

bool ILayoutPlan(DumpState& s) {
    Layout& layout = s.layout;
    uint64_t at = MD_HEADER_BYTES;
    layout.directory = (uint32_t)at;
    at += MD_STREAMS * MD_DIRECTORY_ENTRY_BYTES;
    layout.systemInfo = (uint32_t)at;
    at += MD_SYSTEM_INFO_BYTES;
    layout.miscInfo = (uint32_t)at;
    at += MD_MISC_INFO_BYTES;
    layout.exception = (uint32_t)at;
    at += MD_EXCEPTION_BYTES;
    layout.threadList = (uint32_t)at;
    at += sizeof(uint32_t) + MD_THREAD_BYTES;
    layout.moduleList = (uint32_t)at;
    at += sizeof(uint32_t) + (uint64_t)s.moduleCount * MD_MODULE_BYTES;
    layout.memoryList = (uint32_t)at;
    const uint64_t ranges = (s.stack.size ? 1 : 0) + s.windowCount;
    at += sizeof(uint32_t) + ranges * MD_MEMORY_BYTES;

    at = IAlign(at, 16);
    layout.context = (uint32_t)at;
    at += MD_CONTEXT_BYTES;
    at = IAlign(at, 4);
    layout.systemText = (uint32_t)at;
    at += IStringBytes(s.system.textUnits);
    for (size_t i = 0; i < s.moduleCount; ++i) {
        Module& module = s.modules[i];
        module.nameUnits =
            (uint32_t)IErrUtf8ToUtf16(s.names + module.nameOffset, module.nameBytes, nullptr, 0);
        at = IAlign(at, 4);
        module.nameRva = (uint32_t)at;
        at += IStringBytes(module.nameUnits);
    }
    if (s.stack.size) {
        at = IAlign(at, 16);
        s.stack.rva = (uint32_t)at;
        at += s.stack.size;
    }
    for (size_t i = 0; i < s.windowCount; ++i) {
        at = IAlign(at, 16);
        s.windows[i].rva = (uint32_t)at;
        at += s.windows[i].size;
    }
    layout.size = at;
    // Every table is bounded far below this; the check guards the arithmetic.
    return at <= RVA_LIMIT;
}

// ---------------------------------------------------------------------------
// Output: little-endian values through a fixed buffer.

void IWriterFlush(Writer& w) {
    size_t done = 0;
    while (done < w.used && !w.failed) {
        const ssize_t written = write(w.file, w.buffer + done, w.used - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            w.failed = true;
        else
            done += (size_t)written;
    }
    w.used = 0;
}

// Room for the next value in the buffer; a buffer too full for it goes to
// the file first.
uint8_t* IPutRoom(Writer& w, size_t bytes) {
    if (sizeof(w.buffer) - w.used < bytes)
        IWriterFlush(w);
    uint8_t* const room = w.buffer + w.used;
    w.used += bytes;
    w.offset += bytes;
    return room;
}

void IPut8(Writer& w, uint8_t value) {
    *IPutRoom(w, 1) = value;
}

void IPut16(Writer& w, uint16_t value) {
    ByteStoreLe16(IPutRoom(w, 2), value);
}

void IPut32(Writer& w, uint32_t value) {
    ByteStoreLe32(IPutRoom(w, 4), value);
}

void IPut64(Writer& w, uint64_t value) {
    ByteStoreLe64(IPutRoom(w, 8), value);
}

void IPutZeros(Writer& w, uint64_t bytes) {
    for (; bytes; --bytes)
        IPut8(w, 0);
}

void IPutBytes(Writer& w, const uint8_t bytes[], size_t count) {
    for (size_t i = 0; i < count; ++i)
        IPut8(w, bytes[i]);
}

// Pads to an offset planned by the layout; a mismatch means the writer and
// its plan disagree, and the dump is not to be trusted.
void IPutPadTo(Writer& w, uint64_t offset) {
    if (w.offset > offset) {
        w.failed = true;
        return;
    }
    IPutZeros(w, offset - w.offset);
}

void IPutLocation(Writer& w, uint32_t bytes, uint32_t rva) {
    IPut32(w, bytes);
    IPut32(w, rva);
}

void IPutString(DumpState& s, const char text[], size_t bytes, uint32_t units, uint32_t rva) {
    Writer& w = s.writer;
    IPutPadTo(w, rva);
    const size_t converted = IErrUtf8ToUtf16(text, bytes, s.units, sizeof(s.units) / sizeof(s.units[0]));
    if (converted != units) {
        w.failed = true;
        return;
    }
    IPut32(w, units * 2);
    for (size_t i = 0; i < units; ++i)
        IPut16(w, (uint16_t)s.units[i]);
    IPut16(w, 0);
}

void IPutMemory(DumpState& s, const Range& range) {
    Writer& w = s.writer;
    IPutPadTo(w, range.rva);
    uint64_t at = range.start;
    const uint64_t end = range.start + range.size;
    while (at < end) {
        uint64_t bytes = IPageNext(at) - at;
        if (bytes > end - at)
            bytes = end - at;
        // Memory checked while planning may have gone since (another thread
        // unmapped it): its bytes are written as zeros to keep the layout.
        if (IMemoryRead(s.pid, at, s.memory, bytes))
            IPutBytes(w, s.memory, bytes);
        else
            IPutZeros(w, bytes);
        at += bytes;
    }
}

void IPutHeader(DumpState& s) {
    Writer& w = s.writer;
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    IPut32(w, MD_SIGNATURE);
    IPut32(w, MD_VERSION);
    IPut32(w, MD_STREAMS);
    IPut32(w, s.layout.directory);
    IPut32(w, 0); // checksum
    IPut32(w, (uint32_t)now.tv_sec);
    IPut64(w, MD_TYPE_INDIRECT_MEMORY);
}

void IPutDirectory(DumpState& s) {
    Writer& w = s.writer;
    const Layout& layout = s.layout;
    const uint32_t ranges = (s.stack.size ? 1 : 0) + (uint32_t)s.windowCount;
    IPutPadTo(w, layout.directory);
    IPut32(w, MD_STREAM_SYSTEM_INFO);
    IPutLocation(w, MD_SYSTEM_INFO_BYTES, layout.systemInfo);
    IPut32(w, MD_STREAM_MISC_INFO);
    IPutLocation(w, MD_MISC_INFO_BYTES, layout.miscInfo);
    IPut32(w, MD_STREAM_EXCEPTION);
    IPutLocation(w, MD_EXCEPTION_BYTES, layout.exception);
    IPut32(w, MD_STREAM_THREAD_LIST);
    IPutLocation(w, sizeof(uint32_t) + MD_THREAD_BYTES, layout.threadList);
    IPut32(w, MD_STREAM_MODULE_LIST);
    IPutLocation(w, sizeof(uint32_t) + (uint32_t)s.moduleCount * MD_MODULE_BYTES, layout.moduleList);
    IPut32(w, MD_STREAM_MEMORY_LIST);
    IPutLocation(w, sizeof(uint32_t) + ranges * MD_MEMORY_BYTES, layout.memoryList);
}

void IPutSystemInfo(DumpState& s) {
    Writer& w = s.writer;
    const SystemInfo& system = s.system;
    IPutPadTo(w, s.layout.systemInfo);
    IPut16(w, MD_CPU_AMD64);
    IPut16(w, system.level);
    IPut16(w, system.revision);
    IPut8(w, system.processors);
    IPut8(w, 0); // product type: none on this system
    IPut32(w, system.major);
    IPut32(w, system.minor);
    IPut32(w, system.build);
    IPut32(w, MD_PLATFORM_LINUX);
    IPut32(w, s.layout.systemText);
    IPut16(w, 0); // suite mask
    IPut16(w, 0);
    // Processor information in its x86 form (vendor, signature, features),
    // which says more than the feature bits of the other form.
    IPut32(w, system.vendor[0]);
    IPut32(w, system.vendor[1]);
    IPut32(w, system.vendor[2]);
    IPut32(w, system.version);
    IPut32(w, system.features);
    IPut32(w, 0); // extended AMD features: not gathered
}

void IPutMiscInfo(DumpState& s) {
    Writer& w = s.writer;
    IPutPadTo(w, s.layout.miscInfo);
    IPut32(w, MD_MISC_INFO_BYTES);
    IPut32(w, MD_MISC_PROCESS_ID);
    IPut32(w, (uint32_t)s.pid);
    IPutZeros(w, 3 * sizeof(uint32_t)); // process times: not gathered
}

void IPutException(DumpState& s) {
    Writer& w = s.writer;
    const Exception& exception = s.exception;
    IPutPadTo(w, s.layout.exception);
    IPut32(w, (uint32_t)s.thread);
    IPut32(w, 0); // alignment
    IPut32(w, exception.code);
    IPut32(w, exception.flags);
    IPut64(w, 0); // no chained record
    IPut64(w, exception.address);
    IPut32(w, EXCEPTION_PARAMETERS);
    IPut32(w, 0); // alignment
    IPut64(w, exception.access);
    IPut64(w, exception.fault);
    IPut64(w, exception.windowsCode);
    IPutZeros(w, (MD_EXCEPTION_PARAMETERS - EXCEPTION_PARAMETERS) * sizeof(uint64_t));
    IPutLocation(w, MD_CONTEXT_BYTES, s.layout.context);
}

void IPutThreadList(DumpState& s) {
    Writer& w = s.writer;
    IPutPadTo(w, s.layout.threadList);
    IPut32(w, 1);
    IPut32(w, (uint32_t)s.thread);
    IPut32(w, 0); // suspend count
    IPut32(w, 0); // priority class
    IPut32(w, 0); // priority
    IPut64(w, 0); // thread environment block: none on this system
    if (s.stack.size) {
        IPut64(w, s.stack.start);
        IPutLocation(w, (uint32_t)s.stack.size, s.stack.rva);
    } else {
        IPut64(w, IRegister(s.context, REG_RSP));
        IPutLocation(w, 0, 0);
    }
    IPutLocation(w, MD_CONTEXT_BYTES, s.layout.context);
}

void IPutModuleList(DumpState& s) {
    Writer& w = s.writer;
    IPutPadTo(w, s.layout.moduleList);
    IPut32(w, (uint32_t)s.moduleCount);
    for (size_t i = 0; i < s.moduleCount; ++i) {
        const Module& module = s.modules[i];
        const uint64_t size = module.end - module.base;
        IPut64(w, module.base);
        IPut32(w, size > UINT32_MAX ? UINT32_MAX : (uint32_t)size);
        IPut32(w, 0); // checksum
        IPut32(w, 0); // time stamp
        IPut32(w, module.nameRva);
        // Fixed file information: signature and structure version, no version numbers.
        IPut32(w, MD_FIXED_FILE_INFO_SIGNATURE);
        IPut32(w, MD_FIXED_FILE_INFO_VERSION);
        IPutZeros(w, 11 * sizeof(uint32_t));
        IPutLocation(w, 0, 0); // debug record
        IPutLocation(w, 0, 0); // miscellaneous record
        IPut64(w, 0);
        IPut64(w, 0);
    }
}

void IPutMemoryDescriptor(Writer& w, const Range& range) {
    IPut64(w, range.start);
    IPutLocation(w, (uint32_t)range.size, range.rva);
}

void IPutMemoryList(DumpState& s) {
    Writer& w = s.writer;
    IPutPadTo(w, s.layout.memoryList);
    IPut32(w, (s.stack.size ? 1 : 0) + (uint32_t)s.windowCount);
    if (s.stack.size)
        IPutMemoryDescriptor(w, s.stack);
    for (size_t i = 0; i < s.windowCount; ++i)
        IPutMemoryDescriptor(w, s.windows[i]);
}

// The processor's floating-point state in its FXSAVE image, field by field.
void IPutFloatSave(Writer& w, const _libc_fpstate& fp) {
    IPut16(w, fp.cwd);
    IPut16(w, fp.swd);
    IPut8(w, (uint8_t)fp.ftw); // the abridged tag byte
    IPut8(w, 0);
    IPut16(w, fp.fop);
    IPut64(w, fp.rip);
    IPut64(w, fp.rdp);
    IPut32(w, fp.mxcsr);
    IPut32(w, fp.mxcr_mask);
    for (const _libc_fpxreg& reg : fp._st) {
        for (const unsigned short part : reg.significand)
            IPut16(w, part);
        IPut16(w, reg.exponent);
        IPutZeros(w, 6);
    }
    for (const _libc_xmmreg& reg : fp._xmm) {
        for (const uint32_t part : reg.element)
            IPut32(w, part);
    }
    IPutZeros(w, 96);
}

uint16_t ILiveSegment(int which) {
    uint16_t value = 0;
    switch (which) {
    case 0:
        asm("mov %%cs, %0" : "=r"(value));
        break;
    case 1:
        asm("mov %%ds, %0" : "=r"(value));
        break;
    case 2:
        asm("mov %%es, %0" : "=r"(value));
        break;
    case 3:
        asm("mov %%fs, %0" : "=r"(value));
        break;
    case 4:
        asm("mov %%gs, %0" : "=r"(value));
        break;
    default:
        asm("mov %%ss, %0" : "=r"(value));
        break;
    }
    return value;
}

void IPutContext(DumpState& s) {
    Writer& w = s.writer;
    const ucontext_t* context = s.context;
    const greg_t* regs = context->uc_mcontext.gregs;

    // The floating-point image is the kernel's FXSAVE area in a signal
    // frame; getcontext stores only the control words, in another layout,
    // so an assertion's context carries no floating-point state.
    _libc_fpstate fp = {};
    bool haveFloat = false;
    if (context->uc_mcontext.fpregs)
        haveFloat = IMemoryRead(s.pid, (uint64_t)(uintptr_t)context->uc_mcontext.fpregs, &fp, sizeof(fp));
    const bool fullFloat = haveFloat && s.signal;

    // Selectors: a signal frame holds cs, gs, fs and (on current kernels) ss;
    // ds and es are the same for every thread of a process and read live.
    uint16_t cs = ILiveSegment(0), ds = ILiveSegment(1), es = ILiveSegment(2);
    uint16_t fs = ILiveSegment(3), gs = ILiveSegment(4), ss = ILiveSegment(5);
    if (s.signal) {
        const uint64_t selectors = (uint64_t)regs[REG_CSGSFS];
        cs = (uint16_t)selectors;
        gs = (uint16_t)(selectors >> 16);
        fs = (uint16_t)(selectors >> 32);
        if (selectors >> 48)
            ss = (uint16_t)(selectors >> 48);
    }

    uint32_t flags = MD_CONTEXT_CONTROL | MD_CONTEXT_INTEGER | MD_CONTEXT_SEGMENTS;
    if (fullFloat)
        flags |= MD_CONTEXT_FLOATING_POINT;

    IPutPadTo(w, s.layout.context);
    IPutZeros(w, 6 * sizeof(uint64_t)); // parameter home slots
    IPut32(w, flags);
    IPut32(w, haveFloat ? fp.mxcsr : 0);
    IPut16(w, cs);
    IPut16(w, ds);
    IPut16(w, es);
    IPut16(w, fs);
    IPut16(w, gs);
    IPut16(w, ss);
    IPut32(w, (uint32_t)regs[REG_EFL]);
    IPutZeros(w, 6 * sizeof(uint64_t)); // debug registers: not available
    static const int INTEGERS[] = {
        REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI, REG_R8,
        REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP,
    };
    for (const int index : INTEGERS)
        IPut64(w, (uint64_t)regs[index]);
    if (fullFloat)
        IPutFloatSave(w, fp);
    else
        IPutZeros(w, 512);
    IPutZeros(w, 26 * 16);              // vector registers
    IPutZeros(w, 6 * sizeof(uint64_t)); // vector and debug control, branch records
}

bool IDumpWrite(DumpState& s, int file) {
    IMapsLoad(s);
    IStackFind(s, IRegister(s.context, REG_RSP));
    IWindowsCollect(s);
    IExceptionDescribe(s.signal, s.context, &s.exception);
    ISystemDescribe(s);
    if (!ILayoutPlan(s))
        return false;

    // Offsets count from the start of the file; a pipe starts there anyway.
    if (lseek(file, 0, SEEK_SET) < 0 && errno != ESPIPE)
        return false;
    Writer& w = s.writer;
    w.file = file;
    w.offset = 0;
    w.used = 0;
    w.failed = false;

    IPutHeader(s);
    IPutDirectory(s);
    IPutSystemInfo(s);
    IPutMiscInfo(s);
    IPutException(s);
    IPutThreadList(s);
    IPutModuleList(s);
    IPutMemoryList(s);
    IPutContext(s);
    IPutString(s, s.system.text, s.system.textBytes, s.system.textUnits, s.layout.systemText);
    for (size_t i = 0; i < s.moduleCount; ++i) {
        const Module& module = s.modules[i];
        IPutString(s, s.names + module.nameOffset, module.nameBytes, module.nameUnits, module.nameRva);
    }
    if (s.stack.size)
        IPutMemory(s, s.stack);
    for (size_t i = 0; i < s.windowCount; ++i)
        IPutMemory(s, s.windows[i]);
    IWriterFlush(w);
    return !w.failed && w.offset == s.layout.size;
}

} // namespace

bool IErrMapsParseLine(const char line[], size_t bytes, ErrMapsLine* out) {
    *out = ErrMapsLine{};
    size_t at = 0;
    uint64_t major = 0;
    uint64_t minor = 0;
    if (!IParseHex(line, bytes, &at, 16, &out->start) || !IParseChar(line, bytes, &at, '-') ||
        !IParseHex(line, bytes, &at, 16, &out->end) || !IParseChar(line, bytes, &at, ' '))
        return false;
    if (bytes - at < 5 || line[at + 4] != ' ')
        return false;
    out->readable = line[at] == 'r';
    at += 5;
    if (!IParseHex(line, bytes, &at, 16, &out->offset) || !IParseChar(line, bytes, &at, ' ') ||
        !IParseHex(line, bytes, &at, 8, &major) || !IParseChar(line, bytes, &at, ':') ||
        !IParseHex(line, bytes, &at, 8, &minor) || !IParseChar(line, bytes, &at, ' ') ||
        !IParseDecimal(line, bytes, &at, &out->inode))
        return false;
    if (at < bytes && line[at] != ' ')
        return false;
    if (out->end < out->start)
        return false;
    out->device = major << 32 | minor;
    while (at < bytes && line[at] == ' ')
        ++at;
    out->path = line + at;
    out->pathBytes = bytes - at;
    return true;
}

size_t IErrUtf8ToUtf16(const char text[], size_t bytes, char16_t out[], size_t capacity) {
    size_t units = 0;
    auto emit = [&](uint32_t unit) {
        if (units < capacity)
            out[units] = (char16_t)unit;
        ++units;
    };
    size_t at = 0;
    while (at < bytes) {
        const uint8_t lead = (uint8_t)text[at];
        uint32_t point;
        size_t follow;
        uint32_t lowest;
        if (lead < 0x80) {
            emit(lead);
            ++at;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            point = lead & 0x1F;
            follow = 1;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            point = lead & 0x0F;
            follow = 2;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            point = lead & 0x07;
            follow = 3;
            lowest = 0x10000;
        } else {
            emit(0xFFFD);
            ++at;
            continue;
        }
        size_t taken = 1;
        while (taken <= follow && at + taken < bytes && ((uint8_t)text[at + taken] & 0xC0) == 0x80) {
            point = point << 6 | ((uint8_t)text[at + taken] & 0x3F);
            ++taken;
        }
        at += taken;
        // A cut sequence, an overlong form, a surrogate or a point beyond
        // the last plane: one replacement for the bytes taken.
        if (taken <= follow || point < lowest || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
            emit(0xFFFD);
            continue;
        }
        if (point >= 0x10000) {
            point -= 0x10000;
            emit(0xD800 | point >> 10);
            emit(0xDC00 | (point & 0x3FF));
        } else {
            emit(point);
        }
    }
    return units;
}

bool IErrMinidumpWrite(int file, const siginfo_t* signal, const ucontext_t* context, pid_t crashThread) {
    if (file < 0)
        return false;
    // One dump at a time: a second failing thread, or a fault inside the
    // writer itself, gets no dump rather than a torn one.
    if (s_busy.test_and_set(std::memory_order_acquire))
        return false;
    const int savedErrno = errno;
    DumpState& s = s_dump;
    s.pid = getpid();
    s.thread = crashThread > 0 ? crashThread : (pid_t)syscall(SYS_gettid);
    s.signal = signal;
    if (!context) {
        // getcontext leaves the scratch registers alone: start from zeros.
        memset(&s.ownContext, 0, sizeof(s.ownContext));
        getcontext(&s.ownContext);
        context = &s.ownContext;
    }
    s.context = context;
    const bool written = IDumpWrite(s, file);
    errno = savedErrno;
    s_busy.clear(std::memory_order_release);
    return written;
}
