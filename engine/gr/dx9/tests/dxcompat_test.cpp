// The compatibility database: chip families by PCI ids, rules by vendor,
// family, system and driver version, default levels and vendor names; and
// the adapter list built through it.

#include "engine/gr/dx9/tests/dxfake.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DxCompat, TheFirstRowHoldingTheDeviceGivesTheFamily) {
    const struct {
        uint32_t vendorId, deviceId;
        uint32_t vendorCode, family;
    } cases[] = {
        {0x1002, 0x4337, 3, 10},                          // also in a later row of family 11
        {0x1002, 0x4C59, 3, 11}, {0x10DE, 0x0324, 6, 47}, // also in a later row of family 48
        {0x10DE, 0x0325, 6, 48}, {0x10DE, 0x0174, 6, 45}, {0x10DE, 0x0180, 6, 42}, {0x12D2, 0x0019, 6, 38},
        {0x1002, 0x4C46, 3, 9},  {0x5333, 0x8C12, 7, 54}, {0x8086, 0x2973, 4, 31}, {0x121A, 0x0004, 1, 1},
        {0x1039, 0x6300, 8, 56}, {0x1023, 0x0000, 9, 0}, // the vendor row names no devices
        {0x10DE, 0x9999, 6, 0},                          // a known vendor's unknown chip
        {0x1234, 0x0020, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t vendorCode = 99;
        EXPECT_EQ(c.family, IDxCompatFamily(c.vendorId, c.deviceId, &vendorCode))
            << std::hex << c.vendorId << ":" << c.deviceId;
        EXPECT_EQ(c.vendorCode, vendorCode) << std::hex << c.vendorId << ":" << c.deviceId;
    }
}

