// The instance build's parts: the effects each instance makes for itself
// from its geometry's records (particle clouds, cloths, lightning), and the
// keyed records they take their ramps from.
//
// Each part appends its graphics objects to the build's component list with
// the material index of its record, in the order the graphics model numbers
// its submodels. An effect the graphics layer refuses, or whose record holds
// what the layer would read past, is left out with a log line: its slot in
// the instance's array stays null and it takes no submodel.
#pragma once

#include "engine/model/modelint.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// The kind-A record of the skeleton with key, counted from 1; 0 for none
// (and for the key 0).
uint32_t IModelKindANumber(const CModelSkeleton& skel, uint32_t key);

// One cloud per cloud record with its emitters, obstacles, flipbook and
// ramps.
void IModelBuildClouds(CModel* model, TArray<HHandle>* components, TArray<uint32_t>* mtlIndices);
// One cloth per cloth record with its constraints, transition level,
// colliders and soft lock.
void IModelBuildCloths(CModel* model, TArray<HHandle>* components, TArray<uint32_t>* mtlIndices);
// One lightning object per system with its sources, targets and colour ramp.
void IModelBuildLightnings(CModel* model, TArray<HHandle>* components, TArray<uint32_t>* mtlIndices);

// The model that the last entry of the skeleton's event-model list names
// when that entry stands at the end of time: made once with the instance
// and linked at the action point of its skeleton value.
void IModelCreatePermanentEventModel(CModel* model);
