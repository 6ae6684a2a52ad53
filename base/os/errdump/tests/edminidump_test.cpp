// The minidump writer, checked by a small reader of the public minidump
// format written here from its documentation (not from the writer), and by
// lldb, a standard debugger that loads minidumps.

#include <gtest/gtest.h>

#include "base/os/errdump/edminidumpint.h"
#include "base/rtl/core/bytes.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Reader

constexpr uint32_t STREAM_THREAD_LIST = 3;
constexpr uint32_t STREAM_MODULE_LIST = 4;
constexpr uint32_t STREAM_MEMORY_LIST = 5;
constexpr uint32_t STREAM_EXCEPTION = 6;
constexpr uint32_t STREAM_SYSTEM_INFO = 7;
constexpr uint32_t STREAM_MISC_INFO = 15;

// Offsets in the AMD64 register context.
constexpr uint32_t CONTEXT_FLAGS = 0x30;
constexpr uint32_t CONTEXT_SEG_CS = 0x38;
constexpr uint32_t CONTEXT_RBX = 0x90;
constexpr uint32_t CONTEXT_RSP = 0x98;
constexpr uint32_t CONTEXT_R12 = 0xD8;
constexpr uint32_t CONTEXT_RIP = 0xF8;
constexpr uint32_t CONTEXT_FLOAT_SAVE = 0x100;

struct Location {
    uint32_t bytes = 0;
    uint32_t rva = 0;
    bool operator==(const Location&) const = default;
};

struct DumpThread {
    uint32_t id = 0;
    uint64_t stackStart = 0;
    Location stack;
    Location context;
};

struct DumpModule {
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name;
};

struct DumpRange {
    uint64_t start = 0;
    Location data;
};

struct DumpException {
    uint32_t thread = 0;
    uint32_t code = 0;
    uint32_t flags = 0;
    uint64_t address = 0;
    uint32_t parameterCount = 0;
    uint64_t parameters[15] = {};
    Location context;
};

struct Dump {
    std::string bytes;
    mutable std::string error; // the first fault found; empty while the file reads well
    uint64_t flags = 0;
    std::map<uint32_t, Location> streams;
    uint16_t architecture = 0;
    uint8_t processors = 0;
    uint32_t platform = 0;
    std::string systemText;
    uint32_t processId = 0;
    DumpException exception;
    std::vector<DumpThread> threads;
    std::vector<DumpModule> modules;
    std::vector<DumpRange> memory;

    // Notes the first fault; false, for the parser to return.
    bool Fail(const std::string& why) const {
        if (error.empty())
            error = why;
        return false;
    }

    // The file from rva on; a position outside it fails the parse.
    CByteReader From(uint64_t rva) const {
        CByteReader file(bytes.data(), bytes.size());
        if (!file.Seek(rva))
            Fail("read outside the file at " + std::to_string(rva));
        return file;
    }

    // A little-endian value of 1, 2, 4 or 8 bytes; 0, and the parse failed,
    // when the file does not hold it.
    uint64_t Read(uint64_t rva, unsigned count) const {
        CByteReader field = From(rva).ReadSub(count);
        uint64_t value = 0;
        switch (count) {
        case 1:
            value = field.ReadU8();
            break;
        case 2:
            value = field.ReadLe16();
            break;
        case 4:
            value = field.ReadLe32();
            break;
        default:
            value = field.ReadLe64();
            break;
        }
        if (field.Failed())
            Fail("read outside the file at " + std::to_string(rva));
        return value;
    }
    uint16_t U16(uint64_t rva) const { return (uint16_t)Read(rva, 2); }
    uint32_t U32(uint64_t rva) const { return (uint32_t)Read(rva, 4); }
    uint64_t U64(uint64_t rva) const { return Read(rva, 8); }

    Location ReadLocation(uint64_t rva) const { return Location{U32(rva), U32(rva + 4)}; }

    bool Fits(uint64_t rva, uint64_t count, const char what[]) const {
        CByteReader file = From(0);
        if (!file.Seek(rva) || !file.Skip(count))
            return Fail(std::string(what) + " lies outside the file");
        return true;
    }
    bool Fits(const Location& location, const char what[]) const {
        return Fits(location.rva, location.bytes, what);
    }

    // A length-prefixed UTF-16 string, narrowed to ASCII for the tests;
    // empty, and the parse failed, when it is malformed.
    std::string ReadString(uint32_t rva) const {
        CByteReader in = From(rva);
        const uint32_t length = in.ReadLe32();
        if (in.Failed() || in.Remaining() < (uint64_t)length + 2) {
            Fail("string lies outside the file");
            return std::string();
        }
        if (length % 2) {
            Fail("odd string length");
            return std::string();
        }
        std::u16string units(length / 2, u'\0');
        in.ReadUtf16(units.data(), units.size());
        if (in.ReadLe16() != 0) {
            Fail("string without terminator");
            return std::string();
        }
        std::string text;
        for (const char16_t unit : units)
            text += unit < 0x80 ? (char)unit : '?';
        return text;
    }

