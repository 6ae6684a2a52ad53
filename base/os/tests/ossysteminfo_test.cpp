/*
 * Checks the 92-byte system record, the locale queries, the fatal report's System section and the
 * comparison of file versions. The fixture runs on an injected machine: SetUp fills FakeMachine's
 * static fields, writes small sysfs and proc trees under the temp folder and installs the fake
 * functions as the source, and TearDown takes them out with null. The functions read the fields
 * when called, so a test may change a field and call Get again, but a new tick rate needs another
 * Install because the measured clock is kept. The tests of the real machine keep its own sources
 * and replace just the clock functions. The locale tests work through environment variables, which
 * belong to the whole process.
 */
#include <gtest/gtest.h>

#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/os/ossysteminfoint.h"
#include "base/rtl/core/bytes.h"
#include "tests/support/testsupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <string>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

using testing::ExitedWithCode;

namespace {

// ---------------------------------------------------------------------------
// An injected machine

struct FakeMachine {
    // The four values of a leaf are in the order eax, ebx, ecx, edx.
    static inline std::map<uint32_t, std::array<uint32_t, 4>> cpuidLeaves;
    static inline bool hasCpuid = true;
    static inline uint32_t processors = 6;
    static inline std::string release = "5.15.0-91-generic";
    // One page short of 2 GiB, so the megabyte figure comes out as 2,048 only if it is rounded and
    // not cut.
    static inline uint64_t physicalBytes = (2ull << 30) - 4096;
    // The clock: sleeping moves it; the counter runs at ticksPer100Ms.
    static inline uint64_t ns = 1000000000;
    // 299,995,000 ticks in 100 ms are 2,999.95 MHz.
    static inline uint64_t ticksPer100Ms = 299995000;
    static inline unsigned sleeps = 0;
    static inline std::string sysRoot;
    static inline std::string procRoot;

    // A leaf that is not in the map reads as four zeros and still succeeds. Only hasCpuid being
    // false makes the call fail, which stands for a processor without the instruction.
    static bool Cpuid(uint32_t leaf, uint32_t regs[4]) {
        if (!hasCpuid)
            return false;
        const auto found = cpuidLeaves.find(leaf);
        for (unsigned i = 0; i < 4; ++i)
            regs[i] = found == cpuidLeaves.end() ? 0 : found->second[i];
        return true;
    }
    static uint32_t ProcessorCount() { return processors; }
    static bool OsRelease(char text[], unsigned bytes) {
        snprintf(text, bytes, "%s", release.c_str());
        return true;
    }
    static uint64_t PhysicalBytes() { return physicalBytes; }
    // The product needs 128 bits: at the default rate it outgrows 64 bits once ns passes about 61
    // seconds. A step of exactly 100 ms adds exactly ticksPer100Ms to the counter wherever ns
    // starts, so the division never blurs the limits that the clock test checks.
    static uint64_t ReadTsc() { return (uint64_t)((unsigned __int128)ns * ticksPer100Ms / 100000000); }
    static uint64_t MonotonicNs() { return ns; }
    // No real time passes. The monotonic clock and the counter are both worked out from ns, so
    // they move together, and sleeps lets a test count the measurements.
    static void SleepMs(uint32_t ms) {
        ++sleeps;
        ns += ms * 1000000ull;
    }

