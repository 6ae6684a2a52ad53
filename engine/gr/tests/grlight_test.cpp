// Lights, light zones and the binding of lights to the driver's slots, over
// a real device on the recording driver.

#include <gtest/gtest.h>

#include "engine/gr/grint.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using grtest::GetDriver;
using grtest::Record;

// An infinite distance marks a light without range, one that reaches models wherever they are.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint8_t WHITE[3] = {255, 255, 255};

// The radius goes in twice, as the sphere's own and once for each axis.
GrBound Sphere(float x, float y, float z, float radius) {
    return GrBound{{x, y, z}, radius, {radius, radius, radius}};
}

// What one model's gather answered.
struct Lit {
    // False when the batch has no slots left for the model's lights; the mask is then 0.
    bool fits;
    uint32_t mask;
};

// The fixture keeps each handle it makes in a list, and TearDown closes what is left there. A test
// that closes a handle itself has to take it off the list, or it is closed twice.
class GrLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = grtest::CreateDevice();
        m_id = IGrDeviceGetDefaultId();
        ASSERT_TRUE(GrDeviceValidate(m_device));
        // The slot bindings outlive a single test, so they are reset here. The records are cleared
        // last, which drops what creating and validating the device sent.
        IGrLightResetSlots();
        GetDriver().Clear();
    }
    void TearDown() override {
        // Lights go first, then zones, then the device. A zone lives as long as it has a handle or
        // a light, so both lists must be emptied before the check at the end can hold.
        for (HGrLight light : m_lights)
            HandleClose((HHandle)light);
        for (HGrLightZone zone : m_zones)
            HandleClose((HHandle)zone);
        HandleCloseSafe((HHandle)m_device);
        // Every zone went with its last handle and light.
        EXPECT_EQ(nullptr, IGrLightZoneGetCurrent());
    }

    HGrLightZone Zone(uint32_t flags = 0) { return m_zones.emplace_back(GrLightZoneCreate(flags)); }
    // Lights are told apart in the records by their red channel.
    HGrLight Light(HGrLightZone zone, uint32_t type, uint8_t red) {
        // Without a zone the light is a global one and lands in the default zone. The intensity of
        // 1 lets Sent turn the colour back into the same red number.
        const uint8_t rgb[3] = {red, 0, 0};
        return m_lights.emplace_back(zone ? GrLightCreate(zone, type, rgb, 1.0f)
                                          : GrLightCreateGlobal(type, rgb, 1.0f));
    }
    HGrLight Omni(HGrLightZone zone, uint8_t red, float x, float y, float farDist) {
        const HGrLight light = Light(zone, GR_LIGHT_OMNI, red);
        const float position[3] = {x, y, 0};
        GrLightSetPosition(light, position, false);
        // For an infinite distance the range is not set at all, which leaves the light as it was
        // created, unattenuated.
        if (farDist != INF)
            GrLightSetRange(light, 0, farDist);
        return light;
    }
    // The handle is taken by value on purpose of the erase: with Close(m_lights[4]) a reference
    // into the list would change while the list shifts. Later lights move down by one index.
    void Close(HGrLight light) {
        HandleClose((HHandle)light);
        std::erase(m_lights, light);
    }

    // One model's gather with the batch's used slots.
    Lit Gather(HGrLightZone zone, const GrBound& bound, uint32_t* usedMask, CIGrLightZone* extra = nullptr,
               bool includeOmni = true) {
        // A null zone is passed on as null, which makes the gather use the current zone. The used
        // mask goes in and out: it collects the slots taken by the models of one batch, and a
        // caller starts a new batch by setting it to 0.
        Lit lit{};
        lit.fits = IGrLightGather(m_id, zone ? IGrLightZoneGet(zone) : nullptr, extra, bound, includeOmni,
                                  &lit.mask, usedMask);
        return lit;
    }
    // Each call of this form is a batch of its own, so slots taken by earlier models are free to
    // be reused.
    Lit Gather(HGrLightZone zone, const GrBound& bound = Sphere(0, 0, 0, 1)) {
        uint32_t used = 0;
        return Gather(zone, bound, &used);
    }
    // The lights sent since the last call, as {red x 255, slot}, in order.
    std::vector<std::pair<int, uint32_t>> Sent() {
        // Commands wait in a queue until the flush hands them to the recording driver. The flush
        // also forgets which lights are bound, so after a call of Sent the next gather sends its
        // lights again, changed or not.
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<std::pair<int, uint32_t>> sent;
        for (const Record& record : GetDriver().OfType(DDI_CMD_SET_LIGHT)) {
            const DdiCmdSetLight light = record.Payload<DdiCmdSetLight>();
            // The half added before the cut to int rounds to the nearest number: a red of 10 may
            // come back as 9.9999 and still counts as 10.
            sent.emplace_back((int)(light.color[0] * 255.0f + 0.5f), light.slot);
        }
        GetDriver().Clear();
        return sent;
    }
    // For tests that care about which lights are sent and in what order, but not about their
    // slots.
    std::vector<int> SentLights() {
        std::vector<int> reds;
        for (const auto& [red, slot] : Sent())
            reds.push_back(red);
        return reds;
    }

    HGrDevice m_device = nullptr;
    uint32_t m_id = 0;
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
};

