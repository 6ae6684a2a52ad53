// Colour ramps of the glyph renderer and their cache.

#include "engine/gr/fnt/fntrender.h"

#include "base/os/core/err.h"

#include <cstddef>

namespace {

// Everything that makes two ramps differ.
struct RampKey {
    uint32_t format;
    uint32_t color; // ARGB 8888
    uint8_t alphaStart;
    uint8_t alphaEnd;
    uint8_t brightStart;
    uint8_t brightEnd;
};

struct Ramp {
    // Fills m_ramp for m_key through the colour converter.
    void Build();

    RampKey m_key;
    uint32_t m_age = 0;
    THashLink m_hashLink;
    uint32_t m_ramp[FONT_RAMP_ENTRIES];
};

// The three colour channels of a ramp entry; alpha travels apart.
struct Rgb {
    int32_t b;
    int32_t g;
    int32_t r;
};

FontColorConverter s_colorConverter = nullptr;

// Built by the first use, whichever static initialiser or frame comes first.
THash<Ramp>& IRampCache() {
    static THash<Ramp> s_rampCache(offsetof(Ramp, m_hashLink));
    return s_rampCache;
}

// Frees the ramps at exit: they are heap blocks the table does not own. The
// table is made first, so that it is destroyed after this.
struct RampCacheCleanup {
    RampCacheCleanup() { IRampCache(); }
    ~RampCacheCleanup() { FontAgeRamps(1); }
};
RampCacheCleanup s_rampCacheCleanup;

bool IKeyEquals(const RampKey& a, const RampKey& b) {
    return a.format == b.format && a.color == b.color && a.alphaStart == b.alphaStart &&
           a.alphaEnd == b.alphaEnd && a.brightStart == b.brightStart && a.brightEnd == b.brightEnd;
}

// The format plus the sum of the eight key bytes: cheap, and ramps are few.
uint32_t IKeyHash(const RampKey& key) {
    uint32_t sum = key.format;
    for (unsigned shift = 0; shift < 32; shift += 8)
        sum += (key.color >> shift) & 0xFF;
    return sum + key.alphaStart + key.alphaEnd + key.brightStart + key.brightEnd;
}

uint32_t IAlpha(uint32_t i, const RampKey& key) {
    const uint32_t colorAlpha = key.color >> 24;
    if (i <= key.alphaStart)
        return 0;
    if (i >= key.alphaEnd)
        return colorAlpha;
    return (i - key.alphaStart) * colorAlpha / (key.alphaEnd - key.alphaStart);
}

Rgb IChannels(uint32_t color) {
    return Rgb{(int32_t)(color & 0xFF), (int32_t)((color >> 8) & 0xFF), (int32_t)((color >> 16) & 0xFF)};
}

int32_t IBrighten(int32_t channel, int32_t otherA, int32_t otherB) {
    const int32_t bright = ((otherA > otherB ? otherA : otherB) + 5 * channel) / 3;
    return bright < 255 ? bright : 255;
}

// Weighted so that the integer result never depends on rounding negatives.
Rgb IBetween(const Rgb& from, const Rgb& to, int32_t num, int32_t denom) {
    ASSERT(denom);
    const int32_t rest = denom - num;
    return Rgb{(from.b * rest + to.b * num) / denom, (from.g * rest + to.g * num) / denom,
               (from.r * rest + to.r * num) / denom};
}

// The colour of intensity i: dark up to the alpha end, rising to the colour
// at the bright start, then to the bright colour at the bright end.
Rgb IColor(int32_t i, const RampKey& key, const Rgb& color, const Rgb& dark, const Rgb& bright) {
    const int32_t alphaEnd = key.alphaEnd;
    const int32_t brightStart = key.brightStart;
    const int32_t brightEnd = key.brightEnd;
    if (i > brightStart) {
        if (i >= brightEnd)
            return bright;
        const int32_t denom = brightEnd - brightStart;
        ASSERT(denom);
        return IBetween(color, bright, i - brightStart, denom);
    }
    if (i <= alphaEnd)
        return dark;
    const int32_t denom = brightStart - alphaEnd;
    ASSERT(denom);
    return IBetween(dark, color, i - alphaEnd, denom);
}

uint32_t IArgb(uint32_t alpha, const Rgb& rgb) {
    return alpha << 24 | (uint32_t)rgb.r << 16 | (uint32_t)rgb.g << 8 | (uint32_t)rgb.b;
}

void Ramp::Build() {
    ASSERT(s_colorConverter);
    const RampKey& key = m_key;
    // The dark colour divides by it.
    ASSERT(key.brightStart);
    uint32_t alpha[256];
    for (uint32_t i = 0; i < 256; ++i)
        alpha[i] = IAlpha(i, key);

    const Rgb color = IChannels(key.color);
    const int32_t darkScale = key.alphaEnd < key.brightStart ? key.alphaEnd : key.brightStart;
    const Rgb dark{color.b * darkScale / key.brightStart, color.g * darkScale / key.brightStart,
                   color.r * darkScale / key.brightStart};
    const Rgb bright{IBrighten(color.b, color.r, color.g), IBrighten(color.g, color.r, color.b),
                     IBrighten(color.r, color.g, color.b)};
    Rgb colors[256];
    for (int32_t i = 0; i < 256; ++i)
        colors[i] = IColor(i, key, color, dark, bright);

    for (uint32_t i = 0; i < 256; ++i)
        m_ramp[FONT_RAMP_NORMAL + i] = s_colorConverter(key.format, IArgb(alpha[i], colors[i]));

    // Group g holds the glyph pixel over a black layer of alpha[16 g]: the
    // alphas combine, and the colour is thinned by the share the glyph keeps.
    for (uint32_t blackIndex = 0; blackIndex < FONT_RAMP_GROUPS; ++blackIndex) {
        const uint32_t blackAlpha = alpha[16 * blackIndex];
        uint32_t* const group = m_ramp + FONT_RAMP_BLENDED_BLACK + FONT_RAMP_GROUP_ENTRIES * blackIndex;
        for (uint32_t index = 0; index < 256; ++index) {
            const uint32_t a = 255 - (255 - blackAlpha) * (255 - alpha[index]) / 255;
            Rgb blended = colors[index];
            if (a) {
                blended.b = blended.b * (int32_t)alpha[index] / (int32_t)a;
                blended.g = blended.g * (int32_t)alpha[index] / (int32_t)a;
                blended.r = blended.r * (int32_t)alpha[index] / (int32_t)a;
            }
            group[index] = s_colorConverter(key.format, IArgb(a, blended));
            ASSERT(blackIndex ||
                   (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == m_ramp[index + FONT_RAMP_NORMAL]));
        }
    }
}

} // namespace

