// The log: formatting, the sinks, the repeat filter of located messages and
// the bounded message queue with its readers.
//
// The queue is one list of message nodes and reader nodes in arrival order. A
// reader sits just after the last message it returned and keeps a copy of
// that text, so no message a reader still shows is ever in the queue's way:
// the messages before the first reader have been read by every reader and are
// freed at once.
//
// Nothing is allocated or freed while the log lock is held: nodes are made
// before it is taken and freed after it is left. The crash reporter reads the
// queue under the same lock from a fatal signal handler; as no holder of the
// lock ever waits for anything else, it is always released.

#include "base/rtl/core/log.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/os/core/osstr.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>

namespace {

using LogSinkProc = void (*)(int severity, const char16_t text[]);

constexpr unsigned LOG_SINKS = 4;
// Recent located messages the repeat filter remembers at most; a clock that
// stands still (a paused replay) must not let the list grow for ever.
constexpr unsigned LOG_REPEAT_MAX_ENTRIES = 1024;
constexpr unsigned LOG_NOTICE_CHARS = 64;
// How long the crash report waits for the log lock before it reads anyway.
constexpr unsigned LOG_REPORT_LOCK_TRIES = 100;
constexpr unsigned LOG_REPORT_LOCK_PAUSE_MS = 10;

// The part of a queue node that messages and readers share; each begins
// with it, so a node converts to its message or reader and back.
struct LogNode {
    TLink m_link;
    int m_severity; // 0..3 a message; LOG_SEVERITY_NONE a reader
};

struct LogMessage {
    LogNode m_node;
    char16_t m_text[1]; // the terminated text runs on past the node
};

struct LogRepeat {
    TLink m_link;
    const char* m_sourceFile;
    int m_line;
    uint32_t m_timeMs;
    char16_t m_text[1]; // the terminated text runs on past the node
};

} // namespace

struct LogQueueReader {
    LogNode m_node;
    uint32_t m_missed; // messages dropped by the bound just after this reader
    char16_t m_text[LOG_MESSAGE_CHARS];
};

