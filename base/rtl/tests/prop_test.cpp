#include <gtest/gtest.h>

#include "base/rtl/core/clock.h"
#include "base/rtl/core/prop.h"
#include "base/rtl/random.h"

#include <thread>
#include <vector>

namespace {

// Slots of this test, registered at start-up as modules register theirs.
constexpr unsigned TEST_SLOT_A = 4;
constexpr unsigned TEST_SLOT_B = 20;
constexpr unsigned TEST_SLOT_C = 23;

struct CreateSeen {
    PropContext* current;
    void* randomSlot;
    bool interactive;
};

int s_createCalls;
CreateSeen s_seen;
std::vector<unsigned> s_destroyed;
PropContext* s_currentAtDestroy;

void* TestCreateA() {
    ++s_createCalls;
    return (void*)(uintptr_t)0xA;
}

// Slot B's state may be built from the generator of slot 0, already in
// place. (It draws nothing: other tests of this binary count the draws.)
void* TestCreateB() {
    ++s_createCalls;
    s_seen = {PropContextGet(), PropGet(PROP_SLOT_RANDOM), PropIsInteractive()};
    return (void*)(uintptr_t)0xB;
}

void TestDestroy(unsigned slot, void* value) {
    (void)value;
    s_destroyed.push_back(slot);
    s_currentAtDestroy = PropContextGet();
}

const bool s_registered = [] {
    PropRegisterSlot(TEST_SLOT_A, TestCreateA);
    PropRegisterSlot(TEST_SLOT_B, TestCreateB);
    PropRegisterSlotDestroy(TEST_SLOT_A, [](void* value) { TestDestroy(TEST_SLOT_A, value); });
    PropRegisterSlotDestroy(TEST_SLOT_B, [](void* value) { TestDestroy(TEST_SLOT_B, value); });
    PropRegisterSlotDestroy(TEST_SLOT_C, [](void* value) { TestDestroy(TEST_SLOT_C, value); });
    return true;
}();

// The registry is process-wide; each test starts its counts afresh.
struct PropFixture : ::testing::Test {
    void SetUp() override {
        s_createCalls = 0;
        s_destroyed.clear();
    }
};

} // namespace

TEST_F(PropFixture, CreateFunctionsSeeTheNewContext) {
    ASSERT_TRUE(s_registered);
    PropContext* const outer = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(outer);

    PropContext* const context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    EXPECT_EQ(2, s_createCalls);
    EXPECT_EQ(context, s_seen.current);
    EXPECT_TRUE(s_seen.interactive);
    EXPECT_EQ(outer, PropContextGet()); // the caller's context is back

    PropContextSet(context);
    EXPECT_EQ(s_seen.randomSlot, PropGet(PROP_SLOT_RANDOM));
    EXPECT_NE(nullptr, PropGet(PROP_SLOT_TIME));
    EXPECT_EQ((void*)(uintptr_t)0xA, PropGet(TEST_SLOT_A));
    EXPECT_EQ((void*)(uintptr_t)0xB, PropGet(TEST_SLOT_B));
    EXPECT_EQ(nullptr, PropGet(TEST_SLOT_C));

    PropContextSet(outer);
    PropContextDestroy(context);
    PropContextSet(nullptr);
    PropContextDestroy(outer);
}

TEST_F(PropFixture, NoCreateFlagLeavesEverySlotZero) {
    PropContext* const context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    EXPECT_EQ(0, s_createCalls);
    PropContextSet(context);
    for (unsigned slot = 0; slot < PROP_SLOTS; ++slot)
        EXPECT_EQ(nullptr, PropGet(slot)) << slot;
    EXPECT_FALSE(PropIsInteractive()); // created without the interactive flag
    PropContextSet(nullptr);
    PropContextDestroy(context);
    EXPECT_TRUE(s_destroyed.empty());
}

// Destruction runs from the last slot down, with the context current, skips
// empty slots and restores the caller's context.
TEST_F(PropFixture, DestroyRunsFromTheLastSlotDown) {
    PropContext* const other = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContext* const context = PropContextCreate(0);
    PropContextSet(context);
    PropSet(TEST_SLOT_C, (void*)(uintptr_t)0xC);
    EXPECT_FALSE(PropIsInteractive());

    PropContextSet(other);
    EXPECT_EQ(nullptr, PropGet(TEST_SLOT_C)); // each context has its own slots
    PropContextDestroy(context);
    EXPECT_EQ((std::vector<unsigned>{TEST_SLOT_C, TEST_SLOT_B, TEST_SLOT_A}), s_destroyed);
    EXPECT_EQ(context, s_currentAtDestroy);
    EXPECT_EQ(other, PropContextGet());

    // Destroying the caller's own context leaves it with none.
    PropContextDestroy(other);
    EXPECT_EQ(nullptr, PropContextGet());
}

// A thread that never set a context reads the default one: interactive, with
// the static generator in slot 0, shared by all such threads.
TEST(Prop, ThreadWithoutContextReadsTheDefault) {
    PropContext* const context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    void* const contextGenerator = PropGet(PROP_SLOT_RANDOM);

    void* generators[2] = {};
    for (void*& generator : generators) {
        std::thread([&generator] {
            EXPECT_EQ(nullptr, PropContextGet());
            EXPECT_TRUE(PropIsInteractive());
            EXPECT_EQ(nullptr, PropGet(PROP_SLOT_TIME));
            generator = PropGet(PROP_SLOT_RANDOM);
        }).join();
    }
    EXPECT_NE(nullptr, generators[0]);
    EXPECT_EQ(generators[0], generators[1]);
    EXPECT_NE(contextGenerator, generators[0]);

    std::thread([] {
        const CMwcRandom* const generator = static_cast<const CMwcRandom*>(PropGet(PROP_SLOT_RANDOM));
        EXPECT_EQ(CMwcRandom::DEFAULT_SEED_W, generator->W());
        EXPECT_EQ(0x30ED45A2u, RandomGet());
    }).join();

    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(PropDeath, SlotOutOfRange) {
    EXPECT_DEATH(PropGet(PROP_SLOTS), "Assertion: slot < PROP_SLOTS\r?\n");
    EXPECT_DEATH(PropRegisterSlot(PROP_SLOTS, nullptr), "Assertion: slot < PROP_SLOTS\r?\n");
}
