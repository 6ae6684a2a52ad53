// The geometry chunk's parse on hand-built chunks: a geometry with one of
// every section read into its records, every cut of it refused with the code
// of the section it falls in, the refusals of values that would index past
// their arrays, and the flags, bone counts and tables the parse derives.

#include <gtest/gtest.h>

#include "engine/model/mdlfile.h"
#include "engine/model/mdlgeometry.h"
#include "engine/model/mdlmaterialint.h"

#include "engine/gr/grconst.h"
#include "engine/gr/grddi.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "tests/support/testbytes.h"

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// --- A small builder of geometry chunks -------------------------------------

struct Out {
    // Each method appends at the end and returns the builder, so a record is written as one chain
    // whose calls follow the order of the fields in the file. Swapping two calls moves the fields.
    std::vector<uint8_t> data;
    // Takes a wide value so that sizes can be passed without a cast, and keeps the low byte: a
    // count of 256 would be written as 0.
    Out& U8(uint32_t value) {
        data.push_back((uint8_t)value);
        return *this;
    }
    Out& U16(uint32_t value) {
        TestAppendLe16(&data, (uint16_t)value);
        return *this;
    }
    Out& U32(uint32_t value) {
        TestAppendLe32(&data, value);
        return *this;
    }
    // Writes the bit pattern, so a float arrives exactly: 0.5f becomes the word 0x3F000000.
    Out& F32(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    Out& Fill(size_t bytes, uint8_t value) {
        data.insert(data.end(), bytes, value);
        return *this;
    }
    // The bytes of the text and a closing zero, so a name of 12 characters takes 13 bytes.
    Out& Text(const std::string& text) {
        data.insert(data.end(), text.begin(), text.end());
        return U8(0);
    }
    Out& Add(const std::vector<uint8_t>& bytes) {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
};

// One material stage, shared by layered and binary materials. Tests fill it by position, so the
// order of the members matters: {0x9, 0, 0, 1, 0, 1} is flags, slot, hash, op, tex, blit.
struct Stage {
    uint16_t flags;
    // Signed, since negative slots stand for generated coordinates. Build() writes it as one byte,
    // -2 as 0xFE; the range test accepts -3 and refuses -4.
    int8_t slot;
    uint32_t hash;
    uint8_t op;
    // Index into the base texture names, with 0x80 as a bit beside the index: with two names, 0x81
    // passes and 2 is refused.
    uint8_t tex;
    // Reaches the chunk when formatLevel is not zero; otherwise Build() leaves the whole column
    // out.
    uint8_t blit;
};

// Its record holds the number of stages; the stages themselves follow after the records of all
// layered materials.
struct Layered {
    uint8_t blend;
    uint8_t sort;
    uint32_t hash;
    uint8_t pixelShader;
    std::vector<Stage> stages;
};

struct Const {
    std::string name;
    uint32_t value0;
    uint32_t value1;
};

struct Binary {
    uint8_t blend;
    // Index into the material names. Parsed gives one name by default, so 0 is valid and 1 is
    // refused.
    uint8_t name;
    uint32_t hash;
    std::vector<Stage> stages; // flags, tex and blit read
    std::vector<Const> consts;
    std::vector<std::pair<uint32_t, uint32_t>> bindings; // flags, hash
};

// The counts of lists come from the vectors, but vertexCount and format are written as given. A
// test that changes either must resize the vertex bytes to match, or the lists after them are read
// from the wrong place.
struct Geoset {
    uint16_t mtl;
    uint16_t flags;
    // Index lists of the three levels of detail. A level with as many indices as the one before it
    // is not written, so its contents here have no effect.
    std::array<std::vector<uint16_t>, 3> levels;
    uint32_t vertexCount;
    uint32_t format;
    std::vector<uint8_t> vertices;
    // How many entries of transforms each group takes, in order: {1, 2} over {0, 2, 5} gives group
    // 0 bone 0 and group 1 bones 2 and 5.
    std::vector<uint32_t> groups;
    // Bone indices. The highest one plus one is the least number of bones the parse may ask for.
    std::vector<uint32_t> transforms;
    // The first word is a vertex index, which must rise from seam to seam: an equal one is refused
    // as well.
    std::vector<std::array<uint32_t, 3>> seams;
};

struct Cloth {
    uint32_t mtl;
    // Bit 0x40 makes EncodeCloth write one value for each vertex instead of one for each locked
    // vertex. Bit 0x2 goes with a cloth that has no transition data.
    uint8_t flags;
    uint8_t texSets;
    uint16_t vertexCount;
    std::vector<uint16_t> indices;
    uint32_t lockCount;
    uint32_t capsules;
    // Must cover the free vertices: with 4 vertices and 1 lock, 3 is accepted and 2 is refused.
    uint16_t softLocks;
    std::vector<uint16_t> constraints; // pairs
    std::vector<uint16_t> transConstraints;
    // Vertices kept by the coarse mesh. With 3 of 4 kept, one vertex is dropped and needs three
    // entries in baryIndices.
    uint16_t transVertexCount;
    std::vector<uint16_t> transIndices;
    std::vector<uint16_t> baryIndices; // three per dropped vertex
};

// Clouds own emitters in runs: the first cloud takes the first emitters of the file, the next one
// those after them. The counts must add up to the size of emitterKeys.
struct Cloud {
    uint32_t bone;
    uint32_t mtl;
    uint32_t emitters;
};

// A geometry described section by section; Bytes() writes the chunk.
struct Geometry {
    uint32_t version = 38;
    // Bit 0x20 makes Build() write the cloth section and 0x80 the lightning section. Without its
    // bit, a filled list adds no section.
    uint32_t sectionFlags = 0;
    uint32_t modelSignature = 0;
    uint32_t visSignature = 0;
    // Any value but zero adds the blit column to both kinds of material. The header test accepts 7
    // and refuses 8.
    uint32_t formatLevel = 0;
    uint32_t classFlags = 0;
    uint32_t lights = 0;
    std::vector<std::vector<uint8_t>> lightAnims;
    std::vector<Layered> layered;
    std::vector<Binary> binary;
    std::vector<Cloth> cloths;
    std::vector<std::array<uint32_t, 3>> lightning; // material, sources, targets
    std::vector<Geoset> geosets;
    std::vector<std::vector<uint16_t>> collision; // indices over 3 positions
    uint32_t extraMeshes = 0;
    std::vector<std::array<uint32_t, 2>> streakSystems; // material, bone
    std::vector<uint32_t> streaks;                      // system of each
    std::vector<std::vector<std::array<uint32_t, 2>>> vis;
    std::vector<Cloud> clouds;
    // Its size is also the number of emitters in the chunk.
    std::vector<uint8_t> emitterKeys; // the byte each emitter sorts by
    std::vector<uint32_t> obstacleValues;

    // Header counts the description gives, which tests may override.
    int layeredStageCount = -1;
    // A value of -1 means the count of what is really there; zero or more is written as given, so
    // a test can make the header disagree with the data.
    int binaryStageCount = -1;
    int binaryConstCount = -1;
    int binaryBindingCount = -1;
    int geosetCount = -1;
    // Replaces the size word at the head of the cloth section, not a header field. It has 64 bits
    // so that -1 stays apart from every 32-bit size.
    int64_t clothBlockBytes = -1;
    // Bytes the cloud block holds past its records.
    uint32_t cloudPadding = 0;

    // The sections are kept apart so that the cut test knows where each one starts and ends.
    struct Sections {
        std::vector<uint8_t> header, lights, layered, binary, cloth, lightning, geosets, collision, extra,
            streaks, vis, clouds;
        // Joins the sections in file order. The parse has no section offsets to go by, so this
        // order must be the one in which it reads them.
        std::vector<uint8_t> All() const {
            Out out;
            for (const auto* part : {&header, &lights, &layered, &binary, &cloth, &lightning, &geosets,
                                     &collision, &extra, &streaks, &vis, &clouds})
                out.Add(*part);
            return out.data;
        }
    };

    Sections Build() const;
    std::vector<uint8_t> Bytes() const { return Build().All(); }
};

// Writes one cloth: a fixed part of 46 bytes with all counts, then the arrays in the order the
// counts imply. The vertex count lands at byte 20 (4+4+4+1+4+1+1+1), where the section test reads
// it back.
std::vector<uint8_t> EncodeCloth(const Cloth& c) {
    Out out;
    // Two leading counts that add a + b = 3 words in front of the values.
    const uint32_t a = 1;
    const uint32_t b = 2;
    out.U32(a).U32(b).U32(c.mtl).U8(c.flags).U32(0xC0FFEE).U8(7).U8(1).U8(c.texSets).U16(c.vertexCount);
    out.U32((uint32_t)c.indices.size()).U32(c.lockCount).U32(c.capsules).U16(c.softLocks);
    // The header counts pairs while the vectors hold single vertices: 6 entries are written as 3
    // pairs.
    out.U16((uint32_t)c.constraints.size() / 2).U16((uint32_t)c.transConstraints.size() / 2);
    out.U16(c.transVertexCount).U32((uint32_t)c.transIndices.size());
    // For the cloth of FullGeometry, with 4 vertices and 1 lock, this is 1 word, or 4 once bit
    // 0x40 is set. A wrong choice would shift every array after it.
    const uint32_t values = (c.flags & 0x40) ? c.vertexCount : c.lockCount;
    out.Fill((size_t)(a + b + values) * 4, 0xA1);
    // A position of 12 bytes and 8 bytes for each texture set: 20 bytes a vertex with one set, 80
    // for four vertices.
    out.Fill((size_t)c.vertexCount * (12 + 8 * c.texSets), 0xA2);
    for (uint16_t index : c.indices)
        out.U16(index);
    out.Fill((size_t)c.capsules * 36, 0xA3);
    for (uint32_t k = 0; k < c.softLocks; ++k)
        out.F32(0.5f);
    // Both constraint lists have the same shape: the vertices of all pairs, then one float for
    // each pair. Three pairs take 12 + 12 bytes.
    for (const auto* list : {&c.constraints, &c.transConstraints}) {
        for (uint16_t vertex : *list)
            out.U16(vertex);
        for (size_t k = 0; k < list->size() / 2; ++k)
            out.F32(1.0f);
    }
    for (uint16_t index : c.transIndices)
        out.U16(index);
    // The weights of all dropped vertices come first, 12 bytes each, and then their index triples:
    // 3 indices mean one dropped vertex, 12 + 6 bytes.
    out.Fill(c.baryIndices.size() / 3 * 12, 0);
    for (uint16_t index : c.baryIndices)
        out.U16(index);
    return out.data;
}

// Turns the description into bytes. Counts come from the vectors unless a test overrides them, and
// nothing is checked here, so that broken geometries can be written too.
Geometry::Sections Geometry::Build() const {
    Sections s;
    uint32_t layeredStages = 0;
    for (const Layered& mtl : layered)
        layeredStages += (uint32_t)mtl.stages.size();
    uint32_t binaryStages = 0;
    uint32_t consts = 0;
    uint32_t bindings = 0;
    for (const Binary& mtl : binary) {
        binaryStages += (uint32_t)mtl.stages.size();
        consts += (uint32_t)mtl.consts.size();
        bindings += (uint32_t)mtl.bindings.size();
    }
    const uint32_t emitters = (uint32_t)emitterKeys.size();
    const uint32_t values = (uint32_t)obstacleValues.size();

    // Sections first: the header counts the cloud block.
    Out lightsOut;
    // Each light is 28 equal bytes, 0x40 for the first and 0x41 for the second, so reading byte 28
    // shows that the second light starts there.
    for (uint32_t light = 0; light < lights; ++light)
        lightsOut.Fill(28, (uint8_t)(0x40 + light));
    for (const auto& anim : lightAnims)
        lightsOut.Add(anim);
    s.lights = lightsOut.data;

    Out layeredOut;
    // Eight bytes for each material: blend, sort, hash, pixel shader and stage count.
    for (const Layered& mtl : layered)
        layeredOut.U8(mtl.blend)
            .U8(mtl.sort)
            .U32(mtl.hash)
            .U8(mtl.pixelShader)
            .U8((uint32_t)mtl.stages.size());
    // Stages are stored by column, one field for all stages of all materials before the next
    // field. Materials of 2 and 1 stages give columns of 3 entries, the last belonging to the
    // second material.
    std::vector<Stage> all;
    for (const Layered& mtl : layered)
        all.insert(all.end(), mtl.stages.begin(), mtl.stages.end());
    for (const Stage& st : all)
        layeredOut.U16(st.flags);
    for (const Stage& st : all)
        layeredOut.U8((uint8_t)st.slot);
    for (const Stage& st : all)
        layeredOut.U32(st.hash);
    for (const Stage& st : all)
        layeredOut.U8(st.op);
    for (const Stage& st : all)
        layeredOut.U8(st.tex);
    for (const Stage& st : all) {
        if (formatLevel)
            layeredOut.U8(st.blit);
    }
    s.layered = layeredOut.data;

    Out binaryOut;
    // Nine bytes for each material, ending in its own counts of stages, constants and bindings.
    // These must add up to the totals in the header.
    for (const Binary& mtl : binary) {
        binaryOut.U8(mtl.blend).U8(mtl.name).U32(mtl.hash).U8((uint32_t)mtl.stages.size());
        binaryOut.U8((uint32_t)mtl.consts.size()).U8((uint32_t)mtl.bindings.size());
    }
    std::vector<Stage> bstages;
    std::vector<Const> bconsts;
    std::vector<std::pair<uint32_t, uint32_t>> bbindings;
    for (const Binary& mtl : binary) {
        bstages.insert(bstages.end(), mtl.stages.begin(), mtl.stages.end());
        bconsts.insert(bconsts.end(), mtl.consts.begin(), mtl.consts.end());
        bbindings.insert(bbindings.end(), mtl.bindings.begin(), mtl.bindings.end());
    }
    // Binary stages have three columns at most: flags, texture index and blit. Slot, hash and op
    // of a Stage are dropped here.
    for (const Stage& st : bstages)
        binaryOut.U16(st.flags);
    for (const Stage& st : bstages)
        binaryOut.U8(st.tex);
    for (const Stage& st : bstages) {
        if (formatLevel)
            binaryOut.U8(st.blit);
    }
    for (const Const& c : bconsts)
        binaryOut.U32(c.value0);
    for (const Const& c : bconsts)
        binaryOut.U32(c.value1);
    // The names vary in length and sit between the constant values and the bindings, so the
    // bindings can be found only by walking every name to its zero.
    for (const Const& c : bconsts)
        binaryOut.Text(c.name);
    for (const auto& binding : bbindings)
        binaryOut.U32(binding.first);
    for (const auto& binding : bbindings)
        binaryOut.U32(binding.second);
    s.binary = binaryOut.data;

    if (sectionFlags & 0x20) {
        // Built ahead of the section because their size is written before them. The size counts
        // the records alone, not the two words in front.
        Out records;
        for (const Cloth& cloth : cloths)
            records.Add(EncodeCloth(cloth));
        Out out;
        out.U32(clothBlockBytes >= 0 ? (uint32_t)clothBlockBytes : (uint32_t)records.data.size());
        out.U32((uint32_t)cloths.size()).Add(records.data);
        s.cloth = out.data;
    }

    if (sectionFlags & 0x80) {
        Out out;
        uint32_t sources = 0;
        uint32_t targets = 0;
        for (const auto& system : lightning) {
            // A system takes 48 bytes: 4, the material, 32, and the counts of sources and targets.
            out.Fill(4, 0x31).U32(system[0]).Fill(32, 0x32).U32(system[1]).U32(system[2]);
            sources += system[1];
            targets += system[2];
        }
        // All sources follow the last system, 24 bytes each, then all targets at 16 bytes each.
        // One system with 1 source and 2 targets makes 48 + 24 + 32 = 104 bytes.
        out.Fill((size_t)sources * 24, 0x33).Fill((size_t)targets * 16, 0x34);
        s.lightning = out.data;
    }

    Out geoOut;
    // Each geoset is a header of 36 bytes followed by its own lists, so the next header is found
    // only by adding up the sizes of the lists.
    for (const Geoset& geo : geosets) {
        geoOut.U16(geo.mtl).U16(geo.flags);
        for (const auto& level : geo.levels)
            geoOut.U32((uint32_t)level.size());
        geoOut.U32(geo.vertexCount).U32(geo.format).U32((uint32_t)geo.groups.size());
        geoOut.U32((uint32_t)geo.transforms.size()).U32((uint32_t)geo.seams.size());
        for (size_t level = 0; level < 3; ++level) {
            // Equal counts mean a shared list. Sizes 6, 3, 3 write 12 and 6 bytes of indices and
            // nothing for the last level; its three counts are still in the header.
            if (level && geo.levels[level].size() == geo.levels[level - 1].size())
                continue;
            for (uint16_t index : geo.levels[level])
                geoOut.U16(index);
        }
        geoOut.Add(geo.vertices);
        for (uint32_t group : geo.groups)
            geoOut.U32(group);
        for (uint32_t bone : geo.transforms)
            geoOut.U32(bone);
        for (const auto& seam : geo.seams)
            geoOut.U32(seam[0]).U32(seam[1]).U32(seam[2]);
    }
    s.geosets = geoOut.data;

    Out collisionOut;
    for (const auto& mesh : collision) {
        // Index count and vertex count, then the indices and nine floats, which make the positions
        // (0,1,2), (3,4,5) and (6,7,8).
        collisionOut.U32((uint32_t)mesh.size()).U32(3);
        for (uint16_t index : mesh)
            collisionOut.U16(index);
        for (int k = 0; k < 9; ++k)
            collisionOut.F32((float)k);
    }
    s.collision = collisionOut.data;

    Out extraOut;
    // Each mesh takes 54 bytes: three words, three 16-bit indices and 36 bytes of fill.
    for (uint32_t mesh = 0; mesh < extraMeshes; ++mesh)
        extraOut.U32(0xE0).U32(3).U32(3).U16(0).U16(1).U16(2).Fill(36, 0xE1);
    s.extra = extraOut.data;

    // The section depends on the systems alone. Streaks without a system are counted in the header
    // but not written.
    if (!streakSystems.empty()) {
        Out out;
        for (const auto& system : streakSystems)
            out.U32(0x51).U32(system[0]).U32(system[1]).U32(0x53);
        // A streak takes 84 bytes, and its second word names the system it belongs to.
        for (uint32_t system : streaks)
            out.U32(1).U32(system).Fill(76, 0x5A);
        s.streaks = out.data;
    }

    Out visOut;
    for (const auto& record : vis) {
        // Each record has its own count, so records of different lengths follow one another: 3
        // entries take 4 + 3 * 8 = 28 bytes.
        visOut.U32((uint32_t)record.size());
        for (const auto& entry : record)
            visOut.U32(entry[0]).U32(entry[1]);
    }
    s.vis = visOut.data;

    // Padding alone is enough to make a block. With none of the three the section stays empty and
    // the header gives its size as 0.
    if (!clouds.empty() || !obstacleValues.empty() || cloudPadding) {
        Out out;
        for (const Cloud& cloud : clouds)
            out.U32(0xC1).U32(cloud.bone).U32(cloud.mtl).Fill(68, 0xC2).U32(cloud.emitters).U32(0);
        // The first word is the place of the emitter in the file, which lets a test follow it
        // through the sort. The sort key is the low byte of the word at byte 16; the 0xAB above it
        // would upset the order if more than that byte were compared.
        for (size_t emitter = 0; emitter < emitters; ++emitter)
            out.U32((uint32_t)emitter)
                .Fill(12, 0xE2)
                .U32(0xAB00 | emitterKeys[emitter])
                .Fill(60, (uint8_t)emitter);
        // Twenty bytes for each obstacle and four times that for each emitter: 2 obstacles and 3
        // emitters give (2 + 12) * 20 = 280 bytes.
        out.Fill((size_t)(values + 4 * emitters) * 20, 0x0B);
        for (uint32_t value : obstacleValues)
            out.U32(value);
        // Padding goes in before the size is taken, so the size in the header includes it and the
        // block is longer than its records need.
        out.Fill(cloudPadding, 0);
        s.clouds = out.data;
    }

    Out header;
    // The header takes 84 bytes. The header test patches it by offset: the layered count is at 24,
    // the layered stage count at 28, formatLevel at 32 and the geoset count at 68. A field added
    // before one of these moves them.
    header.U32(version).U32(0xDEAD).U32(sectionFlags).U32(modelSignature).U32(visSignature).U32(0xBEEF);
    header.U8((uint32_t)layered.size()).U8((uint32_t)binary.size());
    header.U16(binaryConstCount >= 0 ? (uint32_t)binaryConstCount : consts);
    header.U8(layeredStageCount >= 0 ? (uint32_t)layeredStageCount : layeredStages);
    header.U8(binaryStageCount >= 0 ? (uint32_t)binaryStageCount : binaryStages);
    header.U16(binaryBindingCount >= 0 ? (uint32_t)binaryBindingCount : bindings);
    header.U32(formatLevel).U32(classFlags).F32(0.5f).F32(0.25f);
    header.U8(lights).U8((uint32_t)streakSystems.size()).U8((uint32_t)streaks.size()).U8(0);
    // Size of the cloud block in bytes; the counts of clouds, emitters and obstacles follow it.
    header.U32((uint32_t)s.clouds.size());
    header.U32((uint32_t)clouds.size()).U32(emitters).U32(values);
    header.U32(geosetCount >= 0 ? (uint32_t)geosetCount : (uint32_t)geosets.size());
    header.U32((uint32_t)vis.size()).U16((uint32_t)collision.size()).U16(extraMeshes);
    header.U16((uint32_t)lightAnims.size()).U16((uint32_t)lightning.size());
    s.header = header.data;
    return s;
}

// Vertices of position, group word and one texture-coordinate set.
std::vector<uint8_t> GroupedVertices(std::initializer_list<uint32_t> groups) {
    // Each vertex takes 24 bytes, 12 + 4 + 8, so the group word of vertex 3 is at byte 3 * 24 + 12
    // = 84. Tests patch vertices by these offsets.
    Out out;
    float x = 0.0f;
    for (uint32_t group : groups) {
        out.F32(x).F32(1.0f).F32(2.0f).U32(group).F32(0.25f).F32(0.75f);
        x += 1.0f;
    }
    return out.data;
}

// Twelve bytes a vertex with its number as x, so the float at byte 24 is 2.0 for vertex 2.
std::vector<uint8_t> Positions(uint32_t count) {
    Out out;
    for (uint32_t vertex = 0; vertex < count; ++vertex)
        out.F32((float)vertex).F32(0.0f).F32(-1.0f);
    return out.data;
}

// One of every section, each value telling its place apart.
Geometry FullGeometry() {
    Geometry g;
    g.sectionFlags = 0x20 | 0x80;
    g.modelSignature = 0x11223344;
    g.visSignature = 0x55667788;
    g.formatLevel = 1;
    g.lights = 2;
    // The second word is the light id, counted from 1: with two lights, 2 is the last valid one,
    // and 0 and 3 are refused. The float 0.5 sits at byte 24.
    g.lightAnims.push_back(Out().U32(0).U32(2).U32(1).U32(0).U32(0).U32(0).F32(0.5f).U8(1).U8(2).U8(3).data);
    // Materials share one numbering, layered before binary: 0 and 1 are these two and 2 is the
    // binary one below. Geosets, cloths, lightning, streaks and clouds refer to them that way, so
    // 3 is the first index out of range.
    g.layered = {
        {0x2, 0, 0x11, 0, {{0x1 | 0x8, 0, 0, 1, 0, 1}, {0x1 | 0x2 | 0x4, -2, 0, 12, 0x81, 6}}},
        {0x0, 8, 0, 1, {{0x10 | 0x1 | 0x800, 1, 0x99, 0, 0x7F, 0x27}}},
    };
    g.binary = {{0x8,
                 0,
                 0x22,
                 {{0x2 | 0x8, 0, 0, 0, 1, 2}},
                 {{"grModelColor", 7, 8}, {"mdlGeometryTestConst", 9, 10}},
                 {{1, 0x33}, {0, 0}}}};
    // Four vertices with one locked and so three soft locks; the coarse mesh keeps three vertices,
    // which leaves one dropped vertex with one triple of indices.
    g.cloths = {
        {0, 0, 1, 4, {0, 1, 2, 2, 1, 3}, 1, 1, 3, {0, 1, 1, 2, 2, 3}, {0, 2}, 3, {0, 1, 2}, {0, 1, 2}}};
    g.lightning = {{1, 1, 2}};
    Geoset first = {};
    first.mtl = 0;
    first.flags = 1;
    // The third list differs from the second but has the same count, so it never enters the chunk
    // and the parse must share the second one.
    first.levels = {std::vector<uint16_t>{0, 1, 2, 2, 1, 3}, {0, 1, 2}, {3, 2, 1}};
    first.vertexCount = 4;
    // Position, group word and first texture set, which is the layout that GroupedVertices writes.
    first.format = 0x1 | 0x2 | 0x10;
    first.vertices = GroupedVertices({0, 0, 1, 1});
    first.groups = {1, 2};
    first.transforms = {0, 2, 5};
    first.seams = {{1, 0xA, 0xB}, {3, 0xC, 0xD}};
    Geoset second = {};
    second.mtl = 2;
    second.levels = {std::vector<uint16_t>{0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    second.vertexCount = 3;
    second.format = 0x1;
    second.vertices = Positions(3);
    second.groups = {1};
    second.transforms = {1};
    g.geosets = {first, second};
    g.collision = {{0, 1, 2}};
    g.extraMeshes = 1;
    g.streakSystems = {{0, 0xFFFFFFFF}};
    g.streaks = {0, 0};
    // The first word of an entry is the kind of part and the second its index: 0 is a geoset, 2 a
    // cloud and 4 a cloth. Kind 3 is accepted with index 9.
    g.vis = {{{0, 1}, {2, 0}, {3, 9}}, {{4, 0}}};
    // The first cloud owns emitters 0 and 1, the second owns emitter 2. 0xFFFFFFFF means attached
    // to no bone.
    g.clouds = {{1, 0, 2}, {0xFFFFFFFF, 2, 1}};
    g.emitterKeys = {5, 1, 5};
    g.obstacleValues = {3, 7};
    return g;
}

// A geometry with its name lists, parsed; the geometry is cleared when the
// object goes.
struct Parsed {
    CModelGeometry geom = {};
    uint32_t code = 0;

    // Two texture names and one material name are what FullGeometry needs. Callers pass temporary
    // bytes and read the records after these are gone, so the tests rely on the geometry not
    // pointing into the chunk.
    explicit Parsed(const std::vector<uint8_t>& bytes, uint32_t texNames = 2, uint32_t mtlNames = 1) {
        // The parse reads only the counts of the names.
        geom.m_baseTexNameCount = texNames;
        geom.m_mtlNameCount = mtlNames;
        code = geom.Parse(bytes.data(), bytes.data() + bytes.size());
    }
    // The counts set by the constructor have no lists behind them, so they go back to zero before
    // Clear() can see them.
    ~Parsed() {
        geom.m_baseTexNameCount = 0;
        geom.m_mtlNameCount = 0;
        geom.Clear();
    }
    // Whether the parsed members are all empty again.
    bool Empty() const {
        // The name counts are not looked at: the constructor sets them, and they stay even when
        // the parse refuses the chunk.
        const CModelGeometry& g = geom;
        const void* const blocks[] = {
            g.m_lights,
            g.m_lightAnims,
            g.m_layeredMtls,
            g.m_layeredStages,
            g.m_binaryMtls.mtls,
            g.m_binaryMtls.stages,
            g.m_binaryMtls.bindings,
            g.m_binaryMtls.consts,
            g.m_binaryMtls.constNames,
            g.m_clothHdrs,
            g.m_lightningSystems,
            g.m_lightningSources,
            g.m_lightningTargets,
            g.m_geoHdrs,
            g.m_collisionMeshes,
            g.m_collisionLayers,
            g.m_extraMeshes,
            g.m_streakSystems,
            g.m_streaks,
            g.m_visRecords,
            g.m_cloudBlock,
            g.m_emitterClouds,
            g.m_sClouds,
            g.m_emitters,
        };
        for (const void* block : blocks) {
            if (block)
                return false;
        }
        const uint32_t counts[] = {
            g.m_geometryFlags,
            g.m_requiredBones,
            g.m_lightCount,
            g.m_lightAnimCount,
            g.m_layeredMtlCount,
            g.m_layeredStageCount,
            g.m_binaryMtls.mtlCount,
            g.m_binaryMtls.constCount,
            g.m_clothCount,
            g.m_lightningSystemCount,
            g.m_geoCount,
            g.m_collisionCount,
            g.m_extraMeshCount,
            g.m_streakSystemCount,
            g.m_streakCount,
            g.m_visCount,
            g.m_sCloudCount,
            g.m_emitterCount,
            g.m_obstacleCount,
            g.m_classFlags,
        };
        for (const uint32_t count : counts) {
            if (count)
                return false;
        }
        return true;
    }
};

// Parses with the default name counts and returns the code. On the way it checks that a refused
// chunk left nothing behind, so each caller tests that rule as well.
uint32_t ParseCode(const Geometry& g) {
    const Parsed parsed(g.Bytes());
    EXPECT_TRUE(parsed.code == MDL_GEOMETRY_OK || parsed.Empty()) << parsed.code;
    return parsed.code;
}

// --- Tests -----------------------------------------------------------------

TEST(MdlGeometryTest, EmptyChunksParse) {
    CModelGeometry geom = {};
    // Gives the empty range a real address: begin equals end, but neither is null. A chunk of no
    // bytes counts as a geometry with nothing in it.
    const uint8_t none = 0;
    EXPECT_EQ(MDL_GEOMETRY_OK, geom.Parse(&none, &none));
    const Geometry empty;
    const std::vector<uint8_t> bytes = empty.Bytes();
    ASSERT_EQ(MDL_GEOMETRY_HEADER_BYTES, bytes.size());
    const Parsed parsed(bytes);
    EXPECT_EQ(MDL_GEOMETRY_OK, parsed.code);
    EXPECT_EQ(0u, parsed.geom.m_geometryFlags);
    EXPECT_EQ(0u, parsed.geom.m_requiredBones);
    // One byte short of the header is an error, unlike no bytes at all.
    const Parsed header(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(MDL_GEOMETRY_ERROR_HEADER, header.code);
}

TEST(MdlGeometryTest, EverySectionIsReadIntoItsRecords) {
    const Parsed parsed(FullGeometry().Bytes());
    ASSERT_EQ(MDL_GEOMETRY_OK, parsed.code);
    const CModelGeometry& geom = parsed.geom;
    EXPECT_EQ(0x11223344u, geom.m_modelSignature);
    EXPECT_EQ(0x55667788u, geom.m_visSignature);
    // Bone 5 of the first geoset; the streak and the second cloud hang on
    // no bone.
    EXPECT_EQ(6u, geom.m_requiredBones);
    // The streak and the second cloud give the first flag and the lightning the second. The
    // binding without a hash reserves the identity transform, and the stage with slot -2 and no
    // transform the projection one.
    EXPECT_EQ(MODEL_GEOMETRY_FLAG_UNATTACHED | MODEL_GEOMETRY_FLAG_ANIMATED |
                  MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM |
                  MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM,
              geom.m_geometryFlags);

    ASSERT_EQ(2u, geom.m_lightCount);
    // Lights are 28 bytes apart, so this is the first byte of the second light.
    EXPECT_EQ(0x41, geom.m_lights[28]);
    ASSERT_EQ(1u, geom.m_lightAnimCount);
    // The float 0.5 of the chunk comes out of the parse as the whole number 50000.
    EXPECT_EQ(50000u, ByteLoadLe32(geom.m_lightAnims[0] + 24));

    // Layered materials: the records' seven words and the stage columns.
    ASSERT_EQ(2u, geom.m_layeredMtlCount);
    const MdlLayeredMtl& first = geom.m_layeredMtls[0];
    EXPECT_EQ(0x20000u, first.flags);
    EXPECT_EQ(0x2u | 0x1u | 0x8u, first.flags2); // blend bit 1; a stage blends; a cloud draws with it
    EXPECT_EQ(2u, first.stageCount);
    EXPECT_EQ(15u, first.sortOrder); // sort 0, drawn by a cloud
    EXPECT_EQ(0x11u, first.animHash);
    EXPECT_EQ(0u, first.pixelShaderId);
    const MdlLayeredMtl& second = geom.m_layeredMtls[1];
    // Sort byte 8 gives order 11 because no cloud draws with this material; under a cloud the same
    // byte gives 15, as CloudsMarkTheirMaterials shows.
    EXPECT_EQ(11u, second.sortOrder);
    EXPECT_EQ(1u, second.pixelShaderId);
    EXPECT_EQ(0u, second.flags2);
    ASSERT_EQ(3u, geom.m_layeredStageCount);
    const uint32_t* stages = geom.m_layeredStages;
    // The parsed stages stay in columns, now of 32-bit words: entry c * 3 + stage, where 3 is the
    // stage count of all materials. Stage 2 is therefore the single stage of the second material.
    auto column = [&](uint32_t c, uint32_t stage) { return stages[c * 3 + stage]; };
    // The ids in the chunk are one higher than the parsed ones: 1 reads as 0, 6 as 5, and 2 in the
    // binary stage as 1.
    EXPECT_EQ(0u, column(MDL_STAGE_TEX_SOURCE, 0));
    EXPECT_EQ(5u, column(MDL_STAGE_TEX_SOURCE, 1)); // a cube texture keeps blit id 5
    EXPECT_EQ(MDL_BLIT_NONE | 0x20, column(MDL_STAGE_TEX_SOURCE, 2));
    // Stage flags are renumbered: 0x8 of the chunk becomes 0x20 and 0x800 becomes 0x200000, while
    // 0x1 and 0x10 keep their values.
    EXPECT_EQ(0x1u | 0x20u, column(MDL_STAGE_FLAGS, 0));
    EXPECT_EQ(0u, column(MDL_STAGE_FLAGS, 1)); // 0x1 with 0x2 convert to neither
    EXPECT_EQ(0x200000u | 0x1u | 0x10u, column(MDL_STAGE_FLAGS, 2));
    // The columns are unsigned, so the slot byte 0xFE must have been widened with its sign to read
    // as -2 here.
    EXPECT_EQ(-2, (int32_t)column(MDL_STAGE_TEX_SLOT, 1));
    EXPECT_EQ(1u, column(MDL_STAGE_TEX_SLOT, 2));
    EXPECT_EQ(0x99u, column(MDL_STAGE_TRANSFORM_HASH, 2));
    // Ops are converted too: 1 becomes 3 and 12 becomes 6.
    EXPECT_EQ(3u, column(MDL_STAGE_OP, 0));
    EXPECT_EQ(6u, column(MDL_STAGE_OP, 1));
    EXPECT_EQ(0x81u, column(MDL_STAGE_TEX_INDEX, 1));
    EXPECT_EQ(0x7Fu, column(MDL_STAGE_TEX_INDEX, 2)); // no texture of its own: any index

    // The binary material, its constants and bindings.
    const MdlBinaryMtls& binary = geom.m_binaryMtls;
    ASSERT_EQ(1u, binary.mtlCount);
    EXPECT_EQ(0x40u, binary.mtls[0].flags);
    EXPECT_EQ(0x1u | 0x8u, binary.mtls[0].flags2); // binary; a cloud draws with it
    EXPECT_EQ(0x22u, binary.mtls[0].animHash);
    // A material holds a range into the shared constants whose end is one past the last: 0 to 2
    // covers entries 0 and 1.
    EXPECT_EQ(0u, binary.mtls[0].firstConst);
    EXPECT_EQ(2u, binary.mtls[0].endConst);
    EXPECT_EQ(2u, binary.mtls[0].bindingCount);
    ASSERT_EQ(1u, binary.stageCount);
    EXPECT_EQ(0x2u | 0x20u, binary.stages[0].flags);
    EXPECT_EQ(1u, binary.stages[0].texIndex);
    EXPECT_EQ(1u, binary.stages[0].blit);
    ASSERT_EQ(2u, binary.constCount);
    EXPECT_STREQ("mdlGeometryTestConst", binary.consts[1].name);
    // Compared with a lookup by name instead of a fixed number, so the test does not depend on the
    // order in which names get their indices.
    EXPECT_EQ(GrMaterialConstGetIndex("mdlGeometryTestConst"), binary.consts[1].constIndex);
    EXPECT_EQ(GrMaterialConstGetIndex("grModelColor"), binary.consts[0].constIndex);
    EXPECT_EQ(8u, binary.consts[0].value1);
    EXPECT_EQ(9u, binary.consts[1].value0);
    ASSERT_EQ(2u, binary.bindingCount);
    EXPECT_EQ(1u, binary.bindings[0].flags);
    EXPECT_EQ(0x33u, binary.bindings[0].transformHash);

    ASSERT_EQ(1u, geom.m_clothCount);
    EXPECT_EQ(4u, ByteLoadLe16(geom.m_clothHdrs[0] + 20));
    ASSERT_EQ(1u, geom.m_lightningSystemCount);
    // Last byte of two targets of 16 bytes, which shows that the targets start after the sources
    // and are all there.
    EXPECT_EQ(0x34, geom.m_lightningTargets[31]);

    // Geosets: the format word is the layer's, and levels of equal counts
    // share their list.
    ASSERT_EQ(2u, geom.m_geoCount);
    MdlGeoset geoset;
    MdlGeosetRead(geom.m_geoHdrs[0], &geoset);
    EXPECT_EQ(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0, geoset.fvf);
    EXPECT_EQ(24u, geoset.stride);
    EXPECT_EQ(1u, geoset.flags);
    // Sixth index of the first level, two bytes each, so byte 10.
    EXPECT_EQ(3u, ByteLoadLe16(geoset.indices[0] + 10));
    // The second list starts right behind six 16-bit indices, and the third level points at the
    // same place because its count is equal.
    EXPECT_EQ(geoset.indices[0] + 12, geoset.indices[1]);
    EXPECT_EQ(geoset.indices[1], geoset.indices[2]);
    EXPECT_EQ(1u, ByteLoadLe32(geoset.vertices + 3 * 24 + 12));
    EXPECT_EQ(2u, ByteLoadLe32(geoset.groups + 4));
    EXPECT_EQ(5u, ByteLoadLe32(geoset.groupTransforms + 8));
    EXPECT_EQ(0xDu, ByteLoadLe32(geoset.seams + 20));
    // Two seams of 12 bytes end exactly where the next geoset begins: the lists of a geoset leave
    // no gap.
    EXPECT_EQ(geom.m_geoHdrs[1], geoset.seams + 24);
    MdlGeosetRead(geom.m_geoHdrs[1], &geoset);
    EXPECT_EQ(GR_FVF_POSITION, geoset.fvf);
    EXPECT_EQ(geoset.indices[0], geoset.indices[2]);
    EXPECT_EQ(2.0f, ByteLoadLeF32(geoset.vertices + 24));

    ASSERT_EQ(1u, geom.m_collisionCount);
    EXPECT_NE(nullptr, (void*)geom.m_collisionLayers[0]);
    EXPECT_EQ(1u, geom.m_extraMeshCount);
    EXPECT_EQ(1u, geom.m_streakSystemCount);
    EXPECT_EQ(2u, geom.m_streakCount);
    ASSERT_EQ(2u, geom.m_visCount);
    // Record 0 starts with its count, so the second word of entry 2 is at 4 + 2 * 8 + 4 = 24.
    EXPECT_EQ(9u, ByteLoadLe32(geom.m_visRecords[0] + 4 + 2 * 8 + 4));

    // Emitters sorted by their key byte, ties in file order, each with its
    // cloud and its place in the cloud; obstacle values past 3 become 0.
    ASSERT_EQ(2u, geom.m_sCloudCount);
    ASSERT_EQ(3u, geom.m_emitterCount);
    // Keys 5, 1, 5 put emitter 1 first and leave 0 before 2. Emitter 1 is the second of cloud 0,
    // hence cloud 0 and ordinal 1 in the first place.
    static const uint32_t kOrder[] = {1, 0, 2};
    static const uint8_t kClouds[] = {0, 0, 1};
    static const uint8_t kOrdinals[] = {1, 0, 0};
    for (uint32_t emitter = 0; emitter < 3; ++emitter) {
        EXPECT_EQ(kOrder[emitter], ByteLoadLe32(geom.m_emitters + emitter * MDL_EMITTER_BYTES)) << emitter;
        EXPECT_EQ(kClouds[emitter], geom.m_emitterClouds[emitter]) << emitter;
        EXPECT_EQ(kOrdinals[emitter], geom.m_emitterOrdinals[emitter]) << emitter;
    }
    ASSERT_EQ(2u, geom.m_obstacleCount);
    EXPECT_EQ(3u, ByteLoadLe32(geom.m_obstacleValues));
    // Kept in the block as a plain zero; the entry is not removed, so the count stays 2.
    EXPECT_EQ(0u, ByteLoadLe32(geom.m_obstacleValues + 4));
}

// A chunk cut anywhere inside a section is refused with that section's code,
// and one byte too many with the code of bytes left over.
TEST(MdlGeometryTest, CutsGiveTheCodeOfTheSectionTheyFallIn) {
    const Geometry::Sections s = FullGeometry().Build();
    const std::vector<uint8_t> all = s.All();
    struct Part {
        const char* title;
        const std::vector<uint8_t>* bytes;
        uint32_t code;
    };
    // Must list the sections in the order of All(), because the loop finds where each one starts
    // by adding up the sizes before it.
    const Part kParts[] = {
        {"header", &s.header, MDL_GEOMETRY_ERROR_HEADER},
        {"lights", &s.lights, MDL_GEOMETRY_ERROR_LIGHTS},
        {"layered materials", &s.layered, MDL_GEOMETRY_ERROR_MATERIALS},
        {"binary materials", &s.binary, MDL_GEOMETRY_ERROR_MATERIALS},
        {"cloth", &s.cloth, MDL_GEOMETRY_ERROR_CLOTH},
        {"lightning", &s.lightning, MDL_GEOMETRY_ERROR_LIGHTNING},
        {"geosets", &s.geosets, MDL_GEOMETRY_ERROR_GEOSETS},
        {"collision meshes", &s.collision, MDL_GEOMETRY_ERROR_GEOSETS},
        {"expansion meshes", &s.extra, MDL_GEOMETRY_ERROR_GEOSETS},
        {"streaks", &s.streaks, MDL_GEOMETRY_ERROR_STREAKS},
        {"visibility", &s.vis, MDL_GEOMETRY_ERROR_VISIBILITY},
        {"clouds", &s.clouds, MDL_GEOMETRY_ERROR_CLOUDS},
    };
    size_t start = 0;
    for (const Part& part : kParts) {
        // An empty section would run no cuts and pass without testing anything.
        ASSERT_FALSE(part.bytes->empty()) << part.title;
        // A cut at the very start of a section belongs to it, since its data is then missing
        // altogether; a cut at its end belongs to the next one.
        for (size_t cut = start; cut < start + part.bytes->size(); ++cut) {
            const Parsed parsed(std::vector<uint8_t>(all.begin(), all.begin() + cut));
            // Cutting everything leaves the empty chunk, which parses.
            if (!cut) {
                EXPECT_EQ(MDL_GEOMETRY_OK, parsed.code);
                continue;
            }
            EXPECT_EQ(part.code, parsed.code) << part.title << " cut at " << cut;
            EXPECT_TRUE(parsed.Empty()) << part.title << " cut at " << cut;
        }
        start += part.bytes->size();
    }
    std::vector<uint8_t> longer = all;
    longer.push_back(0);
    EXPECT_EQ(MDL_GEOMETRY_ERROR_LEFT_OVER, Parsed(longer).code);
}

TEST(MdlGeometryTest, HeaderCountsOutOfRangeAreMaterialErrors) {
    struct Case {
        size_t offset;
        std::vector<uint8_t> value;
        uint32_t code;
    };
    const Case kCases[] = {
        {24, {255}, MDL_GEOMETRY_ERROR_MATERIALS},        {28, {128}, MDL_GEOMETRY_ERROR_MATERIALS},
        {32, {8, 0, 0, 0}, MDL_GEOMETRY_ERROR_MATERIALS}, {32, {7, 0, 0, 0}, MDL_GEOMETRY_OK},
        {68, {254, 0, 0, 0}, MDL_GEOMETRY_ERROR_GEOSETS}, // counted, not there
        {68, {255, 0, 0, 0}, MDL_GEOMETRY_ERROR_GEOSETS},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> bytes = Geometry().Bytes();
        // Patches the finished bytes, so a count can be out of range while everything else stays
        // as in an empty geometry.
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + c.offset);
        EXPECT_EQ(c.code, Parsed(bytes).code) << c.offset << " " << (int)c.value[0];
    }
    // 255 geosets that are all there are still too many.
    Geometry many;
    // The geosets name material 0, so one has to exist; otherwise they would be refused for the
    // material and not for their number.
    many.layered = {{0, 0, 0, 0, {}}};
    // A very small valid geoset: one vertex used three times, one group and one bone.
    Geoset geoset = {};
    geoset.levels = {std::vector<uint16_t>{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    geoset.vertexCount = 1;
    geoset.format = 0x1;
    geoset.vertices = Positions(1);
    geoset.groups = {1};
    geoset.transforms = {0};
    many.geosets.assign(254, geoset);
    EXPECT_EQ(MDL_GEOMETRY_OK, ParseCode(many));
    many.geosets.push_back(geoset);
    EXPECT_EQ(MDL_GEOMETRY_ERROR_GEOSETS, ParseCode(many));
}

// Each value that would index past its array, or that a later stage has no
// case for, refuses the chunk with its section's code.
TEST(MdlGeometryTest, ValuesOutOfRangeAreRefused) {
    struct Case {
        const char* title;
        std::function<void(Geometry*)> change;
        uint32_t code;
    };
    // The bare numbers are the codes of the sections named above each run of cases, and 0 is a
    // chunk that parses. A zero case sits next to refused ones to mark the edge of the rule, such
    // as slot -3 beside -4.
    const Case kCases[] = {
        {"as built", [](Geometry*) {}, MDL_GEOMETRY_OK},
        // Lights
        {"light id 0", [](Geometry* g) { ByteStoreLe32(g->lightAnims[0].data() + 4, 0); }, 20},
        {"light id past the lights", [](Geometry* g) { ByteStoreLe32(g->lightAnims[0].data() + 4, 3); }, 20},
        // Layered materials
        {"texture index past the names", [](Geometry* g) { g->layered[0].stages[0].tex = 2; }, 11},
        {"cube bit beside a valid index", [](Geometry* g) { g->layered[0].stages[0].tex = 0x81; }, 0},
        {"slot below the generated ones", [](Geometry* g) { g->layered[0].stages[0].slot = -4; }, 11},
        {"slot -3", [](Geometry* g) { g->layered[0].stages[0].slot = -3; }, 0},
        {"pixel shader 8", [](Geometry* g) { g->layered[0].pixelShader = 8; }, 11},
        {"pixel shader 3", [](Geometry* g) { g->layered[0].pixelShader = 3; }, 11},
        {"pixel shader 2", [](Geometry* g) { g->layered[0].pixelShader = 2; }, 0},
        {"stage counts short of the header", [](Geometry* g) { g->layeredStageCount = 2; }, 11},
        {"stages without materials",
         [](Geometry* g) {
             // Other sections still name the removed materials, but the materials come earlier in
             // the chunk, so their code is the one returned.
             g->layered.clear();
             g->layeredStageCount = 1;
         },
         11},
        {"generated coordinates with a transform hash", [](Geometry* g) { g->layered[0].stages[1].hash = 5; },
         11},
        // Binary materials
        {"material name past the names", [](Geometry* g) { g->binary[0].name = 1; }, 11},
        {"constants short of the header", [](Geometry* g) { g->binaryConstCount = 3; }, 11},
        {"stages short of the header", [](Geometry* g) { g->binaryStageCount = 2; }, 11},
        {"bindings short of the header", [](Geometry* g) { g->binaryBindingCount = 1; }, 11},
        {"binary texture index past the names", [](Geometry* g) { g->binary[0].stages[0].tex = 5; }, 11},
        // Cloth
        {"cloth material past the materials", [](Geometry* g) { g->cloths[0].mtl = 3; }, 16},
        {"cloth index past its vertices", [](Geometry* g) { g->cloths[0].indices[4] = 4; }, 16},
        {"cloth of a partial triangle", [](Geometry* g) { g->cloths[0].indices.push_back(0); }, 16},
        {"more locked vertices than vertices", [](Geometry* g) { g->cloths[0].lockCount = 5; }, 16},
        {"soft locks not over the free vertices", [](Geometry* g) { g->cloths[0].softLocks = 2; }, 16},
        {"constraint past the vertices", [](Geometry* g) { g->cloths[0].constraints[5] = 4; }, 16},
        {"coarse index past the coarse vertices", [](Geometry* g) { g->cloths[0].transIndices[2] = 3; }, 16},
        {"weights naming a dropped vertex", [](Geometry* g) { g->cloths[0].baryIndices[2] = 3; }, 16},
        {"more coarse vertices than vertices",
         [](Geometry* g) {
             g->cloths[0].transVertexCount = 5;
             // With 5 coarse vertices out of 4 there is no dropped vertex left that could have
             // weights.
             g->cloths[0].baryIndices.clear();
         },
         16},
        {"a block larger than its records", [](Geometry* g) { g->clothBlockBytes = 1000; }, 16},
        {"a block smaller than its records", [](Geometry* g) { g->clothBlockBytes = 46; }, 16},
        {"no cloth in the block", [](Geometry* g) { g->cloths.clear(); }, 16},
        {"no transition",
         [](Geometry* g) {
             // The coarse count stays at 3 of 4 vertices, which without bit 0x2 would call for the
             // weights of one dropped vertex. Bit 0x40 also changes the values from 1 word to 4.
             g->cloths[0].flags = 0x2 | 0x40;
             g->cloths[0].transConstraints.clear();
             g->cloths[0].transIndices.clear();
             g->cloths[0].baryIndices.clear();
         },
         0},
        {"no transition, but coarse triangles",
         [](Geometry* g) {
             // The coarse triangles stay in the cloth, and bit 0x2 does not allow them.
             g->cloths[0].flags = 0x2;
             g->cloths[0].baryIndices.clear();
         },
         16},
        // Lightning
        {"lightning material past the materials", [](Geometry* g) { g->lightning[0][0] = 3; }, 27},
        {"lightning flag without systems", [](Geometry* g) { g->lightning.clear(); }, 27},
        // Geosets
        {"index past the vertices", [](Geometry* g) { g->geosets[0].levels[0][5] = 4; }, 14},
        {"coarser index past the vertices", [](Geometry* g) { g->geosets[0].levels[1][0] = 4; }, 14},
        {"no vertices",
         [](Geometry* g) {
             // The bytes go together with the count, so the refusal is for the zero count and not
             // for lists read from the wrong place.
             g->geosets[1].vertexCount = 0;
             g->geosets[1].vertices.clear();
         },
         14},
        {"no indices", [](Geometry* g) { g->geosets[1].levels = {}; }, 14},
        {"no position", [](Geometry* g) { g->geosets[1].format = 0x0; }, 14},
        {"a gap before a texture set",
         [](Geometry* g) {
             // Names the second texture set without the first. The vertices grow to 12 + 8 = 20
             // bytes so that their size still fits the format.
             g->geosets[1].format = 0x1 | 0x20;
             g->geosets[1].vertices.resize((size_t)g->geosets[1].vertexCount * 20);
         },
         14},
        {"texture sets without a gap",
         [](Geometry* g) {
             // Both sets are there, so each vertex takes 12 + 2 * 8 = 28 bytes; the added bytes
             // are zeros.
             g->geosets[1].format = 0x1 | 0x30;
             g->geosets[1].vertices.resize((size_t)g->geosets[1].vertexCount * 28);
         },
         0},
        // The graphics layer squares distances between positions in single
        // precision.
        {"a position that is no number",
         [](Geometry* g) { ByteStoreLe32(g->geosets[0].vertices.data() + 24 + 4, 0x7FC00000); }, 14},
        {"an infinite position",
         [](Geometry* g) { ByteStoreLe32(g->geosets[0].vertices.data() + 8, 0xFF800000); }, 14},
        {"a position past 2^60",
         [](Geometry* g) {
             // The next float above 2^60, written over the x of vertex 2. Together with the case
             // below it pins the limit: 2^60 itself is still allowed.
             ByteStoreLe32(g->geosets[0].vertices.data() + 2 * 24, std::bit_cast<uint32_t>(0x1.000002p60f));
         },
         14},
        {"a position at -2^60",
         [](Geometry* g) {
             ByteStoreLe32(g->geosets[0].vertices.data() + 2 * 24, std::bit_cast<uint32_t>(-0x1p60f));
         },
         0},
        {"group word past the groups", [](Geometry* g) { g->geosets[0].vertices[3 * 24 + 12] = 2; }, 14},
        {"group word's high bytes", [](Geometry* g) { g->geosets[0].vertices[3 * 24 + 13] = 1; }, 14},
        {"groups without group words",
         [](Geometry* g) {
             g->geosets[1].groups = {1, 0};
             g->geosets[1].transforms = {1, 1};
         },
         14},
        {"a group of no transforms",
         [](Geometry* g) {
             // The sum of 2 would fit into the three transforms, so the empty group is what gets
             // refused.
             g->geosets[0].groups = {0, 2};
         },
         14},
        {"groups past the transforms",
         [](Geometry* g) {
             // 2 + 2 = 4 is more than the three transforms there are.
             g->geosets[0].groups = {2, 2};
         },
         14},
        {"groups short of the transforms",
         [](Geometry* g) {
             // 1 + 1 = 2 leaves the third transform unused, which is allowed.
             g->geosets[0].groups = {1, 1};
         },
         0},
        {"a bone no count holds", [](Geometry* g) { g->geosets[0].transforms[1] = 0xFFFFFFFF; }, 14},
        {"seams out of order", [](Geometry* g) { g->geosets[0].seams[1][0] = 1; }, 14},
        {"seam past the vertices", [](Geometry* g) { g->geosets[0].seams[1][0] = 4; }, 14},
        {"material past the materials", [](Geometry* g) { g->geosets[1].mtl = 3; }, 14},
        {"collision index past its vertices", [](Geometry* g) { g->collision[0][1] = 3; }, 14},
        // Streaks
        {"streak of no system", [](Geometry* g) { g->streaks[1] = 1; }, 29},
        {"streak material past the materials", [](Geometry* g) { g->streakSystems[0][0] = 3; }, 29},
        {"streak systems without streaks", [](Geometry* g) { g->streaks.clear(); }, 29},
        // Visibility
        {"geoset past the geosets", [](Geometry* g) { g->vis[0][0][1] = 2; }, 28},
        {"cloud past the clouds", [](Geometry* g) { g->vis[0][1][1] = 2; }, 28},
        {"cloth past the cloths", [](Geometry* g) { g->vis[1][0][1] = 1; }, 28},
        {"an unknown part", [](Geometry* g) { g->vis[1][0][0] = 1; }, 28},
        // Clouds
        {"cloud material past the materials", [](Geometry* g) { g->clouds[1].mtl = 3; }, 15},
        {"emitters not all owned", [](Geometry* g) { g->clouds[1].emitters = 2; }, 15},
        {"a block longer than its records", [](Geometry* g) { g->cloudPadding = 4; }, 15},
        {"no clouds in a block",
         [](Geometry* g) {
             g->clouds.clear();
             g->emitterKeys.clear();
             // One value keeps the block from being empty, so the header gives it a size although
             // it has no cloud.
             g->obstacleValues = {0};
             // This entry names cloud 0. Visibility comes before the clouds in the chunk, so
             // leaving it in would give code 28 instead of 15.
             g->vis[0].erase(g->vis[0].begin() + 1);
         },
         15},
    };
    for (const Case& c : kCases) {
        // Each case starts from a fresh full geometry, so changes do not add up.
        Geometry g = FullGeometry();
        c.change(&g);
        EXPECT_EQ(c.code, ParseCode(g)) << c.title;
    }
}

TEST(MdlGeometryTest, EffectsOnNoBoneNeedTheRoot) {
    struct Case {
        const char* title;
        uint32_t streakBone;
        uint32_t cloudBone;
        uint32_t geosetBone;
        // Highest bone in use plus one, where no bone counts as bone 0: bones 2, 1 and 0 need 3,
        // and a cloud on bone 6 beside a free streak needs 7.
        uint32_t requiredBones;
        bool unattached;
    };
    const Case kCases[] = {
        {"streak and cloud on no bone", 0xFFFFFFFF, 0xFFFFFFFF, 0, 1, true},
        {"a geoset's bone beside them", 0xFFFFFFFF, 0xFFFFFFFF, 3, 4, true},
        {"cloud on bone 6", 0xFFFFFFFF, 6, 0, 7, true},
        {"all attached", 2, 1, 0, 3, false},
    };
    for (const Case& c : kCases) {
        Geometry g;
        g.layered = {{0, 0, 0, 0, {}}};
        Geoset geoset = {};
        geoset.levels = {std::vector<uint16_t>{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        geoset.vertexCount = 1;
        geoset.format = 0x1;
        geoset.vertices = Positions(1);
        geoset.groups = {1};
        geoset.transforms = {c.geosetBone};
        g.geosets = {geoset};
        g.streakSystems = {{0, c.streakBone}};
        g.streaks = {0};
        g.clouds = {{c.cloudBone, 0, 1}};
        g.emitterKeys = {0};
        const Parsed parsed(g.Bytes());
        ASSERT_EQ(MDL_GEOMETRY_OK, parsed.code) << c.title;
        EXPECT_EQ(c.requiredBones, parsed.geom.m_requiredBones) << c.title;
        EXPECT_EQ(c.unattached, (parsed.geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_UNATTACHED) != 0)
            << c.title;
    }
}

TEST(MdlGeometryTest, DerivedGeometryFlags) {
    struct Case {
        const char* title;
        uint32_t classFlags;
        // Applied to a geometry with a single layered material without stages, which on its own
        // derives no flags.
        std::function<void(Geometry*)> change;
        uint32_t flags;
    };
    const Case kCases[] = {
        {"nothing", 0, [](Geometry*) {}, 0},
        {"class 0x1000", 0x1000, [](Geometry*) {}, MODEL_GEOMETRY_FLAG_CLASS_1000},
        {"class 0x8000", 0x8000, [](Geometry*) {}, MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM},
        {"class 0x10000", 0x10000, [](Geometry*) {}, MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM},
        {"generated coordinates without a transform", 0,
         [](Geometry* g) {
             g->layered[0].stages = {{0, -1, 0, 0, 0, 0}};
         },
         MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM},
        {"generated coordinates with a transform", 0,
         [](Geometry* g) {
             // Flag 0x40 goes with the hash here. The range test refuses a hash on a generated
             // slot whose flags lack it.
             g->layered[0].stages = {{0x40, -1, 7, 0, 0, 0}};
         },
         0},
        {"a binding without a hash", 0,
         [](Geometry* g) {
             g->binary = {{0, 0, 0, {}, {}, {{0, 0}}}};
         },
         MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM},
        {"a binding with a hash", 0,
         [](Geometry* g) {
             g->binary = {{0, 0, 0, {}, {}, {{1, 4}}}};
         },
         0},
        {"lightning", 0,
         [](Geometry* g) {
             // Without this bit Build() would write no lightning section.
             g->sectionFlags = 0x80;
             g->lightning = {{0, 1, 1}};
         },
         MODEL_GEOMETRY_FLAG_ANIMATED},
    };
    for (const Case& c : kCases) {
        Geometry g;
        g.classFlags = c.classFlags;
        // Set before the change, which adds stages to this material or refers to it as material 0.
        g.layered = {{0, 0, 0, 0, {}}};
        c.change(&g);
        const Parsed parsed(g.Bytes());
        ASSERT_EQ(MDL_GEOMETRY_OK, parsed.code) << c.title;
        EXPECT_EQ(c.flags, parsed.geom.m_geometryFlags) << c.title;
        EXPECT_EQ(c.classFlags, parsed.geom.m_classFlags) << c.title;
    }
}

// A layered material holds at most 15 stages: effects add up to 16.
TEST(MdlGeometryTest, LayeredMaterialsHoldFifteenStages) {
    for (const uint32_t stages : {15u, 16u}) {
        Geometry g;
        // Parentheses make a vector of that many equal stages; the header total rises with it, so
        // the two counts agree.
        g.layered = {{0, 0, 0, 0, std::vector<Stage>(stages, Stage{0, 0, 0, 0, 0, 0})}};
        EXPECT_EQ(stages == 15 ? MDL_GEOMETRY_OK : MDL_GEOMETRY_ERROR_MATERIALS, ParseCode(g)) << stages;
    }
}

// A cloud marks the material it draws with; a layered one of an opaque
// order moves behind the opaque parts.
TEST(MdlGeometryTest, CloudsMarkTheirMaterials) {
    struct Case {
        uint8_t sortByte;
        uint32_t sortOrder;
    };
    // Orders 0, 8 and 10 move to 15 under a cloud while 1 stays where it is.
    const Case kCases[] = {{0, 15}, {8, 15}, {1, 1}, {10, 15}};
    for (const Case& c : kCases) {
        Geometry g;
        // The cloud draws with material 1; material 0 stays as a control that must keep its order
        // and flags.
        g.layered = {{0, 0, 0, 0, {}}, {0, c.sortByte, 0, 0, {}}};
        g.clouds = {{0, 1, 1}};
        g.emitterKeys = {0};
        const Parsed parsed(g.Bytes());
        ASSERT_EQ(MDL_GEOMETRY_OK, parsed.code);
        EXPECT_EQ(c.sortOrder, parsed.geom.m_layeredMtls[1].sortOrder) << (int)c.sortByte;
        EXPECT_EQ(0x8u, parsed.geom.m_layeredMtls[1].flags2 & 0x8);
        EXPECT_EQ(0u, parsed.geom.m_layeredMtls[0].flags2);
        EXPECT_EQ(0u, parsed.geom.m_layeredMtls[0].sortOrder);
    }
}

// A parse clears what an earlier one of the same geometry left, and keeps
// the name lists that the loader read before it.
TEST(MdlGeometryTest, AParseReplacesTheLastOne) {
    const std::vector<uint8_t> full = FullGeometry().Bytes();
    // Used directly instead of through Parsed, since the same object has to go through several
    // parses.
    CModelGeometry geom = {};
    geom.m_baseTexNameCount = 2;
    geom.m_mtlNameCount = 1;
    ASSERT_EQ(MDL_GEOMETRY_OK, geom.Parse(full.data(), full.data() + full.size()));
    ASSERT_EQ(MDL_GEOMETRY_OK, geom.Parse(full.data(), full.data() + full.size()));
    // The second parse starts over: adding to the first would give 4.
    EXPECT_EQ(2u, geom.m_geoCount);
    // The missing byte belongs to the clouds, the last section, so everything before it had been
    // read and must be dropped again.
    const std::vector<uint8_t> cut(full.begin(), full.end() - 1);
    EXPECT_EQ(MDL_GEOMETRY_ERROR_CLOUDS, geom.Parse(cut.data(), cut.data() + cut.size()));
    EXPECT_EQ(0u, geom.m_geoCount);
    EXPECT_EQ(nullptr, geom.m_geoHdrs);
    EXPECT_EQ(2u, geom.m_baseTexNameCount);
    // These counts have no lists behind them and the parse keeps them, so the test resets them
    // itself before clearing.
    geom.m_baseTexNameCount = 0;
    geom.m_mtlNameCount = 0;
    geom.Clear();
}

} // namespace
