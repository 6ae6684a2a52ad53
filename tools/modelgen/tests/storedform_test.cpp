// The stored form against its layouts written out as literal bytes: a
// geoset, a skeleton with keys, events, sequences and sounds, each geometry
// section alone and all of them in their order, the container's chunks, and
// the demo models, whose stored headers must be the bloated ones cut short.

#include "tools/modelgen/storedform.h"

#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"
#include "tools/modelgen/storedrecord.h"

#include "base/services/riff.h"

#include "tests/support/testbytes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;

// The geometry header is twelve 32-bit words. The literal in the first test spells them out, with
// the class flags at offset 36 and the first reduction error at 40; the sections start right
// behind them.
constexpr size_t GEOMETRY_HEADER = 48;
// Eleven 32-bit words, up to the factor. The sequence count among them sits at offset 24, which
// the demo test relies on.
constexpr size_t SKELETON_HEADER = 44;

Bytes Hex(const char* hex) {
    return TestFromHex(hex);
}

// A `from` past the end records a failure and gives an empty result, so the caller's comparison
// fails too instead of the iterator running out of range.
Bytes Tail(const Bytes& bytes, size_t from) {
    EXPECT_LE(from, bytes.size());
    return from <= bytes.size() ? Bytes(bytes.begin() + ptrdiff_t(from), bytes.end()) : Bytes();
}

// As with Tail, too short an input fails the expectation and gives an empty vector. A caller that
// then reads inside the result must check its size first.
Bytes Head(const Bytes& bytes, size_t count) {
    EXPECT_LE(count, bytes.size());
    return count <= bytes.size() ? Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(count)) : Bytes();
}

// Reads a little-endian word. The top byte is widened to uint32_t before its shift because a byte
// of 0x80 or more moved up 24 bits would not fit a signed int; at() throws on an offset past the
// end.
uint32_t Word(const Bytes& bytes, size_t offset) {
    return uint32_t(bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
                    uint32_t(bytes.at(offset + 3)) << 24);
}

// The smallest geoset that still puts something in the group, seam and UV parts of the record.
// Other tests change a copy of it, so the literal bytes of the first test, and the offsets derived
// from three indices and three vertices, depend on these values.
ModelGenGeoset Triangle() {
    ModelGenGeoset geoset;
    geoset.material = 4;
    geoset.hiddenAtCoarsest = true;
    geoset.noReduction2 = true;
    geoset.indices = {0, 1, 2};
    // The detail lists are the expansion's to rebuild: never stored.
    geoset.indices1 = {0, 1, 2, 0, 1, 2};
    geoset.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The third normal points down so that the sign of z shows in the bytes: up is stored as 7fff
    // 3fff and down as 7fff bfff, which differ in the top bit of the second word alone.
    geoset.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, -1}};
    // Whole coordinates, so the six 16-bit words behind the UV table come out zero and the literal
    // shows the run lengths and whole parts by themselves. V is 0, 0, 1, which gives one run
    // longer than a single entry.
    geoset.uvSets = {{{0, 0}, {1, 0}, {0, 1}}};
    // One group of three vertices moved by bone 2. In the record it takes four bytes: 0300 for the
    // run, 01 for the number of transforms, 02 for the bone.
    geoset.groups = {{3, {2}}};
    geoset.seams = {{1, 7, 8}};
    return geoset;
}

TEST(StoredFormTest, GeometryWithAGeosetLiteralBytes) {
    ModelGenGeometry geometry;
    // The four bytes of a signature all differ, and so do the two signatures, so a swapped byte
    // order or swapped fields would show: 0xA1A2A3A4 must come out as a4a3a2a1.
    geometry.modelSignature = 0xA1A2A3A4;
    geometry.visSignature = 0xB1B2B3B4;
    geometry.classFlags = 0x1000;
    geometry.lodError1 = 0.5f;
    geometry.geosets = {Triangle()};
    const Bytes expected = Hex(
        // header: version 38, word 4, section flags (geosets), signatures, word 20
        "26000000 00000000 08000000 a4a3a2a1 b4b3b2b1 00000000"
        // material counts, format level, class flags, the two reduction errors
        "00 00 0000 00 00 0000 00000000 00100000 0000003f 00000000"
        // one geoset: flags (hidden, keep level 2), material 4, 3 indices,
        // 3 vertices, 1 UV set, 1 group, 1 group transform, 1 seam
        "01000000 24000000 04000000 03000000 03000000 01000000 01000000 01000000 01000000"
        "0000 0100 0200"
        "00000000 00000000 00000000 0000803f 00000000 00000000 00000000 0000803f 00000000"
        // normals: up, up, down
        "ff7f ff3f ff7f ff3f ff7f ffbf"
        // UV table: U runs 0, 1, 0 of one entry each; V runs 0 twice, 1 once
        "0300 0200 0100 0100 0100 0200 0100 0000 0100 0000 0000 0100"
        "0000 0000 0000 0000 0000 0000"
        // the group's run and transform count, its bone, the seam record
        "0300 01 02 01000000 07000000 08000000");
    EXPECT_EQ(TestHex(expected), TestHex(ModelGenStoreGeometry(geometry)));
}