    uint64_t ContextValue(const Location& context, uint32_t offset, unsigned count = 8) const {
        return Read(context.rva + offset, count);
    }

    // The dumped bytes of [address, address + count), when one range holds them.
    bool ReadMemory(uint64_t address, size_t count, std::string* out) const {
        for (const DumpRange& range : memory) {
            if (address >= range.start && address - range.start + count <= range.data.bytes) {
                *out = bytes.substr(range.data.rva + (address - range.start), count);
                return true;
            }
        }
        return false;
    }

    const DumpRange* RangeHolding(uint64_t address) const {
        for (const DumpRange& range : memory) {
            if (address >= range.start && address - range.start < range.data.bytes)
                return &range;
        }
        return nullptr;
    }

    const DumpModule* ModuleHolding(uint64_t address) const {
        for (const DumpModule& module : modules) {
            if (address >= module.base && address - module.base < module.size)
                return &module;
        }
        return nullptr;
    }

    const DumpThread* Thread(uint32_t id) const {
        for (const DumpThread& thread : threads) {
            if (thread.id == id)
                return &thread;
        }
        return nullptr;
    }
};

// Finds a list stream: a 32-bit count, then the entries (some writers put
// four bytes of padding after the count). False when the stream is missing
// or its size does not match its count.
bool ListStart(const Dump& dump, uint32_t type, uint32_t entryBytes, uint64_t* first, uint32_t* count) {
    const auto found = dump.streams.find(type);
    if (found == dump.streams.end())
        return dump.Fail("missing stream " + std::to_string(type));
    const Location& stream = found->second;
    *count = dump.U32(stream.rva);
    const uint64_t bytes = 4 + (uint64_t)*count * entryBytes;
    if (bytes == stream.bytes)
        *first = stream.rva + 4;
    else if (bytes + 4 == stream.bytes)
        *first = stream.rva + 8;
    else
        return dump.Fail("list stream size does not match its count");
    return true;
}

bool FindStream(const Dump& dump, uint32_t type, Location* stream) {
    const auto found = dump.streams.find(type);
    if (found == dump.streams.end())
        return dump.Fail("missing stream " + std::to_string(type));
    *stream = found->second;
    return true;
}

bool ParseThreads(Dump& dump) {
    uint32_t count;
    uint64_t at;
    if (!ListStart(dump, STREAM_THREAD_LIST, 48, &at, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i, at += 48) {
        DumpThread thread;
        thread.id = dump.U32(at);
        thread.stackStart = dump.U64(at + 24);
        thread.stack = dump.ReadLocation(at + 32);
        thread.context = dump.ReadLocation(at + 40);
        if (!dump.Fits(thread.stack, "thread stack") || !dump.Fits(thread.context, "thread context"))
            return false;
        if (thread.context.bytes != 1232)
            return dump.Fail("context is not the AMD64 layout");
        dump.threads.push_back(thread);
    }
    return true;
}

bool ParseModules(Dump& dump) {
    uint32_t count;
    uint64_t at;
    if (!ListStart(dump, STREAM_MODULE_LIST, 108, &at, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i, at += 108) {
        DumpModule module;
        module.base = dump.U64(at);
        module.size = dump.U32(at + 8);
        module.name = dump.ReadString(dump.U32(at + 20));
        if (!dump.Fits(dump.ReadLocation(at + 76), "debug record") ||
            !dump.Fits(dump.ReadLocation(at + 84), "misc record"))
            return false;
        dump.modules.push_back(module);
    }
    return true;
}

bool ParseMemory(Dump& dump) {
    uint32_t count;
    uint64_t at;
    if (!ListStart(dump, STREAM_MEMORY_LIST, 16, &at, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i, at += 16) {
        DumpRange range;
        range.start = dump.U64(at);
        range.data = dump.ReadLocation(at + 8);
        if (!dump.Fits(range.data, "memory range"))
            return false;
        dump.memory.push_back(range);
    }
    std::vector<DumpRange> sorted = dump.memory;
    std::sort(sorted.begin(), sorted.end(),
              [](const DumpRange& a, const DumpRange& b) { return a.start < b.start; });
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i - 1].start + sorted[i - 1].data.bytes > sorted[i].start)
            return dump.Fail("memory ranges overlap");
    }
    return true;
}

bool ParseException(Dump& dump) {
    Location stream;
    if (!FindStream(dump, STREAM_EXCEPTION, &stream))
        return false;
    if (stream.bytes != 168)
        return dump.Fail("exception stream size");
    DumpException& exception = dump.exception;
    exception.thread = dump.U32(stream.rva);
    exception.code = dump.U32(stream.rva + 8);
    exception.flags = dump.U32(stream.rva + 12);
    exception.address = dump.U64(stream.rva + 24);
    exception.parameterCount = dump.U32(stream.rva + 32);
    if (exception.parameterCount > 15)
        return dump.Fail("too many exception parameters");
    for (int i = 0; i < 15; ++i)
        exception.parameters[i] = dump.U64(stream.rva + 40 + 8 * i);
    exception.context = dump.ReadLocation(stream.rva + 160);
    return dump.Fits(exception.context, "exception context");
}

