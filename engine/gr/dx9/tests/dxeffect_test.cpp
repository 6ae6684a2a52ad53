// Precompiled material effects in the driver: the check and decoding of a
// material's "DX9S" chunk, and the choice of the technique to draw with.

#include "engine/gr/dx9/dxeffectint.h"
#include "engine/gr/dx9/dxvsgenint.h"

#include "tests/support/testeffect.h"
#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds material effects in memory with the TestEffect helpers, reads them back with
// IDxEffectRead and compares the result, the return value and the log. FullEffect gives the common
// source: one test checks each decoded part, and another breaks one field at a time using the byte
// positions in TestEffectLayout. The DxEffect that a read fills points into the chunk's bytes, so
// those bytes must live as long as the view is used. The last tests pass such a view to
// IDxEffectChooseTechnique with device versions and a quality level.
constexpr uint32_t MATERIAL_ID = 7;
// The 7 in this text and the next is MATERIAL_ID written out, so the three must change together.
// Tests count whole log lines against these strings.
const char INVALID_DATA[] = "Invalid shader data for 7.";
const char INVALID_NAME[] = "Invalid shader technique name for 7.";

// Render states 15, 19, 20, 24, 25 and 27 (alpha test, blend factors,
// alpha reference and function, alpha blending) and 32 + 2.
const std::vector<uint32_t> RENDER_BLOCK = {0x0B188000, 0x4, 1, 5, 6, 0x80, 7, 1, 9};
// Sampler states 1, 2, 5, 6, 7 and 10, as the built-in materials use them.
const std::vector<uint32_t> SAMPLER_BLOCK = {0x4E6, 3, 3, 2, 2, 1, 8};

// Two techniques over three shaders and two samplers, every part of the
// format used once.
TestEffect FullEffect() {
    TestEffect effect;
    // The first sampler's block is one mask word followed by a value for each set bit: 0x4E6 has
    // six bits set, so the block takes 7 words. The second sampler has no block at all, which is
    // valid and must read back as 0 words.
    effect.samplers = {{4, SAMPLER_BLOCK}, {2, {}}};

    TestEffectShader pixel20;
    pixel20.tokens = {TestEffectPsVersion(2, 0), 0x1F000000, 0x0000FFFF, TEST_EFFECT_END_TOKEN};
    // Each entry is first register, register count and name. Two constants here and one in the
    // next shader make the reader place several runs in the effect's single constant array.
    pixel20.constants = {{3, 1, "grHazeColor"}, {4, 2, "waterPattern"}};
    TestEffectShader vertex11;
    vertex11.tokens = {TestEffectVsVersion(1, 1), 0x00000001, TEST_EFFECT_END_TOKEN};
    vertex11.constants = {{0, 4, "grWorldViewProj"}};
    effect.shaders = {pixel20, vertex11, TestEffectMinimalShader(TestEffectPsVersion(1, 1))};

    TestEffectPass first;
    // Two mask words come first, for states 0 to 31 and from 32 up, then one value per set bit.
    // 0x0B188000 sets six bits and 0x4 sets one, state 34, so the block is 2 + 6 + 1 = 9 words
    // long.
    first.renderBlock = RENDER_BLOCK;
    // Indices into the effect's sampler list, deliberately not in ascending order: a reader that
    // stored positions instead of the stored words would give 0, 1 and be noticed.
    first.samplers = {1, 0};
    first.pixelShader = 0;
    first.vertexShader = 1;
    first.texCoords = {0x100, 0x3};
    // One slot holds a transform and the other none, so both outcomes are covered. The slots run
    // parallel to texCoords and share its count.
    first.texTransforms = {0x102, TEST_EFFECT_NONE};
    first.stateBits = 0x40;
    first.flags = 0x81;
    TestEffectPass second;
    second.pixelShader = 2;
    second.vertexShader = 9; // not below the shader count: none
    second.flags = 0x200;
    // The values after the name are the pixel and vertex shader versions the technique needs, with
    // 0 for no need. The second pass appears in both techniques, so the file holds it twice and
    // the reader must deliver three passes in all.
    effect.techniques = {{"high", 0x0200, 0x0101, {first, second}}, {"low", 0x0101, 0, {second}}};
    return effect;
}

