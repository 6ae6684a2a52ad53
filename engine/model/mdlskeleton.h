// Model skeletons: the skeleton chunk (4001) of a model file's bloated form,
// parsed into checked records that the animation reads without further
// checks.
//
// The chunk is an 88-byte header and fifteen sections in a fixed order:
// extents, action points, bones with their key blocks, visibility tracks,
// events, sequences, the records with 16-byte heads (deformer tables),
// sounds, texture animations, the record kinds A, B and C, the records of
// 5-byte and of 20-byte entries, and the event models. Bytes after the last
// section are ignored. All numbers are little-endian; key times are model
// time (1/100,000 s, signed 32-bit).
//
// The chunk comes from the archive, which the network patches, so the parse
// refuses with the failing section's code what the animation could not
// survive: a count or record that runs past the chunk, key times that do not
// strictly increase, a sequence that ends before it starts, loops from past
// its end or names events, a lineage skeleton or (through its sounds) a
// sound file that is not there, bones that pop more transform levels than
// the bones before them pushed or claim more action points than there are,
// and action points or visibility tracks that name bones or tracks past
// their counts.
#pragma once

#include <cstdint>

// Codes of the skeleton parse; 0 is success. The version is the caller's to
// check, before the parse.
enum : uint32_t {
    MDL_SKELETON_OK = 0,
    MDL_SKELETON_ERROR_HEADER = 3, // shorter than the header
    MDL_SKELETON_ERROR_VERSION = 6,
    MDL_SKELETON_ERROR_SEQUENCES = 8, // also: no sequences at all
    MDL_SKELETON_ERROR_ACTION_POINTS = 9,
    MDL_SKELETON_ERROR_BONES = 12, // also: no bones at all
    MDL_SKELETON_ERROR_TEX_ANIMS = 13,
    MDL_SKELETON_ERROR_KIND_B = 15,
    MDL_SKELETON_ERROR_VIS_TRACKS = 17,
    MDL_SKELETON_ERROR_KIND_A = 18,
    MDL_SKELETON_ERROR_EXTENTS = 19,
    MDL_SKELETON_ERROR_EVENTS = 23,
    MDL_SKELETON_ERROR_SOUNDS = 25,
    MDL_SKELETON_ERROR_KIND_C = 30,
    MDL_SKELETON_ERROR_BYTE_ENTRIES = 31, // records of 5-byte entries
    MDL_SKELETON_ERROR_WIDE_ENTRIES = 32, // records of 20-byte entries
    MDL_SKELETON_ERROR_DEFORMERS = 33,    // records with a 16-byte head
    MDL_SKELETON_ERROR_EVENT_MODELS = 34,
};

constexpr uint32_t MDL_SKELETON_HEADER_BYTES = 88;
constexpr uint32_t MDL_SKELETON_VERSION = 38;

// m_skeletonFlags.
enum : uint32_t {
    MODEL_SKELETON_FLAG_IMPOSTOR = 0x1, // the model may draw as an impostor
    MODEL_SKELETON_FLAG_ANIMATED = 0x2,
    MODEL_SKELETON_FLAG_COMPOSITED = 0x4,
};

// Bone flags: the low byte counts the transform levels to go back before the
// bone, bits 8-12 the action points that follow it in the action point table.
constexpr uint32_t MDLEXP_GEOANIMFLAG_POPCOUNTMASK = 0xFF;
constexpr uint32_t MDL_BONE_ACTION_POINT_SHIFT = 8;
constexpr uint32_t MDL_BONE_ACTION_POINT_MASK = 0x1F;

// A model keeps one bit per visibility track in a 32-bit mask.
constexpr uint32_t MDL_VIS_TRACK_MAX = 32;
constexpr uint32_t MDL_VIS_TRACK_PARENT_MASK = 0x1F;

// A sound's sequence index that names no sequence.
constexpr uint32_t MDL_SOUND_NO_SEQUENCE = 0x10000;

// The extent a skeleton without extents (or a cleared one) has.
constexpr float MDL_EXTENT_DEFAULT_RADIUS = 36.0f;
constexpr float MDL_EXTENT_DEFAULT_TOP = 72.0f;

struct ModelExtent {
    float radius;
    float top;
    float bottom;
};

// A sequence's event: its value and its time in seconds.
struct ModelEvent {
    uint32_t value;
    float time;
};

struct ModelSequence {
    uint32_t id;
    uint32_t lineage; // 0 this skeleton, n > 0 the lineage's skeleton n
    int32_t start;
    int32_t end;
    float motion;
    int32_t loopStart; // from the start; 0, or below the length
    uint32_t eventCount;
    const ModelEvent* events; // into the skeleton's events
};

// A keyed track: count strictly increasing times and count values of the
// track's width in floats. A track of one key holds its value.
struct ModelKeyTrack {
    uint32_t count;
    const int32_t* times;
    const float* values;
};

struct ModelBone {
    float pivot[3];
    uint32_t flags;
    ModelKeyTrack position; // 3 floats a key
    ModelKeyTrack rotation; // quaternion x, y, z, w
    ModelKeyTrack scale;    // 3 floats a key
};

