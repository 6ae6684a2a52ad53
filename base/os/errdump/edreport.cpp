// The report text: its buffer, its sections and the log file.

#include "base/os/errdump/edint.h"

#include "base/os/errdump/edminidumpint.h"
#include "base/os/osutfint.h"
#include "base/os/process.h"
#include "base/os/processint.h"
#include "base/rtl/core/log.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char LOG_FILE_NAME[] = "Quillbex.log";
constexpr const char DUMP_FILE_NAME[] = "Crash.dmp";

// The program's name, id and build as the reports have always named them.
constexpr const char APP_NAME[] = "Ks.exe";
constexpr unsigned PROGRAM_ID = 1;
constexpr unsigned PROGRAM_BUILD = 37348;

// One fatal report runs at a time (the reporter's gate sees to it); this
// reserve serves it when the page allocator has nothing left.
ErrReportBuffer s_reserve;
std::atomic<int> s_reserveInUse{0};

size_t IMappingBytes() {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pageBytes = page > 0 ? (size_t)page : 4096;
    return (sizeof(ErrReportBuffer) + pageBytes - 1) / pageBytes * pageBytes;
}

void IReplaceBareLineFeeds(char text[], size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            text[i] = ' ';
    }
}

// ---------------------------------------------------------------------------
// Error Logs

constexpr unsigned LOG_RECENT_TEXTS = 4;
constexpr size_t LOG_TEXT_BYTES = 1024 * 3 + 1;

struct LogVisit {
    ErrReportBuffer* report;
    char recent[LOG_RECENT_TEXTS][LOG_TEXT_BYTES];
    unsigned next;
};

// Only the holder of the fatal gate writes Error Logs.
LogVisit s_logVisit;

std::atomic<ErrLogReadProc> s_logReader{LogQueueVisit};

void IVisitLogMessage(void* param, unsigned severity, const char16_t text[]) {
    LogVisit* const visit = static_cast<LogVisit*>(param);
    char utf8[LOG_TEXT_BYTES];
    IOsUtf16ToUtf8(utf8, sizeof(utf8), text);
    // A message repeated in a row, or among the last few, is printed once.
    for (const char* recent : visit->recent) {
        if (!strcmp(recent, utf8))
            return;
    }
    memcpy(visit->recent[visit->next], utf8, strlen(utf8) + 1);
    visit->next = (visit->next + 1) % LOG_RECENT_TEXTS;
    IErrReportPrintf(visit->report, "(%u) %s\r\n", severity, utf8);
}

void IReadLog(void* param) {
    const ErrLogReadProc reader = s_logReader.load();
    if (reader)
        reader(IVisitLogMessage, param);
}

} // namespace

ErrReportBuffer* IErrReportAlloc(bool fatal) {
    ErrReportBuffer* report = nullptr;
    void* mapping =
        mmap(nullptr, IMappingBytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) {
        report = static_cast<ErrReportBuffer*>(mapping);
    } else if (fatal && !s_reserveInUse.exchange(1)) {
        report = &s_reserve;
    } else {
        return nullptr;
    }
    report->length = 0;
    report->text[0] = 0;
    return report;
}

void IErrReportFree(ErrReportBuffer* report) {
    if (!report)
        return;
    if (report == &s_reserve) {
        s_reserveInUse.store(0);
        return;
    }
    munmap(report, IMappingBytes());
}

void IErrReportPrintf(ErrReportBuffer* report, const char format[], ...) {
    char* const start = report->text + report->length;
    const size_t freeBytes = ERR_REPORT_TEXT_BYTES - report->length;
    va_list args;
    va_start(args, format);
    const size_t length = IErrFormatV(start, freeBytes + 1, format, args);
    va_end(args);
    IReplaceBareLineFeeds(start, length);
    report->length += (uint32_t)length;
}

void IErrReportAppend(ErrReportBuffer* report, const char text[], size_t bytes) {
    const size_t freeBytes = ERR_REPORT_TEXT_BYTES - report->length;
    if (bytes > freeBytes)
        bytes = freeBytes;
    if (!IErrMemRead(report->text + report->length, (uintptr_t)text, bytes))
        bytes = 0;
    // The log file takes the text up to its first zero byte.
    const void* zero = memchr(report->text + report->length, 0, bytes);
    if (zero)
        bytes = (size_t)(static_cast<const char*>(zero) - (report->text + report->length));
    report->length += (uint32_t)bytes;
    report->text[report->length] = 0;
}