bool ParseSystem(Dump& dump) {
    Location stream;
    if (!FindStream(dump, STREAM_SYSTEM_INFO, &stream))
        return false;
    if (stream.bytes != 56)
        return dump.Fail("system info size");
    dump.architecture = dump.U16(stream.rva);
    dump.processors = (uint8_t)dump.Read(stream.rva + 6, 1);
    dump.platform = dump.U32(stream.rva + 20);
    dump.systemText = dump.ReadString(dump.U32(stream.rva + 24));
    Location misc;
    if (!FindStream(dump, STREAM_MISC_INFO, &misc))
        return false;
    if (misc.bytes < 24 || dump.U32(misc.rva) != misc.bytes)
        return dump.Fail("misc info size");
    if (dump.U32(misc.rva + 4) & 1)
        dump.processId = dump.U32(misc.rva + 8);
    return true;
}

// True when the file reads as a whole; else dump->error says why.
bool ParseDump(std::string bytes, Dump* dump) {
    *dump = Dump{};
    dump->bytes = std::move(bytes);
    if (dump->U32(0) != 0x504D444D)
        return dump->Fail("no MDMP signature");
    if ((dump->U32(4) & 0xFFFF) != 0xA793)
        return dump->Fail("wrong version");
    const uint32_t streamCount = dump->U32(8);
    const uint32_t directory = dump->U32(12);
    dump->flags = dump->U64(24);
    if (!dump->Fits(directory, (uint64_t)streamCount * 12, "stream directory"))
        return false;
    for (uint32_t i = 0; i < streamCount; ++i) {
        const uint32_t type = dump->U32(directory + 12 * i);
        const Location location = dump->ReadLocation(directory + 12 * i + 4);
        if (!dump->Fits(location, "stream"))
            return false;
        if (!dump->streams.emplace(type, location).second)
            return dump->Fail("stream type listed twice");
    }
    // Any read that fell outside the file on the way failed the parse too.
    return ParseSystem(*dump) && ParseException(*dump) && ParseThreads(*dump) && ParseModules(*dump) &&
           ParseMemory(*dump) && dump->error.empty();
}

// ---------------------------------------------------------------------------
// Helpers

pid_t CurrentThreadId() {
    return (pid_t)syscall(SYS_gettid);
}

std::string DumpPath(const char name[]) {
    return TestGetTempDir() + "/" + name;
}

int CreateDumpFile(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Live memory of this process, read without trusting the address. Not
// inlined: its own locals must stay below the stack that it reads.
[[gnu::noinline]] bool ReadLive(uint64_t address, char* out, size_t count) {
    iovec local = {out, count};
    iovec remote = {reinterpret_cast<void*>(address), count};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)count;
}

std::string ExecutablePath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    return length > 0 ? std::string(path, (size_t)length) : std::string();
}

uint64_t Greg(const ucontext_t& context, int index) {
    return (uint64_t)context.uc_mcontext.gregs[index];
}

constexpr size_t LIVE_STACK_BYTES = 256;

// Lives on the heap: nothing of it may sit in the stack being compared.
struct SelfDump {
    ucontext_t context;
    pid_t thread = 0;
    bool written = false;
    bool liveRead = false;
    std::string liveStack = std::string(LIVE_STACK_BYTES, '\0'); // above the stack pointer, after the dump
};

// Captures the calling thread and dumps it. It writes nothing into its own
// frame or its callers' after the capture, so the stack above the captured
// stack pointer is the same when it is read back right after the dump.
[[gnu::noinline]] void WriteSelfDump(int file, SelfDump* out) {
    memset(&out->context, 0, sizeof(out->context));
    getcontext(&out->context);
    out->thread = CurrentThreadId();
    out->written = IErrMinidumpWrite(file, nullptr, &out->context, out->thread);
    out->liveRead = ReadLive(Greg(out->context, REG_RSP), out->liveStack.data(), LIVE_STACK_BYTES);
}

// Dumps the context and reads the file back; false, with dump->error, when
// either fails.
bool WriteAndParse(const char name[], const ucontext_t& context, Dump* dump) {
    const std::string path = DumpPath(name);
    const int file = CreateDumpFile(path);
    if (file < 0)
        return dump->Fail("cannot create " + path);
    const bool written = IErrMinidumpWrite(file, nullptr, &context, CurrentThreadId());
    close(file);
    if (!written)
        return dump->Fail("the writer failed");
    return ParseDump(TestReadFile(path), dump);
}

