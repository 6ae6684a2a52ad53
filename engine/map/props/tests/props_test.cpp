// The props block in both forms, the collision build over hand-made model
// collision streams, and the props component's ids, colours, callbacks and
// debug modes.

#include "engine/map/props/propsint.h"

#include "base/os/core/mem.h"
#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "engine/map/services/mapchunk.h"
#include "engine/model/mdlfile.h"
#include "tests/support/testarchive.h"
#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"
#include "tools/mapgen/mapgenprops.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The scale code whose factor is nearest 1 (1.00390625: no code gives 1).
constexpr uint8_t kScaleOne = 128;
// Codes run linearly from 1/128 in steps of 1.9921875/256: code 0 gives 0.0078125, code 255 about
// 1.992218. The tests multiply by this factor instead of treating code 128 as exactly 1.
constexpr float kScale = 1.0f / 128 + kScaleOne * (1.9921875f / 256);

// The sides are multiples of 1536, the partition cell size the tests below count with, so the map
// is 8 cells a side and cell borders fall at 0 and 1536.
const PropsRect kRect = {-6144.0f, -6144.0f, 6144.0f, 6144.0f};

// Builds a list in which each name ends in a zero and one more zero ends the list; no names give a
// single zero. The zeros lie inside the string, so its length must be carried along: rebuilding it
// from a bare pointer would keep the first name only.
std::u16string Names(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& name : names)
        list += name + u'\0';
    return list + u'\0';
}

// The result is copied out on failure too, so a caller has to look at the return value before
// reading the bytes.
bool Bloat(const MapGenBytes& stored, const std::u16string& names, MapGenBytes* out) {
    TArray<uint8_t> bytes;
    const bool bloated = PropsBloat((uint32_t)stored.size(), stored.data(), names.c_str(), nullptr, &bytes);
    out->assign(bytes.begin(), bytes.end());
    return bloated;
}

// The caller owns the props returned and gives them up with PropsDestroy. Null means the block was
// refused. With wantPath false the path data in the block is passed over, so no plane owners come
// back.
MapProps* Import(const MapGenBytes& loaded, const std::u16string& names, bool wantPath = true) {
    return PropsImport(kRect, (uint32_t)loaded.size(), loaded.data(), names.c_str(), wantPath);
}

// A model file's collision record: u8 layer, flags, portal, portal layer,
// then x, y, z.
struct ModelPoint {
    uint8_t layer, flags, portal, portalLayer;
    float x, y, z;
};

// A loose collision stream with the records and one extent of index 0
// giving the radius.
std::u16string MakeModel(const std::vector<ModelPoint>& points, float radius) {
    // The collision mesh chunk is written only when there are points, the extents chunk in every
    // case, so a model without points still has a radius.
    const HRiff riff = RiffCreate(MDL_RIFF_TYPE_MODEL);
    if (!points.empty()) {
        TArray<uint8_t>* out = RiffBeginChunk(riff, MDL_CHUNK_COLLISION_MESHES);
        std::vector<uint8_t> bytes;
        TestAppendLe32(&bytes, 2);
        TestAppendLe32(&bytes, (uint32_t)points.size());
        // A record takes 16 bytes: the four single bytes, then the three floats as little-endian
        // bit patterns. Flag value 2 ends an outline, so the last point of an outline in the test
        // models carries it.
        for (const ModelPoint& p : points) {
            bytes.insert(bytes.end(), {p.layer, p.flags, p.portal, p.portalLayer});
            for (float v : {p.x, p.y, p.z})
                TestAppendLe32(&bytes, std::bit_cast<uint32_t>(v));
        }
        out->AddRange(bytes.data(), (uint32_t)bytes.size());
        RiffEndChunk(riff, MDL_CHUNK_COLLISION_MESHES);
    }
    TArray<uint8_t>* out = RiffBeginChunk(riff, MDL_CHUNK_COLLISION_EXTENTS);
    std::vector<uint8_t> bytes;
    // The radius is the eighth word, 28 bytes into the chunk. The fourth word holds 9.0, a value
    // the radius checks never expect, so taking the wrong word would show.
    for (uint32_t word :
         {1u, 2u, 5u, std::bit_cast<uint32_t>(9.0f), 0u, 0u, 0u, std::bit_cast<uint32_t>(radius), 0u, 0u})
        TestAppendLe32(&bytes, word);
    out->AddRange(bytes.data(), (uint32_t)bytes.size());
    RiffEndChunk(riff, MDL_CHUNK_COLLISION_EXTENTS);
    TArray<uint8_t> image;
    // The stream is saved to memory before the handle is closed, and the image is then written
    // under a name of its own, so models made in one test do not overwrite each other.
    RiffSave(riff, &image);
    RiffClose(riff);
    return TestMakeFile(TestUniqueName("prop", "mdl"), std::string((const char*)image.Data(), image.Count()));
}

// Fields not given here, such as z, the angles, the footprint and the radius, keep their defaults;
// tests set them afterwards. In the component tests a radius left at 0 means that it is unknown.
MapGenProp Prop(uint16_t nameIndex, float x, float y, uint8_t scaleCode = kScaleOne, uint8_t flags = 0) {
    MapGenProp prop = {};
    prop.nameIndex = nameIndex;
    prop.x = x;
    prop.y = y;
    prop.scaleCode = scaleCode;
    prop.flags = flags;
    return prop;
}

