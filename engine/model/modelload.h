// Model file loading: the geometry and the skeleton of a model file, loaded
// once per name into the resource cache and shared by every instance.
//
// A name is an archive file-id path or a loose path. An archive model is read
// from its bloated stream (2), which the first load expands from the stored
// form (stream 0) when it is missing; a loose file is read as it is and must
// already be bloated. A skeleton that does not parse (or whose lineage does
// not load) means the bloated stream is stale: it is expanded again once and
// parsed once more, whatever that gives. A geometry that does not parse is
// left empty; an instance of it draws the placeholder.
//
// Parse failures are logged as "Model: load failed on '%S' (%u)" with the
// file id ("%#08x") of an archive name, or the path.
#pragma once

#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "engine/model/modelres.h"

#include <cstdint>

// Loads what is asked for (geometry, skeleton, or both; null for what is not
// wanted) and not yet cached. *geometry and *skeleton receive the cached or
// new resources, a new one empty when its parse failed; neither gets an
// instance here. With file given, *file receives the open bloated (or loose)
// file, which the caller closes; null when nothing had to be read or the
// file could not be opened.
void ModelLoadFile(const char16_t fileName[], CModelGeometryResource** geometry,
                   CModelSkeletonResource** skeleton, HFile* file);

// Opens the bloated form for reading: stream 2, expanded from stream 0 first
// when missing, or the loose file. With FILE_OPEN_WRITE in flags a failure is
// null at once; otherwise it is logged as "Model: file '%S' could not be
// opened (%u)" with the file layer's error.
HFile ModelOpenFile(const char16_t fileName[], uint32_t flags);

// Reads the skeleton's name lists (chunks 4006, 4008, 4014), parses chunk
// 4001 and loads the lineage, whose names are resolved against fileName as
// the expansion resolves them. 0, or the parse's code (logged; the skeleton
// is then cleared to the extents {36, 72, 0}), or 4 when a lineage member
// could not be taken (the skeleton is then cleared).
uint32_t ModelLoadSkeleton(CModelSkeletonResource* skeleton, const char16_t fileName[], HRiff riff);

// The code ModelLoadSkeleton gives for a lineage that cannot be taken.
constexpr uint32_t MODEL_LOAD_ERROR_LINEAGE = 4;

// Loads count geometries, every file opened before the first is read. Each
// loaded geometry that has something to draw gets one instance; a file that
// cannot be opened, or whose geometry draws nothing (collision meshes only),
// gives null.
void ModelLoadGeometries(uint32_t count, const char16_t* const fileNames[],
                         CModelGeometryResource* geometries[]);

// The cached resource of that kind (MODEL_RESOURCE_*) and name, or null.
CModelResource* ModelFindResource(uint32_t kind, const char16_t fileName[]);
bool ModelIsResourceLoaded(uint32_t kind, const char16_t fileName[]);

// Logs "Model: load failed on '%S' (%u)" at severity 2.
void ModelLogLoadFailure(const char16_t fileName[], uint32_t code);
