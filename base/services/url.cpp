/*
 * Turns a URL id into an address by way of a constant table, encodes search texts, and hands
 * addresses to the system's opener. UrlBuild is the centre: it looks up the row, and the row's
 * kind picks the format and decides whether the caller's page name is used. The language is one
 * static value, set by UrlSetLanguage before an address that contains it is built. Wide text is
 * converted to UTF-8 before it is encoded or opened.
 */
#include "base/services/url.h"

#include "base/os/core/err.h"
#include "base/os/spawn.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/str.h"

namespace {

enum : uint32_t {
    URL_KIND_SITE_PAGE = 0,     // product site page in the language, or its home page
    URL_KIND_ACCOUNT = 1,       // account site page
    URL_KIND_NEWS = 2,          // news article by id
    URL_KIND_ADDRESS = 3,       // the page text is the whole address
    URL_KIND_SUPPORT = 4,       // support-site article
    URL_KIND_WIKI = 5,          // wiki page, the caller's or the entry's
    URL_KIND_PASSWORD_HELP = 6, // password help for the language
    URL_KIND_NEWS_PAGE = 7,     // news article by id, with the caller's suffix
};

struct UrlData {
    uint32_t type;
    const char* page;
};

// The position of a row is its URL id, so a row inserted in the middle would shift every id after
// it, including the named ones 4 and 20. Row 0 keeps the place of URL_ID_NONE, which UrlBuild
// refuses.
const UrlData s_urls[] = {
    /*  0 */ {URL_KIND_ADDRESS, ""},
    /*  1 */ {URL_KIND_SUPPORT, "3d-init-failure"},
    /*  2 */ {URL_KIND_SUPPORT, "unsupported-hardware"},
    /*  3 */ {URL_KIND_WIKI, "List_of_fansites"},
    /*  4 */ {URL_KIND_SITE_PAGE, ""},
    /*  5 */ {URL_KIND_WIKI, "Category:Guides"},
    /*  6 */ {URL_KIND_SUPPORT, "graphics-driver-failure"},
    /*  7 */ {URL_KIND_SUPPORT, "hardware-failure"},
    /*  8 */ {URL_KIND_SUPPORT, "networknews"},
    /*  9 */ {URL_KIND_SUPPORT, "new-player-faq"},
    /* 10 */ {URL_KIND_ADDRESS, "https://account.quillbex.net/security/code-help"},
    /* 11 */ {URL_KIND_ACCOUNT, "password-reset"},
    /* 12 */ {URL_KIND_ADDRESS, "https://account.quillbex.net/"},
    /* 13 */ {URL_KIND_SUPPORT, "blocked-region"},
    /* 14 */ {URL_KIND_SUPPORT, "gold-buying"},
    /* 15 */ {URL_KIND_ADDRESS, "https://support.kestrune.com/hc/requests/new"},
    /* 16 */ {URL_KIND_SUPPORT, "open-proxy"},
    /* 17 */ {URL_KIND_ADDRESS, "https://support.kestrune.com/hc/"},
    /* 18 */ {URL_KIND_PASSWORD_HELP, ""},
    /* 19 */ {URL_KIND_WIKI, "Game_updates"},
    /* 20 */ {URL_KIND_WIKI, ""},
    /* 21 */ {URL_KIND_NEWS, "2"},
    /* 22 */ {URL_KIND_NEWS, "4"},
    /* 23 */ {URL_KIND_NEWS, "5"},
    /* 24 */ {URL_KIND_NEWS, "1"},
    /* 25 */ {URL_KIND_NEWS, "3"},
    /* 26 */ {URL_KIND_ADDRESS, "https://cn.kestrune.com/account/create"},
    /* 27 */ {URL_KIND_ADDRESS, "https://jp.kestrune.com/account/create"},
    /* 28 */ {URL_KIND_ADDRESS, "https://kr.kestrune.com/account/create"},
    /* 29 */ {URL_KIND_ADDRESS, "https://store.kestrune.com/"},
    /* 30 */ {URL_KIND_ADDRESS, "https://tw.kestrune.com/account/create"},
    /* 31 */ {URL_KIND_ADDRESS, "https://cn.kestrune.com/account/settings"},
    /* 32 */ {URL_KIND_ADDRESS, "https://jp.kestrune.com/account/settings"},
    /* 33 */ {URL_KIND_ADDRESS, "https://account.quillbex.net/manage"},
    /* 34 */ {URL_KIND_ADDRESS, "https://portal.quillbex.net/account/settings"},
    /* 35 */ {URL_KIND_ADDRESS, "https://tw.kestrune.com/account/settings"},
    /* 36 */ {URL_KIND_ADDRESS, "https://tw.kestrune.com/account/password"},
    /* 37 */ {URL_KIND_ADDRESS, "https://www.kestrune.com/legal/terms"},
    /* 38 */ {URL_KIND_ADDRESS, "https://www.kestrune.com/legal/privacy"},
    /* 39 */ {URL_KIND_SUPPORT, "articles/115015910888-Error-Code-45"},
    /* 40 */ {URL_KIND_NEWS_PAGE, "11"},
    /* 41 */ {URL_KIND_NEWS_PAGE, "12"},
    /* 42 */ {URL_KIND_NEWS_PAGE, "13"},
    /* 43 */ {URL_KIND_NEWS_PAGE, "14"},
    /* 44 */ {URL_KIND_NEWS_PAGE, "15"},
    /* 45 */ {URL_KIND_NEWS_PAGE, "16"},
    /* 46 */ {URL_KIND_NEWS_PAGE, "17"},
    /* 47 */ {URL_KIND_NEWS_PAGE, "18"},
    /* 48 */ {URL_KIND_ADDRESS, "https://store.kestrune.com/catalog"},
    /* 49 */ {URL_KIND_NEWS_PAGE, "20"},
    /* 50 */ {URL_KIND_NEWS_PAGE, "21"},
    /* 51 */ {URL_KIND_NEWS_PAGE, "23"},
};
// Catches a missing or extra row, but not two rows that changed places.
static_assert(arrsize(s_urls) == URL_IDS);

// Indexed by language number. The order must match the numbers in IUrlHasOwnPasswordHelp and the
// test for 0 in UrlBuild.
const char* const s_languageAbbrev[] = {
    "en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru",
};
static_assert(arrsize(s_languageAbbrev) == URL_LANGUAGES);

// Starts out invalid, so that an address that needs a language asserts until one is selected.
// UrlSetLanguage cannot bring this state back, as it turns -1 into 0.
int s_language = LANGUAGE_INVALID;

// The language of an address; set before any address that needs it.
const char* IUrlGetLanguageAbbrev() {
    const int language = s_language;
    ASSERT(LANGUAGE_INVALID != language);
    ASSERT((unsigned)language < arrsize(s_languageAbbrev));
    return s_languageAbbrev[language];
}

// Password help has its own page for French, German, Italian, Spanish and
// Japanese; every other language shares one.
bool IUrlHasOwnPasswordHelp(int language) {
    return language == 2 || language == 3 || language == 4 || language == 5 || language == 8;
}

// Compares ranges directly, so the result does not depend on the C locale. Bytes from 0x80 up are
// never plain, which makes every byte of a multi-byte UTF-8 character an escape.
bool IUrlIsPlain(unsigned char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}

} // namespace