// Turns round the choices that Triangle makes and adds tangents, bitangents and a second UV set.
// It compares three windows of the output, not the whole, so each window's offset has to be worked
// out from the sizes before it.
TEST(StoredFormTest, GeosetFlagsAndAttributes) {
    ModelGenGeometry geometry;
    ModelGenGeoset geoset = Triangle();
    geoset.hiddenAtCoarsest = false;
    geoset.noReduction2 = false;
    geoset.noReduction1 = true;
    // One tangent and one bitangent per vertex. Along x the tangent is stored as ffff 3fff, and
    // along negative y the bitangent as 7fff 0000: the first word runs with x and the second with
    // y, zero lying halfway.
    geoset.tangents = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    geoset.bitangents = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
    // 2.5 is not whole, so its table entry is the whole part 2. The window compared below ends
    // with the whole parts and does not reach what is stored for the half.
    geoset.uvSets.push_back({{2.5f, 0}, {2.5f, 0}, {2.5f, 0}});
    geometry.geosets = {geoset};
    const Bytes stored = ModelGenStoreGeometry(geometry);
    // The geoset count, then the record's first five words: flags, material, index count, vertex
    // count and UV set count. The flags go from 0x24 to 0x1a, and the last word is now 2.
    const Bytes head = Hex("01000000 1a000000 04000000 03000000 03000000 02000000");
    EXPECT_EQ(TestHex(head),
              TestHex(Bytes(stored.begin() + GEOMETRY_HEADER, stored.begin() + GEOMETRY_HEADER + 24)));
    // Normals, tangents, bitangents after the indices and positions.
    const size_t vectors = GEOMETRY_HEADER + 4 + 32 + 6 + 36;
    // Three arrays of three vectors at four bytes a vector, 36 bytes in all. The arrays follow one
    // another whole; they are not interleaved by vertex.
    EXPECT_EQ(
        TestHex(Hex("ff7fff3f ff7fff3f ff7fffbf ffffff3f ffffff3f ffffff3f ff7f0000 ff7f0000 ff7f0000")),
        TestHex(Bytes(stored.begin() + ptrdiff_t(vectors), stored.begin() + ptrdiff_t(vectors + 36))));
    // Six UV entries, set by set: U parts 0, 1, 0, then 2 three times; V
    // parts 0, 0, 1, then 0 three times.
    const size_t table = vectors + 36;
    // Sixteen 16-bit words: 4 U runs and 3 V runs, the U lengths 1, 1, 1, 3, the V lengths 2, 1,
    // 3, then the U parts 0, 1, 0, 2 and the V parts 0, 1, 0. The V run of 1 does not join the
    // zeros of the second set to those of the first.
    EXPECT_EQ(TestHex(Hex("0400 0300 0100 0100 0100 0300 0200 0100 0300 0000 0100 0000 0200 0000 0100 0000")),
              TestHex(Bytes(stored.begin() + ptrdiff_t(table), stored.begin() + ptrdiff_t(table + 32))));
}

