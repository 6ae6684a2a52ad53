// Every accessor's check: an index outside its table ends the program with
// the condition's text, which names the table.

#include "game/const/constappear.h"
#include "game/const/constchar.h"
#include "game/const/constcolor.h"
#include "game/const/consteffect.h"
#include "game/const/constfont.h"
#include "game/const/constitem.h"
#include "game/const/constmission.h"
#include "game/const/constsealed.h"
#include "game/const/constskill.h"
#include "game/const/conststore.h"
#include "game/const/consttext.h"
#include "game/const/consttime.h"
#include "game/const/tests/consttest.h"

#include "tests/support/testparam.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

// Runs accessors of the constant tables with an argument their checks refuse, and expects the
// process to die with the text of the failed condition. Each row of s_cases joins a label, a
// callable and that text. The suite at the end turns the rows into separate parameterised tests,
// so a row is all a new check needs. The fixture switches the death test style before the body
// runs and puts the old one back afterwards, because that flag is shared by the whole test binary.
// The call itself happens in a child process, so nothing it writes reaches the next test.
struct Case {
    // Serves both as the printed form of the row and as the source of its test name. GoogleTest
    // wants names to be unique within a suite, so rows for the same accessor add a word, as in
    // "ConstWorldMapGetChunkFile x" and "ConstWorldMapGetChunkFile y".
    const char* call;
    // Makes the failing call and drops its result. It is invoked inside EXPECT_DEATH, so a call
    // that returns normally fails the test.
    std::function<void()> run;
    // The expected expression as the accessor spells it, including the names of its parameters and
    // tables. Renaming s_skill or a checked parameter in the accessor therefore means changing
    // this text too.
    const char* condition;
};

// Goes with the row whose skill is SKILLS. Its slots are all 0, which is below SKILLS, so only the
// skill argument can fail there.
const uint32_t s_emptyBar[SKILL_BAR_SLOTS] = {};
// Puts SKILLS, one past the last valid skill, in slot 3. The three slots before it pass, so an
// accessor that looked only at the first slot would not die here. Its row passes skill 1, so the
// failure has to come from the bar.
const uint32_t s_badBar[SKILL_BAR_SLOTS] = {0, 0, 0, SKILLS, 0, 0, 0, 0};
// A valid address for accessors that take a count pointer, so that the index and not a null
// pointer is what fails. It is static so that the lambdas in the table can use it without a
// capture.
uint32_t s_count;
// The second output address, for calls that take two, such as ConstGuildGetService. It has to be a
// variable of its own so that the two pointers differ.
uint32_t s_second;
// Target for the colour calls that should fail on something other than the pointer. The rows that
// test the pointer check itself pass nullptr instead.
ColorAdjust s_adjust;

