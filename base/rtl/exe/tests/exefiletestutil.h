// Helpers of the file manager's and the file layer's tests: contents as
// byte vectors, archives and streams by name and id; paths, waits, the log
// and the disk calls come from the shared kits.
#pragma once

#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeseam.h"
#include "base/rtl/exe/exefileint.h"
#include "base/rtl/file.h"
#include "tests/support/testdisk.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using FileBytes = std::vector<uint8_t>;

// Text that compresses well, or noise that does not.
inline FileBytes FileTestContent(size_t bytes, uint32_t seed, bool compressible) {
    std::mt19937 random(seed);
    FileBytes data(bytes);
    static const char kText[] = "every module reads its data through the file layer, whole; ";
    for (size_t i = 0; i < bytes; ++i)
        data[i] = compressible ? (uint8_t)kText[(i + seed) % (sizeof(kText) - 1)] : (uint8_t)random();
    return data;
}

inline FileBytes FileTestRead(const std::string& path) {
    const std::string text = TestReadFile(path);
    return FileBytes(text.begin(), text.end());
}

inline void FileTestWrite(const std::string& path, const FileBytes& bytes) {
    ASSERT_TRUE(TestWriteFile(path, std::string(bytes.begin(), bytes.end()))) << path;
}

// The copy of one file's content that a lock gave.
inline FileBytes FileTestLockCopy(HFile file) {
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    const uint8_t* const begin = static_cast<const uint8_t*>(data);
    FileBytes copy(begin, begin + bytes);
    FileUnlock(file, data);
    return copy;
}

// The archive header's flags word as it is on disk.
constexpr uint32_t FILE_TEST_HEADER_FLAG_MODIFYING = 1;
constexpr uint32_t FILE_TEST_HEADER_FLAG_REPAIR = 2;
inline uint32_t FileTestHeaderFlags(const std::string& path) {
    const FileBytes image = FileTestRead(path);
    if (image.size() < 32)
        return UINT32_MAX;
    return (uint32_t)image[28] | (uint32_t)image[29] << 8 | (uint32_t)image[30] << 16 |
           (uint32_t)image[31] << 24;
}

inline HArchive FileTestOpenArchive(const std::string& name, uint32_t flags, uint32_t* error = nullptr) {
    uint32_t status = 0xEEEE;
    const HArchive archive = FileOpenArchive(TestWiden(TestTempPath(name)).c_str(), flags, &status, nullptr);
    if (error)
        *error = status;
    return archive;
}

inline HFile FileTestOpenPath(const std::string& name, uint32_t flags, uint32_t* error = nullptr) {
    uint32_t status = 0xEEEE;
    const HFile file = FileOpen(TestWiden(TestTempPath(name)).c_str(), flags, &status);
    if (error)
        *error = status;
    return file;
}

inline void FileTestWriteId(HArchive archive, FileId fileId, uint8_t stream, const FileBytes& content) {
    uint32_t error = 0xEEEE;
    const HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_WRITE, &error);
    ASSERT_NE(nullptr, file);
    // The data must not be null, even for no bytes.
    static const uint8_t kNothing = 0;
    FileWrite(file, content.empty() ? &kNothing : content.data(), (uint32_t)content.size());
    FileClose(file);
}

// The content of a stream; {0xEE} when it does not open.
inline FileBytes FileTestReadId(HArchive archive, FileId fileId, uint8_t stream = 0) {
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
inline void FileTestCloseArchive(HArchive archive) {
    const unsigned before = IExeFileGetOpenCount();
    FileCloseArchive(archive);
    EXPECT_TRUE(TestWaitUntil([&] { return IExeFileGetOpenCount() < before; }));
}

// The runs of the executive end with its teardown; every file the test
// opened must have closed by then.
struct FileTestFixture : ::testing::Test {
    void TearDown() override {
        EXPECT_TRUE(TestFileWaitIdle());
        ExeTeardown();
        IExeIoSetSysCalls(nullptr);
        IExeFileSetReplaceProc(nullptr);
    }
};
