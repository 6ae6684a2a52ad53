#include "tests/support/testprogram.h"

#include "tests/support/testsupport.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each start gets files of its own, so two programs of one test never mix
// their output.
std::string MakeOutputPath(const char kind[]) {
    static std::atomic<unsigned> s_count{0};
    return TestGetTempDir() + "/program-" + std::to_string(getpid()) + "-" + std::to_string(++s_count) + "." +
           kind;
}

bool RedirectTo(const std::string& path, int fd) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return file >= 0 && dup2(file, fd) >= 0;
}

} // namespace

CTestProgram::~CTestProgram() {
    KillAndReap();
}

void CTestProgram::KillAndReap() {
    if (m_pid <= 0)
        return;
    // The group is the program's own (its id is the program's): its copies
    // end with it.
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

const char* CTestProgram::Path() {
#ifdef KS_KESTRUNE_PATH
    return KS_KESTRUNE_PATH;
#else
    const char* const path = getenv("KS_KESTRUNE_PATH");
    return path ? path : "kestrune";
#endif
}

void CTestProgram::SetEnv(const std::string& name, const char* value) {
    if (value)
        m_setEnv.emplace_back(name, value);
    else
        m_unsetEnv.push_back(name);
}

bool CTestProgram::Start(const std::vector<std::string>& args) {
    if (m_pid > 0)
        return false;
    m_stdoutPath = MakeOutputPath("out");
    m_stderrPath = MakeOutputPath("err");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(m_path.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (!pid) {
        setpgid(0, 0);
        // A test never plays on the machine's speakers, and does not wait for
        // the sound server at every start, unless it or the one who runs it
        // names a driver.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        for (const auto& [name, value] : m_setEnv)
            setenv(name.c_str(), value.c_str(), 1);
        for (const std::string& name : m_unsetEnv)
            unsetenv(name.c_str());
        if (!RedirectTo(m_stdoutPath, STDOUT_FILENO) || !RedirectTo(m_stderrPath, STDERR_FILENO))
            _exit(126);
        if (!m_workingDir.empty() && chdir(m_workingDir.c_str()))
            _exit(125);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Set from both sides, so that the group exists before any kill of it.
    setpgid(pid, pid);
    m_pid = pid;
    return true;
}

void CTestProgram::Signal(int signal) const {
    if (m_pid > 0)
        kill(m_pid, signal);
}

void CTestProgram::Terminate() const {
    Signal(SIGTERM);
}

void CTestProgram::Interrupt() const {
    Signal(SIGINT);
}

void CTestProgram::RequestThreadReport() const {
    Signal(SIGUSR2);
}

void CTestProgram::Crash() const {
    Signal(SIGSEGV);
}

void CTestProgram::Abort() const {
    Signal(SIGABRT);
}

void CTestProgram::Kill() const {
    Signal(SIGKILL);
}

bool CTestProgram::HasGraphicsDevice() const {
    if (m_pid <= 0)
        return false;
    const std::string maps = TestReadFile("/proc/" + std::to_string(m_pid) + "/maps");
    return maps.find("/libEGL.so") != std::string::npos || maps.find("/libGL.so") != std::string::npos ||
           maps.find("/libGLX.so") != std::string::npos;
}

int CTestProgram::CountInMemory(const std::string& bytes) const {
    if (m_pid <= 0 || bytes.empty())
        return -1;
    FILE* const maps = fopen(("/proc/" + std::to_string(m_pid) + "/maps").c_str(), "r");
    const int mem = open(("/proc/" + std::to_string(m_pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (!maps || mem < 0) {
        if (maps)
            fclose(maps);
        if (mem >= 0)
            close(mem);
        return -1;
    }
    // Read a chunk at a time, each overlapping the last by the needle's
    // length less one, so that a copy across a chunk's end is still found.
    constexpr size_t CHUNK = 1 << 20;
    int count = 0;
    char line[512];
    std::string chunk;
    while (fgets(line, sizeof(line), maps)) {
        unsigned long long begin = 0;
        unsigned long long end = 0;
        char perms[8] = {};
        // Past a gigabyte: a sanitizer's shadow, which reading would fill.
        if (sscanf(line, "%llx-%llx %7s", &begin, &end, perms) != 3 || perms[0] != 'r' || perms[1] != 'w' ||
            end - begin >= (1ull << 30))
            continue;
        for (unsigned long long at = begin; at < end;) {
            chunk.resize((size_t)std::min<unsigned long long>(CHUNK, end - at));
            const ssize_t got = pread(mem, chunk.data(), chunk.size(), (off_t)at);
            if (got <= 0)
                break;
            chunk.resize((size_t)got);
            // The overlap holds no whole copy the chunk before could have
            // held: it is one byte shorter than the needle.
            for (size_t found = chunk.find(bytes); found != std::string::npos;
                 found = chunk.find(bytes, found + 1))
                ++count;
            if (at + (unsigned long long)got >= end || (size_t)got <= bytes.size())
                break;
            at += (unsigned long long)got - (bytes.size() - 1);
        }
    }
    fclose(maps);
    close(mem);
    return count;
}

size_t CTestProgram::CountThreadsNamed(const char name[]) const {
    if (m_pid <= 0)
        return 0;
    const std::string folder = "/proc/" + std::to_string(m_pid) + "/task";
    size_t count = 0;
    DIR* const tasks = opendir(folder.c_str());
    while (const dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] != '.')
            count += TestReadFile(folder + "/" + entry->d_name + "/comm") == std::string(name) + "\n";
    }
    if (tasks)
        closedir(tasks);
    return count;
}

std::string CTestProgram::DescribeThreads() const {
    if (m_pid <= 0)
        return std::string();
    const std::string folder = "/proc/" + std::to_string(m_pid) + "/task";
    std::string text;
    DIR* const tasks = opendir(folder.c_str());
    while (const dirent* entry = tasks ? readdir(tasks) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = folder + "/" + entry->d_name;
        std::string name = TestReadFile(task + "/comm");
        if (!name.empty() && name.back() == '\n')
            name.pop_back();
        // "pid (name) state ...": the name may hold blanks and parentheses.
        const std::string stat = TestReadFile(task + "/stat");
        const size_t close = stat.rfind(')');
        const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        text += "  " + name + " " + state + " in " + TestReadFile(task + "/wchan") + "\n";
    }
    if (tasks)
        closedir(tasks);
    return text;
}

int CTestProgram::WaitExit(int seconds) {
    if (m_pid <= 0)
        return -1;
    // Seen ended but not yet reaped: its id, which names its group, stays
    // reserved while the group's last copies are killed.
    const bool ended = TestWaitUntil(
        [&] {
            siginfo_t info = {};
            return !waitid(P_PID, (id_t)m_pid, &info, WEXITED | WNOHANG | WNOWAIT) && info.si_pid == m_pid;
        },
        seconds);
    if (!ended) {
        // What a hang looked like, for the failure that follows.
        fprintf(stderr, "The program did not end within %d s. Its threads:\n%sIts standard error:\n%s\n",
                seconds, DescribeThreads().c_str(), ReadStderr().c_str());
        KillAndReap();
        return -1;
    }
    kill(-m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return status;
}

std::string CTestProgram::ReadStdout() const {
    return TestReadFile(m_stdoutPath);
}

std::string CTestProgram::ReadStderr() const {
    return TestReadFile(m_stderrPath);
}

int TestExitCode(int status) {
    if (status == -1)
        return -1000;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? -1 - WTERMSIG(status) : -1000;
}

bool TestWasKilled(int status) {
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

std::string TestWaitForPort(CTestProgram& server) {
    std::string out;
    if (!TestWaitUntil([&] { return (out = server.ReadStdout()).find('\n') != std::string::npos; }, 30))
        return "";
    if (out.rfind("port ", 0) != 0)
        return "";
    return out.substr(5, out.find('\n') - 5);
}