// A context of this thread whose registers the test then points elsewhere.
ucontext_t CaptureContext() {
    ucontext_t context;
    memset(&context, 0, sizeof(context));
    getcontext(&context);
    return context;
}

struct Pages {
    uint8_t* base = nullptr;
    size_t bytes = 0;
    Pages(size_t pages, int protection) : bytes(pages * 4096) {
        void* memory = mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = memory == MAP_FAILED ? nullptr : static_cast<uint8_t*>(memory);
    }
    ~Pages() {
        if (base)
            munmap(base, bytes);
    }
    uint64_t Address(size_t offset = 0) const { return (uint64_t)(uintptr_t)(base + offset); }
};

// ---------------------------------------------------------------------------
// A dump of this process from getcontext

void CheckSelfDump(const SelfDump& self, const std::string& bytes) {
    ASSERT_TRUE(self.written);
    Dump dump;
    ASSERT_TRUE(ParseDump(bytes, &dump)) << dump.error;

    EXPECT_EQ(0x40u, dump.flags); // indirectly referenced memory
    EXPECT_EQ(9, dump.architecture);
    EXPECT_EQ(0x8201u, dump.platform);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(std::min(online, 255L), dump.processors);
    EXPECT_EQ(0u, dump.systemText.find("Linux ")) << dump.systemText;
    EXPECT_EQ((uint32_t)getpid(), dump.processId);

    const DumpThread* thread = dump.Thread((uint32_t)self.thread);
    ASSERT_NE(nullptr, thread);
    const uint64_t rsp = Greg(self.context, REG_RSP);
    EXPECT_EQ(Greg(self.context, REG_RIP), dump.ContextValue(thread->context, CONTEXT_RIP));
    EXPECT_EQ(rsp, dump.ContextValue(thread->context, CONTEXT_RSP));
    EXPECT_EQ(Greg(self.context, REG_RBX), dump.ContextValue(thread->context, CONTEXT_RBX));
    EXPECT_EQ(0x00100007u, dump.ContextValue(thread->context, CONTEXT_FLAGS, 4));
    uint16_t cs;
    asm("mov %%cs, %0" : "=r"(cs));
    EXPECT_EQ(cs, dump.ContextValue(thread->context, CONTEXT_SEG_CS, 2));

    // The stack: described by the thread, kept in the memory list, from
    // below the stack pointer, and holding what the stack held.
    const DumpRange* stack = dump.RangeHolding(rsp);
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(stack->start, thread->stackStart);
    EXPECT_EQ(stack->data, thread->stack);
    EXPECT_EQ(rsp - 128, thread->stackStart);
    EXPECT_LE(thread->stack.bytes, 64u * 1024 + 128);
    ASSERT_TRUE(self.liveRead);
    std::string dumped;
    ASSERT_TRUE(dump.ReadMemory(rsp, LIVE_STACK_BYTES, &dumped));
    EXPECT_EQ(self.liveStack, dumped);

    // An assertion: no signal, the code that says so, the Windows code beside it.
    EXPECT_EQ((uint32_t)self.thread, dump.exception.thread);
    EXPECT_EQ(0xFFFFFFFFu, dump.exception.code);
    EXPECT_EQ(3u, dump.exception.parameterCount);
    EXPECT_EQ(0xE0000001u, dump.exception.parameters[2]);
    EXPECT_EQ(Greg(self.context, REG_RIP), dump.exception.address);
    EXPECT_EQ(thread->context, dump.exception.context);

    // The modules: this binary, spanning the code that wrote the dump.
    const DumpModule* own = dump.ModuleHolding((uint64_t)(uintptr_t)&WriteSelfDump);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(ExecutablePath(), own->name);
    const DumpModule* runtime = dump.ModuleHolding((uint64_t)(uintptr_t)&getpid);
    ASSERT_NE(nullptr, runtime);
    EXPECT_NE(std::string::npos, runtime->name.find("libc")) << runtime->name;
    for (const DumpModule& module : dump.modules)
        EXPECT_EQ('/', module.name[0]) << module.name;
}

TEST(ErrMinidump, WritesDumpOfGetcontextThatParses) {
    const std::string path = DumpPath("Crash.dmp");
    const int file = CreateDumpFile(path);
    ASSERT_GE(file, 0);
    const auto self = std::make_unique<SelfDump>();
    WriteSelfDump(file, self.get());
    close(file);
    CheckSelfDump(*self, TestReadFile(path));
}

TEST(ErrMinidump, WritesDumpOfAnotherThreadStack) {
    // A thread's stack is an anonymous mapping rather than "[stack]".
    const std::string path = DumpPath("Thread.dmp");
    const int file = CreateDumpFile(path);
    ASSERT_GE(file, 0);
    const auto self = std::make_unique<SelfDump>();
    std::thread([&] { WriteSelfDump(file, self.get()); }).join();
    close(file);
    EXPECT_NE(getpid(), self->thread);
    CheckSelfDump(*self, TestReadFile(path));
}

