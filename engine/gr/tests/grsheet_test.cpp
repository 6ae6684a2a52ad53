// Texture sheets: placement, cuts, merges, refusals and the free count on a
// 256 x 256 sheet, the rectangle records' lifetime, and rectangles bound to
// texture objects.

#include <gtest/gtest.h>

#include "engine/gr/grsheetint.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/tests/grtesttexture.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using Node = CIGrRectangleSheet::Node;
using Rect = CIGrRectangleSheet::Rect;
using Box = std::array<uint32_t, 4>;

constexpr Coord2u SHEET = {256, 256};
constexpr uint32_t SHEET_FLAGS = 0x10110;

// The leaves in tree order, "left,top,right,bottom" with a '*' when used: the
// cuts as well as the placements.
void DumpLeaves(const Node& node, std::string* out) {
    if (!node.IsLeaf()) {
        DumpLeaves(*node.child[0], out);
        DumpLeaves(*node.child[1], out);
        return;
    }
    *out += std::to_string(node.left) + "," + std::to_string(node.top) + "," + std::to_string(node.right) +
            "," + std::to_string(node.bottom) + (node.used ? "* " : " ");
}

std::string Leaves(const CIGrRectangleSheet& sheet) {
    std::string out;
    DumpLeaves(sheet.Root(), &out);
    return out;
}

class GrSheetTest : public ::testing::Test {
protected:
    // Places a rectangle; {0, 0, 0, 0} when refused.
    Box Alloc(uint32_t width, uint32_t height) {
        Box box = {0, 0, 0, 0};
        Rect* const rect = m_sheet->AllocRect({width, height}, box.data());
        if (rect)
            m_rects.push_back(rect);
        return box;
    }
    // Gives back the index-th rectangle placed.
    void Release(size_t index) {
        CIGrRectangleSheet::ReleaseRect(m_rects.at(index));
        m_rects.at(index) = nullptr;
    }
    void TearDown() override {
        for (Rect* const rect : m_rects) {
            if (rect)
                CIGrRectangleSheet::ReleaseRect(rect);
        }
        m_sheet.reset();
    }

    std::unique_ptr<CIGrRectangleSheet> m_sheet = std::make_unique<CIGrRectangleSheet>(SHEET, 0, SHEET_FLAGS);
    std::vector<Rect*> m_rects;
};

// One scenario: requests (release index -1) and releases in order, each with
// the rectangle it must get and the free count after it.
struct Step {
    uint32_t width, height;
    int release; // >= 0: give back the rectangle of that request instead
    Box expected;
    uint64_t freeAfter;
};

struct Scenario {
    const char* title;
    std::vector<Step> steps;
    const char* leaves; // the tree at the end
};

constexpr Box NONE = {0, 0, 0, 0};

const Scenario SCENARIOS[] = {
    {"a full-width row is cut across, the next square starts the row below it",
     {{256, 64, -1, {0, 0, 256, 64}, 49152}, {64, 64, -1, {0, 64, 64, 128}, 45056}},
     "0,0,256,64* 0,64,64,128* 64,64,256,128 0,128,256,256 "},
    {"squares of one height fill their row left to right before a taller one opens a new row",
     {{256, 64, -1, {0, 0, 256, 64}, 49152},
      {64, 64, -1, {0, 64, 64, 128}, 45056},
      {64, 64, -1, {64, 64, 128, 128}, 40960},
      {128, 128, -1, {0, 128, 128, 256}, 24576},
      {128, 64, -1, {128, 64, 256, 128}, 16384}},
     "0,0,256,64* 0,64,64,128* 64,64,128,128* 128,64,256,128* 0,128,128,256* 128,128,256,256 "},
    {"four quadrants fill the sheet; a fifth request is refused by the count",
     {{128, 128, -1, {0, 0, 128, 128}, 49152},
      {128, 128, -1, {128, 0, 256, 128}, 32768},
      {128, 128, -1, {0, 128, 128, 256}, 16384},
      {128, 128, -1, {128, 128, 256, 256}, 0},
      {1, 1, -1, NONE, 0}},
     "0,0,128,128* 128,0,256,128* 0,128,128,256* 128,128,256,256* "},
    {"freed diagonal quadrants leave half the sheet free but no half-sheet place",
     {{128, 128, -1, {0, 0, 128, 128}, 49152},
      {128, 128, -1, {128, 0, 256, 128}, 32768},
      {128, 128, -1, {0, 128, 128, 256}, 16384},
      {128, 128, -1, {128, 128, 256, 256}, 0},
      {0, 0, 0, NONE, 16384},
      {0, 0, 3, NONE, 32768},
      {256, 128, -1, NONE, 32768},
      {128, 256, -1, NONE, 32768},
      // A request lower than the first row tries the lower half first.
      {64, 32, -1, {128, 128, 192, 160}, 30720}},
     "0,0,128,128 128,0,256,128* 0,128,128,256* 128,128,192,160* 192,128,256,160 128,160,256,256 "},
    {"freeing both halves of a row merges the cuts back up to the root",
     {{256, 64, -1, {0, 0, 256, 64}, 49152},
      {64, 64, -1, {0, 64, 64, 128}, 45056},
      {0, 0, 1, NONE, 49152},
      {0, 0, 0, NONE, 65536},
      {256, 256, -1, {0, 0, 256, 256}, 0}},
     "0,0,256,256* "},
    {"a rectangle larger than the sheet in either direction is refused",
     {{257, 1, -1, NONE, 65536}, {1, 257, -1, NONE, 65536}, {65536, 65536, -1, NONE, 65536}},
     "0,0,256,256 "},
};

