// Async-signal-safe helpers of the fatal reporter: reading memory that may
// not be there, a fault guard, a small formatter and raw output.

#include "base/os/errdump/edint.h"

#include <cerrno>
#include <csetjmp>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr size_t PAGE_CHUNK = 4096;

// ---------------------------------------------------------------------------
// Fault guard

struct ErrGuardFrame {
    sigjmp_buf jump;
};

constinit thread_local ErrGuardFrame* t_guard = nullptr;

// The copy behind the guard reads whatever the caller names; the sanitizer
// must not judge those reads, the guard already catches the bad ones.
struct CopyArgs {
    unsigned char* dst;
    const unsigned char* src;
    size_t bytes;
};

__attribute__((no_sanitize("address", "undefined"))) void IErrCopyBytes(void* param) {
    CopyArgs* const args = static_cast<CopyArgs*>(param);
    const volatile unsigned char* src = args->src;
    for (size_t i = 0; i < args->bytes; ++i)
        args->dst[i] = src[i];
}

// process_vm_readv may be refused by a sandbox; the guarded copy then serves.
std::atomic<int> s_vmReadBroken{0};

// ---------------------------------------------------------------------------
// Formatter

struct Out {
    char* dst;
    size_t capacity; // bytes of text, terminator excluded
    size_t length;
};

void IPut(Out& out, char c) {
    if (out.length < out.capacity)
        out.dst[out.length++] = c;
}

void IPutRepeat(Out& out, char c, int count) {
    for (int i = 0; i < count; ++i)
        IPut(out, c);
}

struct Conversion {
    bool left;
    bool plus;
    bool space;
    bool alt;
    bool zero;
    int width;
    int precision; // -1 when not given
};

void IPutInteger(Out& out, const Conversion& conv, uint64_t magnitude, bool negative, bool isSigned,
                 unsigned base, bool upper) {
    const char* const digitText = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    int count = 0;
    for (uint64_t value = magnitude; value; value /= base)
        digits[count++] = digitText[value % base];
    const int precision = conv.precision < 0 ? 1 : conv.precision;
    int zeros = precision > count ? precision - count : 0;
    if (conv.alt && base == 8 && zeros == 0 && (count == 0 || digits[count - 1] != '0'))
        zeros = 1;
    char sign = 0;
    if (isSigned)
        sign = negative ? '-' : conv.plus ? '+' : conv.space ? ' ' : 0;
    const char* prefix = (conv.alt && base == 16 && magnitude) ? (upper ? "0X" : "0x") : "";
    const int prefixLength = prefix[0] ? 2 : 0;
    const int total = (sign ? 1 : 0) + prefixLength + zeros + count;
    const int pad = conv.width > total ? conv.width - total : 0;
    const bool zeroPad = conv.zero && !conv.left && conv.precision < 0;

    if (!conv.left && !zeroPad)
        IPutRepeat(out, ' ', pad);
    if (sign)
        IPut(out, sign);
    for (int i = 0; i < prefixLength; ++i)
        IPut(out, prefix[i]);
    if (zeroPad)
        IPutRepeat(out, '0', pad);
    IPutRepeat(out, '0', zeros);
    while (count)
        IPut(out, digits[--count]);
    if (conv.left)
        IPutRepeat(out, ' ', pad);
}

void IPutText(Out& out, const Conversion& conv, const char text[]) {
    if (!text)
        text = "(null)";
    // No more is ever read than the output can take.
    size_t limit = out.capacity - out.length;
    if (conv.precision >= 0 && (size_t)conv.precision < limit)
        limit = (size_t)conv.precision;
    const size_t length = IErrStrLen(text, limit);
    const int pad = conv.width > (int)length ? conv.width - (int)length : 0;
    if (!conv.left)
        IPutRepeat(out, ' ', pad);
    const size_t room = out.capacity - out.length;
    const size_t copy = length < room ? length : room;
    if (!IErrMemRead(out.dst + out.length, (uintptr_t)text, copy)) {
        // The text went away between the two reads: keep nothing of it.
        return;
    }
    out.length += copy;
    if (conv.left)
        IPutRepeat(out, ' ', pad);
}

} // namespace