// Rows mostly pass the table's count, the smallest refused index: with N entries, 0 to N - 1 are
// valid, so a check written with <= instead of < would let N through and fail the test. Where an
// accessor has several checks, each row breaks one and keeps the other arguments valid, or an
// earlier check would answer first. Conditions that are a bare name, such as "month", refuse 0 or
// null. For ConstCostumeGetBody(0) the check set - 1 < COSTUME_BODY_COUNT fails only because the
// subtraction wraps to a huge unsigned value.
const Case s_cases[] = {
    {"ConstSkillGet", [] { ConstSkillGet(SKILLS); }, "index < arrsize(s_skill)"},
    {"ConstSkillGetEnergyTable", [] { ConstSkillGetEnergyTable(19); }, "index < arrsize(s_energyTable)"},
    {"ConstSkillGetBarConflictMask skill", [] { ConstSkillGetBarConflictMask(SKILLS, 0, s_emptyBar); },
     "skill < arrsize(s_skill)"},
    {"ConstSkillGetBarConflictMask bar", [] { ConstSkillGetBarConflictMask(1, 0, s_badBar); },
     "hotkeySkills[hotkey] < arrsize(s_skill)"},
    {"ConstAttribGetName", [] { ConstAttribGetName(CHAR_ATTRIBS); }, "index < arrsize(s_attrib)"},
    {"ConstAttribGetDescription", [] { ConstAttribGetDescription(CHAR_ATTRIBS); },
     "index < arrsize(s_attrib)"},
    {"ConstAttribIsPrimary", [] { ConstAttribIsPrimary(CHAR_ATTRIBS); }, "index < arrsize(s_attrib)"},
    {"ConstAttribGetProfession", [] { ConstAttribGetProfession(CHAR_ATTRIBS); }, "index < arrsize(s_attrib)"},
    {"ConstCharGetProfessionName", [] { ConstCharGetProfessionName(CHAR_PROFESSIONS); },
     "profession < arrsize(s_charProfession)"},
    {"ConstCharGetProfessionAbbrev", [] { ConstCharGetProfessionAbbrev(CHAR_PROFESSIONS); },
     "profession < arrsize(s_charProfessionAbbrev)"},
    {"ConstCharGetProfessionInfoText", [] { ConstCharGetProfessionInfoText(CHAR_PROFESSIONS); },
     "profession < arrsize(s_charProfession)"},
    {"ConstCharGetProfessionChapter", [] { ConstCharGetProfessionChapter(CHAR_PROFESSIONS); },
     "profession < arrsize(s_profChapter)"},
    {"ConstCharGetConditionText", [] { ConstCharGetConditionText(CHAR_CONDITIONS); },
     "condition < arrsize(s_charCondition)"},
    {"ConstCharGetDamageNameText", [] { ConstCharGetDamageNameText(CHAR_DAMAGES); },
     "damage < arrsize(s_charDamage)"},
    {"ConstCharGetDamageText", [] { ConstCharGetDamageText(CHAR_DAMAGES); },
     "damage < arrsize(s_charDamage)"},
    {"ConstCharGetFactionText", [] { ConstCharGetFactionText(CHAR_FACTIONS); },
     "faction < arrsize(s_charFaction)"},
    {"ConstCharGetKindText", [] { ConstCharGetKindText(CHAR_KINDS); }, "kind < arrsize(s_charKind)"},
    {"ConstCharGetKindSlayingText", [] { ConstCharGetKindSlayingText(CHAR_KINDS); },
     "kind < arrsize(s_charKindSlaying)"},
    {"ConstCharGetMissionMedalText none", [] { ConstCharGetMissionMedalText(CHAR_MISSION_MEDAL_NONE); },
     "missionMedal != CHAR_MISSION_MEDAL_NONE"},
    {"ConstCharGetMissionMedalText", [] { ConstCharGetMissionMedalText(CHAR_MISSION_MEDALS); },
     "missionMedal < arrsize(s_charMissionMedal)"},
    {"ConstCharGetCommanderImage", [] { ConstCharGetCommanderImage(CHAR_COMMANDERS); }, "id < 8"},
    {"ConstMissionGetClientData", [] { ConstMissionGetClientData(MISSIONS); },
     "index < arrsize(s_missionClientData)"},
    {"ConstMissionGetChapterData", [] { ConstMissionGetChapterData(CHAPTERS); },
     "index < arrsize(s_missionChapterData)"},
    {"ConstMissionGetWorldMissions", [] { ConstMissionGetWorldMissions(CONST_MAP_WORLDS, &s_count); },
     "index < arrsize(s_worldMissions)"},
    {"ConstWorldGetData", [] { ConstWorldGetData(WORLDS); }, "index < arrsize(s_worldData)"},
    {"ConstWorldMapGetChunkFile world",
     [] {
         // The world has to be checked before the chunk, since the chunk's limits come from that
         // world's own data. With WORLDS there is no such row to read.
         ConstWorldMapGetChunkFile(WORLDS, {0, 0});
     },
     "world < WORLDS"},
    {"ConstWorldMapGetChunkFile x",
     [] {
         // The limit is a property of world 0's row, not a constant, so the literal depends on the
         // table. 16 < chunkCX must be false, which holds while that world is at most 16 chunks
         // wide.
         ConstWorldMapGetChunkFile(0, {16, 0});
     },
     "chunk.x < worldData.chunkCX"},
    {"ConstWorldMapGetChunkFile y",
     [] {
         // An x of 0 passes, which leaves y to fail. 32 is refused as long as world 0 is at most
         // 32 chunks high; a taller world would need a larger number here.
         ConstWorldMapGetChunkFile(0, {0, 32});
     },
     "chunk.y < worldData.chunkCY"},
    {"ConstWorldMapGetParchmentFile world",
     [] {
         // A literal instead of WORLDS, so this row dies on the world check only while there are
         // at most nine worlds.
         ConstWorldMapGetParchmentFile(9, {0, 0});
     },
     "world < WORLDS"},
    {"ConstWorldMapGetParchmentFile x",
     [] {
         // Parchment files have limits of their own, apart from the chunk limits above. An x of 4
         // is refused while world 0 has at most four parchment columns.
         ConstWorldMapGetParchmentFile(0, {4, 0});
     },
     "chunk.x < worldData.parchmentCX"},
    {"ConstWorldMapGetParchmentFile y",
     [] {
         // Reads the row of world 1 instead of world 0. A y of 2 fails while that world has at
         // most two parchment rows, and x stays 0 so that the column check passes.
         ConstWorldMapGetParchmentFile(1, {0, 2});
     },
     "chunk.y < worldData.parchmentCY"},
    {"ConstWorldMapGetSatelliteFile world",
     [] {
         // Also a fixed number. 12 lies further out than the 9 in the parchment row, so that row
         // is the first to stop working if worlds are added.
         ConstWorldMapGetSatelliteFile(12, {0, 0});
     },
     "world < WORLDS"},
    {"ConstWorldMapGetSatelliteFile x",
     [] {
         // The satellite limits are a third pair in the same world data. Column 2 is refused while
         // world 0 has at most two satellite columns.
         ConstWorldMapGetSatelliteFile(0, {2, 0});
     },
     "chunk.x < worldData.satelliteCX"},
    {"ConstWorldMapGetSatelliteFile y",
     [] {
         // World 6 has to exist for this row to reach the y check; otherwise the message would
         // name the world. Together with the 9 above, that lets WORLDS be 7, 8 or 9 and nothing
         // else.
         ConstWorldMapGetSatelliteFile(6, {0, 4});
     },
     "chunk.y < worldData.satelliteCY"},
    {"ConstTitleGetClientData", [] { ConstTitleGetClientData(CONST_TITLES); },
     "index < arrsize(s_titleClientData)"},
    {"ConstHeroGetClientData", [] { ConstHeroGetClientData(HEROES); }, "index < arrsize(s_heroClientData)"},
    {"ConstObserveGetCategoryName", [] { ConstObserveGetCategoryName(10); },
     "category < arrsize(s_categoryName)"},
    {"ConstTournamentGetTicketName", [] { ConstTournamentGetTicketName(32); },
     "ticketType < arrsize(s_ticketName)"},
    {"ConstStoreGet", [] { ConstStoreGet(CONST_STORE_ENTRIES); }, "index < arrsize(s_store)"},
    {"ConstStoreGetCategory", [] { ConstStoreGetCategory(2); }, "category < s_categories"},
    {"ConstAccountGetFeatureName", [] { ConstAccountGetFeatureName(ACCOUNT_FEATURES); },
     "accountFeature < ACCOUNT_FEATURES"},
    {"ConstAccountGetPromotionType", [] { ConstAccountGetPromotionType(ACCOUNT_PROMOTIONS); },
     "promotion < ACCOUNT_PROMOTIONS"},
    {"ConstAccountGetPromotionName", [] { ConstAccountGetPromotionName(ACCOUNT_PROMOTIONS, 79); },
     "promotion < ACCOUNT_PROMOTIONS"},
    {"ConstAccountGetPromotionButtonText", [] { ConstAccountGetPromotionButtonText(ACCOUNT_PROMOTIONS, 81); },
     "promotion < ACCOUNT_PROMOTIONS"},
    {"ConstGuildGetService", [] { ConstGuildGetService(GUILD_SERVICES, &s_count, &s_second); },
     "service < GUILD_SERVICES"},
    {"ConstEffectGet", [] { ConstEffectGet(CONST_EFFECTS); }, "index < arrsize(s_effect)"},
    {"ConstAuraGet", [] { ConstAuraGet(CONST_AURAS); }, "index < arrsize(s_aura)"},
    {"ConstGlowGet", [] { ConstGlowGet(CONST_GLOWS); }, "index < arrsize(s_glow)"},
    {"ConstNpcBangGet", [] { ConstNpcBangGet(CONST_NPC_BANGS); }, "index < arrsize(s_npcBang)"},
    {"ConstFeatGetData", [] { ConstFeatGetData(CONST_FEATS); }, "index < arrsize(s_featData)"},
    {"ConstStreakGetClass", [] { ConstStreakGetClass(CONST_STREAK_CLASSES); },
     "index < arrsize(s_streakClass)"},
    {"ConstManifestGet", [] { ConstManifestGet(CONST_MANIFESTS, &s_count); },
     "No valid case for switch variable 'manifest'"},
    {"ConstEulaGet", [] { ConstEulaGet(CONST_EULAS); }, "index < arrsize(s_eula)"},
    {"ConstColorGuildGet brightness",
     [] {
         // The braces fill colorId first and brightness second. Colour 0 is valid, so the
         // brightness, one past its last value, is what fails.
         ConstColorGuildGet({0, COLOR_COUNT_GUILD_BRIGHTNESS}, &s_adjust);
     },
     "color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS"},
    {"ConstColorGuildGet id",
     [] {
         // The reverse of the row before: brightness 0 passes and the colour id is one past the
         // end. Swapping the two values would make each row report the other's condition.
         ConstColorGuildGet({COLOR_COUNT_GUILD, 0}, &s_adjust);
     },
     "color.colorId < COLOR_COUNT_GUILD"},
    {"ConstColorGuildGet result",
     [] {
         // Both parts of the colour are in range, so the null output pointer is the only thing
         // left to refuse. The expected text is just the parameter's name because the check tests
         // the pointer itself.
         ConstColorGuildGet({0, 0}, nullptr);
     },
     "result"},
    {"ConstColorGuildGetPacked", [] { ConstColorGuildGetPacked(256, &s_adjust); }, "packed < 256"},
    {"ConstColorGuildUnpack", [] { ConstColorGuildUnpack(256); }, "packed < 256"},
    {"ConstColorGuildPack",
     [] {
         // Packing takes the same kind of colour value as ConstColorGuildGet and has to refuse a
         // bad id too. The calls that go the other way, from a packed number, are tested with 256,
         // one past the largest value that fits in a byte.
         ConstColorGuildPack({COLOR_COUNT_GUILD, 0});
     },
     "color.colorId < COLOR_COUNT_GUILD"},
    {"ConstColorGetTeamColor", [] { ConstColorGetTeamColor(&s_count, 0); }, "colorId"},
    {"ConstColorGetTeamColorAlt", [] { ConstColorGetTeamColorAlt(&s_count, 0); }, "colorId"},
    {"ConstColorGetTeamColorName", [] { ConstColorGetTeamColorName(0); }, "colorId"},
    {"ConstColorGetTeamColorInfo", [] { ConstColorGetTeamColorInfo(0); }, "colorId"},
    {"ConstColorHairGetSet race", [] { ConstColorHairGetSet(CHAR_APPEARANCE_RACES, 0, 1, &s_count); },
     "race < arrsize(s_colorInfo)"},
    {"ConstColorSkinGetSet profession", [] { ConstColorSkinGetSet(0, 0, CHAR_PROFESSIONS, &s_count); },
     "profession < arrsize(s_colorInfo[0])"},
    {"ConstColorHairGetFlags", [] { ConstColorHairGetFlags(COLOR_HAIR_COLORS); }, "index < arrsize(s_flags)"},
    {"ConstColorSkinGetFlags", [] { ConstColorSkinGetFlags(COLOR_SKIN_COLORS); }, "index < arrsize(s_flags)"},
    {"ConstItemGetMaterialColor color", [] { ConstItemGetMaterialColor(ITEM_COLORS, 0); },
     "color < ITEM_COLORS"},
    {"ConstItemGetMaterialColor material", [] { ConstItemGetMaterialColor(0, ITEM_MATERIALS); },
     "material < ITEM_MATERIALS"},
    {"ConstItemGetColor", [] { ConstItemGetColor(ITEM_COLORS); }, "color < ITEM_COLORS"},
    {"ConstItemColorMixDyes identity", [] { ConstItemColorMixDyes(ITEM_COLOR_IDENTITY, 0, &s_adjust); },
     "packed != ITEM_COLOR_IDENTITY"},
    {"ConstItemColorMixDyes out", [] { ConstItemColorMixDyes(0x32, 0, nullptr); }, "shift"},
    {"ConstItemColorMixDyes fifth dye", [] { ConstItemColorMixDyes(0x12345, 0, &s_adjust); },
     "colorCount < arrsize(colors)"},
    {"ConstItemColorGet dyed identity", [] { ConstItemColorGet(0, ITEM_FLAG_DYED, 0, &s_adjust); },
     "packed != ITEM_COLOR_IDENTITY"},
    {"ConstItemPvpGet", [] { ConstItemPvpGet(ITEM_PVP_ITEM_COUNT); }, "index < ITEM_PVP_ITEM_COUNT"},
    {"ConstItemPvpGetUnlock", [] { ConstItemPvpGetUnlock(ITEM_PVP_UNLOCK_COUNT); },
     "unlockIndex < ITEM_PVP_UNLOCK_COUNT"},
    {"ConstItemGetAttribute", [] { ConstItemGetAttribute(ITEM_ATTRIBUTES); }, "attribute < ITEM_ATTRIBUTES"},
    {"ConstItemGetBook", [] { ConstItemGetBook(ITEM_BOOKS); }, "book < ITEM_BOOKS"},
    {"ConstItemGetElement", [] { ConstItemGetElement(ITEM_ELEMENTS); }, "element < ITEM_ELEMENTS"},
    {"ConstItemGetFormula", [] { ConstItemGetFormula(ITEM_FORMULA_NONE); }, "formula < ITEM_FORMULAS"},
    {"ConstItemGetDescription", [] { ConstItemGetDescription(ITEM_DESCRIPTIONS); },
     "description < ITEM_DESCRIPTIONS"},
    {"ConstItemGetStarter chapter 0", [] { ConstItemGetStarter(0, 1, 0, nullptr); }, "chapter"},
    {"ConstItemGetStarter chapter 6", [] { ConstItemGetStarter(MISSION_CHAPTER_COUNT + 1, 1, 0, nullptr); },
     "chapter <= MISSION_CHAPTER_COUNT"},
    {"ConstItemGetStarter profession", [] { ConstItemGetStarter(1, CHAR_PROFESSIONS, 0, nullptr); },
     "profession < CHAR_PROFESSIONS"},
    {"ConstItemGetStarter type", [] { ConstItemGetStarter(1, 1, ITEM_STARTER_TYPES, nullptr); },
     "type < ITEM_STARTER_TYPES"},
    {"ConstSealedDeckGetCount none", [] { ConstSealedDeckGetCount(20, CHAR_PROFESSION_NONE); },
     "profession != CHAR_PROFESSION_NONE"},
    {"ConstSealedDeckGetCount2 all", [] { ConstSealedDeckGetCount2(20, SEALED_DECK_ALL_PROFESSIONS); },
     "profession < CHAR_PROFESSIONS"},
    {"ConstSealedDeckContainsSkill all",
     [] { ConstSealedDeckContainsSkill(1, 5, SEALED_DECK_ALL_PROFESSIONS, false); },
     "profession < CHAR_PROFESSIONS"},
    {"ConstCharGetAppearanceCount slot", [] { ConstCharGetAppearanceCount(CHAR_APPEARANCE_SLOTS, 0, 1, 0); },
     "appearance < CHAR_APPEARANCES"},
    {"ConstCharGetAppearanceCount chapter", [] { ConstCharGetAppearanceCount(0, 3, 1, 0); }, "chapter < 3"},
    {"ConstCharGetAppearanceCount profession 0", [] { ConstCharGetAppearanceCount(0, 0, 0, 0); },
     "profession"},
    {"ConstCharGetAppearanceCount profession 11",
     [] { ConstCharGetAppearanceCount(0, 0, CHAR_PROFESSIONS, 0); }, "profession < CHAR_PROFESSIONS"},
    {"ConstCharGetAppearanceCount sex", [] { ConstCharGetAppearanceCount(0, 0, 1, 2); }, "sex <= 1"},
    {"ConstCharHairColorFromChapter", [] { ConstCharHairColorFromChapter(0, 3, 1); }, "chapter < 3"},
    {"ConstCharHairStyleFromChapter", [] { ConstCharHairStyleFromChapter(0, 0, 1, 2); }, "sex <= 1"},
    {"ConstCharSkinColorFromChapter", [] { ConstCharSkinColorFromChapter(0, 0, 0); }, "profession"},
    {"ConstCharHairColorToChapter",
     [] { ConstCharHairColorToChapter(0, CHAR_PROFESSIONS, &s_count, &s_second); },
     "profession < CHAR_PROFESSIONS"},
    {"ConstCharHairStyleToChapter", [] { ConstCharHairStyleToChapter(0, 1, &s_count, &s_second, 2); },
     "sex <= 1"},
    {"ConstCharSkinColorToChapter", [] { ConstCharSkinColorToChapter(0, 0, &s_count, &s_second); },
     "profession"},
    {"ConstCharGetHairStyleTotal", [] { ConstCharGetHairStyleTotal(1, 2); }, "sex <= 1"},
    {"ConstCompositeGetTextureFiles blit",
     [] { ConstCompositeGetTextureFiles(0, 0, COMPOSITE_BLITS, 0, &s_count); },
     "blitId < MODEL_NUM_TEX_BLITIDS"},
    {"ConstCompositeGetTextureFiles count", [] { ConstCompositeGetTextureFiles(0, 0, 0, 0, nullptr); },
     "count"},
    {"ConstCompositeGetTextureFiles sex", [] { ConstCompositeGetTextureFiles(0, 2, 0, 0, &s_count); },
     "sex < CHAR_APPEARANCE_SEXES"},
    {"ConstCompositeGetComponent", [] { ConstCompositeGetComponent(COMPOSITE_COMPONENT_TYPES); },
     "type < arrsize(s_components)"},
    {"ConstCompositeGetBlitDims", [] { ConstCompositeGetBlitDims(COMPOSITE_BLITS); },
     "blitId < arrsize(s_dims)"},
    {"ConstCompositeGetBlitFormat", [] { ConstCompositeGetBlitFormat(COMPOSITE_BLITS); },
     "blitId < arrsize(s_format)"},
    {"ConstCostumeGetBody 0", [] { ConstCostumeGetBody(0); }, "set - 1 < COSTUME_BODY_COUNT"},
    {"ConstCostumeGetBodyPiece slot", [] { ConstCostumeGetBodyPiece(1, 4, 0); }, "slot < 4"},
    {"ConstCostumeFindBody", [] { ConstCostumeFindBody(1, CHAR_PROFESSIONS); },
     "profession < CHAR_PROFESSIONS"},
    {"ConstCostumeGetHat", [] { ConstCostumeGetHat(COSTUME_HAT_COUNT + 1); }, "set - 1 < COSTUME_HAT_COUNT"},
    {"ConstCostumeGetHatPiece", [] { ConstCostumeGetHatPiece(1, CHAR_PROFESSIONS); },
     "profession < CHAR_PROFESSIONS"},
    {"ConstCostumeFindHat", [] { ConstCostumeFindHat(1, CHAR_PROFESSIONS); },
     "profession < CHAR_PROFESSIONS"},
    {"ConstTimeFormatClock", [] { ConstTimeFormatClock(0x01DA000000000000ull, 3); }, "!showAmPm || !use24"},
    {"ConstTimeGetMonthName 0", [] { ConstTimeGetMonthName(0, false); }, "month"},
    {"ConstTimeGetMonthName 13", [] { ConstTimeGetMonthName(13, true); }, "month <= arrsize(s_monthStr)"},
    {"ConstTimeFormatElapsedDesc",
     [] {
         // The unit is the first member and the amount the second. TIME_UNITS is one past the last
         // unit, so it would index beyond s_unitStrs; the amount of 1 plays no part in the
         // failure.
         ConstTimeFormatElapsedDesc({TIME_UNITS, 1});
     },
     "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)"},
    {"ConstFontGet", [] { ConstFontGet(CONST_FONTS); }, "index < arrsize(s_font)"},
    {"ConstTextStyleGet", [] { ConstTextStyleGet(CONST_TEXT_STYLES); }, "index < arrsize(s_textStyle)"},
    {"ConstTextEmbGet", [] { ConstTextEmbGet(TEXTEMBS); }, "textEmb < TEXTEMBS"},
    {"ConstChapterGetName", [] { ConstChapterGetName(CHAPTERS); }, "chapter < CHAPTERS"},
    {"ConstChapterGetText2", [] { ConstChapterGetText2(CHAPTERS); }, "chapter < CHAPTERS"},
    {"ConstChapterGetText3", [] { ConstChapterGetText3(CHAPTERS); }, "chapter < CHAPTERS"},
    {"ConstMusicGetSelection", [] { ConstMusicGetSelection(CONST_MUSIC_SELECTIONS, &s_count, &s_second); },
     "index < arrsize(s_music)"},
};

