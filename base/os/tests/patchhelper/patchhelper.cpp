// A small program that updates itself, for the self-updater's tests.
//
// Its version is the trailer "KSVER" and three characters that the tests
// append to its file. Every start appends one line to the file named by
// KS_PATCH_LOG: the version, the program's own path and the arguments, all
// separated by 0x1F. A start without "-image" among its arguments, when
// KS_PATCH_IMAGE names a file, applies that file as the new image, checked
// against the SHA-256 in KS_PATCH_DIGEST (hex); a refused image logs
// "refused" and ends with exit code 3.

#include "base/os/osupdate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSeparator = '\x1f';
constexpr char kTrailer[] = "KSVER";
constexpr size_t kTrailerBytes = 8;

std::string ReadFile(const char path[]) {
    std::string data;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0)
        data.append(buffer, (size_t)got);
    close(fd);
    return data;
}

std::string OwnVersion() {
    const std::string self = ReadFile("/proc/self/exe");
    if (self.size() < kTrailerBytes || self.compare(self.size() - kTrailerBytes, 5, kTrailer))
        return "none";
    return self.substr(self.size() - 3);
}

void AppendLog(const std::string& line) {
    const char* const log = getenv("KS_PATCH_LOG");
    if (!log)
        return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) != (ssize_t)text.size())
        perror("log");
    close(fd);
}

bool ParseDigest(const char hex[], uint8_t digest[OS_PATCH_DIGEST_BYTES]) {
    if (!hex || strlen(hex) != 2 * OS_PATCH_DIGEST_BYTES)
        return false;
    for (unsigned i = 0; i < OS_PATCH_DIGEST_BYTES; ++i) {
        unsigned value;
        if (sscanf(hex + 2 * i, "%2x", &value) != 1)
            return false;
        digest[i] = (uint8_t)value;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    char self[4096];
    const ssize_t selfBytes = readlink("/proc/self/exe", self, sizeof(self) - 1);
    self[selfBytes > 0 ? selfBytes : 0] = 0;
    std::string line = OwnVersion() + kSeparator + self;
    bool started = false;
    for (int i = 1; i < argc; ++i) {
        line += kSeparator;
        line += argv[i];
        started = started || !strcmp(argv[i], "-image");
    }
    AppendLog(line);

    if (!OsPatchRun())
        return 0;

    const char* const imagePath = getenv("KS_PATCH_IMAGE");
    if (started || !imagePath)
        return 0;
    const std::string image = ReadFile(imagePath);
    uint8_t digest[OS_PATCH_DIGEST_BYTES];
    if (image.empty() || !ParseDigest(getenv("KS_PATCH_DIGEST"), digest))
        return 2;
    OsPatchApply(image.data(), image.size(), nullptr, digest, true);
    AppendLog("refused");
    return 3;
}