namespace {

struct LogState {
    CCritSect lock;
    TList<LogNode> queue{offsetof(LogNode, m_link)};
    TList<LogRepeat> repeats{offsetof(LogRepeat, m_link)};
    unsigned readers = 0;
    unsigned messages = 0;
    unsigned repeatCount = 0;
    // Messages the bound dropped just before the oldest kept one.
    uint32_t headGap = 0;
    // Set by the exit cleanup: located messages stop using the repeat list.
    bool closed = false;
};

std::atomic<LogSinkProc> s_sinks[LOG_SINKS];

// The state is built on first use, whichever module's initialiser logs
// first, and never destroyed, so that logging from late destructors is safe;
// the exit cleanup frees the nodes.
LogState& IState() {
    alignas(LogState) static unsigned char s_storage[sizeof(LogState)];
    static LogState* const s_state = new (s_storage) LogState;
    return *s_state;
}

// Node text runs past the node's declared one-unit array.
template <class T>
T* INewTextNode(const char16_t text[]) {
    const size_t textBytes = ((size_t)StrLen(text) + 1) * sizeof(char16_t);
    T* const node = new (MEM_ALLOC(offsetof(T, m_text) + textBytes)) T;
    memcpy(node->m_text, text, textBytes);
    return node;
}

template <class T>
void IDeleteTextNode(T* node) {
    node->~T();
    MemFree(node);
}

bool IIsReader(const LogNode* node) {
    return node->m_severity == LOG_SEVERITY_NONE;
}

LogMessage* IMessageOf(LogNode* node) {
    return reinterpret_cast<LogMessage*>(node);
}

LogQueueReader* IReaderOf(LogNode* node) {
    return reinterpret_cast<LogQueueReader*>(node);
}

// Frees the nodes gathered under the lock, after it was left.
void IFreeNodes(TList<LogNode>* nodes) {
    while (LogNode* node = nodes->Head()) {
        nodes->Unlink(node);
        if (IIsReader(node))
            delete IReaderOf(node);
        else
            IDeleteTextNode(IMessageOf(node));
    }
}

// Under the lock: the messages before the first reader (all of them when no
// reader is left) have been read by every reader.
void IReleaseRead(LogState& state, TList<LogNode>* freed) {
    for (LogNode* node = state.queue.Head(); node && !IIsReader(node); node = state.queue.Head()) {
        freed->Link(node);
        --state.messages;
        // The oldest kept message now follows one that was read, not a gap.
        state.headGap = 0;
    }
}

// Under the lock: drops the oldest kept message. The readers before it never
// read it; each counts the loss.
void IDropOldest(LogState& state, TList<LogNode>* freed) {
    for (LogNode* node = state.queue.Head(); node; node = state.queue.Next(node)) {
        if (IIsReader(node)) {
            LogQueueReader* const reader = IReaderOf(node);
            if (reader->m_missed != UINT32_MAX)
                ++reader->m_missed;
            continue;
        }
        freed->Link(node);
        --state.messages;
        if (state.headGap != UINT32_MAX)
            ++state.headGap;
        return;
    }
}

void IFormatDropped(char16_t text[LOG_NOTICE_CHARS], uint32_t count) {
    StrPrintf(text, LOG_NOTICE_CHARS, u"(%u lines dropped)", count);
}

void ILogQueueSink(int severity, const char16_t text[]) {
    LogMessage* message = INewTextNode<LogMessage>(text);
    message->m_node.m_severity = severity;

    LogState& state = IState();
    TList<LogNode> freed(offsetof(LogNode, m_link));
    state.lock.Enter();
    // The sink may have been removed while this message was on its way.
    if (state.readers) {
        state.queue.Link(&message->m_node);
        ++state.messages;
        message = nullptr;
        if (state.messages > LOG_QUEUE_MAX_MESSAGES)
            IDropOldest(state, &freed);
    }
    state.lock.Leave();
    if (message)
        IDeleteTextNode(message);
    IFreeNodes(&freed);
}

void ISinkInstall(LogSinkProc sink) {
    for (std::atomic<LogSinkProc>& slot : s_sinks) {
        LogSinkProc empty = nullptr;
        if (slot.compare_exchange_strong(empty, sink))
            return;
    }
}

void ISinkRemove(LogSinkProc sink) {
    for (std::atomic<LogSinkProc>& slot : s_sinks) {
        LogSinkProc installed = sink;
        slot.compare_exchange_strong(installed, nullptr);
    }
}

void IDeliver(int severity, const char16_t text[]) {
    for (std::atomic<LogSinkProc>& slot : s_sinks) {
        if (const LogSinkProc sink = slot.load())
            sink(severity, text);
    }
}

void IAssertSeverity(int severity) {
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
}

// Under the lock: forgets the located messages LOG_REPEAT_MS old or older,
// oldest first; the list is in time order, so the first younger one ends it.
void IRepeatExpire(LogState& state, uint32_t nowMs, TList<LogRepeat>* freed) {
    while (LogRepeat* entry = state.repeats.Head()) {
        if (nowMs - entry->m_timeMs < LOG_REPEAT_MS && state.repeatCount < LOG_REPEAT_MAX_ENTRIES)
            return;
        freed->Link(entry);
        --state.repeatCount;
    }
}

bool IRepeatFind(const LogState& state, const char sourceFile[], int line, const char16_t text[]) {
    for (const LogRepeat* entry = state.repeats.Head(); entry; entry = state.repeats.Next(entry)) {
        if (entry->m_sourceFile == sourceFile && entry->m_line == line && !StrCmp(entry->m_text, text))
            return true;
    }
    return false;
}

// True when the text is new from that line and is to be delivered.
bool IRepeatCheck(const char sourceFile[], int line, const char16_t text[]) {
    // The entry is made before the lock is taken and freed after it is left
    // when the message repeats.
    LogRepeat* entry = INewTextNode<LogRepeat>(text);
    entry->m_sourceFile = sourceFile;
    entry->m_line = line;

    LogState& state = IState();
    TList<LogRepeat> freed(offsetof(LogRepeat, m_link));
    bool deliver = true;
    state.lock.Enter();
    if (!state.closed) {
        const uint32_t nowMs = TimeGetMs();
        IRepeatExpire(state, nowMs, &freed);
        if (IRepeatFind(state, sourceFile, line, text)) {
            deliver = false;
        } else {
            entry->m_timeMs = nowMs;
            state.repeats.Link(entry);
            ++state.repeatCount;
            entry = nullptr;
        }
    }
    state.lock.Leave();
    if (entry)
        freed.Link(entry);
    while (LogRepeat* old = freed.Head())
        IDeleteTextNode(old);
    return deliver;
}

void ILogPrintAtText(int severity, const char sourceFile[], int line, const char16_t text[]) {
    IAssertSeverity(severity);
    // The caller's severity is checked but not passed on.
    if (IRepeatCheck(sourceFile, line, text))
        IDeliver(LOG_SEVERITY_LOCATED, text);
}

void INarrowToWide(char16_t text[LOG_MESSAGE_CHARS], const char format[], va_list args) {
    char narrow[LOG_MESSAGE_CHARS];
    StrVPrintfA(narrow, LOG_MESSAGE_CHARS, format, args);
    StrToWide(text, narrow, LOG_MESSAGE_CHARS);
}

// Builds the state at start-up, where the crash reporter finds it from then
// on; frees what is left at exit.
struct CLogLifetime {
    CLogLifetime() { IState(); }
    ~CLogLifetime() {
        LogState& state = IState();
        TList<LogNode> nodes(offsetof(LogNode, m_link));
        TList<LogRepeat> repeats(offsetof(LogRepeat, m_link));
        state.lock.Enter();
        ISinkRemove(ILogQueueSink);
        nodes.Splice(&state.queue);
        repeats.Splice(&state.repeats);
        state.readers = 0;
        state.messages = 0;
        state.repeatCount = 0;
        state.headGap = 0;
        state.closed = true;
        state.lock.Leave();
        IFreeNodes(&nodes);
        while (LogRepeat* entry = repeats.Head())
            IDeleteTextNode(entry);
    }
};

CLogLifetime s_lifetime;

} // namespace

