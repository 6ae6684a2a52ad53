// The visibility sweep over writer terrains seen through a wide view from
// above: what it recomputes and when, the masks' levels, water, and a
// brute-force horizon test it must never fall short of; the "VisData"
// block's reader over good and damaged bytes, alone and in a map load.

#include "engine/map/mapvis.h"
#include "engine/map/mapvisint.h"

#include "base/rtl/file.h"
#include "engine/gr/grtransform.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "engine/map/terrain/trnobj.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testarchive.h"
#include "tests/support/testlog.h"
#include "tests/support/testmap.h"
#include "tools/mapgen/mapgen.h"
#include "tools/mapgen/mapgenmap.h"
#include "tools/mapgen/mapgenterrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// A map of chunks x chunks over {0, 0, 3072 chunks, 3072 chunks} with its
// terrain's heights from fn.
struct VisMap {
    MapData map{};

    VisMap(uint32_t chunks, const std::function<float(uint32_t, uint32_t)>& fn) {
        const float side = 3072.0f * (float)chunks;
        const float rect[4] = {0.0f, 0.0f, side, side};
        memcpy(map.params.rect, rect, sizeof(rect));
        map.terrain = TrnCreate({0.0f, 0.0f, side, side}, 0);
        for (uint32_t y = 0; y <= 32 * chunks; ++y)
            for (uint32_t x = 0; x <= 32 * chunks; ++x)
                *TrnTileMapCell(map.terrain->mapMgr.heights, x, y) = fn(x, y);
        MapVisResetWindow();
    }
    ~VisMap() {
        TrnDestroy(map.terrain);
        MapVisDataFree(map.visData);
        MapVisResetWindow();
    }
    float Height(uint32_t x, uint32_t y) const { return *TrnTileMapCell(map.terrain->mapMgr.heights, x, y); }
};

// A view from high above the point looking straight down with a wide
// angle: its footprint covers every block of the window.
class ViewFromAbove {
public:
    ViewFromAbove(float x, float y) { Look({x, y, -400000.0f}, {x, y, 0.0f}, {0.0f, 1.0f, 0.0f}, 2.8f); }
    ViewFromAbove(const float eye[3], const float target[3], float fov) {
        Look({eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {0.0f, 0.0f, -1.0f}, fov);
    }
    ~ViewFromAbove() {
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        HandleClose((HHandle)m_device);
    }

private:
    void Look(const Coord3f& eye, const Coord3f& target, const Coord3f& up, float fov) {
        m_device = grtest::CreateDevice();
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        // The projection multiplies onto what the stack holds: whatever an
        // earlier test of the process left there goes first.
        GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, 2000000.0f, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye.x, &target.x, &up.x);
    }

    HGrDevice m_device = nullptr;
};

bool Bit(uint32_t visType, uint32_t level, uint32_t x, uint32_t y) {
    static const uint32_t kRowWords[5] = {13, 7, 4, 2, 1};
    const uint32_t* const mask = MapGetVisTiles(visType, level, nullptr);
    return (mask[y * kRowWords[level] + x / 32] >> (x % 32)) & 1;
}

bool AnyBit(uint32_t visType, uint32_t level) {
    const uint32_t* end = nullptr;
    const uint32_t* word = MapGetVisTiles(visType, level, &end);
    for (; word != end; ++word)
        if (*word)
            return true;
    return false;
}

struct Update {
    bool recomputed = false;
    bool water = false;
};

Update Sweep(const VisMap& vis, const Coord3f& eye, float waterLevel = 0.0f) {
    Update out;
    MapVisUpdate(&vis.map, eye, waterLevel, &out.recomputed, &out.water);
    return out;
}