// A case shows as its call, not as its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.call;
}

// Each case a test of its own: the whole table in one test ran long enough
// to time out under a loaded sanitizer run.
class ConstDeathTest : public testing::TestWithParam<Case> {
protected:
    // The tables are constant and no thread runs here, so a forked copy of
    // the process is safe; running the binary again for each of the cases
    // took minutes on a loaded machine.
    void SetUp() override {
        // Saved before the change, since whatever style the command line or another test chose has
        // to come back in TearDown.
        m_style = GTEST_FLAG_GET(death_test_style);
        // This has to be set before the test body, because EXPECT_DEATH looks at the style when it
        // starts its child process. Setting it afterwards would have no effect on that test.
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    // GoogleTest calls this even when an expectation in the body failed, so the flag does not stay
    // at "fast" for death tests in other suites of the same binary.
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }

    // Carries the earlier style from SetUp to TearDown. GoogleTest builds a new fixture object for
    // each test, so no two rows share this value.
    std::string m_style;
};

// The body runs once per row of s_cases, and a failing row does not stop the others.
TEST_P(ConstDeathTest, EveryAccessorChecksItsIndex) {
    // A reference is enough here, as the parameter outlives the test body.
    const Case& c = GetParam();
    // Passes only if the child process dies and its error output matches the pattern. The
    // "Assertion: " prefix and the condition together rule out an accidental crash, such as a wild
    // read, which would print neither. Conditions hold parentheses, brackets and dots, as in
    // "profession < arrsize(s_colorInfo[0])", which mean something else in a regular expression,
    // so the text goes through ConstTestPattern instead of being appended as it is.
    EXPECT_DEATH(c.run(), "Assertion: " + ConstTestPattern(c.condition));
}

// ValuesIn takes the rows straight from the array, so adding one to s_cases adds a test with no
// count to update here.
INSTANTIATE_TEST_SUITE_P(Accessors, ConstDeathTest, testing::ValuesIn(s_cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, while labels such as "ConstTimeGetMonthName 13"
                             // contain spaces. Two labels that come out the same would be rejected
                             // as duplicates when the tests are registered.
                             return TestParamName(info.param.call);
                         });

} // namespace