bool Read(const std::vector<uint8_t>& bytes, DxEffect* effect) {
    // The view keeps pointers into bytes, so the vector must neither be resized nor destroyed
    // while effect is still inspected. Callers that pass a temporary may look only at the returned
    // bool.
    return IDxEffectRead(bytes.data(), (uint32_t)bytes.size(), MATERIAL_ID, effect);
}

// Points the self-relative offset at fieldPos to target.
void PointAt(std::vector<uint8_t>* bytes, size_t fieldPos, size_t target) {
    // Offsets in the format count from the field that holds them, not from the chunk's start. A
    // field at 12 that should lead to byte 32 therefore stores 20.
    TestEffectSetWord(bytes, fieldPos, (uint32_t)(target - fieldPos));
}

bool Inside(const std::vector<uint8_t>& bytes, const void* p) {
    // The range is half open: a pointer just past the last byte counts as outside.
    return (const uint8_t*)p >= bytes.data() && (const uint8_t*)p < bytes.data() + bytes.size();
}

TEST(DxEffect, ReadsEveryPart) {
    TestEffectLayout layout;
    const std::vector<uint8_t> bytes = TestEffectBuildChunk(FullEffect(), &layout);
    CTestLogCapture log;
    DxEffect effect;
    // Stops the test on failure, because the indexed accesses below need filled arrays.
    ASSERT_TRUE(Read(bytes, &effect));
    EXPECT_EQ(log.Text(), "");

    ASSERT_EQ(effect.samplers.Count(), 2u);
    EXPECT_EQ(effect.samplers[0].stage, 4u);
    // The length is asserted before a vector is built from the raw pointer, since a shorter block
    // would otherwise be read past its end.
    ASSERT_EQ(effect.samplers[0].blockWords, 7u);
    EXPECT_EQ(std::vector<uint32_t>(effect.samplers[0].block, effect.samplers[0].block + 7), SAMPLER_BLOCK);
    EXPECT_EQ(effect.samplers[1].stage, 2u);
    EXPECT_EQ(effect.samplers[1].blockWords, 0u);

    ASSERT_EQ(effect.shaders.Count(), 3u);
    const DxEffectShader& pixel = effect.shaders[0];
    EXPECT_TRUE(pixel.isPixelShader);
    EXPECT_EQ(pixel.version, TestEffectPsVersion(2, 0));
    EXPECT_EQ(pixel.record, bytes.data() + layout.shaders[0]);
    // The record spans the whole shader chunk, header included. Shader chunks lie back to back in
    // the built file, so the distance to the next one is the expected size.
    EXPECT_EQ(pixel.recordBytes, layout.shaders[1] - layout.shaders[0]);
    ASSERT_EQ(pixel.tokenCount, 4u);
    EXPECT_EQ(pixel.tokens, bytes.data() + layout.shaderTokens[0]);
    // The token stream is held as a byte pointer into the chunk, so single tokens are fetched
    // through the accessor rather than by indexing the pointer.
    EXPECT_EQ(IDxEffectShaderGetToken(pixel, 1), 0x1F000000u);
    EXPECT_EQ(IDxEffectShaderGetToken(pixel, 3), TEST_EFFECT_END_TOKEN);
    EXPECT_FALSE(effect.shaders[1].isPixelShader);
    EXPECT_TRUE(effect.shaders[2].isPixelShader);
    EXPECT_EQ(effect.shaders[2].constantCount, 0u);

    ASSERT_EQ(effect.constants.Count(), 3u);
    // The expected constants, addressed by shader and by position within that shader.
    const struct {
        uint32_t shader, index, reg, count;
        const char* name;
    } constants[] = {
        {0, 0, 3, 1, "grHazeColor"}, {0, 1, 4, 2, "waterPattern"}, {1, 0, 0, 4, "grWorldViewProj"}};
    for (const auto& c : constants) {
        const DxEffectShader& shader = effect.shaders[c.shader];
        ASSERT_LT(c.index, shader.constantCount);
        // All shaders share one constant array, and each marks its own run with firstConstant and
        // constantCount. The index in the table counts from the start of that run, not from the
        // start of the array.
        const DxEffectConstant& constant = effect.constants[shader.firstConstant + c.index];
        EXPECT_EQ(constant.reg, c.reg);
        EXPECT_EQ(constant.count, c.count);
        EXPECT_STREQ(constant.name, c.name);
        EXPECT_TRUE(Inside(bytes, constant.name));
    }

    ASSERT_EQ(effect.techniques.Count(), 2u);
    EXPECT_STREQ(effect.techniques[0].name, "high");
    EXPECT_EQ(effect.techniques[0].psVersion, 0x0200);
    EXPECT_EQ(effect.techniques[0].vsVersion, 0x0101);
    EXPECT_EQ(effect.techniques[0].firstPass, 0u);
    EXPECT_EQ(effect.techniques[0].passCount, 2u);
    EXPECT_STREQ(effect.techniques[1].name, "low");
    // Passes are stored flat, technique after technique: "high" owns entries 0 and 1, so "low"
    // begins at 2.
    EXPECT_EQ(effect.techniques[1].firstPass, 2u);
    EXPECT_EQ(effect.techniques[1].passCount, 1u);

    ASSERT_EQ(effect.passes.Count(), 3u);
    const DxEffectPass& first = effect.passes[0];
    ASSERT_EQ(first.renderWords, RENDER_BLOCK.size());
    EXPECT_EQ(std::vector<uint32_t>(first.renderBlock, first.renderBlock + first.renderWords), RENDER_BLOCK);
    ASSERT_EQ(first.samplerCount, 2u);
    EXPECT_EQ(first.samplers[0], 1u);
    EXPECT_EQ(first.samplers[1], 0u);
    EXPECT_EQ(first.pixelShader, 0u);
    EXPECT_EQ(first.vertexShader, 1u);
    ASSERT_EQ(first.texCoordCount, 2u);
    EXPECT_EQ(first.texCoords[0], 0x100u);
    EXPECT_EQ(first.texCoords[1], 0x3u);
    EXPECT_EQ(first.texTransforms[0], 0x102u);
    EXPECT_EQ(first.texTransforms[1], DX_EFFECT_NONE);
    EXPECT_EQ(first.stateBits, 0x40u);
    EXPECT_EQ(first.flags, 0x81u);
    // Entries 1 and 2 are the same source pass, reached through different techniques, so both must
    // decode alike. They also show what a pass without state blocks, samplers or coordinates looks
    // like.
    for (uint32_t p : {1u, 2u}) {
        const DxEffectPass& second = effect.passes[p];
        EXPECT_EQ(second.renderWords, 0u);
        EXPECT_EQ(second.samplerCount, 0u);
        EXPECT_EQ(second.pixelShader, 2u);
        // The stored index was 9 with only three shaders, which the reader turns into the none
        // value. A pixel shader index out of range is treated differently: it refuses the effect.
        EXPECT_EQ(second.vertexShader, DX_EFFECT_NONE);
        EXPECT_EQ(second.texCoordCount, 0u);
        EXPECT_EQ(second.flags, 0x200u);
    }
}