void IErrReportAppendPrintable(ErrReportBuffer* report, const uint8_t bytes[], size_t count) {
    if (report->length + count >= ERR_REPORT_TEXT_BYTES)
        return;
    char* const dst = report->text + report->length;
    for (size_t i = 0; i < count; ++i)
        dst[i] = (bytes[i] < 32 || bytes[i] > 126) ? '.' : (char)bytes[i];
    report->length += (uint32_t)count;
    report->text[report->length] = 0;
}

void IErrReportHeading(ErrReportBuffer* report, const char title[]) {
    IErrReportPrintf(report, "*--> %s <--*\r\n", title);
}

void IErrReportApp(ErrReportBuffer* report) {
    int month, day, year, hour, minute, second;
    IErrLocalTime(&month, &day, &year, &hour, &minute, &second);
    IErrReportPrintf(report,
                     "App: %s\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\n"
                     "When: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
                     APP_NAME, reinterpret_cast<void*>(IErrProgramBase()), PROGRAM_ID, PROGRAM_BUILD, month,
                     day, year, hour, minute, second, OsGetAppFlags() ? 1u : 0u);
}

void IErrReportSystem(ErrReportBuffer* report) {
    ErrSystemInfo info;
    ErrGetSystemInfo(&info);
    IErrReportHeading(report, "System");
    IErrReportPrintf(
        report,
        "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
        info.computerName, info.ipAddresses, info.processors, 12, info.vendor, (int)info.family,
        (int)info.model, (int)info.stepping, (int)info.osMajor, (int)info.osMinor,
        info.bits == 64 ? "64" : "32");
}

void IErrReportThread(ErrReportBuffer* report, const char name[], pid_t tid, const greg_t regs[]) {
    auto reg = [regs](int index) { return (unsigned long)regs[index]; };
    // The segment word holds cs, gs, fs and ss from the low end; a 64-bit
    // context keeps no ds or es, which are always null there.
    const unsigned long segments = reg(REG_CSGSFS);
    IErrReportPrintf(report, "*--> %sThread %#x <--*\r\n", name, (unsigned)tid);
    IErrReportPrintf(report, "rax=%016lx rbx=%016lx rcx=%016lx rdx=%016lx rsi=%016lx rdi=%016lx\r\n",
                     reg(REG_RAX), reg(REG_RBX), reg(REG_RCX), reg(REG_RDX), reg(REG_RSI), reg(REG_RDI));
    IErrReportPrintf(report, "rip=%016lx rsp=%016lx rbp=%016lx\r\n", reg(REG_RIP), reg(REG_RSP),
                     reg(REG_RBP));
    IErrReportPrintf(
        report, "r8=%016lx r9=%016lx r10=%016lx r11=%016lx r12=%016lx r13=%016lx r14=%016lx r15=%016lx\r\n",
        reg(REG_R8), reg(REG_R9), reg(REG_R10), reg(REG_R11), reg(REG_R12), reg(REG_R13), reg(REG_R14),
        reg(REG_R15));
    IErrReportPrintf(report, "cs=%04lx ss=%04lx fs=%04lx gs=%04lx efl=%08lx\r\n\r\n", segments & 0xFFFF,
                     (segments >> 48) & 0xFFFF, (segments >> 32) & 0xFFFF, (segments >> 16) & 0xFFFF,
                     reg(REG_EFL));
    IErrReportPrintf(report, "\r\n");
}

// A program counter in the thread's stack runs bytes written there, which
// are stack memory: they stay in the dump. The rows reach from 32 bytes
// below the program counter to 64 above it.
bool IErrCodeRowsTouchStack(uintptr_t pc) {
    ErrStackBounds bounds;
    if (!IErrThreadStackBounds(&bounds))
        return false;
    const uintptr_t bottom = bounds.low > bounds.guard ? bounds.low - bounds.guard : 0;
    return pc + 64 > bottom && pc - 32 < bounds.high;
}

