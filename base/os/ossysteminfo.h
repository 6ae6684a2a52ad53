// A description of the player's machine, and the user's language.
//
// OsGetSystemInfo fills the system description record that the login sends
// to the authentication server; the crash reports' System section carries the
// same processor and system values. The record is a wire format: 92 bytes,
// little-endian, every offset fixed.
#pragma once

#include <cstdint>

constexpr unsigned OS_SYSTEM_INFO_VERSION = 3;
constexpr unsigned OS_SYSTEM_INFO_BYTES = 92;

// Offsets of the record's fields.
enum : unsigned {
    OS_SYSINFO_AT_VERSION = 0,          // u16, OS_SYSTEM_INFO_VERSION
    OS_SYSINFO_AT_SIZE = 2,             // u16, OS_SYSTEM_INFO_BYTES
    OS_SYSINFO_AT_PROCESSORS = 4,       // u8, then a zero byte
    OS_SYSINFO_AT_CPU_FEATURES = 6,     // u16, OS_CPU_...
    OS_SYSINFO_AT_CPU_MHZ = 8,          // u16, 0 without a time-stamp counter
    OS_SYSINFO_AT_CPU_SIGNATURE = 10,   // u16, CPUID leaf 1 EAX & 0xFFF
    OS_SYSINFO_AT_CPU_VENDOR = 12,      // 12 bytes, not terminated
    OS_SYSINFO_AT_OS_MAJOR = 24,        // u8
    OS_SYSINFO_AT_OS_MINOR = 25,        // u8
    OS_SYSINFO_AT_MEMORY_MB = 26,       // u16, physical memory rounded to the nearest MiB
    OS_SYSINFO_AT_FLAGS = 28,           // u32, OS_SYSINFO_FLAG_...
    OS_SYSINFO_AT_DISPLAY_DEVICE = 32,  // u32, PCI device id
    OS_SYSINFO_AT_DISPLAY_DRIVER = 36,  // u32, driver build number
    OS_SYSINFO_AT_DISPLAY_VENDOR = 40,  // u32, PCI vendor id
    OS_SYSINFO_AT_VIDEO_MEMORY_MB = 44, // u16
    OS_SYSINFO_AT_DIRECTX = 46,         // u16, DirectX version code
    OS_SYSINFO_AT_SOUND_NAME = 48,      // 24 bytes, terminated within
    OS_SYSINFO_AT_SOUND_DETAIL = 72,    // 16 bytes, terminated within
    OS_SYSINFO_AT_SOUND_VALUES = 88,    // u32, as OsSetSoundInfo packs them
};

enum : uint32_t {
    OS_SYSINFO_FLAG_MODEM = 1,              // connected through a modem
    OS_SYSINFO_FLAG_CONNECTION_UNKNOWN = 2, // the connection state could not be asked
    OS_SYSINFO_FLAG_DVD = 4,                // a drive reads DVDs
    OS_SYSINFO_FLAG_NO_OPTICAL = 8,         // no optical drive could be examined
};

// Processor features.
enum : uint16_t {
    OS_CPU_3DNOW = 0x001, // AuthenticAMD and CPUID 0x80000001 EDX bit 31
    OS_CPU_CMOV = 0x002,  // leaf 1 EDX bit 15
    OS_CPU_EIST = 0x004,  // leaf 1 ECX bit 7
    OS_CPU_HTT = 0x008,   // leaf 1 EDX bit 28
    OS_CPU_MMX = 0x010,   // EDX bit 23
    OS_CPU_PSN = 0x020,   // EDX bit 18
    OS_CPU_SSE = 0x040,   // EDX bit 25
    OS_CPU_SSE2 = 0x080,  // EDX bit 26
    OS_CPU_SSE3 = 0x100,  // ECX bit 0
    OS_CPU_TSC = 0x200,   // EDX bit 4
};

