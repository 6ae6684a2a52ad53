// The name creator and its rule check lines.

#include "game/ui/controls/uictlname.h"

#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"

#include "net/gamelib/gcapi.h"
#include "net/services/names.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/handle.h"

namespace {

// ---------------------------------------------------------------------------
// What each creator type asks of the name module.

using NameLengthProc = void (*)(unsigned mode, unsigned* minChars, unsigned* maxChars);
using NameValidateProc = bool (*)(char16_t dst[], const char16_t name[], unsigned dstChars, unsigned mode,
                                  uint32_t* failedFlags, unsigned* vacantChars);

// One row of behaviour per creator type. The slots say what a function is used for here, whatever
// the function itself is called: validate is called with the edit text on each check, and length
// supplies the limits shown in the length rules.
struct CreatorKind {
    NameLengthProc length;
    NameValidateProc validate;
    uint32_t editStyles;
};

// Indexed by creator type, so the rows must stay in the order of UI_NAME_CREATOR_CHARACTER,
// _GUILD, _TAG. A new type needs a row here as well as a new enum value.
const CreatorKind CREATOR_KINDS[UI_NAME_CREATOR_TYPES] = {
    {NameGetFirstLength, NameValidate, 0x92E300},
    {NameGetLastLength, NameCreateFirst, 0x92E300},
    {NameGetPartLength, NameCreate, 0x922300},
};

// The type comes from a create parameter or a caller's argument, so the range is asserted before
// it indexes the table.
const CreatorKind& KindOf(uint32_t creatorType) {
    ASSERTMSG(creatorType < UI_NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
    return CREATOR_KINDS[creatorType];
}

// The tag creator takes one fixed flag set and ignores the mode. For the other types the set
// depends on the mode, so their lines can change when the player picks another one.
uint32_t RuleFlagsOf(uint32_t creatorType, uint32_t mode) {
    return creatorType == UI_NAME_CREATOR_TAG ? NAME_PART_RULE_FLAGS : NameGetRuleFlags(mode);
}

// The rule flags of each check line, in the order the lines are shown.
struct RuleCheckFlags {
    // The UI_NAME_CHECK_* index, which also gives the line's child code
    // (UI_NAME_CREATOR_CHILD_RULES + check).
    uint32_t check;
    // May hold several bits: the line is shown when the rule set has at least one of them, and
    // fails when at least one of them failed.
    uint32_t flags;
};
// The array position is the place on screen and differs from the check index: the checks appear as
// 0, 1, 3, 4, 5, 2. Reordering rows moves lines on screen without changing child codes.
const RuleCheckFlags RULE_ORDER[UI_NAME_CHECKS] = {
    {UI_NAME_CHECK_MAX_LENGTH, NAME_RULE_MAX_LENGTH},
    {UI_NAME_CHECK_MIN_LENGTH, NAME_RULE_MIN_LENGTH},
    {UI_NAME_CHECK_SPACES, NAME_RULE_SPACES},
    {UI_NAME_CHECK_FIRST_CHAR, NAME_RULE_FIRST_CHAR},
    {UI_NAME_CHECK_REPEAT, NAME_RULE_REPEAT},
    {UI_NAME_CHECK_CHARS, NAME_RULE_CHARS | NAME_RULE_SCRIPT},
};

// ---------------------------------------------------------------------------
// Texts.

constexpr uint32_t TEXT_NONE = 3;
// The mode's value is added to this id, so mode 0 reads 1166 and mode 4 reads 1170. The texts must
// stay consecutive in mode order.
constexpr uint32_t TEXT_MODE_FIRST = 1166;
constexpr uint32_t TEXT_MODE_CAPTION = 1165;
// Offset by mode - 1: mode 1 reads 1175 and mode 4 reads 1178. Mode 0 would land on 1174, so it
// must not be used with this base.
constexpr uint32_t TEXT_MODE_HINT_FIRST = 1175; // modes 1 .. 4
constexpr uint32_t TEXT_STATUS_VACANT = 1171;
constexpr uint32_t TEXT_STATUS_FULL = 1172;
constexpr uint32_t TEXT_STATUS_TOO_LONG = 1173;
// From here on each rule constant is the id of the failed text, and the passed text is the next
// id. That is why the ids step by two: 1179 is the failed maximum length line and 1180 the passed
// one.
constexpr uint32_t TEXT_RULE_MAX_LENGTH = 1179;
constexpr uint32_t TEXT_RULE_MIN_LENGTH = 1181;
constexpr uint32_t TEXT_RULE_CHARS[NAME_MODES] = {1193, 1195, 1197, 1199, 1201};
constexpr uint32_t TEXT_RULE_CHARS_TAG_SIMPLIFIED = 1203;
// The Japanese mode never holds the spaces rule.
constexpr uint32_t TEXT_RULE_SPACES[NAME_MODES] = {18430, 1185, TEXT_NONE, 1187, 1189};
constexpr uint32_t TEXT_RULE_FIRST_CHAR = 1191;
constexpr uint32_t TEXT_RULE_REPEAT = 1205;

// Callers must have ruled out mode NAME_MODES, since the mode indexes the per-mode tables
// unchecked. The result is the failed text's id, or TEXT_NONE where the mode has no text for the
// rule.
uint32_t FailedTextId(uint32_t creatorType, uint32_t ruleCheck, uint32_t mode) {
    switch (ruleCheck) {
    case UI_NAME_CHECK_MAX_LENGTH:
        return TEXT_RULE_MAX_LENGTH;
    case UI_NAME_CHECK_MIN_LENGTH:
        return TEXT_RULE_MIN_LENGTH;
    case UI_NAME_CHECK_CHARS:
        // Only this pair of mode and type departs from the table: it gives 1203, while the other
        // types in the same mode take the table's entry.
        if (mode == NAME_MODE_SIMPLIFIED && creatorType == UI_NAME_CREATOR_TAG)
            return TEXT_RULE_CHARS_TAG_SIMPLIFIED;
        return TEXT_RULE_CHARS[mode];
    case UI_NAME_CHECK_SPACES:
        return TEXT_RULE_SPACES[mode];
    case UI_NAME_CHECK_FIRST_CHAR:
        return TEXT_RULE_FIRST_CHAR;
    default:
        return TEXT_RULE_REPEAT;
    }
}

// ---------------------------------------------------------------------------
// The rule check line.

constexpr FileId RULE_ART = 157942;
constexpr uint32_t RULE_ART_FORMAT = 0;
constexpr uint32_t RULE_ART_TEX_FLAGS = 26;
constexpr uint32_t RULE_TEXT_STYLES = 0x20300;
constexpr uint32_t RULE_IMAGE_STYLES = 0;
constexpr float RULE_IMAGE_GAP = 4;

// One image list shared by the check lines: created when the frame class starts, handed to each
// line's image child, and closed when the class ends. It is null outside that span, which both
// asserts rely on.
HFrameImageList sm_imageList;

void RuleClassInit() {
    ASSERTMSG(!sm_imageList, "!sm_imageList");
    const IUiArtName art(RULE_ART);
    sm_imageList = FrameImageListCreateFromArt(RULE_ART_FORMAT, UI_ART_BLEND, RULE_ART_TEX_FLAGS, {32, 32},
                                               {64, 64}, art.path, 4);
}

void RuleClassExit() {
    ASSERTMSG(sm_imageList, "sm_imageList");
    HandleClose((HHandle)sm_imageList);
    // Cleared so that a later class start passes the assert in RuleClassInit and no stale handle
    // is left behind.
    sm_imageList = nullptr;
}

// The image as a square of the text's line height at the left, the text
// beside it.
constexpr uint32_t RULE_PLACE = FRAME_MARGIN_LEFT | FRAME_MARGIN_CENTER | FRAME_MARGIN_CONSUME_X;

class CUiNameRuleCheck : public CUiCtl {
public:
    void SetMode(uint32_t mode) {
        // NAME_MODES itself is allowed and means no mode; Update then shows the empty text without
        // a number.
        ASSERTMSG(mode <= NAME_MODES, "nameMode <= NAME_MODES");
        m_nameMode = mode;
        Update();
    }
    void SetPassed(bool passed) {
        m_passed = passed;
        Update();
    }

protected:
    void OnCreate(const FrameMsgCreate& msg) override {
        // The parameter is the address of a block that may live on the creator's stack
        // (RebuildRules passes a local), so both fields are copied here and the pointer is not
        // kept.
        const UiNameRuleCheckCreate* const create = reinterpret_cast<const UiNameRuleCheckCreate*>(msg.data);
        ASSERTMSG(create, "create");
        m_creatorType = create->creatorType;
        m_ruleCheck = create->ruleCheck;
        ASSERTMSG(m_creatorType < UI_NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        ASSERTMSG(m_ruleCheck < UI_NAME_CHECKS, "m_rulesCheck < RULE_CHECKS");
        CtlImageListCreate(m_frameId, UI_NAME_RULE_CHILD_IMAGE, RULE_IMAGE_STYLES, sm_imageList,
                           UI_NAME_RULE_IMAGE_FAILED);
        CtlTextCreate(m_frameId, UI_NAME_RULE_CHILD_TEXT, RULE_TEXT_STYLES, nullptr);
        // Must come after both children exist, because Update writes to the image and the text.
        // The mode is still NAME_MODES here, so the text stays empty until
        // UI_NAME_RULE_MSG_SET_MODE arrives.
        Update();
    }

    // The image takes its square from the left of the margins, the gap is cut off next, and the
    // text gets what remains. OnMeasure repeats the same steps in the same order; change both
    // together, or the measured size no longer matches the layout.
    void OnLayout(const FrameMsgLayout& msg) override {
        FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
        FrameMarginsParams square = ImageSquare();
        FramePlaceInMargins(Image(), RULE_PLACE, &margins, &square);
        FrameMarginsShrink(RULE_IMAGE_GAP, FRAME_MARGIN_LEFT, &margins);
        FramePlaceInMargins(Text(), RULE_PLACE, &margins, nullptr);
    }

    void OnMeasure(const FrameMsgMeasure& msg) override {
        ASSERT(msg.result);
        FrameSize occupied = {0, 0};
        FrameRect margins = {0, 0, msg.width, msg.height};
        FrameMarginsParams square = ImageSquare();
        FrameMarginsPlace(Image(), RULE_PLACE, &margins, &occupied, &square);
        FrameMarginsAddOccupied(RULE_IMAGE_GAP, FRAME_MARGIN_LEFT, &margins, &occupied);
        FrameMarginsPlace(Text(), RULE_PLACE, &margins, &occupied, nullptr);
        *msg.result = occupied;
    }

private:
    FrameId Image() const { return FrameGetChild(m_frameId, UI_NAME_RULE_CHILD_IMAGE); }
    FrameId Text() const { return FrameGetChild(m_frameId, UI_NAME_RULE_CHILD_TEXT); }

    // The side follows the text child's font height rather than the size of the art, so the image
    // scales with the font. The text child must exist before this is called.
    FrameMarginsParams ImageSquare() const {
        const float side = FrameGetFontHeight(Text());
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        params.width = side;
        params.height = side;
        return params;
    }

    // Recomputes picture and text from the four fields, so the setters can come in any order. Both
    // depend on m_passed: the image index is switched and the text id moves by one.
    void Update() {
        CtlImageListSetIndex(Image(), m_passed ? UI_NAME_RULE_IMAGE_PASSED : UI_NAME_RULE_IMAGE_FAILED);
        const uint32_t textId = UiNameRuleCheckTextId(m_creatorType, m_ruleCheck, m_nameMode, m_passed);
        const int32_t number = UiNameRuleCheckNumber(m_creatorType, m_ruleCheck, m_nameMode);
        // A negative number means the rule has no limit to print, and the text is encoded without
        // parameters. Zero is a real limit and is still passed on.
        if (number < 0)
            CtlTextSetCodedText(Text(), TextEncode(textId));
        else
            CtlTextSetCodedText(Text(), TextEncodeParams(textId, TEXT_PARAM_NUMBER1, number, 0));
    }

    uint32_t m_creatorType = 0;
    uint32_t m_ruleCheck = 0;
    bool m_passed = false;
    // NAME_MODES stands for "no mode yet" and lasts until the creator sends the selected one.
    uint32_t m_nameMode = NAME_MODES;
};

// ---------------------------------------------------------------------------
// The name creator.

constexpr uint32_t MODES_STYLES = 0x300;
constexpr float FIELD_WIDTH = 250;
// Each row is put at the top left of the remaining margins and uses up their height, so the next
// row lands below it.
constexpr uint32_t CHILD_PLACE = FRAME_MARGIN_TOP | FRAME_MARGIN_LEFT | FRAME_MARGIN_CONSUME_Y;

// Gaps between the rows, in text lines.
constexpr float GAP_AFTER_MODES = 0.25f;
// These factors are multiplied by the font height in Place: with a height of 16 the gaps are 4
// after the modes, 8 after the edit, 16 before the hint and 8 before each rule line.
constexpr float GAP_AFTER_EDIT = 0.5f;
constexpr float GAP_BEFORE_HINT = 1.0f;
constexpr float GAP_BETWEEN_RULES = 0.5f;

// Lays the rows out from the top down: placed for real, or only measured
// into occupied.
class CRowPlacer {
public:
    // A null occupied selects real placing; otherwise the rows are only measured and their extent
    // is gathered in *occupied, which must outlive the placer.
    CRowPlacer(float width, float height, FrameSize* occupied)
        : m_margins{0, 0, width, height}, m_occupied(occupied) {}

    // fixed may be null; the row then gets a zeroed block, whose empty input mask imposes no width
    // or height.
    void Row(FrameId child, const FrameMarginsParams* fixed) {
        FrameMarginsParams params = fixed ? *fixed : FrameMarginsParams{};
        if (m_occupied)
            FrameMarginsPlace(child, CHILD_PLACE, &m_margins, m_occupied, &params);
        else
            FramePlaceInMargins(child, CHILD_PLACE, &m_margins, &params);
    }
    void Gap(float distance) {
        if (m_occupied)
            FrameMarginsAddOccupied(distance, FRAME_MARGIN_TOP, &m_margins, m_occupied);
        else
            FrameMarginsShrink(distance, FRAME_MARGIN_TOP, &m_margins);
    }

private:
    // Shrinks with each row and gap, so a placer serves one pass from top to bottom and the order
    // of calls is the order on screen.
    FrameRect m_margins;
    FrameSize* m_occupied;
};

class CUiNameCreator : public CUiCtl {
public:
    uint32_t GetName(const UiNameCreatorText& text) const {
        ASSERTMSG(text.dest, "dest");
        return CtlEditGetText(Edit(), text.maxChars, text.dest);
    }
    uint32_t GetLength() const { return CtlEditGetTextLength(Edit()); }
    // Returns the verdict of the last Validate instead of checking again. It is current because
    // Validate runs on creation and on each mode or text notification before the parent is told.
    bool IsValid() const { return m_nameIsValid; }
    void Focus() { FrameSetFocus(Edit()); }

protected:
    void OnCreate(const FrameMsgCreate& msg) override {
        // The parameter is the type's value itself, not an address as for the rule line.
        m_creatorType = (uint32_t)msg.data;
        ASSERTMSG(m_creatorType < UI_NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        const FrameId modes =
            FrameCreate(m_frameId, MODES_STYLES, UI_NAME_CREATOR_CHILD_MODES, UiCtlDropListProc, 0, nullptr);
        unsigned count = 0;
        const int32_t home = GcGetHomeRegion();
        // The list offered depends on the home region, and tags ask a different function for it.
        // Both results are read as mode values.
        const unsigned* const offered = m_creatorType == UI_NAME_CREATOR_TAG ? NameGetModeTexts(home, &count)
                                                                             : NameGetModes(home, &count);
        for (unsigned i = 0; i < count; ++i)
            CtlDropListAppendItem(modes, TextEncode(TEXT_MODE_FIRST + offered[i]), offered[i]);
        // A selection must exist before RebuildRules, UpdateHint and Validate below, because all
        // three read the mode through SelectedMode. The item's index is not the mode: the mode is
        // the item's data.
        CtlDropListSelect(modes, 0);
        FrameCreate(m_frameId, KindOf(m_creatorType).editStyles, UI_NAME_CREATOR_CHILD_EDIT, UiCtlEditBoxProc,
                    0, nullptr);
        CtlTextCreate(m_frameId, UI_NAME_CREATOR_CHILD_HINT, 0, nullptr);
        const FrameId caption =
            CtlTextCreate(m_frameId, UI_NAME_CREATOR_CHILD_CAPTION, 0, TextEncode(TEXT_MODE_CAPTION));
        CtlTextMlCreate(m_frameId, 0, UI_NAME_CREATOR_CHILD_STATUS, nullptr);
        // With nothing to choose, list and caption are hidden together but kept, since the hidden
        // list still supplies the mode. Place relies on the pair and tests only the caption.
        if (count <= 1) {
            FrameShow(modes, false);
            FrameShow(caption, false);
        }
        RebuildRules();
        UpdateHint();
        Validate();
    }

    void OnEnable(uint32_t enabled) override {
        // The codes run over the fixed children and the rule lines alike. Rule lines are created
        // on first need, so a code may have no child and is skipped.
        for (uint32_t code = 0; code < UI_NAME_CREATOR_CHILD_RULES_END; ++code) {
            if (const FrameId child = FrameGetChild(m_frameId, code))
                FrameEnable(child, enabled != 0);
        }
    }

    void OnNotify(const FrameMsgNotify& msg) override {
        if (msg.childCode == UI_NAME_CREATOR_CHILD_MODES && msg.notifyId == CTL_DROPLIST_NOTIFY_SELECTED) {
            // The order matters: Validate reports only to lines that are shown, so the new mode's
            // lines must be up first. The parent is told last, so that a validity query from its
            // handler gets the new answer.
            RebuildRules();
            UpdateHint();
            Validate();
            FrameNotifyParent(m_frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, 0);
        } else if (msg.childCode == UI_NAME_CREATOR_CHILD_EDIT && msg.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            // A text change leaves the rule set and the hint as they are, so checking again is
            // enough.
            Validate();
            FrameNotifyParent(m_frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, 0);
        }
    }

    void OnLayout(const FrameMsgLayout& msg) override {
        CRowPlacer placer(msg.clientWidth, msg.clientHeight, nullptr);
        // OnMeasure runs the same Place with a measuring placer, so size and layout cannot drift
        // apart when rows are added.
        Place(placer);
    }

    void OnMeasure(const FrameMsgMeasure& msg) override {
        ASSERT(msg.result);
        FrameSize occupied = {0, 0};
        CRowPlacer placer(msg.width, msg.height, &occupied);
        Place(placer);
        *msg.result = occupied;
    }

private:
    FrameId Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId Edit() const { return Child(UI_NAME_CREATOR_CHILD_EDIT); }

    uint32_t SelectedMode() const {
        const FrameId modes = Child(UI_NAME_CREATOR_CHILD_MODES);
        const int index = CtlDropListGetSelection(modes);
        // No selection becomes NAME_MODES, which the assert below then catches; callers use the
        // result as a table index and must get a real mode.
        const uint32_t mode =
            index < 0 ? NAME_MODES : (uint32_t)CtlDropListGetItemData(modes, (uint32_t)index);
        ASSERTMSG(mode < NAME_MODES, "nameMode < NAME_MODES");
        return mode;
    }

    // Hides the existing rule lines, then shows those the mode's flags call for in RULE_ORDER,
    // creating a line the first time it is needed. Lines are kept when hidden and reused later
    // with the same child code. A reused line still holds its earlier passed state, so Validate
    // has to follow.
    void RebuildRules() {
        for (uint32_t code = UI_NAME_CREATOR_CHILD_RULES; code < UI_NAME_CREATOR_CHILD_RULES_END; ++code) {
            if (const FrameId line = Child(code))
                FrameShow(line, false);
        }
        const uint32_t mode = SelectedMode();
        const uint32_t flags = RuleFlagsOf(m_creatorType, mode);
        for (const RuleCheckFlags& rule : RULE_ORDER) {
            if (!(flags & rule.flags))
                continue;
            // The code comes from the check, not from the position: the repeat check (5) is child
            // 10 even though it is shown before the characters check (child 7).
            const uint32_t code = UI_NAME_CREATOR_CHILD_RULES + rule.check;
            FrameId line = Child(code);
            if (line) {
                // Shown lines are laid out in child order: this one now
                // comes after those shown before it.
                FrameSetOrder(line, FRAME_ORDER_BEFORE, 0);
                FrameShow(line, true);
            } else {
                const UiNameRuleCheckCreate create = {rule.check, m_creatorType};
                line = FrameCreate(m_frameId, 0, code, UiNameRuleCheckProc, (uintptr_t)&create, nullptr);
            }
            // Sent to reused lines too, because both the wording and the length limit can differ
            // between modes.
            FrameSendMessage(line, UI_NAME_RULE_MSG_SET_MODE, FrameMsgValue(mode), nullptr);
        }
        FrameInvalidateLayout(m_frameId);
    }

    void UpdateHint() {
        const FrameId hint = Child(UI_NAME_CREATOR_CHILD_HINT);
        const uint32_t mode = SelectedMode();
        // Tags and the Latin mode have no hint. Leaving here also keeps mode - 1 below from
        // running under the first hint text.
        if (m_creatorType == UI_NAME_CREATOR_TAG || mode == NAME_MODE_LATIN) {
            FrameShow(hint, false);
        } else {
            CtlTextSetCodedText(hint, TextEncode(TEXT_MODE_HINT_FIRST + mode - 1));
            FrameShow(hint, true);
        }
        FrameInvalidateLayout(m_frameId);
    }

    // Reads the edit text, has the creator type's validator check it against the selected mode,
    // and spreads the answer over the edit's character marks, the status line, the shown rule
    // lines and m_nameIsValid. It sends no notification; OnNotify does that.
    void Validate() {
        char16_t name[NAME_CHARS] = {};
        CtlEditGetText(Edit(), NAME_CHARS, name);
        char16_t marked[NAME_CHARS] = {};
        uint32_t failed = 0;
        unsigned vacant = 0;
        // The returned bool is not used: the flags in failed decide everything below. marked
        // receives a copy of the name in which u'#' stands for a character to mark.
        KindOf(m_creatorType).validate(marked, name, NAME_CHARS, SelectedMode(), &failed, &vacant);

        // The field may hold more than was read: the characters the marked
        // copy does not reach were cut and are marked too.
        const uint32_t length = CtlEditGetTextLength(Edit());
        // One byte per character in the field, sized by the field's real length and not by
        // NAME_CHARS. An empty field gives a count of 0 and the loop does not run.
        TArray<uint8_t> marks;
        marks.SetCountExact(length);
        bool ended = false;
        for (uint32_t i = 0; i < length; ++i) {
            // The index test must stay before marked[i], as it stops reads past the array. Once
            // set, ended stays set. With a marked copy of "Ab#" and five characters in the field,
            // the marks become 0, 0, 1, 1, 1.
            ended = ended || i >= NAME_CHARS || !marked[i];
            marks[i] = (ended || marked[i] == u'#') ? 1 : 0;
        }
        CtlEditSetMarks(Edit(), length, marks.Data());

        const FrameId status = Child(UI_NAME_CREATOR_CHILD_STATUS);
        // Too long is tested first so that it wins over the count of vacant characters. A vacant
        // count of 0 without that failure means the name fills its limit exactly.
        if (failed & NAME_RULE_MAX_LENGTH)
            CtlTextMlSetCodedText(status, TextEncode(TEXT_STATUS_TOO_LONG));
        else if (vacant)
            CtlTextMlSetCodedText(status,
                                  TextEncodeParams(TEXT_STATUS_VACANT, TEXT_PARAM_NUMBER1, vacant, 0));
        else
            CtlTextMlSetCodedText(status, TextEncode(TEXT_STATUS_FULL));

        for (const RuleCheckFlags& rule : RULE_ORDER) {
            const FrameId line = Child(UI_NAME_CREATOR_CHILD_RULES + rule.check);
            // A line may not have been created yet, or may be hidden because the mode lacks the
            // rule; both are passed over.
            if (line && FrameIsShown(line)) {
                const uint32_t passed = (failed & rule.flags) ? 0 : 1;
                FrameSendMessage(line, UI_NAME_RULE_MSG_SET_PASSED, FrameMsgValue(passed), nullptr);
            }
        }
        // Any failed flag makes the name invalid, even one that no shown line covers.
        m_nameIsValid = failed == 0;
    }

    // The single description of the rows, used for both layout and measuring. Hidden caption, hint
    // and rule lines are skipped along with their gaps, so they leave no holes.
    void Place(CRowPlacer& placer) const {
        const float line = FrameGetFontHeight(m_frameId);
        const FrameId caption = Child(UI_NAME_CREATOR_CHILD_CAPTION);
        // The mode list is as wide as the field: its items' texts arrive
        // decoded after the first layout.
        FrameMarginsParams fieldWidth = {};
        fieldWidth.inputMask = FrameMarginsParams::INPUT_WIDTH;
        fieldWidth.width = FIELD_WIDTH;
        // The caption's visibility stands for the mode list's as well, since OnCreate hides the
        // two together.
        if (FrameIsShown(caption)) {
            placer.Row(caption, nullptr);
            placer.Row(Child(UI_NAME_CREATOR_CHILD_MODES), &fieldWidth);
            placer.Gap(GAP_AFTER_MODES * line);
        }
        placer.Row(Edit(), &fieldWidth);
        placer.Gap(GAP_AFTER_EDIT * line);
        placer.Row(Child(UI_NAME_CREATOR_CHILD_STATUS), nullptr);
        const FrameId hint = Child(UI_NAME_CREATOR_CHILD_HINT);
        if (FrameIsShown(hint)) {
            placer.Gap(GAP_BEFORE_HINT * line);
            placer.Row(hint, nullptr);
        }
        // The check lines in child order: the order the last rebuild
        // showed them in.
        for (FrameId child = FrameGetRelative(m_frameId, FRAME_RELATION_FIRST_CHILD, 0); child;
             child = FrameGetRelative(m_frameId, FRAME_RELATION_NEXT_CHILD, child)) {
            const uint32_t code = FrameGetChildCode(child);
            // The walk meets the creator's other children too; those were placed above and are
            // filtered out by their code.
            if (code < UI_NAME_CREATOR_CHILD_RULES || code >= UI_NAME_CREATOR_CHILD_RULES_END ||
                !FrameIsShown(child))
                continue;
            placer.Gap(GAP_BETWEEN_RULES * line);
            placer.Row(child, nullptr);
        }
    }

    uint32_t m_creatorType = 0;
    bool m_nameIsValid = false;
};

// For messages whose only result is the reply: a missing reply is a caller's error, and what is
// the text of the assert.
uint32_t* ReplyCell(void* reply, const char* what) {
    ASSERTMSG(reply, what);
    return static_cast<uint32_t*>(reply);
}

} // namespace

uint32_t UiNameRuleCheckTextId(uint32_t creatorType, uint32_t ruleCheck, uint32_t mode, bool passed) {
    // Checked before FailedTextId, which indexes its tables by mode.
    if (mode >= NAME_MODES)
        return TEXT_NONE;
    const uint32_t failed = FailedTextId(creatorType, ruleCheck, mode);
    // TEXT_NONE has no passed twin, so it is returned unchanged; adding 1 would show an unrelated
    // text. Otherwise 1191 becomes 1192 once the rule is passed.
    return failed == TEXT_NONE ? TEXT_NONE : failed + (passed ? 1 : 0);
}

int32_t UiNameRuleCheckNumber(uint32_t creatorType, uint32_t ruleCheck, uint32_t mode) {
    if (mode >= NAME_MODES)
        return -1;
    // Only the two length rules print a number. The limits come from the creator type's own length
    // function, so the same mode can show different numbers for a character and a guild.
    if (ruleCheck != UI_NAME_CHECK_MAX_LENGTH && ruleCheck != UI_NAME_CHECK_MIN_LENGTH)
        return -1;
    unsigned minChars = 0;
    unsigned maxChars = 0;
    KindOf(creatorType).length(mode, &minChars, &maxChars);
    return (int32_t)(ruleCheck == UI_NAME_CHECK_MAX_LENGTH ? maxChars : minChars);
}

int UiNameRuleCheckProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    // The image list is made before the default handling, and it has to exist before the first
    // line is created, because OnCreate hands it to the image child.
    case FRAME_MSG_CLASS_INIT:
        RuleClassInit();
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_CLASS_EXIT:
        RuleClassExit();
        return FrameDefProc(hdr, msg, reply);
    case UI_NAME_RULE_MSG_SET_MODE:
        UiCtlInstance<CUiNameRuleCheck>(hdr)->SetMode((uint32_t)FrameMsgGetValue(msg));
        return 1;
    case UI_NAME_RULE_MSG_SET_PASSED:
        UiCtlInstance<CUiNameRuleCheck>(hdr)->SetPassed(FrameMsgGetValue(msg) != 0);
        return 1;
    default:
        break;
    }
    return UiCtlClassProc<CUiNameRuleCheck>(hdr, msg, reply);
}

int UiNameCreatorProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_FOCUS:
        // Focus gained is passed on to the edit field, so the player can type at once. Both cases
        // then break to the class procedure, which still sees the message.
        if (FrameMsgGetValue(msg))
            UiCtlInstance<CUiNameCreator>(hdr)->Focus();
        break;
    case UI_NAME_CREATOR_MSG_GET_NAME: {
        const UiNameCreatorText* const text = static_cast<const UiNameCreatorText*>(msg);
        ASSERTMSG(text && text->dest, "dest");
        const uint32_t copied = UiCtlInstance<CUiNameCreator>(hdr)->GetName(*text);
        // The count is optional here, unlike the replies of the two messages below, which must be
        // given.
        if (reply)
            *static_cast<uint32_t*>(reply) = copied;
        return 1;
    }
    case UI_NAME_CREATOR_MSG_GET_LENGTH:
        *ReplyCell(reply, "textLen") = UiCtlInstance<CUiNameCreator>(hdr)->GetLength();
        return 1;
    case UI_NAME_CREATOR_MSG_IS_VALID:
        *ReplyCell(reply, "nameIsValid") = UiCtlInstance<CUiNameCreator>(hdr)->IsValid() ? 1 : 0;
        return 1;
    default:
        break;
    }
    return UiCtlClassProc<CUiNameCreator>(hdr, msg, reply);
}