TEST_F(GrSheetTest, PlacesCutsMergesAndRefusesInOrder) {
    for (const Scenario& scenario : SCENARIOS) {
        SCOPED_TRACE(scenario.title);
        TearDown();
        m_sheet = std::make_unique<CIGrRectangleSheet>(SHEET, 0, SHEET_FLAGS);
        m_rects.clear();
        std::vector<size_t> placed; // request number -> index in m_rects
        for (size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            if (step.release >= 0) {
                Release(placed.at((size_t)step.release));
            } else {
                const size_t before = m_rects.size();
                EXPECT_EQ(step.expected, Alloc(step.width, step.height));
                EXPECT_EQ(step.expected != NONE, m_rects.size() == before + 1);
                placed.push_back(m_rects.size() == before ? SIZE_MAX : before);
            }
            EXPECT_EQ(step.freeAfter, m_sheet->GetFreeTexels());
        }
        EXPECT_EQ(scenario.leaves, Leaves(*m_sheet));
    }
}

TEST_F(GrSheetTest, FitQuestionsAreSettledByTheCountOrByATrialThatLeavesNoCut) {
    for (int i = 0; i < 4; ++i)
        Alloc(128, 128);
    EXPECT_TRUE(m_sheet->IsFull());
    EXPECT_FALSE(m_sheet->CanAlloc({1, 1}));
    Release(0);
    EXPECT_FALSE(m_sheet->IsFull());
    Release(3);

    struct Case {
        Coord2u dims;
        bool canAlloc;
    };
    const Case cases[] = {
        {{256, 128}, true},  // half the sheet: the count says yes, though no place is left
        {{128, 256}, true},  // the same across
        {{256, 256}, false}, // more than is free
        {{128, 128}, true},  // a quarter: no trial either
        {{64, 200}, false},  // small enough for a trial, which finds no place
        {{64, 32}, true},    // a trial that cuts a quadrant and merges it back
        {{127, 127}, true},
    };
    const std::string tree = Leaves(*m_sheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dims.x) + " x " + std::to_string(c.dims.y));
        EXPECT_EQ(c.canAlloc, m_sheet->CanAlloc(c.dims));
        EXPECT_EQ(tree, Leaves(*m_sheet));
        EXPECT_EQ(32768u, m_sheet->GetFreeTexels());
    }
    EXPECT_EQ(NONE, Alloc(256, 128));

    // Covering every texel again, in pieces, makes the sheet full once more.
    EXPECT_EQ((Box{128, 128, 256, 192}), Alloc(128, 64));
    EXPECT_EQ((Box{128, 192, 256, 256}), Alloc(128, 64));
    EXPECT_FALSE(m_sheet->IsFull());
    EXPECT_EQ((Box{0, 0, 128, 128}), Alloc(128, 128));
    EXPECT_TRUE(m_sheet->IsFull());
}

TEST_F(GrSheetTest, RecordsAreReusedAndOutliveTheSheet) {
    Box box;
    Rect* const first = m_sheet->AllocRect({32, 32}, box.data());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(m_sheet.get(), first->sheet);
    CIGrRectangleSheet::ReleaseRect(first);
    // The spare record comes back for the next rectangle.
    Rect* const second = m_sheet->AllocRect({16, 16}, box.data());
    EXPECT_EQ(first, second);
    EXPECT_EQ((Box{0, 0, 16, 16}), box);
    Rect* const third = m_sheet->AllocRect({16, 16}, box.data());
    EXPECT_NE(second, third);

    // Rectangles still in use when the sheet goes are freed by their holders.
    m_sheet.reset();
    EXPECT_EQ(nullptr, second->sheet);
    EXPECT_EQ(nullptr, third->sheet);
    CIGrRectangleSheet::ReleaseRect(second);
    CIGrRectangleSheet::ReleaseRect(third);
}

