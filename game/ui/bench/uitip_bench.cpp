// A dynamic tooltip refreshed by a broadcast against building its text
// once: what one broadcast costs an open tooltip whose content answers
// that its text is stale (the broadcast, the refresh test, the text built
// and set into the mark-up text), and the text built and set alone.
#include <benchmark/benchmark.h>

#include "game/ui/uitip.h"

#include "engine/controls/ctltextml.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/text/text.h"

#include "tests/support/testarchive.h"

#include "base/rtl/file.h"

namespace {

constexpr uint32_t MSG_STALE = 0x10000000 + 901;

const std::u16string s_text = TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, u"Health 100", 0);

class CStaleContent : public CUiTipContent {
public:
    const char16_t* BuildText() override { return s_text.c_str(); }
    bool RefreshTest(const FrameMsgHdr& hdr, const void*, void*) override { return hdr.msgId == MSG_STALE; }
    void AppendUiMsgIds(TArray<uint32_t>* msgIds) override { msgIds->Add(MSG_STALE); }
};

CUiTipContent* MakeContent(const UiTipFactoryCreate*) {
    return new CStaleContent;
}

void BM_RefreshByBroadcast(benchmark::State& state) {
    // The text's strings are read from a copy of the data archive.
    const HArchive archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "uitipbench");
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    const UiTipFactoryCreate create = {MakeContent, 0};
    FrameCreate(root, 0, 1, UiTipFactoryProc, reinterpret_cast<uintptr_t>(&create), nullptr);
    for (auto _ : state)
        FrameBroadcast(MSG_STALE, nullptr, nullptr);
    FrameDestroy(root);
    if (archive)
        FileCloseArchive(archive);
}
BENCHMARK(BM_RefreshByBroadcast);

// The bound: the text built and set once.
void BM_BuildTextOnce(benchmark::State& state) {
    const HArchive archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "uitipbench");
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    const FrameId text = FrameCreate(root, 0, 1, CtlTextMlProc, 0, nullptr);
    CStaleContent content;
    for (auto _ : state)
        CtlTextMlSetCodedText(text, content.BuildText());
    FrameDestroy(root);
    if (archive)
        FileCloseArchive(archive);
}
BENCHMARK(BM_BuildTextOnce);

} // namespace
