// The compatibility database: a fixed table from an adapter's PCI vendor
// and device id, the system's version and the display driver's version to
// the workaround flags (compatFlags) the driver steers by, a vendor name and
// the chip's two default levels.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"

namespace {

// Turns an adapter's ids and driver version into the workaround flags, chip levels and vendor name
// of a DxDeviceDesc. IDxCompatApply sets defaults, stops there for a device that is not
// DXDEVTYPE_HAL, and otherwise gets the adapter's identifier from Direct3D and hands it to
// IDxCompatMatch. That first resolves the ids to a vendor code and a family number through
// s_compatDevices; the rule, level and name tables are keyed by those two small numbers, not by
// PCI ids. The tables are constant and no other state is kept here. IDxCompatMatch adds to the
// flags it finds, so they must be cleared before it runs.
struct CompatDevice {
    uint16_t vendorId;
    uint16_t firstDevice;
    uint16_t lastDevice; // inclusive
    // The same in each row of one vendor id, so the first row met can supply it. 0x12D2 and 0x10DE
    // share code 6, which lets one rule cover both ids. 0 is kept free for an unknown vendor.
    uint8_t vendorCode;
    // Numbered across vendors, so a family number belongs to one vendorCode. 0 means no known
    // family; a device with family 0 can still match the rules that leave their family at zero.
    uint8_t family;
};

// The first row whose range holds the device wins; some ranges overlap.
constexpr CompatDevice s_compatDevices[] = {
    {0x121A, 0x0003, 0x0004, 1, 1},
    {0x121A, 0x0005, 0x0005, 1, 2},
    {0x121A, 0x0007, 0x0007, 1, 3},
    {0x121A, 0x0009, 0x0009, 1, 4},
    {0x3D3D, 0x0004, 0x0005, 2, 5},
    {0x3D3D, 0x1004, 0x1004, 2, 5},
    {0x3D3D, 0x0007, 0x0007, 2, 6},
    {0x3D3D, 0x0009, 0x0009, 2, 6},
    {0x3D3D, 0x0100, 0x0100, 2, 6},
    {0x3D3D, 0x0301, 0x0301, 2, 6},
    {0x3D3D, 0x3D04, 0x3D07, 2, 6},
    {0x3D3D, 0x000A, 0x000A, 2, 7},
    {0x1002, 0x4742, 0x4750, 3, 8},
    {0x1002, 0x4C47, 0x4C54, 3, 8},
    {0x1002, 0x5041, 0x5058, 3, 9},
    {0x1002, 0x5245, 0x534E, 3, 9},
    {0x1002, 0x4C46, 0x4C46, 3, 9},
    {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11},
    {0x1002, 0x4C59, 0x4C5A, 3, 11},
    {0x1002, 0x4C57, 0x4C57, 3, 12},
    {0x1002, 0x4237, 0x4237, 3, 13},
    {0x1002, 0x4437, 0x4437, 3, 13},
    {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13},
    {0x1002, 0x5144, 0x5144, 3, 14},
    {0x1002, 0x5157, 0x5157, 3, 15},
    {0x1002, 0x4242, 0x4242, 3, 16},
    {0x1002, 0x5148, 0x5155, 3, 16},
    {0x1002, 0x4966, 0x496F, 3, 17},
    {0x1002, 0x4C64, 0x4C64, 3, 17},
    {0x1002, 0x4C66, 0x4C66, 3, 17},
    {0x1002, 0x4C67, 0x4C6F, 3, 17},
    {0x1002, 0x514D, 0x516D, 3, 18},
    {0x1002, 0x5833, 0x5838, 3, 18},
    {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19},
    {0x1002, 0x5940, 0x5942, 3, 19},
    {0x1002, 0x5D44, 0x5D44, 3, 19},
    {0x1002, 0x5C41, 0x5C41, 3, 19},
    {0x1002, 0x5C43, 0x5C43, 3, 19},
    {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20},
    {0x1002, 0x4E44, 0x4E45, 3, 21},
    {0x1002, 0x4E64, 0x4E65, 3, 21},
    {0x1002, 0x4E50, 0x4E50, 3, 21},
    {0x1002, 0x4148, 0x4148, 3, 22},
    {0x1002, 0x4168, 0x4168, 3, 22},
    {0x1002, 0x4E48, 0x4E49, 3, 22},
    {0x1002, 0x4E4A, 0x4E4B, 3, 22},
    {0x1002, 0x4E68, 0x4E6B, 3, 22},
    {0x1002, 0x5B60, 0x5B60, 3, 23},
    {0x1002, 0x5B70, 0x5B70, 3, 23},
    {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23},
    {0x1002, 0x3E50, 0x3E50, 3, 24},
    {0x1002, 0x3E70, 0x3E70, 3, 24},
    {0x1002, 0x3E54, 0x3E54, 3, 24},
    {0x1002, 0x3E74, 0x3E74, 3, 24},
    {0x1002, 0x4A48, 0x4A4E, 3, 25},
    {0x1002, 0x4A68, 0x4A6E, 3, 25},
    {0x1002, 0x5548, 0x5554, 3, 25},
    {0x1002, 0x5568, 0x5568, 3, 25},
    {0x8086, 0x7800, 0x7800, 4, 26},
    {0x8086, 0x7120, 0x712A, 4, 27},
    {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29},
    {0x8086, 0x2582, 0x2582, 4, 30},
    {0x8086, 0x2782, 0x2782, 4, 30},
    {0x8086, 0x2592, 0x2592, 4, 30},
    {0x8086, 0x2792, 0x2792, 4, 30},
    {0x8086, 0x2772, 0x2772, 4, 31},
    {0x8086, 0x2776, 0x2776, 4, 31},
    {0x8086, 0x27A2, 0x27A2, 4, 31},
    {0x8086, 0x27A6, 0x27A6, 4, 31},
    {0x8086, 0x2972, 0x2973, 4, 31},
    {0x8086, 0x29A2, 0x29A3, 4, 32},
    {0x8086, 0x2A02, 0x2A03, 4, 32},
    {0x8086, 0x2992, 0x2993, 4, 32},
    {0x102B, 0x1000, 0x1001, 5, 33},
    {0x102B, 0x0520, 0x0521, 5, 34},
    {0x102B, 0x0525, 0x0525, 5, 35},
    {0x102B, 0x1525, 0x1525, 5, 36},
    {0x102B, 0x1527, 0x1527, 5, 37},
    {0x102B, 0x2527, 0x2527, 5, 37},
    {0x12D2, 0x0018, 0x0019, 6, 38},
    {0x10DE, 0x0020, 0x0020, 6, 39},
    {0x10DE, 0x0028, 0x002D, 6, 40},
    {0x10DE, 0x00A0, 0x00A0, 6, 40},
    {0x10DE, 0x002E, 0x002F, 6, 40},
    {0x10DE, 0x0100, 0x010F, 6, 41},
    {0x10DE, 0x0110, 0x011F, 6, 42},
    {0x10DE, 0x0150, 0x015F, 6, 42},
    {0x10DE, 0x0170, 0x0173, 6, 42},
    {0x10DE, 0x0174, 0x017C, 6, 45},
    {0x10DE, 0x0180, 0x018F, 6, 42},
    {0x10DE, 0x0200, 0x020F, 6, 43},
    {0x10DE, 0x0250, 0x025F, 6, 44},
    {0x10DE, 0x0280, 0x028F, 6, 44},
    {0x10DE, 0x0300, 0x030F, 6, 46},
    {0x10DE, 0x0310, 0x031F, 6, 46},
    {0x10DE, 0x0321, 0x0324, 6, 47},
    {0x10DE, 0x0330, 0x0338, 6, 46},
    {0x10DE, 0x0341, 0x0343, 6, 46},
    {0x10DE, 0x031A, 0x031B, 6, 48},
    {0x10DE, 0x0324, 0x032C, 6, 48},
    {0x10DE, 0x014F, 0x014F, 6, 49},
    {0x10DE, 0x0221, 0x0221, 6, 49},
    {0x10DE, 0x00F3, 0x00F3, 6, 49},
    {0x10DE, 0x0161, 0x0162, 6, 49},
    {0x10DE, 0x0167, 0x0167, 6, 49},
    {0x10DE, 0x0164, 0x0164, 6, 49},
    {0x10DE, 0x00F1, 0x00F2, 6, 50},
    {0x10DE, 0x0140, 0x0148, 6, 50},
    {0x10DE, 0x0040, 0x004E, 6, 51},
    {0x10DE, 0x00F0, 0x00F0, 6, 51},
    {0x10DE, 0x00F9, 0x00F9, 6, 51},
    {0x10DE, 0x00C0, 0x00C1, 6, 51},
    {0x10DE, 0x00C2, 0x00C2, 6, 51},
    {0x10DE, 0x00C8, 0x00C8, 6, 51},
    {0x10DE, 0x00C9, 0x00C9, 6, 51},
    {0x10DE, 0x0091, 0x0092, 6, 52},
    {0x10DE, 0x0099, 0x0099, 6, 52},
    {0x5333, 0x8A20, 0x8A21, 7, 53},
    {0x5333, 0x8A22, 0x8A23, 7, 54},
    {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55},
    {0x1039, 0x6300, 0x6300, 8, 56},
    {0x1023, 1, 0, 9, 0}, // the vendor only: no device range
};
// A row added or removed must be counted here. The count does not notice a change of order, which
// can change the answer where ranges overlap.
static_assert(sizeof(s_compatDevices) / sizeof(s_compatDevices[0]) == 129);

// Maps a system version word to the small code the rules use: 0x0A04 has 4 in its low byte and 10
// in its high byte, so it is version 4.10 and gives code 2.
struct CompatOsVersion {
    uint16_t version; // major version in the low byte, minor in the high byte
    // Starts at 1, because 0 is both the answer for an unlisted version and the wildcard in a
    // rule.
    uint8_t osCode;
};

constexpr CompatOsVersion s_compatOsVersions[] = {
    {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
};

// IRuleApplies tests for this value before it compares the upper limit. That limit is exclusive,
// so a plain comparison would shut out a driver version with all bits set.
constexpr uint64_t DX_VERSION_NO_LIMIT = ~0ull;

// Zero fields match anything; a rule applies to driver versions from
// lowest up to, not including, highest.
struct CompatRule {
    uint8_t vendorCode;
    uint8_t family;
    uint8_t osCode;
    uint64_t lowest;
    // Exclusive, so a range from 5.13.1.1240 to 5.13.1.1241 picks out the single build 1240.
    uint64_t highest;
    // May hold several bits, as 0x10800 does. Bits are ORed in, so two rules may set the same one.
    uint32_t flags;
};

constexpr CompatRule s_compatRules[] = {
    {3, 8, 0, 0, DX_VERSION_NO_LIMIT, 0x8000},
    {3, 9, 0, 0, DX_VERSION_NO_LIMIT, 0x8000},
    {6, 38, 0, 0, DX_VERSION_NO_LIMIT, 0x20},
    {6, 0, 0, 0, IDxDriverVersion(6, 0, 0, 0), 0x4000},
    {6, 0, 0, IDxDriverVersion(4, 13, 1, 1240), IDxDriverVersion(4, 13, 1, 1241), 0x100},
    {6, 0, 0, IDxDriverVersion(5, 13, 1, 1240), IDxDriverVersion(5, 13, 1, 1241), 0x100},
    {6, 0, 0, 0, IDxDriverVersion(6, 13, 10, 4072), 0x800000},
    {6, 41, 0, 0, DX_VERSION_NO_LIMIT, 0x200000},
    {6, 42, 0, 0, DX_VERSION_NO_LIMIT, 0x200000},
    {6, 43, 0, 0, DX_VERSION_NO_LIMIT, 0x200000},
    {6, 43, 0, 0, DX_VERSION_NO_LIMIT, 0x400},
    {6, 41, 0, 0, DX_VERSION_NO_LIMIT, 0x1},
    {6, 42, 0, 0, DX_VERSION_NO_LIMIT, 0x1},
    {6, 43, 0, 0, DX_VERSION_NO_LIMIT, 0x1},
    {6, 44, 0, 0, DX_VERSION_NO_LIMIT, 0x1},
    {6, 0, 0, 0, DX_VERSION_NO_LIMIT, 0x1000000},
    {3, 13, 0, 0, DX_VERSION_NO_LIMIT, 0x10},
    {3, 14, 0, 0, DX_VERSION_NO_LIMIT, 0x10},
    {3, 15, 0, 0, DX_VERSION_NO_LIMIT, 0x10},
    {6, 46, 0, IDxDriverVersion(4, 14, 10, 5664), IDxDriverVersion(4, 14, 10, 5673), 0x8},
    {6, 46, 0, IDxDriverVersion(6, 14, 10, 5664), IDxDriverVersion(6, 14, 10, 5673), 0x8},
    {6, 47, 0, IDxDriverVersion(4, 14, 10, 5664), IDxDriverVersion(4, 14, 10, 5673), 0x8},
    {6, 47, 0, IDxDriverVersion(6, 14, 10, 5664), IDxDriverVersion(6, 14, 10, 5673), 0x8},
    {6, 48, 0, IDxDriverVersion(4, 14, 10, 5664), IDxDriverVersion(4, 14, 10, 5673), 0x8},
    {6, 48, 0, IDxDriverVersion(6, 14, 10, 5664), IDxDriverVersion(6, 14, 10, 5673), 0x8},
    {4, 0, 0, 0, DX_VERSION_NO_LIMIT, 0x80},
    {6, 0, 2, 0, DX_VERSION_NO_LIMIT, 0x2},
    {6, 0, 3, 0, DX_VERSION_NO_LIMIT, 0x2},
    {3, 13, 0, IDxDriverVersion(4, 14, 10, 6094), IDxDriverVersion(4, 14, 10, 6497), 0x40},
    {3, 13, 0, IDxDriverVersion(6, 14, 10, 6094), IDxDriverVersion(6, 14, 10, 6497), 0x40},
    {3, 10, 0, IDxDriverVersion(4, 14, 10, 6094), IDxDriverVersion(4, 14, 10, 6497), 0x40},
    {3, 10, 0, IDxDriverVersion(6, 14, 10, 6094), IDxDriverVersion(6, 14, 10, 6497), 0x40},
    {4, 27, 0, 0, DX_VERSION_NO_LIMIT, 0x1000},
    {6, 39, 0, 0, DX_VERSION_NO_LIMIT, 0x1000},
    {6, 40, 0, 0, DX_VERSION_NO_LIMIT, 0x1000},
    {6, 0, 0, IDxDriverVersion(4, 14, 10, 5664), IDxDriverVersion(4, 14, 10, 5673), 0x200},
    {6, 0, 0, IDxDriverVersion(6, 14, 10, 5664), IDxDriverVersion(6, 14, 10, 5673), 0x200},
    {3, 16, 0, 0, DX_VERSION_NO_LIMIT, 0x20000},
    {3, 17, 0, 0, DX_VERSION_NO_LIMIT, 0x20000},
    {3, 18, 0, 0, DX_VERSION_NO_LIMIT, 0x20000},
    {3, 19, 0, 0, DX_VERSION_NO_LIMIT, 0x20000},
    {4, 30, 0, 0, DX_VERSION_NO_LIMIT, 0x40 | 0x4000000},
    {4, 31, 0, 0, DX_VERSION_NO_LIMIT, 0x40 | 0x4000000},
    {4, 32, 0, 0, DX_VERSION_NO_LIMIT, 0x40 | 0x4000000},
    {4, 26, 0, 0, DX_VERSION_NO_LIMIT, 0x8000000},
    {4, 27, 0, 0, DX_VERSION_NO_LIMIT, 0x8000000},
    {4, 28, 0, 0, DX_VERSION_NO_LIMIT, 0x8000000},
    {4, 29, 0, 0, DX_VERSION_NO_LIMIT, 0x8000000},
    {4, 30, 0, 0, DX_VERSION_NO_LIMIT, 0x10000000},
    {4, 31, 0, 0, DX_VERSION_NO_LIMIT, 0x10000000},
    {4, 32, 0, 0, DX_VERSION_NO_LIMIT, 0x10000000},
    {3, 0, 1, IDxDriverVersion(4, 14, 1, 512), DX_VERSION_NO_LIMIT, 0x10800},
    {3, 0, 2, IDxDriverVersion(4, 14, 1, 512), DX_VERSION_NO_LIMIT, 0x10800},
    {3, 0, 3, IDxDriverVersion(4, 14, 1, 512), DX_VERSION_NO_LIMIT, 0x10800},
    {0, 0, 1, 0, DX_VERSION_NO_LIMIT, 0x10800},
    {0, 0, 2, 0, DX_VERSION_NO_LIMIT, 0x10800},
    {0, 0, 3, 0, DX_VERSION_NO_LIMIT, 0x10800},
    {6, 0, 6, 0, DX_VERSION_NO_LIMIT, 0x2000},
    {3, 0, 0, IDxDriverVersion(4, 14, 10, 0), IDxDriverVersion(4, 14, 10, 9138), 0x400000},
    {3, 0, 0, IDxDriverVersion(6, 14, 10, 0), IDxDriverVersion(6, 14, 10, 6476), 0x400000},
    {6, 0, 0, IDxDriverVersion(4, 14, 10, 0), IDxDriverVersion(4, 14, 10, 6176), 0x400000},
    {6, 0, 0, IDxDriverVersion(6, 14, 10, 0), IDxDriverVersion(6, 14, 10, 6177), 0x400000},
};
static_assert(sizeof(s_compatRules) / sizeof(s_compatRules[0]) == 62);

// Levels that replace the 2 and 2 set by IDxCompatApply. A family without a row, such as 18, keeps
// those, and so does family 0.
struct CompatFamilyDefaults {
    uint8_t family;
    uint8_t levelA;
    uint8_t levelB;
};

// A family may have one row at most: the loop in IDxCompatMatch runs on after a match, so a second
// row would override the first.
constexpr CompatFamilyDefaults s_compatFamilyDefaults[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0}, {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1},
    {21, 1, 1}, {22, 1, 1}, {23, 1, 1}, {24, 1, 1}, {25, 2, 2}, {26, 0, 0}, {27, 0, 0},
    {28, 0, 0}, {29, 0, 0}, {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {38, 0, 0}, {39, 0, 0},
    {40, 0, 0}, {41, 0, 0}, {42, 0, 0}, {43, 1, 1}, {44, 1, 1}, {45, 0, 1}, {46, 1, 1},
    {47, 0, 1}, {48, 0, 1}, {49, 1, 1}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},
};
static_assert(sizeof(s_compatFamilyDefaults) / sizeof(s_compatFamilyDefaults[0]) == 34);

// Vendor codes 1, 7 and 9 have no row, so their devices get an empty vendor name, as an unknown
// vendor does.
struct CompatVendorName {
    uint8_t vendorCode;
    const char16_t* name;
};

constexpr CompatVendorName s_compatVendorNames[] = {
    {2, u"3dlabs"}, {3, u"ati"}, {4, u"intel"}, {5, u"matrox"}, {6, u"nvidia"}, {8, u"sis"},
};

// The version word the system's version query answers. This system is not
// one the table lists, so the word matches no row.
constexpr uint32_t DX_SYSTEM_VERSION_WORD = 0;

// Answers true if no field rules the device out. The version test compares whole numbers, so it
// relies on IDxDriverVersion and the identifier's driverVersion packing their parts alike, with
// the first part weighing most.
bool IRuleApplies(const CompatRule& rule, uint32_t vendorCode, uint32_t family, uint32_t osCode,
                  uint64_t driverVersion) {
    if (rule.vendorCode && rule.vendorCode != vendorCode)
        return false;
    if (rule.family && rule.family != family)
        return false;
    // OS code 0, the code of an unlisted system, is no wildcard on the caller's side: a rule that
    // names an OS is refused for it.
    if (rule.osCode && rule.osCode != osCode)
        return false;
    // The lower end is inclusive: in the range from 4.14.10.5664 to 4.14.10.5673, build 5664
    // passes and build 5673 does not.
    return driverVersion >= rule.lowest &&
           (rule.highest == DX_VERSION_NO_LIMIT || driverVersion < rule.highest);
}

} // namespace

