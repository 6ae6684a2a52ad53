// The log file as the run goes: a reader of the log's queue whose messages
// are appended to the program's log file every second, so that a run that
// hangs or is killed leaves what it logged up to a second before.

#include "base/rtl/logfile.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

#include <atomic>

namespace {

struct LogFileState {
    // Serialises the appends of the timer and of the callers, so that lines
    // reach the file in the order they were logged.
    CCritSect lock;
    LogQueueReader* reader = nullptr;
    CExeTimer* timer = nullptr;
    bool failed = false; // an append failed since the last one that succeeded
};

LogFileState& IState() {
    static LogFileState s_state;
    return s_state;
}

bool IAppend(LogFileState& state) {
    CCritSectLock lock(state.lock);
    if (!state.reader)
        return true;
    const bool written = LogQueueAppendToFile(state.reader);
    // A file that cannot be written (a full disk) is told of once, not every
    // second; the lines stay lost for the file, never for the crash report.
    if (!written && !state.failed)
        LogPrintA(2, "Log: the log file could not be written");
    state.failed = !written;
    return written;
}

int32_t ILogFileTimerProc(void*) {
    IAppend(IState());
    return (int32_t)LOG_FILE_FLUSH_MS;
}

} // namespace

bool LogQueueAppendToFile(LogQueueReader* logQ) {
    ASSERT(logQ);
    TArray<char> text;
    int severity = LOG_SEVERITY_NONE;
    while (const char16_t* const message = LogQueueRead(logQ, &severity))
        StrArrayPrintfA(&text, "(%d) %S\r\n", severity, message);
    // The one terminator is no part of the file.
    return !text.Count() || ErrLogFileAppend(text.Data(), text.Count() - 1);
}

void LogFileOpen() {
    LogFileState& state = IState();
    CCritSectLock lock(state.lock);
    ASSERT(!state.reader);
    state.reader = LogQueueOpen(0);
    state.failed = false;
    ExeSetFatalFlushProc(LogFileFlush);
}

void LogFileStartWriting() {
    LogFileState& state = IState();
    ASSERT(state.reader);
    ASSERT(!state.timer);
    IAppend(state);
    ExeTimerCreate(&state.timer, ILogFileTimerProc, (int32_t)LOG_FILE_FLUSH_MS, nullptr, nullptr);
}

bool LogFileFlush() {
    return IAppend(IState());
}

bool LogFileClose() {
    LogFileState& state = IState();
    if (state.timer) {
        ExeTimerDelete(state.timer, EXE_TIMER_DELETE_WAIT);
        state.timer = nullptr;
    }
    const bool written = IAppend(state);
    CCritSectLock lock(state.lock);
    ExeSetFatalFlushProc(nullptr);
    if (state.reader) {
        LogQueueClose(state.reader);
        state.reader = nullptr;
    }
    return written;
}
