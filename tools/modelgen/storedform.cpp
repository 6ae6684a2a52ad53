// The stored form of a model file. Sections the stored form keeps as they
// are come from the bloated writer's own section writers, so the two forms
// cannot drift apart there; what the stored form packs (geosets, cloths,
// keys, sounds) is written here from the descriptions with the stored
// form's codes.

#include "tools/modelgen/storedform.h"

#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/storedcode.h"
#include "tools/modelgen/storedrecord.h"

#include "base/os/core/err.h"
#include "base/services/riff.h"

namespace {

// Turns a model description into a RIFF container of packed chunks. ModelGenStoreModel builds the
// chunks one after another: ModelGenStoreGeometry and ModelGenStoreSkeleton write the two large
// ones, and small helpers write the side chunks. Both large writers start from a full header cut
// to a fixed length, then append sections in a fixed order, most of them chosen by flag bits. Data
// flows one way, from the const description into a growing byte array, so counts go in front of
// the data they measure and the order of the calls is the file layout.
enum : uint32_t {
    CHUNK_STORED_GEOMETRY = 3000,
    CHUNK_STORED_SKELETON = 3001,
    CHUNK_STORED_COLLISION_BOXES = 3002,
    CHUNK_STORED_TEXTURES = 3003,
    CHUNK_STORED_SOUNDS = 3004,
    CHUNK_STORED_ANIM_SOURCES = 3005,
    CHUNK_STORED_OPAQUE = 3006,
    CHUNK_STORED_PLANES = 3007,
    CHUNK_STORED_GEOMETRY_NAMES = 3008,
    CHUNK_STORED_SKELETON_NAMES = 3009,
    CHUNK_UI_IMPOSTOR = 4003,
    CHUNK_UI_IMPOSTOR2 = 4010,
};

// The stored headers are the bloated ones cut short: the counts past these
// bytes travel in front of their sections instead.
constexpr size_t STORED_GEOMETRY_HEADER_BYTES = 48;
constexpr size_t STORED_SKELETON_HEADER_BYTES = 44;

// Bits of the word that opens a geoset record. The tangent and bitangent bits tell a reader
// whether those arrays follow, as the record carries no count for them.
enum : uint32_t {
    GEOSET_KEEP_LEVEL1 = 0x2,
    GEOSET_KEEP_LEVEL2 = 0x4,
    GEOSET_TANGENTS = 0x8,
    GEOSET_BITANGENTS = 0x10,
    GEOSET_HIDDEN_AT_COARSEST = 0x20,
};

// The first word of the stored collision boxes, and of the other side
// chunks, which the expansion checks.
constexpr uint32_t COLLISION_BOXES_VERSION = 2;
constexpr uint32_t SIDE_CHUNK_VERSION = 1;

// ---------------------------------------------------------------------------
// Geometry

uint32_t GeosetFlags(const ModelGenGeoset& geoset) {
    // The flags are derived from the same arrays PutStoredGeoset writes, so a tangent bit cannot
    // disagree with the data. An array counts as present as soon as it is not empty; its length is
    // checked by the caller.
    uint32_t flags = 0;
    if (geoset.noReduction1)
        flags |= GEOSET_KEEP_LEVEL1;
    if (geoset.noReduction2)
        flags |= GEOSET_KEEP_LEVEL2;
    if (!geoset.tangents.empty())
        flags |= GEOSET_TANGENTS;
    if (!geoset.bitangents.empty())
        flags |= GEOSET_BITANGENTS;
    if (geoset.hiddenAtCoarsest)
        flags |= GEOSET_HIDDEN_AT_COARSEST;
    return flags;
}

void PutGeosetUvs(ModelGenBytes* out, const ModelGenGeoset& geoset) {
    // Set by set, every vertex of each: the order the expansion walks.
    std::vector<ModelGenVec2> uvs;
    for (const std::vector<ModelGenVec2>& set : geoset.uvSets) {
        // The record stores one vertex count and one set count, not a length per set. A shorter
        // set would shift the coordinates of all sets after it.
        ASSERT(set.size() == geoset.positions.size());
        uvs.insert(uvs.end(), set.begin(), set.end());
    }
    // The call stands outside the ASSERT because it does the writing. It returns false, with
    // nothing appended, when the coordinates do not fit the run tables.
    const bool fits = ModelGenStoredPutUvs(out, uvs.data(), uvs.size());
    ASSERT(fits);
}

void PutStoredGeoset(ModelGenBytes* out, const ModelGenGeoset& geoset) {
    const uint32_t vertexCount = ModelGenCount32(geoset.positions.size());
    // Every stored vertex has a normal, and none a colour.
    ASSERT(geoset.normals.size() == vertexCount);
    ASSERT(geoset.diffuse.empty());
    // An optional array is either absent or as long as the positions, since its length is implied
    // by the flag bit and the vertex count.
    ASSERT(geoset.tangents.empty() || geoset.tangents.size() == vertexCount);
    ASSERT(geoset.bitangents.empty() || geoset.bitangents.size() == vertexCount);
    // The total of the bone lists, needed in the header before the lists themselves: groups with 2
    // and 3 bones give 5. A bone named by two groups counts twice.
    size_t transforms = 0;
    for (const ModelGenGroup& group : geoset.groups)
        transforms += group.bones.size();

    // Eight words open the record: flags, material and six counts. The arrays below carry no
    // lengths of their own apart from the UV run tables, so their order must match the order in
    // which a reader consumes them.
    ModelGenPut32(out, GeosetFlags(geoset));
    ModelGenPut32(out, geoset.material);
    ModelGenPut32(out, ModelGenCount32(geoset.indices.size()));
    ModelGenPut32(out, vertexCount);
    ModelGenPut32(out, ModelGenCount32(geoset.uvSets.size()));
    ModelGenPut32(out, ModelGenCount32(geoset.groups.size()));
    ModelGenPut32(out, ModelGenCount32(transforms));
    ModelGenPut32(out, ModelGenCount32(geoset.seams.size()));

    for (const uint16_t index : geoset.indices)
        ModelGenPut16(out, index);
    for (const ModelGenVec3& position : geoset.positions)
        ModelGenPutVec3(out, position);
    // Normals, then tangents, then bitangents, at four bytes a vector. An empty optional array
    // adds nothing here. ModelGenStoredPutVector normalises its input, so a zero vector in any of
    // the three trips its ASSERT.
    for (const std::vector<ModelGenVec3>* vectors : {&geoset.normals, &geoset.tangents, &geoset.bitangents})
        for (const ModelGenVec3& vector : *vectors)
            ModelGenStoredPutVector(out, vector);
    PutGeosetUvs(out, geoset);
    // Group data goes field by field, not group by group: the vertex runs, the bone counts, then
    // one flat bone list. For groups of 2 and 3 bones the counts read 2, 3 and five bone bytes
    // follow; the counts are what splits that list again.
    for (const ModelGenGroup& group : geoset.groups)
        ModelGenPut16(out, ModelGenCount16(group.vertexRun));
    for (const ModelGenGroup& group : geoset.groups)
        ModelGenPut8(out, ModelGenCount8(group.bones.size()));
    for (const ModelGenGroup& group : geoset.groups) {
        for (const uint32_t bone : group.bones) {
            // Bones are stored as single bytes, so an index above 255 cannot be expressed.
            ASSERT(bone <= 0xFF);
            ModelGenPut8(out, bone);
        }
    }
    // The seam records are the bloated ones; the expansion reads the vertex
    // index from their first 16 bits.
    for (const ModelGenSeam& seam : geoset.seams) {
        ASSERT(seam.vertex <= 0xFFFF);
        ModelGenPut32(out, seam.vertex);
        ModelGenPut32(out, seam.keyA);
        ModelGenPut32(out, seam.keyB);
    }
}

void PutStoredCloths(ModelGenBytes* out, const ModelGenGeometry& geometry) {
    // The position is kept as an offset because out may move its storage as it grows, and because
    // other sections already stand before this one. With head at 100 and the end at 168, the
    // patched size is 168 - 100 - 8 = 60.
    const size_t head = out->size();
    ModelGenPut32(out, 0);
    ModelGenPut32(out, ModelGenCount32(geometry.cloths.size()));
    for (const ModelGenCloth& cloth : geometry.cloths)
        ModelGenStoredPutCloth(out, cloth);
    // The block's size counts the records, not its own two words.
    ModelGenPatch32(out, head, ModelGenCount32(out->size() - head - 8));
}

void PutStoredLightning(ModelGenBytes* out, const ModelGenGeometry& geometry) {
    // The sources and targets of all systems are summed first, as both totals stand in front of
    // the section: two systems with 1 and 3 sources write 4. The systems themselves follow in the
    // bloated layout.
    size_t sources = 0;
    size_t targets = 0;
    for (const ModelGenLightning& system : geometry.lightning) {
        sources += system.sources.size();
        targets += system.targets.size();
    }
    ModelGenPut32(out, ModelGenCount32(geometry.lightning.size()));
    ModelGenPut32(out, ModelGenCount32(sources));
    ModelGenPut32(out, ModelGenCount32(targets));
    ModelGenPutLightning(out, geometry);
}

void PutStoredClouds(ModelGenBytes* out, const ModelGenGeometry& geometry) {
    // The block is built apart because its byte size goes in front of it. The size covers the
    // block alone, not the four words written ahead of it.
    ModelGenBytes block;
    ModelGenPutCloudBlock(&block, geometry);
    ModelGenPut32(out, ModelGenCount32(block.size()));
    ModelGenPut32(out, ModelGenCount32(geometry.clouds.size()));
    ModelGenPut32(out, ModelGenCloudEmitterCount(geometry));
    ModelGenPut32(out, ModelGenCount32(geometry.cloudValues.size()));
    ModelGenPutBytes(out, block.data(), block.size());
}

// ---------------------------------------------------------------------------
// Skeleton

// The part of a skeleton its own file holds: the sequences of source 0 and
// their events. The sequences taken from animation sources come back when
// the expansion merges the sources' skeletons.
ModelGenSkeleton OwnSkeleton(const ModelGenSkeleton& skeleton) {
    bool merged = false;
    for (const ModelGenSequence& sequence : skeleton.sequences)
        merged = merged || sequence.source != 0;
    // With no foreign sequence the skeleton is returned whole, including events that no sequence
    // refers to. The rebuild below keeps just the events inside the ranges of the kept sequences.
    if (!merged)
        return skeleton;
    ModelGenSkeleton own = skeleton;
    own.sequences.clear();
    own.events.clear();
    for (const ModelGenSequence& sequence : skeleton.sequences) {
        if (sequence.source != 0)
            continue;
        ASSERT(sequence.firstEvent <= sequence.endEvent && sequence.endEvent <= skeleton.events.size());
        ModelGenSequence kept = sequence;
        // Event ranges are rebased onto the new list. If source 0 owns events 0 to 2 and 5 to 6,
        // end excluded, and another source owns 2 to 5, the second kept range becomes 2 to 3.
        // Ranges that overlap have their shared events copied once per sequence. The indices are
        // bytes, hence the 8-bit count.
        kept.firstEvent = uint8_t(ModelGenCount8(own.events.size()));
        own.events.insert(own.events.end(), skeleton.events.begin() + sequence.firstEvent,
                          skeleton.events.begin() + sequence.endEvent);
        kept.endEvent = uint8_t(ModelGenCount8(own.events.size()));
        own.sequences.push_back(kept);
    }
    return own;
}

// Key times as one delta-delta series, then the values as they are.
void PutStoredVec3Keys(ModelGenBytes* out, const std::vector<ModelGenVec3Key>& keys) {
    // The times are gathered into one array because the delta-delta code predicts each from the
    // two before it. They must not decrease, which ModelGenStoredPutDeltaDeltas asserts. An empty
    // key list writes nothing, so the caller has to store the count.
    std::vector<uint32_t> times;
    for (const ModelGenVec3Key& key : keys)
        times.push_back(key.time);
    ModelGenStoredPutDeltaDeltas(out, times.data(), times.size());
    for (const ModelGenVec3Key& key : keys)
        ModelGenPutVec3(out, key.value);
}

void PutStoredBones(ModelGenBytes* out, const ModelGenSkeleton& skeleton) {
    ModelGenPut32(out, ModelGenCount32(skeleton.bones.size()));
    ModelGenPut32(out, skeleton.boneValue);
    for (const ModelGenBone& bone : skeleton.bones) {
        ModelGenPutVec3(out, bone.pivot);
        ModelGenPut32(out, bone.flags);
        // The three key counts come ahead of the series, which do not mark their own ends. The
        // series must then follow in the same order: positions, rotations, scales. A bone without
        // keys is just its pivot, flags and three zero counts.
        ModelGenPut16(out, ModelGenCount16(bone.positions.size()));
        ModelGenPut16(out, ModelGenCount16(bone.rotations.size()));
        ModelGenPut16(out, ModelGenCount16(bone.scales.size()));
        PutStoredVec3Keys(out, bone.positions);
        ModelGenStoredPutRotationKeys(out, bone.rotations);
        PutStoredVec3Keys(out, bone.scales);
    }
}

void PutStoredTexAnims(ModelGenBytes* out, const ModelGenSkeleton& skeleton) {
    ModelGenPut32(out, ModelGenCount32(skeleton.texAnims.size()));
    ModelGenPut32(out, skeleton.texAnimValue);
    for (const ModelGenTexAnim& anim : skeleton.texAnims) {
        ModelGenPutVec3(out, anim.base);
        ModelGenPut32(out, anim.flags);
        ModelGenPut32(out, anim.hash);
        // As with bones, both counts precede both series, and a count of 0 means that series takes
        // no bytes.
        ModelGenPut16(out, ModelGenCount16(anim.offsets.size()));
        ModelGenPut16(out, ModelGenCount16(anim.scales.size()));
        PutStoredVec3Keys(out, anim.offsets);
        PutStoredVec3Keys(out, anim.scales);
    }
}

void PutStoredSequences(ModelGenBytes* out, const ModelGenSkeleton& skeleton) {
    // The stored sequence has no source byte, and its two values in the
    // other order.
    for (const ModelGenSequence& sequence : skeleton.sequences) {
        ModelGenPut32(out, sequence.id);
        ModelGenPut32(out, sequence.start);
        ModelGenPut32(out, sequence.end);
        // The byte pair is a range, end excluded, in the skeleton's event list. It has to come
        // from the same skeleton as the events already written, or the indices would point at the
        // wrong ones.
        ModelGenPut8(out, sequence.firstEvent);
        ModelGenPut8(out, sequence.endEvent);
        ModelGenPutF32(out, sequence.fvalue);
        ModelGenPut32(out, sequence.value);
    }
}

// The record kinds share this layout and differ in the size of an entry, which the caller passes.
// The size itself is not written here, so a reader must know it from the section.
void PutStoredRecords8(ModelGenBytes* out, const std::vector<ModelGenRecord8>& records, uint32_t entryBytes) {
    ModelGenPut32(out, ModelGenCount32(records.size()));
    ModelGenPutRecords8(out, records, entryBytes);
}

// ---------------------------------------------------------------------------
// The container

ModelGenBytes SideChunk(const std::vector<std::u16string>& strings) {
    // An empty list gives an empty chunk, without even the version word. The version is written
    // only when there are strings to follow it.
    if (strings.empty())
        return {};
    ModelGenBytes out;
    ModelGenPut32(&out, SIDE_CHUNK_VERSION);
    const ModelGenBytes list = ModelGenStringList(strings);
    ModelGenPutBytes(&out, list.data(), list.size());
    return out;
}

ModelGenBytes CollisionBoxesChunk(const ModelGenModel& model) {
    if (model.collisionBoxes.empty())
        return {};
    ModelGenBytes out;
    ModelGenPut32(&out, COLLISION_BOXES_VERSION);
    // The count sits between the version and the boxes; the boxes are copied as plain words with
    // no packing.
    ModelGenPut32(&out, ModelGenCount32(model.collisionBoxes.size()));
    for (const ModelGenCollisionBox& box : model.collisionBoxes)
        ModelGenPutWords(&out, box);
    return out;
}

ModelGenBytes OpaqueChunk(const ModelGenModel& model) {
    if (model.opaque.empty())
        return {};
    ModelGenBytes out;
    ModelGenPut32(&out, SIDE_CHUNK_VERSION);
    // The bytes are passed on as they are, with no length in front: they run from the version word
    // to the end of the chunk.
    ModelGenPutBytes(&out, model.opaque.data(), model.opaque.size());
    return out;
}

ModelGenBytes PlanesChunk(const ModelGenModel& model) {
    if (model.collisionPlanes.empty())
        return {};
    ModelGenBytes out;
    ModelGenPut32(&out, SIDE_CHUNK_VERSION);
    ModelGenPut32(&out, ModelGenCount32(model.collisionPlanes.size()));
    // Each set has its own plane count, and a plane is four floats. A set of 3 planes takes 8 + 3
    // * 16 = 56 bytes.
    for (const ModelGenPlaneSet& set : model.collisionPlanes) {
        ModelGenPut32(&out, set.value);
        ModelGenPut32(&out, ModelGenCount32(set.planes.size()));
        for (const std::array<float, 4>& plane : set.planes)
            for (const float value : plane)
                ModelGenPutF32(&out, value);
    }
    return out;
}

} // namespace

