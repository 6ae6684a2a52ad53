// Runs the real program as a user does, for the program-level tests.
//
// A started program belongs to its CTestProgram: whatever way the test ends
// (an assertion that returns early included), the destructor kills and reaps
// a program still running, so no test leaves an orphan behind. The program
// runs in a process group of its own, and the kill reaches the whole group:
// the copies of itself it starts (a crash dialog) go with it.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

class CTestProgram {
public:
    // The real program, or another for the runner's own tests.
    explicit CTestProgram(const std::string& path = Path()) : m_path(path) {}
    ~CTestProgram();
    CTestProgram(const CTestProgram&) = delete;
    CTestProgram& operator=(const CTestProgram&) = delete;

    // Sets (or, with a null value, removes) a variable of the program's
    // environment; call before Start.
    void SetEnv(const std::string& name, const char* value);

    // The folder the program starts in (else the test's own); call before
    // Start.
    void SetWorkingDir(const std::string& folder) { m_workingDir = folder; }

    // Starts the program with these arguments; its standard output and
    // error go to files of the test's folder. Its sound goes to SDL's dummy
    // output unless SDL_AUDIODRIVER is set. False when it could not start.
    bool Start(const std::vector<std::string>& args = {});

    pid_t Pid() const { return m_pid; }
    bool IsRunning() const { return m_pid > 0; }

    // What a user or the system does to a running program: the orderly stop
    // a session's end asks for (SIGTERM), Ctrl+C in its terminal (SIGINT),
    // the request for a report of every thread (SIGUSR2), a fault that
    // crashes it (SIGSEGV) and an abort (SIGABRT).
    void Terminate() const;
    void Interrupt() const;
    void RequestThreadReport() const;
    void Crash() const;
    void Abort() const;
    // The end nothing can catch (SIGKILL), as when the system must end it at
    // once: no handler, no cleanup. WaitExit reaps it.
    void Kill() const;

    // How many times the bytes stand in the program's writable memory (its
    // heap, freed blocks included, its stacks and data), read through
    // /proc; -1 when it cannot be read.
    int CountInMemory(const std::string& bytes) const;

    // The program's threads that carry the name.
    size_t CountThreadsNamed(const char name[]) const;
    // Whether the game's init has made its graphics device: the device
    // loads the GL library for the window, and nothing before it does.
    bool HasGraphicsDevice() const;
    // Each thread's name, state and what it waits in, a line each: the
    // report of a program that hung.
    std::string DescribeThreads() const;

    // Waits for the program to end; its wait status, or -1 when it is still
    // running after the given seconds (its threads and standard error are
    // then printed, and it is killed).
    int WaitExit(int seconds = 30);

    // What the program wrote so far.
    std::string ReadStdout() const;
    std::string ReadStderr() const;

    // The program's path, for tests that start it some other way.
    static const char* Path();

private:
    void Signal(int signal) const;
    void KillAndReap();

    const std::string m_path;
    pid_t m_pid = -1;
    std::vector<std::pair<std::string, std::string>> m_setEnv;
    std::vector<std::string> m_unsetEnv;
    std::string m_workingDir;
    std::string m_stdoutPath;
    std::string m_stderrPath;
};

// The port a standalone fake server prints on its first line ("port <n>"),
// or "" when it printed none within 30 seconds.
std::string TestWaitForPort(CTestProgram& server);

// The exit code of a wait status that ended by exit, else -1 - signal number,
// so that a crash never compares equal to an exit code.
int TestExitCode(int status);
// Whether a wait status is that of a program Kill ended.
bool TestWasKilled(int status);