// The store must stop on a geoset it has no room for rather than write a shortened one. Each case
// spoils one thing in a good triangle and names the assertion expected to fire.
TEST(StoredFormDeathTest, GeosetsTheStoredFormCannotHold) {
    struct Case {
        // A regular expression matched against the death message, which is why the parentheses and
        // bars of the asserted condition are escaped.
        const char* assertion;
        std::function<void(ModelGenGeoset*)> spoil;
    };
    // The limits come from the field widths. A bone index is stored in one byte, so 256 is the
    // first that fails; 0x10000 is the first seam vertex past 16 bits; 40000 is too large for a
    // signed 16-bit whole part. The other cases give arrays whose lengths disagree with the three
    // vertices, or diffuse values, which must be empty.
    const Case kCases[] = {
        {"geoset.normals.size\\(\\) == vertexCount", [](ModelGenGeoset* g) { g->normals.clear(); }},
        {"geoset.diffuse.empty\\(\\)",
         [](ModelGenGeoset* g) {
             g->diffuse = {1, 2, 3};
         }},
        {"geoset.tangents.empty\\(\\) \\|\\|",
         [](ModelGenGeoset* g) {
             g->tangents = {{1, 0, 0}};
         }},
        {"bone <= 0xFF", [](ModelGenGeoset* g) { g->groups[0].bones = {256}; }},
        {"seam.vertex <= 0xFFFF", [](ModelGenGeoset* g) { g->seams[0].vertex = 0x10000; }},
        {"fits", [](ModelGenGeoset* g) { g->uvSets[0][1].u = 40000.0f; }},
        {"set.size\\(\\) == geoset.positions.size\\(\\)", [](ModelGenGeoset* g) { g->uvSets[0].pop_back(); }},
    };
    // The geometry is built anew for each case, so one spoiled field cannot set off the assertion
    // meant for another.
    for (const Case& c : kCases) {
        ModelGenGeometry geometry;
        geometry.geosets = {Triangle()};
        c.spoil(&geometry.geosets[0]);
        EXPECT_DEATH(ModelGenStoreGeometry(geometry), c.assertion);
    }
}

// One geometry per section, each with the section's bytes after the header.
struct SectionCase {
    // Printed when a comparison fails, and also looked up: the order test finds the place of the
    // geosets by the name "lightning", so renaming that case would drop them from its expected
    // bytes.
    const char* name;
    // Sets the lists of its own section and leaves the others alone, which lets the order test run
    // all the cases over a single geometry.
    std::function<void(ModelGenGeometry*)> fill;
    std::function<Bytes()> bytes;
};

