// The URL label and the web link.
#include "game/ui/controls/uictlurl.h"

#include "game/ui/controls/uictl.h"
#include "game/ui/ui.h"
#include "game/ui/uitip.h"

#include "game/const/constmission.h"
#include "game/const/constskill.h"

#include "engine/controls/ctltext.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"
#include "base/services/url.h"

namespace {

// The text button's click and its text control's "decoded" share
// notification 6; only the decoded one carries a parameter (the text). A
// decoded label must not open a page that nobody clicked.
bool IsClick(const FrameMsgNotify& notify) {
    return notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED && notify.param == 0;
}

// ---------------------------------------------------------------------------
// The URL label.

struct UrlRow {
    // Ties an address id to the text id of the label shown for it.
    uint32_t urlId;
    uint32_t labelText;
};

// The position is the row number that callers pass, so reordering changes what existing labels
// open. Row 0 opens address 26 under text 40153, and several rows share a text. Too many entries
// would not compile, but too few would leave zeroed rows at the end.
const UrlRow s_urlInfo[UI_CTL_URL_ROWS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

// The instance word holds the row number itself rather than a pointer to a row.
uint32_t RowOf(const FrameMsgHdr& hdr) {
    return (uint32_t) reinterpret_cast<uintptr_t>(FrameMsgInstance(hdr));
}

// Every read of the table goes through this check, so a row out of range is caught here.
const UrlRow& CheckedRow(uint32_t row) {
    ASSERTMSG(row < arrsize(s_urlInfo), "url < arrsize(s_urlInfo)");
    return s_urlInfo[row];
}

// ---------------------------------------------------------------------------
// The web link.

constexpr uint32_t WEB_LINK_CHILD_BUTTON = 0;
constexpr uint32_t WEB_LINK_BUTTON_STYLES = 0x300;
constexpr uint32_t WEB_LINK_TEXT = 3;
constexpr uint32_t WEB_LINK_TIP_TEXT = 8;
constexpr uint32_t WEB_LINK_TIP_STYLES = 8192;
constexpr uint32_t WEB_LINK_PLACEMENT = FRAME_MARGIN_CONSUME_X | FRAME_MARGIN_FILL_HEIGHT | FRAME_MARGIN_LEFT;
constexpr float WEB_LINK_TALL_EXTRA = 8;
constexpr uint32_t WEB_LINK_BUTTON_NOTIFY_PASSED = 8;
// The region type of an explorable area in the map's client data.
constexpr uint32_t REGION_TYPE_EXPLORABLE = 2;

// Private messages the address readers use.
constexpr uint32_t WEB_LINK_MSG_GET_URL = 0x7ffffffe;
constexpr uint32_t WEB_LINK_MSG_GET_TIP = 0x7ffffffd;

// A guild name's UTF-8 bytes, terminator included, that the address takes
// whole; longer names are cut at a character.
constexpr uint32_t GUILD_NAME_UTF8_BYTES = 128;
// Percent-encoding turns one byte into at most three. A name of 127 bytes plus terminator takes up
// to 381, which with "Guild:" and the final zero makes 388 of these 392 bytes.
constexpr uint32_t PAGE_NAME_BYTES = 8 + 3 * GUILD_NAME_UTF8_BYTES;
static_assert(PAGE_NAME_BYTES + 64 <= UI_CTL_WEB_LINK_URL_BYTES, "the wiki's address and a page name fit");

// Carries a caller's output buffer through a frame message. The message decides the element type,
// char for the address and char16_t for the tip, and chars counts elements, not bytes.
struct WebLinkBuffer {
    uint32_t chars;
    void* text;
};

// A text button that opens one page. The link type says how to read the two numbers and the guild
// name, and the address is built from them each time it is needed rather than stored. Each setter
// checks its input, calls SetType, stores the new values and ends with Changed, in that order.
class CUiCtlWebLink : public CUiCtl {
public:
    void SetUrl(uint32_t urlId) {
        ASSERTMSG(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
        ASSERTMSG(urlId < URL_IDS, "urlId < URL_IDS");
        // SetType zeroes the values, so it must come before the store.
        SetType(UI_CTL_WEB_LINK_URL);
        m_value = urlId;
        Changed();
    }
    void SetQuest(uint32_t challengeId) {
        ASSERTMSG(challengeId < UI_CTL_WEB_LINK_CHALLENGES, "challengeId < CHALLENGES");
        SetType(UI_CTL_WEB_LINK_QUEST);
        m_value = challengeId;
        Changed();
    }
    // The name is copied with its terminator, hence the + 1. It must not point into this link's
    // own m_guildName, since SetType releases that block before the copy is made.
    void SetGuild(const char16_t guildName[]) {
        ASSERTMSG(guildName, "guildName");
        ASSERTMSG(guildName[0], "guildName[0]");
        SetType(UI_CTL_WEB_LINK_GUILD);
        m_guildName.Assign(guildName, StrLen(guildName) + 1);
        Changed();
    }
    void SetMap(const UiCtlWebLinkMap& map) {
        ASSERTMSG(map.missionId < MISSIONS, "msg.missionId < MISSIONS");
        ASSERTMSG(map.missionMap < UI_CTL_WEB_LINK_MAP_KINDS, "msg.missionMap < MISSION_MAPS");
        SetType(UI_CTL_WEB_LINK_MAP);
        m_value = map.missionId;
        // The kind of map goes in the second number, where MapPageKind reads it to choose the
        // page's prefix.
        m_value2 = map.missionMap;
        Changed();
    }
    void SetSkill(uint32_t skillId) {
        ASSERTMSG(skillId < SKILLS, "skillId < SKILLS");
        SetType(UI_CTL_WEB_LINK_SKILL);
        m_value = skillId;
        Changed();
    }
    void SetProfession(uint32_t professionId) {
        ASSERTMSG(professionId < CHAR_PROFESSIONS, "professionId < CHAR_PROFESSIONS");
        SetType(UI_CTL_WEB_LINK_PROFESSION);
        m_value = professionId;
        Changed();
    }

    // The array ends up with a terminator that its count includes: a text of two characters gives
    // a count of 3, an empty one a count of 1.
    void GetText(TArray<char16_t>* decodedText) const {
        ASSERTMSG(decodedText, "decodedText");
        const FrameId button = Button();
        const uint32_t length = CtlTextBtnGetLength(button);
        if (!length) {
            decodedText->SetCount(1);
            (*decodedText)[0] = 0;
            return;
        }
        decodedText->SetCount(length + 1);
        CtlTextBtnGetText(button, decodedText->Data(), length + 1);
    }
    bool IsAvailable() const { return m_pageIsAvailable; }

    // Writes the address for the current target. A plain address needs just its id, while the
    // other types first compose a page name and send it through the wiki search: quest 12 becomes
    // "Game_link:Quest_12". The type must have been set, as the initial UI_CTL_WEB_LINK_TYPES
    // matches no case and asserts.
    void BuildUrl(char urlText[], uint32_t charCount) const {
        ASSERTMSG(urlText, "urlText");
        ASSERTMSG(charCount, "charCount");
        char page[PAGE_NAME_BYTES];
        switch (m_linkType) {
        case UI_CTL_WEB_LINK_URL:
            UrlBuild(m_value, "", charCount, urlText);
            break;
        case UI_CTL_WEB_LINK_QUEST:
            StrPrintfA(page, sizeof(page), "Game_link:Quest_%u", m_value);
            UrlBuild(URL_ID_WIKI_SEARCH, page, charCount, urlText);
            break;
        case UI_CTL_WEB_LINK_GUILD:
            GuildPage(page, sizeof(page));
            UrlBuild(URL_ID_WIKI_SEARCH, page, charCount, urlText);
            break;
        case UI_CTL_WEB_LINK_MAP:
            StrPrintfA(page, sizeof(page), "Game_link:%s_%u", MapPageKind(), m_value);
            UrlBuild(URL_ID_WIKI_SEARCH, page, charCount, urlText);
            break;
        case UI_CTL_WEB_LINK_SKILL:
            StrPrintfA(page, sizeof(page), "Game_link:Skill_%u", m_value);
            UrlBuild(URL_ID_WIKI_SEARCH, page, charCount, urlText);
            break;
        case UI_CTL_WEB_LINK_PROFESSION:
            StrPrintfA(page, sizeof(page), "Game_link:Skills_for_profession_%u", m_value);
            UrlBuild(URL_ID_WIKI_SEARCH, page, charCount, urlText);
            break;
        default:
            ASSERT_SWITCH_DEFAULT(m_linkType);
        }
        ASSERTMSG(urlText[0], "urlText[0]");
    }

    // The tip shows the address without its scheme, and a wiki address only
    // up to its host: a page name would make the tip long and unreadable.
    void BuildTipAddress(char16_t address[], uint32_t chars) const {
        char url[UI_CTL_WEB_LINK_URL_BYTES];
        BuildUrl(url, sizeof(url));
        char* rest = url;
        // Every address the game builds is https, so both schemes drop:
        // otherwise a wiki address would be cut to its scheme alone.
        if (!StrCmpIA(rest, "http://", 7))
            rest += 7;
        else if (!StrCmpIA(rest, "https://", 8))
            rest += 8;
        // The scheme has to be gone by now. Its own slashes would otherwise be found first;
        // without it "host/page" is cut to "host".
        if (UiIsWikiUrl(rest)) {
            if (char* const slash = StrChrA(rest, '/'))
                *slash = 0;
        }
        StrFromUtf8(address, rest, chars);
    }

    // Whatever is not the address request is answered as a tip request, so the procedure must
    // route just these two messages here. The buffer's text must have the matching character type.
    int OnPrivate(uint32_t msgId, const void* msg) const {
        const WebLinkBuffer& buffer = *static_cast<const WebLinkBuffer*>(msg);
        if (msgId == WEB_LINK_MSG_GET_URL)
            BuildUrl(static_cast<char*>(buffer.text), buffer.chars);
        else
            BuildTipAddress(static_cast<char16_t*>(buffer.text), buffer.chars);
        return 1;
    }

protected:
    void OnCreate(const FrameMsgCreate& msg) override {
        (void)msg;
        // The button comes first, because UpdateTip attaches the tip to it. The link then points
        // at the home page until a setter message arrives.
        CtlTextBtnCreate(m_frameId, WEB_LINK_CHILD_BUTTON, WEB_LINK_BUTTON_STYLES, TextEncode(WEB_LINK_TEXT));
        SetType(UI_CTL_WEB_LINK_URL);
        m_value = URL_ID_HOME_PAGE;
        UpdateTip();
        FrameSubscribe(m_frameId, FRAME_MSG_FONT_SET_CHANGED);
    }
    // Addresses depend on the language.
    void OnFontSetChanged(const FrameMsgFontSetChanged& msg) override {
        (void)msg;
        // The tip is stored as finished text and must be made again. The address needs no such
        // step, since a click builds it afresh.
        UpdateTip();
    }
    void OnNotify(const FrameMsgNotify& msg) override {
        if (msg.childCode != WEB_LINK_CHILD_BUTTON)
            return;
        if (IsClick(msg)) {
            ASSERTMSG(m_pageIsAvailable, "m_pageIsAvailable");
            // Built at the moment of the click, so it follows the latest setter and language.
            char url[UI_CTL_WEB_LINK_URL_BYTES];
            BuildUrl(url, sizeof(url));
            UiOpenUrl(url);
        } else if (msg.notifyId == WEB_LINK_BUTTON_NOTIFY_PASSED) {
            // Reported to the parent under the link's own notification id, with the button's
            // parameter kept, so the parent need not know about the inner button.
            FrameNotifyParent(m_frameId, UI_CTL_WEB_LINK_NOTIFY_CHILD, msg.param, 0);
        }
    }
    void OnLayout(const FrameMsgLayout& msg) override {
        FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
        FrameMarginsParams params = {};
        FramePlaceInMargins(Button(), WEB_LINK_PLACEMENT, &margins, &params);
    }
    // Reports the button's natural size and does not look at the width and height offered. The
    // tall style adds 8 to the height alone: 60 x 20 becomes 60 x 28.
    void OnMeasure(const FrameMsgMeasure& msg) override {
        FrameSize size;
        FrameMeasureUnbounded(&size, Button());
        if (FrameTestStyles(m_frameId, UI_CTL_WEB_LINK_STYLE_TALL))
            size.height += WEB_LINK_TALL_EXTRA;
        *msg.result = size;
    }

private:
    // Looked up by child code on each use, so no frame id is kept in the object.
    FrameId Button() const { return FrameGetChild(m_frameId, WEB_LINK_CHILD_BUTTON); }

    // Empties the old target before a setter fills in the new one. Without it a map's second
    // number or a guild's name would linger under another type.
    void SetType(uint32_t linkType) {
        // The name's block goes too: a guild link changed to another kind
        // keeps nothing of the name.
        m_guildName.SetAllocCount(0, 0);
        m_value = 0;
        m_value2 = 0;
        m_linkType = linkType;
    }

    void Changed() {
        if (!m_pageIsAvailable) {
            m_pageIsAvailable = true;
            FrameNotifyParent(m_frameId, UI_CTL_WEB_LINK_NOTIFY_AVAILABLE, 1, 0);
        }
        // Comes after the setter has stored its values, since the tip is built from them.
        UpdateTip();
    }

    // The address goes into the coded tip text as a literal parameter. The length passed on is in
    // bytes and includes the terminator: ten coded characters make 22 bytes.
    void UpdateTip() {
        char16_t address[UI_CTL_WEB_LINK_URL_BYTES];
        BuildTipAddress(address, UI_CTL_WEB_LINK_URL_BYTES);
        const char16_t* const coded = TextEncodeParams(WEB_LINK_TIP_TEXT, TEXT_PARAM_LITERAL1, address, 0);
        FrameSetTip(Button(), WEB_LINK_TIP_STYLES, UiTipTextProc, coded,
                    (StrLen(coded) + 1) * (uint32_t)sizeof(char16_t));
    }

    // The wiki names a guild's page with underscores for blanks; the name
    // goes out as UTF-8, percent-encoded, never cut inside a character or
    // an escape.
    void GuildPage(char page[], uint32_t bytes) const {
        // The steps must keep their order. Blanks are replaced while the name is still UTF-16,
        // then it becomes UTF-8, and encoding comes last, so "Two Words" reaches the encoder as
        // "Two_Words". The first two buffers hold 128 units and 128 bytes, terminator included,
        // which is where a long name is shortened.
        char16_t name[GUILD_NAME_UTF8_BYTES];
        StrCopy(name, m_guildName.Data(), GUILD_NAME_UTF8_BYTES);
        for (char16_t* at = name; *at; ++at) {
            if (*at == u' ')
                *at = u'_';
        }
        char utf8[GUILD_NAME_UTF8_BYTES];
        StrToUtf8(utf8, name, sizeof(utf8));
        // Room for all 128 bytes as three-character escapes, plus the terminator, 385 in all. An
        // accented letter of two UTF-8 bytes takes six characters here.
        char encoded[3 * GUILD_NAME_UTF8_BYTES + 1];
        UrlEncodeA(encoded, utf8, sizeof(encoded));
        StrPrintfA(page, bytes, "Guild:%s", encoded);
    }

    // The sender's outpost kind decides before the map's data is looked at. Any other kind follows
    // the region type: 2 gives "Explorable", the rest "Mission". Mission 5 as an outpost thus
    // leads to "Game_link:Outpost_5".
    const char* MapPageKind() const {
        if (m_value2 == UI_CTL_WEB_LINK_MAP_OUTPOST)
            return "Outpost";
        const ConstMissionClientData* const data = ConstMissionGetClientData(m_value);
        return data->regionType == REGION_TYPE_EXPLORABLE ? "Explorable" : "Mission";
    }

    bool m_pageIsAvailable = true;
    // Starts as the count of types, which is no valid type, so an address built before OnCreate
    // asserts instead of opening a wrong page.
    uint32_t m_linkType = UI_CTL_WEB_LINK_TYPES;
    TArray<char16_t> m_guildName;
    // Read by link type: an address id, a challenge, a mission, a skill or a profession. It stays
    // 0 for a guild, whose target is the name.
    uint32_t m_value = 0;
    // Used by map links alone, for the kind of map.
    uint32_t m_value2 = 0;
};

} // namespace

uint32_t UiCtlUrlGetUrlId(uint32_t row) {
    return CheckedRow(row).urlId;
}

uint32_t UiCtlUrlGetLabelText(uint32_t row) {
    return CheckedRow(row).labelText;
}

// Adds just a row number to the engine's text button. The label is settled when the base class is
// asked for, and the address is looked up at the click.
int UiCtlUrlProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        const FrameMsgGetBaseClass& base = *static_cast<const FrameMsgGetBaseClass*>(msg);
        // The row is checked here, before the frame has an instance word to keep it in.
        const UrlRow& row = CheckedRow((uint32_t)base.data);
        *base.baseProc = CtlTextBtnProc;
        *base.baseData = reinterpret_cast<uintptr_t>(TextEncode(row.labelText));
        return 0;
    }
    case FRAME_MSG_CREATE:
        // Keeps the row from the create parameter for later clicks; the message then goes on to
        // the base.
        FrameMsgInstance(hdr) = reinterpret_cast<void*>(static_cast<const FrameMsgCreate*>(msg)->data);
        break;
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
        // The row is read at the click, so a row set meanwhile decides which page opens.
        if (IsClick(notify))
            UiOpenUrlById(CheckedRow(RowOf(hdr)).urlId);
        break;
    }
    case UI_CTL_URL_MSG_SET_ROW: {
        const uint32_t row = (uint32_t)FrameMsgGetValue(msg);
        // The row is checked and the label changed before the new row is stored, so label and
        // target move together.
        CtlTextBtnSetCodedText(hdr.frameId, TextEncode(CheckedRow(row).labelText));
        FrameMsgInstance(hdr) = reinterpret_cast<void*>((uintptr_t)row);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}

