// Icons: the textures of the small pictures the screens show for items, PvP
// items, account unlocks and skills, loaded once and shared, and skill icons
// drawn with their frame and markers into the 56 x 56 images of an image
// list.
//
// Four caches (items, PvP items, unlocks: 54 textures each; skills: 64) keep
// the textures most recently asked for and drop the least recently used one
// when full. The getters hand out duplicate handles, so a dropped entry never
// frees a texture a control still shows. Character creation and the game
// view bracket their lives with UiIconInit and UiIconShutdown; the game view
// releases an item's icon when the item goes and invalidates it when its
// data changes. Only the interface thread calls here.
#pragma once

#include "engine/frame/frdraw.h"
#include "engine/gr/grtexobj.h"

#include <cstdint>

// The skill overlay sheet: frame, empty slot, elite and two markers.
constexpr uint32_t UI_ICON_OVERLAY_FILE = 104946;
// The picture of a skill the player does not know.
constexpr uint32_t UI_ICON_UNKNOWN_SKILL_FILE = 122685;
constexpr uint32_t UI_ICON_SIZE = 56;
constexpr uint32_t UI_ICON_ITEM_CACHE = 54;
constexpr uint32_t UI_ICON_PVP_CACHE = 54;
constexpr uint32_t UI_ICON_UNLOCK_CACHE = 54;
constexpr uint32_t UI_ICON_SKILL_CACHE = 64;

// UiIconBlitSkill's flags.
enum : uint32_t {
    UI_ICON_SKILL_GREYED = 0x1,
    UI_ICON_SKILL_UNKNOWN = 0x4,
    UI_ICON_SKILL_MARKER3 = 0x8,
    UI_ICON_SKILL_MARKER4 = 0x10,
};
// UiIconCreateImageList's flag: images that get the skill overlays.
constexpr uint32_t UI_ICON_LIST_SKILLS = 0x1;

// The overlay sheet's images; a second call before UiIconShutdown is fatal.
void UiIconInit();
// Drops the overlays, the unknown-skill picture and every cached texture;
// harmless when already down.
void UiIconShutdown();

// A new handle on the cached texture (the caller closes it); ids not 0.
HGrTexture UiIconGetItemTexture(uint32_t itemId);
HGrTexture UiIconGetPvpItemTexture(uint32_t pvpIndex, uint32_t colour);
HGrTexture UiIconGetUnlockTexture(uint32_t unlockIndex);
// Drops the item's cached icon, if any; handles callers hold stay good.
void UiIconRelease(uint32_t itemId);
// As UiIconRelease, then UI_MSG_ICON_CHANGED with the item id, cached or not,
// so that every control showing the item fetches its icon again.
void UiIconInvalidate(uint32_t itemId);

// An image list of count 56 x 56 images; UI_ICON_LIST_SKILLS for skill icons.
HFrameImageList UiIconCreateImageList(uint32_t count, uint32_t flags);
// Draws a skill's icon (skill 0: the empty slot) into one image, with the
// frame, the elite marker and the markers the flags ask for; greyed shows it
// at a quarter of its saturation.
void UiIconBlitSkill(HFrameImageList imgList, uint32_t imageIndex, uint32_t skillId, uint32_t flags);
// A picture file (a name or a file id's path) under the frame.
void UiIconBlitFile(HFrameImageList imgList, uint32_t imageIndex, const char16_t filename[]);

// The archive file of a skill's icon: its alternative in the home regions
// that show one.
uint32_t UiGetSkillIconFile(uint32_t skillId);