TEST_F(GrLightTest, BoundLightsAreSentOnceUntilTheyChange) {
    const HGrLightZone zone = Zone();
    const uint8_t rgb[3] = {255, 128, 0};
    const HGrLight sun = m_lights.emplace_back(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, rgb, 2.0f));
    const uint8_t back[3] = {51, 0, 255};
    GrLightSetBackColor(sun, back, 0.5f);
    // The length is 5, so the driver should see (0, 0.6, -0.8): the direction is normalised on the
    // way.
    const float direction[3] = {0, 3, -4};
    GrLightSetDirection(sun, direction, false);

    const Lit lit = Gather(zone);
    EXPECT_TRUE(lit.fits);
    const std::vector<Record> records = GetDriver().OfType(DDI_CMD_SET_LIGHT);
    ASSERT_EQ(0u, records.size()); // queued, not yet handed over
    ASSERT_TRUE(GrDeviceFlush(m_device));
    ASSERT_EQ(1u, GetDriver().OfType(DDI_CMD_SET_LIGHT).size());
    const Record record = GetDriver().OfType(DDI_CMD_SET_LIGHT)[0];
    EXPECT_EQ(60u, record.bytes.size());
    EXPECT_EQ(m_id, record.deviceId);
    const DdiCmdSetLight sent = record.Payload<DdiCmdSetLight>();
    // One light was gathered, so the mask holds the single bit of the slot it was sent to.
    EXPECT_EQ(1u << sent.slot, lit.mask);
    EXPECT_EQ(GR_LIGHT_DIRECTIONAL, sent.type);
    // Colours are intensity x byte / 255.
    EXPECT_EQ(2.0f, sent.color[0]);
    EXPECT_EQ(2.0f * 128 / 255, sent.color[1]);
    EXPECT_EQ(0.0f, sent.color[2]);
    // 0.5 x 51 / 255 is 0.1: the back colour has an intensity of its own and travels in the
    // ambient field.
    EXPECT_EQ(0.5f * 51 / 255, sent.ambient[0]);
    EXPECT_EQ(0.5f, sent.ambient[2]);
    // For a directional light the position field carries the direction.
    EXPECT_EQ(0.0f, sent.position[0]);
    EXPECT_FLOAT_EQ(0.6f, sent.position[1]);
    EXPECT_FLOAT_EQ(-0.8f, sent.position[2]);
    EXPECT_EQ(INF, sent.nearDistance);
    EXPECT_EQ(INF, sent.farDistance);
    GetDriver().Clear();

    // Within one sub-frame a bound light is not sent again; the flush above
    // forgot the bindings, so the first gather after it sends.
    const HGrLight lamp = Omni(zone, 10, 1, 2, INF);
    // Shared by the two gathers below, as two models drawn in one batch would share it.
    uint32_t used = 0;
    const Lit first = Gather(zone, Sphere(0, 0, 0, 1), &used);
    const Lit again = Gather(zone, Sphere(0, 0, 0, 1), &used);
    EXPECT_EQ(first.mask, again.mask);
    EXPECT_EQ(2, __builtin_popcount(first.mask));
    // The second model adds no slot, since both its lights are bound already.
    EXPECT_EQ(first.mask, used);
    const auto sentFirst = Sent();
    // Two records for two gathers of two lights each: the second gather sent nothing.
    ASSERT_EQ(2u, sentFirst.size());

    // An unchanged position changes nothing; a new one sends the light again
    // into the slot it had.
    Gather(zone);
    const float same[3] = {1, 2, 0};
    GrLightSetPosition(lamp, same, false);
    Gather(zone);
    const float moved[3] = {1, 2, 3};
    GrLightSetPosition(lamp, moved, false);
    Gather(zone);
    GrLightSetColor(sun, WHITE, 1.0f);
    Gather(zone);
    const auto changes = Sent();
    // Sent flushed, so the first gather sends both lights. The same position sends nothing, the
    // moved lamp one and the recoloured sun one: 2 + 0 + 1 + 1.
    ASSERT_EQ(4u, changes.size());
    EXPECT_EQ(sentFirst, std::vector(changes.begin(), changes.begin() + 2)); // after the flush
    EXPECT_EQ(sentFirst[1], changes[2]);                                     // the moved lamp, same slot
    EXPECT_EQ(255, changes[3].first);                                        // the recoloured sun
    EXPECT_EQ(sentFirst[0].second, changes[3].second);
}