struct OsSystemInfo {
    uint8_t bytes[OS_SYSTEM_INFO_BYTES];
};
static_assert(sizeof(OsSystemInfo) == OS_SYSTEM_INFO_BYTES, "the system description is a wire format");

// Fills the record. The first call measures the processor clock, which takes
// about 100 ms; later calls reuse the measurement.
void OsGetSystemInfo(OsSystemInfo* record);

// The sound layer's device, for every later record: the name (cut to 23
// bytes) and the detail text (cut to 15), and its three values packed as
// eaxLevel | (channels2d | channels3d << 12) << 4.
void OsSetSoundInfo(const char name[], const char detail[], uint32_t channels2d, uint32_t channels3d,
                    uint32_t eaxLevel);

// ---------------------------------------------------------------------------
// Module versions

// A module's fixed version: major and minor in the most significant word,
// build and revision in the least, 16 bits each.
struct OsFileVersion {
    uint32_t mostSignificant;
    uint32_t leastSignificant;
};

// The fixed version of a module. Programs and libraries here carry no
// version resource, so both words are 0, the answer for a module without one.
void OsGetFileVersion(const char16_t path[], OsFileVersion* version);

// False when the major numbers differ; otherwise whether the version is at
// least major.minor.build.revision.
bool OsFileVersionAtLeast(const OsFileVersion& version, unsigned major, unsigned minor, unsigned build,
                          unsigned revision);

// ---------------------------------------------------------------------------
// Language

enum : unsigned {
    OS_LANGUAGE_ENGLISH = 0, // and every language not below
    OS_LANGUAGE_KOREAN = 1,
    OS_LANGUAGE_FRENCH = 2,
    OS_LANGUAGE_GERMAN = 3,
    OS_LANGUAGE_ITALIAN = 4,
    OS_LANGUAGE_SPANISH = 5, // also Catalan, Basque and Galician
    OS_LANGUAGE_CHINESE_TRADITIONAL = 6,
    OS_LANGUAGE_CHINESE_SIMPLIFIED = 7,
    OS_LANGUAGE_JAPANESE = 8,
    OS_LANGUAGE_POLISH = 9,
    OS_LANGUAGE_RUSSIAN = 10,
    OS_LANGUAGES,
};

// Classes of a system code page: which languages' texts it can show.
enum : unsigned {
    OS_CODE_PAGE_CLASS_OTHER = 0,
    OS_CODE_PAGE_CLASS_WESTERN = 1,             // 1252: French, German, Italian, Spanish
    OS_CODE_PAGE_CLASS_KOREAN = 2,              // 949
    OS_CODE_PAGE_CLASS_CHINESE_TRADITIONAL = 3, // 950
    OS_CODE_PAGE_CLASS_CHINESE_SIMPLIFIED = 4,  // 936
    OS_CODE_PAGE_CLASS_JAPANESE = 5,            // 932
    OS_CODE_PAGE_CLASS_CENTRAL_EUROPEAN = 6,    // 1250: Polish
    OS_CODE_PAGE_CLASS_CYRILLIC = 7,            // 1251: Russian
    OS_CODE_PAGE_CLASSES,
};

// The language of the user's locale: the first set and non-empty of LC_ALL,
// LC_MESSAGES and LANG ("ll_CC.codeset@modifier"). Chinese counts by its
// territory: TW, HK and MO traditional, CN and SG simplified, others English.
unsigned OsGetUserLanguage();

// The class of the system code page. The system code page is UTF-8, which
// shows every language's texts: the answer is the class that matches the
// user's language (Western for English).
unsigned OsGetCodePageClass();

// Whether a language's own texts may be shown under a code page class;
// where not, the English texts are.
bool OsCodePageClassMatchesLanguage(unsigned codePageClass, unsigned language);

// The user locale's country, by the same locale: 0 for the United States and
// Canada, 1 for Korea, -1 for any other or none.
int OsGetCountryCode();