// Unpacks each message into a method call and answers 1. Numbers travel as the message's value,
// while a guild name is the message pointer itself and a map a pointer to its struct.
int UiCtlWebLinkProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case UI_CTL_WEB_LINK_MSG_SET_URL:
        UiCtlInstance<CUiCtlWebLink>(hdr)->SetUrl((uint32_t)FrameMsgGetValue(msg));
        return 1;
    case UI_CTL_WEB_LINK_MSG_SET_QUEST:
        UiCtlInstance<CUiCtlWebLink>(hdr)->SetQuest((uint32_t)FrameMsgGetValue(msg));
        return 1;
    case UI_CTL_WEB_LINK_MSG_SET_GUILD:
        UiCtlInstance<CUiCtlWebLink>(hdr)->SetGuild(static_cast<const char16_t*>(msg));
        return 1;
    case UI_CTL_WEB_LINK_MSG_SET_MAP:
        ASSERTMSG(msg, "msg");
        UiCtlInstance<CUiCtlWebLink>(hdr)->SetMap(*static_cast<const UiCtlWebLinkMap*>(msg));
        return 1;
    case UI_CTL_WEB_LINK_MSG_SET_SKILL:
        UiCtlInstance<CUiCtlWebLink>(hdr)->SetSkill((uint32_t)FrameMsgGetValue(msg));
        return 1;
    case UI_CTL_WEB_LINK_MSG_SET_PROFESSION:
        UiCtlInstance<CUiCtlWebLink>(hdr)->SetProfession((uint32_t)FrameMsgGetValue(msg));
        return 1;
    case UI_CTL_WEB_LINK_MSG_GET_TEXT:
        // The reply is the caller's array, which GetText resizes to fit.
        UiCtlInstance<CUiCtlWebLink>(hdr)->GetText(static_cast<TArray<char16_t>*>(reply));
        return 1;
    case UI_CTL_WEB_LINK_MSG_IS_AVAILABLE:
        ASSERTMSG(reply, "pageIsAvailable");
        *static_cast<uint32_t*>(reply) = UiCtlInstance<CUiCtlWebLink>(hdr)->IsAvailable();
        return 1;
    case UI_CTL_WEB_LINK_MSG_SET_TEXT:
        // Changes the label alone and goes straight to the button; target and tip stay as they
        // are.
        CtlTextBtnSetCodedText(FrameGetChild(hdr.frameId, WEB_LINK_CHILD_BUTTON),
                               static_cast<const char16_t*>(msg));
        return 1;
    case WEB_LINK_MSG_GET_URL:
    case WEB_LINK_MSG_GET_TIP:
        return UiCtlInstance<CUiCtlWebLink>(hdr)->OnPrivate(hdr.msgId, msg);
    default:
        break;
    }
    return UiCtlClassProc<CUiCtlWebLink>(hdr, msg, reply);
}

void UiCtlWebLinkGetUrl(FrameId link, char url[], uint32_t bytes) {
    // The descriptor lives on this function's stack, so the link must write the text during the
    // send. Both reader functions rely on that.
    WebLinkBuffer buffer = {bytes, url};
    FrameSendMessage(link, WEB_LINK_MSG_GET_URL, &buffer, nullptr);
}

void UiCtlWebLinkGetTipAddress(FrameId link, char16_t address[], uint32_t chars) {
    // The size is counted in char16_t units here, unlike the bytes of the address reader.
    WebLinkBuffer buffer = {chars, address};
    FrameSendMessage(link, WEB_LINK_MSG_GET_TIP, &buffer, nullptr);
}