// ---------------------------------------------------------------------------
// Indirectly referenced memory and the bounds

TEST(ErrMinidump, KeepsWindowsAroundReadablePointersOnly) {
    Pages data(2, PROT_READ | PROT_WRITE);
    Pages closed(1, PROT_NONE);
    Pages edge(2, PROT_READ | PROT_WRITE);
    ASSERT_TRUE(data.base && closed.base && edge.base);
    for (size_t i = 0; i < data.bytes; ++i)
        data.base[i] = (uint8_t)(i * 7 + 1);
    // The page after the edge's first page is gone: its window ends there.
    ASSERT_EQ(0, munmap(edge.base + 4096, 4096));
    edge.bytes = 4096;

    ucontext_t context = CaptureContext();
    context.uc_mcontext.gregs[REG_RBX] = (greg_t)data.Address(4096 + 8); // across a page boundary
    context.uc_mcontext.gregs[REG_R12] = (greg_t)closed.Address(100);
    context.uc_mcontext.gregs[REG_R13] = (greg_t)0x1000; // never mapped
    context.uc_mcontext.gregs[REG_R14] = (greg_t)edge.Address(4096 - 16);
    context.uc_mcontext.gregs[REG_R15] = (greg_t)0x4141414141414141; // not an address at all
    Dump dump;
    ASSERT_TRUE(WriteAndParse("Windows.dmp", context, &dump)) << dump.error;

    std::string dumped;
    ASSERT_TRUE(dump.ReadMemory(data.Address(4096 + 8 - 128), 256, &dumped));
    EXPECT_EQ(std::string((const char*)data.base + 4096 + 8 - 128, 256), dumped);
    EXPECT_EQ(nullptr, dump.RangeHolding(closed.Address(100)));
    EXPECT_EQ(nullptr, dump.RangeHolding(0x1000));
    const DumpRange* edgeWindow = dump.RangeHolding(edge.Address(4096 - 16));
    ASSERT_NE(nullptr, edgeWindow);
    EXPECT_EQ(edge.Address(4096), edgeWindow->start + edgeWindow->data.bytes);
    // The context keeps the registers as they were, pointers or not.
    const DumpThread* thread = dump.Thread((uint32_t)CurrentThreadId());
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(closed.Address(100), dump.ContextValue(thread->context, CONTEXT_R12));
}

TEST(ErrMinidump, BoundsStackAndWindows) {
    // A "stack" of 1 MiB whose every word points at a different page of a
    // readable block: the stack is cut at 64 KiB above the stack pointer and
    // the windows at 64.
    Pages stack(256, PROT_READ | PROT_WRITE);
    // Read-only, so that the kernel never joins it to the stack's mapping.
    Pages targets(512, PROT_READ);
    ASSERT_TRUE(stack.base && targets.base);
    uint64_t* words = reinterpret_cast<uint64_t*>(stack.base);
    for (size_t i = 0; i < stack.bytes / 8; ++i)
        words[i] = targets.Address((i % 512) * 4096 + 2048);
    // No register points anywhere: every window comes from the stack.
    ucontext_t context = CaptureContext();
    memset(context.uc_mcontext.gregs, 0, sizeof(context.uc_mcontext.gregs));
    const uint64_t rsp = stack.Address(4096);
    context.uc_mcontext.gregs[REG_RSP] = (greg_t)rsp;
    Dump dump;
    ASSERT_TRUE(WriteAndParse("Bounds.dmp", context, &dump)) << dump.error;

    const DumpThread* thread = dump.Thread((uint32_t)CurrentThreadId());
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(rsp - 128, thread->stackStart);
    EXPECT_EQ(64u * 1024 + 128, thread->stack.bytes);
    EXPECT_EQ(1u + 64, dump.memory.size());
    std::string dumped;
    ASSERT_TRUE(dump.ReadMemory(rsp, 64 * 1024, &dumped));
    EXPECT_EQ(std::string((const char*)stack.base + 4096, 64 * 1024), dumped);
    EXPECT_LT(dump.bytes.size(), 64u * 1024 + 64 * 256 + 256 * 1024);
}