TEST(DxEffect, NoDataIsRefusedQuietly) {
    CTestLogCapture log;
    DxEffect effect;
    // A null pointer with size 0 yields false without a log line, whereas data that is present but
    // invalid is reported.
    EXPECT_FALSE(IDxEffectRead(nullptr, 0, MATERIAL_ID, &effect));
    EXPECT_EQ(log.Text(), "");
}

TEST(DxEffect, SevenTextureTransformSlotsAreAcceptedEightAreNot) {
    // Both counts go through the same steps, so the number of slots is the only difference between
    // the accepted and the refused effect.
    for (uint32_t slots : {7u, 8u}) {
        TestEffect source = TestEffectWithTechniques({"high"});
        source.techniques[0].passes[0].texCoords.assign(slots, 0x100);
        source.techniques[0].passes[0].texTransforms.assign(slots, 0x101);
        const std::vector<uint8_t> bytes = TestEffectBuildChunk(source);
        CTestLogCapture log;
        DxEffect effect;
        EXPECT_EQ(Read(bytes, &effect), slots == 7) << slots;
        EXPECT_EQ(log.CountLines(INVALID_DATA), slots == 7 ? 0u : 1u) << slots;
        if (slots == 7) {
            ASSERT_EQ(effect.passes.Count(), 1u);
            EXPECT_EQ(effect.passes[0].texCoordCount, 7u);
            // Index 6 is the last of the seven slots, which shows that the whole list was taken
            // and not just its start.
            EXPECT_EQ(effect.passes[0].texTransforms[6], 0x101u);
        }
    }
}

