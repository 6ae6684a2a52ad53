// The system description record, the user's language and the code page class.
//
// The record's fields come from CPUID, uname, sysinfo, procfs and the PCI ids
// in sysfs. Fields whose only source is a Windows facility (the connection
// state, the display driver's build, the video memory, DirectX) carry the
// value the record has for "not available", each noted at its field.

#include "base/os/ossysteminfoint.h"

#include "base/os/core/critsect.h"
#include "base/os/core/err.h"
#include "base/os/errdump/errdump.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/str.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace {

// Builds a fixed-layout description record of the machine and answers questions about the user's
// language. The sources are reached through a replaceable table of procedures and folder roots; a
// request gathers facts from it at full width, then packs them into the record's narrower fields.
// The clock rate is measured once and kept under one lock; the sound description is stored by its
// setter and copied out under another. During static initialisation the processor and system
// version also go to the fatal reporter. Language and country come from the locale variables,
// reread on each call.
constexpr unsigned SOUND_NAME_BYTES = 24;
constexpr unsigned SOUND_DETAIL_BYTES = 16;
constexpr unsigned VENDOR_BYTES = 12;

// What the record is packed from, at full width: the packing saturates.
struct SystemFacts {
    uint32_t processors;
    uint16_t cpuFeatures;
    uint32_t cpuMhz;
    uint16_t cpuSignature;
    // Twelve characters fill it with no room for a terminator, so it is compared and copied by
    // length.
    char cpuVendor[VENDOR_BYTES];
    uint32_t osMajor;
    uint32_t osMinor;
    uint64_t memoryMb;
    uint32_t flags;
    uint32_t displayDevice;
    uint32_t displayVendor;
    char soundName[SOUND_NAME_BYTES];
    char soundDetail[SOUND_DETAIL_BYTES];
    uint32_t soundValues;
};

// ---------------------------------------------------------------------------
// The system's sources

bool ISystemCpuid(uint32_t leaf, uint32_t regs[4]) {
#if defined(__x86_64__) || defined(__i386__)
    // The leaf is not checked against the processor's highest one here; callers do that first.
    __cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
    return true;
#else
    (void)leaf;
    (void)regs;
    return false;
#endif
}

uint32_t ISystemProcessorCount() {
    // Counts the processors online now; the -1 of a failed query becomes 1.
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? (uint32_t)count : 1;
}

bool ISystemOsRelease(char release[], unsigned bytes) {
    utsname names;
    if (uname(&names))
        return false;
    StrCopyA(release, names.release, bytes);
    return true;
}

uint64_t ISystemPhysicalBytes() {
    struct sysinfo info;
    if (sysinfo(&info))
        return 0;
    // totalram counts units of mem_unit bytes. Widening before the product keeps it from wrapping
    // where long has 32 bits.
    return (uint64_t)info.totalram * info.mem_unit;
}

uint64_t ISystemReadTsc() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

uint64_t ISystemMonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

void ISystemSleepMs(uint32_t ms) {
    // 1500 ms become 1 s and 500,000,000 ns; nanosleep refuses a nanosecond part of a whole second
    // or more.
    timespec rest = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    // An interrupted nanosleep writes the time left into rest, so the loop sleeps the remainder
    // instead of starting over.
    while (nanosleep(&rest, &rest) && errno == EINTR) {
    }
}

// Filled by position, so the order must follow the members of OsSystemSource. The two folder roots
// are put before the paths read below them.
const OsSystemSource s_systemSource = {
    ISystemCpuid,   ISystemProcessorCount, ISystemOsRelease, ISystemPhysicalBytes,
    ISystemReadTsc, ISystemMonotonicNs,    ISystemSleepMs,   "/sys",
    "/proc",
};

std::atomic<const OsSystemSource*> s_source{&s_systemSource};

// The clock is measured once per source; 0 while not measured.
CCritSect s_clockLock;
uint32_t s_clockMhz;
bool s_clockMeasured;

// Guards the three sound fields, which are replaced and copied as a set, so that no record mixes
// two descriptions.
CCritSect s_soundLock;
char s_soundName[SOUND_NAME_BYTES];
char s_soundDetail[SOUND_DETAIL_BYTES];
uint32_t s_soundValues;