TEST(ErrMinidump, FindsTheStackAboveAnUnreadableStackPointer) {
    struct Case {
        const char* name;
        size_t closedPages; // unreadable pages at the bottom of the region
        size_t rspOffset;   // the stack pointer's offset in the region
        size_t expectStart; // the kept stack's start, from the region
        size_t expectBytes; // 0: no stack
    };
    // A stack overflow leaves the stack pointer in the guard page below the stack.
    static const Case CASES[] = {
        {"guard page", 1, 4096 - 64, 4096, 4 * 4096},
        {"deep in unreadable pages", 20, 4096, 0, 0},
    };
    for (const Case& test : CASES) {
        SCOPED_TRACE(test.name);
        // Four readable pages between unreadable ones, so that no neighbour
        // joins their mapping.
        Pages region(test.closedPages + 5, PROT_READ | PROT_WRITE);
        ASSERT_TRUE(region.base);
        ASSERT_EQ(0, mprotect(region.base, test.closedPages * 4096, PROT_NONE));
        ASSERT_EQ(0, mprotect(region.base + (test.closedPages + 4) * 4096, 4096, PROT_NONE));
        ucontext_t context = CaptureContext();
        context.uc_mcontext.gregs[REG_RSP] = (greg_t)region.Address(test.rspOffset);
        Dump dump;
        ASSERT_TRUE(WriteAndParse("Overflow.dmp", context, &dump)) << dump.error;
        const DumpThread* thread = dump.Thread((uint32_t)CurrentThreadId());
        ASSERT_NE(nullptr, thread);
        EXPECT_EQ(test.expectBytes, thread->stack.bytes);
        if (test.expectBytes) {
            EXPECT_EQ(region.Address(test.expectStart), thread->stackStart);
        }
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST(ErrMinidump, FailsWhenTheFileCannotBeWrittenWhole) {
    const std::string readOnlyPath = DumpPath("ReadOnly.dmp");
    const int created = CreateDumpFile(readOnlyPath);
    ASSERT_GE(created, 0);
    close(created);
    struct Case {
        const char* name;
        int file;
    };
    const Case cases[] = {
        {"full device", open("/dev/full", O_WRONLY | O_CLOEXEC)},
        {"read-only file", open(readOnlyPath.c_str(), O_RDONLY | O_CLOEXEC)},
        {"no file", -1},
    };
    ucontext_t context = CaptureContext();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(IErrMinidumpWrite(test.file, nullptr, &context, CurrentThreadId()));
        if (test.file >= 0)
            close(test.file);
    }
    // A failed dump leaves the writer free for the next one.
    Dump dump;
    EXPECT_TRUE(WriteAndParse("AfterFailure.dmp", context, &dump)) << dump.error;
}

TEST(ErrMinidump, WritesFromTheStartOfTheFile) {
    // A caller that reused its file gets a dump that still starts at offset 0.
    const std::string path = DumpPath("Reused.dmp");
    const int file = CreateDumpFile(path);
    ASSERT_GE(file, 0);
    ASSERT_EQ(5, write(file, "stale", 5));
    ucontext_t context = CaptureContext();
    EXPECT_TRUE(IErrMinidumpWrite(file, nullptr, &context, 0));
    close(file);
    Dump dump;
    EXPECT_TRUE(ParseDump(TestReadFile(path), &dump)) << dump.error;
}

// ---------------------------------------------------------------------------
// Dumps written from a signal handler

int s_signalDumpFile = -1;

void DumpOnSignal(int, siginfo_t* info, void* context) {
    const bool written =
        IErrMinidumpWrite(s_signalDumpFile, info, static_cast<const ucontext_t*>(context), CurrentThreadId());
    _exit(written ? 42 : 43);
}

// Addresses below the kernel's lowest mapping address are never mapped.
constexpr uint64_t FAULT_DATA = 0x1238;
constexpr uint64_t FAULT_CODE = 0x1240;

void FaultWrite() {
    *reinterpret_cast<volatile int*>(FAULT_DATA) = 1;
}

void FaultRead() {
    (void)*reinterpret_cast<volatile int*>(FAULT_DATA);
}

void FaultExecute() {
    // A jump rather than a call through a pointer, which the sanitizer
    // would check by reading at the target first.
    asm volatile("jmp *%0" : : "r"(FAULT_CODE));
}

void FaultBreakpoint() {
    asm volatile("int3");
}

void FaultIllegal() {
    asm volatile("ud2");
}

void FaultDivide() {
    // In assembly: a division by zero in C++ is undefined and the sanitizer
    // would report it before the processor does.
    asm volatile("xor %%ecx, %%ecx\n\tmov $1, %%eax\n\txor %%edx, %%edx\n\tdiv %%ecx" ::
                     : "eax", "ecx", "edx");
}

void FaultAbort() {
    abort();
}

[[noreturn]] void FaultWithDump(const std::string& path, void (*fault)()) {
    s_signalDumpFile = CreateDumpFile(path);
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = DumpOnSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGTRAP, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal, &action, nullptr);
    fault();
    _exit(44);
}

struct SignalCase {
    const char* name;
    void (*fault)();
    uint32_t signal;
    uint32_t windowsCode;
    bool accessViolation;
    uint64_t access;
    uint64_t address;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const SignalCase& test, std::ostream* out) {
    *out << test.name;
}