const uint32_t* FontGetRamp(uint32_t format, uint32_t color, const FontLevelRange& alphaRange,
                            const FontLevelRange& brightRange) {
    const RampKey key{format, color, alphaRange.start, alphaRange.end, brightRange.start, brightRange.end};
    const uint32_t hash = IKeyHash(key);
    THash<Ramp>& cache = IRampCache();
    Ramp* ramp = cache.Find(hash, [&](const Ramp& entry) { return IKeyEquals(entry.m_key, key); });
    if (!ramp) {
        ramp = new Ramp;
        ramp->m_key = key;
        ramp->Build();
        cache.Insert(ramp, hash);
    }
    ramp->m_age = 0;
    return ramp->m_ramp;
}

void FontSetColorConverter(FontColorConverter converter) {
    s_colorConverter = converter;
}

void FontAgeRamps(uint32_t freeAll) {
    THash<Ramp>& cache = IRampCache();
    Ramp* next;
    for (Ramp* ramp = cache.Head(); ramp; ramp = next) {
        next = cache.Next(ramp);
        if (freeAll || ++ramp->m_age >= FONT_RAMP_MAX_AGE)
            delete ramp; // its link's destructor takes it out of the cache
    }
}

uint32_t FontGetRampCount() {
    const THash<Ramp>& cache = IRampCache();
    uint32_t count = 0;
    for (const Ramp* ramp = cache.Head(); ramp; ramp = cache.Next(ramp))
        ++count;
    return count;
}