// The vertex-shader generator has code for the known coordinate sources
// only, and ends the program on any other: a word of a material file that
// names none refuses the effect when it is read, long before a draw.
TEST(DxEffect, CoordinateWordsWithoutCodeAreRefused) {
    const struct {
        uint32_t word;
        bool read;
    } cases[] = {{0x3, true},  {0x0D, true}, {DX_TEXGEN_NONE, true},
                 {0xE, false}, {0xF, false}, {0x1002F, false}};
    for (const auto& c : cases) {
        TestEffect source = TestEffectWithTechniques({"high"});
        // The word under test sits in the second slot behind a valid 0x100, so checking only the
        // first slot would not be enough to pass.
        source.techniques[0].passes[0].texCoords = {0x100, c.word};
        source.techniques[0].passes[0].texTransforms = {0x101, 0x101};
        CTestLogCapture log;
        DxEffect effect;
        // The chunk is a temporary that dies at the end of this statement. Only the result is used
        // afterwards; effect must not be looked into.
        EXPECT_EQ(Read(TestEffectBuildChunk(source), &effect), c.read) << std::hex << c.word;
        EXPECT_EQ(log.CountLines(INVALID_DATA), c.read ? 0u : 1u) << std::hex << c.word;
    }
}

// Each case breaks one field of the full effect; every one refuses the whole
// effect with one log line and leaves nothing in the view.
TEST(DxEffect, BrokenDataIsRefused) {
    using Bytes = std::vector<uint8_t>;
    using Mutate = std::function<void(Bytes*, const TestEffectLayout&)>;
    // Reads the size when called, not once up front, so a case that first grows the vector gets
    // the new end.
    const auto end = [](Bytes* b) { return b->size(); };
    // Start of the first technique's first pass. From there, +8 and +12 hold the render block's
    // word count and offset, +16 and +20 the sampler count and offset, +24 and +28 the shader
    // indices, +32 the slot count, +36 and +40 the coordinate and transform offsets. The render
    // block itself starts at +52, and its 9 words put the sampler indices at 52 + 4 * 9 = 88.
    const auto pass = [](const TestEffectLayout& l) { return l.passes[0][0]; };
    // The literal positions follow the chunk's start: tag at 0, payload size at 4, then counts at
    // 8 and 24 for samplers and techniques, with list offsets at 12, 20 and 28 for samplers,
    // shaders and techniques. Positions just before a record reach the offset list ahead of it:
    // with two samplers, samplers[0] - 8 is the offset of the first. Several targets leave part of
    // an item inside, such as end - 4 for a list of two words. Any change to the builder's order
    // of parts must be carried into these numbers.
    const struct {
        const char* title;
        Mutate mutate;
    } cases[] = {
        {"not a DX9S chunk", [](Bytes* b, const TestEffectLayout&) { TestEffectSetWord(b, 0, 0x544D5247); }},
        {"payload shorter than its six words",
         [](Bytes* b, const TestEffectLayout&) {
             // The payload needs 6 * 4 = 24 bytes behind the 8-byte header. Cutting to 31 bytes
             // and declaring 23 keeps size and data in agreement, so the short payload itself is
             // what gets refused.
             b->resize(31);
             TestEffectSetWord(b, 4, 23);
         }},
        {"sampler list at the chunk's end",
         [&](Bytes* b, const TestEffectLayout&) { PointAt(b, 12, end(b)); }},
        {"sampler list before the chunk",
         [](Bytes* b, const TestEffectLayout&) { TestEffectSetWord(b, 12, (uint32_t)-13); }},
        {"sampler list running past the end",
         [&](Bytes* b, const TestEffectLayout&) { PointAt(b, 12, end(b) - 4); }},
        {"more samplers than allowed",
         [](Bytes* b, const TestEffectLayout&) { TestEffectSetWord(b, 8, DX_EFFECT_MAX_SAMPLERS + 1); }},
        {"sampler record past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.samplers[0] - 8, end(b) - 8); }},
        {"sampler block past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.samplers[0] + 8, end(b)); }},
        {"sampler block shorter than its mask",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.samplers[0] + 4, 6); }},
        {"sampler block naming a state without a default",
         [](Bytes* b, const TestEffectLayout& l) {
             // Address W (3) in place of maximum anisotropy (10).
             const size_t field = l.samplers[0] + 8;
             // The field's own value is added to its position to find the block. 0xEE has six bits
             // set just like 0x4E6, so the block still has its proper 7 words and only the choice
             // of states is wrong.
             TestEffectSetWord(b, field + TestEffectGetWord(*b, field), 0xEE);
         }},
        {"shader list past the end", [&](Bytes* b, const TestEffectLayout&) { PointAt(b, 20, end(b)); }},
        {"shader chunk of another kind",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.shaders[1], 0x48434554); }},
        {"shader chunk running past the effect",
         [&](Bytes* b, const TestEffectLayout& l) {
             // The size field does not count the 8 header bytes. Remaining bytes minus 7 is thus
             // one more than fits, the smallest possible overrun.
             TestEffectSetWord(b, l.shaders[2] + 4, (uint32_t)(end(b) - l.shaders[2] - 7));
         }},
        {"shader chunk too short for its header",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.shaders[2] + 4, 19); }},
        {"token stream outside its shader chunk",
         [](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.shaders[0] + 12, l.shaderTokens[1]); }},
        {"token count past the shader chunk",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.shaders[0] + 8, 1000); }},
        {"token count of one",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.shaders[2] + 8, 1); }},
        {"stream without end token",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.shaderTokens[0] + 12, 0x1234); }},
        {"version token of no shader kind",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.shaderTokens[0], 0xFFFD0200); }},
        {"descriptors past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.shaders[0] + 20, end(b)); }},
        {"name offsets past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.shaders[0] + 24, end(b)); }},
        {"name past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.shaderNames[0] - 8, end(b)); }},
        {"name outside its shader chunk",
         [](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.shaderNames[0] - 4, l.techniques[0] + 28); }},
        {"name unterminated inside its shader chunk",
         [](Bytes* b, const TestEffectLayout& l) { (*b)[l.shaders[1] - 1] = 'x'; }},
        {"register count of 0",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.shaderTokens[0] + 16, 0xFFFF); }},
        {"more constants than allowed",
         [](Bytes* b, const TestEffectLayout& l) {
             // The constant count is at +16 of the shader chunk, between the token offset at +12
             // and the descriptor offset at +20.
             TestEffectSetWord(b, l.shaders[0] + 16, DX_EFFECT_MAX_CONSTANTS + 1);
         }},
        {"technique list past the end", [&](Bytes* b, const TestEffectLayout&) { PointAt(b, 28, end(b)); }},
        {"more techniques than allowed",
         [](Bytes* b, const TestEffectLayout&) { TestEffectSetWord(b, 24, DX_EFFECT_MAX_TECHNIQUES + 1); }},
        {"technique chunk of another kind",
         [](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, l.techniques[1], 0x53534150); }},
        {"technique name past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.techniques[1] + 8, end(b)); }},
        {"technique name unterminated at the end",
         [&](Bytes* b, const TestEffectLayout& l) {
             // Remembers where the new name starts before the insertion moves the end.
             const size_t name = end(b);
             b->insert(b->end(), {'l', 'o', 'w'});
             // Grows the declared size with the data. Otherwise the added bytes would lie outside
             // the chunk and the case would test a name past the end instead of one without a
             // terminator.
             TestEffectSetWord(b, 4, (uint32_t)(end(b) - 8));
             // Done after the insertion, with the position saved earlier; the name now runs
             // exactly to the chunk's last byte without a zero.
             PointAt(b, l.techniques[1] + 8, name);
         }},
        {"pass list past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.techniques[1] + 20, end(b)); }},
        {"more passes than allowed",
         [](Bytes* b, const TestEffectLayout& l) {
             TestEffectSetWord(b, l.techniques[0] + 16, DX_EFFECT_MAX_PASSES + 1);
         }},
        {"pass chunk of another kind",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l), 0x44414853); }},
        {"pass chunk past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, l.passes[1][0] - 4, end(b) - 48); }},
        {"render block past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, pass(l) + 12, end(b)); }},
        {"render block shorter than its masks",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l) + 8, 8); }},
        {"render block naming a state without a default",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l) + 52, 0x0B180080); }},
        {"render block naming a state above 32 without a default",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l) + 56, 0x1); }},
        {"sampler indices past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, pass(l) + 20, end(b)); }},
        {"more samplers in a pass than the device caches",
         [&](Bytes* b, const TestEffectLayout& l) {
             // Sampler indices in a pass are limited by the device's stage count, a separate bound
             // from the number of samplers in the effect.
             TestEffectSetWord(b, pass(l) + 16, SHADER_MAX_STAGES + 1);
         }},
        {"sampler index out of range",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l) + 52 + 4 * 9, 2); }},
        {"pixel shader index out of range",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l) + 24, 3); }},
        {"pixel shader index naming a vertex shader",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l) + 24, 1); }},
        {"vertex shader index naming a pixel shader",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l) + 28, 2); }},
        {"eight texture-transform slots",
         [&](Bytes* b, const TestEffectLayout& l) { TestEffectSetWord(b, pass(l) + 32, 8); }},
        {"texture-coordinate words past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, pass(l) + 36, end(b)); }},
        {"texture transforms running past the end",
         [&](Bytes* b, const TestEffectLayout& l) { PointAt(b, pass(l) + 40, end(b) - 4); }},
    };
    TestEffectLayout layout;
    // Built once; layout describes these bytes, so each case has to start from an unchanged copy
    // for its positions to hold.
    const Bytes good = TestEffectBuildChunk(FullEffect(), &layout);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Bytes bytes = good;
        c.mutate(&bytes, layout);
        // Guards the table itself: a mutation that writes the value already there would leave a
        // valid effect and prove nothing about its field.
        ASSERT_NE(bytes, good);
        CTestLogCapture log;
        DxEffect effect;
        EXPECT_FALSE(Read(bytes, &effect));
        // Compares the whole list of lines, so a second message for the same defect fails as well
        // as none.
        EXPECT_EQ(log.TakeTexts(), std::vector<std::string>{INVALID_DATA});
        // The counts are added up, so a sum of 0 shows at once that no part read before the defect
        // was left behind.
        EXPECT_EQ(effect.samplers.Count() + effect.shaders.Count() + effect.constants.Count() +
                      effect.techniques.Count() + effect.passes.Count(),
                  0u);
    }
}

