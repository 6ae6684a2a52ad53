// The purchase panel of the character selection.
#include "game/ui/controls/uictlpurchase.h"

#include "game/ui/controls/uictlint.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/uiinst.h"

#include "game/const/conststore.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"

#include "net/gamelib/gcapi.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

namespace {

// ---------------------------------------------------------------------------
// Which product: the first rule the account matches.

struct Exclusion {
    // Counted through the featureCount callback, unlike the features tested by mask in
    // PurchaseRule.
    uint32_t featureId;
    // The lowest count that rules the product out: {91, 2} still lets an account with one of
    // feature 91 through and refuses it at two.
    uint32_t minCount;
};

// One row of the product choice. The conditions that are set must all hold; a mask, feature or
// exclusion count of 0 means that condition is not tested.
struct PurchaseRule {
    uint32_t storeIndex;
    // One common bit is enough.
    uint64_t featuresAny;
    uint64_t accessAny;
    // Holds as long as at least one bit of the mask is absent. With ACCESS_7_TO_13 in
    // accessMissing, an account with bits 7 to 12 but not 13 still matches.
    uint64_t featuresMissing;
    uint64_t accessMissing;
    uint32_t requiredFeature;
    // Points at one of the constant arrays below, or is null with a count of 0.
    const Exclusion* exclusions;
    uint32_t exclusionCount;
};

// The first four lists are named after the feature they count, EXCLUDE_49 to EXCLUDE_53 after the
// store index whose rules use them.
constexpr Exclusion EXCLUDE_91[] = {{91, 2}};
constexpr Exclusion EXCLUDE_90[] = {{90, 2}};
constexpr Exclusion EXCLUDE_93[] = {{93, 1}};
constexpr Exclusion EXCLUDE_1[] = {{1, 5}};
// One entry that reaches its count is enough to refuse the rule, so any one of these four features
// rules out product 49.
constexpr Exclusion EXCLUDE_49[] = {{28, 1}, {15, 1}, {17, 1}, {18, 1}};
constexpr Exclusion EXCLUDE_50[] = {{29, 1}, {15, 1}};
constexpr Exclusion EXCLUDE_51[] = {{30, 1}, {17, 1}};
constexpr Exclusion EXCLUDE_52[] = {{31, 1}, {18, 1}};
constexpr Exclusion EXCLUDE_53[] = {{32, 1}};

// Fills two fields of a rule at once, the pointer and the count. It needs a real array; with a
// pointer the division would give a wrong count.
#define EXCLUDING(list) list, (uint32_t)(sizeof(list) / sizeof(list[0]))

// Bits 7 to 13 set: 0x80 is bit 7 and 0x2000 is bit 13.
constexpr uint64_t ACCESS_7_TO_13 = 0x3f80;
constexpr uint64_t ACCESS_17 = 0x20000;
// Bit 33 does not fit in 32 bits, so the access word must stay 64 bits wide all the way to
// Matches.
constexpr uint64_t ACCESS_33 = 0x200000000ull;
// A feature id for featureCount, not a mask bit.
constexpr uint32_t FEATURE_ANY_CHAPTER = 27;

// The order is the priority, since the first match wins. Take features 0x7, access with bits 7 to
// 13 and 17, and no feature 91: rows 31, 14 and 7 fail because their bits are present, the rows
// for 17 fail on access bit 17, and the first row for 87 matches. Rows 14 and 7 have no second
// condition, so an account without 0x4 or 0x2 gets no further than them.
const PurchaseRule PURCHASE_RULES[] = {
    {31, 0, 0, 0x1, ACCESS_7_TO_13, 0, nullptr, 0},
    {14, 0, 0, 0x4, 0, 0, nullptr, 0},
    {7, 0, 0, 0x2, 0, 0, nullptr, 0},
    {17, 0x1, 0, 0, ACCESS_17, 0, nullptr, 0},
    {17, 0x2, 0, 0, ACCESS_17, 0, nullptr, 0},
    {17, 0x4, 0, 0, ACCESS_17, 0, nullptr, 0},
    {87, 0x1, 0, 0, 0, 0, EXCLUDING(EXCLUDE_91)},
    {87, 0x2, 0, 0, 0, 0, EXCLUDING(EXCLUDE_91)},
    {87, 0x4, 0, 0, 0, 0, EXCLUDING(EXCLUDE_91)},
    {61, 0x1, 0, 0, 0, 0, EXCLUDING(EXCLUDE_90)},
    {61, 0x2, 0, 0, 0, 0, EXCLUDING(EXCLUDE_90)},
    {61, 0x4, 0, 0, 0, 0, EXCLUDING(EXCLUDE_90)},
    {58, 0x1, 0, 0, 0, 0, EXCLUDING(EXCLUDE_91)},
    {58, 0x2, 0, 0, 0, 0, EXCLUDING(EXCLUDE_91)},
    {58, 0x4, 0, 0, 0, 0, EXCLUDING(EXCLUDE_91)},
    {62, 0x1, 0, 0, 0, 0, EXCLUDING(EXCLUDE_93)},
    {62, 0x2, 0, 0, 0, 0, EXCLUDING(EXCLUDE_93)},
    {62, 0x4, 0, 0, 0, 0, EXCLUDING(EXCLUDE_93)},
    {19, 0x1, 0, 0, 0, 0, EXCLUDING(EXCLUDE_1)},
    {19, 0x2, 0, 0, 0, 0, EXCLUDING(EXCLUDE_1)},
    {19, 0x4, 0, 0, 0, 0, EXCLUDING(EXCLUDE_1)},
    {56, 0x1, 0, 0, ACCESS_33, 0, nullptr, 0},
    {56, 0x2, 0, 0, ACCESS_33, 0, nullptr, 0},
    {56, 0x4, 0, 0, ACCESS_33, 0, nullptr, 0},
    {49, 0x1, 0, 0, 0, 0, EXCLUDING(EXCLUDE_49)},
    {49, 0x2, 0, 0, 0, 0, EXCLUDING(EXCLUDE_49)},
    {49, 0x4, 0, 0, 0, 0, EXCLUDING(EXCLUDE_49)},
    {50, 0x1, 0, 0, 0, 0, EXCLUDING(EXCLUDE_50)},
    {50, 0, 0, 0, 0, FEATURE_ANY_CHAPTER, EXCLUDING(EXCLUDE_50)},
    {51, 0x2, 0, 0, 0, 0, EXCLUDING(EXCLUDE_51)},
    {51, 0, 0, 0, 0, FEATURE_ANY_CHAPTER, EXCLUDING(EXCLUDE_51)},
    {52, 0x4, 0, 0, 0, 0, EXCLUDING(EXCLUDE_52)},
    {52, 0, 0, 0, 0, FEATURE_ANY_CHAPTER, EXCLUDING(EXCLUDE_52)},
    {53, 0, ACCESS_17, 0, 0, 0, EXCLUDING(EXCLUDE_53)},
    {53, 0, 0, 0, 0, FEATURE_ANY_CHAPTER, EXCLUDING(EXCLUDE_53)},
};

#undef EXCLUDING

// Tests the masks first and calls featureCount only for rules that pass them. The callback must
// not be null.
bool Matches(const PurchaseRule& rule, uint64_t features, uint64_t access,
             uint32_t (*featureCount)(uint32_t)) {
    if (rule.featuresAny && !(features & rule.featuresAny))
        return false;
    if (rule.accessAny && !(access & rule.accessAny))
        return false;
    // The zero test is needed here: with an empty mask both sides would be 0, the comparison would
    // hold and the rule would be refused for everyone.
    if (rule.featuresMissing && (features & rule.featuresMissing) == rule.featuresMissing)
        return false;
    if (rule.accessMissing && (access & rule.accessMissing) == rule.accessMissing)
        return false;
    if (rule.requiredFeature && !featureCount(rule.requiredFeature))
        return false;
    for (uint32_t i = 0; i < rule.exclusionCount; ++i) {
        if (featureCount(rule.exclusions[i].featureId) >= rule.exclusions[i].minCount)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// How each product shows.

constexpr uint32_t TEXT_NONE = 0;
// Unlike TEXT_NONE this is a text id that goes through TextEncode. The offer rows use it where
// they have no second line, because SetOffer encodes both texts without testing for TEXT_NONE.
constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_STORE_NAME = 81805; // the store entry's name as {s1}
constexpr uint32_t TEXT_NO_PRODUCT = 33141;
constexpr uint32_t TEXT_BUTTON = 60;

constexpr uint32_t STORE_ART_SIDE = 256;

// How one store index, or a run of them, is shown. first and last both belong to the range, so
// {49, 53} covers five indices.
struct StoreLook {
    uint32_t first;
    uint32_t last;
    uint32_t headline; // TEXT_STORE_NAME: the store entry's name
    uint32_t second;   // TEXT_NONE: no second line
    uint32_t picture;
    // Cut from the left and from the right of the picture, and so also the source of the panel's
    // width: 48 leaves 256 - 96 = 160, 6 leaves 244.
    uint32_t inset;
    uint32_t arrangement;
};

constexpr uint32_t STORE_LOOK_STYLED = 87; // the headline and second line swap their styles

// Each index in PURCHASE_RULES has a row here; a new rule without one would show as
// STORE_LOOK_NONE. Index 68 is not chosen by a rule and comes only from an offer row. The ranges
// do not overlap, so the order of the rows does not matter.
const StoreLook STORE_LOOKS[] = {
    {7, 7, TEXT_STORE_NAME, TEXT_NONE, 344374, 48, UI_PURCHASE_ARRANGE_A},
    {14, 14, TEXT_STORE_NAME, TEXT_NONE, 344376, 48, UI_PURCHASE_ARRANGE_A},
    {17, 17, 82399, TEXT_NONE, 344378, 48, UI_PURCHASE_ARRANGE_A},
    {19, 19, 82394, 82397, 344382, 48, UI_PURCHASE_ARRANGE_A},
    {31, 31, 82398, TEXT_NONE, 344372, 48, UI_PURCHASE_ARRANGE_A},
    {49, 53, 82393, 82396, 344380, 48, UI_PURCHASE_ARRANGE_B},
    {56, 56, 82392, 82395, 344370, 48, UI_PURCHASE_ARRANGE_A},
    {58, 58, 87710, 82396, 350614, 48, UI_PURCHASE_ARRANGE_C},
    {61, 61, 87712, 82396, 350610, 48, UI_PURCHASE_ARRANGE_C},
    {62, 62, 87711, 82396, 350612, 48, UI_PURCHASE_ARRANGE_C},
    {68, 68, TEXT_NO_PRODUCT, TEXT_NONE, 354845, 6, UI_PURCHASE_ARRANGE_C},
    {87, 87, 82397, 94065, 369091, 6, UI_PURCHASE_ARRANGE_C},
};
// Kept outside the table as the answer for every index the table does not cover,
// UI_PURCHASE_STORE_NONE among them.
const StoreLook STORE_LOOK_NONE = {
    UI_PURCHASE_STORE_NONE, UI_PURCHASE_STORE_NONE, TEXT_NO_PRODUCT, TEXT_NONE, 344384, 20,
    UI_PURCHASE_ARRANGE_C};

// Returns a reference to constant data in all cases, so callers need no test and may keep it.
const StoreLook& StoreLookOf(uint32_t storeIndex) {
    for (const StoreLook& look : STORE_LOOKS) {
        if (storeIndex >= look.first && storeIndex <= look.last)
            return look;
    }
    return STORE_LOOK_NONE;
}

// The offer word's bits, in the order that decides.
enum OfferKind : uint32_t {
    OFFER_OWN,     // its own picture, arrangement and size
    OFFER_STORE,   // moves the store index, which decides the rest
    OFFER_PICTURE, // its own picture; arrangement and size by the store index
};
// One row for one bit of the offer word. The word can hold several bits, and then the position in
// OFFER_ROWS decides, not the value of the bit.
struct OfferRow {
    uint32_t bit;
    // When set, the row is passed over for accounts with access bit 17.
    bool onlyWithoutAccess17;
    uint32_t headline;
    uint32_t second;
    OfferKind kind;
    uint32_t value; // picture, or the store index
    // Read only for OFFER_OWN rows; the other kinds hold 0 here and take the store look's
    // arrangement.
    uint32_t arrangement;
};

constexpr uint32_t OFFER_WIDE_BIT = 0x4;
constexpr uint32_t OFFER_WIDE_PICTURE = 347724;
constexpr uint32_t OFFER_WIDE_ART_SIDE = 512;
constexpr float OFFER_WIDE_WIDTH = 263;
constexpr float OFFER_WIDE_HEIGHT = 392;
constexpr float OFFER_PICTURE_INSET = 6;

// Bit 0x100 stands here twice, so that its rank depends on access. For the offer 0x180, an account
// without access bit 17 gets the first 0x100 row, picture 353692; with bit 17 that row is passed
// over and the 0x80 row wins with picture 368342. The second 0x100 row serves accounts with bit 17
// when no row before it applies.
const OfferRow OFFER_ROWS[] = {
    {OFFER_WIDE_BIT, false, 78771, 78769, OFFER_OWN, OFFER_WIDE_PICTURE, UI_PURCHASE_ARRANGE_D},
    {0x20, false, 90032, TEXT_EMPTY, OFFER_OWN, 357496, UI_PURCHASE_ARRANGE_C},
    {0x8, false, 88095, TEXT_EMPTY, OFFER_OWN, 350610, UI_PURCHASE_ARRANGE_C},
    {0x40, false, 92292, TEXT_EMPTY, OFFER_OWN, 361131, UI_PURCHASE_ARRANGE_C},
    {0x40000, false, 97696, TEXT_EMPTY, OFFER_OWN, 373559, UI_PURCHASE_ARRANGE_C},
    {0x100, true, 92305, TEXT_EMPTY, OFFER_OWN, 353692, UI_PURCHASE_ARRANGE_E},
    {0x80, false, 92301, TEXT_EMPTY, OFFER_OWN, 368342, UI_PURCHASE_ARRANGE_C},
    {0x80000, false, 97847, TEXT_EMPTY, OFFER_OWN, 375814, UI_PURCHASE_ARRANGE_C},
    {0x100, false, 92305, TEXT_EMPTY, OFFER_OWN, 353692, UI_PURCHASE_ARRANGE_E},
    {0x200, false, 93070, TEXT_EMPTY, OFFER_OWN, 365006, UI_PURCHASE_ARRANGE_C},
    {0x800, false, 94065, 88094, OFFER_STORE, 87, 0},
    {0x1000, false, TEXT_EMPTY, 88094, OFFER_STORE, 68, 0},
    {0x2000, false, 88093, 88094, OFFER_STORE, 61, 0},
    {0x4000, false, 94707, 94706, OFFER_PICTURE, 369579, 0},
    {0x8000, false, 94707, 94706, OFFER_PICTURE, 369577, 0},
    {0x10000, false, 94707, 94706, OFFER_PICTURE, 369573, 0},
    {0x20000, false, 96311, TEXT_EMPTY, OFFER_OWN, 371690, UI_PURCHASE_ARRANGE_C},
};

// The first row whose bit the word holds; with ownOnly, only rows that
// decide the arrangement and size themselves. Null when none.
const OfferRow* FindOffer(uint32_t offer, uint64_t access, bool ownOnly) {
    for (const OfferRow& row : OFFER_ROWS) {
        if (!(offer & row.bit) || (row.onlyWithoutAccess17 && (access & ACCESS_17)))
            continue;
        // Goes on searching instead of giving up, so an own row further down can still be found
        // behind a store or picture row.
        if (ownOnly && row.kind != OFFER_OWN)
            continue;
        return &row;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The panel.

struct PurchaseInstance {
    FrameId frameId;
    // Chosen from the account in Create; BuildContent replaces it when the offer names a product.
    uint32_t storeIndex;
    // UI_PURCHASE_OFFER_UNSET until the first UI_PURCHASE_MSG_SET_OFFER. Until then the panel
    // draws no picture, places no children and leaves its measure to FrameDefProc.
    uint32_t offer;
};

constexpr uint32_t TEXT_STYLES = 0x4300;
constexpr uint32_t HEADLINE_STYLE = 9;
constexpr uint32_t SECOND_STYLE = 7;
constexpr uint32_t TEXT_ALIGN = 8;
constexpr uint32_t TEXT_COLOR = 0xFFFFFFFFu;
constexpr uint32_t BUTTON_STYLES = 0x220100;
// A layer number; BuildContent shifts 1 by it to get the bit in invalidLayers.
constexpr uint32_t PICTURE_LAYER = 1;
constexpr uint32_t PICTURE_BLEND = 7;
constexpr uint32_t PICTURE_FLAGS = 18;

constexpr float EDGE = 15;
// Each child placed with these flags takes its height off the margins, so the next one lands above
// it. With TEXT_PLACE_TOP the next one lands below.
constexpr uint32_t BUTTON_PLACE = FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_CENTER | FRAME_MARGIN_BOTTOM;
constexpr uint32_t TEXT_PLACE_TOP = FRAME_MARGIN_CONSUME_Y | FRAME_MARGIN_TOP | FRAME_MARGIN_CENTER;
constexpr uint32_t TEXT_PLACE_BOTTOM = BUTTON_PLACE;

void SetUpText(FrameId text, uint32_t style) {
    FrameSetTextStyle(text, style);
    CtlSendMsg75Value(text, TEXT_ALIGN);
    CtlTextSetColor(text, &TEXT_COLOR);
}

// Returns null for TEXT_NONE, which creates the text control without a text. The store entry is
// fetched only for TEXT_STORE_NAME, which the looks of 7 and 14 use, so UI_PURCHASE_STORE_NONE is
// not looked up.
const char16_t* CreationText(uint32_t textId, uint32_t storeIndex) {
    if (textId == TEXT_NONE)
        return nullptr;
    if (textId == TEXT_STORE_NAME)
        return TextEncodeParams(TEXT_STORE_NAME, TEXT_PARAM_CODED1,
                                TextEncode(ConstStoreGet(storeIndex)->nameText), 0);
    return TextEncode(textId);
}

void Create(const FrameMsgHdr& hdr) {
    void*& word = FrameMsgInstance(hdr);
    ASSERTMSG(!word, "!*hdr.param");
    PurchaseInstance* const panel = static_cast<PurchaseInstance*>(MEM_ALLOC(sizeof(PurchaseInstance)));
    *panel = {hdr.frameId, UI_PURCHASE_STORE_NONE, UI_PURCHASE_OFFER_UNSET};
    word = panel;
    // The texts below depend on this index, so it is settled before the children are created.
    panel->storeIndex =
        UiPurchaseChooseStoreIndex(GcGetAccountFeatures(0), GcGetAccountAccess(0), GcGetAccountFeatureCount);
    const StoreLook& look = StoreLookOf(panel->storeIndex);
    const FrameId headline = CtlTextCreate(hdr.frameId, UI_PURCHASE_CHILD_HEADLINE, TEXT_STYLES,
                                           CreationText(look.headline, panel->storeIndex));
    SetUpText(headline, HEADLINE_STYLE);
    const FrameId second = CtlTextCreate(hdr.frameId, UI_PURCHASE_CHILD_SECOND, TEXT_STYLES,
                                         CreationText(look.second, panel->storeIndex));
    if (panel->storeIndex == STORE_LOOK_STYLED) {
        FrameSetTextStyle(second, HEADLINE_STYLE);
        // Replaces the style SetUpText gave the headline above; the other settings made there
        // stay.
        FrameSetTextStyle(headline, SECOND_STYLE);
    } else {
        SetUpText(second, SECOND_STYLE);
    }
    const FrameId button =
        FrameCreate(hdr.frameId, BUTTON_STYLES, UI_PURCHASE_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
    FrameAddClass(button, UiCtlBtnProc, UI_CTL_BTN_FLAG_WIDTH_100);
    CtlBtnSetCodedText(button, TextEncode(TEXT_BUTTON));
}

void Destroy(const FrameMsgHdr& hdr) {
    PurchaseInstance* const panel = Ptr<PurchaseInstance>(hdr);
    // The slot is emptied before the memory goes, so it does not hold a dangling pointer when
    // FrameDefProc runs for the same message.
    FrameMsgInstance(hdr) = nullptr;
    MemFree(panel);
}

// Stores the offer and puts the texts of the deciding row into the two text children. If no row
// applies, the texts stay as they are, yet the panel still counts as having an offer and now shows
// its picture and layout.
void SetOffer(const FrameMsgHdr& hdr, uint32_t offer) {
    PurchaseInstance* const panel = Ptr<PurchaseInstance>(hdr);
    panel->offer = offer;
    if (const OfferRow* const row = FindOffer(offer, GcGetAccountAccess(0), false)) {
        CtlTextSetCodedText(FrameGetChild(hdr.frameId, UI_PURCHASE_CHILD_HEADLINE),
                            TextEncode(row->headline));
        CtlTextSetCodedText(FrameGetChild(hdr.frameId, UI_PURCHASE_CHILD_SECOND), TextEncode(row->second));
    }
    FrameInvalidateContent(hdr.frameId);
    FrameInvalidateLayout(hdr.frameId);
}

void BuildContent(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build) {
    PurchaseInstance* const panel = Ptr<PurchaseInstance>(hdr);
    if (!(build.invalidLayers & (1u << PICTURE_LAYER)) || panel->offer == UI_PURCHASE_OFFER_UNSET)
        return;
    const UiPurchaseLook look = UiPurchaseGetLook(panel->storeIndex, panel->offer, GcGetAccountAccess(0));
    // A product the offer names stays the panel's from now on.
    panel->storeIndex = look.storeIndex;
    // The part of the square art to draw, from 0 in y. An inset of 48 gives x 48 to 208 over a
    // height of 256; the wide offer gives x 249 to 512 over 392.
    const FrameRect texRect = {look.texX, 0, look.texX + look.texWidth, look.texHeight};
    IUiArtPart(hdr.frameId, build.outer, look.pictureFileId, {look.artSide, look.artSide}, texRect,
               PICTURE_BLEND, PICTURE_FLAGS, PICTURE_LAYER, nullptr);
}

// Places the children from the bottom up: first the button, then the texts in the space left. Each
// step shrinks the same margins, so the order of the calls is the layout.
void Arrange(const FrameMsgHdr& hdr, const FrameMsgLayout& layout) {
    const PurchaseInstance* const panel = Ptr<PurchaseInstance>(hdr);
    if (panel->offer == UI_PURCHASE_OFFER_UNSET)
        return;
    FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
    const float halfLine = FrameGetFontHeight(hdr.frameId) / 2;
    FrameMarginsShrink(EDGE, FRAME_MARGIN_BOTTOM, &margins);
    FrameMarginsShrink(EDGE, FRAME_MARGIN_TOP, &margins);
    // The offer is resolved again here, so the layout does not depend on BuildContent having run
    // first.
    const uint32_t arrangement =
        UiPurchaseGetLook(panel->storeIndex, panel->offer, GcGetAccountAccess(0)).arrangement;
    uint32_t textPlace = TEXT_PLACE_BOTTOM;
    // The text placed first ends up nearest the edge it is placed from. From the bottom, placing
    // the second line first puts the headline above it. From the top, arrangement A puts the
    // second line above the headline, and B and D set this flag to get the headline on top.
    bool headlineFirst = false;
    switch (arrangement) {
    case UI_PURCHASE_ARRANGE_A:
        textPlace = TEXT_PLACE_TOP;
        break;
    case UI_PURCHASE_ARRANGE_B:
        textPlace = TEXT_PLACE_TOP;
        headlineFirst = true;
        break;
    case UI_PURCHASE_ARRANGE_C:
        FrameMarginsShrink(EDGE, FRAME_MARGIN_LEFT, &margins);
        break;
    case UI_PURCHASE_ARRANGE_D:
        FrameMarginsShrink(20, FRAME_MARGIN_LEFT, &margins);
        FrameMarginsShrink(EDGE, FRAME_MARGIN_RIGHT, &margins);
        // Comes on top of the EDGE taken above, so the button stands 15 + 110 = 125 from the
        // bottom.
        FrameMarginsShrink(110, FRAME_MARGIN_BOTTOM, &margins);
        textPlace = TEXT_PLACE_TOP;
        headlineFirst = true;
        break;
    case UI_PURCHASE_ARRANGE_E:
        FrameMarginsShrink(EDGE, FRAME_MARGIN_LEFT, &margins);
        FrameMarginsShrink(EDGE, FRAME_MARGIN_BOTTOM, &margins);
        break;
    default:
        ASSERT_SWITCH_DEFAULT(arrangement);
    }
    FramePlaceInMargins(FrameGetChild(hdr.frameId, UI_PURCHASE_CHILD_BUTTON), BUTTON_PLACE, &margins,
                        nullptr);
    // Leaves a gap of half a text line between the button and a text placed from the bottom.
    FrameMarginsShrink(halfLine, FRAME_MARGIN_BOTTOM, &margins);
    const FrameId headline = FrameGetChild(hdr.frameId, UI_PURCHASE_CHILD_HEADLINE);
    const FrameId second = FrameGetChild(hdr.frameId, UI_PURCHASE_CHILD_SECOND);
    FramePlaceInMargins(headlineFirst ? headline : second, textPlace, &margins, nullptr);
    FramePlaceInMargins(headlineFirst ? second : headline, textPlace, &margins, nullptr);
}

void Measure(const FrameMsgHdr& hdr, const FrameMsgMeasure& measure) {
    const PurchaseInstance* const panel = Ptr<PurchaseInstance>(hdr);
    // The measure already made by FrameDefProc stands in these cases.
    if (panel->offer == UI_PURCHASE_OFFER_UNSET || !measure.result)
        return;
    const UiPurchaseLook look = UiPurchaseGetLook(panel->storeIndex, panel->offer, GcGetAccountAccess(0));
    *measure.result = {look.width, look.height};
}

} // namespace

// Works only from its arguments, so the same account data always gives the same answer. Returns
// UI_PURCHASE_STORE_NONE when no rule matches.
uint32_t UiPurchaseChooseStoreIndex(uint64_t features, uint64_t access, uint32_t (*featureCount)(uint32_t)) {
    for (const PurchaseRule& rule : PURCHASE_RULES) {
        if (Matches(rule, features, access, featureCount))
            return rule.storeIndex;
    }
    return UI_PURCHASE_STORE_NONE;
}

// Settles picture, texture part, arrangement and size for a store index and an offer. It asks
// FindOffer twice, and the two rows can differ. For the offer 0x24000 the first row is 0x4000,
// which gives picture 369579, while the first own row is 0x20000, which gives arrangement C and a
// size of 244 by 256. For 0x20800 the index moves to 87 and gives the picture, but arrangement and
// size still come from row 0x20000.
UiPurchaseLook UiPurchaseGetLook(uint32_t storeIndex, uint32_t offer, uint64_t access) {
    UiPurchaseLook look = {};
    look.storeIndex = storeIndex;
    uint32_t picture = 0;
    if (const OfferRow* const row = FindOffer(offer, access, false)) {
        if (row->kind == OFFER_STORE)
            look.storeIndex = row->value;
        else
            picture = row->value;
    }
    // Must come after the offer had its chance to move the index, or the look would be that of the
    // old product.
    const StoreLook& store = StoreLookOf(look.storeIndex);
    const OfferRow* const own = FindOffer(offer, access, true);
    if (picture == OFFER_WIDE_PICTURE) {
        look.artSide = OFFER_WIDE_ART_SIDE;
        // 512 - 263 = 249: the part lies against the right edge of the art.
        look.texX = (float)(OFFER_WIDE_ART_SIDE - (uint32_t)OFFER_WIDE_WIDTH);
        look.texWidth = OFFER_WIDE_WIDTH;
        look.texHeight = OFFER_WIDE_HEIGHT;
    } else if (picture) {
        look.artSide = STORE_ART_SIDE;
        look.texX = OFFER_PICTURE_INSET;
        // 256 - 2 * 6 = 244, the same width an own row gives the panel below.
        look.texWidth = STORE_ART_SIDE - 2 * OFFER_PICTURE_INSET;
        look.texHeight = STORE_ART_SIDE;
    } else {
        // Reached without an offer row and for OFFER_STORE rows, which leave picture at 0.
        picture = store.picture;
        look.artSide = STORE_ART_SIDE;
        look.texX = (float)store.inset;
        look.texWidth = (float)(STORE_ART_SIDE - 2 * store.inset);
        look.texHeight = STORE_ART_SIDE;
    }
    look.pictureFileId = picture;
    if (own) {
        look.arrangement = own->arrangement;
        look.width = own->bit == OFFER_WIDE_BIT ? OFFER_WIDE_WIDTH : STORE_ART_SIDE - 2 * OFFER_PICTURE_INSET;
        look.height = own->bit == OFFER_WIDE_BIT ? OFFER_WIDE_HEIGHT : (float)STORE_ART_SIDE;
    } else {
        look.arrangement = store.arrangement;
        // The width of the texture part in the store's own picture, so that picture is not
        // stretched: 160 for an inset of 48, 216 for STORE_LOOK_NONE.
        look.width = (float)(STORE_ART_SIDE - 2 * store.inset);
        look.height = STORE_ART_SIDE;
    }
    return look;
}

int UiCharPurchaseProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        break;
    case FRAME_MSG_BUILD_CONTENT:
        BuildContent(hdr, *static_cast<const FrameMsgBuildContent*>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        // A press of button 0 on the panel itself sends the parent the same notice as the button
        // child, so the whole panel acts as one button.
        if (static_cast<const FrameMsgMouse*>(msg)->button == 0)
            FrameNotifyParent(hdr.frameId, UI_PURCHASE_NOTIFY_CLICKED, 0, 0);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        if (notify.childCode == UI_PURCHASE_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(hdr.frameId, UI_PURCHASE_NOTIFY_CLICKED, 0, 0);
        break;
    }
    case FRAME_MSG_LAYOUT:
        Arrange(hdr, *static_cast<const FrameMsgLayout*>(msg));
        break;
    case FRAME_MSG_MEASURE: {
        // The default runs first so that Measure can overwrite its result. Leaving the switch with
        // break would run it a second time, over the panel's own size.
        const int result = FrameDefProc(hdr, msg, reply);
        Measure(hdr, *static_cast<const FrameMsgMeasure*>(msg));
        return result;
    }
    case UI_PURCHASE_MSG_SET_OFFER:
        SetOffer(hdr, (uint32_t)FrameMsgGetValue(msg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}