    static void Install() {
        // The record is static so that its address stays valid after Install returns. The two root
        // pointers are taken from the strings as they are now: set sysRoot and procRoot before
        // Install and don't assign them again while the source is in use.
        static OsSystemSource source;
        source = {Cpuid,       ProcessorCount, OsRelease,       PhysicalBytes,   ReadTsc,
                  MonotonicNs, SleepMs,        sysRoot.c_str(), procRoot.c_str()};
        IOsSystemSetSource(&source);
    }
};

// Writes one device folder as sysfs lays it out, below the current sysRoot, which must be set
// first. A null bootVga leaves the file out, which is different from a file that says 0.
void AddPciDevice(const std::string& name, const char* deviceClass, const char* vendor, const char* device,
                  const char* bootVga) {
    const std::string folder = FakeMachine::sysRoot + "/bus/pci/devices/" + name;
    TestWriteFile(folder + "/class", deviceClass);
    TestWriteFile(folder + "/vendor", vendor);
    TestWriteFile(folder + "/device", device);
    if (bootVga)
        TestWriteFile(folder + "/boot_vga", bootVga);
}

// Four characters of a vendor text as CPUID gives them in one register.
uint32_t Text4(const char text[4]) {
    // The first character goes in the lowest byte: "Auth" gives 0x68747541.
    return ByteLoadLe32(reinterpret_cast<const uint8_t*>(text));
}

// An AMD processor with most features, two display adapters (the second the
// boot adapter) beside a sound card, and two optical drives of which one
// reads DVDs.
class SystemInfoTest : public testing::Test {
protected:
    // The fields are static and keep what the last test wrote, so they are set again here. ns is
    // left to run on, so a test must compare it with a start value of its own.
    void SetUp() override {
        FakeMachine::hasCpuid = true;
        FakeMachine::processors = 6;
        FakeMachine::release = "5.15.0-91-generic";
        FakeMachine::physicalBytes = (2ull << 30) - 4096;
        FakeMachine::ticksPer100Ms = 299995000;
        FakeMachine::sleeps = 0;
        FakeMachine::sysRoot = TestGetTempDir() + "/sys";
        FakeMachine::procRoot = TestGetTempDir() + "/proc";
        // Bits that name no feature are set too: they must not show.
        const uint32_t edx = 1u << 0 | 1u << 4 | 1u << 15 | 1u << 23 | 1u << 25 | 1u << 26 | 1u << 28;
        const uint32_t ecx = 1u << 0 | 1u << 7 | 1u << 31;
        // The vendor text is read in the order ebx, edx, ecx, which is why "cAMD" stands before
        // "enti" here. The first value of leaves 0 and 0x80000000 is the highest leaf of its
        // range, and so tells that leaves 1 and 0x80000001 exist.
        FakeMachine::cpuidLeaves = {
            {0, {0xD, Text4("Auth"), Text4("cAMD"), Text4("enti")}},
            {1, {0x00A20F12, 0, ecx, edx}},
            {0x80000000, {0x80000008, 0, 0, 0}},
            {0x80000001, {0, 0, 0, 1u << 31}},
        };
        // The first adapter by address is not the boot adapter, so a choice by address alone would
        // give vendor 0x8086 and fail the golden record. The class 0x0403 of the last device marks
        // it as audio, not display.
        AddPciDevice("0000:00:02.0", "0x030000\n", "0x8086\n", "0x3e92\n", "0\n");
        AddPciDevice("0000:01:00.0", "0x030000\n", "0x10de\n", "0x1c82\n", "1\n");
        AddPciDevice("0000:00:1f.3", "0x040300\n", "0x8086\n", "0xa348\n", nullptr);
        // Each column is a drive. The one that reads DVDs is in the second column, so looking at
        // the first alone would miss it.
        TestWriteFile(FakeMachine::procRoot + "/sys/dev/cdrom/info",
                      "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n"
                      "drive name:\t\tsr1\tsr0\n"
                      "drive speed:\t\t24\t1\n"
                      "Can read DVD:\t\t0\t1\n"
                      "Can write DVD-R:\t0\t0\n\n");
        FakeMachine::Install();
    }
    void TearDown() override { IOsSystemSetSource(nullptr); }

