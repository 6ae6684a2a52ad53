// The stored form of a model file, written from its description: what the
// archive keeps in stream 0 of a model's file id, and what the client
// expands into the bloated form and the collision stream on first use.
//
// Stored container (type 2, or 5 with impostor images): 3000 geometry, 3001
// skeleton, 3002 {u32 2, u32 count, count x 16-byte collision boxes}, 3003
// texture names, 3004 sound names, 3008 the geometry's second name list and
// 3009 the skeleton's third (each {u32 1, then the string list}), 3005 {u32
// 1, u32 count, count names}: the files whose sequences the model takes,
// 3006 {u32 1, the opaque bytes}, 3007 {u32 1, u32 count, count x {u32, u32
// n, n x 16-byte planes}}, and a type-5 model's impostor images as chunks
// 4003 and 4010. Empty lists and sections are left out.
//
// Stored geometry 3000: the bloated header's first 48 bytes, then in this
// order the sections its flags word selects, each with the counts the
// bloated form keeps in its header in front: 0x2 {u32 n, n lights}, 0x40
// {u32 n, n light animations}, the layered and the binary materials
// (always, counted in the header), 0x20 {u32 stored bytes, u32 count, the
// stored cloth records}, 0x80 {u32 systems, u32 sources, u32 targets, then
// their records}, 0x8 {u32 n, n stored geosets}, 0x10 {u32 n, n meshes},
// 0x400 {u32 n, n x {u32, mesh}}, 0x200 {u32 systems, u32 streaks, their
// records}, 0x100 {u32 n, n visibility records}, 0x4 {u32 bytes, u32
// clouds, u32 emitters, u32 values, the cloud block}.
//
// Stored geoset: {u32 flags (0x2 and 0x4 keep level 1 and level 2 at the
// full list, 0x8 tangents, 0x10 bitangents, 0x20 hidden at the coarsest
// level), material, index count, vertex count, UV set count, group count,
// group transform count, seam count}, u16 indices, f32 positions, packed
// normals, tangents and bitangents, the UV table and fractions, u16 group
// vertex runs, u8 group transform counts, u8 bones, 12-byte seam records.
//
// Stored skeleton 3001: the bloated header's first 44 bytes, then the
// extents, 0x8 {u32 n, action points}, 0x10 {u32 bones, u32 bone value,
// per bone its 16-byte record, u16 position, rotation and scale key counts
// and its keys (times as delta-delta codes, rotations as three signed-delta
// angle words)}, 0x100 {u32 n, n times, n values}, the 22-byte sequences
// {id, start, end, u8 first event, u8 end event, f32, u32}, 0x4000 {u32 n,
// records}, 0x200 the sound set, 0x40 {u32 n, records}, 0x20 {u32 count,
// u32 value, per record its 20 bytes, u16 offset and scale key counts and
// its keys}, 0x800, 0x2000, 0x1000 {u32 n, records}, 0x8000 {u32 n, n
// times, n u8 flags, n u8 names}, 0x80 {u32 n, visibility tracks}, 0x400
// {u32 n, records}.
//
// What the expansion derives is not written: the detail levels' lists
// (rebuilt from the header's reduction errors), the cloths' constraints and
// coarse meshes, the rotation quaternions, the sounds' sequence indices, and
// the sequences a model takes from its sources (only its own, source 0, are
// stored, with their events). What the form quantises comes back within its
// step: packed unit vectors, texture coordinates to 1/65535.
//
// A description the stored form cannot hold (a geoset without normals or
// with colours, a bone index past a byte, a texture coordinate past the
// 16-bit integer range) is a programming error: the writer asserts.
#pragma once

#include "tools/modelgen/modelbytes.h"
#include "tools/modelgen/modeldesc.h"

// The stored geometry and skeleton chunks.
ModelGenBytes ModelGenStoreGeometry(const ModelGenGeometry& geometry);
ModelGenBytes ModelGenStoreSkeleton(const ModelGenSkeleton& skeleton);

// The whole stored container: the archive's stream 0 of the model.
ModelGenBytes ModelGenStoreModel(const ModelGenModel& model);
