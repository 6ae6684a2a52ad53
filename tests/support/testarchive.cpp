/*
 * Fills archives for other tests and reads them back. The readers open one stream of a file by id,
 * copy the locked bytes into a string and release the lock before the handle. The openers work on
 * files in the test folder and end by making the archive the process-wide default, so whichever
 * opener ran last decides where later default lookups go.
 */
#include "tests/support/testarchive.h"

#include "base/os/core/err.h"
#include "tests/support/testsupport.h"

#include <cstdio>

std::string TestMakeNoise(uint32_t seed, size_t bytes) {
    std::string content(bytes, '\0');
    // Unsigned wraparound gives the same bytes on every platform. Seed 0 starts at state 1, steps
    // to 1103527590, and its top byte is 65, 'A'.
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : content) {
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        c = (char)(state >> 24);
    }
    return content;
}

bool TestReadArchiveStream(HArchive archive, FileId fileId, uint8_t stream, std::string* content) {
    // Cleared first, so a failed open never leaves an earlier stream's bytes in the result.
    content->clear();
    uint32_t error = 0;
    const HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* const data = FileLock(file, &bytes);
    content->assign(static_cast<const char*>(data), bytes);
    FileUnlock(file, data);
    FileClose(file);
    return true;
}

std::string TestReadArchiveId(HArchive archive, FileId fileId, uint8_t stream) {
    std::string content;
    return TestReadArchiveStream(archive, fileId, stream, &content) ? content : "<absent>";
}

HArchive TestOpenScratchDefaultArchive(const char* name) {
    // The initializer runs once, so the name given on the first call holds for the process and
    // later names are ignored.
    static const HArchive s_archive = [name] {
        const std::string path = TestTempPath(name);
        TestWriteFile(path, "");
        uint32_t error = 0;
        const HArchive archive =
            FileOpenArchive(TestWiden(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT(archive);
        return archive;
    }();
    // A test before may have made another archive the default and closed it.
    FileSetDefaultArchive(s_archive);
    return s_archive;
}

HArchive TestOpenFreshDefaultArchive(const char* prefix) {
    const std::string path = TestTempPath(TestUniqueName(prefix, ".dat"));
    uint32_t error = 0;
    const HArchive archive =
        FileOpenArchive(TestWiden(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        fprintf(stderr, "TestOpenFreshDefaultArchive: %s gave error %u\n", path.c_str(), error);
        return nullptr;
    }
    FileSetDefaultArchive(archive);
    return archive;
}

HArchive TestOpenDefaultArchiveCopy(const char* source, const char* prefix, uint32_t openFlags) {
    const std::string path = TestTempPath(TestUniqueName(prefix, ".dat"));
    if (!TestWriteFile(path, TestReadFile(source))) {
        fprintf(stderr, "TestOpenDefaultArchiveCopy: %s cannot be copied\n", source);
        return nullptr;
    }
    uint32_t error = 0;
    const HArchive archive = FileOpenArchive(TestWiden(path).c_str(), openFlags, &error, nullptr);
    if (!archive) {
        fprintf(stderr, "TestOpenDefaultArchiveCopy: %s gave error %u\n", path.c_str(), error);
        return nullptr;
    }
    FileSetDefaultArchive(archive);
    return archive;
}
