// What the install folder tests share: the install texts, registry stores in
// the test's folder, recorded message boxes and paths in both spellings.
#pragma once

#include <gtest/gtest.h>

#include "base/os/install/instfolderint.h"
#include "base/os/install/instr.h"
#include "base/os/osseam.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace insttest {

inline const char* const kTexts[INSTALL_STRINGS] = {
    "Kestrune Test",
    "Install to:",
    "Type the folder.",
    "Choose the install folder",
    "Install folder",
    "Cannot use the folder:",
    "OK",
    "Cancel",
    nullptr,
    "Support",
    "Forum",
    "https://support.example",
    "https://forum.example",
    "Needs %u MB, has %u MB.",
    "Removed.",
};

// The texts are kept once per process; a test binary run whole shares them.
inline void SetTexts() {
    static bool set = false;
    if (set)
        return;
    const uint8_t id[INSTALL_INSTANCE_ID_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    InstallSetRegistryFolder(kTexts, id);
    set = true;
}

struct Box {
    HOsWindow owner;
    std::string text;
    std::string caption;
};

inline std::vector<Box>& Boxes() {
    static std::vector<Box> boxes;
    return boxes;
}

inline unsigned RecordBox(HOsWindow owner, const char text[], const char caption[], uint32_t) {
    Boxes().push_back(Box{owner, text, caption});
    return OS_MSGBOX_ANSWER_OK;
}

// Everything below a folder, relative and sorted.
inline std::vector<std::string> Listing(const std::string& root) {
    std::vector<std::string> entries;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
        entries.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

inline uint64_t s_freeBytes = 10'000'000'000ull;

inline uint64_t FreeSpace(const char16_t[]) {
    return s_freeBytes;
}

// Registry stores, texts, recorded boxes, the free space, and an empty
// folder to work in.
class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string dir = TestGetTempDir();
        setenv("KS_REG_LOCAL_MACHINE_DIR", (dir + "/machine").c_str(), 1);
        setenv("KS_REG_CURRENT_USER_DIR", (dir + "/user").c_str(), 1);
        std::filesystem::remove_all(dir + "/machine");
        std::filesystem::remove_all(dir + "/user");
        SetTexts();
        Boxes().clear();
        IOsMessageBoxSetProc(RecordBox);
        s_freeBytes = 10'000'000'000ull;
        IInstallSetFreeSpaceProc(FreeSpace);
        m_root = dir + "/install";
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
    }
    void TearDown() override {
        IOsMessageBoxSetProc(nullptr);
        IInstallSetFreeSpaceProc(nullptr);
        for (const auto& [name, value] : m_environment) {
            if (value.has_value())
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // Keeps the variable's value for the tear-down, then sets it.
    void SetEnv(const std::string& name, const std::string& value) {
        if (!m_environment.count(name)) {
            const char* const old = getenv(name.c_str());
            m_environment[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
    void UnsetEnv(const std::string& name) {
        SetEnv(name, "");
        unsetenv(name.c_str());
    }

    std::string m_root;
    std::map<std::string, std::optional<std::string>> m_environment;
};

} // namespace insttest
