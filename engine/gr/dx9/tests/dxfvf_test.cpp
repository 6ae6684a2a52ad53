// Vertex formats in the driver: the layer's format words converted to
// driver words, declarations for the formats a plain FVF cannot express,
// and their cache per device.

#include "engine/gr/dx9/tests/dxfake.h"
#include "engine/gr/grfvf.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The driver takes a format's stride from the driver interface, the layer
// from its own tables: every word must give both the same.
TEST(DxFvf, TheInterfaceStrideIsTheLayers) {
    // The counter is 32 bits wide so that the loop can end after 0xFFFF; a 16-bit one would wrap
    // to zero and never stop. The first word that differs ends the test and is shown in hex.
    for (uint32_t fvf = 0; fvf <= 0xFFFF; ++fvf)
        ASSERT_EQ(GrFvfGetStride(fvf), DdiFvfGetStride(fvf)) << std::hex << fvf;
    // Checked at compile time, so the stride function must stay constexpr. The sum is 12 for the
    // position, 4 for the group, 12 for the frame and 2 x 8 for the texture coordinates: 44.
    static_assert(
        DdiFvfGetStride(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORDS(2)) == 44);
}

TEST(DxFvf, LayerFormatsConvertToDriverWords) {
    // The driver word is a sum of flags with the texture set count from bit 8 up: 0x152 is
    // position 0x2, normal 0x10, diffuse 0x40 and one set 0x100. With only the third set present
    // (0x0400) the count is still 3, giving 0x302.
    const struct {
        uint32_t grfvf;
        uint32_t fvf;
    } cases[] = {
        {0, 0},
        {GR_FVF_POSITION, DXFVF_XYZ},
        // A grouped position is one blend value of indices, not a plain position.
        {GR_FVF_POSITION | GR_FVF_GROUP, 0x8006},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, 0x152},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT, 0x30012},
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORD0, 0x48106},
        // The count runs to the highest set present.
        {GR_FVF_POSITION | 0x0100 | 0x0200, 0x202},
        {GR_FVF_POSITION | 0x8000, 0x802},
        {GR_FVF_POSITION | 0x0400, 0x302},
        {GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(8), 0x840},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fvf, IDxFvfConvert(c.grfvf)) << std::hex << c.grfvf;
}

// The second argument is a regular expression matched against the assertion's output, hence the
// escaped bars. The first word has a group without a position, the second a full normal beside a
// packed frame.
TEST(DxFvfDeathTest, FormatsTheDriverCannotExpressAreAssertions) {
    EXPECT_DEATH(IDxFvfConvert(GR_FVF_GROUP | GR_FVF_NORMAL), "currFlag");
    EXPECT_DEATH(IDxFvfConvert(GR_FVF_POSITION | GR_FVF_TANGENT_FRAME | GR_FVF_NORMAL),
                 "GR_FVF_NORMAL \\| GR_FVF_TANGENT \\| GR_FVF_BITANGENT");
}

// Runs the declaration code on a context that holds nothing but a fake device, which reports what
// it was asked to do through m_state.
class DxFvfDeclarations : public ::testing::Test {
protected:
    void SetUp() override { m_context.device = new CFakeDevice(&m_state, DxPresentParams{}); }
    void TearDown() override {
        // The cache goes first, while its device still exists. The count must then be zero, so a
        // test that keeps a declaration of its own fails here.
        IDxFvfDestroyDeclarations(&m_context);
        EXPECT_EQ(0, m_state.liveDeclarations);
        m_context.device->Release();
    }

    FakeState m_state;
    DxContext m_context{};
};

// The part of a vertex element that differs between formats; the stream and method are the same
// for all and are checked in Elements().
struct Element {
    uint16_t offset;
    uint8_t type, usage, usageIndex;
    bool operator==(const Element&) const = default;
};

std::vector<Element> Elements(const std::vector<DxVertexElement>& list) {
    std::vector<Element> out;
    for (const DxVertexElement& e : list) {
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(0u, e.stream);
        EXPECT_EQ(DXDECLMETHOD_DEFAULT, e.method);
        out.push_back(Element{e.offset, e.type, e.usage, e.usageIndex});
    }
    return out;
}