// The limits on counts and names are inclusive: an effect at every limit is
// read, one past a limit is not.
TEST(DxEffect, LimitsAreInclusive) {
    // extra picks which single limit is passed by one: 0 none, 1 samplers, 2 shaders, 3 constants,
    // 4 passes of a technique, 5 techniques. nameBytes is the size of the long names including the
    // terminator, hence the strings of nameBytes - 1 characters.
    const auto atLimits = [](uint32_t extra, size_t nameBytes) {
        TestEffect source;
        source.samplers.resize(DX_EFFECT_MAX_SAMPLERS);
        source.shaders.assign(DX_EFFECT_MAX_SHADERS, TestEffectMinimalShader(TestEffectPsVersion(1, 1)));
        // All constants go to the first shader, so its own count and the effect's total reach the
        // limit together.
        for (uint32_t k = 0; k < DX_EFFECT_MAX_CONSTANTS; ++k)
            source.shaders[0].constants.push_back({k, 1, std::string(nameBytes - 1, 'c')});
        TestEffectTechnique technique{std::string(nameBytes - 1, 'h'), 0x0101, 0, {}};
        // Gives the technique default passes up to the limit before it is copied, so every
        // technique in the list is full.
        technique.passes.resize(DX_EFFECT_MAX_PASSES);
        source.techniques.assign(DX_EFFECT_MAX_TECHNIQUES, technique);
        // One more of one kind.
        if (extra == 1)
            source.samplers.emplace_back();
        if (extra == 2)
            source.shaders.push_back(TestEffectMinimalShader(TestEffectPsVersion(1, 1)));
        if (extra == 3)
            source.shaders[0].constants.push_back({0, 1, "grTime"});
        if (extra == 4)
            source.techniques.back().passes.emplace_back();
        if (extra == 5)
            source.techniques.push_back(technique);
        return TestEffectBuildChunk(source);
    };
    const std::vector<uint8_t> limits = atLimits(0, DX_EFFECT_MAX_NAME_BYTES);
    DxEffect effect;
    ASSERT_TRUE(Read(limits, &effect));
    EXPECT_EQ(effect.samplers.Count(), DX_EFFECT_MAX_SAMPLERS);
    EXPECT_EQ(effect.shaders.Count(), DX_EFFECT_MAX_SHADERS);
    EXPECT_EQ(effect.constants.Count(), DX_EFFECT_MAX_CONSTANTS);
    EXPECT_EQ(effect.techniques.Count(), DX_EFFECT_MAX_TECHNIQUES);
    // The pass limit holds per technique, so the flat array can grow to the product of both
    // limits.
    EXPECT_EQ(effect.passes.Count(), DX_EFFECT_MAX_TECHNIQUES * DX_EFFECT_MAX_PASSES);
    EXPECT_EQ(strlen(effect.constants[0].name), DX_EFFECT_MAX_NAME_BYTES - 1);
    // Short names of 8 bytes keep the name limit out of these cases, leaving the extra item as the
    // only cause of refusal.
    for (uint32_t extra = 1; extra <= 5; ++extra)
        EXPECT_FALSE(Read(atLimits(extra, 8), &effect)) << extra;
    // The reverse case: all counts are at their limits and the names are one byte too long.
    EXPECT_FALSE(Read(atLimits(0, DX_EFFECT_MAX_NAME_BYTES + 1), &effect));
}