ModelGenBytes ModelGenStoreGeometry(const ModelGenGeometry& geometry) {
    ModelGenBytes out;
    // The cloud block's size lies past the stored header: any will do.
    ModelGenPutGeometryHeader(&out, geometry, 0);
    // The cut must happen while out holds nothing but the header, since resize drops whatever lies
    // past 48 bytes. Sections appended earlier would be lost.
    out.resize(STORED_GEOMETRY_HEADER_BYTES);
    // The flags decide which sections are written, and an absent section leaves no zero count
    // behind. The order of the tests below is therefore part of the format: swapping two of them
    // changes where a reader finds both.
    const uint32_t flags = ModelGenGeometryFlags(geometry);
    if (flags & MODELGEN_GEO_LIGHTS) {
        ModelGenPut32(&out, ModelGenCount32(geometry.lights.size()));
        for (const ModelGenLight& light : geometry.lights)
            ModelGenPutWords(&out, light);
    }
    if (flags & MODELGEN_GEO_LIGHT_TRACKS) {
        ModelGenPut32(&out, ModelGenCount32(geometry.lightTracks.size()));
        for (const ModelGenLightTrack& track : geometry.lightTracks)
            ModelGenPutLightTrack(&out, track);
    }
    // These two are called without a flag test here, unlike the sections around them, and keep
    // their place between the light tracks and the cloths.
    ModelGenPutLayeredMtls(&out, geometry);
    ModelGenPutBinaryMtls(&out, geometry);
    if (flags & MODELGEN_GEO_CLOTH)
        PutStoredCloths(&out, geometry);
    if (flags & MODELGEN_GEO_LIGHTNING)
        PutStoredLightning(&out, geometry);
    if (flags & MODELGEN_GEO_GEOSETS) {
        ModelGenPut32(&out, ModelGenCount32(geometry.geosets.size()));
        for (const ModelGenGeoset& geoset : geometry.geosets)
            PutStoredGeoset(&out, geoset);
    }
    if (flags & MODELGEN_GEO_COLLISION) {
        ModelGenPut32(&out, ModelGenCount32(geometry.collisionMeshes.size()));
        for (const ModelGenCollisionMesh& mesh : geometry.collisionMeshes)
            ModelGenPutMesh(&out, mesh.indices, mesh.positions);
    }
    if (flags & MODELGEN_GEO_EXTRA_MESHES) {
        ModelGenPut32(&out, ModelGenCount32(geometry.extraMeshes.size()));
        for (const ModelGenExtraMesh& mesh : geometry.extraMeshes) {
            ModelGenPut32(&out, mesh.value);
            ModelGenPutMesh(&out, mesh.indices, mesh.positions);
        }
    }
    if (flags & MODELGEN_GEO_STREAKS) {
        // Both counts come first, then all systems, then all streaks, so the streaks form one list
        // shared by the systems.
        ModelGenPut32(&out, ModelGenCount32(geometry.streakSystems.size()));
        ModelGenPut32(&out, ModelGenCount32(geometry.streaks.size()));
        for (const ModelGenStreakSystem& system : geometry.streakSystems)
            ModelGenPutWords(&out, system);
        for (const ModelGenStreak& streak : geometry.streaks)
            ModelGenPutWords(&out, streak);
    }
    if (flags & MODELGEN_GEO_VISIBILITY) {
        ModelGenPut32(&out, ModelGenCount32(geometry.visibility.size()));
        // The outer count gives the number of records and each record repeats the pattern with its
        // own. An empty record still writes its 0, which keeps the later records at their index.
        for (const std::vector<ModelGenVisEntry>& record : geometry.visibility) {
            ModelGenPut32(&out, ModelGenCount32(record.size()));
            for (const ModelGenVisEntry& entry : record) {
                ModelGenPut32(&out, entry.type);
                ModelGenPut32(&out, entry.index);
            }
        }
    }
    if (flags & MODELGEN_GEO_CLOUDS)
        PutStoredClouds(&out, geometry);
    return out;
}

