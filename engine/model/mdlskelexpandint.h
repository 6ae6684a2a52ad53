// The skeleton expansion's parts: the rotation keys, the skeletons that take
// part in the merge of animation sources, the merge itself and the rule for
// the file names a model gives.
#pragma once

#include "base/rtl/core/array.h"
#include "base/services/riff.h"

#include <cstdint>

// A rotation as the bloated keys store it.
struct MdlQuat {
    float x, y, z, w;
};

// The rotation of a key's three angle words (each step 2 pi / 65535, 0 at
// -pi), Rx(a) Ry(b) Rz(c), as a quaternion.
MdlQuat IMdlSkelRotationQuat(uint16_t a, uint16_t b, uint16_t c);

// A sequence as the merge sees it, from a stored or a bloated record.
struct MdlSkelSequence {
    uint32_t id;
    uint32_t start;
    uint32_t end;
    uint32_t value;
    uint32_t floatBits; // the f32 value, copied as its bits
    uint8_t firstEvent;
    uint8_t endEvent;
    uint8_t source; // the source skeleton byte of the file it came from (0 = the file's own)
};

// One skeleton taking part in the expansion: the model's own (index 0) or
// an animation source's, its events and sequences copied out of its file.
struct MdlAnimSource {
    MdlAnimSource() = default;
    MdlAnimSource(MdlAnimSource&&) = default;
    MdlAnimSource& operator=(MdlAnimSource&&) = default;

    uint32_t index = 0;
    uint32_t modelSignature = 0;
    uint32_t visSignature = 0;
    uint32_t boneCount = 0;
    TArray<uint32_t> eventTimes;
    TArray<uint8_t> eventValues;
    TArray<MdlSkelSequence> sequences;
};

// The most skeletons a merged sequence can name (its source is one byte),
// the deepest chain of source lists followed, and the most sequences and
// events the bloated chunk can count.
constexpr uint32_t MDL_ANIM_SOURCE_MAX = 256;
constexpr uint32_t MDL_ANIM_SOURCE_DEPTH_MAX = 16;
constexpr uint32_t MDL_SKEL_SEQUENCE_MAX = 65535;
constexpr uint32_t MDL_SKEL_EVENT_MAX = 255;

// The walk over a model's animation sources: the skeletons taken so far
// (the model's own first), the lineage names (UTF-16 little-endian, each
// with its 0 unit) and every file already visited, the model included.
struct MdlAnimSourceWalk {
    const char16_t* modelFileName = nullptr;
    TArray<MdlAnimSource> records;
    TArray<uint8_t> names;
    uint32_t nameCount = 0;
    TArray<char16_t> visited; // names, each ended by its 0 unit
    bool failed = false;
};

// Takes the model's animation sources into walk, whose first record is the
// model's own skeleton: chunk 3005 of stored, the model's stored form, and
// depth first the lists of the sources it names. A rejected source only
// loses that source. False (logged) when the walk takes more sources than a
// merged sequence can name: the skeleton fails.
bool IMdlSkelTakeSources(HRiff stored, MdlAnimSourceWalk* walk);

// Reads a bloated skeleton chunk up to its sequences: the signatures, bone
// count, events and sequences a merge needs. False when it is not whole or a
// sequence's events run past the chunk's.
bool IMdlSkelReadSource(const uint8_t* chunk, uint32_t bytes, MdlAnimSource* record);

// Merges the sequences of every record (the source byte of each kept one
// being its record's index) and their events, renumbered into one list.
// False, logged with modelName (the model as the log names it), when the
// records hold a sequence of id 0, no sequence at all, or events a merged
// sequence cannot count.
bool IMdlSkelCombine(const char16_t modelName[], const TArray<MdlAnimSource>& records,
                     TArray<MdlSkelSequence>* sequences, TArray<uint32_t>* eventTimes,
                     TArray<uint8_t>* eventValues);

// The file a model file (current) means by a name it gives, in resolved
// (OS_MAX_PATH units). A file of the archive names other files by file id
// only; a loose file names files of the archive by id or files inside its
// own folder by a relative path without "." or ".." parts. A name refused
// is logged: false.
bool IMdlResolveFileName(const char16_t current[], const char16_t name[], char16_t resolved[]);

// The name as the log shows it: a file id as "%#08x", a path as it is.
void IMdlPrintableName(const char16_t name[], char16_t printable[], unsigned chars);