// ---------------------------------------------------------------------------

bool IErrMemRead(void* dst, uintptr_t src, size_t bytes) {
    if (!bytes)
        return true;
    if (src + bytes < src)
        return false;
    if (!s_vmReadBroken.load(std::memory_order_relaxed)) {
        iovec local = {dst, bytes};
        iovec remote = {reinterpret_cast<void*>(src), bytes};
        const int savedErrno = errno;
        const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        const int error = errno;
        errno = savedErrno;
        if (got == (ssize_t)bytes)
            return true;
        if (got >= 0 || (error != ENOSYS && error != EPERM))
            return false;
        s_vmReadBroken.store(1, std::memory_order_relaxed);
    }
    CopyArgs args = {static_cast<unsigned char*>(dst), reinterpret_cast<const unsigned char*>(src), bytes};
    return IErrGuardRun(IErrCopyBytes, &args);
}

size_t IErrStrLen(const char src[], size_t limit) {
    if (!src)
        return 0;
    size_t length = 0;
    uintptr_t address = reinterpret_cast<uintptr_t>(src);
    char chunk[256];
    while (length < limit) {
        // A chunk never crosses a page, so it is readable whole or not at all.
        size_t bytes = PAGE_CHUNK - (address % PAGE_CHUNK);
        if (bytes > sizeof(chunk))
            bytes = sizeof(chunk);
        if (bytes > limit - length)
            bytes = limit - length;
        if (!IErrMemRead(chunk, address, bytes))
            return length;
        for (size_t i = 0; i < bytes; ++i) {
            if (!chunk[i])
                return length + i;
        }
        length += bytes;
        address += bytes;
    }
    return limit;
}

