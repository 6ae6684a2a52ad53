// Helpers of the file manager's and the file layer's tests: paths in the
// test's folder, contents, the log, counted and failing system calls, and
// waiting for the I/O executive.
#pragma once

#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeioint.h"
#include "base/rtl/exe/exefileint.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using FileBytes = std::vector<uint8_t>;

inline std::string FileTestPath (const std::string& name) {
    return TestGetTempDir() + "/" + name;
}

inline std::u16string FileTestWide (const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Text that compresses well, or noise that does not.
inline FileBytes FileTestContent (size_t bytes, uint32_t seed, bool compressible) {
    std::mt19937 random(seed);
    FileBytes data(bytes);
    static const char kText[] = "every module reads its data through the file layer, whole; ";
    for (size_t i = 0; i < bytes; ++i)
        data[i] = compressible ? (uint8_t)kText[(i + seed) % (sizeof(kText) - 1)] : (uint8_t)random();
    return data;
}

inline FileBytes FileTestRead (const std::string& path) {
    const std::string text = TestReadFile(path);
    return FileBytes(text.begin(), text.end());
}

inline void FileTestWrite (const std::string& path, const FileBytes& bytes) {
    FILE* const file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    if (!bytes.empty()) {
        ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
    }
    fclose(file);
}

inline bool FileTestExists (const std::string& path) {
    return !access(path.c_str(), F_OK);
}

// Waits for another thread to bring about a condition; false after ten
// seconds, which only a fault explains.
template <class Condition>
bool FileTestWaitUntil (Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Every file object closed and every transfer done.
inline bool FileTestWaitIdle () {
    return FileTestWaitUntil([] { return !IExeFileGetOpenCount() && !IExeFileGetBytesInFlight(); });
}

// The messages logged while it lives.
class CFileLogCapture {
public:
    CFileLogCapture () : m_reader(LogQueueOpen(0)) {}
    ~CFileLogCapture () { LogQueueClose(m_reader); }
    std::string Read () {
        int severity = 0;
        while (const char16_t* line = LogQueueRead(m_reader, &severity)) {
            for (; *line; ++line)
                m_text += (char)*line;
            m_text += '\n';
        }
        return m_text;
    }

private:
    LogQueueReader* m_reader;
    std::string m_text;
};

// The copy of one file's content that a lock gave.
inline FileBytes FileTestLockCopy (HFile file) {
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    const uint8_t* const begin = static_cast<const uint8_t*>(data);
    FileBytes copy(begin, begin + bytes);
    FileUnlock(file, data);
    return copy;
}

// Counts the system reads under the I/O executive, and the bytes they ask
// for, while it lives.
class CFileReadCounter {
public:
    CFileReadCounter () {
        sm_count = 0;
        sm_bytes = 0;
        static const ExeIoSysCalls calls = {Counted, nullptr};
        IExeIoSetSysCalls(&calls);
    }
    ~CFileReadCounter () { IExeIoSetSysCalls(nullptr); }
    unsigned Count () const { return sm_count.load(); }
    uint64_t Bytes () const { return sm_bytes.load(); }

private:
    static ssize_t Counted (int fd, void* buffer, size_t bytes, off_t offset) {
        ++sm_count;
        sm_bytes += bytes;
        return pread(fd, buffer, bytes, offset);
    }
    static inline std::atomic<unsigned> sm_count{0};
    static inline std::atomic<uint64_t> sm_bytes{0};
};

// The archive header's flags word as it is on disk.
constexpr uint32_t FILE_TEST_HEADER_FLAG_MODIFYING = 1;
constexpr uint32_t FILE_TEST_HEADER_FLAG_REPAIR = 2;
inline uint32_t FileTestHeaderFlags (const std::string& path) {
    const FileBytes image = FileTestRead(path);
    if (image.size() < 32)
        return UINT32_MAX;
    return (uint32_t)image[28] | (uint32_t)image[29] << 8 | (uint32_t)image[30] << 16 | (uint32_t)image[31] << 24;
}

inline HArchive FileTestOpenArchive (const std::string& name, uint32_t flags, uint32_t* error = nullptr) {
    uint32_t status = 0xEEEE;
    const HArchive archive = FileOpenArchive(FileTestWide(FileTestPath(name)).c_str(), flags, &status, nullptr);
    if (error)
        *error = status;
    return archive;
}

inline HFile FileTestOpenPath (const std::string& name, uint32_t flags, uint32_t* error = nullptr) {
    uint32_t status = 0xEEEE;
    const HFile file = FileOpen(FileTestWide(FileTestPath(name)).c_str(), flags, &status);
    if (error)
        *error = status;
    return file;
}

inline void FileTestWriteId (HArchive archive, FileId fileId, uint8_t stream, const FileBytes& content) {
    uint32_t error = 0xEEEE;
    const HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    // The data must not be null, even for no bytes.
    static const uint8_t kNothing = 0;
    FileWrite(file, content.empty() ? &kNothing : content.data(), (uint32_t)content.size());
    FileClose(file);
}

// The content of a stream; {0xEE} when it does not open.
inline FileBytes FileTestReadId (HArchive archive, FileId fileId, uint8_t stream = 0) {
    uint32_t error = 0xEEEE;
    const HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_READ, &error);
    if (!file)
        return FileBytes{0xEE};
    FileBytes content = FileTestLockCopy(file);
    FileClose(file);
    return content;
}

// Closes the archive, which no other handle may share, and waits until its
// object is gone.
inline void FileTestCloseArchive (HArchive archive) {
    const unsigned before = IExeFileGetOpenCount();
    FileCloseArchive(archive);
    EXPECT_TRUE(FileTestWaitUntil([&] { return IExeFileGetOpenCount() < before; }));
}

// The runs of the executive end with its teardown; every file the test
// opened must have closed by then.
struct FileTestFixture : ::testing::Test {
    void TearDown () override {
        EXPECT_TRUE(FileTestWaitIdle());
        ExeTeardown();
        IExeIoSetSysCalls(nullptr);
        IExeFileSetReplaceProc(nullptr);
    }
};
