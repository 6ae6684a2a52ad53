// Composite models: the player models assembled from the item parts they
// wear.
//
// Until they are built the program links a stand-in that assembles nothing;
// the tests of the modules that call it read the calls back
// (compositeseam.h).
#pragma once

#include "engine/gr/grtexobj.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// Every composite model showing the item reads its data again and rebuilds
// the affected parts.
void CompositeInvalidateFile(uint32_t itemId);
// Appends to files the part files (at most 11 per composite) that are not
// present locally of each listed item composite.
void CompositeRequestFiles(uint32_t idCount, const uint32_t ids[], TArray<uint32_t>* files);
// Appends to files the missing part files of the item composites.
void CompositeRequestManifest(TArray<uint32_t>* files);

// The appearance record of a player composite (null: the player's own):
// word 0 the appearance word, then the parts and their colours. False with
// the record zeroed when there is no such composite.
constexpr uint32_t COMPOSITE_APPEARANCE_WORDS = 17;
bool CompositeGetAppearance(const void* composite, uint32_t out[COMPOSITE_APPEARANCE_WORDS]);

// Icons: the texture of a model's icon picture (a handle of the caller's);
// a model without icon geometry or picture gives the placeholder texture.
// The item's model dyed with the item's own colour (itemId not 0).
HGrTexture CompositeLoadItemIcon(uint32_t itemId);
// A model file's icon; the item flags get 0x20000000 added.
HGrTexture CompositeLoadIcon(uint32_t fileId, uint32_t itemFlags);
// A model file's icon dyed with colour and its colour argument.
HGrTexture CompositeLoadIconSized(uint32_t fileId, uint32_t itemFlags, uint32_t colour, uint32_t colourArg);

// A character composite: the model a player wears its items on.
struct CComposite;
// Puts an item (0: none) with its dye into one equipment slot.
void CompositeSetComponent(CComposite* composite, uint32_t slot, uint32_t itemId, uint32_t dye);

// Composite resolutions: full, or half of every side.
enum : uint32_t {
    COMPOSITE_RESOLUTION_FULL = 0,
    COMPOSITE_RESOLUTION_HALF = 1,
};
// Draws a guild's cape into a composite texture at a resolution: the
// guild's COMPOSITE_EMBLEM_VALUES values (its cape and emblem, or null for
// the bare cape) in the team's colours (0: the guild's own). One of the two
// must be given.
constexpr uint32_t COMPOSITE_EMBLEM_VALUES = 7;
void CompositeBlitEmblem(HGrTexture texture, uint32_t resolution,
                         const uint32_t guild[COMPOSITE_EMBLEM_VALUES], uint32_t teamId);
// A new, empty texture (a handle of the caller's) that the interface draws
// capes into with CompositeBlitEmblem.
HGrTexture CompositeCreateTabardTexture(uint32_t resolution);
