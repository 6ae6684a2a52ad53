// The log: short diagnostic messages from every module, kept in memory so
// that a crash report can carry the recent history of the run.
//
// A message is formatted into LOG_MESSAGE_CHARS units (longer text is cut),
// tagged with a severity 0..3 (severities have no names; they travel as
// numbers) and handed to the sinks. The only sink is the message queue, which
// keeps messages while at least one queue reader is open: before the first
// reader opens, messages are discarded. The crash reporter's Error Logs
// section reads the queue from its oldest kept message.
//
// The queue is bounded: past LOG_QUEUE_MAX_MESSAGES kept messages the oldest
// is dropped. A reader that lay before a dropped message learns of it from a
// notice "(n lines dropped)" of severity LOG_SEVERITY_DROPPED, returned by its
// next read before the messages that follow the gap; the crash report opens
// with the same notice when the gap lies before the oldest kept message.
//
// The program opens a reader at its start and keeps it unread for the whole
// run, so the crash report sees every message; the log file has a reader of
// its own that is written out as the run goes (LogFileOpen, logfile.h).
//
// Any thread may log. Printing formats on the caller's stack and calls the
// sinks without holding the log lock.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int LOG_NUM_LOGTYPES = 4;
// The severity that marks "no message" in a read.
constexpr int LOG_SEVERITY_NONE = 4;
// The severity of every located message and of the drop notice.
constexpr int LOG_SEVERITY_LOCATED = 1;
constexpr int LOG_SEVERITY_DROPPED = 1;

// Characters of a formatted message, terminator included.
constexpr unsigned LOG_MESSAGE_CHARS = 1024;
// A located message repeating one of the same text from the same source
// line within this many milliseconds is dropped.
constexpr uint32_t LOG_REPEAT_MS = 10000;
// Messages the queue keeps at most; about 4 MiB of text at worst.
constexpr unsigned LOG_QUEUE_MAX_MESSAGES = 4096;

enum : uint32_t {
    LOG_QUEUE_OLDEST = 1, // LogQueueOpen: start at the oldest kept message, not at the end
};

struct LogQueueReader;

void LogPrint(int severity, const char16_t format[], ...);
void LogPrintA(int severity, const char format[], ...);
void LogVPrint(int severity, const char16_t format[], va_list argListPtr);

// A located message: dropped when the same text came from the same source
// file (the same text address, as __FILE__ gives it) and line within
// LOG_REPEAT_MS of the context clock. Delivered with LOG_SEVERITY_LOCATED
// whatever the caller's severity.
void LogPrintAt(int severity, const char sourceFile[], int line, const char16_t format[], ...);
void LogPrintAtA(int severity, const char sourceFile[], int line, const char format[], ...);

#define LOG_AT(severity, format, ...) LogPrintAt((severity), __FILE__, __LINE__, (format), ##__VA_ARGS__)

// A new reader at the end of the queue, or at its oldest kept message with
// LOG_QUEUE_OLDEST.
LogQueueReader* LogQueueOpen(uint32_t flags);
// The next message's text and severity, or null with LOG_SEVERITY_NONE when
// no message is new. The text stays valid until the next read or the close
// of this reader.
const char16_t* LogQueueRead(LogQueueReader* logQ, int* severity);
void LogQueueClose(LogQueueReader* logQ);

// The crash reporter's walk over the queue: the notice of a gap before the
// oldest kept message, then every kept message, oldest first. It runs inside
// a fatal signal handler: it allocates nothing, and waits only a moment for
// the log lock before it reads without it.
using LogVisitProc = void (*)(void* param, unsigned severity, const char16_t text[]);
void LogQueueVisit(LogVisitProc visit, void* param);