// ---------------------------------------------------------------------------
// Gathering

// Reads a small text file whole and terminated; false when it cannot be read.
bool IReadText(const char path[], char text[], unsigned bytes) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned length = 0;
    // One byte stays free for the terminator, and a file longer than the rest is cut. read may
    // return less than asked for, hence the loop.
    while (length + 1 < bytes) {
        const ssize_t got = read(fd, text + length, bytes - 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += (unsigned)got;
    }
    close(fd);
    text[length] = 0;
    return true;
}

bool IReadHex(const char path[], uint32_t* value) {
    char text[32];
    if (!IReadText(path, text, sizeof(text)))
        return false;
    const char* end = nullptr;
    *value = StrToUnsignedA(text, &end, 16);
    // A conversion that made no progress found no number. *value has been written by then, so
    // callers must go by the result.
    return end != text;
}

// facts must arrive zeroed: feature bits are only added, and fields without a source are left as
// they are.
void IGatherProcessor(const OsSystemSource& source, SystemFacts* facts) {
    facts->processors = source.processorCount();
    uint32_t regs[4];
    // Without CPUID the features, signature and vendor stay zero.
    if (!source.cpuid(0, regs))
        return;
    // Saved now because the next cpuid call overwrites regs.
    const uint32_t maxLeaf = regs[0];
    // The vendor text lies in EBX, EDX, ECX, first character in the low byte.
    uint8_t* const vendor = reinterpret_cast<uint8_t*>(facts->cpuVendor);
    // regs runs EAX, EBX, ECX, EDX, hence the indices 1, 3, 2: AuthenticAMD arrives as Auth, enti,
    // cAMD.
    ByteStoreLe32(vendor + 0, regs[1]);
    ByteStoreLe32(vendor + 4, regs[3]);
    ByteStoreLe32(vendor + 8, regs[2]);
    if (maxLeaf >= 1 && source.cpuid(1, regs)) {
        const uint32_t ecx = regs[2];
        const uint32_t edx = regs[3];
        // Keeps stepping, model and family, four bits each from the bottom, and drops the extended
        // fields above: 0x306C3 becomes 0x6C3.
        facts->cpuSignature = (uint16_t)(regs[0] & 0xFFF);
        struct Bit {
            uint32_t word;
            unsigned bit;
            uint16_t flag;
        };
        const Bit bits[] = {
            {edx, 15, OS_CPU_CMOV}, {ecx, 7, OS_CPU_EIST}, {edx, 28, OS_CPU_HTT},
            {edx, 23, OS_CPU_MMX},  {edx, 18, OS_CPU_PSN}, {edx, 25, OS_CPU_SSE},
            {edx, 26, OS_CPU_SSE2}, {ecx, 0, OS_CPU_SSE3}, {edx, 4, OS_CPU_TSC},
        };
        for (const Bit& bit : bits) {
            if (bit.word >> bit.bit & 1)
                facts->cpuFeatures |= bit.flag;
        }
    }
    // The order of the tests matters, since each cpuid call overwrites regs: the highest extended
    // leaf is checked before leaf 0x80000001 replaces it with its own registers, where bit 31 of
    // EDX is the 3DNow flag. The upper bound turns away processors without extended leaves, whose
    // answer may be an unrelated value.
    if (!memcmp(facts->cpuVendor, "AuthenticAMD", VENDOR_BYTES) && source.cpuid(0x80000000, regs) &&
        regs[0] >= 0x80000001 && regs[0] <= 0x8000FFFF && source.cpuid(0x80000001, regs) && regs[3] >> 31)
        facts->cpuFeatures |= OS_CPU_3DNOW;
}

void IGatherOsVersion(const OsSystemSource& source, SystemFacts* facts) {
    char release[128];
    if (!source.osRelease(release, sizeof(release)))
        return;
    const char* end = nullptr;
    // A release of 6.8.0-45-generic gives major 6 and minor 8. Without a dot right after the first
    // number the minor stays 0.
    facts->osMajor = StrToUnsignedA(release, &end, 10);
    if (*end == '.')
        facts->osMinor = StrToUnsignedA(end + 1, nullptr, 10);
}