// Found by googletest when a comparison fails. The casts make the byte fields print as numbers
// instead of characters.
void PrintTo(const Element& e, std::ostream* os) {
    *os << "{" << e.offset << ", type " << (int)e.type << ", usage " << (int)e.usage << "/"
        << (int)e.usageIndex << "}";
}

// Each element kind at the offset where the layer's conversion puts it: the
// declaration's stride is the layer format's.
TEST_F(DxFvfDeclarations, EveryElementKindSitsWhereTheLayerWritesIt) {
    constexpr uint8_t F2 = DXDECLTYPE_FLOAT2, F3 = DXDECLTYPE_FLOAT3, C = DXDECLTYPE_D3DCOLOR;
    // Offsets are running sums of 12 for F3, 8 for F2 and 4 for C. In the second row the packed
    // directions sit at 20, 24 and 28, the texture coordinates at 32, and the vertex ends at 40.
    const struct {
        uint32_t grfvf;
        std::vector<Element> elements;
        uint32_t end; // bytes per vertex
    } cases[] = {
        {GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TANGENT | GR_FVF_BITANGENT |
             GR_FVF_TEXCOORDS(2),
         {{0, F3, DXDECLUSAGE_POSITION, 0},
          {12, F3, DXDECLUSAGE_NORMAL, 0},
          {24, C, DXDECLUSAGE_COLOR, 0},
          {28, F3, DXDECLUSAGE_TANGENT, 0},
          {40, F3, DXDECLUSAGE_BINORMAL, 0},
          {52, F2, DXDECLUSAGE_TEXCOORD, 0},
          {60, F2, DXDECLUSAGE_TEXCOORD, 1}},
         68},
        {GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE | GR_FVF_TANGENT_FRAME | GR_FVF_TEXCOORD0,
         {{0, F3, DXDECLUSAGE_POSITION, 0},
          {12, C, DXDECLUSAGE_BLENDINDICES, 0},
          {16, C, DXDECLUSAGE_COLOR, 0},
          {20, C, DXDECLUSAGE_NORMAL, 0},
          {24, C, DXDECLUSAGE_TANGENT, 0},
          {28, C, DXDECLUSAGE_BINORMAL, 0},
          {32, F2, DXDECLUSAGE_TEXCOORD, 0}},
         40},
        {GR_FVF_POSITION | GR_FVF_BITANGENT,
         {{0, F3, DXDECLUSAGE_POSITION, 0}, {12, F3, DXDECLUSAGE_BINORMAL, 0}},
         24},
        {GR_FVF_POSITION | GR_FVF_TANGENT | GR_FVF_TEXCOORDS(8),
         {{0, F3, DXDECLUSAGE_POSITION, 0},
          {12, F3, DXDECLUSAGE_TANGENT, 0},
          {24, F2, DXDECLUSAGE_TEXCOORD, 0},
          {32, F2, DXDECLUSAGE_TEXCOORD, 1},
          {40, F2, DXDECLUSAGE_TEXCOORD, 2},
          {48, F2, DXDECLUSAGE_TEXCOORD, 3},
          {56, F2, DXDECLUSAGE_TEXCOORD, 4},
          {64, F2, DXDECLUSAGE_TEXCOORD, 5},
          {72, F2, DXDECLUSAGE_TEXCOORD, 6},
          {80, F2, DXDECLUSAGE_TEXCOORD, 7}},
         88},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grfvf);
        // Drops the previous row's record, so that entry 0 below is the declaration made for this
        // row.
        m_state.declarations.clear();
        IDxVertexDeclaration* const declaration = IDxFvfCreateDeclaration(&m_context, IDxFvfConvert(c.grfvf));
        ASSERT_NE(nullptr, declaration);
        ASSERT_EQ(1u, m_state.declarations.size());
        const std::vector<Element> made = Elements(m_state.declarations[0]);
        EXPECT_EQ(c.elements, made);
        EXPECT_EQ(c.end, GrFvfGetStride(c.grfvf));
        // Created directly and not through the cache, so the test owns it and must release it, or
        // the live count in TearDown() would not reach zero.
        declaration->Release();
    }
    m_state.failDeclarations = true;
    EXPECT_EQ(nullptr, IDxFvfCreateDeclaration(&m_context, DXFVF_XYZ | DXFVF_TANGENT));
}

