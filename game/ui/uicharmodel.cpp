// The shared lights of character models and their equipment slots.
#include "game/ui/uicharmodel.h"
#include "game/ui/uicharmodelseam.h"

#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "game/item/itemcli.h"

#include "base/os/core/err.h"

namespace {

struct CharLight {
    uint8_t colour[3];
    float intensity;
    float direction[3];
    uint8_t backColour[3];
};
const CharLight CHAR_LIGHTS[UI_CHAR_LIGHTS] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0, -1, 0}, {0, 0, 0}},
};
// In the dim material mode the models' own materials are twice as bright.
constexpr float DIM_SCALE = 0.5f;
constexpr uint32_t DIM_MATERIAL_MODE = 1;

// The zone and the lights exist exactly while this is above zero; the accessors at the end return
// the handles as they are, null included.
uint32_t s_charLightRefCount;
HGrLightZone s_lightZone;
HGrLight s_lights[UI_CHAR_LIGHTS];
// Read from the material mode with the first reference only, so a mode change shows once the
// lights have been closed and made again.
float s_lightScale = 1;

constexpr uint32_t STANCE_FIRST = 0x8985fc25;
constexpr uint32_t STANCE_LETTERS_MAX = 12;
// The weapon type of a character holding none.
constexpr uint32_t NO_WEAPON_TYPE = 46;
constexpr uint32_t PLAY_STANCE = 16;
constexpr uint32_t PLAY_STANCE_BLEND = 18;

struct StanceLetters {
    uint8_t itemType;
    const char* letters;
};
// Each string lists stance letters from most to least preferred; an item type without an entry
// uses STANCE_LETTERS_OTHER.
const StanceLetters STANCE_LETTERS[] = {
    {1, "wstuhcr"},  {2, "wstuhcr"},  {12, "wstuhcr"}, {27, "wstuhcr"}, {5, "bswuhcr"},
    {6, "phbuscr"},  {15, "hbwsucr"}, {22, "rswcubh"}, {24, "stuhbcr"}, {26, "crswuhb"},
    {28, "tsrcubh"}, {32, "dswtuhc"}, {35, "yhcwsur"}, {36, "atrswch"},
};
const char STANCE_LETTERS_OTHER[] = "usthbcr";

// The item when the item client knows it, else none.
uint32_t IKnownItem(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) ? itemId : 0;
}

uint32_t IDye(const uint32_t dyes[], uint32_t slot) {
    return dyes ? dyes[slot] : 0;
}

} // namespace

void UiCharModelAddRefLights() {
    if (s_charLightRefCount++)
        return;
    // Set before the lights are made, since their intensity and back colour use it: in the dim
    // mode the first light's 0.347 becomes 0.1735.
    s_lightScale = ModelGetMaterialMode() == DIM_MATERIAL_MODE ? DIM_SCALE : 1.0f;
    s_lightZone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    for (uint32_t i = 0; i < UI_CHAR_LIGHTS; ++i) {
        const CharLight& light = CHAR_LIGHTS[i];
        s_lights[i] =
            GrLightCreate(s_lightZone, GR_LIGHT_DIRECTIONAL, light.colour, light.intensity * s_lightScale);
        GrLightSetBackColor(s_lights[i], light.backColour, s_lightScale);
        GrLightSetDirection(s_lights[i], light.direction, false);
    }
}

void UiCharModelReleaseLights() {
    ASSERTMSG(s_charLightRefCount, "s_charLightRefCount");
    if (--s_charLightRefCount)
        return;
    // The lights go before the zone they were made in, and each handle is nulled so that the
    // accessors show none between references.
    for (HGrLight& light : s_lights) {
        HandleClose((HHandle)light);
        light = nullptr;
    }
    HandleClose((HHandle)s_lightZone);
    s_lightZone = nullptr;
}

void UiCharModelApplyLights(uint32_t count, const HGrModel models[]) {
    ASSERTMSG(s_charLightRefCount, "s_charLightRefCount");
    ASSERTMSG(count && models, "count && models");
    GrModelsSetLightZone(count, models, s_lightZone);
}