// Counts the time-stamp counter against CLOCK_MONOTONIC for at least 100 ms,
// at the thread's own priority: sleeping, not spinning. A rate of n - 0.1 MHz
// or more counts as n.
uint32_t IMeasureMhz(const OsSystemSource& source) {
    const uint64_t startNs = source.monotonicNs();
    const uint64_t startTicks = source.readTsc();
    uint64_t elapsedNs = 0;
    // A sleep may end early, so the clock decides and the loop sleeps again for what is left.
    while (elapsedNs < OS_CLOCK_MEASURE_MS * 1000000ull) {
        const uint64_t restNs = OS_CLOCK_MEASURE_MS * 1000000ull - elapsedNs;
        // Rounded up to whole milliseconds: with 1 ns left, rounding down would sleep 0 ms and
        // turn the wait into a spin.
        source.sleepMs((uint32_t)((restNs + 999999) / 1000000));
        elapsedNs = source.monotonicNs() - startNs;
    }
    const uint64_t ticks = source.readTsc() - startTicks;
    // Read again next to the counter, so that both cover nearly the same span. It is no less than
    // the loop's minimum, so the division below has no zero divisor.
    elapsedNs = source.monotonicNs() - startNs;
    // Ticks per microsecond plus 0.1, cut to a whole number: 239,995,000 ticks in 100,000,000 ns
    // are 2399.95 MHz and give 2400, while 239,985,000 give 2399. The 128 bits are there because
    // ticks * 10000 passes 64 bits from about 1.8e15 ticks.
    const unsigned __int128 mhz =
        ((unsigned __int128)ticks * 10000 + elapsedNs) / ((unsigned __int128)elapsedNs * 10);
    return mhz > UINT32_MAX ? UINT32_MAX : (uint32_t)mhz;
}

uint32_t IClockMhz(const OsSystemSource& source) {
    // Held during the measurement too, so a second caller waits for the result instead of
    // measuring again.
    CCritSectLock lock(s_clockLock);
    if (!s_clockMeasured) {
        s_clockMhz = IMeasureMhz(source);
        s_clockMeasured = true;
    }
    return s_clockMhz;
}

// From the kernel's CD-ROM table: a "drive name:" row names the drives, a
// "Can read DVD:" row holds a 0 or 1 for each.
uint32_t IGatherOpticalFlags(const OsSystemSource& source) {
    char path[512];
    StrPrintfA(path, sizeof(path), "%s/sys/dev/cdrom/info", source.procRoot);
    char text[4096];
    if (!IReadText(path, text, sizeof(text)))
        return OS_SYSINFO_FLAG_NO_OPTICAL;
    unsigned drives = 0;
    bool dvd = false;
    for (const char* line = text; *line;) {
        const char* const lineEnd = StrChrA(line, '\n') ? StrChrA(line, '\n') : line + StrLenA(line);
        // The search stops at the line's end, so a row without a colon does not borrow the next
        // row's.
        const char* const colon = StrChrA(line, ':', (unsigned)(lineEnd - line));
        if (colon) {
            const unsigned labelChars = (unsigned)(colon - line);
            const bool names = labelChars == 10 && !StrCmpIA(line, "drive name", labelChars);
            const bool reads = labelChars == 12 && !StrCmpIA(line, "Can read DVD", labelChars);
            for (const char* at = colon + 1; at < lineEnd;) {
                while (at < lineEnd && (*at == ' ' || *at == '\t'))
                    ++at;
                const char* const token = at;
                while (at < lineEnd && *at != ' ' && *at != '\t')
                    ++at;
                if (at == token)
                    continue;
                // Each word in the name row is one drive: sr0 and sr1 make two.
                drives += names;
                // One drive that reads DVDs is enough; a 0 for another does not clear the answer.
                dvd = dvd || (reads && at - token == 1 && *token == '1');
            }
        }
        // At the end of the text lineEnd sits on the terminator, and stepping over it would read
        // beyond the text.
        line = *lineEnd ? lineEnd + 1 : lineEnd;
    }
    if (!drives)
        return OS_SYSINFO_FLAG_NO_OPTICAL;
    return dvd ? (uint32_t)OS_SYSINFO_FLAG_DVD : 0u;
}

