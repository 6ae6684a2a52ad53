#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "base/os/exe/exeioint.h"
#include "base/os/osseam.h"
#include "base/rtl/core/log.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testing::ExitedWithCode;

namespace {

// A full path of the program's form: "\" separators.
std::u16string Wide(const std::string& path) {
    std::u16string wide(path.begin(), path.end());
    for (char16_t& ch : wide) {
        if (ch == u'/')
            ch = u'\\';
    }
    return wide;
}

std::string TestPath(const char name[]) {
    return TestGetTempDir() + "/" + name;
}

void WriteFile(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ((ssize_t)content.size(), write(fd, content.data(), content.size()));
    close(fd);
}

std::string Pattern(size_t bytes) {
    std::string text(bytes, 0);
    for (size_t i = 0; i < bytes; ++i)
        text[i] = (char)('a' + i % 23);
    return text;
}

// The messages logged since reader opened, one a line.
std::string ReadLog(LogQueueReader* reader) {
    std::string text;
    int severity;
    while (const char16_t* line = LogQueueRead(reader, &severity)) {
        for (; *line; ++line)
            text += (char)*line;
        text += '\n';
    }
    return text;
}

bool IsFdOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// What the notify procedure saw, in the order it saw it.
struct Notice {
    uint32_t code;
    ExeIoNotify record;
    std::string data; // a read's buffer
};

struct Recorder {
    std::mutex lock;
    std::vector<Notice> notices;
};

void RecordNotice(CExeIoFile*, uint32_t code, ExeIoNotify* notify, uintptr_t* fileParam) {
    Recorder* const recorder = reinterpret_cast<Recorder*>(*fileParam);
    Notice notice{code, *notify, {}};
    if (code == NOTIFY_FILE_READ)
        notice.data.assign(static_cast<const char*>(notify->transfer.buffer), notify->transfer.bytes);
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->notices.push_back(notice);
}

void IgnoreNotice(CExeIoFile*, uint32_t, ExeIoNotify*, uintptr_t*) {}

// Drains the queue on the calling thread, as a worker would.
unsigned DrainQueue() {
    unsigned count = 0;
    while (IExeIoExecuteNext())
        ++count;
    return count;
}

bool NoRequests() {
    return false;
}

// The workers run but leave the queue alone: each test drains it itself, so
// it sees every state a request goes through.
struct ExeIoFixture : ::testing::Test {
    void SetUp() override { IExeSetRequestExecutor(NoRequests, NoRequests); }
    void TearDown() override {
        DrainQueue();
        IExeSetRequestExecutor(nullptr);
        ExeTeardown();
        IExeIoSetSysCalls(nullptr);
    }

    CExeIoFile* Open(const std::string& path, uint32_t flags, uint32_t* error, uint64_t* size = nullptr) {
        return ExeIoFileOpen(Wide(path).c_str(), RecordNotice, error, flags, (uintptr_t)&m_recorder, size,
                             nullptr);
    }

    Recorder m_recorder;
};

// Opening -------------------------------------------------------------------

TEST_F(ExeIoFixture, OpenStatusesFollowWhatIsAtThePath) {
    const std::string dir = TestGetTempDir();
    WriteFile(TestPath("plain"), "x");
    ASSERT_EQ(0, mkfifo(TestPath("fifo").c_str(), 0644));
    ASSERT_EQ(0, mkdir(TestPath("folder").c_str(), 0755));

    struct Case {
        std::string path;
        uint32_t flags;
        uint32_t error;
    };
    const Case kCases[] = {
        {dir + "/missing", 0, FILE_ERROR_NOT_FOUND},
        {dir + "/missing", EXE_IO_OPEN_WRITE | EXE_IO_OPEN_NO_CREATE, FILE_ERROR_NOT_FOUND},
        {dir + "/missing", EXE_IO_OPEN_READ_ONLY, FILE_ERROR_NOT_FOUND},
        {dir + "/nofolder/file", 0, FILE_ERROR_PATH_NOT_FOUND},
        {dir + "/nofolder/file", EXE_IO_OPEN_WRITE, FILE_ERROR_PATH_NOT_FOUND},
        {dir + "/plain/file", EXE_IO_OPEN_WRITE, FILE_ERROR_PATH_NOT_FOUND}, // through a file
        {dir + "/folder", 0, FILE_ERROR_NOT_FOUND},                          // no disk file
        {dir + "/folder", EXE_IO_OPEN_READ_ONLY, FILE_ERROR_NOT_FOUND},
        {dir + "/fifo", 0, FILE_ERROR_NOT_FOUND}, // and no hang
        {dir + "/fifo", EXE_IO_OPEN_READ_ONLY, FILE_ERROR_NOT_FOUND},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path.substr(dir.size()) + " flags " + std::to_string(c.flags));
        uint32_t error = 0xEEEE;
        EXPECT_EQ(nullptr, Open(c.path, c.flags, &error));
        EXPECT_EQ(c.error, error);
    }
}

