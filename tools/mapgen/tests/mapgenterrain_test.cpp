// The writer's terrain pieces against the format's worked values: the
// height transform, the shadow runs, the packed lists and headers.

#include "tools/mapgen/mapgenenv.h"
#include "tools/mapgen/mapgenmap.h"
#include "tools/mapgen/mapgenpath.h"
#include "tools/mapgen/mapgenprops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using Block = std::array<int32_t, 16>;

TEST(MapGenTerrain, TransformWorkedValues) {
    Block c = {};
    c[0] = 10;
    c[4] = 1;
    EXPECT_EQ(Block({9, 9, 9, 9, 9, 9, 9, 9, 11, 11, 11, 11, 11, 11, 11, 11}), MapGenHeightsOf(c));
    c[4] = 0;
    c[1] = 1;
    EXPECT_EQ(Block({9, 9, 11, 11, 9, 9, 11, 11, 9, 9, 11, 11, 9, 9, 11, 11}), MapGenHeightsOf(c));
    c = {};
    c[0] = -7;
    EXPECT_EQ(Block({-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7}), MapGenHeightsOf(c));
}

TEST(MapGenTerrain, ReachableBlocksEncodeExactlyAndOthersRoundClose) {
    uint32_t seed = 7;
    auto next = [&seed](int32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 8) % (uint32_t)(2 * range + 1)) - range;
    };
    for (int round = 0; round < 500; ++round) {
        Block c;
        for (int32_t& value : c)
            value = next(600);
        EXPECT_EQ(c, MapGenHeightCoefficients(MapGenHeightsOf(c))) << round;

        Block heights;
        for (int32_t& value : heights)
            value = next(3000);
        const Block encoded = MapGenHeightsOf(MapGenHeightCoefficients(heights));
        for (int i = 0; i < 16; ++i)
            EXPECT_LE(std::abs(encoded[i] - heights[i]), 8) << round << " " << i;
    }
}