// The display adapter: the PCI display controller the firmware booted with,
// else the first by address.
void IGatherDisplay(const OsSystemSource& source, SystemFacts* facts) {
    char folder[512];
    StrPrintfA(folder, sizeof(folder), "%s/bus/pci/devices", source.sysRoot);
    DIR* const dir = opendir(folder);
    if (!dir)
        return;
    char chosen[256] = {};
    bool chosenBoots = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char path[1024];
        uint32_t deviceClass = 0, vendor = 0, device = 0;
        StrPrintfA(path, sizeof(path), "%s/%s/class", folder, entry->d_name);
        // The top byte of the 24-bit class code is the base class, 3 for display controllers:
        // 0x030000 >> 16 is 3.
        if (!IReadHex(path, &deviceClass) || deviceClass >> 16 != 0x03)
            continue;
        StrPrintfA(path, sizeof(path), "%s/%s/vendor", folder, entry->d_name);
        if (!IReadHex(path, &vendor))
            continue;
        StrPrintfA(path, sizeof(path), "%s/%s/device", folder, entry->d_name);
        if (!IReadHex(path, &device))
            continue;
        StrPrintfA(path, sizeof(path), "%s/%s/boot_vga", folder, entry->d_name);
        char bootText[8];
        // An adapter without a readable boot_vga counts as not booted with and can still be
        // chosen.
        const bool boots = IReadText(path, bootText, sizeof(bootText)) && bootText[0] == '1';
        // readdir promises no order, so the choice must not depend on it. An adapter the firmware
        // booted with beats one it did not, and between equals the lower address wins:
        // 0000:00:02.0 before 0000:01:00.0.
        const bool better = !chosen[0] || (boots && !chosenBoots) ||
                            (boots == chosenBoots && StrCmpA(entry->d_name, chosen) < 0);
        if (!better)
            continue;
        // Reached only when vendor and device were both read, so an adapter with an unreadable id
        // cannot displace a complete one.
        StrCopyA(chosen, entry->d_name, sizeof(chosen));
        chosenBoots = boots;
        facts->displayVendor = vendor;
        facts->displayDevice = device;
    }
    closedir(dir);
}

void IGather(const OsSystemSource& source, SystemFacts* facts) {
    memset(facts, 0, sizeof(*facts));
    IGatherProcessor(source, facts);
    // Without a time-stamp counter there is nothing to count: the rate stays 0 and the measuring
    // wait is skipped.
    if (facts->cpuFeatures & OS_CPU_TSC)
        facts->cpuMhz = IClockMhz(source);
    IGatherOsVersion(source, facts);
    // Rounded to the nearest megabyte: 1,572,864 bytes count as 2. The 0 of a failed query stays
    // 0.
    facts->memoryMb = (source.physicalBytes() + 512 * 1024) / (1024 * 1024);
    // The connection state has no source on this system: the record's
    // "could not be asked".
    facts->flags = OS_SYSINFO_FLAG_CONNECTION_UNKNOWN | IGatherOpticalFlags(source);
    IGatherDisplay(source, facts);
    // Taken only after the slow steps, so OsSetSoundInfo does not have to wait for a clock
    // measurement.
    CCritSectLock lock(s_soundLock);
    memcpy(facts->soundName, s_soundName, sizeof(s_soundName));
    memcpy(facts->soundDetail, s_soundDetail, sizeof(s_soundDetail));
    facts->soundValues = s_soundValues;
}

// ---------------------------------------------------------------------------
// Packing

void IPut8(OsSystemInfo* record, unsigned at, uint64_t value) {
    record->bytes[at] = value > 0xFF ? 0xFF : (uint8_t)value;
}

void IPut16(OsSystemInfo* record, unsigned at, uint64_t value) {
    ByteStoreLe16(record->bytes + at, value > 0xFFFF ? 0xFFFF : (uint16_t)value);
}

void IPut32(OsSystemInfo* record, unsigned at, uint32_t value) {
    ByteStoreLe32(record->bytes + at, value);
}

