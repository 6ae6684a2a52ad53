// The fatal reporter's interface for the platform layer and the event system.
//
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT; SIGTRAP is stepped
// over) are caught on a per-thread alternate stack and turned into a crash
// report: appended to "Quillbex.log" in the base folder, shown through the
// crash dialog hook, written as "Crash.dmp", then the process ends with exit
// code 1. The same machinery writes the deadlock check of the thread
// watchdog, which leaves the program running.
//
// The handlers and the first thread's alternate stack are installed by a
// start-up initialiser; every other thread calls ErrThreadInit first thing
// and ErrThreadShutdown last.
#pragma once

#include <cstddef>
#include <cstdint>

// Exception codes of the report, one per kind of fault.
enum : uint32_t {
    ERR_CODE_BREAKPOINT = 0x80000003,
    ERR_CODE_ACCESS_VIOLATION = 0xC0000005,
    ERR_CODE_ILLEGAL_INSTRUCTION = 0xC000001D,
    ERR_CODE_INTEGER_DIVIDE = 0xC0000094,
    ERR_CODE_STACK_OVERFLOW = 0xC00000FD,
    ERR_CODE_FATAL_APP_EXIT = 0x40000015, // abort()
};

// What a signal handler received, the counterpart of exception pointers. The
// record is a siginfo_t and the context a ucontext_t; they stay untyped here so
// that modules above the platform layer need no system header.
struct ErrExceptionPointers {
    uint32_t code; // ERR_CODE_... (or another system code), the signal number where none fits
    int signal;
    void* record;  // siginfo_t*
    void* context; // ucontext_t*
};

// Fills the exception pointers of a signal (code from the signal, the fault
// address and the guard area below the thread's stack).
void ErrExceptionFromSignal(ErrExceptionPointers* pointers, int signal, void* record, void* context);

// Builds the exception report and answers the verdict: -1 to continue
// execution (a breakpoint, stepped over without a report), 1 when the report
// was written and the process must end.
int ErrReportException(const ErrExceptionPointers* pointers);

// The process's handler of fatal signals: the exception report and its
// verdict.
int ErrTopLevelFilter(const ErrExceptionPointers* pointers);

// For the event system's own filter: 1 (report it) for every code but a
// breakpoint; for a breakpoint, 1 when it is a compiled break routine (int3
// followed by ret or another int3), else -1 (continue past it).
int ErrBreakpointFilter(const ErrExceptionPointers* pointers);

// The exception guard of one call, the counterpart of a structured
// exception handler: while proc(param) runs, a fatal signal on the calling
// thread is shown to filter(pointers, filterParam) instead of the process's
// handler. The filter writes whatever it must (ErrTopLevelFilter makes the
// report) and answers the verdict: -1 continues execution, anything else ends
// the process with exit code 1. A fault inside the filter itself goes to the
// process's handler. Guards nest; the innermost one sees the signal.
using ErrGuardFilterProc = int (*)(const ErrExceptionPointers* pointers, void* filterParam);
void ErrExceptionGuard(void (*proc)(void* param), void* param, ErrGuardFilterProc filter, void* filterParam);

// After a stack overflow was handled: true when the guard below the stack is
// in place again; false for any other code.
bool OsResetStackGuard(uint32_t code);

// ---------------------------------------------------------------------------
// Threads

// Adds a titled section that every later crash report carries.
void ErrReportSection(const char title[], const char text[]);

// Gives the calling thread its alternate signal stack and records its stack
// bounds. Every thread but the first (which start-up serves) calls it first.
void ErrThreadInit();
// Releases what ErrThreadInit gave the calling thread; its last call.
void ErrThreadShutdown();

constexpr unsigned ERR_THREAD_NAME_CHARS = 16;

// What the deadlock check needs of a registered thread; the thread layer's
// registry owns these records.
struct ErrThreadInfo {
    int32_t tid;                          // kernel thread id (gettid)
    char16_t name[ERR_THREAD_NAME_CHARS]; // display name, terminated
};

// Writes the deadlock check of the given threads, in the given order, into
// the log file and returns; the threads run on afterwards.
void ErrReportDeadlock(const ErrThreadInfo* const threads[], unsigned count);

// ---------------------------------------------------------------------------
// Crash dialog, system description and log seams

constexpr unsigned ERR_DIALOG_TEXTS = 10;
constexpr unsigned ERR_REPLY_ADDRESS_BYTES = 128;

// Replaces dialog text index (ignored from ERR_DIALOG_TEXTS on); the text
// must outlive the program.
void ErrSetDialogText(unsigned index, const char text[]);
const char* ErrGetDialogText(unsigned index);
// The reply address that the report mail carries (narrowed to UTF-8, cut to
// 127 bytes at a whole character).
void ErrSetReplyAddress(const char16_t address[]);
const char* ErrGetReplyAddress();

// The crash dialog, shown by the write step after the log file: program file
// name, kind ("Assertion", "Exception"), source file and line, the report
// buffer's size and text (writable: the mail keeps its record at its end).
// Returns when the user closed it. Runs inside the fatal signal handler.
using ErrDialogProc = void (*)(const char programFile[], const char kind[], const char sourceFile[], int line,
                               size_t reportBytes, char reportText[]);
void ErrSetDialogProc(ErrDialogProc proc);

