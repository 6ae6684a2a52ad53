// The purchase panel of the character selection: the product the account's
// features and access choose, what each offer word shows, and the panel
// over the fake authentication server, made by a host frame as the
// character selection makes it.

#include "game/ui/controls/tests/uictlskintest.h"

#include "game/ui/controls/uictlpurchase.h"

#include "game/const/conststore.h"

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcauthmsg.h"

#include "tests/support/testauthserver.h"

#include "base/rtl/core/str.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace uictltest;

namespace {

// Each mask has one bit set: 0x20000 is bit 17 and 0x200000000 is bit 33. The second does not fit
// 32 bits, so an access mask has to stay a uint64_t wherever it passes.
constexpr uint64_t ACCESS_17 = 0x20000;
constexpr uint64_t ACCESS_33 = 0x200000000ull;

// The counts CountOf answers from. They live outside the tests because CountOf is handed over as a
// plain function and can capture nothing.
std::map<uint32_t, uint32_t> s_counts;
// A feature without an entry counts as 0. The lookup uses find, so asking about a feature does not
// add it to the map.
uint32_t CountOf(uint32_t featureId) {
    const auto found = s_counts.find(featureId);
    return found == s_counts.end() ? 0 : found->second;
}

// The rules are tried in order, so a later product can only appear once the account owns whatever
// the earlier rules sell. Most cases with features 0x7 therefore add to the one before: 17 at
// first, 61 with access 17 and two of feature 91, 62 with two of feature 90 as well.
TEST(UiPurchase, TheFirstMatchingRuleChoosesTheProduct) {
    struct Case {
        const char* what;
        uint64_t features;
        uint64_t access;
        std::map<uint32_t, uint32_t> counts;
        uint32_t storeIndex;
    };
    // What excludes every row that a campaign owner could match.
    const std::map<uint32_t, uint32_t> owned = {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {28, 1},
                                                {29, 1}, {30, 1}, {31, 1}, {32, 1}};
    // 0x3f80 is access bits 7 to 13, and 0x5 is feature bits 0 and 2. The last row owns enough to
    // exclude every rule, which is answered by UI_PURCHASE_STORE_NONE and not by a store index.
    const Case cases[] = {
        {"nothing owned", 0, 0, {}, 31},
        {"all chapters, access 7-13 owned, chapter 3 missing", 0x1, 0x3f80, {}, 14},
        {"first and third chapters", 0x5, 0, {}, 7},
        {"every chapter", 0x7, 0, {}, 17},
        {"two slots bought: the 87 rows skipped", 0x7, ACCESS_17, {{91, 2}}, 61},
        {"slots of both kinds", 0x7, ACCESS_17, {{91, 2}, {90, 2}}, 62},
        {"a campaign without access 33", 0x7, ACCESS_17, {{91, 2}, {90, 2}, {93, 1}, {1, 5}}, 56},
        {"only the any-chapter feature", 0, ACCESS_17 | 0x3f80 | ACCESS_33, {{27, 1}, {91, 2}}, 14},
        {"chapter 2 bought twice over",
         0x7,
         ACCESS_17 | ACCESS_33,
         {{91, 2}, {90, 2}, {93, 1}, {1, 5}, {15, 1}},
         51},
        {"everything", 0x7, ACCESS_17 | ACCESS_33, owned, UI_PURCHASE_STORE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before the call below, which reads the counts through CountOf. Assigning the
        // whole map also drops the previous case's counts.
        s_counts = c.counts;
        EXPECT_EQ(UiPurchaseChooseStoreIndex(c.features, c.access, CountOf), c.storeIndex);
    }
}

// Where several bits of the offer word are set, one of them wins: 0x24 holds 0x4 and 0x20 and
// looks like 0x4, while 0x4020 holds 0x20 and 0x4000 and looks like 0x20. A word with no listed
// bit, such as 0x3, falls back to the look of the product.
TEST(UiPurchase, TheOfferWordChoosesPictureArrangementAndSize) {
    struct Case {
        const char* what;
        uint32_t storeIndex;
        uint32_t offer;
        uint64_t access;
        // The product after the offer word was applied. It differs from storeIndex only for the
        // bits that move the panel to another product, as 0x800 does from 31 to 87.
        uint32_t newIndex;
        uint32_t picture;
        uint32_t artSide;
        float texX;
        uint32_t arrangement;
        float width;
        float height;
    };
    // The two rows with 0x180 differ only in access 17: with it bit 0x80 decides, without it bit
    // 0x100 does. The row with 0x100 alone shows that access 17 by itself does not change that
    // bit's picture.
    const Case cases[] = {
        {"by the product", 61, 0, 0, 61, 350610, 256, 48, UI_PURCHASE_ARRANGE_C, 160, 256},
        {"no product", 100, 0, 0, 100, 344384, 256, 20, UI_PURCHASE_ARRANGE_C, 216, 256},
        {"a campaign", 49, 0, 0, 49, 344380, 256, 48, UI_PURCHASE_ARRANGE_B, 160, 256},
        {"the first campaign", 31, 0, 0, 31, 344372, 256, 48, UI_PURCHASE_ARRANGE_A, 160, 256},
        {"0x4 first", 31, 0x24, 0, 31, 347724, 512, 249, UI_PURCHASE_ARRANGE_D, 263, 392},
        {"0x100 without access 17", 31, 0x180, 0, 31, 353692, 256, 6, UI_PURCHASE_ARRANGE_E, 244, 256},
        {"0x80 with access 17", 31, 0x180, ACCESS_17, 31, 368342, 256, 6, UI_PURCHASE_ARRANGE_C, 244, 256},
        {"0x100 alone with access 17", 31, 0x100, ACCESS_17, 31, 353692, 256, 6, UI_PURCHASE_ARRANGE_E, 244,
         256},
        {"0x800 moves to 87", 31, 0x800, 0, 87, 369091, 256, 6, UI_PURCHASE_ARRANGE_C, 244, 256},
        {"0x1000 moves to 68", 31, 0x1000, 0, 68, 354845, 256, 6, UI_PURCHASE_ARRANGE_C, 244, 256},
        {"0x2000 moves to 61", 17, 0x2000, 0, 61, 350610, 256, 48, UI_PURCHASE_ARRANGE_C, 160, 256},
        {"0x20 before 0x4000", 31, 0x4020, 0, 31, 357496, 256, 6, UI_PURCHASE_ARRANGE_C, 244, 256},
        {"0x4000 picture, 0x20000 place", 31, 0x24000, 0, 31, 369579, 256, 6, UI_PURCHASE_ARRANGE_C, 244,
         256},
        {"0x8000 picture, product place", 31, 0x8000, 0, 31, 369577, 256, 6, UI_PURCHASE_ARRANGE_A, 160, 256},
        {"unlisted bits", 31, 0x3, 0, 31, 344372, 256, 48, UI_PURCHASE_ARRANGE_A, 160, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UiPurchaseLook look = UiPurchaseGetLook(c.storeIndex, c.offer, c.access);
        EXPECT_EQ(look.storeIndex, c.newIndex);
        EXPECT_EQ(look.pictureFileId, c.picture);
        EXPECT_EQ(look.artSide, c.artSide);
        EXPECT_EQ(look.texX, c.texX);
        // The wide picture is the right part of its sheet; the others are
        // centred on theirs.
        EXPECT_EQ(look.texWidth, c.artSide == 512 ? 263 : 256 - 2 * c.texX);
        EXPECT_EQ(look.texHeight, c.artSide == 512 ? 392 : 256);
        EXPECT_EQ(look.arrangement, c.arrangement);
        // The panel's width is checked apart from the picture's because they can differ. texX 48
        // gives 256 - 2 * 48 = 160, equal to the panel, but the 0x8000 row has texX 6, so a part
        // 244 wide goes with a panel of the product's 160.
        EXPECT_EQ(look.width, c.width);
        EXPECT_EQ(look.height, c.height);
    }
}

// The character selection's part: it asks for the offer once logged in
// from home regions 0-3, makes the panel as its child 9 when the answer
// comes and tells it the offer word; it counts the panel's clicks.
struct Host {
    uint32_t clicks = 0;
    uint32_t answers = 0;
};
// HostProc is a free function, so its counts are kept here. SetUp clears them, which lets each
// test compare with absolute numbers.
Host s_host;

int HostProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // Subscribed before the request goes out, so the frame is already listening when the
        // answer is posted.
        FrameSubscribe(hdr.frameId, FRAME_MSG_ASYNC_RESULT);
        // From any other home region nothing is requested, no answer comes, and the host never
        // gets its child 9.
        const int32_t home = GcGetHomeRegion();
        if (home >= 0 && home <= 3)
            GcAccountRequestRestriction();
        break;
    }
    case FRAME_MSG_ASYNC_RESULT: {
        const FrameMsgAsyncResult& result = *static_cast<const FrameMsgAsyncResult*>(msg);
        // Results of other requests can come by the same message, so the id is checked first. The
        // size check has to precede the cast below, which reads a whole GcRestrictionResult.
        if (result.id != GC_NET_EVENT_RESTRICTION || result.bytes < sizeof(GcRestrictionResult))
            break;
        const GcRestrictionResult& answer = *static_cast<const GcRestrictionResult*>(result.data);
        ++s_host.answers;
        // Code 9 ties three places together: the panel is made with it, the notify branch below
        // filters by it, and the tests fetch the panel with FrameGetChild(host, 9).
        const FrameId panel = FrameCreate(hdr.frameId, 0, 9, UiCharPurchaseProc, 0, u"Purchase");
        FrameSetRect(panel, {20, 20}, {300, 420});
        // Sent even when the word is 0, because a panel that has not been told any offer draws
        // nothing.
        FrameSendMessage(panel, UI_PURCHASE_MSG_SET_OFFER, FrameMsgValue(answer.offer), nullptr);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        if (notify.childCode == 9 && notify.notifyId == UI_PURCHASE_NOTIFY_CLICKED)
            ++s_host.clicks;
        break;
    }
    default:
        break;
    }
    // The host only watches: the messages handled above go on to the default handling too.
    return FrameDefProc(hdr, msg, reply);
}

