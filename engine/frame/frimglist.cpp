// Image lists: many equally sized images on a few texture pages, so that a
// control can show any one of them as a quad of its page's material.
//
// Images are slots numbered from 0; slot i sits on page i / perPage, rows of
// images filling each page from its top-left corner. Page textures and page
// materials are made on first use; a page that gains a texture in one layer
// drops its material, which is made again from every layer's texture of
// that page when next asked for.

#include "engine/frame/frint.h"

#include "engine/gr/grtexture.h"

#include "base/rtl/core/math.h"

namespace {

// Maps image slots to page textures and hands the result out as a material or a texture with
// texture coordinates. Callers hold a handle that Get turns back into the list object. Writes go
// through BlitToImage, which finds the slot's page with PageOnDemand and copies pixels into it.
// Reads go through FrameImageListGetImage, which makes sure the first layer has a page texture
// before PageMaterial combines the layers. An index must come from AllocImage, or be one of the
// images counted at creation from art, and must not have been freed since.
constexpr uint32_t LAYERS = 2;
// Limits the image sides in FrameImageListCreate. As 512 is itself a power of two, rounding up
// cannot take a page past it. Pages made from art are not held to this limit.
constexpr uint32_t MAX_PAGE_SIZE = 512;
// Pages are edited in place and have one level (GR_TEXTURE_NO_MIPMAPS).
constexpr uint32_t PAGE_TEXTURE_FLAGS =
    GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIPMAPS | GR_TEXTURE_ENABLE_MODIFICATION;
// Every layer's flags: the driver's 0x80 and the caller's level count kept.
constexpr uint32_t LAYER_TEXTURE_FLAGS = 0x80 | GR_TEXTURE_FORCE_MIP_LEVELS;
constexpr uint32_t PAGE_MATERIAL_FLAGS = 0x3E0;

// The smallest power of two not below value: 100 gives 128, 64 stays 64 and 0 gives 1. The value
// must not exceed 2^31, the largest power of two that fits the type.
uint32_t RoundUpPow2(uint32_t value) {
    uint32_t pow2 = 1;
    while (pow2 < value)
        pow2 <<= 1;
    return pow2;
}

class CFrameImageList : public CRefObject {
public:
    // The three words stay unset in a layer that has not been added, so code that reads them stops
    // at m_layerCount. The page array starts empty and grows per layer, so two layers can have
    // different lengths.
    struct Layer {
        uint32_t format;
        uint32_t texOp;
        uint32_t texFlags;
        TArray<HGrTexture> pages; // null where a page has no texture yet
    };

    CFrameImageList(uint32_t format, uint32_t texOp, uint32_t texFlags, const Coord2u& imgDims,
                    const Coord2u& pageDims);
    ~CFrameImageList() override;

    void AddLayer(uint32_t format, uint32_t texOp, uint32_t texFlags);
    // Reuses the slot freed last, before numbering a new one. A reused slot still shows its former
    // pixels until it is set, since freeing clears nothing.
    uint32_t AllocImage();
    void FreeImage(uint32_t index);
    // Asserts that the slot is handed out.
    void Validate(uint32_t index) const;
    // The slot's page and its pixel position on the page.
    uint32_t Place(uint32_t index, Coord2u* pos) const;
    // The page texture of a layer for the slot, made when missing; *pos is
    // the image's pixel position on it.
    HGrTexture PageOnDemand(uint32_t layer, uint32_t index, Coord2u* pos);
    // The returned handle stays the list's own; a caller that passes it on duplicates it first.
    HGrMaterial PageMaterial(uint32_t page);

