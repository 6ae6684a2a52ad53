// The download process of the file client's crash test: fetches every
// required file from a file server into an archive and reports each file
// whose commit completed, as "stored <file id> <stream>" on a line of its
// own, the moment it learns of it; "done <files> <failures>" at the end.
// The test kills it at any point and checks the archive it leaves.
//   ks_filecli_crashchild <archive path> <host:port> <files per commit> <release key file>
// The server is keyed by the test server record and signs with the key of
// the file (the test's own, made in its process).
#include "net/filecli/filecli.h"

#include "base/os/exe/exeapi.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void IOnStored(void*, FileId fileId, uint8_t stream) {
    printf("stored %u %u\n", fileId, stream);
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: ks_filecli_crashchild <archive> <host:port> <files per commit> <key file>\n");
        return 2;
    }
    CTestMsgServerRecordScope record;
    const std::string keyFile = TestReadFile(argv[4]);
    CryptRsaPublicKeyFile releaseKey;
    if (!CryptRsaPublicKeyDecode(reinterpret_cast<const uint8_t*>(keyFile.data()), (uint32_t)keyFile.size(),
                                 &releaseKey))
        return 5;
    const CryptRsaKey key = releaseKey.GetKey();
    FileCliSetReleaseKey(&key);
    uint32_t error = 0;
    const HArchive archive =
        FileOpenArchive(TestWiden(argv[1]).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        printf("open failed %u\n", error);
        return 3;
    }
    const std::u16string host = TestWiden(argv[2]);
    FileCliConfig config;
    config.host = host.c_str();
    config.archive = archive;
    config.commitFiles = (uint32_t)strtoul(argv[3], nullptr, 10);
    config.retryBaseMs = 1;
    config.retryMaxMs = 20;
    config.storedProc = IOnStored;
    FileCli* const cli = FileCliCreate(config);
    if (!cli)
        return 4;
    FileCliQueueRequired(cli, 0);
    while (!FileCliIsIdle(cli)) {
        FileCliUpdate(cli);
        ExeYield(0);
    }
    FileCliProgress progress;
    FileCliGetProgress(cli, &progress);
    printf("done %u %u\n", progress.filesDone, progress.failures);
    fflush(stdout);
    FileCliDestroy(cli);
    FileCloseArchive(archive);
    ExeTeardown();
    return 0;
}