// The crash reporter's view of the queue. It runs in a fatal signal handler:
// it allocates nothing, and a list torn by the failing thread cannot make it
// loop, as it visits no more nodes than the queue should hold.
//
// Another thread may hold the lock for good: one that failed as well and now
// waits for this report to end. After a while the queue is read without the
// lock; the reporter reads under a guard that turns a fault into the end of
// the section.
void LogQueueVisit(LogVisitProc visit, void* param) {
    LogState& state = IState();
    bool locked = state.lock.TryEnter();
    for (unsigned attempt = 0; !locked && attempt < LOG_REPORT_LOCK_TRIES; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(LOG_REPORT_LOCK_PAUSE_MS));
        locked = state.lock.TryEnter();
    }
    if (state.headGap) {
        char16_t notice[LOG_NOTICE_CHARS];
        IFormatDropped(notice, state.headGap);
        visit(param, LOG_SEVERITY_DROPPED, notice);
    }
    unsigned budget = state.messages + state.readers;
    for (LogNode* node = state.queue.Head(); node && budget; node = state.queue.Next(node), --budget) {
        if (!IIsReader(node))
            visit(param, (unsigned)node->m_severity, IMessageOf(node)->m_text);
    }
    if (locked)
        state.lock.Leave();
}

void LogVPrint(int severity, const char16_t format[], va_list argListPtr) {
    ASSERT(format);
    IAssertSeverity(severity);
    // va_list is a pointer on this platform; the check is that it was given.
    static_assert(std::is_pointer_v<decltype(argListPtr)>);
    ASSERT(argListPtr);
    char16_t text[LOG_MESSAGE_CHARS];
    StrVPrintf(text, LOG_MESSAGE_CHARS, format, argListPtr);
    IDeliver(severity, text);
}

