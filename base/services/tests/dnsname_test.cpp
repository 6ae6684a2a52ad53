/*
 * Checks the server names DnsNameBuild puts together from a prefix, a number, an optional
 * sub-number and a base name. The base names are read through DnsGetBaseName, so the expected
 * strings follow a change to them.
 */
#include <gtest/gtest.h>

#include "base/services/dnsname.h"
#include "tests/support/testsupport.h"

#include <string>

namespace {

std::u16string Dns(int base, const char16_t prefix[], unsigned number, int subNumber, uint32_t flags,
                   unsigned chars = 128) {
    char16_t dst[128];
    const int written = DnsNameBuild(base, prefix, number, subNumber, chars, dst, flags);
    // The returned length leaves out the terminator, and has to be right for a cut name too.
    EXPECT_EQ((size_t)written, std::u16string(dst).size());
    return dst;
}

} // namespace

TEST(Dns, BuildsServerNames) {
    const std::u16string game = TestWiden(DnsGetBaseName(DNS_BASE_GAME));
    const std::u16string platform = TestWiden(DnsGetBaseName(DNS_BASE_PLATFORM));
    EXPECT_EQ(u"Auth1." + game, Dns(0, u"Auth", 1, 1, 0));
    EXPECT_EQ(u"Auth1.1." + game + u".", Dns(0, u"Auth", 1, 1, DNS_FLAG_FQDN | DNS_FLAG_SUBNUMBER));
    EXPECT_EQ(u"File12.3." + platform, Dns(1, u"File", 12, 3, 0));
    EXPECT_EQ(u"File2." + game + u".", Dns(0, u"File", 2, 1, DNS_FLAG_FQDN));
    // The sub-part holds a dot and at most two digits.
    EXPECT_EQ(u"Auth1.10." + game, Dns(0, u"Auth", 1, 100, 0));
    EXPECT_EQ(u"Auth1.-1." + game, Dns(0, u"Auth", 1, -1, 0));
    // Cut to the destination.
    EXPECT_EQ(u"Auth1", Dns(0, u"Auth", 1, 1, 0, 6));
}

TEST(DnsDeathTest, RefusesAnUnknownBase) {
    char16_t dst[64];
    EXPECT_DEATH(DnsNameBuild(2, u"Auth", 1, 1, 64, dst, 0),
                 "Assertion: \\(unsigned\\)dnsBase < arrsize\\(s_dnsBaseNames\\)");
    // -1 becomes the largest unsigned value in the cast, so one comparison refuses it as well.
    EXPECT_DEATH(DnsNameBuild(-1, u"Auth", 1, 1, 64, dst, 0),
                 "Assertion: \\(unsigned\\)dnsBase < arrsize\\(s_dnsBaseNames\\)");
}