TEST_F(GrLightTest, ThroughWorldPlacesLightsByTheWorldTransform) {
    const HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    const HGrLight sun = Light(zone, GR_LIGHT_DIRECTIONAL, 1);
    const HGrLight lamp = Light(zone, GR_LIGHT_OMNI, 2);
    // A quarter turn about z, z stretched twice, and a translation.
    const GrMatrix world{{{0, -1, 0, 10}, {1, 0, 0, 20}, {0, 0, 2, 30}},
                         GR_MATRIX_ROTATION | GR_MATRIX_SCALE};
    // Pushed here and popped below, so that the world transform is left as it was for other code.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &world);
    const float direction[3] = {1, 0, 1};
    // Without the translation the rows give x = -0 = 0, y = 1 and z = 2 x 1 = 2.
    GrLightSetDirection(sun, direction, true);
    const float position[3] = {1, 2, 3};
    // The rows give x = -2 + 10 = 8, y = 1 + 20 = 21 and z = 2 x 3 + 30 = 36. For a position the
    // translation counts.
    GrLightSetPosition(lamp, position, true);
    Gather(zone);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    const std::vector<Record> sent = GetDriver().OfType(DDI_CMD_SET_LIGHT);
    ASSERT_EQ(2u, sent.size());
    // The direction turns without the translation, then is normalised:
    // (0, 1, 2) / sqrt(5).
    const DdiCmdSetLight sunSent = sent[0].Payload<DdiCmdSetLight>();
    EXPECT_EQ(0.0f, sunSent.position[0]);
    EXPECT_FLOAT_EQ(1 / std::sqrt(5.0f), sunSent.position[1]);
    EXPECT_FLOAT_EQ(2 / std::sqrt(5.0f), sunSent.position[2]);
    const DdiCmdSetLight lampSent = sent[1].Payload<DdiCmdSetLight>();
    // Compared exactly, as every step is on small whole numbers that a float holds without
    // rounding.
    EXPECT_EQ((std::vector<float>{8, 21, 36}), std::vector<float>(lampSent.position, lampSent.position + 3));

    // The same world position given directly is no change.
    GetDriver().Clear();
    Gather(zone);
    const float placed[3] = {8, 21, 36};
    GrLightSetPosition(lamp, placed, false);
    Gather(zone);
    // Both lights come from the gather after the flush. Had the same position counted as a change,
    // the lamp would follow a second time: 1, 2, 2.
    EXPECT_EQ((std::vector<int>{1, 2}), SentLights());
}

TEST_F(GrLightTest, DirectionalLightsComeFirstInTheirZone) {
    const HGrLightZone zone = Zone();
    Light(zone, GR_LIGHT_OMNI, 1);
    Light(zone, GR_LIGHT_DIRECTIONAL, 2);
    Light(zone, GR_LIGHT_OMNI, 3);
    Light(zone, GR_LIGHT_DIRECTIONAL, 4);
    EXPECT_TRUE(Gather(zone).fits);
    // A directional light is put at the head of the zone, so the newer 4 comes before 2; omni
    // lights join the tail and keep their order, 1 before 3.
    EXPECT_EQ((std::vector<int>{4, 2, 1, 3}), SentLights());

    // A disabled light reaches no model; enabled again it goes to the tail.
    GrLightDisable(m_lights[0]);
    // Disabling does not add up: the single enable below undoes both calls.
    GrLightDisable(m_lights[0]);
    EXPECT_EQ(3, __builtin_popcount(Gather(zone).mask));
    GrLightEnable(m_lights[0]);
    Gather(zone);
    // The gather without light 1 has sent 4, 2 and 3 already, so the one after the enable adds
    // just light 1.
    EXPECT_EQ((std::vector<int>{4, 2, 3, 1}), SentLights());
}

