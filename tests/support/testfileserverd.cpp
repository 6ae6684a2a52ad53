// The fake file server as a process of its own, for tests that start the
// real program against it:
//   ks_testfileserverd [-dir <folder>] [-file <id>[.<stream>] <path>]...
//                      [-program <path>] [-serverrecord <path>] [-releasekey <path>]
//                      [-untilstdin]
// -dir serves every file of the folder named "<id>" or "<id>.<stream>"
// (decimal); every file is required at start. -serverrecord writes the
// record a client needs as its server record setting, -releasekey the
// public key the manifest and program are signed with (the test release key). Once serving, it
// prints "port <n>" on a line of its own and serves until it is killed
// (or, with -untilstdin, until its standard input ends).
#include "tests/support/testfileserver.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace {

// "<id>" or "<id>.<stream>"; false for anything else.
bool IParseName(const std::string& name, uint32_t* fileId, uint8_t* stream) {
    char* end = nullptr;
    const unsigned long id = strtoul(name.c_str(), &end, 10);
    if (end == name.c_str() || !id || id > UINT32_MAX)
        return false;
    unsigned long streamValue = 0;
    if (*end == '.') {
        const char* const first = end + 1;
        streamValue = strtoul(first, &end, 10);
        if (end == first || streamValue > 255)
            return false;
    }
    if (*end)
        return false;
    *fileId = (uint32_t)id;
    *stream = (uint8_t)streamValue;
    return true;
}

bool IAddFile(CTestFileServer& server, const std::string& name, const std::string& path) {
    uint32_t fileId = 0;
    uint8_t stream = 0;
    if (!IParseName(name, &fileId, &stream) || !TestFileExists(path)) {
        fprintf(stderr, "ks_testfileserverd: cannot serve %s as %s\n", path.c_str(), name.c_str());
        return false;
    }
    server.SetFile(fileId, stream, TestReadFile(path));
    return true;
}

bool IAddFolder(CTestFileServer& server, const std::string& folder) {
    DIR* const dir = opendir(folder.c_str());
    if (!dir) {
        fprintf(stderr, "ks_testfileserverd: cannot read %s\n", folder.c_str());
        return false;
    }
    bool ok = true;
    while (const dirent* const entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        ok = IAddFile(server, name, folder + "/" + name) && ok;
    }
    closedir(dir);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    CTestFileServer server;
    bool untilStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        bool ok = false;
        if (option == "-dir" && hasValue) {
            ok = IAddFolder(server, argv[++i]);
        } else if (option == "-file" && i + 2 < argc) {
            ok = IAddFile(server, argv[i + 1], argv[i + 2]);
            i += 2;
        } else if (option == "-program" && hasValue) {
            const std::string path = argv[++i];
            ok = TestFileExists(path);
            server.SetProgram(TestReadFile(path));
        } else if (option == "-untilstdin") {
            ok = untilStdin = true;
        } else if (option == "-serverrecord" && hasValue) {
            ok = TestFileWriteServerRecord(argv[++i]);
        } else if (option == "-releasekey" && hasValue) {
            ok = TestFileWriteReleaseKey(argv[++i]);
        }
        if (!ok) {
            fprintf(stderr, "ks_testfileserverd: bad option %s\n", option.c_str());
            return 2;
        }
    }
    printf("port %u\n", (unsigned)server.Port());
    fflush(stdout);
    if (!untilStdin) {
        for (;;)
            pause();
    }
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
    }
    return 0;
}