uint32_t IDxCompatOsCode(uint32_t versionWord) {
    for (const CompatOsVersion& row : s_compatOsVersions) {
        // The version sits in the low 16 bits; whatever the word holds above them is masked off so
        // that it cannot spoil the match.
        if (row.version == (versionWord & 0xFFFF))
            return row.osCode;
    }
    return 0;
}

// Gives two results: the family as the answer and the vendor code through vendorCode, which must
// not be null. An unlisted device of a listed vendor gives that vendor's code with family 0; an
// unlisted vendor gives 0 for both.
uint32_t IDxCompatFamily(uint32_t vendorId, uint32_t deviceId, uint32_t* vendorCode) {
    *vendorCode = 0;
    for (const CompatDevice& row : s_compatDevices) {
        if (row.vendorId != vendorId)
            continue;
        *vendorCode = row.vendorCode;
        // Row order decides between overlapping ranges: device 0x0324 of vendor 0x10DE lies in
        // 0x0321 to 0x0324 and in 0x0324 to 0x032C, and the earlier row makes it family 47, not
        // 48. The row for 0x1023 runs from 1 to 0, so no device passes here and its vendor code is
        // all it gives.
        if (deviceId >= row.firstDevice && deviceId <= row.lastDevice)
            return row.family;
    }
    return 0;
}