struct ModelActionPoint {
    uint32_t key;
    float position[3];
    uint32_t bone;
    uint32_t visTrack; // counted from 1; 0 none
};

struct ModelVisTrack {
    uint32_t parent; // the track whose bit must be shown
    uint32_t initialState;
    uint32_t toggleCount;
    const int32_t* toggles;
};

// A sound started by its sequence.
struct ModelSound {
    int32_t time; // from the sequence's start
    uint32_t fileIndex;
    float radius;
    int16_t offset[3];
};

struct ModelTexAnim {
    float baseOffset[3];
    uint32_t flags;
    uint32_t hash;
    ModelKeyTrack offset; // 3 floats a key
    ModelKeyTrack scale;  // 3 floats a key
};

struct ModelEventModel {
    uint32_t flag;
    uint32_t nameIndex;
};

// A record array: count records behind count pointers, one block.
struct ModelRecords {
    uint32_t count;
    uint8_t** records;
};

// What the parse fills: the skeleton's data block. Every array is a block of
// its own that the skeleton owns.
struct ModelSkeletonData {
    uint32_t m_skeletonFlags = 0;
    uint32_t m_modelSignature = 0;
    uint32_t m_visSignature = 0;
    uint32_t m_flagsWord = 0;
    ModelExtent m_extents[3] = {
        {MDL_EXTENT_DEFAULT_RADIUS, MDL_EXTENT_DEFAULT_TOP, 0.0f},
        {MDL_EXTENT_DEFAULT_RADIUS, MDL_EXTENT_DEFAULT_TOP, 0.0f},
        {MDL_EXTENT_DEFAULT_RADIUS, MDL_EXTENT_DEFAULT_TOP, 0.0f},
    };
    float m_cullDistance = 0;
    uint32_t m_skeletonValue = 0;
    float m_skeletonFactor = 0;
    int32_t m_boneValue = 0;

    uint32_t m_seqCount = 0;
    ModelSequence* m_sequences = nullptr; // file order, which is ascending id
    uint32_t m_eventCount = 0;
    ModelEvent* m_events = nullptr;

    uint32_t m_actionPointCount = 0;
    ModelActionPoint* m_actionPoints = nullptr;

    uint32_t m_geoAnimCount = 0;
    ModelBone* m_bones = nullptr;
    uint32_t m_texAnimCount = 0;
    ModelTexAnim* m_texAnims = nullptr;
    // The decoded key times and values of the bones and of the texture
    // animations, one block each.
    void* m_boneKeys = nullptr;
    void* m_texAnimKeys = nullptr;

    uint32_t m_visTrackCount = 0;
    ModelVisTrack* m_visTracks = nullptr;
    int32_t* m_visToggles = nullptr;

    uint32_t m_soundCount = 0;
    uint32_t* m_soundSequences = nullptr; // ascending; MDL_SOUND_NO_SEQUENCE for none
    ModelSound* m_sounds = nullptr;
    uint32_t m_soundEventCount = 0;
    uint8_t* m_soundEvents = nullptr; // 12-byte records as the file has them

    uint32_t m_eventModelCount = 0;
    int32_t* m_eventModelTimes = nullptr;
    ModelEventModel* m_eventModels = nullptr;

    // Records the parse only copies, as the file has them.
    ModelRecords m_deformers = {};   // 16-byte head {u32, u32 sequence id, u32, u32 n}, n bone numbers from 1
    ModelRecords m_kindA = {};       // {u32 key, u32 n}, n key times, n values
    ModelRecords m_kindB = {};       // {u32 hash, u32 n}, n times, n scales
    ModelRecords m_kindC = {};       // {u32, u32 n}, n x 8 bytes
    ModelRecords m_byteEntries = {}; // {u32, u32 n}, n x 5 bytes
    ModelRecords m_wideEntries = {}; // {u32, u32 n}, n x 20 bytes
};

class CModelSkeleton : public ModelSkeletonData {
public:
    // An empty skeleton with the default extents.
    CModelSkeleton() = default;
    ~CModelSkeleton();
    CModelSkeleton(const CModelSkeleton&) = delete;
    CModelSkeleton& operator=(const CModelSkeleton&) = delete;

    // Parses the chunk's bytes into the skeleton, which must hold no parsed
    // data yet; the sound names and the lineage count, which the checks of
    // the sounds and sequences need, are set before. Returns the code. A
    // refused chunk leaves no parsed data and the default extents.
    uint32_t Parse(const uint8_t* start, const uint8_t* end);

    // Frees everything, the names included, and zeroes the data, the
    // extents too.
    void Clear();

    bool IsValid() const { return m_seqCount != 0; }

    // Set by the loader before the parse: the sound file names (chunk 4006,
    // one block freed with MemFree) and the count of the lineage's skeletons.
    uint32_t m_soundNameCount = 0;
    char16_t** m_soundNames = nullptr;
    uint32_t m_lineageCount = 0;

private:
    // Frees the parsed blocks and gives the data block its first values.
    void FreeData();
};

// The distance beyond which a skeleton's model draws as an impostor when its
// file gives none: from the first extent's radius and top, 3000 to 16000.
float ModelDefaultCullDistance(const CModelSkeleton* skeleton);
