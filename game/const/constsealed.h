// Sealed decks: on the maps that skip the profession check a character uses
// only the skills of a deck drawn from a 32-bit seed the game hands out.
// Server and client must draw the same deck, so everything follows from the
// seed, the fixed pools and the stand-alone generator's exact sequence.
#pragma once

#include "base/rtl/core/array.h"

#include <cstdint>

// Every profession's part, as ConstSealedDeckBuild's profession.
constexpr uint32_t SEALED_DECK_ALL_PROFESSIONS = 11;
// The size the membership test checks against.
constexpr uint32_t SEALED_DECK_SIZE = 20;
constexpr uint32_t SEALED_DECK_PARTS = 10;

// Appends the deck of profession 1-10, or of all professions (11), and with
// 11 or 0 the shared skills.
void ConstSealedDeckBuild(TArray<uint32_t>* deck, uint32_t seed, uint32_t size, uint32_t profession,
                          bool noElites);
// Whether the skill is in the profession's elite (flag set) or common part
// of the deck of size 20. A skill is usable when it is in its own
// profession's part or in profession 0's.
bool ConstSealedDeckContainsSkill(uint32_t skill, uint32_t seed, uint32_t profession, bool elite);
// The elite and common counts of a deck of the size.
uint32_t ConstSealedDeckGetCount(uint32_t size, uint32_t profession);
uint32_t ConstSealedDeckGetCount2(uint32_t size, uint32_t profession);
// Appends the list's entries but the none skill; answers how many.
uint32_t ConstSealedDeckAddList(TArray<uint32_t>* deck, uint32_t count, const uint32_t list[]);
// One draw from each extra list, then count picks in all from the other
// extra entries followed by the pool.
void ConstSealedDeckPick(TArray<uint32_t>* deck, const uint32_t pool[], uint32_t poolLength,
                         const uint32_t extra1[], uint32_t extra1Length, const uint32_t extra2[],
                         uint32_t extra2Length, uint32_t seed, uint32_t count);
// Whether ConstSealedDeckPick with the same arguments appends the skill;
// draws no more than it needs to tell.
bool ConstSealedDeckBuildProfession(uint32_t skill, const uint32_t pool[], uint32_t poolLength,
                                    const uint32_t extra1[], uint32_t extra1Length, const uint32_t extra2[],
                                    uint32_t extra2Length, uint32_t seed, uint32_t count);
