// From exec to the first presented frame, off screen, and the program's
// resident memory then: what a player waits for and what the machine gives
// at the start. The program writes its first presented frame to a file
// ("-capture"), so the time includes that one small write. Each iteration
// is a start on the files that an untimed first start made (a warm start of
// the program's files, as a player's second start is); the stop after it is
// not timed.
//
//   cmake --preset bench && cmake --build --preset bench --target kestrune ks_program_bench
//   build/bench/game/ks_program_bench
//
// On a busy machine the figure follows the load: compare builds by
// interleaving their runs and taking medians, never one run against another
// taken at another time.
#include <benchmark/benchmark.h>

#include "tests/support/testprogram.h"
#include "tests/support/testsupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Removes the benchmark's folder when the binary ends.
struct CFolderRemover {
    std::string folder;
    ~CFolderRemover() {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

// A folder of the benchmark's own for the program's files, named before
// the test kit reads it.
const std::string& BenchFolder() {
    static CFolderRemover s_remover;
    static const std::string s_folder = [] {
        const std::string folder = TestMakeTempFile("ks-startup-bench");
        std::remove(folder.c_str());
        std::filesystem::create_directories(folder);
        setenv("KS_TEST_DIR", folder.c_str(), 1);
        for (const char* const leaf : {"data", "config", "runtime", "home"})
            std::filesystem::create_directories(folder + "/" + leaf);
        std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
        s_remover.folder = folder;
        return folder;
    }();
    return s_folder;
}

// The resident set of a process in MiB, from its status.
double ResidentMiB(int pid) {
    const std::string status = TestReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::strtod(status.c_str() + at + 6, nullptr) / 1024.0;
}

// Starts the program on the benchmark's folder and waits for its first frame:
// false when it did not start or no frame came within a minute. *seconds is
// the time from the start to the captured frame.
bool StartToFirstFrame(const std::string& folder, const std::string& capture, CTestProgram* program,
                       double* seconds) {
    std::remove(capture.c_str());
    program->SetEnv("DISPLAY", nullptr);
    program->SetEnv("WAYLAND_DISPLAY", nullptr);
    program->SetEnv("XDG_DATA_HOME", (folder + "/data").c_str());
    program->SetEnv("XDG_CONFIG_HOME", (folder + "/config").c_str());
    program->SetEnv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str());
    program->SetEnv("HOME", (folder + "/home").c_str());
    const auto start = std::chrono::steady_clock::now();
    if (!program->Start({"-capture", capture}))
        return false;
    const bool presented =
        TestWaitUntil([&] { return TestFileExists(capture) && !TestReadFile(capture).empty(); }, 60);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return presented;
}

void BM_ExecToFirstFrame(benchmark::State& state) {
    const std::string folder = BenchFolder();
    const std::string capture = folder + "/first-frame.bmp";
    // The first start makes the program's files (its archive, the stored GL
    // programs) and is not timed: every timed start is a warm one.
    double seconds = 0;
    {
        CTestProgram program;
        const bool presented = StartToFirstFrame(folder, capture, &program, &seconds);
        program.Terminate();
        program.WaitExit(60);
        if (!presented) {
            state.SkipWithError("the first start presented no frame");
            return;
        }
    }
    double resident = 0;
    for (auto _ : state) {
        CTestProgram program;
        if (!StartToFirstFrame(folder, capture, &program, &seconds)) {
            state.SkipWithError("the program presented no frame within a minute");
            break;
        }
        resident = ResidentMiB(program.Pid());
        state.SetIterationTime(seconds);
        program.Terminate();
        program.WaitExit(60);
    }
    state.counters["resident_MiB"] = resident;
}
BENCHMARK(BM_ExecToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
