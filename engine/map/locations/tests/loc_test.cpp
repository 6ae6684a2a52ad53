// Map locations in both forms, from the map writer's blocks.

#include "engine/map/locations/loc.h"

#include "tests/support/testmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A non-null result belongs to the calling test, which ends by passing it to LocDestroy.
MapLocations* Load(const MapGenBytes& block) {
    return LocLoad((uint32_t)block.size(), block.data());
}

TEST(MapLocations, OnlyTheEndChunkGivesTwoEmptyLists) {
    MapLocations* const locations = Load(MapGenLocationsBlock({}));
    // An assertion that ends the test, because the lines below dereference the pointer.
    ASSERT_NE(nullptr, locations);
    EXPECT_EQ(0u, locations->lists[0].Count());
    EXPECT_EQ(0u, locations->lists[1].Count());
    LocDestroy(locations);
}

TEST(MapLocations, ChunksOfOneListAppend) {
    // The chunk of list 1 sits between the two of list 0, so list 0 must resume after its first
    // point: 1 + 2 = 3 points, with x values 1, 5 and -1 in that order.
    MapLocations* const locations = Load(MapGenLocationsBlock(
        {{0, {{1, 2, 3, 4}}}, {1, {{9, 9, 9, 9}}}, {0, {{5, 6, 7, 8}, {-1, -2, -3, -4}}}}));
    ASSERT_NE(nullptr, locations);
    ASSERT_EQ(3u, locations->lists[0].Count());
    ASSERT_EQ(1u, locations->lists[1].Count());
    EXPECT_EQ(1.0f, locations->lists[0][0].x);
    EXPECT_EQ(5.0f, locations->lists[0][1].x);
    EXPECT_EQ(-4.0f, locations->lists[0][2].value);
    EXPECT_EQ(9.0f, locations->lists[1][0].angle);
    // No spare room is kept for the map's lifetime.
    EXPECT_EQ(3u, locations->lists[0].AllocCount());
    LocDestroy(locations);
}

TEST(MapLocations, RefusedBlocks) {
    const MapGenBytes good = MapGenLocationsBlock({{0, {{1, 2, 3, 4}}}});
    // Works on a copy, so each case differs from the good block in one byte and the refusal can be
    // put down to that byte.
    auto changed = [&](size_t at, uint8_t value) {
        MapGenBytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* title;
        MapGenBytes block;
    };
    // Offsets into the good block: magic at 0, version at 4, the sub-chunk's tag at 8, its length
    // at 9, the count at 13 and the record at 15 to 30; the 5-byte end chunk brings it to 36
    // bytes. The record cut keeps 30 bytes, one short of the whole record. A length of 200 runs
    // past the 23 bytes that follow it.
    const Case cases[] = {
        {"tag 2", MapGenLocationsBlock({{2, {}}})},
        {"other magic", changed(0, 0)},
        {"version 1", changed(4, 1)},
        {"header cut", MapGenBytes(good.begin(), good.begin() + 7)},
        {"no end chunk", MapGenBytes(good.begin(), good.end() - 5)},
        {"record cut", MapGenBytes(good.begin(), good.begin() + 8 + 5 + 2 + 15)},
        // The count claims two records; the sub-chunk holds one, and the
        // end chunk after it must not be read as a record.
        {"count past the sub-chunk", changed(8 + 5, 2)},
        {"sub-chunk length past the block", changed(8 + 1, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(nullptr, Load(c.block));
    }
}

TEST(MapLocations, BloatGivesTheLoadedForm) {
    // Angle byte 128 is 128/256 of a turn, which is pi. The values expected below fit a factor of
    // 65535/65536: word 32768 gives 32767.5, and word 65535 gives 65534.00002, which a float
    // rounds to 65534.
    const std::vector<MapGenStoredLocationChunk> stored = {
        {0, {{1, 2, 0, 0}, {3.5f, -4, 128, 65535}}},
        {1, {{-7.5f, 8, 64, 32768}}},
        {0, {{0, 0, 255, 1}}},
        {1, {}},
    };
    const MapGenBytes block = MapGenStoredLocationsBlock(stored);
    TArray<uint8_t> out;
    out.Add(0x5A); // appended after what the array holds
    ASSERT_TRUE(LocBloat((uint32_t)block.size(), block.data(), &out));
    const MapGenBytes expected = MapGenLocationsBlock(MapGenBloatLocations(stored));
    ASSERT_EQ(expected.size() + 1, out.Count());
    EXPECT_EQ(0x5A, out[0]);
    EXPECT_EQ(0, memcmp(expected.data(), out.Data() + 1, expected.size()));

    // Skips the marker byte, so the block starts at its magic.
    MapLocations* const locations = LocLoad(out.Count() - 1, out.Data() + 1);
    ASSERT_NE(nullptr, locations);
    ASSERT_EQ(3u, locations->lists[0].Count());
    const Location& second = locations->lists[0][1];
    EXPECT_EQ(3.5f, second.x);
    EXPECT_EQ(3.14159265358979f, second.angle); // byte 128
    EXPECT_EQ(65534.0f, second.value);          // word 65535
    EXPECT_EQ(0.0f, locations->lists[0][0].angle);
    EXPECT_EQ(32767.5f, locations->lists[1][0].value);
    LocDestroy(locations);
}

TEST(MapLocations, BloatRefusesWhatTheLoadWould) {
    const MapGenBytes good = MapGenStoredLocationsBlock({{0, {{1, 2, 3, 4}}}});
    struct Case {
        const char* title;
        MapGenBytes block;
    };
    MapGenBytes version = good;
    version[4] = 1;
    // The good stored block is 8 bytes of header, a tag, a u16 count, one 11-byte record and the
    // end tag. Ten bytes therefore stop halfway through the count, and dropping two takes the end
    // tag and the record's last byte.
    const Case cases[] = {
        {"tag 2", MapGenStoredLocationsBlock({{2, {}}})},
        {"other version", version},
        {"record cut", MapGenBytes(good.begin(), good.end() - 2)},
        {"count cut", MapGenBytes(good.begin(), good.begin() + 10)},
        {"no end tag", MapGenBytes(good.begin(), good.end() - 1)},
        {"header only", MapGenBytes(good.begin(), good.begin() + 8)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh array for each case, as a refused block may leave part of its output behind; the
        // return value alone is checked.
        TArray<uint8_t> out;
        EXPECT_FALSE(LocBloat((uint32_t)c.block.size(), c.block.data(), &out));
    }
}

} // namespace