const SignalCase SIGNAL_CASES[] = {
    {"Write", FaultWrite, SIGSEGV, 0xC0000005, true, 1, FAULT_DATA},
    {"Read", FaultRead, SIGSEGV, 0xC0000005, true, 0, FAULT_DATA},
    {"Execute", FaultExecute, SIGSEGV, 0xC0000005, true, 8, FAULT_CODE},
    {"Breakpoint", FaultBreakpoint, SIGTRAP, 0x80000003, false, 0, 0},
    {"IllegalInstruction", FaultIllegal, SIGILL, 0xC000001D, false, 0, 0},
    {"IntegerDivisionByZero", FaultDivide, SIGFPE, 0xC0000094, false, 0, 0},
    {"Abort", FaultAbort, SIGABRT, 0x40000015, false, 0, 0},
};

// Runs the fault in a child that dumps itself from its signal handler.
bool FaultAndParse(const SignalCase& test, const std::string& path, Dump* dump) {
    TestPrepareCrashChild();
    EXPECT_EXIT(FaultWithDump(path, test.fault), testing::ExitedWithCode(42), "");
    return ParseDump(TestReadFile(path), dump);
}

class ErrMinidumpSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(ErrMinidumpSignal, DumpDescribesTheFault) {
    const SignalCase& test = GetParam();
    Dump dump;
    ASSERT_TRUE(FaultAndParse(test, DumpPath("Signal.dmp"), &dump)) << dump.error;
    const DumpException& exception = dump.exception;
    EXPECT_EQ(test.signal, exception.code);
    EXPECT_EQ(3u, exception.parameterCount);
    EXPECT_EQ(test.windowsCode, exception.parameters[2]);
    if (test.accessViolation) {
        EXPECT_EQ((uint32_t)SEGV_MAPERR, exception.flags);
        EXPECT_EQ(test.access, exception.parameters[0]);
        EXPECT_EQ(test.address, exception.parameters[1]);
    }

    // The child's main thread failed: its id is the process id.
    EXPECT_NE((uint32_t)getpid(), dump.processId);
    EXPECT_EQ(dump.processId, exception.thread);
    const DumpThread* thread = dump.Thread(exception.thread);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(thread->context, exception.context);
    const uint64_t rip = dump.ContextValue(thread->context, CONTEXT_RIP);
    EXPECT_EQ(rip, exception.address);
    if (test.fault == FaultExecute) {
        EXPECT_EQ(FAULT_CODE, rip);
    } else {
        EXPECT_NE(nullptr, dump.ModuleHolding(rip));
    }
    // A signal frame carries the floating-point state: MXCSR's reset value
    // shows in the saved image.
    EXPECT_EQ(0x0010000Fu, dump.ContextValue(thread->context, CONTEXT_FLAGS, 4));
    EXPECT_EQ(0x1F80u, dump.ContextValue(thread->context, CONTEXT_FLOAT_SAVE + 24, 4) & 0xFFC0);
    std::string dumped;
    EXPECT_TRUE(dump.ReadMemory(dump.ContextValue(thread->context, CONTEXT_RSP), 64, &dumped));
}

