// Process facts for the report, captured at start-up: a signal handler may
// not ask the system for most of them.

#include "base/os/errdump/edint.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ifaddrs.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

uintptr_t s_programBase;
char s_programFile[256] = "kestrune";
// The local zone's offset at start-up; reports use it as they cannot read the
// zone files, so a daylight-saving change after start shows an hour off.
long s_utcOffsetSeconds;

// One place for the System section, filled at start-up and replaceable by
// the system-information module. Writers publish under a sequence count so a
// report never prints a half-written record.
ErrSystemInfo s_systemInfo;
std::atomic<uint32_t> s_systemInfoSequence{0};

int IFindProgramBase(dl_phdr_info* info, size_t, void* param) {
    // The first object is the program itself.
    uintptr_t lowest = UINTPTR_MAX;
    for (unsigned i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && header.p_vaddr < lowest)
            lowest = header.p_vaddr;
    }
    if (lowest == UINTPTR_MAX)
        lowest = 0;
    *static_cast<uintptr_t*>(param) = info->dlpi_addr + lowest;
    return 1;
}

void ICaptureAddresses(char dst[], size_t dstBytes) {
    dst[0] = 0;
    ifaddrs* list = nullptr;
    // The interfaces' own addresses: asking a resolver for the host name
    // could wait on the network at every start.
    if (getifaddrs(&list))
        return;
    size_t length = 0;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN];
        if (!inet_ntop(AF_INET, &address, text, sizeof(text)))
            continue;
        const size_t textLength = strlen(text);
        if (length + textLength + 2 > dstBytes)
            break;
        if (length)
            dst[length++] = ' ';
        memcpy(dst + length, text, textLength + 1);
        length += textLength;
    }
    freeifaddrs(list);
}

void ICaptureProcessor(ErrSystemInfo* info) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        memcpy(info->vendor + 0, &ebx, 4);
        memcpy(info->vendor + 4, &edx, 4);
        memcpy(info->vendor + 8, &ecx, 4);
        info->vendor[12] = 0;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        info->family = (eax >> 8) & 0xF;
        info->model = (eax >> 4) & 0xF;
        info->stepping = eax & 0xF;
    }
#else
    (void)info;
#endif
}

void ICaptureSystem(ErrSystemInfo* info) {
    memset(info, 0, sizeof(*info));
    if (gethostname(info->computerName, sizeof(info->computerName) - 1) || !info->computerName[0])
        strcpy(info->computerName, "*unknown*");
    info->computerName[sizeof(info->computerName) - 1] = 0;
    ICaptureAddresses(info->ipAddresses, sizeof(info->ipAddresses));
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->processors = processors > 0 ? (uint32_t)processors : 1;
    ICaptureProcessor(info);
    utsname names;
    if (!uname(&names)) {
        unsigned major = 0, minor = 0;
        sscanf(names.release, "%u.%u", &major, &minor);
        info->osMajor = major;
        info->osMinor = minor;
    }
    info->bits = sizeof(void*) * 8;
}

void ICaptureProgramFile() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return;
    path[length] = 0;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const size_t nameLength = strnlen(name, sizeof(s_programFile) - 1);
    memcpy(s_programFile, name, nameLength);
    s_programFile[nameLength] = 0;
}

} // namespace

void IErrSystemCapture() {
    dl_iterate_phdr(IFindProgramBase, &s_programBase);
    ICaptureProgramFile();
    const time_t now = time(nullptr);
    tm local;
    if (localtime_r(&now, &local))
        s_utcOffsetSeconds = local.tm_gmtoff;
    ErrSystemInfo info;
    ICaptureSystem(&info);
    ErrSetSystemInfo(info);
}

uintptr_t IErrProgramBase() {
    return s_programBase;
}

const char* IErrProgramFile() {
    return s_programFile;
}

void IErrCivilTime(int64_t seconds, int* month, int* day, int* year, int* hour, int* minute, int* second) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0)
        rest += 86400, --days;
    *hour = (int)(rest / 3600);
    *minute = (int)(rest / 60 % 60);
    *second = (int)(rest % 60);
    // Days to a proleptic Gregorian date, counting eras of 400 years from
    // 0000-03-01 so that leap days fall at the end of each year.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    *day = (int)(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *month = (int)(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *year = (int)(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

void IErrLocalTime(int* month, int* day, int* year, int* hour, int* minute, int* second) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    IErrCivilTime((int64_t)now.tv_sec + s_utcOffsetSeconds, month, day, year, hour, minute, second);
}

void ErrSetSystemInfo(const ErrSystemInfo& info) {
    s_systemInfoSequence.fetch_add(1, std::memory_order_acq_rel);
    memcpy(&s_systemInfo, &info, sizeof(info));
    s_systemInfo.computerName[sizeof(s_systemInfo.computerName) - 1] = 0;
    s_systemInfo.ipAddresses[sizeof(s_systemInfo.ipAddresses) - 1] = 0;
    s_systemInfo.vendor[sizeof(s_systemInfo.vendor) - 1] = 0;
    s_systemInfoSequence.fetch_add(1, std::memory_order_acq_rel);
}

void ErrGetSystemInfo(ErrSystemInfo* info) {
    // A writer in progress is waited out a bounded number of times; a report
    // interrupting the writer on its own thread takes what is there.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint32_t before = s_systemInfoSequence.load(std::memory_order_acquire);
        memcpy(info, &s_systemInfo, sizeof(*info));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!(before & 1) && before == s_systemInfoSequence.load(std::memory_order_acquire))
            break;
    }
    info->computerName[sizeof(info->computerName) - 1] = 0;
    info->ipAddresses[sizeof(info->ipAddresses) - 1] = 0;
    info->vendor[sizeof(info->vendor) - 1] = 0;
}