// The cases stand in the stored order, and the order test builds its expected bytes by walking
// them from first to last. A new section has to be inserted at its stored place, not appended.
std::vector<SectionCase> SectionCases() {
    std::vector<SectionCase> cases;
    cases.push_back(
        {"lights",
         [](ModelGenGeometry* g) {
             g->lights = {{1, 2, 3, 4, 5, 6, 7}};
         },
         [] { return Hex("01000000 01000000 02000000 03000000 04000000 05000000 06000000 07000000"); }});
    // A colour key takes seven bytes with no padding: the float 0.5 as 0000003f, then the three
    // colour values in one byte apiece.
    cases.push_back({"light tracks",
                     [](ModelGenGeometry* g) {
                         ModelGenLightTrack track;
                         track.word0 = 9;
                         track.colour = {{0.5f, {1, 2, 3}}};
                         g->lightTracks = {track};
                     },
                     [] {
                         return Hex("01000000 09000000 01000000 01000000 00000000 00000000 00000000"
                                    "0000003f 010203");
                     }});
    // No count leads this section, unlike the lights; the material counts are in the header. The
    // stage's -1 becomes the byte ff, and its last value, 6, does not appear in the stored bytes
    // at all.
    cases.push_back({"layered material",
                     [](ModelGenGeometry* g) {
                         ModelGenLayeredMtl mtl;
                         mtl.blendFlags = 2;
                         mtl.stages = {{0x10, -1, 0x55, 3, 0x81, 6}};
                         g->layeredMtls = {mtl};
                     },
                     [] { return Hex("02 00 00000000 00 01 1000 ff 55000000 03 81"); }});
    // The section leads with the byte size of the records and then their count. The record itself
    // comes from ModelGenStoredPutCloth, whose layout has literal tests of its own, so this case
    // checks just the framing.
    cases.push_back({"cloth",
                     [](ModelGenGeometry* g) {
                         ModelGenCloth cloth;
                         cloth.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
                         cloth.indices = {0, 1, 2};
                         // The number of vertex values must agree with the lock count while the
                         // cloth's flag 0x40 is clear, so three locked vertices need three values;
                         // otherwise storing the record would assert.
                         cloth.lockCount = 3;
                         cloth.vertexValues = {1, 2, 3};
                         g->cloths = {cloth};
                     },
                     [] {
                         ModelGenCloth cloth;
                         cloth.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
                         cloth.indices = {0, 1, 2};
                         cloth.lockCount = 3;
                         cloth.vertexValues = {1, 2, 3};
                         Bytes record;
                         ModelGenStoredPutCloth(&record, cloth);
                         Bytes out;
                         TestAppendLe32(&out, uint32_t(record.size()));
                         TestAppendLe32(&out, 1);
                         out.insert(out.end(), record.begin(), record.end());
                         return out;
                     }});
    // Totals come first: 1 system, 1 source, 2 targets. The system's record ends with its own two
    // counts, 1 and 2, and the sources and then the targets follow after it.
    cases.push_back({"lightning",
                     [](ModelGenGeometry* g) {
                         ModelGenLightning system;
                         system.words[0] = 0xEE;
                         system.sources = {{1, 2, 3, 4, 5, 6}};
                         system.targets = {{7, 8, 9, 10}, {11, 12, 13, 14}};
                         g->lightning = {system};
                     },
                     [] {
                         return Hex(
                             "01000000 01000000 02000000"
                             "ee000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
                             "00000000 00000000 01000000 02000000"
                             "01000000 02000000 03000000 04000000 05000000 06000000"
                             "07000000 08000000 09000000 0a000000 0b000000 0c000000 0d000000 0e000000");
                     }});
    // Index count 3 and vertex count 1, then the indices in 16 bits and the position as three
    // floats. The indices all name vertex 0, so a single position is enough.
    cases.push_back(
        {"collision mesh",
         [](ModelGenGeometry* g) {
             g->collisionMeshes = {{{0, 0, 0}, {{1, 2, 3}}}};
         },
         [] { return Hex("01000000 03000000 01000000 0000 0000 0000 0000803f 00000040 00004040"); }});
    // A single 16-bit index puts the position at an odd multiple of two bytes: the floats follow
    // directly, with no padding up to a word.
    cases.push_back(
        {"extra mesh",
         [](ModelGenGeometry* g) {
             g->extraMeshes = {{5, {0}, {{0, 0, 0}}}};
         },
         [] { return Hex("01000000 05000000 01000000 01000000 0000 00000000 00000000 00000000"); }});
    cases.push_back({"streaks",
                     [](ModelGenGeometry* g) {
                         g->streakSystems = {{1, 2, 3, 4}};
                         g->streaks = {ModelGenStreak{}};
                         // Word 20 is the last of the streak's 84 bytes. Marking it shows that the
                         // record is written to its full length: 80 zero bytes, then 0x77.
                         g->streaks[0][20] = 0x77;
                     },
                     [] {
                         Bytes out = Hex("01000000 01000000 01000000 02000000 03000000 04000000");
                         out.resize(out.size() + 80, 0);
                         TestAppendLe32(&out, 0x77);
                         return out;
                     }});
    cases.push_back({"visibility",
                     [](ModelGenGeometry* g) {
                         // The second list is empty and still writes its count of 0, so the two
                         // lists counted at the front can both be found.
                         g->visibility = {{{0, 1}, {2, 0}}, {}};
                     },
                     [] { return Hex("02000000 02000000 00000000 01000000 02000000 00000000 00000000"); }});
    // The first word is the size of the block behind the counts: 88 + 80 + 100 + 4 = 272, or
    // 0x110. The five cloud records have no count among the three words that follow it, which are
    // all 1.
    cases.push_back({"clouds",
                     [](ModelGenGeometry* g) {
                         ModelGenCloud cloud;
                         cloud.words[0] = 0xC0;
                         cloud.emitters = {ModelGenEmitter{}};
                         g->clouds = {cloud};
                         g->cloudRecords.resize(5);
                         g->cloudValues = {3};
                     },
                     [] {
                         // 88 + 80 + 5 x 20 + 4 bytes of block, its cloud's emitter count at word 20.
                         Bytes out = Hex("10010000 01000000 01000000 01000000 c0000000");
                         out.resize(out.size() + 76, 0);
                         TestAppendLe32(&out, 1);
                         TestAppendLe32(&out, 0);
                         out.resize(out.size() + 80 + 100, 0);
                         TestAppendLe32(&out, 3);
                         return out;
                     }});
    return cases;
}

