/*
 * Tests four independent parts of the runtime library: a chainable checksum, colour averaging and
 * RGB/HSL conversion, the product's identity values, and a stepwise data upgrade. The upgrade
 * takes a table of step functions indexed by the version each converts from, and the tests check
 * both the version reached and the bytes left in the output array. The steps report back through a
 * context pointer to a call counter.
 */
#include <gtest/gtest.h>

#include "base/rtl/color.h"
#include "base/rtl/crc.h"
#include "base/rtl/dataupgrade.h"
#include "base/rtl/core/product.h"
#include "base/rtl/core/str.h"

#include <cmath>
#include <cstring>

TEST(Crc, StandardCheckValue) {
    const char text[] = "123456789";
    EXPECT_EQ(0xCBF43926u, CrcCompute(0, text, 9));
    // The first argument is the checksum so far, so splitting the text into 4 and 5 bytes must
    // give the same value as one call over all 9.
    EXPECT_EQ(0xCBF43926u, CrcCompute(CrcCompute(0, text, 4), text + 4, 5));
    uint32_t crc = 0;
    for (int i = 0; i < 9; ++i)
        crc = CrcCompute(crc, text + i, 1);
    EXPECT_EQ(0xCBF43926u, crc);
    EXPECT_EQ(0u, CrcCompute(0, nullptr, 0));
    EXPECT_EQ(0x12345678u, CrcCompute(0x12345678u, nullptr, 0));
    // The empty text continues nothing; one zero byte is not the empty text.
    EXPECT_EQ(0xD202EF8Du, CrcCompute(0, "", 1));
    // Null data is accepted with a length of zero and fatal with any other. The bars are escaped
    // because the text is matched as a regular expression.
    EXPECT_DEATH(CrcCompute(0, nullptr, 1), "Assertion: data \\|\\| !bytes");
}

TEST(Color, AverageRoundsUp) {
    const uint8_t two[] = {0, 10, 255, 1, 11, 255};
    uint8_t out[3];
    ColorAverageRgb(2, two, out);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(11, out[1]);
    EXPECT_EQ(255, out[2]);
    const uint8_t three[] = {0, 0, 0, 0, 0, 0, 1, 2, 3};
    // The channel sums are 1, 2 and 3 over three colours. 1/3 and 2/3 both become 1, so the
    // average is a ceiling, not the nearest integer.
    ColorAverageRgb(3, three, out);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(1, out[1]);
    EXPECT_EQ(1, out[2]);
}

TEST(Color, KnownConversions) {
    struct Case {
        float h, s, l, r, g, b;
    };
    // Hue is a fraction of a full turn: a third is green, two thirds blue. With zero saturation
    // the lightness goes straight to all three channels.
    static const Case kCases[] = {
        {0.0f, 1.0f, 0.5f, 1, 0, 0},        {0.333333f, 1.0f, 0.5f, 0, 1, 0},
        {0.666666f, 1.0f, 0.5f, 0, 0, 1},   {0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.25f},
        {0.5f, 1.0f, 0.25f, 0, 0.5f, 0.5f},
    };
    for (const Case& c : kCases) {
        float r, g, b;
        ColorHslToRgb(c.h, c.s, c.l, &r, &g, &b);
        // The hues in the table are cut to six digits: 0.333333 falls about 3.3e-7 short of a
        // third, which leaves red near 2e-6 instead of 0, so an exact comparison would fail.
        EXPECT_NEAR(c.r, r, 1e-5f) << c.h;
        EXPECT_NEAR(c.g, g, 1e-5f) << c.h;
        EXPECT_NEAR(c.b, b, 1e-5f) << c.h;
    }
    float h, s, l;
    ColorRgbToHsl(0, 0, 1, &h, &s, &l);
    EXPECT_NEAR(0.666666f, h, 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, s);
    EXPECT_FLOAT_EQ(0.5f, l);
    ColorRgbToHsl(0.5f, 0.5f, 0.5f, &h, &s, &l);
    // A grey has no hue of its own; zero is the fixed answer.
    EXPECT_EQ(0.0f, h);
    EXPECT_EQ(0.0f, s);
}