void LogPrint(int severity, const char16_t format[], ...) {
    ASSERT(format);
    IAssertSeverity(severity);
    va_list args;
    va_start(args, format);
    char16_t text[LOG_MESSAGE_CHARS];
    StrVPrintf(text, LOG_MESSAGE_CHARS, format, args);
    va_end(args);
    IDeliver(severity, text);
}

void LogPrintA(int severity, const char format[], ...) {
    ASSERT(format);
    IAssertSeverity(severity);
    va_list args;
    va_start(args, format);
    char16_t text[LOG_MESSAGE_CHARS];
    INarrowToWide(text, format, args);
    va_end(args);
    IDeliver(severity, text);
}

void LogPrintAt(int severity, const char sourceFile[], int line, const char16_t format[], ...) {
    ASSERT(format);
    va_list args;
    va_start(args, format);
    char16_t text[LOG_MESSAGE_CHARS];
    StrVPrintf(text, LOG_MESSAGE_CHARS, format, args);
    va_end(args);
    ILogPrintAtText(severity, sourceFile, line, text);
}

void LogPrintAtA(int severity, const char sourceFile[], int line, const char format[], ...) {
    ASSERT(format);
    va_list args;
    va_start(args, format);
    char16_t text[LOG_MESSAGE_CHARS];
    INarrowToWide(text, format, args);
    va_end(args);
    ILogPrintAtText(severity, sourceFile, line, text);
}

LogQueueReader* LogQueueOpen(uint32_t flags) {
    LogQueueReader* const reader = new LogQueueReader;
    reader->m_node.m_severity = LOG_SEVERITY_NONE;
    reader->m_missed = 0;
    reader->m_text[0] = 0;

    LogState& state = IState();
    CCritSectLock lock(state.lock);
    if (flags & LOG_QUEUE_OLDEST) {
        state.queue.Link(&reader->m_node, LIST_LINK_AFTER);
        reader->m_missed = state.headGap;
    } else {
        state.queue.Link(&reader->m_node);
    }
    // The lock is held while the first reader installs the sink, so no
    // message can slip between the two.
    if (!state.readers++)
        ISinkInstall(ILogQueueSink);
    return reader;
}

const char16_t* LogQueueRead(LogQueueReader* logQ, int* severity) {
    ASSERT(logQ);
    ASSERT(severity);
    LogState& state = IState();
    TList<LogNode> freed(offsetof(LogNode, m_link));
    const char16_t* text = nullptr;
    state.lock.Enter();
    if (logQ->m_missed) {
        // The gap comes first: it lies between the reader and the next message.
        IFormatDropped(logQ->m_text, logQ->m_missed);
        logQ->m_missed = 0;
        *severity = LOG_SEVERITY_DROPPED;
        text = logQ->m_text;
    } else {
        LogNode* node = state.queue.Next(&logQ->m_node);
        while (node && IIsReader(node))
            node = state.queue.Next(node);
        if (node) {
            const LogMessage* const message = IMessageOf(node);
            StrCopy(logQ->m_text, message->m_text, LOG_MESSAGE_CHARS);
            state.queue.Link(&logQ->m_node, LIST_LINK_AFTER, node);
            *severity = message->m_node.m_severity;
            text = logQ->m_text;
        } else {
            state.queue.Link(&logQ->m_node);
            *severity = LOG_SEVERITY_NONE;
        }
        IReleaseRead(state, &freed);
    }
    state.lock.Leave();
    IFreeNodes(&freed);
    return text;
}

void LogQueueClose(LogQueueReader* logQ) {
    ASSERT(logQ);
    LogState& state = IState();
    TList<LogNode> freed(offsetof(LogNode, m_link));
    state.lock.Enter();
    freed.Link(&logQ->m_node);
    IReleaseRead(state, &freed);
    if (!--state.readers)
        ISinkRemove(ILogQueueSink);
    state.lock.Leave();
    IFreeNodes(&freed);
}
