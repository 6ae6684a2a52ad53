#include "tests/support/testsupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

const std::string& TestGetTempDir () {
    static const std::string s_dir = [] {
        const char* dir = getenv("KS_TEST_DIR");
        return std::string(dir ? dir : "");
    }();
    return s_dir;
}

std::string TestReadFile (const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::string();
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
