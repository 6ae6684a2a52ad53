// Model material sets on the recording driver: the built-in textures and
// the material mode.

#include "engine/model/modelmtlsetint.h"

#include "engine/model/model.h"

#include "base/rtl/core/handle.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ModelMaterialSetTest, BuiltinTexturesAreMadeOnceAndDistinct) {
    std::set<HGrTexture> seen;
    for (uint32_t i = 0; i < MODEL_BUILTIN_TEXTURES; ++i) {
        const HGrTexture texture = IModelBuiltinTexture(i);
        ASSERT_TRUE(texture) << i;
        EXPECT_EQ(IModelBuiltinTexture(i), texture) << i;
        seen.insert(texture);
    }
    EXPECT_EQ(seen.size(), MODEL_BUILTIN_TEXTURES);
    EXPECT_DEATH(IModelBuiltinTexture(MODEL_BUILTIN_TEXTURES), "index < MODEL_BUILTIN_TEXTURES");
}

TEST(ModelMaterialSetTest, MaterialModeIsZeroOrOne) {
    EXPECT_EQ(ModelGetMaterialMode(), 0u);
    ModelSetMaterialMode(1);
    EXPECT_EQ(ModelGetMaterialMode(), 1u);
    ModelSetMaterialMode(0);
    EXPECT_EQ(ModelGetMaterialMode(), 0u);
    EXPECT_DEATH(ModelSetMaterialMode(2), "mode <= 1");
}

} // namespace