    uint32_t m_layerCount = 1;
    Layer m_layers[LAYERS];
    TArray<HGrMaterial> m_materials; // per page, null until asked for
    Coord2u m_imgDims;
    Coord2u m_pageDims;
    // One past the highest slot ever handed out. It never goes down; freed slots wait in
    // m_freeSlots instead.
    uint32_t m_nextIndex = 0;
    TArray<uint32_t> m_freeSlots;
    // Read only when a page material is made, together with m_sortOrder.
    uint32_t m_materialFlags = 0;
    uint32_t m_sortOrder = 0;
};

CFrameImageList::CFrameImageList(uint32_t format, uint32_t texOp, uint32_t texFlags, const Coord2u& imgDims,
                                 const Coord2u& pageDims)
    : m_imgDims(imgDims), m_pageDims(pageDims) {
    m_layers[0].format = format;
    m_layers[0].texOp = texOp;
    m_layers[0].texFlags = texFlags | LAYER_TEXTURE_FLAGS;
}

CFrameImageList::~CFrameImageList() {
    ASSERT(!RefCount());
    // Walks both layers whatever m_layerCount says: a layer never added has no pages. Entries may
    // be null for pages that were never made.
    for (Layer& layer : m_layers) {
        for (HGrTexture texture : layer.pages)
            HandleCloseSafe((HHandle)texture);
    }
    for (HGrMaterial material : m_materials)
        HandleCloseSafe((HHandle)material);
}

// Can succeed once, as the constructor has already filled layer 0. Existing page materials stay
// until the new layer gains a texture on their page.
void CFrameImageList::AddLayer(uint32_t format, uint32_t texOp, uint32_t texFlags) {
    const uint32_t layer = m_layerCount;
    ASSERT(layer < LAYERS);
    m_layers[layer].format = format;
    m_layers[layer].texOp = texOp;
    m_layers[layer].texFlags = texFlags | LAYER_TEXTURE_FLAGS;
    ++m_layerCount;
}

uint32_t CFrameImageList::AllocImage() {
    if (m_freeSlots.Count())
        return m_freeSlots.Pop();
    return m_nextIndex++;
}

void CFrameImageList::Validate(uint32_t index) const {
    ASSERT(index < m_nextIndex);
    // A linear search of the free slots, which also makes FreeImage catch a slot freed twice.
    for (const uint32_t* ptr = m_freeSlots.begin(); ptr != m_freeSlots.end(); ++ptr)
        ASSERT(index != *ptr);
}

void CFrameImageList::FreeImage(uint32_t index) {
    Validate(index);
    m_freeSlots.Add(index);
}

uint32_t CFrameImageList::Place(uint32_t index, Coord2u* pos) const {
    ASSERT(pos);
    // Whole images only; a leftover strip at the right or bottom of the page stays unused. With 32
    // x 32 images on a 128 x 64 page, perRow is 4 and perPage 8, so slot 13 is image 5 of page 1,
    // at pixel (32, 32).
    const uint32_t perRow = m_pageDims.x / m_imgDims.x;
    const uint32_t perPage = perRow * (m_pageDims.y / m_imgDims.y);
    ASSERT(perPage);
    const uint32_t onPage = index % perPage;
    pos->x = (onPage % perRow) * m_imgDims.x;
    pos->y = (onPage / perRow) * m_imgDims.y;
    ASSERT(pos->x < m_pageDims.x);
    ASSERT(pos->y < m_pageDims.y);
    return index / perPage;
}

HGrTexture CFrameImageList::PageOnDemand(uint32_t layer, uint32_t index, Coord2u* pos) {
    ASSERT(layer < m_layerCount);
    const uint32_t page = Place(index, pos);
    TArray<HGrTexture>& pages = m_layers[layer].pages;
    // Pads with null so that the array index equals the page number: asking for page 3 first
    // leaves pages 0 to 2 null. Once made, a page texture is not replaced before the list goes, so
    // handles taken from here stay good while the list lives.
    while (pages.Count() <= page)
        pages.Add(nullptr);
    if (pages[page])
        return pages[page];
    pages[page] = GrTextureCreateEmpty(m_layers[layer].format, m_pageDims, 0, PAGE_TEXTURE_FLAGS);
    ASSERT(pages[page]);
    // The page's material names the layers it was made from: make it again.
    if (page < m_materials.Count() && m_materials[page]) {
        // Closes only the list's own handle. Duplicates handed out earlier still name the old
        // material, so a caller must ask again to see the added layer.
        HandleClose((HHandle)m_materials[page]);
        m_materials[page] = nullptr;
    }
    return pages[page];
}

HGrMaterial CFrameImageList::PageMaterial(uint32_t page) {
    while (m_materials.Count() <= page)
        m_materials.Add(nullptr);
    if (m_materials[page])
        return m_materials[page];
    // Filled without gaps: a layer that has no texture on this page is skipped and the next one
    // moves up. FrameImageListGetImage makes the first layer's texture beforehand, so that layer
    // keeps position 0.
    HGrTexture textures[LAYERS];
    uint32_t texOps[LAYERS];
    uint32_t texFlags[LAYERS];
    uint32_t count = 0;
    for (uint32_t layer = 0; layer < m_layerCount; ++layer) {
        const Layer& source = m_layers[layer];
        if (page >= source.pages.Count() || !source.pages[page])
            continue;
        textures[count] = source.pages[page];
        texOps[count] = source.texOp;
        texFlags[count] = source.texFlags;
        ++count;
    }
    m_materials[page] = GrMaterialCreate(count, textures, texOps, texFlags, nullptr, nullptr,
                                         m_materialFlags | PAGE_MATERIAL_FLAGS, m_sortOrder);
    ASSERT(m_materials[page]);
    return m_materials[page];
}

// The cast does not check the type, so the handle must be one that MakeHandle made.
CFrameImageList* Get(HFrameImageList imgList) {
    ASSERT(imgList);
    CRefObject* const ptr = HandleGet((HHandle)imgList, 0);
    ASSERT(ptr);
    return static_cast<CFrameImageList*>(ptr);
}

HFrameImageList MakeHandle(CFrameImageList* list) {
    return (HFrameImageList)HandleCreate(list, "HFrameImageList", 0, nullptr, nullptr);
}

// Copies a rectangle of source to pos inside the image, on the page of the
// layer that the flags choose.
void BlitToImage(CFrameImageList* list, uint32_t index, const Coord2u& pos, HGrTexture source,
                 const uint32_t sourceRect[4], uint32_t levelOffset, uint32_t flags) {
    list->Validate(index);
    Coord2u imgPos;
    // Bit 1 of flags picks the layer and bit 0 is handed to the blit. Flags of 2 or 3 therefore
    // need a second layer, or PageOnDemand asserts.
    HGrTexture const page = list->PageOnDemand((flags >> 1) & 1, index, &imgPos);
    // The caller keeps pos plus the rectangle's size within the image, since neighbouring slots
    // can share the page.
    const Coord2u destPos = {imgPos.x + pos.x, imgPos.y + pos.y};
    GrTextureBltRect(page, destPos, source, sourceRect, levelOffset, flags & 1);
}

} // namespace