// The sampler and technique lists must lie inside the chunk even when they
// are empty; the shader list only when there are shaders.
TEST(DxEffect, EmptyListsAreLocatedWhereRequired) {
    const std::vector<uint8_t> empty = TestEffectBuildChunk(TestEffect());
    DxEffect effect;
    ASSERT_TRUE(Read(empty, &effect));
    // The payload is the chunk without its 8-byte tag and size.
    EXPECT_EQ(TestEffectBuildPayload(TestEffect()), std::vector<uint8_t>(empty.begin() + 8, empty.end()));
    // The fields are the offsets of the sampler, shader and technique lists. Each is pointed at
    // the first byte past the chunk, where an empty list would need no bytes, yet two of the three
    // are refused.
    const struct {
        size_t field;
        bool valid;
    } cases[] = {{12, false}, {20, true}, {28, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = empty;
        PointAt(&bytes, c.field, bytes.size());
        CTestLogCapture log;
        EXPECT_EQ(Read(bytes, &effect), c.valid) << c.field;
        EXPECT_EQ(log.CountLines(INVALID_DATA), c.valid ? 0u : 1u) << c.field;
    }
}

// The chunk ends at its declared size or at the readable bytes, whichever
// comes first.
TEST(DxEffect, ReadingStopsAtTheChunkOrTheFileEnd) {
    std::vector<uint8_t> bytes = TestEffectBuildChunk(FullEffect());
    const uint32_t size = (uint32_t)bytes.size();
    DxEffect effect;
    // The declared size is unchanged but one byte fewer is readable, so the last part no longer
    // fits.
    EXPECT_FALSE(IDxEffectRead(bytes.data(), size - 1, MATERIAL_ID, &effect));
    // Fewer than the 8 bytes of the chunk header.
    EXPECT_FALSE(IDxEffectRead(bytes.data(), 7, MATERIAL_ID, &effect));

    // Bytes beyond the declared size are not the chunk's: an offset to them
    // is refused although they are readable.
    bytes.insert(bytes.end(), 64, 0);
    // Trailing bytes alone do no harm, because the declared size still bounds the chunk.
    EXPECT_TRUE(IDxEffectRead(bytes.data(), (uint32_t)bytes.size(), MATERIAL_ID, &effect));
    PointAt(&bytes, 12, size);
    EXPECT_FALSE(IDxEffectRead(bytes.data(), (uint32_t)bytes.size(), MATERIAL_ID, &effect));
}

// Devices of pixel shaders 2.0 and vertex shaders 1.1 unless a case says
// otherwise.
TEST(DxEffect, TechniqueChoice) {
    const uint32_t PS20 = TestEffectPsVersion(2, 0), VS11 = TestEffectVsVersion(1, 1);
    // Names stand for levels: "high" 3, "medium" 2, "low" 1. The first runnable technique in file
    // order whose level is not above the requested one wins, so {"low", "medium", "high"} at level
    // 3 gives 0, not the better match at the end. Level 0 takes none, even though techniques are
    // there to fall back on.
    const struct {
        std::vector<std::string> names;
        uint32_t level;
        uint32_t expected;
    } cases[] = {
        {{"high", "medium", "low"}, 3, 0},
        {{"high", "medium", "low"}, 2, 1},
        {{"high", "medium", "low"}, 1, 2},
        {{"high", "medium", "low"}, 0, DX_EFFECT_NONE},
        {{"high", "medium", "low"}, 4, 0},
        {{"low", "medium", "high"}, 3, 0},
        {{"medium", "high"}, 3, 0},
        // No name qualifies: the last technique the device runs.
        {{"high", "medium"}, 1, 1},
        {{"high", "high"}, 2, 1},
        {{}, 3, DX_EFFECT_NONE},
    };
    for (const auto& c : cases) {
        // The view points into the chunk: it must outlive the choice.
        const std::vector<uint8_t> bytes = TestEffectBuildChunk(TestEffectWithTechniques(c.names));
        DxEffect effect;
        ASSERT_TRUE(Read(bytes, &effect));
        CTestLogCapture log;
        EXPECT_EQ(IDxEffectChooseTechnique(effect, PS20, VS11, c.level, MATERIAL_ID), c.expected)
            << c.names.size() << " techniques, level " << c.level;
        // Falling back to the last technique, or finding none, is a normal outcome and not logged.
        EXPECT_EQ(log.Text(), "");
    }
}

TEST(DxEffect, TechniquesBeyondTheDeviceAreSkipped) {
    TestEffect source = TestEffectWithTechniques({"high", "medium", "low"});
    // After these two lines "high" needs pixel shaders 2.0, "medium" vertex shaders 1.1 and "low"
    // neither. Techniques store the bare number, such as 0x0200, while the device's version is
    // passed as a version token.
    source.techniques[0].psVersion = 0x0200;
    source.techniques[1].vsVersion = 0x0101;
    std::vector<uint8_t> bytes = TestEffectBuildChunk(source);
    DxEffect effect;
    ASSERT_TRUE(Read(bytes, &effect));
    const uint32_t PS14 = TestEffectPsVersion(1, 4), PS20 = TestEffectPsVersion(2, 0);
    const uint32_t VS11 = TestEffectVsVersion(1, 1);
    EXPECT_EQ(IDxEffectChooseTechnique(effect, PS20, VS11, 3, MATERIAL_ID), 0u);
    EXPECT_EQ(IDxEffectChooseTechnique(effect, PS14, VS11, 3, MATERIAL_ID), 1u);
    // A vertex version of 0 stands for a device without vertex shaders. It rules out "medium" and,
    // with pixel shaders 1.4 ruling out "high", leaves "low".
    EXPECT_EQ(IDxEffectChooseTechnique(effect, PS14, 0, 3, MATERIAL_ID), 2u);
    EXPECT_EQ(IDxEffectChooseTechnique(effect, PS20, 0, 3, MATERIAL_ID), 0u);

    // None runs on the device: none is taken.
    source.techniques[2].psVersion = 0x0104;
    // The assignment replaces the bytes the old view pointed to, so effect has to be read again
    // before it is used.
    bytes = TestEffectBuildChunk(source);
    ASSERT_TRUE(Read(bytes, &effect));
    // Each technique now asks for more than the device has: 2.0 against 1.1, vertex shaders
    // against none, 1.4 against 1.1. The fallback takes only techniques the device runs, so
    // nothing is left.
    EXPECT_EQ(IDxEffectChooseTechnique(effect, TestEffectPsVersion(1, 1), 0, 3, MATERIAL_ID), DX_EFFECT_NONE);
}

TEST(DxEffect, UnknownTechniqueNameIsTakenAndLogged) {
    // An unknown name ends the walk at once, whatever the level. In the first case "high" is above
    // level 1 and is passed over, then the unknown name is taken although "low" follows. Names
    // match by exact case, so "Low" is unknown, and so is an empty name.
    const struct {
        std::vector<std::string> names;
        uint32_t level;
        uint32_t expected;
        bool logged;
    } cases[] = {
        {{"high", "xbox", "low"}, 1, 1, true},
        {{"Low", "low"}, 1, 0, true},
        {{"", "low"}, 1, 0, true},
        // A qualifying technique ahead of it ends the walk first.
        {{"medium", "other"}, 2, 0, false},
    };
    for (const auto& c : cases) {
        // The view points into the chunk: it must outlive the choice.
        const std::vector<uint8_t> bytes = TestEffectBuildChunk(TestEffectWithTechniques(c.names));
        DxEffect effect;
        ASSERT_TRUE(Read(bytes, &effect));
        CTestLogCapture log;
        EXPECT_EQ(IDxEffectChooseTechnique(effect, TestEffectPsVersion(2, 0), 0, c.level, MATERIAL_ID),
                  c.expected);
        // Checks the quiet case too: an unknown name that the walk never reaches is not reported.
        EXPECT_EQ(log.CountLines(INVALID_NAME), c.logged ? 1u : 0u);
    }
}

} // namespace
