// Character models outside the game world (character selection and
// creation, the store's previews): one shared pair of lights that every
// screen showing such a model holds a reference to, and the rule that
// dresses a model's composite slot by slot and picks the idle stance that
// suits the weapon in hand. Only the interface thread calls here.
#pragma once

#include "engine/model/model.h"
#include "game/composite/composite.h"

#include <cstdint>

// UiCharModelSetEquipSlot's flags.
enum : uint32_t {
    UI_CHAR_HIDE_SLOT4 = 0x1,
    UI_CHAR_STANCE_BLEND = 0x2, // play flags 18 instead of 16
    UI_CHAR_HIDE_SLOT7 = 0x4,
    UI_CHAR_HIDE_SLOT8 = 0x8,
};
// Slots 0 and 1 hold the weapons, slot 0 the main hand.
constexpr uint32_t UI_CHAR_SLOT_MAIN = 0;
constexpr uint32_t UI_CHAR_SLOT_OFF = 1;
// The stance of a character that is not one of the stance letters.
constexpr uint32_t UI_CHAR_STANCE_OTHER = 0x33e46f23;

// The first reference makes the light zone and its two lights, dimmed
// when the model material mode is 1.
void UiCharModelAddRefLights();
// The last reference closes them; releasing without one is fatal.
void UiCharModelReleaseLights();
// Lights the models in the shared zone; needs a reference and models.
void UiCharModelApplyLights(uint32_t count, const HGrModel models[]);

// Puts the item itemIds names for slotIndex (dyes: none, or one per slot)
// into the composite; a two-handed main-hand weapon empties the off hand.
void UiCharModelSetEquipSlot(CComposite* composite, HModel model, const uint32_t itemIds[],
                             const uint32_t dyes[], uint32_t slotIndex, uint32_t flags);
// Plays the most preferred idle stance of the item's weapon type (item 0:
// no weapon) that the model has.
void UiCharModelPickStance(HModel model, uint32_t itemId, uint32_t flags);

// The stance letters of a weapon type in order of preference.
const char* UiCharModelStanceLetters(uint32_t itemType);
// The sequence id of a stance letter.
uint32_t UiCharModelStanceId(char letter);
