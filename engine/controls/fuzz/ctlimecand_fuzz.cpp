// Candidate blocks of the input method through the candidate list: the
// first eight words of the input are the block's words (vertical, total,
// reading direction, selection, page start, page size, string count, string
// bytes) and the rest its strings. The list must read only what the bytes
// hold, place its candidates and page buttons, and turn pages by the
// block's words without wrapping round; a second block replaces the first.

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"

#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

constexpr size_t WORDS = 8;

// The block over the input; its strings in a heap block exactly as long as
// the bytes, so the sanitizer sees any read past them.
FrameMsgImeCandidates Block(const uint8_t* data, size_t size, std::unique_ptr<uint8_t[]>* strings) {
    uint32_t words[WORDS] = {};
    for (size_t i = 0; i < WORDS && (i + 1) * 4 <= size; ++i)
        words[i] = ByteLoadLe32(data + i * 4);
    const size_t head = WORDS * 4 < size ? WORDS * 4 : size;
    const size_t bytes = size - head;
    strings->reset(new uint8_t[bytes ? bytes : 1]);
    for (size_t i = 0; i < bytes; ++i)
        (*strings)[i] = data[head + i];
    // The frame system hands on at most the bytes the event carried.
    const uint32_t stated = words[7] < bytes ? words[7] : (uint32_t)bytes;
    return {words[0], words[1], words[2], words[3], words[4], words[5], words[6], stated, strings->get()};
}

void PressPageButtons(FrameId list) {
    for (const uint32_t code : {CTL_IME_CHILD_PREV_PAGE, CTL_IME_CHILD_NEXT_PAGE}) {
        if (const FrameId button = FrameGetChild(list, code))
            CtlBtnClick(button);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    std::unique_ptr<uint8_t[]> strings;
    const FrameMsgImeCandidates first = Block(data, size, &strings);
    const FrameId list =
        FrameCreate(0, FRAME_STYLE_POPUP, 1, CtlImeCandProc, reinterpret_cast<uintptr_t>(&first), nullptr);
    FrameSize size1 = {0, 0};
    FrameMeasureUnbounded(&size1, list);
    FrameSetRect(list, {10, 10}, size1);
    FrameLayoutPass();
    PressPageButtons(list);
    // The same bytes read from their middle: another block over the list.
    std::unique_ptr<uint8_t[]> moreStrings;
    const size_t half = size / 2;
    const FrameMsgImeCandidates second = Block(data + half, size - half, &moreStrings);
    FrameSendMessage(list, CTL_IME_MSG_SET_CANDIDATES, &second, nullptr);
    FrameLayoutPass();
    PressPageButtons(list);
    FrameDestroy(root);
    // As a step's begin would: the ids of the destroyed frames come back.
    const EventStepData step = {16};
    IFrameOnStepBegin({0, EVENT_STEP_BEGIN, sizeof(step), nullptr, nullptr}, &step);
    return 0;
}