HFrameImageList FrameImageListCreate(uint32_t format, uint32_t texOp, uint32_t texFlags,
                                     const Coord2u& imgDims) {
    ASSERT(imgDims.x && imgDims.y);
    ASSERT(imgDims.x <= MAX_PAGE_SIZE && imgDims.y <= MAX_PAGE_SIZE);
    // An image of 100 x 60 gets a page of 128 x 64, which holds one slot.
    const Coord2u pageDims = {RoundUpPow2(imgDims.x), RoundUpPow2(imgDims.y)};
    return MakeHandle(new CFrameImageList(format, texOp, texFlags, imgDims, pageDims));
}

HFrameImageList FrameImageListCreateFromArt(uint32_t format, uint32_t texOp, uint32_t texFlags,
                                            const Coord2u& imgDims, const Coord2u& artDims,
                                            const char16_t artFilename[], uint32_t imageCount) {
    ASSERT(artFilename);
    ASSERT(imgDims.x);
    ASSERT(imgDims.y);
    ASSERT(artDims.x >= imgDims.x);
    ASSERT(artDims.y >= imgDims.y);
    CFrameImageList* const list = new CFrameImageList(format, texOp, texFlags, imgDims, artDims);
    HGrTexture const art = GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS);
    ASSERT(art);
    // The art becomes page 0 of the first layer, so artDims must be its real pixel size; it also
    // sizes every later page. The format given applies only to pages made later, not to the loaded
    // art.
    list->m_layers[0].pages.Add(art);
    // The images in the art count as handed out. With 32 x 32 images on 128 x 64 art and a count
    // of 8, slots 0 to 7 show the art and the next allocation gives slot 8, on a new empty page.
    list->m_nextIndex = imageCount;
    return MakeHandle(list);
}