// The caller must have cleared compatFlags and preset both chip values, since flags are ORed in
// and the levels are written only for a family with a row. The OS code is a parameter, so any
// system can be matched, not just the running one.
void IDxCompatMatch(const DxAdapterIdentifier& identifier, uint32_t osCode, DxDeviceDesc* desc) {
    desc->deviceId = identifier.deviceId;
    desc->vendorId = identifier.vendorId;
    uint32_t vendorCode = 0;
    const uint32_t family = IDxCompatFamily(identifier.vendorId, identifier.deviceId, &vendorCode);
    for (const CompatRule& rule : s_compatRules) {
        if (IRuleApplies(rule, vendorCode, family, osCode, identifier.driverVersion))
            desc->compatFlags |= rule.flags;
    }
    // Added for each adapter that gets here, whatever the rules gave, an unknown vendor included.
    desc->compatFlags |= COMPAT_NO_CLIP_PLANES;
    for (const CompatFamilyDefaults& row : s_compatFamilyDefaults) {
        if (row.family != family)
            continue;
        desc->chipValueA = row.levelA;
        desc->chipValueB = row.levelB;
    }
    // The copy below writes no terminator, so the whole name is zeroed first. This also removes an
    // earlier name when the vendor has no row.
    for (char16_t& c : desc->vendorName)
        c = 0;
    for (const CompatVendorName& row : s_compatVendorNames) {
        if (row.vendorCode != vendorCode)
            continue;
        // Stops one short of DX_VENDOR_NAME_CHARS, so a name that is too long is cut and the last
        // element stays 0.
        for (uint32_t i = 0; row.name[i] && i + 1 < DX_VENDOR_NAME_CHARS; ++i)
            desc->vendorName[i] = row.name[i];
        break;
    }
}

// Reads deviceType and ordinal from desc, so both must be set before the call. For a type other
// than DXDEVTYPE_HAL the ids and the vendor name are left as they were and d3d is not used, so it
// may be null there.
void IDxCompatApply(IDxBinding* d3d, DxDeviceDesc* desc) {
    desc->compatFlags = 0;
    desc->chipValueA = 2;
    desc->chipValueB = 2;
    if (desc->deviceType != DXDEVTYPE_HAL)
        return;
    ASSERT(d3d);
    DxAdapterIdentifier identifier;
    DX_CHECK(d3d->GetAdapterIdentifier(desc->ordinal, &identifier));
    // The constant word gives OS code 0, so on this path the rules with an OS code, such as those
    // for 0x10800, do not apply. They take effect when IDxCompatMatch is called with a listed
    // code.
    IDxCompatMatch(identifier, IDxCompatOsCode(DX_SYSTEM_VERSION_WORD), desc);
}