TEST(MapGenTerrain, ShadowRuns) {
    struct Case {
        const char* title;
        uint32_t zerosFirst; // bits of 0 before the bits of 1; 272: a row of zeros
        MapGenBytes runs;
    };
    const Case cases[] = {
        {"all clear", 272, {255, 18}},    {"all in shadow", 0, {0, 255, 18}},  {"halves", 136, {136, 136}},
        {"a run of 254", 254, {254, 18}}, {"a run of 255", 255, {255, 1, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<uint8_t> row(MAPGEN_SHADOW_STRIDE, 0);
        for (uint32_t x = c.zerosFirst; x < MAPGEN_SHADOW_BITS; ++x)
            row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        EXPECT_EQ(c.runs, MapGenShadowRuns(row, MAPGEN_SHADOW_BITS, MAPGEN_SHADOW_STRIDE, 1));
    }
    // A whole clear bitmap: 272 rows of 255, 18.
    const std::vector<uint8_t> clear(MAPGEN_SHADOW_BITS * MAPGEN_SHADOW_STRIDE, 0);
    const MapGenBytes runs =
        MapGenShadowRuns(clear, MAPGEN_SHADOW_BITS, MAPGEN_SHADOW_STRIDE, MAPGEN_SHADOW_BITS);
    EXPECT_EQ(544u, runs.size());
}

TEST(MapGenTerrain, BitPackedLists) {
    EXPECT_EQ(MapGenBytes({0}), MapGenBitPackedList({}));
    // 8 bits of count 3, 3 bits of width 3, then 3, 0, 5 in 3 bits each.
    EXPECT_EQ(MapGenBytes({0x03, 0x6C, 0x50}), MapGenBitPackedList({3, 0, 5}));
    // All zero: values of 1 bit, since the reader takes no value of 0 bits.
    EXPECT_EQ(MapGenBytes({0x02, 0x20}), MapGenBitPackedList({0, 0}));
    EXPECT_EQ((11 + 100 * 7 + 7) / 8u, MapGenBitPackedList(std::vector<uint8_t>(100, 127)).size());
}

TEST(MapGenTerrain, BlocksCarryTheirHeaders) {
    MapGenTerrain terrain = MapGenTerrainFlat(64, 32);
    terrain.viewChunks = 8;
    terrain.sunCode = 254;
    terrain.ambientCode = 255;
    const MapGenStoredTerrain stored = MapGenTerrainStoredBlock(terrain);
    const MapGenBytes& s = stored.block;
    // Magic, version, then tag 0 and the packed header.
    ASSERT_GE(s.size(), 18u);
    EXPECT_EQ(0x34, s[0]);
    EXPECT_EQ(17, s[4]);
    EXPECT_EQ(0, s[8]);
    const uint32_t packed = (uint32_t)s[9] | s[10] << 8 | s[11] << 16 | (uint32_t)s[12] << 24;
    EXPECT_EQ(8u | 2u << 6 | 96u << 8 | 0u << 16 | 1u << 24, packed);
    EXPECT_EQ(254, s[13]);
    EXPECT_EQ(255, s[16]);
    EXPECT_EQ(1, s[18]); // the heights' tag
    EXPECT_EQ(255, s.back());

    const MapGenBytes loaded = MapGenTerrainBlock(terrain);
    ASSERT_GE(loaded.size(), 8u + 5 + 26);
    EXPECT_EQ(26, loaded[9]);
    float sun;
    memcpy(&sun, loaded.data() + 13 + 12, 4);
    EXPECT_EQ(1.5707963705062866f, sun);
    float ambient;
    memcpy(&ambient, loaded.data() + 13 + 18, 4);
    EXPECT_EQ(2.0f, ambient);
}

TEST(MapGenTerrain, StoredHeightsAreWhatTheEncoderKept) {
    MapGenTerrain terrain = MapGenTerrainFlat(64, 64);
    // Constant 4 x 4 blocks are reachable: they come back exactly.
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            terrain.heights[y * 64 + x] = (int32_t)((x / 4) * 37 + (y / 4) * 1000) - 9000;
    EXPECT_EQ(terrain.heights, MapGenTerrainStoredBlock(terrain).heights);

    MapGenTerrainHills(&terrain, 99, 1500);
    MapGenTerrain again = MapGenTerrainFlat(64, 64);
    MapGenTerrainHills(&again, 99, 1500);
    EXPECT_EQ(terrain.heights, again.heights);
    const MapGenStoredTerrain stored = MapGenTerrainStoredBlock(terrain);
    for (size_t i = 0; i < terrain.heights.size(); ++i)
        ASSERT_LE(std::abs(stored.heights[i] - terrain.heights[i]), 8) << i;
    // The stored form is smaller than the loaded one's floats.
    EXPECT_LT(stored.block.size(), MapGenTerrainBlock(terrain).size());
}

// The height stream read back by the format's rules, written out plainly
// here: most significant bit first, canonical codes by length.
class CHeightStreamReader {
public:
    explicit CHeightStreamReader(const MapGenBytes& bytes) : m_bytes(bytes) {}

    uint32_t Bits(uint32_t count) {
        uint32_t value = 0;
        for (uint32_t k = 0; k < count; ++k, ++m_bit) {
            const uint32_t byte = m_bit / 8 < m_bytes.size() ? m_bytes[m_bit / 8] : 0;
            value = value << 1 | (byte >> (7 - m_bit % 8) & 1);
        }
        return value;
    }
    void Align() { m_bit = (m_bit + 7) / 8 * 8; }
    size_t BytesRead() const { return (m_bit + 7) / 8; }

    // Heights of one chunk, 32 rows of 32.
    std::vector<int32_t> Chunk() {
        const int32_t base0 = (int16_t)Bits(16);
        const uint32_t width0 = Bits(4) + 1;
        const int32_t base1 = (int16_t)Bits(16);
        const uint32_t width1 = Bits(4) + 1;
        Align();
        const uint32_t countWidth = Bits(8) + 1;
        uint32_t counts[19] = {};
        uint32_t total = 0;
        for (uint32_t length = 1; length <= 18; ++length)
            total += counts[length] = Bits(countWidth);
        std::vector<uint32_t> symbols;
        for (uint32_t i = 0; i < total; ++i)
            symbols.push_back(Bits(10));
        std::vector<int32_t> heights(32 * 32);
        for (uint32_t blockRow = 0; blockRow < 8; ++blockRow) {
            for (uint32_t blockCol = 0; blockCol < 8; ++blockCol) {
                Block c;
                c[0] = base0 + (int32_t)Bits(width0);
                for (int i = 1; i < 16; ++i) {
                    const uint32_t symbol = Symbol(counts, symbols);
                    c[i] = symbol == 1023 ? base1 + (int32_t)Bits(width1) : (int32_t)symbol - 512;
                }
                const Block o = MapGenHeightsOf(c);
                for (uint32_t i = 0; i < 4; ++i)
                    for (uint32_t j = 0; j < 4; ++j)
                        heights[(blockRow * 4 + i) * 32 + blockCol * 4 + j] = o[4 * i + j];
            }
        }
        Align();
        return heights;
    }

private:
    uint32_t Symbol(const uint32_t counts[19], const std::vector<uint32_t>& symbols) {
        uint32_t code = 0;
        uint32_t first = 0; // the first code of the length
        uint32_t index = 0; // its symbol's place in the list
        uint32_t value = 0;
        for (uint32_t length = 1; length <= 18; ++length) {
            value = value << 1 | Bits(1);
            if (counts[length] && value - first < counts[length])
                return symbols[index + value - first];
            index += counts[length];
            code = (first + counts[length]) << 1;
            first = code;
        }
        ADD_FAILURE() << "no code matches";
        return 0;
    }

    const MapGenBytes& m_bytes;
    size_t m_bit = 0;
};

TEST(MapGenTerrain, HeightStreamReadsBackByTheFormatsRules) {
    MapGenTerrain terrain = MapGenTerrainFlat(64, 96);
    MapGenTerrainHills(&terrain, 5, 2500);
    // A cliff that needs escaped coefficients.
    for (uint32_t y = 40; y < 50; ++y)
        terrain.heights[y * 64 + 33] = 20000;
    const MapGenStoredTerrain stored = MapGenTerrainStoredBlock(terrain);
    // Header 8, tag 0 and 9 bytes, then tag 1 and the stream.
    ASSERT_EQ(1, stored.block[18]);
    const MapGenBytes stream(stored.block.begin() + 19, stored.block.end());
    CHeightStreamReader reader(stream);
    for (uint32_t cy = 0; cy < 3; ++cy) {
        for (uint32_t cx = 0; cx < 2; ++cx) {
            const std::vector<int32_t> chunk = reader.Chunk();
            for (uint32_t row = 0; row < 32; ++row)
                for (uint32_t col = 0; col < 32; ++col)
                    ASSERT_EQ(stored.heights[(cy * 32 + row) * 64 + cx * 32 + col], chunk[row * 32 + col])
                        << cx << "," << cy << " " << col << "," << row;
        }
    }
    // The tile ids' tag follows the last chunk's padding.
    EXPECT_EQ(2, stream[reader.BytesRead()]);
}

TEST(MapGenProps, WorkedValues) {
    MapGenProp prop = {};
    prop.x = 100;
    prop.y = 200;
    prop.z = 7;
    prop.footprint = {{-3, 5}};
    MapGenPropFrame frame = MapGenPropFrameOf(prop);
    EXPECT_EQ(0.0078125f, frame.scale);
    EXPECT_EQ(0.0f, frame.forward[0]);
    EXPECT_EQ(1.0f, frame.forward[1]);
    EXPECT_EQ(-1.0f, frame.up[2]);
    prop.angleC = 64; // a quarter turn
    prop.scaleCode = 255;
    frame = MapGenPropFrameOf(prop);
    EXPECT_NEAR(1.0f, frame.forward[0], 1e-6f);
    EXPECT_NEAR(0.0f, frame.forward[1], 1e-6f);
    EXPECT_NEAR(1.9922180f, frame.scale, 1e-6f);

    MapGenProps props;
    props.props = {prop};
    props.ids = {{77, 0}};
    const MapGenBytes stored = MapGenPropsStoredBlock(props);
    // Header, tag 0, count, one 20-byte record and its offset, tag 4 with one
    // pair, the end tag.
    EXPECT_EQ(5u + 1 + 2 + 20 + 4 + 1 + 2 + 4 + 1, stored.size());
    const MapGenBytes loaded = MapGenPropsBlock(props);
    // The footprint point is absolute: (97, 205).
    float point[2];
    memcpy(point, loaded.data() + 5 + 5 + 2 + 48, 8);
    EXPECT_EQ(97.0f, point[0]);
    EXPECT_EQ(205.0f, point[1]);
    EXPECT_EQ(255, loaded[loaded.size() - 5]); // the end chunk, of length 0
}

// The trapezoid a plane's locator graph finds under a point, by the
// locator's tests: 0xFFFFFFFF for none.
uint32_t Locate(const MapGenPathPlane& plane, float px, float py) {
    uint32_t ref = plane.rootType == MAPGEN_PATH_ROOT_X   ? 0
                   : plane.rootType == MAPGEN_PATH_ROOT_Y ? MAPGEN_PATH_Y_NODE
                                                          : MAPGEN_PATH_SINK_NODE;
    for (int steps = 0; steps < 1000; ++steps) {
        if (ref >= MAPGEN_PATH_SINK_NODE)
            return plane.sinks.at(ref - MAPGEN_PATH_SINK_NODE);
        if (ref >= MAPGEN_PATH_Y_NODE) {
            const MapGenPathYNode& node = plane.yNodes.at(ref - MAPGEN_PATH_Y_NODE);
            const auto& v = plane.vertices.at(node.vertex);
            ref = py > v[1] || (py == v[1] && px > v[0]) ? node.child0 : node.child1;
        } else {
            const MapGenPathXNode& node = plane.xNodes.at(ref);
            const auto& a = plane.vertices.at(node.p0);
            const auto& b = plane.vertices.at(node.p1);
            const float s = (py - a[1]) * (b[0] - a[0]) - (px - a[0]) * (b[1] - a[1]);
            ref = s > 0 ? node.child1 : node.child0;
        }
    }
    ADD_FAILURE() << "the graph loops";
    return MAPGEN_PATH_NONE;
}

TEST(MapGenPath, RoomsAreFoundByTheirLocatorGraph) {
    const MapGenPathPlane plane =
        MapGenPathRooms({{0, 0, 100, 50}, {200, -100, 300, 0}, {-500, 60, -400, 61}});
    ASSERT_EQ(3u, plane.trapezoids.size());
    EXPECT_EQ(50.0f, plane.trapezoids[0].topY);
    EXPECT_EQ(-100.0f, plane.trapezoids[1].bottomY);
    struct Case {
        float x, y;
        uint32_t trapezoid;
    };
    const Case cases[] = {
        {50, 25, 0},
        {1, 1, 0},
        {99, 49, 0},
        {250, -50, 1},
        {-450, 60.5f, 2},
        {150, 25, MAPGEN_PATH_NONE},
        {50, 75, MAPGEN_PATH_NONE},
        {-10, 10, MAPGEN_PATH_NONE},
        {250, 10, MAPGEN_PATH_NONE},
        {-450, 62, MAPGEN_PATH_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.trapezoid, Locate(plane, c.x, c.y)) << c.x << "," << c.y;
    const MapGenPathPlane empty = MapGenPathRooms({});
    EXPECT_EQ(MAPGEN_PATH_NONE, Locate(empty, 0, 0));
}

TEST(MapGenPath, BlocksInBothForms) {
    MapGenPath path;
    path.starts = {{1, 2}, {3, 4}};
    path.checksum = 0xC0FFEE;
    const MapGenBytes stored = MapGenPathStoredBlock(path);
    EXPECT_EQ(9u + 1 + 2 + 16 + 1 + 4 + 1 + 1, stored.size());
    EXPECT_EQ(12, stored[4]);
    EXPECT_EQ(255, stored.back());

    path.planes = {MapGenPathRooms({{0, 0, 10, 10}}), MapGenPathRooms({})};
    path.propPlanes = {0, 4};
    const MapGenBytes loaded = MapGenPathBlock(path);
    // Header 12, then chunk 7 of 2 + 16 bytes, then chunk 8 with the planes.
    EXPECT_EQ(7, loaded[12]);
    EXPECT_EQ(18, loaded[13]);
    const size_t planes = 12 + 5 + 18;
    EXPECT_EQ(8, loaded[planes]);
    EXPECT_EQ(2, loaded[planes + 5]); // the plane count
    // The first plane's counts: one seed, four vertices, one trapezoid.
    const size_t counts = planes + 5 + 4;
    EXPECT_EQ(0, loaded[counts]);
    EXPECT_EQ(32, loaded[counts + 1]);
    EXPECT_EQ(1, loaded[counts + 5]);
    EXPECT_EQ(4, loaded[counts + 9]);
    // The seed points' length field is twice their size.
    EXPECT_EQ(11, loaded[counts + 5 + 32]);
    EXPECT_EQ(16, loaded[counts + 5 + 32 + 1]);
    EXPECT_EQ(255, loaded[loaded.size() - 5]);
}

TEST(MapGenEnvironment, DefaultBlockLayout) {
    MapGenEnvironment environment = MapGenEnvironmentDefault();
    MapGenBytes block = MapGenEnvironmentBlock(environment);
    // Header 8; eight tables of one row with a tag and a count each; the
    // global record, no environments, no tags; the end tag.
    ASSERT_EQ(8u + 8 * 3 + (10 + 6 + 19 + 8 + 2 + 16 + 57 + 4) + 18 + 3 + 3 + 1, block.size());
    EXPECT_EQ(16, block[4]);
    EXPECT_EQ(0, block[8]);          // the clouds' tag
    EXPECT_EQ(1, block[8 + 3 + 10]); // post-processing follows one cloud row
    EXPECT_EQ(255, block.back());
    EXPECT_EQ(0xFF, block[8 + 5 * 3 + 10 + 6 + 19 + 8]); // the label row: no string

    environment.minorVersion = 0;
    environment.tables[MAPGEN_ENV_SKY] = {MapGenBytes(15, 0)};
    environment.locals = {{{0, 0, 0, 0, 0, 0, 0, 0}, -100, 200, 50, 300}};
    environment.tags = {{7, 0xFFFF, 1}};
    environment.withPolygons = true;
    environment.polygons = {{0, {{1, 2}, {3, 4}, {5, 6}}}};
    block = MapGenEnvironmentBlock(environment);
    EXPECT_EQ(8u + 24 + 121 + 18 + (3 + 32) + (3 + 5) + (3 + 3 + 24) + 1, block.size());
}

} // namespace
