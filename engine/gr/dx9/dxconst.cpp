// Built-in vertex-shader constant names. Precompiled shaders name their
// constants; a name the driver knows gets its built-in number, which is
// looked up once per shader by binary search over the table below.

#include "engine/gr/dx9/dxconstint.h"

#include "base/os/core/err.h"

#include <cstring>

namespace {

// Maps built-in constant names to their numbers and back over one constant table.
// IDxShaderConstLookup searches it by name, IDxShaderConstGetName scans it by number. The search
// works only while the table is sorted by the same CompareBytes it uses, so IsSortedAndComplete
// checks the order, and the numbers, at compile time. A new constant needs a row in its sorted
// place, a number of its own and a raised DX_BUILTIN_CONSTANTS, or the build stops.
struct DxBuiltinConstant {
    const char* name;
    uint32_t index;
};

// Sorted by name, byte by byte, for the binary search.
constexpr DxBuiltinConstant s_builtinConstants[] = {
    {"grBones", DX_CONST_BONES},
    {"grCameraPosition", DX_CONST_CAMERA_POSITION},
    {"grHazeColor", DX_CONST_HAZE_COLOR},
    {"grHazeHeight", DX_CONST_HAZE_HEIGHT},
    {"grHazeParams", DX_CONST_HAZE_PARAMS},
    {"grLightAmbient", DX_CONST_LIGHT_AMBIENT},
    {"grLightDirDiffuse0", DX_CONST_LIGHT_DIR_DIFFUSE0 + 0},
    {"grLightDirDiffuse1", DX_CONST_LIGHT_DIR_DIFFUSE0 + 1},
    {"grLightDirDiffuse2", DX_CONST_LIGHT_DIR_DIFFUSE0 + 2},
    {"grLightDirDiffuse3", DX_CONST_LIGHT_DIR_DIFFUSE0 + 3},
    {"grLightDirDiffuse4", DX_CONST_LIGHT_DIR_DIFFUSE0 + 4},
    {"grLightDirDiffuse5", DX_CONST_LIGHT_DIR_DIFFUSE0 + 5},
    {"grLightDirDiffuse6", DX_CONST_LIGHT_DIR_DIFFUSE0 + 6},
    {"grLightDirDiffuse7", DX_CONST_LIGHT_DIR_DIFFUSE0 + 7},
    {"grLightDirDir0", DX_CONST_LIGHT_DIR_DIR0 + 0},
    {"grLightDirDir1", DX_CONST_LIGHT_DIR_DIR0 + 1},
    {"grLightDirDir2", DX_CONST_LIGHT_DIR_DIR0 + 2},
    {"grLightDirDir3", DX_CONST_LIGHT_DIR_DIR0 + 3},
    {"grLightDirDir4", DX_CONST_LIGHT_DIR_DIR0 + 4},
    {"grLightDirDir5", DX_CONST_LIGHT_DIR_DIR0 + 5},
    {"grLightDirDir6", DX_CONST_LIGHT_DIR_DIR0 + 6},
    {"grLightDirDir7", DX_CONST_LIGHT_DIR_DIR0 + 7},
    {"grLightPtDiffuse0", DX_CONST_LIGHT_PT_DIFFUSE0 + 0},
    {"grLightPtDiffuse1", DX_CONST_LIGHT_PT_DIFFUSE0 + 1},
    {"grLightPtDiffuse2", DX_CONST_LIGHT_PT_DIFFUSE0 + 2},
    {"grLightPtDiffuse3", DX_CONST_LIGHT_PT_DIFFUSE0 + 3},
    {"grLightPtDiffuse4", DX_CONST_LIGHT_PT_DIFFUSE0 + 4},
    {"grLightPtDiffuse5", DX_CONST_LIGHT_PT_DIFFUSE0 + 5},
    {"grLightPtDiffuse6", DX_CONST_LIGHT_PT_DIFFUSE0 + 6},
    {"grLightPtDiffuse7", DX_CONST_LIGHT_PT_DIFFUSE0 + 7},
    {"grLightPtPos0", DX_CONST_LIGHT_PT_POS0 + 0},
    {"grLightPtPos1", DX_CONST_LIGHT_PT_POS0 + 1},
    {"grLightPtPos2", DX_CONST_LIGHT_PT_POS0 + 2},
    {"grLightPtPos3", DX_CONST_LIGHT_PT_POS0 + 3},
    {"grLightPtPos4", DX_CONST_LIGHT_PT_POS0 + 4},
    {"grLightPtPos5", DX_CONST_LIGHT_PT_POS0 + 5},
    {"grLightPtPos6", DX_CONST_LIGHT_PT_POS0 + 6},
    {"grLightPtPos7", DX_CONST_LIGHT_PT_POS0 + 7},
    {"grModelColor", DX_CONST_MODEL_COLOR},
    {"grProjection", DX_CONST_PROJECTION},
    {"grTexTrans0", DX_CONST_TEX_TRANS0 + 0},
    {"grTexTrans1", DX_CONST_TEX_TRANS0 + 1},
    {"grTexTrans2", DX_CONST_TEX_TRANS0 + 2},
    {"grTexTrans3", DX_CONST_TEX_TRANS0 + 3},
    {"grTexTrans4", DX_CONST_TEX_TRANS0 + 4},
    {"grTexTrans5", DX_CONST_TEX_TRANS0 + 5},
    {"grTexTrans6", DX_CONST_TEX_TRANS0 + 6},
    {"grTexTrans7", DX_CONST_TEX_TRANS0 + 7},
    {"grTime", DX_CONST_TIME},
    {"grView", DX_CONST_VIEW},
    {"grViewProj", DX_CONST_VIEW_PROJ},
    {"grWorld", DX_CONST_WORLD},
    {"grWorldView", DX_CONST_WORLD_VIEW},
    {"grWorldViewProj", DX_CONST_WORLD_VIEW_PROJ},
};
constexpr uint32_t BUILTIN_COUNT = sizeof(s_builtinConstants) / sizeof(s_builtinConstants[0]);
// With as many rows as numbers, the check below that no number repeats or is out of range also
// proves that none is missing.
static_assert(BUILTIN_COUNT == DX_BUILTIN_CONSTANTS);

// Byte-wise, as unsigned bytes, so the order does not depend on the sign of char.
constexpr int CompareBytes(const char a[], const char b[]) {
    for (;; ++a, ++b) {
        // The casts matter for bytes above 0x7F: 0xE9 is 233 here and sorts after 'z', while as a
        // signed char it would be -23 and sort before it.
        const unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both strings end here together. Had one ended sooner, its 0 would have been the lower
        // byte above, so a prefix sorts first: "grView" before "grViewProj".
        if (!ca)
            return 0;
    }
}

constexpr bool IsSortedAndComplete() {
    bool seen[DX_BUILTIN_CONSTANTS] = {};
    for (uint32_t i = 0; i < BUILTIN_COUNT; ++i) {
        // The range test must come first, because the number is then used as a subscript into
        // seen.
        if (s_builtinConstants[i].index >= DX_BUILTIN_CONSTANTS || seen[s_builtinConstants[i].index])
            return false;
        seen[s_builtinConstants[i].index] = true;
        // Equal names are refused too, as a search could reach just one of them. The first row has
        // no row before it to compare with.
        if (i && CompareBytes(s_builtinConstants[i - 1].name, s_builtinConstants[i].name) >= 0)
            return false;
    }
    return true;
}
static_assert(IsSortedAndComplete(), "the built-in constants must be sorted by name, each number once");

} // namespace