class UiPurchasePanelTest : public UiCtlSkinTest {
protected:
    void SetUp() override {
        UiCtlSkinTest::SetUp();
        s_host = {};
        m_server.emplace();
    }
    void TearDown() override {
        // The server goes before the base fixture is torn down, the reverse of the order in SetUp.
        m_server.reset();
        UiCtlSkinTest::TearDown();
    }

    // Logs in to an account of these masks and counts; the server answers
    // the offer request with offer.
    void LogIn(uint64_t features, uint64_t access, std::vector<GcAuthFeature> counts, uint32_t offer) {
        TestAuthAccount account;
        account.name = u"ayla@example.com";
        account.password = u"correct horse";
        account.features = features;
        account.access = access;
        account.featureList = std::move(counts);
        CharacterInfo character = {};
        StrCopy(character.characterName, u"Ayla Dawn", GC_NAME_CHARS);
        account.characters = {character};
        account.currentCharacter = u"Ayla Dawn";
        m_server->AddAccount(account);
        // offer is captured by value because the handler runs after LogIn has returned, when Host
        // pumps the server. It is installed before the login, so no request can pass it by.
        m_server->onRequest = [this, offer](const void* record) {
            const GcAuthMsgPlain& plain = *static_cast<const GcAuthMsgPlain*>(record);
            if (plain.id == GC_AUTH_CMSG_RESTRICTION) {
                ++m_offerRequests;
                // The answer repeats the request's transId, which is what pairs the two.
                m_server->Push(GcAuthMsgResult{GC_AUTH_SMSG_RESULT, plain.transId, 0, offer});
            }
        };
        GcPortalLogin(account.name.c_str(), account.password.c_str(), nullptr);
        m_server->Pump();
        // A failed ASSERT in a helper leaves only the helper. The calling test runs on and then
        // fails at its own checks.
        ASSERT_TRUE(GcIsLoggedIn());
    }

