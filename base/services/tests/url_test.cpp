/*
 * Checks how addresses are built, encoded and opened. The selected language is process-wide state
 * that outlasts a test, so a test that depends on it selects its own first, while the death test
 * needs it still unset. Building and encoding are compared as text. Opening is checked from
 * outside, by reading back what a substitute opener on PATH was handed.
 */
#include <gtest/gtest.h>

#include "base/os/spawn.h"
#include "base/services/url.h"
#include "tests/support/testsupport.h"

#include <set>
#include <sstream>
#include <string>

namespace {

// Copies the result into a string before the local buffer goes away. A page name is left out for
// the kinds that refuse one.
std::string Build(uint32_t urlId, const char pageName[] = "") {
    char buffer[URL_CHARS];
    UrlBuild(urlId, pageName, sizeof(buffer), buffer);
    return buffer;
}

} // namespace

TEST(Url, BuildsEachKind) {
    // Language 2 is "fr", which shows in the site, news, support and password help addresses
    // below; the account, store and wiki ones carry no language.
    UrlSetLanguage(2);
    const std::string game = "https://www.kestrune.com/";
    struct Case {
        uint32_t id;
        const char* page;
        std::string address;
    };
    const Case kCases[] = {
        {4, "", game + "fr/"},                                         // home page
        {11, "", "https://account.quillbex.net/password-reset"},       // account page
        {21, "", game + "fr/news/2"},                                  // news article
        {40, "#top", game + "fr/news/11#top"},                         // article, caller's suffix
        {29, "", "https://store.kestrune.com/"},                       // complete address
        {1, "", "https://support.kestrune.com/hc/fr/3d-init-failure"}, // support article
        {3, "", "https://wiki.kestrune.com/List_of_fansites"},         // wiki, entry's page
        {3, "Other", "https://wiki.kestrune.com/Other"},               // wiki, caller's page
        {20, "", "https://wiki.kestrune.com/Main_Page"},               // wiki, no page at all
        {18, "", "https://account.quillbex.net/fr/password-help"},     // password help
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.address, Build(c.id, c.page)) << c.id;

    // English support articles are tagged en-us; password help is shared by
    // the languages without a page of their own.
    UrlSetLanguage(0);
    EXPECT_EQ("https://support.kestrune.com/hc/en-us/3d-init-failure", Build(1));
    EXPECT_EQ("https://account.quillbex.net/password-help", Build(18));
    UrlSetLanguage(8);
    EXPECT_EQ("https://account.quillbex.net/jpn/password-help", Build(18));
    // Polish has an abbreviation, used by the support site, yet no password help page of its own,
    // so the two addresses differ in form.
    UrlSetLanguage(9);
    EXPECT_EQ("https://account.quillbex.net/password-help", Build(18));
    EXPECT_EQ("https://support.kestrune.com/hc/pl/new-player-faq", Build(9));
}

TEST(Url, LanguageOutOfRangeSelectsEnglish) {
    // 11 is the first value past the table, -5 covers the negative side and 10 is the last one
    // accepted.
    UrlSetLanguage(11);
    EXPECT_EQ("https://www.kestrune.com/en/", Build(URL_ID_HOME_PAGE));
    UrlSetLanguage(-5);
    EXPECT_EQ("https://www.kestrune.com/en/", Build(URL_ID_HOME_PAGE));
    UrlSetLanguage(10);
    EXPECT_EQ("https://www.kestrune.com/ru/", Build(URL_ID_HOME_PAGE));
}

TEST(Url, EveryEntryBuildsAnHttpsAddress) {
    UrlSetLanguage(6);
    // Starts at 1 because UrlBuild asserts on id 0.
    for (uint32_t id = 1; id < URL_IDS; ++id) {
        const std::string address = Build(id);
        // With a start position of 0, rfind can match only at the very beginning, so this is a
        // prefix test.
        EXPECT_EQ(0u, address.rfind("https://", 0)) << id << " " << address;
    }
}

