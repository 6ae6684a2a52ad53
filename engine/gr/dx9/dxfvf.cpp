// Vertex formats: the layer's format word becomes the binding's FVF word,
// with three flags of the driver's own for what a plain FVF cannot say (a
// tangent, a bitangent, the packed tangent frame). Formats with them are
// drawn through vertex declarations, made once per device and format.

#include "engine/gr/dx9/dxint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/hash.h"

#include <cstddef>

namespace {

struct DxFvfDeclaration {
    uint32_t fvf;
    IDxVertexDeclaration* declaration;
    THashLink hashLink;
};

} // namespace

struct DxFvfDeclarations {
    HASH_DECLARE(DxFvfDeclaration, hashLink) table;
};

namespace {

struct FvfRow {
    uint32_t grFlags;
    uint32_t dxFlags;
};

// In order: a grouped position is taken before a plain one. The zero row
// ends the table.
constexpr FvfRow FVF_ROWS[] = {
    {GR_FVF_POSITION | GR_FVF_GROUP, DXFVF_XYZB1 | DXFVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, DXFVF_XYZ},
    {GR_FVF_NORMAL, DXFVF_NORMAL},
    {GR_FVF_TANGENT, DXFVF_TANGENT},
    {GR_FVF_BITANGENT, DXFVF_BITANGENT},
    {GR_FVF_DIFFUSE, DXFVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, DXFVF_TANGENT_FRAME},
    {0, 0},
};

} // namespace

uint32_t IDxFvfConvert(uint32_t grfvf) {
    if (grfvf & GR_FVF_TANGENT_FRAME)
        ASSERT(!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)));
    uint32_t fvf = 0;
    if (grfvf & GR_FVF_TEXCOORD_MASK) {
        fvf |= GR_FVF_TEXCOORD_COUNT(grfvf) << DXFVF_TEXCOUNT_SHIFT;
        grfvf &= ~(uint32_t)GR_FVF_TEXCOORD_MASK;
    }
    for (const FvfRow* row = FVF_ROWS; grfvf; ++row) {
        const uint32_t currFlag = row->grFlags;
        ASSERT(currFlag);
        if ((grfvf & currFlag) != currFlag)
            continue;
        fvf |= row->dxFlags;
        grfvf &= ~currFlag;
    }
    return fvf;
}

void IDxFvfSelect(DxContext* context, uint32_t fvf) {
    if (!(fvf & DXFVF_DECLARATION_ONLY)) {
        DX_CHECK(context->device->SetFVF(fvf));
        return;
    }
    ASSERT(!(fvf & DXFVF_TANGENT_FRAME) || !(fvf & (DXFVF_NORMAL | DXFVF_TANGENT | DXFVF_BITANGENT)));
    if (!context->vertexDeclarations)
        context->vertexDeclarations = new DxFvfDeclarations;
    auto& table = context->vertexDeclarations->table;
    const uint32_t hash = HashDword(fvf);
    DxFvfDeclaration* entry = table.Find(hash, [fvf](const DxFvfDeclaration& e) { return e.fvf == fvf; });
    if (!entry) {
        IDxVertexDeclaration* const declaration = IDxFvfCreateDeclaration(context, fvf);
        if (!declaration)
            return;
        entry = new DxFvfDeclaration{fvf, declaration, {}};
        table.Insert(entry, hash);
    }
    DX_CHECK(context->device->SetVertexDeclaration(entry->declaration));
}

IDxVertexDeclaration* IDxFvfCreateDeclaration(DxContext* context, uint32_t fvf) {
    // Position, blend indices, normal, tangent, bitangent, colour, the
    // three frame words, eight coordinate sets and the end.
    DxVertexElement elements[18];
    uint32_t count = 0;
    uint16_t offset = 0;
    const auto add = [&](uint8_t type, uint8_t usage, uint8_t usageIndex, uint16_t bytes) {
        elements[count++] = DxVertexElement{0, offset, type, DXDECLMETHOD_DEFAULT, usage, usageIndex};
        offset = (uint16_t)(offset + bytes);
    };
    add(DXDECLTYPE_FLOAT3, DXDECLUSAGE_POSITION, 0, 12);
    // The generated vertex shaders read the bone index from the colour
    // word's third component.
    if ((fvf & DXFVF_POSITION_MASK) == DXFVF_XYZB1)
        add(DXDECLTYPE_D3DCOLOR, DXDECLUSAGE_BLENDINDICES, 0, 4);
    if (fvf & DXFVF_NORMAL)
        add(DXDECLTYPE_FLOAT3, DXDECLUSAGE_NORMAL, 0, 12);
    // The colour comes before the tangent and the bitangent, where the
    // layer's conversion writes it.
    if (fvf & DXFVF_DIFFUSE)
        add(DXDECLTYPE_D3DCOLOR, DXDECLUSAGE_COLOR, 0, 4);
    if (fvf & DXFVF_TANGENT)
        add(DXDECLTYPE_FLOAT3, DXDECLUSAGE_TANGENT, 0, 12);
    if (fvf & DXFVF_BITANGENT)
        add(DXDECLTYPE_FLOAT3, DXDECLUSAGE_BINORMAL, 0, 12);
    if (fvf & DXFVF_TANGENT_FRAME) {
        add(DXDECLTYPE_D3DCOLOR, DXDECLUSAGE_NORMAL, 0, 4);
        add(DXDECLTYPE_D3DCOLOR, DXDECLUSAGE_TANGENT, 0, 4);
        add(DXDECLTYPE_D3DCOLOR, DXDECLUSAGE_BINORMAL, 0, 4);
    }
    const uint32_t sets = (fvf & DXFVF_TEXCOUNT_MASK) >> DXFVF_TEXCOUNT_SHIFT;
    ASSERT(sets <= 8);
    for (uint32_t set = 0; set < sets; ++set)
        add(DXDECLTYPE_FLOAT2, DXDECLUSAGE_TEXCOORD, (uint8_t)set, 8);
    elements[count] = DXDECL_END;
    IDxVertexDeclaration* declaration = nullptr;
    if (DxFailed(context->device->CreateVertexDeclaration(elements, &declaration)))
        return nullptr;
    return declaration;
}

void IDxFvfDestroyDeclarations(DxContext* context) {
    DxFvfDeclarations* const cache = context->vertexDeclarations;
    if (!cache)
        return;
    while (DxFvfDeclaration* const entry = cache->table.Head()) {
        cache->table.Remove(entry);
        entry->declaration->Release();
        delete entry;
    }
    delete cache;
    context->vertexDeclarations = nullptr;
}
