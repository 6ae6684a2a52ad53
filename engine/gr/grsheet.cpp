// Texture sheets: the rectangle placement tree and its records.

#include "engine/gr/grsheetint.h"

#include "engine/gr/img/imgfmt.h"

#include "base/os/core/err.h"
#include "base/rtl/core/prop.h"

namespace {

// Places rectangles in a sheet by cutting a tree of nodes, and hands each one out as a record that
// leads back to its node. AllocRect finds or cuts a leaf, marks it used and takes its area off the
// free count; ReleaseRect undoes this through FreeNode, which also merges the cuts. BindRect ties
// a record to a texture object, whose release callback gives the rectangle back; SetTexture has to
// come before it. The handle functions at the end wrap the same object for callers.
constexpr uint32_t SHEET_KEY = HandleMakeKey("grts");
// A render target that keeps full detail and has one level.
constexpr uint32_t SHEET_TEXTURE_FLAGS =
    (uint32_t)DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;

using Node = CIGrRectangleSheet::Node;

// Widened before the multiplication: 65536 x 65536 would wrap to 0 in 32 bits and pass as an empty
// request.
uint64_t Area(uint32_t width, uint32_t height) {
    return (uint64_t)width * height;
}

bool IsFreeLeaf(const Node* node) {
    return node->IsLeaf() && !node->used;
}

} // namespace

// The root is a member with no parent, so it never goes back to the pool. m_freeTexels is set from
// m_rootTexels, which has to stay declared before it.
CIGrRectangleSheet::CIGrRectangleSheet(const Coord2u& dims, uint32_t format, uint32_t textureFlags)
    : m_textureFlags(textureFlags), m_format(format), m_rootTexels(Area(dims.x, dims.y)),
      m_freeTexels(m_rootTexels),
      m_root{Node::GUARD_VALUE, nullptr, {nullptr, nullptr}, false, 0, 0, dims.x, dims.y} {}

CIGrRectangleSheet::~CIGrRectangleSheet() {
    // Texture objects of rectangles still in use keep the texture's data.
    if (m_texture)
        IGrTextureRelease(m_texture);
    for (Rect* const spare : m_spareRects)
        delete spare;
    // Rectangles still in use outlive the sheet; their holders free them.
    while (Rect* const rect = m_rects.Head()) {
        // A null sheet sends a later ReleaseRect down its delete path, where the record's node,
        // gone with the pool by then, is not read.
        rect->sheet = nullptr;
        m_rects.Unlink(rect);
    }
    // The pool's destructor returns every node at once.
}

CIGrRectangleSheet::Rect* CIGrRectangleSheet::AllocRect(const Coord2u& dims, uint32_t rect[4]) {
    const uint64_t area = Area(dims.x, dims.y);
    if (area > m_freeTexels)
        return nullptr;
    Node* const p = Insert(dims.x, dims.y, &m_root, false);
    if (!p)
        return nullptr;
    m_freeTexels -= area;
    ASSERT(rect);
    rect[0] = p->left;
    rect[1] = p->top;
    rect[2] = p->right;
    rect[3] = p->bottom;

    Rect* const record = m_spareRects.Count() ? m_spareRects.Pop() : new Rect;
    record->node = p;
    record->sheet = this;
    m_rects.Link(record);
    return record;
}

// Static, because the sheet may already be gone; the record says which case applies. Unlinking
// before the record joins the spares keeps it in one of the two lists, so the destructor handles
// it once.
void CIGrRectangleSheet::ReleaseRect(Rect* rect) {
    CIGrRectangleSheet* const sheet = rect->sheet;
    if (!sheet) {
        delete rect;
        return;
    }
    sheet->m_rects.Unlink(rect);
    sheet->FreeNode(rect->node);
    rect->node = nullptr;
    sheet->m_spareRects.Add(rect);
}

void CIGrRectangleSheet::SetTexture(CIGrTexture* texture) {
    ASSERT(!m_texture);
    ASSERT(texture);
    IGrTextureAddRef(texture);
    m_texture = texture;
}

CIGrTexture* CIGrRectangleSheet::BindRect(Rect* rect) {
    ASSERT(m_texture);
    ASSERT(rect->sheet == this);
    CIGrTexture* const texture = IGrTextureCreateObject(m_texture->Data(), false);
    // The record travels as the callback's user data, so from here on the texture object gives the
    // rectangle back; releasing the record by hand as well would free its node twice.
    IGrTextureSetReleaseCallback(texture, OnTextureRelease, rect);
    return texture;
}

void CIGrRectangleSheet::OnTextureRelease(CIGrTexture*, void* userData) {
    ReleaseRect(static_cast<Rect*>(userData));
}

bool CIGrRectangleSheet::CanAlloc(const Coord2u& dims) {
    const uint64_t area = Area(dims.x, dims.y);
    if (area > m_freeTexels)
        return false;
    // A quarter of the sheet or more is not worth a trial: say yes.
    if (4 * area >= m_rootTexels)
        return true;
    // The trial's cuts merge back as its node is freed.
    Node* const node = Insert(dims.x, dims.y, &m_root, true);
    if (!node)
        return false;
    // The trial left the node unused, so this adds nothing to the free count and only merges the
    // cuts.
    FreeNode(node);
    return true;
}

