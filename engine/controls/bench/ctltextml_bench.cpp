// The mark-up text control with a text of 10,000 characters (words in
// colour spans, bold, links, quotes and breaks, as a long chat log or a
// quest description would hold): the tag reader alone, the decoded text
// read into runs, and the layout for a width, which the control runs
// whenever its width or its text changes.
#include <benchmark/benchmark.h>

#include "engine/controls/ctlmarkup.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctltextmlseam.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"
#include "engine/text/text.h"

#include <string>

namespace {

constexpr size_t TEXT_CHARS = 10000;

// Mark-up of exactly TEXT_CHARS characters, tags included.
std::u16string MarkupText() {
    static const char16_t* const PARTS[] = {
        u"The caravan leaves at dawn; ",
        u"<c=@Warning>bring water</c> and ",
        u"<b>rope</b>, ",
        u"ask <a=7 color=@Quest>Ayla</a> for the map. ",
        u"<quote=9><not a tag> ",
        u"<a=12>[Lantern]</a><br>",
        u"<c=#8fff8f>healed for 120</c><p>",
        u"and then east along the river until the ford. ",
    };
    std::u16string text;
    for (size_t i = 0; text.size() < TEXT_CHARS; ++i)
        text += PARTS[i % (sizeof(PARTS) / sizeof(PARTS[0]))];
    // Cut at a tag's start would leave a broken tag: pad with plain letters instead.
    while (text.size() > TEXT_CHARS) {
        const size_t open = text.rfind(u'<');
        text.resize(open);
    }
    text.append(TEXT_CHARS - text.size(), u'x');
    return text;
}

struct Scene {
    Scene() {
        FrameComputeScreenSize(1024, 768);
        root = IFrameCreateRoot();
        // Fonts are registered once in a program.
        static const bool s_fonts = [] {
            FrameFontRegister(0, 0, 0, 0, {6, 7}, 0, nullptr, nullptr);
            FrameTextStyleDefine(0, 0, 0, 0xFFFFFFFF, nullptr);
            return true;
        }();
        (void)s_fonts;
        text = MarkupText();
        coded = TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, text.c_str(), 0);
        control = CtlTextMlCreate(root, 0, 1, coded.c_str());
        FrameSetRect(control, {0, 0}, {480, 600});
        FrameLayoutPass();
    }
    ~Scene() {
        FrameDestroy(root);
        TextReleaseTempBuffers();
    }

    FrameId root = 0;
    FrameId control = 0;
    std::u16string text;
    std::u16string coded;
};

void BM_MarkupRead10k(benchmark::State& state) {
    const std::u16string text = MarkupText();
    for (auto _ : state) {
        CtlMarkupReader reader;
        CtlMarkupBegin(&reader, text.data(), (uint32_t)text.size());
        CtlMarkupToken token;
        uint32_t tokens = 0;
        while (CtlMarkupNext(&reader, &token))
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * text.size()));
}
BENCHMARK(BM_MarkupRead10k);

// A new text: decoded (a literal, no string file), read into runs, then laid out.
void BM_MarkupSetText10k(benchmark::State& state) {
    Scene scene;
    FrameSize size;
    for (auto _ : state) {
        CtlTextMlSetCodedText(scene.control, scene.coded.c_str());
        FrameMeasure(&size, scene.control, {480, 0});
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed((int64_t)(state.iterations() * TEXT_CHARS));
}
BENCHMARK(BM_MarkupSetText10k)->Unit(benchmark::kMicrosecond);

// The layout alone: every measure offers another width.
void BM_MarkupLayout10k(benchmark::State& state) {
    Scene scene;
    FrameSize size;
    float width = 480;
    for (auto _ : state) {
        width = width == 480 ? 479 : 480;
        FrameMeasure(&size, scene.control, {width, 0});
        benchmark::DoNotOptimize(size);
    }
    state.counters["height"] = size.height;
    state.SetItemsProcessed((int64_t)(state.iterations() * TEXT_CHARS));
}
BENCHMARK(BM_MarkupLayout10k)->Unit(benchmark::kMicrosecond);

} // namespace