    // The host frame, and the offer's answer handed to it as the
    // interactive context posts it.
    FrameId Host() {
        const FrameId host = Make(HostProc, 0, {0, 0}, {1024, 768}, 3);
        // Making the host has already sent the request. This pump lets the server answer it, which
        // leaves the notice that the loop below turns into a posted result.
        m_server->Pump();
        for (const TestGcNotice& notice : m_server->NoticesOf(GC_NET_EVENT_RESTRICTION)) {
            // The notice's value stands as the offer when the notice brings fewer than 8 bytes of
            // data; otherwise the data replaces the whole result.
            GcRestrictionResult result = {notice.value, 0};
            if (notice.data.size() >= 8)
                memcpy(&result, notice.data.data(), sizeof(result));
            frametest::Posted(GC_NET_EVENT_RESTRICTION, 0, &result, sizeof(result));
        }
        frametest::Step(16);
        return host;
    }

    static std::u16string CodedOf(FrameId text) {
        // Zeroed first, so a text frame that writes nothing reads as an empty string. The returned
        // string ends at the first zero character.
        char16_t buffer[256] = {};
        CtlTextBuffer request = {256, buffer};
        FrameSendMessage(text, CTL_TEXT_MSG_GET_CODED_TEXT, &request, nullptr);
        return buffer;
    }
    static FrameSize Measured(FrameId panel) {
        FrameSize size = {};
        FrameMeasureUnbounded(&size, panel);
        return size;
    }

