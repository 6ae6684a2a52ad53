// Texture-stage planning: the split of layers into passes and stages, the
// caller's pass-by-pass protocol, argument-swapped regrouping, and a
// property check over random layer lists.

#include <gtest/gtest.h>

#include "engine/gr/grstage.h"
#include "engine/gr/grstageint.h"
#include "engine/gr/grtexop.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Marks the record that ends a pass, in the alpha column. IGrStageColorArgOp gives the same value
// for a layer with no colour argument, which the random test relies on.
constexpr uint32_t CLOSE = GR_TEXOPS;
constexpr uint32_t KEEP = GR_TEXOP_FIRST_EFFECT; // alpha unchanged
// What any 32-bit word of a record reads as after CallerRecord has filled its bytes with 0xCD. A
// word still holding it counts as left alone by the planner.
constexpr uint32_t CALLER_WORD = 0xCDCDCDCD;
// Stops BuildAll if the planner never reports a last pass. No list in these tests has more than 8
// layers.
constexpr uint32_t MAX_PASSES = 40;

// Words 1-4 of a record: what the planner decides.
struct Stage {
    // How the stage combines with what came before it. In the closing record it is the operation
    // that joins the whole pass to the frame.
    uint32_t colorOp;
    uint32_t alphaOp;
    uint32_t texFlags;
    // The material layer whose texture is sampled, or -1 for none. Closing records hold -1, and so
    // do stages that only apply a layer's colour argument; alphaOp tells the two apart.
    int32_t texLayer;
    // Lets EXPECT_EQ compare whole vectors of stages, so the number and order of stages are
    // checked along with their contents.
    bool operator==(const Stage&) const = default;
};

// gtest prints mismatched stages through this. Only the flags are in hex, and std::dec has to
// follow because std::hex stays set on the stream.
std::ostream& operator<<(std::ostream& out, const Stage& stage) {
    return out << "{" << stage.colorOp << ", " << stage.alphaOp << ", 0x" << std::hex << stage.texFlags
               << std::dec << ", " << stage.texLayer << "}";
}

struct Pass {
    std::vector<Stage> stages;
    bool lastPass;
};

// Fills bytes rather than naming fields, so fields the tests do not mention also start from the
// known pattern and can be compared with memcmp.
DdiStageDef CallerRecord() {
    DdiStageDef record;
    std::memset(&record, 0xCD, sizeof(record));
    return record;
}

// Asks for one pass the way the material code does: earlier passes' counts
// stay in passStates, this pass gets `limit` records of room. Checks that
// only the planner's words were written and only within the count returned.
Pass BuildPass(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags, uint32_t pass,
               std::vector<uint32_t>* passStates, uint32_t limit) {
    // Keeps the counts of the passes before this one and drops those of later passes. With {3} and
    // pass 1, the vector becomes {3, limit}.
    passStates->resize(pass + 1);
    (*passStates)[pass] = limit;
    // The planner gets the whole array through a writable pointer, but earlier counts are input
    // only: later calls read them again to find where each pass closed.
    const std::vector<uint32_t> earlier(passStates->begin(), passStates->begin() + pass);
    // One record more than the room offered. The spare keeps the caller's pattern at a fixed
    // index, as the reference for the records past the returned count.
    std::vector<DdiStageDef> records(limit + 1, CallerRecord());
    // Starts as true, so a pass that is not the last is seen as such only if the planner writes
    // false.
    bool lastPass = true;
    GrStageBuild((uint32_t)ops.size(), ops.data(), flags.data(), pass, passStates->data(), records.data(),
                 &lastPass);
    EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), passStates->begin())) << "earlier counts changed";
    // The slot that carried the limit in now holds the records used, closing record included: a
    // single load layer with room for 8 comes back as 2.
    const uint32_t count = (*passStates)[pass];
    EXPECT_LE(count, limit);
    Pass result{{}, lastPass};
    for (uint32_t i = 0; i < records.size(); ++i) {
        const DdiStageDef& record = records[i];
        if (i >= count) {
            EXPECT_EQ(0, std::memcmp(&record, &records[limit], sizeof(record)))
                << "record " << i << " written";
            continue;
        }
        EXPECT_EQ(CALLER_WORD, record.argFlags);
        EXPECT_EQ((int32_t)CALLER_WORD, record.texArray);
        EXPECT_EQ((int32_t)CALLER_WORD, record.texTransform);
        // Unlike the words checked around it, this one is expected to be overwritten by the
        // planner, with all bits set.
        EXPECT_EQ(0xFFFFFFFF, record.pixelProgram);
        EXPECT_EQ(CALLER_WORD, record.vertexProgram);
        result.stages.push_back({record.colorOp, record.alphaOp, record.texFlags, record.texLayer});
    }
    return result;
}