void IErrReportCode(ErrReportBuffer* report, uintptr_t pc) {
    IErrReportHeading(report, "Code");
    if (pc >= 32 && IErrCodeRowsTouchStack(pc)) {
        IErrReportPrintf(report, "The program counter lies in the stack: its bytes are in %s only\r\n\r\n",
                         DUMP_FILE_NAME);
        return;
    }
    const uintptr_t start = pc - 32;
    for (uintptr_t row = 0; row < 6; ++row) {
        const uintptr_t address = start + row * 16;
        uint8_t b[16];
        if (pc < 32 || !IErrMemRead(b, address, sizeof(b)))
            continue;
        IErrReportPrintf(report, "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                         reinterpret_cast<void*>(address), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
                         b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        IErrReportAppendPrintable(report, b, sizeof(b));
        IErrReportPrintf(report, "\r\n");
    }
    IErrReportPrintf(report, "\r\n");
}

// Stack memory may hold anything the program had in hand (a password being
// typed, a session key): it goes to the private dump only, never into this
// text, which is appended to the log, shown and may be mailed. The trace
// therefore names frames by their addresses without the words they hold.
void IErrReportTrace(ErrReportBuffer* report, const ErrFrame frames[], unsigned count) {
    IErrReportHeading(report, "Trace");
    for (unsigned i = 0; i < count; ++i) {
        const uintptr_t returnAddress = i + 1 < count ? frames[i + 1].pc : 0;
        IErrReportPrintf(report, "Pc:%016lx Fr:%016lx Rt:%016lx \r\n", (unsigned long)frames[i].pc,
                         (unsigned long)frames[i].frame, (unsigned long)returnAddress);
    }
    IErrReportPrintf(report, "\r\n");
}

void IErrReportStack(ErrReportBuffer* report, uintptr_t sp) {
    IErrReportHeading(report, "Stack");
    IErrReportPrintf(report, "Stack at %p: its memory is in %s only\r\n\r\n", reinterpret_cast<void*>(sp),
                     DUMP_FILE_NAME);
}

void IErrReportErrorLogs(ErrReportBuffer* report) {
    IErrReportHeading(report, "Error Logs");
    memset(&s_logVisit, 0, sizeof(s_logVisit));
    s_logVisit.report = report;
    // A reader that faults ends the section where it stopped.
    IErrGuardRun(IReadLog, &s_logVisit);
    IErrReportPrintf(report, "\r\n");
}

bool IErrReportAppendToLog(const ErrReportBuffer* report) {
    const void* zero = memchr(report->text, 0, report->length);
    const size_t bytes = zero ? (size_t)(static_cast<const char*>(zero) - report->text) : report->length;
    return ErrLogFileAppend(report->text, bytes);
}

bool ErrLogFileAppend(const char text[], size_t bytes) {
    const int file = IOsOpenBaseDirFile(LOG_FILE_NAME, O_APPEND);
    if (file < 0)
        return false;
    const bool written = IErrWriteAll(file, text, bytes);
    return !close(file) && written;
}

void ErrSetLogReader(ErrLogReadProc reader) {
    s_logReader.store(reader);
}

bool IErrReportWriteDump(const siginfo_t* signal, const ucontext_t* context) {
    char path[ERR_PATH_BYTES];
    if (!IOsGetBaseDirUtf8(path, sizeof(path)))
        return false;
    const size_t folderLength = strlen(path);
    if (folderLength + sizeof(DUMP_FILE_NAME) > sizeof(path))
        return false;
    memcpy(path + folderLength, DUMP_FILE_NAME, sizeof(DUMP_FILE_NAME));
    // Created anew each time and private to the user, as it holds the
    // program's memory; after the unlink, O_EXCL also refuses whatever link
    // another process may have put in its place meanwhile.
    unlink(path);
    const int file = IOsOpenBaseDirFile(DUMP_FILE_NAME, O_EXCL);
    if (file < 0)
        return false;
    const bool written = IErrMinidumpWrite(file, signal, context, IErrGetTid());
    close(file);
    return written;
}