TEST(DxCompat, SystemVersionWordsGiveOsCodes) {
    const struct {
        uint32_t word, osCode;
    } cases[] = {
        {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3},     {0x0005, 4},
        {0x0105, 5}, {0x0006, 6}, {0x71230006, 6}, // only the low 16 bits count
        {0x0106, 0}, {0x0000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.osCode, IDxCompatOsCode(c.word)) << std::hex << c.word;
}

DxDeviceDesc Match(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion, uint32_t osCode = 0) {
    DxDeviceDesc desc = {};
    desc.deviceType = DXDEVTYPE_HAL;
    desc.chipValueA = desc.chipValueB = 2;
    for (char16_t& c : desc.vendorName)
        c = u'#';
    DxAdapterIdentifier identifier = {};
    identifier.vendorId = vendorId;
    identifier.deviceId = deviceId;
    identifier.driverVersion = driverVersion;
    IDxCompatMatch(identifier, osCode, &desc);
    return desc;
}

constexpr uint64_t TODAY = IDxDriverVersion(31, 0, 15, 0);

// Exact flag words: every rule that applies, and only those, plus the
// clip-plane flag that every adapter gets.
TEST(DxCompat, RulesApplyByVendorFamilySystemAndDriverVersion) {
    const struct {
        const char* title;
        uint32_t vendorId, deviceId;
        uint64_t version;
        uint32_t osCode;
        uint32_t flags;
    } cases[] = {
        {"nvidia of today", 0x10DE, 0x9999, TODAY, 0, 0x1000001},
        {"nvidia family 43", 0x10DE, 0x0200, TODAY, 0, 0x1000000 | 0x200000 | 0x400 | 0x1},
        {"nvidia driver below 6", 0x10DE, 0x9999, IDxDriverVersion(5, 99, 0, 0), 0,
         0x1000000 | 0x800000 | 0x4001},
        {"nvidia on OS 6", 0x10DE, 0x9999, TODAY, 6, 0x1000000 | 0x2000 | 0x1},
        {"nvidia on OS 2", 0x10DE, 0x9999, TODAY, 2, 0x1000000 | 0x10800 | 0x2 | 0x1},
        // From the lowest version (inclusive) below the highest (exclusive).
        {"family 46 at lowest", 0x10DE, 0x0300, IDxDriverVersion(6, 14, 10, 5664), 0,
         0x1000000 | 0x400000 | 0x8 | 0x200 | 0x1},
        {"family 46 below highest", 0x10DE, 0x0300, IDxDriverVersion(6, 14, 10, 5672), 0,
         0x1000000 | 0x400000 | 0x8 | 0x200 | 0x1},
        {"family 46 at highest", 0x10DE, 0x0300, IDxDriverVersion(6, 14, 10, 5673), 0,
         0x1000000 | 0x400000 | 0x1},
        {"family 46 below lowest", 0x10DE, 0x0300, IDxDriverVersion(6, 14, 10, 5663), 0,
         0x1000000 | 0x400000 | 0x1},
        {"plain locks at 4.13.1.1240", 0x10DE, 0x9999, IDxDriverVersion(4, 13, 1, 1240), 0,
         0x1000000 | 0x800000 | 0x4000 | 0x100 | 0x1},
        {"no plain locks at 4.13.1.1241", 0x10DE, 0x9999, IDxDriverVersion(4, 13, 1, 1241), 0,
         0x1000000 | 0x800000 | 0x4000 | 0x1},
        // 1002:4337 is family 10, which the software-processing rule names.
        {"ati family 10", 0x1002, 0x4337, IDxDriverVersion(6, 14, 10, 6094), 0, 0x400000 | 0x40 | 0x1},
        {"ati family 11", 0x1002, 0x4C59, IDxDriverVersion(6, 14, 10, 6094), 0, 0x400000 | 0x1},
        {"ati family 13", 0x1002, 0x4237, TODAY, 0, 0x10 | 0x1},
        {"ati on OS 1 before 4.14.1.512", 0x1002, 0x9999, IDxDriverVersion(4, 14, 1, 511), 1, 0x10800 | 0x1},
        {"intel family 30", 0x8086, 0x2582, TODAY, 0, 0x80 | 0x40 | 0x4000000 | 0x10000000 | 0x1},
        {"intel family 27", 0x8086, 0x7125, TODAY, 0, 0x80 | 0x1000 | 0x8000000 | 0x1},
        {"unknown vendor", 0x1234, 0x0001, 0, 0, 0x1},
        {"unknown vendor on OS 3", 0x1234, 0x0001, 0, 3, 0x10800 | 0x1},
    };
    for (const auto& c : cases) {
        const DxDeviceDesc desc = Match(c.vendorId, c.deviceId, c.version, c.osCode);
        EXPECT_EQ(c.flags, desc.compatFlags) << c.title << std::hex << ": 0x" << desc.compatFlags;
        EXPECT_EQ(c.vendorId, desc.vendorId) << c.title;
        EXPECT_EQ(c.deviceId, desc.deviceId) << c.title;
    }
}

TEST(DxCompat, FamiliesGiveDefaultLevelsAndVendorsTheirNames) {
    const struct {
        uint32_t vendorId, deviceId;
        uint32_t levelA, levelB;
        std::u16string name;
    } cases[] = {
        {0x10DE, 0x0174, 0, 1, u"nvidia"}, {0x12D2, 0x0018, 0, 0, u"nvidia"},
        {0x1002, 0x4237, 1, 0, u"ati"},    {0x1002, 0x514D, 1, 1, u"ati"}, // family 16's range before 18's
        {0x1002, 0x5833, 2, 2, u"ati"},                                    // family 18 has no row
        {0x8086, 0x2582, 1, 1, u"intel"},  {0x3D3D, 0x000A, 2, 2, u"3dlabs"},
        {0x102B, 0x0525, 2, 2, u"matrox"}, {0x1039, 0x6300, 2, 2, u"sis"},
        {0x121A, 0x0005, 2, 2, u""}, // vendor codes without a name
        {0x5333, 0x9102, 2, 2, u""},       {0x1023, 0x0001, 2, 2, u""},
        {0x1234, 0x0001, 2, 2, u""},
    };
    for (const auto& c : cases) {
        const DxDeviceDesc desc = Match(c.vendorId, c.deviceId, TODAY);
        EXPECT_EQ(c.levelA, desc.chipValueA) << std::hex << c.vendorId << ":" << c.deviceId;
        EXPECT_EQ(c.levelB, desc.chipValueB) << std::hex << c.vendorId << ":" << c.deviceId;
        EXPECT_EQ(c.name, std::u16string(desc.vendorName)) << std::hex << c.vendorId << ":" << c.deviceId;
        for (uint32_t i = (uint32_t)c.name.size(); i < DX_VENDOR_NAME_CHARS; ++i)
            EXPECT_EQ(0, desc.vendorName[i]) << "the rest of the name is cleared";
    }
}

// A device that is not the hardware type is not looked up at all.
TEST(DxCompat, ASoftwareDeviceGetsNothing) {
    FakeState state;
    CFakeBinding binding(&state);
    DxDeviceDesc desc = {};
    desc.deviceType = 2;
    desc.compatFlags = 0xFFFF;
    IDxCompatApply(&binding, &desc);
    EXPECT_EQ(0u, desc.compatFlags);
    EXPECT_EQ(2u, desc.chipValueA);
    EXPECT_EQ(2u, desc.chipValueB);
    EXPECT_EQ(0u, desc.vendorId);
    EXPECT_EQ(0u, desc.deviceId);
    EXPECT_EQ(0, desc.vendorName[0]);

    desc.deviceType = DXDEVTYPE_HAL;
    IDxCompatApply(&binding, &desc);
    EXPECT_EQ(0x10DEu, desc.vendorId);
    EXPECT_EQ(0x1000001u, desc.compatFlags) << "this system is no listed OS: no OS rule applies";
    EXPECT_EQ(std::u16string(u"nvidia"), std::u16string(desc.vendorName));
}

// Enumeration runs the database before it derives the capability bits: an
// Intel chip with emulated vertex shaders and a fixed memory figure.
TEST_F(DxDriver, EnumerationTakesTheDatabasesFlags) {
    m_state.vendorId = 0x8086;
    m_state.deviceId = 0x2582;
    IDxBindSetForTest(&m_binding);
    DxDeviceDesc desc = {};
    ASSERT_TRUE(IDxAdapterCopyDesc(0, &desc));
    EXPECT_EQ(0x80u | 0x40 | 0x4000000 | 0x10000000 | 0x1, desc.compatFlags);
    EXPECT_EQ(0xFFFE0101u, desc.vsVersion);
    EXPECT_EQ(0x4000000u, desc.videoMemory);
    EXPECT_EQ(1u, desc.chipValueA);
    EXPECT_EQ(std::u16string(u"intel"), std::u16string(desc.vendorName));

    // An ATI driver of the listed range turns the description flag off.
    m_state.vendorId = 0x1002;
    m_state.deviceId = 0x5159;
    m_state.driverVersion = IDxDriverVersion(6, 14, 10, 6400);
    IDxBindSetForTest(&m_binding);
    DxContext* const context = Create();
    ASSERT_TRUE(context);
    uint32_t flag = 9;
    char16_t name[8] = {};
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_GET_DESCRIPTION, DdiCmdGetDescription{&flag, 8, 0, name})));
    EXPECT_EQ(0u, flag);
    EXPECT_EQ(std::u16string(u"ati"), std::u16string(name));
    EXPECT_TRUE(context->desc.compatFlags & COMPAT_NO_ANISOTROPY);
}

} // namespace