bool IErrGuardRun(void (*proc)(void* param), void* param) {
    ErrGuardFrame frame;
    ErrGuardFrame* const outer = t_guard;
    if (sigsetjmp(frame.jump, 1)) {
        // siglongjmp restored the signal mask saved above.
        t_guard = outer;
        return false;
    }
    sigset_t fatal;
    sigset_t previous;
    IErrFatalSignalSet(&fatal);
    pthread_sigmask(SIG_UNBLOCK, &fatal, &previous);
    t_guard = &frame;
    proc(param);
    t_guard = outer;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

void IErrGuardCatch() {
    ErrGuardFrame* const frame = t_guard;
    if (frame)
        siglongjmp(frame->jump, 1);
}

size_t IErrFormatV(char dst[], size_t dstBytes, const char format[], va_list args) {
    if (!dstBytes)
        return 0;
    Out out = {dst, dstBytes - 1, 0};
    for (const char* pos = format; *pos; ++pos) {
        if (*pos != '%') {
            IPut(out, *pos);
            continue;
        }
        const char* const start = pos++;
        Conversion conv = {false, false, false, false, false, 0, -1};
        for (;; ++pos) {
            if (*pos == '-')
                conv.left = true;
            else if (*pos == '+')
                conv.plus = true;
            else if (*pos == ' ')
                conv.space = true;
            else if (*pos == '#')
                conv.alt = true;
            else if (*pos == '0')
                conv.zero = true;
            else
                break;
        }
        if (*pos == '*') {
            conv.width = va_arg(args, int);
            if (conv.width < 0) {
                conv.left = true;
                conv.width = conv.width == INT32_MIN ? 0 : -conv.width;
            }
            ++pos;
        } else {
            for (; *pos >= '0' && *pos <= '9'; ++pos)
                conv.width = conv.width < 100000 ? conv.width * 10 + (*pos - '0') : conv.width;
        }
        if (*pos == '.') {
            ++pos;
            conv.precision = 0;
            if (*pos == '*') {
                conv.precision = va_arg(args, int);
                if (conv.precision < 0)
                    conv.precision = -1;
                ++pos;
            } else {
                for (; *pos >= '0' && *pos <= '9'; ++pos) {
                    if (conv.precision < 100000)
                        conv.precision = conv.precision * 10 + (*pos - '0');
                }
            }
        }
        // Integer width: 1 char, 2 short, 4 int, 8 long and the rest.
        int size = 4;
        if (pos[0] == 'h' && pos[1] == 'h')
            size = 1, pos += 2;
        else if (pos[0] == 'h')
            size = 2, ++pos;
        else if (pos[0] == 'l' && pos[1] == 'l')
            size = 8, pos += 2;
        else if (pos[0] == 'l' || pos[0] == 'z' || pos[0] == 'j' || pos[0] == 't')
            size = 8, ++pos;

        switch (*pos) {
        case 'd':
        case 'i': {
            int64_t value = size == 8 ? va_arg(args, int64_t) : va_arg(args, int);
            if (size == 2)
                value = (int16_t)value;
            else if (size == 1)
                value = (int8_t)value;
            const uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
            IPutInteger(out, conv, magnitude, value < 0, true, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t value = size == 8 ? va_arg(args, uint64_t) : va_arg(args, unsigned);
            if (size == 2)
                value = (uint16_t)value;
            else if (size == 1)
                value = (uint8_t)value;
            const unsigned base = *pos == 'u' ? 10 : *pos == 'o' ? 8 : 16;
            IPutInteger(out, conv, value, false, false, base, *pos == 'X');
            break;
        }
        case 'p': {
            const void* pointer = va_arg(args, const void*);
            if (!pointer) {
                Conversion text = conv;
                text.precision = -1;
                IPutText(out, text, "(nil)");
            } else {
                conv.alt = true;
                IPutInteger(out, conv, reinterpret_cast<uintptr_t>(pointer), false, false, 16, false);
            }
            break;
        }
        case 's':
            IPutText(out, conv, va_arg(args, const char*));
            break;
        case 'c': {
            const char value = (char)va_arg(args, int);
            const int pad = conv.width > 1 ? conv.width - 1 : 0;
            if (!conv.left)
                IPutRepeat(out, ' ', pad);
            IPut(out, value);
            if (conv.left)
                IPutRepeat(out, ' ', pad);
            break;
        }
        case '%':
            IPut(out, '%');
            break;
        default:
            // An unknown conversion is written as it stands.
            for (const char* copy = start; copy <= pos && *copy; ++copy)
                IPut(out, *copy);
            if (!*pos)
                --pos;
            break;
        }
    }
    dst[out.length] = 0;
    return out.length;
}

size_t IErrFormat(char dst[], size_t dstBytes, const char format[], ...) {
    va_list args;
    va_start(args, format);
    const size_t length = IErrFormatV(dst, dstBytes, format, args);
    va_end(args);
    return length;
}

bool IErrWriteAll(int file, const char text[], size_t bytes) {
    const int savedErrno = errno;
    bool complete = true;
    while (bytes) {
        const ssize_t written = write(file, text, bytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            complete = false;
            break;
        }
        text += written;
        bytes -= (size_t)written;
    }
    errno = savedErrno;
    return complete;
}

void IErrWriteStderr(const char text[], size_t bytes) {
    IErrWriteAll(STDERR_FILENO, text, bytes);
}

void IErrFutexWait(std::atomic<uint32_t>* word, uint32_t expected, uint64_t timeoutNs) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    timespec timeout = {(time_t)(timeoutNs / 1000000000u), (long)(timeoutNs % 1000000000u)};
    const int savedErrno = errno;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected,
            timeoutNs ? &timeout : nullptr, nullptr, 0);
    errno = savedErrno;
}

void IErrFutexWake(std::atomic<uint32_t>* word) {
    const int savedErrno = errno;
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
    errno = savedErrno;
}

uint64_t IErrClockNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

pid_t IErrGetTid() {
    return (pid_t)syscall(SYS_gettid);
}

void IErrFatalSignalSet(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGSEGV);
    sigaddset(set, SIGBUS);
    sigaddset(set, SIGFPE);
    sigaddset(set, SIGILL);
    sigaddset(set, SIGABRT);
    sigaddset(set, SIGTRAP);
}