TEST_F(GrLightTest, ThirtyThreeLightsDoNotFitOneBatch) {
    const HGrLightZone full = Zone();
    for (uint8_t red = 1; red <= GR_LIGHT_SLOTS; ++red)
        Light(full, GR_LIGHT_DIRECTIONAL, red);
    const HGrLightZone other = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    Light(other, GR_LIGHT_DIRECTIONAL, 100);

    // One mask for both gathers puts the two models in the same batch.
    uint32_t used = 0;
    const Lit all = Gather(full, Sphere(0, 0, 0, 1), &used);
    EXPECT_TRUE(all.fits);
    EXPECT_EQ(0xFFFFFFFFu, all.mask);
    // Every slot is in use by the batch, and taking one over would change the lighting of a model
    // already in it. The gather answers false with an empty mask, and the caller has to begin a
    // new batch.
    const Lit over = Gather(other, Sphere(0, 0, 0, 1), &used);
    EXPECT_FALSE(over.fits);
    EXPECT_EQ(0u, over.mask);

    // In a new batch it takes the least recently used slot: that of light 32,
    // bound first (directional lights run newest first).
    used = 0;
    const Lit newcomer = Gather(other, Sphere(0, 0, 0, 1), &used);
    EXPECT_TRUE(newcomer.fits);
    const auto sent = Sent();
    // The 32 lights of the full zone and the newcomer. The gather that did not fit sent nothing.
    ASSERT_EQ(GR_LIGHT_SLOTS + 1, sent.size());
    EXPECT_EQ(32, sent[0].first);
    // The last record is the newcomer, in the slot that the first record filled.
    EXPECT_EQ(std::make_pair(100, sent[0].second), sent.back());
    EXPECT_EQ(1u << sent[0].second, newcomer.mask);
}

TEST_F(GrLightTest, UsingALightKeepsItsSlot) {
    const HGrLightZone first = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    Light(first, GR_LIGHT_OMNI, 1);
    const HGrLightZone rest = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    // Starts at 2, so this zone holds 31 lights and leaves one slot for light 1.
    for (uint8_t red = 2; red <= GR_LIGHT_SLOTS; ++red)
        Light(rest, GR_LIGHT_OMNI, red);
    const HGrLightZone newcomer = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    Light(newcomer, GR_LIGHT_OMNI, 100);

    // One model lit by all 32, light 1 (its extra zone) bound first; then a
    // model lit by light 1 alone, which sends nothing; then a new light in a
    // new batch: it takes light 2's slot, not light 1's.
    uint32_t used = 0;
    // Lights of the extra zone are bound ahead of the model's own, which makes light 1 the oldest
    // binding: 1 + 31 fill all slots.
    EXPECT_EQ(0xFFFFFFFFu, Gather(rest, Sphere(0, 0, 0, 1), &used, IGrLightZoneGet(first)).mask);
    used = 0;
    // Nothing is sent, but the use makes the slot of light 1 the most recent one. Without this
    // step light 1 would be the one replaced.
    Gather(first, Sphere(0, 0, 0, 1), &used);
    // A new batch; with the full mask of the first one still set the newcomer would not fit.
    used = 0;
    Gather(newcomer, Sphere(0, 0, 0, 1), &used);
    const auto sent = Sent();
    ASSERT_EQ(GR_LIGHT_SLOTS + 1, sent.size());
    EXPECT_EQ(1, sent[0].first);
    EXPECT_EQ(2, sent[1].first);
    // The second record is light 2, the least recently used once light 1 has been used again.
    EXPECT_EQ(std::make_pair(100, sent[1].second), sent.back());
}