TEST(Url, CutsToTheBuffer) {
    UrlSetLanguage(0);
    char small[12];
    UrlBuild(29, "", sizeof(small), small);
    EXPECT_STREQ("https://sto", small);
    UrlBuild(URL_ID_HOME_PAGE, "", sizeof(small), small);
    EXPECT_STREQ("https://www", small);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so no language is
// selected here although earlier tests in the text select one. Renaming the suite would break the
// first check.
TEST(UrlDeathTest, Preconditions) {
    char buffer[URL_CHARS];
    // No language selected yet.
    EXPECT_DEATH(UrlBuildDefault(URL_ID_HOME_PAGE, sizeof(buffer), buffer),
                 "Assertion: LANGUAGE_INVALID != language");
    // The id is checked before the language is read, so these two fail on the id. The expected
    // texts are regular expressions, hence the escaped brackets.
    EXPECT_DEATH(UrlBuildDefault(URL_ID_NONE, sizeof(buffer), buffer), "Assertion: urlId != URL_ID_NONE");
    EXPECT_DEATH(UrlBuildDefault(URL_IDS, sizeof(buffer), buffer), "Assertion: urlId < arrsize\\(s_urls\\)");
    EXPECT_DEATH(UrlBuild(29, nullptr, sizeof(buffer), buffer), "Assertion: pageName");
    EXPECT_DEATH(UrlBuild(29, "", 0, buffer), "Assertion: chars > 0");
    EXPECT_DEATH(UrlBuild(29, "", sizeof(buffer), nullptr), "Assertion: buffer");
    // Kinds without a caller page refuse one.
    EXPECT_DEATH(UrlBuild(29, "x", sizeof(buffer), buffer), "Assertion: !pageName\\[0\\]");
    // Entry 39 is a support article, whose address needs a language; the page name is refused
    // before the language is looked at.
    EXPECT_DEATH(UrlBuild(39, "x", sizeof(buffer), buffer), "Assertion: !pageName\\[0\\]");
    EXPECT_DEATH(UrlEncodeA(buffer, "a", 0), "Assertion: chars");
    EXPECT_DEATH(UrlEncodeSearch(u"", sizeof(buffer), buffer), "Assertion: searchText\\[0\\]");
    EXPECT_DEATH(UrlOpenA(""), "Assertion: url\\[0\\]");
}

TEST(Url, PercentEncoding) {
    struct Case {
        const char* src;
        unsigned chars;
        const char* encoded;
    };
    // For "ab&" two characters are out when the escape comes up. It needs three more and the
    // terminator, so 6 bytes are the least that hold it; with 4 the text ends at "ab". One byte
    // leaves room for the terminator alone.
    static const Case kCases[] = {
        {"a b&c", 64, "a+b%26c"}, {"\xE9", 64, "%E9"}, {"Az09_-.~", 64, "Az09_%2D%2E%7E"}, {"", 64, ""},
        {"ab&", 4, "ab"}, // the escape does not fit whole
        {"ab&", 6, "ab%26"},      {"abc", 1, ""},
    };
    for (const Case& c : kCases) {
        char dst[64];
        UrlEncodeA(dst, c.src, c.chars);
        EXPECT_STREQ(c.encoded, dst) << c.src;
    }
    // The bound counts three bytes for each of the 5 characters plus the terminator, though
    // "a+b%26c" takes only 8.
    EXPECT_EQ(16u, UrlGetEncodedBytes("a b&c"));
    EXPECT_EQ(1u, UrlGetEncodedBytes(""));
}

TEST(Url, WikiSearch) {
    UrlSetLanguage(3);
    char buffer[URL_CHARS];
    // The accented letter is one UTF-16 unit but two UTF-8 bytes, C3 A9, so it yields two escapes.
    UrlEncodeSearch(u"Fire \u00e9p\u00e9e", sizeof(buffer), buffer);
    EXPECT_STREQ("https://wiki.kestrune.com/?search=Fire+%C3%A9p%C3%A9e", buffer);

    std::string expected = "https://wiki.kestrune.com/?search=";
    for (int i = 0; i < 60; ++i)
        expected += "%26";
    // 60 escapes make 180 characters, which with the 34 of the prefix still fit the 256 byte
    // buffer.
    UrlEncodeSearch(std::u16string(60, u'&').c_str(), sizeof(buffer), buffer);
    EXPECT_EQ(expected, std::string(buffer));

    // A long text is cut to the address's buffer.
    UrlEncodeSearch(std::u16string(300, u'&').c_str(), sizeof(buffer), buffer);
    EXPECT_EQ(sizeof(buffer) - 1, std::string(buffer).size());
}

// The browser is found on PATH: a stand-in xdg-open records the arguments it
// was given, one per line.
class UrlOpenTest : public testing::Test {
protected:
    void SetUp() override { m_log = TestFakeCommand("xdg-open"); }

    // The arguments every opener got, sorted: openers run side by side.
    std::multiset<std::string> Opened() {
        // The openers are reaped before the log is read, since one still running may not have
        // written its line.
        OsSpawnReapChildren(true);
        // A multiset keeps duplicates, so an address opened twice would not pass for one.
        std::multiset<std::string> lines;
        std::istringstream text(TestReadFile(m_log));
        for (std::string line; std::getline(text, line);)
            lines.insert(line);
        return lines;
    }

    std::string m_log;
};

TEST_F(UrlOpenTest, HandsTheAddressOverAsOneArgument) {
    UrlSetLanguage(0);
    EXPECT_TRUE(UrlOpenId(URL_ID_HOME_PAGE));
    // The semicolon, dollar sign and backquotes would mean something to a shell. They must arrive
    // unchanged, in one line of the log.
    EXPECT_TRUE(UrlOpen(u"https://www.kestrune.com/en/a;b$(id)`x`"));
    EXPECT_EQ((std::multiset<std::string>{"https://www.kestrune.com/en/",
                                          "https://www.kestrune.com/en/a;b$(id)`x`"}),
              Opened());
}

TEST_F(UrlOpenTest, RefusesOtherSchemes) {
    EXPECT_FALSE(UrlOpenA("file:///etc/passwd"));
    EXPECT_FALSE(UrlOpenA("javascript:alert(1)"));
    // A leading dash could be taken for an option by the opener.
    EXPECT_FALSE(UrlOpen(u"-https://x"));
    EXPECT_FALSE(UrlOpenA("https://www.kestrune.com/a b"));
    // A false result alone would not prove that no opener was started; the empty log does.
    EXPECT_TRUE(Opened().empty());
}