ModelGenBytes ModelGenStoreSkeleton(const ModelGenSkeleton& skeleton) {
    // The header, flags and sections below must all come from own. Mixing in the full skeleton
    // would announce sequences and events that are not written.
    const ModelGenSkeleton own = OwnSkeleton(skeleton);
    ModelGenBytes out;
    // The kept sound count lies past the stored header: any will do.
    ModelGenPutSkeletonHeader(&out, own, 0);
    out.resize(STORED_SKELETON_HEADER_BYTES);
    const uint32_t flags = ModelGenSkeletonFlags(own);
    // Extents are written without a flag test and without a count in front of them here. Each one
    // names its slot, so its place in the list need not say which it is.
    for (const ModelGenExtent& extent : own.extents) {
        ModelGenPut32(&out, extent.slot);
        ModelGenPutVec3(&out, extent.value);
    }
    if (flags & MODELGEN_SKEL_ACTION_POINTS) {
        ModelGenPut32(&out, ModelGenCount32(own.actionPoints.size()));
        for (const ModelGenActionPoint& point : own.actionPoints) {
            ModelGenPut32(&out, point.key);
            ModelGenPutVec3(&out, point.position);
            ModelGenPut32(&out, point.bone);
            ModelGenPut32(&out, point.visTrack);
        }
    }
    if (flags & MODELGEN_SKEL_BONES)
        PutStoredBones(&out, own);
    if (flags & MODELGEN_SKEL_EVENTS) {
        // The times of all events come first, then the value bytes, so the two columns are matched
        // by index. Their order must stay as it is, since the sequences hold ranges into it.
        ModelGenPut32(&out, ModelGenCount32(own.events.size()));
        for (const ModelGenEvent& event : own.events)
            ModelGenPut32(&out, event.time);
        for (const ModelGenEvent& event : own.events)
            ModelGenPut8(&out, event.value);
    }
    PutStoredSequences(&out, own);
    // A record is its fixed head, an entry count and the entries. The count is needed even when it
    // is 0, as the next record starts right after.
    if (flags & MODELGEN_SKEL_RECORDS16) {
        ModelGenPut32(&out, ModelGenCount32(own.records16.size()));
        for (const ModelGenRecord16& record : own.records16) {
            ModelGenPutWords(&out, record.head);
            ModelGenPut32(&out, ModelGenCount32(record.entries.size()));
            ModelGenPutWords(&out, record.entries.data(), record.entries.size());
        }
    }
    if (flags & MODELGEN_SKEL_SOUNDS) {
        // The result is taken before the ASSERT because the call does the writing. The sounds,
        // their records and the third list go in together as one section.
        const bool written = ModelGenStoredPutSounds(&out, own.sounds, own.soundRecords, own.sounds21);
        ASSERT(written);
    }
    if (flags & MODELGEN_SKEL_KIND_A)
        PutStoredRecords8(&out, own.kindA, MODELGEN_RECORD8_ENTRY_BYTES);
    if (flags & MODELGEN_SKEL_TEX_ANIMS)
        PutStoredTexAnims(&out, own);
    if (flags & MODELGEN_SKEL_KIND_C)
        PutStoredRecords8(&out, own.kindC, MODELGEN_RECORD8_ENTRY_BYTES);
    if (flags & MODELGEN_SKEL_RECORDS5)
        PutStoredRecords8(&out, own.records5, MODELGEN_RECORD5_ENTRY_BYTES);
    if (flags & MODELGEN_SKEL_RECORDS20)
        PutStoredRecords8(&out, own.records20, MODELGEN_RECORD20_ENTRY_BYTES);
    if (flags & MODELGEN_SKEL_EVENT_MODELS) {
        // Three columns under one count: the times, the flags, then the file bytes. Entry i of
        // each column belongs to the same event model.
        ModelGenPut32(&out, ModelGenCount32(own.eventModels.size()));
        for (const ModelGenEventModel& model : own.eventModels)
            ModelGenPut32(&out, model.time);
        for (const ModelGenEventModel& model : own.eventModels)
            ModelGenPut8(&out, model.flag);
        for (const ModelGenEventModel& model : own.eventModels)
            ModelGenPut8(&out, model.file);
    }
    if (flags & MODELGEN_SKEL_VIS_TRACKS) {
        ModelGenPut32(&out, ModelGenCount32(own.visTracks.size()));
        for (const ModelGenVisTrack& track : own.visTracks) {
            ModelGenPut32(&out, track.parent);
            // The toggle count stands before the initial value, so the toggles themselves can
            // directly follow the track's three words.
            ModelGenPut32(&out, ModelGenCount32(track.toggles.size()));
            ModelGenPut32(&out, track.initial);
            ModelGenPutWords(&out, track.toggles.data(), track.toggles.size());
        }
    }
    // Kind B closes the skeleton, apart from kinds A and C, although the three share one record
    // layout. Grouping them would change the format.
    if (flags & MODELGEN_SKEL_KIND_B)
        PutStoredRecords8(&out, own.kindB, MODELGEN_RECORD8_ENTRY_BYTES);
    return out;
}