TEST(MapVis, RecomputesOnlyWhenTheEyeRisesOrMoves) {
    VisMap vis(8, [](uint32_t, uint32_t) { return -100.0f; });
    const ViewFromAbove view(12000.0f, 12000.0f);
    EXPECT_TRUE(Sweep(vis, {12000.0f, 12000.0f, -400.0f}).recomputed);
    EXPECT_FALSE(Sweep(vis, {12000.0f, 12000.0f, -400.0f}).recomputed);
    // Lower within the block: the old answer stands.
    EXPECT_FALSE(Sweep(vis, {12050.0f, 12010.0f, -300.0f}).recomputed);
    EXPECT_FALSE(Sweep(vis, {12000.0f, 12000.0f, -449.0f}).recomputed);
    // 51 units above the eye of the last sweep.
    EXPECT_TRUE(Sweep(vis, {12000.0f, 12000.0f, -451.0f}).recomputed);
    // Another block, another water level.
    EXPECT_TRUE(Sweep(vis, {12200.0f, 12000.0f, -451.0f}).recomputed);
    EXPECT_FALSE(Sweep(vis, {12200.0f, 12000.0f, -451.0f}).recomputed);
    EXPECT_TRUE(Sweep(vis, {12200.0f, 12000.0f, -451.0f}, -10.0f).recomputed);
}

// Lists made from the masks rebuild when the count moves: it moves when a
// mask changes, whether or not the sweep ran again, and only then.
TEST(MapVis, TheChangeCountMovesOnlyWithTheMasks) {
    VisMap vis(8, [](uint32_t x, uint32_t) { return x > 128 ? -900.0f : -100.0f; });
    uint32_t count = 0;
    {
        const ViewFromAbove view(12000.0f, 12000.0f);
        Sweep(vis, {12000.0f, 12000.0f, -400.0f});
        count = MapGetVisChangeCount();
        EXPECT_FALSE(Sweep(vis, {12000.0f, 12000.0f, -400.0f}).recomputed);
        EXPECT_EQ(count, MapGetVisChangeCount()) << "the same masks again";
    }
    {
        // The sweep stands; the frustum narrows the masks.
        const float eye[3] = {12000.0f, 12000.0f, -400000.0f};
        const float target[3] = {20000.0f, 12000.0f, 0.0f};
        const ViewFromAbove narrow(eye, target, 0.05f);
        EXPECT_FALSE(Sweep(vis, {12000.0f, 12000.0f, -400.0f}).recomputed);
        EXPECT_NE(count, MapGetVisChangeCount());
        count = MapGetVisChangeCount();
        Sweep(vis, {12000.0f, 12000.0f, -400.0f});
        EXPECT_EQ(count, MapGetVisChangeCount());
    }
    MapVisReset();
    EXPECT_NE(count, MapGetVisChangeCount());
}

// An eye off the map sees what one on the nearest edge does; one that is
// no number at all ends nothing.
TEST(MapVis, AnEyeOutsideTheMapIsClamped) {
    VisMap vis(8, [](uint32_t x, uint32_t y) { return -30.0f * (float)((x * 7 + y * 3) % 11); });
    const ViewFromAbove view(0.0f, 24576.0f);
    Sweep(vis, {0.0f, 24576.0f, -800.0f});
    const uint32_t* end = nullptr;
    const uint32_t* const first = MapGetVisTiles(0, 0, &end);
    const std::vector<uint32_t> edge(first, end);
    MapVisResetWindow();
    Sweep(vis, {-100000.0f, 1e9f, -800.0f});
    EXPECT_EQ(edge, std::vector<uint32_t>(first, end));
    MapVisResetWindow();
    Sweep(vis, {NAN, NAN, NAN});
}

// A map file's rect need not hold whole chunks.
TEST(MapVis, ARectOfPartChunksIsWidenedToWholeOnes) {
    MapData map{};
    const float rect[4] = {-700.0f, 100.0f, 4300.0f, 7100.0f};
    memcpy(map.params.rect, rect, sizeof(rect));
    map.terrain = TrnCreate({rect[0], rect[1], rect[2], rect[3]}, 0);
    MapVisResetWindow();
    const ViewFromAbove view(1000.0f, 1000.0f);
    bool recomputed = false;
    bool water = false;
    MapVisUpdate(&map, {4300.0f, 100.0f, -500.0f}, 0.0f, &recomputed, &water);
    EXPECT_TRUE(recomputed);
    EXPECT_TRUE(AnyBit(0, 0));
    TrnDestroy(map.terrain);
    MapVisResetWindow();
}

