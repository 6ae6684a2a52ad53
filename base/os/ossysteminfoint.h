// The system description's sources, replaceable by tests.
#pragma once

#include "base/os/ossysteminfo.h"

#include <cstdint>

// Where OsGetSystemInfo reads the machine from.
struct OsSystemSource {
    // Runs CPUID for leaf into eax, ebx, ecx, edx; false when the processor
    // has no CPUID instruction.
    bool (*cpuid)(uint32_t leaf, uint32_t regs[4]);
    uint32_t (*processorCount)();
    // The kernel's release text ("6.1.0-18-amd64"); false when unknown.
    bool (*osRelease)(char release[], unsigned bytes);
    uint64_t (*physicalBytes)();
    // The clock measurement: the time-stamp counter, CLOCK_MONOTONIC in ns,
    // and a sleep.
    uint64_t (*readTsc)();
    uint64_t (*monotonicNs)();
    void (*sleepMs)(uint32_t ms);
    // The roots of sysfs ("/sys": bus/pci/devices) and procfs ("/proc":
    // sys/dev/cdrom/info).
    const char* sysRoot;
    const char* procRoot;
};

// The system's own sources.
const OsSystemSource& IOsSystemDefaultSource();

// Installs source (null: the system's own) and forgets the clock measured
// from the previous one.
void IOsSystemSetSource(const OsSystemSource* source);

// Hands the fatal reporter's System section this module's processor and
// system values (the computer name and addresses stay the reporter's own).
// Start-up does it once.
void IOsSystemInfoPublish();

// The language and the country of a locale name ("zh_TW.UTF-8", "C", "").
unsigned IOsLanguageFromLocale(const char locale[]);
int IOsCountryFromLocale(const char locale[]);

// Milliseconds the clock measurement lasts at least.
constexpr uint32_t OS_CLOCK_MEASURE_MS = 100;