void UrlSetLanguage(int language) {
    // As unsigned, a negative number becomes very large, so one comparison rejects both sides: -5
    // and 11 both select 0, while 10 is kept.
    s_language = (unsigned)language < arrsize(s_languageAbbrev) ? language : 0;
}

// Builds straight into the caller's buffer and cuts what does not fit without reporting it; a
// caller that needs the whole address must pass enough room. The page name goes in as it stands,
// so it must already be encoded where that matters.
void UrlBuild(uint32_t urlId, const char pageName[], unsigned chars, char buffer[]) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < arrsize(s_urls));
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);

    const UrlData& urlData = s_urls[urlId];
    switch (urlData.type) {
    case URL_KIND_SITE_PAGE:
        // An entry without a page gets the language's home page, as entry 4 does.
        if (urlData.page[0])
            StrPrintfA(buffer, chars, "https://www.kestrune.com/%s/%s", IUrlGetLanguageAbbrev(),
                       urlData.page);
        else
            StrPrintfA(buffer, chars, "https://www.kestrune.com/%s/", IUrlGetLanguageAbbrev());
        break;

    case URL_KIND_ACCOUNT:
        StrPrintfA(buffer, chars, "https://account.quillbex.net/%s", urlData.page);
        break;

    case URL_KIND_NEWS:
    case URL_KIND_NEWS_PAGE:
        // The two news kinds share one format. Only URL_KIND_NEWS_PAGE takes a suffix, and it
        // follows the article id directly, so the caller supplies any separator: "#top" for entry
        // 40 ends in "news/11#top".
        if (urlData.type == URL_KIND_NEWS)
            ASSERT(!pageName[0]);
        StrPrintfA(buffer, chars, "https://www.kestrune.com/%s/news/%s%s", IUrlGetLanguageAbbrev(),
                   urlData.page, pageName);
        break;

    case URL_KIND_ADDRESS:
        ASSERT(!pageName[0]);
        // A complete address is copied, not formatted, and needs no language.
        StrCopyA(buffer, urlData.page, chars);
        break;

    case URL_KIND_SUPPORT: {
        ASSERT(!pageName[0]);
        // The support site's tag for English differs from the table's "en". An unset language is
        // -1, not 0, so it still reaches the assertion in IUrlGetLanguageAbbrev.
        const char* const tag = s_language == 0 ? "en-us" : IUrlGetLanguageAbbrev();
        StrPrintfA(buffer, chars, "https://support.kestrune.com/hc/%s/%s", tag, urlData.page);
        break;
    }

    case URL_KIND_WIKI: {
        // The caller's page comes first, then the entry's, then the main page. Entry 3 with
        // "Other" gives "Other", with "" its own "List_of_fansites", and entry 20 with "" gives
        // "Main_Page".
        const char* page = pageName[0] ? pageName : urlData.page;
        if (!page[0])
            page = "Main_Page";
        StrPrintfA(buffer, chars, "https://wiki.kestrune.com/%s", page);
        break;
    }

    case URL_KIND_PASSWORD_HELP: {
        // Fetched ahead of the branch, so an unset language asserts here even though the shared
        // address would not show it.
        const char* const abbrev = IUrlGetLanguageAbbrev();
        if (IUrlHasOwnPasswordHelp(s_language))
            StrPrintfA(buffer, chars, "https://account.quillbex.net/%s/password-help", abbrev);
        else
            StrCopyA(buffer, "https://account.quillbex.net/password-help", chars);
        break;
    }

    default:
        ASSERT_SWITCH_DEFAULT(urlData.type);
    }
}

