// Texture sheets: one large texture shared by many small images.
//
// Rectangles are placed by a binary split tree over the sheet. Every node
// covers a rectangle; a leaf is free or used, an inner node is cut in two.
// A request goes down the tree to a free leaf at least as large, which is
// cut until a child fits exactly; a freed leaf merges with its free sibling
// as far up as it can, so the tree only holds the cuts that used rectangles
// need. The free-texel count rejects requests larger than the free area
// without a walk.
//
// The sheet hands out rectangle records; whoever holds one gives it back
// with ReleaseRect, which outlives the sheet: a record given back after the
// sheet is gone is only freed. A rectangle bound to a texture object is
// given back when that object dies, so an image placed in a sheet stays
// drawable after the sheet is closed.
#pragma once

#include "engine/gr/grsheet.h"
#include "engine/gr/grtexobjint.h"

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/pool.h"

#include <cstdint>

class CIGrRectangleSheet : public CRefObject {
public:
    struct Node {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;

        uint32_t guardValue;
        Node* parent;
        Node* child[2]; // both null for a leaf, both set for an inner node
        bool used;
        uint32_t left, top, right, bottom; // right and bottom exclusive

        uint32_t Width() const { return right - left; }
        uint32_t Height() const { return bottom - top; }
        bool IsLeaf() const { return !child[0]; }
    };

    // A rectangle handed out and still in use.
    struct Rect {
        TLink link;
        Node* node;
        CIGrRectangleSheet* sheet; // null once the sheet is gone
    };

    CIGrRectangleSheet(const Coord2u& dims, uint32_t format, uint32_t textureFlags);
    ~CIGrRectangleSheet() override;

    // Places a rectangle of dims and writes it out as {left, top, right,
    // bottom}; null when it does not fit now.
    Rect* AllocRect(const Coord2u& dims, uint32_t rect[4]);
    // Gives a rectangle back: its texels are free again (while the sheet
    // lives) and the record is kept for reuse or, without a sheet, freed.
    static void ReleaseRect(Rect* rect);

    // The sheet's texture, made by the texture store on the first placement;
    // the sheet holds a reference to it from then on.
    CIGrTexture* GetTexture() const { return m_texture; }
    void SetTexture(CIGrTexture* texture);
    // A new texture object (no references yet) on the sheet texture's data
    // that keeps the rectangle until it is destroyed.
    CIGrTexture* BindRect(Rect* rect);

    // Whether AllocRect would place a rectangle of dims now.
    bool CanAlloc(const Coord2u& dims);
    bool IsFull() const { return !m_freeTexels; }
    uint64_t GetFreeTexels() const { return m_freeTexels; }
    uint32_t GetFormat() const { return m_format; }
    uint32_t GetTextureFlags() const { return m_textureFlags; }
    Coord2u GetDims() const { return {m_root.right, m_root.bottom}; }
    const Node& Root() const { return m_root; }

private:
    Node* Insert(uint32_t width, uint32_t height, Node* node, bool test);
    void Split(Node* node, uint32_t width, uint32_t height);
    Node* NewNode(Node* parent, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);
    void FreeNode(Node* node);
    static void OnTextureRelease(CIGrTexture* texture, void* userData);

    LIST_DECLARE(Rect, link) m_rects;
    uint32_t m_textureFlags;
    uint32_t m_format;
    // 64 bits: a request's area is compared before any dims are checked.
    uint64_t m_rootTexels;
    uint64_t m_freeTexels;
    Node m_root;
    CPool m_nodePool;
    TArray<Rect*> m_spareRects;
    CIGrTexture* m_texture = nullptr;
};

// A sheet for the layer's own use (fonts), without references or handle.
CIGrRectangleSheet* IGrTextureSheetCreate(const Coord2u& dims, uint32_t format, uint32_t textureFlags);
// Destroys a sheet of IGrTextureSheetCreate; null is ignored.
void IGrTextureSheetDestroy(CIGrRectangleSheet* sheet);
// The sheet of a handle; a null handle asserts "ptr".
CIGrRectangleSheet* IGrTextureSheetFromHandle(HGrTextureSheet sheet);
// Places a rectangle of dims and copies the top-left dataDims texels of an
// image of levels levels (format, dims: powers of two) into it at once. The texture object
// (one reference for the caller) keeps the rectangle; null when it does not
// fit now.
CIGrTexture* IGrTextureSheetAllocImage(CIGrRectangleSheet* sheet, const Coord2u& dataDims, void* const bits[],
                                       uint32_t format, const Coord2u& dims, uint32_t levels,
                                       uint32_t rect[4]);