// Comparing everything behind the header also shows that an empty section writes nothing, not even
// a zero count; any stray word from another section would make the tail too long.
TEST(StoredFormTest, EachGeometrySectionAlone) {
    for (const SectionCase& c : SectionCases()) {
        ModelGenGeometry geometry;
        c.fill(&geometry);
        const Bytes stored = ModelGenStoreGeometry(geometry);
        EXPECT_EQ(TestHex(c.bytes()), TestHex(Tail(stored, GEOMETRY_HEADER))) << c.name;
        // The header is the bloated one's beginning, section flags included.
        EXPECT_EQ(TestHex(Head(ModelGenBloatGeometry(geometry), GEOMETRY_HEADER)),
                  TestHex(Head(stored, GEOMETRY_HEADER)))
            << c.name;
    }
}

TEST(StoredFormTest, GeometrySectionsInTheirOrder) {
    // Filled in reverse, the sections still come out in the stored order:
    // lights, light tracks, materials, cloth, lightning, geosets, collision
    // meshes, the meshes after them, streaks, visibility, clouds.
    std::vector<SectionCase> cases = SectionCases();
    ModelGenGeometry geometry;
    for (auto c = cases.rbegin(); c != cases.rend(); ++c)
        c->fill(&geometry);
    geometry.geosets = {Triangle()};
    // The geosets have no entry in SectionCases, so their bytes are taken from a geometry that
    // holds nothing else. The first test already fixes those bytes literally.
    ModelGenGeometry geosetOnly;
    geosetOnly.geosets = {Triangle()};
    Bytes expected;
    for (const SectionCase& c : cases) {
        const Bytes bytes = c.bytes();
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        // The geosets lie between the lightning and the collision meshes, so their bytes go in
        // straight after this case.
        if (std::string(c.name) == "lightning") {
            const Bytes geoset = Tail(ModelGenStoreGeometry(geosetOnly), GEOMETRY_HEADER);
            expected.insert(expected.end(), geoset.begin(), geoset.end());
        }
    }
    EXPECT_EQ(TestHex(expected), TestHex(Tail(ModelGenStoreGeometry(geometry), GEOMETRY_HEADER)));
}

// A small skeleton with one bone, one event, one sequence and one sound. The sound names sequence
// 5, the id of the one sequence here, and the event range 0 to 1 covers the one event.
ModelGenSkeleton Walker() {
    ModelGenSkeleton skeleton;
    skeleton.modelSignature = 0x11;
    skeleton.visSignature = 0x22;
    skeleton.flagsWord = 0x33;
    skeleton.extents = {{1, {1, 2, 3}}};
    ModelGenBone bone;
    bone.flags = 0x101;
    // Time 100 is stored as e4 01: the low six bits of the first byte give 0x24 = 36 and the
    // second byte counts 64s, so 36 + 1 x 64 = 100.
    bone.positions = {{0, {1, 2, 3}}, {100, {4, 5, 6}}};
    // Rotation words are packed the same way over more bytes. 32768 becomes 80 80 04: six bits and
    // seven bits of zero, then 4 x 8192.
    bone.rotations = {{0, {32768, 32768, 32768}}};
    skeleton.bones = {bone};
    skeleton.events = {{50, 7}};
    ModelGenSequence sequence;
    sequence.id = 5;
    sequence.end = 100;
    sequence.endEvent = 1;
    sequence.value = 9;
    sequence.fvalue = 0.5f;
    skeleton.sequences = {sequence};
    skeleton.sounds = {{10, 5, 0, 2, 1.0f, {1, 2, 3}}};
    // Asks for the narrow 20-byte sound records. That works here because the occurrence, 0, fits
    // in one byte.
    skeleton.sounds21 = false;
    return skeleton;
}