void FrameImageListAddLayer(HFrameImageList imgList, uint32_t format, uint32_t texOp, uint32_t texFlags) {
    Get(imgList)->AddLayer(format, texOp, texFlags);
}

// Affects materials made from now on; those already made for a page keep their old flags and sort
// order, so call this before the first image is asked for.
void FrameImageListSetParams(HFrameImageList imgList, uint32_t materialFlags, uint32_t sortOrder) {
    CFrameImageList* const list = Get(imgList);
    list->m_materialFlags = materialFlags;
    list->m_sortOrder = sortOrder;
}

uint32_t FrameImageListAllocImage(HFrameImageList imgList) {
    return Get(imgList)->AllocImage();
}

void FrameImageListFreeImage(HFrameImageList imgList, uint32_t imageIndex) {
    Get(imgList)->FreeImage(imageIndex);
}

void FrameImageListGetImageSize(Coord2f* outDims, HFrameImageList imgList) {
    ASSERT(outDims);
    const CFrameImageList* const list = Get(imgList);
    *outDims = {(float)list->m_imgDims.x, (float)list->m_imgDims.y};
}

HGrMaterial FrameImageListGetImage(HFrameImageList imgList, uint32_t imageIndex, Coord2f* outTexDims,
                                   Coord2f* outTexPos) {
    CFrameImageList* const list = Get(imgList);
    ASSERT(outTexDims);
    ASSERT(outTexPos);
    list->Validate(imageIndex);
    // An image never set shows its empty place on a page of the first layer.
    Coord2u pos;
    // Must come before PageMaterial: it gives the material at least one texture, and making that
    // texture drops an outdated material.
    list->PageOnDemand(0, imageIndex, &pos);
    const uint32_t page = list->Place(imageIndex, &pos);
    // The coordinates run from the centre of the image's first pixel to the centre of its last,
    // which keeps filtering from mixing in neighbours. For a 32-pixel image at x 32 on a 128-pixel
    // page, the position is 32.5 / 128 and the size 31 / 128, ending at 63.5 / 128.
    const float pageX = (float)list->m_pageDims.x;
    const float pageY = (float)list->m_pageDims.y;
    *outTexDims = {(float)(list->m_imgDims.x - 1) / pageX, (float)(list->m_imgDims.y - 1) / pageY};
    *outTexPos = {((float)pos.x + 0.5f) / pageX, ((float)pos.y + 0.5f) / pageY};
    // The caller gets a handle of its own and closes it, as FrameContentAddImage does.
    return (HGrMaterial)HandleDuplicate((HHandle)list->PageMaterial(page));
}