TEST(MapVis, TerrainUnderWaterShowsWater) {
    VisMap under(8, [](uint32_t, uint32_t) { return 100.0f; });
    const ViewFromAbove view(12000.0f, 12000.0f);
    EXPECT_TRUE(Sweep(under, {12000.0f, 12000.0f, -300.0f}).water);
    EXPECT_TRUE(AnyBit(1, 4));
}

// Ground above the water on a map wider than the window: no ray goes below
// the water level, nor meets the map's edge.
TEST(MapVis, DryGroundBeyondTheWindowShowsNoWater) {
    VisMap dry(30, [](uint32_t, uint32_t) { return -100.0f; });
    const ViewFromAbove view(46000.0f, 46000.0f);
    const Update update = Sweep(dry, {46000.0f, 46000.0f, -300.0f});
    EXPECT_FALSE(update.water);
    EXPECT_FALSE(AnyBit(1, 0));
    EXPECT_TRUE(AnyBit(0, 0));
}

// Each level's bit is the OR of the four below it.
TEST(MapVis, EachLevelIsTheOrOfTheLevelBelow) {
    MapGenTerrain hills = MapGenTerrainFlat(256, 256);
    MapGenTerrainHills(&hills, 4, 3000);
    VisMap vis(8, [&](uint32_t x, uint32_t y) { return -(float)hills.heights[(y % 256) * 256 + x % 256]; });
    const ViewFromAbove view(10000.0f, 14000.0f);
    Sweep(vis, {10000.0f, 14000.0f, -1500.0f});
    ASSERT_TRUE(AnyBit(0, 0));
    for (uint32_t visType = 0; visType < 2; ++visType)
        for (uint32_t level = 1; level < 5; ++level) {
            const uint32_t side = 400 >> level;
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x) {
                    const bool below = Bit(visType, level - 1, 2 * x, 2 * y) ||
                                       Bit(visType, level - 1, 2 * x + 1, 2 * y) ||
                                       Bit(visType, level - 1, 2 * x, 2 * y + 1) ||
                                       Bit(visType, level - 1, 2 * x + 1, 2 * y + 1);
                    ASSERT_EQ(below, Bit(visType, level, x, y))
                        << visType << " " << level << " " << x << " " << y;
                }
        }
}

// A view along the ground to the north: rows behind the eye are outside the
// frustum and hold no bit.
TEST(MapVis, RowsOutsideTheFrustumAreEmpty) {
    VisMap vis(8, [](uint32_t, uint32_t) { return -100.0f; });
    const float eye[3] = {12000.0f, 12000.0f, -300.0f};
    const float target[3] = {12000.0f, 13000.0f, -300.0f};
    const ViewFromAbove view(eye, target, 0.8f);
    Sweep(vis, {eye[0], eye[1], eye[2]});
    // The camera's block row: 12000 is cell 125 from the top of a 256-cell
    // map, the window starting 12 chunks above its chunk.
    const uint32_t cameraRow = (125 - (125 / 32 - 12) * 32) / 2;
    uint32_t seenAhead = 0;
    for (uint32_t y = 0; y < 400; ++y) {
        uint32_t bits = 0;
        for (uint32_t x = 0; x < 400; ++x)
            bits += Bit(0, 0, x, y);
        if (y > cameraRow + 2)
            EXPECT_EQ(0u, bits) << y;
        else
            seenAhead += bits;
    }
    EXPECT_GT(seenAhead, 0u);
}