// Every pass until the planner reports the last, each with room for `limits[p]`
// records (the last limit repeats).
std::vector<Pass> BuildAll(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags,
                           const std::vector<uint32_t>& limits) {
    std::vector<Pass> passes;
    // Shared by all the calls, since the planner works out where a pass begins from the counts of
    // those before it. The passes therefore have to be asked for in order from 0.
    std::vector<uint32_t> passStates;
    for (uint32_t pass = 0; pass < MAX_PASSES; ++pass) {
        // With limits {3}, pass 2 takes index min(2, 0) = 0 and gets room for 3. An empty list
        // would wrap size() - 1, so there has to be at least one limit.
        const uint32_t limit = limits[std::min<size_t>(pass, limits.size() - 1)];
        passes.push_back(BuildPass(ops, flags, pass, &passStates, limit));
        if (passes.back().lastPass)
            return passes;
    }
    ADD_FAILURE() << "no last pass after " << MAX_PASSES << " passes";
    return passes;
}

// Rows read as colorOp, alphaOp, texFlags, texLayer. In this table a layer that opens a later pass
// is written as a load, colorOp 0, and its own operation moves to the closing record, where it
// acts on the frame.
TEST(GrStageTest, WorkedCases) {
    struct Case {
        const char* title;
        std::vector<uint32_t> ops, flags, limits;
        std::vector<std::vector<Stage>> passes;
    };
    // The closing record takes up room too. With ops {0, 4, 4} and a limit of 3, layers 0 and 1
    // and the closing record fill pass 0; layer 2 then loads in pass 1, which closes with 4.
    const Case cases[] = {
        {"one load layer", {0}, {0}, {8}, {{{0, KEEP, 0, 0}, {0, CLOSE, 0, -1}}}},
        {"a wireframe layer starts a pass and is carried to its closing record",
         {0, 3},
         {0, GR_TEXFLAG_WIREFRAME},
         {8},
         {{{0, KEEP, 0, 0}, {0, CLOSE, 0, -1}},
          {{0, KEEP, GR_TEXFLAG_WIREFRAME, 1}, {3, CLOSE, GR_TEXFLAG_WIREFRAME, -1}}}},
        {"a limit of 2 leaves one layer per pass, later passes add to the frame",
         {0, 3, 3},
         {0, 0, 0},
         {2},
         {{{0, KEEP, 0, 0}, {0, CLOSE, 0, -1}},
          {{0, KEEP, 0, 1}, {3, CLOSE, 0, -1}},
          {{0, KEEP, 0, 2}, {3, CLOSE, 0, -1}}}},
        {"layers of one commutative operation share a pass",
         {0, 4, 4},
         {0, 0, 0},
         {8},
         {{{0, KEEP, 0, 0}, {4, KEEP, 0, 1}, {4, KEEP, 0, 2}, {0, CLOSE, 0, -1}}}},
        {"a split inside a group closes with the group's operation",
         {0, 4, 4},
         {0, 0, 0},
         {3},
         {{{0, KEEP, 0, 0}, {4, KEEP, 0, 1}, {0, CLOSE, 0, -1}}, {{0, 0, 0, 2}, {4, CLOSE, 0, -1}}}},
        {"a split at a group boundary closes with the next group's operation",
         {0, 4, 5},
         {0, 0, 0},
         {3},
         {{{0, KEEP, 0, 0}, {4, KEEP, 0, 1}, {0, CLOSE, 0, -1}}, {{0, 0, 0, 2}, {5, CLOSE, 0, -1}}}},
        {"flag 0x80000 is carried to the later stages and the closing record",
         {0, 13, 13},
         {0, GR_TEXFLAG_CARRIED, 0},
         {8},
         {{{0, KEEP, 0, 0},
           {13, KEEP, GR_TEXFLAG_CARRIED, 1},
           {13, KEEP, GR_TEXFLAG_CARRIED, 2},
           {0, CLOSE, GR_TEXFLAG_CARRIED, -1}}}},
        {"an opening effect closes the pass with it after one layer",
         {16, 13},
         {0, 0},
         {8},
         {{{0, 0, 0, 0}, {16, CLOSE, 0, -1}}, {{0, 16, 0, 1}, {13, CLOSE, 0, -1}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const std::vector<Pass> passes = BuildAll(test.ops, test.flags, test.limits);
        // Has to be an ASSERT: the loop below indexes test.passes by the number of passes built,
        // and would run off its end if the planner made more than expected.
        ASSERT_EQ(test.passes.size(), passes.size());
        for (size_t p = 0; p < passes.size(); ++p) {
            EXPECT_EQ(test.passes[p], passes[p].stages) << "pass " << p;
            EXPECT_EQ(p + 1 == passes.size(), passes[p].lastPass) << "pass " << p;
        }
    }
}

// Calls the grouping step directly, without limits or records, so a wrong split can be told from
// wrong stage output.
TEST(GrStageTest, GroupsGatherCommutativeLayers) {
    struct Case {
        const char* title;
        std::vector<uint32_t> ops, flags;
        // Layers in the group, counted from its first; the layer that ended it is not included.
        uint32_t length;
        // Tells why the group stopped. {0, 4, 5} and the wireframe row both have length 2, but
        // only the wireframe layer demands a new pass; an operation that does not fit leaves this
        // false.
        bool endedAtNewPass;
    };
    const Case cases[] = {
        {"{0, 4, 4} share one group", {0, 4, 4}, {0, 0, 0}, 3, false},
        {"{0, 4, 5} end before the third layer", {0, 4, 5}, {0, 0, 0}, 2, false},
        {"the second layer joins a load without a check", {0, 5, 5}, {0, 0, 0}, 2, false},
        {"without a load only 3 and 13 continue a group", {4, 4}, {0, 0}, 1, false},
        {"{3, 3, 3} share one group", {3, 3, 3}, {0, 0, 0}, 3, false},
        {"a wireframe layer starts a group", {0, 3, 3}, {0, 0, GR_TEXFLAG_WIREFRAME}, 2, true},
        {"one moved argument per group",
         {0, 5, 5},
         {0, GR_TEXFLAG_MODULATE_ARG, GR_TEXFLAG_MODULATE_ARG},
         2,
         false},
        {"an argument is not moved over an operation without a twin",
         {0, 15},
         {0, GR_TEXFLAG_ADD_ARG},
         1,
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        GrStageGroup group;
        // The count and both arrays begin at the group's first possible layer, and the argument
        // after them is that layer's number in the material, here 0.
        IGrStageFindGroup((uint32_t)test.ops.size(), test.ops.data(), test.flags.data(), 0, &group);
        EXPECT_EQ(test.length, group.length);
        EXPECT_EQ(test.endedAtNewPass, group.endedAtNewPass);
    }

    // Bits are material layer numbers, whatever layer the group starts at.
    const uint32_t ops[] = {0, 3, 13, 13};
    const uint32_t flags[] = {0, 0, 0, GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR};
    GrStageGroup group;
    IGrStageFindGroup(2, ops + 2, flags + 2, 2, &group);
    EXPECT_EQ(2u, group.length);
    // Layers 2 and 3 give (1 << 2) | (1 << 3) = 0xC. Counted from the start of the group they
    // would give 0x3.
    EXPECT_EQ(0xCu, group.bits.texture);
    // Only layer 3 has an argument flag, hence 1 << 3 = 0x8.
    EXPECT_EQ(0x8u, group.bits.colorArg);
    EXPECT_EQ(0x8u, group.bits.nonCommutativeColor); // add does not commute with multiply
}

// A layer with a colour argument can move to the front of a pass, where its texture is loaded
// together with the argument. The load layer it displaces then follows with the swapped-argument
// twin of the moved layer's operation, so the result stays the same.
TEST(GrStageTest, ArgumentLayersAreLoadedFirst) {
    constexpr uint32_t MODULATE_DIFFUSE = GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
    constexpr uint32_t ADD_DIFFUSE = GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_ARG_DIFFUSE_COLOR;
    struct Case {
        const char* title;
        std::vector<uint32_t> ops, flags, limits;
        std::vector<std::vector<Stage>> passes;
    };
    // Moved layers open with their argument's operation: 13 for GR_TEXFLAG_MODULATE_ARG, 3 for
    // GR_TEXFLAG_ADD_ARG, 14 for GR_TEXFLAG_MODULATE_2X_ARG and 7 for GR_TEXFLAG_DXTL. The twins
    // used are 19 for 5, 22 for 7 and 10 for 9, while 3 and 13 are their own. A row with texLayer
    // -1 and KEEP applies only the argument of the layer whose flags it carries.
    const Case cases[] = {
        {"the moved layer's twin applies the displaced load layer",
         {0, 5},
         {0, MODULATE_DIFFUSE},
         {8},
         {{{13, 13, MODULATE_DIFFUSE, 1}, {19, KEEP, 0, 0}, {0, CLOSE, 0, -1}}}},
        {"an operation that is its own twin",
         {0, 13},
         {0, MODULATE_DIFFUSE},
         {8},
         {{{13, KEEP, MODULATE_DIFFUSE, 1}, {13, KEEP, 0, 0}, {0, CLOSE, 0, -1}}}},
        {"blending by the texture's alpha keeps the argument's alpha",
         {0, 7},
         {0, ADD_DIFFUSE},
         {8},
         {{{3, 3, ADD_DIFFUSE, 1}, {22, KEEP, 0, 0}, {0, CLOSE, 0, -1}}}},
        {"a shared argument is applied after the textures",
         {0, 13, 13},
         {0, 0, MODULATE_DIFFUSE},
         {8},
         {{{13, KEEP, MODULATE_DIFFUSE, 2}, {13, KEEP, 0, 0}, {13, KEEP, 0, 1}, {0, CLOSE, 0, -1}}}},
        {"a second argument gets a stage of its own",
         {0, 13, 13},
         {0, MODULATE_DIFFUSE, MODULATE_DIFFUSE},
         {8},
         {{{13, KEEP, MODULATE_DIFFUSE, 1},
           {13, KEEP, 0, 0},
           {13, KEEP, MODULATE_DIFFUSE, 2},
           {13, KEEP, MODULATE_DIFFUSE, -1},
           {0, CLOSE, 0, -1}}}},
        {"an argument left for a new pass joins the frame by its operation",
         {0, 13, 13},
         {0, MODULATE_DIFFUSE, MODULATE_DIFFUSE},
         {4},
         {{{13, KEEP, MODULATE_DIFFUSE, 1},
           {13, KEEP, 0, 0},
           {13, KEEP, MODULATE_DIFFUSE, 2},
           {0, CLOSE, 0, -1}},
          {{0, KEEP, MODULATE_DIFFUSE, -1}, {13, CLOSE, 0, -1}}}},
        {"a new pass loads a remaining argument layer with its texture",
         {0, 13, 13},
         {0, MODULATE_DIFFUSE, MODULATE_DIFFUSE},
         {3},
         {{{13, KEEP, MODULATE_DIFFUSE, 1}, {13, KEEP, 0, 0}, {0, CLOSE, 0, -1}},
          {{13, KEEP, MODULATE_DIFFUSE, 2}, {13, CLOSE, 0, -1}}}},
        {"an identity layer applies its argument without a texture",
         {0, 13},
         {0, GR_TEXFLAG_TEXTURE_IDENTITY | MODULATE_DIFFUSE},
         {8},
         {{{0, KEEP, 0, 0},
           {13, KEEP, GR_TEXFLAG_TEXTURE_IDENTITY | MODULATE_DIFFUSE, -1},
           {0, CLOSE, 0, -1}}}},
        {"a load layer placed in an earlier pass is not displaced again",
         {0, 3, 3, 3},
         {0, ADD_DIFFUSE, ADD_DIFFUSE, 0},
         {3},
         {{{3, KEEP, ADD_DIFFUSE, 1}, {3, KEEP, 0, 0}, {0, CLOSE, 0, -1}},
          {{3, KEEP, ADD_DIFFUSE, 2}, {3, KEEP, 0, 3}, {3, CLOSE, 0, -1}}}},
        {"an argument whose texture went first follows a later pass's load",
         {0, 13, 13},
         {MODULATE_DIFFUSE, MODULATE_DIFFUSE, GR_TEXFLAG_DXTL},
         {3},
         {{{7, KEEP, GR_TEXFLAG_DXTL, 2}, {13, KEEP, MODULATE_DIFFUSE, 0}, {0, CLOSE, 0, -1}},
          {{13, KEEP, MODULATE_DIFFUSE, 1}, {13, KEEP, MODULATE_DIFFUSE, -1}, {13, CLOSE, 0, -1}}}},
        {"a displaced identity load layer follows with the twin",
         {0, 9},
         {GR_TEXFLAG_TEXTURE_IDENTITY | MODULATE_DIFFUSE, GR_TEXFLAG_MODULATE_2X_ARG},
         {8},
         {{{14, KEEP, GR_TEXFLAG_MODULATE_2X_ARG, 1},
           {10, KEEP, GR_TEXFLAG_TEXTURE_IDENTITY | MODULATE_DIFFUSE, -1},
           {0, CLOSE, 0, -1}}}},
        {"a displaced identity load layer without room moves to the next pass",
         {0, 9},
         {GR_TEXFLAG_TEXTURE_IDENTITY | MODULATE_DIFFUSE, GR_TEXFLAG_MODULATE_2X_ARG},
         {2},
         {{{14, KEEP, GR_TEXFLAG_MODULATE_2X_ARG, 1}, {0, CLOSE, 0, -1}},
          {{0, KEEP, GR_TEXFLAG_TEXTURE_IDENTITY | MODULATE_DIFFUSE, -1}, {9, CLOSE, 0, -1}}}},
        {"an identity layer alone loads its argument",
         {0},
         {GR_TEXFLAG_TEXTURE_IDENTITY | MODULATE_DIFFUSE},
         {8},
         {{{0, KEEP, GR_TEXFLAG_TEXTURE_IDENTITY | MODULATE_DIFFUSE, -1}, {0, CLOSE, 0, -1}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const std::vector<Pass> passes = BuildAll(test.ops, test.flags, test.limits);
        ASSERT_EQ(test.passes.size(), passes.size());
        for (size_t p = 0; p < passes.size(); ++p)
            EXPECT_EQ(test.passes[p], passes[p].stages) << "pass " << p;
    }
}

TEST(GrStageTest, CallerProtocolAndFatalInput) {
    const std::vector<uint32_t> ops = {0, 3, 3};
    const std::vector<uint32_t> flags = {0, 0, 0};
    // The counts of earlier passes decide where they closed: asking for
    // pass 1 after a pass 0 of three records gives the layer after two.
    std::vector<uint32_t> passStates = {3};
    // Three records are two layers and a closing one, so layers 0 and 1 count as placed and only
    // layer 2 remains.
    Pass pass1 = BuildPass(ops, flags, 1, &passStates, 8);
    EXPECT_EQ((std::vector<Stage>{{0, KEEP, 0, 2}, {3, CLOSE, 0, -1}}), pass1.stages);
    EXPECT_TRUE(pass1.lastPass);
    // Assigned afresh because BuildPass has added pass 1's own count. Two records mean only layer
    // 0 was placed, so pass 1 now has layers 1 and 2 to take.
    passStates = {2};
    pass1 = BuildPass(ops, flags, 1, &passStates, 8);
    EXPECT_EQ((std::vector<Stage>{{0, KEEP, 0, 1}, {3, KEEP, 0, 2}, {3, CLOSE, 0, -1}}), pass1.stages);

    // A count that an earlier call cannot have returned is fatal.
    uint32_t counts[2] = {5, 8};
    DdiStageDef records[8];
    bool lastPass;
    // The expected message is a regular expression, hence the escaped brackets and bars.
    // EXPECT_DEATH runs the call in a child process, so nothing it writes to counts, records or
    // lastPass is seen here.
    EXPECT_DEATH(GrStageBuild(3, ops.data(), flags.data(), 1, counts, records, &lastPass),
                 "Assertion: \\(state.currentPass == state.pass\\) \\|\\| "
                 "\\(state.currentStage == stageCount\\[state.currentPass\\]\\)");

    // An identity layer needs an argument to act with.
    const uint32_t identityOps[] = {0};
    const uint32_t identityFlags[] = {GR_TEXFLAG_TEXTURE_IDENTITY};
    counts[0] = 8;
    // With no argument flag the layer's argument operation is GR_TEXOPS, the value for none, and
    // that is what the assertion catches.
    EXPECT_DEATH(GrStageBuild(1, identityOps, identityFlags, 0, counts, records, &lastPass),
                 "Assertion: colorOp != GR_TEXOPS");
    // A load that needs a second stage does not fit a pass of one record.
    const uint32_t loadOps[] = {0, 13};
    // The argument on layer 1 moves it to the front and pushes layer 0 into a second stage, ahead
    // of any closing record.
    const uint32_t loadFlags[] = {0, GR_TEXFLAG_MODULATE_ARG};
    counts[0] = 1;
    EXPECT_DEATH(GrStageBuild(2, loadOps, loadFlags, 0, counts, records, &lastPass),
                 "Assertion: state.currentStage <= stageCount\\[state.currentPass\\]");
    // One stage and nothing left: the closing record would be the second
    // of a pass with room for one. It is counted, never written past the
    // room, and the check counts it too.
    const uint32_t oneOps[] = {13};
    const uint32_t oneFlags[] = {GR_TEXFLAG_MODULATE_ARG};
    // The room is still 1 from the case above, since that call changed only the child's copy of
    // counts.
    EXPECT_DEATH(GrStageBuild(1, oneOps, oneFlags, 0, counts, records, &lastPass),
                 "Assertion: state.currentStage <= stageCount\\[state.currentPass\\]");
    // Gives ample room again, so that the empty layer list is the only thing left to fail.
    counts[0] = 8;
    EXPECT_DEATH(GrStageBuild(0, loadOps, loadFlags, 0, counts, records, &lastPass), "Assertion: layerCount");
}

// Random layer lists: every layer's texture lands in exactly one stage,
// every colour argument is applied once (with its texture at the front of a
// pass or by a stage of its own), every layer is accounted for, and no pass
// exceeds its room.
TEST(GrStageTest, RandomLayerListsPlaceEveryLayerOnce) {
    // Bits the planner only passes through tag each layer's records.
    constexpr uint32_t TAG_SHIFT = 24;
    // Zero is listed three times, so about three layers in seven draw no argument flag.
    constexpr uint32_t ARG_FLAGS[] = {
        0, 0, 0, GR_TEXFLAG_ADD_ARG, GR_TEXFLAG_MODULATE_ARG, GR_TEXFLAG_MODULATE_2X_ARG, GR_TEXFLAG_DXTL};
    // A fixed seed and plain remainders, not library distributions, give the same lists on every
    // run and platform, so a failing list can be reproduced.
    std::mt19937 random(1234);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        const uint32_t layerCount = 1 + random() % 8;
        std::vector<uint32_t> ops(layerCount), flags(layerCount);
        std::string text;
        for (uint32_t i = 0; i < layerCount; ++i) {
            // Effects may only open the list; ops 0-15 elsewhere, common ones more often.
            static const uint32_t commonOps[] = {0, 3, 3, 4, 6, 13, 13, 14};
            // Half the draws come from the common list, where 3 and 13 stand twice. The rest are
            // uniform, over 0-23 for the first layer and 0-15 for the others.
            ops[i] = random() % 2 ? commonOps[random() % 8] : random() % (i == 0 ? 24 : 16);
            // The layer's number goes in the top byte, above the flags used here: layer 3 is
            // tagged 0x03000000.
            flags[i] = ARG_FLAGS[random() % 7] | (i << TAG_SHIFT);
            if (flags[i] & GR_TEXFLAG_OP_ARG_MASK && random() % 4 == 0)
                flags[i] |= GR_TEXFLAG_TEXTURE_IDENTITY;
            if (random() % 8 == 0)
                flags[i] |= GR_TEXFLAG_WIREFRAME;
            if (random() % 8 == 0)
                flags[i] |= GR_TEXFLAG_CARRIED;
            text += std::to_string(ops[i]) + "/0x" + std::to_string(flags[i] & 0xFFFFFF) + " ";
        }
        // Between 2 and 8 records. Two is the least that holds one stage and the closing record;
        // the fatal cases above show what room for one leads to.
        const uint32_t limit = 2 + random() % 7;
        SCOPED_TRACE("layers " + text + "limit " + std::to_string(limit));
        const std::vector<Pass> passes = BuildAll(ops, flags, {limit});
        std::vector<int> textures(layerCount), arguments(layerCount);
        for (const Pass& pass : passes) {
            // An ASSERT because back() below needs at least one record.
            ASSERT_GE(pass.stages.size(), 1u);
            ASSERT_LE(pass.stages.size(), limit);
            EXPECT_EQ(CLOSE, pass.stages.back().alphaOp);
            // Leaves out the closing record. Its texLayer is -1 as well, so it would be counted as
            // a stage applying an argument, and its flags do not name a layer.
            for (size_t s = 0; s + 1 < pass.stages.size(); ++s) {
                const Stage& stage = pass.stages[s];
                // Taken from the tag and not from texLayer, because a stage that only applies an
                // argument has no texture layer to identify it.
                const uint32_t layer = stage.texFlags >> TAG_SHIFT;
                // Stops the test before a bad tag is used to index flags and the two counters.
                ASSERT_LT(layer, layerCount);
                // Needed to read the first stage of a pass: there a colorOp equal to this means
                // texture and argument were loaded together, while 0 is a plain load whose
                // argument must come later. In later stages the same number may just be the
                // layer's own operation, so it is not counted there.
                const uint32_t argOp = IGrStageColorArgOp(flags[layer]);
                if (stage.texLayer >= 0) {
                    EXPECT_EQ(layer, (uint32_t)stage.texLayer);
                    ++textures[layer];
                    // A texture loaded with its argument at the front of a pass.
                    if (s == 0 && argOp != GR_TEXOPS && stage.colorOp == argOp)
                        ++arguments[layer];
                } else {
                    // No texture is sampled, so the stage can only be applying the argument of the
                    // layer named by its tag.
                    ++arguments[layer];
                }
            }
        }
        for (uint32_t i = 0; i < layerCount; ++i) {
            const bool identity = flags[i] & GR_TEXFLAG_TEXTURE_IDENTITY;
            const bool hasArg = IGrStageColorArgOp(flags[i]) != GR_TEXOPS;
            // Expected textures and arguments per layer: 1 and 0 for a plain layer, 1 and 1 for
            // one with an argument, 0 and 1 for an identity layer.
            EXPECT_EQ(identity ? 0 : 1, textures[i]) << "layer " << i;
            EXPECT_EQ(identity || hasArg ? 1 : 0, arguments[i]) << "layer " << i;
        }
        // The EXPECT checks do not end the test, so without this one broken rule could be reported
        // for thousands of lists. The trace then shows just the first list that failed.
        if (HasFailure())
            return;
    }
}

} // namespace
