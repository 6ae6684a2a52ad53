// Server bytes through the file client's engine: the greeting, the manifest,
// objects in and out of turn, sizes against the manifest, missing objects,
// broken connections with their requeues and back-offs, and what reaches the
// writer thread and the archive. The connection is detached (no socket, no
// cipher): the bytes are what the link would have deciphered.
//
// Input: one byte of settings (bits 0-2 the window - 1, bit 3 the program is
// asked for, bit 4 a cancel half-way), then chunks of {u16 length, bytes},
// each read by one update as the socket would have delivered it. After every
// update the progress must stay consistent: no more bytes done than in all,
// and counters that never run below zero.
#include "net/filecli/filecliint.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/file.h"
#include "tests/support/testsupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

HArchive IArchive() {
    static const HArchive s_archive = [] {
        const std::string path = TestTempPath("filecli-fuzz.dat");
        TestWriteFile(path, "");
        uint32_t error = 0;
        return FileOpenArchive(TestWiden(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    }();
    return s_archive;
}

void ICheckProgress(const FileCli* cli) {
    FileCliProgress progress;
    FileCliGetProgress(cli, &progress);
    // Underflow shows as a count near the top of the range.
    if (progress.bytesDone > progress.bytesTotal || progress.bytesTotal > (1ull << 40) ||
        progress.filesLeft > FILE_CLI_QUEUE_MAX + FC_MANIFEST_MAX_ENTRIES ||
        progress.phase >= FILE_CLI_PHASES)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1 << 20))
        return 0;
    const uint8_t settings = data[0];
    ++data;
    --size;
    FileCliConfig config;
    config.host = u"127.0.0.1:1";
    config.archive = IArchive();
    config.window = 1 + (settings & 7);
    config.maxTries = 3;
    config.retryBaseMs = 1;
    config.retryMaxMs = 1;
    FileCli* const cli = FileCliCreate(config);
    FileCliQueueRequired(cli, 0);
    if (settings & 8)
        FileCliFetchProgram(cli);
    IFileCliConnOpenDetached(cli);
    size_t offset = 0;
    bool cancelled = false;
    while (offset + 2 <= size) {
        const uint32_t length = data[offset] | (uint32_t)data[offset + 1] << 8;
        offset += 2;
        const uint32_t bytes = (uint32_t)(size - offset < length ? size - offset : length);
        if (cli->conn != FILE_CLI_CONN_HELLO && cli->conn != FILE_CLI_CONN_READY)
            IFileCliConnOpenDetached(cli);
        IFileCliFeed(cli, data + offset, bytes);
        offset += bytes;
        ICheckProgress(cli);
        if ((settings & 16) && !cancelled && offset * 2 >= size) {
            FileCliCancelAll(cli);
            cancelled = true;
            ICheckProgress(cli);
        }
    }
    FileCliDestroy(cli);
    return 0;
}