TEST_F(GrSheetTest, ATextureObjectKeepsItsRectangleAndOutlivesTheSheet) {
    using grtest::CTestTextureData;
    CTestTextureData* const data = new CTestTextureData(0, SHEET_FLAGS | GR_TEXTURE_ENABLE_MODIFICATION);
    const uint32_t dataId = data->GetId();
    m_sheet->SetTexture(IGrTextureCreateObject(data, false));
    Box box;
    // Holders take their references as handles do.
    CIGrTexture* const row = m_sheet->BindRect(m_sheet->AllocRect({256, 64}, box.data()));
    IGrTextureAddRef(row);
    CIGrTexture* const square = m_sheet->BindRect(m_sheet->AllocRect({64, 64}, box.data()));
    IGrTextureAddRef(square);
    EXPECT_EQ(data, row->Data());
    EXPECT_EQ(data, square->Data());
    EXPECT_EQ(3u, data->m_ownerCount);

    // The last reference of a rectangle's texture gives the rectangle back.
    IGrTextureRelease(row);
    EXPECT_EQ(61440u, m_sheet->GetFreeTexels());
    IGrTextureRelease(square);
    EXPECT_EQ(65536u, m_sheet->GetFreeTexels());
    EXPECT_TRUE(m_sheet->Root().IsLeaf());
    EXPECT_EQ(1u, data->m_ownerCount);

    // A texture object keeps the data after the sheet is gone.
    CIGrTexture* const whole = m_sheet->BindRect(m_sheet->AllocRect({256, 256}, box.data()));
    IGrTextureAddRef(whole);
    m_sheet.reset();
    EXPECT_TRUE(IdMgrIsValid(IGrIdGetTable(DDI_ID_TEXTURE), dataId));
    EXPECT_EQ(1u, data->m_ownerCount);
    IGrTextureRelease(whole);
    EXPECT_FALSE(IdMgrIsValid(IGrIdGetTable(DDI_ID_TEXTURE), dataId));
}

TEST(GrSheetHandleTest, AHandleNamesARenderTargetSheet) {
    const HGrTextureSheet sheet = GrTextureSheetCreate(SHEET);
    CIGrRectangleSheet* const ptr = IGrTextureSheetFromHandle(sheet);
    EXPECT_EQ(GR_FORMAT_ARGB8888, ptr->GetFormat());
    EXPECT_EQ(SHEET_FLAGS, ptr->GetTextureFlags());
    EXPECT_EQ(256u, ptr->GetDims().x);
    EXPECT_EQ(256u, ptr->GetDims().y);
    EXPECT_TRUE(GrTextureSheetCanAlloc(sheet, SHEET));
    EXPECT_FALSE(GrTextureSheetCanAlloc(sheet, {512, 1}));
    Box box;
    Rect* const rect = ptr->AllocRect(SHEET, box.data());
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
    CIGrRectangleSheet::ReleaseRect(rect);
    EXPECT_FALSE(GrTextureSheetIsFull(sheet));
    HandleClose((HHandle)sheet);
    EXPECT_DEATH(GrTextureSheetIsFull(nullptr), "Assertion: ptr");
}

TEST_F(GrSheetTest, BrokenNodesAreFatal) {
    Alloc(64, 64);
    Alloc(64, 64);
    Node* const node = m_rects[0]->node;
    // A record pointing at an inner node: its children would be lost.
    m_rects[0]->node = node->parent;
    EXPECT_DEATH(CIGrRectangleSheet::ReleaseRect(m_rects[0]),
                 "Assertion: !node->child\\[0\\] && !node->child\\[1\\]");
    m_rects[0]->node = node;
    node->guardValue = 0;
    EXPECT_DEATH(CIGrRectangleSheet::ReleaseRect(m_rects[0]),
                 "Assertion: node->guardValue == Node::GUARD_VALUE");
    node->guardValue = Node::GUARD_VALUE;
    // A used node whose area the count never gave out.
    node->right = 255;
    node->bottom = 255;
    EXPECT_DEATH(CIGrRectangleSheet::ReleaseRect(m_rects[0]),
                 "Assertion: m_freeTexels <= rootWidth \\* rootHeight");
    node->right = 64;
    node->bottom = 64;
}

} // namespace
