#include "tests/support/testsupport.h"

#include "base/rtl/bytes.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

void TestPrepareCrashChild () {
    const char* const current = getenv("ASAN_OPTIONS");
    std::string options = current ? current : "";
    options += ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
               ":allow_user_segv_handler=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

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

void TestAppendLe16 (std::vector<uint8_t>* bytes, uint16_t value) {
    bytes->resize(bytes->size() + 2);
    ByteStoreLe16(bytes->data() + bytes->size() - 2, value);
}

void TestAppendLe32 (std::vector<uint8_t>* bytes, uint32_t value) {
    bytes->resize(bytes->size() + 4);
    ByteStoreLe32(bytes->data() + bytes->size() - 4, value);
}

std::u16string TestWiden (const std::string& utf8) {
    std::u16string result;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = (unsigned char)utf8[i];
        const size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t value = extra ? lead & (0x3F >> extra) : lead;
        for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k)
            value = (value << 6) | ((unsigned char)utf8[i + k] & 0x3F);
        i += extra + 1;
        if (value >= 0x10000) {
            result += (char16_t)(0xD800 + ((value - 0x10000) >> 10));
            result += (char16_t)(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            result += (char16_t)value;
        }
    }
    return result;
}

std::string TestNarrow (const std::u16string& utf16) {
    std::string result;
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t value = utf16[i];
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

CTestNoDacOverride::CTestNoDacOverride () {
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

CTestNoDacOverride::~CTestNoDacOverride () {
    if (!m_dropped)
        return;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2];
    memcpy(saved, m_saved, sizeof(saved));
    syscall(SYS_capset, &header, saved);
}

bool CTestNoDacOverride::Works () const {
    return geteuid() ? true : m_dropped;
}