// RGB -> HSL -> RGB gives the colour back over a grid of colours.
TEST(Color, RoundTrips) {
    for (int ri = 0; ri <= 10; ++ri) {
        for (int gi = 0; gi <= 10; ++gi) {
            for (int bi = 0; bi <= 10; ++bi) {
                const float r = ri / 10.0f, g = gi / 10.0f, b = bi / 10.0f;
                float h, s, l, r2, g2, b2;
                ColorRgbToHsl(r, g, b, &h, &s, &l);
                ASSERT_GE(h, 0.0f);
                ASSERT_LE(h, 1.0f);
                ColorHslToRgb(h, s, l, &r2, &g2, &b2);
                ASSERT_NEAR(r, r2, 2e-5f) << r << " " << g << " " << b;
                ASSERT_NEAR(g, g2, 2e-5f) << r << " " << g << " " << b;
                ASSERT_NEAR(b, b2, 2e-5f) << r << " " << g << " " << b;
            }
        }
    }
}

TEST(Product, Identity) {
    EXPECT_EQ(0, StrCmp(u"Kestrune", ProductGetName()));
    EXPECT_EQ(0, StrCmp(u"Ks", ProductGetShortName()));
    EXPECT_EQ(0, StrCmp(u"ks1", ProductGetCode()));
    EXPECT_EQ(1u, ProductGetProgramId());
    EXPECT_EQ(37348u, ProductGetBuild());
}

namespace {

// Appends the version it converts from; fails on a marker byte.
bool AppendVersion(unsigned bytes, const void* data, void* context, TArray<uint8_t>* target) {
    const uint8_t* const in = static_cast<const uint8_t*>(data);
    // Counted before the marker check, so a failing call counts too.
    ++*static_cast<int*>(context);
    if (bytes && in[bytes - 1] == 0xEE)
        return false;
    target->AddRange(in, bytes);
    // The byte is the input length plus one. It matches the version when a one-byte input starts
    // at version 2: the first step adds 2, the next sees two bytes and adds 3.
    target->Add((uint8_t)(bytes + 1));
    return true;
}

bool Fail(unsigned, const void*, void*, TArray<uint8_t>*) {
    return false;
}

std::string Bytes(const TArray<uint8_t>& array) {
    return std::string(array.begin(), array.end());
}

} // namespace

TEST(DataUpgrade, StepsMissingAndFailing) {
    const uint8_t input[] = {'x'};
    TArray<uint8_t> out;
    int calls = 0;

    const DataUpgradeProc all[] = {AppendVersion, AppendVersion, AppendVersion, AppendVersion, AppendVersion};
    // With equal versions no step runs and the input is copied to the output as it is.
    EXPECT_EQ(2u, DataUpgrade(1, input, 2, 2, all, &calls, &out));
    EXPECT_EQ("x", Bytes(out));
    EXPECT_EQ(0, calls);

    // Three steps: the result alternates between the arrays and ends in out.
    EXPECT_EQ(5u, DataUpgrade(1, input, 2, 5, all, &calls, &out));
    EXPECT_EQ(std::string("x\x02\x03\x04"), Bytes(out));
    EXPECT_EQ(3, calls);
    EXPECT_EQ(4u, DataUpgrade(1, input, 2, 4, all, &calls, &out));
    EXPECT_EQ(std::string("x\x02\x03"), Bytes(out));

    const DataUpgradeProc gap[] = {nullptr, nullptr, AppendVersion, nullptr, AppendVersion};
    // The step for version 2 reaches version 3, whose null entry ends the upgrade; the step for
    // version 4 is not reached.
    EXPECT_EQ(3u, DataUpgrade(1, input, 2, 5, gap, &calls, &out));
    EXPECT_EQ(std::string("x\x02"), Bytes(out));

    // A failing step keeps the data of the step before.
    const DataUpgradeProc failing[] = {nullptr, AppendVersion, AppendVersion, Fail, AppendVersion};
    EXPECT_EQ(3u, DataUpgrade(1, input, 1, 5, failing, &calls, &out));
    EXPECT_EQ(std::string("x\x02\x03"), Bytes(out));
    const DataUpgradeProc failFirst[] = {Fail};
    // When the very first step fails, the starting version comes back with a plain copy of the
    // input.
    EXPECT_EQ(0u, DataUpgrade(1, input, 0, 1, failFirst, &calls, &out));
    EXPECT_EQ("x", Bytes(out));
}
