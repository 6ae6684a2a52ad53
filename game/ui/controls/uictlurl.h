// Links to web pages: the URL label, which shows the label of one of the
// game's built-in pages and opens it when clicked, and the web link, which
// opens the built-in page or the wiki page of a quest, a guild, a map, a
// skill or a profession's skills and shows the page's address in its tip.
//
// Both only ask for the page to be opened (UiOpenUrl, UiOpenUrlById): the
// interface root asks the player and opens nothing but http and https
// addresses.
#pragma once

#include "engine/frame/frtree.h"

#include "base/rtl/core/array.h"

#include <cstdint>

// The URL label: a text button; the create parameter is a row of the
// label table, below UI_CTL_URL_ROWS. A click opens the row's page.
constexpr uint32_t UI_CTL_URL_ROWS = 26;
constexpr uint32_t UI_CTL_URL_MSG_SET_ROW = 81; // value: the new row
int UiCtlUrlProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The built-in URL id and label text id of a row.
uint32_t UiCtlUrlGetUrlId(uint32_t row);
uint32_t UiCtlUrlGetLabelText(uint32_t row);

// The web link. It starts as a link to the game's home page; control
// messages 70 to 75 make it a link of another kind.
enum : uint32_t {
    UI_CTL_WEB_LINK_URL = 0,
    UI_CTL_WEB_LINK_QUEST = 1,
    UI_CTL_WEB_LINK_GUILD = 2,
    UI_CTL_WEB_LINK_MAP = 3,
    UI_CTL_WEB_LINK_SKILL = 4,
    UI_CTL_WEB_LINK_PROFESSION = 5,
    UI_CTL_WEB_LINK_TYPES = 6, // none
};
enum : uint32_t {
    UI_CTL_WEB_LINK_MSG_SET_URL = 70,        // value: URL id 1-51
    UI_CTL_WEB_LINK_MSG_SET_QUEST = 71,      // value: challenge id
    UI_CTL_WEB_LINK_MSG_SET_GUILD = 72,      // guild name (UTF-16, not empty)
    UI_CTL_WEB_LINK_MSG_SET_MAP = 73,        // UiCtlWebLinkMap
    UI_CTL_WEB_LINK_MSG_SET_SKILL = 74,      // value: skill id
    UI_CTL_WEB_LINK_MSG_SET_PROFESSION = 75, // value: profession id
    UI_CTL_WEB_LINK_MSG_GET_TEXT = 76,       // reply: TArray<char16_t>, the link's text
    UI_CTL_WEB_LINK_MSG_IS_AVAILABLE = 77,   // reply: uint32_t
    UI_CTL_WEB_LINK_MSG_SET_TEXT = 78,       // coded text
};
// Notifications to the parent: the page became available (param 1), and the
// text button's notification 8 passed on with its parameter.
enum : uint32_t {
    UI_CTL_WEB_LINK_NOTIFY_AVAILABLE = 6,
    UI_CTL_WEB_LINK_NOTIFY_CHILD = 7,
};
// With this frame style the link measures 8 units taller.
constexpr uint32_t UI_CTL_WEB_LINK_STYLE_TALL = 0x1000;
constexpr uint32_t UI_CTL_WEB_LINK_CHALLENGES = 1440;
enum : uint32_t {
    UI_CTL_WEB_LINK_MAP_OUTPOST = 0,
    UI_CTL_WEB_LINK_MAP_GAME = 1,
    UI_CTL_WEB_LINK_MAP_KINDS = 2,
};
struct UiCtlWebLinkMap {
    uint32_t missionId;
    uint32_t missionMap; // UI_CTL_WEB_LINK_MAP_*
};
// Room for the address of any link, a guild's whole name included: a name
// of up to 127 UTF-8 bytes percent-encodes to three times that.
constexpr uint32_t UI_CTL_WEB_LINK_URL_BYTES = 512;
int UiCtlWebLinkProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The address the link opens, into url (UI_CTL_WEB_LINK_URL_BYTES).
void UiCtlWebLinkGetUrl(FrameId link, char url[], uint32_t bytes);
// The address as the tip shows it: without its scheme, and a wiki address
// only up to its host.
void UiCtlWebLinkGetTipAddress(FrameId link, char16_t address[], uint32_t chars);