uint32_t IDxShaderConstLookup(const char name[]) {
    // The name must end in a 0 byte. The test below reads name[1] only once name[0] is known to be
    // 'g', so an empty name is not read past its end.
    ASSERT(name);
    // Every built-in name starts so; most material constants do not.
    if (name[0] != 'g' || name[1] != 'r')
        return DX_BUILTIN_CONSTANTS;
    // The range still in question is [low, high), empty when the name is unknown. 54 rows take at
    // most six comparisons: "grView" is compared with rows 27, 41, 48, 51, 50 and 49, and row 49
    // answers DX_CONST_VIEW.
    uint32_t low = 0, high = BUILTIN_COUNT;
    while (low < high) {
        const uint32_t mid = (low + high) / 2;
        const int order = CompareBytes(name, s_builtinConstants[mid].name);
        if (!order)
            return s_builtinConstants[mid].index;
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return DX_BUILTIN_CONSTANTS;
}

// Scans from the start because the table is ordered by name, not by number. The answer of a failed
// lookup, DX_BUILTIN_CONSTANTS, is not a valid argument.
const char* IDxShaderConstGetName(uint32_t index) {
    ASSERT(index < DX_BUILTIN_CONSTANTS);
    for (const DxBuiltinConstant& constant : s_builtinConstants) {
        if (constant.index == index)
            return constant.name;
    }
    // Not reached for a number in range, since the compile-time check proves that each has a row.
    FATAL("No built-in constant of that number");
}