// The exact ground under a point: the two triangles of its cell.
double Ground(const VisMap& vis, double x, double y, uint32_t cells) {
    const double fx = x / 96.0;
    const double fy = (3072.0 * cells / 32 - y) / 96.0;
    const uint32_t c = std::min((uint32_t)fx, cells - 1);
    const uint32_t r = std::min((uint32_t)fy, cells - 1);
    const double u = fx - c;
    const double v = fy - r;
    const double a = vis.Height(c, r), b = vis.Height(c + 1, r), cc = vis.Height(c, r + 1),
                 d = vis.Height(c + 1, r + 1);
    const double z = u + v <= 1 ? a + u * (b - a) + v * (cc - a) : d + (1 - u) * (cc - d) + (1 - v) * (b - d);
    return std::min(z, 0.0);
}

// Every block whose highest corner a straight line from the lifted eye
// reaches over the real ground is set: the march errs only towards seen.
TEST(MapVis, SeesEveryBlockABruteForceHorizonTestSees) {
    MapGenTerrain hills = MapGenTerrainFlat(256, 256);
    MapGenTerrainHills(&hills, 7, 4000);
    VisMap vis(
        8, [&](uint32_t x, uint32_t y) { return 600.0f - (float)hills.heights[(y % 256) * 256 + x % 256]; });
    const uint32_t cells = 256;
    const Coord3f eye = {9000.0f, 15000.0f, (float)Ground(vis, 9000.0, 15000.0, cells) - 400.0f};
    const ViewFromAbove view(eye.x, eye.y);
    Sweep(vis, eye);
    const double eyeZ = eye.z - 50.0;
    // The window starts 12 chunks before the camera's chunk (cell 93 from
    // the left, 99 from the top).
    const int32_t windowX = (93 / 32 - 12) * 32;
    const int32_t windowY = (99 / 32 - 12) * 32;
    uint32_t seen = 0;
    for (uint32_t by = 0; by < cells / 2; ++by) {
        for (uint32_t bx = 0; bx < cells / 2; ++bx) {
            // The highest corner of the block.
            uint32_t hx = 2 * bx, hy = 2 * by;
            for (uint32_t y = 2 * by; y <= 2 * by + 2; ++y)
                for (uint32_t x = 2 * bx; x <= 2 * bx + 2; ++x)
                    if (std::min(vis.Height(x, y), 0.0f) < std::min(vis.Height(hx, hy), 0.0f)) {
                        hx = x;
                        hy = y;
                    }
            const double px = 96.0 * hx;
            const double py = 3072.0 * 8 - 96.0 * hy;
            const double pz = std::min(vis.Height(hx, hy), 0.0f);
            const double length = std::hypot(px - eye.x, py - eye.y);
            bool clear = true;
            for (double s = 100.0; s < length - 200.0 && clear; s += 40.0) {
                const double t = s / length;
                const double x = eye.x + t * (px - eye.x);
                const double y = eye.y + t * (py - eye.y);
                clear = eyeZ + t * (pz - eyeZ) < Ground(vis, x, y, cells) - 1.0;
            }
            if (!clear)
                continue;
            ++seen;
            const uint32_t wx = (uint32_t)((int32_t)(2 * bx) - windowX) / 2;
            const uint32_t wy = (uint32_t)((int32_t)(2 * by) - windowY) / 2;
            EXPECT_TRUE(Bit(0, 0, wx, wy)) << "block " << bx << ", " << by;
        }
    }
    EXPECT_GT(seen, 1000u);
}

// ---------------------------------------------------------------------------
// The "VisData" block.