    // Optional so that the server can be made in SetUp, ended before the base fixture, and
    // replaced between two logins of one test.
    std::optional<CTestAuthServer> m_server;
    uint32_t m_offerRequests = 0;
};

TEST_F(UiPurchasePanelTest, TheLoginsMasksAndTheServersOfferReachThePanel) {
    // Feature 90 is listed with a count of 0 and must weigh the same as an absent one: the product
    // is 61, where a count of 2 would give 62.
    LogIn(0x7, ACCESS_17, {{91, 2}, {90, 0}}, 0);
    const FrameId host = Host();
    EXPECT_EQ(m_offerRequests, 1u);
    ASSERT_EQ(s_host.answers, 1u);
    const FrameId panel = FrameGetChild(host, 9);
    ASSERT_TRUE(panel);
    // Store index 61: its texts, picture, arrangement C and size.
    EXPECT_EQ(CodedOf(FrameGetChild(panel, UI_PURCHASE_CHILD_HEADLINE)), TextEncode(87712));
    EXPECT_EQ(CodedOf(FrameGetChild(panel, UI_PURCHASE_CHILD_SECOND)), TextEncode(82396));
    EXPECT_EQ(Drawn(panel), "350610@1");
    const FrameSize size = Measured(panel);
    EXPECT_EQ(size.width, 160);
    EXPECT_EQ(size.height, 256);

    // A second offer word: bit 0x800 shows its texts at once and, from the
    // next drawing on, product 87.
    FrameSendMessage(panel, UI_PURCHASE_MSG_SET_OFFER, FrameMsgValue(0x800), nullptr);
    EXPECT_EQ(CodedOf(FrameGetChild(panel, UI_PURCHASE_CHILD_HEADLINE)), TextEncode(94065));
    EXPECT_EQ(CodedOf(FrameGetChild(panel, UI_PURCHASE_CHILD_SECOND)), TextEncode(88094));
    EXPECT_EQ(Drawn(panel), "369091@1");
    // Measured after the drawing above, since the move to product 87 takes effect with a drawing.
    // The width goes from 160 to 244.
    EXPECT_EQ(Measured(panel).width, 244);
    // Back to no listed bit: the texts stay, the product stays 87.
    FrameSendMessage(panel, UI_PURCHASE_MSG_SET_OFFER, FrameMsgValue(0), nullptr);
    EXPECT_EQ(CodedOf(FrameGetChild(panel, UI_PURCHASE_CHILD_HEADLINE)), TextEncode(94065));
    // The offer word is 0 again, so this picture can only come from the product the panel now
    // holds.
    EXPECT_EQ(Drawn(panel), "369091@1");
}

