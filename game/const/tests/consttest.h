// What the constant tables' tests share: rows found by what they hold, so
// that no test depends on which ids the game data happens to fill, and the
// escaping that turns an assertion text into the pattern a death test
// matches.
#pragma once

#include "game/const/constmission.h"
#include "game/const/constskill.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Every skill id whose record passes `holds`, in id order.
std::vector<uint32_t> ConstTestFindSkills(const std::function<bool(const SkillData&)>& holds);
// Every map id whose record passes `holds`, in id order.
std::vector<uint32_t> ConstTestFindMaps(const std::function<bool(const ConstMissionClientData&)>& holds);

// Whether a skill is offered to players and carries every bit of `flags`.
bool ConstTestIsPlayerSkill(const SkillData& skill, uint32_t flags = 0);

// The death-test pattern that matches `text` as it stands.
std::string ConstTestPattern(const std::string& text);