TEST(StoredFormTest, SkeletonLiteralBytes) {
    const Bytes expected = Hex(
        // header: version, word 4, flags (bones, events, sounds), signatures,
        // one extent, one sequence, the flags word, cull distance, value, factor
        "26000000 00000000 10030000 11000000 22000000 01000000 01000000 33000000"
        "00000000 00000000 00000000"
        "01000000 0000803f 00000040 00004040"
        // bones: count, value; the bone's record and key counts
        "01000000 00000000 00000000 00000000 00000000 01010000 0200 0100 0000"
        // position times 0, 100; their values; the rotation's time and words
        "00 e401 0000803f 00000040 00004040 00008040 0000a040 0000c040"
        "00 808004 808004 808004"
        // events: count, times, values
        "01000000 32000000 07"
        // the sequence: id, start, end, events, the float, the word
        "05000000 00000000 64000000 00 01 0000003f 09000000"
        // sounds: one 20-byte record, no records behind them
        "01000000 00000000 0a000000 05000000 00 02 0000803f 0100 0200 0300");
    // The header is compared twice, once inside the literal and once with the start of the bloated
    // skeleton, so the two forms are held to the same first 44 bytes.
    const Bytes stored = ModelGenStoreSkeleton(Walker());
    EXPECT_EQ(TestHex(expected), TestHex(stored));
    EXPECT_EQ(TestHex(Head(ModelGenBloatSkeleton(Walker()), SKELETON_HEADER)),
              TestHex(Head(stored, SKELETON_HEADER)));
}

TEST(StoredFormTest, SkeletonSectionsInTheirOrder) {
    // One record of every kind, each marked, so the order shows in the bytes.
    ModelGenSkeleton skeleton;
    skeleton.actionPoints = {{0xA0, {0, 0, 0}, 0, 0}};
    skeleton.records16 = {{{0xB0, 0, 0}, {0xB1}}};
    skeleton.sounds = {{0, 1, 0x100, 0, 0, {0, 0, 0}}}; // an occurrence past a byte: 21-byte records
    skeleton.soundRecords = {{0xC0, 0, 0}};
    // The payload's stored count is in entries, not bytes: eight bytes of kind A count as 1. The
    // 5-byte and 20-byte kinds below work alike, with their own entry sizes.
    skeleton.kindA = {{0xD0, Bytes(8, 0xD1)}};
    ModelGenTexAnim anim;
    anim.flags = 0xE0;
    // The key time 7 fits the six value bits of a single byte and is stored as 47. The three scale
    // values follow as floats, 1 being 0000803f.
    anim.scales = {{7, {1, 1, 1}}};
    skeleton.texAnims = {anim};
    skeleton.texAnimValue = 0xE1;
    skeleton.kindC = {{0xF0, Bytes(8, 0xF1)}};
    skeleton.records5 = {{0x50, Bytes(5, 0x51)}};
    skeleton.records20 = {{0x20, Bytes(20, 0x21)}};
    // The first value takes a whole word and the other two a byte each, so the record is six bytes
    // long.
    skeleton.eventModels = {{0x30, 0x31, 0x32}};
    skeleton.visTracks = {{0x40, 0x41, {0x42}}};
    // Kind B comes last, after the visibility tracks, and so lies far from kinds A and C although
    // the three share one record shape.
    skeleton.kindB = {{0x60, Bytes(8, 0x61)}};
    const Bytes expected =
        Hex("01000000 a0000000 00000000 00000000 00000000 00000000 00000000" // action points
            "01000000 b0000000 00000000 00000000 01000000 b1000000"          // 16-byte heads
            "01000100 01000000 00000000 01000000 0001 00 00000000 0000 0000 0000 c0000000 00000000 00000000"
            "01000000 d0000000 01000000 d1d1d1d1d1d1d1d1" // kind A
            "01000000 e1000000 00000000 00000000 00000000 e0000000 00000000 0000 0100"
            "47 0000803f 0000803f 0000803f"               // texture animation: one scale key at 7
            "01000000 f0000000 01000000 f1f1f1f1f1f1f1f1" // kind C
            "01000000 50000000 01000000 5151515151"       // 5-byte entries
            "01000000 20000000 01000000 2121212121212121212121212121212121212121"
            "01000000 30000000 31 32"                       // event models
            "01000000 40000000 01000000 41000000 42000000"  // visibility tracks
            "01000000 60000000 01000000 6161616161616161"); // kind B
    EXPECT_EQ(TestHex(expected), TestHex(Tail(ModelGenStoreSkeleton(skeleton), SKELETON_HEADER)));
}