// The path data of a stored block bloated and imported.
struct Built {
    // The points, portals and owners come from the imported props, while the radii are read
    // straight out of the loaded bytes, one for each stored prop in order.
    MapGenBytes loaded;
    TArray<PropsCollisionPoint> points;
    TArray<Coord2f> portals;
    std::vector<uint16_t> owners;
    std::vector<float> radii;
};

// Runs the whole path of a block: stored form, bloat, import, path data. Failures are reported
// with EXPECT because the fatal ASSERT macros need a function returning void; on a failed import
// the result holds just the loaded bytes.
Built Build(const MapGenProps& stored, const std::u16string& names) {
    Built built;
    EXPECT_TRUE(Bloat(MapGenPropsStoredBlock(stored), names, &built.loaded));
    MapProps* const props = Import(built.loaded, names);
    EXPECT_TRUE(props);
    if (!props)
        return built;
    MapPropsGetPathPoints(props, &built.points, &built.portals);
    uint32_t count = 0;
    // The owners are copied while the props still exist, so the result does not lean on a pointer
    // the component gave out.
    const uint16_t* owners = MapPropsGetPlaneOwners(props, &count);
    built.owners.assign(owners, owners + count);
    for (uint32_t i = 0; i < stored.props.size(); ++i) {
        // Chunk 0's records follow the header, the chunk header and the count.
        size_t at = 12;
        // Records vary in length: the fixed part plus 8 bytes for each footprint point. After a
        // first prop with two points, the second record starts at 12 + 48 + 16 = 76 and its radius
        // lies at 76 + 42 = 118.
        for (uint32_t k = 0; k < i; ++k)
            at += PROPS_RECORD_BYTES + 8 * stored.props[k].footprint.size();
        float radius;
        // Fields are packed without padding, so the first radius sits at byte 54, which is no
        // multiple of 4; memcpy reads it without needing alignment.
        memcpy(&radius, built.loaded.data() + at + 42, 4);
        built.radii.push_back(radius);
    }
    PropsDestroy(props);
    return built;
}

// The offset counts from the start of the first record, 12 bytes into the block. Nothing is
// checked against the size, so callers first assert that the bloat succeeded.
float RecordFloat(const MapGenBytes& loaded, size_t offset) {
    float value;
    memcpy(&value, loaded.data() + 12 + offset, 4);
    return value;
}

// ---------------------------------------------------------------------------
// The block's two forms

TEST(PropsFormat, EmptyStoredBlockBloatsToTheLoadedChunkList) {
    for (uint8_t version : {PROPS_VERSION, PROPS_VERSION_NEWER}) {
        for (bool withTextures : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (withTextures ? " with textures" : ""));
            MapGenProps stored;
            stored.version = version;
            // The id names prop 0 although there are no props. The bloat carries ids over as they
            // are; it is the import that checks them against the prop count.
            stored.ids = {{7, 0}};
            stored.withTextures = withTextures;
            MapGenBytes loaded;
            ASSERT_TRUE(Bloat(MapGenPropsStoredBlock(stored), u"", &loaded));
            MapGenProps expected = stored;
            // Either stored version comes out as PROPS_VERSION, and with no collision layers there
            // are no plane owners to write.
            expected.version = PROPS_VERSION;
            expected.planeOwners.clear();
            EXPECT_EQ(MapGenPropsBlock(expected), loaded);
        }
    }
}

TEST(PropsFormat, BloatUnpacksAnglesScaleAndFootprint) {
    MapGenProps stored;
    MapGenProp prop = Prop(0, 100, 200, 0);
    prop.z = 7;
    // Footprint points are offsets from the prop, added without its scale: at (100, 200), (-3, 5)
    // becomes (97, 205) and (4, -6) becomes (104, 194), although the scale here is just 0.0078125.
    prop.footprint = {{-3, 5}, {4, -6}};
    stored.props = {prop, Prop(0, 0, 0, 255)};
    // An angle byte of 64 is a quarter of the 256 steps in a full turn. It swings forward from (0,
    // 1, 0), as in the first record, to (1, 0, 0).
    stored.props[1].angleC = 64;
    MapGenBytes loaded;
    ASSERT_TRUE(Bloat(MapGenPropsStoredBlock(stored), Names({u"none.mdl"}), &loaded));
    // First record: up at 14, forward at 26, scale at 38, points after 48.
    EXPECT_EQ(0.0078125f, RecordFloat(loaded, 38));
    EXPECT_EQ(0.0f, RecordFloat(loaded, 14));
    EXPECT_EQ(0.0f, RecordFloat(loaded, 18));
    EXPECT_EQ(-1.0f, RecordFloat(loaded, 22));
    EXPECT_EQ(0.0f, RecordFloat(loaded, 26));
    EXPECT_EQ(1.0f, RecordFloat(loaded, 30));
    EXPECT_EQ(0.0f, RecordFloat(loaded, 34));
    EXPECT_EQ(97.0f, RecordFloat(loaded, 48));
    EXPECT_EQ(205.0f, RecordFloat(loaded, 52));
    // The second record follows the 48 fixed bytes of the first and its two footprint points of 8
    // bytes each.
    const size_t second = 48 + 16;
    EXPECT_NEAR(1.9922180f, RecordFloat(loaded, second + 38), 1e-6f);
    EXPECT_EQ(1.0f, RecordFloat(loaded, second + 26));
    // The cosine of a quarter turn is not exactly zero in floating point, so this component is
    // compared with a tolerance.
    EXPECT_NEAR(0.0f, RecordFloat(loaded, second + 30), 1e-7f);
    // The writer's own unpacking agrees to the bit.
    stored.props[0].radius = 0;
    stored.props[1].radius = 0;
    MapGenProps expected = stored;
    expected.planeOwners.clear();
    expected.collision = {{97, 205, 0, 0, 0, 0, 0}, {104, 194, 0, 0, PROPS_POINT_LAST, 0, 0}};
    EXPECT_EQ(MapGenPropsBlock(expected), loaded);
}

