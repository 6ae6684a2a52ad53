// Guild tabards: a guild's cape with its emblem, drawn once into a texture
// and shared by every control that shows the same cape.
//
// Drawing a cape is costly, so the pictures live in one process-wide cache
// keyed by everything that decides the picture. Controls hold small tabard
// ids; an entry lives while a control holds its id, its material is made at
// its first draw, and the id of the last entry to go is the next one handed
// out. Only the interface thread calls here.
//
// The tabard control (UiTabardProc) shows a tabard in a 1 : 2 rectangle,
// at most 64 x 128. Its create parameter and UI_TABARD_MSG_SET take a
// UiTabardCape (or null for none); with UI_TABARD_STYLE_PLAYER_GUILD it
// shows the player's own guild and follows its changes. It takes no mouse
// input: clicks reach whatever lies below it.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grmaterial.h"

#include <cstdint>

// The tabard's mask: the cape's outline over the square of its picture.
constexpr uint32_t UI_TABARD_MASK_FILE = 107270;
constexpr uint32_t UI_TABARD_EMBLEM_VALUES = 7;

// Key flags.
enum : uint32_t {
    UI_TABARD_KEY_NO_EMBLEM = 0x1,
    UI_TABARD_KEY_LOW_RES = 0x2,
    UI_TABARD_KEY_MASKED = 0x4,
};
// Everything that decides a tabard's picture, compared byte for byte: the
// cape kind (the team colour it shows, 0 for the guild's own), the key
// flags and the guild's cape values (zero without one).
struct UiTabardKey {
    uint32_t capeKind;
    uint32_t flags;
    uint32_t emblem[UI_TABARD_EMBLEM_VALUES];
};
static_assert(sizeof(UiTabardKey) == 36, "the key is compared as its bytes");

// The id of the key's entry (made when missing), held once more.
uint32_t UiTabardAcquire(const UiTabardKey& key);
// Lets go of one hold; the last deletes the entry and frees its id.
void UiTabardRelease(uint32_t tabardId);
// A new handle on the entry's material (the caller closes it), made first
// when needed.
HGrMaterial UiTabardGetMaterial(uint32_t tabardId);

// The control.
enum : uint32_t {
    UI_TABARD_STYLE_PLAYER_GUILD = 0x1000,
    UI_TABARD_STYLE_LOW_RES = 0x2000,
    UI_TABARD_STYLE_MASKED = 0x4000,
};
constexpr uint32_t UI_TABARD_MSG_SET = 70; // const UiTabardCape*, or null
constexpr float UI_TABARD_MAX_WIDTH = 64;
struct UiTabardCape {
    uint32_t capeKind;
    const uint32_t* cape; // UI_TABARD_EMBLEM_VALUES values, or null for the bare cape
};
int UiTabardProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