// Flattens the slot's layers into a new texture that the caller owns. Layers without a page
// texture get one on the way, which drops the page's material.
HGrTexture FrameImageListExtractImage(HFrameImageList imgList, uint32_t imageIndex, Coord2f* outTexDims,
                                      Coord2f* outTexPos) {
    CFrameImageList* const list = Get(imgList);
    ASSERT(outTexDims);
    ASSERT(outTexPos);
    list->Validate(imageIndex);
    const Coord2u dims = {RoundUpPow2(list->m_imgDims.x), RoundUpPow2(list->m_imgDims.y)};
    HGrTexture const result = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
    ASSERT(result);
    for (uint32_t layer = 0; layer < list->m_layerCount; ++layer) {
        Coord2u pos;
        HGrTexture const page = list->PageOnDemand(layer, imageIndex, &pos);
        // The second blit takes no source rectangle, so the image is first cut out of its page
        // into a texture of the layer's own format.
        HGrTexture const temp =
            GrTextureCreateEmpty(list->m_layers[layer].format, dims, 0, PAGE_TEXTURE_FLAGS);
        ASSERT(temp);
        const uint32_t rect[4] = {pos.x, pos.y, pos.x + list->m_imgDims.x, pos.y + list->m_imgDims.y};
        GrTextureBltRect(temp, Coord2u{0, 0}, page, rect, 0, 0);
        GrTextureBlt(result, Coord2u{0, 0}, temp, layer ? 1 : 0);
        HandleClose((HHandle)temp);
    }
    *outTexDims = {(float)(list->m_imgDims.x - 1) / (float)dims.x,
                   (float)(list->m_imgDims.y - 1) / (float)dims.y};
    *outTexPos = {0.5f / (float)dims.x, 0.5f / (float)dims.y};
    return result;
}

void FrameImageListSetImage(HFrameImageList imgList, uint32_t imageIndex, const Coord2u& pos,
                            HGrTexture source, const uint32_t sourceRect[4], uint32_t levelOffset,
                            uint32_t flags) {
    BlitToImage(Get(imgList), imageIndex, pos, source, sourceRect, levelOffset, flags);
}

void FrameImageListBlitImage(HFrameImageList imgList, uint32_t imageIndex, HGrTexture source,
                             const Coord2u& sourcePos, uint32_t levelOffset, uint32_t flags) {
    CFrameImageList* const list = Get(imgList);
    const uint32_t rect[4] = {sourcePos.x, sourcePos.y, sourcePos.x + list->m_imgDims.x,
                              sourcePos.y + list->m_imgDims.y};
    BlitToImage(list, imageIndex, Coord2u{0, 0}, source, rect, levelOffset, flags);
}

void FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                             uint32_t srcIndex, uint32_t flags) {
    ASSERT(dstList);
    ASSERT(srcList);
    CFrameImageList* const dst = Get(dstList);
    CFrameImageList* const src = Get(srcList);
    ASSERT(dst->m_imgDims.x == src->m_imgDims.x && dst->m_imgDims.y == src->m_imgDims.y);
    src->Validate(srcIndex);
    Coord2u srcPos;
    // Reads the source's first layer only; flags choose the layer in the destination, not here.
    HGrTexture const source = src->PageOnDemand(0, srcIndex, &srcPos);
    const uint32_t rect[4] = {srcPos.x, srcPos.y, srcPos.x + src->m_imgDims.x, srcPos.y + src->m_imgDims.y};
    BlitToImage(dst, dstIndex, Coord2u{0, 0}, source, rect, 0, flags);
}

void FrameContentAddImage(FrameId frameId, const FrameRect& rect, HFrameImageList imgList,
                          uint32_t imageIndex, uint32_t layer, HGrModel* outModel) {
    ASSERT(frameId);
    Coord2f texDims;
    Coord2f texPos;
    HGrMaterial const material = FrameImageListGetImage(imgList, imageIndex, &texDims, &texPos);
    ASSERT(material);
    // Takes position before dimensions, the reverse of FrameImageListGetImage. Both have the same
    // type, so the compiler would not notice a swap.
    FrameContentAddMaterial(frameId, rect, material, texPos, texDims, layer, outModel);
    HandleClose((HHandle)material);
}