ModelGenBytes ModelGenStoreModel(const ModelGenModel& model) {
    const HRiff stored = RiffCreate(ModelGenContainerType(model));
    // The two large chunks depend on the has flags, not on their content: an empty geometry that
    // is marked present is still written with its header. The side chunks below are handed over
    // even when they are empty.
    if (model.hasGeometry)
        ModelGenPutChunk(stored, CHUNK_STORED_GEOMETRY, ModelGenStoreGeometry(model.geometry));
    if (model.hasSkeleton)
        ModelGenPutChunk(stored, CHUNK_STORED_SKELETON, ModelGenStoreSkeleton(model.skeleton));
    ModelGenPutChunk(stored, CHUNK_STORED_COLLISION_BOXES, CollisionBoxesChunk(model));
    ModelGenPutChunk(stored, CHUNK_STORED_TEXTURES, SideChunk(model.textures));
    ModelGenPutChunk(stored, CHUNK_STORED_SOUNDS, SideChunk(model.soundNames));
    ModelGenPutChunk(stored, CHUNK_STORED_ANIM_SOURCES, SideChunk(model.animationSources));
    ModelGenPutChunk(stored, CHUNK_STORED_OPAQUE, OpaqueChunk(model));
    ModelGenPutChunk(stored, CHUNK_STORED_PLANES, PlanesChunk(model));
    ModelGenPutChunk(stored, CHUNK_STORED_GEOMETRY_NAMES, SideChunk(model.geometryNames));
    ModelGenPutChunk(stored, CHUNK_STORED_SKELETON_NAMES, SideChunk(model.skeletonNames));
    // The two impostor chunks are passed on exactly as the model holds them, without the version
    // word the side chunks carry.
    ModelGenPutChunk(stored, CHUNK_UI_IMPOSTOR, model.uiImpostor);
    ModelGenPutChunk(stored, CHUNK_UI_IMPOSTOR2, model.uiImpostor2);
    return ModelGenSaveContainer(stored);
}