void UiCharModelSetEquipSlot(CComposite* composite, HModel model, const uint32_t itemIds[],
                             const uint32_t dyes[], uint32_t slotIndex, uint32_t flags) {
    // A hidden slot is emptied whatever itemIds holds for it, and the stance is left as it is.
    if ((slotIndex == 4 && (flags & UI_CHAR_HIDE_SLOT4)) ||
        (slotIndex == 7 && (flags & UI_CHAR_HIDE_SLOT7)) ||
        (slotIndex == 8 && (flags & UI_CHAR_HIDE_SLOT8))) {
        CompositeSetComponent(composite, slotIndex, 0, 0);
        return;
    }
    if (slotIndex != UI_CHAR_SLOT_MAIN && slotIndex != UI_CHAR_SLOT_OFF) {
        CompositeSetComponent(composite, slotIndex, IKnownItem(itemIds[slotIndex]), IDye(dyes, slotIndex));
        return;
    }
    // Both hands are read whichever of the two changed, because a two-handed main weapon also
    // decides what the off hand shows. itemIds must therefore hold both entries.
    const uint32_t main = IKnownItem(itemIds[UI_CHAR_SLOT_MAIN]);
    const uint32_t off = IKnownItem(itemIds[UI_CHAR_SLOT_OFF]);
    // IKnownItem has validated main, so its data is read here without another check.
    if (main && (ItemCliGetData(main)->flags & ITEM_FLAG_TWO_HANDED)) {
        CompositeSetComponent(composite, UI_CHAR_SLOT_OFF, 0, 0);
        CompositeSetComponent(composite, UI_CHAR_SLOT_MAIN, main, IDye(dyes, UI_CHAR_SLOT_MAIN));
        UiCharModelPickStance(model, main, flags);
        return;
    }
    CompositeSetComponent(composite, UI_CHAR_SLOT_OFF, off, IDye(dyes, UI_CHAR_SLOT_OFF));
    CompositeSetComponent(composite, UI_CHAR_SLOT_MAIN, main, IDye(dyes, UI_CHAR_SLOT_MAIN));
    // With slotIndex 1 and a main weapon this plays the off hand's stance first, and the call
    // below then plays the main weapon's.
    UiCharModelPickStance(model, slotIndex == UI_CHAR_SLOT_MAIN ? main : off, flags);
    // The main hand's weapon decides the stance whenever there is one.
    if (slotIndex == UI_CHAR_SLOT_OFF && main)
        UiCharModelPickStance(model, main, flags);
}

void UiCharModelPickStance(HModel model, uint32_t itemId, uint32_t flags) {
    ASSERTMSG(model, "model");
    // The item is validated again because callers can come here directly; an unknown one falls
    // back to the unarmed type.
    const uint32_t itemType =
        itemId && ItemCliValidate(itemId) ? ItemCliGetData(itemId)->type : NO_WEAPON_TYPE;
    const char* const letters = UiCharModelStanceLetters(itemType);
    // Sequence 0 plays when the model has none of the letters' sequences.
    uint32_t seqIndex = 0;
    for (uint32_t i = 0; i < STANCE_LETTERS_MAX && letters[i]; ++i) {
        uint32_t count = 0;
        uint32_t first = 0;
        ModelFindSequences(model, UiCharModelStanceId(letters[i]), &count, &first);
        // The first letter the model has wins: for item type 5, "bswuhcr", s is tried only when b
        // finds nothing.
        if (count) {
            seqIndex = first;
            break;
        }
    }
    ModelPlaySequenceIndex(model, seqIndex, (flags & UI_CHAR_STANCE_BLEND) ? PLAY_STANCE_BLEND : PLAY_STANCE);
}

const char* UiCharModelStanceLetters(uint32_t itemType) {
    for (const StanceLetters& entry : STANCE_LETTERS) {
        if (entry.itemType == itemType)
            return entry.letters;
    }
    return STANCE_LETTERS_OTHER;
}

uint32_t UiCharModelStanceId(char letter) {
    if (letter < 'a' || letter > 'z')
        return UI_CHAR_STANCE_OTHER;
    // The stance sequences skip the letters no stance was ever named by.
    uint32_t n = (uint32_t)(letter - 'a');
    // Each test lowers the number further, and a letter can pass several: u is 20 - 1 = 19 and w
    // is 22 - 1 - 1 = 20, so the two are neighbours without v between them.
    if (letter >= 'k')
        n -= 1;
    if (letter >= 'v')
        n -= 1;
    // On top of the two steps above, v ends at 21 - 2 - 4 = 15 and z at 25 - 2 - 2 = 21.
    if (letter == 'v')
        n -= 4;
    if (letter == 'z')
        n -= 2;
    return STANCE_FIRST + n;
}

HGrLight IUiCharModelLight(uint32_t index) {
    ASSERTMSG(index < UI_CHAR_LIGHTS, "index < UI_CHAR_LIGHTS");
    return s_lights[index];
}

HGrLightZone IUiCharModelLightZone() {
    return s_lightZone;
}

float IUiCharModelLightScale() {
    return s_lightScale;
}