TEST(StoredFormTest, OnlyTheModelsOwnSequencesAreStored) {
    // A description of the merged skeleton: sequences 2 came from a source.
    ModelGenSkeleton merged = Walker();
    // Event ranges run up to but not including endEvent. Sequence 0 has the event at 10, the
    // sequence with source 1 has those at 20 and 30, and the last has the one at 40.
    merged.events = {{10, 1}, {20, 2}, {30, 3}, {40, 4}};
    merged.sequences.resize(3, merged.sequences[0]);
    merged.sequences[0].firstEvent = 0, merged.sequences[0].endEvent = 1;
    merged.sequences[1].id = 6, merged.sequences[1].source = 1;
    merged.sequences[1].firstEvent = 1, merged.sequences[1].endEvent = 3;
    merged.sequences[2].id = 7, merged.sequences[2].firstEvent = 3, merged.sequences[2].endEvent = 4;
    ModelGenSkeleton own = Walker();
    // What must remain once the sourced sequence is gone: its two events go with it, so the last
    // sequence's range moves down by two, from 3..4 to 1..2. Leaving the old range would point
    // past the two events kept.
    own.events = {{10, 1}, {40, 4}};
    own.sequences = {merged.sequences[0], merged.sequences[2]};
    own.sequences[1].firstEvent = 1, own.sequences[1].endEvent = 2;
    EXPECT_EQ(TestHex(ModelGenStoreSkeleton(own)), TestHex(ModelGenStoreSkeleton(merged)));
}

// The chunks of a container, by id.
std::map<uint32_t, Bytes> Chunks(const Bytes& container, uint32_t* type) {
    *type = RiffGetType(container.size(), container.data());
    std::map<uint32_t, Bytes> chunks;
    // The first chunk header lies five bytes into the container. Each chunk then has a four-byte
    // id and a four-byte length, both little-endian, with the length counting the data alone.
    size_t at = 5;
    while (at + 8 <= container.size()) {
        const uint32_t id = uint32_t(container[at] | container[at + 1] << 8 | container[at + 2] << 16 |
                                     uint32_t(container[at + 3]) << 24);
        const uint32_t bytes = uint32_t(container[at + 4] | container[at + 5] << 8 | container[at + 6] << 16 |
                                        uint32_t(container[at + 7]) << 24);
        chunks[id] =
            Bytes(container.begin() + ptrdiff_t(at + 8), container.begin() + ptrdiff_t(at + 8 + bytes));
        // The next header follows the data directly, with no padding after an odd length such as
        // the single byte of chunk 4003.
        at += 8 + bytes;
    }
    // The chunks must fill the container exactly. Fewer than eight bytes left over would end the
    // loop quietly and show up here.
    EXPECT_EQ(container.size(), at);
    return chunks;
}

// Fills every list that has a side chunk with a short value, so that each chunk can be written out
// by hand. The geometry stays at its defaults and still gets its chunk.
TEST(StoredFormTest, ContainerChunks) {
    ModelGenModel model;
    model.skeleton = Walker();
    model.textures = {u"a"};
    model.soundNames = {u"s1", u"s2"};
    model.animationSources = {u"src"};
    model.geometryNames = {u"g"};
    model.skeletonNames = {u"k"};
    model.opaque = {9, 8};
    model.collisionBoxes = {{1, 2, 3, 4}};
    model.collisionPlanes = {{5, {{1, 0, 0, 2}}}};
    model.uiImpostor = {0xAA};
    model.uiImpostor2 = {0xBB, 0xCC};
    uint32_t type = 0;
    std::map<uint32_t, Bytes> chunks = Chunks(ModelGenStoreModel(model), &type);
    EXPECT_EQ(5u, type);
    struct Expected {
        uint32_t id;
        Bytes bytes;
    };
    // Most lists lead with a 1, the boxes with a 2. Names are 16-bit characters ended by a zero,
    // so "a" is 6100 0000. Chunk 3006 has its bytes straight after the leading word, without a
    // count, and 4003 and 4010 hold their bytes with nothing in front.
    const Expected kChunks[] = {
        {3000, ModelGenStoreGeometry(model.geometry)},
        {3001, ModelGenStoreSkeleton(model.skeleton)},
        {3002, Hex("02000000 01000000 01000000 02000000 03000000 04000000")},
        {3003, Hex("01000000 01000000 6100 0000")},
        {3004, Hex("01000000 02000000 7300 3100 0000 7300 3200 0000")},
        {3005, Hex("01000000 01000000 7300 7200 6300 0000")},
        {3006, Hex("01000000 0908")},
        {3007, Hex("01000000 01000000 05000000 01000000 0000803f 00000000 00000000 00000040")},
        {3008, Hex("01000000 01000000 6700 0000")},
        {3009, Hex("01000000 01000000 6b00 0000")},
        {4003, Hex("aa")},
        {4010, Hex("bbcc")},
    };
    for (const Expected& chunk : kChunks)
        EXPECT_EQ(TestHex(chunk.bytes), TestHex(chunks[chunk.id])) << chunk.id;
    // Looking up an absent id above adds an empty entry, so a missing chunk fails its byte
    // comparison there; this count catches a chunk that nobody expected.
    EXPECT_EQ(std::size(kChunks), chunks.size());

    // Without any of them: type 2, and only the geometry and skeleton.
    ModelGenModel bare;
    // With the skeleton turned off, the one chunk left is 3000, and the container's type drops
    // from 5 to 2.
    bare.hasSkeleton = false;
    chunks = Chunks(ModelGenStoreModel(bare), &type);
    EXPECT_EQ(2u, type);
    EXPECT_EQ(1u, chunks.size());
    EXPECT_EQ(1u, chunks.count(3000));
}