// Counts too large for their field saturate rather than wrap: 256
// processors read as 255, not as none.
void IPack(const SystemFacts& facts, OsSystemInfo* record) {
    // Bytes that no field below writes are therefore 0 and not leftovers of the caller's memory.
    memset(record, 0, sizeof(*record));
    IPut16(record, OS_SYSINFO_AT_VERSION, OS_SYSTEM_INFO_VERSION);
    IPut16(record, OS_SYSINFO_AT_SIZE, OS_SYSTEM_INFO_BYTES);
    IPut8(record, OS_SYSINFO_AT_PROCESSORS, facts.processors);
    IPut16(record, OS_SYSINFO_AT_CPU_FEATURES, facts.cpuFeatures);
    IPut16(record, OS_SYSINFO_AT_CPU_MHZ, facts.cpuMhz);
    IPut16(record, OS_SYSINFO_AT_CPU_SIGNATURE, facts.cpuSignature);
    memcpy(record->bytes + OS_SYSINFO_AT_CPU_VENDOR, facts.cpuVendor, VENDOR_BYTES);
    IPut8(record, OS_SYSINFO_AT_OS_MAJOR, facts.osMajor);
    IPut8(record, OS_SYSINFO_AT_OS_MINOR, facts.osMinor);
    // The field ends at 65535, so 64 GB, which is 65536 MB, reads as 65535.
    IPut16(record, OS_SYSINFO_AT_MEMORY_MB, facts.memoryMb);
    IPut32(record, OS_SYSINFO_AT_FLAGS, facts.flags);
    IPut32(record, OS_SYSINFO_AT_DISPLAY_DEVICE, facts.displayDevice);
    // The display driver's build number is a Windows driver version: none
    // here, 0.
    IPut32(record, OS_SYSINFO_AT_DISPLAY_DRIVER, 0);
    IPut32(record, OS_SYSINFO_AT_DISPLAY_VENDOR, facts.displayVendor);
    // The video memory for textures came from DirectDraw; 0 is its "not
    // available".
    IPut16(record, OS_SYSINFO_AT_VIDEO_MEMORY_MB, 0);
    // No DirectX here: 0, the code for "below 8.0".
    IPut16(record, OS_SYSINFO_AT_DIRECTX, 0);
    StrCopyA(reinterpret_cast<char*>(record->bytes + OS_SYSINFO_AT_SOUND_NAME), facts.soundName,
             SOUND_NAME_BYTES);
    StrCopyA(reinterpret_cast<char*>(record->bytes + OS_SYSINFO_AT_SOUND_DETAIL), facts.soundDetail,
             SOUND_DETAIL_BYTES);
    IPut32(record, OS_SYSINFO_AT_SOUND_VALUES, facts.soundValues);
}

// ---------------------------------------------------------------------------
// Locales

struct LocaleParts {
    char language[16];
    char territory[16];
};

// "ll_CC.codeset@modifier", also with '-' between language and territory.
void ISplitLocale(const char locale[], LocaleParts* parts) {
    memset(parts, 0, sizeof(*parts));
    const char* at = locale ? locale : "";
    // Holds at by reference, so each call goes on where the one before stopped.
    auto copyUntil = [&at](char dst[], unsigned bytes, const char stops[]) {
        unsigned length = 0;
        while (*at && !StrChrA(stops, *at)) {
            // A part too long for its buffer is cut, but at still moves on to the separator, so
            // the next part is found.
            if (length + 1 < bytes)
                dst[length++] = *at;
            ++at;
        }
        dst[length] = 0;
    };
    // zh_TW.UTF-8 splits into zh and TW, C.UTF-8 into C and an empty territory; a null locale
    // leaves both empty.
    copyUntil(parts->language, sizeof(parts->language), "_-.@");
    if (*at == '_' || *at == '-') {
        ++at;
        copyUntil(parts->territory, sizeof(parts->territory), ".@");
    }
}

const char* IUserLocale() {
    // The order is the precedence POSIX gives these variables; one that is set but empty counts as
    // unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* const value = getenv(name);
        if (value && *value)
            return value;
    }
    return "";
}

