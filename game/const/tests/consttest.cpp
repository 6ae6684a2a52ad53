// Rows by property and death-test patterns for the constant tables' tests.

#include "game/const/tests/consttest.h"

// Gives the constant tables' tests their row searches and pattern escaping. Both searches walk
// every id upwards and collect those whose record passes the caller's test, so the result is
// ascending and may be empty.
std::vector<uint32_t> ConstTestFindSkills(const std::function<bool(const SkillData&)>& holds) {
    std::vector<uint32_t> found;
    for (uint32_t skill = 0; skill < SKILLS; ++skill) {
        if (holds(*ConstSkillGet(skill)))
            found.push_back(skill);
    }
    return found;
}

std::vector<uint32_t> ConstTestFindMaps(const std::function<bool(const ConstMissionClientData&)>& holds) {
    std::vector<uint32_t> found;
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        if (holds(*ConstMissionGetClientData(map)))
            found.push_back(map);
    }
    return found;
}

bool ConstTestIsPlayerSkill(const SkillData& skill, uint32_t flags) {
    // All requested bits must be set: flags 5 accepts 7 but not 4, and flags 0 accepts any player
    // skill.
    return skill.kind == SKILL_KIND_PLAYER && (skill.skillFlags & flags) == flags;
}

std::string ConstTestPattern(const std::string& text) {
    std::string pattern;
    for (const char c : text) {
        if (std::string("()[]{}.*+?|^$\\").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}