// The bloated bytes of a fixed block feed the path data's checksum: they are
// the same on every build.
TEST(PropsFormat, BloatedBytesArePinned) {
    // The path differs from call to call while the hash below is fixed, so no part of the file
    // name may find its way into the loaded bytes.
    const std::u16string model = MakeModel({{0, 0, 0, 0, -10, -10, 0},
                                            {0, 0, 1, 1, 10, -10, 0},
                                            {0, 0, 0, 0, 10, 10, 0},
                                            {0, 2, 0, 0, -10, 10, 0},
                                            {1, 0, 0, 0, -5, -5, -20},
                                            {1, 2, 0, 0, 5, 5, -20}},
                                           37.5f);
    MapGenProps stored;
    for (uint8_t i = 0; i < 12; ++i) {
        // Fractional positions, twelve scales and twelve sets of angles send many different values
        // through the rounding. The largest codes, 100 + 121 = 221 for the scale and 11 * 23 = 253
        // for angleC, still fit a byte.
        MapGenProp prop = Prop(0, 1000.4f + 97.3f * i, -2000.6f + 41.9f * i, (uint8_t)(100 + 11 * i));
        prop.angleA = (uint8_t)(i * 3);
        prop.angleB = (uint8_t)(i * 7);
        prop.angleC = (uint8_t)(i * 23);
        prop.footprint = {{-3, 5}, {(int16_t)i, 9}};
        stored.props.push_back(prop);
    }
    MapGenBytes loaded;
    ASSERT_TRUE(Bloat(MapGenPropsStoredBlock(stored), Names({model}), &loaded));
    // The hash covers the whole block, so a change of layout, of rounding or of the order of the
    // points shows here even where the other tests still pass.
    EXPECT_EQ(0x97B36A2Eu, HashBytes(loaded.data(), loaded.size()));
}