TEST_F(DxFvfDeclarations, PlainFormatsAreSetAndOthersCachedPerFormat) {
    IDxFvfSelect(&m_context, DXFVF_XYZ | DXFVF_NORMAL);
    EXPECT_EQ((uint32_t)(DXFVF_XYZ | DXFVF_NORMAL), m_state.fvf);
    IDxFvfSelect(&m_context, 0x8006); // blend indices fit a plain FVF
    EXPECT_EQ(0x8006u, m_state.fvf);
    // Plain formats leave the cache empty.
    EXPECT_EQ(nullptr, m_context.vertexDeclarations);

    const uint32_t frame = 0x8006 | DXFVF_TANGENT_FRAME | 0x100;
    const uint32_t tangents = DXFVF_XYZ | DXFVF_TANGENT | DXFVF_BITANGENT;
    IDxFvfSelect(&m_context, frame);
    IDxVertexDeclaration* const first = m_state.declaration;
    // Needed for the comparisons below: with a null here they could pass without any declaration
    // having been set.
    ASSERT_NE(nullptr, first);
    IDxFvfSelect(&m_context, tangents);
    ASSERT_NE(nullptr, m_state.declaration);
    EXPECT_NE(first, m_state.declaration);
    // A plain format in between, so that returning to the frame format has to set its declaration
    // anew.
    IDxFvfSelect(&m_context, DXFVF_XYZ);
    IDxFvfSelect(&m_context, frame);
    EXPECT_EQ(first, m_state.declaration) << "made once, set again";
    // Three selections of two formats made two declarations; the repeated one came from the cache.
    EXPECT_EQ(2u, m_state.declarations.size());

    // A refused declaration selects nothing and is asked for again next time.
    m_state.failDeclarations = true;
    IDxFvfSelect(&m_context, DXFVF_XYZ | DXFVF_TANGENT);
    EXPECT_EQ(first, m_state.declaration);
    m_state.failDeclarations = false;
    // Had the refusal been cached, this would not create the third declaration.
    IDxFvfSelect(&m_context, DXFVF_XYZ | DXFVF_TANGENT);
    EXPECT_NE(first, m_state.declaration);
    EXPECT_EQ(3u, m_state.declarations.size());
    EXPECT_EQ(3, m_state.liveDeclarations);

    IDxFvfDestroyDeclarations(&m_context);
    EXPECT_EQ(0, m_state.liveDeclarations);
    EXPECT_EQ(nullptr, m_context.vertexDeclarations);
    IDxFvfDestroyDeclarations(&m_context); // none left: nothing to do
}

// The packed frame already supplies a normal, tangent and binormal, so a separate normal would
// describe the same usage twice. The death test runs the call in a child process, leaving this
// fixture's cache empty.
TEST_F(DxFvfDeclarations, AFrameWithDirectionsBesideItIsAnAssertion) {
    EXPECT_DEATH(IDxFvfSelect(&m_context, DXFVF_XYZ | DXFVF_TANGENT_FRAME | DXFVF_NORMAL),
                 "DXFVF_TANGENT_FRAME");
}

// The declarations go with the device; a reset keeps them.
TEST_F(DxDriver, DeclarationsAreReleasedWithTheDevice) {
    DxContext* const context = CreateWindowed(640, 480);
    ASSERT_TRUE(context && context->device);
    // The packed frame needs a declaration, so one is now live; it must survive the reset and go
    // with the destroy command, with no explicit call to empty the cache.
    IDxFvfSelect(context, DXFVF_XYZ | DXFVF_TANGENT_FRAME);
    EXPECT_EQ(1, m_state.liveDeclarations);
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_RESET_DEVICE)));
    EXPECT_EQ(1, m_state.liveDeclarations);
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE)));
    EXPECT_EQ(0, m_state.liveDeclarations);
}

} // namespace