TEST_F(UiPurchasePanelTest, ALeftPressOrTheButtonTellsTheParentOnce) {
    LogIn(0, 0, {}, 0);
    const FrameId panel = FrameGetChild(Host(), 9);
    ASSERT_TRUE(panel);
    frametest::Step(16);
    // The panel's lower left corner, clear of its texts and button.
    FramePoint corner = {};
    FrameMapPoint(&corner, panel, {2, 250}, 0);
    const std::string at = std::to_string((int)corner.x) + " " + std::to_string((int)corner.y);
    // Mouse buttons 2 and 1 go first and must leave the count at 0, so the single click counted
    // afterwards belongs to button 0.
    Run("press 2 " + at + "; release 2 " + at + "; press 1 " + at + "; release 1 " + at);
    EXPECT_EQ(s_host.clicks, 0u);
    Run("press 0 " + at + "; release 0 " + at);
    EXPECT_EQ(s_host.clicks, 1u);
    CtlBtnClick(FrameGetChild(panel, UI_PURCHASE_CHILD_BUTTON));
    EXPECT_EQ(s_host.clicks, 2u);
}

TEST_F(UiPurchasePanelTest, StoreEntriesNameTheirProduct) {
    // These masks are those of the rule case that chooses store index 14, whose name the headline
    // has to carry.
    LogIn(0x1, 0x3f80, {}, 0);
    const FrameId panel = FrameGetChild(Host(), 9);
    ASSERT_TRUE(panel);
    EXPECT_EQ(CodedOf(FrameGetChild(panel, UI_PURCHASE_CHILD_HEADLINE)),
              TextEncodeParams(81805, TEXT_PARAM_CODED1, TextEncode(ConstStoreGet(14)->nameText), 0));
    EXPECT_EQ(CodedOf(FrameGetChild(panel, UI_PURCHASE_CHILD_SECOND)), u"");
    EXPECT_EQ(Drawn(panel), "344376@1");
}

TEST_F(UiPurchasePanelTest, NoOfferYetDrawsAndArrangesNothing) {
    LogIn(0, 0, {}, 0);
    // Made directly and not through Host, so no UI_PURCHASE_MSG_SET_OFFER reaches it. The headline
    // still has a text from its creation.
    const FrameId panel = Make(UiCharPurchaseProc, 0, {20, 20}, {300, 420}, 9);
    EXPECT_EQ(Drawn(panel), "");
    EXPECT_EQ(CodedOf(FrameGetChild(panel, UI_PURCHASE_CHILD_HEADLINE)), TextEncode(82398));
}

// The panel in its five arrangements, one account or offer each.
TEST_F(UiPurchasePanelTest, PicturesOfTheFiveArrangements) {
    struct Case {
        const char* name;
        uint64_t features;
        uint64_t access;
        std::vector<GcAuthFeature> counts;
        uint32_t offer;
    };
    // Arrangement A comes from an account that owns nothing, B from one with a campaign left to
    // buy. The other three use the empty account and let one offer bit choose: 0x20 gives C, 0x4
    // gives D, and 0x100 without access 17 gives E.
    const Case cases[] = {
        {"purchase_a", 0, 0, {}, 0},
        {"purchase_b", 0x7, ACCESS_17 | ACCESS_33, {{91, 2}, {90, 2}, {93, 1}, {1, 5}}, 0},
        {"purchase_c", 0, 0, {}, 0x20},
        {"purchase_d", 0, 0, {}, 0x4},
        {"purchase_e", 0, 0, {}, 0x100},
    };
    UseEnglishStrings();
    PixelScreen();
    // Parks the mouse outside the 300 by 430 capture, so nothing in the picture is lit.
    Run("mouse 1000 1000; step");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogIn(c.features, c.access, c.counts, c.offer);
        const FrameId host = Host();
        const FrameId panel = FrameGetChild(host, 9);
        ASSERT_TRUE(panel);
        FrameSize size = {};
        FrameMeasureUnbounded(&size, panel);
        // HostProc gave the panel a fixed 300 by 420. Here it takes its measured size, and even
        // the largest, 263 by 392 placed at 20, 20, ends at 283 by 412 inside the capture.
        FrameSetRect(panel, {20, 20}, size);
        SettleTexts();
        EXPECT_TRUE(TestGoldenMatch(__FILE__, c.name, Capture(300, 430), {40, 8}));
        // The host goes while its server still exists. The new server then starts without the
        // account of the previous case.
        FrameDestroy(host);
        m_server.reset();
        m_server.emplace();
    }
}

} // namespace
