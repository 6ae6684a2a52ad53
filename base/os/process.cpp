// Process settings and the base folder.

#include "base/os/process.h"
#include "base/os/processint.h"

#include "base/os/err.h"
#include "base/os/mem.h"
#include "base/os/osutfint.h"
#include "base/os/path.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Command line

char16_t* s_commandLine;

bool IOsArgNeedsQuotes (const char arg[]) {
    if (!*arg)
        return true;
    // The command-line parser splits tokens at these.
    return strpbrk(arg, " \t\r\n\x1A") != nullptr;
}

// Builds the UTF-16 line from UTF-8 arguments: one space between arguments,
// quotes around those the parser would otherwise split.
char16_t* IOsCommandLineBuild (int argc, const char* const argv[]) {
    size_t units = 1;
    for (int i = 0; i < argc; ++i)
        units += strlen(argv[i]) + 3; // each UTF-8 byte gives at most one unit
    char16_t* line = static_cast<char16_t*>(MEM_ALLOC(units * sizeof(char16_t)));
    size_t length = 0;
    for (int i = 0; i < argc; ++i) {
        if (i)
            line[length++] = u' ';
        const bool quoted = IOsArgNeedsQuotes(argv[i]);
        if (quoted)
            line[length++] = u'"';
        length += IOsUtf8ToUtf16(line + length, units - length, argv[i]);
        if (quoted)
            line[length++] = u'"';
    }
    line[length] = 0;
    return line;
}

void IOsCommandLineReplace (char16_t* line) {
    char16_t* const old = s_commandLine;
    s_commandLine = line;
    MemFree(old);
}

// The kernel keeps the arguments of main as zero-separated text; reading them
// here gives every binary a command line before main has run.
void IOsCommandLineCapture () {
    const int file = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    size_t capacity = 4096;
    size_t bytes = 0;
    char* text = static_cast<char*>(MEM_ALLOC(capacity + 1));
    for (;;) {
        if (bytes == capacity) {
            capacity *= 2;
            text = static_cast<char*>(MEM_REALLOC(text, capacity + 1));
        }
        const ssize_t got = read(file, text + bytes, capacity - bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes += (size_t)got;
    }
    close(file);
    text[bytes] = 0;

    int argc = 0;
    for (size_t i = 0; i < bytes; ++i)
        argc += text[i] == 0;
    if (bytes && text[bytes - 1])
        ++argc; // a last argument without its zero
    const char** argv = static_cast<const char**>(MEM_ALLOC((argc + 1) * sizeof(char*)));
    int index = 0;
    for (size_t start = 0; start < bytes; start += strlen(text + start) + 1)
        argv[index++] = text + start;
    IOsCommandLineReplace(IOsCommandLineBuild(index, argv));
    MemFree(argv);
    MemFree(text);
}

struct CCommandLineOwner {
    CCommandLineOwner() { IOsCommandLineCapture(); }
    ~CCommandLineOwner() { IOsCommandLineReplace(nullptr); }
};
// Early, so that other modules' initialisers can read the line.
CCommandLineOwner s_commandLineOwner __attribute__((init_priority(103)));

// ---------------------------------------------------------------------------
// Base folder
//
// Set at most once. A signal handler may be the first to ask for it, so the
// claim is an atomic state and nothing here blocks or allocates. The claim
// names the folder, then makes it. The fatal reporter may ask from a signal
// handler on the very thread that is making the folder, or while the thread
// that claimed it is frozen for the report: waiting for the claim to end
// would never end. So a caller waits only while the names are copied (a few
// instructions; a claim stuck there belongs to a stopped thread, and the
// wait gives up), and makes a named folder itself, which is harmless twice.

enum : int { BASE_DIR_UNSET, BASE_DIR_NAMING, BASE_DIR_NAMED, BASE_DIR_SET };

// Yields a caller waits for the names before it takes the claim for stopped.
constexpr unsigned BASE_DIR_NAMING_YIELDS = 10000;

std::atomic<int> s_baseDirState{BASE_DIR_UNSET};
char16_t s_baseDir[OS_BASE_DIR_CHARS];
char s_baseDirUtf8[OS_BASE_DIR_CHARS * 3];
IOsBaseDirFolderProc s_makeFolder = PathCreateDirectory;

// Private to the user, as crash dumps hold the program's memory. The folder
// calls neither allocate nor lock, so a signal handler may be the one that
// gets here.
void IOsBaseDirMake () {
    s_makeFolder(s_baseDir, PATH_CREATE_PARENTS | PATH_CREATE_PRIVATE);
}

// Fixes the folder (a trailing separator added); false when it cannot be
// represented, leaving the folder unset.
bool IOsBaseDirClaim (const char16_t path[], const char utf8Path[]) {
    char utf8[sizeof(s_baseDirUtf8)];
    size_t length;
    if (path) {
        length = IOsUtf16ToUtf8(utf8, sizeof(utf8) - 1, path);
    } else {
        length = strlen(utf8Path);
        if (length >= sizeof(utf8) - 1)
            return false;
        memcpy(utf8, utf8Path, length + 1);
    }
    if (!length)
        return false;
    if (utf8[length - 1] != '/') {
        utf8[length++] = '/';
        utf8[length] = 0;
    }
    char16_t wide[OS_BASE_DIR_CHARS];
    const size_t chars = IOsUtf8ToUtf16(wide, OS_BASE_DIR_CHARS, utf8);
    // A cut path would name some other folder.
    if (chars + 1 >= OS_BASE_DIR_CHARS)
        return false;

    int expected = BASE_DIR_UNSET;
    if (!s_baseDirState.compare_exchange_strong(expected, BASE_DIR_NAMING))
        return false;
    memcpy(s_baseDir, wide, (chars + 1) * sizeof(char16_t));
    memcpy(s_baseDirUtf8, utf8, length + 1);
    s_baseDirState.store(BASE_DIR_NAMED, std::memory_order_release);
    IOsBaseDirMake();
    s_baseDirState.store(BASE_DIR_SET, std::memory_order_release);
    return true;
}

// XDG ignores relative folders in its variables.
bool IOsBaseDirDefault (char dst[], size_t dstBytes) {
    const char* root = getenv("XDG_DATA_HOME");
    const char* suffix = "/Kestrune/";
    if (!root || root[0] != '/') {
        root = getenv("HOME");
        suffix = "/.local/share/Kestrune/";
        if (!root || root[0] != '/')
            return false;
    }
    const size_t rootLength = strlen(root);
    const size_t suffixLength = strlen(suffix);
    if (rootLength + suffixLength >= dstBytes)
        return false;
    memcpy(dst, root, rootLength);
    memcpy(dst + rootLength, suffix, suffixLength + 1);
    return true;
}

// Answers whether a base folder is fixed, fixing the default when none is.
bool IOsBaseDirEnsure () {
    if (s_baseDirState.load(std::memory_order_acquire) == BASE_DIR_UNSET) {
        char path[sizeof(s_baseDirUtf8)];
        if (IOsBaseDirDefault(path, sizeof(path)))
            IOsBaseDirClaim(nullptr, path);
    }
    for (unsigned yields = 0; s_baseDirState.load(std::memory_order_acquire) == BASE_DIR_NAMING; ++yields) {
        if (yields == BASE_DIR_NAMING_YIELDS)
            return false;
        sched_yield();
    }
    const int state = s_baseDirState.load(std::memory_order_acquire);
    if (state == BASE_DIR_NAMED)
        IOsBaseDirMake();
    return state != BASE_DIR_UNSET;
}

// ---------------------------------------------------------------------------
// Title and flags

char s_appTitle[OS_APP_TITLE_BYTES] = "The application";
uint32_t s_appFlags;

} // namespace

