// Model resources: the cache's entry points and the count of live instances
// that only the model system uses.
#pragma once

#include "engine/model/modelres.h"

#include <cstdint>

// Frees a resource that has no instance: out of the cache and the unused
// list first.
void IModelResourceDestroy(CModelResource* resource);

// The cache, keyed by kind and name (case of A-Z ignored).
void IModelResourceInsert(CModelResource* resource);
CModelResource* IModelResourceFind(uint32_t kind, const char16_t fileName[]);
uint32_t IModelResourceCount();

// A composited model's private copy of a skeleton of the cache (which must
// not be a copy itself), sharing its arrays and holding an instance of it,
// with copies of its lineage made the same way; not in the cache.
CModelSkeletonResource* IModelSkeletonCopy(CModelSkeletonResource* skeleton);
// Nulls every array pointer of the copy that is its parent's too, so that
// what is left is the copy's own to free.
void IModelSkeletonUnshare(CModelSkeletonResource* copy);

// Destroys every unused resource, whatever its expiry.
void IModelDestroyUnused();

// Live instances. The last one to go while unused resources are not
// retained empties the unused list; the answer says whether it did, so that
// the caller flushes what hangs on the resources too.
void IModelLiveCountAdd();
bool IModelLiveCountRemove();
uint32_t IModelLiveCount();
void IModelSetRetainUnused(bool retain);
bool IModelRetainUnused();