// The System section of every report. Filled at start-up from what the
// system gives directly; the system-information module replaces it.
struct ErrSystemInfo {
    char computerName[64]; // "*unknown*" when the system gives none
    char ipAddresses[256]; // dotted IPv4 addresses separated by single spaces
    uint32_t processors;
    char vendor[13]; // processor vendor text
    uint32_t family; // bits 8-11, 4-7 and 0-3 of the processor signature
    uint32_t model;
    uint32_t stepping;
    uint32_t osMajor;
    uint32_t osMinor;
    uint32_t bits; // 32 or 64
};
void ErrSetSystemInfo(const ErrSystemInfo& info);
void ErrGetSystemInfo(ErrSystemInfo* info);

// The Error Logs section reads the log module's queue back through a reader,
// LogQueueVisit unless a test puts its own in place: it calls visit for every
// kept message, oldest first.
// It runs inside a fatal signal handler, so it must neither allocate nor wait
// for a lock that the failing thread may hold.
using ErrLogVisitProc = void (*)(void* param, unsigned severity, const char16_t text[]);
using ErrLogReadProc = void (*)(ErrLogVisitProc visit, void* param);
void ErrSetLogReader(ErrLogReadProc reader);

// Appends text to the program's log file, "Quillbex.log" in the base folder,
// as the reports append theirs: never through a link, only to a regular file
// of this user, private to the user (0600). False when it could not be
// written. Async-signal-safe.
bool ErrLogFileAppend(const char text[], size_t bytes);

// ---------------------------------------------------------------------------
// Crash dialog and report mail
//
// The dialog runs in a process of its own: the crashed process starts a copy
// of the program with ERR_CRASH_DIALOG_ARGUMENT, hands it the report through
// a socket pair and waits for it. Without a display it answers "don't send".
// The report mail goes out only when mailing is turned on in the settings and
// the user asked for it in the dialog.

constexpr char ERR_CRASH_DIALOG_ARGUMENT[] = "--ks-crash-dialog";

// Called first thing by main. With ERR_CRASH_DIALOG_ARGUMENT it reads the
// report, runs the dialog and ends the process; otherwise it arranges that
// fatal reports show the dialog through a copy of this program, and returns.
void ErrCrashDialogMain(int argc, char** argv);

// Shows the dialog (in the dialog's process): answers 1 when the user asked
// to send the report, 0 otherwise; a send and the message about its outcome
// have happened by then.
int ErrCrashDialog(const char programFile[], const char kind[], const char sourceFile[], int line,
                   size_t reportBytes, const char reportText[]);

constexpr unsigned ERR_MAIL_TEXT_BYTES = 128;
// The whole exchange, from the lookup of the server to its last reply.
constexpr uint32_t ERR_MAIL_DEADLINE_MS = 60000;

// Where and whether reports are mailed. The stored settings are the values
// "MailEnabled" (a number), "MailServer", "MailSender", "MailRecipients" and
// "MailHeloDomain" under the current user's key ERR_MAIL_SETTINGS_KEY; what
// is missing takes the built-in default, and mailing is off by default.
struct ErrMailSettings {
    bool enabled;
    char server[ERR_MAIL_TEXT_BYTES];     // "host" or "host:port" (25 without)
    char sender[ERR_MAIL_TEXT_BYTES];     // the report's sender address
    char recipients[ERR_MAIL_TEXT_BYTES]; // addresses separated by ';'
    char heloDomain[ERR_MAIL_TEXT_BYTES]; // the domain this client names itself with
};
extern const char16_t ERR_MAIL_SETTINGS_KEY[];
void ErrMailGetSettings(ErrMailSettings* settings);

struct ErrMailRequest {
    const char* programFile;
    const char* kind;
    const char* sourceFile;
    int line;
    const char* report; // the report text, reportBytes long (or up to a zero byte)
    size_t reportBytes;
    const char* notes;        // the user's notes (UTF-8); null or empty for none
    const char* replyAddress; // null or empty: the sender's
    bool includeReplyAddress;
};

enum ErrMailResult : int {
    ERR_MAIL_SENT = 0,
    ERR_MAIL_NOT_SENT = 1,
};

enum ErrMailFailure : uint32_t {
    ERR_MAIL_FAILURE_NONE,
    ERR_MAIL_FAILURE_DISABLED, // mailing is off
    ERR_MAIL_FAILURE_SETTINGS, // a server or address that cannot be used
    ERR_MAIL_FAILURE_LOOKUP,   // the server's name gave no address
    ERR_MAIL_FAILURE_CONNECT,  // no address took the connection
    ERR_MAIL_FAILURE_REPLY,    // the server refused a step or answered nonsense
    ERR_MAIL_FAILURE_CLOSED,   // the connection ended before the mail was taken
    ERR_MAIL_FAILURE_DEADLINE, // ERR_MAIL_DEADLINE_MS passed
    ERR_MAIL_FAILURES,
};

struct ErrMailOutcome {
    ErrMailFailure failure;
    unsigned reply; // the server's reply code behind ERR_MAIL_FAILURE_REPLY
};

// Mails the report over SMTP and waits for the outcome, at most
// ERR_MAIL_DEADLINE_MS; outcome may be null. Neither the addresses nor the
// text are logged.
ErrMailResult ErrMailSend(const ErrMailRequest& request, ErrMailOutcome* outcome);
