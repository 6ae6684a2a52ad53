// Web addresses: the product's web pages by URL id, in the selected
// language, and opening addresses in the user's browser.
//
// Each URL id names a row of a built-in table {kind, page text}; the kind
// decides how the address is built (a page of the product site in the
// selected language, an account page, a news article, a support article, a
// wiki page, the password help, or a complete address). Addresses are 8-bit
// (UTF-8) text. Only http and https addresses are ever opened, each handed to
// the system's opener as one argument, never through a shell.
#pragma once

#include <cstdint>

constexpr int LANGUAGE_INVALID = -1;
// Languages with an address abbreviation: 0 en, 1 kr, 2 fr, 3 de, 4 it,
// 5 es, 6 cht, 7 chs, 8 jpn, 9 pl, 10 ru.
constexpr int URL_LANGUAGES = 11;

enum : uint32_t {
    URL_ID_NONE = 0,
    URL_ID_HOME_PAGE = 4,
    URL_ID_WIKI_SEARCH = 20, // the wiki; takes a page name
    URL_IDS = 52,
};

// The buffer size of an address built for opening.
constexpr unsigned URL_CHARS = 256;

// Selects the language of later addresses; anything outside 0..10 selects 0.
void UrlSetLanguage(int language);

// The address of table entry urlId into buffer (chars bytes, cut and
// terminated). pageName is the caller's page for the kinds that take one and
// must be empty for the others.
void UrlBuild(uint32_t urlId, const char pageName[], unsigned chars, char buffer[]);
void UrlBuildDefault(uint32_t urlId, unsigned chars, char buffer[]);

// The address of a wiki search for searchText (non-empty).
void UrlEncodeSearch(const char16_t searchText[], unsigned chars, char buffer[]);

// Percent-encodes src into dst (chars bytes): 0-9, A-Z, a-z and '_' stay,
// a blank becomes '+', every other byte "%XX". Stops before the first unit
// that does not fit whole; always terminated.
void UrlEncodeA(char dst[], const char src[], unsigned chars);
// The largest size UrlEncodeA can need for src: 3 x length + 1.
unsigned UrlGetEncodedBytes(const char src[]);

// Open an address in the user's browser; true when the browser was started.
// Addresses other than http and https are refused.
bool UrlOpenId(uint32_t urlId);
bool UrlOpenA(const char url[]);
bool UrlOpen(const char16_t url[]);