    // The 0xCC fill makes a byte that OsGetSystemInfo leaves unwritten show up where a test
    // expects zero.
    static OsSystemInfo Get() {
        OsSystemInfo record;
        memset(&record, 0xCC, sizeof(record));
        OsGetSystemInfo(&record);
        return record;
    }
    // Reads a field of 1, 2 or 4 bytes, low byte first; every other width is read as 4. The reader
    // is given just the field's own bytes.
    static uint32_t Read(const OsSystemInfo& record, unsigned at, unsigned bytes) {
        CByteReader field(record.bytes + at, bytes);
        return bytes == 1 ? field.ReadU8() : bytes == 2 ? field.ReadLe16() : field.ReadLe32();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The record

TEST_F(SystemInfoTest, GoldenRecord) {
    // Both texts are longer than their fields, to show the cut. The numbers pack as 32 | 16 << 12
    // = 0x10020, moved up by 4 bits and joined with 2: 0x00100202, which is stored as 02 02 10 00.
    OsSetSoundInfo("Kestrune Test Device Name Long", "Detail Sixteen Bytes+", 32, 16, 2);
    const OsSystemInfo record = Get();

    // clang-format off
    const uint8_t expected[OS_SYSTEM_INFO_BYTES] = {
        0x03, 0x00,                                         // version 3
        0x5C, 0x00,                                         // 92 bytes
        0x06, 0x00,                                         // 6 processors, then zero
        0xDF, 0x03,                                         // every feature but the serial number
        0xB8, 0x0B,                                         // 2,999.95 MHz counts as 3,000
        0x12, 0x0F,                                         // family 15, model 1, stepping 2
        'A', 'u', 't', 'h', 'e', 'n', 't', 'i', 'c', 'A', 'M', 'D',
        0x05, 0x0F,                                         // Linux 5.15
        0x00, 0x08,                                         // 2 GiB less 4 KiB: 2,048 MiB
        0x06, 0x00, 0x00, 0x00,                             // connection unknown, a DVD drive
        0x82, 0x1C, 0x00, 0x00,                             // the boot adapter's device id
        0x00, 0x00, 0x00, 0x00,                             // no driver build here
        0xDE, 0x10, 0x00, 0x00,                             // its vendor id
        0x00, 0x00,                                         // no video memory figure
        0x00, 0x00,                                         // no DirectX
        'K', 'e', 's', 't', 'r', 'u', 'n', 'e', ' ', 'T', 'e', 's',
        't', ' ', 'D', 'e', 'v', 'i', 'c', 'e', ' ', 'N', 'a', 0x00, // the name, cut to 23 bytes
        'D', 'e', 't', 'a', 'i', 'l', ' ', 'S',
        'i', 'x', 't', 'e', 'e', 'n', ' ', 0x00,            // the detail, cut to 15
        0x02, 0x02, 0x10, 0x00,                             // 2 | (32 | 16 << 12) << 4
    };
    // clang-format on
    for (unsigned i = 0; i < OS_SYSTEM_INFO_BYTES; ++i)
        EXPECT_EQ(expected[i], record.bytes[i]) << "byte " << i;
}

TEST_F(SystemInfoTest, FieldEdgeCases) {
    struct Case {
        uint64_t physicalBytes;
        uint32_t processors;
        const char* release;
        uint32_t memoryMb, processorsByte, osMajor, osMinor;
    };
    // Memory is rounded to the nearest MiB: half a MiB less one byte over 1 GiB still gives 1,024,
    // and the full half gives 1,025. What doesn't fit its field stops at the top value: 2^50 bytes
    // are 2^30 MiB and give 0xFFFF, 256 processors give 255, and so does kernel major 300. A
    // release without a minor number gives minor 0, and an empty one gives 0.0.
    const Case cases[] = {
        {(1ull << 30) - 4096, 1, "6.1.0-18-amd64", 1024, 1, 6, 1},
        {(1ull << 30) + 512 * 1024 - 1, 255, "4", 1024, 255, 4, 0},
        {(1ull << 30) + 512 * 1024, 256, "300.7", 1025, 255, 255, 7},
        {1ull << 50, 4096, "", 0xFFFF, 255, 0, 0},
    };
    for (const Case& c : cases) {
        FakeMachine::physicalBytes = c.physicalBytes;
        FakeMachine::processors = c.processors;
        FakeMachine::release = c.release;
        const OsSystemInfo record = Get();
        EXPECT_EQ(c.memoryMb, Read(record, OS_SYSINFO_AT_MEMORY_MB, 2)) << c.physicalBytes;
        EXPECT_EQ(c.processorsByte, Read(record, OS_SYSINFO_AT_PROCESSORS, 1)) << c.processors;
        // The byte after the count stays zero even for 256 processors, where a 16-bit count would
        // put a 1 in it.
        EXPECT_EQ(0u, Read(record, OS_SYSINFO_AT_PROCESSORS + 1, 1));
        EXPECT_EQ(c.osMajor, Read(record, OS_SYSINFO_AT_OS_MAJOR, 1)) << c.release;
        EXPECT_EQ(c.osMinor, Read(record, OS_SYSINFO_AT_OS_MINOR, 1)) << c.release;
    }
}

TEST_F(SystemInfoTest, ProcessorWithoutCpuidOrCounter) {
    // An Intel processor's 3DNow! bit means nothing.
    FakeMachine::cpuidLeaves[0] = {1, Text4("Genu"), Text4("ntel"), Text4("ineI")};
    // Bit 23 is MMX. Bit 4, the time-stamp counter, is clear, and the 3DNow! bit that SetUp put in
    // leaf 0x80000001 is still there to be ignored.
    FakeMachine::cpuidLeaves[1] = {0x6A3, 0, 0, 1u << 23};
    OsSystemInfo record = Get();
    EXPECT_EQ(OS_CPU_MMX, Read(record, OS_SYSINFO_AT_CPU_FEATURES, 2));
    EXPECT_EQ(0x6A3u, Read(record, OS_SYSINFO_AT_CPU_SIGNATURE, 2));
    EXPECT_EQ(0, memcmp(record.bytes + OS_SYSINFO_AT_CPU_VENDOR, "GenuineIntel", 12));
    // No time-stamp counter: no clock, and no time spent measuring one.
    EXPECT_EQ(0u, Read(record, OS_SYSINFO_AT_CPU_MHZ, 2));
    // This holds because SetUp installed the source anew and no earlier Get in this test could
    // have measured it.
    EXPECT_EQ(0u, FakeMachine::sleeps);

    FakeMachine::hasCpuid = false;
    record = Get();
    // The range runs over the features, the clock, the signature and the vendor text, up to the
    // system version. The processor count has a source of its own and so keeps its 6.
    for (unsigned at = OS_SYSINFO_AT_CPU_FEATURES; at < OS_SYSINFO_AT_OS_MAJOR; ++at)
        EXPECT_EQ(0, record.bytes[at]) << "byte " << at;
    EXPECT_EQ(6, record.bytes[OS_SYSINFO_AT_PROCESSORS]);
    FakeMachine::hasCpuid = true;
}

TEST_F(SystemInfoTest, ClockIsMeasuredOnceAtTheTenthOfAMegahertz) {
    struct Case {
        uint64_t ticksPer100Ms;
        uint32_t mhz;
    };
    // n - 0.1 MHz counts as n; just below it as n - 1.
    const Case cases[] = {{299990000, 3000}, {299989999, 2999}, {100000000, 1000}, {0, 0}};
    for (const Case& c : cases) {
        FakeMachine::ticksPer100Ms = c.ticksPer100Ms;
        FakeMachine::Install(); // a new source is measured anew
        FakeMachine::sleeps = 0;
        // Taken just before the first Get, so that the difference is the time which that one
        // measurement slept.
        const uint64_t startNs = FakeMachine::ns;
        EXPECT_EQ(c.mhz, Read(Get(), OS_SYSINFO_AT_CPU_MHZ, 2)) << c.ticksPer100Ms;
        EXPECT_EQ(OS_CLOCK_MEASURE_MS * 1000000ull, FakeMachine::ns - startNs);
        // The second Get must answer from the kept figure; measuring again would make sleeps 2.
        EXPECT_EQ(c.mhz, Read(Get(), OS_SYSINFO_AT_CPU_MHZ, 2));
        EXPECT_EQ(1u, FakeMachine::sleeps) << "measured once";
    }
}

TEST_F(SystemInfoTest, OpticalDrivesAndDisplays) {
    struct Case {
        const char* cdromInfo; // null: no table
        uint32_t flags;
    };
    // The DVD flag needs just one drive with a 1. A table whose name line lists no drive counts
    // the same as no table, and the last case ends without a newline, so the last value must be
    // read up to the end of the file.
    const Case cases[] = {
        {nullptr, OS_SYSINFO_FLAG_NO_OPTICAL},
        {"CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\n", OS_SYSINFO_FLAG_NO_OPTICAL},
        {"drive name:\t\tsr0\nCan read DVD:\t\t0\n", 0},
        {"drive name:\t\tsr0\tsr1\nCan read DVD:\t\t0\t1", OS_SYSINFO_FLAG_DVD},
    };
    const std::string table = FakeMachine::procRoot + "/sys/dev/cdrom/info";
    for (const Case& c : cases) {
        // SetUp wrote a table, which the null case must not find. Removing a file that isn't there
        // is no error, so the pass after the null case is fine too.
        std::filesystem::remove(table);
        if (c.cdromInfo)
            TestWriteFile(table, c.cdromInfo);
        EXPECT_EQ(OS_SYSINFO_FLAG_CONNECTION_UNKNOWN | c.flags, Read(Get(), OS_SYSINFO_AT_FLAGS, 4))
            << (c.cdromInfo ? c.cdromInfo : "none");
    }

    // Without a boot adapter, the first by address; without any, none.
    std::filesystem::remove(FakeMachine::sysRoot + "/bus/pci/devices/0000:01:00.0/boot_vga");
    // The adapter at 00:02.0 still has its boot_vga file, but that says 0. Neither adapter is
    // marked now, and the lower address wins.
    OsSystemInfo record = Get();
    EXPECT_EQ(0x8086u, Read(record, OS_SYSINFO_AT_DISPLAY_VENDOR, 4));
    EXPECT_EQ(0x3e92u, Read(record, OS_SYSINFO_AT_DISPLAY_DEVICE, 4));
    // Only the folder goes. The sysRoot string is unchanged, so the path in the installed source
    // stays valid and leads to nothing.
    std::filesystem::remove_all(FakeMachine::sysRoot);
    record = Get();
    EXPECT_EQ(0u, Read(record, OS_SYSINFO_AT_DISPLAY_VENDOR, 4));
    EXPECT_EQ(0u, Read(record, OS_SYSINFO_AT_DISPLAY_DEVICE, 4));
}

TEST(SystemInfo, TheSystemsOwnSources) {
    // The machine's own processor, kernel and files, with a quick clock in
    // place of the real one, whose measurement takes a tenth of a second.
    static OsSystemSource source;
    source = IOsSystemDefaultSource();
    // The three clock functions must be replaced together. The fake counter moves only when the
    // fake sleep moves ns, so a real sleep beside it would measure no ticks at all.
    source.readTsc = FakeMachine::ReadTsc;
    source.monotonicNs = FakeMachine::MonotonicNs;
    source.sleepMs = FakeMachine::SleepMs;
    IOsSystemSetSource(&source);
    OsSystemInfo record;
    OsGetSystemInfo(&record);
    // Taken out before the checks, so the fake clock doesn't stay behind for the tests that
    // follow.
    IOsSystemSetSource(nullptr);

    EXPECT_EQ(3, ByteLoadLe16(record.bytes + OS_SYSINFO_AT_VERSION));
    EXPECT_EQ(92, ByteLoadLe16(record.bytes + OS_SYSINFO_AT_SIZE));
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // The record has one byte for the count, so a machine with more than 255 processors shows 255.
    EXPECT_EQ(processors > 255 ? 255 : processors, record.bytes[OS_SYSINFO_AT_PROCESSORS]);
    EXPECT_NE(0, ByteLoadLe16(record.bytes + OS_SYSINFO_AT_MEMORY_MB));
    EXPECT_NE(0, record.bytes[OS_SYSINFO_AT_OS_MAJOR]);
    EXPECT_TRUE(record.bytes[OS_SYSINFO_AT_FLAGS] & OS_SYSINFO_FLAG_CONNECTION_UNKNOWN);
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    // CPUID spreads the vendor text over ebx, edx and ecx, in that order.
    const uint32_t vendor[3] = {ebx, edx, ecx};
    EXPECT_EQ(0, memcmp(record.bytes + OS_SYSINFO_AT_CPU_VENDOR, vendor, 12));
    __cpuid(1, eax, ebx, ecx, edx);
    // The low 12 bits are family, model and stepping, four bits each. The extended family and
    // model above them are not in the record.
    EXPECT_EQ(eax & 0xFFF, ByteLoadLe16(record.bytes + OS_SYSINFO_AT_CPU_SIGNATURE));
    const unsigned features = ByteLoadLe16(record.bytes + OS_SYSINFO_AT_CPU_FEATURES);
    EXPECT_EQ((edx >> 26 & 1) != 0, (features & OS_CPU_SSE2) != 0);
    EXPECT_EQ((edx >> 4 & 1) != 0, (features & OS_CPU_TSC) != 0);
#endif
}

// ---------------------------------------------------------------------------
// Sound

TEST_F(SystemInfoTest, SoundInfoIsPackedAndCut) {
    // Each number fills its bits: 0xF in bits 0 to 3, 0xFFF in bits 4 to 15 and 0xFF in bits 16 to
    // 23. An overlap or a gap would change 0x00FFFFFF, and the top byte must stay zero. The texts
    // are cut to 23 and 15 characters, which leaves the last byte of each field for the
    // terminator.
    OsSetSoundInfo("abcdefghijklmnopqrstuvwxyz", "0123456789abcdefghij", 0xFFF, 0xFF, 0xF);
    const OsSystemInfo record = Get();
    EXPECT_EQ(std::string("abcdefghijklmnopqrstuvw"),
              std::string(reinterpret_cast<const char*>(record.bytes + OS_SYSINFO_AT_SOUND_NAME)));
    EXPECT_EQ(std::string("0123456789abcde"),
              std::string(reinterpret_cast<const char*>(record.bytes + OS_SYSINFO_AT_SOUND_DETAIL)));
    // eaxLevel | (channels2d | channels3d << 12) << 4
    EXPECT_EQ(0x00FFFFFFu, ByteLoadLe32(record.bytes + OS_SYSINFO_AT_SOUND_VALUES));
}

// ---------------------------------------------------------------------------
// Language, country and code page class

namespace {

// Null means that the variable is not set at all, which is not the same as an empty text.
struct LocaleEnv {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
};

// Sets or unsets all three variables on every call, so nothing of an earlier case can win by its
// higher rank. The values stay in the process after the test.
void SetLocaleEnv(const LocaleEnv& env) {
    const std::pair<const char*, const char*> variables[] = {
        {"LC_ALL", env.lcAll}, {"LC_MESSAGES", env.lcMessages}, {"LANG", env.lang}};
    for (const auto& [name, value] : variables) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

} // namespace

TEST(SystemInfoLanguage, LocaleTable) {
    struct Case {
        LocaleEnv env;
        unsigned language;
        int country;
    };
    // Language and country are found apart from each other: fr_CA is French with country 0, as for
    // en_US, and ko_KR is the one region here with country 1. Other regions, and names without a
    // region, give -1. A language without an entry of its own, such as pt, falls back to English.
    // The region may follow a hyphen as well as an underscore, and an encoding or a modifier after
    // it changes nothing.
    const Case cases[] = {
        {{nullptr, nullptr, "zh_TW.UTF-8"}, OS_LANGUAGE_CHINESE_TRADITIONAL, -1},
        {{nullptr, nullptr, "zh_HK"}, OS_LANGUAGE_CHINESE_TRADITIONAL, -1},
        {{nullptr, nullptr, "zh_MO.UTF-8"}, OS_LANGUAGE_CHINESE_TRADITIONAL, -1},
        {{nullptr, nullptr, "zh_CN.GB18030"}, OS_LANGUAGE_CHINESE_SIMPLIFIED, -1},
        {{nullptr, nullptr, "zh_SG"}, OS_LANGUAGE_CHINESE_SIMPLIFIED, -1},
        {{nullptr, nullptr, "zh"}, OS_LANGUAGE_ENGLISH, -1},          // no region: no script
        {{nullptr, nullptr, "zh_XX.UTF-8"}, OS_LANGUAGE_ENGLISH, -1}, // an unknown one
        {{nullptr, nullptr, "ca"}, OS_LANGUAGE_SPANISH, -1},
        {{nullptr, nullptr, "ca_ES.UTF-8@valencia"}, OS_LANGUAGE_SPANISH, -1},
        {{nullptr, nullptr, "eu_ES"}, OS_LANGUAGE_SPANISH, -1},
        {{nullptr, nullptr, "gl_ES.UTF-8"}, OS_LANGUAGE_SPANISH, -1},
        {{nullptr, nullptr, "es-MX"}, OS_LANGUAGE_SPANISH, -1},
        {{nullptr, nullptr, "ko_KR.UTF-8"}, OS_LANGUAGE_KOREAN, 1},
        {{nullptr, nullptr, "fr_CA.UTF-8"}, OS_LANGUAGE_FRENCH, 0},
        {{nullptr, nullptr, "de_DE@euro"}, OS_LANGUAGE_GERMAN, -1},
        {{nullptr, nullptr, "it_IT"}, OS_LANGUAGE_ITALIAN, -1},
        {{nullptr, nullptr, "ja_JP.eucJP"}, OS_LANGUAGE_JAPANESE, -1},
        {{nullptr, nullptr, "pl_PL.UTF-8"}, OS_LANGUAGE_POLISH, -1},
        {{nullptr, nullptr, "ru_RU.KOI8-R"}, OS_LANGUAGE_RUSSIAN, -1},
        {{nullptr, nullptr, "en_US.UTF-8"}, OS_LANGUAGE_ENGLISH, 0},
        {{nullptr, nullptr, "pt_BR.UTF-8"}, OS_LANGUAGE_ENGLISH, -1},
        {{nullptr, nullptr, "C"}, OS_LANGUAGE_ENGLISH, -1},
        {{nullptr, nullptr, "C.UTF-8"}, OS_LANGUAGE_ENGLISH, -1},
        {{nullptr, nullptr, "POSIX"}, OS_LANGUAGE_ENGLISH, -1},
        {{nullptr, nullptr, ""}, OS_LANGUAGE_ENGLISH, -1},
        {{nullptr, nullptr, nullptr}, OS_LANGUAGE_ENGLISH, -1},
        // LC_ALL, then LC_MESSAGES, then LANG; an empty one counts as unset.
        {{"ko_KR", "ja_JP", "de_DE"}, OS_LANGUAGE_KOREAN, 1},
        {{"", "ja_JP", "de_DE"}, OS_LANGUAGE_JAPANESE, -1},
        {{nullptr, "", "en_CA"}, OS_LANGUAGE_ENGLISH, 0},
    };
    for (const Case& c : cases) {
        SetLocaleEnv(c.env);
        // A dash stands for an unset variable, so a failure message tells it from an empty one.
        const std::string name = std::string(c.env.lcAll ? c.env.lcAll : "-") + "/" +
                                 (c.env.lcMessages ? c.env.lcMessages : "-") + "/" +
                                 (c.env.lang ? c.env.lang : "-");
        EXPECT_EQ(c.language, OsGetUserLanguage()) << name;
        EXPECT_EQ(c.country, OsGetCountryCode()) << name;
        // The code page is UTF-8: its class always fits the user's language.
        EXPECT_TRUE(OsCodePageClassMatchesLanguage(OsGetCodePageClass(), OsGetUserLanguage())) << name;
    }
}

TEST(SystemInfoLanguage, CodePageClassesMatchTheirLanguages) {
    // Each language shows under its own class only; English under every one.
    const unsigned classes[OS_LANGUAGES] = {
        OS_CODE_PAGE_CLASS_WESTERN,
        OS_CODE_PAGE_CLASS_KOREAN,
        OS_CODE_PAGE_CLASS_WESTERN,
        OS_CODE_PAGE_CLASS_WESTERN,
        OS_CODE_PAGE_CLASS_WESTERN,
        OS_CODE_PAGE_CLASS_WESTERN,
        OS_CODE_PAGE_CLASS_CHINESE_TRADITIONAL,
        OS_CODE_PAGE_CLASS_CHINESE_SIMPLIFIED,
        OS_CODE_PAGE_CLASS_JAPANESE,
        OS_CODE_PAGE_CLASS_CENTRAL_EUROPEAN,
        OS_CODE_PAGE_CLASS_CYRILLIC,
    };
    for (unsigned language = 0; language < OS_LANGUAGES; ++language) {
        for (unsigned codePageClass = 0; codePageClass < OS_CODE_PAGE_CLASSES; ++codePageClass) {
            // Several languages share the Western class, so the test compares classes and not
            // positions in the table.
            const bool expected = language == OS_LANGUAGE_ENGLISH || classes[language] == codePageClass;
            EXPECT_EQ(expected, OsCodePageClassMatchesLanguage(codePageClass, language))
                << language << " " << codePageClass;
        }
    }
    // OS_LANGUAGES is the first number past the last language: it must match nothing, not even the
    // class that fits English.
    EXPECT_FALSE(OsCodePageClassMatchesLanguage(OS_CODE_PAGE_CLASS_WESTERN, OS_LANGUAGES));

    // The class follows the user's language and not the encoding in the name: ru_RU.UTF-8 gives
    // Cyrillic, while C counts as English and gives Western.
    SetLocaleEnv({nullptr, nullptr, "ru_RU.UTF-8"});
    EXPECT_EQ(OS_CODE_PAGE_CLASS_CYRILLIC, OsGetCodePageClass());
    SetLocaleEnv({nullptr, nullptr, "C"});
    EXPECT_EQ(OS_CODE_PAGE_CLASS_WESTERN, OsGetCodePageClass());
}

// ---------------------------------------------------------------------------
// The fatal report's System section

namespace {

// Returns the last System section from its title up to the blank line that ends it, without that
// line's breaks, or an empty string if the log has no such section. If the blank line is missing,
// the length comes out larger than what is left and the text runs to the end of the log.
std::string SystemSection() {
    const std::string log = TestReadLog();
    // The last report: the log keeps every earlier one.
    const size_t start = log.rfind("*--> System <--*\r\n");
    if (start == std::string::npos)
        return std::string();
    return log.substr(start, log.find("\r\n\r\n", start) - start);
}

} // namespace

TEST_F(SystemInfoTest, FatalReportCarriesTheseValues) {
    TestPrepareCrashChild();
    FakeMachine::processors = 300;
    FakeMachine::release = "6.12.9-arch1";
    // The changed fields reach the report only through this call, so it must come after them and
    // before the child process is started for FATAL.
    IOsSystemInfoPublish();
    ErrSystemInfo info;
    // Asked for in the parent, because the name and addresses differ from machine to machine and
    // can't be written into the expected text.
    ErrGetSystemInfo(&info);
    EXPECT_EXIT(FATAL("stop"), ExitedWithCode(1), "Assertion: stop");

    // The name and the addresses stay the reporter's; the rest is ours, at
    // full width.
    EXPECT_EQ(std::string("*--> System <--*\r\nName: ") + info.computerName + "\r\nIpAddr: " +
                  info.ipAddresses + "\r\nProcessors: 300 [AuthenticAMD:15:1:2]\r\nOSVersion: 6.12 (64 bit)",
              SystemSection());
}

TEST(SystemInfo, FatalReportCarriesTheMachinesValues) {
    TestPrepareCrashChild();
    // Published at start-up, before any test ran.
    EXPECT_EXIT(FATAL("stop"), ExitedWithCode(1), "Assertion: stop");
    const std::string section = SystemSection();

    static OsSystemSource source;
    source = IOsSystemDefaultSource();
    source.readTsc = FakeMachine::ReadTsc;
    source.monotonicNs = FakeMachine::MonotonicNs;
    source.sleepMs = FakeMachine::SleepMs;
    IOsSystemSetSource(&source);
    OsSystemInfo record;
    OsGetSystemInfo(&record);
    IOsSystemSetSource(nullptr);

    const unsigned signature = ByteLoadLe16(record.bytes + OS_SYSINFO_AT_CPU_SIGNATURE);
    char expected[128];
    // The vendor field has no terminator and the version bytes follow it directly, so %.12s must
    // limit the read. The processor count comes from sysconf because the record's byte stops at
    // 255 and the report's figure doesn't.
    snprintf(expected, sizeof(expected), "\r\nProcessors: %ld [%.12s:%u:%u:%u]\r\nOSVersion: %u.%u (64 bit)",
             sysconf(_SC_NPROCESSORS_ONLN),
             reinterpret_cast<const char*>(record.bytes + OS_SYSINFO_AT_CPU_VENDOR), signature >> 8 & 0xF,
             signature >> 4 & 0xF, signature & 0xF, record.bytes[OS_SYSINFO_AT_OS_MAJOR],
             record.bytes[OS_SYSINFO_AT_OS_MINOR]);
    // A search and not a comparison, since the section starts with the machine's own name and
    // addresses.
    EXPECT_NE(std::string::npos, section.find(expected)) << section << "\n" << expected;
}

TEST(SystemInfo, FileVersions) {
    // Packs two 16-bit parts into each half: 5.1.2600.881 becomes 0x00050001 and 0x0A280371.
    const auto version = [](unsigned a, unsigned b, unsigned c, unsigned d) {
        return OsFileVersion{a << 16 | b, c << 16 | d};
    };
    struct Case {
        OsFileVersion version;
        unsigned major, minor, build, revision;
        bool atLeast;
    };
    const Case cases[] = {
        {version(5, 1, 2600, 881), 4, 8, 0, 400, false}, // another major
        {version(5, 1, 2600, 881), 5, 1, 2600, 881, true}, {version(5, 1, 2600, 881), 5, 1, 2600, 882, false},
        {version(5, 1, 2600, 881), 5, 1, 2258, 400, true}, {version(4, 8, 1, 900), 4, 8, 1, 881, true},
        {version(4, 8, 0, 65535), 4, 8, 1, 0, false},      {version(4, 9, 0, 0), 4, 8, 65535, 65535, true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.atLeast,
                  OsFileVersionAtLeast(test.version, test.major, test.minor, test.build, test.revision))
            << test.major << "." << test.minor << "." << test.build << "." << test.revision;

    // Starts at ones so that the zeros below prove that the call wrote both halves. The file
    // exists but carries no version of this kind.
    OsFileVersion none = {1, 1};
    OsGetFileVersion(u"/proc/self/exe", &none);
    EXPECT_EQ(0u, none.mostSignificant);
    EXPECT_EQ(0u, none.leastSignificant);
}