// In an empty 256x256 sheet a 64x32 request cuts a 256x32 row and then 64x32 from it. A second one
// matches the row's height, finds the first cell used and is cut from the 192x32 rest.
CIGrRectangleSheet::Node* CIGrRectangleSheet::Insert(uint32_t width, uint32_t height, Node* node, bool test) {
    ASSERT(node);
    if (!node->IsLeaf()) {
        ASSERT(node->child[1]);
        // A row of the same height takes the request first: rows stay packed.
        const uint32_t first = height == node->child[0]->Height() ? 0 : 1;
        if (Node* const found = Insert(width, height, node->child[first], test))
            return found;
        return Insert(width, height, node->child[1 - first], test);
    }
    if (node->used || node->Width() < width || node->Height() < height)
        return nullptr;
    if (node->Width() == width && node->Height() == height) {
        if (!test)
            node->used = true;
        return node;
    }
    // The leaf is large enough here, so the request fits child 0 and is reached after at most two
    // cuts; a failed search therefore leaves no cuts behind.
    Split(node, width, height);
    return Insert(width, height, node->child[0], test);
}

void CIGrRectangleSheet::Split(Node* node, uint32_t width, uint32_t height) {
    // A first child is cut to width before height, other nodes to height first. A side that
    // already matches is not cut, so neither child is ever empty.
    const bool isFirstChild = node->parent && node->parent->child[0] == node;
    const bool vertical = height == node->Height() || (isFirstChild && width != node->Width());
    if (vertical) {
        node->child[0] = NewNode(node, node->left, node->top, node->left + width, node->bottom);
        node->child[1] = NewNode(node, node->left + width, node->top, node->right, node->bottom);
    } else {
        node->child[0] = NewNode(node, node->left, node->top, node->right, node->top + height);
        node->child[1] = NewNode(node, node->left, node->top + height, node->right, node->bottom);
    }
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::NewNode(Node* parent, uint32_t left, uint32_t top,
                                                      uint32_t right, uint32_t bottom) {
    Node* const node = static_cast<Node*>(m_nodePool.Alloc(sizeof(Node), "CIGrRectangleSheet::Node", 0));
    *node = Node{Node::GUARD_VALUE, parent, {nullptr, nullptr}, false, left, top, right, bottom};
    return node;
}

void CIGrRectangleSheet::FreeNode(Node* node) {
    ASSERT(node->guardValue == Node::GUARD_VALUE);
    ASSERT(!node->child[0] && !node->child[1]);
    if (node->used) {
        m_freeTexels += Area(node->Width(), node->Height());
        ASSERTMSG(m_freeTexels <= m_rootTexels, "m_freeTexels <= rootWidth * rootHeight");
        node->used = false;
    }
    // Two free sibling leaves never stay side by side. An inner sibling stops the climb, since
    // some rectangle below it is still in use; the parent becomes a free leaf and is tried next.
    while (Node* const parent = node->parent) {
        Node* const sibling = parent->child[parent->child[0] == node ? 1 : 0];
        if (!IsFreeLeaf(sibling))
            break;
        m_nodePool.Free(parent->child[0]);
        m_nodePool.Free(parent->child[1]);
        parent->child[0] = nullptr;
        parent->child[1] = nullptr;
        node = parent;
    }
}

// ---------------------------------------------------------------------------
// Sheets for callers

CIGrRectangleSheet* IGrTextureSheetCreate(const Coord2u& dims, uint32_t format, uint32_t textureFlags) {
    return new CIGrRectangleSheet(dims, format, textureFlags);
}

void IGrTextureSheetDestroy(CIGrRectangleSheet* sheet) {
    delete sheet;
}

CIGrRectangleSheet* IGrTextureSheetFromHandle(HGrTextureSheet sheet) {
    CIGrRectangleSheet* const ptr = static_cast<CIGrRectangleSheet*>(HandleGet((HHandle)sheet, SHEET_KEY));
    ASSERT(ptr);
    return ptr;
}

// No texture is made here; the sheet starts with its tree and a null m_texture.
HGrTextureSheet GrTextureSheetCreate(const Coord2u& dims) {
    ASSERT(PropIsInteractive());
    CIGrRectangleSheet* const sheet = IGrTextureSheetCreate(dims, GR_FORMAT_ARGB8888, SHEET_TEXTURE_FLAGS);
    return (HGrTextureSheet)HandleCreate(sheet, "HGrTextureSheet", SHEET_KEY, nullptr, nullptr);
}

bool GrTextureSheetCanAlloc(HGrTextureSheet sheet, const Coord2u& dims) {
    return IGrTextureSheetFromHandle(sheet)->CanAlloc(dims);
}

// Full means a free count of zero: a sheet with a single texel left is not full, though it refuses
// any larger request.
bool GrTextureSheetIsFull(HGrTextureSheet sheet) {
    return IGrTextureSheetFromHandle(sheet)->IsFull();
}
