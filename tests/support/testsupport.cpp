/*
 * Helpers that tests use to prepare and inspect the machine around them: files, environment
 * variables, child processes, text encodings and the process's own memory. Paths made by
 * TestTempPath hang off one folder, read from KS_TEST_DIR at first use and kept, so the variable
 * has to be set before that. The functions throw away most system error details and answer with a
 * bool, an empty value or a marker such as UINT64_MAX. The classes instead hold a descriptor, an
 * environment value or a capability set for their lifetime and give it back in their destructors.
 */
#include "tests/support/testsupport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Appends to the caller's options because the last setting of a flag wins. The sanitizer reads the
// variable as a process starts, so this affects programs executed afterwards, not the one already
// running.
void TestPrepareCrashChild() {
    const char* const current = getenv("ASAN_OPTIONS");
    std::string options = current ? current : "";
    options += ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
               ":allow_user_segv_handler=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

const std::string& TestGetTempDir() {
    static const std::string s_dir = [] {
        const char* dir = getenv("KS_TEST_DIR");
        return std::string(dir ? dir : "");
    }();
    return s_dir;
}

std::string TestTempPath(const std::string& name) {
    return TestGetTempDir() + "/" + name;
}

// The process id keeps parallel test processes apart and the atomic counter keeps calls and
// threads apart: in process 812, "a" and ".txt" give "a812-1.txt", then "a812-2.txt".
std::string TestUniqueName(const std::string& stem, const std::string& extension) {
    static std::atomic<unsigned> s_count{0};
    return stem + std::to_string(getpid()) + "-" + std::to_string(++s_count) + extension;
}

// A file that can't be opened reads the same as an empty one. Reading to the end instead of asking
// for a size lets this work on /proc files, which report size 0.
std::string TestReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::string();
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool TestWriteFile(const std::string& path, const std::string& bytes) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Not checked: if the folder can't be made, opening the file fails and the final test reports
    // it.
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    // Closing flushes the buffer, so a write that fails only then still reaches the check below.
    file.close();
    return !file.fail();
}

bool TestFileExists(const std::string& path) {
    return !access(path.c_str(), F_OK);
}

bool TestIsFolder(const std::string& path) {
    struct stat info;
    return !stat(path.c_str(), &info) && S_ISDIR(info.st_mode);
}

// UINT64_MAX marks a failed stat, so that 0 means a file that exists and is empty.
uint64_t TestFileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) ? UINT64_MAX : (uint64_t)info.st_size;
}

bool TestSetFileSize(const std::string& path, uint64_t bytes) {
    std::error_code error;
    std::filesystem::resize_file(path, bytes, error);
    return !error;
}

// Keeps the permission bits with set-user-ID, set-group-ID and sticky. A failed stat gives 0, as
// does a file of mode 0.
unsigned TestFileMode(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) ? 0 : info.st_mode & 07777;
}

bool TestSetFileMode(const std::string& path, unsigned mode) {
    return !chmod(path.c_str(), (mode_t)mode);
}