TEST_F(ExeIoFixture, OpenReportsSizeAndLastWriteTime) {
    const std::string path = TestPath("sized");
    WriteFile(path, Pattern(1234));
    // 2001-01-01 00:00 UTC.
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));

    uint32_t error = 0xEEEE;
    uint64_t size = 0;
    uint64_t time = 0;
    CExeIoFile* const file = ExeIoFileOpen(Wide(path).c_str(), IgnoreNotice, &error, 0, 0, &size, &time);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(FILE_SUCCESS, error);
    EXPECT_EQ(1234u, size);
    EXPECT_EQ(0x01C07385C89DC000u, time);
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeIoFixture, WriteOpenCreates) {
    const std::string path = TestPath("created");
    uint32_t error = 0xEEEE;
    uint64_t size = 99;
    CExeIoFile* const file =
        ExeIoFileOpen(Wide(path).c_str(), IgnoreNotice, &error, EXE_IO_OPEN_WRITE, 0, &size, nullptr);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(FILE_SUCCESS, error);
    EXPECT_EQ(0u, size);
    struct stat info;
    EXPECT_EQ(0, stat(path.c_str(), &info));
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// A new file is made only where nothing is: neither a file nor a link, even
// a dangling one, whose target would otherwise be created or written.
TEST_F(ExeIoFixture, NewOpenNeverTakesWhatIsThere) {
    const std::string target = TestPath("new-target");
    WriteFile(target, "keep");
    WriteFile(TestPath("new-taken"), "old");
    ASSERT_EQ(0, symlink(target.c_str(), TestPath("new-link").c_str()));
    ASSERT_EQ(0, symlink(TestPath("new-nowhere").c_str(), TestPath("new-dangling").c_str()));
    for (const char* name : {"new-taken", "new-link", "new-dangling"}) {
        SCOPED_TRACE(name);
        uint32_t error = 0xEEEE;
        EXPECT_EQ(nullptr, Open(TestPath(name), EXE_IO_OPEN_WRITE | EXE_IO_OPEN_NEW, &error));
        EXPECT_EQ(FILE_ERROR_ACCESS_DENIED, error);
    }
    EXPECT_EQ("keep", TestReadFile(target));
    EXPECT_EQ("old", TestReadFile(TestPath("new-taken")));
    EXPECT_FALSE(TestFileExists(TestPath("new-nowhere")));

    uint32_t error = 0xEEEE;
    CExeIoFile* const file = Open(TestPath("new-free"), EXE_IO_OPEN_WRITE | EXE_IO_OPEN_NEW, &error);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(FILE_SUCCESS, error);
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// A writer shares nothing; a reader shares reading. A read-only open of a file
// held by a reader reports why it got no write access.
TEST_F(ExeIoFixture, ShareModesHoldBetweenOpens) {
    const std::string path = TestPath("shared");
    WriteFile(path, "content");

    uint32_t error = 0xEEEE;
    CExeIoFile* const writer = Open(path, EXE_IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(nullptr, Open(path, EXE_IO_OPEN_WRITE, &error));
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    EXPECT_EQ(nullptr, Open(path, 0, &error));
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    EXPECT_EQ(nullptr, Open(path, EXE_IO_OPEN_READ_ONLY, &error));
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    ExeIoFileClose(writer, IO_FILE_DONT_TRUNCATE);

    CExeIoFile* const reader = Open(path, EXE_IO_OPEN_READ_ONLY, &error);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    CExeIoFile* const fallback = Open(path, 0, &error);
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    EXPECT_EQ(nullptr, Open(path, EXE_IO_OPEN_WRITE, &error));
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    ExeIoFileClose(fallback, IO_FILE_DONT_TRUNCATE);
    ExeIoFileClose(reader, IO_FILE_DONT_TRUNCATE);

    CExeIoFile* const again = Open(path, EXE_IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(FILE_SUCCESS, error);
    ExeIoFileClose(again, IO_FILE_DONT_TRUNCATE);
}

// Flags 8 open read-only with status 5 and never write.
TEST_F(ExeIoFixture, ReadOnlyOpenCannotWrite) {
    const std::string path = TestPath("readonly");
    WriteFile(path, "keep");
    uint32_t error = 0xEEEE;
    CExeIoFile* const file = Open(path, EXE_IO_OPEN_READ_ONLY, &error);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);

    EXPECT_EQ(0u, ExeIoFileWrite(file, "lost", 0, 4, EXE_IO_FLAG_SYNC, 0));
    EXPECT_NE(FILE_SUCCESS, ExeMapLastError());
    ExeIoFileWrite(file, "lost", 0, 4, EXE_IO_FLAG_NOTIFY, 7);
    EXPECT_EQ(1u, DrainQueue());
    ASSERT_EQ(1u, m_recorder.notices.size());
    EXPECT_EQ(NOTIFY_FILE_WRITE, m_recorder.notices[0].code);
    EXPECT_NE(FILE_SUCCESS, m_recorder.notices[0].record.error);
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ("keep", TestReadFile(path));
}

// A write-protected file opens read-only with status 4; asking for write
// access fails. Root passes permissions by its override capability: the test
// drops it on this thread, so it runs as root (as the CI does) and as a user.
TEST_F(ExeIoFixture, WriteProtectedFileOpensReadOnly) {
    const std::string path = TestPath("protected");
    WriteFile(path, "data");
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    CTestNoDacOverride drop;
    ASSERT_TRUE(drop.Works());

    uint32_t error = 0xEEEE;
    CExeIoFile* const file = Open(path, 0, &error);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(FILE_ERROR_ACCESS_DENIED, error);
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(nullptr, Open(path, EXE_IO_OPEN_WRITE, &error));
    EXPECT_EQ(FILE_ERROR_ACCESS_DENIED, error);
}

TEST_F(ExeIoFixture, ErrnoMapsToFileStatus) {
    const std::string missingFolder = TestGetTempDir() + "/none/file";
    const std::string missingFile = TestGetTempDir() + "/file";
    struct Case {
        int error;
        const char* path;
        uint32_t status;
    };
    const Case kCases[] = {
        {0, nullptr, FILE_SUCCESS},
        {ENOENT, nullptr, FILE_ERROR_NOT_FOUND},
        {ENOENT, missingFile.c_str(), FILE_ERROR_NOT_FOUND},
        {ENOENT, missingFolder.c_str(), FILE_ERROR_PATH_NOT_FOUND},
        {ENOTDIR, nullptr, FILE_ERROR_PATH_NOT_FOUND},
        {ENAMETOOLONG, nullptr, FILE_ERROR_PATH_NOT_FOUND},
        {EISDIR, nullptr, FILE_ERROR_NOT_FOUND},
        {EACCES, nullptr, FILE_ERROR_ACCESS_DENIED},
        {EROFS, nullptr, FILE_ERROR_ACCESS_DENIED},
        {EEXIST, nullptr, FILE_ERROR_ACCESS_DENIED},
        {EWOULDBLOCK, nullptr, FILE_ERROR_SHARING_VIOLATION},
        {ETXTBSY, nullptr, FILE_ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(c.status, IExeIoMapErrno(c.error, c.path));
        if (!c.path) {
            errno = c.error;
            EXPECT_EQ(c.status, ExeMapLastError());
        }
    }
    // Anything else is logged before it becomes 3.
    LogQueueReader* const reader = LogQueueOpen(0);
    EXPECT_EQ(FILE_ERROR_PATH_NOT_FOUND, IExeIoMapErrno(EIO, nullptr));
    EXPECT_EQ("Unexpected system error [EIO, errno 5]\n", ReadLog(reader));
    LogQueueClose(reader);
}

TEST_F(ExeIoFixture, MisuseIsFatal) {
    const std::string path = TestPath("misuse");
    WriteFile(path, "x");
    uint32_t error;
    EXPECT_DEATH(Open(path, EXE_IO_OPEN_WRITE | EXE_IO_OPEN_READ_ONLY, &error),
                 "Assertion: \\(flags & FLAGS\\) != FLAGS");
    EXPECT_DEATH(ExeIoFileOpen(Wide(path).c_str(), nullptr, &error, 0, 0, nullptr, nullptr),
                 "Assertion: notifyProc");
    // Only full paths of the program's own form.
    EXPECT_DEATH(ExeIoFileOpen(u"relative\\misuse", IgnoreNotice, &error, 0, 0, nullptr, nullptr),
                 "Assertion: !StrCmpI\\(fullPath, temp\\)");
    EXPECT_DEATH(ExeIoFileOpen(Wide(TestGetTempDir() + "/./misuse").c_str(), IgnoreNotice, &error, 0, 0,
                               nullptr, nullptr),
                 "Assertion: !StrCmpI\\(fullPath, temp\\)");
    EXPECT_DEATH(ExeIoFileOpen(Wide(TestGetTempDir() + "/" + std::string(300, 'n')).c_str(), IgnoreNotice,
                               &error, 0, 0, nullptr, nullptr),
                 "Assertion: PathFromString\\(temp, fullPath, arrsize\\(temp\\)\\)");
    // Shared: the death tests' children open it again while this one holds it.
    CExeIoFile* const file = Open(path, EXE_IO_OPEN_READ_ONLY, &error);
    ASSERT_NE(nullptr, file);
    char buffer[4];
    EXPECT_DEATH(ExeIoFileRead(file, buffer, 0, 0, 0, 0), "Assertion: bytes");
    EXPECT_DEATH(ExeIoFileRead(file, nullptr, 0, 4, 0, 0), "Assertion: buffer");
    // Queueing while the workers are being stopped.
    EXPECT_DEATH(
        {
            IExeIoStopRequests();
            ExeIoFileQueueNotify(file, false, 0);
        },
        "Assertion: !s_destroying");
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Requests --------------------------------------------------------------------

TEST_F(ExeIoFixture, RequestsRunInOrderWithTheirNotices) {
    const std::string path = TestPath("ordered");
    WriteFile(path, Pattern(300));
    uint32_t error;
    CExeIoFile* const file = Open(path, 0, &error);
    ASSERT_NE(nullptr, file);

    char first[100], second[100];
    const uint32_t t1 = ExeIoFileRead(file, first, 0, 100, EXE_IO_FLAG_NOTIFY, 11);
    const uint32_t t2 = ExeIoFileWrite(file, "XYZ", 100, 3, EXE_IO_FLAG_NOTIFY, 12);
    const uint32_t t3 = ExeIoFileRead(file, second, 98, 100, EXE_IO_FLAG_NOTIFY, 13);
    const uint32_t t4 = ExeIoFileQueueNotify(file, true, 14);
    const uint32_t t5 = ExeIoFileRead(file, second, 0, 1, 0, 15); // no notice
    EXPECT_TRUE(t1 && t2 > t1 && t3 > t2 && t4 > t3 && t5 > t4);
    EXPECT_EQ(5u, DrainQueue());

    const std::string content = Pattern(300);
    ASSERT_EQ(4u, m_recorder.notices.size());
    const uint32_t codes[] = {NOTIFY_FILE_READ, NOTIFY_FILE_WRITE, NOTIFY_FILE_READ, NOTIFY_FILE_BARRIER};
    const uint32_t tickets[] = {t1, t2, t3, t4};
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Notice& notice = m_recorder.notices[i];
        EXPECT_EQ(codes[i], notice.code);
        EXPECT_EQ(tickets[i], notice.record.ticket);
        EXPECT_EQ(11u + i, notice.record.param);
        EXPECT_EQ(FILE_SUCCESS, notice.record.error);
    }
    EXPECT_EQ(content.substr(0, 100), m_recorder.notices[0].data);
    EXPECT_EQ(100u, m_recorder.notices[1].record.transfer.offset);
    EXPECT_EQ(3u, m_recorder.notices[1].record.transfer.bytes);
    // The second read comes after the write.
    EXPECT_EQ(content.substr(98, 2) + "XYZ" + content.substr(103, 95), m_recorder.notices[2].data);
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// A read of 4,096 bytes 100 bytes before the end fills 100 and zeros the rest.
TEST_F(ExeIoFixture, ReadPastTheEndZeroFills) {
    const std::string path = TestPath("short");
    const std::string content = Pattern(5000);
    WriteFile(path, content);
    uint32_t error;
    CExeIoFile* const file = Open(path, 0, &error);
    ASSERT_NE(nullptr, file);

    for (const uint32_t flags : {EXE_IO_FLAG_NOTIFY, EXE_IO_FLAG_SYNC}) {
        SCOPED_TRACE(flags);
        std::string buffer(4096, '\xAA');
        ExeIoFileRead(file, buffer.data(), 4900, 4096, flags, 0);
        DrainQueue();
        EXPECT_EQ(content.substr(4900), buffer.substr(0, 100));
        EXPECT_EQ(std::string(3996, '\0'), buffer.substr(100));
    }
    ASSERT_EQ(1u, m_recorder.notices.size());
    EXPECT_EQ(FILE_SUCCESS, m_recorder.notices[0].record.error);
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Short transfers and interrupted calls are carried on to the whole count.
TEST_F(ExeIoFixture, TransfersLoopOverShortAndInterruptedCalls) {
    static std::atomic<unsigned> s_calls;
    const ExeIoSysCalls calls = {
        [](int fd, void* buffer, size_t bytes, off_t offset) -> ssize_t {
            if (s_calls++ % 2) {
                errno = EINTR;
                return -1;
            }
            return pread(fd, buffer, bytes < 7 ? bytes : 7, offset);
        },
        [](int fd, const void* buffer, size_t bytes, off_t offset) -> ssize_t {
            if (s_calls++ % 2) {
                errno = EINTR;
                return -1;
            }
            return pwrite(fd, buffer, bytes < 7 ? bytes : 7, offset);
        },
    };
    IExeIoSetSysCalls(&calls);

    const std::string path = TestPath("loops");
    uint32_t error;
    CExeIoFile* const file = Open(path, EXE_IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    const std::string content = Pattern(1000);
    ExeIoFileWrite(file, content.data(), 10, 1000, EXE_IO_FLAG_SYNC, 0);
    EXPECT_EQ(FILE_SUCCESS, ExeMapLastError());
    std::string back(1010, '\xAA');
    ExeIoFileRead(file, back.data(), 0, 1010, EXE_IO_FLAG_NOTIFY, 0);
    DrainQueue();
    EXPECT_GT(s_calls.load(), 500u);
    EXPECT_EQ(std::string(10, '\0') + content, back);
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Reads done at once on many threads go through descriptors of their own
// group's, every one a description of the file that was opened: they read
// its bytes even once its path names another file.
TEST_F(ExeIoFixture, ReadsOnManyThreadsUseDescriptorsOfTheOpenedFile) {
    static std::mutex s_lock;
    static std::vector<int> s_fds;
    const ExeIoSysCalls calls = {
        [](int fd, void* buffer, size_t bytes, off_t offset) -> ssize_t {
            {
                std::lock_guard<std::mutex> guard(s_lock);
                s_fds.push_back(fd);
            }
            return pread(fd, buffer, bytes, offset);
        },
        nullptr,
    };
    const std::string path = TestPath("shared-reads");
    WriteFile(path, Pattern(100));
    uint32_t error;
    CExeIoFile* const file = Open(path, 0, &error);
    ASSERT_NE(nullptr, file);
    // Another file takes the path: the open one stays what the reads see.
    const std::string other = TestPath("shared-reads-new");
    WriteFile(other, std::string(100, 'x'));
    ASSERT_EQ(0, rename(other.c_str(), path.c_str()));

    IExeIoSetSysCalls(&calls);
    std::atomic<unsigned> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned index = 0; index < 8; ++index) {
        threads.emplace_back([&] {
            for (unsigned round = 0; round < 20; ++round) {
                std::string buffer(40, '\0');
                ExeIoFileRead(file, buffer.data(), 30, 40, EXE_IO_FLAG_SYNC, 0);
                wrong += ExeMapLastError() != FILE_SUCCESS || buffer != Pattern(70).substr(30);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0u, wrong.load());

    std::vector<int> fds;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        fds = s_fds;
    }
    std::sort(fds.begin(), fds.end());
    fds.erase(std::unique(fds.begin(), fds.end()), fds.end());
    EXPECT_GT(fds.size(), 1u) << "the groups read through descriptors of their own";
    struct stat opened = {};
    ASSERT_EQ(0, fstat(file->Fd(), &opened));
    for (const int fd : fds) {
        struct stat seen = {};
        ASSERT_EQ(0, fstat(fd, &seen));
        EXPECT_EQ(opened.st_ino, seen.st_ino);
    }
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// A failed read is no success: its notice carries the status, the log names
// it, and the buffer holds what came before the failure, then zeros.
TEST_F(ExeIoFixture, FailedReadCarriesItsError) {
    static std::atomic<unsigned> s_calls;
    const ExeIoSysCalls calls = {
        [](int fd, void* buffer, size_t bytes, off_t offset) -> ssize_t {
            if (s_calls++) {
                errno = EIO;
                return -1;
            }
            return pread(fd, buffer, bytes < 10 ? bytes : 10, offset);
        },
        nullptr,
    };
    const std::string path = TestPath("failing");
    WriteFile(path, Pattern(100));
    uint32_t error;
    CExeIoFile* const file = Open(path, 0, &error);
    ASSERT_NE(nullptr, file);

    IExeIoSetSysCalls(&calls);
    std::string buffer(50, '\xAA');
    const uint32_t ticket = ExeIoFileRead(file, buffer.data(), 0, 50, EXE_IO_FLAG_NOTIFY, 5);
    LogQueueReader* const reader = LogQueueOpen(0);
    DrainQueue();
    EXPECT_EQ("ExeIo: read of 50 bytes at 0 failed: EIO (5)\n", ReadLog(reader));
    LogQueueClose(reader);

    ASSERT_EQ(1u, m_recorder.notices.size());
    const Notice& notice = m_recorder.notices[0];
    EXPECT_EQ(ticket, notice.record.ticket);
    EXPECT_EQ(FILE_ERROR_PATH_NOT_FOUND, notice.record.error);
    EXPECT_EQ(Pattern(10) + std::string(40, '\0'), notice.data);

    // The same read done at once answers its status through the last error.
    s_calls = 1;
    ExeIoFileRead(file, buffer.data(), 0, 50, EXE_IO_FLAG_SYNC, 0);
    EXPECT_EQ(FILE_ERROR_PATH_NOT_FOUND, ExeMapLastError());
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeIoFixture, FlushSetsTheLength) {
    const std::string path = TestPath("flushed");
    WriteFile(path, Pattern(100));
    uint32_t error;
    CExeIoFile* const file = Open(path, 0, &error);
    ASSERT_NE(nullptr, file);
    const uint32_t cut = ExeIoFileQueueFlush(file, true, 30, 1);
    const uint32_t keep = ExeIoFileQueueFlush(file, true, IO_FILE_DONT_TRUNCATE, 2);
    ExeIoFileQueueFlush(file, true, 60, 3); // grows the file with zeros
    EXPECT_EQ(3u, DrainQueue());
    ASSERT_EQ(3u, m_recorder.notices.size());
    EXPECT_EQ(cut, m_recorder.notices[0].record.ticket);
    EXPECT_EQ(30u, m_recorder.notices[0].record.flush.size);
    EXPECT_EQ(keep, m_recorder.notices[1].record.ticket);
    EXPECT_EQ(IO_FILE_DONT_TRUNCATE, m_recorder.notices[1].record.flush.size);
    for (const Notice& notice : m_recorder.notices) {
        EXPECT_EQ(NOTIFY_FILE_FLUSH, notice.code);
        EXPECT_EQ(FILE_SUCCESS, notice.record.flush.error);
        EXPECT_EQ(FILE_SUCCESS, notice.record.error);
    }
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(Pattern(30) + std::string(30, '\0'), TestReadFile(path));
}

// A close while requests are queued keeps the file open and locked until the
// last of them ran; the length it asks for comes after them.
TEST_F(ExeIoFixture, CloseWaitsForQueuedRequests) {
    const std::string path = TestPath("closing");
    uint32_t error;
    CExeIoFile* const file = Open(path, EXE_IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    const int fd = file->Fd();
    const std::string content = Pattern(100);
    ExeIoFileWrite(file, content.data(), 0, 100, 0, 0);
    ExeIoFileWrite(file, content.data(), 100, 100, 0, 0);
    ExeIoFileClose(file, 150);

    EXPECT_TRUE(IsFdOpen(fd));
    EXPECT_EQ(nullptr, Open(path, 0, &error));
    EXPECT_EQ(FILE_ERROR_SHARING_VIOLATION, error);
    EXPECT_TRUE(IExeIoExecuteNext());
    EXPECT_TRUE(IsFdOpen(fd));
    EXPECT_TRUE(IExeIoExecuteNext());
    EXPECT_FALSE(IsFdOpen(fd));
    EXPECT_EQ(content + content.substr(0, 50), TestReadFile(path));

    CExeIoFile* const again = Open(path, EXE_IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, again);
    ExeIoFileClose(again, 10); // nothing queued: at once
    EXPECT_EQ(content.substr(0, 10), TestReadFile(path));
}

// Tickets -------------------------------------------------------------------

TEST_F(ExeIoFixture, TicketAfterTheLastIsOne) {
    const std::string path = TestPath("tickets");
    uint32_t error;
    CExeIoFile* const file = Open(path, EXE_IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    IExeIoSetTicketCounter(0xFFFFFFFE);
    EXPECT_EQ(0xFFFFFFFFu, ExeIoFileQueueNotify(file, false, 0));
    EXPECT_EQ(1u, ExeIoFileQueueNotify(file, false, 0));
    EXPECT_EQ(2u, ExeIoFileQueueNotify(file, false, 0));
    DrainQueue();
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeIoFixture, WaitByTicket) {
    const std::string path = TestPath("waited");
    uint32_t error;
    CExeIoFile* const file = Open(path, EXE_IO_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    const uint32_t first = ExeIoFileQueueNotify(file, false, 0);
    const uint32_t second = ExeIoFileQueueNotify(file, false, 0);

    EXPECT_FALSE(ExeIoFileWait(file, first, 0));
    EXPECT_TRUE(ExeIoFileWait(file, first + 1000, 0)); // unknown
    // A waiter that times out leaves its entry: completing the request later
    // must not touch it.
    EXPECT_FALSE(ExeIoFileWait(file, first, 1));
    EXPECT_TRUE(IExeIoExecuteNext());
    EXPECT_TRUE(ExeIoFileWait(file, first, 0));
    EXPECT_FALSE(ExeIoFileWait(nullptr, second, 0));

    // A waiter without limit wakes when a worker completes its request.
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = ExeIoFileWait(nullptr, second, EXE_IO_WAIT_FOREVER); });
    while (!IExeIoGetWaiterCount(second))
        std::this_thread::yield();
    EXPECT_FALSE(woke);
    EXPECT_TRUE(IExeIoExecuteNext());
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(ExeIoFileWait(file, second, 0));
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// A finish runs a read that may run and no worker took on the calling thread,
// notice and all, leaving the requests before it queued; one held back by a
// write before it waits for that write and reads what it wrote.
TEST_F(ExeIoFixture, FinishRunsWhatMayRunAndWaitsForTheRest) {
    const std::string path = TestPath("finished");
    WriteFile(path, "abcdef");
    uint32_t error;
    CExeIoFile* const file = Open(path, 0, &error);
    ASSERT_NE(nullptr, file);
    char first[3] = {}, second[3] = {}, third[3] = {};
    const uint32_t t1 = ExeIoFileRead(file, first, 0, 3, EXE_IO_FLAG_NOTIFY, 1);
    const uint32_t t2 = ExeIoFileRead(file, second, 3, 3, EXE_IO_FLAG_NOTIFY, 2);
    ExeIoFileFinish(t2);
    EXPECT_EQ("def", std::string(second, 3));
    EXPECT_FALSE(ExeIoFileWait(nullptr, t1, 0));
    ASSERT_EQ(1u, m_recorder.notices.size());
    EXPECT_EQ(2u, m_recorder.notices[0].record.param);
    EXPECT_EQ(1u, IExeIoGetRunnableCount());
    EXPECT_EQ(0u, IExeIoGetRunningCount());
    ExeIoFileFinish(t1);
    EXPECT_EQ("abc", std::string(first, 3));
    ExeIoFileFinish(t1); // done: returns at once

    const uint32_t t3 = ExeIoFileWrite(file, "XYZ", 0, 3, EXE_IO_FLAG_NOTIFY, 3);
    const uint32_t t4 = ExeIoFileRead(file, third, 0, 3, EXE_IO_FLAG_NOTIFY, 4);
    std::thread finisher([t4] { ExeIoFileFinish(t4); });
    ASSERT_TRUE(TestWaitUntil([t4] { return IExeIoGetWaiterCount(t4) == 1; }));
    EXPECT_EQ(2u, DrainQueue());
    finisher.join();
    EXPECT_TRUE(ExeIoFileWait(nullptr, t3, 0));
    EXPECT_EQ("XYZ", std::string(third, 3));
    ASSERT_EQ(4u, m_recorder.notices.size());
    EXPECT_EQ(3u, m_recorder.notices[2].record.param);
    EXPECT_EQ(4u, m_recorder.notices[3].record.param);
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// With the workers ------------------------------------------------------------

// The workers carry out the requests as the program runs them.
struct ExeIoWorkerFixture : ExeIoFixture {
    void SetUp() override {}
};

pid_t GetTid() {
    return (pid_t)syscall(SYS_gettid);
}

// A read queued behind a write of the same file waits for it with both
// workers serving: while the write is held, the other worker declines the
// read, yet serves another file's read meanwhile; testing a ticket does not
// stall behind the held write.
TEST_F(ExeIoWorkerFixture, ReadAfterAWriteKeepsItsOrderOnBothWorkers) {
    struct Call {
        unsigned event;
        pid_t tid;
    };
    static std::atomic<bool> s_firstStarted, s_releaseFirst, s_declined;
    static std::atomic<uint32_t> s_second;
    static std::atomic<pid_t> s_firstTid;
    static std::mutex s_lock;
    // 1/2 start, 10/20 end of the write at 0 and the read at 100 of "ordered"; 3 other
    static std::vector<Call> s_calls;
    const ExeIoSysCalls calls = {
        [](int fd, void* buffer, size_t bytes, off_t offset) -> ssize_t {
            const unsigned which = bytes == 1 ? 3 : 2;
            {
                std::lock_guard<std::mutex> guard(s_lock);
                s_calls.push_back({which, GetTid()});
            }
            const ssize_t got = pread(fd, buffer, bytes, offset);
            std::lock_guard<std::mutex> guard(s_lock);
            s_calls.push_back({which * 10, GetTid()});
            return got;
        },
        [](int fd, const void* buffer, size_t bytes, off_t offset) -> ssize_t {
            {
                std::lock_guard<std::mutex> guard(s_lock);
                s_calls.push_back({1, GetTid()});
            }
            s_firstTid = GetTid();
            s_firstStarted = true;
            while (!s_releaseFirst)
                std::this_thread::yield();
            const ssize_t put = pwrite(fd, buffer, bytes, offset);
            std::lock_guard<std::mutex> guard(s_lock);
            s_calls.push_back({10, GetTid()});
            return put;
        },
    };
    // A failed check leaves the test early: the held write goes on then, so
    // that the teardown can end.
    struct CRelease {
        ~CRelease() { s_releaseFirst = true; }
    } release;
    // Notes a worker that saw the read pending and took nothing.
    IExeSetRequestExecutor([]() -> bool {
        const uint32_t second = s_second;
        const bool pending = second && !ExeIoFileWait(nullptr, second, 0);
        const bool ran = IExeIoExecuteNext();
        if (pending && !ran && GetTid() != s_firstTid)
            s_declined = true;
        return ran;
    });
    const std::string path = TestPath("ordered");
    const std::string other = TestPath("other");
    WriteFile(path, Pattern(200));
    WriteFile(other, "o");
    uint32_t error;
    CExeIoFile* const file = Open(path, 0, &error);
    CExeIoFile* const otherFile = Open(other, 0, &error);
    ASSERT_NE(nullptr, file);
    ASSERT_NE(nullptr, otherFile);
    IExeIoSetSysCalls(&calls);

    const std::string first(100, 'W');
    char second[100], third[1];
    const uint32_t t1 = ExeIoFileWrite(file, first.data(), 0, 100, EXE_IO_FLAG_NOTIFY, 1);
    ASSERT_TRUE(TestWaitUntil([] { return s_firstStarted.load(); }));
    const uint32_t t3 = ExeIoFileRead(otherFile, third, 0, 1, 0, 3);
    EXPECT_TRUE(ExeIoFileWait(otherFile, t3, EXE_IO_WAIT_FOREVER));
    EXPECT_EQ('o', third[0]);

    const uint32_t t2 = ExeIoFileRead(file, second, 100, 100, EXE_IO_FLAG_NOTIFY, 2);
    s_second = t2;
    IExeSignalWorker(); // in case the queue's own signal came before the ticket was noted
    ASSERT_TRUE(TestWaitUntil([] { return s_declined.load(); }));
    EXPECT_FALSE(ExeIoFileWait(file, t1, 0));
    EXPECT_FALSE(ExeIoFileWait(file, t2, 0));
    s_releaseFirst = true;
    EXPECT_TRUE(ExeIoFileWait(file, t2, EXE_IO_WAIT_FOREVER));
    EXPECT_TRUE(ExeIoFileWait(file, t1, EXE_IO_WAIT_FOREVER)); // its notice may run late

    std::lock_guard<std::mutex> guard(s_lock);
    std::vector<unsigned> order;
    for (const Call& call : s_calls) {
        if (call.event == 3) {
            EXPECT_NE(s_firstTid.load(), call.tid); // the other worker served the other file
        }
        if (call.event % 10)
            order.push_back(call.event);
    }
    EXPECT_EQ((std::vector<unsigned>{1, 3, 2}), order);
    ASSERT_EQ(6u, s_calls.size());
    EXPECT_EQ(10u, s_calls[3].event); // the write ended before the read began
    EXPECT_EQ(2u, s_calls[4].event);
    EXPECT_NE(GetTid(), s_firstTid.load());
    // The notices may overlap, in either order.
    ASSERT_EQ(2u, m_recorder.notices.size());
    EXPECT_EQ(t1 + t2, m_recorder.notices[0].record.ticket + m_recorder.notices[1].record.ticket);
    EXPECT_EQ(Pattern(200).substr(100), std::string(second, 100));
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
    ExeIoFileClose(otherFile, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(first + Pattern(200).substr(100), TestReadFile(path));
}

// Reads of one file run side by side on both workers: the first read is held
// until the second has begun. Were a file's reads run one at a time, the
// first would give up after the bounded wait and they would never overlap.
TEST_F(ExeIoWorkerFixture, ReadsOfOneFileRunOnBothWorkersAtOnce) {
    static std::atomic<int> s_reading{0}, s_mostAtOnce{0};
    const ExeIoSysCalls calls = {
        [](int fd, void* buffer, size_t bytes, off_t offset) -> ssize_t {
            const int now = ++s_reading;
            for (int most = s_mostAtOnce.load();
                 most < now && !s_mostAtOnce.compare_exchange_weak(most, now);) {
            }
            if (!offset)
                TestWaitUntil([] { return s_mostAtOnce.load() == 2; });
            const ssize_t got = pread(fd, buffer, bytes, offset);
            --s_reading;
            return got;
        },
        nullptr,
    };
    const std::string path = TestPath("together");
    WriteFile(path, Pattern(200));
    uint32_t error;
    CExeIoFile* const file = Open(path, 0, &error);
    ASSERT_NE(nullptr, file);
    IExeIoSetSysCalls(&calls);
    char first[100], second[100];
    const uint32_t t1 = ExeIoFileRead(file, first, 0, 100, EXE_IO_FLAG_NOTIFY, 1);
    const uint32_t t2 = ExeIoFileRead(file, second, 100, 100, EXE_IO_FLAG_NOTIFY, 2);
    EXPECT_TRUE(ExeIoFileWait(file, t1, EXE_IO_WAIT_FOREVER));
    EXPECT_TRUE(ExeIoFileWait(file, t2, EXE_IO_WAIT_FOREVER));
    EXPECT_EQ(2, s_mostAtOnce.load());
    EXPECT_EQ(Pattern(200), std::string(first, 100) + std::string(second, 100));
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// What may run of one file's queue, before each request the test carries out
// (in queue order): reads side by side, a write, a flush or a barrier alone,
// once all before it are done, and nothing after it before it is done.
TEST_F(ExeIoFixture, ReadsRunTogetherEverythingElseAlone) {
    struct Case {
        const char* kinds; // R read, W write, F flush, B barrier
        std::vector<unsigned> runnable;
    };
    const Case kCases[] = {
        {"RRR", {3, 2, 1, 0}}, {"RRWRRBR", {2, 1, 1, 2, 1, 1, 1, 0}},
        {"WRR", {1, 2, 1, 0}}, {"RFRW", {1, 1, 1, 1, 0}},
        {"BWR", {1, 1, 1, 0}},
    };
    const std::string path = TestPath("waves");
    WriteFile(path, Pattern(100));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kinds);
        m_recorder.notices.clear();
        uint32_t error;
        CExeIoFile* const file = Open(path, 0, &error);
        ASSERT_NE(nullptr, file);
        char buffer[10];
        std::vector<uint32_t> tickets;
        for (const char* kind = c.kinds; *kind; ++kind) {
            switch (*kind) {
            case 'R':
                tickets.push_back(ExeIoFileRead(file, buffer, 0, 10, EXE_IO_FLAG_NOTIFY, 0));
                break;
            case 'W':
                tickets.push_back(ExeIoFileWrite(file, "0123456789", 0, 10, EXE_IO_FLAG_NOTIFY, 0));
                break;
            case 'F':
                tickets.push_back(ExeIoFileQueueFlush(file, true, IO_FILE_DONT_TRUNCATE, 0));
                break;
            default:
                tickets.push_back(ExeIoFileQueueNotify(file, true, 0));
                break;
            }
        }
        std::vector<unsigned> runnable;
        do {
            runnable.push_back(IExeIoGetRunnableCount());
        } while (IExeIoExecuteNext());
        EXPECT_EQ(c.runnable, runnable);
        ASSERT_EQ(tickets.size(), m_recorder.notices.size());
        for (size_t i = 0; i < tickets.size(); ++i)
            EXPECT_EQ(tickets[i], m_recorder.notices[i].record.ticket);
        ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
    }
}

// A notify procedure runs on a worker outside its idle pass: it may test a
// ticket, but waiting for one is fatal.
TEST_F(ExeIoWorkerFixture, NoticeMustNotWait) {
    static uint32_t s_held;
    const ExeIoSysCalls calls = {
        [](int, void*, size_t, off_t) -> ssize_t {
            for (;;)
                std::this_thread::yield(); // held until the process ends
        },
        nullptr,
    };
    const std::string heldPath = TestPath("held");
    const std::string path = TestPath("nowait");
    WriteFile(heldPath, "x");
    WriteFile(path, "x");
    EXPECT_EXIT(
        {
            IExeIoSetSysCalls(&calls);
            uint32_t error;
            CExeIoFile* const held = Open(heldPath, 0, &error);
            CExeIoFile* const file = ExeIoFileOpen(
                Wide(path).c_str(),
                [](CExeIoFile*, uint32_t, ExeIoNotify*, uintptr_t*) {
                    if (!ExeIoFileWait(nullptr, s_held, 0))
                        ExeIoFileWait(nullptr, s_held, 10);
                },
                &error, 0, 0, nullptr, nullptr);
            char buffer[1];
            s_held = ExeIoFileRead(held, buffer, 0, 1, 0, 0);
            ExeIoFileWait(nullptr, ExeIoFileQueueNotify(file, true, 0), EXE_IO_WAIT_FOREVER);
        },
        ExitedWithCode(1), "Assertion: AssertCanWait");
}

// An optional file that meets a full disk fails its writes and flushes with
// their own status; the process goes on, and the full disk is logged once.
TEST_F(ExeIoFixture, FullDiskFailsOnlyTheRequestsOfAnOptionalFile) {
    const ExeIoSysCalls calls = {
        nullptr,
        [](int, const void*, size_t, off_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        },
    };
    const std::string path = TestPath("optional");
    uint32_t error;
    CExeIoFile* const file = Open(path, EXE_IO_OPEN_WRITE | EXE_IO_OPEN_OPTIONAL, &error);
    ASSERT_NE(nullptr, file);
    IExeIoSetSysCalls(&calls);
    LogQueueReader* const reader = LogQueueOpen(0);
    for (int i = 0; i < 3; ++i)
        ExeIoFileWrite(file, "data", 0, 4, EXE_IO_FLAG_NOTIFY, 0);
    EXPECT_EQ(3u, DrainQueue());
    const std::string log = ReadLog(reader);
    LogQueueClose(reader);
    EXPECT_LE(TestCountOf(log, "disk is full"), 1u) << log;
    EXPECT_EQ(std::string::npos, log.find("Disk full!"));
    ASSERT_EQ(3u, m_recorder.notices.size());
    for (const Notice& notice : m_recorder.notices)
        EXPECT_EQ(FILE_ERROR_DISK_FULL, notice.record.error);

    ExeIoFileWrite(file, "data", 0, 4, EXE_IO_FLAG_SYNC, 0);
    EXPECT_EQ(FILE_ERROR_DISK_FULL, ExeMapLastError());
    ExeIoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// The message box of a full disk, shown on standard error.
unsigned PrintBox(HOsWindow owner, const char text[], const char caption[], uint32_t flags) {
    fprintf(stderr, "Box %s|%s|%u|%#x\n", caption, text, (unsigned)owner, flags);
    return OS_MSGBOX_ANSWER_OK;
}

// A full disk shows its box, then ends the process from the worker at once
// with its report, without the exit handlers: they would wait for that very
// worker. Without a display the box answers at once.
TEST_F(ExeIoWorkerFixture, FullDiskShowsItsBoxAndEndsTheProcess) {
    struct Case {
        int error;
        bool display; // the test's own box, else the window system's without a display
        bool flush;   // a fatal flush registered (the log file's, while it is open)
        const char* output;
    };
    const Case kCases[] = {
        {ENOSPC, true, false, "Error: Disk full!\nBox Error\\|Disk full!\\|0\\|0x10\n$"},
        {EDQUOT, true, false, "Error: Disk full!\nBox Error\\|Disk full!\\|0\\|0x10\n$"},
        {ENOSPC, false, false, "Error: Disk full!\n$"},
        {ENOSPC, true, true, "Flushed\nError: Disk full!\nBox Error\\|Disk full!\\|0\\|0x10\n$"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.error);
        static int s_error;
        s_error = c.error;
        const ExeIoSysCalls calls = {
            nullptr,
            [](int, const void*, size_t, off_t) -> ssize_t {
                errno = s_error;
                return -1;
            },
        };
        const std::string path = TestPath("full");
        EXPECT_EXIT(
            {
                if (c.display) {
                    IOsMessageBoxSetProc(PrintBox);
                } else {
                    setenv("SDL_VIDEODRIVER", "dummy", 1);
                    unsetenv("DISPLAY");
                    unsetenv("WAYLAND_DISPLAY");
                }
                if (c.flush) {
                    ExeSetFatalFlushProc([] {
                        fprintf(stderr, "Flushed\n");
                        return true;
                    });
                }
                IExeIoSetSysCalls(&calls);
                atexit([] { _exit(7); });
                uint32_t error;
                CExeIoFile* const file = Open(path, EXE_IO_OPEN_WRITE, &error);
                const uint32_t ticket = ExeIoFileWrite(file, "data", 0, 4, 0, 0);
                ExeIoFileWait(file, ticket, EXE_IO_WAIT_FOREVER);
                exit(0);
            },
            ExitedWithCode(1), c.output);
    }
}

} // namespace