TEST_F(GrLightTest, ModelsReceiveTheDefaultZoneUnlessExclusive) {
    const HGrLight global = Light(nullptr, GR_LIGHT_DIRECTIONAL, 1);
    // The first global light has brought the default zone into being, and as no other zone was
    // made current the current one is the default.
    CIGrLightZone* const defaultZone = IGrLightZoneGetCurrent();
    ASSERT_NE(nullptr, defaultZone);
    const HGrLightZone shared = Zone();
    Light(shared, GR_LIGHT_DIRECTIONAL, 2);
    const HGrLightZone exclusive = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    Light(exclusive, GR_LIGHT_DIRECTIONAL, 3);

    struct Case {
        const char* name;
        HGrLightZone zone;
        CIGrLightZone* extra;
        std::vector<int> lights;
    };
    // Lights are bound in the order extra zone, model's zone, default zone. The exclusive flag
    // matters on the model's own zone: in the last case the exclusive zone is merely the extra
    // one, and the default zone still follows.
    const Case cases[] = {
        {"shared zone", shared, nullptr, {2, 1}},
        {"exclusive zone", exclusive, nullptr, {3}},
        {"current zone (the default)", nullptr, nullptr, {1}},
        {"extra zone first", exclusive, IGrLightZoneGet(shared), {2, 3}},
        {"extra zone and default", shared, IGrLightZoneGet(exclusive), {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t used = 0;
        EXPECT_TRUE(Gather(c.zone, Sphere(0, 0, 0, 1), &used, c.extra).fits);
        // The flush inside forgets the bindings, so each case sends its full list and does not
        // depend on the case before.
        EXPECT_EQ(c.lights, SentLights());
    }

    // The current zone serves models without a zone.
    GrLightZoneSetCurrent(exclusive);
    EXPECT_EQ(IGrLightZoneGet(exclusive), IGrLightZoneGetCurrent());
    // The current zone is exclusive here, so the default zone's light stays out just as if the
    // model had named the zone itself.
    Gather(nullptr);
    EXPECT_EQ(std::vector<int>{3}, SentLights());
    GrLightZoneSetDefault();
    EXPECT_EQ(defaultZone, IGrLightZoneGetCurrent());

    // A closed current zone hands over to the default zone; the default zone
    // goes with its last light.
    GrLightZoneSetCurrent(shared);
    // This is the light in the shared zone. It has to go as well as the handle, since either would
    // keep the zone alive.
    Close(m_lights[1]);
    HandleClose((HHandle)shared);
    // Taken off the list so that TearDown does not close it again.
    std::erase(m_zones, shared);
    EXPECT_EQ(defaultZone, IGrLightZoneGetCurrent());
    Close(global);
    EXPECT_EQ(nullptr, IGrLightZoneGetCurrent());
    // With neither a zone of its own nor a current one the model is simply unlit: the gather fits
    // and the mask is empty.
    const Lit none = Gather(nullptr);
    EXPECT_TRUE(none.fits);
    EXPECT_EQ(0u, none.mask);
}

TEST_F(GrLightTest, PartitionFindsRangedOmniLightsByArea) {
    const HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    // Made before the partition: the ranged ones move into it.
    const HGrLight near = Omni(zone, 1, 1000, 1000, 100);
    Omni(zone, 2, 5000, 5000, INF); // unattenuated: lights every model
    Light(zone, GR_LIGHT_DIRECTIONAL, 3);
    const float rect[4] = {0, 0, 6144, 6144};
    GrLightZoneSetPartition(zone, rect, 16);

    struct Case {
        const char* name;
        GrBound bound;
        bool includeOmni;
        std::vector<int> lights;
    };
    // The ranged light reaches 100 from (1000, 1000). At 1050 the model is 50 away and lit; at
    // 1400 it is 400 away, beyond 100 + 10. The fourth model is about 201 away but its radius of
    // 150 brings the two within 250. Lights 2 and 3 have no range and are gathered everywhere,
    // except that includeOmni leaves out 2.
    const Case cases[] = {
        {"inside its range", Sphere(1050, 1000, 0, 10), true, {3, 2, 1}},
        {"same cell, out of range", Sphere(1400, 1000, 0, 10), true, {3, 2}},
        {"far away", Sphere(5000, 5000, 0, 10), true, {3, 2}},
        {"overlapping the cells of its circle", Sphere(980, 1200, 0, 150), true, {3, 2, 1}},
        {"omni lights left out", Sphere(1050, 1000, 0, 10), false, {3}},
    };
    // The same cases run after each partition, and the trace tells which one failed. The order is
    // the same too: directional, unattenuated omni, then the ranged light.
    const auto run = [&](const char* when) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << when << ": " << c.name);
            uint32_t used = 0;
            EXPECT_TRUE(Gather(zone, c.bound, &used, nullptr, c.includeOmni).fits);
            EXPECT_EQ(c.lights, SentLights());
        }
    };
    run("first partition");
    // A new partition keeps the lights of the old one.
    const float wider[4] = {-6144, -6144, 6144, 6144};
    // The new area reaches into negative coordinates and so places the same light differently; the
    // answers may not change.
    GrLightZoneSetPartition(zone, wider, 32);
    run("second partition");

    // Moving, disabling and unranging the light.
    const float away[3] = {5000, 5000, 0};
    // The partition has to follow the light: the next gather looks at the old place and no longer
    // finds it, the one after finds it 50 away from the new place.
    GrLightSetPosition(near, away, false);
    uint32_t used = 0;
    Gather(zone, Sphere(1050, 1000, 0, 10), &used);
    EXPECT_EQ((std::vector<int>{3, 2}), SentLights());
    used = 0;
    Gather(zone, Sphere(5050, 5000, 0, 10), &used);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), SentLights());
    // The model stays where the light reached it a moment ago, so its absence comes from the
    // disabling.
    GrLightDisable(near);
    used = 0;
    Gather(zone, Sphere(5050, 5000, 0, 10), &used);
    EXPECT_EQ((std::vector<int>{3, 2}), SentLights());
    GrLightEnable(near);
    // With an infinite range the light no longer belongs to an area. The model at (-5000, -5000),
    // far from it, is lit as well.
    GrLightSetRange(near, INF, INF);
    used = 0;
    Gather(zone, Sphere(-5000, -5000, 0, 10), &used);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), SentLights());
}

