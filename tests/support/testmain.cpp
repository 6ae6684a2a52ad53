// Main function of every test binary.
//
// Each test process gets a private temporary folder, and the XDG folders are
// pointed into it before any test runs. Death tests re-execute the binary; the
// children find KS_TEST_DIR already set and share the parent's folder, so the
// parent can read the reports a dying child left behind.

#include <gtest/gtest.h>

#include "base/os/core/osleakcheck.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void SetFolder(const std::string& root, const char variable[], const char leaf[]) {
    const std::string path = root + "/" + leaf;
    std::filesystem::create_directories(path);
    setenv(variable, path.c_str(), 1);
}

} // namespace

#ifdef KS_LEAK_CHECKED
// The leak checker's walk of the dynamic local storage it saw handed out
// crashes it at exit ("Tracer caught signal 11") in some memory layouts,
// with the GL driver's storage left behind in the process. Without the hook
// on __tls_get_addr it records none and walks none, which can only report
// more, never hide a leak.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv) {
    bool ownsDir = false;
    if (!getenv("KS_TEST_DIR")) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kstest-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            perror("mkdtemp");
            return 2;
        }
        setenv("KS_TEST_DIR", pattern.c_str(), 1);
        ownsDir = true;
    }
    const std::string root = getenv("KS_TEST_DIR");
    SetFolder(root, "XDG_DATA_HOME", "data");
    SetFolder(root, "XDG_CONFIG_HOME", "config");
    SetFolder(root, "XDG_RUNTIME_DIR", "runtime");
    SetFolder(root, "XDG_CACHE_HOME", "cache");
    SetFolder(root, "HOME", "home");
    // The software renderer draws on the calling thread and keeps no shader
    // cache: the program's own threads are all a test of it counts, and no
    // test writes outside its folder.
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);

    // Much of the runtime's state is static and threads may run: death tests
    // re-execute the binary instead of forking a copy of a running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    if (ownsDir && !getenv("KS_KEEP_TEST_DIR")) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    return result;
}