struct LanguageName {
    const char* name;
    unsigned language;
};

// English has no row because it is the fallback, and Chinese none because its script depends on
// the territory, looked up in s_chinese.
const LanguageName s_languages[] = {
    {"ko", OS_LANGUAGE_KOREAN},  {"fr", OS_LANGUAGE_FRENCH},  {"de", OS_LANGUAGE_GERMAN},
    {"it", OS_LANGUAGE_ITALIAN}, {"es", OS_LANGUAGE_SPANISH}, {"ca", OS_LANGUAGE_SPANISH},
    {"eu", OS_LANGUAGE_SPANISH}, {"gl", OS_LANGUAGE_SPANISH}, {"ja", OS_LANGUAGE_JAPANESE},
    {"pl", OS_LANGUAGE_POLISH},  {"ru", OS_LANGUAGE_RUSSIAN},
};

// The Chinese territories by script.
const LanguageName s_chinese[] = {
    {"TW", OS_LANGUAGE_CHINESE_TRADITIONAL}, {"HK", OS_LANGUAGE_CHINESE_TRADITIONAL},
    {"MO", OS_LANGUAGE_CHINESE_TRADITIONAL}, {"CN", OS_LANGUAGE_CHINESE_SIMPLIFIED},
    {"SG", OS_LANGUAGE_CHINESE_SIMPLIFIED},
};

// The code page class whose texts each language needs.
const unsigned s_languageClass[OS_LANGUAGES] = {
    OS_CODE_PAGE_CLASS_WESTERN,             // English
    OS_CODE_PAGE_CLASS_KOREAN,              // Korean
    OS_CODE_PAGE_CLASS_WESTERN,             // French
    OS_CODE_PAGE_CLASS_WESTERN,             // German
    OS_CODE_PAGE_CLASS_WESTERN,             // Italian
    OS_CODE_PAGE_CLASS_WESTERN,             // Spanish
    OS_CODE_PAGE_CLASS_CHINESE_TRADITIONAL, // Chinese, traditional
    OS_CODE_PAGE_CLASS_CHINESE_SIMPLIFIED,  // Chinese, simplified
    OS_CODE_PAGE_CLASS_JAPANESE,            // Japanese
    OS_CODE_PAGE_CLASS_CENTRAL_EUROPEAN,    // Polish
    OS_CODE_PAGE_CLASS_CYRILLIC,            // Russian
};

// ---------------------------------------------------------------------------
// Start-up

struct COsSystemStartup {
    // Runs during static initialisation. s_source is constant-initialised, so it already holds the
    // default table by then.
    COsSystemStartup() { IOsSystemInfoPublish(); }
};

// After the fatal reporter's own start-up, which captures the computer's name
// and addresses.
COsSystemStartup s_startup;

} // namespace

// ---------------------------------------------------------------------------
// System description

void OsGetSystemInfo(OsSystemInfo* record) {
    ASSERT(record);
    SystemFacts facts;
    IGather(*s_source.load(), &facts);
    IPack(facts, record);
}

void OsSetSoundInfo(const char name[], const char detail[], uint32_t channels2d, uint32_t channels3d,
                    uint32_t eaxLevel) {
    ASSERT(name && detail);
    CCritSectLock lock(s_soundLock);
    StrCopyA(s_soundName, name, sizeof(s_soundName));
    StrCopyA(s_soundDetail, detail, sizeof(s_soundDetail));
    // The EAX level takes bits 0-3, the 2D channels bits 4-15 and the 3D channels those from 16
    // up: level 2 with 32 and 16 channels gives 0x100202. Nothing is masked, so the level must
    // stay below 16 and the 2D channels below 4096.
    s_soundValues = eaxLevel | (channels2d | channels3d << 12) << 4;
}

const OsSystemSource& IOsSystemDefaultSource() {
    return s_systemSource;
}

void IOsSystemSetSource(const OsSystemSource* source) {
    // Only the pointer is kept, so a source must outlive its use; null brings back the system's
    // own.
    s_source.store(source ? source : &s_systemSource);
    CCritSectLock lock(s_clockLock);
    // The kept rate belongs to the earlier source, so the next request measures again.
    s_clockMeasured = false;
    s_clockMhz = 0;
}