TEST(PropsFormat, LoadedBlocksImport) {
    MapGenProps block;
    block.props = {Prop(0, 10, 20), Prop(1, -30, 40)};
    block.ids = {{500, 1}};
    struct Case {
        const char* title;
        uint8_t version;
        bool withTextures;
    };
    const Case cases[] = {{"version 17", 17, false}, {"version 18", 18, false}, {"texture names", 17, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        block.version = c.version;
        block.withTextures = c.withTextures;
        // The pairs are a prop and a name index: prop 0 takes name 2, "skin.tex", while 9 lies
        // past the three names. A bad texture index merely leaves the prop without a texture name,
        // whereas a bad model index refuses the whole block.
        block.textures = {{0, 2}, {1, 9}};
        MapProps* const props = Import(MapGenPropsBlock(block), Names({u"a.mdl", u"b.mdl", u"skin.tex"}));
        ASSERT_TRUE(props);
        EXPECT_EQ(2u, PropsGetCount(props));
        EXPECT_EQ(1, PropsFindById(props, 500));
        const char16_t* const texture = props->propArray[0]->textureName;
        // A missing name arrives as a null pointer, from which a string must not be built, so it
        // is turned into an empty string before comparing.
        EXPECT_EQ(c.withTextures ? std::u16string(u"skin.tex") : std::u16string(),
                  texture ? std::u16string(texture) : std::u16string());
        // A name index past the list gives no name.
        EXPECT_EQ(nullptr, props->propArray[1]->textureName);
        PropsDestroy(props);
    }
}

// Overwrites bytes in a copy and never changes the length; the replacement has to fit inside the
// block, as nothing checks it.
MapGenBytes Patched(MapGenBytes bytes, size_t at, std::vector<uint8_t> with) {
    std::copy(with.begin(), with.end(), bytes.begin() + (ptrdiff_t)at);
    return bytes;
}

// Keeps the first bytes only. A length beyond the block would pad it with zeros instead of cutting
// it.
MapGenBytes Cut(MapGenBytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Each case spoils one thing in a block or its name list and expects a single log line naming the
// reason.
TEST(PropsFormat, RefusedBlocksLeaveNothing) {
    MapGenProps block;
    block.props = {Prop(0, 10, 20)};
    block.ids = {{500, 0}};
    block.withTextures = true;
    const MapGenBytes good = MapGenPropsBlock(block);
    const MapGenBytes stored = MapGenPropsStoredBlock(block);
    MapGenProps badId = block;
    badId.ids = {{500, 1}};
    // Counted from the end: the end chunk takes 5 bytes and the empty texture chunk 8, its own
    // 5-byte header and 3 bytes of content. The byte at chunk6 + 5 is therefore the first of the
    // content.
    const size_t chunk6 = good.size() - 5 - 8;
    struct Case {
        const char* title;
        bool bloat; // else import
        MapGenBytes bytes;
        std::u16string names;
        const char* logged;
    };
    const std::u16string names = Names({u"a.mdl"});
    // In the loaded form the version is byte 4, the first chunk's kind byte 5, its length starts
    // at 6, the prop count at 10 and the first name index at 12. The stored form has a 6-byte
    // header and a 2-byte count, so its first name index is at 8. A length of 40 is too short for
    // the count and one 48-byte record, which need 50; cutting the stored block at 20 leaves 12 of
    // the record's 20 bytes.
    const Case cases[] = {
        {"short header", false, Cut(good, 4), names, "block too short"},
        {"wrong magic", false, Patched(good, 0, {0x93}), names, "wrong magic"},
        {"version 16", false, Patched(good, 4, {16}), names, "version 16 not read"},
        {"version 19 stored", true, Patched(stored, 4, {19}), names, "version 19 not read"},
        {"first chunk not props", false, Patched(good, 5, {1}), names, "props chunk missing"},
        {"chunk length past the end", false, Patched(good, 6, {0xFF, 0xFF}), names, "props chunk missing"},
        {"record past its chunk", false, Patched(good, 6, {40}), names, "prop 0 runs past the block"},
        {"name index out of range", false, good, Names({}), "props without model names"},
        {"name index past the list", false, Patched(good, 12, {1}), names, "prop 0 names model 1 of 1"},
        {"stored name index past the list", true, Patched(stored, 8, {1}), names,
         "prop 0 names model 1 of 1"},
        {"id of no prop", false, MapGenPropsBlock(badId), names, "id 500 names prop 1 of 1"},
        {"texture chunk not led by 0", false, Patched(good, chunk6 + 5, {1}), names,
         "texture chunk does not start with 0"},
        {"stored texture chunk not led by 0", true, Patched(stored, stored.size() - 4, {1}), names,
         "texture chunk does not start with 0"},
        {"no end", false, Cut(good, good.size() - 5), names, "end chunk missing"},
        {"stored block cut in a record", true, Cut(stored, 20), names, "prop 0 runs past the block"},
        {"stored ids missing", true, Cut(stored, 6 + 2 + 20), names, "id chunk missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CTestLogCapture log;
        if (c.bloat) {
            TArray<uint8_t> out;
            // One byte is already in the array, so the count of 1 afterwards shows that a refused
            // bloat neither appended output nor emptied the caller's array.
            out.Add(0xAB);
            EXPECT_FALSE(
                PropsBloat((uint32_t)c.bytes.size(), c.bytes.data(), c.names.c_str(), nullptr, &out));
            EXPECT_EQ(1u, out.Count());
        } else {
            EXPECT_EQ(nullptr, Import(c.bytes, c.names));
        }
        EXPECT_EQ(1u, log.CountLines(std::string("Props: ") + c.logged)) << log.Text();
    }
}

TEST(PropsFormat, ChunkFourThenEndImportsWithoutTextureNames) {
    MapGenProps block;
    block.props = {Prop(0, 10, 20)};
    MapProps* const props = Import(MapGenPropsBlock(block), Names({u"a.mdl"}), false);
    ASSERT_TRUE(props);
    EXPECT_EQ(nullptr, props->propArray[0]->textureName);
    // Starts at a value other than 0, so that the 0 below must have been written by the call.
    uint32_t owners = 9;
    MapPropsGetPlaneOwners(props, &owners);
    EXPECT_EQ(0u, owners); // path data passed over
    PropsDestroy(props);
}

// ---------------------------------------------------------------------------
// The collision build

TEST(PropsCollision, PropsOfOneFileShareItsRadius) {
    // An outline of one point, ended by flag 2, so each prop using the model adds exactly one
    // collision point.
    const std::u16string model = MakeModel({{0, 2, 0, 0, 1, 1, 0}}, 10.0f);
    MapGenProps stored;
    stored.props = {Prop(0, 0, 0, kScaleOne), Prop(1, 0, 0, 255)};
    // The second name differs in case only: one file.
    std::u16string upper = model;
    for (char16_t& ch : upper)
        ch = ch >= u'a' && ch <= u'z' ? (char16_t)(ch - 32) : ch;
    CTestLogCapture log;
    const Built built = Build(stored, Names({model, upper}));
    // What the props share is the file's own radius of 10; each multiplies it by its own scale,
    // giving 10.0390625 and about 19.92.
    EXPECT_EQ((std::vector<float>{kScale * 10.0f, (1.0f / 128 + 255 * (1.9921875f / 256)) * 10.0f}),
              built.radii);
    EXPECT_EQ(2u, built.points.Count());
}

TEST(PropsCollision, NoCollisionFlagKeepsFootprintAndRadiusOnly) {
    const std::u16string model = MakeModel({{1, 0, 0, 0, 0, 0, -5}, {1, 2, 0, 0, 8, 0, -5}}, 4.0f);
    MapGenProps stored;
    stored.props = {Prop(0, 50, 60, kScaleOne, PROP_FLAG_NO_COLLISION)};
    stored.props[0].footprint = {{1, 1}, {2, 2}, {3, 1}};
    const Built built = Build(stored, Names({model}));
    // The three points are the footprint's; both points of the model's layer are dropped and no
    // plane gets an owner. The model is still read, since the radius is wanted even without
    // collision.
    ASSERT_EQ(3u, built.points.Count());
    EXPECT_EQ(PROPS_POINT_LAST, built.points[2].flags);
    EXPECT_TRUE(built.owners.empty());
    EXPECT_EQ(std::vector<float>{kScale * 4.0f}, built.radii);
}

TEST(PropsCollision, NearlyCollinearPointsSimplify) {
    struct Case {
        float offset;
        uint32_t kept;
    };
    // The distance is taken with the fast reciprocal root, good to 0.2%.
    for (const Case& c : {Case{1.9f, 2}, Case{2.01f, 3}, Case{2.5f, 3}}) {
        SCOPED_TRACE(c.offset);
        // The middle point lies off the line between its neighbours by the offset, and is dropped
        // when that is under about 2 units. Offsets 1.9 and 2.01 both round to 2 yet give
        // different counts, so the distance has to be taken before the points are rounded to whole
        // units.
        const std::u16string model =
            MakeModel({{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 8, c.offset, 0}, {0, 2, 0, 0, 16, 0, 0}}, 1.0f);
        MapGenProps stored;
        stored.props = {Prop(0, 0, 0, kScaleOne)};
        EXPECT_EQ(c.kept, Build(stored, Names({model})).points.Count());
    }
}

TEST(PropsCollision, LayersAndPortalsNumberMapWide) {
    const std::u16string first = MakeModel({{1, 2, 1, 0, 0, 0, -1},
                                            {2, 2, 0, 0, 0, 0, -2},
                                            {3, 2, 2, 1, 0, 0, -3},
                                            {0, 0, 0, 0, 0, 0, 0},
                                            {0, 2, 0, 0, 5, 0, 0}},
                                           1.0f);
    const std::u16string second = MakeModel(
        {{1, 2, 0, 0, 0, 0, -1}, {2, 2, 0, 0, 0, 0, -2}, {0, 0, 1, 2, 0, 0, 0}, {0, 2, 0, 0, 3, 0, 0}}, 1.0f);
    MapGenProps stored;
    stored.props = {Prop(0, 0, 0), Prop(1, 100, 0)};
    const Built built = Build(stored, Names({first, second}));
    // The list is indexed by plane. Plane 0 is the ground, entered with owner 0; the first prop's
    // layers 1 to 3 become planes 1 to 3, and the second's layers 1 and 2 become planes 4 and 5.
    EXPECT_EQ((std::vector<uint16_t>{0, 0, 0, 0, 1, 1}), built.owners);
    std::vector<uint32_t> planes, portals, far;
    for (const PropsCollisionPoint& p : built.points) {
        planes.push_back(p.plane);
        portals.push_back(p.portal);
        far.push_back(p.farPlane);
    }
    // Ground points first, in prop order, then the layers.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 1, 2, 3, 4, 5}), planes);
    // Portals are numbered on from prop to prop: the first model has portals 1 and 2, so the
    // second model's portal 1 becomes 3. That point comes third in the list because it is on the
    // ground.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 3, 0, 1, 0, 2, 0, 0}), portals);
    // A portal's far layer is moved along with its prop's planes: layer 2 of the second prop is
    // plane 5. The first prop's portals lead to layer 0, which stays the ground, and to its layer
    // 1, which is plane 1.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 5, 0, 0, 0, 1, 0, 0}), far);
    // The two entries are the ends of the edge starting at the second prop's ground portal point:
    // x 100, and 100 + 3 * 1.00390625, rounded to 103. The portals in one-point outlines add
    // nothing here.
    ASSERT_EQ(2u, built.portals.Count());
    EXPECT_EQ(100.0f, built.portals[0].x);
    EXPECT_EQ(103.0f, built.portals[1].x);
}

TEST(PropsCollision, PointsRoundToWholeUnits) {
    const std::u16string model = MakeModel({{0, 2, 0, 0, 10, 0, 0.25f}}, 1.0f);
    MapGenProps stored;
    stored.props = {Prop(0, 1000.4f, 2000.6f, kScaleOne)};
    stored.props[0].z = 3;
    const Built built = Build(stored, Names({model}));
    ASSERT_EQ(1u, built.points.Count());
    // Rounding comes after scaling and placing: 1000.4 + 10.0390625 is 1010.4390625, so 1010.
    // Height is left alone and keeps its fraction.
    EXPECT_EQ(1010.0f, built.points[0].x);
    EXPECT_EQ(2001.0f, built.points[0].y);
    EXPECT_EQ(3.0f + kScale * 0.25f, built.points[0].z);
}

TEST(PropsCollision, MissingModelFileGivesFootprintOnly) {
    MapGenProps stored;
    stored.props = {Prop(0, 0, 0)};
    stored.props[0].footprint = {{1, 1}, {2, 2}};
    CTestLogCapture log;
    const Built built = Build(stored, Names({TestWidePath(TestTempPath("no-such-prop.mdl"))}));
    EXPECT_EQ(2u, built.points.Count());
    // A radius of 0 marks the size as unknown, and the bloat still succeeds, since the footprint
    // comes from the block itself.
    EXPECT_EQ(std::vector<float>{0.0f}, built.radii);
    EXPECT_EQ(1u, log.CountLines("could not be opened")) << log.Text();
}

// Model files of the archive: one whose collision stream is there, and one
// the archive lacks altogether, which is told and leaves its props their
// footprints.
TEST(PropsCollision, ArchiveModelFiles) {
    const HArchive archive = TestOpenFreshDefaultArchive("props");
    ASSERT_TRUE(archive);
    const std::u16string loose = MakeModel({{0, 2, 0, 0, 1, 1, 0}}, 6.0f);
    const HFile source = FileOpen(loose.c_str(), FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(source);
    uint32_t bytes = 0;
    // The bytes belong to the locked file, so they are written to the archive's stream before the
    // unlock, and the stream is closed before the build reads it.
    const void* data = FileLock(source, &bytes);
    const HFile stream = FileOpenStream(nullptr, 0x7A0998, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(stream);
    FileWrite(stream, data, bytes);
    FileClose(stream);
    FileUnlock(source, data);
    FileClose(source);
    char16_t present[FILE_ID_PATH_CHARS], missing[FILE_ID_PATH_CHARS];
    // The name list can hold a path made from a file id in place of a loose file's path; the build
    // then looks for the model's collision stream in the archive.
    FileMakeIdPath(present, FILE_ID_PATH_CHARS, 0x7A0998);
    FileMakeIdPath(missing, FILE_ID_PATH_CHARS, 0x7A0999);
    MapGenProps stored;
    stored.props = {Prop(0, 0, 0), Prop(1, 0, 0)};
    stored.props[1].footprint = {{1, 1}, {2, 2}};
    CTestLogCapture log;
    const Built built = Build(stored, Names({present, missing}));
    EXPECT_EQ((std::vector<float>{kScale * 6.0f, 0.0f}), built.radii);
    // One point from the model present, two from the footprint of the prop whose model is missing.
    EXPECT_EQ(3u, built.points.Count());
    EXPECT_EQ(1u, log.CountLines("Prop FileExists: 007a0999")) << log.Text();
    // Counting the message without an id shows that the model which is there was not reported as
    // well.
    EXPECT_EQ(1u, log.CountLines("Prop FileExists")) << log.Text();
    FileCloseArchive(archive);
}

TEST(PropsCollision, PointsPastTheRoundingRangeRefuseTheBloat) {
    const std::u16string model = MakeModel({{0, 2, 0, 0, 1, 0, 0}}, 1.0f);
    MapGenProps stored;
    // Three million units is more than the rounding takes. One such point refuses the whole block
    // instead of being clamped or left out.
    stored.props = {Prop(0, 3.0e6f, 0)};
    CTestLogCapture log;
    MapGenBytes loaded;
    EXPECT_FALSE(Bloat(MapGenPropsStoredBlock(stored), Names({model}), &loaded));
    EXPECT_EQ(1u, log.CountLines("collision point of prop 0 out of range")) << log.Text();
}

// ---------------------------------------------------------------------------
// The component

MapProps* ImportProps(std::vector<MapGenProp> list, std::vector<std::pair<uint16_t, uint16_t>> ids = {}) {
    MapGenProps block;
    block.props = std::move(list);
    block.ids = std::move(ids);
    return Import(MapGenPropsBlock(block), Names({u"a.mdl", u"b.mdl"}), false);
}

TEST(Props, IdsFindPropsAndStopDistanceCulling) {
    MapProps* const props =
        ImportProps({Prop(0, 0, 0), Prop(0, 0, 0, kScaleOne, PROP_FLAG_ID_KEEPS_CULL), Prop(1, 0, 0)},
                    {{70000 & 0xFFFF, 0}, {9, 1}});
    ASSERT_TRUE(props);
    EXPECT_EQ(0, PropsFindById(props, 70000 & 0xFFFF));
    EXPECT_EQ(1, PropsFindById(props, 9));
    EXPECT_EQ(-1, PropsFindById(props, 10));
    // Having an id sets PROP_FLAG_HAS_ID on a prop, except where PROP_FLAG_ID_KEEPS_CULL is set:
    // the second prop has id 9 and its flags stay as they were.
    EXPECT_EQ(PROP_FLAG_HAS_ID, props->propArray[0]->flags);
    EXPECT_EQ(PROP_FLAG_ID_KEEPS_CULL, props->propArray[1]->flags);
    TArray<PropsPlacement> placements;
    PropsGetPlacements(props, &placements);
    ASSERT_EQ(3u, placements.Count());
    EXPECT_EQ(9, placements[1].id);
    EXPECT_EQ(-1, placements[2].id);
    EXPECT_EQ(std::u16string(u"b.mdl"), placements[2].fileName);
    PropsDestroy(props);
}

TEST(Props, UnknownRadiusIsTakenLarge) {
    // In the middle of a cell of 1536 units.
    MapGenProp known = Prop(0, 768, 768);
    known.radius = 30;
    MapProps* const props =
        ImportProps({Prop(0, 1536 - 100, 768), known, Prop(1, 0, 0, kScaleOne, PROP_FLAG_GLOBAL)});
    ASSERT_TRUE(props);
    const PartitionEntry& entry = props->propArray[0]->m_partitionEntry;
    const PartitionEntry& small = props->propArray[1]->m_partitionEntry;
    // 200 units reach into the neighbouring cells of 1536 units; 30 do not.
    EXPECT_EQ(2, entry.m_rect[2] - entry.m_rect[0]);
    EXPECT_EQ(1, small.m_rect[2] - small.m_rect[0]);
    // A global prop is kept in its own list and never entered in the partition, so its cell
    // rectangle stays empty.
    ASSERT_EQ(1u, props->globalProps.Count());
    EXPECT_EQ(props->propArray[2], props->globalProps[0]);
    EXPECT_EQ(0, props->propArray[2]->m_partitionEntry.m_rect[2]);
    // Never drawn: no model, no file name.
    EXPECT_EQ(nullptr, PropsGetFileName(props, 0));
    EXPECT_EQ(nullptr, PropsGetModel(props, 0));
    PropsDestroy(props);
}

int s_callbackCalls = 0;
void CountCallback(HGrTexture, uintptr_t, int) {
    ++s_callbackCalls;
}

// A prop takes its model's size once it has its model: the box's extent of
// 27 units, where 200 stood in before.
TEST(Props, ModelGivesTheRadius) {
    const TestModel& box = TestModelFind("box");
    const std::u16string file =
        TestMakeFile(TestUniqueName("box", "mdl"),
                     std::string((const char*)box.files.bloated.data(), box.files.bloated.size()));
    MapGenProps block;
    block.props = {Prop(0, 1536 - 100, 768), Prop(0, 1536 - 100, -768)};
    MapProps* const props = Import(MapGenPropsBlock(block), Names({file}), false);
    ASSERT_TRUE(props);
    IProps::Prop* const prop = props->propArray[0];
    EXPECT_EQ(2, prop->m_partitionEntry.m_rect[2] - prop->m_partitionEntry.m_rect[0]);
    // Creating the model replaces the assumed size and enters the prop in the partition again:
    // 1436 + 27 is 1463, short of the border at 1536, so one cell is left of two.
    IPropsCreateModel(props, prop);
    ASSERT_TRUE(prop->model);
    EXPECT_EQ(27.0f, prop->modelData->radius);
    EXPECT_EQ(1, prop->m_partitionEntry.m_rect[2] - prop->m_partitionEntry.m_rect[0]);
    EXPECT_EQ(file, PropsGetFileName(props, 0));
    // Sharing a file is not enough: the second prop has had no model created, so it still reports
    // no name.
    EXPECT_EQ(nullptr, PropsGetFileName(props, 1));
    const HModel model = PropsGetModel(props, 0);
    ASSERT_TRUE(model);
    // The handle from PropsGetModel is the caller's to close; the prop keeps its own model.
    HandleClose((HHandle)model);
    // Seven steps of the debug display go round to the normal one, the
    // model taking each step's effect.
    for (int i = 0; i < 7; ++i)
        PropsCycleVisMode(props);
    EXPECT_EQ(6u, PropsGetVisMode(props));
    // The box has no texture of its own at blit 2 or 1: the colour and the
    // callback are kept for the prop, and nothing is called.
    PropsSetColor(props, 0, 0.5f, 1, 0, 1, 1);
    s_callbackCalls = 0;
    PropsSetTextureCallback(props, 0, 9, CountCallback);
    // Entry 0 of both lists means none, so the first colour and the first callback get index 1.
    EXPECT_EQ(1, prop->color);
    EXPECT_EQ(1, prop->callback);
    EXPECT_EQ(0, s_callbackCalls);
    PropsSetTextureCallback(props, 0, 0, nullptr);
    EXPECT_EQ(0, prop->callback);
    // A prop of a file whose model is known takes its size at once.
    PropsRecord record = {};
    record.position = {1536 - 100, 768, 0};
    // At scale 2 the known radius of 27 reaches 54 units, from 1436 to 1490, still inside the
    // cell. The unknown size of 200 would have crossed the border.
    record.scale = 2;
    IProps::Prop* const later = IPropsAdd(props, record, file.c_str(), nullptr);
    EXPECT_EQ(prop->modelData, later->modelData);
    EXPECT_EQ(1, later->m_partitionEntry.m_rect[2] - later->m_partitionEntry.m_rect[0]);
    PropsDestroy(props);
}

TEST(Props, ColourVariantsAreShared) {
    MapProps* const props = ImportProps({Prop(0, 0, 0), Prop(1, 0, 0)});
    ASSERT_TRUE(props);
    PropsSetColor(props, 0, 0.5f, 1, 0.25f, 1, 1);
    PropsSetColor(props, 0, 0.5f, 1, 0.25f, 1, 1);
    PropsSetColor(props, 1, 0.5f, 1, 0.25f, 1, 1);
    // Three calls with the same colour leave entry 0 and one shared entry. Colours are matched on
    // every component, so changing only the last one, as below, makes a third entry and leaves the
    // other prop's alone.
    EXPECT_EQ(2u, props->colors.Count());
    EXPECT_EQ(1, props->propArray[0]->color);
    EXPECT_EQ(1, props->propArray[1]->color);
    PropsSetColor(props, 1, 0.5f, 1, 0.25f, 1, 0.75f);
    EXPECT_EQ(3u, props->colors.Count());
    EXPECT_EQ(2, props->propArray[1]->color);
    PropsDestroy(props);
}

void CallbackA(HGrTexture, uintptr_t, int) {}
void CallbackB(HGrTexture, uintptr_t, int) {}

TEST(Props, TextureCallbacksAreKeptByContext) {
    MapProps* const props = ImportProps({Prop(0, 0, 0), Prop(1, 0, 0)});
    ASSERT_TRUE(props);
    PropsSetTextureCallback(props, 0, 77, CallbackA);
    // The context alone is the key: with 77 already listed, the second prop takes the same entry,
    // which keeps CallbackA, and CallbackB is not stored.
    PropsSetTextureCallback(props, 1, 77, CallbackB);
    EXPECT_EQ(2u, props->callbacks.Count());
    EXPECT_EQ(1, props->propArray[1]->callback);
    EXPECT_EQ(&CallbackA, props->callbacks[1].callback);
    // Context 0 takes the callback off the prop even when a function is passed. The entry itself
    // stays in the list, as the other prop still uses it.
    PropsSetTextureCallback(props, 0, 0, CallbackB);
    EXPECT_EQ(0, props->propArray[0]->callback);
    EXPECT_EQ(2u, props->callbacks.Count());
    PropsDestroy(props);
}

TEST(Props, DebugModesCycleBackToNormal) {
    MapProps* const props = PropsCreate(kRect);
    // Mode 6 is the normal display, so the first step wraps to 0 and it takes seven steps to come
    // back.
    EXPECT_EQ(6u, PropsGetVisMode(props));
    std::vector<uint32_t> modes;
    for (int i = 0; i < 7; ++i) {
        PropsCycleVisMode(props);
        modes.push_back(PropsGetVisMode(props));
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}), modes);
    PropsDestroy(props);
}

// The largest map the parameters accept, 4096 terrain cells a side, would
// need more partition cells than a partition holds.
TEST(Props, TheLargestMapsGetTheirProps) {
    const float half = 4096 * 96 / 2;
    MapProps* const props = PropsCreate({-half, -half, half, half});
    PropsRecord record = {};
    // Ten units in from the far corner, so the prop lies in the last cell of the partition.
    record.position = {half - 10, half - 10, 0};
    record.scale = 1;
    const IProps::Prop* const prop = IPropsAdd(props, record, u"a.mdl", nullptr);
    // The map is 393216 units a side, which would be 256 cells of 1536. A bound of 128 shows that
    // the cells have doubled to 3072 units, or 32 tiles of 96.
    EXPECT_EQ(128, prop->m_partitionEntry.m_rect[2]);
    // Cells of 32 tiles are seen through the masks of one bit a chunk.
    EXPECT_EQ(4u, props->visLevel);
    PropsDestroy(props);
}

TEST(Props, ViewDistanceFollowsTheFactorAtCreation) {
    struct Case {
        float factor, distance;
    };
    // A factor of 0 gives the same distance as 1, and the distance is not proportional to the
    // factor: 2 gives 36864, not twice 21504.
    for (const Case& c : {Case{0, 21504}, Case{1, 21504}, Case{2, 36864}}) {
        // The factor is shared by all props components and read when one is created, so it has to
        // be set before PropsCreate.
        PropsSetDistanceFactor(c.factor);
        MapProps* const props = PropsCreate(kRect);
        EXPECT_EQ(c.distance, PropsGetViewDistance(props));
        PropsDestroy(props);
    }
    // Puts the shared factor back to 1, so that tests running later in the same process are not
    // affected.
    PropsSetDistanceFactor(1);
}

TEST(PropsDeathTest, IndexesAndArgumentsAreChecked) {
    MapProps* const props = PropsCreate(kRect);
    // The call runs in a child process, so the props here outlive every check and are destroyed
    // once at the end. With no props, index 0 is already out of range. The pattern is a regular
    // expression, hence the escaped brackets.
    EXPECT_DEATH(PropsGetFileName(props, 0), "propIndex < props->propArray.Count\\(\\)");
    EXPECT_DEATH(PropsGetCount(nullptr), "props");
    TArray<Coord2f> portals;
    // A valid portals array is passed, so the check on the points argument is the one that stops
    // the call.
    EXPECT_DEATH(MapPropsGetPathPoints(props, nullptr, &portals), "collisionPoints");
    EXPECT_DEATH(MapPropsGetPlaneOwners(props, nullptr), "count");
    PropsDestroy(props);
}

} // namespace