const char16_t* OsGetCommandLine () {
    return s_commandLine ? s_commandLine : u"";
}

void OsSetCommandLine (int argc, const char* const argv[]) {
    ASSERT(argc >= 0);
    ASSERT(argv || !argc);
    IOsCommandLineReplace(IOsCommandLineBuild(argc, argv));
}

void OsGetBaseDir (unsigned dstChars, char16_t dst[]) {
    if (!dstChars)
        return;
    const char16_t* const source = IOsBaseDirEnsure() ? s_baseDir : u"";
    unsigned length = 0;
    while (source[length] && length + 1 < dstChars) {
        dst[length] = source[length];
        ++length;
    }
    dst[length] = 0;
}

void OsSetBaseDir (const char16_t path[]) {
    if (!path || s_baseDirState.load() != BASE_DIR_UNSET)
        return;
    IOsBaseDirClaim(path, nullptr);
}

void IOsBaseDirSetFolderProc (IOsBaseDirFolderProc proc) {
    s_makeFolder = proc ? proc : PathCreateDirectory;
}

bool IOsGetBaseDirUtf8 (char dst[], size_t dstBytes) {
    if (!dstBytes)
        return false;
    dst[0] = 0;
    if (!IOsBaseDirEnsure())
        return false;
    const size_t length = strlen(s_baseDirUtf8);
    if (length >= dstBytes)
        return false;
    memcpy(dst, s_baseDirUtf8, length + 1);
    return true;
}

void OsSetAppTitle (const char title[], uint32_t flags) {
    if (!title)
        title = "";
    size_t length = strnlen(title, OS_APP_TITLE_BYTES - 1);
    memcpy(s_appTitle, title, length);
    s_appTitle[length] = 0;
    s_appFlags = flags;
}

const char* OsGetAppTitle () {
    return s_appTitle;
}

uint32_t OsGetAppFlags () {
    return s_appFlags;
}

// On x86-64 all float and double arithmetic runs in SSE registers, which the
// x87 control word does not govern, and neither the window layer nor the
// graphics driver change it behind the program's back. So the precision is
// only reported, and setting it is a no-op that answers the current bits.
uint32_t OsGetFpuPrecision () {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control & OS_FPU_PRECISION_MASK;
#else
    return OS_FPU_PRECISION_MASK;
#endif
}

uint32_t OsSetFpuPrecision (uint32_t precision) {
    (void)precision;
    return OsGetFpuPrecision();
}
