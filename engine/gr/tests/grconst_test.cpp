// Named shader constants: indices in order of first use, case-sensitive
// names, the register-count warning, the name of an index and the driver
// callbacks.

#include <gtest/gtest.h>

#include "engine/gr/grconst.h"
#include "engine/gr/grint.h"

#include "tests/support/testlog.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using LogLines = std::vector<std::pair<int, std::string>>;

// The table lives for the whole process and other tests may fill it: names
// here carry a prefix of their own and indices are checked relative to the
// first one given.
std::string Name(const char suffix[]) {
    return std::string("grconstTest.") + suffix;
}

TEST(GrConstTest, FirstNameOfTheProcessGetsIndexZero) {
    // A fresh process: nothing has registered a name yet.
    EXPECT_EXIT(
        {
            const bool ok = GrMaterialConstRegister("lightAmbient", 4) == 0 &&
                            GrMaterialConstGetIndex("waterFresnel") == 1 &&
                            GrMaterialConstGetIndex("lightAmbient") == 0 &&
                            std::string(DdiMaterialConstGetName(1)) == "waterFresnel";
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(GrConstTest, IndicesFollowFirstUseAndNamesDifferByCase) {
    CTestLogCapture log;
    const uint32_t first = GrMaterialConstGetIndex(Name("lightAmbient").c_str());
    EXPECT_EQ(first + 1, GrMaterialConstGetIndex(Name("LightAmbient").c_str()));
    EXPECT_EQ(first + 2, GrMaterialConstRegister(Name("skyHazeScale").c_str(), 3));
    EXPECT_EQ(first, GrMaterialConstGetIndex(Name("lightAmbient").c_str()));
    EXPECT_EQ(first + 2, GrMaterialConstRegister(Name("skyHazeScale").c_str(), 3));
    EXPECT_EQ(Name("LightAmbient"), DdiMaterialConstGetName(first + 1));
    EXPECT_EQ(Name("skyHazeScale"), DdiMaterialConstGetName(first + 2));
    EXPECT_STREQ("", DdiMaterialConstGetName(0xFFFFFFFF));
    EXPECT_STREQ("", DdiMaterialConstGetName(first + 3));

    // Past the table's first eight slots every name still finds its index.
    std::vector<uint32_t> indices;
    for (int i = 0; i < 300; ++i)
        indices.push_back(GrMaterialConstGetIndex(Name(("many" + std::to_string(i)).c_str()).c_str()));
    for (int i = 0; i < 300; ++i) {
        const std::string name = Name(("many" + std::to_string(i)).c_str());
        EXPECT_EQ(first + 3 + i, indices[i]);
        EXPECT_EQ(indices[i], GrMaterialConstGetIndex(name.c_str()));
        EXPECT_EQ(name, DdiMaterialConstGetName(indices[i]));
    }
    EXPECT_EQ(LogLines{}, log.TakeLines());
}

TEST(GrConstTest, ConflictingRegisterCountsLogAndKeepTheSmaller) {
    CTestLogCapture log;
    const std::string water = Name("waterPattern");
    const uint32_t index = GrMaterialConstRegister(water.c_str(), 4);
    EXPECT_EQ(index, GrMaterialConstRegister(water.c_str(), 2));
    EXPECT_EQ((LogLines{{2, "Constant " + water + " already specified as 4 registers not 2."}}),
              log.TakeLines());
    EXPECT_EQ(index, GrMaterialConstRegister(water.c_str(), 2));
    EXPECT_EQ(LogLines{}, log.TakeLines());
    EXPECT_EQ(index, GrMaterialConstRegister(water.c_str(), 4));
    EXPECT_EQ((LogLines{{2, "Constant " + water + " already specified as 2 registers not 4."}}),
              log.TakeLines());

    // Game code asking for a constant the driver registered wider lowers it to one register.
    const std::string sky = Name("skyBlendWeights0");
    const uint32_t skyIndex = GrMaterialConstRegister(sky.c_str(), 4);
    EXPECT_EQ(skyIndex, GrMaterialConstGetIndex(sky.c_str()));
    EXPECT_EQ((LogLines{{2, "Constant " + sky + " already specified as 4 registers not 1."}}),
              log.TakeLines());
    EXPECT_EQ(skyIndex, GrMaterialConstRegister(sky.c_str(), 1));
    EXPECT_EQ(LogLines{}, log.TakeLines());
}

TEST(GrConstTest, DriverCallbacksReachTheTable) {
    const DdiCallbacks* const callbacks = IGrGetCallbacks();
    const std::string name = Name("znConst1");
    const uint32_t index = callbacks->materialConstRegister(name.c_str(), 2);
    EXPECT_EQ(index, GrMaterialConstRegister(name.c_str(), 2));
    EXPECT_EQ(name, callbacks->materialConstGetName(index));
}

} // namespace