TEST_F(GrLightTest, RangedLightsWithoutPartitionAreTestedOneByOne) {
    const HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    Omni(zone, 1, 1000, 1000, 100);
    // 400 away with a reach of 100 and a model radius of 10: out of range. The next model, 50
    // away, is lit.
    EXPECT_EQ(0u, Gather(zone, Sphere(1400, 1000, 0, 10)).mask);
    EXPECT_NE(0u, Gather(zone, Sphere(1050, 1000, 0, 10)).mask);
    // One record for two gathers: the light that did not reach its model was not sent either.
    EXPECT_EQ(std::vector<int>{1}, SentLights());
}

TEST_F(GrLightTest, AClosedLightGivesItsSlotUpFirst) {
    const HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    for (uint8_t red = 1; red <= GR_LIGHT_SLOTS; ++red)
        Light(zone, GR_LIGHT_OMNI, red);
    const HGrLightZone other = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    Light(other, GR_LIGHT_OMNI, 100);
    Gather(zone);

    // The closed light's slot no longer records it and is the first to be
    // reused, though light 1 was bound longer ago.
    Close(m_lights[4]);
    // A batch of its own, so age alone would hand over the slot of light 1.
    const Lit lit = Gather(other);
    const auto sent = Sent();
    ASSERT_EQ(GR_LIGHT_SLOTS + 1, sent.size());
    // Index 4 is light 5, as the reds start at 1 and omni lights are sent in the order they were
    // made.
    EXPECT_EQ(5, sent[4].first);
    EXPECT_EQ(std::make_pair(100, sent[4].second), sent.back());
    EXPECT_EQ(1u << sent[4].second, lit.mask);
}

TEST_F(GrLightTest, ACloneCopiesTheLightsAndThePartition) {
    const HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    const HGrLight ranged = Omni(zone, 1, 1000, 1000, 100);
    Light(zone, GR_LIGHT_DIRECTIONAL, 2);
    // Disabled before the cloning, to show that the copy does not bring it back.
    const HGrLight off = Light(zone, GR_LIGHT_OMNI, 3);
    GrLightDisable(off);
    const float rect[4] = {0, 0, 6144, 6144};
    GrLightZoneSetPartition(zone, rect, 16);

    // The clone comes as a plain pointer without a handle, so it is not on the fixture's list and
    // the test releases it at the end.
    CIGrLightZone* const clone = IGrLightZoneClone(IGrLightZoneGet(zone));
    // The originals change; the copies keep their values.
    GrLightSetColor(ranged, WHITE, 1.0f);
    uint32_t used = 0;
    uint32_t mask = 0;
    // Called directly because the fixture's Gather takes a zone handle.
    EXPECT_TRUE(IGrLightGather(m_id, clone, nullptr, Sphere(1050, 1000, 0, 10), true, &mask, &used));
    // The copy still sends red 1 and not the 255 given to the original, and light 3 is missing
    // because it was disabled.
    EXPECT_EQ((std::vector<int>{2, 1}), SentLights());
    used = 0;
    // The model is some 2,800 units from the ranged light, so the copied partition must leave that
    // light out.
    IGrLightGather(m_id, clone, nullptr, Sphere(3000, 3000, 0, 10), true, &mask, &used);
    EXPECT_EQ((std::vector<int>{2}), SentLights());
    IGrLightZoneRelease(clone);
}