void Le32(std::vector<uint8_t>* out, uint32_t value) {
    for (uint32_t k = 0; k < 4; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

void LeFloat(std::vector<uint8_t>* out, float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    Le32(out, bits);
}

// A block for cols x rows chunks; records[i] empty means none.
std::vector<uint8_t> VisBlock(uint32_t cols, uint32_t rows, const std::vector<std::vector<uint8_t>>& records,
                              float offset = 300.0f) {
    std::vector<uint8_t> heights;
    std::vector<uint8_t> body;
    const uint32_t table = cols * rows * 4;
    for (uint32_t i = 0; i < cols * rows; ++i) {
        if (i >= records.size() || records[i].empty()) {
            Le32(&heights, 0xFFFFFFFFu);
            continue;
        }
        Le32(&heights, table + (uint32_t)body.size());
        body.insert(body.end(), records[i].begin(), records[i].end());
    }
    heights.insert(heights.end(), body.begin(), body.end());
    std::vector<uint8_t> out;
    Le32(&out, 0x44534956);
    Le32(&out, 0);
    LeFloat(&out, offset);
    Le32(&out, (uint32_t)heights.size());
    out.insert(out.end(), heights.begin(), heights.end());
    return out;
}

// base, scale, then the stream.
std::vector<uint8_t> Record(float base, float scale, const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> out;
    LeFloat(&out, base);
    LeFloat(&out, scale);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

constexpr float kRect[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};

TEST(MapVisData, RecordsLowerTheTopsTheyDescribe) {
    // Block 0: 5; blocks 1 to 4: 0 (two, then a count of 2 more, skipped);
    // blocks 5 to 254: 2 (two, then a count of 248); block 255: 7.
    const std::vector<uint8_t> stream = {5, 0, 0, 2, 2, 2, 248, 7};
    const std::vector<uint8_t> bytes = VisBlock(2, 2, {{}, Record(-1000.0f, -10.0f, stream)});
    MapVisData* const data = MapVisDataRead(kRect, (uint32_t)bytes.size(), bytes.data());
    ASSERT_NE(nullptr, data);
    float blocks[256][2];
    for (auto& block : blocks)
        block[0] = block[1] = -1025.0f;
    MapVisDataApplyChunk(data, {0, 0}, blocks);
    EXPECT_EQ(-1025.0f, blocks[0][0]);
    MapVisDataApplyChunk(data, {1, 0}, blocks);
    EXPECT_EQ(-1050.0f, blocks[0][0]);
    for (uint32_t b = 1; b <= 4; ++b)
        EXPECT_EQ(-1025.0f, blocks[b][0]) << b;
    EXPECT_EQ(-1025.0f, blocks[5][0]); // -1020 is lower ground
    EXPECT_EQ(-1025.0f, blocks[254][0]);
    EXPECT_EQ(-1070.0f, blocks[255][0]);
    EXPECT_EQ(-1025.0f, blocks[255][1]);
    // Chunks beyond the table change nothing.
    MapVisDataApplyChunk(data, {5, 0}, blocks);
    MapVisDataFree(data);
    MapVisDataFree(nullptr);
}

TEST(MapVisData, DamagedRecordsAreDroppedAndTheRestKept) {
    const std::vector<uint8_t> whole = {9, 9, 254};
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
    };
    const Case kCases[] = {
        {"short", Record(0.0f, -1.0f, {9, 9, 250})},
        {"long", Record(0.0f, -1.0f, {9, 9, 255})},
        {"cut before its count", Record(0.0f, -1.0f, {9, 9})},
        {"no number", Record(NAN, -1.0f, whole)},
        {"cut in its header", {1, 2, 3}},
    };
    for (const Case& c : kCases) {
        CTestLogCapture log;
        const std::vector<uint8_t> bytes = VisBlock(2, 2, {Record(0.0f, -1.0f, whole), c.record});
        MapVisData* const data = MapVisDataRead(kRect, (uint32_t)bytes.size(), bytes.data());
        ASSERT_NE(nullptr, data) << c.name;
        EXPECT_TRUE(log.CountLines("is damaged") > 0) << c.name;
        float blocks[256][2] = {};
        MapVisDataApplyChunk(data, {1, 0}, blocks);
        EXPECT_EQ(0.0f, blocks[0][0]) << c.name;
        MapVisDataApplyChunk(data, {0, 0}, blocks);
        EXPECT_EQ(-9.0f, blocks[255][0]) << c.name;
        MapVisDataFree(data);
    }
}

TEST(MapVisData, BadHeadersGiveNoData) {
    std::vector<uint8_t> good = VisBlock(2, 2, {});
    std::vector<uint8_t> magic = good;
    magic[0] ^= 1;
    std::vector<uint8_t> zero = good;
    zero[4] = 1;
    std::vector<uint8_t> shortTable = VisBlock(2, 1, {});
    std::vector<uint8_t> longCount = good;
    longCount[12] += 1;
    const std::vector<uint8_t> kBad[] = {
        std::vector<uint8_t>(good.begin(), good.begin() + 15), magic, zero, shortTable, longCount, {}};
    for (const std::vector<uint8_t>& bytes : kBad) {
        CTestLogCapture log;
        EXPECT_EQ(nullptr, MapVisDataRead(kRect, (uint32_t)bytes.size(), bytes.data())) << bytes.size();
        EXPECT_TRUE(log.CountLines("Map visibility data") > 0) << bytes.size();
    }
    MapVisData* const data = MapVisDataRead(kRect, (uint32_t)good.size(), good.data());
    EXPECT_NE(nullptr, data);
    MapVisDataFree(data);
}

bool SkipStep(void*, const char[], const float[], uint32_t) {
    return false;
}

// The map loads whatever its "VisData" block holds.
TEST(MapVisData, AMapLoadsWithABadBlock) {
    const HArchive archive = TestOpenFreshDefaultArchive("mapvis");
    ASSERT_NE(nullptr, archive);
    IMapSetStepProc(SkipStep, nullptr);
    const std::vector<uint8_t> good = VisBlock(4, 4, {Record(-50.0f, -1.0f, {1, 1, 254})});
    const std::vector<uint8_t> kBlocks[] = {std::vector<uint8_t>(good.begin(), good.begin() + 15), good};
    for (const std::vector<uint8_t>& block : kBlocks) {
        CMapGenFile file = MapGenMapContainer(TestMapDescription(), 2);
        file.SetData(MAPGEN_KIND_VISDATA, 2, block);
        const MapGenBytes bytes = file.Save();
        const HFile stream = FileOpenStream(nullptr, 0x7A0131, 1, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(nullptr, stream);
        FileWrite(stream, bytes.data(), (uint32_t)bytes.size());
        FileClose(stream);
        ASSERT_TRUE(MapLoad(MapGenIdPath(0x7A0131).c_str(), nullptr, 0));
        EXPECT_EQ(block.size() == good.size(), MapGetCurrent()->visData != nullptr) << block.size();
        EXPECT_NE(6144.0f * 2, MapGetCurrent()->params.rect[2] - MapGetCurrent()->params.rect[0] + 1.0f);
        MapUnload();
    }
    IMapSetStepProc(nullptr, nullptr);
    FileCloseArchive(archive);
}

// ---------------------------------------------------------------------------
// The debug view.

// A hidden block's colour: every channel mixes the three, its own weighted
// most, at about half the brightness.
uint16_t Dimmed(uint16_t pixel) {
    const uint32_t r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    return (uint16_t)(((g + 4 * r + 2 * b) >> 4) << 11 | ((2 * (g + r + b)) >> 3) << 5 |
                      (g + 2 * r + 4 * b) >> 4);
}

constexpr uint16_t kTileColors[3] = {0xF800, 0x07E0, 0x001F};

// Ground at -100 with a high ridge across columns 140 to 149 and the rows
// from 200 on under the water; tile ids in stripes of one chunk.
struct DebugMap : VisMap {
    DebugMap()
        : VisMap(8, [](uint32_t x, uint32_t y) {
              return x >= 140 && x < 150 ? -3000.0f : y >= 200 ? 50.0f : -100.0f;
          }) {
        for (uint32_t y = 0; y <= 256; ++y)
            for (uint32_t x = 0; x <= 256; ++x)
                *TrnTileMapCell(map.terrain->mapMgr.tileIds, x, y) = (uint8_t)((x / 32 + y / 32) % 4);
        // Tile 3 has no colour in the table.
        map.terrain->texState.tileColors.Clear();
        map.terrain->texState.tileColors.AddRange(kTileColors, 3);
    }
    ~DebugMap() { MapVisDebugRelease(); }
};

// The eye of the debug tests: cell 125 from the left, 131 from the top, so
// that the window starts 288 cells left of and 256 above the map.
constexpr Coord3f kDebugEye = {12000.0f, 12000.0f, -400.0f};
constexpr int32_t kDebugWindowX = -288;
constexpr int32_t kDebugWindowY = -256;

TEST(MapVisDebug, ThePictureShowsTilesAndWaterWithTheHiddenBlocksDimmed) {
    DebugMap vis;
    const ViewFromAbove view(kDebugEye.x, kDebugEye.y);
    Sweep(vis, kDebugEye);
    MapVisDebugUpdate(&vis.map);
    const uint16_t* const image = IMapVisDebugImage();
    uint32_t tiles = 0, water = 0, outside = 0, hidden = 0;
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            const int32_t cellX = kDebugWindowX + 2 * (int32_t)x;
            const int32_t cellY = kDebugWindowY + 2 * (int32_t)y;
            uint16_t expected = 0x5555;
            if (cellX >= 0 && cellX < 256 && cellY >= 0 && cellY < 256) {
                const uint8_t tile = *TrnTileMapCell(vis.map.terrain->mapMgr.tileIds, cellX, cellY);
                const bool dry = vis.Height(cellX, cellY) < 0.0f;
                expected = !dry ? 0x3391 : tile < 3 ? kTileColors[tile] : 0;
                tiles += dry;
                water += !dry;
                hidden += !Bit(0, 0, x, y);
            } else {
                ++outside;
            }
            if (!Bit(0, 0, x, y))
                expected = Dimmed(expected);
            if (!Bit(0, 4, x / 16, y / 16))
                expected = Dimmed(expected);
            ASSERT_EQ(expected, image[y * 256 + x]) << x << ", " << y;
        }
    }
    // Every kind of pixel is there: the ridge hides the ground behind it.
    EXPECT_GT(tiles, 1000u);
    EXPECT_GT(water, 1000u);
    EXPECT_GT(outside, 1000u);
    EXPECT_GT(hidden, 100u);
}

// The boxes around the camera's block, from each block's top (raised by the
// height offset) to its bottom, coloured by what the sweep saw.
TEST(MapVisDebug, TheBoxesAroundTheCameraShowWhatTheSweepSaw) {
    DebugMap vis;
    const ViewFromAbove view(kDebugEye.x, kDebugEye.y);
    Sweep(vis, kDebugEye);
    MapVisDebugUpdate(&vis.map);
    TArray<HGrModel> models(4);
    MapVisDebugAddImage(&models);
    MapVisDebugAddGrid(&models);
    EXPECT_EQ(2u, models.Count());
    // The camera's block in the window: (cell - window) / 2.
    const int32_t cameraX = (125 - kDebugWindowX) / 2;
    const int32_t cameraY = (131 - kDebugWindowY) / 2;
    uint32_t boxes[3] = {};
    for (uint32_t set = 0; set < 2; ++set) {
        uint32_t count = 0;
        const IMapVisLineVertex* const corners = IMapVisDebugGetLines(set, &count);
        ASSERT_EQ(0u, count % 8);
        for (uint32_t box = 0; box < count / 8; ++box) {
            const IMapVisLineVertex& low = corners[8 * box];
            const IMapVisLineVertex& high = corners[8 * box + 7];
            EXPECT_FLOAT_EQ(192.0f, high.x - low.x);
            EXPECT_FLOAT_EQ(192.0f, high.y - low.y);
            const int32_t bx = (int32_t)std::lround((low.x - 96.0f * kDebugWindowX) / 192.0f);
            const int32_t by = (int32_t)std::lround((24576.0f - 96.0f * kDebugWindowY - high.y) / 192.0f);
            ASSERT_LE(std::abs(bx - cameraX), 16);
            ASSERT_LE(std::abs(by - cameraY), 16);
            const uint32_t cellX = (uint32_t)(2 * bx + kDebugWindowX);
            // A block with a corner on the ridge reaches up to it, one with
            // every corner there lies wholly on it.
            const bool onRidge = cellX + 2 >= 140 && cellX < 150;
            const bool withinRidge = cellX >= 140 && cellX + 2 < 150;
            EXPECT_FLOAT_EQ(onRidge ? -3240.0f : -340.0f, low.z) << bx << ", " << by;
            EXPECT_FLOAT_EQ(withinRidge ? -3000.0f : -100.0f, high.z) << bx << ", " << by;
            const bool camera = bx == cameraX && by == cameraY;
            const uint32_t expected = camera ? 0xFF0000FFu : Bit(0, 0, bx, by) ? 0xFF00FF00u : 0xFFFF0000u;
            EXPECT_EQ(expected, low.color) << bx << ", " << by;
            EXPECT_EQ(camera || Bit(0, 0, bx, by) ? 0u : 1u, set);
            ++boxes[camera ? 0 : expected == 0xFF00FF00u ? 1 : 2];
        }
    }
    // The map's edge is 33 cells above the camera: every block of the 33 x
    // 33 around it lies on the map; the ridge hides some of them.
    EXPECT_EQ(1u, boxes[0]);
    EXPECT_EQ(33u * 33u, boxes[0] + boxes[1] + boxes[2]);
    EXPECT_GT(boxes[2], 0u);
    MapVisDebugRelease();
    models.Clear();
    MapVisDebugAddImage(&models);
    MapVisDebugAddGrid(&models);
    EXPECT_EQ(0u, models.Count());
}

// The map's occluders make blocks behind a ridge count as seen, since what
// stands on them reaches above it; the toggle leaves them out, and back on
// they count with the map's own height offset again.
TEST(MapVisDebug, TheToggleLeavesTheOccludersOut) {
    VisMap vis(8, [](uint32_t x, uint32_t) { return x >= 160 && x < 170 ? -3000.0f : -100.0f; });
    // A tower over chunk (6, 4), behind the ridge from the eye's chunk (3, 4).
    std::vector<std::vector<uint8_t>> records(64);
    records[4 * 8 + 6] = Record(-50000.0f, 0.0f, {1, 1, 254});
    const std::vector<uint8_t> block = VisBlock(8, 8, records);
    vis.map.visData = MapVisDataRead(vis.map.params.rect, (uint32_t)block.size(), block.data());
    ASSERT_NE(nullptr, vis.map.visData);
    const ViewFromAbove view(kDebugEye.x, kDebugEye.y);
    const uint32_t behind = (200 - kDebugWindowX) / 2;
    const uint32_t row = (131 - kDebugWindowY) / 2;
    EXPECT_TRUE(Sweep(vis, kDebugEye).recomputed);
    EXPECT_TRUE(Bit(0, 0, behind, row));
    const uint32_t* end = nullptr;
    const uint32_t* const first = MapGetVisTiles(0, 0, &end);
    const std::vector<uint32_t> withData(first, end);
    MapToggleVisDebug();
    EXPECT_TRUE(Sweep(vis, kDebugEye).recomputed);
    EXPECT_FALSE(Bit(0, 0, behind, row));
    MapToggleVisDebug();
    EXPECT_TRUE(Sweep(vis, kDebugEye).recomputed);
    EXPECT_EQ(withData, std::vector<uint32_t>(first, end));
}

} // namespace
