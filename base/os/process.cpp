// Process settings and the base folder.

#include "base/os/process.h"
#include "base/os/processint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/osutfint.h"
#include "base/os/path.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Command line

char16_t* s_commandLine;

bool IOsArgNeedsQuotes(const char arg[]) {
    if (!*arg)
        return true;
    // The command-line parser splits tokens at these.
    return strpbrk(arg, " \t\r\n\x1A") != nullptr;
}

// Builds the UTF-16 line from UTF-8 arguments: one space between arguments,
// quotes around those the parser would otherwise split.
char16_t* IOsCommandLineBuild(int argc, const char* const argv[]) {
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

// Wiped before it is freed: the line may hold a password that was given on
// the command line (and is refused).
void IOsCommandLineReplace(char16_t* line) {
    char16_t* const old = s_commandLine;
    s_commandLine = line;
    if (old)
        explicit_bzero(old, (StrLen(old) + 1) * sizeof(char16_t));
    MemFree(old);
}

// The kernel keeps the arguments of main as zero-separated text; reading them
// here gives every binary a command line before main has run.
void IOsCommandLineCapture() {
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
    explicit_bzero(text, capacity + 1);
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
//
// The folder holds the log and the crash dump, which carries the program's
// memory: it is made for the user alone. An existing folder open to others
// is closed to them when it is ours, and refused when it is another user's.

enum : int { BASE_DIR_UNSET, BASE_DIR_NAMING, BASE_DIR_NAMED, BASE_DIR_SET };

// Yields a caller waits for the names before it takes the claim for stopped.
constexpr unsigned BASE_DIR_NAMING_YIELDS = 10000;

constexpr mode_t BASE_DIR_MODE = 0700;

std::atomic<int> s_baseDirState{BASE_DIR_UNSET};
char16_t s_baseDir[OS_BASE_DIR_CHARS];
char s_baseDirUtf8[OS_BASE_DIR_CHARS * 3];
IOsBaseDirFolderProc s_makeFolder = PathCreateDirectory;

// What the last attempt found; written only by the holder of the claim (or,
// for the failures before it, by the caller that met them).
std::atomic<uint32_t> s_baseDirStatus{OS_BASE_DIR_NONE};
std::atomic<uint32_t> s_baseDirOldMode{0};
std::atomic<int> s_baseDirError{0};
// The folder the last claim tried, for the report of its failure.
char16_t s_baseDirTried[OS_BASE_DIR_CHARS];

void IOsBaseDirFail(uint32_t status, int error) {
    s_baseDirError.store(error);
    s_baseDirStatus.store(status);
}

// Makes the folder private to the user once it exists: its owner must be
// this user; group and others lose every right. Opened once and checked
// through the descriptor, so the folder checked is the folder changed. A
// link to a folder of the user's own is followed (a data folder moved to
// another disk). Async-signal-safe.
bool IOsBaseDirSecure(const char utf8[]) {
    const int folder = open(utf8, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        IOsBaseDirFail(OS_BASE_DIR_NOT_CREATED, errno);
        return false;
    }
    struct stat info;
    bool secured = false;
    if (fstat(folder, &info)) {
        IOsBaseDirFail(OS_BASE_DIR_NOT_CREATED, errno);
    } else if (info.st_uid != geteuid()) {
        IOsBaseDirFail(OS_BASE_DIR_NOT_OWNED, EPERM);
    } else if ((info.st_mode & 07777) != BASE_DIR_MODE && fchmod(folder, BASE_DIR_MODE)) {
        IOsBaseDirFail(OS_BASE_DIR_NOT_PRIVATE, errno);
    } else {
        if (info.st_mode & 077)
            s_baseDirOldMode.store((uint32_t)(info.st_mode & 07777));
        secured = true;
    }
    close(folder);
    return secured;
}

// Makes the named folder and secures it. The folder calls neither allocate
// nor lock, so a signal handler may be the one that gets here.
bool IOsBaseDirMake() {
    const unsigned created =
        s_makeFolder(s_baseDir, PATH_CREATE_PARENTS | PATH_CREATE_PRIVATE | PATH_CREATE_SYSTEM_ERROR);
    if (created) {
        IOsBaseDirFail(OS_BASE_DIR_NOT_CREATED, (int)created);
        return false;
    }
    return IOsBaseDirSecure(s_baseDirUtf8);
}

// Fixes the folder (a trailing separator added); false when it cannot be
// represented, made or secured, leaving the folder unset.
bool IOsBaseDirClaim(const char16_t path[], const char utf8Path[], uint32_t source) {
    char utf8[sizeof(s_baseDirUtf8)];
    size_t length;
    if (path) {
        // A path that does not convert whole would name another folder.
        if (StrUtf8Bytes(path) > sizeof(utf8) - 1) {
            IOsBaseDirFail(OS_BASE_DIR_TOO_LONG, ENAMETOOLONG);
            return false;
        }
        length = IOsUtf16ToUtf8(utf8, sizeof(utf8) - 1, path);
    } else {
        length = strlen(utf8Path);
        if (length >= sizeof(utf8) - 1) {
            IOsBaseDirFail(OS_BASE_DIR_TOO_LONG, ENAMETOOLONG);
            return false;
        }
        memcpy(utf8, utf8Path, length + 1);
    }
    if (!length) {
        IOsBaseDirFail(OS_BASE_DIR_NO_HOME, ENOENT);
        return false;
    }
    if (utf8[length - 1] != '/') {
        utf8[length++] = '/';
        utf8[length] = 0;
    }
    char16_t wide[OS_BASE_DIR_CHARS + 1];
    const size_t chars = IOsUtf8ToUtf16(wide, OS_BASE_DIR_CHARS + 1, utf8);
    // A cut path would name some other folder, and so would one whose log
    // or dump name no longer fits beside it.
    if (chars + 1 >= OS_BASE_DIR_CHARS) {
        IOsBaseDirFail(OS_BASE_DIR_TOO_LONG, ENAMETOOLONG);
        return false;
    }

    int expected = BASE_DIR_UNSET;
    if (!s_baseDirState.compare_exchange_strong(expected, BASE_DIR_NAMING))
        return false;
    s_baseDirOldMode.store(0);
    memcpy(s_baseDirTried, wide, (chars + 1) * sizeof(char16_t));
    memcpy(s_baseDir, wide, (chars + 1) * sizeof(char16_t));
    memcpy(s_baseDirUtf8, utf8, length + 1);
    s_baseDirState.store(BASE_DIR_NAMED, std::memory_order_release);
    if (!IOsBaseDirMake()) {
        s_baseDirState.store(BASE_DIR_UNSET, std::memory_order_release);
        return false;
    }
    s_baseDirError.store(0);
    s_baseDirStatus.store(source);
    s_baseDirState.store(BASE_DIR_SET, std::memory_order_release);
    return true;
}

// root + suffix into dst; false when it does not fit.
bool IOsBaseDirJoin(char dst[], size_t dstBytes, const char root[], const char suffix[]) {
    const size_t rootLength = strlen(root);
    const size_t suffixLength = strlen(suffix);
    if (rootLength + suffixLength >= dstBytes)
        return false;
    memcpy(dst, root, rootLength);
    memcpy(dst + rootLength, suffix, suffixLength + 1);
    return true;
}

// The default folder: XDG ignores relative folders in its variables. A
// process started without either has none: the program's files are never
// put into whatever the current folder happens to be. *source tells which
// variable served.
bool IOsBaseDirDefault(char dst[], size_t dstBytes, uint32_t* source) {
    const char* const dataHome = getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') {
        *source = OS_BASE_DIR_DATA_HOME;
        return IOsBaseDirJoin(dst, dstBytes, dataHome, "/Kestrune/");
    }
    const char* const home = getenv("HOME");
    if (home && home[0] == '/') {
        *source = OS_BASE_DIR_HOME;
        return IOsBaseDirJoin(dst, dstBytes, home, "/.local/share/Kestrune/");
    }
    return false;
}

// Answers whether a base folder is fixed, fixing the default when none is.
bool IOsBaseDirEnsure() {
    if (s_baseDirState.load(std::memory_order_acquire) == BASE_DIR_UNSET) {
        char path[sizeof(s_baseDirUtf8)];
        uint32_t source = OS_BASE_DIR_NONE;
        if (IOsBaseDirDefault(path, sizeof(path), &source))
            IOsBaseDirClaim(nullptr, path, source);
        else
            IOsBaseDirFail(source == OS_BASE_DIR_NONE ? OS_BASE_DIR_NO_HOME : OS_BASE_DIR_TOO_LONG,
                           source == OS_BASE_DIR_NONE ? ENOENT : ENAMETOOLONG);
    }
    for (unsigned yields = 0; s_baseDirState.load(std::memory_order_acquire) == BASE_DIR_NAMING; ++yields) {
        if (yields == BASE_DIR_NAMING_YIELDS)
            return false;
        sched_yield();
    }
    const int state = s_baseDirState.load(std::memory_order_acquire);
    if (state == BASE_DIR_NAMED)
        return IOsBaseDirMake();
    return state == BASE_DIR_SET;
}

// ---------------------------------------------------------------------------
// Cache folder

// What the cache holds is compiled from the program's data and handed back
// to the graphics driver: a folder others could write would let them hand
// it code. Checked through one descriptor, as the base folder is.
bool IOsCacheDirSecure(const char utf8[]) {
    const int folder = open(utf8, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat info;
    const bool secured = !fstat(folder, &info) && info.st_uid == geteuid() &&
                         ((info.st_mode & 07777) == BASE_DIR_MODE || !fchmod(folder, BASE_DIR_MODE));
    close(folder);
    return secured;
}

// ---------------------------------------------------------------------------
// Title and flags

char s_appTitle[OS_APP_TITLE_BYTES] = "The application";
uint32_t s_appFlags;

} // namespace

const char16_t* OsGetCommandLine() {
    return s_commandLine ? s_commandLine : u"";
}

bool OsDisableCoreDumps() {
    const struct rlimit none = {0, 0};
    return !setrlimit(RLIMIT_CORE, &none);
}

void OsSetCommandLine(int argc, const char* const argv[]) {
    ASSERT(argc >= 0);
    ASSERT(argv || !argc);
    IOsCommandLineReplace(IOsCommandLineBuild(argc, argv));
}

bool OsGetBaseDir(unsigned dstChars, char16_t dst[]) {
    if (!dstChars)
        return false;
    dst[0] = 0;
    if (!IOsBaseDirEnsure())
        return false;
    const unsigned length = StrLen(s_baseDir);
    // A cut folder would name another one.
    if (length >= dstChars)
        return false;
    memcpy(dst, s_baseDir, (length + 1) * sizeof(char16_t));
    return true;
}

bool OsGetCacheDir(unsigned dstChars, char16_t dst[]) {
    ASSERT(dst && dstChars);
    dst[0] = 0;
    char utf8[OS_BASE_DIR_CHARS * 3];
    const char* const cacheHome = getenv("XDG_CACHE_HOME");
    const char* const home = getenv("HOME");
    bool named = false;
    if (cacheHome && cacheHome[0] == '/')
        named = IOsBaseDirJoin(utf8, sizeof(utf8), cacheHome, "/Kestrune/");
    else if (home && home[0] == '/')
        named = IOsBaseDirJoin(utf8, sizeof(utf8), home, "/.cache/Kestrune/");
    if (!named)
        return false;
    char16_t wide[OS_BASE_DIR_CHARS + 1];
    const size_t chars = IOsUtf8ToUtf16(wide, OS_BASE_DIR_CHARS + 1, utf8);
    // A cut path would name some other folder.
    if (chars + 1 >= OS_BASE_DIR_CHARS || chars + 1 > dstChars)
        return false;
    if (PathCreateDirectory(wide, PATH_CREATE_PARENTS | PATH_CREATE_PRIVATE) || !IOsCacheDirSecure(utf8))
        return false;
    memcpy(dst, wide, (chars + 1) * sizeof(char16_t));
    return true;
}

void OsSetBaseDir(const char16_t path[]) {
    if (!path || s_baseDirState.load() != BASE_DIR_UNSET)
        return;
    IOsBaseDirClaim(path, nullptr, OS_BASE_DIR_GIVEN);
}

void OsGetBaseDirReport(OsBaseDirReport* report) {
    ASSERT(report);
    report->status = s_baseDirStatus.load();
    report->oldMode = s_baseDirOldMode.load();
    report->error = s_baseDirError.load();
    memcpy(report->folder, s_baseDirTried, sizeof(report->folder));
}

void IOsBaseDirSetFolderProc(IOsBaseDirFolderProc proc) {
    s_makeFolder = proc ? proc : PathCreateDirectory;
}

bool IOsGetBaseDirUtf8(char dst[], size_t dstBytes) {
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

int IOsOpenBaseDirFile(const char name[], int flags) {
    char path[sizeof(s_baseDirUtf8) + 64];
    if (!IOsGetBaseDirUtf8(path, sizeof(path)))
        return -1;
    const size_t folderLength = strlen(path);
    const size_t nameLength = strlen(name);
    if (folderLength + nameLength >= sizeof(path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(path + folderLength, name, nameLength + 1);
    // Not blocking: a pipe at the name must not hold a crash report up.
    const int file =
        open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags, 0600);
    if (file < 0)
        return -1;
    struct stat info;
    // Whatever else stands at the name (a pipe, a device) is no log.
    if (fstat(file, &info) || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(file);
        errno = EPERM;
        return -1;
    }
    // Private whatever the umask, or an earlier version, left it.
    if ((info.st_mode & 07777) != 0600)
        fchmod(file, 0600);
    return file;
}

void OsSetAppTitle(const char title[], uint32_t flags) {
    if (!title)
        title = "";
    size_t length = strnlen(title, OS_APP_TITLE_BYTES - 1);
    memcpy(s_appTitle, title, length);
    s_appTitle[length] = 0;
    s_appFlags = flags;
}

const char* OsGetAppTitle() {
    return s_appTitle;
}

uint32_t OsGetAppFlags() {
    return s_appFlags;
}

// On x86-64 all float and double arithmetic runs in SSE registers, which the
// x87 control word does not govern, and neither the window layer nor the
// graphics driver change it behind the program's back. So the precision is
// only reported, and setting it is a no-op that answers the current bits.
uint32_t OsGetFpuPrecision() {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control & OS_FPU_PRECISION_MASK;
#else
    return OS_FPU_PRECISION_MASK;
#endif
}

uint32_t OsSetFpuPrecision(uint32_t precision) {
    (void)precision;
    return OsGetFpuPrecision();
}