INSTANTIATE_TEST_SUITE_P(Faults, ErrMinidumpSignal, testing::ValuesIn(SIGNAL_CASES),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// lldb as the oracle

std::string FindLldb() {
    for (const char* name : {"lldb", "lldb-14"}) {
        const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            return name;
    }
    return std::string();
}

std::string RunLldb(const std::string& lldb, const std::string& dumpPath) {
    // The batch stops at the end of its commands; the time limit only guards
    // against a debugger that would wait on a dump it cannot take.
    const std::string command = "timeout 60 " + lldb + " --no-lldbinit --batch -c '" + dumpPath +
                                "' -o 'thread list' -o 'register read rip' </dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::string();
    std::string output;
    std::array<char, 4096> buffer;
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int status = pclose(pipe);
    if (status != 0)
        output += "\n[lldb exited with status " + std::to_string(status) + "]";
    return output;
}

std::string Hex16(uint64_t value) {
    char text[32];
    snprintf(text, sizeof(text), "0x%016llx", (unsigned long long)value);
    return text;
}

TEST(ErrMinidump, LldbLoadsTheDumpAndSeesThreadAndRip) {
    // The crash first: the child that writes it runs this test up to here.
    const std::string crashPath = DumpPath("Crash.dmp");
    Dump crash;
    ASSERT_TRUE(FaultAndParse(SIGNAL_CASES[0], crashPath, &crash)) << crash.error;
    const DumpThread* thread = crash.Thread(crash.exception.thread);
    ASSERT_NE(nullptr, thread);

    const std::string lldb = FindLldb();
    ASSERT_FALSE(lldb.empty()) << "lldb is missing: tools/setup.sh installs lldb-14";
    const std::string fault = RunLldb(lldb, crashPath);
    EXPECT_NE(std::string::npos, fault.find("tid = " + std::to_string(thread->id) + ",")) << fault;
    EXPECT_NE(std::string::npos, fault.find("stop reason = signal SIGSEGV")) << fault;
    EXPECT_NE(std::string::npos,
              fault.find("rip = " + Hex16(crash.ContextValue(thread->context, CONTEXT_RIP))))
        << fault;

    const std::string assertionPath = DumpPath("Assertion.dmp");
    const int file = CreateDumpFile(assertionPath);
    ASSERT_GE(file, 0);
    const auto self = std::make_unique<SelfDump>();
    WriteSelfDump(file, self.get());
    close(file);
    ASSERT_TRUE(self->written);
    const std::string assertion = RunLldb(lldb, assertionPath);
    EXPECT_NE(std::string::npos, assertion.find("tid = " + std::to_string(self->thread) + ",")) << assertion;
    EXPECT_NE(std::string::npos, assertion.find("rip = " + Hex16(Greg(self->context, REG_RIP)))) << assertion;
    EXPECT_EQ(std::string::npos, assertion.find("stop reason")) << assertion;
}

// ---------------------------------------------------------------------------
// The pieces that read /proc/self/maps

TEST(ErrMinidump, ParsesMapsLines) {
    struct Case {
        const char* line;
        bool valid;
        uint64_t start;
        uint64_t end;
        bool readable;
        uint64_t inode;
        const char* path;
    };
    static const Case CASES[] = {
        {"55d0c5a6e000-55d0c5a70000 r--p 00000000 08:01 1234567                    /usr/bin/cat", true,
         0x55d0c5a6e000, 0x55d0c5a70000, true, 1234567, "/usr/bin/cat"},
        {"7ffd0d767000-7ffd0d788000 rw-p 00000000 00:00 0                          [stack]", true,
         0x7ffd0d767000, 0x7ffd0d788000, true, 0, "[stack]"},
        {"7f0245000000-7f0245001000 ---p 00000000 00:00 0 ", true, 0x7f0245000000, 0x7f0245001000, false, 0,
         ""},
        {"7f0245000000-7f0245001000 ---p 00000000 00:00 0", true, 0x7f0245000000, 0x7f0245001000, false, 0,
         ""},
        {"1000-2000 r-xp 00001000 fd:00 42  /tmp/a dir/lib x.so (deleted)", true, 0x1000, 0x2000, true, 42,
         "/tmp/a dir/lib x.so (deleted)"},
        {"ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]", true,
         0xffffffffff600000, 0xffffffffff601000, false, 0, "[vsyscall]"},
        {"2000-1000 r--p 00000000 00:00 0", false, 0, 0, false, 0, ""},             // end below start
        {"1000 r--p 00000000 00:00 0", false, 0, 0, false, 0, ""},                  // no end
        {"1000-2000 r--p", false, 0, 0, false, 0, ""},                              // cut short
        {"1000-2000 r- 00000000 00:00 0", false, 0, 0, false, 0, ""},               // short permissions
        {"10000000000000000-2 r--p 0 00:00 0", false, 0, 0, false, 0, ""},          // 17 hex digits
        {"1000-2000 r--p 0 00:00 99999999999999999999", false, 0, 0, false, 0, ""}, // inode overflow
        {"1000-2000 r--p 0 00:00 12x /x", false, 0, 0, false, 0, ""},
        {"", false, 0, 0, false, 0, ""},
    };
    for (const Case& test : CASES) {
        SCOPED_TRACE(test.line);
        ErrMapsLine line;
        ASSERT_EQ(test.valid, IErrMapsParseLine(test.line, strlen(test.line), &line));
        if (!test.valid)
            continue;
        EXPECT_EQ(test.start, line.start);
        EXPECT_EQ(test.end, line.end);
        EXPECT_EQ(test.readable, line.readable);
        EXPECT_EQ(test.inode, line.inode);
        EXPECT_EQ(std::string(test.path), std::string(line.path, line.pathBytes));
    }
}

TEST(ErrMinidump, ConvertsPathsToUtf16) {
    struct Case {
        const char* text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"/lib/x.so", u"/lib/x.so"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a\xFF"
         "b",
         u"a\uFFFD"
         u"b"},                          // a byte that starts nothing
        {"a\xC3", u"a\uFFFD"},           // cut at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},   // overlong: no valid lead
        {"\xE0\x80\xAF", u"\uFFFD"},     // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD"},     // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"}, // beyond the last plane
        {"\xE2\x82"
         "x",
         u"\uFFFD"
         u"x"}, // cut by an ASCII byte
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const size_t bytes = strlen(test.text);
        const size_t units = IErrUtf8ToUtf16(test.text, bytes, nullptr, 0);
        ASSERT_EQ(test.expected.size(), units);
        std::u16string converted(units, u'\0');
        EXPECT_EQ(units, IErrUtf8ToUtf16(test.text, bytes, converted.data(), converted.size()));
        EXPECT_EQ(test.expected, converted);
    }
    // A short buffer gets the first units and no more.
    char16_t cut[3] = {u'#', u'#', u'#'};
    EXPECT_EQ(4u, IErrUtf8ToUtf16("abcd", 4, cut, 2));
    EXPECT_EQ(u'b', cut[1]);
    EXPECT_EQ(u'#', cut[2]);
}

} // namespace