TEST_F(GrLightTest, FrameEndCountsTheMostLightsOfOneModel) {
    const HGrLightZone zone = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    for (uint8_t red = 1; red <= 3; ++red)
        Light(zone, GR_LIGHT_DIRECTIONAL, red);
    const HGrLightZone small = Zone(GR_LIGHT_ZONE_EXCLUSIVE);
    Light(small, GR_LIGHT_DIRECTIONAL, 9);
    // A frame of its own takes up what earlier tests left counted.
    GrDeviceEndFrame(m_device);
    GetDriver().Clear();
    const uint32_t color = 0;
    GrDeviceClear(m_device, 1, &color);
    // The total runs on over the whole process, so the test compares with its value at this point.
    const uint32_t before = GrPerfGetCounter(GR_COUNTER_LIGHTS, GR_PERIOD_TOTAL);
    Gather(small);
    // The model with the most lights stands between two smaller ones, so neither the first nor the
    // last count would give the right answer.
    Gather(zone);
    Gather(small);
    GrDeviceEndFrame(m_device);
    // The largest count of the frame is added, 3, and not the sum of the models, 1 + 3 + 1.
    EXPECT_EQ(before + 3, GrPerfGetCounter(GR_COUNTER_LIGHTS, GR_PERIOD_TOTAL));
    EXPECT_EQ(3u, GrPerfGetCounter(GR_COUNTER_LIGHTS, GR_PERIOD_LAST_FRAME));
    GetDriver().Clear();
    // The frame end forgot the bindings and the count.
    Gather(small);
    EXPECT_EQ(std::vector<int>{9}, SentLights());
    GrDeviceEndFrame(m_device);
    // The second frame adds its own maximum of 1 to the 3 of the first.
    EXPECT_EQ(before + 4, GrPerfGetCounter(GR_COUNTER_LIGHTS, GR_PERIOD_TOTAL));
}

TEST_F(GrLightTest, Preconditions) {
    const HGrLightZone zone = Zone();
    const HGrLight sun = Light(zone, GR_LIGHT_DIRECTIONAL, 1);
    const HGrLight lamp = Light(zone, GR_LIGHT_OMNI, 2);
    const float v[3] = {1, 0, 0};
    const float rect[4] = {0, 0, 6144, 6144};
    // GR_LIGHTTYPES is the number of types, so it is the first value out of range.
    EXPECT_DEATH(GrLightCreate(zone, GR_LIGHTTYPES, WHITE, 1), "Assertion: type < GR_LIGHTTYPES");
    // A light without a zone has to be made by GrLightCreateGlobal; a null zone is not taken to
    // mean the default one.
    EXPECT_DEATH(GrLightCreate(nullptr, GR_LIGHT_OMNI, WHITE, 1), "Assertion: zonePtr");
    // Which setter applies depends on the type: a directional light has a direction but no
    // position or range, and an omni light has a position and no direction.
    EXPECT_DEATH(GrLightSetDirection(lamp, v, false), "Assertion: m_type == GR_LIGHT_DIRECTIONAL");
    EXPECT_DEATH(GrLightSetPosition(sun, v, false), "Assertion: m_type != GR_LIGHT_DIRECTIONAL");
    EXPECT_DEATH(GrLightSetRange(sun, 0, 1), "Assertion: m_type != GR_LIGHT_DIRECTIONAL");
    EXPECT_DEATH(GrLightZoneSetPartition(nullptr, rect, 16), "Assertion: ptr");
    // A zone's handle passed as a light is caught by the handle's own check of its kind, before it
    // is used as one.
    EXPECT_DEATH(GrLightEnable((HGrLight)zone), "accessKey");
    EXPECT_DEATH(GrLightZoneSetCurrent(nullptr), "Assertion: ptr");
    // No light or zone made here sets an ambient colour, so it reads as zero.
    EXPECT_EQ(0u, GrLightGetAmbient());
}

} // namespace