TEST(StoredFormTest, DemoModelsStoreWithTheirBloatedHeaders) {
    for (const ModelGenDemo& demo : ModelGenDemos()) {
        const ModelGenModel model = demo.make();
        uint32_t type = 0;
        std::map<uint32_t, Bytes> stored = Chunks(ModelGenStoreModel(model), &type);
        std::map<uint32_t, Bytes> bloated = Chunks(ModelGenBloatModel(model).bloated, &type);
        EXPECT_EQ(ModelGenContainerType(model), type) << demo.name;
        EXPECT_EQ(model.hasGeometry, stored.count(3000) == 1) << demo.name;
        EXPECT_EQ(model.hasSkeleton, stored.count(3001) == 1) << demo.name;
        if (model.hasGeometry) {
            // The bloated container keeps its geometry in chunk 4000 and its skeleton in 4001. The
            // bodies differ between the forms, so just the headers are compared.
            EXPECT_EQ(TestHex(Head(bloated[4000], GEOMETRY_HEADER)),
                      TestHex(Head(stored[3000], GEOMETRY_HEADER)))
                << demo.name;
        }
        if (model.hasSkeleton) {
            // The sequence count (word 24) is the expansion's after it merged
            // the sequences of the lineage; the stored skeleton counts its own.
            Bytes bloatedHead = Head(bloated[4001], SKELETON_HEADER);
            Bytes storedHead = Head(stored[3001], SKELETON_HEADER);
            // Sequences with source 0 are the model's own. The bloated header counts the whole
            // merged list, the stored one these alone.
            uint32_t own = 0;
            for (const ModelGenSequence& sequence : model.skeleton.sequences)
                own += sequence.source == 0;
            // This one stops the test rather than noting a failure: Head gives an empty vector for
            // a short chunk, and the reads and fills at offset 24 below need the full 44 bytes.
            ASSERT_EQ(SKELETON_HEADER, storedHead.size()) << demo.name;
            EXPECT_EQ(own, Word(storedHead, 24)) << demo.name;
            EXPECT_EQ(model.skeleton.sequences.size(), Word(bloatedHead, 24)) << demo.name;
            // Both counts have been checked by now. Clearing them lets the rest of the two headers
            // be compared as a whole.
            std::fill(bloatedHead.begin() + 24, bloatedHead.begin() + 28, 0);
            std::fill(storedHead.begin() + 24, storedHead.begin() + 28, 0);
            EXPECT_EQ(TestHex(bloatedHead), TestHex(storedHead)) << demo.name;
        }
        // The side lists travel with a leading 1.
        const std::pair<uint32_t, uint32_t> lists[] = {
            {3003, 4005}, {3004, 4006}, {3008, 4013}, {3009, 4014}};
        for (const auto& [storedId, bloatedId] : lists) {
            Bytes withVersion;
            // When the bloated side has no such list, the expected bytes stay empty, and an absent
            // stored chunk also reads as empty. A list that is in one container but not in the
            // other therefore fails.
            if (bloated.count(bloatedId)) {
                TestAppendLe32(&withVersion, 1);
                withVersion.insert(withVersion.end(), bloated[bloatedId].begin(), bloated[bloatedId].end());
            }
            EXPECT_EQ(TestHex(withVersion), TestHex(stored[storedId])) << demo.name << " " << storedId;
        }
    }
}

} // namespace
