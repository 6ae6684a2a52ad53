// Form files through the form loader: the input is a form file's bytes,
// decoded (or refused) as the asset loader's form files are, parsed as a profile and loaded; a
// frame with a child for each control name then has every form bound and
// placed, so that whatever a file holds reaches the layout arithmetic.

#include "engine/frame/frsysint.h"

#include "engine/asset/asset.h"

#include "base/rtl/core/array.h"
#include "base/rtl/file.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr const char16_t* CONTROL_NAMES[] = {u"Ok", u"Cancel", u"Name", u"Title", u"List"};
constexpr const char16_t* FORM_NAMES[] = {u"Login", u"Main", u"Dialog"};

int FuzzProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Forms are never removed: small files keep the table of a long run small.
    if (size > 4096)
        return 0;
    static const bool s_screen = [] {
        FrameComputeScreenSize(1024, 768);
        return true;
    }();
    (void)s_screen;

    TArray<char16_t> text;
    char16_t problem[ASSET_PROBLEM_CHARS];
    if (!IFrameFormDecode(data, (uint32_t)size, &text, problem))
        return 0;
    const HProfile profile = ProfileCreate();
    ProfileLoadText(profile, text.Data(), text.Count());
    IFrameFormLoadProfile(profile);
    HandleClose((HHandle)profile);

    const FrameId root = IFrameCreateRoot();
    const FrameId parent = FrameCreate(0, 0, 0, FuzzProc, 0, nullptr);
    FrameSetRect(parent, {10, 20}, {600, 500});
    for (const char16_t* const name : CONTROL_NAMES)
        FrameCreate(parent, 0, 0, FuzzProc, 0, name);
    for (const char16_t* const form : FORM_NAMES) {
        FrameSetForm(parent, form);
        FrameLayoutPass();
    }
    FrameDestroy(root);
    // As a step's begin would: the ids of the destroyed frames come back.
    IFrameIdReturn();
    return 0;
}
