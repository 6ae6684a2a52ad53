// The model test kit: a camera and small models to draw with it, for tests
// and benchmarks that render models through a device.
#pragma once

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexop.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grtransform.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace grtest {

// Owns everything it makes. While it lives the eye sits at the origin
// looking along +z, 100 deep, with a 90-degree vertical field of view; the
// transform stacks it changed are restored when it goes.
class CTestModelScene {
public:
    // A texture operation that blends with the frame: the material is
    // translucent.
    static constexpr uint32_t TRANSLUCENT_OP = 3;

    CTestModelScene() {
        for (const uint32_t t : TRANSFORMS) {
            GrTransformPush(t);
            GrTransformLoadIdentity(t);
        }
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 3.14159265f / 2, 100.0f, 1.0f,
                               GR_PERSPECTIVE_VERTICAL);
    }
    ~CTestModelScene() {
        for (HGrModel model : m_models)
            HandleClose((HHandle)model);
        for (HHandle handle : m_handles)
            HandleClose(handle);
        for (const uint32_t t : TRANSFORMS)
            GrTransformPop(t, 1);
    }
    CTestModelScene(const CTestModelScene&) = delete;
    CTestModelScene& operator=(const CTestModelScene&) = delete;

    // A square of side 2 around the origin in the xy plane.
    HGrGeoset Quad() {
        static const float s_quad[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        static const uint16_t s_indices[6] = {0, 1, 2, 0, 2, 3};
        return Keep(GrGeosetCreate(4, GR_FVF_POSITION, s_quad, 6, s_indices, 0));
    }
    // A one-layer material of an 8 x 8 texture: opaque for the opaque sort
    // orders (1 to 3 and 12 to 14), else translucent.
    HGrMaterial Material(uint32_t sortOrder, uint32_t flags = 0) {
        // One grey level, mid grey: the texture's contents play no part.
        const Coord2u dims{8, 8};
        void** const bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        memset(bits[0], 0x80, 8 * 8 * 4);
        const HGrTexture texture = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0));
        GrImageFree(bits);
        const bool opaque = sortOrder <= 3 || (sortOrder >= 12 && sortOrder <= 14);
        const uint32_t op = opaque ? GR_TEXOP_LOAD : TRANSLUCENT_OP;
        return Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, flags, sortOrder));
    }
    // One quad drawn with material, placed at (x, y, z) and bound to the
    // current frustum.
    HGrModel Placed(HGrMaterial material, float x, float y, float z) {
        const HHandle geometry = (HHandle)Quad();
        const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        m_models.push_back(model);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        const float offset[3] = {x, y, z};
        GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        GrModelAttachFrustum(model);
        return model;
    }

    // count models spread in front of the eye, three in four in view, over
    // the sort orders of a game frame and a few dozen materials; the same
    // scene for the same count.
    std::vector<HGrModel> Spread(uint32_t count) {
        std::vector<HGrMaterial> materials;
        for (uint32_t i = 0; i < 40; ++i)
            materials.push_back(Material(i < 28 ? 1 + i % 3 : i < 36 ? 4 : 12));
        std::mt19937 random(23);
        std::uniform_real_distribution<float> across(-60.0f, 60.0f), ahead(2.0f, 95.0f);
        std::vector<HGrModel> models;
        for (uint32_t i = 0; i < count; ++i)
            models.push_back(Placed(materials[random() % materials.size()], across(random), across(random),
                                    ahead(random)));
        return models;
    }

private:
    static constexpr uint32_t TRANSFORMS[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};

    template <class H>
    H Keep(H handle) {
        m_handles.push_back((HHandle)handle);
        return handle;
    }

    std::vector<HGrModel> m_models;
    std::vector<HHandle> m_handles;
};

} // namespace grtest