void UrlBuildDefault(uint32_t urlId, unsigned chars, char buffer[]) {
    UrlBuild(urlId, "", chars, buffer);
}

// Writes from left to right and stops at the first character that does not fit, so the result is
// always the encoding of a leading part of src. The two buffers must not overlap, since an escape
// writes three bytes for one read.
void UrlEncodeA(char dst[], const char src[], unsigned chars) {
    ASSERT(chars);
    ASSERT(dst);
    ASSERT(src);
    unsigned used = 0;
    // Read as unsigned so that the shift below gives the high digit: 0xE9 becomes 0xE, where a
    // signed byte could give a negative number.
    for (const unsigned char* p = (const unsigned char*)src; *p; ++p) {
        if (IUrlIsPlain(*p) || *p == ' ') {
            // The extra one reserves the byte for the terminator.
            if (used + 1 >= chars)
                break;
            dst[used++] = *p == ' ' ? '+' : (char)*p;
            continue;
        }
        // An escape goes out whole or not at all.
        if (used + 3 >= chars)
            break;
        dst[used++] = '%';
        dst[used++] = StrHexDigitA(*p >> 4);
        dst[used++] = StrHexDigitA(*p);
    }
    dst[used] = 0;
}

unsigned UrlGetEncodedBytes(const char src[]) {
    ASSERT(src);
    // The worst case, in which every byte becomes an escape.
    return 3 * StrLenA(src) + 1;
}

// Passes the query as the page name of the wiki entry, which has no page of its own, so UrlBuild
// only has to put the site in front.
void UrlEncodeSearch(const char16_t searchText[], unsigned chars, char buffer[]) {
    ASSERT(searchText);
    ASSERT(searchText[0]);
    TArray<char> utf8;
    // The conversion comes first because UrlEncodeA works byte by byte. U+00E9 becomes C3 A9 and
    // goes out as "%C3%A9".
    utf8.SetCount(StrUtf8Bytes(searchText));
    StrToUtf8(utf8.Data(), searchText, utf8.Count());

    // The query is limited to one address's worth; UrlEncodeA never leaves a
    // cut escape at its end.
    static const char kPrefix[] = "?search=";
    char page[URL_CHARS];
    StrCopyA(page, kPrefix, arrsize(page));
    // arrsize counts the terminator, so the encoded text begins at offset 8, over the terminator
    // of "?search=", and has 248 of the 256 bytes left.
    UrlEncodeA(page + arrsize(kPrefix) - 1, utf8.Data(), arrsize(page) - (arrsize(kPrefix) - 1));
    UrlBuild(URL_ID_WIKI_SEARCH, page, chars, buffer);
}

// Does not look at the scheme itself; that refusal comes back from OsShellOpenUrl as false.
bool UrlOpenA(const char url[]) {
    ASSERT(url);
    ASSERT(url[0]);
    return OsShellOpenUrl(url);
}

bool UrlOpen(const char16_t url[]) {
    ASSERT(url);
    ASSERT(url[0]);
    // Sized to the text, so a long address is not held to URL_CHARS.
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(url));
    StrToUtf8(utf8.Data(), url, utf8.Count());
    return OsShellOpenUrl(utf8.Data());
}

// For an entry whose address contains the language, UrlSetLanguage must have been called, or
// building asserts.
bool UrlOpenId(uint32_t urlId) {
    char url[URL_CHARS];
    UrlBuildDefault(urlId, arrsize(url), url);
    return UrlOpenA(url);
}
