// Built-in vertex-shader constant names: every name finds its number, and
// nothing else does.

#include "engine/gr/dx9/dxconstint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Numbered names are checked at both ends of their run of eight: grTexTrans0 is 39, so grTexTrans7
// is 39 + 7 = 46. A constant inserted in the middle would shift the numbers after it and fail
// here.
TEST(DxShaderConst, NamesFindTheirNumbers) {
    const struct {
        const char* name;
        uint32_t index;
    } cases[] = {
        {"grProjection", 0},        {"grView", 1},
        {"grViewProj", 2},          {"grWorld", 3},
        {"grWorldView", 4},         {"grWorldViewProj", 5},
        {"grLightAmbient", 6},      {"grLightDirDiffuse0", 7},
        {"grLightDirDiffuse7", 14}, {"grLightDirDir0", 15},
        {"grLightDirDir7", 22},     {"grLightPtDiffuse0", 23},
        {"grLightPtDiffuse7", 30},  {"grLightPtPos0", 31},
        {"grLightPtPos7", 38},      {"grTexTrans0", 39},
        {"grTexTrans7", 46},        {"grCameraPosition", 47},
        {"grModelColor", 48},       {"grTime", 49},
        {"grHazeColor", 50},        {"grHazeHeight", 51},
        {"grHazeParams", 52},       {"grBones", 53},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IDxShaderConstLookup(c.name), c.index) << c.name;
}

// Each number has one name, and that name leads back to it.
TEST(DxShaderConst, EveryNumberRoundTrips) {
    // Passing for the whole range also proves the names distinct, as a name shared by two numbers
    // could lead back to only one of them.
    for (uint32_t index = 0; index < DX_BUILTIN_CONSTANTS; ++index) {
        const std::string name = IDxShaderConstGetName(index);
        EXPECT_EQ(name.compare(0, 2, "gr"), 0) << name;
        EXPECT_EQ(IDxShaderConstLookup(name.c_str()), index) << name;
    }
}

// A failed lookup gives DX_BUILTIN_CONSTANTS, one past the last number. The names try wrong case,
// cut or extended names, a digit past 7, a missing digit, and stray characters at either end.
TEST(DxShaderConst, OtherNamesAreNotBuiltIn) {
    for (const char* name :
         {"", "g", "gr", "grbones", "GrBones", "grBone", "grBonesX", "grTexTrans8", "grLightPtPos", "grA",
          "grZ", "waterPattern", "lightAmbient", "grWorldViewProj ", "xgrTime"})
        EXPECT_EQ(IDxShaderConstLookup(name), DX_BUILTIN_CONSTANTS) << '"' << name << '"';
}

} // namespace