bool TestSetFileTime(const std::string& path, int64_t unixSeconds) {
    const timespec times[2] = {{(time_t)unixSeconds, 0}, {(time_t)unixSeconds, 0}};
    return !utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::set<std::string> TestListFolder(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The scan reads memory that a sanitizer keeps for itself (its shadow among
// it): without instrumentation, and without the library's checked search.
__attribute__((no_sanitize("address"))) static const uint8_t* FindBytes(const uint8_t* p, const uint8_t* last,
                                                                        const uint8_t* needle, size_t size) {
    // Comparing the bytes left with the needle's size keeps every read inside the region; it also
    // ends the search when the caller resumes right at the region's end.
    for (; (size_t)(last - p) >= size; ++p) {
        size_t i = 0;
        while (i < size && p[i] == needle[i])
            ++i;
        if (i == size)
            return p;
    }
    return nullptr;
}

// Counts copies in the readable and writable regions, leaving out the caller's own bytes; -1 means
// that the map couldn't be opened or that size is 0.
int TestCountInOwnMemory(const void* bytes, size_t size) {
    FILE* const maps = fopen("/proc/self/maps", "r");
    if (!maps || !size) {
        if (maps)
            fclose(maps);
        return -1;
    }
    // The regions first: reading the map while scanning would allocate.
    std::vector<std::pair<uintptr_t, uintptr_t>> regions;
    char line[512];
    while (fgets(line, sizeof(line), maps)) {
        unsigned long long begin = 0;
        unsigned long long end = 0;
        char perms[8] = {};
        // Past a gigabyte: a sanitizer's shadow, which reading would fill.
        if (sscanf(line, "%llx-%llx %7s", &begin, &end, perms) == 3 && perms[0] == 'r' && perms[1] == 'w' &&
            end - begin < (1ull << 30))
            regions.emplace_back((uintptr_t)begin, (uintptr_t)end);
    }
    fclose(maps);
    const uint8_t* const needle = static_cast<const uint8_t*>(bytes);
    // The scanning thread's own stack holds what the calls just made left
    // below it, overwritten by the next ones; a copy that lasts sits
    // anywhere else.
    const uint8_t here = 0;
    const uintptr_t stack = reinterpret_cast<uintptr_t>(&here);
    int count = 0;
    for (const auto& [begin, end] : regions) {
        if (begin <= stack && stack < end)
            continue;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(begin);
        const uint8_t* const last = reinterpret_cast<const uint8_t*>(end);
        while (const uint8_t* const found = FindBytes(p, last, needle, size)) {
            if (found != bytes)
                ++count;
            // One byte on, not a whole needle, so that overlapping copies count too.
            p = found + 1;
        }
    }
    return count;
}

bool TestMakeLink(const std::string& target, const std::string& path) {
    return !symlink(target.c_str(), path.c_str());
}

bool TestMakeFifo(const std::string& path) {
    return !mkfifo(path.c_str(), 0600);
}

// Matches by prefix: for "/t/a.cfg" it returns each entry of "/t" whose name begins with
// "a.cfg.ks-new". A path without a folder part finds nothing, as an empty folder name can't be
// listed.
std::vector<std::string> TestFindReplacements(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + ".ks-new";
    std::vector<std::string> found;
    for (const std::string& name : TestListFolder(file.parent_path().string())) {
        if (!name.compare(0, prefix.size(), prefix))
            found.push_back((file.parent_path() / name).string());
    }
    return found;
}

std::u16string TestWidePath(const std::string& path) {
    std::u16string wide = TestWiden(path);
    for (char16_t& ch : wide) {
        if (ch == u'/')
            ch = u'\\';
    }
    return wide;
}

std::u16string TestMakeFile(const std::string& name, const std::string& bytes) {
    const std::string path = TestTempPath(name);
    TestWriteFile(path, bytes);
    return TestWidePath(path);
}

std::string TestBaseFolder() {
    return TestGetTempDir() + "/data/Kestrune";
}

std::string TestLogPath() {
    return TestBaseFolder() + "/Quillbex.log";
}

std::string TestReadLog() {
    return TestReadFile(TestLogPath());
}

// Overlapping matches count: "aa" occurs twice in "aaa".
size_t TestCountOf(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

std::string TestMakeTempFile(const char prefix[]) {
    std::string path = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkstemp writes the chosen name over the X's and creates the file, so the name is already
    // taken when returned. Removing the file is left to the caller.
    const int file = mkstemp(path.data());
    if (file < 0)
        return std::string();
    close(file);
    return path;
}

// Covers only children that have ended and been waited for, summed since the process began; to
// measure one child, subtract a reading taken before it. 1 s and 250,000 us give 1250.
double TestChildCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Puts a script of the command's name first on PATH that appends its arguments to the returned
// file, one per line. Several runs add up there, while a run without arguments leaves no file.
// PATH stays changed; a CTestSavedEnv made beforehand puts it back.
std::string TestFakeCommand(const std::string& command) {
    const std::string bin = TestTempPath("bin");
    const std::string record = TestTempPath(command + ".args");
    const std::string script = bin + "/" + command;
    std::error_code error;
    std::filesystem::remove(record, error);
    TestWriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
    chmod(script.c_str(), 0755);
    const char* const path = getenv("PATH");
    const std::string current = path ? path : "/usr/bin:/bin";
    // rfind at position 0 tests only the prefix, so repeated calls don't stack the folder on PATH.
    if (current.rfind(bin + ":", 0) != 0)
        setenv("PATH", (bin + ":" + current).c_str(), 1);
    return record;
}

CTestRawFile::CTestRawFile(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

CTestRawFile::~CTestRawFile() {
    if (m_fd >= 0)
        close(m_fd);
}

// pread leaves the descriptor's offset alone, so reads don't depend on each other. It may return
// fewer bytes than asked, 0 at the end and -1 on failure, including after a failed open.
int64_t CTestRawFile::ReadAt(uint64_t offset, void* buffer, size_t bytes) const {
    return pread(m_fd, buffer, bytes, (off_t)offset);
}

CTestSavedEnv::CTestSavedEnv(const char name[]) : m_name(name) {
    const char* const value = getenv(name);
    // Tells a variable that was unset from one set to empty, which the destructor must restore
    // differently.
    m_had = value != nullptr;
    if (value)
        m_value = value;
}

CTestSavedEnv::~CTestSavedEnv() {
    if (m_had)
        setenv(m_name.c_str(), m_value.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

bool TestProcessIsRunning(int pid) {
    // "pid (name) state ...": an ended process not yet reaped is a zombie.
    const std::string stat = TestReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The last parenthesis, since the name may itself contain some: in "812 (a) b) S 1" the state
    // is two characters after it. A process that is gone reads as empty text and counts as not
    // running.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

void TestInterruptProcess() {
    kill(getpid(), SIGINT);
}

std::u16string TestWiden(const std::string& utf8) {
    std::u16string result;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = (unsigned char)utf8[i];
        const size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The mask strips the length bits from the lead byte. For E2 82 AC, extra is 2 and the
        // mask 0x0F, leaving 2; the two following bytes add six bits each, giving 0x20AC. The
        // input is expected to be well-formed UTF-8.
        char32_t value = extra ? lead & (0x3F >> extra) : lead;
        for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k)
            value = (value << 6) | ((unsigned char)utf8[i + k] & 0x3F);
        i += extra + 1;
        if (value >= 0x10000) {
            // Values past 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
            // upper bits give 0xD83D and lower ten 0xDE00.
            result += (char16_t)(0xD800 + ((value - 0x10000) >> 10));
            result += (char16_t)(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            result += (char16_t)value;
        }
    }
    return result;
}

std::string TestNarrow(const std::u16string& utf16) {
    std::string result;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t value = utf16[i];
        // Joins a pair back into one value and steps over its second half. A high surrogate that
        // ends the string has no partner and is encoded alone in three bytes.
        if (value >= 0xD800 && value < 0xDC00 && i + 1 < utf16.size())
            value = 0x10000 + ((value - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        if (value < 0x80) {
            result += (char)value;
        } else if (value < 0x800) {
            result += (char)(0xC0 | (value >> 6));
            result += (char)(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            result += (char)(0xE0 | (value >> 12));
            result += (char)(0x80 | ((value >> 6) & 0x3F));
            result += (char)(0x80 | (value & 0x3F));
        } else {
            result += (char)(0xF0 | (value >> 18));
            result += (char)(0x80 | ((value >> 12) & 0x3F));
            result += (char)(0x80 | ((value >> 6) & 0x3F));
            result += (char)(0x80 | (value & 0x3F));
        }
    }
    return result;
}

// Root's override of file permissions would hide the write refusals a test wants to see. Only the
// effective bit is cleared; the permitted one stays, which lets the destructor raise it again.
// Capabilities belong to a thread, so make and destroy the object on the same one.
CTestNoDacOverride::CTestNoDacOverride() {
    if (geteuid())
        return;
    static_assert(sizeof(m_saved) == 2 * sizeof(__user_cap_data_struct));
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2];
    if (syscall(SYS_capget, &header, saved))
        return;
    memcpy(m_saved, saved, sizeof(saved));
    __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
    lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    m_dropped = !syscall(SYS_capset, &header, lowered);
}

CTestNoDacOverride::~CTestNoDacOverride() {
    if (!m_dropped)
        return;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2];
    memcpy(saved, m_saved, sizeof(saved));
    syscall(SYS_capset, &header, saved);
}

// Other users have nothing to drop, so it holds for them; root needs the drop to have succeeded.
bool CTestNoDacOverride::Works() const {
    return geteuid() ? true : m_dropped;
}

// TestStdinEnded relies on this: without O_NONBLOCK its read would wait for input.
void TestStdinWatch() {
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
}

// Each call discards up to 256 waiting bytes and sees the end only once they are gone: with 600
// bytes waiting in a closed pipe, three calls answer false and the fourth true. Having no data
// yet, or being interrupted, isn't an end.
bool TestStdinEnded() {
    char buffer[256];
    const ssize_t bytes = read(STDIN_FILENO, buffer, sizeof(buffer));
    return bytes == 0 || (bytes < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}
