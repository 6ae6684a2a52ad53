// The disk as a test sees it under the I/O executive and the file manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The system reads and writes of the I/O executive, watched and steered by
// a test while the object lives (one at a time): reads and the bytes they
// ask for are counted, writes
// recorded, and writes can be held until the test releases them, or fail
// with an I/O error as a failing disk's would, or as a full disk's would.
class CTestDiskCalls {
public:
    enum : unsigned {
        TEST_DISK_PASS,        // every call goes to the disk
        TEST_DISK_HOLD_WRITES, // writes wait for Release
        TEST_DISK_FAIL_WRITES, // writes fail (EIO) and reach nothing
        TEST_DISK_FAIL_READS,  // reads fail (EIO) and read nothing
        TEST_DISK_FULL,        // writes fail as on a full disk (ENOSPC) and reach nothing
        TEST_DISK_HOLD_READS,  // reads wait for Release
    };
    struct Write {
        uint64_t offset;
        size_t bytes;
        uint8_t first; // the first byte written
    };

    explicit CTestDiskCalls(unsigned mode = TEST_DISK_PASS);
    // Releases a held write before the calls go back to the system's own.
    ~CTestDiskCalls();
    CTestDiskCalls(const CTestDiskCalls&) = delete;
    CTestDiskCalls& operator=(const CTestDiskCalls&) = delete;

    unsigned Reads() const;
    uint64_t ReadBytes() const;
    std::vector<Write> Writes() const;
    // True while a write (or a read) waits for Release.
    bool Holding() const;
    void Release();
};

// Waits until the file manager has no open file object and no read or write
// in flight; false when it has not within ten seconds, which only a fault
// explains.
bool TestFileWaitIdle();