void IOsSystemInfoPublish() {
    const OsSystemSource& source = *s_source.load();
    SystemFacts facts = {};
    // The clock is left out here, which spares the program's start the measuring wait.
    IGatherProcessor(source, &facts);
    IGatherOsVersion(source, &facts);

    ErrSystemInfo info;
    // The present contents are read first and written back at the end, so the fields not set here
    // keep their values.
    ErrGetSystemInfo(&info);
    info.processors = facts.processors;
    memcpy(info.vendor, facts.cpuVendor, VENDOR_BYTES);
    info.vendor[VENDOR_BYTES] = 0;
    // A signature of 0x6C3 splits into family 6, model 12 and stepping 3.
    info.family = facts.cpuSignature >> 8 & 0xF;
    info.model = facts.cpuSignature >> 4 & 0xF;
    info.stepping = facts.cpuSignature & 0xF;
    info.osMajor = facts.osMajor;
    info.osMinor = facts.osMinor;
    ErrSetSystemInfo(info);
}

// ---------------------------------------------------------------------------
// Module versions

void OsGetFileVersion(const char16_t path[], OsFileVersion* version) {
    // The path is not looked at beyond this check: every file reports version 0.0.0.0.
    ASSERT(path && version);
    version->mostSignificant = 0;
    version->leastSignificant = 0;
}

bool OsFileVersionAtLeast(const OsFileVersion& version, unsigned major, unsigned minor, unsigned build,
                          unsigned revision) {
    // The major number has to be equal, not merely as high: 6.0 does not satisfy a request for
    // 5.1.
    if (version.mostSignificant >> 16 != major)
        return false;
    const uint64_t have = (uint64_t)version.mostSignificant << 32 | version.leastSignificant;
    const uint64_t want = (uint64_t)(major & 0xFFFF) << 48 | (uint64_t)(minor & 0xFFFF) << 32 |
                          (uint64_t)(build & 0xFFFF) << 16 | (revision & 0xFFFF);
    return have >= want;
}

// ---------------------------------------------------------------------------
// Language

unsigned IOsLanguageFromLocale(const char locale[]) {
    LocaleParts parts;
    ISplitLocale(locale, &parts);
    if (!StrCmpIA(parts.language, "zh")) {
        for (const LanguageName& entry : s_chinese) {
            if (!StrCmpIA(parts.territory, entry.name))
                return entry.language;
        }
        // Without a listed territory the script is not known, so plain zh gets English.
        return OS_LANGUAGE_ENGLISH;
    }
    for (const LanguageName& entry : s_languages) {
        if (!StrCmpIA(parts.language, entry.name))
            return entry.language;
    }
    return OS_LANGUAGE_ENGLISH;
}

int IOsCountryFromLocale(const char locale[]) {
    LocaleParts parts;
    ISplitLocale(locale, &parts);
    // Only the territory counts: en_CA and fr_CA both give 0. A missing territory matches none of
    // these and ends in -1.
    if (!StrCmpIA(parts.territory, "US") || !StrCmpIA(parts.territory, "CA"))
        return 0;
    if (!StrCmpIA(parts.territory, "KR"))
        return 1;
    return -1;
}

unsigned OsGetUserLanguage() {
    return IOsLanguageFromLocale(IUserLocale());
}

unsigned OsGetCodePageClass() {
    // The index stays inside the table because IOsLanguageFromLocale answers only with
    // OS_LANGUAGE_ constants, English when nothing matches.
    return s_languageClass[OsGetUserLanguage()];
}

bool OsCodePageClassMatchesLanguage(unsigned codePageClass, unsigned language) {
    // English goes with every code page class, so it is accepted before the table is asked.
    if (language == OS_LANGUAGE_ENGLISH)
        return true;
    // The range check comes first, so a language number past the table gives false and is not used
    // as an index.
    return language < OS_LANGUAGES && s_languageClass[language] == codePageClass;
}

int OsGetCountryCode() {
    return IOsCountryFromLocale(IUserLocale());
}
