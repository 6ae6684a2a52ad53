// Skeleton expansion: the stored skeleton chunk 3001 of a model file turned
// into the bloated skeleton chunk 4001 the loader parses.
//
// The stored chunk is the bloated header's first 44 bytes, then sections in
// an order of their own, selected by the section flags word at offset 8 of
// the header. Key times are kept as unsigned delta-delta codes and rotations
// as three quantised Euler angles in signed delta codes; the expansion
// decodes them into u32 times and unit quaternions, widens the sounds to
// their bloated records and writes the sections in the bloated order.
//
// A model may also take sequences from other model files, its animation
// sources, listed in stored chunk 3005. Each source's bloated skeleton must
// match the model's signatures and bone count; the sequences of all of them
// are merged (the model's own win over a source's with the same id, an
// earlier source's over a later one's), and the names of the sources taken
// become the lineage list (chunk 4008). Names are checked before any file
// is opened: a model from the archive names other archive files by file id
// only, and a loose model names files inside its own folder only.
//
// Everything the stored chunk and the sources hold is outside data: every
// count is checked against the bytes that hold it, in 64 bits, before it is
// used or allocated for. A chunk that does not hold what it claims fails.
#pragma once

#include "base/rtl/core/array.h"
#include "base/services/riff.h"

#include <cstdint>

// Expands the stored skeleton chunk [start, end) of the model file
// modelFileName (a file-id path for a model of the archive, else the full
// path of a loose file), whose stored form is the container stored, by
// appending the bloated chunk 4001 to bloated.
//
// It also gives what the rebloat writes beside the chunk: *flagsWord, the
// stored header's skeleton flags word (for the collision info); *extentCount
// and extents, the extent records (16 bytes each, for the collision
// extents); *sourceCount and sourceNames, the animation sources taken, each
// name as UTF-16 little-endian units with its 0 unit (the lineage list's
// strings). An absent chunk (start == end, null allowed) and one of fewer
// than 5 bytes are no skeleton: true, nothing written, all counts 0.
//
// False when the chunk fails: a section that does not fit, a bad key code,
// sequences the merge refuses. Its reason is logged, bloated is left empty
// and so are the lists; *flagsWord still holds the stored word when the
// header was read.
bool MdlBloatSkeleton(const uint8_t* start, const uint8_t* end, TArray<uint8_t>* bloated,
                      const char16_t modelFileName[], uint32_t* flagsWord, uint32_t* extentCount,
                      HRiff stored, TArray<uint8_t>* extents, uint32_t* sourceCount,
                      TArray<uint8_t>* sourceNames);
